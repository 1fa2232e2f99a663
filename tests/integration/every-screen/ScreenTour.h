#pragma once

#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "ar/SLKPoiLabelTemplate.h"
#include "ar/SLKRadarView.h"
#include "graphics/CGColor.h"
#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "mapkit/MKAnnotationView.h"
#include "networking/UIImageView+VNNetworking.h"
#include "testing/ScreenTurns.h"
#include "testing/ScreenUsability.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/GridTextCheck.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UICollectionReusableView.h"
#include "uikit/UICollectionView.h"
#include "uikit/UIImageView.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIResponder.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UITextView.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIViewDrawnText.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the every-screen checks share: the tour that looks at each screen in the four orientations
// and what it finds, and the taps that open the menu's routes.
namespace EveryScreen {

// What the screen in front shows of each of its labels and images: a label's ink (its lines as
// it draws them, centred down its height and aligned across, less the blank room above the
// tallest letters and below the descenders) and an image view's picture, each cut to what its
// clipping ancestors leave, in window coordinates. Each belongs to a group, the nearest row,
// cell or header, scroll view, bar, map marker or augmented-reality label it stands in: things in
// different groups slide over one another by design (rows under a bar, markers over the map,
// places farther off behind nearer ones), those in one group do not.
struct Shown {
    Ref<UIView> view;
    CGRect ink {};
    const UIView* group = nullptr;
    bool image = false;
};

inline CGRect inkOfLabel(const Ref<UILabel>& label)
{
    CGRect bounds = label->bounds();
    CGRect text = label->textRectForBoundsLimitedToNumberOfLines(bounds, label->numberOfLines());
    CGFloat width = std::min(text.size.width, bounds.size.width);
    CGFloat height = std::min(text.size.height, bounds.size.height);
    CGFloat x = bounds.origin.x;
    if (label->textAlignment() == NSTextAlignmentCenter)
        x += (bounds.size.width - width) / 2;
    else if (label->textAlignment() == NSTextAlignmentRight)
        x += bounds.size.width - width;
    CGFloat y = bounds.origin.y + std::floor((bounds.size.height - height) / 2);
    CGFloat blank = label->font() ? label->font()->pointSize() * 0.15f : 2;
    CGRect ink = CGRectMake(x, y + blank, width, std::max<CGFloat>(0, height - 2 * blank));
    return label->convertRectToView(ink, nullptr);
}

inline bool startsAGroup(const Ref<UIView>& view)
{
    return std::dynamic_pointer_cast<UIScrollView>(view) || std::dynamic_pointer_cast<UITableViewCell>(view)
        || std::dynamic_pointer_cast<UICollectionReusableView>(view) || std::dynamic_pointer_cast<UINavigationBar>(view)
        || std::dynamic_pointer_cast<UIToolbar>(view) || std::dynamic_pointer_cast<UISearchBar>(view)
        || std::dynamic_pointer_cast<MKAnnotationView>(view) || std::dynamic_pointer_cast<UIWindow>(view)
        || std::dynamic_pointer_cast<SLKPoiLabelTemplate>(view) || ScreenUsability::detail::isPopoverPanel(view);
}

// Calls `visit(view, clip, group)` for each view of the window's screen in front (those painted
// from the view the usability check takes for its front on, not hidden or see-through), with what
// its clipping ancestors leave of the window and the group it stands in.
template <typename Visit> void forEachViewInFront(const Ref<UIWindow>& window, const Visit& visit)
{
    using ScreenUsability::detail::frameInWindow;
    ScreenUsability::detail::Walk walk(window);
    bool inFront = !walk.front();
    auto step = [&](auto& self, const Ref<UIView>& view, CGRect clip, const UIView* group) -> void {
        if (view->isHidden() || view->alpha() < 0.01f)
            return;
        inFront = inFront || view == walk.front();
        if (startsAGroup(view))
            group = view.get();
        if (inFront)
            visit(view, clip, group);
        if (view->clipsToBounds() && view != window) {
            clip = CGRectIntersection(clip, frameInWindow(view));
            if (CGRectIsNull(clip))
                return;
        }
        for (const auto& subview : view->subviews())
            self(self, subview, clip, group);
    };
    step(step, window, window->bounds(), window.get());
}

inline std::vector<Shown> shownTextAndImages(const Ref<UIWindow>& window)
{
    using ScreenUsability::detail::Walk;
    std::vector<Shown> shown;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView* group) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !label->text().empty()) {
            CGRect ink = CGRectIntersection(inkOfLabel(label), clip);
            if (Walk::showsAnything(ink))
                shown.push_back({ view, ink, group, false });
        } else if (auto image = std::dynamic_pointer_cast<UIImageView>(view); image && image->image()) {
            CGRect picture = CGRectIntersection(ScreenUsability::detail::frameInWindow(view), clip);
            if (Walk::showsAnything(picture))
                shown.push_back({ view, picture, group, true });
        }
    });
    return shown;
}

