/*
 * Creates the arrow and places it on a cell. The base position comes from the orientation and the
 * cell's size, the grid's client may then shift it, and the arrow is finally framed and added as
 * the cell's front subview.
 */
#include "grid/LGridReorderArrow.h"

#include "grid/LGridCell.h"
#include "grid/LGridCellClient.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCoord.h"

Ref<LGridReorderArrow> LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(
    int32_t orientation, const Ref<UIImage>& image, bool userControlsOrientation)
{
    auto arrow = makeView<LGridReorderArrow>(CGRectZero);
    arrow->initialiseArrow(orientation, image, userControlsOrientation);
    return arrow;
}

void LGridReorderArrow::addToCell(const Ref<LGridCell>& cell)
{
    if (!cell)
        return;
    CGSize size = cell->frame().size;
    CGPoint origin {};
    // In a 100 x 40 cell, orientations 0 to 3 give (40, 0), (40, 20), (0, 10) and (80, 10); any
    // other value stays at (0, 0).
    switch (orientation()) {
    case 0:
        origin = CGPointMake(size.width / 2 - 10, 0);
        break;
    case 1:
        origin = CGPointMake(size.width / 2 - 10, size.height - 20);
        break;
    case 2:
        origin = CGPointMake(0, size.height / 2 - 10);
        break;
    case 3:
        origin = CGPointMake(size.width - 20, size.height / 2 - 10);
        break;
    default:
        break;
    }
    // A cell without a grid or a coordinate keeps the unshifted position.
    auto grid = cell->owningGrid();
    if (grid && cell->gridCoord()) {
        CGPoint offset
            = grid->cellClient().offsetForArrowImageWithOrientationForCellAtCoord(orientation(), cell->gridCoord());
        origin.x += offset.x;
        origin.y += offset.y;
    }
    setFrame(CGRectMake(origin.x, origin.y, 20, 20));
    setCellSize(size);
    cell->addSubview(self<LGridReorderArrow>());
    cell->bringSubviewToFront(self<LGridReorderArrow>());
}
