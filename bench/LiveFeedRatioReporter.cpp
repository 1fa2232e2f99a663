#include "LiveFeedRatioReporter.h"

#include <cstdio>
#include <string>
#include <string_view>

LiveFeedRatioReporter::LiveFeedRatioReporter()
    : ConsoleReporter(OO_None)
{
}

void LiveFeedRatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // With --benchmark_repetitions the ratios are taken between medians, which a moment
        // of load on a shared machine moves far less than it moves any one repetition.
        bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median)
            continue;
        // Keyed without the time measure's suffix ("/process_time", "/manual_time") or the aggregate's.
        std::string name = run.run_name.str();
        for (const char* measure : { "/process_time", "/manual_time" }) {
            if (auto suffix = name.find(measure); suffix != std::string::npos)
                name.erase(suffix);
        }
        if (median)
            m_medians[name] = run;
        else
            m_runs[name] = run;
    }
}

void LiveFeedRatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    for (const char* planes : { "20000", "100000" }) {
        auto find = [&](const std::string& name) -> const Run* {
            if (auto it = m_medians.find(name + "/" + planes); it != m_medians.end())
                return &it->second;
            auto it = m_runs.find(name + "/" + planes);
            return it == m_runs.end() ? nullptr : &it->second;
        };
        const Run* simdjson = find("BM_FullAnswerDecodeOnly");
        const Run* decode = find("BM_FullAnswerDecodeToRecords");
        const Run* path = find("BM_FullAnswerPath");
        const Run* first = find("BM_FirstAnswerLabControl");
        if (!simdjson || !decode)
            continue;
        std::printf("\nAt %s aircraft (CPU time of all the process's threads; wall time in brackets%s):\n", planes,
            m_medians.empty() ? "" : "; medians of the repetitions");
        auto line = [&](const char* what, const Run& run, const Run& against, const char* goal) {
            std::printf("  %-34s %8.2f ms  %5.2fx  (%8.2f ms wall, %5.2fx)  goal %s\n", what, run.GetAdjustedCPUTime(),
                run.GetAdjustedCPUTime() / against.GetAdjustedCPUTime(), run.GetAdjustedRealTime(),
                run.GetAdjustedRealTime() / against.GetAdjustedRealTime(), goal);
        };
        line("decode against simdjson's parse", *decode, *simdjson, "1.3x");
        // Each path's time split between the calling thread and the merge queue: for the
        // plain way, how much the decode slows when a merge on another core reads each answer.
        auto pathLines = [&](const char* what, const Run& run) {
            line(what, run, *decode, "2x");
            if (auto it = run.counters.find("caller_ms"); it != run.counters.end()) {
                double caller = it->second.value;
                double bare = decode->GetAdjustedCPUTime();
                double rest = run.GetAdjustedCPUTime() - caller;
                std::printf("    of which the calling thread %8.2f ms  %5.2fx, the merge queue %8.2f ms  %5.2fx\n",
                    caller, caller / bare, rest, rest / bare);
            }
        };
        if (path)
            pathLines("full answer path against decode", *path);
        if (const Run* plain = find("BM_FullAnswerPathDecodedOnTheCaller"))
            pathLines("the same, decoded on the caller", *plain);
        if (const Run* paired = find("BM_FullAnswerPathPaired")) {
            auto counter = [&](const char* name) {
                auto it = paired->counters.find(name);
                return it == paired->counters.end() ? 0.0 : it->second.value;
            };
            std::printf("  %-34s %8.2f ms  %5.2fx  (its decode in the same iterations %.2f ms)  goal 2x\n",
                "the path paired with its decode", counter("path_ms"), counter("against_decode"), counter("decode_ms"));
        }
        // `against` null: the run's own time is not the answer's (a launch is timed in its child).
        auto firstLines = [&](const char* against, const char* paired, const Run& run) {
            if (against)
                line(against, run, *decode, "3x");
            auto counter = [&](const char* name) {
                auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : it->second.value;
            };
            std::printf("  %-34s %8.2f ms  %5.2fx  (its decode in the same iterations %.2f ms; %.4f page faults "
                        "a plane)  goal 3x\n",
                paired, counter("path_ms"), counter("against_decode"), counter("decode_ms"),
                counter("faults_per_plane"));
        };
        if (const Run* launch = find("BM_FirstAnswerAtLaunch")) {
            // The launch's answer against its goal in time, then against a warm decode (the
            // paired one, the 3x goal's yardstick); a fresh process's decode, whose time is
            // mostly memory new to the process, is printed for comparison and is no goal's.
            if (auto time = launch->counters.find("path_ms"); time != launch->counters.end())
                std::printf("  %-34s %8.2f ms  goal %s ms\n", "first answer at launch", time->second.value,
                    std::string_view(planes) == "20000" ? "50" : "250");
            firstLines(nullptr, "at launch, against a warm decode", *launch);
            auto fresh = launch->counters.find("against_fresh_decode");
            auto decode = launch->counters.find("fresh_decode_ms");
            if (fresh != launch->counters.end() && decode != launch->counters.end())
                std::printf("  %-34s %8.2f ms  %5.2fx  (a fresh process's decode: for comparison, not the "
                            "goal's yardstick)\n",
                    "  against a fresh decode", decode->second.value, fresh->second.value);
        }
        if (const Run* later = find("BM_FullAnswerAfterPlanesLetGo"))
            firstLines("later answer against decode", "later answer, planes let go, paired", *later);
        if (first)
            firstLines("lab control against decode", "lab control paired", *first);
        if (const Run* plain = find("BM_FirstAnswerTablesAfterPlanes"))
            firstLines("lab control, tables after planes", "the same, paired", *plain);
    }
}
