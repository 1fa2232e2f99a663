#include "app/widgets/KESTRouteProgressView.h"

#include "app/core/KESTAirport.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WholeTextSupport.h"
#include "app/widgets/KESTHistoryRouteProgressContainerView.h"
#include "app/widgets/KESTHistoryRouteProgressView.h"
#include "graphics/UIImage.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "uikit/UILabel.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

Value entry(const std::string& code, const std::string& city)
{
    return Value::array({ Value(code), Value(code + " Airport"), Value(city), Value("Land") });
}

// A route's entry for an airport with its own name.
Value airport(const char* code, const char* name, const char* city)
{
    return Value::array({ Value(code), Value(name), Value(city), Value("Land") });
}

Value route(size_t airports)
{
    const char* codes[] = { "LHR", "JFK", "LAX", "SYD" };
    const char* cities[] = { "London", "New York", "Los Angeles", "Sydney" };
    Value list = Value::mutableArray();
    for (size_t i = 0; i < airports; ++i)
        list.addObject(entry(codes[i], cities[i]));
    return list.copy();
}

Value progress(float percentage, int32_t hop, int32_t hops)
{
    return Value::dictionary(
        { { "percentageIntoJourney", Value(percentage) }, { "distanceFromDeparture", Value(100.0) },
            { "totalDistance", Value(3000.0) }, { "currentHop", Value(hop) }, { "totalHops", Value(hops) } });
}

// A 320-point route bar shown in a key window with each airport's name under its code, laid out
// with `airports`; the window keeps it on screen while the caller holds it.
struct ShownRoute {
    Ref<UIWindow> window;
    Ref<KESTRouteProgressView> view;
};

ShownRoute showNamesUnderCodes(const Value& airports, bool cities = false)
{
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 200));
    window->makeKeyAndVisible();
    auto view = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
    view->setShowTerminals(true);
    view->setShowAirportNameUnderTitle(true);
    view->setShowFullAirportNames(cities);
    view->setAirportData(airports);
    window->addSubview(view);
    view->layoutIfNeeded();
    return { window, view };
}

// Every airport of the bundle's list as a route's entry (code, name, city, country).
Value bundleRoute()
{
    Value airports = Value::mutableArray();
    for (const auto& airport : KESTAirport::airportsFromBundle()) {
        std::string code = airport->iata().empty() ? airport->icao() : airport->iata();
        airports.addObject(Value::array({ Value(code), Value(airport->name().value_or("")),
            Value(airport->city().value_or("")), Value(airport->country().value_or("")) }));
    }
    return airports.copy();
}

// A line for each label that does not show as it should: its text, frame and size.
std::string describeLabels(const std::vector<Ref<UILabel>>& labels)
{
    std::string lines;
    for (const auto& label : labels)
        lines += "\n  \"" + label->text() + "\" in " + NSStringFromCGRect(label->frame()) + " at "
            + std::to_string(label->font()->pointSize()) + " pt";
    return lines;
}

} // namespace

