/*
 * Feeds argument lists to SimCommandLine::parse and checks both of its outcomes. A refused list
 * must give an empty result and put the exact message into the string passed by pointer; an
 * accepted one gives a result whose options, port and faults are read back. The refusals come from
 * a table run by one loop, and several of them sit one step past a limit that the second test then
 * expects to be taken.
 */
#include "servicesim/SimCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These shared openings end in "not " so that a case can append the refused text in quotes, as in
// ... not "abc". The comparison is exact, so a changed wording in the parser must be changed here
// too.
const std::string kTime = "--time takes seconds since 1970 from 0 to 253402300799 (the end of year 9999), not ";
// One message covers a value out of range, a value that is not finite and a wrong count of
// numbers, such as "51.47" or "51.47,-0.45,3".
const std::string kHotspot
    = "--hotspot takes LAT,LON with the latitude from -90 to 90 and the longitude from -180 to 180, not ";
// The limit is 2^64 - 1. The table also tries 18446744073709551616, one more, which would wrap to
// 0 in unchecked 64-bit arithmetic.
const std::string kSeed = "--seed takes a whole number from 0 to 18446744073709551615, not ";

} // namespace

// Every option the program cannot run with is refused with a message that names the option and
// says what it takes.
TEST(SimCommandLine, RefusesEachBadValueNamingTheOptionAndWhatItTakes)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // An option given an empty value and an option given none are different refusals: "--time"
    // with "" quotes the empty text, while "--time" alone "needs a value". The case " 5" pins that
    // leading white space is refused, although strtod would skip it, and 1e400 is too large for a
    // double.
    const Case cases[] = {
        { { "--time", "abc" }, kTime + "\"abc\"" },
        { { "--time", "nan" }, kTime + "\"nan\"" },
        { { "--time", "inf" }, kTime + "\"inf\"" },
        { { "--time", "1e400" }, kTime + "\"1e400\"" },
        { { "--time", "-1e300" }, kTime + "\"-1e300\"" },
        { { "--time", "-1" }, kTime + "\"-1\"" },
        { { "--time", "253402300800" }, kTime + "\"253402300800\"" },
        { { "--time", " 5" }, kTime + "\" 5\"" },
        { { "--time", "" }, kTime + "\"\"" },
        { { "--hotspot", "nan,nan" }, kHotspot + "\"nan,nan\"" },
        { { "--hotspot", "91,0" }, kHotspot + "\"91,0\"" },
        { { "--hotspot", "0,-181" }, kHotspot + "\"0,-181\"" },
        { { "--hotspot", "51.47" }, kHotspot + "\"51.47\"" },
        { { "--hotspot", "51.47,-0.45,3" }, kHotspot + "\"51.47,-0.45,3\"" },
        { { "--hotspot", "51.47,inf" }, kHotspot + "\"51.47,inf\"" },
        { { "--seed", "-1" }, kSeed + "\"-1\"" },
        { { "--seed", "18446744073709551616" }, kSeed + "\"18446744073709551616\"" },
        { { "--seed", "1.5" }, kSeed + "\"1.5\"" },
        { { "--port", "70000" }, "--port takes a whole number from 0 to 65535, not \"70000\"" },
        { { "--aircraft", "100001" }, "--aircraft takes a whole number from 0 to 100000, not \"100001\"" },
        { { "--aircraft", "-1" }, "--aircraft takes a whole number from 0 to 100000, not \"-1\"" },
        { { "--fault", "/a.php:delay=nan" }, "--fault: delay takes seconds from 0 to 600, not \"nan\"" },
        { { "--fault", "/a.php:times=1e10" },
            "--fault: times takes a whole number from 1 to 2147483647, not \"1e10\"" },
        { { "--fault", "/a.php:status=abc" }, "--fault: status takes a whole number from 100 to 599, not \"abc\"" },
        { { "--fault", "a.php" }, "--fault: a fault's path must start with \"/\": a.php" },
        { { "--fault", "/a.php" },
            "--fault: a fault needs a setting that changes the answer (status, delay, a body other than normal, or "
            "no-time-header): /a.php" },
        { { "--time" }, "--time needs a value" },
        { { "--seed" }, "--seed needs a value" },
        { { "--hotspot" }, "--hotspot needs a value" },
        { { "--data" }, "--data needs a value" },
        { { "--feedback-reply" }, "--feedback-reply needs a value" },
        { { "--feedback-reply", "" },
            "--feedback-reply takes the text the developer answers every new feedback thread with, not \"\"" },
        { { "--fault" }, "--fault needs a value" },
        { { "--colour", "red" }, "unknown option --colour" },
        { { "--data", "/nonexistent-reference-tables" },
            "--data takes a folder of the reference tables, not \"/nonexistent-reference-tables\", which is no "
            "folder" },
        { { "--data", "/dev/null" },
            "--data takes a folder of the reference tables, not \"/dev/null\", which is no folder" },
    };
    for (const auto& c : cases) {
        // The brackets keep blank and empty arguments visible in a failure: "--time" with " 5"
        // shows as [--time][ 5].
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        // Fresh for each case, so a message left by an earlier refusal cannot satisfy the
        // comparison.
        std::string error;
        auto line = SimCommandLine::parse(c.arguments, &error);
        EXPECT_FALSE(line.has_value());
        EXPECT_EQ(error, c.message);
    }
}

// The limits themselves are taken.
TEST(SimCommandLine, TakesValuesUpToTheirLimits)
{
    std::string error;
    auto line = SimCommandLine::parse(
        { "--time", "253402300799", "--hotspot", "-90,180", "--seed", "18446744073709551615", "--port", "0",
            "--aircraft", "100000", "--fault", "/a.php:delay=600,times=2147483647,status=599" },
        &error);
    // Stops the test here, because the lines below dereference the result.
    ASSERT_TRUE(line) << error;
    // Whole numbers below 2^53 are exact in a double, so plain equality holds.
    EXPECT_EQ(line->options.fixedTime, 253402300799.0);
    ASSERT_TRUE(line->options.hotspot);
    EXPECT_EQ((*line->options.hotspot)[0], -90);
    EXPECT_EQ((*line->options.hotspot)[1], 180);
    // A double cannot hold this number and would round it to 2^64, so the seed has to be read as
    // an integer.
    EXPECT_EQ(line->options.seed, 18446744073709551615u);
    EXPECT_EQ(line->port, 0);
    EXPECT_EQ(line->options.aircraft, 100000);
    // The three settings joined by commas in one "--fault" value make one fault, not three.
    ASSERT_EQ(line->faults.size(), 1u);
    EXPECT_EQ(line->faults[0].delaySeconds, 600);
    EXPECT_EQ(line->faults[0].times, 2147483647);
    EXPECT_EQ(line->faults[0].status, 599);

    // The assignment replaces the whole earlier result, so the port of 0 does not carry over.
    line = SimCommandLine::parse({ "--time", "0.5", "--hotspot", "51.47,-0.45" }, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->options.fixedTime, 0.5);
    EXPECT_EQ((*line->options.hotspot)[0], 51.47);
    EXPECT_EQ((*line->options.hotspot)[1], -0.45);
    // This list has no "--port", so the default must appear.
    EXPECT_EQ(line->port, SimCommandLine::kDefaultPort);
}
