#include "app/widgets/KESTRouteProgressView.h"

#include "app/core/KESTFlightDataManager.h"
#include "foundation/NSBundle.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSString.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

VX_REGISTER_CLASS(KESTRouteProgressView);

namespace {

constexpr CGFloat kInset = 22;
// The terminals' row (or the airports' names) ends this far down, where the bar starts under
// the terminals.
constexpr CGFloat kTerminalsBottom = 53;
// An airport's name under its code, when it takes two lines, ends this far down: two lines at
// the caption's size from where the row's one line starts.
constexpr CGFloat kNamesBottom = 60;
// How far the plane's marker reaches above the bar's top (it is centred 3 points below it), and
// the room left between it and a name above.
constexpr CGFloat kMarkerReach = 8;
constexpr CGFloat kMarkerClearance = 2;

Ref<UIColor> terminalColor()
{
    return UIColor::colorWithRedGreenBlueAlpha(121 / 255.0f, 123 / 255.0f, 131 / 255.0f, 1);
}

Ref<UILabel> makeDistanceLabel(CGRect frame, const Ref<UIColor>& colour)
{
    auto label = UILabel::initWithFrame(frame);
    label->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleFootnote));
    label->setTextColor(colour);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

std::string entryText(const Value& entry, size_t index)
{
    const Value& part = entry.objectAtIndex(index);
    return part.isString() ? part.string() : std::string();
}

// `text` with the fewest whole words before its tail taken out and an ellipsis in their place,
// so that it `fits`: the tail is the words in brackets at its end (the airport's codes), which
// stay, as does the first word. The text itself when it fits, or when no shortening does.
std::string shortenedBeforeItsTail(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    size_t tail = words.size();
    while (tail > 1 && words[tail - 1].front() == '(')
        --tail;
    auto join = [&](size_t from, size_t to, std::string& out) {
        for (size_t i = from; i < to; ++i)
            out += (out.empty() ? "" : " ") + words[i];
    };
    for (size_t kept = tail; kept-- > 1;) {
        std::string shortened;
        join(0, kept, shortened);
        shortened += "\u2026";
        join(tail, words.size(), shortened);
        if (fits(shortened))
            return shortened;
    }
    return text;
}

// The longest start of `text` that `fits` with an ellipsis after it, cut between characters and
// clear of the spaces and hyphens where it was cut. The text itself when it fits, or when no
// start does.
std::string shortenedAtItsEnd(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    for (size_t end = text.size(); end-- > 1;) {
        // Only between whole characters: not before a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            continue;
        std::string head = text.substr(0, end);
        while (!head.empty() && (head.back() == ' ' || head.back() == '-' || head.back() == '/'))
            head.pop_back();
        if (!head.empty() && fits(head + "\u2026"))
            return head + "\u2026";
    }
    return text;
}

} // namespace

Ref<KESTRouteProgressView> KESTRouteProgressView::initWithFrame(CGRect frame)
{
    auto view = makeView<KESTRouteProgressView>(frame);
    view->setBackgroundColor(UIColor::clearColor());
    view->setContentMode(UIViewContentModeRedraw);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto scroll = UIScrollView::initWithFrame(
        CGRectMake(frame.origin.x + kInset, frame.origin.y, frame.size.width - 2 * kInset, frame.size.height));
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setPagingEnabled(true);
    scroll->setClipsToBounds(false);
    scroll->setBackgroundColor(UIColor::clearColor());
    scroll->setDelegate(view.get(), view);
    scroll->setContentMode(UIViewContentModeRedraw);
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(scroll);
    view->m_scrollView = scroll;

    view->m_internalView = KESTRouteProgressInternalView::initWithFrame(CGRectZero);
    view->m_internalView->setDelegate(view.get(), view);
    scroll->addSubview(view->m_internalView);

    view->m_distanceTravelledLabel
        = makeDistanceLabel(CGRectMake(16, 65, 100, 20), UIColor::colorWithRedGreenBlueAlpha(0, 122 / 255.0f, 1, 1));
    view->m_distanceTravelledLabel->setText(NSLocalizedString("N/A"));
    view->addSubview(view->m_distanceTravelledLabel);
    view->m_totalDistanceLabel = makeDistanceLabel(CGRectMake(frame.size.width - 122, 65, 100, 20), terminalColor());
    view->m_totalDistanceLabel->setTextAlignment(NSTextAlignmentRight);
    view->m_totalDistanceLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view->addSubview(view->m_totalDistanceLabel);
    return view;
}

