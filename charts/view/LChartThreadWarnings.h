#pragma once

#include "foundation/FoundationForward.h"

// The chart's guard against layout or drawing asked for off the main thread, with its
// once-per-process warnings: one flag each for the chart's layout, the canvas' layout and the
// canvas' drawing, shared by every chart view. Any thread.
enum class LChartThreadWarning {
    ChartLayout,
    CanvasLayout,
    CanvasDrawing,
};

// True off the main thread, where the request is to be ignored: the first such request of its
// kind logs why through the chart log (from `source`), later ones are ignored without a word.
// False on the main thread.
bool LChartIgnoresRequestOffTheMainThread(LChartThreadWarning warning, const NSObject* source);
// Lets the next request off the main thread warn again, so tests can run repeatedly.
void LChartResetThreadWarningsForTesting();
