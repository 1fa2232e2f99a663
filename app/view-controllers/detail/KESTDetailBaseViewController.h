#pragma once

#include "app/view-controllers/common/KESTBaseTableViewController.h"
#include "uikit/UIScrollView.h"

#include <functional>

class KESTDetailViewController;
class KESTRouteProgressView;
class UIColor;

// Base of the plane detail screen's tabs: a separator-less table that scrolls clear of the tab
// bar, with the hooks through which the detail screen drives its tabs. The reloads of the
// refresh and metadata hooks run on a later turn of the main queue and skip a tab that is gone.
// Main thread only.
class KESTDetailBaseViewController : public KESTBaseTableViewController {
    VX_OBJECT(KESTDetailBaseViewController, KESTBaseTableViewController)
public:
    explicit KESTDetailBaseViewController(Passkey key)
        : KESTBaseTableViewController(key)
    {
    }
    static Ref<KESTDetailBaseViewController> initWithStyle(UITableViewStyle style)
    {
        return makeDetailTab<KESTDetailBaseViewController>(style);
    }

    virtual void refreshRequested();
    virtual void metadataDidUpdate();
    virtual void liveDataDidUpdate() { }
    virtual void cleanup() { }
    // The containing detail screen.
    Ref<KESTDetailViewController> detailVC() const;
    void close() override;

    void viewWillAppear(bool animated) override;

    // The tab's route bar, once its row has been shown.
    const Ref<KESTRouteProgressView>& progressView() const { return m_progressView; }

protected:
    template <typename T> static Ref<T> makeDetailTab(UITableViewStyle style)
    {
        auto tab = makeTableController<T>(style);
        tab->m_separatorNone = true;
        return tab;
    }
    // The reusable cell `name` for the row at `at`, or nullptr when it is not a `Cell`.
    template <typename Cell>
    static Ref<Cell> dequeueCell(const Ref<UITableView>& table, const char* name, const Ref<NSIndexPath>& at)
    {
        return std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifierForIndexPath(name, at));
    }
    // Reloads the table on a later turn of the main queue.
    void reloadLater();
    // The tab bar item with the image and selected image drawn in their own colours.
    void installTabBarItem(const std::string& title, const std::string& image, const std::string& selectedImage);
    // The row that shows the tab's route bar: the bar is made once, with the display flags
    // `flags` sets, and given the flight's airports; the row's background is `background`.
    Ref<UITableViewCell> routeBarCell(const Ref<UITableView>& table, const Ref<UIColor>& background,
        const std::function<void(const Ref<KESTRouteProgressView>&)>& flags);
    // Gives the route bar the flight's progress; with none yet the bar stays faded and the
    // answer is false.
    bool showRouteProgress();

public:
    void loadView() override;

private:
    bool m_separatorNone { false };
    Ref<KESTRouteProgressView> m_progressView;
};
