/*
 * Checks how crash log bytes become the report model and how that model is printed, without
 * crashing a process. The starting point is a complete protobuf message in memory: tests change
 * its fields or its packed bytes, hand the result to HBRPMCrashReport and compare error texts,
 * model values or fragments of formatted output. The message is a web of raw pointers, so whatever
 * a test attaches to it must stay alive until it is packed. The architecture test needs no log and
 * builds its image records directly.
 */
#include "crashreporter/HBRCrashReportTextFormatter.h"
#include "crashreporter/HBRPMCrashReport.h"
#include "crashreporter/HBRPMCrashReportTextFormatter.h"
#include "crashreporter/PMCrashLogWriter.h"
#include "crashreporter/pmcrash.pb-c.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A complete message held in plain storage; cases knock parts out before packing.
struct Fixture {
    // The INIT macros set the message descriptor along with the defaults; protobuf-c needs the
    // descriptor to pack a message.
    Pmcrash__CrashReport report = PMCRASH__CRASH_REPORT__INIT;
    Pmcrash__CrashReport__SystemInfo system = PMCRASH__CRASH_REPORT__SYSTEM_INFO__INIT;
    Pmcrash__CrashReport__ApplicationInfo application = PMCRASH__CRASH_REPORT__APPLICATION_INFO__INIT;
    Pmcrash__CrashReport__ProcessInfo process = PMCRASH__CRASH_REPORT__PROCESS_INFO__INIT;
    Pmcrash__CrashReport__Signal signal = PMCRASH__CRASH_REPORT__SIGNAL__INIT;
    Pmcrash__CrashReport__Signal__MachException mach = PMCRASH__CRASH_REPORT__SIGNAL__MACH_EXCEPTION__INIT;
    Pmcrash__CrashReport__Thread thread = PMCRASH__CRASH_REPORT__THREAD__INIT;
    // protobuf-c holds a repeated message field as an array of pointers, hence a one-element array
    // beside each repeated part.
    Pmcrash__CrashReport__Thread* threads[1] = { &thread };
    Pmcrash__CrashReport__Thread__StackFrame frame = PMCRASH__CRASH_REPORT__THREAD__STACK_FRAME__INIT;
    Pmcrash__CrashReport__Thread__StackFrame* frames[1] = { &frame };
    Pmcrash__CrashReport__Thread__RegisterValue reg = PMCRASH__CRASH_REPORT__THREAD__REGISTER_VALUE__INIT;
    Pmcrash__CrashReport__Thread__RegisterValue* regs[1] = { &reg };
    Pmcrash__CrashReport__BinaryImage image = PMCRASH__CRASH_REPORT__BINARY_IMAGE__INIT;
    Pmcrash__CrashReport__BinaryImage* images[1] = { &image };
    Pmcrash__CrashReport__Exception exception = PMCRASH__CRASH_REPORT__EXCEPTION__INIT;
    Pmcrash__CrashReport__ReportInfo info = PMCRASH__CRASH_REPORT__REPORT_INFO__INIT;
    uint8_t uuid[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // Kept in the fixture so that the array mach.codes points to is still alive when bytes() packs
    // it.
    std::vector<uint64_t> codes { 1, 2 };

    // Links the members to each other by address, so a fixture has to be used where it was built:
    // a copy would still point into the original. The result decodes without error; the exception
    // and the Mach exception stay unattached until a test wants them.
    Fixture()
    {
        // protobuf-c declares strings as char*, hence the casts; packing only reads the literals.
        system.os_version = const_cast<char*>("7.1");
        // An optional number is packed only when its has_ flag is set; a value without the flag
        // would be left out of the log.
        system.has_timestamp = true;
        system.timestamp = 1700000000;
        report.system_info = &system;
        application.identifier = const_cast<char*>("com.kestravon.volantrix");
        application.version = const_cast<char*>("4.2");
        report.application_info = &application;
        process.process_name = const_cast<char*>("Volantrix");
        report.process_info = &process;
        signal.name = const_cast<char*>("SIGSEGV");
        signal.code = const_cast<char*>("SEGV_MAPERR");
        report.signal = &signal;
        frame.has_pc = true;
        // Inside the image set up below, which covers 0x1000 to 0x10ff, so the frame can be
        // matched to it.
        frame.pc = 0x1010;
        thread.n_frames = 1;
        thread.frames = frames;
        reg.name = const_cast<char*>("rip");
        thread.n_registers = 1;
        thread.registers = regs;
        report.n_threads = 1;
        report.threads = threads;
        image.name = const_cast<char*>("/usr/lib/libflight.so");
        image.has_base_address = true;
        image.base_address = 0x1000;
        image.has_size = true;
        image.size = 0x100;
        image.has_uuid = true;
        image.uuid = { 16, uuid };
        report.n_binary_images = 1;
        report.binary_images = images;
        // Filled in but not linked from the report, which therefore has no exception until a test
        // sets report.exception.
        exception.name = const_cast<char*>("NSRangeException");
        exception.reason = const_cast<char*>("index 3 beyond bounds");
        info.has_uuid = true;
        info.uuid = { 16, uuid };
        report.report_info = &info;
    }

    std::vector<uint8_t> bytes() const
    {
        // The last header byte is the version. Version 1 carries no check at the end, so a test
        // can alter the message without computing a new one.
        std::vector<uint8_t> out { 'p', 'm', 'c', 'r', 'a', 's', 'h', 1 };
        size_t size = pmcrash__crash_report__get_packed_size(&report);
        // The pack call is given no buffer size, so the room for the header and the whole message
        // must exist before it writes.
        out.resize(8 + size);
        pmcrash__crash_report__pack(&report, out.data() + 8);
        return out;
    }
};

// Decodes the bytes and returns the error's description, or no text when they decode. A refusal
// must also carry the crash reporter's domain and code 2, PMCrashReporterErrorCrashReportInvalid;
// both are written as literals here, so changing the constants makes the tests fail.
std::string errorText(const std::vector<uint8_t>& bytes)
{
    Ref<NSError> error;
    auto report = HBRPMCrashReport::initWithData(bytes, &error);
    if (report)
        return "";
    EXPECT_TRUE(error);
    EXPECT_EQ(error->domain(), "PMCrashReporterErrorDomain");
    EXPECT_EQ(error->code(), 2);
    return error->localizedDescription();
}

// Each case breaks one thing in an otherwise complete report, so the text that comes back can be
// traced to that one check.
TEST(HBRPMCrashReport, RejectsMissingPartsWithTheirOwnText)
{
    struct Case {
        const char* expected;
        // Applied before packing, so the damaged field is missing from the bytes themselves.
        std::function<void(Fixture&)> damage;
    };
    const Case cases[] = {
        { "Crash report is missing System Information section", [](Fixture& f) { f.report.system_info = nullptr; } },
        { "Crash report is missing System Information OS version field",
            [](Fixture& f) { f.system.os_version = nullptr; } },
        { "Crash report is missing Application Information section",
            [](Fixture& f) { f.report.application_info = nullptr; } },
        { "Crash report is missing Application Information app identifier field",
            [](Fixture& f) { f.application.identifier = nullptr; } },
        { "Crash report is missing Application Information app version field",
            [](Fixture& f) { f.application.version = nullptr; } },
        { "Crash report is missing Signal Information section", [](Fixture& f) { f.report.signal = nullptr; } },
        { "Crash report is missing signal name field", [](Fixture& f) { f.signal.name = nullptr; } },
        { "Crash report is missing signal code field", [](Fixture& f) { f.signal.code = nullptr; } },
        { "Crash report is missing thread state information", [](Fixture& f) { f.report.n_threads = 0; } },
        { "Missing register name in register value", [](Fixture& f) { f.reg.name = nullptr; } },
        { "Crash report is missing binary image information", [](Fixture& f) { f.report.n_binary_images = 0; } },
        { "Missing image name in image record", [](Fixture& f) { f.image.name = nullptr; } },
        { "Crash report is missing exception name field",
            [](Fixture& f) {
                // The exception must be attached first; otherwise the report would have none and
                // the missing name would go unnoticed.
                f.report.exception = &f.exception;
                f.exception.name = nullptr;
            } },
        { "Crash report is missing exception reason field",
            [](Fixture& f) {
                f.report.exception = &f.exception;
                f.exception.reason = nullptr;
            } },
        { "Report UUID value is not a standard 16 bytes", [](Fixture& f) { f.info.uuid.len = 15; } },
        { "Crash report includes too many Mach Exception codes",
            [](Fixture& f) {
                // 256 codes is one more than the reader accepts. The pointer is taken after
                // assign, since growing the vector from its two elements can move its storage.
                f.codes.assign(256, 7);
                f.mach.n_codes = f.codes.size();
                f.mach.codes = f.codes.data();
                f.signal.mach_exception = &f.mach;
            } },
        { "",
            [](Fixture& f) {
                // The other side of the limit: 255 codes must still decode, so errorText has
                // nothing to return.
                f.codes.assign(255, 7);
                f.mach.n_codes = f.codes.size();
                f.mach.codes = f.codes.data();
                f.signal.mach_exception = &f.mach;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new fixture for each case keeps the damage of one from leaking into the next.
        Fixture fixture;
        c.damage(fixture);
        EXPECT_EQ(errorText(fixture.bytes()), c.expected);
    }
}

// Follows the header checks from the outside in: length, magic, version, then the check at the end
// of a version 2 log, and last the message decoding.
TEST(HBRPMCrashReport, ChecksTheHeader)
{
    // A correct header with nothing behind it counts as truncated, not as an empty report.
    std::vector<uint8_t> header { 'p', 'm', 'c', 'r', 'a', 's', 'h', 1 };
    EXPECT_EQ(errorText(header), "Could not decode truncated crash log");
    auto wrong = Fixture().bytes();
    wrong[0] = 'P';
    EXPECT_EQ(errorText(wrong), "Could not decode invalid crash log header");
    auto version = Fixture().bytes();
    version[7] = 3;
    EXPECT_EQ(errorText(version), "Could not decode unsupported crash report version: 3");
    // A version 1 log (from before logs carried a check) is read as it is; one of version 2
    // without its check, or whose check does not match, is refused.
    EXPECT_EQ(errorText(Fixture().bytes()), "");
    auto unchecked = Fixture().bytes();
    // The bytes are otherwise those of the accepted version 1 log; raising the version alone makes
    // the reader demand a check.
    unchecked[7] = 2;
    EXPECT_EQ(errorText(unchecked), "Could not decode damaged crash log");
    auto checked = unchecked;
    // The CRC covers everything in front of it: header, message and this extra byte. It is
    // appended low byte first, so a value of 0x11223344 would end the log as 44 33 22 11.
    checked.push_back(0x07);
    uint32_t crc = pmcrash_crc32(0, checked.data(), checked.size());
    checked.insert(checked.end(), { uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24) });
    EXPECT_EQ(errorText(checked), "");
    // Byte 20 lies past the 8-byte header, so one bit of the message changes while the stored CRC
    // stays as it was.
    checked[20] ^= 0x01;
    EXPECT_EQ(errorText(checked), "Could not decode damaged crash log");
    auto garbage = header;
    // Version 1 has no check to stop these bytes, so they reach the protobuf decoder. Every 0xff
    // has the varint continuation bit set, so the first field tag never ends.
    garbage.insert(garbage.end(), { 0xff, 0xff, 0xff });
    EXPECT_EQ(errorText(garbage), "An unknown error occured decoding the crash report");
}

TEST(HBRPMCrashReport, DecodesTheModel)
{
    Fixture fixture;
    Ref<NSError> error;
    auto report = HBRPMCrashReport::initWithData(fixture.bytes(), &error);
    ASSERT_TRUE(report);
    // The same 16 bytes are printed in two forms: plain lowercase for an image, uppercase with
    // dashes for the report.
    EXPECT_EQ(report->images()[0]->imageUUID(), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(report->uuidString(), "00010203-0405-0607-0809-0A0B0C0D0E0F");
    EXPECT_EQ(report->imageForAddress(0x1000), report->images()[0]);
    // The range excludes its end: 0x1000 + 0x100 = 0x1100 is the first address outside the image.
    EXPECT_EQ(report->imageForAddress(0x1100), nullptr);
    // Parts the message does not contain must read as absent, not as records full of defaults.
    EXPECT_FALSE(report->hasExceptionInfo());
    EXPECT_FALSE(report->hasMachineInfo());
    EXPECT_FALSE(report->processInfo()->processStartTime());

    // Reuses the fixture with the optional parts swapped: the report information goes and the
    // exception comes in.
    fixture.report.report_info = nullptr;
    fixture.report.exception = &fixture.exception;
    report = HBRPMCrashReport::initWithData(fixture.bytes(), &error);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->uuidRef());
    ASSERT_TRUE(report->hasExceptionInfo());
    EXPECT_FALSE(report->exceptionInfo()->stackFrames()); // no frames gives none, not an empty list
}

// A log may hold enum numbers this reader has no name for. They must not make decoding fail, but
// read as the unknown value of their field: 3 for the operating system, 6 for the architecture, 0
// for the encoding.
TEST(HBRPMCrashReport, EnumFieldsOutsideTheirValuesReadAsUnknown)
{
    Fixture fixture;
    Pmcrash__CrashReport__MachineInfo machine = PMCRASH__CRASH_REPORT__MACHINE_INFO__INIT;
    Pmcrash__CrashReport__Processor processor = PMCRASH__CRASH_REPORT__PROCESSOR__INIT;
    machine.processor = &processor;
    fixture.report.machine_info = &machine;
    // The machine and the image share one processor record, so a single encoding set in the loop
    // is read back through both paths.
    fixture.image.code_type = &processor;
    // The row that sends 2 shows that the ranges differ: 2 is kept as operating system and
    // architecture, but is outside the encodings and reads as 0. The negative and the largest
    // 32-bit number test both far ends.
    struct Case {
        int32_t sent;
        int32_t operatingSystem;
        int32_t architecture;
        int32_t encoding;
    } cases[] = {
        { 1, 1, 1, 1 },
        { 2, 2, 2, 0 },
        { 7, 3, 6, 0 },
        { -5, 3, 6, 0 },
        { 0x7FFFFFFF, 3, 6, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        fixture.system.has_operating_system = true;
        // The cast lets a number outside the enum through to packing, which writes it as it is.
        fixture.system.operating_system = static_cast<Pmcrash__CrashReport__SystemInfo__OperatingSystem>(c.sent);
        fixture.system.has_architecture = true;
        fixture.system.architecture = static_cast<Pmcrash__Architecture>(c.sent);
        processor.has_encoding = true;
        processor.encoding = static_cast<Pmcrash__CrashReport__Processor__TypeEncoding>(c.sent);
        Ref<NSError> error;
        auto report = HBRPMCrashReport::initWithData(fixture.bytes(), &error);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->systemInfo()->operatingSystem(), c.operatingSystem);
        EXPECT_EQ(report->systemInfo()->architecture(), c.architecture);
        EXPECT_EQ(report->machineInfo()->processorInfo()->typeEncoding(), c.encoding);
        EXPECT_EQ(report->images()[0]->codeType()->typeEncoding(), c.encoding);
    }
}

// The text formatter over a hand-made report: header lines, the column rule, registers and
// image lines.
TEST(HBRCrashReportTextFormatter, WritesTheCrashLogText)
{
    // The expected path depends on this: the formatter replaces the home directory, turning
    // /home/pilot/Apps into /Users/USER/Apps. The variable stays set for the rest of the test
    // process.
    setenv("HOME", "/home/pilot", 1);
    Fixture fixture;
    fixture.process.process_path = const_cast<char*>("/home/pilot/Apps/Volantrix.app/Volantrix");
    fixture.process.has_process_id = true;
    fixture.process.process_id = 42;
    fixture.thread.has_crashed = true;
    fixture.thread.crashed = true;
    // Nine registers fill two rows of four and leave rsi alone in a third, so the expected text
    // covers both a full row and a short last one. Each value equals its index, which makes a
    // swapped register visible.
    Pmcrash__CrashReport__Thread__RegisterValue values[9];
    Pmcrash__CrashReport__Thread__RegisterValue* pointers[9];
    const char* names[9] = { "rip", "rbp", "rsp", "rax", "rbx", "rcx", "rdx", "rdi", "rsi" };
    for (int i = 0; i < 9; ++i) {
        // Does at run time what the INIT macros do above; the array elements start out
        // uninitialised.
        pmcrash__crash_report__thread__register_value__init(&values[i]);
        values[i].name = const_cast<char*>(names[i]);
        values[i].has_value = true;
        values[i].value = static_cast<uint64_t>(i);
        pointers[i] = &values[i];
    }
    fixture.thread.n_registers = 9;
    fixture.thread.registers = pointers;
    Pmcrash__CrashReport__Processor code = PMCRASH__CRASH_REPORT__PROCESSOR__INIT;
    code.has_encoding = true;
    code.encoding = PMCRASH__CRASH_REPORT__PROCESSOR__TYPE_ENCODING__TYPE_ENCODING_MACH;
    code.has_type = true;
    // Equals PMCRASH_CPU_X86_64. The header is expected to show it as X86-64 and the image line as
    // x86_64.
    code.type = 0x01000007;
    fixture.image.code_type = &code;
    // 34 characters: cut to 32 plus "... ".
    fixture.image.name = const_cast<char*>("/usr/lib/libairspacedatabaseloader1_64k.sox");
    Pmcrash__CrashReport__Symbol symbol = PMCRASH__CRASH_REPORT__SYMBOL__INIT;
    symbol.name = const_cast<char*>("_ZN4Feed4pollEv");
    symbol.has_start_address = true;
    // The frame's address is 0x1010, so the offset printed after the symbol is 0x1010 - 0x1008 =
    // 8. The mangled name is expected unchanged.
    symbol.start_address = 0x1008;
    fixture.frame.symbol = &symbol;
    fixture.system.operating_system = PMCRASH__CRASH_REPORT__SYSTEM_INFO__OPERATING_SYSTEM__IPHONE_OS;
    fixture.system.has_operating_system = true;

    Ref<NSError> error;
    auto report = HBRPMCrashReport::initWithData(fixture.bytes(), &error);
    ASSERT_TRUE(report);
    std::string text = HBRCrashReportTextFormatter::stringValueForCrashReport(*report, "");
    // The timestamp 1700000000 is 22:13:20 UTC on 14 November 2023, and the image ends at 0x1000 +
    // 0x100 - 1 = 0x10ff, here with the last byte included. The backslashes in the OS version line
    // keep a compiler that honours trigraphs from reading two question marks and a parenthesis as
    // a bracket.
    const char* expectedLines[] = {
        "Incident Identifier: 00010203-0405-0607-0809-0A0B0C0D0E0F\n",
        "CrashReporter Key:   ???\n",
        "Hardware Model:      ???\n",
        "Process:         Volantrix [42]\n",
        "Path:            /Users/USER/Apps/Volantrix.app/Volantrix\n",
        "Code Type:       X86-64\n",
        "Date/Time:       2023-11-14T22:13:20Z\n",
        "OS Version:      iPhone OS 7.1 (?\?\?)\n",
        "Exception Codes: SEGV_MAPERR at 0x0\n",
        "Crashed Thread:  0\n\n",
        "0   libairspacedatabaseloader1_64k.s...  0x0000000000001010 _ZN4Feed4pollEv + 8\n",
        "   rip: 0x0000000000000000    rbp: 0x0000000000000001    rsp: 0x0000000000000002    rax: 0x0000000000000003 "
        "\n",
        "   rsi: 0x0000000000000008 \n\nBinary Images:\n",
        "            0x1000 -             0x10ff  libairspacedatabaseloader1_64k.sox x86_64  "
        "<000102030405060708090a0b0c0d0e0f> /usr/lib/libairspacedatabaseloader1_64k.sox\n",
    };
    // Each fragment is searched for in the whole text, so neither the order of the fragments nor
    // what stands between them is tested. A miss prints the full text.
    for (const char* line : expectedLines) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    // The size is tested first because back() on an empty string is undefined.
    EXPECT_TRUE(text.size() > 0 && text.back() == '\n');

    // The reporter's own formatter: fixed key, raw paths, the plain date, whole image names.
    std::string reporterText
        = HBRPMCrashReportTextFormatter::initWithTextFormatStringEncoding(0, 4).formatReport(*report);
    const char* reporterLines[] = {
        "CrashReporter Key:   TODO\n",
        "Path:            /home/pilot/Apps/Volantrix.app/Volantrix\n",
        "Date/Time:       2023-11-14 22:13:20 +0000\n",
        "0   libairspacedatabaseloader1_64k.sox  0x0000000000001010 _ZN4Feed4pollEv + 8\n",
    };
    for (const char* line : reporterLines) {
        SCOPED_TRACE(line);
        EXPECT_NE(reporterText.find(line), std::string::npos) << reporterText;
    }
}

// The name depends on the CPU type and, for the ARM families, on the subtype as well. An unlisted
// ARM subtype keeps the family name with "-unknown" added, while an unlisted type such as 99 gives
// only question marks.
TEST(HBRCrashReportTextFormatter, NamesArchitectures)
{
    struct Case {
        uint64_t type;
        uint64_t subtype;
        const char* name;
    };
    const Case cases[] = { { 12, 9, "armv7" }, { 12, 11, "armv7s" }, { 12, 3, "arm-unknown" }, { 7, 3, "i386" },
        { 0x0100000C, 13, "arm64" }, { 0x0100000C, 2, "arm64-unknown" }, { 0x01000007, 3, "x86_64" },
        { 99, 0, "???" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the processor record varies between the cases; the address, size and name given
        // here are placeholders that the expected names do not depend on.
        HBRPMCrashReportBinaryImageInfo image(
            std::make_shared<HBRPMCrashReportProcessorInfo>(1, c.type, c.subtype), 0, 0, "x", {});
        EXPECT_EQ(HBRCrashReportTextFormatter::archNameFromImageInfo(image), c.name);
    }
}

} // namespace
