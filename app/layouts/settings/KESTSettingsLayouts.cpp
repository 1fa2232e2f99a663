/*
 * Builds three settings cells, the debug screen and the legal page in code. The builders write the
 * subviews straight into public fields of the cell or screen instead of going through setters. The
 * two screen builders make their views for any owner but store them only if it is the expected
 * controller, filling its fields before setView. At the end each builder is registered under the
 * name used to look it up.
 */
#include "app/view-controllers/settings/KESTLegalViewController.h"
#include "app/view-controllers/settings/KESTSettingsCells.h"
#include "app/view-controllers/settings/KESTSettingsDebugViewController.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UILabel.h"
#include "uikit/UINib.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWebView.h"

// The settings cells, the marker-grid debug screen and the legal page.
namespace {

// Adds the label to the given parent and returns it, so the caller can store it or set its text.
// It stretches with the parent's width, which keeps the space on its right, where a switch or
// stepper may sit, the same size.
Ref<UILabel> label(const Ref<UIView>& parent, CGRect frame, const Ref<UIFont>& font, const Ref<UIColor>& colour)
{
    auto label = UILabel::initWithFrame(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(label);
    return label;
}

// 60 points: title and description on the left, the switch on the right.
std::vector<Value> buildSwitchCell(const Ref<NSObject>&, const Value&)
{
    auto cell
        = KESTSettingsSwitchCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "KESTSettingsSwitchCell");
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    auto content = cell->contentView();
    cell->titleLabel = label(content, CGRectMake(16, 9, 210, 22), UIFont::systemFontOfSize(17), UIColor::blackColor());
    cell->descriptionLabel
        = label(content, CGRectMake(16, 32, 210, 18), UIFont::systemFontOfSize(12), UIColor::grayColor());
    // The x position is worked out from the right: 320 less a margin of 16 and the width of 51
    // gives 253, while the labels end at 226. The flexible left margin keeps the 16 points in a
    // wider row.
    cell->cellSwitch = UISwitch::initWithFrame(CGRectMake(320 - 16 - 51, 14, 51, 31));
    cell->cellSwitch->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    content->addSubview(cell->cellSwitch);
    // Called once the labels and the switch are stored, so that the cell can use them when it
    // wakes.
    cell->awakeFromNib();
    return { Value(cell) };
}

// 87 points: the title above the segmented control the screen adds.
std::vector<Value> buildSegmentedCell(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTSettingsSegmentedCell::initWithStyleReuseIdentifier(
        UITableViewCellStyleDefault, "KESTSettingsSegmentedCell");
    cell->setFrame(CGRectMake(0, 0, 320, 87));
    // The title ends at 33, which leaves 54 of the 87 points below it for the control.
    cell->titleLabel
        = label(cell->contentView(), CGRectMake(16, 11, 288, 22), UIFont::systemFontOfSize(17), UIColor::blackColor());
    return { Value(cell) };
}

// 60 points: title and range on the left, a stepper from 0 to 4 on the right.
std::vector<Value> buildStepperCell(const Ref<NSObject>&, const Value&)
{
    auto cell = KESTStepperCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "KESTStepperCell");
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    auto content = cell->contentView();
    cell->titleLabel = label(content, CGRectMake(16, 9, 190, 22), UIFont::systemFontOfSize(17), UIColor::blackColor());
    cell->descriptionLabel
        = label(content, CGRectMake(16, 32, 190, 18), UIFont::systemFontOfSize(12), UIColor::grayColor());
    // 320 - 16 - 94 puts the stepper at 210, just 4 points after the labels end at 206. Wider
    // labels would run into it.
    cell->cellStepper = UIStepper::initWithFrame(CGRectMake(320 - 16 - 94, 15, 94, 29));
    // With a step of 1 the range allows five values: 0, 1, 2, 3 and 4.
    cell->cellStepper->setMinimumValue(0);
    cell->cellStepper->setMaximumValue(4);
    cell->cellStepper->setStepValue(1);
    cell->cellStepper->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    content->addSubview(cell->cellStepper);
    return { Value(cell) };
}

