/*
 * Drives one outage log through a table of steps and checks, after each, the lines it added and
 * its failure count. The steps share that log and the capture, so each expectation rests on the
 * steps before it.
 */
#include "app/core/KESTOutageLog.h"

#include "foundation/NSError.h"
#include "net/NSURLError.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Two outages walked step by step: the lines each step adds and the failures counted after it.
TEST(KESTOutageLog, LogsTheStartAndTheEndOfEachOutage)
{
    KESTOutageLog outage("Polling");
    LogCapture log;
    struct Step {
        const char* name;
        // The actions capture the outage log by reference, so it has to be declared before the
        // table and outlive it.
        std::function<void()> act;
        std::vector<std::string> lines;
        int failures;
    };
    const Step steps[] = {
        { "success with no outage", [&] { outage.succeeded(); }, {}, 0 },
        { "first failure", [&] { outage.failed(std::string("the host is down")); },
            { "Polling failed: the host is down" }, 1 },
        { "second failure", [&] { outage.failed(std::string("still down")); }, {}, 2 },
        { "failure without an error", [&] { outage.failed(Ref<NSError>()); }, {}, 3 },
        { "recovery", [&] { outage.succeeded(); }, { "Polling recovered after 3 failed requests" }, 0 },
        { "success again", [&] { outage.succeeded(); }, {}, 0 },
        { "an error starts the next outage",
            [&] {
                // The expected line carries the error's localized description, not its domain or
                // code.
                outage.failed(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotConnectToHost,
                    Value::dictionary({ { NSLocalizedDescriptionKey, Value("Could not connect to the server.") } })));
            },
            { "Polling failed: Could not connect to the server." }, 1 },
        { "one failed request", [&] { outage.succeeded(); }, { "Polling recovered after 1 failed request" }, 0 },
        { "an outage starting without an error", [&] { outage.failed(Ref<NSError>()); },
            { "Polling failed: an unknown error" }, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Captured messages pile up across steps, so this count marks where the step's own lines
        // begin. At "recovery" it is 1, and erasing that one leaves just the recovered line.
        size_t before = log.messages().size();
        step.act();
        auto lines = log.messages();
        lines.erase(lines.begin(), lines.begin() + before);
        EXPECT_EQ(lines, step.lines);
        // A success brings the count back to 0, even where its line has just reported 3.
        EXPECT_EQ(outage.failuresInOutage(), step.failures);
    }
}

} // namespace
