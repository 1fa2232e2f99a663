/*
 * Tests the helper that stands between a list of plain objects and a data grid. As the grid's data
 * source it reads cell values by property key, sorts and groups the objects, keeps the selection
 * and passes callbacks on to a delegate. The fixture puts four items behind a name and a seats
 * column and lays the grid out; a test then changes columns, data or delegate and reads the
 * outcome from the helper's sorted data, the visible cells or the delegate's record. Tests of
 * selection drain pending work before they look at the result.
 */
#include "grid/datagrid/LDataGridDataSourceHelper.h"

#include "foundation/NSException.h"
#include "grid/LGridTextField.h"
#include "grid/datagrid/LDataGridDataGroup.h"
#include "grid/datagrid/LDataGridDataSourceHelperDelegate.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/tests/DataGridTestSupport.h"
#include "testing/LogCapture.h"
#include "uikit/UITextField.h"

namespace {

// A model object answering "name", "type" and "seats" by key.
class Airframe : public NSObject {
    VX_OBJECT(Airframe, NSObject)
public:
    Airframe(Passkey key, std::string name, std::string type, Value seats)
        : NSObject(key)
        , m_name(std::move(name))
        , m_type(std::move(type))
        , m_seats(std::move(seats))
    {
    }
    static Ref<NSObject> make(std::string name, std::string type, Value seats)
    {
        return NSObject::make<Airframe>(std::move(name), std::move(type), std::move(seats));
    }
    // Answers three keys and leaves the rest to NSObject, so a key such as "range" takes the base
    // class's path for a property the object lacks. CellsThatCannotBeFilled depends on that.
    Value valueForKey(const std::string& key) override
    {
        if (key == "name")
            return m_name;
        if (key == "type")
            return m_type;
        if (key == "seats")
            return m_seats;
        return NSObject::valueForKey(key);
    }

private:
    std::string m_name;
    std::string m_type;
    // Held as a Value, not a number, so that a test can store text, a fraction or nothing here and
    // sort the mixture.
    Value m_seats;
};

// Writes each callback it overrides into one list as short text, so that a test can compare what
// arrived and in which order. The optional callbacks it claims to have are chosen by each test
// through `implemented`.
class RecordingHelperDelegate : public NSObject, public LDataGridDataSourceHelperDelegate {
    VX_OBJECT(RecordingHelperDelegate, NSObject)
public:
    explicit RecordingHelperDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<RecordingHelperDelegate> make() { return NSObject::make<RecordingHelperDelegate>(); }
    // Overriding a callback is not enough: until its selector is in the set the answer is no, even
    // for the callbacks this class does override.
    bool respondsToSelector(std::string_view selector) const override { return implemented.count(selector) != 0; }
    // The return value says whether the delegate filled the cell itself. The call is recorded
    // either way, for example as "populate name Delta", but the text is changed only in a text
    // cell and only with `populateItself` on.
    bool dataGridDataSourceHelperPopulateCellWithValueForPropertySourceObject(const Ref<LDataGridDataSourceHelper>&,
        const Ref<LDataGridCell>& cell, const Value& value, const std::string& key, const Ref<NSObject>&) override
    {
        calls.push_back("populate " + key + " " + value.description());
        if (auto text = std::dynamic_pointer_cast<LDataGridTextCell>(cell); text && populateItself)
            text->setText("by delegate");
        return populateItself;
    }
    // Records how many items are selected, not which; a test that needs the items asks the helper.
    void dataGridDataSourceHelperDidUpdateSelectedItems(
        const Ref<LDataGridDataSourceHelper>&, const std::vector<Ref<NSObject>>& items) override
    {
        calls.push_back("selected " + std::to_string(items.size()));
    }
    void latticeDataGridWillSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& row) override
    {
        calls.push_back("willSelect " + row->description());
    }

    // Holds views, not copies, so the selector text put in must outlive the set.
    std::set<std::string_view> implemented;
    std::vector<std::string> calls;
    bool populateItself { false };
};

} // namespace

