/*
 * Runs a share sheet from its list of offered activities to one final report. Loading the view
 * takes a snapshot of the available types and builds one tile for each, the tile's tag being its
 * index in that snapshot. A tap goes from tag to type to chooseActivity, which either finishes at
 * once for a built-in type or hands the items to an application activity and waits for its finish
 * handler. Choosing and cancelling both end in finish, whose flag lets only the first outcome
 * through to the completion handler.
 */
#include "uikit/UIActivityViewController.h"

#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <algorithm>

namespace {
// The position here picks the title from the table below, so the two must keep the same length and
// order. It is also the order in which the built-in tiles show.
const char* const kBuiltInTypes[]
    = { UIActivityTypeMessage, UIActivityTypeMail, UIActivityTypePostToTwitter, UIActivityTypePostToFacebook,
          UIActivityTypePostToWeibo, UIActivityTypeCopyToPasteboard, UIActivityTypePrint, UIActivityTypeAssignToContact,
          UIActivityTypeSaveToCameraRoll, UIActivityTypeAddToReadingList, UIActivityTypeAirDrop };
// The built-in activities' titles, in the order above.
const char* const kBuiltInTitles[] = { "Message", "Mail", "Twitter", "Facebook", "Weibo", "Copy", "Print",
    "Assign to Contact", "Save Image", "Add to Reading List", "AirDrop" };

// Sizes in points. The icon sits 18 in from each side of the tile and ends at 64; the title takes
// 68 to 96, inside the tile's 100.
constexpr CGFloat kTileWidth = 96;
constexpr CGFloat kTileHeight = 100;
constexpr CGFloat kIconSide = 60;
constexpr CGFloat kSheetMargin = 20;
constexpr CGFloat kCancelHeight = 44;

// A tile: the activity's image (a plain rounded square when it has none) over its title.
Ref<UIButton> tileFor(const std::string& title, const Ref<UIImage>& image)
{
    auto tile = UIButton::buttonWithType(UIButtonTypeCustom);
    tile->setFrame(CGRectMake(0, 0, kTileWidth, kTileHeight));
    auto icon = UIImageView::initWithFrame(CGRectMake((kTileWidth - kIconSide) / 2, 4, kIconSide, kIconSide));
    icon->setImage(image);
    icon->setBackgroundColor(image ? UIColor::whiteColor() : UIColor::colorWithRedGreenBlueAlpha(0.35f, 0.6f, 0.9f, 1));
    icon->layer()->setCornerRadius(12);
    icon->setClipsToBounds(true);
    // The icon and the label take no touches, so a tap on either reaches the button beneath them.
    icon->setUserInteractionEnabled(false);
    tile->addSubview(icon);
    auto label = UILabel::initWithFrame(CGRectMake(0, 4 + kIconSide + 4, kTileWidth, 28));
    label->setText(title);
    label->setFont(UIFont::systemFontOfSize(11));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(2);
    label->setTextColor(UIColor::blackColor());
    label->setUserInteractionEnabled(false);
    tile->addSubview(label);
    return tile;
}
} // namespace

Ref<UIActivityViewController> UIActivityViewController::initWithActivityItemsApplicationActivities(
    std::vector<Value> items, std::vector<Ref<UIActivity>> activities)
{
    auto controller = makeController<UIActivityViewController>({}, nullptr);
    controller->m_items = std::move(items);
    controller->m_activities = std::move(activities);
    controller->setModalPresentationStyle(UIModalPresentationFormSheet);
    return controller;
}

// Worked out afresh on each call, so a change to the excluded types shows in the next result. Null
// activities are skipped, and exclusion applies to application activities as well as built-in
// ones.
std::vector<std::string> UIActivityViewController::availableActivityTypes() const
{
    std::vector<std::string> types;
    auto excluded
        = [&](const std::string& t) { return std::find(m_excluded.begin(), m_excluded.end(), t) != m_excluded.end(); };
    for (const char* type : kBuiltInTypes) {
        if (!excluded(type))
            types.emplace_back(type);
    }
    for (const auto& activity : m_activities) {
        if (activity && activity->canPerformWithActivityItems(m_items) && !excluded(activity->activityType()))
            types.push_back(activity->activityType());
    }
    return types;
}

// Checks against the current list, not the tiles, so a type excluded after the view loaded is
// refused even though its tile still shows. True means the choice was accepted; an application
// activity may still end later as not completed.
bool UIActivityViewController::chooseActivity(const std::string& activityType)
{
    auto types = availableActivityTypes();
    if (m_finished || std::find(types.begin(), types.end(), activityType) == types.end())
        return false;
    // Application activities are searched first: one that reports a built-in type runs in place of
    // the built-in. Only a type that none of them has completes at once.
    auto it = std::find_if(m_activities.begin(), m_activities.end(),
        [&](const Ref<UIActivity>& a) { return a && a->activityType() == activityType; });
    if (it == m_activities.end()) {
        finish(activityType, true);
        return true;
    }
    Ref<UIActivity> activity = *it;
    // The sheet owns the activity and the activity keeps this handler, so a strong reference here
    // would make a cycle and neither would be freed.
    Weak<UIActivityViewController> weak = self<UIActivityViewController>();
    // Set before prepare and perform because an activity may finish inside performActivity, as the
    // default one does; a handler set afterwards would miss that.
    activity->setFinishHandlerInternal([weak, activityType](bool completed) {
        if (auto self_ = weak.lock())
            self_->finish(activityType, completed);
    });
    activity->prepareWithActivityItems(m_items);
    // An activity with a controller of its own shows it over the sheet instead of performing;
    // that controller ends the activity itself.
    if (auto controller = activity->activityViewController()) {
        presentViewControllerAnimatedCompletion(controller, true, nullptr);
        return true;
    }
    activity->performActivity();
    return true;
}

