#include "testing/TestEnvironment.h"

#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLocale.h"
#include "foundation/NSTimeZone.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Random.h"
#include "foundation/Sandbox.h"
#include "foundation/ThreadChecks.h"
#include "location/LocationSimulator.h"
#include "testing/URLStubs.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
std::string s_root;
std::string s_previousRoot;
bool s_ownsChildren = false;

// The test program's sandbox, for the processes it starts afresh.
constexpr const char* kProgramRootVariable = "VX_TEST_PROGRAM_SANDBOX";

std::string childrenOf(const std::string& root)
{
    return root + "-children";
}

// Made on first use, so registrations from other files' static initialisers find it.
std::vector<std::function<void()>>& resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

namespace TestEnvironment {

void install()
{
    if (!s_root.empty())
        return;
    // A death test's child started afresh dies as its test expects and cannot remove its
    // sandbox: it makes it among the program's children, which the program removes at its end.
    const char* program = std::getenv(kProgramRootVariable);
    std::string folder;
    if (program && *program) {
        folder = childrenOf(program);
        ::mkdir(folder.c_str(), 0700);
    } else {
        const char* base = std::getenv("TMPDIR");
        folder = base && *base ? base : "/tmp";
    }
    std::string pattern = folder + "/vx-tests-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the test sandbox in " + pattern);
    s_root = pattern;
    s_ownsChildren = !(program && *program);
    if (s_ownsChildren)
        ::setenv(kProgramRootVariable, s_root.c_str(), 1);
    s_previousRoot = Sandbox::setRoot(s_root);
    NSUserDefaults::resetStandardUserDefaults();
    // The main bundle follows $VX_RESOURCES (set by CTest), else the source tree's resources/.
    NSBundle::setMainBundlePath({});
    NSBundle::setLocalizationOrder({});
    Random::reset();
    // Every test program sees the same locale and zone (and so the languages "en"), whatever
    // the machine has.
    NSLocale::setCurrentLocaleForTesting("en_US");
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    // Code that must run on the main thread checks it in every test program.
    setMainThreadChecksEnabled(true);
    // No test reaches beyond loopback, whether or not it set up URL stubs.
    URLStubs::guardTheNetwork();
}

void uninstall()
{
    if (s_root.empty())
        return;
    URLStubs::stopGuardingTheNetwork();
    Sandbox::setRoot(s_previousRoot);
    NSUserDefaults::resetStandardUserDefaults();
    NSLocale::resetForTesting();
    NSTimeZone::resetForTesting();
    NSFileManager::defaultManager()->removeItemAtPath(s_root, nullptr);
    if (s_ownsChildren) {
        NSFileManager::defaultManager()->removeItemAtPath(childrenOf(s_root), nullptr);
        ::unsetenv(kProgramRootVariable);
    }
    s_root.clear();
}

std::string sandboxRoot()
{
    return s_root;
}

void addResetBeforeEachTest(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void resetBeforeEachTest()
{
    // The simulated device is the process's: a test that stands it somewhere (with a location
    // fix, a compass reading, an attitude) would hand that place to every later test, whose
    // launch would take its map there.
    LocationSimulator::shared().reset();
    for (const auto& reset : resets())
        reset();
}

uint32_t count(const char* name, uint32_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    static const std::regex plain("0|[1-9][0-9]{0,9}");
    if (std::regex_match(text, plain)) {
        unsigned long long value = std::strtoull(text, nullptr, 10);
        if (value <= UINT32_MAX)
            return static_cast<uint32_t>(value);
    }
    ADD_FAILURE() << name << " is \"" << text << "\", which is not a whole number from 0 to 4294967295";
    return fallback;
}

bool isSetTo(const char* name, const char* word)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    if (std::string_view(text) == word)
        return true;
    ADD_FAILURE() << name << " is \"" << text << "\"; it takes \"" << word << "\" or nothing";
    return false;
}

} // namespace TestEnvironment
