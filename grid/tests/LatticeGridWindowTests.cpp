// One grid driven through random steps: the data growing and shrinking in every direction,
// frozen counts, collapsing and expanding, scrolling and far jumps both ways, selection, layout
// passes and reloads. After every step the grid must show every cell that fits, once, where the
// geometry puts it, and nothing else. A fixed set of seeds runs with the tests; VX_GRID_SEEDS=n
// runs n seeds (VX_GRID_FIRST_SEED=k starts at k), VX_GRID_STEPS=m gives each m steps and
// VX_GRID_TRACE=1 prints every step.
#include "grid/LatticeGrid.h"

#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"

#include "grid/LGridSelector.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Ends the process with the seed and step when a step has not returned after `limit`: a grid
// loop that never ends fails the run instead of holding it until the test driver gives up.
class StepWatchdog {
public:
    explicit StepWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] { watch(limit); })
    {
    }
    ~StepWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void enter(uint32_t seed, int32_t step, const std::string& what)
    {
        {
            std::lock_guard lock(m_mutex);
            m_seed = seed;
            m_step = step;
            m_what = what;
            ++m_generation;
        }
        m_changed.notify_all();
    }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            uint64_t generation = m_generation;
            if (!m_changed.wait_for(lock, limit, [&] { return m_done || m_generation != generation; })) {
                std::fprintf(
                    stderr, "A grid step did not return: seed %u, step %d: %s\n", m_seed, m_step, m_what.c_str());
                std::abort();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done { false };
    uint64_t m_generation { 0 };
    uint32_t m_seed { 0 };
    int32_t m_step { 0 };
    std::string m_what;
    std::thread m_thread;
};

constexpr float kColumnWidth = 100;
constexpr float kRowHeight = 40;
constexpr float kViewWidth = 400;
constexpr float kViewHeight = 300;

class LatticeGridWindowTest : public GridTest {
protected:
    struct Run {
        uint32_t seed;
        std::mt19937 random;
        Ref<FakeGridClient> client;
        Ref<LatticeGrid> grid;
        std::deque<std::string> history;
        uint32_t frozenRows { 0 };
        uint32_t frozenColumns { 0 };
    };

    static uint32_t pick(std::mt19937& random, uint32_t n) { return n == 0 ? 0 : random() % n; }

    static std::vector<int32_t> randomRows(std::mt19937& random, int32_t sections)
    {
        std::vector<int32_t> rows;
        for (int32_t s = 0; s < sections; ++s) {
            uint32_t kind = pick(random, 10);
            rows.push_back(kind == 0 ? 0
                    : kind == 1      ? static_cast<int32_t>(100 + pick(random, 300))
                                     : static_cast<int32_t>(1 + pick(random, 25)));
        }
        return rows;
    }

    // Told what a step is about to do.
    std::function<void(const std::string&)> m_announce;

    // One random step; answers what it did.
    std::string step(Run& run)
    {
        auto& r = run.random;
        auto& grid = run.grid;
        auto& client = run.client;
        std::ostringstream what;
        // The watchdog hears what a step does before the grid does it.
        auto announce = [&] {
            if (m_announce)
                m_announce(what.str());
        };
        CGSize content = grid->contentSize();
        double maxX = std::max(0.0, static_cast<double>(content.width) - kViewWidth);
        double maxY = std::max(0.0, static_cast<double>(content.height) - kViewHeight);
        CGPoint offset = grid->contentOffset();
        auto sections = static_cast<uint32_t>(client->rowsPerSection.size());
        switch (pick(r, 16)) {
        case 0:
        case 1:
        case 2: {
            // A small scroll, one or both ways.
            double dx = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 2 * 400 + 1)) - 400;
            double dy = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 2 * 300 + 1)) - 300;
            CGPoint to = CGPointMake(std::clamp(offset.x + dx, 0.0, maxX), std::clamp(offset.y + dy, 0.0, maxY));
            what << "scroll to (" << to.x << ", " << to.y << ")";
            announce();
            grid->setContentOffset(to);
            break;
        }
        case 3:
        case 4: {
            // A far jump, one or both ways.
            uint32_t axes = 1 + pick(r, 3);
            double x = axes & 1 ? maxX * pick(r, 1001) / 1000 : offset.x;
            double y = axes & 2 ? maxY * pick(r, 1001) / 1000 : offset.y;
            what << "jump to (" << x << ", " << y << ")";
            announce();
            grid->setContentOffset(CGPointMake(x, y));
            break;
        }
        case 5:
        case 6: {
            // The data changes one way or another, then the client reloads.
            uint32_t kind = pick(r, 6);
            if (kind == 0)
                client->columns = pick(r, 12) == 0 ? 0 : static_cast<int32_t>(1 + pick(r, 40));
            else if (kind == 1)
                client->rowsPerSection = randomRows(r, pick(r, 12) == 0 ? 0 : static_cast<int32_t>(1 + pick(r, 8)));
            else if (kind == 2 && sections > 0)
                client->rowsPerSection[pick(r, sections)] = randomRows(r, 1)[0];
            else if (kind == 3 && sections > 1)
                client->rowsPerSection.resize(1 + pick(r, sections - 1));
            else if (kind == 4)
                client->rowsPerSection.push_back(randomRows(r, 1)[0]);
            else if (client->columns == 0)
                client->columns = static_cast<int32_t>(1 + pick(r, 40));
            what << "data " << client->columns << " columns, rows " << testing::PrintToString(client->rowsPerSection)
                 << ", reload";
            announce();
            grid->reload();
            break;
        }
        case 7: {
            // Frozen counts, taking effect at the next layout pass or reload.
            if (pick(r, 2))
                run.frozenRows = pick(r, 3) == 0 ? 0 : pick(r, 8);
            else
                run.frozenColumns = pick(r, 3) == 0 ? 0 : pick(r, 15);
            grid->setNumberOfFrozenRows(run.frozenRows);
            grid->setNumberOfFrozenColumns(run.frozenColumns);
            bool reload = pick(r, 2);
            what << "freeze " << run.frozenRows << " rows, " << run.frozenColumns << " columns, "
                 << (reload ? "reload" : "layout");
            announce();
            if (reload) {
                grid->reload();
            } else {
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
            }
            break;
        }
        case 8:
        case 9: {
            if (sections == 0 || grid->numberOfSections() <= 0)
                return "nothing to collapse";
            auto s = pick(r, static_cast<uint32_t>(grid->numberOfSections()));
            bool collapse = !grid->sectionAtIndexIsCollapsed(s);
            what << (collapse ? "collapse " : "expand ") << s;
            announce();
            grid->setSectionAtIndexAsCollapsed(s, collapse);
            m_clock.advance(1);
            drainAll();
            break;
        }
        case 10: {
            auto rows = grid->visibleRows();
            if (rows.empty() || pick(r, 4) == 0) {
                what << "clear the selection";
                announce();
                grid->clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(false, 2, true);
                break;
            }
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            bool select = !grid->isRowSelected(row);
            what << (select ? "select " : "deselect ") << row.index << "," << row.section;
            announce();
            grid->setRowAsSelectedAnimated(row, select, false);
            break;
        }
        case 11:
        case 12:
            what << "layout pass";
            announce();
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        case 13:
            what << "deceleration ends";
            announce();
            grid->scrollViewDidEndDecelerating(grid->liquidLayer());
            break;
        case 14:
            what << "client reload";
            announce();
            grid->reload();
            break;
        default: {
            // Back to an edge.
            uint32_t edge = pick(r, 4);
            CGPoint to = edge == 0 ? CGPointMake(0, offset.y)
                : edge == 1        ? CGPointMake(offset.x, 0)
                : edge == 2        ? CGPointMake(maxX, offset.y)
                                   : CGPointMake(offset.x, maxY);
            what << "to the edge (" << to.x << ", " << to.y << ")";
            announce();
            grid->setContentOffset(to);
            break;
        }
        }
        return what.str();
    }

    static std::vector<std::string> problems(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        return gridWindowProblems(
            grid, client, [](int32_t) { return kColumnWidth; }, [](LGridRow) { return kRowHeight; });
    }

    // Runs one seed; answers whether every step left the grid right.
    bool walk(uint32_t seed, int32_t steps, StepWatchdog& watchdog)
    {
        Run run { seed, std::mt19937(seed), nullptr, nullptr, {}, 0, 0 };
        auto& r = run.random;
        int32_t sections = static_cast<int32_t>(1 + pick(r, 6));
        run.client = FakeGridClient::make(static_cast<int32_t>(1 + pick(r, 40)), randomRows(r, sections));
        run.client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        run.grid = makeGrid(run.client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        run.grid->setSelectionMode(LGridSelectionModeMultipleRows);
        watchdog.enter(seed, 0, "first layout");
        run.grid->layoutIfNeeded();
        for (int32_t i = 1; i <= steps; ++i) {
            std::string what;
            try {
                watchdog.enter(seed, i, "a step");
                m_announce = [&](const std::string& doing) { watchdog.enter(seed, i, doing); };
                what = step(run);
                watchdog.enter(seed, i, what);
            } catch (const NSException& e) {
                what += std::string(" threw ") + e.name() + ": " + e.reason();
                run.history.push_back(what);
                ADD_FAILURE() << "seed " << seed << ", step " << i << ": " << what << "\nafter:\n"
                              << joined(run.history);
                return false;
            }
            // Animations a step started (a collapse queued until the reload, say) end first.
            m_clock.advance(1);
            drainAll();
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "seed %u, step %d: %s\n", seed, i, what.c_str());
            run.history.push_back(what);
            if (run.history.size() > 40)
                run.history.pop_front();
            auto wrong = problems(run.grid, run.client);
            if (!wrong.empty()) {
                ADD_FAILURE() << "seed " << seed << ", step " << i << ": " << what << "\n"
                              << joined(wrong, 12) << "data: " << run.client->columns << " columns, rows "
                              << testing::PrintToString(run.client->rowsPerSection) << "\nafter:\n"
                              << joined(run.history);
                return false;
            }
        }
        return true;
    }

    static std::string joined(const std::deque<std::string>& lines)
    {
        return joined(std::vector<std::string>(lines.begin(), lines.end()), lines.size());
    }
    static std::string joined(const std::vector<std::string>& lines, size_t most)
    {
        std::string text;
        for (size_t i = 0; i < lines.size() && i < most; ++i)
            text += "  " + lines[i] + "\n";
        return text;
    }
};

