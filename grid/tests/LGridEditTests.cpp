#include "grid/LGridEdit.h"

#include "foundation/NSNotification.h"
#include "graphics/NSValue.h"
#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridEditHost.h"
#include "grid/tests/GridTestSupport.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIWindow.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// A grid as an edit reaches it, and nothing more: a view in a key window, the cells it shows and
// those its sections hold loaded, and the insets and offsets it is given, each noted in `calls`.
class FakeEditHost final : public LGridEditHost {
public:
    FakeEditHost()
        : window(UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024)))
        , view(UIView::initWithFrame(CGRectMake(0, 0, 768, 1024)))
    {
        window->addSubview(view);
    }

    Ref<UIView> gridView() override { return view; }
    Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) override
    {
        calls.push_back("shown " + coord->description());
        return shown;
    }
    Ref<LGridCell> loadedCellAtCoord(const Ref<LGridCoord>& coord) override
    {
        calls.push_back("loaded " + coord->description());
        return loaded;
    }
    CGPoint contentOffset() const override { return offset; }
    void setContentInset(UIEdgeInsets inset) override
    {
        calls.push_back("inset " + std::to_string(static_cast<int>(inset.bottom)));
    }
    void setScrollIndicatorInsets(UIEdgeInsets insets) override
    {
        calls.push_back("indicators " + std::to_string(static_cast<int>(insets.bottom)));
    }
    void setContentOffsetAnimated(CGPoint to, bool) override
    {
        calls.push_back("offset " + std::to_string(static_cast<int>(to.y)));
    }

    Ref<UIWindow> window;
    Ref<UIView> view;
    Ref<LGridCell> shown;
    Ref<LGridCell> loaded;
    CGPoint offset { 0, 300 };
    std::vector<std::string> calls;
};

class LGridEditTest : public GridTest {
protected:
    static Ref<NSNotification> keyboardAt(CGFloat top)
    {
        auto info = Value::dictionary({
            { Value(UIKeyboardFrameEndUserInfoKey),
                Value(NSValue::valueWithCGRect(CGRectMake(0, top, 768, 1024 - top))) },
        });
        return NSNotification::notificationWithNameObjectUserInfo(UIKeyboardWillShowNotification, nullptr, info);
    }
    // A cell of the host's view whose bottom edge stands at `bottom`.
    static Ref<LGridCell> cellEndingAt(FakeEditHost& host, CGFloat bottom)
    {
        auto cell = LGridCell::initWithReuseIdentifier("Cell");
        cell->setFrame(CGRectMake(100, bottom - 40, 100, 40));
        host.view->addSubview(cell);
        return cell;
    }
};

} // namespace

// The keyboard coming up over the edited cell: the edit gives the grid as much inset at its
// bottom as the keyboard covers of the cell and scrolls by as much from the grid's offset; a cell
// clear of the keyboard, a keyboard with no cell edited, or a second notification while it shows
// change nothing; the keyboard going gives the room back.
TEST_F(LGridEditTest, TheKeyboardMakesRoomForTheEditedCellAndGivesItBack)
{
    struct Case {
        const char* name;
        bool edited;
        CGFloat cellBottom;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "a cell under the keyboard", true, 900,
            { "shown {c:1,r:2,s:0}", "inset 200", "indicators 200", "offset 500" } },
        { "a cell clear of it", true, 600, { "shown {c:1,r:2,s:0}" } },
        { "no cell edited", false, 900, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEditHost host;
        host.shown = cellEndingAt(host, c.cellBottom);
        LGridEdit edit(host);
        if (c.edited)
            edit.began(LGridCoord::initWithColumnWithRow(1, LGridRowMake(2, 0)));
        edit.keyboardWillShow(keyboardAt(700));
        EXPECT_TRUE(edit.keyboardShowing());
        EXPECT_EQ(host.calls, c.calls);
        host.calls.clear();
        edit.keyboardWillShow(keyboardAt(500));
        EXPECT_THAT(host.calls, testing::IsEmpty()) << "a second notification";
        edit.keyboardWillHide(nullptr);
        EXPECT_FALSE(edit.keyboardShowing());
        EXPECT_EQ(host.calls, (std::vector<std::string> { "inset 0", "indicators 0" }));
    }
}

// Cancelling an edit looks for the edited cell in the window, then where its section holds it
// loaded (the window may no longer count its line as shown), and asks the grid nothing else; with
// no edit it asks nothing at all.
TEST_F(LGridEditTest, CancellingLooksForTheEditedCellInTheWindowThenWhereItIsLoaded)
{
    struct Case {
        const char* name;
        bool shown;
        bool loaded;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "shown", true, true, { "shown {c:0,r:3,s:1}" } },
        { "loaded only", false, true, { "shown {c:0,r:3,s:1}", "loaded {c:0,r:3,s:1}" } },
        { "nowhere", false, false, { "shown {c:0,r:3,s:1}", "loaded {c:0,r:3,s:1}" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEditHost host;
        auto cell = cellEndingAt(host, 400);
        host.shown = c.shown ? cell : nullptr;
        host.loaded = c.loaded ? cell : nullptr;
        LGridEdit edit(host);
        edit.cancel();
        EXPECT_THAT(host.calls, testing::IsEmpty()) << "no edit";
        edit.began(LGridCoord::initWithColumnWithRow(0, LGridRowMake(3, 1)));
        edit.cancel();
        EXPECT_EQ(host.calls, c.calls);
    }
}
