#include "foundation/NSDataFile.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPropertyListSerialization.h"
#include "foundation/NSUserDefaults.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

TEST(NSUserDefaults, SynchronizedValuesSurviveAReloadFromDisk)
{
    TemporarySandbox sandbox;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "kHasSetBookmarks");
    defaults->setInteger(-7, "count");
    defaults->setDouble(2.5, "ratio");
    defaults->setObjectForKey(
        Value::array({ Value::dictionary({ { Value("name"), Value("a") }, { Value("order"), Value(0) } }) }),
        "vxActiveCharts");
    defaults->setObjectForKey(Value::data({ 1, 2, 3 }), "token");
    defaults->setObjectForKey(Value("gone"), "removed");
    defaults->setObjectForKey(Value(), "removed"); // nil removes
    defaults->registerDefaults(Value::dictionary({ { Value("registered"), Value(5) } }));
    ASSERT_TRUE(defaults->synchronize());

    std::string file = defaults->persistentDomainPath();
    EXPECT_EQ(file.rfind(sandbox.root() + "/Library/Preferences/", 0), 0u);
    Value bytes = NSData::dataWithContentsOfFile(file);
    ASSERT_TRUE(bytes.isData());
    EXPECT_EQ(std::string(bytes.bytes().begin(), bytes.bytes().begin() + 6), "bplist");

    NSUserDefaults::resetStandardUserDefaults();
    auto reloaded = NSUserDefaults::standardUserDefaults();
    EXPECT_NE(reloaded, defaults);
    EXPECT_TRUE(reloaded->boolForKey("kHasSetBookmarks"));
    EXPECT_EQ(reloaded->integerForKey("count"), -7);
    EXPECT_EQ(reloaded->doubleForKey("ratio"), 2.5);
    EXPECT_EQ(reloaded->arrayForKey("vxActiveCharts").objectAtIndex(0)["name"].string(), "a");
    EXPECT_EQ(reloaded->dataForKey("token").bytes(), (Value::Bytes { 1, 2, 3 }));
    EXPECT_TRUE(reloaded->objectForKey("removed").isNil());
    EXPECT_TRUE(reloaded->objectForKey("registered").isNil()); // registration is never saved
}

TEST(NSUserDefaults, TypedGettersConvertStoredValues)
{
    TemporarySandbox sandbox;
    auto defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        Value stored;
        int32_t integer;
        bool boolean;
        double real;
        Value string;
    };
    const Case cases[] = {
        { Value(), 0, false, 0.0, Value() },
        { Value(true), 1, true, 1.0, Value("1") },
        { Value(0), 0, false, 0.0, Value("0") },
        { Value(42), 42, true, 42.0, Value("42") },
        { Value(3.75), 3, true, 3.75, Value("3.75") },
        { Value("YES"), 0, true, 0.0, Value("YES") },
        { Value("true"), 0, true, 0.0, Value("true") },
        { Value("no"), 0, false, 0.0, Value("no") },
        { Value("  0012abc"), 12, true, 12.0, Value("  0012abc") },
        { Value("-4.5"), -4, true, -4.5, Value("-4.5") }, // the sign is skipped, then a digit 1 to 9
        { Value("1"), 1, true, 1.0, Value("1") },
        { Value::array({ Value(1) }), 0, false, 0.0, Value() },
        { Value::data({ 1 }), 0, false, 0.0, Value() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        defaults->setObjectForKey(c.stored, "key");
        EXPECT_EQ(defaults->integerForKey("key"), c.integer);
        EXPECT_EQ(defaults->boolForKey("key"), c.boolean);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("key"), c.real);
        EXPECT_FLOAT_EQ(defaults->floatForKey("key"), static_cast<float>(c.real));
        EXPECT_TRUE(defaults->stringForKey("key").isEqual(c.string)) << defaults->stringForKey("key").description();
        EXPECT_EQ(defaults->arrayForKey("key").isNil(), !c.stored.isArray());
    }
}

TEST(NSUserDefaults, RegistrationStoredCopiesSuitesAndErrors)
{
    TemporarySandbox sandbox;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(
        Value::dictionary({ { Value("kMovePlanes"), Value(true) }, { Value("kSpeed"), Value(1) } }));
    EXPECT_TRUE(defaults->boolForKey("kMovePlanes"));
    defaults->setBool(false, "kMovePlanes");
    EXPECT_FALSE(defaults->boolForKey("kMovePlanes"));
    defaults->removeObjectForKey("kMovePlanes");
    EXPECT_TRUE(defaults->boolForKey("kMovePlanes"));
    Value all = defaults->dictionaryRepresentation();
    EXPECT_EQ(all["kSpeed"].intValue(), 1);

    // The stored value is a copy: changing the caller's container afterwards changes nothing.
    Value list = Value::mutableArray({ Value(1) });
    defaults->setObjectForKey(list, "list");
    list.addObject(Value(2));
    EXPECT_EQ(defaults->arrayForKey("list").count(), 1u);
    EXPECT_FALSE(defaults->arrayForKey("list").isMutable());

    // Values that are not property lists are refused and leave the old value.
    EXPECT_THROW(defaults->setObjectForKey(Value::null(), "list"), NSException);
    EXPECT_THROW(defaults->setObjectForKey(Value::array({ Value::null() }), "list"), NSException);
    EXPECT_EQ(defaults->arrayForKey("list").count(), 1u);

    // A suite keeps its own file.
    auto suite = NSUserDefaults::initWithSuiteName("group.example");
    suite->setInteger(9, "n");
    ASSERT_TRUE(suite->synchronize());
    EXPECT_EQ(suite->persistentDomainPath(), sandbox.root() + "/Library/Preferences/group.example.plist");
    EXPECT_EQ(NSUserDefaults::initWithSuiteName("group.example"), suite);
    EXPECT_EQ(defaults->integerForKey("n"), 0);
    EXPECT_EQ(NSUserDefaults::initWithSuiteName(""), defaults);
    EXPECT_EQ(NSUserDefaults::initWithSuiteName("../escape"), defaults);
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::initWithSuiteName("group.example")->integerForKey("n"), 9);

    // A corrupt file reads as empty and is replaced by the next synchronize.
    NSData::writeToFile(Value("not a plist"), suite->persistentDomainPath(), true);
    NSUserDefaults::resetStandardUserDefaults();
    auto fresh = NSUserDefaults::initWithSuiteName("group.example");
    EXPECT_TRUE(fresh->objectForKey("n").isNil());
    fresh->setInteger(3, "n");
    EXPECT_TRUE(fresh->synchronize());
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::initWithSuiteName("group.example")->integerForKey("n"), 3);
}

