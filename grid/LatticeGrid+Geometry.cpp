// LatticeGrid: column widths and row heights with half grid lines, the content size, stretching
// to fill spare space, and the position of a cell measured from its placed neighbour.
#include "grid/LatticeGrid.h"

#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/NSArray+LGridBinarySearch.h"

#include <algorithm>
#include <utility>

namespace {

float borderWidth(const Ref<LGridBorderStyle>& style)
{
    return style ? style->width() : 0;
}

} // namespace

float LatticeGrid::headerHeightOfSection(int32_t section)
{
    // The grid's default header style, read without being handed out: a grid of one section or
    // a hidden style shows no band.
    auto& manager = m_dataSourceDelegateManager;
    if (!manager->sectionHasHeaderStyleOfItsOwn(section)) {
        int32_t sections = manager->totalNumberOfSectionsInGrid();
        if (section < 0 || section >= sections || !m_defaultSectionHeaderStyle || sections == 1
            || m_defaultSectionHeaderStyle->isHidden())
            return 0;
        return m_defaultSectionHeaderStyle->height();
    }
    auto style = m_dataSourceDelegateManager->sectionHeaderStyleAtIndex(section);
    return style ? style->height() : 0;
}

float LatticeGrid::minimumWidthForColumnAtIndex(int32_t column)
{
    auto style = m_dataSourceDelegateManager->styleOfCellAtColForReading(column);
    if (style && style->minimumSize())
        return *style->minimumSize();
    return m_defaultColumnStyle->minimumSize().value_or(0);
}

float LatticeGrid::minimumHeightForRow(LGridRow row)
{
    auto style = m_dataSourceDelegateManager->styleOfCellAtRow(row);
    if (style && style->minimumSize())
        return *style->minimumSize();
    return m_defaultRowStyle->minimumSize().value_or(0);
}

float LatticeGrid::validateColSizeUsingMinimumSizeForColIndex(std::optional<float> size, float minimum, int32_t column)
{
    float value = size ? *size : m_defaultColumnStyle->size().value_or(0);
    return std::max(minimum, value) + m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(column - 1) / 2
        + m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(column) / 2;
}

float LatticeGrid::validateRowSizeUsingMinimumSizeForRow(std::optional<float> size, float minimum, LGridRow row)
{
    float value = size ? *size : m_defaultRowStyle->size().value_or(0);
    LGridRow previous = findRowBeforeRow(row);
    return std::max(minimum, value)
        + m_dataSourceDelegateManager->gridLineSizeHorizontalAtIndexInSection(row.index, row.section) / 2
        + m_dataSourceDelegateManager->gridLineSizeHorizontalAtIndexInSection(previous.index, previous.section) / 2;
}

float LatticeGrid::colStyleSizeForColIndex(int32_t column)
{
    auto style = m_dataSourceDelegateManager->styleOfCellAtColForReading(column);
    return validateColSizeUsingMinimumSizeForColIndex(
        style ? style->size() : std::nullopt, minimumWidthForColumnAtIndex(column), column);
}

float LatticeGrid::rowStyleSizeForRow(LGridRow row)
{
    auto section = m_dataSourceDelegateManager->sectionAtIndex(row.section);
    if (!section)
        return measureRowHeight(row);
    return section->rowHeightAtIndex(row.index);
}

float LatticeGrid::measureRowHeight(LGridRow row)
{
    auto style = m_dataSourceDelegateManager->styleOfCellAtRowKeepingIt(row, false);
    std::optional<float> minimum = style ? style->minimumSize() : std::nullopt;
    if (!minimum)
        minimum = m_defaultRowStyle->minimumSize();
    return validateRowSizeUsingMinimumSizeForRow(style ? style->size() : std::nullopt, minimum.value_or(0), row);
}

uint64_t LatticeGrid::rowHeightsGeneration()
{
    RowHeightInputs now { m_defaultRowStyle ? m_defaultRowStyle->size() : std::nullopt,
        m_defaultRowStyle ? m_defaultRowStyle->minimumSize() : std::nullopt, m_defaultGridLineStyle.get(),
        m_defaultGridLineStyle ? m_defaultGridLineStyle->width() : 0 };
    if (!(now == m_rowHeightInputs)) {
        m_rowHeightInputs = now;
        ++m_rowHeightsGeneration;
    }
    return m_rowHeightsGeneration;
}

