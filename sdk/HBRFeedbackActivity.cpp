/*
 * Offers the feedback compose screen as an entry in the share sheet. The shared items are first
 * tested for a text or link, then collected, and the screen is built from that collection on the
 * first request, so the items have to be prepared before then. The screen's outcome returns
 * through its delegate call, which ends the activity.
 */
#include "sdk/HBRFeedbackActivity.h"

#include "graphics/UIImage.h"

#include "net/NSURL.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/UINavigationController.h"
#include <algorithm>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRFeedbackActivity"

VX_REGISTER_CLASS(HBRFeedbackActivity);

namespace {

bool isTextOrLink(const Value& item)
{
    return item.isString() || bool(item.objectAs<NSURL>());
}

} // namespace

std::string HBRFeedbackActivity::activityTitle() const
{
    if (m_customActivityTitle)
        return *m_customActivityTitle;
    std::string name = HBRAppDisplayName(HBRLocalizedString(std::string("HarborFeedbackActivityAppPlaceholder")));
    return NSString::stringWithFormat(HBRLocalizedString(std::string("HarborFeedbackActivityButtonTitle")), name);
}

Ref<UIImage> HBRFeedbackActivity::activityImage() const
{
    if (m_customActivityImage)
        return m_customActivityImage;
    return HBRImageFromResourcesBundle("feedbackActiviy.png", kHBRResourcesBundleName);
}

// One usable item is enough: a text with an image passes, and the image is skipped during
// preparation. Without a shared manager the items alone decide.
bool HBRFeedbackActivity::canPerformWithActivityItems(const std::vector<Value>& items) const
{
    auto harbor = HBRHarborManager::existingSharedHarborManager();
    if (harbor && harbor->isFeedbackManagerDisabled())
        return false;
    return std::any_of(items.begin(), items.end(), isTextOrLink);
}

void HBRFeedbackActivity::prepareWithActivityItems(const std::vector<Value>& items)
{
    for (const auto& item : items) {
        if (isTextOrLink(item))
            m_items.push_back(item);
        else
            HBRLog("Unknown item type %@", item.description());
    }
}

// Without a feedback manager nothing is stored, so a later call tries again. Once built, the same
// controller is returned and items prepared afterwards do not reach it.
Ref<UIViewController> HBRFeedbackActivity::activityViewController() const
{
    if (m_activityViewController)
        return m_activityViewController;
    auto harbor = HBRHarborManager::existingSharedHarborManager();
    auto manager = harbor ? harbor->feedbackManager() : nullptr;
    if (!manager)
        return nullptr;
    auto compose = HBRFeedbackComposeViewController::init();
    auto* self = const_cast<HBRFeedbackActivity*>(this);
    compose->setDelegate(self, self->self<HBRFeedbackActivity>());
    compose->prepareWithItems(m_items);
    auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
        compose, UIModalPresentationFormSheet);
    navigation->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    m_activityViewController = navigation;
    return m_activityViewController;
}

bool HBRFeedbackActivity::feedbackComposeViewControllerDidFinishWithResult(
    HBRFeedbackComposeViewController&, HBRFeedbackComposeOutcome outcome)
{
    // Only a submitted message counts as completed; returning true keeps the screen from
    // dismissing itself.
    activityDidFinish(outcome == HBRFeedbackComposeOutcomeSubmitted);
    return true;
}
