#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The live feed benchmark's reporter: prints the runs as the console does, then, at each size, the
// decode against simdjson's parse and the answer paths against the decode, with the medians of the
// repetitions when there are some.
class LiveFeedRatioReporter : public benchmark::ConsoleReporter {
public:
    LiveFeedRatioReporter();

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, Run> m_runs;
    std::map<std::string, Run> m_medians;
};
