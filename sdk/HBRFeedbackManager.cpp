// The feedback component: its settings, start and activity, refresh rules, the user's data and
// its screens. The store and the list's order are in HBRFeedbackManagerStore.cpp, the requests,
// the send order, the merge of answers and the follow-ups in HBRFeedbackManagerProtocol.cpp.
#include "sdk/HBRFeedbackManager.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUUID.h"
#include "foundation/Sandbox.h"
#include "sdk/HBRFeedbackComposeViewController.h"
#include "sdk/HBRFeedbackListViewController.h"
#include "sdk/HBRFeedbackManagerInternal.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"

#include <algorithm>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRFeedbackManager"

VX_REGISTER_CLASS(HBRFeedbackManager);

namespace {

using namespace HBRFeedbackManagerInternal;

} // namespace

HBRFeedbackManager::~HBRFeedbackManager()
{
    unregisterObservers();
}

void HBRFeedbackManager::init()
{
    HBRHarborBaseManager::init();
    auto support = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true);
    m_feedbackDir = (support.empty() ? std::string() : support[0]) + "/net.harborapp.sdk.ios";
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(m_feedbackDir))
        files->createDirectoryAtPath(
            m_feedbackDir, true, Value::dictionary({ { NSFilePosixPermissions, 0755 } }), nullptr);
    m_settingsFile = m_feedbackDir + "/HBRFeedbackManager.plist";
}

void HBRFeedbackManager::startManager()
{
    if (m_disableFeedbackManager)
        return;
    m_started = true;
    registerObservers();
    // An application that is already active may have had its activation event before the observers
    // existed, so the first refresh is run by hand. didBecomeActiveActions returns at once unless
    // the background flag is set, hence the flag is raised first.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive) {
        m_didEnterBackgroundState = true;
        didBecomeActiveActions();
    }
}

void HBRFeedbackManager::registerObservers()
{
    auto becomeActive
        = [](HBRHarborBaseManager& manager) { static_cast<HBRFeedbackManager&>(manager).didBecomeActiveActions(); };
    observeNotification(m_enterBackgroundObserver, UIApplicationDidEnterBackgroundNotification,
        [](HBRHarborBaseManager& manager) { static_cast<HBRFeedbackManager&>(manager).didEnterBackgroundActions(); });
    observeNotification(m_becomeActiveObserver, UIApplicationDidBecomeActiveNotification, becomeActive);
    // Regained network takes the activation path too, so it refreshes only while a return from the
    // background is still waiting to be served.
    observeNotification(m_networkObserver, kHBRNetworkDidBecomeReachableNotification, becomeActive);
}

void HBRFeedbackManager::unregisterObservers()
{
    removeObservers({ &m_enterBackgroundObserver, &m_becomeActiveObserver, &m_networkObserver });
}

void HBRFeedbackManager::didEnterBackgroundActions()
{
    m_didEnterBackgroundState = UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground;
}

// Allows one refresh per stay in the background: the flag is used up here, so becoming active
// again without such a stay does nothing. The store must be loaded before updateMessagesList looks
// for pending messages.
void HBRFeedbackManager::didBecomeActiveActions()
{
    if (m_disableFeedbackManager || !m_didEnterBackgroundState)
        return;
    m_didEnterBackgroundState = false;
    // The first time in this process the store is joined with what was already written; afterwards
    // an empty list is read again, and a filled one only gets fresh user data from the delegate.
    if (!m_messagesLoaded)
        loadStoreIfNotLoaded();
    else if (m_feedbackList.empty())
        loadMessages();
    else
        updateAppDefinedUserData();
    updateMessagesList();
}

void HBRFeedbackManager::updateMessagesList()
{
    if (m_networkRequestInProgress)
        return;
    // Pending messages go first, and no separate fetch is needed then, because the answer to a
    // submission passes through the same merge as the answer to a fetch.
    if (!messagesWithStatus(HBRFeedbackMessageStatusPending).empty())
        submitPendingMessages();
    else
        fetchMessageUpdates();
}

void HBRFeedbackManager::updateMessagesListIfRequired()
{
    // A missing last check counts as time 0 and so passes. After a check at 1000 s, a call at 1030
    // s does nothing and one at 1031 s refreshes.
    if (now() - m_lastCheck.value_or(0) > 30.0)
        updateMessagesList();
}

