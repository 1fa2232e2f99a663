// The store of HBRFeedbackManager: the keyed archive and the keychain items it is saved to and
// loaded from, the list's order, the lookups and the status changes of the list.
#include "sdk/HBRFeedbackManager.h"

#include "foundation/NSFileManager.h"
#include "foundation/NSKeyedArchiver.h"
#include "foundation/NSKeyedUnarchiver.h"
#include "foundation/StoredPropertyList.h"
#include "sdk/HBRFeedbackManagerInternal.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRStateFile.h"

#include <algorithm>

namespace {

using namespace HBRFeedbackManagerInternal;

} // namespace

void HBRFeedbackManager::loadMessages()
{
    m_messagesLoaded = true;
    bool suppliedID = updateUserIDUsingDelegate();
    bool suppliedName = updateUserNameUsingDelegate();
    bool suppliedEmail = updateUserEmailUsingDelegate();
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(m_settingsFile))
        return;
    auto contents = readStore();
    auto archive = NSKeyedUnarchiver::initForReadingWithPropertyList(contents.value, nullptr);
    if (!archive) {
        // Not a store at all: kept as it is before the next save replaces it.
        if (!contents.damaged)
            StoredPropertyList::setAside(contents, m_settingsFile, kStoreName);
        m_storeReplaceable = contents.replaceable();
        return;
    }
    // Each value is decoded on its own: one that cannot be decoded costs only itself, and the
    // file is kept before the next save replaces it.
    bool lostSome = false;
    auto decode = [&](const char* key) {
        Value value = archive->decodeObjectForKey(key);
        if (archive->error()) {
            lostSome = true;
            archive->resetError();
            return Value();
        }
        return value;
    };
    // Every store this kit writes holds the list of messages, and only keys it knows: a key
    // changed by damage would be dropped by the next save.
    static constexpr std::string_view kKnownKeys[] = { kUserDataAskedKey, kAppIDKey, kLastCheckKey, kLastMessageIDKey,
        kMessagesKey, kTokenKey, kUserIDKey, kNameKey, kEmailKey, kInFlightKey };
    for (const auto& [key, value] : contents.value["$top"].entries())
        if (!key.isString()
            || std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key.string()) == std::end(kKnownKeys))
            lostSome = true;
    if (!archive->containsValueForKey(kMessagesKey))
        lostSome = true;
    auto moveToKeychain = [&](const char* key, std::optional<std::string>& field) {
        if (archive->containsValueForKey(key)) {
            Value old = decode(key);
            if (old.isString())
                addStringValueToKeychainForKey(old.string(), std::string(key));
        }
        field = stringValueFromKeychainForKey(std::string(key));
    };
    if (!suppliedID)
        moveToKeychain(kUserIDKey, m_userID);
    if (!suppliedName)
        moveToKeychain(kNameKey, m_userName);
    if (!suppliedEmail)
        moveToKeychain(kEmailKey, m_userEmail);
    if (archive->containsValueForKey(kUserDataAskedKey))
        m_didAskUserData = true;
    if (archive->containsValueForKey(kTokenKey)) {
        Value old = decode(kTokenKey);
        if (old.isString()) {
            m_token = old.string();
            addStringValueToKeychainForKey(m_token, std::string(kTokenKey));
        }
    }
    m_token = stringValueFromKeychainForKey(std::string(kTokenKey));
    // A token that is not a plain token (kept by an earlier version) would send every request
    // elsewhere or nowhere; without it the next message opens a new thread.
    if (m_token && !HBRIsPlainToken(*m_token))
        m_token.reset();
    Value appID = decode(kAppIDKey);
    if (appID.isString() && appID.string() != appIdentifier())
        m_token.reset();
    Value lastCheck = decode(kLastCheckKey);
    if (lastCheck.isDate())
        m_lastCheck = lastCheck.dateValue();
    Value lastID = decode(kLastMessageIDKey);
    if (lastID.isNumber())
        m_lastMessageID = lastID.longLongValue();
    Value inFlight = decode(kInFlightKey);
    if (inFlight.isString())
        m_inFlightToken = inFlight.string();
    if (archive->containsValueForKey(kMessagesKey)) {
        size_t leftOut = 0;
        auto messages = archive->decodeArrayElementsForKey(kMessagesKey, &leftOut);
        lostSome = lostSome || leftOut > 0;
        m_feedbackList.clear();
        for (const auto& element : messages) {
            if (auto message = element.objectAs<HBRFeedbackMessage>())
                m_feedbackList.push_back(message);
            else
                lostSome = true;
        }
        // No request runs at load: a message saved on its way goes out again, and first, since
        // it may already have opened a thread.
        for (const auto& message : m_feedbackList)
            if (message->status == HBRFeedbackMessageStatusSendInProgress && message->token)
                m_inFlightToken = message->token;
        markSendInProgressMessagesAsPending();
        numberUnsequencedMessages();
        sortFeedbackList();
        postNotification(kLoadingFinished);
    }
    if (!m_lastCheck)
        m_lastCheck = NSDate::distantPast()->timeIntervalSince1970();
    if (lostSome && !contents.damaged) {
        StoredPropertyList::setAside(contents, m_settingsFile, kStoreName);
        m_storeReplaceable = contents.replaceable();
    }
}

