// The aircraft list with 20,000 live planes: re-sorting the planes by each of its twelve columns
// (values read from the live planes, the order stable), next to std::sort of the same values
// already in a plain vector as the floor; and refreshing the rows on screen after a live update.
// The sorts also at 100,040 planes (the second argument), the most the feed gives the list, beside
// the plain way (a stable sort of the planes' places comparing the keys they index). A header
// tap's frames on the main thread at 100,040 planes, the list's sort off the main thread beside
// the same sort in the tap's frame: every frame within 16 ms.
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "grid/LatticeGrid.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "testing/Drain.h"
#include "uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <random>
#include <variant>

namespace {

using Field = KESTListViewController::Field;

constexpr int kPlanes = 20000;
const char* const kTypes[] = { "B738", "A320", "B744", "A388", "E190", "B77W" };
const char* const kAirlines[] = { "BAW", "DLH", "AFR", "UAE", "RYR", "EZY", "KLM" };

Value planeAnswer(uint32_t seed, double altitudeShift, int count = kPlanes)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> altitude(0, 45000), speed(0, 620), lat(-60, 70), lon(-180, 180),
        heading(0, 360);
    std::uniform_int_distribution<int> letter(0, 25), digit(0, 9);
    Value planes = Value::mutableDictionary();
    for (int i = 0; i < count; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", (i * 2654435761u) & 0xffffff);
        std::string reg = "G-";
        for (int l = 0; l < 4; ++l)
            reg += static_cast<char>('A' + letter(random));
        std::string squawk;
        for (int d = 0; d < 4; ++d)
            squawk += static_cast<char>('0' + digit(random));
        std::string airline = kAirlines[i % 7];
        planes.setObjectForKey(
            Value::array({ kTypes[i % 6], "LHR-JFK", i % 50 ? reg : "z.NO-REG", airline + std::to_string(i % 900),
                lat(random), lon(random), std::round(altitude(random) + altitudeShift), std::round(heading(random)),
                std::round(speed(random)), 1388534390, squawk, 0, airline.substr(0, 2) + std::to_string(i % 900) }),
            Value(std::string(hex)));
    }
    return Value::dictionary({ { Value("planes"), planes } });
}

// The list on screen over the shared live feed's 20,000 planes.
struct ListOnScreen {
    Ref<UIWindow> window;
    Ref<KESTListViewController> list;
};

// A list made and laid out in a window of its own, showing the planes given, or (none given) the
// live feed's.
ListOnScreen madeOnScreen(const std::vector<Ref<KESTPlane>>* planes)
{
    ListOnScreen made;
    made.window = UIWindow::initWithFrame(CGRectMake(0, 0, 1024, 768));
    made.list = KESTListViewController::init();
    made.window->setRootViewController(made.list);
    made.window->makeKeyAndVisible();
    made.list->view()->setFrame(CGRectMake(0, 0, 1024, 768));
    made.list->viewWillAppear(false);
    if (planes)
        made.list->setGridContent(*planes);
    made.list->gridView()->layoutIfNeeded();
    made.list->gridView()->internalGrid()->layoutIfNeeded();
    drainAll();
    return made;
}

ListOnScreen& listOnScreen()
{
    static ListOnScreen shown = [] {
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(planeAnswer(1, 0), true, nullptr, nullptr);
        drainAll();
        return madeOnScreen(nullptr);
    }();
    return shown;
}

// The planes the list holds for the benchmark's second argument: the 20,000 of the list on
// screen, or as many copies made from an answer of that many planes, as the list makes them.
const std::vector<Ref<KESTPlane>>& listedPlanes(int64_t count)
{
    if (count == kPlanes)
        return listOnScreen().list->gridContent();
    static std::map<int64_t, std::vector<Ref<KESTPlane>>> made;
    auto& planes = made[count];
    if (planes.empty()) {
        Value answer = planeAnswer(2, 0, static_cast<int>(count))["planes"];
        for (const auto& key : answer.allKeys())
            planes.push_back(KESTPlane::initWithAdshexAndInfo(key.string(), answer.objectForKey(key)));
    }
    return planes;
}

void ListSortByColumn(benchmark::State& state)
{
    auto field = static_cast<Field>(state.range(0));
    const auto& planes = listedPlanes(state.range(1));
    bool ascending = false;
    for (auto _ : state) {
        auto sorted = KESTListViewController::planesSortedByField(planes, field, ascending);
        benchmark::DoNotOptimize(sorted.data());
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(planes.size()));
}

// The plain way beside the list's sort: the same keys read once a plane, and a stable sort of the
// planes' places comparing the keys they index.
void PlainKeySort(benchmark::State& state)
{
    auto field = static_cast<Field>(state.range(0));
    const auto& planes = listedPlanes(state.range(1));
    auto sortBy = [&planes](auto keys, bool ascending) {
        std::vector<uint32_t> order(planes.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
        std::vector<Ref<KESTPlane>> sorted;
        sorted.reserve(planes.size());
        for (uint32_t index : order)
            sorted.push_back(planes[index]);
        return sorted;
    };
    bool ascending = false;
    for (auto _ : state) {
        std::vector<Ref<KESTPlane>> sorted;
        if (KESTListViewController::sortsByNumber(field)) {
            std::vector<double> keys;
            for (const auto& plane : planes)
                keys.push_back(KESTListViewController::sortNumber(plane, field));
            sorted = sortBy(std::move(keys), ascending);
        } else {
            std::vector<std::string> keys;
            for (const auto& plane : planes)
                keys.push_back(KESTListViewController::sortText(plane, field));
            sorted = sortBy(std::move(keys), ascending);
        }
        benchmark::DoNotOptimize(sorted.data());
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(planes.size()));
}

// The floor: std::sort of the column's values, already copied into a vector, each iteration
// starting from the same unsorted copy.
void StdSortFloor(benchmark::State& state)
{
    auto field = static_cast<Field>(state.range(0));
    const auto& planes = listedPlanes(state.range(1));
    std::vector<double> numbers;
    std::vector<std::string> texts;
    for (const auto& plane : planes) {
        if (KESTListViewController::sortsByNumber(field)) {
            numbers.push_back(KESTListViewController::sortNumber(plane, field));
        } else {
            texts.push_back(KESTListViewController::textForField(plane, field));
        }
    }
    bool ascending = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto n = numbers;
        auto t = texts;
        state.ResumeTiming();
        if (ascending) {
            std::sort(n.begin(), n.end());
            std::sort(t.begin(), t.end());
        } else {
            std::sort(n.begin(), n.end(), std::greater<>());
            std::sort(t.begin(), t.end(), std::greater<>());
        }
        benchmark::DoNotOptimize(n.data());
        benchmark::DoNotOptimize(t.data());
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(planes.size()));
}

