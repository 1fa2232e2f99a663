#pragma once

#include "foundation/NSObject.h"
#include "foundation/NSTimer.h"

class KESTSearchDelegate;
class KESTSearchViewController;
class UISearchBar;
class UISearchBarDelegate;
class UISearchDisplayController;
class UISearchDisplayDelegate;

// The map screen's search: the field in the navigation bar, the search screen that runs a phrase
// and the display controller that shows its results under the field. Typing restarts a pause of
// 0.3 seconds; when it runs out the search runs once, for the text the field holds then.
//
// Main thread only.
class KESTMapSearch {
public:
    static constexpr double kSearchDelay = 0.3;

    KESTMapSearch() = default;
    KESTMapSearch(const KESTMapSearch&) = delete;
    KESTMapSearch& operator=(const KESTMapSearch&) = delete;

    // Makes the field and the search screen, the field and the display controller telling
    // `delegate` (the screen they stand in, `owner`) and the search screen telling
    // `searchDelegate` what the user picks.
    void makeField(UISearchBarDelegate* barDelegate, UISearchDisplayDelegate* displayDelegate,
        const Ref<NSObject>& owner, const Ref<KESTSearchDelegate>& searchDelegate);

    // The field's text changed: the pause starts again, after which `run` is called with the
    // timer, whose user info is the field, while `target` is kept alive.
    void restartPause(const Ref<UISearchBar>& searchBar, const Ref<NSObject>& target, NSTimer::Action run);
    // The pause of `timer` has run out: the search screen runs the phrase its field holds.
    void pauseEnded(const Ref<NSTimer>& timer);
    // Closes the results and the keyboard.
    void cancel();

    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const Ref<KESTSearchViewController>& searchVC() const { return m_searchVC; }
    const Ref<UISearchDisplayController>& searchController() const { return m_searchController; }
    const Ref<NSTimer>& searchTimer() const { return m_searchTimer; }

private:
    Ref<NSTimer> m_searchTimer;
    Ref<UISearchBar> m_searchBar;
    Ref<KESTSearchViewController> m_searchVC;
    Ref<UISearchDisplayController> m_searchController;
};
