#pragma once

#include "foundation/NSObject.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridAnswer.h"
#include "grid/LGridCollapsedRuns.h"
#include "grid/LGridCounts.h"
#include "grid/LGridReloadProgress.h"
#include "grid/LGridRow.h"
#include "grid/LGridSections.h"
#include "grid/LGridStyles.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class UIView;
class LGridSectionHost;
class LGridZoomDelegateForwarder;

// The one bridge between a grid and its data source and delegate: it keeps both (weakly),
// records which optional style operations the delegate implements, caches counts, section
// objects, styles, titles and header views until a full reload, loads the cell of a position
// (placeholders where the data source gives none), resolves a cell's style hierarchy, and
// redraws given rows and columns.
//
// It is the door to the client, and the door keeps the grid's rule: while the grid may not ask
// its client (LatticeGrid::mayAskClient: a client reload is held for a section animation, or
// waits for the reload running), no question passes it. Whatever passes it comes back as an
// LGridAnswer, which says whether the client answered, was not asked, or asked for a reload from
// inside its answer: counts, styles, titles and header views are then answered from what it
// keeps, or else with the grid's defaults (a count with nothing); a cell not loaded is not made;
// and no question or news reaches the delegate (askDelegate, tellDelegate), but for the scroll's
// and an edit's end (tellPastShutDoor). A caller that forgets the rule still asks the client
// nothing; the layout pass, a reload of lines and the window's edges check it first all the same,
// since a pass run while the door makes no cell would lay the window out without the cells it lacks.
//
// It answers the grid's parts (cells, sections, panes, the edit) under the interfaces of what they
// read of the data (LGridCounts, LGridStyles, LGridSections), which it implements privately and
// hands the grid through counts(), styles() and sections(): no cast of them reaches the manager,
// whose questions and news reach the client.
//
// Main thread only.
class LGridDataSourceDelegateManager : public NSObject,
                                       private LGridCounts,
                                       private LGridStyles,
                                       private LGridSections {
    VX_OBJECT(LGridDataSourceDelegateManager, NSObject)
public:
    explicit LGridDataSourceDelegateManager(Passkey key)
        : NSObject(key)
    {
    }
    ~LGridDataSourceDelegateManager() override;
    // `sectionHost` is the grid as the sections it makes reach it.
    static Ref<LGridDataSourceDelegateManager> initWithGrid(
        const Ref<LatticeGrid>& grid, const Ref<LGridSectionHost>& sectionHost);

    // The door's answers as the grid hands them to its parts.
    LGridCounts& counts() { return *this; }
    LGridStyles& styles() { return *this; }
    LGridSections& sections() { return *this; }

    void setDataSource(const Ref<LGridDataSource>& dataSource);
    // A question put to the delegate or news told it, with the grid to pass it.
    using DelegateCall = std::function<void(LGridDelegate&, const Ref<LatticeGrid>&)>;
    // The one way a question or news reaches the delegate: `call` runs with the delegate and the
    // grid (both held across the call) when the grid may ask its client now and the delegate
    // answers `selector` (not asked otherwise).
    LGridAnswer<void> askDelegate(std::string_view selector, const DelegateCall& call) const;
    // The same for news the caller does nothing after.
    void tellDelegate(std::string_view selector, const DelegateCall& call) const
    {
        static_cast<void>(askDelegate(selector, call));
    }
    // News that passes the door while the grid may not ask its client too. The scroll's (the
    // scroll view's callbacks the grid passes on) tells where the content stands and carries
    // nothing numbered by the client's data, which its new data could make wrong; held back, a
    // scroll's begin would be told and not its end. An edit's end is told for a place the
    // client's own counts, asked afresh as it reloaded, still hold.
    void tellPastShutDoor(std::string_view selector, const DelegateCall& call) const;
    // Whether the delegate answers `selector`; it is asked nothing else.
    bool delegateAnswers(std::string_view selector) const;
    // Whether the door lets a question through now: the grid's answer, or yes without a grid.
    bool mayAskClient() const;
    void setDelegate(const Ref<LGridDelegate>& delegate);
    Ref<LatticeGrid> owningGrid() const { return m_owningGrid.lock(); }
    bool hasDataSource() const { return !m_dataSource.expired(); }
    bool hasDelegate() const { return !m_delegate.expired(); }
    void assertDataSourceExists() const;

    // Counts.
    int32_t totalNumberOfColumnsInGrid() final;
    int32_t totalNumberOfSectionsInGrid() final;
    int32_t totalNumberOfRowsInGrid() final;
    int32_t numberOfRowsInSection(int32_t section) final;
    int32_t totalNumberOfCellsInGrid() { return totalNumberOfColumnsInGrid() * totalNumberOfRowsInGrid(); }
    uint32_t absoluteIndexForGridRow(LGridRow row);
    // (-1, -1) for an index past the last row.
    LGridRow gridRowForRowWithAbsoluteIndex(uint32_t index) final;
    void setupPropertiesForEmptyGrid();
    // Whether the data source has a cell at (`column`, `row`) now: its counts are asked afresh,
    // since the data may have changed since the grid last asked (not asked while the door is shut,
    // unless `pastShutDoor`: then each count is asked, of the data the client has now).
    LGridAnswer<bool> dataSourceHasColumnAtRow(int32_t column, LGridRow row, bool pastShutDoor = false);
    // The sections the data has whose objects are collapsed: the one count of them, which the
    // grid asks at every scroll step. The section objects tell each change of their state, and
    // the collapsed ones are kept as runs of indexes, so the count costs no walk over them.
    uint32_t numberOfCollapsedSections();
    // The same, counted over the section objects on every call (what the kept count equals).
    uint32_t countCollapsedSections();
    void sectionCollapsedStateChanged(int32_t index, bool collapsed) final
    {
        m_collapsedRuns.setCollapsed(index, collapsed);
    }
    // `section` when it is not collapsed, otherwise the first section after the run of collapsed
    // ones it is in (which may be the section count or past it); and the last section before
    // that run (-1 when it starts at 0). A section not made yet is not collapsed.
    int32_t firstExpandedSectionFrom(int32_t section) const { return m_collapsedRuns.firstNotCollapsedFrom(section); }
    int32_t lastExpandedSectionUpTo(int32_t section) const { return m_collapsedRuns.lastNotCollapsedUpTo(section); }
    bool sectionIsEmpty(int32_t section) const { return m_emptySections.count(section) != 0; }

    // Sections and cells.
    Ref<LGridSection> sectionAtIndex(int32_t index) final;
    // The section if it was made, without making it (sections are made when first needed: in
    // sight, collapsed or asked about).
    const Ref<LGridSection>& existingSectionAtIndex(int32_t index) const final
    {
        static const Ref<LGridSection> none;
        return index >= 0 && static_cast<size_t>(index) < m_allSections.size()
            ? m_allSections[static_cast<size_t>(index)]
            : none;
    }
    // The sections whose row store may hold rows: a section tells when its store stops being
    // empty, and the walks over loaded cells visit these only, not every section.
    void noteSectionHoldsRows(int32_t index) final { m_sectionsHoldingRows.insert(index); }
    std::vector<Ref<LGridSection>> sectionsHoldingRows() final;
    // The cell at a place: the one loaded there, or the client's, placed (a placeholder where it
    // gives none). Answered nil for a section the data lacks; not asked while the door is shut,
    // when no cell is made; with a reload the client asked for from inside its answer, the cell
    // is placed all the same, and the reload lays the window out anew when it runs.
    LGridAnswer<Ref<LGridCell>> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row);

    // Styles.
    std::vector<Ref<LGridCellStyle>> unselectedStyleHierarchyForCell(const Ref<LGridCell>& cell);
    Ref<LGridCellStyle> styleForCell(const Ref<LGridCell>& cell);
    Ref<LGridColRowStyle> styleOfCellAtCol(int32_t column) { return styleOfCellAtColAddToDictionary(column, false); }
    Ref<LGridColRowStyle> styleOfCellAtColAddToDictionary(int32_t column, bool addToDictionary);
    // A column's style for reading its sizes: the kept or delegate style, or else the grid's
    // default column style itself (no copy is made). Not to be changed.
    Ref<LGridColRowStyle> styleOfCellAtColForReading(int32_t column);
    // Whether every row takes the grid's default row style and default grid lines (the delegate
    // answers neither row styles nor horizontal lines): the rows inside a section, away from its
    // first and last, then all have one height.
    // Whether section `index`'s header may have a style other than the grid's default: the
    // delegate answers header styles, or one is kept for it.
    bool sectionHasHeaderStyleOfItsOwn(int32_t index) const
    {
        return m_respondsToDelegateSectionHeaderStyleSelector || m_headerStyles.count(index) != 0;
    }
    bool rowsTakeDefaultSizes() const
    {
        return !m_respondsToDelegateRowStyleSelector && !m_respondsToDelegateHorizontalGridLineStyleSelector;
    }
    // The same for columns, which also needs no column to keep a style of its own (a resized one).
    bool columnsTakeDefaultSizes() const
    {
        return !m_respondsToDelegateColStyleSelector && !m_respondsToDelegateVerticalGridLineStyleSelector
            && m_colStyles.empty();
    }
    // A row's style, asked of the delegate once and kept while the row is loaded (rows that
    // leave the visible window drop theirs, so a grid keeps styles for its window only).
    Ref<LGridColRowStyle> styleOfCellAtRow(LGridRow row) final { return styleOfCellAtRowKeepingIt(row, true); }
    // With `keep` false a style not already kept is asked for and handed out without keeping it.
    Ref<LGridColRowStyle> styleOfCellAtRowKeepingIt(LGridRow row, bool keep);
    void forgetRowStyle(LGridRow row);
    Ref<LGridLineStyle> gridLineStyleHorizontalAtIndexInSection(int32_t index, int32_t section) final;
    Ref<LGridLineStyle> gridLineStyleVerticalAtIndex(int32_t index) final;
    float gridLineSizeHorizontalAtIndexInSection(int32_t index, int32_t section);
    float gridLineSizeVerticalAtIndex(int32_t index);
    Ref<LGridSectionHeaderStyle> sectionHeaderStyleAtIndex(int32_t index) final;

    // Section header content.
    std::string sectionTitleForLiquidSectionAtIndex(int32_t index) final;
    std::string sectionTitleForFrozenSectionAtIndex(int32_t index) final;
    Ref<UIView> sectionViewForLiquidSectionAtIndexInFrame(int32_t index, CGRect frame) final;
    Ref<UIView> sectionViewForFrozenSectionAtIndexInFrame(int32_t index, CGRect frame) final;
    static std::string defaultTitleForSectionIndex(int32_t index);

    // Reload and redraw.
    void prepareForReloadFlushingStylesRefreshDatasource(bool flushStyles, bool refreshDatasource);
    // Entries that are not rows (columns) are logged and skipped.
    void redrawRowsForceDataSourceCheck(const Value& rows, bool force);
    void redrawColsAtIndicesForceDataSourceCheck(const Value& columns, bool force);
    void reloadOrRedrawCellAtRowColIndexNumberCheckDataSource(LGridRow row, int32_t column, bool checkDataSource);
    void trimSectionsOfNonVisibleCells();
    // Every loaded column the window does not hold goes, wherever its cells stand in their rows:
    // a cell kept out of sight would come back showing what it showed before, whatever was
    // reloaded since.
    void discardColumnsOutsideWindow();
    int32_t countStoredRowStyles() const { return static_cast<int32_t>(m_rowStyles.size()); }

    // Keeping the caches in step with a dragged row or column. The rows' exchange may ask the
    // client for their styles; a client reloading from inside its answer leaves the styles as its
    // reload took them.
    void exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow a, LGridRow b);
    void switchColStyleAtIndexWithColStyleAtIndex(int32_t a, int32_t b);
    // Moves column `target`'s cells to `originX` in every section, exchanging them with the
    // dragged column's, and moves the selection with the cells.
    void switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        int32_t target, float originX, bool fromCurrentState);

    // Test-only: forgets that the missing-dequeue hint was logged.
    static void resetForTesting();

