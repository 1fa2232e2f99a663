/*
 * Runs a paged tour as an overlay: pages sit side by side in a scroll view, under page dots, an
 * end button and a picture of the control being explained. The pages are handed over first, then
 * the start stores the completion block and animates the overlay in; the end animates it out and
 * runs that block. While scrolling, the offset is turned into a page number that drives the dots
 * and the picture at once. m_currentPage changes only when the scrolling has come to rest, and
 * layout uses it to restore the offset.
 */
#include "app/view-controllers/intro/KESTIntroViewController.h"

#include "foundation/NSBundle.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPageControl.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

VX_REGISTER_CLASS(KESTIntroViewController);

// Everything starts with an empty frame; viewWillLayoutSubviews gives the scroll view, the dots
// and the button their real ones, and showPageForceUpdate places the snapshot.
void KESTIntroViewController::loadView()
{
    auto root = UIView::initWithFrame(CGRectZero);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(root);

    m_scrollView = UIScrollView::initWithFrame(CGRectZero);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setDelegate(this, self<NSObject>());
    // Added first so that the dots, the button and the snapshot lie above the pages.
    root->addSubview(m_scrollView);

    m_pageControl = UIPageControl::initWithFrame(CGRectZero);
    m_pageControl->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
        | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(m_pageControl);

    m_jumpInButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_jumpInButton->setFrame(CGRectZero);
    m_jumpInButton->setTitleForState(
        NSBundle::mainBundle()->localizedStringForKey("Jump in", "", ""), UIControlStateNormal);
    m_jumpInButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
    m_jumpInButton->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0, 0.4745098f, 1.0f, 1.0f));
    m_jumpInButton->layer()->setCornerRadius(5.0f);
    // The controller owns the button, so a strong reference in the button's action would keep both
    // alive for good.
    Weak<KESTIntroViewController> weak = self<KESTIntroViewController>();
    m_jumpInButton->addTargetActionForControlEvents(
        self<NSObject>(), "endIntro",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto intro = weak.lock())
                intro->endIntro();
        },
        UIControlEventTouchUpInside);
    root->addSubview(m_jumpInButton);

    m_relevantViewImageView = UIImageView::initWithFrame(CGRectZero);
    root->addSubview(m_relevantViewImageView);
}

void KESTIntroViewController::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    CGRect bounds = view()->bounds();
    CGFloat W = bounds.size.width, H = bounds.size.height;
    m_scrollView->setFrame(bounds);
    // The button stands below the dots where they rest: while the tour comes in, the controls
    // are drawn twice their size, and the dots' frame then is that of the grown control.
    CGRect dots = CGRectMake(0, H - 125, W, 8);
    m_pageControl->setFrame(dots);
    // On a view of 320 by 568 the dots start at 443 and the button at 466, which leaves 57 points
    // below it. Its left edge is 160 - 144.5, rounded up to 16; 144.5 is half its width.
    m_jumpInButton->setFrame(CGRectMake(std::ceil(W / 2 - 144.5f), dots.origin.y + dots.size.height + 15, 289, 45));
    layoutPages();
}

// Only builds the page; setPages adds it to the scroll view. The relevant view is merely
// referenced and stays where it is on its own screen.
Ref<UIView> KESTIntroViewController::pageTemplateWithTitleContentIconAndView(
    const std::string& title, const std::string& content, const Ref<UIImage>& icon, const Ref<UIView>& relevant)
{
    auto page = KESTIntroPageView::initWithFrame(view()->bounds());
    page->titleLabel->setText(title);
    page->contentLabel->setText(content);
    page->icon = icon;
    page->relevantView = relevant;
    return page;
}

void KESTIntroViewController::setPages(std::vector<Ref<UIView>> pages)
{
    // The old pages must leave the scroll view before the list is replaced, or they would remain
    // there with nothing left to remove them.
    for (const auto& old : m_pages)
        old->removeFromSuperview();
    m_pages = std::move(pages);
    // Called for its effect: it loads the view if needed, so that the scroll view and the dots
    // exist before they are used below.
    view();
    for (const auto& page : m_pages) {
        // Other kinds of view are accepted as pages too; they get no delegate and show no
        // snapshot.
        if (auto introPage = std::dynamic_pointer_cast<KESTIntroPageView>(page))
            introPage->delegate = this;
        m_scrollView->addSubview(page);
    }
    // Forced, because m_currentPage starts at 0 and a plain request for page 0 would return
    // without drawing anything.
    showPageForceUpdate(0, true);
    m_pageControl->setNumberOfPages(int32_t(m_pages.size()));
}

// Page i starts at i times the view's width: at 320 wide, three pages start at 0, 320 and 640 and
// the content is 960 wide.
void KESTIntroViewController::layoutPages()
{
    if (!m_scrollView)
        return;
    CGRect bounds = view()->bounds();
    CGFloat W = bounds.size.width, H = bounds.size.height;
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setFrame(CGRectMake(W * CGFloat(i), 0, W, H));
    m_scrollView->setContentSize(CGSizeMake(W * CGFloat(m_pages.size()), H));
    // A scroll in progress is left alone. Otherwise the offset is set anew, because a new width
    // moves every page but the first: the third page starts at 640 when the view is 320 wide and
    // at 1136 when it is 568 wide.
    if (!m_scrollView->isDragging() && !m_scrollView->isDecelerating())
        m_scrollView->setContentOffsetAnimated(CGPointMake(W * CGFloat(m_currentPage), 0), false);
}

