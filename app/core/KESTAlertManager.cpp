/*
 * Carries flight alerts and the device's push token between the local store and the flight-data
 * service. Both alert requests go through postForm, whose reply handler passes the returned list
 * to updateCoreDataStore; that merges it in the child context, saves child and parent, and posts
 * the notification. The two device reports use postForm too, but their outcome goes only to an
 * outage log. The stored token ties the halves together, since alert requests are sent under it
 * and registration replaces it.
 */
#include "app/core/KESTAlertManager.h"

#include "app/core/KESTAlert.h"
#include "app/core/KESTLiveDataManager.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "networking/VNHTTPRequestOperationManager.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/UIDevice.h"

#include <cstdio>
#include <mutex>

VX_REGISTER_CLASS(KESTAlertManager);

namespace {

// Guards the creation and the reset of s_instance; the manager's own members are not covered by
// it.
std::mutex s_instanceLock;
Ref<KESTAlertManager> s_instance;

constexpr const char* kDeviceTokenKey = "vxDeviceToken";

// Appends `value` under `key` unless an earlier field was missing: the service reads the
// fields in order, so the list stops at the first absent value.
struct FieldList {
    Value fields = Value::mutableDictionary();
    bool open = true;
    void add(const char* key, const Value& value)
    {
        // Once closed, the list stays closed: if the first field is missing, later ones are left
        // out even when they have values.
        if (!open || value.isNilOrNull()) {
            open = false;
            return;
        }
        fields.setObjectForKey(value, Value(key));
    }
};

// A number read as an integer: numbers and numeric text; nullopt for anything else.
std::optional<int32_t> integerOf(const Value& value)
{
    if (value.isNumber())
        return value.intValue();
    if (value.isString()) {
        const std::string& text = value.string();
        // `end` marks where parsing stopped, so the whole text has to be a number: "12" gives 12,
        // while "12a", "12.5" and "" give nullopt.
        char* end = nullptr;
        long parsed = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0')
            return static_cast<int32_t>(parsed);
    }
    return std::nullopt;
}

// Applies the rule of integerOf to fractions: "51.5" gives 51.5, while "51.5N" and "" give
// nullopt.
std::optional<double> doubleOf(const Value& value)
{
    if (value.isNumber())
        return value.doubleValue();
    if (value.isString()) {
        const std::string& text = value.string();
        char* end = nullptr;
        double parsed = std::strtod(text.c_str(), &end);
        if (!text.empty() && end && *end == '\0')
            return parsed;
    }
    return std::nullopt;
}

} // namespace

KESTAlertManager::KESTAlertManager(Passkey key)
    : NSObject(key)
{
}

Ref<KESTAlertManager> KESTAlertManager::sharedInstance()
{
    std::lock_guard guard(s_instanceLock);
    if (!s_instance) {
        // Registered before the manager can fetch, because syncAlerts and the merge cast the
        // fetched rows to KESTAlert and pass over what does not cast.
        KESTAlert::registerClass();
        s_instance = make<KESTAlertManager>();
        s_instance->m_manager = VNHTTPRequestOperationManager::manager();
        s_instance->m_manager->requestSerializer()->setMaximumResponseLength(DownloadLimit::kServiceAnswer);
        s_instance->m_manager->setResponseSerializer(VNJSONResponseSerializer::serializer());
        // Restoring the token from the last run lets registerDeviceWithServer notice a change that
        // happened between launches.
        Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(kDeviceTokenKey);
        if (stored.isString())
            s_instance->m_storedDeviceToken = stored.stringValue();
    }
    return s_instance;
}

void KESTAlertManager::resetSharedInstanceForTesting()
{
    std::lock_guard guard(s_instanceLock);
    s_instance = nullptr;
}

void KESTAlertManager::setManagedObjectContext(Ref<NSManagedObjectContext> context)
{
    assertIsMainThread();
    m_managedObjectContext = std::move(context);
    // The old child context has the previous main context as its parent, so it is dropped;
    // alertMOC makes a new one under the new parent when next asked.
    m_alertMOC = nullptr;
}

Ref<NSManagedObjectContext> KESTAlertManager::managedObjectContext() const
{
    assertIsMainThread();
    return m_managedObjectContext;
}

Ref<NSManagedObjectContext> KESTAlertManager::alertMOC()
{
    assertIsMainThread();
    if (!m_managedObjectContext)
        return nullptr;
    if (!m_alertMOC) {
        m_alertMOC
            = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSPrivateQueueConcurrencyType);
        m_alertMOC->setParentContext(m_managedObjectContext);
    }
    return m_alertMOC;
}

Value KESTAlertManager::alerts() const
{
    assertIsMainThread();
    if (!m_managedObjectContext)
        return Value();
    Ref<NSError> error;
    Value result
        = m_managedObjectContext->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTAlert"), &error);
    // Nil means that the fetch failed, which callers can tell apart from an empty array for a
    // store without alerts.
    return error ? Value() : result;
}

