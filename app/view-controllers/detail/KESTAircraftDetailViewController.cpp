/*
 * Fills the aircraft tab of the detail screen with a picture, an overview with a history button,
 * and rows of aircraft fields. The tab keeps no flight data of its own: it asks detailVC() each
 * time, which may give null, and reads the plane, the "aircraft" record and the aircraftData list
 * from there. recordField and aircraftName turn missing data into empty results that the row code
 * can replace or show blank. The height and cell methods both choose by row number, so a change to
 * the order of rows has to be made in both.
 */
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"

#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/detail/KESTAircraftImageViewCell.h"
#include "app/view-controllers/detail/KESTAircraftOverviewViewCell.h"
#include "app/view-controllers/detail/KESTDetailCellStyle.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTSingleColumnViewCell.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINib.h"

VX_REGISTER_CLASS(KESTAircraftDetailViewController);

Ref<KESTAircraftDetailViewController> KESTAircraftDetailViewController::initWithStyle(UITableViewStyle style)
{
    auto tab = makeDetailTab<KESTAircraftDetailViewController>(style);
    tab->installTabBarItem("Aircraft", "aircraftTabInactive", "aircraftTabActive");
    return tab;
}

void KESTAircraftDetailViewController::viewDidLoad()
{
    KESTDetailBaseViewController::viewDidLoad();
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // The layout name doubles as the reuse identifier, so each string here must match the one the
    // cell method dequeues with.
    for (const char* nib : { "KESTAircraftOverviewViewCell", "KESTAircraftImageViewCell", "KESTThreeColumnViewCell",
             "KESTSingleColumnViewCell" })
        tableView()->registerNibForCellReuseIdentifier(UINib::nibWithNibNameBundle(nib, nullptr), nib);
}

void KESTAircraftDetailViewController::viewDidAppear(bool animated)
{
    KESTDetailBaseViewController::viewDidAppear(animated);
    auto detail = detailVC();
    // The title goes on the detail screen rather than on this tab, and it is left as it was when
    // no plane is known.
    if (detail && detail->plane())
        detail->setTitle(NSString::stringWithFormat("%@ - %@", detail->plane()->reg(), detail->plane()->type()));
}

void KESTAircraftDetailViewController::showHistory()
{
    auto detail = detailVC();
    auto navigation = navigationController();
    // The push needs a navigation controller, and the history screen needs the plane's ADSHEX;
    // when either is lacking the tap does nothing.
    if (!detail || !detail->plane() || !navigation)
        return;
    navigation->pushViewControllerAnimated(KESTHistoryViewController::initWithADSHEX(detail->plane()->adshex()), true);
}

// Looks up one text field of the "aircraft" record. No detail screen, a record that is not a
// dictionary, a value that is not a string and an empty string all give nullopt, so callers need
// just one fallback.
std::optional<std::string> KESTAircraftDetailViewController::recordField(const char* key) const
{
    auto detail = detailVC();
    if (!detail)
        return std::nullopt;
    const Value& record = detail->metadata().objectForKey("aircraft");
    if (!record.isDictionary())
        return std::nullopt;
    const Value& field = record.objectForKey(key);
    if (!field.isString() || field.string().empty())
        return std::nullopt;
    return field.string();
}

// Joins the first two entries, but only when the list has at least three, the same condition under
// which the overview cell sets its labels. A shorter list gives an empty name, which the height
// calculation then receives too.
std::string KESTAircraftDetailViewController::aircraftName() const
{
    auto detail = detailVC();
    if (!detail || detail->aircraftData().size() < 3)
        return std::string();
    return NSString::stringWithFormat("%@ %@", detail->aircraftData()[0], detail->aircraftData()[1]);
}

std::optional<CGFloat> KESTAircraftDetailViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    switch (indexPath->row()) {
    case 0:
        return 135;
    // The base height is 63 points, or 126 with a manufacturer image, plus what extraNameHeight
    // adds for the name at the table's present width. The name has to be the same text the cell
    // displays, so both places call aircraftName.
    case 1: {
        auto detail = detailVC();
        CGFloat height = detail && detail->manufacturerImage() ? 126 : 63;
        return height + KESTAircraftOverviewViewCell::extraNameHeight(aircraftName(), table->bounds().size.width);
    }
    default:
        return 63;
    }
}

