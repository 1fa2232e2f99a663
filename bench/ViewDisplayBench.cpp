// The first display of fresh views, one screen in size, as the display pass gives it: a view of
// a class another view of which drew nothing is first drawn without pixels, and is given a bitmap
// only when that finds it draws. Beside it the plain way, where each view is drawn into a bitmap
// of its size that is then found blank (the class's note forgotten before each view). The last
// case is what the note costs a view of such a class that does draw: the drawing without pixels
// before its bitmap, beside the same view of a class with no note.
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "testing/SometimesBarView.h"
#include "uikit/UIView.h"
#include "uikit/UIViewInternal.h"

#include <benchmark/benchmark.h>

namespace {

const CGRect kScreen = CGRectMake(0, 0, 768, 1024);

void displayOnce(const Ref<UIView>& view)
{
    view->layer()->displayIfNeeded();
    benchmark::DoNotOptimize(view->layer()->contents());
}

// A container whose class is noted as drawing nothing: drawn without pixels.
void BM_ContainerFirstDisplay_ClassNoted(benchmark::State& state)
{
    displayOnce(UIView::initWithFrame(kScreen));
    for (auto _ : state)
        displayOnce(UIView::initWithFrame(kScreen));
}
BENCHMARK(BM_ContainerFirstDisplay_ClassNoted)->Unit(benchmark::kMicrosecond);

// The plain way: a bitmap of the container's size, drawn into and found blank.
void BM_ContainerFirstDisplay_Plain(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = UIView::initWithFrame(kScreen);
        UIViewInternal::nonDrawingClasses().erase(view->objectClass());
        displayOnce(view);
    }
}
BENCHMARK(BM_ContainerFirstDisplay_Plain)->Unit(benchmark::kMicrosecond);

// A view that draws, of a class noted as drawing nothing: the drawing without pixels, then its
// bitmap.
void BM_DrawingViewFirstDisplay_ClassNoted(benchmark::State& state)
{
    displayOnce(SometimesBarView::initWithFrame(kScreen, false));
    for (auto _ : state)
        displayOnce(SometimesBarView::initWithFrame(kScreen, true));
}
BENCHMARK(BM_DrawingViewFirstDisplay_ClassNoted)->Unit(benchmark::kMicrosecond);

// The same view of a class with no note: its bitmap alone.
void BM_DrawingViewFirstDisplay_Plain(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = SometimesBarView::initWithFrame(kScreen, true);
        UIViewInternal::nonDrawingClasses().erase(view->objectClass());
        displayOnce(view);
    }
}
BENCHMARK(BM_DrawingViewFirstDisplay_Plain)->Unit(benchmark::kMicrosecond);

} // namespace
