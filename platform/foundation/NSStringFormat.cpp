// The checked printf-style formatter behind NSString::stringWithFormat and NSLog.

#include "foundation/NSString.h"

#include "foundation/NSLog.h"
#include "foundation/NSObject.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstring>

namespace NSString {

namespace {

// Widths and precisions above this are treated as format errors rather than honoured, so a
// hostile format cannot ask for gigabytes of padding.
constexpr int kMaxWidth = 100000;

// Only Char, Short, LongLong and IntMax change how emitInteger narrows its value. The other
// lengths, None included, read as 32 bits there.
enum class Length : uint8_t { None, Char, Short, Long, LongLong, LongDouble, IntMax, Size, PtrDiff };

// One parsed conversion, filled by run() from the format and any "*" arguments. The text view
// points into the format string and is valid only as long as that string is.
struct Conversion {
    std::string_view text; // the whole conversion, "%08lx"
    bool minus { false };
    bool plus { false };
    bool space { false };
    bool alternate { false };
    bool zero { false };
    // Minus one means "not given". For a precision this differs from 0: "%.0f" prints no decimals,
    // while "%f" prints six.
    int width { -1 };
    int precision { -1 };
    Length length { Length::None };
    char type { 0 };
};

// The article belongs to each name, because callers paste it after "got " or "does not take " to
// finish a log sentence.
const char* kindName(FormatArg::Kind kind)
{
    switch (kind) {
    case FormatArg::Kind::Signed:
    case FormatArg::Kind::Unsigned:
        return "an integer";
    case FormatArg::Kind::Floating:
        return "a floating-point number";
    case FormatArg::Kind::CString:
        return "a C string";
    case FormatArg::Kind::Text:
        return "a string";
    case FormatArg::Kind::Text16:
        return "a UTF-16 string";
    case FormatArg::Kind::Pointer:
        return "a pointer";
    case FormatArg::Kind::Object:
        return "an object";
    }
    return "an unknown argument";
}

bool isInteger(const FormatArg& a)
{
    return a.kind == FormatArg::Kind::Signed || a.kind == FormatArg::Kind::Unsigned;
}

// A signed value is sign-extended, so emitInteger can cut any size from the low end whatever the
// argument's kind: -1 becomes all ones, and "%hhu" then prints 255.
uint64_t rawBits(const FormatArg& a)
{
    return a.kind == FormatArg::Kind::Signed ? static_cast<uint64_t>(a.i) : a.u;
}

// Walks the format once from left to right: run() copies literal text, parses each conversion and
// fetches its arguments by index, and emit() checks the argument's kind before writing. A
// conversion that cannot be carried out is logged through error() and its own text is copied to
// the output instead, so the conversions after it are still handled.
class Formatter {
public:
    Formatter(std::string_view format, const FormatArg* args, size_t count)
        : m_format(format)
        , m_args(args)
        , m_count(count)
    {
        // Room for the text arguments whole, so that a long one (a page around a document's
        // body) is copied once, into a string of its size, not grown into one of twice that.
        size_t size = format.size();
        for (size_t i = 0; i < count; ++i)
            size += args[i].kind == FormatArg::Kind::Text ? args[i].text.size() : 16;
        m_out.reserve(size);
    }

    std::string run();

private:
    void error(std::string_view conversion, const std::string& detail)
    {
        // A log sink that itself formats badly must not recurse without end.
        thread_local bool t_reporting = false;
        if (t_reporting)
            return;
        // Set before NSLogv runs, so an error met on the same thread while this one is being
        // logged returns silently above. The Reset destructor clears the flag even if NSLogv
        // throws.
        t_reporting = true;
        struct Reset {
            ~Reset() { t_reporting = false; }
        } reset;
        NSLogv("Format error: \"" + std::string(conversion) + "\" " + detail + " in format \"" + std::string(m_format)
            + "\"");
    }

    // Reads "n$" at m_pos; answers n (1-based) or 0 when there is none.
    int readPosition()
    {
        // Reads ahead through p and moves m_pos only when a "$" follows the digits. For "%08lx"
        // the digits stay unread, and run() then sees them as a zero flag and a width.
        size_t p = m_pos;
        int n = 0;
        while (p < m_format.size() && m_format[p] >= '0' && m_format[p] <= '9' && n <= kMaxWidth)
            n = n * 10 + (m_format[p++] - '0');
        if (p > m_pos && p < m_format.size() && m_format[p] == '$' && n > 0) {
            m_pos = p + 1;
            return n;
        }
        return 0;
    }

