/*
 * Implements the grid's panes, the content view inside each pane, and the panes that show the
 * scroll indicators. A pane filters the offsets it is given by its freeze type, so panes sharing
 * one scroll position move along different axes. Its content view holds cells, section headers and
 * two border views, and keeps a separate list of the elements that take taps; the subview hooks
 * maintain that list, and parking a cell edits it by hand because the cell stays a subview.
 * Indicator panes are their own scroll delegates and use one flag to tell user drags from offsets
 * set by code. Links back to the grid are weak, so the methods that need it check that it is still
 * there.
 */
#include "grid/LGridLayer.h"

#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridLayerHost.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridStyles.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Replaces the character before the last one of a view description with extra text.
std::string spliceDescription(const std::string& base, const std::string& extra)
{
    // Sizes are unsigned, so size() - 2 would wrap round for a shorter text.
    if (base.size() < 2)
        return base + extra;
    // With base "<A;>" and extra "X" the result is "<AX>": the ";" goes and the closing ">" stays.
    return base.substr(0, base.size() - 2) + extra + base.substr(base.size() - 1);
}

// An indicator image view that keeps its alpha while it is tagged as one that must stay
// visible: the scroll view's own fade-outs (alpha 0) are ignored then.
class LGridIndicatorImageView : public UIImageView {
    VX_OBJECT(LGridIndicatorImageView, UIImageView)
public:
    explicit LGridIndicatorImageView(Passkey key)
        : UIImageView(key)
    {
    }
    static Ref<LGridIndicatorImageView> make() { return makeView<LGridIndicatorImageView>(CGRectZero); }
    void setAlpha(CGFloat alpha) override
    {
        // Just an exact 0 is dropped; other alphas pass even while the tag is set. hideIndicator
        // clears the tag before its fade, otherwise that fade would be swallowed here too.
        if (alpha == 0
            && (tag() == LGridScrollIndicatorLayer::kVerticalIndicatorTag
                || tag() == LGridScrollIndicatorLayer::kHorizontalIndicatorTag))
            return;
        UIImageView::setAlpha(alpha);
    }
};

} // namespace

// LGridLayer

Ref<LGridLayer> LGridLayer::initWithFreezeWithGrid(int32_t freezeType, const Ref<LGridLayerHost>& grid)
{
    return makeLayer<LGridLayer>(freezeType, grid);
}

void LGridLayer::init()
{
    LatticeGridLog::fatalLogMessageFromSource(
        "Use initWithFreeze:withGrid method.", static_cast<const NSObject*>(nullptr));
}

// Runs on a finished object rather than in the constructor, because the content view needs a
// counted reference to its layer. A null grid is accepted: both links to it then stay empty.
void LGridLayer::initialiseLayer(int32_t freezeType, const Ref<LGridLayerHost>& grid)
{
    m_freezeType = freezeType;
    m_grid = grid;
    // Asked for once and kept weakly, so cellHost() later answers without going through the grid.
    if (grid)
        m_cellHost = grid->cellHost();
    setBackgroundColor(UIColor::clearColor());
    setUserInteractionEnabled(true);
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    m_content = LGridLayerContent::initWithLayer(self<LGridLayer>());
    addSubview(m_content);
}

// Drops the offset component this pane must not follow by putting the current one back. A
// frozen-rows pane at (10, 0) that is given (50, 80) goes to (50, 0); a frozen-columns pane at (0,
// 10) given the same goes to (0, 80).
void LGridLayer::setContentOffset(CGPoint offset)
{
    CGPoint current = contentOffset();
    switch (m_freezeType) {
    case LGridFreezeTypeNone:
        break;
    case LGridFreezeTypeVertical:
        // The clamp is a virtual question: ordinary frozen panes answer yes below 0, so -12
        // becomes 0, while indicator panes answer no and follow the bounce.
        if (leftBounceNeedsClampingForOffset(offset))
            offset.x = 0;
        offset.y = current.y;
        break;
    case LGridFreezeTypeHorizontal:
        if (topBounceNeedsClampingForOffset(offset))
            offset.y = 0;
        offset.x = current.x;
        break;
    // The frozen corner ends here, as does an unknown type: the base class is not told of the
    // offset at all.
    default:
        return;
    }
    UIScrollView::setContentOffset(offset);
}

