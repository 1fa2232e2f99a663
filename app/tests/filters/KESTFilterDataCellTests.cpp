/*
 * Exercises three filter cells from outside: each test loads a cell from its nib, attaches a
 * filter detail made by a FilterTestScope, calls the delegate or action methods directly, and then
 * checks what was written to the detail. The data cell tests also register URL stubs before any
 * text is entered, and run drainAll() before they count requests or read the suggestions a reply
 * produced. Settings are reached through a shared manager, so a test that needs a particular code
 * type sets it after creating its scope.
 */
#include "app/view-controllers/filters/KESTFilterDataCell.h"

#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/RequestAddress.h"
#include "app/tests/filters/FilterTestSupport.h"
#include "app/view-controllers/filters/KESTFilterAirportCell.h"
#include "app/view-controllers/filters/KESTFilterRangeSliderCell.h"
#include "app/widgets/KESTRangeSlider.h"
#include "app/widgets/KESTTokenButton.h"
#include "testing/URLStubs.h"
#include "uikit/UILabel.h"
#include "uikit/UINib.h"
#include "uikit/UISegmentedControl.h"

#include <gtest/gtest.h>

namespace {

// Returns the nib's first top-level object as T, or null when the nib yields nothing, so the cell
// must be the first object in its nib.
template <typename T> Ref<T> loadCell(const std::string& name)
{
    auto objects = UINib::nibWithNibNameBundle(name, nullptr)->instantiateWithOwnerOptions(nullptr, Value());
    return objects.empty() ? nullptr : objects[0].objectAs<T>();
}

// Collects the button labels in bar order, which lets a test compare both the content and the
// order of the suggestions.
std::vector<std::string> titles(const Ref<KESTFilterDataCell>& cell)
{
    std::vector<std::string> out;
    for (const auto& token : cell->autocompleteBar()->suggestions())
        out.push_back(token->titleForState(UIControlStateNormal));
    return out;
}

TEST(KESTFilterDataCell, SuggestsAsTheUserTypesAndStoresTheChoice)
{
    FilterTestScope scope;
    URLStubs stubs;
    URLStubSpec spec;
    // The stub spells out the whole query, so the request count checked below also covers the
    // search type 0 and the code type.
    spec.url = "http://feed.invalid/APPAPIv2/filterSearch.php?searchText=ba&searchType=0&codeType=IATA";
    spec.headers = { { "Content-Type", "application/json" } };
    // The middle entry has no title and must be left out of the bar, while the entries on either
    // side of it still appear.
    spec.body = R"([{"title":"British Airways","data":"BAW"},{"data":"X"},{"title":"BA CityFlyer","data":"CFE"}])";
    auto search = stubs.add(spec);

    auto cell = loadCell<KESTFilterDataCell>("KESTFilterDataCell");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textInput()->inputAccessoryView(), cell->autocompleteBar());
    auto detail = scope.addDetail({ 0, "" });
    cell->setAttachedFilter(detail);
    auto field = cell->textInput();
    field->setText("b");
    // The delegate is asked before the field changes: the field still holds "b", and inserting "a"
    // at position 1 must make the cell search for "ba".
    EXPECT_TRUE(cell->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(1, 0), "a"));
    EXPECT_EQ(titles(cell), (std::vector<std::string> { "ba" })) << "the typed text at once";
    // The reply is handled only once the pending work has run; until then the bar holds just the
    // typed text.
    drainAll();
    EXPECT_EQ(search->requestCount(), 1u);
    EXPECT_EQ(titles(cell), (std::vector<std::string> { "ba", "British Airways", "BA CityFlyer" }));

    // Index 0 is the echo of the typed text, so index 1 is the first result from the service,
    // British Airways with data BAW.
    cell->autocompleteBarDidSelectSuggestion(cell->autocompleteBar(), cell->autocompleteBar()->suggestions()[1]);
    EXPECT_EQ(field->text(), "British Airways");
    EXPECT_EQ(detail->filterTitle(), Value("British Airways"));
    EXPECT_EQ(detail->filterDetail(), Value("BAW"));

    // The end of that editing keeps the chosen data; editing again without choosing stores the
    // text as both.
    cell->textFieldDidEndEditing(field);
    EXPECT_EQ(detail->filterDetail(), Value("BAW"));
    EXPECT_EQ(detail->filterTitle(), Value("British Airways"));
    // The chosen token is dropped when editing ends. If it stayed, the next edit would store BAW
    // for the text "KLM".
    EXPECT_FALSE(cell->selectedToken());
    field->setText("KLM");
    cell->textFieldDidEndEditing(field);
    EXPECT_EQ(detail->filterDetail(), Value("KLM"));

    // An empty text clears the bar; a backspace in an empty field is refused.
    field->setText("a");
    EXPECT_TRUE(cell->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 1), ""));
    EXPECT_TRUE(titles(cell).empty());
    field->setText("");
    EXPECT_FALSE(cell->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 0), ""));
    // Runs whatever is still queued while the stubs, the cell and the scope are alive.
    drainAll();
}

