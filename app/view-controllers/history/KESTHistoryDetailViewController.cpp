/*
 * Shows one past flight on a map, with a route strip above it. initWithHistoricFlight creates the
 * map and places the route's airports before any view is loaded; loadView then puts that map into
 * a view built in code. viewDidLoad requests the flown track, and showTrack turns the answer into
 * a line on the map. The airport positions gathered at creation decide how the track is drawn:
 * with two or more, the line is tied to the airports, otherwise its ends get markers of their own.
 */
#include "app/view-controllers/history/KESTHistoryDetailViewController.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTHistoricFlight.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTURLEscaping.h"
#include "app/view-controllers/map-markers/KESTAirportAnnotationView.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/widgets/KESTRouteProgressView.h"
#include "foundation/Dispatch.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "mapkit/MKGeodesicPolyline.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKPolylineRenderer.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"

VX_REGISTER_CLASS(KESTHistoryDetailViewController);

namespace {

// Packs an airport into the positional list handed to KESTAirport::initWithData. The order of the
// entries is their meaning, so it must not change here alone; the code fills two places in a row.
Value airportMarkerData(const std::string& name, const std::string& city, const std::string& country,
    const std::string& code, double lat, double lon)
{
    return Value::array(
        { Value(name), Value(city), Value(country), Value(code), Value(code), Value(lat), Value(lon), Value(0) });
}

} // namespace

Ref<KESTHistoryDetailViewController> KESTHistoryDetailViewController::initWithHistoricFlight(
    const Ref<KESTHistoricFlight>& flight)
{
    // The empty layout name goes with loadView, which builds the view in code.
    auto screen = makeController<KESTHistoryDetailViewController>({}, nullptr);
    screen->m_flight = flight;
    screen->setEdgesForExtendedLayout(UIRectEdgeNone);
    // Without a flight the screen has neither title nor map; the later methods check for both the
    // missing flight and the missing map.
    if (!flight)
        return screen;
    // The callsign stands in when the flight has no number.
    screen->setTitle(flight->fltno().empty() ? flight->callsign() : flight->fltno());
    // Sized like the popover's content from the start, so that showing the airports fits them.
    screen->m_mapView = MKMapView::initWithFrame(CGRectMake(0, 64, 320, 440));
    screen->m_mapView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    screen->m_mapView->setDelegate(std::static_pointer_cast<MKMapViewDelegate>(screen));
    auto data = KESTFlightDataManager::sharedInstance();
    std::vector<Ref<MKAnnotation>> markers;
    // Each character of the set separates on its own, so "AMS-JFK" and "AMS,JFK" both give AMS and
    // JFK.
    for (const auto& code : NSString::componentsSeparatedByCharactersInSet(
             flight->route(), NSCharacterSet::characterSetWithCharactersInString("->,."))) {
        auto names = data->getAirportFullNameArray(code);
        // The first code without known names ends the loop; airports found before it stay on the
        // map.
        if (!names)
            break;
        auto location = data->getAirportLocation(code);
        double lat = location ? location->latitude : 0, lon = location ? location->longitude : 0;
        auto airport
            = KESTAirport::initWithData(airportMarkerData((*names)[0], (*names)[1], (*names)[2], code, lat, lon));
        if (!airport)
            break;
        markers.push_back(KESTMapAnnotation::forAnnotation(airport));
        // Kept in route order, latitude first; showTrack reads the front as the start of the route
        // and the back as its end.
        screen->m_airportLocations.emplace_back(lat, lon);
    }
    screen->m_mapView->addAnnotations(markers);
    // Fitting the map needs at least one marker to fit to.
    if (!markers.empty())
        screen->m_mapView->showAnnotationsAnimated(markers, false);
    return screen;
}

