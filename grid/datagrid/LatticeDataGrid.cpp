/*
 * Builds the data grid round an inner engine grid, m_internalGrid, which does the drawing,
 * scrolling and selecting while this outer view keeps the columns, the defaults and the user's
 * data source and delegate. The engine's section 0 holds the header rows, so sections are shifted
 * by one whenever a row crosses between the two. Columns live in m_cols, and each reload or layout
 * sorts them by display index and renumbers them, which lets a display index serve as an engine
 * column index. The grid installs itself as the engine's data source and delegate and answers from
 * what the user supplied. A data source has to be set before reload, which aborts without one.
 */
#include "grid/datagrid/LatticeDataGrid.h"

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridCellStyle.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridDataSource.h"
#include "grid/datagrid/LDataGridDelegate.h"
#include "grid/datagrid/LDataGridLineStyle.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSectionHeaderStyle.h"
#include "grid/datagrid/LDataGridTheme.h"

#include <algorithm>

namespace {

// Moves the origin by the left and top insets and shrinks the size by the sums of opposite sides.
// A 100 by 80 rectangle at the origin with left 5, right 15, top 10 and bottom 20 becomes 80 by 50
// at (5, 10).
CGRect insetRect(CGRect rect, UIEdgeInsets inset)
{
    return CGRectMake(rect.origin.x + inset.left, rect.origin.y + inset.top,
        rect.size.width - (inset.left + inset.right), rect.size.height - (inset.top + inset.bottom));
}

} // namespace

LatticeDataGrid::~LatticeDataGrid()
{
    // The engine is assigned only after construction, so a grid destroyed before that point has
    // none to reset.
    if (m_internalGrid)
        m_internalGrid->setDefaultSectionHeaderStyle(nullptr);
}

// The outer view is made first, and m_internalGrid is null until the next statement. The null
// tests in setBounds, setBackgroundColor, contentOffset and similar methods cover calls made in
// that interval. commonInit uses the engine throughout and has to come last.
Ref<LatticeDataGrid> LatticeDataGrid::initWithFrame(CGRect frame)
{
    auto grid = makeScrollView<LatticeDataGrid>(frame);
    grid->m_internalGrid = LatticeGrid::initWithFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
    grid->commonInit();
    return grid;
}

// The columns are added after init, because commonInit empties the column list.
Ref<LatticeDataGrid> LatticeDataGrid::initWithColumns(const std::vector<Ref<LDataGridColumn>>& columns)
{
    auto grid = init();
    grid->setColumns(columns);
    return grid;
}

std::string LatticeDataGrid::getInfo()
{
    return LatticeGrid::getInfo();
}

void LatticeDataGrid::commonInit()
{
    // An engine that already has a superview has been set up before, so a second call returns
    // without resetting the user's settings.
    if (m_internalGrid->superview())
        return;
    auto self = protectedGrid();
    UIView::addSubview(m_internalGrid);
    // Named with the base class on purpose: this grid's own setScrollEnabled forwards to the
    // engine. Here only the outer view stops scrolling, and the engine goes on handling it.
    UIScrollView::setScrollEnabled(false);
    m_cols.clear();
    // Must come before the frozen-row count two lines down, which reads m_numberOfHeaderRows, so
    // that the single header row starts out frozen.
    setNumberOfHeaderRows(1);
    m_internalGrid->setDelegate(self);
    m_internalGrid->setNumberOfFrozenRows(static_cast<uint32_t>(m_numberOfHeaderRows));
    m_internalGrid->setSelectionMode(LGridSelectionModeSingleRow);
    // Set directly on the engine's style, so m_defaultRowHeightSetByUser is not raised. It also
    // has to precede setDefaultCellStyleForRows below, which builds a new row style from the
    // height it finds here.
    m_internalGrid->defaultRowStyle()->setSize(44.0f);

    m_internalGrid->setRowStylesTakePriority(false);
    m_internalGrid->setEnableBlending(true);
    m_internalGrid->defaultBorderStyle()->setWidth(0);
    m_internalGrid->setPreventSingleRowDeselection(true);
    m_internalGrid->setBlendsDelegateRowStylesWithDefaultRowStyle(false);
    m_internalGrid->setIgnoresDelegateColStylesForFirstRow(true);
    m_internalGrid->setTintColor(UIColor::blackColor());
    m_internalGrid->setDirectionalLockAllowDiagonalPanning(false);

    auto grey = UIColor::grayColor()->CGColor();
    m_internalGrid->layer()->setBorderColor(grey);
    m_internalGrid->layer()->setBorderWidth(1.0f);
    m_internalGrid->setBackgroundColor(UIColor::clearColor());
    layer()->setBorderColor(grey);
    layer()->setBorderWidth(1.0f);
    m_internalGrid->setBackgroundColor(UIColor::clearColor());

    m_internalGrid->setCanResizeColumnsViaPinch(true);
    setSingleTapEventMask(1);
    // With this mask latticeGridCellCanRespondToDoubleTap turns down double taps in columns that
    // are not editable.
    setDoubleTapEventMask(2);

    setDefaultCellStyleForRows(LDataGridTheme::defaultRowStyle());
    setDefaultCellStyleForAlternateRows(LDataGridTheme::defaultAlternatingRowStyle());
    setDefaultCellStyleForSelectedRows(LDataGridTheme::defaultSelectedCellStyle());
    setDefaultCellStyleForHeaderRow(LDataGridTheme::defaultHeaderRowStyle());
    setDefaultSectionHeaderStyle(LDataGridTheme::defaultSectionHeaderStyle());
    setDefaultGridLineStyle(LDataGridTheme::defaultGridLineStyle());

    // The header height is stored apart from the body row height set above, so changing one leaves
    // the other alone.
    setDefaultHeaderRowHeight(44.0f);
    setDefaultColWidth(160.0f);
}

