/*
 * Turns the grid's questions and news into calls on its delegate. Each such method names a
 * selector, by which the manager can tell whether the delegate answers, and supplies a lambda that
 * makes the matching call with the grid it is given. Questions start from a default held in a
 * local, and the lambda overwrites it; when the lambda does not run, the default is the answer.
 * The locals are captured by reference, so a lambda has to finish before its method returns and
 * must not be stored for later.
 */
#include "grid/LGridClientAsks.h"

#include "foundation/NSString.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"

// A null manager is accepted: decidesDragDirection then says no, and ask reports that nothing was
// asked.
LGridClientAsks::LGridClientAsks(const Ref<LGridDataSourceDelegateManager>& manager)
    : m_manager(manager)
{
}

// The result tells the caller whether the delegate was reached, which a default answer alone
// cannot show. The handle is copied to a local first, so the null check and the call use the same
// manager.
LGridAnswer<void> LGridClientAsks::ask(
    std::string_view selector, const std::function<void(LGridDelegate&, const Ref<LatticeGrid>&)>& call) const
{
    auto manager = m_manager;
    return manager ? manager->askDelegate(selector, call) : LGridAnswer<void>::notAsked();
}

// Tells whether the client has a say in the drag direction at this moment. It is needed beside
// permittedDragDirectionForCellAtCoord, where 0 can mean either that the client forbids the drag
// or that it was not reached. A false here covers both a client without the question and one that
// may not be asked now.
bool LGridClientAsks::decidesDragDirection()
{
    auto manager = m_manager;
    return manager && manager->mayAskClient()
        && manager->delegateAnswers(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord);
}

// There are two kinds of refusal to keep apart: 0 means no direction is permitted, while an empty
// result means the client's number was unusable and the grid's default applies. So 3 comes back as
// 3, both directions, but 4 or -1 comes back empty.
std::optional<int32_t> LGridClientAsks::permittedDragDirectionForCellAtCoord(const Ref<LGridCoord>& coord)
{
    // A client that cannot be asked now lets no drag begin.
    int32_t answer = 0;
    Ref<LatticeGrid> asked;
    tell(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord, [&](LGridDelegate& delegate, auto& grid) {
        // The client gets its own copy of the coordinate, so the caller's object is not the one it
        // holds or changes.
        answer = delegate.latticeGridPermittedDragDirectionForCellAtCoord(grid, coord ? coord->copy() : nullptr);
        // Kept for the log call below. The starting 0 is in range, so the log is reached only
        // after the lambda has run and filled this in.
        asked = grid;
    });
    // The answer is bits of the two directions (1 columns, 2 rows); any other number names no
    // direction the drag knows.
    if (answer >= 0 && answer <= 3)
        return answer;
    // Logged once for the life of this object, since a client that answers wrongly is likely to do
    // so at every drag. Later bad answers still give the empty result, but silently.
    if (!m_loggedUnknownDirection) {
        m_loggedUnknownDirection = true;
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("The delegate answered %d as the permitted drag direction, which is none of 0 "
                                       "to 3; the grid's default permitted direction is taken instead.",
                answer),
            asked.get());
    }
    return std::nullopt;
}

// A null image has two readings that the caller cannot tell apart: the client was not reached, or
// it answered with no image.
Ref<UIImage> LGridClientAsks::arrowImageForOrientationForCellAtCoord(int32_t orientation, const Ref<LGridCoord>& coord)
{
    Ref<UIImage> answer;
    tell(LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridArrowImageForOrientationForCellAtCoord(
            grid, orientation, coord ? coord->copy() : nullptr);
    });
    return answer;
}

// Pure news: no result comes back, so the caller cannot learn from here whether the client heard
// it. The rows go on in the order given, `from` first.
void LGridClientAsks::rowHasBeenSwitchedWithRow(LGridRow from, LGridRow to)
{
    tell(LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridRowHasBeenSwitchedWithRow(grid, from, to); });
}

void LGridClientAsks::colAtIndexHasBeenSwitchedWithColAtIndex(int32_t from, int32_t to)
{
    tell(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex, [&](LGridDelegate& delegate, auto& grid) {
        delegate.latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(grid, from, to);
    });
}

// The news of a reorder's end comes in two halves, this one and didEndReorderingRow. Nothing here
// ties them together or checks their order, so the caller has to send this half before the drag is
// finished and the other half after.
void LGridClientAsks::willEndReorderingRow(LGridRow row)
{
    tell(LGridSelector::latticeGridWillEndReorderingRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillEndReorderingRow(grid, row); });
}

