/*
 * Exercises the generic-password keychain through its add, find, update and delete calls, then its
 * tolerance of a damaged file. The parameterized tests run once on memory and once on file
 * storage; the others choose the file themselves and go back to memory at their end, because the
 * choice is a static setting that outlives a test. The damage tests share one shape: let the
 * keychain write a good file, alter its bytes, put them back at Keychain::filePath() and read the
 * items again. They rely on the keychain reading a file replaced beneath it, not answering from
 * what it held before.
 */
#include "security/SecItem.h"

#include "foundation/NSPropertyListSerialization.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds the attributes for one SecItemAdd. The secret is measured with strlen, so its data has no
// closing NUL and would stop at an embedded one.
Value item(const char* service, const char* account, const char* secret, const char* group = nullptr)
{
    auto attributes = Value::mutableDictionary({ { kSecClass, kSecClassGenericPassword }, { kSecAttrService, service },
        { kSecAttrAccount, account }, { kSecValueData, Value::data(secret, std::strlen(secret)) } });
    // The group key is left out altogether when none is given, so an ungrouped item differs from
    // one in "team.group".
    if (group)
        attributes.setObjectForKey(group, kSecAttrAccessGroup);
    return attributes.copy();
}

// Completes a search with the generic-password class, which the calls insist on: the cases below
// show a dictionary without a class, or with another one, answered with errSecParam.
Value query(std::vector<std::pair<Value, Value>> entries)
{
    entries.emplace_back(kSecClass, kSecClassGenericPassword);
    return Value::dictionary(std::move(entries));
}

class SecItemTest : public ::testing::TestWithParam<Keychain::Storage> {
protected:
    void SetUp() override
    {
        // The storage is chosen first, then a file left by an earlier test is removed, so that a
        // file run starts without items. A missing file makes unlink fail, which does not matter
        // here.
        Keychain::setStorageForTesting(GetParam());
        ::unlink(Keychain::filePath().c_str());
    }
    // Tests that run later in the same process find memory storage again, whichever parameter this
    // one had.
    void TearDown() override { Keychain::setStorageForTesting(Keychain::Storage::Memory); }
};