TEST(NSUserDefaults, ChangeHookHearsSetsAndRemovals)
{
    TemporarySandbox sandbox;
    std::vector<Ref<NSUserDefaults>> heard;
    NSUserDefaults::setChangeHook([&](const Ref<NSUserDefaults>& d) { heard.push_back(d); });
    int notified = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSUserDefaultsDidChangeNotification, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++notified; });
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(1, "a");
    defaults->removeObjectForKey("a");
    defaults->removeObjectForKey("a"); // nothing to remove: no change
    defaults->registerDefaults(Value::dictionary({ { Value("b"), Value(2) } }));
    NSUserDefaults::setChangeHook(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], defaults);
    EXPECT_EQ(notified, 2);
}

TEST(NSUserDefaults, ConcurrentWritersLoseNothing)
{
    TemporarySandbox sandbox;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([defaults, t] {
            for (int i = 0; i < 200; ++i) {
                std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
                defaults->setInteger(i, key);
                EXPECT_EQ(defaults->integerForKey(key), i);
                if (i % 50 == 0) {
                    EXPECT_TRUE(defaults->synchronize());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults->synchronize());
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->dictionaryRepresentation().count(), 800u);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("k3-199"), 199);
}

namespace {

// A binary property list put together byte by byte, independently of the writer: objects are
// added one at a time and refer to each other by their number (one byte).
class BinaryFixture {
public:
    size_t add(std::vector<uint8_t> object)
    {
        m_objects.push_back(std::move(object));
        return m_objects.size() - 1;
    }
    size_t ascii(const std::string& text)
    {
        std::vector<uint8_t> object { uint8_t(0x50 | text.size()) };
        object.insert(object.end(), text.begin(), text.end());
        return add(object);
    }
    size_t integer(uint8_t value) { return add({ 0x10, value }); }
    size_t real(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        std::vector<uint8_t> object { 0x23 };
        for (int i = 7; i >= 0; --i)
            object.push_back(uint8_t(bits >> (i * 8)));
        return add(object);
    }
    size_t container(uint8_t kind, const std::vector<size_t>& references)
    {
        std::vector<uint8_t> object { uint8_t(kind | (kind == 0xD0 ? references.size() / 2 : references.size())) };
        for (size_t reference : references)
            object.push_back(uint8_t(reference));
        return add(object);
    }
    Value document(size_t top) const
    {
        std::vector<uint8_t> out { 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
        std::vector<size_t> offsets;
        for (const auto& object : m_objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        size_t table = out.size();
        for (size_t offset : offsets) {
            out.push_back(uint8_t(offset >> 8));
            out.push_back(uint8_t(offset));
        }
        std::vector<uint8_t> trailer(32, 0);
        trailer[6] = 2; // offsets of two bytes
        trailer[7] = 1; // references of one byte
        trailer[15] = uint8_t(m_objects.size());
        trailer[23] = uint8_t(top);
        trailer[30] = uint8_t(table >> 8);
        trailer[31] = uint8_t(table);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return Value::data(out.data(), out.size());
    }

private:
    std::vector<std::vector<uint8_t>> m_objects;
};

// The good settings every fixture holds around its one bad entry.
Value goodSettings()
{
    return Value::dictionary(
        { { Value("kName"), Value("Speedbird & Co") }, { Value("kCount"), Value(7) }, { Value("kRatio"), Value(2.5) },
            { Value("kOn"), Value(true) }, { Value("kList"), Value::array({ Value("a"), Value(1) }) },
            { Value("kMap"), Value::dictionary({ { Value("x"), Value("y") } }) } });
}

// An XML defaults file: the good settings, with `badEntry` (a key and its value) among them.
Value xmlDefaults(const std::string& badEntry)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>kName</key><string>Speedbird &amp; Co</string>\n"
                       "\t<key>kCount</key><integer>7</integer>\n"
                       "\t<!-- a comment between entries -->\n"
                       "\t<key>kRatio</key><real>2.5</real>\n";
    text += "\t" + badEntry + "\n";
    text += "\t<key>kOn</key><true/>\n"
            "\t<key>kList</key><array><string>a</string><integer>1</integer></array>\n"
            "\t<key>kMap</key><dict><key>x</key><string>y</string></dict>\n"
            "</dict>\n</plist>\n";
    return Value::data(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A binary defaults file: the good settings, with `bad` as the value of "kBad" among them (or,
// with `badKey`, as the key of the value 1).
Value binaryDefaults(const std::function<size_t(BinaryFixture&)>& bad, bool badKey = false)
{
    BinaryFixture f;
    std::vector<size_t> keys, values;
    auto entry = [&](size_t key, size_t value) {
        keys.push_back(key);
        values.push_back(value);
    };
    entry(f.ascii("kName"), f.ascii("Speedbird & Co"));
    entry(f.ascii("kCount"), f.integer(7));
    entry(f.ascii("kRatio"), f.real(2.5));
    if (badKey)
        entry(bad(f), f.integer(1));
    else
        entry(f.ascii("kBad"), bad(f));
    entry(f.ascii("kOn"), f.add({ 0x09 }));
    entry(f.ascii("kList"), f.container(0xA0, { f.ascii("a"), f.integer(1) }));
    size_t x = f.ascii("x"), y = f.ascii("y");
    entry(f.ascii("kMap"), f.container(0xD0, { x, y }));
    keys.insert(keys.end(), values.begin(), values.end());
    return f.document(f.container(0xD0, keys));
}

// The standard defaults, with `file` as what they have stored (in the current sandbox).
Ref<NSUserDefaults> standardDefaultsStoredAs(const Value& file)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(NSData::writeToFile(file, defaults->persistentDomainPath(), true));
    return defaults;
}

std::vector<uint8_t> withBytes(std::vector<uint8_t> head, size_t count, uint8_t fill)
{
    head.insert(head.end(), count, fill);
    return head;
}

} // namespace

// A defaults file in which one value cannot be read (an earlier version could write a string
// holding U+0000) or cannot be written back loses that value only: every other setting reads as
// stored, the bad key reads as unset (its registered default shows), the loss is logged, and
// later changes are saved.
TEST(NSUserDefaults, OneBadStoredValueCostsOnlyThatValue)
{
    struct Case {
        const char* name;
        Value file;
        const char* leftOut; // the name the log gives the left-out entry
    };
    using namespace std::string_literals;
    const Case cases[] = {
        { "XML string holding a NUL byte", xmlDefaults("<key>kBad</key><string>ab\0cd</string>"s), "kBad" },
        { "XML string holding a NUL reference", xmlDefaults("<key>kBad</key><string>ab&#0;cd</string>"), "kBad" },
        { "XML string of bad UTF-8", xmlDefaults("<key>kBad</key><string>\xC3\x28</string>"), "kBad" },
        { "XML malformed date", xmlDefaults("<key>kBad</key><date>not a date</date>"), "kBad" },
        { "XML impossible date", xmlDefaults("<key>kBad</key><date>2014-13-45T99:00:00Z</date>"), "kBad" },
        { "XML malformed integer", xmlDefaults("<key>kBad</key><integer>12abc</integer>"), "kBad" },
        { "XML empty integer", xmlDefaults("<key>kBad</key><integer/>"), "kBad" },
        { "XML integer above the signed range", xmlDefaults("<key>kBad</key><integer>18446744073709551615</integer>"),
            "kBad" },
        { "XML malformed real", xmlDefaults("<key>kBad</key><real>x</real>"), "kBad" },
        { "XML malformed data", xmlDefaults("<key>kBad</key><data>!!!</data>"), "kBad" },
        { "XML unknown element", xmlDefaults("<key>kBad</key><number>1</number>"), "kBad" },
        { "XML key holding a NUL byte", xmlDefaults("<key>k\0Bad</key><integer>1</integer>"s), "#3" },
        { "binary ASCII string holding a NUL", binaryDefaults([](BinaryFixture& f) {
             return f.add({ 0x55, 'a', 'b', 0, 'c', 'd' });
         }),
            "kBad" },
        { "binary UTF-16 string holding a NUL", binaryDefaults([](BinaryFixture& f) {
             return f.add({ 0x62, 0, 'a', 0, 0 });
         }),
            "kBad" },
        { "binary ASCII string with a byte above 127", binaryDefaults([](BinaryFixture& f) {
             return f.add({ 0x52, 0xC3, 0x28 });
         }),
            "kBad" },
        { "binary date of a wrong size",
            binaryDefaults([](BinaryFixture& f) { return f.add(withBytes({ 0x34 }, 16, 0)); }), "kBad" },
        { "binary date that is not a number", binaryDefaults([](BinaryFixture& f) {
             return f.add(withBytes({ 0x33, 0x7F, 0xF8 }, 6, 0));
         }),
            "kBad" },
        { "binary integer of a wrong size",
            binaryDefaults([](BinaryFixture& f) { return f.add(withBytes({ 0x15 }, 32, 1)); }), "kBad" },
        { "binary integer above the signed range",
            binaryDefaults([](BinaryFixture& f) { return f.add(withBytes(withBytes({ 0x14 }, 8, 0), 8, 0xFF)); }),
            "kBad" },
        { "binary reference out of range", binaryDefaults([](BinaryFixture&) { return size_t(200); }), "kBad" },
        { "binary key holding a NUL",
            binaryDefaults(
                [](BinaryFixture& f) {
                    return f.add({ 0x54, 'k', 0, 'e', 'y' });
                },
                true),
            "#3" },
    };
    const Value good = goodSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporarySandbox sandbox;
        auto defaults = standardDefaultsStoredAs(c.file);
        defaults->registerDefaults(Value::dictionary({ { Value("kBad"), Value("registered") } }));
        LogCapture logs;
        Value stored = defaults->dictionaryRepresentation();
        for (const auto& [key, value] : good.entries()) {
            SCOPED_TRACE(key.string());
            EXPECT_TRUE(stored[key.string()].isEqual(value)) << stored[key.string()].description();
        }
        EXPECT_EQ(defaults->objectForKey("kBad").description(), "registered");
        EXPECT_EQ(stored.count(), good.count() + 1) << stored.description();
        // One line names the copy of the file kept before it is written over, one the value.
        auto messages = logs.messages();
        EXPECT_EQ(messages.size(), 2u);
        std::string kept = messages.empty() ? std::string() : messages[0];
        EXPECT_NE(kept.find(" could not be read whole; a copy is kept as "), std::string::npos) << kept;
        std::string message = messages.size() < 2 ? std::string() : messages[1];
        EXPECT_TRUE(message.starts_with("User defaults ")) << message;
        EXPECT_TRUE(message.ends_with(
            std::string(": left out 1 value(s) that cannot be read or stored again: \"") + c.leftOut + "\""))
            << message;

        // Reading alone leaves the file as it was; later changes are saved, with every good
        // setting.
        EXPECT_TRUE(defaults->synchronize());
        EXPECT_TRUE(NSData::dataWithContentsOfFile(defaults->persistentDomainPath()).isEqual(c.file));
        defaults->setInteger(3, "kNew");
        EXPECT_TRUE(defaults->synchronize());
        NSUserDefaults::resetStandardUserDefaults();
        Value reloaded = NSUserDefaults::standardUserDefaults()->dictionaryRepresentation();
        EXPECT_EQ(reloaded["kNew"].intValue(), 3);
        for (const auto& [key, value] : good.entries())
            EXPECT_TRUE(reloaded[key.string()].isEqual(value)) << key.string();
    }
}

// A bad value inside a stored dictionary or array costs only itself: the container keeps every
// other entry, at every depth, and the log names the value by its path. Below a bounded depth a
// container that cannot be read is left out whole, so a deep document cannot exhaust the stack.
TEST(NSUserDefaults, OneBadValueInsideAStoredContainerCostsOnlyThatValue)
{
    struct Case {
        const char* name;
        Value file;
        Value kept; // what "kBad" reads as
        std::string leftOut;
    };
    using namespace std::string_literals;
    // Arrays nested `depth` deep around `inner`, in both formats.
    auto xmlNested = [](int depth, const std::string& inner) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<array>";
            close += "</array>";
        }
        return "<key>kBad</key>" + open + inner + close;
    };
    auto binaryNested = [](int depth, const std::function<size_t(BinaryFixture&)>& inner) {
        return binaryDefaults([=](BinaryFixture& f) {
            size_t object = inner(f);
            for (int i = 0; i < depth; ++i)
                object = f.container(0xA0, { object });
            return object;
        });
    };
    Value keptChain = Value::array({});
    for (int i = 0; i < 31; ++i)
        keptChain = Value::array({ keptChain });
    std::string deepName = "kBad";
    for (int i = 0; i < 32; ++i)
        deepName += "[0]";
    const Value ok = Value::array({ Value("ok") });
    const Value keep = Value::dictionary({ { Value("keep"), Value(4) } });
    const Value rows = Value::dictionary(
        { { Value("rows"), Value::array({ Value(1), Value::dictionary({ { Value("a"), Value("b") } }) }) } });
    const Value flag = Value::dictionary({ { Value("on"), Value(true) } });
    const Case cases[] = {
        { "XML array holding a bad string",
            xmlDefaults("<key>kBad</key><array><string>ok</string><string>x\0y</string></array>"s), ok, "kBad[1]" },
        { "XML dictionary holding a bad date",
            xmlDefaults(
                "<key>kBad</key><dict><key>when</key><date>soon</date><key>keep</key><integer>4</integer></dict>"),
            keep, "kBad.when" },
        { "XML bad real in a dictionary in an array in a dictionary",
            xmlDefaults("<key>kBad</key><dict><key>rows</key><array><integer>1</integer>"
                        "<dict><key>a</key><string>b</string><key>z</key><real>x</real></dict></array></dict>"),
            rows, "kBad.rows[1].z" },
        { "XML key holding a NUL inside a dictionary",
            xmlDefaults("<key>kBad</key><dict><key>k\0</key><integer>1</integer><key>on</key><true/></dict>"s), flag,
            "kBad.#0" },
        { "XML bad string deeper than the entries are read", xmlDefaults(xmlNested(40, "<string>x\0y</string>"s)),
            keptChain, deepName },
        { "binary array holding a bad string", binaryDefaults([](BinaryFixture& f) {
             size_t good = f.ascii("ok");
             return f.container(0xA0, { good, f.add({ 0x53, 'x', 0, 'y' }) });
         }),
            ok, "kBad[1]" },
        { "binary dictionary holding a bad date", binaryDefaults([](BinaryFixture& f) {
             size_t when = f.ascii("when"), keepKey = f.ascii("keep");
             size_t bad = f.add(withBytes({ 0x34 }, 16, 0)), four = f.integer(4);
             return f.container(0xD0, { when, keepKey, bad, four });
         }),
            keep, "kBad.when" },
        { "binary bad date in a dictionary in an array in a dictionary", binaryDefaults([](BinaryFixture& f) {
             size_t a = f.ascii("a"), z = f.ascii("z"), b = f.ascii("b"), bad = f.add(withBytes({ 0x34 }, 16, 0));
             size_t inner = f.container(0xD0, { a, z, b, bad });
             size_t list = f.container(0xA0, { f.integer(1), inner });
             size_t rowsKey = f.ascii("rows");
             return f.container(0xD0, { rowsKey, list });
         }),
            rows, "kBad.rows[1].z" },
        { "binary key holding a NUL inside a dictionary", binaryDefaults([](BinaryFixture& f) {
             size_t badKey = f.add({ 0x52, 'k', 0 }), on = f.ascii("on"), one = f.integer(1), yes = f.add({ 0x09 });
             return f.container(0xD0, { badKey, on, one, yes });
         }),
            flag, "kBad.#0" },
        { "binary bad string deeper than the entries are read",
            binaryNested(40,
                [](BinaryFixture& f) {
                    return f.add({ 0x53, 'x', 0, 'y' });
                }),
            keptChain, deepName },
    };
    const Value good = goodSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporarySandbox sandbox;
        auto defaults = standardDefaultsStoredAs(c.file);
        LogCapture logs;
        Value stored = defaults->dictionaryRepresentation();
        for (const auto& [key, value] : good.entries())
            EXPECT_TRUE(stored[key.string()].isEqual(value)) << key.string();
        EXPECT_TRUE(stored["kBad"].isEqual(c.kept)) << stored["kBad"].description();
        auto messages = logs.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find(" could not be read whole; a copy is kept as "), std::string::npos) << messages[0];
        EXPECT_TRUE(
            messages[1].ends_with(": left out 1 value(s) that cannot be read or stored again: \"" + c.leftOut + "\""))
            << messages[1];

        // What was kept is saved with the next change.
        defaults->setInteger(3, "kNew");
        EXPECT_TRUE(defaults->synchronize());
        NSUserDefaults::resetStandardUserDefaults();
        EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("kBad").isEqual(c.kept));
    }
}

