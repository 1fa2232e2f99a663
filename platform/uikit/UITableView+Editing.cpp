// UITableView: editing mode, and deleting rows by touch: the delete controls, the delete button,
// the swipe that shows it outside editing mode and the touch elsewhere that hides it.
#include "uikit/UITableView.h"

#include "foundation/ThreadChecks.h"
#include "uikit/UIButton.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UITableViewInternal.h"
#include "uikit/UITouch.h"

#include <cmath>
#include <utility>

using UITableViewInternal::toIndexPath;

namespace {
// How far a finger travels before a stroke counts as a swipe, and how far before it is judged
// to run some other way; the steepest a swipe may run (tan 30 degrees).
constexpr CGFloat kSwipeDistance = 50;
constexpr CGFloat kSwipeDecisionDistance = 10;
constexpr CGFloat kSwipeMaximumSlope = 0.57735f;

// A window-space vector in `view`'s space (turned with it, without its translation), so a
// stroke reads the same whichever way the interface is turned and however the table scrolled.
CGPoint vectorInView(CGPoint v, const Ref<UIView>& view)
{
    CGPoint a = view->convertPointFromView(CGPointZero, nullptr);
    CGPoint b = view->convertPointFromView(v, nullptr);
    return CGPointMake(b.x - a.x, b.y - a.y);
}
} // namespace

// A finger that goes down anywhere in the table, its rows and their controls included, while a
// row shows its delete button, other than on that button: the button goes, and the touch does
// nothing else (no selection, no control's action, no drag).
class UITableView::DeleteButtonDismissal final : public UIGestureRecognizer {
    VX_OBJECT(DeleteButtonDismissal, UIGestureRecognizer)
public:
    explicit DeleteButtonDismissal(Passkey key)
        : UIGestureRecognizer(key)
    {
    }
    static Ref<DeleteButtonDismissal> init() { return make<DeleteButtonDismissal>(); }

    void touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        UIGestureRecognizer::touchesBegan(touches, event);
        if (state() != UIGestureRecognizerStatePossible)
            return;
        auto table = std::dynamic_pointer_cast<UITableView>(view());
        auto button = table ? table->shownDeleteButton() : nullptr;
        bool onButton = false;
        for (const auto& touch : touches) {
            auto hit = touch->view();
            onButton = onButton || (button && hit && hit->isDescendantOfView(button));
        }
        if (!button || onButton) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        table->hideDeleteConfirmation();
        setState(UIGestureRecognizerStateEnded);
    }
};

// A leftward stroke of one finger over a row the data source deletes, outside editing mode: the
// row shows its delete button. The stroke is read in the table's space (turned with the
// interface); it fails as soon as it runs closer to another direction. It recognizes alongside
// the table's own drag, which it stops once it recognizes.
class UITableView::SwipeToDelete final : public UIGestureRecognizer {
    VX_OBJECT(SwipeToDelete, UIGestureRecognizer)
public:
    explicit SwipeToDelete(Passkey key)
        : UIGestureRecognizer(key)
    {
    }
    static Ref<SwipeToDelete> init() { return make<SwipeToDelete>(); }

    void touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        UIGestureRecognizer::touchesBegan(touches, event);
        if (state() != UIGestureRecognizerStatePossible)
            return;
        auto table = std::dynamic_pointer_cast<UITableView>(view());
        m_row.reset();
        if (table && numberOfTouches() == 1)
            m_row = table->rowSwipeCanDelete(locationInView(table));
        if (!m_row) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        m_start = locationInView(nullptr);
    }
    void touchesMoved(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        UIGestureRecognizer::touchesMoved(touches, event);
        auto table = std::dynamic_pointer_cast<UITableView>(view());
        if (state() != UIGestureRecognizerStatePossible || !table)
            return;
        CGPoint p = locationInView(nullptr);
        CGPoint stroke = vectorInView(CGPointMake(p.x - m_start.x, p.y - m_start.y), table);
        CGFloat leftward = -stroke.x;
        CGFloat across = std::abs(stroke.y);
        if (std::hypot(stroke.x, stroke.y) < kSwipeDecisionDistance)
            return;
        if (leftward <= across)
            setState(UIGestureRecognizerStateFailed);
        else if (leftward >= kSwipeDistance && across <= leftward * kSwipeMaximumSlope)
            setState(UIGestureRecognizerStateEnded);
    }
    void touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        UIGestureRecognizer::touchesEnded(touches, event);
        if (state() == UIGestureRecognizerStatePossible)
            setState(UIGestureRecognizerStateFailed);
    }
    bool canPreventGestureRecognizer(const Ref<UIGestureRecognizer>& other) const override
    {
        return !isTablesDrag(other);
    }
    bool canBePreventedByGestureRecognizer(const Ref<UIGestureRecognizer>& other) const override
    {
        return !isTablesDrag(other);
    }

protected:
    void didChangeState(UIGestureRecognizerState state) override
    {
        auto table = std::dynamic_pointer_cast<UITableView>(view());
        if (state != UIGestureRecognizerStateEnded || !table || !m_row)
            return;
        // The table stops following the finger where it is.
        if (auto drag = table->panGestureRecognizer(); drag && drag->isEnabled()) {
            drag->setEnabled(false);
            drag->setEnabled(true);
        }
        table->showDeleteConfirmation(*m_row, DeleteButtonShownBy::Swipe);
    }

