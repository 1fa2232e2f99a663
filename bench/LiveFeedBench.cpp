// The live feed's answer path: decode, merge into the working set and publish, for recorded
// 20,000- and 100,000-plane full answers (into a working set that holds their planes, and the first
// one into an empty set) and a 2,000-plane delta from the simulated service, next to decoding the
// same bytes with the fastest JSON parser at hand (simdjson, into its document tree) and with
// nlohmann-json for reference. Also reports memory per live plane. At the end it prints, at each
// size, the decode against simdjson's parse and the answer paths against the decode, in CPU time
// (of every thread, the merge on the background queue included) and in wall time.
// Last, one full answer at 100,000 aircraft served by the simulated service and decoded, end to end.
// The heap is set up as the application sets up its own, so the figures are the application's
// (run with VX_HEAP=defaults in the environment to compare with the allocator's defaults).
// On a shared machine, run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true:
// the ratios are then taken between medians of repetitions run in turn with the others.
//
// Each run's figures, with the load and the date, go in docs/performance-log.md; the latest
// are in the table of docs/PERFORMANCE.md.
#include "LiveFeedRatioReporter.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlaneAnswer.h"
#include "app/core/KESTPlaneEstimate.h"
#include "app/core/KESTSettingsManager.h"
#include "foundation/Dispatch.h"
#include "foundation/HeapSettings.h"
#include "foundation/JSONReader.h"
#include "foundation/NSLog.h"
#include "foundation/SharedBlockPool.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSession.h"
#include "net/NSURLSessionTask.h"
#include "servicesim/ServiceSimulator.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <map>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Answers {
    std::string full;
    std::string delta;
};

// The simulated service's clock while it records the answers; the answers are handed in with it,
// as the service's own are, so that the feed reads the service's clock rather than logging that
// it is missing.
constexpr double kServiceTime = 1388534400.0;

// The answers recorded from the simulated service flying `aircraft` planes.
const Answers& answers(int aircraft = 20000)
{
    static std::map<int, Answers> recorded;
    if (auto it = recorded.find(aircraft); it != recorded.end())
        return it->second;
    ServiceSimulator::Options options;
    options.aircraft = aircraft;
    options.fixedTime = kServiceTime;
    auto sim = ServiceSimulator::create(options);
    if (!sim || !sim->start(0)) {
        std::fprintf(stderr, "the simulated service did not start\n");
        std::exit(1);
    }
    httplib::Client client("127.0.0.1", sim->port());
    // On a busy machine the service takes longer than the client's default five seconds to build a
    // hundred thousand planes' answer; an answer missing would be timed as an empty one.
    client.set_read_timeout(120, 0);
    Answers a;
    if (auto r = client.Get("/APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&background=0"))
        a.full = r->body;
    // A box over Europe and the North Atlantic: roughly a tenth of the traffic.
    if (auto r = client.Get("/APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&bounds=72,30,40,-60&background=0"))
        a.delta = r->body;
    sim->stop();
    if (a.full.empty() || a.delta.empty()) {
        std::fprintf(stderr, "the simulated service did not answer for %d aircraft\n", aircraft);
        std::exit(1);
    }
    return recorded.emplace(aircraft, std::move(a)).first->second;
}

// CPU time in seconds: of the calling thread (CLOCK_THREAD_CPUTIME_ID) or of every thread of the
// process (CLOCK_PROCESS_CPUTIME_ID).
double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Reads a body as the live feed reads a poll's: its bytes, with the room after them.
std::shared_ptr<const KESTPlaneAnswer> decodeBody(const Value& body)
{
    const auto& bytes = body.bytes();
    return KESTPlaneAnswer::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), bytes.capacity() - bytes.size());
}

// Where an answer is decoded: on the merge queue, in the block that merges it, as polls do, or
// (the plain way, as polls did before) on the calling thread, which then hands the decoded answer
// to the merge queue.
enum class DecodeOn { MergeQueue, Caller };