void LatticeDataGrid::abortWithMsg(const std::string& message) const
{
    // Callers have no return after this call; addColumn, for one, goes straight on to use the
    // column it has just found to be null. They depend on the fatal log not coming back.
    LatticeGridLog::fatalLogMessageFromSource(message, this);
}

// Data source and delegate

void LatticeDataGrid::setDataSource(const Ref<LDataGridDataSource>& dataSource)
{
    // The user's source is kept here, while the engine is given the grid itself. The engine's
    // questions thus arrive in its own section numbers and can be translated before the user's
    // object is asked.
    m_externalDataSource = dataSource;
    m_internalGrid->setDataSource(protectedGrid());
}

void LatticeDataGrid::setDelegate(const Ref<LDataGridDelegate>& delegate)
{
    // Stored before the engine's delegate is set again, so that questions the engine asks during
    // that step are answered with the new delegate in mind.
    m_externalDelegate = delegate;
    // Set again so the engine probes the data grid's answers afresh.
    m_internalGrid->setDelegate(nullptr);
    m_internalGrid->setDelegate(protectedGrid());
}

// Columns

void LatticeDataGrid::addColumn(const Ref<LDataGridColumn>& column)
{
    if (!column) {
        abortWithMsg(NSString::stringWithFormat("col in %s must be of type %@, but is of type %@.",
            "-[LatticeDataGrid addColumn:]", NSStringFromClass(LDataGridColumn::classObject()), "nil"));
    }
    // Only a column without a display index gets one, namely its coming position: the fourth
    // column added gets 3. An index chosen by the user is kept and takes effect at the next sort.
    if (column->displayIndex() == LDataGridColumn::kDisplayIndexNotSet)
        column->setDisplayIndex(static_cast<int32_t>(m_cols.size()));
    m_cols.push_back(column);
    column->setOwningGrid(protectedGrid());
}

void LatticeDataGrid::addColumnsFromArray(const std::optional<std::vector<Ref<LDataGridColumn>>>& columns)
{
    // Null is fatal, but an empty list is valid and adds nothing.
    if (!columns)
        abortWithMsg(NSString::stringWithFormat("Cannot add nil in %s", "-[LatticeDataGrid addColumnsFromArray:]"));
    for (const auto& column : *columns)
        addColumn(column);
}

void LatticeDataGrid::setColumns(const std::optional<std::vector<Ref<LDataGridColumn>>>& columns)
{
    // Tested before the removal, so a null argument is caught while the present columns are still
    // in place.
    if (!columns)
        abortWithMsg(NSString::stringWithFormat("Cannot add nil in %s", "-[LatticeDataGrid setColumns:]"));
    removeAllColumns();
    addColumnsFromArray(columns);
}

void LatticeDataGrid::removeColumnAtIndex(int32_t index)
{
    const char* method = "-[LatticeDataGrid removeColumnAtIndex:]";
    // Negative indices are dealt with first, because the cast to an unsigned type in the next test
    // would turn them into huge values and report them with the wrong message.
    if (index < 0)
        abortWithMsg(NSString::stringWithFormat(
            "Cannot remove col at index %ld in method %s", static_cast<long>(index), method));
    if (static_cast<size_t>(index) >= m_cols.size()) {
        abortWithMsg(NSString::stringWithFormat("Cannot remove col at index %ld in method %s as number of column  "
                                                "items is %lu",
            static_cast<long>(index), method, static_cast<unsigned long>(m_cols.size())));
    }
    m_cols.erase(m_cols.begin() + index);
    // Erasing leaves a gap in the display indices, for example 0 and 2 after removing the middle
    // of three. The reload closes it to 0 and 1, and it requires a data source.
    reload();
}

