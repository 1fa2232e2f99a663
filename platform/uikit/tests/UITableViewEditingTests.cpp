#include "uikit/UITableView.h"

#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "testing/TableRowDeletion.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UITableViewController.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using TableRowDeletion::deleteButtonIn;
using TableRowDeletion::tapOn;
using ::testing::ElementsAre;

namespace {

// A list screen whose first row may not be edited, as a user's list with a fixed first entry.
// Its commit deletes the row with a fade, when it implements the commit at all.
class FixedFirstRowList : public UITableViewController {
    VX_OBJECT(FixedFirstRowList, UITableViewController)
public:
    explicit FixedFirstRowList(Passkey key)
        : UITableViewController(key)
    {
    }
    static Ref<FixedFirstRowList> init() { return makeTableController<FixedFirstRowList>(UITableViewStylePlain); }

    // As the list screens do, the screen's editing mode is its table's.
    void setEditingAnimated(bool editing, bool animated) override
    {
        UITableViewController::setEditingAnimated(editing, animated);
        tableView()->setEditingAnimated(editing, animated);
    }
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t) override { return int32_t(rows.size()); }
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(
        const Ref<UITableView>& table, const Ref<NSIndexPath>& ip) override
    {
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText(rows[ip->row()]);
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    bool tableViewCanEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        return ip->row() > 0;
    }
    bool respondsToCommitEditingStyle() const override { return commits; }
    void tableViewCommitEditingStyleForRowAtIndexPath(
        const Ref<UITableView>& table, UITableViewCellEditingStyle style, const Ref<NSIndexPath>& ip) override
    {
        log.add("commit " + std::to_string(style) + " " + rows[ip->row()]);
        if (style != UITableViewCellEditingStyleDelete)
            return;
        rows.erase(rows.begin() + ip->row());
        table->beginUpdates();
        table->deleteRowsAtIndexPathsWithRowAnimation({ ip }, UITableViewRowAnimationFade);
        table->endUpdates();
    }
    void tableViewDidSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("select " + rows[ip->row()]);
    }

    std::vector<std::string> rows { "fixed", "one", "two", "three", "four" };
    bool commits { true };
    EventRecorder log;
};

class UITableViewEditingTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        m_window = makeKeyWindow();
        m_list = FixedFirstRowList::init();
        m_window->setRootViewController(m_list);
        settle();
    }
    void TearDown() override { clearWindow(m_window, 1); }

    void settle()
    {
        m_clock.advance(1);
        drainAll();
    }
    Ref<UITableView> table() { return m_list->tableView(); }
    Ref<UITableViewCell> cellOf(const std::string& title)
    {
        for (const auto& cell : table()->visibleCells()) {
            if (cell->textLabel()->text() == title)
                return cell;
        }
        return nullptr;
    }
    // A point of the row, in the cell's own space, where the user touches it.
    CGPoint inWindow(const std::string& title, CGPoint inCell)
    {
        auto cell = cellOf(title);
        return cell ? cell->convertPointToView(inCell, nullptr) : CGPointMake(-1, -1);
    }
    CGPoint deleteControlOf(const std::string& title)
    {
        auto cell = cellOf(title);
        return cell ? TableRowDeletion::minusSignOf(cell) : CGPointMake(-1, -1);
    }
    CGPoint titleOf(const std::string& title) { return inWindow(title, CGPointMake(120, 22)); }
    Ref<UIButton> deleteButtonOf(const std::string& title)
    {
        auto cell = cellOf(title);
        return cell ? deleteButtonIn(cell) : nullptr;
    }
    std::vector<std::string> rowsShown()
    {
        std::vector<std::string> titles;
        for (const auto& ip : table()->indexPathsForVisibleRows())
            titles.push_back(table()->cellForRowAtIndexPath(ip)->textLabel()->text());
        return titles;
    }
    bool drawsADeleteControl(const std::string& title)
    {
        auto cell = cellOf(title);
        return cell && TableRowDeletion::drawsAMinusSign(cell);
    }
    // A stroke across the row from its middle, `dx` and `dy` as the row lies (turned with the
    // interface).
    void swipe(const std::string& title, CGFloat dx, CGFloat dy = 0)
    {
        if (auto cell = cellOf(title))
            TableRowDeletion::strokeAcross(cell, 200, 200 + dx, dy);
        settle();
    }

    Ref<UIWindow> m_window;
    Ref<FixedFirstRowList> m_list;
};

