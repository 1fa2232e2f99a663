/*
 * Records crashes of the running process into a pending log and hands that log out later. Enabling
 * fills one static context with the log path and a prepared writer, then installs the handlers; a
 * fatal signal reaches the writer through that context. An uncaught C++ exception takes a longer
 * path: the terminate handler stores its name, reason and stack in the writer, then aborts, and
 * the SIGABRT handler writes the log. Live reports use a writer and a temporary file of their own,
 * but share the image list with the crash path.
 */
#include "crashreporter/HBRPMCrashReporter.h"

#include "crashreporter/HBRPMCrashSignalHandler.h"
#include "crashreporter/PMCrashAsync.h"
#include "crashreporter/PMCrashCapturePaths.h"
#include "crashreporter/PMCrashFrameCursor.h"
#include "crashreporter/PMCrashImageList.h"
#include "crashreporter/PMCrashLogWriter.h"
#include "crashreporter/PMCrashReporterError.h"
#include "foundation/Locked.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/Sandbox.h"
#include "os/OSSignals.h"
#include "os/OSThreads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Size limit of a crash log.
constexpr uint64_t kCrashLogLimit = 65536;

// What a crash handler needs, prepared while the process is still healthy. The path is a fixed
// array, so opening the log at a crash builds no string.
struct HandlerContext {
    pmcrash_log_writer_t writer;
    char path[4096];
    // The exception ports registered before this reporter's (none on this platform).
    pmcrash_mach_exception_port_set_t previous_ports;
};

// Static, because the registered signal handlers keep its address and may run after the reporter
// object is gone.
HandlerContext s_handlerContext;
// Shared by the signal and Mach paths; with no callback set the pointer stays null and the call is
// skipped.
PMCrashReporterCallbacks s_callbacks;
// Claimed by the first enable call in the process, whichever reporter makes it, and not given
// back.
Locked<bool> s_enabledOnce { false };
// An empty string means that no override is set.
Locked<std::string> s_cachesDirectory;

// Created on first use with the images loaded at that time; lives until the process ends.
pmcrash_image_list_t& imageList()
{
    // Held by pointer and not deleted, so no destructor runs at process exit and a crash during
    // exit still finds the list.
    static auto* list = [] {
        auto* images = new pmcrash_image_list_t;
        pmcrash_image_list_sync(images);
        return images;
    }();
    return *list;
}

// Signal-safe: writes the crash log of the context's path.
int pmcrash_write_report(HandlerContext* context, pid_t crashedThread, const pmcrash_thread_state_t* state,
    const pmcrash_signal_info_t* signal)
{
    // O_TRUNC drops a log already pending at this path, so the newest crash replaces an older one
    // that was not purged.
    int fd = open(context->path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return PMCRASH_OUTPUT_ERR;
    pmcrash_async_file_t file;
    pmcrash_async_file_init(&file, fd, kCrashLogLimit);
    int result = pmcrash_log_writer_write(&context->writer, crashedThread, &imageList(), &file, signal, state);
    // A failed close overrides the writer's result, because the file may then be incomplete; the
    // callers skip the crash callback for it.
    if (!pmcrash_async_file_close(&file))
        return PMCRASH_OUTPUT_ERR;
    return result;
}

// Signal-safe: the signal crash path.
bool pmcrash_signal_crash_callback(int signal, siginfo_t* info, void* ucontext, void* context, pmcrash_signal_next*)
{
    // Restore the default actions first, so that any failure below ends the process.
    static const int kFatal[] = { SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP };
    for (int fatal : kFatal) {
        struct sigaction action;
        pmcrash_memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(fatal, &action, nullptr);
    }
    pmcrash_thread_state_t state;
    pmcrash_thread_state_from_ucontext(&state, ucontext);
    // The signal number is translated first, because translating the code depends on the
    // translated number.
    int platformSignal = vxos::platformSignalNumber(info->si_signo);
    pmcrash_signal_info_t record { platformSignal, vxos::platformSignalCode(platformSignal, info->si_code),
        vxos::signalFaultAddress(*info), nullptr };
    // The handler runs on the thread that received the signal, so the current thread id is that of
    // the crashed thread.
    int result = pmcrash_write_report(static_cast<HandlerContext*>(context), vxos::currentThreadId(), &state, &record);
    if (result == PMCRASH_ESUCCESS && s_callbacks.crashCallback)
        s_callbacks.crashCallback(info, ucontext, s_callbacks.context);
    (void)signal;
    return false;
}

} // namespace