// The fixtures without their bad entry read whole, so the cases above test only the bad entry.
TEST(NSUserDefaults, FixturesWithoutTheirBadEntryReadWhole)
{
    const Value good = goodSettings();
    for (const Value& file : { xmlDefaults(""), binaryDefaults([](BinaryFixture& f) { return f.integer(9); }) }) {
        TemporarySandbox sandbox;
        auto defaults = standardDefaultsStoredAs(file);
        LogCapture logs;
        Value stored = defaults->dictionaryRepresentation();
        for (const auto& [key, value] : good.entries())
            EXPECT_TRUE(stored[key.string()].isEqual(value)) << key.string() << " " << stored.description();
        EXPECT_TRUE(logs.messages().empty());
    }
}

namespace {

// Reads the defaults stored as `damaged`, then changes one setting and saves: answers what was
// read. Checks that a damaged file that does not read whole was not written over unless a copy
// of it is kept.
Value readDamagedDefaultsThenSave(const ByteSweep::Damage& damage)
{
    auto path = NSUserDefaults::standardUserDefaults()->persistentDomainPath();
    std::string directory = path.substr(0, path.rfind('/'));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    ByteSweep::writeFileBytes(path, damage.bytes);
    NSUserDefaults::resetStandardUserDefaults();
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value stored = defaults->dictionaryRepresentation();
    defaults->setInteger(1, "kWritten");
    defaults->synchronize();
    // A change that leaves a file that reads whole (a letter of a text changed) loses nothing
    // when it is written over.
    EXPECT_TRUE(ByteSweep::readsWhole(damage) || ByteSweep::keptInDirectory(directory, damage.bytes))
        << "the damaged file was written over";
    return stored;
}

} // namespace

