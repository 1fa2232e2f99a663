/*
 * Collects facts about the process in advance and, at crash time, streams them with threads,
 * images, exception and signal into a size-limited file in the protobuf wire format. The init and
 * exception setters do the heap work; the write step then reads those strings and uses stack
 * buffers. Each message is produced by a body that runs first with a null file to measure itself
 * and then with the real one, so both passes must yield the same bytes. The same dry runs decide
 * how many frames, threads and images fit under the limit. Bytes pass through one buffered file
 * that also keeps the running total and CRC.
 */
#include "crashreporter/PMCrashLogWriter.h"

#include "crashreporter/PMCrashAsync.h"
#include "crashreporter/PMCrashFrameCursor.h"
#include "os/OSHost.h"
#include "os/OSThreads.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// ---- buffered file

void pmcrash_async_file_init(pmcrash_async_file_t* file, int fd, uint64_t limit)
{
    file->fd = fd;
    // A limit of 0 means no limit, here and in the budget of the report writer.
    file->limit = limit;
    file->total_bytes = 0;
    file->buflen = 0;
    file->refused = false;
    // The register is kept in its uninverted running form; the report writer inverts it once at
    // the end, which gives the same value as pmcrash_crc32 started from 0.
    file->crc = 0xFFFFFFFFu;
}

namespace {

// Bit by bit: no table to prepare, and a few hundred thousand steps for a large log.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

} // namespace

uint32_t pmcrash_crc32(uint32_t crc, const void* data, size_t length)
{
    // Inverting on the way in and out lets calls be chained: start with 0 and pass each result as
    // crc for the next piece of data.
    return ~crc32Update(~crc, data, length);
}

ssize_t pmcrash_writen(int fd, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped, and
        // a call interrupted by a signal is repeated. After a failure part of the data may already
        // be in the file.
        ssize_t written = write(fd, p, left);
        if (written <= 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(length);
}

bool pmcrash_async_file_write(pmcrash_async_file_t* file, const void* data, size_t length)
{
    // Once a write was refused, later ones are refused as well: appending after a gap would
    // leave a file that no longer decodes.
    if (file->refused)
        return false;
    // The limit counts bytes accepted, buffered ones included. A refused write leaves total_bytes
    // and crc as they were, so both still describe the bytes accepted before it.
    if (file->limit > 0 && file->total_bytes + length > file->limit) {
        file->refused = true;
        return false;
    }
    file->total_bytes += length;
    file->crc = crc32Update(file->crc, data, length);
    // The buffer is written out before the new data is placed, which keeps the bytes in order.
    if (file->buflen + length > sizeof(file->buffer)) {
        if (file->buflen > 0 && pmcrash_writen(file->fd, file->buffer, file->buflen) < 0)
            return false;
        file->buflen = 0;
    }
    // Data larger than the whole buffer bypasses it. The branch above has run in that case, so
    // nothing older is still waiting in the buffer.
    if (length > sizeof(file->buffer))
        return pmcrash_writen(file->fd, data, length) >= 0;
    pmcrash_memcpy(file->buffer + file->buflen, data, length);
    file->buflen += static_cast<uint32_t>(length);
    return true;
}

bool pmcrash_async_file_flush(pmcrash_async_file_t* file)
{
    if (file->buflen == 0)
        return true;
    if (pmcrash_writen(file->fd, file->buffer, file->buflen) < 0)
        return false;
    file->buflen = 0;
    return true;
}

bool pmcrash_async_file_close(pmcrash_async_file_t* file)
{
    bool flushed = pmcrash_async_file_flush(file);
    // The descriptor is closed even when the flush failed; the result is true only if both
    // succeeded.
    return close(file->fd) == 0 && flushed;
}

// ---- field encoder

namespace {

size_t varint(uint8_t* out, uint64_t value)
{
    size_t n = 0;
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC
    // 02. The do loop makes 0 take one byte, and a 64-bit value takes at most ten.
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out[n++] = byte;
    } while (value);
    return n;
}

size_t emit(pmcrash_async_file_t* file, const void* data, size_t length)
{
    // The length is returned with a null file and after a refused write too, so the sizes added up
    // by callers describe the encoding and not whether it was stored.
    if (file)
        pmcrash_async_file_write(file, data, length);
    return length;
}

} // namespace

