/*
 * Draws a plane's marker image and decides, at each redraw, whether a label hangs under it and
 * what that label shows. A new annotation, a reuse or an arriving logo leads to a redraw request;
 * drawRect then reads the settings, the zoom answer and the plane afresh, fills or drops the label
 * and restacks the layer last. Selection and movement restack at once, without a redraw. The zoom
 * query is one static shared by all plane markers.
 */
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"

#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/map-markers/KESTPlaneLabelView.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "foundation/Locked.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kMarkerSide = 35;
constexpr const char* kAnnotationNoRegistration = "z.NO-REG";
constexpr const char* kGroundRegistration = "<gnd>";

// The layer zPositions of the tiers above the unlabelled markers (0). A labelled marker takes
// its y on the map view off its tier, clamped so that the tiers stay apart.
constexpr CGFloat kLabelledTier = 1e6f;
// The labelled tier therefore runs from 900000 to 1100000, clear of 0 below and of 2000000 above.
constexpr CGFloat kLabelledSpread = 1e5f;
constexpr CGFloat kSelectedTier = 2e6f;

Locked<KESTPlaneAnnotationView::ZoomThresholdQuery> s_zoomThresholdQuery;

bool mapWithinZoomThreshold()
{
    // Taken into a local first, so that the test for an empty query and the call use the same
    // function even if the setter runs in between.
    auto query = s_zoomThresholdQuery.get();
    return query ? query() : true;
}

} // namespace

Ref<KESTPlaneAnnotationView> KESTPlaneAnnotationView::initWithAnnotation(
    const Ref<MKAnnotation>& annotation, std::optional<std::string> reuseIdentifier)
{
    auto view = makeAnnotationView<KESTPlaneAnnotationView>(annotation, std::move(reuseIdentifier));
    view->setFrame(CGRectMake(0, 0, kMarkerSide, kMarkerSide));
    view->setBackgroundColor(UIColor::clearColor());
    view->setClipsToBounds(false);
    view->reset();
    return view;
}

void KESTPlaneAnnotationView::setZoomThresholdQuery(ZoomThresholdQuery query)
{
    s_zoomThresholdQuery.set(std::move(query));
}

void KESTPlaneAnnotationView::reset()
{
    // The former plane may have had its label switched off. The label goes before the restacking,
    // so an unselected marker drops back to 0.
    m_showLabel = true;
    removeLabel();
    updateStacking();
}

void KESTPlaneAnnotationView::prepareForReuse()
{
    MKAnnotationView::prepareForReuse();
    reset();
    setNeedsDisplay();
}

void KESTPlaneAnnotationView::removeLabel()
{
    // Does not restack by itself: reset and drawRect call updateStacking afterwards.
    if (m_labelView && m_labelView->superview())
        m_labelView->removeFromSuperview();
    m_labelView = nullptr;
}

void KESTPlaneAnnotationView::setAnnotation(const Ref<MKAnnotation>& annotation)
{
    MKAnnotationView::setAnnotation(annotation);
    setNeedsDisplay();
}

void KESTPlaneAnnotationView::setSelected(bool selected)
{
    MKAnnotationView::setSelected(selected);
    updateStacking();
}

void KESTPlaneAnnotationView::setCenter(CGPoint center)
{
    MKAnnotationView::setCenter(center);
    updateStacking();
}

void KESTPlaneAnnotationView::updateStacking()
{
    // Selection is tested first and wins over a label. Of two labelled markers, one at y 100 gets
    // 999900 and one at y 300 gets 999700, so the upper one lies in front.
    CGFloat z = 0;
    if (isSelected())
        z = kSelectedTier;
    else if (m_labelView && m_labelView->superview())
        z = kLabelledTier - std::clamp(center().y, -kLabelledSpread, kLabelledSpread);
    layer()->setZPosition(z);
}

Ref<KESTPlane> KESTPlaneAnnotationView::plane() const
{
    return std::dynamic_pointer_cast<KESTPlane>(KESTMapAnnotation::annotationOf(annotation()));
}