// Which airport markers are active, how much of each hop is filled and where the plane's marker
// sits, for the flown share of the route.
TEST(KESTRouteProgressView, DrawsActiveMarkersFillAndThePlaneMarker)
{
    AppTestScope scope;
    auto marker = UIImage::imageNamed("progressMarker.png");
    auto hop = UIImage::imageNamed("progressHopActive");
    ASSERT_TRUE(marker && hop);
    CGFloat mw = marker->size().width, sw = hop->size().width;
    struct Case {
        const char* name;
        size_t airports;
        float percentage;
        int32_t currentHop;
        bool showProgress;
        std::string markers;
        std::vector<CGFloat> fills; // in pages
        CGFloat markerPages; // marker centre, in pages from the first airport
    };
    const Case cases[] = {
        { "half way", 2, 50, 0, true, "AI", { 0.5 }, 0.5 },
        { "arrived", 2, 100, 0, true, "AA", { 1 }, 1 },
        { "second hop", 3, 0, 1, true, "AAI", { 1, 0 }, 1 },
        { "no progress shown", 2, 50, 0, false, "II", { 0 }, -1 },
        { "negative", 2, -10, 0, true, "II", { 0 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
        view->setShowProgress(c.showProgress);
        view->setAirportData(route(c.airports));
        view->setProgressData(progress(c.percentage, c.currentHop, static_cast<int32_t>(c.airports - 1)));
        view->layoutIfNeeded();
        auto internal = view->internalView();
        internal->drawRect(internal->bounds());
        CGFloat page = 320 - 44;
        EXPECT_EQ(internal->lastMarkerStates(), c.markers);
        ASSERT_EQ(internal->lastFills().size(), c.fills.size());
        for (size_t i = 0; i < c.fills.size(); ++i)
            EXPECT_NEAR(internal->lastFills()[i], c.fills[i] * page, 0.01) << "hop " << i;
        if (c.markerPages >= 0) {
            EXPECT_NEAR(internal->lastMarkerX() + mw / 2, 16 + sw + c.markerPages * page, 0.01);
        }
    }
}

TEST(KESTRouteProgressView, TakesAirportsOnceAndScrollsToTheCurrentHopOnce)
{
    AppTestScope scope;
    auto view = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
    view->setShowFullAirportNames(false);
    view->setShowTerminals(true);
    view->setAirportData(route(3));
    view->setAirportData(route(4));
    ASSERT_EQ(view->airportLabels().size(), 3u) << "a second route changes nothing";
    EXPECT_EQ(view->airportLabels()[1]->text(), "JFK");
    EXPECT_EQ(view->scrollView()->contentSize().width, 2 * 276);

    view->setProgressData(progress(0, 1, 2));
    EXPECT_EQ(view->scrollView()->contentOffset().x, 276) << "the first values turn to the second page";
    view->scrollView()->setContentOffset(CGPointMake(0, 0));
    view->setProgressData(progress(10, 1, 2));
    EXPECT_EQ(view->scrollView()->contentOffset().x, 0) << "later values leave the page alone";
    EXPECT_EQ(view->distanceTravelledLabel()->text(), "100 miles");

    view->setArrTermDepTerm(" 5 ", "");
    EXPECT_EQ(view->airportTerminalLabels()[1]->text(), "Terminal N/A");
    EXPECT_EQ(view->airportTerminalLabels()[2]->text(), "Terminal 5");
    // A current hop at the last airport has no labels to write: they stay as they were.
    view->setProgressData(progress(10, 2, 2));
    view->setArrTermDepTerm("9", "8");
    EXPECT_EQ(view->airportTerminalLabels()[2]->text(), "Terminal 5");
}

TEST(KESTRouteProgressView, FewerThanTwoAirportsShowTwoPlaceholdersAndTerminalsMoveTheBar)
{
    AppTestScope scope;
    auto view = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
    // Laid out before any airports: the drawing view is empty, not of negative width.
    view->layoutIfNeeded();
    EXPECT_EQ(view->internalView()->frame().size.width, 0);
    view->setAirportData(route(1));
    ASSERT_EQ(view->airportLabels().size(), 2u);
    EXPECT_EQ(view->airportLabels()[0]->text(), "N/A");
    EXPECT_TRUE(view->airportTerminalLabels()[0]->isHidden());

    auto withTerminals = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
    withTerminals->setShowTerminals(true);
    withTerminals->setShowAirportNameUnderTitle(true);
    withTerminals->setAirportData(route(2));
    EXPECT_FALSE(withTerminals->airportTerminalLabels()[0]->isHidden());
    EXPECT_EQ(withTerminals->airportTerminalLabels()[1]->text(), "JFK Airport (JFK)");
    EXPECT_EQ(withTerminals->airportTerminalLabels()[1]->frame().origin.y, 28);
}

// In a 320-point detail view an airport whose name takes more than half the row shows it whole
// on two lines under the code, clear of the route's bar below; a short name keeps one line.
TEST(KESTRouteProgressView, ALongAirportNameUnderTheCodeShowsWhole)
{
    AppTestScope scope;
    Value airports = Value::array({ Value::array({ Value("LRD"), Value("Laredo International Airport"), Value("Laredo"),
                                        Value("United States") }),
        Value::array({ Value("TLV"), Value("Ben Gurion International Airport"), Value("Tel Aviv"), Value("Israel") }),
        Value::array({ Value("LHR"), Value("Heathrow"), Value("London"), Value("United Kingdom") }) });
    auto [window, view] = showNamesUnderCodes(airports);
    ScreenProbe probe;
    for (const auto& label : view->airportTerminalLabels()) {
        SCOPED_TRACE(label->text());
        CGRect frame = ScreenProbe::frameInWindow(label);
        EXPECT_FALSE(ScreenUsability::textIsCutOff(label)) << "in " << NSStringFromCGSize(label->bounds().size);
        // No more than two points above the row's place, under the airport's code.
        EXPECT_GE(frame.origin.y, 26);
        // The names end 60 points down, above the bar and the plane's marker.
        EXPECT_LE(CGRectGetMaxY(frame), 60);
    }
    // The first hop's two names are drawn where they sit, each to its end.
    for (size_t i : { size_t(0), size_t(1) }) {
        EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(view->airportTerminalLabels()[i])));
        EXPECT_TRUE(WholeText::labelDrawsWhole(view->airportTerminalLabels()[i]));
    }
    EXPECT_EQ(view->airportTerminalLabels()[2]->frame().size.height, 20) << "a short name keeps one line";
}

