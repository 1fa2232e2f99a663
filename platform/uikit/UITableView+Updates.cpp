// UITableView: row and section updates, alone or batched, and the user's deletes and moves.
#include "uikit/UITableView.h"

#include "foundation/NSException.h"
#include "foundation/ThreadChecks.h"
#include "uikit/UITableViewInternal.h"

#include <algorithm>
#include <string>

using UITableViewInternal::toIndexPath;

// Updates

void UITableView::recordUpdate(UITableViewRecordedUpdate record)
{
    // This record keeps each call with its kind and animation, apart from the pending changes that
    // applyUpdates consumes.
    m_recordedUpdates.push_back(std::move(record));
}

void UITableView::beginUpdates()
{
    assertIsMainThread();
    // Until the matching end, the update methods just add to the pending changes. The data source
    // must describe the new data by the time endUpdates applies them.
    m_updates.begin();
}

void UITableView::endUpdates()
{
    assertIsMainThread();
    // A false result means the batch is not finished, so the pending changes are left to gather
    // further.
    if (!m_updates.end())
        return;
    // Heights are asked again even when nothing changed.
    applyUpdates(m_updates.takePending());
}

void UITableView::insertRowsAtIndexPathsWithRowAnimation(
    const std::vector<Ref<NSIndexPath>>& indexPaths, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    // The pointer to member picks the list in the pending changes that receives the paths, so
    // inserts, deletes and reloads of rows share one routine.
    queueRowUpdate(
        UITableViewRecordedUpdate::Kind::InsertRows, indexPaths, animation, &UIBatchUpdates::Changes::insertRows);
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(
    const std::vector<Ref<NSIndexPath>>& indexPaths, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    queueRowUpdate(
        UITableViewRecordedUpdate::Kind::DeleteRows, indexPaths, animation, &UIBatchUpdates::Changes::deleteRows);
}

void UITableView::reloadRowsAtIndexPathsWithRowAnimation(
    const std::vector<Ref<NSIndexPath>>& indexPaths, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    queueRowUpdate(
        UITableViewRecordedUpdate::Kind::ReloadRows, indexPaths, animation, &UIBatchUpdates::Changes::reloadRows);
}

void UITableView::moveRowAtIndexPathToIndexPath(const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& to)
{
    assertIsMainThread();
    // If either end is missing, nothing is recorded or queued, and no update is applied.
    if (!from || !to)
        return;
    Path a { from->section(), from->row() };
    Path b { to->section(), to->row() };
    recordUpdate({ UITableViewRecordedUpdate::Kind::MoveRow, { a, b }, {}, UITableViewRowAnimationNone });
    m_updates.pending().moveRows.push_back({ a, b });
    applyUpdatesUnlessBatched();
}

// Shared path of the row updates: turn index paths into plain section and row pairs, add them to
// the chosen pending list, record the call, then apply at once unless a batch is open.
void UITableView::queueRowUpdate(UITableViewRecordedUpdate::Kind kind, const std::vector<Ref<NSIndexPath>>& indexPaths,
    UITableViewRowAnimation animation, std::vector<Path> UIBatchUpdates::Changes::*list)
{
    UITableViewRecordedUpdate record { kind, {}, {}, animation };
    for (const auto& p : indexPaths) {
        // Nil entries are skipped. If none remain, an update is still applied outside a batch,
        // which asks the heights again.
        if (p)
            record.indexPaths.push_back({ p->section(), p->row() });
    }
    auto& pending = m_updates.pending().*list;
    // The paths are copied into the pending list before the record is moved away on the next line;
    // the other order would leave nothing to copy.
    pending.insert(pending.end(), record.indexPaths.begin(), record.indexPaths.end());
    recordUpdate(std::move(record));
    applyUpdatesUnlessBatched();
}

void UITableView::queueSectionUpdate(UITableViewRecordedUpdate::Kind kind, const std::vector<int32_t>& sections,
    UITableViewRowAnimation animation, std::vector<int32_t> UIBatchUpdates::Changes::*list)
{
    // The section numbers are recorded and queued as given; their check against the counts is left
    // to the plan in applyUpdates.
    recordUpdate({ kind, {}, sections, animation });
    auto& pending = m_updates.pending().*list;
    pending.insert(pending.end(), sections.begin(), sections.end());
    applyUpdatesUnlessBatched();
}

void UITableView::applyUpdatesUnlessBatched()
{
    // Outside a batch each call is an update of its own, so the data source must already have
    // changed its data when an insert, delete or move is called.
    if (!m_updates.isBatching())
        applyUpdates(m_updates.takePending());
}

void UITableView::insertSectionsWithRowAnimation(
    const std::vector<int32_t>& sections, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    queueSectionUpdate(
        UITableViewRecordedUpdate::Kind::InsertSections, sections, animation, &UIBatchUpdates::Changes::insertSections);
}

void UITableView::deleteSectionsWithRowAnimation(
    const std::vector<int32_t>& sections, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    queueSectionUpdate(
        UITableViewRecordedUpdate::Kind::DeleteSections, sections, animation, &UIBatchUpdates::Changes::deleteSections);
}

void UITableView::reloadSectionsWithRowAnimation(
    const std::vector<int32_t>& sections, UITableViewRowAnimation animation)
{
    assertIsMainThread();
    queueSectionUpdate(
        UITableViewRecordedUpdate::Kind::ReloadSections, sections, animation, &UIBatchUpdates::Changes::reloadSections);
}

namespace {
// For row 5 of section 0 with 3 rows after the update, this reads "attempt to insert row 5 into
// section 0, but there are only 3 rows in section after the update".
std::string refusedInsert(UISectionedRows::Path path, int32_t rowsAfter)
{
    return "attempt to insert row " + std::to_string(path.second) + " into section " + std::to_string(path.first)
        + ", but there are only " + std::to_string(rowsAfter) + " rows in section after the update";
}

// The paths are unnamed because the message does not use them; they are there to match the
// signature the rules ask for.
std::string refusedMove(UISectionedRows::Path, UISectionedRows::Path)
{
    return "attempt to move a row that does not exist or to a place that does not exist after the update";
}

// How a table words its refusals. It lets through a reload of a section that is not there, and
// moves onto places already taken.
const UIBatchUpdates::Rules kTableRules { .viewName = "table view",
    .rowName = "row",
    .checksReloadedSections = false,
    .checksMoveClashes = false,
    .insertFailure = refusedInsert,
    .moveFailure = refusedMove };
} // namespace

// Compares the counts the table last knew with those the data source gives now, plans where each
// old row ends up, then carries cells and selection over before the geometry is rebuilt. The data
// source must already hold the new data.
void UITableView::applyUpdates(UIBatchUpdates::Changes changes)
{
    auto self = protectedTable();
    // A table that has not loaded yet simply loads the new data.
    if (m_needsReload) {
        // The changes can be dropped here, because the pending load reads counts that already
        // include them.
        setNeedsGeometry();
        return;
    }
    auto* ds = dataSource();
    // The old counts are copied, so the plan keeps its starting point whatever the data source
    // does while it is asked for the new ones.
    UISectionedRows::Counts oldCounts = m_rowCounts;
    UISectionedRows::Counts newCounts = rowCountsFromDataSource(ds);
    auto plan = UIBatchUpdates::plan(oldCounts, newCounts, changes, kTableRules);
    if (!plan.failure.empty()) {
        // The table stays usable: it forgets its rows and loads them again.
        m_needsReload = true;
        // The reload is set up before the raise because the raise leaves this method. The next
        // geometry pass then starts from the data source instead of the refused changes.
        setNeedsGeometry();
        NSException::raise(NSInternalInconsistencyException, plan.failure);
    }

    // A row's delete button stays on its row while the row stays (an empty batch, which only asks
    // the heights again, as before a turn); it goes when its row is deleted, reloaded or moved.
    if (m_deleteConfirmation) {
        // Destinations are keyed by old path. A deleted row has no entry, and a row pushed from 2
        // to 3 by an insert above has a different one, so the button goes in both cases.
        auto kept = plan.destinations.find(*m_deleteConfirmation);
        if (kept == plan.destinations.end() || kept->second != *m_deleteConfirmation
            || plan.refreshed.contains(*m_deleteConfirmation))
            hideDeleteConfirmation();
    }
    // Cells are filed under their paths and have to be moved to the new ones. Those the plan does
    // not keep go through endDisplaying, which offers them for reuse and tells the delegate.
    UIBatchUpdates::moveVisibleCells(
        m_visibleCells, plan, [&](Path path, const Ref<UITableViewCell>& cell) { endDisplaying(path, cell); });
    UIBatchUpdates::moveSelection(m_selection.paths(), plan);
    // Header and footer views are filed under section numbers, which may now mean other sections.
    // They are dropped here and laid out again by layoutCells.
    removeSectionViews();

    // The new counts must be in place before computeGeometry, which sizes its sections and rows
    // from them.
    m_rowCounts = std::move(newCounts);
    computeGeometry();
    // Rows that moved may be editable where they were not.
    for (auto& [path, cell] : m_visibleCells)
        configureEditingOfCell(path, cell);
    setNeedsLayout();
    // Layout runs at once so that the new rows show without waiting. If this update came from a
    // callback inside a layout pass, the call returns immediately, and the request made just
    // before covers it.
    layoutCells();
}

// The user's deletes and moves

bool UITableView::userCommitDeleteOfRowAtIndexPath(const Ref<NSIndexPath>& indexPath)
{
    assertIsMainThread();
    auto self = protectedTable();
    auto path = validPath(indexPath);
    auto* ds = dataSource();
    // The row must exist, and the data source must be there and agree to the edit. Otherwise
    // nothing is committed and the caller gets false.
    if (!path || !ds || !ds->tableViewCanEditRowAtIndexPath(self, indexPath))
        return false;
    auto* d = tableDelegate();
    auto style = d ? d->tableViewEditingStyleForRowAtIndexPath(self, indexPath) : std::nullopt;
    // No delegate, or a delegate without an answer, counts as the delete style. Any other style
    // refuses the delete.
    if (style.value_or(UITableViewCellEditingStyleDelete) != UITableViewCellEditingStyleDelete)
        return false;
    // The table changes no rows itself here. The data source deletes its data and then reports it
    // through the update methods, and true means that it was asked.
    ds->tableViewCommitEditingStyleForRowAtIndexPath(self, UITableViewCellEditingStyleDelete, toIndexPath(*path));
    return true;
}

Ref<NSIndexPath> UITableView::userMoveRowAtIndexPathToProposedIndexPath(
    const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& proposed)
{
    assertIsMainThread();
    auto self = protectedTable();
    auto source = validPath(from);
    auto* ds = dataSource();
    if (!source || !proposed || !ds || !ds->respondsToMoveRow() || !ds->tableViewCanMoveRowAtIndexPath(self, from))
        return nullptr;
    // A place the row can take once it has left its own: a section's rows, or one past the end
    // of another section.
    auto clampTarget = [&](int32_t section, int32_t row) -> Path {
        // The upper bound cannot be negative: the source row exists, so there is at least one
        // section.
        section = std::clamp(section, 0, int32_t(m_rowCounts.size()) - 1);
        // With 3 rows in section 0 and 2 in section 1, a row from section 0 may land on 0 to 2 in
        // its own section, and also on 0 to 2 in section 1, where 2 is after the last row.
        int32_t limit = m_rowCounts[section] - (section == source->first ? 1 : 0);
        return { section, std::clamp(row, 0, limit) };
    };
    Path target = clampTarget(proposed->section(), proposed->row());
    if (auto* d = tableDelegate()) {
        auto redirected = d->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
            self, toIndexPath(*source), toIndexPath(target));
        // The delegate's answer is clamped like the proposal, so it cannot lead outside the table.
        // A nil answer keeps the proposed place.
        if (redirected)
            target = clampTarget(redirected->section(), redirected->row());
    }
    // A row dropped back on its own place is no move, so the data source is not told.
    if (target == *source)
        return toIndexPath(target);
    // The data source moves its data first, because applyUpdates reads the counts again and plans
    // against them. The move is applied directly and does not join the pending batch.
    ds->tableViewMoveRowAtIndexPathToIndexPath(self, toIndexPath(*source), toIndexPath(target));
    UIBatchUpdates::Changes move;
    move.moveRows.push_back({ *source, target });
    applyUpdates(std::move(move));
    return toIndexPath(target);
}
