// A column resize: the two fingers' gesture that starts, stretches and ends it, and the new
// widths it gives the columns.

#include "grid/LGridColumnResize.h"

#include "foundation/NSString.h"
#include "graphics/CALayer.h"
#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "grid/LGridCell.h"
#include "grid/LGridLayer.h"
#include "grid/LGridMultiTouchRecognizer.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UIImageView.h"

#include <cmath>

LGridColumnResize::LGridColumnResize(LGridColumnResizeHost& grid, LGridColumnResizeClient& client)
    : m_grid(grid)
    , m_client(client)
{
}

void LGridColumnResize::addFloaterTo(const Ref<UIView>& content, const Ref<UIColor>& colour)
{
    m_floater = UIImageView::initWithFrame(CGRectZero);
    m_floater->setAlpha(0.5f);
    m_floater->setBackgroundColor(colour);
    content->addSubview(m_floater);
}

void LGridColumnResize::gestureChanged(const Ref<UIGestureRecognizer>& recognizer)
{
    // The client may drop the grid while it is told of the resize: the grid, and the resize in
    // it, stay until this step is done.
    auto protectedGrid = m_grid.gridView();
    auto gesture = std::dynamic_pointer_cast<LGridMultiTouchRecognizer>(recognizer);
    if (!m_grid.canResizeColumnsViaPinch() || !gesture)
        return;
    auto state = gesture->state();
    bool twoTouches = gesture->touchCount() == 2;
    float touches[2] = { 0, 0 };
    if (twoTouches || state == UIGestureRecognizerStateChanged || state == UIGestureRecognizerStateEnded) {
        m_grid.retrieveTouchesFromGesture(touches, gesture);
        if (touches[0] < 0 || touches[1] - touches[0] > m_grid.viewBounds().size.width) {
            // Fingers past the grid's left edge or wider apart than the grid end the resize
            // without a new width.
            end(false);
            gesture->setEnabled(false);
            gesture->setEnabled(true);
            return;
        }
    }
    if (!m_resizing) {
        if (!twoTouches || (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateChanged))
            return;
        if (startWithTouches(touches)) {
            // Resizing before the first step's news, so that a client ending the resize from
            // inside it (a reload) ends this one.
            m_resizing = true;
            dragWithTouches(touches);
        } else {
            gesture->cancel();
        }
        return;
    }
    if (state == UIGestureRecognizerStateChanged && twoTouches) {
        dragWithTouches(touches);
    } else if (state == UIGestureRecognizerStateEnded) {
        endWithTouches(touches);
        end(false);
    } else if (state == UIGestureRecognizerStateCancelled || state == UIGestureRecognizerStateFailed) {
        end(false);
    }
}

void LGridColumnResize::end(bool endGesture)
{
    // Every way out of a resize shows the column again and takes the floater away.
    if (!m_resizing)
        return;
    m_resizing = false;
    m_floater->setHidden(true);
    m_grid.setCellsInColAsHidden(m_columnIndex, false);
    if (endGesture && m_grid.resizeGesture() && m_grid.resizeGesture()->isEnabled()) {
        m_grid.resizeGesture()->setEnabled(false);
        m_grid.resizeGesture()->setEnabled(true);
    }
}

