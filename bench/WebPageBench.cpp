// What a large page costs the web view: an HTML page of 1 MB and one just under the view's
// 4 MB limit, loaded as a string, run to the end of its load pass by pass on the main run loop,
// then drawn as the screen shows it (the first screenful). Counters: the longest main-loop pass
// (`longest_pass_ms`, the goal: at most 100 ms), the passes the load took, and the process's
// peak resident growth over the whole of it (`peak_MB`, the goal: at most the page's limit and
// 16 MiB), and its main-thread CPU time (`longest_pass_cpu_ms`, which a busy machine does not
// stretch); the longest of the first pass (where the page is read), of the passes after it and
// of the drawing apart. Run one benchmark a process for the peak: the heap keeps what an earlier
// one freed. The release-notes case is the update screen's page: one long list given as a string.
// The one-paragraph case is a page of running text without a single block break, which is laid
// out a bounded number of lines at a time all the same, as are the digits case (one paragraph of
// figures and signs, without a letter, also after a right-to-left paragraph whose direction it
// takes) and the no-spaces case (one paragraph of running text
// without a space); the plain case is text without markup (a plain text page), one paragraph
// too, read a bounded length at a time. The fetched case is the in-app web view's page as it comes:
// the article page loaded from a server on loopback through the URL loading, so that what the
// load holds of the body counts with the page.
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/PeakMemory.h"
#include "uikit/UIWebView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Paragraphs of running text with a bold word and a link, as a help or forum page has.
std::string articleHTML(size_t bytes)
{
    std::string html = "<html><head><title>Help</title></head><body>";
    for (int n = 0; html.size() + 200 < bytes; ++n)
        html += "<p>Flight <b>VX" + std::to_string(n)
            + "</b> left the gate on time, climbed through the clouds and turned east over the "
              "coast; <a href=\"/f\">its track</a> is shown on the map.</p>\n";
    return html + "</body></html>";
}

// One long list of short items, as the update screen's release notes.
std::string releaseNotesHTML(size_t bytes)
{
    std::string html = "<html><head><style type=\"text/css\">p {margin:0;}</style></head><body><p><ul>";
    while (html.size() + 40 < bytes)
        html += "<li>Fixed a crash on start";
    return html + "</ul></p></body></html>";
}

// Running text with a bold word now and then, all in one paragraph.
std::string oneParagraphHTML(size_t bytes)
{
    std::string html = "<html><body><p>";
    for (int n = 0; html.size() + 200 < bytes; ++n)
        html += "Flight <b>VX" + std::to_string(n)
            + "</b> left the gate on time, climbed through the clouds and turned east over the coast; ";
    return html + "</p></body></html>";
}

// Figures, times and signs with a bold one now and then, all in one paragraph without a letter
// (a table of numbers set as text).
std::string digitsHTML(size_t bytes)
{
    std::string html = "<html><body><p>";
    for (int n = 0; html.size() + 200 < bytes; ++n)
        html += "<b>" + std::to_string(n) + "</b> 12:30, 4,096.5; (+44) 20-7946 0958. 1/2 -17.25% ";
    return html + "</p></body></html>";
}

// The same after a short right-to-left paragraph, whose direction the figures take.
std::string digitsAfterRightToLeftHTML(size_t bytes)
{
    std::string html = digitsHTML(bytes);
    return html.insert(html.find("<p>"), "<p>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd</p>");
}

// Running text without a space, with a bold word now and then, all in one paragraph.
std::string noSpacesHTML(size_t bytes)
{
    std::string html = "<html><body><p>";
    for (int n = 0; html.size() + 200 < bytes; ++n)
        html += "Flight<b>VX" + std::to_string(n) + "</b>leftthegateontime,climbedthroughthecloudsandturnedeast;";
    return html + "</p></body></html>";
}

// Lines of text without markup.
std::string plainText(size_t bytes)
{
    std::string text;
    while (text.size() + 100 < bytes)
        text += "Flight VX12 left the gate on time, climbed through the clouds and turned east over the coast;\n";
    return text;
}

