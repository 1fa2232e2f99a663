/*
 * Builds small screens in a hosted window and checks what ScreenUsability reports about them:
 * controls that are covered, cut off, off the screen or missed by taps, and labels whose text does
 * not fit. The first test runs a table of cases, each filling a fresh root view, and compares the
 * number of controls counted and the described offenders with what the case expects. The other
 * tests look at the offender records themselves: their view, frame, screen, orientation and
 * keyboard flag. Each test adds its views, lets the host settle and then asks for findings, so the
 * order of adding decides which sibling lies on top.
 */
#include "testing/ScreenUsability.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "testing/HostedWindow.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UISwitch.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UITextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A table of numbered rows, each 44 points high.
class NumberedRows : public NSObject, public UITableViewDataSource {
    VX_OBJECT(NumberedRows, NSObject)
public:
    explicit NumberedRows(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<NumberedRows> init(int32_t count)
    {
        auto rows = make<NumberedRows>();
        // The count is set after construction, so a table must be given the rows through this
        // method; an object made without it would answer zero rows.
        rows->m_count = count;
        return rows;
    }
    // The section is ignored, so a table with several sections would show the full count in each.
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t) override { return m_count; }
    // Makes a new cell for each request, with an empty reuse identifier. The row number in the
    // text is what tells one cell from another in the findings, as in UITableViewCell "Row 0".
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        auto cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, {});
        cell->textLabel()->setText("Row " + std::to_string(ip->row()));
        return cell;
    }

private:
    int32_t m_count = 0;
};

// The title matters beyond looks: the expected offenders quote it to name the button, so two
// buttons in one case need different titles.
Ref<UIButton> button(const std::string& title, CGRect frame)
{
    auto made = UIButton::buttonWithType(UIButtonTypeSystem);
    made->setTitleForState(title, UIControlStateNormal);
    made->setFrame(frame);
    return made;
}

// A bar across the top of the screen, as a navigation bar lies over a screen's content.
Ref<UIView> bar(CGFloat height)
{
    // As wide as the 768-point root. It is a plain UIView, which is why the cases expect "covered
    // ... by UIView", and at 0.9 alpha it still counts as a cover.
    auto made = UIView::initWithFrame(CGRectMake(0, 0, 768, height));
    made->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.9f, 0.9f));
    return made;
}

// A table filling the screen under a translucent 64-point bar, `inset` at its top.
Ref<UITableView> tableUnderBar(const Ref<UIView>& root, const Ref<NumberedRows>& rows, CGFloat inset)
{
    auto table = UITableView::initWithFrame(root->bounds());
    table->setDataSource(rows.get(), rows);
    table->setContentInset(UIEdgeInsetsMake(inset, 0, 0, 0));
    // Scrolls to the top of the inset content. With an inset of 64, row 0 starts at y = 64, just
    // below the bar, and (1024 - 64) / 44 = 21.8 gives 22 rows in sight. With 0, row 0 starts at y
    // = 0 and 1024 / 44 = 23.3 gives 24.
    table->setContentOffset(CGPointMake(0, -inset));
    root->addSubview(table);
    // Added after the table so that it lies over it. Without an inset, row 0 (0 to 44) has its
    // centre at 22, under the bar; row 1 (44 to 88) has its centre at 66, clear of it, but its top
    // corners are covered.
    root->addSubview(bar(64));
    return table;
}

// Each case builds a small screen in the root view (768 x 1024, no status bar over it) and
// names the offenders expected, each as "<control>: <start of the problem>".
struct Case {
    const char* name;
    // Runs before the host settles. The host is passed for cases that present another controller;
    // the rest need just the root.
    std::function<void(HostedWindow&, const Ref<UIView>& root)> build;
    // How many controls the check should count, faultless ones included, so a case without
    // offenders still proves that its controls were looked at.
    size_t controls;
    // Must stand in sorted order, since the findings are sorted and then compared one by one.
    std::vector<std::string> offenders;
};

