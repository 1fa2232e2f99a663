/*
 * Answers whether a layout or drawing request came in off the main thread, and logs the first
 * refusal of each kind with the help of process-wide atomic flags.
 */
#include "charts/view/LChartThreadWarnings.h"

#include "charts/LatticeChartLog.h"
#include "foundation/NSThread.h"

#include <array>
#include <atomic>

namespace {

// Indexed by the enum's value, so a new kind of warning needs a larger array.
std::array<std::atomic<bool>, 3> g_warned {};

const char* warningText(LChartThreadWarning warning)
{
    if (warning == LChartThreadWarning::CanvasDrawing)
        return "Ignoring drawChart message that was received from a secondary thread. All chart draw requests should "
               "happen on the main thread. All further draw requests from this thread will be ignored without a "
               "warning message.";
    return "Ignoring layoutSubviews message that was received from a secondary thread. All chart layout requests "
           "should happen on the main thread. All further requests from this thread will be ignored without a "
           "warning message.";
}

} // namespace

bool LChartIgnoresRequestOffTheMainThread(LChartThreadWarning warning, const NSObject* source)
{
    if (NSThread::isMainThread())
        return false;
    // The exchange sets the flag and reads its old value in one step, so of several threads
    // arriving together just one logs.
    if (!g_warned[static_cast<size_t>(warning)].exchange(true))
        LatticeChartLog::logger()->handleErrorWithMessageFromSource(warningText(warning), source);
    return true;
}

void LChartResetThreadWarningsForTesting()
{
    for (auto& warned : g_warned)
        warned.store(false);
}
