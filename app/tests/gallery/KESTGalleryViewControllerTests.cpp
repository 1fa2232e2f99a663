/*
 * Follows a photo from the thumbnail grid into the full-screen pager, through swipes and zooming,
 * to the credit drawn on a shared copy. The grid hands its list and the chosen index to the pager,
 * whose bar shows the author of the current photo. Images are answered by stubs and time is moved
 * by hand, so a drain and a step of the clock must come between an action and the check of its
 * result. Some tests call the controllers and cells directly, one uses nothing but touches, and
 * others read the drawn pixels.
 */
#include "app/view-controllers/gallery/KESTGalleryViewController.h"

#include "app/tests/detail/DetailTestSupport.h"
#include "app/tests/map-markers/MarkerTestSupport.h"
#include "app/view-controllers/gallery/KESTFullScreenGalleryCell.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/gallery/KESTNoImageWarningView.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Builds the list of photo dictionaries handed to the grid and the pager. Numbering starts at 1
// while the screens count from 0, so item 4 is "p5" by "Author 5".
Value photos(int count)
{
    Value list = Value::mutableArray();
    for (int i = 1; i <= count; ++i) {
        std::string id = "p" + std::to_string(i);
        list.addObject(Value::dictionary(
            { { "thumbnail",
                  Value(std::string(DetailTestScope::kBase).append("640thumbs/").append(id).append(".jpg")) },
                { "fullsize", Value(std::string(DetailTestScope::kBase).append("photos/").append(id).append(".jpg")) },
                { "author", Value("Author " + std::to_string(i)) }, { "ningurl", Value("http://page/" + id) } }));
    }
    return list.copy();
}

} // namespace

TEST(KESTGalleryViewController, OpensThePagerOnTheChosenPhotoWithItsCredit)
{
    DetailTestScope scope;
    // One stub for each path prefix answers the images of all eight photos, as their addresses
    // differ only after it.
    scope.image("640thumbs/", 64, 48);
    scope.image("photos/", 640, 480);
    auto grid = KESTGalleryViewController::init();
    // The photos are set before the navigation controller's view is asked for, so the grid has
    // them when it first lays out.
    grid->setPlaneImages(photos(8));
    auto navigation = UINavigationController::initWithRootViewController(grid);
    // Nothing here is in a window, so the size and the layout pass that give the grid its items
    // have to be asked for by hand.
    navigation->view()->setFrame(CGRectMake(0, 0, 540, 620));
    navigation->view()->layoutIfNeeded();
    EXPECT_EQ(grid->title(), "Gallery");
    EXPECT_TRUE(grid->navigationItem()->leftBarButtonItem()) << "the root has a Close button";
    EXPECT_EQ(grid->collectionViewNumberOfItemsInSection(grid->collectionView(), 0), 8);

    // Index 4 is the fifth photo, which is why the credit at the end reads "Author 5".
    grid->collectionViewDidSelectItemAtIndexPath(grid->collectionView(), NSIndexPath::indexPathForItemInSection(4, 0));
    auto pager = std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(navigation->topViewController());
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->selectedImage(), 4u);
    navigation->view()->layoutIfNeeded();
    // Without a window no appearance callback comes by itself, so it is called here, after the
    // layout that gives the pages their width and before the check that the pager has moved to its
    // first photo.
    pager->viewDidAppear(false);
    drainAll();
    EXPECT_FALSE(pager->navigationItem()->leftBarButtonItem()) << "pushed from the grid: no Close button";
    EXPECT_TRUE(pager->hasScrolledToInitialImage());
    // The credit is read after a second has passed, not straight after the pager appears.
    scope.clock().advance(1);
    ASSERT_TRUE(pager->authorName());
    EXPECT_EQ(pager->authorName()->title(), "© Author 5");
}

