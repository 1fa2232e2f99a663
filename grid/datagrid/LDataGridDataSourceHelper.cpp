/*
 * Feeds a data grid from a plain list of objects, with sorting by one column, grouping by a
 * property and a selection kept as items instead of rows. Changes to the data, grouping, sort
 * order or delegate lead to refreshGrid, which rebuilds m_sortedData, reloads the grid and selects
 * the rows of the chosen items again. The grid's questions about sections, rows and cells are then
 * answered from m_sortedData, which holds items when ungrouped and groups when grouped. The helper
 * is both data source and delegate of the grid; it handles a few delegate calls itself and passes
 * the others to its own delegate.
 */
#include "grid/datagrid/LDataGridDataSourceHelper.h"

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "grid/LGridTextField.h"
#include "grid/LGridTextLabel.h"
#include "grid/LatticeGridLog.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridCellStyle.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridDataGroup.h"
#include "grid/datagrid/LDataGridDataSourceHelperDelegate.h"
#include "grid/datagrid/LDataGridLineStyle.h"
#include "grid/datagrid/LDataGridMultiLineTextCell.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSectionHeaderStyle.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "uikit/UILabel.h"
#include "uikit/UITextField.h"

#include <algorithm>

namespace {

// The rank of a value's kind in the helper's order of values.
int32_t kindRank(const Value& value)
{
    if (value.isNilOrNull())
        return 0;
    if (value.isNumber())
        return 1;
    if (value.isDate())
        return 2;
    if (value.isString())
        return 3;
    // Whatever is left, such as other object kinds, ranks last and is compared by its description.
    return 4;
}

// Needs only operator<. Two values of which neither is less count as equal.
template <typename T> int32_t threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

Ref<LDataGridDataSourceHelper> LDataGridDataSourceHelper::initWithDataGrid(const Ref<LatticeDataGrid>& grid)
{
    // Without a grid there is nothing to attach to, so this is a fatal error and not a null
    // result.
    if (!grid) {
        LatticeGridLog::fatalLogMessageFromSource(
            "LGridDataSourceHelper cannot be initialized with a nil dataGrid", classObject());
    }
    auto helper = make<LDataGridDataSourceHelper>();
    // The grid is stored before the helper is handed to it, so a callback made from either setter
    // already finds it through dataGrid().
    helper->m_dataGrid = grid;
    grid->setDataSource(helper);
    // The helper must stay the grid's delegate to hear of sort and selection changes. A client
    // that wants delegate calls sets itself on the helper, which passes them on.
    grid->setDelegate(helper);
    return helper;
}

void LDataGridDataSourceHelper::setData(std::vector<Ref<NSObject>> data)
{
    // The chosen items are left as they are. Those absent from the new data get no row in
    // refreshGrid, but they stay in m_selectedItems and are looked up again at the next refresh.
    m_data = std::move(data);
    refreshGrid();
}

void LDataGridDataSourceHelper::setSelectedItems(std::vector<Ref<NSObject>> items)
{
    // Items may be set before the data that holds them: refreshGrid skips those without a row and
    // tries them again each time it runs.
    m_selectedItems = std::move(items);
    refreshGrid();
}

void LDataGridDataSourceHelper::setGroupedPropertyKey(std::optional<std::string> key)
{
    m_groupedByProperty = std::move(key);
    refreshGrid();
}

void LDataGridDataSourceHelper::setGroupedPropertySortOrder(int32_t order)
{
    // Orders the groups themselves. The order of items inside a group comes from the sorted
    // column, so the two can differ.
    m_groupedByPropertySortOrder = order;
    refreshGrid();
}

void LDataGridDataSourceHelper::setDelegate(const Ref<LDataGridDataSourceHelperDelegate>& delegate)
{
    // Stored before the grid is given its delegate again, because respondsToSelector answers
    // partly from m_delegate and the probe must see the new one.
    m_delegate = delegate;
    // The grid probes its delegate's operations when it is set.
    if (auto grid = dataGrid())
        grid->setDelegate(self<LDataGridDataSourceHelper>());
    refreshGrid();
}

// Values

int32_t LDataGridDataSourceHelper::compareValues(const Value& a, const Value& b)
{
    // Values of different kinds are ordered by kind alone: missing, number, date, string, then
    // others. The number 5 comes before the string "3" because rank 1 is below rank 3, so a column
    // of mixed values still has one fixed order.
    int32_t rankA = kindRank(a), rankB = kindRank(b);
    if (rankA != rankB)
        return threeWay(rankA, rankB);
    switch (rankA) {
    case 0:
        // Two missing values are equal, which leaves their items in data order under the stable
        // sorts below.
        return 0;
    case 1:
        return threeWay(a.doubleValue(), b.doubleValue());
    case 2:
        return threeWay(a.dateValue(), b.dateValue());
    case 3:
        return static_cast<int32_t>(NSString::compare(a.string(), b.string()));
    default:
        return static_cast<int32_t>(NSString::compare(a.description(), b.description()));
    }
}

Value LDataGridDataSourceHelper::groupPropertyValueWithSourceObject(const std::string& key, const Ref<NSObject>& item)
{
    // The delegate gets the first say, so items can be grouped by something other than the raw
    // property, for instance by the first letter of a name.
    if (m_delegate
        && m_delegate->respondsToSelector(
            LDataGridSelector::dataGridDataSourceHelperGroupValueForPropertyWithSourceObject)) {
        Value value = m_delegate->dataGridDataSourceHelperGroupValueForPropertyWithSourceObject(
            self<LDataGridDataSourceHelper>(), key, item);
        // A value that tests false means the delegate has no answer, and the item's own property
        // is used.
        if (value)
            return value;
    }
    // valueForKey may throw an NSException for an unknown key. It is not caught here; refreshGrid
    // catches it and treats the value as missing.
    return item ? item->valueForKey(key) : Value();
}

// Works like the group lookup but through its own delegate operation, so a column can sort by one
// value and show another. A lookup that throws is caught in sortArrayByColumn.
Value LDataGridDataSourceHelper::sortPropertyValueWithSourceObject(const std::string& key, const Ref<NSObject>& item)
{
    if (m_delegate
        && m_delegate->respondsToSelector(
            LDataGridSelector::dataGridDataSourceHelperSortValueForPropertyWithSourceObject)) {
        Value value = m_delegate->dataGridDataSourceHelperSortValueForPropertyWithSourceObject(
            self<LDataGridDataSourceHelper>(), key, item);
        if (value)
            return value;
    }
    return item ? item->valueForKey(key) : Value();
}

// The value shown in a cell, again with the delegate first and the item's property second. Callers
// must be ready for an NSException from the property lookup.
Value LDataGridDataSourceHelper::displayPropertyValueWithSourceObject(const std::string& key, const Ref<NSObject>& item)
{
    if (m_delegate
        && m_delegate->respondsToSelector(
            LDataGridSelector::dataGridDataSourceHelperDisplayValueForPropertyWithSourceObject)) {
        Value value = m_delegate->dataGridDataSourceHelperDisplayValueForPropertyWithSourceObject(
            self<LDataGridDataSourceHelper>(), key, item);
        if (value)
            return value;
    }
    return item ? item->valueForKey(key) : Value();
}

std::string LDataGridDataSourceHelper::getValueForPropertyModelObject(const std::string& key, const Ref<NSObject>& item)
{
    // The try covers both the lookup and the formatting, so one item without the property shows
    // "n/a" and the other cells of the grid still fill.
    try {
        return NSString::stringWithFormat("%@", displayPropertyValueWithSourceObject(key, item));
    } catch (const NSException&) {
        LatticeGridLog::logMessage(NSString::stringWithFormat(
            "The object being rendered in the grid does not have a property with name =[%@]", key));
        return "n/a";
    }
}

// Sorting and grouping

std::vector<int32_t> LDataGridDataSourceHelper::sortedColumns() const
{
    // The results are positions in grid->columns(), not display indexes, and hold only while that
    // list stays the same. refreshGrid uses them at once with a list it reads right after.
    std::vector<int32_t> sorted;
    auto grid = dataGrid();
    if (!grid)
        return sorted;
    auto columns = grid->columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->sortOrder() != LDataGridColumnSortOrderNone)
            sorted.push_back(static_cast<int32_t>(i));
    }
    return sorted;
}

