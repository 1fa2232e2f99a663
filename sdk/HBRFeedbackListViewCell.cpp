/*
 * Draws one feedback message as a table row, with a status or date line above the wrapped text.
 * Setters store what to show, and a new message or a frame of another size asks for a layout. That
 * pass then derives colours, strings, alignment and frames from the stored fields. Row measurement
 * is a static function that the layout shares with the list, so both agree on the height.
 */
#include "sdk/HBRFeedbackListViewCell.h"

#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSDateComponents.h"
#include "foundation/NSDateFormatter.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "sdk/HBRHarborHelper.h"

#include <cmath>
#include <limits>

VX_REGISTER_CLASS(HBRFeedbackListViewCell);

namespace {

bool isUnsent(const Ref<HBRFeedbackMessage>& message)
{
    return message
        && (message->status == HBRFeedbackMessageStatusPending
            || message->status == HBRFeedbackMessageStatusSendInProgress);
}

} // namespace

// The labels are configured here but not yet added to the cell. The first layout pass inserts
// them, because their place in the stack is relative to the content view.
Ref<HBRFeedbackListViewCell> HBRFeedbackListViewCell::initWithStyleReuseIdentifier(
    UITableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = makeCell<HBRFeedbackListViewCell>(style, reuseIdentifier);
    cell->m_dateFormatter = NSDateFormatter::init();
    cell->m_dateFormatter->setDateStyle(NSDateFormatterMediumStyle);
    cell->m_dateFormatter->setTimeStyle(NSDateFormatterNoStyle);
    cell->m_dateFormatter->setDoesRelativeDateFormatting(true);
    cell->m_timeFormatter = NSDateFormatter::init();
    cell->m_timeFormatter->setDateStyle(NSDateFormatterNoStyle);
    cell->m_timeFormatter->setTimeStyle(NSDateFormatterShortStyle);
    cell->m_timeFormatter->setDoesRelativeDateFormatting(true);

    cell->m_labelTitle = UILabel::initWithFrame(CGRectZero);
    cell->m_labelTitle->setFont(UIFont::systemFontOfSize(12));
    cell->m_labelText = HBRAttributedLabel::initWithFrame(CGRectZero);
    cell->m_labelText->setFont(UIFont::systemFontOfSize(15));
    cell->m_labelText->setNumberOfLines(0);
    cell->m_labelText->setTextAlignment(NSTextAlignmentLeft);
    cell->m_labelText->setDataDetectorTypes(UIDataDetectorTypeAll);
    return cell;
}

// The style setters request no layout of their own, so a change to them becomes visible with the
// layout asked for here.
void HBRFeedbackListViewCell::setMessage(Ref<HBRFeedbackMessage> message)
{
    m_message = std::move(message);
    setNeedsLayout();
}

Ref<UIColor> HBRFeedbackListViewCell::backgroundColor() const
{
    if (m_style == 1)
        return UIColor::whiteColor();
    return m_backgroundStyle == 1 ? HBRGrey(235) : HBRGrey(245);
}

// Compares calendar fields, not elapsed time: 23:59 and 00:01 two minutes later are different
// days, while 00:01 and 23:59 of one date match. A missing date matches nothing.
bool HBRFeedbackListViewCell::isSameDayWithDate1Date2(const Ref<NSDate>& date1, const Ref<NSDate>& date2)
{
    if (!date1 || !date2)
        return false;
    auto calendar = NSCalendar::currentCalendar();
    auto units = NSCalendarUnit(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay);
    auto a = calendar->componentsFromDate(units, date1);
    auto b = calendar->componentsFromDate(units, date2);
    return a->day() == b->day() && a->month() == b->month() && a->year() == b->year();
}