void LatticeDataGrid::removeColumn(const Ref<LDataGridColumn>& column)
{
    // Matches with isEqual and removes every column that compares equal. If none does, the list is
    // unchanged but the reload still takes place.
    std::erase_if(m_cols, [&](const Ref<LDataGridColumn>& entry) { return entry->isEqual(column.get()); });
    reload();
}

// Gives null only when there are no columns at all; with at least one column an index out of range
// aborts. Callers therefore test for null to cover the empty grid, and must not use this to find
// out whether an index is valid.
Ref<LDataGridColumn> LatticeDataGrid::columnAtIndex(int32_t index) const
{
    if (m_cols.empty())
        return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_cols.size()) {
        abortWithMsg(NSString::stringWithFormat(
            "colIndex of %ld in %s is out of bounds.", static_cast<long>(index), "-[LatticeDataGrid columnAtIndex:]"));
    }
    return m_cols[static_cast<size_t>(index)];
}

std::optional<std::string> LatticeDataGrid::titleForColAtIndex(int32_t index) const
{
    auto column = columnAtIndex(index);
    return column ? column->title() : std::nullopt;
}

// Sorts the columns and numbers them from 0 without gaps. The sort is stable, so columns with
// equal display indices keep their present order: indices 5, 0, 5 give the second column 0, the
// first 1 and the third 2.
void LatticeDataGrid::normaliseColumnDisplayIndices()
{
    // Works from a copy, because m_cols is emptied and filled again through addColumn, which also
    // sets each column's owning grid.
    auto sorted = m_cols;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const Ref<LDataGridColumn>& a, const Ref<LDataGridColumn>& b) { return a->compare(b) < 0; });
    m_cols.clear();
    int32_t index = 0;
    for (const auto& column : sorted) {
        // Numbered before addColumn is called, so that addColumn finds an index already set and
        // leaves it alone.
        column->setDisplayIndex(index++);
        addColumn(column);
    }
}

// Loading and counts

void LatticeDataGrid::reload()
{
    // The columns have to be in order before the engine reloads, since it asks for them by
    // position.
    normaliseColumnDisplayIndices();
    if (!dataSource()) {
        abortWithMsg(NSString::stringWithFormat(
            "dataSource has not been set for LatticeGrid at %p", static_cast<const void*>(this)));
    }
    m_internalGrid->reload();
}

// Turns the user's rows into boxed engine rows by adding one to the section, so row 4 of section 0
// becomes row 4 of section 1. An entry of another type is logged and left out, which means the
// result can be shorter than the input.
Value LatticeDataGrid::translateArrayOfSDataGridRowsToSGridRowStructs(const std::vector<Ref<NSObject>>& rows)
{
    std::vector<Value> boxed;
    for (const auto& entry : rows) {
        auto row = std::dynamic_pointer_cast<LDataGridRow>(entry);
        if (!row) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("`rows` cannot contain an %@ object in method %@. This method can only "
                                           "take an NSArray of LDataGridRow objects",
                    entry ? entry->className() : std::string("(null)"),
                    "translateArrayOfSDataGridRowsToSGridRowStructs:"),
                this);
            continue;
        }
        boxed.push_back(NSValue_LGridRow::valueWithRow(translateRowToExternal(row->internalRow(), false)));
    }
    return Value::array(std::move(boxed));
}

// Gives the engine each column's display index, which matches its position once the columns have
// been sorted and renumbered. As with rows, an entry of another type is logged and skipped instead
// of stopping the whole call.
Value LatticeDataGrid::translateArrayOfSDataGridColumnsToNSNumbers(const std::vector<Ref<NSObject>>& columns)
{
    std::vector<Value> numbers;
    for (const auto& entry : columns) {
        auto column = std::dynamic_pointer_cast<LDataGridColumn>(entry);
        if (!column) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("`columns` cannot contain an %@ object in method %@. This method can only "
                                           "take an NSArray of LDataGridColumn objects",
                    entry ? entry->className() : std::string("(null)"), "translateArrayOfSDataGridColumnsToNSNumbers:"),
                this);
            continue;
        }
        numbers.push_back(Value(column->displayIndex()));
    }
    return Value::array(std::move(numbers));
}

void LatticeDataGrid::reloadRows(const std::vector<Ref<NSObject>>& rows)
{
    m_internalGrid->reloadRows(translateArrayOfSDataGridRowsToSGridRowStructs(rows));
}

void LatticeDataGrid::redrawRows(const std::vector<Ref<NSObject>>& rows)
{
    m_internalGrid->redrawRows(translateArrayOfSDataGridRowsToSGridRowStructs(rows));
}

