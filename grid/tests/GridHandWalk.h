#pragma once

#include "grid/tests/GridHandWalkBigGrid.h"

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
class LatticeGridHandWalkTest : public LatticeGridHandWalkBigGrid {
protected:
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
            // switched) may have its section still sliding, and so may a slide a client began
            // from inside a callback, and the slides it begins from inside each one's end: the
            // window waits for the layout pass at the last slide's end, and the check of the
            // window waits for it too (as long as a step's end waits), the finger still down. The
            // count of collapsed sections holds meanwhile.
            const auto& rowsNow = m_client->rowsPerSection;
            if (grid->aSectionIsCollapsing() && m_client->columns > 0
                && grid->numberOfSections() == static_cast<int32_t>(rowsNow.size())) {
                std::vector<std::string> sliding;
                collapsedCountProblems(grid, rowsNow.size(), sliding);
                for (const auto& fault : sliding)
                    m_model.faults.push_back("while a section slides: " + fault);
            }
            waitForSlidesToEnd();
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
            // A client calling back from inside the toggle's news may have changed its data: the
            // section may be gone.
            bool sectionRemains = s < m_model.rowIds.size();
            if (reload == 0 && !m_model.columnIds.empty()) {
                auto c = static_cast<int32_t>(pick(r, static_cast<uint32_t>(m_model.columnIds.size())));
                auto width = static_cast<float>(30 + pick(r, 170));
                m_model.columnStyles[m_model.columnIds[static_cast<size_t>(c)]]->setSize(width);
                what << "column " << c << " becomes " << width << " wide, reload it";
                grid->reloadColsAtIndices(Value::array({ Value(c) }));
            } else if (reload == 1 && sectionRemains && !m_model.rowIds[s].empty()) {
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
                waitForSlidesToEnd();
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
};