// Reports an empty type and not completed. After a choice has finished it does nothing.
void UIActivityViewController::cancel()
{
    if (!m_finished)
        finish({}, false);
}

void UIActivityViewController::finish(const std::string& type, bool completed)
{
    if (m_finished)
        return;
    // Set before the dismissal starts, so a second finish, such as a Cancel tap while the sheet is
    // going, cannot report again.
    m_finished = true;
    // The report holds the sheet strongly, keeping it and its completion handler alive until the
    // dismissal has ended and the handler has run.
    auto self_ = self<UIActivityViewController>();
    auto report = [self_, type, completed] {
        if (self_->m_completion)
            self_->m_completion(type, completed);
    };
    // The sheet goes from its presenter, with whatever an activity presented over it: asked of
    // the sheet itself, a dismissal would take only what it presents.
    if (auto presenter = presentingViewController())
        presenter->dismissViewControllerAnimatedCompletion(true, report);
    else
        report();
}

void UIActivityViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.96f, 1));
    // Kept as a snapshot because the tags index into it: a list worked out again later could have
    // shifted, and a tap would then choose the wrong activity.
    m_tileTypes = availableActivityTypes();
    for (size_t i = 0; i < m_tileTypes.size(); ++i) {
        const auto& type = m_tileTypes[i];
        std::string title = type;
        Ref<UIImage> image;
        auto builtIn = std::find(std::begin(kBuiltInTypes), std::end(kBuiltInTypes), type);
        if (builtIn != std::end(kBuiltInTypes)) {
            title = kBuiltInTitles[builtIn - std::begin(kBuiltInTypes)];
        } else {
            for (const auto& activity : m_activities) {
                if (activity && activity->activityType() == type) {
                    // An activity that gives no title shows its type instead, so the tile is not
                    // left without text.
                    title = activity->activityTitle().empty() ? type : activity->activityTitle();
                    image = activity->activityImage();
                }
            }
        }
        auto tile = tileFor(title, image);
        tile->setTag(static_cast<int32_t>(i));
        tile->addTarget(self<UIActivityViewController>(), &UIActivityViewController::tilePressed,
            "tilePressed:", UIControlEventTouchUpInside);
        view()->addSubview(tile);
        m_tiles.push_back(tile);
    }
    auto cancelButton = UIButton::buttonWithType(UIButtonTypeCustom);
    cancelButton->setTitleForState("Cancel", UIControlStateNormal);
    cancelButton->setTitleColorForState(
        UIColor::colorWithRedGreenBlueAlpha(0, 122 / 255.0f, 1, 1), UIControlStateNormal);
    cancelButton->setBackgroundColor(UIColor::whiteColor());
    cancelButton->addTarget(self<UIActivityViewController>(), &UIActivityViewController::cancelPressed,
        "cancelPressed:", UIControlEventTouchUpInside);
    view()->addSubview(cancelButton);
    m_cancelButton = cancelButton;
}

void UIActivityViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    CGRect b = view()->bounds();
    // As many tiles to a row as fit, the rows from the top, Cancel along the bottom.
    auto perRow = std::max<size_t>(1, static_cast<size_t>((b.size.width - 2 * kSheetMargin) / kTileWidth));
    // At a width of 540, (540 - 40) / 96 gives 5 tiles to a row, so tile 7 falls in column 2 of
    // row 1, at x 212 and y 120. At least one to a row keeps the division and remainder below from
    // dividing by zero.
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        CGFloat x = kSheetMargin + CGFloat(i % perRow) * kTileWidth;
        CGFloat y = kSheetMargin + CGFloat(i / perRow) * kTileHeight;
        m_tiles[i]->setFrame(CGRectMake(x, y, kTileWidth, kTileHeight));
    }
    if (m_cancelButton)
        m_cancelButton->setFrame(CGRectMake(0, b.size.height - kCancelHeight, b.size.width, kCancelHeight));
}

// Turns the tapped tile's tag back into its type. A sender that is not a view, or whose tag lies
// outside the snapshot, is ignored.
void UIActivityViewController::tilePressed(const Ref<NSObject>& sender)
{
    auto tile = std::dynamic_pointer_cast<UIView>(sender);
    if (tile && tile->tag() >= 0 && static_cast<size_t>(tile->tag()) < m_tileTypes.size())
        chooseActivity(m_tileTypes[static_cast<size_t>(tile->tag())]);
}

void UIActivityViewController::cancelPressed(const Ref<NSObject>&)
{
    cancel();
}

VX_REGISTER_CLASS(UIActivityViewController);