void HBRFeedbackManager::loadStoreIfNotLoaded()
{
    if (m_messagesLoaded)
        return;
    auto written = std::move(m_feedbackList);
    m_feedbackList.clear();
    auto token = m_token;
    auto userID = m_userID, userName = m_userName, userEmail = m_userEmail;
    auto lastCheck = m_lastCheck;
    auto lastMessageID = m_lastMessageID;
    auto inFlightToken = m_inFlightToken;
    bool didAskUserData = m_didAskUserData;
    loadMessages();
    if (token)
        m_token = token;
    if (userID)
        m_userID = userID;
    if (userName)
        m_userName = userName;
    if (userEmail)
        m_userEmail = userEmail;
    if (lastCheck)
        m_lastCheck = lastCheck;
    if (lastMessageID)
        m_lastMessageID = lastMessageID;
    if (inFlightToken)
        m_inFlightToken = inFlightToken;
    m_didAskUserData = m_didAskUserData || didAskUserData;
    if (written.empty())
        return;
    // A message of this process takes the place of its stored copy; the user's new messages
    // keep the order they were written in, after every stored one.
    std::stable_sort(written.begin(), written.end(),
        [](const auto& a, const auto& b) { return a->sequence.value_or(INT64_MAX) < b->sequence.value_or(INT64_MAX); });
    for (const auto& message : written) {
        auto stored = std::find_if(m_feedbackList.begin(), m_feedbackList.end(), [&](const auto& listed) {
            return (message->token && listed->token == message->token)
                || (message->id != 0 && listed->id == message->id);
        });
        if (stored != m_feedbackList.end()) {
            message->sequence = (*stored)->sequence;
            *stored = message;
            continue;
        }
        if (message->userMessage)
            message->sequence = m_nextSequence++;
        m_feedbackList.push_back(message);
    }
    sortFeedbackList();
}

StoredPropertyList::Contents HBRFeedbackManager::readStore()
{
    // The store is kept inside a check: one whose check does not hold is moved aside and nothing
    // of it is read, so that no message is shown or sent otherwise than it was saved. A store
    // from before the check has its archive's objects read one by one, each keeping its place,
    // since they refer to each other by position; the keyed archiver wrote it, in a layout of its
    // own.
    auto contents = HBRStateFile::readCheckedPropertyList(
        m_settingsFile, kStoreName, NSPropertyListSerialization::NSPropertyListImmutable, [&] {
            return StoredPropertyList::read(m_settingsFile, kStoreName,
                NSPropertyListSerialization::TopContainer::Dictionary, 1,
                NSPropertyListSerialization::NSPropertyListImmutable, NSPropertyListSerialization::ArrayGaps::Keep,
                StoredPropertyList::Writer::Other);
        });
    m_storeRead = true;
    m_storeReplaceable = contents.replaceable();
    return contents;
}

void HBRFeedbackManager::saveMessages()
{
    sortFeedbackList();
    writeStore();
}