// Whatever the user types reaches the service as typed: the search text the service reads back
// from the query is the text in the field, and the request keeps exactly its three fields.
TEST(KESTFilterDataCell, SendsTheTypedTextAsTyped)
{
    FilterTestScope scope;
    KESTSettingsManager::sharedInstance()->setIcaoType(0);
    URLStubs stubs;
    URLStubSpec spec;
    spec.url = "http://feed.invalid/APPAPIv2/filterSearch.php";
    // The query differs for each text, so the stub matches on the part before it and the query is
    // checked after parsing.
    spec.matchPrefix = true;
    spec.headers = { { "Content-Type", "application/json" } };
    spec.body = "[]";
    auto search = stubs.add(spec);
    auto cell = loadCell<KESTFilterDataCell>("KESTFilterDataCell");
    ASSERT_TRUE(cell);
    cell->setAttachedFilter(scope.addDetail({ 2, "" }));
    auto field = cell->textInput();
    for (const auto& text : typedSearchTexts()) {
        SCOPED_TRACE(text);
        // One stub serves every round and its count keeps growing, so each round is measured
        // against the count at its start.
        size_t before = search->requestCount();
        // With the field emptied, an insertion at range (0, 0) makes the replacement the complete
        // search text.
        field->setText("");
        EXPECT_TRUE(cell->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 0), text));
        drainAll();
        // This has to stop the test on failure, because back() would otherwise read an earlier
        // round's request or an empty list.
        ASSERT_EQ(search->requestCount(), before + 1);
        auto address = RequestAddress::read(search->requests().back().url);
        // An unescaped "#" in the text would start a fragment and cut off the rest of the query;
        // an unescaped "&" would show up below as an extra field.
        EXPECT_FALSE(address.hasFragment);
        EXPECT_EQ(address.fields,
            (std::vector<std::pair<std::string, std::string>> {
                { "searchText", text }, { "searchType", "2" }, { "codeType", "ICAO" } }));
    }
}

TEST(KESTFilterDataCell, AsksWithTheCodeTypeAndNeverForSquawksAndIgnoresOddReplies)
{
    // One row per search: the filter type, the code type setting (0 gives ICAO, 1 gives IATA), the
    // service's reply, and the expected request count and bar titles.
    struct Case {
        int32_t type;
        int32_t icaoType;
        const char* reply;
        size_t requests;
        std::vector<std::string> shown;
    };
    // The rows cover a normal list, a reply that is an object instead of a list, and type 3, which
    // must send nothing. The typed text "74" is shown in all three.
    const Case cases[] = {
        { 1, 0, R"([{"title":"Boeing 747","data":"B744"}])", 1, { "74", "Boeing 747" } },
        { 2, 1, R"({"title":"not a list"})", 1, { "74" } },
        { 3, 1, "[]", 0, { "74" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FilterTestScope scope;
        KESTSettingsManager::sharedInstance()->setIcaoType(c.icaoType);
        URLStubs stubs;
        URLStubSpec spec;
        // The first row gives searchText=74&searchType=1&codeType=ICAO. The stub is registered for
        // type 3 as well, so that an unwanted request would be counted.
        spec.url = NSString::stringWithFormat(
            "http://feed.invalid/APPAPIv2/filterSearch.php?searchText=74&searchType=%i&codeType=%@", c.type,
            std::string(c.icaoType ? "IATA" : "ICAO"));
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = c.reply;
        auto search = stubs.add(spec);
        auto cell = loadCell<KESTFilterDataCell>("KESTFilterDataCell");
        cell->setAttachedFilter(scope.addDetail({ c.type, "" }));
        cell->searchForDataWithTextAndType("74", c.type);
        drainAll();
        EXPECT_EQ(search->requestCount(), c.requests);
        EXPECT_EQ(titles(cell), c.shown);
    }
}

TEST(KESTFilterRangeSliderCell, WritesTheLimitsAndShowsTheRangeInTheUsersUnit)
{
    FilterTestScope scope;
    auto cell = loadCell<KESTFilterRangeSliderCell>("KESTFilterRangeSliderCell");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(CGRectEqualToRect(cell->slider()->frame(), CGRectMake(10, 46, 300, 30)));
    auto detail = scope.addDetail({ 4, "ALTITUDEDATA" });
    cell->setAttachedFilter(detail);
    cell->setCellRangesWithMinAndMaxAndUnit(0, 60000, "ft");
    // The slider works in fractions of the range. The test moves the lower thumb in code and then
    // reports the change itself through valuesChanged.
    cell->slider()->setMin(0.25f);
    cell->valuesChanged(cell->slider());
    // The detail stores the fraction, not the altitude, so the saved limit does not depend on the
    // unit shown.
    EXPECT_FLOAT_EQ(detail->filterLowerLimit().floatValue(), 0.25f);
    // 0.25 of 60000 is 15000, and the untouched upper thumb stays at the full 60000.
    EXPECT_EQ(cell->cellRange()->text(), "15000 to 60000 ft");
    // Setting a new range must redraw the label from the current slider position without another
    // valuesChanged: 0.25 of 18288 is 4572.
    cell->setCellRangesWithMinAndMaxAndUnit(0, 18288, "m");
    EXPECT_EQ(cell->cellRange()->text(), "4572 to 18288 m");
}

TEST(KESTFilterAirportCell, StoresTheDirection)
{
    FilterTestScope scope;
    auto cell = loadCell<KESTFilterAirportCell>("KESTFilterAirportCell");
    ASSERT_TRUE(cell);
    auto segment = cell->airportSegment();
    EXPECT_EQ(segment->titleForSegmentAtIndex(1), "Outbound");
    auto detail = scope.addDetail({ 2, "LHR" });
    cell->setAttachedFilter(detail);
    // Selecting a segment in code does not fire the control's action in UIKit, so the handler is
    // called by hand; it stores the segment index as a number.
    segment->setSelectedSegmentIndex(2);
    cell->airportSegmentChange(segment);
    EXPECT_EQ(detail->filterAirportType(), Value(2));
}

} // namespace
