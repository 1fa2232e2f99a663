/*
 * Paints a grid cell, moves it and carries it through selection, reuse, collapse and shading.
 * Selecting blends a style from several sources, records the present look, then paints;
 * deselecting paints the recorded look again. Both go through applyStyle, which fills gaps in the
 * style, lets the grid's client alter it and then sets background and gradient. Client calls can
 * reload or scroll the grid, so the selection code checks afterwards that the cell still stands
 * for the same place. The grid and the layer are weak links, so methods that need them look them
 * up on each call and cope when they are gone.
 */
#include "grid/LGridCell.h"

#include "foundation/ThreadChecks.h"
#include "graphics/CAGradientLayer.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridArrow.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCellClient.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCounts.h"
#include "grid/LGridGradient.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridShadow.h"
#include "grid/LGridTextField.h"
#include "grid/LatticeGridLog.h"

#include <cmath>

namespace {

Ref<UIColor> gridBackgroundColour()
{
    return UIColor::colorWithRedGreenBlueAlpha(26 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1);
}

Ref<UIColor> selectedBackgroundColour()
{
    return UIColor::colorWithRedGreenBlueAlpha(255 / 255.0f, 104 / 255.0f, 35 / 255.0f, 1);
}

} // namespace

LGridCell::~LGridCell() = default;

Ref<LGridCell> LGridCell::initWithReuseIdentifier(const std::string& reuseIdentifier)
{
    auto cell = makeView<LGridCell>(CGRectZero);
    cell->initialiseCell(reuseIdentifier);
    return cell;
}

void LGridCell::initialiseCell(const std::string& reuseIdentifier)
{
    if (reuseIdentifier.empty())
        LatticeGridLog::fatalLogMessageFromSource("GridCell's reuseIdentifier can't be nil", this);
    m_reuseIdentifier = reuseIdentifier;
    setAutoresizesSubviews(false);
    setBackgroundColor(gridBackgroundColour());
    // The public colour setter above marks the colour as the cell's own; the default must not
    // count as one, so the mark is taken off.
    m_useOwnBackgroundColor = false;
    m_selectedStyle = LGridCellStyle::init();
    m_fitSubviewsToView = true;
    setClipsToBounds(false);
    m_previousAlpha = 1;
    // The border comes last, which is why setFrame checks that there is one.
    m_border = LGridCellBorder::initWithCell(self<LGridCell>());
}

Ref<CALayer> LGridCell::layerClass() const
{
    // setGradient and recordDeselectedStyle cast the layer to this type and do nothing with the
    // gradient if it is another.
    return CAGradientLayer::layer();
}

// The copy has its own coordinate, so moving one cell does not move the other, but it shares the
// selected style object. It starts unselected, and its background counts as its own because it
// goes through the public setter.
Ref<LGridCell> LGridCell::copy() const
{
    auto cell = initWithReuseIdentifier(m_reuseIdentifier);
    if (m_gridCoord)
        cell->m_gridCoord = m_gridCoord->copy();
    cell->setOwningLayer(owningLayer());
    cell->setFrame(frame());
    cell->setBackgroundColor(backgroundColor());
    cell->m_fitSubviewsToView = m_fitSubviewsToView;
    cell->m_selectedStyle = m_selectedStyle;
    return cell;
}

// Puts the per-use state back to neutral. The reuse identifier, the coordinate object and the grid
// link stay; setGridCoord later writes the new place into that same coordinate.
void LGridCell::resetForReuse()
{
    removeAllShadows();
    setAutoresizesSubviews(true);
    // Both styles are made afresh by their getters when next asked for.
    m_selectedStyle = nullptr;
    m_deselectedStyle = nullptr;
    m_useOwnBackgroundColor = false;
    m_fitSubviewsToView = true;
    setClipsToBounds(false);
    m_collapsed = false;
    m_previousAlpha = 1;
    m_verticallyFrozen = false;
    m_horizontallyFrozen = false;
    m_owningLayer.reset();
    m_selected = false;
    m_border->resetForReuse();
}

