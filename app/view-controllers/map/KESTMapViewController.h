#pragma once

#include "app/core/KESTLiveDataManager.h"
#include "app/view-controllers/common/KESTBaseCustomViewController.h"
#include "app/view-controllers/map-markers/KESTMapLabelView.h"
#include "app/view-controllers/map/KESTMapBanner.h"
#include "app/view-controllers/map/KESTMapBarPopover.h"
#include "app/view-controllers/map/KESTMapLiveData.h"
#include "app/view-controllers/map/KESTMapMarkerBudget.h"
#include "app/view-controllers/map/KESTMapMarkerMotion.h"
#include "app/view-controllers/map/KESTMapMarkerPopover.h"
#include "app/view-controllers/map/KESTMapSearch.h"
#include "app/view-controllers/map/KESTMapSelection.h"
#include "app/view-controllers/search/KESTSearchDelegate.h"
#include "location/CLLocationManagerDelegate.h"
#include "mapkit/MKGeometry.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISearchDisplayController.h"
#include "uikit/UIToolbar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CADisplayLink;
class CLLocationManager;
class KESTAnnotation;
class KESTDetailViewController;
class KESTIntroViewController;
class KESTMapController;
class KESTSearchViewController;
class MKMapView;
class MKOverlay;
class NSManagedObjectContext;
class NSNotification;
class MKMapView;
class NSPredicate;
class NSTimer;
class UIBarButtonItem;
class UIButton;
class UIToolbar;

inline constexpr const char* KESTMapThresholdTriggerNotification = "com.kestravon.volantrix.map.threshold-trigger";

