#include "uikit/UIWebView.h"

#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLResponse.h"
#include "net/NSURLSession.h"
#include "uikit/UIWebViewPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <unordered_set>
#include <utility>

VX_REGISTER_CLASS(UIWebView);

namespace {

// What a page reads of its HTML, and then lays out of its text, in one main run-loop pass: each
// some tens of milliseconds at most.
constexpr size_t kReadStepBytes = 128 * 1024;
constexpr NSUInteger kLayoutStepUnits = 16 * 1024;

// What the back/forward history keeps: its entries, and the bytes of its HTML and data pages
// besides the one shown (a request's page is fetched again when it is shown).
constexpr size_t kHistoryLength = 100;
constexpr size_t kHistoryBytes = 16 * DownloadLimit::kMiB;

const std::string s_noBytes;

std::shared_ptr<const std::string> sharedBytes(std::string bytes)
{
    return std::make_shared<const std::string>(std::move(bytes));
}

} // namespace

const std::string& UIWebView::Load::content() const
{
    return bytes ? *bytes : s_noBytes;
}

// The web view's scroll view, which draws the page in its content, as a text view draws its
// text: whatever moves the content (a drag, an offset set in code, an inset) moves the page.
class UIWebViewScrollView final : public UIScrollView {
    VX_OBJECT(UIWebViewScrollView, UIScrollView)
public:
    explicit UIWebViewScrollView(Passkey key)
        : UIScrollView(key)
    {
    }
    static Ref<UIWebViewScrollView> initWithFrame(CGRect frame, const Ref<UIWebView>& owner)
    {
        auto view = makeScrollView<UIWebViewScrollView>(frame);
        view->m_owner = owner;
        return view;
    }
    void drawRect(CGRect) override
    {
        if (auto owner = m_owner.lock())
            owner->drawPage(UIGraphicsGetCurrentContext());
    }

protected:
    void didChangeContentOffset() override { setNeedsDisplay(); }

private:
    Weak<UIWebView> m_owner;
};

Ref<UIWebView> UIWebView::initWithFrame(CGRect frame)
{
    auto view = makeView<UIWebView>(frame);
    view->m_scrollView = UIWebViewScrollView::initWithFrame(view->bounds(), view);
    view->m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(view->m_scrollView);
    return view;
}

UIWebView::~UIWebView()
{
    cancelFetch();
}

bool UIWebView::start(Load load, UIWebViewNavigationType type, bool addToHistory)
{
    auto self = protectedView();
    if (auto* d = delegate(); d && load.kind == Load::Kind::Request
        && !d->webViewShouldStartLoadWithRequestNavigationType(self, load.request, type))
        return false;
    cancelFetch();
    Ref<NSURLRequest> toFetch = load.kind == Load::Kind::Request ? load.request : nullptr;
    m_loads.push_back(load);
    if (addToHistory) {
        m_history.resize(size_t(m_historyIndex + 1));
        m_history.push_back(std::move(load));
        m_historyIndex = int32_t(m_history.size()) - 1;
        releasePagesNotKept();
    }
    m_loading = true;
    m_lastLoadFailed = false;
    uint64_t generation = ++m_generation;
    if (auto* d = delegate())
        d->webViewDidStartLoad(self);
    if (toFetch) {
        fetch(generation, toFetch);
        return true;
    }
    Weak<UIWebView> weak = self;
    NSRunLoop::mainRunLoop()->performInModesBlock({ NSRunLoopCommonModes }, [weak, generation] {
        if (auto strong = weak.lock())
            strong->finish(generation);
    });
    return true;
}

void UIWebView::fetch(uint64_t generation, const Ref<NSURLRequest>& request)
{
    Weak<UIWebView> weak = protectedView();
    // A page past the view's limit (or the request's own) is refused while it arrives.
    auto limited
        = request->maximumResponseLength() > 0 ? request : DownloadLimit::limited(request, DownloadLimit::kWebPage);
    m_fetch = NSURLSession::sharedSession()->dataTaskWithRequestCompletionHandler(
        limited, [weak, generation](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
            // The session answers on its own queue; the page is taken in on the main one.
            dispatch_async(dispatch_get_main_queue(), [weak, generation, data, response, error] {
                if (auto view = weak.lock())
                    view->didFetch(generation, data, response, error);
            });
        });
    if (m_fetch)
        m_fetch->resume();
}

namespace {

// The page shown in place of one refused for being larger than `limit` bytes.
std::string tooLargePage(int64_t limit)
{
    std::string size = limit % DownloadLimit::kMiB == 0 ? std::to_string(limit / DownloadLimit::kMiB) + " MB"
                                                        : std::to_string((limit + 1023) / 1024) + " KB";
    return "<p>This page is too large to be shown (over " + size + ").</p>";
}

// The page shown in place of one whose load failed, where no copy of it is kept to show instead.
std::string notLoadedPage()
{
    return "<p>This page could not be loaded.</p>";
}

// Why an answer that came is no page to show, or nullptr when it is one: a 304 reaches the view
// only where no cached copy answered it, and carries no page.
Ref<NSError> answerFailure(const Ref<NSURLResponse>& response)
{
    if (!response)
        return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse);
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response); http && http->statusCode() == 304)
        return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse);
    return nullptr;
}

} // namespace