// Where two rects overlap by a point or more each way; nothing where they only touch.
inline std::optional<CGRect> overlapOf(CGRect a, CGRect b)
{
    CGRect met = CGRectIntersection(a, b);
    if (CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
        return std::nullopt;
    return met;
}

// The labels whose ink lies over another label's or an image's in the same group: text that runs
// into text or into a picture. A label written wholly over a picture (a caption on a photo, a
// title on a banner) is meant to be.
inline std::vector<ScreenUsability::Offender> textRunningIntoOthers(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    auto shown = shownTextAndImages(window);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].image)
            continue;
        for (size_t j = 0; j < shown.size(); ++j) {
            if (i == j || shown[i].group != shown[j].group || (!shown[j].image && j < i))
                continue;
            auto met = overlapOf(shown[i].ink, shown[j].ink);
            if (!met)
                continue;
            if (shown[j].image && CGRectContainsRect(CGRectInset(shown[j].ink, -0.5f, -0.5f), shown[i].ink))
                continue;
            offenders.push_back({ screen, orientation, describeView(shown[i].view), shown[i].ink,
                std::string("its text runs into ") + (shown[j].image ? "the image " : "") + describeView(shown[j].view)
                    + " at " + NSStringFromCGRect(*met),
                shown[i].view, false });
        }
    }
    return offenders;
}

// The group textRunningIntoOthers puts a view in (see Shown): its nearest ancestor, or itself,
// that starts one.
inline const UIView* groupOfShown(const Ref<UIView>& view)
{
    for (auto at = view; at; at = at->superview()) {
        if (startsAGroup(at))
            return at.get();
    }
    return nullptr;
}

// The group a piece of text stands in for the check of text drawn over text: as for Shown, but
// augmented-reality labels share their overlay's, since the overlay stacks them so that none
// lies over another.
inline const UIView* textGroupOf(const Ref<UIView>& view)
{
    for (auto at = view; at; at = at->superview()) {
        if (startsAGroup(at) && !std::dynamic_pointer_cast<SLKPoiLabelTemplate>(at))
            return at.get();
    }
    return nullptr;
}

// Each piece of text the screen in front shows, in window coordinates cut to what its clipping
// ancestors leave: what the views drew as text when they were last displayed (labels, fields, and
// views that draw their own, a bar's title or a chart's axis), or for a label not displayed since
// its text was set, its ink as it will draw it. In painting order, with the view and the group
// it stands in (see textGroupOf).
inline std::vector<Shown> shownText(const Ref<UIWindow>& window)
{
    std::vector<Shown> shown;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        const UIView* group = textGroupOf(view);
        auto ink = UIViewDrawnText::inkOf(*view);
        auto label = std::dynamic_pointer_cast<UILabel>(view);
        for (auto& piece : ink)
            piece = view->convertRectToView(piece, nullptr);
        if (ink.empty() && label && !label->text().empty())
            ink.push_back(inkOfLabel(label));
        for (const auto& piece : ink) {
            CGRect cut = CGRectIntersection(piece, clip);
            if (ScreenUsability::detail::Walk::showsAnything(cut))
                shown.push_back({ view, cut, group, false });
        }
    });
    return shown;
}

// How much of what lies under a view its background paints over: its background colour's
// alpha (a pattern paints it all) times its own and its ancestors' alpha.
inline CGFloat backgroundOpacity(const Ref<UIView>& view)
{
    const auto& colour = view->backgroundColor();
    if (!colour)
        return 0;
    CGFloat opacity = colour->patternImage() ? 1 : CGColorGetAlpha(colour->CGColor());
    for (auto at = view; at && opacity > 0; at = at->superview())
        opacity *= at->alpha();
    return opacity;
}

// The boxes of text of the screen in front: each view that paints at least half over what lies
// under it and holds text of its own (shown, as shownText gives it), as Shown with its frame cut
// to what its clipping ancestors leave for its ink, in the group its text stands in.
inline std::vector<Shown> paintedBoxesOfText(const Ref<UIWindow>& window, const std::vector<Shown>& text)
{
    std::vector<Shown> boxes;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        if (view == window || backgroundOpacity(view) < 0.5f)
            return;
        CGRect box = CGRectIntersection(ScreenUsability::detail::frameInWindow(view), clip);
        if (!ScreenUsability::detail::Walk::showsAnything(box))
            return;
        bool holdsText = std::any_of(text.begin(), text.end(),
            [&](const Shown& piece) { return piece.view == view || piece.view->isDescendantOfView(view); });
        if (holdsText)
            boxes.push_back({ view, box, textGroupOf(view), false });
    });
    return boxes;
}

