/*
 * Runs an HTTP server on the loopback address that answers in place of outside services and lets a
 * caller make chosen paths misbehave. create() loads the reference tables, builds the traffic from
 * them and registers the routes; start() then binds the port and runs the server's loop on its own
 * thread until stop() joins it. A routed request goes through serve(), which copies it into a
 * record, picks a pending fault, runs the route's handler, alters the reply as the fault says,
 * compresses it and stores the record. The clock, faults, recorded requests and feed settings are
 * shared between the serving threads and the caller, so they are read and changed under one mutex.
 * The pre-routing handler renames two request headers that serve() and the SimText field readers
 * later look for, so these pieces have to change together.
 */
#include "servicesim/ServiceSimulator.h"

#include "foundation/Clock.h"
#include "servicesim/ServiceSimulatorImpl.h"
#include "servicesim/SimMultipart.h"
#include "servicesim/SimNumbers.h"
#include "testing/HttpServerConnections.h"
#include "vxbuild/Paths.h"

#include <algorithm>
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

SimReply SimReply::json(const nlohmann::json& value, int status)
{
    SimReply reply;
    reply.status = status;
    // dump() throws on text that is not valid UTF-8; inside a handler that exception is caught by
    // serve() and answered as a 500.
    reply.body = value.dump();
    return reply;
}

SimReply SimReply::error(int status, const std::string& message)
{
    return json({ { "response", message } }, status);
}

SimReply SimReply::image(std::string bytes, const char* contentType)
{
    SimReply reply;
    reply.body = std::move(bytes);
    reply.contentType = contentType;
    return reply;
}

namespace SimText {

std::string param(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// A request whose multipart type was set aside by the pre-routing handler is looked up in its
// parts alone, and the first part with the name wins. Other requests fall back to the decoded
// query and form parameters.
std::string field(const httplib::Request& request, const char* name)
{
    auto type = request.headers.find(kMultipartTypeHeader);
    if (type != request.headers.end()) {
        for (const auto& part : SimMultipart::parse(type->second, request.body)) {
            if (part.name == name)
                return part.content;
        }
        // A missing part and an empty one both give "" here; hasField() tells them apart.
        return "";
    }
    return param(request, name);
}

// Follows the same choice of source as field(), so the two agree on where a name is looked for.
// The body is parsed again on each call.
bool hasField(const httplib::Request& request, const char* name)
{
    auto type = request.headers.find(kMultipartTypeHeader);
    if (type == request.headers.end())
        return request.has_param(name);
    auto parts = SimMultipart::parse(type->second, request.body);
    return std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return part.name == name; });
}

