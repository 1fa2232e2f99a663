/*
 * Drives the alert manager against stubbed HTTP answers and checks what it posts, what it merges
 * into the managed object store and what it logs. A test builds an AlertScope first, because that
 * replaces the shared manager and gives it a context, then adds stubs and alerts, calls the
 * manager and runs drainAll so the request and its callbacks have finished. The outgoing form is
 * read back from the stub's record through formFields, the results from the alert objects, the
 * notification count or the captured log.
 */
#include "app/core/KESTAlertManager.h"

#include "app/core/KESTAlert.h"
#include "app/tests/filters/FilterTestSupport.h"
#include "coredata/NSFetchRequest.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotificationCenter.h"
#include "net/NSURLError.h"
#include "testing/LogCapture.h"
#include "testing/URLStubs.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace {

// The alert manager made fresh on the test's main context, with the service's alert endpoint
// stubbed.
class AlertScope {
public:
    // The reset comes before the first sharedInstance call, so the context goes to the new manager
    // and not to one left by an earlier test. The observer's block captures this, which ties it to
    // the scope's lifetime.
    AlertScope()
    {
        KESTAlertManager::resetSharedInstanceForTesting();
        KESTAlertManager::sharedInstance()->setManagedObjectContext(m_filters.context());
        m_observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            KESTAlertsSyncNotification, nullptr, nullptr, [this](const Ref<NSNotification>&) { ++notifications; });
    }
    ~AlertScope()
    {
        // The block is unhooked before the drain, so late replies no longer reach the counter. The
        // drain comes before the reset and before the members are destroyed, so pending work still
        // finds its stubs and context.
        NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
        drainAll();
        KESTAlertManager::resetSharedInstanceForTesting();
    }

    const Ref<NSManagedObjectContext>& context() const { return m_filters.context(); }
    Ref<URLStub> stub(const std::string& path, const std::string& body, int32_t status = 200)
    {
        URLStubSpec spec;
        spec.url = "http://feed.invalid/" + path;
        spec.body = body;
        spec.statusCode = status;
        spec.headers = { { "Content-Type", "application/json" } };
        return m_stubs.add(spec);
    }
    // A value such as 7700 gets the name "Name 7700", so a merge that overwrote the name with the
    // value would show. Without an alertID the attribute stays unset and reads as nil, not 0. The
    // save leaves the context clean, so a later hasChanges check speaks of the merge alone.
    Ref<KESTAlert> addAlert(const std::string& value, std::optional<int32_t> alertID = std::nullopt)
    {
        auto alert = KESTAlert::insertInManagedObjectContext(context());
        alert->setValueForKey(Value(value), "alertValue");
        alert->setValueForKey(Value("Name " + value), "alertName");
        alert->setValueForKey(Value(3), "alertType");
        if (alertID)
            alert->setValueForKey(Value(*alertID), "alertID");
        Ref<NSError> error;
        context()->save(&error);
        return alert;
    }
    // Keeps the order of the manager's own list, which the merge test relies on when it takes the
    // last element as the new alert.
    std::vector<Ref<KESTAlert>> stored()
    {
        std::vector<Ref<KESTAlert>> alerts;
        Value all = KESTAlertManager::sharedInstance()->alerts();
        for (const auto& element : all.elements())
            alerts.push_back(element.objectAs<KESTAlert>());
        return alerts;
    }

    int notifications = 0;

private:
    FilterTestScope m_filters;
    URLStubs m_stubs;
    Ref<NSObject> m_observer;
};

// The form fields of a multipart body by name (the networking layer orders them by name).
using Fields = std::map<std::string, std::string>;
Fields formFields(const URLStubRecord& record)
{
    Fields fields;
    std::string body(record.body.begin(), record.body.end());
    const std::string marker = "Content-Disposition: form-data; name=\"";
    size_t at = 0;
    // Each pass reads one part: for the name alertMode, a blank line and 0, it stores alertMode as
    // "0". The value ends at the CRLF and two dashes that begin the next boundary, so a value
    // holding that sequence would be cut short. The search resumes at the end of the value, so
    // marker text inside a value is not taken for a field.
    while ((at = body.find(marker, at)) != std::string::npos) {
        at += marker.size();
        size_t nameEnd = body.find('"', at);
        size_t valueStart = body.find("\r\n\r\n", nameEnd) + 4;
        size_t valueEnd = body.find("\r\n--", valueStart);
        fields[body.substr(at, nameEnd - at)] = body.substr(valueStart, valueEnd - valueStart);
        at = valueEnd;
    }
    return fields;
}