void LatticeDataGrid::reloadColumns(const std::vector<Ref<NSObject>>& columns)
{
    m_internalGrid->reloadColsAtIndices(translateArrayOfSDataGridColumnsToNSNumbers(columns));
}

void LatticeDataGrid::redrawColumns(const std::vector<Ref<NSObject>>& columns)
{
    m_internalGrid->redrawColsAtIndices(translateArrayOfSDataGridColumnsToNSNumbers(columns));
}

uint32_t LatticeDataGrid::numberOfSections()
{
    // The engine's first section holds the header rows; without a data source it has none.
    return static_cast<uint32_t>(std::max(m_internalGrid->numberOfSections() - 1, 0));
}

// The user's section 0 is the engine's section 1, so the header rows are never part of this count.
uint32_t LatticeDataGrid::numberOfRowsForSection(int32_t section)
{
    return m_internalGrid->numberOfRowsForSection(section + 1);
}

void LatticeDataGrid::layoutSubviews()
{
    // The columns are put in display order at every layout (a reload does it too).
    normaliseColumnDisplayIndices();
    UIScrollView::layoutSubviews();
}

void LatticeDataGrid::setNeedsDisplay()
{
    // The engine draws the content, so marking the outer view alone would not refresh the cells.
    m_internalGrid->setNeedsDisplay();
    UIScrollView::setNeedsDisplay();
}

// Visible content

Ref<LDataGridCell> LatticeDataGrid::visibleCellAtCoordinate(const Ref<LDataGridCoord>& coordinate)
{
    if (!coordinate || !coordinate->row() || !coordinate->column())
        return nullptr;
    LGridRow row = translateRowToExternal(coordinate->row()->internalRow(), false);
    // Section 0 after translation means the user's section was -1, which is how a header row looks
    // from outside. Such cells are reached through visibleHeaderCellAtColIndex instead.
    if (row.section == 0)
        return nullptr;
    // The cast gives null both when the engine has no visible cell there and when the cell is of
    // another type.
    return std::dynamic_pointer_cast<LDataGridCell>(
        m_internalGrid->visibleCellAtColAndRow(coordinate->column()->displayIndex(), row));
}

Ref<LDataGridCell> LatticeDataGrid::visibleCellAtColAndRow(int32_t column, const Ref<LDataGridRow>& row)
{
    // An index out of range throws here, in contrast to visibleCellAtCoordinate, which answers
    // null for an incomplete coordinate. With three columns the message gives the bounds as 0 to
    // 2.
    if (column < 0 || static_cast<size_t>(column) >= m_cols.size()) {
        throw NSException("NSRangeException",
            NSString::stringWithFormat("*** -[NSArray objectAtIndex:]: index %ld beyond bounds [0 .. %ld]",
                static_cast<long>(column), static_cast<long>(m_cols.size()) - 1));
    }
    return visibleCellAtCoordinate(LDataGridCoord::coordinateWithColRow(m_cols[static_cast<size_t>(column)], row));
}

Ref<LGridCell> LatticeDataGrid::visibleHeaderCellAtColIndex(uint32_t column)
{
    // The row is built directly in engine terms: row 0 of section 0, the first header row. The
    // result keeps the general cell type, since a header cell need not be an LDataGridCell.
    return m_internalGrid->visibleCellAtColAndRow(static_cast<int32_t>(column), LGridRowMake(0, 0));
}

std::vector<Ref<LDataGridColumn>> LatticeDataGrid::visibleColumns()
{
    std::vector<Ref<LDataGridColumn>> visible;
    for (int32_t index : m_internalGrid->visibleColumnIndexes()) {
        if (auto column = columnAtIndex(index))
            visible.push_back(column);
    }
    return visible;
}

std::vector<Ref<LDataGridRow>> LatticeDataGrid::visibleRows()
{
    std::vector<Ref<LDataGridRow>> rows;
    for (LGridRow row : m_internalGrid->visibleRows()) {
        LGridRow external = translateRowToExternal(row, true);
        // Translating a header row takes its section from 0 to -1, and that value marks the rows
        // to leave out.
        if (external.section != -1)
            rows.push_back(LDataGridRow::rowFromRowStruct(external));
    }
    return rows;
}

// Selection

std::vector<Ref<LDataGridCoord>> LatticeDataGrid::selectedCellCoordinates()
{
    std::vector<Ref<LDataGridCoord>> coordinates;
    // The helper does not call back for header rows, so the list holds body cells only.
    for (const auto& coord : m_internalGrid->selectedCellGridCoords())
        performWithGridCoordToPassout([&](const Ref<LDataGridCoord>& c) { coordinates.push_back(c); }, coord);
    return coordinates;
}