// Every one-byte change and every cut of an XML defaults file: reading never crashes, every
// setting whose own bytes (its key and value) are untouched reads back, and the next save keeps
// a copy of the damaged file.
TEST(NSUserDefaults, DamagedXMLFileKeepsEverySettingItsDamageSpares)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>kName</key><string>Speedbird</string>\n"
                             "\t<key>kList</key><array><string>a</string></array>\n"
                             "\t<key>kCount</key><integer>7</integer>\n"
                             "\t<key>kMap</key><dict><key>x</key><date>2014-01-01T00:00:00Z</date></dict>\n"
                             "\t<key>kOn</key><true/>\n"
                             "</dict>\n</plist>\n";
    const std::pair<const char*, Value> settings[]
        = { { "kName", Value("Speedbird") }, { "kList", Value::array({ Value("a") }) }, { "kCount", Value(7) },
              { "kMap", Value::dictionary({ { Value("x"), Value::date(1388534400) } }) }, { "kOn", Value(true) } };
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    size_t failures = 0;
    ByteSweep::forEach(std::vector<uint8_t>(text.begin(), text.end()), [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        Value stored = readDamagedDefaultsThenSave(damage);
        for (const auto& [key, value] : settings) {
            size_t begin = text.find(std::string("<key>") + key + "<");
            size_t end = text.find('\n', begin);
            if (damage.spares(begin, end) && !stored[key].isEqual(value)) {
                ADD_FAILURE() << key << " lost: " << stored.description();
                ++failures;
            }
        }
        ASSERT_LT(failures, 10u);
    });
}

