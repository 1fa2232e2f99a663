/*
 * Fetches one airport's board as a single answer, keeps it whole in m_results, and lets the table
 * read the list stored under m_currentKey, so changing the mode needs no request. Creation starts
 * both the first fetch and the 60-second timer; each answer replaces m_results and reloads the
 * section. m_extendedCellIndexPath is the one record of which row is open: row heights, cell
 * contents and showFlight all go by it. Opening a row stops the timer, and closing it or switching
 * the mode starts it again. The navigation bar's look is changed on appearing and put back on
 * disappearing.
 */
#include "app/view-controllers/airport/KESTAirportViewController.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTURLEscaping.h"
#include "app/view-controllers/airport/KESTAirportViewCell.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewController.h"
#include "app/view-controllers/search/KESTSearchDelegate.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UISegmentedControl.h"

VX_REGISTER_CLASS(KESTAirportViewController);

namespace {

// Falls back to plain black when the image can't be loaded, so the white text placed over it stays
// readable.
Ref<UIColor> boardPatternNamed(const char* name)
{
    auto image = UIImage::imageNamed(name);
    return image ? UIColor::colorWithPatternImage(image) : UIColor::blackColor();
}

} // namespace

// The table is shared by reference and may outlive the board. Clearing both links keeps it from
// calling back into a destroyed object.
KESTAirportViewController::~KESTAirportViewController()
{
    if (m_tableView) {
        m_tableView->setTableDelegate(nullptr, {});
        m_tableView->setDataSource(nullptr, {});
    }
}

// The airport must be set before updateBoard, which builds its request from the airport's code.
// The timer first fires after 60 seconds, so updateBoard is also called directly to fill the board
// at once.
Ref<KESTAirportViewController> KESTAirportViewController::initWithAirport(const Ref<KESTAirport>& airport)
{
    auto board = makeController<KESTAirportViewController>("KESTAirportView", nullptr);
    board->m_airport = airport;
    // The content starts below the navigation bar, as the platform's automatic insets would
    // place it.
    board->setEdgesForExtendedLayout(UIRectEdgeNone);
    board->m_extendedCellIndexPath = nullptr;
    // With no remembered mode, or a value that isn't a string, the board starts with arrivals.
    Value mode = NSUserDefaults::standardUserDefaults()->objectForKey(kModeKey);
    board->m_currentKey = mode.isString() ? mode.string() : "arr";
    if (airport)
        board->setTitle(airport->title());
    board->m_operationQueue = NSOperationQueue::init();
    board->startUpdateTimer();
    board->updateBoard();
    return board;
}

// Safe to call repeatedly: it only starts a request, and what is shown changes when an answer
// arrives. A failed request leaves m_results alone, so the last good board stays up until a later
// fetch succeeds.
void KESTAirportViewController::updateBoard()
{
    // The request doesn't keep the board alive. An answer that comes after the board is gone is
    // dropped.
    Weak<KESTAirportViewController> weak = self<KESTAirportViewController>();
    auto url = NSURL::URLWithString(NSString::stringWithFormat("%@APPAPIv2/airportInfo.php?iata=%@",
        KESTLiveDataManager::serviceBaseURL(), KESTURLEscaping::escapedValue(m_airport ? m_airport->iata() : "")));
    if (!url)
        return; // as a failed request: the board keeps what it shows
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kBoard));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    operation->setCompletionBlockWithSuccessFailure(
        [weak](const Ref<VNHTTPRequestOperation>&, const Value& answer) {
            auto board = weak.lock();
            if (!board)
                return;
            // The answer is stored even when the table isn't there yet; the rows are read from
            // m_results when the table loads.
            board->m_results = answer;
            if (board->m_tableView)
                board->m_tableView->reloadSectionsWithRowAnimation({ 0 }, UITableViewRowAnimationFade);
        },
        [](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {});
    operation->start();
}

// Does nothing while a timer runs, so callers needn't check first and two timers never run side by
// side. It doesn't fetch: the next refresh comes a full 60 seconds after the start.
void KESTAirportViewController::startUpdateTimer()
{
    if (m_updateTimer)
        return;
    auto board = self<KESTAirportViewController>();
    // The timer holds the board as its target, which is why the block can use a raw pointer. That
    // hold lasts until stopUpdateTimer invalidates the timer.
    m_updateTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        60.0, board, [raw = board.get()](const Ref<NSTimer>&) { raw->updateBoard(); }, Value(), true);
}

// Invalidating ends the timer's hold on the board, and clearing the field lets startUpdateTimer
// create a new one. The board can be destroyed only after this has run.
void KESTAirportViewController::stopUpdateTimer()
{
    if (!m_updateTimer)
        return;
    m_updateTimer->invalidate();
    m_updateTimer = nullptr;
}

std::string KESTAirportViewController::directionTitle() const
{
    return NSString::uppercaseString(NSLocalizedString(m_currentKey == "arr" ? "From" : "To"));
}

