/*
 * Shows a snapshot of the stored filters in m_filters, rebuilt at each appearance, and finds the
 * filter for a row by its index in that list. A toggle or a deletion changes the managed object,
 * saves the context and has the data manager recache, in that order, before the map and the plane
 * views are told. Adding and editing happen in a pushed editor that works in the same context, and
 * its results show up here when the list appears again.
 */
#include "app/view-controllers/filters/KESTFilterViewController.h"

#include "app/core/KESTFilter.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewController.h"
#include "app/widgets/KESTCheckCellSubtitle.h"
#include "app/widgets/KESTToggleButton.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"

VX_REGISTER_CLASS(KESTFilterViewController);

Ref<KESTFilterViewController> KESTFilterViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    // An empty name, which is what init() passes, selects this controller's own layout.
    auto controller = makeController<KESTFilterViewController>(
        nibName.empty() ? std::string("KESTFilterViewController") : nibName, bundle);
    controller->setTitle("Filters");
    return controller;
}

void KESTFilterViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    if (auto table = tableView()) {
        table->setDataSource(this, weak_from_this());
        table->setTableDelegate(this, weak_from_this());
        // The layout must be registered before the table asks for cells, because dequeuing by
        // index path requires a known identifier.
        table->registerNibForCellReuseIdentifier(
            UINib::nibWithNibNameBundle("KESTCheckCellSubtitle", nullptr), "KESTCheckCellSubtitle");
    }
    navigationItem()->setRightBarButtonItem(editButtonItem());
}

void KESTFilterViewController::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    if (auto table = tableView()) {
        table->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(246 / 255.0f, 245 / 255.0f, 241 / 255.0f, 1));
        // An empty footer stops the table from drawing separator lines for blank rows below the
        // last filter.
        table->setTableFooterView(UIView::initWithFrame(CGRectZero));
    }
    // The list is read again from scratch because the editor may have added or changed filters
    // since the last appearance. Inactive filters are included so that they can be switched back
    // on.
    m_filters.clear();
    Value stored = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(true);
    for (const auto& element : stored.elements()) {
        if (auto filter = element.objectAs<KESTFilter>())
            m_filters.push_back(filter);
    }
    if (auto table = tableView())
        table->reloadData();
    // Nothing has been changed here, so there is nothing to save or recache; only the map and the
    // plane views are refreshed.
    filtersChanged(false);
}

void KESTFilterViewController::viewWillDisappear(bool animated)
{
    KESTBaseViewController::viewWillDisappear(animated);
    fireDataUpdateNotification();
}

void KESTFilterViewController::setEditingAnimated(bool editing, bool animated)
{
    KESTBaseViewController::setEditingAnimated(editing, animated);
    // The base class switches the controller and its edit button; the table is told separately so
    // that its rows show their delete controls.
    if (auto table = tableView())
        table->setEditingAnimated(editing, true);
}

void KESTFilterViewController::fireDataUpdateNotification()
{
    dispatch_async(dispatch_get_main_queue(), [] {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "com.kestravon.volantrix.livedata.updated", nullptr);
    });
}

void KESTFilterViewController::filtersChanged(bool saveAndRecache)
{
    // Callers pass false when they changed nothing or have already saved and recached themselves,
    // as the deletion below does.
    if (saveAndRecache) {
        if (m_managedObjectContext) {
            Ref<NSError> error;
            m_managedObjectContext->save(&error);
        }
        KESTFilterDataManager::sharedInstance()->recacheFilters();
    }
    if (auto map = KESTMapController::sharedInstance()->mapViewController())
        map->updateUI();
    fireDataUpdateNotification();
}

void KESTFilterViewController::pushEditorForFilter(const Ref<KESTFilter>& filter)
{
    // The context and the filter are set before the push, so they are in place when the editor's
    // view loads. A null filter opens the editor for a new one.
    auto editor = KESTFilterCreateViewController::init();
    editor->setManagedObjectContext(m_managedObjectContext);
    editor->setParentFilter(filter);
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(editor, true);
}

void KESTFilterViewController::addPress(const Ref<NSObject>&)
{
    pushEditorForFilter(nullptr);
}

