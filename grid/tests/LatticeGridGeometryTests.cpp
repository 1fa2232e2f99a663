#include "grid/LatticeGrid.h"

#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"

TEST_F(LatticeGridTest, ColumnsWithoutSizesStretchToFillTheView)
{
    struct Case {
        float width;
        float firstColumn;
        float contentWidth;
    };
    // Three unsized columns, 1-point lines, border 1.5: (W - 3 - 2) / 3 each plus half lines;
    // in a narrow view the minimum of 60 wins and the grid scrolls sideways.
    for (const auto& c :
        std::vector<Case> { { 400, 395.0f / 3 + 0.5f, 400 }, { 150, 60.5f, 60.5f + 61 + 60.5f + 3 } }) {
        SCOPED_TRACE(c.width);
        auto client = FakeGridClient::make(3, { 2 });
        auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, c.width, 200));
        grid->setDataSource(client);
        grid->setDelegate(client);
        grid->layoutIfNeeded();
        EXPECT_NEAR(grid->colStyleSizeForColIndex(0), c.firstColumn, 1e-3);
        EXPECT_NEAR(grid->contentSize().width, c.contentWidth, 1e-3);
    }
}

TEST_F(LatticeGridTest, SettingTheDefaultColumnStyleStopsStretching)
{
    auto client = FakeGridClient::make(3, { 2 });
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 400, 200));
    grid->setDataSource(client);
    grid->setDelegate(client);
    grid->layoutIfNeeded();
    grid->defaultColumnStyle()->setSize(70.0f);
    grid->setFrame(CGRectMake(0, 0, 800, 200));
    grid->layoutIfNeeded();
    EXPECT_FLOAT_EQ(grid->colStyleSizeForColIndex(1), 71);
}

TEST_F(LatticeGridTest, SizesHonourMinimumsAndHalfLines)
{
    auto client = FakeGridClient::make(3, { 3, 2 });
    client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
    client->colStyle = [](int32_t c) {
        auto style = LGridColRowStyle::styleWithSizeWithCellStyle(20.0f, nullptr);
        if (c == 2)
            style->setMinimumSize(10.0f);
        return style;
    };
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 100, 100));
    grid->setDataSource(client);
    grid->setDelegate(client);
    EXPECT_FLOAT_EQ(grid->colStyleSizeForColIndex(0), 60.5f) << "the grid's minimum wins; no line to the left";
    EXPECT_FLOAT_EQ(grid->colStyleSizeForColIndex(1), 61);
    EXPECT_FLOAT_EQ(grid->colStyleSizeForColIndex(2), 20.5f) << "its own minimum allows 20; no line to the right";
    grid->defaultRowStyle()->setSize(40.0f);
    EXPECT_FLOAT_EQ(grid->rowStyleSizeForRow(LGridRowMake(1, 0)), 61) << "the minimum of 60 wins over 40";
    grid->defaultRowStyle()->setSize(70.0f);
    EXPECT_FLOAT_EQ(grid->rowStyleSizeForRow(LGridRowMake(0, 0)), 71) << "the whole line below the first row";
    EXPECT_FLOAT_EQ(grid->rowStyleSizeForRow(LGridRowMake(1, 0)), 71);
    EXPECT_FLOAT_EQ(grid->rowStyleSizeForRow(LGridRowMake(1, 1)), 70.5f) << "no line below the last row";
}

TEST_F(LatticeGridTest, SectionHeadersSitBetweenSectionsAndCollapsedSectionsKeepOnlyThem)
{
    auto client = FakeGridClient::make(2, { 2, 2 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 600));
    grid->layoutIfNeeded();
    auto cell = grid->visibleCellAtColAndRow(0, LGridRowMake(0, 1));
    ASSERT_TRUE(cell);
    // Border, header 0, two rows of 41, header 1.
    EXPECT_FLOAT_EQ(cell->frame().origin.y, 1.5f + 30 + 41 + 41 + 30);
    EXPECT_FLOAT_EQ(grid->currentContentHeightForAllSections(), 3 + 30 + 82 + 30 + 41 + 40.5f);

    auto noSections = FakeGridClient::make(2, { 1, 1 });
    noSections->sectionsOverride = 0;
    auto empty = makeGrid(noSections, CGRectMake(0, 0, 400, 600));
    EXPECT_FLOAT_EQ(empty->currentContentHeightForAllSections(), 3);
}

