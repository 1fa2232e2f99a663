/*
 * Holds the three tabs of one plane and gathers what they show. Creating the screen starts a
 * fetch: local lookups fill fields at once, while queued requests fill the others as they answer.
 * Handlers store their result first and then post a notification, which comes back through this
 * screen's observers and is passed on to the tabs. The tabs therefore read fields here and are not
 * handed data. Closing drops the observers, and cleanup stops the tabs and the music.
 */
#include "app/view-controllers/detail/KESTDetailViewController.h"

#include "app/categories/UIImage+ProportionResize.h"
#include "app/core/KESTAirlineLogoFetcher.h"
#include "app/core/KESTDetailServiceURLs.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/core/KESTURLEscaping.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIImage.h"
#include "media/AVAudioPlayer.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNImageResponseSerializer.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

VX_REGISTER_CLASS(KESTDetailViewController);

namespace {

// A text shorter than the prefix compares unequal, so short callsigns need no length check first.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Works on its own copy, so the caller's text stays unchanged.
std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

} // namespace

KESTDetailViewController::~KESTDetailViewController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    // A screen dropped without being cleaned up (its popover went with the window) still stops
    // its tabs: the flight tab's display link would otherwise keep that tab redrawing for good.
    if (!m_cleanedUp)
        cleanup();
}

// The tabs and observers are in place before the fetch begins, so an early answer still finds
// someone to tell. A null plane gives a screen that fetches nothing.
Ref<KESTDetailViewController> KESTDetailViewController::initWithPlane(const Ref<KESTPlane>& plane)
{
    auto detail = makeController<KESTDetailViewController>({}, nullptr);
    detail->m_plane = plane;
    detail->setEdgesForExtendedLayout(UIRectEdgeNone);
    // The screen owns the navigation item that holds this action; a strong capture would form a
    // cycle and keep the screen alive.
    Weak<KESTDetailViewController> weak = detail;
    detail->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
        NSLocalizedString("Share"), UIBarButtonItemStylePlain, detail, [weak](const Ref<UIBarButtonItem>&) {
            if (auto screen = weak.lock())
                screen->showShareOptions();
        }));
    // The screen is its own delegate, which is how tab choices reach
    // tabBarControllerDidSelectViewController.
    detail->setDelegate(detail.get(), detail);
    auto overview = KESTOverviewDetailViewController::initWithStyle(UITableViewStylePlain);
    auto aircraft = KESTAircraftDetailViewController::initWithStyle(UITableViewStylePlain);
    auto flight = KESTFlightDetailViewController::initWithStyle(UITableViewStylePlain);
    // The position in this list is the number saved under kSelectedTabKey: 0 overview, 1 flight, 2
    // aircraft. Reordering the tabs changes what an already saved number selects.
    detail->setViewControllersAnimated({ overview, flight, aircraft }, false);
    auto center = NSNotificationCenter::defaultCenter();
    // The null sender accepts the notification from whoever posts it.
    center->addObserver(
        detail, &KESTDetailViewController::liveDataNotification, std::string(KESTLiveDataUpdatedNotification), nullptr);
    center->addObserver(
        detail, &KESTDetailViewController::metadataNotification, std::string(kMetadataUpdatedNotification), nullptr);
    // The photos answer on their own: the tabs shown reload for them as for the metadata.
    center->addObserver(
        detail, &KESTDetailViewController::metadataNotification, std::string(kPhotosUpdatedNotification), nullptr);
    center->addObserver(
        detail, &KESTDetailViewController::refreshNotification, std::string(kRefreshDataNotification), nullptr);
    detail->fetchPlaneData();
    return detail;
}

// Returns a fresh list of strong references, leaving out children that are not detail tabs.
// Callers can loop over it even if a hook changes the controllers.
std::vector<Ref<KESTDetailBaseViewController>> KESTDetailViewController::tabs() const
{
    std::vector<Ref<KESTDetailBaseViewController>> list;
    for (const auto& child : viewControllers()) {
        if (auto tab = std::dynamic_pointer_cast<KESTDetailBaseViewController>(child))
            list.push_back(tab);
    }
    return list;
}

// Created on first use and then shared by the requests of this screen.
Ref<NSOperationQueue> KESTDetailViewController::networkQueue()
{
    if (!m_networkQueue)
        m_networkQueue = NSOperationQueue::init();
    return m_networkQueue;
}

