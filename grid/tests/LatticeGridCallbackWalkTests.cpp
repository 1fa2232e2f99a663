#include "grid/tests/GridHandWalk.h"

#include <sstream>

namespace {

// The hand walk with held reloads, three events in a turn and turns of the device, whose client
// calls back into the grid from inside its callbacks, news and questions alike: now and then,
// told of something or asked something, it reloads, collapses or expands a section, scrolls (at
// once or animated), selects a row, gives the grid a new frame, freezes rows and lays the grid
// out (the count takes effect then), asks for a layout pass, or reloads one row or one column,
// once at a time. Inside news it may change its data before it reloads, and a line's size before
// it reloads the line; inside a question it reloads the data and the line it has (a client
// changing its data there would answer for a line it no longer holds), and it does not scroll:
// the grid asks while it lays out, before it sets the content's size, and an offset taken from
// the size before may lie past the new end, where a scroll view leaves the offset a client sets.
// The client notes an edit as the grid tells it one begins, since a call-back inside the taps that
// begin it may end it before the taps are over. Every step's checks hold as in the hand walk.
class LatticeGridCallbackWalkTest : public LatticeGridHandWalkTest {
protected:
    void SetUp() override
    {
        LatticeGridHandWalkTest::SetUp();
        // The client is made anew for each seed: it is given its call-backs at the first cell
        // the grid asks it for.
        m_beforeCell = [this] { callBackFromInsideCallbacks(); };
    }

    // The questions the grid puts to the client, by the start of their text in the client's calls.
    static bool isQuestion(const std::string& call)
    {
        for (const char* question : { "numberOf", "cellFor", "rowsIn", "headerView", "rowStyle", "hLine", "colStyle",
                 "alterStyle", "should", "canDoubleTap", "permittedDragDirection", "arrowOffset", "viewForZooming" })
            if (call.rfind(question, 0) == 0)
                return true;
        return false;
    }

    void callBackFromInsideCallbacks()
    {
        if (!m_client || m_hooked.lock() == m_client)
            return;
        m_hooked = m_client;
        implementSelectionCallbacks(m_client);
        implementSectionCallbacks(m_client);
        m_client->implemented.insert(
            { LGridSelector::scrollViewDidScroll, LGridSelector::latticeGridWillEndReorderingRow,
                LGridSelector::latticeGridDidEndReorderingRow, LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
                LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
                LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
                LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
                LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
                LGridSelector::latticeGridWillBeginEditingAutoCell });
        m_client->onWillBeginEditing = [this](const Ref<LGridTextInputCell>& cell) {
            auto text = std::dynamic_pointer_cast<LGridTextCell>(cell);
            auto coord = cell->gridCoord();
            if (!text || !coord || m_model.editing || !holdsColumn(coord->column()) || !holdsRow(coord->row()))
                return;
            m_model.editing
                = std::make_pair(rowId(coord->row()), m_model.columnIds[static_cast<size_t>(coord->column())]);
            m_model.editingCell = text;
            m_model.editBase = cell->text();
            m_model.typed.clear();
        };
        m_client->onCall = [this](const std::string& call) { maybeCallBack(call); };
    }

