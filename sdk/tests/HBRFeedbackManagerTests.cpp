#include "sdk/HBRFeedbackManager.h"
#include "sdk/tests/HarborTestSupport.h"

#include "crashreporter/PMCheckedData.h"
#include "foundation/NSDate.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSKeyedArchiver.h"
#include "foundation/NSKeyedUnarchiver.h"
#include "foundation/NSPropertyListSerialization.h"
#include "net/NSURLError.h"
#include "testing/ByteSweep.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <type_traits>

namespace {

const std::string kFeedbackBase = std::string(kTestServerURL) + "api/2/apps/" + kTestBetaIdentifier + "/feedback";

class HBRFeedbackManagerTest : public HarborTest {
protected:
    Ref<HBRFeedbackManager> feedback()
    {
        auto manager = configuredManager()->feedbackManager();
        manager->setServerURL(kTestServerURL);
        return manager;
    }

    // A stub answering every feedback request with `body` (or `status`).
    Ref<URLStub> answer(URLStubs& stubs, std::string body, int32_t status = 200, double delay = 0)
    {
        URLStubSpec spec;
        spec.url = kFeedbackBase;
        spec.matchPrefix = true;
        spec.statusCode = status;
        spec.body = std::move(body);
        spec.delay = delay;
        return stubs.add(spec);
    }

    static std::string reply(const std::string& token, const std::string& messages)
    {
        return R"({"status":"success","token":")" + token + R"(","feedback":{"messages":[)" + messages + "]}}";
    }

    // A new launch's manager that has loaded a store of these bytes, its folder emptied first.
    Ref<HBRFeedbackManager> launchWithStore(const std::string& directory, const std::vector<uint8_t>& bytes)
    {
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            std::filesystem::remove(entry.path());
        resetKit();
        auto manager = feedback();
        ByteSweep::writeFileBytes(manager->settingsFile(), bytes);
        manager->loadMessages();
        return manager;
    }