void KESTRouteProgressView::setAirportData(const Value& entries)
{
    Value data = entries;
    if (!data.isArray() || data.count() < 2) {
        std::string na = NSLocalizedString("N/A");
        Value placeholder = Value::array({ Value(na), Value(na), Value(na), Value(na) });
        data = Value::array({ placeholder, placeholder });
    }
    if (!m_airportData.isNil()) {
        performLayout();
        return;
    }
    m_airportData = data;
    for (const auto& label : m_airportLabels)
        label->removeFromSuperview();
    for (const auto& label : m_airportTerminalLabels)
        label->removeFromSuperview();
    m_airportLabels.clear();
    m_airportTerminalLabels.clear();
    for (size_t i = 0; i < data.count(); ++i) {
        const Value& entry = data.objectAtIndex(i);
        auto airport = UILabel::initWithFrame(CGRectZero);
        airport->setText(entryText(entry, m_showFullAirportNames ? 2 : 0));
        airport->setTag(static_cast<int32_t>(i));
        airport->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleBody));
        airport->setBackgroundColor(UIColor::clearColor());
        m_scrollView->addSubview(airport);
        m_airportLabels.push_back(airport);

        auto terminal = UILabel::initWithFrame(CGRectZero);
        terminal->setText(m_showAirportNameUnderTitle
                ? NSString::stringWithFormat("%@ (%@)", entryText(entry, 1), entryText(entry, 0))
                : NSLocalizedString("N/A"));
        terminal->setTag(static_cast<int32_t>(i));
        terminal->setHidden(!m_showTerminals);
        terminal->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleCaption1));
        terminal->setTextAlignment(i == 0 ? NSTextAlignmentLeft : NSTextAlignmentRight);
        terminal->setTextColor(terminalColor());
        terminal->setBackgroundColor(UIColor::clearColor());
        m_scrollView->addSubview(terminal);
        m_airportTerminalLabels.push_back(terminal);
    }
    performLayout();
}

void KESTRouteProgressView::setProgressData(const Value& data)
{
    if (data.isDictionary()) {
        m_progress = data.objectForKey("percentageIntoJourney").floatValue();
        m_currentDistance = data.objectForKey("distanceFromDeparture").floatValue();
        m_totalDistance = data.objectForKey("totalDistance").floatValue();
        m_totalHops = data.objectForKey("totalHops").intValue();
        m_currentHop = data.objectForKey("currentHop").intValue();
    } else {
        m_progress = m_currentDistance = m_totalDistance = 0;
        m_totalHops = m_currentHop = 0;
    }
    auto formatter = KESTFlightDataManager::sharedInstance();
    m_distanceTravelledLabel->setText(formatter->formattedDistanceWithMiles(m_currentDistance).value_or(""));
    m_totalDistanceLabel->setText(formatter->formattedDistanceWithMiles(m_totalDistance).value_or(""));
    performLayout();
    if (!m_hasScrolledToLatestHop) {
        m_scrollView->setContentOffset(CGPointMake(m_scrollView->bounds().size.width * m_currentHop, 0));
        m_hasScrolledToLatestHop = true;
    }
}

void KESTRouteProgressView::setArrTermDepTerm(const std::string& arrivalTerminal, const std::string& departureTerminal)
{
    auto whitespace = NSCharacterSet::whitespaceCharacterSet();
    std::string arrival = NSString::stringByTrimmingCharactersInSet(arrivalTerminal, whitespace);
    std::string departure = NSString::stringByTrimmingCharactersInSet(departureTerminal, whitespace);
    auto text = [](const std::string& terminal) {
        return NSString::stringWithFormat(NSLocalizedString("Terminal %@"), terminal.empty() ? "N/A" : terminal);
    };
    // The labels exist for the hop's two airports only while the hop is inside the route.
    if (m_currentHop >= 0 && static_cast<size_t>(m_currentHop) + 1 < m_airportTerminalLabels.size()) {
        m_airportTerminalLabels[static_cast<size_t>(m_currentHop)]->setText(text(departure));
        m_airportTerminalLabels[static_cast<size_t>(m_currentHop) + 1]->setText(text(arrival));
    }
    performLayout();
}

CGFloat KESTRouteProgressView::barTop() const
{
    if (!m_showTerminals)
        return 40;
    // A name under its code may take two lines down to the names' bottom, over any point of the
    // bar the plane's marker passes: the bar starts below the marker's reach.
    return m_showAirportNameUnderTitle ? kNamesBottom + kMarkerReach + kMarkerClearance : kTerminalsBottom;
}

void KESTRouteProgressView::layoutSubviews()
{
    UIView::layoutSubviews();
    performLayout();
}