std::string LGridCell::description() const
{
    std::string base = UIView::description();
    std::string extra = "; gridCoord: " + (m_gridCoord ? m_gridCoord->description() : std::string("(null)"))
        + "; reuseIdentifier: " + m_reuseIdentifier;
    if (base.empty())
        return extra;
    // The extra text goes in before the last character, so a base of "<Cell>" becomes "<Cell;
    // gridCoord: ...; reuseIdentifier: ...>".
    return base.substr(0, base.size() - 1) + extra + base.substr(base.size() - 1);
}

// Styling

void LGridCell::applyStyle(const Ref<LGridCellStyle>& style)
{
    if (!style)
        return;
    // Gaps are filled in the caller's own style object, so a style that must stay as it is has to
    // be copied before it comes here. The default background depends on m_selected, which must
    // therefore be up to date by now.
    if (!style->backgroundColor())
        style->setBackgroundColor(m_selected ? selectedBackgroundColour() : gridBackgroundColour());
    if (!style->textColor())
        style->setTextColor(UIColor::whiteColor());
    if (!style->font())
        style->setFont(UIFont::fontWithNameSize("EuphemiaUCAS", 17));
    // The client has the last word, after the defaults are in and before anything is painted.
    if (auto grid = owningGrid())
        grid->cellClient().alterStyleBeforeApplyingToCellAtCoord(style, m_gridCoord);
    // Checked again because the client may have cleared the colour; the old background then stays.
    // The private setter keeps a painted style from counting as the cell's own colour.
    if (style->backgroundColor())
        setBackgroundColorPrivately(style->backgroundColor());
    setGradient(style->gradient());
}

// Reports only a background that was set on the cell itself, not one painted by a style. While the
// cell is selected, the selected style's background replaces it, even when that is null.
Ref<LGridCellStyle> LGridCell::currentStyle() const
{
    auto style = LGridCellStyle::init();
    if (m_useOwnBackgroundColor)
        style->setBackgroundColor(backgroundColor());
    if (m_selected)
        style->setBackgroundColor(m_selectedStyle ? m_selectedStyle->backgroundColor() : nullptr);
    return style;
}

void LGridCell::setBackgroundColor(const Ref<UIColor>& color)
{
    UIView::setBackgroundColor(color);
    m_useOwnBackgroundColor = true;
}

void LGridCell::setBackgroundColorPrivately(const Ref<UIColor>& color)
{
    bool own = m_useOwnBackgroundColor;
    // The qualified call goes past this class's override, which would mark the colour as the
    // cell's own.
    UIView::setBackgroundColor(color);
    m_useOwnBackgroundColor = own;
}

void LGridCell::setGradient(const Ref<LGridGradient>& gradient)
{
    auto gradientLayer = std::dynamic_pointer_cast<CAGradientLayer>(layer());
    if (!gradientLayer)
        return;
    // Without a gradient the layer is emptied, so that an earlier one does not show through on a
    // cell painted again.
    if (!gradient) {
        gradientLayer->setColors({});
        gradientLayer->setLocations({});
        return;
    }
    gradientLayer->setColors(gradient->colors());
    gradientLayer->setLocations(gradient->locations().value_or(std::vector<CGFloat> {}));
}

const Ref<LGridCellStyle>& LGridCell::selectedStyle()
{
    if (!m_selectedStyle)
        m_selectedStyle = LGridCellStyle::init();
    return m_selectedStyle;
}

Ref<UIColor> LGridCell::selectedColor()
{
    return selectedStyle()->backgroundColor();
}

void LGridCell::setSelectedColor(const Ref<UIColor>& color)
{
    selectedStyle()->setBackgroundColor(color);
}

const Ref<LGridCellStyle>& LGridCell::deselectedStyle()
{
    if (!m_deselectedStyle)
        m_deselectedStyle = LGridCellStyle::init();
    return m_deselectedStyle;
}

