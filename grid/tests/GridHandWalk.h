#pragma once

#include "grid/LatticeGrid.h"

#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWalkSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"

#include "grid/LGridSelector.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <random>
#include <sstream>

// The hand walk: one grid driven through random steps of what a hand and a client do to it.
// The client answers a style for every row and column (some without a size, taking the grid's
// default) and keeps each line's style object with the line, so that its model follows
// reorders and resizes; cells are text cells showing the client's text for their place. Steps:
// scrolls and far jumps, a single row or column reloaded after its size changed, the data
// growing or shrinking and a client reload, frozen counts, default style changes, edits begun
// by a double tap, typed into and ended while the grid scrolls and the data changes, two-finger
// resizes (at the grid's edges and wider than it too), taps on section headers collapsing and
// expanding their sections, and rows and columns dragged by a long press, across sections and
// under frozen panes, some with something happening halfway while the finger is down: the data
// changes and the client reloads, the client scrolls, or the dragged row hovers over a section's
// header collapsed by a tap until the section expands. The client hears of an edit a reload or a
// layout pass ended and, for rows of even id, reloads from inside that reload. After every step (and, halfway through
// those drags, for every cell but the held line's) every cell that fits is on screen once, where
// the client's sizes put it, showing the client's text for its place, and every edit reported
// was reported for the row it began on with what was typed there.
class LatticeGridHandWalkTest : public WindowedGridTest {
protected:
    struct Model {
        std::vector<int32_t> columnIds;
        std::vector<std::vector<int32_t>> rowIds;
        std::map<int32_t, Ref<LGridColRowStyle>> columnStyles;
        std::map<int32_t, Ref<LGridColRowStyle>> rowStyles;
        std::map<std::pair<int32_t, int32_t>, std::string> edited;
        int32_t nextId { 1 };
        // The edit in progress: the row and column ids it began on, the text it began with and
        // what was typed since.
        std::optional<std::pair<int32_t, int32_t>> editing;
        Weak<LGridTextCell> editingCell;
        std::string editBase;
        std::string typed;
        std::vector<std::string> faults;
    };

    static uint32_t pick(std::mt19937& random, uint32_t n) { return n == 0 ? 0 : random() % n; }
    // The grid's size now: a turn of the device swaps it.
    double viewWidth() const { return m_grid->frame().size.width; }
    double viewHeight() const { return m_grid->frame().size.height; }

