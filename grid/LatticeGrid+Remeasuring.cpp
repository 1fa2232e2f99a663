// LatticeGrid: measuring the rows again after a client reload. The reload keeps the heights the
// rows had; each stands for its row's height until the row is measured again. The reload
// measures at once the rows from the top for one run and the rows it shows; steps on the main
// run loop measure the rest, a run at a time, so that neither the reload nor any step asks the
// client about more rows however many the grid has. Once every row has been measured the
// content is exactly as high as the rows make it, as after a reload that measured every row.
#include "grid/LatticeGrid.h"

#include "foundation/Dispatch.h"
#include "grid/LGridCell.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LatticeGridWindowAxis.h"

#include <algorithm>

namespace {

// How long a step waits, in seconds, while the grid may not measure: a finger or a motion moves
// the content, or the client may not be asked.
constexpr double kRemeasuringWait = 0.1;

} // namespace

void LatticeGrid::rowStylesFlushed()
{
    // Heights stand in only where they were measured for the row geometry in force: after a
    // change of the default row style or line, or before any measure, every row is measured.
    // Rows that all take the default style and lines are measured without asking the client, a
    // section at a time whatever its rows.
    uint64_t generation = rowHeightsGeneration();
    if (m_sectionHeightsGeneration != generation || m_dataSourceDelegateManager->rowsTakeDefaultSizes()) {
        invalidateRowHeights();
        return;
    }
    m_remeasuring.start(generation);
    invalidateSectionHeights();
}

LatticeGrid::RowsRemeasured LatticeGrid::remeasureRows(int32_t budget, bool keepView, double drift)
{
    RowsRemeasured result;
    result.above = drift;
    if (!m_remeasuring.active())
        return result;
    auto& manager = m_dataSourceDelegateManager;
    uint64_t generation = rowHeightsGeneration();
    if (!m_remeasuring.goesOnFor(generation))
        return result;
    sectionHeights();
    double viewTop = std::max<CGFloat>(0, contentOffset().y);
    int32_t sections = manager->totalNumberOfSectionsInGrid();
    // A row's change moves the view's content unless the row starts below the view's top (the
    // rows changed before it in this run have moved that top in the content by `above`).
    auto note = [&](double delta, double top) {
        if (delta == 0)
            return;
        result.changed = true;
        if (keepView && top < viewTop + result.above)
            result.above += delta;
    };
    auto& at = m_remeasuring;
    while (budget > 0 && at.section() < sections) {
        int32_t s = at.section();
        int32_t first = at.row();
        int32_t rows = std::max(manager->numberOfRowsInSection(s), 0);
        int32_t end = std::min(rows, first + budget);
        budget -= std::max(end - first, 1);
        const auto& section = manager->existingSectionAtIndex(s);
        if (section && section->rowHeightsMeasuredFor(generation)) {
            // A section object keeps each row's height: each row is measured again in place.
            for (int32_t i = first; i < end; ++i) {
                double delta = section->remeasureRowAtIndex(i);
                if (delta != 0 && !section->isCollapsed())
                    note(delta, topOfSection(s) + headerHeightOfSection(s) + section->heightOfRowsBefore(i));
            }
        } else {
            // Only the section's sum is kept: the rows are summed again, and the sum replaces
            // the kept one once the last row is in.
            for (int32_t i = first; i < end; ++i)
                at.addToSum(measureRowHeight(LGridRowMake(i, s)));
            if (end == rows) {
                auto index = static_cast<size_t>(s);
                bool collapsed = section && section->isCollapsed();
                std::optional<double> before = at.keptSum(s);
                if (!before && !collapsed && index < m_sectionHeights.count())
                    before = static_cast<double>(m_sectionHeights.sizeAt(index)) - headerHeightOfSection(s);
                sectionRowsMeasured(s, at.sum());
                at.keepHeights(s, generation, at.takeSummed());
                if (before && !collapsed)
                    note(at.sum() - *before, topOfSection(s));
            }
        }
        at.measuredUpTo(end, rows);
    }
    at.stopPast(sections);
    return result;
}

void LatticeGrid::remeasureRowsInSight()
{
    if (!m_remeasuring.active() || m_visibleRowIndexes.empty())
        return;
    auto& manager = m_dataSourceDelegateManager;
    uint64_t generation = rowHeightsGeneration();
    double bottom = std::max<CGFloat>(0, contentOffset().y) + bounds().size.height;
    auto rows = windowAxis(WindowAxis::Rows);
    // The window holds the frozen rows and the anchor at the offset; the rows from the anchor on
    // are measured while they start above the view's bottom, with the heights just measured.
    // Rows before the point measuring stopped at were measured already.
    std::optional<LGridRow> row = m_visibleRowIndexes.back();
    for (int64_t counted = 0; row && counted < rows.count(); ++counted, row = rows.after(*row)) {
        double top = rows.lineStart(*row);
        if (top > bottom)
            break;
        if (m_remeasuring.measured(*row))
            continue;
        auto section = manager->sectionAtIndex(row->section);
        if (!section)
            break;
        // The section's rows are measured in place once it keeps them.
        section->heightOfAllRows();
        if (section->rowHeightsMeasuredFor(generation))
            section->remeasureRowAtIndex(row->index);
    }
}

