/*
 * Drives the screen that lists the application's versions and lets the user check for a newer one
 * or install it. Its data comes from the update manager, whose changes arrive through key-value
 * observing and either switch the store button's state or rebuild the rows. Rows are built ahead
 * as web cells in m_cells, and the table callbacks answer from that vector. A cell learns its
 * page's height after loading and publishes it as webViewSize, which reloads the table and resizes
 * the footer. Changes that arrive while the view is in no window are ignored, and viewWillAppear
 * catches up by redrawing everything.
 */
#include "sdk/HBRUpdateViewController.h"

#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "sdk/HBRAppVersionMetaInfo.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIScreen.h"

#include <utility>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRUpdateViewController"

VX_REGISTER_CLASS(HBRUpdateViewController);

namespace {

// These strings must match the branches of observeValueForKeyPath. Its fourth key, webViewSize, is
// not listed here because it is observed on each cell, not on the manager.
const char* const kObservedKeys[] = { "checkInProgress", "updateAvailable", "appVersions" };

// A missing version or a name that is not a string gives an empty text, so the header can be
// filled before any version is known.
std::string versionName(const Ref<HBRAppVersionMetaInfo>& version)
{
    return version && version->name().isString() ? version->name().string() : std::string();
}

} // namespace

// Both the update manager and the environment flag come from the shared manager. Without one, the
// flag stays false and m_updateManager stays empty, which is why the methods here check
// updateManager() before using it.
Ref<HBRUpdateViewController> HBRUpdateViewController::initWithModalStyle(bool modal)
{
    auto screen = initWithStyleModal<HBRUpdateViewController>(UITableViewStylePlain, modal);
    if (auto harbor = HBRHarborManager::existingSharedHarborManager()) {
        screen->m_updateManager = harbor->updateManager();
        screen->m_isAppStoreEnvironment = harbor->isAppStoreEnvironment();
    }
    screen->setTitle(HBRLocalizedString(std::string("UpdateScreenTitle")));
    return screen;
}

HBRUpdateViewController::~HBRUpdateViewController()
{
    // The token is set in viewDidLoad, so a screen whose view was never loaded has nothing to
    // remove.
    if (m_becomeActiveObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(m_becomeActiveObserver);
}

Ref<UIColor> HBRUpdateViewController::backgroundColor() const
{
    return HBRHarborBaseManager::isPreiOS7Environment() ? HBRGrey(235) : UIColor::whiteColor();
}

// Looks for icon names in CFBundleIconFiles, then in the primary icon of CFBundleIcons. If neither
// gives a string, the single CFBundleIconFile is used, and "Icon.png" when that is missing too.
std::string HBRUpdateViewController::iconNameForDevice()
{
    auto bundle = NSBundle::mainBundle();
    std::vector<std::string> names;
    Value files = bundle->objectForInfoDictionaryKey("CFBundleIconFiles");
    if (!files.isArray()) {
        Value icons = bundle->objectForInfoDictionaryKey("CFBundleIcons");
        if (icons.isDictionary())
            files = icons["CFBundlePrimaryIcon"]["CFBundleIconFiles"];
    }
    for (const auto& name : files.elements())
        if (name.isString())
            names.push_back(name.string());
    if (names.empty()) {
        Value single = bundle->objectForInfoDictionaryKey("CFBundleIconFile");
        return single.isString() ? single.string() : std::string("Icon.png");
    }
    bool retina = UIScreen::mainScreen()->scale() == 2;
    bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
    // The first image with a fitting height wins: on a phone with scale 2, a list of heights 57,
    // 114, 120 gives the second name. Names without an image are skipped, and if no height fits,
    // the last listed name is returned.
    for (const auto& name : names) {
        auto image = UIImage::imageNamed(name);
        if (!image)
            continue;
        int height = int(image->size().height);
        bool suits = !pad ? (retina ? height == 114 || height == 120 : height == 57)
                          : (retina ? height == 144 || height == 152 : height == 72 || height == 76);
        if (suits)
            return name;
    }
    return names.back();
}

void HBRUpdateViewController::viewDidLoad()
{
    HBRHarborBaseViewController::viewDidLoad();
    // The notification center keeps the block until the token is removed, and the destructor is
    // what removes it. A strong reference in the block would keep the screen alive, so the
    // destructor would never run.
    Weak<HBRUpdateViewController> weak = self<HBRUpdateViewController>();
    m_becomeActiveObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(UIApplicationDidBecomeActiveNotification), nullptr, nullptr, [weak](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->didBecomeActive();
        });
    if (auto manager = updateManager()) {
        // Options of 0 ask for no initial notification; the first state is set at the end of this
        // method and again when the screen appears.
        for (const char* key : kObservedKeys)
            manager->addObserver(self<NSObject>(), key, 0, nullptr);
        m_kvoRegistered = true;
    }

    auto table = tableView();
    table->setTableDelegate(this, self<NSObject>());
    table->setDataSource(this, self<NSObject>());
    CGFloat width = view()->frame().size.width;
    table->setBackgroundColor(HBRGrey(245));
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // Pulling down shows grey above the header.
    auto backdrop = UIView::initWithFrame(CGRectMake(0, -501, width, 600));
    backdrop->setBackgroundColor(HBRGrey(245));
    backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    table->addSubview(backdrop);

    m_appStoreHeader = HBRAppStoreHeader::initWithFrame(CGRectMake(0, 0, width, 99));
    m_appStoreHeader->setStyle(HBRHarborBaseManager::isPreiOS7Environment() ? 0 : 1);
    // This has to follow the creation of the header, because the method returns early while
    // m_appStoreHeader is null.
    updateAppStoreHeader();
    auto icon = UIImage::imageNamed(iconNameForDevice());
    if (icon)
        m_appStoreHeader->setIconImage(icon);
    table->setTableHeaderView(m_appStoreHeader);

    uint32_t style = HBRHarborBaseManager::isPreiOS7Environment() ? 0 : 1;
    m_appStoreButton = HBRStoreButton::initWithPaddingStyle(CGPointMake(5, 58), style);
    m_appStoreButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_appStoreButton->setButtonDelegate(this, self<NSObject>());
    m_appStoreHeader->addSubview(m_appStoreButton);
    m_appStoreButton->setButtonData(HBRStoreButtonData::dataWithLabelEnabled("", false));
    m_appStoreButton->alignToSuperview();
    // A starting state only: the redraw in viewWillAppear replaces it with the one that fits the
    // manager and the environment.
    setAppStoreButtonStateAnimated(Check, false);
}

