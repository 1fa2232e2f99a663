// The search bar's delegate calls, handed to the screen's search.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "uikit/UITableView.h"

// Passes typing in the search bar to m_search along with a callback into executeSearch, which
// gives the timer back to m_search, and zeroes the results table's insets before it shows.
void KESTMapViewController::searchBarTextDidChange(const Ref<UISearchBar>& searchBar, const std::string&)
{
    m_search.restartPause(searchBar, protectedSelf(), [this](const Ref<NSTimer>& timer) { executeSearch(timer); });
}

void KESTMapViewController::executeSearch(const Ref<NSTimer>& timer)
{
    m_search.pauseEnded(timer);
}

void KESTMapViewController::cancelSearch()
{
    m_search.cancel();
}

void KESTMapViewController::searchDisplayControllerWillShowSearchResultsTableView(
    const Ref<UISearchDisplayController>&, const Ref<UITableView>& tableView)
{
    if (!tableView)
        return;
    // Content and indicator insets are cleared together, so the scroll indicator spans the same
    // area as the rows.
    tableView->setContentInset(UIEdgeInsetsZero);
    tableView->setScrollIndicatorInsets(UIEdgeInsetsZero);
}
