#include "app/view-controllers/list/KESTListViewController.h"

#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/WholeTextSupport.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "foundation/NSBundle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIFont.h"
#include "grid/LGridTextField.h"
#include "grid/LatticeGrid.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "mapkit/MKMapView.h"
#include "testing/ScreenProbe.h"
#include "testing/TestEnvironment.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct TestPlane {
    std::string hex;
    std::string reg;
    double lat;
    double lon;
    double altitude;
    double heading = 90;
    std::string route = "LHR-JFK";
    // The callsign ("C" and the address unless given) and the flight number ("BA1" unless given).
    std::optional<std::string> callsign = std::nullopt;
    std::optional<std::string> flight = std::nullopt;
};

// The list over a map screen showing 50..52 N, 1 W..1 E, presented in its own navigation
// controller as the menu presents it.
class KESTListViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stubs.add(quietFeedStub());
        screen = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 1024, 768));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->setFrame(CGRectMake(0, 0, 1024, 768));
        screen->mapView()->setFrame(CGRectMake(0, 0, 1024, 768));
        screen->mapView()->setRegion(MKCoordinateRegionMake({ 51, 0 }, MKCoordinateSpanMake(2, 2)));
        drainAll();
    }
    void TearDown() override
    {
        if (list && list->presentingViewController())
            list->navigationController()->dismissViewControllerAnimatedCompletion(false, nullptr);
        scope.clock().advance(1);
        drainAll();
        screen->cleanup();
        list = nullptr;
        screen = nullptr;
        window = nullptr;
        drainAll();
    }

    void publish(const std::vector<TestPlane>& planes)
    {
        std::string json = R"({"planes":{)";
        for (size_t i = 0; i < planes.size(); ++i) {
            const auto& p = planes[i];
            json += NSString::stringWithFormat(
                R"(%@"%@":["B738","%@","%@","%@",%@,%@,%@,%@,450,1388534390,"1234",0,"%@"])", std::string(i ? "," : ""),
                p.hex, p.route, p.reg, p.callsign.value_or("C" + p.hex), Value(p.lat).stringValue(),
                Value(p.lon).stringValue(), Value(p.altitude).stringValue(), Value(p.heading).stringValue(),
                p.flight.value_or("BA1"));
        }
        json += "}}";
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
            NSJSONSerialization::JSONObjectWithData(std::string_view(json), 0, nullptr), true, nullptr, nullptr);
        drainAll();
    }

    void open()
    {
        list = KESTListViewController::init();
        auto navigation = UINavigationController::initWithRootViewController(list);
        screen->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
        scope.clock().advance(1);
        drainAll();
    }

    // The list dismissed as its Close button dismisses it, and gone from the screen.
    void close()
    {
        list->navigationController()->dismissViewControllerAnimatedCompletion(false, nullptr);
        scope.clock().advance(1);
        drainAll();
    }

    std::vector<std::string> shownRegs() const
    {
        std::vector<std::string> regs;
        for (const auto& plane : list->sortedGridContent())
            regs.push_back(plane->reg());
        return regs;
    }

    // A finger's tap on the header of the column at that position, and nothing run after it: a
    // sort it asks for is still to come.
    void touchHeader(int32_t column)
    {
        auto header = list->gridView()->visibleHeaderCellAtColIndex(static_cast<uint32_t>(column));
        ASSERT_TRUE(TouchSynthesis::tapInReach(header)) << "the header of column " << column << " is out of reach";
    }
    // The same, and the list's sort done and shown.
    void tapHeader(int32_t column)
    {
        touchHeader(column);
        scope.clock().advance(1);
        drainAll();
    }
    // A finger's tap on the cell of the column and row shown, and the list's answer to it.
    void tapCell(int32_t column, int32_t row)
    {
        auto cell = list->gridView()->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(row, 0));
        ASSERT_TRUE(TouchSynthesis::tapInReach(cell)) << "the cell " << column << "," << row << " is out of reach";
        scope.clock().advance(1);
        drainAll();
    }

    std::string cellText(int32_t column, int32_t row)
    {
        auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
            list->gridView()->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(row, 0)));
        return cell ? cell->text().value_or("") : std::string("(no cell)");
    }

    MapTestScope scope;
    URLStubs stubs;
    Ref<UIWindow> window;
    Ref<KESTAppleMapViewController> screen;
    Ref<KESTListViewController> list;
};