// The text drawn over other text in the same group: a view that draws its own text (a route
// bar, a chart's tooltip, a map label) whose text lies over a label's or another view's text, two
// pieces of one view's text over one another, or two augmented-reality labels' text over one
// another, or a box of text (see paintedBoxesOfText: a card, an augmented-reality label) painted
// over text drawn before it. Two other labels' letters are textRunningIntoOthers' to find. The
// same text drawn twice where it lies (a halo under it) is one piece.
inline std::vector<ScreenUsability::Offender> textDrawnOverText(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    auto shown = shownText(window);
    // Two labels in one of textRunningIntoOthers' groups are its to look at.
    auto itsToFind = [](const Shown& a, const Shown& b) {
        return a.view != b.view && std::dynamic_pointer_cast<UILabel>(a.view)
            && std::dynamic_pointer_cast<UILabel>(b.view) && groupOfShown(a.view) == groupOfShown(b.view);
    };
    auto sameRect = [](CGRect a, CGRect b) {
        return std::abs(CGRectGetMinX(a) - CGRectGetMinX(b)) <= 2 && std::abs(CGRectGetMaxX(a) - CGRectGetMaxX(b)) <= 2
            && std::abs(CGRectGetMinY(a) - CGRectGetMinY(b)) <= 2 && std::abs(CGRectGetMaxY(a) - CGRectGetMaxY(b)) <= 2;
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& under = shown[i];
            const Shown& over = shown[j];
            if (under.group != over.group || itsToFind(under, over))
                continue;
            if (under.view == over.view && sameRect(under.ink, over.ink))
                continue;
            auto met = overlapOf(under.ink, over.ink);
            if (!met)
                continue;
            std::string whose
                = under.view == over.view ? "other text of its own" : "the text of " + describeView(under.view);
            offenders.push_back({ screen, orientation, describeView(over.view), over.ink,
                "its text at " + NSStringFromCGRect(over.ink) + " is drawn over " + whose + " at "
                    + NSStringFromCGRect(under.ink),
                over.view, false });
        }
    }
    // A box of text painted over other text hides it as its letters would: a card laid over a
    // label of its group drawn before it covers the label's text wherever its letters stand.
    ScreenUsability::detail::Walk walk(window);
    auto orderOf = [&](const Ref<UIView>& view) { return walk.orderOf(view).value_or(0); };
    for (const auto& box : paintedBoxesOfText(window, shown)) {
        const UIView* covered = nullptr;
        for (const auto& under : shown) {
            if (under.group != box.group || under.view.get() == covered || under.view == box.view
                || under.view->isDescendantOfView(box.view) || orderOf(under.view) >= orderOf(box.view))
                continue;
            auto met = overlapOf(under.ink, box.ink);
            if (!met)
                continue;
            covered = under.view.get();
            offenders.push_back({ screen, orientation, describeView(box.view), box.ink,
                "its box at " + NSStringFromCGRect(box.ink) + " is drawn over the text of " + describeView(under.view)
                    + " at " + NSStringFromCGRect(*met),
                box.view, false });
        }
    }
    return offenders;
}

// Whether a view is a control the user taps or reads that paints what lies under it where it
// stands: a button showing an image, a background image, a title or a colour, another control
// (a segment, a switch, a slider), or the augmented-reality radar. A bare control with nothing
// drawn (a clear tap area over a row) hides nothing.
inline bool isDrawnControl(const Ref<UIView>& view)
{
    auto painted = [](const Ref<UIColor>& color) {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        return color && color->getRedGreenBlueAlpha(&r, &g, &b, &a) && a >= 0.01f;
    };
    if (std::dynamic_pointer_cast<SLKRadarView>(view))
        return true;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view))
        return button->currentImage() || button->currentBackgroundImage() || !button->currentTitle().empty()
            || painted(button->backgroundColor());
    if (!std::dynamic_pointer_cast<UIControl>(view))
        return false;
    return view->className() != "UIControl" || painted(view->backgroundColor());
}

// The text of the screen in front that a control drawn after it covers: a label's text under a
// button, a segment or the radar laid over it, which the user can neither read nor tell from the
// control. A control's own text (a button's title) is drawn over the control, not under it.
inline std::vector<ScreenUsability::Offender> textUnderControls(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    using ScreenUsability::detail::frameInWindow;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    // The drawn controls, each cut to what its clipping ancestors leave.
    std::vector<std::pair<Ref<UIView>, CGRect>> controls;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        CGRect cut = CGRectIntersection(frameInWindow(view), clip);
        if (isDrawnControl(view) && ScreenUsability::detail::Walk::showsAnything(cut))
            controls.emplace_back(view, cut);
    });
    // A view's text is painted with the view, in the window's painting order.
    ScreenUsability::detail::Walk walk(window);
    auto orderOf = [&](const Ref<UIView>& view) { return walk.orderOf(view).value_or(0); };
    for (const auto& piece : shownText(window)) {
        for (const auto& [control, rect] : controls) {
            if (orderOf(control) <= orderOf(piece.view) || piece.view->isDescendantOfView(control))
                continue;
            auto met = overlapOf(piece.ink, rect);
            if (!met)
                continue;
            offenders.push_back({ screen, orientation, describeView(piece.view), piece.ink,
                "its text at " + NSStringFromCGRect(piece.ink) + " lies under " + describeView(control)
                    + ", drawn over it at " + NSStringFromCGRect(*met),
                piece.view, false });
        }
    }
    return offenders;
}