LGridRunningSums& LatticeGrid::sectionHeights()
{
    uint64_t generation = rowHeightsGeneration();
    auto& manager = m_dataSourceDelegateManager;
    auto sections = static_cast<size_t>(std::max(manager->totalNumberOfSectionsInGrid(), 0));
    double expanded = 0;
    bool built = m_sectionHeights.rebuildUnless(
        m_sectionHeightsValid && m_sectionHeightsGeneration == generation, sections, [&](size_t s) {
            auto index = static_cast<int32_t>(s);
            int32_t rows = manager->numberOfRowsInSection(index);
            float header = headerHeightOfSection(index);
            // A section not made yet (never in sight nor collapsed) is measured without being
            // made: its rows' heights are kept with their sum, which a section object made later
            // takes as the heights the layout holds. While the rows are measured
            // again after a client reload, the sum kept from before stands for them (the
            // default row height for each, when their count changed).
            const auto& section = manager->existingSectionAtIndex(index);
            double rowsHeight = 0;
            if (section) {
                rowsHeight = section->heightOfAllRowsMeasuredFor(generation, rows);
            } else if (auto heights = defaultRowHeights(index, rows)) {
                rowsHeight = heights->total();
            } else if (m_remeasuring.active()) {
                rowsHeight = m_remeasuring.keptSumOf(index, rows)
                                 .value_or(static_cast<double>(estimatedRowHeight(index)) * rows);
                m_remeasuring.keepSum(index, rows, rowsHeight);
            } else {
                m_remeasuring.keepHeights(index, generation, measureRowsOfSection(index, rows));
                rowsHeight = m_remeasuring.keptSum(index).value_or(0);
            }
            float full = header + static_cast<float>(rowsHeight);
            expanded += full;
            return section && section->isCollapsed() ? header : full;
        });
    if (built) {
        m_sectionHeightsValid = true;
        countSectionsVisited(sections);
        m_expandedSectionsHeight = expanded;
        m_sectionHeightsGeneration = generation;
    }
    return m_sectionHeights;
}

void LatticeGrid::sectionHeightChangedBy(int32_t section, double delta)
{
    if (!m_sectionHeightsValid || section < 0 || static_cast<size_t>(section) >= m_sectionHeights.count())
        return;
    auto object = m_dataSourceDelegateManager->sectionAtIndex(section);
    if (!object)
        return;
    m_expandedSectionsHeight += delta;
    if (!object->isCollapsed()) {
        auto index = static_cast<size_t>(section);
        m_sectionHeights.setSizeAt(
            index, static_cast<float>(static_cast<double>(m_sectionHeights.sizeAt(index)) + delta));
    }
}

void LatticeGrid::sectionRowsMeasured(int32_t section, double rowsHeight)
{
    if (!m_sectionHeightsValid || m_sectionHeightsGeneration != m_rowHeightsGeneration || section < 0
        || static_cast<size_t>(section) >= m_sectionHeights.count())
        return;
    const auto& object = m_dataSourceDelegateManager->existingSectionAtIndex(section);
    bool collapsed = object && object->isCollapsed();
    auto index = static_cast<size_t>(section);
    float header = headerHeightOfSection(section);
    // What the sums hold for the rows: the sum kept for a section that had no object, else the
    // entry less the header (a collapsed section's entry is its header alone).
    std::optional<double> before = m_remeasuring.takeKeptSum(section);
    if (!before && !collapsed)
        before = static_cast<double>(m_sectionHeights.sizeAt(index)) - header;
    if (!before || static_cast<float>(*before) == static_cast<float>(rowsHeight))
        return;
    m_expandedSectionsHeight += rowsHeight - *before;
    if (!collapsed)
        m_sectionHeights.setSizeAt(index, header + static_cast<float>(rowsHeight));
}