std::vector<Ref<NSObject>> LDataGridDataSourceHelper::sortArrayByColumn(
    const std::vector<Ref<NSObject>>& items, const Ref<LDataGridColumn>& column)
{
    // Without a column there is nothing to sort by, and the items come back in the order given.
    if (!column)
        return items;
    std::string key = column->propertyKey().value_or("");
    std::vector<Value> values;
    values.reserve(items.size());
    // Sort values are fetched once per item before sorting. The delegate is thus asked n times for
    // n items and not at every comparison, and no lookup can throw in the middle of the sort.
    for (const auto& item : items) {
        try {
            values.push_back(sortPropertyValueWithSourceObject(key, item));
        } catch (const NSException&) {
            // An item without the property sorts as a missing value.
            values.push_back(Value());
        }
    }
    // Positions are sorted instead of items, so each item stays paired with its value. Values 30,
    // 10, 20 in ascending order turn positions 0, 1, 2 into 1, 2, 0.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Anything other than Ascending sorts downward, so callers pass only columns whose order is
    // not None.
    bool ascending = column->sortOrder() == LDataGridColumnSortOrderAscending;
    // Descending flips the comparison instead of reversing the result, so ties keep their data
    // order both ways: values 2, 1, 2 sorted downward give positions 0, 2, 1. Missing values come
    // first when ascending and last when descending.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int32_t result = compareValues(values[a], values[b]);
        return ascending ? result < 0 : result > 0;
    });
    std::vector<Ref<NSObject>> sorted;
    sorted.reserve(items.size());
    for (size_t index : order)
        sorted.push_back(items[index]);
    return sorted;
}