private:
    bool isTablesDrag(const Ref<UIGestureRecognizer>& other) const
    {
        auto table = std::dynamic_pointer_cast<UITableView>(view());
        return table && other && other == table->panGestureRecognizer();
    }

    std::optional<Path> m_row;
    CGPoint m_start {};
};

void UITableView::installDeleteGestures()
{
    addGestureRecognizer(SwipeToDelete::init());
    addGestureRecognizer(DeleteButtonDismissal::init());
}

// Editing

void UITableView::setEditingAnimated(bool editing, bool animated)
{
    assertIsMainThread();
    if (m_editing == editing)
        return;
    hideDeleteConfirmation();
    m_editing = editing;
    for (auto& [path, cell] : m_visibleCells) {
        cell->setEditingStyle(editingStyleOfRow(path));
        cell->setEditingAnimated(editing, animated);
    }
}

UITableViewCellEditingStyle UITableView::editingStyleOfRow(Path path)
{
    auto self = protectedTable();
    auto* ds = dataSource();
    auto indexPath = toIndexPath(path);
    if (!ds || !ds->tableViewCanEditRowAtIndexPath(self, indexPath))
        return UITableViewCellEditingStyleNone;
    auto* d = tableDelegate();
    auto style = d ? d->tableViewEditingStyleForRowAtIndexPath(self, indexPath) : std::nullopt;
    return style.value_or(UITableViewCellEditingStyleDelete);
}

void UITableView::configureEditingOfCell(Path path, const Ref<UITableViewCell>& cell)
{
    cell->setEditingStyle(editingStyleOfRow(path));
    bool confirming = m_deleteConfirmation == path;
    cell->setShowingDeleteConfirmation(confirming, confirming ? deleteButtonTitle(path) : std::string());
}

std::string UITableView::deleteButtonTitle(Path path)
{
    auto* d = tableDelegate();
    auto title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(protectedTable(), toIndexPath(path))
                   : std::nullopt;
    return title.value_or("Delete");
}

std::optional<UITableView::Path> UITableView::rowSwipeCanDelete(CGPoint point)
{
    auto* ds = dataSource();
    if (m_editing || m_deleteConfirmation || !ds || !ds->respondsToCommitEditingStyle())
        return std::nullopt;
    auto indexPath = indexPathForRowAtPoint(point);
    if (!indexPath)
        return std::nullopt;
    Path path { indexPath->section(), indexPath->row() };
    if (editingStyleOfRow(path) != UITableViewCellEditingStyleDelete)
        return std::nullopt;
    return path;
}

void UITableView::showDeleteConfirmation(Path path, DeleteButtonShownBy shownBy)
{
    auto self = protectedTable();
    hideDeleteConfirmation();
    if (editingStyleOfRow(path) != UITableViewCellEditingStyleDelete)
        return;
    bool swiped = shownBy == DeleteButtonShownBy::Swipe;
    if (auto* d = tableDelegate(); d && swiped)
        d->tableViewWillBeginEditingRowAtIndexPath(self, toIndexPath(path));
    m_deleteConfirmation = path;
    m_deleteConfirmationShownBy = shownBy;
    if (auto cell = UISectionedRows::cellAt(m_visibleCells, path))
        cell->setShowingDeleteConfirmation(true, deleteButtonTitle(path));
}

void UITableView::hideDeleteConfirmation()
{
    auto path = std::exchange(m_deleteConfirmation, std::nullopt);
    if (!path)
        return;
    if (auto cell = UISectionedRows::cellAt(m_visibleCells, path))
        cell->setShowingDeleteConfirmation(false, {});
    if (auto* d = tableDelegate(); d && m_deleteConfirmationShownBy == DeleteButtonShownBy::Swipe)
        d->tableViewDidEndEditingRowAtIndexPath(protectedTable(), toIndexPath(*path));
}

Ref<UIView> UITableView::shownDeleteButton()
{
    auto cell = m_deleteConfirmation ? UISectionedRows::cellAt(m_visibleCells, m_deleteConfirmation) : nullptr;
    return cell ? cell->deleteButton() : nullptr;
}

void UITableView::cellDeleteControlTapped(const Ref<UITableViewCell>& cell)
{
    auto indexPath = UISectionedRows::indexPathOf(m_visibleCells, cell);
    if (!indexPath || !m_editing)
        return;
    Path path { indexPath->section(), indexPath->row() };
    if (m_deleteConfirmation == path)
        hideDeleteConfirmation();
    else
        showDeleteConfirmation(path, DeleteButtonShownBy::DeleteControl);
}

void UITableView::cellDeleteButtonTapped(const Ref<UITableViewCell>& cell)
{
    auto self = protectedTable();
    auto indexPath = UISectionedRows::indexPathOf(m_visibleCells, cell);
    if (!indexPath || m_deleteConfirmation != Path { indexPath->section(), indexPath->row() })
        return;
    hideDeleteConfirmation();
    userCommitDeleteOfRowAtIndexPath(indexPath);
}