void KESTAlertManager::syncAlerts()
{
    assertIsMainThread();
    Value upload;
    if (auto context = alertMOC()) {
        // The main thread waits for this block, so capturing locals by reference is sound. The
        // rows are turned into text inside it because managed objects must be used on their
        // context's queue; only `upload` leaves the block.
        context->performBlockAndWait([&] {
            Ref<NSError> error;
            Value stored
                = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTAlert"), &error);
            Value records = Value::mutableArray();
            for (const auto& element : stored.elements()) {
                if (auto alert = element.objectAs<KESTAlert>())
                    records.addObject(alert->toDictionary());
            }
            // Leaving here keeps `upload` nil, which shortens the field list built below.
            if (records.count() == 0)
                return;
            Value data = NSJSONSerialization::dataWithJSONObject(
                records, NSJSONSerialization::NSJSONWritingPrettyPrinted, &error);
            if (data.isData())
                upload = Value(std::string(data.bytes().begin(), data.bytes().end()));
        });
    }
    // The order of these calls decides what is sent. With a token and alerts, all three fields go
    // out; with a token but no alerts, only devicetoken does; without a token the form is empty.
    // The request is made in each case.
    FieldList fields;
    fields.add("devicetoken", m_storedDeviceToken ? Value(*m_storedDeviceToken) : Value());
    fields.add("deviceAlerts", upload);
    fields.add("alertMode", Value(0));
    postForm("APNS/sync_user_alerts.php", fields.fields, nullptr);
}

void KESTAlertManager::deleteAlertWithID(int32_t alertID)
{
    assertIsMainThread();
    // Uses the same address as syncAlerts, where alertMode 1 marks a deletion and 0 an upload.
    // Without a stored token the form is empty, as alertID comes after it.
    FieldList fields;
    fields.add("devicetoken", m_storedDeviceToken ? Value(*m_storedDeviceToken) : Value());
    fields.add("alertID", Value(alertID));
    fields.add("alertMode", Value(1));
    postForm("APNS/sync_user_alerts.php", fields.fields, nullptr);
}

void KESTAlertManager::postForm(const std::string& path, const Value& parameters, KESTOutageLog* reportLog)
{
    std::string url = NSString::stringWithFormat("%@%@", KESTLiveDataManager::serviceBaseURL(), path);
    // The handlers hold the manager weakly, so a pending request does not keep it alive, and a
    // reply that arrives after it is gone is dropped.
    Weak<KESTAlertManager> weak = self<KESTAlertManager>();
    VNHTTPRequestOperationManager::SuccessBlock success;
    VNHTTPRequestOperationManager::FailureBlock failure;
    // A null log selects the alert-list handling: the reply is merged and no failure handler is
    // set, which is why failed syncs are silent.
    if (!reportLog) {
        success = [weak](const Ref<VNHTTPRequestOperation>&, const Value& reply) {
            auto self = weak.lock();
            if (!self || !reply.isDictionary())
                return;
            Value alerts = reply.objectForKey("alerts");
            // A reply without "alerts" neither touches the store nor posts the notification.
            if (!alerts.isNil())
                self->updateCoreDataStore(alerts);
        };
    } else {
        // The log is only reached through the manager that owns it.
        success = [weak, reportLog](const Ref<VNHTTPRequestOperation>&, const Value&) {
            if (auto self = weak.lock())
                reportLog->succeeded();
        };
        failure = [weak, reportLog](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) {
            if (auto self = weak.lock())
                reportLog->failed(error);
        };
    }
    m_manager->POSTParametersConstructingBodyWithBlockSuccessFailure(
        url, parameters, nullptr, std::move(success), std::move(failure));
}