void LDataGridDataSourceHelper::refreshGrid()
{
    auto grid = dataGrid();
    if (!grid)
        return;
    // Holds the helper for the rest of the method, since the delegate and the grid are called
    // along the way.
    auto protectedThis = self<LDataGridDataSourceHelper>();
    auto sorted = sortedColumns();
    auto columns = grid->columns();
    std::vector<Ref<NSObject>> result;
    if (!isGrouped()) {
        // Exactly one sorted column is applied. With none, or with several, the rows keep the
        // order of m_data, and several are also logged.
        if (sorted.size() == 1) {
            result = sortArrayByColumn(m_data, columns[static_cast<size_t>(sorted[0])]);
        } else {
            if (sorted.size() > 1)
                LatticeGridLog::logMessage("The datasource helper only supports sorting by a single column");
            result = m_data;
        }
    } else {
        // The two lists run in parallel: values[i] is the group value of groups[i]. Items with
        // values A, B, A give the groups A with the first and third item and B with the second.
        std::vector<Value> values;
        std::vector<Ref<LDataGridDataGroup>> groups;
        for (const auto& item : m_data) {
            Value value;
            try {
                value = groupPropertyValueWithSourceObject(*m_groupedByProperty, item);
            } catch (const NSException&) {
                // Items without the property share one group whose value is empty.
                value = Value();
            }
            // Groups are told apart by ==, not by compareValues. The search is linear, so the work
            // grows with items times groups.
            auto found = std::find(values.begin(), values.end(), value);
            if (found == values.end()) {
                values.push_back(value);
                groups.push_back(LDataGridDataGroup::initWithGroupValueItems(value, { item }));
            } else {
                groups[static_cast<size_t>(found - values.begin())]->mutableItems().push_back(item);
            }
        }
        if (sorted.size() == 1) {
            // Each group is sorted separately, so the column sort never moves an item into another
            // section.
            for (const auto& group : groups)
                group->setItems(sortArrayByColumn(group->items(), columns[static_cast<size_t>(sorted[0])]));
        }
        // With the order None the groups stay as their values first appeared in the data.
        // Otherwise the stable sort keeps that order for groups that compare equal.
        if (m_groupedByPropertySortOrder != LDataGridColumnSortOrderNone) {
            bool ascending = m_groupedByPropertySortOrder == LDataGridColumnSortOrderAscending;
            std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                int32_t c = compareValues(a->groupValue(), b->groupValue());
                return ascending ? c < 0 : c > 0;
            });
        }
        // When grouped, the entries of m_sortedData are sections. The readers below check
        // isGrouped() before they decide what an entry is, so the list and the grouping key must
        // change together, as the setters ensure by refreshing.
        for (const auto& group : groups)
            result.push_back(group);
    }
    // Must be in place before the next steps: the row lookup searches it, and the grid's questions
    // about counts and cells are answered from it.
    m_sortedData = std::move(result);

    std::vector<Ref<NSObject>> rows;
    for (const auto& item : m_selectedItems) {
        // A chosen item that is no longer in the data has no row and is skipped.
        if (auto row = dataGridRowForDataItem(item))
            rows.push_back(row);
    }
    // The reload comes before the selection because the rows just found refer to the new content,
    // not to what the grid showed before.
    grid->reload();
    // While the flag is up, latticeDataGridDidSelectRow ignores calls. Without it, a report caused
    // by this selection would rebuild m_selectedItems from the grid and tell the delegate of a
    // choice the user did not make.
    m_isUpdatingSelectionState = true;
    grid->setSelectedRows(rows);
    m_isUpdatingSelectionState = false;
}

