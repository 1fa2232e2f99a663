#include "grid/LGridClientAsks.h"

#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "grid/LGridCoord.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridTestSupport.h"

#include <functional>
#include <string>
#include <vector>

class LGridClientAsksTest : public GridTest { };

// The questions a line drag and a column resize put to the client, and their news, reach it
// through the data-source manager's door: a client that answers one hears it, with the grid;
// one that does not, or any while the grid may not ask it (a client reload held for a section
// animation), hears nothing, each question answered as though the client had not answered it.
TEST_F(LGridClientAsksTest, EachAskReachesOnlyAClientThatAnswersItWhileTheGridMayAsk)
{
    const auto coord = LGridCoord::initWithColumnWithRow(1, LGridRowMake(2, 0));
    struct Ask {
        const char* name;
        std::string_view selector;
        // Puts the question or tells the news; says what the answer was.
        std::function<std::string(LGridClientAsks&)> ask;
        // What the client hears ("" for a question it answers without a note), what a client
        // that answers says, and what the asks answer when it is not asked.
        std::string heard;
        std::string answered;
        std::string unanswered;
    };
    auto told = [](auto tell) {
        return [tell](LGridClientAsks& asks) {
            tell(asks);
            return std::string();
        };
    };
    const Ask asks[] = {
        { "whether it decides drag directions", LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
            [](LGridClientAsks& a) { return std::string(a.decidesDragDirection() ? "yes" : "no"); }, "", "yes", "no" },
        { "a drag's directions", LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
            [&](LGridClientAsks& a) { return std::to_string(a.permittedDragDirectionForCellAtCoord(coord)); },
            "permittedDragDirection " + coord->description(), "2", "0" },
        { "an arrow's image", LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord,
            [&](LGridClientAsks& a) {
                return std::string(a.arrowImageForOrientationForCellAtCoord(0, coord) ? "an image" : "none");
            },
            "", "an image", "none" },
        { "a row switch", LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
            told([](LGridClientAsks& a) { a.rowHasBeenSwitchedWithRow(LGridRowMake(1, 0), LGridRowMake(2, 0)); }),
            "rowSwitched 1,0 with 2,0", "", "" },
        { "a column switch", LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
            told([](LGridClientAsks& a) { a.colAtIndexHasBeenSwitchedWithColAtIndex(1, 2); }), "colSwitched 1 with 2",
            "", "" },
        { "a row drag's end", LGridSelector::latticeGridWillEndReorderingRow,
            told([](LGridClientAsks& a) { a.willEndReorderingRow(LGridRowMake(2, 0)); }), "willEndReorderingRow 2,0",
            "", "" },
        { "a row drag ended", LGridSelector::latticeGridDidEndReorderingRow,
            told([](LGridClientAsks& a) { a.didEndReorderingRow(LGridRowMake(2, 0)); }), "didEndReorderingRow 2,0", "",
            "" },
        { "a column drag's end", LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
            told([](LGridClientAsks& a) { a.willEndReorderingColumnAtIndex(3); }), "willEndReorderingColumn 3", "",
            "" },
        { "a column drag ended", LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
            told([](LGridClientAsks& a) { a.didEndReorderingColumnAtIndex(3); }), "didEndReorderingColumn 3", "", "" },
        { "whether a resize may begin", LGridSelector::latticeGridShouldBeginResizingColumnAtIndex,
            [](LGridClientAsks& a) { return std::string(a.shouldBeginResizingColumnAtIndex(2) ? "yes" : "no"); },
            "shouldBeginResizing 2", "no", "yes" },
        { "a resize begins", LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
            told([](LGridClientAsks& a) { a.willBeginResizingColumnAtIndex(2); }), "willBeginResizing 2", "", "" },
        { "a resize's step", LGridSelector::latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter,
            told([](LGridClientAsks& a) { a.willResizeColumnAtIndexFromWidthToWidthWithXCenter(2, 100, 150, 250); }),
            "willResize 2 to 150", "", "" },
        { "a resized width", LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth,
            [](LGridClientAsks& a) {
                auto width = a.widthForResizingColAtIndexWithCurrentWidthTargetWidth(2, 100, 150);
                return width ? std::to_string(static_cast<int>(*width)) : std::string("none");
            },
            "", "120", "none" },
        { "a resize's step done", LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
            told([](LGridClientAsks& a) { a.didResizeColumnAtIndexFromWidthToWidth(2, 100, 150); }),
            "didResize 2 to 150", "", "" },
        { "a resize's end", LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
            told([](LGridClientAsks& a) { a.willEndResizingColumnAtIndexFromWidthToWidth(2, 100, 150); }),
            "willEndResizing 2 to 150", "", "" },
        { "a resize ended", LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
            told([](LGridClientAsks& a) { a.didEndResizingColumnAtIndexFromWidthToWidth(2, 100, 150); }),
            "didEndResizing 2 from 100 to 150", "", "" },
    };
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    enum class State { MayAsk, DoesNotAnswer, ReloadHeld };
    for (State state : { State::MayAsk, State::DoesNotAnswer, State::ReloadHeld }) {
        SCOPED_TRACE(state == State::MayAsk     ? "the grid may ask a client that answers"
                : state == State::DoesNotAnswer ? "the client answers none of them"
                                                : "a client reload is held for a collapse");
        auto client = FakeGridClient::make(4, { 8, 8 });
        client->permittedDragDirection = 2;
        client->allowResizing = false;
        client->resizeWidth = 120;
        client->arrowImage = image;
        if (state != State::DoesNotAnswer) {
            for (const auto& a : asks)
                client->implemented.insert(a.selector);
        }
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        if (state == State::ReloadHeld) {
            grid->setSectionAtIndexAsCollapsed(1, true);
            grid->reload();
            ASSERT_FALSE(grid->mayAskClient());
        }
        LGridClientAsks clientAsks(grid->dataSourceDelegateManager());
        for (const auto& a : asks) {
            SCOPED_TRACE(a.name);
            client->calls.clear();
            std::string answer = a.ask(clientAsks);
            if (state == State::MayAsk) {
                EXPECT_EQ(answer, a.answered);
                if (a.heard.empty())
                    EXPECT_TRUE(client->calls.empty());
                else
                    EXPECT_EQ(client->calls, std::vector<std::string> { a.heard });
            } else {
                EXPECT_EQ(answer, a.unanswered);
                EXPECT_TRUE(client->calls.empty()) << "heard: " << client->calls.front();
            }
        }
        m_clock.advance(2);
        drainAll();
    }
}