// The same sweep inside a dictionary and an array held by a setting: an entry inside whose own
// bytes the damage spares reads back (an element may move up when one before it is lost),
// whatever the damage to the entries beside it; damage to the setting's key or to the tags of a
// container in it, which leaves where each container ends unknown, may cost the whole setting.
TEST(NSUserDefaults, DamagedXMLFileKeepsEveryNestedEntryItsDamageSpares)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>kName</key><string>Speedbird</string>\n"
                             "\t<key>kMap</key><dict>\n"
                             "\t\t<key>a</key><string>alpha</string>\n"
                             "\t\t<key>b</key><integer>2</integer>\n"
                             "\t\t<key>c</key><dict><key>x</key><real>1.5</real></dict>\n"
                             "\t\t<key>d</key><true/>\n"
                             "\t</dict>\n"
                             "\t<key>kList</key><array>\n"
                             "\t\t<string>first</string>\n"
                             "\t\t<integer>5</integer>\n"
                             "\t\t<false/>\n"
                             "\t</array>\n"
                             "\t<key>kOn</key><true/>\n"
                             "</dict>\n</plist>\n";
    struct Entry {
        const char* container;
        const char* line; // the entry's own line
        Value key; // a key of the dictionary, or for an array element its position
        Value value;
    };
    const Entry entries[] = {
        { "kMap", "<key>a<", Value("a"), Value("alpha") },
        { "kMap", "<key>b<", Value("b"), Value(2) },
        { "kMap", "<key>c<", Value("c"), Value::dictionary({ { Value("x"), Value(1.5) } }) },
        { "kMap", "<key>d<", Value("d"), Value(true) },
        { "kList", "<string>first<", Value(0), Value("first") },
        { "kList", "<integer>5<", Value(1), Value(5) },
        { "kList", "<false/>", Value(2), Value(false) },
    };
    // What makes each container: its key, and the tags of every container from its start tag to
    // its end tag (damage to one leaves the extent of a container unknown).
    auto containerSpared = [&](const ByteSweep::Damage& damage, const std::string& container) {
        size_t keyLine = text.find("<key>" + container + "<");
        size_t open = text.find('\n', keyLine);
        size_t close = text.find(container == "kMap" ? "\t</dict>" : "\t</array>", open);
        if (!damage.spares(text.rfind('\n', keyLine), open + 1) || !damage.spares(close, text.find('\n', close) + 1))
            return false;
        for (const char* tag : { "<dict>", "</dict>", "<array>", "</array>" }) {
            for (size_t at = text.find(tag, open); at < close; at = text.find(tag, at + 1)) {
                if (!damage.spares(at, at + std::strlen(tag)))
                    return false;
            }
        }
        return true;
    };
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    size_t failures = 0;
    ByteSweep::forEach(std::vector<uint8_t>(text.begin(), text.end()), [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        Value stored = readDamagedDefaultsThenSave(damage);
        for (const auto& entry : entries) {
            size_t begin = text.rfind('\n', text.find(entry.line));
            size_t end = text.find('\n', begin + 1) + 1;
            if (!damage.spares(begin, end) || !containerSpared(damage, entry.container))
                continue;
            Value container = stored[entry.container];
            bool kept = false;
            if (entry.key.isString())
                kept = container.isDictionary() && container[entry.key.string()].isEqual(entry.value);
            else
                kept = std::any_of(container.elements().begin(), container.elements().end(),
                    [&](const Value& element) { return element.isEqual(entry.value); });
            if (!kept) {
                ADD_FAILURE() << entry.container << " " << entry.key.description() << " lost: " << stored.description();
                ++failures;
            }
        }
        ASSERT_LT(failures, 10u);
    });
}

