#include "app/demo/KESTRunClock.h"

#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The process's age comes from its start in /proc/<pid>/stat (clock ticks after boot, the 22nd
// field) against the boot clock. The program's name comes second, in parentheses, and may hold
// spaces and parentheses itself, so the fields are counted from the last closing one; a text
// cut short or a start after now gives nothing rather than a wrong age.
TEST(KESTRunClock, ReadsTheProcessAgeFromItsStartAfterBoot)
{
    // Fields 3 to 21 of a real line, then the start (field 22) and what follows it.
    const std::string before = "S 1 4242 4242 0 -1 4194560 1234 0 0 0 12 3 0 0 20 0 9 0 ";
    const std::string after = " 123456789 4321 18446744073709551615 1 1 0 0 0 0 0 0 0 17 6 0 0 0 0 0";
    struct Case {
        const char* name;
        std::string stat;
        double secondsSinceBoot;
        std::optional<double> age;
    } cases[] = {
        { "a plain name", "4242 (volantrix) " + before + "150000" + after, 1501.5, 1.5 },
        { "a name with spaces and parentheses", "4242 (a (b) c) 0 ) " + before + "150000" + after, 1500.25, 0.25 },
        { "started this very tick", "4242 (volantrix) " + before + "150000" + after, 1500, 0 },
        { "cut short before the start", "4242 (volantrix) " + before, 1501.5, std::nullopt },
        { "no name", "4242 volantrix " + before + "150000" + after, 1501.5, std::nullopt },
        { "a start that is not a number", "4242 (volantrix) " + before + "soon" + after, 1501.5, std::nullopt },
        { "a start ahead of now", "4242 (volantrix) " + before + "150000" + after, 1499, std::nullopt },
        { "empty", "", 1501.5, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto age = KESTRunClock::processAge(c.stat, 100, c.secondsSinceBoot);
        ASSERT_EQ(age.has_value(), c.age.has_value());
        if (age) {
            EXPECT_NEAR(*age, *c.age, 1e-9);
        }
    }
}

// Under a virtual clock a run starts when it is asked to: the real process's age means nothing
// on that clock.
TEST(KESTRunClock, AVirtualClocksRunStartsNow)
{
    ScopedVirtualClock clock(1797183600);
    EXPECT_EQ(KESTRunClock::processStartWallTime(), 1797183600);
}
