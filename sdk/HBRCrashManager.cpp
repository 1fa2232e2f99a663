/*
 * Turns the crash log left by an earlier run into report files and has them sent once that is
 * allowed. startManager sets the reporter up at most once per process, and a pending log is stored
 * before new crashes are caught. A delayed pass then lists the report files in m_crashFiles and
 * either sends them or shows an alert, whose answer sends or deletes them. Approvals are keyed by
 * full report path and kept in a settings file, which has to be read before it is written.
 * m_sendingInProgress keeps a second pass from starting meanwhile.
 */
#include "sdk/HBRCrashManager.h"

#include "crashreporter/HBRPMCrashReport.h"
#include "foundation/CommonDigest.h"
#include "foundation/Dispatch.h"
#include "foundation/Locked.h"
#include "foundation/NSDate.h"
#include "foundation/NSDirectoryEnumerator.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSPropertyListSerialization.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Sandbox.h"
#include "foundation/StoredPropertyList.h"
#include "os/OSHost.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRStateFile.h"
#include "uikit/UIApplication.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRCrashManager"

VX_REGISTER_CLASS(HBRCrashManager);

namespace {

constexpr const char* kStatusKey = "HBRCrashManagerStatus";
// Read only when no status is stored yet, and removed once its yes has been carried over.
constexpr const char* kLegacyAutoSendKey = "HBRCrashAutomaticallySendReports";
constexpr const char* kApprovedReportsKey = "HarborSDKCrashApprovedReports";
constexpr const char* kSettingsName = "Crash manager settings";
// The settings file's name: copies of it kept aside beside it begin with it too.
constexpr const char* kSettingsFileName = "HBRCrashManager.plist";
constexpr const char* kMetaApplicationLog = "HBRCrashMetaApplicationLog";
// The user's name, email and ID go to the keychain under these endings, whereas the application
// log goes to the .meta file beside the report.
constexpr const char* kMetaUserName = "HBRCrashMetaUserName";
constexpr const char* kMetaUserEmail = "HBRCrashMetaUserEmail";
constexpr const char* kMetaUserID = "HBRCrashMetaUserID";

// Kept per process and not per manager, because the uncaught exception handler and the crash
// reporter's hooks belong to the whole process.
struct ProcessState {
    bool reporterSetUp { false };
    // Empty until the first question, after which the answer is kept for the life of the process.
    std::optional<bool> debuggerAttached;
    std::optional<bool> debuggerOverride;
    HBRCrashManager::ReporterFactory factory;
    HBRCrashManager::ReporterEnabler enabler;
};
Locked<ProcessState> s_process;

bool hasSuffix(const std::string& text, const char* suffix)
{
    // The length test has to come first: for a text shorter than the suffix the unsigned
    // subtraction would wrap round, and compare would throw. For "700000000.meta" and ".meta" it
    // compares from position 14 - 5 = 9.
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

} // namespace

HBRCrashManager::~HBRCrashManager()
{
    if (m_urlConnection)
        m_urlConnection->cancel();
    removeObservers({ &m_appDidBecomeActiveObserver, &m_networkDidBecomeReachableObserver });
}

void HBRCrashManager::init()
{
    HBRHarborBaseManager::init();
    m_showAlwaysButton = true;
    m_approvedCrashReports = Value::mutableDictionary();
    m_fileManager = NSFileManager::defaultManager();

    auto defaults = NSUserDefaults::standardUserDefaults();
    m_crashManagerStatus = HBRCrashManagerStatusAlwaysAsk;
    // Read as a string to tell a missing status from a stored 0, which reading an integer would
    // answer in both cases.
    Value stored = defaults->stringForKey(kStatusKey);
    if (stored.isString()) {
        m_crashManagerStatus = NSString::intValue(stored.string());
    } else {
        // Runs only on a launch without a stored status. An earlier yes to automatic sending
        // becomes AutoSend, anything else stays AlwaysAsk, and the result is stored at once, so
        // the next launch takes the branch above.
        if (defaults->boolForKey(kLegacyAutoSendKey)) {
            m_crashManagerStatus = HBRCrashManagerStatusAutoSend;
            defaults->removeObjectForKey(kLegacyAutoSendKey);
        }
        defaults->setInteger(m_crashManagerStatus, kStatusKey);
    }

    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    m_crashesDir = (caches.empty() ? std::string() : caches[0]) + "/net.harborapp.sdk.ios";
    if (!m_fileManager->fileExistsAtPath(m_crashesDir))
        m_fileManager->createDirectoryAtPath(
            m_crashesDir, true, Value::dictionary({ { NSFilePosixPermissions, 0755 } }), nullptr);
    m_settingsFile = m_crashesDir + "/" + kSettingsFileName;
    m_analyzerInProgressFile = m_crashesDir + "/HBRCrashManager.analyzer";
    // A marker can be left by a run that ended inside handleCrashReport. If it stayed, this run
    // would skip the pending log there and still purge it, losing the crash.
    if (m_fileManager->fileExistsAtPath(m_analyzerInProgressFile))
        m_fileManager->removeItemAtPath(m_analyzerInProgressFile, nullptr);

    // Only a warning here; invokeDelayedProcessing tests for the bundle again and skips the alert
    // without it.
    if (!HBRResourcesBundle())
        NSLog("[HarborSDK] WARNING: %@ is missing, will send reports automatically!",
            std::string(kHBRResourcesBundleName));
}

void HBRCrashManager::setCrashManagerStatus(int32_t status)
{
    // Takes effect at once and is stored for later launches. Disabling after startManager leaves
    // the observers and the reporter in place, but each later pass then stops in
    // hasPendingCrashReport.
    m_crashManagerStatus = status;
    NSUserDefaults::standardUserDefaults()->setInteger(status, kStatusKey);
}

void HBRCrashManager::startManager()
{
    if (m_crashManagerStatus == HBRCrashManagerStatusDisabled)
        return;
    auto trigger
        = [](HBRHarborBaseManager& manager) { static_cast<HBRCrashManager&>(manager).triggerDelayedProcessing(); };
    // Both events start another pass: becoming active makes up for a pass dropped while the
    // application was in the background, and a regained network gives unsent reports another try.
    observeNotification(m_appDidBecomeActiveObserver, UIApplicationDidBecomeActiveNotification, trigger);
    observeNotification(m_networkDidBecomeReachableObserver, kHBRNetworkDidBecomeReachableNotification, trigger);
    if (!m_isSetup) {
        // The flag is read and raised in one step under the lock, so just one caller sees it down,
        // even with several managers. It is raised before the setup runs and stays up if that
        // fails, so a later startManager does not try again.
        bool first = s_process.with([](ProcessState& state) {
            bool was = state.reporterSetUp;
            state.reporterSetUp = true;
            return !was;
        });
        if (first)
            setupReporter();
    }
    // Also runs for a manager that did no setup, since reports stored by earlier launches still
    // have to go out.
    triggerDelayedProcessing();
}

void HBRCrashManager::setupReporter()
{
    HBRPMCrashReporterConfig config(
        m_enableMachExceptionHandler ? HBRPMCrashReporterConfig::Mach : HBRPMCrashReporterConfig::BSD,
        HBRPMCrashReporterConfig::All);
    auto factory = s_process.get().factory;
    // A reporter the manager already has is kept. Otherwise the replaceable factory makes it, or
    // the ordinary constructor when none is set.
    if (!m_pmCrashReporter)
        m_pmCrashReporter = factory ? factory(config) : HBRPMCrashReporter::initWithConfiguration(config);
    if (!m_pmCrashReporter)
        return;
    // A crash in a version that kept its log under the folder named after the process.
    m_pmCrashReporter->adoptEarlierPendingCrashReport();
    // Has to come after the adoption above, so that an adopted log counts as pending, and before
    // the reporter is enabled. The flag goes up even if the log turns out to be unreadable;
    // hasPendingCrashReport uses it later to tell the delegate that nothing will be sent.
    if (m_pmCrashReporter->hasPendingCrashReport()) {
        m_didCrashInLastSession = true;
        handleCrashReport();
    }
    // Comes after the pending log is handled, so a crash of an earlier run is still stored when
    // this one is being debugged. Setup counts as done, and m_exceptionHandler stays unset, which
    // also turns off the later check for a replaced handler.
    if (!isAppStoreEnvironment() && isDebuggerAttached()) {
        NSLog("[HarborSDK] WARNING: Detecting crashes is NOT enabled due to running the app with a debugger attached.");
        m_isSetup = true;
        return;
    }
    // Noted before enabling, to tell whether enabling installed a handler. If the same one is
    // found before and after, nothing new was installed, even though a handler exists.
    NSUncaughtExceptionHandler before = NSGetUncaughtExceptionHandler();
    // Handed over before enabling, so they are in place for the first crash that is caught.
    if (m_crashCallBacks)
        m_pmCrashReporter->setCrashCallbacks(m_crashCallBacks);
    Ref<NSError> error;
    auto enabler = s_process.get().enabler;
    bool enabled
        = enabler ? enabler(*m_pmCrashReporter, &error) : m_pmCrashReporter->enableCrashReporterAndReturnError(&error);
    // A refusal is logged and not returned on: the handler check below still runs, and setup
    // counts as done.
    if (!enabled)
        NSLog("[HarborSDK] WARNING: Could not enable crash reporter: %@",
            error ? error->localizedDescription() : std::string());
    NSUncaughtExceptionHandler after = NSGetUncaughtExceptionHandler();
    if (after && after != before) {
        // Kept so that invokeDelayedProcessing can notice when other code has put its own handler
        // in place since.
        m_exceptionHandler = after;
        HBRLog("INFO: Exception handler successfully initialized.");
    } else {
        NSLog("[HarborSDK] ERROR: Exception handler could not be set. Make sure there is no other exception handler "
              "set up!");
    }
    m_isSetup = true;
}

std::string HBRCrashManager::keychainKey(const std::string& fileName, const char* item) const
{
    // A report stored as "700000000" gives "700000000.HBRCrashMetaUserName". removeReportAtPath
    // rebuilds the same key from the path's last part, so a report file must not be renamed
    // without moving its keychain entries.
    return NSString::stringWithFormat("%@.%@", fileName, std::string(item));
}

void HBRCrashManager::handleCrashReport()
{
    // From here on the pending log is purged at the end whatever happens in between. Anything
    // worth keeping from it has to be on disk before that.
    if (!m_pmCrashReporter)
        return;
    loadSettings();
    // The marker stands while the log is being worked on. When it is already there, the log is not
    // read at all and goes straight to the purge.
    if (!m_fileManager->fileExistsAtPath(m_analyzerInProgressFile)) {
        m_fileManager->createFileAtPath(m_analyzerInProgressFile, Value(), Value());
        saveSettings();
        Ref<NSError> error;
        auto bytes = m_pmCrashReporter->loadPendingCrashReportDataAndReturnError(&error);
        // The report is named after the whole seconds since the start of 2001, rounded:
        // 700000000.6 gives "700000001". Such a name has none of the endings that
        // hasPendingCrashReport leaves out.
        std::string fileName = NSString::stringWithFormat("%.0f", NSDate::timeIntervalSinceReferenceDateNow());
        if (!bytes) {
            // The size is checked before parsing, so an oversized log never reaches the parser.
            // One of exactly the limit is still parsed.
            HBRLog("ERROR: Could not load crash report: %@", error ? error->localizedDescription() : std::string());
        } else if (bytes->size() > kMaximumReportSize) {
            HBRLog("WARNING: Could not parse crash report");
            keepUnreadableLog(*bytes);
        } else if (auto report = HBRPMCrashReport::initWithData(*bytes, nullptr); !report) {
            HBRLog("WARNING: Could not parse crash report");
            keepUnreadableLog(*bytes);
        } else {
            // A process stopped after it stored this crash's report and before the log was
            // purged left the log pending: the report is stored again under its own name, so
            // the crash is reported once.
            if (auto stored = storedReportWithBytes(*bytes))
                fileName = *stored;
            // Both times are optional in a report. With a start of 1000 and a crash at 1012.5 the
            // interval is 12.5 seconds; if either is missing, the field keeps its former value.
            auto start = report->processInfo() ? report->processInfo()->processStartTime() : std::nullopt;
            auto stamp = report->systemInfo() ? report->systemInfo()->timestamp() : std::nullopt;
            if (start && stamp)
                m_timeintervalCrashInLastSessionOccured = *stamp - *start;
            std::string path = m_crashesDir + "/" + fileName;
            // The raw bytes are stored and not the parsed report, which is what lets
            // storedReportWithBytes recognise the same log by comparing bytes.
            m_fileManager->createFileAtPath(path, Value::data(*bytes), Value());
            // The user's details are asked for now, in the launch after the crash, so they
            // describe the user the delegates know at this moment.
            addStringValueToKeychainForKey(userNameForCrashReport(), keychainKey(fileName, kMetaUserName));
            addStringValueToKeychainForKey(userEmailForCrashReport(), keychainKey(fileName, kMetaUserEmail));
            addStringValueToKeychainForKey(userIDForCrashReport(), keychainKey(fileName, kMetaUserID));
            // Stays empty without a delegate or an answer; the .meta file is written all the same,
            // with an empty entry.
            std::string applicationLog;
            if (auto target = delegate())
                applicationLog = target->applicationLogForCrashManager(*this).value_or("");
            Ref<NSError> plistError;
            Value meta = NSPropertyListSerialization::dataWithPropertyList(
                Value::dictionary({ { kMetaApplicationLog, applicationLog } }),
                NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, &plistError);
            // A failure here costs only the log text: the report itself is already stored and
            // stays valid without its .meta file.
            if (meta.isData())
                m_fileManager->createFileAtPath(path + ".meta", meta, Value());
            else
                HBRLog("ERROR: Writing crash meta data failed. %@",
                    plistError ? plistError->localizedDescription() : std::string());
        }
    }
    if (m_fileManager->fileExistsAtPath(m_analyzerInProgressFile))
        m_fileManager->removeItemAtPath(m_analyzerInProgressFile, nullptr);
    saveSettings();
    // Last on purpose: if the process stops earlier, the log is still pending and the next launch
    // takes it up again.
    m_pmCrashReporter->purgePendingCrashReport();
}

void HBRCrashManager::triggerDelayedProcessing()
{
    auto me = self<HBRCrashManager>();
    // Gathers triggers that come close together into one pass. Triggers at 0, 0.2 and 0.4 seconds
    // lead to a single run at 0.9. The name must be the same in both calls, or the earlier request
    // is not cancelled.
    cancelPreviousPerformRequestsWithTargetSelector(me, "invokeDelayedProcessing");
    // The block holds the manager weakly and does nothing if it is gone by the time it runs.
    Weak<HBRCrashManager> weak = me;
    performSelectorAfterDelay(
        me, "invokeDelayedProcessing",
        [weak] {
            if (auto manager = weak.lock())
                manager->invokeDelayedProcessing();
        },
        0.5);
}

void HBRCrashManager::invokeDelayedProcessing()
{
    // The pass is dropped and not put off; the observer for becoming active starts a new one.
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateActive)
        return;
    HBRLog("INFO: Start delayed CrashManager processing");
    // Only warns. The other handler is left in place, since it may well pass the exception on.
    if (m_exceptionHandler && NSGetUncaughtExceptionHandler() != m_exceptionHandler)
        HBRLog("[HarborSDK] WARNING: Another exception handler was added. If this invokes any kind exit() after "
               "processing the exception, which causes any subsequent error handler not to be invoked, these crashes "
               "will NOT be reported to HarborApp!");
    // The approvals stored by an earlier launch count, as well as this launch's.
    if (!m_settingsRead)
        loadSettings();
    // The order matters: hasPendingCrashReport rebuilds m_crashFiles, which must not happen while
    // a sending or an open alert still relies on the list.
    if (m_sendingInProgress || !hasPendingCrashReport())
        return;
    // Raised before the alert is shown and kept up until it is answered, so a trigger in between
    // cannot show a second one.
    m_sendingInProgress = true;
    // Sends without asking when there is no resource bundle, when the user chose automatic
    // sending, or when each listed report was approved before.
    if (!HBRResourcesBundle() || m_crashManagerStatus == HBRCrashManagerStatusAutoSend
        || !hasNonApprovedCrashReports()) {
        sendCrashReports();
        return;
    }
    if (auto target = delegate())
        target->crashManagerWillShowSubmitCrashReportAlert(*this);
    std::string appName = HBRAppDisplayName(HBRLocalizedString("HarborAppNamePlaceholder"));
    // The anonymous wording is used unless at least one of the user's ID, name and email is known.
    std::string message = NSString::stringWithFormat(HBRLocalizedString("CrashDataFoundAnonymousDescription"), appName);
    if (!userIDForCrashReport().empty() || !userNameForCrashReport().empty() || !userEmailForCrashReport().empty())
        message = NSString::stringWithFormat(HBRLocalizedString("CrashDataFoundDescription"), appName);
    // The order fixes the indexes that alertViewDidDismissWithButtonIndex switches on: cancel is
    // 0, send is 1 and always is 2. Index 2 exists only when the always button is shown, so a new
    // button belongs after these.
    std::vector<std::string> others { HBRLocalizedString("CrashSendReport") };
    if (m_showAlwaysButton)
        others.push_back(HBRLocalizedString("CrashSendReportAlways"));
    auto alert
        = UIAlertView::initWithTitle(NSString::stringWithFormat(HBRLocalizedString("CrashDataFoundTitle"), appName),
            message, this, self<HBRCrashManager>(), HBRLocalizedString("CrashDontSendReport"), others);
    alert->show();
}

