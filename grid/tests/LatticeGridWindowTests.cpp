// One grid driven through random steps: the data growing and shrinking in every direction,
// frozen counts, collapsing and expanding (with the client scrolling, animated, in the same
// turn), scrolling and far jumps both ways, selection, layout passes and reloads (one asked for
// by the client from inside another), and half turns of the device. After every step the grid must show every cell that
// fits, once, where the geometry puts it, and nothing else. A fixed set of seeds runs with the tests; VX_GRID_SEEDS=n
// runs n seeds (VX_GRID_FIRST_SEED=k starts at k), VX_GRID_STEPS=m gives each m steps and VX_GRID_TRACE=1 prints every
// step.
#include "grid/LatticeGrid.h"

#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridTextCell.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWalkSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"

#include "grid/LGridSelector.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>

namespace {

constexpr float kColumnWidth = 100;
constexpr float kRowHeight = 40;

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
        // Set, the client reloads from inside the grid's next reload, as it is asked a column's
        // style.
        bool reloadInside { false };
        // The questions the grid asked about lines the data does not have.
        std::vector<std::string> faults;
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
        switch (pick(r, 19)) {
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
        case 16: {
            // A half turn: the orientation notification, the frame keeping its size.
            auto device = UIDevice::currentDevice();
            UIDeviceOrientation to = device->orientation() == UIDeviceOrientationPortraitUpsideDown
                ? UIDeviceOrientationPortrait
                : UIDeviceOrientationPortraitUpsideDown;
            what << "a half turn (" << to << ")";
            announce();
            device->setOrientation(to);
            break;
        }
        case 17: {
            // A section collapses or expands, and in the same turn the client scrolls, animated.
            if (sections == 0 || grid->numberOfSections() <= 0)
                return "nothing to collapse";
            auto s = pick(r, static_cast<uint32_t>(grid->numberOfSections()));
            bool collapse = !grid->sectionAtIndexIsCollapsed(s);
            CGPoint to = CGPointMake(maxX * pick(r, 1001) / 1000, maxY * pick(r, 1001) / 1000);
            what << (collapse ? "collapse " : "expand ") << s << ", the client scrolls to (" << to.x << ", " << to.y
                 << "), animated";
            announce();
            grid->setSectionAtIndexAsCollapsed(s, collapse);
            grid->setContentOffsetAnimated(to, true);
            m_clock.advance(1);
            drainAll();
            break;
        }
        case 18:
            // The client reloads, and again from inside that reload, as it is asked a style.
            what << "client reload, and another from inside it";
            announce();
            run.reloadInside = true;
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
        Run run { seed, std::mt19937(seed), nullptr, nullptr, {}, 0, 0, false, {} };
        auto& r = run.random;
        int32_t sections = static_cast<int32_t>(1 + pick(r, 6));
        run.client = FakeGridClient::make(static_cast<int32_t>(1 + pick(r, 40)), randomRows(r, sections));
        run.client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        run.client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
        run.client->colStyle = [&run](int32_t) -> Ref<LGridColRowStyle> {
            if (run.reloadInside) {
                run.reloadInside = false;
                run.grid->reload();
            }
            return nullptr;
        };
        auto& client = *run.client;
        // A question about a line the data does not have is a fault of the grid's (a client that
        // indexes its own arrays would crash on it): noted, and answered with a cell all the same.
        run.client->makeCell
            = [&run, &client](const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            LGridRow row = coord->row();
            if (coord->column() < 0 || coord->column() >= client.columns || row.section < 0
                || row.section >= static_cast<int32_t>(client.rowsPerSection.size()) || row.index < 0
                || row.index >= client.rowsPerSection[static_cast<size_t>(row.section)])
                run.faults.push_back("the grid asked for the cell " + coord->description() + ", and the data has "
                    + std::to_string(client.columns) + " columns, rows "
                    + testing::PrintToString(client.rowsPerSection));
            return LGridCell::initWithReuseIdentifier("Cell");
        };
        run.grid = makeGrid(run.client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        run.grid->setSelectionMode(LGridSelectionModeMultipleRows);
        // Step 0 is the first layout.
        for (int32_t i = 0; i <= steps; ++i) {
            std::string what;
            try {
                if (i == 0) {
                    what = "first layout";
                    watchdog.enter(seed, i, what);
                    run.grid->layoutIfNeeded();
                    continue;
                }
                watchdog.enter(seed, i, "a step");
                m_announce = [&](const std::string& doing) { watchdog.enter(seed, i, doing); };
                what = step(run);
                watchdog.enter(seed, i, what);
                // Animations a step started (a collapse queued until the reload, say) end first.
                m_clock.advance(1);
                drainAll();
            } catch (...) {
                // A step that threw said what it was doing last to the watchdog.
                if (what.empty())
                    what = watchdog.description();
                what += " threw " + currentExceptionText();
                run.history.push_back(what);
                ADD_FAILURE() << "seed " << seed << ", step " << i << ": " << what << "\nafter:\n"
                              << joined(run.history);
                return false;
            }
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "seed %u, step %d: %s\n", seed, i, what.c_str());
            run.history.push_back(what);
            if (run.history.size() > 40)
                run.history.pop_front();
            auto wrong = problems(run.grid, run.client);
            wrong.insert(wrong.end(), run.faults.begin(), run.faults.end());
            run.faults.clear();
            if (run.reloadInside && run.client->columns > 0 && !run.client->rowsPerSection.empty())
                wrong.push_back("the client's reload from inside a reload never ran");
            run.reloadInside = false;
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

    // Data without columns drops every section object: the sections that come back are new,
    // and none is collapsed.
    client->columns = 0;
    grid->reload();
    client->columns = 3;
    grid->reload();
    EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(1));
    EXPECT_EQ(grid->numberOfSectionsCollapsed(), 0u);
    EXPECT_THAT(problems(grid, client), testing::IsEmpty());
}

// The grid's count of collapsed sections is what the sections say of themselves at every moment
// of a collapse or an expansion, its slide too, and whether every section is collapsed with it:
// a section expanding under a held row counted collapsed until its slide ended.
TEST_F(LatticeGridWindowTest, TheCollapsedCountIsTheSectionsOwnAtEveryMomentOfAToggle)
{
    struct Toggle {
        uint32_t section;
        bool collapse;
    };
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        std::vector<uint32_t> collapsedFirst;
        std::vector<Toggle> toggles; // started 0.1 s apart
    };
    const std::vector<Case> cases {
        { "one section collapses", { 5, 5, 5 }, {}, { { 1, true } } },
        { "a section expands during its own collapse", { 5, 5, 5 }, {}, { { 1, true }, { 1, false } } },
        { "one of two collapsed sections expands", { 5, 5, 5 }, { 0, 2 }, { { 2, false } } },
        { "the only section expands", { 5 }, { 0 }, { { 0, false } } },
        { "the last collapsed section expands", { 5, 5 }, { 0, 1 }, { { 1, false } } },
        { "an expansion overlaps a collapse", { 5, 5, 5 }, { 2 }, { { 2, false }, { 0, true } } },
        { "two expansions overlap", { 5, 5 }, { 0, 1 }, { { 0, false }, { 1, false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, c.rows);
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->layoutIfNeeded();
        for (uint32_t s : c.collapsedFirst) {
            grid->setSectionAtIndexAsCollapsed(s, true);
            m_clock.advance(1);
            drainAll();
        }
        auto expectCountFollowsSections = [&](const std::string& when) {
            SCOPED_TRACE(when);
            uint32_t collapsed = 0;
            for (size_t s = 0; s < c.rows.size(); ++s)
                collapsed += grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)) ? 1 : 0;
            EXPECT_EQ(grid->numberOfSectionsCollapsed(), collapsed);
            EXPECT_EQ(grid->allSectionsAreCollapsed(), collapsed == c.rows.size());
        };
        expectCountFollowsSections("before");
        for (const auto& toggle : c.toggles) {
            grid->setSectionAtIndexAsCollapsed(toggle.section, toggle.collapse);
            expectCountFollowsSections("as section " + std::to_string(toggle.section) + " starts to toggle");
            m_clock.advance(0.1);
            drainAll();
        }
        for (int32_t tenth = 1; tenth <= 10; ++tenth) {
            expectCountFollowsSections(std::to_string(tenth) + "/10 s into the last toggle");
            m_clock.advance(0.1);
            drainAll();
        }
        EXPECT_FALSE(grid->aSectionIsCollapsing());
        EXPECT_THAT(problems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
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
    auto section = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0);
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

// The client sets an offset past the content's end, where the window waits, and then one back
// inside the content, further on than where the window was laid out, or short of it, down or
// sideways: the lines that left the view at either edge go, and those that came into it are in.
TEST_F(LatticeGridWindowTest, BackFromAnOffsetPastTheEndTheWindowFollowsTheOffsetEitherWay)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
        CGPoint from;
        CGPoint past;
        CGPoint to;
    };
    const Case cases[] = {
        { "further down", 3, { 80 }, CGPointMake(0, 1000), CGPointMake(0, 9000), CGPointMake(0, 1250) },
        { "short of it, up", 3, { 80 }, CGPointMake(0, 1000), CGPointMake(0, 9000), CGPointMake(0, 750) },
        { "further right", 25, { 2 }, CGPointMake(1000, 0), CGPointMake(9000, 0), CGPointMake(1350, 0) },
        { "short of it, left", 25, { 2 }, CGPointMake(1000, 0), CGPointMake(9000, 0), CGPointMake(650, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(c.columns, c.rows);
        auto grid = makeGrid(client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        grid->layoutIfNeeded();
        grid->setContentOffset(c.from);
        ASSERT_THAT(problems(grid, client), testing::IsEmpty());
        grid->setContentOffset(c.past);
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