bool LGridLayer::pointInside(CGPoint point, const Ref<UIEvent>& event)
{
    // The unfrozen pane takes touches over its whole area, empty parts included.
    if (m_freezeType == LGridFreezeTypeNone && !dynamic_cast<LGridScrollIndicatorLayer*>(this))
        return UIScrollView::pointInside(point, event);
    // Indicator panes lie above the others, so claiming a touch here would keep it from the cells
    // below.
    if (dynamic_cast<LGridScrollIndicatorLayer*>(this))
        return false;
    // Only where one of this pane's elements lies: touches on the transparent parts fall
    // through to the panes below.
    CGPoint inContent = convertPointToView(point, m_content);
    // Parked cells are not in this list, so they can't catch a touch. The point is converted first
    // because the elements' frames are in the content view's coordinates.
    for (const auto& element : m_content->selectableGridElements()) {
        if (!element->isHidden() && CGRectContainsPoint(element->frame(), inContent))
            return true;
    }
    return false;
}

std::vector<Ref<UIView>> LGridLayer::addedCells() const
{
    return m_content->selectableGridElements();
}

std::string LGridLayer::freezeTypeDescription() const
{
    switch (m_freezeType) {
    case LGridFreezeTypeNone:
        return "No Freeze";
    case LGridFreezeTypeVertical:
        return "Vertical Freeze";
    case LGridFreezeTypeHorizontal:
        return "Horizontal Freeze";
    case LGridFreezeTypeStatic:
        return "Static Freeze";
    default:
        return "Unkown Freeze";
    }
}

std::string LGridLayer::description() const
{
    return spliceDescription(UIScrollView::description(), "; \n" + freezeTypeDescription());
}

// LGridLayerContent

Ref<LGridLayerContent> LGridLayerContent::initWithLayer(const Ref<LGridLayer>& layer)
{
    auto content = makeView<LGridLayerContent>(CGRectZero);
    // Until this link is set, setFrame finds no layer and leaves the borders, which are still
    // null, alone.
    content->m_owningLayer = layer;
    content->setBackgroundColor(UIColor::clearColor());
    // Children keep their frames when the content view is resized; setFrame places the borders
    // itself.
    content->setAutoresizesSubviews(false);
    content->setupBorder();
    return content;
}

// Meant to run once per content view: a second run would add two more views while m_borders lost
// track of the first two.
void LGridLayerContent::setupBorder()
{
    for (auto& border : m_borders) {
        border = UIView::init();
        addSubview(border);
        border->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
}

void LGridLayerContent::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    auto layer = owningLayer();
    if (layer && layer->shouldHaveBorder())
        setBorderFrame(frame);
}

// Each pane draws two pieces of the grid's outline, and the four panes' pieces meet without
// overlapping. It does nothing when the grid is gone or has no border style.
void LGridLayerContent::setBorderFrame(CGRect frame)
{
    auto grid = owningGrid();
    auto layer = owningLayer();
    if (!grid || !layer || !grid->defaultBorderStyle())
        return;
    // The borders must jump to their new frames even when the resize happens inside an animation.
    // The previous setting is put back at the end, so this method has no early return from here
    // on.
    bool animations = UIView::areAnimationsEnabled();
    UIView::setAnimationsEnabled(false);
    auto& style = grid->defaultBorderStyle();
    float bw = style->width();
    for (auto& border : m_borders)
        border->setBackgroundColor(style->color());
    float fw = frozenWidth();
    float fh = frozenHeight();
    float w = frame.size.width;
    float h = frame.size.height;
    switch (layer->freezeType()) {
    case LGridFreezeTypeStatic:
        // With fw 100 and bw 2 this piece covers x 0 to 102; the frozen-rows pane continues the
        // top edge from 102.
        m_borders[0]->setFrame(CGRectMake(0, 0, fw + bw, bw));
        m_borders[1]->setFrame(CGRectMake(0, bw, bw, fh));
        break;
    case LGridFreezeTypeVertical:
        m_borders[0]->setFrame(CGRectMake(fw + bw, 0, w - fw - bw, bw));
        m_borders[1]->setFrame(CGRectMake(w - bw, bw, bw, fh));
        break;
    case LGridFreezeTypeHorizontal:
        m_borders[0]->setFrame(CGRectMake(bw, h - bw, fw, bw));
        m_borders[1]->setFrame(CGRectMake(0, fh + bw, bw, h - fh - bw));
        break;
    case LGridFreezeTypeNone:
        m_borders[0]->setFrame(CGRectMake(fw + bw, h - bw, w - fw - bw, bw));
        // The height leaves out the border twice, once above and once for the bottom piece: with h
        // 300, fh 40 and bw 2 it runs from y 42 to 298, where the bottom piece starts.
        m_borders[1]->setFrame(CGRectMake(w - bw, fh + bw, bw, h - fh - 2 * bw));
        break;
    default:
        break;
    }
    UIView::setAnimationsEnabled(animations);
}

