// UITableView: set-up, registration and reuse of cells, geometry, and the cells on screen.
#include "uikit/UITableView.h"

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "graphics/UIColor.h"
#include "uikit/UINib.h"
#include "uikit/UITableViewInternal.h"

#include <algorithm>
#include <set>

VX_REGISTER_CLASS(UITableView);

namespace {
// Grouped sections keep this much space above and below when they have no header or footer.
constexpr CGFloat kGroupedSpacing = 10;
} // namespace

using UITableViewInternal::toIndexPath;

Ref<UITableView> UITableView::initWithFrameStyle(CGRect frame, UITableViewStyle style)
{
    auto table = makeScrollView<UITableView>(frame);
    table->m_style = style;
    table->setAlwaysBounceVertical(true);
    table->installDeleteGestures();
    if (style == UITableViewStyleGrouped) {
        // The starting height equals kGroupedSpacing, so a grouped section keeps the same space
        // whether or not it has a header view, until these heights are changed.
        table->m_sectionHeaderHeight = table->m_sectionFooterHeight = 10;
        // Grouped sections stand out as white rows on a light grey ground, whatever lies
        // behind the table.
        table->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    }
    return table;
}

// The table keeps a plain pointer and a weak reference to the owner, so it does not keep the data
// source alive. Nothing is asked here; the rows are loaded when geometry is next needed.
void UITableView::setDataSource(UITableViewDataSource* dataSource, Weak<NSObject> owner)
{
    assertIsMainThread();
    m_dataSource = dataSource;
    m_dataSourceOwner = std::move(owner);
    m_needsReload = true;
    setNeedsGeometry();
}

void UITableView::setTableDelegate(UITableViewDelegate* delegate, Weak<NSObject> owner)
{
    assertIsMainThread();
    m_tableDelegate = delegate;
    // The owner is copied here and moved on the next line, since both the table and its scroll
    // view base need it. Keep that order.
    m_tableDelegateOwner = owner;
    setDelegate(delegate, std::move(owner));
    // The delegate gives heights but not row counts, so the geometry is measured again without a
    // reload.
    setNeedsGeometry();
}

void UITableView::setTableHeaderView(const Ref<UIView>& view)
{
    assertIsMainThread();
    // The old view leaves before the new one is added, so setting the same view twice ends with it
    // back in the table.
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = view;
    if (view)
        addSubview(view);
    setNeedsGeometry();
}

void UITableView::setTableFooterView(const Ref<UIView>& view)
{
    assertIsMainThread();
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    // The view's height is what counts. Its position and width are set by computeGeometry, below
    // the last section.
    m_tableFooterView = view;
    if (view)
        addSubview(view);
    setNeedsGeometry();
}

// Registration and reuse

void UITableView::registerCellFactory(
    const std::string& identifier, std::function<Ref<UITableViewCell>(const std::string&)> factory)
{
    assertIsMainThread();
    // An empty factory removes the registration. Cells already in the reuse pool for this
    // identifier stay there and can still be dequeued.
    if (factory)
        m_factories[identifier] = std::move(factory);
    else
        m_factories.erase(identifier);
}

void UITableView::registerClassForCellReuseIdentifier(Class cls, const std::string& identifier)
{
    if (!cls) {
        registerCellFactory(identifier, nullptr);
        return;
    }
    registerCellFactory(identifier, [cls](const std::string& id) -> Ref<UITableViewCell> {
        // The cast gives null for a class that is not a table view cell, so a wrong class is
        // noticed when the first cell is made and not when it is registered.
        auto cell = std::dynamic_pointer_cast<UITableViewCell>(createObjectOfClass(cls));
        if (!cell)
            NSException::raise(
                NSInvalidArgumentException, "class " + NSStringFromClass(cls) + " does not make table view cells");
        cell->setReuseIdentifier(id);
        return cell;
    });
}

