/*
 * Turns typed text into a row of token buttons and passes the pressed one to a delegate. A lookup
 * first shows the text itself as a token, then may request more; the reply is parsed into tokens
 * that go through the same showSuggestions call, which replaces the whole row. The request's
 * callbacks and the delegate's owner are held weakly, so a late reply or a press finds nothing to
 * act on once its target is gone.
 */
#include "app/widgets/KESTAutocompleteBarView.h"

#include "app/widgets/KESTTokenButton.h"
#include "foundation/NSBundle.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"

#include <cmath>

VX_REGISTER_CLASS(KESTAutocompleteBarView);

namespace {

// The title is what the button shows; the represented object travels with it, so whoever receives
// the token can read the data behind the title.
Ref<KESTTokenButton> tokenFor(const Value& title, const Value& data)
{
    return KESTTokenButton::initWithInfo(
        Value::dictionary({ { Value("title"), title }, { Value("representedObject"), data } }));
}

// Insets the hint by 10 points on the left and right: a frame 320 wide at x 0 gives a label 300
// wide at x 10.
CGRect hintFrame(CGRect frame)
{
    return CGRectMake(frame.origin.x + 10, frame.origin.y, frame.size.width - 20, frame.size.height);
}

} // namespace

Ref<KESTAutocompleteBarView> KESTAutocompleteBarView::initWithFrame(CGRect frame)
{
    auto bar = makeView<KESTAutocompleteBarView>(frame);
    bar->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(224.0f / 255, 224.0f / 255, 224.0f / 255, 1));
    bar->m_scrollView = UIScrollView::initWithFrame(frame);
    bar->m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->addSubview(bar->m_scrollView);
    bar->m_placeholderLabel = UILabel::initWithFrame(hintFrame(frame));
    bar->m_placeholderLabel->setBackgroundColor(UIColor::clearColor());
    bar->m_placeholderLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    bar->m_placeholderLabel->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleBody));
    bar->m_placeholderLabel->setTextColor(
        UIColor::colorWithRedGreenBlueAlpha(54.0f / 255, 54.0f / 255, 54.0f / 255, 1));
    bar->m_placeholderLabel->setText(NSBundle::mainBundle()->localizedStringForKey("Type for suggestions", "", ""));
    bar->addSubview(bar->m_placeholderLabel);
    return bar;
}

void KESTAutocompleteBarView::layoutSubviews()
{
    UIView::layoutSubviews();
    m_placeholderLabel->setFrame(hintFrame(frame()));
}

void KESTAutocompleteBarView::showSuggestions(const std::vector<Ref<KESTTokenButton>>& suggestions)
{
    // A copy of the list, because removing a subview changes the scroll view's own list during the
    // loop.
    auto previous = m_scrollView->subviews();
    for (const auto& subview : previous)
        subview->removeFromSuperview();
    m_suggestions.clear();
    if (suggestions.empty()) {
        m_placeholderLabel->setAlpha(1);
        return;
    }
    m_placeholderLabel->setAlpha(0);
    float x = 10;
    for (const auto& button : suggestions) {
        // A null entry takes no space in the row and is left out of m_suggestions.
        if (!button)
            continue;
        auto label = button->titleLabel();
        // The text is measured in the label's own font, so the width matches what the button
        // draws.
        Value attributes = Value::dictionary({ { Value(NSFontAttributeName), Value(label->font()) } });
        // In whole points, so every token sits on whole pixels (see KESTTokenButton).
        float width
            = std::ceil(float(
                  NSString_Drawing::sizeWithAttributes(button->titleForState(UIControlStateNormal), attributes).width))
            + 20;
        // The 20 extra points are room around the title. A title 41.3 wide is rounded up to 42 and
        // gives a button 62 wide at x 10; the next one starts at 10 + 62 + 5 = 77.
        button->setFrame(CGRectMake(x, 10, width, button->frame().size.height));
        button->addTarget(self<KESTAutocompleteBarView>(), &KESTAutocompleteBarView::didPressSuggestion,
            "didPressSuggestion:", UIControlEventTouchUpInside);
        m_scrollView->addSubview(button);
        m_suggestions.push_back(button);
        x += width + 5;
    }
    m_scrollView->setContentOffset(CGPointMake(0, 0));
    // Here x is already past the gap after the last button, so the row scrolls 5 points beyond it.
    m_scrollView->setContentSize(CGSizeMake(x, 45));
}

void KESTAutocompleteBarView::didPressSuggestion(const Ref<NSObject>& button)
{
    auto token = std::dynamic_pointer_cast<KESTTokenButton>(button);
    auto owner = m_delegateOwner.lock();
    // The raw delegate pointer is used only while its owner can be locked; the local reference
    // then keeps the owner alive during the call.
    if (!m_delegate || !owner || !token)
        return;
    m_delegate->autocompleteBarDidSelectSuggestion(self<KESTAutocompleteBarView>(), token);
}

KESTAutocompleteDelegate* KESTAutocompleteBarView::delegate() const
{
    return m_delegateOwner.expired() ? nullptr : m_delegate;
}

// The owner is the object whose lifetime vouches for the delegate pointer: once it is gone,
// delegate() returns null and presses are ignored.
void KESTAutocompleteBarView::setDelegate(KESTAutocompleteDelegate* delegate, const Ref<NSObject>& owner)
{
    m_delegate = delegate;
    m_delegateOwner = owner;
}

std::optional<std::vector<Ref<KESTTokenButton>>> KESTAutocompleteBarView::suggestionsForReply(
    const std::string& text, const Value& reply)
{
    if (!reply.isArray())
        return std::nullopt;
    // The typed text always comes first, so an empty array still yields one token and the user can
    // pick exactly what was typed.
    std::vector<Ref<KESTTokenButton>> tokens { tokenFor(Value(text), Value(text)) };
    for (const auto& element : reply.elements()) {
        // One malformed element is skipped without losing the rest of the reply.
        if (!element.isDictionary() || !element["title"].isString() || !element["data"].isString())
            continue;
        tokens.push_back(tokenFor(element["title"], element["data"]));
    }
    return tokens;
}

void KESTAutocompleteBarView::showSuggestionsForTextFromURL(
    const std::string& text, const std::optional<std::string>& url)
{
    if (text.empty()) {
        showSuggestions({});
        return;
    }
    // Gives the user something to pick at once, and it stays in place if there is no usable URL or
    // the request fails.
    showSuggestions({ tokenFor(Value(text), Value(text)) });
    if (!url)
        return;
    auto address = NSURL::URLWithString(*url);
    if (!address)
        return;
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(address), DownloadLimit::kSearch));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    Weak<KESTAutocompleteBarView> weak = self<KESTAutocompleteBarView>();
    // Cleared only when a request is really about to start; the early returns above leave the
    // result of the previous one.
    m_lastReplyFailed = false;
    operation->setCompletionBlockWithSuccessFailure(
        [weak, text](const Ref<VNHTTPRequestOperation>&, const Value& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            auto tokens = suggestionsForReply(text, reply);
            // A missing list means the reply was not an array, and the row on screen is then kept.
            self->m_lastReplyFailed = !tokens;
            if (tokens)
                self->showSuggestions(*tokens);
        },
        [weak](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
            if (auto self = weak.lock())
                self->m_lastReplyFailed = true;
        });
    operation->start();
}
