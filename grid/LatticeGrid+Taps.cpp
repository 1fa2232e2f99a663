// Taps: the grid's recognisers, finding the element under a gesture, and turning single and
// double taps into selection and edit events by the two event masks.

#include "grid/LatticeGrid.h"

#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridDoubleTapGestureRecognizer.h"
#include "grid/LGridLayer.h"
#include "grid/LGridMultiTouchRecognizer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UILongPressGestureRecognizer.h"

void LatticeGrid::setUpGestureRecognizers()
{
    auto self = protectedGrid();
    auto weak = Weak<LatticeGrid>(self);
    auto call = [weak](void (LatticeGrid::*method)(const Ref<UIGestureRecognizer>&)) {
        return [weak, method](const Ref<UIGestureRecognizer>& recognizer) {
            if (auto grid = weak.lock()) {
                // Each step of a gesture is one operation: what the client asks for from inside
                // its news runs once the step is done.
                auto operation = grid->operation();
                ((*grid).*method)(recognizer);
            }
        };
    };
    m_doubleTapToEdit = LGridDoubleTapGestureRecognizer::initWithTargetInitialTapActionDoubleTapAction(
        self, call(&LatticeGrid::handleTenativeSingleTap), "handleDoubleTap:", call(&LatticeGrid::handleDoubleTap));
    m_singleTapToSelect = UITapGestureRecognizer::init();
    m_singleTapToSelect->addTargetAction(self, "handleSingleTap:", call(&LatticeGrid::handleSingleTap));
    m_singleTapToSelect->setNumberOfTapsRequired(1);
    m_resizeGesture = LGridMultiTouchRecognizer::initWithTargetActionAndPossibleAction(
        self, "colResizeGesture:", call(&LatticeGrid::colResizeGesture), call(&LatticeGrid::colResizeMaybe));
    m_resizeGesture->setEnabled(false);
    m_singleTapToSelect->requireGestureRecognizerToFail(m_doubleTapToEdit);
    m_resizeGesture->requireGestureRecognizerToFail(m_doubleTapToEdit);
    m_holdToReorder = UILongPressGestureRecognizer::init();
    m_holdToReorder->addTargetAction(self, "reorderColsOrRows", call(&LatticeGrid::reorderColsOrRows));
    m_holdToReorder->setEnabled(false);
    m_singleTapEventMask = 1;
    m_doubleTapEventMask = 3;
    addGestureRecognizer(m_doubleTapToEdit);
    addGestureRecognizer(m_singleTapToSelect);
    addGestureRecognizer(m_resizeGesture);
    addGestureRecognizer(m_holdToReorder);
}

bool LatticeGrid::canSelectViaSingleTap() const
{
    return m_singleTapToSelect->isEnabled();
}

void LatticeGrid::setCanSelectViaSingleTap(bool enabled)
{
    m_singleTapToSelect->setEnabled(enabled);
}

bool LatticeGrid::canEditCellsViaDoubleTap() const
{
    return m_doubleTapToEdit->isEnabled();
}

void LatticeGrid::setCanEditCellsViaDoubleTap(bool enabled)
{
    m_doubleTapToEdit->setEnabled(enabled);
}

void LatticeGrid::setDoubleTapEventMask(int32_t mask)
{
    m_doubleTapEventMask = mask;
    m_doubleTapToEdit->setEnabled(mask != 0);
}

void LatticeGrid::handleSingleTap(const Ref<UIGestureRecognizer>& recognizer)
{
    if (recognizer && recognizer->state() == UIGestureRecognizerStateEnded)
        handleGestureTypeWithGesture(0, recognizer);
}

void LatticeGrid::handleDoubleTap(const Ref<UIGestureRecognizer>& recognizer)
{
    if (recognizer && recognizer->state() == UIGestureRecognizerStateEnded)
        handleGestureTypeWithGesture(1, recognizer);
}

void LatticeGrid::handleTenativeSingleTap(const Ref<UIGestureRecognizer>& recognizer)
{
    auto cell = std::dynamic_pointer_cast<LGridCell>(findSelectableElementFromGesture(recognizer));
    if (cell && !cellCanRespondToDoubleTapAccordingToDelegate(cell)) {
        if (auto doubleTap = std::dynamic_pointer_cast<LGridDoubleTapGestureRecognizer>(recognizer))
            doubleTap->cancel();
    }
}

bool LatticeGrid::cellCanRespondToDoubleTapAccordingToDelegate(const Ref<LGridCell>& cell)
{
    bool answer = true;
    // Not asked, or answered as the client reloads (the tap then acts on nothing): yes, by default.
    return m_dataSourceDelegateManager
               ->askDelegate(LGridSelector::latticeGridCellCanRespondToDoubleTap,
                   [&](LGridDelegate& delegate, auto& grid) {
                       answer = delegate.latticeGridCellCanRespondToDoubleTap(grid, cell);
                   })
               .isAnswered()
        ? answer
        : true;
}

bool LatticeGrid::handleGestureTypeWithGesture(int32_t type, const Ref<UIGestureRecognizer>& recognizer)
{
    auto element = findSelectableElementFromGesture(recognizer);
    if (!element)
        return false;
    handleGestureForResponder(type, element);
    return true;
}

