#pragma once

#include "foundation/Value.h"
#include "grid/GridForward.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridClientAsks.h"
#include "grid/LGridColumnResize.h"
#include "grid/LGridColumnResizeHost.h"
#include "grid/LGridDirectionLock.h"
#include "grid/LGridEdit.h"
#include "grid/LGridEditHost.h"
#include "grid/LGridLayerHost.h"
#include "grid/LGridLineDrag.h"
#include "grid/LGridPaneScrolling.h"
#include "grid/LGridReloadProgress.h"
#include "grid/LGridRemeasuring.h"
#include "grid/LGridRow.h"
#include "grid/LGridRunningSums.h"
#include "grid/LGridScrollPosition.h"
#include "grid/LGridSectionAnimationGate.h"
#include "grid/LGridSectionHost.h"
#include "grid/LGridSelectionRecord.h"
#include "uikit/UIScrollView.h"

class UITapGestureRecognizer;
class UILongPressGestureRecognizer;
class UIGestureRecognizer;

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

class NSNotification;
class UIColor;
class UIImage;
class UIImageView;
class LGridMultiTouchRecognizer;
class LGridReorderArrow;
class LGridViewTinter;
class LatticeGridWindowAxis;

enum LGridSelectionMode : int32_t {
    LGridSelectionModeSingleCell = 0,
    LGridSelectionModeMultipleCells = 1,
    LGridSelectionModeSingleRow = 2,
    LGridSelectionModeMultipleRows = 3,
    LGridSelectionModeNone = 4,
};