// The same sweep over a binary defaults file, whose shared tables let no reader go on past some
// damage: reading never crashes and the damaged file is kept.
TEST(NSUserDefaults, DamagedBinaryFileIsKeptBeforeItIsWrittenOver)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value("Speedbird"), "kName");
    defaults->setInteger(7, "kCount");
    ASSERT_TRUE(defaults->synchronize());
    auto original = ByteSweep::fileBytes(defaults->persistentDomainPath());
    ASSERT_FALSE(original.empty());
    LogCapture logs;
    ByteSweep::forEach(original, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        readDamagedDefaultsThenSave(damage);
    });
}

namespace {

// A binary property list read as the writer lays one out: its trailer, where each object starts,
// and the entries of its top dictionary.
struct BinaryLayout {
    explicit BinaryLayout(const std::vector<uint8_t>& bytes)
        : file(bytes)
    {
        const size_t trailer = file.size() - 32;
        offsetSize = file.at(trailer + 6);
        refSize = file.at(trailer + 7);
        const size_t objects = number(trailer + 8, 8);
        topAt = trailer + 16;
        top = number(topAt, 8);
        table = number(trailer + 24, 8);
        for (size_t i = 0; i < objects; ++i)
            offsets.push_back(number(table + i * offsetSize, offsetSize));
    }
    size_t number(size_t at, size_t bytes) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | file.at(at + i);
        return value;
    }
    // A container's or a text's count and where its references or characters start.
    std::pair<size_t, size_t> counted(size_t object) const
    {
        size_t at = offsets[object];
        size_t count = file.at(at) & 0x0F, refs = at + 1;
        if (count == 0x0F) {
            size_t bytes = size_t(1) << (file.at(at + 1) & 0x0F);
            count = number(at + 2, bytes);
            refs = at + 2 + bytes;
        }
        return { count, refs };
    }
    struct Entry {
        size_t key;
        size_t value;
        size_t valueReferenceAt; // where the top dictionary's reference to the value lies
    };
    // The top dictionary's entries by their keys (ASCII texts).
    std::map<std::string, Entry> entries() const
    {
        std::map<std::string, Entry> found;
        auto [count, refs] = counted(top);
        for (size_t i = 0; i < count; ++i) {
            size_t valueAt = refs + (count + i) * refSize;
            size_t key = number(refs + i * refSize, refSize), value = number(valueAt, refSize);
            auto [length, characters] = counted(key);
            found[std::string(file.begin() + long(characters), file.begin() + long(characters + length))]
                = { key, value, valueAt };
        }
        return found;
    }

    const std::vector<uint8_t>& file;
    size_t offsetSize, refSize, top, topAt, table;
    std::vector<size_t> offsets;
};