int32_t environmentNumber(const char* name, int32_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The seeds a walk runs: `fixed`, or with the count variable `countName` set to n, n seeds from
// VX_GRID_FIRST_SEED (default 1).
std::vector<uint32_t> seedsToWalk(const char* countName, std::vector<uint32_t> fixed)
{
    int32_t count = environmentNumber(countName, 0);
    if (count <= 0)
        return fixed;
    auto first = static_cast<uint32_t>(environmentNumber("VX_GRID_FIRST_SEED", 1));
    std::vector<uint32_t> seeds;
    for (int32_t k = 0; k < count; ++k)
        seeds.push_back(first + static_cast<uint32_t>(k));
    return seeds;
}

} // namespace

TEST_F(LatticeGridWindowTest, EveryStepLeavesEveryCellThatFitsOnScreenOnceWhereItBelongs)
{
    // Without VX_GRID_SEEDS: four seeds, and seeds whose walk once found a fault (a cell that
    // came back into sight still showing its deselected row as selected).
    std::vector<uint32_t> seeds = seedsToWalk("VX_GRID_SEEDS", { 1, 2, 3, 4, 315, 538 });
    int32_t steps = environmentNumber("VX_GRID_STEPS", 300);
    StepWatchdog watchdog(std::chrono::seconds(environmentNumber("VX_GRID_STEP_SECONDS", 30)));
    int32_t failed = 0;
    for (uint32_t seed : seeds) {
        if (!walk(seed, steps, watchdog))
            ++failed;
        TearDown();
        SetUp();
    }
    EXPECT_EQ(failed, 0) << failed << " of " << seeds.size() << " seeds failed";
}

