#pragma once

#include "foundation/NSError.h"
#include "foundation/Value.h"
#include "net/NSURLRequest.h"
#include "net/NetForward.h"
#include "uikit/UIScrollView.h"

#include <memory>
#include <string>
#include <vector>

class UIWebView;
class UIWebViewPage;
class UIWebViewScrollView;

enum UIWebViewNavigationType : int32_t {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// What a web view asks and tells its delegate; all optional.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequestNavigationType(
        const Ref<UIWebView>&, const Ref<NSURLRequest>& /*request*/, UIWebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(const Ref<UIWebView>&) { }
    virtual void webViewDidFinishLoad(const Ref<UIWebView>&) { }
    virtual void webViewDidFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>&) { }
};

// A headless web view. HTML and data pages, and the pages of requests, are laid out and drawn
// by a small renderer of their own (UIWebViewPage: paragraphs, bold and small text, lists,
// centred blocks, right floats). A long page is laid out in steps of bounded length, one a main
// run-loop pass, so that no pass is held for long: a load finishes (and the delegate hears of
// it) once its page is laid out, and the page is drawn from then on; a page laid out again for a
// new width is not drawn until that is done. A request's page is fetched through the shared URL session
// (URL stubs answer it in tests); the delegate hears that the load finished once the page has
// arrived, or that it failed with the loading error, on the main queue. A page past its limit
// (the request's own, else DownloadLimit::kWebPage) is refused while it arrives, and the view
// shows in its place a line saying that the page is too large to be shown; a page whose fetch
// fails otherwise (cut short, undecodable, a 304 that no cached copy answered, no server), and of
// which no copy is kept, is shown as a line saying that it could not be loaded. HTML and data pages
// finish on the next main run-loop pass. Every load tells its delegate at once that it started.
// The view records what it is asked to load (requests, HTML strings, data) and keeps a
// back/forward history of at most 100 pages, in which the pages besides the one shown take at
// most 16 MB: the copies of requests' pages go first (farthest from the page shown first), then
// the oldest HTML and data pages (which cannot be fetched again). A request's page is fetched
// again whenever it is shown; when going back or forward to it, a fetch that fails leaves the
// copy kept of it shown (the delegate hears of the failure). Only requests are put to the
// delegate's should-start question; a refused request leaves the current page in place. A newer
// load, or stopLoading, ends one in progress without a word to the delegate. The page's
// laid-out height becomes the scroll view's content height, and the scroll view draws the page
// in its content: its offset and inset (a screen's bar above it, say) move what is drawn. Script
// evaluation is recorded; it answers that height for the document's scroll and offset height
// and the empty string otherwise. Main thread only.
class UIWebView : public UIView {
    VX_OBJECT(UIWebView, UIView)
public:
    struct Load {
        enum class Kind { Request, HTMLString, Data } kind;
        // The request loaded; for HTML and data, a request for the base URL (nullptr without one).
        Ref<NSURLRequest> request;
        // The HTML, the data's bytes, or the fetched page of a request (nullptr for none). The
        // records of one load (the list of loads, the history, the page shown) share the bytes
        // rather than copy them: a page may be megabytes.
        std::shared_ptr<const std::string> bytes;
        std::string mimeType;
        std::string textEncodingName;
        // The page's bytes; empty when there are none.
        const std::string& content() const;
    };

    explicit UIWebView(Passkey key)
        : UIView(key)
    {
    }
    ~UIWebView() override;
    static Ref<UIWebView> initWithFrame(CGRect frame);

    void setDelegate(UIWebViewDelegate* delegate, Weak<NSObject> owner)
    {
        m_delegate = delegate;
        m_delegateOwner = std::move(owner);
    }
    UIWebViewDelegate* delegate() const { return m_delegateOwner.expired() ? nullptr : m_delegate; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }

    // A nil request, or one without a URL, is ignored.
    void loadRequest(const Ref<NSURLRequest>& request);
    // The view keeps the HTML it is given (a page built for it is moved in, not copied).
    void loadHTMLStringBaseURL(std::string html, const Ref<NSURL>& baseURL);
    // The data is a data value (anything else loads an empty page).
    void loadDataMIMETypeTextEncodingNameBaseURL(
        const Value& data, const std::string& mimeType, const std::string& textEncodingName, const Ref<NSURL>& baseURL);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return m_historyIndex > 0; }
    bool canGoForward() const { return m_historyIndex + 1 < int32_t(m_history.size()); }
    bool isLoading() const { return m_loading; }
    // Whether the last load ended in a failure (the delegate was told why): the view then shows
    // the copy kept of the page, or a line saying that it could not be loaded or is too large.
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    // The request of the current page: the request loaded, or a request for the base URL of an
    // HTML or data page; nullptr before the first load.
    Ref<NSURLRequest> request() const;
    // Every load asked for, in order, including reloads and history moves. A record holds its
    // page's bytes while the history does; once the page has left it, the record keeps what was
    // loaded without them.
    const std::vector<Load>& loads() const { return m_loads; }
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool v) { m_scalesPageToFit = v; }
    // The page's estimated height once loaded.
    CGFloat contentHeight() const { return m_contentHeight; }

    void layoutSubviews() override;

private:
    friend class UIWebViewScrollView;
    // Draws the page with its top left corner at the context's origin.
    void drawPage(const CGContextRef& context);
    Ref<UIWebView> protectedView() { return std::static_pointer_cast<UIWebView>(shared_from_this()); }
    // Asks the delegate, records and starts the load; false when the delegate refused it.
    bool start(Load load, UIWebViewNavigationType type, bool addToHistory);
    void finish(uint64_t generation);
    // Fetches the page of the current load's request.
    void fetch(uint64_t generation, const Ref<NSURLRequest>& request);
    void didFetch(
        uint64_t generation, const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error);
    void cancelFetch();
    // Lets go of the pages the view no longer needs: requests' pages not shown, the oldest
    // entries past the history's bounds, and the bytes of records whose page has left it.
    void releasePagesNotKept();
    // Lays the current page out at the view's width, in steps: the first now, the others on the
    // passes after. A layout of the same page at the same width already under way goes on.
    void measure();
    void layOut(uint64_t layout);
    // The current page, parsed once per content and encoding; nullptr before a load and for a
    // request whose page has not arrived.
    UIWebViewPage* currentPage();

    UIWebViewDelegate* m_delegate { nullptr };
    Weak<NSObject> m_delegateOwner;
    Ref<UIScrollView> m_scrollView;
    std::vector<Load> m_loads;
    std::vector<Load> m_history;
    int32_t m_historyIndex { -1 };
    std::vector<std::string> m_scripts;
    Ref<NSURLSessionDataTask> m_fetch;
    uint64_t m_generation { 0 };
    CGFloat m_contentHeight { 0 };
    std::shared_ptr<UIWebViewPage> m_page;
    std::shared_ptr<const std::string> m_pageBytes; // what m_page was parsed from, in the encoding below
    std::string m_pageEncodingName;
    // The layout under way: its number (a newer one stops it), the page and the width.
    uint64_t m_layout { 0 };
    bool m_layingOut { false };
    std::shared_ptr<UIWebViewPage> m_layoutPage;
    CGFloat m_layoutWidth { 0 };
    // The load that finishes once its page is laid out; 0 for none.
    uint64_t m_finishing { 0 };
    bool m_loading { false };
    bool m_lastLoadFailed { false };
    bool m_scalesPageToFit { false };
};
