/*
 * Runs one grid through a whole user session, with a small client that owns the data and the
 * touches synthesised. The client hands out cells filled from its own rows, and each call-back
 * writes back to those rows or to a log, so the test can compare what the grid shows with what the
 * client holds. The steps depend on each other: the row tapped is the one edited, then dragged,
 * and the final reload must show both the edit and the new order. Inserting or reordering a step
 * changes the positions that later expectations name.
 */
#include "grid/LatticeGrid.h"

#include "grid/LGridArithmeticCell.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridNumberCell.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"

#include <array>

using TouchSynthesis::Finger;
using TouchSynthesis::TwoFingers;

namespace {

// A small timetable behind a grid, as a client of the engine keeps one: two sections of
// flights with a name, a number of seats and a formula of booked seats. The client dequeues its
// cells, stores edited text, moves its rows when the grid switches them and keeps column widths.
class DemoTimetable : public NSObject, public LGridDataSource, public LGridDelegate {
    VX_OBJECT(DemoTimetable, NSObject)
public:
    using Row = std::array<std::string, 3>;

    explicit DemoTimetable(Passkey key)
        : NSObject(key)
    {
        // Each row lists its values in column order, so a column index is also the index into the
        // row. The test relies on these places: BA2490 is row 1 of section 0, and SK0501 is row 0
        // of section 1.
        sections = {
            { { "KL1001", "180", "=120+30" }, { "BA2490", "150", "=75*2" }, { "LH0930", "220", "=200" },
                { "AF1180", "174", "=100+74" } },
            { { "SK0501", "140", "=140" }, { "IB3170", "186", "=90+90" }, { "AZ0608", "160", "=80*2" } },
        };
    }
    static Ref<DemoTimetable> make() { return NSObject::make<DemoTimetable>(); }

    bool respondsToSelector(std::string_view selector) const override
    {
        // The answer comes from this list alone: a call-back overridden in this class but absent
        // here is reported as not implemented. The set holds views, not copies, of the selector
        // names.
        static const std::set<std::string_view> implemented { LGridSelector::numberOfSectionsInLatticeGrid,
            LGridSelector::latticeGridTitleForHeaderInSection, LGridSelector::latticeGridDidFinishEditingAutoCell,
            LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
            LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
            LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridDidCollapseSectionAtIndex, LGridSelector::latticeGridDidExpandSectionAtIndex,
            LGridSelector::latticeGridDidSelectRow };
        return implemented.count(selector) != 0;
    }

    int32_t numberOfColsForLatticeGrid(const Ref<LatticeGrid>&) override { return 3; }
    int32_t numberOfSectionsInLatticeGrid(const Ref<LatticeGrid>&) override
    {
        return static_cast<int32_t>(sections.size());
    }
    int32_t latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t section) override
    {
        return static_cast<int32_t>(sections.at(static_cast<size_t>(section)).size());
    }
    std::optional<std::string> latticeGridTitleForHeaderInSection(const Ref<LatticeGrid>&, int32_t section) override
    {
        return section == 0 ? "Arrivals" : "Departures";
    }
    Ref<LGridCell> latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) override
    {
        static const char* identifiers[] = { "Name", "Seats", "Booked" };
        int32_t column = coord->column();
        // Each column has its own identifier, so a pooled cell comes back with the class its
        // column needs. An empty pool gives null here, and a new cell is made below.
        auto cell = std::dynamic_pointer_cast<LGridAutoCell>(
            grid->dequeueReusableCellWithIdentifier(std::string(identifiers[column])));
        if (!cell) {
            if (column == 0)
                cell = LGridTextCell::initWithReuseIdentifier(identifiers[0]);
            else if (column == 1)
                cell = LGridNumberCell::initWithReuseIdentifier(identifiers[1]);
            else
                cell = LGridArithmeticCell::initWithReuseIdentifier(identifiers[2]);
        }
        // Set on new and reused cells alike, since a reused one may still carry another row's
        // text. The formula is passed as it is stored, such as "=75*2".
        cell->setText(at(coord->row())[static_cast<size_t>(column)]);
        return cell;
    }

    void latticeGridDidFinishEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& cell) override
    {
        auto coord = cell->gridCoord();
        // The cell's own coordinate says where the text belongs. At this moment the text is still
        // the formula, which is why "=75*3" is stored although the cell later reads "225".
        at(coord->row())[static_cast<size_t>(coord->column())] = cell->text();
    }
    void latticeGridRowHasBeenSwitchedWithRow(const Ref<LatticeGrid>&, LGridRow a, LGridRow b) override
    {
        // Swaps whole rows, so name, seats and formula stay together. Cells are filled by
        // position, so without this a reload would bring back the old order.
        std::swap(at(a), at(b));
    }
    void latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(
        const Ref<LatticeGrid>&, uint32_t column, float, float to) override
    {
        resized.emplace_back(column, to);
    }
    void latticeGridDidCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        events.push_back("collapsed " + std::to_string(s));
    }
    void latticeGridDidExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        events.push_back("expanded " + std::to_string(s));
    }
    void latticeGridDidSelectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        events.push_back("selected " + std::to_string(r.index) + "," + std::to_string(r.section));
    }

    // Returns a reference, so callers write straight into the timetable. An index or section out
    // of range, negative ones included, throws std::out_of_range.
    Row& at(LGridRow row) { return sections.at(static_cast<size_t>(row.section)).at(static_cast<size_t>(row.index)); }

    std::vector<std::vector<Row>> sections;
    std::vector<std::pair<uint32_t, float>> resized;
    std::vector<std::string> events;
};

} // namespace

class LatticeGridDemoTest : public WindowedGridTest { };

