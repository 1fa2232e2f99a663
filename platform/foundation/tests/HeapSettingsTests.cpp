#include "foundation/HeapSettings.h"

#include "testing/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The flags of the mapping of this process that holds `address` ("rd wr mr mw me ac hg" ...), as
// /proc/self/smaps lists them; nullopt when no mapping holds it.
std::optional<std::string> mappingFlags(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    auto at = reinterpret_cast<uintptr_t>(address);
    bool holds = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            holds = at >= start && at < end;
            continue;
        }
        if (holds && line.starts_with("VmFlags:"))
            return line.substr(8) + " ";
    }
    return std::nullopt;
}

bool asksForLargePages(const void* address)
{
    auto flags = mappingFlags(address);
    return flags && flags->find(" hg ") != std::string::npos;
}

// Whether the system gives large pages to memory that asks for them.
bool systemHasLargePages()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(enabled, setting);
    return HeapSettings::offersLargePages(setting);
}

// Page faults this thread has taken so far: each a page touched for the first time, 4 KB or 2 MB.
long pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Whether the system gives a 2 MB page to memory that asks for one at this moment: a machine
// whose memory is all in small pieces gives pages of 4 KB instead, and a count of faults then says
// nothing about the advice.
bool systemGivesALargePageNow()
{
    constexpr size_t kPage = HeapSettings::kLargePageSize;
    void* mapped = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto* page = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapped) + kPage - 1) & ~(kPage - 1));
    madvise(page, kPage, MADV_HUGEPAGE);
    long before = pageFaults();
    std::memset(page, 1, kPage);
    bool large = pageFaults() - before <= 2;
    munmap(mapped, 2 * kPage);
    return large;
}

TEST(HeapSettings, NamesTheHeapsTheEnvironmentCanAskFor)
{
    using enum HeapSettings::Heap;
    struct Case {
        const char* value;
        std::optional<HeapSettings::Heap> heap;
    };
    for (const Case& c : std::vector<Case> { { nullptr, Application }, { "", Application }, { "app", Application },
             { "defaults", AllocatorDefaults }, { "small-pages", ApplicationSmallPages }, { "fast", std::nullopt },
             { "App", std::nullopt }, { "small-pages ", std::nullopt } })
        EXPECT_EQ(HeapSettings::heapNamed(c.value), c.heap) << (c.value ? c.value : "(unset)");
}

// A system set to "never", or with no setting, is given no large page; the choice is the one in
// brackets, wherever it stands.
TEST(HeapSettings, ReadsWhetherTheSystemOffersLargePages)
{
    struct Case {
        const char* setting;
        bool offered;
    };
    for (const Case& c : std::vector<Case> { { "always [madvise] never", true }, { "[always] madvise never", true },
             { "always madvise [never]", false }, { "", false }, { "madvise never", false },
             { "[never] madvise always", false } })
        EXPECT_EQ(HeapSettings::offersLargePages(c.setting), c.offered) << '"' << c.setting << '"';
}

// Only the whole 2 MB pages inside the range are advised: the memory on either side, which may be
// another block's, keeps its pages as they were.
TEST(HeapSettings, AdvisesLargePagesOnlyWithinTheRange)
{
    if (!systemHasLargePages())
        GTEST_SKIP() << "the system gives no large pages";
    if (HeapSettings::heapNamed(std::getenv("VX_HEAP")) != HeapSettings::Heap::Application)
        GTEST_SKIP() << "VX_HEAP asks for another heap";
    constexpr size_t kPage = HeapSettings::kLargePageSize;
    constexpr size_t kMapped = 10 * kPage;
    void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // A buffer from half a page past a 2 MB boundary to half a page before a later one.
    auto aligned = (reinterpret_cast<uintptr_t>(mapped) + kPage - 1) & ~(kPage - 1);
    auto* buffer = reinterpret_cast<char*>(aligned + kPage / 2);
    size_t bytes = 4 * kPage;
    HeapSettings::adviseLargePages(buffer, bytes);
    EXPECT_FALSE(asksForLargePages(buffer)) << "the part of a 2 MB page at the buffer's start";
    EXPECT_TRUE(asksForLargePages(buffer + kPage / 2)) << "the first whole 2 MB page";
    EXPECT_TRUE(asksForLargePages(buffer + bytes - kPage / 2 - 1)) << "the last whole 2 MB page";
    EXPECT_FALSE(asksForLargePages(buffer + bytes - 1)) << "the part of a 2 MB page at the buffer's end";
    // A range holding no whole 2 MB page is left alone.
    auto* small = reinterpret_cast<char*>(aligned + 6 * kPage + 4096);
    HeapSettings::adviseLargePages(small, kPage - 8192);
    EXPECT_FALSE(asksForLargePages(small));
    munmap(mapped, kMapped);
}