// Derives the rows from the selected cells, so several cells in one row yield that row once. Rows
// come in the order of their first selected cell. Each cell is compared with the rows found so
// far, which makes the cost grow with cells times rows.
std::vector<Ref<LDataGridRow>> LatticeDataGrid::selectedRows()
{
    std::vector<Ref<LDataGridRow>> rows;
    for (const auto& coord : selectedCellCoordinates()) {
        const auto& row = coord->row();
        bool seen = std::any_of(
            rows.begin(), rows.end(), [&](const Ref<LDataGridRow>& known) { return known->isEqual(row.get()); });
        if (!seen)
            rows.push_back(row);
    }
    return rows;
}

void LatticeDataGrid::setSelectedRowsAnimated(const std::vector<Ref<NSObject>>& rows, bool animated)
{
    // The rows are copied before the old selection is cleared, so a change to the caller's row
    // objects during the clearing cannot alter what is selected next. Entries of other types are
    // kept in place so that the index in the log message below fits the caller's array.
    std::vector<Ref<NSObject>> copied;
    for (const auto& entry : rows) {
        auto row = std::dynamic_pointer_cast<LDataGridRow>(entry);
        copied.push_back(row ? std::static_pointer_cast<NSObject>(row->copy()) : entry);
    }
    // Clearing comes before any entry is examined. A list that is empty or has no valid row
    // therefore leaves nothing selected.
    m_internalGrid->clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(animated, 1, true);
    for (size_t i = 0; i < copied.size(); ++i) {
        auto row = std::dynamic_pointer_cast<LDataGridRow>(copied[i]);
        if (!row) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("Entry %lu of array passed to %@ was not an LDataGridRow object (was a %@ "
                                           "object), so no row set as selected.",
                    static_cast<unsigned long>(i),
                    "setSelectedRows:animated:", copied[i] ? copied[i]->className() : std::string("(null)")),
                this);
            continue;
        }
        setRowAsSelectedAnimated(row, true, animated);
    }
}

void LatticeDataGrid::setRowAsSelectedAnimated(const Ref<LDataGridRow>& row, bool selected, bool animated)
{
    // Checked in the user's terms before translating. An invalid or null row is logged and
    // ignored, so one bad entry does not stop setSelectedRowsAnimated from handling the rest.
    if (!isValidDataGridRow(row)) {
        LatticeGridLog::logMessage(NSString::stringWithFormat("%s: Invalid row %@",
            "-[LatticeDataGrid setRow:asSelected:animated:]", row ? row->description() : std::string("(null)")));
        return;
    }
    m_internalGrid->setRowAsSelectedAnimated(translateRowToExternal(row->internalRow(), false), selected, animated);
}

bool LatticeDataGrid::isValidDataGridRow(const Ref<LDataGridRow>& row)
{
    // Negative indices are ruled out first, so the casts to unsigned below keep their values.
    if (!row || row->rowIndex() < 0 || row->sectionIndex() < 0)
        return false;
    // The section has to be known to exist before the engine is asked for its row count. With two
    // user sections, 0 and 1 pass and 2 does not.
    if (static_cast<uint32_t>(row->sectionIndex()) >= numberOfSections())
        return false;
    return static_cast<uint32_t>(row->rowIndex()) < numberOfRowsForSection(row->sectionIndex());
}

void LatticeDataGrid::clearSelectionWithAnimation(bool animated)
{
    m_internalGrid->clearAllSelectedCellsWithAnimation(animated);
}

int32_t LatticeDataGrid::selectionMode() const
{
    return m_internalGrid->selectionMode();
}

void LatticeDataGrid::setSelectionMode(int32_t mode)
{
    m_internalGrid->setSelectionMode(mode);
}

Ref<LDataGridCellStyle> LatticeDataGrid::defaultCellStyleForSelectedRows() const
{
    // Wraps the engine's style instead of one kept in this class, so a style set directly on the
    // engine shows up here as well.
    return LDataGridCellStyle::wrapperOfEngineStyle(m_internalGrid->defaultSelectedCellStyle());
}

void LatticeDataGrid::setDefaultCellStyleForSelectedRows(const Ref<LDataGridCellStyle>& style)
{
    m_internalGrid->setDefaultSelectedCellStyle(style ? style->cellStyle() : nullptr);
}

// Sections and frozen panes

void LatticeDataGrid::setSectionAtIndexAsCollapsed(uint32_t section, bool collapsed)
{
    // The shift past the header section means that a user of this method cannot collapse the
    // header rows: section 0 here is already the engine's section 1.
    m_internalGrid->setSectionAtIndexAsCollapsed(section + 1, collapsed);
}

bool LatticeDataGrid::sectionAtIndexIsCollapsed(uint32_t section)
{
    return m_internalGrid->sectionAtIndexIsCollapsed(section + 1);
}