Ref<LDataGridRow> LDataGridDataSourceHelper::dataGridRowForDataItem(const Ref<NSObject>& item) const
{
    if (!item)
        return nullptr;
    // Items match by identity or by isEqual, so a chosen item is still found after the data has
    // been replaced by equal objects. Of several equal items the first one wins.
    auto matches = [&](const Ref<NSObject>& entry) { return entry == item || (entry && entry->isEqual(item.get())); };
    if (!isGrouped()) {
        auto found = std::find_if(m_sortedData.begin(), m_sortedData.end(), matches);
        if (found == m_sortedData.end())
            return nullptr;
        return LDataGridRow::rowWithRowIndexSectionIndex(static_cast<int32_t>(found - m_sortedData.begin()), 0);
    }
    // Sections are searched in shown order. An item found second in the third group gives row 1,
    // section 2.
    for (size_t section = 0; section < m_sortedData.size(); ++section) {
        auto group = std::dynamic_pointer_cast<LDataGridDataGroup>(m_sortedData[section]);
        if (!group)
            continue;
        auto found = std::find_if(group->items().begin(), group->items().end(), matches);
        if (found != group->items().end()) {
            return LDataGridRow::rowWithRowIndexSectionIndex(
                static_cast<int32_t>(found - group->items().begin()), static_cast<int32_t>(section));
        }
    }
    return nullptr;
}

Ref<NSObject> LDataGridDataSourceHelper::itemAtRow(int32_t rowIndex, int32_t sectionIndex) const
{
    // Negative indexes are turned away before the casts, where they would become huge unsigned
    // numbers.
    if (rowIndex < 0 || sectionIndex < 0)
        return nullptr;
    // Ungrouped data has a single section, so the section index plays no part beyond the sign test
    // above.
    if (!isGrouped())
        return static_cast<size_t>(rowIndex) < m_sortedData.size() ? m_sortedData[static_cast<size_t>(rowIndex)]
                                                                   : nullptr;
    // The reverse of dataGridRowForDataItem: the section picks the group and the row picks the
    // item in it. An index past either end gives null.
    if (static_cast<size_t>(sectionIndex) >= m_sortedData.size())
        return nullptr;
    auto group = std::dynamic_pointer_cast<LDataGridDataGroup>(m_sortedData[static_cast<size_t>(sectionIndex)]);
    if (!group || static_cast<size_t>(rowIndex) >= group->items().size())
        return nullptr;
    return group->items()[static_cast<size_t>(rowIndex)];
}

void LDataGridDataSourceHelper::updateSelection()
{
    auto grid = dataGrid();
    if (!grid)
        return;
    std::vector<Ref<NSObject>> items;
    // The grid's rows are turned back into items at once, because a row number loses its meaning
    // at the next sort while the item does not. Rows without an item are left out.
    for (const auto& row : grid->selectedRows()) {
        if (auto item = itemAtRow(row->rowIndex(), row->sectionIndex()))
            items.push_back(item);
    }
    m_selectedItems = std::move(items);
    // Told after m_selectedItems is stored, so a delegate that asks the helper finds the same list
    // it is handed.
    if (m_delegate && m_delegate->respondsToSelector(LDataGridSelector::dataGridDataSourceHelperDidUpdateSelectedItems))
        m_delegate->dataGridDataSourceHelperDidUpdateSelectedItems(self<LDataGridDataSourceHelper>(), m_selectedItems);
}

void LDataGridDataSourceHelper::suppressRowReOrderingWhenSorted()
{
    auto grid = dataGrid();
    if (!grid)
        return;
    if (!sortedColumns().empty()) {
        // The grid's own setting is saved only on the change from unsorted to sorted. If it is
        // true and a column goes Ascending and then Descending, the second pass skips this; saving
        // again would record the false set below and lose the true.
        if (!m_suppressingRowReordering)
            m_originalCanDragRows = grid->canReorderRows();
        m_suppressingRowReordering = true;
        // In a sorted grid the order comes from the values, so a row moved by hand would return to
        // its place at the next refresh.
        grid->setCanReorderRows(false);
    } else {
        // Restores only what was saved here, so a grid that was never sorted keeps its current
        // setting.
        if (m_suppressingRowReordering)
            grid->setCanReorderRows(m_originalCanDragRows);
        m_suppressingRowReordering = false;
    }
}

// The data source