// The map screen: everything about the main map that does not depend on the map toolkit. It
// keeps the backing index of the map facade in step with the live feed, shows a budget of
// markers spread over a grid of the visible area, moves markers between polls on a display link,
// selects a marker (flight path, callout, following) and opens its detail screen in a popover.
// Its MapKit subclass owns the map view and turns the map's callbacks into these operations.
//
// Main thread only. The set differences and the marker budget run on global queues over
// snapshots taken on the main thread (annotations, settings, budget numbers, the selected
// marker) and hand whole lists back to the main queue.
class KESTMapViewController : public KESTBaseCustomViewController,
                              public KESTLiveDataManagerDelegate,
                              public KESTSearchDelegate,
                              public KESTMapLabelDelegate,
                              public CLLocationManagerDelegate,
                              public UIPopoverControllerDelegate,
                              public UISearchBarDelegate,
                              public UISearchDisplayDelegate,
                              public UIToolbarDelegate {
    VX_OBJECT(KESTMapViewController, KESTBaseCustomViewController)
public:
    explicit KESTMapViewController(Passkey key);
    ~KESTMapViewController() override;
    static Ref<KESTMapViewController> initWithNibNameBundle(const std::string& nibName, const Ref<NSBundle>& bundle);

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation) override;
    // A new size of the view (a turn) tells the map again what the bars cover of it.
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return !m_toolbarsVisible; }
    // The bottom toolbar sits at the bottom; any other bar anywhere.
    UIBarPosition positionForBar(const Ref<UIView>& bar) override
    {
        return bar && bar == m_bottomToolbar ? UIBarPositionBottom : UIBarPositionAny;
    }
    // Removes the observers, stops marker movement and takes the screen's popovers away; sent before
    // the screen is removed.
    virtual void cleanup();

    Ref<KESTMapController> mapController() override;

    // Settings, movement of the map, visibility.
    void handleSettingsUpdate(const Ref<NSNotification>& note);
    void handleZoomThresholdUpdate(const Ref<NSNotification>& note);
    void mapWillMove();
    void mapDidMove();
    bool mapIsVisible() const { return m_motion.mapIsVisible(); }
    void setMapIsVisible(bool visible);
    bool mapIsMoving() const { return m_motion.mapIsMoving(); }

    // The live feed's delegate: the bounds of the visible map widened by 100 points.
    std::optional<KESTMapBounds> currentMapBounds() override;
    void selectAnnotationMakeVisible(const Ref<KESTPlane>& plane, bool makeVisible) override;
    void selectAnnotationMakeVisible(const Ref<KESTAnnotation>& annotation, bool makeVisible) override;
    void locationManagerDidUpdateToLocationFromLocation(const Ref<CLLocationManager>& manager,
        const Ref<CLLocation>& newLocation, const Ref<CLLocation>& oldLocation) override;

    // Live data to markers and the marker budget.
    void handleLiveDataUpdate(const Ref<NSNotification>& note);
    // What the last live update handed to the map.
    KESTMapLiveData::Applied lastLiveDataApplied() const { return m_liveData.lastApplied(); }
    void updateAnnotationVisibility();
    void updateAnnotationZoomTriggerWithPlaneCount(uint32_t count);
    bool mapWithinZoomThreshold() const { return m_markerBudget.withinZoomThreshold(); }

    // Movement and redraw.
    void startPlaneUpdateTimer();
    void stopPlaneUpdateTimer();
    void movePlanes();
    // Brings the planes around the view to where they are reckoned to be, and of `written` (the
    // planes a live update wrote) those further out, so the backing index files them where their
    // new reports put them: a plane that flew into view from far off is then found there.
    void updateAnnotationLocations(std::shared_ptr<const std::vector<KESTPlane*>> written = nullptr);
    void redrawVisibleMarkers();
    void updateMarkerRotation();
    const Ref<CADisplayLink>& displayLink() const { return m_motion.displayLink(); }
    double lastMovePlaneUpdate() const { return m_motion.lastMovePlaneUpdate(); }
    int32_t lastVisiblePlaneCount() const { return m_motion.lastVisiblePlaneCount(); }

    // Selection, detail popover, following.
    void deselectAnnotation(const Ref<KESTAnnotation>& annotation);
    void destroyActiveFlightPath();
    void showDetailScreenForAnnotation(const Ref<KESTAnnotation>& annotation);
    void presentPopoverForViewControllerAnchoredToAnnotationAnimated(
        const Ref<UIViewController>& content, const Ref<KESTAnnotation>& annotation, bool animated);
    void dismissMapPopover();
    // Brings the map to the front, whatever covers it: every popover in the window (this screen's
    // own among them, forgotten as when the user closes them), every sheet, every screen
    // presented over the map, whoever presented it, any screen pushed over the map and the
    // first-run tour close as the user sees them close, and the keyboard goes. What shows the
    // user a plane on the map calls it. `then` runs once nothing is presented over the map any
    // more, when a screen may be.
    void bringMapToFront(std::function<void()> then = nullptr);
    void popoverControllerDidDismissPopover(const Ref<UIPopoverController>& popover) override;
    // The menu's popover stands again against its button when the interface turns.
    void popoverControllerWillRepositionPopoverToRectInView(
        const Ref<UIPopoverController>& popover, CGRect& rect, Ref<UIView>& view) override;

    // Bars.
    virtual void updateUI();
    void toggleToolbarVisibility();
    void setToolbarsVisibleAnimated(bool visible, bool animated);
    bool toolbarsVisible() const { return m_toolbarsVisible; }
    void positionMapWarningLabel();
    void mapLabelViewDidUpdate(const Ref<KESTMapLabelView>& banner) override;
    void toggleUserLocation();
    // The augmented-reality screen, full screen in a navigation controller without a bar.
    void showAR();
    // The bar buttons' popovers, anchored to the sender (the previous bar popover is dismissed
    // first): the menu (whose user dismissal rebuilds the bars), the bookmarks, the filter list
    // (with the editor on top when no filter exists at all) and the settings.
    void showMenu(const Ref<UIView>& sender);
    void showBookmarks(const Ref<UIView>& sender);
    void showFilters(const Ref<UIView>& sender);
    void showSettings(const Ref<UIBarButtonItem>& sender);
    const Ref<UIPopoverController>& poc() const { return m_barPopover.popover(); }
    // The maker's other applications as a form sheet.
    void showKESTApps();
    // The first-run tour over the root container; it stores "kHasShownIntroView" when it ends.
    void showIntroView();
    // The share sheet: the text item (naming the selected plane), a snapshot of the map and the
    // web site's address.
    void showShareOptions();
    static constexpr const char* kShareURL = "https://www.volantrix.app/";
    // The alert of a chart push: "Message" with the text; "OK" opens the chart list full screen.
    void chartAlert(const std::string& text);

    // Search (KESTMapSearch): typing restarts a pause; when it runs out the search runs once for
    // the text the field holds then.
    void searchBarTextDidChange(const Ref<UISearchBar>& searchBar, const std::string& text) override;
    void executeSearch(const Ref<NSTimer>& timer);
    void cancelSearch();
    void searchDisplayControllerWillShowSearchResultsTableView(
        const Ref<UISearchDisplayController>& controller, const Ref<UITableView>& tableView) override;
    const Ref<UISearchBar>& searchBar() const { return m_search.searchBar(); }
    const Ref<KESTSearchViewController>& searchVC() const { return m_search.searchVC(); }
    const Ref<UISearchDisplayController>& searchController() const { return m_search.searchController(); }
    const Ref<NSTimer>& searchTimer() const { return m_search.searchTimer(); }
    const Ref<UIBarButtonItem>& menuBarButtonItem() const { return m_menuBarButtonItem; }
    const Ref<UIBarButtonItem>& bookmarksBarButtonItem() const { return m_bookmarksBarButtonItem; }
    const Ref<UIBarButtonItem>& arBarButtonItem() const { return m_arBarButtonItem; }
    const Ref<UIBarButtonItem>& filterBarButtonItem() const { return m_filterBarButtonItem; }

    // Accessors.
    const Ref<KESTAnnotation>& selectedMarker() const { return m_selection.selectedMarker(); }
    void setSelectedMarker(Ref<KESTAnnotation> marker) { m_selection.setSelectedMarker(std::move(marker)); }
    const Ref<MKOverlay>& activeFlightPath() const { return m_selection.activeFlightPath(); }
    void setActiveFlightPath(Ref<MKOverlay> overlay) { m_selection.setActiveFlightPath(std::move(overlay)); }
    const Ref<UIPopoverController>& mapViewPOC() const { return m_markerPopover.popover(); }
    void setMapViewPOC(Ref<UIPopoverController> popover) { m_markerPopover.setPopover(std::move(popover)); }
    const Ref<KESTDetailViewController>& activePlaneDetailVC() const { return m_markerPopover.detail(); }
    void setActivePlaneDetailVC(Ref<KESTDetailViewController> detail) { m_markerPopover.setDetail(std::move(detail)); }
    const Ref<KESTMapLabelView>& mapLabelView() const { return m_banner.view(); }
    void setMapLabelView(Ref<KESTMapLabelView> view) { m_banner.setView(std::move(view)); }
    const Ref<UIToolbar>& bottomToolbar() const { return m_bottomToolbar; }
    const Ref<NSManagedObjectContext>& managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(Ref<NSManagedObjectContext> context) { m_managedObjectContext = std::move(context); }
    const Ref<CLLocationManager>& locationManager() const { return m_locationManager; }
    MKMapRect lastDeltaMapRect() const { return m_liveData.lastDeltaMapRect(); }
    void setLastDeltaMapRect(MKMapRect rect) { m_liveData.setLastDeltaMapRect(rect); }

    // The marker budget's numbers, which the debugging settings change.
    uint32_t maximumAnnotationThreshold() const { return m_markerBudget.maximumAnnotationThreshold(); }
    void setMaximumAnnotationThreshold(uint32_t value) { m_markerBudget.setMaximumAnnotationThreshold(value); }
    uint32_t gridOverflowThreshold() const { return m_markerBudget.gridOverflowThreshold(); }
    void setGridOverflowThreshold(uint32_t value) { m_markerBudget.setGridOverflowThreshold(value); }
    uint32_t gridRowCount() const { return m_markerBudget.gridRowCount(); }
    void setGridRowCount(uint32_t value) { m_markerBudget.setGridRowCount(value); }
    uint32_t gridColumnCount() const { return m_markerBudget.gridColumnCount(); }
    void setGridColumnCount(uint32_t value) { m_markerBudget.setGridColumnCount(value); }

    // How far in from each edge of `view` the bars cover it while they show: the navigation bar
    // with the search field (and the status bar above it) at the top, the toolbar at the bottom.
    UIEdgeInsets barsCovering(const Ref<UIView>& view);
    // Tells the map what the bars cover of it, so that an open callout lies whole where the
    // user sees and touches the map: whenever the bars show or hide and when the view takes a
    // new size.
    void showMapWhatTheBarsCover();
    // The margins a popover from one of this screen's bars keeps from the interface's edges: clear
    // of the bars, which stay in use beside it.
    UIEdgeInsets barPopoverMargins();
    // The same for a popover pointing at the button `anchor` (in window coordinates): one of the
    // toolbar's keeps clear of the count banner's place in the middle above the toolbar too,
    // on the button's side of it, unless the button lies under the banner.
    UIEdgeInsets barPopoverMarginsForAnchor(CGRect anchor);

