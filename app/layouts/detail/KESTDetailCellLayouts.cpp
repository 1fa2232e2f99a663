// The layouts of the detail tabs' cells: 320 points wide (the popover's width), labels in
// columns from x 16, resizing with the row.
#include "app/view-controllers/detail/KESTAircraftImageViewCell.h"
#include "app/view-controllers/detail/KESTAircraftOverviewViewCell.h"
#include "app/view-controllers/detail/KESTFlightCapacityViewCell.h"
#include "app/view-controllers/detail/KESTFlightCodeshareViewCell.h"
#include "app/view-controllers/detail/KESTFlightDaysOfOperationViewCell.h"
#include "app/view-controllers/detail/KESTFlightScheduledViewCell.h"
#include "app/view-controllers/detail/KESTFlightServiceTypeViewCell.h"
#include "app/view-controllers/detail/KESTGeneralOverviewViewCell.h"
#include "app/view-controllers/detail/KESTPlaneHeaderViewCell.h"
#include "app/view-controllers/detail/KESTSingleColumnViewCell.h"
#include "app/view-controllers/detail/KESTSparkLineViewCell.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/gallery/KESTNoImageWarningView.h"
#include "app/widgets/KESTGradientView.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINib.h"

namespace {

// Frames below are worked out against this width; the autoresizing masks then adapt them when the
// row gets its real width.
constexpr CGFloat kDetailCellWidth = 320;

// Gives the cell and its content view the same design size before a subview is added. Autoresizing
// works from the change in the superview's size, so margins and widths only come out right if the
// content view starts at the size the frames were drawn for. The name becomes the reuse
// identifier.
template <typename Cell> Ref<Cell> makeCell(const char* name, CGFloat height)
{
    auto cell = Cell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, name);
    cell->setFrame(CGRectMake(0, 0, kDetailCellWidth, height));
    cell->contentView()->setFrame(CGRectMake(0, 0, kDetailCellWidth, height));
    return cell;
}

// Adds the label to the content view straight away, so the order of calls is also the stacking
// order. A null colour means black, and with the default mask the label keeps its size and its
// place from the top left. The text is left to the caller.
Ref<UILabel> label(const Ref<UITableViewCell>& cell, CGRect frame, UIViewAutoresizing mask = UIViewAutoresizingNone,
    const Ref<UIColor>& colour = nullptr)
{
    auto view = UILabel::initWithFrame(frame);
    view->setBackgroundColor(UIColor::clearColor());
    view->setTextColor(colour ? colour : UIColor::blackColor());
    view->setAutoresizingMask(mask);
    cell->contentView()->addSubview(view);
    return view;
}

Ref<UIColor> headerGrey()
{
    // Components run from 0 to 1, hence the division; the f suffix also keeps it from being an
    // integer division, which would give 0 for each channel.
    return UIColor::colorWithRedGreenBlueAlpha(90 / 255.0f, 90 / 255.0f, 96 / 255.0f, 1);
}

// A header over a value, at column x of the given width, anchored to the bottom of the row.
std::pair<Ref<UILabel>, Ref<UILabel>> column(
    const Ref<UITableViewCell>& cell, CGFloat x, CGFloat width, CGFloat top, UIViewAutoresizing extra)
{
    // The pair takes 44 points: a 20-point header, a gap of 2 and a 22-point value. With top 71
    // the header spans 71 to 91 and the value 93 to 115, which leaves 11 points below it in a
    // 126-point row. Both labels get the same mask, so they move together.
    auto header = label(cell, CGRectMake(x, top, width, 20), extra, headerGrey());
    auto value = label(cell, CGRectMake(x, top + 22, width, 22), extra);
    return { header, value };
}

