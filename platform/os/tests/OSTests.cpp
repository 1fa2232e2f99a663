/*
 * Tests the platform layer against the live process: real mappings, real threads, the images the
 * loader has mapped and this process's own record. The thread test needs suspendThreads and
 * resumeThreads to stay paired even when an assertion ends it early, which a small guard object
 * ensures. The image tests pass results out of elfFindSymbol through its context pointer and check
 * its two search paths against each other. The rejection cases use hand-made ELF headers.
 */
#include "os/OSHost.h"
#include "os/OSImages.h"
#include "os/OSMemory.h"
#include "os/OSSignals.h"
#include "os/OSThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <stop_token>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The symbol that the image test looks up by address. extern "C" keeps its name unmangled, default
// visibility allows it into the dynamic symbol table, and noinline keeps calls from being folded
// away.
extern "C" __attribute__((visibility("default"), noinline)) int vxosTestExportedFunction(int x)
{
    return x * 3 + 1;
}

namespace {

TEST(OSMemory, ReadsFailCleanlyOnUnmappedMemory)
{
    const char text[] = "flight";
    char copy[sizeof(text)] {};
    EXPECT_TRUE(vxos::readMemory(reinterpret_cast<uintptr_t>(text), copy, sizeof(text)));
    EXPECT_STREQ(copy, "flight");
    // The page is mapped but has no access rights, so this checks that missing permission is
    // reported just like a missing mapping.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_FALSE(vxos::readMemory(reinterpret_cast<uintptr_t>(page), copy, 1));
    EXPECT_FALSE(vxos::isReadable(reinterpret_cast<uintptr_t>(page), 16));
    EXPECT_FALSE(vxos::readMemory(0, copy, 1));
    // The start is 2^64 - 3, so adding 8 gives 5, which is below the start.
    EXPECT_FALSE(vxos::readMemory(UINTPTR_MAX - 2, copy, 8)); // wraps around
    munmap(page, 4096);
}

// Threads are listed, suspended with their registers saved, and resumed; a thread that blocks
// the suspension signal is reported without registers after the bounded wait. However the test
// ends, a failed assertion included, its threads are resumed and joined.
TEST(OSThreads, SuspendsOtherThreadsAndReadsTheirRegisters)
{
    ASSERT_TRUE(vxos::installThreadSuspension());
    std::atomic<int> ready { 0 };
    std::atomic<pid_t> runner { 0 }, blocker { 0 };
    std::atomic<uint64_t> spins { 0 };
    std::jthread running([&](std::stop_token stop) {
        runner = vxos::currentThreadId();
        ready.fetch_add(1);
        while (!stop.stop_requested())
            spins.fetch_add(1);
    });
    std::jthread blocking([&](std::stop_token stop) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, vxos::suspensionSignal());
        // The signal stays pending on this thread, so its handler does not run and its slot is
        // given up when the wait ends.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        blocker = vxos::currentThreadId();
        ready.fetch_add(1);
        while (!stop.stop_requested())
            std::this_thread::yield();
    });
    // Ended before the threads are asked to stop and joined: a suspended thread sees no stop.
    struct ResumedAtTheEnd {
        // Locals are destroyed in reverse order, so this must be declared after both threads.
        // After the explicit resumeThreads below, this second call finds no active suspension and
        // returns at once.
        ~ResumedAtTheEnd() { vxos::resumeThreads(); }
    } resumed;
    // Each thread stores its id before it counts itself ready, and the blocker has masked the
    // signal by then, so both are settled once this loop ends.
    while (ready.load() < 2)
        std::this_thread::yield();

    pid_t tids[vxos::kMaxThreads];
    int count = vxos::listThreads(tids, vxos::kMaxThreads);
    // At least this thread, the runner and the blocker.
    ASSERT_GE(count, 3);
    std::vector<pid_t> listed(tids, tids + count);
    EXPECT_NE(std::find(listed.begin(), listed.end(), vxos::currentThreadId()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), runner.load()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), blocker.load()), listed.end());

    // On a loaded machine the runner may not be scheduled into its handler within the suspender's
    // bounded wait, which then goes on without it: the suspension is tried again until it stands.
    uint64_t registers[vxos::kX86RegisterCount];
    bool runnerParked = false;
    // The blocker never parks, so each attempt uses up the full wait of about 200 ms; 50 attempts
    // spend about 10 seconds there at worst.
    for (int attempt = 0; attempt < 50 && !runnerParked; ++attempt) {
        ASSERT_TRUE(vxos::suspendThreads(tids, count));
        runnerParked = vxos::suspendedThreadRegisters(runner, registers);
        // The failed attempt is still the active suspension, and the next suspendThreads would
        // return false without this.
        if (!runnerParked)
            vxos::resumeThreads();
    }
    ASSERT_TRUE(runnerParked) << "the runner never reached its handler within the wait";
    EXPECT_FALSE(vxos::suspendThreads(tids, count)); // one suspension at a time
    uint64_t before = spins.load();
    EXPECT_NE(registers[vxos::kRip], 0u);
    EXPECT_NE(registers[vxos::kRsp], 0u);
    EXPECT_EQ(spins.load(), before); // it really stands still
    EXPECT_FALSE(vxos::suspendedThreadRegisters(blocker, registers));
    // suspendThreads skips its caller, so this thread has no slot.
    EXPECT_FALSE(vxos::suspendedThreadRegisters(vxos::currentThreadId(), registers));
    vxos::resumeThreads();

    // Once resumed the runner spins again; wait for it to be scheduled before stopping it.
    while (spins.load() == before)
        std::this_thread::yield();
    EXPECT_GT(spins.load(), before);
}