// Offers the exception to the previously registered ports first and writes a log only when none of
// them handled it. Success is returned only for a forwarded exception; after writing a log the
// answer is still failure, so the exception does not count as handled.
int32_t pmcrash_mach_crash_callback(uint32_t task, pid_t thread, int32_t exception, const uint64_t* codes,
    uint32_t codeCount, const pmcrash_mach_exception_raiser_t* raiser)
{
    HandlerContext* context = &s_handlerContext;
    if (pmcrash_mach_exception_forward(
            task, static_cast<uint32_t>(thread), exception, codes, codeCount, &context->previous_ports, raiser)
        == PMCRASH_KERN_SUCCESS)
        return PMCRASH_KERN_SUCCESS;
    pmcrash_mach_siginfo_t mapped;
    // An exception with no signal equivalent gets no log, since the record below needs a signal
    // number and code.
    if (!pmcrash_mach_exception_siginfo(exception, codes, codeCount, -1, &mapped))
        return PMCRASH_KERN_FAILURE;
    pmcrash_mach_info_t mach { exception, codes, codeCount };
    // The capture function takes a plain function pointer and one data pointer, so the lambda
    // can't capture and its inputs travel in this struct. It and the Mach record it points to are
    // locals, which stay valid because they are used before this function returns.
    struct Write {
        HandlerContext* context;
        pid_t thread;
        pmcrash_signal_info_t signal;
    } write { context, thread, { mapped.signo, mapped.code, mapped.address, &mach } };
    int result = pmcrash_capture_current_thread(
        [](const pmcrash_thread_state_t* state, void* data) -> int {
            auto* w = static_cast<Write*>(data);
            return pmcrash_write_report(w->context, w->thread, state, &w->signal);
        },
        &write);
    if (result == PMCRASH_ESUCCESS && s_callbacks.crashCallback) {
        // No real signal was delivered, so the callback gets a siginfo built from the mapped
        // values.
        siginfo_t info;
        pmcrash_memset(&info, 0, sizeof(info));
        info.si_signo = mapped.signo;
        info.si_code = mapped.code;
        info.si_addr = reinterpret_cast<void*>(mapped.address);
        // The context is all zeros: on this path a callback can't read the crashed thread's
        // registers from it.
        ucontext_t ucontext;
        pmcrash_memset(&ucontext, 0, sizeof(ucontext));
        s_callbacks.crashCallback(&info, &ucontext, s_callbacks.context);
    }
    return PMCRASH_KERN_FAILURE;
}