// A large buffer made for 2 MB pages (a block mapped on its own, its mapping a whole number of
// 2 MB pages, which the system places on a 2 MB boundary) and advised lies in them from its first
// byte: the heap's header before it, written when the heap mapped the block, does not leave the
// buffer's first 2 MB page to pages of 4 KB (511 faults where one does). Written from its start to
// its last 2 MB boundary, as a parser writes its buffers, it takes a fault for each 2 MB page and
// a few more.
TEST(HeapSettings, ALargeBufferLiesInLargePagesFromItsFirstByte)
{
    if (!systemHasLargePages())
        GTEST_SKIP() << "the system gives no large pages";
    if (HeapSettings::heapNamed(std::getenv("VX_HEAP")) != HeapSettings::Heap::Application)
        GTEST_SKIP() << "VX_HEAP asks for another heap";
    if (!systemGivesALargePageNow())
        GTEST_SKIP() << "the system has no 2 MB page to give at the moment";
    constexpr size_t kPage = HeapSettings::kLargePageSize;
    constexpr size_t kHeader = HeapSettings::kBlockHeaderBytes;
    for (size_t bytes : { 8 * kPage - 2 * kHeader, HeapSettings::largePageBlockBytes(6 * kPage + 100),
             HeapSettings::largePageBlockBytes(HeapSettings::kLargeBlockThreshold),
             HeapSettings::largePageBlockBytes(3 * kPage) }) {
        SCOPED_TRACE(bytes);
        // The mapping the heap makes for such a block, and the header it writes at its start.
        size_t mapped = bytes + 2 * kHeader;
        ASSERT_EQ(mapped % kPage, 0U);
        void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(mapping) % kPage, 0U) << "the system places it on a 2 MB boundary";
        std::memset(mapping, 0, kHeader);
        auto* buffer = static_cast<char*>(mapping) + kHeader;
        HeapSettings::adviseLargePages(buffer, bytes);
        size_t written = mapped - kPage;
        long before = pageFaults();
        std::memset(buffer, 1, written);
        long faults = pageFaults() - before;
        EXPECT_LE(faults, long(written / kPage) + 4) << "page faults writing " << written << " bytes";
        munmap(mapping, mapped);
    }
}

// A block made for 2 MB pages is mapped on its own: no smaller than asked nor than the threshold
// for blocks mapped so, and at most a 2 MB page larger than that, its mapping a whole number of
// 2 MB pages. A block under a 2 MB page is asked for as it is.
TEST(HeapSettings, ABlockMadeForLargePagesIsMappedOnItsOwnInWholeLargePages)
{
    if (HeapSettings::heapNamed(std::getenv("VX_HEAP")) != HeapSettings::Heap::Application)
        GTEST_SKIP() << "VX_HEAP asks for another heap";
    constexpr size_t kPage = HeapSettings::kLargePageSize;
    constexpr size_t kThreshold = HeapSettings::kLargeBlockThreshold;
    for (size_t bytes : { kPage, kPage + 1, kThreshold - 1, kThreshold, kThreshold + 1, 8 * kPage - 32, 8 * kPage - 31,
             8 * kPage, 8 * kPage + 1, size_t(100) << 20 }) {
        SCOPED_TRACE(bytes);
        size_t made = HeapSettings::largePageBlockBytes(bytes);
        EXPECT_GE(made, std::max(bytes, kThreshold));
        EXPECT_LT(made, std::max(bytes, kThreshold) + kPage);
        EXPECT_EQ((made + 2 * HeapSettings::kBlockHeaderBytes) % kPage, 0U);
    }
    for (size_t bytes : { size_t(0), size_t(1), kPage - 1 })
        EXPECT_EQ(HeapSettings::largePageBlockBytes(bytes), bytes) << bytes;
}

// What the heap holds when a burst begins, as the work before it leaves it.
enum class HeapBefore {
    // A free top shorter than the blocks the heap would map on its own.
    ShortFreeTop,
    // A free top of some 24 MB, longer than those blocks and shorter than the burst: planes freed
    // since an earlier answer, kept at the top.
    LongFreeTop,
    // A free block of some 24 MB below the top, written before (an earlier table freed), which
    // the heap hands out before its top.
    LongFreeBlockBelowTheTop,
    // A free top whose first 2 MB page an earlier burst, which did not reach it, asked back for
    // pages of 4 KB.
    TopAnEarlierBurstGaveBack,
};