std::set<std::string> names(const Fields& fields)
{
    std::set<std::string> out;
    for (const auto& field : fields)
        out.insert(field.first);
    return out;
}

// One stub answers three syncs while the state grows: no token, a token without alerts, then both.
// The second request shows the stop: alertMode is missing along with the alerts, because the
// fields are added in order up to the first one without a value.
TEST(KESTAlertManager, SyncUploadsEveryAlertAndStopsTheFieldsAtAMissingValue)
{
    AlertScope scope;
    auto sync = scope.stub("APNS/sync_user_alerts.php", R"({"ok":1})");
    auto manager = KESTAlertManager::sharedInstance();

    manager->syncAlerts();
    drainAll();
    ASSERT_EQ(sync->requestCount(), 1u);
    EXPECT_TRUE(formFields(sync->requests()[0]).empty()) << "no token: no field at all";

    manager->setStoredDeviceToken("abc123");
    manager->syncAlerts();
    drainAll();
    EXPECT_EQ(names(formFields(sync->requests()[1])), (std::set<std::string> { "devicetoken" }));

    auto alert = scope.addAlert("7700");
    manager->syncAlerts();
    drainAll();
    auto fields = formFields(sync->requests()[2]);
    ASSERT_EQ(names(fields), (std::set<std::string> { "devicetoken", "deviceAlerts", "alertMode" }));
    EXPECT_EQ(fields["devicetoken"], "abc123");
    EXPECT_EQ(fields["alertMode"], "0");
    EXPECT_NE(fields["deviceAlerts"].find('\n'), std::string::npos) << "pretty-printed";
    Value records = NSJSONSerialization::JSONObjectWithData(std::string_view(fields["deviceAlerts"]), 0, nullptr);
    ASSERT_EQ(records.count(), 1u);
    EXPECT_EQ(records[0]["alertuuid"], alert->alertuuid());
    EXPECT_EQ(records[0]["alertuuid"].stringValue().size(), 36u);
    EXPECT_TRUE(records[0]["alertID"].isNull()) << "unset attributes travel as null";
    EXPECT_EQ(records[0].count(), 12u);
    EXPECT_EQ(scope.notifications, 0) << "a reply without alerts changes nothing";
}