    void maybeCallBack(const std::string& call)
    {
        ++m_told[call.substr(0, call.find(' '))];
        if (m_callingBack || !m_grid)
            return;
        bool question = isQuestion(call);
        if (pick(m_callBackRandom, question ? 150 : 15) != 0)
            return;
        m_callingBack = true;
        std::ostringstream what;
        uint32_t kind = pick(m_callBackRandom, 9);
        if (question && (kind == 2 || kind == 8))
            kind = 0;
        switch (kind) {
        case 0:
            ++m_callBacks["reload"];
            if (question) {
                what << "reload";
                m_grid->reload();
            } else {
                changeDataAndReload(m_callBackRandom, what);
            }
            break;
        case 1:
            ++m_callBacks["collapse"];
            toggleASection(m_callBackRandom, what);
            break;
        case 2:
        case 8: {
            bool animated = kind == 8;
            ++m_callBacks[animated ? "animated scroll" : "scroll"];
            CGSize content = m_grid->contentSize();
            double maxX = std::max(0.0, static_cast<double>(content.width) - viewWidth());
            double maxY = std::max(0.0, static_cast<double>(content.height) - viewHeight());
            CGPoint to
                = CGPointMake(maxX * pick(m_callBackRandom, 101) / 100, maxY * pick(m_callBackRandom, 101) / 100);
            what << (animated ? "animated scroll to (" : "scroll to (") << to.x << ", " << to.y << ")";
            if (animated)
                m_grid->setContentOffsetAnimated(to, true);
            else
                m_grid->setContentOffset(to);
            break;
        }
        case 4: {
            ++m_callBacks["frame"];
            auto width = static_cast<CGFloat>(240 + pick(m_callBackRandom, 321));
            auto height = static_cast<CGFloat>(200 + pick(m_callBackRandom, 301));
            what << "frame " << width << " x " << height;
            m_grid->setFrame(CGRectMake(0, 0, width, height));
            break;
        }
        case 5: {
            ++m_callBacks["freeze"];
            uint32_t rows = pick(m_callBackRandom, 4);
            what << "freeze " << rows << " rows, layout pass";
            m_grid->setNumberOfFrozenRows(rows);
            m_grid->setNeedsLayout();
            m_grid->layoutIfNeeded();
            break;
        }
        case 6:
            ++m_callBacks["layout"];
            what << "layout pass";
            m_grid->setNeedsLayout();
            m_grid->layoutIfNeeded();
            break;
        case 7:
            ++m_callBacks["reload a line"];
            reloadALine(!question, what);
            break;
        default: {
            ++m_callBacks["select"];
            auto sections = static_cast<uint32_t>(m_client->rowsPerSection.size());
            auto s = pick(m_callBackRandom, sections);
            int32_t rows = sections > 0 ? m_client->rowsPerSection[s] : 0;
            if (rows > 0) {
                LGridRow row = LGridRowMake(
                    static_cast<int32_t>(pick(m_callBackRandom, static_cast<uint32_t>(rows))), static_cast<int32_t>(s));
                what << "select row " << row.index << "," << row.section;
                m_grid->setRowAsSelectedAnimated(row, true, false);
            } else {
                what << "clear the selection";
                m_grid->clearAllSelectedCellsWithAnimation(false);
            }
            break;
        }
        }
        if (std::getenv("VX_GRID_TRACE"))
            std::fprintf(stderr, "  inside %s the client calls back: %s\n", call.c_str(), what.str().c_str());
        m_callingBack = false;
    }

    // One row or one column of the client's data is reloaded; with `resize`, after its size
    // changed.
    void reloadALine(bool resize, std::ostream& what)
    {
        const auto& rowIds = m_model.rowIds;
        auto sections = static_cast<uint32_t>(rowIds.size());
        auto s = pick(m_callBackRandom, sections);
        if (pick(m_callBackRandom, 2) && s < sections && !rowIds[s].empty()) {
            LGridRow row
                = LGridRowMake(static_cast<int32_t>(pick(m_callBackRandom, static_cast<uint32_t>(rowIds[s].size()))),
                    static_cast<int32_t>(s));
            what << "reload row " << row.index << "," << row.section;
            if (resize) {
                auto height = static_cast<float>(12 + pick(m_callBackRandom, 90));
                m_model.rowStyles[rowId(row)]->setSize(height);
                what << " " << height << " high";
            }
            m_grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row) }));
        } else if (!m_model.columnIds.empty()) {
            auto c = static_cast<int32_t>(pick(m_callBackRandom, static_cast<uint32_t>(m_model.columnIds.size())));
            what << "reload column " << c;
            if (resize) {
                auto width = static_cast<float>(30 + pick(m_callBackRandom, 170));
                m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
                what << " " << width << " wide";
            }
            m_grid->reloadColsAtIndices(Value::array({ Value(c) }));
        } else {
            what << "no line to reload";
        }
    }

    // The client's call-backs are drawn from the seed too.
    void seedStarting(uint32_t seed) override { m_callBackRandom.seed(seed + 0x9e3779b9u); }

    std::mt19937 m_callBackRandom;
    Weak<FakeGridClient> m_hooked;
    bool m_callingBack { false };
    std::map<std::string, int32_t> m_callBacks;
    // How often the client was told or asked each callback, by the first word of its text.
    std::map<std::string, int32_t> m_told;
};

} // namespace