void UIWebView::didFetch(
    uint64_t generation, const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error)
{
    if (generation != m_generation || !m_loading)
        return;
    auto fetched = std::exchange(m_fetch, nullptr);
    if (Ref<NSError> failure = error ? error : answerFailure(response)) {
        m_loading = false;
        m_lastLoadFailed = true;
        // A page refused for its size is replaced by one that says so; any other failure leaves
        // the copy kept of the page (going back or forward to it), else a page saying that it
        // could not be loaded.
        Load& page = m_history[size_t(m_historyIndex)];
        bool tooLarge = failure->domain() == NSURLErrorDomain && failure->code() == NSURLErrorDataLengthExceedsMaximum;
        if (tooLarge || !page.bytes) {
            int64_t limit = fetched ? fetched->originalRequest()->maximumResponseLength() : DownloadLimit::kWebPage;
            page.bytes = sharedBytes(tooLarge ? tooLargePage(limit) : notLoadedPage());
            page.mimeType = "text/html";
            page.textEncodingName = "utf-8";
        }
        measure();
        if (auto* d = delegate())
            d->webViewDidFailLoadWithError(protectedView(), failure);
        return;
    }
    // The page belongs to the history entry being loaded (a step back or forward has moved the
    // index to it by now).
    Load& page = m_history[size_t(m_historyIndex)];
    page.bytes = data.isData() ? sharedBytes(std::string(data.bytes().begin(), data.bytes().end())) : nullptr;
    page.mimeType = response->MIMEType().value_or("");
    page.textEncodingName = response->textEncodingName().value_or("");
    releasePagesNotKept();
    finish(generation);
}

void UIWebView::releasePagesNotKept()
{
    auto pagesBesidesShown = [&] {
        size_t total = 0;
        for (size_t i = 0; i < m_history.size(); ++i)
            if (int32_t(i) != m_historyIndex && m_history[i].bytes)
                total += m_history[i].bytes->size();
        return total;
    };
    // A request's page can be fetched again, so its copy goes first, the one farthest from the
    // page shown (back before forward at the same distance); the copy is what the view shows when
    // going back or forward to the page and fetching it fails.
    auto dropFarthestRequestCopy = [&] {
        std::optional<size_t> farthest;
        auto distance = [&](size_t i) { return std::abs(int64_t(i) - int64_t(m_historyIndex)); };
        for (size_t i = 0; i < m_history.size(); ++i) {
            if (int32_t(i) == m_historyIndex || m_history[i].kind != Load::Kind::Request || !m_history[i].bytes)
                continue;
            if (!farthest || distance(i) > distance(*farthest))
                farthest = i;
        }
        if (farthest)
            m_history[*farthest].bytes = nullptr;
        return farthest.has_value();
    };
    while (pagesBesidesShown() > kHistoryBytes && dropFarthestRequestCopy()) { }
    // HTML and data pages cannot be fetched again: the entries farthest back go first, then those
    // farthest forward.
    while (m_history.size() > kHistoryLength || pagesBesidesShown() > kHistoryBytes) {
        if (m_historyIndex > 0) {
            m_history.erase(m_history.begin());
            --m_historyIndex;
        } else if (m_history.size() > size_t(m_historyIndex + 1)) {
            m_history.pop_back();
        } else {
            break;
        }
    }
    std::unordered_set<const std::string*> kept;
    for (const auto& entry : m_history)
        if (entry.bytes)
            kept.insert(entry.bytes.get());
    for (auto& load : m_loads)
        if (load.bytes && !kept.contains(load.bytes.get()))
            load.bytes = nullptr;
}

void UIWebView::cancelFetch()
{
    if (auto task = std::exchange(m_fetch, nullptr))
        task->cancel();
}

void UIWebView::finish(uint64_t generation)
{
    // A newer load or stopLoading superseded this one.
    if (generation != m_generation || !m_loading)
        return;
    // The load ends once its page is laid out.
    m_finishing = generation;
    measure();
}

namespace {

// A page's bytes as UTF-8 text, read in the encoding named with them (a response's charset, or
// the name given with data). Without a name, with one the view does not know or with bytes
// that are not valid in the named encoding, the bytes are taken as UTF-8, where the page reads
// anything that is not UTF-8 as replacement characters. The bytes themselves when they need no
// conversion.
std::shared_ptr<const std::string> pageText(
    const std::shared_ptr<const std::string>& bytes, const std::string& encodingName)
{
    if (!bytes || encodingName.empty())
        return bytes;
    auto encoding = NSString::encodingFromIANACharsetName(encodingName);
    if (!encoding || *encoding == NSUTF8StringEncoding)
        return bytes;
    auto text = NSString::stringWithBytes(bytes->data(), bytes->size(), *encoding);
    return text ? sharedBytes(std::move(*text)) : bytes;
}

} // namespace