TEST(ScreenUsability, FindsControlsThatCannotBeSeenOrReached)
{
    // Forty rows of 44 points make 1760, more than the 1024-point screen, so the visible count
    // depends on the inset and not on the data running out. The table cases capture this by
    // reference, and it outlives the loop that runs them.
    auto rows = NumberedRows::init(40);
    Case cases[] = {
        { "a clear button and switch",
            [](HostedWindow&, const Ref<UIView>& root) {
                root->addSubview(button("Save", CGRectMake(100, 100, 120, 44)));
                auto toggle = UISwitch::init();
                toggle->setFrame(CGRectMake(100, 200, 51, 31));
                root->addSubview(toggle);
            },
            2, {} },
        { "a button under a bar",
            [](HostedWindow&, const Ref<UIView>& root) {
                // Spans y = 30 to 74, so its centre at 52 lies under the 64-point bar although its
                // lower edge shows.
                root->addSubview(button("Save", CGRectMake(100, 30, 120, 44)));
                root->addSubview(bar(64));
            },
            1, { "UIButton \"Save\": covered at its centre by UIView" } },
        { "a button half off the screen",
            [](HostedWindow&, const Ref<UIView>& root) {
                // Ends at x = 708 + 120 = 828, 60 points past the right edge at 768.
                root->addSubview(button("Next", CGRectMake(708, 100, 120, 44)));
            },
            1, { "UIButton \"Next\": reaches outside the screen" } },
        { "a control above a turned scroll view's content, where a refresh control waits",
            [](HostedWindow&, const Ref<UIView>& root) {
                // Turned upside down, the control's edge and the scroll view's agree only to a
                // ten-thousandth of a point: touching them is not showing.
                auto turned = UIView::initWithFrame(root->bounds());
                turned->setTransform(CGAffineTransformMakeRotation(float(M_PI)));
                auto scroll = UIScrollView::initWithFrame(CGRectMake(114, 246, 540, 500));
                scroll->setClipsToBounds(true);
                scroll->setContentSize(CGSizeMake(540, 1000));
                // Spans y = -60 to 0 in the content, so its lower edge just touches the top of the
                // clipping scroll view, whose offset is left at zero. It must not be counted at
                // all.
                scroll->addSubview(button("Pull", CGRectMake(0, -60, 540, 60)));
                turned->addSubview(scroll);
                root->addSubview(turned);
            },
            0, {} },
        { "a button cut off by its panel",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto panel = UIView::initWithFrame(CGRectMake(100, 100, 300, 200));
                panel->setClipsToBounds(true);
                // Ends at x = 240 + 120 = 360 in a panel 300 wide, so the clipping panel hides its
                // right half.
                panel->addSubview(button("Done", CGRectMake(240, 10, 120, 44)));
                root->addSubview(panel);
            },
            1, { "UIButton \"Done\": cut off by UIView" } },
        { "a button standing out of its popover",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto content = UIViewController::init();
                // Ends at x = 250 + 120 = 370, 70 points past the 300-point content width set
                // below.
                content->view()->addSubview(button("Apply", CGRectMake(250, 10, 120, 44)));
                auto popover = UIPopoverController::initWithContentViewController(content);
                popover->setPopoverContentSize(CGSizeMake(300, 200));
                popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                    CGRectMake(300, 300, 10, 10), root, UIPopoverArrowDirectionAny, false);
            },
            1, { "UIButton \"Apply\": cut off by its popover" } },
        { "a button standing out of its parent, which takes the taps",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto parent = UIView::initWithFrame(CGRectMake(100, 100, 300, 40));
                // Spans y = 10 to 54 in a parent 40 high that does not clip, so the whole button
                // is drawn. Hit testing does not look for subviews outside a parent's bounds, so
                // the centre at y = 32 takes a tap while the bottom corners do not.
                parent->addSubview(button("Send", CGRectMake(10, 10, 120, 44)));
                root->addSubview(parent);
            },
            1, { "UIButton \"Send\": a tap at its bottom-left corner goes past it to " } },
        { "hidden, see-through and covered-away controls are not counted",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto hidden = button("Hidden", CGRectMake(100, 100, 120, 44));
                hidden->setHidden(true);
                root->addSubview(hidden);
                auto clear = button("Clear", CGRectMake(100, 200, 120, 44));
                clear->setAlpha(0);
                root->addSubview(clear);
                // The parent alone is hidden; the button inside keeps its own visible state, so
                // the check has to take ancestors into account.
                auto parent = UIView::initWithFrame(CGRectMake(100, 300, 300, 100));
                parent->setHidden(true);
                parent->addSubview(button("Inside", CGRectMake(0, 0, 120, 44)));
                root->addSubview(parent);
                auto panel = UIView::initWithFrame(CGRectMake(100, 500, 300, 100));
                panel->setClipsToBounds(true);
                // Starts at x = 400, past the panel's 300-point width, so nothing of it is left to
                // see. Compare the button partly cut off by its panel, which is counted and
                // reported.
                panel->addSubview(button("Away", CGRectMake(400, 0, 120, 44)));
                root->addSubview(panel);
            },
            0, {} },
        { "a segment under a bar",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto segments = UISegmentedControl::initWithItems({ "Squawk", "Flight" });
                segments->setFrame(CGRectMake(100, 300, 300, 30));
                root->addSubview(segments);
                // Two segments share 300 points, so the second runs from x = 250 to 400 and this
                // view starts exactly where it does. The first segment is touched at its edge but
                // not covered. Each segment counts as a control of its own.
                auto side = UIView::initWithFrame(CGRectMake(250, 280, 200, 100));
                side->setBackgroundColor(UIColor::grayColor());
                root->addSubview(side);
            },
            2, { "UISegmentedControl segment 1 \"Flight\": covered at its centre by UIView" } },
        { "a text field under the keyboard",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto top = UITextField::initWithFrame(CGRectMake(100, 100, 300, 40));
                top->setPlaceholder("Name");
                auto low = UITextField::initWithFrame(CGRectMake(100, 900, 300, 40));
                low->setPlaceholder("E-mail");
                root->addSubview(top);
                root->addSubview(low);
                // Called once the fields are in the window. Editing the top field brings up the
                // keyboard, which covers the low field at y = 900 to 940 and leaves the one being
                // edited clear.
                top->becomeFirstResponder();
            },
            2, { "UITextField \"E-mail\": covered at its centre by the keyboard" } },
        { "rows under a translucent bar, the table inset by its height",
            [&](HostedWindow&, const Ref<UIView>& root) { tableUnderBar(root, rows, 64); }, 22, {} },
        { "rows under a translucent bar without an inset",
            [&](HostedWindow&, const Ref<UIView>& root) { tableUnderBar(root, rows, 0); }, 24,
            { "UITableViewCell \"Row 0\": covered at its centre by UIView",
                "UITableViewCell \"Row 1\": covered at its top-left corner by UIView" } },
        { "the screen behind a sheet is not this screen's",
            [](HostedWindow& host, const Ref<UIView>& root) {
                // Not covered by name in the findings and not counted: the expected count of 1 is
                // the sheet's own button.
                root->addSubview(button("Behind", CGRectMake(100, 100, 120, 44)));
                auto sheet = UIViewController::init();
                sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
                sheet->view()->addSubview(button("In front", CGRectMake(20, 20, 120, 44)));
                host.present(sheet);
            },
            1, {} },
        { "a disabled button lets taps through to its bar, but the bar over it still covers it",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto toolbar = UIView::initWithFrame(CGRectMake(0, 900, 768, 44));
                auto rename = button("Rename", CGRectMake(10, 0, 120, 44));
                // A tap on it lands on the toolbar behind, which for an enabled button would be a
                // tap going past it. Being disabled excuses that, but not being covered, as the
                // second button shows.
                rename->setEnabled(false);
                toolbar->addSubview(rename);
                root->addSubview(toolbar);
                auto hidden = button("Delete", CGRectMake(100, 30, 120, 44));
                hidden->setEnabled(false);
                root->addSubview(hidden);
                root->addSubview(bar(64));
            },
            2, { "UIButton \"Delete\": covered at its centre by UIView" } },
        { "a text view under a translucent bar, inset by its height",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto text = UITextView::initWithFrame(root->bounds());
                text->setText("A message");
                // The text view's frame still runs under the bar; the inset moves its content down
                // to y = 64, and that is enough for it not to be reported. The next case leaves
                // the inset out.
                text->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
                root->addSubview(text);
                root->addSubview(bar(64));
            },
            1, {} },
        { "a text view under a bar without an inset",
            [](HostedWindow&, const Ref<UIView>& root) {
                auto text = UITextView::initWithFrame(root->bounds());
                text->setText("A message");
                root->addSubview(text);
                root->addSubview(bar(64));
            },
            1, { "UITextView \"A message\": covered at its top-left corner by UIView" } },
        { "a caption that takes no touches, with a bar over its end",
            [](HostedWindow&, const Ref<UIView>& root) {
                // Spans y = 40 to 84, so its centre at 62 is just under the 64-point bar. Both
                // buttons here are counted though they take no touches, and the uncovered one is
                // no offender.
                auto caption = button("Caption", CGRectMake(100, 40, 120, 44));
                caption->setUserInteractionEnabled(false);
                root->addSubview(caption);
                auto plain = button("Plain", CGRectMake(100, 200, 120, 44));
                plain->setUserInteractionEnabled(false);
                root->addSubview(plain);
                root->addSubview(bar(64));
            },
            2, { "UIButton \"Caption\": covered at its centre by UIView" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no views carry over from the one before.
        HostedWindow host;
        auto root = host.root()->view();
        root->setBackgroundColor(UIColor::whiteColor());
        c.build(host, root);
        // Must come after the build and before the check, which reads the views where they stand.
        host.settle();
        auto findings = ScreenUsability::check(host.window(), "fixture", "portrait");
        // Comes after the check, since the keyboard has to be up while the text field case is
        // examined. Keyboard visibility is asked of the class and not of a window, so it is put
        // away before the next case starts.
        if (UIKeyboard::isVisible())
            host.window()->endEditing(true);
        EXPECT_EQ(findings.controls, c.controls);
        std::vector<std::string> found;
        for (const auto& offender : findings.offenders)
            found.push_back(ScreenUsability::describe(offender));
        EXPECT_EQ(found.size(), c.offenders.size()) << ::testing::PrintToString(found);
        // The loop below indexes both lists with one counter, so a differing length would read
        // past the end of the expected ones. The failure is already recorded, and the remaining
        // cases still run.
        if (found.size() != c.offenders.size())
            continue;
        // In the order of the controls' names: "fixture (portrait): <control> at {frame}: <problem>".
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); ++i) {
            std::string expected = c.offenders[i];
            // Splits at the first colon and space, so a control's title must not contain them.
            // "UIButton \"Next\": reaches outside the screen" gives the control before the colon
            // and the problem after it.
            size_t split = expected.find(": ");
            std::string control = expected.substr(0, split), problem = expected.substr(split + 2);
            // Searching backwards from position 0 can match just at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(found[i].rfind("fixture (portrait): " + control + " at {", 0), 0u) << found[i];
            // The closing brace ends the frame, so this ties the text to the start of the problem.
            // Whatever follows may vary, as with the view that a tap goes on to.
            EXPECT_NE(found[i].find("}: " + problem), std::string::npos) << found[i];
        }
    }
}

