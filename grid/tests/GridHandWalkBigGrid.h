#pragma once

#include "grid/tests/GridHandWalkEvents.h"

// The big-grid walk's turns: on two sections of many rows a client reload leaves rows to be
// measured again a step a frame, events arrive while the steps are pending, and frames then
// pass one at a time, each checked, until every row is measured.
class LatticeGridHandWalkBigGrid : public LatticeGridHandWalkEvents {
protected:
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
                sectionArrives(r, at, count, what);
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
};
