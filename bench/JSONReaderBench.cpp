// The JSON reader's shared buffers under a feed whose answers grow by 1% a poll, from 8 MB (a
// hundred thousand planes' answer is about 9 MB) over 20 polls: buffers grown with room to spare
// (/0, the reader's way) beside the plain way (/1), buffers grown to each answer larger than any
// before it. Each iteration starts from the buffers a fresh process has and reads the 20 answers;
// `made` counts the times the buffers were made, `faults` the pages touched for the first time
// (buffers made again are written afresh), both per iteration. The time is the parses' alone.

#include "foundation/JSONReader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

namespace {

constexpr size_t kFirstAnswer = 8 * 1024 * 1024;
constexpr int kPolls = 20;

// The live feed's answer as it grows: an object of plane records, to which planes are added.
class GrowingAnswer {
public:
    // Adds planes until the answer holds at least `size` bytes; answers its text.
    const std::string& grow(size_t size)
    {
        while (m_records.size() + 20 < size) {
            if (m_planes > 0)
                m_records += ',';
            m_records += "\"" + std::to_string(100000 + m_planes++)
                + "\":[\"A320\",\"LHR-JFK\",\"G-ABCD\",\"BAW123\",51.4775,-0.4614,36000,271,450,1388534398,"
                  "\"7000\",0,\"BA123\"]";
        }
        m_text = "{\"planes\":{" + m_records + "}}";
        return m_text;
    }

private:
    std::string m_records;
    std::string m_text;
    int m_planes { 0 };
};

double pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

void BM_GrowingAnswers(benchmark::State& state)
{
    auto growth
        = state.range(0) == 0 ? JSONReader::SharedBufferGrowth::WithRoom : JSONReader::SharedBufferGrowth::ToEachText;
    JSONReader::setSharedBufferGrowth(growth);
    double made = 0;
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!JSONReader::releaseSharedBuffers()) {
            state.SkipWithError("the shared parser is held");
            break;
        }
        GrowingAnswer answer;
        size_t size = kFirstAnswer;
        for (int poll = 0; poll < kPolls; ++poll, size += size / 100) {
            const std::string& text = answer.grow(size);
            auto madeBefore = JSONReader::sharedBuffers().made;
            double faultsBefore = pageFaults();
            state.ResumeTiming();
            auto document = JSONReader::parse(text);
            benchmark::DoNotOptimize(document && document->root().count());
            document.reset();
            state.PauseTiming();
            made += double(JSONReader::sharedBuffers().made - madeBefore);
            faults += pageFaults() - faultsBefore;
        }
        state.ResumeTiming();
    }
    JSONReader::setSharedBufferGrowth(JSONReader::SharedBufferGrowth::WithRoom);
    state.counters["made"] = made / double(state.iterations());
    state.counters["faults"] = faults / double(state.iterations());
}

} // namespace

BENCHMARK(BM_GrowingAnswers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
