#pragma once

#include "app/view-controllers/map-markers/KESTMapLabelView.h"

#include <cstdint>
#include <optional>

// The banner over the map screen's map, just above the toolbar: the count of planes in view
// against the planes the map follows, and a message line (the charts' warning). It stands
// centred above the toolbar (a popover of the toolbar's keeps beside it, unless its button lies
// under the banner: it then moves aside from the panel), and keeps out of sight
// while the first-run tour is up.
//
// Main thread only.
class KESTMapBanner {
public:
    KESTMapBanner() = default;
    KESTMapBanner(const KESTMapBanner&) = delete;
    KESTMapBanner& operator=(const KESTMapBanner&) = delete;

    // Makes the banner's view, which tells `delegate` after every change of its texts.
    void make(Weak<KESTMapLabelDelegate> delegate);
    const Ref<KESTMapLabelView>& view() const { return m_view; }
    void setView(Ref<KESTMapLabelView> view) { m_view = std::move(view); }

    // "12 of 40 visible": `inView` planes in the visible area of the `live` ones the map follows.
    // While the live feed has had no answer for a minute or more (`withoutAnswer`, seconds), the
    // planes are the last it heard of, and the line says for how long: "12 of 40 visible, not
    // updated for 10 min".
    void showCount(uint32_t inView, uint32_t live, std::optional<double> withoutAnswer = std::nullopt);
    // The charts' warning on the message line while a chart is drawn on the map, and nothing
    // there while none is: the one place the line is written.
    void showChartsWarning(bool chartsShown);
    // Out of sight while the tour is up: it would peek out under the tour's last button.
    void setHiddenForTour(bool hidden);

    // Stands the banner 8 points above `toolbar`, centred across its superview unless the panel
    // of a bar's popover (`panel`, in window coordinates) stands there: it then moves aside, clear
    // of the panel, to the side with room for it, so that both its lines stay in sight.
    void place(const Ref<UIView>& toolbar, std::optional<CGRect> panel);

private:
    Ref<KESTMapLabelView> m_view;
};
