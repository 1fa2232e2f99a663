#include "testing/Sanitizers.h"

#include <gtest/gtest.h>

#if defined(VX_UNDER_ADDRESS_SANITIZER)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>
#endif

#if defined(VX_UNDER_ADDRESS_SANITIZER)
namespace {

using KeepInSlot = void (*)(void*);

// Gives the module's slot a new heap block that nothing else holds, or gives it one and lets go
// of it again (a leak).
[[gnu::noinline]] void giveTheSlotABlock(KeepInSlot keep, bool letGo)
{
    keep(std::malloc(1000));
    if (letGo)
        keep(nullptr);
}

// Overwrites the stack below the caller's frame, so no stale copy of a pointer keeps a block.
[[gnu::noinline]] void scrubStack()
{
    volatile char area[65536];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

// Loads the module and has this thread's block of its thread-local storage start 16 bytes into a
// page: the heap hands out blocks of one size in address order, so blocks of the module's block
// size (24 bytes, 48 with the heap's own header) are taken until the next one starts there.
// Returns the module's slot setter; exits with 2 when the module or the place cannot be had.
KeepInSlot loadTheModuleWithItsBlockAtTheStartOfAPage()
{
    void* module = dlopen(VX_THREAD_LOCAL_MODULE, RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "no module: %s\n", dlerror());
        std::_Exit(2);
    }
    auto threadBlock = reinterpret_cast<void* (*)()>(dlsym(module, "vxThreadLocalBlock"));
    auto keep = reinterpret_cast<KeepInSlot>(dlsym(module, "vxKeepInThreadLocalSlot"));
    // Kept until the program ends, so they are no leak.
    static void* taken[512];
    for (void*& block : taken) {
        block = std::malloc(24);
        if ((reinterpret_cast<uintptr_t>(block) + 48) % 4096 == 16)
            break;
    }
    const auto at = reinterpret_cast<uintptr_t>(threadBlock());
    if (at % 4096 != 16) {
        std::fprintf(stderr, "the module's block is at %p, not 16 bytes into a page\n", reinterpret_cast<void*>(at));
        std::_Exit(2);
    }
    return keep;
}

} // namespace
#endif

// The leak check at the end of every test program in the address-sanitizer build scans each
// thread's thread-local storage, also the blocks the C library allocates from the heap for
// modules loaded later (the GL driver's). Wherever the heap puts such a block, the check runs to
// its end, takes a block the module's storage holds as reachable, and still reports one it let go.
TEST(LeakCheck, ScansADynamicThreadLocalBlockThatStartsAPage)
{
#if !defined(VX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the leak check runs in the address-sanitizer build";
#else
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        bool letGo;
        int exitCode;
        const char* report;
    };
    const Case cases[] = {
        { "the slot holds the block", false, 0, "leak check: no leaks" },
        { "the slot let go of the block", true, 1, "Direct leak of 1000 byte" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                giveTheSlotABlock(loadTheModuleWithItsBlockAtTheStartOfAPage(), c.letGo);
                scrubStack();
                const int leaks = __lsan_do_recoverable_leak_check();
                if (!leaks)
                    std::fprintf(stderr, "leak check: no leaks\n");
                std::_Exit(leaks ? 1 : 0);
            },
            ::testing::ExitedWithCode(c.exitCode), c.report);
    }
    GTEST_FLAG_SET(death_test_style, style);
#endif
}
