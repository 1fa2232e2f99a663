#pragma once

#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridGeometry.h"
#include "grid/tests/GridTestSupport.h"

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Whether the grid's count of collapsed sections, and whether it takes every section as collapsed,
// agree with what its sections say of themselves (of the `sections` the data has); true at every
// moment, a section's slide too. Adds a line to `found` for each disagreement.
inline void collapsedCountProblems(const Ref<LatticeGrid>& grid, size_t sections, std::vector<std::string>& found)
{
    uint32_t collapsedCount = 0;
    for (size_t s = 0; s < sections; ++s)
        collapsedCount += grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)) ? 1 : 0;
    if (grid->numberOfSectionsCollapsed() != collapsedCount)
        found.push_back("the grid counts " + std::to_string(grid->numberOfSectionsCollapsed())
            + " collapsed sections, not " + std::to_string(collapsedCount));
    if (grid->allSectionsAreCollapsed() != (collapsedCount == sections))
        found.push_back("allSectionsAreCollapsed is wrong");
}

// Every problem with what `grid` shows of `client`'s data, one line each; empty when all is well:
// every cell that fits is on screen once, where the geometry of the given sizes puts it, in the
// pane its frozen state gives, and nothing else is. `columnSize` and `rowSize` answer a column's
// width and a row's height without lines.
inline std::vector<std::string> gridWindowProblems(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client,
    const std::function<double(int32_t)>& columnSize, const std::function<double(LGridRow)>& rowSize)
{
    constexpr double kSlack = 0.01;
    const double viewWidth = grid->frame().size.width;
    const double viewHeight = grid->frame().size.height;
    auto rowText
        = [](LGridRow row) { return "{" + std::to_string(row.index) + "," + std::to_string(row.section) + "}"; };
    std::vector<std::string> found;
    auto say = [&](const std::string& text) { found.push_back(text); };
    int32_t columns = client->columns;
    std::vector<int32_t> rows = columns > 0 ? client->rowsPerSection : std::vector<int32_t>();
    if (columns == 0 || rows.empty()) {
        if (!grid->visibleRows().empty() || !grid->visibleColumnIndexes().empty())
            say("an empty grid has a window");
        return found;
    }
    if (grid->numberOfSections() != static_cast<int32_t>(rows.size()) || grid->numberOfColumns() != columns) {
        say("the grid's counts are not the data's");
        return found;
    }
    std::vector<bool> collapsed;
    for (size_t s = 0; s < rows.size(); ++s)
        collapsed.push_back(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)));
    collapsedCountProblems(grid, rows.size(), found);
    std::vector<double> columnSizes;
    for (int32_t c = 0; c < columns; ++c)
        columnSizes.push_back(columnSize(c));
    GridGeometry g = GridGeometry::of(columnSizes, rows, collapsed, rowSize);

    int32_t totalRows = 0;
    for (int32_t n : rows)
        totalRows += std::max(n, 1);
    uint32_t frozenRows
        = grid->numberOfFrozenRows() < static_cast<uint32_t>(totalRows) ? grid->numberOfFrozenRows() : 0;
    uint32_t frozenColumns
        = grid->numberOfFrozenColumns() < static_cast<uint32_t>(columns) ? grid->numberOfFrozenColumns() : 0;
    if (grid->innerNumberOfFrozenRows() != frozenRows || grid->innerNumberOfFrozenColumns() != frozenColumns)
        say("the frozen counts in force are " + std::to_string(grid->innerNumberOfFrozenRows()) + " rows, "
            + std::to_string(grid->innerNumberOfFrozenColumns()) + " columns, not " + std::to_string(frozenRows) + ", "
            + std::to_string(frozenColumns));

    CGSize content = grid->contentSize();
    if (std::abs(content.width - g.contentWidth) > kSlack || std::abs(content.height - g.contentHeight) > kSlack) {
        std::ostringstream text;
        text << "content size " << content.width << " x " << content.height << ", not " << g.contentWidth << " x "
             << g.contentHeight;
        say(text.str());
    }
    CGPoint offset = grid->contentOffset();
    double ox = offset.x;
    double oy = offset.y;
    // An animated scroll or a bounce on its way back passes over the content's end (a reveal
    // scroll that set out from an offset a section's slide left past the new end goes on after
    // the slide's end brought the offset inside, a frame at a time): the offset is held to the
    // content once the content stops moving by itself.
    bool moving = grid->liquidLayer() && grid->liquidLayer()->isMovingByItself();
    if (!moving
        && (ox < 0 || oy < 0 || ox > std::max(0.0, g.contentWidth - viewWidth) + kSlack
            || oy > std::max(0.0, g.contentHeight - viewHeight) + kSlack)) {
        std::ostringstream text;
        text << "offset (" << ox << ", " << oy << ") outside the content";
        say(text.str());
    }
    // Each frozen pane follows the content's offset along the axis it scrolls on, never past the
    // top or left edge, and stays at the origin along the other.
    auto paneAt = [&](const Ref<LGridLayer>& pane, const char* name, double x, double y) {
        CGPoint at = pane->contentOffset();
        if (std::abs(at.x - x) > kSlack || std::abs(at.y - y) > kSlack) {
            std::ostringstream text;
            text << "the " << name << " pane is at (" << at.x << ", " << at.y << "), not (" << x << ", " << y << ")";
            say(text.str());
        }
    };
    paneAt(grid->verticallyFrozenLayer(), "frozen rows'", std::max(ox, 0.0), 0);
    paneAt(grid->horizontallyFrozenLayer(), "frozen columns'", 0, std::max(oy, 0.0));
    paneAt(grid->staticLayer(), "static", 0, 0);
    // Between events no reload runs, and the window was laid out for the offset the content has,
    // however it got there (a reload bringing it inside narrower content, an animated scroll
    // while a section collapsed) but while a finger holds a line or a section still slides.
    if (grid->reloadProgress().reloading())
        say("a reload is still running");
    CGPoint windowOffset = grid->scrollPosition().windowOffset();
    if (!grid->userDragging() && !grid->aSectionIsCollapsing()
        && (std::abs(windowOffset.x - ox) > kSlack || std::abs(windowOffset.y - oy) > kSlack)) {
        std::ostringstream text;
        text << "the window was laid out for the offset (" << windowOffset.x << ", " << windowOffset.y << "), not ("
             << ox << ", " << oy << ")";
        say(text.str());
    }

    // The window: frozen rows (of expanded sections), then one run of rows; the frozen
    // columns, then one run of columns.
    auto windowRows = grid->visibleRows();
    auto windowColumns = grid->visibleColumnIndexes();
    auto shown = g.shownRows();
    std::vector<LGridRow> expectedFrozen;
    std::vector<LGridRow> order;
    for (auto [row, absolute] : shown) {
        if (static_cast<uint32_t>(absolute) < frozenRows)
            expectedFrozen.push_back(row);
        else
            order.push_back(row);
    }
    for (LGridRow row : windowRows) {
        if (!g.exists(row))
            say("the window holds row " + rowText(row) + " the data does not have");
        else if (g.collapsed[static_cast<size_t>(row.section)])
            say("the window holds row " + rowText(row) + " of a collapsed section");
    }
    if (!found.empty())
        return found;
    size_t frozenCount = 0;
    while (frozenCount < windowRows.size() && frozenCount < expectedFrozen.size()
        && windowRows[frozenCount] == expectedFrozen[frozenCount])
        ++frozenCount;
    if (frozenCount != expectedFrozen.size())
        say("the window's rows " + testing::PrintToString(asPairs(windowRows)) + " do not start with the "
            + std::to_string(expectedFrozen.size()) + " frozen rows");
    std::vector<LGridRow> run(windowRows.begin() + static_cast<std::ptrdiff_t>(frozenCount), windowRows.end());
    // A row a finger holds stays in the window wherever its place is: the others are one run.
    const bool rowHeld = grid->userDragging() && grid->lineDrag().dragDecision() == LGridLineDrag::Direction::Rows;
    auto isOneRun = [&](const std::vector<LGridRow>& lines) {
        auto first = std::find(order.begin(), order.end(), lines.front());
        return first != order.end() && static_cast<size_t>(order.end() - first) >= lines.size()
            && std::equal(lines.begin(), lines.end(), first);
    };
    if (!run.empty()) {
        std::vector<LGridRow> free = run;
        if (rowHeld && free.size() > 1)
            std::erase(free, grid->draggingIndex()->row());
        if (!isOneRun(run) && !isOneRun(free))
            say("the window's scrolled rows " + testing::PrintToString(asPairs(run)) + " are not one run");
    } else if (!order.empty()) {
        say("the window has no scrolled row");
    }
    // A column a finger holds stands apart from the run as a held row does.
    const bool columnHeld
        = grid->userDragging() && grid->lineDrag().dragDecision() == LGridLineDrag::Direction::Columns;
    std::vector<int32_t> freeColumns = windowColumns;
    if (columnHeld && freeColumns.size() > frozenColumns + 1)
        std::erase(freeColumns, grid->draggingIndex()->column());
    for (size_t i = 0; i < windowColumns.size(); ++i) {
        int32_t c = windowColumns[i];
        if (c < 0 || c >= columns)
            say("the window holds column " + std::to_string(c) + " the data does not have");
    }
    auto frozenAndARun = [&](const std::vector<int32_t>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            int32_t c = lines[i];
            bool ok = i < frozenColumns ? c == static_cast<int32_t>(i)
                : i == frozenColumns    ? c >= static_cast<int32_t>(frozenColumns)
                                        : c == lines[i - 1] + 1;
            if (!ok)
                return false;
        }
        return true;
    };
    if (!frozenAndARun(windowColumns) && !frozenAndARun(freeColumns))
        say("the window's columns " + testing::PrintToString(windowColumns) + " are not the frozen ones and a run");
    // With every section collapsed no cell shows, whatever columns the window keeps.
    if (shown.empty())
        return found;
    if (windowColumns.size() <= frozenColumns && static_cast<int32_t>(frozenColumns) < columns)
        say("the window has no scrolled column");
    if (!found.empty())
        return found;

    // Every row and column that fits is in the window, and the window goes at most one row
    // or column past each edge.
    if (run.size() >= 2) {
        if (g.top(run[1]) + g.height(run[1]) - oy < -kSlack)
            say("the window starts more than one row above the view");
        if (g.top(run[run.size() - 2]) - oy > viewHeight + kSlack)
            say("the window ends more than one row below the view");
    }
    auto isFrozenRow = [&](LGridRow row) {
        return std::find(expectedFrozen.begin(), expectedFrozen.end(), row) != expectedFrozen.end();
    };
    for (LGridRow row : order) {
        double top = g.top(row) - oy;
        double bottom = top + g.height(row);
        // A line reaching into the view by less than the slack does not count: the grid measures
        // in floats, this check in doubles, and widths a hand resized are not whole numbers.
        bool fits = bottom > kSlack && top < viewHeight - kSlack;
        bool in = std::find(run.begin(), run.end(), row) != run.end();
        if (fits && !in)
            say("row " + rowText(row) + " fits but is not in the window");
    }
    std::vector<int32_t> scrolled(
        windowColumns.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(frozenColumns, windowColumns.size())),
        windowColumns.end());
    for (int32_t c = static_cast<int32_t>(frozenColumns); c < columns; ++c) {
        double left = g.columnLeft[static_cast<size_t>(c)] - ox;
        double right = left + g.columnWidth[static_cast<size_t>(c)];
        bool in = std::find(scrolled.begin(), scrolled.end(), c) != scrolled.end();
        if (right > kSlack && left < viewWidth - kSlack && !in)
            say("column " + std::to_string(c) + " fits but is not in the window");
    }
    if (scrolled.size() >= 2) {
        auto at = [&](size_t k) { return static_cast<size_t>(scrolled[k]); };
        if (g.columnLeft[at(1)] + g.columnWidth[at(1)] - ox < -kSlack)
            say("the window starts more than one column left of the view");
        if (g.columnLeft[at(scrolled.size() - 2)] - ox > viewWidth + kSlack)
            say("the window ends more than one column right of the view");
    }

    // Every cell on screen belongs to the window, once, where the geometry puts it, in the
    // pane its frozen state gives.
    std::map<std::pair<int32_t, std::pair<int32_t, int32_t>>, int32_t> cellsAt;
    const std::vector<Ref<LGridLayer>> panes { grid->liquidLayer(), grid->horizontallyFrozenLayer(),
        grid->verticallyFrozenLayer(), grid->staticLayer() };
    for (const auto& pane : panes) {
        for (const auto& view : pane->content()->subviews()) {
            auto cell = std::dynamic_pointer_cast<LGridCell>(view);
            if (!cell || cell->isHidden() || cell->frame().origin.x < -1e30 || cell->frame().origin.y < -1e30)
                continue;
            auto coord = cell->gridCoord();
            if (!coord) {
                say("a cell without a coordinate is on screen");
                continue;
            }
            LGridRow row = coord->row();
            int32_t c = coord->column();
            std::string name = "the cell " + coord->description();
            if (!g.exists(row) || c < 0 || c >= columns) {
                say(name + " is on screen but the data has no such cell");
                continue;
            }
            if (g.collapsed[static_cast<size_t>(row.section)]) {
                say(name + " is on screen inside a collapsed section");
                continue;
            }
            bool inWindow = std::find(windowRows.begin(), windowRows.end(), row) != windowRows.end()
                && std::find(windowColumns.begin(), windowColumns.end(), c) != windowColumns.end();
            if (!inWindow) {
                say(name + " is on screen outside the window");
                continue;
            }
            ++cellsAt[{ c, { row.index, row.section } }];
            // A cell left see-through (by a collapse, say) shows a blank where it stands.
            if (cell->alpha() < 0.01f)
                say(name + " is on screen but see-through");
            CGRect frame = cell->frame();
            double x = g.columnLeft[static_cast<size_t>(c)];
            double y = g.top(row);
            if (std::abs(frame.origin.x - x) > kSlack || std::abs(frame.origin.y - y) > kSlack
                || std::abs(frame.size.width - g.columnWidth[static_cast<size_t>(c)]) > kSlack
                || std::abs(frame.size.height - g.height(row)) > kSlack) {
                std::ostringstream text;
                text << name << " is at (" << frame.origin.x << ", " << frame.origin.y << ", " << frame.size.width
                     << " x " << frame.size.height << "), not (" << x << ", " << y << ", "
                     << g.columnWidth[static_cast<size_t>(c)] << " x " << g.height(row) << ")";
                say(text.str());
            }
            bool rowFrozen = isFrozenRow(row);
            bool columnFrozen = static_cast<uint32_t>(c) < frozenColumns;
            const auto& expectedPane = rowFrozen && columnFrozen ? grid->staticLayer()
                : rowFrozen                                      ? grid->verticallyFrozenLayer()
                : columnFrozen                                   ? grid->horizontallyFrozenLayer()
                                                                 : grid->liquidLayer();
            if (pane != expectedPane)
                say(name + " is in the wrong pane");
            // (The placeholder row of an empty section is left out: its cells are not
            // selected with it.)
            if (grid->selectionMode() == LGridSelectionModeMultipleRows && rows[static_cast<size_t>(row.section)] != 0
                && cell->selected() != grid->isRowSelected(row))
                say(name + " does not show its row's selection");
        }
    }
    for (LGridRow row : windowRows) {
        for (int32_t c : windowColumns) {
            auto count = cellsAt[{ c, { row.index, row.section } }];
            if (count != 1)
                say("the window's cell at column " + std::to_string(c) + " of " + rowText(row) + " is on screen "
                    + std::to_string(count) + " times");
        }
    }
    return found;
}