double LatticeGrid::driftOfWindow()
{
    // The window places the rows it gains against their neighbours, and a section that comes in
    // sight meanwhile measures its waiting rows, which moves where the geometry starts every row
    // after it. The window's scrolled rows all moved alike: the first tells by how much. Cells
    // that a slide or a drag places stand where those put them, not where their rows start.
    if (aSectionIsCollapsing() || m_lineDrag.reordering())
        return 0;
    auto rows = windowAxis(WindowAxis::Rows);
    size_t first = rows.firstScrolledPosition();
    if (first >= rows.size() || rows.acrossIsEmpty())
        return 0;
    LGridRow row = rows.at(first);
    auto cell = rows.cell(row, rows.acrossReference());
    if (!cell)
        return 0;
    return rows.lineStart(row) - rows.start(cell->frame());
}

void LatticeGrid::moveOffsetForRemeasuredRows(bool internal)
{
    // A layout pass while rows wait keeps the rows in sight where they stand on screen, however
    // the sections that came in sight moved the geometry (a step hands the shift it worked out).
    std::optional<double> shift = m_remeasuring.takeShift();
    if (!shift && internal && m_remeasuring.active())
        shift = driftOfWindow();
    if (!shift || *shift == 0)
        return;
    CGPoint offset = contentOffset();
    offset.y = std::max<CGFloat>(0, offset.y + static_cast<CGFloat>(*shift));
    // Scroll callbacks are off while reloading; the panes take the offset as scrolling does.
    for (const auto& layer : layers())
        layer->setContentOffset(offset);
    m_directionLock.offsetKeptInside(offset);
}

void LatticeGrid::scheduleRemeasuringStep(double delay)
{
    if (!m_remeasuring.scheduleStep())
        return;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delay * 1e9)), dispatch_get_main_queue(),
        [weak = Weak<LatticeGrid>(protectedGrid())] {
            if (auto grid = weak.lock())
                grid->remeasuringStep();
        });
}

bool LatticeGrid::remeasuringMustWait()
{
    if (!mayAskClient() || m_reloadProgress.reloading() || aSectionIsCollapsing() || m_lineDrag.reordering()
        || m_columnResize.resizing() || editedCellCoord() || m_initialLoad || deferredLayout())
        return true;
    // The offset a step moves would be taken back by a drag's or a motion's next move.
    for (const auto& pane : { m_liquidLayer, m_horizontallyFrozenLayer, m_verticallyFrozenLayer, m_staticLayer }) {
        if (pane && (pane->isTracking() || pane->isDecelerating() || pane->isMovingByItself()))
            return true;
    }
    return false;
}

void LatticeGrid::remeasuringStep()
{
    m_remeasuring.stepRuns();
    if (!m_remeasuring.active())
        return;
    // A grid that lost its data source or its size has nothing to measure for: the next client
    // reload, which needs both, measures its rows.
    CGSize size = frame().size;
    if (!m_dataSourceDelegateManager->hasDataSource() || size.width <= 0 || size.height <= 0) {
        m_remeasuring.stop();
        return;
    }
    if (remeasuringMustWait()) {
        scheduleRemeasuringStep(kRemeasuringWait);
        return;
    }
    auto protectedThis = protectedGrid();
    CGPoint offset = contentOffset();
    // Rows measured since by other means (a section made as it comes in sight measures its rows
    // whole) may have changed the content's height, and moved the rows in sight from where the
    // geometry starts them, while a motion went on and the steps waited: the content takes the
    // height now, as after a step that changed it, and the rows in sight keep their place.
    double drift = driftOfWindow();
    double end = currentContentHeightForAllSections() - bounds().size.height;
    // A view at the end of the content stays there, however the rows it shows change.
    bool atEnd = end > 0 && offset.y + drift >= end - 0.5;
    auto measured = remeasureRows(kRowsRemeasuredPerStep, true, drift);
    bool heightChanged = contentSize().height != currentContentHeightForAllSections();
    if (measured.changed || heightChanged || drift != 0) {
        double to = offset.y + measured.above;
        if (atEnd)
            to = std::max(0.0, static_cast<double>(currentContentHeightForAllSections() - bounds().size.height));
        // The layout pass moves the panes by the shift before it places the rows again, so that
        // each row in sight stands where it stood.
        m_remeasuring.handShift(to - offset.y);
        reloadInternal(true);
        m_remeasuring.dropShift();
    }
    scheduleRemeasuringStep(kRemeasuringInterval);
}
