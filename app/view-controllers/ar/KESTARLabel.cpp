/*
 * Places a plane's label at its height and position and writes its texts. setupContent fills the
 * parts taken from the route, registration and operator code, while updateContent rewrites
 * distance, speed and altitude and then moves the label to the plane's estimated position. Both
 * need an attached plane and stop early without one, though updateContent still runs the base
 * update first.
 */
#include "app/view-controllers/ar/KESTARLabel.h"

#include "app/categories/UIImage+ProportionResize.h"
#include "app/core/KESTAirlineLogoFetcher.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/ar/KESTARLabelTemplate.h"
#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRSensorManager.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "location/CLLocation.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <cmath>

VX_REGISTER_CLASS(KESTARLabel);

Ref<KESTARLabelTemplate> KESTARLabel::planeTemplate() const
{
    // Null when the template is missing or of another type, so callers test the result before
    // using it.
    return std::dynamic_pointer_cast<KESTARLabelTemplate>(labelTemplate());
}

// The base call comes first, so that the height set here replaces whatever it leaves in z. With
// the plane at 10668 and the device at 100, z becomes -10568.
void KESTARLabel::updateLocation()
{
    SLKPoi::updateLocation();
    float deviceAltitude = SNRSensorManager::sharedSensorManager()->deviceAttitude()->locationAltitude();
    // A plane above the device gets a negative height component.
    worldPosition().z = -(m_altitude - deviceAltitude);
}

void KESTARLabel::updateContent()
{
    SLKPoiLabel::updateContent();
    if (!m_attachedPlane)
        return;
    auto plane = m_attachedPlane->copy();
    // Whole kilometres come first and miles are made from them: 12700 metres gives 12, shown as
    // "12 km" or, from 7.46, as "7 mi".
    float kilometres = std::floor(distanceToUser() / 1000.0f);
    std::string text = KESTSettingsManager::sharedInstance()->distanceUnit() != 0
        ? NSString::stringWithFormat("%1.f km", static_cast<double>(kilometres))
        : NSString::stringWithFormat("%1.f mi", kilometres * 0.621371192);
    setDistanceText(text);
    auto view = planeTemplate();
    if (view && view->distance())
        view->distance()->setText(text);
    auto data = KESTFlightDataManager::sharedInstance();
    if (view && view->speedAltLabel()) {
        view->speedAltLabel()->setText(
            NSString::stringWithFormat("%@ %@", data->formattedSpeedWithKnots(plane->speed()).value_or(""),
                data->formattedAltitudeWithFeet(plane->altitude()).value_or("")));
    }
    auto estimate = plane->estimateCoordWithClamping(true);
    // updateLocation follows setLocation, so the height component is set again after the label has
    // moved.
    setLocation(CLLocation::initWithLatitudeLongitude(estimate.latitude, estimate.longitude));
    updateLocation();
}

void KESTARLabel::setupContent()
{
    auto view = planeTemplate();
    if (!view || !m_attachedPlane)
        return;
    view->layer()->setCornerRadius(5);
    view->layer()->setMasksToBounds(true);
    auto parts = NSString::componentsSeparatedByString(m_attachedPlane->route(), "-");
    auto data = KESTFlightDataManager::sharedInstance();
    // A route "AAA-BBB" gives AAA to the departure label and BBB to the arrival label; a route
    // without a dash has one part, which serves as both.
    if (!parts.empty()) {
        if (view->depLabel())
            view->depLabel()->setText(data->getAirportFullName(parts.front()).value_or(""));
        if (view->arrLabel())
            view->arrLabel()->setText(data->getAirportFullName(parts.back()).value_or(""));
    }
    if (view->regLabel())
        view->regLabel()->setText(m_attachedPlane->reg());
    if (m_attachedPlane->reg() == m_attachedPlane->callsign()) {
        if (view->logoView())
            view->logoView()->setImage(nullptr);
        return;
    }
    // Without an operator code there is no logo to ask for.
    auto code = m_attachedPlane->airlineICAO();
    if (!code || code->empty())
        return;
    // The completion keeps the template alive: a label removed before the answer still gets its logo.
    KESTAirlineLogoFetcher::sharedInstance()->fetchLogo(
        *code, KESTAirlineLogoFetcher::LogoSize::Full, [view](const Ref<UIImage>& image) {
            // The template may have no logo view; the white ground is set only once an answer
            // arrives.
            if (!view->logoView())
                return;
            view->logoView()->setBackgroundColor(UIColor::whiteColor());
            view->logoView()->setImage(
                UIImage_ProportionResize::imageByScalingProportionallyToSize(image, CGSizeMake(520, 100)));
        });
}