// Encodes one field and returns its size; a null file only measures. `value` must point to the
// type that `type` implies: four bytes for the 32-bit kinds, enums and message lengths, eight for
// the 64-bit kinds, one for a bool, the characters themselves for a string and a pmcrash_bytes_t
// for bytes. An unknown type aborts.
size_t pmcrash_writer_pack(pmcrash_async_file_t* file, uint32_t field, int type, const void* value)
{
    int wire;
    switch (type) {
    case PMCRASH_INT32:
    case PMCRASH_SINT32:
    case PMCRASH_INT64:
    case PMCRASH_SINT64:
    case PMCRASH_UINT32:
    case PMCRASH_UINT64:
    case PMCRASH_BOOL:
    case PMCRASH_ENUM:
        wire = 0;
        break;
    case PMCRASH_SFIXED64:
    case PMCRASH_FIXED64:
    case PMCRASH_DOUBLE:
        wire = 1;
        break;
    case PMCRASH_STRING:
    case PMCRASH_BYTES:
    case PMCRASH_MESSAGE:
        wire = 2;
        break;
    case PMCRASH_SFIXED32:
    case PMCRASH_FIXED32:
    case PMCRASH_FLOAT:
        wire = 5;
        break;
    default:
        abort();
    }
    uint8_t head[32];
    // The tag joins field number and wire type: field 9 as a message gives 9 * 8 + 2 = 74, the
    // single byte 4A. A tag needs at most five bytes and a number ten, which fits in head.
    size_t n = varint(head, (uint64_t(field) << 3) | uint64_t(wire));
    switch (type) {
    case PMCRASH_INT32: {
        int32_t v;
        pmcrash_memcpy(&v, value, 4);
        // Widened with its sign, as the wire format asks for int32, so -1 takes ten bytes.
        n += varint(head + n, static_cast<uint64_t>(static_cast<int64_t>(v)));
        break;
    }
    case PMCRASH_SINT32: {
        int32_t v;
        pmcrash_memcpy(&v, value, 4);
        // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The right
        // shift spreads the sign over all bits.
        n += varint(head + n, (uint32_t(v) << 1) ^ uint32_t(v >> 31));
        break;
    }
    case PMCRASH_SINT64: {
        int64_t v;
        pmcrash_memcpy(&v, value, 8);
        n += varint(head + n, (uint64_t(v) << 1) ^ uint64_t(v >> 63));
        break;
    }
    case PMCRASH_INT64:
    case PMCRASH_UINT64: {
        uint64_t v;
        pmcrash_memcpy(&v, value, 8);
        n += varint(head + n, v);
        break;
    }
    case PMCRASH_UINT32:
    case PMCRASH_ENUM:
    // For a message only the tag and the length are written here; the caller must follow with
    // exactly that many body bytes.
    case PMCRASH_MESSAGE: {
        uint32_t v;
        pmcrash_memcpy(&v, value, 4);
        n += varint(head + n, v);
        break;
    }
    case PMCRASH_BOOL:
        head[n++] = *static_cast<const uint8_t*>(value) ? 1 : 0;
        break;
    case PMCRASH_SFIXED32:
    case PMCRASH_FIXED32:
    case PMCRASH_FLOAT:
        pmcrash_memcpy(head + n, value, 4); // little-endian host
        n += 4;
        break;
    case PMCRASH_SFIXED64:
    case PMCRASH_FIXED64:
    case PMCRASH_DOUBLE:
        pmcrash_memcpy(head + n, value, 8);
        n += 8;
        break;
    case PMCRASH_STRING: {
        const char* s = static_cast<const char*>(value);
        // The terminating null is not part of the field. Header and text are emitted separately
        // because the text can be longer than head.
        size_t length = pmcrash_strlen(s);
        n += varint(head + n, length);
        emit(file, head, n);
        return n + emit(file, s, length);
    }
    case PMCRASH_BYTES: {
        const auto* bytes = static_cast<const pmcrash_bytes_t*>(value);
        n += varint(head + n, bytes->length);
        emit(file, head, n);
        return n + emit(file, bytes->data, bytes->length);
    }
    }
    return emit(file, head, n);
}

// ---- signal names

