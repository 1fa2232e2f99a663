/*
 * Checks the header of a section as a pair of parts, frozen and liquid, driven through one
 * composite object. Titles, views, frames and the shadow are set on the composite and then read
 * back from the parts. Some tests build the parts by hand on a section without a grid; others lay
 * out a real grid and reach the composite through its manager and section. The last test stands
 * apart and checks the values a header style starts with.
 */
#include "grid/LGridCompositeSectionHeader.h"

#include "graphics/CAAnimation.h"
#include "graphics/UIColor.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridShadow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"

class LGridCompositeSectionHeaderTest : public GridTest { };

TEST_F(LGridCompositeSectionHeaderTest, ACustomViewWinsOverTheTitleOfItsPart)
{
    auto section = LGridSection::initWithGridWithIndex(nullptr, 0);
    auto composite = section->header();
    auto frozen = LGridSectionHeader::initWithLayerWithSection(nullptr, section);
    auto liquid = LGridSectionHeader::initWithLayerWithSection(nullptr, section);
    // The title is set before the frozen part exists. The composite has to keep it and hand it
    // over when the part is added, which the text check below proves.
    composite->setFrozenTitle("Frozen");
    composite->addHeaderAsFrozen(frozen, true);
    composite->addHeaderAsFrozen(liquid, false);
    EXPECT_EQ(frozen->text(), "Frozen");
    EXPECT_EQ(frozen->textAlignment(), NSTextAlignmentCenter);
    EXPECT_TRUE(composite->hasAllSubheaders());
    // The two parts answer at indexes 0 and 1; an index past them gives null.
    EXPECT_FALSE(composite->headerAtIndex(2));

    auto custom = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
    composite->setLiquidTitle("Liquid");
    composite->setLiquidView(custom);
    // A title set after the custom view must not come back over it, so the order of these three
    // calls matters: title, view, title again.
    composite->setLiquidTitle("Later");
    EXPECT_EQ(liquid->text(), "");
    ASSERT_EQ(liquid->subviews().size(), 1u);
    EXPECT_EQ(liquid->subviews()[0], custom);

    // Pinned moves change only the centre's y; the composite frame spans both parts.
    composite->setFrame(CGRectMake(1, 10, 50, 30));
    // Sent after the composite's own setFrame, so the liquid part ends with this frame while the
    // frozen part keeps the one from the line before.
    liquid->setFrame(CGRectMake(51, 10, 200, 30));
    // The x of 500 is ignored. The frozen part keeps 1 + 50 / 2 = 26 and the liquid part 51 + 200
    // / 2 = 151, while both take y 100.
    composite->setCenterPinMovement(CGPointMake(500, 100), true);
    EXPECT_EQ(frozen->center(), CGPointMake(26, 100));
    EXPECT_EQ(liquid->center(), CGPointMake(151, 100));
    // The centres go from y 100 to 80, so with a height of 30 the top is 80 - 15 = 65. The width
    // runs from x 1 to 51 + 200 = 251, which is 250.
    composite->adjustYPositionOfCentreBy(-20);
    CGRect frame = composite->compositeFrame();
    EXPECT_FLOAT_EQ(frame.origin.x, 1);
    EXPECT_FLOAT_EQ(frame.origin.y, 65);
    EXPECT_FLOAT_EQ(frame.size.width, 250);
    EXPECT_FLOAT_EQ(frame.size.height, 30);

    composite->removeSubHeaders();
    EXPECT_FALSE(composite->headerAtIndex(0));
    composite->setFrame(CGRectZero); // nothing to send to
    EXPECT_EQ(composite->center(), CGPointZero);
}

TEST_F(LGridCompositeSectionHeaderTest, TheFrozenPartsShadowFadesInOnceAndHidesAtOnce)
{
    auto section = LGridSection::initWithGridWithIndex(nullptr, 0);
    auto composite = section->header();
    composite->setShowShadow(true);
    EXPECT_FALSE(composite->shadow()) << "no frozen part, no shadow";

    auto frozen = LGridSectionHeader::initWithLayerWithSection(nullptr, section);
    frozen->setFrame(CGRectMake(0, 0, 100, 30));
    composite->addHeaderAsFrozen(frozen, true);
    // The earlier request, made without a frozen part, left no shadow behind, so it is asked for
    // again now that there is a part to carry it.
    composite->setShowShadow(true);
    auto shadow = composite->shadow();
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->isHidden());
    EXPECT_EQ(shadow->superview(), frozen);
    // The shadow is a subview of the frozen part, so its x is in that part's coordinates and
    // equals the part's width of 100.
    EXPECT_FLOAT_EQ(shadow->frame().origin.x, 100) << "on the right edge";
    ASSERT_TRUE(shadow->layer()->animationForKey("opacity"));
    EXPECT_DOUBLE_EQ(shadow->layer()->animationForKey("opacity")->duration(), 0.3);
    // Moves the test's clock by exactly the fade's duration, after which the animation must be
    // gone from the layer.
    m_clock.advance(0.3);
    EXPECT_FALSE(shadow->layer()->animationForKey("opacity"));

    composite->setShowShadow(true);
    EXPECT_FALSE(shadow->layer()->animationForKey("opacity")) << "already shown: no second fade";
    composite->setShowShadow(false);
    EXPECT_TRUE(shadow->isHidden());
}

