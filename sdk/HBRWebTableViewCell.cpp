#include "sdk/HBRWebTableViewCell.h"

#include "foundation/NSString.h"
#include "graphics/NSValue.h"
#include "graphics/UIColor.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIWebViewPage.h"

#include <cstdlib>
#include <utility>

VX_REGISTER_CLASS(HBRWebTableViewCell);

Ref<HBRWebTableViewCell> HBRWebTableViewCell::initWithStyleReuseIdentifier(
    UITableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = makeCell<HBRWebTableViewCell>(style, reuseIdentifier);
    cell->m_cellBackgroundColor = UIColor::clearColor();
    return cell;
}

HBRWebTableViewCell::~HBRWebTableViewCell()
{
    if (m_webView) {
        m_webView->setDelegate(nullptr, {});
        m_webView->removeFromSuperview();
    }
}

void HBRWebTableViewCell::setWebViewContent(std::string content)
{
    if (content == m_webViewContent)
        return;
    m_webViewContent = std::move(content);
    m_pageLoaded = false;
}

std::string HBRWebTableViewCell::accessibilityLabel() const
{
    // Read when asked, so that a long note is not read twice for the rows nobody listens to.
    auto label = UITableViewCell::accessibilityLabel();
    if (!label.empty() || m_webViewContent.empty())
        return label;
    return UIWebViewPage(m_webViewContent).text();
}

void HBRWebTableViewCell::setWebViewSize(CGSize size)
{
    willChangeValueForKey("webViewSize");
    m_webViewSize = size;
    didChangeValueForKey("webViewSize");
}

Value HBRWebTableViewCell::valueForKey(const std::string& key)
{
    if (key == "webViewSize")
        return Value(NSValue::valueWithCGSize(m_webViewSize));
    return UITableViewCell::valueForKey(key);
}

std::string HBRWebTableViewCell::pageForContentViewportWidth(const std::string& content, const std::string& width)
{
    return NSString::stringWithFormat(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style type=\"text/css\">"
        "body { font: 13px 'Helvetica Neue', Helvetica; color:#626262; word-wrap:break-word; padding:8px;} "
        "p {margin:0;} ul {padding-left: 18px;}</style>"
        "<meta name=\"viewport\" content=\"user-scalable=no width=%@\" /></head><body>%@</body></html>",
        width, content);
}

void HBRWebTableViewCell::addWebView()
{
    if (m_webViewContent.empty())
        return;
    CGRect frame = this->frame();
    frame.origin = CGPointZero;
    if (m_webView && m_pageLoaded) {
        // The web view lays its page out to its new width, in a row out of sight too; the size
        // it then has is published.
        m_webView->setFrame(frame);
        m_webView->layoutIfNeeded();
        return;
    }
    // A page for other content comes in a new web view: the one before goes with its page and
    // the copies its history keeps.
    removeWebView();
    m_webView = UIWebView::initWithFrame(frame);
    m_webView->setHidden(true);
    m_webView->setBackgroundColor(m_cellBackgroundColor);
    m_webView->setOpaque(false);
    m_webView->setDelegate(this, self<NSObject>());
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The page never scrolls on its own; the table scrolls.
    auto scroll = m_webView->scrollView();
    scroll->setScrollEnabled(false);
    scroll->setBounces(false);
    for (const auto& sub : scroll->subviews())
        if (std::dynamic_pointer_cast<UIImageView>(sub))
            sub->setHidden(true);
    scroll->addObserver(self<NSObject>(), "contentSize", 0, nullptr);
    addSubview(m_webView);
    // The viewport names the width of the first load; a later width lays the page out again.
    std::string width = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
        ? NSString::stringWithFormat("%.0f", double(this->frame().size.width))
        : std::string("device-width");
    m_pageLoaded = true;
    m_webView->loadHTMLStringBaseURL(pageForContentViewportWidth(m_webViewContent, width), nullptr);
}

void HBRWebTableViewCell::showWebView()
{
    if (!m_webView)
        return;
    m_webView->setHidden(false);
    textLabel()->setText("");
    setNeedsDisplay();
}

void HBRWebTableViewCell::removeWebView()
{
    if (!m_webView)
        return;
    m_webView->setDelegate(nullptr, {});
    m_webView->scrollView()->removeObserver(self<NSObject>(), "contentSize");
    m_webView->resignFirstResponder();
    m_webView->removeFromSuperview();
    m_webView = nullptr;
    m_pageLoaded = false;
}

void HBRWebTableViewCell::prepareForReuse()
{
    removeWebView();
    m_webViewContent.clear();
    UITableViewCell::prepareForReuse();
}

void HBRWebTableViewCell::setFrame(CGRect frame)
{
    bool changed = !CGRectEqualToRect(frame, this->frame());
    UITableViewCell::setFrame(frame);
    if (changed)
        addWebView();
}

bool HBRWebTableViewCell::webViewShouldStartLoadWithRequestNavigationType(
    const Ref<UIWebView>&, const Ref<NSURLRequest>&, UIWebViewNavigationType type)
{
    return type == UIWebViewNavigationTypeOther;
}

void HBRWebTableViewCell::webViewDidFinishLoad(const Ref<UIWebView>& webView)
{
    if (m_webViewContent.empty() || !webView || webView != m_webView)
        return;
    showWebView();
    fitToPage();
}

void HBRWebTableViewCell::observeValueForKeyPath(
    const std::string& keyPath, const Ref<NSObject>& object, const Value& change, void* context)
{
    // The loaded page laid out again at a new width; a load under way publishes its size when
    // it finishes.
    if (keyPath == "contentSize" && m_webView && object == m_webView->scrollView()) {
        if (!m_webView->isLoading() && !m_webView->isHidden())
            fitToPage();
        return;
    }
    UITableViewCell::observeValueForKeyPath(keyPath, object, change, context);
}

void HBRWebTableViewCell::fitToPage()
{
    CGRect frame = m_webView->frame();
    frame.size.height = 1;
    m_webView->setFrame(frame);
    CGSize fitting = m_webView->sizeThatFits(CGSizeZero);
    // The page's own height decides the row's.
    frame.size.height
        = std::atoi(m_webView->stringByEvaluatingJavaScriptFromString("document.body.scrollHeight;").c_str());
    m_webView->setFrame(frame);
    setWebViewSize(CGSizeMake(fitting.width > 0 ? fitting.width : frame.size.width, frame.size.height));
}
