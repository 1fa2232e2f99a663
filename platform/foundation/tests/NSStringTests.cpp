/*
 * Pins down the NSString functions and NSCharacterSet by example: text is held as UTF-8 in
 * std::string, while lengths, indexes and ranges are counted in UTF-16 units. Tables of local
 * structs are run through one or more functions, with SCOPED_TRACE naming the row that failed. The
 * tests share just the constants below and pass no state on. Failure shows in three ways: an
 * NSException for an index out of bounds, nullopt for text that can't be converted, and a
 * not-found range for a search without a match.
 */
#include "foundation/NSCharacterSet.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace NSString;

namespace {
// Cast to the unsigned index type, so that it can serve as the location in the brace-built ranges
// of the search table.
constexpr NSUInteger kNotFoundIndex = static_cast<NSUInteger>(NSNotFound);
// "a", U+1F600 (two UTF-16 units), "e" + combining acute, "b".
const std::string kMixed = "a\xF0\x9F\x98\x80"
                           "e\xCC\x81"
                           "b";
} // namespace

// kMixed has 9 bytes but 6 units: a at 0, the surrogate pair at 1 and 2, e at 3, its accent at 4
// and b at 5. Its literal is split because a hex escape runs on over following hex digits, so
// "\x81b" would not end after 81.
TEST(NSString, LengthsAndRangesCountUTF16Units)
{
    EXPECT_EQ(length(""), 0u);
    EXPECT_EQ(length("Zürich"), 6u);
    EXPECT_EQ(length(kMixed), 6u);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give the first
    // unit, 0xD83D.
    EXPECT_EQ(characterAtIndex(kMixed, 1), 0xD83D);
    EXPECT_EQ(characterAtIndex(kMixed, 4), 0x0301);
    EXPECT_EQ(characterAtIndex(kMixed, 0), u'a');
    EXPECT_EQ(characterAtIndex("ab", 1), u'b');
    EXPECT_EQ(substringWithRange(kMixed, NSMakeRange(1, 2)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(substringFromIndex(kMixed, 3),
        "e\xCC\x81"
        "b");
    EXPECT_EQ(substringToIndex(kMixed, 3), "a\xF0\x9F\x98\x80");
    // Half a surrogate pair cannot stand alone in UTF-8: it reads as U+FFFD.
    EXPECT_EQ(substringWithRange(kMixed, NSMakeRange(1, 1)), "\xEF\xBF\xBD");
    // The range would end at unit 7 of 6. An index equal to the length is also refused by
    // characterAtIndex, as there is no unit there.
    EXPECT_THROW(substringWithRange(kMixed, NSMakeRange(5, 2)), NSException);
    EXPECT_THROW(substringFromIndex("abc", 4), NSException);
    EXPECT_THROW(characterAtIndex("abc", 3), NSException);

    struct Case {
        NSUInteger index;
        NSRange composed;
    };
    // An index inside a sequence moves back to its start: unit 2 is the second half of the pair
    // and gives {1, 2}, and unit 4 is the accent and gives {3, 2} together with its e.
    for (const Case& c : std::vector<Case> {
             { 0, { 0, 1 } }, { 1, { 1, 2 } }, { 2, { 1, 2 } }, { 3, { 3, 2 } }, { 4, { 3, 2 } }, { 5, { 5, 1 } } }) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(kMixed, c.index), c.composed);
    }
    // Units 2 and 3 start in the middle of the pair and stop before the accent, so the range is
    // widened at both ends to units 1 to 4.
    EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(kMixed, NSMakeRange(2, 2)), NSMakeRange(1, 4));
    EXPECT_EQ(NSIntersectionRange(NSMakeRange(2, 5), NSMakeRange(4, 10)), NSMakeRange(4, 3));
    EXPECT_EQ(NSUnionRange(NSMakeRange(2, 1), NSMakeRange(6, 2)), NSMakeRange(2, 6));
    EXPECT_EQ(NSStringFromRange(NSMakeRange(3, 4)), "{3, 4}");
}