// The terminal row follows the flag at every layout, both ways.
TEST(KESTRouteProgressView, TerminalRowFollowsTheFlagAtEachLayout)
{
    AppTestScope scope;
    auto view = KESTRouteProgressView::initWithFrame(CGRectMake(0, 0, 320, 95));
    view->setAirportData(route(3));
    for (bool shown : { false, true, false, true }) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        view->setShowTerminals(shown);
        view->performLayout();
        for (const auto& label : view->airportTerminalLabels())
            EXPECT_EQ(label->isHidden(), !shown);
        for (const auto& label : view->airportLabels())
            EXPECT_FALSE(label->isHidden());
    }
}

// The longest airport names of the bundle's list, too long for two lines at the caption's size,
// are set smaller so they still show whole on two lines, ending above the route's bar; the
// shorter name beside them keeps the caption's size.
TEST(KESTRouteProgressView, TheLongestAirportNamesShowWholeOnTwoLines)
{
    AppTestScope scope;
    Value airports = Value::array(
        { Value::array({ Value("GRU"), Value("Guarulhos - Governador André Franco Montoro International Airport"),
              Value("Sao Paulo"), Value("Brazil") }),
            Value::array({ Value("BWI"), Value("Baltimore/Washington International Thurgood Marshall Airport"),
                Value("Baltimore"), Value("United States") }),
            Value::array({ Value("LHR"), Value("Heathrow"), Value("London"), Value("United Kingdom") }) });
    auto [window, view] = showNamesUnderCodes(airports);
    ScreenProbe probe;
    auto caption = UIFont::preferredFontForTextStyle(UIFontTextStyleCaption1);
    for (size_t i : { size_t(0), size_t(1) }) {
        const auto& label = view->airportTerminalLabels()[i];
        SCOPED_TRACE(label->text());
        EXPECT_FALSE(ScreenUsability::textIsCutOff(label))
            << "in " << NSStringFromCGSize(label->bounds().size) << " at " << label->font()->pointSize() << " pt";
        EXPECT_LT(label->font()->pointSize(), caption->pointSize());
        CGRect frame = ScreenProbe::frameInWindow(label);
        EXPECT_GE(frame.origin.y, 26);
        EXPECT_LE(CGRectGetMaxY(frame), 60);
        EXPECT_TRUE(probe.drawsInside(frame));
    }
    EXPECT_EQ(view->airportTerminalLabels()[2]->font()->pointSize(), caption->pointSize());
}