float LatticeGrid::estimatedRowHeight(int32_t section)
{
    // The placeholder row of an empty section has no height.
    if (m_dataSourceDelegateManager->sectionIsEmpty(section) || !m_defaultRowStyle)
        return 0;
    float line = m_defaultGridLineStyle ? m_defaultGridLineStyle->width() : 0;
    return std::max(m_defaultRowStyle->minimumSize().value_or(0), m_defaultRowStyle->size().value_or(0)) + line;
}

double LatticeGrid::remeasureRowHeight(LGridRow row)
{
    auto& manager = m_dataSourceDelegateManager;
    uint64_t generation = rowHeightsGeneration();
    if (!m_sectionHeightsValid || m_sectionHeightsGeneration != generation || row.section < 0
        || static_cast<size_t>(row.section) >= m_sectionHeights.count())
        return 0;
    auto section = manager->existingSectionAtIndex(row.section);
    if (section && section->rowHeightsMeasuredFor(generation)) {
        double delta = section->remeasureRowAtIndex(row.index);
        return section->isCollapsed() ? 0 : delta;
    }
    // No section object keeps the section's rows (it was not in sight when the sums were made):
    // the row is measured again against the height kept for it, or, with only the section's sum
    // kept, every row of it is.
    auto index = static_cast<size_t>(row.section);
    int32_t count = manager->numberOfRowsInSection(row.section);
    auto* kept = m_remeasuring.keptHeights(row.section, count, generation);
    if (kept && row.index >= 0 && row.index < count) {
        auto& height = (*kept)[static_cast<size_t>(row.index)];
        height = measureRowHeight(row);
        m_remeasuring.keepHeights(row.section, generation, std::move(*kept));
    } else {
        m_remeasuring.keepHeights(row.section, generation, measureRowsOfSection(row.section, count));
    }
    double rows = m_remeasuring.keptSum(row.section).value_or(0);
    // Measuring again after a client reload may stand partway through this section, its sum so
    // far holding the row's height from before: the section has just been measured whole.
    m_remeasuring.sectionMeasuredWhole(row.section);
    float before = m_sectionHeights.sizeAt(index);
    float after = headerHeightOfSection(row.section) + static_cast<float>(rows);
    m_sectionHeights.setSizeAt(index, after);
    m_expandedSectionsHeight += static_cast<double>(after) - static_cast<double>(before);
    return static_cast<double>(after) - static_cast<double>(before);
}

std::vector<float> LatticeGrid::measureRowsOfSection(int32_t section, int32_t rows)
{
    std::vector<float> heights(static_cast<size_t>(std::max(rows, 0)));
    forEachRunOfEqualRowHeights(section, rows,
        [&](int32_t first, int32_t count, float height) { std::fill_n(heights.begin() + first, count, height); });
    return heights;
}

std::vector<float> LatticeGrid::rowHeightsHeldForSection(int32_t section, int32_t rows)
{
    // The object keeps them from here on: they are handed over once.
    if (auto* kept = m_remeasuring.keptHeights(section, rows, rowHeightsGeneration()))
        return std::exchange(*kept, {});
    return measureRowsOfSection(section, rows);
}

void LatticeGrid::sectionCollapseChanged(int32_t section)
{
    if (!m_sectionHeightsValid || section < 0 || static_cast<size_t>(section) >= m_sectionHeights.count())
        return;
    auto object = m_dataSourceDelegateManager->sectionAtIndex(section);
    if (!object)
        return;
    float header = headerHeightOfSection(section);
    float height = object->isCollapsed() ? header : header + static_cast<float>(object->heightOfAllRows());
    m_sectionHeights.setSizeAt(static_cast<size_t>(section), height);
}

double LatticeGrid::topOfSection(int32_t section)
{
    return borderWidth(m_defaultBorderStyle) + sectionHeights().sumBefore(static_cast<size_t>(std::max(section, 0)));
}

int32_t LatticeGrid::sectionAtContentY(double y)
{
    auto& heights = sectionHeights();
    if (heights.count() == 0)
        return -1;
    return static_cast<int32_t>(heights.indexAtOffset(y - borderWidth(m_defaultBorderStyle)));
}

