/*
 * Decodes the bytes of a crash log into a tree of model objects. initWithData checks an 8-byte
 * header, and for version 2 a closing checksum, then unpacks the message and walks its sections in
 * a fixed order, stopping at the first one it cannot accept. The extract helpers build the nested
 * parts; on failure they fill the error themselves, so their callers only pass the empty result
 * on. The unpacked message lives only during the call, so the models take copies of its texts and
 * bytes. The finished report then answers UUID and address lookups.
 */
#include "crashreporter/HBRPMCrashReport.h"

#include "crashreporter/PMCrashLogWriter.h"
#include "crashreporter/PMCrashReporterError.h"
#include "crashreporter/pmcrash.pb-c.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Message = Pmcrash__CrashReport;

// Lets a unique_ptr free the unpacked message on each early return. The null allocator selects
// protobuf-c's default one and has to match the allocator given to unpack.
struct MessageDeleter {
    void operator()(Message* message) const { pmcrash__crash_report__free_unpacked(message, nullptr); }
};

// Fails with code 2 and `text`; returns null so callers can `return fail(...)`.
std::nullptr_t fail(Ref<NSError>* error, const std::string& text)
{
    pmcrash_populate_error(error, PMCrashReporterErrorCrashReportInvalid, text);
    return nullptr;
}

// An enum field as read from the wire holds whatever number was sent. A value the format does not
// define reads as the field's "unknown" value, as an unknown enum value does in the format's own
// rules, so later code only ever sees defined values.
// The field is read as its raw integer: loading an enum object that holds a number outside its
// enumerators is undefined, and the decoder stores whatever number the log carries.
template <typename Enum> int32_t knownEnumValue(const Enum& field, int32_t highest, int32_t unknown)
{
    // The memcpy below copies four bytes out of the field; a narrower enum would make it read past
    // the field, a wider one would be copied in part.
    static_assert(sizeof(Enum) == sizeof(int32_t), "the decoder stores enums as 32-bit integers");
    int32_t value;
    std::memcpy(&value, &field, sizeof(value));
    // Treats every number from 0 to `highest` as defined, so it suits only enums without gaps in
    // that range. With `highest` 2, a field holding 2 is kept, while 3 and -1 both become
    // `unknown`.
    return value >= 0 && value <= highest ? value : unknown;
}

// Keeps absent and empty apart: a null pointer gives nullopt, an empty text stays a present, empty
// string. Building a std::string straight from a null pointer would be undefined.
std::optional<std::string> optionalString(const char* s)
{
    return s ? std::optional<std::string>(s) : std::nullopt;
}

// Processor sections are optional for the callers, which test the pointer before calling. Null
// coming back therefore means a failure, not an absent section.
Ref<HBRPMCrashReportProcessorInfo> extractProcessorInfo(
    const Pmcrash__CrashReport__Processor* processor, Ref<NSError>* error)
{
    if (!processor)
        return fail(error, "Crash report is missing processor info section");
    // Only the encoding is reduced to defined values; type and subtype pass through as sent, even
    // when the encoding turns out unknown.
    int32_t encoding
        = knownEnumValue(processor->encoding, PMCRASH__CRASH_REPORT__PROCESSOR__TYPE_ENCODING__TYPE_ENCODING_MACH,
            PMCRASH__CRASH_REPORT__PROCESSOR__TYPE_ENCODING__TYPE_ENCODING_UNKNOWN);
    return std::make_shared<HBRPMCrashReportProcessorInfo>(encoding, processor->type, processor->subtype);
}

// Only a missing symbol is an error. A symbol without a name gets an empty one, and one without an
// end address gets 0, so 0 there means "not known".
Ref<HBRPMCrashReportSymbolInfo> extractSymbolInfo(const Pmcrash__CrashReport__Symbol* symbol, Ref<NSError>* error)
{
    if (!symbol)
        return fail(error, "Crash report is missing symbol information");
    return std::make_shared<HBRPMCrashReportSymbolInfo>(
        symbol->name ? symbol->name : "", symbol->start_address, symbol->has_end_address ? symbol->end_address : 0);
}