// Every airport name of the bundle's list, under its code in a 320-point detail view, shows
// between the airports' codes and the route's bar: whole, or, for the few too long for two lines
// at the smallest size, with words before its codes left out for an ellipsis, its start and its
// codes shown, and not cut off.
TEST(KESTRouteProgressView, EveryAirportNameOfTheBundleShows)
{
    AppTestScope scope;
    Value airports = bundleRoute();
    std::vector<std::string> texts;
    for (const auto& entry : airports.elements())
        texts.push_back(entry.objectAtIndex(1).string() + " (" + entry.objectAtIndex(0).string() + ")");
    ASSERT_GT(airports.count(), 6000u);
    std::vector<Ref<UILabel>> cut;
    std::vector<std::string> shortened;
    {
        auto [window, view] = showNamesUnderCodes(airports);
        ASSERT_EQ(view->airportTerminalLabels().size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            const auto& label = view->airportTerminalLabels()[i];
            CGRect frame = label->frame();
            std::string shown = label->text();
            if (shown != texts[i])
                shortened.push_back(shown);
            // A shortened name is a start of the whole text, an ellipsis, and an end of it with
            // the codes in brackets.
            const std::string ellipsis = "\u2026";
            size_t dots = shown.find(ellipsis);
            std::string head = shown.substr(0, std::min(dots, shown.size()));
            std::string tail = dots == std::string::npos ? std::string() : shown.substr(dots + ellipsis.size());
            bool keeps = shown == texts[i]
                || (dots != std::string::npos && !head.empty() && texts[i].rfind(head, 0) == 0
                    && tail.find('(') != std::string::npos && texts[i].size() > tail.size()
                    && texts[i].compare(texts[i].size() - tail.size(), tail.size(), tail) == 0);
            if (!keeps || ScreenUsability::textIsCutOff(label) || frame.origin.y < 26 || CGRectGetMaxY(frame) > 60)
                cut.push_back(label);
        }
        EXPECT_TRUE(cut.empty()) << cut.size() << " names do not show:" << describeLabels(cut);
    }
    // Only the very longest are shortened.
    EXPECT_LE(shortened.size(), 6u);

    // The one that was cut off at the smallest size, shortened and drawn to its end.
    auto [window, route] = showNamesUnderCodes(Value::array(
        { Value::array({ Value("YWG"), Value("Winnipeg / James Armstrong Richardson International Airport"),
              Value("Winnipeg"), Value("Canada") }),
            Value::array({ Value("LHR"), Value("Heathrow"), Value("London"), Value("United Kingdom") }) }));
    const auto& winnipeg = route->airportTerminalLabels()[0];
    EXPECT_EQ(winnipeg->text().rfind("Winnipeg / James Armstrong", 0), 0u) << winnipeg->text();
    EXPECT_NE(winnipeg->text().find("\u2026 (YWG)"), std::string::npos) << winnipeg->text();
    EXPECT_FALSE(ScreenUsability::textIsCutOff(winnipeg));
    EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(winnipeg)));
    EXPECT_TRUE(WholeText::labelDrawsWhole(winnipeg));
}

// With the airports' cities in place of their codes, as the detail's overview shows them, every
// city of the bundle's list shows on its one line above the airport's name: whole, set smaller
// when it is wider than half the row, or, the few too wide at the smallest size (13 of over
// 6,000), with its end left out for an ellipsis.
TEST(KESTRouteProgressView, EveryCityOfTheBundleShowsOnItsLine)
{
    AppTestScope scope;
    Value airports = bundleRoute();
    std::vector<std::string> cities;
    for (const auto& entry : airports.elements())
        cities.push_back(entry.objectAtIndex(2).string());
    ASSERT_GT(airports.count(), 6000u);
    auto body = UIFont::preferredFontForTextStyle(UIFontTextStyleBody);
    std::vector<Ref<UILabel>> cut;
    size_t shortened = 0;
    {
        auto [window, view] = showNamesUnderCodes(airports, true);
        ASSERT_EQ(view->airportLabels().size(), cities.size());
        for (size_t i = 0; i < cities.size(); ++i) {
            const auto& label = view->airportLabels()[i];
            CGRect frame = label->frame();
            std::string shown = label->text();
            const std::string ellipsis = "\u2026";
            bool keeps = shown == cities[i];
            if (!keeps && shown.size() > ellipsis.size()
                && shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
                std::string head = shown.substr(0, shown.size() - ellipsis.size());
                keeps = !head.empty() && cities[i].rfind(head, 0) == 0;
                ++shortened;
            }
            if (!keeps || ScreenUsability::textIsCutOff(label) || label->numberOfLines() != 1 || frame.origin.y != 12
                || frame.size.height != 20 || label->font()->pointSize() < body->pointSize() * 2 / 3 - 0.01f)
                cut.push_back(label);
        }
        EXPECT_TRUE(cut.empty()) << cut.size() << " cities do not show:" << describeLabels(cut);
    }
    EXPECT_LE(shortened, 16u) << "only the very longest are shortened";

    // A city wider than half the row, drawn to its end; the one beside it keeps the body's size.
    auto [window, route] = showNamesUnderCodes(
        Value::array({ Value::array({ Value("PJC"), Value("Dr Augusto Roberto Fuster International Airport"),
                           Value("Pedro Juan Caballero"), Value("Paraguay") }),
            Value::array({ Value("LHR"), Value("Heathrow"), Value("London"), Value("United Kingdom") }) }),
        true);
    // The city's black text on a white ground, as the detail's table shows it.
    window->setBackgroundColor(UIColor::whiteColor());
    const auto& city = route->airportLabels()[0];
    EXPECT_EQ(city->text(), "Pedro Juan Caballero");
    EXPECT_FALSE(ScreenUsability::textIsCutOff(city)) << "at " << city->font()->pointSize() << " pt";
    EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(city)));
    EXPECT_TRUE(WholeText::labelDrawsWhole(city));
    EXPECT_EQ(route->airportLabels()[1]->font()->pointSize(), body->pointSize());
}