void KESTPlaneAnnotationView::drawRect(CGRect)
{
    auto marker = KESTMapAnnotation::annotationOf(annotation());
    if (!marker)
        return;
    CGRect frame = bounds();
    if (auto image = marker->annotationImage()) {
        CGSize size = image->size();
        // The offset shifts the image inside the square. Without one, a 30-point image in the
        // 35-point square starts at 2 (2.5 truncated) and a 40-point one at -2.
        CGPoint offset = centerOffset();
        image->drawAtPoint(CGPointMake(std::trunc(frame.size.width * 0.5f - size.width * 0.5f + offset.x),
            std::trunc(frame.size.height * 0.5f - size.height * 0.5f + offset.y)));
    }

    auto plane = std::dynamic_pointer_cast<KESTPlane>(marker);
    // The zoom query runs only when both the view's flag and the user's setting allow a label.
    bool labelDue = m_showLabel && KESTSettingsManager::sharedInstance()->showPlaneLabels() && mapWithinZoomThreshold();
    if (!plane || !labelDue)
        removeLabel();
    else
        updateLabel(plane);
    updateStacking();
}

void KESTPlaneAnnotationView::updateLabel(const Ref<KESTPlane>& plane)
{
    if (!m_labelView) {
        m_labelView = KESTPlaneLabelView::initWithFrame(CGRectZero);
        m_labelView->setBackgroundColor(UIColor::clearColor());
    }
    if (!m_labelView->superview())
        addSubview(m_labelView);

    auto settings = KESTSettingsManager::sharedInstance();
    // Above 2 the label shows the airline logo, 0 is the registration, 1 the flight number or,
    // when that is empty, the callsign, and the rest the callsign. The debug setting replaces the
    // text choices by the plane's type but leaves the logo choice alone.
    int32_t choice = settings->planeLabelContent();
    if (choice > 2) {
        std::string reg = plane->reg();
        auto code = plane->airlineICAO();
        // The plane has no airline when its registration stands in for the callsign or it is a
        // ground vehicle; without a code there is nothing to ask for either.
        if (reg != plane->callsign() && reg != kGroundRegistration && code) {
            // The image may arrive after this view is gone or shows another plane. The weak
            // reference does not keep the view alive, and the completion only asks for a redraw,
            // which looks up the code of the plane shown by then.
            Weak<KESTPlaneAnnotationView> weak = self<KESTPlaneAnnotationView>();
            auto logo
                = KESTPlaneMarkerManager::sharedInstance()->fetchAirlineImageOnRemoteFetchCompletion(*code, [weak] {
                      if (auto view = weak.lock())
                          view->setNeedsDisplay();
                  });
            if (logo) {
                // On a screen of scale 1 the logo shows at half its pixel size.
                if (UIGraphicsScreenScale() == 1.0f)
                    logo = UIImage::imageWithCGImage(logo->CGImage(), 2.0f, UIImageOrientationUp);
                m_labelView->setContent(Value(logo));
            }
        }
    } else if (settings->markerDebug()) {
        m_labelView->setContent(Value(plane->type()));
    } else if (choice == 0) {
        std::string reg = plane->reg();
        m_labelView->setContent(reg == kAnnotationNoRegistration ? Value() : Value(reg));
    } else if (choice == 1) {
        std::string flight = plane->fltno();
        m_labelView->setContent(Value(flight.empty() ? plane->callsign() : flight));
    } else {
        m_labelView->setContent(Value(plane->callsign()));
    }

    m_labelView->setPlane(plane);
    // For a 35-point marker x is ceil(17.5 - 25) = -7, so the label spans -7 to 43 and starts 5
    // points above the marker's lower edge. It shows whole only because the marker does not clip.
    m_labelView->setFrame(CGRectMake(std::ceil(bounds().size.width * 0.5f - 25), 30, 50, 50));
    m_labelView->setNeedsDisplay();
}