UIWebViewPage* UIWebView::currentPage()
{
    if (m_historyIndex < 0)
        return nullptr;
    const Load& load = m_history[size_t(m_historyIndex)];
    if (!m_page || m_pageBytes != load.bytes || m_pageEncodingName != load.textEncodingName) {
        m_page = nullptr; // the page before goes before the next is made
        m_page = std::make_shared<UIWebViewPage>(pageText(load.bytes, load.textEncodingName));
        m_pageBytes = load.bytes;
        m_pageEncodingName = load.textEncodingName;
    }
    return m_page.get();
}

void UIWebView::measure()
{
    currentPage();
    CGFloat width = bounds().size.width;
    if (m_layingOut && m_page == m_layoutPage && width == m_layoutWidth)
        return;
    m_layingOut = true;
    m_layoutPage = m_page;
    m_layoutWidth = width;
    layOut(++m_layout);
}

void UIWebView::layOut(uint64_t layout)
{
    if (layout != m_layout)
        return;
    // A step a pass: reading the page, then measuring it.
    if (m_layoutPage
        && (!m_layoutPage->readSome(kReadStepBytes) || !m_layoutPage->measureSome(m_layoutWidth, kLayoutStepUnits))) {
        Weak<UIWebView> weak = protectedView();
        NSRunLoop::mainRunLoop()->performInModesBlock({ NSRunLoopCommonModes }, [weak, layout] {
            if (auto strong = weak.lock())
                strong->layOut(layout);
        });
        return;
    }
    m_layingOut = false;
    // The view's width changed while the page was laid out: it is laid out again for the new one.
    if (bounds().size.width != m_layoutWidth) {
        measure();
        return;
    }
    m_contentHeight = m_layoutPage ? m_layoutPage->heightForWidth(m_layoutWidth) : 0;
    m_scrollView->setContentSize(CGSizeMake(m_layoutWidth, m_contentHeight));
    m_scrollView->setNeedsDisplay();
    if (m_finishing != 0 && m_finishing == m_generation && m_loading) {
        m_finishing = 0;
        m_loading = false;
        if (auto* d = delegate())
            d->webViewDidFinishLoad(protectedView());
    }
}

void UIWebView::drawPage(const CGContextRef& context)
{
    if (m_loading || m_layingOut)
        return;
    // The page is drawn from the content's top, however far down the content's height goes.
    if (auto* page = currentPage())
        page->draw(context, bounds().size.width, std::max(m_contentHeight, bounds().size.height));
}

void UIWebView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (!m_loading)
        measure();
}

namespace {
Ref<NSURLRequest> requestForBaseURL(const Ref<NSURL>& baseURL)
{
    return baseURL ? NSURLRequest::requestWithURL(baseURL) : nullptr;
}
} // namespace

void UIWebView::loadRequest(const Ref<NSURLRequest>& request)
{
    if (!request || !request->URL())
        return;
    // The page keeps its own copy: a mutable request changed by the caller afterwards does not
    // change what was loaded.
    start({ Load::Kind::Request, request->copy(), {}, {}, {} }, UIWebViewNavigationTypeOther, true);
}

void UIWebView::loadHTMLStringBaseURL(std::string html, const Ref<NSURL>& baseURL)
{
    start({ Load::Kind::HTMLString, requestForBaseURL(baseURL), sharedBytes(std::move(html)), "text/html", "utf-8" },
        UIWebViewNavigationTypeOther, true);
}

void UIWebView::loadDataMIMETypeTextEncodingNameBaseURL(
    const Value& data, const std::string& mimeType, const std::string& textEncodingName, const Ref<NSURL>& baseURL)
{
    std::string bytes;
    if (data.isData())
        bytes.assign(data.bytes().begin(), data.bytes().end());
    start({ Load::Kind::Data, requestForBaseURL(baseURL), sharedBytes(std::move(bytes)), mimeType, textEncodingName },
        UIWebViewNavigationTypeOther, true);
}

void UIWebView::reload()
{
    if (m_historyIndex >= 0)
        start(m_history[size_t(m_historyIndex)], UIWebViewNavigationTypeReload, false);
}

void UIWebView::stopLoading()
{
    cancelFetch();
    m_loading = false;
}

void UIWebView::goBack()
{
    if (!canGoBack())
        return;
    if (start(m_history[size_t(m_historyIndex - 1)], UIWebViewNavigationTypeBackForward, false)) {
        --m_historyIndex;
        releasePagesNotKept();
    }
}

void UIWebView::goForward()
{
    if (!canGoForward())
        return;
    if (start(m_history[size_t(m_historyIndex + 1)], UIWebViewNavigationTypeBackForward, false)) {
        ++m_historyIndex;
        releasePagesNotKept();
    }
}

Ref<NSURLRequest> UIWebView::request() const
{
    return m_historyIndex >= 0 ? m_history[size_t(m_historyIndex)].request : nullptr;
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    m_scripts.push_back(script);
    static const std::regex s_height(R"(^\s*document\.(body|documentElement)\.(scrollHeight|offsetHeight)\s*;?\s*$)");
    if (std::regex_match(script, s_height))
        return std::to_string(int(std::lround(m_contentHeight)));
    return {};
}