bool HBRFeedbackManager::updateUserIDUsingDelegate()
{
    auto sdk = HBRHarborManager::sharedHarborManager();
    auto target = sdk->delegate();
    // Without a delegate or an answer the known ID stays as it was; an empty string is an answer
    // and replaces it.
    auto answer = target ? target->userIDForHarborManagerComponentManager(*sdk, *this) : std::nullopt;
    if (!answer)
        return false;
    m_userID = answer;
    return true;
}

bool HBRFeedbackManager::updateUserNameUsingDelegate()
{
    auto sdk = HBRHarborManager::sharedHarborManager();
    auto target = sdk->delegate();
    auto answer = target ? target->userNameForHarborManagerComponentManager(*sdk, *this) : std::nullopt;
    if (!answer)
        return false;
    m_userName = answer;
    // Once the delegate has supplied the name, the user is no longer asked for it; a later call
    // without an answer does not turn the question back on.
    m_requireUserName = HBRFeedbackUserDataElementDontShow;
    return true;
}

bool HBRFeedbackManager::updateUserEmailUsingDelegate()
{
    auto sdk = HBRHarborManager::sharedHarborManager();
    auto target = sdk->delegate();
    auto answer = target ? target->userEmailForHarborManagerComponentManager(*sdk, *this) : std::nullopt;
    if (!answer)
        return false;
    m_userEmail = answer;
    m_requireUserEmail = HBRFeedbackUserDataElementDontShow;
    return true;
}

void HBRFeedbackManager::updateAppDefinedUserData()
{
    updateUserIDUsingDelegate();
    updateUserNameUsingDelegate();
    updateUserEmailUsingDelegate();
    // With neither value left to ask for, the mark that the user was asked is cleared.
    if (m_requireUserName == HBRFeedbackUserDataElementDontShow
        && m_requireUserEmail == HBRFeedbackUserDataElementDontShow)
        m_didAskUserData = false;
}

bool HBRFeedbackManager::askManualUserDataAvailable()
{
    updateAppDefinedUserData();
    return m_requireUserName != HBRFeedbackUserDataElementDontShow
        || m_requireUserEmail != HBRFeedbackUserDataElementDontShow;
}

bool HBRFeedbackManager::requireManualUserDataMissing()
{
    updateAppDefinedUserData();
    // Optional data does not count as missing. An empty string counts as present, since the test
    // is only whether a value is set.
    return (m_requireUserName == HBRFeedbackUserDataElementRequired && !m_userName)
        || (m_requireUserEmail == HBRFeedbackUserDataElementRequired && !m_userEmail);
}

bool HBRFeedbackManager::isManualUserDataAvailable()
{
    updateAppDefinedUserData();
    // Only values the user may enter count. If the delegate supplies the name and the optional
    // email is unset, the result is false although a name is known.
    return (m_requireUserName != HBRFeedbackUserDataElementDontShow && m_userName)
        || (m_requireUserEmail != HBRFeedbackUserDataElementDontShow && m_userEmail);
}

void HBRFeedbackManager::updateDidAskUserData()
{
    if (m_didAskUserData)
        return;
    m_didAskUserData = true;
    saveMessages();
}

std::string HBRFeedbackManager::uuidString()
{
    return HBRNewUUIDString();
}

std::string HBRFeedbackManager::uuidAsLowerCaseAndShortened()
{
    std::string uuid;
    // Hyphens are dropped and letters lowered, so "AB-1C" becomes "ab1c"; submitMessageWithText
    // uses the result as a message token. The cast is needed because std::tolower is undefined for
    // a negative char.
    for (char c : uuidString())
        if (c != '-')
            uuid.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return uuid;
}

void HBRFeedbackManager::showFeedbackListView()
{
    if (m_currentList) {
        HBRLog("INFO: update view already visible, aborting");
        return;
    }
    showView(HBRFeedbackListViewController::initWithStyleModal(UITableViewStyleGrouped, true));
}

Ref<HBRFeedbackComposeViewController> HBRFeedbackManager::feedbackComposeViewController()
{
    return HBRFeedbackComposeViewController::init();
}

void HBRFeedbackManager::showFeedbackComposeView()
{
    if (m_currentCompose) {
        HBRLog("INFO: update view already visible, aborting");
        return;
    }
    showView(feedbackComposeViewController());
}