void HBRCrashManager::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>&, int32_t buttonIndex)
{
    switch (buttonIndex) {
    case 2: {
        // The choice is stored and flushed before sending starts, so it holds even if the process
        // ends during the sending.
        setCrashManagerStatus(HBRCrashManagerStatusAutoSend);
        NSUserDefaults::standardUserDefaults()->synchronize();
        if (auto target = delegate())
            target->crashManagerWillSendCrashReportsAlways(*this);
        sendCrashReports();
        break;
    }
    // The status is left alone, so the next crash asks again. m_sendingInProgress stays up here
    // and in case 2, as the sending is only starting.
    case 1:
        sendCrashReports();
        break;
    // Declining deletes the listed reports for good; they are not offered again. The flag has to
    // come down, or no later pass would run.
    case 0:
        if (auto target = delegate())
            target->crashManagerWillCancelSendingCrashReport(*this);
        m_sendingInProgress = false;
        cleanCrashReports();
        break;
    default:
        m_sendingInProgress = false;
        cleanCrashReports();
        break;
    }
}

bool HBRCrashManager::hasPendingCrashReport()
{
    if (m_crashManagerStatus == HBRCrashManagerStatusDisabled)
        return false;
    if (m_fileManager->fileExistsAtPath(m_crashesDir)) {
        // Besides answering, this rebuilds m_crashFiles from the folder, so the list is only as
        // fresh as the last call. If the folder is missing, the former list is kept.
        m_crashFiles.clear();
        auto enumerator = m_fileManager->enumeratorAtPath(m_crashesDir);
        // Without an enumerator the first entry is nil and the loop body does not run.
        for (Value entry = enumerator ? enumerator->nextObject() : Value(); entry.isString();
             entry = enumerator->nextObject()) {
            const std::string& name = entry.string();
            // Belongs to the entry last returned, so it has to be read before the enumerator moves
            // on. Of "700000000", "700000000.meta" and "HBRCrashManager.plist" only the first gets
            // through the filter below, and an empty file is passed over under any name.
            Value attributes = enumerator->fileAttributes();
            // The settings file and the copies of a damaged one kept beside it are no reports.
            if (attributes[NSFileSize].longLongValue() < 1 || hasSuffix(name, ".DS_Store")
                || hasSuffix(name, ".analyzer") || hasSuffix(name, ".plist") || hasSuffix(name, ".meta")
                || name.rfind(kSettingsFileName, 0) == 0)
                continue;
            if (attributes[NSFileType].isString() && attributes[NSFileType].string() == NSFileTypeDirectory)
                continue;
            // The full path is also the key under which an approval is stored, so both have to be
            // formed in the same way.
            m_crashFiles.push_back(m_crashesDir + "/" + name);
        }
    }
    if (!m_crashFiles.empty()) {
        HBRLog("INFO: %lu pending crash reports found.", static_cast<unsigned long>(m_crashFiles.size()));
        return true;
    }
    // There was a crash but no report is left to send, for example because its log could not be
    // parsed. The delegate hears of it once, as the flag is lowered right after.
    if (m_didCrashInLastSession) {
        if (auto target = delegate())
            target->crashManagerWillCancelSendingCrashReport(*this);
        m_didCrashInLastSession = false;
    }
    return false;
}