// Measures the text 10 points in from either side with no height limit; a null message or missing
// text counts as an empty string. The font must stay the one given to the text label, or long
// messages would be cut off or leave a gap.
float HBRFeedbackListViewCell::heightForRowWithMessageTableViewWidth(
    const Ref<HBRFeedbackMessage>& message, float width)
{
    std::string text = message && message->text ? *message->text : std::string();
    CGRect measured
        = NSString_Drawing::boundingRectWithSize(text, CGSizeMake(width - 20, std::numeric_limits<float>::max()),
            NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading,
            Value::dictionary({ { Value("NSFont"), Value(UIFont::systemFontOfSize(15)) } }));
    // Rounding up keeps the last line whole. A text measured at 53.7 gives 91.7, so the row is 92
    // high, and the layout takes 30 off again to leave 62 for the text.
    return std::ceil(measured.size.height + 8 + 25 + 5);
}

void HBRFeedbackListViewCell::layoutSubviews()
{
    // The base cell lays out first: the labels take the room its content view leaves, which is
    // the whole row but where the row shows its delete button (or its table's editing controls).
    UITableViewCell::layoutSubviews();
    CGFloat width = frame().size.width;
    CGRect content = contentView()->frame();
    auto background = backgroundColor();
    contentView()->setBackgroundColor(background);
    m_labelTitle->setBackgroundColor(background);
    m_labelText->setBackgroundColor(background);
    if (m_style == 0) {
        // Created on the first layout in style 0 and then kept; index 0 places it behind the other
        // subviews.
        if (!m_backgroundStrip) {
            m_backgroundStrip = UIView::initWithFrame(CGRectZero);
            m_backgroundStrip->setClipsToBounds(true);
            m_backgroundStrip->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
            insertSubviewAtIndex(m_backgroundStrip, 0);
        }
        m_backgroundStrip->setFrame(CGRectMake(0, 2, width * 2, frame().size.height - 2));
        m_backgroundStrip->setBackgroundColor(background);
    }

    m_labelTitle->setTextColor(HBRGrey(75));
    m_labelText->setTextColor(isUnsent(m_message) ? HBRGrey(75) : HBRGrey(25));

    std::string title;
    // Being unsent wins over the date. With neither, the title stays empty, and setting it below
    // still clears what a reused cell showed before.
    if (isUnsent(m_message)) {
        title = HBRLocalizedString(std::string("Pending"));
    } else if (m_message && m_message->date) {
        auto date = NSDate::dateWithTimeIntervalSince1970(*m_message->date);
        title = isSameDayWithDate1Date2(date, NSDate::date()) ? m_timeFormatter->stringFromDate(date)
                                                              : m_dateFormatter->stringFromDate(date);
    }
    m_labelTitle->setText(title);
    m_labelTitle->setFrame(CGRectMake(CGRectGetMinX(content) + 10, 11, content.size.width - 20, 15));
    NSTextAlignment alignment = m_message && m_message->userMessage ? NSTextAlignmentRight : NSTextAlignmentLeft;
    m_labelTitle->setTextAlignment(alignment);
    m_labelText->setTextAlignment(alignment);

    m_labelText->setText(m_message && m_message->text ? *m_message->text : std::string());
    // Measured with the full row width, not the content width, so a delete button that narrows the
    // content view does not change the height.
    float rowHeight = heightForRowWithMessageTableViewWidth(m_message, width);
    m_labelText->setFrame(CGRectMake(CGRectGetMinX(content) + 10, 25, content.size.width - 20, rowHeight - 25 - 5));
    // Just above the content view, so that the row's delete button stays above them.
    if (m_labelText->superview().get() != this)
        insertSubviewAboveSubview(m_labelText, contentView());
    if (m_labelTitle->superview().get() != this)
        insertSubviewAboveSubview(m_labelTitle, contentView());
}

void HBRFeedbackListViewCell::setFrame(CGRect frame)
{
    // The sizes must be compared before the base call, which replaces the old frame.
    bool resized = !CGSizeEqualToSize(frame.size, this->frame().size);
    UITableViewCell::setFrame(frame);
    if (resized)
        setNeedsLayout();
}