TEST_P(SecItemTest, AddsFindsUpdatesAndDeletesGenericPasswords)
{
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "one"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(item("feed", "bob", "two"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(item("mail", "alice", "three"), nullptr), errSecSuccess);
    // Service and account identify the item, not its secret, so a second "feed"/"alice" is a
    // duplicate even with other data.
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "again"), nullptr), errSecDuplicateItem);
    // The access group is part of the identity too: the same service and account are accepted
    // again inside "team.group". That makes four stored items.
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "grouped", "team.group"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(Value::dictionary({ { kSecAttrService, "x" } }), nullptr), errSecParam);

    // Each case runs one search and turns whatever kind of result it gives into text, so one table
    // covers data, lists and attribute dictionaries. The partial query on "feed" matches alice,
    // bob and the grouped alice, hence "3 items".
    struct Case {
        const char* name;
        Value query;
        OSStatus status;
        std::string expected; // description of the result
    } cases[] = {
        { "data by service and account",
            query({ { kSecAttrService, "mail" }, { kSecAttrAccount, "alice" }, { kSecReturnData, true } }),
            errSecSuccess, "three" },
        { "count of a partial query",
            query(
                { { kSecAttrService, "feed" }, { kSecMatchLimit, kSecMatchLimitAll }, { kSecReturnAttributes, true } }),
            errSecSuccess, "3 items" },
        { "attributes and data",
            query({ { kSecAttrAccount, "bob" }, { kSecReturnAttributes, true }, { kSecReturnData, true } }),
            errSecSuccess, "bob two ak" },
        { "missing", query({ { kSecAttrService, "none" }, { kSecReturnData, true } }), errSecItemNotFound, "" },
        { "wrong class", Value::dictionary({ { kSecClass, "inet" } }), errSecParam, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value result;
        EXPECT_EQ(SecItemCopyMatching(c.query, &result), c.status);
        // Stays empty when the result is nil, which is what the failing cases expect. A dictionary
        // becomes account, data and accessibility: "bob two ak" shows that an item added without
        // an accessibility reads back with "ak".
        std::string described;
        if (result.isData())
            described.assign(result.bytes().begin(), result.bytes().end());
        else if (result.isArray())
            described = std::to_string(result.count()) + " items";
        else if (result.isDictionary())
            described = result[kSecAttrAccount].stringValue() + " "
                + std::string(result[kSecValueData].bytes().begin(), result[kSecValueData].bytes().end()) + " "
                + result[kSecAttrAccessible].stringValue();
        EXPECT_EQ(described, c.expected);
    }

    // One update both replaces the data and adds a label the item did not have. The search that
    // follows goes by the new label, so it proves both changes at once.
    EXPECT_EQ(SecItemUpdate(query({ { kSecAttrAccount, "bob" } }),
                  Value::dictionary({ { kSecValueData, Value::data("new", 3) }, { kSecAttrLabel, "Bob" } })),
        errSecSuccess);
    Value updated;
    SecItemCopyMatching(query({ { kSecAttrLabel, "Bob" }, { kSecReturnData, true } }), &updated);
    EXPECT_EQ(std::string(updated.bytes().begin(), updated.bytes().end()), "new");
    EXPECT_EQ(SecItemUpdate(query({ { kSecAttrAccount, "carol" } }), Value::dictionary({ { kSecAttrLabel, "C" } })),
        errSecItemNotFound);

    // Deleting removes every match; a second delete finds nothing.
    EXPECT_EQ(SecItemDelete(query({ { kSecAttrAccount, "alice" } })), errSecSuccess);
    // The first delete took three items, alice's in "feed", in "mail" and in the group, so nothing
    // is left to match.
    EXPECT_EQ(SecItemDelete(query({ { kSecAttrAccount, "alice" } })), errSecItemNotFound);
    Value remaining;
    EXPECT_EQ(SecItemCopyMatching(
                  query({ { kSecMatchLimit, kSecMatchLimitAll }, { kSecReturnAttributes, true } }), &remaining),
        errSecSuccess);
    // Of the four items only bob's is left, still stored after its update.
    EXPECT_EQ(remaining.count(), 1u);

    if (GetParam() == Keychain::Storage::File) {
        struct stat info;
        ASSERT_EQ(::stat(Keychain::filePath().c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may read and
        // write, nobody else has access.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_P(SecItemTest, ItemsAddedWithoutDataAnswerNoDataAndDeletesMayAskForAttributes)
{
    EXPECT_EQ(SecItemAdd(query({ { kSecAttrService, "vxID" }, { kSecAttrAccount, "a@b.c" } }), nullptr), errSecSuccess);
    // Starts as real data so that the nil check below proves the search overwrote it; a variable
    // that began as nil would pass even if the call never touched it.
    Value data = Value::data("x", 1);
    EXPECT_EQ(
        SecItemCopyMatching(
            query({ { kSecAttrService, "vxID" }, { kSecAttrAccount, "a@b.c" }, { kSecReturnData, true } }), &data),
        errSecSuccess);
    EXPECT_TRUE(data.isNil());
    // A delete accepts a query that also asks for attributes; the return key neither narrows the
    // match nor makes the call fail.
    EXPECT_EQ(SecItemDelete(query({ { kSecAttrAccount, "a@b.c" }, { kSecReturnAttributes, true } })), errSecSuccess);
    EXPECT_EQ(
        SecItemDelete(query({ { kSecAttrAccount, "a@b.c" }, { kSecReturnAttributes, true } })), errSecItemNotFound);
}

// The data of the item of `account` in the service "feed", or nothing.
std::optional<std::string> secretOf(const std::string& account)
{
    Value result;
    if (SecItemCopyMatching(
            query({ { kSecAttrService, "feed" }, { kSecAttrAccount, account }, { kSecReturnData, true } }), &result)
        != errSecSuccess)
        return std::nullopt;
    // An item stored without data gives nothing, just as a missing item does, so callers cannot
    // tell the two apart.
    return result.isData() ? std::optional<std::string>(std::string(result.bytes().begin(), result.bytes().end()))
                           : std::nullopt;
}

std::string keychainDirectory()
{
    std::string path = Keychain::filePath();
    return path.substr(0, path.rfind('/'));
}

// A keychain file of three items, as the keychain writes it.
std::vector<uint8_t> threeItemFile()
{
    ::unlink(Keychain::filePath().c_str());
    // The secrets follow from the first letter: "a-pw", "b-pw" and "c-pw". The sweep below works
    // out the expected secret by the same rule, so the two must change together.
    for (const char* account : { "alice", "bobby", "carol" })
        EXPECT_EQ(
            SecItemAdd(item("feed", account, (std::string(1, account[0]) + "-pw").c_str()), nullptr), errSecSuccess);
    return ByteSweep::fileBytes(Keychain::filePath());
}

// One bad byte inside one item's account name (U+0000, or a byte that is not UTF-8), in the file
// the keychain writes and in the binary file an earlier version wrote, costs that item only: the
// others read back, a new item is added beside them, and the damaged file is kept.
TEST(SecItem, OneBadByteInsideOneItemCostsOnlyThatItem)
{
    TemporarySandbox sandbox;
    Keychain::setStorageForTesting(Keychain::Storage::File);
    struct Case {
        const char* name;
        bool binary;
        std::string bad; // what replaces the second letter of "bobby"
    };
    using namespace std::string_literals;
    // The s suffix matters for the NUL cases: as a plain literal "\0" would convert to an empty
    // string and delete the letter instead of replacing it. 0xFF never occurs in UTF-8, and 0xC3
    // opens a two-byte sequence which the following "b" does not complete.
    const Case cases[] = {
        { "written file, NUL byte", false, "\0"s },
        { "written file, NUL reference", false, "&#0;" },
        { "written file, byte 0xFF", false, "\xFF" },
        { "written file, cut UTF-8 sequence", false, "\xC3" },
        { "earlier binary file, NUL byte", true, "\0"s },
        { "earlier binary file, byte 0xFF", true, "\xFF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = threeItemFile();
        // The binary form is made from the file just written, parsed and serialized again, so both
        // forms hold the same three items in an array.
        if (c.binary) {
            Value items = NSPropertyListSerialization::propertyListWithData(
                Value::data(bytes.data(), bytes.size()), 0, nullptr, nullptr);
            ASSERT_TRUE(items.isArray());
            Value binary = NSPropertyListSerialization::dataWithPropertyList(
                items, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
            bytes.assign(binary.bytes().begin(), binary.bytes().end());
        }
        std::string text(bytes.begin(), bytes.end());
        size_t at = text.find("bobby");
        ASSERT_NE(at, std::string::npos);
        // Replaces the "o" of "bobby". In the binary cases one byte stands in for one byte, so the
        // string's length and the offsets in the file stay right; "&#0;" makes the file three
        // bytes longer and is used only on the text form.
        text.replace(at + 1, 1, c.bad);
        std::vector<uint8_t> damaged(text.begin(), text.end());
        ByteSweep::writeFileBytes(Keychain::filePath(), damaged);
        LogCapture logs;
        // These reads come before any change, so they show what the damaged file itself still
        // gives.
        EXPECT_EQ(secretOf("alice"), std::string("a-pw"));
        EXPECT_EQ(secretOf("carol"), std::string("c-pw"));
        EXPECT_EQ(secretOf("bobby"), std::nullopt);
        // This add makes the keychain write the file anew. The reads after it show that the
        // undamaged items were carried over into the new file and not just found in the old one.
        EXPECT_EQ(SecItemAdd(item("feed", "dave", "d-pw"), nullptr), errSecSuccess);
        EXPECT_EQ(secretOf("alice"), std::string("a-pw"));
        EXPECT_EQ(secretOf("carol"), std::string("c-pw"));
        EXPECT_EQ(secretOf("dave"), std::string("d-pw"));
        EXPECT_TRUE(ByteSweep::keptInDirectory(keychainDirectory(), damaged));
        // The copy keeps the secrets as closed as the keychain itself.
        for (const auto& entry : std::filesystem::directory_iterator(keychainDirectory())) {
            struct stat info { };
            ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
            // Covers every entry in the directory, the new keychain file as well as the copy of
            // the damaged one.
            EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
        }
    }
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
}

// Every one-byte change and every cut of a keychain file: reading never crashes, every item
// whose own bytes are untouched reads back, and the next change keeps a copy of a damaged file
// that does not read whole.
TEST(SecItem, DamagedFileKeepsEveryItemItsDamageSpares)
{
    // Declared before the sandbox, so it is destroyed after it.
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    Keychain::setStorageForTesting(Keychain::Storage::File);
    auto original = threeItemFile();
    std::string text(original.begin(), original.end());
    LogCapture logs;
    size_t failures = 0;
    ByteSweep::forEach(original, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        // The directory is emptied for each damage. Otherwise a copy kept in an earlier round
        // could pass for this round's, and an item added earlier could still be there.
        std::filesystem::remove_all(keychainDirectory());
        std::filesystem::create_directories(keychainDirectory());
        ByteSweep::writeFileBytes(Keychain::filePath(), damage.bytes);
        for (const char* account : { "alice", "bobby", "carol" }) {
            size_t name = text.find(account);
            // Bounds of the account's item, taken from the undamaged text: back to the nearest
            // "<dict>" and forward past "</dict>", whose length is 7. This holds as long as an
            // item contains no nested dictionary.
            size_t begin = text.rfind("<dict>", name), end = text.find("</dict>", name) + 7;
            // Only items the damage left alone are checked. An empty optional differs from every
            // string, so an item that is not found counts as lost just like one with a wrong
            // secret.
            if (damage.spares(begin, end) && secretOf(account) != std::string(1, account[0]) + "-pw") {
                ADD_FAILURE() << account << " lost";
                ++failures;
            }
        }
        // Its status is left unchecked, since the add is here only to make the keychain write over
        // the damaged file; what counts is whether the old bytes survive somewhere.
        SecItemAdd(item("feed", "dave", "d-pw"), nullptr);
        // A file that still reads whole (a letter of a text changed) loses nothing when written over.
        EXPECT_TRUE(ByteSweep::readsWhole(damage, ByteSweep::Top::Array)
            || ByteSweep::keptInDirectory(keychainDirectory(), damage.bytes))
            << "the damaged file was written over";
        ASSERT_LT(failures, 10u);
    });
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
}

// Every byte of a keychain file holding the application's kind of items (the device's identifier,
// a login with its label) replaced by 0x00, 0xFF and '<', and the file cut at every length: reading
// never crashes, and each item reads back as saved, or the file is kept, byte for byte, and
// reported in the log, or it still reads whole with an item changed only where the damage hit
// that item's own bytes. Nothing is half read silently. The suite takes every 7th place and
// length; VX_STORE_SWEEP=full takes them all.
TEST(SecItem, DamagedApplicationKeychainIsReadWholeOrKeptAndReported)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    Keychain::setStorageForTesting(Keychain::Storage::File);
    struct Item {
        const char* service;
        const char* account;
        std::string secret;
        const char* label;
    };
    // The secrets cover plain ASCII, UTF-8 beyond ASCII and an embedded NUL. The last needs its
    // explicit length of 11, because a string built from the literal alone would end after "pw".
    const Item items[] = {
        { "device_uuid_service", "device_uuid_account", "6B29FC40-CA47-1067-B31D-00DD010662DA", nullptr },
        { "Volantrix", "pilot@example.com", "s3cret \xE2\x9C\x88 pw", "Volantrix" },
        { "Volantrix", "copilot", std::string("pw\0with NUL", 11), "Volantrix" },
    };
    ::unlink(Keychain::filePath().c_str());
    for (const auto& i : items) {
        // Built here and not with item(), whose strlen would cut the third secret at its NUL and
        // which takes no label.
        auto attributes
            = Value::mutableDictionary({ { kSecClass, kSecClassGenericPassword }, { kSecAttrService, i.service },
                { kSecAttrAccount, i.account }, { kSecValueData, Value::data(i.secret.data(), i.secret.size()) } });
        if (i.label)
            attributes.setObjectForKey(i.label, kSecAttrLabel);
        ASSERT_EQ(SecItemAdd(attributes.copy(), nullptr), errSecSuccess);
    }
    const auto original = ByteSweep::fileBytes(Keychain::filePath());
    const std::string text(original.begin(), original.end());
    // Reads one item's data back, matching its service as well as its account. A failed search and
    // a result that is not data both give nothing.
    auto secret = [](const Item& i) -> std::optional<std::string> {
        Value result;
        if (SecItemCopyMatching(
                query({ { kSecAttrService, i.service }, { kSecAttrAccount, i.account }, { kSecReturnData, true } }),
                &result)
                != errSecSuccess
            || !result.isData())
            return std::nullopt;
        return std::string(result.bytes().begin(), result.bytes().end());
    };
    // Shows that the undamaged file gives every secret back, so a difference found during the
    // sweep comes from the damage.
    for (const auto& i : items)
        ASSERT_EQ(secret(i), i.secret);

    ByteSweep::Options options;
    options.stride = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full") ? 1 : 7;
    LogCapture logs;
    size_t cases = 0, kept = 0, silent = 0;
    ByteSweep::forEach(original, options, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        ++cases;
        std::filesystem::remove_all(keychainDirectory());
        std::filesystem::create_directories(keychainDirectory());
        ByteSweep::writeFileBytes(Keychain::filePath(), damage.bytes);
        // Forgets the messages of earlier rounds, so that a report found below belongs to this
        // damage.
        logs.clear();
        std::vector<const Item*> differing;
        for (const auto& i : items) {
            if (secret(i) != i.secret)
                differing.push_back(&i);
        }
        if (differing.empty())
            return;
        // Both halves are needed: the exact damaged bytes must lie in the directory and the log
        // must say so. A copy nobody is told of, or a message without a copy, goes on to the
        // stricter check.
        bool keptAndReported = ByteSweep::keptInDirectory(keychainDirectory(), damage.bytes)
            && logs.containsText("could not be read whole; a copy is kept as");
        kept += keptAndReported ? 1 : 0;
        if (keptAndReported)
            return;
        // Read whole, an item may differ only where the damage hit its own bytes.
        bool ownBytesHit = ByteSweep::readsWhole(damage, ByteSweep::Top::Array);
        std::string names;
        for (const auto* i : differing) {
            // The account is the text to search for because two of the items share their service
            // and label. The bounds come from the undamaged file, as in the sweep above.
            size_t name = text.find(i->account);
            size_t begin = text.rfind("<dict>", name), end = text.find("</dict>", name) + 7;
            // Starts as "the file reads whole" and stays true only if the damage touched every
            // item that differs. If two items differ and the damage lies in one of them, the other
            // changed without cause and the round fails.
            ownBytesHit = ownBytesHit && !damage.spares(begin, end);
            names += std::string(" ") + i->account;
        }
        if (!ownBytesHit) {
            ADD_FAILURE() << "read other than saved, not kept and reported:" << names;
            ++silent;
        }
        ASSERT_LT(silent, 10u);
    });
    // The first total also counts rounds where everything read as saved and those where a whole
    // file had a changed item, so it can exceed the other two together.
    std::printf("application keychain sweep: %zu cases, %zu kept and reported, %zu read other than saved silently\n",
        cases, kept, silent);
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
}

// Runs every TEST_P above twice; the function gives the runs the readable suffixes "Memory" and
// "File" in place of an index. Plain TEST cases are not affected.
INSTANTIATE_TEST_SUITE_P(Storage, SecItemTest, ::testing::Values(Keychain::Storage::Memory, Keychain::Storage::File),
    [](const ::testing::TestParamInfo<Keychain::Storage>& info) {
        return info.param == Keychain::Storage::File ? std::string("File") : std::string("Memory");
    });

} // namespace