// The gallery worked by a finger: a tap on a thumbnail opens the pager on that photo with its
// credit; a swipe to the left shows the next photo and its credit; a double tap zooms the photo
// in and another out; two fingers spread zoom it in; the share button opens the share sheet;
// the bar's back button returns to the thumbnails, and their "Close" closes the gallery.
TEST(KESTGalleryViewController, PhotosAreOpenedTurnedZoomedAndSharedByTouch)
{
    DetailTestScope scope;
    scope.image("640thumbs/", 64, 48);
    scope.image("photos/", 640, 480);
    // The application host is state shared by the whole process. It is reset here and again at the
    // end, so that windows of one test don't receive the touches of another.
    UIApplicationHost::resetForTesting();
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 540, 620));
    auto root = UIViewController::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto grid = KESTGalleryViewController::init();
    grid->setPlaneImages(photos(8));
    auto navigation = UINavigationController::initWithRootViewController(grid);
    // The gallery is presented over a plain root instead of being the root itself, so that "Close"
    // has something to dismiss.
    root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
    // The first drain starts what the last action queued, the clock carries animations to their
    // end, and the second drain runs what their completion queued.
    auto settle = [&](double seconds = 1) {
        drainAll();
        scope.clock().advance(seconds);
        drainAll();
    };
    settle();

    auto thumbnails = grid->collectionView();
    // A collection view returns a cell only for an item it has laid out, so this comes before the
    // fifth thumbnail is looked up.
    thumbnails->layoutIfNeeded();
    ASSERT_TRUE(
        TouchSynthesis::tapInReach(thumbnails->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(4, 0))))
        << "the fifth thumbnail is out of reach";
    settle();
    auto pager = std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(navigation->topViewController());
    ASSERT_TRUE(pager) << "the thumbnail opened no pager";
    settle(2);
    EXPECT_EQ(pager->authorName()->title(), "© Author 5");

    auto pages = pager->collectionView();
    // A null target view means window coordinates, which is what the touches are given in.
    // Converting the bounds also takes out the pager's scroll offset.
    CGRect shown = pages->convertRectToView(pages->bounds(), nullptr);
    CGPoint middle = CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown));
    // The finger travels 300 points, more than half of the 540-point window, so the pages should
    // turn even without a fast flick.
    TouchSynthesis::drag(middle, CGPointMake(middle.x - 300, middle.y), 6, 0.016);
    settle(3);
    EXPECT_EQ(pager->authorName()->title(), "© Author 6") << "a swipe did not turn to the next photo";
    auto visible = pages->indexPathsForVisibleItems();
    // Two visible items would mean that the scroll stopped between pages; the index used below is
    // valid only when there is one.
    ASSERT_EQ(visible.size(), 1u) << "the pager rests between two photos";
    // Fetched after the swipe, since the zoom checks have to look at the page that is now in the
    // middle.
    auto page = std::dynamic_pointer_cast<KESTFullScreenGalleryCell>(pages->cellForItemAtIndexPath(visible[0]));
    ASSERT_TRUE(page);
    auto scroll = page->scrollView();

    TouchSynthesis::doubleTap(middle);
    settle();
    // Only a clear zoom is asked for here; the exact scale of a double tap is checked in the test
    // that calls the cell directly.
    EXPECT_GT(scroll->zoomScale(), 1.5f) << "a double tap did not zoom in";
    TouchSynthesis::doubleTap(middle);
    settle();
    // Exactly 1 also matters for the next step: the spread has to start from an unzoomed page to
    // prove that it zooms by itself.
    EXPECT_EQ(scroll->zoomScale(), 1) << "a second double tap did not zoom out";
    // The fingers start 80 points apart, 40 on each side of the middle, so both land on the photo.
    TouchSynthesis::twoFingerHoldAndSpread(
        CGPointMake(middle.x - 40, middle.y), CGPointMake(middle.x + 40, middle.y), 0.05, 160);
    settle();
    EXPECT_GT(scroll->zoomScale(), 1.5f) << "spread fingers did not zoom in";

    Ref<UIToolbar> toolbar;
    // The toolbar is looked up among the pager's direct subviews; one nested deeper wouldn't be
    // found.
    for (const auto& view : pager->view()->subviews()) {
        if (auto found = std::dynamic_pointer_cast<UIToolbar>(view))
            toolbar = found;
    }
    ASSERT_TRUE(toolbar);
    // Share is taken to be the last item of the toolbar, so an item added after it would be tapped
    // instead.
    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, toolbar->items().back())) << "share is out of reach";
    settle();
    // A presentation may be held by the pager or by the navigation controller around it, so either
    // place is accepted.
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(
        pager->presentedViewController() ? pager->presentedViewController() : navigation->presentedViewController());
    ASSERT_TRUE(sheet) << "share opened no sheet";
    // The sheet has to go first, as it lies over the bar whose back button is tapped next.
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet->view(), "Cancel")));
    settle();

    ASSERT_TRUE(TouchSynthesis::tapInReach(navigation->navigationBar()->backButton())) << "back is out of reach";
    settle();
    EXPECT_EQ(navigation->topViewController(), grid);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(navigation->navigationBar(), grid->navigationItem()->leftBarButtonItem()))
        << "\"Close\" is out of reach";
    settle();
    EXPECT_FALSE(root->presentedViewController()) << "\"Close\" left the gallery up";
    // The window is let go before the host is reset, so the reset finds none held by this test.
    window = nullptr;
    UIApplicationHost::resetForTesting();
}