bool LDataGridDataSourceHelper::respondsToSelector(std::string_view selector) const
{
    // What the delegate supports counts as supported by the helper, so the grid makes those calls
    // and the methods below pass them on.
    if (m_delegate && m_delegate->respondsToSelector(selector))
        return true;
    // These operations have work to do in the helper, so they are answered with true whether or
    // not a delegate handles them. Other optional operations depend on the delegate alone.
    for (std::string_view own : { LDataGridSelector::numberOfSectionsInLatticeDataGrid,
             LDataGridSelector::latticeDataGridTitleForHeaderInSection,
             LDataGridSelector::latticeDataGridDidChangeSortOrderForColumnFrom,
             LDataGridSelector::latticeDataGridDidSelectRow, LDataGridSelector::latticeDataGridDidReorderRowWithRow }) {
        if (own == selector)
            return true;
    }
    return false;
}

int32_t LDataGridDataSourceHelper::numberOfSectionsInLatticeDataGrid(const Ref<LatticeDataGrid>&)
{
    // Ungrouped data is one section even when empty; grouped data without items has 0 sections.
    return isGrouped() ? static_cast<int32_t>(m_sortedData.size()) : 1;
}

uint32_t LDataGridDataSourceHelper::latticeDataGridNumberOfRowsInSection(const Ref<LatticeDataGrid>&, int32_t section)
{
    if (!isGrouped())
        return static_cast<uint32_t>(m_sortedData.size());
    // The sign is tested before the cast, and a section outside the groups has no rows.
    if (section < 0 || static_cast<size_t>(section) >= m_sortedData.size())
        return 0;
    auto group = std::dynamic_pointer_cast<LDataGridDataGroup>(m_sortedData[static_cast<size_t>(section)]);
    return group ? static_cast<uint32_t>(group->items().size()) : 0;
}

std::optional<std::string> LDataGridDataSourceHelper::latticeDataGridTitleForHeaderInSection(
    const Ref<LatticeDataGrid>&, int32_t section)
{
    // Only grouped data has section titles, taken from the group value. The delegate is not asked
    // for them.
    if (!isGrouped() || section < 0 || static_cast<size_t>(section) >= m_sortedData.size())
        return std::nullopt;
    auto group = std::dynamic_pointer_cast<LDataGridDataGroup>(m_sortedData[static_cast<size_t>(section)]);
    return group ? std::optional<std::string>(NSString::stringWithFormat("%@", group->groupValue())) : std::nullopt;
}

void LDataGridDataSourceHelper::latticeDataGridPrepareCellForDisplay(
    const Ref<LatticeDataGrid>&, const Ref<LDataGridCell>& cell)
{
    // A cell without a coordinate or a column cannot be matched to an item and is left as it is.
    auto coord = cell ? cell->coordinate() : nullptr;
    if (!coord || !coord->column())
        return;
    auto item = itemAtRow(coord->rowIndex(), coord->sectionIndex());
    const auto& column = coord->column();
    // Without a key there is no property to read, so the cell keeps its present content and the
    // log names the column.
    if (!column->propertyKey()) {
        LatticeGridLog::logMessage(NSString::stringWithFormat(
            "The column with the header [%@] does not have the propertyKey property set. The datasource helper needs "
            "this property to be set in order to determine the values to render in the column",
            column->title().value_or("(null)")));
        return;
    }
    const std::string& key = *column->propertyKey();
    // The delegate may fill the cell itself, whatever its type. Answering true ends the work here;
    // answering false lets the standard filling go on.
    if (m_delegate
        && m_delegate->respondsToSelector(
            LDataGridSelector::dataGridDataSourceHelperPopulateCellWithValueForPropertySourceObject)) {
        Value value;
        try {
            value = displayPropertyValueWithSourceObject(key, item);
        } catch (const NSException&) {
            // A missing property reaches the delegate as an empty value, not as an exception.
            value = Value();
        }
        if (m_delegate->dataGridDataSourceHelperPopulateCellWithValueForPropertySourceObject(
                self<LDataGridDataSourceHelper>(), cell, value, key, item))
            return;
    }
    if (auto text = std::dynamic_pointer_cast<LDataGridTextCell>(cell)) {
        // The text is looked up afresh here, so a delegate's display operation can run twice for
        // one cell: once for the populate call above and once for this text.
        if (auto field = text->textField())
            field->setText(getValueForPropertyModelObject(key, item));
        return;
    }
    // Tested separately because this cell type shows its text in a label, while the one above uses
    // a text field.
    if (auto multi = std::dynamic_pointer_cast<LDataGridMultiLineTextCell>(cell)) {
        if (auto label = multi->textLabel())
            label->setText(getValueForPropertyModelObject(key, item));
        return;
    }
    // Other cell types are not filled here. The message names the delegate operation that can do
    // it.
    LatticeGridLog::logMessage(NSString::stringWithFormat(
        "The column which renders the [%@] property is not of type LDataGridTextCell. The datasource helper can only "
        "auto-populate cells of this type. For all other cell types, implement the "
        "dataGridDataSourceHelper:populateCell:withValue:forProperty:sourceObject: delegate method.",
        key));
}

