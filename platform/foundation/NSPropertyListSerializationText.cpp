/*
 * Reads property lists in the old text style: dictionaries in braces, arrays in parentheses, data
 * as hexadecimal digits in angle brackets, and quoted or bare strings. A recursive descent over
 * one text shares a single position, and each parsing step leaves it just after what it consumed.
 * Failure is shared state too: the first problem is recorded with its line and the callers unwind
 * by testing the flag, since an empty value alone does not say why. A text that is not exactly one
 * value is read a second time as dictionary entries without braces, the form of a string table.
 */
#include "foundation/NSPropertyListSerializationText.h"
#include "foundation/NSString.h"

#include <optional>

namespace PropertyListText {

namespace {

// Bounds the recursion of parseValue and parseEntries, so that a text of nothing but opening
// brackets ends in an error rather than exhausting the stack. The top value has depth 0, so depth
// 512 is still read and 513 is refused.
constexpr int kMaximumTextDepth = 512;

// Good for one text only: the position and the failure state are not reset for another. It keeps a
// view, so the characters must outlive the parser; the strings it returns are copies.
class Parser {
public:
    Parser(std::string_view text, bool mutableContainers)
        : m_text(text)
        , m_mutable(mutableContainers)
    {
    }

    // The text "a = b;" shows both readings: the first takes the bare string "a" and finds more
    // text after it, so the second starts again at "a" and gives a dictionary with one entry. When
    // both fail, the caller gets the problem of the second.
    Value parseDocument(std::string& problem)
    {
        skipBlanks();
        if (atEnd())
            return finishWithoutBraces(problem); // an empty string table is an empty dictionary
        size_t start = m_pos;
        Value value = parseValue(0);
        if (!m_failed) {
            skipBlanks();
            if (atEnd())
                return value;
        }
        // Not a single value: read the whole text as dictionary entries without braces.
        m_pos = start;
        // Without this reset parseEntries would return at its first check, and fail() would keep
        // the message of the abandoned reading.
        m_failed = false;
        m_problem.clear();
        return finishWithoutBraces(problem);
    }

private:
    // Also reports a failure from before the call, such as an unterminated comment at the start:
    // parseEntries then stops at once and the recorded problem is passed on.
    Value finishWithoutBraces(std::string& problem)
    {
        Value dictionary = Value::mutableDictionary();
        parseEntries(dictionary, /* closing */ 0, 0);
        if (m_failed) {
            problem = m_problem;
            return {};
        }
        return m_mutable ? dictionary : dictionary.copy();
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Does no bounds check; callers must have ruled out atEnd() first.
    char peek() const { return m_text[m_pos]; }

    void fail(const std::string& what)
    {
        // The first failure wins, so callers may report a more general one while unwinding without
        // hiding the cause.
        if (m_failed)
            return;
        m_failed = true;
        size_t line = 1;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            line += m_text[i] == '\n';
        m_problem = what + " on line " + std::to_string(line);
    }

    // Skips white space and comments; an unterminated block comment is an error.
    void skipBlanks()
    {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                while (!atEnd() && peek() != '\n')
                    ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    // Reported before the position moves, so that the line named is where the
                    // comment begins and not the end of the text.
                    fail("Unterminated comment");
                    m_pos = m_text.size();
                    return;
                }
                m_pos = end + 2;
            } else {
                return;
            }
        }
    }