class LDataGridDataSourceHelperTest : public DataGridTest {
protected:
    // Columns and data go in first. Both layouts then have to run, the outer grid before the one
    // inside it, because cellText finds visible cells only.
    void SetUp() override
    {
        DataGridTest::SetUp();
        grid = LatticeDataGrid::initWithFrame(CGRectMake(0, 0, 600, 400));
        helper = LDataGridDataSourceHelper::initWithDataGrid(grid);
        nameColumn = LDataGridColumn::columnWithTitleForProperty(std::string("Name"), std::string("name"));
        seatsColumn = LDataGridColumn::columnWithTitleForProperty(std::string("Seats"), std::string("seats"));
        nameColumn->setSortMode(LDataGridColumnSortModeCycle);
        seatsColumn->setSortMode(LDataGridColumnSortModeCycle);
        grid->setColumns(std::vector { nameColumn, seatsColumn });
        // The names are in neither ascending nor descending order, so a sort in either direction
        // shows. Two items share the type A320, which gives grouping one section with more than
        // one row.
        items = { Airframe::make("Delta", "A320", 180), Airframe::make("Alpha", "B738", 189),
            Airframe::make("Charlie", "A320", 150), Airframe::make("Bravo", "E190", 100) };
        helper->setData(items);
        grid->layoutIfNeeded();
        grid->internalGrid()->layoutIfNeeded();
    }

    // Each object must answer "name". Once the data is grouped, sortedData holds groups, so pass
    // the items of one group instead.
    std::vector<std::string> names(const std::vector<Ref<NSObject>>& list)
    {
        std::vector<std::string> result;
        for (const auto& item : list)
            result.push_back(item->valueForKey("name").string());
        return result;
    }

    // Keeps three outcomes apart: the text of the cell, an empty string for a text cell without
    // text, and "(no cell)" when nothing is visible there or the cell is of another class.
    std::string cellText(int32_t column, int32_t row, int32_t section = 0)
    {
        auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
            grid->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(row, section)));
        return cell ? cell->text().value_or("") : std::string("(no cell)");
    }

    Ref<LatticeDataGrid> grid;
    Ref<LDataGridDataSourceHelper> helper;
    Ref<LDataGridColumn> nameColumn;
    Ref<LDataGridColumn> seatsColumn;
    // The items in the order given to the helper, so that tests can pick one by index: 0 is Delta,
    // 1 Alpha, 2 Charlie, 3 Bravo.
    std::vector<Ref<NSObject>> items;
};

TEST_F(LDataGridDataSourceHelperTest, ShowsTheDataInItsOrderAndSortsByOneColumn)
{
    EXPECT_EQ(grid->dataSource().get(), static_cast<LDataGridDataSource*>(helper.get()));
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Delta", "Alpha", "Charlie", "Bravo" }));
    EXPECT_EQ(cellText(0, 1), "Alpha");
    EXPECT_EQ(cellText(1, 1), "189");

    // No reload follows: a new sort order on the column must by itself re-sort the data and
    // refresh the visible cells.
    nameColumn->setSortOrder(LDataGridColumnSortOrderAscending);
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Alpha", "Bravo", "Charlie", "Delta" }));
    EXPECT_EQ(cellText(0, 0), "Alpha");
    // Sorting another column resets the first: one sorted column at a time.
    seatsColumn->setSortOrder(LDataGridColumnSortOrderDescending);
    EXPECT_EQ(helper->sortedColumns(), (std::vector<int32_t> { 1 }));
    // Descending seats are 189, 180, 150 and 100, which gives Alpha, Delta, Charlie, Bravo.
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Alpha", "Delta", "Charlie", "Bravo" }));
    // Without a sort order the helper returns to the order in which the data was given, not to
    // that of the previous sort.
    seatsColumn->setSortOrder(LDataGridColumnSortOrderNone);
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Delta", "Alpha", "Charlie", "Bravo" }));

    LogCapture log;
    // Passing false leaves the sibling's order alone, so both columns end up sorted. The helper
    // then logs a message and shows the data in its given order rather than choosing one of the
    // two.
    nameColumn->setSortOrderAndResetSiblings(LDataGridColumnSortOrderAscending, false);
    seatsColumn->setSortOrderAndResetSiblings(LDataGridColumnSortOrderAscending, false);
    EXPECT_TRUE(log.contains("The datasource helper only supports sorting by a single column"));
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Delta", "Alpha", "Charlie", "Bravo" }));
}

// Missing values and values of different kinds sort without failing.
TEST_F(LDataGridDataSourceHelperTest, SortValuesOfMixedKindsHaveATotalOrder)
{
    helper->setData({ Airframe::make("A", "x", Value("many")), Airframe::make("B", "x", 12),
        Airframe::make("C", "x", Value()), Airframe::make("D", "x", 3.5) });
    seatsColumn->setSortOrder(LDataGridColumnSortOrderAscending);
    // The missing value comes first (C), then the numbers by size whatever their kind, 3.5 (D)
    // before 12 (B), and text last (A).
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "C", "D", "B", "A" }));
    EXPECT_EQ(LDataGridDataSourceHelper::compareValues(Value(), Value()), 0);
    // Numbers compare by value; as text, "10" would come before "2".
    EXPECT_EQ(LDataGridDataSourceHelper::compareValues(Value(2), Value(10)), -1);
    EXPECT_EQ(LDataGridDataSourceHelper::compareValues(Value("b"), Value("a")), 1);
}

