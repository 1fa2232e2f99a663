#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTBookmark.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "ar/SLKPoiLabelTemplate.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "graphics/UIFont.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenTurns.h"
#include "testing/ScreenUsability.h"
#include "testing/TemporarySandbox.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/GridTextCheck.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UICollectionReusableView.h"
#include "uikit/UICollectionView.h"
#include "uikit/UIImageView.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIResponder.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// What the screen in front shows of each of its labels and images: a label's ink (its lines as
// it draws them, centred down its height and aligned across, less the blank room above the
// tallest letters and below the descenders) and an image view's picture, each cut to what its
// clipping ancestors leave, in window coordinates. Each belongs to a group, the nearest row,
// cell or header, scroll view, bar, map marker or augmented-reality label it stands in: things in
// different groups slide over one another by design (rows under a bar, markers over the map,
// places farther off behind nearer ones), those in one group do not.
struct Shown {
    Ref<UIView> view;
    CGRect ink {};
    const UIView* group = nullptr;
    bool image = false;
};

CGRect inkOfLabel(const Ref<UILabel>& label)
{
    CGRect bounds = label->bounds();
    CGRect text = label->textRectForBoundsLimitedToNumberOfLines(bounds, label->numberOfLines());
    CGFloat width = std::min(text.size.width, bounds.size.width);
    CGFloat height = std::min(text.size.height, bounds.size.height);
    CGFloat x = bounds.origin.x;
    if (label->textAlignment() == NSTextAlignmentCenter)
        x += (bounds.size.width - width) / 2;
    else if (label->textAlignment() == NSTextAlignmentRight)
        x += bounds.size.width - width;
    CGFloat y = bounds.origin.y + std::floor((bounds.size.height - height) / 2);
    CGFloat blank = label->font() ? label->font()->pointSize() * 0.15f : 2;
    CGRect ink = CGRectMake(x, y + blank, width, std::max<CGFloat>(0, height - 2 * blank));
    return label->convertRectToView(ink, nullptr);
}

bool startsAGroup(const Ref<UIView>& view)
{
    return std::dynamic_pointer_cast<UIScrollView>(view) || std::dynamic_pointer_cast<UITableViewCell>(view)
        || std::dynamic_pointer_cast<UICollectionReusableView>(view) || std::dynamic_pointer_cast<UINavigationBar>(view)
        || std::dynamic_pointer_cast<UIToolbar>(view) || std::dynamic_pointer_cast<UISearchBar>(view)
        || std::dynamic_pointer_cast<MKAnnotationView>(view) || std::dynamic_pointer_cast<UIWindow>(view)
        || std::dynamic_pointer_cast<SLKPoiLabelTemplate>(view) || ScreenUsability::detail::isPopoverPanel(view);
}

// Calls `visit(view, clip, group)` for each view of the window's screen in front (those painted
// from the view the usability check takes for its front on, not hidden or see-through), with what
// its clipping ancestors leave of the window and the group it stands in.
template <typename Visit> void forEachViewInFront(const Ref<UIWindow>& window, const Visit& visit)
{
    using ScreenUsability::detail::frameInWindow;
    ScreenUsability::detail::Walk walk(window);
    bool inFront = !walk.front();
    auto step = [&](auto& self, const Ref<UIView>& view, CGRect clip, const UIView* group) -> void {
        if (view->isHidden() || view->alpha() < 0.01f)
            return;
        inFront = inFront || view == walk.front();
        if (startsAGroup(view))
            group = view.get();
        if (inFront)
            visit(view, clip, group);
        if (view->clipsToBounds() && view != window) {
            clip = CGRectIntersection(clip, frameInWindow(view));
            if (CGRectIsNull(clip))
                return;
        }
        for (const auto& subview : view->subviews())
            self(self, subview, clip, group);
    };
    step(step, window, window->bounds(), window.get());
}

