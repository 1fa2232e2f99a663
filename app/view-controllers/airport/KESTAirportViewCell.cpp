/*
 * Draws one flight row of an airport's list: a 44-point line that is always there, and a larger
 * part below it with logo, aircraft, airports and a map button that is shown or hidden through
 * alpha. build() creates the views once per cell, and fillFromItemModeOpen then rewrites them for
 * each flight the cell is reused for. A fill sets the texts first, then places the direction
 * column and sizes the airport names, since both steps measure those texts. Logos arrive later
 * through a callback, and m_fillCount tells whether the cell still shows the flight that asked.
 * layoutSubviews places the direction column again whenever the row is laid out.
 */
#include "app/view-controllers/airport/KESTAirportViewCell.h"

#include "app/categories/UIImage+ProportionResize.h"
#include "app/core/KESTAirlineLogoFetcher.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "foundation/NSBundle.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <algorithm>

VX_REGISTER_CLASS(KESTAirportViewCell);

namespace {

Ref<UIColor> yellow()
{
    return UIColor::colorWithRedGreenBlueAlpha(247 / 255.0f, 208 / 255.0f, 2 / 255.0f, 1);
}

// Takes components from 0 to 255 and scales them to the 0 to 1 range that UIColor expects; the
// colour is opaque.
Ref<UIColor> rgb(int r, int g, int b)
{
    return UIColor::colorWithRedGreenBlueAlpha(r / 255.0f, g / 255.0f, b / 255.0f, 1);
}

// A text of the item, or "N/A" when it is missing, null or not text.
std::string textOr(const Value& item, const char* key, const std::string& fallback)
{
    const Value& value = item.objectForKey(key);
    if (value.isString())
        return value.string();
    // Numbers are accepted as well as text, so a terminal sent as the number 2 is shown and not
    // replaced by the fallback.
    if (value.isNumber())
        return value.stringValue();
    return fallback;
}

// The width of the other airport's column, and the room kept between its text and the status's.
constexpr CGFloat kDirectionWidth = 75;
constexpr CGFloat kDirectionGap = 6;
// The open row's airport names: both 16 points on their lines, or both shrunk in half-point
// steps until both fit, down to the 11 points of the titles above them; a name still too long for
// its line at 11 points takes two lines, which reach down into the room left above the next title
// (or the button). One size for both, so that a long name does not stand small beside a short
// one, and no name cut short.
constexpr CGFloat kNameSize = 16;
constexpr CGFloat kNameMinimumSize = 11;
constexpr CGFloat kNameHeight = 22;
constexpr CGFloat kNameTwoLinesHeight = 28;

// A missing image gives plain black, so the caller always has a colour to set.
Ref<UIColor> cellPatternNamed(const char* name)
{
    auto image = UIImage::imageNamed(name);
    return image ? UIColor::colorWithPatternImage(image) : UIColor::blackColor();
}

} // namespace

Ref<KESTAirportViewCell> KESTAirportViewCell::initWithStyleReuseIdentifier(
    UITableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = makeCell<KESTAirportViewCell>(style, reuseIdentifier);
    cell->build();
    return cell;
}

