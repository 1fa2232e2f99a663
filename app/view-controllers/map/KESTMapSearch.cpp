/*
 * Builds the search field, its results screen and the controller joining them, and delays
 * searching until typing pauses. Each change of text goes to `restartPause`, whose timer action is
 * expected to hand the timer to `pauseEnded`, which runs the search. `makeField` has to come
 * first, as no search runs without the search screen.
 */
#include "app/view-controllers/map/KESTMapSearch.h"

#include "app/view-controllers/search/KESTSearchViewController.h"
#include "foundation/NSBundle.h"
#include "graphics/UIImage.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISearchDisplayController.h"

void KESTMapSearch::makeField(UISearchBarDelegate* barDelegate, UISearchDisplayDelegate* displayDelegate,
    const Ref<NSObject>& owner, const Ref<KESTSearchDelegate>& searchDelegate)
{
    m_searchBar = UISearchBar::initWithFrame(CGRectMake(0, 0, 200, 44));
    m_searchBar->setPlaceholder(NSLocalizedString("Search"));
    m_searchBar->setDelegate(barDelegate, owner);
    m_searchBar->setSearchBarStyle(UISearchBarStyleMinimal);
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->setImageForSearchBarIconState(
        UIImage::imageNamed("transparent"), UISearchBarIconResultsList, UIControlStateNormal);

    m_searchVC = KESTSearchViewController::initWithNibNameBundle({}, nullptr);
    m_searchController = UISearchDisplayController::initWithSearchBarContentsController(m_searchBar, m_searchVC);
    m_searchController->setDelegate(displayDelegate, owner);
    m_searchController->setSearchResultsDataSource(m_searchVC.get(), m_searchVC);
    m_searchController->setSearchResultsDelegate(m_searchVC.get(), m_searchVC);
    m_searchVC->setSearchController(m_searchController);
    m_searchVC->setDelegate(searchDelegate);
}

void KESTMapSearch::restartPause(const Ref<UISearchBar>& searchBar, const Ref<NSObject>& target, NSTimer::Action run)
{
    // The earlier timer must not fire as well: with changes at 0, 0.2 and 0.4 seconds, only the
    // last timer survives and runs out at about 0.7.
    if (m_searchTimer) {
        m_searchTimer->invalidate();
        m_searchTimer = nullptr;
    }
    m_searchTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        kSearchDelay, target, std::move(run), Value::object(searchBar), false);
}

void KESTMapSearch::pauseEnded(const Ref<NSTimer>& timer)
{
    // A timer other than the current one leaves the newer pause in place.
    if (timer == m_searchTimer)
        m_searchTimer = nullptr;
    auto searchBar = timer ? timer->userInfo().objectAs<UISearchBar>() : nullptr;
    if (searchBar && m_searchVC)
        m_searchVC->performSearchWithPhrase(searchBar->text());
}

void KESTMapSearch::cancel()
{
    // Does nothing before `makeField` has run.
    if (m_searchController)
        m_searchController->setActiveAnimated(false, true);
}
