#include "charts/LChartSkipList.h"

#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/tests/ChartTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

TEST(LChartSkipList, KeepsSkipsOrderedAndRefusesOverlaps)
{
    LogCapture log;
    FatalErrorsThrow fatal;
    auto list = LChartSkipList::init();
    list->addSkip(LChartSkip::skipWithStartAndEnd(10, 20));
    list->addSkip(LChartSkip::skipWithStartAndEnd(0, 5));
    ASSERT_EQ(list->skips().size(), 2u);
    EXPECT_EQ(list->skips()[0]->start(), 0);
    list->addSkip(LChartSkip::skipWithStartAndEnd(5, 10)); // touching is not overlapping
    EXPECT_THROW(list->addSkip(LChartSkip::skipWithStartAndEnd(15, 30)), ChartFatalError);
    EXPECT_EQ(
        log.messages().back().rfind("Axis has overlapping skip periods <LChartSkip: 10.000000 - 20.000000, length "
                                    "10.000000> and <LChartSkip: 15.000000",
            0),
        0u);
    auto copy = LChartSkipList::skipListWithSkipList(*LChartSkipList::init());
    EXPECT_TRUE(copy->isEmpty());
}

TEST(LChartSkipList, CompressesAndExpandsValues)
{
    auto axis = LChartDiscontinuousNumberAxis::init();
    axis->addSkip({ 10, 20 });
    axis->addSkip({ 30, 40 });
    EXPECT_EQ(axis->skipList()->sumOfSkipsUpTo(35), 15);
    struct Case {
        double real, compressed;
    } compress[] = { { 25, 15 }, { 15, 10 }, { 45, 25 }, { 5, 5 } };
    for (const auto& c : compress)
        EXPECT_EQ(axis->transformValueToInternal(Value(c.real)).doubleValue(), c.compressed) << c.real;
    struct Back {
        double compressed, real;
    } expand[] = { { 15, 25 }, { 25, 45 }, { 5, 5 } };
    for (const auto& c : expand)
        EXPECT_EQ(axis->transformValueToExternal(Value(c.compressed)).doubleValue(), c.real) << c.compressed;
    EXPECT_TRUE(axis->isSkippedData(Value(12)));
    EXPECT_FALSE(axis->isSkippedData(Value(20)));

    axis->removeSkip({ 10, 20 });
    EXPECT_EQ(axis->skipList()->skips().size(), 1u);
    EXPECT_EQ(axis->transformValueToInternal(Value(25)).doubleValue(), 25);
    auto stub = axis->stubCopyOfAxisForDataLoading();
    EXPECT_EQ(std::static_pointer_cast<LChartDiscontinuousNumberAxis>(stub)->skips(), axis->skips());
    EXPECT_NE(stub->skipList(), axis->skipList());
    EXPECT_TRUE(stub->isSkippedData(Value(35)));
}

TEST(LChartSkipList, EmptyNumberSkipsAreFatal)
{
    LogCapture log;
    FatalErrorsThrow fatal;
    auto axis = LChartDiscontinuousNumberAxis::init();
    EXPECT_THROW(axis->addSkip({ 5, 5 }), ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("Can't add skip with a zero span (0.000000)", 0), 0u);
    EXPECT_THROW(axis->addSkip({ 6, 5 }), ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("Can't add skip with a negative span (-1.000000)", 0), 0u);
}

TEST(LChartSkipList, SumsOnlyTheSkippedTimeBetweenTwoValues)
{
    auto list = LChartSkipList::init();
    list->addSkip(LChartSkip::skipWithStartAndEnd(10, 20));
    list->addSkip(LChartSkip::skipWithStartAndEnd(30, 40));
    struct Case {
        double a, b, sum;
    } cases[] = {
        { 0, 100, 20 }, // both skips
        { 15, 35, 10 }, // the upper half of the first and the lower half of the second
        { 20, 30, 0 }, // between the skips
        { 25, 28, 0 }, { 0, 5, 0 }, // before every skip
        { 50, 10, 0 }, // reversed
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->sumOfSkipsBetweenAnd(c.a, c.b), c.sum) << c.a << ".." << c.b;
    EXPECT_EQ(list->sumOfSkipsBetweenIndexAndIndexLastPoint(0, 1, 35), 15);
    EXPECT_EQ(list->sumOfSkipsBetweenIndexAndIndexLastPoint(1, 1, 35), 5);
    EXPECT_EQ(list->sumOfSkipsBetweenIndexAndIndexLastPoint(0, -1, 35), 0);
}