// Where each entry of the top dictionary of a binary property list lies: the bytes of its key's
// object and of its value's (a container's with those of the objects it holds), each object's
// bytes running to the next object's start.
std::map<std::string, std::vector<std::pair<size_t, size_t>>> binaryEntryBytes(const std::vector<uint8_t>& file)
{
    const BinaryLayout layout(file);
    const auto& offsets = layout.offsets;
    auto bytesOf = [&](size_t object) {
        size_t end = layout.table;
        for (size_t offset : offsets) {
            if (offset > offsets[object])
                end = std::min(end, offset);
        }
        return std::pair { offsets[object], end };
    };
    std::function<void(size_t, std::vector<std::pair<size_t, size_t>>&)> collect
        = [&](size_t object, std::vector<std::pair<size_t, size_t>>& ranges) {
              ranges.push_back(bytesOf(object));
              uint8_t kind = file.at(offsets[object]) >> 4;
              if (kind != 0xA && kind != 0xD)
                  return;
              auto [count, refs] = layout.counted(object);
              for (size_t i = 0; i < (kind == 0xD ? 2 : 1) * count; ++i)
                  collect(layout.number(refs + i * layout.refSize, layout.refSize), ranges);
          };
    std::map<std::string, std::vector<std::pair<size_t, size_t>>> entries;
    for (const auto& [name, entry] : layout.entries()) {
        auto& ranges = entries[name];
        collect(entry.key, ranges);
        collect(entry.value, ranges);
    }
    return entries;
}

// The application's kind of settings, as saved.
Value applicationSettings()
{
    return Value::dictionary({
        { Value("kHomeSet"), Value(true) },
        { Value("kBookmarkuuid"), Value("0F6C2D1E-58A4-4C61-9C3B-7E2B1D0A9F11") },
        { Value("kBookmarkLat"), Value(51.47) },
        { Value("kBookmarkLon"), Value(-0.43) },
        { Value("kBookmarkLatSpan"), Value(0.71) },
        { Value("kBookmarkLonSpan"), Value(0.88) },
        { Value("kHasShownIntroView"), Value(true) },
        { Value("kHasPerformedCoreDataMigration"), Value(false) },
        { Value("kRefreshInterval"), Value(8) },
        { Value("kDistanceUnits"), Value("nm") },
        { Value("kLastLaunch"), Value::date(1765900000) },
        { Value("kRecentSearches"), Value::array({ Value("BAW1"), Value("EGLL"), Value("A388") }) },
        { Value("kMapRegion"), Value::dictionary({ { Value("zoom"), Value(7) }, { Value("type"), Value(1) } }) },
        { Value("kDeviceToken"), Value::data(std::vector<uint8_t> { 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01 }) },
    });
}

// What the application registers for each of those settings: a value none of them is saved as.
Value registeredInsteadOf(const Value& saved)
{
    std::vector<std::pair<Value, Value>> registered;
    for (const auto& [key, value] : saved.entries())
        registered.emplace_back(key, Value("registered for " + key.string()));
    return Value::dictionary(std::move(registered));
}

// The standard defaults saved with `settings`, from a fresh sandbox's file; answers its bytes.
std::vector<uint8_t> savedDefaults(const Value& settings)
{
    NSUserDefaults::resetStandardUserDefaults();
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& [key, value] : settings.entries())
        defaults->setObjectForKey(value, key.string());
    EXPECT_TRUE(defaults->synchronize());
    auto bytes = ByteSweep::fileBytes(defaults->persistentDomainPath());
    NSUserDefaults::resetStandardUserDefaults();
    return bytes;
}

} // namespace

// A binary defaults file whose damage leaves it readable but puts objects out of their places (a
// reference moved onto another entry's value, an offset moved onto another object, two objects of
// one size with their offsets swapped, the trailer's top moved onto a dictionary inside) feeds the
// application none of its values: every setting reads as registered, one log line names the copy
// kept and says so, the damaged file is kept as it was, and the next save writes only what the
// application set since.
TEST(NSUserDefaults, DefaultsFileWithObjectsOutOfPlaceFeedsNoValue)
{
    using Damage = std::function<void(std::vector<uint8_t>&, const BinaryLayout&)>;
    auto setNumber = [](std::vector<uint8_t>& file, size_t at, size_t bytes, uint64_t value) {
        for (size_t i = 0; i < bytes; ++i)
            file.at(at + i) = uint8_t(value >> (8 * (bytes - 1 - i)));
    };
    auto swapOffsets = [&](std::vector<uint8_t>& file, const BinaryLayout& layout, size_t one, size_t other) {
        ASSERT_NE(one, other);
        setNumber(file, layout.table + one * layout.offsetSize, layout.offsetSize, layout.offsets[other]);
        setNumber(file, layout.table + other * layout.offsetSize, layout.offsetSize, layout.offsets[one]);
    };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {
        { "a value's reference moved onto another entry's text",
            [&](std::vector<uint8_t>& file, const BinaryLayout& layout) {
                auto entries = layout.entries();
                setNumber(file, entries.at("kDistanceUnits").valueReferenceAt, layout.refSize,
                    entries.at("kBookmarkuuid").value);
            } },
        { "an offset moved onto another object's",
            [&](std::vector<uint8_t>& file, const BinaryLayout& layout) {
                auto entries = layout.entries();
                size_t moved = entries.at("kDistanceUnits").value, onto = entries.at("kBookmarkuuid").value;
                setNumber(file, layout.table + moved * layout.offsetSize, layout.offsetSize, layout.offsets[onto]);
            } },
        { "the top moved onto a dictionary inside",
            [&](std::vector<uint8_t>& file, const BinaryLayout& layout) {
                setNumber(file, layout.topAt, 8, layout.entries().at("kMapRegion").value);
            } },
        // Two objects of one size trade places: every object still starts where another ends.
        { "two numbers' offsets swapped",
            [&](std::vector<uint8_t>& file, const BinaryLayout& layout) {
                auto entries = layout.entries();
                swapOffsets(file, layout, entries.at("kBookmarkLat").value, entries.at("kBookmarkLon").value);
            } },
        { "two keys' offsets swapped",
            [&](std::vector<uint8_t>& file, const BinaryLayout& layout) {
                auto entries = layout.entries();
                swapOffsets(file, layout, entries.at("kBookmarkLatSpan").key, entries.at("kBookmarkLonSpan").key);
            } },
    };
    const Value saved = applicationSettings();
    const Value registered = registeredInsteadOf(saved);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporarySandbox sandbox;
        const std::vector<uint8_t> written = savedDefaults(saved);
        ASSERT_FALSE(written.empty());
        std::vector<uint8_t> file = written;
        c.damage(file, BinaryLayout(written));
        auto defaults = NSUserDefaults::standardUserDefaults();
        ByteSweep::writeFileBytes(defaults->persistentDomainPath(), file);
        defaults->registerDefaults(registered);
        LogCapture logs;
        Value read = defaults->dictionaryRepresentation();
        EXPECT_TRUE(read.isEqual(registered)) << read.description();
        auto messages = logs.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(" could not be read whole; a copy is kept as "), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("none of its values is used"), std::string::npos) << messages[0];

        // The next save keeps what was set since; the damaged file stays beside it for support.
        defaults->setInteger(3, "kNew");
        ASSERT_TRUE(defaults->synchronize());
        std::string path = defaults->persistentDomainPath();
        EXPECT_TRUE(ByteSweep::keptInDirectory(path.substr(0, path.rfind('/')), file));
        NSUserDefaults::resetStandardUserDefaults();
        logs.clear();
        Value reloaded = NSUserDefaults::standardUserDefaults()->dictionaryRepresentation();
        EXPECT_TRUE(reloaded.isEqual(Value::dictionary({ { Value("kNew"), Value(3) } }))) << reloaded.description();
        EXPECT_TRUE(logs.messages().empty());
    }
}