TEST_F(LGridCompositeSectionHeaderTest, AHeaderOfASectionWithFrozenRowsIgnoresTaps)
{
    auto client = FakeGridClient::make(2, { 3, 3 });
    implementSectionCallbacks(client);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 600));
    // The one frozen row falls in section 0, so that section's header ignores taps while section 1
    // keeps the usual behaviour.
    grid->setNumberOfFrozenRows(1);
    grid->layoutIfNeeded();
    auto& manager = LatticeGridTestSeam::manager(grid);
    // Layout has already called the client. Clearing the record makes the check below see just
    // what the tap causes.
    client->calls.clear();
    manager->sectionAtIndex(0)->header()->headerAtIndex(1)->actUponEditEvent();
    EXPECT_TRUE(client->calls.empty());
    EXPECT_FALSE(manager->sectionAtIndex(0)->isCollapsed());

    // The counterpart: the same client and grid, but a section without frozen rows, does collapse.
    // Without it the checks above would also pass if no header reacted at all.
    manager->sectionAtIndex(1)->header()->headerAtIndex(1)->actUponSelectionEvent();
    EXPECT_TRUE(manager->sectionAtIndex(1)->isCollapsed());
}

TEST_F(LGridCompositeSectionHeaderTest, ScrollingSidewaysWithFrozenColumnsShowsTheHeaderShadows)
{
    auto client = FakeGridClient::make(8, { 3, 3 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 400));
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    auto composite = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header();
    // Any sideways offset above zero puts columns beneath the frozen one; 30 is enough to show the
    // shadow.
    grid->setContentOffset(CGPointMake(30, 0));
    ASSERT_TRUE(composite->shadow());
    EXPECT_FALSE(composite->shadow()->isHidden());
    grid->setContentOffset(CGPointMake(0, 0));
    // Back at offset zero the shadow object is still there but hidden, so the pointer can be
    // followed here.
    EXPECT_TRUE(composite->shadow()->isHidden());
}

// The header style's initialisers: a plain one is 30 high on (206, 111, 62) with white text, no
// font and not hidden; the others set what they name and keep the rest.
TEST_F(LGridCompositeSectionHeaderTest, HeaderStylesStartWithTheirSpecifiedLook)
{
    struct Case {
        const char* name;
        Ref<LGridSectionHeaderStyle> style;
        // Colours are written here on the 0 to 255 scale and the style answers from 0 to 1, hence
        // the factor of 255 in the checks.
        float height;
        CGFloat red, green, blue;
        bool hidden;
    };
    auto blue = UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1);
    const Case cases[] = {
        { "init", LGridSectionHeaderStyle::init(), 30, 206, 111, 62, false },
        { "height and colour", LGridSectionHeaderStyle::initWithHeightWithBackgroundColor(20, blue), 20, 0, 0, 255,
            false },
        { "hidden", LGridSectionHeaderStyle::initWithHeightWithBackgroundColorWithHidden(24, blue, true), 24, 0, 0, 255,
            true },
        { "not hidden", LGridSectionHeaderStyle::initWithHeightWithBackgroundColorWithHidden(24, blue, false), 24, 0, 0,
            255, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.style);
        EXPECT_FLOAT_EQ(c.style->height(), c.height);
        EXPECT_EQ(c.style->isHidden(), c.hidden);
        EXPECT_FALSE(c.style->font());
        ASSERT_TRUE(c.style->backgroundColor());
        // Starting at -1, outside the valid range, makes a component that was not written fail the
        // comparisons.
        CGFloat r = -1, g = -1, b = -1, a = -1;
        ASSERT_TRUE(c.style->backgroundColor()->getRedGreenBlueAlpha(&r, &g, &b, &a));
        EXPECT_NEAR(r * 255, c.red, 1e-3);
        EXPECT_NEAR(g * 255, c.green, 1e-3);
        EXPECT_NEAR(b * 255, c.blue, 1e-3);
        EXPECT_NEAR(a, 1, 1e-6);
        ASSERT_TRUE(c.style->textColor());
        ASSERT_TRUE(c.style->textColor()->getRedGreenBlueAlpha(&r, &g, &b, &a));
        // With components of at most 1, the sum reaches 4 only when red, green, blue and alpha are
        // all 1.
        EXPECT_NEAR(r + g + b + a, 4, 1e-6) << "white text";
    }
}