// The grid view: a scroll view that shows a grid of cells split into sections, with frozen rows
// at the top and frozen columns at the left, drawn in four panes that scroll together (its own
// scrolling is off). It asks its data source and delegate everything through its
// data-source/delegate manager, keeps cells loaded only for its visible window, and recycles the
// cells that leave it into the shared pools. Every layout pass reloads the window from its
// anchor. Programming errors raise "LatticeGridsException" through LatticeGridLog.
//
// Its line drag and its column resize reach it only through the interfaces of what each needs
// (the drag's window, geometry, cells and gesture: LGridDragWindow, LGridDragGeometry,
// LGridDragCells, LGridDragGesture; the resize's LGridColumnResizeHost), which it implements,
// and its client only through the asks it keeps for them (LGridClientAsks), which pass its
// data-source manager's door. So do the window's parts: its cells, sections, panes and edit reach
// it only through the interfaces of what each needs (LGridCellHost, LGridSectionHost,
// LGridLayerHost, LGridEditHost), and the client's data through the door's answers (LGridCounts,
// LGridStyles, LGridSections), which the manager implements privately, so that no cast of them
// reaches it. The manager is the grid's own: no accessor hands it out (the tests' seam, a friend,
// reaches it).
//
// Main thread only. The data source and the delegate are weak links.
class LatticeGrid : public UIScrollView,
                    public UIScrollViewDelegate,
                    private LGridDragWindow,
                    private LGridDragGeometry,
                    private LGridDragCells,
                    private LGridDragGesture,
                    private LGridColumnResizeHost,
                    private LGridCellHost,
                    private LGridSectionHost,
                    private LGridLayerHost,
                    private LGridEditHost {
    VX_OBJECT(LatticeGrid, UIScrollView)
    // The tests' and benchmarks' way to the grid's data-source manager and to the interfaces its
    // parts reach it through, which nothing else reaches.
    friend class LatticeGridTestSeam;

public:
    static constexpr uint32_t NSNotFound = 2147483647u;

    explicit LatticeGrid(Passkey key)
        : UIScrollView(key)
    {
    }
    ~LatticeGrid() override;
    static Ref<LatticeGrid> initWithFrame(CGRect frame);
    static Ref<LatticeGrid> init() { return initWithFrame(CGRectZero); }
    static std::string getInfo();

    // Data source and delegate.
    Ref<LGridDataSource> dataSource() const;
    void setDataSource(const Ref<LGridDataSource>& dataSource);
    Ref<LGridDelegate> delegate() const;
    void setDelegate(const Ref<LGridDelegate>& delegate);
    void setZoomDelegate(UIScrollViewDelegate* delegate, Weak<NSObject> owner);
    // What the grid's cells, their arrows and its sections ask of the client and tell it: the only
    // way they reach it, through the data-source manager's door.
    LGridCellClient& cellClient() final { return m_clientAsks; }

    // Cells.
    Ref<LGridCell> dequeueReusableCellWithIdentifier(const std::optional<std::string>& identifier);
    Ref<LGridCell> visibleCellAtColAndRow(int32_t column, LGridRow row)
    {
        return visibleCellAtColAndRowPrivate(column, row, false);
    }
    Ref<LGridCell> visibleCellAtColAndRowPrivate(int32_t column, LGridRow row, bool isPrivate) final;
    Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) final;
    void editOfCellEnded(const Ref<LGridTextInputCell>& cell) final;
    // Tells the client an edit of `place` ended with `text` typed, once the client may be asked
    // whether its data still has the place (`afterReload`: the client's reload was run, or is
    // held for a section's slide, for which the end does not wait).
    void tellEditEnded(
        const Ref<LGridTextInputCell>& cell, const Ref<LGridCoord>& place, std::string text, bool afterReload);
    Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) final;
    std::vector<Ref<LGridCellStyle>> unselectedStyleHierarchyForCell(const Ref<LGridCell>& cell) final;
    bool poolDequeCalled() const { return m_poolDequeCalled; }
    // The client is asked for the cell at `place` (nil once answered): a cell it dequeues then is
    // the idle one that last stood there when there is one, so that a reload hands each cell in
    // sight what it shows already and none is drawn again for nothing.
    void cellAskedAt(const Ref<LGridCoord>& place)
    {
        m_poolDequeCalled = false;
        m_placeAsked = place;
    }

    // Reload and redraw. The lists hold boxed rows (NSValue_LGridRow::valueWithRow) or column
    // numbers; other entries are logged and skipped.
    void reload() { reloadInternal(false); }
    void reloadRows(const Value& rows);
    void reloadColsAtIndices(const Value& columns);
    void redrawRows(const Value& rows);
    void redrawColsAtIndices(const Value& columns);
    void setNeedsDisplay();

    // Counts.
    int32_t numberOfColumns() final;
    int32_t numberOfSections() final;
    uint32_t numberOfRowsForSection(int32_t section) final { return numberOfRowsForSectionPrivate(section, false); }
    uint32_t numberOfRowsForSectionPrivate(int32_t section, bool isPrivate);

    // Frozen rows and columns, validity.
    bool rowIsFrozen(LGridRow row);
    bool colIsFrozen(int32_t column) const { return static_cast<uint32_t>(column) < m_numberOfFrozenColumns; }
    LGridRow lastFrozenRow() final;
    void freezeRowsAboveAndIncludingRow(LGridRow row);
    void freezeColsToTheLeftOfAndIncludingIndex(int32_t index)
    {
        setNumberOfFrozenColumns(static_cast<uint32_t>(index + 1));
    }
    bool rowIsValidAndVisible(LGridRow row, bool visible);
    bool colIsValidAndVisible(int32_t column, bool visible);
    bool cellCoordIsValidAtColAndRow(int32_t column, LGridRow row);
    uint32_t numberOfFrozenRows() const final { return m_numberOfFrozenRows; }
    void setNumberOfFrozenRows(uint32_t count);
    uint32_t numberOfFrozenColumns() const final { return m_numberOfFrozenColumns; }
    void setNumberOfFrozenColumns(uint32_t count);
    uint32_t innerNumberOfFrozenRows() const { return m_innerNumberOfFrozenRows; }
    uint32_t innerNumberOfFrozenColumns() const final { return m_innerNumberOfFrozenColumns; }

    // Visible window.
    std::vector<int32_t> visibleColumnIndexes() const final { return m_visibleColIndexes; }
    std::vector<LGridRow> visibleRows() { return visibleRowsPrivate(false); }
    std::vector<LGridRow> visibleRowsPrivate(bool isPrivate) final;
    int32_t numberOfVisibleCols() const { return static_cast<int32_t>(m_visibleColIndexes.size()); }
    int32_t firstVisibleColumnIndex() const final;
    int32_t lastVisibleColumnIndex() const;
    LGridRow firstVisibleRow() const final;
    LGridRow lastVisibleRow() const final;
    int32_t firstVisibleSectionIndex() const { return firstVisibleRow().section; }
    int32_t lastVisibleSectionIndex() const { return lastVisibleRow().section; }
    LGridRow firstVisibleNonFrozenRowAndVisibleIndex(int32_t* position);
    LGridRow firstVisibleNonFrozenRow() final { return firstVisibleNonFrozenRowAndVisibleIndex(nullptr); }
    int32_t firstVisibleNonFrozenColumnIndexAndVisibleIndex(int32_t* position) const;
    int32_t firstVisibleNonFrozenColumnIndex() const final
    {
        return firstVisibleNonFrozenColumnIndexAndVisibleIndex(nullptr);
    }
    bool allSectionsAreCollapsed();
    float widthOfVerticalGridLineAtIndex(uint32_t column);
    float widthOfLeftBorder() const final;

    // Edge tests and passes of the visible window. Rows and columns share one routine per
    // step, told the direction; the near edge is the top or left one, the far edge the bottom
    // or right one.
    enum class WindowAxis : uint8_t { Rows, Columns };
    enum class WindowEdge : uint8_t { Near, Far };
    // A line (row or column) at the edge lies wholly outside the view and is not the last one
    // after the frozen lines.
    bool lineNeedsRemoved(WindowAxis axis, WindowEdge edge);
    // The shown line beyond the edge, when the line at the edge is in sight.
    std::optional<LGridRow> lineToAddInSight(WindowAxis axis, WindowEdge edge);
    // The shown line beyond the edge that is neither frozen nor in the window already; a column
    // comes back in a row record's index (section 0).
    std::optional<LGridRow> lineToAdd(WindowAxis axis, WindowEdge edge);
    // Take out or put in one line at the edge; false when there is none to take or put.
    bool removeLine(WindowAxis axis, WindowEdge edge);
    bool addLine(WindowAxis axis, WindowEdge edge);
    // Puts in the line lineToAdd found at the edge, and then runs a client reload asked for
    // meanwhile (addLineAtNow puts it in).
    void addLineAt(WindowAxis axis, WindowEdge edge, LGridRow line);
    void addLineAtNow(WindowAxis axis, WindowEdge edge, LGridRow line);
    // Drops the lines that left the view at `leaving` and loads those that entered it at the
    // other edge. Every turn of its loops takes out or puts in one line, so it ends.
    void slideWindow(WindowAxis axis, WindowEdge leaving);
    // After a jump that leaves the loaded lines out of sight, drops every non-frozen line but a
    // held one (which stays under the finger) and loads the one line at the new offset, so that the edge passes grow
    // the window from there instead of loading every line in between. Answers whether it did.
    bool reanchorIfOutOfSight(WindowAxis axis);
    // The scroll callback's passes for one direction.
    void manageEdgeCells(WindowAxis axis);
    void removeRowsFromTopAddToBottomIfNeeded();
    void removeRowsFromBottomAddToTopIfNeeded();
    void removeColsFromLeftAddToRightIfNeeded();
    void removeColsFromRightAddToLeftIfNeeded();
    void addNewBottomRowToGrid();
    void addNewTopRowToGrid();
    void addNewRightColumnToGrid();
    void addNewLeftColumnToGrid();
    void manageTopAndBottomEdgeCells();
    // A reload after the content shrank brings an offset past its end back to the end.
    void keepContentOffsetInsideContent();
    void manageLeftAndRightEdgeCells();
    // The sections whose header band is in sight (those heading frozen rows, then those under
    // the visible part of the content), ascending.
    std::vector<int32_t> sectionsWithHeadersInSight();
    // Puts the headers of `sections` in their panes and takes those of the sections shown
    // before and not now out; with `regenerate` the headers already shown are framed and
    // titled again, without it they are left alone. Sections out of sight cost nothing.
    // The headers of the sections after `slidingBelow` are placed `from` points lower than
    // the tops of their sections (higher when negative).
    void showSectionHeaders(const std::vector<int32_t>& sections, bool regenerate,
        int32_t slidingBelow = std::numeric_limits<int32_t>::max(), double from = 0);
    // Before the sections after `section` slide to where the section heights now put them,
    // starting `from` points lower (higher when negative): puts in their panes, where the slide
    // starts, the headers in sight at some moment of the slide. The relayout after the slide
    // takes out those that left the sight.
    void showSectionHeadersForSlideBelow(int32_t section, double from) final;
    // After a scroll: the headers that came into sight are shown, those that left taken out.
    void showSectionHeadersInSight();
    void tidyRowAndColEdges() final;
    // Line `line` of `axis` (a column index held in the index) changed its size by `delta` after
    // the client reloaded it: every loaded line after it moves by the change (for a row, the
    // section headers shown below it too), the content size follows and the window takes the
    // lines that came into sight and drops those that left it.
    void lineSizeChangedBy(WindowAxis axis, LGridRow line, double delta);
    void removeSectionFromVisibleRows(int32_t section) final;

    // Sections.
    bool sectionIsValidWithIndex(uint32_t index) final;
    void assertSectionIndexValid(uint32_t index);
    void setSectionAtIndexAsCollapsed(uint32_t index, bool collapsed)
    {
        setSectionAtIndexAsCollapsedQueueIfInvalid(index, collapsed, true);
    }
    void setSectionAtIndexAsCollapsedQueueIfInvalid(uint32_t index, bool collapsed, bool queueIfInvalid);
    // While a client reload is held for a section animation: what the grid shows, and no for a
    // section it does not show.
    bool sectionAtIndexIsCollapsed(uint32_t index);
    Ref<LGridSection> firstUncollapsedSection() final;
    Ref<LGridSection> lastUncollapsedSection() final;
    bool rowIsInLastUncollapsedSection(LGridRow row);
    // While a section collapses or expands the grid is busy: a client reload waits for the end
    // of the animation (it is logged and run then), and the panes take no touches.
    bool aSectionIsCollapsing() const final { return m_sectionAnimationGate.animating(); }
    // The one place asked whether the grid may ask its client for data now.
    const LGridSectionAnimationGate& sectionAnimationGate() const { return m_sectionAnimationGate; }
    // Whether the grid may ask its client for data, or tell it of a change, now: not while a
    // client reload is held for a section animation, nor while one asked for from a callback of
    // the reload running waits for it (the client's data may have changed meanwhile either way).
    bool mayAskClient() const final
    {
        return m_sectionAnimationGate.mayAskClient() && !m_reloadProgress.clientReloadWaits();
    }
    // One operation of the grid's that may call out to its client (see LGridReloadProgress): the
    // calls the client asks for from inside it run, in the order asked, once the outermost
    // operation returns (not when it ends by an exception).
    class Operation {
    public:
        explicit Operation(LatticeGrid& grid);
        ~Operation() noexcept(false);
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        LatticeGrid& m_grid;
        std::shared_ptr<NSObject> m_protected;
        int m_exceptions;
    };
    [[nodiscard]] Operation operation() { return Operation(*this); }
    // The data-source manager calls out to the client from the first call to the second.
    void clientCallOutBegan() { m_reloadProgress.callOutBegan(); }
    void clientCallOutEnded() { m_reloadProgress.callOutEnded(); }
    // A section animation starts: the grid is busy until the last one running has ended.
    void sectionAnimationWillStart() final;
    // A section animation ended (`ran` false: it was refused before it began). Whatever happened to
    // the section meanwhile, the grid lays itself out again; when no other animation runs it
    // takes touches again and runs the client reload that waited, if any.
    void sectionAnimationDidEnd(bool ran) final;
    // A section's collapse (or expansion, `expanded`) ended: the delegate is told once the client
    // may be asked (a client reload waiting runs first), if the client's data has the section.
    void sectionToggleEnded(uint32_t index, bool expanded) final;
    // The sections the data has that are collapsed, as the section objects say: a section counts
    // from the start of its collapse until the start of its expansion.
    uint32_t numberOfSectionsCollapsed() const;

    // Stepping from row to row.
    LGridRow findRowAfterRow(LGridRow row) final;
    LGridRow findRowBeforeRow(LGridRow row) final;
    LGridRow findRowAfterRowIgnoringCollapsedSections(LGridRow row, bool ignoring) final;
    LGridRow findRowBeforeRowIgnoringCollapsedSections(LGridRow row, bool ignoring) final;

    // Zoom: the grid does not zoom.
    void setMinimumZoomScale(float scale);
    void setMaximumZoomScale(float scale);
    Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override { return m_masterContent; }

    // Keyboard: while a text cell is edited the grid keeps it clear of the keyboard (see LGridEdit,
    // which the keyboard's notifications reach through these).
    // A keyboard shows or hides: no pane scrolls under it (see LGridPaneScrolling), and an edit
    // makes room for its cell or gives the room back.
    void keyboardWillShow(const Ref<NSNotification>& notification);
    void keyboardWillHide(const Ref<NSNotification>& notification);
    bool keyBoardIsShowing() const { return m_edit.keyboardShowing(); }

    Ref<UIView> hitTest(CGPoint point, const Ref<UIEvent>& event) override;

    // Orientation.
    void handleOrientationNotification(const Ref<NSNotification>& notification);
    void orientationChanged();
    int32_t orientationChangeCount() const { return m_orientationChangeCount; }

    // Properties.
    const Ref<LGridLineStyle>& defaultGridLineStyle() const { return m_defaultGridLineStyle; }
    void setDefaultGridLineStyle(const Ref<LGridLineStyle>& style);
    const Ref<LGridBorderStyle>& defaultBorderStyle() const final { return m_defaultBorderStyle; }
    void setDefaultBorderStyle(const Ref<LGridBorderStyle>& style) { m_defaultBorderStyle = style; }
    const Ref<LGridSectionHeaderStyle>& defaultSectionHeaderStyle() const { return m_defaultSectionHeaderStyle; }
    void setDefaultSectionHeaderStyle(const Ref<LGridSectionHeaderStyle>& style)
    {
        m_defaultSectionHeaderStyle = style;
    }
    const Ref<LGridColRowStyle>& defaultRowStyle() const { return m_defaultRowStyle; }
    void setDefaultRowStyle(const Ref<LGridColRowStyle>& style);
    const Ref<LGridColRowStyle>& defaultColumnStyle() const { return m_defaultColumnStyle; }
    void setDefaultColumnStyle(const Ref<LGridColRowStyle>& style);
    void privateSetDefaultRowStyle(const Ref<LGridColRowStyle>& style);
    void privateSetDefaultColStyle(const Ref<LGridColRowStyle>& style);
    std::optional<float> minimumRowHeight() const;
    void setMinimumRowHeight(std::optional<float> height);
    std::optional<float> minimumColWidth() const;
    void setMinimumColWidth(std::optional<float> width);
    const Ref<LGridCellStyle>& defaultSelectedCellStyle() const final { return m_defaultSelectedCellStyle; }
    void setDefaultSelectedCellStyle(const Ref<LGridCellStyle>& style) { m_defaultSelectedCellStyle = style; }
    bool enableBlending() const { return m_enableBlending; }
    void setEnableBlending(bool enable);
    bool blendLayeredStyleBackgroundColors() const;
    void setBlendLayeredStyleBackgroundColors(bool blend);
    bool blendLayeredStyleTextColors() const;
    void setBlendLayeredStyleTextColors(bool blend);
    bool rowStylesTakePriority() const final { return m_rowStylesTakePriority; }
    void setRowStylesTakePriority(bool v) { m_rowStylesTakePriority = v; }
    int32_t linesOnTop() const { return m_linesOnTop; }
    void setLinesOnTop(int32_t v) { m_linesOnTop = v; }
    int32_t selectionMode() const { return m_selectionMode; }
    void setSelectionMode(int32_t mode) { m_selectionMode = mode; }
    bool preventSingleRowDeselection() const { return m_preventSingleRowDeselection; }
    void setPreventSingleRowDeselection(bool v) { m_preventSingleRowDeselection = v; }
    bool directionalLockAllowDiagonalPanning() const { return m_directionLock.allowsDiagonalPanning(); }
    void setDirectionalLockAllowDiagonalPanning(bool v) { m_directionLock.setAllowsDiagonalPanning(v); }
    int32_t defaultPermittedDragDirection() const final { return m_defaultPermittedDragDirection; }
    void setDefaultPermittedDragDirection(int32_t direction);
    bool canReorderColsViaLongPress() const;
    void setCanReorderColsViaLongPress(bool v);
    bool canReorderRowsViaLongPress() const;
    void setCanReorderRowsViaLongPress(bool v);
    bool holdToReorderEnabled() const { return m_holdToReorderEnabled; }
    void setHoldToOrderEnabledAppropriately();
    int32_t singleTapEventMask() const { return m_singleTapEventMask; }
    void setSingleTapEventMask(int32_t mask) { m_singleTapEventMask = mask; }
    int32_t doubleTapEventMask() const { return m_doubleTapEventMask; }
    void setDoubleTapEventMask(int32_t mask);
    // Whether the first layout pass waits one run-loop turn (and the data is not asked for until
    // then): the setting applies to the first load alone, until the deferred pass begins or a
    // reload has laid the window out.
    bool deferredLayout() const { return m_deferredLayout && m_initialLoad; }
    void setDeferredLayout(bool v) { m_deferredLayout = v; }
    // Whether the grid has yet to lay out its window for the first time.
    bool initialLoad() const { return m_initialLoad; }
    bool blendsDelegateRowStylesWithDefaultRowStyle() const { return m_blendsDelegateRowStylesWithDefaultRowStyle; }
    void setBlendsDelegateRowStylesWithDefaultRowStyle(bool v) { m_blendsDelegateRowStylesWithDefaultRowStyle = v; }
    bool ignoresDelegateColStylesForFirstRow() const { return m_ignoresDelegateColStylesForFirstRow; }
    void setIgnoresDelegateColStylesForFirstRow(bool v) { m_ignoresDelegateColStylesForFirstRow = v; }
    bool userSetDefaultColStyle() const { return m_userSetDefaultColStyle; }
    bool userSetDefaultRowStyle() const { return m_userSetDefaultRowStyle; }
    std::optional<float> initialDefaultColWidth() const { return m_initialDefaultColWidth; }
    std::optional<float> initialDefaultRowHeight() const { return m_initialDefaultRowHeight; }
    const Ref<LGridColourBlender>& backgroundColorBlender() const { return m_backgroundColorBlender; }
    const Ref<LGridColourBlender>& textColorBlender() const { return m_textColorBlender; }
    void observeValueForKeyPath(
        const std::string& keyPath, const Ref<NSObject>& object, const Value& change, void* context) override;

    // Deferred work until the grid is valid.
    const Ref<LGridBlockQueue>& delayUntilReloadQueue() const { return m_delayUntilReloadQueue; }

    // Selection. The record holds the selected coordinates, the most recent last; a selected
    // row is recorded as one entry standing for each of its columns. Callback levels: 0 asks
    // the should-callback and sends will and did, 1 sends will and did, 2 sends nothing.
    void recordGridCoordAsSelected(const Ref<LGridCoord>& coord, bool selected) final;
    Ref<LGridCoord> selectedGridCoord() const final;
    bool isCoordSelected(const Ref<LGridCoord>& coord) const;
    bool isRowSelected(LGridRow row) const;
    // Every selected coordinate (a selected row's one per column), in record order.
    std::vector<Ref<LGridCoord>> selectedCellGridCoords() const;
    // The recorded cells of column a move to column b and those of b to a (a column dragged).
    void switchSelectedColumns(int32_t a, int32_t b) { m_selection.switchColumns(a, b); }
    std::vector<LGridRow> selectedRowList() const;
    // The rows as boxed values, each once, in the order of their first recorded coordinate.
    Value selectedRows() const;
    Ref<LGridCell> selectedCell();
    void setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(
        LGridRow row, bool selected, bool animated, int32_t level, bool queueIfInvalid);
    void setRowAsSelectedAnimated(LGridRow row, bool selected, bool animated)
    {
        setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(row, selected, animated, 1, true);
    }
    // Entries that are not boxed rows are logged and skipped.
    void setSelectedRowsAnimated(const Value& rows, bool animated);
    void setSelectedRows(const Value& rows) { setSelectedRowsAnimated(rows, false); }
    void clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
        bool animated, int32_t level, bool queueIfInvalid);
    void clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
        bool animated, int32_t level, bool queueIfInvalid);
    void clearAllSelectedCellsWithAnimation(bool animated)
    {
        clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(animated, 1, true);
    }
    void clearRowFromRecordedSelectedGridCoords(LGridRow row);
    // Whether a selection call waits for the data (queued when asked, dropped if not): the grid
    // has no data source, or a client reload waits.
    bool selectionWaitsForData() const;
    // The cells of `row` that are loaded (none when its section is collapsed), in column order.
    std::vector<Ref<LGridCell>> loadedCellsOfRow(LGridRow row);
    void handleSelectionEventOnCell(const Ref<LGridCell>& cell) final;
    bool cellStandsFor(const Ref<LGridCell>& cell, const Ref<LGridCoord>& coord) const final;
    void handleEditEventOnCell(const Ref<LGridCell>& cell) final;
    // Ends the edit in progress, if any, reported to the delegate.
    void cancelEditing() final { m_edit.cancel(); }
    void setUpGestureRecognizers();
    void cancelGestures() final;
    // A single or double tap in progress, or one waiting for its second tap, ends unrecognised.
    void cancelTaps();

    // Taps. Gesture types: 0 single tap, 1 double tap, 2 long press. Event mask bits: 1 sends a
    // selection event, 2 an edit event (selection first).
    bool canSelectViaSingleTap() const;
    void setCanSelectViaSingleTap(bool enabled);
    bool canEditCellsViaDoubleTap() const;
    void setCanEditCellsViaDoubleTap(bool enabled);
    const Ref<LGridDoubleTapGestureRecognizer>& doubleTapToEdit() const { return m_doubleTapToEdit; }
    const Ref<UITapGestureRecognizer>& singleTapToSelect() const { return m_singleTapToSelect; }
    const Ref<UILongPressGestureRecognizer>& holdToReorder() const final { return m_holdToReorder; }
    // Replaces the long press that drives reordering: the old one leaves the grid, the new one
    // is attached to it with the reorder action and enabled as the drag permissions say.
    void setHoldToReorder(const Ref<UILongPressGestureRecognizer>& recognizer);
    // Taps act only when recognised: a cancelled double tap (see handleTenativeSingleTap) sends
    // its action too, and must not count as a tap.
    void handleSingleTap(const Ref<UIGestureRecognizer>& recognizer);
    void handleDoubleTap(const Ref<UIGestureRecognizer>& recognizer);
    void handleTenativeSingleTap(const Ref<UIGestureRecognizer>& recognizer);
    bool cellCanRespondToDoubleTapAccordingToDelegate(const Ref<LGridCell>& cell);
    bool handleGestureTypeWithGesture(int32_t type, const Ref<UIGestureRecognizer>& recognizer) final;
    Ref<UIView> findSelectableElementFromGesture(const Ref<UIGestureRecognizer>& recognizer);
    Ref<UIView> searchLayerForResponderThatContainsPoint(const Ref<LGridLayer>& layer, CGPoint point);
    void handleGestureForResponder(int32_t type, const Ref<UIView>& element);
    void dispatchEventToResponder(int32_t mask, const Ref<UIView>& element);
    void handleReorderEventOnCell(const Ref<LGridCell>& cell);
    // Whether a header touched while it showed `section` still stands for it: the client may be
    // asked (no client reload waits) and the grid keeps that section object at its index.
    bool headerStandsFor(const Ref<LGridSectionHeader>& header, const Ref<LGridSection>& section) const;
    // The edited cell's coordinate (nil when none is edited).
    const Ref<LGridCoord>& editedCellCoord() const { return m_edit.editedCoord(); }
    // The primary cell's coordinate: the edited cell's while a text edit runs, else the cell a
    // line drag holds; nil when neither. The edit and the drag each keep their own (one never
    // clears the other's); this answers the one going on.
    Ref<LGridCoord> userPrimaryCellCoord() const
    {
        return editedCellCoord() ? editedCellCoord() : m_lineDrag.heldCoord();
    }
    // The edit in progress: its cell and the keyboard.
    LGridEdit& edit() final { return m_edit; }

    // Reordering: a long press picks up a cell's row or column (see LGridLineDrag, which holds
    // the drag and answers the events that meet it; these pass on to it).
    LGridLineDrag& lineDrag() { return m_lineDrag; }
    const LGridLineDrag& lineDrag() const { return m_lineDrag; }
    // Whether the cell at (column, row) is under the finger of a line drag: its row is held, or its
    // column is (but for the placeholder row of an empty section, which the drag leaves at its
    // place). The window asks this, not the cells.
    bool cellIsHeld(int32_t column, LGridRow row) const final;
    void reorderColsOrRows(const Ref<UIGestureRecognizer>& recognizer) { m_lineDrag.pressChanged(recognizer); }
    void dragRowToPositionFromCurrentState(LGridRow row, float y, bool fromCurrentState) final;
    void dragColToPositionFromCurrentState(int32_t column, float x, bool fromCurrentState) final;
    void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCell>& cell, CGPoint position, bool inFront, bool fromCurrentState) final;
    void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCompositeSectionHeader>& header, CGPoint position, bool inFront, bool fromCurrentState) final;
    void executeDragAnimationFromCurrentStateWithBlock(bool fromCurrentState, const std::function<void()>& block) final;
    CGRect tintBounds();
    void resetHoldToReorder() { m_lineDrag.reset(); }
    bool userDragging() const { return m_lineDrag.userDragging(); }
    bool reordering() const final { return m_lineDrag.reordering(); }
    const Ref<LGridCoordMutable>& draggingIndex() const final { return m_lineDrag.draggingIndex(); }
    const Ref<UIImage>& defaultArrowImage() const final { return m_defaultArrowImage; }
    void setDefaultArrowImage(const Ref<UIImage>& image) { m_defaultArrowImage = image; }
    Ref<UIColor> tintColor() const;
    void setTintColor(const Ref<UIColor>& color);
    const Ref<LGridViewTinter>& tinter() const final { return m_tinter; }

    // Switching dragged rows and columns with their neighbours.
    void updateSelectedCellGridCoordsForRowSwitchingWithRow(LGridRow a, LGridRow b) final;
    Ref<LGridCell> safelyRetrieveCellAtColAtRow(int32_t column, LGridRow row) final;
    void setContentOffsetAnimatedBoundedByContentSize(CGPoint offset, bool animated, bool bounded) final;
    float totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(int32_t from, int32_t to) final;
    LGridRow lastRow() final;

    // Two-finger column resizing.
    bool canResizeColumnsViaPinch() const final { return m_canResizeColumnsViaPinch; }
    void setCanResizeColumnsViaPinch(bool enabled);
    const Ref<LGridMultiTouchRecognizer>& resizeGesture() const final { return m_resizeGesture; }
    // LGridColumnResize holds the resize and answers the events that meet it; these pass on to it.
    LGridColumnResize& columnResize() { return m_columnResize; }
    const LGridColumnResize& columnResize() const { return m_columnResize; }
    void colResizeGesture(const Ref<UIGestureRecognizer>& recognizer) { m_columnResize.gestureChanged(recognizer); }
    void colResizeMaybe(const Ref<UIGestureRecognizer>&) { }
    void retrieveTouchesFromGesture(float touches[2], const Ref<LGridMultiTouchRecognizer>& recognizer) final;
    using ColumnBoundary = LGridColumnResizeHost::ColumnBoundary;
    // False also when no column is visible: there is no boundary to snap to.
    bool touchesToColumns(const float touches[2], ColumnBoundary boundaries[2]) final;
    void setCellsInColAsHidden(int32_t column, bool hidden) final;
    Ref<LGridCell> cellOfColumnInWindow(int32_t column) final;
    Ref<LGridCell> firstVisibleCell() final;
    Ref<LGridCell> lastVisibleCell() final;

    // Style resolution.
    Ref<LGridCellStyle> blendedStyleFromHierarchyCellIsSelected(
        const std::vector<Ref<LGridCellStyle>>& hierarchy, bool selected) final;

    // Layout and reload pipeline.
    void layoutSubviews() override;
    void reloadInternal(bool internal) final;
    void updateDatasourceCounts(bool unused);
    void loadAndLayoutVisibleData();
    void generateSectionHeaders();
    void prepareNewCellAtPointAtColumnAndRow(const Ref<LGridCell>& cell, CGPoint origin, int32_t column, LGridRow row);
    void prepareNewCellWithFrameAtColumnAndRow(const Ref<LGridCell>& cell, CGRect frame, int32_t column, LGridRow row);
    Ref<LGridLayer> layerForCell(const Ref<LGridCell>& cell);
    void addCellToAppropriateLayer(const Ref<LGridCell>& cell);
    LGridRow incrementRowToNextVisibleRow(LGridRow row);
    bool shouldSkipToFirstVisibleRowFromRow(LGridRow row);
    LGridRow skipToFirstVisibleRowFromRow();
    int32_t incrementColIndexToNextVisibleColIndex(int32_t column) const;
    bool contentOffsetIsNegative() const;
    CGPoint lastContentOffset() const final { return m_scrollPosition.windowOffset(); }
    bool reloadingGrid() const final { return m_reloadProgress.reloading(); }
    void printVisibleIndexDebugInfo();

    // Panes.
    const Ref<LGridLayer>& liquidLayer() const final { return m_liquidLayer; }
    const Ref<LGridLayer>& verticallyFrozenLayer() const final { return m_verticallyFrozenLayer; }
    const Ref<LGridLayer>& horizontallyFrozenLayer() const { return m_horizontallyFrozenLayer; }
    const Ref<LGridLayer>& staticLayer() const final { return m_staticLayer; }
    const Ref<UIView>& masterContent() const final { return m_masterContent; }
    std::vector<Ref<LGridLayer>> layers() const;
    std::vector<Ref<LGridLayerContent>> layerContents() const;
    std::vector<Ref<LGridScrollIndicatorLayer>> scrollIndicatorLayers() const;
    void setLayersUserInteractionEnabled(bool enabled);

    // The grid's own bounds never scroll: a new size keeps the panes' offset. A new size (a
    // turn of the device) ends a line drag and a column resize in progress, as a reload does:
    // the lines may stretch to the new size, and the layout pass that follows puts every cell
    // where it belongs. An edit ends in that pass; a scroll goes on inside the new content.
    void setBounds(CGRect bounds) override;
    void setFrame(CGRect frame) override;

    // Scroll-view settings, passed on to the panes.
    CGPoint contentOffset() const final;
    void setContentOffset(CGPoint offset) override;
    void setContentOffsetAnimated(CGPoint offset, bool animated) final;
    void setContentInset(UIEdgeInsets inset) final;
    void setScrollsToTop(bool v);
    void scrollRectToVisibleAnimated(CGRect rect, bool animated);
    void setIndicatorStyle(UIScrollViewIndicatorStyle style);
    UIScrollViewIndicatorStyle indicatorStyle() const;
    void setScrollIndicatorInsets(UIEdgeInsets insets) final;
    UIEdgeInsets scrollIndicatorInsets() const;
    void setShowsHorizontalScrollIndicator(bool v);
    bool showsHorizontalScrollIndicator() const;
    void setShowsVerticalScrollIndicator(bool v);
    bool showsVerticalScrollIndicator() const;
    void flashScrollIndicators();
    void setDirectionalLockEnabled(bool v);
    void setBounces(bool v);
    void setAlwaysBounceHorizontal(bool v);
    void setAlwaysBounceVertical(bool v);
    void setDecelerationRate(float rate);
    // Whether the panes scroll, as far as the client decides (see LGridPaneScrolling): a keyboard
    // on screen holds them still until it hides, and the grid's own view never scrolls.
    void setScrollEnabled(bool v);
    bool panesScrollEnabled() const { return m_paneScrolling.clientAllows(); }
    const LGridPaneScrolling& paneScrolling() const { return m_paneScrolling; }

    // Directional lock and scroll callbacks.
    // The scroll's direction lock (see LGridDirectionLock, which owns the pan's start and
    // decision; these pass on to it).
    const LGridDirectionLock& directionLock() const { return m_directionLock; }
    // Where the window stands against the offset (see LGridScrollPosition), and whether a
    // reload runs (see LGridReloadProgress).
    const LGridScrollPosition& scrollPosition() const { return m_scrollPosition; }
    const LGridReloadProgress& reloadProgress() const { return m_reloadProgress; }
    void directionLockContentOffset(CGPoint* offset) { m_directionLock.lock(offset); }
    LGridDirectionLock::Decision internalPanDecision() const { return m_directionLock.decision(); }
    void fakePanDecisionAndLastContentOffset(LGridDirectionLock::Decision decision, CGPoint offset);
    void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
    void scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView) override;
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        const Ref<UIScrollView>& scrollView, CGPoint velocity, CGPoint* target) override;
    void scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>& scrollView, bool decelerate) override;
    void scrollViewWillBeginDecelerating(const Ref<UIScrollView>& scrollView) override;
    void scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView) override;
    void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& scrollView) override;
    bool scrollViewShouldScrollToTop(const Ref<UIScrollView>& scrollView) override;
    void scrollViewDidScrollToTop(const Ref<UIScrollView>& scrollView) override;
    void showFrozenShade(bool show) final;
    // Checks the frozen counts against the data's, and whether the content scrolls past them.
    void validateFrozenColumnsAndRows();
    void updateUserCanScroll();
    // Sets every pane's scrolling from LGridPaneScrolling's answers.
    void applyPaneScrolling();
    void assertValid();

    // Geometry.
    float minimumWidthForColumnAtIndex(int32_t column) final;
    float minimumHeightForRow(LGridRow row);
    float validateColSizeUsingMinimumSizeForColIndex(std::optional<float> size, float minimum, int32_t column);
    float validateRowSizeUsingMinimumSizeForRow(std::optional<float> size, float minimum, LGridRow row);
    float colStyleSizeForColIndex(int32_t column) final;
    float rowStyleSizeForRow(LGridRow row) final;
    // The height of a row measured from its style, its minimum and its grid lines, without
    // keeping the row's style (the sections keep the measured heights).
    float measureRowHeight(LGridRow row) final;
    // Every row of section `section` measured from the client's styles.
    std::vector<float> measureRowsOfSection(int32_t section, int32_t rows);
    // A row keeps the height the layout holds for it until the client reloads it (or the whole
    // grid): a section object made for a section the sums held row by row takes those heights.
    std::vector<float> rowHeightsHeldForSection(int32_t section, int32_t rows) final;
    // Calls `run` with (first row, count, height) for runs of consecutive rows of one height
    // that together make up the `rows` rows of section `section`, in order. Rows that take the
    // default style and lines come in three runs whatever their number.
    // The heights of a section's rows when they all take the default style and lines: the
    // first, those in between and the last.
    struct DefaultRowHeights {
        int32_t rows { 0 };
        float first { 0 };
        float middle { 0 };
        float last { 0 };
        double total() const
        {
            return rows == 1 ? first : static_cast<double>(first) + static_cast<double>(middle) * (rows - 2) + last;
        }
    };
    std::optional<DefaultRowHeights> defaultRowHeights(int32_t section, int32_t rows);
    void forEachRunOfEqualRowHeights(
        int32_t section, int32_t rows, const std::function<void(int32_t, int32_t, float)>& run) final;
    // Changes whenever the measured row heights may have gone stale: the default row style's
    // size or minimum, or the default grid line, changed, or `invalidateRowHeights` was called
    // (styles flushed, a new data source or delegate).
    uint64_t rowHeightsGeneration() final;
    void invalidateRowHeights()
    {
        ++m_rowHeightsGeneration;
        m_remeasuring.stop();
        invalidateSectionHeights();
    }
    // The row styles were dropped for a client reload. Row heights measured before it are kept
    // and stand for the rows' heights until each row is measured again: the reload measures the
    // rows it shows and a first run of rows from the top at once, and steps on the main run loop
    // measure the rest a run at a time, so that no event's cost grows with the row count. With no
    // heights measured yet for the grid's row geometry, every row is measured as at a first load.
    void rowStylesFlushed();
    // Whether rows are being measured again after a client reload: until they are, a row keeps
    // the height measured before it, and a row the reload added has the default row height.
    bool remeasuringRows() const final { return m_remeasuring.active(); }
    // The height a row not measured yet stands at: the default row style's and the default line's.
    float estimatedRowHeight(int32_t section) final;
    // How many rows are measured again at once, and by each later step; and the seconds from one
    // step to the next (a frame, so that the steps leave each frame's events room).
    static constexpr int32_t kRowsRemeasuredPerStep = 4096;
    static constexpr double kRemeasuringInterval = 1.0 / 60;
    // The heights of the sections (header, and rows unless collapsed) in running sums, built
    // from the sections when first needed after `invalidateSectionHeights` (the data asked
    // again) or after the row geometry changed. A section whose row was measured again passes
    // the difference on with `sectionHeightChangedBy`, and a collapse or expansion its new
    // height with `sectionCollapseChanged`.
    void invalidateSectionHeights() { m_sectionHeightsValid = false; }
    // How many sections the walks over sections have visited (each section measured for the
    // section sums, trimmed of loaded cells or slid below a collapse, and each look for the
    // next section shown past collapsed ones): tests check that a pass visits the sections it
    // shows, not every section.
    void countSectionsVisited(size_t sections) final { m_sectionsVisited += sections; }
    uint64_t sectionsVisitedForTesting() const { return m_sectionsVisited; }
    // The sections whose headers the panes show, ascending.
    const std::vector<int32_t>& sectionsWithHeadersShown() const final { return m_sectionsWithHeadersShown; }
    void sectionHeightChangedBy(int32_t section, double delta) final;
    // The rows of section `section` now measure `rowsHeight` in all (their kept heights were
    // measured for the first time, or summed again): its entry in the section sums follows.
    void sectionRowsMeasured(int32_t section, double rowsHeight) final;
    // Measures row `row` again after its style was asked again, in its section's kept heights
    // or, for a section whose rows were only summed, in the section sums; answers by how much
    // the rows after it move (0 in a collapsed section, or when everything is to be measured
    // again anyway).
    double remeasureRowHeight(LGridRow row);
    // A section collapsed or expanded: its entry in the section sums becomes its header's height
    // or its full height.
    void sectionCollapseChanged(int32_t section) final;
    // The height of a section's header band.
    float headerHeightOfSection(int32_t section) final;
    // The content y of the top of a section's header band (0 to the number of sections).
    double topOfSection(int32_t section);
    // The section whose band (header and rows) holds content y `y`; the first for a y above the
    // first, the last for a y past the end; -1 without sections.
    int32_t sectionAtContentY(double y);
    // The widths of the columns (with their half grid lines) in running sums, built when first
    // needed after `invalidateColumnWidths` (column styles flushed) or after the default column
    // style or grid line changed. A column whose style is asked again or resized is measured
    // again alone, and two columns a drag switches exchange their widths: every other column
    // keeps the width the window was laid out with, whatever its style object says meanwhile,
    // until the client reloads it (a reload of one column measures its change from there).
    void invalidateColumnWidths() { m_columnWidthsValid = false; }
    void remeasureColumnWidth(int32_t column);
    void exchangeColumnWidths(int32_t a, int32_t b);
    double widthOfColumnsBefore(int32_t column) final;
    // The column whose span holds content x `x` (the first or the last outside them).
    int32_t columnAtContentX(double x);
    // The vertical distance from the top of row `from` to the top of row `to` (`from` not after
    // `to`): the heights of the rows of expanded sections in between and the headers of the
    // sections entered.
    float distanceFromRowToRow(LGridRow from, LGridRow to);
    // The first row of an expanded section whose band ends below content y `y` (the last such
    // row when none does), or (-1, -1) when every section is collapsed.
    LGridRow rowAtContentY(float y);
    void recalculateContentSize();
    CGSize contentSize() const final { return UIScrollView::contentSize(); }
    void setContentSize(CGSize size) final;
    float currentContentHeightUpToAndIncludingSection(int32_t section);
    float currentContentHeightForAllSections() final;
    void stretchColsIfNeeded();
    void stretchRowsIfNeeded();
    float xPosOfCell(const Ref<LGridCell>& cell) final;
    float yPosOfCell(const Ref<LGridCell>& cell);
    CGPoint originOfCell(const Ref<LGridCell>& cell);
    int32_t visibleColIndexFromActualIndex(int32_t column);
    int32_t visibleRowIndexFromActualRow(LGridRow row);

