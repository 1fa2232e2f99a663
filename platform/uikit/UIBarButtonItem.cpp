/*
 * Builds bar button items and the views that show them. A bar asks makeBarView for a view and
 * fittingWidth for the room it needs; the button made there sends its taps to userTap, which runs
 * the stored action. Item and buttons know each other weakly, and the title, image and enabled
 * setters push new state to the living buttons through updateButtons. Both makeBarView and userTap
 * call shared_from_this, so the item must already be owned by a shared pointer.
 */
#include "uikit/UIBarButtonItem.h"

#include "graphics/NSString+Drawing.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UISystemGlyphs.h"
#include "uikit/UIView.h"

#include <algorithm>

namespace {
constexpr CGFloat kMinimumItemWidth = 44;
constexpr CGFloat kTitlePadding = 16;
} // namespace

VX_REGISTER_CLASS(UIBarButtonItem);

Ref<UIBarButtonItem> UIBarButtonItem::initWithTitleStyleTargetAction(
    const std::string& title, UIBarButtonItemStyle style, const Ref<NSObject>& target, Action action)
{
    auto item = make<UIBarButtonItem>();
    item->setTitle(title);
    item->m_style = style;
    item->setTargetAction(target, std::move(action));
    return item;
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithImageStyleTargetAction(
    const Ref<UIImage>& image, UIBarButtonItemStyle style, const Ref<NSObject>& target, Action action)
{
    auto item = make<UIBarButtonItem>();
    item->setImage(image);
    item->m_style = style;
    item->setTargetAction(target, std::move(action));
    return item;
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
    UIBarButtonSystemItem systemItem, const Ref<NSObject>& target, Action action)
{
    auto item = make<UIBarButtonItem>();
    item->m_systemItem = systemItem;
    if (systemItem == UIBarButtonSystemItemDone)
        item->m_style = UIBarButtonItemStyleDone;
    item->setTargetAction(target, std::move(action));
    return item;
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithCustomView(const Ref<UIView>& view)
{
    auto item = make<UIBarButtonItem>();
    item->m_customView = view;
    return item;
}

void UIBarButtonItem::setTargetAction(const Ref<NSObject>& target, Action action)
{
    m_target = target;
    // A weak target that was never set and one that has died both lock to null. The flag tells
    // them apart: without a target the action still runs, with a dead one it does not.
    m_hasTarget = target != nullptr;
    m_action = std::move(action);
}

bool UIBarButtonItem::userTap()
{
    // A space refuses the tap even when it was given an action.
    if (!isEnabled() || !m_action || isFlexibleSpace() || isFixedSpace())
        return false;
    // Keep the target alive while its action runs.
    auto target = m_target.lock();
    if (m_hasTarget && !target)
        return false;
    // The action may drop the last outside reference to the item or call setTargetAction on it.
    // Holding the item and running a copy keeps both the sender and the running function alive
    // until it returns.
    auto self = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
    auto action = m_action;
    action(self);
    return true;
}

void UIBarButtonItem::setTitle(const std::string& title)
{
    // The base stores the title first, because updateButtons reads it back through displayTitle.
    UIBarItem::setTitle(title);
    updateButtons();
}

void UIBarButtonItem::setImage(const Ref<UIImage>& image)
{
    UIBarItem::setImage(image);
    updateButtons();
}

void UIBarButtonItem::setEnabled(bool enabled)
{
    UIBarItem::setEnabled(enabled);
    updateButtons();
}

namespace {

// The picture a system item shows when it has no title of its own and no image.
Ref<UIImage> systemImage(std::optional<UIBarButtonSystemItem> item)
{
    // An empty optional compares unequal to each value, so an item that is not a system item falls
    // through to nullptr.
    if (item == UIBarButtonSystemItemAction)
        return UISystemGlyphs::image(UISystemGlyphs::Glyph::Action);
    if (item == UIBarButtonSystemItemAdd)
        return UISystemGlyphs::image(UISystemGlyphs::Glyph::Add);
    return nullptr;
}

} // namespace

std::string UIBarButtonItem::displayTitle() const
{
    if (!title().empty() || !m_systemItem)
        return title();
    switch (*m_systemItem) {
    case UIBarButtonSystemItemDone:
        return "Done";
    case UIBarButtonSystemItemCancel:
        return "Cancel";
    case UIBarButtonSystemItemEdit:
        return "Edit";
    case UIBarButtonSystemItemSave:
        return "Save";
    case UIBarButtonSystemItemUndo:
        return "Undo";
    case UIBarButtonSystemItemRedo:
        return "Redo";
    default:
        return {};
    }
}

Ref<UIView> UIBarButtonItem::makeBarView()
{
    // The custom view itself is handed out, the same one at each call, and no tap handler is
    // attached to it.
    if (m_customView)
        return m_customView;
    if (isFlexibleSpace() || isFixedSpace())
        return nullptr;
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    // A strong capture would keep the item alive for as long as a bar holds the button.
    Weak<UIBarButtonItem> weak = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
    button->addTargetActionForControlEvents(
        nullptr, "tap",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto strong = weak.lock())
                strong->userTap();
        },
        UIControlEventTouchUpInside);
    // Bars may ask for views repeatedly, so entries for dead buttons are dropped before another is
    // added; the list would otherwise keep growing.
    std::erase_if(m_buttons, [](const Weak<UIButton>& b) { return b.expired(); });
    // The button joins the list before updateButtons runs, which is how it gets its first title,
    // image and enabled state.
    m_buttons.push_back(button);
    updateButtons();
    return button;
}

void UIBarButtonItem::updateButtons()
{
    for (auto& weak : m_buttons) {
        auto button = weak.lock();
        if (!button)
            continue;
        button->setTitleForState(displayTitle(), UIControlStateNormal);
        button->setImageForState(image() ? image() : systemImage(m_systemItem), UIControlStateNormal);
        button->setEnabled(isEnabled());
        // The bar sizes its items from their titles.
        if (auto bar = button->superview())
            bar->setNeedsLayout();
    }
}

CGFloat UIBarButtonItem::fittingWidth() const
{
    if (isFlexibleSpace())
        return 0;
    // A fixed space returns its width even at 0, while for other items 0 means measuring. A set
    // width also wins over a custom view's own.
    if (m_width > 0 || isFixedSpace())
        return m_width;
    if (m_customView)
        return m_customView->bounds().size.width;
    CGFloat content = 0;
    if (auto title = displayTitle(); !title.empty())
        content = NSString_Drawing::sizeWithFont(title, UIFont::systemFontOfSize(17)).width;
    else if (auto shown = image() ? image() : systemImage(m_systemItem))
        content = shown->size().width;
    // Content 20 points wide gives max(44, 20 + 16) = 44; content of 40 gives 56.
    return std::max(kMinimumItemWidth, content + kTitlePadding);
}