    // Answers 0 when no digit is there, which makes "%.f" a precision of 0. Once n is above
    // kMaxWidth, further digits are skipped but not added, so n cannot overflow and stays large
    // enough for run() to reject it.
    int readNumber()
    {
        int n = 0;
        while (m_pos < m_format.size() && m_format[m_pos] >= '0' && m_format[m_pos] <= '9') {
            if (n <= kMaxWidth)
                n = n * 10 + (m_format[m_pos] - '0');
            ++m_pos;
        }
        return n;
    }

    // The argument at a 1-based position, or the next one in order; null when missing.
    const FormatArg* argument(int position)
    {
        // An explicit position leaves m_next alone: in "%2$@ %@" the second conversion takes the
        // first argument.
        size_t index = position > 0 ? static_cast<size_t>(position - 1) : m_next++;
        return index < m_count ? &m_args[index] : nullptr;
    }

    // A "*" width or precision: an integer argument.
    bool starValue(int position, std::string_view conversion, int& value)
    {
        const FormatArg* a = argument(position);
        if (!a) {
            error(conversion, "has no argument for \"*\"");
            return false;
        }
        if (!isInteger(*a)) {
            error(conversion, std::string("expects an integer for \"*\", got ") + kindName(a->kind));
            return false;
        }
        // Keeps the low 32 bits and reads them as signed, like an int. Negative values are left
        // for run() to interpret.
        value = static_cast<int32_t>(static_cast<uint32_t>(rawBits(*a)));
        return true;
    }

    void emitInteger(const Conversion& c, const FormatArg& a);
    void emitFloating(const Conversion& c, const FormatArg& a);
    void emitText(const Conversion& c, std::string_view text, bool bytePrecision);
    void emitPadded(const Conversion& c, std::string_view text);
    bool emit(const Conversion& c, const FormatArg* a);