Ref<UIView> LatticeGrid::findSelectableElementFromGesture(const Ref<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return nullptr;
    // Frozen panes draw above the scrolled ones, so they are searched first.
    for (const auto& layer : { m_staticLayer, m_verticallyFrozenLayer, m_horizontallyFrozenLayer, m_liquidLayer }) {
        if (!layer)
            continue;
        CGPoint point = recognizer->locationInView(layer);
        if (auto element = searchLayerForResponderThatContainsPoint(layer, point))
            return element;
    }
    return nullptr;
}

Ref<UIView> LatticeGrid::searchLayerForResponderThatContainsPoint(const Ref<LGridLayer>& layer, CGPoint point)
{
    auto elements = layer->content()->selectableGridElements();
    for (const auto& element : elements) {
        if (!CGRectContainsPoint(element->frame(), point))
            continue;
        if (auto cell = std::dynamic_pointer_cast<LGridCell>(element); cell && cell->isCollapsed())
            continue;
        if (auto header = std::dynamic_pointer_cast<LGridSectionHeader>(element); header && header->isCollapsed())
            continue;
        return element;
    }
    return nullptr;
}

void LatticeGrid::handleGestureForResponder(int32_t type, const Ref<UIView>& element)
{
    auto protectedThis = protectedGrid();
    // While a client reload waits (held for a section animation, when the panes take no touches),
    // the element touched stands for a position the client's data has renumbered: the touch
    // selects, edits, toggles and tells nothing.
    if (!mayAskClient()) {
        LatticeGridLog::logMessageFromSource(
            "A tap while a client reload waits for a section animation is not acted on.", this);
        return;
    }
    auto cell = std::dynamic_pointer_cast<LGridCell>(element);
    auto coord = cell && cell->gridCoord() ? cell->gridCoord()->copy() : nullptr;
    auto header = std::dynamic_pointer_cast<LGridSectionHeader>(element);
    auto section = header ? header->section() : nullptr;
    cancelEditing();
    // The end of an edit is news the client may call back from: a tap whose cell or header no
    // longer stands for the place touched (the client reloaded, which numbers its data anew, or
    // took the cell for another place) selects, toggles and tells nothing. A header left standing
    // for a section the data has lost would have the grid ask the client about that section.
    if (type != 2
        && ((cell && coord && !cellStandsFor(cell, coord)) || (header && !headerStandsFor(header, section)))) {
        LatticeGridLog::logMessageFromSource(
            "A tap whose place the client's data changed under as the tap ended an edit is not acted on.", this);
        return;
    }
    if (type == 2) {
        if (auto cell = std::dynamic_pointer_cast<LGridCell>(element))
            handleReorderEventOnCell(cell);
        return;
    }
    if (type != 0 && type != 1)
        return;
    dispatchEventToResponder(type == 1 ? m_doubleTapEventMask : m_singleTapEventMask, element);
    // The client may have reloaded from inside the news the tap told, or taken the cell for
    // another place (a scroll, a collapse): the tap is told of only for the place it was made on.
    if (cell && cellStandsFor(cell, coord)) {
        m_dataSourceDelegateManager->tellDelegate(
            LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap, [&](LGridDelegate& delegate, auto& grid) {
                delegate.latticeGridDidTapCellAtCoordIsDoubleTap(grid, cell->gridCoord(), type == 1);
            });
    }
}

void LatticeGrid::dispatchEventToResponder(int32_t mask, const Ref<UIView>& element)
{
    auto cell = std::dynamic_pointer_cast<LGridCell>(element);
    auto header = std::dynamic_pointer_cast<LGridSectionHeader>(element);
    auto coord = cell && cell->gridCoord() ? cell->gridCoord()->copy() : nullptr;
    auto section = header ? header->section() : nullptr;
    if (mask & 1) {
        if (cell)
            cell->actUponSelectionEvent();
        else if (header)
            header->actUponSelectionEvent();
    }
    // An edit begins only on the place tapped (see handleGestureForResponder); a header toggles
    // again only while it stands for its section (the client may have reloaded from inside the
    // news of the first toggle).
    if ((cell && !cellStandsFor(cell, coord)) || (header && !headerStandsFor(header, section)))
        return;
    if (mask & 2) {
        if (cell)
            cell->actUponEditEvent();
        else if (header)
            header->actUponEditEvent();
    }
}

bool LatticeGrid::cellStandsFor(const Ref<LGridCell>& cell, const Ref<LGridCoord>& coord) const
{
    // A client reload asked for from inside news waits for the grid's operation, and numbers the
    // data anew meanwhile. A cell the window let go keeps its coordinate in the pool until it is
    // taken for another place: it stands for none.
    return mayAskClient() && cell && coord && cell->gridCoord() && cell->gridCoord()->isEqual(coord.get())
        && !LGridCellPool::containsObjectInSharedPool(cell);
}

bool LatticeGrid::headerStandsFor(const Ref<LGridSectionHeader>& header, const Ref<LGridSection>& section) const
{
    // A client reload waiting numbers the client's data anew; a section object the grid no longer
    // keeps at its index (the data lost the section) stands for none.
    if (!mayAskClient() || !header || !section || header->section() != section)
        return false;
    int32_t index = section->index();
    return index >= 0 && index < m_dataSourceDelegateManager->totalNumberOfSectionsInGrid()
        && m_dataSourceDelegateManager->existingSectionAtIndex(index) == section;
}

void LatticeGrid::handleReorderEventOnCell(const Ref<LGridCell>& cell)
{
    m_lineDrag.hold(cell);
}