void KESTDetailViewController::viewWillAppear(bool animated)
{
    UITabBarController::viewWillAppear(animated);
    // Checks for a player that is still playing, so coming back to the screen does not start a
    // second one over it.
    if (m_plane && m_plane->dataType() == 99 && (!m_backgroundMusicPlayer || !m_backgroundMusicPlayer->isPlaying())) {
        auto path = NSBundle::mainBundle()->pathForResource("santa_loop", "mp3");
        m_backgroundMusicPlayer = path ? AVAudioPlayer::initWithContentsOfURLError(*path) : nullptr;
        if (m_backgroundMusicPlayer) {
            // A negative count repeats the track until stop is called, which cleanup does.
            m_backgroundMusicPlayer->setNumberOfLoops(-1);
            m_backgroundMusicPlayer->prepareToPlay();
            m_backgroundMusicPlayer->play();
        }
    }
    // With nothing saved yet, the current selection is kept.
    Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(kSelectedTabKey);
    if (!stored.isNil())
        setSelectedIndex(static_cast<uint32_t>(stored.intValue()));
}

// Saves the choice at once, so the next detail screen to appear opens on the same tab through
// viewWillAppear.
void KESTDetailViewController::tabBarControllerDidSelectViewController(
    const Ref<UITabBarController>& controller, const Ref<UIViewController>&)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value(static_cast<int32_t>(controller->selectedIndex())), kSelectedTabKey);
    defaults->synchronize();
}

void KESTDetailViewController::liveDataDidUpdate()
{
    for (const auto& tab : tabs())
        tab->liveDataDidUpdate();
    updateLivePlaneData();
}

void KESTDetailViewController::metadataDidUpdate()
{
    // The figures are worked out before the tabs are told, so a tab that reads the progress data
    // finds values based on the new metadata.
    updateLivePlaneData();
    for (const auto& tab : tabs())
        tab->metadataDidUpdate();
}

void KESTDetailViewController::refreshRequested()
{
    for (const auto& tab : tabs())
        tab->refreshRequested();
}

// Turns the plane's current state into display texts, and into route progress once schedule data
// has arrived. It is run again for live data as well as metadata, because the position comes from
// one and the airports and hops from the other.
void KESTDetailViewController::updateLivePlaneData()
{
    if (!m_plane)
        return;
    auto formatter = KESTFlightDataManager::sharedInstance();
    m_course = formatter->formattedHeadingWithValue(m_plane->heading());
    m_speed = formatter->formattedSpeedWithKnots(m_plane->speed()).value_or("");
    m_altitude = formatter->formattedAltitudeWithFeet(m_plane->altitude()).value_or("");
    // The texts above need just the plane. Progress also needs the airports from storeMetadata,
    // and until then the route bar stays faded.
    if (m_oagData.isNil())
        return;
    const Value& departure = m_oagData.objectForKey("departure_airport");
    const Value& arrival = m_oagData.objectForKey("arrival_airport");
    Value distances = formatter->getAirportDistancesWithDepartureAptAndArrivalAptAndCurrentPlaneLocation(
        departure.isString() ? departure.string() : std::string(),
        arrival.isString() ? arrival.string() : std::string(), m_plane->coordinate());
    // The copy is mutable so that the hop counts can be added. When no distances come back it
    // holds the hops alone, which still counts as progress because it is not nil.
    Value progress = distances.isDictionary() ? distances.mutableCopy() : Value::mutableDictionary();
    int32_t currentHop = 0, totalHops = 0;
    // A short or odd "status" keeps both figures at 0; non-numbers read as 0.
    const Value& status = m_metadata.objectForKey("status");
    // The hops are the third and fourth entries: a status of [a, b, 1, 2] gives hop 1 of 2.
    if (status.isArray() && status.count() >= 4) {
        currentHop = status.objectAtIndex(2).intValue();
        totalHops = status.objectAtIndex(3).intValue();
    }
    progress.setObjectForKey(Value(currentHop), "currentHop");
    progress.setObjectForKey(Value(totalHops), "totalHops");
    m_progressData = progress;
}