const char* pmcrash_signal_name(int signal)
{
    // The numbers are literals in the BSD numbering, where 10 is SIGBUS, and not the host's
    // macros, so signo must arrive in that numbering. The first matching row wins, which makes 6
    // SIGABRT and leaves the SIGIOT row unreached.
    static const struct {
        int signal;
        const char* name;
    } kNames[] = { { 1, "SIGHUP" }, { 2, "SIGINT" }, { 3, "SIGQUIT" }, { 4, "SIGILL" }, { 5, "SIGTRAP" },
        { 6, "SIGABRT" }, { 6, "SIGIOT" }, { 7, "SIGEMT" }, { 8, "SIGFPE" }, { 9, "SIGKILL" }, { 10, "SIGBUS" },
        { 11, "SIGSEGV" }, { 12, "SIGSYS" }, { 13, "SIGPIPE" }, { 14, "SIGALRM" }, { 15, "SIGTERM" }, { 16, "SIGURG" },
        { 17, "SIGSTOP" }, { 18, "SIGTSTP" }, { 19, "SIGCONT" }, { 20, "SIGCHLD" }, { 21, "SIGTTIN" },
        { 22, "SIGTTOU" }, { 23, "SIGIO" }, { 24, "SIGXCPU" }, { 25, "SIGXFSZ" }, { 26, "SIGVTALRM" },
        { 27, "SIGPROF" }, { 28, "SIGWINCH" }, { 29, "SIGINFO" }, { 30, "SIGUSR1" }, { 31, "SIGUSR2" } };
    for (const auto& row : kNames) {
        if (row.signal == signal)
            return row.name;
    }
    return nullptr;
}

const char* pmcrash_signal_code_name(int signal, int code)
{
    // A code has meaning only together with its signal: 1 is ILL_ILLOPC for signal 4 but
    // SEGV_MAPERR for 11. A pair without a row gives null, and packSignal then prints the code as
    // a number.
    static const struct {
        int signal;
        int code;
        const char* name;
    } kCodes[] = { { 4, 0, "ILL_NOOP" }, { 4, 1, "ILL_ILLOPC" }, { 4, 2, "ILL_ILLTRP" }, { 4, 3, "ILL_PRVOPC" },
        { 4, 4, "ILL_ILLOPN" }, { 4, 5, "ILL_ILLADR" }, { 4, 6, "ILL_PRVREG" }, { 4, 7, "ILL_COPROC" },
        { 4, 8, "ILL_BADSTK" }, { 8, 0, "FPE_NOOP" }, { 8, 1, "FPE_FLTDIV" }, { 8, 2, "FPE_FLTOVF" },
        { 8, 3, "FPE_FLTUND" }, { 8, 4, "FPE_FLTRES" }, { 8, 5, "FPE_FLTINV" }, { 8, 6, "FPE_FLTSUB" },
        { 8, 7, "FPE_INTDIV" }, { 8, 8, "FPE_INTOVF" }, { 11, 0, "SEGV_NOOP" }, { 11, 1, "SEGV_MAPERR" },
        { 11, 2, "SEGV_ACCERR" }, { 10, 0, "BUS_NOOP" }, { 10, 1, "BUS_ADRALN" }, { 10, 2, "BUS_ADRERR" },
        { 10, 3, "BUS_OBJERR" }, { 5, 1, "TRAP_BRKPT" }, { 5, 2, "TRAP_TRACE" }, { 6, 0, "#0" } };
    for (const auto& row : kCodes) {
        if (row.signal == signal && row.code == code)
            return row.name;
    }
    return nullptr;
}

// ---- writer state

namespace {

char* copyString(const std::string& s)
{
    return strdup(s.c_str());
}

// Fills a UUID, so `length` must be at least 9 for the two layout bytes set at the end.
void fillRandom(uint8_t* bytes, size_t length)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && read(fd, bytes, length) == static_cast<ssize_t>(length);
    if (fd >= 0)
        close(fd);
    if (!ok) {
        // Fallback when the device cannot be opened or gives too few bytes: a linear congruential
        // generator seeded from time and process id. Its top byte is taken because the low bits of
        // such a generator repeat with short periods.
        uint64_t seed = static_cast<uint64_t>(time(nullptr)) ^ static_cast<uint64_t>(getpid()) << 32;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            bytes[i] = static_cast<uint8_t>(seed >> 56);
        }
    }
    // RFC 4122 version 4 layout.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    // The top two bits become 10, so FF turns into BF; the version step before it turns AB into
    // 4B.
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
}

} // namespace