// The store starts with three alerts and the reply has six items: one matches by identifier, one
// by id, one is new and three are skipped. That leaves 3 + 1 = 4 alerts.
TEST(KESTAlertManager, MergesTheServiceListIntoTheStore)
{
    AlertScope scope;
    auto manager = KESTAlertManager::sharedInstance();
    manager->setStoredDeviceToken("abc123");
    auto local = scope.addAlert("7700");
    auto synced = scope.addAlert("A388", 40);
    auto neverSynced = scope.addAlert("BAW");
    std::string uuid = local->alertuuid().stringValue();
    // The first item gives its id as text, which is stored as the number 41. The second pairs a
    // known id with an unknown identifier, and the third has no id at all. The fourth has a word
    // as its type, the fifth a null latitude.
    std::string reply = R"({"alerts":[
        {"alertid":"41","alertUUID":")"
        + uuid + R"(","alertvalue":"7700","alerttype":3,"maxlat":180,"minlat":-180,"maxlon":180,"minlon":-180},
        {"alertid":40,"alertUUID":"X","alertvalue":"A38","alerttype":4,"maxlat":52.5,"minlat":51,"maxlon":1,"minlon":-1},
        {"alertUUID":"nobody","alertvalue":"EZY","alerttype":5,"maxlat":180,"minlat":-180,"maxlon":180,"minlon":-180},
        {"alertid":null,"alertUUID":"bad","alertvalue":"N1","alerttype":"x","maxlat":1,"minlat":0,"maxlon":1,"minlon":0},
        {"alertid":50,"alertUUID":"bad2","alertvalue":"N2","alerttype":0,"maxlat":null,"minlat":0,"maxlon":1,"minlon":0},
        7
    ]})";
    scope.stub("APNS/sync_user_alerts.php", reply);
    manager->syncAlerts();
    drainAll();
    EXPECT_EQ(scope.notifications, 1);

    EXPECT_EQ(local->alertID(), Value(41)) << "matched by its identifier";
    EXPECT_EQ(local->alertName(), Value("Name 7700"));
    EXPECT_EQ(local->alertuuid(), Value(uuid));
    EXPECT_EQ(synced->alertValue(), Value("A38")) << "matched by its id";
    EXPECT_EQ(synced->alertType(), Value(4));
    EXPECT_DOUBLE_EQ(synced->alertMaxLat().doubleValue(), 52.5);
    // Both this alert and the third item lack an id; if two missing ids counted as equal, BAW
    // would have turned into EZY.
    EXPECT_EQ(neverSynced->alertValue(), Value("BAW")) << "an item without id does not match id 0 or nil";
    EXPECT_TRUE(neverSynced->alertID().isNil());

    auto all = scope.stored();
    ASSERT_EQ(all.size(), 4u) << "one new alert; malformed items and non-objects skipped";
    auto added = all[3];
    EXPECT_EQ(added->alertName(), Value("EZY"));
    EXPECT_EQ(added->alertValue(), Value("EZY"));
    EXPECT_EQ(added->alertType(), Value(5));
    EXPECT_NE(added->alertuuid(), Value("nobody"));
    EXPECT_FALSE(scope.context()->hasChanges()) << "merged and saved";
}

// The first case differs from the rest: an object with an alerts key still posts the notification,
// although its content is no list and the store stays as it was. One alert is stored beforehand so
// that a loss would show too.
TEST(KESTAlertManager, RepliesOfTheWrongShapeOrFailuresChangeNothingQuietly)
{
    struct Case {
        const char* name;
        std::string body;
        int32_t status;
        int notifications;
    };
    const Case cases[] = {
        { "alerts not an array", R"({"alerts":{"a":1}})", 200, 1 },
        { "reply not an object", R"([1,2])", 200, 0 },
        { "empty body", "", 200, 0 },
        { "error status", R"({"response":"bad"})", 400, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertScope scope;
        LogCapture log;
        scope.addAlert("7700");
        scope.stub("APNS/sync_user_alerts.php", c.body, c.status);
        KESTAlertManager::sharedInstance()->setStoredDeviceToken("abc");
        KESTAlertManager::sharedInstance()->syncAlerts();
        drainAll();
        EXPECT_EQ(scope.notifications, c.notifications);
        EXPECT_EQ(scope.stored().size(), 1u);
        EXPECT_TRUE(log.messages().empty());
    }
}

// Id 0 is a value like any other and goes out as "0" instead of being left out as missing. The
// mode is 1 here and 0 for a sync. An empty list in the reply still posts the notification.
TEST(KESTAlertManager, DeleteSendsTheIdAndMerges)
{
    AlertScope scope;
    auto sync = scope.stub("APNS/sync_user_alerts.php", R"({"alerts":[]})");
    auto manager = KESTAlertManager::sharedInstance();
    manager->setStoredDeviceToken("abc");
    manager->deleteAlertWithID(0);
    drainAll();
    auto fields = formFields(sync->requests()[0]);
    EXPECT_EQ(fields, (Fields { { "devicetoken", "abc" }, { "alertID", "0" }, { "alertMode", "1" } }));
    EXPECT_EQ(scope.notifications, 1);
}

// Each call registers the token, but the change report goes out only when an old token exists and
// differs. The change endpoint answers 500 to show that the new token is stored even so.
TEST(KESTAlertManager, RegistersTheTokenAndReportsAChange)
{
    AlertScope scope;
    LogCapture log;
    auto registration = scope.stub("APNS/apns_new_device.php", R"({"ok":1})");
    auto change = scope.stub("APNS/apns_change_device.php", "", 500);
    auto manager = KESTAlertManager::sharedInstance();
    EXPECT_FALSE(manager->storedDeviceToken());
    struct Step {
        Value token;
        size_t registrations, changes;
        std::string stored;
    };
    // The counts are running totals. A byte becomes two lowercase hex digits with its leading zero
    // kept: 0a ff 10 00 gives 0aff1000.
    const Step steps[] = {
        { Value::data({ 0x0a, 0xff, 0x10, 0x00 }), 1, 0, "0aff1000" }, // first token
        { Value::data({ 0x0a, 0xff, 0x10, 0x00 }), 2, 0, "0aff1000" }, // the same again
        { Value::data({ 0xde, 0xad }), 3, 1, "dead" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.stored);
        manager->registerDeviceWithServer(step.token);
        drainAll();
        EXPECT_EQ(registration->requestCount(), step.registrations);
        EXPECT_EQ(change->requestCount(), step.changes);
        EXPECT_EQ(manager->storedDeviceToken(), step.stored);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("vxDeviceToken").stringValue(), step.stored);
    }
    EXPECT_EQ(formFields(change->requests()[0]),
        (Fields { { "cmd", "change" }, { "oldtoken", "0aff1000" }, { "newtoken", "dead" },
            { "name", NSBundle::mainBundle()->bundleIdentifier().value_or("") } }));
    auto reg = formFields(registration->requests()[2]);
    EXPECT_EQ(
        names(reg), (std::set<std::string> { "cmd", "token", "name", "appversion", "deviceversion", "debugDevice" }));
    EXPECT_EQ(reg["cmd"], "reg");
    EXPECT_EQ(reg["token"], "dead");
    EXPECT_EQ(reg["debugDevice"], "0");
    // The registration that went through after it does not make the lost change good.
    EXPECT_EQ(log.messages(),
        std::vector<std::string> { "Device token change report failed: Request failed: internal server error (500)" });

    // A new manager starts from the stored token.
    KESTAlertManager::resetSharedInstanceForTesting();
    EXPECT_EQ(KESTAlertManager::sharedInstance()->storedDeviceToken(), "dead");
}