float LatticeGrid::distanceFromRowToRow(LGridRow from, LGridRow to)
{
    if (!LGridRowLessThanRow(from, to))
        return 0;
    // The top of a row measured from the top of the content: the sections above it, its
    // section's header and, unless the section is collapsed, the rows above it.
    auto top = [&](LGridRow row) -> double {
        double y = topOfSection(row.section) + headerHeightOfSection(row.section);
        auto section = m_dataSourceDelegateManager->sectionAtIndex(row.section);
        if (section && !section->isCollapsed())
            y += section->heightOfRowsBefore(row.index);
        return y;
    };
    // Finding a row's top makes its section, which measures rows of it waiting to be measured
    // again and so can move every section after it: `from`'s is found first, so that `to`'s is
    // found with what that did.
    double start = top(from);
    return static_cast<float>(top(to) - start);
}

LGridRow LatticeGrid::rowAtContentY(float y)
{
    auto& manager = m_dataSourceDelegateManager;
    int32_t sections = manager->totalNumberOfSectionsInGrid();
    int32_t first = sectionAtContentY(y);
    if (first < 0)
        return LGridRowMake(-1, -1);
    // The section under y, or the first expanded one after it. Asking a section for the height
    // of its rows measures those waiting to be measured again, which can make it shorter than
    // when y was found in it: a y below its rows then goes on to the sections after it (the
    // last row of the grid may be screens away from y).
    for (int32_t s = manager->firstExpandedSectionFrom(first); s < sections;
         s = manager->firstExpandedSectionFrom(s + 1)) {
        countSectionsVisited(1);
        auto section = manager->sectionAtIndex(s);
        if (!section)
            break;
        double rowsTop = topOfSection(s) + section->headerHeight();
        if (y < rowsTop + section->heightOfAllRows())
            return LGridRowMake(section->rowIndexAtOffset(std::max(0.0, y - rowsTop)), s);
    }
    // Past the last row: the last row of the last expanded section.
    int32_t last = std::min(sections, static_cast<int32_t>(sectionHeights().count())) - 1;
    if (int32_t s = manager->lastExpandedSectionUpTo(last); s >= 0) {
        countSectionsVisited(1);
        if (auto section = manager->sectionAtIndex(s))
            return LGridRowMake(section->numberOfRows() - 1, s);
    }
    return LGridRowMake(-1, -1);
}

std::optional<LatticeGrid::DefaultRowHeights> LatticeGrid::defaultRowHeights(int32_t section, int32_t rows)
{
    // With the default style and lines throughout, every row is the default height and a line,
    // except the first and the last of a section: the first row of the grid counts its own line
    // twice, the first of a later section the line of the section before (none after an empty
    // one), and the last row of the grid has no line below it. Measured so, a section costs the
    // same whatever its row count, and asks for no line styles.
    auto& manager = m_dataSourceDelegateManager;
    if (rows <= 0 || !manager->rowsTakeDefaultSizes() || !m_defaultRowStyle || !m_defaultGridLineStyle
        || manager->sectionIsEmpty(section))
        return std::nullopt;
    float base = std::max(m_defaultRowStyle->minimumSize().value_or(0), m_defaultRowStyle->size().value_or(0));
    float line = m_defaultGridLineStyle->width();
    float lastLine = section == manager->totalNumberOfSectionsInGrid() - 1 ? 0 : line;
    float lineBeforeFirst = line;
    if (section > 0 && manager->numberOfRowsInSection(section - 1) >= 0 && manager->sectionIsEmpty(section - 1))
        lineBeforeFirst = 0;
    DefaultRowHeights heights;
    heights.rows = rows;
    if (rows == 1) {
        heights.first = base + lastLine / 2 + (section == 0 ? lastLine : lineBeforeFirst) / 2;
        return heights;
    }
    heights.first = base + line / 2 + lineBeforeFirst / 2;
    heights.middle = base + line;
    heights.last = base + lastLine / 2 + line / 2;
    return heights;
}

void LatticeGrid::forEachRunOfEqualRowHeights(
    int32_t section, int32_t rows, const std::function<void(int32_t, int32_t, float)>& run)
{
    if (auto heights = defaultRowHeights(section, rows)) {
        run(0, 1, heights->first);
        if (rows > 2)
            run(1, rows - 2, heights->middle);
        if (rows > 1)
            run(rows - 1, 1, heights->last);
        return;
    }
    for (int32_t i = 0; i < rows; ++i)
        run(i, 1, measureRowHeight(LGridRowMake(i, section)));
}