// Gathers the styles in a fixed order: the given style, the grid's unselected styles for this
// cell, the grid's default selected style, and last the cell's own selected style. The grid blends
// them into one.
Ref<LGridCellStyle> LGridCell::selectedStyleFromStylePrecedenceWithDefault(const Ref<LGridCellStyle>& style)
{
    auto grid = owningGrid();
    std::vector<Ref<LGridCellStyle>> hierarchy;
    if (style)
        hierarchy.push_back(style);
    if (grid) {
        for (auto& entry : grid->unselectedStyleHierarchyForCell(self<LGridCell>()))
            hierarchy.push_back(entry);
        if (grid->defaultSelectedCellStyle())
            hierarchy.push_back(grid->defaultSelectedCellStyle());
    }
    hierarchy.push_back(selectedStyle());
    // With no grid to blend, the last entry, the cell's own selected style, is used alone. It is
    // copied because applyStyle writes defaults into whatever it is given.
    if (!grid)
        return hierarchy.back()->copy();
    return grid->blendedStyleFromHierarchyCellIsSelected(hierarchy, true);
}

void LGridCell::applySelectedStyleCacheDeselectedStyle(const Ref<LGridCellStyle>& style, bool cache)
{
    if (cache)
        recordDeselectedStyle();
    applyStyle(style);
}

// Saves the background and gradient now on screen, for applyDeselectedStyle to paint back later.
// It must run before the selected style is applied.
void LGridCell::recordDeselectedStyle()
{
    auto& style = deselectedStyle();
    style->setBackgroundColor(backgroundColor());
    auto gradientLayer = std::dynamic_pointer_cast<CAGradientLayer>(layer());
    if (!gradientLayer)
        return;
    std::vector<Ref<UIColor>> colours;
    for (const auto& colour : gradientLayer->colors())
        colours.push_back(UIColor::colorWithCGColor(colour));
    std::optional<std::vector<CGFloat>> locations;
    if (!gradientLayer->locations().empty())
        locations = gradientLayer->locations();
    // No colours are stored as a null gradient, which makes applyStyle clear the layer when the
    // cell is deselected.
    style->setGradient(colours.empty() ? nullptr : LGridGradient::initWithColorsLocations(colours, locations));
}

void LGridCell::applyDeselectedStyle()
{
    // If nothing was recorded, the getter supplies an empty style and applyStyle fills it with the
    // defaults.
    applyStyle(deselectedStyle());
}

// Selection

void LGridCell::setSelectedAnimated(bool selected, bool animated)
{
    setSelectedAnimatedWithSelectedStyleNeedsDelegateCallBacksFor(selected, animated, nullptr, 1);
}

void LGridCell::setSelectedAnimatedNeedsDelegateCallBacksFor(bool selected, bool animated, int32_t level)
{
    setSelectedAnimatedWithSelectedStyleNeedsDelegateCallBacksFor(selected, animated, nullptr, level);
}