void LatticeDataGrid::setNumberOfHeaderRows(int32_t rows)
{
    // A negative count is logged and treated as 0. With 0 header rows the bound in isRowHeaderRow
    // becomes row 0 of section 0, so that row no longer counts as a header.
    if (rows < 0) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("The number of header rows has been set to %ld in %s. The number of header "
                                       "rows cannot be negative, therefore using 0 header rows.",
                static_cast<long>(rows), "-[LatticeDataGrid setNumberOfHeaderRows:]"),
            this);
        rows = 0;
    }
    m_numberOfHeaderRows = rows;
}

void LatticeDataGrid::setNumberOfFrozenColumns(uint32_t columns)
{
    if (columns == m_numberOfFrozenColumns)
        return;
    m_internalGrid->setNumberOfFrozenColumns(columns);
    m_numberOfFrozenColumns = columns;
}

// The engine counts header rows among its frozen rows and the user does not. With one header row,
// asking for 2 freezes 3 in the engine, while m_numberOfFrozenRows keeps the 2 for the comparison
// above and for the user.
void LatticeDataGrid::setNumberOfFrozenRows(uint32_t rows)
{
    if (rows == m_numberOfFrozenRows)
        return;
    m_internalGrid->setNumberOfFrozenRows(rows + static_cast<uint32_t>(m_numberOfHeaderRows));
    m_numberOfFrozenRows = rows;
}

// Styles and sizes

Ref<LDataGridCellStyle> LatticeDataGrid::defaultCellStyleForRows() const
{
    // The engine's row style itself, which also carries the row height.
    return LDataGridCellStyle::wrapperOfEngineStyle(m_internalGrid->defaultRowStyle());
}

void LatticeDataGrid::setDefaultCellStyleForRows(const Ref<LDataGridCellStyle>& style)
{
    // The present height is carried into the new style, because this object replaces the engine's
    // whole default row style and the height would otherwise be lost.
    Ref<LGridColRowStyle> rowStyle
        = LGridColRowStyle::styleWithSizeWithCellStyle(defaultRowHeight(), style ? style->cellStyle() : nullptr);
    // Passing null drops the row style entirely, unless the user has chosen a height; then a style
    // with that height and no cell style remains.
    if (!style && !m_defaultRowHeightSetByUser)
        rowStyle = nullptr;
    m_internalGrid->setDefaultRowStyle(rowStyle);
}

std::optional<float> LatticeDataGrid::defaultRowHeight() const
{
    auto style = m_internalGrid->defaultRowStyle();
    return style ? style->size() : std::nullopt;
}

void LatticeDataGrid::setDefaultRowHeight(std::optional<float> height)
{
    // Changes the engine's present style in place and then raises the flag that makes
    // setDefaultCellStyleForRows keep the height when it is given a null style.
    m_internalGrid->defaultRowStyle()->setSize(height);
    m_defaultRowHeightSetByUser = true;
}

std::optional<float> LatticeDataGrid::defaultColWidth() const
{
    auto style = m_internalGrid->defaultColumnStyle();
    return style ? style->size() : std::nullopt;
}

void LatticeDataGrid::setDefaultColWidth(std::optional<float> width)
{
    m_internalGrid->defaultColumnStyle()->setSize(width);
}

std::optional<float> LatticeDataGrid::minimumRowHeight() const
{
    auto style = m_internalGrid->defaultRowStyle();
    return style ? style->minimumSize() : std::nullopt;
}

void LatticeDataGrid::setMinimumRowHeight(std::optional<float> height)
{
    auto style = m_internalGrid->defaultRowStyle();
    // A style is created only when there is a minimum to store. Clearing the minimum when no style
    // exists has nothing to do and returns below.
    if (!style && height)
        style = LGridColRowStyle::init();
    if (!style)
        return;
    style->setMinimumSize(height);
    // Needed for the case where the style was just created, since the engine does not hold that
    // object yet.
    m_internalGrid->setDefaultRowStyle(style);
}

std::optional<float> LatticeDataGrid::minimumColWidth() const
{
    auto style = m_internalGrid->defaultColumnStyle();
    return style ? style->minimumSize() : std::nullopt;
}

// Works like setMinimumRowHeight but on the default column style: it creates one only for a real
// value and then hands it to the engine.
void LatticeDataGrid::setMinimumColWidth(std::optional<float> width)
{
    auto style = m_internalGrid->defaultColumnStyle();
    if (!style && width)
        style = LGridColRowStyle::init();
    if (!style)
        return;
    style->setMinimumSize(width);
    m_internalGrid->setDefaultColumnStyle(style);
}