// In editing mode each row the data source lets be edited shows a red minus sign at its left
// (the first row none); a tap on it shows the row's "Delete" button at its right, and a tap on
// that button has the data source delete the row, which fades out.
TEST_F(UITableViewEditingTest, EditingShowsADeleteControlWhoseButtonDeletesTheRow)
{
    m_list->setEditingAnimated(true, false);
    settle();
    EXPECT_FALSE(drawsADeleteControl("fixed")) << "the first row may not be edited";
    for (const char* title : { "one", "two", "three", "four" }) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(drawsADeleteControl(title));
        EXPECT_EQ(cellOf(title)->editingStyle(), UITableViewCellEditingStyleDelete);
    }
    EXPECT_EQ(cellOf("fixed")->editingStyle(), UITableViewCellEditingStyleNone);
    EXPECT_FALSE(deleteButtonOf("two")) << "the button shows before the minus sign is tapped";

    TouchSynthesis::tap(deleteControlOf("two"));
    settle();
    auto button = deleteButtonOf("two");
    ASSERT_TRUE(button) << "a tap on the minus sign showed no delete button";
    EXPECT_TRUE(cellOf("two")->showingDeleteConfirmation());
    EXPECT_FALSE(deleteButtonOf("one") || deleteButtonOf("three")) << "another row shows its button";
    EXPECT_TRUE(
        ScreenProbe().pixelsOfColour(ScreenProbe::frameInWindow(button), TableRowDeletion::kDeleteRed, 40) > 100)
        << "the button is not drawn";
    CGRect row = ScreenProbe::frameInWindow(cellOf("two"));
    EXPECT_EQ(CGRectGetMaxX(ScreenProbe::frameInWindow(button)), CGRectGetMaxX(row)) << "not at the row's right";
    EXPECT_LE(CGRectGetMaxX(ScreenProbe::frameInWindow(cellOf("two")->textLabel())),
        CGRectGetMinX(ScreenProbe::frameInWindow(button)))
        << "the row's text runs under the button";

    table()->clearRecordedUpdates();
    tapOn(button);
    settle();
    EXPECT_THAT(m_list->log.take(), ElementsAre("commit 1 two"));
    EXPECT_THAT(rowsShown(), ElementsAre("fixed", "one", "three", "four"));
    ASSERT_EQ(table()->recordedUpdates().size(), 1u);
    EXPECT_EQ(table()->recordedUpdates()[0].kind, UITableViewRecordedUpdate::Kind::DeleteRows);
    EXPECT_EQ(table()->recordedUpdates()[0].animation, UITableViewRowAnimationFade);
    for (const char* title : { "one", "three", "four" }) {
        SCOPED_TRACE(title);
        EXPECT_FALSE(deleteButtonOf(title));
        EXPECT_FALSE(cellOf(title)->showingDeleteConfirmation());
    }
    EXPECT_TRUE(table()->isEditing()) << "the list left editing mode";
}