void LGridCell::setSelectedAnimatedWithSelectedStyleNeedsDelegateCallBacksFor(
    bool selected, bool animated, const Ref<LGridCellStyle>& style, int32_t level)
{
    assertIsMainThread();
    // The client calls below may drop the last outside reference to this cell.
    auto protectedThis = self<LGridCell>();
    // Only a real change to selected records the old look. Selecting a selected cell again would
    // otherwise save the selected look as the deselected one.
    bool becomesSelected = selected && !m_selected;
    // A copy is needed because setGridCoord changes the coordinate in place; the original would
    // follow the cell to its new place and the check below would always agree.
    auto coord = m_gridCoord ? m_gridCoord->copy() : nullptr;
    auto grid = owningGrid();
    // A refusal leaves the cell, its look and the grid's record untouched.
    if (level == 0 && grid && !grid->cellClient().shouldSelectCellAtCoord(selected, coord))
        return;
    bool tell = level != 2 && grid;
    auto beginAnimation = [animated] {
        if (!animated)
            return;
        UIView::beginAnimations("", nullptr);
        UIView::setAnimationDuration(0.15);
        UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    };
    // A client reloading from inside the question or the news, or taking this cell for another
    // place meanwhile (a scroll), leaves the cell standing for a place the selection is not for.
    auto stands = [&] { return !grid || grid->cellStandsFor(protectedThis, coord); };
    if (selected) {
        if (tell)
            grid->cellClient().willSelectCellAtCoord(true, coord);
        if (!stands())
            return;
        // Set before styling, since applyStyle picks its default background by this flag.
        m_selected = true;
        beginAnimation();
        applySelectedStyleCacheDeselectedStyle(selectedStyleFromStylePrecedenceWithDefault(style), becomesSelected);
        if (animated)
            UIView::commitAnimations();
        if (tell)
            grid->cellClient().didSelectCellAtCoord(true, coord);
        bringToFront();
    } else {
        if (tell)
            grid->cellClient().willSelectCellAtCoord(false, coord);
        if (!stands())
            return;
        // Cleared before styling, so that a missing background falls back to the grid colour and
        // not the selected one.
        m_selected = false;
        beginAnimation();
        applyDeselectedStyle();
        if (animated)
            UIView::commitAnimations();
        if (tell)
            grid->cellClient().didSelectCellAtCoord(false, coord);
    }
    // The grid's record is updated at every callback level, and by the copied coordinate, so a
    // cell moved during the last client call still records the place it was selected for.
    if (grid && coord)
        grid->recordGridCoordAsSelected(coord, selected);
}

void LGridCell::respondToSelectionEvent()
{
    auto grid = owningGrid();
    // While lines are being reordered, a tap does not deselect a selected cell.
    if (m_selected && grid && grid->reordering())
        return;
    // A tap toggles the state, and level 0 gives the client the chance to refuse.
    setSelectedAnimatedNeedsDelegateCallBacksFor(!m_selected, true, 0);
}

void LGridCell::actUponSelectionEvent()
{
    if (auto grid = owningGrid())
        grid->handleSelectionEventOnCell(self<LGridCell>());
}

void LGridCell::actUponEditEvent()
{
    if (auto grid = owningGrid())
        grid->handleEditEventOnCell(self<LGridCell>());
}

// Ownership and position

void LGridCell::setGridCoord(const Ref<LGridCoord>& coord)
{
    // A null coordinate is ignored. The first real one is kept as the object itself, not a copy,
    // so later moves also change it for whoever passed it in.
    if (!coord || !m_gridCoord) {
        if (coord && !m_gridCoord)
            m_gridCoord = coord;
        return;
    }
    if (coord == m_gridCoord)
        return;
    // Changed in place, so anyone holding this coordinate object sees the new position.
    m_gridCoord->mutateColumnTo(coord->column());
    m_gridCoord->mutateRowTo(coord->row());
}

void LGridCell::setOwningLayer(const Ref<LGridLayer>& layer)
{
    m_owningLayer = layer;
    // A null layer clears the layer link but leaves the grid link as it was.
    if (layer)
        m_grid = layer->cellHost();
}

Ref<LGridLayerContent> LGridCell::owningContentPane() const
{
    auto layer = owningLayer();
    return layer ? layer->content() : nullptr;
}

void LGridCell::bringToFront()
{
    if (auto pane = owningContentPane())
        pane->bringSubviewToFront(self<LGridCell>());
}

void LGridCell::sendToBack()
{
    if (auto pane = owningContentPane())
        pane->sendSubviewToBack(self<LGridCell>());
}

bool LGridCell::isInFirstRowOfOwnSection() const
{
    return m_gridCoord && m_gridCoord->rowIndex() == 0;
}

bool LGridCell::isInLastRowOfOwnSection() const
{
    auto grid = owningGrid();
    if (!grid || !m_gridCoord)
        return false;
    // Row indexes start at 0: in a section of 5 rows the last has index 4, and 4 + 1 equals 5.
    return m_gridCoord->rowIndex() + 1 == grid->counts().numberOfRowsInSection(m_gridCoord->section());
}