// A label that answers, as its text rect, the rect its text is drawn into when the text matrix
// is flipped: centred, and reaching down to the bottom of the bounds it is given.
class FlippedDrawingLabel : public UILabel {
    VX_OBJECT(FlippedDrawingLabel, UILabel)
public:
    explicit FlippedDrawingLabel(Passkey key)
        : UILabel(key)
    {
    }
    static Ref<FlippedDrawingLabel> initWithFrame(CGRect frame)
    {
        auto label = makeView<FlippedDrawingLabel>(frame);
        label->setFont(UIFont::systemFontOfSize(15));
        // Zero means no limit on lines, so such a label can be cut off by its height but not by a
        // line count.
        label->setNumberOfLines(0);
        return label;
    }
    CGRect textRectForBoundsLimitedToNumberOfLines(CGRect bounds, int32_t lines) const override
    {
        CGRect text = UILabel::textRectForBoundsLimitedToNumberOfLines(bounds, lines);
        // Worked through for text 36 high: in bounds 60 high the offset is 12 and the rect runs
        // from 12 to 60, 48 high for 36 of text. In bounds 20 high the offset is -8 and the rect
        // runs from -8 to 20. Rounding down keeps the offset in whole points.
        CGFloat offset = std::floor((bounds.size.height - text.size.height) / 2);
        return CGRectMake(bounds.origin.x, bounds.origin.y + offset, bounds.size.width, text.size.height + offset);
    }
};