const char* describe(HeapBefore before)
{
    switch (before) {
    case HeapBefore::ShortFreeTop:
        return "a free top shorter than a mapped block";
    case HeapBefore::LongFreeTop:
        return "a free top of 24 MB";
    case HeapBefore::LongFreeBlockBelowTheTop:
        return "a free block of 24 MB below the top";
    case HeapBefore::TopAnEarlierBurstGaveBack:
        return "a free top an earlier burst gave back to pages of 4 KB";
    }
    return "";
}

// A burst that grows the heap lies in 2 MB pages from its first block, whatever the heap held
// before: growing the heap wrote the header of its new top in the middle of the burst's memory,
// the 2 MB page where the heap's free top began holds blocks made before, in pages of 4 KB, and
// may have been given back to pages of 4 KB by an earlier burst; a free top or a free block longer
// than the block the heap is grown with is taken before the heap grows. None of them leaves the
// burst's memory to pages of 4 KB (up to 511 faults for each 2 MB page where one does).
TEST(HeapSettings, ABurstThatGrowsTheHeapTakesAFaultForEachLargePage)
{
#ifdef VX_UNDER_A_SANITIZER
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    if (!systemHasLargePages())
        GTEST_SKIP() << "the system gives no large pages";
    if (HeapSettings::heapNamed(std::getenv("VX_HEAP")) != HeapSettings::Heap::Application)
        GTEST_SKIP() << "VX_HEAP asks for another heap";
    if (!systemGivesALargePageNow())
        GTEST_SKIP() << "the system has no 2 MB page to give at the moment";
    constexpr size_t kPage = HeapSettings::kLargePageSize;
    constexpr size_t kBlock = 248;
    constexpr size_t kBytes = 40 * kPage;
    constexpr size_t kLong = 4 * kPage;
    auto topStart = [] { return reinterpret_cast<uintptr_t>(sbrk(0)) - mallinfo2().keepcost; };
    for (HeapBefore state : { HeapBefore::ShortFreeTop, HeapBefore::LongFreeTop, HeapBefore::LongFreeBlockBelowTheTop,
             HeapBefore::TopAnEarlierBurstGaveBack }) {
        SCOPED_TRACE(describe(state));
        // Written before the burst, so that only the blocks' pages are counted.
        std::vector<void*> blocks(kBytes / (kBlock + 16));
        std::vector<void*> taken;
        // The heap gives back what it holds free, which earlier tests and cases wrote, so that
        // what the case makes before the burst is what it holds; what is left at its top is taken
        // first, in blocks the heap keeps in itself, never written.
        malloc_trim(0);
        while (mallinfo2().keepcost > 2 * kLong) {
            taken.push_back(std::malloc(std::min(mallinfo2().keepcost - kLong, 2 * kLong)));
            ASSERT_NE(taken.back(), nullptr);
        }
        std::vector<void*> freedBeforeTheBurst;
        for (int index = 0;
             index < 3 && state != HeapBefore::ShortFreeTop && state != HeapBefore::TopAnEarlierBurstGaveBack;
             ++index) {
            freedBeforeTheBurst.push_back(std::malloc(kLong));
            ASSERT_NE(freedBeforeTheBurst.back(), nullptr);
            if (state == HeapBefore::LongFreeBlockBelowTheTop)
                std::memset(freedBeforeTheBurst.back(), 1, kLong);
        }
        if (state == HeapBefore::LongFreeTop) {
            for (void* block : freedBeforeTheBurst)
                std::free(block);
            freedBeforeTheBurst.clear();
        } else if (state == HeapBefore::TopAnEarlierBurstGaveBack) {
            for (void* block : freedBeforeTheBurst)
                std::free(block);
            freedBeforeTheBurst.clear();
            HeapSettings::LargePageBurst earlier(kBytes);
        }
        // A block written below the free top, which then begins 1 MB before a 2 MB boundary, in
        // what was the free top's first whole 2 MB page: taken from the top, not from a free block
        // below it.
        for (;;) {
            auto start = topStart();
            size_t spacer = ((start + kPage - 1) & ~(kPage - 1)) - start + kPage / 2 - 16;
            taken.push_back(std::malloc(spacer));
            ASSERT_NE(taken.back(), nullptr);
            std::memset(taken.back(), 1, spacer);
            if (reinterpret_cast<uintptr_t>(taken.back()) == start + 16)
                break;
        }
        for (void* block : freedBeforeTheBurst)
            std::free(block);
        auto start = topStart();
        auto firstWhole = (start + kPage - 1) & ~(kPage - 1);
        ASSERT_GT(firstWhole - start, kPage / 4) << "the free top begins in the middle of a 2 MB page";
        long before = -1;
        long faults = 0;
        long firstPageFaults = 0;
        uintptr_t highest = 0;
        {
            HeapSettings::LargePageBurst burst(kBytes);
            for (auto& block : blocks) {
                long made = pageFaults();
                block = std::malloc(kBlock);
                auto at = reinterpret_cast<uintptr_t>(block);
                // Blocks freed before are taken first, below the top.
                if (before < 0 && at >= firstWhole)
                    before = made;
                highest = std::max(highest, at);
                std::memset(block, 1, kBlock);
                if (at >= start && at < firstWhole)
                    firstPageFaults += pageFaults() - made;
            }
            faults = pageFaults() - before;
        }
        ASSERT_GE(before, 0) << "the burst did not reach the heap's top";
        EXPECT_GE(highest, start + kBytes / 2) << "the burst was made below the heap's top";
        EXPECT_LE(firstPageFaults, 4) << "page faults making the blocks in the " << (firstWhole - start)
                                      << " bytes of the 2 MB page where the free top began";
        EXPECT_LE(faults, long((highest - firstWhole) / kPage) + 8)
            << "page faults making the blocks in the " << (highest - firstWhole)
            << " bytes from the top's first 2 MB page";
        for (void* block : blocks)
            std::free(block);
        for (void* block : taken)
            std::free(block);
        // The burst's memory, now the heap's free top, asks for pages of 4 KB again, as the rest of
        // the heap, for the cases and tests after this one.
        auto end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kPage - 1);
        if (firstWhole < end)
            madvise(reinterpret_cast<void*>(firstWhole), end - firstWhole, MADV_NOHUGEPAGE);
    }
}

