#pragma once

#include "app/core/KESTMapBounds.h"
#include "app/view-controllers/common/KESTBaseCustomViewController.h"
#include "foundation/Dispatch.h"
#include "grid/datagrid/LDataGridDataSource.h"
#include "grid/datagrid/LDataGridDelegate.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KESTPlane;
class LatticeDataGrid;
class UIBarButtonItem;

// The aircraft list: the live planes (all of them, or those inside the map region visible when
// the screen was made) in a sortable data grid of twelve columns. A header tap sorts by that
// column where it allows it; a row tap selects the plane on the map and closes the list. The
// list is a snapshot: it copies the live planes when it loads a mode. The screen is its grid's
// data source and delegate. Main thread only.
//
// A column's sort costs the main thread no more than reading the column's values: the list sorts
// those on sortQueue() and swaps the order in on the main thread, the rows keeping the order they
// had meanwhile (so a row tapped meanwhile is the plane it shows). A newer order asked for, or
// other planes shown, drops a sort still to come; so does the list going away.
class KESTListViewController : public KESTBaseCustomViewController,
                               public LDataGridDataSource,
                               public LDataGridDelegate {
    VX_OBJECT(KESTListViewController, KESTBaseCustomViewController)
public:
    // The twelve columns, in display order.
    enum class Field : uint8_t {
        Adshex,
        Reg,
        Callsign,
        Lat,
        Lon,
        Altitude,
        Heading,
        Speed,
        Type,
        Route,
        Squawk,
        Fltno
    };
    static constexpr size_t kFieldCount = 12;

    explicit KESTListViewController(Passkey key)
        : KESTBaseCustomViewController(key)
    {
    }
    static Ref<KESTListViewController> initWithNibNameBundle(const std::string& nibName, const Ref<NSBundle>& bundle);
    static Ref<KESTListViewController> init() { return initWithNibNameBundle({}, nullptr); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void toggleLocalArea(const Ref<NSObject>& sender);
    void loadGlobalData();
    void loadNearbyData();
    void populateColumns();

    const Ref<LatticeDataGrid>& gridView() const { return m_gridView; }
    bool localFilter() const { return m_localFilter; }
    const KESTMapBounds& boundsArray() const { return m_boundsArray; }
    const Ref<UIBarButtonItem>& filterButton() const { return m_filterButton; }
    const std::vector<Ref<KESTPlane>>& gridContent() const { return m_gridContent; }
    // Shows other planes, as a mode load does: in the order given, and in the sorted column's
    // order once sorted.
    void setGridContent(std::vector<Ref<KESTPlane>> planes);
    // The planes in the order the rows show them.
    std::vector<Ref<KESTPlane>> sortedGridContent() const;

    // The column shown under a title (compared with the localized column titles); nullopt for
    // any other title.
    std::optional<Field> fieldForTitle(const std::string& title) const;
    // The text a cell of that column shows for the plane.
    static std::string textForField(const Ref<KESTPlane>& plane, Field field);
    // What a column sorts by: whether its values are numbers, and a plane's value as a number or
    // as a text (the plane's own field, not the text its cell shows).
    static bool sortsByNumber(Field field);
    static double sortNumber(const Ref<KESTPlane>& plane, Field field);
    static std::string sortText(const Ref<KESTPlane>& plane, Field field);
    // The planes ordered by one column's values (texts in code point order, numbers by value, a
    // NaN above every number), ascending or descending; planes with equal values keep their
    // order.
    static std::vector<Ref<KESTPlane>> planesSortedByField(
        const std::vector<Ref<KESTPlane>>& planes, Field field, bool ascending);
    // The serial queue every list sorts its planes on. Any thread.
    static dispatch_queue_t sortQueue();
    // Whether the plane lies inside the bounds, edges included; bounds beyond +-180 degrees of
    // longitude also take the planes on the far side of the antimeridian.
    static bool planeIsInsideBounds(const Ref<KESTPlane>& plane, const KESTMapBounds& bounds);

    // The data grid's data source and delegate.
    bool respondsToSelector(std::string_view selector) const override;
    uint32_t latticeDataGridNumberOfRowsInSection(const Ref<LatticeDataGrid>& grid, int32_t section) override;
    void latticeDataGridPrepareCellForDisplay(
        const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCell>& cell) override;
    void latticeDataGridDidSelectRow(const Ref<LatticeDataGrid>& grid, const Ref<LDataGridRow>& row) override;
    void latticeDataGridDidChangeSortOrderForColumnFrom(
        const Ref<LatticeDataGrid>& grid, const Ref<LDataGridColumn>& column, int32_t previous) override;

private:
    static std::vector<Ref<KESTPlane>> sortedByRegistration(std::vector<Ref<KESTPlane>> planes);
    // Copies of the planes as they are now: later polls update the live planes in place, and
    // the list keeps showing (and sorting by) the values it loaded.
    static std::vector<Ref<KESTPlane>> snapshotOf(const std::vector<Ref<KESTPlane>>& planes);
    void showContent(std::vector<Ref<KESTPlane>> planes, bool local);
    // The column the grid shows sorted, with its direction (true ascending), if one is.
    std::optional<std::pair<Field, bool>> sortedColumn() const;
    // The planes in the order they came in, at once.
    void showUnsorted();
    // Asks for the planes in the column's order: its values are read now, sorted on the sort
    // queue and swapped in later, unless another order is asked for or other planes are shown
    // first.
    void sortBy(Field field, bool ascending);
    void swapInOrder(uint64_t sort, std::vector<uint32_t> order);
    // The plane the row shows, or nullptr past the rows.
    const Ref<KESTPlane>* planeAtRow(int32_t row) const;
    void updateFilterButtonTitle();

    Ref<LatticeDataGrid> m_gridView;
    bool m_localFilter { false };
    KESTMapBounds m_boundsArray;
    Ref<UIBarButtonItem> m_filterButton;
    std::vector<Ref<KESTPlane>> m_gridContent;
    // The rows' planes, as places in m_gridContent: a sort swaps in the order alone.
    std::vector<uint32_t> m_order;
    std::array<std::string, kFieldCount> m_localizedTitles;
    // Counts the orders asked for, an order's sort being swapped in only while it is the last;
    // shared with the sorts to come, which skip their work once it has moved on.
    std::shared_ptr<std::atomic<uint64_t>> m_ordersAsked { std::make_shared<std::atomic<uint64_t>>(0) };
};