TEST(NSString, CompareHonoursOptions)
{
    struct Case {
        const char* a;
        const char* b;
        uint32_t options;
        NSComparisonResult expected;
    };
    // With no options the order is that of UTF-16 units, so U+FF21 comes after U+1F600, whose
    // first unit is 0xD83D. NSNumericSearch compares runs of digits as numbers: 10 is above 9 in
    // "1.10", and 007 equals 7. The dots get no special meaning, and "1.0" comes before the longer
    // "1.0.0".
    const std::vector<Case> cases = {
        { "Zebra", "apple", 0, NSOrderedAscending }, // code units: capitals first
        { "abc", "abd", 0, NSOrderedAscending },
        { "ab", "abc", 0, NSOrderedAscending },
        { "same", "same", 0, NSOrderedSame },
        { "\xEF\xBC\xA1", "\xF0\x9F\x98\x80", 0, NSOrderedDescending }, // U+FF21 above a surrogate pair
        { "Zebra", "apple", NSCaseInsensitiveSearch, NSOrderedDescending },
        { "HELLO", "hello", NSCaseInsensitiveSearch, NSOrderedSame },
        { "Straße", "STRASSE", NSCaseInsensitiveSearch, NSOrderedSame },
        { "Zürich", "Zurich", 0, NSOrderedDescending },
        { "Zürich", "Zurich", NSDiacriticInsensitiveSearch, NSOrderedSame },
        { "Zu\xCC\x88rich", "ZURICH", NSDiacriticInsensitiveSearch | NSCaseInsensitiveSearch, NSOrderedSame },
        { "1.10", "1.9", 0, NSOrderedAscending },
        { "1.10", "1.9", NSNumericSearch, NSOrderedDescending },
        { "1.0", "1.0.0", NSNumericSearch, NSOrderedAscending },
        { "file007", "file7", NSNumericSearch, NSOrderedSame },
        { "2.1", "2.0.5", NSNumericSearch, NSOrderedDescending },
        { "1.0a2", "1.0b1", NSNumericSearch, NSOrderedAscending },
        { "3.5", "3.5", NSNumericSearch, NSOrderedSame },
        { "v2b", "V10A", NSNumericSearch | NSCaseInsensitiveSearch, NSOrderedAscending },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " options " + std::to_string(c.options));
        EXPECT_EQ(compare(c.a, c.b, c.options), c.expected);
        // Swapping the operands must turn the result round. The negation works because ascending
        // and descending are -1 and 1, with 0 for the same.
        EXPECT_EQ(compare(c.b, c.a, c.options), static_cast<NSComparisonResult>(-c.expected));
    }
    EXPECT_EQ(caseInsensitiveCompare("abc", "ABD"), NSOrderedAscending);
    EXPECT_EQ(localizedCaseInsensitiveCompare("apple", "Banana"), NSOrderedAscending);
    // The localized order files é with e, so the second letters decide, c before z. By code units
    // é would come after the whole plain alphabet.
    EXPECT_EQ(localizedCaseInsensitiveCompare("éclair", "ezra"), NSOrderedAscending);
    EXPECT_EQ(compare("xxHELLOyy", "hello", NSCaseInsensitiveSearch, NSMakeRange(2, 5)), NSOrderedSame);

    struct Prefix {
        const char* text;
        const char* prefix;
        bool matches;
    };
    // The prefix has to match from the start, ignoring case and accents. A precomposed ü matches
    // u, but u followed by a separate U+0308 does not match "zur" here, unlike in compare with
    // NSDiacriticInsensitiveSearch.
    for (const auto& p :
        std::vector<Prefix> { { "Zürich", "zur", true }, { "Zürich", "ZÜRICH", true }, { "Zürich", "zurichs", false },
            { "Zu\xCC\x88rich", "zur", false }, { "Bern", "ber", true }, { "Bern", "bar", false }, { "", "", true } }) {
        SCOPED_TRACE(std::string(p.text) + " / " + p.prefix);
        EXPECT_EQ(hasPrefixIgnoringCaseAndDiacritics(p.text, p.prefix), p.matches);
    }
    EXPECT_TRUE(hasPrefix("KEST", "KE"));
    // An empty prefix is no match for hasPrefix, whereas hasPrefixIgnoringCaseAndDiacritics
    // accepts an empty prefix of an empty text.
    EXPECT_FALSE(hasPrefix("KEST", ""));
    EXPECT_TRUE(hasSuffix("photo.jpg", ".jpg"));
    EXPECT_FALSE(hasSuffix("jpg", "photo.jpg"));
}