TEST(KESTGalleryFullScreenViewController, DoubleTapTogglesZoomAndSharingCreditsThePhoto)
{
    DetailTestScope scope;
    // The cell comes from its nib, as its first top-level object, with no collection view around
    // it. That lets the zoom be checked without layout or paging.
    auto objects
        = UINib::nibWithNibNameBundle("KESTFullScreenGalleryCell", nullptr)->instantiateWithOwnerOptions(nullptr, {});
    auto cell = objects.at(0).objectAs<KESTFullScreenGalleryCell>();
    ASSERT_TRUE(cell);
    auto scroll = cell->scrollView();
    cell->handleDoubleTap(nullptr);
    // The zoom is animated, so its scale is read after the clock has moved.
    scope.clock().advance(1);
    EXPECT_EQ(scroll->zoomScale(), 6);
    cell->handleDoubleTap(nullptr);
    scope.clock().advance(1);
    EXPECT_EQ(scroll->zoomScale(), 1);
    // A scale between 1 and 6, as a pinch would leave it. A double tap then goes back to 1 and not
    // on to 6, so zooming in happens only from the unzoomed state.
    scroll->setZoomScale(2.5f);
    cell->handleDoubleTap(nullptr);
    scope.clock().advance(1);
    EXPECT_EQ(scroll->zoomScale(), 1);

    // Scale 1 makes one point one pixel, so the sizes compared here and the pixel positions read
    // later are in the same unit.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(640, 427), true, 1);
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto credited = KESTGalleryFullScreenViewController::creditedImage(photo, "Ann");
    ASSERT_TRUE(credited);
    EXPECT_EQ(credited->size().width, 640);
    EXPECT_EQ(credited->size().height, 427);

    // On a white photo the credit is dark ink in one line from (10, 10), about 0.03 of the
    // photo's width high, as long as its text; the rest of the photo is left as it was.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(640, 427), true, 1);
    // On plain white, each dark pixel found afterwards must come from the credit.
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 1, 1);
    UIRectFill(CGRectMake(0, 0, 640, 427));
    auto white = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The bounds start inside out. If no ink is found, left stays SIZE_MAX and right stays 0,
    // which the left < right check reports as a missing credit.
    struct Ink {
        size_t left { SIZE_MAX }, top { SIZE_MAX }, right { 0 }, bottom { 0 };
    };
    // Finds the smallest box around the dark pixels. Ink at (12, 14) and then at (30, 11) gives
    // left 12, top 11, right 30 and bottom 14.
    auto inkOf = [](const Ref<UIImage>& image) {
        Pixels pixels = pixelsOf(image->CGImage());
        Ink ink;
        for (size_t y = 0; y < pixels.height; ++y) {
            for (size_t x = 0; x < pixels.width; ++x) {
                uint32_t p = pixels.at(x, y);
                // A pixel is passed over when all three channels are above 128, so the pale,
                // smoothed edges of letters don't widen the box.
                if (Pixels::red(p) > 128 && Pixels::green(p) > 128 && Pixels::blue(p) > 128)
                    continue;
                ink = { std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y) };
            }
        }
        return ink;
    };
    // 19.2 pixels for this photo; the limits below are all fractions of it, because the exact
    // glyph shapes depend on the font.
    const double em = 0.03 * 640;
    struct Case {
        const char* author;
    } cases[] = { { "Ann" }, { "Annabelle Longname-Smithson" } };
    // Carries the right edge from one author to the next, so the cases must stay ordered from the
    // shorter name to the longer.
    size_t shorterRight = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.author);
        auto creditedWhite = KESTGalleryFullScreenViewController::creditedImage(white, c.author);
        ASSERT_TRUE(creditedWhite);
        Ink ink = inkOf(creditedWhite);
        ASSERT_LT(ink.left, ink.right) << "the credit is drawn";
        size_t characters = NSString::length(std::string("\u00a9 ") + c.author + " - volantrix.example");
        EXPECT_GE(ink.left, 10u);
        EXPECT_LE(ink.left, 10 + em / 2);
        EXPECT_GE(ink.top, 10u);
        // At most 40.72, which a second line of this size would pass.
        EXPECT_LE(ink.bottom, 10 + 1.6 * em) << "one line of the credit's size";
        EXPECT_GE(ink.bottom - ink.top, em / 3);
        // For the 25 characters of Ann's credit the right edge must lie between 10 + 144 = 154 and
        // 10 + 384 = 394. A cut text would fall short of the first and a wrong size would leave
        // the range.
        EXPECT_GE(ink.right, 10 + 0.3 * em * characters);
        EXPECT_LE(ink.right, 10 + 0.8 * em * characters);
        EXPECT_GT(ink.right, shorterRight) << "a longer credit reaches further";
        shorterRight = ink.right;
    }
}

