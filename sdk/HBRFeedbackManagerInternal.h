#pragma once

// Private to the source files of HBRFeedbackManager (the component, its store, its protocol):
// the names they share.

#include "foundation/NSDate.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/Value.h"
#include "sdk/HBRFeedbackMessage.h"

#include <optional>
#include <string>

namespace HBRFeedbackManagerInternal {

inline constexpr const char* kLoadingStarted = "HBRHarborFeedbackMessagesLoadingStarted";
inline constexpr const char* kLoadingFinished = "HBRHarborFeedbackMessagesLoadingFinished";
// Keychain keys (older stores hold them in the archive too).
inline constexpr const char* kTokenKey = "HarborFeedbackToken";
inline constexpr const char* kUserIDKey = "HarborFeedbackuserID";
inline constexpr const char* kNameKey = "HarborFeedbackName";
inline constexpr const char* kEmailKey = "HarborFeedbackEmail";
// The message token of the message on its way, kept in the store across a relaunch.
inline constexpr const char* kInFlightKey = "HarborFeedbackMessageInFlight";
// The store's own keys; a store holds these and the keychain keys above, nothing else.
inline constexpr const char* kUserDataAskedKey = "HarborFeedbackUserDataAsked";
inline constexpr const char* kAppIDKey = "HarborFeedbackAppID";
inline constexpr const char* kLastCheckKey = "HarborFeedbackDateOfLastCheck";
inline constexpr const char* kLastMessageIDKey = "HarborFeedbackLastMessageID";
inline constexpr const char* kMessagesKey = "HarborFeedbackMessages";
// A message's date for ordering; one without a date sorts as the distant past.
inline double sortingDateOf(const HBRFeedbackMessage& message)
{
    return message.date.value_or(NSDate::distantPast()->timeIntervalSince1970());
}
// The store's name in the log line of a kept copy.
inline constexpr const char* kStoreName = "Feedback store";

inline void postNotification(const char* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr);
}

inline double now()
{
    return NSDate::date()->timeIntervalSince1970();
}

// The string under `key` of a reply's object, or nothing.
inline std::optional<std::string> stringEntry(const Value& object, const char* key)
{
    const Value& value = object[key];
    if (value.isString())
        return value.string();
    return std::nullopt;
}

} // namespace HBRFeedbackManagerInternal