// A label whose text does not fit is told, as the label lays the text out: one line wider than the
// label, lines taller than it, or more lines than it shows; not one that shrinks its font to fit,
// one whose text rect reaches past its text, nor one hidden or cut away by a clipping ancestor.
TEST(ScreenUsability, FindsLabelsWhoseTextIsCutOff)
{
    HostedWindow host;
    auto root = host.root()->view();
    const std::string text = "Niagara Falls International Airport, Niagara Falls";
    // Adds each label straight to the root, so its frame's y is its place on the screen. The
    // labels below stand at different heights because the test tells them apart by that value.
    auto label = [&](CGRect frame, int32_t lines) {
        auto made = UILabel::initWithFrame(frame);
        made->setFont(UIFont::systemFontOfSize(15));
        made->setText(text);
        made->setNumberOfLines(lines);
        root->addSubview(made);
        return made;
    };
    auto narrow = label(CGRectMake(10, 100, 200, 20), 1);
    auto wide = label(CGRectMake(10, 130, 700, 20), 1);
    // Same width as the narrow label, now allowed two lines, but 20 points of height are too few
    // for both.
    auto twoLinesTooLow = label(CGRectMake(10, 160, 200, 20), 2);
    auto twoLines = label(CGRectMake(10, 190, 300, 40), 2);
    auto shrinking = label(CGRectMake(10, 240, 200, 20), 1);
    // Same frame as the narrow label, which is reported; being allowed to shrink to half its font
    // size is what makes the difference.
    shrinking->setAdjustsFontSizeToFitWidth(true);
    shrinking->setMinimumScaleFactor(0.5f);
    label(CGRectMake(10, 270, 200, 20), 1)->setHidden(true);
    auto panel = UIView::initWithFrame(CGRectMake(10, 300, 200, 40));
    panel->setClipsToBounds(true);
    // Starts at y = 50 in a clipping panel 40 high, so none of it shows. Its text would not fit
    // either, so a check that ignored the panel would report it.
    auto clippedAway = UILabel::initWithFrame(CGRectMake(0, 50, 100, 20));
    clippedAway->setText(text);
    panel->addSubview(clippedAway);
    root->addSubview(panel);
    // The same text and width as the lower one at y = 420. With 60 points of height the text fits
    // though the answered rect is taller than the text; with 20 it does not.
    auto flipped = FlippedDrawingLabel::initWithFrame(CGRectMake(10, 350, 300, 60));
    flipped->setText(text);
    root->addSubview(flipped);
    auto flippedTooLow = FlippedDrawingLabel::initWithFrame(CGRectMake(10, 420, 300, 20));
    flippedTooLow->setText(text);
    root->addSubview(flippedTooLow);
    host.settle();

    auto cutOff = ScreenUsability::cutOffLabels(host.window(), "fixture", "portrait");
    // Each label told by where it stands.
    std::vector<CGFloat> found;
    for (const auto& offender : cutOff)
        found.push_back(offender.view->frame().origin.y);
    // Compares order as well as content: the findings are expected in the order the labels were
    // added, at y = 100, 160 and 420.
    EXPECT_EQ(found,
        (std::vector<CGFloat> {
            narrow->frame().origin.y, twoLinesTooLow->frame().origin.y, flippedTooLow->frame().origin.y }));
    EXPECT_FALSE(ScreenUsability::textIsCutOff(wide));
    EXPECT_FALSE(ScreenUsability::textIsCutOff(twoLines));
    EXPECT_FALSE(ScreenUsability::textIsCutOff(shrinking));
    // Stops the test here if nothing was found, since the next check reads the first element.
    ASSERT_FALSE(cutOff.empty());
    EXPECT_NE(ScreenUsability::describe(cutOff[0]).find("its text is cut off at {200, 20}"), std::string::npos)
        << ScreenUsability::describe(cutOff[0]);
}

