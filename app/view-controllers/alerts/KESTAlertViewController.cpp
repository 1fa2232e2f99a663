/*
 * Shows the stored alerts in a table and leads from there to the editor or to a deletion.
 * refreshTableData sorts the manager's alerts into a map keyed by alert type, and the table
 * methods answer from that map, turning a section index into its type first. The sync observer
 * exists just while the screen is on view and rebuilds the map when a merge is announced. A
 * deletion changes the map itself and then animates the one row out, so map and table have to stay
 * in step.
 */
#include "app/view-controllers/alerts/KESTAlertViewController.h"

#include "app/categories/UILabel+RowName.h"
#include "app/core/KESTAlert.h"
#include "app/core/KESTAlertManager.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSNotificationCenter.h"
#include "graphics/UIColor.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

VX_REGISTER_CREATABLE_CLASS(KESTAlertViewController);

namespace {

// Indexed by section, not by alert type, so the order must follow sectionToNumberTranslation:
// section 1 is type 4 and reads "Aircraft Type".
const char* const kHeaders[] = { "Squawk", "Aircraft Type", "Airline", "Registration", "Hex Code" };

} // namespace

Ref<KESTAlertViewController> KESTAlertViewController::init()
{
    auto controller = makeController<KESTAlertViewController>("KESTAlertViewController", nullptr);
    controller->setTitle(NSLocalizedString("Alerts"));
    return controller;
}

// Uses the editor's mapping, so a section here and a segment there cannot come to mean different
// types.
int32_t KESTAlertViewController::sectionToNumberTranslation(int32_t section)
{
    return KESTAlertCreateViewController::sectionToNumberTranslation(section);
}

void KESTAlertViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    if (auto table = tableView()) {
        table->setDataSource(this, weak_from_this());
        table->setTableDelegate(this, weak_from_this());
    }
    // The edit button calls setEditingAnimated on this controller, which has to pass the state on
    // to its table.
    navigationItem()->setRightBarButtonItem(editButtonItem());
}

void KESTAlertViewController::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    if (auto table = tableView()) {
        table->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(246 / 255.0f, 245 / 255.0f, 241 / 255.0f, 1));
        // An empty footer keeps a plain table from drawing separators for blank rows below the
        // last alert.
        table->setTableFooterView(UIView::initWithFrame(CGRectZero));
    }
    auto center = NSNotificationCenter::defaultCenter();
    // Drops an observer left from an earlier appearance, as two would refresh the table twice for
    // each announcement.
    if (m_syncObserver)
        center->removeObserver(m_syncObserver);
    // The centre keeps the block until the observer is removed, so a strong capture would keep
    // this screen alive with it.
    Weak<KESTAlertViewController> weak = self<KESTAlertViewController>();
    m_syncObserver
        = center->addObserverForName(KESTAlertsSyncNotification, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
              if (auto self = weak.lock())
                  self->refreshTableData();
          });
    // Called after the observer is in place, so that an announcement made during this call is
    // heard as well.
    KESTAlertManager::sharedInstance()->syncAlerts();
    refreshTableData();
}

void KESTAlertViewController::viewWillDisappear(bool animated)
{
    KESTBaseViewController::viewWillDisappear(animated);
    if (m_syncObserver) {
        NSNotificationCenter::defaultCenter()->removeObserver(m_syncObserver);
        m_syncObserver = nullptr;
    }
}

void KESTAlertViewController::setEditingAnimated(bool editing, bool animated)
{
    KESTBaseViewController::setEditingAnimated(editing, animated);
    if (auto table = tableView())
        table->setEditingAnimated(editing, true);
}

void KESTAlertViewController::addPress(const Ref<NSObject>&)
{
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(m_managedObjectContext);
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(editor, true);
}

void KESTAlertViewController::refreshTableData()
{
    m_alerts.clear();
    Value stored = KESTAlertManager::sharedInstance()->alerts();
    for (const auto& element : stored.elements()) {
        auto alert = element.objectAs<KESTAlert>();
        // Without a type the alert has no section to go to, so it is left out of the map.
        if (!alert || alert->alertType().isNil())
            continue;
        m_alerts[alert->alertType().intValue()].push_back(alert);
    }
    if (auto table = tableView())
        table->reloadData();
}

// Gives null when the type has no alerts or the row is past its list. Section 0, row 1 is the
// second alert stored under type 3.
Ref<KESTAlert> KESTAlertViewController::alertAt(const Ref<NSIndexPath>& indexPath) const
{
    auto found = m_alerts.find(sectionToNumberTranslation(indexPath->section()));
    if (found == m_alerts.end() || indexPath->row() < 0
        || static_cast<size_t>(indexPath->row()) >= found->second.size())
        return nullptr;
    return found->second[indexPath->row()];
}

int32_t KESTAlertViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    // Looks up with find because operator[] would add an empty list, and a map that is no longer
    // empty makes the table report five sections instead of none.
    auto found = m_alerts.find(sectionToNumberTranslation(section));
    return found == m_alerts.end() ? 0 : static_cast<int32_t>(found->second.size());
}

std::optional<std::string> KESTAlertViewController::tableViewTitleForHeaderInSection(
    const Ref<UITableView>&, int32_t section)
{
    if (section < 0 || section > 4)
        return std::string();
    return NSLocalizedString(kHeaders[section]);
}

Ref<UITableViewCell> KESTAlertViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    auto cell = tableView->dequeueReusableCellWithIdentifier("CellIdentifier");
    if (!cell)
        cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "CellIdentifier");
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    auto alert = alertAt(indexPath);
    Value name = alert ? alert->alertName() : Value();
    cell->textLabel()->setText(name.isString() ? name.stringValue() : std::string());
    UILabel_RowName::fitNameToRow(cell->textLabel());
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText("");
    return cell;
}

void KESTAlertViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    auto alert = alertAt(indexPath);
    if (!alert)
        return;
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(m_managedObjectContext);
    editor->setExistingAlert(alert);
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(editor, true);
}

void KESTAlertViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    const Ref<UITableView>& tableView, UITableViewCellEditingStyle style, const Ref<NSIndexPath>& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete)
        return;
    auto alert = alertAt(indexPath);
    if (!alert)
        return;
    // Read before the deletion, since the attributes of a managed object need not be readable once
    // its deletion is saved.
    int32_t alertID = alert->alertID().intValue();
    if (m_managedObjectContext)
        m_managedObjectContext->deleteObject(alert);
    // alertAt has just found this row, so the erase is in range. The list stays in the map even
    // when it becomes empty: dropping the last key would take the section count from 5 to 0 during
    // a row deletion, which the table rejects.
    auto& list = m_alerts[sectionToNumberTranslation(indexPath->section())];
    list.erase(list.begin() + indexPath->row());
    Ref<NSError> error;
    if (m_managedObjectContext)
        m_managedObjectContext->save(&error);
    KESTAlertManager::sharedInstance()->deleteAlertWithID(alertID);
    // The table compares its row counts before and after the update, so the list must already be
    // shorter: 3 rows less 1 deleted has to match the 2 now reported.
    tableView->beginUpdates();
    tableView->deleteRowsAtIndexPathsWithRowAnimation({ indexPath }, UITableViewRowAnimationFade);
    tableView->endUpdates();
}