namespace {

// The call stack of the thread that is terminating: an uncaught exception is not unwound
// before terminate runs, so this is the stack at the throw.
uint32_t collectReturnAddresses(uint64_t* addresses, uint32_t capacity)
{
    // Carries the output array and running count through the capture function's data pointer. The
    // walk ends when the array is full, when the cursor yields no further frame, or when a frame
    // has no instruction pointer; the addresses gathered until then are kept.
    struct Walk {
        uint64_t* addresses;
        uint32_t capacity;
        uint32_t count;
    } walk { addresses, capacity, 0 };
    pmcrash_capture_current_thread(
        [](const pmcrash_thread_state_t* state, void* context) -> int {
            auto* walk = static_cast<Walk*>(context);
            pmcrash_frame_cursor_t cursor;
            pmcrash_frame_cursor_init(&cursor, state, &imageList());
            while (walk->count < walk->capacity && pmcrash_frame_cursor_next(&cursor) == PMCRASH_FRAME_ESUCCESS) {
                uint64_t pc;
                if (pmcrash_frame_cursor_get_reg(&cursor, PMCRASH_REG_IP, &pc) != PMCRASH_FRAME_ESUCCESS)
                    break;
                walk->addresses[walk->count++] = pc;
            }
            return 0;
        },
        &walk);
    return walk.count;
}

// Stays null until enabling replaces a handler; the terminate handler calls it before aborting.
std::terminate_handler s_previousTerminate = nullptr;

// The process's uncaught-exception handler while the reporter is enabled, so that code asking
// for it sees the reporter in place; it passes the exception on to the handler installed before.
// The log itself is written by the terminate handler.
NSUncaughtExceptionHandler s_previousUncaughtHandler = nullptr;
void pmcrash_ns_uncaught_exception_handler(NSException& exception)
{
    if (s_previousUncaughtHandler)
        s_previousUncaughtHandler(exception);
}

// Collects what is known about the exception, stores it in the crash writer, runs the earlier
// terminate handler and aborts. It writes no log itself: that happens in the SIGABRT handler, so
// the exception must be stored before anything here can abort.
[[noreturn]] void pmcrash_uncaught_exception_handler()
{
    std::string name = "Unknown";
    std::string reason;
    // Static, to keep an array of PMCRASH_MAX_FRAMES entries off the stack of a thread that may
    // have little left.
    static uint64_t addresses[PMCRASH_MAX_FRAMES];
    uint32_t count = 0;
    // Terminate can also run without an exception, for instance when a joinable std::thread is
    // destroyed. The name then stays "Unknown" and the reason empty.
    if (std::exception_ptr current = std::current_exception()) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            // Falls back to the mangled name when demangling fails. For example,
            // "St13runtime_error" becomes "std::runtime_error". The demangled buffer comes from
            // malloc, hence the free; freeing null does nothing.
            name = status == 0 && demangled ? demangled : type->name();
            std::free(demangled);
        }
        try {
            // Rethrowing is the way to reach the object behind an exception_ptr. An NSException
            // replaces the type name with its own name, a std::exception keeps the type name and
            // adds what(), and any other type keeps the type name with an empty reason.
            std::rethrow_exception(current);
        } catch (const NSException& exception) {
            name = exception.name();
            reason = exception.reason();
            // An exception of ours carries the stack where it was made.
            for (uintptr_t address : exception.callStackReturnAddresses()) {
                // The array is fixed, so the frames beyond PMCRASH_MAX_FRAMES are dropped.
                if (count == PMCRASH_MAX_FRAMES)
                    break;
                addresses[count++] = address;
            }
        } catch (const std::exception& exception) {
            reason = exception.what();
        } catch (...) {
        }
    }
    // Also reached for an NSException that carries no addresses. A stack it does carry is
    // preferred, because it shows where the exception was made.
    if (count == 0)
        count = collectReturnAddresses(addresses, PMCRASH_MAX_FRAMES);
    // The name and reason strings are still alive when the abort's signal arrives, because this
    // function never returns and so never destroys them.
    pmcrash_log_writer_set_exception(&s_handlerContext.writer, name.c_str(), reason.c_str(), addresses, count);
    // The handler that was in place before (the application's uncaught-exception handler, say)
    // still runs; the abort that ends it raises the signal that writes the log.
    if (s_previousTerminate && s_previousTerminate != pmcrash_uncaught_exception_handler)
        s_previousTerminate();
    // Reached when there is no earlier handler or when it returned; a terminate handler must not
    // return.
    abort();
}

std::string processName()
{
    // A glibc variable: the part of argv[0] after its last slash.
    const char* name = program_invocation_short_name;
    return name ? std::string(name) : std::string();
}

// The report directory of an application identifier (or, in earlier versions, a process name).
std::string reportDirectoryFor(std::string name)
{
    // Keeps the name a single path component: "a/b" becomes "a_b" instead of a directory "b"
    // inside "a".
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return HBRPMCrashReporter::cachesDirectory() + "/com.pmcrash.crashreporter.data/" + name;
}

} // namespace

HBRPMCrashReporter::HBRPMCrashReporter(
    std::string identifier, std::string version, const HBRPMCrashReporterConfig& config)
    : m_config(config)
    , m_applicationIdentifier(std::move(identifier))
    , m_applicationVersion(std::move(version))
{
    // Builds the image list now, so that its first use, which allocates, does not happen inside a
    // signal handler.
    imageList();
    // Computed once from the member, as the parameter has been moved from. A later
    // setCachesDirectory does not move this reporter's directory.
    m_crashReportDirectory = reportDirectoryFor(m_applicationIdentifier);
}

