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

// What the hand walks share: the client's model (its lines' ids, styles and edits) and the fake
// client answering from it, the walk's settings, and the checks run after each step: every cell
// that fits is on screen once, where the client's sizes put it, showing its text.
class LatticeGridHandWalkModel : public WindowedGridTest {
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
    // A fast flick decelerates for more than the two seconds each step lets pass, one that meets
    // an edge late springs back after that, and an animated scroll a client began from inside the
    // step's last callbacks runs past it; the checks look at the grid at rest, so the walk waits
    // for the panes' motion to end, three seconds more at the most (a pane still moving then is
    // checked as it stands).
    void waitForFlingsToEnd()
    {
        auto moving = [&] {
            for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                     m_grid->verticallyFrozenLayer(), m_grid->staticLayer() })
                if (pane->isDecelerating() || pane->isMovingByItself())
                    return true;
            return false;
        };
        for (int32_t tenths = 0; tenths < 30 && moving(); ++tenths) {
            m_clock.advance(0.1);
            drainAll();
        }
    }
    // A section's slide begun late in a step (by a call back from inside the reload that ended the
    // slide before it, say) ends before the step is checked: the content takes its new height as
    // the slide begins, and the offset comes inside it with the reload at the slide's end.
    void waitForSlidesToEnd()
    {
        for (int32_t tenths = 0; tenths < 30 && m_grid->aSectionIsCollapsing(); ++tenths) {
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

    // What is wrong while a finger holds a line: every problem but those the hold explains.
    std::vector<std::string> problemsWhileHeld() { return problemsBesidesTheHeldLine(m_grid, problems()); }

    // A question put to the client while the grid may not ask it is a fault of the door's; the
    // big-grid walk notes each.
    void noteAskWhileClosed(const std::string& question)
    {
        if (m_bigGrid && m_grid && !m_grid->mayAskClient())
            m_model.faults.push_back("the grid asked the client for " + question + " while it may not ask");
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