void LGridClientAsks::didEndReorderingRow(LGridRow row)
{
    tell(LGridSelector::latticeGridDidEndReorderingRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridDidEndReorderingRow(grid, row); });
}

// Columns have their own pair of calls, with the same duty on the caller to send them in order.
// The index is passed on unchecked.
void LGridClientAsks::willEndReorderingColumnAtIndex(uint32_t column)
{
    tell(LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillEndReorderingColumnAtIndex(grid, column); });
}

void LGridClientAsks::didEndReorderingColumnAtIndex(uint32_t column)
{
    tell(LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridDidEndReorderingColumnAtIndex(grid, column); });
}

bool LGridClientAsks::shouldBeginResizingColumnAtIndex(uint32_t column)
{
    // Starts as yes, so a client that has no opinion does not block resizing.
    bool answer = true;
    tell(LGridSelector::latticeGridShouldBeginResizingColumnAtIndex, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridShouldBeginResizingColumnAtIndex(grid, column);
    });
    return answer;
}

void LGridClientAsks::willBeginResizingColumnAtIndex(uint32_t column)
{
    tell(LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillBeginResizingColumnAtIndex(grid, column); });
}

// The client is told the widths and the centre but cannot change them through this call. Its
// chance to change a width is widthForResizingColAtIndexWithCurrentWidthTargetWidth.
void LGridClientAsks::willResizeColumnAtIndexFromWidthToWidthWithXCenter(
    uint32_t column, float from, float to, float xCenter)
{
    tell(LGridSelector::latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter(grid, column, from, to, xCenter);
        });
}

// An empty result means the client gave no width, which leaves the choice to the caller. A
// returned 0 is a real answer and must not be treated as empty, so test the optional and not the
// number. The width is not clamped here: with a target of 120 a client may answer 80 or a negative
// number, and either is passed on as it is.
std::optional<float> LGridClientAsks::widthForResizingColAtIndexWithCurrentWidthTargetWidth(
    uint32_t column, float current, float target)
{
    std::optional<float> answer;
    tell(LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            answer = delegate.latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth(
                grid, column, current, target);
        });
    return answer;
}

void LGridClientAsks::didResizeColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    tell(LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth, [&](LGridDelegate& delegate, auto& grid) {
        delegate.latticeGridDidResizeColumnAtIndexFromWidthToWidth(grid, column, from, to);
    });
}

// Takes the same widths as didEndResizingColumnAtIndexFromWidthToWidth, and the caller supplies
// them both times. Neither call remembers anything of the other.
void LGridClientAsks::willEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    tell(LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridWillEndResizingColumnAtIndexFromWidthToWidth(grid, column, from, to);
        });
}

void LGridClientAsks::didEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    tell(LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(grid, column, from, to);
        });
}

// The style itself is handed over and not a copy, because the client's changes to that object are
// the whole result. Callers should therefore pass a style made for this one cell: a shared one
// would carry the change to every cell that uses it.
void LGridClientAsks::alterStyleBeforeApplyingToCellAtCoord(
    const Ref<LGridCellStyle>& style, const Ref<LGridCoord>& coord)
{
    tell(LGridSelector::latticeGridAlterStyleBeforeApplyingToCellAtCoord, [&](LGridDelegate& delegate, auto& grid) {
        delegate.latticeGridAlterStyleBeforeApplyingToCellAtCoord(grid, style, coord);
    });
}

bool LGridClientAsks::shouldSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord)
{
    bool answer = true;
    // The same flag picks the selector and, in the lambda, the method, and the two choices have to
    // agree: the selector is what the client is checked for, so a mismatch could call a method it
    // does not have. A client that answers only the select question leaves deselecting at yes.
    tell(selected ? LGridSelector::latticeGridShouldSelectCellAtCoord
                  : LGridSelector::latticeGridShouldDeselectCellAtCoord,
        [&](LGridDelegate& delegate, auto& grid) {
            answer = selected ? delegate.latticeGridShouldSelectCellAtCoord(grid, coord)
                              : delegate.latticeGridShouldDeselectCellAtCoord(grid, coord);
        });
    return answer;
}