Ref<LGridLayerHost> LGridLayerContent::owningGrid() const
{
    auto layer = owningLayer();
    return layer ? layer->grid() : nullptr;
}

float LGridLayerContent::frozenWidth() const
{
    auto grid = owningGrid();
    return grid ? grid->frozenColumnsWidth() : 0;
}

float LGridLayerContent::frozenHeight() const
{
    auto grid = owningGrid();
    return grid ? grid->frozenRowsHeight() : 0;
}

// Builds or refreshes this pane's half of a section's header, with its top at y. Only the unfrozen
// pane and the frozen-columns pane make halves; the two frozen-rows panes can still receive one at
// the end. Calling it again reuses the half held by the section's composite header.
void LGridLayerContent::generateSectionHeadersForSectionAtOrigin(const Ref<LGridSection>& section, float y)
{
    auto grid = owningGrid();
    auto layer = owningLayer();
    if (!grid || !layer || !section || std::dynamic_pointer_cast<LGridScrollIndicatorLayer>(layer))
        return;
    int32_t type = layer->freezeType();
    if (type == LGridFreezeTypeVertical || type == LGridFreezeTypeStatic)
        return;
    bool frozenPane = type == LGridFreezeTypeHorizontal;
    const auto& composite = section->header();
    // Index 0 is the half over the frozen columns, 1 the half over the scrolling ones.
    auto header = composite->headerAtIndex(frozenPane ? 0 : 1);
    if (!header) {
        header = LGridSectionHeader::initWithLayerWithSection(layer, section);
        composite->addHeaderAsFrozen(header, type != LGridFreezeTypeNone);
    }
    auto& styles = grid->styles();
    auto style = styles.sectionHeaderStyleAtIndex(section->index());
    float bw = grid->defaultBorderStyle() ? grid->defaultBorderStyle()->width() : 0;
    float fw = frozenWidth();
    CGRect frame;
    frame.origin.y = y;
    if (frozenPane) {
        frame.origin.x = bw;
        frame.size.width = fw;
    } else {
        frame.origin.x = bw + fw;
        // With content 500 wide, fw 100 and bw 2 the half starts at 102 and is 396 wide, ending at
        // 498, just short of the right border.
        frame.size.width = grid->contentSize().width - fw - 2 * bw;
    }
    // Rounded up to a whole point plus a half: a style height of 22.3 gives 23.5.
    frame.size.height = std::ceil(style->height()) + 0.5f;
    header->setFrame(frame);
    header->setBackgroundColor(style->backgroundColor());
    header->setTextColor(style->textColor());
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (style->font())
        header->setFont(style->font());
    // Without frozen columns the frozen half has no width to show anything in, so the client is
    // asked for neither a view nor a title for it.
    bool hasFrozenColumns = grid->numberOfFrozenColumns() > 0;
    Ref<UIView> custom;
    if (!frozenPane)
        custom = styles.sectionViewForLiquidSectionAtIndexInFrame(section->index(), frame);
    else if (hasFrozenColumns)
        custom = styles.sectionViewForFrozenSectionAtIndexInFrame(section->index(), frame);
    // A custom view takes precedence; the title is asked for only when there is none.
    if (custom) {
        if (frozenPane)
            composite->setFrozenView(custom);
        else
            composite->setLiquidView(custom);
    } else if (!frozenPane) {
        composite->setLiquidTitle(styles.sectionTitleForLiquidSectionAtIndex(section->index()));
    } else if (hasFrozenColumns) {
        composite->setFrozenTitle(styles.sectionTitleForFrozenSectionAtIndex(section->index()));
    }
    header->setHidden(style->isHidden());
    // The header goes behind the frozen rows' pane when the first visible row is frozen.
    Ref<LGridLayerContent> target = self<LGridLayerContent>();
    auto first = section->visibleCellAtColAtRowIndex(grid->firstVisibleColumnIndex(), grid->firstVisibleRow().index);
    // The half keeps its left or right role when it changes panes: the frozen half goes to the
    // corner pane, the other to the frozen-rows pane. Its frame needs no conversion, as the
    // content views share the grid's content coordinates.
    if (first && first->verticallyFrozen())
        target = frozenPane ? grid->staticLayer()->content() : grid->verticallyFrozenLayer()->content();
    // A header already in its pane stays where it is, behind the cells.
    if (header->superview() != target)
        target->insertSubviewAtIndex(header, 0);
}

