/*
 * Builds the filter screens' views in code: three kinds of table row, the list of filters and the
 * filter editor. The row builders ignore their owner, fill a new cell, call its awakeFromNib and
 * return it. The screen builders make the root view first and then, if the owner is the expected
 * controller, give it the views and connect the bar buttons to its methods. For another owner the
 * view is still returned, but without the buttons. The button actions hold the controller weakly.
 */
#include "app/view-controllers/filters/KESTFilterAirportCell.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterDataCell.h"
#include "app/view-controllers/filters/KESTFilterRangeSliderCell.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "foundation/NSBundle.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"

namespace {

constexpr UIViewAutoresizing kFill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// Shared look of the text fields in the data and airport rows. The field is not added to a view
// here; the caller does that and also passes it to its cell.
Ref<UITextField> valueField(CGRect frame)
{
    auto field = UITextField::initWithFrame(frame);
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setFont(UIFont::systemFontOfSize(16));
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return field;
}

// A 44-point value row: the text field across the row, the accessory at the right.
std::vector<Value> buildFilterDataCell(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTFilterDataCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "KESTFilterDataCell");
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    // 7 points above and below centre the 30-point field in the 44-point row. It spans 15 to 265,
    // which leaves 55 points on the right of a 320-point row.
    auto field = valueField(CGRectMake(15, 7, 250, 30));
    cell->contentView()->addSubview(field);
    cell->setTextInput(field);
    // Called by hand, as no nib loader does it here, and after setTextInput, so that the cell
    // already has its field.
    cell->awakeFromNib();
    return { Value(cell) };
}

// An 88-point airport row: the text field above the direction segments.
std::vector<Value> buildFilterAirportCell(const Ref<NSObject>&, const Value&)
{
    auto cell
        = KESTFilterAirportCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "KESTFilterAirportCell");
    cell->setFrame(CGRectMake(0, 0, 320, 88));
    auto field = valueField(CGRectMake(15, 7, 250, 30));
    cell->contentView()->addSubview(field);
    // The order of the titles fixes the segment indexes: 0 is Inbound, 1 Outbound and 2 Both. Code
    // that reads the selected index depends on it.
    auto segment = UISegmentedControl::initWithItems({ "Inbound", "Outbound", "Both" });
    segment->setFrame(CGRectMake(15, 46, 250, 30));
    // A new segmented control has no selection, so Inbound is chosen here before the cell receives
    // the control.
    segment->setSelectedSegmentIndex(0);
    cell->contentView()->addSubview(segment);
    cell->setTextInput(field);
    cell->setAirportSegment(segment);
    cell->awakeFromNib();
    return { Value(cell) };
}

// An 88-point range row: the heading at the left, the range text at the right, the slider
// (added by the cell) below them.
std::vector<Value> buildFilterRangeSliderCell(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTFilterRangeSliderCell::initWithStyleReuseIdentifier(
        UITableViewCellStyleDefault, "KESTFilterRangeSliderCell");
    cell->setFrame(CGRectMake(0, 0, 320, 88));
    auto title = UILabel::initWithFrame(CGRectMake(15, 10, 120, 24));
    title->setFont(UIFont::boldSystemFontOfSize(16));
    cell->contentView()->addSubview(title);
    // Begins at 135, where the heading ends, and runs to 305. It alone has a flexible width, so in
    // a wider row the right-aligned text follows the edge and the heading stays put. Both labels
    // end at 34, leaving 54 of the 88 points for the slider.
    auto range = UILabel::initWithFrame(CGRectMake(135, 10, 170, 24));
    range->setFont(UIFont::systemFontOfSize(14));
    range->setTextColor(UIColor::darkGrayColor());
    range->setTextAlignment(NSTextAlignmentRight);
    range->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    cell->contentView()->addSubview(range);
    cell->setCellTitle(title);
    cell->setCellRange(range);
    cell->awakeFromNib();
    return { Value(cell) };
}

