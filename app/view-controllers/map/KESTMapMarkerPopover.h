#pragma once

#include "app/core/KESTAnnotation.h"
#include "foundation/NSObject.h"
#include "uikit/UIPopoverController.h"

class KESTDetailViewController;
class MKMapView;
class UIViewController;

// The popover a marker of the map screen opens beside itself (an airport's board, a plane's
// detail screen) and that plane's detail screen. The popover stands between the bars, points at
// the marker and at its open callout, and opens on the side with room for it, the map moving
// aside when it lacks room; after a turn it stands again beside its marker. A plane's detail goes
// with its marker, and is cleaned up whenever its popover goes.
//
// Main thread only.
class KESTMapMarkerPopover {
public:
    static constexpr CGFloat kWidth = 320;
    static constexpr CGFloat kHeight = 568;

    KESTMapMarkerPopover() = default;
    KESTMapMarkerPopover(const KESTMapMarkerPopover&) = delete;
    KESTMapMarkerPopover& operator=(const KESTMapMarkerPopover&) = delete;

    // Presents `content` beside `annotation`'s marker in `map`, on its right while there is room
    // and on its left otherwise, within `margins` from the interface's top and bottom. Other
    // content than the popover's own gets a new popover, whose user dismissal `delegate` (kept
    // alive by `owner`) hears; the old one is let go as if the user had closed it.
    void present(const Ref<UIViewController>& content, const Ref<KESTAnnotation>& annotation, const Ref<MKMapView>& map,
        UIEdgeInsets margins, UIPopoverControllerDelegate* delegate, const Ref<NSObject>& owner, bool animated);
    // The anchor of the popover at `annotation` in `map`, the map moved first when the popover
    // lacks room on the side `arrow` gives.
    CGRect anchorMakingRoom(
        const Ref<MKMapView>& map, const Ref<KESTAnnotation>& annotation, UIPopoverArrowDirection arrow) const;

    // Whether `popover` is the one this holds.
    bool holds(const Ref<UIPopoverController>& popover) const { return popover && popover == m_popover; }
    // The popover, when one shows, with a plane's detail in it.
    bool showsPlaneDetail() const { return m_popover && m_popover->isPopoverVisible() && m_detail; }
    // A plane's detail shown while no marker is selected (`selected`) is closed: its marker has
    // gone. Answers whether it closed it.
    bool closeDetailWithoutMarker(const Ref<KESTAnnotation>& selected);
    void dismiss();
    // The user (or the owner, for them) closed `popover`: when it is this one it is forgotten and
    // its detail cleaned up, and the answer is true.
    bool dismissed(const Ref<UIPopoverController>& popover);
    // When the interface turns, the popover `popover` is this one points again at `selected`'s
    // marker in `map`, on its side, the map moving aside as when it opened. A detail whose marker
    // has gone goes instead.
    void willReposition(const Ref<UIPopoverController>& popover, const Ref<KESTAnnotation>& selected,
        const Ref<MKMapView>& map, CGRect& rect, Ref<UIView>& view);
    // Once a turn has ended, the popover stands again beside its marker (an airport's board at
    // its airport, a plane's detail at `selected`) as `map` now shows it, the map moved first by
    // as little as brings the marker back between the bars (`margins`) when the turn took it out
    // of sight.
    void standBesideMarker(const Ref<KESTAnnotation>& selected, const Ref<MKMapView>& map, UIEdgeInsets margins,
        UIPopoverControllerDelegate* delegate, const Ref<NSObject>& owner);

    const Ref<UIPopoverController>& popover() const { return m_popover; }
    void setPopover(Ref<UIPopoverController> popover) { m_popover = std::move(popover); }
    const Ref<KESTDetailViewController>& detail() const { return m_detail; }
    void setDetail(Ref<KESTDetailViewController> detail) { m_detail = std::move(detail); }

private:
    Ref<UIPopoverController> m_popover;
    Ref<KESTDetailViewController> m_detail;
};