Ref<UITableViewCell> KESTFilterViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    auto cell = std::dynamic_pointer_cast<KESTCheckCellSubtitle>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTCheckCellSubtitle", indexPath));
    int32_t row = indexPath->row();
    // The table must be given a cell in every case, so a failed cast or a row outside the list
    // yields a plain one.
    if (!cell || row < 0 || static_cast<size_t>(row) >= m_filters.size())
        return UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "KESTCheckCellSubtitle");
    auto filter = m_filters[row];
    // A name that is not a string becomes an empty title, which also clears the title left by a
    // reused cell's earlier row.
    Value name = filter->filterName();
    if (cell->titleLabel())
        cell->titleLabel()->setText(name.isString() ? name.stringValue() : std::string());
    // The label keeps what it showed until the count comes back.
    Weak<UILabel> label = cell->subtitleLabel();
    // The count can arrive after the cell is gone. Holding the label weakly means a pending count
    // neither keeps it alive nor touches a freed one.
    KESTFilterDataManager::sharedInstance()->calculateNumberOfPlanesWithCallback(filter, [label](int32_t count) {
        if (auto subtitle = label.lock())
            subtitle->setText(NSString::stringWithFormat(NSLocalizedString("Matches %i aircraft"), count));
    });
    if (auto toggle = cell->toggleButton()) {
        toggle->setSelected(filter->filterActive().boolValue());
        auto self = this->self<KESTFilterViewController>();
        // A reused cell still carries the target from its earlier row; removing it first leaves
        // one, so a tap calls togglePress once.
        toggle->removeTargetActionForControlEvents(self, "togglePress:", UIControlEventTouchUpInside);
        toggle->addTarget(self, &KESTFilterViewController::togglePress, "togglePress:", UIControlEventTouchUpInside);
    }
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}

void KESTFilterViewController::togglePress(const Ref<NSObject>& sender)
{
    auto toggle = std::dynamic_pointer_cast<KESTToggleButton>(sender);
    auto table = tableView();
    Ref<NSIndexPath> indexPath;
    // The row comes from where the button lies in the table, not from an index stored in the
    // button, so it stays right after rows above are deleted. With 60-point rows and nothing above
    // them, a button corner at y 130 falls in row 2, which spans 120 to 180.
    if (toggle && table)
        indexPath = table->indexPathForRowAtPoint(toggle->convertPointToView(CGPointMake(0, 0), table));
    bool found = indexPath && indexPath->row() >= 0 && static_cast<size_t>(indexPath->row()) < m_filters.size();
    // The button's selected state is taken as the new value; it is not flipped here.
    if (found)
        m_filters[indexPath->row()]->setFilterActive(Value(toggle->isSelected()));
    filtersChanged(found);
}

void KESTFilterViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    if (indexPath->row() >= 0 && static_cast<size_t>(indexPath->row()) < m_filters.size())
        pushEditorForFilter(m_filters[indexPath->row()]);
}

void KESTFilterViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    const Ref<UITableView>& tableView, UITableViewCellEditingStyle style, const Ref<NSIndexPath>& indexPath)
{
    int32_t row = indexPath->row();
    if (style != UITableViewCellEditingStyleDelete || row < 0 || static_cast<size_t>(row) >= m_filters.size())
        return;
    // The object is deleted while m_filters still holds it at this index; the list entry goes only
    // after the save and the recache.
    if (m_managedObjectContext)
        m_managedObjectContext->deleteObject(m_filters[row]);
    Ref<NSError> error;
    if (m_managedObjectContext)
        m_managedObjectContext->save(&error);
    KESTFilterDataManager::sharedInstance()->recacheFilters();
    // The list must shrink before the table's update ends, because the table compares its row
    // counts: 5 rows less 1 deleted must match a list of 4, or it raises an exception.
    m_filters.erase(m_filters.begin() + row);
    tableView->beginUpdates();
    tableView->deleteRowsAtIndexPathsWithRowAnimation({ indexPath }, UITableViewRowAnimationFade);
    tableView->endUpdates();
    filtersChanged(false);
}
