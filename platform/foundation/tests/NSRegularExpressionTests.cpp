/*
 * Checks NSRegularExpression through its results on short strings: match counts, capture ranges,
 * template replacement, escaping and the error for a bad pattern. Ranges are compared in UTF-16
 * units although the subject strings are written as UTF-8 bytes. The long pattern from
 * EmailAddressPattern.h is compiled and run against sample addresses.
 */
#include "EmailAddressPattern.h"
#include "foundation/NSError.h"
#include "foundation/NSRegularExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The cast gives NSNotFound the unsigned type of a range's location, so it can stand in a braced
// NSRange and be compared with one.
constexpr NSUInteger kNotFound = static_cast<NSUInteger>(NSNotFound);

} // namespace

TEST(NSRegularExpression, MatchesInUTF16Ranges)
{
    Ref<NSError> error;
    auto airline = NSRegularExpression::regularExpressionWithPattern(
        "[A-Z]{2,3}+", NSRegularExpression::NSRegularExpressionCaseInsensitive, &error);
    ASSERT_TRUE(airline);
    EXPECT_FALSE(error);

    struct Case {
        const char* text;
        size_t count;
        NSRange first;
    };
    // In the emoji case the emoji takes units 0 and 1 and the space unit 2, so "dlh" starts at 3;
    // "400" gives nothing and "ab" is the second match.
    for (const auto& c : std::vector<Case> {
             { "ba123", 1, { 0, 2 } }, { "klm", 1, { 0, 3 } },
             { "\xF0\x9F\x98\x80 dlh 400 ab", 2, { 3, 3 } }, // after a two-unit emoji
             { "a1b2", 0, { kNotFound, 0 } }, { "abcdefg", 2, { 0, 3 } }, // "abc", "def"; "g" alone cannot match
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(airline->numberOfMatchesInString(c.text), c.count);
        EXPECT_EQ(airline->rangeOfFirstMatchInString(c.text), c.first);
    }
    // Possessive quantifiers give nothing back: "[a-z]{2,3}+c" cannot match "abc".
    auto possessive = NSRegularExpression::regularExpressionWithPattern("^[a-z]{2,3}+c");
    ASSERT_TRUE(possessive);
    EXPECT_EQ(possessive->numberOfMatchesInString("abc"), 0u);

    auto groups = NSRegularExpression::regularExpressionWithPattern("(\\w+)@(\\w+)?x?");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->numberOfCaptureGroups(), 2u);
    // "mail: " fills units 0 to 5. The "ü" is two bytes but one unit, so the "@" is at 7 and the
    // second group at 8. That group takes the "x" greedily, which leaves the optional "x?" empty.
    auto match = groups->firstMatchInString("mail: ü@x");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), NSMakeRange(6, 3));
    EXPECT_EQ(match->rangeAtIndex(1), NSMakeRange(6, 1));
    EXPECT_EQ(match->rangeAtIndex(2), NSMakeRange(8, 1));
    EXPECT_EQ(groups->firstMatchInString("a@", 0)->rangeAtIndex(2), NSMakeRange(kNotFound, 0));
    // The range covers units 3 to 6, " c@d", so "a@b" lies outside it.
    EXPECT_EQ(groups->matchesInString("a@b c@d", 0, NSMakeRange(3, 4)).size(), 1u);
    EXPECT_FALSE(groups->firstMatchInString("x a@b", NSRegularExpression::NSMatchingAnchored));

    auto swap = NSRegularExpression::regularExpressionWithPattern("(\\d+)-(\\d+)");
    EXPECT_EQ(swap->stringByReplacingMatchesInString("1-2 and 30-40", "$2-$1 \\$"), "2-1 $ and 40-30 $");
}

TEST(NSRegularExpression, InvalidPatternGivesNilAndAnError)
{
    for (const char* bad : { "(", "[a-", "a{2,1}", "*x" }) {
        SCOPED_TRACE(bad);
        Ref<NSError> error;
        EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern(bad, 0, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 2048);
    }
    EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern("("));
}

TEST(NSRegularExpression, TheLongAddressPatternCompilesAndChecks)
{
    // Pins the length of the pattern, so an accidental cut or edit shows up here before the
    // address cases run.
    EXPECT_EQ(std::string(kEmailPattern).size(), 430u);
    auto email = NSRegularExpression::regularExpressionWithPattern(
        kEmailPattern, NSRegularExpression::NSRegularExpressionCaseInsensitive);
    ASSERT_TRUE(email);
    struct Case {
        const char* text;
        bool whole;
    };
    for (const auto& c : std::vector<Case> { { "pilot@example.com", true }, { "First.Last@Sub.Example.org", true },
             { "\"odd(name)\"@example.com", true }, { "\"odd name\"@example.com", false }, { "x@[192.168.0.1]", true },
             { "no-at-sign", false }, { "a@b", false } }) {
        SCOPED_TRACE(c.text);
        NSRange r = email->rangeOfFirstMatchInString(c.text);
        // The search is not anchored, so a match inside the text must be told from one that covers
        // it. Comparing UTF-16 units with a byte count works because the sample texts are ASCII; a
        // case with an accented letter would need another measure.
        bool whole = r.location == 0 && r.length == std::string(c.text).size();
        EXPECT_EQ(whole, c.whole);
    }
    EXPECT_EQ(NSRegularExpression::escapedPatternForString("a.b*c"), "a\\.b\\*c");
}