// While a row's button shows, a touch anywhere else in the table only hides it: nothing is
// selected, deleted, or shown for another row.
TEST_F(UITableViewEditingTest, ATapElsewhereHidesTheDeleteButtonAndDoesNothingElse)
{
    table()->setAllowsSelectionDuringEditing(true);
    m_list->setEditingAnimated(true, false);
    settle();
    struct Case {
        const char* name;
        std::function<CGPoint()> where;
    };
    const Case cases[] = {
        { "the title of another row", [&] { return titleOf("three"); } },
        { "the title of the same row", [&] { return titleOf("two"); } },
        { "the same row's minus sign", [&] { return deleteControlOf("two"); } },
        { "another row's minus sign", [&] { return deleteControlOf("four"); } },
        { "the first row", [&] { return titleOf("fixed"); } },
        { "the table below the rows", [&] { return CGPointMake(300, 900); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchSynthesis::tap(deleteControlOf("two"));
        settle();
        ASSERT_TRUE(deleteButtonOf("two"));
        TouchSynthesis::tap(c.where());
        settle();
        EXPECT_FALSE(deleteButtonOf("two")) << "the button still shows";
        for (const auto& cell : table()->visibleCells())
            EXPECT_FALSE(deleteButtonIn(cell)) << cell->textLabel()->text();
        EXPECT_THAT(m_list->log.take(), ElementsAre());
        EXPECT_EQ(rowsShown().size(), 5u);
    }
    // With no button showing, a tap on a row selects it again.
    TouchSynthesis::tap(titleOf("three"));
    settle();
    EXPECT_THAT(m_list->log.take(), ElementsAre("select three"));
    // Leaving editing mode hides the button too.
    TouchSynthesis::tap(deleteControlOf("two"));
    settle();
    m_list->setEditingAnimated(false, false);
    settle();
    EXPECT_FALSE(deleteButtonOf("two"));
    EXPECT_FALSE(drawsADeleteControl("two"));
}

// Outside editing mode a leftward swipe over a row the data source can delete shows the same
// button, which deletes the row; rows that may not be edited, data sources without a commit,
// and strokes that are not a leftward swipe show none.
TEST_F(UITableViewEditingTest, ASwipeRevealsTheDeleteButtonWhereTheDataSourceCommits)
{
    struct Case {
        const char* name;
        bool commits;
        const char* row;
        CGFloat dx, dy;
        bool shown;
    };
    const Case cases[] = {
        { "leftward over a deletable row", true, "three", -120, 0, true },
        { "leftward and a little down", true, "three", -120, 20, true },
        { "leftward over the first row", true, "fixed", -120, 0, false },
        { "rightward", true, "three", 120, 0, false },
        { "downward", true, "three", 0, 120, false },
        { "leftward with a data source that does not commit", false, "three", -120, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_list->commits = c.commits;
        table()->setContentOffset(CGPointZero);
        settle();
        swipe(c.row, c.dx, c.dy);
        table()->setContentOffset(CGPointZero);
        settle();
        EXPECT_EQ(deleteButtonOf(c.row) != nullptr, c.shown);
        EXPECT_FALSE(table()->isEditing());
        EXPECT_FALSE(drawsADeleteControl(c.row)) << "a swipe shows no minus sign";
        EXPECT_THAT(m_list->log.take(), ElementsAre()) << "the swipe selected or deleted a row";
        TouchSynthesis::tap(CGPointMake(300, 900));
        settle();
        EXPECT_FALSE(deleteButtonOf(c.row)) << "a tap elsewhere left the button";
    }
    m_list->commits = true;
    swipe("three", -120);
    auto button = deleteButtonOf("three");
    ASSERT_TRUE(button);
    tapOn(button);
    settle();
    EXPECT_THAT(m_list->log.take(), ElementsAre("commit 1 three"));
    EXPECT_THAT(rowsShown(), ElementsAre("fixed", "one", "two", "four"));
    EXPECT_FALSE(deleteButtonOf("four"));
}

// A delete button turned with the interface while it shows stays at its row's right edge, in
// reach and drawn whole, and deletes its row; so does one shown after the turn.
TEST_F(UITableViewEditingTest, TheDeleteButtonTurnsWithTheInterfaceAndStillDeletes)
{
    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
        bool swiped;
    };
    const Case cases[] = {
        { "landscape left", UIInterfaceOrientationLandscapeLeft, false },
        { "upside down", UIInterfaceOrientationPortraitUpsideDown, true },
        { "landscape right", UIInterfaceOrientationLandscapeRight, true },
        { "portrait", UIInterfaceOrientationPortrait, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_list->rows = { "fixed", "one", "two", "three" };
        table()->reloadData();
        m_list->setEditingAnimated(!c.swiped, false);
        settle();
        if (c.swiped)
            swipe("two", -120);
        else
            TouchSynthesis::tap(deleteControlOf("two"));
        settle();
        ASSERT_TRUE(deleteButtonOf("two"));
        turnInterface(c.orientation);
        auto button = deleteButtonOf("two");
        ASSERT_TRUE(button) << "the turn hid the button";
        CGRect row = cellOf("two")->bounds();
        CGRect inRow = button->convertRectToView(button->bounds(), cellOf("two"));
        EXPECT_EQ(CGRectGetMaxX(inRow), CGRectGetMaxX(row)) << "not at the row's right edge";
        EXPECT_EQ(row.size.width, table()->bounds().size.width);
        auto findings = ScreenUsability::check(m_window, "list", c.name);
        for (const auto& offender : findings.offenders)
            ADD_FAILURE() << offender.control << ": " << offender.problem;
        for (const auto& offender : ScreenUsability::cutOffLabels(m_window, "list", c.name))
            ADD_FAILURE() << offender.control << ": " << offender.problem;
        tapOn(button);
        settle();
        EXPECT_THAT(m_list->log.take(), ElementsAre("commit 1 two"));
        EXPECT_THAT(rowsShown(), ElementsAre("fixed", "one", "three"));
        m_list->setEditingAnimated(false, false);
    }
}

// A row's delete button stays up through changes of the table that leave its row where it is: a
// batch with no changes (which asks the heights again, as a screen does before it turns), a
// reload of another row. It goes when its row is reloaded or the table reloads.
TEST_F(UITableViewEditingTest, TheDeleteButtonStaysThroughUpdatesThatLeaveItsRow)
{
    auto at = [](int32_t row) { return NSIndexPath::indexPathForRowInSection(row, 0); };
    struct Case {
        const char* name;
        std::function<void(const Ref<UITableView>&)> update;
        bool stays;
    };
    const Case cases[] = {
        { "an empty batch",
            [](const Ref<UITableView>& table) {
                table->beginUpdates();
                table->endUpdates();
            },
            true },
        { "another row reloaded",
            [&](const Ref<UITableView>& table) {
                table->reloadRowsAtIndexPathsWithRowAnimation({ at(3) }, UITableViewRowAnimationNone);
            },
            true },
        { "its row reloaded",
            [&](const Ref<UITableView>& table) {
                table->reloadRowsAtIndexPathsWithRowAnimation({ at(2) }, UITableViewRowAnimationNone);
            },
            false },
        { "the table reloaded", [](const Ref<UITableView>& table) { table->reloadData(); }, false },
    };
    for (bool swiped : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (swiped ? ", swiped" : ", editing"));
            m_list->rows = { "fixed", "one", "two", "three" };
            table()->reloadData();
            m_list->setEditingAnimated(!swiped, false);
            settle();
            if (swiped)
                swipe("two", -120);
            else
                TouchSynthesis::tap(deleteControlOf("two"));
            settle();
            ASSERT_TRUE(deleteButtonOf("two"));
            c.update(table());
            settle();
            auto button = deleteButtonOf("two");
            EXPECT_EQ(bool(button), c.stays);
            if (button) {
                tapOn(button);
                settle();
                EXPECT_THAT(m_list->log.take(), ElementsAre("commit 1 two"));
                EXPECT_THAT(rowsShown(), ElementsAre("fixed", "one", "three"));
            }
            m_list->log.take();
            m_list->setEditingAnimated(false, false);
        }
    }
}

} // namespace