Ref<LDataGridLineStyle> LatticeDataGrid::defaultGridLineStyle() const
{
    auto style = m_internalGrid->defaultGridLineStyle();
    return style ? LDataGridLineStyle::initWithObjectToWrap(style) : nullptr;
}

void LatticeDataGrid::setDefaultGridLineStyle(const Ref<LDataGridLineStyle>& style)
{
    m_internalGrid->setDefaultGridLineStyle(style ? style->lineStyle() : nullptr);
}

void LatticeDataGrid::setDefaultSectionHeaderStyle(const Ref<LDataGridSectionHeaderStyle>& style)
{
    // The user's wrapper is kept here, while the engine receives the style inside it.
    m_defaultSectionHeaderStyle = style;
    m_internalGrid->setDefaultSectionHeaderStyle(style ? style->sectionHeaderStyle() : nullptr);
}

bool LatticeDataGrid::rowStylesTakePriority() const
{
    return m_internalGrid->rowStylesTakePriority();
}

void LatticeDataGrid::setRowStylesTakePriority(bool v)
{
    m_internalGrid->setRowStylesTakePriority(v);
}

bool LatticeDataGrid::enableBlending() const
{
    return m_internalGrid->enableBlending();
}

void LatticeDataGrid::setEnableBlending(bool v)
{
    m_internalGrid->setEnableBlending(v);
}

int32_t LatticeDataGrid::linesOnTop() const
{
    return m_internalGrid->linesOnTop();
}

void LatticeDataGrid::setLinesOnTop(int32_t v)
{
    m_internalGrid->setLinesOnTop(v);
}

Ref<UIColor> LatticeDataGrid::backgroundColor() const
{
    // The background belongs to the engine, which covers this view. Before the engine exists the
    // answer is null, and the setter below ignores its argument.
    return m_internalGrid ? m_internalGrid->backgroundColor() : nullptr;
}

void LatticeDataGrid::setBackgroundColor(const Ref<UIColor>& color)
{
    if (m_internalGrid)
        m_internalGrid->setBackgroundColor(color);
}

Ref<UIColor> LatticeDataGrid::tintColor() const
{
    return m_internalGrid->tintColor();
}

void LatticeDataGrid::setTintColor(const Ref<UIColor>& color)
{
    m_internalGrid->setTintColor(color);
}

bool LatticeDataGrid::directionalLockAllowDiagonalPanning() const
{
    return m_internalGrid->directionalLockAllowDiagonalPanning();
}

void LatticeDataGrid::setDirectionalLockAllowDiagonalPanning(bool v)
{
    m_internalGrid->setDirectionalLockAllowDiagonalPanning(v);
}

float LatticeDataGrid::widthOfVerticalGridLineAtIndex(uint32_t column)
{
    return m_internalGrid->widthOfVerticalGridLineAtIndex(column);
}

float LatticeDataGrid::widthOfLeftBorder() const
{
    return m_internalGrid->widthOfLeftBorder();
}

bool LatticeDataGrid::canResizeColumnsViaPinch() const
{
    return m_internalGrid->canResizeColumnsViaPinch();
}

void LatticeDataGrid::setCanResizeColumnsViaPinch(bool v)
{
    m_internalGrid->setCanResizeColumnsViaPinch(v);
}

int32_t LatticeDataGrid::singleTapEventMask() const
{
    return m_internalGrid->singleTapEventMask();
}

void LatticeDataGrid::setSingleTapEventMask(int32_t mask)
{
    m_internalGrid->setSingleTapEventMask(mask);
}

int32_t LatticeDataGrid::doubleTapEventMask() const
{
    return m_internalGrid->doubleTapEventMask();
}

void LatticeDataGrid::setDoubleTapEventMask(int32_t mask)
{
    m_internalGrid->setDoubleTapEventMask(mask);
}

// Scroll-view settings

bool LatticeDataGrid::isScrollEnabled() const
{
    // The engine's own view never scrolls; its panes do, as far as its client lets them.
    return m_internalGrid->panesScrollEnabled();
}

void LatticeDataGrid::setScrollEnabled(bool v)
{
    // Only the engine is affected. The outer view's scrolling was turned off in commonInit and has
    // to stay off, or both views would scroll the same content.
    m_internalGrid->setScrollEnabled(v);
}

void LatticeDataGrid::setMinimumZoomScale(float scale)
{
    m_internalGrid->setMinimumZoomScale(scale);
}

void LatticeDataGrid::setMaximumZoomScale(float scale)
{
    m_internalGrid->setMaximumZoomScale(scale);
}

CGPoint LatticeDataGrid::contentOffset() const
{
    return m_internalGrid ? m_internalGrid->contentOffset() : CGPointZero;
}