// The augmented-reality labels of the screen in front that the screen's edge, or a view they
// stand in that clips them, cuts: the overlay shows a label only where it lies whole, and hides
// it while it does not, so a label shown in part is one the overlay let through.
inline std::vector<ScreenUsability::Offender> arLabelsCutOff(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    using ScreenUsability::detail::frameInWindow;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        if (!std::dynamic_pointer_cast<SLKPoiLabelTemplate>(view))
            return;
        CGRect frame = frameInWindow(view);
        CGRect shown = CGRectIntersection(frame, clip);
        if (!ScreenUsability::detail::Walk::showsAnything(shown)
            || CGRectContainsRect(CGRectInset(shown, -0.5f, -0.5f), frame))
            return;
        offenders.push_back({ screen, orientation, describeView(view), frame,
            "it is cut by the screen's edge: only " + NSStringFromCGRect(shown) + " of it shows", view, false });
    });
    return offenders;
}

// What the screen in front should show of what it fetched and does not: an image view whose
// image came yet that still shows its placeholder; an airport board whose fetch brought flights
// for the side it shows yet that lists none; and the photo pager showing a photo without its
// photographer's credit for that photo.
inline std::vector<ScreenUsability::Offender> fetchedContentNotShown(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::describeView;
    using ScreenUsability::detail::frameInWindow;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    auto offend = [&](const Ref<UIView>& view, const std::string& problem) {
        offenders.push_back({ screen, orientation, describeView(view), frameInWindow(view), problem, view, false });
    };
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        if (!ScreenUsability::detail::Walk::showsAnything(CGRectIntersection(frameInWindow(view), clip)))
            return;
        if (auto image = std::dynamic_pointer_cast<UIImageView>(view);
            image && UIImageView_VNNetworking::showsPlaceholderAfterItsImageCame(image))
            offend(view, "its image came, yet it still shows its placeholder");
        auto controller = view->viewController();
        if (auto board = std::dynamic_pointer_cast<KESTAirportViewController>(controller);
            board && board->tableView()) {
            const Value& flights = board->results().objectForKey(board->currentKey());
            size_t fetched = flights.isArray() ? flights.count() : 0;
            const auto& table = board->tableView();
            if (fetched > 0 && (table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0))
                offend(view,
                    "its fetch brought " + std::to_string(fetched) + " flights for \"" + board->currentKey()
                        + "\", yet it lists none");
        }
        if (auto pager = std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(controller);
            pager && pager->collectionView() && pager->authorName()) {
            auto visible = pager->collectionView()->indexPathsForVisibleItems();
            if (visible.size() == 1 && visible.front()->item() >= 0
                && size_t(visible.front()->item()) < pager->planeImages().count()) {
                std::string author = pager->planeImages()
                                         .objectAtIndex(size_t(visible.front()->item()))
                                         .objectForKey("author")
                                         .stringValue();
                std::string credit = pager->authorName()->title();
                if (credit.find(author) == std::string::npos || credit.empty())
                    offend(view, "it shows the photo by \"" + author + "\" with the credit \"" + credit + "\"");
            }
        }
    });
    return offenders;
}