    static std::string bodyOf(const URLStubRecord& record)
    {
        return std::string(record.body.begin(), record.body.end());
    }
};

Ref<HBRFeedbackMessage> message(int32_t status, double date, int64_t id = 0)
{
    auto made = HBRFeedbackMessage::init();
    made->status = status;
    made->date = date;
    made->id = id;
    return made;
}

// The archive of the store at `path`, which the kit writes inside a check; nullptr when the check
// does not hold.
Ref<NSKeyedUnarchiver> storedArchive(const std::string& path)
{
    Value data = NSFileManager::defaultManager()->contentsAtPath(path);
    auto unwrapped = PMCheckedData::unwrap(data.bytes());
    if (unwrapped.status != PMCheckedData::Status::Good)
        return nullptr;
    return NSKeyedUnarchiver::initForReadingWithData(unwrapped.payload, nullptr);
}

TEST_F(HBRFeedbackManagerTest, SortsUnsentFirstOrphanedLastNewestFirst)
{
    auto manager = feedback();
    double now = NSDate::date()->timeIntervalSince1970();
    auto pendingNow = message(HBRFeedbackMessageStatusPending, now);
    auto deliveredYesterday = message(HBRFeedbackMessageStatusDelivered, now - 86400, 1);
    auto receivedOld = message(HBRFeedbackMessageStatusReceived, now - 7200, 2);
    auto receivedNew = message(HBRFeedbackMessageStatusReceived, now - 60, 3);
    auto orphanedNewest = message(HBRFeedbackMessageStatusOrphaned, now + 60, 4);
    auto undated = message(HBRFeedbackMessageStatusReceived, 0, 5);
    undated->date.reset();
    // Fill the list through the archive path: save, then load into a fresh component.
    std::vector<Ref<HBRFeedbackMessage>> list { orphanedNewest, deliveredYesterday, undated, receivedOld, pendingNow,
        receivedNew };
    auto archiver = NSKeyedArchiver::init();
    Value array = Value::mutableArray();
    for (const auto& m : list)
        array.addObject(Value::object(m));
    archiver->encodeObjectForKey(array, "HarborFeedbackMessages");
    NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    manager->loadMessages();
    std::vector<Ref<HBRFeedbackMessage>> expected { pendingNow, receivedNew, receivedOld, deliveredYesterday, undated,
        orphanedNewest };
    ASSERT_EQ(manager->numberOfMessages(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(manager->messageAtIndex(i)->id, expected[i]->id) << i;
    EXPECT_FALSE(manager->messageAtIndex(99));
    EXPECT_EQ(manager->lastMessageHavingID()->id, 3);
}

TEST_F(HBRFeedbackManagerTest, ArchiveAndKeychainKeepTheThreadAcrossLaunches)
{
    auto manager = feedback();
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(manager->settingsFile()));
    manager->loadMessages();
    EXPECT_FALSE(manager->lastCheck()); // no file: nothing read
    EXPECT_EQ(manager->numberOfMessages(), 0u);

    // An older file keeps the token and the user data inside the archive.
    auto archiver = NSKeyedArchiver::init();
    archiver->encodeObjectForKey(std::string("oldtoken"), "HarborFeedbackToken");
    archiver->encodeObjectForKey(std::string("Pat"), "HarborFeedbackName");
    archiver->encodeObjectForKey(std::string("pat@example.com"), "HarborFeedbackEmail");
    archiver->encodeObjectForKey(true, "HarborFeedbackUserDataAsked");
    archiver->encodeObjectForKey(std::string(kTestBetaIdentifier), "HarborFeedbackAppID");
    archiver->encodeObjectForKey(Value(int64_t(1234)), "HarborFeedbackLastMessageID");
    NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    manager->loadMessages();
    EXPECT_EQ(manager->token(), "oldtoken");
    EXPECT_EQ(manager->userName(), "Pat");
    EXPECT_EQ(manager->userEmail(), "pat@example.com");
    EXPECT_TRUE(manager->didAskUserData());
    EXPECT_EQ(manager->lastMessageID(), 1234);
    EXPECT_EQ(manager->stringValueFromKeychainForKey(std::string("HarborFeedbackToken")), "oldtoken");

    // Saving moves them out of the archive for good.
    manager->saveMessages();
    auto reader = storedArchive(manager->settingsFile());
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->containsValueForKey("HarborFeedbackToken"));
    EXPECT_FALSE(reader->containsValueForKey("HarborFeedbackName"));
    EXPECT_TRUE(reader->containsValueForKey("HarborFeedbackMessages"));

    // Another application identifier drops the token but keeps the rest.
    resetKit();
    auto other = HBRHarborManager::sharedHarborManager();
    other->configureWithBetaIdentifierLiveIdentifierDelegate(
        kTestLiveIdentifier, kTestLiveIdentifier, m_delegate.get(), m_delegate);
    other->feedbackManager()->loadMessages();
    EXPECT_FALSE(other->feedbackManager()->token());
    EXPECT_EQ(other->feedbackManager()->userName(), "Pat");
}

TEST_F(HBRFeedbackManagerTest, FirstMessageOpensTheThreadAndLaterOnesGoToIt)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setUserName(std::string("Pat"));
    auto first = answer(stubs,
        reply("t0k3n", R"({"id":7,"token":"TOKEN","created_at":"2014-01-01T10:00:00Z","text":"Hello","name":"Pat"})"));
    manager->submitMessageWithText("Hello");
    ASSERT_EQ(manager->numberOfMessages(), 1u);
    std::string messageToken = *manager->messageAtIndex(0)->token;
    EXPECT_EQ(messageToken.size(), 32u);
    EXPECT_EQ(manager->messageAtIndex(0)->status, HBRFeedbackMessageStatusSendInProgress);
    drainAll();
    ASSERT_EQ(first->requestCount(), 1u);
    auto post = first->requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url.rfind(kFeedbackBase + "?format=json&bundle_version=", 0), 0u);
    EXPECT_NE(post.url.find("&sdk=HarborSDK&sdk_version=3.5.2"), std::string::npos);
    EXPECT_EQ(post.header("User-Agent"), "Harbor/iOS");
    std::string body = bodyOf(post);
    std::vector<std::string> fields;
    for (size_t at = body.find("name=\""); at != std::string::npos; at = body.find("name=\"", at + 1))
        fields.push_back(body.substr(at + 6, body.find('"', at + 6) - at - 6));
    EXPECT_EQ(fields,
        (std::vector<std::string> { "oem", "os_version", "model", "lang", "bundle_version", "text", "message_token",
            "install_string", "name" }));
    std::string contentType = post.header("Content-Type").value_or("");
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_TRUE(body.ends_with("--" + contentType.substr(30) + "--\r\n"));
    // The service's reply did not echo our token, so the message went back to pending.
    EXPECT_EQ(manager->token(), "t0k3n");

    // The reply to the next request confirms the message by its token.
    URLStubs second;
    auto put = answer(second,
        reply("t0k3n",
            R"({"id":8,"token":")" + messageToken + R"(","created_at":"2014-01-02T10:00:00Z","text":"Hello"})"));
    manager->submitPendingMessages();
    drainAll();
    ASSERT_EQ(put->requestCount(), 1u);
    EXPECT_EQ(put->requests()[0].method, "PUT");
    EXPECT_EQ(put->requests()[0].url.rfind(kFeedbackBase + "/t0k3n?", 0), 0u);
    EXPECT_NE(put->requests()[0].url.find("&last_message_id=7"), std::string::npos);
    auto own = manager->messageWithID(8);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, HBRFeedbackMessageStatusDelivered);
    EXPECT_TRUE(own->userMessage);
    EXPECT_EQ(*own->date, 1388656800.0);
    EXPECT_EQ(manager->lastMessageID(), 8);
}