TEST(KESTHistoryRouteProgressView, LabelsEachHopOnceAndChoosesCaps)
{
    AppTestScope scope;
    auto strip = KESTHistoryRouteProgressContainerView::initWithFrame(CGRectMake(0, 0, 300, 64));
    strip->setData(Value::array({ Value::array({ Value("LHR") }) }));
    EXPECT_TRUE(strip->progressView()->subviews().empty()) << "fewer than two entries make no labels";

    auto bar = KESTHistoryRouteProgressView::initWithFrame(CGRectMake(0, 0, 600, 64));
    bar->setData(route(3));
    bar->setData(route(2));
    EXPECT_EQ(bar->subviews().size(), 4u) << "two hops, two labels each; the second data is ignored";
    bar->drawRect(bar->bounds());
    ASSERT_EQ(bar->lastCaps().size(), 2u);
    EXPECT_EQ(bar->lastCaps()[0].first, "flightProgressInactiveSinglehopLeftCap");
    EXPECT_EQ(bar->lastCaps()[0].second, "flightProgressRightCap");
    EXPECT_EQ(bar->lastCaps()[1].first, "flightProgressInactiveRightCap");
    EXPECT_EQ(bar->lastCaps()[1].second, "flightProgressInactiveSinglehopRightCap");

    auto container = KESTHistoryRouteProgressContainerView::initWithFrame(CGRectMake(0, 0, 300, 64));
    container->setData(route(3));
    EXPECT_EQ(container->contentOffset().x, 300) << "it opens on the last hop";
}

namespace {

// Where the route's airport names and the bar's drawing (the bar, the airport markers and the
// plane's marker) both put ink: the key window is rendered with only the names showing, with
// only the bar, and with neither, and a pixel counts where both renders differ from the plain
// ground. The rect holding every such pixel; CGRectNull when they never meet.
CGRect inkWhereNamesMeetTheBar(const Ref<KESTRouteProgressView>& view)
{
    std::vector<Ref<UILabel>> names = view->airportLabels();
    names.insert(names.end(), view->airportTerminalLabels().begin(), view->airportTerminalLabels().end());
    std::vector<bool> wasHidden;
    for (const auto& label : names)
        wasHidden.push_back(label->isHidden());
    auto show = [&](bool labels, bool bar) {
        for (size_t i = 0; i < names.size(); ++i)
            names[i]->setHidden(wasHidden[i] || !labels);
        view->internalView()->setHidden(!bar);
        view->internalView()->setNeedsDisplay();
    };
    show(false, false);
    ScreenProbe ground;
    show(true, false);
    ScreenProbe labels;
    show(false, true);
    ScreenProbe bar;
    show(true, true);
    CGRect met = CGRectNull;
    CGRect frame = ScreenProbe::frameInWindow(view);
    for (CGFloat y = frame.origin.y + 0.25f; y < CGRectGetMaxY(frame); y += 0.5f) {
        for (CGFloat x = frame.origin.x + 0.25f; x < CGRectGetMaxX(frame); x += 0.5f) {
            CGPoint point = CGPointMake(x, y);
            auto plain = ground.colourAt(point);
            if (labels.colourAt(point).distance(plain) > 24 && bar.colourAt(point).distance(plain) > 24)
                met = CGRectUnion(met, CGRectMake(x - 0.25f, y - 0.25f, 0.5f, 0.5f));
        }
    }
    return met;
}

} // namespace