    std::string_view m_format;
    // Borrowed, like the format view, so the caller's array must outlive the formatter. It may be
    // null when m_count is 0, since argument() checks the index first.
    const FormatArg* m_args;
    size_t m_count;
    size_t m_next { 0 };
    size_t m_pos { 0 };
    std::string m_out;
};

void Formatter::emitPadded(const Conversion& c, std::string_view text)
{
    // Width counts UTF-16 units. Continuation bytes add nothing, a lead byte of 0xF0 or more adds
    // two for its surrogate pair, and other bytes add one. "é" is two bytes but one unit, so "%5@"
    // puts four spaces before it.
    size_t units = 0;
    if (c.width > 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t i = 0; i < text.size(); ++i)
            units += (bytes[i] & 0xC0) != 0x80 ? ((bytes[i] >= 0xF0) ? 2 : 1) : 0;
    }
    // Compared before subtracting, because the unsigned difference would wrap when the text is
    // already wider than the field.
    size_t pad = c.width > 0 && units < static_cast<size_t>(c.width) ? static_cast<size_t>(c.width) - units : 0;
    if (!c.minus)
        m_out.append(pad, ' ');
    m_out.append(text);
    if (c.minus)
        m_out.append(pad, ' ');
}

// Text with an optional precision (in bytes for C strings, UTF-16 units otherwise; never
// splitting a character) and width.
void Formatter::emitText(const Conversion& c, std::string_view text, bool bytePrecision)
{
    if (c.precision >= 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        int32_t length = static_cast<int32_t>(text.size());
        int32_t i = 0;
        size_t used = 0;
        while (i < length) {
            int32_t next = i;
            UChar32 ch;
            U8_NEXT(bytes, next, length, ch);
            size_t cost = bytePrecision ? static_cast<size_t>(next - i) : (ch > 0xFFFF ? 2 : 1);
            // A character that would pass the limit is dropped whole. "%.3s" on the C string "éé"
            // spends 2 bytes on the first, would need 4 for both, and so writes one "é".
            if (used + cost > static_cast<size_t>(c.precision))
                break;
            used += cost;
            i = next;
        }
        text = text.substr(0, static_cast<size_t>(i));
    }
    emitPadded(c, text);
}

// Writes "%", the conversion's flags and a "*" width into a printf format; answers the end.
char* writeFlagsAndWidth(char* w, const Conversion& c)
{
    *w++ = '%';
    // Each flag is written at most once however often the format repeats it, so the callers' 32
    // bytes suffice: the longest integer format takes 13 with its terminator.
    if (c.minus)
        *w++ = '-';
    if (c.plus)
        *w++ = '+';
    if (c.space)
        *w++ = ' ';
    if (c.alternate)
        *w++ = '#';
    if (c.zero)
        *w++ = '0';
    *w++ = '*';
    return w;
}

// Narrows the value to the size the length modifier names, then lets snprintf lay it out with an
// "ll" format. Because narrowing comes first, "%hhd" of 300 prints 44 and "%u" of -1 prints
// 4294967295.
void Formatter::emitInteger(const Conversion& c, const FormatArg& a)
{
    uint64_t bits = rawBits(a);
    bool isSigned = c.type == 'd' || c.type == 'i';
    char printfFormat[32];
    char* w = writeFlagsAndWidth(printfFormat, c);
    *w++ = '.';
    *w++ = '*';
    *w++ = 'l';
    *w++ = 'l';
    *w++ = c.type;
    *w = 0;
    // An absent width becomes 0, since printf would read -1 as left alignment in a field of one.
    int width = c.width < 0 ? 0 : c.width;
    // This may stay -1: printf treats a negative "*" precision as if none were given.
    int precision = c.precision;
    char buffer[256];
    int n;
    // The platform's NSInteger and long are 32 bits: only ll, q and j take 64.
    if (isSigned) {
        long long v;
        switch (c.length) {
        case Length::Char:
            v = static_cast<int8_t>(bits);
            break;
        case Length::Short:
            v = static_cast<int16_t>(bits);
            break;
        case Length::LongLong:
        case Length::IntMax:
            v = static_cast<int64_t>(bits);
            break;
        default:
            v = static_cast<int32_t>(static_cast<uint32_t>(bits));
        }
        n = std::snprintf(buffer, sizeof buffer, printfFormat, width, precision, v);
        // snprintf answers the full length even when it cut the text, so 256 or more calls for a
        // second pass into a string of the right size. The extra byte holds the terminator, which
        // is not appended.
        if (n >= static_cast<int>(sizeof buffer)) {
            std::string big(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), printfFormat, width, precision, v);
            m_out.append(big.data(), static_cast<size_t>(n));
            return;
        }
    } else {
        unsigned long long v;
        switch (c.length) {
        case Length::Char:
            v = static_cast<uint8_t>(bits);
            break;
        case Length::Short:
            v = static_cast<uint16_t>(bits);
            break;
        case Length::LongLong:
        case Length::IntMax:
            v = bits;
            break;
        default:
            v = static_cast<uint32_t>(bits);
        }
        n = std::snprintf(buffer, sizeof buffer, printfFormat, width, precision, v);
        if (n >= static_cast<int>(sizeof buffer)) {
            std::string big(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), printfFormat, width, precision, v);
            m_out.append(big.data(), static_cast<size_t>(n));
            return;
        }
    }
    if (n > 0)
        m_out.append(buffer, static_cast<size_t>(n));
}

void Formatter::emitFloating(const Conversion& c, const FormatArg& a)
{
    char printfFormat[32];
    // The length modifier is not copied into this format, so "%Lf" and "%f" print the same a.d.
    char* w = writeFlagsAndWidth(printfFormat, c);
    // The ".*" is written only when there is a precision, and the snprintf calls below must pass
    // their arguments to match.
    if (c.precision >= 0) {
        *w++ = '.';
        *w++ = '*';
    }
    *w++ = c.type;
    *w = 0;
    int width = c.width < 0 ? 0 : c.width;
    char buffer[512];
    int n = c.precision >= 0 ? std::snprintf(buffer, sizeof buffer, printfFormat, width, c.precision, a.d)
                             : std::snprintf(buffer, sizeof buffer, printfFormat, width, a.d);
    if (n >= static_cast<int>(sizeof buffer)) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        if (c.precision >= 0)
            std::snprintf(big.data(), big.size(), printfFormat, width, c.precision, a.d);
        else
            std::snprintf(big.data(), big.size(), printfFormat, width, a.d);
        m_out.append(big.data(), static_cast<size_t>(n));
        return;
    }
    if (n > 0)
        m_out.append(buffer, static_cast<size_t>(n));
}

