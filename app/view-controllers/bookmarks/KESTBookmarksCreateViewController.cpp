/*
 * Fills the bookmark editor when it loads and writes its contents back when Save is pressed. The
 * caller hands over the context and, for an edit, the bookmark before the screen is pushed,
 * because viewDidLoad reads the bookmark to fill the map and the field. donePress reuses that same
 * bookmark or inserts a new one, so whether m_existingBookmark is null is all that tells editing
 * from adding.
 */
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"

#include "app/core/KESTBookmark.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "mapkit/MKMapView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITextField.h"

VX_REGISTER_CLASS(KESTBookmarksCreateViewController);

Ref<KESTBookmarksCreateViewController> KESTBookmarksCreateViewController::init()
{
    auto screen = makeController<KESTBookmarksCreateViewController>("KESTBookmarksCreateViewController", nullptr);
    // The name field and the map start below the navigation bar rather than under it.
    screen->setEdgesForExtendedLayout(UIRectEdgeNone);
    return screen;
}

void KESTBookmarksCreateViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    if (m_bookmarkNameField)
        m_bookmarkNameField->setPlaceholder(NSLocalizedString("Name your bookmark"));
    // The button's action holds the screen weakly, so the button does not keep the screen alive
    // and a late press finds nothing to call.
    Weak<KESTBookmarksCreateViewController> weak = self<KESTBookmarksCreateViewController>();
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction(NSLocalizedString("Save"), UIBarButtonItemStyleDone,
            self<KESTBookmarksCreateViewController>(), [weak](const Ref<UIBarButtonItem>& sender) {
                if (auto self = weak.lock())
                    self->donePress(sender);
            }));
    if (!m_mapView)
        return;
    MKMapRect visible = KESTMapController::sharedInstance()->visibleMapRectWithPadding(0);
    // An area with no width or height is skipped, which leaves the map at its own starting region.
    if (visible.size.width > 0 && visible.size.height > 0)
        m_mapView->setVisibleMapRect(visible);
    // Runs after the main map's area has been applied, so the bookmark's own region wins when
    // editing.
    if (m_existingBookmark) {
        if (m_bookmarkNameField)
            m_bookmarkNameField->setText(m_existingBookmark->bookmarkName().stringValue());
        MKCoordinateRegion region {
            { m_existingBookmark->bookmarkLat().doubleValue(), m_existingBookmark->bookmarkLon().doubleValue() },
            { m_existingBookmark->bookmarkLatSpan().doubleValue(), m_existingBookmark->bookmarkLonSpan().doubleValue() }
        };
        m_mapView->setRegionAnimated(region, false);
    }
}

void KESTBookmarksCreateViewController::donePress(const Ref<NSObject>&)
{
    // Popping may drop the last reference to this screen, so one is held until the method ends.
    auto protectedThis = self<KESTBookmarksCreateViewController>();
    Ref<KESTBookmark> bookmark = m_existingBookmark;
    // The new record is made only here, so leaving the screen without Save inserts nothing.
    if (!bookmark)
        bookmark = KESTBookmark::insertInManagedObjectContext(m_managedObjectContext);
    // Without a map nothing is written to the bookmark, not even the name, but the save and the
    // pop below still run.
    if (bookmark && m_mapView) {
        CLLocationCoordinate2D centre = m_mapView->centerCoordinate();
        MKCoordinateRegion region = m_mapView->region();
        bookmark->setValueForKey(Value(centre.latitude), "bookmarkLat");
        bookmark->setValueForKey(Value(centre.longitude), "bookmarkLon");
        bookmark->setValueForKey(Value(region.span.latitudeDelta), "bookmarkLatSpan");
        bookmark->setValueForKey(Value(region.span.longitudeDelta), "bookmarkLonSpan");
        bookmark->setValueForKey(
            Value(m_bookmarkNameField ? m_bookmarkNameField->text() : std::string()), "bookmarkName");
    }
    Ref<NSError> error;
    if (m_managedObjectContext && !m_managedObjectContext->save(&error))
        NSLog("Whoops, couldn't save: %@", error ? error->localizedDescription() : std::string());
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