bool HBRCrashManager::hasNonApprovedCrashReports() const
{
    if (!m_crashFiles.empty() && m_approvedCrashReports.count() == 0)
        return true;
    // One report without an approval is enough for the whole list to be asked about. An empty list
    // answers false.
    for (const auto& path : m_crashFiles)
        if (m_approvedCrashReports.objectForKey(path).isNil())
            return true;
    return false;
}

void HBRCrashManager::removeReportAtPath(const std::string& path)
{
    // Errors are ignored, so a report without a .meta file, or one already moved away, is cleaned
    // up just the same.
    m_fileManager->removeItemAtPath(path, nullptr);
    m_fileManager->removeItemAtPath(path + ".meta", nullptr);
    std::string fileName = NSString::lastPathComponent(path);
    removeKeyFromKeychain(keychainKey(fileName, kMetaUserName));
    removeKeyFromKeychain(keychainKey(fileName, kMetaUserEmail));
    removeKeyFromKeychain(keychainKey(fileName, kMetaUserID));
}

void HBRCrashManager::keepUnreadableLog(const Value::Bytes& bytes)
{
    if (bytes.empty())
        return;
    std::string digest
        = CommonDigest::sha1Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Named after the content, with the first 12 of the digest's 40 hex digits, so the same log
    // met twice is kept once.
    std::string path = unreadableDir() + "/crash-" + digest.substr(0, 12);
    m_fileManager->createDirectoryAtPath(unreadableDir(), true, Value(), nullptr);
    // A copy that is already there counts as kept; writing is tried only when there is none.
    if (!m_fileManager->fileExistsAtPath(path) && !m_fileManager->createFileAtPath(path, Value::data(bytes), Value())) {
        NSLog("[HarborSDK] WARNING: Could not parse crash report, and no copy of it could be kept");
        return;
    }
    NSLog("[HarborSDK] WARNING: Could not parse crash report; it is kept as %@", path);
}