// The data loses columns while frozen columns are in force, scrolled one way, the other or
// both: the reload returns, the frozen count is checked against the columns the reload reads,
// and every column that fits has its cells where the geometry puts them. Three sections.
TEST_F(LatticeGridWindowTest, EveryColumnThatFitsIsShownAfterTheColumnsShrink)
{
    struct Case {
        uint32_t frozenColumns;
        int32_t before;
        CGPoint offset;
        int32_t after;
    };
    const Case cases[] = {
        { 3, 20, CGPointMake(0, 0), 2 },
        { 3, 20, CGPointMake(1000, 0), 2 },
        { 3, 20, CGPointMake(1000, 500), 2 },
        { 3, 20, CGPointMake(1000, 500), 3 },
        { 3, 20, CGPointMake(1000, 500), 4 },
        { 3, 20, CGPointMake(1000, 500), 5 },
        { 3, 20, CGPointMake(1000, 500), 0 },
        { 0, 20, CGPointMake(1000, 500), 4 },
        { 1, 20, CGPointMake(1000, 0), 1 },
        { 2, 20, CGPointMake(101, 41), 4 },
        { 13, 40, CGPointMake(2500, 500), 11 },
        { 13, 40, CGPointMake(2500, 500), 14 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frozenColumns << " frozen, " << c.before << " columns, offset ("
                                        << c.offset.x << ", " << c.offset.y << "), " << c.after << " after");
        auto client = FakeGridClient::make(c.before, { 20, 20, 20 });
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->setNumberOfFrozenColumns(c.frozenColumns);
        grid->layoutIfNeeded();
        grid->setContentOffset(c.offset);
        ASSERT_TRUE(CGPointEqualToPoint(grid->contentOffset(), c.offset));

        client->columns = c.after;
        grid->reload();
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// A collapsed section that the data no longer has counts no more: the grid's other sections
// scroll and show their rows.
TEST_F(LatticeGridWindowTest, ACollapsedSectionTheDataNoLongerHasIsForgotten)
{
    auto client = FakeGridClient::make(3, { 100, 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->layoutIfNeeded();
    grid->setSectionAtIndexAsCollapsed(1, true);
    m_clock.advance(1);
    drainAll();
    ASSERT_TRUE(grid->sectionAtIndexIsCollapsed(1));

    client->rowsPerSection = { 100 };
    grid->reload();
    EXPECT_FALSE(grid->allSectionsAreCollapsed());
    EXPECT_EQ(grid->numberOfSectionsCollapsed(), 0u);
    grid->setContentOffset(CGPointMake(0, 1.5f + 41 * 20));
    ASSERT_FALSE(grid->visibleRows().empty());
    EXPECT_EQ(grid->visibleRows().front(), row(20, 0));
    EXPECT_TRUE(grid->visibleCellAtColAndRow(0, row(22, 0)));
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());

    // The section comes back collapsed, as the section objects keep their state.
    client->rowsPerSection = { 100, 5 };
    grid->reload();
    EXPECT_EQ(grid->numberOfSectionsCollapsed(), 1u);
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

// Smallest cases the randomized walk found: fewer frozen columns leave the cells of the columns
// no longer frozen in the scrolled pane; with every section collapsed an expansion is taken at
// once, not held until a later reload.
TEST_F(LatticeGridWindowTest, CellsOfColumnsNoLongerFrozenLeaveTheFrozenPane)
{
    auto client = FakeGridClient::make(20, { 20 });
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->setNumberOfFrozenColumns(3);
    grid->layoutIfNeeded();
    grid->setNumberOfFrozenColumns(1);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

TEST_F(LatticeGridWindowTest, AnExpansionWithEverySectionCollapsedIsTakenAtOnce)
{
    auto client = FakeGridClient::make(3, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->layoutIfNeeded();
    grid->setSectionAtIndexAsCollapsed(0, true);
    m_clock.advance(1);
    drainAll();
    ASSERT_TRUE(grid->allSectionsAreCollapsed());
    grid->setSectionAtIndexAsCollapsed(0, false);
    m_clock.advance(1);
    drainAll();
    EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(0));
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

// A lookup of a row a section does not hold leaves a free slot, and sorting the section's rows
// moves free slots to the front: the rows behind it must still be found, or the next pass files
// them again and shows their cells twice.
TEST_F(LatticeGridWindowTest, ARowBehindAFreeSlotIsFoundAndShownOnce)
{
    auto client = FakeGridClient::make(3, { 20 });
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->layoutIfNeeded();
    auto section = grid->dataSourceDelegateManager()->sectionAtIndex(0);
    auto third = grid->visibleCellAtColAndRow(1, row(3, 0));
    ASSERT_TRUE(third);
    EXPECT_FALSE(section->visibleCellAtColAtRowIndex(1, 15));
    section->sortVisibleRows();
    EXPECT_EQ(section->visibleCellAtColAtRowIndex(1, 3), third);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

// A jump back by less than two screens slides the window instead of re-anchoring it: the lines
// that left the view at the far edge go once lines came in at the near edge, so the window
// keeps one spare line at most, sideways and up.
TEST_F(LatticeGridWindowTest, AJumpBackWithinTwoScreensKeepsOneSpareLineAtMost)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
        CGPoint from;
        CGPoint to;
    };
    const Case cases[] = {
        { "sideways", 25, { 2 }, CGPointMake(2127, 0), CGPointMake(1325.12f, 0) },
        { "up", 3, { 80 }, CGPointMake(0, 2000), CGPointMake(0, 1400) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(c.columns, c.rows);
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->layoutIfNeeded();
        grid->setContentOffset(c.from);
        grid->reload();
        grid->setContentOffset(c.to);
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// What a reload and a layout pass ask of the data source does not grow with what was scrolled
// past: with frozen columns scrolled far sideways, and with frozen rows over many sections
// scrolled to a row whose index in its section is below the frozen count.
TEST_F(LatticeGridWindowTest, TheCellsAPassAsksForDoNotGrowWithWhatWasScrolledPast)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
        uint32_t frozenRows;
        uint32_t frozenColumns;
        CGPoint offset;
    };
    auto cellsAsked = [&](const Case& c) {
        auto client = FakeGridClient::make(c.columns, c.rows);
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->setNumberOfFrozenRows(c.frozenRows);
        grid->setNumberOfFrozenColumns(c.frozenColumns);
        grid->layoutIfNeeded();
        grid->setContentOffset(c.offset);
        client->calls.clear();
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        size_t pass = client->callsStartingWith("cellFor").size();
        client->calls.clear();
        grid->reload();
        size_t reload = client->callsStartingWith("cellFor").size();
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
        return std::make_pair(pass, reload);
    };
    // Column k > 0 starts at 1 + 101 k; a section of five rows is 30 + 5 x 41 high.
    const Case small[] = {
        { "frozen columns, sideways", 100, { 20 }, 0, 3, CGPointMake(1 + 101 * 80, 0) },
        { "frozen rows, many sections", 3, std::vector<int32_t>(100, 5), 3, 0,
            CGPointMake(0, 1.5f + 235 * 80 + 30 + 41) },
    };
    const Case large[] = {
        { "frozen columns, sideways", 10000, { 20 }, 0, 3, CGPointMake(1 + 101 * 8000, 0) },
        { "frozen rows, many sections", 3, std::vector<int32_t>(2000, 5), 3, 0,
            CGPointMake(0, 1.5f + 235 * 1600 + 30 + 41) },
    };
    for (size_t i = 0; i < std::size(small); ++i) {
        SCOPED_TRACE(small[i].name);
        auto few = cellsAsked(small[i]);
        auto many = cellsAsked(large[i]);
        EXPECT_EQ(few.first, many.first);
        EXPECT_EQ(few.second, many.second);
        EXPECT_LE(many.second, 100u);
    }
}

// Eight sections, some collapsed, three frozen rows, scrolled far down; one section's rows go
// from none to 316 and the client reloads: the reload returns and shows what fits.
TEST_F(LatticeGridWindowTest, AReloadAfterAnEmptySectionFillsUpReturns)
{
    struct Case {
        std::vector<int32_t> before;
        std::vector<uint32_t> collapsed;
        float offset;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        { { 3, 0, 40, 0, 60, 5, 0, 30 }, { 1, 3 }, 3000, { 3, 0, 40, 316, 60, 5, 0, 30 } },
        { { 0, 0, 40, 0, 60, 5, 0, 30 }, { 0, 5 }, 2500, { 0, 316, 40, 0, 60, 5, 0, 30 } },
        { { 1, 1, 1, 0, 60, 5, 0, 30 }, { 2, 6 }, 2000, { 1, 1, 1, 316, 60, 5, 0, 30 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.after));
        auto client = FakeGridClient::make(10, c.before);
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->setNumberOfFrozenRows(3);
        grid->layoutIfNeeded();
        for (uint32_t s : c.collapsed)
            grid->setSectionAtIndexAsCollapsed(s, true);
        m_clock.advance(1);
        drainAll();
        grid->setContentOffset(CGPointMake(150, c.offset));
        client->rowsPerSection = c.after;
        grid->reload();
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        grid->setContentOffset(CGPointMake(0, 0));
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// Frozen columns set while the grid is scrolled sideways, fewer than it has columns: the reload
// returns (it once kept filling the window's left edge for good) and shows every column that
// fits.
TEST_F(LatticeGridWindowTest, FreezingColumnsWhileScrolledSidewaysReturns)
{
    auto client = FakeGridClient::make(20, { 13, 11, 0 });
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->layoutIfNeeded();
    grid->setSectionAtIndexAsCollapsed(1, true);
    grid->setSectionAtIndexAsCollapsed(2, true);
    m_clock.advance(1);
    drainAll();
    grid->setContentOffset(CGPointMake(167, 0));
    grid->setNumberOfFrozenColumns(12);
    grid->reload();
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

// Frozen columns go while the grid is scrolled far sideways: the window no longer holds them.
// The client then changes what one of those columns shows and reloads it; scrolled back, the
// column shows the new text, as every cell the window left was let go (cells of a column kept
// in the row stores out of sight came back with their old text).
TEST_F(LatticeGridWindowTest, AColumnThatLeftTheWindowShowsWhatTheClientHoldsWhenItComesBack)
{
    auto client = FakeGridClient::make(20, { 10 });
    std::map<int32_t, int32_t> version;
    auto textAt = [&](int32_t column, LGridRow row) {
        return "c" + std::to_string(column) + "r" + std::to_string(row.index) + "v" + std::to_string(version[column]);
    };
    client->makeCell = [&](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->dequeueReusableCellWithIdentifier("Text"));
        if (!cell)
            cell = LGridTextCell::initWithReuseIdentifier("Text");
        cell->setText(textAt(coord->column(), coord->row()));
        return cell;
    };
    auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
    grid->setNumberOfFrozenColumns(3);
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(1000, 0));
    grid->setNumberOfFrozenColumns(0);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    auto window = grid->visibleColumnIndexes();
    ASSERT_EQ(std::count(window.begin(), window.end(), 1), 0);

    ++version[1];
    grid->reloadColsAtIndices(Value::array({ Value(1) }));
    grid->setContentOffset(CGPointMake(0, 0));
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
    for (LGridRow shown : grid->visibleRows()) {
        for (int32_t column : grid->visibleColumnIndexes()) {
            auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->visibleCellAtColAndRow(column, shown));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->text(), textAt(column, shown));
        }
    }
}

namespace {

// The hand walk: one grid driven through random steps of what a hand and a client do to it.
// The client answers a style for every row and column (some without a size, taking the grid's
// default) and keeps each line's style object with the line, so that its model follows
// reorders and resizes; cells are text cells showing the client's text for their place. Steps:
// scrolls and far jumps, a single row or column reloaded after its size changed, the data
// growing or shrinking and a client reload, frozen counts, default style changes, edits begun
// by a double tap, typed into and ended while the grid scrolls and the data changes, two-finger
// resizes (at the grid's edges and wider than it too), taps on section headers collapsing and
// expanding their sections, and rows and columns dragged by a long press, across sections and
// under frozen panes, some with something happening halfway while the finger is down: the data
// changes and the client reloads, the client scrolls, or the dragged row hovers over a section's
// header collapsed by a tap until the section expands. After every step (and, halfway through
// those drags, for every cell but the held line's) every cell that fits is on screen once, where
// the client's sizes put it, showing the client's text for its place, and every edit reported
// was reported for the row it began on with what was typed there.
class LatticeGridHandWalkTest : public WindowedGridTest {
protected:
    struct Model {
        std::vector<int32_t> columnIds;
        std::vector<std::vector<int32_t>> rowIds;
        std::map<int32_t, Ref<LGridColRowStyle>> columnStyles;
        std::map<int32_t, Ref<LGridColRowStyle>> rowStyles;
        std::map<std::pair<int32_t, int32_t>, std::string> edited;
        int32_t nextId { 1 };
        // The edit in progress: the row and column ids it began on, the text it began with and
        // what was typed since.
        std::optional<std::pair<int32_t, int32_t>> editing;
        Weak<LGridTextCell> editingCell;
        std::string editBase;
        std::string typed;
        std::vector<std::string> faults;
    };

    static uint32_t pick(std::mt19937& random, uint32_t n) { return n == 0 ? 0 : random() % n; }
    // The grid's size now: a turn of the device swaps it.
    double viewWidth() const { return m_grid->frame().size.width; }
    double viewHeight() const { return m_grid->frame().size.height; }

    Ref<LGridColRowStyle> newStyle(std::mt19937& r, uint32_t low, uint32_t spread)
    {
        std::optional<float> size;
        if (pick(r, 4) != 0)
            size = static_cast<float>(low + pick(r, spread));
        auto style = LGridColRowStyle::styleWithSizeWithCellStyle(size.value_or(0), nullptr);
        if (!size)
            style = LGridColRowStyle::init();
        return style;
    }
    int32_t newColumn(std::mt19937& r)
    {
        int32_t id = m_model.nextId++;
        m_model.columnStyles[id] = newStyle(r, 40, 140);
        return id;
    }
    int32_t newRow(std::mt19937& r)
    {
        int32_t id = m_model.nextId++;
        m_model.rowStyles[id] = newStyle(r, 15, 75);
        return id;
    }
    void setColumns(std::mt19937& r, int32_t count)
    {
        while (static_cast<int32_t>(m_model.columnIds.size()) < count)
            m_model.columnIds.push_back(newColumn(r));
        m_model.columnIds.resize(static_cast<size_t>(count));
        m_client->columns = count;
    }
    void setRows(std::mt19937& r, std::vector<int32_t> rows)
    {
        m_model.rowIds.resize(rows.size());
        for (size_t s = 0; s < rows.size(); ++s) {
            auto& ids = m_model.rowIds[s];
            while (static_cast<int32_t>(ids.size()) < rows[s])
                ids.push_back(newRow(r));
            ids.resize(static_cast<size_t>(rows[s]));
        }
        m_client->rowsPerSection = std::move(rows);
    }
    static std::vector<int32_t> randomRows(std::mt19937& r, int32_t sections)
    {
        std::vector<int32_t> rows;
        for (int32_t s = 0; s < sections; ++s) {
            uint32_t kind = pick(r, 10);
            rows.push_back(kind == 0 ? 0
                    : kind == 1      ? static_cast<int32_t>(60 + pick(r, 100))
                                     : static_cast<int32_t>(1 + pick(r, 20)));
        }
        return rows;
    }

    int32_t rowId(LGridRow row) const
    {
        return m_model.rowIds[static_cast<size_t>(row.section)][static_cast<size_t>(row.index)];
    }
    std::string textAt(int32_t column, LGridRow row) const
    {
        int32_t c = m_model.columnIds[static_cast<size_t>(column)];
        int32_t r = rowId(row);
        auto found = m_model.edited.find({ r, c });
        return found != m_model.edited.end() ? found->second : "r" + std::to_string(r) + "c" + std::to_string(c);
    }
    bool exists(const std::pair<int32_t, int32_t>& ids) const
    {
        bool column
            = std::find(m_model.columnIds.begin(), m_model.columnIds.end(), ids.second) != m_model.columnIds.end();
        bool row = false;
        for (const auto& section : m_model.rowIds)
            row = row || std::find(section.begin(), section.end(), ids.first) != section.end();
        return row && column;
    }

    double columnSize(int32_t column) const
    {
        auto size = m_model.columnStyles.at(m_model.columnIds[static_cast<size_t>(column)])->size();
        return size ? *size : m_grid->defaultColumnStyle()->size().value_or(0);
    }
    double rowSize(LGridRow row) const
    {
        auto size = m_model.rowStyles.at(rowId(row))->size();
        return size ? *size : m_grid->defaultRowStyle()->size().value_or(0);
    }

    void makeClient(std::mt19937& r)
    {
        m_model = Model();
        m_client = FakeGridClient::make(0, {});
        m_client->implemented = { LGridSelector::numberOfSectionsInLatticeGrid,
            LGridSelector::latticeGridStyleForColAtIndex, LGridSelector::latticeGridStyleForRowAtIndexInSection,
            LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
            LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
            LGridSelector::latticeGridDidFinishEditingAutoCell };
        setColumns(r, static_cast<int32_t>(1 + pick(r, 30)));
        setRows(r, randomRows(r, static_cast<int32_t>(1 + pick(r, 5))));
        m_client->colStyle
            = [this](int32_t c) { return m_model.columnStyles.at(m_model.columnIds.at(static_cast<size_t>(c))); };
        m_client->rowStyle = [this](int32_t i, int32_t s) { return m_model.rowStyles.at(rowId(LGridRowMake(i, s))); };
        m_client->makeCell = [this](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, textAt(coord->column(), coord->row()));
        };
        m_client->onRowSwitched = [this](LGridRow a, LGridRow b) {
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "  rowSwitched %d,%d with %d,%d\n", a.index, a.section, b.index, b.section);
            std::swap(m_model.rowIds[static_cast<size_t>(a.section)][static_cast<size_t>(a.index)],
                m_model.rowIds[static_cast<size_t>(b.section)][static_cast<size_t>(b.index)]);
        };
        m_client->onColSwitched = [this](int32_t a, int32_t b) {
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "  colSwitched %d with %d\n", a, b);
            std::swap(m_model.columnIds[static_cast<size_t>(a)], m_model.columnIds[static_cast<size_t>(b)]);
            // The grid keeps copies of the two columns' styles after a switch, and a later resize
            // changes those: the client takes them as its own.
            for (int32_t c : { a, b }) {
                if (auto kept = m_grid->dataSourceDelegateManager()->styleOfCellAtCol(c))
                    m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]] = kept;
            }
        };
        m_client->onFinishEditing = [this](const Ref<LGridTextInputCell>& cell) {
            auto coord = cell->gridCoord();
            std::pair<int32_t, int32_t> ids { rowId(coord->row()),
                m_model.columnIds.at(static_cast<size_t>(coord->column())) };
            if (!m_model.editing)
                m_model.faults.push_back("an edit no one began was reported for " + coord->description());
            else if (ids != *m_model.editing)
                m_model.faults.push_back("an edit begun on row id " + std::to_string(m_model.editing->first)
                    + " was reported for " + coord->description() + " (row id " + std::to_string(ids.first) + ")");
            else if (cell->text() != m_model.editBase + m_model.typed)
                m_model.faults.push_back(
                    "an edit reported " + cell->text() + ", not " + m_model.editBase + m_model.typed);
            m_model.edited[ids] = cell->text();
            m_model.editing.reset();
        };
    }

    // The grid's cells under the finger at `point` (window coordinates), or null when the
    // point is outside the grid or another view is on top.
    Ref<LGridCell> cellUnder(CGPoint point)
    {
        if (point.x < 1 || point.y < 1 || point.x > viewWidth() - 1 || point.y > viewHeight() - 1)
            return nullptr;
        auto hit = m_window->hitTest(point, nullptr);
        for (auto view = hit; view; view = view->superview()) {
            if (auto cell = std::dynamic_pointer_cast<LGridCell>(view))
                return cell;
        }
        return nullptr;
    }
    // A cell of the window that a finger can reach at its centre, with that centre.
    std::optional<std::pair<Ref<LGridCell>, CGPoint>> reachableCell(std::mt19937& r)
    {
        auto rows = m_grid->visibleRows();
        auto columns = m_grid->visibleColumnIndexes();
        if (rows.empty() || columns.empty())
            return std::nullopt;
        for (int attempt = 0; attempt < 6; ++attempt) {
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            int32_t column = columns[pick(r, static_cast<uint32_t>(columns.size()))];
            auto cell = m_grid->loadAndRetrieveCellAtColAtRow(column, row);
            if (!cell || !cell->superview() || cell->isHidden())
                continue;
            CGRect frame = cell->superview()->convertRectToView(cell->frame(), nullptr);
            CGPoint centre = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
            if (cellUnder(centre) == cell && frame.size.height > 4)
                return std::make_pair(cell, centre);
        }
        return std::nullopt;
    }

    // The data changes and the client reloads; answers what changed.
    std::string changeDataAndReload(std::mt19937& r)
    {
        auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
        uint32_t kind = pick(r, 4);
        if (kind == 0)
            setColumns(r, static_cast<int32_t>(1 + pick(r, 30)));
        else if (kind == 1)
            setRows(r, randomRows(r, static_cast<int32_t>(1 + pick(r, 5))));
        else if (sections > 0) {
            auto rows = m_client->rowsPerSection;
            rows[pick(r, sections)] = randomRows(r, 1)[0];
            setRows(r, rows);
        }
        std::ostringstream what;
        what << "data " << m_client->columns << " columns, rows " << testing::PrintToString(m_client->rowsPerSection)
             << ", reload";
        m_grid->reload();
        return what.str();
    }

    // The section header part whose centre a finger can reach, with that centre, of a section
    // with its header in sight.
    std::optional<std::pair<int32_t, CGPoint>> reachableHeader(std::mt19937& r)
    {
        std::vector<std::pair<int32_t, CGPoint>> found;
        for (int32_t s : m_grid->sectionsWithHeadersShown()) {
            auto section = m_grid->dataSourceDelegateManager()->sectionAtIndex(s);
            auto composite = section ? section->existingHeader() : nullptr;
            for (uint32_t part = 0; composite && part < 2; ++part) {
                auto header = composite->headerAtIndex(part);
                if (!header || !header->superview() || header->isHidden())
                    continue;
                CGRect frame = header->superview()->convertRectToView(header->frame(), nullptr);
                CGPoint centre
                    = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
                if (centre.x < 1 || centre.y < 1 || centre.x > viewWidth() - 1 || centre.y > viewHeight() - 1)
                    continue;
                for (auto view = m_window->hitTest(centre, nullptr); view; view = view->superview()) {
                    if (view == header) {
                        found.emplace_back(s, centre);
                        break;
                    }
                }
            }
        }
        if (found.empty())
            return std::nullopt;
        return found[pick(r, static_cast<uint32_t>(found.size()))];
    }

    // With a row dragged: brings its middle onto the header of a collapsed section next to its
    // own and holds it there until the section expands; answers what it did.
    std::string hoverOverACollapsedHeader(TouchSynthesis::Finger& finger)
    {
        if (!m_grid->userDragging() || m_grid->dragDecision() != 2)
            return "no row dragged to hover";
        LGridRow held = m_grid->draggingIndex()->row();
        auto cell = m_grid->visibleCellAtColAndRow(m_grid->firstVisibleColumnIndex(), held);
        if (!cell || !cell->superview())
            return "the dragged row is out of sight";
        for (int32_t s : { held.section - 1, held.section + 1 }) {
            if (s < 0 || s >= static_cast<int32_t>(m_client->rowsPerSection.size())
                || !m_grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)))
                continue;
            auto composite = m_grid->dataSourceDelegateManager()->sectionAtIndex(s)->existingHeader();
            auto header = composite ? composite->headerAtIndex(0) : nullptr;
            if (!header || !header->superview())
                continue;
            CGFloat to = header->superview()->convertPointToView(header->center(), nullptr).y;
            CGFloat from = cell->superview()->convertPointToView(cell->center(), nullptr).y;
            CGFloat y = finger.location().y + (to - from);
            if (y < 1 || y > viewHeight() - 1)
                continue;
            finger.moveBy(0, to - from);
            finger.hold(1.5);
            return "hover over the header of collapsed section " + std::to_string(s);
        }
        return "no collapsed header to hover over";
    }

    // A turn of the device: the grid's width and height swap.
    std::string turn()
    {
        CGRect frame = m_grid->frame();
        m_grid->setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.height, frame.size.width));
        std::ostringstream what;
        what << "a turn to " << frame.size.height << " x " << frame.size.width;
        return what.str();
    }
    // A double tap on `cell` at `centre`; an edit that begins is noted in the model.
    void noteEditBegun(const Ref<LGridCell>& target, CGPoint centre)
    {
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(target);
        auto coord = target->gridCoord()->copy();
        TouchSynthesis::doubleTap(centre);
        m_clock.advance(0.5);
        drainAll();
        if (cell && cell->textField()->isFirstResponder() && !m_model.editing) {
            m_model.editing
                = std::make_pair(rowId(coord->row()), m_model.columnIds[static_cast<size_t>(coord->column())]);
            m_model.editingCell = cell;
            m_model.editBase = cell->text();
            m_model.typed.clear();
        }
    }
    void typeKeys(const std::string& keys)
    {
        if (UIKeyboard::typeText(keys) && m_model.editing)
            m_model.typed += keys;
    }

    // What is wrong while a finger holds a line: every problem but those the hold explains.
    std::vector<std::string> problemsWhileHeld() { return problemsBesidesTheHeldLine(m_grid, problems()); }

    std::string step(std::mt19937& r)
    {
        std::ostringstream what;
        auto& grid = m_grid;
        CGSize content = grid->contentSize();
        double maxX = std::max(0.0, static_cast<double>(content.width) - viewWidth());
        double maxY = std::max(0.0, static_cast<double>(content.height) - viewHeight());
        CGPoint offset = grid->contentOffset();
        auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
        uint32_t kind = pick(r, m_meetings ? 22 : 18);
        switch (kind) {
        case 0:
        case 1: {
            double dx = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 801)) - 400;
            double dy = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 601)) - 300;
            if (pick(r, 4) == 0) {
                dx = maxX * pick(r, 1001) / 1000 - offset.x;
                dy = maxY * pick(r, 1001) / 1000 - offset.y;
            }
            CGPoint to = CGPointMake(std::clamp(offset.x + dx, 0.0, maxX), std::clamp(offset.y + dy, 0.0, maxY));
            what << "scroll to (" << to.x << ", " << to.y << ")";
            grid->setContentOffset(to);
            break;
        }
        case 2: {
            // One column's width changes and the client reloads that column alone.
            if (m_model.columnIds.empty())
                return "no column to resize";
            auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
            auto width = static_cast<float>(30 + pick(r, 170));
            m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
            what << "column " << c << " becomes " << width << " wide, reload it";
            grid->reloadColsAtIndices(Value::array({ Value(c) }));
            break;
        }
        case 3: {
            // One row's height changes and the client reloads that row alone.
            std::vector<LGridRow> rows;
            for (uint32_t s = 0; s < sections; ++s) {
                auto count = static_cast<int32_t>(m_model.rowIds[s].size());
                if (count > 0)
                    rows.push_back(LGridRowMake(
                        static_cast<int32_t>(pick(r, static_cast<uint32_t>(count))), static_cast<int32_t>(s)));
            }
            if (rows.empty())
                return "no row to resize";
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            auto height = static_cast<float>(12 + pick(r, 90));
            m_model.rowStyles[rowId(row)]->setSize(height);
            what << "row " << row.index << "," << row.section << " becomes " << height << " high, reload it";
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row) }));
            break;
        }
        case 4:
            what << changeDataAndReload(r);
            break;
        case 5: {
            uint32_t frozenRows = pick(r, 3) == 0 ? pick(r, 4) : 0;
            uint32_t frozenColumns = pick(r, 3) == 0 ? pick(r, 4) : 0;
            grid->setNumberOfFrozenRows(frozenRows);
            grid->setNumberOfFrozenColumns(frozenColumns);
            what << "freeze " << frozenRows << " rows, " << frozenColumns << " columns, layout";
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        case 6: {
            // A default style changes (the lines without a size of their own follow it).
            if (pick(r, 2)) {
                auto height = static_cast<float>(20 + pick(r, 50));
                what << "default rows " << height << " high";
                grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(height, nullptr));
            } else {
                auto width = static_cast<float>(50 + pick(r, 100));
                what << "default columns " << width << " wide";
                grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(width, nullptr));
            }
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        case 7:
        case 8: {
            // A double tap begins an edit.
            auto target = reachableCell(r);
            if (!target)
                return "no cell to edit";
            what << "double-tap " << target->first->gridCoord()->description();
            noteEditBegun(target->first, target->second);
            break;
        }
        case 9: {
            std::string keys = "k" + std::to_string(pick(r, 10));
            what << "type " << keys;
            typeKeys(keys);
            if (pick(r, 3) == 0) {
                what << ", return";
                UIKeyboard::pressReturn();
            }
            break;
        }
        case 10:
        case 11: {
            // Two fingers on a column's edges spread or pinch, or leave the grid, and lift.
            auto target = reachableCell(r);
            if (!target)
                return "no column to resize by hand";
            auto cell = target->first;
            CGRect frame = cell->superview()->convertRectToView(cell->frame(), nullptr);
            CGPoint left = CGPointMake(frame.origin.x + 1, target->second.y);
            CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y);
            if (left.x < 1 || right.x > viewWidth() - 1 || right.x - left.x < 8)
                return "the column's edges are out of reach";
            CGFloat spread = pick(r, 6) == 0 ? 900 : static_cast<CGFloat>(pick(r, 161)) - 60;
            what << "two fingers on column " << cell->gridCoord()->column() << " spread " << spread;
            TouchSynthesis::TwoFingers fingers(left, right);
            fingers.hold(0.3);
            fingers.spread(spread, 4, 0.02);
            fingers.lift();
            break;
        }
        case 12:
        case 13:
        case 15:
        case 16: {
            // A long press and a drag, down or up, left or right; in the later kinds something
            // happens halfway while the finger is down: the data changes and the client
            // reloads, the client scrolls, or the dragged row hovers over a collapsed section's
            // header until the section expands (first collapsed by a tap on its header).
            uint32_t halfway = kind < 15 ? 3 : pick(r, 3);
            if (halfway == 2) {
                if (auto header = reachableHeader(r);
                    header && !grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(header->first))) {
                    what << "tap the header of section " << header->first << ", ";
                    TouchSynthesis::tap(header->second);
                    m_clock.advance(1);
                    drainAll();
                }
            }
            auto target = reachableCell(r);
            if (!target)
                return what.str() + "no cell to drag";
            bool rows = halfway == 2 || pick(r, 2);
            CGFloat distance = static_cast<CGFloat>(pick(r, 241)) - 120;
            CGFloat sign = distance < 0 ? -1 : 1;
            what << "drag " << target->first->gridCoord()->description() << (rows ? " down " : " right ") << distance;
            TouchSynthesis::Finger finger(target->second);
            finger.hold(0.6);
            finger.moveBy(rows ? 0 : 12 * sign, rows ? 12 * sign : 0);
            if (kind < 15) {
                finger.moveBy(rows ? 0 : distance, rows ? distance : 0, 4, 0.05);
                finger.lift();
                break;
            }
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            switch (halfway) {
            case 0:
                what << ", halfway " << changeDataAndReload(r);
                break;
            case 1: {
                CGPoint at = grid->contentOffset();
                CGSize now = grid->contentSize();
                CGPoint to = CGPointMake(std::clamp(at.x + static_cast<double>(pick(r, 241)) - 120, 0.0,
                                             std::max(0.0, static_cast<double>(now.width) - viewWidth())),
                    std::clamp(at.y + static_cast<double>(pick(r, 241)) - 120, 0.0,
                        std::max(0.0, static_cast<double>(now.height) - viewHeight())));
                what << ", halfway the client scrolls to (" << to.x << ", " << to.y << ")";
                grid->setContentOffset(to);
                break;
            }
            default:
                what << ", halfway " << hoverOverACollapsedHeader(finger);
                break;
            }
            m_clock.advance(0.5);
            drainAll();
            for (const auto& fault : problemsWhileHeld())
                m_model.faults.push_back("with the finger down: " + fault);
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            finger.lift();
            break;
        }
        case 17: {
            // A tap on a section's header collapses or expands the section.
            auto header = reachableHeader(r);
            if (!header)
                return "no section header to tap";
            what << "tap the header of section " << header->first;
            TouchSynthesis::tap(header->second);
            break;
        }
        case 18:
            what << turn();
            break;
        case 19: {
            // A gesture with a turn of the device halfway: a line drag, a resize, an edit or a
            // scroll by a finger.
            auto target = reachableCell(r);
            if (!target)
                return "no cell for a gesture";
            uint32_t gesture = pick(r, 4);
            CGFloat distance = static_cast<CGFloat>(pick(r, 241)) - 120;
            if (gesture == 2) {
                what << "double-tap " << target->first->gridCoord()->description() << ", ";
                noteEditBegun(target->first, target->second);
                what << "type k, turn, type k";
                typeKeys("k");
                turn();
                typeKeys("k");
                break;
            }
            if (gesture == 1) {
                CGRect frame = target->first->superview()->convertRectToView(target->first->frame(), nullptr);
                CGPoint left = CGPointMake(frame.origin.x + 1, target->second.y);
                CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y);
                if (right.x - left.x < 8)
                    return "the column is too narrow to resize";
                what << "two fingers on column " << target->first->gridCoord()->column() << " spread " << distance
                     << " with a turn halfway";
                TouchSynthesis::TwoFingers fingers(left, right);
                fingers.hold(0.3);
                fingers.spread(distance / 2, 2, 0.02);
                turn();
                fingers.spread(distance / 2, 2, 0.02);
                fingers.lift();
                break;
            }
            bool rows = pick(r, 2);
            bool drag = gesture == 0;
            what << (drag ? "drag " : "scroll by a finger on ") << target->first->gridCoord()->description()
                 << (rows ? " down " : " right ") << distance << " with a turn halfway";
            TouchSynthesis::Finger finger(target->second);
            if (drag)
                finger.hold(0.6);
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            turn();
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            finger.lift();
            break;
        }
        case 20:
        case 21: {
            // A section collapses or expands, and in the same run-loop turn the client reloads
            // one column or one row after its size changed, or changes the data and reloads.
            if (sections == 0)
                return "no section to collapse";
            auto s = pick(r, sections);
            bool collapse = !grid->sectionAtIndexIsCollapsed(s);
            what << (collapse ? "collapse" : "expand") << " section " << s << ", then ";
            grid->setSectionAtIndexAsCollapsed(s, collapse);
            uint32_t reload = pick(r, 3);
            if (reload == 0 && !m_model.columnIds.empty()) {
                auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
                auto width = static_cast<float>(30 + pick(r, 170));
                m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
                what << "column " << c << " becomes " << width << " wide, reload it";
                grid->reloadColsAtIndices(Value::array({ Value(c) }));
            } else if (reload == 1 && !m_model.rowIds[s].empty()) {
                LGridRow line
                    = LGridRowMake(static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.rowIds[s].size()))),
                        static_cast<int32_t>(s));
                auto height = static_cast<float>(12 + pick(r, 90));
                m_model.rowStyles[rowId(line)]->setSize(height);
                what << "row " << line.index << "," << line.section << " becomes " << height << " high, reload it";
                grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(line) }));
            } else {
                what << changeDataAndReload(r);
            }
            break;
        }
        default:
            what << "layout pass";
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        return what.str();
    }

    std::vector<std::string> problems()
    {
        auto found = gridWindowProblems(
            m_grid, m_client, [this](int32_t c) { return columnSize(c); },
            [this](LGridRow row) { return rowSize(row); });
        for (const auto& fault : m_model.faults)
            found.push_back(fault);
        m_model.faults.clear();
        // An edit that ended unreported must have lost its row or column.
        if (m_model.editing) {
            auto cell = m_model.editingCell.lock();
            bool going = cell && cell->textField()->isFirstResponder();
            if (!going) {
                if (exists(*m_model.editing))
                    found.push_back("an edit ended without being reported, its row and column still there");
                m_model.editing.reset();
            }
        }
        if (!found.empty() || m_client->columns == 0 || m_client->rowsPerSection.empty())
            return found;
        for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                 m_grid->verticallyFrozenLayer(), m_grid->staticLayer() }) {
            for (const auto& view : pane->content()->subviews()) {
                auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
                if (!cell || cell->isHidden() || !cell->gridCoord() || cell->frame().origin.x < -1e30
                    || cell->frame().origin.y < -1e30)
                    continue;
                auto coord = cell->gridCoord();
                LGridRow row = coord->row();
                if (coord->column() < 0 || coord->column() >= m_client->columns || row.section < 0
                    || row.section >= static_cast<int32_t>(m_model.rowIds.size()) || row.index < 0
                    || row.index >= static_cast<int32_t>(m_model.rowIds[static_cast<size_t>(row.section)].size())) {
                    found.push_back("the cell " + coord->description() + " is on screen but the data has no such cell");
                    continue;
                }
                std::string expected = textAt(coord->column(), coord->row());
                if (cell->textField()->isFirstResponder())
                    expected = m_model.editBase + m_model.typed;
                if (cell->text() != expected)
                    found.push_back(
                        "the cell " + coord->description() + " shows " + cell->text() + ", not " + expected);
            }
        }
        return found;
    }

    bool walk(uint32_t seed, int32_t steps, StepWatchdog& watchdog)
    {
        std::mt19937 r(seed);
        makeClient(r);
        m_grid = hostedGrid(m_client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        m_grid->setCanResizeColumnsViaPinch(true);
        m_grid->setDefaultPermittedDragDirection(3);
        std::deque<std::string> history;
        for (int32_t i = 1; i <= steps; ++i) {
            std::string what;
            try {
                watchdog.enter(seed, i, "a hand step");
                what = step(r);
                watchdog.enter(seed, i, what);
                m_clock.advance(2);
                drainAll();
            } catch (const NSException& e) {
                ADD_FAILURE() << "seed " << seed << ", step " << i << ": " << what << " threw " << e.name() << ": "
                              << e.reason();
                return false;
            }
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "hand seed %u, step %d: %s\n", seed, i, what.c_str());
            history.push_back(what);
            if (history.size() > 30)
                history.pop_front();
            auto wrong = problems();
            if (!wrong.empty()) {
                std::string text;
                for (size_t k = 0; k < wrong.size() && k < 10; ++k)
                    text += "  " + wrong[k] + "\n";
                std::string steps;
                for (const auto& line : history)
                    steps += "  " + line + "\n";
                ADD_FAILURE() << "hand seed " << seed << ", step " << i << ": " << what << "\n"
                              << text << "data: " << m_client->columns << " columns, rows "
                              << testing::PrintToString(m_client->rowsPerSection) << "\nafter:\n"
                              << steps;
                return false;
            }
        }
        return true;
    }

    // Walks every seed of `seeds`, VX_GRID_HAND_STEPS steps each (default 150).
    void walkSeeds(const std::vector<uint32_t>& seeds)
    {
        int32_t steps = environmentNumber("VX_GRID_HAND_STEPS", 150);
        StepWatchdog watchdog(std::chrono::seconds(environmentNumber("VX_GRID_STEP_SECONDS", 30)));
        int32_t failed = 0;
        for (uint32_t seed : seeds) {
            if (!walk(seed, steps, watchdog))
                ++failed;
            m_grid = nullptr;
            TearDown();
            SetUp();
        }
        EXPECT_EQ(failed, 0) << failed << " of " << seeds.size() << " seeds failed";
    }

    Model m_model;
    Ref<FakeGridClient> m_client;
    Ref<LatticeGrid> m_grid;
    // The walk also turns the device, during gestures too, and has sections collapse or expand
    // while the client reloads.
    bool m_meetings { false };
};

} // namespace