void HBRUpdateViewController::updateAppStoreHeader()
{
    auto manager = updateManager();
    if (!manager || !m_appStoreHeader)
        return;
    m_appStoreHeader->setHeaderText(versionName(manager->newestAppVersion()));
    m_appStoreHeader->setSubHeaderText(manager->companyName().value_or(""));
}

void HBRUpdateViewController::viewWillAppear(bool animated)
{
    // The App Store case comes first, so there the left bar item stays even for a mandatory
    // update. Otherwise a mandatory update takes away the left bar item before the base class
    // handles the appearance.
    if (m_isAppStoreEnvironment)
        m_appStoreButtonState = Offline;
    else if (m_mandatoryUpdate)
        navigationItem()->setLeftBarButtonItem(nullptr);
    HBRHarborBaseViewController::viewWillAppear(animated);
    if (auto manager = updateManager())
        manager->setCurrentHarborViewController(self<UIViewController>());
    // Rebuilds the rows, header and button from the manager, since observeValueForKeyPath skipped
    // any change that came while the view was in no window.
    redrawTableView();
}

void HBRUpdateViewController::viewWillDisappear(bool animated)
{
    if (auto manager = updateManager())
        manager->setCurrentHarborViewController(nullptr);
    HBRHarborBaseViewController::viewWillDisappear(animated);
}

// The state is stored even when there is no button yet or the value is out of range; only the
// drawing is skipped. The labels follow the order of ButtonState, so a new state needs a label at
// the same index, and the check against Installing keeps the lookup inside the array.
void HBRUpdateViewController::setAppStoreButtonStateAnimated(uint32_t state, bool animated)
{
    m_appStoreButtonState = state;
    static const char* const labels[] = { "UpdateButtonOffline", "UpdateButtonCheck", "UpdateButtonSearching",
        "UpdateButtonUpdate", "UpdateButtonInstalling" };
    if (state > Installing || !m_appStoreButton)
        return;
    // Only the two states that storeButtonFired acts on leave the button enabled.
    bool enabled = state == Check || state == Update;
    m_appStoreButton->setButtonDataAnimated(
        HBRStoreButtonData::dataWithLabelEnabled(HBRLocalizedString(std::string(labels[state])), enabled), animated);
}