std::vector<Shown> shownTextAndImages(const Ref<UIWindow>& window)
{
    using ScreenUsability::detail::Walk;
    std::vector<Shown> shown;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView* group) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !label->text().empty()) {
            CGRect ink = CGRectIntersection(inkOfLabel(label), clip);
            if (Walk::showsAnything(ink))
                shown.push_back({ view, ink, group, false });
        } else if (auto image = std::dynamic_pointer_cast<UIImageView>(view); image && image->image()) {
            CGRect picture = CGRectIntersection(ScreenUsability::detail::frameInWindow(view), clip);
            if (Walk::showsAnything(picture))
                shown.push_back({ view, picture, group, true });
        }
    });
    return shown;
}

// Where two rects overlap by a point or more each way; nothing where they only touch.
std::optional<CGRect> overlapOf(CGRect a, CGRect b)
{
    CGRect met = CGRectIntersection(a, b);
    if (CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
        return std::nullopt;
    return met;
}

// The labels whose ink lies over another label's or an image's in the same group: text that runs
// into text or into a picture. A label written wholly over a picture (a caption on a photo, a
// title on a banner) is meant to be.
std::vector<ScreenUsability::Offender> textRunningIntoOthers(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    auto shown = shownTextAndImages(window);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].image)
            continue;
        for (size_t j = 0; j < shown.size(); ++j) {
            if (i == j || shown[i].group != shown[j].group || (!shown[j].image && j < i))
                continue;
            auto met = overlapOf(shown[i].ink, shown[j].ink);
            if (!met)
                continue;
            if (shown[j].image && CGRectContainsRect(CGRectInset(shown[j].ink, -0.5f, -0.5f), shown[i].ink))
                continue;
            offenders.push_back({ screen, orientation, describeView(shown[i].view), shown[i].ink,
                std::string("its text runs into ") + (shown[j].image ? "the image " : "") + describeView(shown[j].view)
                    + " at " + NSStringFromCGRect(*met),
                shown[i].view, false });
        }
    }
    return offenders;
}

// The lists of the screen in front that hold rows but show none of them where they lie.
std::vector<ScreenUsability::Offender> listsShowingNoneOfTheirRows(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::frameInWindow;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        CGRect frame = frameInWindow(view);
        CGRect shown = CGRectIntersection(frame, clip);
        if (!ScreenUsability::detail::Walk::showsAnything(shown) || shown.size.height <= 44)
            return;
        auto rowShows = [&](const Ref<UIView>& row) {
            return !row->isHidden()
                && ScreenUsability::detail::Walk::showsAnything(CGRectIntersection(frameInWindow(row), shown));
        };
        size_t rows = 0, showing = 0;
        if (auto table = std::dynamic_pointer_cast<UITableView>(view)) {
            for (int32_t section = 0; section < table->numberOfSections(); ++section)
                rows += size_t(std::max(0, table->numberOfRowsInSection(section)));
            for (const auto& cell : table->visibleCells())
                showing += rowShows(cell);
        } else if (auto collection = std::dynamic_pointer_cast<UICollectionView>(view)) {
            for (int32_t section = 0; section < collection->numberOfSections(); ++section)
                rows += size_t(std::max(0, collection->numberOfItemsInSection(section)));
            for (const auto& cell : collection->visibleCells())
                showing += rowShows(cell);
        }
        if (rows > 0 && showing == 0)
            offenders.push_back({ screen, orientation, view->className(), frame,
                "shows none of its " + std::to_string(rows) + " rows", view, false });
    });
    return offenders;
}

// Looks at each screen it is shown, as it shows it and turned to each orientation while it is up,
// and again with each of its text inputs being edited (the keyboard up), and keeps what the
// usability check finds, the screens that did not turn with the interface and the labels and grid
// cells whose text is cut off.
class ScreenTour {
public:
    ScreenTour(const Ref<UIApplication>& application, VirtualClock& clock)
        : m_application(application)
        , m_clock(clock)
    {
    }