protected:
    // The steps of the initialiser after the controller is made; subclasses' factories call it.
    void initMapScreen();
    template <typename T> static Ref<T> makeMapScreen(const std::string& nibName, const Ref<NSBundle>& bundle)
    {
        auto screen = makeController<T>(nibName, bundle);
        screen->initMapScreen();
        return screen;
    }
    Ref<KESTMapViewController> protectedSelf() { return self<KESTMapViewController>(); }
    KESTMapBanner& banner() { return m_banner; }
    void applyBudget(const KESTMapMarkerBudget::Result& result);
    // Writes the banner's count: the planes in the visible area and in the live set the map
    // follows, the changes held for the next update included; answers the first.
    uint32_t showLivePlaneCount();
    // While the feed has no answer (`withoutAnswer`, seconds), redraws the count at each minute.
    void keepStaleCountCurrent(std::optional<double> withoutAnswer);
    void selectedPlaneStep();
    // A plane's detail popover stands beside the selected marker. Once that marker has gone (its
    // plane left the feed, and the map took the marker off and so deselected it) the detail goes
    // too, at whichever comes first: an update, the movement pass or a turn. Answers whether it
    // closed it.
    bool closeDetailWithoutItsMarker()
    {
        return m_markerPopover.closeDetailWithoutMarker(m_selection.selectedMarker());
    }
    // Once a turn has ended, the marker popover stands again beside its marker as the map now
    // shows it.
    void standMarkerPopoverBesideItsMarker();
    void showLocationAlert();
    // Replaces the bar popover by one with `content`, presented from the rectangle `anchor` gives
    // in this view (see KESTMapBarPopover). Only with `withDelegate` is this screen the popover's
    // delegate and hears of the user's dismissal.
    void presentBarPopover(
        const Ref<UIViewController>& content, CGSize size, std::function<CGRect()> anchor, bool withDelegate);
    // The sender's frame in this screen's view coordinates.
    CGRect anchorForSender(const Ref<UIView>& sender);
    std::function<CGRect()> anchorFollowingSender(const Ref<UIView>& sender);

    Ref<NSObject> m_flightPathUpdateNotifier;
    Ref<NSObject> m_volcanoUpdateNotifier;