void LatticeDataGrid::setContentOffset(CGPoint offset)
{
    // While setFrame is inside the base class, an offset set through this override is a side
    // effect of the resize and not a request to scroll. It is dropped so that the engine's content
    // stays where it is.
    if (m_settingFrame != 0 || !m_internalGrid)
        return;
    m_internalGrid->setContentOffset(offset);
}

void LatticeDataGrid::setContentOffsetAnimated(CGPoint offset, bool animated)
{
    m_internalGrid->setContentOffsetAnimated(offset, animated);
}

CGSize LatticeDataGrid::contentSize() const
{
    return m_internalGrid ? m_internalGrid->contentSize() : CGSizeZero;
}

void LatticeDataGrid::setContentInset(UIEdgeInsets inset)
{
    // The base class has to store the inset first, because layoutInternalGrid reads it back
    // through contentInset.
    UIScrollView::setContentInset(inset);
    layoutInternalGrid(bounds());
}

void LatticeDataGrid::setDirectionalLockEnabled(bool v)
{
    m_internalGrid->setDirectionalLockEnabled(v);
}

void LatticeDataGrid::setBounces(bool v)
{
    m_internalGrid->setBounces(v);
}

void LatticeDataGrid::setAlwaysBounceHorizontal(bool v)
{
    m_internalGrid->setAlwaysBounceHorizontal(v);
}

void LatticeDataGrid::setAlwaysBounceVertical(bool v)
{
    m_internalGrid->setAlwaysBounceVertical(v);
}

void LatticeDataGrid::setDecelerationRate(float rate)
{
    m_internalGrid->setDecelerationRate(rate);
}

void LatticeDataGrid::setAutoresizingMask(UIViewAutoresizing mask)
{
    m_internalGrid->setAutoresizingMask(mask);
    UIScrollView::setAutoresizingMask(mask);
}

void LatticeDataGrid::setFrame(CGRect frame)
{
    // A counter instead of a flag, so that a nested setFrame does not end the protection early: it
    // goes 1, 2, 1 and reaches 0 only when the outer call is done.
    ++m_settingFrame;
    UIScrollView::setFrame(frame);
    --m_settingFrame;
    // The engine's frame is in this view's coordinates, so the origin is 0 wherever the grid
    // itself is placed. It runs after the counter is lowered, since this is the resize the engine
    // is meant to see.
    layoutInternalGrid(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void LatticeDataGrid::setBounds(CGRect bounds)
{
    if (m_internalGrid)
        m_internalGrid->setBounds(bounds);
    UIScrollView::setBounds(bounds);
}

void LatticeDataGrid::layoutInternalGrid(CGRect rect)
{
    // The engine fills the given area less the content inset, which is how the inset takes effect
    // although the outer view does not scroll.
    if (m_internalGrid)
        m_internalGrid->setFrame(insetRect(rect, contentInset()));
}

// Coordinates

Ref<LGridSectionHeaderStyle> LatticeDataGrid::hiddenStyle()
{
    // A new object is made for each call, so a change to one hidden header's style cannot reach
    // another.
    auto style = LGridSectionHeaderStyle::init();
    style->setHidden(true);
    return style;
}

// Changes only the section: true goes from engine to user terms and subtracts one, false adds it
// back. Engine row 2 of section 3 becomes row 2 of section 2. There is no range check, so a header
// row comes out with section -1, which visibleRows relies on.
LGridRow LatticeDataGrid::translateRowToExternal(LGridRow row, bool toExternal)
{
    row.section += toExternal ? -1 : 1;
    return row;
}

// Takes a row in engine terms and compares it with the first row of section 0 that follows the
// header rows. With one header row that bound is row 1, so row 0 of section 0 is a header. A row
// already translated for the user must not be passed in.
bool LatticeDataGrid::isRowHeaderRow(LGridRow row) const
{
    return LGridRowLessThanRow(row, LGridRowMake(m_numberOfHeaderRows, 0));
}

// Expects the row already translated, but takes the column as the engine's index and resolves it
// to the column object.
Ref<LDataGridCoord> LatticeDataGrid::dataCoordFromRowAndCol(LGridRow row, int32_t column) const
{
    return LDataGridCoord::coordinateWithColRow(columnAtIndex(column), LDataGridRow::rowFromRowStruct(row));
}

void LatticeDataGrid::performWithGridCoordToPassout(
    const std::function<void(const Ref<LDataGridCoord>&)>& block, const Ref<LGridCoord>& coord) const
{
    // For a null coordinate or a header row the block is not run, so whatever default the caller
    // has set remains its answer.
    if (!coord || isRowHeaderRow(coord->row()))
        return;
    block(dataCoordFromRowAndCol(translateRowToExternal(coord->row(), true), coord->column()));
}