// The lists of the screen in front (tables, collections and data grids) that hold rows but show
// none of them where they lie.
inline std::vector<ScreenUsability::Offender> listsShowingNoneOfTheirRows(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using ScreenUsability::detail::frameInWindow;
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect clip, const UIView*) {
        CGRect frame = frameInWindow(view);
        CGRect shown = CGRectIntersection(frame, clip);
        if (!ScreenUsability::detail::Walk::showsAnything(shown) || shown.size.height <= 44)
            return;
        auto rowShows = [&](const Ref<UIView>& row) {
            return !row->isHidden()
                && ScreenUsability::detail::Walk::showsAnything(CGRectIntersection(frameInWindow(row), shown));
        };
        size_t rows = 0, showing = 0;
        if (auto table = std::dynamic_pointer_cast<UITableView>(view)) {
            for (int32_t section = 0; section < table->numberOfSections(); ++section)
                rows += size_t(std::max(0, table->numberOfRowsInSection(section)));
            for (const auto& cell : table->visibleCells())
                showing += rowShows(cell);
        } else if (auto collection = std::dynamic_pointer_cast<UICollectionView>(view)) {
            for (int32_t section = 0; section < collection->numberOfSections(); ++section)
                rows += size_t(std::max(0, collection->numberOfItemsInSection(section)));
            for (const auto& cell : collection->visibleCells())
                showing += rowShows(cell);
        } else if (auto grid = std::dynamic_pointer_cast<LatticeDataGrid>(view)) {
            // A data grid's row shows where one of its cells does.
            for (uint32_t section = 0; section < grid->numberOfSections(); ++section)
                rows += grid->numberOfRowsForSection(int32_t(section));
            size_t columns = grid->columns().size();
            for (const auto& row : grid->visibleRows()) {
                bool shows = false;
                for (size_t column = 0; column < columns && !shows; ++column) {
                    auto cell = grid->visibleCellAtColAndRow(int32_t(column), row);
                    shows = cell && rowShows(cell);
                }
                showing += shows;
            }
        }
        if (rows > 0 && showing == 0)
            offenders.push_back({ screen, orientation, view->className(), frame,
                "shows none of its " + std::to_string(rows) + " rows", view, false });
    });
    return offenders;
}

// The views of the screen in front that draw text (labels, text fields, text views and the views
// whose picture holds text they drew themselves: a route bar, a chart's axis) whose picture is
// not of their size: drawn at another size (before a turn, say) and stretched over their bounds,
// which shows their letters drawn wide or squeezed.
inline std::vector<ScreenUsability::Offender> picturesNotOfTheirViewsSize(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    forEachViewInFront(window, [&](const Ref<UIView>& view, CGRect, const UIView*) {
        if (!std::dynamic_pointer_cast<UILabel>(view) && !std::dynamic_pointer_cast<UITextField>(view)
            && !std::dynamic_pointer_cast<UITextView>(view) && UIViewDrawnText::inkOf(*view).empty())
            return;
        const auto& picture = view->layer()->contents();
        CGFloat scale = view->layer()->contentsScale();
        if (!picture || scale <= 0)
            return;
        CGSize drawn
            = CGSizeMake(CGFloat(CGImageGetWidth(picture)) / scale, CGFloat(CGImageGetHeight(picture)) / scale);
        CGSize size = view->bounds().size;
        if (std::abs(drawn.width - size.width) <= 1 && std::abs(drawn.height - size.height) <= 1)
            return;
        offenders.push_back({ screen, orientation, ScreenUsability::detail::describeView(view),
            ScreenUsability::detail::frameInWindow(view),
            "its picture, drawn at " + NSStringFromCGSize(drawn) + ", is stretched over its "
                + NSStringFromCGSize(size),
            view, false });
    });
    return offenders;
}

// The popovers showing in the window whose arrow does not point at what they were presented from:
// the arrow's tip lies outside the anchor's rectangle, in window coordinates, or the panel shows
// no arrow at all; and those whose anchor's middle lies off the screen (a turn has taken it out
// of sight), which point at nothing the user can see. An anchor under the keyboard is left out:
// the panel stands clear of the keys, away from it.
inline std::vector<ScreenUsability::Offender> popoverArrowsOffTheirAnchors(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    for (const auto& popover : UIPopoverController::visiblePopoversInWindow(window)) {
        CGRect anchor = popover->anchorRectInWindow();
        auto content = popover->contentViewController();
        if (CGRectIsNull(anchor) || !content || !content->isViewLoaded())
            continue;
        CGPoint middle = CGPointMake(CGRectGetMidX(anchor), CGRectGetMidY(anchor));
        if (!CGRectContainsPoint(window->bounds(), middle)) {
            offenders.push_back(
                { screen, orientation, "UIPopoverController of " + content->className(), popover->popoverFrame(),
                    "its anchor " + NSStringFromCGRect(anchor) + " lies off the screen", content->view(), false });
            continue;
        }
        if (UIKeyboard::isVisible()) {
            CGPoint origin = window->frame().origin;
            CGRect keys = CGRectOffset(UIKeyboard::frame(), -origin.x, -origin.y);
            if (CGRectContainsPoint(keys, middle))
                continue;
        }
        auto tip = ScreenUsability::popoverArrowTip(popover);
        if (tip && CGRectContainsPoint(CGRectInset(anchor, -1, -1), *tip))
            continue;
        offenders.push_back(
            { screen, orientation, "UIPopoverController of " + content->className(), popover->popoverFrame(),
                (tip ? "its arrow points at " + NSStringFromCGPoint(*tip) + ", off" : std::string("shows no arrow at"))
                    + " its anchor " + NSStringFromCGRect(anchor),
                content->view(), false });
    }
    return offenders;
}

