/*
 * Drives tables and collection views through row, item and section changes and compares the
 * outcome with the counts their data source reports. The data sources hold nothing but counts,
 * which a test edits directly: a view loads the old counts, the counts are changed, and then the
 * view is told of a change that may or may not explain the difference. Two table-driven tests
 * compare exception texts; the others follow cells, selection, nested batches and completions
 * through accepted changes. Editing the counts before the view has loaded them would leave nothing
 * to compare.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "foundation/NSException.h"
#include "uikit/UICollectionView.h"
#include "uikit/UICollectionViewFlowLayout.h"
#include "uikit/UITableView.h"

#include <functional>

// Tables and collection views check their row (item) and section changes against the data
// source the same way, but word and police them each in their own way. These tests pin the full
// reason of every refusal, and what each view lets through, for both.

namespace {

using Counts = std::vector<int32_t>;

// Stands in for an application's rows with one number per section. Changing counts does not notify
// the table, which is what lets a test make the data and the announced changes disagree.
class CountedRows : public NSObject, public UITableViewDataSource {
    VX_OBJECT(CountedRows, NSObject)
public:
    explicit CountedRows(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<CountedRows> init() { return make<CountedRows>(); }
    int32_t numberOfSectionsInTableView(const Ref<UITableView>&) override { return int32_t(counts.size()); }
    // The section is used as an index unchecked, so the table must ask just for sections that
    // counts covers.
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t s) override { return counts[s]; }
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(
        const Ref<UITableView>& table, const Ref<NSIndexPath>& ip) override
    {
        ++cellRequests;
        // The identifier has to match the one makeTable registers.
        auto cell = table->dequeueReusableCellWithIdentifierForIndexPath("Row", ip);
        // Records where the cell was first asked for: section 1, row 1 gives 101. Tags stay
        // distinct while sections have fewer than 100 rows.
        cell->setTag(ip->section() * 100 + ip->row());
        return cell;
    }
    Counts counts;
    // A test sets this back to zero after the first load, so that it counts just the cells an
    // update asks for.
    int cellRequests { 0 };
};

// The collection view's counterpart of CountedRows. It has no request counter, because the tests
// tell kept cells from new ones by comparing references.
class CountedItems : public NSObject, public UICollectionViewDataSource {
    VX_OBJECT(CountedItems, NSObject)
public:
    explicit CountedItems(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<CountedItems> init() { return make<CountedItems>(); }
    int32_t numberOfSectionsInCollectionView(const Ref<UICollectionView>&) override { return int32_t(counts.size()); }
    int32_t collectionViewNumberOfItemsInSection(const Ref<UICollectionView>&, int32_t s) override { return counts[s]; }
    Ref<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        const Ref<UICollectionView>& view, const Ref<NSIndexPath>& ip) override
    {
        // The identifier has to match the one makeCollectionView registers.
        auto cell = view->dequeueReusableCellWithReuseIdentifierForIndexPath("Item", ip);
        cell->setTag(ip->section() * 100 + ip->item());
        return cell;
    }
    Counts counts;
};

Ref<NSIndexPath> at(int32_t section, int32_t row)
{
    // The arguments swap places: at(0, 5) is row 5 of section 0. Collection view tests use the
    // same path, with its second index read as the item.
    return NSIndexPath::indexPathForRowInSection(row, section);
}

// "Name: reason" of what `change` raised; empty when it went through.
std::string raised(const std::function<void()>& change)
{
    // Exceptions of other types pass through to the caller, so an unexpected one is not mistaken
    // for a refusal or an acceptance.
    try {
        change();
    } catch (const NSException& e) {
        return e.name() + ": " + e.reason();
    }
    return {};
}

// One row of a refusal table, shared by both kinds of view through the View parameter. The view is
// built from `before`, the data source is switched to `after`, and then `change` runs and must end
// in `outcome`.
template <typename View> struct BatchCase {
    const char* name;
    Counts before;
    Counts after;
    // Takes the view as an argument because the view does not exist yet when the list of cases is
    // built.
    std::function<void(View&)> change;
    std::string outcome; // the exception's name and reason; empty when accepted
};

class UIBatchUpdatesTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before a window is asked of it.
        HostedWindowTest::SetUp();
        m_window = makeKeyWindow();
        m_rows = CountedRows::init();
        m_items = CountedItems::init();
    }

    Ref<UITableView> makeTable(const Counts& counts)
    {
        // The counts must be in place before the data source is attached and layout loads them.
        m_rows->counts = counts;
        auto table = UITableView::initWithFrame(CGRectMake(0, 0, 320, 400));
        table->registerClassForCellReuseIdentifier<UITableViewCell>("Row");
        table->setDataSource(m_rows.get(), m_rows);
        m_window->addSubview(table);
        // Layout makes the table load these counts and its visible cells now, so later edits to
        // m_rows->counts are differences from a known state.
        table->layoutIfNeeded();
        return table;
    }

    Ref<UICollectionView> makeCollectionView(const Counts& counts)
    {
        m_items->counts = counts;
        auto layout = UICollectionViewFlowLayout::init();
        // Small items keep the short sections used here to one line apiece, so three sections fit
        // in the 400 points of height and their cells exist to be looked up.
        layout->setItemSize(CGSizeMake(50, 50));
        auto view = UICollectionView::initWithFrameCollectionViewLayout(CGRectMake(0, 0, 320, 400), layout);
        view->registerClassForCellWithReuseIdentifier<UICollectionViewCell>("Item");
        view->setDataSource(m_items.get(), m_items);
        m_window->addSubview(view);
        // As in makeTable, this fixes the state that later changes are measured against.
        view->layoutIfNeeded();
        return view;
    }

    Ref<UIWindow> m_window;
    Ref<CountedRows> m_rows;
    Ref<CountedItems> m_items;
};

// Most bad-index cases have counts that add up, so the index alone is at fault: deleting row 5
// takes { 2 } to { 1 }, as one deletion should. Inserting into section 4 is different, since
// section 0 also grows from 2 to 3 unannounced; the reason given is still the bad index, so
// indexes are checked before counts. In the move the counts do not follow, section 0 should have 2
// - 1 = 1 row but still reports 2.
TEST_F(UIBatchUpdatesTest, TableRefusesChangesThatDoNotAddUpWithItsOwnReasons)
{
    // raised() joins name and reason with a colon, so this prefix covers the exception's name as
    // well as the start of its reason.
    const std::string invalid = "NSInternalInconsistencyException: Invalid update: ";
    const std::vector<BatchCase<UITableView>> cases = {
        { "delete a section that is not there", { 2, 1 }, { 2 },
            [](UITableView& t) { t.deleteSectionsWithRowAnimation({ 5 }, UITableViewRowAnimationFade); },
            invalid + "attempt to delete section 5, but there are only 2 sections before the update" },
        { "insert a section past the end", { 2 }, { 2, 1 },
            [](UITableView& t) { t.insertSectionsWithRowAnimation({ 4 }, UITableViewRowAnimationFade); },
            invalid + "attempt to insert section 4 but there are only 2 sections after the update" },
        { "sections appear unannounced", { 2 }, { 2, 1 },
            [](UITableView& t) {
                // An empty batch still compares counts at its end: 1 section with nothing inserted
                // should stay 1, but the data source now says 2.
                t.beginUpdates();
                t.endUpdates();
            },
            invalid
                + "invalid number of sections.  The number of sections contained in the table view after the update "
                  "(2) must be equal to the number of sections contained in the table view before the update (1), "
                  "plus or minus the number of sections inserted or deleted (0 inserted, 0 deleted)." },
        { "delete a row that is not there", { 2 }, { 1 },
            [](UITableView& t) { t.deleteRowsAtIndexPathsWithRowAnimation({ at(0, 5) }, UITableViewRowAnimationFade); },
            invalid + "attempt to delete row 5 from section 0 which does not exist before the update" },
        { "reload a row that is not there", { 2 }, { 2 },
            [](UITableView& t) { t.reloadRowsAtIndexPathsWithRowAnimation({ at(0, 3) }, UITableViewRowAnimationFade); },
            invalid + "attempt to reload row 3 from section 0 which does not exist before the update" },
        { "insert a row past the end", { 2 }, { 3 },
            [](UITableView& t) { t.insertRowsAtIndexPathsWithRowAnimation({ at(0, 7) }, UITableViewRowAnimationFade); },
            invalid + "attempt to insert row 7 into section 0, but there are only 3 rows in section after the update" },
        { "insert a row into a section that is not there", { 2 }, { 3 },
            [](UITableView& t) { t.insertRowsAtIndexPathsWithRowAnimation({ at(4, 0) }, UITableViewRowAnimationFade); },
            invalid + "attempt to insert row 0 into section 4, but there are only 0 rows in section after the update" },
        { "move a row to a place that is not there", { 2 }, { 2 },
            [](UITableView& t) { t.moveRowAtIndexPathToIndexPath(at(0, 0), at(0, 2)); },
            invalid + "attempt to move a row that does not exist or to a place that does not exist after the update" },
        { "a move the counts do not follow", { 2, 1 }, { 2, 1 },
            [](UITableView& t) { t.moveRowAtIndexPathToIndexPath(at(0, 0), at(1, 0)); },
            invalid
                + "invalid number of rows in section 0.  The number of rows contained in an existing section after "
                  "the update (2) must be equal to the number of rows contained in that section before the update "
                  "(2), plus or minus the number of rows inserted or deleted from that section (0 inserted, 0 "
                  "deleted) and plus or minus the number of rows moved into or out of that section (0 moved in, 1 "
                  "moved out)." },
        { "a delete the counts do not follow", { 3, 1 }, { 3, 3 },
            [](UITableView& t) {
                t.beginUpdates();
                // These paths are positions after the update, while the deletion below names a
                // position before it, so both may use row 0. The sum is 1 + 2 - 1 = 2 rows, and
                // the data source reports 3.
                t.insertRowsAtIndexPathsWithRowAnimation({ at(1, 0), at(1, 1) }, UITableViewRowAnimationFade);
                t.deleteRowsAtIndexPathsWithRowAnimation({ at(1, 0) }, UITableViewRowAnimationFade);
                t.endUpdates();
            },
            invalid
                + "invalid number of rows in section 1.  The number of rows contained in an existing section after "
                  "the update (3) must be equal to the number of rows contained in that section before the update "
                  "(1), plus or minus the number of rows inserted or deleted from that section (2 inserted, 1 "
                  "deleted) and plus or minus the number of rows moved into or out of that section (0 moved in, 0 "
                  "moved out)." },
        // What the table lets through that a collection view refuses.
        { "reload a section that is not there", { 2 }, { 2 },
            [](UITableView& t) { t.reloadSectionsWithRowAnimation({ 9 }, UITableViewRowAnimationFade); }, "" },
        { "move onto an inserted row", { 3 }, { 4 },
            [](UITableView& t) {
                // The counts agree, 3 + 1 = 4, and the move stays inside the section. Just the
                // shared destination, row 0, is odd, and the table accepts it.
                t.beginUpdates();
                t.insertRowsAtIndexPathsWithRowAnimation({ at(0, 0) }, UITableViewRowAnimationFade);
                t.moveRowAtIndexPathToIndexPath(at(0, 1), at(0, 0));
                t.endUpdates();
            },
            "" },
        { "count of a section that is not there", { 2 }, { 2 }, [](UITableView& t) { t.numberOfRowsInSection(3); },
            "NSRangeException: section (3) beyond bounds (1)" },
        { "count of a negative section", { 2 }, { 2 }, [](UITableView& t) { t.numberOfRowsInSection(-1); },
            "NSRangeException: section (-1) beyond bounds (1)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = makeTable(c.before);
        // Switched after the table has loaded `before` and ahead of the change, which is when the
        // two are compared.
        m_rows->counts = c.after;
        EXPECT_EQ(raised([&] { c.change(*table); }), c.outcome);
        // Refused or not, the table shows the data source's rows afterwards.
        table->layoutIfNeeded();
        // Stops the test on a mismatch, because asking below for the rows of a missing section
        // would raise an exception.
        ASSERT_EQ(table->numberOfSections(), int32_t(c.after.size()));
        for (int32_t s = 0; s < int32_t(c.after.size()); ++s)
            EXPECT_EQ(table->numberOfRowsInSection(s), c.after[size_t(s)]);
    }
}

// The wording differs from the table's: item replaces row, a bad insertion repeats the section
// number, and a bad move names both its ends. Reloading a missing section is refused here as well.
// As with the table, an insertion into missing section 4 is reported by its index, although
// section 0 also grew unannounced.
TEST_F(UIBatchUpdatesTest, CollectionViewRefusesChangesThatDoNotAddUpWithItsOwnReasons)
{
    const std::string invalid = "NSInternalInconsistencyException: Invalid update: ";
    // Groups several changes into one update without a completion. The cases capture this by
    // reference, so it has to be declared before them and outlive them. Null updates make an empty
    // batch, which still has its section counts checked.
    auto batch
        = [](UICollectionView& v, std::function<void()> updates) { v.performBatchUpdatesCompletion(updates, nullptr); };
    const std::vector<BatchCase<UICollectionView>> cases = {
        { "delete a section that is not there", { 2, 1 }, { 2 }, [](UICollectionView& v) { v.deleteSections({ 5 }); },
            invalid + "attempt to delete section 5, but there are only 2 sections before the update" },
        { "reload a section that is not there", { 2 }, { 2 }, [](UICollectionView& v) { v.reloadSections({ 9 }); },
            invalid + "attempt to reload section 9, but there are only 1 sections before the update" },
        { "insert a section past the end", { 2 }, { 2, 1 }, [](UICollectionView& v) { v.insertSections({ 4 }); },
            invalid + "attempt to insert section 4 but there are only 2 sections after the update" },
        { "move a section past the end", { 2, 1 }, { 2, 1 }, [](UICollectionView& v) { v.moveSectionToSection(0, 5); },
            invalid + "attempt to move section 0 to section 5" },
        { "move two sections to one place", { 2, 1, 1 }, { 2, 1, 1 },
            [&](UICollectionView& v) {
                batch(v, [&] {
                    // Takes destination 2, so the move below is the one refused and the one named
                    // in the reason.
                    v.moveSectionToSection(0, 2);
                    v.moveSectionToSection(1, 2);
                });
            },
            invalid + "attempt to move section 1 to section 2" },
        { "sections appear unannounced", { 2 }, { 2, 1 }, [&](UICollectionView& v) { batch(v, nullptr); },
            invalid
                + "invalid number of sections.  The number of sections contained in the collection view after the "
                  "update (2) must be equal to the number of sections contained in the collection view before the "
                  "update (1), plus or minus the number of sections inserted or deleted (0 inserted, 0 deleted)." },
        { "delete an item that is not there", { 2 }, { 1 },
            [](UICollectionView& v) { v.deleteItemsAtIndexPaths({ at(0, 5) }); },
            invalid + "attempt to delete item 5 from section 0 which does not exist before the update" },
        { "reload an item that is not there", { 2 }, { 2 },
            [](UICollectionView& v) { v.reloadItemsAtIndexPaths({ at(0, 3) }); },
            invalid + "attempt to reload item 3 from section 0 which does not exist before the update" },
        { "insert an item past the end", { 2 }, { 3 },
            [](UICollectionView& v) { v.insertItemsAtIndexPaths({ at(0, 7) }); },
            invalid
                + "attempt to insert item 7 into section 0, but there are only 3 items in section 0 after the update" },
        { "insert an item into a section that is not there", { 2 }, { 3 },
            [](UICollectionView& v) { v.insertItemsAtIndexPaths({ at(4, 0) }); },
            invalid
                + "attempt to insert item 0 into section 4, but there are only 0 items in section 4 after the update" },
        { "move an item to a place that is not there", { 2 }, { 2 },
            [](UICollectionView& v) { v.moveItemAtIndexPathToIndexPath(at(0, 0), at(0, 2)); },
            invalid + "attempt to move item 0 of section 0 to item 2 of section 0" },
        { "move onto an inserted item", { 3 }, { 4 },
            [&](UICollectionView& v) {
                batch(v, [&] {
                    // The insertion claims item 0 after the update, so the move cannot land there,
                    // even though 3 + 1 = 4 matches the data source.
                    v.insertItemsAtIndexPaths({ at(0, 0) });
                    v.moveItemAtIndexPathToIndexPath(at(0, 1), at(0, 0));
                });
            },
            invalid + "attempt to move item 1 of section 0 to item 0 of section 0" },
        { "move one item twice", { 3 }, { 3 },
            [&](UICollectionView& v) {
                batch(v, [&] {
                    // Item 1 is spent by this move. The second one has a free destination and the
                    // counts stay at 3, so the repeated source is what gets it refused.
                    v.moveItemAtIndexPathToIndexPath(at(0, 1), at(0, 0));
                    v.moveItemAtIndexPathToIndexPath(at(0, 1), at(0, 2));
                });
            },
            invalid + "attempt to move item 1 of section 0 to item 2 of section 0" },
        { "a move the counts do not follow", { 2, 1 }, { 2, 1 },
            [](UICollectionView& v) { v.moveItemAtIndexPathToIndexPath(at(0, 0), at(1, 0)); },
            invalid
                + "invalid number of items in section 0.  The number of items contained in an existing section after "
                  "the update (2) must be equal to the number of items contained in that section before the update "
                  "(2), plus or minus the number of items inserted or deleted from that section (0 inserted, 0 "
                  "deleted) and plus or minus the number of items moved into or out of that section (0 moved in, 1 "
                  "moved out)." },
        // Refused before anything is asked of the data source.
        { "an index path that is not an item's", { 2 }, { 2 },
            [](UICollectionView& v) { v.insertItemsAtIndexPaths({ NSIndexPath::indexPathWithIndexes({ 0 }) }); },
            "NSInvalidArgumentException: insertItems: an index path is not an item's" },
        { "count of a section that is not there", { 2 }, { 2 },
            [](UICollectionView& v) { v.numberOfItemsInSection(3); },
            "NSRangeException: section (3) beyond bounds (1)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeCollectionView(c.before);
        // As for the table, the counts change between the first load and the update.
        m_items->counts = c.after;
        EXPECT_EQ(raised([&] { c.change(*view); }), c.outcome);
        view->layoutIfNeeded();
        // A refused batch must still leave the view on the data source's counts. The assertion
        // also keeps the loop below from asking for a section that is not there.
        ASSERT_EQ(view->numberOfSections(), int32_t(c.after.size()));
        for (int32_t s = 0; s < int32_t(c.after.size()); ++s)
            EXPECT_EQ(view->numberOfItemsInSection(s), c.after[size_t(s)]);
    }
}

// Whole sections come and go around rows that stay: those keep their cells and selection, and
// a reloaded section's rows get new cells but stay selected.
TEST_F(UIBatchUpdatesTest, SectionChangesCarrySurvivingCellsAndSelection)
{
    auto table = makeTable({ 2, 2, 2 });
    // Without this the second selection would replace the first.
    table->setAllowsMultipleSelection(true);
    table->selectRowAtIndexPathAnimatedScrollPosition(at(1, 1), false, UITableViewScrollPositionNone);
    table->selectRowAtIndexPathAnimatedScrollPosition(at(2, 0), false, UITableViewScrollPositionNone);
    auto kept = table->cellForRowAtIndexPath(at(1, 1));
    // Guards the comparison further down, which two null references would also satisfy.
    ASSERT_TRUE(kept);
    // Forgets the requests of the first load.
    m_rows->cellRequests = 0;
    // Section 0 is replaced by a new one of three rows; the other two keep their sizes.
    m_rows->counts = { 3, 2, 2 };
    table->beginUpdates();
    // Deletions and reloads name sections as they were before the update, insertions as they are
    // after it. Old section 1 loses one section ahead of it and gains one, so it ends up at 1
    // again.
    table->deleteSectionsWithRowAnimation({ 0 }, UITableViewRowAnimationFade);
    table->insertSectionsWithRowAnimation({ 0 }, UITableViewRowAnimationFade);
    table->reloadSectionsWithRowAnimation({ 2 }, UITableViewRowAnimationFade);
    table->endUpdates();
    EXPECT_EQ(table->cellForRowAtIndexPath(at(1, 1)), kept);
    EXPECT_EQ(table->cellForRowAtIndexPath(at(1, 1))->tag(), 101);
    // The sum is 3 rows in the new section plus 2 in the reloaded one. Section 1 adds nothing,
    // because its two cells are carried over.
    EXPECT_EQ(m_rows->cellRequests, 5) << "the new section's rows and the reloaded section's";
    std::vector<std::string> selected;
    for (const auto& ip : table->indexPathsForSelectedRows())
        selected.push_back(std::to_string(ip->section()) + "." + std::to_string(ip->row()));
    // Row 2.0 is still selected although the reload gave it another cell: selection follows the
    // row, not the cell.
    EXPECT_EQ(selected, (std::vector<std::string> { "1.1", "2.0" }));

    // A collection view also moves whole sections, and items between them.
    auto view = makeCollectionView({ 2, 1, 3 });
    view->setAllowsMultipleSelection(true);
    view->selectItemAtIndexPathAnimatedScrollPosition(at(0, 1), false, UICollectionViewScrollPositionNone);
    view->selectItemAtIndexPathAnimatedScrollPosition(at(2, 2), false, UICollectionViewScrollPositionNone);
    // This item travels with its whole section, while the next one leaves its section by itself.
    auto moved = view->cellForItemAtIndexPath(at(2, 2));
    auto carried = view->cellForItemAtIndexPath(at(0, 1));
    ASSERT_TRUE(moved && carried);
    // Old section 2 becomes section 0 and gains one item, 3 + 1 = 4. Old section 0 falls into the
    // place left, section 1, and loses that item, 2 - 1 = 1.
    m_items->counts = { 4, 1 };
    view->performBatchUpdatesCompletion(
        [&] {
            view->deleteSections({ 1 });
            // Section 2 is still the old number, although section 1 is already marked for
            // deletion; 0 is its place after the update.
            view->moveSectionToSection(2, 0);
            // The source is in old section 0 and the destination in new section 0, which is a
            // different section, so this is a move between sections.
            view->moveItemAtIndexPathToIndexPath(at(0, 1), at(0, 0));
        },
        nullptr);
    view->layoutIfNeeded();
    // It was item 2 of its section, and the item moved in at the front pushes it to 3.
    EXPECT_EQ(view->cellForItemAtIndexPath(at(0, 3)), moved);
    EXPECT_EQ(view->cellForItemAtIndexPath(at(0, 0)), carried);
    selected.clear();
    for (const auto& ip : view->indexPathsForSelectedItems())
        selected.push_back(std::to_string(ip->section()) + "." + std::to_string(ip->item()));
    EXPECT_EQ(selected, (std::vector<std::string> { "0.0", "0.3" }));
}

// Changes inside nested batches wait for the outermost to end; a batch left by an exception
// forgets its changes, and an end with no batch open does nothing.
TEST_F(UIBatchUpdatesTest, NestedBatchesApplyOnceAtTheOutermostEnd)
{
    auto table = makeTable({ 2 });
    // The data source is ahead of the table from here on, and the insertion inside the batches
    // accounts for the extra row.
    m_rows->counts = { 3 };
    table->beginUpdates();
    table->beginUpdates();
    table->insertRowsAtIndexPathsWithRowAnimation({ at(0, 2) }, UITableViewRowAnimationFade);
    // Closes just the inner batch, so nothing is applied or checked yet.
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2) << "still inside the outer batch";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // A fourth row that nobody announces: if the unmatched end ran a check, it would find 3
    // against 4 and raise.
    m_rows->counts = { 4 };
    EXPECT_EQ(raised([&] { table->endUpdates(); }), "") << "no batch is open: nothing is checked";
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    auto view = makeCollectionView({ 2 });
    m_items->counts = { 3 };
    int completions = 0;
    std::vector<std::string> finished;
    view->performBatchUpdatesCompletion(
        [&] {
            // The inner call returns with its insertion still pending; its completion waits as
            // well.
            view->performBatchUpdatesCompletion([&] { view->insertItemsAtIndexPaths({ at(0, 2) }); },
                [&](bool done) { finished.push_back(done ? "inner" : "inner unfinished"); });
            EXPECT_EQ(view->numberOfItemsInSection(0), 2) << "still inside the outer batch";
        },
        [&](bool done) {
            ++completions;
            finished.push_back(done ? "outer" : "outer unfinished");
        });
    // The new count is in force as soon as the outer call returns, while the completions wait for
    // the clock.
    EXPECT_EQ(view->numberOfItemsInSection(0), 3);
    EXPECT_TRUE(finished.empty());
    // Moves the test's clock on far enough for both completions to run.
    m_clock.advance(0.3);
    EXPECT_EQ(completions, 1);
    // The inner completion runs ahead of the outer one, and both are told that the update
    // finished.
    EXPECT_EQ(finished, (std::vector<std::string> { "inner", "outer" }));

    EXPECT_THROW(view->performBatchUpdatesCompletion(
                     [&] {
                         // Recorded but not applied, since the exception leaves the batch before
                         // its end.
                         view->insertItemsAtIndexPaths({ at(0, 3) });
                         throw std::runtime_error("given up");
                     },
                     [&](bool) { ++completions; }),
        std::runtime_error);
    // The data source still has 3 items. A leftover insertion would make 3 + 1 = 4 and get this
    // reload refused; a batch left open would hold back the changes that follow.
    EXPECT_EQ(raised([&] { view->reloadItemsAtIndexPaths({ at(0, 0) }); }), "")
        << "the abandoned insert is not applied with the next change";
    EXPECT_EQ(view->numberOfItemsInSection(0), 3);
    // Gives the abandoned batch's completion time to run; the count staying at 1 shows that it was
    // dropped with the changes.
    m_clock.advance(1);
    EXPECT_EQ(completions, 1);

    // A list with one bad path is refused whole: its good paths are not applied later.
    EXPECT_THROW(view->deleteItemsAtIndexPaths({ at(0, 0), NSIndexPath::indexPathWithIndexes({ 1 }) }), NSException);
    // One insertion explains 3 + 1 = 4. Had the good path of the refused list been kept, the sum
    // would be 3 + 1 - 1 = 3 and this insertion would be refused.
    m_items->counts = { 4 };
    EXPECT_EQ(raised([&] { view->insertItemsAtIndexPaths({ at(0, 3) }); }), "");
    EXPECT_EQ(view->numberOfItemsInSection(0), 4);
}

} // namespace