void KESTRouteProgressView::placeLabels(const std::vector<Ref<UILabel>>& labels, const std::string& textStyle,
    CGFloat y, std::optional<bool> hidden, std::optional<CGFloat> wrapAbove)
{
    auto font = UIFont::preferredFontForTextStyle(textStyle);
    CGFloat half = (bounds().size.width - 2 * kInset) / 2;
    CGFloat sum = 0;
    CGFloat offset = m_scrollView->contentOffset().x;
    bool first = true;
    for (const auto& label : labels) {
        CGFloat width = NSString_Drawing::sizeWithAttributes(
            label->text(), Value::dictionary({ { NSFontAttributeName, Value::object(font) } }))
                            .width;
        CGFloat top = y, height = 20;
        label->setFont(font);
        if (width > half) {
            width = std::max<CGFloat>(0, half);
            label->setTextAlignment(NSTextAlignmentLeft);
            // A label that wraps takes two lines under its row; one that does not keeps its one.
            label->setNumberOfLines(wrapAbove ? 2 : 1);
            // Two lines start where the row's one line starts, centred in the row's 20 points at
            // the style's size, so that they keep as clear of the text above as one line does.
            CGFloat firstLine = y;
            if (wrapAbove) {
                CGFloat line
                    = label->textRectForBoundsLimitedToNumberOfLines(CGRectMake(0, 0, 1e6f, 1e6f), 1).size.height;
                firstLine = y + std::max<CGFloat>(0, std::floor((height - line) / 2));
            }
            auto fits = [&] {
                if (!wrapAbove)
                    return label->textRectForBoundsLimitedToNumberOfLines(CGRectMake(0, 0, 1e6f, 1e6f), 1).size.width
                        <= width;
                CGRect tall = CGRectMake(0, 0, width, 1e6f);
                CGFloat twoLines = label->textRectForBoundsLimitedToNumberOfLines(tall, 2).size.height;
                return label->textRectForBoundsLimitedToNumberOfLines(tall, 0).size.height <= twoLines + 0.5f
                    && firstLine + twoLines <= *wrapAbove;
            };
            // A name too long for its lines at the style's size (the longest airport names and
            // cities are) is set smaller, down to two thirds of it, so it still shows whole.
            for (CGFloat size = font->pointSize(); size - 0.5f >= font->pointSize() * 2 / 3 && !fits();) {
                size -= 0.5f;
                label->setFont(font->fontWithSize(size));
            }
            // One still too long there loses words before its codes, an ellipsis in their place:
            // the user reads how the name starts and the codes it ends with. A city on its one
            // line loses its end.
            if (!fits()) {
                auto tryText = [&](const std::string& text) {
                    label->setText(text);
                    return fits();
                };
                label->setText(wrapAbove ? shortenedBeforeItsTail(label->text(), tryText)
                                         : shortenedAtItsEnd(label->text(), tryText));
            }
            if (wrapAbove) {
                height = std::ceil(label->sizeThatFits(CGSizeMake(width, 0)).height);
                top = std::min(firstLine, *wrapAbove - height);
            }
        }
        CGFloat x = (sum > 0 ? sum - width : 0) - (first ? 6 : 0);
        if (offset >= x)
            x = sum - 6;
        label->setFrame(CGRectMake(x, top, width, height));
        if (hidden)
            label->setHidden(*hidden);
        sum += m_scrollView->bounds().size.width;
        first = false;
    }
}

void KESTRouteProgressView::performLayout()
{
    if (m_scrollView->isDragging() || m_scrollView->isDecelerating())
        return;
    CGRect frame = this->frame();
    CGFloat width = frame.size.width - 2 * kInset;
    CGFloat height = frame.size.height;
    int32_t airports = static_cast<int32_t>(m_airportData.count());
    // Before any airports arrive there are no pages: the drawing view is empty, not negative.
    CGFloat drawingWidth = std::max<CGFloat>(0, (airports - 1) * width + 2 * kInset);
    m_internalView->setFrame(CGRectMake(-kInset, 0, drawingWidth, height));
    m_scrollView->setFrame(CGRectMake(kInset, 0, width, height));
    m_scrollView->setContentSize(CGSizeMake(std::max<CGFloat>(0, drawingWidth - 2 * kInset), height));
    m_totalDistanceLabel->setFrame(CGRectMake(bounds().size.width - 122, 65, 100, 20));
    m_distanceTravelledLabel->setHidden(!m_showDistances);
    m_totalDistanceLabel->setHidden(!m_showDistances);
    placeLabels(m_airportLabels, UIFontTextStyleBody, 12, std::nullopt);
    // A long airport name under its code wraps onto two lines, ending where the names end.
    placeLabels(m_airportTerminalLabels, UIFontTextStyleCaption1, 28, !m_showTerminals, kNamesBottom);
    m_internalView->setNeedsDisplay();
}

void KESTRouteProgressView::scrollViewDidScroll(const Ref<UIScrollView>& scrollView)
{
    CGFloat offset = scrollView->contentOffset().x;
    CGFloat page = scrollView->bounds().size.width;
    if (page <= 0)
        return;
    size_t next = static_cast<size_t>(std::max<CGFloat>(0, offset / page)) + 1;
    auto move = [&](const std::vector<Ref<UILabel>>& labels, bool forward) {
        if (next >= labels.size())
            return;
        const auto& label = labels[next];
        CGRect frame = label->frame();
        if (forward && frame.origin.x < offset)
            frame.origin.x = offset - 6;
        else if (!forward && CGRectGetMaxX(frame) > offset + page)
            frame.origin.x = offset + page - frame.size.width;
        else
            return;
        label->setFrame(frame);
    };
    if (offset > m_lastContentOffset) {
        move(m_airportLabels, true);
        move(m_airportTerminalLabels, true);
    } else if (offset < m_lastContentOffset) {
        if (offset < 0) {
            m_lastContentOffset = static_cast<int32_t>(offset);
            return;
        }
        move(m_airportLabels, false);
        move(m_airportTerminalLabels, false);
    }
    m_lastContentOffset = static_cast<int32_t>(offset);
}
