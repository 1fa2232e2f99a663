// The bars and the other screens the bars present; the banner above the toolbar stands where they leave room.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/apps/KESTAppsViewController.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/menu/KESTMenuActivityProvider.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "app/widgets/BlockAlertView.h"
#include "foundation/NSBundle.h"
#include "graphics/UIImage.h"
#include "mapkit/MKMapView.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kToolbarHeight = 44;
constexpr CGSize kMenuPopoverSize { 320, 500 };
constexpr CGSize kListPopoverSize { 320, 568 };

// A 30 x 30 system button with the image, firing `action` on touch-up-inside.
Ref<UIButton> barButton(const std::string& imageName, const Ref<NSObject>& target, const std::string& actionName,
    std::function<void(const Ref<UIControl>&)> action)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(0, 0, 30, 30));
    button->setImageForState(UIImage::imageNamed(imageName), UIControlStateNormal);
    button->setAdjustsImageWhenHighlighted(false);
    button->addTargetActionForControlEvents(
        target, actionName,
        [action = std::move(action)](const Ref<UIControl>& sender, const Ref<UIEvent>&) { action(sender); },
        UIControlEventTouchUpInside);
    return button;
}

} // namespace

void KESTMapViewController::updateUI()
{
    if (!m_bottomToolbar) {
        auto container = view();
        CGRect bounds = container->bounds();
        m_bottomToolbar
            = UIToolbar::initWithFrame(CGRectMake(0, bounds.size.height, bounds.size.width, kToolbarHeight));
        m_bottomToolbar->setAutoresizingMask(UIViewAutoresizing(10));
        container->addSubview(m_bottomToolbar);

        auto self = protectedSelf();
        m_bottomToolbar->setDelegate(this, self);
        Weak<KESTMapViewController> weak = self;

        m_search.makeField(this, this, self, std::static_pointer_cast<KESTSearchDelegate>(self));

        auto menu = barButton("menuListMenu", self, "showMenu:", [weak](const Ref<UIControl>& sender) {
            if (auto screen = weak.lock())
                screen->showMenu(sender);
        });
        auto bookmarks = barButton("bookmarksListMenu", self, "showBookmarks:", [weak](const Ref<UIControl>& sender) {
            if (auto screen = weak.lock())
                screen->showBookmarks(sender);
        });
        m_menuBarButtonItem = UIBarButtonItem::initWithCustomView(menu);
        m_bookmarksBarButtonItem = UIBarButtonItem::initWithCustomView(bookmarks);
        auto item = navigationItem();
        item->setLeftBarButtonItem(m_menuBarButtonItem);
        item->setRightBarButtonItem(m_bookmarksBarButtonItem);
        item->setTitleView(m_search.searchBar());

        auto location = barButton("locationListMenu", self, "toggleUserLocation", [weak](const Ref<UIControl>&) {
            if (auto screen = weak.lock())
                screen->toggleUserLocation();
        });
        auto ar = barButton("arListMenu", self, "showAR", [weak](const Ref<UIControl>&) {
            if (auto screen = weak.lock())
                screen->showAR();
        });
        m_filterButton = barButton("filterListMenu", self, "showFilters:", [weak](const Ref<UIControl>& sender) {
            if (auto screen = weak.lock())
                screen->showFilters(sender);
        });
        m_arBarButtonItem = UIBarButtonItem::initWithCustomView(ar);
        m_filterBarButtonItem = UIBarButtonItem::initWithCustomView(m_filterButton);
        auto settings = UIBarButtonItem::initWithImageStyleTargetAction(UIImage::imageNamed("settingsListMenu"),
            UIBarButtonItemStylePlain, self, [weak](const Ref<UIBarButtonItem>& sender) {
                if (auto screen = weak.lock())
                    screen->showSettings(sender);
            });
        auto flexible = [&] {
            return UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
                UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
        };
        m_bottomToolbar->setItemsAnimated(
            { UIBarButtonItem::initWithCustomView(location), flexible(), m_arBarButtonItem, flexible(),
                m_filterBarButtonItem, flexible(), settings },
            false);
    }
    // The filter badge shows the number of active filters.
    if (m_filterButton)
        m_filterButton->setImageForState(
            KESTFilterDataManager::sharedInstance()->filterIconWithBadge(), UIControlStateNormal);
}