    // The slash is included, so "a//b" is one bare string; comments are recognised only where
    // skipBlanks runs, between tokens.
    static bool isBareCharacter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
            || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Expects the position on the opening quote, single or double; only the same character ends
    // the string. Bytes outside escapes are copied as they are.
    std::optional<std::string> parseQuoted()
    {
        char quote = peek();
        ++m_pos;
        std::string out;
        uint32_t pendingHighSurrogate = 0;
        // A high surrogate waits here for its other half. Whatever else follows, be it a plain
        // character, another escape or the closing quote, first turns it into the replacement
        // character U+FFFD, which keeps the order of the output.
        auto flushSurrogate = [&] {
            if (pendingHighSurrogate) {
                NSString::appendUTF8(out, 0xFFFD);
                pendingHighSurrogate = 0;
            }
        };
        while (!atEnd()) {
            char c = peek();
            ++m_pos;
            if (c == quote) {
                flushSurrogate();
                // No writer can write a NUL character back, nor can the user defaults keep one.
                if (out.find('\0') != std::string::npos) {
                    fail("NUL character in a string");
                    return std::nullopt;
                }
                return out;
            }
            if (c != '\\') {
                flushSurrogate();
                out += c;
                continue;
            }
            if (atEnd())
                break;
            char e = peek();
            ++m_pos;
            uint32_t code = 0;
            switch (e) {
            case 'a':
                code = '\a';
                break;
            case 'b':
                code = '\b';
                break;
            case 'f':
                code = '\f';
                break;
            case 'n':
                code = '\n';
                break;
            case 'r':
                code = '\r';
                break;
            case 't':
                code = '\t';
                break;
            case 'v':
                code = '\v';
                break;
            case 'U':
            case 'u': {
                int digits = 0;
                // Takes one to four digits, so "\U41" followed by a character that is no
                // hexadecimal digit is "A".
                while (digits < 4 && !atEnd() && hexDigit(peek()) >= 0) {
                    code = code * 16 + static_cast<uint32_t>(hexDigit(peek()));
                    ++m_pos;
                    ++digits;
                }
                if (digits == 0) {
                    fail("Missing hexadecimal digits after \\U");
                    return std::nullopt;
                }
                // Characters beyond the basic plane come as two escaped surrogates.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    flushSurrogate();
                    pendingHighSurrogate = code;
                    // Goes on with the outer loop without writing anything; the next character
                    // decides what becomes of this half.
                    continue;
                }
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    if (pendingHighSurrogate) {
                        // For "\Ud83d\Ude00" this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        code = 0x10000 + ((pendingHighSurrogate - 0xD800) << 10) + (code - 0xDC00);
                        pendingHighSurrogate = 0;
                    } else {
                        // A low surrogate with no high one before it is not a character by itself.
                        code = 0xFFFD;
                    }
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    code = static_cast<uint32_t>(e - '0');
                    // At most two more digits after the first: "\101" goes 1, 8, 65, which is "A".
                    for (int k = 0; k < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++k, ++m_pos)
                        code = code * 8 + static_cast<uint32_t>(peek() - '0');
                    // Three digits can reach 511; the mask keeps the low eight bits, so "\777"
                    // becomes 255. The result is then encoded as a character, not added as a raw
                    // byte.
                    code &= 0xFF;
                } else {
                    // Any other escaped character stands for itself (\" \' \\ and a newline).
                    flushSurrogate();
                    out += e;
                    continue;
                }
            }
            flushSurrogate();
            NSString::appendUTF8(out, code);
        }
        fail("Unterminated quoted string");
        return std::nullopt;
    }

    // Reads keys as well as string values. A bare string must have at least one character; an
    // empty one has to be written with quotes.
    std::optional<std::string> parseString()
    {
        if (atEnd()) {
            fail("Unexpected end of text");
            return std::nullopt;
        }
        if (peek() == '"' || peek() == '\'')
            return parseQuoted();
        size_t start = m_pos;
        while (!atEnd() && isBareCharacter(peek()))
            ++m_pos;
        if (m_pos == start) {
            fail(std::string("Unexpected character '") + peek() + "'");
            return std::nullopt;
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    Value parseData()
    {
        ++m_pos; // '<'
        Value::Bytes bytes;
        // The first digit of a byte waiting for its second, or -1 when none is. Blanks and
        // comments may fall between the two: "<0f a b>" is the bytes 0x0F and 0xAB.
        int high = -1;
        for (;;) {
            skipBlanks();
            if (atEnd()) {
                fail("Unterminated data");
                return {};
            }
            char c = peek();
            ++m_pos;
            if (c == '>')
                break;
            int digit = hexDigit(c);
            if (digit < 0) {
                fail("Unexpected character in data");
                return {};
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
                high = -1;
            }
        }
        if (high >= 0) {
            fail("Odd number of hexadecimal digits in data");
            return {};
        }
        return Value::data(std::move(bytes));
    }

    // Entries "key = value;" (or "key;", whose value is the key) up to `closing` (0: the end).
    void parseEntries(Value& dictionary, char closing, int depth)
    {
        for (;;) {
            skipBlanks();
            if (m_failed)
                return;
            if (atEnd()) {
                if (closing)
                    fail("Missing '}'");
                return;
            }
            // With no closing character a stray "}" is not accepted here; it goes on to
            // parseString, which refuses it.
            if (closing && peek() == closing) {
                ++m_pos;
                return;
            }
            auto key = parseString();
            if (!key)
                return;
            skipBlanks();
            if (!atEnd() && peek() == ';') {
                ++m_pos;
                dictionary.setObjectForKey(Value(*key), Value(*key));
                continue;
            }
            if (atEnd() || peek() != '=') {
                fail("Expected '=' after key");
                return;
            }
            ++m_pos;
            skipBlanks();
            Value value = parseValue(depth + 1);
            // Tested by the flag rather than by the value, so that a failed value is never stored.
            if (m_failed)
                return;
            skipBlanks();
            if (atEnd() || peek() != ';') {
                fail("Expected ';' after value");
                return;
            }
            ++m_pos;
            dictionary.setObjectForKey(value, Value(*key));
        }
    }

    // Chooses by the first character. There are no numbers or booleans in this form: 42 comes back
    // as the string "42".
    Value parseValue(int depth)
    {
        if (depth > kMaximumTextDepth) {
            fail("Too deeply nested");
            return {};
        }
        skipBlanks();
        if (m_failed)
            return {};
        if (atEnd()) {
            fail("Unexpected end of text");
            return {};
        }
        char c = peek();
        if (c == '{') {
            ++m_pos;
            Value dictionary = Value::mutableDictionary();
            parseEntries(dictionary, '}', depth);
            if (m_failed)
                return {};
            // Containers are filled while mutable and copied once complete, each inner one before
            // its parent stores it.
            return m_mutable ? dictionary : dictionary.copy();
        }
        if (c == '(') {
            ++m_pos;
            Value array = Value::mutableArray();
            skipBlanks();
            // The empty array is handled apart because the loop below begins by requiring an
            // element.
            if (!atEnd() && peek() == ')') {
                ++m_pos;
                return m_mutable ? array : array.copy();
            }
            for (;;) {
                Value element = parseValue(depth + 1);
                if (m_failed)
                    return {};
                array.addObject(element);
                skipBlanks();
                if (atEnd()) {
                    fail("Missing ')'");
                    return {};
                }
                if (peek() == ',') {
                    ++m_pos;
                    skipBlanks();
                    // Only one trailing comma passes: in "(a,,)" the second comma is read as the
                    // start of an element and fails.
                    if (!atEnd() && peek() == ')') { // a trailing comma is allowed
                        ++m_pos;
                        break;
                    }
                    continue;
                }
                if (peek() == ')') {
                    ++m_pos;
                    break;
                }
                fail("Expected ',' or ')' in array");
                return {};
            }
            return m_mutable ? array : array.copy();
        }
        if (c == '<')
            return parseData();
        auto text = parseString();
        if (!text)
            return {};
        return Value(std::move(*text));
    }

    std::string_view m_text;
    bool m_mutable;
    size_t m_pos { 0 };
    bool m_failed { false };
    std::string m_problem;
};

} // namespace

Value parse(std::string_view text, bool mutableContainers, std::string& problem)
{
    Parser parser(text, mutableContainers);
    return parser.parseDocument(problem);
}

} // namespace PropertyListText