// A photo that arrives after its page has been reused for another photo is not shown there.
TEST(KESTGalleryFullScreenViewController, ALatePhotoDoesNotLandOnAReusedPage)
{
    DetailTestScope scope;
    // Stubs one full-size photo as a square of its own size, so that its width tells which photo a
    // page shows. The delay is counted on the scope's clock, so a late answer waits until the test
    // advances it.
    auto photo = [&](const std::string& id, int side, double delay) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), true, 1);
        auto picture = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        Value png = UIImagePNGRepresentation(picture);
        URLStubSpec spec;
        spec.url = std::string(DetailTestScope::kBase).append("photos/").append(id).append(".jpg");
        spec.headers = { { "Content-Type", "image/png" } };
        spec.body.assign(png.bytes().begin(), png.bytes().end());
        spec.delay = delay;
        scope.stubs().add(spec);
    };
    // Photo 1 is held back for ten seconds while the other three answer at once.
    photo("p1", 11, 10);
    photo("p2", 22, 0);
    photo("p3", 33, 0);
    photo("p4", 44, 0);
    auto pager = KESTGalleryFullScreenViewController::initWithImagesSelected(photos(4), 0);
    auto navigation = UINavigationController::initWithRootViewController(pager);
    navigation->view()->setFrame(CGRectMake(0, 0, 540, 620));
    navigation->view()->layoutIfNeeded();
    drainAll();
    auto pages = pager->collectionView();
    ASSERT_TRUE(pages);
    // Tells three states apart: -1 when the pager doesn't rest on a single page, 0 when the page
    // has no image yet, and otherwise the width of the image, which names the photo.
    auto shownSide = [&]() -> CGFloat {
        auto cells = pages->visibleCells();
        if (cells.size() != 1)
            return -1;
        auto page = std::dynamic_pointer_cast<KESTFullScreenGalleryCell>(cells[0]);
        return page && page->image() && page->image()->image() ? page->image()->image()->size().width : 0;
    };
    EXPECT_EQ(shownSide(), 0) << "photo 1 is still on its way";

    // Swiped on to photo 3: page 1's cell is reused.
    pages->setContentOffset(CGPointMake(2 * pages->bounds().size.width, 0));
    // The layout pass is what drops the first page's cell and fills one for photo 3.
    pages->layoutIfNeeded();
    drainAll();
    EXPECT_EQ(shownSide(), 33);
    // Now photo 1's answer comes in. Had its request stayed tied to the cell, the width would turn
    // from 33 to 11.
    scope.clock().advance(10);
    drainAll();
    EXPECT_EQ(shownSide(), 33) << "photo 1 arrived late";
}