void HBRCrashManager::setAsideReportAtPath(const std::string& path)
{
    std::string kept = unreadableDir() + "/" + NSString::lastPathComponent(path);
    m_fileManager->createDirectoryAtPath(unreadableDir(), true, Value(), nullptr);
    // A move fails when its target exists, so an earlier copy of the same name gives way.
    m_fileManager->removeItemAtPath(kept, nullptr);
    if (m_fileManager->moveItemAtPath(path, kept, nullptr))
        NSLog("[HarborSDK] WARNING: Could not parse crash report %@; it is kept as %@", path, kept);
    else
        NSLog("[HarborSDK] WARNING: Could not parse crash report %@, and it could not be kept", path);
    // After a successful move this clears what is left, the .meta file and the keychain entries.
    // After a failed one it deletes the report too, which would otherwise be found again by the
    // next pass.
    removeReportAtPath(path);
}

std::optional<std::string> HBRCrashManager::storedReportWithBytes(const Value::Bytes& bytes) const
{
    Value names = m_fileManager->contentsOfDirectoryAtPath(m_crashesDir, nullptr);
    for (const auto& name : names.elements()) {
        std::string path = m_crashesDir + "/" + name.stringValue();
        Value attributes = m_fileManager->attributesOfItemAtPath(path, nullptr);
        // Comparing sizes first avoids reading files that cannot match. A missing size counts as
        // no match.
        if (!attributes[NSFileSize].isNumber() || size_t(attributes[NSFileSize].longLongValue()) != bytes.size())
            continue;
        Value contents = m_fileManager->contentsAtPath(path);
        // Answers the bare name and not the path, because handleCrashReport builds the path, the
        // .meta name and the keychain keys from it.
        if (contents.isData() && contents.bytes() == bytes)
            return name.stringValue();
    }
    return std::nullopt;
}

