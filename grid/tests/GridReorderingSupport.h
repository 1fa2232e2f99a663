#pragma once

#include "grid/LatticeGrid.h"

#include "graphics/UIColor.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LGridReorderArrow.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridViewTinter.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <gmock/gmock.h>

// Grids of 3 columns of 100 and rows of 40 points, dragged by a long press.
class LatticeGridReorderingTest : public WindowedGridTest {
protected:
    Ref<LatticeGrid> reorderGrid(const Ref<FakeGridClient>& client, int32_t directions = 3)
    {
        client->implemented.insert(LGridSelector::latticeGridRowHasBeenSwitchedWithRow);
        client->implemented.insert(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex);
        client->implemented.insert({ LGridSelector::latticeGridWillEndReorderingRow,
            LGridSelector::latticeGridDidEndReorderingRow, LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
            LGridSelector::latticeGridDidEndReorderingColumnAtIndex });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 600));
        grid->setDefaultPermittedDragDirection(directions);
        return grid;
    }

    // A client whose cells are text cells naming the row and column ids its model holds at
    // their place ("r<row id>c<column id>"); the model follows the switches the grid reports.
    Ref<FakeGridClient> textClient(int32_t columns, std::vector<int32_t> rows)
    {
        auto client = FakeGridClient::make(columns, rows);
        m_columnIds.clear();
        m_rowIds.clear();
        int32_t next = 1;
        for (int32_t c = 0; c < columns; ++c)
            m_columnIds.push_back(next++);
        for (int32_t count : rows) {
            m_rowIds.emplace_back();
            for (int32_t i = 0; i < count; ++i)
                m_rowIds.back().push_back(next++);
        }
        client->makeCell = [this](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, textAt(coord->column(), coord->row()));
        };
        client->onRowSwitched = [this](LGridRow a, LGridRow b) {
            std::swap(m_rowIds.at(static_cast<size_t>(a.section)).at(static_cast<size_t>(a.index)),
                m_rowIds.at(static_cast<size_t>(b.section)).at(static_cast<size_t>(b.index)));
        };
        client->onColSwitched = [this](int32_t a, int32_t b) {
            std::swap(m_columnIds.at(static_cast<size_t>(a)), m_columnIds.at(static_cast<size_t>(b)));
        };
        return client;
    }
    std::string textAt(int32_t column, LGridRow row) const
    {
        return "r" + std::to_string(m_rowIds.at(static_cast<size_t>(row.section)).at(static_cast<size_t>(row.index)))
            + "c" + std::to_string(m_columnIds.at(static_cast<size_t>(column)));
    }
    // Every text cell shown whose text is not the model's for its place, one line each.
    std::vector<std::string> wrongTexts(const Ref<LatticeGrid>& grid) const
    {
        std::vector<std::string> wrong;
        for (const auto& pane : { grid->liquidLayer(), grid->horizontallyFrozenLayer(), grid->verticallyFrozenLayer(),
                 grid->staticLayer() }) {
            for (const auto& view : pane->content()->subviews()) {
                auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
                if (!cell || cell->isHidden() || !cell->gridCoord())
                    continue;
                auto coord = cell->gridCoord();
                if (cell->text() != textAt(coord->column(), coord->row()))
                    wrong.push_back("the cell " + coord->description() + " shows " + cell->text() + ", not "
                        + textAt(coord->column(), coord->row()));
            }
        }
        return wrong;
    }

    // What gridWindowProblems finds wrong with a grid of columns of 100 and rows of 40 points.
    static std::vector<std::string> windowProblems(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        return gridWindowProblems(
            grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
    }

    // What is wrong with a grid of columns of 100 and rows of 40 points while a finger holds a
    // line: every problem but the held line's cells standing off their place (they follow the
    // finger) and the window reaching further than a line past the view (it keeps the held line);
    // then every cell showing another place's text.
    std::vector<std::string> problemsBesidesTheHeldLine(
        const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) const
    {
        auto wrong = ::problemsBesidesTheHeldLine(grid, windowProblems(grid, client));
        for (const auto& line : wrongTexts(grid))
            wrong.push_back(line);
        return wrong;
    }
    // Every cell is in its place with its place's text.
    void expectEveryCellInPlace(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) const
    {
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty());
        EXPECT_THAT(wrongTexts(grid), testing::IsEmpty());
    }
    // After the lift and its animations, every cell is in its place with its place's text.
    void expectEveryCellInPlaceAfterTheLift(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        m_clock.advance(2);
        drainAll();
        expectEveryCellInPlace(grid, client);
    }

    // A grid of `client`'s rows, 400 by 500 points and dragged by rows, with section `collapsed`
    // collapsed and the collapse settled.
    Ref<LatticeGrid> gridWithACollapsedSection(const Ref<FakeGridClient>& client, int32_t collapsed)
    {
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = reorderGrid(client, 2);
        grid->setFrame(CGRectMake(0, 0, 400, 500));
        grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(collapsed), true);
        m_clock.advance(1);
        drainAll();
        return grid;
    }
    // Lifts the row `finger` presses in column 1 with a long press and drags it onto the middle
    // of `header`, after a first clear move toward it that decides the direction.
    static void dragRowOntoHeader(TouchSynthesis::Finger& finger, const Ref<LatticeGrid>& grid, LGridRow pressed,
        const Ref<LGridCompositeSectionHeader>& header)
    {
        finger.hold(0.6);
        auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, pressed);
        CGFloat toward = header->center().y < dragged->center().y ? -12 : 12;
        finger.moveBy(0, toward);
        finger.moveBy(0, static_cast<CGFloat>(header->center().y - dragged->center().y));
    }
    // A first clear move of 12 points along the drag (dx, dy) decides its direction.
    static void decideTheDirection(TouchSynthesis::Finger& finger, CGFloat dx, CGFloat dy)
    {
        finger.moveBy(dx == 0 ? 0 : std::copysign(12.0, dx), dy == 0 ? 0 : std::copysign(12.0, dy));
    }

    std::vector<int32_t> m_columnIds;
    std::vector<std::vector<int32_t>> m_rowIds;
};