TEST(KESTNoImageWarningView, NamesTheUploadAddressOverItsImage)
{
    AppTestScope scope;
    auto warning = KESTNoImageWarningView::viewFromNib();
    ASSERT_TRUE(warning);
    warning->setFrame(CGRectMake(0, 0, 300, 36));
    warning->layoutIfNeeded();
    // The address may stand anywhere in the label's text, so the wording around it can change
    // freely.
    EXPECT_NE(warning->label()->text().find(KESTNoImageWarningView::uploadAddress()), std::string::npos);
    EXPECT_EQ(warning->label()->frame().origin.x, 40);
    EXPECT_EQ(warning->label()->frame().size.width, 268);
}

TEST(KESTGalleryFullScreenViewController, ShowsThePhotoAcrossItsPage)
{
    DetailTestScope scope;
    // An orange photo, so the page shows where it is drawn.
    scope.image("photos/", 640, 480, UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1));

    auto pager = KESTGalleryFullScreenViewController::initWithImagesSelected(photos(3), 1);
    auto navigation = UINavigationController::initWithRootViewController(pager);
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 540, 620));
    window->setRootViewController(navigation);
    // The photo is judged by its pixels on the screen, so unlike the paging test this one puts the
    // pager in a visible window.
    window->makeKeyAndVisible();
    navigation->view()->layoutIfNeeded();
    pager->viewDidAppear(false);
    drainAll();
    scope.clock().advance(1);
    drainAll();

    // The middle of the page, where the photo is fitted, is the photo's colour.
    ScreenProbe ink;
    CGRect page = pager->view()->convertRectToView(pager->view()->bounds(), nullptr);
    int orange = 0, probes = 0;
    // Seven rows, from 60 points above the middle to 60 below, with 40 points left free at the
    // sides. On a page 540 wide that is 23 points in each row and 161 in all. A 640 by 480 photo
    // fitted to that width is 405 high, so each point lies well inside it.
    for (CGFloat y = CGRectGetMidY(page) - 60; y <= CGRectGetMidY(page) + 60; y += 20) {
        for (CGFloat x = page.origin.x + 40; x < CGRectGetMaxX(page) - 40; x += 20) {
            auto c = ink.colourAt(CGPointMake(x, y));
            ++probes;
            // The green half of the orange is about 128 of 255; the ranges leave room for small
            // shifts from scaling and colour conversion. The test's result counts as 0 or 1.
            orange += c.red > 200 && c.green > 90 && c.green < 160 && c.blue < 60;
        }
    }
    EXPECT_EQ(orange, probes);
    // The window goes and its remaining work is run while the scope with its stubs still exists.
    window = nullptr;
    drainAll();
}
