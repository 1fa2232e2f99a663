#include "uikit/UINavigationController.h"

#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UITableViewController.h"

#include <gtest/gtest.h>

namespace {

// A plain table screen of numbered rows.
class NumberedRows : public UITableViewController {
    VX_OBJECT(NumberedRows, UITableViewController)
public:
    explicit NumberedRows(Passkey key)
        : UITableViewController(key)
    {
    }
    static Ref<NumberedRows> init(int32_t rows)
    {
        auto controller = makeTableController<NumberedRows>(UITableViewStylePlain);
        controller->m_rows = rows;
        return controller;
    }
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t) override { return m_rows; }
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        auto cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, {});
        cell->textLabel()->setText("Row " + std::to_string(ip->row()));
        return cell;
    }

private:
    int32_t m_rows { 0 };
};

// A table screen in a navigation controller shows its first row below the bar, where its text
// can be seen.
TEST(UINavigationController, InsetsItsScreensTablesBelowTheBar)
{
    HostedWindow host;
    auto rows = NumberedRows::init(30);
    auto navigation = UINavigationController::initWithRootViewController(rows);
    host.present(navigation);
    host.settle();

    auto expectFirstRowShown = [&](const Ref<UITableView>& table) {
        auto first = ScreenProbe::firstRowFrame(table);
        ASSERT_TRUE(first);
        EXPECT_TRUE(ScreenProbe::isBelow(*first, navigation->navigationBar()))
            << NSStringFromCGRect(*first) << " under " << NSStringFromCGRect(navigation->navigationBar()->frame());
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(*first));
    };
    expectFirstRowShown(rows->tableView());
    // A pushed screen, and the first one again after the pop, keep their rows below the bar.
    auto pushed = NumberedRows::init(5);
    navigation->pushViewControllerAnimated(pushed, false);
    host.settle();
    expectFirstRowShown(pushed->tableView());
    navigation->popViewControllerAnimated(false);
    host.settle();
    expectFirstRowShown(rows->tableView());
    // A screen that asks for no adjustment keeps its rows where it put them.
    auto unadjusted = NumberedRows::init(5);
    unadjusted->setAutomaticallyAdjustsScrollViewInsets(false);
    navigation->pushViewControllerAnimated(unadjusted, false);
    host.settle();
    EXPECT_EQ(unadjusted->tableView()->contentInset().top, 0);
    EXPECT_FALSE(ScreenProbe::firstRowFrame(NumberedRows::init(0)->tableView()));
}

} // namespace