TEST_F(HBRFeedbackManagerTest, AnswersFromTheDeveloperAreMergedAndAnnounced)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setToken(std::string("t0k3n"));
    answer(stubs,
        reply("t0k3n",
            R"({"id":1,"token":"","created_at":"2014-01-01T10:00:00Z","clean_text":"Clean","text":"Raw","name":"Dev"},)"
            R"({"id":2,"created_at":"bad date","text":"Only text"},)"
            R"({"id":3,"name":"No text"},)"
            R"({"token":"no id","text":"skipped"})"));
    manager->fetchMessageUpdates();
    drainAll();
    ASSERT_EQ(manager->numberOfMessages(), 2u);
    auto clean = manager->messageWithID(1);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->text, "Clean");
    EXPECT_EQ(clean->status, HBRFeedbackMessageStatusReceived);
    auto raw = manager->messageWithID(2);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text, "Only text");
    EXPECT_EQ(raw->name, "");
    EXPECT_EQ(raw->email, "");
    EXPECT_TRUE(manager->lastCheck());
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), HBRLocalizedString(std::string("HarborFeedbackNewMessageTitle")));

    // A known id changes nothing, even with another text; no second alert.
    URLStubs again;
    answer(again, reply("t0k3n", R"({"id":1,"text":"Edited"})"));
    manager->fetchMessageUpdates();
    drainAll();
    EXPECT_EQ(manager->messageWithID(1)->text, "Clean");
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
}

TEST_F(HBRFeedbackManagerTest, ConflictAndGoneThreadsFollowTheirRules)
{
    auto manager = feedback();
    {
        URLStubs stubs;
        auto conflict = answer(stubs, "{}", 409);
        manager->submitMessageWithText("First");
        drainAll();
        EXPECT_EQ(manager->messageAtIndex(0)->status, HBRFeedbackMessageStatusInConflict);
        EXPECT_EQ(manager->token(), manager->messageAtIndex(0)->token); // taken from the message
        advance(0.2); // the thread is fetched again
        EXPECT_EQ(conflict->requestCount(), 2u);
        EXPECT_EQ(conflict->requests()[1].method, "GET");
    }
    {
        URLStubs stubs;
        auto gone = answer(stubs, "{}", 404);
        manager->submitMessageWithText("Second");
        drainAll();
        EXPECT_FALSE(manager->token());
        auto pending = manager->messagesWithStatus(HBRFeedbackMessageStatusPending);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0]->text, "Second");
        EXPECT_EQ(manager->messagesWithStatus(HBRFeedbackMessageStatusOrphaned).size(), 1u);
    }
    {
        // A dropped connection returns the message to pending.
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = kFeedbackBase;
        spec.matchPrefix = true;
        spec.errorCode = NSURLErrorNetworkConnectionLost;
        stubs.add(spec);
        manager->submitPendingMessages();
        drainAll();
        EXPECT_EQ(manager->messagesWithStatus(HBRFeedbackMessageStatusPending).size(), 1u);
        EXPECT_FALSE(manager->isNetworkRequestInProgress());
    }
}

// A thread the service answers 404 for is given up for good: its token leaves the keychain too, so
// after a relaunch the next message opens a new thread (POST, no token) instead of going to the
// gone one again, and every message the user wrote is still there to go out.
TEST_F(HBRFeedbackManagerTest, AGoneThreadIsForgottenAcrossLaunches)
{
    const std::string tokenKey = "HarborFeedbackToken";
    auto manager = feedback();
    {
        URLStubs stubs;
        answer(stubs, reply("t0k3n", ""));
        manager->submitMessageWithText("First");
        drainAll();
        ASSERT_EQ(manager->token(), "t0k3n");
        ASSERT_EQ(manager->stringValueFromKeychainForKey(tokenKey), "t0k3n");
    }
    {
        URLStubs stubs;
        auto gone = answer(stubs, "{}", 404);
        manager->submitPendingMessages();
        drainAll();
        ASSERT_EQ(gone->requestCount(), 1u);
        EXPECT_EQ(gone->requests()[0].url.rfind(kFeedbackBase + "/t0k3n?", 0), 0u);
        EXPECT_FALSE(manager->token());
        EXPECT_FALSE(manager->stringValueFromKeychainForKey(tokenKey));
    }

    resetKit();
    auto relaunched = feedback();
    relaunched->loadMessages();
    EXPECT_FALSE(relaunched->token());
    URLStubs stubs;
    auto opened = answer(stubs, reply("n3w", ""));
    relaunched->submitMessageWithText("Second");
    drainAll();
    ASSERT_GE(opened->requestCount(), 1u);
    EXPECT_EQ(opened->requests()[0].method, "POST");
    EXPECT_EQ(opened->requests()[0].url.rfind(kFeedbackBase + "?", 0), 0u) << opened->requests()[0].url;
    EXPECT_EQ(relaunched->token(), "n3w");
    std::vector<std::string> pending;
    for (const auto& message : relaunched->messagesWithStatus(HBRFeedbackMessageStatusPending))
        pending.push_back(message->text.value_or(""));
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(pending, (std::vector<std::string> { "First", "Second" }));
}