// The frame reported is the control's in window coordinates, also for a turned interface.
TEST(ScreenUsability, ReportsFramesInWindowCoordinates)
{
    HostedWindow host;
    auto root = host.root()->view();
    auto parent = UIView::initWithFrame(CGRectMake(50, 60, 400, 400));
    // In the window it stands at x = 50 + 700 = 750 and y = 60 + 10 = 70. It ends at x = 870, past
    // the 768-point screen, which makes it an offender so that there is a frame to look at.
    parent->addSubview(button("Save", CGRectMake(700, 10, 120, 44)));
    root->addSubview(parent);
    host.settle();
    auto findings = ScreenUsability::check(host.window(), "fixture", "portrait");
    ASSERT_EQ(findings.offenders.size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect(findings.offenders[0].frame, CGRectMake(750, 70, 120, 44)))
        << ScreenUsability::describe(findings.offenders[0]);
    EXPECT_EQ(findings.offenders[0].screen, "fixture");
    EXPECT_EQ(findings.offenders[0].orientation, "portrait");
}

// Offenders name their control, and tell when only the keyboard lies over it, so that a caller
// looking at a field being edited can let the keyboard cover the rest of the screen.
TEST(ScreenUsability, TellsWhichOffendersOnlyTheKeyboardCovers)
{
    HostedWindow host;
    auto root = host.root()->view();
    auto low = UITextField::initWithFrame(CGRectMake(100, 900, 300, 40));
    // Spans y = 30 to 70 with its centre at 50, under the bar. It is the field being edited, and
    // its trouble is the bar and not the keyboard.
    auto high = UITextField::initWithFrame(CGRectMake(100, 30, 300, 40));
    root->addSubview(low);
    root->addSubview(high);
    root->addSubview(bar(64));
    high->becomeFirstResponder();
    host.settle();
    auto findings = ScreenUsability::check(host.window(), "fixture", "portrait");
    ASSERT_EQ(findings.offenders.size(), 2u);
    for (const auto& offender : findings.offenders) {
        SCOPED_TRACE(ScreenUsability::describe(offender));
        // Both fields are offenders, but the flag must be set for the low one and clear for the
        // one under the bar.
        EXPECT_EQ(offender.underKeyboard, offender.view == low);
        EXPECT_TRUE(offender.view == low || offender.view == high);
    }
    host.window()->endEditing(true);
}

} // namespace
