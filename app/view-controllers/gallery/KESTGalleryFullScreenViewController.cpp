/*
 * Runs a horizontally paged collection view in which each page is as large as the view and shows
 * one photo. The image list and the starting index are stored at creation; viewDidLoad wires up
 * the collection view, and the layout pass scrolls once to the starting page. Each time a cell is
 * requested, its photo is downloaded, and the answer is accepted only if the cell still carries
 * the same address. A repeating timer that runs between appearing and disappearing keeps the
 * credit in step with the visible page. Rotation saves the page index before the size changes and
 * restores the offset afterwards.
 */
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"

#include "app/core/KESTDetailServiceURLs.h"
#include "app/view-controllers/gallery/KESTFullScreenGalleryCell.h"
#include "app/widgets/PHProgressHUD.h"
#include "foundation/NSBundle.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNImageResponseSerializer.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivity.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UICollectionViewFlowLayout.h"
#include "uikit/UIImageView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

VX_REGISTER_CLASS(KESTGalleryFullScreenViewController);

Ref<KESTGalleryFullScreenViewController> KESTGalleryFullScreenViewController::initWithImagesSelected(
    const Value& images, uint32_t selected)
{
    // The index is stored unchecked; viewDidLayoutSubviews compares it with the number of items
    // before it scrolls.
    auto pager = makeController<KESTGalleryFullScreenViewController>("KESTGalleryFullScreenViewController", nullptr);
    pager->m_planeImages = images;
    pager->m_selectedImage = selected;
    pager->setEdgesForExtendedLayout(UIRectEdgeNone);
    pager->m_hasScrolledToInitialImage = false;
    return pager;
}

void KESTGalleryFullScreenViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    // Without a collection view from the layout there is nothing to set up; the other methods that
    // use the member check it as well.
    if (!m_collectionView)
        return;
    m_collectionView->setBackgroundColor(UIColor::whiteColor());
    if (auto window = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr)
        view()->setFrame(window->frame());
    // The collection view gets a plain pointer and a weak reference, so the controller is not
    // owned by a view that it holds itself.
    m_collectionView->setDataSource(this, weak_from_this());
    m_collectionView->setCollectionDelegate(this, weak_from_this());
    // The identifier must match the one used for dequeuing in
    // collectionViewCellForItemAtIndexPath.
    m_collectionView->registerNibForCellWithReuseIdentifier(
        UINib::nibWithNibNameBundle("KESTFullScreenGalleryCell", nullptr), "KESTFullScreenGalleryCell");
    auto navigation = navigationController();
    // A stack of one means that this screen is the root and has no back button, so it needs its
    // own way out. When pushed from the grid, the stack is longer and the back button serves.
    if (navigation && navigation->viewControllers().size() == 1) {
        // The button is reachable from the controller through its navigation item, so a strong
        // capture in the action would form a cycle and keep the controller alive.
        Weak<KESTGalleryFullScreenViewController> weak = self<KESTGalleryFullScreenViewController>();
        navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::initWithTitleStyleTargetAction(NSLocalizedString("Close"), UIBarButtonItemStylePlain,
                self<KESTGalleryFullScreenViewController>(), [weak](const Ref<UIBarButtonItem>& sender) {
                    if (auto pager = weak.lock())
                        pager->closePress(sender);
                }));
    }
    // With no gaps, an item's offset is its index times the page width, which is what paging and
    // the rotation code count on: at a width of 320, item 3 starts at 960.
    if (auto layout = std::dynamic_pointer_cast<UICollectionViewFlowLayout>(m_collectionView->collectionViewLayout())) {
        layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
        layout->setMinimumInteritemSpacing(0);
        layout->setMinimumLineSpacing(0);
    }
    m_collectionView->setPagingEnabled(true);
}

// Performs the initial scroll here and not in viewDidLoad, because the item sizes follow the
// collection view's frame, which is settled only by layout. The flag limits it to one time, so
// later layout passes don't pull the user back to the first photo.
void KESTGalleryFullScreenViewController::viewDidLayoutSubviews()
{
    KESTBaseViewController::viewDidLayoutSubviews();
    // An index at or past the item count leaves the flag unset, so the scroll is tried again on
    // the next layout pass.
    if (m_hasScrolledToInitialImage || !m_collectionView
        || int64_t(m_selectedImage) >= m_collectionView->numberOfItemsInSection(0))
        return;
    // Brings the item positions up to date first; the scroll target is computed from them.
    m_collectionView->layoutIfNeeded();
    m_collectionView->scrollToItemAtIndexPathAtScrollPositionAnimated(
        NSIndexPath::indexPathForItemInSection(static_cast<int32_t>(m_selectedImage), 0),
        UICollectionViewScrollPositionCenteredHorizontally | UICollectionViewScrollPositionCenteredVertically, false);
    m_hasScrolledToInitialImage = true;
}