    // Lets the application run for `seconds` on the virtual clock in short steps, the loopback
    // answers arriving in between. The kit's own offer of a newer version, which it raises by
    // itself once it has asked for versions, is turned down: while it is up it takes every tap,
    // and the tour looks at the application's screens.
    void run(double seconds)
    {
        m_clock.advanceInSteps(seconds);
        turnDownTheKitsOffer();
    }

    // Looks at the key window's screen as it is shown and then turned, while it is up, to each
    // of the interface's four orientations: each time whether every screen in the window has
    // turned with the interface, its labels and controls, and its editing.
    void look(const std::string& screen)
    {
        m_screens.insert(screen);
        struct Turn {
            const char* name;
            UIDeviceOrientation device;
            UIInterfaceOrientation interface;
        } turns[] = {
            { "portrait", UIDeviceOrientationPortrait, UIInterfaceOrientationPortrait },
            // The device turned to its left shows the interface turned to the right.
            { "landscape right", UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight },
            { "upside down", UIDeviceOrientationPortraitUpsideDown, UIInterfaceOrientationPortraitUpsideDown },
            { "landscape left", UIDeviceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft },
        };
        for (const auto& turn : turns) {
            UIApplicationHost::setDeviceOrientation(turn.device);
            run(1);
            checkTurned(screen, turn.name, turn.interface);
            lookAsShown(screen, turn.name);
        }
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        run(1);
    }

    const std::vector<ScreenUsability::Offender>& offenders() const { return m_offenders; }
    size_t controls() const { return m_controls; }
    size_t looks() const { return m_looks; }
    const std::set<std::string>& screens() const { return m_screens; }

private:
    // While a field is being edited the keyboard may cover the rest of the screen (the user puts
    // it away to reach it), but not the field.
    // An action sheet or an alert up stands over the screen in a window of its own, which is looked
    // at the same way.
    void record(const std::string& screen, const std::string& orientation, const Ref<UIView>& edited = nullptr)
    {
        ++m_looks;
        for (const auto& window :
            { Ref<UIWindow>(m_application->keyWindow()), UIActionSheet::sheetsWindow(), UIAlertView::alertsWindow() }) {
            if (!window || window->isHidden())
                continue;
            auto findings = ScreenUsability::check(window, screen, orientation);
            auto popovers = ScreenUsability::popoversOverAnchorsOrBars(window, screen, orientation);
            m_offenders.insert(m_offenders.end(), popovers.begin(), popovers.end());
            m_controls += findings.controls;
            for (const auto& offender : findings.offenders) {
                if (!offender.underKeyboard || !edited || offender.view == edited)
                    m_offenders.push_back(offender);
            }
            if (window != m_application->keyWindow()) {
                auto cutOff = ScreenUsability::cutOffLabels(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), cutOff.begin(), cutOff.end());
                auto runInto = textRunningIntoOthers(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), runInto.begin(), runInto.end());
            }
        }
    }

    void offend(const std::string& screen, const std::string& orientation, const Ref<UIView>& view,
        const std::string& what, const std::string& problem)
    {
        m_offenders.push_back(
            { screen, orientation, what, ScreenUsability::detail::frameInWindow(view), problem, view, false });
    }

    // Every screen in the key window (the root's, each presented one wherever it was presented
    // from, a popover's content) stands turned as the interface is, lies inside the window and,
    // when it covers the screen, takes the interface's size.
    void checkTurned(const std::string& screen, const std::string& orientation, UIInterfaceOrientation interface)
    {
        for (const auto& problem : ScreenTurns::check(m_application, interface))
            offend(screen, orientation, problem.view, problem.what, problem.problem);
    }

    void checkLabels(const std::string& screen, const std::string& orientation)
    {
        auto cutOff = ScreenUsability::cutOffLabels(m_application->keyWindow(), screen, orientation);
        m_offenders.insert(m_offenders.end(), cutOff.begin(), cutOff.end());
        auto cutOffCells = cutOffGridTexts(m_application->keyWindow(), screen, orientation);
        m_offenders.insert(m_offenders.end(), cutOffCells.begin(), cutOffCells.end());
        for (const auto& found : { textRunningIntoOthers(m_application->keyWindow(), screen, orientation),
                 listsShowingNoneOfTheirRows(m_application->keyWindow(), screen, orientation) })
            m_offenders.insert(m_offenders.end(), found.begin(), found.end());
    }

    // The screen as it is, then with each of its inputs being edited in turn; the input that was
    // being edited before is edited again afterwards.
    void lookAsShown(const std::string& screen, const std::string& orientation)
    {
        auto window = m_application->keyWindow();
        auto inputs = ScreenUsability::editableInputs(window);
        Ref<UIView> editing;
        for (const auto& input : inputs) {
            if (input->isFirstResponder())
                editing = input;
        }
        record(screen, orientation, editing);
        checkLabels(screen, orientation);
        for (const auto& input : inputs) {
            if (input == editing)
                continue;
            if (!input->becomeFirstResponder())
                continue;
            run(1);
            record(screen + ", editing " + ScreenUsability::detail::describeView(input), orientation, input);
        }
        if (editing)
            editing->becomeFirstResponder();
        else if (UIKeyboard::isVisible())
            window->endEditing(true);
        run(1);
    }

    Ref<UIApplication> m_application;
    VirtualClock& m_clock;
    std::vector<ScreenUsability::Offender> m_offenders;
    std::set<std::string> m_screens;
    size_t m_controls = 0;
    size_t m_looks = 0;
};