// The delegate operations handled here

void LDataGridDataSourceHelper::latticeDataGridDidChangeSortOrderForColumnFrom(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, int32_t previous)
{
    auto protectedThis = self<LDataGridDataSourceHelper>();
    // Row dragging is settled before the refresh, and the delegate hears last, when the grid
    // already shows the new order. Moving the sort from one column to another runs this twice,
    // since the old column is first reset to None and reports that itself.
    suppressRowReOrderingWhenSorted();
    refreshGrid();
    if (m_delegate && m_delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidChangeSortOrderForColumnFrom))
        m_delegate->latticeDataGridDidChangeSortOrderForColumnFrom(grid, column, previous);
}

void LDataGridDataSourceHelper::latticeDataGridDidSelectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    // Raised by refreshGrid while it restores the selection; such reports do not come from the
    // user and are not passed on.
    if (m_isUpdatingSelectionState)
        return;
    // The items are brought up to date first, so the delegate can read the new selection when its
    // own call arrives. It hears of the updated items before the selected row.
    updateSelection();
    // The delegate's support is checked here because respondsToSelector answers true for this
    // operation even without one.
    if (m_delegate && m_delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidSelectRow))
        m_delegate->latticeDataGridDidSelectRow(grid, row);
}

void LDataGridDataSourceHelper::latticeDataGridDidReorderRowWithRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& a, const Ref<LDataGridRow>& b)
{
    // Only ungrouped rows change places in the data; with groups the report is just passed on.
    if (!isGrouped() && a && b) {
        auto first = static_cast<size_t>(a->rowIndex());
        auto second = static_cast<size_t>(b->rowIndex());
        // The signs are tested on the row indexes themselves, since first and second are already
        // unsigned and would hide a negative one.
        if (a->rowIndex() >= 0 && b->rowIndex() >= 0 && first < m_sortedData.size() && second < m_sortedData.size()) {
            auto itemA = m_sortedData[first];
            auto itemB = m_sortedData[second];
            // The two rows trade places and those between them stay: swapping rows 1 and 3 of a,
            // b, c, d gives a, d, c, b.
            std::swap(m_sortedData[first], m_sortedData[second]);
            // The data changes places too, so the next refresh keeps the new order.
            auto inData = [&](const Ref<NSObject>& item) { return std::find(m_data.begin(), m_data.end(), item); };
            // Found by identity, as the position in m_data need not equal the row. An object
            // listed twice is found at its first place.
            auto dataA = inData(itemA);
            auto dataB = inData(itemB);
            // Both must be present before anything moves, so m_data never loses or repeats an
            // item.
            if (dataA != m_data.end() && dataB != m_data.end())
                std::iter_swap(dataA, dataB);
        }
    }
    if (m_delegate && m_delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidReorderRowWithRow))
        m_delegate->latticeDataGridDidReorderRowWithRow(grid, a, b);
}

// The rest, passed to the delegate

std::optional<float> LDataGridDataSourceHelper::latticeDataGridHeightForRowAtIndexInSection(
    const Ref<LatticeDataGrid>& grid, int32_t index, int32_t section)
{
    // The forwards from here on test only that a delegate exists. Whether it handles the operation
    // was already answered by respondsToSelector, which repeats the delegate's own answer for
    // them. Without a delegate no height is given.
    return m_delegate ? m_delegate->latticeDataGridHeightForRowAtIndexInSection(grid, index, section) : std::nullopt;
}

void LDataGridDataSourceHelper::latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCellStyle>& style, const Ref<LDataGridCoord>& coord)
{
    // The delegate gets the caller's own style object, so what it alters is seen by the caller.
    if (m_delegate)
        m_delegate->latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate(grid, style, coord);
}

Ref<LDataGridLineStyle> LDataGridDataSourceHelper::latticeDataGridStyleForHorizontalGridLineAtIndexInSection(
    const Ref<LatticeDataGrid>& grid, int32_t index, int32_t section)
{
    // Null stands for no special line style when there is no delegate.
    return m_delegate ? m_delegate->latticeDataGridStyleForHorizontalGridLineAtIndexInSection(grid, index, section)
                      : nullptr;
}

Ref<LDataGridLineStyle> LDataGridDataSourceHelper::latticeDataGridStyleForVerticalGridLineAtIndex(
    const Ref<LatticeDataGrid>& grid, int32_t index)
{
    return m_delegate ? m_delegate->latticeDataGridStyleForVerticalGridLineAtIndex(grid, index) : nullptr;
}