void KESTMapViewController::showAR()
{
    auto navigation = UINavigationController::initWithRootViewController(KESTARViewController::init());
    navigation->setNavigationBarHidden(true);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

CGRect KESTMapViewController::anchorForSender(const Ref<UIView>& sender)
{
    if (!sender)
        return CGRectZero;
    CGRect frame = sender->frame();
    CGPoint origin = frame.origin;
    if (auto superview = sender->superview()) {
        CGPoint inWindow = superview->convertPointToView(origin, nullptr);
        origin = view()->convertPointFromView(inWindow, nullptr);
    }
    return CGRectMake(origin.x, origin.y, frame.size.width, frame.size.height);
}

void KESTMapViewController::presentBarPopover(
    const Ref<UIViewController>& content, CGSize size, std::function<CGRect()> anchor, bool withDelegate)
{
    // A popover of the toolbar's stands beside the banner above the toolbar, which keeps its place
    // in the middle; only where the button lies under the banner does the banner move aside for
    // the panel, and back as soon as the user closes it, rather than at its next update. The menu's popover tells this
    // screen of the user's dismissal, which rebuilds the bars.
    Weak<KESTMapViewController> weak = protectedSelf();
    CGRect rect = anchor ? anchor() : CGRectNull;
    auto margins = barPopoverMarginsForAnchor(CGRectIsNull(rect) ? rect : view()->convertRectToView(rect, nullptr));
    m_barPopover.present(
        content, size, margins, std::move(anchor), view(), withDelegate ? this : nullptr, protectedSelf(), [weak] {
            if (auto screen = weak.lock())
                screen->positionMapWarningLabel();
        });
    positionMapWarningLabel();
}

UIEdgeInsets KESTMapViewController::barPopoverMargins()
{
    // A bar's popover keeps clear of the bars, which stay in use beside it: it hangs below the
    // navigation bar and stands above the toolbar, also when the keys push it up. The bars lie
    // at the same place in the interface in every orientation.
    UIEdgeInsets margins = UIEdgeInsetsMake(10, 10, 10, 10);
    auto window = view()->window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root || !root->isViewLoaded())
        return margins;
    UIEdgeInsets covered = barsCovering(root->view());
    margins.top = std::max(margins.top, covered.top);
    margins.bottom = std::max(margins.bottom, covered.bottom);
    return margins;
}

UIEdgeInsets KESTMapViewController::barsCovering(const Ref<UIView>& view)
{
    UIEdgeInsets covered {};
    CGRect bounds = view->bounds();
    auto navigation = navigationController();
    if (navigation && !navigation->isNavigationBarHidden()) {
        auto bar = navigation->navigationBar();
        covered.top
            = std::max<CGFloat>(0, CGRectGetMaxY(bar->convertRectToView(bar->bounds(), view)) - CGRectGetMinY(bounds));
    }
    if (m_bottomToolbar && m_toolbarsVisible) {
        CGRect toolbar = m_bottomToolbar->convertRectToView(m_bottomToolbar->bounds(), view);
        covered.bottom = std::max<CGFloat>(0, CGRectGetMaxY(bounds) - CGRectGetMinY(toolbar));
    }
    return covered;
}

void KESTMapViewController::showMapWhatTheBarsCover()
{
    if (auto map = mapController()->appleMapView(); map && isViewLoaded())
        map->setCoveredInsets(barsCovering(map));
}

UIEdgeInsets KESTMapViewController::barPopoverMarginsForAnchor(CGRect anchor)
{
    UIEdgeInsets margins = barPopoverMargins();
    auto banner = m_banner.view();
    auto parent = banner ? banner->superview() : nullptr;
    auto window = view()->window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!parent || banner->isHidden() || CGRectIsNull(anchor) || !root || !root->isViewLoaded())
        return margins;
    auto interface = root->view();
    // The banner where it stands, in the middle above the toolbar, whatever moved it aside.
    CGRect place = banner->frame();
    place.origin.x = std::ceil(parent->bounds().size.width / 2 - place.size.width / 2);
    CGRect band = parent->convertRectToView(place, interface);
    CGRect button = interface->convertRectFromView(anchor, nullptr);
    // Only a button below the banner's top, the toolbar's, has its popover standing beside it.
    if (CGRectGetMinY(button) < CGRectGetMinY(band))
        return margins;
    constexpr CGFloat gap = 8;
    if (CGRectGetMinX(button) >= CGRectGetMaxX(band) + gap)
        margins.left = std::max(margins.left, CGRectGetMaxX(band) + gap);
    else if (CGRectGetMaxX(button) <= CGRectGetMinX(band) - gap)
        margins.right = std::max(margins.right, interface->bounds().size.width - CGRectGetMinX(band) + gap);
    return margins;
}

void KESTMapViewController::popoverControllerWillRepositionPopoverToRectInView(
    const Ref<UIPopoverController>& popover, CGRect& rect, Ref<UIView>& view)
{
    m_barPopover.willReposition(popover, rect, view);
    // The turn has moved the selected plane in the map: its popover stands again beside it.
    m_markerPopover.willReposition(popover, m_selection.selectedMarker(), mapController()->appleMapView(), rect, view);
}

