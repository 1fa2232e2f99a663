/*
 * Gives data-grid tests a scripted client, a fixture and two log helpers. A test builds a client
 * with make(), adds the selectors the grid should find on it, and hands it with some columns to
 * makeGrid, which installs it as both data source and delegate. The callbacks that log share one
 * list, so a test can compare the order of events across different operations. The fixture resets
 * the pool, the managers and the theme around a test, because that state outlives a single grid.
 */
#pragma once

#include "foundation/NSString.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LatticeGrid.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridDataSource.h"
#include "grid/datagrid/LDataGridDelegate.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LDataGridTheme.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// A data source and delegate for data grids. Which optional operations it implements is the set
// `implemented` (selector names); the calls it receives are appended to `calls` in order. Body
// cells are filled with "<column title> <row>,<section>".
class FakeDataGridClient : public NSObject, public LDataGridDataSource, public LDataGridDelegate {
    VX_OBJECT(FakeDataGridClient, NSObject)
public:
    explicit FakeDataGridClient(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<FakeDataGridClient> make(std::vector<uint32_t> rowsPerSection)
    {
        auto client = NSObject::make<FakeDataGridClient>();
        client->rowsPerSection = std::move(rowsPerSection);
        // With exactly one entry the selector is left out, so respondsToSelector denies the
        // operation and the grid must manage without a section count. An empty vector does add it,
        // and the count is then 0.
        if (client->rowsPerSection.size() != 1)
            client->implemented.insert(LDataGridSelector::numberOfSectionsInLatticeDataGrid);
        return client;
    }

    bool respondsToSelector(std::string_view selector) const override { return implemented.count(selector) != 0; }

    void latticeDataGridPrepareCellForDisplay(const Ref<LatticeDataGrid>&, const Ref<LDataGridCell>& cell) override
    {
        auto coord = cell->coordinate();
        // Logged before the checks below, so a cell without a coordinate, or of another class,
        // still leaves an entry.
        calls.push_back("prepare " + (coord ? coord->description() : std::string("(null)")));
        // Other cell classes, and text cells without a coordinate, keep whatever text they had.
        if (auto text = std::dynamic_pointer_cast<LDataGridTextCell>(cell); text && coord) {
            text->setText(NSString::stringWithFormat(
                "%@ %d,%d", coord->column()->title().value_or(""), coord->rowIndex(), coord->sectionIndex()));
        }
    }
    uint32_t latticeDataGridNumberOfRowsInSection(const Ref<LatticeDataGrid>&, int32_t section) override
    {
        // A section outside the vector, negative ones included, has no rows: with {2}, section 0
        // gives 2 and section 1 gives 0. The query is not logged, so `calls` holds no row counts.
        return section >= 0 && static_cast<size_t>(section) < rowsPerSection.size() ? rowsPerSection[section] : 0;
    }
    int32_t numberOfSectionsInLatticeDataGrid(const Ref<LatticeDataGrid>&) override
    {
        // The override lets the reported count differ from rowsPerSection; sections past the end
        // of the vector then report 0 rows.
        return sectionsOverride.value_or(static_cast<int32_t>(rowsPerSection.size()));
    }
    std::optional<std::string> latticeDataGridTitleForHeaderInSection(const Ref<LatticeDataGrid>&, int32_t s) override
    {
        return NSString::stringWithFormat("Group %d", s);
    }

    std::optional<float> latticeDataGridHeightForRowAtIndexInSection(
        const Ref<LatticeDataGrid>&, int32_t i, int32_t s) override
    {
        // Logged even when no height is given, so a test can see which rows were asked about. The
        // index comes first, then the section.
        calls.push_back(NSString::stringWithFormat("height %d,%d", i, s));
        // Calling an empty std::function throws, so an unset rowHeight is answered with nullopt
        // instead.
        return rowHeight ? rowHeight(i, s) : std::nullopt;
    }
    Ref<LDataGridLineStyle> latticeDataGridStyleForHorizontalGridLineAtIndexInSection(
        const Ref<LatticeDataGrid>&, int32_t, int32_t) override
    {
        return nullptr;
    }
    void latticeDataGridDidTapCellAtCoordinateIsDoubleTap(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c, bool twice) override
    {
        // The two texts differ from their first letter, so callsStartingWith("tap ") does not pick
        // up double taps.
        calls.push_back(std::string(twice ? "doubleTap " : "tap ") + c->description());
    }
    bool latticeDataGridShouldSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        calls.push_back("shouldSelectRow " + r->description());
        // The answer is fixed, so this client can record a selection but cannot veto one.
        return true;
    }
    void latticeDataGridDidSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        calls.push_back("didSelectRow " + r->description());
    }
    int32_t latticeDataGridPermittedDragDirectionForCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) override
    {
        return dragAnswer;
    }
    void latticeDataGridDidReorderColumnWithColumn(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>& a, const Ref<LDataGridColumn>& b) override
    {
        calls.push_back("reorder " + a->title().value_or("") + " " + b->title().value_or(""));
    }
    void latticeDataGridWillChangeSortOrderForColumnTo(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>& column, int32_t order) override
    {
        // Carries the order the column is about to get, whereas the "did" entry below carries the
        // order it had before. A change from 1 to 0 on column A reads "will A 0", "did A 1".
        calls.push_back(NSString::stringWithFormat("will %@ %d", column->title().value_or(""), order));
    }
    void latticeDataGridDidChangeSortOrderForColumnFrom(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>& column, int32_t order) override
    {
        calls.push_back(NSString::stringWithFormat("did %@ %d", column->title().value_or(""), order));
    }

    // The calls whose text starts with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& c : calls) {
            // Searching backwards from position 0 can match only at the very start. The prefix
            // "did " finds "did A 1" but not "didSelectRow ...", so the trailing space matters.
            if (c.rfind(prefix, 0) == 0)
                found.push_back(c);
        }
        return found;
    }

    // Indexed by section number.
    std::vector<uint32_t> rowsPerSection;
    std::optional<int32_t> sectionsOverride;
    // Holds views and not copies, so the characters behind an inserted name must outlive the
    // client.
    std::set<std::string_view> implemented;
    std::vector<std::string> calls;
    std::function<std::optional<float>(int32_t, int32_t)> rowHeight;
    int32_t dragAnswer { 3 };
};