// A frame without a symbol is valid and keeps a null symbol. That is why frame->symbol is tested
// first: after the call, null can only mean that the symbol failed to decode.
Ref<HBRPMCrashReportStackFrameInfo> extractStackFrameInfo(
    const Pmcrash__CrashReport__Thread__StackFrame* frame, Ref<NSError>* error)
{
    if (!frame)
        return fail(error, "Crash report is missing stack frame information");
    Ref<HBRPMCrashReportSymbolInfo> symbol;
    if (frame->symbol) {
        symbol = extractSymbolInfo(frame->symbol, error);
        if (!symbol)
            return nullptr;
    }
    return std::make_shared<HBRPMCrashReportStackFrameInfo>(frame->pc, symbol);
}

// All or nothing: one bad frame discards the whole list. A count of 0 yields an empty list inside
// a filled optional, so callers can tell "no frames" from a failure, which is nullopt.
std::optional<HBRPMCrashReportFrames> extractFrames(
    Pmcrash__CrashReport__Thread__StackFrame** frames, size_t count, Ref<NSError>* error)
{
    HBRPMCrashReportFrames result;
    for (size_t i = 0; i < count; ++i) {
        auto frame = extractStackFrameInfo(frames[i], error);
        if (!frame)
            return std::nullopt;
        result.push_back(frame);
    }
    return result;
}

} // namespace