// Whether `read` is `saved`, or a container holding some of its entries, each as saved (what is
// left of a stored container when entries in it cannot be read).
bool partOf(const Value& read, const Value& saved)
{
    if (read.isDictionary() && saved.isDictionary()) {
        return std::all_of(read.entries().begin(), read.entries().end(),
            [&](const auto& entry) { return partOf(entry.second, saved[entry.first.string()]); });
    }
    if (read.isArray() && saved.isArray()) {
        // The elements kept, in their order.
        size_t next = 0;
        for (const Value& element : read.elements()) {
            while (next < saved.count() && !partOf(element, saved.elements()[next]))
                ++next;
            if (next++ >= saved.count())
                return false;
        }
        return true;
    }
    return read.isEqual(saved);
}

// Every byte of a defaults file as the platform writes it (binary) for the application's kind of
// settings, replaced by 0x00, 0xFF and a drawn byte, and the file cut at every length: reading
// never crashes, and each setting reads back as saved, or the file is kept, byte for byte, and
// reported in the log, each setting that does not read as saved reading as registered, or as the
// entries of its container that could be read each in its own place (no value read from a
// damaged file that cannot be vouched for is used), or it still reads whole with a
// changed value only where the damage hit that setting's own bytes (its key's and its value's
// objects). Nothing is half read silently. The suite takes every 7th place and length;
// VX_STORE_SWEEP=full takes them all.
TEST(NSUserDefaults, DamagedApplicationDefaultsAreReadWholeOrKeptAndReported)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    const Value saved = applicationSettings();
    const Value registered = registeredInsteadOf(saved);
    const auto original = savedDefaults(saved);
    ASSERT_GT(original.size(), 40u);
    ASSERT_EQ(std::string(original.begin(), original.begin() + 8), "bplist00");
    const auto entryBytes = binaryEntryBytes(original);
    ASSERT_EQ(entryBytes.size(), saved.count());

    ByteSweep::Options options;
    options.stride = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full") ? 1 : 7;
    options.third = ByteSweep::Options::Third::Drawn;
    LogCapture logs;
    size_t cases = 0, kept = 0, silent = 0, wrong = 0;
    ByteSweep::forEach(original, options, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        ++cases;
        auto path = NSUserDefaults::standardUserDefaults()->persistentDomainPath();
        std::string directory = path.substr(0, path.rfind('/'));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, damage.bytes);
        logs.clear();
        NSUserDefaults::resetStandardUserDefaults();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->registerDefaults(registered);
        Value read = defaults->dictionaryRepresentation();
        std::vector<std::string> differing;
        for (const auto& [key, value] : saved.entries()) {
            if (!read[key.string()].isEqual(value))
                differing.push_back(key.string());
        }
        if (differing.empty())
            return;
        bool keptAndReported = ByteSweep::keptInDirectory(directory, damage.bytes)
            && logs.containsText("could not be read whole; a copy is kept as");
        if (keptAndReported) {
            ++kept;
            std::string names;
            for (const auto& key : differing) {
                if (!read[key].isEqual(registered[key]) && !partOf(read[key], saved[key]))
                    names += " " + key + " = " + read[key].description();
            }
            if (!names.empty()) {
                ADD_FAILURE() << "read from a damaged file, neither as saved nor as registered:" << names;
                ++wrong;
            }
            ASSERT_LT(wrong, 10u);
            return;
        }
        // Read whole, a setting may differ only where the damage hit its own bytes.
        bool ownBytesHit = ByteSweep::readsWhole(damage);
        for (const auto& key : differing) {
            const auto& ranges = entryBytes.at(key);
            ownBytesHit = ownBytesHit && std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
                return !damage.spares(range.first, range.second);
            });
        }
        if (!ownBytesHit) {
            std::string names;
            for (const auto& key : differing)
                names += " " + key;
            ADD_FAILURE() << "read other than saved, not kept and reported:" << names;
            ++silent;
        }
        ASSERT_LT(silent, 10u);
    });
    std::printf("application defaults sweep: %zu cases, %zu kept and reported, %zu of them with a value read from "
                "the damage, %zu read other than saved silently\n",
        cases, kept, wrong, silent);
}
