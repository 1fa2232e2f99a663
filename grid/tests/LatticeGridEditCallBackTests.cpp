#include "grid/LatticeGrid.h"

#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIResponder.h"

#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Edits meeting the client's call-backs into the grid: a reload the client asks for that has to
// wait (for a scroll's step of the window or a reload of lines, from inside whose answer for a
// cell the client asks for it), a scroll from inside the news of the tap that begins an edit,
// and a scroll from inside the news of an edit a step ended. Grids of 420 x 340 points, columns
// of 100 and rows of 40, 20 columns, sections of 4, 6 and 9 rows, text cells showing their
// coordinate; an edit is begun by a double tap.
class LatticeGridEditCallBackTest : public WindowedGridTest {
protected:
    Ref<FakeGridClient> editClient()
    {
        auto client = FakeGridClient::make(20, { 4, 6, 9 });
        client->implemented.insert(
            { LGridSelector::latticeGridDidFinishEditingAutoCell, LGridSelector::scrollViewDidScroll });
        client->makeCell = [weak = Weak<FakeGridClient>(client)](
                               const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            auto self = weak.lock();
            LGridRow r = coord->row();
            if (!self || coord->column() >= self->columns
                || r.section >= static_cast<int32_t>(self->rowsPerSection.size())
                || r.index >= self->rowsPerSection[static_cast<size_t>(r.section)])
                return pooledTextCell(grid, "");
            return pooledTextCell(grid, coord->description());
        };
        return client;
    }

    // A grid of 420 x 340 points showing `client`'s data scrolled to `at`, where a double tap has
    // begun an edit of the cell at `column` of `edited`.
    Ref<LatticeGrid> gridEditing(
        const Ref<FakeGridClient>& client, int32_t column, LGridRow edited, CGPoint at = CGPointZero)
    {
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        if (!CGPointEqualToPoint(at, CGPointZero))
            grid->setContentOffset(at);
        TouchSynthesis::doubleTap(centreOf(grid, column, edited));
        m_clock.advance(0.5);
        drainAll();
        return grid;
    }

    // From inside the first news that an edit ended, the client scrolls the grid to `to`;
    // `scrolled` says whether it has.
    static void scrollFromInsideTheEditsEnd(
        const Ref<FakeGridClient>& client, const Ref<LatticeGrid>& grid, CGPoint to, bool& scrolled)
    {
        scrolled = false;
        client->onCall = [grid = grid.get(), to, &scrolled](const std::string& call) {
            if (scrolled || call.rfind("didFinishEditing", 0) != 0)
                return;
            scrolled = true;
            grid->setContentOffset(to);
        };
    }

    static std::vector<std::string> windowProblems(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        return gridWindowProblems(
            grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
    }

    // Once all is still, the edit was reported once, for `place`; nothing is edited, the keyboard
    // is down and every cell is in its place.
    void expectEditReportedOnceWhenStill(
        const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client, const std::string& place)
    {
        m_clock.advance(3);
        drainAll();
        EXPECT_THAT(editsReported(client), testing::ElementsAre("didFinishEditing " + place));
        EXPECT_FALSE(grid->edit().editedCoord());
        EXPECT_FALSE(UIResponder::currentFirstResponder()) << "the keyboard is up";
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
    }

    static std::vector<std::string> editsReported(const Ref<FakeGridClient>& client)
    {
        std::vector<std::string> reported;
        for (const auto& call : client->calls)
            if (call.rfind("didFinishEditing", 0) == 0)
                reported.push_back(call.substr(0, call.find('}') + 1));
        return reported;
    }
};

} // namespace

