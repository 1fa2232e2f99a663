#include "grid/LatticeGrid.h"

#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"

#include <gmock/gmock.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    enum class CallBack { Reload, Collapse, Scroll, Select };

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
        return client;
    }
    Ref<LatticeGrid> newsGrid(const Ref<FakeGridClient>& client)
    {
        auto grid = hostedGrid(client, CGRectMake(0, 0, 420, 340));
        grid->setDefaultPermittedDragDirection(3);
        grid->setCanResizeColumnsViaPinch(true);
        return grid;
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
        }
        return "";
    }

    // The text of the exception `run` throws, or nothing.
    static std::optional<std::string> exceptionOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const NSException& e) {
            return "NSException " + e.name() + ": " + e.reason();
        } catch (const std::exception& e) {
            return std::string("exception: ") + e.what();
        }
        return std::nullopt;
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
    auto thrown = exceptionOf([&] {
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
            auto thrown = exceptionOf([&] {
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
                case Gesture::ColumnDrag: {
                    Finger finger(centreOf(grid, 1, row(1, 0)));
                    finger.hold(0.6);
                    finger.moveBy(130, 0, 9, 0.05);
                    finger.lift();
                    break;
                }
                case Gesture::Resize: {
                    CGRect frame = windowFrameOf(grid, 1, row(1, 0));
                    CGFloat y = frame.origin.y + frame.size.height / 2;
                    TwoFingers fingers(
                        CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
                    fingers.hold(0.3);
                    fingers.spread(40, 4, 0.02);
                    fingers.lift();
                    break;
                }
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