// Holds every list's sort queue until released (or the end of the scope): a sort asked for
// meanwhile waits behind it, so a test sees the list while its sort is still to come.
class HeldSorts {
public:
    HeldSorts()
        : m_gate(dispatch_semaphore_create(0))
    {
        dispatch_async(KESTListViewController::sortQueue(),
            [gate = m_gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
    }
    ~HeldSorts() { release(); }
    HeldSorts(const HeldSorts&) = delete;
    HeldSorts& operator=(const HeldSorts&) = delete;
    void release()
    {
        if (m_gate)
            dispatch_semaphore_signal(m_gate);
        m_gate = nullptr;
    }

private:
    dispatch_semaphore_t m_gate;
};

const std::vector<TestPlane> kPlanes = {
    { "400001", "G-CCCC", 51.47, 0.5, 30000, 359.6, "LHR-CDG" },
    { "400002", "G-AAAA", 50.0, -1.0, 12000 },
    { "400003", "z.NO-REG", 52.5, 0.0, 38000 },
    { "400004", "G-BBBB", 52.0, 1.0, 500 },
};

} // namespace

TEST_F(KESTListViewControllerTest, OpensOnTheLivePlanesByRegistrationWithTwelveColumns)
{
    publish(kPlanes);
    open();
    EXPECT_EQ(list->title(), "Plane List");
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-AAAA", "G-BBBB", "G-CCCC", "z.NO-REG" }));
    EXPECT_FALSE(list->localFilter());
    ASSERT_TRUE(list->filterButton());
    EXPECT_EQ(list->filterButton()->title(), "Nearby");
    EXPECT_EQ(list->navigationItem()->rightBarButtonItems().front(), list->filterButton());
    ASSERT_EQ(list->navigationItem()->leftBarButtonItems().size(), 1u);
    EXPECT_EQ(list->navigationItem()->leftBarButtonItems().front()->title(), "Close");

    auto columns = list->gridView()->columns();
    ASSERT_EQ(columns.size(), 12u);
    struct Expected {
        const char* title;
        std::optional<float> width;
        int32_t mode;
    } expected[] = { { "ADSHEX", 150, 2 }, { "Reg", 150, 2 }, { "Callsign", std::nullopt, 2 }, { "Lat", 110, 0 },
        { "Lon", 130, 0 }, { "Altitude", 140, 2 }, { "Heading", 150, 0 }, { "Speed", 130, 0 }, { "Type", 120, 0 },
        { "Route", 210, 0 }, { "Squawk", std::nullopt, 2 }, { "Flight No", std::nullopt, 2 } };
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(columns[i]->title(), expected[i].title);
        EXPECT_EQ(columns[i]->width(), expected[i].width);
        EXPECT_EQ(columns[i]->sortMode(), expected[i].mode);
        EXPECT_TRUE(columns[i]->canReorderViaLongPress());
    }
    EXPECT_EQ(cellText(1, 0), "G-AAAA");
}

// Nearby keeps the planes inside the region shown when the list was made, edges included; the
// button names the mode a tap switches to.
TEST_F(KESTListViewControllerTest, NearbyAndGlobalModes)
{
    publish(kPlanes);
    open();
    KESTMapBounds bounds = list->boundsArray();
    // The map keeps the latitude span and widens the longitudes to its shape.
    EXPECT_NEAR(bounds.north, 52, 0.01);
    EXPECT_NEAR(bounds.south, 50, 0.01);
    EXPECT_LT(bounds.west, -1);
    EXPECT_GT(bounds.east, 1);
    list->toggleLocalArea(nullptr);
    EXPECT_TRUE(list->localFilter());
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-AAAA", "G-BBBB", "G-CCCC" }));
    EXPECT_EQ(list->filterButton()->title(), "Global");
    EXPECT_EQ(list->gridView()->numberOfRowsForSection(0), 3u);

    // Coming back on screen in Nearby keeps the button naming Global.
    list->viewWillAppear(false);
    EXPECT_EQ(list->filterButton()->title(), "Global");

    list->toggleLocalArea(nullptr);
    EXPECT_FALSE(list->localFilter());
    EXPECT_EQ(shownRegs().size(), 4u);
    EXPECT_EQ(list->filterButton()->title(), "Nearby");
}

// The bar's toggle, tapped, shows the nearby planes and then all of them again, and names the
// mode a tap will switch to.
TEST_F(KESTListViewControllerTest, TheToggleSwitchesNearbyAndGlobalByTouch)
{
    publish(kPlanes);
    open();
    auto bar = list->navigationController()->navigationBar();
    ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, list->navigationItem()->rightBarButtonItem()))
        << "\"Nearby\" is out of reach";
    scope.clock().advance(1);
    drainAll();
    EXPECT_TRUE(list->localFilter());
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-AAAA", "G-BBBB", "G-CCCC" }));
    EXPECT_EQ(list->filterButton()->title(), "Global");
    ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, list->navigationItem()->rightBarButtonItem()))
        << "\"Global\" is out of reach";
    scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(list->localFilter());
    EXPECT_EQ(shownRegs().size(), 4u);
}

