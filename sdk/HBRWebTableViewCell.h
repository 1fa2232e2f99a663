#pragma once

#include "uikit/UITableViewCell.h"
#include "uikit/UIWebView.h"

#include <string>

// A table row that shows an HTML fragment in a web view and publishes the size of the loaded
// page as "webViewSize", so the table can give the row its height. Links in the page do not
// navigate. The web view loads the page of a content once: a new frame (the height its own
// load gives the row, a turn) lays the loaded page out to the new width and publishes the size
// it then has, and only content that differs is loaded again, in a new web view, so that no
// copy of the page before is kept. Main thread only.
class HBRWebTableViewCell : public UITableViewCell, public UIWebViewDelegate {
    VX_OBJECT(HBRWebTableViewCell, UITableViewCell)
public:
    explicit HBRWebTableViewCell(Passkey key)
        : UITableViewCell(key)
    {
    }
    ~HBRWebTableViewCell() override;
    static Ref<HBRWebTableViewCell> initWithStyleReuseIdentifier(
        UITableViewCellStyle style, const std::string& reuseIdentifier);

    const Ref<UIWebView>& webView() const { return m_webView; }
    const std::string& webViewContent() const { return m_webViewContent; }
    // Content that differs from the current one is loaded by the next addWebView. The content
    // is also what the row says to a screen reader: its accessibility label is the text the
    // page shows (unless a label was set).
    void setWebViewContent(std::string content);
    std::string accessibilityLabel() const override;
    const Ref<UIColor>& cellBackgroundColor() const { return m_cellBackgroundColor; }
    void setCellBackgroundColor(const Ref<UIColor>& color) { m_cellBackgroundColor = color; }
    CGSize webViewSize() const { return m_webViewSize; }
    void setWebViewSize(CGSize size);
    // The document the web view loads for the content at the given viewport width.
    static std::string pageForContentViewportWidth(const std::string& content, const std::string& width);

    // Without content, nothing. Otherwise the web view takes the cell's frame and, unless it
    // holds the page of the current content already, loads that page.
    void addWebView();
    void showWebView();
    void removeWebView();
    void prepareForReuse() override;
    void setFrame(CGRect frame) override;
    Value valueForKey(const std::string& key) override;
    void observeValueForKeyPath(
        const std::string& keyPath, const Ref<NSObject>& object, const Value& change, void* context) override;

    bool webViewShouldStartLoadWithRequestNavigationType(
        const Ref<UIWebView>&, const Ref<NSURLRequest>&, UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;

private:
    // Gives the web view the height of its page as laid out at its width, and publishes the size.
    void fitToPage();

    Ref<UIWebView> m_webView;
    std::string m_webViewContent;
    // Whether the web view holds (or is loading) the page of the current content.
    bool m_pageLoaded { false };
    Ref<UIColor> m_cellBackgroundColor;
    CGSize m_webViewSize { 0, 0 };
};