bool LGridColumnResize::startWithTouches(const float touches[2])
{
    auto protectedGrid = m_grid.gridView();
    LGridColumnResizeHost::ColumnBoundary boundaries[2] {};
    if (!m_grid.touchesToColumns(touches, boundaries))
        return false;
    m_columnIndex = boundaries[0].column;
    auto column = static_cast<uint32_t>(m_columnIndex);
    // A call the client makes from inside the question or the news waits for the gesture's step
    // to end (a reload then ends the resize).
    if (!m_client.shouldBeginResizingColumnAtIndex(column))
        return false;
    m_client.willBeginResizingColumnAtIndex(column);

    // A snapshot of the content without section headers, cropped to the column.
    m_grid.setSectionHeadersHidden(true);
    CGSize size = m_grid.viewBounds().size;
    Ref<UIImage> snapshot;
    if (size.width > 0 && size.height > 0) {
        UIGraphicsBeginImageContextWithOptions(size, false, 1);
        m_grid.masterContent()->layer()->renderInContext(UIGraphicsGetCurrentContext());
        snapshot = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    m_grid.setSectionHeadersHidden(false);
    auto first = m_grid.firstVisibleCell();
    auto last = m_grid.lastVisibleCell();
    CGPoint offset = m_grid.contentOffset();
    if (snapshot && first && last) {
        CGRect crop = CGRectMake(boundaries[0].x - offset.x, first->frame().origin.y - offset.y,
            boundaries[1].x - boundaries[0].x,
            last->frame().origin.y - first->frame().origin.y + last->frame().size.height);
        if (auto cropped = CGImageCreateWithImageInRect(snapshot->CGImage(), crop))
            m_floater->setImage(UIImage::imageWithCGImage(cropped));
    }
    m_floater->setHidden(false);
    CGRect floater = m_floater->frame();
    if (auto cell = m_grid.cellOfColumnInWindow(m_columnIndex))
        m_floater->setFrame(
            CGRectMake(cell->frame().origin.x, floater.origin.y, cell->frame().size.width, floater.size.height));
    m_grid.masterContent()->bringSubviewToFront(m_floater);
    m_grid.setCellsInColAsHidden(m_columnIndex, true);
    return true;
}

LGridColumnResize::Span LGridColumnResize::columnSpan() const
{
    double left = m_grid.widthOfColumnsBefore(m_columnIndex);
    auto width = static_cast<float>(m_grid.widthOfColumnsBefore(m_columnIndex + 1) - left);
    return { width, m_grid.widthOfLeftBorder() + static_cast<float>(left) + width / 2 };
}

void LGridColumnResize::dragWithTouches(const float touches[2])
{
    auto protectedGrid = m_grid.gridView();
    CGPoint offset = m_grid.contentOffset();
    auto first = m_grid.firstVisibleCell();
    auto last = m_grid.lastVisibleCell();
    float top = first ? std::max<float>(first->frame().origin.y - offset.y, 0) : 0;
    float height = last ? last->frame().origin.y + last->frame().size.height - offset.y : 0;
    height = std::min<float>(height, m_grid.viewBounds().size.height - top);
    CGRect rect = CGRectMake(std::min(touches[0], touches[1]) - offset.x, top, touches[1] - touches[0], height);
    float border = m_grid.widthOfLeftBorder();
    if (m_columnIndex == 0) {
        rect.origin.x = border;
        rect.size.width = border + touches[1];
    }
    float target = rect.size.width;
    float current = m_floater->bounds().size.width;
    // The column's centre in the view: a column the client scrolled out of the window has no cell
    // to measure, and its place gives it.
    float centre = columnSpan().centre - static_cast<float>(offset.x);
    auto cell = m_grid.cellOfColumnInWindow(m_columnIndex);
    if (cell && cell->owningContentPane())
        centre = cell->owningContentPane()->convertPointToView(cell->center(), m_grid.gridView()).x;
    auto column = static_cast<uint32_t>(m_columnIndex);
    m_client.willResizeColumnAtIndexFromWidthToWidthWithXCenter(column, current, target, centre);
    auto answer = m_client.widthForResizingColAtIndexWithCurrentWidthTargetWidth(column, current, target);
    if (answer) {
        target = *answer;
        rect.size.width = target;
    }
    m_floater->setFrame(rect);
    if (m_columnIndex != 0) {
        CGPoint c = m_floater->center();
        m_floater->setCenter(CGPointMake((touches[0] + touches[1]) / 2 - offset.x, c.y));
    }
    m_client.didResizeColumnAtIndexFromWidthToWidth(column, current, target);
}

void LGridColumnResize::endWithTouches(const float touches[2])
{
    auto protectedGrid = m_grid.gridView();
    int32_t c = m_columnIndex;
    auto column = static_cast<uint32_t>(c);
    auto cell = m_grid.cellOfColumnInWindow(c);
    float oldWidth = cell ? cell->frame().size.width : columnSpan().width;
    float centre = cell ? cell->center().x : columnSpan().centre;
    float leftReference = m_grid.widthOfLeftBorder();
    float newWidth = 0;
    auto setWidth = [&](int32_t index, float width) { m_grid.setColumnWidth(index, width); };
    if (c == 0) {
        newWidth = touches[1];
    } else {
        // The previous column's left edge comes from the column widths: that column may be out
        // of the window (scrolled off, or under the frozen columns), with no cell placed.
        leftReference = m_grid.widthOfLeftBorder() + static_cast<float>(m_grid.widthOfColumnsBefore(c - 1));
        setWidth(c - 1, std::max(std::fabs(touches[0] - leftReference), m_grid.minimumWidthForColumnAtIndex(c - 1)));
        newWidth = std::fabs(touches[1] - touches[0]);
    }
    // A reload the client asks for from inside its news or its answer waits for the step, which
    // tells it nothing more meanwhile (the grid may not ask it), and then ends the resize.
    m_client.willResizeColumnAtIndexFromWidthToWidthWithXCenter(column, oldWidth, newWidth, centre);
    m_client.willEndResizingColumnAtIndexFromWidthToWidth(column, oldWidth, newWidth);
    float minimum = m_grid.minimumWidthForColumnAtIndex(c);
    auto answer = m_client.widthForResizingColAtIndexWithCurrentWidthTargetWidth(column, oldWidth, newWidth);
    if (answer) {
        float width = *answer;
        if (width != newWidth) {
            if (c == 0) {
                LatticeGridLog::logMessageFromSource(
                    "Cannot alter x position of first column.", m_grid.gridView().get());
            } else {
                float previousWidth = m_grid.contentOffset().x + m_floater->center().x - width / 2 - leftReference;
                setWidth(c - 1, std::max(previousWidth, m_grid.minimumWidthForColumnAtIndex(c - 1)));
            }
        }
        if (width < 0) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("The width of column %ld has been set to %f, using %f instead.",
                    static_cast<long>(c), static_cast<double>(width), static_cast<double>(newWidth)),
                m_grid.gridView().get());
        } else {
            newWidth = width;
        }
    }
    if (newWidth <= minimum)
        newWidth = minimum;
    setWidth(c, newWidth);
    m_grid.setCellsInColAsHidden(c, false);
    m_grid.reloadInternal(true);
    m_client.didResizeColumnAtIndexFromWidthToWidth(column, oldWidth, newWidth);
    m_client.didEndResizingColumnAtIndexFromWidthToWidth(column, oldWidth, newWidth);
}
