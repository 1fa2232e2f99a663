// The benchmarks' main: the heap is set up as the application sets it up, so what a benchmark
// measures is the heap the application runs with (VX_HEAP=defaults leaves the allocator's own).

#include "foundation/HeapSettings.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    HeapSettings::apply();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