// Updates the snapshot and the dots only; neither the scroll offset nor m_currentPage is changed
// here.
void KESTIntroViewController::showPageForceUpdate(int32_t page, bool force)
{
    // The tour needs pages; a position past either end shows the nearest page.
    if (m_pages.empty())
        return;
    page = std::clamp(page, 0, int32_t(m_pages.size()) - 1);
    // Force redraws the same page, which is needed for the first display and after a rotation,
    // when the index is unchanged but the snapshot is out of date.
    if (page == m_currentPage && !force)
        return;
    auto introPage = std::dynamic_pointer_cast<KESTIntroPageView>(m_pages[size_t(page)]);
    auto relevant = introPage ? introPage->relevantView : nullptr;
    if (relevant) {
        m_relevantViewImageView->setImage(introPage->relevantViewSnapshot());
        // A frame is given in its superview's coordinates, so it is converted to the window's
        // first (null stands for the window) and then to the tour view's. This puts the picture
        // exactly over the live control.
        CGRect inWindow = relevant->superview() ? relevant->superview()->convertRectToView(relevant->frame(), nullptr)
                                                : relevant->frame();
        CGRect here = view()->convertRectFromView(inWindow, nullptr);
        m_relevantViewImageView->setFrame(
            CGRectMake(here.origin.x, here.origin.y, relevant->frame().size.width, relevant->frame().size.height));
    } else {
        // Clears the picture of the page before, which would otherwise stay over a page that has
        // no control to show.
        m_relevantViewImageView->setImage(nullptr);
    }
    m_pageControl->setCurrentPage(page);
}

// Rounds to the nearest page, changing at the half-way point: at a width of 320, offset 150 gives
// 0 and 170 gives 1. Pulling past an end can give -1 or the page count, so callers have to clamp.
int32_t KESTIntroViewController::pageForOffset() const
{
    CGFloat w = m_scrollView->frame().size.width;
    // Before the first layout the width is zero and would be divided by.
    if (w <= 0)
        return 0;
    CGFloat x = m_scrollView->contentOffset().x;
    return int32_t(std::floor((x - w / 2) / w)) + 1;
}

CGRect KESTIntroViewController::controlFrames()
{
    return CGRectUnion(m_jumpInButton->frame(), m_pageControl->frame());
}

void KESTIntroViewController::scrollViewDidScroll(const Ref<UIScrollView>&)
{
    showPageForceUpdate(pageForOffset(), false);
}

void KESTIntroViewController::scrollViewDidEndDecelerating(const Ref<UIScrollView>&)
{
    // The empty case is handled apart because clamp must not be given an upper bound of -1 below
    // its lower bound of 0.
    m_currentPage = m_pages.empty() ? 0 : std::clamp(pageForOffset(), 0, int32_t(m_pages.size()) - 1);
}

// The animation itself changes nothing; the work is in its completion block, which lays the pages
// out for the new size and then places the snapshot again.
void KESTIntroViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation, double duration)
{
    Weak<KESTIntroViewController> weak = self<KESTIntroViewController>();
    UIView::animateWithDuration(
        duration, [] {},
        [weak](bool) {
            auto intro = weak.lock();
            if (!intro)
                return;
            intro->layoutPages();
            intro->showPageForceUpdate(intro->m_currentPage, true);
        });
}

void KESTIntroViewController::beginIntroWithCompletionHandler(CompletionHandler handler)
{
    // Kept until endIntro has finished its animation.
    m_completion = std::move(handler);
    auto introView = view();
    // A view the owner has already placed stays where it is; only its frame is matched to its
    // superview below.
    if (!introView->superview()) {
        // Over the parent screen's view, or the key window, when the owner has not placed it.
        Ref<UIView> host = parentViewController() ? parentViewController()->view() : nullptr;
        if (!host) {
            auto application = UIApplication::sharedApplication();
            host = application ? application->keyWindow() : nullptr;
        }
        if (host)
            host->addSubview(introView);
    }
    if (auto superview = introView->superview())
        introView->setFrame(superview->bounds());
    introView->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0));
    std::vector<Ref<UIView>> controls { m_jumpInButton, m_pageControl, m_scrollView };
    for (const auto& control : controls) {
        control->setAlpha(0);
        control->setTransform(CGAffineTransformMakeScale(2, 2));
    }
    // Layout runs before the animation starts, so the controls grow in from their final places.
    // The pages are then laid out explicitly, since layoutIfNeeded does nothing when no layout is
    // pending.
    introView->layoutIfNeeded();
    layoutPages();
    // Two steps in a row: the background dims for 0.15 seconds, and only its completion starts the
    // 0.3 seconds in which the controls fade in and shrink to normal size.
    UIView::animateWithDuration(
        0.15, [introView] { introView->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.7f)); },
        [controls](bool) {
            UIView::animateWithDuration(0.3, [controls] {
                for (const auto& control : controls) {
                    control->setAlpha(1);
                    control->setTransform(CGAffineTransformIdentity);
                }
            });
        });
}

void KESTIntroViewController::endIntro()
{
    // Asking for view() would load one just to take it away, and the completion block is not run
    // in this case.
    if (!isViewLoaded())
        return;
    auto introView = view();
    Weak<KESTIntroViewController> weak = self<KESTIntroViewController>();
    UIView::animateWithDuration(
        0.35,
        [introView] {
            introView->setAlpha(0);
            introView->setTransform(CGAffineTransformMakeScale(2, 2));
        },
        [weak, introView](bool) {
            introView->removeFromSuperview();
            auto intro = weak.lock();
            if (!intro)
                return;
            intro->removeFromParentViewController();
            // Taken out and cleared before the call, so a second end cannot run it again, and a
            // handler that starts the tour anew does not have its new block wiped afterwards.
            auto completion = std::move(intro->m_completion);
            intro->m_completion = nullptr;
            if (completion)
                completion();
        });
}