void UITableView::registerNibForCellReuseIdentifier(const Ref<UINib>& nib, const std::string& identifier)
{
    if (!nib) {
        registerCellFactory(identifier, nullptr);
        return;
    }
    // The closure holds the nib for as long as it stays registered. Each new cell loads the nib
    // again and takes the first table view cell among its top level objects.
    registerCellFactory(identifier, [nib](const std::string& id) -> Ref<UITableViewCell> {
        for (const auto& object : nib->instantiateWithOwnerOptions(nullptr, {})) {
            if (auto cell = object.objectAs<UITableViewCell>()) {
                cell->setReuseIdentifier(id);
                return cell;
            }
        }
        NSException::raise(NSInternalInconsistencyException,
            "invalid nib registered for identifier (" + id
                + ") - nib must contain exactly one top level object which must be a UITableViewCell instance");
    });
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    assertIsMainThread();
    auto pool = m_reusePool.find(identifier);
    // A waiting cell is preferred to a new one, and the last one put away comes out first. It is
    // prepared for reuse before the caller sees it.
    if (pool != m_reusePool.end() && !pool->second.empty()) {
        auto cell = pool->second.back();
        pool->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = m_factories.find(identifier);
    // An unregistered identifier with no waiting cell gives null, which leaves it to the data
    // source to make a cell.
    if (factory == m_factories.end())
        return nullptr;
    return factory->second(identifier);
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifierForIndexPath(
    const std::string& identifier, const Ref<NSIndexPath>& indexPath)
{
    // Unlike the plain form, this one insists on a registration even when a cell is waiting in the
    // pool, so the caller does not have to handle an unknown identifier.
    if (!m_factories.count(identifier))
        NSException::raise(NSInternalInconsistencyException,
            "unable to dequeue a cell with identifier " + identifier
                + " - must register a nib or a class for the identifier");
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    // The cell gets the table's width early, so that the data source can fill it at its real
    // width. The height stays its own until layoutCells gives it the frame of its row.
    if (indexPath && cell)
        cell->setFrame(CGRectMake(0, 0, bounds().size.width, cell->frame().size.height));
    return cell;
}

void UITableView::enqueueCell(const Ref<UITableViewCell>& cell)
{
    cell->removeFromSuperview();
    // A cell without an identifier could not be asked for again, so it is let go after leaving the
    // screen.
    if (cell->reuseIdentifier().empty())
        return;
    auto& pool = m_reusePool[cell->reuseIdentifier()];
    // Each identifier keeps at most as many cells as were ever on screen together. After 12 were
    // shown at once, a thirteenth waiting cell is dropped. The floor of 1 covers a table that has
    // shown none.
    if (pool.size() < std::max<size_t>(m_mostCellsShown, 1))
        pool.push_back(cell);
}

// Geometry

void UITableView::setNeedsGeometry()
{
    // Geometry is marked stale here and measured when it is next needed, so several changes in a
    // row cost one pass.
    m_needsGeometry = true;
    setNeedsLayout();
}

void UITableView::ensureGeometry()
{
    // A pending reload counts as stale geometry too, because computeGeometry is where the rows are
    // loaded.
    if (m_needsGeometry || m_needsReload)
        computeGeometry();
}

// Loads the row counts if a reload is pending, then walks down the table adding up heights to
// place each section and row. The table header and footer views are placed last, and the total
// becomes the content size.
void UITableView::computeGeometry()
{
    auto self = protectedTable();
    auto* ds = dataSource();
    // Both flags are cleared before the data source and delegate are asked. If they query the
    // table from a callback, ensureGeometry then does not start this pass again without end.
    m_needsGeometry = false;
    if (m_needsReload) {
        m_needsReload = false;
        // Every cell on screen is asked for again.
        auto cells = std::move(m_visibleCells);
        // A moved-from map has no guaranteed contents, so it is emptied explicitly. The delegate
        // calls below then find no cells on screen.
        m_visibleCells.clear();
        for (auto& [path, cell] : cells)
            endDisplaying(path, cell);
        removeSectionViews();
        m_rowCounts.clear(); // no rows while the data source is asked
        m_rowCounts = rowCountsFromDataSource(ds);
        // The selection survives a reload where its rows still exist. With row 4 selected and 3
        // rows left in its section, that path is dropped.
        UISectionedRows::dropPathsBeyond(m_selection.paths(), m_rowCounts);
        // The data source is fetched again because counting the rows called out to it and it may
        // have been replaced.
        m_indexTitles = dataSource() ? dataSource()->sectionIndexTitlesForTableView(self) : std::vector<std::string>();
    }

    auto* d = tableDelegate();
    CGFloat y = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
    m_contentTop = y;
    m_sections.assign(m_rowCounts.size(), {});
    // With a table header of 50, a section header of 22 and two rows of 44, the rows start at 72
    // and 116. Without a footer the section is 110 high, and the next one starts at 160.
    for (int32_t s = 0; s < int32_t(m_rowCounts.size()); ++s) {
        SectionGeometry& g = m_sections[s];
        g.top = y;
        // An explicit height wins and is kept from going below 0. No answer or the automatic value
        // falls through to a header view, then a title, then the bare spacing of the style. The
        // view is requested here just to learn whether there is one.
        auto headerHeight = d ? d->tableViewHeightForHeaderInSection(self, s) : std::nullopt;
        if (headerHeight && *headerHeight != UITableViewAutomaticDimension)
            g.header = std::max<CGFloat>(0, *headerHeight);
        else if (d && d->tableViewViewForHeaderInSection(self, s))
            g.header = m_sectionHeaderHeight;
        else if (ds && ds->tableViewTitleForHeaderInSection(self, s))
            g.header = m_style == UITableViewStyleGrouped
                ? std::max(m_sectionHeaderHeight, UITableViewInternal::groupedHeaderTitleHeight())
                : m_sectionHeaderHeight;
        else
            g.header = m_style == UITableViewStyleGrouped ? kGroupedSpacing : 0;
        y += g.header;
        for (int32_t r = 0; r < m_rowCounts[s]; ++r) {
            // A height of 60 is used as it is and -5 becomes 0, while no answer or the automatic
            // value gives the table's own row height.
            auto height = d ? d->tableViewHeightForRowAtIndexPath(self, NSIndexPath::indexPathForRowInSection(r, s))
                            : std::nullopt;
            CGFloat h
                = height && *height != UITableViewAutomaticDimension ? std::max<CGFloat>(0, *height) : m_rowHeight;
            g.rowTops.push_back(y);
            g.rowHeights.push_back(h);
            y += h;
        }
        // Same order as for the header, but a title is measured from its text, so a long footer
        // grows beyond the table's footer height.
        auto footerHeight = d ? d->tableViewHeightForFooterInSection(self, s) : std::nullopt;
        if (footerHeight && *footerHeight != UITableViewAutomaticDimension)
            g.footer = std::max<CGFloat>(0, *footerHeight);
        else if (d && d->tableViewViewForFooterInSection(self, s))
            g.footer = m_sectionFooterHeight;
        else if (auto title = ds ? ds->tableViewTitleForFooterInSection(self, s) : std::nullopt)
            g.footer = std::max(m_sectionFooterHeight, footerTitleHeight(*title));
        else
            g.footer = m_style == UITableViewStyleGrouped ? kGroupedSpacing : 0;
        y += g.footer;
        // The height spans header, rows and footer. rectForFooterInSection counts back from it, so
        // it must be set after the footer is added.
        g.height = y - g.top;
    }
    if (m_tableFooterView) {
        // The footer view keeps its own height but takes the table's width, and it follows the
        // last section.
        CGRect f = m_tableFooterView->frame();
        m_tableFooterView->setFrame(CGRectMake(0, y, bounds().size.width, f.size.height));
        y += f.size.height;
    }
    // The header's height was already counted at the start, so placing it at the top does not
    // change the total.
    if (m_tableHeaderView) {
        CGRect f = m_tableHeaderView->frame();
        m_tableHeaderView->setFrame(CGRectMake(0, 0, bounds().size.width, f.size.height));
    }
    setContentSize(CGSizeMake(bounds().size.width, y));
}

UISectionedRows::Counts UITableView::rowCountsFromDataSource(UITableViewDataSource* ds)
{
    auto self = protectedTable();
    // The data source is looked up for each section, because its previous answer may have come
    // with a change of data source. Without one there are no sections, or no rows in the sections
    // left to count.
    return UISectionedRows::countRows(ds ? ds->numberOfSectionsInTableView(self) : 0, [&](int32_t section) {
        auto* source = dataSource();
        return source ? source->tableViewNumberOfRowsInSection(self, section) : 0;
    });
}

void UITableView::removeSectionViews()
{
    for (auto& [section, view] : m_headerViews)
        view->removeFromSuperview();
    for (auto& [section, view] : m_footerViews)
        view->removeFromSuperview();
    // The maps are emptied along with the views, so the next layout does not take removed views
    // for present ones.
    m_headerViews.clear();
    m_footerViews.clear();
}

void UITableView::reloadData()
{
    assertIsMainThread();
    recordUpdate({ UITableViewRecordedUpdate::Kind::ReloadData, {}, {}, UITableViewRowAnimationNone });
    // The button belongs to a path, and after the reload that path may hold another row.
    hideDeleteConfirmation();
    // The data source is not asked here. The next layout or query loads the rows, so several
    // reloads in a row cost one load.
    m_needsReload = true;
    setNeedsGeometry();
}

int32_t UITableView::numberOfSections()
{
    // Asking for a count may load the data first, so the answer is right even directly after
    // reloadData.
    ensureGeometry();
    return int32_t(m_rowCounts.size());
}

int32_t UITableView::numberOfRowsInSection(int32_t section)
{
    ensureGeometry();
    return UISectionedRows::rowsInSection(m_rowCounts, section);
}

// Turns an index path into a section and row, or nothing if it is nil or outside the table. A
// pending reload happens first, so the path is judged by the new rows.
std::optional<UITableView::Path> UITableView::validPath(const Ref<NSIndexPath>& indexPath)
{
    ensureGeometry();
    return UISectionedRows::existingPath(indexPath, m_rowCounts);
}

CGRect UITableView::rowRect(Path path)
{
    // There is no range check here, so the path must exist in the current geometry. Callers get it
    // from validPath or from the rows found in a rectangle.
    const SectionGeometry& g = m_sections[path.first];
    return CGRectMake(0, g.rowTops[path.second], bounds().size.width, g.rowHeights[path.second]);
}

CGRect UITableView::rectForSection(int32_t section)
{
    ensureGeometry();
    // A section the table does not have gives an empty rectangle instead of an error, as the
    // header and footer methods do too.
    if (section < 0 || section >= int32_t(m_sections.size()))
        return CGRectZero;
    return CGRectMake(0, m_sections[section].top, bounds().size.width, m_sections[section].height);
}

CGRect UITableView::rectForHeaderInSection(int32_t section)
{
    ensureGeometry();
    if (section < 0 || section >= int32_t(m_sections.size()))
        return CGRectZero;
    return CGRectMake(0, m_sections[section].top, bounds().size.width, m_sections[section].header);
}

CGRect UITableView::rectForFooterInSection(int32_t section)
{
    ensureGeometry();
    if (section < 0 || section >= int32_t(m_sections.size()))
        return CGRectZero;
    const SectionGeometry& g = m_sections[section];
    // A section at 100 that is 154 high with a footer of 10 has its footer at 100 + 154 - 10 =
    // 244.
    return CGRectMake(0, g.top + g.height - g.footer, bounds().size.width, g.footer);
}

CGRect UITableView::rectForRowAtIndexPath(const Ref<NSIndexPath>& indexPath)
{
    auto path = validPath(indexPath);
    // An unknown row gives an empty rectangle, which cannot be told apart from a row at the origin
    // without size.
    return path ? rowRect(*path) : CGRectZero;
}

Ref<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point)
{
    ensureGeometry();
    if (point.x < 0 || point.x >= bounds().size.width)
        return nullptr;
    for (int32_t s = 0; s < int32_t(m_sections.size()); ++s) {
        const SectionGeometry& g = m_sections[s];
        // The lower edge is excluded, so a point on the border of two sections belongs to the
        // second one.
        if (point.y < g.top || point.y >= g.top + g.height)
            continue;
        // Rows are sorted by their tops.
        auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), point.y);
        // No row starts at or above the point, so it lies in the section header, or the section
        // has no rows.
        if (it == g.rowTops.begin())
            return nullptr;
        // The search finds the first row below the point, and the one before it is the candidate.
        // With tops 72 and 116, a point at 100 finds 116 and steps back to row 0. Among rows with
        // equal tops the last is taken, which passes over rows without height.
        int32_t r = int32_t(it - g.rowTops.begin()) - 1;
        // A point below the end of the last row is in the footer and belongs to no row.
        if (point.y < g.rowTops[r] + g.rowHeights[r])
            return NSIndexPath::indexPathForRowInSection(r, s);
        return nullptr;
    }
    return nullptr;
}

