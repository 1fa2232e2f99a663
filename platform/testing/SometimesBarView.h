#pragma once

#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "uikit/UIView.h"

// A view of one class whose views draw or not by what they hold, for the display pass's tests and
// benchmarks: it runs the default drawRect first, then, only when made to, fills a red bar 10 x 2
// points at (20, 0) along its top edge. It counts the times its drawRect ran. Main thread only.
class SometimesBarView : public UIView {
    VX_OBJECT(SometimesBarView, UIView)
public:
    explicit SometimesBarView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<SometimesBarView> initWithFrame(CGRect frame, bool drawsBar)
    {
        auto view = makeView<SometimesBarView>(frame);
        view->m_drawsBar = drawsBar;
        return view;
    }
    void setDrawsBar(bool drawsBar) { m_drawsBar = drawsBar; }
    size_t drawings() const { return m_drawings; }
    void drawRect(CGRect rect) override
    {
        ++m_drawings;
        UIView::drawRect(rect);
        if (!m_drawsBar)
            return;
        UIColor::redColor()->setFill();
        UIRectFill(CGRectMake(20, 0, 10, 2));
    }

private:
    bool m_drawsBar { false };
    size_t m_drawings { 0 };
};