// Builds the toggle and the column headings anew on each appearance, from the current width and
// mode. The closing reloadData makes the table ask again for its section header, which is the
// m_tableHeaderView made here.
void KESTAirportViewController::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    setNeedsStatusBarAppearanceUpdate();
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        if (bar->titleLabel())
            bar->titleLabel()->setTextColor(UIColor::whiteColor());
        // The backdrop is made once and kept, but put into the bar on each appearance because
        // viewWillDisappear takes it out. Index 0 places it behind the bar's other subviews, so
        // the title and buttons stay visible.
        if (!m_navigationBarBackdrop) {
            m_navigationBarBackdrop = UIView::initWithFrame(bar->bounds());
            m_navigationBarBackdrop->setAutoresizingMask(
                UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            m_navigationBarBackdrop->setBackgroundColor(boardPatternNamed("blackNavBg.png"));
        }
        bar->insertSubviewAtIndex(m_navigationBarBackdrop, 0);
    }
    CGFloat width = view()->bounds().size.width;
    auto header = UIView::initWithFrame(CGRectMake(0, 0, width, 64));
    header->setBackgroundColor(UIColor::blackColor());
    m_toggleControl
        = UISegmentedControl::initWithItems({ NSLocalizedString("Inbound"), NSLocalizedString("Outbound") });
    m_toggleControl->setFrame(CGRectMake(16, 14, width - 32, 29));
    m_toggleControl->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Segment 0 is "arr" and segment 1 is "dep". switchBoard flips the mode without reading the
    // segment, so the two must agree from the start.
    m_toggleControl->setSelectedSegmentIndex(m_currentKey == "arr" ? 0 : 1);
    m_toggleControl->addTarget(self<KESTAirportViewController>(), &KESTAirportViewController::switchBoard,
        "switchBoard:", UIControlEventValueChanged);
    header->addSubview(m_toggleControl);

    m_tableHeaderView = UIView::initWithFrame(CGRectMake(0, 0, width, 22));
    m_tableHeaderView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_tableHeaderView->setBackgroundColor(boardPatternNamed("airportHeaderBackground"));
    // Makes one heading of 75 by 16 points and adds it to m_tableHeaderView, which must exist by
    // then. The mask decides which margins stretch when the width changes, so each heading keeps
    // to its edge or floats between them.
    auto column = [&](CGFloat x, const std::string& text, UIViewAutoresizing mask) {
        auto label = UILabel::initWithFrame(CGRectMake(x, 3, 75, 16));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        label->setFont(UIFont::systemFontOfSize(11));
        label->setText(NSString::uppercaseString(text));
        label->setAutoresizingMask(mask);
        m_tableHeaderView->addSubview(label);
        return label;
    };
    const auto flexLR = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
    m_flightNoHeaderLabel = column(16, NSLocalizedString("Flight No."), UIViewAutoresizingFlexibleRightMargin);
    m_timeHeaderLabel = column(110, NSLocalizedString("ETA"), flexLR);
    m_directionHeaderLabel = column(186, NSLocalizedString(m_currentKey == "dep" ? "To" : "From"), flexLR);
    // Ends 16 points from the right edge, matching the left margin of the first heading: at a
    // width of 320 it starts at 229 and ends at 304.
    m_statusHeaderLabel = column(width - 75 - 16, NSLocalizedString("Status"), UIViewAutoresizingFlexibleLeftMargin);
    m_statusHeaderLabel->setTextAlignment(NSTextAlignmentRight);

    if (m_tableView) {
        // The toggle becomes the header of the whole table, while the column headings are handed
        // out as the header of the section.
        m_tableView->setTableHeaderView(header);
        m_tableView->setIndicatorStyle(UIScrollViewIndicatorStyleWhite);
        m_tableView->setBackgroundColor(UIColor::blackColor());
        m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        m_tableView->reloadData();
    }
}

// The bar belongs to the navigation controller and is shared with its other screens, so the title
// colour and the backdrop are undone here. Stopping the timer also drops its hold on the board.
void KESTAirportViewController::viewWillDisappear(bool animated)
{
    if (auto navigation = navigationController()) {
        if (navigation->navigationBar()->titleLabel())
            navigation->navigationBar()->titleLabel()->setTextColor(UIColor::blackColor());
        if (m_navigationBarBackdrop)
            m_navigationBarBackdrop->removeFromSuperview();
    }
    stopUpdateTimer();
    KESTBaseViewController::viewWillDisappear(animated);
}

void KESTAirportViewController::viewDidLayoutSubviews()
{
    KESTBaseViewController::viewDidLayoutSubviews();
    if (m_tableView)
        m_tableView->setFrame(CGRectMake(0, 0, view()->bounds().size.width, view()->bounds().size.height));
}

// Flips the mode whatever the sender says, saves it for the next board, and redraws from the
// answer already held.
void KESTAirportViewController::switchBoard(const Ref<NSObject>&)
{
    // The open row's index would point at an unrelated flight in the other list, so the row is
    // closed. An open row had stopped the timer, hence the restart.
    m_extendedCellIndexPath = nullptr;
    startUpdateTimer();
    m_currentKey = m_currentKey == "dep" ? "arr" : "dep";
    if (m_directionHeaderLabel)
        m_directionHeaderLabel->setText(directionTitle());
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value(m_currentKey), kModeKey);
    defaults->synchronize();
    if (m_tableView)
        m_tableView->reloadSectionsWithRowAnimation({ 0 }, UITableViewRowAnimationFade);
}