TEST(NSString, SearchReportsUTF16Ranges)
{
    struct Case {
        const char* hay;
        const char* needle;
        uint32_t options;
        NSRange expected;
    };
    // Locations count from the start of the text even for a backwards search. NSAnchoredSearch
    // ties the match to the start, or to the end when combined with NSBackwardsSearch. The range
    // describes the matched text and not the needle: ß finds the two units SS at 4, and "koln"
    // finds five units when the accent stands alone. An empty needle is not found.
    const std::vector<Case> cases = {
        { "hello world", "o", 0, { 4, 1 } },
        { "hello world", "o", NSBackwardsSearch, { 7, 1 } },
        { "hello world", "hello", NSAnchoredSearch, { 0, 5 } },
        { "hello world", "world", NSAnchoredSearch, { kNotFoundIndex, 0 } },
        { "hello world", "world", NSAnchoredSearch | NSBackwardsSearch, { 6, 5 } },
        { "\xF0\x9F\x98\x80 Köln", "KÖLN", NSCaseInsensitiveSearch, { 3, 4 } },
        { "Go to Ko\xCC\x88ln", "koln", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, { 6, 5 } },
        { "STRASSE", "ß", NSCaseInsensitiveSearch, { 4, 2 } },
        { "abc", "", 0, { kNotFoundIndex, 0 } },
        { "", "a", 0, { kNotFoundIndex, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hay) + " / " + c.needle);
        EXPECT_EQ(rangeOfString(c.hay, c.needle, c.options), c.expected);
    }
    // The search covers units 1 to 5, so the match at 0 is left out, and the result is still given
    // relative to the whole string.
    EXPECT_EQ(rangeOfString("abcabc", "abc", 0, NSMakeRange(1, 5)), NSMakeRange(3, 3));
    EXPECT_EQ(rangeOfCharacterFromSet("abc 123", NSCharacterSet::decimalDigitCharacterSet()), NSMakeRange(4, 1));
    EXPECT_EQ(rangeOfCharacterFromSet("abc 123", NSCharacterSet::decimalDigitCharacterSet(), NSBackwardsSearch),
        NSMakeRange(6, 1));
    EXPECT_TRUE(containsString("flight KE12", "KE1"));
}