TEST_F(LatticeGridTest, PanesHoldBorderSegmentsAndSectionHeaders)
{
    auto client = FakeGridClient::make(6, { 3, 3 });
    client->implemented.insert(LGridSelector::latticeGridTitleForHeaderInSection);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 600));
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    auto section = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1);
    auto liquidHeader = section->header()->headerAtIndex(1);
    auto frozenHeader = section->header()->headerAtIndex(0);
    ASSERT_TRUE(liquidHeader);
    ASSERT_TRUE(frozenHeader);
    EXPECT_EQ(liquidHeader->superview(), grid->liquidLayer()->content());
    EXPECT_EQ(frozenHeader->superview(), grid->horizontallyFrozenLayer()->content());
    EXPECT_FLOAT_EQ(liquidHeader->frame().size.height, 30.5f);
    EXPECT_FLOAT_EQ(liquidHeader->frame().origin.x, 1.5f + 100.5f);
    EXPECT_FLOAT_EQ(frozenHeader->frame().size.width, 100.5f);

    // The liquid pane's bottom border runs along the far edge of the content.
    auto bottom = grid->liquidLayer()->content()->borders()[0];
    EXPECT_FLOAT_EQ(bottom->frame().origin.y, grid->contentSize().height - 1.5f);
    EXPECT_FLOAT_EQ(bottom->frame().size.height, 1.5f);
}

// Passes visit the sections they show, not every section: the section sums are kept between
// reloads and follow each change (a layout pass does not measure the sections again, a collapse
// changes its own section's entry), and the walks over loaded cells and over the sections
// below a collapse take the sections holding cells or showing headers. 400 sections of three
// rows; jumps down the grid first make section objects all along it.
TEST_F(LatticeGridTest, PassesVisitTheSectionsTheyShowNotEverySection)
{
    constexpr int32_t kSections = 400;
    auto client = FakeGridClient::make(3, std::vector<int32_t>(kSections, 3));
    client->dequeues = true;
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    for (int32_t s = 0; s < kSections; s += 8)
        grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(s))));
    grid->setContentOffset(CGPointMake(0, 0));
    grid->setNeedsLayout();
    grid->layoutIfNeeded();

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    auto jumpTo = [&](int32_t section) {
        return [&grid, section] {
            grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(section))));
        };
    };
    const Step steps[] = {
        { "a layout pass",
            [&] {
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
            } },
        { "a scroll step", [&] { grid->setContentOffset(CGPointMake(0, 41)); } },
        { "a far jump down", jumpTo(300) },
        { "a layout pass there",
            [&] {
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
            } },
        { "a far jump back", jumpTo(0) },
        { "collapsing section 1",
            [&] {
                grid->setSectionAtIndexAsCollapsed(1, true);
                m_clock.advance(1);
            } },
        { "expanding it",
            [&] {
                grid->setSectionAtIndexAsCollapsed(1, false);
                m_clock.advance(1);
            } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        uint64_t before = grid->sectionsVisitedForTesting();
        step.act();
        EXPECT_LE(grid->sectionsVisitedForTesting() - before, 24u);
    }
    // The sums still place every section where its neighbours put it.
    grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(200))));
    auto cell = grid->visibleCellAtColAndRow(0, row(0, 200));
    ASSERT_TRUE(cell);
    EXPECT_FLOAT_EQ(cell->frame().origin.y,
        static_cast<float>(grid->topOfSection(200))
            + LatticeGridTestSeam::manager(grid)->sectionHeaderStyleAtIndex(200)->height());
}

// Collapsing sections one at a time costs about as many section visits as it collapses, however
// many sections the grid has: the count of collapsed sections is kept across each toggle, and
// the steps from a line to the next one shown leap over a run of collapsed sections rather than
// walk it (a list grouped by airline with most groups closed). The first half of 200 and of
// 800 sections of three rows are collapsed, all animating at once, the grid scrolled a step
// below them, then expanded again.
TEST_F(LatticeGridTest, CollapsingManySectionsVisitsAboutAsManySectionsAsItToggles)
{
    for (int32_t sections : { 200, 800 }) {
        SCOPED_TRACE(sections);
        auto client = FakeGridClient::make(3, std::vector<int32_t>(static_cast<size_t>(sections), 3));
        client->dequeues = true;
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        const int32_t half = sections / 2;
        uint64_t before = grid->sectionsVisitedForTesting();
        for (int32_t s = 0; s < half; ++s)
            grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(s), true);
        m_clock.advance(1);
        EXPECT_LE(grid->sectionsVisitedForTesting() - before, 40u * static_cast<uint64_t>(half));
        EXPECT_EQ(grid->numberOfSectionsCollapsed(), static_cast<uint32_t>(half));
        EXPECT_EQ(grid->visibleRows().front(), row(0, half));

        before = grid->sectionsVisitedForTesting();
        grid->setContentOffset(CGPointMake(0, grid->contentOffset().y + 41));
        EXPECT_LE(grid->sectionsVisitedForTesting() - before, 24u);
        EXPECT_EQ(grid->visibleRows().front(), row(0, half));

        before = grid->sectionsVisitedForTesting();
        for (int32_t s = half - 1; s >= 0; --s)
            grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(s), false);
        m_clock.advance(1);
        EXPECT_LE(grid->sectionsVisitedForTesting() - before, 40u * static_cast<uint64_t>(half));
        EXPECT_EQ(grid->numberOfSectionsCollapsed(), 0u);
        grid->setContentOffset(CGPointMake(0, 0));
        EXPECT_EQ(grid->visibleRows().front(), row(0, 0));
    }
}

