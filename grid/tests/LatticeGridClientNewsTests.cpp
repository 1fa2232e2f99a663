#include "grid/LatticeGrid.h"

#include "grid/LGridAnswer.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridCallbackTable.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using GridCallbackTable::exceptionThrownBy;
using TouchSynthesis::Finger;
using TouchSynthesis::TwoFingers;

namespace {

// A client that calls back into its grid from inside the news the grid tells it: it reloads with
// half its data, collapses a section, scrolls or selects a row, once, at the first call of a
// given kind. Grids of 420 x 340 points, columns of 100 and rows of 40, 8 columns, sections of 4,
// 6 and 9 rows, text cells showing their coordinate, rows and columns dragged by a long press and
// columns resized by two fingers.
class LatticeGridClientNewsTest : public WindowedGridTest {
protected:
    enum class CallBack { Reload, Collapse, Scroll, Select, ReloadAsItIs, Expand, ScrollFar, DropFirstRow };

    Ref<FakeGridClient> newsClient()
    {
        auto client = FakeGridClient::make(8, { 4, 6, 9 });
        implementSectionCallbacks(client);
        implementSelectionCallbacks(client);
        client->implemented.insert({ LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
            LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
            LGridSelector::latticeGridWillEndReorderingRow, LGridSelector::latticeGridDidEndReorderingRow,
            LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
            LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
            LGridSelector::latticeGridShouldBeginResizingColumnAtIndex,
            LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
            LGridSelector::latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter,
            LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridDidFinishEditingAutoCell, LGridSelector::scrollViewDidScroll });
        // A question about a line the data lacks is a fault of the grid's (a client would read
        // past its data): noted, and answered with an empty cell.
        client->makeCell = [this, weak = Weak<FakeGridClient>(client)](
                               const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            auto self = weak.lock();
            LGridRow r = coord->row();
            if (!self || coord->column() >= self->columns
                || r.section >= static_cast<int32_t>(self->rowsPerSection.size())
                || r.index >= self->rowsPerSection[static_cast<size_t>(r.section)]) {
                m_faults.push_back("the grid asked for the cell " + coord->description());
                return pooledTextCell(grid, "");
            }
            return pooledTextCell(grid, coord->description());
        };
        client->rowStyle = [this, weak = Weak<FakeGridClient>(client)](int32_t i, int32_t s) -> Ref<LGridColRowStyle> {
            auto self = weak.lock();
            if (self
                && (s >= static_cast<int32_t>(self->rowsPerSection.size())
                    || i >= self->rowsPerSection[static_cast<size_t>(s)]))
                m_faults.push_back(NSString::stringWithFormat("the grid asked for the style of row %d,%d", i, s));
            return nullptr;
        };
        return client;
    }
    Ref<LatticeGrid> newsGrid(const Ref<FakeGridClient>& client)
    {
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        grid->setDefaultPermittedDragDirection(3);
        grid->setCanResizeColumnsViaPinch(true);
        return grid;
    }

    // A double tap begins an edit of cell {c:2,r:2,s:0}: whether it did.
    bool beginEditAt2x2(const Ref<LatticeGrid>& grid)
    {
        TouchSynthesis::doubleTap(centreOf(grid, 2, row(2, 0)));
        m_clock.advance(0.5);
        drainAll();
        return grid->edit().editedCoord() != nullptr;
    }

    // Has `client` call back into `grid` once, at the first call whose text starts with `news`;
    // the index in the client's calls where it did is kept in m_calledBackAt.
    void callBackAt(
        const Ref<FakeGridClient>& client, const Ref<LatticeGrid>& grid, const std::string& news, CallBack callBack)
    {
        m_calledBackAt.reset();
        client->onCall = [this, weakClient = Weak<FakeGridClient>(client), weakGrid = Weak<LatticeGrid>(grid), news,
                             callBack](const std::string& call) {
            auto self = weakClient.lock();
            auto grid = weakGrid.lock();
            if (!self || !grid || m_calledBackAt || call.rfind(news, 0) != 0)
                return;
            m_calledBackAt = self->calls.size();
            switch (callBack) {
            case CallBack::Reload:
                self->columns = 4;
                self->rowsPerSection = { 2, 3, 4 };
                grid->reload();
                break;
            case CallBack::Collapse:
                grid->setSectionAtIndexAsCollapsed(0, true);
                break;
            case CallBack::ReloadAsItIs:
                grid->reload();
                break;
            case CallBack::Expand:
                grid->setSectionAtIndexAsCollapsed(0, false);
                break;
            case CallBack::ScrollFar:
                grid->setContentOffset(
                    CGPointMake(grid->contentSize().width - 420, std::max(0.0, grid->contentSize().height - 340.0)));
                break;
            case CallBack::DropFirstRow:
                --self->rowsPerSection[0];
                grid->reload();
                break;
            case CallBack::Scroll: {
                CGPoint at = grid->contentOffset();
                grid->setContentOffset(CGPointMake(at.x + 60, at.y + 60));
                break;
            }
            case CallBack::Select:
                grid->setRowAsSelectedAnimated(row(1, 0), true, false);
                break;
            }
        };
    }

    // The news of a drag or a resize told after the call back, which a reload ended.
    std::vector<std::string> newsAfterTheCallBack(const Ref<FakeGridClient>& client) const
    {
        std::vector<std::string> told;
        if (!m_calledBackAt)
            return told;
        for (size_t k = *m_calledBackAt; k < client->calls.size(); ++k) {
            const auto& call = client->calls[k];
            for (const char* prefix : { "rowSwitched", "colSwitched", "willEndReordering", "didEndReordering",
                     "willResize", "didResize", "willEndResizing", "didEndResizing" })
                if (call.rfind(prefix, 0) == 0)
                    told.push_back(call);
        }
        return told;
    }

    std::vector<std::string> windowProblems(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        // A resize gives its column (and the one before it) a style of their own.
        auto columnSize = [&](int32_t c) -> double {
            auto style = LatticeGridTestSeam::manager(grid)->styleOfCellAtCol(c);
            return style && style->size() ? *style->size() : 100.0;
        };
        auto found = gridWindowProblems(grid, client, columnSize, [](LGridRow) { return 40.0; });
        for (const auto& fault : m_faults)
            found.push_back(fault);
        m_faults.clear();
        return found;
    }
    void settle()
    {
        m_clock.advance(2);
        drainAll();
    }

    static std::string nameOf(CallBack callBack)
    {
        switch (callBack) {
        case CallBack::Reload:
            return "reloads half its data";
        case CallBack::Collapse:
            return "collapses section 0";
        case CallBack::Scroll:
            return "scrolls by 60, 60";
        case CallBack::Select:
            return "selects row 1,0";
        case CallBack::ReloadAsItIs:
            return "reloads its data as it is";
        case CallBack::Expand:
            return "expands section 0";
        case CallBack::ScrollFar:
            return "scrolls to the content's end";
        case CallBack::DropFirstRow:
            return "drops section 0's first row and reloads";
        }
        return "";
    }

    std::optional<size_t> m_calledBackAt;
    std::vector<std::string> m_faults;
};

} // namespace

// The client halves its data and reloads at the first switch of a row a finger drags down: the
// drag ends with the reload, tells nothing more, and every cell goes to its place in the new data.
TEST_F(LatticeGridClientNewsTest, AReloadFromInsideARowSwitchEndsTheDragAndThrowsNothing)
{
    auto client = newsClient();
    auto grid = newsGrid(client);
    callBackAt(client, grid, "rowSwitched", CallBack::Reload);
    auto thrown = exceptionThrownBy([&] {
        Finger finger(centreOf(grid, 1, row(1, 0)));
        finger.hold(0.6);
        finger.moveBy(0, 90, 9, 0.02);
        finger.lift();
    });
    EXPECT_EQ(thrown, std::nullopt);
    ASSERT_TRUE(m_calledBackAt);
    EXPECT_EQ(client->calls[*m_calledBackAt - 1], "rowSwitched 1,0 with 2,0");
    EXPECT_THAT(newsAfterTheCallBack(client), testing::IsEmpty());
    EXPECT_FALSE(grid->reordering());
    settle();
    EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
}