LGridRunningSums& LatticeGrid::columnWidths()
{
    auto& manager = m_dataSourceDelegateManager;
    auto columns = static_cast<size_t>(std::max(manager->totalNumberOfColumnsInGrid(), 0));
    ColumnWidthInputs now { m_defaultColumnStyle ? m_defaultColumnStyle->size() : std::nullopt,
        m_defaultColumnStyle ? m_defaultColumnStyle->minimumSize() : std::nullopt, m_defaultGridLineStyle.get(),
        m_defaultGridLineStyle ? m_defaultGridLineStyle->width() : 0 };
    // With the default style and lines throughout, the columns between the first and the last
    // have one width: it is measured once.
    std::optional<float> inner;
    if (columns > 3 && manager->columnsTakeDefaultSizes())
        inner = colStyleSizeForColIndex(1);
    if (m_columnWidths.rebuildUnless(m_columnWidthsValid && now == m_columnWidthInputs, columns, [&](size_t c) {
            if (inner && c > 0 && c + 1 < columns)
                return *inner;
            return colStyleSizeForColIndex(static_cast<int32_t>(c));
        })) {
        m_columnWidthsValid = true;
        m_columnWidthInputs = now;
    }
    return m_columnWidths;
}

void LatticeGrid::remeasureColumnWidth(int32_t column)
{
    if (m_columnWidthsValid && column >= 0 && static_cast<size_t>(column) < m_columnWidths.count())
        m_columnWidths.setSizeAt(static_cast<size_t>(column), colStyleSizeForColIndex(column));
}

void LatticeGrid::exchangeColumnWidths(int32_t a, int32_t b)
{
    auto count = m_columnWidths.count();
    if (!m_columnWidthsValid || a < 0 || b < 0 || static_cast<size_t>(a) >= count || static_cast<size_t>(b) >= count) {
        invalidateColumnWidths();
        return;
    }
    // Each width holds half of the grid lines at its sides, which stay with the place.
    auto lines = [this](int32_t c) {
        return m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(c - 1) / 2
            + m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(c) / 2;
    };
    float widthA = m_columnWidths.sizeAt(static_cast<size_t>(a)) - lines(a);
    float widthB = m_columnWidths.sizeAt(static_cast<size_t>(b)) - lines(b);
    m_columnWidths.setSizeAt(static_cast<size_t>(a), widthB + lines(a));
    m_columnWidths.setSizeAt(static_cast<size_t>(b), widthA + lines(b));
}

double LatticeGrid::widthOfColumnsBefore(int32_t column)
{
    return columnWidths().sumBefore(static_cast<size_t>(std::max(column, 0)));
}

int32_t LatticeGrid::columnAtContentX(double x)
{
    auto& widths = columnWidths();
    if (widths.count() == 0)
        return 0;
    return static_cast<int32_t>(widths.indexAtOffset(x - borderWidth(m_defaultBorderStyle)));
}

void LatticeGrid::recalculateContentSize()
{
    if (deferredLayout())
        return;
    m_dataSourceDelegateManager->assertDataSourceExists();
    auto width = static_cast<float>(columnWidths().total());
    sectionHeights();
    auto height = static_cast<float>(m_expandedSectionsHeight);
    float b = borderWidth(m_defaultBorderStyle);
    float zoom = zoomScale();
    setContentSize(CGSizeMake((width + 2 * b) * zoom, (height + 2 * b) * zoom));
}

void LatticeGrid::setContentSize(CGSize size)
{
    UIScrollView::setContentSize(size);
    for (const auto& layer : layers()) {
        layer->setContentSize(size);
        CGRect frame = layer->content()->frame();
        layer->content()->setFrame(CGRectMake(frame.origin.x, frame.origin.y, size.width, size.height));
    }
    m_directionLock.forget();
}

float LatticeGrid::currentContentHeightUpToAndIncludingSection(int32_t section)
{
    float b = borderWidth(m_defaultBorderStyle);
    auto height = static_cast<float>(topOfSection(section + 1));
    if (section + 1 == numberOfSections())
        height += b;
    return height;
}