std::vector<Ref<NSIndexPath>> UITableView::indexPathsForRowsInRect(CGRect rect)
{
    ensureGeometry();
    std::vector<Ref<NSIndexPath>> result;
    CGFloat top = CGRectGetMinY(rect);
    CGFloat bottom = CGRectGetMaxY(rect);
    for (int32_t s = 0; s < int32_t(m_sections.size()); ++s) {
        const SectionGeometry& g = m_sections[s];
        // A section that merely touches the rectangle is left out, and its rows need no look.
        if (g.top >= bottom || g.top + g.height <= top)
            continue;
        for (int32_t r = 0; r < int32_t(g.rowTops.size()); ++r) {
            // Rows without height never count as shown, so no cell is made for them. For a
            // rectangle from 0 to 480, a row starting at 480 is left out.
            if (g.rowHeights[r] > 0 && g.rowTops[r] < bottom && g.rowTops[r] + g.rowHeights[r] > top)
                result.push_back(NSIndexPath::indexPathForRowInSection(r, s));
        }
    }
    return result;
}

// Cells on screen

void UITableView::endDisplaying(Path path, const Ref<UITableViewCell>& cell)
{
    // The cell leaves the table and joins the pool before the delegate hears of it, so the
    // delegate is told about a cell that is already off screen.
    enqueueCell(cell);
    if (auto* d = tableDelegate())
        d->tableViewDidEndDisplayingCellForRowAtIndexPath(protectedTable(), cell, toIndexPath(path));
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    layoutCells();
}

