/*
 * Gives the detail tabs their shared plumbing: deferred reloads, the inset above the tab bar, the
 * tab item and the route bar. Data flows from the containing screen, which calls the update hooks,
 * and is read back through detailVC. The route bar is created with its row and afterwards only fed
 * progress, so showRouteProgress has no effect before that row exists.
 */
#include "app/view-controllers/detail/KESTDetailBaseViewController.h"

#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/widgets/KESTRouteProgressView.h"
#include "app/widgets/KESTRouteProgressViewCell.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "graphics/UIImage.h"
#include "uikit/UITabBarController.h"
#include "uikit/UITabBarItem.h"

VX_REGISTER_CLASS(KESTDetailBaseViewController);

void KESTDetailBaseViewController::loadView()
{
    KESTBaseTableViewController::loadView();
    if (m_separatorNone)
        tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
}

// The block holds the tab weakly, so a pending reload does not keep a closed tab alive. Each call
// queues its own reload.
void KESTDetailBaseViewController::reloadLater()
{
    Weak<KESTDetailBaseViewController> weak = self<KESTDetailBaseViewController>();
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto tab = weak.lock())
            tab->tableView()->reloadData();
    });
}

void KESTDetailBaseViewController::refreshRequested()
{
    reloadLater();
}

void KESTDetailBaseViewController::metadataDidUpdate()
{
    reloadLater();
}

// Null when the tab sits in no tab bar controller or in one of another class, so callers test the
// result.
Ref<KESTDetailViewController> KESTDetailBaseViewController::detailVC() const
{
    return std::dynamic_pointer_cast<KESTDetailViewController>(tabBarController());
}

// A tab does not dismiss itself; the whole screen is closed through its container.
void KESTDetailBaseViewController::close()
{
    if (auto detail = detailVC())
        detail->close();
}

void KESTDetailBaseViewController::viewWillAppear(bool animated)
{
    KESTBaseTableViewController::viewWillAppear(animated);
    auto table = tableView();
    CGFloat bar = 0;
    if (auto tabs = tabBarController(); tabs && tabs->tabBar())
        bar = tabs->tabBar()->frame().size.height;
    // A bar 49 points high gives a bottom inset of 49, letting the last row scroll clear of it.
    // Without a tab bar the inset is 0.
    table->setContentInset(UIEdgeInsetsMake(0, 0, bar, 0));
    table->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, bar, 0));
}

void KESTDetailBaseViewController::installTabBarItem(
    const std::string& title, const std::string& image, const std::string& selectedImage)
{
    std::string localized = NSLocalizedString(title);
    setTitle(localized);
    auto original = [](const std::string& name) {
        auto picture = UIImage::imageNamed(name);
        // Without this mode the tab bar would draw the picture as a template in its tint colour. A
        // picture that is not found stays null.
        return picture ? picture->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal) : nullptr;
    };
    setTabBarItem(UITabBarItem::initWithTitleImageSelectedImage(localized, original(image), original(selectedImage)));
}

Ref<UITableViewCell> KESTDetailBaseViewController::routeBarCell(const Ref<UITableView>& table,
    const Ref<UIColor>& background, const std::function<void(const Ref<KESTRouteProgressView>&)>& flags)
{
    return KESTRouteProgressViewCell::cellHostingProgressView(table, m_progressView, background, [&](CGRect frame) {
        auto view = KESTRouteProgressView::initWithFrame(frame);
        // The display flags are set before the airports arrive. A tab outside a detail screen
        // passes a nil value instead of a route.
        flags(view);
        auto detail = detailVC();
        view->setAirportData(detail ? detail->routeData() : Value());
        return view;
    });
}

// False also means that the route row has not been built yet; in that case nothing is faded
// either.
bool KESTDetailBaseViewController::showRouteProgress()
{
    if (!m_progressView)
        return false;
    auto detail = detailVC();
    if (!detail || detail->progressData().isNil()) {
        m_progressView->setAlpha(0.5f);
        return false;
    }
    m_progressView->setAlpha(1.0f);
    m_progressView->setProgressData(detail->progressData());
    return true;
}