// The searches and running sums answer what walking the skips one by one does, for a few
// hundred skips (some touching) and values before, inside, between and after them.
TEST(LChartSkipList, SearchesAgreeWithAWalkOverTheSkips)
{
    auto list = LChartSkipList::init();
    std::vector<std::pair<double, double>> skips;
    double start = -1000;
    for (int i = 0; i < 300; ++i) {
        double length = 1 + (i * 7) % 13;
        skips.emplace_back(start, start + length);
        start += length + (i % 4 == 0 ? 0 : 1 + (i * 5) % 11); // every fourth skip touches the next
    }
    // Added out of order: odd ones first, then even ones.
    for (int pass : { 1, 0 })
        for (size_t i = pass; i < skips.size(); i += 2)
            list->addSkip(LChartSkip::skipWithStartAndEnd(skips[i].first, skips[i].second));
    ASSERT_EQ(list->skips().size(), skips.size());
    for (size_t i = 0; i < skips.size(); ++i)
        ASSERT_EQ(list->skips()[i]->start(), skips[i].first) << i;

    for (double x = -1010; x <= start + 10; x += 0.75) {
        SCOPED_TRACE(x);
        double below = 0;
        ptrdiff_t last = -1;
        for (size_t i = 0; i < skips.size() && skips[i].first <= x; ++i) {
            below += std::min(x, skips[i].second) - skips[i].first;
            last = static_cast<ptrdiff_t>(i);
        }
        EXPECT_DOUBLE_EQ(list->sumOfSkipsUpTo(x), below);
        EXPECT_EQ(list->indexLastRelevantTo(x), last < 0 ? INT32_MAX : static_cast<int32_t>(last));
        bool inside = last >= 0 && x < skips[static_cast<size_t>(last)].second;
        EXPECT_EQ(list->skipContaining(x) != nullptr, inside);
        if (last >= 0) {
            double through = 0;
            for (ptrdiff_t i = 0; i <= last; ++i)
                through += skips[static_cast<size_t>(i)].second - skips[static_cast<size_t>(i)].first;
            EXPECT_DOUBLE_EQ(list->sumOfSkipsUpToIncluding(list->skips()[static_cast<size_t>(last)]), through);
        }
        // Expanding: every skip whose start the value passes adds its length, until no further
        // skip is passed.
        double compressed = x - below;
        double expanded = compressed;
        for (size_t i = 0; i < skips.size() && skips[i].first <= expanded; ++i)
            expanded += skips[i].second - skips[i].first;
        EXPECT_DOUBLE_EQ(list->expandedValue(compressed), expanded);
        // A value outside the skips comes back; one inside a skip compresses to the skip's
        // start, which expands to the end of the skip and of any that touch it after.
        double back = x;
        for (size_t i = static_cast<size_t>(std::max<ptrdiff_t>(last, 0)); inside && i < skips.size(); ++i) {
            if (skips[i].first > back)
                break;
            back = skips[i].second;
        }
        EXPECT_DOUBLE_EQ(expanded, back);
    }
}

// Adding a skip costs about the logarithm of the skips already there wherever it goes: skips
// added from the last to the first (each in front of all the others) touch a few entries each,
// and sixteen times the skips touch not even twice as many per skip.
TEST(LChartSkipList, AddingSkipsInAnyOrderTouchesLogarithmicallyManyEntries)
{
    auto touchedPerSkip = [](int count, bool descending) {
        auto list = LChartSkipList::init();
        for (int i = 0; i < count; ++i) {
            double start = 10.0 * (descending ? count - 1 - i : i);
            list->addSkip(LChartSkip::skipWithStartAndEnd(start, start + 5));
        }
        EXPECT_EQ(list->count(), static_cast<size_t>(count));
        EXPECT_DOUBLE_EQ(list->sumOfSkipsUpTo(10.0 * count), 5.0 * count);
        return static_cast<double>(list->entriesTouched()) / count;
    };
    for (bool descending : { false, true }) {
        SCOPED_TRACE(descending ? "last to first" : "first to last");
        double small = touchedPerSkip(1000, descending);
        double large = touchedPerSkip(16000, descending);
        EXPECT_LT(small, 64);
        EXPECT_LT(large, 2 * small);
    }
}

// A random walk of additions (some joining the skips they overlap, now and then the whole list
// laid again at once) and queries against a plain sorted list searched one by one.
TEST(LChartSkipList, RandomAdditionsAndQueriesAgreeWithASortedWalk)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t state = seed * 2654435761u;
        auto next = [&state](uint32_t bound) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state % bound;
        };
        auto list = LChartSkipList::init();
        std::vector<std::pair<double, double>> plain;
        for (int step = 0; step < 400; ++step) {
            double start = next(4000) * 0.5, end = start + 0.5 + next(40) * 0.5;
            auto overlaps = [&](const std::pair<double, double>& s) { return s.first < end && start < s.second; };
            if (next(3) == 0) {
                // Joined with every skip it overlaps.
                double lo = start, hi = end;
                for (const auto& s : plain)
                    if (overlaps(s)) {
                        lo = std::min(lo, s.first);
                        hi = std::max(hi, s.second);
                    }
                std::erase_if(plain, overlaps);
                plain.emplace_back(lo, hi);
                list->addSkipJoiningOverlaps(start, end);
            } else if (std::none_of(plain.begin(), plain.end(), overlaps)) {
                plain.emplace_back(start, end);
                list->addSkip(LChartSkip::skipWithStartAndEnd(start, end));
            }
            std::sort(plain.begin(), plain.end());
            if (next(40) == 0)
                list->setSkips(plain);
            auto skips = list->skips();
            ASSERT_EQ(skips.size(), plain.size()) << step;
            for (size_t i = 0; i < plain.size(); ++i) {
                ASSERT_EQ(skips[i]->start(), plain[i].first) << step << " " << i;
                ASSERT_EQ(skips[i]->end(), plain[i].second) << step << " " << i;
            }
            double x = next(4400) * 0.5 - 100;
            double below = 0;
            ptrdiff_t last = -1;
            for (size_t i = 0; i < plain.size() && plain[i].first <= x; ++i) {
                below += std::min(x, plain[i].second) - plain[i].first;
                last = static_cast<ptrdiff_t>(i);
            }
            ASSERT_EQ(list->sumOfSkipsUpTo(x), below) << step;
            ASSERT_EQ(list->indexLastRelevantTo(x), last < 0 ? INT32_MAX : static_cast<int32_t>(last)) << step;
            double expanded = x - below;
            for (size_t i = 0; i < plain.size() && plain[i].first <= expanded; ++i)
                expanded += plain[i].second - plain[i].first;
            ASSERT_EQ(list->expandedValue(x - below), expanded) << step;
        }
    }
}
