#include "app/core/KESTAirport.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/UIImageView+VNNetworking.h"
#include "testing/HostedWindow.h"
#include "tests/integration/ServiceSimScope.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIControl.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace EveryScreen;

// Each offender on a line of its own, for a failure's message.
std::string described(const std::vector<ScreenUsability::Offender>& found)
{
    std::string lines;
    for (const auto& offender : found)
        lines += "\n  " + ScreenUsability::describe(offender);
    return lines;
}

// A bar that draws its own text, as a route bar does: a departure code at its left and, where
// it is told, a time.
class CodeAndTimeBar : public UIView {
    VX_OBJECT(CodeAndTimeBar, UIView)
public:
    explicit CodeAndTimeBar(Passkey key)
        : UIView(key)
    {
    }
    static Ref<CodeAndTimeBar> initWithFrame(CGRect frame, CGFloat timeAt, bool halo)
    {
        auto bar = makeView<CodeAndTimeBar>(frame);
        bar->m_timeAt = timeAt;
        bar->m_halo = halo;
        return bar;
    }
    void drawRect(CGRect) override
    {
        Value attributes
            = Value::dictionary({ { Value(NSFontAttributeName), Value(UIFont::fontWithNameSize("Helvetica", 17)) } });
        if (m_halo)
            NSString_Drawing::drawAtPoint("LHR", CGPointMake(5, 6), attributes);
        NSString_Drawing::drawAtPoint("LHR", CGPointMake(4, 5), attributes);
        NSString_Drawing::drawAtPoint("10:45", CGPointMake(m_timeAt, 5), attributes);
    }

private:
    CGFloat m_timeAt = 0;
    bool m_halo = false;
};

