// Asking whether the calling thread is the main thread, as every main-thread assertion and
// main-queue hop asks: the answer kept per thread (NSThread::isMainThread), beside the plain way,
// the thread's id against the process's asked of the system each time.
#include "foundation/NSThread.h"

#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

void BM_IsMainThread_Kept(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NSThread::isMainThread());
}
BENCHMARK(BM_IsMainThread_Kept);

// The plain way: two system calls.
void BM_IsMainThread_Plain(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<pid_t>(syscall(SYS_gettid)) == getpid());
}
BENCHMARK(BM_IsMainThread_Plain);

} // namespace