// Grouping turns sortedData from items into groups, one for each distinct type, so four items make
// three sections. The groups have a sort order of their own, while the columns' order arranges the
// items inside each group.
TEST_F(LDataGridDataSourceHelperTest, GroupsBecomeSectionsTitledWithTheirValue)
{
    helper->setGroupedPropertySortOrder(LDataGridColumnSortOrderDescending);
    helper->setGroupedPropertyKey(std::string("type"));
    ASSERT_EQ(helper->sortedData().size(), 3u);
    EXPECT_EQ(grid->numberOfSections(), 3u);
    std::vector<std::string> titles;
    for (int32_t s = 0; s < 3; ++s)
        titles.push_back(helper->latticeDataGridTitleForHeaderInSection(grid, s).value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string> { "E190", "B738", "A320" }));
    auto a320 = std::dynamic_pointer_cast<LDataGridDataGroup>(helper->sortedData()[2]);
    ASSERT_TRUE(a320);
    // Until a column is sorted, the items of a group keep the order of the data.
    EXPECT_EQ(names(a320->items()), (std::vector<std::string> { "Delta", "Charlie" }));
    nameColumn->setSortOrder(LDataGridColumnSortOrderAscending);
    // Fetched again after the sort, so that the check holds whether sorting changes the old group
    // or builds a new one.
    a320 = std::dynamic_pointer_cast<LDataGridDataGroup>(helper->sortedData()[2]);
    EXPECT_EQ(names(a320->items()), (std::vector<std::string> { "Charlie", "Delta" }));
    // items[0] is Delta, by now second in its group (index 1), and A320 is the last of the three
    // sections (index 2).
    auto row = helper->dataGridRowForDataItem(items[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->description(), "Row: {i=1, s=2}");
}

// The selection is a list of items: it follows them through sorting, drops items no longer
// shown from the grid's selection, and is rebuilt from the grid when the user selects a row.
TEST_F(LDataGridDataSourceHelperTest, SelectionFollowsItems)
{
    auto delegate = RecordingHelperDelegate::make();
    // Only the selection update is claimed, so the exact comparison of the calls at the end is not
    // disturbed by other callbacks.
    delegate->implemented.insert(LDataGridSelector::dataGridDataSourceHelperDidUpdateSelectedItems);
    helper->setDelegate(delegate);
    helper->setSelectedItems({ items[1] });
    drainAll();
    ASSERT_EQ(grid->selectedRows().size(), 1u);
    EXPECT_EQ(grid->selectedRows()[0]->rowIndex(), 1);
    nameColumn->setSortOrder(LDataGridColumnSortOrderDescending);
    drainAll();
    ASSERT_EQ(grid->selectedRows().size(), 1u);
    // Descending names run Delta, Charlie, Bravo, Alpha, so the selected Alpha moves from row 1 to
    // row 3.
    EXPECT_EQ(grid->selectedRows()[0]->rowIndex(), 3);
    // Neither selecting from code nor sorting is reported; the delegate hears only of the row
    // selected through the grid below.
    EXPECT_TRUE(delegate->calls.empty());

    // Alpha is missing from the new data. The grid has no row left to select, yet the helper still
    // keeps the item in its own list.
    helper->setData({ items[0], items[2] });
    drainAll();
    EXPECT_TRUE(grid->selectedRows().empty());
    EXPECT_EQ(helper->selectedItems().size(), 1u);

    // A selection made in the grid replaces the helper's list, so Alpha goes and Delta, shown at
    // row 0, is the one item reported.
    grid->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(0, 0), true, false);
    drainAll();
    EXPECT_EQ(names(helper->selectedItems()), (std::vector<std::string> { "Delta" }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "selected 1" }));
}