// Must run once, before the first fill, as the other methods use the views made here. Views are
// added from back to front: the two backgrounds come first so that the labels and the button lie
// over them.
void KESTAirportViewCell::build()
{
    // Positions are worked out for the width the cell has now; the autoresizing masks adapt them
    // when the row becomes wider or narrower.
    CGFloat w = frame().size.width;
    auto content = contentView();
    auto add = [&](const Ref<UIView>& view, UIViewAutoresizing mask) {
        view->setAutoresizingMask(mask);
        content->addSubview(view);
    };
    auto label = [&](CGRect frame, const std::string& text, const Ref<UIColor>& colour, CGFloat size) {
        auto view = UILabel::initWithFrame(frame);
        view->setBackgroundColor(UIColor::clearColor());
        view->setText(text);
        view->setTextColor(colour);
        view->setFont(UIFont::systemFontOfSize(size));
        return view;
    };
    const auto flexLR = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
    auto grey = rgb(123, 123, 123);

    m_cellBackground = UIView::initWithFrame(CGRectMake(0, 0, w, 44));
    m_cellBackground->setBackgroundColor(cellPatternNamed("airportCellBackground.png"));
    add(m_cellBackground, UIViewAutoresizingFlexibleWidth);
    // The open part covers 45 to 293, which leaves room below the button, whose lower edge is at
    // 226 + 44 = 270.
    m_extendedCellBackground = UIView::initWithFrame(CGRectMake(0, 45, w, 248));
    m_extendedCellBackground->setBackgroundColor(cellPatternNamed("airportCellExtendedBackground.png"));
    m_extendedCellBackground->setAlpha(0);
    add(m_extendedCellBackground, UIViewAutoresizingFlexibleWidth);
    m_flightNoLabel = label(CGRectMake(16, 14, 75, 16), NSString::uppercaseString("-"), yellow(), 18);
    m_flightNoLabel->setAdjustsFontSizeToFitWidth(true);
    add(m_flightNoLabel, UIViewAutoresizingFlexibleRightMargin);
    m_timeLabel = label(CGRectMake(110, 14, 75, 16), "00:00", yellow(), 18);
    add(m_timeLabel, flexLR);
    m_directionLabel = label(CGRectMake(186, 14, kDirectionWidth, 16), "-", yellow(), 18);
    // The column holds a code, but a service may send a longer text ("N/A", a name): it shrinks
    // to fit the room before the status, down to half its size, and is cut short past that.
    m_directionLabel->setAdjustsFontSizeToFitWidth(true);
    m_directionLabel->setMinimumScaleFactor(0.5f);
    // Keeps the column's left edge as a share of the free width beside it, for
    // placeDirectionColumn to use at other widths. For a cell 320 wide this is 186 / 245, about
    // 0.76. A cell no wider than the column gets 0, which avoids dividing by zero or a negative
    // number.
    m_directionLeadShare = w > kDirectionWidth ? 186 / (w - kDirectionWidth) : 0;
    add(m_directionLabel, flexLR);
    m_statusLabel = label(CGRectMake(w - 91, 14, 75, 16), "+00:00", yellow(), 18);
    m_statusLabel->setTextAlignment(NSTextAlignmentRight);
    // Status words longer than the column ("En Route", "Scheduled") shrink to fit it rather
    // than lose their end to an ellipsis.
    m_statusLabel->setAdjustsFontSizeToFitWidth(true);
    m_statusLabel->setMinimumScaleFactor(0.5f);
    add(m_statusLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_airlineLogo = UIImageView::initWithFrame(CGRectMake(16, 60, w - 120, 45));
    m_airlineLogo->setBackgroundColor(UIColor::clearColor());
    m_airlineLogo->setContentMode(UIViewContentModeScaleAspectFill);
    add(m_airlineLogo, UIViewAutoresizingNone);
    m_aircraftRegLabel = label(CGRectMake(w - 91, 60, 75, 16), "", UIColor::whiteColor(), 18);
    m_aircraftRegLabel->setAdjustsFontSizeToFitWidth(true);
    m_aircraftRegLabel->setTextAlignment(NSTextAlignmentRight);
    add(m_aircraftRegLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_callsignLabel = label(CGRectMake(w - 91, 90, 75, 16), "", UIColor::whiteColor(), 18);
    m_callsignLabel->setAdjustsFontSizeToFitWidth(true);
    m_callsignLabel->setTextAlignment(NSTextAlignmentRight);
    add(m_callsignLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_depAirportHeaderLabel = label(CGRectMake(16, 130, 210, 16), NSLocalizedString("Departs"), grey, 11);
    add(m_depAirportHeaderLabel, UIViewAutoresizingNone);
    m_depAirportNameLabel = label(CGRectMake(16, 148, 210, 22), "Unknown", UIColor::whiteColor(), 16);
    m_depAirportNameLabel->setAdjustsFontSizeToFitWidth(true);
    // 11 / 16 is about 0.69, the same lower limit that fitAirportNames uses. It holds until the
    // first fill, which sets the factor to 1.
    m_depAirportNameLabel->setMinimumScaleFactor(kNameMinimumSize / kNameSize);
    add(m_depAirportNameLabel, UIViewAutoresizingNone);
    m_depTerminalHeaderLabel = label(CGRectMake(241, 130, 50, 16), NSLocalizedString("Terminal"), grey, 11);
    add(m_depTerminalHeaderLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_depTerminalLabel = label(CGRectMake(241, 148, 45, 22), "-", UIColor::whiteColor(), 16);
    add(m_depTerminalLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_arrAirportHeaderLabel = label(CGRectMake(16, 176, 210, 16), NSLocalizedString("Arrives"), grey, 11);
    add(m_arrAirportHeaderLabel, UIViewAutoresizingNone);
    m_arrAirportNameLabel = label(CGRectMake(16, 194, 210, 22), "Unknown", UIColor::whiteColor(), 16);
    m_arrAirportNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_arrAirportNameLabel->setMinimumScaleFactor(kNameMinimumSize / kNameSize);
    add(m_arrAirportNameLabel, UIViewAutoresizingNone);
    m_arrTerminalHeaderLabel = label(CGRectMake(241, 176, 50, 16), NSLocalizedString("Terminal"), grey, 11);
    add(m_arrTerminalHeaderLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_arrTerminalLabel = label(CGRectMake(241, 194, 45, 22), "-", UIColor::whiteColor(), 16);
    add(m_arrTerminalLabel, UIViewAutoresizingFlexibleLeftMargin);
    m_actionButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_actionButton->setFrame(CGRectMake(16, 226, w - 32, 44));
    m_actionButton->setTitleForState(NSLocalizedString("View on map"), UIControlStateNormal);
    m_actionButton->titleLabel()->setFont(UIFont::systemFontOfSize(18));
    if (auto image = UIImage::imageNamed("airportViewMapButton.png")) {
        // The five points at the left and right ends keep their shape, and the part between them
        // stretches to the button's width.
        auto stretched = image->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 5, 0, 5));
        m_actionButton->setBackgroundImageForState(stretched, UIControlStateNormal);
        // The pressed state gets the same image, and the automatic darkening is turned off below,
        // so the background looks the same while it is touched.
        m_actionButton->setBackgroundImageForState(stretched, UIControlStateHighlighted);
    }
    m_actionButton->setAdjustsImageWhenHighlighted(false);
    add(m_actionButton, UIViewAutoresizingFlexibleWidth);
    m_dottedSeparatorView = UIImageView::initWithFrame(CGRectMake(16, 113, w - 32, 1));
    m_dottedSeparatorView->setBackgroundColor(cellPatternNamed("airportSeparatorBackground.png"));
    add(m_dottedSeparatorView, UIViewAutoresizingFlexibleWidth);
    m_separatorView = UIView::initWithFrame(CGRectMake(0, 22, frame().size.width, 1));
    m_separatorView->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.5f));
    add(m_separatorView, UIViewAutoresizingFlexibleWidth);
    setBackgroundColor(UIColor::blackColor());
    // A new row starts closed. The logo may keep its full alpha because it has neither an image
    // nor a background colour yet.
    for (const auto& view : secondSection()) {
        if (view != m_airlineLogo)
            view->setAlpha(0);
    }
}

void KESTAirportViewCell::layoutSubviews()
{
    // The base class goes first, so that the column is placed last and its frame is not
    // overwritten by the standard layout.
    UITableViewCell::layoutSubviews();
    placeDirectionColumn();
}

// Fits the direction label between its proportional left edge and the start of the status text. It
// depends on the row's width and on the status text, so it has to run after either of them
// changes.
void KESTAirportViewCell::placeDirectionColumn()
{
    // A layout pass may come before build() has made the labels.
    if (!m_directionLabel || !m_statusLabel)
        return;
    // The row's flexible margins keep the column's share of the room beside it whatever the
    // width; its right end stops short of the status text, which is right-aligned in its column.
    CGFloat room = contentView()->bounds().size.width;
    // With the share from a 320-point cell, a room of 320 gives 186 again, and a room of 480 gives
    // 186 / 245 * 405, about 307.
    CGFloat x = m_directionLeadShare * std::max<CGFloat>(0, room - kDirectionWidth);
    CGRect status = m_statusLabel->frame();
    // The measured width is capped at the column's own, because longer status text shrinks to fit
    // inside it.
    CGFloat statusText = std::min(status.size.width,
        m_statusLabel->textRectForBoundsLimitedToNumberOfLines(m_statusLabel->bounds(), 1).size.width);
    CGFloat statusStart = CGRectGetMaxX(status) - statusText;
    // In a 320-point row the status column ends at 304. Status text 40 wide starts at 264, leaving
    // 264 - 6 - 186 = 72 points; text that fills all 75 starts at 229 and leaves 37. The lower
    // bound of 0 prevents a negative width when there is no room at all.
    CGFloat width = std::clamp<CGFloat>(statusStart - kDirectionGap - x, 0, kDirectionWidth);
    CGRect frame = m_directionLabel->frame();
    m_directionLabel->setFrame(CGRectMake(x, frame.origin.y, width, frame.size.height));
}

// Lists the views that appear and vanish with the open part. A view added to that part in build()
// belongs here too, or it would stay visible over a closed row.
std::vector<Ref<UIView>> KESTAirportViewCell::secondSection() const
{
    return { m_airlineLogo, m_callsignLabel, m_aircraftRegLabel, m_depAirportHeaderLabel, m_depAirportNameLabel,
        m_arrAirportHeaderLabel, m_arrAirportNameLabel, m_depTerminalHeaderLabel, m_depTerminalLabel,
        m_arrTerminalHeaderLabel, m_arrTerminalLabel, m_dottedSeparatorView, m_actionButton, m_extendedCellBackground };
}

// Changes the alpha values and m_isExtended, not the row's height, which the table has to adjust
// itself.
void KESTAirportViewCell::showExtendedSectionDuration(bool shown, float duration)
{
    m_isExtended = shown;
    float end = shown ? 1 : 0;
    auto views = secondSection();
    if (duration > 0) {
        // The views are first set to the opposite end, so that the fade runs its full course
        // whatever alpha they had: from 0 to 1 on opening, from 1 to 0 on closing.
        for (const auto& view : views)
            view->setAlpha(1 - end);
        // The list is captured by value, because the local one may be gone by the time the block
        // runs.
        UIView::animateWithDuration(duration, [views, end] {
            for (const auto& view : views)
                view->setAlpha(end);
        });
    } else {
        for (const auto& view : views)
            view->setAlpha(end);
    }
    setNeedsDisplay();
}

// Picks the colour of the status text: 0 is blue, 1 is red, 2 and 3 share green, and a number
// outside that range gets the same yellow as a missing status.
Ref<UIColor> KESTAirportViewCell::statusColorFor(const Value& status)
{
    // A missing status is no class at all: yellow, not the blue of class 0.
    if (status.isNilOrNull())
        return yellow();
    switch (status.intValue()) {
    case 0:
        return rgb(31, 149, 217);
    case 1:
        return rgb(217, 31, 31);
    case 2:
    case 3:
        return rgb(140, 200, 35);
    default:
        return yellow();
    }
}

void KESTAirportViewCell::fillFromItemModeOpen(
    const Value& item, const std::string& mode, bool open, const Ref<NSOperationQueue>& queue)
{
    // With a duration of 0 the state changes at once, so a reused cell does not fade out of the
    // previous flight's state.
    showExtendedSectionDuration(open, 0);
    std::string na = "N/A";
    std::string depApt = textOr(item, "legDepApt", na), arrApt = textOr(item, "legArrApt", na);
    std::string depTrm = textOr(item, "legDepTrm", na), arrTrm = textOr(item, "legArrTrm", na);
    std::string arrTim = textOr(item, "legArrTim", na);
    // Counted for closed rows too, so that a logo requested by an earlier fill is recognised as
    // late. If fill 7 asks for a logo and the cell is refilled as 8 before it comes, the callback
    // sees 7 against 8 and drops the image.
    uint64_t fill = ++m_fillCount;
    m_flightNoLabel->setText(textOr(item, "fltno", na));
    m_callsignLabel->setText(textOr(item, "callsign", na));
    m_aircraftRegLabel->setText(textOr(item, "reg", na));
    m_timeLabel->setText(arrTim);
    // Shows the airport at the other end of the flight: where it comes from in the "arr" list,
    // where it goes to in any other mode.
    m_directionLabel->setText(mode == "arr" ? depApt : arrApt);
    m_statusLabel->setText(textOr(item, "flightETAV2", na));
    m_statusLabel->setAlpha(1);
    // The plain values from the item go in first; an open row replaces them below when a full name
    // is found, and keeps them when none is.
    m_depAirportNameLabel->setText(depApt);
    m_arrAirportNameLabel->setText(arrApt);
    m_depTerminalLabel->setText(depTrm);
    m_arrTerminalLabel->setText(arrTrm);
    if (open) {
        // The aircraft may not be among the live ones. The airline code is then empty, and the row
        // goes on with that.
        auto plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX(textOr(item, "adshex", ""));
        std::string airline = plane ? plane->airlineICAO().value_or("") : std::string();
        m_lastLogoAirlineCode = airline;
        // A reused row does not keep another airline's logo, whether or not this one comes.
        if (m_shownLogoAirlineCode != airline) {
            m_airlineLogo->setImage(nullptr);
            m_airlineLogo->setBackgroundColor(UIColor::clearColor());
            // No value means that no logo is showing, which differs from an empty airline code, so
            // the next open fill starts from a cleared view as well.
            m_shownLogoAirlineCode = std::nullopt;
        }
        // Without a queue no logo is requested, but one already showing for the same airline
        // stays.
        if (queue) {
            Weak<KESTAirportViewCell> weak = self<KESTAirportViewCell>();
            KESTAirlineLogoFetcher::sharedInstance()->fetchLogo(
                airline, KESTAirlineLogoFetcher::LogoSize::Full, [weak, fill, airline](const Ref<UIImage>& image) {
                    auto cell = weak.lock();
                    if (!cell || cell->m_fillCount != fill)
                        return;
                    // Recorded when the image arrives, not when it is requested, so the code
                    // describes what is really on screen.
                    cell->m_shownLogoAirlineCode = airline;
                    CGSize box = cell->m_airlineLogo->bounds().size;
                    cell->m_airlineLogo->setBackgroundColor(UIColor::whiteColor());
                    // Scaled to twice the view's size in each direction: a cell built 320 wide has
                    // a logo view of 200 by 45, so the target is 400 by 90.
                    cell->m_airlineLogo->setImage(UIImage_ProportionResize::imageByScalingProportionallyToSize(
                        image, CGSizeMake(box.width * 2, box.height * 2)));
                });
        }
        auto data = KESTFlightDataManager::sharedInstance();
        if (auto names = data->getAirportFullNameArray(arrApt))
            m_arrAirportNameLabel->setText((*names)[0]);
        if (auto names = data->getAirportFullNameArray(depApt))
            m_depAirportNameLabel->setText((*names)[0]);
    }
    m_statusLabel->setTextColor(statusColorFor(item.objectForKey("flightStatusV2")));
    // The new status text may be wider or narrower than the last, so the column is placed now and
    // does not wait for a layout pass.
    placeDirectionColumn();
    // Comes last because it measures the final names. The name labels keep a fixed width, so a
    // change of the row's width does not call for another fit.
    fitAirportNames();
}

// Finds one font size for both airport names, then sets lines, font and height on each label.
// Every property it changes is set on each call, so nothing remains from a previous flight.
void KESTAirportViewCell::fitAirportNames()
{
    const Ref<UILabel> names[] = { m_depAirportNameLabel, m_arrAirportNameLabel };
    // True when both names fit on one line at this size; a single name that is too wide is enough
    // to reject it.
    auto fitsAt = [&](CGFloat size) {
        auto font = UIFont::systemFontOfSize(size);
        for (const auto& label : names) {
            CGFloat width = NSString_Drawing::sizeWithAttributes(
                label->text(), Value::dictionary({ { NSFontAttributeName, Value::object(font) } }))
                                .width;
            if (width > label->frame().size.width)
                return false;
        }
        return true;
    };
    // Half-point steps are exact in floating point, so the loop ends on 11 precisely. A name 240
    // wide at 16 points in a 210-point label, with width in proportion to size, is still about 217
    // at 14.5 and stops at 14.
    CGFloat size = kNameSize;
    while (size > kNameMinimumSize && !fitsAt(size))
        size -= 0.5f;
    auto font = UIFont::systemFontOfSize(size);
    for (const auto& label : names) {
        // Both fit on one line at this size, unless it is the smallest, where a name too long
        // for one line takes two, whole.
        CGFloat width = NSString_Drawing::sizeWithAttributes(
            label->text(), Value::dictionary({ { NSFontAttributeName, Value::object(font) } }))
                            .width;
        bool twoLines = width > label->frame().size.width;
        // A factor of 1 stops the label from shrinking its text by itself, which would break the
        // common size.
        label->setMinimumScaleFactor(1);
        label->setNumberOfLines(twoLines ? 2 : 1);
        label->setLineBreakMode(twoLines ? NSLineBreakByWordWrapping : NSLineBreakByTruncatingTail);
        label->setFont(font);
        CGRect frame = label->frame();
        // A two-line departure name runs from 148 to 176, right up to the arrival title, and a
        // two-line arrival name from 194 to 222, just above the button at 226. Setting 22 again
        // matters for a reused cell whose last name took two lines.
        frame.size.height = twoLines ? kNameTwoLinesHeight : kNameHeight;
        label->setFrame(frame);
    }
}
