// The protocol of HBRFeedbackManager: writing and submitting messages (the send order is decided
// in nextMessageToSend), fetching the thread, building and sending requests, handling the
// service's answers (statuses and the merge of a reply) and scheduling the follow-ups.
#include "sdk/HBRFeedbackManager.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLConnection.h"
#include "sdk/HBRFeedbackManagerInternal.h"
#include "sdk/HBRHarborAppClient.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"

#include <algorithm>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRFeedbackManager"

namespace {

using namespace HBRFeedbackManagerInternal;

} // namespace

// The name is the key under which submitPendingMessages cancels an earlier timer, so it must match
// exactly. The action holds the manager weakly and does nothing if the manager is gone when the
// delay ends.
void HBRFeedbackManager::scheduleAfter(const char* name, double delay, std::function<void(HBRFeedbackManager&)> action)
{
    auto me = self<HBRFeedbackManager>();
    Weak<HBRFeedbackManager> weak = me;
    performSelectorAfterDelay(
        me, name,
        [weak, action] {
            if (auto manager = weak.lock())
                action(*manager);
        },
        delay);
}

void HBRFeedbackManager::submitMessageWithText(const std::string& text)
{
    // Numbered after the stored messages, and sent to the stored thread.
    loadStoreIfNotLoaded();
    auto message = HBRFeedbackMessage::init();
    message->text = text;
    message->status = HBRFeedbackMessageStatusPending;
    // This token identifies the message from here on: a reply's entry is matched to it, a resend
    // after a relaunch is found by it, and after a 409 it can become the thread's token.
    message->token = uuidAsLowerCaseAndShortened();
    message->userMessage = true;
    // With m_nextSequence at 4 the message gets 4 and the next one 5. This has to come after the
    // load, which may raise the counter.
    message->sequence = m_nextSequence++;
    m_feedbackList.push_back(message);
    // On disk at once: a running request may postpone the submission, and the application may
    // end before it. The list keeps its order until the next sort; the load sorts anyway.
    writeStore();
    submitPendingMessages();
}

void HBRFeedbackManager::submitPendingMessages()
{
    // The running request is left alone and the submission tried again in two seconds. Cancelling
    // the earlier timer first means that several calls in that time leave one retry, not one each.
    if (m_networkRequestInProgress) {
        cancelPreviousPerformRequestsWithTargetSelector(self<HBRFeedbackManager>(), "submitPendingMessages");
        scheduleAfter(
            "submitPendingMessages", 2.0, [](HBRFeedbackManager& manager) { manager.submitPendingMessages(); });
        return;
    }
    // The delegate is asked before the request is built, because the request takes the user data
    // from the manager's fields.
    updateAppDefinedUserData();
    saveMessages();
    auto message = nextMessageToSend();
    if (!message)
        return;
    m_inFlightToken = message->token;
    // One message goes out per call. This status lets the reply handling tell it from those still
    // waiting, which updateMessageListFromResponse sends on by scheduling another call.
    message->status = HBRFeedbackMessageStatusSendInProgress;
    if (m_userID)
        message->userID = m_userID;
    if (m_userName)
        message->name = m_userName;
    if (m_userEmail)
        message->email = m_userEmail;
    Weak<HBRFeedbackManager> weak = self<HBRFeedbackManager>();
    // Without a thread token the message is posted to open a thread; with one it is put into that
    // thread. So the first answer has to supply the token before the next message is sent.
    sendNetworkRequestWithHTTPMethodWithMessageCompletionHandler(
        m_token ? "PUT" : "POST", message, [weak](const Ref<NSError>& error) {
            auto manager = weak.lock();
            if (manager && error) {
                // Reached only for a transport error. handleResponse has already put the message
                // back to pending; the save brings that state to disk.
                manager->markSendInProgressMessagesAsPending();
                manager->saveMessages();
            }
            postNotification(kLoadingFinished);
        });
}

Ref<HBRFeedbackMessage> HBRFeedbackManager::nextMessageToSend() const
{
    // The send order is decided here and nowhere else. A message whose reply was lost may
    // already have opened a thread at the service; sent again before any other, it finds that
    // thread, so no later message opens another and the first is never stored there twice. Then
    // the order written on this device, which the clock cannot disturb.
    auto pending = messagesWithStatus(HBRFeedbackMessageStatusPending);
    if (m_inFlightToken) {
        // The remembered token counts only while its message is pending; otherwise the search
        // falls through to the sequence order.
        for (const auto& message : pending)
            if (message->token == m_inFlightToken)
                return message;
    }
    // A message without a sequence goes last: of 5, none and 3, the one with 3 is chosen. An empty
    // list gives null.
    auto first = std::min_element(pending.begin(), pending.end(),
        [](const auto& a, const auto& b) { return a->sequence.value_or(INT64_MAX) < b->sequence.value_or(INT64_MAX); });
    return first == pending.end() ? nullptr : *first;
}