// The main thread's CPU time in milliseconds: on a busy machine a pass's wall time holds the
// time other processes took the core, which this does not.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// VX_BENCH_PASSES, the milliseconds past which a pass is listed: -1 when unset or empty, and
// false when it is set to anything but a number of milliseconds, so that a mistyped value is
// refused rather than read as 0 (which would list every pass).
bool passesToList(double& milliseconds)
{
    milliseconds = -1;
    const char* text = std::getenv("VX_BENCH_PASSES");
    if (!text || !*text)
        return true;
    char* end = nullptr;
    milliseconds = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(milliseconds) && milliseconds >= 0;
}

void runPage(benchmark::State& state, const std::string& html, const std::string& url = "")
{
    double listPast = -1;
    if (!passesToList(listPast)) {
        state.SkipWithError("VX_BENCH_PASSES is not a number of milliseconds");
        return;
    }
    double longest = 0;
    double longestCPU = 0;
    double first = 0;
    double later = 0;
    double draw = 0;
    int64_t passes = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        {
            auto webView = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 800));
            if (url.empty())
                webView->loadHTMLStringBaseURL(html, nullptr);
            else
                webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url)));
            passes = 0;
            while (webView->isLoading()) {
                auto start = std::chrono::steady_clock::now();
                double startCPU = threadMilliseconds();
                runOnePass();
                double pass
                    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                longestCPU = std::max(longestCPU, threadMilliseconds() - startCPU);
                if (listPast >= 0 && pass > listPast)
                    std::fprintf(stderr, "pass %lld: %.1f ms, %.1f ms of CPU\n", static_cast<long long>(passes), pass,
                        threadMilliseconds() - startCPU);
                (passes == 0 ? first : later) = std::max(passes == 0 ? first : later, pass);
                longest = std::max(longest, pass);
                ++passes;
            }
            auto start = std::chrono::steady_clock::now();
            auto context = CGContextCreateRecording(CGSizeMake(600, 800));
            UIGraphicsPushContext(context);
            webView->scrollView()->drawRect(webView->scrollView()->bounds());
            UIGraphicsPopContext();
            draw = std::max(
                draw, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            longest = std::max(longest, draw);
            benchmark::DoNotOptimize(webView->contentHeight());
        }
        peak = std::max(peak, memory.growth());
    }
    state.counters["longest_pass_ms"] = longest;
    state.counters["longest_pass_cpu_ms"] = longestCPU;
    state.counters["first_pass_ms"] = first;
    state.counters["later_pass_ms"] = later;
    state.counters["draw_ms"] = draw;
    state.counters["passes"] = double(passes);
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    state.SetLabel(std::to_string(html.size()) + " bytes");
}

void BM_WebPage(benchmark::State& state)
{
    runPage(state, articleHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPageFetched(benchmark::State& state)
{
    std::string html = articleHTML(size_t(state.range(0)) * 1024);
    LoopbackServer server;
    std::string url = server.serve({ .headers = { { "Content-Type", "text/html; charset=utf-8" } }, .body = html });
    runPage(state, html, url);
}

void BM_WebPageReleaseNotes(benchmark::State& state)
{
    runPage(state, releaseNotesHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPageOneParagraph(benchmark::State& state)
{
    runPage(state, oneParagraphHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPageDigits(benchmark::State& state)
{
    runPage(state, digitsHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPageDigitsAfterRightToLeft(benchmark::State& state)
{
    runPage(state, digitsAfterRightToLeftHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPageNoSpaces(benchmark::State& state)
{
    runPage(state, noSpacesHTML(size_t(state.range(0)) * 1024));
}

void BM_WebPagePlain(benchmark::State& state)
{
    runPage(state, plainText(size_t(state.range(0)) * 1024));
}

} // namespace

// 1 MB and 3.9 MB, under the view's limit of 4 MB.
BENCHMARK(BM_WebPage)->Arg(1024)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageFetched)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageReleaseNotes)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageOneParagraph)->Arg(1024)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageDigits)->Arg(1024)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageDigitsAfterRightToLeft)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPageNoSpaces)->Arg(1024)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WebPagePlain)->Arg(3994)->Unit(benchmark::kMillisecond)->Iterations(1);