// Selecting and deselecting are separate messages to the client, folded into one function here by
// `selected`. The coordinate is passed on as it is, without the copy that the arrow and drag
// questions make.
void LGridClientAsks::willSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord)
{
    tell(selected ? LGridSelector::latticeGridWillSelectCellAtCoord : LGridSelector::latticeGridWillDeselectCellAtCoord,
        [&](LGridDelegate& delegate, auto& grid) {
            if (selected)
                delegate.latticeGridWillSelectCellAtCoord(grid, coord);
            else
                delegate.latticeGridWillDeselectCellAtCoord(grid, coord);
        });
}

void LGridClientAsks::didSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord)
{
    tell(selected ? LGridSelector::latticeGridDidSelectCellAtCoord : LGridSelector::latticeGridDidDeselectCellAtCoord,
        [&](LGridDelegate& delegate, auto& grid) {
            if (selected)
                delegate.latticeGridDidSelectCellAtCoord(grid, coord);
            else
                delegate.latticeGridDidDeselectCellAtCoord(grid, coord);
        });
}

CGPoint LGridClientAsks::offsetForArrowImageWithOrientationForCellAtCoord(
    int32_t orientation, const Ref<LGridCoord>& coord)
{
    // Zero leaves the arrow unmoved when the client is not reached.
    CGPoint answer = CGPointZero;
    tell(LGridSelector::latticeGridOffsetForArrowImageWithOrientationForCellAtCoord,
        [&](LGridDelegate& delegate, auto& grid) {
            answer = delegate.latticeGridOffsetForArrowImageWithOrientationForCellAtCoord(
                grid, orientation, coord ? coord->copy() : nullptr);
        });
    return answer;
}

// Gives one of three outcomes. A client that was asked has its own answer returned; one that lacks
// the question counts as having said yes; and when there is no manager, or the client may not be
// asked, the result still says not asked, so the caller can tell a postponed question from a
// permission.
LGridAnswer<bool> LGridClientAsks::shouldBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell)
{
    bool answer = true;
    auto asked = ask(LGridSelector::latticeGridShouldBeginEditingAutoCell, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridShouldBeginEditingAutoCell(grid, cell);
    });
    // A client without the question lets every edit begin; one the door was shut on is asked nothing.
    auto manager = m_manager;
    // wasNotAsked alone does not say why, so mayAskClient is read as well to separate a missing
    // method from a shut door.
    if (asked.wasNotAsked() && manager && manager->mayAskClient())
        return LGridAnswer<bool>::answered(true);
    return asked.with(answer);
}

LGridAnswer<void> LGridClientAsks::willBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell)
{
    // The news goes by its older name only to a client without the newer one: not to one the door
    // was shut on.
    auto manager = m_manager;
    // The name is chosen before asking and not by retrying after a failure, because a failed ask
    // looks the same for a missing method and a shut door. One name is used per call, so a client
    // that has both hears the edit announced once. A null manager also takes this branch, where
    // ask reports not asked.
    if (!manager || manager->delegateAnswers(LGridSelector::latticeGridWillBeginEditingAutoCell))
        return ask(LGridSelector::latticeGridWillBeginEditingAutoCell,
            [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillBeginEditingAutoCell(grid, cell); });
    return ask(LGridSelector::latticeGridWillCommenceEditingAutoCell,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillCommenceEditingAutoCell(grid, cell); });
}

// Expanding and collapsing are independent questions: a client may refuse one and leave the other
// at its default of yes. As with selection, the selector and the method called must be switched by
// the same flag.
bool LGridClientAsks::shouldToggleSectionAtIndex(uint32_t index, bool expanding)
{
    bool answer = true;
    tell(expanding ? LGridSelector::latticeGridShouldExpandSectionAtIndex
                   : LGridSelector::latticeGridShouldCollapseSectionAtIndex,
        [&](LGridDelegate& delegate, auto& grid) {
            answer = expanding ? delegate.latticeGridShouldExpandSectionAtIndex(grid, index)
                               : delegate.latticeGridShouldCollapseSectionAtIndex(grid, index);
        });
    return answer;
}

// Sends news only and does not consult shouldToggleSectionAtIndex, so the caller has to ask that
// first and stop on a no.
void LGridClientAsks::willToggleSectionAtIndex(uint32_t index, bool expanding)
{
    tell(expanding ? LGridSelector::latticeGridWillExpandSectionAtIndex
                   : LGridSelector::latticeGridWillCollapseSectionAtIndex,
        [&](LGridDelegate& delegate, auto& grid) {
            if (expanding)
                delegate.latticeGridWillExpandSectionAtIndex(grid, index);
            else
                delegate.latticeGridWillCollapseSectionAtIndex(grid, index);
        });
}