// Without VX_GRID_HAND_SEEDS a fixed set of seeds: six, and seeds whose walk once found a fault
// (7 and 8: a column dragged after a column had left the window switched the cells of the wrong
// columns; 84: the check asked the window for a column a float's rounding inside the view's
// edge; these seeds ran a different mix of steps then). With the steps of a finger held down,
// 9 found cells placed against a held column's new cell, 110 a section expanded under a dragged
// row showing blank rows, 177 a hover expansion running after the lift, and 2026 a row 0.5 pt off
// after a row dragged down from the top row shown below an empty section.
// VX_GRID_HAND_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED (default 1), VX_GRID_HAND_STEPS=m
// gives each m steps (default 150).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandLeavesEveryCellWhereItBelongsWithItsText)
{
    walkSeeds(seedsToWalk("VX_GRID_HAND_SEEDS", { 1, 3, 5, 6, 7, 8, 9, 10, 84, 110, 177, 2026 }));
}

// The hand walk with turns of the device (during gestures too) and sections collapsing or
// expanding while the client reloads. Without VX_GRID_MEETING_SEEDS six seeds, and seeds whose
// walk once found a fault (1005 and 1015: content let go past an edge was still easing back two
// seconds later; 1089: a row held over a section that expanded past the window switched back and
// forth across the section's boundary). VX_GRID_MEETING_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED,
// VX_GRID_HAND_STEPS=m gives each m steps (default 150).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandThatTurnsTheDeviceMidGestureLeavesEveryCellWhereItBelongs)
{
    m_meetings = true;
    walkSeeds(seedsToWalk("VX_GRID_MEETING_SEEDS", { 1, 2, 3, 4, 5, 6, 1005, 1015, 1089 }));
}