// Submissions wait for the running request; then the pending messages go out oldest first, so
// that a message that opened a thread is the one confirmed in it, and the next follows 0.1 s
// after each reply.
TEST_F(HBRFeedbackManagerTest, SubmissionsWaitForTheRunningRequest)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setToken(std::string("t0k3n"));
    auto stub = answer(stubs, reply("t0k3n", ""), 200, 1.0);
    manager->fetchMessageUpdates();
    drainAll();
    EXPECT_TRUE(manager->isNetworkRequestInProgress());
    manager->submitMessageWithText("Older");
    std::string olderToken = *manager->feedbackList().back()->token;
    advance(0.5);
    manager->submitMessageWithText("Newer"); // postpones the submission to 2.5 s
    // From now on the service confirms the older message.
    URLStubSpec confirm;
    confirm.url = kFeedbackBase;
    confirm.matchPrefix = true;
    confirm.body = reply("t0k3n", R"({"id":5,"token":")" + olderToken + R"(","created_at":"2014-01-01T10:00:00Z"})");
    auto confirming = stubs.add(confirm);
    advance(0.5); // the fetch ends
    EXPECT_EQ(stub->requestCount(), 1u);
    EXPECT_EQ(confirming->requestCount(), 0u);
    advance(1.4);
    EXPECT_EQ(confirming->requestCount(), 0u);
    advance(0.1); // 2.0 s after the last submission
    ASSERT_GE(confirming->requestCount(), 1u);
    EXPECT_NE(bodyOf(confirming->requests()[0]).find("\r\n\r\nOlder\r\n"), std::string::npos);
    ASSERT_TRUE(manager->messageWithID(5));
    EXPECT_EQ(manager->messageWithID(5)->text, "Older");
    advance(0.2); // the newer one follows 0.1 s after the reply
    ASSERT_EQ(confirming->requestCount(), 2u);
    EXPECT_NE(bodyOf(confirming->requests()[1]).find("\r\n\r\nNewer\r\n"), std::string::npos);
}