private:
    // One reload (a client reload, or a layout pass when `internal`), which reloadInternal runs.
    void reloadOnce(bool internal);
    // Runs the client reloads and the calls that waited for the grid's operation, once none runs.
    void runWaitingClientReload();
    // A call the client asks for while the grid is busy waits for the grid's operation to end.
    void holdClientCall(std::function<void()> call);
    // Holds `call` when the client asks for it from inside a call-out (answers whether it did).
    bool clientCallWaits(std::function<void()> call);
    // `offset` held inside the content as it is now (at 0 along an axis the grid is longer on).
    CGPoint offsetInsideContent(CGPoint offset) const;
    // Runs a reload or a redraw of lines, and then the client reloads and the calls that waited
    // for it.
    void redrawLines(const std::function<void()>& redraw);
    // Whether the data has section `index` for a toggle that waited; logged when it has not.
    bool toggledSectionRemains(uint32_t index);
    void commonInit();
    // The window's two directions, each over its list of the window's lines.
    LatticeGridWindowAxis windowAxis(WindowAxis axis);
    // Tells the delegate a layout pass ended, or, while the grid may not ask it, once the reload
    // that waits has run.
    void tellLayoutFinished();
    void passScrollCallbackToDelegate(const Ref<UIScrollView>& scrollView, std::string_view selector,
        const std::function<void(LGridDelegate&)>& call);
    Ref<LatticeGrid> protectedGrid() { return self<LatticeGrid>(); }
    // The grid as one of the narrow interfaces its parts reach it through, sharing its ownership.
    template <typename Host> Ref<Host> hostRef() { return Ref<Host>(protectedGrid(), static_cast<Host*>(this)); }
    // What the window's parts reach of the client's data: the door's answers, through the data-source
    // manager, under the interfaces of what each part asks.
    LGridCounts& counts() final;
    LGridStyles& styles() final;
    LGridSections& sections() final;
    Ref<LGridCell> loadedCellAtCoord(const Ref<LGridCoord>& coord) final;
    Ref<LGridCell> loadedCellAtColAtRow(int32_t column, LGridRow row) final;
    float frozenColumnsWidth() final;
    float frozenRowsHeight() final;
    Ref<LGridCellHost> cellHost() final { return hostRef<LGridCellHost>(); }
    bool rowIsHeld(LGridRow row) const final { return m_lineDrag.holdsRow(row); }
    // The rest of what the line drag and the column resize need of the grid.
    Ref<UIView> gridView() final { return self<LatticeGrid>(); }
    CGRect viewFrame() const final { return frame(); }
    CGRect viewBounds() const final { return bounds(); }
    void requestLayoutPass() final { setNeedsLayout(); }
    void growWindowDownToRow(LGridRow row) final;
    void runAsOneOperation(const std::function<void()>& step) final
    {
        auto operation = this->operation();
        step();
    }
    Ref<LGridSection> sectionAtIndex(int32_t index) final;
    void exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow a, LGridRow b) final;
    void switchColStyleAtIndexWithColStyleAtIndex(int32_t a, int32_t b) final;
    void switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        int32_t target, float originX, bool fromCurrentState) final;
    void setSectionHeadersHidden(bool hidden) final;
    void setColumnWidth(int32_t column, float width) final;
    // Brings every pane but the liquid one (the frozen panes, each along the axis it scrolls, and
    // the scroll indicators) to the content's offset. Every change of the offset, animated or not,
    // by code or by a finger on any pane, whether a section animates or not, reaches it through
    // setContentOffset (a frozen pane's scroll moves the liquid pane, whose scroll callback
    // passes its offset there); a reload sets the panes itself.
    void panesFollowContentOffset();
    // The window was laid out for the content's offset (a scroll answered, a reload, a line's
    // new size): the scroll position takes it, and the frozen shades are set again when the
    // content now lies scrolled past its start along other axes.
    void windowLaidOutForContentOffset();
    // A scroll's step of the window: drops the lines that left sight and loads those that came
    // into it since the window was laid out, and shows the section headers in sight. A client
    // reload asked for meanwhile waits for the step's end; a client scroll meanwhile has the step
    // go again to the new offset, up to kMostWindowStepsForOneScroll times in all.
    void stepWindowToContentOffset();
    static constexpr int32_t kMostWindowStepsForOneScroll = 8;
    // The window follows the content's offset, as a scroll answered does: a step, a held line's
    // reveal scroll noting its way, and the window laid out for the offset.
    void windowFollowsContentOffset();
    void stopObservingSize(const Ref<LGridColRowStyle>& style);
    void startObservingSize(const Ref<LGridColRowStyle>& style);
    // Measuring the rows again after a client reload (rowStylesFlushed): up to `budget` rows
    // from where the last run stopped. With `keepView`, answers by how much the rows that started
    // above the view changed, which the offset follows so that what the view shows stays put.
    struct RowsRemeasured {
        bool changed { false };
        double above { 0 };
    };
    RowsRemeasured remeasureRows(int32_t budget, bool keepView, double drift = 0);
    // By how much the geometry now starts the window's rows below where they stand (0 when they
    // stand where it starts them).
    double driftOfWindow();
    // The rows from the first shown at the offset to the view's bottom, measured before the
    // reload places them.
    void remeasureRowsInSight();
    // Inside a reload, before the window is cut back to the row at the offset: moves the offset
    // by the shift a step of measuring handed it, or in a layout pass while rows wait, by the
    // window's drift.
    void moveOffsetForRemeasuredRows(bool internal);
    // One later run, on the main run loop; put off while the client may not be asked, a finger or
    // a motion moves the content, a line is dragged or a column resized, or an edit goes on.
    void scheduleRemeasuringStep(double delay);
    void remeasuringStep();
    bool remeasuringMustWait();

    Ref<LGridLineStyle> m_defaultGridLineStyle;
    Ref<LGridBorderStyle> m_defaultBorderStyle;
    Ref<LGridColRowStyle> m_defaultRowStyle;
    Ref<LGridColRowStyle> m_defaultColumnStyle;
    bool m_rowStylesTakePriority { false };
    Ref<LGridDataSourceDelegateManager> m_dataSourceDelegateManager;
    Ref<UIView> m_masterContent;
    Ref<LGridLayer> m_liquidLayer;
    Ref<LGridLayer> m_verticallyFrozenLayer;
    Ref<LGridLayer> m_horizontallyFrozenLayer;
    Ref<LGridLayer> m_staticLayer;
    Ref<LGridScrollIndicatorLayer> m_verticalScrollIndicatorLayer;
    Ref<LGridScrollIndicatorLayer> m_horizontalScrollIndicatorLayer;
    std::optional<float> m_initialDefaultColWidth;
    std::optional<float> m_initialDefaultRowHeight;
    // What every measured row height depends on besides the row's own style.
    struct RowHeightInputs {
        std::optional<float> size;
        std::optional<float> minimum;
        const void* line { nullptr };
        float lineWidth { 0 };
        bool operator==(const RowHeightInputs&) const = default;
    };
    RowHeightInputs m_rowHeightInputs;
    uint64_t m_rowHeightsGeneration { 1 };
    LGridRunningSums& sectionHeights();
    LGridRunningSums& columnWidths();
    // The sections whose headers the panes show, ascending.
    std::vector<int32_t> m_sectionsWithHeadersShown;
    LGridRunningSums m_sectionHeights;
    bool m_sectionHeightsValid { false };
    uint64_t m_sectionsVisited { 0 };
    uint64_t m_sectionHeightsGeneration { 0 };
    // The sum of the sections' heights with every section expanded.
    double m_expandedSectionsHeight { 0 };
    // Where measuring the rows again after a client reload stands, and the sums kept of the rows
    // of sections no object keeps rows for.
    LGridRemeasuring m_remeasuring;
    // What every column width depends on besides the column's own style.
    struct ColumnWidthInputs {
        std::optional<float> size;
        std::optional<float> minimum;
        const void* line { nullptr };
        float lineWidth { 0 };
        bool operator==(const ColumnWidthInputs&) const = default;
    };
    ColumnWidthInputs m_columnWidthInputs;
    LGridRunningSums m_columnWidths;
    bool m_columnWidthsValid { false };
    bool m_userSetDefaultColStyle { false };
    bool m_userSetDefaultRowStyle { false };
    LGridSelectionRecord m_selection;
    bool m_holdToReorderEnabled { false };
    // The questions the line drag and the column resize put to the client, through the manager.
    LGridClientAsks m_clientAsks { m_dataSourceDelegateManager };
    // The line drag, with its state; it reaches the grid through its host interfaces.
    LGridLineDrag m_lineDrag { *this, *this, *this, *this, m_clientAsks };
    LGridEdit m_edit { *this };
    Ref<UIImage> m_defaultArrowImage;
    Ref<LGridViewTinter> m_tinter;
    Ref<LGridMultiTouchRecognizer> m_resizeGesture;
    bool m_canResizeColumnsViaPinch { false };
    // The column resize, with its state and floater; it reaches the grid through its host interface.
    LGridColumnResize m_columnResize { *this, m_clientAsks };
    // The offset the window was laid out for, the axes the frozen shades were set for, the
    // scroll callbacks being answered.
    LGridScrollPosition m_scrollPosition;
    LGridDirectionLock m_directionLock;
    // Whether the panes scroll: the client's setting and the frozen lines (the keyboard is the edit's).
    LGridPaneScrolling m_paneScrolling;
    Ref<LGridDoubleTapGestureRecognizer> m_doubleTapToEdit;
    Ref<UITapGestureRecognizer> m_singleTapToSelect;
    Ref<UILongPressGestureRecognizer> m_holdToReorder;
    std::vector<LGridRow> m_visibleRowIndexes;
    std::vector<int32_t> m_visibleColIndexes;
    bool m_poolDequeCalled { false };
    Ref<LGridCoord> m_placeAsked;
    bool m_initialLoad { true };
    // The news of a layout pass waits for a client reload (tellLayoutFinished).
    bool m_layoutNewsWaits { false };
    uint32_t m_innerNumberOfFrozenColumns { 0 };
    uint32_t m_innerNumberOfFrozenRows { 0 };
    LGridReloadProgress m_reloadProgress;
    // Section toggles asked for sections the grid did not hold yet, run after the client's next reload.
    std::vector<std::function<void()>> m_togglesForClientReload;
    bool m_deferredLayout { false };
    LGridSectionAnimationGate m_sectionAnimationGate;
    bool m_blendsDelegateRowStylesWithDefaultRowStyle { true };
    bool m_ignoresDelegateColStylesForFirstRow { false };
    Ref<LGridColourBlender> m_backgroundColorBlender;
    Ref<LGridColourBlender> m_textColorBlender;
    Ref<LGridBlockQueue> m_delayUntilReloadQueue;
    int32_t m_lastOrientation { 0 };
    int32_t m_orientationChangeCount { 0 };
    bool m_preventSingleRowDeselection { false };
    bool m_enableBlending { false };
    Ref<LGridSectionHeaderStyle> m_defaultSectionHeaderStyle;
    int32_t m_linesOnTop { 0 };
    int32_t m_defaultPermittedDragDirection { 0 };
    int32_t m_selectionMode { 0 };
    int32_t m_singleTapEventMask { 1 };
    int32_t m_doubleTapEventMask { 3 };
    Ref<LGridCellStyle> m_defaultSelectedCellStyle;
    uint32_t m_numberOfFrozenColumns { 0 };
    uint32_t m_numberOfFrozenRows { 0 };
};