// Gives nil when the current mode's entry isn't an array, for instance before the first answer.
// Callers check isArray before counting or indexing.
Value KESTAirportViewController::currentList() const
{
    const Value& list = m_results.objectForKey(Value(m_currentKey));
    return list.isArray() ? list : Value();
}

// Takes the flight from the open row, not from the button that was tapped. If the live data has no
// plane with the flight's hex code, nothing happens and the board stays in front.
void KESTAirportViewController::showFlight(const Ref<NSObject>&)
{
    Value list = currentList();
    // A refresh may have shortened the list since the row was opened.
    if (!m_extendedCellIndexPath || !list.isArray() || m_extendedCellIndexPath->row() < 0
        || static_cast<size_t>(m_extendedCellIndexPath->row()) >= list.count())
        return;
    const Value& item = list.objectAtIndex(static_cast<size_t>(m_extendedCellIndexPath->row()));
    const Value& hex = item.objectForKey("adshex");
    // A missing or non-string hex code is looked up as an empty string.
    auto plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX(hex.isString() ? hex.string() : "");
    if (!plane)
        return;
    if (auto searchDelegate = delegate())
        searchDelegate->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    if (auto map = KESTMapController::sharedInstance()->mapViewController())
        map->bringMapToFront();
}

int32_t KESTAirportViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t)
{
    Value list = currentList();
    return list.isArray() ? static_cast<int32_t>(list.count()) : 0;
}

// Runs again for the rows whenever the table updates its layout, so changing
// m_extendedCellIndexPath and then updating the table is enough to resize a row.
std::optional<CGFloat> KESTAirportViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    return m_extendedCellIndexPath && m_extendedCellIndexPath->isEqual(indexPath.get()) ? 300 : 54;
}

Ref<UITableViewCell> KESTAirportViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto cell = std::dynamic_pointer_cast<KESTAirportViewCell>(table->dequeueReusableCellWithIdentifier("FlightCell"));
    if (!cell) {
        cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundView(UIView::init());
    }
    bool open = m_extendedCellIndexPath && m_extendedCellIndexPath->isEqual(indexPath.get());
    // A recycled cell may still be open from another row, so its state is set each time, with no
    // fade.
    cell->showExtendedSectionDuration(open, 0);
    Value list = currentList();
    if (list.isArray() && indexPath->row() >= 0 && static_cast<size_t>(indexPath->row()) < list.count()) {
        cell->fillFromItemModeOpen(
            list.objectAtIndex(static_cast<size_t>(indexPath->row())), m_currentKey, open, m_operationQueue);
        // A recycled button may still carry the target from its earlier use. Clearing it first
        // makes one tap call showFlight once.
        cell->actionButton()->removeTargetActionForControlEvents(nullptr, "", UIControlEventTouchUpInside);
        cell->actionButton()->addTarget(self<KESTAirportViewController>(), &KESTAirportViewController::showFlight,
            "showFlight:", UIControlEventTouchUpInside);
    }
    return cell;
}

// At most one row is open. With row 3 open, tapping row 5 closes 3 and opens 5; tapping 5 again
// only closes it, because wasOpen was read before the path was cleared.
void KESTAirportViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    if (!currentList().isArray())
        return;
    bool wasOpen = m_extendedCellIndexPath && m_extendedCellIndexPath->isEqual(indexPath.get());
    if (m_extendedCellIndexPath) {
        // A row scrolled out of view has no cell to fade. It gets its closed state when its cell
        // is next filled.
        if (auto cell
            = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(m_extendedCellIndexPath)))
            cell->showExtendedSectionDuration(false, 0.25f);
        m_extendedCellIndexPath = nullptr;
    }
    if (!wasOpen) {
        m_extendedCellIndexPath = indexPath;
        if (table->cellForRowAtIndexPath(indexPath)) {
            // The path is set before the reload, so the cell is filled as an open row, with
            // airport names and logo. The reload may bring a different cell, so it is fetched
            // again for the fade.
            table->reloadRowsAtIndexPathsWithRowAnimation({ indexPath }, UITableViewRowAnimationNone);
            if (auto cell = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(indexPath)))
                cell->showExtendedSectionDuration(true, 0.25f);
        }
    }
    // An empty update block makes the table ask for the row heights again and animate the change
    // between 54 and 300 points. It must come before the scroll, which needs the new heights.
    table->beginUpdates();
    table->endUpdates();
    if (m_extendedCellIndexPath) {
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(
            m_extendedCellIndexPath, UITableViewScrollPositionMiddle, true);
        // While a row is open no new refresh is started that could move another flight into its
        // place.
        stopUpdateTimer();
    } else {
        startUpdateTimer();
    }
}