// Derives the resting state afresh: the App Store environment wins over an available update, and
// without a manager the result is Check.
void HBRUpdateViewController::restoreStoreButtonStateAnimated(bool animated)
{
    auto manager = updateManager();
    if (m_isAppStoreEnvironment)
        setAppStoreButtonStateAnimated(Offline, animated);
    else if (manager && manager->isUpdateAvailable())
        setAppStoreButtonStateAnimated(Update, animated);
    else
        setAppStoreButtonStateAnimated(Check, animated);
}

void HBRUpdateViewController::storeButtonFired(HBRStoreButton&)
{
    auto manager = updateManager();
    if (!manager)
        return;
    // Check does not change the state here; the button follows when the manager reports
    // checkInProgress. Update moves to Installing only if the download was started, so after a
    // failure the button still offers the update.
    switch (m_appStoreButtonState) {
    case Check:
        manager->checkForUpdateShowFeedback(true);
        break;
    case Update:
        if (manager->initiateAppDownload())
            setAppStoreButtonStateAnimated(Installing, true);
        break;
    default:
        break;
    }
}

// An application that becomes active while still showing Installing has not been replaced, so the
// button offers the update again. In other states the resting state is restored, unless a check is
// running, whose Searching label must stay until checkInProgress changes.
void HBRUpdateViewController::didBecomeActive()
{
    auto manager = updateManager();
    if (m_appStoreButtonState == Installing)
        setAppStoreButtonStateAnimated(Update, true);
    else if (!manager || !manager->isCheckInProgress())
        restoreStoreButtonStateAnimated(true);
}

void HBRUpdateViewController::observeValueForKeyPath(
    const std::string& keyPath, const Ref<NSObject>& object, const Value&, void*)
{
    if (!isViewLoaded() || !view()->window())
        return;
    auto manager = updateManager();
    // A cell has measured its page. The table must ask for the row heights again, and the footer's
    // height depends on their sum.
    if (keyPath == "webViewSize") {
        tableView()->reloadData();
        realignPreviousVersionButton();
    } else if (keyPath == "checkInProgress") {
        if (manager && manager->isCheckInProgress())
            setAppStoreButtonStateAnimated(Searching, true);
        else
            restoreStoreButtonStateAnimated(true);
    } else if (keyPath == "updateAvailable") {
        restoreStoreButtonStateAnimated(true);
    } else if (keyPath == "appVersions") {
        redrawTableView();
    }
    (void)object;
}

// Rows

void HBRUpdateViewController::dropCells()
{
    // The table keeps the cells it showed for reuse: a dropped row lets go of its page and its
    // content now, or a long note would stay in memory beside the one that replaced it.
    for (const auto& cell : m_cells) {
        // Pairs with the addObserver at the end of configureWebCell. It comes first so that
        // nothing done to the cell below can call back into this screen.
        cell->removeObserver(self<NSObject>(), "webViewSize");
        cell->removeWebView();
        // With empty content, a later frame change cannot bring the page back, because the cell's
        // addWebView does nothing without content.
        cell->setWebViewContent({});
    }
    m_cells.clear();
}

// Turns a version into the HTML fragment of its row and starts loading it. Call it once per new
// cell: each call adds another observer, while dropCells removes one per cell.
void HBRUpdateViewController::configureWebCell(
    const Ref<HBRWebTableViewCell>& cell, const Ref<HBRAppVersionMetaInfo>& version)
{
    auto manager = updateManager();
    // Newest means the same object as the first in the manager's list, not an equal version
    // number.
    bool newest = manager && !manager->appVersions().empty() && manager->appVersions().front() == version;
    std::string detail;
    if (version->date().isDate())
        detail = version->dateString();
    // The separator appears only when a date precedes the size: date D and size S give "D - S", a
    // size alone gives "S".
    if (version->size().isNumber())
        detail += (detail.empty() ? "" : " - ") + version->sizeInMB();
    std::string installed;
    if (manager && version->versionText() == manager->currentAppVersion())
        installed = NSString::stringWithFormat(
            "<span style=\"float:right;\"><b>%@</b></span>", HBRLocalizedString(std::string("UpdateInstalled")));
    // The notes are read where the version keeps them: a long note is not copied on its way.
    static const std::string s_noNotes;
    const std::string& notes = version->notes().isString() ? version->notes().string() : s_noNotes;
    bool hasNotes = !notes.empty();
    std::string content;
    // Only the newest version gets the centred placeholder, which replaces the whole row, heading
    // included. An older version without notes keeps its version and detail lines above an empty
    // paragraph.
    if (newest && !hasNotes) {
        const char* style = HBRHarborBaseManager::isPreiOS7Environment()
            ? "min-height:200px;vertical-align:middle;text-align:center;"
            : "min-height:130px;vertical-align:middle;text-align:center;";
        content = NSString::stringWithFormat("<div style=\"%@\">%@</div>", std::string(style),
            HBRLocalizedString(std::string("UpdateNoReleaseNotesAvailable")));
    } else {
        // The notes are HTML by design; the version text and the detail line are text.
        content = NSString::stringWithFormat("<p><b>%@</b>%@<br/><small>%@</small></p><p>%@</p>",
            HBREscapeMarkup(version->versionString(), HBRMarkup::HTML), installed,
            HBREscapeMarkup(detail, HBRMarkup::HTML), notes);
    }
    // Content and background colour must be set before addWebView, which returns at once on empty
    // content and gives the colour to the web view it creates.
    cell->setWebViewContent(std::move(content));
    cell->setCellBackgroundColor(backgroundColor());
    cell->addWebView();
    cell->textLabel()->setText("");
    cell->addObserver(self<NSObject>(), "webViewSize", 0, nullptr);
}