TEST(KESTListViewController, BoundsAcrossTheAntimeridianTakeTheFarSide)
{
    auto planeAt = [](double lat, double lon) {
        KESTPlane::Fields fields;
        fields.lat = lat;
        fields.lon = lon;
        return KESTPlane::initWithAdshexAndFields("abc", fields);
    };
    KESTMapBounds pacific { 10, -10, 190, 170 };
    KESTMapBounds west { 10, -10, -170, -190 };
    KESTMapBounds plain { 10, -10, 5, -5 };
    struct Case {
        KESTMapBounds bounds;
        double lat, lon;
        bool inside;
    } cases[] = {
        { pacific, 0, 175, true },
        { pacific, 0, -175, true },
        { pacific, 0, -165, false },
        { west, 0, 175, true },
        { west, 0, -175, true },
        { plain, 10, 5, true },
        { plain, 10.001, 0, false },
        { plain, 0, -5.001, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        EXPECT_EQ(KESTListViewController::planeIsInsideBounds(planeAt(c.lat, c.lon), c.bounds), c.inside);
    }
}

// Every column's sort, both ways, orders as a stable sort of its values compared plainly (texts
// by their bytes): texts alike in their first eight bytes or more, one the start of another,
// empty, with bytes past 127 and with a zero byte, equal values (kept in the planes' order), and
// numbers of either sign; a NaN counts as above every number.
TEST(KESTListViewController, EverySortOrdersAsAStableSortOfItsValues)
{
    using Field = KESTListViewController::Field;
    const std::vector<std::string> texts { "LHR-JFK-B", "LHR-JFK-A", "LHR-JFK", "LHR-JFK-A", "", "\xc3\x9c-ABC", "ZZZ",
        "LHR-JFK-A\x01", std::string("LHR\0JFK", 7), "LHR-JFK-AA", "a", "A" };
    const std::vector<double> numbers { 3, -1, 0, 3, 1e9, -0.5, 3, 2.5, -1e9, 0, 7, 3 };
    std::vector<Ref<KESTPlane>> planes;
    for (size_t i = 0; i < texts.size(); ++i) {
        KESTPlane::Fields fields;
        fields.type = fields.route = fields.reg = fields.callsign = fields.squawk = fields.fltno
            = texts[(i * 5) % texts.size()];
        fields.lat = fields.lon = fields.altitude = fields.heading = fields.speed = numbers[(i * 7) % numbers.size()];
        planes.push_back(KESTPlane::initWithAdshexAndFields(texts[i] + "#" + std::to_string(i), fields));
    }
    KESTPlane::Fields unknown;
    unknown.altitude = std::nan("");
    planes.insert(planes.begin() + 3, KESTPlane::initWithAdshexAndFields("nan", unknown));
    for (auto field : { Field::Adshex, Field::Reg, Field::Callsign, Field::Type, Field::Route, Field::Squawk,
             Field::Fltno, Field::Lat, Field::Lon, Field::Altitude, Field::Heading, Field::Speed }) {
        for (bool ascending : { true, false }) {
            SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(field) << (ascending ? " up" : " down"));
            std::vector<Ref<KESTPlane>> expected = planes;
            auto before = [&](const Ref<KESTPlane>& a, const Ref<KESTPlane>& b) {
                if (!KESTListViewController::sortsByNumber(field)) {
                    auto x = KESTListViewController::sortText(a, field), y = KESTListViewController::sortText(b, field);
                    return ascending ? x < y : y < x;
                }
                double x = KESTListViewController::sortNumber(a, field),
                       y = KESTListViewController::sortNumber(b, field);
                if (std::isnan(x) || std::isnan(y))
                    return !std::isnan(x) && std::isnan(y) ? ascending : std::isnan(x) && !std::isnan(y) && !ascending;
                return ascending ? x < y : y < x;
            };
            std::stable_sort(expected.begin(), expected.end(), before);
            auto sorted = KESTListViewController::planesSortedByField(planes, field, ascending);
            std::vector<std::string> got, wanted;
            for (const auto& plane : sorted)
                got.push_back(plane->adshex());
            for (const auto& plane : expected)
                wanted.push_back(plane->adshex());
            EXPECT_EQ(got, wanted);
        }
    }
}

// Header taps on Altitude go ascending, descending, back to registration order; Lat has no
// sort mode and changes nothing.
TEST_F(KESTListViewControllerTest, HeaderTapsSortByTheSortableColumns)
{
    publish(kPlanes);
    open();
    tapHeader(5);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-BBBB", "G-AAAA", "G-CCCC", "z.NO-REG" }));
    tapHeader(5);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "z.NO-REG", "G-CCCC", "G-AAAA", "G-BBBB" }));
    EXPECT_EQ(cellText(1, 0), "z.NO-REG");
    tapHeader(5);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-AAAA", "G-BBBB", "G-CCCC", "z.NO-REG" }));

    tapHeader(0);
    tapHeader(0);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-BBBB", "z.NO-REG", "G-AAAA", "G-CCCC" }));
    // A column without a sort mode leaves the order and the other column's sort alone.
    tapHeader(3);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-BBBB", "z.NO-REG", "G-AAAA", "G-CCCC" }));
    EXPECT_EQ(list->gridView()->columnAtIndex(0)->sortOrder(), LDataGridColumnSortOrderDescending);
}

