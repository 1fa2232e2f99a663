#pragma once

#include "grid/LatticeGrid.h"
#include "grid/NSValue+LGridRow.h"
#include "uikit/UIDevice.h"

#include <functional>
#include <string>
#include <vector>

// The events that can meet an interaction in progress on a grid, each sent as a client or the
// system sends it, for tables of what each does to that interaction.
struct GridEvent {
    std::string name;
    std::function<void(LatticeGrid&)> send;
    // Whether it ends a line drag or a column resize in progress: both end on the events after
    // which the line they hold may no longer be where it was, and go on through the others.
    bool endsADragOrResize;
};

// Every such event but a tap and the steps of the interaction's own gesture. The frame change
// keeps the width, so that no column stretches; the reloaded rows are row 4 of section 0 and
// row 3, the row the tables hold, and the reloaded column is column 0; the section animation
// that starts and ends is one the grid is told of, as a collapse tells it; the scroll goes 20
// points down.
inline std::vector<GridEvent> gridEvents()
{
    return {
        { "a new frame size",
            [](LatticeGrid& grid) {
                CGRect frame = grid.frame();
                grid.setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height + 20));
            },
            true },
        { "an orientation notification", [](LatticeGrid& grid) { grid.orientationChanged(); }, true },
        { "a half turn (the orientation notification, no new frame)",
            [](LatticeGrid&) {
                auto device = UIDevice::currentDevice();
                device->setOrientation(device->orientation() == UIDeviceOrientationPortraitUpsideDown
                        ? UIDeviceOrientationPortrait
                        : UIDeviceOrientationPortraitUpsideDown);
            },
            true },
        { "a client reload", [](LatticeGrid& grid) { grid.reload(); }, true },
        { "a layout pass",
            [](LatticeGrid& grid) {
                grid.setNeedsLayout();
                grid.layoutIfNeeded();
            },
            false },
        { "a reload of one row",
            [](LatticeGrid& grid) {
                grid.reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(4, 0)) }));
            },
            false },
        { "a reload of the held row (row 3 of section 0)",
            [](LatticeGrid& grid) {
                grid.reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(3, 0)) }));
            },
            false },
        { "a reload of one column (column 0)",
            [](LatticeGrid& grid) { grid.reloadColsAtIndices(Value::array({ Value(0) })); }, false },
        { "a section animation starting", [](LatticeGrid& grid) { grid.sectionAnimationWillStart(); }, false },
        { "a section animation that starts and ends",
            [](LatticeGrid& grid) {
                grid.sectionAnimationWillStart();
                grid.sectionAnimationDidEnd(true);
            },
            false },
        { "a scroll", [](LatticeGrid& grid) { grid.setContentOffset(CGPointMake(0, 20)); }, false },
    };
}