// The problems `found` with a grid that a finger may be holding a line of, less those the hold
// explains: the held line's cells standing off their place (they follow the finger; so do the
// pressed row's while the drag has not taken a direction, as a layout pass puts that row back
// under the finger) and the window reaching further than a line past the view (it keeps the held
// line, and the lines a switch looked at, until the lift). Without a drag, all of them.
inline std::vector<std::string> problemsBesidesTheHeldLine(
    const Ref<LatticeGrid>& grid, const std::vector<std::string>& found)
{
    if (!grid->userDragging())
        return found;
    LGridLineDrag::Direction decision = grid->lineDrag().dragDecision();
    auto held = grid->draggingIndex();
    std::vector<std::string> kept;
    for (const auto& line : found) {
        if (line.rfind("the window starts more than one ", 0) == 0
            || line.rfind("the window ends more than one ", 0) == 0)
            continue;
        bool heldCell = false;
        for (int32_t column : grid->visibleColumnIndexes()) {
            for (LGridRow shown : grid->visibleRows()) {
                bool inHeldLine
                    = ((decision == LGridLineDrag::Direction::Rows || decision == LGridLineDrag::Direction::Undecided)
                          && shown == held->row())
                    || (decision == LGridLineDrag::Direction::Columns && column == held->column());
                std::string name = "the cell " + LGridCoord::initWithColumnWithRow(column, shown)->description();
                heldCell = heldCell || (inHeldLine && line.rfind(name + " is at (", 0) == 0);
            }
        }
        if (!heldCell)
            kept.push_back(line);
    }
    return kept;
}