private:
    KESTMapLiveData m_liveData;
    KESTMapMarkerBudget m_markerBudget;
    KESTMapMarkerMotion m_motion;
    KESTMapSearch m_search;
    KESTMapSelection m_selection;
    Ref<NSObject> m_liveDataUpdateNotifier;
    Ref<NSObject> m_pollFailedNotifier;
    Ref<NSTimer> m_staleCountTimer; // one-shot, at the next minute of an outage
    Ref<NSObject> m_settingUpdateNotifier;
    Ref<NSObject> m_zoomThresholdUpdateNotifier;
    Ref<UIBarButtonItem> m_menuBarButtonItem;
    Ref<UIBarButtonItem> m_bookmarksBarButtonItem;
    Ref<UIBarButtonItem> m_arBarButtonItem;
    Ref<UIBarButtonItem> m_filterBarButtonItem;
    Ref<UIButton> m_filterButton;
    bool m_toolbarsVisible { false };
    Ref<UIToolbar> m_bottomToolbar;
    Ref<NSManagedObjectContext> m_managedObjectContext;
    Ref<CLLocationManager> m_locationManager;
    KESTMapBarPopover m_barPopover;
    KESTMapBanner m_banner;
    KESTMapMarkerPopover m_markerPopover;
    // The first-run tour while it is up.
    Weak<KESTIntroViewController> m_intro;
};