namespace {

// Two events meeting: a section animation and a reload, a turn during a gesture. The grids are
// the hand walk's, with the client's sizes and texts, made to a given shape.
class LatticeGridMeetingTest : public LatticeGridHandWalkTest {
protected:
    void start(CGRect frame, int32_t columns, std::vector<int32_t> rows, uint32_t seed = 1)
    {
        std::mt19937 r(seed);
        m_random = r;
        makeClient(m_random);
        setColumns(m_random, columns);
        setRows(m_random, std::move(rows));
        m_grid = hostedGrid(m_client, frame);
        m_grid->setCanResizeColumnsViaPinch(true);
        m_grid->setDefaultPermittedDragDirection(3);
    }
    void settle()
    {
        m_clock.advance(2);
        drainAll();
    }
    // Everything that should hold of a grid at rest and taking touches and reloads.
    void expectIdleAndRight(const std::string& when)
    {
        EXPECT_FALSE(m_grid->aSectionIsCollapsing()) << when;
        for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                 m_grid->verticallyFrozenLayer(), m_grid->staticLayer() })
            EXPECT_TRUE(pane->isUserInteractionEnabled()) << when;
        EXPECT_THAT(problems(), testing::IsEmpty()) << when;
    }
    // A fresh window and clock for the next case of a table.
    void nextCase()
    {
        m_grid = nullptr;
        TearDown();
        SetUp();
    }

    // A double tap on the cell at (column, row) begins an edit, noted in the model.
    void beginEdit(int32_t column, LGridRow at)
    {
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(m_grid->loadAndRetrieveCellAtColAtRow(column, at));
        ASSERT_TRUE(cell);
        noteEditBegun(cell, centreOf(m_grid, column, at));
        ASSERT_TRUE(m_model.editing);
    }

    std::mt19937 m_random;
};

} // namespace