// Each piece of news a line drag or a column resize tells the client, met by each kind of call
// back from inside it: the gesture goes through the window and throws nothing; a reload ends the
// drag or the resize, which tells nothing more of it (the lines it would name are gone from the
// data); a collapse, a scroll or a selection lets it go on. Once the gesture ends and the grid
// settles, every cell is in its place for the client's data, and the grid asked for no cell the
// data lacks.
TEST_F(LatticeGridClientNewsTest, EachNewsOfADragOrAResizeMeetsEachCallBackWithoutThrowing)
{
    enum class Gesture { RowDrag, FarRowDrag, ColumnDrag, Resize, EditThenRowDrag };
    struct News {
        const char* prefix;
        Gesture gesture;
    };
    const News news[] = {
        { "rowSwitched", Gesture::RowDrag },
        { "willEndReorderingRow", Gesture::RowDrag },
        { "didEndReorderingRow", Gesture::RowDrag },
        { "didScroll", Gesture::FarRowDrag },
        { "colSwitched", Gesture::ColumnDrag },
        { "willEndReorderingColumn", Gesture::ColumnDrag },
        { "didEndReorderingColumn", Gesture::ColumnDrag },
        { "willBeginResizing", Gesture::Resize },
        { "willResize", Gesture::Resize },
        { "didResize", Gesture::Resize },
        { "willEndResizing", Gesture::Resize },
        { "didEndResizing", Gesture::Resize },
        { "didFinishEditing", Gesture::EditThenRowDrag },
    };
    for (const auto& n : news) {
        for (auto callBack : { CallBack::Reload, CallBack::Collapse, CallBack::Scroll, CallBack::Select }) {
            SCOPED_TRACE(testing::Message() << "at " << n.prefix << " the client " << nameOf(callBack));
            auto client = newsClient();
            auto grid = newsGrid(client);
            callBackAt(client, grid, n.prefix, callBack);
            auto thrown = exceptionThrownBy([&] {
                switch (n.gesture) {
                case Gesture::EditThenRowDrag:
                    TouchSynthesis::doubleTap(centreOf(grid, 2, row(2, 0)));
                    m_clock.advance(0.5);
                    drainAll();
                    [[fallthrough]];
                case Gesture::RowDrag:
                case Gesture::FarRowDrag: {
                    Finger finger(centreOf(grid, 1, row(1, 0)));
                    finger.hold(0.6);
                    finger.moveBy(0, n.gesture == Gesture::FarRowDrag ? 250 : 90, 9, 0.05);
                    finger.hold(0.5);
                    finger.lift();
                    break;
                }
                case Gesture::ColumnDrag:
                    GridCallbackTable::dragLine(centreOf(grid, 1, row(1, 0)), 130, 0);
                    break;
                case Gesture::Resize:
                    GridCallbackTable::spreadColumnOf(windowFrameOf(grid, 1, row(1, 0)));
                    break;
                }
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_TRUE(m_calledBackAt) << "the news was told";
            if (callBack == CallBack::Reload) {
                EXPECT_THAT(newsAfterTheCallBack(client), testing::IsEmpty());
            }
            settle();
            EXPECT_FALSE(grid->reordering());
            EXPECT_FALSE(grid->columnResize().resizing());
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            TearDown();
            SetUp();
        }
    }
}

// Each question the grid puts to its client while it loads cells (a cell, a row's style), met
// by each call back a client may make from inside an answer (one that keeps its data as it is:
// it answers for the lines it was asked about), in each event that asks: a reload, a jump, a
// finger scroll and a layout pass for a new frame. A call that cannot run inside the answer waits
// until the grid may act; the event throws nothing, and once the grid settles every cell is in
// its place and the grid asked for no line the data lacks.
TEST_F(LatticeGridClientNewsTest, EachQuestionWhileCellsLoadMeetsEachCallBackWithoutThrowing)
{
    enum class Event { Reload, Jump, FingerScroll, NewFrame };
    const char* questions[] = { "cellFor", "rowStyle" };
    for (auto event : { Event::Reload, Event::Jump, Event::FingerScroll, Event::NewFrame }) {
        for (const char* question : questions) {
            for (auto callBack : { CallBack::ReloadAsItIs, CallBack::Collapse, CallBack::Expand, CallBack::Select }) {
                SCOPED_TRACE(testing::Message() << "event " << static_cast<int>(event) << ", at " << question
                                                << " the client " << nameOf(callBack));
                auto client = newsClient();
                client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
                auto grid = newsGrid(client);
                if (callBack == CallBack::Expand) {
                    grid->setSectionAtIndexAsCollapsed(0, true);
                    settle();
                }
                callBackAt(client, grid, question, callBack);
                auto thrown = exceptionThrownBy([&] {
                    switch (event) {
                    case Event::Reload:
                        grid->reload();
                        break;
                    case Event::Jump: {
                        CGSize content = grid->contentSize();
                        grid->setContentOffset(CGPointMake(std::min(300.0, content.width - 420.0),
                            std::max(0.0, std::min(400.0, content.height - 340.0))));
                        break;
                    }
                    case Event::FingerScroll: {
                        Finger finger(CGPointMake(210, 300));
                        finger.moveBy(-150, -260, 8, 0.02);
                        finger.lift();
                        break;
                    }
                    case Event::NewFrame:
                        grid->setFrame(CGRectMake(0, 0, 340, 420));
                        grid->layoutIfNeeded();
                        break;
                    }
                });
                EXPECT_EQ(thrown, std::nullopt);
                EXPECT_TRUE(m_calledBackAt) << "the question was asked";
                settle();
                grid->layoutIfNeeded();
                settle();
                EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
                TearDown();
                SetUp();
            }
        }
    }
}

// A double tap begins an edit of cell {c:2,r:2,s:0}, and from inside the news that it begins the
// client calls back: it scrolls the cell out of sight, collapses its section, reloads its data as
// it is, drops the row before it or half its data. The taps throw nothing; an edit that goes on is
// the tapped cell's, and an edit is reported as ended (if at all) for the tapped cell, never for a
// cell that took another place meanwhile; an edit that ended while its row and column are still
// in the data was reported (a reload ends it as it runs, reported at the place the grid knew).
TEST_F(LatticeGridClientNewsTest, EachCallBackFromInsideTheNewsThatAnEditBeginsLeavesTheEditItsCell)
{
    for (auto callBack : { CallBack::ScrollFar, CallBack::Scroll, CallBack::Collapse, CallBack::ReloadAsItIs,
             CallBack::DropFirstRow, CallBack::Reload, CallBack::Select }) {
        SCOPED_TRACE(testing::Message() << "the client " << nameOf(callBack));
        auto client = newsClient();
        client->implemented.insert(LGridSelector::latticeGridWillBeginEditingAutoCell);
        auto grid = newsGrid(client);
        callBackAt(client, grid, "willBeginEditing", callBack);
        const std::string tapped = "{c:2,r:2,s:0}";
        auto thrown = exceptionThrownBy([&] {
            TouchSynthesis::doubleTap(centreOf(grid, 2, row(2, 0)));
            m_clock.advance(0.5);
            drainAll();
        });
        EXPECT_EQ(thrown, std::nullopt);
        ASSERT_TRUE(m_calledBackAt) << "the edit began";
        auto edited = grid->edit().editedCoord();
        if (edited) {
            EXPECT_EQ(edited->description(), tapped);
            auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
            std::shared_ptr<LGridTextInputCell> cell;
            for (auto view = responder; view && !cell; view = view->superview())
                cell = std::dynamic_pointer_cast<LGridTextInputCell>(view);
            ASSERT_TRUE(cell) << "the edit has the keyboard";
            EXPECT_EQ(cell->gridCoord()->description(), tapped);
        }
        // The edit ends as any does, if it went on.
        grid->cancelEditing();
        settle();
        bool rowRemains = client->rowsPerSection[0] > 2;
        std::vector<std::string> reported;
        for (const auto& call : client->calls)
            if (call.rfind("didFinishEditing", 0) == 0)
                reported.push_back(call.substr(0, call.find('}') + 1));
        if (!rowRemains) {
            EXPECT_THAT(reported, testing::IsEmpty());
        } else if (callBack == CallBack::DropFirstRow) {
            // The reload ends the edit as it runs, reported at the place the grid knew.
            EXPECT_THAT(reported, testing::Each(testing::Eq("didFinishEditing " + tapped)));
        } else {
            EXPECT_THAT(reported, testing::ElementsAre("didFinishEditing " + tapped));
        }
        EXPECT_FALSE(grid->edit().editedCoord());
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// An edit of cell {c:2,r:2,s:0} ends (a reload, the client ending it, a collapse of its section),
// and the grid asks the client whether the edited place is still in its data: from inside each of
// those answers the client reloads its data as it is. The edit is reported once, for its cell,
// and the grid then shows the data in place.
TEST_F(LatticeGridClientNewsTest, AnEditEndedIsReportedWhenTheClientReloadsFromInsideTheQuestionsOfItsPlace)
{
    enum class End { Reload, Cancel, Collapse };
    const std::pair<End, const char*> ends[] = { { End::Reload, "a reload" },
        { End::Cancel, "the client ends the edit" }, { End::Collapse, "section 0 collapses" } };
    for (const auto& [end, endName] : ends) {
        for (const char* question : { "numberOfSections", "rowsIn 0", "numberOfCols" }) {
            SCOPED_TRACE(testing::Message() << endName << " ends the edit; at " << question << " the client reloads");
            auto client = newsClient();
            auto grid = newsGrid(client);
            const std::string tapped = "{c:2,r:2,s:0}";
            TouchSynthesis::doubleTap(centreOf(grid, 2, row(2, 0)));
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
            callBackAt(client, grid, question, CallBack::ReloadAsItIs);
            auto thrown = exceptionThrownBy([&] {
                if (end == End::Reload)
                    grid->reload();
                else if (end == End::Cancel)
                    grid->cancelEditing();
                else
                    grid->setSectionAtIndexAsCollapsed(0, true);
            });
            EXPECT_EQ(thrown, std::nullopt);
            settle();
            EXPECT_TRUE(m_calledBackAt) << "the client was asked";
            std::vector<std::string> reported;
            for (const auto& call : client->calls)
                if (call.rfind("didFinishEditing", 0) == 0)
                    reported.push_back(call.substr(0, call.find('}') + 1));
            EXPECT_THAT(reported, testing::ElementsAre("didFinishEditing " + tapped));
            EXPECT_FALSE(grid->edit().editedCoord());
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            TearDown();
            SetUp();
        }
    }
}

// An edit of cell {c:2,r:2,s:0} ends (the client ends it, or a reload), and from inside its answer
// for the row count of section 0, which the grid asks to know whether the edited place is still
// in the data, the client drops columns and reloads. The grid told of the edit's end with the
// column count it held before (8), at a column the client no longer had. The end is told once the
// client's reload has run, for a place the new data has, with the text typed, or not at all.
TEST_F(LatticeGridClientNewsTest, AnEditEndedIsToldInTheDataAClientReloadsFromInsideTheQuestionsOfItsPlace)
{
    struct Case {
        const char* name;
        int32_t columns;
        bool told;
    };
    const Case cases[]
        = { { "drops to 2 columns", 2, false }, { "drops to 3 columns", 3, true }, { "keeps its 8 columns", 8, true } };
    for (bool byReload : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (byReload ? "a reload" : "the client") << " ends the edit; the client "
                                            << c.name << " and reloads inside rowsIn 0");
            auto client = newsClient();
            auto grid = newsGrid(client);
            ASSERT_TRUE(beginEditAt2x2(grid)) << "the edit began";
            bool ending = false;
            bool reloaded = false;
            std::vector<std::string> toldOutside;
            client->onCall = [&](const std::string& call) {
                if (ending && !reloaded && call.rfind("rowsIn 0", 0) == 0) {
                    reloaded = true;
                    client->columns = c.columns;
                    grid->reload();
                } else if (call.rfind("didFinishEditing", 0) == 0) {
                    if (c.columns <= 2 || (reloaded && !grid->mayAskClient()))
                        toldOutside.push_back(call);
                }
            };
            ending = true;
            auto thrown = exceptionThrownBy([&] {
                if (byReload)
                    grid->reload();
                else
                    grid->cancelEditing();
            });
            EXPECT_EQ(thrown, std::nullopt);
            settle();
            EXPECT_TRUE(reloaded) << "the client reloaded";
            EXPECT_THAT(toldOutside, testing::IsEmpty()) << "told before the reload ran, or of a column it lacks";
            std::vector<std::string> reported;
            for (const auto& call : client->calls)
                if (call.rfind("didFinishEditing", 0) == 0)
                    reported.push_back(call);
            if (c.told)
                EXPECT_THAT(reported, testing::ElementsAre("didFinishEditing {c:2,r:2,s:0} {c:2,r:2,s:0}"));
            else
                EXPECT_THAT(reported, testing::IsEmpty());
            EXPECT_FALSE(grid->edit().editedCoord());
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            TearDown();
            SetUp();
        }
    }
}

// A double tap begins an edit of cell {c:2,r:2,s:0}; from inside the news of its selection the
// client collapses section 0, the cell's, and from inside the news that the edit begins it
// reloads (its data as it is, or without section 0's first row), which waits for the collapse.
// The edit ends as the client asks for the reload, reported once for the tapped cell's place
// (after the first row is dropped, for the place the grid knew), and no keyboard stays up.
TEST_F(LatticeGridClientNewsTest, AnEditBegunInACollapsingSectionEndsReportedAsTheClientReloads)
{
    for (const char* collapseAt : { "willSelect", "didSelect" }) {
        for (auto reload : { CallBack::ReloadAsItIs, CallBack::DropFirstRow }) {
            SCOPED_TRACE(testing::Message() << "inside " << collapseAt << " the client collapses section 0, then "
                                            << nameOf(reload) << " inside willBeginEditing");
            auto client = newsClient();
            client->implemented.insert(LGridSelector::latticeGridWillBeginEditingAutoCell);
            auto grid = newsGrid(client);
            bool collapsed = false;
            bool reloaded = false;
            client->onCall = [&](const std::string& call) {
                if (!collapsed && call.rfind(collapseAt, 0) == 0) {
                    collapsed = true;
                    grid->setSectionAtIndexAsCollapsed(0, true);
                } else if (!reloaded && call.rfind("willBeginEditing", 0) == 0) {
                    reloaded = true;
                    if (reload == CallBack::DropFirstRow)
                        --client->rowsPerSection[0];
                    grid->reload();
                }
            };
            auto thrown = exceptionThrownBy([&] { TouchSynthesis::doubleTap(centreOf(grid, 2, row(2, 0))); });
            EXPECT_EQ(thrown, std::nullopt);
            ASSERT_TRUE(collapsed && reloaded) << "the client called back";
            settle();
            std::vector<std::string> reported;
            for (const auto& call : client->calls)
                if (call.rfind("didFinishEditing", 0) == 0)
                    reported.push_back(call.substr(0, call.find('}') + 1));
            EXPECT_THAT(reported, testing::ElementsAre("didFinishEditing {c:2,r:2,s:0}"));
            EXPECT_FALSE(grid->edit().editedCoord());
            EXPECT_FALSE(UIResponder::currentFirstResponder()) << "the keyboard is up";
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            TearDown();
            SetUp();
        }
    }
}

// Two fingers resize column 1; from inside the news of a step the client scrolls to the content's
// end, and from inside the next it halves its data and reloads, which ends the resize. Ending it
// asks the client for no cell its new data lacks, and every cell is then in its place.
TEST_F(LatticeGridClientNewsTest, AResizeEndedByAReloadAfterAScrollAsksForNoCellTheDataLacks)
{
    auto client = newsClient();
    auto grid = newsGrid(client);
    int32_t steps = 0;
    client->onCall = [&](const std::string& call) {
        if (call.rfind("didResize ", 0) != 0)
            return;
        if (++steps == 1) {
            grid->setContentOffset(
                CGPointMake(grid->contentSize().width - 420, std::max(0.0, grid->contentSize().height - 340.0)));
        } else if (steps == 2) {
            client->columns = 4;
            client->rowsPerSection = { 2, 3, 4 };
            grid->reload();
        }
    };
    CGRect frame = windowFrameOf(grid, 1, row(1, 0));
    CGFloat y = frame.origin.y + frame.size.height / 2;
    auto thrown = exceptionThrownBy([&] {
        TwoFingers fingers(CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
        fingers.hold(0.3);
        fingers.spread(40, 4, 0.02);
        fingers.lift();
    });
    EXPECT_EQ(thrown, std::nullopt);
    EXPECT_GE(steps, 2) << "the resize stepped";
    settle();
    EXPECT_FALSE(grid->columnResize().resizing());
    EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
}

// The client gains a section 3 and reloads while a cell is edited; from inside the news of the
// edit's end, which the reload tells before it takes the new counts, the client asks whether its
// new section is collapsed, or collapses it. The grid does not show that section yet: it answers
// no and throws nothing, the collapse waits for the reload, and then the new section is collapsed
// and every cell is in its place.
TEST_F(LatticeGridClientNewsTest, ANewSectionAskedAboutFromInsideTheNewsOfAReloadIsNoError)
{
    for (bool collapse : { false, true }) {
        SCOPED_TRACE(collapse ? "the client collapses section 3" : "the client asks about section 3");
        auto client = newsClient();
        auto grid = newsGrid(client);
        ASSERT_TRUE(beginEditAt2x2(grid)) << "the edit began";
        std::optional<bool> answered;
        client->onCall = [&](const std::string& call) {
            if (answered || call.rfind("didFinishEditing", 0) != 0)
                return;
            answered = grid->sectionAtIndexIsCollapsed(3);
            if (collapse)
                grid->setSectionAtIndexAsCollapsed(3, true);
        };
        client->rowsPerSection = { 4, 6, 9, 5 };
        auto thrown = exceptionThrownBy([&] { grid->reload(); });
        EXPECT_EQ(thrown, std::nullopt);
        EXPECT_EQ(answered, std::optional<bool>(false));
        settle();
        EXPECT_EQ(grid->sectionAtIndexIsCollapsed(3), collapse);
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// A cell is selected by a tap, and another one double-tapped (which selects it and begins its
// edit); from inside each piece of news that tap tells, the client calls back: it reloads half its
// data or drops the first row (the tapped row 3,0 then is gone, or another's), reloads
// as it is, scrolls the tapped cell out of sight or collapses section 0. The taps throw nothing
// and the grid asks for no line the data lacks. After a reload the tap tells nothing more (it
// stands for a place the data renumbered): no selection, no edit, no tap.
TEST_F(LatticeGridClientNewsTest, EachNewsOfATapMeetsEachCallBackWithoutTheTapGoingOnElsewhere)
{
    struct Case {
        LGridSelectionMode mode;
        const char* news;
    };
    const Case cases[] = {
        { LGridSelectionModeSingleCell, "willDeselect {" },
        { LGridSelectionModeSingleCell, "didDeselect {" },
        { LGridSelectionModeSingleCell, "willSelect {" },
        { LGridSelectionModeSingleCell, "didSelect {" },
        { LGridSelectionModeSingleCell, "didDoubleTap" },
        { LGridSelectionModeSingleRow, "willDeselectRow" },
        { LGridSelectionModeSingleRow, "didDeselectRow" },
        { LGridSelectionModeSingleRow, "willSelectRow" },
        { LGridSelectionModeSingleRow, "didSelectRow" },
        { LGridSelectionModeSingleRow, "didDoubleTap" },
    };
    for (const auto& c : cases) {
        for (auto callBack : { CallBack::Reload, CallBack::DropFirstRow, CallBack::ReloadAsItIs, CallBack::ScrollFar,
                 CallBack::Collapse }) {
            SCOPED_TRACE(
                testing::Message() << "mode " << c.mode << ", at " << c.news << " the client " << nameOf(callBack));
            auto client = newsClient();
            client->implemented.insert({ LGridSelector::latticeGridStyleForRowAtIndexInSection,
                LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap,
                LGridSelector::latticeGridWillBeginEditingAutoCell });
            auto grid = newsGrid(client);
            grid->setSelectionMode(c.mode);
            auto thrown = exceptionThrownBy([&] {
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(1, 1)));
                m_clock.advance(0.5);
                drainAll();
                grid->cancelEditing();
                callBackAt(client, grid, c.news, callBack);
                TouchSynthesis::doubleTap(centreOf(grid, 2, row(3, 0)));
                m_clock.advance(0.5);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            ASSERT_TRUE(m_calledBackAt) << "the news was told";
            if (callBack == CallBack::Reload || callBack == CallBack::DropFirstRow
                || callBack == CallBack::ReloadAsItIs) {
                std::vector<std::string> told;
                for (size_t k = *m_calledBackAt; k < client->calls.size(); ++k)
                    for (const char* prefix : { "shouldSelect", "willSelect", "didSelect", "shouldBeginEditing",
                             "willBeginEditing", "didTap", "didDoubleTap" })
                        if (client->calls[k].rfind(prefix, 0) == 0)
                            told.push_back(client->calls[k]);
                EXPECT_THAT(told, testing::IsEmpty());
                EXPECT_FALSE(grid->edit().editedCoord());
            }
            grid->cancelEditing();
            settle();
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            TearDown();
            SetUp();
        }
    }
}

// An edit of {c:2,r:1,s:0} begun by a double tap ends: a tap on {c:1,r:2,s:1}, the client ending
// it, or the client's own reload after it dropped rows (sections of 2, 3 and 4 rows). From inside
// the news of the end the client (unless its reload ended the edit) drops those rows and reloads,
// and then, still inside the news, scrolls down or right, lays the grid out, changes its frame,
// freezes two rows or reloads column 1. The grid asks for no line the data lacks, throws
// nothing, ends showing the client's data with every cell in place, and takes a tap afterwards.
TEST_F(LatticeGridClientNewsTest, ACallFromInsideTheNewsOfAnEditsEndAsksForNoLineTheDataLacks)
{
    enum class End { Tap, Cancel, ClientReload };
    const std::pair<End, const char*> ends[] = { { End::Tap, "a tap on {c:1,r:2,s:1}" },
        { End::Cancel, "cancelEditing()" }, { End::ClientReload, "the client's reload" } };
    const std::pair<const char*, std::function<void(const Ref<LatticeGrid>&)>> calls[] = {
        { "scrolls to (0, 200)", [](const auto& g) { g->setContentOffset(CGPointMake(0, 200)); } },
        { "scrolls to (300, 0)", [](const auto& g) { g->setContentOffset(CGPointMake(300, 0)); } },
        { "lays the grid out",
            [](const auto& g) {
                g->setNeedsLayout();
                g->layoutIfNeeded();
            } },
        { "changes the frame and lays out",
            [](const auto& g) {
                g->setFrame(CGRectMake(0, 0, 380, 300));
                g->layoutIfNeeded();
            } },
        { "freezes two rows and lays out",
            [](const auto& g) {
                g->setNumberOfFrozenRows(2);
                g->setNeedsLayout();
                g->layoutIfNeeded();
            } },
        { "reloads column 1", [](const auto& g) { g->reloadColsAtIndices(Value::array({ Value(1) })); } },
    };
    for (const auto& [end, endName] : ends) {
        for (const auto& [callName, call] : calls) {
            SCOPED_TRACE(testing::Message()
                << endName << " ends the edit; inside its news the client "
                << (end == End::ClientReload ? "" : "reloads with fewer rows and ") << callName);
            auto client = newsClient();
            auto grid = newsGrid(client);
            TouchSynthesis::doubleTap(centreOf(grid, 2, row(1, 0)));
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(grid->edit().editedCoord()) << "the edit began";
            CGPoint tapAt = centreOf(grid, 1, row(2, 1));
            bool told = false;
            client->onCall = [&, end = end, call = call](const std::string& news) {
                if (told || news.rfind("didFinishEditing", 0) != 0)
                    return;
                told = true;
                if (end != End::ClientReload) {
                    client->rowsPerSection = { 2, 3, 4 };
                    grid->reload();
                }
                call(grid);
            };
            auto thrown = exceptionThrownBy([&] {
                if (end == End::Tap) {
                    TouchSynthesis::tap(tapAt);
                } else if (end == End::Cancel) {
                    grid->cancelEditing();
                } else {
                    client->rowsPerSection = { 2, 3, 4 };
                    grid->reload();
                }
                m_clock.advance(0.5);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_TRUE(told) << "the edit's end was told";
            settle();
            EXPECT_FALSE(grid->edit().editedCoord());
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            // The grid takes a tap afterwards: the tapped cell is selected.
            client->onCall = nullptr;
            grid->setContentOffset(CGPointZero);
            grid->layoutIfNeeded();
            TouchSynthesis::tap(centreOf(grid, 1, row(0, 0)));
            m_clock.advance(0.5);
            drainAll();
            auto selected = grid->selectedGridCoord();
            EXPECT_TRUE(selected && selected->description() == "{c:1,r:0,s:0}")
                << "selected: " << (selected ? selected->description() : "nothing");
            TearDown();
            SetUp();
        }
    }
}

// Each callback the grid sends, reached by the touches or calls a client's user makes, met by each
// public call a client makes from inside it, alone and, inside news, after dropping rows and
// reloading (sections of 2, 3 and 4 rows): the callback is reached, nothing throws, the grid asks
// for no line and tells no news of a place the data lacks once it dropped them, ends showing the
// client's data with every cell in its place, and takes a tap afterwards.
TEST_F(LatticeGridClientNewsTest, EachCallbackMeetsEachCallAndEachReloadThenCallFromInsideIt)
{
    enum class Way {
        Reload,
        Taps,
        RowDrag,
        ColumnDrag,
        Resize,
        HeaderTaps,
        Fling,
        RowTap,
        AnimatedScroll,
        Hover,
        Turn
    };
    const std::pair<const char*, Way> callbacks[] = {
        { "numberOfCols", Way::Reload },
        { "numberOfSections", Way::Reload },
        { "rowsIn", Way::Reload },
        { "hLine", Way::Reload },
        { "colStyle", Way::Reload },
        { "cellFor", Way::Fling },
        { "rowStyle", Way::Fling },
        { "alterStyle", Way::Fling },
        { "didFinishLayingOut", Way::Reload },
        { "didFinishLayingOut", Way::Turn },
        { "cellFor", Way::Turn },
        { "rowStyle", Way::Turn },
        { "canDoubleTap", Way::Taps },
        { "shouldSelect {", Way::Taps },
        { "willSelect {", Way::Taps },
        { "didSelect {", Way::Taps },
        { "shouldDeselect {", Way::Taps },
        { "willDeselect {", Way::Taps },
        { "didDeselect {", Way::Taps },
        { "didTap", Way::Taps },
        { "didDoubleTap", Way::Taps },
        { "shouldBeginEditing", Way::Taps },
        { "willBeginEditing", Way::Taps },
        { "didFinishEditing", Way::Taps },
        { "shouldSelectRow", Way::RowTap },
        { "willSelectRow", Way::RowTap },
        { "didSelectRow", Way::RowTap },
        { "shouldDeselectRow", Way::RowTap },
        { "willDeselectRow", Way::RowTap },
        { "didDeselectRow", Way::RowTap },
        { "permittedDragDirection", Way::RowDrag },
        { "arrowOffset", Way::RowDrag },
        { "rowSwitched", Way::RowDrag },
        { "willExpand", Way::Hover },
        { "didExpand", Way::Hover },
        { "rowSwitched", Way::Hover },
        { "willEndReorderingRow", Way::RowDrag },
        { "didEndReorderingRow", Way::RowDrag },
        { "colSwitched", Way::ColumnDrag },
        { "willEndReorderingColumn", Way::ColumnDrag },
        { "didEndReorderingColumn", Way::ColumnDrag },
        { "shouldBeginResizing", Way::Resize },
        { "willBeginResizing", Way::Resize },
        { "willResize", Way::Resize },
        { "didResize", Way::Resize },
        { "willEndResizing", Way::Resize },
        { "didEndResizing", Way::Resize },
        { "shouldCollapse", Way::HeaderTaps },
        { "willCollapse", Way::HeaderTaps },
        { "didCollapse", Way::HeaderTaps },
        { "shouldExpand", Way::HeaderTaps },
        { "willExpand", Way::HeaderTaps },
        { "didExpand", Way::HeaderTaps },
        { "willBeginDragging", Way::Fling },
        { "didScroll", Way::Fling },
        { "didEndDragging", Way::Fling },
        { "didEndDecelerating", Way::Fling },
        { "didEndScrollingAnimation", Way::AnimatedScroll },
    };
    // How many cases reached each callback: one that none reached is a row of the table that
    // tests nothing.
    std::vector<int> reached(std::size(callbacks));
    using Call = GridCallbackTable::Call<LatticeGrid>;
    const std::pair<const char*, Call> calls[] = {
        { "reloads", [](const auto& g) { g->reload(); } },
        { "collapses section 0", [](const auto& g) { g->setSectionAtIndexAsCollapsed(0, true); } },
        { "expands section 1", [](const auto& g) { g->setSectionAtIndexAsCollapsed(1, false); } },
        { "scrolls to (0, 200)", [](const auto& g) { g->setContentOffset(CGPointMake(0, 200)); } },
        { "scrolls to (300, 0)", [](const auto& g) { g->setContentOffset(CGPointMake(300, 0)); } },
        { "scrolls animated to (0, 120)",
            [](const auto& g) { g->setContentOffsetAnimated(CGPointMake(0, 120), true); } },
        { "selects row 1,0", [](const auto& g) { g->setRowAsSelectedAnimated(LGridRowMake(1, 0), true, false); } },
        { "clears the selection", [](const auto& g) { g->clearAllSelectedCellsWithAnimation(false); } },
        { "lays the grid out",
            [](const auto& g) {
                g->setNeedsLayout();
                g->layoutIfNeeded();
            } },
        { "changes the frame", [](const auto& g) { g->setFrame(CGRectMake(0, 0, 380, 300)); } },
        { "freezes two rows and lays out",
            [](const auto& g) {
                g->setNumberOfFrozenRows(2);
                g->setNeedsLayout();
                g->layoutIfNeeded();
            } },
        { "reloads column 1", [](const auto& g) { g->reloadColsAtIndices(Value::array({ Value(1) })); } },
        { "reloads row 1,1",
            [](const auto& g) {
                g->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(1, 1)) }));
            } },
        { "ends the edit", [](const auto& g) { g->cancelEditing(); } },
    };
    auto placesLacked = [](const Ref<FakeGridClient>& client, const std::string& call) {
        // "{c:C,r:R,s:S}" places named in the call.
        for (size_t at = call.find("{c:"); at != std::string::npos; at = call.find("{c:", at + 1)) {
            int c = 0, r = 0, sec = 0;
            if (std::sscanf(call.c_str() + at, "{c:%d,r:%d,s:%d}", &c, &r, &sec) != 3)
                continue;
            if (c >= client->columns || sec >= static_cast<int>(client->rowsPerSection.size())
                || r >= client->rowsPerSection[static_cast<size_t>(sec)])
                return true;
        }
        return false;
    };
    for (size_t which = 0; which < std::size(callbacks); ++which) {
        const auto& [callback, way] = callbacks[which];
        for (const auto& c : GridCallbackTable::casesOf(calls)) {
            if (c.dropsRows
                && GridCallbackTable::isQuestion(callback,
                    { "numberOf", "rowsIn", "cellFor", "rowStyle", "canDoubleTap", "should",
                        "permittedDragDirection" }))
                continue;
            SCOPED_TRACE(testing::Message() << "inside " << callback << " the client " << c.name);
            auto client = newsClient();
            client->implemented.insert({ LGridSelector::latticeGridStyleForRowAtIndexInSection,
                LGridSelector::didFinishLayingOutLatticeGrid, LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap,
                LGridSelector::latticeGridWillBeginEditingAutoCell,
                LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
                LGridSelector::scrollViewWillBeginDragging, LGridSelector::scrollViewDidEndDraggingWillDecelerate,
                LGridSelector::scrollViewDidEndDecelerating, LGridSelector::latticeGridCellCanRespondToDoubleTap,
                LGridSelector::latticeGridShouldBeginEditingAutoCell,
                LGridSelector::latticeGridStyleForHorizontalGridLineAtIndexInSection,
                LGridSelector::latticeGridStyleForColAtIndex,
                LGridSelector::latticeGridAlterStyleBeforeApplyingToCellAtCoord,
                LGridSelector::latticeGridOffsetForArrowImageWithOrientationForCellAtCoord,
                LGridSelector::scrollViewDidEndScrollingAnimation });
            client->noteAlterStyle = true;
            auto grid = newsGrid(client);
            if (way == Way::RowTap)
                grid->setSelectionMode(LGridSelectionModeSingleRow);
            if (way == Way::Hover) {
                // Section 1 collapsed, so that a row held over its header expands it.
                grid->setSectionAtIndexAsCollapsed(1, true);
                settle();
            }
            if (way == Way::Taps || way == Way::RowTap) {
                // A cell selected and edited first, so that the taps deselect and end an edit too.
                TouchSynthesis::doubleTap(centreOf(grid, 2, row(1, 0)));
                m_clock.advance(0.5);
                drainAll();
            }
            std::optional<size_t> reachedAt;
            client->onCall = [&, callback = callback](const std::string& told) {
                if (reachedAt || told.rfind(callback, 0) != 0)
                    return;
                reachedAt = client->calls.size();
                if (c.dropsRows) {
                    client->rowsPerSection = { 2, 3, 4 };
                    grid->reload();
                }
                c.call(grid);
            };
            auto thrown = exceptionThrownBy([&] {
                switch (way) {
                case Way::Reload:
                    grid->reload();
                    break;
                case Way::Taps:
                case Way::RowTap:
                    TouchSynthesis::tap(centreOf(grid, 1, row(2, 1)));
                    m_clock.advance(0.5);
                    drainAll();
                    TouchSynthesis::doubleTap(centreOf(grid, 3, row(1, 1)));
                    m_clock.advance(0.5);
                    drainAll();
                    grid->cancelEditing();
                    break;
                case Way::RowDrag:
                case Way::ColumnDrag:
                    GridCallbackTable::dragLine(
                        centreOf(grid, 1, row(1, 0)), way == Way::ColumnDrag ? 130 : 0, way == Way::RowDrag ? 90 : 0);
                    break;
                case Way::Resize:
                    GridCallbackTable::spreadColumnOf(windowFrameOf(grid, 1, row(1, 0)));
                    break;
                case Way::HeaderTaps:
                    GridCallbackTable::tapHeaderTwice(
                        [&]() -> Ref<UIView> {
                            auto section = grid->numberOfSections() > 1
                                ? LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)
                                : nullptr;
                            return section ? section->header()->headerAtIndex(1) : nullptr;
                        },
                        m_clock);
                    break;
                case Way::Fling:
                    GridCallbackTable::fling(m_clock);
                    break;
                case Way::AnimatedScroll:
                    grid->setContentOffsetAnimated(CGPointMake(0, 160), true);
                    m_clock.advance(1);
                    break;
                case Way::Hover: {
                    // The last row of section 0 dragged down, its middle held over section 1's
                    // collapsed header until the section expands.
                    auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(0);
                    CGPoint from = centreOf(grid, 1, row(3, 0));
                    Finger finger(from);
                    finger.hold(0.6);
                    finger.moveBy(0, 12);
                    auto cell = grid->visibleCellAtColAndRow(1, row(3, 0));
                    finger.moveBy(0,
                        header->superview()->convertPointToView(header->center(), nullptr).y
                            - cell->superview()->convertPointToView(cell->center(), nullptr).y);
                    finger.hold(1.5);
                    finger.moveBy(0, 60, 4, 0.05);
                    finger.lift();
                    break;
                }
                case Way::Turn:
                    grid->setFrame(CGRectMake(0, 0, 340, 420));
                    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
                    grid->layoutIfNeeded();
                    break;
                }
                m_clock.advance(0.5);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            if (!reachedAt) {
                ADD_FAILURE() << "the callback was not reached";
                TearDown();
                SetUp();
                continue;
            }
            ++reached[which];
            settle();
            client->onCall = nullptr;
            if (c.dropsRows) {
                for (size_t k = *reachedAt; k < client->calls.size(); ++k)
                    EXPECT_FALSE(placesLacked(client, client->calls[k])) << "told or asked: " << client->calls[k];
            }
            grid->cancelEditing();
            settle();
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
            // The grid takes a tap afterwards: the tapped cell is selected.
            grid->setContentOffset(CGPointZero);
            grid->layoutIfNeeded();
            if (grid->sectionAtIndexIsCollapsed(0))
                grid->setSectionAtIndexAsCollapsed(0, false);
            settle();
            grid->setSelectionMode(LGridSelectionModeSingleCell);
            CGRect first = windowFrameOf(grid, 0, row(0, 0));
            TouchSynthesis::tap(CGPointMake(first.origin.x + 10, first.origin.y + first.size.height / 2));
            m_clock.advance(0.5);
            drainAll();
            auto selected = grid->selectedGridCoord();
            EXPECT_TRUE(selected && selected->description() == "{c:0,r:0,s:0}")
                << "selected: " << (selected ? selected->description() : "nothing");
            TearDown();
            SetUp();
        }
    }
    for (size_t which = 0; which < std::size(callbacks); ++which) {
        auto [callback, way] = callbacks[which];
        EXPECT_GT(reached[which], 0) << "no case reached " << callback << " the way the table names ("
                                     << static_cast<int>(way) << ")";
    }
}

namespace {

// A client whose cells show the ids its model holds at their place ("r<row id>c<column id>"),
// which answers a style for every row, and which changes its data and reloads from inside its
// answer for a cell, once, when armed. A question about a line its data lacks, as it is asked, is
// a fault of the grid's (a client would read past its data).
class LatticeGridClientAnswerTest : public WindowedGridTest {
protected:
    // A client of a model made anew.
    Ref<FakeGridClient> modelClient(int32_t columns, std::vector<int32_t> rows)
    {
        m_columnIds.clear();
        m_rowIds.clear();
        auto client = FakeGridClient::make(columns, rows);
        client->implemented.insert(
            { LGridSelector::numberOfSectionsInLatticeGrid, LGridSelector::latticeGridStyleForRowAtIndexInSection });
        for (int32_t c = 0; c < columns; ++c)
            m_columnIds.push_back(m_nextId++);
        for (int32_t count : rows) {
            m_rowIds.emplace_back();
            for (int32_t i = 0; i < count; ++i)
                m_rowIds.back().push_back(m_nextId++);
        }
        client->rowStyle = [this](int32_t i, int32_t s) -> Ref<LGridColRowStyle> {
            if (!holds(0, LGridRowMake(i, s)))
                m_faults.push_back("the grid asked for the style of row " + std::to_string(i) + "," + std::to_string(s)
                    + ", and the data has rows " + testing::PrintToString(rowCounts()));
            return nullptr;
        };
        client->makeCell = [this](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            if (!holds(coord->column(), coord->row())) {
                m_faults.push_back("the grid asked for the cell " + coord->description() + ", and the data has "
                    + std::to_string(m_columnIds.size()) + " columns, rows " + testing::PrintToString(rowCounts()));
                return pooledTextCell(grid, "");
            }
            if (m_changeInsideACell && (!m_changeAtCell || m_changeAtCell(coord))) {
                auto change = std::move(m_changeInsideACell);
                m_changeInsideACell = nullptr;
                change();
                grid->reload();
                // The line asked for may be gone from the data now.
                if (!holds(coord->column(), coord->row()))
                    return pooledTextCell(grid, "");
            }
            return pooledTextCell(grid, textAt(coord->column(), coord->row()));
        };
        m_client = client;
        return client;
    }

    std::vector<int32_t> rowCounts() const
    {
        std::vector<int32_t> counts;
        for (const auto& ids : m_rowIds)
            counts.push_back(static_cast<int32_t>(ids.size()));
        return counts;
    }
    bool holds(int32_t column, LGridRow row) const
    {
        return column >= 0 && column < static_cast<int32_t>(m_columnIds.size()) && row.section >= 0
            && row.section < static_cast<int32_t>(m_rowIds.size()) && row.index >= 0
            && row.index < static_cast<int32_t>(m_rowIds[static_cast<size_t>(row.section)].size());
    }
    std::string textAt(int32_t column, LGridRow row) const
    {
        return "r" + std::to_string(m_rowIds[static_cast<size_t>(row.section)][static_cast<size_t>(row.index)]) + "c"
            + std::to_string(m_columnIds[static_cast<size_t>(column)]);
    }
    // The client's data changes: the counts it answers follow its model.
    void dataChanged()
    {
        m_client->columns = static_cast<int32_t>(m_columnIds.size());
        m_client->rowsPerSection = rowCounts();
    }

    // Every problem with what the grid shows: cells off their place, cells showing another place's
    // text, and the questions about lines the data lacks.
    std::vector<std::string> problems(const Ref<LatticeGrid>& grid)
    {
        auto found = gridWindowProblems(
            grid, m_client, [this](int32_t c) { return m_columnWidth ? m_columnWidth(c) : 100.0; },
            [this](LGridRow r) { return m_rowHeight ? m_rowHeight(r) : 40.0; });
        for (const auto& pane : { grid->liquidLayer(), grid->horizontallyFrozenLayer(), grid->verticallyFrozenLayer(),
                 grid->staticLayer() }) {
            for (const auto& view : pane->content()->subviews()) {
                auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
                if (!cell || cell->isHidden() || !cell->gridCoord() || !cell->superview())
                    continue;
                auto coord = cell->gridCoord();
                if (holds(coord->column(), coord->row()) && cell->text() != textAt(coord->column(), coord->row()))
                    found.push_back("the cell " + coord->description() + " shows " + cell->text() + ", not "
                        + textAt(coord->column(), coord->row()));
            }
        }
        for (const auto& fault : m_faults)
            found.push_back(fault);
        m_faults.clear();
        return found;
    }

    // Once all is still (a fling or a slide ended, the queues drained, a layout pass run), every
    // cell shows the client's data in its place.
    void expectEveryCellInPlaceOnceStill(const Ref<LatticeGrid>& grid)
    {
        m_clock.advance(3);
        drainAll();
        grid->layoutIfNeeded();
        EXPECT_THAT(problems(grid), testing::IsEmpty());
    }

    Ref<FakeGridClient> m_client;
    std::vector<int32_t> m_columnIds;
    std::vector<std::vector<int32_t>> m_rowIds;
    int32_t m_nextId { 1 };
    std::vector<std::string> m_faults;
    // Run, then the client reloads, inside the next answer for a cell (for which
    // `m_changeAtCell` answers true, when set).
    std::function<void()> m_changeInsideACell;
    std::function<bool(const Ref<LGridCoord>&)> m_changeAtCell;
    // The lines' sizes, when not the defaults of 100 and 40.
    std::function<double(int32_t)> m_columnWidth;
    std::function<double(LGridRow)> m_rowHeight;
};

} // namespace

// The client changes its data and reloads from inside its answer for a cell a scroll asks for (a
// jump down into section 1, or a finger scrolling the content up): section 1 shrinks to 3 rows as
// its row 3 or a later one comes into sight, or a column arrives at 0 at the first cell. The
// scroll's step asks for no line the new data lacks, and once it ends every cell shows the new
// data in its place.
TEST_F(LatticeGridClientAnswerTest, AReloadFromInsideACellAScrollAsksForWaitsForTheScrollsStep)
{
    enum class Scroll { Jump, Finger };
    enum class Change { SectionShrinks, ColumnArrivesAtZero };
    for (auto scroll : { Scroll::Jump, Scroll::Finger }) {
        for (auto change : { Change::SectionShrinks, Change::ColumnArrivesAtZero }) {
            SCOPED_TRACE(testing::Message()
                << (scroll == Scroll::Jump ? "a jump" : "a finger scroll") << ", "
                << (change == Change::SectionShrinks ? "section 1 shrinks to 3 rows" : "a column arrives at 0"));
            modelClient(6, { 6, 12 });
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 420, 340));
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            m_changeAtCell = [change](const Ref<LGridCoord>& coord) {
                return change == Change::ColumnArrivesAtZero || (coord->row().section == 1 && coord->rowIndex() >= 3);
            };
            m_changeInsideACell = [this, change] {
                if (change == Change::SectionShrinks)
                    m_rowIds[1].resize(3);
                else
                    m_columnIds.insert(m_columnIds.begin(), m_nextId++);
                dataChanged();
            };
            auto thrown = exceptionThrownBy([&] {
                if (scroll == Scroll::Jump) {
                    grid->setContentOffset(CGPointMake(0, 420));
                } else {
                    Finger finger(CGPointMake(210, 300));
                    finger.moveBy(0, -260, 8, 0.02);
                    finger.lift();
                }
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_FALSE(m_changeInsideACell) << "the scroll asked for a cell";
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// The client reloads from inside its answer for the count of columns, which a reload asks: the
// reload it asked for waits for the running one, and until then the running one asks nothing
// more (the section count among it), as the data may have changed.
TEST_F(LatticeGridClientAnswerTest, AReloadFromInsideTheColumnCountAsksNothingMoreOfTheRunningReload)
{
    modelClient(6, { 6, 12 });
    auto grid = hostedGrid(m_client, CGRectMake(0, 0, 420, 340));
    bool reloaded = false;
    std::vector<std::string> askedWhileClosed;
    m_client->onCall = [&](const std::string& call) {
        if (call == "numberOfCols" && !reloaded) {
            reloaded = true;
            grid->reload();
        } else if (reloaded && !grid->mayAskClient()) {
            askedWhileClosed.push_back(call);
        }
    };
    grid->reload();
    EXPECT_TRUE(reloaded);
    EXPECT_THAT(askedWhileClosed, testing::IsEmpty());
    drainAll();
    EXPECT_THAT(problems(grid), testing::IsEmpty());
}

// The client reloads from inside its answer for a cell that a reload of lines asks for: row 3,0
// grown to 70 points or column 2 to 150, reloaded alone, the client keeping its data or dropping
// section 0's rows from row 2 on. The reload it asked for waits for the lines' to end (which
// would otherwise go on moving the lines after them by the sizes of the data before), and once it
// has run every cell is in its place and the grid asked for no line the data lacks.
TEST_F(LatticeGridClientAnswerTest, AReloadFromInsideACellAReloadOfLinesAsksForWaitsForIt)
{
    for (bool row : { true, false }) {
        for (bool shrink : { false, true }) {
            SCOPED_TRACE(testing::Message() << (row ? "row 3,0 grows" : "column 2 grows")
                                            << (shrink ? ", section 0 keeps 2 rows" : ", the data is kept"));
            modelClient(6, { 6, 12 });
            m_client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 420, 340));
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            auto grown = LGridColRowStyle::styleWithSizeWithCellStyle(row ? 70 : 150, nullptr);
            if (row) {
                int32_t grownId = m_rowIds[0][3];
                m_client->rowStyle = [this, grown, grownId](int32_t i, int32_t s) -> Ref<LGridColRowStyle> {
                    return holds(0, LGridRowMake(i, s))
                            && m_rowIds[static_cast<size_t>(s)][static_cast<size_t>(i)] == grownId
                        ? grown
                        : nullptr;
                };
                m_rowHeight = [this, grownId](LGridRow r) {
                    return m_rowIds[static_cast<size_t>(r.section)][static_cast<size_t>(r.index)] == grownId ? 70.0
                                                                                                             : 40.0;
                };
            } else {
                m_client->colStyle = [grown](int32_t c) -> Ref<LGridColRowStyle> { return c == 2 ? grown : nullptr; };
                m_columnWidth = [](int32_t c) { return c == 2 ? 150.0 : 100.0; };
            }
            m_changeAtCell = [row](const Ref<LGridCoord>& coord) {
                return row ? coord->row().index == 3 && coord->row().section == 0 : coord->column() == 2;
            };
            m_changeInsideACell = [this, shrink] {
                if (shrink)
                    m_rowIds[0].resize(2);
                dataChanged();
            };
            auto thrown = exceptionThrownBy([&] {
                if (row)
                    grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(3, 0)) }));
                else
                    grid->reloadColsAtIndices(Value::array({ Value(2) }));
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_FALSE(m_changeInsideACell) << "the reload of lines asked for a cell";
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            m_rowHeight = nullptr;
            m_columnWidth = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// The client changes its data and reloads from inside its answer for a cell that a held row
// dragged to the view's edge, a fling or an animated jump asks for (section 1 shrinks to 3 rows
// as its row 3 or a later one comes into sight, or the data is kept). The drag ends with the
// reload, nothing throws, the grid asks for no line the data lost, and every cell shows the new
// data in its place.
TEST_F(LatticeGridClientAnswerTest, AReloadFromInsideACellADragOrAScrollAsksForAsksForNoLineTheDataLost)
{
    enum class Event { RowDraggedToTheEdge, Fling, AnimatedJump };
    for (auto event : { Event::RowDraggedToTheEdge, Event::Fling, Event::AnimatedJump }) {
        for (bool shrink : { true, false }) {
            SCOPED_TRACE(testing::Message() << "event " << static_cast<int>(event)
                                            << (shrink ? ", section 1 shrinks to 3 rows" : ", the data is kept"));
            modelClient(6, { 6, 12 });
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 420, 340));
            grid->setDefaultPermittedDragDirection(3);
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            m_changeAtCell
                = [](const Ref<LGridCoord>& coord) { return coord->row().section == 1 && coord->rowIndex() >= 3; };
            m_changeInsideACell = [this, shrink] {
                if (shrink)
                    m_rowIds[1].resize(3);
                dataChanged();
            };
            auto thrown = exceptionThrownBy([&] {
                switch (event) {
                case Event::RowDraggedToTheEdge: {
                    Finger finger(centreOf(grid, 1, LGridRowMake(4, 0)));
                    finger.hold(0.6);
                    finger.moveBy(0, 150, 10, 0.05);
                    finger.hold(1.0);
                    finger.lift();
                    break;
                }
                case Event::Fling: {
                    Finger flick(CGPointMake(210, 300));
                    flick.moveBy(0, -200, 3, 0.016);
                    flick.lift();
                    break;
                }
                case Event::AnimatedJump:
                    grid->setContentOffsetAnimated(CGPointMake(0, 400), true);
                    break;
                }
                m_clock.advance(3);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_FALSE(m_changeInsideACell) << "the window asked for a cell of section 1";
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// A finger flings the content (up, left, or down past its top), and the client changes its data
// and reloads from inside its answer for the first cell the fling's end asks for, as the window
// takes in the lines then in sight (keeping its data, section 1 shrinking to 3 rows, or a column
// arriving at 0). The reload waits for the line being put in: run at once, it rebuilt the window
// that line went on being inserted into. Nothing throws, and once all is still every cell shows
// the new data in its place.
TEST_F(LatticeGridClientAnswerTest, AReloadFromInsideACellAFlingsEndAsksForWaitsForTheLineToBeIn)
{
    enum class Change { Kept, SectionShrinks, ColumnArrivesAtZero };
    struct Flick {
        const char* name;
        CGFloat dx, dy;
    };
    const Flick flicks[] = { { "up", 0, -150 }, { "left", -150, 0 }, { "down", 0, 150 } };
    for (const auto& flick : flicks) {
        for (auto change : { Change::Kept, Change::SectionShrinks, Change::ColumnArrivesAtZero }) {
            SCOPED_TRACE(testing::Message() << "a fling " << flick.name << ", change " << static_cast<int>(change));
            modelClient(12, { 6, 30 });
            m_client->implemented.insert(LGridSelector::scrollViewDidEndDecelerating);
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 400, 300));
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            m_client->onCall = [&](const std::string& call) {
                if (call != "didEndDecelerating" || m_changeInsideACell)
                    return;
                m_changeInsideACell = [this, change] {
                    if (change == Change::SectionShrinks)
                        m_rowIds[1].resize(3);
                    else if (change == Change::ColumnArrivesAtZero)
                        m_columnIds.insert(m_columnIds.begin(), m_nextId++);
                    dataChanged();
                };
            };
            auto thrown = exceptionThrownBy([&] {
                Finger finger(CGPointMake(200, 150));
                finger.moveBy(flick.dx, flick.dy, 3, 0.016);
                finger.lift();
                m_clock.advance(4);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_FALSE(m_changeInsideACell) << "the fling's end asked for no cell";
            m_client->onCall = nullptr;
            m_changeInsideACell = nullptr;
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// Two sections collapse or expand together and the client reloads meanwhile: the reload waits for
// the last slide's end, and the news of the first toggle's end waits for the reload, which tells
// it once its data is in. Told it, the client scrolls (to the end of the content, or halfway down
// it). Once all is still the window holds the rows in sight at the new offset.
TEST_F(LatticeGridClientAnswerTest, AScrollFromInsideTheNewsOfAToggleTheReloadTellsLaysTheWindowOut)
{
    for (bool collapse : { true, false }) {
        for (double to : { 1.0, 0.5 }) {
            SCOPED_TRACE(testing::Message() << (collapse ? "two sections collapse" : "two sections expand")
                                            << ", the client scrolls to " << to << " of the content");
            modelClient(6, { 6, 12, 40 });
            m_client->implemented.insert({ LGridSelector::latticeGridDidCollapseSectionAtIndex,
                LGridSelector::latticeGridDidExpandSectionAtIndex });
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 400, 300));
            if (!collapse) {
                grid->setSectionAtIndexAsCollapsed(0, true);
                grid->setSectionAtIndexAsCollapsed(1, true);
                m_clock.advance(2);
                drainAll();
            }
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            bool scrolled = false;
            m_client->onCall = [&](const std::string& call) {
                if (scrolled || call != (collapse ? "didCollapse 0" : "didExpand 0"))
                    return;
                scrolled = true;
                CGSize content = grid->contentSize();
                grid->setContentOffset(CGPointMake(0, (content.height - 300) * to));
            };
            auto thrown = exceptionThrownBy([&] {
                grid->setSectionAtIndexAsCollapsed(0, collapse);
                m_clock.advance(0.1);
                drainAll();
                grid->setSectionAtIndexAsCollapsed(1, collapse);
                grid->reload();
                m_clock.advance(3);
                drainAll();
            });
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_TRUE(scrolled);
            m_client->onCall = nullptr;
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// The door's answer says what came of a question: answered, not asked (the door shut, a reload
// held for a section's collapse), or answered as the client asked for a reload from inside it. The
// client drops section 1 to 3 rows and reloads from inside its answer for a cell out of the
// window, for the counts of whether its data has a place, or for whether an edit may begin: the
// door answers that the client reloaded (no "no cell", no "no"), the grid asks nothing on the
// counts it holds until the reload has run, and then every cell shows the new data in its place.
// The answer gives its value to no caller that does not say which of the three it takes: it
// converts neither to the value nor to bool, and a call that drops it does not compile.
TEST_F(LatticeGridClientAnswerTest, TheDoorsAnswerSaysWhetherTheClientAnsweredWasNotAskedOrReloaded)
{
    static_assert(!std::is_convertible_v<LGridAnswer<Ref<LGridCell>>, Ref<LGridCell>>);
    static_assert(!std::is_constructible_v<bool, LGridAnswer<Ref<LGridCell>>>);
    static_assert(!std::is_constructible_v<bool, LGridAnswer<bool>>);
    static_assert(!std::is_constructible_v<bool, LGridAnswer<void>>);
    struct Question {
        const char* name;
        // The call of the client's the reload comes from inside.
        const char* reloadsInside;
        std::function<LGridAsked(const Ref<LatticeGrid>&)> ask;
    };
    const Question questions[] = {
        { "a cell out of the window", "cellFor {c:5,r:1,s:0}",
            [](const Ref<LatticeGrid>& g) {
                return LatticeGridTestSeam::manager(g)->loadAndRetrieveCellAtColAtRow(5, LGridRowMake(1, 0)).asked();
            } },
        { "the counts of a place", "rowsIn",
            [](const Ref<LatticeGrid>& g) {
                return LatticeGridTestSeam::manager(g)->dataSourceHasColumnAtRow(0, LGridRowMake(1, 1)).asked();
            } },
        { "whether an edit may begin", "shouldBeginEditing",
            [](const Ref<LatticeGrid>& g) {
                auto cell = std::dynamic_pointer_cast<LGridTextInputCell>(g->visibleCellAtColAndRow(1, row(1, 0)));
                return g->cellClient().shouldBeginEditingAutoCell(cell).asked();
            } },
    };
    enum class Client { Answers, DoorShut, ReloadsInside };
    for (const auto& question : questions) {
        for (auto how : { Client::Answers, Client::DoorShut, Client::ReloadsInside }) {
            SCOPED_TRACE(testing::Message() << question.name << ", "
                                            << (how == Client::Answers           ? "the client answers"
                                                       : how == Client::DoorShut ? "the door is shut"
                                                                                 : "the client reloads inside"));
            modelClient(6, { 6, 12 });
            m_client->implemented.insert(LGridSelector::latticeGridShouldBeginEditingAutoCell);
            auto grid = hostedGrid(m_client, CGRectMake(0, 0, 420, 340));
            ASSERT_THAT(problems(grid), testing::IsEmpty());
            bool reloaded = false;
            std::vector<std::string> askedWhileShut;
            m_client->onCall = [&](const std::string& call) {
                if (how == Client::ReloadsInside && !reloaded && call.rfind(question.reloadsInside, 0) == 0) {
                    reloaded = true;
                    m_rowIds[1].resize(3);
                    dataChanged();
                    grid->reload();
                } else if (reloaded && !grid->mayAskClient()) {
                    askedWhileShut.push_back(call);
                }
            };
            if (how == Client::DoorShut) {
                grid->setSectionAtIndexAsCollapsed(0, true);
                grid->reload();
                ASSERT_FALSE(grid->mayAskClient());
            }
            auto before = m_client->calls.size();
            LGridAsked asked = question.ask(grid);
            switch (how) {
            case Client::Answers:
                EXPECT_EQ(asked, LGridAsked::answered);
                break;
            case Client::DoorShut:
                EXPECT_EQ(asked, LGridAsked::notAsked);
                EXPECT_EQ(m_client->calls.size(), before) << "asked: " << m_client->calls.back();
                break;
            case Client::ReloadsInside:
                EXPECT_TRUE(reloaded);
                EXPECT_EQ(asked, LGridAsked::clientReloaded);
                EXPECT_FALSE(grid->mayAskClient()) << "the reload waits for the question's end";
                // A layout pass and a scroll meanwhile ask nothing on the counts the grid holds.
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
                grid->setContentOffset(CGPointMake(0, 200));
                EXPECT_THAT(askedWhileShut, testing::IsEmpty());
                break;
            }
            m_client->onCall = nullptr;
            expectEveryCellInPlaceOnceStill(grid);
            m_client = nullptr;
            TearDown();
            SetUp();
        }
    }
}
