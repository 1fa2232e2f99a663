/*
 * Draws the fixed rows of the main menu from one static table and opens a screen for the tapped
 * row. The row number is the only link between the two: drawing uses it as an index into the
 * table, selection as the case of a switch. Most screens are pushed on the navigation controller
 * the menu sits in, and those presented modally get one of their own. The managed object context
 * must be set before a tap, since the filter, alert and bookmark screens are handed it as they are
 * made.
 */
#include "app/view-controllers/menu/KESTMenuViewController.h"

#include "app/core/KESTAlertManager.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTServiceEndpoints.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "app/view-controllers/alerts/KESTAlertViewController.h"
#include "app/view-controllers/apps/KESTAppsViewController.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "foundation/NSBundle.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

VX_REGISTER_CLASS(KESTMenuViewController);

namespace {

struct MenuRow {
    const char* title;
    const char* image; // nullptr: the filter icon with its badge
};

// The order is fixed by the switch in tableViewDidSelectRowAtIndexPath: row 3 is drawn as
// "Aviation Charts" here and opens the chart view there. Adding, removing or moving an entry also
// means changing that switch, the row count in the header and the upper bound in
// tableViewCellForRowAtIndexPath.
const MenuRow s_rows[] = {
    { "Filters", nullptr },
    { "Alerts", "alertsListMenu" },
    { "List View", "listViewListMenu" },
    { "Aviation Charts", "aviationListMenu" },
    { "Bookmarks", "bookmarksListMenu" },
    { "Augmented Reality", "arListMenu" },
    { "Settings", "settingsListMenu" },
    { "Forums", "forumListMenu" },
    { "More Kestravon Apps", "vxListMenu" },
};

std::string localizedMenuText(const std::string& key)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

} // namespace

Ref<KESTMenuViewController> KESTMenuViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    auto controller = makeTableController<KESTMenuViewController>(UITableViewStylePlain, nibName, bundle);
    controller->setTitle(localizedMenuText("Menu"));
    return controller;
}

void KESTMenuViewController::viewDidLoad()
{
    KESTBaseTableViewController::viewDidLoad();
    // Must come before the first cell is asked for: dequeuing by index path needs a class
    // registered under the same identifier.
    tableView()->registerClassForCellReuseIdentifier<UITableViewCell>("MenuCell");
}

void KESTMenuViewController::viewWillAppear(bool animated)
{
    KESTBaseTableViewController::viewWillAppear(animated);
    auto table = tableView();
    table->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(246 / 255.0f, 245 / 255.0f, 241 / 255.0f, 1));
    // An empty footer stops a plain table from drawing separator lines for unused rows below the
    // last entry.
    table->setTableFooterView(UIView::initWithFrame(CGRectZero));
    // Row 0 is the one whose icon can change, so it alone is drawn again to pick up the current
    // filter badge.
    table->reloadRowsAtIndexPathsWithRowAnimation(
        { NSIndexPath::indexPathForRowInSection(0, 0) }, UITableViewRowAnimationNone);
}

Ref<UITableViewCell> KESTMenuViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    auto cell = tableView->dequeueReusableCellWithIdentifierForIndexPath("MenuCell", indexPath);
    int32_t row = indexPath->row();
    // Keeps the lookup inside s_rows, whose valid indexes are 0 to 8; an index path outside them
    // gets the cell without content set here.
    if (indexPath->section() != 0 || row < 0 || row > 8)
        return cell;
    const MenuRow& entry = s_rows[row];
    cell->imageView()->setImage(entry.image ? UIImage::imageNamed(entry.image)
                                            : KESTFilterDataManager::sharedInstance()->filterIconWithBadge());
    cell->textLabel()->setText(localizedMenuText(entry.title));
    return cell;
}

void KESTMenuViewController::pushListAndEditor(
    const Ref<UIViewController>& list, const Ref<UIViewController>& editor, bool empty)
{
    auto navigation = navigationController();
    if (!navigation || !list)
        return;
    // With entries to show, or with no editor to offer, the list alone is pushed, with animation.
    if (!empty || !editor) {
        navigation->pushViewControllerAnimated(list, true);
        return;
    }
    // Back from the editor lands on the list.
    navigation->pushViewControllerAnimated(list, false);
    navigation->pushViewControllerAnimated(editor, true);
}

void KESTMenuViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    tableView->deselectRowAtIndexPathAnimated(indexPath, true);
    auto navigation = navigationController();
    // The screen is wrapped in a navigation controller of its own, and the menu itself presents
    // it, so this works even when the menu has no navigation controller.
    auto presentInNavigation = [&](const Ref<UIViewController>& screen, UIModalPresentationStyle style) {
        if (!screen)
            return;
        auto wrapper = UINavigationController::initWithRootViewController(screen);
        wrapper->setModalPresentationStyle(style);
        presentViewControllerAnimatedCompletion(wrapper, true, nullptr);
    };
    switch (indexPath->row()) {
    case 0: {
        auto list = KESTFilterViewController::init();
        list->setManagedObjectContext(m_managedObjectContext);
        // Inactive filters count too: a user whose single filter is switched off still lands on
        // the list, not in the editor.
        Value filters = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(true);
        // A value that is not an array is treated like an empty list, so the editor opens in that
        // case as well.
        bool empty = !filters.isArray() || filters.count() == 0;
        Ref<KESTFilterCreateViewController> editor;
        if (empty) {
            editor = KESTFilterCreateViewController::init();
            editor->setManagedObjectContext(m_managedObjectContext);
        }
        pushListAndEditor(list, editor, empty);
        break;
    }
    case 1: {
        auto list = KESTAlertViewController::init();
        list->setManagedObjectContext(m_managedObjectContext);
        Value alerts = KESTAlertManager::sharedInstance()->alerts();
        bool empty = !alerts.isArray() || alerts.count() == 0;
        Ref<KESTAlertCreateViewController> editor;
        if (empty) {
            editor = KESTAlertCreateViewController::init();
            editor->setManagedObjectContext(m_managedObjectContext);
        }
        pushListAndEditor(list, editor, empty);
        break;
    }
    case 2:
        presentInNavigation(KESTListViewController::init(), UIModalPresentationFormSheet);
        break;
    case 3:
        if (navigation)
            navigation->pushViewControllerAnimated(KESTChartView::init(), true);
        break;
    case 4: {
        auto bookmarks = KESTBookmarksViewController::init();
        bookmarks->setManagedObjectContext(m_managedObjectContext);
        if (navigation)
            navigation->pushViewControllerAnimated(bookmarks, true);
        break;
    }
    // The navigation bar is hidden, and no modal style is chosen, unlike the form sheets of rows 2
    // and 7.
    case 5: {
        auto wrapper = UINavigationController::initWithRootViewController(KESTARViewController::init());
        wrapper->setNavigationBarHidden(true);
        presentViewControllerAnimatedCompletion(wrapper, true, nullptr);
        break;
    }
    case 7:
        presentInNavigation(KESTWebViewController::initWithNibNameBundleWithURLCloseEnableDelayWithCloseButton(
                                {}, nullptr, NSURL::URLWithString(KESTServiceEndpoints::forumURL()), 0, true),
            UIModalPresentationFormSheet);
        break;
    case 8:
        if (navigation)
            navigation->pushViewControllerAnimated(KESTAppsViewController::initWithNibNameBundle({}, nullptr), true);
        break;
    // Settings, row 6, has no case of its own and arrives here, as would a row number outside the
    // table.
    default:
        if (navigation)
            navigation->pushViewControllerAnimated(
                KESTSettingsViewController::initWithStyle(UITableViewStyleGrouped), true);
        break;
    }
}
