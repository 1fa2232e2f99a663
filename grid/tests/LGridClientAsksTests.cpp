/*
 * Puts every question and notice in a table through the grid's client-asking object, first with a
 * client that answers, then with one that answers none, then while a reload is held back. Each row
 * states what the client should hear and what the caller should get when it is asked and when it
 * is not. The fake client writes down its calls, so silence can be checked as well as speech. A
 * second test covers drag directions outside the known range, which are turned into no answer and
 * logged once.
 */
#include "grid/LGridClientAsks.h"

#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/LogCapture.h"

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
    // One row of the table. Answers of different types are all turned into strings so that a
    // single loop can compare them.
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
    // Adapts a notice, which returns nothing, to the table's string-returning form by answering
    // with an empty string. The callable is captured by value because the returned lambda outlives
    // this call's parameter.
    auto told = [](auto tell) {
        return [tell](LGridClientAsks& asks) {
            tell(asks);
            return std::string();
        };
    };
    // Several methods serve two selectors through a flag. For selection, true goes to the select
    // form and false to the deselect form; for sections, true goes to expand and false to
    // collapse. Each direction therefore has a row of its own, which would catch a flag passed the
    // wrong way round. The first two rows share one selector: the first only learns whether the
    // client answers it, and so leaves no call behind.
    const Ask asks[] = {
        { "whether it decides drag directions", LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
            [](LGridClientAsks& a) { return std::string(a.decidesDragDirection() ? "yes" : "no"); }, "", "yes", "no" },
        { "a drag's directions", LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
            [&](LGridClientAsks& a) {
                // "none" is kept apart from "0" on purpose. A client that is not asked yields
                // direction 0, an actual value, while an empty result stands for an answer outside
                // the known range.
                auto direction = a.permittedDragDirectionForCellAtCoord(coord);
                return direction ? std::to_string(*direction) : std::string("none");
            },
            "permittedDragDirection " + coord->description(), "2", "0" },
        { "an arrow's image", LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord,
            [&](LGridClientAsks& a) {
                // Only the presence of an image is compared, which is enough to tell the client's
                // answer from the empty default.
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
                // The result is empty when the client is not asked, so the caller can tell "no
                // opinion" from a width. The client's 120 differs from both the current 100 and
                // the target 150, so it cannot be mistaken for either.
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
        { "a cell's style", LGridSelector::latticeGridAlterStyleBeforeApplyingToCellAtCoord,
            told([&](LGridClientAsks& a) { a.alterStyleBeforeApplyingToCellAtCoord(LGridCellStyle::init(), coord); }),
            "alterStyle " + coord->description(), "", "" },
        { "whether a cell may be selected", LGridSelector::latticeGridShouldSelectCellAtCoord,
            [&](LGridClientAsks& a) { return std::string(a.shouldSelectCellAtCoord(true, coord) ? "yes" : "no"); },
            "shouldSelect " + coord->description(), "no", "yes" },
        { "whether a cell may be deselected", LGridSelector::latticeGridShouldDeselectCellAtCoord,
            [&](LGridClientAsks& a) { return std::string(a.shouldSelectCellAtCoord(false, coord) ? "yes" : "no"); },
            "shouldDeselect " + coord->description(), "no", "yes" },
        { "a cell's selection begins", LGridSelector::latticeGridWillSelectCellAtCoord,
            told([&](LGridClientAsks& a) { a.willSelectCellAtCoord(true, coord); }),
            "willSelect " + coord->description(), "", "" },
        { "a cell was selected", LGridSelector::latticeGridDidSelectCellAtCoord,
            told([&](LGridClientAsks& a) { a.didSelectCellAtCoord(true, coord); }), "didSelect " + coord->description(),
            "", "" },
        { "a cell's deselection begins", LGridSelector::latticeGridWillDeselectCellAtCoord,
            told([&](LGridClientAsks& a) { a.willSelectCellAtCoord(false, coord); }),
            "willDeselect " + coord->description(), "", "" },
        { "a cell was deselected", LGridSelector::latticeGridDidDeselectCellAtCoord,
            told([&](LGridClientAsks& a) { a.didSelectCellAtCoord(false, coord); }),
            "didDeselect " + coord->description(), "", "" },
        { "an arrow's offset", LGridSelector::latticeGridOffsetForArrowImageWithOrientationForCellAtCoord,
            [&](LGridClientAsks& a) {
                // The coordinates are cut to whole numbers so that the text reads "3,-4" and not a
                // row of decimals. Without an answer the offset is zero on both axes.
                CGPoint offset = a.offsetForArrowImageWithOrientationForCellAtCoord(2, coord);
                return std::to_string(static_cast<int>(offset.x)) + "," + std::to_string(static_cast<int>(offset.y));
            },
            "arrowOffset 2 " + coord->description(), "3,-4", "0,0" },
        { "whether a section may collapse", LGridSelector::latticeGridShouldCollapseSectionAtIndex,
            [](LGridClientAsks& a) { return std::string(a.shouldToggleSectionAtIndex(1, false) ? "yes" : "no"); },
            "shouldCollapse 1", "no", "yes" },
        { "whether a section may expand", LGridSelector::latticeGridShouldExpandSectionAtIndex,
            [](LGridClientAsks& a) { return std::string(a.shouldToggleSectionAtIndex(1, true) ? "yes" : "no"); },
            "shouldExpand 1", "no", "yes" },
        { "a section's collapse begins", LGridSelector::latticeGridWillCollapseSectionAtIndex,
            told([](LGridClientAsks& a) { a.willToggleSectionAtIndex(1, false); }), "willCollapse 1", "", "" },
        { "a section's expansion begins", LGridSelector::latticeGridWillExpandSectionAtIndex,
            told([](LGridClientAsks& a) { a.willToggleSectionAtIndex(1, true); }), "willExpand 1", "", "" },
    };
    // A 2 x 2 image is all the arrow question needs, since any non-null answer will do. It has to
    // be fetched before the context is ended, because it is read from the current context.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    // Two separate reasons for silence are tested: a client that implements nothing, and a client
    // that implements everything but may not be asked for the moment. Callers must get the same
    // default in both.
    enum class State { MayAsk, DoesNotAnswer, ReloadHeld };
    for (State state : { State::MayAsk, State::DoesNotAnswer, State::ReloadHeld }) {
        SCOPED_TRACE(state == State::MayAsk     ? "the grid may ask a client that answers"
                : state == State::DoesNotAnswer ? "the client answers none of them"
                                                : "a client reload is held for a collapse");
        auto client = FakeGridClient::make(4, { 8, 8 });
        // These answers are set to differ from the defaults: 2 where the default is 0, and a
        // refusal where it is permission. An answer therefore shows whether it came from the
        // client or from the fallback.
        client->permittedDragDirection = 2;
        client->allowResizing = false;
        client->resizeWidth = 120;
        client->arrowImage = image;
        client->allowSelection = false;
        client->allowDeselection = false;
        client->allowToggle = false;
        client->arrowOffset = CGPointMake(3, -4);
        client->noteAlterStyle = true;
        // A client whose reload is held implements the selectors as well, so its silence can come
        // only from the grid's state.
        if (state != State::DoesNotAnswer) {
            for (const auto& a : asks)
                client->implemented.insert(a.selector);
        }
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        if (state == State::ReloadHeld) {
            grid->setSectionAtIndexAsCollapsed(1, true);
            // The reload arrives while section 1 is still collapsing, so it has to wait, and until
            // it has run the grid may not question its client.
            grid->reload();
            // Without this state the rows below would be testing an ordinary grid, so the test
            // stops here if it was not reached.
            ASSERT_FALSE(grid->mayAskClient());
        }
        // Built on the grid's own data-source manager, which the test seam gives access to, so it
        // is subject to the same permission as the grid.
        LGridClientAsks clientAsks(LatticeGridTestSeam::manager(grid));
        for (const auto& a : asks) {
            SCOPED_TRACE(a.name);
            // Clears the calls made during layout and by the previous row, so that the list
            // afterwards belongs to this row alone.
            client->calls.clear();
            std::string answer = a.ask(clientAsks);
            if (state == State::MayAsk) {
                EXPECT_EQ(answer, a.answered);
                // An empty note marks a question the fake answers without recording it, so here an
                // empty list is expected beside a real answer.
                if (a.heard.empty())
                    EXPECT_TRUE(client->calls.empty());
                else
                    EXPECT_EQ(client->calls, std::vector<std::string> { a.heard });
            } else {
                EXPECT_EQ(answer, a.unanswered);
                // The streamed text is evaluated only when the check fails, and then the list has
                // a first element, so front() is never called on an empty list.
                EXPECT_TRUE(client->calls.empty()) << "heard: " << client->calls.front();
            }
        }
        // Moves the test clock on and runs what is pending, so that the collapse and the reload
        // waiting for it are not left over when the next state begins.
        m_clock.advance(2);
        drainAll();
    }
}

// A drag direction the client answers outside the four it can name (bits 1 columns, 2 rows) is
// none: the drag takes the grid's default instead. It is logged once, however often answered.
TEST_F(LGridClientAsksTest, ADragDirectionOutsideTheKnownOnesIsNoneLoggedOnce)
{
    auto client = FakeGridClient::make(4, { 8 });
    client->implemented.insert(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    LGridClientAsks clientAsks(LatticeGridTestSeam::manager(grid));
    const auto coord = LGridCoord::initWithColumnWithRow(1, LGridRowMake(2, 0));
    // Starts capturing after the layout, so the count at the end covers only what the answers
    // below cause.
    LogCapture log;
    // The expected value is optional because 0 is itself an accepted direction and must not be
    // confused with no answer.
    struct Case {
        int32_t answer;
        std::optional<int32_t> taken;
    };
    // Two bits give the values 0 to 3. 4 is the first value beyond them, and -1 and INT32_MAX lie
    // outside at the far ends. The valid 2 placed after two refused answers shows that a bad
    // answer does not spoil the ones that follow.
    for (const Case& c : { Case { 0, 0 }, Case { 3, 3 }, Case { 4, std::nullopt }, Case { -1, std::nullopt },
             Case { 2, 2 }, Case { INT32_MAX, std::nullopt } }) {
        SCOPED_TRACE(c.answer);
        client->permittedDragDirection = c.answer;
        EXPECT_EQ(clientAsks.permittedDragDirectionForCellAtCoord(coord), c.taken);
    }
    size_t logged = 0;
    // The comparison adds 1 for a message that contains the text and 0 for one that does not.
    for (const auto& message : log.messages())
        logged += message.find("The delegate answered 4 as the permitted drag direction") != std::string::npos;
    EXPECT_EQ(logged, 1u);
    // Three answers are refused, 4, -1 and INT32_MAX, but only the first is logged: the limit is
    // one message in all, not one for each different value.
    EXPECT_EQ(log.messages().size(), 1u);
}