Ref<UITableViewCell> KESTAircraftDetailViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto detail = detailVC();
    auto plane = detail ? detail->plane() : nullptr;
    int32_t row = indexPath->row();
    auto formatter = KESTFlightDataManager::sharedInstance();
    std::string na = NSLocalizedString("N/A");
    // The date and plain helpers both fall back to "N/A" for a missing field, so the formatter is
    // called only with text that is not empty.
    auto date = [&](const char* key) {
        auto text = recordField(key);
        return text ? formatter->formattedDateWithString(*text) : na;
    };
    auto plain = [&](const char* key) { return recordField(key).value_or(na); };
    // Even rows are shaded, so of the rows that use this colour 2, 4 and 6 are shaded, while 3 and
    // 5 are white.
    auto background = row % 2 == 0 ? KESTDetailCellStyle::shadedRowColor() : UIColor::whiteColor();

    if (row == 0) {
        auto cell = std::dynamic_pointer_cast<KESTAircraftImageViewCell>(
            table->dequeueReusableCellWithIdentifierForIndexPath("KESTAircraftImageViewCell", indexPath));
        if (!cell)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->planeImageView()->setImage(detail ? detail->aircraftTechnicalImage() : nullptr);
        return cell;
    }
    if (row == 1) {
        auto cell = std::dynamic_pointer_cast<KESTAircraftOverviewViewCell>(
            table->dequeueReusableCellWithIdentifierForIndexPath("KESTAircraftOverviewViewCell", indexPath));
        if (!cell || !detail)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundColor(UIColor::whiteColor());
        // The cell's airline image view carries the manufacturer's image here, the same image that
        // doubles the base height of this row.
        cell->airlineImageView()->setImage(detail->manufacturerImage());
        Weak<KESTAircraftDetailViewController> weak = self<KESTAircraftDetailViewController>();
        // A reused cell may still carry this action from an earlier pass. Removing it first keeps
        // one tap from pushing the history screen twice.
        cell->historyButton()->removeTargetActionForControlEvents(
            self<NSObject>(), "showHistory", UIControlEventTouchUpInside);
        cell->historyButton()->addTargetActionForControlEvents(
            self<NSObject>(), "showHistory",
            [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
                if (auto tab = weak.lock())
                    tab->showHistory();
            },
            UIControlEventTouchUpInside);
        const auto& aircraft = detail->aircraftData();
        // Entries 0 and 1 make the name and entry 2 opens the details line, so all three must be
        // present. A missing "ff" date reaches the age formatter as an empty string.
        if (aircraft.size() >= 3) {
            cell->aircraftNameLabel()->setText(aircraftName());
            // A name's second line moves the labels under it.
            cell->setNeedsLayout();
            cell->aircraftDetailsLabel()->setText(NSString::stringWithFormat(
                "%@ %@", aircraft[2], formatter->ageOfAircraftSinceDate(recordField("ff").value_or(""))));
        }
        return cell;
    }
    // Rows 2 to 4 share one layout: each branch fills the columns array, and a single loop then
    // copies it into the labels.
    if (row <= 4) {
        auto cell = std::dynamic_pointer_cast<KESTThreeColumnViewCell>(
            table->dequeueReusableCellWithIdentifierForIndexPath("KESTThreeColumnViewCell", indexPath));
        if (!cell)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundColor(background);
        struct Column {
            std::string header, value;
        };
        Column columns[3];
        if (row == 2) {
            columns[0] = { "First Flight", date("ff") };
            columns[1] = { "Registered", date("REGON") };
            columns[2] = { "Rollout", date("rollout") };
        } else if (row == 3) {
            columns[0] = { "Con. No.", plain("Con No") };
            columns[1] = { "Line No.", plain("Line No") };
            columns[2] = { "Series", plain("Series") };
        } else {
            // The registration "z.NO-REG" is shown as "N/A". With no plane at all, Reg and ADSHEX
            // stay blank instead.
            std::string reg = plane ? plane->reg() : "";
            columns[0] = { "Delivered", date("dd") };
            columns[1] = { "Reg", reg == "z.NO-REG" ? na : reg };
            columns[2] = { "ADSHEX", plane ? plane->adshex() : "" };
        }
        // These arrays run parallel to columns, so index i pairs a header and a value with their
        // labels. Taking the addresses works because the accessors return references; one that
        // returned by value would not compile here. Headers are localization keys, translated in
        // the loop, while the values are already display text.
        const Ref<UILabel>* headers[]
            = { &cell->col1HeaderLabel(), &cell->col2HeaderLabel(), &cell->col3HeaderLabel() };
        const Ref<UILabel>* values[] = { &cell->col1ValueLabel(), &cell->col2ValueLabel(), &cell->col3ValueLabel() };
        for (int i = 0; i < 3; ++i) {
            (*headers[i])->setText(NSLocalizedString(columns[i].header));
            (*values[i])->setText(columns[i].value);
        }
        if (row == 3)
            cell->col1HeaderLabel()->sizeToFit();
        return cell;
    }
    // Rows 5 and above use the single-column layout, and any row after 6 is treated as the owner
    // row.
    auto cell = std::dynamic_pointer_cast<KESTSingleColumnViewCell>(
        table->dequeueReusableCellWithIdentifierForIndexPath("KESTSingleColumnViewCell", indexPath));
    if (!cell)
        return cell;
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(background);
    if (row == 5) {
        cell->headerLabel()->setText(NSLocalizedString("Airfield Based"));
        cell->valueLabel()->setText(plain("base"));
        cell->valueLabel()->setNumberOfLines(1);
    } else if (row == 6) {
        cell->headerLabel()->setText(NSLocalizedString("Airline"));
        // The callsign is added in brackets only after a known airline name, as in "Name
        // (CALLSIGN)"; a callsign without a name still shows "N/A".
        std::string text = na;
        if (detail && detail->airlineSQLName()) {
            text = *detail->airlineSQLName();
            if (detail->airlineCallsign())
                text += NSString::stringWithFormat(" (%@)", *detail->airlineCallsign());
        }
        cell->valueLabel()->setText(text);
        cell->valueLabel()->setNumberOfLines(1);
    } else {
        cell->headerLabel()->setText(NSLocalizedString("Owner"));
        cell->valueLabel()->setText(detail && detail->airlineOperator() ? *detail->airlineOperator() : na);
    }
    return cell;
}