// Two passes are needed, since the counter must be past every existing number before a new one is
// given. With stored numbers 1 and 4 and unnumbered messages dated 200 and 100, the counter
// reaches 5, the message of 100 gets 5, that of 200 gets 6, and the counter ends at 7. Messages
// from the service stay unnumbered.
void HBRFeedbackManager::numberUnsequencedMessages()
{
    std::vector<Ref<HBRFeedbackMessage>> unnumbered;
    for (const auto& message : m_feedbackList) {
        if (message->sequence)
            m_nextSequence = std::max(m_nextSequence, *message->sequence + 1);
        else if (message->userMessage)
            unnumbered.push_back(message);
    }
    // Without a number, the date is the best guess of the order written.
    auto date = [](const Ref<HBRFeedbackMessage>& message) { return sortingDateOf(*message); };
    // A stable sort keeps messages of equal date in their list order.
    std::stable_sort(
        unnumbered.begin(), unnumbered.end(), [&](const auto& a, const auto& b) { return date(a) < date(b); });
    for (const auto& message : unnumbered)
        message->sequence = m_nextSequence++;
}

void HBRFeedbackManager::fetchMessageUpdates()
{
    // The reply is merged into the stored list, for the stored thread.
    loadStoreIfNotLoaded();
    // With no messages and no thread there is nothing to ask for. The notification is still
    // posted, so that a listener waiting for the end of loading is not left waiting.
    if (m_feedbackList.empty() && !m_token) {
        postNotification(kLoadingFinished);
        return;
    }
    sendNetworkRequestWithHTTPMethodWithMessageCompletionHandler(
        "GET", nullptr, [](const Ref<NSError>&) { postNotification(kLoadingFinished); });
}

void HBRFeedbackManager::sendNetworkRequestWithHTTPMethodWithMessageCompletionHandler(
    const std::string& method, const Ref<HBRFeedbackMessage>& message, Completion completion)
{
    // Set before anything else, so that a call made from a listener of the notification below
    // already sees the request as running. handleResponse clears it.
    m_networkRequestInProgress = true;
    postNotification(kLoadingStarted);
    // The token is escaped so that no character of it can leave the thread's path.
    std::string path = NSString::stringWithFormat("api/2/apps/%@/feedback%@", encodedAppIdentifier(),
        m_token && !m_token->empty() ? NSString::stringWithFormat("/%@", HBRURLEncodeString(*m_token)) : std::string());
    // The ID is worked out only when not yet known, and left out of the query when no message has
    // one. For token "ab1c" and last ID 42, the path holds "/feedback/ab1c" and the query ends in
    // "&last_message_id=42".
    if (!m_lastMessageID)
        updateLastMessageID();
    auto bundle = NSBundle::mainBundle();
    std::string bundleVersion = bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    path += NSString::stringWithFormat("?format=json&bundle_version=%@&sdk=%@&sdk_version=%@%@",
        HBRURLEncodeString(bundleVersion), std::string(kHBRSDKName), std::string(kHBRSDKVersion),
        m_lastMessageID ? NSString::stringWithFormat("&last_message_id=%li", long(*m_lastMessageID)) : std::string());
    // Nothing is put between the two parts, so the separating slash has to come from the server
    // URL.
    std::string url = NSString::stringWithFormat("%@%@", serverURL(), path);
    HBRLog("INFO: sending api request to %@", url);
    auto request = NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
        NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData, 10.0);
    request->setValueForHTTPHeaderField("Harbor/iOS", "User-Agent");
    request->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    request->setHTTPMethod(method);
    // A fetch passes no message and so has no body. The optional fields below are sent only when a
    // value is set, and the user data comes from the manager, not from the message.
    if (message) {
        auto languages = NSBundle::localizationOrder();
        std::vector<std::pair<const char*, std::string>> fields { { "oem", "Apple" },
            { "os_version", UIDevice::currentDevice()->systemVersion() }, { "model", getDevicePlatform() },
            { "lang", languages.empty() ? "en" : languages[0] }, { "bundle_version", bundleVersion },
            { "text", message->text.value_or("") }, { "message_token", message->token.value_or("") } };
        if (auto install = HBRAnonymousAppIdentifier())
            fields.emplace_back("install_string", *install);
        if (m_userID)
            fields.emplace_back("user_string", *m_userID);
        if (m_userName)
            fields.emplace_back("name", *m_userName);
        if (m_userEmail)
            fields.emplace_back("email", *m_userEmail);
        // A boundary that no value holds, so that no text ends its part early or forges another.
        std::vector<std::string_view> values;
        // The views point into the strings of fields, so every field must be added before this
        // loop and none changed until the boundary is chosen.
        for (const auto& field : fields)
            values.push_back(field.second);
        std::string boundary = HBRMultipartBoundaryForValues(values);
        request->setValueForHTTPHeaderField(
            NSString::stringWithFormat("multipart/form-data; boundary=%@", boundary), "Content-type");
        std::string body;
        for (const auto& [key, value] : fields)
            body += HBRHarborAppClient::dataWithPostValueForKeyBoundary(value, key, boundary);
        // The closing line has two more hyphens after the boundary; for a boundary "B" it is
        // "--B--".
        body += NSString::stringWithFormat("--%@--\r\n", boundary);
        request->setHTTPBody(Value::data(body.data(), body.size()));
    }
    Weak<HBRFeedbackManager> weak = self<HBRFeedbackManager>();
    // The main queue keeps the answer on the manager's own thread. If the manager is gone by then,
    // neither the handling nor the completion runs.
    NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
        DownloadLimit::limited(request, DownloadLimit::kKitAnswer), NSOperationQueue::mainQueue(),
        [weak, completion](const Ref<NSURLResponse>& response, const Value& data, const Ref<NSError>& error) {
            if (auto manager = weak.lock())
                manager->handleResponse(response, data, error, completion);
        });
}