// Writes one conversion; false when its argument does not fit it.
bool Formatter::emit(const Conversion& c, const FormatArg* a)
{
    using Kind = FormatArg::Kind;
    switch (c.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'D':
    case 'U':
    case 'O':
        if (!isInteger(*a))
            return false;
        {
            // Lowered on a copy: 'D' - 'A' + 'a' gives 'd', which emitInteger treats as signed,
            // while 'u' and 'o' take its unsigned branch.
            Conversion adjusted = c;
            // The platform's upper-case D, U and O are the long forms of d, u and o.
            if (c.type == 'D' || c.type == 'U' || c.type == 'O')
                adjusted.type = static_cast<char>(c.type - 'A' + 'a');
            emitInteger(adjusted, *a);
        }
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (a->kind != Kind::Floating)
            return false;
        emitFloating(c, *a);
        return true;
    case 'c':
    case 'C': {
        if (!isInteger(*a))
            return false;
        uint64_t bits = rawBits(*a);
        // %c is one byte (read as ISO Latin-1 beyond ASCII), %C one UTF-16 unit.
        char32_t ch = c.type == 'c' ? static_cast<char32_t>(bits & 0xFF) : static_cast<char32_t>(bits & 0xFFFF);
        // A lone surrogate has no UTF-8 form, so the replacement character stands in for it. What
        // remains is at most U+FFFF and needs no more than three of the four bytes.
        if (U_IS_SURROGATE(ch))
            ch = 0xFFFD;
        char text[4];
        int32_t length = 0;
        // A zero character stays an empty text, so "%c" of 0 writes only its padding and no NUL
        // byte.
        if (ch) {
            UBool failed = false;
            U8_APPEND(reinterpret_cast<uint8_t*>(text), length, 4, static_cast<UChar32>(ch), failed);
            (void)failed;
        }
        emitPadded(c, std::string_view(text, static_cast<size_t>(length)));
        return true;
    }
    case 's':
    case 'S':
    case '@': {
        switch (a->kind) {
        case Kind::CString:
            // The null test must come first, because building a string_view from a null pointer is
            // undefined. The precision counts bytes only here, for "%s" with a C string.
            emitText(c, a->s ? std::string_view(a->s) : std::string_view("(null)"), c.type == 's');
            return true;
        case Kind::Text:
            emitText(c, a->text, false);
            return true;
        case Kind::Text16:
            if (!a->p) {
                emitText(c, "(null)", false);
                return true;
            }
            emitText(c, fromUTF16(a->text16), false);
            return true;
        case Kind::Object:
            if (a->object.isNil()) {
                emitText(c, "(null)", false);
                return true;
            }
            if (a->object.isString()) {
                emitText(c, a->object.string(), false);
                return true;
            }
            // Only "%@" prints objects; "%s" and "%S" want text.
            if (c.type != '@')
                return false;
            emitText(c, a->object.description(), false);
            return true;
        // Numbers and bare pointers are refused, so a mismatched argument is logged instead of
        // being read as the address of some text.
        default:
            return false;
        }
    }
    case 'p': {
        const void* pointer = nullptr;
        if (a->kind == Kind::Pointer || a->kind == Kind::CString || a->kind == Kind::Text16)
            pointer = a->kind == Kind::CString ? static_cast<const void*>(a->s) : a->p;
        else if (a->kind == Kind::Object && (a->object.isNil() || a->object.isObject()))
            pointer = a->object.isNil() ? nullptr : static_cast<const void*>(a->object.objectValue().get());
        else
            return false;
        // Written through "%llx" because the output of printf's own "%p" differs between
        // platforms. Null prints as "0x0".
        char buffer[32];
        int n = std::snprintf(
            buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
        emitPadded(c, std::string_view(buffer, static_cast<size_t>(n)));
        return true;
    }
    }
    return false;
}

std::string Formatter::run()
{
    while (m_pos < m_format.size()) {
        size_t percent = m_format.find('%', m_pos);
        if (percent == std::string_view::npos) {
            m_out.append(m_format.substr(m_pos));
            break;
        }
        m_out.append(m_format.substr(m_pos, percent - m_pos));
        m_pos = percent + 1;
        // Only a "%" directly after the first is an escape. In "%5%" the second one is parsed as a
        // conversion type and reported as unknown.
        if (m_pos < m_format.size() && m_format[m_pos] == '%') {
            m_out += '%';
            ++m_pos;
            continue;
        }

        Conversion c;
        bool ok = true;
        int position = readPosition();
        int widthPosition = -1; // -1: no "*" width; 0: next argument; n: argument n
        int precisionPosition = -1;
        // Flags and the width, in any order (the platform also reads "%10#llx").
        while (m_pos < m_format.size()) {
            // A "0" is a flag only until a width is seen, and readNumber() takes all digits of a
            // width. So "%08d" asks for zero padding to 8, while the "0" in "%10d" belongs to the
            // width. The quote flag is accepted without effect.
            char ch = m_format[m_pos];
            if (ch == '-')
                c.minus = true;
            else if (ch == '+')
                c.plus = true;
            else if (ch == ' ')
                c.space = true;
            else if (ch == '#')
                c.alternate = true;
            else if (ch == '\'')
                ;
            else if (ch == '0' && c.width < 0 && widthPosition < 0)
                c.zero = true;
            else if (ch >= '0' && ch <= '9') {
                c.width = readNumber();
                continue;
            } else if (ch == '*') {
                ++m_pos;
                widthPosition = readPosition();
                // A placeholder until the argument is read below. That waits until the type is
                // known, so an unknown conversion uses up no arguments.
                c.width = 0;
                continue;
            } else
                break;
            ++m_pos;
        }
        if (m_pos < m_format.size() && m_format[m_pos] == '.') {
            ++m_pos;
            if (m_pos < m_format.size() && m_format[m_pos] == '*') {
                ++m_pos;
                precisionPosition = readPosition();
            } else {
                c.precision = readNumber();
            }
        }
        if (m_pos < m_format.size()) {
            char ch = m_format[m_pos];
            char next = m_pos + 1 < m_format.size() ? m_format[m_pos + 1] : 0;
            // The two-letter forms are tested first, or "ll" would be taken as "l" followed by an
            // unknown type.
            if (ch == 'h' && next == 'h')
                c.length = Length::Char, m_pos += 2;
            else if (ch == 'l' && next == 'l')
                c.length = Length::LongLong, m_pos += 2;
            else if (ch == 'h')
                c.length = Length::Short, ++m_pos;
            else if (ch == 'l')
                c.length = Length::Long, ++m_pos;
            else if (ch == 'q')
                c.length = Length::LongLong, ++m_pos;
            else if (ch == 'L')
                c.length = Length::LongDouble, ++m_pos;
            else if (ch == 'j')
                c.length = Length::IntMax, ++m_pos;
            else if (ch == 'z')
                c.length = Length::Size, ++m_pos;
            else if (ch == 't')
                c.length = Length::PtrDiff, ++m_pos;
        }
        // The format ended inside a conversion, as in "50%". The tail is logged and copied, so the
        // output still reads "50%".
        if (m_pos >= m_format.size()) {
            c.text = m_format.substr(percent);
            error(c.text, "is incomplete");
            m_out.append(c.text);
            break;
        }
        c.type = m_format[m_pos++];
        c.text = m_format.substr(percent, m_pos - percent);
        if (!std::strchr("diuoxXDUOfFeEgGaAcCsS@p", c.type)) {
            error(c.text, "is not a known conversion");
            m_out.append(c.text);
            continue;
        }

        // "*" arguments come before the value, in order.
        if (widthPosition >= 0) {
            int value = 0;
            ok = starValue(widthPosition, c.text, value);
            if (ok) {
                // As in printf, a negative "*" width means left alignment: -5 becomes the minus
                // flag and width 5. INT32_MIN has no positive counterpart, so it becomes
                // INT32_MAX, which the limit check below refuses.
                if (value < 0) {
                    c.minus = true;
                    value = value == INT32_MIN ? INT32_MAX : -value;
                }
                c.width = value;
            }
        }
        if (ok && precisionPosition >= 0) {
            int value = 0;
            ok = starValue(precisionPosition, c.text, value);
            if (ok)
                c.precision = value < 0 ? -1 : value;
        }
        // Fetched before ok is tested, so a conversion with a bad "*" still uses up its value
        // argument.
        const FormatArg* a = argument(position);
        if (!ok) {
            m_out.append(c.text);
            continue;
        }
        // Checked after the "*" values are in, so the limit covers them as well as numbers written
        // in the format.
        if (c.width > kMaxWidth || c.precision > kMaxWidth) {
            error(c.text, "asks for a width or precision above " + std::to_string(kMaxWidth));
            m_out.append(c.text);
            continue;
        }
        if (!a) {
            error(c.text, "has no argument");
            m_out.append(c.text);
            continue;
        }
        if (!emit(c, a)) {
            error(c.text, std::string("does not take ") + kindName(a->kind));
            m_out.append(c.text);
        }
    }
    // The result is moved out of the member, so a Formatter is good for one run.
    return std::move(m_out);
}

} // namespace

std::string formatWithArgs(std::string_view format, const FormatArg* args, size_t count)
{
    return Formatter(format, args, count).run();
}

} // namespace NSString