// The navigation controller presented over the map screen or one of its containers.
Ref<UINavigationController> presentedNavigation(const Ref<KESTAppleMapViewController>& screen)
{
    for (auto presenter = Ref<UIViewController>(screen); presenter; presenter = presenter->parentViewController()) {
        if (auto presented = presenter->presentedViewController())
            return std::dynamic_pointer_cast<UINavigationController>(presented);
    }
    return nullptr;
}

// The forms the login form opens: the forgotten password and a new account, each pushed as its
// button pushes it and looked at, then popped again.
void lookAtAccountForms(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto navigation = presentedNavigation(screen);
    auto login = navigation ? std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()) : nullptr;
    ASSERT_TRUE(login) << "the login form is not showing";
    login->pressedForgottenPassword(nullptr);
    tour.run(1);
    tour.look("account-forgotten-password");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
    navigation->pushViewControllerAnimated(
        KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr), false);
    tour.run(1);
    tour.look("account-create");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
}

// The signed-in account menu: the account manager's screen for a user whose credentials are
// stored, presented over the map screen as the account settings present it.
void lookAtSignedInAccount(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto auth = KESTAuthManager::sharedInstance();
    ASSERT_TRUE(auth->storeUserCredentials(
        Value::dictionary({ { "email", "demo.pilot@volantrix.example" }, { "password", "correct horse" } })));
    auth->presentManagerInControllerCompletionFailure(screen, nullptr, nullptr);
    tour.run(2);
    tour.look("account-signed-in");
    if (auto navigation = presentedNavigation(screen))
        navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
    auth->removeStoredCredentials();
    tour.run(1);
}

// The menu in its popover, opened as its bar button opens it.
Ref<KESTMenuViewController> openMenu(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto item = screen->menuBarButtonItem())
        screen->showMenu(item->customView());
    tour.run(2);
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController()) : nullptr;
}

// A tap on one of the menu's rows.
void chooseMenuRow(ScreenTour& tour, const Ref<KESTMenuViewController>& menu, int32_t row)
{
    menu->tableViewDidSelectRowAtIndexPath(menu->tableView(), NSIndexPath::indexPathForRowInSection(row, 0));
    tour.run(3);
}

// Takes down what the menu presented and the menu's popover.
void closeMenu(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->poc()) {
        if (auto content = popover->contentViewController(); content && content->presentedViewController())
            content->dismissViewControllerAnimatedCompletion(false, nullptr);
        tour.run(1);
        popover->dismissPopoverAnimated(false);
    }
    tour.run(1);
}