Ref<LDataGridSectionHeaderStyle> LDataGridDataSourceHelper::latticeDataGridStyleForSectionHeaderAtIndex(
    const Ref<LatticeDataGrid>& grid, int32_t section)
{
    return m_delegate ? m_delegate->latticeDataGridStyleForSectionHeaderAtIndex(grid, section) : nullptr;
}

void LDataGridDataSourceHelper::didFinishLayingOutLatticeDataGrid(const Ref<LatticeDataGrid>& grid)
{
    if (m_delegate)
        m_delegate->didFinishLayingOutLatticeDataGrid(grid);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldExpandSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    // Without a delegate permission is granted, so sections expand freely. The other "should"
    // questions about sections, cells and rows default to true as well.
    return m_delegate ? m_delegate->latticeDataGridShouldExpandSectionAtIndex(grid, section) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillExpandSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillExpandSectionAtIndex(grid, section);
}

void LDataGridDataSourceHelper::latticeDataGridDidExpandSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidExpandSectionAtIndex(grid, section);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldCollapseSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    return m_delegate ? m_delegate->latticeDataGridShouldCollapseSectionAtIndex(grid, section) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillCollapseSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillCollapseSectionAtIndex(grid, section);
}

void LDataGridDataSourceHelper::latticeDataGridDidCollapseSectionAtIndex(
    const Ref<LatticeDataGrid>& grid, uint32_t section)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidCollapseSectionAtIndex(grid, section);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldSelectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    // A refusal must come from the delegate; the helper has no selection rules of its own.
    return m_delegate ? m_delegate->latticeDataGridShouldSelectCellAtCoordinate(grid, coord) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillSelectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillSelectCellAtCoordinate(grid, coord);
}

void LDataGridDataSourceHelper::latticeDataGridDidSelectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidSelectCellAtCoordinate(grid, coord);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldDeselectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    return m_delegate ? m_delegate->latticeDataGridShouldDeselectCellAtCoordinate(grid, coord) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillDeselectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillDeselectCellAtCoordinate(grid, coord);
}

void LDataGridDataSourceHelper::latticeDataGridDidDeselectCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidDeselectCellAtCoordinate(grid, coord);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldBeginEditingCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    // Allowed by default as far as the helper is concerned; it does not look at the column's
    // editable flag.
    return m_delegate ? m_delegate->latticeDataGridShouldBeginEditingCellAtCoordinate(grid, coord) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillBeginEditingCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillBeginEditingCellAtCoordinate(grid, coord);
}

void LDataGridDataSourceHelper::latticeDataGridDidFinishEditingCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidFinishEditingCellAtCoordinate(grid, coord);
}

void LDataGridDataSourceHelper::latticeDataGridDidTapCellAtCoordinateIsDoubleTap(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord, bool doubleTap)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidTapCellAtCoordinateIsDoubleTap(grid, coord, doubleTap);
}

bool LDataGridDataSourceHelper::latticeDataGridCellCanRespondToDoubleTap(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCell>& cell)
{
    return m_delegate ? m_delegate->latticeDataGridCellCanRespondToDoubleTap(grid, cell) : true;
}

bool LDataGridDataSourceHelper::latticeDataGridShouldSelectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    return m_delegate ? m_delegate->latticeDataGridShouldSelectRow(grid, row) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillSelectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillSelectRow(grid, row);
}

bool LDataGridDataSourceHelper::latticeDataGridShouldDeselectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    return m_delegate ? m_delegate->latticeDataGridShouldDeselectRow(grid, row) : true;
}

void LDataGridDataSourceHelper::latticeDataGridWillDeselectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillDeselectRow(grid, row);
}

void LDataGridDataSourceHelper::latticeDataGridDidDeselectRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidDeselectRow(grid, row);
}

void LDataGridDataSourceHelper::latticeDataGridDidResizeColumnFromWidthToWidth(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, float from, float to)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidResizeColumnFromWidthToWidth(grid, column, from, to);
}

std::optional<float> LDataGridDataSourceHelper::latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, float from, float to)
{
    // No delegate means no replacement width: nullopt, not the target width.
    return m_delegate
        ? m_delegate->latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth(grid, column, from, to)
        : std::nullopt;
}

void LDataGridDataSourceHelper::latticeDataGridWillEndResizingColumnFromWidthToWidth(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, float from, float to)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillEndResizingColumnFromWidthToWidth(grid, column, from, to);
}

