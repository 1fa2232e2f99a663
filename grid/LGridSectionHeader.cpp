/*
 * Builds and drives a label that acts as a section's header. A tap or edit event goes to the
 * section, which does the toggling; the header then raises itself in its pane. Layer and section
 * are held weakly, so each use locks them first and does nothing, or answers null, once they are
 * gone.
 */
#include "grid/LGridSectionHeader.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"

Ref<LGridSectionHeader> LGridSectionHeader::initWithLayerWithSection(
    const Ref<LGridLayer>& layer, const Ref<LGridSection>& section)
{
    auto header = makeView<LGridSectionHeader>(CGRectZero);
    header->setFont(UIFont::systemFontOfSize(17));
    header->setTextColor(UIColor::blackColor());
    header->setContentMode(UIViewContentModeRedraw);
    header->m_owningLayer = layer;
    header->m_section = section;
    header->setUserInteractionEnabled(true);
    return header;
}

void LGridSectionHeader::setView(const Ref<UIView>& view)
{
    setText("");
    // The loop runs over a local list, since each removal changes the view's own subviews. A null
    // view leaves the header empty.
    auto children = subviews();
    for (const auto& child : children)
        child->removeFromSuperview();
    if (view)
        addSubview(view);
}

void LGridSectionHeader::respondToSelectionEvent()
{
    auto section = m_section.lock();
    if (!section || section->containsFrozenRows())
        return;
    // Keeps the header alive through the toggle, so that bringToFront still has a valid object if
    // the toggle lets go of it.
    auto protectedThis = self<LGridSectionHeader>();
    section->collapseOrExpandProgrammaticWithCompletion(false, nullptr);
    bringToFront();
}

void LGridSectionHeader::setCenterPinMovement(CGPoint point, bool pin)
{
    if (pin)
        point.x = center().x;
    setCenter(point);
}

void LGridSectionHeader::adjustYPositionOfCentreBy(float delta)
{
    CGPoint c = center();
    setCenter(CGPointMake(c.x, c.y + delta));
}

void LGridSectionHeader::setCollapsed(bool collapsed)
{
    // Only a visible alpha is remembered. At 0.8, collapsing stores 0.8 and shows 0; collapsing
    // again finds 0 and keeps 0.8, so expanding restores 0.8.
    if (collapsed && alpha() != 0)
        m_previousAlpha = alpha();
    m_collapsed = collapsed;
    setAlpha(collapsed ? 0 : m_previousAlpha);
}

Ref<LGridLayerContent> LGridSectionHeader::owningContentPane() const
{
    auto layer = owningLayer();
    return layer ? layer->content() : nullptr;
}

Ref<LGridLayerHost> LGridSectionHeader::owningGrid() const
{
    auto layer = owningLayer();
    return layer ? layer->grid() : nullptr;
}

void LGridSectionHeader::bringToFront()
{
    if (auto pane = owningContentPane())
        pane->bringSubviewToFront(self<LGridSectionHeader>());
}

void LGridSectionHeader::sendToBack()
{
    if (auto pane = owningContentPane())
        pane->sendSubviewToBack(self<LGridSectionHeader>());
}