void HBRFeedbackManager::handleResponse(
    const Ref<NSURLResponse>& response, const Value& data, const Ref<NSError>& error, const Completion& completion)
{
    // Cleared first, so that the completion or a scheduled follow-up can start the next request.
    m_networkRequestInProgress = false;
    // A transport error schedules no retry here: the message is pending again and goes out with
    // the next refresh or submission.
    if (error) {
        reportError(error);
        markSendInProgressMessagesAsPending();
        if (completion)
            completion(error);
        return;
    }
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    // A response that is not HTTP counts as status 0 and is judged by its body, as is every status
    // other than 409 and 404.
    int32_t status = http ? http->statusCode() : 0;
    if (status == 409) {
        // A conflict without a known thread means that an earlier attempt may have opened one, so
        // the token of the message being sent becomes the thread's. If the reply to a first post
        // of "ab1c" was lost, the repeated post ends here, and the fetch 0.2 s later asks for
        // thread "ab1c". A thread token already known is kept.
        if (!m_token) {
            for (const auto& message : m_feedbackList)
                if (message->status == HBRFeedbackMessageStatusSendInProgress) {
                    m_token = message->token;
                    break;
                }
        }
        markSendInProgressMessagesAsInConflict();
        saveMessages();
        scheduleAfter("fetchMessageUpdates", 0.2, [](HBRFeedbackManager& manager) { manager.fetchMessageUpdates(); });
    } else if (status == 404) {
        updateMessageListFromResponse(std::nullopt);
    } else if (data.isData() && !data.bytes().empty()) {
        auto text = NSString::stringWithBytes(data.bytes().data(), data.bytes().size(), NSUTF8StringEncoding);
        // Bytes that are not valid UTF-8 are dropped without a report; the message being sent
        // still returns to pending at the end.
        if (text) {
            HBRLog("INFO: Received API response: %@", *text);
            Ref<NSError> jsonError;
            Value feed = NSJSONSerialization::JSONObjectWithData(data.bytes(), 0, &jsonError);
            auto feedbackError = [](int32_t code, const char* description) {
                return NSError::errorWithDomain(
                    "HBRFeedbackErrorDomain", code, Value::dictionary({ { NSLocalizedDescriptionKey, description } }));
            };
            if (jsonError || feed.isNil()) {
                reportError(jsonError);
            } else if (feed.isDictionary() && feed.count() == 0) {
                reportError(feedbackError(3, "Server returned empty response."));
            } else if (feed.isDictionary()) {
                HBRLog("INFO: Received API response: %@", *text);
                Value statusValue = feed["status"];
                // A reply without a status is accepted; one with a status other than the string
                // "success", a number included, is refused and nothing of it is merged.
                if (!statusValue.isNil() && !(statusValue.isString() && statusValue.string() == "success"))
                    reportError(feedbackError(1, "Server returned invalid status."));
                else
                    updateMessageListFromResponse(feed);
            }
        }
    }
    // Whatever the answer did not settle can be sent again. The completion gets no error even if
    // one was reported above, so for its caller an error means that the transport failed.
    markSendInProgressMessagesAsPending();
    if (completion)
        completion(nullptr);
}