// Decides from callsign and registration alone whether to skip the airline lookups. "VH-ABC"
// flying as "VH-ABC" has no airline, and neither has "AMX12" with a "VH-" registration.
bool KESTDetailViewController::planeHasNoAirline(const Ref<KESTPlane>& plane)
{
    std::string callsign = plane->callsign(), reg = plane->reg();
    // An empty callsign with an empty registration also counts as equal here.
    if (callsign == "GOTO FMS" || callsign == reg || startsWith(callsign, "z.NO"))
        return true;
    // Both texts must go beyond their three-letter prefix, so a bare "AMX" does not match.
    return callsign.size() >= 4 && reg.size() >= 4 && startsWith(callsign, "AMX") && startsWith(reg, "VH-");
}

// Runs one request and hands its outcome to success or failure together with the screen. The
// handlers get the screen as an argument, so they need not capture it, and an answer for a screen
// that is gone is dropped.
void KESTDetailViewController::queueRequest(const std::string& address, Answer answer, Success success, Failure failure)
{
    Weak<KESTDetailViewController> weak = self<KESTDetailViewController>();
    auto url = NSURL::URLWithString(address);
    if (!url) {
        // The failure is reported on a later turn, so a caller's handler does not run before
        // queueRequest has returned, just as with a real request.
        dispatch_async(dispatch_get_main_queue(), [weak, failure] {
            if (auto screen = weak.lock())
                failure(screen);
        });
        return;
    }
    // The size limit follows the kind of answer, as does the serializer chosen below. A new kind
    // of answer needs both.
    auto operation = VNHTTPRequestOperation::initWithRequest(DownloadLimit::limited(NSURLRequest::requestWithURL(url),
        answer == Answer::JSON ? DownloadLimit::kServiceAnswer : DownloadLimit::kPhoto));
    if (answer == Answer::JSON)
        operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    else
        operation->setResponseSerializer(VNImageResponseSerializer::serializer());
    operation->setCompletionBlockWithSuccessFailure(
        [weak, success](const Ref<VNHTTPRequestOperation>&, const Value& object) {
            if (auto screen = weak.lock())
                success(screen, object);
        },
        [weak, failure](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
            if (auto screen = weak.lock())
                failure(screen);
        });
    networkQueue()->addOperation(operation);
}