private:
    // The client's own objects, whatever the grid's rule, which the grid hands back to the client
    // (LatticeGrid::dataSource, delegate) and nothing else reaches: a question goes through the
    // door.
    friend class LatticeGrid;
    Ref<LGridDataSource> dataSource() const { return m_dataSource.lock(); }
    Ref<LGridDelegate> delegate() const { return m_delegate.lock(); }
    // The row count of `section`, asking `source` for `grid` (each taken afresh when null).
    int32_t numberOfRowsInSectionAskingOf(
        int32_t section, const Ref<LGridDataSource>& source, const Ref<LatticeGrid>& grid);
    static constexpr int32_t kUnset = -1;
    Ref<LatticeGrid> grid() const;
    // Runs `call` when there is a delegate and a grid and the delegate answers `selector`, through
    // the door or, `pastShutDoor`, whether or not the grid may ask its client.
    LGridAnswer<void> callDelegate(std::string_view selector, const DelegateCall& call, bool pastShutDoor) const;
    // The grid calls out to its client while one lives (see LatticeGrid::CallOut), and it answers
    // whether the client asked for a reload meanwhile.
    class CallOut {
    public:
        explicit CallOut(const Ref<LatticeGrid>& grid);
        ~CallOut();
        CallOut(const CallOut&) = delete;
        CallOut& operator=(const CallOut&) = delete;
        bool clientReloaded() const { return m_epoch && m_epoch->clientReloadedSince(); }

    private:
        Ref<LatticeGrid> m_grid;
        std::optional<LGridReloadEpoch> m_epoch;
    };
    // Whether `grid` (none: yes) may ask its client now.
    static bool doorOpen(const Ref<LatticeGrid>& grid);
    // The door: puts `ask` (a question or news) to the client as the grid's call-out when the grid
    // may ask its client now, `pastShutDoor` whether or not. A call the client makes to the grid
    // from inside it waits for the grid's operation to end.
    template <typename Ask>
    static LGridAnswer<std::invoke_result_t<Ask>> callOut(
        const Ref<LatticeGrid>& grid, Ask&& ask, bool pastShutDoor = false)
    {
        using Answer = LGridAnswer<std::invoke_result_t<Ask>>;
        if (!pastShutDoor && !doorOpen(grid))
            return Answer::notAsked();
        CallOut calling(grid);
        if constexpr (std::is_void_v<std::invoke_result_t<Ask>>) {
            ask();
            return calling.clientReloaded() ? Answer::withReload() : Answer::answered();
        } else {
            auto value = ask();
            return calling.clientReloaded() ? Answer::withReload(std::move(value)) : Answer::answered(std::move(value));
        }
    }
    std::string titleFor(std::map<int32_t, std::string>& cache, int32_t index, bool frozen);
    // A redraw keeps the cells of a row (`rows`) or column whose size changed: they take the
    // new size, and every loaded line after it moves by `delta`.
    void resizeRedrawnLine(LGridRow line, bool rows, double delta);
    Ref<UIView> viewFor(std::map<int32_t, Ref<UIView>>& cache, int32_t index, CGRect frame, bool frozen);
    // Line styles other than the grid's default, by index. The default is never kept: it is
    // asked again on each request, so a grid of a million rows with default lines keeps nothing
    // per row.
    // The horizontal lines are kept by (section, index) in one map, so that sections without
    // lines of their own cost nothing.
    template <typename Key> using LineStyleCache = std::map<Key, Ref<LGridLineStyle>>;
    template <typename Key>
    Ref<LGridLineStyle> cachedLineStyle(
        LineStyleCache<Key>& cache, Key index, const std::function<Ref<LGridLineStyle>()>& ask);

    int32_t m_totalNumberOfColumnsInGrid { kUnset };
    int32_t m_totalNumberOfSectionsInGrid { kUnset };
    int32_t m_totalNumberOfRowsInGrid { kUnset };
    std::vector<std::optional<int32_t>> m_numberOfRowsInASection;
    std::vector<Ref<LGridSection>> m_allSections;
    // The indexes of the collapsed section objects. Section objects are only ever added (never
    // collapsed when made) or all dropped, and tell each change of their state.
    LGridCollapsedRuns m_collapsedRuns;
    std::set<int32_t> m_sectionsHoldingRows;
    std::map<int32_t, Ref<LGridColRowStyle>> m_colStyles;
    std::map<std::pair<int32_t, int32_t>, Ref<LGridColRowStyle>> m_rowStyles;
    std::set<int32_t> m_emptySections;
    LineStyleCache<std::pair<int32_t, int32_t>> m_horizontalGridLineStylesGroupedBySection;
    LineStyleCache<int32_t> m_verticalGridLineStyles;
    std::map<int32_t, Ref<LGridSectionHeaderStyle>> m_headerStyles;
    std::map<int32_t, std::string> m_liquidSectionHeaderTitles;
    std::map<int32_t, std::string> m_frozenSectionHeaderTitles;
    std::map<int32_t, Ref<UIView>> m_liquidSectionHeaderViews;
    std::map<int32_t, Ref<UIView>> m_frozenSectionHeaderViews;
    bool m_respondsToDelegateColStyleSelector { false };
    bool m_respondsToDelegateRowStyleSelector { false };
    bool m_respondsToDelegateVerticalGridLineStyleSelector { false };
    bool m_respondsToDelegateHorizontalGridLineStyleSelector { false };
    bool m_respondsToDelegateSectionHeaderStyleSelector { false };
    bool m_respondsToDatasourceNumberOfSectionsSelector { false };
    Weak<LGridDataSource> m_dataSource;
    Weak<LGridDelegate> m_delegate;
    Weak<LatticeGrid> m_owningGrid;
    Weak<LGridSectionHost> m_sectionHost;
    // The grid's own scroll view's delegate while the client's delegate answers the zoom
    // question: it passes each of the scroll view's calls through the door, so none reaches the
    // client past it. Made with the first such delegate, it lives as long as the manager.
    Ref<LGridZoomDelegateForwarder> m_zoomForwarder;
};