// Covers three ways a column can defeat the helper: no property key, a key the objects do not
// have, and a cell class that is not a text cell. Each must end in a log message, not an
// exception.
TEST_F(LDataGridDataSourceHelperTest, CellsThatCannotBeFilled)
{
    LogCapture log;
    auto untitled = LDataGridColumn::columnWithTitle(std::string("Nothing"));
    auto missing = LDataGridColumn::columnWithTitleForProperty(std::string("Range"), std::string("range"));
    // The key is valid here; it is the cell class, the plain LDataGridCell, that leaves the helper
    // nowhere to put the text.
    auto plain = LDataGridColumn::columnWithTitleForPropertyCellTypeHeaderCellType(
        std::string("Plain"), std::string("name"), LDataGridCell::classObject(), nullptr);
    grid->setColumns(std::vector { nameColumn, untitled, missing, plain });
    grid->reload();
    grid->internalGrid()->layoutIfNeeded();
    EXPECT_EQ(cellText(2, 0), "n/a");
    EXPECT_TRUE(log.contains("The object being rendered in the grid does not have a property with name =[range]"));
    EXPECT_TRUE(log.contains("The column with the header [Nothing] does not have the propertyKey property set. The "
                             "datasource helper needs this property to be set in order to determine the values to "
                             "render in the column"));
    EXPECT_TRUE(log.contains(
        "The column which renders the [name] property is not of type LDataGridTextCell. The datasource helper can "
        "only auto-populate cells of this type. For all other cell types, implement the "
        "dataGridDataSourceHelper:populateCell:withValue:forProperty:sourceObject: delegate method."));
}

// A delegate that fills cells itself leaves them alone; other grid callbacks reach it through
// the helper.
TEST_F(LDataGridDataSourceHelperTest, DelegateFillsCellsAndHearsTheRest)
{
    auto delegate = RecordingHelperDelegate::make();
    delegate->implemented = { LDataGridSelector::dataGridDataSourceHelperPopulateCellWithValueForPropertySourceObject,
        LDataGridSelector::latticeDataGridWillSelectRow };
    delegate->populateItself = true;
    helper->setDelegate(delegate);
    // The cells were already filled during SetUp. No reload is called, so setting the delegate
    // must be enough to have them filled again.
    grid->internalGrid()->layoutIfNeeded();
    EXPECT_EQ(cellText(0, 0), "by delegate");
    EXPECT_NE(std::find(delegate->calls.begin(), delegate->calls.end(), "populate name Delta"), delegate->calls.end());
    // The helper answers on behalf of its delegate: yes to a callback the delegate claims, no to
    // one that neither handles.
    EXPECT_TRUE(helper->respondsToSelector(LDataGridSelector::latticeDataGridWillSelectRow));
    EXPECT_FALSE(helper->respondsToSelector(LDataGridSelector::latticeDataGridDidDeselectRow));
    grid->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(2, 0), true, false);
    drainAll();
    EXPECT_NE(
        std::find(delegate->calls.begin(), delegate->calls.end(), "willSelect Row: {i=2, s=0}"), delegate->calls.end());
    helper->setDelegate(nullptr);
}

// Reordering rows changes the data too, so a refresh keeps the new order; sorting switches row
// reordering off and back to the grid's own setting, however often the sort changes.
TEST_F(LDataGridDataSourceHelperTest, RowReorderingAndSorting)
{
    // The callback is called directly, as after a drop. It exchanges the two rows: Delta and Bravo
    // trade places, whereas moving Delta to the end would have given Alpha, Charlie, Bravo, Delta.
    helper->latticeDataGridDidReorderRowWithRow(
        grid, LDataGridRow::rowWithRowIndexSectionIndex(0, 0), LDataGridRow::rowWithRowIndexSectionIndex(3, 0));
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Bravo", "Alpha", "Charlie", "Delta" }));
    helper->reloadData();
    EXPECT_EQ(names(helper->sortedData()), (std::vector<std::string> { "Bravo", "Alpha", "Charlie", "Delta" }));

    grid->setCanReorderRows(true);
    nameColumn->setSortOrder(LDataGridColumnSortOrderAscending);
    EXPECT_FALSE(grid->canReorderRows());
    // The second sort matters here. If the helper noted the grid's setting at each change, it
    // would now note the false it had set itself, and clearing the sort would not bring reordering
    // back.
    nameColumn->setSortOrder(LDataGridColumnSortOrderDescending);
    EXPECT_FALSE(grid->canReorderRows());
    nameColumn->setSortOrder(LDataGridColumnSortOrderNone);
    EXPECT_TRUE(grid->canReorderRows());
}

// Needs no fixture, because a null grid has to be refused on creation.
TEST(LDataGridDataSourceHelper, NeedsAGrid)
{
    EXPECT_THROW(LDataGridDataSourceHelper::initWithDataGrid(nullptr), NSException);
}
