// The kit's text-heavy views: a release-notes page of 20 KB and 40 KB of "<li>x" items loaded,
// laid out and drawn by the web view as an update screen row does (recorded, and into pixels),
// and a feedback message with 2,000 links set on the attributed label with every data detector
// on; and the kit's HTTP operation receiving 4 MB in 4 KB chunks.
#include "graphics/CGContext.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "sdk/HBRAttributedLabel.h"
#include "sdk/HBRHTTPOperation.h"
#include "testing/Drain.h"
#include "uikit/UIWebView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string releaseNotesHTML(int64_t kilobytes)
{
    std::string notes = "<ul>";
    while (notes.size() < size_t(kilobytes) * 1024)
        notes += "<li>x";
    return "<html><head><style type=\"text/css\">p {margin:0;}</style></head><body><p>" + notes + "</p></body></html>";
}

// What showing the page costs: loading, measuring and drawing it. The web view (and the layouts
// it keeps for its page) goes when its screen closes, so it is let go with the timer paused.
void BM_ReleaseNotesPage(benchmark::State& state)
{
    std::string html = releaseNotesHTML(state.range(0));
    for (auto _ : state) {
        auto webView = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 44));
        webView->loadHTMLStringBaseURL(html, nullptr);
        while (webView->isLoading())
            runOnePass(); // the page is read and measured, a step a pass
        CGFloat height = webView->contentHeight();
        webView->setFrame(CGRectMake(0, 0, 600, height));
        webView->layoutSubviews();
        auto context = CGContextCreateRecording(CGSizeMake(600, height));
        UIGraphicsPushContext(context);
        webView->drawRect(webView->bounds());
        UIGraphicsPopContext();
        benchmark::DoNotOptimize(height);
        state.PauseTiming();
        webView = nullptr;
        context = nullptr;
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(html.size()) + " bytes");
}

// The same page loaded and measured, then drawn into pixels: the first screenful of a bitmap.
void BM_ReleaseNotesPageDrawnInPixels(benchmark::State& state)
{
    std::string html = releaseNotesHTML(state.range(0));
    for (auto _ : state) {
        auto webView = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 44));
        webView->loadHTMLStringBaseURL(html, nullptr);
        while (webView->isLoading())
            runOnePass();
        webView->setFrame(CGRectMake(0, 0, 600, webView->contentHeight()));
        webView->layoutSubviews();
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(600, 1024), true, 1);
        webView->drawRect(webView->bounds());
        UIGraphicsEndImageContext();
    }
}

void BM_AttributedLabelLinks(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "see www.site" + std::to_string(i) + ".example ";
    for (auto _ : state) {
        auto label = HBRAttributedLabel::initWithFrame(CGRectMake(0, 0, 600, 100));
        label->setFont(UIFont::systemFontOfSize(15));
        label->setNumberOfLines(0);
        label->setDataDetectorTypes(UIDataDetectorTypeAll);
        label->setText(text);
        benchmark::DoNotOptimize(label->links().size());
    }
}

void BM_HTTPOperationChunks(benchmark::State& state)
{
    const Value chunk = Value::data(Value::Bytes(4096, 'x'));
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("https://kit.test/api"));
    for (auto _ : state) {
        auto operation = HBRHTTPOperation::operationWithRequest(request);
        for (int64_t i = 0; i < state.range(0); ++i)
            operation->connectionDidReceiveData(nullptr, chunk);
        benchmark::DoNotOptimize(operation->data().bytes().size());
    }
}

} // namespace

BENCHMARK(BM_ReleaseNotesPage)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseNotesPageDrawnInPixels)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributedLabelLinks)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPOperationChunks)->Arg(1024)->Unit(benchmark::kMillisecond);
