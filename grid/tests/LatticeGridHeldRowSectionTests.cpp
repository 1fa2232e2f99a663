#include "grid/tests/GridHandWalk.h"

namespace {

// A row held by a drag while the client collapses or expands sections from inside the news the
// drag brings about. The client's model and the checks are the hand walk's: every cell that fits
// is on screen once, where the client's sizes put it, showing its text, and none is see-through.
class LatticeGridHeldRowSectionTest : public LatticeGridHandWalkTest {
protected:
    void start(CGRect frame, int32_t columns, std::vector<int32_t> rows)
    {
        std::mt19937 r(1);
        makeClient(r);
        setColumns(r, columns);
        setRows(r, std::move(rows));
        m_grid = hostedGrid(m_client, frame);
        m_grid->setDefaultPermittedDragDirection(3);
    }
    void settle()
    {
        m_clock.advance(2);
        drainAll();
        for (int32_t tenth = 0; tenth < 30 && m_grid->aSectionIsCollapsing(); ++tenth) {
            m_clock.advance(0.1);
            drainAll();
        }
    }
};

} // namespace

// Sections of 4 rows, section 1 collapsed. Row 1 of section 2 is held and hovers over section 1's
// header until the section expands; from inside the news of the expansion the client collapses
// section 2, the held row's own. The held row's cells, loaded again while their section is
// collapsed, are see-through there; as the row walks into section 1 they show, under the finger
// and once it lifts: they stayed see-through, a blank where the row stood.
TEST_F(LatticeGridHeldRowSectionTest, AHeldRowWalkingOutOfItsCollapsedSectionShowsItsCells)
{
    for (const char* news : { "willExpand 1", "didExpand 1" }) {
        SCOPED_TRACE(testing::Message() << "inside " << news << " the client collapses section 2");
        start(CGRectMake(0, 0, 300, 400), 3, { 4, 4, 4 });
        m_grid->setSectionAtIndexAsCollapsed(1, true);
        settle();
        ASSERT_THAT(problems(), testing::IsEmpty());
        implementSectionCallbacks(m_client);
        bool collapsed = false;
        m_client->onCall = [&](const std::string& call) {
            if (collapsed || call.rfind(news, 0) != 0)
                return;
            collapsed = true;
            m_grid->setSectionAtIndexAsCollapsed(2, true);
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(1, 2)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 1");
            m_clock.advance(0.5);
            drainAll();
            for (int32_t tenth = 0; tenth < 10 && m_grid->aSectionIsCollapsing(); ++tenth) {
                m_clock.advance(0.1);
                drainAll();
            }
            EXPECT_TRUE(collapsed) << "the client was told of the expansion";
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        m_client->onCall = nullptr;
        settle();
        EXPECT_THAT(problems(), testing::IsEmpty());
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}