// Does not position the cell: the caller sets its frame first, also for a parked cell, which
// otherwise stays out of sight.
void LGridLayerContent::addCell(const Ref<UIView>& cell)
{
    if (!cell || CGRectEqualToRect(cell->frame(), CGRectZero))
        return;
    // No subview is added in this case, so didAddSubview does not run and the cell must be put
    // back on the tap list here, once at most.
    if (cell->superview().get() == this) {
        // Already here (parked or in place): it takes taps again.
        if (std::find(m_selectableGridElements.begin(), m_selectableGridElements.end(), cell)
            == m_selectableGridElements.end())
            m_selectableGridElements.push_back(cell);
        return;
    }
    addSubview(cell);
}

void LGridLayerContent::removeCell(const Ref<UIView>& cell)
{
    if (!cell)
        return;
    // Parking keeps the view in the hierarchy, which makes its reuse cheap. Since
    // willRemoveSubview is not called, the tap list has to be corrected by hand below.
    cell->setCenter(CGPointMake(-FLT_MAX, -FLT_MAX));
    std::erase(m_selectableGridElements, cell);
}

void LGridLayerContent::takeCellsOutOfSight()
{
    for (const auto& view : subviews()) {
        if (std::dynamic_pointer_cast<LGridCell>(view))
            view->setCenter(CGPointMake(-FLT_MAX, -FLT_MAX));
    }
    // Section headers are not cells and go on taking taps.
    std::erase_if(m_selectableGridElements, [this](const Ref<UIView>& element) {
        return std::dynamic_pointer_cast<LGridCell>(element) && element->superview().get() == this;
    });
}

// Cells and nested scroll views remain as subviews, but only the section headers still in this
// view keep taking taps; a cell gets them back through addCell.
void LGridLayerContent::prepareForReload()
{
    // Section headers stay: the grid takes out those that leave the sight and leaves the
    // others where they are, so that a reload costs no view work for them.
    auto children = subviews();
    // Walks a copy, because removing a child changes the list of subviews. The borders are plain
    // views and would be removed with the rest if they were not skipped.
    for (const auto& child : children) {
        if (std::find(m_borders.begin(), m_borders.end(), child) != m_borders.end())
            continue;
        if (!std::dynamic_pointer_cast<LGridCell>(child) && !std::dynamic_pointer_cast<UIScrollView>(child)
            && !std::dynamic_pointer_cast<LGridSectionHeader>(child))
            child->removeFromSuperview();
    }
    std::erase_if(m_selectableGridElements, [this](const Ref<UIView>& element) {
        return !std::dynamic_pointer_cast<LGridSectionHeader>(element) || element->superview().get() != this;
    });
}

// Unlike prepareForReload this takes section headers out as well, and it leaves the cells' places
// on the tap list untouched.
void LGridLayerContent::removeGridLinesAndSectionHeadersFromView()
{
    auto children = subviews();
    for (const auto& child : children) {
        if (std::find(m_borders.begin(), m_borders.end(), child) != m_borders.end())
            continue;
        if (!std::dynamic_pointer_cast<LGridCell>(child) && !std::dynamic_pointer_cast<UIScrollView>(child))
            child->removeFromSuperview();
    }
}

// Registers whatever answers grid events, however it was added, so headers inserted directly are
// covered as well as cells. Borders and other plain views are passed over.
void LGridLayerContent::didAddSubview(const Ref<UIView>& view)
{
    if (dynamic_cast<LGridEventResponder*>(view.get())
        && std::find(m_selectableGridElements.begin(), m_selectableGridElements.end(), view)
            == m_selectableGridElements.end())
        m_selectableGridElements.push_back(view);
}