// Runs ahead of a crash, since it allocates and queries the system. The strings belong to the
// writer until pmcrash_log_writer_free.
int pmcrash_log_writer_init(
    pmcrash_log_writer_t* writer, const char* identifier, const char* version, uint32_t strategy, bool userRequested)
{
    // Clearing first leaves every string null until it is set, so the writer can be freed after an
    // early return. It also overwrites old pointers, so a writer already in use must be freed
    // before it is initialised again.
    std::memset(writer, 0, sizeof(*writer));
    writer->symbol_strategy = strategy;
    writer->user_requested = userRequested;
    fillRandom(writer->uuid, sizeof(writer->uuid));
    writer->app_identifier = strdup(identifier ? identifier : "");
    writer->app_version = strdup(version ? version : "");

    auto process = vxos::processRecord(getpid());
    // The identifier and version are already allocated at this point, so the writer still has to
    // be freed after this error.
    if (!process)
        return PMCRASH_EINVAL;
    writer->process_id = process->processID;
    writer->process_name = copyString(process->name);
    writer->start_time = process->startSeconds;
    std::string path = vxos::executablePath();
    // An empty path stays null, and the report then omits the field; the kernel release and a
    // parent that cannot be looked up are treated the same way.
    if (!path.empty())
        writer->process_path = copyString(path);
    writer->parent_process_id = process->parentProcessID;
    if (auto parent = vxos::processRecord(process->parentProcessID))
        writer->parent_process_name = copyString(parent->name);

    writer->machine_model = copyString(vxos::machineModel());
    writer->cpu_type = PMCRASH_CPU_X86_64;
    writer->cpu_subtype = 3;
    writer->physical_cpus = vxos::physicalProcessorCount();
    writer->logical_cpus = vxos::logicalProcessorCount();
    writer->native = true;
    std::string build = vxos::kernelRelease();
    if (!build.empty())
        writer->os_build = copyString(build);
    writer->system_version = copyString(vxos::systemVersion());
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return PMCRASH_ESUCCESS;
}