// The alerts and sheets up, which stand in windows of their own, that are out of place: each must
// stand upright in the interface as turned to `interface` and inside its window; only the front
// alert and the front sheet may be drawn (one behind it would show around it and take a tap on
// what shows of it); and each sheet must belong to the key window's screen in front (shown from
// a view of it, not from one a later screen covers or that has left the window).
inline std::vector<ScreenUsability::Offender> alertsAndSheetsOutOfPlace(const Ref<UIWindow>& key,
    const std::string& screen, const std::string& orientation, UIInterfaceOrientation interface)
{
    std::vector<ScreenUsability::Offender> offenders;
    auto offend = [&](const Ref<UIView>& view, const std::string& what, const std::string& problem) {
        offenders.push_back(
            { screen, orientation, what, ScreenUsability::detail::frameInWindow(view), problem, view, false });
    };
    std::vector<std::pair<Ref<UIView>, std::string>> up;
    auto alerts = UIAlertView::visibleAlerts();
    for (size_t i = 0; i < alerts.size(); ++i)
        up.push_back({ alerts[i], "the alert \"" + alerts[i]->title() + "\"" });
    auto sheets = UIActionSheet::visibleActionSheets();
    for (size_t i = 0; i < sheets.size(); ++i)
        up.push_back({ sheets[i], "the sheet \"" + sheets[i]->buttonTitleAtIndex(0) + "...\"" });
    CGFloat expected = UIApplicationHost::interfaceRotationAngle(interface);
    for (const auto& [view, what] : up) {
        bool front = view == (alerts.empty() ? nullptr : Ref<UIView>(alerts.back()))
            || view == (sheets.empty() ? nullptr : Ref<UIView>(sheets.back()));
        if (!front) {
            if (!view->isHidden() && view->window())
                offend(view, what, "is drawn and reached behind the one in front of it");
            continue;
        }
        CGPoint origin = view->convertPointToView(CGPointMake(0, 0), nullptr);
        CGPoint across = view->convertPointToView(CGPointMake(1, 0), nullptr);
        CGFloat angle = std::atan2(across.y - origin.y, across.x - origin.x);
        if (std::abs(std::remainder(angle - expected, 2 * M_PI)) > 0.01)
            offend(view, what, "does not stand upright in the turned interface");
        auto window = view->window();
        CGRect frame = ScreenUsability::detail::frameInWindow(view);
        if (window && !CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), frame))
            offend(view, what, "does not lie inside the screen");
    }
    if (!key)
        return offenders;
    ScreenUsability::detail::Walk walk(key);
    for (const auto& sheet : sheets) {
        auto from = sheet->shownFromView();
        auto order = from ? walk.orderOf(from) : std::nullopt;
        bool inFront
            = order && (!walk.front() || *order >= walk.frontOrder() || from->isDescendantOfView(walk.front()));
        if (!inFront)
            offend(sheet, "the sheet \"" + sheet->buttonTitleAtIndex(0) + "...\"",
                "belongs to a screen that is not in front");
    }
    return offenders;
}

// Looks at each screen it is shown, as it shows it and turned to each orientation while it is up,
// and again with each of its text inputs being edited (the keyboard up), and keeps what the
// usability check finds, the screens that did not turn with the interface, the labels and grid
// cells whose text is cut off, the augmented-reality labels the screen's edge cuts, the text
// drawn stretched or under a control drawn over it, and
// the alerts and sheets that do not turn, stand behind another yet show, or belong to a screen
// not in front.
class ScreenTour {
public:
    ScreenTour(const Ref<UIApplication>& application, VirtualClock& clock)
        : m_application(application)
        , m_clock(clock)
    {
    }

    // Lets the application run for `seconds` on the virtual clock in short steps, the loopback
    // answers arriving in between. The kit's own offer of a newer version, which it raises by
    // itself once it has asked for versions, is turned down: while it is up it takes every tap,
    // and the tour looks at the application's screens.
    void run(double seconds)
    {
        m_clock.advanceInSteps(seconds);
        if (!m_keepsTheKitsOffer)
            turnDownTheKitsOffer();
    }

    // Whether run leaves the kit's offer of a newer version up, so that it can be looked at.
    void keepTheKitsOffer(bool keeps) { m_keepsTheKitsOffer = keeps; }

    // Looks at the key window's screen as it is shown and then turned, while it is up, to each
    // of the interface's four orientations: each time whether every screen in the window has
    // turned with the interface, its labels and controls, and its editing. `up`, when given, says
    // whether the state looked at (a sheet, an alert, a page) is still up: turned away, the tour
    // would look at what lies under it instead, so each orientation where it is not counts as an
    // offender.
    void look(const std::string& screen, const std::function<bool()>& up = nullptr)
    {
        for (size_t turn = 0; turn < kTurns; ++turn) {
            turnTo(turn);
            lookAsItStands(screen, turn, up);
        }
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        run(1);
    }