// Makes the cells on screen match the rows inside the bounds: cells of rows that left are put
// away, staying cells are placed again, and missing ones are requested from the data source.
// Section views, separators and the index follow.
void UITableView::layoutCells()
{
    // Callbacks below may ask for cells and so come back here. Returning at once keeps the outer
    // pass from having its map of cells changed by an inner one.
    if (m_inLayout)
        return;
    m_inLayout = true;
    auto self = protectedTable();
    // The destructor clears the flag on every way out. Without it, the exception for a missing
    // cell would leave the table unable to lay out again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { m_inLayout };

    ensureGeometry();
    // The origin of a scroll view's bounds is its content offset, so the bounds are already in the
    // coordinates of the rows.
    CGRect visible = bounds();
    std::set<Path> wanted;
    for (const auto& indexPath : indexPathsForRowsInRect(visible))
        wanted.insert({ indexPath->section(), indexPath->row() });

    // Cells that left are put away before new ones are requested, so that they can be reused in
    // this same pass.
    UISectionedRows::dropCellsNotIn(
        m_visibleCells, wanted, [&](Path path, const Ref<UITableViewCell>& cell) { endDisplaying(path, cell); });
    for (const Path& path : wanted) {
        auto found = m_visibleCells.find(path);
        if (found != m_visibleCells.end()) {
            // A cell already on screen is just placed again, since heights or positions may have
            // changed. The data source is not asked for it twice.
            found->second->setFrame(rowRect(path));
            continue;
        }
        auto* ds = dataSource();
        if (!ds)
            break;
        auto indexPath = toIndexPath(path);
        auto cell = ds->tableViewCellForRowAtIndexPath(self, indexPath);
        if (!cell)
            NSException::raise(NSInternalInconsistencyException,
                "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
        // The frame, selection and editing state are set before the delegate's will-display call,
        // so whatever the delegate changes there stays.
        cell->setFrame(rowRect(path));
        cell->setSelected(m_selection.isSelected(path));
        cell->setEditing(m_editing);
        configureEditingOfCell(path, cell);
        // Rows the data source can move show a grip while the table edits.
        cell->setShowsReorderControl(ds->respondsToMoveRow() && ds->tableViewCanMoveRowAtIndexPath(self, indexPath));
        auto* d = tableDelegate();
        cell->setShouldIndentWhileEditing(!d || d->tableViewShouldIndentWhileEditingRowAtIndexPath(self, indexPath));
        // A grouped row without a background of its own is white on the grey ground.
        if (m_style == UITableViewStyleGrouped && !cell->backgroundColor() && !cell->backgroundView())
            cell->setBackgroundColor(UIColor::whiteColor());
        // Cells go in at the bottom of the subviews so that headers and other views stay above
        // them. With a background view they go in at index 1, just over it.
        insertSubviewAtIndex(cell, m_backgroundView ? 1 : 0);
        m_visibleCells[path] = cell;
        // This highest count sets the limit of each reuse pool in enqueueCell.
        m_mostCellsShown = std::max(m_mostCellsShown, m_visibleCells.size());
        cell->layoutIfNeeded();
        if (d)
            d->tableViewWillDisplayCellForRowAtIndexPath(self, cell, indexPath);
    }
    layoutSectionViews(visible);
    layoutSeparators(visible);
    layoutSectionIndex(visible);
}

Ref<UITableViewCell> UITableView::cellForRowAtIndexPath(const Ref<NSIndexPath>& indexPath)
{
    layoutCells();
    // The layout pass comes first, so a row that has just come into view has its cell. A row off
    // screen or outside the table gives null.
    return UISectionedRows::cellAt(m_visibleCells, validPath(indexPath));
}

std::vector<Ref<UITableViewCell>> UITableView::visibleCells()
{
    layoutCells();
    return UISectionedRows::cells(m_visibleCells);
}

std::vector<Ref<NSIndexPath>> UITableView::indexPathsForVisibleRows()
{
    layoutCells();
    return UISectionedRows::indexPaths(m_visibleCells);
}

Ref<NSIndexPath> UITableView::indexPathForCell(const Ref<UITableViewCell>& cell)
{
    // The search covers cells on screen after layout. A cell waiting for reuse is no longer in the
    // map and has no index path.
    layoutCells();
    return UISectionedRows::indexPathOf(m_visibleCells, cell);
}

Ref<UIView> UITableView::headerViewForSection(int32_t section)
{
    layoutCells();
    // Null means that no header view is laid out for this section, which also covers a section
    // number the table does not have.
    auto it = m_headerViews.find(section);
    return it == m_headerViews.end() ? nullptr : it->second;
}

Ref<UIView> UITableView::footerViewForSection(int32_t section)
{
    // As with the headers, layout runs first because applying updates and reloading both remove
    // the section views.
    layoutCells();
    auto it = m_footerViews.find(section);
    return it == m_footerViews.end() ? nullptr : it->second;
}