// The list: a table filling the view, the add button on the left of its navigation item.
std::vector<Value> buildFilterViewController(const Ref<NSObject>& owner, const Value&)
{
    // Only a starting size: the flexible masks fit the view and the table to the space they are
    // given.
    CGRect frame = CGRectMake(0, 0, 320, 500);
    auto view = UIView::initWithFrame(frame);
    view->setAutoresizingMask(kFill);
    auto table = UITableView::initWithFrameStyle(frame, UITableViewStylePlain);
    table->setAutoresizingMask(kFill);
    view->addSubview(table);
    // The cast gives null for a null owner as well as for one of another class; the wiring is then
    // skipped and the bare view returned.
    if (auto controller = std::dynamic_pointer_cast<KESTFilterViewController>(owner)) {
        controller->setView(view);
        controller->setTableView(table);
        // The controller's navigation item holds the button and the button holds this action, so a
        // strong reference in the lambda would form a cycle that keeps the controller alive. If
        // the controller is gone, lock gives null and the tap does nothing.
        Weak<KESTFilterViewController> weak = controller;
        controller->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
            UIBarButtonSystemItemAdd, controller, [weak](const Ref<UIBarButtonItem>& sender) {
                if (auto self = weak.lock())
                    self->addPress(sender);
            }));
        // Pushed over the screen that opened it (the menu), the list keeps the way back to it
        // beside the add button.
        controller->navigationItem()->setLeftItemsSupplementBackButton(true);
    }
    return { Value(view) };
}

// The editor: a grouped table down to a toolbar that holds rename, the match count and share.
// The count sits between the buttons, so it covers neither the rows nor the buttons.
std::vector<Value> buildFilterCreateViewController(const Ref<NSObject>& owner, const Value&)
{
    CGRect frame = CGRectMake(0, 0, 320, 500);
    auto view = UIView::initWithFrame(frame);
    view->setAutoresizingMask(kFill);
    view->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(246 / 255.0f, 245 / 255.0f, 241 / 255.0f, 1));
    // Gets no superview here. It reaches the screen as a custom item of the toolbar, so its frame
    // mainly sets its size, 150 by 30.
    auto matches = UILabel::initWithFrame(CGRectMake(0, 0, 150, 30));
    matches->setTextAlignment(NSTextAlignmentCenter);
    matches->setFont(UIFont::boldSystemFontOfSize(14));
    matches->setBackgroundColor(UIColor::clearColor());
    // Table and toolbar share the 500 points as 456 and 44. The table has the flexible height and
    // the toolbar the flexible top margin, so at a height of 600 the table grows to 556 and the
    // toolbar starts at 556.
    auto table = UITableView::initWithFrameStyle(CGRectMake(0, 0, 320, 456), UITableViewStyleGrouped);
    table->setAutoresizingMask(kFill);
    view->addSubview(table);
    auto toolbar = UIToolbar::initWithFrame(CGRectMake(0, 456, 320, 44));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    view->addSubview(toolbar);
    if (auto controller = std::dynamic_pointer_cast<KESTFilterCreateViewController>(owner)) {
        controller->setView(view);
        controller->setTableView(table);
        controller->setMatchesLabel(matches);
        // Held weakly for the same reason as in the list: both actions below end up in a toolbar
        // inside the controller's own view.
        Weak<KESTFilterCreateViewController> weak = controller;
        auto rename = UIBarButtonItem::initWithTitleStyleTargetAction(NSLocalizedString("Rename"),
            UIBarButtonItemStyleBordered, controller, [weak](const Ref<UIBarButtonItem>& sender) {
                if (auto self = weak.lock())
                    self->renamePress(sender);
            });
        auto share = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
            UIBarButtonSystemItemAction, controller, [weak](const Ref<UIBarButtonItem>& sender) {
                if (auto self = weak.lock())
                    self->sharePress(sender);
            });
        // Makes a new spacer on each call, because the toolbar needs two separate items. The two
        // share the free width equally, which keeps the count midway between the buttons.
        auto flexible = [] {
            return UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
                UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
        };
        toolbar->setItemsAnimated(
            { rename, flexible(), UIBarButtonItem::initWithCustomView(matches), flexible(), share }, false);
        // The controller gets the two buttons as well as the toolbar does, so it can reach them
        // without searching the toolbar's items.
        controller->setRenameButton(rename);
        controller->setShareButton(share);
    }
    return { Value(view) };
}

} // namespace

// The names match the classes the builders make or expect as owner; a lookup with another spelling
// will not find them.
VX_REGISTER_LAYOUT("KESTFilterDataCell", buildFilterDataCell);
VX_REGISTER_LAYOUT("KESTFilterAirportCell", buildFilterAirportCell);
VX_REGISTER_LAYOUT("KESTFilterRangeSliderCell", buildFilterRangeSliderCell);
VX_REGISTER_LAYOUT("KESTFilterViewController", buildFilterViewController);
VX_REGISTER_LAYOUT("KESTFilterCreateViewController", buildFilterCreateViewController);
