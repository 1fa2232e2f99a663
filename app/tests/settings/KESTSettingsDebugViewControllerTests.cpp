/*
 * Checks that the debug options screen works on a draft: a stepper changes its label at once,
 * while the map view controller keeps its old values until updateSettings() copies them over and
 * posts one live data notification. The screen finds the map through the shared map controller, so
 * the map has to be registered there before the screen is shown. A second test measures that the
 * labels and steppers are really drawn.
 */
#include "app/view-controllers/settings/KESTSettingsDebugViewController.h"

#include "app/tests/settings/SettingsTestSupport.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "foundation/NSNotificationCenter.h"
#include "testing/ScreenProbe.h"
#include "uikit/UILabel.h"
#include "uikit/UIStepper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using SettingsDebugTest = SettingsScreenTest;

TEST_F(SettingsDebugTest, SteppingChangesOnlyTheLabelsUntilSave)
{
    KESTMapController::resetSharedInstanceForTesting();
    auto map = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
    KESTMapController::sharedInstance()->setMapViewController(map);
    map->setGridColumnCount(4);
    map->setMaximumAnnotationThreshold(300);
    auto debug = KESTSettingsDebugViewController::init();
    show(debug);
    EXPECT_EQ(debug->title(), "Debug Options");
    EXPECT_EQ(debug->gridColumnValue->text(), "4");
    EXPECT_EQ(debug->maxPlanesValue->text(), "300");

    // Setting the value in code sends no event, so the control's action has to be sent by hand, as
    // a finger's tap would do.
    debug->gridColumnStepper->setValue(6);
    debug->gridColumnStepper->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(debug->gridColumnValue->text(), "6");
    EXPECT_EQ(map->gridColumnCount(), 4u);

    int updates = 0;
    // The block counts into a local variable by reference, so the observer has to be removed
    // before the test returns.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "com.kestravon.volantrix.livedata.updated", nullptr, nullptr, [&](const Ref<NSNotification>&) { ++updates; });
    debug->updateSettings();
    settle();
    EXPECT_EQ(map->gridColumnCount(), 6u);
    // The threshold was never stepped, so saving must write back the 300 it started with.
    EXPECT_EQ(map->maximumAnnotationThreshold(), 300u);
    EXPECT_EQ(updates, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    KESTMapController::resetSharedInstanceForTesting();
}

TEST_F(SettingsDebugTest, TheDebuggingControlsDrawTheirNamesValuesAndSteppers)
{
    auto debug = KESTSettingsDebugViewController::init();
    show(debug);
    ScreenProbe ink;
    for (const auto& view : std::vector<Ref<UIView>> {
             debug->gridColumnValue, debug->maxPlanesValue, debug->gridColumnStepper, debug->maxPlanesStepper }) {
        SCOPED_TRACE(view->className());
        EXPECT_GT(ink.inkShare(view), 0.02);
    }
}

} // namespace