// Pending messages, however they came to be pending and in whatever order they are listed, go
// out oldest first, one per request.
TEST_F(HBRFeedbackManagerTest, PendingMessagesGoOutOldestFirst)
{
    const struct {
        const char* label;
        std::vector<double> ages; // seconds before now, in the order they are archived
    } cases[] = {
        { "archived oldest first", { 300, 200, 100 } },
        { "archived newest first", { 100, 200, 300 } },
        { "archived mixed", { 200, 300, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resetKit();
        auto manager = feedback();
        double now = NSDate::date()->timeIntervalSince1970();
        Value archived = Value::mutableArray();
        for (double age : c.ages) {
            auto pending = message(HBRFeedbackMessageStatusPending, now - age);
            pending->text = std::to_string(int(age)) + " s old";
            pending->token = std::string(32, char('a' + int(age) / 100));
            pending->userMessage = true;
            archived.addObject(Value::object(pending));
        }
        auto archiver = NSKeyedArchiver::init();
        archiver->encodeObjectForKey(archived, "HarborFeedbackMessages");
        NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
        URLStubs stubs;
        auto stub = answer(stubs, reply("t0k3n", ""));
        manager->loadMessages();
        std::vector<std::string> sent;
        for (int i = 0; i < 3; ++i) {
            manager->submitPendingMessages();
            drainAll();
            ASSERT_EQ(stub->requestCount(), size_t(i + 1));
            std::string body = bodyOf(stub->requests()[size_t(i)]);
            size_t at = body.find(" s old\r\n");
            ASSERT_NE(at, std::string::npos);
            sent.push_back(body.substr(body.rfind('\n', at) + 1, at + 6 - body.rfind('\n', at) - 1));
            // Confirmed, so the next submission takes the next one.
            for (const auto& listed : manager->feedbackList())
                if (listed->text == sent.back())
                    listed->status = HBRFeedbackMessageStatusDelivered;
        }
        EXPECT_EQ(sent, (std::vector<std::string> { "300 s old", "200 s old", "100 s old" }));
    }
}

namespace {

// Sends each pending message in turn, `count` times, confirming each by hand: answers the texts in
// the order they went out.
std::vector<std::string> sendPendingOneByOne(
    const Ref<HBRFeedbackManager>& manager, const Ref<URLStub>& stub, size_t count)
{
    std::vector<std::string> sent;
    for (size_t i = 0; i < count; ++i) {
        manager->submitPendingMessages();
        drainAll();
        if (stub->requestCount() != i + 1)
            break;
        auto request = stub->requests()[i];
        std::string body(request.body.begin(), request.body.end());
        for (const auto& listed : manager->feedbackList()) {
            std::string text = listed->text.value_or("");
            if (listed->status != HBRFeedbackMessageStatusDelivered
                && body.find("\r\n\r\n" + text + "\r\n") != std::string::npos) {
                sent.push_back(text);
                listed->status = HBRFeedbackMessageStatusDelivered;
            }
        }
    }
    return sent;
}

} // namespace

// Pending messages go out in the order they were written, kept in the store, even when the clock
// was set back between them, and after a relaunch as well.
TEST_F(HBRFeedbackManagerTest, PendingMessagesGoOutInTheOrderWrittenWhateverTheClock)
{
    for (bool relaunch : { false, true }) {
        SCOPED_TRACE(relaunch ? "after a relaunch" : "in one launch");
        resetKit();
        auto manager = feedback();
        // A new installation: the messages of the case before are not in the store.
        NSFileManager::defaultManager()->removeItemAtPath(manager->settingsFile(), nullptr);
        {
            URLStubs stubs;
            manager->setToken(std::string("t0k3n"));
            answer(stubs, reply("t0k3n", ""), 200, 1.0);
            manager->fetchMessageUpdates();
            drainAll();
            ASSERT_TRUE(manager->isNetworkRequestInProgress());
            manager->submitMessageWithText("Written first");
            m_clock.clock().setWallTime(m_clock.clock().wallTime() - 3600);
            manager->submitMessageWithText("Written second");
            advance(1.0); // the fetch ends
        }
        if (relaunch) {
            resetKit();
            manager = feedback();
            manager->loadMessages();
        }
        URLStubs sends;
        auto stub = answer(sends, reply("t0k3n", ""));
        EXPECT_EQ(
            sendPendingOneByOne(manager, stub, 2), (std::vector<std::string> { "Written first", "Written second" }));
    }
}

// The message on its way when the application ended goes out first after the next launch, before
// a pending message that is older by the clock: it may already have opened a thread at the
// service, which it then finds again instead of a later message opening another.
TEST_F(HBRFeedbackManagerTest, MessageOnItsWayGoesFirstAfterARelaunch)
{
    auto manager = feedback();
    auto waiting = message(HBRFeedbackMessageStatusPending, 1388530000);
    waiting->text = "Waiting";
    waiting->token = std::string(32, 'a');
    waiting->userMessage = true;
    auto sending = message(HBRFeedbackMessageStatusSendInProgress, 1388540000);
    sending->text = "On its way";
    sending->token = std::string(32, 'b');
    sending->userMessage = true;
    auto archiver = NSKeyedArchiver::init();
    archiver->encodeObjectForKey(
        Value::array({ Value::object(waiting), Value::object(sending) }), "HarborFeedbackMessages");
    NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch == 0 ? "first relaunch" : "relaunched again before it went out");
        resetKit();
        auto relaunched = feedback();
        relaunched->loadMessages();
        ASSERT_EQ(relaunched->numberOfMessages(), 2u);
        relaunched->saveMessages();
        if (launch == 0)
            continue;
        URLStubs stubs;
        auto stub = answer(stubs, reply("t0k3n", ""));
        EXPECT_EQ(sendPendingOneByOne(relaunched, stub, 2), (std::vector<std::string> { "On its way", "Waiting" }));
    }
}

namespace {

// A store holding three pending messages whose texts are "first message", "second message" and
// "third message".
Value threeMessageStore()
{
    Value archived = Value::mutableArray();
    int age = 3;
    for (const char* text : { "first message", "second message", "third message" }) {
        auto pending = message(HBRFeedbackMessageStatusPending, 1388530000 - 100 * age--);
        pending->text = std::string(text);
        pending->token = std::string(32, text[0]);
        pending->userMessage = true;
        archived.addObject(Value::object(pending));
    }
    auto archiver = NSKeyedArchiver::init();
    archiver->encodeObjectForKey(archived, "HarborFeedbackMessages");
    return archiver->encodedData();
}

std::vector<std::string> textsOf(const Ref<HBRFeedbackManager>& manager)
{
    std::vector<std::string> texts;
    for (const auto& listed : manager->feedbackList())
        texts.push_back(listed->text.value_or(""));
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string directoryOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

} // namespace

// A bad byte inside one message's text costs that message only: the others load, and the store
// is kept as it was before the next save writes over it.
TEST_F(HBRFeedbackManagerTest, OneUnreadableMessageCostsOnlyItself)
{
    auto manager = feedback();
    Value store = threeMessageStore();
    std::string text(store.bytes().begin(), store.bytes().end());
    for (uint8_t bad : { uint8_t(0x00), uint8_t(0xFF) }) {
        SCOPED_TRACE(int(bad));
        std::vector<uint8_t> damaged(store.bytes().begin(), store.bytes().end());
        size_t at = text.find("second message");
        ASSERT_NE(at, std::string::npos);
        damaged[at + 3] = bad;
        resetKit();
        manager = feedback();
        ByteSweep::writeFileBytes(manager->settingsFile(), damaged);
        manager->loadMessages();
        EXPECT_EQ(textsOf(manager), (std::vector<std::string> { "first message", "third message" }));
        manager->saveMessages();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directoryOf(manager->settingsFile()), damaged));
    }
}