float LatticeGrid::currentContentHeightForAllSections()
{
    int32_t sections = numberOfSections();
    if (sections <= 0)
        return 2 * borderWidth(m_defaultBorderStyle);
    return currentContentHeightUpToAndIncludingSection(sections - 1);
}

void LatticeGrid::stretchColsIfNeeded()
{
    if (m_userSetDefaultColStyle)
        return;
    auto style = std::static_pointer_cast<LGridColRowStyle>(m_defaultColumnStyle->copy());
    style->setSize(m_initialDefaultColWidth);
    privateSetDefaultColStyle(style);
    float stretch = 0;
    recalculateContentSize();
    float b = borderWidth(m_defaultBorderStyle);
    if (bounds().size.width > contentSize().width) {
        float sizedWidth = 0;
        int32_t unsized = 0;
        int32_t columns = m_dataSourceDelegateManager->totalNumberOfColumnsInGrid();
        for (int32_t c = 0; c < columns; ++c) {
            auto columnStyle = m_dataSourceDelegateManager->styleOfCellAtCol(c);
            if (columnStyle && columnStyle->size() && *columnStyle->size() > 0)
                sizedWidth += colStyleSizeForColIndex(c);
            else
                ++unsized;
        }
        if (unsized > 0) {
            float lines = 0;
            for (int32_t c = columns - 1; c >= 0; --c)
                lines += m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(c);
            stretch = (bounds().size.width - sizedWidth - 2 * b - lines) / static_cast<float>(unsized);
        }
    }
    if (stretch > 0) {
        stopObservingSize(style);
        style->setSize(stretch);
        startObservingSize(style);
    }
    recalculateContentSize();
}

void LatticeGrid::stretchRowsIfNeeded()
{
    if (m_userSetDefaultRowStyle)
        return;
    auto style = std::static_pointer_cast<LGridColRowStyle>(m_defaultRowStyle->copy());
    style->setSize(m_initialDefaultRowHeight);
    privateSetDefaultRowStyle(style);
    float stretch = 0;
    recalculateContentSize();
    if (bounds().size.height > contentSize().height) {
        float headers = 0;
        int32_t unspecified = 0;
        float specifiedHeight = 0;
        int32_t specified = 0;
        int32_t sections = m_dataSourceDelegateManager->totalNumberOfSectionsInGrid();
        for (int32_t s = 0; s < sections; ++s) {
            headers += headerHeightOfSection(s);
            if (auto section = m_dataSourceDelegateManager->sectionAtIndex(s))
                section->collectNumberOfUnspecifiedHeightsAndSpecifiedHeightsAndNumberOfSpecifiedHeights(
                    unspecified, specifiedHeight, specified);
        }
        if (unspecified != 0)
            stretch = (bounds().size.height - specifiedHeight - headers) / static_cast<float>(unspecified);
    }
    if (stretch > 0) {
        stopObservingSize(style);
        style->setSize(stretch);
        startObservingSize(style);
    }
    recalculateContentSize();
}

float LatticeGrid::xPosOfCell(const Ref<LGridCell>& cell)
{
    int32_t column = cell->gridCoord()->column();
    LGridRow row = cell->gridCoord()->row();
    float b = borderWidth(m_defaultBorderStyle);
    if (column == 0)
        return b;
    int32_t reference = column - 1;
    float x = 0;
    if (!m_visibleColIndexes.empty()) {
        int32_t k = visibleColIndexFromActualIndex(column);
        // A held column's cells stand under the finger, not at their place: the column before it
        // is taken instead (the first column's place, when none is before it).
        while (k > 0 && m_lineDrag.holdsColumn(m_visibleColIndexes[static_cast<size_t>(k - 1)]))
            --k;
        if (k > 0) {
            reference = m_visibleColIndexes[static_cast<size_t>(k - 1)];
        } else {
            reference = 0;
            x = b;
        }
    }
    if (!m_lineDrag.holdsColumn(reference)
        && std::find(m_visibleColIndexes.begin(), m_visibleColIndexes.end(), reference) != m_visibleColIndexes.end()) {
        if (auto placed = m_dataSourceDelegateManager->loadAndRetrieveCellAtColAtRow(reference, row).givenOr(nullptr))
            x += placed->frame().origin.x;
    }
    return x + static_cast<float>(widthOfColumnsBefore(column) - widthOfColumnsBefore(reference));
}