// The column sums are cleared when the column styles change (asked again, or exchanged by a
// dragged column), and a re-measured row passes its change on to its section's sum (its style
// asked again, or exchanged by a row dragged across a section boundary): a far jump afterwards
// places the cells by the new sizes. Ten sections of 20 rows and 40 columns of 100 x 40 points
// with 1-point lines; one column or row becomes 300 points, 200 or 260 more than before.
TEST_F(LatticeGridTest, AFarJumpAfterSizesChangePlacesCellsByTheNewSizes)
{
    using Change = std::function<void(const Ref<LatticeGrid>&, const Ref<FakeGridClient>&)>;
    struct Case {
        const char* name;
        bool columns;
        Change change;
        // How much lower section 1 and section 7 start than before the change.
        float sectionOneShift;
        float sectionSevenShift;
    };
    auto tallRow = [](LGridRow tall) {
        return [tall](int32_t i, int32_t s) {
            return i == tall.index && s == tall.section ? LGridColRowStyle::styleWithSizeWithCellStyle(300.0f, nullptr)
                                                        : nullptr;
        };
    };
    const Case cases[] = {
        { "a column's style asked again", true,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->colStyle = [](int32_t c) {
                    return c == 1 ? LGridColRowStyle::styleWithSizeWithCellStyle(300.0f, nullptr) : nullptr;
                };
                grid->redrawColsAtIndices(Value::array({ Value(1) }));
            },
            0, 0 },
        { "a wide column dragged over a narrow one", true,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->colStyle = [](int32_t c) {
                    return c == 0 ? LGridColRowStyle::styleWithSizeWithCellStyle(300.0f, nullptr) : nullptr;
                };
                grid->redrawColsAtIndices(Value::array({ Value(0) }));
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
                LatticeGridTestSeam::manager(grid)->switchColStyleAtIndexWithColStyleAtIndex(0, 1);
                // The client's model follows the dragged column.
                client->colStyle = [](int32_t c) {
                    return c == 1 ? LGridColRowStyle::styleWithSizeWithCellStyle(300.0f, nullptr) : nullptr;
                };
            },
            0, 0 },
        { "a row's style asked again", false,
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->rowStyle = tallRow(row(1, 0));
                grid->redrawRows(Value::array({ NSValue_LGridRow::valueWithRow(row(1, 0)) }));
            },
            260, 260 },
        { "a tall row dragged across a section boundary", false,
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(1)) - 100));
                client->rowStyle = tallRow(row(19, 0));
                grid->redrawRows(Value::array({ NSValue_LGridRow::valueWithRow(row(19, 0)) }));
                LatticeGridTestSeam::manager(grid)->exchangeRowStyleAtRowWithRowStyleAtRow(row(19, 0), row(0, 1));
            },
            0, 260 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(40, std::vector<int32_t>(10, 20));
        client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
        client->dequeues = true;
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        float header = LatticeGridTestSeam::manager(grid)->sectionHeaderStyleAtIndex(0)->height();
        c.change(grid, client);
        if (c.columns) {
            float x = 1.5f + 100.5f + 101.0f * 29 + 200;
            grid->setContentOffset(CGPointMake(x, 0));
            auto cell = grid->visibleCellAtColAndRow(30, row(0, 0));
            ASSERT_TRUE(cell);
            EXPECT_FLOAT_EQ(cell->frame().origin.x, x);
            // And back, with a layout pass: the wide column is column 1 (column 0 is 100.5 points
            // with the border's half line, 1.5 from the edge).
            grid->setContentOffset(CGPointMake(0, 0));
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            auto back = grid->visibleCellAtColAndRow(1, row(0, 0));
            ASSERT_TRUE(back);
            EXPECT_FLOAT_EQ(back->frame().origin.x, 102);
            EXPECT_FLOAT_EQ(back->frame().size.width, 301);
            continue;
        }
        for (auto [section, shift] : { std::pair(7, c.sectionSevenShift), std::pair(1, c.sectionOneShift) }) {
            SCOPED_TRACE(section);
            float y
                = 1.5f + static_cast<float>(section + 1) * header + 41.0f * 20 * static_cast<float>(section) + shift;
            grid->setContentOffset(CGPointMake(0, y - header));
            auto cell = grid->visibleCellAtColAndRow(0, row(0, section));
            ASSERT_TRUE(cell);
            EXPECT_FLOAT_EQ(cell->frame().origin.y, y);
        }
    }
}
