/*
 * Checks a table view from the outside: the geometry it reports, the cells it asks for and reuses,
 * the events it sends, and what ends up drawn on the screen. A fixture hosts a table in a window
 * and gives it one object as both data source and delegate, which answers from plain lists of
 * strings and logs the calls it gets. Row titles double as instructions, so a title such as
 * "locked" or "tall b" changes the delegate's answer for that row. A typical test fills the lists,
 * makes the table, lets the run loop settle, empties the log, acts, and then compares the log, the
 * shown titles or the pixels. The lists are read live, so a test that changes them must also tell
 * the table.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"

#include "foundation/NSException.h"
#include "foundation/NSRunLoop.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UILabel.h"
#include "uikit/UINib.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewController.h"

#include <algorithm>
#include <cmath>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Gives the vertical extent as "y+height", so a row from 22 to 66 reads "22+44". Horizontal values
// are left out and fractions are cut off, not rounded.
std::string rect(CGRect r)
{
    return std::to_string(int(r.origin.y)) + "+" + std::to_string(int(r.size.height));
}

// Writes the section first, although the index path factory used here takes the row first:
// indexPathForRowInSection(1, 0) reads "0.1". A null path gives "nil", which lets tests compare a
// missing path as text.
std::string path(const Ref<NSIndexPath>& p)
{
    return p ? std::to_string(p->section()) + "." + std::to_string(p->row()) : "nil";
}

// Counts how often cells are made and prepared for reuse.
class CountingCell : public UITableViewCell {
    VX_OBJECT(CountingCell, UITableViewCell)
public:
    explicit CountingCell(Passkey key)
        : UITableViewCell(key)
    {
    }
    static Ref<CountingCell> initWithStyleReuseIdentifier(UITableViewCellStyle style, const std::string& id)
    {
        // Cells the table makes from the registered class are counted here too, which the reuse
        // tests rely on.
        ++s_made;
        return makeCell<CountingCell>(style, id);
    }
    void prepareForReuse() override
    {
        // A cell fresh from its initializer has not passed through here, so ten new cells that are
        // later reused once give ten, not twenty.
        ++s_prepared;
        UITableViewCell::prepareForReuse();
    }
    // The counters are shared by the whole process and outlive a single test, so the fixture's
    // SetUp sets them back to zero.
    static inline int s_made = 0;
    static inline int s_prepared = 0;
};

// A data source and delegate over a list of sections of row titles.
class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
    VX_OBJECT(Rows, NSObject)
public:
    explicit Rows(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<Rows> init() { return make<Rows>(); }

    int32_t numberOfSectionsInTableView(const Ref<UITableView>&) override { return int32_t(sections.size()); }
    // The section is not range checked: it must be below the count returned by
    // numberOfSectionsInTableView.
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t s) override
    {
        return int32_t(sections[s].size());
    }
    // Counts the request, gets a cell by one of two routes, remembers it and fills in its title.
    // The request count therefore tells how many rows the table asked for, while
    // CountingCell::s_made tells how many cells had to be built for them.
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(
        const Ref<UITableView>& table, const Ref<NSIndexPath>& ip) override
    {
        ++cellRequests;
        auto cell = makesItsOwnCells ? CountingCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "Row")
                                     : table->dequeueReusableCellWithIdentifierForIndexPath("Row", ip);
        // Held weakly, so that recording a cell does not keep it alive; the pool test counts the
        // entries that have not expired. A dequeued cell may be entered more than once.
        made.push_back(cell);
        // Set on every request, because a reused cell still carries the title of the row it showed
        // before.
        cell->textLabel()->setText(sections[ip->section()][ip->row()]);
        return cell;
    }
    // A data source may make a new cell for each row instead of dequeuing one; every cell
    // handed out is remembered.
    bool makesItsOwnCells { false };
    std::vector<Weak<UITableViewCell>> made;
    // The list may be shorter than the sections. A missing entry and an empty string both mean no
    // title, so headers of { "First" } with two sections titles section 0 alone.
    std::optional<std::string> tableViewTitleForHeaderInSection(const Ref<UITableView>&, int32_t s) override
    {
        if (s < int32_t(headers.size()) && !headers[s].empty())
            return headers[s];
        return std::nullopt;
    }
    std::optional<std::string> tableViewTitleForFooterInSection(const Ref<UITableView>&, int32_t s) override
    {
        if (s < int32_t(footers.size()) && !footers[s].empty())
            return footers[s];
        return std::nullopt;
    }
    // Sections beyond the end of the list have no view of their own, and the null answer leaves
    // the header to the title or the table's default.
    Ref<UIView> tableViewViewForHeaderInSection(const Ref<UITableView>&, int32_t s) override
    {
        return s < int32_t(headerViews.size()) ? headerViews[s] : nullptr;
    }
    // A title that starts with "tall" makes a row of 100 points; for other rows no value is given
    // and the table uses its own row height, 44 points in these tests. The counter shows when the
    // table measures again.
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(
        const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        ++heightRequests;
        const std::string& title = sections[ip->section()][ip->row()];
        // rfind with position 0 can match at the start of the string and nowhere else, so it
        // serves as a prefix test: "tall b" matches, "b tall" does not.
        return title.rfind("tall", 0) == 0 ? std::optional<CGFloat>(100) : std::nullopt;
    }
    void tableViewWillDisplayCellForRowAtIndexPath(
        const Ref<UITableView>&, const Ref<UITableViewCell>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("willDisplay " + path(ip));
    }
    void tableViewDidEndDisplayingCellForRowAtIndexPath(
        const Ref<UITableView>&, const Ref<UITableViewCell>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("didEndDisplaying " + path(ip));
    }
    // Logs first and decides afterwards, so a refused row still leaves a "willSelect" entry with
    // no "didSelect" after it. "to top" answers with row 0 of the same section, "locked" refuses
    // with null, and other titles accept the row as asked.
    Ref<NSIndexPath> tableViewWillSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("willSelect " + path(ip));
        const std::string& title = sections[ip->section()][ip->row()];
        if (title == "to top")
            return NSIndexPath::indexPathForRowInSection(0, ip->section());
        return title == "locked" ? nullptr : ip;
    }
    // Null refuses the deselection of a "kept" row. Nothing is logged here, so the expected logs
    // show deselection through "didDeselect" alone.
    Ref<NSIndexPath> tableViewWillDeselectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        return sections[ip->section()][ip->row()] == "kept" ? nullptr : ip;
    }
    void tableViewDidSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("didSelect " + path(ip));
    }
    void tableViewDidDeselectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("didDeselect " + path(ip));
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        log.add("accessoryButtonTapped " + path(ip));
    }
    // Plays the part of an app that deletes a row on request; editing styles other than delete are
    // ignored.
    void tableViewCommitEditingStyleForRowAtIndexPath(
        const Ref<UITableView>& table, UITableViewCellEditingStyle style, const Ref<NSIndexPath>& ip) override
    {
        if (style != UITableViewCellEditingStyleDelete)
            return;
        auto& rows = sections[ip->section()];
        // The data must shrink before the table is told. The table compares its old count with the
        // data source's new one, and a deletion announced while the row is still in the list would
        // be refused as inconsistent.
        rows.erase(rows.begin() + ip->row());
        table->deleteRowsAtIndexPathsWithRowAnimation({ ip }, UITableViewRowAnimationFade);
    }
    // A row whose title starts with "flush" answers false and keeps its content in place while the
    // table edits.
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        return sections[ip->section()][ip->row()].rfind("flush", 0) != 0;
    }
    bool respondsToMoveRow() const override { return true; }
    void tableViewMoveRowAtIndexPathToIndexPath(
        const Ref<UITableView>&, const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& to) override
    {
        // Copied out before the erase, which destroys the string in the list.
        auto title = sections[from->section()][from->row()];
        sections[from->section()].erase(sections[from->section()].begin() + from->row());
        // The insertion happens after the removal, so the target row counts positions in the
        // shortened list. Moving r0 to row 2 of r0 to r4 first leaves r1, r2, r3, r4 and then
        // gives r1, r2, r0, r3, r4.
        sections[to->section()].insert(sections[to->section()].begin() + to->row(), title);
    }
    // Decides where a dragged row may land. A proposal in another section becomes row 0 of the
    // row's own section: from 1.1 with 0.1 proposed, the answer is 1.0.
    Ref<NSIndexPath> tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        const Ref<UITableView>&, const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& proposed) override
    {
        // Rows stay in their own section.
        if (proposed->section() != from->section())
            return NSIndexPath::indexPathForRowInSection(0, from->section());
        return proposed;
    }

    std::vector<std::string> sectionIndexTitlesForTableView(const Ref<UITableView>&) override { return indexTitles; }
    // Logs the title with its position, then maps it to a section. Most titles map to their own
    // position, "#" goes to section 0, and "?" answers 99, a section the index test does not have,
    // to see how the table takes an answer out of range.
    int32_t tableViewSectionForSectionIndexTitleAtIndex(
        const Ref<UITableView>&, const std::string& title, int32_t index) override
    {
        log.add("index " + title + " " + std::to_string(index));
        return title == "?" ? 99 : title == "#" ? 0 : index;
    }

    // Indexed by section, then by row. Changing this does not reach the table until it reloads or
    // is given matching updates.
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> headers;
    std::vector<std::string> footers;
    // These hold strong references, so a header view stays alive here even when the table has let
    // go of it.
    std::vector<Ref<UIView>> headerViews;
    std::vector<std::string> indexTitles;
    // The two counters run on from the start of the test; a test that wants the requests of one
    // step sets them to zero just before it.
    int cellRequests { 0 };
    int heightRequests { 0 };
    EventRecorder log;
};

// Makes titles that carry their own starting position, so numbered("r", 3) gives r0, r1, r2 and a
// moved or reused row can be recognised by its text.
std::vector<std::string> numbered(const std::string& prefix, int count)
{
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(prefix + std::to_string(i));
    return rows;
}

// Gives each test its own key window and its own empty data source. Tests fill m_rows first and
// then call makeTable, since the table may ask for its counts from then on.
class UITableViewTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        // The statics keep their values from earlier tests in the same process, and the reuse
        // checks compare against exact totals.
        CountingCell::s_made = CountingCell::s_prepared = 0;
        m_window = makeKeyWindow();
        m_rows = Rows::init();
    }

    // Makes a table 320 points wide and 400 high at the window's origin, so that window and table
    // coordinates agree while it is not scrolled. The taps at fixed points in several tests depend
    // on that.
    Ref<UITableView> makeTable(UITableViewStyle style = UITableViewStylePlain)
    {
        auto table = UITableView::initWithFrameStyle(CGRectMake(0, 0, 320, 400), style);
        // The identifier must be the "Row" that the data source dequeues with; an identifier with
        // no registration throws there.
        table->registerClassForCellReuseIdentifier<CountingCell>("Row");
        table->setDataSource(m_rows.get(), m_rows);
        table->setTableDelegate(m_rows.get(), m_rows);
        m_window->addSubview(table);
        return table;
    }

    // Lists the rows on screen as "section.row=title", for example "0.1=c". It reads the text from
    // the cells rather than from the data source, so a stale cell shows up. Each visible path must
    // have a cell, as the result is used without a null check.
    std::vector<std::string> shownTitles(const Ref<UITableView>& table)
    {
        std::vector<std::string> titles;
        for (const auto& ip : table->indexPathsForVisibleRows())
            titles.push_back(path(ip) + "=" + table->cellForRowAtIndexPath(ip)->textLabel()->text());
        return titles;
    }

    Ref<UIWindow> m_window;
    Ref<Rows> m_rows;
};

// A table screen that sizes its rows itself.
class TallRowsController : public UITableViewController {
    VX_OBJECT(TallRowsController, UITableViewController)
public:
    explicit TallRowsController(Passkey key)
        : UITableViewController(key)
    {
    }
    static Ref<TallRowsController> init() { return makeTableController<TallRowsController>(UITableViewStylePlain); }
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t) override { return 3; }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override
    {
        return 100;
    }
};

TEST_F(UITableViewTest, ATableScreenIsItsTablesDelegate)
{
    auto controller = TallRowsController::init();
    auto table = controller->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->tableDelegate(), static_cast<UITableViewDelegate*>(controller.get()));
    table->setFrame(CGRectMake(0, 0, 320, 400));
    m_window->addSubview(table);
    table->layoutIfNeeded();
    // With 100-point rows the second row starts at 100; had the controller not been asked, the
    // default height would put it at 44.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)).origin.y, 100);
}

// Follows a hundred-row table through first display, a scroll by two screens and a reload,
// comparing the requests made with the cells built.
TEST_F(UITableViewTest, AsksForVisibleCellsOnlyAndReusesThem)
{
    m_rows->sections = { numbered("r", 100) };
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    // 400 points of 44-point rows: rows 0 to 9.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(m_rows->cellRequests, 10);
    // The full height, 100 rows of 44 points, is known although cells exist for ten of them.
    EXPECT_EQ(table->contentSize().height, 4400);
    EXPECT_NE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(9, 0)), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(50, 0)), nullptr);
    // The reference is kept across the scroll below, to show that this very cell object comes back
    // under another row.
    auto firstCell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
    EXPECT_EQ(path(table->indexPathForCell(firstCell)), "0.0");

    // Taking the log also empties it, so the entries checked after the scroll do not include those
    // of the first display.
    m_rows->log.take();
    // Row 20 starts at 880 and the view then ends at 1280. Row 29 spans 1276 to 1320 and is still
    // partly visible, so the rows shown are 20 to 29 and none of the first ten remains.
    table->setContentOffset(CGPointMake(0, 44 * 20));
    UIApplicationHost::runUntilIdle();
    EXPECT_EQ(table->indexPathsForVisibleRows().front()->row(), 20);
    EXPECT_EQ(table->indexPathsForVisibleRows().back()->row(), 29);
    // The cells that left were handed out again, prepared for reuse, and no new ones made.
    EXPECT_EQ(CountingCell::s_made, 10);
    EXPECT_EQ(CountingCell::s_prepared, 10);
    // Which of the new rows got this cell is left open: rows 20 to 29 all have titles that start
    // with "r2".
    EXPECT_EQ(firstCell->textLabel()->text().substr(0, 2), "r2");
    auto events = m_rows->log.take();
    // The rows that leave are reported before the new ones appear. That order also lets the
    // leaving cells be in the pool by the time the new rows ask for theirs.
    EXPECT_EQ(events.front(), "didEndDisplaying 0.0");
    EXPECT_EQ(events.back(), "willDisplay 0.29");

    // Reloading asks again for what is on screen only.
    m_rows->cellRequests = 0;
    table->reloadData();
    UIApplicationHost::runUntilIdle();
    EXPECT_EQ(m_rows->cellRequests, 10);
    EXPECT_EQ(CountingCell::s_made, 10);
}

// The cells that leave the screen are kept for reuse, but no more for an identifier than the
// table has had on screen at once: a data source that makes a new cell for each row, never
// dequeuing, does not leave every cell it made piling up in the table over reloads and scrolls,
// and one that dequeues still gets back the cells that left.
TEST_F(UITableViewTest, KeepsForReuseNoMoreCellsThanItHasShownAtOnce)
{
    m_rows->sections = { numbered("r", 100) };
    // From here on each request builds a new cell and nothing is dequeued, so the cells that leave
    // the screen can only pile up or be dropped.
    m_rows->makesItsOwnCells = true;
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    const size_t shown = table->visibleCells().size();
    ASSERT_EQ(shown, 10u);
    // Odd passes reload in place and even passes jump to another part of the table.
    for (int pass = 0; pass < 40; ++pass) {
        if (pass % 2)
            table->reloadData();
        else
            table->setContentOffset(CGPointMake(0, 44 * ((pass * 7) % 90)));
        UIApplicationHost::runUntilIdle();
    }
    // Counts the cells that something still owns. In this phase each entry in the list is a
    // different cell, so none is counted twice.
    auto alive = [&] {
        return size_t(std::count_if(m_rows->made.begin(), m_rows->made.end(),
            [](const Weak<UITableViewCell>& cell) { return !cell.expired(); }));
    };
    // Guards the check below against passing for lack of cells. The first display makes 10, twenty
    // reloads make 200 and the nineteen jumps that change the offset make 190, about 400 in all.
    EXPECT_GT(m_rows->made.size(), 300u);
    // Ten cells on screen and at most ten waiting in the pool.
    EXPECT_LE(alive(), 2 * shown) << "cells kept of " << m_rows->made.size() << " made";

    // Back to dequeuing: the ten requests of the next reload must be met from existing cells,
    // which shows that the limit on the pool does not leave it empty.
    m_rows->makesItsOwnCells = false;
    const int madeBefore = CountingCell::s_made;
    table->reloadData();
    UIApplicationHost::runUntilIdle();
    EXPECT_EQ(CountingCell::s_made, madeBefore) << "the reload made cells although the pool held some";
}

// Checks the stacked rectangles of two sections in both styles, then how a point maps to a row,
// how a header draws its title, and what happens to that header on scrolling.
TEST_F(UITableViewTest, LaysOutSectionsHeadersAndRowHeights)
{
    struct Case {
        const char* name;
        UITableViewStyle style;
        std::vector<std::string> expected; // header 0, row 0.0, row 0.1, footer 0, header 1, row 1.0
        const char* title; // as shown
    };
    // A grouped table's titled header has room for its capitals; an untitled one is a gap.
    const std::vector<Case> cases = {
        { "plain", UITableViewStylePlain, { "0+22", "22+44", "66+100", "166+0", "166+0", "166+44" }, "First" },
        { "grouped", UITableViewStyleGrouped, { "0+40", "40+44", "84+100", "184+10", "194+10", "204+44" }, "FIRST" },
    };
    // Section 1 has no title and neither section has a footer. In the plain style those parts take
    // no height, so row 1.0 starts at 166 where row 0.1 ends. The grouped style puts 10 points for
    // the footer and 10 for the header there, so 184 becomes 204.
    m_rows->sections = { { "a", "tall b" }, { "c" } };
    m_rows->headers = { "First" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = makeTable(c.style);
        // The rectangles are asked for without running the loop first, so the table has to work
        // out its geometry on demand.
        std::vector<std::string> rects = {
            rect(table->rectForHeaderInSection(0)),
            rect(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0))),
            rect(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0))),
            rect(table->rectForFooterInSection(0)),
            rect(table->rectForHeaderInSection(1)),
            rect(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 1))),
        };
        EXPECT_THAT(rects, ElementsAreArray(c.expected));
        CGRect row = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0));
        // One point above the lower edge of row 0.1 still belongs to it, and a point far below the
        // content belongs to no row.
        EXPECT_EQ(path(table->indexPathForRowAtPoint(CGPointMake(10, CGRectGetMaxY(row) - 1))), "0.1");
        EXPECT_EQ(path(table->indexPathForRowAtPoint(CGPointMake(10, 2000))), "nil");
        auto header = std::dynamic_pointer_cast<UILabel>(table->headerViewForSection(0));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), c.title);
        {
            // The title lines up with the cells' content, 15 points in, not at the table's edge.
            auto context = UIGraphicsCreateImageContext(header->bounds().size, false, 1);
            ASSERT_TRUE(context);
            // Drawing goes to the context on top of the stack, so the push must be matched by the
            // pop below or later drawing would land in this image.
            UIGraphicsPushContext(context);
            header->drawRect(header->bounds());
            UIGraphicsPopContext();
            auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
            size_t perRow = CGBitmapContextGetBytesPerRow(context);
            // The leftmost column with any ink. If nothing is drawn it keeps this largest value,
            // which passes the lower bound but fails the upper one, so a blank header is not
            // accepted.
            size_t firstInk = SIZE_MAX;
            for (size_t y = 0; y < CGBitmapContextGetHeight(context); ++y)
                for (size_t x = 0; x < CGBitmapContextGetWidth(context); ++x)
                    if (data[y * perRow + x * 4 + 3] != 0)
                        firstInk = std::min(firstInk, x);
            EXPECT_GE(firstInk, 15u);
            EXPECT_LT(firstInk, 30u);
        }
        // Scrolled into the section, a plain header stays at the top; a grouped one scrolls away.
        table->setContentOffset(CGPointMake(0, 60));
        auto scrolled = table->headerViewForSection(0);
        if (c.style == UITableViewStylePlain)
            EXPECT_EQ(rect(scrolled->frame()), "60+22");
        else
            EXPECT_EQ(scrolled, nullptr);
        // The next case puts its table at the same place in the same window, with the same data
        // source.
        table->removeFromSuperview();
    }
}

TEST_F(UITableViewTest, SeveralPinnedHeadersSettleAboveTheCellsInSectionOrder)
{
    // Three short sections with headers, all on screen at once: each layout pass places the
    // headers, and that must not ask for yet another pass.
    m_rows->sections = { { "a" }, { "b" }, { "c" } };
    m_rows->headers = { "A", "B", "C" };
    auto table = makeTable();
    // Run-loop passes until nothing is pending, at most 20.
    auto passesToSettle = [] {
        int passes = 0;
        while (NSRunLoop::mainRunLoop()->hasPendingWorkInMode(NSDefaultRunLoopMode) && passes < 20) {
            runOnePass();
            ++passes;
        }
        return passes;
    };
    EXPECT_LT(passesToSettle(), 20);
    const auto& views = table->subviews();
    // Checked first because the size is unsigned: with fewer than three subviews the subtraction
    // below would wrap round to a huge index.
    ASSERT_GE(views.size(), 3u);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(views[views.size() - 3 + size_t(s)], table->headerViewForSection(s)) << "section " << s;

    // Scrolling re-lays the cells under the headers without reordering them again.
    table->setContentOffset(CGPointMake(0, 1));
    EXPECT_LT(passesToSettle(), 20);
}

// Runs a mixed batch of updates, then an empty batch, then a single update that does not match the
// data.
TEST_F(UITableViewTest, BatchedUpdatesKeepSurvivingCellsAndAskHeightsAgain)
{
    m_rows->sections = { { "a", "b", "c", "d" } };
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    // The cells are kept so that the checks afterwards can compare objects and not just titles.
    auto cellB = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0));
    auto cellD = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(3, 0));
    table->selectRowAtIndexPathAnimatedScrollPosition(
        NSIndexPath::indexPathForRowInSection(3, 0), false, UITableViewScrollPositionNone);

    // Delete "a" (old row 0), insert "new" at new row 1, reload "c" (old row 2).
    m_rows->sections = { { "b", "new", "c!", "d" } };
    m_rows->heightRequests = 0;
    m_rows->cellRequests = 0;
    table->clearRecordedUpdates();
    table->beginUpdates();
    table->deleteRowsAtIndexPathsWithRowAnimation(
        { NSIndexPath::indexPathForRowInSection(0, 0) }, UITableViewRowAnimationLeft);
    table->insertRowsAtIndexPathsWithRowAnimation(
        { NSIndexPath::indexPathForRowInSection(1, 0) }, UITableViewRowAnimationFade);
    table->reloadRowsAtIndexPathsWithRowAnimation(
        { NSIndexPath::indexPathForRowInSection(2, 0) }, UITableViewRowAnimationNone);
    // Inside the pair the updates are only collected; nothing is measured until endUpdates.
    EXPECT_EQ(m_rows->heightRequests, 0);
    table->endUpdates();

    // One question for each of the four rows of the new arrangement, not one round for each
    // update.
    EXPECT_EQ(m_rows->heightRequests, 4);
    EXPECT_EQ(m_rows->cellRequests, 2); // the inserted row and the reloaded one
    EXPECT_THAT(shownTitles(table), ElementsAre("0.0=b", "0.1=new", "0.2=c!", "0.3=d"));
    // "b" moved from row 1 to row 0 and keeps the same cell object, as does "d", which also keeps
    // its selection.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)), cellB);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(3, 0)), cellD);
    EXPECT_EQ(path(table->indexPathForSelectedRow()), "0.3");
    const auto& updates = table->recordedUpdates();
    // The updates are recorded in the order of the calls, each with its own animation.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].kind, UITableViewRecordedUpdate::Kind::DeleteRows);
    EXPECT_EQ(updates[0].animation, UITableViewRowAnimationLeft);
    EXPECT_EQ(updates[1].kind, UITableViewRecordedUpdate::Kind::InsertRows);
    EXPECT_EQ(updates[1].animation, UITableViewRowAnimationFade);

    // An empty begin/end pair asks the heights again.
    m_rows->heightRequests = 0;
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(m_rows->heightRequests, 4);

    // Counts that disagree with the updates are refused, and the table reloads instead.
    m_rows->sections = { { "b", "new", "c!", "d", "e" } };
    try {
        table->deleteRowsAtIndexPathsWithRowAnimation(
            { NSIndexPath::indexPathForRowInSection(0, 0) }, UITableViewRowAnimationFade);
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "an inconsistent update was accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInternalInconsistencyException);
        EXPECT_NE(e.reason().find("invalid number of rows in section 0"), std::string::npos) << e.reason();
    }
    // The exception does not leave the table on its old counts: it has taken up the data source's
    // five rows, the new last one included.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(shownTitles(table).back(), "0.4=e");
}

TEST_F(UITableViewTest, EditingDeletesAndMovesThroughTheDataSource)
{
    m_rows->sections = { { "a", "b", "c" }, { "x", "y" } };
    auto table = makeTable();
    table->setEditing(true);
    UIApplicationHost::runUntilIdle();
    EXPECT_TRUE(table->visibleCells().front()->isEditing());

    // Passes through the data source's commit method, which erases "b" and then tells the table to
    // delete the row.
    EXPECT_TRUE(table->userCommitDeleteOfRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)));
    EXPECT_THAT(shownTitles(table), ElementsAre("0.0=a", "0.1=c", "1.0=x", "1.1=y"));

    struct Case {
        const char* name;
        Ref<NSIndexPath> from, proposed;
        const char* landed;
        std::vector<std::string> shown;
    };
    // The cases share one table, and each starts from the arrangement the one before left. Section
    // 1 begins as x, y; the redirected move turns it into y, x. The last case moves y from row 0
    // towards row 9, which becomes row 1, the last place, and restores x, y.
    const std::vector<Case> cases = {
        { "within a section", NSIndexPath::indexPathForRowInSection(0, 0), NSIndexPath::indexPathForRowInSection(1, 0),
            "0.1", { "0.0=c", "0.1=a", "1.0=x", "1.1=y" } },
        { "redirected back to its own section", NSIndexPath::indexPathForRowInSection(1, 1),
            NSIndexPath::indexPathForRowInSection(1, 0), "1.0", { "0.0=c", "0.1=a", "1.0=y", "1.1=x" } },
        { "past the end is clamped", NSIndexPath::indexPathForRowInSection(0, 1),
            NSIndexPath::indexPathForRowInSection(9, 1), "1.1", { "0.0=c", "0.1=a", "1.0=x", "1.1=y" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value is the place where the row landed, after the delegate's redirection and
        // the clamping, so it may differ from the proposal.
        EXPECT_EQ(path(table->userMoveRowAtIndexPathToProposedIndexPath(c.from, c.proposed)), c.landed);
        EXPECT_THAT(shownTitles(table), ElementsAreArray(c.shown));
    }
}

// While the table edits, a row's content moves right to make room for its editing control,
// unless the delegate keeps the row flush.
TEST_F(UITableViewTest, EditingIndentsTheRowsTheDelegateDoesNotKeepFlush)
{
    m_rows->sections = { { "indented", "flush" } };
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    // Measures the label's left edge from the cell's own, both in window coordinates. A shift of
    // the whole cell would cancel out, leaving just the movement of the content within it.
    auto textLeft = [&](int32_t row) {
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        return ScreenProbe::frameInWindow(cell->textLabel()).origin.x - ScreenProbe::frameInWindow(cell).origin.x;
    };
    // Taken before editing starts, so the checks depend on the 38-point shift and not on where the
    // text normally begins.
    CGFloat flat = textLeft(0);
    EXPECT_EQ(textLeft(1), flat);
    table->setEditing(true);
    UIApplicationHost::runUntilIdle();
    EXPECT_EQ(textLeft(0), flat + 38);
    EXPECT_EQ(textLeft(1), flat);
}

// The grip of a movable row shows while the table edits; dragging it carries the row to the
// place under it, through the data source.
TEST_F(UITableViewTest, DraggingTheReorderGripMovesTheRow)
{
    m_rows->sections = { numbered("r", 5), { "x" } };
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    // The strip where the grip is expected: the last 38 points of the row, kept 2 points away from
    // its upper and lower edges so that a separator is not taken for a grip.
    auto gripOf = [&](int32_t row) {
        CGRect frame
            = ScreenProbe::frameInWindow(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
        return CGRectMake(CGRectGetMaxX(frame) - 38, CGRectGetMinY(frame) + 2, 38, frame.size.height - 4);
    };
    // A new probe is made for each look, because a probe keeps the picture it has taken until it
    // is refreshed.
    EXPECT_FALSE(ScreenProbe().drawsInside(gripOf(0))) << "not editing";
    table->setEditing(true);
    UIApplicationHost::runUntilIdle();
    EXPECT_TRUE(ScreenProbe().drawsInside(gripOf(0)));

    struct Case {
        const char* name;
        int32_t row;
        CGFloat drag;
        std::vector<std::string> rows;
    };
    // The drags build on one another. The touch starts at the row's middle, so r0 dragged by 98
    // from 22 ends at 120, inside row 2, which spans 88 to 132. The 15-point drag goes from 66 to
    // 81 and stays within row 1. The last one ends at 330, below the first section's end at 220,
    // so the delegate sends r4 to row 0.
    const Case cases[] = {
        { "down two rows", 0, 2 * 44 + 10, { "r1", "r2", "r0", "r3", "r4" } },
        { "up one row", 3, -44 - 10, { "r1", "r2", "r3", "r0", "r4" } },
        { "a short drag stays", 1, 15, { "r1", "r2", "r3", "r0", "r4" } },
        { "beyond its section, redirected to the section's top", 4, 3 * 44, { "r4", "r1", "r2", "r3", "r0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect grip = gripOf(c.row);
        CGPoint start = CGPointMake(CGRectGetMidX(grip), CGRectGetMidY(grip));
        auto touch = UIApplicationHost::touchDown(start);
        // The finger travels in four equal steps, as a real drag would: 98 points arrive as 24.5,
        // 49, 73.5 and 98.
        for (int step = 1; step <= 4; ++step)
            UIApplicationHost::touchMove(touch, CGPointMake(start.x, start.y + c.drag * step / 4));
        UIApplicationHost::touchUp(touch);
        UIApplicationHost::runUntilIdle();
        EXPECT_EQ(m_rows->sections[0], c.rows);
        // The same movement elsewhere on the row would be a scroll, so an unchanged offset shows
        // that the grip took the touch.
        EXPECT_EQ(table->contentOffset().y, 0) << "the table did not scroll";
        // The data source and the screen could disagree after a move, so the cells are checked for
        // both title and resting place.
        for (int32_t row = 0; row < 5; ++row) {
            auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
            EXPECT_EQ(cell->textLabel()->text(), c.rows[row]);
            EXPECT_EQ(cell->frame().origin.y, row * 44);
        }
    }
}

// Standard accessories are drawn in the room kept for them on the right of the row.
TEST_F(UITableViewTest, StandardAccessoriesDraw)
{
    m_rows->sections = { { "none", "disclosure", "detail", "check", "detail disclosure" } };
    auto table = makeTable();
    // In the order of the titles above. Row 0 has no accessory and serves as the counterexample.
    const UITableViewCellAccessoryType types[] = { UITableViewCellAccessoryNone,
        UITableViewCellAccessoryDisclosureIndicator, UITableViewCellAccessoryDetailButton,
        UITableViewCellAccessoryCheckmark, UITableViewCellAccessoryDetailDisclosureButton };
    std::vector<Ref<UITableViewCell>> cells;
    for (int32_t row = 0; row < 5; ++row) {
        cells.push_back(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
        cells.back()->setAccessoryType(types[row]);
    }
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    for (int32_t row = 0; row < 5; ++row) {
        SCOPED_TRACE(cells[row]->textLabel()->text());
        CGRect frame = ScreenProbe::frameInWindow(cells[row]);
        // The last 33 points of the row, kept off its upper and lower edges so that separators do
        // not count as drawing.
        CGRect room = CGRectMake(CGRectGetMaxX(frame) - 33, CGRectGetMinY(frame) + 2, 33, frame.size.height - 4);
        EXPECT_EQ(probe.drawsInside(room), types[row] != UITableViewCellAccessoryNone);
        // The content view must end before the accessory's room: at 287 or less in a row 320
        // points wide. Row 0 has nothing to make room for and may use the full width.
        EXPECT_LE(CGRectGetMaxX(cells[row]->contentView()->frame()), frame.size.width - (row ? 33 : 0));
    }
}

// A detail disclosure button shows the "i" mark in the tint colour with the grey chevron beside
// it; while a cell edits, its editing accessory shows in place of its accessory.
TEST_F(UITableViewTest, DetailDisclosureAndEditingAccessoriesDraw)
{
    // A known ground, so that the pixels counted below come from the accessories.
    m_window->setBackgroundColor(UIColor::whiteColor());
    struct Case {
        const char* name;
        UITableViewCellAccessoryType accessory;
        UITableViewCellAccessoryType editingAccessory;
        bool editing;
        bool mark; // the "i" in the tint colour
        bool chevron; // the grey chevron
    };
    // In the last two cases the ordinary accessory is a disclosure indicator. It must give way to
    // the editing accessory, and if that is none, nothing is shown in its place.
    const Case cases[] = {
        { "detail disclosure", UITableViewCellAccessoryDetailDisclosureButton, UITableViewCellAccessoryNone, false,
            true, true },
        { "detail", UITableViewCellAccessoryDetailButton, UITableViewCellAccessoryNone, false, true, false },
        { "disclosure", UITableViewCellAccessoryDisclosureIndicator, UITableViewCellAccessoryNone, false, false, true },
        { "editing, detail disclosure", UITableViewCellAccessoryDisclosureIndicator,
            UITableViewCellAccessoryDetailDisclosureButton, true, true, true },
        { "editing, no accessory", UITableViewCellAccessoryDisclosureIndicator, UITableViewCellAccessoryNone, true,
            false, false },
    };
    std::vector<Ref<UITableViewCell>> cells;
    for (const auto& c : cases) {
        auto cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, {});
        // The cells stand in the window without a table. The number already made sets the
        // position, so they start at 20, 80, 140 and so on, with 16 points between neighbours.
        cell->setFrame(CGRectMake(0, 20 + 60 * CGFloat(cells.size()), 320, 44));
        cell->setAccessoryType(c.accessory);
        cell->setEditingAccessoryType(c.editingAccessory);
        cell->setEditing(c.editing);
        m_window->addSubview(cell);
        cells.push_back(cell);
    }
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    const ScreenProbe::Colour tint { 0, 122, 255 }, grey { 199, 199, 204 };
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        CGRect frame = ScreenProbe::frameInWindow(cells[i]);
        CGRect right = CGRectMake(CGRectGetMaxX(frame) - 80, CGRectGetMinY(frame), 80, frame.size.height);
        // More than 8 matching pixels count as drawn, so a few stray ones at the edges of other
        // shapes do not.
        EXPECT_EQ(probe.pixelsOfColour(right, tint, 60) > 8, cases[i].mark);
        EXPECT_EQ(probe.pixelsOfColour(right, grey, 16) > 8, cases[i].chevron);
        if (cases[i].mark && cases[i].chevron) {
            // The chevron at the right margin, the mark to its left.
            CGRect chevronRoom = CGRectMake(CGRectGetMaxX(frame) - 30, CGRectGetMinY(frame), 30, frame.size.height);
            EXPECT_GT(probe.pixelsOfColour(chevronRoom, grey, 16), 8u);
            EXPECT_EQ(probe.pixelsOfColour(chevronRoom, tint, 60), 0u);
        }
    }
}

// The standard styles centre their text vertically in the row, as the accessory on the right is:
// a title alone in the middle, a title with a subtitle as one block in the middle.
TEST_F(UITableViewTest, StandardStylesCentreTheirTextInTheRow)
{
    m_window->setBackgroundColor(UIColor::whiteColor());
    struct Case {
        const char* name;
        UITableViewCellStyle style;
        const char* detail; // shown in red
        CGFloat height;
    };
    // An empty detail and a null one differ: the empty string is set on the label, while null
    // leaves the label untouched. The default style must use null because it has no detail label
    // to set.
    const Case cases[] = {
        { "subtitle style, no subtitle", UITableViewCellStyleSubtitle, "", 44 },
        { "subtitle style, no subtitle, tall row", UITableViewCellStyleSubtitle, nullptr, 80 },
        { "subtitle style with a subtitle", UITableViewCellStyleSubtitle, "Squawk 7700", 60 },
        { "subtitle style with a subtitle, short row", UITableViewCellStyleSubtitle, "Squawk 7700", 44 },
        { "default style", UITableViewCellStyleDefault, nullptr, 44 },
        { "value style", UITableViewCellStyleValue1, "On", 44 },
    };
    const ScreenProbe::Colour black { 0, 0, 0 }, red { 255, 0, 0 }, grey { 199, 199, 204 };
    std::vector<Ref<UITableViewCell>> cells;
    CGFloat y = 20;
    for (const auto& c : cases) {
        auto cell = UITableViewCell::initWithStyleReuseIdentifier(c.style, {});
        cell->setFrame(CGRectMake(0, y, 320, c.height));
        // Rows of different heights are stacked with 20 points between them, so the first three
        // start at 20, 84 and 184.
        y += c.height + 20;
        cell->textLabel()->setText("Emergencies");
        if (c.detail) {
            cell->detailTextLabel()->setText(c.detail);
            cell->detailTextLabel()->setTextColor(UIColor::redColor());
        }
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        m_window->addSubview(cell);
        cells.push_back(cell);
    }
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        CGRect row = ScreenProbe::frameInWindow(cells[i]);
        // The row is split at 250 points: the text is looked for on the left and the chevron on
        // the right.
        CGRect left = CGRectMake(0, CGRectGetMinY(row), 250, row.size.height);
        CGRect title = probe.boundsOfColour(left, black, 100);
        CGRect chevron = probe.boundsOfColour(CGRectMake(250, CGRectGetMinY(row), 70, row.size.height), grey, 16);
        // A null rectangle means the colour was not found, and its middle would make no sense in
        // the comparisons that follow.
        ASSERT_FALSE(CGRectIsNull(title));
        ASSERT_FALSE(CGRectIsNull(chevron));
        EXPECT_NEAR(CGRectGetMidY(chevron), CGRectGetMidY(row), 1);
        CGRect text = title;
        // Only a subtitle that is present and not empty stands under the title. The value style
        // also has a detail text, but it is no part of a vertical block.
        bool subtitled = cases[i].detail && *cases[i].detail && cases[i].style == UITableViewCellStyleSubtitle;
        if (subtitled) {
            CGRect subtitle = probe.boundsOfColour(left, red, 100);
            ASSERT_FALSE(CGRectIsNull(subtitle));
            EXPECT_GT(CGRectGetMinY(subtitle), CGRectGetMaxY(title)) << "the subtitle under the title";
            // With a subtitle it is the pair that has to be centred, so the title by itself may
            // sit above the middle.
            text = CGRectUnion(title, subtitle);
        }
        EXPECT_GT(CGRectGetMinY(text), CGRectGetMinY(row));
        EXPECT_LT(CGRectGetMaxY(text), CGRectGetMaxY(row));
        // Glyphs sit a little above their line's middle (descenders are rare); a few points of
        // slack, not the ten a title at the row's top is off.
        EXPECT_NEAR(CGRectGetMidY(text), CGRectGetMidY(row), 3)
            << "text " << NSStringFromCGRect(text) << " in row " << NSStringFromCGRect(row);
    }
}

// A section header view with no height of its own takes the table's section header height; a
// grouped footer's title gets the height its wrapped text needs, clear of the row above.
TEST_F(UITableViewTest, SectionHeaderViewsAndGroupedFootersTakeTheirRoom)
{
    m_rows->sections = { numbered("r", 2), numbered("s", 2) };
    auto strip = UIView::initWithFrame(CGRectMake(0, 0, 320, 22));
    strip->setBackgroundColor(UIColor::redColor());
    m_rows->headerViews = { strip };
    auto plain = makeTable();
    UIApplicationHost::runUntilIdle();
    EXPECT_EQ(plain->rectForHeaderInSection(0).size.height, 22);
    EXPECT_EQ(plain->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)).origin.y, 22);
    ScreenProbe probe;
    // The strip covers 320 by 22 points, 7040 in area, and the check asks for 6000, which leaves
    // some room at the edges.
    EXPECT_GT(probe.pixelsOfColour(ScreenProbe::frameInWindow(strip), { 255, 0, 0 }), 300u * 20u);
    plain->removeFromSuperview();

    // Both tables share the data source, so the strip must be gone before the grouped one is made.
    m_rows->headerViews.clear();
    m_rows->footers = { "A footer long enough to wrap over several lines in a table this narrow, as the notes under a "
                        "form often are." };
    auto grouped = makeTable(UITableViewStyleGrouped);
    grouped->setBackgroundColor(UIColor::whiteColor());
    UIApplicationHost::runUntilIdle();
    // Converting to a null view gives window coordinates, which is what the probe works in.
    CGRect footer = grouped->convertRectToView(grouped->rectForFooterInSection(0), nullptr);
    CGRect lastRow = grouped->convertRectToView(
        grouped->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)), nullptr);
    // At least three lines of 15 points, so a footer given the height of a single line fails.
    EXPECT_GE(footer.size.height, 3 * 15);
    // The picture taken above still shows the plain table.
    probe.refresh();
    EXPECT_TRUE(probe.drawsInside(footer));
    // A band from 10 to 2 points above the row's lower edge. It lies below the row's centred title
    // and above the separator, so any ink in it would be the footer's.
    CGRect aboveFooter = CGRectMake(0, CGRectGetMaxY(lastRow) - 10, 320, 8);
    EXPECT_EQ(probe.inkInside(aboveFooter), 0u) << "the footer's text runs into the row above";
    CGRect nextSection = grouped->convertRectToView(grouped->rectForSection(1), nullptr);
    EXPECT_GE(CGRectGetMinY(nextSection), CGRectGetMaxY(footer));
}

// A grouped table's section titles do not look like its rows: small grey capitals in a header
// tall enough for them, just over the section.
TEST_F(UITableViewTest, GroupedSectionTitlesStandApartFromTheRows)
{
    m_rows->sections = { { "Row" }, { "Row" } };
    m_rows->headers = { "Departures", "Arrivals" };
    auto table = makeTable(UITableViewStyleGrouped);
    table->setBackgroundColor(UIColor::whiteColor());
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    const ScreenProbe::Colour grey { 109, 109, 114 };
    for (int32_t section = 0; section < 2; ++section) {
        SCOPED_TRACE(section);
        CGRect header = table->convertRectToView(table->rectForHeaderInSection(section), nullptr);
        EXPECT_GE(header.size.height, 35);
        EXPECT_GT(probe.pixelsOfColour(header, grey, 30), 20u) << "grey title in " << NSStringFromCGRect(header);
        // The rows' text is black, so black in the header would mean the title had been drawn like
        // a row.
        EXPECT_EQ(probe.pixelsOfColour(header, { 0, 0, 0 }, 30), 0u) << "no black text";
        CGRect row = table->convertRectToView(
            table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, section)), nullptr);
        EXPECT_GE(CGRectGetMinY(row), CGRectGetMaxY(header));
    }
}

// On a dark window a grouped table still reads: grey around its sections, white rows with
// dark text, unless the screen chose colours of its own.
TEST_F(UITableViewTest, GroupedTablesDrawAGreyGroundAndWhiteRows)
{
    // Black behind the table makes a ground or a row left undrawn fail, since black is none of the
    // expected backgrounds.
    m_window->setBackgroundColor(UIColor::blackColor());
    m_rows->sections = { { "Units", "Labels" }, { "About" } };
    const ScreenProbe::Colour grey { 239, 239, 244 }, white { 255, 255, 255 }, black { 0, 0, 0 };
    struct Case {
        const char* name;
        Ref<UIColor> ground, row; // set by the screen, or nil
        ScreenProbe::Colour expectedGround, expectedRow;
    };
    const Case cases[] = {
        { "defaults", nullptr, nullptr, grey, white },
        { "the screen's own", UIColor::redColor(), UIColor::blueColor(), { 255, 0, 0 }, { 0, 0, 255 } },
    };
    // Every row of the two sections, as (row, section).
    const std::pair<int32_t, int32_t> rows[] = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = makeTable(UITableViewStyleGrouped);
        if (c.ground)
            table->setBackgroundColor(c.ground);
        // The colour is set on the cells themselves, as a screen would do it, and must survive the
        // table's own white for grouped rows.
        if (c.row) {
            for (auto [row, section] : rows)
                table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, section))
                    ->setBackgroundColor(c.row);
        }
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        // The second header has no title, so it is plain ground, 10 points high, between the two
        // sections.
        CGRect gap = table->convertRectToView(table->rectForHeaderInSection(1), nullptr);
        EXPECT_GT(probe.pixelsOfColour(gap, c.expectedGround, 3), size_t(0.9 * gap.size.width * gap.size.height))
            << "the ground between the sections";
        for (auto [row, section] : rows) {
            // Row and section in one number: 10 stands for row 0 of section 1.
            SCOPED_TRACE(row + 10 * section);
            CGRect frame = table->convertRectToView(
                table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, section)), nullptr);
            // Seven tenths of the area is enough, since the text and the separator take up some of
            // the row.
            EXPECT_GT(
                probe.pixelsOfColour(frame, c.expectedRow, 3), size_t(0.7 * frame.size.width * frame.size.height));
            EXPECT_GT(probe.pixelsOfColour(frame, black, 60), 10u) << "the row's text";
        }
        table->removeFromSuperview();
    }
}

TEST_F(UITableViewTest, TapsSelectThroughTheDelegateAndCodeDoesNot)
{
    m_rows->sections = { { "a", "locked", "c" } };
    auto table = makeTable();
    UIApplicationHost::runUntilIdle();
    m_rows->log.take();

    // With 44-point rows, a height of 20 falls in row 0, 100 in row 2 and 60 in row 1.
    UIApplicationHost::tap(CGPointMake(100, 20));
    UIApplicationHost::tap(CGPointMake(100, 100));
    m_clock.advance(1);
    UIApplicationHost::tap(CGPointMake(100, 60));
    // When the selection moves, the new row is asked about first, then the old one is reported as
    // deselected, and then the new one as selected. The locked row stops after the question, so
    // row 2 stays selected.
    EXPECT_THAT(m_rows->log.take(),
        ElementsAre(
            "willSelect 0.0", "didSelect 0.0", "willSelect 0.2", "didDeselect 0.0", "didSelect 0.2", "willSelect 0.1"));
    EXPECT_EQ(path(table->indexPathForSelectedRow()), "0.2");
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(2, 0))->isSelected());

    // A drag is not a tap.
    auto touch = UIApplicationHost::touchDown(CGPointMake(100, 20));
    UIApplicationHost::touchMove(touch, CGPointMake(100, 120));
    UIApplicationHost::touchUp(touch);
    // Time passes before the log is read, so a selection that came late would still be seen.
    m_clock.advance(2);
    EXPECT_THAT(m_rows->log.take(), ElementsAre());

    // Row 2 is still selected at this point. Code replaces that selection and then clears it
    // without a single call to the delegate.
    table->selectRowAtIndexPathAnimatedScrollPosition(
        NSIndexPath::indexPathForRowInSection(0, 0), false, UITableViewScrollPositionNone);
    table->deselectRowAtIndexPathAnimated(NSIndexPath::indexPathForRowInSection(0, 0), false);
    EXPECT_THAT(m_rows->log.take(), ElementsAre());
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
}

// A tap on a row's detail button goes to the delegate as a tap on the accessory button and does
// not select the row; the rest of the row, a detail disclosure's chevron included, selects it.
TEST_F(UITableViewTest, TappingADetailButtonReachesTheDelegateInsteadOfSelecting)
{
    m_rows->sections = { { "detail disclosure", "detail", "disclosure" } };
    auto table = makeTable();
    table->setBackgroundColor(UIColor::whiteColor());
    const UITableViewCellAccessoryType types[] = { UITableViewCellAccessoryDetailDisclosureButton,
        UITableViewCellAccessoryDetailButton, UITableViewCellAccessoryDisclosureIndicator };
    for (int32_t row = 0; row < 3; ++row)
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0))->setAccessoryType(types[row]);
    UIApplicationHost::runUntilIdle();
    m_rows->log.take();
    ScreenProbe probe;
    const ScreenProbe::Colour tint { 0, 122, 255 }, grey { 199, 199, 204 };
    // The right end of a row, where the accessory marks are looked for by colour. The tap points
    // come from the marks found there, so they follow the drawing instead of assuming a layout.
    auto rightOf = [&](int32_t row) {
        CGRect frame
            = ScreenProbe::frameInWindow(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
        // Clear of the separators at the rows' edges.
        return CGRectMake(CGRectGetMaxX(frame) - 80, CGRectGetMinY(frame) + 4, 80, frame.size.height - 8);
    };
    auto middle = [](CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); };
    CGRect mark0 = probe.boundsOfColour(rightOf(0), tint, 60), mark1 = probe.boundsOfColour(rightOf(1), tint, 60);
    CGRect chevron0 = probe.boundsOfColour(rightOf(0), grey, 16), chevron2 = probe.boundsOfColour(rightOf(2), grey, 16);
    // A mark that was not found gives a null rectangle, whose middle would send the tap to a
    // meaningless place.
    ASSERT_FALSE(CGRectIsNull(mark0) || CGRectIsNull(mark1) || CGRectIsNull(chevron0) || CGRectIsNull(chevron2));

    struct Case {
        const char* name;
        CGPoint point;
        std::vector<std::string> heard;
    };
    // The taps share one table, so the selection carries over. The accessory taps select nothing,
    // which is why the chevron's tap reports no deselection, while the two after it each deselect
    // the row before. The tap 4 points up and left of the mark shows that the button takes touches
    // beyond its drawing.
    const Case cases[] = {
        { "the mark of a detail disclosure button", middle(mark0), { "accessoryButtonTapped 0.0" } },
        { "beside the mark", CGPointMake(CGRectGetMinX(mark0) - 4, CGRectGetMinY(mark0) - 4),
            { "accessoryButtonTapped 0.0" } },
        { "the mark of a detail button", middle(mark1), { "accessoryButtonTapped 0.1" } },
        { "a detail disclosure's chevron", middle(chevron0), { "willSelect 0.0", "didSelect 0.0" } },
        { "the title of a row with a detail button", CGPointMake(40, CGRectGetMidY(mark1)),
            { "willSelect 0.1", "didDeselect 0.0", "didSelect 0.1" } },
        { "a disclosure indicator", middle(chevron2), { "willSelect 0.2", "didDeselect 0.1", "didSelect 0.2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplicationHost::tap(c.point);
        // A second passes before the log is taken, which also keeps one tap apart in time from the
        // next.
        m_clock.advance(1);
        EXPECT_THAT(m_rows->log.take(), ElementsAreArray(c.heard));
    }
    EXPECT_EQ(path(table->indexPathForSelectedRow()), "0.2") << "the accessory taps selected nothing";
}

// Goes through the selection rules as a table of cases, calling the user's selection directly
// instead of sending touches. Each case gets a new table, so no selection carries over.
TEST_F(UITableViewTest, TapsFollowTheSelectionModeAndTheDelegatesAnswers)
{
    m_rows->sections = { { "a", "b", "kept", "locked", "to top" } };
    struct Case {
        const char* name;
        bool multiple;
        bool allowsSelection;
        bool editing;
        std::vector<int32_t> taps;
        std::vector<std::string> log;
        std::vector<std::string> selected;
    };
    // In single mode a "kept" row refuses to be deselected, so tapping row 0 afterwards leaves
    // both selected, listed by row and not in the order tapped. Tapping "to top" asks about row 4
    // but selects row 0, the delegate's answer. In multiple mode a second tap on a row asks to
    // deselect it, so no further "willSelect" appears.
    const std::vector<Case> cases = {
        { "single: a tap replaces the selection", false, true, false, { 0, 1 },
            { "willSelect 0.0", "didSelect 0.0", "willSelect 0.1", "didDeselect 0.0", "didSelect 0.1" }, { "0.1" } },
        { "single: the selected row tapped again stays", false, true, false, { 0, 0 },
            { "willSelect 0.0", "didSelect 0.0", "willSelect 0.0", "didSelect 0.0" }, { "0.0" } },
        { "multiple: a second tap deselects", true, true, false, { 0, 1, 0 },
            { "willSelect 0.0", "didSelect 0.0", "willSelect 0.1", "didSelect 0.1", "didDeselect 0.0" }, { "0.1" } },
        { "single: a row the delegate keeps stays selected", false, true, false, { 2, 0 },
            { "willSelect 0.2", "didSelect 0.2", "willSelect 0.0", "didSelect 0.0" }, { "0.0", "0.2" } },
        { "multiple: a row the delegate keeps stays selected", true, true, false, { 2, 2 },
            { "willSelect 0.2", "didSelect 0.2" }, { "0.2" } },
        { "the delegate refuses a row", false, true, false, { 0, 3 },
            { "willSelect 0.0", "didSelect 0.0", "willSelect 0.3" }, { "0.0" } },
        { "the delegate redirects a row", false, true, false, { 1, 4 },
            { "willSelect 0.1", "didSelect 0.1", "willSelect 0.4", "didDeselect 0.1", "didSelect 0.0" }, { "0.0" } },
        { "selection off", false, false, false, { 0 }, {}, {} },
        { "editing without selection during editing", false, true, true, { 0 }, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = makeTable();
        table->setAllowsMultipleSelection(c.multiple);
        table->setAllowsSelection(c.allowsSelection);
        table->setEditing(c.editing);
        // Puts the cells in place, so that taking the log next throws away their "willDisplay"
        // entries and the selected cells can be inspected later.
        table->layoutIfNeeded();
        m_rows->log.take();
        for (int32_t row : c.taps)
            table->userSelectRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        EXPECT_THAT(m_rows->log.take(), ElementsAreArray(c.log));
        std::vector<std::string> selected;
        for (const auto& ip : table->indexPathsForSelectedRows()) {
            selected.push_back(path(ip));
            EXPECT_TRUE(table->cellForRowAtIndexPath(ip)->isSelected());
        }
        EXPECT_THAT(selected, ElementsAreArray(c.selected));
        table->removeFromSuperview();
    }
}

TEST_F(UITableViewTest, SelectingInCodeFollowsTheSelectionMode)
{
    m_rows->sections = { { "a", "b", "c" } };
    auto table = makeTable();
    // A negative row stands for a null index path, which asks for no row at all.
    auto select = [&](int32_t row) {
        table->selectRowAtIndexPathAnimatedScrollPosition(
            row < 0 ? nullptr : NSIndexPath::indexPathForRowInSection(row, 0), false, UITableViewScrollPositionNone);
    };
    auto selected = [&] {
        std::vector<std::string> paths;
        for (const auto& ip : table->indexPathsForSelectedRows())
            paths.push_back(path(ip));
        return paths;
    };
    select(0);
    select(2);
    EXPECT_THAT(selected(), ElementsAre("0.2"));
    table->setAllowsMultipleSelection(true);
    select(0);
    // Row 2 was selected first, yet row 0 is listed first, and indexPathForSelectedRow gives that
    // first entry.
    EXPECT_THAT(selected(), ElementsAre("0.0", "0.2"));
    EXPECT_EQ(path(table->indexPathForSelectedRow()), "0.0");
    // Selecting nothing clears the selection; a table that does not allow selection still
    // selects in code.
    select(-1);
    EXPECT_THAT(selected(), ElementsAre());
    table->setAllowsSelection(false);
    select(1);
    EXPECT_THAT(selected(), ElementsAre("0.1"));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0))->isSelected());
}

TEST_F(UITableViewTest, ScrollsRowsIntoPlace)
{
    m_rows->sections = { numbered("r", 100) };
    auto table = makeTable();
    struct Case {
        const char* name;
        int row;
        UITableViewScrollPosition position;
        CGFloat expected;
    };
    // Row 20 spans 880 to 924. Centring puts its middle, 902, at half of the 400-point view, which
    // gives 702; aligning the bottoms gives 524. The case without a position relies on that last
    // offset: row 15, from 660 to 704, is already inside 524 to 924, so nothing moves. Row 99
    // starts at 4356, beyond the largest offset of 4000.
    const std::vector<Case> cases = {
        { "top", 20, UITableViewScrollPositionTop, 880 },
        { "middle", 20, UITableViewScrollPositionMiddle, 880 + 22 - 200 },
        { "bottom", 20, UITableViewScrollPositionBottom, 924 - 400 },
        { "none, already visible", 15, UITableViewScrollPositionNone, 924 - 400 },
        { "top past the end is clamped", 99, UITableViewScrollPositionTop, 4400 - 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(
            NSIndexPath::indexPathForRowInSection(c.row, 0), c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.expected);
    }
    // Rows run from 0 to 99, so row 100 is the first one out of range. It is refused with an
    // exception and not clamped.
    EXPECT_THROW(table->scrollToRowAtIndexPathAtScrollPositionAnimated(
                     NSIndexPath::indexPathForRowInSection(100, 0), UITableViewScrollPositionTop, false),
        NSException);
}

TEST_F(UITableViewTest, DequeuesFromRegistrations)
{
    auto table = UITableView::initWithFrame(CGRectMake(0, 0, 320, 400));
    // For an identifier with no registration, the call without an index path returns null, while
    // the one with an index path throws.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
    EXPECT_THROW(
        table->dequeueReusableCellWithIdentifierForIndexPath("Unknown", NSIndexPath::indexPathForRowInSection(0, 0)),
        NSException);

    // Stands in for a nib on disk: the nib below is loaded by this name. Its cell has an empty
    // reuse identifier, so the "Subtitle" checked later must come from the registration.
    UILayoutRegistry::registerLayout("TestSubtitleCell", [](const Ref<NSObject>&, const Value&) {
        return std::vector<Value> { Value(
            UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "")) };
    });
    table->registerNibForCellReuseIdentifier(UINib::nibWithNibNameBundle("TestSubtitleCell", nullptr), "Subtitle");
    auto cell
        = table->dequeueReusableCellWithIdentifierForIndexPath("Subtitle", NSIndexPath::indexPathForRowInSection(0, 0));
    // Taken back before the first assertion, because a failed ASSERT leaves the test at once and
    // the layout would stay registered for the tests that follow.
    UILayoutRegistry::unregisterLayout("TestSubtitleCell");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Subtitle");
    EXPECT_EQ(cell->style(), UITableViewCellStyleSubtitle);
    EXPECT_NE(cell->detailTextLabel(), nullptr);

    // With a registered class, the call without an index path also makes a cell instead of
    // returning null. The cell has the default style, hence no detail label.
    table->registerClassForCellReuseIdentifier(UITableViewCell::classObject(), "Plain");
    auto plain = table->dequeueReusableCellWithIdentifier("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->reuseIdentifier(), "Plain");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);

    // An accessory leaves less room for the content.
    plain->setFrame(CGRectMake(0, 0, 320, 44));
    plain->layoutIfNeeded();
    CGFloat full = plain->contentView()->frame().size.width;
    plain->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    // The accessory changes the content's width at the next layout, so one is run before measuring
    // again.
    plain->layoutIfNeeded();
    EXPECT_LT(plain->contentView()->frame().size.width, full);
}

} // namespace

namespace {
// The separator lines the table shows, as "y x+width" in content space.
std::vector<std::string> separatorLines(const Ref<UITableView>& table)
{
    std::vector<std::string> lines;
    for (const auto& view : table->subviews()) {
        CGRect f = view->frame();
        // A separator is recognised as a plain UIView at most one point high in the table's
        // current separator colour. The exact class match leaves out cells, labels and other
        // subclasses. Views without a background are skipped before the comparison.
        if (view->isMemberOfClass(UIView::classObject()) && f.size.height <= 1 && view->backgroundColor()
            && view->backgroundColor()->isEqual(table->separatorColor().get()))
            lines.push_back(std::to_string(int(std::lround(f.origin.y + f.size.height))) + " "
                + std::to_string(int(f.origin.x)) + "+" + std::to_string(int(f.size.width)));
    }
    // Sorted by number, because as text "144" would come before "44". stoi stops at the space, so
    // it reads the y value alone.
    std::sort(lines.begin(), lines.end(),
        [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    return lines;
}
} // namespace

TEST_F(UITableViewTest, SeparatorsFollowTheRowsAndFillAPlainTableWithoutFooter)
{
    m_rows->sections = { { "a", "tall b" } };
    auto table = makeTable();
    // The rows end at 44 and 144. Further lines follow every 44 points up to 364, as the next one,
    // at 408, would lie outside the view. Each starts 15 points in and runs to the right edge,
    // hence 15+305.
    table->layoutIfNeeded();
    // Under each row, then a row height apart down to the bottom of the 400-point view.
    EXPECT_THAT(separatorLines(table),
        ElementsAre("44 15+305", "144 15+305", "188 15+305", "232 15+305", "276 15+305", "320 15+305", "364 15+305"));

    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> lines;
    };
    // The changes add up on one table. The footer view set first stays, so the later cases keep
    // the two lines under the rows. The insets are given as top, left, bottom, right: 0 on the
    // left and 20 on the right leave 300 of 320 points.
    const std::vector<Case> cases = {
        { "an empty footer view ends them at the last row",
            [&] { table->setTableFooterView(UIView::initWithFrame(CGRectZero)); }, { "44 15+305", "144 15+305" } },
        { "insets", [&] { table->setSeparatorInset(UIEdgeInsetsMake(0, 0, 0, 20)); }, { "44 0+300", "144 0+300" } },
        { "colour", [&] { table->setSeparatorColor(UIColor::redColor()); }, { "44 0+300", "144 0+300" } },
        { "none", [&] { table->setSeparatorStyle(UITableViewCellSeparatorStyleNone); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        table->layoutIfNeeded();
        EXPECT_EQ(separatorLines(table), c.lines);
    }
}

// Slides one finger along the section index and checks, at each stop, the offset and what the
// delegate was asked.
TEST_F(UITableViewTest, SectionIndexScrollsToTheSectionOfTheTouchedTitle)
{
    for (int s = 0; s < 10; ++s)
        m_rows->sections.push_back(numbered("r", 5));
    m_rows->indexTitles = { "#", "B", "C", "D", "E", "F", "G", "H", "?", "J" };
    auto table = makeTable();
    table->layoutIfNeeded();
    auto index = table->sectionIndexView();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(rect(index->frame()), "0+400");
    m_rows->log.take();

    // Ten 16-point entries in the middle of the 400-point height; each section is 220 points.
    auto entry = [](int i) { return CGPointMake(305, 120 + 16 * CGFloat(i) + 8); };
    // Takes the log and keeps the index questions and the "did" events, apart from cells leaving
    // the screen. Scrolling fills the log with display events, while a selection by accident would
    // still show up here.
    auto asked = [&] {
        std::vector<std::string> entries;
        for (auto& e : m_rows->log.take()) {
            if (e.rfind("index", 0) == 0 || (e.rfind("did", 0) == 0 && e.rfind("didEndDisplaying", 0) != 0))
                entries.push_back(e);
        }
        return entries;
    };
    // The touch scrolls as soon as it lands, before any movement: entry 3 leads to section 3, at 3
    // * 220 = 660.
    auto touch = UIApplicationHost::touchDown(entry(3));
    EXPECT_EQ(table->contentOffset().y, 660);
    EXPECT_THAT(asked(), ElementsAre("index D 3"));
    struct Step {
        CGPoint to;
        CGFloat offset;
        const char* asked; // nullptr: the same entry, nothing asked
    };
    // The first step, at 182, is still within entry 3, which spans 168 to 184, so there is no new
    // question. The answer 99 for "?" names no section and leaves the offset at 0. Points below or
    // above the entries count as the last or the first one. Section 9 starts at 1980 but the
    // content is 2200 high, so the offset stops at 1800.
    const Step steps[] = {
        { CGPointMake(305, 120 + 16 * 3 + 14), 660, nullptr },
        { entry(0), 0, "index # 0" },
        { entry(8), 0, "index ? 8" },
        { CGPointMake(305, 395), 1800, "index J 9" },
        { CGPointMake(305, 5), 0, "index # 0" },
    };
    for (const auto& step : steps) {
        m_clock.advance(0.05);
        UIApplicationHost::touchMove(touch, step.to);
        EXPECT_EQ(table->contentOffset().y, step.offset);
        auto questions = asked();
        if (step.asked)
            EXPECT_THAT(questions, ElementsAre(step.asked));
        else
            EXPECT_TRUE(questions.empty());
    }
    UIApplicationHost::touchUp(touch);
    EXPECT_FALSE(table->isDragging());
    EXPECT_TRUE(asked().empty()) << "no row was selected";

    // Below the minimum row count there is no index.
    table->setSectionIndexMinimumDisplayRowCount(51);
    table->layoutIfNeeded();
    EXPECT_EQ(table->sectionIndexView(), nullptr);
}