// Accepts text only when strtod consumes it to the end and the result is finite: "12.5" gives
// 12.5, "12x" stops at the x and gives nullopt, and "1e999" overflows to infinity and gives
// nullopt.
std::optional<double> number(const std::string& text)
{
    // strtod would consume nothing from empty text and leave `end` on the terminator, which the
    // check below would take for a valid 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Formats a time in UTC, whatever the machine's time zone. The expanded format, with its
// terminator, has to fit the 64 bytes of the buffer.
std::string date(double seconds, const char* format)
{
    // floor keeps times before 1970 in the right second: -0.5 becomes -1, which is 23:59:59 on 31
    // December 1969, where a plain cast would round towards zero and give midnight of the next
    // day.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// The UTC time of day as four digits, seconds dropped: 3661 gives "0101".
std::string hhmm(double seconds)
{
    return date(seconds, "%H%M");
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has, and would run past the end of a shorter b.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace SimText

namespace {

// Every item of every array becomes null, recursively: an object in an array keeps its keys
// with null values, any other item (a plane record's fields, say) is replaced by null.
void nullItems(nlohmann::json& value, bool insideArray)
{
    // Called with insideArray false at the top, {"n":5,"planes":[[1,2],{"a":3}]} becomes
    // {"n":5,"planes":[[null,null],{"a":null}]}: n lies outside any array and is kept, and both
    // array lengths and object keys survive.
    if (value.is_array()) {
        for (auto& element : value) {
            if (element.is_object() || element.is_array())
                nullItems(element, true);
            else
                element = nullptr;
        }
    } else if (value.is_object()) {
        // Inside an array a field is replaced whole, even when it holds an object or array itself;
        // outside one the walk goes on down to find arrays further in.
        for (auto& [key, field] : value.items()) {
            if (insideArray)
                field = nullptr;
            else
                nullItems(field, false);
        }
    }
}

// Damages or replaces the body the handler made. The cases that put in a fixed body also set its
// content type, while Empty, Truncated and NullItems keep the handler's type; the status is left
// to serve().
void applyBody(SimReply& reply, SimFault::Body body)
{
    switch (body) {
    case SimFault::Body::Normal:
        break;
    case SimFault::Body::Empty:
        reply.body.clear();
        break;
    case SimFault::Body::Truncated:
        // The half is rounded down, so 5 bytes leave 2 and a single byte leaves none.
        reply.body.resize(reply.body.size() / 2);
        break;
    case SimFault::Body::Malformed:
        reply.body = "<html><body>Service temporarily unavailable</body>";
        reply.contentType = "text/html";
        break;
    case SimFault::Body::PlanesArray:
        reply.body = R"({"planes":[]})";
        reply.contentType = "application/json";
        break;
    case SimFault::Body::ErrorObject:
        reply.body = R"({"response":"Simulated failure"})";
        reply.contentType = "application/json";
        break;
    case SimFault::Body::EmptyObject:
        reply.body = "{}";
        reply.contentType = "application/json";
        break;
    case SimFault::Body::EmptyArray:
        reply.body = "[]";
        reply.contentType = "application/json";
        break;
    case SimFault::Body::NullItems: {
        // The last argument turns off exceptions: a body that is not JSON, such as an image, comes
        // back as discarded and is sent unchanged.
        auto parsed = nlohmann::json::parse(reply.body, nullptr, false);
        if (!parsed.is_discarded()) {
            nullItems(parsed, false);
            reply.body = parsed.dump();
        }
        break;
    }
    }
}

// Replies of these types are compressed for a client that accepts it.
bool isCompressible(const std::string& contentType)
{
    // The text types match by prefix, so "text/html; charset=utf-8" counts. The application types
    // must match exactly, so one with a parameter after it is sent uncompressed.
    return contentType.rfind("text/", 0) == 0 || contentType == "application/json" || contentType == "application/xml"
        || contentType == "application/javascript";
}

// The levels the replies are compressed at: the fastest, so that a full live-feed answer at the
// largest traffic (about 10 MB of JSON) is compressed in under a tenth of a second, to less than
// half its size. The server's own default, brotli's slowest level, spent some twenty seconds on
// it (and brotli's level 4 most of a second).
constexpr int kBrotliQuality = 1;
constexpr int kGzipLevel = 1;

std::optional<std::string> brotliCompressed(const std::string& body)
{
    std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    // `size` goes in as the room available and comes out as the bytes written, which is what the
    // buffer is then cut to.
    size_t size = out.size();
    // The size bound is 0 when it would overflow size_t, so an empty buffer means the body is too
    // large to compress in one call.
    if (out.empty()
        || !BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
            reinterpret_cast<const uint8_t*>(body.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> gzipCompressed(const std::string& body)
{
    // Zeroing the structure leaves the allocator pointers null, which makes zlib use its default
    // ones.
    z_stream stream {};
    // 31: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound covers the worst case for this stream's settings, so the single deflate call
    // with Z_FINISH can complete without a loop that grows the buffer.
    std::string out(deflateBound(&stream, body.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream's memory is released before the result is examined, so the failing return does
    // not leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Compresses the reply for a client whose Accept-Encoding is `accepted`: brotli when it takes it,
// else gzip, else nothing.
void compressFor(const std::string& accepted, SimReply& reply)
{
    if (reply.body.empty() || !isCompressible(reply.contentType))
        return;
    // This is a plain search in the header's text, so the order of the names does not matter:
    // "gzip, deflate, br" gives brotli.
    bool brotli = accepted.find("br") != std::string::npos;
    if (!brotli && accepted.find("gzip") == std::string::npos)
        return;
    auto compressed = brotli ? brotliCompressed(reply.body) : gzipCompressed(reply.body);
    // When compression fails the reply goes out as it was, with no Content-Encoding header, so it
    // is still readable to the client.
    if (!compressed)
        return;
    reply.body = std::move(*compressed);
    reply.headers.emplace_back("Content-Encoding", brotli ? "br" : "gzip");
}

// Why 127.0.0.1:port cannot be bound, found by trying it once more.
std::string bindFailure(int port)
{
    std::string address = "127.0.0.1:" + std::to_string(port);
    // The server's bind reports only that it failed. Repeating it on a bare socket gives an errno
    // to explain it with.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return "cannot listen on " + address + ": " + std::strerror(errno);
    // The same option start() gives the server's socket, so the probe is judged by the same rules.
    // Without it, old connections still closing could make the probe report a port as in use for a
    // reason the server did not meet.
    int yes = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result = bind(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where);
    // errno is saved at once because close() may overwrite it. It means something only when bind
    // failed.
    int reason = errno;
    close(probe);
    // The port could be bound this time, so the cause is gone and no reason can be named.
    if (result == 0)
        return "cannot listen on " + address;
    if (reason == EADDRINUSE)
        return "port " + std::to_string(port) + " is already in use (is another servicesim running?); "
            + "stop it or choose another port with --port";
    return "cannot listen on " + address + ": " + std::strerror(reason);
}

} // namespace

// Takes the mutex itself, so code already holding it reads `time` directly instead, as
// advanceTime() does.
double ServiceSimulator::Impl::now() const
{
    std::lock_guard lock(mutex);
    return time ? *time : Clock::wallTime();
}

// Registers a handler behind serve(), so its requests are recorded and open to faults, and keeps
// the pattern for servesPath(). `method` has to be one of the four names below: any other would
// add the pattern without a handler.
void ServiceSimulator::Impl::route(const std::string& method, const std::string& pattern, Handler handler)
{
    routePatterns.emplace_back(pattern);
    // The lambda holds a pointer to this Impl, which therefore has to stay alive for as long as
    // the server can call it.
    auto serveIt = [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        serve(request, response, handler);
    };
    if (method == "GET")
        server.Get(pattern, serveIt);
    else if (method == "POST")
        server.Post(pattern, serveIt);
    else if (method == "PUT")
        server.Put(pattern, serveIt);
    else if (method == "DELETE")
        server.Delete(pattern, serveIt);
}

void ServiceSimulator::Impl::serve(const httplib::Request& request, httplib::Response& response, const Handler& handler)
{
    SimRequest record;
    record.method = request.method;
    record.path = request.path;
    size_t question = request.target.find('?');
    // For the target "/a?b=1&c" the recorded query is "b=1&c", still encoded; the decoded values
    // go into `parameters`.
    if (question != std::string::npos)
        record.query = request.target.substr(question + 1);
    for (const auto& [name, value] : request.params)
        record.parameters.emplace(name, value);
    auto multipartType = request.headers.find(kMultipartTypeHeader);
    for (const auto& [name, value] : request.headers) {
        // The two private header names are the server side's own bookkeeping. The first is left
        // out of the record and the second goes back to its usual name, so tests see the headers
        // as the client sent them.
        if (name == kMultipartTypeHeader)
            continue;
        if (name == kAcceptEncodingHeader) {
            record.headers.emplace("Accept-Encoding", value);
            continue;
        }
        // Multipart bodies arrive relabelled (see create()); record what the client sent.
        bool relabelled = multipartType != request.headers.end() && SimText::equalsIgnoringCase(name, "Content-Type");
        record.headers.emplace(name, relabelled ? multipartType->second : value);
    }
    record.body = request.body;
    if (multipartType != request.headers.end())
        record.parts = SimMultipart::parse(multipartType->second, request.body);

    std::optional<SimFault> fault;
    // Control requests take no faults and are not recorded, so a test can always clear a fault and
    // its own queries do not appear among the requests it inspects.
    bool isControl = request.path.rfind("/_sim/", 0) == 0;
    if (!isControl) {
        std::lock_guard lock(mutex);
        // The first fault for the path with uses left applies, in the order added, and a negative
        // `times` never runs out. With two faults on one path, of 1 and 2 uses, the first request
        // gets the first fault, the next two get the second and the fourth is answered normally.
        // The copy in `fault` lets the lock go before the handler runs, since handlers take the
        // mutex themselves.
        for (auto& candidate : faults) {
            if (candidate.path == request.path && candidate.times != 0) {
                if (candidate.times > 0)
                    --candidate.times;
                fault = candidate;
                break;
            }
        }
    }

    SimReply reply;
    try {
        // The handler runs even when a fault is waiting, so whatever it changes in the service
        // still happens although the client sees a failure.
        reply = handler(request);
    } catch (const std::exception& error) {
        reply = SimReply::error(500, std::string("Simulator error: ") + error.what());
    }

    if (fault) {
        // A status of 0 in the fault means the handler's own status is kept.
        if (fault->status)
            reply.status = fault->status;
        applyBody(reply, fault->body);
        if (fault->omitTimeHeader) {
            std::erase_if(reply.headers, [](const auto& header) { return header.first == "X-VX-S-TIME"; });
        }
        // The delay is waited out with the mutex released, so other requests go on being served.
        // The request is recorded only after it, so requests() does not show it until then.
        if (fault->delaySeconds > 0) {
            if (options.sleeper)
                options.sleeper(fault->delaySeconds);
            else
                std::this_thread::sleep_for(std::chrono::duration<double>(fault->delaySeconds));
        }
    }

    // Compression comes after the fault's changes, so a truncated body reaches the client as a
    // valid compressed stream that unpacks to half the text, and the client's parser is tested
    // rather than its decompressor.
    compressFor(request.get_header_value(kAcceptEncodingHeader), reply);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    if (!reply.body.empty())
        response.set_content(reply.body, reply.contentType);
    else if (reply.status != 204 && reply.status != 304)
        response.set_header("Content-Length", "0");

    // Recorded last, since the status is known only once the fault has been applied.
    if (!isControl) {
        record.status = reply.status;
        std::lock_guard lock(mutex);
        // A long demo run keeps only the latest requests.
        constexpr size_t kKeptRequests = 10000;
        // Dropping a tenth at a time spares moving the whole vector for each request: at 10000 the
        // oldest 1000 go, and this request makes 9001.
        if (requests.size() >= kKeptRequests)
            requests.erase(requests.begin(), requests.begin() + kKeptRequests / 10);
        requests.push_back(std::move(record));
    }
}

ServiceSimulator::ServiceSimulator()
    : m_impl(std::make_unique<Impl>())
{
}

ServiceSimulator::~ServiceSimulator()
{
    // A std::thread that is still joinable ends the program when destroyed, and the server's loop
    // uses m_impl, so the thread has to be finished before the members go.
    stop();
}

std::unique_ptr<ServiceSimulator> ServiceSimulator::create(const Options& options, std::string* error)
{
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ServiceSimulator> simulator(new ServiceSimulator);
    Impl& impl = *simulator->m_impl;
    impl.options = options;
    impl.time = options.fixedTime;
    std::string directory
        = options.dataDirectory.empty() ? std::string(VX_SOURCE_DIR "/resources/data") : options.dataDirectory;
    auto data = ReferenceData::load(directory, error);
    if (!data)
        return nullptr;
    // The tables move into the Impl before the traffic is built, because the traffic is built from
    // impl.data and the local copy is empty of use after the move.
    impl.data = std::move(*data);
    impl.traffic
        = TrafficSimulation::create(impl.data, { options.seed, options.aircraft, options.seasonal, options.hotspot });
    if (!impl.traffic) {
        if (error)
            *error = "the reference data holds too few airports";
        return nullptr;
    }
    // Multipart bodies are read by our own forgiving parser: before the server reads a body,
    // its multipart content type is moved aside, so the body arrives whole in `body`.
    impl.server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The accepted encodings are set aside too, so the server does not compress the replies
        // itself (at its slowest level): serve() compresses them.
        auto& headers = const_cast<httplib::Request&>(request).headers;
        // Each pass moves one header to the private name until none is left, as a client may send
        // several. The value is copied first because erasing the entry invalidates the iterator.
        for (auto encoding = headers.find("Accept-Encoding"); encoding != headers.end();
             encoding = headers.find("Accept-Encoding")) {
            std::string value = encoding->second;
            headers.erase(encoding);
            headers.emplace(kAcceptEncodingHeader, value);
        }
        auto type = request.headers.find("Content-Type");
        // A multipart type without a boundary cannot be split into parts, so it is left alone and
        // the server treats it in its own way.
        if (type != request.headers.end() && !SimMultipart::boundaryOf(type->second).empty()) {
            auto& mutableRequest = const_cast<httplib::Request&>(request);
            std::string original = type->second;
            mutableRequest.headers.erase(type);
            mutableRequest.headers.emplace(kMultipartTypeHeader, original);
            mutableRequest.headers.emplace("Content-Type", "application/octet-stream");
        }
        // Unhandled tells the server to go on to the routes with the changed headers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    impl.addFlightDataRoutes();
    impl.addOtherServiceRoutes();
    impl.addHarborRoutes();
    impl.addControlRoutes();
    // Gives a body to a 404 that has none, as for a path without a route; a 404 a handler has
    // already explained keeps its own text.
    impl.server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty() && response.status == 404)
            response.set_content(R"({"response":"Not found"})", "application/json");
    });
    return simulator;
}

// Calling it again while serving returns the port in use and ignores the `port` given. After
// stop() it can bind anew.
std::optional<int> ServiceSimulator::start(int port, std::string* error)
{
    Impl& impl = *m_impl;
    if (impl.thread.joinable())
        return impl.port;
    impl.server.set_keep_alive_timeout(impl.options.keepAliveSeconds);
    impl.server.new_task_queue = [] { return new HttpServerConnections::ThreadPerConnection; };
    // The server's default lets any number of processes share a port (SO_REUSEPORT), and the
    // kernel then splits the requests between them: only the port's own waiting connections
    // may be reused.
    impl.server.set_socket_options([](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Binding creates the socket, so the socket options above have to be set before it. It is done
    // on the caller's thread so that a failure can be returned from here rather than lost on the
    // serving thread.
    int bound = port == 0 ? impl.server.bind_to_any_port("127.0.0.1")
                          : (impl.server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        if (error)
            *error = bindFailure(port);
        return std::nullopt;
    }
    impl.port = bound;
    // A screen asks for many tiles at once; on a loaded machine the listener's thread takes them
    // slowly, and a full queue would leave clients on a growing retry backoff.
    HttpServerConnections::widenBacklogOnPort(bound);
    // The thread refers to the Impl, which is owned through a pointer and stays in place until the
    // destructor has joined the thread.
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // The server's stop() does nothing until its loop has marked itself running, and the loop
    // then never ends: a stop() right after start() would wait forever. The loop marks itself
    // running before anything else and stays so until stopped, so this wait is brief.
    while (!impl.server.is_running())
        std::this_thread::yield();
    return bound;
}

// Does nothing when not serving, so it can be called twice. The port number is kept, so port()
// still gives the last one used.
void ServiceSimulator::stop()
{
    Impl& impl = *m_impl;
    if (!impl.thread.joinable())
        return;
    impl.server.stop();
    // Open connections are shut down before the join; otherwise the loop's thread could be held up
    // by clients whose connections are idle but still kept alive.
    HttpServerConnections::shutDownConnectionsOnPort(impl.port);
    impl.thread.join();
}

int ServiceSimulator::port() const
{
    return m_impl->port;
}

std::string ServiceSimulator::baseUrl() const
{
    return m_impl->baseUrl();
}

double ServiceSimulator::now() const
{
    return m_impl->now();
}

void ServiceSimulator::setTime(double secondsSince1970)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->time = secondsSince1970;
}

// Also stops a clock that was following the process clock: the sum is stored as a fixed time, even
// for 0 seconds. From a fixed 1000, advancing by 60 gives 1060, where it stays.
void ServiceSimulator::advanceTime(double seconds)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->time = (m_impl->time ? *m_impl->time : Clock::wallTime()) + seconds;
}

// Adds the fault without checking its path; faultProblem() is the separate check. Faults for the
// same path are used in the order they were added.
void ServiceSimulator::addFault(const SimFault& fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.push_back(fault);
}

// Needs no lock, because create() fills the patterns before the caller or a serving thread can see
// the simulator.
bool ServiceSimulator::Impl::servesPath(const std::string& path) const
{
    for (const auto& pattern : routePatterns) {
        // regex_match has to cover the whole path, so "/_sim/faults/x" is not served by the
        // pattern "/_sim/faults".
        if (std::regex_match(path, pattern))
            return true;
    }
    return false;
}

std::string ServiceSimulator::Impl::faultProblem(const SimFault& fault) const
{
    if (servesPath(fault.path))
        return {};
    return "no route serves " + fault.path + ", so the fault would never apply (tools/README.md lists the paths)";
}

bool ServiceSimulator::servesPath(const std::string& path) const
{
    return m_impl->servesPath(path);
}

std::string ServiceSimulator::faultProblem(const SimFault& fault) const
{
    return m_impl->faultProblem(fault);
}

void ServiceSimulator::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void ServiceSimulator::setPhotoCount(const std::string& registration, int count)
{
    std::lock_guard lock(m_impl->mutex);
    // A negative count is stored as 0, which is an entry of its own and not the same as having set
    // nothing.
    m_impl->photoCounts[registration] = std::max(0, count);
}

void ServiceSimulator::setLeftOutOfFeed(const std::string& hex, bool leftOut)
{
    std::lock_guard lock(m_impl->mutex);
    if (leftOut)
        m_impl->leftOutOfFeed.insert(hex);
    else
        m_impl->leftOutOfFeed.erase(hex);
}

void ServiceSimulator::setNewerVersion(NewerVersion newer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->newerVersion = newer;
}

void ServiceSimulator::setBoardLongNamedAirportsOnly(bool only)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->boardLongNamedAirportsOnly = only;
}

// Returns a copy made under the lock, so the caller can go through it while new requests arrive.
std::vector<SimRequest> ServiceSimulator::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

std::vector<SimRequest> ServiceSimulator::requestsForPath(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<SimRequest> matching;
    for (const auto& request : m_impl->requests) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

void ServiceSimulator::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

// The reference lasts as long as the simulator. The pointer behind it is not null, since create()
// gives up when the traffic cannot be built.
const TrafficSimulation& ServiceSimulator::traffic() const
{
    return *m_impl->traffic;
}

void ServiceSimulator::Impl::addControlRoutes()
{
    // POST /_sim/faults with one fault in its text form per line; DELETE clears them.
    route("POST", "/_sim/faults", [this](const httplib::Request& request) {
        // Faults are gathered here and added only once all lines have been accepted, so one bad
        // line leaves the list as it was.
        std::vector<SimFault> parsed;
        size_t start = 0;
        while (start < request.body.size()) {
            size_t end = request.body.find('\n', start);
            std::string line = request.body.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // The last line needs no newline: for "a\nb" the first pass takes "a" and moves to 2,
            // the second finds no newline, takes "b" and moves to 3, the end of the body.
            start = end == std::string::npos ? request.body.size() : end + 1;
            if (line.empty())
                continue;
            std::string error;
            auto fault = SimFault::parse(line, &error);
            if (!fault)
                return SimReply::error(400, error);
            if (auto problem = faultProblem(*fault); !problem.empty())
                return SimReply::error(400, problem);
            parsed.push_back(*fault);
        }
        std::lock_guard lock(mutex);
        faults.insert(faults.end(), parsed.begin(), parsed.end());
        // The count covers the whole list, with faults added earlier and those whose uses have run
        // out, since serve() counts them down without removing them.
        return SimReply::json({ { "faults", faults.size() } });
    });
    route("DELETE", "/_sim/faults", [this](const httplib::Request&) {
        std::lock_guard lock(mutex);
        faults.clear();
        return SimReply::json({ { "faults", 0 } });
    });
    // GET /_sim/requests[?path=P]: what was received, oldest first.
    route("GET", "/_sim/requests", [this](const httplib::Request& request) {
        // A missing or empty `path` means no filter.
        std::string path = SimText::param(request, "path");
        auto list = nlohmann::json::array();
        std::lock_guard lock(mutex);
        for (const auto& r : requests) {
            if (!path.empty() && r.path != path)
                continue;
            // Parts and bodies are reported by size, not content, which keeps the answer valid
            // JSON whatever bytes a client uploaded in them.
            nlohmann::json parts = nlohmann::json::array();
            for (const auto& part : r.parts)
                parts.push_back({ { "name", part.name }, { "filename", part.filename },
                    { "contentType", part.contentType }, { "size", part.content.size() } });
            // An object has one value for each name, so of a repeated parameter the last one
            // stored is shown; the raw `query` still has all that came in the address.
            nlohmann::json parameters = nlohmann::json::object();
            for (const auto& [name, value] : r.parameters)
                parameters[name] = value;
            list.push_back(
                { { "method", r.method }, { "path", r.path }, { "query", r.query }, { "parameters", parameters },
                    { "status", r.status }, { "bodySize", r.body.size() }, { "parts", parts } });
        }
        return SimReply::json(list);
    });
    route("DELETE", "/_sim/requests", [this](const httplib::Request&) {
        std::lock_guard lock(mutex);
        requests.clear();
        return SimReply::json(nlohmann::json::object());
    });
    // POST /_sim/feedback-reply with "token" and "text" adds a reply from the developer.
    route("POST", "/_sim/feedback-reply", [this](const httplib::Request& request) {
        auto thread = addFeedbackReply(SimText::param(request, "token"), SimText::param(request, "text"));
        return thread ? SimReply::json(*thread) : SimReply::error(404, "No such thread");
    });
    // POST /_sim/time with "t=SECONDS" fixes the service clock.
    route("POST", "/_sim/time", [this](const httplib::Request& request) {
        auto value = SimNumbers::serviceTime(SimText::param(request, "t"));
        if (!value)
            return SimReply::error(400, "t must be seconds since 1970 from 0 to the end of year 9999");
        std::lock_guard lock(mutex);
        // The clock stays at this value until it is set or advanced again.
        time = *value;
        return SimReply::json({ { "time", *value } });
    });
}