bool LGridCell::isInLastSection() const
{
    auto grid = owningGrid();
    if (!grid || !m_gridCoord)
        return false;
    return m_gridCoord->section() == grid->counts().totalNumberOfSectionsInGrid() - 1;
}

bool LGridCell::isInFirstUncollapsedSection() const
{
    auto grid = owningGrid();
    auto section = grid ? grid->firstUncollapsedSection() : nullptr;
    return section && m_gridCoord && m_gridCoord->section() == section->index();
}

bool LGridCell::isInLastUncollapsedSection() const
{
    auto grid = owningGrid();
    auto section = grid ? grid->lastUncollapsedSection() : nullptr;
    return section && m_gridCoord && m_gridCoord->section() == section->index();
}

bool LGridCell::isInFirstRowOfFirstUncollapsedSection() const
{
    return isInFirstRowOfOwnSection() && isInFirstUncollapsedSection();
}

bool LGridCell::isInLastRowOfLastSection() const
{
    return isInLastRowOfOwnSection() && isInLastSection();
}

bool LGridCell::isInLastRowOfLastUncollapsedSection() const
{
    return isInLastRowOfOwnSection() && isInLastUncollapsedSection();
}

// Geometry

void LGridCell::setFrame(CGRect frame)
{
    // The frame is set through centre and bounds: a frame at (10, 20) sized 100 by 40 gives centre
    // (60, 40) and bounds of 100 by 40.
    setCenter(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    CGRect b = bounds();
    // A plain move leaves the bounds alone.
    if (b.size.width != frame.size.width || b.size.height != frame.size.height)
        setBounds(CGRectMake(0, 0, frame.size.width, frame.size.height));
    if (m_fitSubviewsToView) {
        auto children = subviews();
        for (const auto& child : children) {
            // Shadows, reorder and sort arrows and the text field have frames of their own.
            if (std::dynamic_pointer_cast<LGridShadow>(child) || std::dynamic_pointer_cast<LGridArrow>(child)
                || std::dynamic_pointer_cast<LGridTextField>(child))
                continue;
            // Every other child is made to fill the cell, centred on the cell's own coordinates
            // and not on those of its parent.
            child->setCenter(CGPointMake(frame.size.width / 2, frame.size.height / 2));
            CGRect childBounds = child->bounds();
            if (childBounds.size.width != frame.size.width || childBounds.size.height != frame.size.height)
                child->setBounds(CGRectMake(0, 0, frame.size.width, frame.size.height));
        }
    }
    if (m_border)
        m_border->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

// Border sides are numbered as shadow sides are: top, bottom, left, right. With left and right 1,
// top 0 and bottom 2, a 100 by 40 rectangle at the origin becomes (1, 0) sized 98 by 38.
CGRect LGridCell::insetFrame(CGRect rect) const
{
    float top = m_border->borderSizeAt(0);
    float bottom = m_border->borderSizeAt(1);
    float left = m_border->borderSizeAt(2);
    float right = m_border->borderSizeAt(3);
    return CGRectMake(
        rect.origin.x + left, rect.origin.y + top, rect.size.width - left - right, rect.size.height - top - bottom);
}

CGRect LGridCell::contentFrame() const
{
    return insetFrame(bounds());
}

// With pin set, a vertically frozen cell keeps its y and a horizontally frozen one keeps its x; a
// cell frozen both ways stays put.
void LGridCell::setCenterPinMovement(CGPoint point, bool pin)
{
    CGPoint current = center();
    if (pin && m_verticallyFrozen)
        point.y = current.y;
    if (pin && m_horizontallyFrozen)
        point.x = current.x;
    setCenter(point);
}

void LGridCell::adjustYPositionOfCentreBy(float delta)
{
    CGPoint c = center();
    setCenter(CGPointMake(c.x, c.y + delta));
}

void LGridCell::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    // A cell collapsed twice already has alpha 0; saving that would leave it invisible after it is
    // expanded.
    if (collapsed && alpha() != 0)
        m_previousAlpha = alpha();
    setAlpha(collapsed ? 0 : m_previousAlpha);
}

void LGridCell::pulse()
{
    // A cell frozen on one axis only still pulses.
    if (m_verticallyFrozen && m_horizontallyFrozen)
        return;
    bringToFront();
    CGRect original = frame();
    UIView::beginAnimations("", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    // Grows by 10 on each side around the same centre, so 100 by 40 becomes 120 by 60, and then
    // returns to the saved frame.
    setFrame(CGRectMake(
        original.origin.x - 10, original.origin.y - 10, original.size.width + 20, original.size.height + 20));
    UIView::commitAnimations();
    UIView::beginAnimations("", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    setFrame(original);
    UIView::commitAnimations();
}

// Shadows

void LGridCell::showShadows(bool show)
{
    if (show) {
        shadeIfFrozen();
        return;
    }
    removeAllShadows();
}

// Shades the inner edge of the frozen area once content has scrolled under it, and takes the
// shadow off again when the cell no longer lies on that edge or the grid is scrolled back.
void LGridCell::shadeIfFrozen()
{
    auto grid = owningGrid();
    if (!grid || !m_gridCoord)
        return;
    CGPoint offset = grid->contentOffset();
    // Columns count from 0, so with 2 frozen columns the one with index 1 carries the right-hand
    // shadow.
    if (offset.x > 0 && grid->numberOfFrozenColumns() == static_cast<uint32_t>(m_gridCoord->column() + 1))
        addShadowOnSide(3);
    else if (m_shadowViews[3])
        removeShadowOnSide(3);
    // The last frozen row, found from the frozen count rather than by counting the rows of
    // every section above this one.
    uint32_t frozen = grid->numberOfFrozenRows();
    // The test for 0 comes first because the count is unsigned and 0 - 1 would wrap to a huge row
    // index.
    if (offset.y > 0 && frozen != 0 && m_gridCoord->hasRow(grid->counts().gridRowForRowWithAbsoluteIndex(frozen - 1)))
        addShadowOnSide(1);
    else if (m_shadowViews[1])
        removeShadowOnSide(1);
}

void LGridCell::addShadowOnSide(int32_t side)
{
    if (side < 0 || side > 3)
        return;
    auto& shadow = m_shadowViews[static_cast<size_t>(side)];
    // Only a new shadow fades in; one already on this side is just attached again.
    if (!shadow) {
        shadow = LGridShadow::init();
        shadow->setAutoresizingMask(static_cast<UIViewAutoresizing>(63));
        setClipsToBounds(false);
        shadow->setAlpha(0);
        // The animation block holds its own reference, so the shadow may leave its slot before the
        // block is done with it.
        auto fading = shadow;
        UIView::animateWithDuration(0.3, [fading] { fading->setAlpha(1); });
    }
    shadow->addToView(self<LGridCell>());
    shadow->attachOnSide(side);
}

void LGridCell::removeShadowOnSide(int32_t side)
{
    if (side < 0 || side > 3)
        return;
    auto& shadow = m_shadowViews[static_cast<size_t>(side)];
    if (shadow)
        shadow->removeFromSuperview();
    // An empty slot is how the other methods know that a side has no shadow.
    shadow = nullptr;
}

void LGridCell::removeAllShadows()
{
    for (int32_t side = 0; side < 4; ++side)
        removeShadowOnSide(side);
}

void LGridCell::showDragShadows(int32_t direction)
{
    if (direction == 1) {
        addShadowOnSide(2);
        addShadowOnSide(3);
    } else if (direction == 2) {
        addShadowOnSide(0);
        addShadowOnSide(1);
    } else if (direction == 0) {
        // Drag shadows and frozen-edge shadows share the same four slots, so ending a drag takes
        // off the frozen-edge ones too, until shadeIfFrozen runs again.
        removeAllShadows();
    }
}