// The width is set while the cell is still empty. The frame change calls the cell's addWebView,
// which then does nothing, so the page is loaded once, by configureWebCell, at the final width.
void HBRUpdateViewController::addCellForVersion(const Ref<HBRAppVersionMetaInfo>& version)
{
    auto cell = HBRWebTableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "WebTableViewCell");
    CGRect frame = cell->frame();
    frame.size.width = view()->frame().size.width;
    cell->setFrame(frame);
    configureWebCell(cell, version);
    m_cells.push_back(cell);
}

// Rebuilds the rows from the manager's list. With versions 5, 4, 3, 2 and 3 running, the rows are
// 5 and 4; with 5 running, the only row is 5. If the running version is not in the list, the loop
// never breaks and every version gets a row.
void HBRUpdateViewController::redrawTableView()
{
    restoreStoreButtonStateAnimated(false);
    updateAppStoreHeader();
    dropCells();
    auto manager = updateManager();
    if (manager) {
        const auto& versions = manager->appVersions();
        for (size_t i = 0; i < versions.size(); ++i) {
            const auto& version = versions[i];
            if (m_showAllVersions) {
                addCellForVersion(version);
                continue;
            }
            if (version->versionText() != manager->currentAppVersion()) {
                addCellForVersion(version);
                continue;
            }
            // The running version ends the list; it shows only when it is the newest.
            if (i == 0)
                addCellForVersion(version);
            break;
        }
    }
    tableView()->reloadData();
    // Comes after the cells are in place, because the footer's height is worked out from the rows
    // in m_cells.
    showHidePreviousVersionsButton();
}

// Appends what redrawTableView left out, without rebuilding the rows already shown. With versions
// 5, 4, 3, 2 and 3 running, it adds 3 and 2.
void HBRUpdateViewController::showPreviousVersionAction()
{
    m_showAllVersions = true;
    auto manager = updateManager();
    if (manager) {
        const auto& versions = manager->appVersions();
        bool reached = false;
        for (size_t i = 0; i < versions.size(); ++i) {
            const auto& version = versions[i];
            if (!reached) {
                if (version->versionText() != manager->currentAppVersion())
                    continue;
                reached = true;
                // At index 0 the running version already has its row from redrawTableView, and
                // adding it here would show it twice.
                if (i > 0)
                    addCellForVersion(version);
                continue;
            }
            addCellForVersion(version);
        }
    }
    tableView()->reloadData();
    tableView()->setTableFooterView(nullptr);
}