// Cells show the plane's values in each column's format, found by title even after a column
// moved, with the user's units.
TEST_F(KESTListViewControllerTest, CellsShowFormattedValuesByColumnTitle)
{
    publish(kPlanes);
    open();
    // G-CCCC is the third by registration.
    EXPECT_EQ(cellText(3, 2), "51.470");
    EXPECT_EQ(cellText(4, 2), "0.500");
    EXPECT_EQ(cellText(6, 2), "360");
    EXPECT_EQ(cellText(5, 2), "30,000ft");
    EXPECT_EQ(cellText(7, 2), "450kts");
    EXPECT_EQ(KESTListViewController::textForField(list->sortedGridContent()[2], KESTListViewController::Field::Route),
        "LHR-CDG");
    EXPECT_EQ(cellText(0, 2), "400001");
    EXPECT_EQ(cellText(2, 2), "C400001");
    // Metres, and a unit the formatter does not know: an empty cell rather than a placeholder.
    KESTSettingsManager::sharedInstance()->setAltitudeUnit(1);
    EXPECT_EQ(
        KESTListViewController::textForField(list->sortedGridContent()[2], KESTListViewController::Field::Altitude),
        "9,144m");
    KESTSettingsManager::sharedInstance()->setAltitudeUnit(7);
    EXPECT_EQ(
        KESTListViewController::textForField(list->sortedGridContent()[2], KESTListViewController::Field::Altitude),
        "");
    KESTSettingsManager::sharedInstance()->setAltitudeUnit(0);

    auto grid = list->gridView();
    grid->latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(grid->internalGrid(), 9, 0);
    grid->reload();
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->columnAtIndex(0)->title(), "Route");
    EXPECT_EQ(cellText(0, 2), "LHR-CDG");
    EXPECT_EQ(grid->columnAtIndex(9)->title(), "ADSHEX");
}

// The widest texts the coordinates' format gives, a longitude west of 100 W and a latitude south
// of 10 S in the rows' font's widest digits, show whole in their columns in every orientation:
// each cell's field lays its line out without an ellipsis and draws it to its end on screen. So
// do the coordinates' extremes.
TEST_F(KESTListViewControllerTest, TheWidestCoordinatesShowWholeInEveryOrientation)
{
    // The widest digit, and the widest of those a coordinate's first digits may take.
    auto font = UIFont::preferredFontForTextStyle(UIFontTextStyleBody);
    auto widestOf = [&](char last) {
        char widest = '0';
        for (char digit = '1'; digit <= last; ++digit) {
            if (NSString_Drawing::sizeWithFont(std::string(1, digit), font).width
                > NSString_Drawing::sizeWithFont(std::string(1, widest), font).width)
                widest = digit;
        }
        return double(widest - '0');
    };
    double digit = widestOf('9');
    double fraction = digit / 10 + digit / 100 + digit / 1000;
    double lon = -(100 + 10 * widestOf('7') + digit + fraction), lat = -(10 * widestOf('8') + digit + fraction);
    std::vector<TestPlane> planes = {
        { "400001", "G-AAAA", lat, lon, 45000 },
        { "400002", "G-BBBB", -90, -180, 45000 },
        { "400003", "G-CCCC", -89.999, 179.999, 45000 },
    };
    publish(planes);
    // The device's own screen, upright: the interface turns inside it.
    window->setFrame(CGRectMake(0, 0, 768, 1024));
    screen->view()->setFrame(window->bounds());
    open();
    auto grid = list->gridView();
    struct Turn {
        const char* name;
        UIDeviceOrientation device;
    } turns[] = {
        { "portrait", UIDeviceOrientationPortrait },
        { "landscape right", UIDeviceOrientationLandscapeLeft },
        { "upside down", UIDeviceOrientationPortraitUpsideDown },
        { "landscape left", UIDeviceOrientationLandscapeRight },
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.name);
        UIApplicationHost::setDeviceOrientation(turn.device);
        scope.clock().advance(1);
        drainAll();
        grid->layoutIfNeeded();
        for (int32_t row = 0; row < 3; ++row) {
            for (int32_t column : { 3, 4 }) {
                auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
                    grid->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(row, 0)));
                ASSERT_TRUE(cell && cell->textField());
                auto field = cell->textField();
                SCOPED_TRACE(field->text());
                EXPECT_FALSE(WholeText::fieldCutsText(field)) << "in " << NSStringFromCGSize(field->bounds().size);
                // The widest texts on screen (a render of the window takes a while).
                if (row == 0) {
                    EXPECT_TRUE(WholeText::fieldDrawsWhole(field));
                }
            }
        }
        EXPECT_EQ(cellText(4, 0), NSString::stringWithFormat("%0.3f", lon));
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    scope.clock().advance(1);
    drainAll();
}

