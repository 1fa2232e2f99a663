// NSString: case mapping, ICU transforms and folding.
#include "foundation/NSString.h"

#include "foundation/NSCharacterSet.h"
#include "foundation/NSStringInternal.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>

#include <map>
#include <memory>
#include <utility>

namespace NSString {

using namespace NSStringInternal;

// MARK: Case

std::string uppercaseString(std::string_view s)
{
    // The root locale keeps the result the same whatever the user's language: "i" becomes "I" even
    // on a Turkish system. The mapping covers the whole string and may change its length, as "ß"
    // becomes "SS".
    icu::UnicodeString u = toICU(s);
    u.toUpper(icu::Locale::getRoot());
    return fromICU(u);
}

std::string lowercaseString(std::string_view s)
{
    icu::UnicodeString u = toICU(s);
    u.toLower(icu::Locale::getRoot());
    return fromICU(u);
}

// Works on bytes. In UTF-8 each byte of a non-ASCII character lies outside 'A' to 'Z', so "É"
// passes through unchanged and the length stays the same.
std::string asciiLowercaseString(std::string_view s)
{
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

std::string capitalizedString(std::string_view s)
{
    NSCharacterSet separators = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    std::string out;
    out.reserve(s.size());
    bool wordStart = true;
    forEachCodePoint(s, [&](char32_t c, size_t, size_t) {
        // Only whitespace and newlines start a new word, so "o'neil-SMITH tom" becomes
        // "O'neil-smith Tom".
        if (separators.characterIsMember(c)) {
            wordStart = true;
            appendUTF8(out, c);
            return;
        }
        // These ICU calls map one code point to one code point, so a leading "ß" stays as it is,
        // unlike in uppercaseString.
        appendUTF8(out,
            static_cast<char32_t>(wordStart ? u_totitle(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c))));
        wordStart = false;
    });
    return out;
}

// MARK: Transforms

std::optional<std::string> stringByApplyingTransform(std::string_view s, std::string_view transform, bool reverse)
{
    // Transliterators are costly to build and not safe to share: cache them per thread.
    thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Transliterator>> t_cache;
    // The direction is part of the key because one transform name gives a different transliterator
    // each way.
    auto key = std::make_pair(std::string(transform), reverse);
    auto it = t_cache.find(key);
    if (it == t_cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            toICU(transform), reverse ? UTRANS_REVERSE : UTRANS_FORWARD, parseError, status));
        // A failure is cached as a null entry, so later calls on this thread with the same name
        // and direction return nullopt without asking ICU again.
        if (U_FAILURE(status))
            t.reset();
        it = t_cache.emplace(key, std::move(t)).first;
    }
    if (!it->second)
        return std::nullopt;
    icu::UnicodeString text = toICU(s);
    it->second->transliterate(text);
    return fromICU(text);
}

std::string stringByFoldingWithOptions(std::string_view s, uint32_t options)
{
    // Other option bits are masked off and have no effect on the folding.
    return fromUTF16(
        fold(toUTF16(s), options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch), IndexMap::Skip).text);
}

} // namespace NSString