Ref<HBRPMCrashReport> HBRPMCrashReport::initWithData(const std::vector<uint8_t>& data, Ref<NSError>* error)
{
    // The header takes bytes 0 to 7 and at least one more must follow. This also keeps the header
    // reads below within bounds.
    if (data.size() <= 8)
        return fail(error, "Could not decode truncated crash log");
    // Compares seven bytes, without the literal's terminating null, because the eighth byte holds
    // the format version.
    if (std::memcmp(data.data(), "pmcrash", 7) != 0)
        return fail(error, "Could not decode invalid crash log header");
    // One past the last message byte; version 2 moves it back over the trailer.
    size_t end = data.size();
    // Version 2 needs at least 13 bytes, 8 of header and 5 of trailer. Without that test a 9-byte
    // log would have its marker looked up at index 4, inside the header, and the message length
    // computed further down would wrap around.
    if (data[7] == 2) {
        // The log ends with its check: a marker byte and the CRC-32 of every byte before it.
        if (end < 8 + 5 || data[end - 5] != 0x07)
            return fail(error, "Could not decode damaged crash log");
        // The checksum is stored lowest byte first: 78 56 34 12 reads as 0x12345678. Widening to
        // uint32_t before the shift keeps a top byte of 0x80 or more out of the sign bit of an
        // int.
        uint32_t stored = uint32_t(data[end - 4]) | uint32_t(data[end - 3]) << 8 | uint32_t(data[end - 2]) << 16
            | uint32_t(data[end - 1]) << 24;
        // The sum covers header, message and marker, leaving out only its own four bytes. In a
        // 20-byte log it runs over bytes 0 to 15 and is stored in 16 to 19.
        if (pmcrash_crc32(0, data.data(), end - 4) != stored)
            return fail(error, "Could not decode damaged crash log");
        // Drops marker and checksum so the decoder does not read them as message fields. For the
        // 20-byte log this leaves bytes 8 to 14.
        end -= 5;
    } else if (data[7] != 1) {
        // Version 1 has no trailer and goes on with `end` at the full size; other versions stop
        // here. The byte is promoted to int, which is what %d expects.
        char text[128];
        std::snprintf(text, sizeof(text), "Could not decode unsupported crash report version: %d", data[7]);
        return fail(error, text);
    }
    // Unpacking starts after the header, hence the 8 taken off both length and start. The decoder
    // returns null for malformed input.
    std::unique_ptr<Message, MessageDeleter> message(pmcrash__crash_report__unpack(nullptr, end - 8, data.data() + 8));
    if (!message)
        return fail(error, "An unknown error occured decoding the crash report");

    // Filled section by section but returned only at the very end, so a later failure drops the
    // partly built report with its last reference.
    auto report = std::make_shared<HBRPMCrashReport>();
    if (message->report_info && message->report_info->has_uuid) {
        // A report without a UUID is accepted, one with a UUID of another length is not: the copy
        // below always reads 16 bytes, and a shorter field would be read past its end.
        if (message->report_info->uuid.len != 16) {
            pmcrash_populate_error(
                error, PMCrashReporterErrorCrashReportInvalid, "Report UUID value is not a standard 16 bytes");
            return nullptr;
        }
        std::array<uint8_t, 16> uuid;
        std::memcpy(uuid.data(), message->report_info->uuid.data, 16);
        report->m_uuid = uuid;
    }

    // System information (required).
    const auto* system = message->system_info;
    if (!system)
        return fail(error, "Crash report is missing System Information section");
    if (!system->os_version)
        return fail(error, "Crash report is missing System Information OS version field");
    // A time of 0 counts as "not given" here, so the report does not show the start of 1970 as its
    // date.
    std::optional<double> timestamp;
    if (system->timestamp != 0)
        timestamp = static_cast<double>(system->timestamp);
    // The unknown value is also the highest one accepted, so larger and negative numbers all
    // collapse into it. The architecture below is handled the same way.
    int32_t operatingSystem
        = knownEnumValue(system->operating_system, PMCRASH__CRASH_REPORT__SYSTEM_INFO__OPERATING_SYSTEM__OS_UNKNOWN,
            PMCRASH__CRASH_REPORT__SYSTEM_INFO__OPERATING_SYSTEM__OS_UNKNOWN);
    int32_t architecture = knownEnumValue(
        system->architecture, PMCRASH__ARCHITECTURE__ARCHITECTURE_UNKNOWN, PMCRASH__ARCHITECTURE__ARCHITECTURE_UNKNOWN);
    report->m_systemInfo = std::make_shared<HBRPMCrashReportSystemInfo>(
        operatingSystem, system->os_version, optionalString(system->os_build), architecture, timestamp);

    // Machine information (optional section).
    if (const auto* machine = message->machine_info) {
        // Stays null when the machine section names no processor; a processor that is present but
        // fails to decode rejects the whole report.
        Ref<HBRPMCrashReportProcessorInfo> processor;
        if (machine->processor) {
            processor = extractProcessorInfo(machine->processor, error);
            if (!processor)
                return nullptr;
        }
        report->m_machineInfo = std::make_shared<HBRPMCrashReportMachineInfo>(
            optionalString(machine->model), processor, machine->processor_count, machine->logical_processor_count);
    }

    // Application information (required).
    const auto* application = message->application_info;
    // The checks here and below test for null only, so an empty identifier or version is accepted.
    // They must come before the constructor call, which builds std::string from both pointers.
    if (!application)
        return fail(error, "Crash report is missing Application Information section");
    if (!application->identifier)
        return fail(error, "Crash report is missing Application Information app identifier field");
    if (!application->version)
        return fail(error, "Crash report is missing Application Information app version field");
    report->m_applicationInfo
        = std::make_shared<HBRPMCrashReportApplicationInfo>(application->identifier, application->version);

    // Process information (optional section).
    if (const auto* process = message->process_info) {
        // Presence is decided by the field's own flag, unlike the report's timestamp, so a start
        // time of 0 that was really sent is kept.
        std::optional<double> start;
        if (process->has_start_time)
            start = static_cast<double>(process->start_time);
        report->m_processInfo = std::make_shared<HBRPMCrashReportProcessInfo>(optionalString(process->process_name),
            process->process_id, optionalString(process->process_path), start,
            optionalString(process->parent_process_name), process->parent_process_id, process->native);
    }

    // Signal (required) and its Mach exception (optional).
    const auto* signal = message->signal;
    if (!signal)
        return fail(error, "Crash report is missing Signal Information section");
    if (!signal->name)
        return fail(error, "Crash report is missing signal name field");
    if (!signal->code)
        return fail(error, "Crash report is missing signal code field");
    report->m_signalInfo = std::make_shared<HBRPMCrashReportSignalInfo>(signal->name, signal->code, signal->address);
    if (const auto* mach = signal->mach_exception) {
        // The limit accepts up to 255 codes and is tested before they are copied. No codes at all
        // is fine and gives an empty vector.
        if (mach->n_codes >= 256)
            return fail(error, "Crash report includes too many Mach Exception codes");
        report->m_machExceptionInfo = std::make_shared<HBRPMCrashReportMachExceptionInfo>(
            mach->type, std::vector<uint64_t>(mach->codes, mach->codes + mach->n_codes));
    }

    // Threads.
    if (message->n_threads == 0)
        return fail(error, "Crash report is missing thread state information");
    // Threads keep their order in the log. The crashed flag is copied as it stands, without
    // requiring that exactly one thread has it.
    for (size_t i = 0; i < message->n_threads; ++i) {
        const auto* thread = message->threads[i];
        // A thread without frames is kept with an empty list; only a frame that fails to decode
        // ends the loop.
        auto frames = extractFrames(thread->frames, thread->n_frames, error);
        if (!frames)
            return nullptr;
        std::vector<Ref<HBRPMCrashReportRegisterInfo>> registers;
        for (size_t r = 0; r < thread->n_registers; ++r) {
            const auto* value = thread->registers[r];
            // One nameless register rejects the whole report, since a value without its name could
            // not be told apart from the others.
            if (!value->name) {
                pmcrash_populate_error(
                    error, PMCrashReporterErrorCrashReportInvalid, "Missing register name in register value");
                return nullptr;
            }
            registers.push_back(std::make_shared<HBRPMCrashReportRegisterInfo>(value->name, value->value));
        }
        report->m_threads.push_back(std::make_shared<HBRPMCrashReportThreadInfo>(
            static_cast<int32_t>(thread->thread_number), std::move(*frames), thread->crashed, std::move(registers)));
    }

    // Images.
    if (message->n_binary_images == 0)
        return fail(error, "Crash report is missing binary image information");
    // Log order is kept and matters: imageForAddress returns the first match when ranges overlap.
    for (size_t i = 0; i < message->n_binary_images; ++i) {
        const auto* image = message->binary_images[i];
        if (!image->name) {
            pmcrash_populate_error(error, PMCrashReporterErrorCrashReportInvalid, "Missing image name in image record");
            return nullptr;
        }
        // Image UUIDs may have any length, unlike the report's own; a missing or zero-length one
        // leaves this vector empty, which the image model takes as "none".
        std::vector<uint8_t> uuid;
        if (image->has_uuid && image->uuid.len > 0)
            uuid.assign(image->uuid.data, image->uuid.data + image->uuid.len);
        Ref<HBRPMCrashReportProcessorInfo> codeType;
        if (image->code_type) {
            codeType = extractProcessorInfo(image->code_type, error);
            if (!codeType)
                return nullptr;
        }
        report->m_images.push_back(std::make_shared<HBRPMCrashReportBinaryImageInfo>(
            codeType, image->base_address, image->size, image->name, uuid));
    }

    // Uncaught exception (optional section).
    if (const auto* exception = message->exception) {
        // The section may be missing, but once present it must carry both name and reason.
        if (!exception->name)
            return fail(error, "Crash report is missing exception name field");
        if (!exception->reason)
            return fail(error, "Crash report is missing exception reason field");
        // Stays nullopt for an exception without frames, where a thread would get an empty list.
        // After extractFrames, nullopt means failure instead, so the test sits inside the branch.
        std::optional<HBRPMCrashReportFrames> frames;
        if (exception->n_frames > 0) {
            frames = extractFrames(exception->frames, exception->n_frames, error);
            if (!frames)
                return nullptr;
        }
        report->m_exceptionInfo
            = std::make_shared<HBRPMCrashReportExceptionInfo>(exception->name, exception->reason, frames);
    }
    return report;
}

std::optional<std::string> HBRPMCrashReport::uuidString() const
{
    if (!m_uuid)
        return std::nullopt;
    const auto& u = *m_uuid;
    char text[40];
    // Groups of 4, 2, 2, 2 and 6 bytes give 32 digits and 4 dashes; with the terminating null that
    // is 37 characters, within the 40 reserved.
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", u[0],
        u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return std::string(text);
}

Ref<HBRPMCrashReportBinaryImageInfo> HBRPMCrashReport::imageForAddress(uint64_t address) const
{
    for (const auto& image : m_images) {
        // Subtracting instead of adding base and size avoids overflow at the top of the address
        // space: base 0xFFFFFFFFFFFFF000 with size 0x1000 would sum to 0 and match nothing. The
        // first comparison must stay, as an address below the base would wrap to a huge offset. An
        // image of size 0 never matches.
        if (address >= image->imageBaseAddress() && address - image->imageBaseAddress() < image->imageSize())
            return image;
    }
    return nullptr;
}