    Ref<LGridColRowStyle> newStyle(std::mt19937& r, uint32_t low, uint32_t spread)
    {
        std::optional<float> size;
        if (pick(r, 4) != 0)
            size = static_cast<float>(low + pick(r, spread));
        auto style = LGridColRowStyle::styleWithSizeWithCellStyle(size.value_or(0), nullptr);
        if (!size)
            style = LGridColRowStyle::init();
        return style;
    }
    int32_t newColumn(std::mt19937& r)
    {
        int32_t id = m_model.nextId++;
        m_model.columnStyles[id] = newStyle(r, 40, 140);
        return id;
    }
    int32_t newRow(std::mt19937& r)
    {
        int32_t id = m_model.nextId++;
        m_model.rowStyles[id] = newStyle(r, 15, 75);
        return id;
    }
    void setColumns(std::mt19937& r, int32_t count)
    {
        while (static_cast<int32_t>(m_model.columnIds.size()) < count)
            m_model.columnIds.push_back(newColumn(r));
        m_model.columnIds.resize(static_cast<size_t>(count));
        m_client->columns = count;
    }
    void setRows(std::mt19937& r, std::vector<int32_t> rows)
    {
        m_model.rowIds.resize(rows.size());
        for (size_t s = 0; s < rows.size(); ++s) {
            auto& ids = m_model.rowIds[s];
            while (static_cast<int32_t>(ids.size()) < rows[s])
                ids.push_back(newRow(r));
            ids.resize(static_cast<size_t>(rows[s]));
        }
        m_client->rowsPerSection = std::move(rows);
    }
    // A fast flick decelerates for more than the two seconds each step lets pass, and one that
    // meets an edge late springs back after that; the checks look at the grid at rest, so the
    // walk waits for the panes' motion to end, three seconds more at the most (a pane still
    // moving then is checked as it stands).
    void waitForFlingsToEnd()
    {
        auto moving = [&] {
            for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                     m_grid->verticallyFrozenLayer(), m_grid->staticLayer() })
                if (pane->isDecelerating())
                    return true;
            return false;
        };
        for (int32_t tenths = 0; tenths < 30 && moving(); ++tenths) {
            m_clock.advance(0.1);
            drainAll();
        }
    }
    static std::vector<int32_t> randomRows(std::mt19937& r, int32_t sections)
    {
        std::vector<int32_t> rows;
        for (int32_t s = 0; s < sections; ++s) {
            uint32_t kind = pick(r, 10);
            rows.push_back(kind == 0 ? 0
                    : kind == 1      ? static_cast<int32_t>(60 + pick(r, 100))
                                     : static_cast<int32_t>(1 + pick(r, 20)));
        }
        return rows;
    }

    bool holdsColumn(int32_t column) const
    {
        return column >= 0 && column < static_cast<int32_t>(m_model.columnIds.size());
    }
    bool holdsRow(LGridRow row) const
    {
        return row.section >= 0 && row.section < static_cast<int32_t>(m_model.rowIds.size()) && row.index >= 0
            && row.index < static_cast<int32_t>(m_model.rowIds[static_cast<size_t>(row.section)].size());
    }
    int32_t rowId(LGridRow row) const
    {
        return m_model.rowIds[static_cast<size_t>(row.section)][static_cast<size_t>(row.index)];
    }
    std::string textAt(int32_t column, LGridRow row) const
    {
        int32_t c = m_model.columnIds[static_cast<size_t>(column)];
        int32_t r = rowId(row);
        auto found = m_model.edited.find({ r, c });
        return found != m_model.edited.end() ? found->second : "r" + std::to_string(r) + "c" + std::to_string(c);
    }
    bool exists(const std::pair<int32_t, int32_t>& ids) const
    {
        bool column
            = std::find(m_model.columnIds.begin(), m_model.columnIds.end(), ids.second) != m_model.columnIds.end();
        bool row = false;
        for (const auto& section : m_model.rowIds)
            row = row || std::find(section.begin(), section.end(), ids.first) != section.end();
        return row && column;
    }

    double columnSize(int32_t column) const
    {
        auto size = m_model.columnStyles.at(m_model.columnIds[static_cast<size_t>(column)])->size();
        return size ? *size : m_grid->defaultColumnStyle()->size().value_or(0);
    }
    double rowSize(LGridRow row) const
    {
        auto size = m_model.rowStyles.at(rowId(row))->size();
        return size ? *size : m_grid->defaultRowStyle()->size().value_or(0);
    }

    void makeClient(std::mt19937& r)
    {
        m_model = Model();
        m_client = FakeGridClient::make(0, {});
        m_client->implemented = { LGridSelector::numberOfSectionsInLatticeGrid,
            LGridSelector::latticeGridStyleForColAtIndex, LGridSelector::latticeGridStyleForRowAtIndexInSection,
            LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
            LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
            LGridSelector::latticeGridDidFinishEditingAutoCell };
        setColumns(r, static_cast<int32_t>(1 + pick(r, 30)));
        setRows(r, randomRows(r, static_cast<int32_t>(1 + pick(r, 5))));
        if (m_bigGrid) {
            setColumns(r, static_cast<int32_t>(2 + pick(r, 3)));
            setRows(r, { kBigSectionRows, kBigSectionRows });
        }
        // A question about a line the data does not have is a fault of the grid's (a client
        // would crash on it): noted, and answered with nothing.
        m_client->colStyle = [this](int32_t c) -> Ref<LGridColRowStyle> {
            noteAskWhileClosed("the style of column " + std::to_string(c));
            if (!holdsColumn(c)) {
                m_model.faults.push_back("the grid asked for the style of column " + std::to_string(c)
                    + ", and the data has " + std::to_string(m_model.columnIds.size()) + " columns");
                return nullptr;
            }
            return m_model.columnStyles.at(m_model.columnIds[static_cast<size_t>(c)]);
        };
        m_client->rowStyle = [this](int32_t i, int32_t s) -> Ref<LGridColRowStyle> {
            noteAskWhileClosed("the style of row " + std::to_string(i) + "," + std::to_string(s));
            if (!holdsRow(LGridRowMake(i, s))) {
                m_model.faults.push_back("the grid asked for the style of row " + std::to_string(i) + ","
                    + std::to_string(s) + ", and the data has rows "
                    + testing::PrintToString(m_client->rowsPerSection));
                return nullptr;
            }
            return m_model.rowStyles.at(rowId(LGridRowMake(i, s)));
        };
        m_client->makeCell = [this](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            noteAskWhileClosed("the cell " + coord->description());
            ++m_cellsAsked;
            if (!holdsColumn(coord->column()) || !holdsRow(coord->row())) {
                m_model.faults.push_back("the grid asked for the cell " + coord->description() + ", and the data has "
                    + std::to_string(m_model.columnIds.size()) + " columns, rows "
                    + testing::PrintToString(m_client->rowsPerSection));
                return nullptr;
            }
            if (m_beforeCell)
                m_beforeCell();
            // A client that changed its data inside this callback may no longer hold the line it
            // was asked for: it answers with an empty cell rather than read what it dropped.
            if (!holdsColumn(coord->column()) || !holdsRow(coord->row()))
                return pooledTextCell(grid, "");
            return pooledTextCell(grid, textAt(coord->column(), coord->row()));
        };
        m_client->onRowSwitched = [this](LGridRow a, LGridRow b) {
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "  rowSwitched %d,%d with %d,%d\n", a.index, a.section, b.index, b.section);
            std::swap(m_model.rowIds[static_cast<size_t>(a.section)][static_cast<size_t>(a.index)],
                m_model.rowIds[static_cast<size_t>(b.section)][static_cast<size_t>(b.index)]);
        };
        m_client->onColSwitched = [this](int32_t a, int32_t b) {
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "  colSwitched %d with %d\n", a, b);
            std::swap(m_model.columnIds[static_cast<size_t>(a)], m_model.columnIds[static_cast<size_t>(b)]);
            // The grid keeps copies of the two columns' styles after a switch, and a later resize
            // changes those: the client takes them as its own.
            for (int32_t c : { a, b }) {
                if (auto kept = LatticeGridTestSeam::manager(m_grid)->styleOfCellAtCol(c))
                    m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]] = kept;
            }
        };
        m_client->onFinishEditing = [this](const Ref<LGridTextInputCell>& cell) {
            auto coord = cell->gridCoord();
            std::pair<int32_t, int32_t> ids { rowId(coord->row()),
                m_model.columnIds.at(static_cast<size_t>(coord->column())) };
            if (!m_model.editing)
                m_model.faults.push_back("an edit no one began was reported for " + coord->description());
            else if (ids != *m_model.editing)
                m_model.faults.push_back("an edit begun on row id " + std::to_string(m_model.editing->first)
                    + " was reported for " + coord->description() + " (row id " + std::to_string(ids.first) + ")");
            else if (cell->text() != m_model.editBase + m_model.typed)
                m_model.faults.push_back(
                    "an edit reported " + cell->text() + ", not " + m_model.editBase + m_model.typed);
            m_model.edited[ids] = cell->text();
            m_model.editing.reset();
            // An edit that a reload (or a layout pass) ended: the client reloads to show what was
            // typed, from inside the grid's reload, for the rows of even id.
            if (m_grid && m_grid->reloadProgress().reloading() && ids.first % 2 == 0) {
                if (std::getenv("VX_GRID_TRACE"))
                    std::fprintf(stderr, "  the client reloads from inside a reload\n");
                m_grid->reload();
            }
        };
    }

    // The grid's cells under the finger at `point` (window coordinates), or null when the
    // point is outside the grid or another view is on top.
    Ref<LGridCell> cellUnder(CGPoint point)
    {
        if (point.x < 1 || point.y < 1 || point.x > viewWidth() - 1 || point.y > viewHeight() - 1)
            return nullptr;
        auto hit = m_window->hitTest(point, nullptr);
        for (auto view = hit; view; view = view->superview()) {
            if (auto cell = std::dynamic_pointer_cast<LGridCell>(view))
                return cell;
        }
        return nullptr;
    }
    // A cell of the window that a finger can reach at its centre, with that centre.
    std::optional<std::pair<Ref<LGridCell>, CGPoint>> reachableCell(std::mt19937& r)
    {
        auto rows = m_grid->visibleRows();
        auto columns = m_grid->visibleColumnIndexes();
        if (rows.empty() || columns.empty())
            return std::nullopt;
        for (int attempt = 0; attempt < 6; ++attempt) {
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            int32_t column = columns[pick(r, static_cast<uint32_t>(columns.size()))];
            auto cell = m_grid->loadAndRetrieveCellAtColAtRow(column, row);
            if (!cell || !cell->superview() || cell->isHidden())
                continue;
            CGRect frame = cell->superview()->convertRectToView(cell->frame(), nullptr);
            CGPoint centre = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
            if (cellUnder(centre) == cell && frame.size.height > 4)
                return std::make_pair(cell, centre);
        }
        return std::nullopt;
    }

    // The data changes and the client reloads; says what changed in `what` before the reload.
    void changeDataAndReload(std::mt19937& r, std::ostream& what)
    {
        auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
        uint32_t kind = pick(r, 4);
        if (kind == 0)
            setColumns(r, static_cast<int32_t>(1 + pick(r, 30)));
        else if (kind == 1)
            setRows(r, randomRows(r, static_cast<int32_t>(1 + pick(r, 5))));
        else if (sections > 0) {
            auto rows = m_client->rowsPerSection;
            rows[pick(r, sections)] = randomRows(r, 1)[0];
            setRows(r, rows);
        }
        what << "data " << m_client->columns << " columns, rows " << testing::PrintToString(m_client->rowsPerSection)
             << ", reload";
        m_grid->reload();
    }

    // The section header part whose centre a finger can reach, with that centre, of a section
    // with its header in sight.
    std::optional<std::pair<int32_t, CGPoint>> reachableHeader(std::mt19937& r)
    {
        std::vector<std::pair<int32_t, CGPoint>> found;
        for (int32_t s : m_grid->sectionsWithHeadersShown()) {
            auto section = LatticeGridTestSeam::manager(m_grid)->sectionAtIndex(s);
            auto composite = section ? section->existingHeader() : nullptr;
            for (uint32_t part = 0; composite && part < 2; ++part) {
                auto header = composite->headerAtIndex(part);
                if (!header || !header->superview() || header->isHidden())
                    continue;
                CGRect frame = header->superview()->convertRectToView(header->frame(), nullptr);
                CGPoint centre
                    = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
                if (centre.x < 1 || centre.y < 1 || centre.x > viewWidth() - 1 || centre.y > viewHeight() - 1)
                    continue;
                for (auto view = m_window->hitTest(centre, nullptr); view; view = view->superview()) {
                    if (view == header) {
                        found.emplace_back(s, centre);
                        break;
                    }
                }
            }
        }
        if (found.empty())
            return std::nullopt;
        return found[pick(r, static_cast<uint32_t>(found.size()))];
    }

    // With a row dragged: brings its middle onto the header of a collapsed section next to its
    // own and holds it there until the section expands; answers what it did.
    std::string hoverOverACollapsedHeader(TouchSynthesis::Finger& finger)
    {
        if (!m_grid->userDragging() || m_grid->lineDrag().dragDecision() != LGridLineDrag::Direction::Rows)
            return "no row dragged to hover";
        LGridRow held = m_grid->draggingIndex()->row();
        auto cell = m_grid->visibleCellAtColAndRow(m_grid->firstVisibleColumnIndex(), held);
        if (!cell || !cell->superview())
            return "the dragged row is out of sight";
        for (int32_t s : { held.section - 1, held.section + 1 }) {
            if (s < 0 || s >= static_cast<int32_t>(m_client->rowsPerSection.size())
                || !m_grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)))
                continue;
            auto composite = LatticeGridTestSeam::manager(m_grid)->sectionAtIndex(s)->existingHeader();
            auto header = composite ? composite->headerAtIndex(0) : nullptr;
            if (!header || !header->superview())
                continue;
            CGFloat to = header->superview()->convertPointToView(header->center(), nullptr).y;
            CGFloat from = cell->superview()->convertPointToView(cell->center(), nullptr).y;
            CGFloat y = finger.location().y + (to - from);
            if (y < 1 || y > viewHeight() - 1)
                continue;
            finger.moveBy(0, to - from);
            finger.hold(1.5);
            return "hover over the header of collapsed section " + std::to_string(s);
        }
        return "no collapsed header to hover over";
    }

    // How the device turns: a quarter turn swaps the grid's width and height, with or without the
    // orientation notification before the new frame; a half turn (portrait to upside down,
    // landscape left to right) is the notification alone, the frame keeping its size.
    enum class Turn { Frame, NotificationAndFrame, Half };
    std::string turn(Turn how = Turn::Frame)
    {
        std::ostringstream what;
        if (how != Turn::Frame) {
            auto device = UIDevice::currentDevice();
            UIDeviceOrientation now = device->orientation();
            bool landscape = now == UIDeviceOrientationLandscapeLeft || now == UIDeviceOrientationLandscapeRight;
            UIDeviceOrientation to = UIDeviceOrientationLandscapeLeft;
            if (how == Turn::Half)
                to = now == UIDeviceOrientationPortrait       ? UIDeviceOrientationPortraitUpsideDown
                    : now == UIDeviceOrientationLandscapeLeft ? UIDeviceOrientationLandscapeRight
                    : landscape                               ? UIDeviceOrientationLandscapeLeft
                                                              : UIDeviceOrientationPortrait;
            else if (landscape)
                to = UIDeviceOrientationPortrait;
            device->setOrientation(to);
            what << "the orientation notification (" << to << ")";
            if (how == Turn::Half)
                return "a half turn: " + what.str() + " without a frame change";
            what << " and ";
        }
        CGRect frame = m_grid->frame();
        m_grid->setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.height, frame.size.width));
        what << "a turn to " << frame.size.height << " x " << frame.size.width;
        return what.str();
    }
    // A double tap on `cell` at `centre`; an edit that begins is noted in the model.
    void noteEditBegun(const Ref<LGridCell>& target, CGPoint centre)
    {
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(target);
        auto coord = target->gridCoord()->copy();
        TouchSynthesis::doubleTap(centre);
        m_clock.advance(0.5);
        drainAll();
        // On the big grid a step between the two taps may move the rows under the finger (a view
        // at the content's end stays at its end): the edit is of the cell the finger found.
        if (m_bigGrid && !m_model.editing && m_grid->editedCellCoord()) {
            coord = m_grid->editedCellCoord()->copy();
            cell = std::dynamic_pointer_cast<LGridTextCell>(
                m_grid->visibleCellAtColAndRow(coord->column(), coord->row()));
        }
        if (cell && cell->textField()->isFirstResponder() && !m_model.editing) {
            m_model.editing
                = std::make_pair(rowId(coord->row()), m_model.columnIds[static_cast<size_t>(coord->column())]);
            m_model.editingCell = cell;
            m_model.editBase = cell->text();
            m_model.typed.clear();
        }
    }
    void typeKeys(const std::string& keys)
    {
        if (UIKeyboard::typeText(keys) && m_model.editing)
            m_model.typed += keys;
    }

    // What is wrong while a finger holds a line: every problem but those the hold explains.
    std::vector<std::string> problemsWhileHeld() { return problemsBesidesTheHeldLine(m_grid, problems()); }

    // One random step; answers what it did, and says it in `what` as it goes, so that a step
    // that throws is named as far as it got.
    std::string step(std::mt19937& r, std::ostringstream& what)
    {
        auto& grid = m_grid;
        CGSize content = grid->contentSize();
        double maxX = std::max(0.0, static_cast<double>(content.width) - viewWidth());
        double maxY = std::max(0.0, static_cast<double>(content.height) - viewHeight());
        CGPoint offset = grid->contentOffset();
        auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
        uint32_t kind = pick(r, m_heldReloads ? 30 : m_threeEvents ? 27 : m_meetings ? 22 : 18);
        switch (kind) {
        case 0:
        case 1: {
            double dx = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 801)) - 400;
            double dy = pick(r, 3) == 0 ? 0 : static_cast<double>(pick(r, 601)) - 300;
            if (pick(r, 4) == 0) {
                dx = maxX * pick(r, 1001) / 1000 - offset.x;
                dy = maxY * pick(r, 1001) / 1000 - offset.y;
            }
            CGPoint to = CGPointMake(std::clamp(offset.x + dx, 0.0, maxX), std::clamp(offset.y + dy, 0.0, maxY));
            what << "scroll to (" << to.x << ", " << to.y << ")";
            grid->setContentOffset(to);
            break;
        }
        case 2: {
            // One column's width changes and the client reloads that column alone.
            if (m_model.columnIds.empty())
                return "no column to resize";
            auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
            auto width = static_cast<float>(30 + pick(r, 170));
            m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
            what << "column " << c << " becomes " << width << " wide, reload it";
            grid->reloadColsAtIndices(Value::array({ Value(c) }));
            break;
        }
        case 3: {
            // One row's height changes and the client reloads that row alone.
            std::vector<LGridRow> rows;
            for (uint32_t s = 0; s < sections; ++s) {
                auto count = static_cast<int32_t>(m_model.rowIds[s].size());
                if (count > 0)
                    rows.push_back(LGridRowMake(
                        static_cast<int32_t>(pick(r, static_cast<uint32_t>(count))), static_cast<int32_t>(s)));
            }
            if (rows.empty())
                return "no row to resize";
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            auto height = static_cast<float>(12 + pick(r, 90));
            m_model.rowStyles[rowId(row)]->setSize(height);
            what << "row " << row.index << "," << row.section << " becomes " << height << " high, reload it";
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row) }));
            break;
        }
        case 4:
            changeDataAndReload(r, what);
            break;
        case 5: {
            uint32_t frozenRows = pick(r, 3) == 0 ? pick(r, 4) : 0;
            uint32_t frozenColumns = pick(r, 3) == 0 ? pick(r, 4) : 0;
            grid->setNumberOfFrozenRows(frozenRows);
            grid->setNumberOfFrozenColumns(frozenColumns);
            what << "freeze " << frozenRows << " rows, " << frozenColumns << " columns, layout";
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        case 6: {
            // A default style changes (the lines without a size of their own follow it).
            if (pick(r, 2)) {
                auto height = static_cast<float>(20 + pick(r, 50));
                what << "default rows " << height << " high";
                grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(height, nullptr));
            } else {
                auto width = static_cast<float>(50 + pick(r, 100));
                what << "default columns " << width << " wide";
                grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(width, nullptr));
            }
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        case 7:
        case 8: {
            // A double tap begins an edit.
            auto target = reachableCell(r);
            if (!target)
                return "no cell to edit";
            what << "double-tap " << target->first->gridCoord()->description();
            noteEditBegun(target->first, target->second);
            break;
        }
        case 9: {
            std::string keys = "k" + std::to_string(pick(r, 10));
            what << "type " << keys;
            typeKeys(keys);
            if (pick(r, 3) == 0) {
                what << ", return";
                UIKeyboard::pressReturn();
            }
            break;
        }
        case 10:
        case 11: {
            // Two fingers on a column's edges spread or pinch, or leave the grid, and lift.
            auto target = reachableCell(r);
            if (!target)
                return "no column to resize by hand";
            auto cell = target->first;
            CGRect frame = cell->superview()->convertRectToView(cell->frame(), nullptr);
            CGPoint left = CGPointMake(frame.origin.x + 1, target->second.y);
            CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y);
            if (left.x < 1 || right.x > viewWidth() - 1 || right.x - left.x < 8)
                return "the column's edges are out of reach";
            CGFloat spread = pick(r, 6) == 0 ? 900 : static_cast<CGFloat>(pick(r, 161)) - 60;
            what << "two fingers on column " << cell->gridCoord()->column() << " spread " << spread;
            TouchSynthesis::TwoFingers fingers(left, right);
            fingers.hold(0.3);
            fingers.spread(spread, 4, 0.02);
            fingers.lift();
            break;
        }
        case 12:
        case 13:
        case 15:
        case 16: {
            // A long press and a drag, down or up, left or right; in the later kinds something
            // happens halfway while the finger is down: the data changes and the client
            // reloads, the client scrolls, or the dragged row hovers over a collapsed section's
            // header until the section expands (first collapsed by a tap on its header).
            uint32_t halfway = kind < 15 ? 3 : pick(r, 3);
            if (halfway == 2) {
                if (auto header = reachableHeader(r);
                    header && !grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(header->first))) {
                    what << "tap the header of section " << header->first << ", ";
                    TouchSynthesis::tap(header->second);
                    m_clock.advance(1);
                    drainAll();
                }
            }
            auto target = reachableCell(r);
            if (!target)
                return what.str() + "no cell to drag";
            bool rows = halfway == 2 || pick(r, 2);
            CGFloat distance = static_cast<CGFloat>(pick(r, 241)) - 120;
            CGFloat sign = distance < 0 ? -1 : 1;
            what << "drag " << target->first->gridCoord()->description() << (rows ? " down " : " right ") << distance;
            TouchSynthesis::Finger finger(target->second);
            finger.hold(0.6);
            finger.moveBy(rows ? 0 : 12 * sign, rows ? 12 * sign : 0);
            if (kind < 15) {
                finger.moveBy(rows ? 0 : distance, rows ? distance : 0, 4, 0.05);
                finger.lift();
                break;
            }
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            switch (halfway) {
            case 0:
                what << ", halfway ";
                changeDataAndReload(r, what);
                break;
            case 1: {
                CGPoint at = grid->contentOffset();
                CGSize now = grid->contentSize();
                CGPoint to = CGPointMake(std::clamp(at.x + static_cast<double>(pick(r, 241)) - 120, 0.0,
                                             std::max(0.0, static_cast<double>(now.width) - viewWidth())),
                    std::clamp(at.y + static_cast<double>(pick(r, 241)) - 120, 0.0,
                        std::max(0.0, static_cast<double>(now.height) - viewHeight())));
                what << ", halfway the client scrolls to (" << to.x << ", " << to.y << ")";
                grid->setContentOffset(to);
                break;
            }
            default:
                what << ", halfway " << hoverOverACollapsedHeader(finger);
                break;
            }
            m_clock.advance(0.5);
            drainAll();
            // A hover that reached the header late (the held row left it and came back as rows
            // switched) may have its section still sliding: the window waits for the layout pass
            // at the slide's end, and the check of the window waits for it too, the finger still
            // down. The count of collapsed sections holds meanwhile.
            const auto& rowsNow = m_client->rowsPerSection;
            if (grid->aSectionIsCollapsing() && m_client->columns > 0
                && grid->numberOfSections() == static_cast<int32_t>(rowsNow.size())) {
                std::vector<std::string> sliding;
                collapsedCountProblems(grid, rowsNow.size(), sliding);
                for (const auto& fault : sliding)
                    m_model.faults.push_back("while a section slides: " + fault);
            }
            for (int32_t tenth = 0; tenth < 10 && grid->aSectionIsCollapsing(); ++tenth) {
                m_clock.advance(0.1);
                drainAll();
            }
            for (const auto& fault : problemsWhileHeld())
                m_model.faults.push_back("with the finger down: " + fault);
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            finger.lift();
            break;
        }
        case 17: {
            // A tap on a section's header collapses or expands the section.
            auto header = reachableHeader(r);
            if (!header)
                return "no section header to tap";
            what << "tap the header of section " << header->first;
            TouchSynthesis::tap(header->second);
            break;
        }
        case 18:
            what << turn(randomTurn(r));
            break;
        case 19: {
            // A gesture with a turn of the device halfway: a line drag, a resize, an edit or a
            // scroll by a finger.
            auto target = reachableCell(r);
            if (!target)
                return "no cell for a gesture";
            uint32_t gesture = pick(r, 4);
            CGFloat distance = static_cast<CGFloat>(pick(r, 241)) - 120;
            if (gesture == 2) {
                what << "double-tap " << target->first->gridCoord()->description() << ", ";
                noteEditBegun(target->first, target->second);
                what << "type k, turn, type k";
                typeKeys("k");
                turn();
                typeKeys("k");
                break;
            }
            if (gesture == 1) {
                CGRect frame = target->first->superview()->convertRectToView(target->first->frame(), nullptr);
                CGPoint left = CGPointMake(frame.origin.x + 1, target->second.y);
                CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y);
                if (right.x - left.x < 8)
                    return "the column is too narrow to resize";
                what << "two fingers on column " << target->first->gridCoord()->column() << " spread " << distance
                     << " with a turn halfway";
                TouchSynthesis::TwoFingers fingers(left, right);
                fingers.hold(0.3);
                fingers.spread(distance / 2, 2, 0.02);
                turn();
                fingers.spread(distance / 2, 2, 0.02);
                fingers.lift();
                break;
            }
            bool rows = pick(r, 2);
            bool drag = gesture == 0;
            what << (drag ? "drag " : "scroll by a finger on ") << target->first->gridCoord()->description()
                 << (rows ? " down " : " right ") << distance << " with a turn halfway";
            TouchSynthesis::Finger finger(target->second);
            if (drag)
                finger.hold(0.6);
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            turn();
            finger.moveBy(rows ? 0 : distance / 2, rows ? distance / 2 : 0, 2, 0.05);
            finger.lift();
            break;
        }
        case 20:
        case 21: {
            // A section collapses or expands, and in the same run-loop turn the client reloads
            // one column or one row after its size changed, or changes the data and reloads.
            if (sections == 0)
                return "no section to collapse";
            auto s = pick(r, sections);
            bool collapse = !grid->sectionAtIndexIsCollapsed(s);
            what << (collapse ? "collapse" : "expand") << " section " << s << ", then ";
            grid->setSectionAtIndexAsCollapsed(s, collapse);
            uint32_t reload = pick(r, 3);
            if (reload == 0 && !m_model.columnIds.empty()) {
                auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
                auto width = static_cast<float>(30 + pick(r, 170));
                m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
                what << "column " << c << " becomes " << width << " wide, reload it";
                grid->reloadColsAtIndices(Value::array({ Value(c) }));
            } else if (reload == 1 && !m_model.rowIds[s].empty()) {
                LGridRow line
                    = LGridRowMake(static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.rowIds[s].size()))),
                        static_cast<int32_t>(s));
                auto height = static_cast<float>(12 + pick(r, 90));
                m_model.rowStyles[rowId(line)]->setSize(height);
                what << "row " << line.index << "," << line.section << " becomes " << height << " high, reload it";
                grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(line) }));
            } else {
                changeDataAndReload(r, what);
            }
            break;
        }
        case 22:
        case 23:
            threeEventsInOneTurn(r, what);
            break;
        case 24:
        case 25:
            contentMovesWhileASectionAnimates(r, what);
            break;
        case 26:
            what << turn(pick(r, 2) ? Turn::Half : Turn::NotificationAndFrame);
            break;
        case 27:
            heldLineRevealsWhileAReloadIsHeld(r, what);
            break;
        case 28:
            resizeEndsWhileAReloadIsHeld(r, what);
            break;
        case 29:
            reloadFromInsideACellCallback(r, what);
            break;
        default:
            what << "layout pass";
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            break;
        }
        return what.str();
    }

    Turn randomTurn(std::mt19937& r) { return static_cast<Turn>(pick(r, 3)); }

    // A section collapses or expands; says which in `what`. False when there is no section.
    bool toggleASection(std::mt19937& r, std::ostream& what)
    {
        auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
        if (sections == 0)
            return false;
        auto s = pick(r, sections);
        bool collapse = !m_grid->sectionAtIndexIsCollapsed(s);
        what << (collapse ? "collapse" : "expand") << " section " << s;
        m_grid->setSectionAtIndexAsCollapsed(s, collapse);
        return true;
    }

    // The client's data changes and it reloads, or reloads one line after its size changed, or
    // a section of rows arrives at some index and it reloads.
    void clientChangesSomething(std::mt19937& r, std::ostream& what)
    {
        uint32_t kind = pick(r, 4);
        if (kind == 0 && !m_model.columnIds.empty()) {
            auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
            auto width = static_cast<float>(30 + pick(r, 170));
            m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
            what << "column " << c << " becomes " << width << " wide, reload it";
            m_grid->reloadColsAtIndices(Value::array({ Value(c) }));
        } else if (kind == 1) {
            auto at = pick(r, static_cast<uint32_t>(m_client->rowsPerSection.size()) + 1);
            auto count = static_cast<int32_t>(1 + pick(r, 12));
            what << "a section of " << count << " rows arrives at " << at << ", reload";
            sectionArrives(r, at, count);
        } else {
            changeDataAndReload(r, what);
        }
    }

    // A section of `count` new rows arrives at index `at` of the client's data, and it reloads.
    // The rows after it move to new coordinates, which the grid learns only from the reload, and
    // an edit the reload ended would be reported by the coordinate the grid held: the client
    // ends an edit in progress first, as a client moving its rows must.
    void sectionArrives(std::mt19937& r, uint32_t at, int32_t count)
    {
        m_grid->cancelEditing();
        auto rows = m_client->rowsPerSection;
        m_model.rowIds.insert(m_model.rowIds.begin() + at, std::vector<int32_t>());
        rows.insert(rows.begin() + at, count);
        setRows(r, rows);
        m_grid->reload();
    }

    // A gesture kept going across the events of one run-loop turn: a line held and moved by
    // `distance` / 2 down or right (`rows`), or two fingers on a column spread by it; endGesture
    // moves it on as far again and lifts.
    struct OpenGesture {
        // Along rows or columns, and how far, at random.
        explicit OpenGesture(std::mt19937& r)
            : rows(pick(r, 2))
            , distance(static_cast<CGFloat>(pick(r, 241)) - 120)
        {
        }
        std::optional<TouchSynthesis::Finger> finger;
        std::optional<TouchSynthesis::TwoFingers> fingers;
        bool rows;
        CGFloat distance;
    };
    void beginHold(OpenGesture& g, const std::pair<Ref<LGridCell>, CGPoint>& target, std::ostream& what)
    {
        what << "hold " << target.first->gridCoord()->description() << (g.rows ? ", move down " : ", move right ")
             << g.distance / 2;
        g.finger.emplace(target.second);
        g.finger->hold(0.6);
        g.finger->moveBy(g.rows ? 0 : g.distance / 2, g.rows ? g.distance / 2 : 0, 2, 0.05);
    }
    void beginSpread(OpenGesture& g, const std::pair<Ref<LGridCell>, CGPoint>& target, std::ostream& what)
    {
        CGRect frame = target.first->superview()->convertRectToView(target.first->frame(), nullptr);
        CGPoint left = CGPointMake(frame.origin.x + 1, target.second.y);
        CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target.second.y);
        what << "two fingers on column " << target.first->gridCoord()->column() << " spread " << g.distance / 2;
        g.fingers.emplace(left, right);
        g.fingers->hold(0.3);
        g.fingers->spread(g.distance / 2, 2, 0.02);
    }
    // A double-tap begins an edit, and a key is typed (another follows after the turn's events).
    void beginEdit(const std::pair<Ref<LGridCell>, CGPoint>& target, std::ostream& what)
    {
        what << "double-tap " << target.first->gridCoord()->description() << ", type k";
        noteEditBegun(target.first, target.second);
        typeKeys("k");
    }
    // Answers whether a gesture was open.
    bool endGesture(OpenGesture& g)
    {
        if (g.finger) {
            g.finger->moveBy(g.rows ? 0 : g.distance / 2, g.rows ? g.distance / 2 : 0, 2, 0.05);
            g.finger->lift();
        } else if (g.fingers) {
            g.fingers->spread(g.distance / 2, 2, 0.02);
            g.fingers->lift();
        }
        return g.finger || g.fingers;
    }

    // A finger goes down (a line drag, two fingers resizing, an edit, or a fling two frames in),
    // then in one run-loop turn, in any order, the device turns, a section collapses or expands
    // and the client reloads or rows arrive; then the finger moves on and lifts.
    void threeEventsInOneTurn(std::mt19937& r, std::ostream& what)
    {
        auto target = reachableCell(r);
        uint32_t gesture = target ? pick(r, 4) : 4;
        OpenGesture open(r);
        bool rows = open.rows;
        CGFloat distance = open.distance;
        if (gesture == 0) {
            beginHold(open, *target, what);
        } else if (gesture == 1) {
            beginSpread(open, *target, what);
        } else if (gesture == 2) {
            beginEdit(*target, what);
        } else if (gesture == 3) {
            what << "fling from " << target->first->gridCoord()->description() << (rows ? " up " : " left ")
                 << distance;
            TouchSynthesis::Finger flick(target->second);
            flick.moveBy(rows ? 0 : -distance, rows ? -distance : 0, 3, 0.016);
            flick.lift();
            // Two frames of the fling.
            for (int frames = 0; frames < 2; ++frames) {
                m_clock.advance(1.0 / 60);
                drainAll();
            }
        } else {
            what << "no finger";
        }
        std::vector<uint32_t> order { 0, 1, 2 };
        std::shuffle(order.begin(), order.end(), r);
        for (uint32_t event : order) {
            what << "; ";
            if (event == 0)
                what << turn(randomTurn(r));
            else if (event == 1 && !toggleASection(r, what))
                what << "no section to toggle";
            else if (event == 2)
                clientChangesSomething(r, what);
        }
        if (!endGesture(open) && gesture == 2)
            typeKeys("k");
    }

    // A section collapses or expands and the content moves meanwhile: the client scrolls,
    // animated; a fling begun just before; a held column revealing the next one; or two
    // fingers resizing a column.
    void contentMovesWhileASectionAnimates(std::mt19937& r, std::ostream& what)
    {
        uint32_t mover = pick(r, 4);
        auto target = reachableCell(r);
        CGFloat distance = static_cast<CGFloat>(pick(r, 241)) - 120;
        std::optional<TouchSynthesis::Finger> finger;
        std::optional<TouchSynthesis::TwoFingers> fingers;
        if (mover == 1 && target) {
            what << "fling from " << target->first->gridCoord()->description() << " by " << distance << ", ";
            TouchSynthesis::Finger flick(target->second);
            flick.moveBy(-distance, -distance / 2, 3, 0.016);
            flick.lift();
        } else if (mover == 2 && target) {
            CGFloat edge = distance < 0 ? 2 : viewWidth() - 2;
            what << "hold " << target->first->gridCoord()->description() << ", move to x " << edge << ", ";
            finger.emplace(target->second);
            finger->hold(0.6);
            finger->moveBy(distance < 0 ? -12 : 12, 0);
            finger->moveTo(CGPointMake(edge, finger->location().y), 3, 0.05);
        } else if (mover == 3 && target) {
            CGRect frame = target->first->superview()->convertRectToView(target->first->frame(), nullptr);
            what << "two fingers on column " << target->first->gridCoord()->column() << " spread " << distance << ", ";
            fingers.emplace(CGPointMake(frame.origin.x + 1, target->second.y),
                CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y));
            fingers->hold(0.3);
            fingers->spread(distance / 2, 2, 0.02);
        }
        if (!toggleASection(r, what))
            what << "no section to toggle";
        if (mover == 0 || !target) {
            CGSize content = m_grid->contentSize();
            CGPoint to = CGPointMake(pick(r, 1001) / 1000.0 * std::max(0.0, content.width - viewWidth()),
                pick(r, 1001) / 1000.0 * std::max(0.0, content.height - viewHeight()));
            what << ", the client scrolls to (" << to.x << ", " << to.y << "), animated";
            m_grid->setContentOffsetAnimated(to, true);
        }
        m_clock.advance(0.3);
        drainAll();
        if (finger) {
            finger->hold(0.4);
            finger->lift();
        } else if (fingers) {
            fingers->spread(distance / 2, 2, 0.02);
            fingers->lift();
        }
    }

    // A finger holds a row or a column and takes it to the grid's edge, where the grid scrolls a
    // line at a time to reveal the next; meanwhile a section collapses or expands and the client
    // changes its data and reloads (held for the animation), and the reveal goes on stepping for
    // a while before the finger lifts.
    void heldLineRevealsWhileAReloadIsHeld(std::mt19937& r, std::ostream& what)
    {
        auto target = reachableCell(r);
        if (!target) {
            what << "no cell to hold";
            return;
        }
        bool rows = pick(r, 2);
        bool far = pick(r, 2);
        CGFloat edge = far ? (rows ? viewHeight() : viewWidth()) - 3 : 3;
        CGFloat nudge = far ? 12 : -12;
        what << "hold " << target->first->gridCoord()->description() << ", move to " << (rows ? "y " : "x ") << edge
             << ", ";
        TouchSynthesis::Finger finger(target->second);
        finger.hold(0.6);
        finger.moveBy(rows ? 0 : nudge, rows ? nudge : 0);
        CGPoint at = finger.location();
        finger.moveTo(rows ? CGPointMake(at.x, edge) : CGPointMake(edge, at.y), 3, 0.05);
        for (int frames = 0; frames < 12; ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        if (!toggleASection(r, what))
            what << "no section to toggle";
        what << ", ";
        changeDataAndReload(r, what);
        for (int frames = 0; frames < 40; ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        finger.lift();
    }

    // Two fingers resize a column; meanwhile a section collapses or expands and the client changes
    // its data and reloads (held for the animation); then the fingers move on and lift.
    void resizeEndsWhileAReloadIsHeld(std::mt19937& r, std::ostream& what)
    {
        auto target = reachableCell(r);
        if (!target) {
            what << "no column to resize by hand";
            return;
        }
        CGRect frame = target->first->superview()->convertRectToView(target->first->frame(), nullptr);
        CGPoint left = CGPointMake(frame.origin.x + 1, target->second.y);
        CGPoint right = CGPointMake(frame.origin.x + frame.size.width - 1, target->second.y);
        if (right.x - left.x < 8) {
            what << "the column is too narrow to resize";
            return;
        }
        CGFloat distance = static_cast<CGFloat>(pick(r, 161)) - 60;
        what << "two fingers on column " << target->first->gridCoord()->column() << " spread " << distance << ", ";
        TouchSynthesis::TwoFingers fingers(left, right);
        fingers.hold(0.3);
        fingers.spread(distance / 2, 2, 0.02);
        if (!toggleASection(r, what))
            what << "no section to toggle";
        what << ", ";
        changeDataAndReload(r, what);
        fingers.spread(distance / 2, 2, 0.02);
        fingers.lift();
    }

    // The client changes its data and reloads from inside its callback for a cell of a reload (its
    // own, or a layout pass); the reload running goes on, and the client's runs when it ends.
    void reloadFromInsideACellCallback(std::mt19937& r, std::ostream& what)
    {
        auto nth = static_cast<int32_t>(1 + pick(r, 40));
        bool own = pick(r, 2);
        what << "the client changes its data and reloads inside its callback for cell " << nth << " of "
             << (own ? "its reload" : "a layout pass") << ": ";
        int32_t cells = 0;
        auto kept = m_beforeCell;
        m_beforeCell = [&, nth] {
            if (++cells != nth)
                return;
            changeDataAndReload(r, what);
        };
        if (own) {
            m_grid->reload();
        } else {
            m_grid->setNeedsLayout();
            m_grid->layoutIfNeeded();
        }
        m_beforeCell = kept;
        if (cells < nth)
            what << "fewer cells asked for";
    }

    // A question put to the client while the grid may not ask it is a fault of the door's; the
    // big-grid walk notes each.
    void noteAskWhileClosed(const std::string& question)
    {
        if (m_bigGrid && m_grid && !m_grid->mayAskClient())
            m_model.faults.push_back("the grid asked the client for " + question + " while it may not ask");
    }

    // The big grid's data changes: some rows take new heights, and a section may grow or shrink.
    void changeBigData(std::mt19937& r, std::ostream& what)
    {
        auto rows = m_client->rowsPerSection;
        auto s = pick(r, static_cast<uint32_t>(rows.size()));
        uint32_t kind = pick(r, 4);
        if (kind == 1)
            rows[s] = std::min(rows[s] + static_cast<int32_t>(1 + pick(r, 2000)), 2 * kBigSectionRows);
        else if (kind == 2)
            rows[s] = static_cast<int32_t>(pick(r, static_cast<uint32_t>(rows[s]) + 1));
        setRows(r, rows);
        // One row in `every` takes a new height.
        uint32_t every = 1 + pick(r, 4);
        for (const auto& section : m_model.rowIds)
            for (int32_t id : section)
                if (pick(r, every) == 0)
                    m_model.rowStyles[id] = newStyle(r, 15, 75);
        what << "data " << m_client->columns << " columns, rows " << testing::PrintToString(m_client->rowsPerSection)
             << ", one row in " << every << " a new height";
    }

    // One event of a turn while rows wait to be measured again.
    void bigGridEvent(std::mt19937& r, std::ostream& what)
    {
        uint32_t kind = pick(r, 8);
        if (kind == 0) {
            changeBigData(r, what);
            what << ", reload";
            m_grid->reload();
        } else if (kind == 1) {
            std::vector<LGridRow> rows;
            for (size_t s = 0; s < m_model.rowIds.size(); ++s)
                if (!m_model.rowIds[s].empty())
                    rows.push_back(
                        LGridRowMake(static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.rowIds[s].size()))),
                            static_cast<int32_t>(s)));
            if (rows.empty()) {
                what << "no row to reload";
                return;
            }
            LGridRow row = rows[pick(r, static_cast<uint32_t>(rows.size()))];
            auto height = static_cast<float>(12 + pick(r, 90));
            m_model.rowStyles[rowId(row)]->setSize(height);
            what << "row " << row.index << "," << row.section << " becomes " << height << " high, reload it";
            m_grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row) }));
        } else if (kind == 2) {
            // Sections change: one arrives, or the last goes.
            if (m_client->rowsPerSection.size() < 4) {
                auto at = pick(r, static_cast<uint32_t>(m_client->rowsPerSection.size()) + 1);
                auto count = static_cast<int32_t>(pick(r, 3000));
                what << "a section of " << count << " rows arrives at " << at << ", reload";
                sectionArrives(r, at, count);
            } else {
                m_grid->cancelEditing();
                auto rows = m_client->rowsPerSection;
                rows.pop_back();
                m_model.rowIds.pop_back();
                setRows(r, rows);
                what << "the last section goes, reload";
                m_grid->reload();
            }
        } else if (kind == 3) {
            what << turn(pick(r, 2) ? Turn::Frame : Turn::NotificationAndFrame);
        } else if (kind == 4) {
            what << turn(Turn::Half);
        } else if (kind == 5) {
            if (!toggleASection(r, what))
                what << "no section to toggle";
        } else if (kind == 6) {
            double maxY = std::max(0.0, static_cast<double>(m_grid->contentSize().height) - viewHeight());
            CGPoint to = CGPointMake(m_grid->contentOffset().x, maxY * pick(r, 1001) / 1000);
            bool animated = pick(r, 2);
            what << "the client scrolls to " << to.y << (animated ? ", animated" : "");
            m_grid->setContentOffsetAnimated(to, animated);
        } else {
            what << "the client reloads";
            m_grid->reload();
        }
    }

    // The client reloads after its data changed, leaving rows to measure again; in the same
    // run-loop turn a gesture begins (a line held and moved, a finger moving the content, two
    // fingers resizing a column, an edit or a fling), one to three events arrive, and the gesture
    // ends; the client reload comes before the gesture or among the events. Sometimes the data
    // source goes then. Frames pass one at a time until every row is measured (watchSteps).
    std::string bigGridStep(std::mt19937& r, std::ostringstream& what)
    {
        m_cellsAsked = 0;
        bool reloadFirst = pick(r, 2);
        if (reloadFirst) {
            changeBigData(r, what);
            m_grid->reload();
            what << ", reload" << (m_grid->remeasuringRows() ? " (rows wait)" : "") << "; ";
        }
        auto target = reachableCell(r);
        uint32_t gesture = target ? pick(r, 6) : 6;
        OpenGesture open(r);
        CGFloat distance = open.distance;
        if (gesture == 0) {
            beginHold(open, *target, what);
        } else if (gesture == 1) {
            // The finger moves the content up, and later on as far down or right.
            what << "a finger on " << target->first->gridCoord()->description() << " moves up " << distance / 2;
            open.finger.emplace(target->second);
            open.finger->moveBy(0, -distance / 2, 3, 0.016);
        } else if (gesture == 2) {
            beginSpread(open, *target, what);
        } else if (gesture == 3) {
            beginEdit(*target, what);
        } else if (gesture == 4) {
            what << "fling from " << target->first->gridCoord()->description() << " up " << distance * 4;
            TouchSynthesis::Finger flick(target->second);
            flick.moveBy(0, -distance * 4, 3, 0.016);
            flick.lift();
        } else {
            what << "no finger";
        }
        std::vector<uint32_t> events(1 + pick(r, 3), 1);
        if (!reloadFirst)
            events[0] = 0;
        std::shuffle(events.begin(), events.end(), r);
        for (uint32_t event : events) {
            what << "; ";
            if (event == 0) {
                changeBigData(r, what);
                what << ", reload";
                m_grid->reload();
            } else {
                bigGridEvent(r, what);
            }
        }
        if (open.finger)
            what << "; the finger moves on and lifts";
        else if (open.fingers)
            what << "; the fingers spread on and lift";
        if (!endGesture(open) && gesture == 3)
            typeKeys("k");
        // The data source goes with rows waiting and the grid otherwise at rest: a layout pass
        // without a data source is fatal, and one the grid has to run now or at an animation's or
        // a motion's end would raise; the steps alone must stop.
        if (pick(r, 8) == 0) {
            UIKeyboard::pressReturn();
            waitForFlingsToEnd();
            for (int32_t frame = 0; frame < 120 && gridIsBusy(); ++frame) {
                m_clock.advance(1.0 / 60);
                drainAll();
            }
            changeBigData(r, what);
            m_grid->reload();
            m_grid->layoutIfNeeded();
            what << ", reload" << (m_grid->remeasuringRows() ? " (rows wait)" : "") << "; the data source goes";
            m_grid->setDataSource(nullptr);
            for (int32_t frame = 0; frame < 30; ++frame) {
                m_clock.advance(1.0 / 60);
                drainAll();
            }
            if (m_grid->remeasuringRows())
                m_model.faults.push_back("rows still wait to be measured half a second after the data source went");
            what << ", comes back, reload";
            m_grid->setDataSource(m_client);
            m_grid->reload();
        }
        watchSteps();
        // The window holds what is in sight: however the turn went, it asks for a few screens of
        // cells, never for thousands of rows'.
        if (m_cellsAsked > kMostCellsAskedInATurn)
            m_model.faults.push_back("the grid asked for " + std::to_string(m_cellsAsked) + " cells in one turn");
        return what.str();
    }

    // Whether something moves the content or holds the grid: then a step waits, or the content
    // moves for another reason than a step.
    bool gridIsBusy()
    {
        for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                 m_grid->verticallyFrozenLayer(), m_grid->staticLayer() })
            if (pane->isTracking() || pane->isDecelerating() || pane->isMovingByItself())
                return true;
        return m_grid->aSectionIsCollapsing() || m_grid->userDragging() || m_grid->columnResize().resizing()
            || !m_grid->mayAskClient();
    }
    bool viewAtContentEnd()
    {
        double end = static_cast<double>(m_grid->contentSize().height) - viewHeight();
        return m_grid->contentOffset().y >= end - 0.5;
    }
    // The liquid pane's text cells on screen, by (row id, column id), with their frames in the
    // window's coordinates.
    std::map<std::pair<int32_t, int32_t>, CGRect> cellsOnScreen()
    {
        std::map<std::pair<int32_t, int32_t>, CGRect> cells;
        for (const auto& view : m_grid->liquidLayer()->content()->subviews()) {
            auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
            if (!cell || cell->isHidden() || !cell->gridCoord() || !holdsColumn(cell->gridCoord()->column())
                || !holdsRow(cell->gridCoord()->row()))
                continue;
            std::pair<int32_t, int32_t> ids { rowId(cell->gridCoord()->row()),
                m_model.columnIds[static_cast<size_t>(cell->gridCoord()->column())] };
            cells[ids] = cell->superview()->convertRectToView(cell->frame(), nullptr);
        }
        return cells;
    }

    // Frames pass one at a time until every row has been measured again and nothing moves (an
    // edit still going is ended by the user after two seconds). At each frame: what is on screen
    // shows the client's data, the offset is inside the content, and across a frame in which
    // only a step could move anything, the first row starting in sight keeps its place on
    // screen (unless the view is at the end of the content, where it stays). After the last,
    // the walk's checks see the content as high as the client's rows make it.
    void watchSteps()
    {
        double top = m_grid->convertRectToView(m_grid->bounds(), nullptr).origin.y;
        for (int32_t frame = 0; frame < 900; ++frame) {
            std::optional<std::pair<std::pair<int32_t, int32_t>, CGRect>> anchor;
            if (m_grid->remeasuringRows() && !gridIsBusy() && !viewAtContentEnd()) {
                for (const auto& [ids, rect] : cellsOnScreen())
                    if (rect.origin.y >= top - 0.01 && (!anchor || rect.origin.y < anchor->second.origin.y))
                        anchor = std::make_pair(ids, rect);
            }
            m_clock.advance(1.0 / 60);
            drainAll();
            if (frame == 120 && m_grid->editedCellCoord())
                UIKeyboard::pressReturn();
            if (!LatticeGridTestSeam::manager(m_grid)->hasDataSource())
                continue;
            if (anchor && !gridIsBusy() && !viewAtContentEnd()) {
                auto now = cellsOnScreen();
                auto found = now.find(anchor->first);
                // The grid places rows in floats: far down the content a place is as exact as the
                // float of the offset.
                double slack = std::max(
                    0.01, 2.0 * static_cast<double>(std::numeric_limits<float>::epsilon()) * m_grid->contentOffset().y);
                if (found == now.end() || std::abs(found->second.origin.y - anchor->second.origin.y) > slack) {
                    std::ostringstream text;
                    text << "a step moved the first row in sight (id " << anchor->first.first << ") from "
                         << anchor->second.origin.y << " to "
                         << (found == now.end() ? std::string("out of sight") : std::to_string(found->second.origin.y));
                    m_model.faults.push_back(text.str());
                }
            }
            // While a client reload waits or a section slides, the cells show the data the grid
            // holds.
            std::vector<std::string> found;
            if (!gridIsBusy())
                cellTextProblems(found);
            double end = std::max(0.0, static_cast<double>(m_grid->contentSize().height) - viewHeight());
            double y = m_grid->contentOffset().y;
            if (!gridIsBusy() && (y < -0.01 || y > end + 0.01))
                found.push_back("the offset " + std::to_string(y) + " is outside content " + std::to_string(end)
                    + " past the view's height");
            for (const auto& text : found)
                m_model.faults.push_back("while rows wait to be measured: " + text);
            if (!found.empty())
                return;
            if (!m_grid->remeasuringRows() && !gridIsBusy() && frame > 2)
                return;
        }
        if (m_grid->remeasuringRows())
            m_model.faults.push_back("rows still wait to be measured fifteen seconds later");
    }

    std::vector<std::string> problems()
    {
        auto found = gridWindowProblems(
            m_grid, m_client, [this](int32_t c) { return columnSize(c); },
            [this](LGridRow row) { return rowSize(row); });
        for (const auto& fault : m_model.faults)
            found.push_back(fault);
        m_model.faults.clear();
        // An edit that ended unreported must have lost its row or column.
        if (m_model.editing) {
            auto cell = m_model.editingCell.lock();
            bool going = cell && cell->textField()->isFirstResponder();
            if (!going) {
                if (exists(*m_model.editing))
                    found.push_back("an edit ended without being reported, its row and column still there");
                m_model.editing.reset();
            }
        }
        if (!found.empty())
            return found;
        cellTextProblems(found);
        return found;
    }

    // Every cell on screen shows the client's text for its place (what was typed, being edited).
    void cellTextProblems(std::vector<std::string>& found)
    {
        if (m_client->columns == 0 || m_client->rowsPerSection.empty())
            return;
        for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                 m_grid->verticallyFrozenLayer(), m_grid->staticLayer() }) {
            for (const auto& view : pane->content()->subviews()) {
                auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
                if (!cell || cell->isHidden() || !cell->gridCoord() || cell->frame().origin.x < -1e30
                    || cell->frame().origin.y < -1e30)
                    continue;
                auto coord = cell->gridCoord();
                LGridRow row = coord->row();
                if (coord->column() < 0 || coord->column() >= m_client->columns || row.section < 0
                    || row.section >= static_cast<int32_t>(m_model.rowIds.size()) || row.index < 0
                    || row.index >= static_cast<int32_t>(m_model.rowIds[static_cast<size_t>(row.section)].size())) {
                    found.push_back("the cell " + coord->description() + " is on screen but the data has no such cell");
                    continue;
                }
                std::string expected = textAt(coord->column(), coord->row());
                if (cell->textField()->isFirstResponder())
                    expected = m_model.editBase + m_model.typed;
                if (cell->text() != expected)
                    found.push_back(
                        "the cell " + coord->description() + " shows " + cell->text() + ", not " + expected);
            }
        }
    }

    bool walk(uint32_t seed, int32_t steps, StepWatchdog& watchdog)
    {
        std::mt19937 r(seed);
        makeClient(r);
        std::deque<std::string> history;
        // A step that throws fails the seed with its number and what it was doing; the walk goes
        // on with the next seed.
        auto threw = [&](int32_t i, const std::string& what) {
            std::string steps;
            for (const auto& line : history)
                steps += "  " + line + "\n";
            ADD_FAILURE() << "hand seed " << seed << ", step " << i << ": " << what << " threw "
                          << currentExceptionText() << "\nafter:\n"
                          << steps;
            return false;
        };
        try {
            watchdog.enter(seed, 0, "first layout");
            m_grid = hostedGrid(m_client, CGRectMake(0, 0, kViewWidth, kViewHeight));
            m_grid->setCanResizeColumnsViaPinch(true);
            m_grid->setDefaultPermittedDragDirection(3);
        } catch (...) {
            return threw(0, "first layout");
        }
        for (int32_t i = 1; i <= steps; ++i) {
            std::ostringstream doing;
            std::string what;
            try {
                watchdog.enter(seed, i, "a hand step");
                what = m_bigGrid ? bigGridStep(r, doing) : step(r, doing);
                watchdog.enter(seed, i, what);
                m_clock.advance(2);
                drainAll();
                waitForFlingsToEnd();
            } catch (...) {
                return threw(i, what.empty() ? doing.str() : what);
            }
            if (std::getenv("VX_GRID_TRACE"))
                std::fprintf(stderr, "hand seed %u, step %d: %s (offset %g, %g of %g x %g in %g x %g)\n", seed, i,
                    what.c_str(), m_grid->contentOffset().x, m_grid->contentOffset().y, m_grid->contentSize().width,
                    m_grid->contentSize().height, viewWidth(), viewHeight());
            history.push_back(what);
            if (history.size() > 30)
                history.pop_front();
            auto wrong = problems();
            if (!wrong.empty()) {
                std::string text;
                for (size_t k = 0; k < wrong.size() && k < 10; ++k)
                    text += "  " + wrong[k] + "\n";
                std::string steps;
                for (const auto& line : history)
                    steps += "  " + line + "\n";
                ADD_FAILURE() << "hand seed " << seed << ", step " << i << ": " << what << "\n"
                              << text << "data: " << m_client->columns << " columns, rows "
                              << testing::PrintToString(m_client->rowsPerSection) << "\nafter:\n"
                              << steps;
                return false;
            }
        }
        return true;
    }

    // Called before each seed's walk, to draw what a walk adds from the seed as well.
    virtual void seedStarting(uint32_t) { }

    // Walks every seed of `seeds`, `steps` steps each, or VX_GRID_HAND_STEPS (default 150).
    void walkSeeds(const std::vector<uint32_t>& seeds, std::optional<int32_t> stepsEach = std::nullopt)
    {
        int32_t steps = stepsEach.value_or(environmentNumber("VX_GRID_HAND_STEPS", 150));
        StepWatchdog watchdog(std::chrono::seconds(environmentNumber("VX_GRID_STEP_SECONDS", 30)));
        int32_t failed = 0;
        for (uint32_t seed : seeds) {
            seedStarting(seed);
            if (!walk(seed, steps, watchdog))
                ++failed;
            m_grid = nullptr;
            TearDown();
            SetUp();
        }
        EXPECT_EQ(failed, 0) << failed << " of " << seeds.size() << " seeds failed";
    }

    Model m_model;
    Ref<FakeGridClient> m_client;
    Ref<LatticeGrid> m_grid;
    // The walk also turns the device, during gestures too, and has sections collapse or expand
    // while the client reloads.
    bool m_meetings { false };
    // The walk also puts a finger down and then, in one run-loop turn, turns the device, has a
    // section collapse or expand and the client reload or rows arrive; it turns by half too, and
    // moves the content while a section collapses or expands.
    bool m_threeEvents { false };
    // The walk also has a held line's reveal scroll and a column resize go on while a client
    // reload is held for a section animation, and the client reload from inside its callback for
    // a cell.
    bool m_heldReloads { false };
    // The walk runs on a grid of two sections of kBigSectionRows rows, where a client reload
    // leaves rows to be measured again a step at a time, and puts several events in one turn
    // while those steps are pending (bigGridStep).
    bool m_bigGrid { false };
    static constexpr int32_t kBigSectionRows = 5000;
    // The cells the client made in the big walk's turn, and how many a turn may ask for.
    int64_t m_cellsAsked { 0 };
    static constexpr int64_t kMostCellsAskedInATurn = 5000;
    // Run before the client makes each cell (a test makes the client throw there).
    std::function<void()> m_beforeCell;
};