// Reads, merges and publishes one answer as a poll's does, waiting for the publication, and
// answers the CPU time the calling thread spent handing it in. The body arrives as the network
// layer hands it over.
double applyAnswer(
    const Ref<KESTLiveDataManager>& manager, const Value& body, bool full, DecodeOn decodeOn = DecodeOn::MergeQueue)
{
    static const auto response
        = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(NSURL::URLWithString("http://127.0.0.1/"),
            200, "HTTP/1.1", { { "X-VX-S-TIME", std::to_string(int64_t(kServiceTime)) } });
    auto done = dispatch_semaphore_create(0);
    KESTLiveDataManager::Block signal = [done] { dispatch_semaphore_signal(done); };
    double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    if (decodeOn == DecodeOn::MergeQueue) {
        manager->handlePlaneResponse(response, body, nullptr, full, signal, nullptr, nullptr);
    } else {
        auto answer = decodeBody(body);
        manager->parsePlaneAnswer(std::move(answer), full, signal, nullptr);
    }
    double handedIn = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    // The notifications queued for the main thread.
    while (DispatchMainQueue::runPendingBlocks(1000) > 0) { }
    return handedIn;
}

// The body as the network layer hands it over: its bytes with spare room after them.
Value bodyData(const std::string& body)
{
    Value::Bytes bytes;
    bytes.reserve(body.size() + JSONReader::kReadInPlacePadding);
    bytes.assign(body.begin(), body.end());
    return Value::data(std::move(bytes));
}

