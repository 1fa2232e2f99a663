// Time and size of writing a crash log for a process of 20 threads, each 50 frames deep.
#include "crashreporter/PMCrashImageList.h"
#include "crashreporter/PMCrashLogWriter.h"
#include "os/OSThreads.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Holds the workers at the bottom of their recursion until the timed loop is over, so every log is
// written with their stacks deep.
std::atomic<bool> s_release { false };
std::atomic<int> s_ready { 0 };

// Recurses to the given depth, then waits; the frames stay on the stack meanwhile.
__attribute__((noinline)) int descend(int depth)
{
    if (depth == 0) {
        s_ready.fetch_add(1);
        while (!s_release.load())
            std::this_thread::yield();
        return 0;
    }
    // Adding after the call, with the result made opaque, keeps this from becoming a tail call or
    // a loop that would drop the frames.
    int result = descend(depth - 1) + 1;
    benchmark::DoNotOptimize(result);
    return result;
}

void BM_WriteCrashLog(benchmark::State& state)
{
    constexpr int kThreads = 20;
    constexpr int kDepth = 50;
    vxos::installThreadSuspension();
    // The library may call this function several times; a flag left true would let new workers
    // return at once.
    s_release = false;
    s_ready = 0;
    std::vector<std::thread> threads;
    // 19 workers plus the benchmark's own thread make 20.
    for (int i = 0; i < kThreads - 1; ++i)
        threads.emplace_back([] { descend(kDepth); });
    while (s_ready.load() < kThreads - 1)
        std::this_thread::yield();

    pmcrash_log_writer_t writer;
    pmcrash_log_writer_init(&writer, "com.kestravon.volantrix", "4.2", 1, true);
    pmcrash_image_list_t images;
    pmcrash_image_list_sync(&images);
    pmcrash_signal_info_t signal { 11, 1, 0, nullptr };
    // A writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/vxbench.XXXXXX";
    int fd = mkstemp(path);
    uint64_t bytes = 0;
    for (auto _ : state) {
        ftruncate(fd, 0);
        // Truncating leaves the offset where it was, so without the seek the next log would start
        // after a hole.
        lseek(fd, 0, SEEK_SET);
        pmcrash_async_file_t file;
        pmcrash_async_file_init(&file, fd, 0);
        pmcrash_log_writer_write_calling_thread(&writer, &images, &file, &signal);
        pmcrash_async_file_flush(&file);
        bytes = file.total_bytes;
    }
    state.counters["log_bytes"] = static_cast<double>(bytes);
    close(fd);
    unlink(path);
    pmcrash_log_writer_free(&writer);
    // Must come before the joins, which would otherwise wait forever.
    s_release = true;
    for (auto& thread : threads)
        thread.join();
}
BENCHMARK(BM_WriteCrashLog)->Unit(benchmark::kMillisecond);

} // namespace