std::string HBRPMCrashReporter::earlierCrashReportDirectory() const
{
    // Without a process name the reporter's own directory is returned, which makes
    // adoptEarlierPendingCrashReport do nothing.
    std::string name = processName();
    return name.empty() ? m_crashReportDirectory : reportDirectoryFor(name);
}

bool HBRPMCrashReporter::adoptEarlierPendingCrashReport() const
{
    std::string earlier = earlierCrashReportDirectory();
    // The rename below would replace a log at the target, so a log already pending here has to
    // stop the move.
    if (earlier == m_crashReportDirectory || hasPendingCrashReport())
        return false;
    std::string log = earlier + "/live_report.pmcrash";
    struct stat info;
    // lstat does not follow links, so a symbolic link or a directory under the log's name is left
    // alone.
    if (lstat(log.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The target directory must exist before the rename, and on a first launch it may not.
    if (!populateCrashReportDirectoryAndReturnError(nullptr))
        return false;
    // A rename leaves no copy behind, so a second call finds nothing to move. It fails between
    // file systems, in which case the log stays where it was.
    if (rename(log.c_str(), crashReportPath().c_str()) != 0) {
        NSLog("[PMCrashReporter] Warning -- the crash log left in %@ could not be moved", earlier);
        return false;
    }
    NSLog("[PMCrashReporter] Moved the crash log left in %@ to %@", earlier, m_crashReportDirectory);
    return true;
}

Ref<HBRPMCrashReporter> HBRPMCrashReporter::sharedReporter()
{
    // If creating the reporter raises, the static stays uninitialised and the next call tries
    // again.
    static Ref<HBRPMCrashReporter> reporter = initWithConfiguration(HBRPMCrashReporterConfig::defaultConfiguration());
    return reporter;
}

Ref<HBRPMCrashReporter> HBRPMCrashReporter::initWithConfiguration(const HBRPMCrashReporterConfig& config)
{
    return initWithBundleConfiguration(NSBundle::mainBundle(), config);
}

Ref<HBRPMCrashReporter> HBRPMCrashReporter::initWithBundleConfiguration(
    const Ref<NSBundle>& bundle, const HBRPMCrashReporterConfig& config)
{
    Value info = bundle ? bundle->infoDictionary() : Value();
    // A missing key, a value that is not a string and an empty string all count as absent.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Value& value = info[key];
        if (!value.isString() || value.string().empty())
            return std::nullopt;
        return value.string();
    };
    std::optional<std::string> identifier = text("CFBundleIdentifier");
    if (!identifier) {
        std::string name = processName();
        if (name.empty())
            NSException::raise(PMCrashReporterException, "Can not determine process identifier or process name");
        NSLog("[PMCrashReporter] Warning -- bundle identifier, using process name %s", name);
        identifier = name;
    }
    std::optional<std::string> version = text("CFBundleVersion");
    if (!version)
        NSLog("[PMCrashReporter] Warning -- bundle version unavailable");
    return std::make_shared<HBRPMCrashReporter>(*identifier, version.value_or(""), config);
}

Ref<HBRPMCrashReporter> HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration(
    const std::string& identifier, const std::string& version, const HBRPMCrashReporterConfig& config)
{
    return std::make_shared<HBRPMCrashReporter>(identifier, version, config);
}

std::string HBRPMCrashReporter::cachesDirectory()
{
    // An override wins; setting an empty one brings back the platform's directory. With no caches
    // directory at all, the temporary directory serves.
    if (std::string directory = s_cachesDirectory.get(); !directory.empty())
        return directory;
    // The application's caches directory in its sandbox.
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    return caches.empty() ? NSTemporaryDirectory() : caches.front();
}

void HBRPMCrashReporter::setCachesDirectory(std::string directory)
{
    // Read when a reporter is constructed, so set it before creating one, sharedReporter()
    // included.
    s_cachesDirectory.set(std::move(directory));
}

bool HBRPMCrashReporter::hasPendingCrashReport() const
{
    struct stat info;
    // Checks only that something exists at the path, not that it is a readable log. An lstat that
    // fails for another reason also counts as no pending log.
    return lstat(crashReportPath().c_str(), &info) == 0;
}

std::optional<std::vector<uint8_t>> HBRPMCrashReporter::loadPendingCrashReportDataAndReturnError(
    Ref<NSError>* error) const
{
    // Reading leaves the log in place; it stays pending until purged. An empty file gives an empty
    // vector, not nullopt.
    std::ifstream in(crashReportPath(), std::ios::binary);
    if (!in) {
        if (error)
            *error = NSError::errorWithDomain(NSPOSIXErrorDomain, errno ? errno : ENOENT);
        return std::nullopt;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HBRPMCrashReporter::purgePendingCrashReportAndReturnError(Ref<NSError>* error) const
{
    // A log that does not exist is a failure too, with ENOENT as the error.
    if (unlink(crashReportPath().c_str()) != 0) {
        if (error)
            *error = NSError::errorWithDomain(NSPOSIXErrorDomain, errno);
        return false;
    }
    return true;
}

bool HBRPMCrashReporter::populateCrashReportDirectoryAndReturnError(Ref<NSError>* error) const
{
    for (const std::string& directory : { m_crashReportDirectory, queuedCrashReportDirectory() }) {
        std::error_code failure;
        // Directories that already exist are not an error, so this can run again at each launch or
        // adoption.
        std::filesystem::create_directories(directory, failure);
        if (failure) {
            if (error)
                *error = NSError::errorWithDomain(NSPOSIXErrorDomain, failure.value());
            return false;
        }
        // Sets the mode explicitly, because the mode at creation is narrowed by the process's
        // umask.
        chmod(directory.c_str(), 0755);
    }
    return true;
}

void HBRPMCrashReporter::setCrashCallbacks(const PMCrashReporterCallbacks* callbacks)
{
    // The handlers read s_callbacks without a lock, so callbacks have to be set before enabling.
    if (m_enabled)
        NSException::raise(PMCrashReporterException, "The crash reporter has alread been enabled");
    // A null pointer or another version ends the process rather than returning an error.
    if (!callbacks || callbacks->version != 0) {
        fprintf(stderr, "pmcrash: assertion failed: callbacks->version == 0\n");
        abort();
    }
    // The two fields are copied, so the caller's struct may go away, but what context points to
    // must last as long as a crash can occur.
    s_callbacks.context = callbacks->context;
    s_callbacks.crashCallback = callbacks->crashCallback;
}

void HBRPMCrashReporter::refreshImageList()
{
    pmcrash_image_list_sync(&imageList());
}

// Prepares first and installs last: directories, log path, writer and image list must be ready
// before the first handler is registered, since a signal can arrive right after that.
bool HBRPMCrashReporter::enableCrashReporterAndReturnError(Ref<NSError>* error)
{
    // Test and claim are one step, so of two threads enabling at once only one goes on; the other
    // gets the busy error.
    if (s_enabledOnce.exchange(true)) {
        pmcrash_populate_error(
            error, PMCrashReporterErrorResourceBusy, "A PMCrashReporter instance has already been enabled");
        return false;
    }
    if (!populateCrashReportDirectoryAndReturnError(error))
        return false;
    std::string path = crashReportPath();
    // Copies at most 4095 bytes. The context is static and starts zeroed, so the last byte remains
    // the terminator.
    std::strncpy(s_handlerContext.path, path.c_str(), sizeof(s_handlerContext.path) - 1);
    pmcrash_log_writer_init(&s_handlerContext.writer, m_applicationIdentifier.c_str(), m_applicationVersion.c_str(),
        mapToAsyncSymbolicationStrategy(m_config.symbolicationStrategy()), false);
    refreshImageList();
    vxos::installThreadSuspension();

    auto& handler = HBRPMCrashSignalHandler::sharedHandler();
    switch (m_config.signalHandlerType()) {
    // This type ends in false on both paths, so the terminate and uncaught-exception handlers are
    // not installed and isEnabled() stays false.
    case HBRPMCrashReporterConfig::Mach:
        // Mach exception delivery does not exist on this platform.
        if (!handler.registerHandlerForSignal(SIGABRT, pmcrash_signal_crash_callback, &s_handlerContext, error))
            return false;
        pmcrash_populate_error(error, PMCrashReporterErrorOperatingSystem,
            "Failed to instantiate the Mach exception server.", NSError::errorWithDomain(NSPOSIXErrorDomain, ENOTSUP));
        return false;
    case HBRPMCrashReporterConfig::BSD:
        for (int signal : { SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP }) {
            // The first signal that can't be registered ends enabling with the handler's error.
            if (!handler.registerHandlerForSignal(signal, pmcrash_signal_crash_callback, &s_handlerContext, error))
                return false;
        }
        break;
    default:
        break;
    }
    std::terminate_handler previous = std::set_terminate(pmcrash_uncaught_exception_handler);
    // Our own handler is not remembered as the previous one, or it would end up calling itself.
    if (previous != pmcrash_uncaught_exception_handler)
        s_previousTerminate = previous;
    if (NSUncaughtExceptionHandler current = NSGetUncaughtExceptionHandler();
        current != pmcrash_ns_uncaught_exception_handler) {
        // Stored before the replacement is installed, so that the new handler has its predecessor
        // to pass exceptions to. The check above keeps it from forwarding to itself.
        s_previousUncaughtHandler = current;
        NSSetUncaughtExceptionHandler(pmcrash_ns_uncaught_exception_handler);
    }
    m_enabled = true;
    return true;
}

// Writes a log to a temporary file, reads it back and deletes the file. The pending crash log and
// the crash writer are not touched, so this works whether or not the reporter is enabled.
std::optional<std::vector<uint8_t>> HBRPMCrashReporter::generateLiveReportWithThread(pid_t thread, Ref<NSError>* error)
{
    std::string path = (std::filesystem::temp_directory_path() / "live_crash_report.XXXXXX").string();
    // mkstemp replaces the X characters inside path itself, so the reading and the unlink below
    // use the real file name.
    int fd = mkstemp(path.data());
    if (fd < 0) {
        pmcrash_populate_posix_error(error, errno, "Failed to create temporary path");
        return std::nullopt;
    }
    pmcrash_log_writer_t writer;
    pmcrash_log_writer_init(&writer, m_applicationIdentifier.c_str(), m_applicationVersion.c_str(),
        mapToAsyncSymbolicationStrategy(m_config.symbolicationStrategy()), true);
    // No signal was raised, so the record is made up: SIGTRAP, with the address this call returns
    // to as the fault address.
    pmcrash_signal_info_t signal { SIGTRAP, 2, reinterpret_cast<uint64_t>(__builtin_return_address(0)), nullptr };
    pmcrash_async_file_t file;
    pmcrash_async_file_init(&file, fd, kCrashLogLimit);
    vxos::installThreadSuspension();
    // An ordinary thread may ask the loader, so the list picks up libraries loaded meanwhile.
    refreshImageList();
    int result;
    // The calling thread has its own writer function. For another thread the state is passed as
    // null, as there is no signal context to take it from.
    if (thread == vxos::currentThreadId()) {
        result = pmcrash_log_writer_write_calling_thread(&writer, &imageList(), &file, &signal);
    } else {
        result = pmcrash_log_writer_write(&writer, thread, &imageList(), &file, &signal, nullptr);
    }
    // Closed before the file is read back, and also after a failed write, so the descriptor does
    // not leak.
    pmcrash_async_file_close(&file);
    std::optional<std::vector<uint8_t>> bytes;
    if (result != PMCRASH_ESUCCESS) {
        NSLog("Write failed with error %s", pmcrash_async_strerror(result));
        pmcrash_populate_error(error, PMCrashReporterErrorUnknown, "Failed to write the crash report to disk");
    } else {
        std::ifstream in(path, std::ios::binary);
        if (in)
            bytes = std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        else
            pmcrash_populate_error(error, PMCrashReporterErrorUnknown, "Unable to open live crash report for reading");
    }
    // Runs after success and failure alike, as does the unlink. A file that can't be deleted is
    // only logged, and the bytes are still returned.
    pmcrash_log_writer_free(&writer);
    if (unlink(path.c_str()) != 0)
        NSLog("Failure occured deleting live crash report: %s", std::strerror(errno));
    return bytes;
}

std::optional<std::vector<uint8_t>> HBRPMCrashReporter::generateLiveReportAndReturnError(Ref<NSError>* error)
{
    return generateLiveReportWithThread(vxos::currentThreadId(), error);
}