// Every data-grid test runs on a virtual clock on theme 0 and leaves no pooled cells behind.
class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset here as well as in TearDown, so that state left by a test that does not use this
        // fixture cannot reach this one.
        UIApplicationHost::resetForTesting();
        LGridCellPool::reset();
        LGridDataSourceDelegateManager::resetForTesting();
        LDataGridTheme::resetForTesting();
        LatticeDataGrid::resetForTesting();
    }
    void TearDown() override
    {
        // Comes first, so that work it runs still finds the pool and managers in place and cannot
        // leave anything behind after they are reset.
        drainAll();
        LGridCellPool::reset();
        LGridDataSourceDelegateManager::resetForTesting();
        LDataGridTheme::resetForTesting();
        UIApplicationHost::resetForTesting();
        UIDevice::resetForTesting();
    }

    // Columns titled by the given names, in that order.
    static std::vector<Ref<LDataGridColumn>> columnsTitled(std::initializer_list<const char*> titles)
    {
        std::vector<Ref<LDataGridColumn>> columns;
        for (const char* title : titles)
            columns.push_back(LDataGridColumn::columnWithTitle(std::string(title)));
        return columns;
    }

    // A laid-out grid of the given frame over `client`, with the given columns.
    Ref<LatticeDataGrid> makeGrid(const Ref<FakeDataGridClient>& client,
        const std::vector<Ref<LDataGridColumn>>& columns, CGRect frame = CGRectMake(0, 0, 600, 400))
    {
        auto grid = LatticeDataGrid::initWithFrame(frame);
        // The client takes both roles before the columns are set and the first layout runs, so its
        // answers are available to both.
        grid->setDataSource(client);
        grid->setDelegate(client);
        grid->setColumns(columns);
        grid->layoutIfNeeded();
        // The inner grid is a view with its own layout, so it is laid out as a second step once
        // the outer one is done.
        grid->internalGrid()->layoutIfNeeded();
        return grid;
    }

    static Ref<LGridCoord> engineCoord(int32_t column, int32_t index, int32_t section)
    {
        // Takes the row index before the section, the same order as LGridRowMake, and builds the
        // inner grid's coordinate type, not an LDataGridCoord.
        return LGridCoord::initWithColumnWithRow(column, LGridRowMake(index, section));
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the drain in
    // TearDown still runs under the virtual clock.
    ScopedVirtualClock m_clock;
};

// TEST_F uses the fixture's class name as the suite name, so these empty classes give separate
// suites with the same set-up.
class LatticeDataGridTest : public DataGridTest { };
class LDataGridColumnTest : public DataGridTest { };
class LDataGridCellTest : public DataGridTest { };
class LDataGridThemeTest : public DataGridTest { };

// The message part of a grid log line (the source's description follows "\nFrom:").
inline std::string messageOf(const std::string& logged)
{
    // Without the separator find returns npos, and substr then keeps the whole text.
    return logged.substr(0, logged.find("\nFrom:"));
}

inline bool loggedMessage(const std::vector<std::string>& lines, const std::string& message)
{
    // The message part must match in full; a line that merely contains the wanted text does not
    // count.
    for (const auto& line : lines) {
        if (messageOf(line) == message)
            return true;
    }
    return false;
}