// Opens the menu, takes one of its rows, looks at the screen the row opens, and closes them.
void lookThroughMenuRow(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, int32_t row, const char* name)
{
    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, row);
    tour.look(name);
    closeMenu(tour, screen);
}

// The top of the navigation controller in the menu's popover.
template <typename Controller> Ref<Controller> menuTop(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<Controller>(navigation->topViewController()) : nullptr;
}

// The screens the menu presents over itself from its popover (the aircraft list, the
// augmented-reality view and the forum), each turned while it is up, as the menu's rows open
// them.
void lookAtScreensTheMenuPresents(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    const std::pair<int32_t, const char*> rows[] = {
        { 2, "menu-list" },
        { 5, "menu-ar" },
        { 7, "menu-forum" },
    };
    for (const auto& [row, name] : rows) {
        auto menu = openMenu(tour, screen);
        ASSERT_TRUE(menu) << "the menu did not open";
        chooseMenuRow(tour, menu, row);
        EXPECT_TRUE(menu->navigationController()->presentedViewController()) << name << " did not open";
        tour.look(name);
        closeMenu(tour, screen);
    }
}

// With nothing saved yet: the menu's routes to the alerts (the editor for a first alert opens
// over the empty list) and to the bookmarks (none yet), the bookmark editor for a new bookmark
// and, once one is saved, for changing it.
void lookAtFirstUseScreens(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    lookThroughMenuRow(tour, screen, 1, "menu-alerts-first-alert");

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 4);
    auto bookmarks = menuTop<KESTBookmarksViewController>(screen);
    ASSERT_TRUE(bookmarks && bookmarks->tableView()) << "the bookmarks did not open";
    // The application starts with a few bookmarks: each is deleted as its row's delete button
    // deletes it, to be put back once the empty list has been looked at.
    struct Kept {
        Value name, lat, lon, latSpan, lonSpan;
    };
    std::vector<Kept> kept;
    Ref<NSError> error;
    Value stored = screen->managedObjectContext()->executeFetchRequest(
        NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), &error);
    for (const auto& row : stored.elements()) {
        if (auto bookmark = row.objectAs<KESTBookmark>())
            kept.push_back({ bookmark->bookmarkName(), bookmark->bookmarkLat(), bookmark->bookmarkLon(),
                bookmark->bookmarkLatSpan(), bookmark->bookmarkLonSpan() });
    }
    for (size_t i = 0; i < kept.size() && bookmarks->tableViewNumberOfRowsInSection(bookmarks->tableView(), 0) > 1;
         ++i) {
        bookmarks->tableViewCommitEditingStyleForRowAtIndexPath(
            bookmarks->tableView(), UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRowInSection(1, 0));
        tour.run(1);
    }
    EXPECT_EQ(bookmarks->tableViewNumberOfRowsInSection(bookmarks->tableView(), 0), 1)
        << "the list holds more than the current location";
    tour.look("bookmarks-none");
    bookmarks->addPress(nullptr);
    tour.run(2);
    tour.look("bookmark-editor-new");
    closeMenu(tour, screen);

    auto context = screen->managedObjectContext();
    for (const auto& bookmark : kept) {
        auto restored = KESTBookmark::insertInManagedObjectContext(context);
        restored->setValueForKey(bookmark.name, "bookmarkName");
        restored->setValueForKey(bookmark.lat, "bookmarkLat");
        restored->setValueForKey(bookmark.lon, "bookmarkLon");
        restored->setValueForKey(bookmark.latSpan, "bookmarkLatSpan");
        restored->setValueForKey(bookmark.lonSpan, "bookmarkLonSpan");
    }
    auto saved = KESTBookmark::insertInManagedObjectContext(context);
    ASSERT_TRUE(saved);
    saved->setValueForKey(Value("Heathrow approach"), "bookmarkName");
    saved->setValueForKey(Value(51.47), "bookmarkLat");
    saved->setValueForKey(Value(-0.45), "bookmarkLon");
    saved->setValueForKey(Value(0.5), "bookmarkLatSpan");
    saved->setValueForKey(Value(0.8), "bookmarkLonSpan");
    context->save(&error);
    menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 4);
    bookmarks = menuTop<KESTBookmarksViewController>(screen);
    ASSERT_TRUE(bookmarks && bookmarks->tableView()) << "the bookmarks did not open";
    bookmarks->setEditingAnimated(true, false);
    tour.run(1);
    bookmarks->tableViewDidSelectRowAtIndexPath(bookmarks->tableView(), NSIndexPath::indexPathForRowInSection(1, 0));
    tour.run(2);
    EXPECT_FALSE(menuTop<KESTBookmarksViewController>(screen)) << "the bookmark's editor did not open";
    tour.look("bookmark-editor-existing");
    closeMenu(tour, screen);
}