// The sender's rectangle in this screen's view, worked out again each time it is asked for; a null
// rect once the sender has gone.
std::function<CGRect()> KESTMapViewController::anchorFollowingSender(const Ref<UIView>& sender)
{
    return [weak = Weak<KESTMapViewController>(protectedSelf()), button = Weak<UIView>(sender),
               hadButton = sender != nullptr] {
        auto screen = weak.lock();
        auto view = button.lock();
        if (!screen || (hadButton && !view))
            return CGRectNull;
        return screen->anchorForSender(view);
    };
}

void KESTMapViewController::showMenu(const Ref<UIView>& sender)
{
    auto menu = KESTMenuViewController::initWithNibNameBundle({}, nullptr);
    menu->setManagedObjectContext(m_managedObjectContext);
    presentBarPopover(UINavigationController::initWithRootViewController(menu), kMenuPopoverSize,
        anchorFollowingSender(sender), true);
}

void KESTMapViewController::showBookmarks(const Ref<UIView>& sender)
{
    auto bookmarks = KESTBookmarksViewController::init();
    bookmarks->setManagedObjectContext(m_managedObjectContext);
    presentBarPopover(UINavigationController::initWithRootViewController(bookmarks), kMenuPopoverSize,
        anchorFollowingSender(sender), false);
}

void KESTMapViewController::showFilters(const Ref<UIView>& sender)
{
    auto filters = KESTFilterViewController::init();
    filters->setManagedObjectContext(m_managedObjectContext);
    auto navigation = UINavigationController::initWithRootViewController(filters);
    // With no filter at all, active or not, the editor opens on top of the (empty) list.
    Value stored = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(true);
    if (!stored.isArray() || stored.count() == 0) {
        auto editor = KESTFilterCreateViewController::init();
        editor->setManagedObjectContext(m_managedObjectContext);
        navigation->pushViewControllerAnimated(editor, false);
    }
    presentBarPopover(navigation, kListPopoverSize, anchorFollowingSender(sender), false);
}

void KESTMapViewController::showSettings(const Ref<UIBarButtonItem>& sender)
{
    auto navigation = UINavigationController::initWithRootViewController(
        KESTSettingsViewController::initWithStyle(UITableViewStyle(0)));
    // Anchored to the settings item of the bottom toolbar, wherever the toolbar has put it.
    auto anchor = [weak = Weak<KESTMapViewController>(protectedSelf()), item = Weak<UIBarButtonItem>(sender)] {
        auto screen = weak.lock();
        if (!screen)
            return CGRectNull;
        auto toolbar = screen->m_bottomToolbar;
        if (!toolbar)
            return CGRectZero;
        CGRect frame = toolbar->frameForItem(item.lock());
        if (CGRectIsEmpty(frame)) {
            CGRect bar = toolbar->bounds();
            frame = CGRectMake(bar.size.width - 44, 0, 44, bar.size.height);
        }
        return toolbar->convertRectToView(frame, screen->view());
    };
    presentBarPopover(navigation, kListPopoverSize, anchor, false);
}

