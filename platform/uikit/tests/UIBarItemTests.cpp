/*
 * Checks bar items by what reaches the screen and by the values they hold. The two drawing tests
 * lay a red-tinted toolbar over white and then count pixels inside the items' frames, so layout
 * has to happen before the probe is made. The remaining tests compare bar positions, frame
 * arithmetic, tap results and stored settings without reading pixels. A delegate and an action
 * target are released in mid-test to show that bars and items do not keep them alive.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"

#include "graphics/UIColor.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITabBarItem.h"
#include "uikit/UIToolbar.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class UIBarItemTest : public HostedWindowTest {
protected:
    // A toolbar tinted red along the bottom of a white key window.
    Ref<UIToolbar> redToolbarInAWhiteWindow()
    {
        m_window = makeKeyWindow();
        // White has 255 in green and blue where the tint has 0, so bare background is not mistaken
        // for the tint.
        m_window->setBackgroundColor(UIColor::whiteColor());
        auto toolbar = UIToolbar::initWithFrame(CGRectMake(0, 980, 768, 44));
        toolbar->setTintColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
        m_window->addSubview(toolbar);
        return toolbar;
    }

    // The helper hands back just the toolbar, so the fixture holds the window for the rest of the
    // test.
    Ref<UIWindow> m_window;
};

// Puts the bar it is given at the bottom and every other bar anywhere.
class BottomBarOwner : public NSObject, public UIToolbarDelegate {
    VX_OBJECT(BottomBarOwner, NSObject)
public:
    explicit BottomBarOwner(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<BottomBarOwner> init() { return make<BottomBarOwner>(); }
    UIBarPosition positionForBar(const Ref<UIView>& bar) override
    {
        return bar == bottom ? UIBarPositionBottom : UIBarPositionAny;
    }
    // An owning reference, yet no cycle: the toolbar does not own its delegate, so the owner still
    // goes away when the test lets go of it.
    Ref<UIView> bottom;
};

// Every system item an application puts in its bars is seen there: a title or a picture in
// the bar's tint, inside the item's frame.
TEST_F(UIBarItemTest, SystemItemsDrawInTheBarsTint)
{
    auto toolbar = redToolbarInAWhiteWindow();
    const UIBarButtonSystemItem kinds[] = { UIBarButtonSystemItemAction, UIBarButtonSystemItemAdd,
        UIBarButtonSystemItemCancel, UIBarButtonSystemItemDone, UIBarButtonSystemItemSave, UIBarButtonSystemItemEdit };
    std::vector<Ref<UIBarButtonItem>> items;
    for (auto kind : kinds)
        items.push_back(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(kind, nullptr, nullptr));
    toolbar->setItems(items);
    toolbar->layoutIfNeeded();
    ScreenProbe probe;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        // frameForItem answers in the toolbar's coordinates; converting to a null view gives
        // window coordinates, which adds the toolbar's 980 to y.
        CGRect frame = toolbar->convertRectToView(toolbar->frameForItem(items[i]), nullptr);
        // An empty frame has no pixels to count, so the test stops here rather than fail on
        // colour.
        ASSERT_FALSE(CGRectIsEmpty(frame));
        EXPECT_GE(frame.size.width, 30);
        EXPECT_GT(probe.pixelsOfColour(frame, { 255, 0, 0 }, 60), 10u) << NSStringFromCGRect(frame);
    }
}

// A disabled item is drawn grey whether it shows a title or a picture, so a disabled picture
// does not look tappable beside a disabled title; enabled again, it takes the tint back.
TEST_F(UIBarItemTest, DisabledItemsDrawGreyTitlesAndPictures)
{
    auto toolbar = redToolbarInAWhiteWindow();
    struct Case {
        const char* name;
        Ref<UIBarButtonItem> item;
    };
    const Case cases[] = {
        { "title",
            UIBarButtonItem::initWithTitleStyleTargetAction("Rename", UIBarButtonItemStylePlain, nullptr, nullptr) },
        { "action picture",
            UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemAction, nullptr, nullptr) },
        { "add picture",
            UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemAdd, nullptr, nullptr) },
    };
    std::vector<Ref<UIBarButtonItem>> items;
    for (const auto& c : cases)
        items.push_back(c.item);
    toolbar->setItems(items);
    // Disabled comes first, so the enabled pass proves that the tint returns to items already
    // drawn grey.
    for (bool enabled : { false, true }) {
        for (const auto& c : cases)
            c.item->setEnabled(enabled);
        toolbar->layoutIfNeeded();
        ScreenProbe probe;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (enabled ? " enabled" : " disabled"));
            CGRect frame = toolbar->convertRectToView(toolbar->frameForItem(c.item), nullptr);
            size_t red = probe.pixelsOfColour(frame, { 255, 0, 0 }, 60);
            if (enabled) {
                EXPECT_GT(red, 10u);
            } else {
                EXPECT_EQ(red, 0u) << "no part in the tint";
                // An item that drew nothing would also have no red pixels, so the frame must be
                // seen to hold something.
                EXPECT_TRUE(probe.drawsInside(frame)) << "still shown";
            }
        }
    }
}

TEST_F(UIBarItemTest, ToolbarTakesItsPositionFromItsDelegateWhileTheDelegateLives)
{
    auto bottom = UIToolbar::initWithFrame(CGRectMake(0, 980, 768, 44));
    auto other = UIToolbar::initWithFrame(CGRectMake(0, 0, 768, 44));
    EXPECT_EQ(bottom->barPosition(), UIBarPositionAny) << "no delegate";
    auto owner = BottomBarOwner::init();
    owner->bottom = bottom;
    // The second argument names the object whose lifetime bounds the delegate pointer given first.
    bottom->setDelegate(owner.get(), owner);
    other->setDelegate(owner.get(), owner);
    EXPECT_EQ(bottom->barPosition(), UIBarPositionBottom);
    EXPECT_EQ(other->barPosition(), UIBarPositionAny);
    // Drops the last reference to the owner. The toolbar must notice and fall back to its default
    // position instead of calling through the old pointer.
    owner = nullptr;
    EXPECT_EQ(bottom->barPosition(), UIBarPositionAny) << "the delegate is gone";
}

TEST_F(UIBarItemTest, ToolbarLaysOutSpacesAndTapsItems)
{
    auto window = makeKeyWindow();
    auto toolbar = UIToolbar::initWithFrame(CGRectMake(0, 980, 768, 44));
    window->addSubview(toolbar);
    // The items do not keep their target alive, so this reference decides how long the actions can
    // fire.
    auto target = NSObject::init();
    std::vector<std::string> taps;
    auto action = [&](const Ref<UIBarButtonItem>& sender) { taps.push_back(sender->title()); };
    auto share = UIBarButtonItem::initWithTitleStyleTargetAction("Share", UIBarButtonItemStyleBordered, target, action);
    auto done = UIBarButtonItem::initWithTitleStyleTargetAction("Done", UIBarButtonItemStyleDone, target, action);
    done->setWidth(100);
    auto custom = UIBarButtonItem::initWithCustomView(UIView::initWithFrame(CGRectMake(0, 0, 200, 30)));
    auto fixed
        = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
    fixed->setWidth(40);
    auto flexible = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    // The one flexible item stands in two places. Done spans 656 to 756 and the fixed space 616 to
    // 656; were Share 44 wide, it would end at 56, leaving 616 - 56 - 200 = 360, or 180 on either
    // side of the custom view.
    toolbar->setItems({ share, flexible, custom, flexible, fixed, done });

    CGRect shareFrame = toolbar->frameForItem(share);
    CGRect customFrame = toolbar->frameForItem(custom);
    CGRect doneFrame = toolbar->frameForItem(done);
    EXPECT_EQ(shareFrame.origin.x, 12);
    EXPECT_GE(shareFrame.size.width, 44);
    EXPECT_EQ(CGRectGetMaxX(doneFrame), 768 - 12);
    EXPECT_EQ(doneFrame.size.width, 100);
    // The two flexible spaces share what is left equally; the fixed one keeps its width.
    EXPECT_FLOAT_EQ(
        customFrame.origin.x - CGRectGetMaxX(shareFrame), doneFrame.origin.x - 40 - CGRectGetMaxX(customFrame));
    EXPECT_EQ(customFrame.size.height, 30);

    // This tap goes through the application host at x = 706, y = 1000, so hit testing is covered
    // too; the userTap calls below go straight to the item.
    UIApplicationHost::tap(CGPointMake(CGRectGetMidX(doneFrame), 1000));
    done->setEnabled(false);
    EXPECT_FALSE(done->userTap());
    EXPECT_TRUE(share->userTap());
    EXPECT_FALSE(flexible->userTap());
    // With its target gone the item is still enabled, but a tap on it reports false and runs no
    // action.
    target.reset();
    EXPECT_FALSE(share->userTap());
    // Two entries prove that the refused taps recorded nothing: Done while disabled, the flexible
    // space, and Share without a target.
    EXPECT_THAT(taps, ElementsAre("Done", "Share"));
}

TEST_F(UIBarItemTest, NavigationAndTabItemsKeepTheirSettings)
{
    auto item = UINavigationItem::initWithTitle("Flights");
    auto edit = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemEdit, nullptr, nullptr);
    auto add = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemAdd, nullptr, nullptr);
    // The null entry is dropped, not stored, which leaves two items with edit first.
    item->setRightBarButtonItems({ edit, nullptr, add });
    EXPECT_EQ(item->rightBarButtonItems().size(), 2u);
    EXPECT_EQ(item->rightBarButtonItem(), edit);
    // Setting the single item to null clears the whole list, so add goes as well as edit.
    item->setRightBarButtonItem(nullptr);
    EXPECT_TRUE(item->rightBarButtonItems().empty());
    EXPECT_EQ(edit->systemItem(), UIBarButtonSystemItemEdit);
    EXPECT_EQ(
        UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemDone, nullptr, nullptr)->style(),
        UIBarButtonItemStyleDone);

    // The title comes from the system item, while the tag is the caller's own.
    auto tab = UITabBarItem::initWithTabBarSystemItemTag(UITabBarSystemItemFavorites, 3);
    EXPECT_EQ(tab->title(), "Favorites");
    EXPECT_EQ(tab->tag(), 3);
    tab->setBadgeValue("2");
    EXPECT_EQ(tab->badgeValue(), "2");
}

} // namespace