void HBRFeedbackManager::updateMessageListFromResponse(const std::optional<Value>& response)
{
    // Merged into the stored list; a thread found gone drops the stored token too.
    loadStoreIfNotLoaded();
    if (!response) {
        // Messages on their way must become pending before the loop, which orphans everything
        // else; they then survive to open a new thread, since the token is dropped below.
        markSendInProgressMessagesAsPending();
        for (const auto& message : m_feedbackList)
            if (message->status != HBRFeedbackMessageStatusPending)
                message->status = HBRFeedbackMessageStatusOrphaned;
        // Out of the keychain as well: a save writes only a token that is there, so the gone
        // thread's would come back at the next launch and the next message go to it again.
        m_token.reset();
        removeKeyFromKeychain(std::string(kTokenKey));
        saveMessages();
        return;
    }
    const Value& feedback = (*response)["feedback"];
    const Value& token = (*response)["token"];
    // The token goes into every later request path: only a plain token is taken.
    if (!feedback.isDictionary() || !token.isString() || !HBRIsPlainToken(token.string())) {
        markSendInProgressMessagesAsPending();
        saveMessages();
        return;
    }
    m_token = token.string();
    m_lastCheck = now();
    // Both counts are taken before the merge changes any status; the decision about a follow-up at
    // the end compares against them.
    auto inProgress = messagesWithStatus(HBRFeedbackMessageStatusSendInProgress);
    size_t pendingBefore = messagesWithStatus(HBRFeedbackMessageStatusPending).size();
    bool newMessage = false;
    for (const auto& entry : feedback["messages"].elements()) {
        const Value& id = entry["id"];
        if (!id.isNumber())
            continue;
        // A known ID is skipped, which also covers an entry repeated within one reply, because new
        // messages join the list as they are read.
        if (messageWithID(id.longLongValue()))
            continue;
        auto entryToken = stringEntry(entry, "token");
        auto own = std::find_if(inProgress.begin(), inProgress.end(),
            [&](const auto& message) { return entryToken && message->token == entryToken; });
        auto created = stringEntry(entry, "created_at");
        auto date = created ? parseRFC3339Date(*created) : nullptr;
        // The service returned the message just sent. It is updated in place, not added again, and
        // does not count as new, so it raises no alert.
        if (own != inProgress.end()) {
            (*own)->date = date ? std::optional<double>(date->timeIntervalSince1970()) : std::nullopt;
            (*own)->id = id.longLongValue();
            (*own)->status = HBRFeedbackMessageStatusDelivered;
            continue;
        }
        auto text = stringEntry(entry, "clean_text");
        // The cleaned text is preferred and the plain text is the fallback; an entry with neither
        // is skipped.
        if (!text)
            text = stringEntry(entry, "text");
        if (!text)
            continue;
        auto message = HBRFeedbackMessage::init();
        message->text = text;
        message->name = stringEntry(entry, "name").value_or("");
        message->email = stringEntry(entry, "email").value_or("");
        // A missing or unreadable date becomes the present time, so the message does not sort into
        // the distant past.
        message->date = date ? date->timeIntervalSince1970() : now();
        message->id = id.longLongValue();
        message->status = HBRFeedbackMessageStatusReceived;
        message->userMessage = false;
        m_feedbackList.push_back(message);
        newMessage = true;
    }
    markSendInProgressMessagesAsPending();
    sortFeedbackList();
    updateLastMessageID();
    if (newMessage) {
        auto last = lastMessageHavingID();
        // If the last message with an ID carries the user's own email, the user presumably wrote
        // it elsewhere, so neither the delegate nor an alert announces it.
        bool ownEcho = m_userEmail && last && last->email && *last->email == *m_userEmail;
        if (!ownEcho) {
            if (auto target = delegate())
                target->feedbackManagerDidReceiveNewFeedback(*this);
            // No alert appears while the list or compose screen is recorded as open.
            if (m_showAlertOnIncomingMessages && !m_currentList && !m_currentCompose) {
                auto alert = UIAlertView::initWithTitle(HBRLocalizedString("HarborFeedbackNewMessageTitle"),
                    HBRLocalizedString("HarborFeedbackNewMessageText"), this, self<HBRFeedbackManager>(),
                    HBRLocalizedString("HarborFeedbackIgnore"), { HBRLocalizedString("HarborFeedbackShow") });
                alert->setTag(0);
                alert->show();
            }
        }
    }
    size_t pendingNow = messagesWithStatus(HBRFeedbackMessageStatusPending).size();
    // A follow-up is sent only if this reply made progress, which prevents an endless loop. With
    // one message on its way and two waiting, delivery leaves 2, less than 3, and the next goes
    // out in 0.1 s; without delivery 3 are pending again and nothing is scheduled. A fetch with
    // two waiting compares 2 with 2 and schedules nothing either.
    if (pendingNow >= 1 && pendingNow < inProgress.size() + pendingBefore)
        scheduleAfter(
            "submitPendingMessages", 0.1, [](HBRFeedbackManager& manager) { manager.submitPendingMessages(); });
    saveMessages();
}

void HBRFeedbackManager::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t buttonIndex)
{
    // The first other button is the one that shows the messages; dismissing with the cancel button
    // changes nothing.
    if (alert && buttonIndex == alert->firstOtherButtonIndex())
        showFeedbackListView();
}