// Fills the fields in two waves: the database lookups here and now, then independent requests
// whose answers may come in any order. No request waits for another, so a handler must not count
// on a different one having finished.
void KESTDetailViewController::fetchPlaneData()
{
    if (!m_plane)
        return;
    auto data = KESTFlightDataManager::sharedInstance();
    bool noAirline = planeHasNoAirline(m_plane);
    Value route = Value::mutableArray();
    // The four texts of an airport become one inner array, in the order the lookup gives them.
    for (const auto& entry : data->getExpandedAirportInfoFromRoute(m_plane->route()))
        route.addObject(Value::array({ Value(entry[0]), Value(entry[1]), Value(entry[2]), Value(entry[3]) }));
    // Stored as an immutable copy, apart from the list built here.
    m_routeData = route.copy();
    auto planeAirline = m_plane->airlineICAO().value_or("");
    m_airlineSQLName = std::nullopt;
    if (!noAirline)
        m_airlineSQLName = data->getAirlineName(planeAirline);
    // Left empty unless the lookup below succeeds. The empty state matters later: it lets
    // storeMetadata take the airline code from the service.
    m_airlineICAO = std::nullopt;
    auto callsign = data->getAirlineCallsign(planeAirline);
    if (callsign && !noAirline) {
        m_airlineICAO = data->getAirlineICAO(planeAirline);
        m_airlineCallsign = callsign;
    } else {
        m_airlineCallsign = NSLocalizedString("N/A");
    }
    // Comes after the code is settled, because it returns at once without one. In that case
    // storeMetadata calls it again if the service supplies a code.
    fetchPlaneICAOData(true);
    m_aircraftData.clear();
    if (auto names = data->getAircraftFullNameArray(m_plane->type()))
        m_aircraftData.assign(names->begin(), names->end());

    std::string base = KESTLiveDataManager::serviceBaseURL();
    // An unknown type leaves the names empty, and then there is no maker to ask a logo for.
    if (!m_aircraftData.empty()) {
        std::string maker = KESTURLEscaping::escapedValue(m_aircraftData[0]);
        queueRequest(
            NSString::stringWithFormat("%@APPAPIv2/getManufacturerLogo.php?manufacturer=%@", base, maker),
            Answer::Image,
            [](const Ref<KESTDetailViewController>& screen, const Value& image) {
                // An answer that does not hold an image changes nothing and redraws nothing.
                auto logo = image.objectAs<UIImage>();
                if (!logo)
                    return;
                screen->m_manufacturerImage
                    = UIImage_ProportionResize::imageByScalingProportionallyToSize(logo, CGSizeMake(500, 100));
                // The handler does not touch the tabs directly; the notification returns through
                // this screen's observer, which asks them to refresh.
                NSNotificationCenter::defaultCenter()->postNotificationName(kRefreshDataNotification, nullptr);
            },
            [](const Ref<KESTDetailViewController>&) {});
    }

    // Set before the request goes out, so the tabs have something to draw meanwhile and still have
    // it if the request fails.
    m_aircraftTechnicalImage = UIImage::imageNamed("planeNoImage.png");
    queueRequest(
        NSString::stringWithFormat("%@APPAPIv2/planeMetaData.php?adshex=%@&flightno=%@", base,
            KESTURLEscaping::escapedValue(m_plane->adshex()), KESTURLEscaping::escapedValue(m_plane->fltno())),
        Answer::JSON,
        [](const Ref<KESTDetailViewController>& screen, const Value& answer) { screen->storeMetadata(answer); },
        [](const Ref<KESTDetailViewController>&) {
            // A failure is announced too, so the tabs are told that the request has ended.
            NSNotificationCenter::defaultCenter()->postNotificationName(kMetadataUpdatedNotification, nullptr);
        });
    // A ground vehicle ("<gnd>") has no photos: its search fails at once, without a request.
    std::string photoSearch = m_plane->reg() == "<gnd>"
        ? std::string()
        : NSString::stringWithFormat("%@searchPhotos.php?querytext=%@", KESTDetailServiceURLs::photoSearchBaseURL(),
            KESTURLEscaping::escapedValue(m_plane->reg()));
    queueRequest(
        photoSearch, Answer::JSON,
        [](const Ref<KESTDetailViewController>& screen, const Value& answer) {
            // An answer that is not a list counts as a failed search; items that are not objects
            // are skipped, and missing texts read as empty.
            if (answer.isArray()) {
                std::string images = KESTDetailServiceURLs::imageServerBaseURL();
                Value photos = Value::mutableArray();
                for (const auto& item : answer.elements()) {
                    if (!item.isDictionary())
                        continue;
                    // Reads a field as text whether it came as a string or a number: an id of 123
                    // gives "640thumbs/123.jpg".
                    auto text = [&item](const char* key) {
                        const Value& value = item.objectForKey(key);
                        return value.isString() ? value.string()
                            : value.isNumber()  ? value.stringValue()
                                                : std::string();
                    };
                    photos.addObject(Value::dictionary({
                        { "thumbnail",
                            Value(NSString::stringWithFormat(
                                "%@640thumbs/%@.jpg", images, KESTURLEscaping::escapedValue(text("id")))) },
                        { "fullsize", Value(images + KESTURLEscaping::escapedPath(text("filename"))) },
                        { "author", Value(text("author")) },
                        { "ningurl", Value(text("NINGURL")) },
                    }));
                }
                // An empty list replaces the earlier photos with none, while an answer that is not
                // a list leaves them as they were.
                screen->m_planeImages = photos;
            }
            // Posted for either kind of answer, after the photos are stored, because the tabs read
            // them from this screen.
            NSNotificationCenter::defaultCenter()->postNotificationName(kPhotosUpdatedNotification, nullptr);
        },
        [](const Ref<KESTDetailViewController>&) {
            NSNotificationCenter::defaultCenter()->postNotificationName(kPhotosUpdatedNotification, nullptr);
        });
    // A plane that flies under its own registration keeps the placeholder drawing.
    if (m_plane->callsign() != m_plane->reg()) {
        queueRequest(
            NSString::stringWithFormat("%@v1/getImage.php?airlineCode=%@&aircraftType=%@&skipFuzzy=1",
                KESTPlaneMarkerManager::logoServiceBaseURL(), KESTURLEscaping::escapedValue(planeAirline),
                KESTURLEscaping::escapedValue(replaceAll(m_plane->type(), '?', 'z'))),
            Answer::Image,
            [](const Ref<KESTDetailViewController>& screen, const Value& image) {
                auto drawing = image.objectAs<UIImage>();
                // Falls back to the placeholder when the answer holds no image, so the field does
                // not become null here.
                screen->m_aircraftTechnicalImage = drawing ? drawing : UIImage::imageNamed("planeNoImage.png");
                NSNotificationCenter::defaultCenter()->postNotificationName(kImagesUpdatedNotification, nullptr);
            },
            [](const Ref<KESTDetailViewController>&) {});
    }
    // Gives the tabs heading, speed and altitude without waiting for the network. On a first fetch
    // the progress part is skipped, as no schedule data has arrived.
    updateLivePlaneData();
}