// Every one-byte change and every cut of the store: loading never crashes, and a store that does
// not read whole (every message included) is never written over unless a copy of it is kept.
TEST_F(HBRFeedbackManagerTest, DamagedStoreIsKeptBeforeItIsWrittenOver)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    auto manager = feedback();
    Value store = threeMessageStore();
    std::string directory = directoryOf(manager->settingsFile());
    ByteSweep::forEach(store.bytes(), [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        manager = launchWithStore(directory, damage.bytes);
        bool readsWhole = manager->numberOfMessages() == 3 && ByteSweep::readsWhole(damage);
        manager->saveMessages();
        EXPECT_TRUE(readsWhole || ByteSweep::keptInDirectory(directory, damage.bytes))
            << "the damaged store was written over";
    });
}

// Everything a launch reads from the store, as texts: each message's fields in the list's order,
// then the thread's last check and last message id where the store gave them.
std::vector<std::string> storedStateOf(const Ref<HBRFeedbackManager>& manager)
{
    std::vector<std::string> state;
    auto optional = [](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<std::string>>)
            return value ? "'" + *value + "'" : std::string("none");
        else
            return value ? std::to_string(*value) : std::string("none");
    };
    for (const auto& listed : manager->feedbackList()) {
        state.push_back(optional(listed->text) + " " + optional(listed->userID) + " " + optional(listed->name) + " "
            + optional(listed->email) + " " + optional(listed->token) + " " + optional(listed->date) + " "
            + std::to_string(listed->id) + " " + std::to_string(listed->status) + " "
            + std::to_string(listed->userMessage) + " " + optional(listed->sequence));
    }
    if (manager->lastCheck() && *manager->lastCheck() != NSDate::distantPast()->timeIntervalSince1970())
        state.push_back("last check " + optional(manager->lastCheck()));
    if (manager->lastMessageID())
        state.push_back("last id " + optional(manager->lastMessageID()));
    return state;
}

// Whether a file of `directory` other than `path` holds exactly `bytes`: the damaged file moved
// or copied aside.
bool keptAside(const std::string& directory, const std::string& path, const std::vector<uint8_t>& bytes)
{
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().string() != path && ByteSweep::fileBytes(entry.path().string()) == bytes)
            return true;
    }
    return false;
}

// Every byte of the store as the kit writes it changed in turn, and the store cut at every
// length: a launch reads the messages as they were saved, or finds the damage and keeps the file
// aside, reading no more of it than what reads whole, each message as it was saved. It never
// reads a message other than one saved, which it would show in the thread and send. The default
// run takes a sample; VX_KIT_SWEEP=full takes every place and length.
TEST_F(HBRFeedbackManagerTest, ADamagedStoreIsNeverReadAsOtherMessages)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    auto manager = feedback();
    std::string directory = directoryOf(manager->settingsFile());
    {
        auto delivered = message(HBRFeedbackMessageStatusDelivered, 1388530000, 41);
        delivered->text = std::string("Thanks, we are on it");
        delivered->name = std::string("Support");
        auto pending = message(HBRFeedbackMessageStatusPending, 1388530100);
        pending->text = std::string("The map froze at 51.47, -0.45");
        pending->token = std::string(32, 'a');
        pending->userMessage = true;
        pending->email = std::string("pat@example.com");
        auto archiver = NSKeyedArchiver::init();
        archiver->encodeObjectForKey(
            Value::array({ Value::object(delivered), Value::object(pending) }), "HarborFeedbackMessages");
        archiver->encodeObjectForKey(Value::date(1388530200), "HarborFeedbackDateOfLastCheck");
        NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    }
    manager->loadMessages();
    ASSERT_EQ(manager->numberOfMessages(), 2u);
    // Written again as the kit writes its store.
    manager->saveMessages();
    const auto saved = ByteSweep::fileBytes(manager->settingsFile());
    ASSERT_FALSE(saved.empty());
    resetKit();
    manager = feedback();
    manager->loadMessages();
    ASSERT_EQ(manager->numberOfMessages(), 2u);
    const auto expected = storedStateOf(manager);
    auto text = [](const std::vector<std::string>& state) {
        std::string joined;
        for (const auto& part : state)
            joined += "[" + part + "]";
        return joined;
    };
    size_t cases = 0, misread = 0, altered = 0;
    std::string firstMisread, firstAltered;
    ByteSweep::forEach(saved, ByteSweep::sampled(7, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        ++cases;
        manager = launchWithStore(directory, damage.bytes);
        const auto state = storedStateOf(manager);
        if (state == expected)
            return;
        // Found damaged and kept, a store may still give what reads whole of it, each part as saved.
        if (!keptAside(directory, manager->settingsFile(), damage.bytes)) {
            if (misread++ == 0)
                firstMisread = damage.label + ": " + text(state);
        } else if (std::any_of(state.begin(), state.end(),
                       [&](const auto& part) {
                           return std::find(expected.begin(), expected.end(), part) == expected.end();
                       })
            && altered++ == 0) {
            firstAltered = damage.label + ": " + text(state);
        }
    });
    EXPECT_EQ(misread, 0u) << misread << " of " << cases << " damages of a " << saved.size()
                           << "-byte store were read as other messages, unnoticed, the first " << firstMisread;
    EXPECT_EQ(altered, 0u) << altered << " of " << cases
                           << " damaged stores were kept aside but read as other messages, the first " << firstAltered;
}