void HBRFeedbackManager::writeStore()
{
    // The store is loaded before it is first written, so that nothing it holds is written over
    // unread; a damaged one is kept before it is written over, and one whose copy could not be
    // kept is left as it is.
    loadStoreIfNotLoaded();
    if (!m_storeRead)
        readStore();
    if (!m_storeReplaceable)
        return;
    auto archiver = NSKeyedArchiver::init();
    if (m_didAskUserData)
        archiver->encodeObjectForKey(true, kUserDataAskedKey);
    if (m_token)
        addStringValueToKeychainForKey(m_token, std::string(kTokenKey));
    if (!appIdentifier().empty())
        archiver->encodeObjectForKey(appIdentifier(), kAppIDKey);
    if (m_userID)
        addStringValueToKeychainForKey(m_userID, std::string(kUserIDKey));
    if (m_userName)
        addStringValueToKeychainForKey(m_userName, std::string(kNameKey));
    if (m_userEmail)
        addStringValueToKeychainForKey(m_userEmail, std::string(kEmailKey));
    if (m_lastCheck)
        archiver->encodeObjectForKey(Value::date(*m_lastCheck), kLastCheckKey);
    if (m_lastMessageID)
        archiver->encodeObjectForKey(Value(int64_t(*m_lastMessageID)), kLastMessageIDKey);
    // The message last sent is remembered until it is confirmed, refused or given up.
    if (m_inFlightToken && std::none_of(m_feedbackList.begin(), m_feedbackList.end(), [&](const auto& message) {
            return message->token == m_inFlightToken
                && (message->status == HBRFeedbackMessageStatusPending
                    || message->status == HBRFeedbackMessageStatusSendInProgress);
        }))
        m_inFlightToken.reset();
    if (m_inFlightToken)
        archiver->encodeObjectForKey(*m_inFlightToken, kInFlightKey);
    Value messages = Value::mutableArray();
    for (const auto& message : m_feedbackList)
        messages.addObject(Value::object(message));
    archiver->encodeObjectForKey(messages, kMessagesKey);
    Value data = archiver->encodedData();
    if (data.isData())
        HBRStateFile::writeChecked(m_settingsFile, data.bytes());
}

void HBRFeedbackManager::sortFeedbackList()
{
    // Unsent messages first, orphaned ones last, the newest first within each group. A message
    // without a date sorts as the distant past.
    auto date = [](const Ref<HBRFeedbackMessage>& message) { return sortingDateOf(*message); };
    auto group = [](int32_t status) { return status < 2 ? 0 : (status == HBRFeedbackMessageStatusOrphaned ? 2 : 1); };
    std::stable_sort(m_feedbackList.begin(), m_feedbackList.end(), [&](const auto& a, const auto& b) {
        int ga = group(a->status), gb = group(b->status);
        if (ga != gb)
            return ga < gb;
        return date(a) > date(b);
    });
}

Ref<HBRFeedbackMessage> HBRFeedbackManager::messageAtIndex(uint32_t index) const
{
    return index < m_feedbackList.size() ? m_feedbackList[index] : nullptr;
}

std::vector<Ref<HBRFeedbackMessage>> HBRFeedbackManager::messagesWithStatus(int32_t status) const
{
    std::vector<Ref<HBRFeedbackMessage>> found;
    for (const auto& message : m_feedbackList)
        if (message->status == status)
            found.push_back(message);
    return found;
}

Ref<HBRFeedbackMessage> HBRFeedbackManager::messageWithID(int64_t id) const
{
    for (const auto& message : m_feedbackList)
        if (message->id == id)
            return message;
    return nullptr;
}

Ref<HBRFeedbackMessage> HBRFeedbackManager::lastMessageHavingID() const
{
    for (const auto& message : m_feedbackList)
        if (message->id != 0)
            return message;
    return nullptr;
}

void HBRFeedbackManager::updateLastMessageID()
{
    auto last = lastMessageHavingID();
    if (last && (!m_lastMessageID || *m_lastMessageID != last->id))
        m_lastMessageID = last->id;
}

void HBRFeedbackManager::markSendInProgressMessagesAsPending()
{
    for (const auto& message : m_feedbackList)
        if (message->status == HBRFeedbackMessageStatusSendInProgress)
            message->status = HBRFeedbackMessageStatusPending;
}

void HBRFeedbackManager::markSendInProgressMessagesAsInConflict()
{
    for (const auto& message : m_feedbackList)
        if (message->status == HBRFeedbackMessageStatusSendInProgress)
            message->status = HBRFeedbackMessageStatusInConflict;
}

bool HBRFeedbackManager::deleteMessageAtIndex(uint32_t index)
{
    if (index >= m_feedbackList.size())
        return false;
    m_feedbackList.erase(m_feedbackList.begin() + index);
    saveMessages();
    return true;
}

void HBRFeedbackManager::deleteAllMessages()
{
    // The stored messages are deleted too, not brought back by the load before the write.
    loadStoreIfNotLoaded();
    m_feedbackList.clear();
    saveMessages();
}