// Bytes the heap has handed out and not taken back, the blocks it mapped on their own included.
double heapInUse()
{
    auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// A full answer into a working set that already holds its planes, as every poll after the first.
// caller_ms is the CPU time per answer of the calling thread, to set beside
// BM_FullAnswerDecodeToRecords: the rest of the path's time is the merge queue's.
void fullAnswerPath(benchmark::State& state, DecodeOn decodeOn)
{
    const auto& body = answers(int(state.range(0))).full;
    Value data = bodyData(body);
    auto manager = KESTLiveDataManager::init();
    applyAnswer(manager, data, true, decodeOn);
    double caller = 0;
    for (auto _ : state)
        caller += applyAnswer(manager, data, true, decodeOn);
    state.counters["caller_ms"] = 1000 * caller / double(state.iterations());
    state.counters["planes"] = double(manager->unfilteredPlaneArray().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void BM_FullAnswerPath(benchmark::State& state)
{
    fullAnswerPath(state, DecodeOn::MergeQueue);
}

// The plain way beside it: the answer decoded on the calling thread and merged on the merge queue.
void BM_FullAnswerPathDecodedOnTheCaller(benchmark::State& state)
{
    fullAnswerPath(state, DecodeOn::Caller);
}

// Decodes the body on `queue` and waits for it, as the path hands its answer to the merge queue,
// so that both decode on a pool worker rather than one on the calling thread; answers the CPU
// time of all the process's threads it took.
double bareDecode(const dispatch_queue_t& queue, const Value& data)
{
    double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    auto done = dispatch_semaphore_create(0);
    dispatch_async(queue, [&] {
        {
            // Let go before the path starts: while it is held, the path's decode would find the
            // shared parser taken and make one of its own.
            auto answer = decodeBody(data);
            benchmark::DoNotOptimize(answer);
        }
        dispatch_semaphore_signal(done);
    });
    dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
}

// The path and its decode timed in turn within each iteration, so that whatever slows the
// machine for a while (a neighbour, a core's clock) slows both alike and the ratio between them
// (against_decode) holds still where the ratio of two benchmarks' medians swings. The bare
// decode is handed to a serial queue of its own and waited for, as the path hands its answer to
// the merge queue, so both decode on a pool worker rather than one on the calling thread.
void BM_FullAnswerPathPaired(benchmark::State& state)
{
    const auto& body = answers(int(state.range(0))).full;
    Value data = bodyData(body);
    auto manager = KESTLiveDataManager::init();
    applyAnswer(manager, data, true);
    auto decodeQueue = dispatch_queue_create("bench.decode", DISPATCH_QUEUE_SERIAL);
    double decode = 0;
    double path = 0;
    for (auto _ : state) {
        decode += bareDecode(decodeQueue, data);
        double decoded = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        applyAnswer(manager, data, true);
        path += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - decoded;
    }
    state.counters["decode_ms"] = 1000 * decode / double(state.iterations());
    state.counters["path_ms"] = 1000 * path / double(state.iterations());
    state.counters["against_decode"] = decode > 0 ? path / decode : 0.0;
}

// Page faults the process has taken so far: each is a page of memory touched for the first time.
double pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// Where a benchmark lets go of the manager an iteration made, and so which thread frees its
// working and published sets and their planes.
enum class TearDownOn { Worker, MainThread };

// Lets go of a manager and waits until it is gone. The blocks still holding it (the merge's, the
// notifications on the main queue) end first; then the last reference is let go on `worker`, a
// pool worker as the merge queue's, or on the main thread, and the teardown has finished before
// this returns, so none of it runs into the next timed iteration.
void tearDown(Ref<KESTLiveDataManager>& manager, TearDownOn on, const dispatch_queue_t& worker)
{
    while (manager.use_count() > 1) {
        DispatchMainQueue::runPendingBlocks(1000);
        std::this_thread::yield();
    }
    if (on == TearDownOn::Worker) {
        auto done = dispatch_semaphore_create(0);
        dispatch_async(worker, [held = std::move(manager), done]() mutable {
            held = nullptr;
            dispatch_semaphore_signal(done);
        });
        dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    }
    manager = nullptr;
    while (DispatchMainQueue::runPendingBlocks(1000) > 0) { }
}

// Holds the lines logged while it lives instead of writing each to standard error, and counts
// those logged while `timed` is set: a benchmark that makes a manager in every iteration would
// otherwise write the same line (the airport list missing from the bundle) once an iteration.
// When it goes, it writes each distinct line once.
class HeldLog {
public:
    HeldLog()
    {
        setNSLogSink([this](const std::string& message) {
            std::lock_guard guard(m_lock);
            if (m_timed)
                ++m_timedLines;
            for (const auto& line : m_lines) {
                if (line == message)
                    return;
            }
            m_lines.push_back(message);
        });
    }
    ~HeldLog()
    {
        setNSLogSink(nullptr);
        for (const auto& line : m_lines)
            NSLogv(line);
    }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    void setTimed(bool timed)
    {
        std::lock_guard guard(m_lock);
        m_timed = timed;
    }
    size_t timedLines()
    {
        std::lock_guard guard(m_lock);
        return m_timedLines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    bool m_timed { false };
    size_t m_timedLines { 0 };
};

// The first full answer, into an empty working set: every plane is made. Each iteration also
// decodes the same answer on its own, outside the benchmark's time but timed beside it
// (decode_ms, against_decode), so that the ratio holds still while the machine's speed moves;
// faults_per_plane counts the pages the answer touched for the first time (on a virtual machine
// each can cost more than making a plane). The lines logged meanwhile are written once each after
// the loop (making a manager logs one every iteration when VX_RESOURCES is not set), and
// log_lines counts those logged within the timed region, an iteration's average: 0 for an answer
// that merges cleanly. Each iteration's manager is let go on the worker its answer's decode ran
// on, so that the planes the next one makes are not in memory another core holds written.
void firstFullAnswer(benchmark::State& state, TearDownOn tearDownOn = TearDownOn::Worker)
{
    const auto& body = answers(int(state.range(0))).full;
    Value data = bodyData(body);
    size_t planes = 0;
    double path = 0;
    double decode = 0;
    double faults = 0;
    auto decodeQueue = dispatch_queue_create("bench.decode", DISPATCH_QUEUE_SERIAL);
    HeldLog log;
    for (auto _ : state) {
        state.PauseTiming();
        decode += bareDecode(decodeQueue, data);
        auto manager = KESTLiveDataManager::init();
        double faultsBefore = pageFaults();
        log.setTimed(true);
        double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        state.ResumeTiming();
        applyAnswer(manager, data, true);
        state.PauseTiming();
        path += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        log.setTimed(false);
        faults += pageFaults() - faultsBefore;
        planes = manager->unfilteredPlaneArray().size();
        tearDown(manager, tearDownOn, decodeQueue);
        state.ResumeTiming();
    }
    auto iterations = double(state.iterations());
    state.counters["log_lines"] = double(log.timedLines()) / iterations;
    state.counters["planes"] = double(planes);
    state.counters["decode_ms"] = 1000 * decode / iterations;
    state.counters["path_ms"] = 1000 * path / iterations;
    state.counters["against_decode"] = decode > 0 ? path / decode : 0.0;
    state.counters["faults_per_plane"] = planes ? faults / iterations / double(planes) : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// The lab control: each manager let go on the worker its answer's decode ran on, so the next
// iteration's planes are made in memory that core freed. No moment of the application's is like
// it; it shows what making the planes costs when the heap's memory is in the right core's cache.
void BM_FirstAnswerLabControl(benchmark::State& state)
{
    firstFullAnswer(state);
}

// A later full answer that makes every plane again: each manager let go on the main thread, as
// the map lets its planes go, so the planes are made in memory the main thread has just freed,
// whose lines its core still holds written, and each plane's first write fetches them from there.
void BM_FullAnswerAfterPlanesLetGo(benchmark::State& state)
{
    firstFullAnswer(state, TearDownOn::MainThread);
}

// The plain way beside the lab control: the working set's index and the first published set given
// their room as each is filled, after the planes, rather than before the planes are made.
void BM_FirstAnswerTablesAfterPlanes(benchmark::State& state)
{
    KESTLiveDataManager::setReservesFirstAnswerTablesAheadForTesting(false);
    firstFullAnswer(state);
    KESTLiveDataManager::setReservesFirstAnswerTablesAheadForTesting(true);
}

// The option that makes this program answer one launch's first answer and exit (see main), and
// what the launch does: the first answer, or only a decode of the answer.
constexpr std::string_view kLaunchAnswerOption = "--vx-launch-answer=";
enum class LaunchDoes { Answer, Decode };
// Where a launch's planes are made: in the planes' pool over the application's own mapping, on
// large pages (as the application makes them) or small ones, or each asked of the heap (the plain
// way).
enum class PlanesIn { LargePages, SmallPages, Heap };

// What a launch child prints: its first answer's CPU time, the same answer's decode after it,
// the planes made and the page faults the answer took; or, for a launch that only decodes, the
// decode's CPU time and page faults as the first thing the process reads (path and planes 0).
struct LaunchFigures {
    double path = 0;
    double decode = 0;
    double planes = 0;
    double faults = 0;
};

// In a fresh process, as the application meets it at launch: the heap set up as the application
// sets it up, the settings and a manager made, and the first full answer read, merged and
// published into memory no earlier answer has touched; then a bare decode of the same bytes on a
// pool worker, as the other benchmarks pair theirs. Prints the figures on one line for the parent.
int runLaunchAnswer(const char* bodyPath, LaunchDoes does, PlanesIn planesIn)
{
    if (planesIn == PlanesIn::Heap)
        KESTPlane::setPlanesPooled(false);
    else if (planesIn == PlanesIn::SmallPages)
        SharedBlockPool::setSharedPages(SharedBlockPool::Pages::Small);
    std::FILE* file = std::fopen(bodyPath, "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", bodyPath);
        return 1;
    }
    std::string body;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        body.append(buffer, n);
    std::fclose(file);
    Value data = bodyData(body);
    HeldLog log;
    auto decodeQueue = dispatch_queue_create("bench.decode", DISPATCH_QUEUE_SERIAL);
    auto manager = KESTLiveDataManager::init();
    // The application's poll reads the settings on the main thread before its request goes out,
    // so the settings (and the locale they read) are made before any answer comes back; made
    // here as well, lest the answer pay for making them on the merge queue.
    KESTSettingsManager::sharedInstance();
    LaunchFigures figures;
    double faultsBefore = pageFaults();
    if (does == LaunchDoes::Decode) {
        figures.decode = bareDecode(decodeQueue, data);
        figures.faults = pageFaults() - faultsBefore;
    } else {
        double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        applyAnswer(manager, data, true);
        figures.path = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        figures.faults = pageFaults() - faultsBefore;
        figures.planes = double(manager->unfilteredPlaneArray().size());
        figures.decode = bareDecode(decodeQueue, data);
    }
    std::printf("%.9f %.9f %.0f %.0f\n", figures.path, figures.decode, figures.planes, figures.faults);
    std::fflush(stdout);
    // The process ends here: what a launch leaves behind is not part of its first answer.
    std::_Exit(0);
}

// Starts this program again to answer one launch's first answer and reads what it prints; with
// `heap`, VX_HEAP set to it in the child's environment.
std::optional<LaunchFigures> launchOnce(
    const std::string& bodyPath, LaunchDoes does, const char* heap, PlanesIn planesIn = PlanesIn::LargePages)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!heap || !std::string_view(*variable).starts_with("VX_HEAP="))
            environment.emplace_back(*variable);
    }
    if (heap)
        environment.push_back(std::string("VX_HEAP=") + heap);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string option = std::string(kLaunchAnswerOption) + bodyPath;
    std::string what = std::to_string(int(does));
    std::string where = std::to_string(int(planesIn));
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = { const_cast<char*>("feed_bench"), option.data(), what.data(), where.data(), nullptr };
    pid_t child = 0;
    int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    LaunchFigures figures;
    if (std::sscanf(
            printed.c_str(), "%lf %lf %lf %lf", &figures.path, &figures.decode, &figures.planes, &figures.faults)
        != 4)
        return std::nullopt;
    return figures;
}

// The first answer as the application meets it at launch: each iteration a fresh process (see
// runLaunchAnswer), its first answer's CPU time the iteration's time. The second argument is where
// the launch's planes are made (PlanesIn): in the planes' pool on large pages as the application
// makes them (0), the pool on small pages (1), or the heap, the plain way (2). The answer's bytes are
// written to a file once, outside the timed region, and the child reads them before its clock
// starts. Each iteration also starts a process that only decodes the answer, the first thing it
// reads, as the launch's own decode meets the parser's memory untouched (fresh_decode_ms,
// against_fresh_decode, fresh_decode_faults_per_plane); decode_ms is the answer's process
// decoding it again after the answer, into memory the answer has touched: a warm decode, the one
// the 3x goal is read against (against_decode). The fresh decode is for comparison: its time is
// mostly memory new to the process, so a ratio against it reads no goal. `heap` is the children's
// VX_HEAP (null: as this process's).
void firstAnswerAtLaunch(benchmark::State& state, const char* heap, LaunchDoes does = LaunchDoes::Answer,
    PlanesIn planesIn = PlanesIn::LargePages)
{
    const auto& body = answers(int(state.range(0))).full;
    char bodyPath[] = "/tmp/vx-feed-bench-XXXXXX";
    int fd = mkstemp(bodyPath);
    if (fd < 0 || write(fd, body.data(), body.size()) != ssize_t(body.size())) {
        state.SkipWithError("cannot write the answer to a temporary file");
        return;
    }
    close(fd);
    LaunchFigures total;
    LaunchFigures fresh;
    for (auto _ : state) {
        auto figures = launchOnce(bodyPath, does, heap, planesIn);
        auto decoded = launchOnce(bodyPath, LaunchDoes::Decode, heap, planesIn);
        if (!figures || !decoded) {
            state.SkipWithError("a launch child failed");
            break;
        }
        state.SetIterationTime(figures->path);
        total.path += figures->path;
        total.decode += figures->decode;
        total.planes = figures->planes;
        total.faults += figures->faults;
        fresh.decode += decoded->decode;
        fresh.faults += decoded->faults;
    }
    unlink(bodyPath);
    auto iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["planes"] = total.planes;
    state.counters["decode_ms"] = 1000 * total.decode / iterations;
    state.counters["path_ms"] = 1000 * total.path / iterations;
    state.counters["against_decode"] = total.decode > 0 ? total.path / total.decode : 0.0;
    state.counters["faults_per_plane"] = total.planes > 0 ? total.faults / iterations / total.planes : 0.0;
    state.counters["fresh_decode_ms"] = 1000 * fresh.decode / iterations;
    state.counters["against_fresh_decode"] = fresh.decode > 0 ? total.path / fresh.decode : 0.0;
    state.counters["fresh_decode_faults_per_plane"] = total.planes > 0 ? fresh.faults / iterations / total.planes : 0.0;
}

void BM_FirstAnswerAtLaunch(benchmark::State& state)
{
    firstAnswerAtLaunch(state, nullptr, LaunchDoes::Answer, PlanesIn(state.range(1)));
}

void BM_DeltaAnswerPath(benchmark::State& state)
{
    const auto& body = answers().delta;
    Value data = bodyData(body);
    auto manager = KESTLiveDataManager::init();
    applyAnswer(manager, bodyData(answers().full), true);
    for (auto _ : state)
        applyAnswer(manager, data, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void BM_FullAnswerDecodeOnly(benchmark::State& state)
{
    const auto& body = answers(int(state.range(0))).full;
    // The padded copy the parser reads is made once, as a reader of the socket would fill it.
    simdjson::padded_string padded(body);
    // The parser is kept from answer to answer, as the application keeps its own: its buffers are
    // grown by a first parse before the timing starts.
    simdjson::dom::parser parser;
    simdjson::dom::element warm;
    if (parser.parse(padded).get(warm)) {
        state.SkipWithError("the answer is not JSON");
        return;
    }
    size_t planes = 0;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document)) {
            state.SkipWithError("the answer is not JSON");
            return;
        }
        simdjson::dom::object planeTable;
        if (document["planes"].get(planeTable)) {
            state.SkipWithError("the answer has no plane table");
            return;
        }
        planes = planeTable.size();
        benchmark::DoNotOptimize(planes);
    }
    state.counters["planes"] = double(planes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// The application's own reader: the answer's bytes, as the network layer hands them over, into
// the indexed plane table the merge reads.
void BM_FullAnswerDecodeToRecords(benchmark::State& state)
{
    const auto& body = answers(int(state.range(0))).full;
    Value data = bodyData(body);
    size_t planes = 0;
    for (auto _ : state) {
        auto answer = decodeBody(data);
        planes = answer ? answer->size() : 0;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["planes"] = double(planes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// Reading every plane record's fields from a parsed answer, as the merge does: with
// readRecord, each element tested once against the record's known layout (argument 1, what
// KESTPlaneAnswer does), with the same reads calling the parser's element functions rather than
// inlining them (2, a plain way), or the plain way (0), every element's scalar taken with
// firstScalars and its kind tested after.
// Figures (taskset -c 6,7, medians of 5 interleaved repetitions, load 13.0-16.8 of 8 cores), in
// four runs: at 20,000 0.56, 1.24, 0.95 and 1.02 ms against the plain way's 1.57, 1.14, 1.48 and
// 1.54 ms; at 100,000 5.25, 5.63, 3.58 and 4.81 ms against 8.10, 8.74, 4.94 and 7.97 ms. With
// the parser's reads inlined (2026-12-16 05:02, taskset -c 6,7, load 0.6-1.2): 0.38 ms against
// 0.64 ms called and 0.85 ms by firstScalars at 20,000; 1.97 against 3.37 and 4.31 ms at 100,000.
void BM_ReadRecordFields(benchmark::State& state)
{
    const auto& body = answers(int(state.range(0))).full;
    auto way = state.range(1);
    auto document = JSONReader::parse(body);
    JSONReader::Element table;
    for (const JSONReader::Field& field : document->root().fields()) {
        if (field.key == "planes")
            table = field.value;
    }
    std::vector<JSONReader::Element> records;
    for (const JSONReader::Field& field : table.fields())
        records.push_back(field.value);
    using enum JSONReader::Element::Expected;
    static constexpr JSONReader::Element::Expected kLayout[13]
        = { String, String, String, String, Number, Number, Number, Number, Number, Number, String, Number, String };
    size_t valid = 0;
    double sum = 0;
    for (auto _ : state) {
        valid = 0;
        for (const JSONReader::Element& record : records) {
            if (way > 0) {
                JSONReader::Element::RecordField e[13];
                if (!(way == 1 ? record.readRecord(kLayout, e) : record.readRecordCallingTheParser(kLayout, e)))
                    continue;
                sum += e[4].number + double(e[3].text.size());
            } else {
                JSONReader::Element::Scalar e[13];
                bool ok = record.firstScalars(e) == 13;
                for (size_t index = 0; index < 13; ++index)
                    ok = ok && (kLayout[index] == String ? e[index].element.isString() : e[index].element.isNumber());
                if (!ok)
                    continue;
                sum += e[4].number + double(e[3].text.size());
            }
            ++valid;
        }
    }
    benchmark::DoNotOptimize(sum);
    const char* ways[] = { "plain: firstScalars", "readRecord", "plain: readRecord calling the parser" };
    state.SetLabel(ways[way]);
    state.counters["planes"] = double(valid);
}

// A change set's list of the planes an answer wrote, made on the merge's queue and let go on the
// main thread as an answer's is: in the room of the last list let go (argument 1, what the merge
// does), or the plain way (0), a fresh list each time.
//
// Figures (taskset -c 6,7, medians of 5 interleaved repetitions, CPU time). Run alone (load
// 8.3-9.4), twice: a fresh list 350 and 327 us at 20,000, 3373 and 3153 us at 100,000 (the heap
// hands the freed list's memory back each time and faults it in again); the room of the last
// list 54 and 54 us, 136 and 134 us. Run among the answer paths (three runs, load 9.6-13.1), where
// the heap kept the memory: the same within the noise (45-58 us and 119-146 us either way).
struct ChangeSets : NSObject {
    static Ref<KESTLiveDataChanges> make() { return NSObject::make<KESTLiveDataChanges>(); }
};

void BM_ChangeSetUpdatedList(benchmark::State& state)
{
    auto count = size_t(state.range(0));
    bool spare = state.range(1) == 1;
    auto planes = std::vector<KESTPlane*>(count, nullptr);
    auto queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0);
    for (auto _ : state) {
        auto done = dispatch_semaphore_create(0);
        Ref<KESTLiveDataChanges> changes;
        dispatch_async(queue, [&] {
            changes = ChangeSets::make();
            if (spare)
                changes->updated = KESTLiveDataChanges::takeSpareUpdatedList();
            changes->updated.reserve(count);
            for (KESTPlane* plane : planes)
                changes->updated.push_back(plane);
            dispatch_semaphore_signal(done);
        });
        dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
        changes = nullptr;
    }
    state.SetLabel(spare ? "room of the last list" : "plain: a fresh list");
}

// Working out where each plane of a recorded answer is now, as a first answer places its new
// planes: from the reports as the service sends them, whole-degree tracks (second argument 1, the
// track's sine and cosine looked up), or with each track moved off the whole degree by the
// smallest step (0, the plain way: both from the maths library, as for any other track). The
// third argument is the way: 3 eight planes to a vector where the processor has such vectors, as
// an answer's new planes are placed (KESTPlaneEstimates); 2 sixteen side by side in plain
// arithmetic (KESTEstimateWay::SideBySide, the way where it has not); 1 one plane at a time
// (KESTPlaneEstimate); 0 the plain way, one plane at a time by the textbook solution, every sine,
// cosine and arctangent from the maths library.
// Figures (2026-12-16 07:28, taskset -c 6,7, load 1.0-2.4, medians of 5 interleaved repetitions),
// whole-degree tracks: 3.50 ms by the textbook, 2.28 ms one at a time, 1.13 ms sixteen side by side
// and 0.47 ms eight to a vector at 20,000 (the decode of the same answer about 1.9 ms); 18.0, 11.6,
// 5.95 and 2.41 ms at 100,000 (about 9.7 ms). Tracks off the whole degree (their sines and cosines
// from the maths library, then worked out eight to a vector all the same): 3.46, 2.71, 1.54 and
// 0.79 ms; 17.5, 13.5, 7.92 and 4.25 ms. Before the tracks' sines and cosines were handed in, a
// vector's lane with a track off the whole degree was handed back to be worked out alone, and
// such tracks took 2.83 ms at 20,000, twice the plain sixteen side by side.
void BM_PlaneEstimate(benchmark::State& state)
{
    auto answer = decodeBody(bodyData(answers(int(state.range(0))).full));
    bool wholeDegrees = state.range(1) == 1;
    auto way = state.range(2);
    std::vector<KESTPlaneReport> reports;
    KESTPlane::FieldsView fields;
    for (size_t position = 0; answer && position < answer->size(); ++position) {
        if (!answer->readFields(position, fields))
            continue;
        double heading = wholeDegrees ? fields.heading : std::nextafter(fields.heading, 1000.0);
        reports.push_back(KESTPlaneReport {
            fields.lat, fields.lon, fields.altitude, heading, fields.speed, fields.mtime, fields.dataType });
    }
    constexpr double kMaximumAge = KESTPlane::kMaximumExtrapolation;
    std::vector<KESTLocation> estimates(reports.size());
    double sum = 0;
    for (auto _ : state) {
        if (way >= 2) {
            KESTPlaneEstimates(reports.data(), reports.size(), true, kServiceTime, kMaximumAge, estimates.data(),
                way == 3 ? KESTEstimateWay::Widest : KESTEstimateWay::SideBySide);
        } else {
            for (size_t index = 0; index < reports.size(); ++index) {
                const KESTPlaneReport& report = reports[index];
                if (way == 1) {
                    estimates[index] = KESTPlaneEstimate(report, true, kServiceTime, kMaximumAge);
                    continue;
                }
                // The textbook takes the distance: worked out as the estimate works it out.
                double age = std::clamp(kServiceTime - report.mtime + 5.0, 0.0, kMaximumAge);
                bool still
                    = (report.dataType == 1 && report.altitude < 10000) || report.altitude < 1000 || report.speed < 130;
                double distance = still ? 0.0 : age * report.speed * 0.514444444;
                estimates[index] = KESTPlaneTextbookEstimate(report.lat, report.lon, report.heading, distance);
            }
        }
        for (const KESTLocation& estimate : estimates)
            sum += estimate.latitude + estimate.longitude;
    }
    benchmark::DoNotOptimize(sum);
    const char* ways[] = { "plain: the textbook, one at a time", "one at a time", "sixteen side by side",
        "eight to a vector where the processor has them" };
    state.SetLabel(
        std::string(wholeDegrees ? "whole-degree tracks, " : "plain: tracks off the whole degree, ") + ways[way]);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(reports.size()));
}

void BM_FullAnswerDecodeOnlyNlohmann(benchmark::State& state)
{
    const auto& body = answers().full;
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void BM_MemoryPerPlane(benchmark::State& state)
{
    Value data = bodyData(answers().full);
    for (auto _ : state) {
        state.PauseTiming();
        double before = heapInUse();
        auto manager = KESTLiveDataManager::init();
        state.ResumeTiming();
        applyAnswer(manager, data, true);
        state.PauseTiming();
        // The working and published sets with their planes, without the decoded answer.
        size_t planes = manager->unfilteredPlaneArray().size();
        state.counters["bytes_per_plane"] = planes ? (heapInUse() - before) / double(planes) : 0.0;
        state.ResumeTiming();
    }
}

// One full answer at the largest traffic the simulated service flies (100,000 aircraft), served
// and decoded as the application asks for it: the service builds and compresses the answer for
// the next simulated second, the URL loading system fetches and decompresses it over loopback,
// and the live feed reads, merges and publishes it. Goal: under a second.
void BM_FullAnswerServedAndDecoded100k(benchmark::State& state)
{
    ServiceSimulator::Options options;
    options.aircraft = 100000;
    options.fixedTime = kServiceTime;
    auto sim = ServiceSimulator::create(options);
    if (!sim || !sim->start(0)) {
        state.SkipWithError("the simulated service did not start");
        return;
    }
    auto url = NSURL::URLWithString(sim->baseUrl() + "APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&background=0");
    auto session = NSURLSession::sharedSession();
    auto manager = KESTLiveDataManager::init();
    size_t bytes = 0;
    for (auto _ : state) {
        // Each answer is the next second's, as a polling client gets it.
        sim->advanceTime(1);
        auto done = dispatch_semaphore_create(0);
        auto task = session->dataTaskWithRequestCompletionHandler(NSURLRequest::requestWithURL(url),
            [&](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
                bytes = data.isData() ? data.bytes().size() : 0;
                bool answered = manager->handlePlaneResponse(
                    response, data, error, true, [done] { dispatch_semaphore_signal(done); }, nullptr,
                    [done](const Ref<NSURLResponse>&, const Ref<NSError>&) { dispatch_semaphore_signal(done); });
                if (!answered)
                    dispatch_semaphore_signal(done);
            });
        task->resume();
        dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
        while (DispatchMainQueue::runPendingBlocks(1000) > 0) { }
    }
    state.counters["planes"] = double(manager->unfilteredPlaneArray().size());
    state.counters["answer_MB"] = double(bytes) / 1e6;
    sim->stop();
}

// The answer paths merge on a background queue: their CPU time is that of every thread of the
// process, which a loaded machine does not inflate as it does the wall time spent waiting for a
// worker to run.
BENCHMARK(BM_FullAnswerPath)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullAnswerPathDecodedOnTheCaller)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FullAnswerPathPaired)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstAnswerAtLaunch)
    ->ArgsProduct({ { 20000, 100000 }, { int(PlanesIn::LargePages), int(PlanesIn::SmallPages), int(PlanesIn::Heap) } })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FullAnswerAfterPlanesLetGo)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FirstAnswerLabControl)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstAnswerTablesAfterPlanes)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_DeltaAnswerPath)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullAnswerDecodeOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullAnswerDecodeToRecords)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ReadRecordFields)->ArgsProduct({ { 20000, 100000 }, { 0, 1, 2 } })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeSetUpdatedList)
    ->ArgsProduct({ { 20000, 100000 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PlaneEstimate)
    ->ArgsProduct({ { 20000, 100000 }, { 0, 1 }, { 0, 1, 2, 3 } })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullAnswerDecodeOnlyNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerPlane)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullAnswerServedAndDecoded100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    HeapSettings::apply();
    if (argc == 4 && std::string_view(argv[1]).starts_with(kLaunchAnswerOption))
        return runLaunchAnswer(
            argv[1] + kLaunchAnswerOption.size(), LaunchDoes(std::atoi(argv[2])), PlanesIn(std::atoi(argv[3])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LiveFeedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
