#include "security/SecItem.h"

#include "foundation/NSPropertyListSerialization.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Value item(const char* service, const char* account, const char* secret, const char* group = nullptr)
{
    auto attributes = Value::mutableDictionary({ { kSecClass, kSecClassGenericPassword }, { kSecAttrService, service },
        { kSecAttrAccount, account }, { kSecValueData, Value::data(secret, std::strlen(secret)) } });
    if (group)
        attributes.setObjectForKey(group, kSecAttrAccessGroup);
    return attributes.copy();
}

Value query(std::vector<std::pair<Value, Value>> entries)
{
    entries.emplace_back(kSecClass, kSecClassGenericPassword);
    return Value::dictionary(std::move(entries));
}

class SecItemTest : public ::testing::TestWithParam<Keychain::Storage> {
protected:
    void SetUp() override
    {
        Keychain::setStorageForTesting(GetParam());
        ::unlink(Keychain::filePath().c_str());
    }
    void TearDown() override { Keychain::setStorageForTesting(Keychain::Storage::Memory); }
};

TEST_P(SecItemTest, AddsFindsUpdatesAndDeletesGenericPasswords)
{
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "one"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(item("feed", "bob", "two"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(item("mail", "alice", "three"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "again"), nullptr), errSecDuplicateItem);
    EXPECT_EQ(SecItemAdd(item("feed", "alice", "grouped", "team.group"), nullptr), errSecSuccess);
    EXPECT_EQ(SecItemAdd(Value::dictionary({ { kSecAttrService, "x" } }), nullptr), errSecParam);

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
    EXPECT_EQ(SecItemDelete(query({ { kSecAttrAccount, "alice" } })), errSecItemNotFound);
    Value remaining;
    EXPECT_EQ(SecItemCopyMatching(
                  query({ { kSecMatchLimit, kSecMatchLimitAll }, { kSecReturnAttributes, true } }), &remaining),
        errSecSuccess);
    EXPECT_EQ(remaining.count(), 1u);

    if (GetParam() == Keychain::Storage::File) {
        struct stat info;
        ASSERT_EQ(::stat(Keychain::filePath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_P(SecItemTest, ItemsAddedWithoutDataAnswerNoDataAndDeletesMayAskForAttributes)
{
    EXPECT_EQ(SecItemAdd(query({ { kSecAttrService, "vxID" }, { kSecAttrAccount, "a@b.c" } }), nullptr), errSecSuccess);
    Value data = Value::data("x", 1);
    EXPECT_EQ(
        SecItemCopyMatching(
            query({ { kSecAttrService, "vxID" }, { kSecAttrAccount, "a@b.c" }, { kSecReturnData, true } }), &data),
        errSecSuccess);
    EXPECT_TRUE(data.isNil());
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
        text.replace(at + 1, 1, c.bad);
        std::vector<uint8_t> damaged(text.begin(), text.end());
        ByteSweep::writeFileBytes(Keychain::filePath(), damaged);
        LogCapture logs;
        EXPECT_EQ(secretOf("alice"), std::string("a-pw"));
        EXPECT_EQ(secretOf("carol"), std::string("c-pw"));
        EXPECT_EQ(secretOf("bobby"), std::nullopt);
        EXPECT_EQ(SecItemAdd(item("feed", "dave", "d-pw"), nullptr), errSecSuccess);
        EXPECT_EQ(secretOf("alice"), std::string("a-pw"));
        EXPECT_EQ(secretOf("carol"), std::string("c-pw"));
        EXPECT_EQ(secretOf("dave"), std::string("d-pw"));
        EXPECT_TRUE(ByteSweep::keptInDirectory(keychainDirectory(), damaged));
        // The copy keeps the secrets as closed as the keychain itself.
        for (const auto& entry : std::filesystem::directory_iterator(keychainDirectory())) {
            struct stat info { };
            ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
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
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    Keychain::setStorageForTesting(Keychain::Storage::File);
    auto original = threeItemFile();
    std::string text(original.begin(), original.end());
    LogCapture logs;
    size_t failures = 0;
    ByteSweep::forEach(original, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        std::filesystem::remove_all(keychainDirectory());
        std::filesystem::create_directories(keychainDirectory());
        ByteSweep::writeFileBytes(Keychain::filePath(), damage.bytes);
        for (const char* account : { "alice", "bobby", "carol" }) {
            size_t name = text.find(account);
            size_t begin = text.rfind("<dict>", name), end = text.find("</dict>", name) + 7;
            if (damage.spares(begin, end) && secretOf(account) != std::string(1, account[0]) + "-pw") {
                ADD_FAILURE() << account << " lost";
                ++failures;
            }
        }
        SecItemAdd(item("feed", "dave", "d-pw"), nullptr);
        // A file that still reads whole (a letter of a text changed) loses nothing when written over.
        EXPECT_TRUE(ByteSweep::readsWhole(damage, ByteSweep::Top::Array)
            || ByteSweep::keptInDirectory(keychainDirectory(), damage.bytes))
            << "the damaged file was written over";
        ASSERT_LT(failures, 10u);
    });
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
}

INSTANTIATE_TEST_SUITE_P(Storage, SecItemTest, ::testing::Values(Keychain::Storage::Memory, Keychain::Storage::File),
    [](const ::testing::TestParamInfo<Keychain::Storage>& info) {
        return info.param == Keychain::Storage::File ? std::string("File") : std::string("Memory");
    });

} // namespace
