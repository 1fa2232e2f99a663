// The photo gallery's layouts: the grid, its thumbnail cell, the full-screen pager with its
// credit toolbar and share control, and the zoomable page.
#include "app/view-controllers/gallery/KESTFullScreenGalleryCell.h"
#include "app/view-controllers/gallery/KESTGalleryCollectionViewCell.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "graphics/UIColor.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UICollectionViewFlowLayout.h"
#include "uikit/UIImageView.h"
#include "uikit/UINib.h"
#include "uikit/UIToolbar.h"

namespace {

constexpr CGFloat kGalleryWidth = 540; // a form sheet
// Design height shared by the grid, the pager and the zoomable page, whose frames are all derived
// from it.
constexpr CGFloat kHeight = 576;

// Makes a new flow layout for each collection view, since a layout object belongs to one view.
// Item size, spacing and scroll direction keep their defaults here, and adding the view to a
// parent is up to the caller.
Ref<UICollectionView> collection(CGRect frame)
{
    auto layout = UICollectionViewFlowLayout::init();
    auto view = UICollectionView::initWithFrameCollectionViewLayout(frame, layout);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return view;
}

std::vector<Value> buildGallery(const Ref<NSObject>& owner, const Value&)
{
    auto view = UIView::initWithFrame(CGRectMake(0, 0, kGalleryWidth, kHeight));
    view->setBackgroundColor(UIColor::whiteColor());
    auto grid = collection(view->bounds());
    view->addSubview(grid);
    // The view and grid are complete before the owner is looked at, so an owner of another class
    // still gets a usable view back, only without the outlets set.
    if (auto gallery = std::dynamic_pointer_cast<KESTGalleryViewController>(owner)) {
        gallery->setView(view);
        gallery->setCollectionView(grid);
    }
    return { Value(view) };
}

std::vector<Value> buildThumbnail(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTGalleryCollectionViewCell::initWithFrame(CGRectMake(0, 0, 78, 78));
    auto image = UIImageView::initWithFrame(cell->contentView()->bounds());
    // Aspect fill covers the whole 78-point square whatever the photo's shape; a 156 by 78 photo,
    // for instance, loses 39 points on each side. Clipping hides that overhang, which would
    // otherwise lie over the neighbouring thumbnails.
    image->setContentMode(UIViewContentModeScaleAspectFill);
    image->setClipsToBounds(true);
    image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cell->contentView()->addSubview(image);
    cell->setImageView(image);
    return { Value(cell) };
}

std::vector<Value> buildPager(const Ref<NSObject>& owner, const Value&)
{
    auto view = UIView::initWithFrame(CGRectMake(0, 0, kGalleryWidth, kHeight));
    view->setBackgroundColor(UIColor::whiteColor());
    // The pager ends at 532, where the 44-point toolbar begins. On a resize the pager takes the
    // change in height and the toolbar stays at the bottom.
    auto pager = collection(CGRectMake(0, 0, kGalleryWidth, kHeight - 44));
    view->addSubview(pager);
    auto toolbar = UIToolbar::initWithFrame(CGRectMake(0, kHeight - 44, kGalleryWidth, 44));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    view->addSubview(toolbar);
    // Null when the owner is of another class. The toolbar is built all the same: the weak
    // reference is then empty and the share action does nothing.
    auto screen = std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(owner);
    // Has neither target nor action, so tapping it has no effect. The screen receives it through
    // setAuthorName.
    auto author = UIBarButtonItem::initWithTitleStyleTargetAction("", UIBarButtonItemStylePlain, nullptr, nullptr);
    Weak<KESTGalleryFullScreenViewController> weak = screen;
    auto share = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemAction, screen, [weak](const Ref<UIBarButtonItem>& sender) {
            if (auto target = weak.lock())
                target->sharePress(sender);
        });
    auto space = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    // The flexible space takes up the free width, which puts the author at the left end and the
    // share button at the right.
    toolbar->setItems({ author, space, share });
    if (screen) {
        screen->setView(view);
        screen->setCollectionView(pager);
        screen->setAuthorName(author);
    }
    return { Value(view) };
}

std::vector<Value> buildPage(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTFullScreenGalleryCell::initWithFrame(CGRectMake(0, 0, kGalleryWidth, kHeight - 84));
    // The scroll view fills the cell and the image view fills the scroll view, both with flexible
    // sizes. Aspect fit shows the whole photo without cropping it, with empty bands where the
    // shapes differ.
    auto scroll = UIScrollView::initWithFrame(cell->contentView()->bounds());
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto image = UIImageView::initWithFrame(scroll->bounds());
    image->setContentMode(UIViewContentModeScaleAspectFit);
    image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scroll->addSubview(image);
    cell->contentView()->addSubview(scroll);
    cell->setScrollView(scroll);
    cell->setImage(image);
    // Comes after setScrollView and setImage, so that the cell has both views when it wakes.
    cell->awakeFromNib();
    return { Value(cell) };
}

} // namespace

VX_REGISTER_LAYOUT("KESTGalleryViewController", buildGallery);
VX_REGISTER_LAYOUT("KESTGalleryCollectionViewCell", buildThumbnail);
VX_REGISTER_LAYOUT("KESTGalleryFullScreenViewController", buildPager);
VX_REGISTER_LAYOUT("KESTFullScreenGalleryCell", buildPage);