void KESTHistoryDetailViewController::loadView()
{
    // The 64 points left free above the map are where viewWillAppear places the route strip.
    auto root = UIView::initWithFrame(CGRectMake(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The map already exists with its markers and is only put into the view here; it is null when
    // there was no flight.
    if (m_mapView)
        root->addSubview(m_mapView);
    setView(root);
}

void KESTHistoryDetailViewController::viewDidLoad()
{
    KESTBaseCustomViewController::viewDidLoad();
    if (!m_flight)
        return;
    auto screen = self<KESTHistoryDetailViewController>();
    // The flight's identifier is escaped because it becomes part of the query, where a character
    // such as & would start a new parameter.
    auto url
        = NSURL::URLWithString(NSString::stringWithFormat("%@APPAPIv2/getHistoryForPlane.php?querytype=2&flightid=%@",
            KESTLiveDataManager::serviceBaseURL(), KESTURLEscaping::escapedValue(m_flight->flightID())));
    if (!url)
        return; // no track can be asked for: the airports and the strip stay alone
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kServiceAnswer));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    // Both blocks hold the screen strongly, so it lives until the request has ended, even if the
    // user has left by then. On failure the map simply keeps its airports.
    operation->setCompletionBlockWithSuccessFailure(
        [screen](const Ref<VNHTTPRequestOperation>&, const Value& answer) { screen->showTrack(answer); },
        [screen](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {});
    operation->start();
}

// Builds one line from the answer's points and adds it to the map. With two known airports and
// three usable points it has five corners: last airport, the three points, first airport.
void KESTHistoryDetailViewController::showTrack(const Value& answer)
{
    if (!m_mapView)
        return;
    std::vector<CLLocationCoordinate2D> line;
    bool knownRoute = m_airportLocations.size() >= 2;
    // The line begins at the route's last airport and is closed with the first one after the loop;
    // both ends must be swapped together if the order of points changes.
    if (knownRoute)
        line.push_back(CLLocationCoordinate2DMake(m_airportLocations.back().first, m_airportLocations.back().second));
    // A "location" that is no list gives no points; numbers that do not read give 0 and are
    // skipped with every point at latitude or longitude 0.
    const Value& points = answer.objectForKey("locations").objectForKey("location");
    size_t count = points.isArray() ? points.count() : 0;
    std::string na = "N/A";
    for (size_t i = 0; i < count; ++i) {
        const Value& point = points.objectAtIndex(i);
        double lat = point.objectForKey("lat").doubleValue(), lon = point.objectForKey("lon").doubleValue();
        if (lat == 0 || lon == 0)
            continue;
        line.push_back(CLLocationCoordinate2DMake(lat, lon));
        // Without a known route, the first and last entries of the list are marked as the track's
        // ends, with "N/A" in place of names and codes.
        if (!knownRoute && (i == 0 || i + 1 == count)) {
            if (auto end = KESTAirport::initWithData(airportMarkerData(na, na, na, na, lat, lon)))
                m_mapView->addAnnotation(KESTMapAnnotation::forAnnotation(end));
        }
    }
    if (knownRoute)
        line.push_back(CLLocationCoordinate2DMake(m_airportLocations.front().first, m_airportLocations.front().second));
    // The line can be empty only when the route is unknown and no point was usable. A known route
    // without points still gives a direct line between its two ends.
    if (!line.empty())
        m_mapView->addOverlay(MKGeodesicPolyline::polylineWithCoordinates(line));
}

void KESTHistoryDetailViewController::viewWillAppear(bool animated)
{
    KESTBaseCustomViewController::viewWillAppear(animated);
    CGRect bounds = view()->bounds();
    // The strip is built on the first appearance only; later ones reuse it and just fit the map
    // again.
    if (!m_routeView) {
        m_routeView = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, bounds.size.width, 64));
        m_routeView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_routeView->setShowFullAirportNames(true);
        m_routeView->setShowProgress(false);
        m_routeView->setShowTerminals(false);
        m_routeView->setShowDistances(false);
        Value entries = Value::mutableArray();
        // A missing flight is looked up as an empty route. Each entry's four texts are repacked as
        // a list, the form in which the strip is given its data.
        for (const auto& entry : KESTFlightDataManager::sharedInstance()->getExpandedAirportInfoFromRoute(
                 m_flight ? m_flight->route() : std::string()))
            entries.addObject(Value::array({ Value(entry[0]), Value(entry[1]), Value(entry[2]), Value(entry[3]) }));
        m_routeView->setAirportData(entries);
        m_routeView->setBackgroundColor(UIColor::whiteColor());
        view()->addSubview(m_routeView);
    }
    if (m_mapView)
        m_mapView->setFrame(CGRectMake(0, 64, bounds.size.width, bounds.size.height - 64));
}

Ref<MKAnnotationView> KESTHistoryDetailViewController::mapViewViewForAnnotation(
    const Ref<MKMapView>& map, const Ref<MKAnnotation>& annotation)
{
    // The map's annotation wraps the airport, so it is unwrapped before its type is tested. Null
    // tells the map to use its default view.
    if (!std::dynamic_pointer_cast<KESTAirport>(KESTMapAnnotation::annotationOf(annotation)))
        return nullptr;
    auto view = std::dynamic_pointer_cast<KESTAirportAnnotationView>(
        map->dequeueReusableAnnotationViewWithIdentifier("KESTAirportAnnotationViewID"));
    if (!view)
        view = KESTAirportAnnotationView::initWithAnnotation(annotation, std::string("KESTAirportAnnotationViewID"));
    // Needed for a reused view, which still carries the airport it showed before.
    view->setAnnotation(annotation);
    view->setCanShowCallout(true);
    view->setCalloutOffset(CGPointMake(0, 5));
    return view;
}

Ref<MKOverlayRenderer> KESTHistoryDetailViewController::mapViewRendererForOverlay(
    const Ref<MKMapView>&, const Ref<MKOverlay>& overlay)
{
    // A geodesic polyline is a kind of polyline, so the track from showTrack passes this cast;
    // other overlays get no renderer.
    auto line = std::dynamic_pointer_cast<MKPolyline>(overlay);
    if (!line)
        return nullptr;
    auto renderer = MKPolylineRenderer::initWithPolyline(line);
    renderer->setStrokeColor(UIColor::blueColor());
    renderer->setLineWidth(2);
    return renderer;
}