// Updates or inserts one row per usable item, then saves. Rows that the list does not mention are
// left as they are.
void KESTAlertManager::updateCoreDataStore(const Value& items)
{
    assertIsMainThread();
    auto context = alertMOC();
    if (context) {
        context->performBlockAndWait([&] {
            Ref<NSError> error;
            for (const auto& item : items.elements()) {
                if (!item.isDictionary())
                    continue;
                // Numbers that are missing or not numeric would be stored as 0; skip such items.
                auto type = integerOf(item["alerttype"]);
                auto maxLat = doubleOf(item["maxlat"]);
                auto minLat = doubleOf(item["minlat"]);
                auto maxLon = doubleOf(item["maxlon"]);
                auto minLon = doubleOf(item["minlon"]);
                // All five numbers are checked before any row is looked up or inserted, so a
                // skipped item leaves no half-filled alert behind.
                if (!type || !maxLat || !minLat || !maxLon || !minLon)
                    continue;
                auto alertID = integerOf(item["alertid"]);
                Value uuid = item["alertUUID"];
                // An item without an id matches by its identifier alone: alerts that were never
                // synchronised have no alertID, and 0 must not pick one of them.
                Ref<NSPredicate> predicate;
                // Either key may match when both are present. An alert created on the device has
                // an alertuuid but no alertID; the service's item finds it by the uuid, and the
                // row then receives its alertID below.
                if (alertID && uuid.isString())
                    predicate = NSPredicate::predicateWithFormat("alertID==%@ OR alertuuid==%@", Value(*alertID), uuid);
                else if (alertID)
                    predicate = NSPredicate::predicateWithFormat("alertID==%@", Value(*alertID));
                else if (uuid.isString())
                    predicate = NSPredicate::predicateWithFormat("alertuuid==%@", uuid);
                Ref<KESTAlert> alert;
                // An item with neither key has no predicate. It skips the search, which would
                // otherwise match every alert, and becomes a new row.
                if (predicate) {
                    auto request = NSFetchRequest::fetchRequestWithEntityName("KESTAlert");
                    request->setPredicate(predicate);
                    Value found = context->executeFetchRequest(request, &error);
                    if (found.count() > 0)
                        alert = found[0].objectAs<KESTAlert>();
                }
                // A value that is not text becomes nil, and an existing row's alertValue is then
                // overwritten with nil as well.
                Value value = item["alertvalue"].isString() ? item["alertvalue"] : Value();
                if (!alert) {
                    alert = KESTAlert::insertInManagedObjectContext(context);
                    if (!alert)
                        continue;
                    // Only a new row takes its name from the value, as the item's name is not read
                    // here. An existing row keeps the label the user gave it.
                    alert->setValueForKey(value, "alertName");
                }
                alert->setValueForKey(value, "alertValue");
                alert->setValueForKey(Value(*type), "alertType");
                alert->setValueForKey(Value(*maxLat), "alertMaxLat");
                alert->setValueForKey(Value(*minLat), "alertMinLat");
                alert->setValueForKey(Value(*maxLon), "alertMaxLon");
                alert->setValueForKey(Value(*minLon), "alertMinLon");
                // Set only when the item carries an id, so a row matched by uuid does not lose an
                // id it already has.
                if (alertID)
                    alert->setValueForKey(Value(*alertID), "alertID");
            }
            // Saving a child context only hands its changes to the parent. The parent has to save
            // in turn for them to go further.
            context->save(&error);
            if (auto parent = context->parentContext()) {
                parent->performBlockAndWait([&] {
                    Ref<NSError> parentError;
                    parent->save(&parentError);
                });
            }
        });
    }
    // Posted after the merge has finished, so observers that fetch see its result. It is also
    // posted when there is no context and nothing was merged.
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTAlertsSyncNotification, nullptr);
}

std::string KESTAlertManager::tokenText(const Value& deviceToken)
{
    std::string text;
    if (!deviceToken.isData())
        return text;
    // Room for two digits and the terminating zero. The "%02x" format keeps leading zeros, so the
    // bytes 0x0A and 0xFF give "0aff".
    char digits[3];
    for (uint8_t byte : deviceToken.bytes()) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

void KESTAlertManager::changeDeviceTokenOldToken(const std::string& newToken, const std::string& oldToken)
{
    assertIsMainThread();
    // The new token is the first parameter and the old one the second. Both are strings, so
    // swapping them at a call would still compile.
    Value fields = Value::dictionary({ { Value("cmd"), Value("change") }, { Value("oldtoken"), Value(oldToken) },
        { Value("newtoken"), Value(newToken) },
        { Value("name"), Value(NSBundle::mainBundle()->bundleIdentifier().value_or("")) } });
    postForm("APNS/apns_change_device.php", fields, &m_tokenChangeOutage);
}

void KESTAlertManager::registerDeviceWithServer(const Value& deviceToken)
{
    assertIsMainThread();
    std::string token = tokenText(deviceToken);
    // An empty optional differs from any text, so a first registration enters this branch too. It
    // stores the token but reports no change, since there is no old one to name.
    if (m_storedDeviceToken != token) {
        // Must come before m_storedDeviceToken is assigned below, as the old token is read from
        // it.
        if (m_storedDeviceToken)
            changeDeviceTokenOldToken(token, *m_storedDeviceToken);
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObjectForKey(Value(token), kDeviceTokenKey);
        defaults->synchronize();
        m_storedDeviceToken = token;
    }
    auto bundle = NSBundle::mainBundle();
    Value fields = Value::dictionary({ { Value("cmd"), Value("reg") }, { Value("token"), Value(token) },
        { Value("name"), Value(bundle->bundleIdentifier().value_or("")) },
        { Value("appversion"), Value(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue()) },
        { Value("deviceversion"), Value(UIDevice::currentDevice()->systemVersion()) },
        { Value("debugDevice"), Value(0) } });
    // Sent on each call, even for an unchanged token, so the service also receives the current app
    // and system versions.
    postForm("APNS/apns_new_device.php", fields, &m_registrationOutage);
}