TEST(NSString, SplittingKeepsEmptyPartsAndTrimmingUsesSets)
{
    struct Split {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // A text with n separators gives n + 1 parts, so ",a," has empty parts at both ends and an
    // empty text gives one empty part. An empty separator does not split. Joining the parts again
    // must restore the text.
    for (const auto& c : std::vector<Split> { { "a,,b", ",", { "a", "", "b" } }, { ",a,", ",", { "", "a", "" } },
             { "", ",", { "" } }, { "abc", "", { "abc" } }, { "KEST::LHR::JFK", "::", { "KEST", "LHR", "JFK" } } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(componentsSeparatedByString(c.text, c.separator), c.parts);
        EXPECT_EQ(componentsJoinedByString(c.parts, c.separator), c.text);
    }
    // The no-break space U+00A0 counts as whitespace. The expected vector stands in parentheses
    // because the macro would otherwise split its arguments at the commas between the braces.
    EXPECT_EQ(componentsSeparatedByCharactersInSet("a b\tc\u00A0d", NSCharacterSet::whitespaceCharacterSet()),
        (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(componentsSeparatedByCharactersInSet("x--y", NSCharacterSet::characterSetWithCharactersInString("-")),
        (std::vector<std::string> { "x", "", "y" }));

    struct Trim {
        const char* text;
        NSCharacterSet set;
        const char* expected;
    };
    // Trimming stops at the first character from either end that is not in the set. The whitespace
    // set has no newlines, so "\n line \r\n" keeps its inner spaces too.
    for (const auto& c : std::vector<Trim> {
             { "  padded \t", NSCharacterSet::whitespaceCharacterSet(), "padded" },
             { "\n line \r\n", NSCharacterSet::whitespaceCharacterSet(), "\n line \r\n" },
             { "\n line \r\n", NSCharacterSet::whitespaceAndNewlineCharacterSet(), "line" },
             { "\u3000wide\u3000", NSCharacterSet::whitespaceCharacterSet(), "wide" },
             { "   ", NSCharacterSet::whitespaceCharacterSet(), "" },
             { "xxaxx", NSCharacterSet::characterSetWithCharactersInString("x"), "a" },
             { "12ab34", NSCharacterSet::decimalDigitCharacterSet(), "ab" },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringByTrimmingCharactersInSet(c.text, c.set), c.expected);
    }

    NSCharacterSet letters = NSCharacterSet::letterCharacterSet();
    EXPECT_TRUE(letters.characterIsMember(U'ü'));
    EXPECT_FALSE(letters.characterIsMember(U'1'));
    EXPECT_TRUE(letters.invertedSet().characterIsMember(U'1'));
    EXPECT_TRUE(NSCharacterSet::alphanumericCharacterSet().characterIsMember(U'\x0663')); // Arabic-Indic three
    EXPECT_TRUE(NSCharacterSet::punctuationCharacterSet().characterIsMember(U'!'));
    // Sets hold whole code points, so a character that needs two UTF-16 units is still one member.
    EXPECT_TRUE(NSCharacterSet::characterSetWithCharactersInString("\xF0\x9F\x98\x80").characterIsMember(U'\x1F600'));
    EXPECT_FALSE(NSCharacterSet::URLQueryAllowedCharacterSet().characterIsMember(U'#'));
    EXPECT_TRUE(NSCharacterSet::URLQueryAllowedCharacterSet().characterIsMember(U'?'));
}

TEST(NSString, ReplacingAndCaseMapping)
{
    EXPECT_EQ(stringByReplacingOccurrencesOfString("a-b-c", "-", "+"), "a+b+c");
    // Matches are taken from the left and don't overlap: the first two letters become b and the
    // third is left over.
    EXPECT_EQ(stringByReplacingOccurrencesOfString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("Ab ab AB", "ab", "x", NSCaseInsensitiveSearch), "x x x");
    // The range starts at unit 1, inside the first "ab", so that one is kept and the other two are
    // replaced.
    EXPECT_EQ(stringByReplacingOccurrencesOfString("ab ab ab", "ab", "x", 0, NSMakeRange(1, 7)), "ab x x");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("abc", "", "x"), "abc");
    EXPECT_EQ(stringByReplacingCharactersInRange(kMixed, NSMakeRange(1, 2), "-"),
        "a-e\xCC\x81"
        "b");
    // Three more units are needed, and the pad text is read in a circle from index 1: y, x, y.
    EXPECT_EQ(stringByPaddingToLength("ab", 5, "xy", 1), "abyxy");
    EXPECT_EQ(stringByPaddingToLength("abcdef", 3, " ", 0), "abc");
    EXPECT_EQ(uppercaseString("straße"), "STRASSE");
    EXPECT_EQ(lowercaseString("ÄBC"), "äbc");
    EXPECT_EQ(capitalizedString("hello wORLD\tnew\nline"), "Hello World\tNew\nLine");
}

TEST(NSString, NumberReadingsFollowThePlatformRules)
{
    struct Case {
        const char* text;
        int32_t intValue;
        int64_t longLong;
        double doubleValue;
        bool boolValue;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first character that
    // doesn't fit, so "0x1A" is 0 and "1e3" is 1 as an integer but 1000 as a double. Values out of
    // range stop at the limit of their type. boolValue goes by the leading characters, not by the
    // number: ".5" is false although its double is not zero, while "YES" and "true" are true
    // without a digit.
    const std::vector<Case> cases = {
        { "42", 42, 42, 42, true },
        { "  -17abc", -17, -17, -17, true },
        { "\t+8", 8, 8, 8, true },
        { "abc", 0, 0, 0, false },
        { "", 0, 0, 0, false },
        { "3.99", 3, 3, 3.99, true },
        { "1e3", 1, 1, 1000, true },
        { ".5", 0, 0, 0.5, false },
        { "-0.25e-2x", 0, 0, -0.0025, false },
        { "99999999999", INT32_MAX, 99999999999LL, 99999999999.0, true },
        { "-99999999999", INT32_MIN, -99999999999LL, -99999999999.0, true },
        { "99999999999999999999", INT32_MAX, INT64_MAX, 1e20, true },
        { "0x1A", 0, 0, 0, false },
        { "inf", 0, 0, 0, false },
        { "YES", 0, 0, 0, true },
        { "yes", 0, 0, 0, true },
        { "true", 0, 0, 0, true },
        { "NO", 0, 0, 0, false },
        { "  0009", 9, 9, 9, true },
        { "-0", 0, 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(intValue(c.text), c.intValue);
        // Checked against the 32-bit column: integerValue also stops at INT32_MAX and INT32_MIN,
        // where longLongValue goes on to 64 bits.
        EXPECT_EQ(integerValue(c.text), c.intValue);
        EXPECT_EQ(longLongValue(c.text), c.longLong);
        EXPECT_DOUBLE_EQ(doubleValue(c.text), c.doubleValue);
        EXPECT_FLOAT_EQ(floatValue(c.text), static_cast<float>(c.doubleValue));
        EXPECT_EQ(boolValue(c.text), c.boolValue);
    }
}

TEST(NSString, EachEscapingVariant)
{
    const std::string text = "a b&c=d/e?f#g+h:i@j!k*l'm(n)o;p$q,r%s[t]u\"v~w-x_y.zü";
    struct Case {
        const char* name;
        std::string produced;
        const char* expected;
    };
    // One sample text goes through the variants to show where they differ. In
    // stringByAddingPercentEscapes the second argument lists characters to leave alone and the
    // third lists legal ones to escape as well; a character in both is left alone. The percent
    // sign itself becomes %25, and ü becomes its two UTF-8 bytes, %C3%BC.
    const std::vector<Case> cases = {
        { "legal characters stay", stringByAddingPercentEscapesUsingEncoding(text),
            "a%20b&c=d/e?f#g+h:i@j!k*l'm(n)o;p$q,r%25s%5Bt%5Du%22v~w-x_y.z%C3%BC" },
        { "query value: nothing exempt", stringByAddingPercentEscapes(text, "", ":/?&=;+!@#$()',*"),
            "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%3Ai%40j%21k%2Al%27m%28n%29o%3Bp%24q%2Cr%25s%5Bt%5Du%22v~w-x_y.z%C3%BC" },
        { "query key keeps brackets", stringByAddingPercentEscapes("a[b].c d", "[].", ":/?&=;+!@#$()',*"),
            "a[b].c%20d" },
        { "leave-unescaped wins", stringByAddingPercentEscapes("a/b?c", "?/", "/?"), "a/b?c" },
        { "URL argument", stringByEscapingForURLArgument(text),
            "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%3Ai%40j%21k%2Al%27m%28n%29o%3Bp%24q%2Cr%25s%5Bt%5Du%22v~w-x_y.z%C3%BC" },
        { "kit encoding", stringByURLEncoding(text),
            "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%3Ai%40j%21k%2Al%27m%28n%29o%3Bp%24q%2Cr%25s%5Bt%5Du%22v~w-x_y.z%C3%BC" },
        { "allowed set",
            stringByAddingPercentEncodingWithAllowedCharacters(
                "a b/c?d#", NSCharacterSet::URLQueryAllowedCharacterSet()),
            "a%20b/c?d%23" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.produced, c.expected);
    }
    // The bytes escaped are those of the chosen encoding: ü is the single byte FC in Latin-1. The
    // euro sign has no Latin-1 byte, so the whole call gives nullopt.
    EXPECT_EQ(stringByAddingPercentEscapes("ü &", "", "&", NSISOLatin1StringEncoding), "%FC%20%26");
    EXPECT_EQ(stringByAddingPercentEscapes("€", "", "", NSISOLatin1StringEncoding), std::nullopt);

    struct Decode {
        const char* text;
        std::optional<std::string> expected;
    };
    // A plus sign is kept and not read as a space. Incomplete or non-hex escapes give nullopt, and
    // so do well-formed ones whose bytes are not valid UTF-8, such as a lone %C3.
    for (const auto& d : std::vector<Decode> {
             { "a%20b+c", "a b+c" }, { "%C3%BC%e2%82%ac", "ü€" }, { "plain", "plain" }, { "", "" },
             { "100%", std::nullopt }, { "%4", std::nullopt }, { "%zz", std::nullopt }, { "%C3", std::nullopt },
             { "%FF%FE", std::nullopt }, { "%ED%A0%80", std::nullopt }, // an encoded surrogate
         }) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(stringByReplacingPercentEscapes(d.text), d.expected);
    }
    // The round trip holds for a text with % and + in it because both were escaped on the way out.
    EXPECT_EQ(stringByReplacingPercentEscapes(stringByEscapingForURLArgument(text)), text);
}

TEST(NSString, TransformsAndFolding)
{
    // The steps run from left to right: other scripts become Latin letters, Latin letters lose
    // their accents, and what is still not ASCII is removed. Москва needs the first step, Zürich
    // the second, and the emoji goes in the third.
    const char* ascii = "Any-Latin; Latin-ASCII; [:^ASCII:] Remove";
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const auto& c : std::vector<Case> { { "Zürich", "Zurich" }, { "Ærøskøbing", "AEroskobing" },
             { "Москва", "Moskva" }, { "東京", "dong jing" }, { "a\xF0\x9F\x98\x80z", "az" }, { "plain", "plain" } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringByApplyingTransform(c.text, ascii), c.expected);
    }
    EXPECT_EQ(stringByApplyingTransform("x", "No-Such-Transform"), std::nullopt);
    EXPECT_EQ(stringByFoldingWithOptions("Ärger", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch), "arger");
}

TEST(NSString, PathHelpers)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutLast;
        const char* withoutExtension;
    };
    // A trailing slash is ignored, so "/tmp/" has the last component "tmp". Just the part after
    // the final dot is the extension, and a dot at the start of a name, as in ".hidden", does not
    // begin one.
    for (const auto& c : std::vector<Case> {
             { "/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch" },
             { "/tmp/lock/", "lock", "", "/tmp", "/tmp/lock" },
             { "/tmp/", "tmp", "", "/", "/tmp" },
             { "scratch", "scratch", "", "", "scratch" },
             { "/", "/", "", "/", "/" },
             { "", "", "", "", "" },
             { "a/b.tar.gz", "b.tar.gz", "gz", "a", "a/b.tar" },
             { "/x/.hidden", ".hidden", "", "/x", "/x/.hidden" },
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.withoutLast);
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.withoutExtension);
    }
    EXPECT_EQ(stringByAppendingPathComponent("/tmp", "scratch"), "/tmp/scratch");
    EXPECT_EQ(stringByAppendingPathComponent("/tmp/", "/scratch/"), "/tmp/scratch");
    EXPECT_EQ(stringByAppendingPathComponent("/", "tmp"), "/tmp");
    EXPECT_EQ(stringByAppendingPathComponent("", "tmp"), "tmp");
    EXPECT_EQ(stringByAppendingPathExtension("/tmp/a", "txt"), "/tmp/a.txt");
    // The leading and the trailing slash are each reported as a component of their own.
    EXPECT_EQ(pathComponents("/tmp/a/"), (std::vector<std::string> { "/", "tmp", "a", "/" }));

    const char* home = "/home/user";
    EXPECT_EQ(stringByAbbreviatingWithTildeInPath("/home/user/Documents/x", home), "~/Documents/x");
    EXPECT_EQ(stringByAbbreviatingWithTildeInPath("/home/user", home), "~");
    // The home folder must match up to the end of a component; "/home/username" merely starts with
    // the same letters.
    EXPECT_EQ(stringByAbbreviatingWithTildeInPath("/home/username", home), "/home/username");
    EXPECT_EQ(stringByExpandingTildeInPath("~/a", home), "/home/user/a");
    EXPECT_EQ(stringByExpandingTildeInPath("~other/a", home), "~other/a");
    // The tilde becomes /home/user, "." and the doubled slash vanish, "b" is cancelled by "..",
    // and the trailing slash is dropped. At the root ".." has nothing to remove, and in a relative
    // path it stays.
    EXPECT_EQ(stringByStandardizingPath("~/a/./b//../c/", home), "/home/user/a/c");
    EXPECT_EQ(stringByStandardizingPath("/../a", home), "/a");
    EXPECT_EQ(stringByStandardizingPath("a/../b", home), "a/../b");
}

