#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"
#include "grid/LGridColumnResizeClient.h"
#include "grid/LGridColumnResizeHost.h"

#include <cstdint>

class UIGestureRecognizer;
class UIColor;
class UIImageView;
class UIView;

// A column resize: fingers held on the two edges of a column stretch a snapshot of it (the
// floater) between them; when they lift, the new widths go into the column styles and the grid
// lays itself out again.
//
// It owns the resize's state and the floater, and answers each event that can meet a resize;
// its grid keeps one and passes it those events (grid/README.md's table says what each does).
// It reaches the grid's gesture, columns and cells only through the host interface the grid it
// lives in implements (LGridColumnResizeHost), and its client only through the questions it puts
// to it (LGridColumnResizeClient), which pass the data-source manager's door; the grid outlives
// it.
//
// Main thread only.
class LGridColumnResize {
public:
    LGridColumnResize(LGridColumnResizeHost& grid, LGridColumnResizeClient& client);
    LGridColumnResize(const LGridColumnResize&) = delete;
    LGridColumnResize& operator=(const LGridColumnResize&) = delete;

    // Makes the floater, in `colour`, and puts it in `content` (with no size until a resize).
    void addFloaterTo(const Ref<UIView>& content, const Ref<UIColor>& colour);

    // Events.
    // A step of the two fingers' gesture: it begins, moves, ends (a new width) or is cancelled.
    void gestureChanged(const Ref<UIGestureRecognizer>& recognizer);
    // The grid took a new size: the resize ends without a new width.
    void frameChanged() { end(true); }
    // The client reloaded the data, which may have lost or moved the column: the resize ends
    // without a new width.
    void clientReloaded() { end(true); }
    // Every way out of a resize in progress passes here: the column shows again, the floater
    // goes and, with `endGesture`, the two fingers' gesture ends with it (a resize ended that
    // way gives the column no new width).
    void end(bool endGesture);

    // The steps of a resize.
    bool startWithTouches(const float touches[2]);
    void dragWithTouches(const float touches[2]);
    void endWithTouches(const float touches[2]);

    // State.
    bool resizing() const { return m_resizing; }
    int32_t columnIndex() const { return m_columnIndex; }
    const Ref<UIImageView>& floater() const { return m_floater; }

private:
    // The resized column's width and the x of its centre in the content, from the columns'
    // widths: for a column the window does not hold.
    struct Span {
        float width;
        float centre;
    };
    Span columnSpan() const;

    LGridColumnResizeHost& m_grid;
    LGridColumnResizeClient& m_client;
    bool m_resizing { false };
    int32_t m_columnIndex { 0 };
    Ref<UIImageView> m_floater;
};