    // The interface's four orientations, in the order look() turns the device to them.
    static constexpr size_t kTurns = 4;

    // Turns the device to the `turn`th orientation and lets the interface follow it.
    void turnTo(size_t turn)
    {
        UIApplicationHost::setDeviceOrientation(turns()[turn].device);
        run(1);
    }

    // Looks at the key window's screen as it stands in the `turn`th orientation, where turnTo()
    // left it, without turning it: for a state that is set up in that orientation (a popover
    // opened there). `up` as for look().
    void lookAsItStands(const std::string& screen, size_t turn, const std::function<bool()>& up = nullptr)
    {
        const auto& at = turns()[turn];
        m_screens.insert(screen);
        if (up && !up())
            m_offenders.push_back({ screen, at.name, "the state looked at", {}, "is not up", nullptr, false });
        checkTurned(screen, at.name, at.interface);
        checkAlertsAndSheets(screen, at.name, at.interface);
        lookAsShown(screen, at.name);
    }

    static const char* orientationName(size_t turn) { return turns()[turn].name; }

    const std::vector<ScreenUsability::Offender>& offenders() const { return m_offenders; }
    size_t controls() const { return m_controls; }
    size_t looks() const { return m_looks; }
    // The pieces of text drawn by views other than labels that the looks found on screen.
    size_t textsDrawnByViews() const { return m_textsDrawnByViews; }
    const std::set<std::string>& screens() const { return m_screens; }

private:
    struct Turn {
        const char* name;
        UIDeviceOrientation device;
        UIInterfaceOrientation interface;
    };
    static const Turn* turns()
    {
        static const Turn all[kTurns] = {
            { "portrait", UIDeviceOrientationPortrait, UIInterfaceOrientationPortrait },
            // The device turned to its left shows the interface turned to the right.
            { "landscape right", UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight },
            { "upside down", UIDeviceOrientationPortraitUpsideDown, UIInterfaceOrientationPortraitUpsideDown },
            { "landscape left", UIDeviceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft },
        };
        return all;
    }