// The widest registrations the feed sends show whole in their column: each nationality mark of
// the bundle's list with the rows' font's widest letters after it (four after a one-letter mark,
// three otherwise), an American one of the widest digits and letters, and the feed's mark for an
// aircraft with no registration.
TEST_F(KESTListViewControllerTest, TheWidestRegistrationsShowWhole)
{
    auto font = UIFont::preferredFontForTextStyle(UIFontTextStyleBody);
    auto widest = [&](char from, char to) {
        char found = from;
        for (char c = from; c <= to; ++c)
            if (NSString_Drawing::sizeWithFont(std::string(1, c), font).width
                > NSString_Drawing::sizeWithFont(std::string(1, found), font).width)
                found = c;
        return found;
    };
    const char letter = widest('A', 'Z'), digit = widest('0', '9');
    std::vector<std::string> registrations = { "N" + std::string(4, digit) + std::string(2, letter), "z.NO-REG" };
    std::ifstream prefixes(NSBundle::mainBundle()->resourcePath() + "/data/registration_prefixes.csv");
    ASSERT_TRUE(prefixes) << "the bundle's nationality marks";
    std::string line;
    std::getline(prefixes, line);
    while (std::getline(prefixes, line)) {
        std::string prefix = line.substr(line.rfind(',') + 1);
        if (!prefix.empty() && prefix != "N")
            registrations.push_back(prefix + "-" + std::string(prefix.size() == 1 ? 4 : 3, letter));
    }
    ASSERT_GT(registrations.size(), 100u);
    // The three widest, as the rows' font sets them.
    std::sort(registrations.begin(), registrations.end(), [&](const std::string& a, const std::string& b) {
        return NSString_Drawing::sizeWithFont(a, font).width > NSString_Drawing::sizeWithFont(b, font).width;
    });
    std::vector<TestPlane> planes;
    for (size_t i = 0; i < 3; ++i)
        planes.push_back({ "40000" + std::to_string(i + 1), registrations[i], 51, 0, 30000 });
    publish(planes);
    open();
    auto grid = list->gridView();
    grid->layoutIfNeeded();
    for (int32_t row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
            grid->visibleCellAtColAndRow(1, LDataGridRow::rowWithRowIndexSectionIndex(row, 0)));
        ASSERT_TRUE(cell && cell->textField());
        auto field = cell->textField();
        SCOPED_TRACE(field->text());
        EXPECT_FALSE(WholeText::fieldCutsText(field)) << "in " << NSStringFromCGSize(field->bounds().size);
        EXPECT_TRUE(WholeText::fieldDrawsWhole(field));
    }
}

TEST_F(KESTListViewControllerTest, SelectingARowSelectsThePlaneAndClosesTheList)
{
    publish(kPlanes);
    open();
    ASSERT_TRUE(screen->presentedViewController());
    list->gridView()->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(3, 0), true, false);
    scope.clock().advance(1);
    drainAll();
    auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->adshex(), "400003");
    EXPECT_NEAR(screen->mapView()->centerCoordinate().latitude, 52.5, 0.01);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(KESTListViewControllerTest, AnEmptyFeedGivesAnEmptyList)
{
    open();
    EXPECT_TRUE(list->sortedGridContent().empty());
    EXPECT_EQ(list->gridView()->numberOfRowsForSection(0), 0u);
    list->toggleLocalArea(nullptr);
    EXPECT_TRUE(list->sortedGridContent().empty());
}

// The list is a snapshot: a poll that changes the planes' values after the list sorted them
// leaves every row showing the value it was sorted by, in order, also when the grid asks for
// its cells again.
TEST_F(KESTListViewControllerTest, APollLeavesTheListShowingTheValuesItSorted)
{
    publish(kPlanes);
    open();
    tapHeader(5);
    auto altitudes = [&] {
        std::vector<std::string> shown;
        for (int32_t row = 0; row < 4; ++row)
            shown.push_back(cellText(5, row));
        return shown;
    };
    const std::vector<std::string> sorted { "500ft", "12,000ft", "30,000ft", "38,000ft" };
    ASSERT_EQ(altitudes(), sorted);

    auto moved = kPlanes;
    moved[0].altitude = 8000; // G-CCCC, shown after 12,000
    moved[3].altitude = 17000; // G-BBBB, shown first
    publish(moved);
    list->gridView()->reload();
    list->gridView()->layoutIfNeeded();
    EXPECT_EQ(altitudes(), sorted);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-BBBB", "G-AAAA", "G-CCCC", "z.NO-REG" }));
}

// A switch between Nearby and Global keeps the sorted column's order and arrow together: the
// new planes come in that column's order.
TEST_F(KESTListViewControllerTest, AModeSwitchKeepsTheSortTheHeaderShows)
{
    publish(kPlanes);
    open();
    tapHeader(5);
    list->toggleLocalArea(nullptr);
    drainAll();
    EXPECT_EQ(list->gridView()->columnAtIndex(5)->sortOrder(), LDataGridColumnSortOrderAscending);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-BBBB", "G-AAAA", "G-CCCC" }));
    EXPECT_EQ(cellText(1, 0), "G-BBBB");
    tapHeader(5);
    list->toggleLocalArea(nullptr);
    drainAll();
    EXPECT_EQ(list->gridView()->columnAtIndex(5)->sortOrder(), LDataGridColumnSortOrderDescending);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "z.NO-REG", "G-CCCC", "G-AAAA", "G-BBBB" }));
}

// The message for a plane that has left the feed names it as a user knows it from its row: by
// its registration, and without one (the feed's placeholder) by its flight number, else its
// callsign, else its address.
TEST_F(KESTListViewControllerTest, APlaneGoneFromTheFeedIsNamedAsItsRowShowsIt)
{
    struct Case {
        const char* name;
        TestPlane plane;
        const char* message;
    };
    const Case cases[] = {
        { "registration", { "400011", "G-EEEE", 51.0, 0.0, 9000, 90, "LHR-JFK", "BAW11", "BA11" },
            "G-EEEE is no longer in the live feed." },
        { "flight number", { "400012", "z.NO-REG", 51.0, 0.0, 9000, 90, "LHR-JFK", "BAW12", "BA12" },
            "BA12 is no longer in the live feed." },
        { "callsign", { "400013", "z.NO-REG", 51.0, 0.0, 9000, 90, "LHR-JFK", "BAW13", "" },
            "BAW13 is no longer in the live feed." },
        { "address", { "400014", "z.NO-REG", 51.0, 0.0, 9000, 90, "LHR-JFK", "", "" },
            "400014 is no longer in the live feed." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish({ c.plane });
        open();
        publish({ kPlanes[0] });
        list->gridView()->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(0, 0), true, false);
        scope.clock().advance(1);
        drainAll();
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), c.message);
        alerts[0]->tapButtonAtIndex(0);
        close();
    }
}