// A registration that keeps failing (the service is down at each launch) logs one line when its
// failures start, with the first reason, and one when a registration goes through again.
TEST(KESTAlertManager, RegistrationFailuresLogOneLineAnOutage)
{
    AlertScope scope;
    LogCapture log;
    auto manager = KESTAlertManager::sharedInstance();
    // The stored token equals the byte 0x0a registered below, so no change report is sent and only
    // the registration endpoint needs a stub.
    manager->setStoredDeviceToken("0a");
    const std::string refusedLine = "Device registration failed: Could not connect to the server.";
    struct Step {
        const char* name;
        std::optional<int32_t> error;
        int32_t status;
        std::vector<std::string> lines;
    };
    // Two refusals and a 500 make one outage of 3 failures: the 500 has another reason but adds no
    // line. The success ends the count, so the last refusal is logged as a new outage.
    const Step steps[] = {
        { "refused", NSURLErrorCannotConnectToHost, 200, { refusedLine } },
        { "refused again", NSURLErrorCannotConnectToHost, 200, {} },
        { "server error", std::nullopt, 500, {} },
        { "through", std::nullopt, 200, { "Device registration recovered after 3 failed requests" } },
        { "through again", std::nullopt, 200, {} },
        { "refused once more", NSURLErrorCannotConnectToHost, 200, { refusedLine } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // These stubs live for one step, so an answer does not carry over into the next and the
        // request count starts at zero.
        URLStubs answer;
        URLStubSpec spec;
        spec.url = "http://feed.invalid/APNS/apns_new_device.php";
        spec.statusCode = step.status;
        spec.errorCode = step.error;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = R"({"ok":1})";
        auto stub = answer.add(spec);
        size_t before = log.messages().size();
        manager->registerDeviceWithServer(Value::data({ 0x0a }));
        drainAll();
        EXPECT_EQ(stub->requestCount(), 1u);
        auto lines = log.messages();
        lines.erase(lines.begin(), lines.begin() + before);
        EXPECT_EQ(lines, step.lines);
    }
}

} // namespace