TEST(OSImages, DescribesLoadedImagesFromTheirBytes)
{
    std::string executable = vxos::executablePath();
    uintptr_t own = 0;
    int count = 0;
    vxos::forEachLoadedImage([&](uintptr_t header, const char* path) {
        ++count;
        if (executable == path)
            own = header;
    });
    // The program itself and at least two more images, such as shared libraries.
    EXPECT_GT(count, 2);
    ASSERT_NE(own, 0u);
    vxos::ElfImage image;
    ASSERT_EQ(vxos::elfImageInit(&image, own), vxos::kElfOk);
    EXPECT_EQ(image.cpuType, vxos::kCpuTypeX86_64);
    // 20 bytes is the length of a SHA-1 build id, so this check depends on the kind of id the
    // linker is told to write.
    EXPECT_EQ(image.buildIdLength, 20u);
    uint64_t function = reinterpret_cast<uint64_t>(&vxosTestExportedFunction);
    EXPECT_GT(own + image.textSize, function);

    struct Found {
        uint64_t start = 0;
        std::string name;
    } found;
    // The address is 3 bytes past the start, so an exact match is not enough: the search has to
    // settle on the nearest start below. The lambda captures nothing, as it must convert to a
    // plain function pointer, and `found` travels through the context.
    ASSERT_EQ(vxos::elfFindSymbol(
                  &image, function + 3,
                  [](uint64_t start, const char* name, void* context) {
                      auto* f = static_cast<Found*>(context);
                      f->start = start;
                      f->name = name;
                  },
                  &found),
        vxos::kElfOk);
    EXPECT_EQ(found.name, "vxosTestExportedFunction");
    EXPECT_EQ(found.start, function);

    // Bytes that are not an ELF image, or cannot be read, are refused.
    alignas(8) char junk[128] = "not an image";
    EXPECT_EQ(vxos::elfImageInit(&image, reinterpret_cast<uintptr_t>(junk)), vxos::kElfInvalidData);
    // The address lies in the lowest page, which is not mapped, so the header cannot be read at
    // all. That gives a different error from readable bytes that are no ELF image.
    EXPECT_EQ(vxos::elfImageInit(&image, 0x10), vxos::kElfInternal);
}

