/*
 * Holds the label, tick mark, grid line and grid stripe views of one axis tick and detaches them
 * when the tick goes away or a part is removed. The comparisons order ticks by position, and
 * styling writes only the label properties that differ.
 */
#include "charts/LChartTickMark.h"

#include "charts/LChartTickStyle.h"
#include "foundation/NSString.h"
#include "uikit/UILabel.h"

LChartTickMark::~LChartTickMark()
{
    // A superview keeps its own reference to a subview, so merely dropping the references held
    // here would leave the views on screen. The cast gives the label the same pointer type as the
    // other list elements.
    for (const auto& view :
        { std::static_pointer_cast<UIView>(m_tickLabel), m_tickMarkView, m_gridLineView, m_gridStripeView }) {
        if (view)
            view->removeFromSuperview();
    }
}

Ref<LChartTickMark> LChartTickMark::init()
{
    return make<LChartTickMark>();
}

Ref<LChartTickMark> LChartTickMark::initWithLabelAndText(CGRect frame, const std::string& text)
{
    auto tick = init();
    tick->m_tickLabel = UILabel::initWithFrame(frame);
    tick->m_tickLabel->setUserInteractionEnabled(false);
    tick->m_tickLabel->setText(text);
    return tick;
}

void LChartTickMark::disableTick(const NSObject*)
{
    m_tickEnabled = false;
    removeLabel();
}

// Only detaches the label; m_tickLabel stays set, so its text and style survive, unlike the
// removers below, which also drop their view.
void LChartTickMark::removeLabel()
{
    if (m_tickLabel)
        m_tickLabel->removeFromSuperview();
}

void LChartTickMark::removeTickMarkView()
{
    if (m_tickMarkView) {
        m_tickMarkView->removeFromSuperview();
        m_tickMarkView = nullptr;
    }
}

void LChartTickMark::removeGridLineView()
{
    if (m_gridLineView) {
        m_gridLineView->removeFromSuperview();
        m_gridLineView = nullptr;
    }
}

void LChartTickMark::removeGridStripeView()
{
    if (m_gridStripeView) {
        m_gridStripeView->removeFromSuperview();
        m_gridStripeView = nullptr;
    }
}

int LChartTickMark::compareForXAxis(const LChartTickMark& other) const
{
    double a = m_tickMarkX, b = other.m_tickMarkX;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int LChartTickMark::compareForYAxis(const LChartTickMark& other) const
{
    // The operands are swapped so that the larger y sorts first: with 300 here and 100 in other, a
    // is 100 and b is 300, giving -1.
    double a = other.m_tickMarkY, b = m_tickMarkY;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void LChartTickMark::styleTickLabel(const LChartTickStyle& style)
{
    if (!m_tickLabel)
        return;
    // Each tick pass styles its labels again; a label set to what it has would draw its text
    // again for nothing.
    auto same = [](const auto& a, const auto& b) { return a == b || (a && b && a->isEqual(b.get())); };
    const auto& color = style.labelColor() ? style.labelColor() : UIColor::whiteColor();
    if (!same(m_tickLabel->textColor(), color))
        m_tickLabel->setTextColor(color);
    // A null shadow colour is passed on and replaces the label's current one, whereas a null font
    // below leaves the label's font as it is.
    if (!same(m_tickLabel->shadowColor(), style.labelTextShadowColor()))
        m_tickLabel->setShadowColor(style.labelTextShadowColor());
    if (style.labelFont() && !same(m_tickLabel->font(), style.labelFont()))
        m_tickLabel->setFont(style.labelFont());
}

std::string LChartTickMark::description() const
{
    return NSObject::description()
        + NSString::stringWithFormat(
            "; isMajor: %s; tick pos: { %2.2f, %2.2f }; overAlternate: %s; value: %2.2f; label: %@;",
            m_isMajor ? "YES" : "NO", m_tickMarkX, m_tickMarkY, m_overAlternateStripe ? "YES" : "NO", m_value,
            m_tickLabel ? m_tickLabel->description() : std::string("(null)"));
}
