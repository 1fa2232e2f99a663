/*
 * Shows a form for the user's name and email and hands the result to the feedback manager. When
 * the form appears, the manager's values are copied into m_name and m_email; the text fields edit
 * these copies, and each edit decides anew whether Save is enabled. Save writes the copies back
 * and then tells the delegate, while Cancel only tells the delegate. The manager's two requirement
 * settings decide which rows exist and what must be filled in. The manager is held weakly, so each
 * use has to cope with its being gone.
 */
#include "sdk/HBRFeedbackUserDataViewController.h"

#include "graphics/UIColor.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITableViewCell.h"

VX_REGISTER_CLASS(HBRFeedbackUserDataViewController);

Ref<HBRFeedbackUserDataViewController> HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyle style)
{
    auto form = initWithStyleModal<HBRFeedbackUserDataViewController>(style, false);
    form->setTitle(HBRLocalizedString(std::string("HarborFeedbackUserDataTitle")));
    // Without a shared manager the form still opens, but with no rows and with Save disabled.
    if (auto harbor = HBRHarborManager::existingSharedHarborManager())
        form->m_manager = harbor->feedbackManager();
    return form;
}

// False also when the manager is gone, so that the row count, the row order and the return key
// agree on there being no name row.
bool HBRFeedbackUserDataViewController::asksName() const
{
    auto manager = m_manager.lock();
    return manager && manager->requireUserName() != HBRFeedbackUserDataElementDontShow;
}

bool HBRFeedbackUserDataViewController::asksEmail() const
{
    auto manager = m_manager.lock();
    return manager && manager->requireUserEmail() != HBRFeedbackUserDataElementDontShow;
}

Ref<UIBarButtonItem> HBRFeedbackUserDataViewController::saveButton()
{
    return navigationItem()->rightBarButtonItem();
}

void HBRFeedbackUserDataViewController::viewDidLoad()
{
    HBRHarborBaseViewController::viewDidLoad();
    tableView()->setScrollEnabled(false);
    // The sheet's grouped grey under and between the rows: without it the screen behind the
    // sheet shows through around the two fields.
    tableView()->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
}

void HBRFeedbackUserDataViewController::viewWillAppear(bool animated)
{
    HBRHarborBaseViewController::viewWillAppear(animated);
    // The handlers hold the form weakly: a strong reference would close a cycle from the form
    // through its navigation item and button back to the form.
    Weak<HBRFeedbackUserDataViewController> weak = self<HBRFeedbackUserDataViewController>();
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemCancel, self<HBRFeedbackUserDataViewController>(), [weak](const Ref<UIBarButtonItem>&) {
            if (auto form = weak.lock())
                form->dismissAction();
        }));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemSave, self<HBRFeedbackUserDataViewController>(), [weak](const Ref<UIBarButtonItem>&) {
            if (auto form = weak.lock())
                form->saveAction();
        }));
    // This runs at every appearance, so a value the manager holds replaces an unsaved edit; one it
    // lacks leaves the field's copy as it was.
    if (auto manager = m_manager.lock()) {
        if (manager->userName())
            m_name = *manager->userName();
        if (manager->userEmail())
            m_email = *manager->userEmail();
        manager->updateDidAskUserData();
    }
    // Has to come last: it needs the Save button installed above and the values just copied.
    saveButton()->setEnabled(allRequiredFieldsEntered());
}

int32_t HBRFeedbackUserDataViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t)
{
    // Each bool counts as 0 or 1: a name that is asked and an email that is hidden give 1 + 0 = 1
    // row.
    return int32_t(asksName()) + int32_t(asksEmail());
}

std::optional<std::string> HBRFeedbackUserDataViewController::tableViewTitleForFooterInSection(
    const Ref<UITableView>&, int32_t)
{
    return HBRLocalizedString(std::string("HarborFeedbackUserDataDescription"));
}

