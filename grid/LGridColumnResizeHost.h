#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstdint>

class LGridMultiTouchRecognizer;
class UIView;

// What a column resize needs of its grid, and all it reaches of it: the two fingers' gesture and
// where they stand among the columns, the geometry of the columns and the first cells shown,
// the content to snapshot, and the columns' new widths. `LatticeGrid` implements it and hands it
// to its `LGridColumnResize`, with the questions the resize puts to the client
// (LGridColumnResizeClient).
//
// Main thread only.
class LGridColumnResizeHost : public LGridInteractionHost {
public:
    // The gesture and the column edges under its fingers.
    virtual bool canResizeColumnsViaPinch() const = 0;
    virtual const Ref<LGridMultiTouchRecognizer>& resizeGesture() const = 0;
    virtual void retrieveTouchesFromGesture(float touches[2], const Ref<LGridMultiTouchRecognizer>& recognizer) = 0;
    // A column edge a touch snaps to: the column after it and its x.
    struct ColumnBoundary {
        int32_t column;
        float x;
    };
    // The column edges the two touches snap to; false also when no column is visible: there is
    // no boundary to snap to.
    virtual bool touchesToColumns(const float touches[2], ColumnBoundary boundaries[2]) = 0;

    // The view, its content and what it shows.
    virtual CGRect viewBounds() const = 0;
    virtual CGPoint contentOffset() const = 0;
    virtual const Ref<UIView>& masterContent() const = 0;
    // Hides (shows again) the headers of the sections in sight, which a snapshot leaves out.
    virtual void setSectionHeadersHidden(bool hidden) = 0;
    virtual LGridRow firstVisibleRow() const = 0;
    virtual Ref<LGridCell> firstVisibleCell() = 0;
    virtual Ref<LGridCell> lastVisibleCell() = 0;
    virtual Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) = 0;
    // The cell of `column` in the first row shown, loaded when needed, while the window holds
    // the column; null when it does not (the client scrolled the column out of sight from inside
    // the resize's news): the window's rows keep cells of its own columns alone.
    virtual Ref<LGridCell> cellOfColumnInWindow(int32_t column) = 0;
    // Hides (shows) the column's cells in the window's rows; a column the window does not hold
    // has none loaded to hide.
    virtual void setCellsInColAsHidden(int32_t column, bool hidden) = 0;

    // The columns' geometry.
    virtual float widthOfLeftBorder() const = 0;
    virtual double widthOfColumnsBefore(int32_t column) = 0;
    virtual float minimumWidthForColumnAtIndex(int32_t column) = 0;
    // The column keeps `width` in a style of its own, and the columns are measured again.
    virtual void setColumnWidth(int32_t column, float width) = 0;
    virtual void reloadInternal(bool internal) = 0;

protected:
    ~LGridColumnResizeHost() = default;
};
