/*
 * Checks the exact text the chart log writes, what a fatal error does after logging, and that the
 * README keeps up with the fatal errors in the source. The first tests capture messages and
 * compare them whole. The last one reads the library's own .cpp files as text, takes the literal
 * message out of each fatal call, cuts it at its format specifiers and looks for a piece of it in
 * the README table. It therefore needs the source tree to be present when the tests run.
 */
#include "charts/LatticeChartLog.h"

#include "charts/LChartRange.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/Value.h"
#include "testing/LogCapture.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(LatticeChartLog, WritesMessagesWithSourceAndInfoLines)
{
    LogCapture log;
    auto source = LChartRange::initWithMinimumAndMaximum(Value(1), Value(2));
    LatticeChartLog::logMessage("plain 100%");
    LatticeChartLog::logMessageFromSource("with source", source.get());
    // An empty dictionary adds no line at all, so the message is followed directly by its source.
    LatticeChartLog::logInfoWithMessageFromSource(Value::dictionary(), "empty info", source.get());
    // The keys are given as b, then a, and the expected text keeps that order, so the info lines
    // are not sorted. A null source is written as (null).
    LatticeChartLog::logInfoWithMessageFromSource(
        Value::dictionary({ { Value("b"), Value(2) }, { Value("a"), Value("x") } }), "info", nullptr);
    auto handler = LatticeChartLog::logger();
    handler->handleErrorWithMessageFromSource("through handler", source.get());
    // The first handler is still held here, so a second one cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(LatticeChartLog::logger(), handler);

    const std::vector<std::string> expected {
        "plain 100%",
        "with source\nFrom: { 1.000000, 2.000000 }",
        "empty info\nFrom: { 1.000000, 2.000000 }",
        "info\nb:2\na:x\nFrom: (null)",
        "through handler\nFrom: { 1.000000, 2.000000 }",
    };
    EXPECT_EQ(log.messages(), expected);
}

TEST(LatticeChartLog, FatalErrorsLogThenRunTheHook)
{
    LogCapture log;
    // Turns the fatal hook into a ChartFatalError exception for this scope; by default the process
    // would abort, as the death test below shows.
    FatalErrorsThrow fatal;
    auto handler = LatticeChartLog::logger();
    EXPECT_THROW(handler->handleFatalErrorWithMessageFromSource("broken", nullptr), ChartFatalError);
    // The message is already in the log although the hook threw, which shows that logging comes
    // first.
    EXPECT_EQ(log.messages(), std::vector<std::string> { "broken\nFrom: (null)" });
}

TEST(LatticeChartLogDeathTest, FatalErrorsAbortByDefault)
{
    // The statement runs in a child process. The empty pattern matches whatever is written to
    // stderr, so only the death itself is checked.
    EXPECT_DEATH(LatticeChartLog::fatalLogMessageFromSource("gone", nullptr), "");
}

namespace {

// A file that cannot be opened gives an empty string; for the README that makes the search for the
// table fail its assertion.
std::string wholeTextOfFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first string literal among a fatal call's arguments (up to its closing parenthesis), read
// up to a backslash; empty when the message is made elsewhere.
std::string firstLiteralOfFatalCall(const std::string& text, size_t open)
{
    // `open` is the index of the call's own parenthesis, so depth becomes 1 on the first step and
    // returns to 0 only where the call closes. Nested calls among the arguments are passed over.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return {};
        else if (text[i] == '"') {
            size_t end = text.find_first_of("\"\\", i + 1);
            return text.substr(i + 1, end - i - 1);
        }
    }
    return {};
}

// The pieces of a message between its format specifiers, trimmed.
std::vector<std::string> fixedPiecesOfMessage(const std::string& message)
{
    // For example, "Series %d has %@ points" gives "Series", "has" and "points".
    std::vector<std::string> pieces;
    std::string piece;
    auto flush = [&] {
        const size_t first = piece.find_first_not_of(' ');
        const size_t last = piece.find_last_not_of(' ');
        // A piece of nothing but spaces, as between two neighbouring specifiers, is dropped.
        if (first != std::string::npos)
            pieces.push_back(piece.substr(first, last - first + 1));
        piece.clear();
    };
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%' && i + 1 < message.size()) {
            flush();
            // A specifier is taken to be the percent sign and the one character after it. A
            // percent sign that ends the message is kept as text.
            ++i;
            continue;
        }
        piece += message[i];
    }
    flush();
    return pieces;
}

} // namespace

// Every fatal error the library's code raises is in the README's table of the fatal errors left,
// with what alone reaches it: a message found in the code is listed when one of its fixed pieces
// (its first twenty characters) stands in the table.
TEST(LatticeChartLog, TheReadmeListsEveryFatalErrorTheLibraryRaises)
{
    const std::filesystem::path library = std::filesystem::path(VX_TEST_DIR).parent_path();
    const std::string readme = wholeTextOfFile(library / "README.md");
    const size_t tableStart = readme.find("| Fatal error |");
    ASSERT_NE(tableStart, std::string::npos);
    // The table runs to the first blank line, so the text after it cannot make a message count as
    // listed.
    const size_t tableEnd = readme.find("\n\n", tableStart);
    const std::string table = readme.substr(tableStart, tableEnd - tableStart);
    int messages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(library)) {
        const auto& path = entry.path();
        if (path.extension() != ".cpp" || path.string().find("/tests/") != std::string::npos)
            continue;
        const std::string code = wholeTextOfFile(path);
        // Both names include the parenthesis, so adding the length of the name less one to the
        // match gives the index of that parenthesis.
        for (const char* call : { "handleFatalErrorWithMessageFromSource(", "fatalLogMessageFromSource(" }) {
            for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
                const std::string message = firstLiteralOfFatalCall(code, at + std::strlen(call) - 1);
                // Calls that pass a variable have no literal to look up and are not counted.
                if (message.empty())
                    continue;
                ++messages;
                bool listed = false;
                // Pieces under six characters are ignored, since a short word could turn up in the
                // table by chance.
                for (const auto& piece : fixedPiecesOfMessage(message))
                    listed = listed || (piece.size() >= 6 && table.find(piece.substr(0, 20)) != std::string::npos);
                EXPECT_TRUE(listed) << "\"" << message << "\" (" << path.filename().string()
                                    << ") is not in the README's table of fatal errors";
            }
        }
    }
    // Keeps the test from passing when the scan finds few or no calls, for example because the
    // directory is wrong.
    EXPECT_GT(messages, 30);
}