Ref<UITableViewCell> HBRFeedbackUserDataViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    // A new cell and field are built on each call, so no field gets its handler twice; typed text
    // survives a reload because it is set again from the form's copies.
    auto cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "InputCell");
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::whiteColor());
    int32_t row = indexPath->row();
    // Row 0 is the name only if the name is asked; otherwise the email moves up from row 1 to row
    // 0.
    bool nameRow = asksName() && row == 0;
    // The field starts at 110, right of the label, and ends 35 before the view's right edge: a
    // view 320 wide gives 320 - 110 - 35 = 175.
    auto field = UITextField::initWithFrame(CGRectMake(110, 11, view()->frame().size.width - 110 - 35, 24));
    field->setAdjustsFontSizeToFitWidth(true);
    field->setTextColor(UIColor::blackColor());
    field->setBackgroundColor(UIColor::whiteColor());
    field->setAutocorrectionType(UITextAutocorrectionTypeNo);
    field->setDelegate(this, self<HBRFeedbackUserDataViewController>());
    // The row number as tag lets textFieldShouldReturn find the next field; it looks up tag + 1,
    // so never 0, the tag views have by default.
    field->setTag(row);
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    Weak<HBRFeedbackUserDataViewController> weak = self<HBRFeedbackUserDataViewController>();
    if (nameRow) {
        field->setPlaceholder(HBRLocalizedString(std::string("HarborFeedbackUserDataNamePlaceHolder")));
        field->setText(m_name);
        field->setKeyboardType(UIKeyboardTypeDefault);
        // Next is shown only when an email row follows, which matches where the return key leads.
        field->setReturnKeyType(asksEmail() ? UIReturnKeyNext : UIReturnKeyDone);
        field->setAutocapitalizationType(UITextAutocapitalizationTypeWords);
        field->addTargetActionForControlEvents(
            self<HBRFeedbackUserDataViewController>(), "userNameEntered:",
            [weak](const Ref<UIControl>& sender, const Ref<UIEvent>&) {
                if (auto form = weak.lock())
                    form->userNameEntered(std::static_pointer_cast<UITextField>(sender)->text());
            },
            UIControlEventEditingChanged);
        cell->textLabel()->setText(HBRLocalizedString(std::string("HarborFeedbackUserDataName")));
    } else {
        field->setPlaceholder(HBRLocalizedString(std::string("HarborFeedbackUserDataEmailPlaceholder")));
        field->setText(m_email);
        field->setKeyboardType(UIKeyboardTypeEmailAddress);
        field->setReturnKeyType(UIReturnKeyDone);
        field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
        field->addTargetActionForControlEvents(
            self<HBRFeedbackUserDataViewController>(), "userEmailEntered:",
            [weak](const Ref<UIControl>& sender, const Ref<UIEvent>&) {
                if (auto form = weak.lock())
                    form->userEmailEntered(std::static_pointer_cast<UITextField>(sender)->text());
            },
            UIControlEventEditingChanged);
        cell->textLabel()->setText(HBRLocalizedString(std::string("HarborFeedbackUserDataEmail")));
    }
    cell->contentView()->addSubview(field);
    return cell;
}

// Decides whether Save is enabled and whether the return key may save. Without a manager there is
// nowhere to save to, so the answer is false.
bool HBRFeedbackUserDataViewController::allRequiredFieldsEntered() const
{
    auto manager = m_manager.lock();
    if (!manager)
        return false;
    if (manager->requireUserName() == HBRFeedbackUserDataElementRequired && m_name.empty())
        return false;
    if (manager->requireUserEmail() == HBRFeedbackUserDataElementRequired && m_email.empty())
        return false;
    // An optional email may stay empty, but one that is filled in has to be valid: with only the
    // name required, "Ann" and no email passes, while "Ann" and a malformed email does not.
    if (!m_email.empty())
        return HBRIsValidEmail(m_email);
    return true;
}

void HBRFeedbackUserDataViewController::userNameEntered(const std::string& text)
{
    // Stored before the check, which reads m_name and not the field.
    m_name = text;
    saveButton()->setEnabled(allRequiredFieldsEntered());
}

void HBRFeedbackUserDataViewController::userEmailEntered(const std::string& text)
{
    m_email = text;
    saveButton()->setEnabled(allRequiredFieldsEntered());
}

bool HBRFeedbackUserDataViewController::textFieldShouldReturn(const Ref<UITextField>& field)
{
    // With both rows shown, return in the name field (tag 0) finds tag 1 and moves there; in the
    // email field it looks for tag 2, finds none and saves. If the entries are incomplete, nothing
    // happens and the field keeps the focus.
    if (auto next = view()->viewWithTag(field->tag() + 1)) {
        next->becomeFirstResponder();
    } else if (allRequiredFieldsEntered()) {
        field->resignFirstResponder();
        saveAction();
    }
    return false;
}

void HBRFeedbackUserDataViewController::saveAction()
{
    // Only fields that were asked are written, so a hidden one keeps the manager's value. An
    // optional field left blank is passed on as an empty string.
    if (auto manager = m_manager.lock()) {
        if (manager->requireUserName() != HBRFeedbackUserDataElementDontShow)
            manager->setUserName(m_name);
        if (manager->requireUserEmail() != HBRFeedbackUserDataElementDontShow)
            manager->setUserEmail(m_email);
    }
    // Told after the manager has the new values, so the delegate can already use them; it is told
    // even when the manager is gone.
    if (auto target = m_delegate.get())
        target->userDataUpdateFinished();
}

void HBRFeedbackUserDataViewController::dismissAction()
{
    // The form does not close itself here, and the edits stay in its own copies without reaching
    // the manager.
    if (auto target = m_delegate.get())
        target->userDataUpdateCancelled();
}