// A burst of small blocks made at once and kept, as a first answer's planes, lies in memory that
// asks for 2 MB pages, apart from at most the 2 MB page where the heap's free top began; once the
// burst ends, the free top it left asks for pages of 4 KB again.
TEST(HeapSettings, ABurstOfSmallBlocksLiesInLargePagesAndTheTopAfterItDoesNot)
{
#ifdef VX_UNDER_A_SANITIZER
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    if (!systemHasLargePages())
        GTEST_SKIP() << "the system gives no large pages";
    if (HeapSettings::heapNamed(std::getenv("VX_HEAP")) != HeapSettings::Heap::Application)
        GTEST_SKIP() << "VX_HEAP asks for another heap";
    constexpr size_t kBlock = 248;
    constexpr size_t kCount = 100000;
    std::vector<void*> blocks(kCount);
    size_t inSmallPages = 0;
    // Blocks the heap holds free, which earlier tests left, are taken first, and keep their pages:
    // the burst's own memory is the heap's free top, from its first whole 2 MB page on.
    auto topStart = reinterpret_cast<uintptr_t>(sbrk(0)) - mallinfo2().keepcost;
    auto firstWhole = (topStart + HeapSettings::kLargePageSize - 1) & ~(HeapSettings::kLargePageSize - 1);
    {
        HeapSettings::LargePageBurst burst(kCount * (kBlock + 16));
        for (auto& block : blocks) {
            block = std::malloc(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, kBlock);
        }
        // A block in 1,000 is looked at.
        for (size_t index = 0; index < kCount; index += 1000) {
            if (reinterpret_cast<uintptr_t>(blocks[index]) >= firstWhole && !asksForLargePages(blocks[index]))
                ++inSmallPages;
        }
    }
    EXPECT_EQ(inSmallPages, 0U) << "of " << kCount / 1000 << " blocks looked at";
    // A block the heap takes from its top after the burst, past the 2 MB page the burst ended in.
    constexpr size_t kAfter = 2 * HeapSettings::kLargePageSize;
    auto* after = static_cast<char*>(std::malloc(kAfter));
    ASSERT_NE(after, nullptr);
    auto flags = mappingFlags(after + kAfter - 1);
    EXPECT_TRUE(flags && flags->find(" hg ") == std::string::npos) << "the heap's free top after the burst";
    std::free(after);
    for (void* block : blocks)
        std::free(block);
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