void KESTGalleryFullScreenViewController::viewDidAppear(bool animated)
{
    KESTBaseViewController::viewDidAppear(animated);
    // Appearing twice without disappearing in between would otherwise leave the earlier timer
    // running beside the new one.
    if (m_authorTimer)
        m_authorTimer->invalidate();
    Weak<KESTGalleryFullScreenViewController> weak = self<KESTGalleryFullScreenViewController>();
    // The run loop keeps a scheduled timer alive, so the block holds the controller weakly and
    // does not prolong its life.
    m_authorTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0, true, [weak](const Ref<NSTimer>&) {
        if (auto pager = weak.lock())
            pager->updateAuthor();
    });
}

void KESTGalleryFullScreenViewController::viewDidDisappear(bool animated)
{
    KESTBaseViewController::viewDidDisappear(animated);
    // A repeating timer goes on firing until it is invalidated; dropping the reference alone would
    // not stop it.
    if (m_authorTimer)
        m_authorTimer->invalidate();
    m_authorTimer = nullptr;
}

// Polls the visible page and puts its author in the toolbar. During a swipe two pages are visible,
// so the title stays as it was until a single page remains.
void KESTGalleryFullScreenViewController::updateAuthor()
{
    if (!m_collectionView || !m_authorName)
        return;
    auto visible = m_collectionView->indexPathsForVisibleItems();
    if (visible.size() != 1)
        return;
    const Value& item = m_planeImages.objectAtIndex(static_cast<size_t>(visible[0]->item()));
    m_authorName->setTitle(NSString::stringWithFormat("© %@", item.objectForKey("author").stringValue()));
}

// Draws the photo and then the text into an offscreen bitmap, so that the text ends up on top. A
// null image gives null, which sharePress takes to mean that there is no picture to add.
Ref<UIImage> KESTGalleryFullScreenViewController::creditedImage(const Ref<UIImage>& image, const std::string& author)
{
    if (!image)
        return nullptr;
    CGSize size = image->size();
    std::string credit = NSString::stringWithFormat("© %@ - ", author) + KESTDetailServiceURLs::webDomain();
    // A scale of 1 makes the bitmap's pixel size equal to the image's size in points, whatever the
    // screen's scale. The font follows the width: 1000 points wide gives a 30-point font.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    image->drawAtPoint(CGPointMake(0, 0));
    NSString_Drawing::drawAtPoint(credit, CGPointMake(10, 10),
        Value::dictionary({ { NSFontAttributeName, Value::object(UIFont::systemFontOfSize(0.03f * size.width)) } }));
    // The result must be taken before the context is ended, since ending it removes the bitmap
    // from the stack. Each begin needs its matching end.
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

// Collects the link, a text and the credited photo of the one visible page for the share sheet. In
// the middle of a swipe it does nothing, as it would be unclear which photo is meant.
void KESTGalleryFullScreenViewController::sharePress(const Ref<NSObject>&)
{
    if (!m_collectionView)
        return;
    auto visible = m_collectionView->indexPathsForVisibleItems();
    auto cells = m_collectionView->visibleCells();
    if (visible.size() != 1 || cells.size() != 1)
        return;
    auto cell = std::dynamic_pointer_cast<KESTFullScreenGalleryCell>(cells[0]);
    const Value& item = m_planeImages.objectAtIndex(static_cast<size_t>(visible[0]->item()));
    std::string author = item.objectForKey("author").stringValue();
    // The picture comes from the page itself, not from a new download. If it has not arrived yet,
    // the sheet opens with the text and, if there is one, the link.
    auto image = creditedImage(cell && cell->image() ? cell->image()->image() : nullptr, author);
    std::vector<Value> items;
    if (auto url = NSURL::URLWithString(item.objectForKey("ningurl").stringValue()))
        items.push_back(Value::object(url));
    items.push_back(
        Value(NSString::stringWithFormat(NSLocalizedString("Check out this photo taken by %@ in @volantrix"), author)));
    if (image)
        items.push_back(Value::object(image));
    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(items, {});
    sheet->setExcludedActivityTypes({ UIActivityTypeAssignToContact });
    presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}

// Hides the pager during the turn and notes the current page while the frame still has its old
// width. At offset 640 and width 320 the index is 2; didRotateFromInterfaceOrientation then sets
// the offset to 2 times the new width, for instance 1136 at 568.
void KESTGalleryFullScreenViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation, double)
{
    if (!m_collectionView)
        return;
    m_collectionView->setAlpha(0);
    // Item sizes are taken from the frame, so the cached layout is out of date once the frame
    // turns.
    m_collectionView->collectionViewLayout()->invalidateLayout();
    CGFloat width = m_collectionView->frame().size.width;
    // The check for a positive width avoids a division by zero before the view has a size.
    m_currentIndex = width > 0 ? static_cast<int32_t>(m_collectionView->contentOffset().x / width) : 0;
}

void KESTGalleryFullScreenViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    if (!m_collectionView)
        return;
    // The offset is set while the pager is still transparent, so the jump is not seen; only then
    // does it fade in.
    m_collectionView->setContentOffset(CGPointMake(m_collectionView->bounds().size.width * m_currentIndex, 0));
    auto pager = m_collectionView;
    UIView::animateWithDuration(0.125, [pager] { pager->setAlpha(1); });
}

int32_t KESTGalleryFullScreenViewController::collectionViewNumberOfItemsInSection(const Ref<UICollectionView>&, int32_t)
{
    // A value that is no list counts as no pages, so no cell is requested and the list is not
    // indexed.
    return m_planeImages.isArray() ? static_cast<int32_t>(m_planeImages.count()) : 0;
}

std::optional<CGSize> KESTGalleryFullScreenViewController::collectionViewLayoutSizeForItemAtIndexPath(
    const Ref<UICollectionView>& view, UICollectionViewLayout*, const Ref<NSIndexPath>&)
{
    return view->frame().size;
}

// Prepares a page for the photo at the index path and starts its download. The order matters: the
// address is stored on the cell before the request starts, because the success block compares
// against it.
Ref<UICollectionViewCell> KESTGalleryFullScreenViewController::collectionViewCellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& indexPath)
{
    auto cell = std::dynamic_pointer_cast<KESTFullScreenGalleryCell>(
        view->dequeueReusableCellWithReuseIdentifierForIndexPath("KESTFullScreenGalleryCell", indexPath));
    if (!cell)
        return cell;
    const Value& item = m_planeImages.objectAtIndex(static_cast<size_t>(indexPath->item()));
    std::string address = item.objectForKey("fullsize").stringValue();
    auto url = NSURL::URLWithString(address);
    auto root = this->view();
    // The page may have shown another photo, whose answer may still come: it is dropped.
    cell->setPhotoAddress(address);
    if (url) {
        // The overlay only says that the photo is on its way: the pages under it still turn, and
        // the share and credit buttons still take taps.
        PHProgressHUD::showHUDAddedToAnimated(root, true)->setUserInteractionEnabled(false);
        auto operation = VNHTTPRequestOperation::initWithRequest(
            DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kPhoto));
        operation->setResponseSerializer(VNImageResponseSerializer::serializer());
        // The cell and the root view are held weakly, so a slow download does not keep a closed
        // screen's views alive.
        Weak<KESTFullScreenGalleryCell> weakCell = cell;
        Weak<UIView> weakRoot = root;
        operation->setCompletionBlockWithSuccessFailure(
            [weakCell, weakRoot, address](const Ref<VNHTTPRequestOperation>&, const Value& answer) {
                // Cells are reused: if this one was given photo B while A was loading, its address
                // is now B's and A's answer is ignored.
                if (auto target = weakCell.lock(); target && target->image() && target->photoAddress() == address)
                    target->image()->setImage(answer.objectAs<UIImage>());
                if (auto hudRoot = weakRoot.lock())
                    PHProgressHUD::hideAllHUDsForViewAnimated(hudRoot, true);
            },
            [weakRoot](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
                // A failed download leaves the page without a new photo but still takes the
                // overlay down.
                if (auto hudRoot = weakRoot.lock())
                    PHProgressHUD::hideAllHUDsForViewAnimated(hudRoot, true);
            });
        auto queue = NSOperationQueue::init();
        queue->addOperation(operation);
    }
    // The page's pinch, pan and double-tap recognizers are attached to the collection view while
    // the page is shown. collectionViewDidEndDisplayingCellForItemAtIndexPath takes the same three
    // off again, so both places must change together. The pinch recognizer may be null, as a
    // scroll view that cannot zoom has none.
    if (cell->scrollView()) {
        if (auto pinch = cell->scrollView()->pinchGestureRecognizer())
            view->addGestureRecognizer(pinch);
        view->addGestureRecognizer(cell->scrollView()->panGestureRecognizer());
    }
    if (cell->doubleTap())
        view->addGestureRecognizer(cell->doubleTap());
    return cell;
}

// Undoes what was attached when the page was prepared, so that a page out of sight no longer
// reacts to touches meant for the current one.
void KESTGalleryFullScreenViewController::collectionViewDidEndDisplayingCellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<UICollectionViewCell>& cell, const Ref<NSIndexPath>&)
{
    auto page = std::dynamic_pointer_cast<KESTFullScreenGalleryCell>(cell);
    if (!page)
        return;
    if (page->scrollView()) {
        if (auto pinch = page->scrollView()->pinchGestureRecognizer())
            view->removeGestureRecognizer(pinch);
        view->removeGestureRecognizer(page->scrollView()->panGestureRecognizer());
    }
    if (page->doubleTap())
        view->removeGestureRecognizer(page->doubleTap());
    // Frees the large photo and keeps a reused page from briefly showing the previous one.
    if (page->image())
        page->image()->setImage(nullptr);
}