// Stacks the header from back to front: gradient, photo, dimmer, warning, labels, gallery icon,
// button. Later subviews are drawn over earlier ones, so changing the order of the addSubview
// calls changes what covers what.
std::vector<Value> buildPlaneHeader(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTPlaneHeaderViewCell>("KESTPlaneHeaderViewCell", 135);
    auto content = cell->contentView();
    const UIViewAutoresizing fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    auto gradient = KESTGradientView::initWithFrame(CGRectMake(0, 0, kDetailCellWidth, 135));
    gradient->setAutoresizingMask(fill);
    content->addSubview(gradient);
    auto photo = UIImageView::initWithFrame(CGRectMake(0, 0, kDetailCellWidth, 135));
    // Aspect fill scales the photo until it covers the frame, so one side can stick out; clipping
    // keeps it from being drawn over the neighbouring rows.
    photo->setContentMode(UIViewContentModeScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->setAutoresizingMask(fill);
    content->addSubview(photo);
    // The strip covers 87 to 135, flush with the bottom of the row. The flexible top margin keeps
    // it there with its height unchanged when the row grows, and the two labels and the icon on it
    // use the same margin so that they move along with it.
    auto dimmer = UIView::initWithFrame(CGRectMake(0, 87, kDetailCellWidth, 48));
    dimmer->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.45f));
    dimmer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    content->addSubview(dimmer);
    auto warning = KESTNoImageWarningView::viewFromNib();
    // A missing warning view is tolerated here: it is simply not placed, and setNoImageView below
    // then receives the null reference.
    if (warning) {
        // Starts at the left edge and is 304 wide, which leaves 16 points free on the right; the
        // flexible width keeps that margin in a wider row.
        warning->setFrame(CGRectMake(0, 10, kDetailCellWidth - 16, 36));
        warning->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content->addSubview(warning);
    }
    auto aircraft = label(cell, CGRectMake(16, 90, kDetailCellWidth - 32, 22),
        UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, UIColor::whiteColor());
    aircraft->setText("");
    auto timestamp = label(cell, CGRectMake(16, 112, kDetailCellWidth - 32, 18),
        UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, UIColor::whiteColor());
    auto galleryIcon = UIImageView::initWithImage(UIImage::imageNamed("galleryIcon"));
    // Spans 276 to 304 across, so it ends 16 points from the right edge, and 96 to 124 down,
    // inside the dimmed strip. The flexible left margin holds it to the right side.
    galleryIcon->setFrame(CGRectMake(kDetailCellWidth - 44, 96, 28, 28));
    galleryIcon->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    content->addSubview(galleryIcon);
    // A custom button draws no look of its own. Added last and as large as the row, it lies above
    // everything else, so a tap anywhere on the header reaches it.
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, kDetailCellWidth, 135));
    button->setAutoresizingMask(fill);
    content->addSubview(button);
    cell->setGradientView(gradient);
    cell->setPlaneImageView(photo);
    cell->setDimmerView(dimmer);
    cell->setNoImageView(warning);
    cell->setAircraftLabel(aircraft);
    cell->setUpdateTimestampLabel(timestamp);
    cell->setGalleryImageView(galleryIcon);
    cell->setGalleryButton(button);
    // UIKit sends awakeFromNib once the outlets are connected. This code takes the nib's place, so
    // it makes the call itself, and only after the setters, so that the cell finds its views
    // there.
    cell->awakeFromNib();
    // The result lists the top-level objects, as loading a nib would; here that is the cell alone.
    return { Value(cell) };
}