// A row whose plane the feed has since dropped selects nothing on the map: the list says the
// plane is gone and stays open. A plane still live is selected as the feed has it now.
TEST_F(KESTListViewControllerTest, SelectingARowWhosePlaneIsGoneSaysSoAndSelectsNothing)
{
    publish(kPlanes);
    open();
    auto later = kPlanes;
    later.erase(later.begin() + 2); // z.NO-REG leaves the feed
    later[0].lat = 51.9;
    publish(later);
    list->gridView()->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(3, 0), true, false);
    scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(screen->selectedMarker());
    EXPECT_TRUE(screen->presentedViewController());
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Not currently tracked");
    EXPECT_EQ(alerts[0]->message(), "BA1 is no longer in the live feed.");
    alerts[0]->tapButtonAtIndex(0);
    drainAll();

    // G-CCCC is still live: the map selects the live plane and centres on where it is now.
    list->gridView()->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(2, 0), true, false);
    scope.clock().advance(1);
    drainAll();
    auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected, KESTLiveDataManager::sharedInstance()->planeWithADSHEX("400001"));
    EXPECT_NEAR(screen->mapView()->centerCoordinate().latitude, 51.9, 0.1) << "not where the list saw it, 51.47";
    EXPECT_FALSE(screen->presentedViewController());
}

namespace {

// The registrations of the planes in the order of their altitudes, stable.
std::vector<std::string> regsByAltitude(std::vector<TestPlane> planes, bool ascending)
{
    std::stable_sort(planes.begin(), planes.end(), [&](const TestPlane& a, const TestPlane& b) {
        return ascending ? a.altitude < b.altitude : b.altitude < a.altitude;
    });
    std::vector<std::string> regs;
    for (const auto& plane : planes)
        regs.push_back(plane.reg);
    return regs;
}

std::vector<std::string> regsOf(const std::vector<TestPlane>& planes)
{
    std::vector<std::string> regs;
    for (const auto& plane : planes)
        regs.push_back(plane.reg);
    std::sort(regs.begin(), regs.end());
    return regs;
}

// `count` planes with registrations and altitudes in no order of each other.
std::vector<TestPlane> manyPlanes(int count)
{
    std::vector<TestPlane> planes;
    for (int i = 0; i < count; ++i) {
        char reg[16];
        std::snprintf(reg, sizeof reg, "G-%c%c%c%c", 'A' + (i * 7) % 26, 'A' + (i * 3) % 26, 'A' + i / 26 % 26,
            'A' + i / 676 % 26);
        planes.push_back({ NSString::stringWithFormat("5%05d", i), reg, 51, 0, double((i * 7919) % 45000) });
    }
    return planes;
}

} // namespace

// A header tap sorts off the main thread: the rows keep the order they had, cells and all, until
// the sorted order is swapped in, at every size of list.
TEST_F(KESTListViewControllerTest, AHeaderTapShowsTheOrderBeforeItUntilItsSortIsSwappedIn)
{
    for (const auto& planes : { kPlanes, manyPlanes(3000) }) {
        SCOPED_TRACE(testing::Message() << planes.size() << " planes");
        publish(planes);
        open();
        const auto before = shownRegs();
        ASSERT_EQ(before, regsOf(planes));
        {
            HeldSorts held;
            touchHeader(5);
            scope.clock().advance(1);
            drainAll();
            EXPECT_EQ(list->gridView()->columnAtIndex(5)->sortOrder(), LDataGridColumnSortOrderAscending);
            EXPECT_EQ(shownRegs(), before) << "the rows changed before the sort was swapped in";
            EXPECT_EQ(cellText(1, 0), before[0]);
        }
        drainAll();
        EXPECT_EQ(shownRegs(), regsByAltitude(planes, true));
        EXPECT_EQ(cellText(1, 0), shownRegs()[0]);
        EXPECT_EQ(list->gridView()->numberOfRowsForSection(0), planes.size());
        close();
    }
}