    // While a field is being edited the keyboard may cover the rest of the screen (the user puts
    // it away to reach it), but not the field. An alert or sheet up over it is what the user
    // answers with the keys up, so the keyboard may cover none of it.
    // An action sheet or an alert up stands over the screen in a window of its own, which is looked
    // at the same way.
    void record(const std::string& screen, const std::string& orientation, const Ref<UIView>& edited = nullptr)
    {
        ++m_looks;
        for (const auto& window :
            { Ref<UIWindow>(m_application->keyWindow()), UIActionSheet::sheetsWindow(), UIAlertView::alertsWindow() }) {
            if (!window || window->isHidden())
                continue;
            auto findings = ScreenUsability::check(window, screen, orientation);
            auto popovers = ScreenUsability::popoversOverAnchorsOrBars(window, screen, orientation);
            m_offenders.insert(m_offenders.end(), popovers.begin(), popovers.end());
            auto arrows = popoverArrowsOffTheirAnchors(window, screen, orientation);
            m_offenders.insert(m_offenders.end(), arrows.begin(), arrows.end());
            m_controls += findings.controls;
            for (const auto& offender : findings.offenders) {
                if (!offender.underKeyboard || !edited || offender.view == edited
                    || window != m_application->keyWindow())
                    m_offenders.push_back(offender);
            }
            if (window != m_application->keyWindow()) {
                auto cutOff = ScreenUsability::cutOffLabels(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), cutOff.begin(), cutOff.end());
                auto runInto = textRunningIntoOthers(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), runInto.begin(), runInto.end());
                auto drawnOver = textDrawnOverText(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), drawnOver.begin(), drawnOver.end());
                auto underControls = textUnderControls(window, screen, orientation);
                m_offenders.insert(m_offenders.end(), underControls.begin(), underControls.end());
            }
        }
    }

    void offend(const std::string& screen, const std::string& orientation, const Ref<UIView>& view,
        const std::string& what, const std::string& problem)
    {
        m_offenders.push_back(
            { screen, orientation, what, ScreenUsability::detail::frameInWindow(view), problem, view, false });
    }

    // Every screen in the key window (the root's, each presented one wherever it was presented
    // from, a popover's content) stands turned as the interface is, lies inside the window and,
    // when it covers the screen, takes the interface's size.
    void checkTurned(const std::string& screen, const std::string& orientation, UIInterfaceOrientation interface)
    {
        for (const auto& problem : ScreenTurns::check(m_application, interface))
            offend(screen, orientation, problem.view, problem.what, problem.problem);
    }

    // The alerts and sheets up, as alertsAndSheetsOutOfPlace finds them.
    void checkAlertsAndSheets(
        const std::string& screen, const std::string& orientation, UIInterfaceOrientation interface)
    {
        auto found = alertsAndSheetsOutOfPlace(m_application->keyWindow(), screen, orientation, interface);
        m_offenders.insert(m_offenders.end(), found.begin(), found.end());
    }

    void checkLabels(const std::string& screen, const std::string& orientation)
    {
        for (const auto& piece : shownText(m_application->keyWindow()))
            m_textsDrawnByViews += !std::dynamic_pointer_cast<UILabel>(piece.view);
        auto cutOff = ScreenUsability::cutOffLabels(m_application->keyWindow(), screen, orientation);
        m_offenders.insert(m_offenders.end(), cutOff.begin(), cutOff.end());
        auto cutOffCells = cutOffGridTexts(m_application->keyWindow(), screen, orientation);
        m_offenders.insert(m_offenders.end(), cutOffCells.begin(), cutOffCells.end());
        for (const auto& found : { textRunningIntoOthers(m_application->keyWindow(), screen, orientation),
                 listsShowingNoneOfTheirRows(m_application->keyWindow(), screen, orientation),
                 textDrawnOverText(m_application->keyWindow(), screen, orientation),
                 textUnderControls(m_application->keyWindow(), screen, orientation),
                 arLabelsCutOff(m_application->keyWindow(), screen, orientation),
                 fetchedContentNotShown(m_application->keyWindow(), screen, orientation),
                 picturesNotOfTheirViewsSize(m_application->keyWindow(), screen, orientation) })
            m_offenders.insert(m_offenders.end(), found.begin(), found.end());
    }

    // The screen as it is, then with each of its inputs being edited in turn; the input that was
    // being edited before is edited again afterwards.
    void lookAsShown(const std::string& screen, const std::string& orientation)
    {
        auto window = m_application->keyWindow();
        auto inputs = ScreenUsability::editableInputs(window);
        Ref<UIView> editing;
        for (const auto& input : inputs) {
            if (input->isFirstResponder())
                editing = input;
        }
        record(screen, orientation, editing);
        checkLabels(screen, orientation);
        for (const auto& input : inputs) {
            if (input == editing)
                continue;
            if (!input->becomeFirstResponder())
                continue;
            run(1);
            record(screen + ", editing " + ScreenUsability::detail::describeView(input), orientation, input);
        }
        if (editing)
            editing->becomeFirstResponder();
        else if (UIKeyboard::isVisible())
            window->endEditing(true);
        run(1);
    }

    Ref<UIApplication> m_application;
    VirtualClock& m_clock;
    bool m_keepsTheKitsOffer = false;
    std::vector<ScreenUsability::Offender> m_offenders;
    std::set<std::string> m_screens;
    size_t m_controls = 0;
    size_t m_looks = 0;
    size_t m_textsDrawnByViews = 0;
};

// The navigation controller presented over the map screen or one of its containers.
inline Ref<UINavigationController> presentedNavigation(const Ref<KESTAppleMapViewController>& screen)
{
    for (auto presenter = Ref<UIViewController>(screen); presenter; presenter = presenter->parentViewController()) {
        if (auto presented = presenter->presentedViewController())
            return std::dynamic_pointer_cast<UINavigationController>(presented);
    }
    return nullptr;
}

// The menu in its popover, opened as its bar button opens it.
inline Ref<KESTMenuViewController> openMenu(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto item = screen->menuBarButtonItem())
        screen->showMenu(item->customView());
    tour.run(2);
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController()) : nullptr;
}

// A tap on one of the menu's rows.
inline void chooseMenuRow(ScreenTour& tour, const Ref<KESTMenuViewController>& menu, int32_t row)
{
    menu->tableViewDidSelectRowAtIndexPath(menu->tableView(), NSIndexPath::indexPathForRowInSection(row, 0));
    tour.run(3);
}

// Takes down what the menu presented and the menu's popover.
inline void closeMenu(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->poc()) {
        if (auto content = popover->contentViewController(); content && content->presentedViewController())
            content->dismissViewControllerAnimatedCompletion(false, nullptr);
        tour.run(1);
        popover->dismissPopoverAnimated(false);
    }
    tour.run(1);
}

// Opens the menu, takes one of its rows, looks at the screen the row opens, and closes them.
inline void lookThroughMenuRow(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, int32_t row, const char* name)
{
    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, row);
    tour.look(name);
    closeMenu(tour, screen);
}

// The top of the navigation controller in the menu's popover.
template <typename Controller> Ref<Controller> menuTop(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<Controller>(navigation->topViewController()) : nullptr;
}

} // namespace EveryScreen