// A live update changes every plane's altitude; the list re-reads its mode (the snapshot the
// screen shows), sorts by altitude descending and refreshes the rows on screen.
void RefreshVisibleRowsAfterLiveUpdate(benchmark::State& state)
{
    auto& shown = listOnScreen();
    auto grid = shown.list->gridView();
    auto altitude = grid->columnAtIndex(static_cast<int32_t>(Field::Altitude));
    int update = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
            planeAnswer(1, (++update % 2) * 100.0), false, nullptr, nullptr);
        drainAll();
        state.ResumeTiming();
        shown.list->loadGlobalData();
        altitude->setSortOrderAndResetSiblings(LDataGridColumnSortOrderNone, true);
        altitude->setSortOrder(LDataGridColumnSortOrderDescending);
        std::vector<Ref<NSObject>> rows;
        for (const auto& row : grid->visibleRows())
            rows.push_back(row);
        grid->reloadRows(rows);
        grid->internalGrid()->layoutIfNeeded();
    }
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A list on screen of its own showing 100,040 planes.
ListOnScreen& bigListOnScreen()
{
    static ListOnScreen shown = madeOnScreen(&listedPlanes(100040));
    return shown;
}

// A header tap on a sortable column (the first argument: 0 ADSHEX, 1 Reg, 2 Callsign, 5 Altitude,
// 10 Squawk, 11 Flight No) of the list at 100,040 planes, up and down by turns, the main thread's
// CPU time in each frame: the tap's (the column's new order told, the list's answer, a layout
// pass) and, the list's way (second argument 0), the swap-in's (the sorted order swapped in and
// the rows reloaded, a layout pass) once the sort queue is done; the plain way (1) sorts in the
// tap's frame and reloads the rows there. longest_frame_ms is the longest of any tap.
void ListHeaderTapFrames(benchmark::State& state)
{
    auto field = static_cast<Field>(state.range(0));
    bool plain = state.range(1) != 0;
    auto& shown = bigListOnScreen();
    auto grid = shown.list->gridView();
    auto column = grid->columnAtIndex(static_cast<int32_t>(field));
    column->setSortOrderAndResetSiblings(LDataGridColumnSortOrderNone, true);
    drainAll();
    double taps = 0, swaps = 0, longest = 0;
    bool ascending = true;
    for (auto _ : state) {
        int32_t order = ascending ? LDataGridColumnSortOrderAscending : LDataGridColumnSortOrderDescending;
        double start = threadCpuMs();
        if (plain) {
            auto sorted = KESTListViewController::planesSortedByField(shown.list->gridContent(), field, ascending);
            benchmark::DoNotOptimize(sorted.data());
            grid->reload();
        } else {
            column->setSortOrder(order);
        }
        grid->internalGrid()->layoutIfNeeded();
        double tap = threadCpuMs() - start;
        double swap = 0;
        if (!plain) {
            dispatch_sync(KESTListViewController::sortQueue(), [] {});
            start = threadCpuMs();
            while (DispatchMainQueue::runPendingBlocks(1000) > 0) { }
            grid->internalGrid()->layoutIfNeeded();
            swap = threadCpuMs() - start;
        }
        taps += tap;
        swaps += swap;
        longest = std::max({ longest, tap, swap });
        ascending = !ascending;
    }
    if (!plain) {
        const auto& rows = shown.list->sortedGridContent();
        auto before = [&](const Ref<KESTPlane>& a, const Ref<KESTPlane>& b) {
            bool up = column->sortOrder() == LDataGridColumnSortOrderAscending;
            if (KESTListViewController::sortsByNumber(field)) {
                double x = KESTListViewController::sortNumber(a, field),
                       y = KESTListViewController::sortNumber(b, field);
                return up ? x < y : y < x;
            }
            auto x = KESTListViewController::sortText(a, field), y = KESTListViewController::sortText(b, field);
            return up ? x < y : y < x;
        };
        if (rows.size() != shown.list->gridContent().size() || !std::is_sorted(rows.begin(), rows.end(), before))
            state.SkipWithError("the list's rows are not in the column's order after the swap-in");
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["tap_ms"] = taps / runs;
    state.counters["swap_in_ms"] = swaps / runs;
    state.counters["longest_frame_ms"] = longest;
}

} // namespace

BENCHMARK(ListHeaderTapFrames)
    ->ArgsProduct({ { 0, 1, 2, 5, 10, 11 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(ListSortByColumn)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 11, 1), { kPlanes, 100040 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainKeySort)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 11, 1), { kPlanes, 100040 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StdSortFloor)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 11, 1), { kPlanes, 100040 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshVisibleRowsAfterLiveUpdate)->Unit(benchmark::kMillisecond);