// The one-column reload replaces the section objects the collapse animates; the animation still
// ends the busy state, and the grid takes client reloads and touches again.
TEST_F(LatticeGridMeetingTest, ACollapseMeetingAOneColumnReloadStillEndsTheAnimation)
{
    for (bool collapse : { true, false }) {
        SCOPED_TRACE(collapse ? "collapse" : "expand");
        start(CGRectMake(0, 0, 612, 580), 11, { 13, 15, 7 });
        if (!collapse) {
            m_grid->setSectionAtIndexAsCollapsed(0, true);
            settle();
        }
        m_grid->setSectionAtIndexAsCollapsed(0, collapse);
        m_model.columnStyles[m_model.columnIds[4]]->setSize(214);
        m_grid->reloadColsAtIndices(Value::array({ Value(4) }));
        settle();
        expectIdleAndRight("after the animation");
        EXPECT_EQ(m_grid->sectionAtIndexIsCollapsed(0), collapse);

        setRows(m_random, { 13, 15, 7, 4 });
        LogCapture log;
        m_grid->reload();
        EXPECT_THAT(log.messages(), testing::IsEmpty());
        EXPECT_EQ(m_grid->numberOfSections(), 4);
        expectIdleAndRight("after a client reload");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A client reload made while a section collapses or expands is refused and logged, and run
// when the animation ends, with the client's new counts and texts.
TEST_F(LatticeGridMeetingTest, AClientReloadDuringASectionAnimationRunsWhenItEnds)
{
    for (bool collapse : { true, false }) {
        SCOPED_TRACE(collapse ? "collapse" : "expand");
        start(CGRectMake(0, 0, 400, 500), 3, { 6, 6, 6 });
        if (!collapse) {
            m_grid->setSectionAtIndexAsCollapsed(1, true);
            settle();
        }
        m_grid->setSectionAtIndexAsCollapsed(1, collapse);
        // Section 0: two rows arrive, two leave, a column arrives, the rows reverse.
        auto& ids = m_model.rowIds[0];
        ids.erase(ids.begin(), ids.begin() + 2);
        ids.push_back(newRow(m_random));
        ids.push_back(newRow(m_random));
        std::reverse(ids.begin(), ids.end());
        setColumns(m_random, 4);
        LogCapture log;
        m_grid->reload();
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(messageOf(log.messages()[0]),
            "Cannot call reload on a grid that is about to expand/collapse a section as a grid internally reloads "
            "itself at the appropriate time.");
        settle();
        EXPECT_EQ(m_grid->sectionAtIndexIsCollapsed(1), collapse);
        expectIdleAndRight("after the animation");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A turn of the device (the grid's frame from 535 x 562 to 562 x 535) while a finger holds a
// row or a column, two fingers resize a column, an edit goes on or a finger scrolls: the drag
// and the resize end as a reload ends them, the edit ends reported, the scroll goes on, and
// every cell is where the geometry puts it afterwards.
TEST_F(LatticeGridMeetingTest, ATurnDuringAGestureLeavesEveryCellInItsPlace)
{
    for (const char* gesture : { "row drag", "column drag", "resize", "edit", "scroll" }) {
        SCOPED_TRACE(gesture);
        start(CGRectMake(0, 0, 535, 562), 14, { 5, 14, 16, 26 });
        std::string name = gesture;
        if (name == "row drag" || name == "column drag" || name == "scroll") {
            bool rows = name != "column drag";
            TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(2, 0)));
            if (name == "scroll") {
                finger.moveBy(0, -60, 3, 0.02);
            } else {
                finger.hold(0.6);
                finger.moveBy(rows ? 0 : 40, rows ? 4 : 0);
            }
            turn();
            finger.moveBy(rows ? 0 : 40, rows ? 4 : -60, 2, 0.02);
            finger.lift();
        } else if (name == "resize") {
            CGRect frame = windowFrameOf(m_grid, 1, row(2, 0));
            TouchSynthesis::TwoFingers fingers(CGPointMake(frame.origin.x + 1, frame.origin.y + 5),
                CGPointMake(frame.origin.x + frame.size.width - 1, frame.origin.y + 5));
            fingers.hold(0.3);
            fingers.spread(30, 2, 0.02);
            turn();
            fingers.spread(30, 2, 0.02);
            fingers.lift();
        } else {
            beginEdit(1, row(2, 0));
            typeKeys("k1");
            turn();
            typeKeys("k2");
        }
        settle();
        EXPECT_FALSE(m_grid->userDragging());
        EXPECT_FALSE(m_grid->colResizing());
        EXPECT_THAT(problems(), testing::IsEmpty());
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A client reload while two fingers resize a column ends the resize without a new width, as the
// data may have lost or moved that column: the fingers' later moves and lift change no column,
// every cell is where the geometry puts it, and the next two fingers resize a column again.
TEST_F(LatticeGridMeetingTest, AClientReloadDuringAColumnResizeEndsIt)
{
    struct Case {
        const char* name;
        int32_t columns; // after the reload
        std::vector<int32_t> rows;
    };
    const std::vector<Case> cases = {
        { "the same data", 14, { 5, 14, 16, 26 } },
        { "the resized column goes", 1, { 5, 14, 16, 26 } },
        { "columns and rows go", 3, { 3, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 535, 562), 14, { 5, 14, 16, 26 });
        for (int32_t column = 0; column < 14; ++column)
            m_model.columnStyles[m_model.columnIds[static_cast<size_t>(column)]]->setSize(
                static_cast<float>(80 + 5 * column));
        m_grid->reload();
        auto resizeColumnOne = [&](const std::function<void()>& halfway) {
            CGRect frame = windowFrameOf(m_grid, 1, row(2, 0));
            TouchSynthesis::TwoFingers fingers(CGPointMake(frame.origin.x + 1, frame.origin.y + 5),
                CGPointMake(frame.origin.x + frame.size.width - 1, frame.origin.y + 5));
            fingers.hold(0.3);
            fingers.spread(30, 2, 0.02);
            EXPECT_TRUE(m_grid->colResizing());
            halfway();
            fingers.spread(30, 2, 0.02);
            fingers.lift();
        };
        resizeColumnOne([&] {
            setColumns(m_random, c.columns);
            setRows(m_random, c.rows);
            m_grid->reload();
            EXPECT_FALSE(m_grid->colResizing());
            EXPECT_TRUE(m_grid->colResizingFloater()->isHidden());
        });
        settle();
        EXPECT_FALSE(m_grid->colResizing());
        for (int32_t column = 0; column < c.columns; ++column)
            EXPECT_EQ(columnSize(column), 80 + 5 * column) << "column " << column;
        expectIdleAndRight("after the lift");

        // The grid takes the next resize.
        if (c.columns > 1) {
            resizeColumnOne([] {});
            settle();
            EXPECT_GT(columnSize(1), 85 + 30);
            expectIdleAndRight("after the next resize");
        }
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A row dragged onto the header of a collapsed section above it, with rows of that section frozen,
// and held there until the section expands: the frozen rows' cells, loaded see-through while the
// section was collapsed, show again, while the finger is down and after the lift.
TEST_F(LatticeGridMeetingTest, AHoverExpansionWithFrozenRowsShowsEveryCell)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
        uint32_t frozen;
        LGridRow dragged;
    };
    const std::vector<Case> cases = {
        { "an empty section", 1, { 0, 3 }, 1, row(2, 1) },
        { "a section of rows", 1, { 18, 7, 2 }, 3, row(3, 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 300, 400), c.columns, c.rows);
        m_grid->setNumberOfFrozenRows(c.frozen);
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("collapsed");
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, c.dragged));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            std::string what = hoverOverACollapsedHeader(finger);
            EXPECT_EQ(what, "hover over the header of collapsed section 0");
            m_clock.advance(0.5);
            drainAll();
            EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(0));
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the lift");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A row dragged down from the first place of a section with no row shown above it (the
// sections above collapsed or empty), its top without the half grid line a row above would
// give it: each row it passes moves up to the place it left, while the finger is down (with the
// client scrolling too) and after the lift.
TEST_F(LatticeGridMeetingTest, ARowDraggedDownFromTheTopRowShownMovesItsNeighboursToItsPlace)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        bool collapseFirst;
        bool clientScrolls;
    };
    const std::vector<Case> cases = {
        { "the first section", { 6 }, false, false },
        { "below a collapsed section", { 2, 6 }, true, false },
        { "below an empty section", { 0, 6 }, false, false },
        { "below an empty section, the client scrolling", { 0, 6 }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 300, 200), 2, c.rows);
        auto section = static_cast<int32_t>(c.rows.size()) - 1;
        const float heights[] = { 76, 21, 53, 21, 26, 27 };
        for (int32_t i = 0; i < 6; ++i)
            m_model.rowStyles[rowId(row(i, section))]->setSize(heights[i]);
        m_grid->reload();
        if (c.collapseFirst)
            m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("before the drag");
        TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(0, section)));
        finger.hold(0.6);
        finger.moveBy(0, 12);
        finger.moveBy(0, 54, 2, 0.05);
        if (c.clientScrolls)
            m_grid->setContentOffset(CGPointMake(0, 20));
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(m_grid->draggingIndex()->row(), row(2, section));
        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
        finger.lift();
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// A row held over the header of a collapsed section above it until the section expands, the
// expanded rows pushing the held row's place out of sight: the held row walks into the section
// from under the finger, each row it passes going to its place once, and stays under the finger.
// With frozen rows, the walk stops below them.
TEST_F(LatticeGridMeetingTest, ARowHeldOverASectionExpandingPastTheWindowWalksIntoItUnderTheFinger)
{
    struct Case {
        uint32_t frozenRows;
        LGridRow heldAfter;
    };
    for (const auto& c : { Case { 0, row(0, 0) }, Case { 3, row(3, 0) } }) {
        SCOPED_TRACE(testing::Message() << c.frozenRows << " frozen rows");
        start(CGRectMake(0, 0, 300, 400), 2, { 9, 4 });
        const std::vector<std::vector<float>> heights = { { 70, 56, 65, 70, 65, 55, 75, 65, 32 }, { 29, 82, 72, 73 } };
        for (size_t s = 0; s < heights.size(); ++s) {
            for (size_t i = 0; i < heights[s].size(); ++i)
                m_model.rowStyles[rowId(row(static_cast<int32_t>(i), static_cast<int32_t>(s)))]->setSize(heights[s][i]);
        }
        m_grid->reload();
        m_grid->setNumberOfFrozenRows(c.frozenRows);
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("collapsed");
        std::vector<LGridRow> switches;
        m_client->onRowSwitched = [&, switched = m_client->onRowSwitched](LGridRow a, LGridRow b) {
            switches.push_back(b);
            switched(a, b);
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(1, 1)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            finger.moveBy(0, -54, 2, 0.05);
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 0");
            m_clock.advance(0.5);
            drainAll();
            EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(0));
            EXPECT_EQ(m_grid->draggingIndex()->row(), c.heldAfter);
            // Up through the section, each row once.
            for (size_t k = 1; k < switches.size(); ++k)
                EXPECT_TRUE(LGridRowLessThanRow(switches[k], switches[k - 1])) << "switch " << k;
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}