void pmcrash_log_writer_set_exception(
    pmcrash_log_writer_t* writer, const char* name, const char* reason, const uint64_t* addresses, uint32_t count)
{
    // An exception can be recorded once per writer; a second call aborts unless
    // pmcrash_log_writer_free has cleared the flag in between.
    if (writer->uncaught_exception.has_exception) {
        fprintf(stderr, "pmcrash: assertion failed: writer->uncaught_exception.has_exception == false\n");
        abort();
    }
    writer->uncaught_exception.has_exception = true;
    writer->uncaught_exception.name = strdup(name ? name : "");
    writer->uncaught_exception.reason = strdup(reason ? reason : "");
    if (count > 0) {
        writer->uncaught_exception.addresses = static_cast<uint64_t*>(calloc(count, sizeof(uint64_t)));
        // If the allocation fails the count stays 0, so the exception is reported with its name
        // and reason but without frames.
        if (writer->uncaught_exception.addresses) {
            for (uint32_t i = 0; i < count; ++i)
                writer->uncaught_exception.addresses[i] = addresses[i];
            writer->uncaught_exception.address_count = count;
        }
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int pmcrash_log_writer_close(pmcrash_log_writer_t*)
{
    return PMCRASH_ESUCCESS;
}

void pmcrash_log_writer_free(pmcrash_log_writer_t* writer)
{
    // Each heap string that init or set_exception stores must be listed here, or it leaks. Nulling
    // the pointers afterwards lets a second call pass over them.
    char** strings[] = { &writer->system_version, &writer->os_build, &writer->machine_model, &writer->app_identifier,
        &writer->app_version, &writer->process_name, &writer->process_path, &writer->parent_process_name,
        &writer->uncaught_exception.name, &writer->uncaught_exception.reason };
    for (char** s : strings) {
        free(*s);
        *s = nullptr;
    }
    free(writer->uncaught_exception.addresses);
    writer->uncaught_exception.addresses = nullptr;
    writer->uncaught_exception.address_count = 0;
    writer->uncaught_exception.has_exception = false;
}

// ---- report writing (signal-safe from here on)

namespace {

using File = pmcrash_async_file_t;

// Writes a sub-message: its length by a dry run of `body`, then tag and length, then the body.
template <typename Body> size_t packMessage(File* file, uint32_t field, Body&& body)
{
    // A body of three bytes in field 4 is written as 22 03 and the body, and 5 is returned. The
    // body must have no lasting side effects and must not depend on anything that changes between
    // the passes, or the length already written would be wrong.
    uint32_t length = static_cast<uint32_t>(body(nullptr));
    size_t n = pmcrash_writer_pack(file, field, PMCRASH_MESSAGE, &length);
    if (file)
        body(file);
    return n + length;
}

size_t packString(File* file, uint32_t field, const char* s)
{
    return pmcrash_writer_pack(file, field, PMCRASH_STRING, s);
}
size_t packU64(File* file, uint32_t field, uint64_t v)
{
    return pmcrash_writer_pack(file, field, PMCRASH_UINT64, &v);
}
size_t packU32(File* file, uint32_t field, uint32_t v)
{
    return pmcrash_writer_pack(file, field, PMCRASH_UINT32, &v);
}
size_t packI64(File* file, uint32_t field, int64_t v)
{
    return pmcrash_writer_pack(file, field, PMCRASH_INT64, &v);
}
size_t packEnum(File* file, uint32_t field, uint32_t v)
{
    return pmcrash_writer_pack(file, field, PMCRASH_ENUM, &v);
}
size_t packBool(File* file, uint32_t field, bool v)
{
    uint8_t b = v ? 1 : 0;
    return pmcrash_writer_pack(file, field, PMCRASH_BOOL, &b);
}

// Receives the result of a symbol lookup on the caller's stack, so no allocation is needed; names
// are cut to 255 characters.
struct SymbolFound {
    bool found;
    uint64_t start;
    char name[256];
};

void symbolCallback(uint64_t start, const char* name, void* context)
{
    auto* found = static_cast<SymbolFound*>(context);
    found->found = true;
    found->start = start;
    size_t i = 0;
    for (; name[i] != '\0' && i < sizeof(found->name) - 1; ++i)
        found->name[i] = name[i];
    found->name[i] = '\0';
}

struct WriteContext {
    pmcrash_log_writer_t* writer;
    pmcrash_image_list_t* images;
};

size_t packFrame(File* file, uint32_t field, const WriteContext& ctx, uint64_t pc)
{
    SymbolFound symbol {};
    // The lookup is done once, outside the message body, so the measuring and writing passes share
    // its result. A pc outside the listed images, or a null image list, gives a frame with just
    // its pc.
    if (ctx.writer->symbol_strategy != 0 && ctx.images) {
        if (pmcrash_image_t* image = pmcrash_image_list_image_for_address(ctx.images, pc)) {
            // Symbol tables (strategy bit 1) are the dynamic symbols of ELF images; the runtime
            // metadata of strategy bit 2 has no counterpart in ELF images.
            if (ctx.writer->symbol_strategy & 1)
                vxos::elfFindSymbol(&image->elf, pc, symbolCallback, &symbol);
        }
    }
    return packMessage(file, field, [&](File* f) {
        size_t n = packU64(f, 3, pc);
        if (symbol.found) {
            n += packMessage(
                f, 6, [&](File* g) { return packString(g, 1, symbol.name) + packU64(g, 2, symbol.start); });
        }
        return n;
    });
}

// One thread; at most `frameCap` frames.
size_t packThread(File* file, const WriteContext& ctx, uint32_t number, bool crashed,
    const pmcrash_thread_state_t* state, uint32_t frameCap)
{
    // The stack is walked again in every pass, so it must stay unchanged between them. The other
    // threads are suspended for this, and their states are filled only if that worked.
    return packMessage(file, 3, [&](File* f) {
        size_t n = packU32(f, 1, number) + packBool(f, 3, crashed);
        // Without registers there is nothing to walk, and the thread is reported by number and
        // crashed flag alone.
        if (!state)
            return n;
        pmcrash_frame_cursor_t cursor;
        if (pmcrash_frame_cursor_init(&cursor, state, ctx.images) != PMCRASH_FRAME_ESUCCESS)
            return n;
        // The cursor has to be advanced once before the first frame can be read.
        if (pmcrash_frame_cursor_next(&cursor) != PMCRASH_FRAME_ESUCCESS)
            return n;
        // Registers are read here while the cursor is on the first frame, because frames further
        // up may lack values for many of them. One that cannot be read is listed as 0.
        if (crashed) {
            int count = pmcrash_frame_cursor_get_regcount(&cursor);
            for (int i = 0; i < count; ++i) {
                uint64_t value = 0;
                if (pmcrash_frame_cursor_get_reg(&cursor, i, &value) != PMCRASH_FRAME_ESUCCESS)
                    value = 0;
                const char* name = pmcrash_frame_cursor_get_regname(&cursor, i);
                n += packMessage(f, 4, [&](File* g) { return packString(g, 1, name) + packU64(g, 2, value); });
            }
        }
        // With a cap of 0 no frames are written, but the registers above still are, which gives
        // the smallest form of the crashed thread.
        for (uint32_t index = 0; index < frameCap && index < PMCRASH_MAX_FRAMES; ++index) {
            uint64_t pc;
            if (pmcrash_frame_cursor_get_reg(&cursor, PMCRASH_REG_IP, &pc) != PMCRASH_FRAME_ESUCCESS)
                break;
            n += packFrame(f, 2, ctx, pc);
            if (pmcrash_frame_cursor_next(&cursor) != PMCRASH_FRAME_ESUCCESS)
                break;
        }
        pmcrash_frame_cursor_free(&cursor);
        return n;
    });
}

size_t packImage(File* file, const pmcrash_image_t* image)
{
    return packMessage(file, 4, [&](File* f) {
        // C++ leaves the order of these calls open. Each field carries its own number and the sum
        // is the same in any order, so the measured length still holds.
        size_t n = packU64(f, 2, image->elf.textSize) + packU64(f, 1, image->elf.headerAddress)
            + packString(f, 3, image->path);
        // An image without a build id gets no such field. The bytes struct only points into the
        // image record, so nothing is copied.
        if (image->elf.buildIdLength > 0) {
            pmcrash_bytes_t uuid { image->elf.buildIdLength, image->elf.buildId };
            n += pmcrash_writer_pack(f, 4, PMCRASH_BYTES, &uuid);
        }
        n += packMessage(f, 5, [&](File* g) {
            return packEnum(g, 1, 1) + packU64(g, 2, static_cast<uint32_t>(image->elf.cpuType))
                + packU64(g, 3, static_cast<uint32_t>(image->elf.cpuSubtype));
        });
        return n;
    });
}

size_t packException(File* file, const WriteContext& ctx)
{
    const auto& exception = ctx.writer->uncaught_exception;
    return packMessage(file, 5, [&](File* f) {
        size_t n = packString(f, 1, exception.name) + packString(f, 2, exception.reason);
        // The addresses come from set_exception and get symbols like thread frames, capped at the
        // same maximum.
        for (uint32_t i = 0; i < exception.address_count && i < PMCRASH_MAX_FRAMES; ++i)
            n += packFrame(f, 3, ctx, exception.addresses[i]);
        return n;
    });
}

void formatNumber(char* out, size_t size, int value)
{
    // "#%d" into a buffer of `size` bytes, cut to fit.
    char digits[16];
    int count = 0;
    // Negating as unsigned also handles the smallest int, whose magnitude 2147483648 does not fit
    // in an int.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t at = 0;
    auto put = [&](char c) {
        // One byte is held back for the terminator, so `size` must be at least 1. In ten bytes, 42
        // gives #42 and -123456789 is cut to #-1234567.
        if (at + 1 < size)
            out[at++] = c;
    };
    put('#');
    if (value < 0)
        put('-');
    while (count > 0)
        put(digits[--count]);
    out[at] = '\0';
}

size_t packSignal(File* file, const pmcrash_signal_info_t* signal)
{
    return packMessage(file, 6, [&](File* f) {
        // The buffers live as long as one run of the body, because name and code may point into
        // them until the fields are packed.
        char nameBuffer[10];
        char codeBuffer[10];
        const char* name = pmcrash_signal_name(signal->signo);
        if (!name) {
            formatNumber(nameBuffer, sizeof(nameBuffer), signal->signo);
            name = nameBuffer;
        }
        const char* code = pmcrash_signal_code_name(signal->signo, signal->code);
        if (!code) {
            formatNumber(codeBuffer, sizeof(codeBuffer), signal->code);
            code = codeBuffer;
        }
        size_t n = packString(f, 1, name) + packString(f, 2, code) + packU64(f, 3, signal->address);
        // The mach part is optional and may be null, while `signal` itself must be valid.
        if (signal->mach) {
            n += packMessage(f, 4, [&](File* g) {
                size_t m = packU64(g, 1, static_cast<uint64_t>(static_cast<int64_t>(signal->mach->type)));
                for (uint32_t i = 0; i < signal->mach->code_count; ++i)
                    m += packU64(g, 2, signal->mach->codes[i]);
                return m;
            });
        }
        return n;
    });
}

struct ThreadEntry {
    pid_t tid;
    bool hasState;
    pmcrash_thread_state_t state;
};

} // namespace

// Writes the report in order: magic, fixed sections, threads, images, exception, signal, check.
// The last bytes may remain in the file's buffer until the caller flushes or closes it, and the
// returned success does not tell whether writes were accepted.
int pmcrash_log_writer_write(pmcrash_log_writer_t* writer, pid_t crashedThread, pmcrash_image_list_t* images,
    File* file, const pmcrash_signal_info_t* signal, const pmcrash_thread_state_t* currentState)
{
    pid_t tids[vxos::kMaxThreads];
    int threadCount = vxos::listThreads(tids, vxos::kMaxThreads);
    // If the threads cannot be listed, the report is still written, without a thread section.
    if (threadCount < 0)
        threadCount = 0;
    pid_t self = vxos::currentThreadId();
    // From here until the resume, nothing may wait for a lock that a stopped thread could hold,
    // which rules out malloc and buffered stdio.
    bool suspended = vxos::suspendThreads(tids, threadCount);

    WriteContext ctx { writer, images };
    // The mark covers every image walk below, including the lookups made for each frame.
    if (images)
        pmcrash_image_list_set_reading(images, true);

    static const char kMagic[8] = { 'p', 'm', 'c', 'r', 'a', 's', 'h', 2 };
    // Written without a tag, but it goes through the same call as the fields, so it counts towards
    // the limit and the CRC.
    pmcrash_async_file_write(file, kMagic, sizeof(kMagic));

    packMessage(file, 9, [&](File* f) {
        pmcrash_bytes_t uuid { 16, writer->uuid };
        return packBool(f, 1, writer->user_requested) + pmcrash_writer_pack(f, 2, PMCRASH_BYTES, &uuid);
    });
    // Read once: the dry run and the write must produce the same bytes.
    time_t now = time(nullptr);
    int64_t timestamp = now == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(now);
    packMessage(file, 1, [&](File* f) {
        size_t n = packEnum(f, 1, 1) + packString(f, 2, writer->system_version ? writer->system_version : "");
        if (writer->os_build)
            n += packString(f, 5, writer->os_build);
        return n + packEnum(f, 3, 1) + packI64(f, 4, timestamp);
    });
    packMessage(file, 8, [&](File* f) {
        size_t n = 0;
        if (writer->machine_model)
            n += packString(f, 1, writer->machine_model);
        n += packMessage(f, 2, [&](File* g) {
            return packEnum(g, 1, 1) + packU64(g, 2, static_cast<uint64_t>(writer->cpu_type))
                + packU64(g, 3, static_cast<uint64_t>(writer->cpu_subtype));
        });
        return n + packU32(f, 3, writer->physical_cpus) + packU32(f, 4, writer->logical_cpus);
    });
    packMessage(file, 2, [&](File* f) {
        return packString(f, 1, writer->app_identifier ? writer->app_identifier : "")
            + packString(f, 2, writer->app_version ? writer->app_version : "");
    });
    packMessage(file, 7, [&](File* f) {
        size_t n = 0;
        if (writer->process_name)
            n += packString(f, 1, writer->process_name);
        n += packU32(f, 2, static_cast<uint32_t>(writer->process_id));
        if (writer->process_path)
            n += packString(f, 3, writer->process_path);
        if (writer->parent_process_name)
            n += packString(f, 4, writer->parent_process_name);
        n += packU32(f, 5, static_cast<uint32_t>(writer->parent_process_id)) + packBool(f, 6, writer->native)
            + packU64(f, 7, static_cast<uint64_t>(writer->start_time));
        return n;
    });

    // What must follow the threads and images, so it is kept out of their budget: the exception,
    // the signal and the check.
    constexpr size_t kCheckBytes = 5;
    // Dry runs give the exact sizes of the exception and signal; the five check bytes are one
    // marker and four of CRC.
    size_t tail = (writer->uncaught_exception.has_exception ? packException(nullptr, ctx) : 0)
        + packSignal(nullptr, signal) + kCheckBytes;
    size_t imagesSize = 0;
    if (images) {
        for (auto* image = pmcrash_image_list_next(images, nullptr); image;
             image = pmcrash_image_list_next(images, image))
            imagesSize += packImage(nullptr, image);
    }
    auto remaining = [&]() -> uint64_t {
        if (file->limit == 0)
            return UINT64_MAX;
        // With a limit of 1000, 300 bytes written and a tail of 200, 500 remain. When the tail no
        // longer fits the result is 0, which keeps the subtraction from wrapping.
        uint64_t used = file->total_bytes + tail;
        return used >= file->limit ? 0 : file->limit - used;
    };
    // Measured once, before any thread is written. With 10000 bytes available, images needing 8000
    // reserve 5000 and those needing 3000 reserve 3000, leaving threads 5000 or 7000.
    uint64_t available = remaining();
    // Threads may take the room the images leave, but at least half of what is available, so
    // that both sections keep their first entries.
    uint64_t imageReserve = available == UINT64_MAX ? 0 : (imagesSize < available / 2 ? imagesSize : available / 2);

    uint32_t number = 0;
    for (int i = 0; i < threadCount; ++i) {
        pid_t tid = tids[i];
        ThreadEntry entry { tid, false, {} };
        if (tid == self) {
            // The running thread's registers come from the caller. Without them it is left out and
            // uses up no number, since numbers count the threads written.
            if (!currentState)
                continue;
            entry.hasState = true;
            pmcrash_thread_state_copy(&entry.state, currentState);
        } else {
            uint64_t registers[vxos::kX86RegisterCount];
            // A thread whose registers cannot be read is still written, as a bare entry.
            if (suspended && vxos::suspendedThreadRegisters(tid, registers)) {
                entry.hasState = true;
                pmcrash_thread_state_from_x86_registers(&entry.state, registers);
            }
        }
        bool crashed = tid == crashedThread;
        // Asked again for each thread, because every thread written uses up part of the budget.
        uint64_t room = remaining();
        room = room > imageReserve ? room - imageReserve : 0;
        uint32_t cap = PMCRASH_MAX_FRAMES;
        size_t size = packThread(nullptr, ctx, number, crashed, entry.hasState ? &entry.state : nullptr, cap);
        // Too big: drop trailing frames, halving until the thread fits.
        while (size > room && cap > 0) {
            // Integer halving reaches 0, as in 5, 2, 1, 0, so the loop ends with the thread's
            // frameless form as the last attempt.
            cap /= 2;
            size = packThread(nullptr, ctx, number, crashed, entry.hasState ? &entry.state : nullptr, cap);
        }
        if (size > room)
            break; // no room for even the bare thread: drop it and the rest
        packThread(file, ctx, number, crashed, entry.hasState ? &entry.state : nullptr, cap);
        ++number;
    }

    if (images) {
        for (auto* image = pmcrash_image_list_next(images, nullptr); image;
             image = pmcrash_image_list_next(images, image)) {
            // The reserve is not applied here, so images may also use room the threads left over.
            // The first image that does not fit ends the section.
            if (packImage(nullptr, image) > remaining())
                break;
            packImage(file, image);
        }
    }
    // The exception and signal need no size test here, as their bytes were held back from the
    // budget through tail.
    if (writer->uncaught_exception.has_exception)
        packException(file, ctx);
    packSignal(file, signal);
    // The check: its marker, then the CRC-32 of every byte before it.
    static const uint8_t kCheckMarker = 0x07;
    // The marker's low three bits are 7, a wire type the field encoder does not produce, so it
    // differs from every tag written above.
    pmcrash_async_file_write(file, &kCheckMarker, 1);
    // Taken after the marker and before the check bytes, which would themselves change file->crc.
    // The value is stored lowest byte first: 12345678 in hex becomes 78 56 34 12.
    uint32_t crc = ~file->crc;
    const uint8_t check[4] = { uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24) };
    pmcrash_async_file_write(file, check, sizeof(check));

    // The image walks are over, so the mark is dropped before the other threads run again.
    if (images)
        pmcrash_image_list_set_reading(images, false);
    if (suspended)
        vxos::resumeThreads();
    return PMCRASH_ESUCCESS;
}
