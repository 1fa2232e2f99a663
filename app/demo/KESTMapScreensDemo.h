#pragma once

#include "foundation/NSObject.h"

#include <functional>
#include <string>

class KESTAppleMapViewController;
class KESTPlane;

// The screens a user opens from the map and its toolbar, for the demo, each opened as a user
// would and closed again: the cockpit view of the scheduled flight nearest `plane`
// ("cockpit.png"), the bookmark list ("bookmarks.png") and one bookmark in its editor
// ("bookmark-editor.png"), the search screen with the results for a typed airline code
// ("search.png"), the chart list with a rain radar switched on ("charts.png") and the radar over
// the map ("chart-overlay.png"). `write` saves the key window under a name; `run` lets the run
// loop go for some seconds. Returns false when any of them could not be written. Main thread
// only.
namespace KESTMapScreensDemo {

bool write(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane,
    const std::function<bool(const std::string&)>& write, const std::function<void(double)>& run);

} // namespace KESTMapScreensDemo