void KESTMapViewController::showKESTApps()
{
    auto navigation = UINavigationController::initWithRootViewController(KESTAppsViewController::init());
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

void KESTMapViewController::showIntroView()
{
    auto intro = KESTIntroViewController::initWithNibNameBundle({}, nullptr);
    auto customView = [](const Ref<UIBarButtonItem>& item) { return item ? item->customView() : nullptr; };
    struct Page {
        const char* title;
        const char* text;
        const char* icon;
        Ref<UIView> view;
    };
    const Page pages[] = {
        { "Volantrix 7.0\nDesigned for iOS 7", "Swipe to view highlight tour", "tour1", nullptr },
        { "Quick Access Toolbars", "Tap map to toggle between full screen map and toolbars", "tour2", nullptr },
        { "Flyout Menu", "Gives you faster access to features", "tour3", customView(m_menuBarButtonItem) },
        { "Augmented Reality", "Volantrix AR is now built in", "tour4", customView(m_arBarButtonItem) },
        { "New Filters", "Powerful new filters (and you can save as many as you like!)", "tour5",
            customView(m_filterBarButtonItem) },
        { "Search", "Quickly find flight numbers, locations, airports, airlines and aircraft", "tour6",
            m_search.searchBar() },
        { "Bookmarks", "Add and browse saved locations around the globe.", "tour7",
            customView(m_bookmarksBarButtonItem) },
    };
    std::vector<Ref<UIView>> views;
    for (const auto& page : pages)
        views.push_back(intro->pageTemplateWithTitleContentIconAndView(
            NSLocalizedString(page.title), NSLocalizedString(page.text), UIImage::imageNamed(page.icon), page.view));
    intro->setPages(std::move(views));

    // Over the root container: its view is the key window's first subview.
    auto application = UIApplication::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    if (window && !window->subviews().empty())
        window->subviews().front()->addSubview(intro->view());
    auto navigation = parentViewController();
    if (auto root = navigation ? navigation->parentViewController() : nullptr) {
        root->addChildViewController(intro);
        intro->didMoveToParentViewController(root);
    }
    // The banner counting the planes in view sits just above the toolbar, where the tour's
    // "Jump in" button lies: it stays out of sight while the tour is up, or it would peek out
    // under the button as a small dark bar.
    m_banner.setHiddenForTour(true);
    m_intro = intro;
    intro->beginIntroWithCompletionHandler([weak = Weak<KESTMapViewController>(protectedSelf())] {
        KESTSettingsManager::sharedInstance()->setValueForSetting(Value(true), "kHasShownIntroView");
        if (auto screen = weak.lock())
            screen->m_banner.setHiddenForTour(false);
    });
}

void KESTMapViewController::showShareOptions()
{
    auto provider = KESTMenuActivityProvider::init();
    if (auto plane = m_selection.selectedPlane())
        provider->setPlane(plane);
    std::vector<Value> items { Value::object(provider) };
    if (auto snapshot = mapController()->mapSnapshot())
        items.push_back(Value::object(snapshot));
    items.push_back(Value(std::string(kShareURL)));
    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(std::move(items), {});
    sheet->setExcludedActivityTypes({ UIActivityTypePostToWeibo, UIActivityTypeAssignToContact, UIActivityTypePrint,
        UIActivityTypeCopyToPasteboard });
    presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void KESTMapViewController::toggleToolbarVisibility()
{
    setToolbarsVisibleAnimated(!m_toolbarsVisible, true);
}

void KESTMapViewController::setToolbarsVisibleAnimated(bool visible, bool animated)
{
    m_toolbarsVisible = visible;
    Weak<KESTMapViewController> weak = protectedSelf();
    auto changes = [weak, visible, animated] {
        auto screen = weak.lock();
        if (!screen)
            return;
        screen->setNeedsStatusBarAppearanceUpdate();
        if (auto navigation = screen->navigationController())
            navigation->setNavigationBarHiddenAnimated(!visible, animated);
        if (auto toolbar = screen->m_bottomToolbar) {
            CGRect super = toolbar->superview() ? toolbar->superview()->bounds() : CGRectZero;
            CGFloat y = visible ? super.size.height - kToolbarHeight : super.size.height;
            toolbar->setFrame(CGRectMake(0, y, super.size.width, kToolbarHeight));
        }
        screen->showMapWhatTheBarsCover();
        screen->positionMapWarningLabel();
    };
    if (animated)
        UIView::animateWithDurationDelayOptions(0.25, 0, UIViewAnimationOptions(2), changes, nullptr);
    else
        changes();
    if (!visible) {
        if (isViewLoaded())
            view()->endEditing(true);
        // The search field sits in the navigation bar, outside this screen's view.
        if (const auto& searchBar = m_search.searchBar())
            searchBar->endEditing(true);
    }
}

void KESTMapViewController::positionMapWarningLabel()
{
    // Centred above the toolbar. A bar's popover standing above the toolbar (the settings' and
    // the filters') keeps beside it as its text, and so its width, changes and as the interface
    // turns; only one whose button lies under the banner makes it move aside.
    if (auto popover = m_barPopover.popover(); popover && popover->isPopoverVisible()) {
        UIEdgeInsets margins = barPopoverMarginsForAnchor(popover->anchorRectInWindow());
        if (!UIEdgeInsetsEqualToEdgeInsets(margins, popover->popoverLayoutMargins()))
            popover->setPopoverLayoutMargins(margins);
    }
    m_banner.place(m_bottomToolbar, m_barPopover.shownFrame());
}

void KESTMapViewController::mapLabelViewDidUpdate(const Ref<KESTMapLabelView>&)
{
    positionMapWarningLabel();
}

void KESTMapViewController::toggleUserLocation()
{
    mapController()->toggleUserLocation();
}

void KESTMapViewController::chartAlert(const std::string& text)
{
    auto alert = BlockAlertView::initWithTitleMessageCancelButtonTitleOtherButtonTitles(NSLocalizedString("Message"),
        NSLocalizedString(text), NSLocalizedString("Cancel"), { NSLocalizedString("OK") });
    Weak<KESTMapViewController> weak = protectedSelf();
    alert->showWithDismissHandler([weak](int32_t, bool isCancel) {
        auto screen = weak.lock();
        if (!screen || isCancel)
            return;
        // The charts come over the map whatever covers it: what does closes first, as the user
        // asked for the charts, and a screen cannot be presented over another.
        screen->bringMapToFront([weak] {
            if (auto screen = weak.lock())
                screen->presentViewControllerAnimatedCompletion(
                    UINavigationController::initWithRootViewController(KESTChartView::init()), true, nullptr);
        });
    });
}