// The sorted index names every address as the table scan does, aliases at one start included
// (the C library has many): the first in table order, or nothing below the first function.
TEST(OSImages, SymbolIndexNamesAddressesAsTheTableDoes)
{
    uintptr_t libc = 0;
    vxos::forEachLoadedImage([&](uintptr_t header, const char* path) {
        if (std::string(path).find("libc.so") != std::string::npos)
            libc = header;
    });
    ASSERT_NE(libc, 0u);
    vxos::ElfImage scanned;
    ASSERT_EQ(vxos::elfImageInit(&scanned, libc), vxos::kElfOk);
    auto index = vxos::elfSymbolIndex(scanned);
    // Makes sure the index is not empty before front() is used below, and large enough for the
    // sampling to mean something.
    ASSERT_GT(index.size(), 1000u);
    vxos::ElfImage indexed = scanned;
    // The image only borrows the array, so `index` must outlive `indexed` and must not be resized
    // while it is in use.
    indexed.symbolIndex = index.data();
    indexed.symbolIndexCount = static_cast<uint32_t>(index.size());

    struct Found {
        int result = -1;
        uint64_t start = 0;
        std::string name;
    };
    auto lookUp = [](const vxos::ElfImage& image, uint64_t address) {
        Found found;
        found.result = vxos::elfFindSymbol(
            &image, address,
            [](uint64_t start, const char* name, void* context) {
                auto* f = static_cast<Found*>(context);
                f->start = start;
                f->name = name;
            },
            &found);
        return found;
    };
    // The edge cases: the load bias itself, one byte below the first function, an exact start, an
    // address shortly after a start, and memcpy, whose address may belong to an implementation
    // chosen at run time. No particular name is expected, only the same answer from both searches.
    std::vector<uint64_t> addresses
        = { scanned.loadBias, scanned.loadBias + index.front().value - 1, reinterpret_cast<uint64_t>(&sched_yield),
              reinterpret_cast<uint64_t>(&sched_yield) + 5, reinterpret_cast<uint64_t>(&std::memcpy) };
    // Takes every 97th entry, at its start and 3 bytes after it. An index of 1001 entries gives
    // positions 0 to 970, so 11 entries and 22 addresses.
    for (size_t i = 0; i < index.size(); i += 97) {
        addresses.push_back(scanned.loadBias + index[i].value);
        addresses.push_back(scanned.loadBias + index[i].value + 3);
    }
    size_t named = 0;
    for (uint64_t address : addresses) {
        SCOPED_TRACE(address - scanned.loadBias);
        Found byTable = lookUp(scanned, address);
        Found byIndex = lookUp(indexed, address);
        EXPECT_EQ(byIndex.result, byTable.result);
        EXPECT_EQ(byIndex.start, byTable.start);
        EXPECT_EQ(byIndex.name, byTable.name);
        named += byTable.result == vxos::kElfOk;
    }
    // Two searches that both found nothing would also agree, so more than half of the addresses
    // must really get a name.
    EXPECT_GT(named, addresses.size() / 2);
    EXPECT_EQ(lookUp(indexed, scanned.loadBias).result, vxos::kElfNotFound);
}

TEST(OSImages, RejectsHeadersWithImpossibleCounts)
{
    struct Case {
        const char* name;
        uint16_t phentsize;
        uint16_t phnum;
        uint64_t phoff;
    };
    // 56 is the size of a 64-bit program header. In the third case, offset plus one entry wraps
    // around to 47; in the last, 60000 entries would need 3,360,000 bytes, far more than the
    // buffer holds.
    const Case cases[] = {
        { "no program headers", 56, 0, 64 },
        { "wrong entry size", 12, 1, 64 },
        { "offset past the end", 56, 1, UINT64_MAX - 8 },
        { "too many headers", 56, 60000, 64 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(8) unsigned char bytes[256] {};
        // The magic and the class are valid, so the header is not turned away for those before its
        // program header fields matter.
        std::memcpy(bytes, "\177ELF", 4);
        bytes[4] = 2; // 64-bit
        std::memcpy(bytes + 32, &c.phoff, 8); // e_phoff
        std::memcpy(bytes + 54, &c.phentsize, 2); // e_phentsize
        std::memcpy(bytes + 56, &c.phnum, 2); // e_phnum
        vxos::ElfImage image;
        EXPECT_EQ(vxos::elfImageInit(&image, reinterpret_cast<uintptr_t>(bytes)), vxos::kElfInvalidData);
    }
}

TEST(OSSignals, MapsTheKernelsNumbersToThePlatforms)
{
    EXPECT_EQ(vxos::platformSignalNumber(SIGBUS), 10);
    // Both systems use 11 for this signal, so it passes through the default branch unchanged.
    EXPECT_EQ(vxos::platformSignalNumber(SIGSEGV), 11);
    EXPECT_EQ(vxos::platformSignalNumber(SIGUSR1), 30);
    // The first argument is the platform's signal number. FPE_INTDIV is 1 here and maps to 7,
    // ILL_ILLOPN is 2 and maps to 4, and SI_TKILL is negative, so it becomes 0.
    EXPECT_EQ(vxos::platformSignalCode(8, FPE_INTDIV), 7);
    EXPECT_EQ(vxos::platformSignalCode(4, ILL_ILLOPN), 4);
    EXPECT_EQ(vxos::platformSignalCode(5, SI_KERNEL), 1);
    EXPECT_EQ(vxos::platformSignalCode(6, SI_TKILL), 0);
}

TEST(OSHost, DescribesThisProcess)
{
    auto record = vxos::processRecord(getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->parentProcessID, getppid());
    EXPECT_FALSE(record->name.empty());
    // A lower bound that only seconds since the epoch would reach; a time counted from boot would
    // be far smaller.
    EXPECT_GT(record->startSeconds, 1500000000);
    // No process has a negative id, so the lookup must come back empty.
    EXPECT_FALSE(vxos::processRecord(-5));
    EXPECT_GT(vxos::logicalProcessorCount(), 0u);
    EXPECT_FALSE(vxos::kernelRelease().empty());
}

} // namespace