// Asks for the airline's logo by code, and does nothing without a code, for a plane flying under
// its own registration or for a ground vehicle. It is called from fetchPlaneData and again from
// storeMetadata when the code arrives late.
void KESTDetailViewController::fetchPlaneICAOData(bool)
{
    if (!m_plane || !m_airlineICAO || m_plane->callsign() == m_plane->reg() || m_plane->reg() == "<gnd>")
        return;
    // The fetcher is shared and can outlive this screen, so its callback must not keep the screen
    // alive.
    Weak<KESTDetailViewController> weak = self<KESTDetailViewController>();
    KESTAirlineLogoFetcher::sharedInstance()->fetchLogo(
        *m_airlineICAO, KESTAirlineLogoFetcher::LogoSize::Full, [weak](const Ref<UIImage>& logo) {
            auto screen = weak.lock();
            if (!screen)
                return;
            screen->m_airlineImage
                = UIImage_ProportionResize::imageByScalingProportionallyToSize(logo, CGSizeMake(500, 100));
            NSNotificationCenter::defaultCenter()->postNotificationName(kRefreshDataNotification, nullptr);
        });
}

// Takes over the service's answer field by field and posts the notification last, because the
// observers recompute progress from the metadata and schedule stored here.
void KESTDetailViewController::storeMetadata(const Value& answer)
{
    // An empty body decodes to nothing: nothing more happens. Any other answer that is not an
    // object counts as a failed request.
    if (answer.isNil())
        return;
    if (!answer.isDictionary()) {
        NSNotificationCenter::defaultCenter()->postNotificationName(kMetadataUpdatedNotification, nullptr);
        return;
    }
    m_metadata = answer;
    m_airlineOperator = NSLocalizedString("N/A");
    const Value& aircraft = answer.objectForKey("aircraft");
    // The owner is read just when the aircraft record names a country. A missing owner, or one
    // that is not text, stays "N/A".
    if (aircraft.isDictionary() && !aircraft.objectForKey("country").isNil()) {
        const Value& owner = aircraft.objectForKey("Operator");
        m_airlineOperator = owner.isString() ? owner.string() : NSLocalizedString("N/A");
    }
    const Value& route = answer.objectForKey("route");
    // Without a route list the earlier schedule data is kept.
    if (route.isArray())
        m_oagData = KESTFlightDataManager::sharedInstance()->parseOAGData(route);
    const Value& airline = answer.objectForKey("airlineICAO");
    // A code found locally wins over the service's. The service's code is also used for planes
    // that planeHasNoAirline ruled out, since their code was left empty.
    if (airline.isString() && !m_airlineICAO) {
        auto data = KESTFlightDataManager::sharedInstance();
        m_airlineICAO = airline.string();
        m_airlineSQLName = data->getAirlineName(airline.string());
        m_airlineCallsign = data->getAirlineCallsign(airline.string());
        // The first call in fetchPlaneData ended early for lack of a code, so the logo is asked
        // for now.
        fetchPlaneICAOData(true);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kMetadataUpdatedNotification, nullptr);
}

// Stops what would otherwise go on running by itself. The flag tells the destructor that this has
// been done.
void KESTDetailViewController::cleanup()
{
    for (const auto& tab : tabs())
        tab->cleanup();
    if (m_backgroundMusicPlayer)
        m_backgroundMusicPlayer->stop();
    m_cleanedUp = true;
}

// Observers go first, so the tabs are not updated while the screen slides away. Tabs and music are
// left to cleanup, which the destructor runs if nobody has called it before. Without a navigation
// controller nothing is popped.
void KESTDetailViewController::close()
{
    NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