// The chart list's options, the action sheet its options button shows over the list, turned
// while it is up and then left by a tap beside it.
void lookAtChartOptions(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 3);
    auto charts = menuTop<KESTChartView>(screen);
    ASSERT_TRUE(charts) << "the chart list did not open";
    charts->optionsPress(nullptr);
    tour.run(1);
    auto sheets = UIActionSheet::visibleActionSheets();
    EXPECT_EQ(sheets.size(), 1u) << "the options did not show";
    tour.look("charts-options");
    for (const auto& sheet : sheets)
        sheet->tapOutside();
    tour.run(1);
    closeMenu(tour, screen);
}

// A search of the map for something that matches nothing, as typed into its search bar.
void lookAtSearchWithNoResult(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto bar = screen->searchBar();
    ASSERT_TRUE(bar) << "the map screen has no search bar";
    ASSERT_TRUE(bar->becomeFirstResponder());
    tour.run(1);
    auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    ASSERT_TRUE(field) << "the search bar did not take the typing";
    field->insertText("Qxzqv");
    tour.run(3);
    tour.look("search-no-result");
    if (auto search = screen->searchController())
        search->setActive(false);
    tour.run(1);
}

// The saved filters' editor for one of them, as a tap on its row in the filter list opens it.
void lookAtFilterEditorOfASavedFilter(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto list = menuTop<KESTFilterViewController>(screen);
    ASSERT_TRUE(list && list->tableView()) << "the filter list is not showing";
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    tour.run(2);
    EXPECT_FALSE(menuTop<KESTFilterViewController>(screen)) << "the filter's editor did not open";
    tour.look("filter-editor-saved");
    if (auto navigation = list->navigationController())
        navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
}

// The history list of an aircraft, one step back from a flight of it.
void lookAtHistoryList(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto detail = screen->activePlaneDetailVC();
    auto navigation = detail ? detail->navigationController() : nullptr;
    ASSERT_TRUE(navigation) << "the detail screen is not showing";
    navigation->popViewControllerAnimated(false);
    tour.run(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTHistoryViewController>(navigation->topViewController()))
        << "the history list is not under the flight";
    tour.look("history-list");
}

// After the demonstration: the menu's route to the saved alerts, the map and the aircraft list
// while the live feed fails, and both where no plane flies.
void lookAtLaterScreens(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, ServiceSimScope& services)
{
    lookThroughMenuRow(tour, screen, 1, "menu-alerts");

    SimFault outage;
    outage.path = "/APPAPIv2/planeUpdate.php";
    outage.status = 503;
    services.sim().addFault(outage);
    tour.run(12);
    tour.look("map-feed-outage");
    lookThroughMenuRow(tour, screen, 2, "menu-list-feed-outage");
    services.sim().clearFaults();
    tour.run(6);

    // Far out over the southern ocean, where no plane flies.
    CLLocationCoordinate2D center = screen->mapView()->centerCoordinate();
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { -55, -140 }, 8, false);
    tour.run(6);
    tour.look("map-no-planes");
    lookThroughMenuRow(tour, screen, 2, "menu-list-no-planes");
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), center, 7, false);
    tour.run(3);
}

