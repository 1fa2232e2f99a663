#include "app/core/KESTPlaneTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Views = KESTPlaneTexts::Views;

std::vector<std::string> textsOf(const KESTPlaneTexts& texts)
{
    std::vector<std::string> out;
    for (auto view : texts.views())
        out.emplace_back(view);
    return out;
}

std::vector<std::string> textsOf(const Views& views)
{
    std::vector<std::string> out;
    for (auto view : views)
        out.emplace_back(view);
    return out;
}

} // namespace

// Each text reads back as it was given, in place or in the heap block, at the edge between the
// two, and with texts too long for a byte's count of their ends.
TEST(KESTPlaneTexts, ReadsBackWhatItWasGiven)
{
    const std::string longText(300, 'x');
    const std::string withNul("A\0B", 3);
    struct Case {
        const char* name;
        Views texts;
        bool onHeap;
    };
    const Case cases[] = {
        { "empty", {}, false },
        { "a plane's", { "4CA1D3", "B738", "DUB-STN", "EI-DCL", "RYR4KT", "2654", "FR8172" }, false },
        { "one empty among them", { "4CA1D3", "", "DUB-STN", "", "RYR4KT", "2654", "" }, false },
        { "exactly in place", { "12345678", "12345678", "12345678", "12345678", "12345678", "12345678", "12345678" },
            false },
        { "one byte over", { "12345678", "12345678", "12345678", "12345678", "12345678", "12345678", "123456789" },
            true },
        { "one long text", { "4CA1D3", longText, "DUB-STN", "EI-DCL", "RYR4KT", "2654", "FR8172" }, true },
        { "a zero byte", { withNul, "", "", "", "", "", withNul }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KESTPlaneTexts texts(c.texts);
        EXPECT_EQ(texts.onHeap(), c.onHeap);
        EXPECT_EQ(textsOf(texts), textsOf(c.texts));
    }
}

// A text set again keeps the others, whether the change moves the texts from their place to the
// heap block or back, and a text may be set from the texts' own views (the update that copies a
// plane's texts reads them from the plane).
TEST(KESTPlaneTexts, SetsOneTextAndKeepsTheOthers)
{
    const Views start { "4CA1D3", "B738", "DUB-STN", "EI-DCL", "RYR4KT", "2654", "FR8172" };
    const std::string longRoute(120, 'R');
    KESTPlaneTexts texts(start);
    std::vector<std::string> expected = textsOf(start);

    struct Step {
        KESTPlaneTexts::Text text;
        std::string value;
        bool onHeap;
    };
    const Step steps[] = {
        { KESTPlaneTexts::Callsign, "RYR4KTX", false },
        { KESTPlaneTexts::Route, longRoute, true },
        { KESTPlaneTexts::Squawk, "7700", true },
        { KESTPlaneTexts::Route, "DUB", false },
        { KESTPlaneTexts::Adshex, "", false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value.substr(0, 10));
        texts.set(step.text, step.value);
        expected[step.text] = step.value;
        EXPECT_EQ(texts.onHeap(), step.onHeap);
        EXPECT_EQ(textsOf(texts), expected);
    }

    // Texts given as views of themselves, in place and in the heap block, in reverse order.
    for (const std::string& route : { std::string("DUB-STN"), longRoute }) {
        SCOPED_TRACE(route.size());
        texts.assign(start);
        texts.set(KESTPlaneTexts::Route, route);
        std::vector<std::string> before = textsOf(texts);
        Views own = texts.views();
        texts.assign(Views { own[6], own[5], own[4], own[3], own[2], own[1], own[0] });
        EXPECT_EQ(textsOf(texts), std::vector<std::string>(before.rbegin(), before.rend()));
    }
}