// Data that changes while a sort is to come is shown in the sorted column's order: the sort of
// the planes the list held before is never applied to the new ones.
TEST_F(KESTListViewControllerTest, DataChangedDuringASortIsShownInTheColumnsOrder)
{
    struct Case {
        const char* name;
        std::function<void(const Ref<KESTListViewController>&)> change;
        std::vector<TestPlane> shown;
    };
    const Case cases[] = {
        { "the Nearby button",
            [](const Ref<KESTListViewController>& list) {
                auto bar = list->navigationController()->navigationBar();
                ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, list->navigationItem()->rightBarButtonItem()));
            },
            { kPlanes[0], kPlanes[1], kPlanes[3] } },
        { "new content",
            [](const Ref<KESTListViewController>& list) {
                std::vector<Ref<KESTPlane>> planes;
                for (const auto& plane : list->gridContent()) {
                    if (plane->reg() != "G-CCCC" && plane->reg() != "z.NO-REG")
                        planes.push_back(plane);
                }
                list->setGridContent(planes);
            },
            { kPlanes[1], kPlanes[3] } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(kPlanes);
        open();
        {
            HeldSorts held;
            touchHeader(5);
            c.change(list);
            scope.clock().advance(1);
            drainAll();
            EXPECT_EQ(shownRegs(), regsOf(c.shown)) << "the new data is shown in the order it came in meanwhile";
        }
        drainAll();
        EXPECT_EQ(shownRegs(), regsByAltitude(c.shown, true));
        EXPECT_EQ(list->gridView()->numberOfRowsForSection(0), c.shown.size());
        EXPECT_EQ(cellText(1, 0), regsByAltitude(c.shown, true)[0]);
        close();
    }
}

// Two header taps before the list's turn ends: the rows end in the second tap's order, whichever
// sort finishes first.
TEST_F(KESTListViewControllerTest, TwoHeaderTapsInOneTurnEndInTheSecondsOrder)
{
    publish(kPlanes);
    open();
    touchHeader(5);
    touchHeader(0);
    EXPECT_EQ(list->gridView()->columnAtIndex(0)->sortOrder(), LDataGridColumnSortOrderAscending);
    drainAll();
    EXPECT_EQ(list->gridView()->columnAtIndex(5)->sortOrder(), LDataGridColumnSortOrderNone);
    EXPECT_EQ(shownRegs(), (std::vector<std::string> { "G-CCCC", "G-AAAA", "z.NO-REG", "G-BBBB" }));
    EXPECT_EQ(cellText(1, 0), "G-CCCC");
}

// A row tapped while a sort is to come selects the plane the row shows, not the one the sorted
// order will put there.
TEST_F(KESTListViewControllerTest, ARowTappedWhileASortIsToComeSelectsThePlaneItShows)
{
    publish(kPlanes);
    open();
    HeldSorts held;
    touchHeader(5);
    ASSERT_EQ(cellText(1, 0), "G-AAAA");
    tapCell(1, 0);
    auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->adshex(), "400002");
    EXPECT_FALSE(screen->presentedViewController());
    held.release();
    drainAll();
    EXPECT_EQ(std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker()), selected);
}

// A finger held on a row while a sort is swapped in, lifted after: the plane the row showed when
// the finger went down is selected, or none; never the plane the new order put under the finger.
TEST_F(KESTListViewControllerTest, AFingerHeldOnARowAcrossASortSwapSelectsThePlaneItTouchedOrNone)
{
    publish(kPlanes);
    // By registration the rows are G-AAAA, G-BBBB, G-CCCC, z.NO-REG; by altitude every row but
    // the last shows another plane.
    const std::vector<std::string> touchedHexes = { "400002", "400004", "400001" };
    for (int32_t row = 0; row < static_cast<int32_t>(touchedHexes.size()); ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        if (auto marker = screen->selectedMarker())
            screen->deselectAnnotation(marker);
        drainAll();
        ASSERT_FALSE(screen->selectedMarker());
        open();
        auto cell = list->gridView()->visibleCellAtColAndRow(1, LDataGridRow::rowWithRowIndexSectionIndex(row, 0));
        auto point = TouchSynthesis::pointInReach(cell);
        ASSERT_TRUE(point) << "the row is out of reach";
        {
            HeldSorts held;
            touchHeader(5);
            TouchSynthesis::Finger finger(*point);
            held.release();
            drainAll();
            ASSERT_EQ(shownRegs(), regsByAltitude(kPlanes, true)) << "the sort was not swapped in under the finger";
            finger.lift();
        }
        scope.clock().advance(1);
        drainAll();
        auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker());
        if (selected) {
            EXPECT_EQ(selected->adshex(), touchedHexes[static_cast<size_t>(row)]) << "another plane was selected";
        }
        // The next case opens a list of its own, in registration order.
        if (list->presentingViewController())
            close();
    }
}

// The list closed before its sort ends goes at once: the sort to come holds nothing of it, and
// finds nothing to apply its order to.
TEST_F(KESTListViewControllerTest, AListClosedBeforeItsSortEndsGoesAndTheSortAppliesNothing)
{
    publish(kPlanes);
    open();
    HeldSorts held;
    touchHeader(5);
    auto bar = list->navigationController()->navigationBar();
    ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, list->navigationItem()->leftBarButtonItem()))
        << "Close is out of reach";
    scope.clock().advance(1);
    drainAll();
    ASSERT_FALSE(screen->presentedViewController());
    Weak<KESTListViewController> gone = list;
    Weak<LatticeDataGrid> grid = list->gridView();
    list = nullptr;
    drainAll();
    EXPECT_TRUE(gone.expired()) << "the sort to come keeps the closed list";
    EXPECT_TRUE(grid.expired());
    held.release();
    drainAll();
    EXPECT_TRUE(gone.expired());
}