// Every control a user taps or reads on every screen the demonstration run writes and on those
// it passes by or never opens (the account forms, the signed-in account, the aircraft history,
// the menu's own routes and what it presents from its popover, the editors in their other modes,
// the empty and failing states), in each of the four orientations the device turns the screen to
// while it is up and with each text input being edited, lies inside the screen and its popover
// and takes a tap at its centre and corners with nothing over it; every screen in the window
// turns with the interface, no label's or grid cell's text is cut off, no label's ink lies over
// another label's or an image's, and no list that holds rows shows none of them. An action sheet
// up (the chart list's options) is looked at the same way.
TEST(EveryScreenUsability, EveryControlOfEveryScreenCanBeSeenAndTapped)
{
    TemporarySandbox pasteboards;
    UIPasteboard::resetForTesting();
    UIPasteboard::setSharedRoot(pasteboards.root());
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    // A fresh kit: its update manager keeps when it last asked for versions, and asks again only
    // a day later, so a second run in the same process would show no update screen.
    HBRHarborManager::resetSharedHarborManagerForTesting();
    ServiceSimScope services(heathrowTraffic(11, 2000));
    ASSERT_TRUE(services.started());
    KESTPlaneMarkerManager::setLogoServiceBaseURL(services.baseUrl());

    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 7, false);
    ScreenTour tour(app.application, host.clock());
    tour.run(3);

    KESTDemoRun::Screens screens;
    screens.center = std::pair<double, double>(51.47, -0.45);
    screens.intro = screens.selectPlane = screens.zoomedView = screens.detailScreens = screens.filterScreens
        = screens.menuScreens = screens.arView = screens.listScreen = screens.kitScreens = screens.graphScreens
        = screens.mapScreens = true;
    // Beside the screens the demonstration writes, the ones it passes by or never opens, each
    // reached where the run leaves the application ready for it.
    auto write = [&](const std::string& name) {
        std::string screen = name.substr(0, name.rfind(".png"));
        tour.look(screen);
        if (screen == "map") {
            lookAtFirstUseScreens(tour, app.screen);
            lookAtScreensTheMenuPresents(tour, app.screen);
            lookAtSearchWithNoResult(tour, app.screen);
            lookAtChartOptions(tour, app.screen);
        } else if (screen == "account") {
            lookAtAccountForms(tour, app.screen);
            if (auto login = presentedNavigation(app.screen))
                login->dismissViewControllerAnimatedCompletion(false, nullptr);
            tour.run(1);
            lookAtSignedInAccount(tour, app.screen);
        } else if (screen == "history") {
            lookAtHistoryList(tour, app.screen);
        } else if (screen == "filters") {
            lookAtFilterEditorOfASavedFilter(tour, app.screen);
        }
        return true;
    };
    EXPECT_TRUE(KESTDemoRun::writeScreens(app.application, screens, write, [&](double s) { tour.run(s); }));
    lookAtLaterScreens(tour, app.screen, services);

    std::string found;
    for (const auto& offender : tour.offenders())
        found += "\n  " + ScreenUsability::describe(offender);
    std::printf("The usability check looked at %zu screens (%zu looks, orientations and editing included) and "
                "%zu controls, and found %zu offenders.\n",
        tour.screens().size(), tour.looks(), tour.controls(), tour.offenders().size());
    std::string names;
    for (const auto& screen : tour.screens())
        names += (names.empty() ? "" : ", ") + screen;
    std::printf("The screens: %s.\n", names.c_str());
    // The demonstration writes 42 screens; the account forms add two and the walk seventeen more.
    EXPECT_GE(tour.screens().size(), 61u);
    EXPECT_TRUE(tour.offenders().empty()) << tour.offenders().size() << " controls cannot be seen or tapped:" << found;
}

} // namespace