float LatticeGrid::yPosOfCell(const Ref<LGridCell>& cell)
{
    LGridRow row = cell->gridCoord()->row();
    int32_t column = cell->gridCoord()->column();
    float b = borderWidth(m_defaultBorderStyle);
    if (row == LGridRowMake(0, 0))
        return b + headerHeightOfSection(0);
    int32_t k = visibleRowIndexFromActualRow(row);
    // A held row's cells stand under the finger, not at their place: the row before it is taken
    // instead (the first row's place, when none is before it).
    while (k > 0 && m_lineDrag.holdsRow(m_visibleRowIndexes[static_cast<size_t>(k - 1)]))
        --k;
    LGridRow reference = LGridRowMake(0, 0);
    float y = b + headerHeightOfSection(0);
    if (k > 0) {
        reference = m_visibleRowIndexes[static_cast<size_t>(k - 1)];
        y = 0;
    }
    if (!m_lineDrag.holdsRow(reference)
        && std::find(m_visibleRowIndexes.begin(), m_visibleRowIndexes.end(), reference) != m_visibleRowIndexes.end()) {
        if (auto placed
            = m_dataSourceDelegateManager->loadAndRetrieveCellAtColAtRow(column, reference).givenOr(nullptr))
            y += placed->frame().origin.y;
    }
    return y + distanceFromRowToRow(reference, row);
}

CGPoint LatticeGrid::originOfCell(const Ref<LGridCell>& cell)
{
    return CGPointMake(xPosOfCell(cell), yPosOfCell(cell));
}

int32_t LatticeGrid::visibleColIndexFromActualIndex(int32_t column)
{
    if (m_visibleColIndexes.empty())
        return std::max(0, column - firstVisibleColumnIndex());
    int32_t found = NSArray_LGridBinarySearch::binarySearchNSNumberArrayForInt(m_visibleColIndexes, column);
    if (found != NSArray_LGridBinarySearch::notFound)
        return found;
    if (column <= lastVisibleColumnIndex() && column < firstVisibleNonFrozenColumnIndex())
        return static_cast<int32_t>(m_innerNumberOfFrozenColumns);
    return static_cast<int32_t>(m_visibleColIndexes.size());
}

int32_t LatticeGrid::visibleRowIndexFromActualRow(LGridRow row)
{
    if (m_visibleRowIndexes.empty()) {
        int32_t steps = 0;
        LGridRow current = firstVisibleRow();
        while (LGridRowLessThanRow(current, row)) {
            current = findRowAfterRow(current);
            ++steps;
        }
        return steps;
    }
    int32_t found = NSArray_LGridBinarySearch::binarySearchNSValueArrayForRow(m_visibleRowIndexes, row);
    if (found != NSArray_LGridBinarySearch::notFound)
        return found;
    if (LGridRowGreaterThanRow(row, lastVisibleRow()))
        return static_cast<int32_t>(m_visibleRowIndexes.size());
    if (LGridRowLessThanRow(row, firstVisibleNonFrozenRow()))
        return static_cast<int32_t>(m_numberOfFrozenRows);
    return static_cast<int32_t>(m_visibleRowIndexes.size());
}

float LatticeGrid::frozenColumnsWidth()
{
    float width = 0;
    for (uint32_t c = 0; c < numberOfFrozenColumns(); ++c)
        width += colStyleSizeForColIndex(static_cast<int32_t>(c));
    return width;
}

float LatticeGrid::frozenRowsHeight()
{
    LGridRow last = lastFrozenRow();
    float height = 0;
    int32_t currentSection = -1;
    LGridRow row = LGridRowMake(0, 0);
    while (LGridRowLessThanOrEqualToRow(row, last)) {
        if (row.section != currentSection) {
            currentSection = row.section;
            height += m_dataSourceDelegateManager->sectionHeaderStyleAtIndex(currentSection)->height();
        }
        height += rowStyleSizeForRow(row);
        row = findRowAfterRow(row);
    }
    return height;
}