void HBRCrashManager::cleanCrashReports()
{
    // Loaded first, so that the save below does not bring the stored approvals back.
    if (!m_settingsRead)
        loadSettings();
    for (const auto& path : m_crashFiles)
        removeReportAtPath(path);
    m_crashFiles.clear();
    // Removes all approvals, not only those of the listed reports; the save then writes the
    // settings without them.
    m_approvedCrashReports.removeAllObjects();
    saveSettings();
}

void HBRCrashManager::saveSettings()
{
    // A settings file this process has not read yet is loaded first, so that what it holds is
    // kept and a damaged one is kept aside before it is written over; one whose copy could not be
    // kept is left as it is.
    if (!m_settingsRead)
        loadSettings();
    if (!m_settingsReplaceable) {
        HBRLog("ERROR: Writing settings. %@", std::string("the damaged settings file could not be kept"));
        return;
    }
    // Built afresh each time. With no approvals an empty dictionary is still written, which is how
    // cleared approvals disappear from the file.
    Value settings = Value::mutableDictionary();
    if (m_approvedCrashReports.count() > 0)
        settings.setObjectForKey(m_approvedCrashReports.copy(), Value(kApprovedReportsKey));
    Ref<NSError> error;
    Value data = NSPropertyListSerialization::dataWithPropertyList(
        settings, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (data.isData())
        HBRStateFile::writeChecked(m_settingsFile, data.bytes());
    else
        HBRLog("ERROR: Writing settings. %@", error ? error->localizedDescription() : std::string());
}

Value HBRCrashManager::readSettingsFile()
{
    // The settings are kept inside a check: a file whose check does not hold is moved aside and
    // nothing of it is read, so that no report goes out on an approval the user never gave. In
    // a file from before the check the approved reports are taken apart too: one unreadable path
    // costs only its approval.
    auto contents = HBRStateFile::readCheckedPropertyList(
        m_settingsFile, kSettingsName, NSPropertyListSerialization::NSPropertyListMutableContainers, [&] {
            return StoredPropertyList::read(m_settingsFile, kSettingsName,
                NSPropertyListSerialization::TopContainer::Dictionary, 1,
                NSPropertyListSerialization::NSPropertyListMutableContainers);
        });
    // Set whatever the reading gave, so a damaged file is not read again before each save. The
    // second flag then tells saveSettings whether it may write over the file.
    m_settingsRead = true;
    m_settingsReplaceable = contents.replaceable();
    return contents.value;
}

void HBRCrashManager::loadSettings()
{
    // Asked before reading, since reading can move a damaged file away. A first launch without a
    // file thus returns quietly, while a damaged file is still logged.
    bool stored = m_fileManager->fileExistsAtPath(m_settingsFile);
    Value settings = readSettingsFile();
    if (!stored)
        return;
    if (!settings.isDictionary()) {
        HBRLog("ERROR: Reading crash manager settings.");
        return;
    }
    // The stored approvals join those of this process.
    Value approved = settings[kApprovedReportsKey];
    if (!approved.isDictionary())
        return;
    // For a path known to both, the value of this process wins over the stored one.
    for (const auto& [path, value] : approved.entries())
        if (m_approvedCrashReports.objectForKey(path).isNil())
            m_approvedCrashReports.setObjectForKey(value, path);
}

std::string HBRCrashManager::userIDForCrashReport()
{
    // Unlike the name and email, the ID has a single source, the shared manager's delegate.
    auto sdk = HBRHarborManager::sharedHarborManager();
    if (auto target = sdk->delegate())
        return target->userIDForHarborManagerComponentManager(*sdk, *this).value_or("");
    return "";
}

std::string HBRCrashManager::userNameForCrashReport()
{
    // Two delegates are asked, and the shared manager's answer wins: "a" from the first and "b"
    // from the second give "b". No answer from the second keeps "a", but an empty string counts as
    // an answer and replaces it.
    std::string name;
    if (auto target = delegate())
        if (auto answer = target->userNameForCrashManager(*this))
            name = *answer;
    auto sdk = HBRHarborManager::sharedHarborManager();
    if (auto target = sdk->delegate())
        if (auto answer = target->userNameForHarborManagerComponentManager(*sdk, *this))
            name = *answer;
    return name;
}

std::string HBRCrashManager::userEmailForCrashReport()
{
    // The same precedence as for the name: the shared manager's delegate is asked last and wins.
    std::string email;
    if (auto target = delegate())
        if (auto answer = target->userEmailForCrashManager(*this))
            email = *answer;
    auto sdk = HBRHarborManager::sharedHarborManager();
    if (auto target = sdk->delegate())
        if (auto answer = target->userEmailForHarborManagerComponentManager(*sdk, *this))
            email = *answer;
    return email;
}

bool HBRCrashManager::isDebuggerAttached()
{
    return s_process.with([](ProcessState& state) {
        // The override is answered without touching the kept value, so taking it away brings the
        // real answer back.
        if (state.debuggerOverride)
            return *state.debuggerOverride;
        // The process record is read once, so a debugger attached later goes unnoticed. If it
        // cannot be read, the answer is no, and crash catching is then enabled.
        if (!state.debuggerAttached) {
            auto record = vxos::processRecord(getpid());
            if (!record) {
                NSLog("[HarborSDK] ERROR: Checking for a running debugger via sysctl() failed: %s",
                    std::string(std::strerror(errno)));
                state.debuggerAttached = false;
            } else {
                state.debuggerAttached = record->traced;
            }
        }
        return *state.debuggerAttached;
    });
}

void HBRCrashManager::generateTestCrash()
{
    // Does nothing in the store environment, so a call left in an application cannot bring it down
    // there.
    if (isAppStoreEnvironment())
        return;
    if (isDebuggerAttached())
        NSLog("[HarborSDK] WARNING: The debugger is attached. The following crash cannot be detected by the SDK!");
    // Ends the process with a signal and not an exception, so it does not return and passes by
    // exception handlers.
    __builtin_trap();
}

void HBRCrashManager::setReporterFactoryForTesting(ReporterFactory factory)
{
    // Has to be set before the first startManager, as setupReporter reads it only then. An empty
    // function restores the ordinary reporter.
    s_process.with([&](ProcessState& state) { state.factory = std::move(factory); });
}

void HBRCrashManager::setReporterEnablerForTesting(ReporterEnabler enabler)
{
    s_process.with([&](ProcessState& state) { state.enabler = std::move(enabler); });
}

void HBRCrashManager::setDebuggerAttachedForTesting(std::optional<bool> attached)
{
    // An empty optional goes back to asking the system.
    s_process.with([&](ProcessState& state) { state.debuggerOverride = attached; });
}

void HBRCrashManager::resetForTesting()
{
    // The factory, the enabler and the debugger override stay as set. A manager that has finished
    // its setup keeps its own m_isSetup, so a new manager is needed to go through the setup again.
    s_process.with([](ProcessState& state) {
        state.reporterSetUp = false;
        state.debuggerAttached.reset();
    });
}