// Cell {c:0,r:1,s:0} is being edited when the content jumps away from it (down and right, or far
// right and a row down), or column 3 is reloaded alone; from inside its answer for the first cell
// that step loads, the client asks for a reload (its data as it is, or with section 2 a row
// shorter), which waits for the step. The edit ends as the client asks, reported once for its
// cell, as a reload run at once ends it: a step going on past the question may let the edited
// cell go (the far jump right does) while the client may not be told, and the edit must not end
// untold. Once all is still the keyboard is down and every cell is in its place.
TEST_F(LatticeGridEditCallBackTest, AnEditEndsReportedAsTheClientAsksForAReloadThatWaits)
{
    enum class Step { JumpFar, JumpRight, ColumnReload };
    const std::pair<Step, const char*> steps[] = { { Step::JumpFar, "a jump down and right" },
        { Step::JumpRight, "a jump far right and a row down" }, { Step::ColumnReload, "column 3 reloaded alone" } };
    for (const auto& [step, stepName] : steps) {
        for (bool shrink : { false, true }) {
            SCOPED_TRACE(testing::Message() << stepName << "; inside its first cell the client reloads "
                                            << (shrink ? "with section 2 a row shorter" : "its data as it is"));
            auto client = editClient();
            auto grid = gridEditing(client, 0, row(1, 0));
            ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
            bool reloaded = false;
            client->onCall = [&](const std::string& call) {
                if (reloaded || call.rfind("cellFor", 0) != 0)
                    return;
                reloaded = true;
                if (shrink)
                    --client->rowsPerSection[2];
                grid->reload();
            };
            if (step == Step::JumpFar) {
                grid->setContentOffset(CGPointMake(400, 500));
            } else if (step == Step::JumpRight) {
                grid->setContentOffset(CGPointMake(1000, 40));
            } else {
                grid->reloadColsAtIndices(Value::array({ Value(3) }));
            }
            EXPECT_TRUE(reloaded) << "the step asked for a cell";
            EXPECT_THAT(editsReported(client), testing::ElementsAre("didFinishEditing {c:0,r:1,s:0}"));
            expectEditReportedOnceWhenStill(grid, client, "{c:0,r:1,s:0}");
            client->onCall = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// A double tap on cell {c:0,r:0,s:0}, whose row's cells have a reuse identifier of their own; from
// inside the news of its selection the client scrolls down by 120. The scroll waits for the taps
// to end: the edit begins in the tapped cell, at its place, and the scroll then takes the row out
// of the window (its cells to the pool, where they stay: the rows coming in take cells of the
// other identifier), which ends the edit, reported once for the tapped place and its text. No
// edit is told for another place, and scrolled back, nothing is edited and every cell is in its
// place.
TEST_F(LatticeGridEditCallBackTest, AScrollFromInsideTheTapsNewsWaitsForTheEditToBeginAndThenEndsIt)
{
    for (const char* news : { "willSelect", "didSelect" }) {
        SCOPED_TRACE(testing::Message() << "inside " << news << " the client scrolls down by 120");
        auto client = editClient();
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            if (coord->rowIndex() != 0 || coord->section() != 0)
                return pooledTextCell(grid, coord->description());
            auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->dequeueReusableCellWithIdentifier("First"));
            if (!cell)
                cell = LGridTextCell::initWithReuseIdentifier("First");
            cell->setText(coord->description());
            return cell;
        };
        implementSelectionCallbacks(client);
        client->implemented.insert(LGridSelector::latticeGridWillBeginEditingAutoCell);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        bool scrolled = false;
        client->onCall = [&](const std::string& call) {
            if (scrolled || call.rfind(news, 0) != 0)
                return;
            scrolled = true;
            grid->setContentOffset(CGPointMake(0, 120));
        };
        TouchSynthesis::doubleTap(centreOf(grid, 0, row(0, 0)));
        m_clock.advance(0.5);
        drainAll();
        ASSERT_TRUE(scrolled) << "the client was told of the selection";
        EXPECT_FALSE(grid->edit().editedCoord());
        EXPECT_FALSE(UIResponder::currentFirstResponder()) << "the keyboard is up";
        client->onCall = nullptr;
        grid->setContentOffset(CGPointMake(0, 0));
        m_clock.advance(3);
        drainAll();
        std::vector<std::string> edits;
        for (const auto& call : client->calls)
            if (call.rfind("willBeginEditing", 0) == 0 || call.rfind("didFinishEditing", 0) == 0)
                edits.push_back(call);
        EXPECT_THAT(edits,
            testing::ElementsAre("willBeginEditing {c:0,r:0,s:0}", "didFinishEditing {c:0,r:0,s:0} {c:0,r:0,s:0}"));
        EXPECT_FALSE(grid->edit().editedCoord());
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// A cell is being edited when the content scrolls on by a little more than two lines, so that
// its line leaves the window at the near edge (a column scrolling right, a row scrolling down);
// from inside the news that the edit ended, which letting the cell go tells, the client scrolls
// somewhere else: back, further on, or along the other direction. The edit is reported once, and
// the window is then the lines in sight, one run, every cell in its place: the step that let the
// cell go went on with the window as the client's scroll left it.
TEST_F(LatticeGridEditCallBackTest, AClientScrollingFromInsideTheNewsOfAnEditAStepEndedLeavesTheWindowWhole)
{
    struct Case {
        const char* name;
        LGridRow edited;
        int32_t column;
        CGPoint step;
        CGPoint clientScrollsTo;
    };
    const Case cases[] = {
        { "right, then back", row(1, 0), 1, CGPointMake(250, 0), CGPointMake(150, 0) },
        { "right, then further", row(1, 0), 1, CGPointMake(250, 0), CGPointMake(480, 0) },
        { "right, then down", row(1, 0), 1, CGPointMake(250, 0), CGPointMake(250, 200) },
        { "down, then back", row(2, 0), 0, CGPointMake(0, 170), CGPointMake(0, 90) },
        { "down, then further", row(2, 0), 0, CGPointMake(0, 170), CGPointMake(0, 400) },
        { "down, then right", row(2, 0), 0, CGPointMake(0, 170), CGPointMake(330, 170) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = editClient();
        auto grid = gridEditing(client, c.column, c.edited);
        ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
        bool scrolled = false;
        scrollFromInsideTheEditsEnd(client, grid, c.clientScrollsTo, scrolled);
        grid->setContentOffset(c.step);
        EXPECT_TRUE(scrolled) << "the step let the edited cell go";
        m_clock.advance(3);
        drainAll();
        EXPECT_EQ(editsReported(client).size(), 1u);
        EXPECT_EQ(grid->contentOffset(), c.clientScrollsTo);
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
        client->onCall = nullptr;
        TearDown();
        SetUp();
    }
}

// With the content at (300, 0), cell {c:6,r:1,s:0} is being edited when the client widens
// column 1 to 250 points, which pushes the edited column out of sight on the right, or narrows
// column 6 to 30 points, and reloads that column alone, which ends the edit; from inside the news
// of that end, the client scrolls somewhere else: far down, back to the start, further right and
// down, or (the content narrowed) to the right end of the content as it is then, along the top or
// further down. The edit is reported once, and the window is then the lines in sight, one run,
// every cell in its place: the reload of the column took the window as laid out for the client's
// offset when it had only tidied its edges around the offset before. The scroll waits for the
// reload and is held inside the content as the reload left it: taken as asked, a scroll to the
// old right end lay 70 points past the new one, where the reload would have brought it back
// from had the scroll run at once.
TEST_F(LatticeGridEditCallBackTest, AClientScrollingFromInsideTheNewsOfAnEditAColumnReloadEndedLeavesTheWindowWhole)
{
    struct Case {
        const char* name;
        int32_t column;
        float width;
        // Where the client scrolls, from the content's right end as the news finds it when
        // `fromRightEnd`; and how far left of that the scroll comes to rest.
        CGPoint to;
        bool fromRightEnd;
        CGFloat heldBack;
    };
    const Case cases[] = {
        { "column 1 wider, far down", 1, 250, CGPointMake(300, 400), false, 0 },
        { "column 1 wider, back to the start", 1, 250, CGPointMake(0, 0), false, 0 },
        { "column 1 wider, further right and down", 1, 250, CGPointMake(1200, 200), false, 0 },
        { "column 6 narrower, to the right end", 6, 30, CGPointMake(0, 0), true, 70 },
        { "column 6 narrower, to the right end and down", 6, 30, CGPointMake(0, 200), true, 70 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = editClient();
        client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
        auto grid = gridEditing(client, 6, row(1, 0), CGPointMake(300, 0));
        ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
        CGPoint to = c.to;
        if (c.fromRightEnd)
            to.x += grid->contentSize().width - 420;
        bool scrolled = false;
        scrollFromInsideTheEditsEnd(client, grid, to, scrolled);
        auto style = LGridColRowStyle::styleWithSizeWithCellStyle(c.width, nullptr);
        client->colStyle = [style, column = c.column](
                               int32_t at) -> Ref<LGridColRowStyle> { return at == column ? style : nullptr; };
        grid->reloadColsAtIndices(Value::array({ Value(c.column) }));
        EXPECT_TRUE(scrolled) << "the reload of the column ended the edit";
        m_clock.advance(3);
        drainAll();
        EXPECT_EQ(editsReported(client).size(), 1u);
        EXPECT_EQ(grid->contentOffset(), CGPointMake(to.x - c.heldBack, to.y));
        EXPECT_THAT(gridWindowProblems(
                        grid, client,
                        [&c](int32_t column) { return column == c.column ? static_cast<double>(c.width) : 100.0; },
                        [](LGridRow) { return 40.0; }),
            testing::IsEmpty());
        client->onCall = nullptr;
        TearDown();
        SetUp();
    }
}

// A double tap on cell {c:1,r:1,s:0} begins an edit, and from inside the news that it begins the
// client ends it: it reloads its data as it is, scrolls the cell out of sight, or collapses the
// cell's section. The edit ends without the keyboard; then a single tap on each cell in sight
// begins no edit, none is told and the keyboard stays down. The input of the cell whose edit
// ended as it began kept taking touches: a tap on the place the cell then stood for gave it the
// keyboard without the grid's edit, an edit the client was told began and never told ended.
TEST_F(LatticeGridEditCallBackTest, ATapBeginsNoEditInACellWhoseEditTheClientEndedAsItBegan)
{
    enum class CallBack { Reload, ScrollAway, Collapse };
    const std::pair<CallBack, const char*> callBacks[] = { { CallBack::Reload, "reloads its data as it is" },
        { CallBack::ScrollAway, "scrolls the cell out of sight" }, { CallBack::Collapse, "collapses section 0" } };
    for (const auto& [callBack, name] : callBacks) {
        SCOPED_TRACE(testing::Message() << "inside willBeginEditing the client " << name);
        auto client = editClient();
        client->implemented.insert(LGridSelector::latticeGridWillBeginEditingAutoCell);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        bool calledBack = false;
        client->onWillBeginEditing = [&](const Ref<LGridTextInputCell>&) {
            if (std::exchange(calledBack, true))
                return;
            if (callBack == CallBack::Reload)
                grid->reload();
            else if (callBack == CallBack::ScrollAway)
                grid->setContentOffset(CGPointMake(500, 100));
            else
                grid->setSectionAtIndexAsCollapsed(0, true);
        };
        TouchSynthesis::doubleTap(centreOf(grid, 1, row(1, 0)));
        m_clock.advance(1);
        drainAll();
        ASSERT_TRUE(calledBack) << "the edit began";
        EXPECT_FALSE(UIResponder::currentFirstResponder()) << "the keyboard is up";
        client->onWillBeginEditing = nullptr;
        std::vector<std::pair<std::string, CGPoint>> inSight;
        for (LGridRow r : grid->visibleRows()) {
            for (int32_t c : grid->visibleColumnIndexes()) {
                auto cell = grid->visibleCellAtColAndRow(c, r);
                if (!cell || cell->isHidden() || !cell->superview())
                    continue;
                CGPoint centre = cell->superview()->convertPointToView(cell->center(), nullptr);
                if (centre.x > 1 && centre.x < 419 && centre.y > 1 && centre.y < 339)
                    inSight.emplace_back(cell->gridCoord()->description(), centre);
            }
        }
        ASSERT_FALSE(inSight.empty());
        size_t told = client->callsStartingWith("willBeginEditing").size();
        for (const auto& [place, centre] : inSight) {
            SCOPED_TRACE("a tap on " + place);
            TouchSynthesis::tap(centre);
            m_clock.advance(1);
            drainAll();
            EXPECT_FALSE(UIResponder::currentFirstResponder()) << "the keyboard is up";
            EXPECT_EQ(client->callsStartingWith("willBeginEditing").size(), told) << "an edit was told to begin";
            told = client->callsStartingWith("willBeginEditing").size();
            if (auto responder = UIResponder::currentFirstResponder())
                responder->resignFirstResponder();
        }
        EXPECT_FALSE(grid->edit().editedCoord());
        TearDown();
        SetUp();
    }
}

// In a grid of one section of 5 rows, cell {c:0,r:0,s:0} is being edited when the client
// collapses the section (at once, or from inside the news that two fingers begin to resize column
// 0), expands it again while it still slides, and reloads (its data as it is, or with a column
// fewer), which waits for the slides. The edit ends as the client asks, reported once for its
// cell: the expansion (and the resize's start, for its picture of the column) loaded another cell
// for the edited place while the edited one slid away, and the edit, ended in that cell, which
// never had the keyboard, went on until the collapse let the edited cell go to the pool, while the
// held reload kept the client from being told. Once all is still the keyboard is down and every
// cell is in its place.
TEST_F(LatticeGridEditCallBackTest, AnEditEndsReportedWhenItsSectionCollapsesAndExpandsBeforeAHeldReload)
{
    for (bool pinch : { false, true }) {
        for (bool fewerColumns : { false, true }) {
            SCOPED_TRACE(testing::Message()
                << "the client collapses section 0 " << (pinch ? "inside willBeginResizing" : "at once")
                << ", then reloads " << (fewerColumns ? "with a column fewer" : "its data as it is"));
            auto client = editClient();
            client->implemented.insert(LGridSelector::latticeGridWillBeginResizingColumnAtIndex);
            client->rowsPerSection = { 5 };
            auto grid = gridEditing(client, 0, row(0, 0));
            grid->setCanResizeColumnsViaPinch(true);
            ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
            std::optional<TouchSynthesis::TwoFingers> fingers;
            if (pinch) {
                bool collapsed = false;
                client->onCall = [&](const std::string& call) {
                    if (!collapsed && call.rfind("willBeginResizing", 0) == 0) {
                        collapsed = true;
                        grid->setSectionAtIndexAsCollapsed(0, true);
                    }
                };
                CGRect frame = windowFrameOf(grid, 0, row(1, 0));
                CGFloat y = frame.origin.y + frame.size.height / 2;
                fingers.emplace(
                    CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
                fingers->hold(0.3);
                fingers->spread(40, 2, 0.02);
                client->onCall = nullptr;
                ASSERT_TRUE(collapsed) << "the resize began";
            } else {
                grid->setSectionAtIndexAsCollapsed(0, true);
            }
            grid->setSectionAtIndexAsCollapsed(0, false);
            if (fewerColumns)
                --client->columns;
            grid->reload();
            EXPECT_THAT(editsReported(client), testing::ElementsAre("didFinishEditing {c:0,r:0,s:0}"));
            if (fingers) {
                fingers->spread(40, 2, 0.02);
                fingers->lift();
            }
            expectEditReportedOnceWhenStill(grid, client, "{c:0,r:0,s:0}");
            fingers.reset();
            TearDown();
            SetUp();
        }
    }
}

// Cell {c:0,r:1,s:1} is being edited while section 0 collapses; the client drops rows of section 2
// (or all but its first) and reloads, which the collapse holds and which ends the edit. From
// inside the news of the edit's end the client collapses section 2, or expands it (collapsed
// before the edit). The toggle waits for the held reload: run with the counts the grid showed, it
// would measure rows of section 2 that the client no longer has and ask for their styles.
TEST_F(LatticeGridEditCallBackTest, ASectionToggledFromInsideTheEditsEndAHeldReloadReportsWaitsForTheReload)
{
    for (bool collapse : { true, false }) {
        for (int32_t rowsLeft : { 3, 1 }) {
            SCOPED_TRACE(testing::Message() << "section 2 left with " << rowsLeft << " rows; inside didFinishEditing "
                                            << "the client " << (collapse ? "collapses" : "expands") << " section 2");
            auto client = editClient();
            client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
            std::vector<std::string> faults;
            client->rowStyle = [&](int32_t i, int32_t s) -> Ref<LGridColRowStyle> {
                if (s >= static_cast<int32_t>(client->rowsPerSection.size())
                    || i >= client->rowsPerSection[static_cast<size_t>(s)])
                    faults.push_back(NSString::stringWithFormat("the grid asked for the style of row %d,%d", i, s));
                return nullptr;
            };
            auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
            if (!collapse) {
                grid->setSectionAtIndexAsCollapsed(2, true);
                m_clock.advance(2);
                drainAll();
            }
            TouchSynthesis::doubleTap(centreOf(grid, 0, row(1, 1)));
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
            bool toggled = false;
            client->onCall = [&](const std::string& call) {
                if (toggled || call.rfind("didFinishEditing", 0) != 0)
                    return;
                toggled = true;
                grid->setSectionAtIndexAsCollapsed(2, collapse);
            };
            grid->setSectionAtIndexAsCollapsed(0, true);
            client->rowsPerSection[2] = rowsLeft;
            grid->reload();
            EXPECT_TRUE(toggled) << "the edit's end was told";
            EXPECT_THAT(faults, testing::IsEmpty());
            faults.clear();
            expectEditReportedOnceWhenStill(grid, client, "{c:0,r:1,s:1}");
            EXPECT_THAT(faults, testing::IsEmpty());
            EXPECT_EQ(grid->sectionAtIndexIsCollapsed(2), collapse);
            TearDown();
            SetUp();
        }
    }
}

// Rows of 40 points, each with a style object of the client's. A tap on {c:1,r:1,s:0}; from
// inside its news the client scrolls to the content's end, then changes the height of a row of
// section 2 (out of sight until the scroll) and reloads that row. The scroll waits for the tap and
// runs first, loading the row's cells at its new height; the reload then measures the row's change
// from the height the layout held for it, and the content ends as high as the client's rows make
// it, every cell in its place.
TEST_F(LatticeGridEditCallBackTest, ARowResizedAndReloadedFromInsideNewsWhileAScrollWaitsLeavesEveryCellInPlace)
{
    struct Case {
        const char* name;
        int32_t row;
        float height;
    };
    const std::vector<Case> cases {
        { "the last row shrinks", 8, 22 },
        { "the last row grows", 8, 75 },
        { "the first row of the section shrinks", 0, 22 },
        { "a row halfway grows", 4, 75 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = editClient();
        implementSelectionCallbacks(client);
        client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        std::map<std::pair<int32_t, int32_t>, Ref<LGridColRowStyle>> styles;
        client->rowStyle = [&](int32_t index, int32_t section) {
            auto& style = styles[{ section, index }];
            if (!style)
                style = LGridColRowStyle::styleWithSizeWithCellStyle(40, nullptr);
            return style;
        };
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        bool calledBack = false;
        client->onCall = [&](const std::string& call) {
            if (calledBack || call.rfind("willSelect", 0) != 0)
                return;
            calledBack = true;
            grid->setContentOffset(CGPointMake(0, grid->contentSize().height - grid->bounds().size.height));
            client->rowStyle(c.row, 2)->setSize(c.height);
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(c.row, 2)) }));
        };
        TouchSynthesis::tap(centreOf(grid, 1, row(1, 0)));
        m_clock.advance(1);
        drainAll();
        EXPECT_TRUE(calledBack) << "the tap's news was told";
        client->onCall = nullptr;
        EXPECT_THAT(gridWindowProblems(
                        grid, client, [](int32_t) { return 100.0; },
                        [&](LGridRow at) { return *client->rowStyle(at.index, at.section)->size(); }),
            testing::IsEmpty());
        TearDown();
        SetUp();
    }
}