// With the airports' names under their codes, as the detail's overview and the selected plane's
// popover show them, no name's ink meets the bar's: a name on two lines stays clear of the
// plane's marker under it, and a destination's codes clear of the marker arriving beside them.
TEST(KESTRouteProgressView, AirportNamesStayClearOfTheBarAndThePlane)
{
    AppTestScope scope;
    struct Case {
        const char* name;
        Value airports;
        float percentage;
    };
    const Case cases[] = {
        { "a two-line name over the plane leaving",
            Value::array({ airport("TLV", "Ben Gurion International Airport", "Tel Aviv"),
                airport("STN", "London Stansted Airport", "London") }),
            12 },
        { "the codes of a two-line name beside the plane arriving",
            Value::array({ airport("TLV", "Ben Gurion International Airport", "Tel Aviv"),
                airport("STN", "London Stansted Airport", "London") }),
            96 },
        { "one-line names, the plane half way",
            Value::array({ airport("LHR", "Heathrow", "London"), airport("STN", "Stansted", "London") }), 50 },
        { "one-line names, the plane arrived",
            Value::array({ airport("LHR", "Heathrow", "London"), airport("STN", "Stansted", "London") }), 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [window, view] = showNamesUnderCodes(c.airports, true);
        window->setBackgroundColor(UIColor::whiteColor());
        view->setProgressData(progress(c.percentage, 0, 1));
        view->layoutIfNeeded();
        CGRect met = inkWhereNamesMeetTheBar(view);
        EXPECT_TRUE(CGRectIsNull(met)) << "names and bar meet in " << NSStringFromCGRect(met) << ":"
                                       << describeLabels(view->airportTerminalLabels());
    }
}

// With the airports' cities above their names, as the detail's overview and the selected plane's
// popover show them, a name that takes two lines starts as far below its city as a one-line name
// does: its first line's ink stays at least 3 points below the city's, which the key window
// shows rendered with only the cities and then with only the names. A name of usual length keeps
// the caption's size on its two lines, as the one-line name beside it does.
TEST(KESTRouteProgressView, ATwoLineNameKeepsClearOfItsCityAbove)
{
    AppTestScope scope;
    struct Case {
        const char* name;
        Value airports;
    };
    const Case cases[] = {
        { "one line each",
            Value::array({ airport("LHR", "Heathrow", "London"), airport("STN", "Stansted", "London") }) },
        { "two lines under the destination",
            Value::array({ airport("BBS", "Blackbushe Airport", "Blackbushe"),
                airport("STN", "London Stansted Airport", "London") }) },
        { "two lines under a city that reaches below its line",
            Value::array({ airport("BQH", "London Biggin Hill Airport", "Biggin Hill"),
                airport("LHR", "Heathrow", "London") }) },
        { "two lines under both",
            Value::array({ airport("MLA", "Malta International Airport", "Malta"),
                airport("HYC", "Wycombe Air Park Booker Airfield", "Wycombe") }) },
    };
    const ScreenProbe::Colour black { 0, 0, 0 }, grey { 121, 123, 131 };
    auto caption = UIFont::preferredFontForTextStyle(UIFontTextStyleCaption1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [window, view] = showNamesUnderCodes(c.airports, true);
        window->setBackgroundColor(UIColor::whiteColor());
        auto showOnly = [&](const std::vector<Ref<UILabel>>& shown, const std::vector<Ref<UILabel>>& hidden) {
            for (const auto& label : shown)
                label->setHidden(false);
            for (const auto& label : hidden)
                label->setHidden(true);
        };
        showOnly(view->airportLabels(), view->airportTerminalLabels());
        ScreenProbe cities;
        showOnly(view->airportTerminalLabels(), view->airportLabels());
        ScreenProbe names;
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(view->airportTerminalLabels()[i]->text());
            EXPECT_EQ(view->airportTerminalLabels()[i]->font()->pointSize(), caption->pointSize());
            CGRect cityInk = cities.boundsOfColour(
                CGRectInset(ScreenProbe::frameInWindow(view->airportLabels()[i]), 0, -6), black, 120);
            CGRect nameInk = names.boundsOfColour(
                CGRectInset(ScreenProbe::frameInWindow(view->airportTerminalLabels()[i]), 0, -6), grey, 60);
            ASSERT_FALSE(CGRectIsNull(cityInk)) << "the city is drawn";
            ASSERT_FALSE(CGRectIsNull(nameInk)) << "the name is drawn";
            EXPECT_GE(CGRectGetMinY(nameInk) - CGRectGetMaxY(cityInk), 3)
                << "the name's ink " << NSStringFromCGRect(nameInk) << " presses under the city's "
                << NSStringFromCGRect(cityInk) << ":" << describeLabels(view->airportTerminalLabels());
        }
    }
}
