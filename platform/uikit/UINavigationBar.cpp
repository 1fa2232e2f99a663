/*
 * Shows the top item of a navigation stack as a title, bar buttons and a back button named after
 * the item below. Setting the items, or a change in either of those two, runs rebuild, which
 * replaces the views and asks for layout; layoutSubviews then places side items first and gives
 * the title what room remains. An optional backdrop extends the bar's colour up behind the status
 * bar, and is checked again whenever the bar is laid out, restyled or moved to a window.
 */
#include "uikit/UINavigationBar.h"

#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UISystemGlyphs.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

VX_REGISTER_CLASS(UINavigationBar);

namespace {
constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kEdgeMargin = 8;
constexpr CGFloat kItemGap = 8;
constexpr CGFloat kMinimumItemWidth = 44;
constexpr CGFloat kTitlePadding = 16;
// The room between the back button's chevron and its title.
constexpr CGFloat kBackChevronGap = 6;
} // namespace

Ref<UINavigationBar> UINavigationBar::initWithFrame(CGRect frame)
{
    auto bar = makeView<UINavigationBar>(frame);
    bar->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.97f, 1));
    bar->m_titleLabel = UILabel::initWithFrame(CGRectZero);
    bar->m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    bar->m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    bar->m_titleLabel->setTextColor(UIColor::blackColor());
    bar->addSubview(bar->m_titleLabel);
    return bar;
}

void UINavigationBar::setBarStyle(UIBarStyle style)
{
    m_barStyle = style;
    // Any style other than the default counts as dark.
    bool black = style != UIBarStyleDefault;
    setBackgroundColor(black ? UIColor::colorWithWhiteAlpha(0.1f, 1) : UIColor::colorWithWhiteAlpha(0.97f, 1));
    m_titleLabel->setTextColor(black ? UIColor::whiteColor() : UIColor::blackColor());
    // The backdrop copies the bar's background colour, so it is refreshed after that colour is
    // set.
    updateStatusBarBackdrop();
}

// The animation flag is ignored; the new items show at once.
void UINavigationBar::setItemsAnimated(std::vector<Ref<UINavigationItem>> items, bool)
{
    // Items leaving the bar may live on elsewhere, and with their handlers still set they would
    // keep rebuilding it.
    for (auto& item : m_items)
        item->setChangeHandler(nullptr);
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    // Held weakly because the bar owns the items and the items own the handler; a strong reference
    // would keep all of them alive in a cycle.
    m_items = std::move(items);
    // The top item and the one under it (whose titles name the back button) are watched.
    Weak<UINavigationBar> weak = self<UINavigationBar>();
    auto changed = [weak] {
        if (auto bar = weak.lock())
            bar->rebuild();
    };
    if (auto back = backItem())
        back->setChangeHandler(changed);
    if (auto top = topItem())
        top->setChangeHandler(changed);
    rebuild();
}

// Discards the views made for the previous state and makes new ones, so views got from the bar
// earlier may no longer be in it. The title label alone is kept, and is hidden while a title view
// takes its place.
void UINavigationBar::rebuild()
{
    if (m_backButton)
        m_backButton->removeFromSuperview();
    m_backButton = nullptr;
    for (auto& [item, view] : m_leftViews)
        view->removeFromSuperview();
    for (auto& [item, view] : m_rightViews)
        view->removeFromSuperview();
    m_leftViews.clear();
    m_rightViews.clear();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    m_titleView = nullptr;

    auto top = topItem();
    m_titleLabel->setText(top ? top->title() : std::string());
    m_titleLabel->setHidden(!top || top->titleView());
    if (!top) {
        setNeedsLayout();
        return;
    }
    // Left items take the back button's place unless the top item says they supplement it.
    if (auto back = backItem(); back && !top->hidesBackButton()
        && (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton())) {
        // A back item's own title wins over the title of the item below, even when it is empty, in
        // which case "Back" is shown.
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (title.empty())
            title = "Back";
        m_backButton = UIButton::buttonWithType(UIButtonTypeSystem);
        m_backButton->setTitleForState(title, UIControlStateNormal);
        // The back chevron leads, in the bar's tint, with the title after it.
        m_backButton->setImageForState(
            UISystemGlyphs::image(UISystemGlyphs::Glyph::BackIndicator), UIControlStateNormal);
        m_backButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        // Equal and opposite insets shift the title 6 points right without narrowing its space.
        m_backButton->setTitleEdgeInsets(UIEdgeInsetsMake(0, kBackChevronGap, 0, -kBackChevronGap));
        Weak<UINavigationBar> weak = self<UINavigationBar>();
        m_backButton->addTargetActionForControlEvents(
            nullptr, "back",
            [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
                auto bar = weak.lock();
                if (bar && bar->m_backAction) {
                    // Copied first, since the action may navigate and so replace m_backAction or
                    // this button while it is still running.
                    auto action = bar->m_backAction;
                    action();
                }
            },
            UIControlEventTouchUpInside);
        addSubview(m_backButton);
    }
    for (auto& item : top->leftBarButtonItems()) {
        // An item that gives no view is left out of the list, so layout can use the views without
        // checking them.
        if (auto view = item->makeBarView()) {
            addSubview(view);
            m_leftViews.emplace_back(item, view);
        }
    }
    for (auto& item : top->rightBarButtonItems()) {
        if (auto view = item->makeBarView()) {
            addSubview(view);
            m_rightViews.emplace_back(item, view);
        }
    }
    if (top->titleView()) {
        m_titleView = top->titleView();
        addSubview(m_titleView);
    }
    setNeedsLayout();
}

