// Reading one small file out of a folder of many, as the disk cache reads a map tile or a logo
// out of its one folder, beside a plain open and read of the same file. The reader also removes
// the temporary files writers killed mid-write left beside the file, which it finds in the
// folder's listing.

#include "foundation/HeapSettings.h"
#include "foundation/NSDataFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder the benchmark's files are made in, removed at exit.
const std::string& root()
{
    static const struct Folder {
        std::string path;
        Folder()
        {
            char name[] = "/tmp/vx-data-file-bench-XXXXXX";
            path = ::mkdtemp(name) ? name : "";
        }
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    } folder;
    return folder.path;
}

// A folder of `count` files of 4 KB, named as the disk cache names its entries, made once per
// count.
std::string folderOf(int count)
{
    std::string folder = root() + "/" + std::to_string(count);
    if (::access(folder.c_str(), F_OK) == 0)
        return folder;
    ::mkdir(folder.c_str(), 0755);
    std::string payload(4096, 'x');
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "/" + std::to_string(i) + "d41d8cd98f00b204e9800998ecf8427e";
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            std::fwrite(payload.data(), 1, payload.size(), file);
            std::fclose(file);
        }
    }
    return folder;
}

std::string fileIn(const std::string& folder, int index)
{
    return folder + "/" + std::to_string(index) + "d41d8cd98f00b204e9800998ecf8427e";
}

void BM_ReadFromCacheFolder(benchmark::State& state)
{
    int count = int(state.range(0));
    std::string folder = folderOf(count);
    int index = 0;
    for (auto _ : state) {
        Value data = NSData::dataWithContentsOfFile(fileIn(folder, index));
        benchmark::DoNotOptimize(data);
        index = (index + 7) % count;
    }
}
BENCHMARK(BM_ReadFromCacheFolder)->Arg(10)->Arg(1000)->Arg(10000);

void BM_PlainRead(benchmark::State& state)
{
    int count = int(state.range(0));
    std::string folder = folderOf(count);
    int index = 0;
    char buffer[8192];
    for (auto _ : state) {
        int fd = ::open(fileIn(folder, index).c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        benchmark::DoNotOptimize(n);
        index = (index + 7) % count;
    }
}
BENCHMARK(BM_PlainRead)->Arg(10)->Arg(1000)->Arg(10000);

// The heap as the application sets it up, before the benchmarks start.
const bool heapSetUp = HeapSettings::apply();

} // namespace

BENCHMARK_MAIN();