std::vector<Value> buildGeneralOverview(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTGeneralOverviewViewCell>("KESTGeneralOverviewViewCell", 126);
    auto logo = UIImageView::initWithFrame(CGRectMake(16, 8, kDetailCellWidth - 32, 52));
    logo->setContentMode(UIViewContentModeScaleAspectFit);
    // The logo is held to the top by its flexible bottom margin, while the columns below are held
    // to the bottom by a flexible top margin. In a taller row the extra height opens up between
    // them, beyond the 11 points from 60 to 71.
    logo->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    cell->contentView()->addSubview(logo);
    cell->setAirlineImageView(logo);
    const UIViewAutoresizing bottom = UIViewAutoresizingFlexibleTopMargin;
    // Three columns of 95 points with 6 between them: 16 to 111, 117 to 212 and 218 to 313. The
    // mask has no flexible width, so in a wider row they keep these positions and the extra space
    // stays on the right.
    auto flight = column(cell, 16, 95, 71, bottom);
    auto callsign = column(cell, 117, 95, 71, bottom);
    auto reg = column(cell, 218, 95, 71, bottom);
    cell->setFlightNoHeaderLabel(flight.first);
    cell->setFlightNoValueLabel(flight.second);
    cell->setCallsignHeaderLabel(callsign.first);
    cell->setCallsignValueLabel(callsign.second);
    cell->setRegHeaderLabel(reg.first);
    cell->setRegValueLabel(reg.second);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildThreeColumn(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTThreeColumnViewCell>("KESTThreeColumnViewCell", 63);
    // The same three columns as in the general overview, but starting at 8 and without a mask, so
    // they stay at the top left whatever size the row gets. The values end at 52, 11 points above
    // the bottom of the 63-point row.
    auto one = column(cell, 16, 95, 8, UIViewAutoresizingNone);
    auto two = column(cell, 117, 95, 8, UIViewAutoresizingNone);
    auto three = column(cell, 218, 95, 8, UIViewAutoresizingNone);
    cell->setCol1HeaderLabel(one.first);
    cell->setCol1ValueLabel(one.second);
    cell->setCol2HeaderLabel(two.first);
    cell->setCol2ValueLabel(two.second);
    cell->setCol3HeaderLabel(three.first);
    cell->setCol3ValueLabel(three.second);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildSingleColumn(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTSingleColumnViewCell>("KESTSingleColumnViewCell", 63);
    auto header
        = label(cell, CGRectMake(16, 8, kDetailCellWidth - 32, 20), UIViewAutoresizingFlexibleWidth, headerGrey());
    // Only the value has a flexible height: in a taller row it takes all the extra space while the
    // header stays 20 points high. It ends at 55, and the 8 points below it are kept as the row
    // grows.
    auto value = label(cell, CGRectMake(16, 30, kDetailCellWidth - 32, 25),
        UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cell->setHeaderLabel(header);
    cell->setValueLabel(value);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildAircraftOverview(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTAircraftOverviewViewCell>("KESTAircraftOverviewViewCell", 126);
    auto logo = UIImageView::initWithFrame(CGRectMake(16, 8, kDetailCellWidth - 32, 52));
    logo->setContentMode(UIViewContentModeScaleAspectFit);
    logo->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    cell->contentView()->addSubview(logo);
    const UIViewAutoresizing bottom = UIViewAutoresizingFlexibleTopMargin;
    // The width comes from the cell's own constant instead of a number written here, so cell code
    // that measures the name with kNameMargins works with the same width as this label.
    auto name = label(cell, CGRectMake(16, 71, kDetailCellWidth - KESTAircraftOverviewViewCell::kNameMargins, 22),
        bottom | UIViewAutoresizingFlexibleWidth);
    // A name too wide for its line wraps onto a second one, which the cell makes room for.
    name->setNumberOfLines(2);
    auto details = label(
        cell, CGRectMake(16, 95, kDetailCellWidth - 32, 20), bottom | UIViewAutoresizingFlexibleWidth, headerGrey());
    // The engines and the age in one line: a long description shrinks to fit a narrow view.
    details->setAdjustsFontSizeToFitWidth(true);
    // The font may shrink to three quarters of its size, for example from 16 to 12 points; text
    // that is still too long is then truncated.
    details->setMinimumScaleFactor(0.75f);
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    // Spans 224 to 304 across, level with the name and ending above the details line at 95. The
    // margins to the right and bottom are fixed, so the button stays in the right-hand corner of a
    // resized row.
    button->setFrame(CGRectMake(kDetailCellWidth - 96, 68, 80, 26));
    button->setAutoresizingMask(bottom | UIViewAutoresizingFlexibleLeftMargin);
    cell->contentView()->addSubview(button);
    cell->setAirlineImageView(logo);
    cell->setAircraftNameLabel(name);
    cell->setAircraftDetailsLabel(details);
    cell->setHistoryButton(button);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildAircraftImage(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTAircraftImageViewCell>("KESTAircraftImageViewCell", 135);
    // Leaves 16 points at the sides and 20 above and below in the 135-point row. Without a mask
    // the picture keeps this size when the row changes.
    auto picture = UIImageView::initWithFrame(CGRectMake(16, 20, kDetailCellWidth - 32, 95));
    cell->contentView()->addSubview(picture);
    cell->setPlaneImageView(picture);
    cell->awakeFromNib();
    return { Value(cell) };
}

// Shared frame for the cells with two header and value pairs. The setter receives the cell and
// both pairs, where first is the header and second the value, and stores them in that cell's own
// fields. It must run before awakeFromNib, so that the labels are in place by then.
template <typename Cell, typename Setter> std::vector<Value> twoColumns(const char* name, Setter set)
{
    auto cell = makeCell<Cell>(name, 61);
    // Two columns of 140 points, 16 to 156 and 164 to 304: a gap of 8 in the middle and 16 points
    // free at each side of a 320-point row.
    auto left = column(cell, 16, 140, 8, UIViewAutoresizingNone);
    auto right = column(cell, 164, 140, 8, UIViewAutoresizingNone);
    set(cell, left, right);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildScheduled(const Ref<NSObject>&, const Value&)
{
    // The cell type has to be named, since it cannot be deduced from the arguments; the setter's
    // type can. The lambda takes auto references, so it needs no mention of the pair type that
    // column returns.
    return twoColumns<KESTFlightScheduledViewCell>("KESTFlightScheduledViewCell", [](auto& cell, auto& l, auto& r) {
        cell->setScheduledArrivalDayHeaderLabel(l.first);
        cell->setScheduledArrivalDayValueLabel(l.second);
        cell->setElapsedJourneyTimeHeaderLabel(r.first);
        cell->setElapsedJourneyTimeValueLabel(r.second);
    });
}

std::vector<Value> buildCapacity(const Ref<NSObject>&, const Value&)
{
    return twoColumns<KESTFlightCapacityViewCell>("KESTFlightCapacityViewCell", [](auto& cell, auto& l, auto& r) {
        cell->setFreightCapacityHeaderLabel(l.first);
        cell->setFreightCapacityValueLabel(l.second);
        cell->setFreightClassesHeaderLabel(r.first);
        cell->setFreightClassesValueLabel(r.second);
    });
}

std::vector<Value> buildServiceType(const Ref<NSObject>&, const Value&)
{
    return twoColumns<KESTFlightServiceTypeViewCell>("KESTFlightServiceTypeViewCell", [](auto& cell, auto& l, auto& r) {
        cell->setServiceTypeHeaderLabel(l.first);
        cell->setServiceTypeValueLabel(l.second);
        cell->setTotalSeatsHeaderLabel(r.first);
        cell->setTotalSeatsValueLabel(r.second);
    });
}

std::vector<Value> buildDaysOfOperation(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTFlightDaysOfOperationViewCell>("KESTFlightDaysOfOperationViewCell", 88);
    cell->setTitleLabel(
        label(cell, CGRectMake(16, 8, kDetailCellWidth - 32, 20), UIViewAutoresizingFlexibleWidth, headerGrey()));
    std::vector<Ref<UILabel>> labels;
    std::vector<Ref<UIImageView>> images;
    for (int day = 0; day < 7; ++day) {
        // Seven steps of 41 points: Monday starts at 16 and Sunday at 16 + 6 * 41 = 262, where its
        // 40-point label ends at 302. The 24-point image begins 8 points further in, which centres
        // it over the label.
        CGFloat x = 16 + day * 41;
        // Each day starts with the inactive picture.
        auto image = UIImageView::initWithImage(UIImage::imageNamed("daysOfOperationInactive"));
        image->setFrame(CGRectMake(x + 8, 32, 24, 24));
        cell->contentView()->addSubview(image);
        images.push_back(image);
        auto name = label(cell, CGRectMake(x, 60, 40, 18), UIViewAutoresizingNone, UIColor::grayColor());
        name->setTextAlignment(NSTextAlignmentCenter);
        labels.push_back(name);
    }
    // Both vectors run from Monday at index 0 to Sunday at index 6. The fixed indexes here and
    // below depend on the loop making exactly seven of each in that order.
    cell->setMondayLabel(labels[0]);
    cell->setTuesdayLabel(labels[1]);
    cell->setWednesdayLabel(labels[2]);
    cell->setThursdayLabel(labels[3]);
    cell->setFridayLabel(labels[4]);
    cell->setSaturdayLabel(labels[5]);
    cell->setSundayLabel(labels[6]);
    cell->setMondayImageView(images[0]);
    cell->setTuesdayImageView(images[1]);
    cell->setWednesdayImageView(images[2]);
    cell->setThursdayImageView(images[3]);
    cell->setFridayImageView(images[4]);
    cell->setSaturdayImageView(images[5]);
    cell->setSundayImageView(images[6]);
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildCodeshare(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTFlightCodeshareViewCell>("KESTFlightCodeshareViewCell", 202);
    cell->setCodeshareDescriptionLabel(
        label(cell, CGRectMake(16, 8, kDetailCellWidth - 32, 20), UIViewAutoresizingFlexibleWidth, headerGrey()));
    std::vector<Ref<UILabel>> labels;
    // Fills a grid of three across, row by row. Label 4, for example, is in column 4 % 3 = 1 and
    // row 4 / 3 = 1, so it sits at x 112, y 66. The count comes from the cell, but the height of
    // 202 is fixed: a fifth row ends at 192 and still fits, a sixth would end at 226, so more than
    // 15 labels need a taller row.
    for (int i = 0; i < KESTFlightCodeshareViewCell::kLabelCount; ++i)
        labels.push_back(label(cell, CGRectMake(16 + (i % 3) * 96, 32 + (i / 3) * 34, 90, 24)));
    // The vector is moved into the call, so labels must not be used after this line.
    cell->setCodeshareLabels(std::move(labels));
    cell->awakeFromNib();
    return { Value(cell) };
}

std::vector<Value> buildSparkLine(const Ref<NSObject>&, const Value&)
{
    auto cell = makeCell<KESTSparkLineViewCell>("KESTSparkLineViewCell", 61);
    cell->setDescriptionLabel(label(cell, CGRectMake(16, 8, 110, 20), UIViewAutoresizingNone, headerGrey()));
    cell->setValueLabel(label(cell, CGRectMake(16, 30, 110, 22)));
    // Spans 130 to 304 and the full height of the row. The texts on the left end at 126 and have a
    // fixed width, so a wider row gives all its extra width to this container.
    auto container = UIView::initWithFrame(CGRectMake(130, 0, kDetailCellWidth - 146, 61));
    container->setBackgroundColor(UIColor::clearColor());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cell->contentView()->addSubview(container);
    cell->setSparkLineContainerView(container);
    cell->awakeFromNib();
    return { Value(cell) };
}

} // namespace

// Each builder is registered under the same string that it gives its cell as reuse identifier, so
// a renamed cell needs both changed. The builders sit in an unnamed namespace and can only be
// named in this file, which is why they are registered here.
VX_REGISTER_LAYOUT("KESTPlaneHeaderViewCell", buildPlaneHeader);
VX_REGISTER_LAYOUT("KESTGeneralOverviewViewCell", buildGeneralOverview);
VX_REGISTER_LAYOUT("KESTThreeColumnViewCell", buildThreeColumn);
VX_REGISTER_LAYOUT("KESTSingleColumnViewCell", buildSingleColumn);
VX_REGISTER_LAYOUT("KESTAircraftOverviewViewCell", buildAircraftOverview);
VX_REGISTER_LAYOUT("KESTAircraftImageViewCell", buildAircraftImage);
VX_REGISTER_LAYOUT("KESTFlightScheduledViewCell", buildScheduled);
VX_REGISTER_LAYOUT("KESTFlightCapacityViewCell", buildCapacity);
VX_REGISTER_LAYOUT("KESTFlightServiceTypeViewCell", buildServiceType);
VX_REGISTER_LAYOUT("KESTFlightDaysOfOperationViewCell", buildDaysOfOperation);
VX_REGISTER_LAYOUT("KESTFlightCodeshareViewCell", buildCodeshare);
VX_REGISTER_LAYOUT("KESTSparkLineViewCell", buildSparkLine);