void LGridLayerContent::willRemoveSubview(const Ref<UIView>& view)
{
    std::erase(m_selectableGridElements, view);
}

std::string LGridLayerContent::description() const
{
    auto layer = owningLayer();
    return spliceDescription(
        UIView::description(), "; freezeType: " + (layer ? layer->freezeTypeDescription() : std::string("(null)")));
}

// LGridScrollIndicatorLayer

Ref<LGridScrollIndicatorLayer> LGridScrollIndicatorLayer::initAsVerticalIndicatorWithGrid(
    bool vertical, const Ref<LGridLayerHost>& grid)
{
    // The freeze type picks the axis to follow: the horizontal freeze lets y through, which a
    // vertical indicator needs, and the vertical freeze lets x through.
    auto layer
        = makeLayer<LGridScrollIndicatorLayer>(vertical ? LGridFreezeTypeHorizontal : LGridFreezeTypeVertical, grid);
    layer->m_isVerticalIndicator = vertical;
    layer->setShowsVerticalScrollIndicator(vertical);
    layer->setShowsHorizontalScrollIndicator(!vertical);
    layer->m_isProgrammaticScrollHappening = true;
    // The layer receives its own scroll callbacks, which drive the showing and hiding below.
    layer->setDelegate(layer.get(), layer);
    return layer;
}

Ref<UIImageView> LGridScrollIndicatorLayer::makeScrollIndicator(IndicatorAxis)
{
    auto indicator = LGridIndicatorImageView::make();
    indicator->setAlpha(0);
    indicator->setUserInteractionEnabled(false);
    return indicator;
}

Ref<UIImageView> LGridScrollIndicatorLayer::findScrollIndicator() const
{
    for (const auto& child : subviews()) {
        if (auto image = std::dynamic_pointer_cast<UIImageView>(child))
            return image;
    }
    return nullptr;
}

bool LGridScrollIndicatorLayer::safeToAccessIndicator() const
{
    return m_isVerticalIndicator ? showsVerticalScrollIndicator() : showsHorizontalScrollIndicator();
}

// Runs on every scroll step but acts only during a movement the user began. Tagging comes before
// the flash, so that the fade-out ending the flash is ignored and the indicator stays up.
void LGridScrollIndicatorLayer::showIndicator()
{
    if (m_isProgrammaticScrollHappening)
        return;
    auto indicator = findScrollIndicator();
    // Remembered weakly for hideIndicator, which does nothing if the view has gone by then.
    m_scrollIndicator = indicator;
    if (indicator && safeToAccessIndicator())
        indicator->setTag(m_isVerticalIndicator ? kVerticalIndicatorTag : kHorizontalIndicatorTag);
    flashScrollIndicators();
}

void LGridScrollIndicatorLayer::hideIndicator()
{
    if (!safeToAccessIndicator())
        return;
    auto indicator = m_scrollIndicator.lock();
    if (!indicator)
        return;
    // Has to come before the animation: while tagged, the indicator refuses alpha 0.
    indicator->setTag(0);
    UIView::animateWithDuration(0.3, [indicator] { indicator->setAlpha(0); });
}

void LGridScrollIndicatorLayer::scrollViewDidScroll(const Ref<UIScrollView>&)
{
    showIndicator();
}

void LGridScrollIndicatorLayer::scrollViewWillBeginDragging(const Ref<UIScrollView>&)
{
    // From here until the movement ends, scroll steps count as the user's and keep the indicator
    // up.
    m_isProgrammaticScrollHappening = false;
}

void LGridScrollIndicatorLayer::scrollViewDidEndDecelerating(const Ref<UIScrollView>&)
{
    hideIndicator();
    m_isProgrammaticScrollHappening = true;
}

void LGridScrollIndicatorLayer::scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>&, bool decelerate)
{
    // The movement goes on after the finger lifts; scrollViewDidEndDecelerating finishes it.
    if (decelerate)
        return;
    hideIndicator();
    m_isProgrammaticScrollHappening = true;
}

// Ends an animated offset change: only the flag is reset, while the fade belongs to the two
// endings of a drag.
void LGridScrollIndicatorLayer::scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>&)
{
    m_isProgrammaticScrollHappening = true;
}
