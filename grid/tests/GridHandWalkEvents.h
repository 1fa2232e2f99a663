#pragma once

#include "grid/tests/GridHandWalkModel.h"

#include <algorithm>

// What a hand and a client do to the grid in the hand walks: fingers on cells and headers, turns
// of the device, edits, sections collapsing and expanding, the data changing, and several of
// these in one run-loop turn or while a section animates or a reload is held.
class LatticeGridHandWalkEvents : public LatticeGridHandWalkModel {
protected:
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
    Turn randomTurn(std::mt19937& r) { return static_cast<Turn>(pick(r, 3)); }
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
            sectionArrives(r, at, count, what);
        } else {
            changeDataAndReload(r, what);
        }
    }

    // A section of `count` new rows arrives at index `at` of the client's data, and it reloads.
    // The rows after it move to new coordinates, which the grid learns only from the reload, and
    // an edit the reload ended would be reported by the coordinate the grid held: the client
    // ends an edit in progress first, as a client moving its rows must. A client that changes its
    // data from inside the news of that end may have dropped sections: the new one then arrives
    // at the end of the sections left, as `at` may lie past it.
    void sectionArrives(std::mt19937& r, uint32_t at, int32_t count, std::ostream& what)
    {
        m_grid->cancelEditing();
        at = std::min(at, static_cast<uint32_t>(m_client->rowsPerSection.size()));
        what << "a section of " << count << " rows arrives at " << at << ", reload";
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
};