TEST_F(LatticeGridDemoTest, ATimetableIsCollapsedSelectedEditedReorderedAndResized)
{
    auto timetable = DemoTimetable::make();
    m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    m_window->setRootViewController(UIViewController::init());
    m_window->makeKeyAndVisible();
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 500, 600));
    grid->setDataSource(timetable);
    grid->setDelegate(timetable);
    // Three columns of 120 points take 360 of the 500 points of width, so the seats column can
    // grow by 30 without leaving the view.
    grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(120, nullptr));
    grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(44, nullptr));
    grid->setSelectionMode(LGridSelectionModeSingleRow);
    // A double tap only edits, so editing a cell of the selected row keeps it selected.
    grid->setDoubleTapEventMask(2);
    grid->setCanReorderRowsViaLongPress(true);
    grid->setCanResizeColumnsViaPinch(true);
    m_window->addSubview(grid);
    grid->layoutIfNeeded();
    auto cellText = [&](int32_t column, LGridRow r) {
        // The cast result is used unchecked, so the place asked for must hold an LGridAutoCell.
        return std::dynamic_pointer_cast<LGridAutoCell>(grid->loadAndRetrieveCellAtColAtRow(column, r))->text();
    };
    EXPECT_EQ(cellText(0, row(0, 1)), "SK0501");
    EXPECT_EQ(cellText(2, row(1, 0)), "=75*2") << "a formula set from outside shows unevaluated";

    // Collapse the departures by tapping their header, then open them again.
    auto headerCentre = [&](int32_t section) {
        // Looked up afresh at each call, because the header may have moved when its section
        // collapsed, and converted to window coordinates, which the touches use.
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(section)->header()->headerAtIndex(1);
        return header->superview()->convertPointToView(header->center(), nullptr);
    };
    TouchSynthesis::tap(headerCentre(1));
    // Gives the collapse time to finish and sets the two header taps a second apart.
    m_clock.advance(1);
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(1));
    TouchSynthesis::tap(headerCentre(1));
    m_clock.advance(1);
    EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(1));

    // Select the second arrival by a tap.
    TouchSynthesis::tap(centreOf(grid, 0, row(1, 0)));
    m_clock.advance(1);
    EXPECT_TRUE(grid->isRowSelected(row(1, 0)));

    // Edit its booked seats with a formula: the cell shows the value, the timetable keeps the text.
    TouchSynthesis::doubleTap(centreOf(grid, 2, row(1, 0)));
    auto booked = std::dynamic_pointer_cast<LGridArithmeticCell>(grid->loadAndRetrieveCellAtColAtRow(2, row(1, 0)));
    // Stops the test here if the cell has no focus, since the keys typed below go to whatever is
    // first responder.
    ASSERT_TRUE(booked && booked->textField()->isFirstResponder());
    EXPECT_EQ(booked->text(), "=75*2");
    // Delete turns "=75*2" into "=75*", and the 3 makes it "=75*3", which evaluates to 225. Return
    // ends the edit, and only then does the timetable receive the text.
    UIKeyboard::pressDelete();
    UIKeyboard::typeText("3");
    UIKeyboard::pressReturn();
    m_clock.advance(1);
    EXPECT_EQ(booked->text(), "225");
    EXPECT_EQ(timetable->at(row(1, 0))[2], "=75*3");
    EXPECT_TRUE(grid->isRowSelected(row(1, 0)));

    // Drag the second arrival up above the first: the timetable moves its rows with the grid.
    {
        Finger finger(centreOf(grid, 0, row(1, 0)));
        // The hold has to outlast the long press that starts a reorder. The finger then travels 12
        // + 30 = 42 points up, a little less than one 44 point row, so the row passes just one
        // neighbour.
        finger.hold(0.6);
        finger.moveBy(0, -12);
        finger.moveBy(0, -30, 3, 0.05);
        finger.lift();
    }
    m_clock.advance(1);
    EXPECT_EQ(timetable->at(row(0, 0))[0], "BA2490");
    EXPECT_EQ(timetable->at(row(1, 0))[0], "KL1001");
    EXPECT_EQ(cellText(0, row(0, 0)), "BA2490");
    EXPECT_TRUE(grid->isRowSelected(row(0, 0))) << "the selection moves with its row";

    // Widen the seats column by 30 points with two fingers on its edges.
    CGRect seats = windowFrameOf(grid, 1, row(2, 0));
    CGFloat y = seats.origin.y + seats.size.height / 2;
    {
        // Each finger starts one point inside an edge, so both touch the seats column and not its
        // neighbours.
        TwoFingers fingers(CGPointMake(seats.origin.x + 1, y), CGPointMake(seats.origin.x + seats.size.width - 1, y));
        fingers.hold(0.3);
        fingers.spread(30, 3, 0.02);
        fingers.lift();
    }
    m_clock.advance(1);
    // Must hold before element 0 is read below; it also shows that the pinch was reported once,
    // not at every step of the spread.
    ASSERT_EQ(timetable->resized.size(), 1u);
    EXPECT_EQ(timetable->resized[0].first, 1u);
    // The frame in `seats` was taken before the pinch, so a width of 120 should now be about 150,
    // within 2 points.
    EXPECT_NEAR(grid->loadAndRetrieveCellAtColAtRow(1, row(0, 0))->frame().size.width, seats.size.width + 30, 2);

    // A full reload shows the timetable as it now stands.
    grid->reload();
    grid->layoutIfNeeded();
    EXPECT_EQ(cellText(0, row(0, 0)), "BA2490");
    // The formula shows again instead of 225, because the reload fills the cell from the
    // timetable. It is now in row 0, having moved there with its row.
    EXPECT_EQ(cellText(2, row(0, 0)), "=75*3");
    // The log is in order of arrival, so the collapse comes before the expansion and the
    // selection.
    EXPECT_EQ(timetable->events.front(), "collapsed 1");
}