std::vector<Value> buildDebug(const Ref<NSObject>& owner, const Value&)
{
    auto screen = std::dynamic_pointer_cast<KESTSettingsDebugViewController>(owner);
    auto view = UIView::initWithFrame(CGRectMake(0, 0, 320, 300));
    view->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The titles, maxima, values and steppers are parallel arrays: index 0 is the columns, 1 the
    // rows, 2 the planes and 3 the overflow. The assignments to the screen below rely on the same
    // order, so a new or moved row has to be changed in all of them.
    const char* titles[] = { "Grid columns", "Grid rows", "Maximum planes", "Grid overflow" };
    double maxima[] = { 20, 20, 2000, 200 };
    Ref<UILabel> values[4];
    Ref<UIStepper> steppers[4];
    for (int i = 0; i < 4; ++i) {
        // Rows start at 84, 140, 196 and 252; the last one ends at 281, within the 300-point view.
        CGFloat y = 84 + 56 * i; // below the navigation bar
        label(view, CGRectMake(16, y, 140, 29), UIFont::systemFontOfSize(16), UIColor::blackColor())
            ->setText(titles[i]);
        values[i] = label(view, CGRectMake(160, y, 50, 29), UIFont::boldSystemFontOfSize(16), UIColor::blackColor());
        steppers[i] = UIStepper::initWithFrame(CGRectMake(214, y, 94, 29));
        // Only the maximum differs from row to row; no minimum is set here, so the stepper's own
        // default applies.
        steppers[i]->setMaximumValue(maxima[i]);
        steppers[i]->setStepValue(1);
        // All four steppers report to the same method, and without a screen there is no target to
        // add.
        if (screen)
            steppers[i]->addTarget(screen, &KESTSettingsDebugViewController::stepperValueChanged,
                "stepperValueChanged:", UIControlEventValueChanged);
        view->addSubview(steppers[i]);
    }
    if (screen) {
        // The fields are filled before setView, so the screen's labels and steppers are in place
        // when it receives its view.
        screen->gridColumnValue = values[0];
        screen->gridRowValue = values[1];
        screen->maxPlanesValue = values[2];
        screen->gridOverflowValue = values[3];
        screen->gridColumnStepper = steppers[0];
        screen->gridRowStepper = steppers[1];
        screen->maxPlanesStepper = steppers[2];
        screen->gridOverflowStepper = steppers[3];
        screen->setView(view);
    }
    return { Value(view) };
}

std::vector<Value> buildLegal(const Ref<NSObject>& owner, const Value&)
{
    auto screen = std::dynamic_pointer_cast<KESTLegalViewController>(owner);
    auto view = UIView::initWithFrame(CGRectMake(0, 0, 320, 480));
    view->setBackgroundColor(UIColor::whiteColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The page fills the screen, under the bars too: the screen insets the page by what the bars
    // cover, so its first line starts below them wherever the screen is shown.
    auto web = UIWebView::initWithFrame(view->bounds());
    web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(web);
    // As in the debug screen, the field is set before the view; without a matching owner the page
    // is only returned.
    if (screen) {
        screen->webView = web;
        screen->setView(view);
    }
    return { Value(view) };
}

} // namespace

VX_REGISTER_LAYOUT("KESTSettingsSwitchCell", buildSwitchCell);
VX_REGISTER_LAYOUT("KESTSettingsSegmentedCell", buildSegmentedCell);
VX_REGISTER_LAYOUT("KESTStepperCell", buildStepperCell);
// This key is not the controller's class name: it ends in View, while the owner expected by
// buildDebug is a KESTSettingsDebugViewController. Lookups have to use the shorter name.
VX_REGISTER_LAYOUT("KESTSettingsDebugView", buildDebug);
VX_REGISTER_LAYOUT("KESTLegalViewController", buildLegal);