// A height of 0 or less removes the backdrop. Otherwise it lies above the bar's own bounds: a
// height of 20 puts it at y -20.
void UINavigationBar::setStatusBarBackdropHeight(CGFloat height)
{
    if (height <= 0) {
        if (m_statusBarBackdrop)
            m_statusBarBackdrop->removeFromSuperview();
        m_statusBarBackdrop = nullptr;
        return;
    }
    if (!m_statusBarBackdrop) {
        m_statusBarBackdrop = UIView::initWithFrame(CGRectZero);
        m_statusBarBackdrop->setUserInteractionEnabled(false);
        // Index 0 keeps it behind the bar's other subviews.
        insertSubviewAtIndex(m_statusBarBackdrop, 0);
    }
    // The frame must be set before the update below, which reads the height back from it.
    m_statusBarBackdrop->setFrame(CGRectMake(0, -height, bounds().size.width, height));
    updateStatusBarBackdrop();
    setNeedsLayout();
}

void UINavigationBar::updateStatusBarBackdrop()
{
    if (!m_statusBarBackdrop)
        return;
    CGFloat height = m_statusBarBackdrop->frame().size.height;
    m_statusBarBackdrop->setFrame(CGRectMake(0, -height, bounds().size.width, height));
    m_statusBarBackdrop->setBackgroundColor(backgroundColor());
    // The top is the interface's (the root view turns with it), not the upright window's.
    auto window = this->window();
    bool attached = false;
    if (window) {
        // Falls back to the window while the root view is not loaded, so that asking for the view
        // here does not load it early.
        auto root = window->rootViewController();
        Ref<UIView> interface = root && root->isViewLoaded() ? root->view() : Ref<UIView>(window);
        // Shown just where the bar sits right under the status bar: with a height of 20, a bar
        // whose top is at 20 is attached, while one at 64 hides its backdrop. Half a point of
        // tolerance absorbs rounding.
        attached = std::fabs(convertPointToView(CGPointZero, interface).y - height) < 0.5f;
    }
    m_statusBarBackdrop->setHidden(!attached);
}

void UINavigationBar::didMoveToWindow()
{
    UIView::didMoveToWindow();
    updateStatusBarBackdrop();
}

void UINavigationBar::layoutSubviews()
{
    CGRect b = bounds();
    updateStatusBarBackdrop();
    auto place = [&](const Ref<UIBarButtonItem>& item, const Ref<UIView>& view, CGFloat x, CGFloat w) {
        // A custom view keeps its own height up to the bar's and is centred, so 30 in a bar of 44
        // lands at y 7. Other items fill the bar's height.
        CGFloat h = item && item->customView() ? std::min(view->bounds().size.height, b.size.height) : b.size.height;
        view->setFrame(CGRectMake(x, (b.size.height - h) / 2, w, h));
    };
    CGFloat left = kEdgeMargin;
    if (m_backButton) {
        CGSize chevron = m_backButton->currentImage() ? m_backButton->currentImage()->size() : CGSizeZero;
        // With a 12-point chevron and a 30-point title this gives 12 + 6 + 30 + 16 = 64; short
        // titles still get 44, to stay easy to tap.
        CGFloat w = std::max(kMinimumItemWidth,
            chevron.width + kBackChevronGap
                + NSString_Drawing::sizeWithFont(m_backButton->currentTitle(), UIFont::systemFontOfSize(17)).width
                + kTitlePadding);
        place(nullptr, m_backButton, left, w);
        left += w + kItemGap;
    }
    for (auto& [item, view] : m_leftViews) {
        CGFloat w = item->fittingWidth();
        place(item, view, left, w);
        left += w + kItemGap;
    }
    CGFloat right = b.size.width - kEdgeMargin;
    // Placed from the right edge inwards, so the first item is the outermost.
    for (auto& [item, view] : m_rightViews) {
        CGFloat w = item->fittingWidth();
        place(item, view, right - w, w);
        right -= w + kItemGap;
    }
    // The title sits in the middle of the bar when it fits there, else as near as it can
    // between the items.
    Ref<UIView> title = m_titleView ? m_titleView : Ref<UIView>(m_titleLabel);
    CGFloat fit = m_titleView ? m_titleView->bounds().size.width
                              : NSString_Drawing::sizeWithFont(m_titleLabel->text(), m_titleLabel->font()).width;
    // Zero when the side items meet or overlap, which leaves the title no width.
    CGFloat room = std::max<CGFloat>(0, right - left);
    CGFloat w = std::min(fit, room);
    // In a bar 320 wide with left at 100 and right at 312, a title of 200 would centre at 60 but
    // is moved to 100. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    CGFloat x = std::clamp((b.size.width - w) / 2, left, std::max(left, right - w));
    CGFloat h = m_titleView ? std::min(m_titleView->bounds().size.height, b.size.height) : b.size.height;
    title->setFrame(CGRectMake(x, (b.size.height - h) / 2, w, h));
}

CGRect UINavigationBar::frameForItem(const Ref<UIBarButtonItem>& item)
{
    // Pending layout runs first, as a rebuild leaves new views without their final frames. The
    // result is in the bar's coordinates, and is CGRectZero for an item not shown.
    layoutIfNeeded();
    for (auto* list : { &m_leftViews, &m_rightViews }) {
        for (auto& [shown, view] : *list) {
            if (shown == item)
                return view->frame();
        }
    }
    return CGRectZero;
}

CGSize UINavigationBar::sizeThatFits(CGSize size) const
{
    // Accepts the proposed width as it is; the height is fixed whatever the items hold.
    return CGSizeMake(size.width, kBarHeight);
}