// The check for text drawn over other text, against a bar that draws its own text in a small
// window: its time drawn over its code, a label laid over its text, and the sound layouts
// beside them (the time clear of the code, the label beside the bar, the code drawn twice as a
// halo, a label in a list scrolling under the bar). Each broken layout is found, each sound
// one is not.
TEST(EveryScreenCheck, TextDrawnOverOtherTextIsFound)
{
    HostedWindow host;
    const struct {
        const char* name;
        CGFloat timeAt; // where the bar draws its time
        bool halo; // whether the bar draws its code twice, a point apart
        CGRect label; // a label reading "Departed" over the root view, or none
        bool labelInAList; // whether that label stands in a scroll view under the bar
        size_t offenders;
    } cases[] = {
        { "the time clear of the code", 120, false, CGRectNull, false, 0 },
        { "the time drawn over the code", 20, false, CGRectNull, false, 1 },
        { "the code drawn twice as a halo", 120, true, CGRectNull, false, 0 },
        { "a label over the bar's time", 120, false, CGRectMake(130, 100, 120, 30), false, 1 },
        { "a label beside the bar", 120, false, CGRectMake(20, 140, 120, 30), false, 0 },
        { "a label in a list under the bar", 120, false, CGRectMake(130, 100, 120, 30), true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = host.root()->view();
        auto bar = CodeAndTimeBar::initWithFrame(CGRectMake(0, 100, 300, 30), c.timeAt, c.halo);
        Ref<UIView> list;
        if (!CGRectIsNull(c.label)) {
            auto label = UILabel::initWithFrame(c.labelInAList ? CGRectOffset(c.label, 0, -50) : c.label);
            label->setText("Departed");
            if (c.labelInAList) {
                list = UIScrollView::initWithFrame(CGRectMake(0, 50, 300, 300));
                list->addSubview(label);
            } else {
                list = label;
            }
            root->addSubview(list);
        }
        root->addSubview(bar);
        drainAll();
        auto found = textDrawnOverText(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        bar->removeFromSuperview();
        if (list)
            list->removeFromSuperview();
    }
}

// The check for text drawn over other text, against a card (a painted box holding a line of
// text along its bottom, clear of the other text) laid over a label reading "Departed" in a small
// window: the card's box hides the label's text though no letter of the card meets a letter of
// the label. The card over the label, painted or faded as a far augmented-reality label fades,
// and one augmented-reality label's card over another's title are found; the card beside the
// label, a see-through card, a card under the label, one faded until the label reads through it
// and a card over a list scrolling the label under it are not.
TEST(EveryScreenCheck, AnOpaqueBoxDrawnOverOtherTextIsFound)
{
    HostedWindow host;
    enum Holder { Plain, AugmentedRealityLabel, List };
    const struct {
        const char* name;
        CGRect card;
        Holder holders; // what the label and the card each stand in
        CGFloat alpha; // the card's background's alpha, and so whether it is see-through
        CGFloat fade; // the card's own alpha
        bool underTheLabel; // whether the card is added before the label
        size_t offenders;
    } cases[] = {
        { "an opaque card over the label's text", CGRectMake(40, 95, 160, 70), Plain, 1, 1, false, 1 },
        { "an opaque card beside the label", CGRectMake(40, 200, 160, 70), Plain, 1, 1, false, 0 },
        { "a see-through card over the label", CGRectMake(40, 95, 160, 70), Plain, 0, 1, false, 0 },
        { "an opaque card under the label", CGRectMake(40, 95, 160, 70), Plain, 1, 1, true, 0 },
        { "a card faded as a far label", CGRectMake(40, 95, 160, 70), Plain, 1, 0.7f, false, 1 },
        { "a card faded until the label reads through it", CGRectMake(40, 95, 160, 70), Plain, 1, 0.3f, false, 0 },
        { "one augmented-reality label over another's title", CGRectMake(40, 95, 160, 70), AugmentedRealityLabel, 1, 1,
            false, 1 },
        { "an opaque card over a list scrolling the label", CGRectMake(40, 95, 160, 70), List, 1, 1, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = host.root()->view();
        auto label = UILabel::initWithFrame(CGRectMake(10, 100, 200, 30));
        label->setText("Departed");
        auto holderOf = [&](CGRect frame) -> Ref<UIView> {
            if (c.holders == AugmentedRealityLabel)
                return SLKPoiLabelTemplate::initWithFrame(frame);
            return UIView::initWithFrame(frame);
        };
        Ref<UIView> under = label;
        if (c.holders == AugmentedRealityLabel) {
            under = holderOf(CGRectMake(10, 100, 200, 30));
            label->setFrame(under->bounds());
            under->addSubview(label);
        } else if (c.holders == List) {
            under = UIScrollView::initWithFrame(CGRectMake(0, 50, 300, 300));
            label->setFrame(CGRectOffset(label->frame(), 0, -50));
            under->addSubview(label);
        }
        auto card = holderOf(c.card);
        card->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.06f, 0.09f, 0.16f, c.alpha));
        card->setAlpha(c.fade);
        auto flight = UILabel::initWithFrame(CGRectMake(8, 44, 144, 20));
        flight->setText("BA117");
        card->addSubview(flight);
        if (c.underTheLabel)
            root->addSubview(card);
        root->addSubview(under);
        if (!c.underTheLabel)
            root->addSubview(card);
        drainAll();
        auto found = textDrawnOverText(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        card->removeFromSuperview();
        under->removeFromSuperview();
    }
}

// The check for text under a control drawn over it, against a label reading "GREMLIN" and a
// button laid out in a small window: a button showing an icon or a colour over the label's first
// letters is found; the same button beside the label, a bare clear tap area over it, a button
// added before the label (drawn under it) and a button's own title are not.
TEST(EveryScreenCheck, TextUnderAControlDrawnOverItIsFound)
{
    HostedWindow host;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(45, 45), false, 1);
    auto icon = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    enum Shows { Icon, Colour, Nothing, Title };
    const struct {
        const char* name;
        Shows shows;
        CGRect button;
        bool underTheLabel; // whether the button is added before the label
        size_t offenders;
    } cases[] = {
        { "an icon over the label's first letters", Icon, CGRectMake(5, 95, 45, 45), false, 1 },
        { "a coloured button over the label", Colour, CGRectMake(30, 100, 40, 30), false, 1 },
        { "an icon beside the label", Icon, CGRectMake(5, 40, 45, 45), false, 0 },
        { "a bare tap area over the label", Nothing, CGRectMake(5, 95, 45, 45), false, 0 },
        { "an icon under the label", Icon, CGRectMake(5, 95, 45, 45), true, 0 },
        { "a button's own title", Title, CGRectMake(5, 200, 120, 30), false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = host.root()->view();
        auto label = UILabel::initWithFrame(CGRectMake(10, 100, 200, 30));
        label->setText("GREMLIN");
        Ref<UIView> button;
        if (c.shows == Nothing) {
            button = UIControl::initWithFrame(c.button);
        } else {
            auto made = UIButton::buttonWithType(UIButtonTypeCustom);
            made->setFrame(c.button);
            if (c.shows == Icon)
                made->setImageForState(icon, UIControlStateNormal);
            else if (c.shows == Colour)
                made->setBackgroundColor(UIColor::redColor());
            else
                made->setTitleForState("Close", UIControlStateNormal);
            button = made;
        }
        if (c.underTheLabel)
            root->addSubview(button);
        root->addSubview(label);
        if (!c.underTheLabel)
            root->addSubview(button);
        drainAll();
        auto found = textUnderControls(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        button->removeFromSuperview();
        label->removeFromSuperview();
    }
}

// The check for augmented-reality labels cut by the screen's edge, against a label laid out in
// a small window and in a view inside it that clips what it holds: the label whole on the screen
// is not found; one hanging over the window's right edge or its bottom, or over the edge of the
// view that clips it, is found once; a hidden one, or one wholly off the screen, shows nothing
// and is not found.
TEST(EveryScreenCheck, AnAugmentedRealityLabelCutByTheScreensEdgeIsFound)
{
    HostedWindow host;
    CGRect screen = host.window()->bounds();
    const struct {
        const char* name;
        CGRect frame;
        bool clipped; // laid out in a view that clips it to its 200 by 200 points
        bool hidden;
        size_t offenders;
    } cases[] = {
        { "whole on the screen", CGRectMake(20, 20, 200, 100), false, false, 0 },
        { "over the right edge", CGRectMake(screen.size.width - 100, 20, 200, 100), false, false, 1 },
        { "over the bottom", CGRectMake(20, screen.size.height - 40, 200, 100), false, false, 1 },
        { "over the edge of a view that clips it", CGRectMake(100, 20, 200, 100), true, false, 1 },
        { "whole inside a view that clips it", CGRectMake(0, 20, 200, 100), true, false, 0 },
        { "hidden over the right edge", CGRectMake(screen.size.width - 100, 20, 200, 100), false, true, 0 },
        { "wholly off the screen", CGRectMake(screen.size.width + 10, 20, 200, 100), false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = UIView::initWithFrame(c.clipped ? CGRectMake(0, 0, 200, 200) : screen);
        holder->setClipsToBounds(c.clipped);
        host.root()->view()->addSubview(holder);
        auto label = SLKPoiLabelTemplate::initWithFrame(c.frame);
        label->setHidden(c.hidden);
        holder->addSubview(label);
        drainAll();
        auto found = arLabelsCutOff(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        holder->removeFromSuperview();
    }
}

// The check of pictures against their views' sizes, against views in a small window that were
// drawn and then made wider without being drawn again (as a turn widens a bar before the next
// display pass): a label, a bar that draws its own text and a plain view that draws no text;
// and the same views drawn again at their new size. Only the stale pictures of text are found:
// the label's and the bar's.
TEST(EveryScreenCheck, TextDrawnAtAnotherSizeIsFound)
{
    HostedWindow host;
    auto label = UILabel::initWithFrame(CGRectMake(20, 100, 120, 30));
    label->setText("Departed");
    auto bar = CodeAndTimeBar::initWithFrame(CGRectMake(0, 200, 200, 30), 120, false);
    auto plain = UIView::initWithFrame(CGRectMake(20, 300, 120, 30));
    plain->setBackgroundColor(UIColor::grayColor());
    for (const auto& view : std::vector<Ref<UIView>> { label, bar, plain })
        host.root()->view()->addSubview(view);
    drainAll();
    auto found = picturesNotOfTheirViewsSize(host.window(), "drawn", "portrait");
    EXPECT_TRUE(found.empty()) << described(found);
    for (const auto& view : std::vector<Ref<UIView>> { label, bar, plain }) {
        CGRect frame = view->frame();
        frame.size.width += 100;
        view->setFrame(frame);
    }
    found = picturesNotOfTheirViewsSize(host.window(), "widened, not drawn again", "portrait");
    EXPECT_EQ(found.size(), 2u) << described(found);
    drainAll();
    found = picturesNotOfTheirViewsSize(host.window(), "drawn again", "portrait");
    EXPECT_TRUE(found.empty()) << described(found);
}

// The check of the alerts and sheets up, against two alerts and a sheet in a small window: as the
// platform stands them (only the front alert and the front sheet drawn, upright, inside the
// screen, the sheet shown from a view of the screen in front) nothing is found; then each is
// broken in turn: the alert behind drawn, the front alert turned askew, the front alert pushed
// off the screen, the sheet's view taken out of the window. Each broken state is found once.
TEST(EveryScreenCheck, AlertsAndSheetsOutOfPlaceAreFound)
{
    HostedWindow host;
    auto behind = UIAlertView::initWithTitle("Alert", "Location services are off", nullptr, {}, "OK", {});
    auto front = UIAlertView::initWithTitle("Update", "A newer version is out", nullptr, {}, "Later", { "Update" });
    auto from = UIView::initWithFrame(CGRectMake(100, 100, 60, 40));
    host.root()->view()->addSubview(from);
    auto sheet = UIActionSheet::initWithTitle("", nullptr, {}, "Cancel", "", { "Share", "Copy" });
    sheet->showFromRectInViewAnimated(from->bounds(), from, false);
    behind->show();
    front->show();
    host.settle();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 2u);
    ASSERT_EQ(UIActionSheet::visibleActionSheets().size(), 1u);
    auto look = [&](const char* name) {
        return alertsAndSheetsOutOfPlace(host.window(), name, "portrait", UIInterfaceOrientationPortrait);
    };
    auto found = look("as the platform stands them");
    EXPECT_TRUE(found.empty()) << described(found);

    const struct {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    } cases[] = {
        { "the alert behind drawn", [&] { behind->setHidden(false); }, [&] { behind->setHidden(true); } },
        { "the front alert askew", [&] { front->setTransform(CGAffineTransformMakeRotation(0.3f)); },
            [&] { front->setTransform(CGAffineTransformIdentity); } },
        { "the front alert off the screen",
            [&] { front->setCenter(CGPointMake(front->center().x + 2000, front->center().y)); },
            [&] { front->setCenter(CGPointMake(front->center().x - 2000, front->center().y)); } },
        { "the sheet's view out of the window", [&] { from->removeFromSuperview(); },
            [&] { host.root()->view()->addSubview(from); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        found = look(c.name);
        EXPECT_EQ(found.size(), 1u) << described(found);
        c.mendIt();
        found = look(c.name);
        EXPECT_TRUE(found.empty()) << described(found);
    }
    front->dismissWithClickedButtonIndexAnimated(front->cancelButtonIndex(), false);
    behind->dismissWithClickedButtonIndexAnimated(behind->cancelButtonIndex(), false);
    sheet->dismissWithClickedButtonIndexAnimated(sheet->cancelButtonIndex(), false);
    host.settle();
}

// The check of popovers' anchors, against a popover presented from a small view in a window:
// from the view on the screen (its arrow points at it), from the view standing below the
// screen's bottom edge, and from the view on the screen that then slides off its right edge,
// as a turn takes an anchor out of sight. Only the anchors off the screen are found.
TEST(EveryScreenCheck, APopoverWhoseAnchorIsOffTheScreenIsFound)
{
    HostedWindow host;
    const struct {
        const char* name;
        CGRect presentedAt; // the anchor view's frame when the popover is presented
        CGRect movedTo; // where the anchor view then goes, or null where it stays
        size_t offenders;
    } cases[] = {
        { "an anchor on the screen", CGRectMake(100, 400, 40, 40), CGRectNull, 0 },
        { "an anchor below the screen", CGRectMake(100, 1100, 40, 40), CGRectNull, 1 },
        { "an anchor slid off the screen", CGRectMake(100, 400, 40, 40), CGRectMake(900, 400, 40, 40), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto anchor = UIView::initWithFrame(c.presentedAt);
        host.root()->view()->addSubview(anchor);
        auto content = UIViewController::init();
        auto popover = UIPopoverController::initWithContentViewController(content);
        popover->setPopoverContentSize(CGSizeMake(320, 400));
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            anchor->bounds(), anchor, UIPopoverArrowDirectionLeft, false);
        host.settle();
        if (!CGRectIsNull(c.movedTo))
            anchor->setFrame(c.movedTo);
        ASSERT_TRUE(popover->isPopoverVisible());
        auto found = popoverArrowsOffTheirAnchors(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        popover->dismissPopoverAnimated(false);
        host.settle();
        anchor->removeFromSuperview();
    }
}

// The check for fetched images, against image views that fetch a maker's logo from the
// simulated services on loopback with a grey placeholder up: one shows the logo as the fetch
// shows it, one's success block drops it (the placeholder stays), one's success block shows it
// itself; one's fetch fails (the placeholder rightly stays). Only the dropped image is found.
TEST(EveryScreenCheck, AnImageThatCameButIsNotShownIsFound)
{
    HostedWindow host;
    ServiceSimScope services(heathrowTraffic(11, 20));
    ASSERT_TRUE(services.started());
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), true, 1);
    UIColor::grayColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 8, 8));
    auto placeholder = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    using UIImageView_VNNetworking::SuccessBlock;
    const struct {
        const char* name;
        const char* path;
        bool dropsTheImage;
        bool showsItItself;
        size_t offenders;
    } cases[] = {
        { "shown by the fetch", "APPAPIv2/getManufacturerLogo.php?manufacturer=Boeing", false, false, 0 },
        { "dropped by its success block", "APPAPIv2/getManufacturerLogo.php?manufacturer=Airbus", true, false, 1 },
        { "shown by its success block", "APPAPIv2/getManufacturerLogo.php?manufacturer=Embraer", false, true, 0 },
        { "the fetch failing", "APPAPIv2/getManufacturerLogo.php", false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = UIImageView::initWithFrame(CGRectMake(20, 120, 120, 40));
        host.root()->view()->addSubview(view);
        Weak<UIImageView> weakView = view;
        SuccessBlock success;
        if (c.dropsTheImage)
            success = [](const Ref<NSURLRequest>&, const Ref<NSHTTPURLResponse>&, const Ref<UIImage>&) {};
        else if (c.showsItItself)
            success = [weakView](const Ref<NSURLRequest>&, const Ref<NSHTTPURLResponse>&, const Ref<UIImage>& image) {
                if (auto shown = weakView.lock())
                    shown->setImage(image);
            };
        UIImageView_VNNetworking::setImageWithURLRequestPlaceholderImageSuccessFailure(view,
            NSURLRequest::requestWithURL(NSURL::URLWithString(services.baseUrl() + c.path)), placeholder, success,
            nullptr);
        host.clock().advanceInSteps(3);
        auto found = fetchedContentNotShown(host.window(), c.name, "portrait");
        EXPECT_EQ(found.size(), c.offenders) << described(found);
        view->removeFromSuperview();
    }
}

// The checks for what a screen fetched, against the application: Heathrow's board with its
// flights, then with its table cut off from them (it lists none), and the pager of a plane's one
// photo with its credit, then with the credit taken away. Each broken state is found, each sound
// one is not.
TEST(EveryScreenCheck, ABoardWithoutItsRowsAndAPhotoWithoutItsCreditAreFound)
{
    TouredApp app(2000);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto window = app.app().application->keyWindow();

    auto heathrow = airportWithCode("LHR");
    ASSERT_TRUE(heathrow);
    screen->showDetailScreenForAnnotation(heathrow);
    tour.run(4);
    auto board = mapPopoverTop<KESTAirportViewController>(screen);
    ASSERT_TRUE(board && board->tableView()) << "the board did not open";
    for (int waited = 0; waited < 10 && board->tableView()->numberOfRowsInSection(0) == 0; ++waited)
        tour.run(1);
    auto found = fetchedContentNotShown(window, "board", "portrait");
    EXPECT_TRUE(found.empty()) << described(found);
    board->tableView()->setDataSource(nullptr, {});
    board->tableView()->reloadData();
    found = fetchedContentNotShown(window, "board cut off from its flights", "portrait");
    EXPECT_EQ(found.size(), 1u) << described(found);
    board->tableView()->setDataSource(board.get(), board);
    board->tableView()->reloadData();
    closeDetail(tour, screen);

    auto plane = aPlaneWithARegistration(0);
    ASSERT_TRUE(plane);
    app.services().sim().setPhotoCount(plane->reg(), 1);
    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail) << "no plane's detail opened";
    detail->userSelectedIndex(0);
    tour.run(1);
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(overview);
    for (int waited = 0; waited < 10 && !detail->planeImages().isArray(); ++waited)
        tour.run(1);
    overview->galleryPress(nullptr);
    tour.run(4);
    Ref<KESTGalleryFullScreenViewController> pager;
    for (const Ref<UIViewController>& presenter :
        std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() }) {
        auto sheet = std::dynamic_pointer_cast<UINavigationController>(topmost(presenter));
        if (auto shown = sheet
                ? std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(sheet->topViewController())
                : nullptr)
            pager = shown;
    }
    ASSERT_TRUE(pager && pager->authorName()) << "the photo did not open full screen";
    found = fetchedContentNotShown(window, "photo", "portrait");
    EXPECT_TRUE(found.empty()) << described(found);
    pager->authorName()->setTitle("");
    found = fetchedContentNotShown(window, "photo without its credit", "portrait");
    EXPECT_EQ(found.size(), 1u) << described(found);
    for (const Ref<UIViewController>& presenter :
        std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() })
        dismissAllFrom(tour, presenter);
    closeDetail(tour, screen);
}

} // namespace