void LDataGridDataSourceHelper::latticeDataGridDidEndResizingColumnFromWidthToWidth(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, float from, float to)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidEndResizingColumnFromWidthToWidth(grid, column, from, to);
}

int32_t LDataGridDataSourceHelper::latticeDataGridPermittedDragDirectionForCellAtCoordinate(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCoord>& coord)
{
    // Without a delegate the answer is 0.
    return m_delegate ? m_delegate->latticeDataGridPermittedDragDirectionForCellAtCoordinate(grid, coord) : 0;
}

void LDataGridDataSourceHelper::latticeDataGridDidReorderColumnWithColumn(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& a, const Ref<LDataGridColumn>& b)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidReorderColumnWithColumn(grid, a, b);
}

void LDataGridDataSourceHelper::latticeDataGridWillEndReorderingColumn(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillEndReorderingColumn(grid, column);
}

void LDataGridDataSourceHelper::latticeDataGridDidEndReorderingColumn(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidEndReorderingColumn(grid, column);
}

void LDataGridDataSourceHelper::latticeDataGridWillEndReorderingRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    if (m_delegate)
        m_delegate->latticeDataGridWillEndReorderingRow(grid, row);
}

void LDataGridDataSourceHelper::latticeDataGridDidEndReorderingRow(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row)
{
    if (m_delegate)
        m_delegate->latticeDataGridDidEndReorderingRow(grid, row);
}

void LDataGridDataSourceHelper::latticeDataGridWillChangeSortOrderForColumnTo(
    const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, int32_t order)
{
    // Passed on before the column stores its new order, so the helper does not sort yet; that
    // waits for the matching "did" call.
    if (m_delegate)
        m_delegate->latticeDataGridWillChangeSortOrderForColumnTo(grid, column, order);
}

std::optional<std::string> LDataGridDataSourceHelper::latticeDataGridTitleForFrozenHeaderInSection(
    const Ref<LatticeDataGrid>& grid, int32_t section)
{
    // Frozen headers get their title from the delegate alone. Grouping supplies only the ordinary
    // section titles.
    return m_delegate ? m_delegate->latticeDataGridTitleForFrozenHeaderInSection(grid, section) : std::nullopt;
}

Ref<UIView> LDataGridDataSourceHelper::latticeDataGridViewForHeaderInSectionInFrame(
    const Ref<LatticeDataGrid>& grid, int32_t section, CGRect frame)
{
    return m_delegate ? m_delegate->latticeDataGridViewForHeaderInSectionInFrame(grid, section, frame) : nullptr;
}

Ref<UIView> LDataGridDataSourceHelper::latticeDataGridViewForFrozenHeaderInSectionInFrame(
    const Ref<LatticeDataGrid>& grid, int32_t section, CGRect frame)
{
    return m_delegate ? m_delegate->latticeDataGridViewForFrozenHeaderInSectionInFrame(grid, section, frame) : nullptr;
}

void LDataGridDataSourceHelper::scrollViewDidScroll(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewDidScroll(scrollView);
}

void LDataGridDataSourceHelper::scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewDidEndScrollingAnimation(scrollView);
}

void LDataGridDataSourceHelper::scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewDidEndDecelerating(scrollView);
}

void LDataGridDataSourceHelper::scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(scrollView);
}

void LDataGridDataSourceHelper::scrollViewWillEndDraggingWithVelocityTargetContentOffset(
    const Ref<UIScrollView>& scrollView, CGPoint velocity, CGPoint* target)
{
    // The target pointer is passed through as it is, so an offset written by the delegate reaches
    // the caller.
    if (m_delegate)
        m_delegate->scrollViewWillEndDraggingWithVelocityTargetContentOffset(scrollView, velocity, target);
}

void LDataGridDataSourceHelper::scrollViewDidEndDraggingWillDecelerate(
    const Ref<UIScrollView>& scrollView, bool decelerate)
{
    if (m_delegate)
        m_delegate->scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
}

void LDataGridDataSourceHelper::scrollViewDidScrollToTop(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewDidScrollToTop(scrollView);
}

void LDataGridDataSourceHelper::scrollViewWillBeginDecelerating(const Ref<UIScrollView>& scrollView)
{
    if (m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(scrollView);
}

bool LDataGridDataSourceHelper::scrollViewShouldScrollToTop(const Ref<UIScrollView>& scrollView)
{
    // Defaults to false, unlike the yes-or-no questions about sections, cells and rows above.
    return m_delegate ? m_delegate->scrollViewShouldScrollToTop(scrollView) : false;
}