TEST(NSString, EncodingsDecodeStrictly)
{
    EXPECT_EQ(encodingFromIANACharsetName("UTF-8"), NSUTF8StringEncoding);
    EXPECT_EQ(encodingFromIANACharsetName("iso-8859-1"), NSISOLatin1StringEncoding);
    EXPECT_EQ(encodingFromIANACharsetName("Shift_JIS"), NSShiftJISStringEncoding);
    EXPECT_EQ(encodingFromIANACharsetName("klingon"), std::nullopt);
    EXPECT_EQ(IANACharsetNameFromEncoding(NSUTF8StringEncoding), "utf-8");
    EXPECT_EQ(IANACharsetNameFromEncoding(NSUTF16LittleEndianStringEncoding), "utf-16le");

    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        Bytes bytes;
        NSStringEncoding encoding;
        std::optional<std::string> expected;
    };
    // Decoding gives the full text or nullopt, with no replacement characters. C0 AF is refused
    // because it spells "/" (0x2F) in two bytes where one is enough, and 0x110000 is one past the
    // last code point, 0x10FFFF.
    const std::vector<Case> cases = {
        { "UTF-8", { 'a', 0xC3, 0xBC }, NSUTF8StringEncoding, "aü" },
        { "UTF-8 truncated", { 'a', 0xC3 }, NSUTF8StringEncoding, std::nullopt },
        { "UTF-8 overlong", { 0xC0, 0xAF }, NSUTF8StringEncoding, std::nullopt },
        { "ASCII", { 'o', 'k' }, NSASCIIStringEncoding, "ok" },
        { "ASCII high bit", { 'o', 0x80 }, NSASCIIStringEncoding, std::nullopt },
        { "Latin-1", { 0x5A, 0xFC }, NSISOLatin1StringEncoding, "Zü" },
        { "UTF-16 BOM little-endian", { 0xFF, 0xFE, 'h', 0, 'i', 0 }, NSUTF16StringEncoding, "hi" },
        { "UTF-16 without BOM is big-endian", { 0, 'h', 0, 'i' }, NSUTF16StringEncoding, "hi" },
        { "UTF-16 odd length", { 0, 'h', 0 }, NSUTF16StringEncoding, std::nullopt },
        { "UTF-16 lone surrogate", { 0xD8, 0x3D, 0, 'x' }, NSUTF16BigEndianStringEncoding, std::nullopt },
        { "UTF-16LE pair", { 0x3D, 0xD8, 0x00, 0xDE }, NSUTF16LittleEndianStringEncoding, "\xF0\x9F\x98\x80" },
        { "Windows-1252", { 0x80 }, NSWindowsCP1252StringEncoding, "€" },
        { "Shift_JIS", { 0x93, 0x8C }, NSShiftJISStringEncoding, "東" },
        { "UTF-32BE", { 0, 1, 0xF6, 0 }, NSUTF32BigEndianStringEncoding, "\xF0\x9F\x98\x80" },
        { "UTF-32BE beyond Unicode", { 0, 0x11, 0, 0 }, NSUTF32BigEndianStringEncoding, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stringWithData(c.bytes, c.encoding), c.expected);
        // Rows that fail to decode have no text to encode. Plain UTF-16 is left out because it is
        // written as little-endian with a byte order mark, as the last check shows, so the
        // big-endian row would not come back as the same bytes.
        if (c.expected && c.encoding != NSUTF16StringEncoding) {
            EXPECT_EQ(dataUsingEncoding(*c.expected, c.encoding), c.bytes);
        }
    }
    EXPECT_EQ(dataUsingEncoding("ü", NSASCIIStringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("€", NSISOLatin1StringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("a", NSUTF16StringEncoding), (Bytes { 0xFF, 0xFE, 'a', 0 }));
}
