/*
 * Adds parking and stacking to the base label's render pass. A hidden label moves once to an
 * origin shared by the whole class, and a stacked label goes on to stackInView after the base
 * class has rendered it.
 */
#include "ar/SLKPoiAdvancedLabel.h"

#include "ar/SLKPoiLabelTemplate.h"
#include "ar/SLKView.h"

namespace {

// Fractions of the view's frame, not points: in a 320 by 480 view this parks a label at (160,
// 480).
CGPoint s_stackingOrigin { 0.5f, 1.0f };

} // namespace

CGPoint SLKPoiAdvancedLabel::stackingOrigin()
{
    return s_stackingOrigin;
}

void SLKPoiAdvancedLabel::setStackingOriginAndY(float x, float y)
{
    s_stackingOrigin = CGPointMake(x, y);
}

void SLKPoiAdvancedLabel::resetForTesting()
{
    s_stackingOrigin = CGPointMake(0.5f, 1.0f);
}

void SLKPoiAdvancedLabel::updateAppearance()
{
    if (!labelTemplate())
        return;
    labelTemplate()->updateAppearance();
    if (labelView())
        setStackingSize(labelView()->frame().size);
}

void SLKPoiAdvancedLabel::renderInView(const Ref<SLKView>& view)
{
    auto labelView = this->labelView();
    // Read before parking or the base render can move the view, since stackInView needs the
    // earlier height.
    float previousY = labelView ? labelView->center().y : 0;
    if (hidden() && !m_inOrigin && labelView) {
        CGRect frame = view->frame();
        labelView->setCenter(
            CGPointMake(frame.size.width * s_stackingOrigin.x, frame.size.height * s_stackingOrigin.y));
        m_inOrigin = true;
    }
    SLKPoi::renderInView(view);
    if (!stacked() || !labelView)
        return;
    m_inOrigin = false;
    stackInView(view, previousY);
}
