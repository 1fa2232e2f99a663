/*
 * Polls the service with two remembered numbers and turns the JSON answer into either a page
 * launch or a close. Each poll rereads both numbers from the user defaults and hands copies of
 * them to its completion, and handleAnswer compares against those copies, not the members.
 * handleAnswer writes new numbers only to the defaults, so the members catch up at the next
 * fetchLatestMessage. Once close has dropped the delegate, a later answer can still update the
 * defaults but launches nothing.
 */
#include "app/core/KESTMessagingManager.h"

#include "app/core/KESTLiveDataManager.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "networking/VNHTTPRequestOperationManager.h"
#include "networking/VNJSONResponseSerializer.h"

#include <algorithm>
#include <cctype>

VX_REGISTER_CLASS(KESTMessagingManager);

namespace {

constexpr const char* kLastMessageKey = "kkestravonLastMessage";
constexpr const char* kLastVersionKey = "kLastVersionUpdateSeen";

// The integer value of a number or a numeric text (an optional sign and digits, with white
// space around); nullopt for anything else, which leaves the remembered numbers alone.
std::optional<int32_t> integerOf(const Value& value)
{
    if (value.isNumber())
        return value.intValue();
    if (!value.isString())
        return std::nullopt;
    std::string text
        = NSString::stringByTrimmingCharactersInSet(value.string(), NSCharacterSet::whitespaceAndNewlineCharacterSet());
    // Index of the first digit: 1 after a sign, otherwise 0. If it equals the length there are no
    // digits, so "" and "-" are turned away before all_of, which would accept an empty range.
    size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (digits == text.size()
        || !std::all_of(
            text.begin() + static_cast<long>(digits), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return value.intValue();
}

// Pages the poll may open: web pages and the application's own links (the URL schemes of its
// info dictionary). Any other scheme could start another application or read local files.
bool isOpenableURL(const Ref<NSURL>& url)
{
    // Both sides are lowercased before comparing, so "HTTPS" passes like "https".
    std::string scheme = NSString::lowercaseString(url->scheme());
    if (scheme == "http" || scheme == "https")
        return true;
    Value types = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleURLTypes");
    // A missing or wrongly typed list counts as empty, so the loops find no match and the link is
    // refused.
    for (const auto& type : types.isArray() ? types.elements() : std::vector<Value> {}) {
        Value schemes = type.isDictionary() ? type.objectForKey("CFBundleURLSchemes") : Value();
        for (const auto& own : schemes.isArray() ? schemes.elements() : std::vector<Value> {}) {
            if (own.isString() && NSString::lowercaseString(own.string()) == scheme)
                return true;
        }
    }
    return false;
}

} // namespace

Ref<KESTMessagingManager> KESTMessagingManager::initWithDelegate(
    KESTMessagingManagerDelegate* delegate, Weak<NSObject> owner)
{
    assertIsMainThread();
    auto manager = make<KESTMessagingManager>();
    manager->m_delegate = delegate;
    manager->m_delegateOwner = std::move(owner);
    manager->m_manager = VNHTTPRequestOperationManager::manager();
    manager->m_manager->requestSerializer()->setMaximumResponseLength(DownloadLimit::kServiceAnswer);
    manager->m_manager->setResponseSerializer(VNJSONResponseSerializer::serializer());
    manager->loadStoredNumbers();
    return manager;
}

void KESTMessagingManager::loadStoredNumbers()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    // An absent key reads as 0, which handleAnswer takes to mean that no number of this kind has
    // been heard yet.
    m_lastMessageID = defaults->integerForKey(kLastMessageKey);
    m_seenUpdateTextFor = defaults->integerForKey(kLastVersionKey);
}

std::string KESTMessagingManager::pollURL() const
{
    assertIsMainThread();
    auto bundle = NSBundle::mainBundle();
    return NSString::stringWithFormat(
        "%@APPAPIv2/KESTPoll/kestPOLL.php?bundleID=%@&lastMessage=%li&seenVersion=%li&currentVersion=%@",
        KESTLiveDataManager::serviceBaseURL(), bundle->bundleIdentifier().value_or(""), long(m_lastMessageID),
        long(m_seenUpdateTextFor), bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue());
}

void KESTMessagingManager::fetchLatestMessage()
{
    assertIsMainThread();
    // Picks up what the previous answer stored. With 7 stored, an answer of 8 launches and stores
    // 8; the next poll then sends 8, and hearing 8 again just closes.
    loadStoredNumbers();
    // Copied for the completion, because another fetch may reload the members while this request
    // is in flight.
    int32_t lastMessage = m_lastMessageID;
    int32_t seenVersion = m_seenUpdateTextFor;
    // The poll holds the poller until its answer has been handled; a failed poll shows nothing.
    auto self = this->self<KESTMessagingManager>();
    m_manager->POSTParametersConstructingBodyWithBlockSuccessFailure(
        pollURL(), Value::dictionary(), nullptr,
        [self, lastMessage, seenVersion](const Ref<VNHTTPRequestOperation>&, const Value& answer) {
            self->handleAnswer(answer, lastMessage, seenVersion);
        },
        nullptr);
}

void KESTMessagingManager::handleAnswer(const Value& answer, int32_t lastMessage, int32_t seenVersion)
{
    assertIsMainThread();
    // Answers that are not objects, and entries that are not objects, are ignored like an empty
    // answer: nothing is stored and the delegate hears nothing.
    if (!answer.isDictionary() || answer.count() == 0)
        return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value version = answer.objectForKey("version");
    Value message = answer.objectForKey("message");
    // Closes instead of launching when the link is not text, does not parse, has a refused scheme
    // or has no delegate left to show it. The number is already stored by then, so the same number
    // does not launch at the next poll.
    auto launch = [&](const Value& link, int32_t timeOut) {
        auto url = link.isString() ? NSURL::URLWithString(link.stringValue()) : nullptr;
        auto target = delegate();
        if (!url || !isOpenableURL(url) || !target) {
            close();
            return;
        }
        // Held across the call: the delegate may drop its poller while showing the page.
        Ref<KESTMessagingManager> protectedThis = self<KESTMessagingManager>();
        // The delegate is a raw pointer, so its owner is kept alive until the call returns.
        Ref<NSObject> owner = m_delegateOwner.lock();
        target->messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(url, true, timeOut);
    };
    // A version entry takes precedence: if a message comes with it, that message is neither stored
    // nor shown, even when the version's number is unusable.
    if (!version.isNil()) {
        auto number = version.isDictionary() ? integerOf(version.objectForKey("latestVersion")) : std::nullopt;
        if (!number)
            return;
        defaults->setInteger(*number, kLastVersionKey);
        defaults->synchronize();
        // With seenVersion 0, hearing 12 only stores it and closes; with 12 seen, 13 launches and
        // 12 closes.
        if (seenVersion != 0 && *number > seenVersion)
            launch(version.objectForKey("versionURL"), 0);
        else
            close();
    } else if (!message.isNil()) {
        auto number = message.isDictionary() ? integerOf(message.objectForKey("messageID")) : std::nullopt;
        if (!number)
            return;
        defaults->setInteger(*number, kLastMessageKey);
        defaults->synchronize();
        if (lastMessage != 0 && *number > lastMessage)
            launch(message.objectForKey("messageURL"), 5);
        else
            close();
    }
    // Also reached by a non-empty answer with neither entry, which leaves the poller open.
    defaults->synchronize();
}

void KESTMessagingManager::close()
{
    assertIsMainThread();
    // The delegate may release the poller inside the callback, and members are still written after
    // it.
    Ref<KESTMessagingManager> protectedThis = self<KESTMessagingManager>();
    Ref<NSObject> owner = m_delegateOwner.lock();
    if (auto target = delegate())
        target->messagingManagerDidClose();
    // Cleared after the callback, so a further close finds no target and notifies nobody.
    m_delegate = nullptr;
    m_delegateOwner.reset();
}