// The button is offered only when there are at least two versions and the older ones have not been
// revealed yet; otherwise any earlier footer is removed.
void HBRUpdateViewController::showHidePreviousVersionsButton()
{
    auto manager = updateManager();
    auto table = tableView();
    if (!manager || manager->appVersions().size() < 2 || m_showAllVersions) {
        table->setTableFooterView(nullptr);
        table->setBackgroundColor(backgroundColor());
        return;
    }
    CGFloat width = view()->frame().size.width;
    auto footer = UIView::initWithFrame(CGRectMake(0, 0, width, 50));
    footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    footer->setBackgroundColor(HBRGrey(245));
    auto addLine = [&](CGFloat y, const Ref<UIColor>& color) {
        auto line = UIView::initWithFrame(CGRectMake(0, y, width, 1));
        line->setBackgroundColor(color);
        line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        footer->addSubview(line);
    };
    addLine(0, HBRGrey(214));
    addLine(1, HBRGrey(221));
    addLine(1, UIColor::whiteColor());
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The 6 points above and the 44 of the button fill the footer's 50. The flexible top margin
    // keeps the button at the bottom edge when realignPreviousVersionButton makes the footer
    // taller.
    button->setFrame(CGRectMake(0, 6, width, 44));
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    button->setTitleForState(HBRLocalizedString(std::string("UpdateShowPreviousVersions")), UIControlStateNormal);
    button->setTitleColorForState(HBRGrey(61), UIControlStateNormal);
    button->setTitleColorForState(UIColor::whiteColor(), UIControlStateHighlighted);
    button->setBackgroundImageForState(
        HBRImageFromResourcesBundle("buttonHighlight.png", "HarborSDKResources.bundle"), UIControlStateHighlighted);
    button->setBackgroundColor(HBRGrey(245));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    button->layer()->setShadowColor(CGColorCreateGenericRGB(0, 0, 0, 1));
    button->layer()->setShadowRadius(2);
    // The screen holds the button through its table, so a strong capture would form a cycle and
    // neither would be released.
    Weak<HBRUpdateViewController> weak = self<HBRUpdateViewController>();
    button->addTargetActionForControlEvents(
        self<NSObject>(), "showPreviousVersionAction",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto screen = weak.lock())
                screen->showPreviousVersionAction();
        },
        UIControlEventTouchUpInside);
    footer->addSubview(button);
    table->setTableFooterView(footer);
    realignPreviousVersionButton();
}

// Stretches the footer so that the button sits at the bottom of the screen when the rows are
// short. It runs after each redraw and each new page size, since rows count with placeholder
// heights until their pages are measured.
void HBRUpdateViewController::realignPreviousVersionButton()
{
    auto table = tableView();
    auto footer = table->tableFooterView();
    if (!footer)
        return;
    CGFloat total = m_appStoreHeader ? m_appStoreHeader->frame().size.height : 0;
    for (size_t row = 0; row < m_cells.size(); ++row)
        total += tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(int32_t(row), 0))
                     .value_or(44);
    if (!HBRHarborBaseManager::isPreiOS7Environment()) {
        if (auto navigation = navigationController(); navigation && navigation->navigationBar())
            total += navigation->navigationBar()->frame().size.height;
        if (!UIApplication::sharedApplication()->isStatusBarHidden())
            total += 20;
    }
    CGFloat height = view()->frame().size.height;
    CGRect frame = footer->frame();
    // In a view 480 high, a header of 99, a row of 150 and bars of 44 and 20 make 313. That is
    // below 380, so the footer gets 167. With a row of 250 the total is 413 and the footer keeps
    // its minimum of 50.
    frame.size.height = total < height - 100 ? height - total : 50;
    footer->setFrame(frame);
    // UITableView takes the footer's height when the footer is assigned, so a new frame alone
    // would not move the content.
    table->setTableFooterView(footer);
}

int32_t HBRUpdateViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t)
{
    return int32_t(m_cells.size());
}

Ref<UITableViewCell> HBRUpdateViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    size_t row = size_t(indexPath->row());
    // Rows are handed out from m_cells and not dequeued, so a row's index is its index in the
    // vector, and both change together only if reloadData follows each change.
    if (row < m_cells.size())
        return m_cells[row];
    HBRLog("Warning: cells_ and indexPath do not match? forgot calling redrawTableView?");
    return UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "WebTableViewCell");
}

// Besides giving the height, this sets the table's background, also when
// realignPreviousVersionButton calls it. A page not measured yet has height 0 and gets a
// placeholder, 250 for the first row and 44 for others, until webViewSize changes and the table
// reloads.
std::optional<CGFloat> HBRUpdateViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto manager = updateManager();
    if (manager && manager->appVersions().size() >= 2 && !m_showAllVersions)
        table->setBackgroundColor(HBRGrey(245));
    size_t row = size_t(indexPath->row());
    CGFloat height = row < m_cells.size() ? m_cells[row]->webViewSize().height : 0;
    if (height > 0)
        return height;
    table->setBackgroundColor(backgroundColor());
    return row == 0 ? 250 : 44;
}

void HBRUpdateViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    // Every row, the ones out of sight too, lays its page out at the width the table now has.
    CGFloat width = tableView()->bounds().size.width;
    for (const auto& cell : m_cells) {
        CGRect frame = cell->frame();
        frame.size.width = width;
        cell->setFrame(frame);
        // A changed frame has already called addWebView; this call covers a cell whose frame was
        // already right. A loaded page is only laid out again, not loaded twice.
        cell->addWebView();
    }
}
