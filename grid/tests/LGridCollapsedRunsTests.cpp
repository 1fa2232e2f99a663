#include "grid/LGridCollapsedRuns.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// What the runs must answer, asked of a plain set of collapsed indexes walked one by one.
struct PlainCollapsed {
    std::set<int32_t> indexes;

    size_t countBelow(int32_t limit) const
    {
        return static_cast<size_t>(std::distance(indexes.begin(), indexes.lower_bound(limit)));
    }
    int32_t firstNotCollapsedFrom(int32_t index) const
    {
        while (indexes.count(index) != 0)
            ++index;
        return index;
    }
    int32_t lastNotCollapsedUpTo(int32_t index) const
    {
        while (index >= 0 && indexes.count(index) != 0)
            --index;
        return index;
    }
};

void expectSameAnswers(const LGridCollapsedRuns& runs, const PlainCollapsed& plain, int32_t span)
{
    for (int32_t i = 0; i <= span; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runs.contains(i), plain.indexes.count(i) != 0);
        ASSERT_EQ(runs.countBelow(i), plain.countBelow(i));
        ASSERT_EQ(runs.firstNotCollapsedFrom(i), plain.firstNotCollapsedFrom(i));
        ASSERT_EQ(runs.lastNotCollapsedUpTo(i), plain.lastNotCollapsedUpTo(i));
    }
}

} // namespace

// Runs join when a section between them collapses, split when one inside expands, and a toggle
// to the state a section already has changes nothing.
TEST(LGridCollapsedRuns, JoinsAndSplitsRunsAsSectionsToggle)
{
    struct Step {
        int32_t index;
        bool collapsed;
    };
    const Step steps[] = { { 3, true }, { 5, true }, { 4, true }, { 4, true }, { 0, true }, { 1, true }, { 2, true },
        { 6, false }, { 3, false }, { 0, false }, { 5, false }, { 4, false }, { 1, false }, { 2, false } };
    LGridCollapsedRuns runs;
    PlainCollapsed plain;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.index << (step.collapsed ? " collapsed" : " expanded"));
        runs.setCollapsed(step.index, step.collapsed);
        if (step.collapsed)
            plain.indexes.insert(step.index);
        else
            plain.indexes.erase(step.index);
        expectSameAnswers(runs, plain, 8);
    }
    EXPECT_EQ(runs.countBelow(100), 0u);
}

// Random toggles over 64 sections, checked after each against the plain walk; then cleared.
TEST(LGridCollapsedRuns, AnswersAsAWalkOverTheSectionsWouldAfterRandomToggles)
{
    std::mt19937 random(7);
    LGridCollapsedRuns runs;
    PlainCollapsed plain;
    for (int step = 0; step < 500; ++step) {
        auto index = static_cast<int32_t>(random() % 64);
        bool collapsed = random() % 3 != 0;
        runs.setCollapsed(index, collapsed);
        if (collapsed)
            plain.indexes.insert(index);
        else
            plain.indexes.erase(index);
        SCOPED_TRACE(step);
        expectSameAnswers(runs, plain, 66);
    }
    runs.clear();
    expectSameAnswers(runs, PlainCollapsed {}, 66);
}