// Random walks over the list with a sort pending: each turn of the run loop meets several events
// (a finger put down on a row or lifted, a header tap, other planes shown, a turn of the tablet,
// the pending sort finishing) before the list's queue runs. Once each turn has run, a plane
// selected is one a finger went down on (the plane its row showed then), every row shows the
// plane the list has at that place, and nothing threw. By default it walks its fixed seeds (11: a
// finger put down on a row and lifted in the turn other planes were shown selected the plane the
// new data put there); VX_APP_WALK_SEEDS=n walks n seeds from VX_APP_WALK_FIRST_SEED (1), as the
// application's walks do.
TEST_F(KESTListViewControllerTest, AWalkOfEventsOverAPendingSortSelectsOnlyPlanesTouched)
{
    std::vector<uint32_t> seeds = { 1, 2, 3, 4, 5, 6, 11 };
    const uint32_t count = TestEnvironment::count("VX_APP_WALK_SEEDS", 0);
    const uint32_t from = TestEnvironment::count("VX_APP_WALK_FIRST_SEED", 0);
    if (count || from) {
        uint32_t first = from ? from : 1;
        seeds.clear();
        for (uint32_t seed = first; seed < first + (count ? std::min(count, 100000u) : 4u); ++seed)
            seeds.push_back(seed);
    }
    std::vector<TestPlane> planes = kPlanes;
    for (int i = 0; i < 4; ++i)
        planes.push_back({ NSString::stringWithFormat("40001%d", i), NSString::stringWithFormat("G-X%02d", i * 7),
            50.5 + i * 0.3, -0.5 + i * 0.2, double(1000 + (i * 9173) % 40000) });
    publish(planes);
    const int32_t kSortable[] = { 0, 1, 5, 7 };
    const UIDeviceOrientation kTurns[] = { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
        UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight };
    int selections = 0;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        if (auto marker = screen->selectedMarker())
            screen->deselectAnnotation(marker);
        open();
        const auto all = list->gridContent();
        std::set<std::string> touched;
        std::unique_ptr<TouchSynthesis::Finger> finger;
        std::unique_ptr<HeldSorts> held;
        std::vector<std::string> events;
        for (int turn = 0; turn < 14; ++turn) {
            if (!list->presentingViewController())
                open();
            if (!held)
                held = std::make_unique<HeldSorts>();
            events.clear();
            for (int event = 0, n = 1 + pick(4); event < n; ++event) {
                switch (pick(6)) {
                case 0: {
                    if (finger)
                        break;
                    int32_t row = pick(static_cast<int>(list->sortedGridContent().size()));
                    auto cell = list->gridView()->visibleCellAtColAndRow(
                        1, LDataGridRow::rowWithRowIndexSectionIndex(row, 0));
                    auto point = TouchSynthesis::pointInReach(cell);
                    if (!point)
                        break;
                    touched.insert(list->sortedGridContent()[static_cast<size_t>(row)]->adshex());
                    finger = std::make_unique<TouchSynthesis::Finger>(*point);
                    events.push_back("finger down on row " + std::to_string(row));
                    break;
                }
                case 1:
                    finger = nullptr;
                    events.push_back("finger up");
                    break;
                case 2: {
                    int32_t column = kSortable[pick(4)];
                    auto header = list->gridView()->visibleHeaderCellAtColIndex(static_cast<uint32_t>(column));
                    if (TouchSynthesis::tapInReach(header))
                        events.push_back("header tap " + std::to_string(column));
                    break;
                }
                case 3: {
                    std::vector<Ref<KESTPlane>> shown;
                    for (const auto& plane : all) {
                        if (pick(3) != 0)
                            shown.push_back(plane);
                    }
                    list->setGridContent(shown);
                    events.push_back("data reload of " + std::to_string(shown.size()));
                    break;
                }
                case 4:
                    UIApplicationHost::setDeviceOrientation(kTurns[pick(4)]);
                    events.push_back("turn");
                    break;
                default:
                    // The pending sort finishes: its order waits on the main queue for the turn.
                    held = nullptr;
                    dispatch_sync(KESTListViewController::sortQueue(), [] {});
                    events.push_back("sort done");
                    break;
                }
            }
            SCOPED_TRACE(testing::Message() << "turn " << turn << ": " << testing::PrintToString(events));
            scope.clock().advance(0.05);
            drainAll();
            if (auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker())) {
                ++selections;
                ASSERT_TRUE(touched.count(selected->adshex())) << selected->reg() << " was selected, untouched";
            }
            if (!list->presentingViewController())
                continue;
            auto shown = list->sortedGridContent();
            ASSERT_EQ(list->gridView()->numberOfRowsForSection(0), shown.size());
            list->gridView()->layoutIfNeeded();
            for (size_t row = 0; row < shown.size(); ++row)
                ASSERT_EQ(cellText(1, static_cast<int32_t>(row)), shown[row]->reg()) << "row " << row;
        }
        finger = nullptr;
        held = nullptr;
        scope.clock().advance(1);
        drainAll();
        if (list->presentingViewController())
            close();
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        scope.clock().advance(1);
        drainAll();
    }
    EXPECT_GT(selections, 0) << "no walk selected a plane";
}