// Text holding the old fixed boundary's closing line or a whole forged part stays one field:
// the body has exactly the kit's fields, each with its own value.
TEST_F(HBRFeedbackManagerTest, MessageTextCannotEndTheBodyOrForgeAField)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setUserEmail(std::string("pat@example.com"));
    auto stub = answer(stubs, reply("t0k3n", ""));
    const std::string text = "Hi\r\n------FOO--\r\nafter\r\n------FOO\r\nContent-Disposition: form-data; "
                             "name=\"email\";\r\nContent-Type: text\r\n\r\nforged@evil.example\r\n";
    manager->submitMessageWithText(text);
    drainAll();
    ASSERT_EQ(stub->requestCount(), 1u);
    auto post = stub->requests()[0];
    auto fields = readMultipart(post.header("Content-Type").value_or(""), bodyOf(post));
    ASSERT_TRUE(fields);
    std::vector<std::string> names;
    for (const auto& field : *fields) {
        names.push_back(field.name);
        if (field.name == "text") {
            EXPECT_EQ(field.content, text);
        }
        if (field.name == "email") {
            EXPECT_EQ(field.content, "pat@example.com");
        }
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "oem", "os_version", "model", "lang", "bundle_version", "text", "message_token",
            "install_string", "email" }));
}

// A message written while another request runs is on disk at once, and a message that was on
// its way when the application ended goes out again as pending after the next launch.
TEST_F(HBRFeedbackManagerTest, MessagesSurviveTheEndOfTheApplication)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setToken(std::string("t0k3n"));
    auto stub = answer(stubs, reply("t0k3n", ""), 200, 5.0);
    manager->fetchMessageUpdates();
    drainAll();
    ASSERT_TRUE(manager->isNetworkRequestInProgress());
    manager->submitMessageWithText("Written during a fetch");
    {
        auto reader = storedArchive(manager->settingsFile());
        ASSERT_TRUE(reader);
        std::vector<std::string> texts;
        for (const auto& element : reader->decodeObjectForKey("HarborFeedbackMessages").elements())
            if (auto saved = element.objectAs<HBRFeedbackMessage>())
                texts.push_back(saved->text.value_or(""));
        EXPECT_EQ(texts, std::vector<std::string> { "Written during a fetch" });
    }

    // A store saved while a message was being sent.
    auto sending = message(HBRFeedbackMessageStatusSendInProgress, 1388570400);
    sending->text = "On its way";
    sending->token = std::string("0123456789abcdef0123456789abcdef");
    sending->userMessage = true;
    auto archiver = NSKeyedArchiver::init();
    archiver->encodeObjectForKey(Value::array({ Value::object(sending) }), "HarborFeedbackMessages");
    NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    resetKit();
    URLStubs later;
    auto relaunched = feedback();
    auto put = answer(later, reply("t0k3n", ""));
    relaunched->loadMessages();
    ASSERT_EQ(relaunched->numberOfMessages(), 1u);
    EXPECT_EQ(relaunched->messageAtIndex(0)->status, HBRFeedbackMessageStatusPending);
    relaunched->updateMessagesList();
    drainAll();
    ASSERT_EQ(put->requestCount(), 1u);
    EXPECT_NE(bodyOf(put->requests()[0]).find("\r\n\r\nOn its way\r\n"), std::string::npos);
}

