#include "foundation/HeapSettings.h"

#include "testing/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST(HeapSettings, NamesTheHeapsTheEnvironmentCanAskFor)
{
    using enum HeapSettings::Heap;
    struct Case {
        const char* value;
        std::optional<HeapSettings::Heap> heap;
    };
    for (const Case& c : std::vector<Case> { { nullptr, Application }, { "", Application }, { "app", Application },
             { "defaults", AllocatorDefaults }, { "small-pages", std::nullopt }, { "fast", std::nullopt },
             { "App", std::nullopt }, { "defaults ", std::nullopt } })
        EXPECT_EQ(HeapSettings::heapNamed(c.value), c.heap) << (c.value ? c.value : "(unset)");
}

// The heap the tests run with is the application's (the test main applies it). A set of small
// blocks freed stays with the heap for the next set, rather than going back to the system to be
// touched afresh: the application makes and frees its planes so.
TEST(HeapSettings, KeepsTheMemoryOfFreedBlocksForTheNextOnes)
{
#ifdef VX_UNDER_A_SANITIZER
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    // Blocks the size of a plane, 48 MB of them: more than the heap keeps at its top by default.
    constexpr size_t kBlock = 448;
    constexpr size_t kCount = (size_t(48) << 20) / kBlock;
    std::vector<void*> blocks(kCount);
    for (auto& block : blocks) {
        block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlock);
    }
    size_t held = mallinfo2().arena;
    for (void* block : blocks)
        std::free(block);
    size_t kept = mallinfo2().arena;
    EXPECT_GE(kept + kBlock * kCount / 8, held) << "of " << held << " bytes the heap had, it kept " << kept;
    // And the next set takes the same memory: the heap does not grow for it.
    for (auto& block : blocks)
        block = std::malloc(kBlock);
    EXPECT_LE(mallinfo2().arena, held + kBlock * kCount / 8);
    for (void* block : blocks)
        std::free(block);
}

// The application's tables are made and freed by whichever pool thread runs the answer of the
// moment. A table freed by one thread is the memory the next one takes on another thread, so
// the heap holds room for one table, not one for each thread that has made one.
TEST(HeapSettings, ATableFreedOnOneThreadIsTheMemoryTheNextTakesOnAnother)
{
#ifdef VX_UNDER_A_SANITIZER
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    // 32 MB in blocks under the threshold for mapped blocks, as a table of the feed's.
    constexpr size_t kBlock = 256 * 1024;
    constexpr size_t kCount = 128;
    auto makeAndFree = [] {
        std::vector<void*> blocks(kCount);
        for (auto& block : blocks) {
            block = std::malloc(kBlock);
            std::memset(block, 1, kBlock);
        }
        for (void* block : blocks)
            std::free(block);
    };
    makeAndFree();
    size_t held = mallinfo2().arena;
    for (int turn = 0; turn < 4; ++turn)
        std::thread(makeAndFree).join();
    EXPECT_LE(mallinfo2().arena, held + kBlock * kCount / 8)
        << "the heap held " << held << " bytes after the first table and grew for the same table made again "
        << "on other threads";
}

} // namespace