// Without VX_GRID_CALLBACK_SEEDS a fixed set of seeds: 1 to 24, and seeds whose walk once found a
// fault. On 2, 7, 12, 15, 16, 19, 23, 1004 and 1024 a section's slide begun late in a step
// (from inside the end of another, or of the reload after it) ran past the step, and the walk
// checked the window the slide empties until its end; on 1070 the client scrolled from inside the
// news of a section's collapse that a reload told, and the window stayed where it was; on 1047,
// 1048, 1157, 1160 and 1175 the client scrolled from inside the news of a dragged row's switch,
// and the window kept the neighbour at the row's old place as the held one; on 1023 the walk
// checked the window halfway through a drag while the client's slides, each begun from inside
// the end of the one before, still ran; on 14, 1264, 1296 and 1481 the client reloaded from inside
// its answer for a cell of a row the window took in as a hover's expansion ended, and the window
// grew on below the view to the held row's old place; on 1439 the client scrolled from inside the
// news of an edit a scroll's step ended, and the step went on with a window laid out again; on
// 1254, 1458 and 2266 an edit ended untold while a client reload waited for a jump's step; on 2014
// an edit began in a cell a scroll from inside the tap's news had sent to the pool; on 1362, 2007,
// 2090, 2337, 2452, 2605 and 2714 a held row came out of the section the client collapsed under
// it with its cells see-through; on 1230 the client scrolled back inside the content after a
// fling a collapse had left past its end, and the window slid only one way; on 4278 and 4639 the
// client dropped sections from inside the news of a switch as a hover's expansion walked the held
// row into its section, and the grid asked the client for the rows of a section it no longer had;
// on 4044 the client collapsed a section from inside the news of an edit a long press ended, the
// drag took no direction while the section slid, and the walk checked the pressed row, which the
// grid keeps under the finger then, as if it were not held; on 1974 and 2990 the client reloaded
// from inside its answer for a cell of a line a drag step took in to find the held line's
// neighbour, and the step switched the held line with a cell the reload had taken back; on 2454
// and 4951 a layout pass (at the end of a slide the client began from inside the news of an edit
// a press ended) put the last drag's row under a finger that had picked nothing up; on 1922 the
// client reloaded from inside its answer for a cell of the row after a hovering row, and the walk
// into the expanded section went on switching the held row in the window the reload laid out; on
// 2672, 7539 and 7693 a cell whose edit the client ended as it began kept its input taking touches,
// and a fling's tap gave it the keyboard without the grid's edit; on 2237 the client scrolled
// a column out of the window from inside the news that its resize began, the resize loaded cells
// of it into the window's rows, and a later column switch exchanged the wrong cells; on 1336, 1411,
// 2872, 2895, 5403 and 5702, as on 4044, the pressed row followed the finger with no direction
// taken; on 2356 and 4761 the client scrolled from inside the news of a resize's start, and the
// resize made cells of its column, then out of the window, which stayed filed with their rows and
// took a held row's switch for another's; on 5492 a row a press picked up as on 1336, which
// followed the finger with no direction taken, stayed where the finger left it after the lift;
// on 4669, 9403, 10458 and 11681 the client collapsed the section of a cell being edited (from
// inside the news that a resize began, on 9403), the walk expanded it again while the edited cell
// slid away, and a reload, held, ended the edit in another cell loaded for its place meanwhile,
// so that the edit ended untold when the collapse let the edited cell go; on 12730, 16081 and
// 16436 the walk's own client crashed the program: it picked where a section arrives before ending
// the edit, from inside whose news it dropped sections, and put the new one past the end; on 13134
// and 13791 the client collapsed a section from inside the news of a column drag's scroll, a
// reveal scroll set out from the offset the slide left past the new end, and the walk checked the
// offset while that scroll, on its way back inside, had a frame left; on 13541 the client
// scrolled from inside the news of an edit a column's reload ended, and the window stayed laid out
// around the offset before; on 20400 the client dropped sections and reloaded from inside the news
// of the edit a tap on a section's header ended, and the tap toggled the section at the header's
// old index, asking the client for the rows of a section its data no longer had; on 20006 and
// 21228 the walk collapsed the section of a held column's cell while the column switched at the
// grid's edge, the client expanded it again from inside a callback (a scroll's news, a row's
// style), the drag loaded the held cell again alone in a row the window had not taken in, and the
// next switch left that cell at the column it had passed; on 39982 the client collapsed a held
// row's section from inside the news of its switch, which let the row's cells go, and reloaded
// from inside its answer for a cell the drop loaded again at the lift: that cell and the ones the
// drop loaded after it stayed on screen in the collapsed section; on 43941 the client collapsed a
// held row's section from inside a callback while the row hovered over a collapsed header, and
// reloaded from inside its answer for the held row's style, which the switch into the expanded
// section asked for: the switch went on with the cells of the data before, and the reloaded
// section's cells took each other's places; on 61859 the client changed its data and reloaded
// while a section collapsed, the reload ended an edit before the collapse held it, and a section
// collapse the client asked for from inside the edit's news ran at once, on the counts the grid
// showed, asking for the styles of rows the client had dropped; on 900033 the client dropped a
// section from inside a finger scroll's news while a column was held, and its reload, run once
// the scroll was done, ended the drag by taking the shade off the held column's cells, loading
// one the window did not hold in the section the data no longer had. Once the client also gave the
// grid new frames, froze rows, asked for layout passes, reloaded single lines and scrolled
// animated from inside callbacks: on 804025 (and on 9403 among the fixed ones) the client grew a
// column's style and reloaded the column from inside a drag's news, a switch meanwhile measured
// every column again from the styles, and the reload found no change ("content size 2096 x 1974,
// not 2151 x 1974"); on 800276 the held row's cells kept their places across the drag while the
// client resized a column before them; on 812134 a row the client reloaded next to the held row
// was placed against the held row's cells under the finger; on 812176 the client froze rows from
// inside a question the edit a press ended asked, and the layout pass put the pressed row at the
// last drag's distance from the finger; on 861123 a column the client reloaded wider moved every
// cell after it but the held column's cell in an empty section's placeholder row, which no finger
// carries ("the cell {c:11,r:0,s:0} is at (1165.35, 31.5, 224 x 0), not (1122.35, 31.5, 224 x 0)");
// on 860110 the client shrank a row of a section not yet in sight and reloaded it from inside the
// news of an edit's start, a scroll waiting from the tap's news ran first and made the section,
// measuring the row at its new height, and the reload found no change ("content size 2678 x
// 5357.5, not 2678 x 5339.5");
// on 850038, 860950 and 870871 a reload (held for a section's slide, or ending a collapse) ended an
// edit, the client reloaded from inside its answer for the row count the grid asked to know
// whether the edited place was still there, and the grid told of the edit's end with the column
// count it held, at a column the client no longer had ("reload threw std::out_of_range: ... __n
// (which is 17) >= this->size() (which is 5)"); on 880991 and 881241 the end, waiting for the
// client's reload held for a section's slide, was told after the client had added a section
// meanwhile, at the edited row's old place ("an edit begun on row id 83 was reported for
// {c:2,r:0,s:0} (row id 280)"); on 862157 a drag's press ended an edit, the client scrolled from
// inside that news and laid the grid out from inside the scroll's, the pressed row followed the
// still finger down the content with no direction taken, and it stayed there once the drag took
// the column ("the cell {c:0,r:6,s:2} is at (1.5, 440.776, 116.5 x 18), not (1.5, 435.5, 116.5 x
// 18)"); on 863036 the client, told that a column's reload had ended an edit, scrolled to a place
// inside the content as it was before the reload narrowed it, and the scroll, run once the reload
// returned, left the offset past the new end ("offset (232.125, 475.185) outside the content").
// VX_GRID_CALLBACK_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED, VX_GRID_HAND_STEPS=m gives each m
// steps (default 150); VX_GRID_FIRST_SEED alone walks as many fresh seeds as there are fixed ones.
TEST_F(LatticeGridCallbackWalkTest,
    EveryStepOfAHandWhoseClientCallsBackFromInsideItsCallbacksLeavesEveryCellWhereItBelongs)
{
    m_meetings = true;
    m_threeEvents = true;
    m_heldReloads = true;
    auto seeds = seedsToWalk("VX_GRID_CALLBACK_SEEDS",
        { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 1000, 1004, 1012, 1016,
            1023, 1024, 1028, 1047, 1048, 1070, 1088, 1123, 1157, 1160, 1175, 1230, 1231, 1254, 1264, 1296, 1332, 1336,
            1362, 1411, 1439, 1458, 1481, 1922, 1974, 2007, 2014, 2090, 2237, 2266, 2337, 2356, 2452, 2454, 2605, 2672,
            2714, 2872, 2895, 2990, 4044, 4278, 4639, 4669, 4761, 4951, 5403, 5492, 5702, 7539, 7693, 9403, 10458,
            11681, 12730, 13134, 13541, 13791, 16081, 16436, 20006, 20400, 21228, 39982, 43941, 61859, 800276, 804025,
            812134, 812176, 850038, 860110, 860950, 861123, 862157, 863036, 870871, 880991, 881241, 900033 });
    walkSeeds(seeds);
    // The call-backs of every kind were made.
    for (const char* kind :
        { "reload", "collapse", "scroll", "select", "frame", "freeze", "layout", "reload a line", "animated scroll" })
        EXPECT_GT(m_callBacks[kind], 0) << kind;
    // Each callback the walk's client answers was reached (a walk of a few seeds may miss some).
    if (seeds.size() < 50)
        return;
    for (const char* callback : { "numberOfCols", "numberOfSections", "rowsIn", "cellFor", "rowStyle", "shouldSelect",
             "willSelect", "didSelect", "shouldDeselect", "willDeselect", "didDeselect", "willSelectRow",
             "didSelectRow", "shouldCollapse", "willCollapse", "didCollapse", "shouldExpand", "willExpand", "didExpand",
             "didScroll", "rowSwitched", "colSwitched", "willEndReorderingRow", "didEndReorderingRow",
             "willEndReorderingColumn", "didEndReorderingColumn", "willBeginResizing", "didResize", "didEndResizing",
             "willBeginEditing", "didFinishEditing" })
        EXPECT_GT(m_told[callback], 0) << callback << " was never reached";
}