// The first write of a launch can come before the store is loaded: a message written before the
// application became active, the user data asked for, a screen saving the list. Each keeps what
// the earlier launch stored; a new message is numbered after the stored ones and goes to the
// stored thread.
TEST_F(HBRFeedbackManagerTest, FirstWriteOfALaunchKeepsWhatTheEarlierLaunchStored)
{
    struct Case {
        const char* name;
        std::function<void(HBRFeedbackManager&)> write;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { "a message written", [](HBRFeedbackManager& m) { m.submitMessageWithText("Second"); },
            { "First", "Second" } },
        { "the user data asked for", [](HBRFeedbackManager& m) { m.updateDidAskUserData(); }, { "First" } },
        { "a screen saving the list", [](HBRFeedbackManager& m) { m.saveMessages(); }, { "First" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier launch: one message delivered to the thread "t0k3n", numbered 1.
        resetKit();
        auto earlier = feedback();
        auto first = message(HBRFeedbackMessageStatusDelivered, 1388530000, 1);
        first->text = "First";
        first->token = std::string(32, 'f');
        first->userMessage = true;
        first->sequence = 1;
        auto archiver = NSKeyedArchiver::init();
        archiver->encodeObjectForKey(Value::array({ Value::object(first) }), "HarborFeedbackMessages");
        archiver->encodeObjectForKey(std::string(kTestBetaIdentifier), "HarborFeedbackAppID");
        archiver->encodeObjectForKey(Value(int64_t(1)), "HarborFeedbackLastMessageID");
        NSFileManager::defaultManager()->createFileAtPath(earlier->settingsFile(), archiver->encodedData(), Value());
        earlier->addStringValueToKeychainForKey(std::string("t0k3n"), std::string("HarborFeedbackToken"));

        // This launch writes before anything loaded the store; its request stays on its way.
        resetKit();
        URLStubs stubs;
        auto stub = answer(stubs, reply("t0k3n", ""), 200, 5.0);
        c.write(*feedback());
        drainAll();
        for (const auto& request : stub->requests()) {
            EXPECT_EQ(request.method, "PUT");
            EXPECT_EQ(request.url.rfind(kFeedbackBase + "/t0k3n?", 0), 0u) << request.url;
        }

        // The next launch reads back everything.
        resetKit();
        auto later = feedback();
        later->loadMessages();
        EXPECT_EQ(textsOf(later), c.texts);
        auto stored = later->messageWithID(1);
        EXPECT_TRUE(stored);
        if (stored) {
            EXPECT_EQ(stored->status, HBRFeedbackMessageStatusDelivered);
            EXPECT_EQ(stored->sequence, 1);
        }
        for (const auto& listed : later->feedbackList()) {
            if (listed->text == "Second") {
                EXPECT_EQ(listed->sequence, 2);
            }
        }
        EXPECT_EQ(later->token(), "t0k3n");
        EXPECT_EQ(later->lastMessageID(), 1);
    }
}

// The thread token from the service goes into the request path: one that is not a plain token
// is refused, and the one in use is escaped, so the request always reaches the thread's path.
TEST_F(HBRFeedbackManagerTest, ThreadTokenIsEscapedAndOnlyAPlainTokenIsTaken)
{
    for (const char* hostile : { "../../evil/x?y=1#", "a b", "", "t0k3n/../x", "\xff" }) {
        SCOPED_TRACE(hostile);
        resetKit();
        URLStubs stubs;
        auto manager = feedback();
        manager->setToken(std::string("t0k3n"));
        auto stub = answer(stubs, reply(hostile, ""));
        manager->fetchMessageUpdates();
        drainAll();
        EXPECT_EQ(manager->token(), "t0k3n");
        manager->fetchMessageUpdates();
        drainAll();
        ASSERT_EQ(stub->requestCount(), 2u);
        EXPECT_EQ(stub->requests()[1].url.rfind(kFeedbackBase + "/t0k3n?format=json&", 0), 0u);
        EXPECT_FALSE(manager->isNetworkRequestInProgress());

        // A token kept by an earlier version is escaped on the way out.
        manager->setToken(std::string(hostile));
        manager->fetchMessageUpdates();
        drainAll();
        ASSERT_EQ(stub->requestCount(), 3u);
        std::string url = stub->requests()[2].url;
        EXPECT_EQ(url.rfind(kFeedbackBase, 0), 0u);
        EXPECT_EQ(url.substr(0, url.find('?')), kFeedbackBase + (*hostile ? "/" + HBRURLEncodeString(hostile) : ""));
        EXPECT_NE(url.find("?format=json&bundle_version="), std::string::npos);
    }
    // Such a token left in the keychain is dropped when the store loads.
    resetKit();
    auto manager = feedback();
    manager->addStringValueToKeychainForKey(std::string("a b"), std::string("HarborFeedbackToken"));
    auto archiver = NSKeyedArchiver::init();
    archiver->encodeObjectForKey(std::string(kTestBetaIdentifier), "HarborFeedbackAppID");
    NSFileManager::defaultManager()->createFileAtPath(manager->settingsFile(), archiver->encodedData(), Value());
    manager->loadMessages();
    EXPECT_FALSE(manager->token());
}

TEST_F(HBRFeedbackManagerTest, RefreshesAfterAStayInTheBackgroundAndAtMostEveryThirtySeconds)
{
    URLStubs stubs;
    auto manager = feedback();
    manager->setToken(std::string("t0k3n"));
    auto stub = answer(stubs, reply("t0k3n", ""));
    manager->startManager();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 1u); // started while active
    UIApplicationHost::resignActive();
    UIApplicationHost::becomeActive();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 1u); // no stay in the background
    UIApplicationHost::sendToBackground();
    drainAll();
    UIApplicationHost::bringToForeground();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 2u);
    manager->updateMessagesListIfRequired();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 2u);
    advance(31);
    manager->updateMessagesListIfRequired();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 3u);
}

} // namespace
