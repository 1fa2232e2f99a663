#include "grid/LGridClientAsks.h"

#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGrid.h"

LGridClientAsks::LGridClientAsks(const Ref<LGridDataSourceDelegateManager>& manager)
    : m_manager(manager)
{
}

bool LGridClientAsks::ask(
    std::string_view selector, const std::function<void(LGridDelegate&, const Ref<LatticeGrid>&)>& call) const
{
    auto manager = m_manager;
    auto delegate = manager ? manager->askableDelegate() : nullptr;
    auto grid = manager ? manager->owningGrid() : nullptr;
    if (!delegate || !grid || !delegate->respondsToSelector(selector))
        return false;
    call(*delegate, grid);
    return true;
}

bool LGridClientAsks::decidesDragDirection()
{
    return ask(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord, [](auto&, auto&) {});
}

int32_t LGridClientAsks::permittedDragDirectionForCellAtCoord(const Ref<LGridCoord>& coord)
{
    // A client that cannot be asked now lets no drag begin.
    int32_t answer = 0;
    ask(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridPermittedDragDirectionForCellAtCoord(grid, coord ? coord->copy() : nullptr);
    });
    return answer;
}

Ref<UIImage> LGridClientAsks::arrowImageForOrientationForCellAtCoord(int32_t orientation, const Ref<LGridCoord>& coord)
{
    Ref<UIImage> answer;
    ask(LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridArrowImageForOrientationForCellAtCoord(
            grid, orientation, coord ? coord->copy() : nullptr);
    });
    return answer;
}

void LGridClientAsks::rowHasBeenSwitchedWithRow(LGridRow from, LGridRow to)
{
    ask(LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridRowHasBeenSwitchedWithRow(grid, from, to); });
}

void LGridClientAsks::colAtIndexHasBeenSwitchedWithColAtIndex(int32_t from, int32_t to)
{
    ask(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex, [&](LGridDelegate& delegate, auto& grid) {
        delegate.latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(grid, from, to);
    });
}

void LGridClientAsks::willEndReorderingRow(LGridRow row)
{
    ask(LGridSelector::latticeGridWillEndReorderingRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillEndReorderingRow(grid, row); });
}

void LGridClientAsks::didEndReorderingRow(LGridRow row)
{
    ask(LGridSelector::latticeGridDidEndReorderingRow,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridDidEndReorderingRow(grid, row); });
}

void LGridClientAsks::willEndReorderingColumnAtIndex(uint32_t column)
{
    ask(LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillEndReorderingColumnAtIndex(grid, column); });
}

void LGridClientAsks::didEndReorderingColumnAtIndex(uint32_t column)
{
    ask(LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridDidEndReorderingColumnAtIndex(grid, column); });
}

bool LGridClientAsks::shouldBeginResizingColumnAtIndex(uint32_t column)
{
    bool answer = true;
    ask(LGridSelector::latticeGridShouldBeginResizingColumnAtIndex, [&](LGridDelegate& delegate, auto& grid) {
        answer = delegate.latticeGridShouldBeginResizingColumnAtIndex(grid, column);
    });
    return answer;
}

void LGridClientAsks::willBeginResizingColumnAtIndex(uint32_t column)
{
    ask(LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridWillBeginResizingColumnAtIndex(grid, column); });
}

void LGridClientAsks::willResizeColumnAtIndexFromWidthToWidthWithXCenter(
    uint32_t column, float from, float to, float xCenter)
{
    ask(LGridSelector::latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter(grid, column, from, to, xCenter);
        });
}

std::optional<float> LGridClientAsks::widthForResizingColAtIndexWithCurrentWidthTargetWidth(
    uint32_t column, float current, float target)
{
    std::optional<float> answer;
    ask(LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            answer = delegate.latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth(
                grid, column, current, target);
        });
    return answer;
}

void LGridClientAsks::didResizeColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    ask(LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth, [&](LGridDelegate& delegate, auto& grid) {
        delegate.latticeGridDidResizeColumnAtIndexFromWidthToWidth(grid, column, from, to);
    });
}

void LGridClientAsks::willEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    ask(LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridWillEndResizingColumnAtIndexFromWidthToWidth(grid, column, from, to);
        });
}

void LGridClientAsks::didEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to)
{
    ask(LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
        [&](LGridDelegate& delegate, auto& grid) {
            delegate.latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(grid, column, from, to);
        });
}
