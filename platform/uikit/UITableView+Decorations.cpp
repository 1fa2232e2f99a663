// UITableView: what it shows besides cells: separators, the section index, section headers and footers.
#include "uikit/UITableView.h"

#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UITableViewIndex.h"
#include "uikit/UITableViewInternal.h"
#include "uikit/UITouch.h"

#include <algorithm>
#include <cmath>

using UITableViewInternal::toIndexPath;

namespace {

// The title of a section header or footer, lined up with the cells' content: inset from both
// sides by the table's separator inset (15 points unless set).
class SectionTitleLabel final : public UILabel {
    VX_OBJECT(SectionTitleLabel, UILabel)
public:
    explicit SectionTitleLabel(Passkey key)
        : UILabel(key)
    {
    }
    static Ref<SectionTitleLabel> initWithFrameInset(CGRect frame, CGFloat inset)
    {
        auto label = makeView<SectionTitleLabel>(frame);
        label->setFont(UIFont::systemFontOfSize(17));
        label->setTextColor(UIColor::blackColor());
        // Touches on the title fall through to the table beneath it.
        label->setUserInteractionEnabled(false);
        // Redrawing on a size change lays the text out again instead of stretching what was drawn.
        label->setContentMode(UIViewContentModeRedraw);
        label->m_inset = UIEdgeInsetsMake(0, inset, 0, inset);
        return label;
    }
    // A grouped table's footer: smaller grey text wrapped under the section, from its top.
    static Ref<SectionTitleLabel> initFooterWithFrameInset(CGRect frame, CGFloat inset)
    {
        // Starts as a plain title, then replaces the font, colour and insets. The font and insets
        // are the ones footerTitleHeight measures with, so the wrapped text fits the height
        // reserved for it.
        auto label = initWithFrameInset(frame, inset);
        label->setFont(footerFont());
        label->setTextColor(UIColor::colorWithRedGreenBlueAlpha(109 / 255.0f, 109 / 255.0f, 114 / 255.0f, 1));
        // Zero means no limit on the number of lines.
        label->setNumberOfLines(0);
        label->m_inset = footerInsets(inset);
        return label;
    }
    // A grouped table's header: small grey capitals just over the section.
    static Ref<SectionTitleLabel> initGroupedHeaderWithFrameInset(CGRect frame, CGFloat inset)
    {
        auto label = initWithFrameInset(frame, inset);
        label->setFont(groupedHeaderFont());
        label->setTextColor(UIColor::colorWithRedGreenBlueAlpha(109 / 255.0f, 109 / 255.0f, 114 / 255.0f, 1));
        // Makes drawTextInRect set the line from the bottom of the header instead of using the
        // whole rectangle.
        label->m_groupedHeader = true;
        return label;
    }
    static Ref<UIFont> groupedHeaderFont() { return UIFont::systemFontOfSize(14); }
    // Both count towards groupedHeaderTitleHeight, but drawing uses only the bottom one: in a
    // header of exactly that height the top space is what remains.
    static constexpr CGFloat kGroupedHeaderTop = 17, kGroupedHeaderBottom = 7;
    static Ref<UIFont> footerFont() { return UIFont::systemFontOfSize(13); }
    static UIEdgeInsets footerInsets(CGFloat inset) { return UIEdgeInsetsMake(7, inset, 9, inset); }
    void drawTextInRect(CGRect rect) override
    {
        rect = UIEdgeInsetsInsetRect(rect, m_inset);
        if (m_groupedHeader) {
            // One line resting just over the section, however tall the header.
            CGFloat line = std::ceil(font()->lineHeight());
            rect = CGRectMake(rect.origin.x, CGRectGetMaxY(rect) - kGroupedHeaderBottom - line, rect.size.width, line);
        }
        UILabel::drawTextInRect(rect);
    }

private:
    UIEdgeInsets m_inset {};
    bool m_groupedHeader = false;
};

} // namespace

CGFloat UITableViewInternal::groupedHeaderTitleHeight()
{
    // The line height is rounded up just as in drawTextInRect, so the two agree: 16.7 becomes 17,
    // and the header 17 + 17 + 7 = 41.
    return SectionTitleLabel::kGroupedHeaderTop + std::ceil(SectionTitleLabel::groupedHeaderFont()->lineHeight())
        + SectionTitleLabel::kGroupedHeaderBottom;
}

CGFloat UITableView::footerTitleHeight(const std::string& title) const
{
    // Only grouped footers are measured from their text.
    if (m_style != UITableViewStyleGrouped)
        return 0;
    // A left inset of zero or less falls back to 15. layoutSectionViews makes the same choice for
    // the label, and the two must stay alike or the text would wrap at another width than was
    // measured.
    CGFloat inset = m_separatorInset.left > 0 ? m_separatorInset.left : 15;
    UIEdgeInsets padding = SectionTitleLabel::footerInsets(inset);
    // A 320-point table with insets of 15 leaves 290. The minimum of 1 keeps the width positive
    // while the table is still narrower than its padding.
    CGFloat width = std::max<CGFloat>(1, bounds().size.width - padding.left - padding.right);
    CGSize text = NSString_Drawing::sizeWithFontConstrainedToSize(
        title, SectionTitleLabel::footerFont(), CGSizeMake(width, 10000), NSLineBreakByWordWrapping);
    // Text 31.2 high gives 32 + 7 + 9 = 48.
    return std::ceil(text.height) + padding.top + padding.bottom;
}

// Separators

Ref<UIColor> UITableView::separatorColor() const
{
    return m_separatorColor ? m_separatorColor : UIColor::colorWithRedGreenBlueAlpha(0.78f, 0.78f, 0.8f, 1);
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style)
{
    assertIsMainThread();
    m_separatorStyle = style;
    // The line views are added and removed in layoutSeparators, so a new style shows at the next
    // layout.
    setNeedsLayout();
}

void UITableView::setSeparatorColor(const Ref<UIColor>& color)
{
    assertIsMainThread();
    m_separatorColor = color;
    // Lines already in place are recoloured here, since layout colours only those it creates.
    // Going through separatorColor() turns a null colour into the default grey.
    for (const auto& line : m_separators)
        line->setBackgroundColor(separatorColor());
}

void UITableView::setSeparatorInset(UIEdgeInsets insets)
{
    assertIsMainThread();
    m_separatorInset = insets;
    setNeedsLayout();
}

void UITableView::layoutSeparators(CGRect visible)
{
    std::vector<CGFloat> lines; // the separators' y, in content space
    if (m_separatorStyle != UITableViewCellSeparatorStyleNone) {
        CGFloat bottom = CGRectGetMaxY(visible);
        CGFloat last = -1;
        for (const auto& [path, cell] : m_visibleCells) {
            CGFloat y = CGRectGetMaxY(rowRect(path));
            lines.push_back(y);
            last = std::max(last, y);
        }
        // An empty plain table, or the space below its last row, shows empty rows' lines unless a
        // footer view takes that space.
        if (m_style == UITableViewStylePlain && !m_tableFooterView && m_rowHeight > 0) {
            // The end of the content is the lowest section bottom, or the content's top when there
            // are no sections.
            CGFloat end = 0;
            for (const auto& g : m_sections)
                end = std::max(end, g.top + g.height);
            if (m_sections.empty())
                end = m_contentTop;
            // If the content ends at 100 with rows of 44, the first filler line is at 144. With
            // the visible area starting at 300, floor(156 / 44) = 3 rows are skipped, so the loop
            // starts at 276, the last line above the top, and not at 144. The row height must be
            // positive here, as it is both divisor and step.
            CGFloat y = end + m_rowHeight;
            // Start at the first filler line on screen.
            if (y < CGRectGetMinY(visible))
                y += std::floor((CGRectGetMinY(visible) - y) / m_rowHeight) * m_rowHeight;
            for (; y <= bottom; y += m_rowHeight)
                lines.push_back(y);
        }
    }
    // One pixel: half a point at scale 2.
    CGFloat hairline = 1 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    CGFloat width = bounds().size.width;
    CGFloat x = m_separatorInset.left;
    CGFloat length = std::max<CGFloat>(0, width - m_separatorInset.left - m_separatorInset.right);
    // The line views are a pool matched to the number of positions: surplus ones go from the back,
    // missing ones are created, and the rest are only moved.
    while (m_separators.size() > lines.size()) {
        m_separators.back()->removeFromSuperview();
        m_separators.pop_back();
    }
    while (m_separators.size() < lines.size()) {
        auto line = UIView::initWithFrame(CGRectZero);
        line->setBackgroundColor(separatorColor());
        line->setUserInteractionEnabled(false);
        m_separators.push_back(line);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line lies inside the row's bottom edge: a row ending at 100 gets its half-point line
        // from 99.5 to 100.
        m_separators[i]->setFrame(CGRectMake(x, lines[i] - hairline, length, hairline));
        // Cells go in below everything else, so lines added once stay above them.
        if (m_separators[i]->superview().get() != this)
            addSubview(m_separators[i]);
    }
}

// Section index

void UITableView::reloadSectionIndexTitles()
{
    assertIsMainThread();
    auto self = protectedTable();
    // Without a data source the titles become empty, which makes the next layout take the index
    // away.
    m_indexTitles = dataSource() ? dataSource()->sectionIndexTitlesForTableView(self) : std::vector<std::string>();
    setNeedsLayout();
}

void UITableView::setSectionIndexMinimumDisplayRowCount(int32_t count)
{
    m_sectionIndexMinimumDisplayRowCount = count;
    setNeedsLayout();
}

void UITableView::updateIndexColors()
{
    // The table keeps the colours itself because the index may not exist yet; layoutSectionIndex
    // calls this again when it creates one.
    if (m_index)
        m_index->setColors(m_sectionIndexColor, m_sectionIndexBackgroundColor, m_sectionIndexTrackingBackgroundColor);
}

void UITableView::setSectionIndexColor(const Ref<UIColor>& color)
{
    m_sectionIndexColor = color;
    updateIndexColors();
}

void UITableView::setSectionIndexBackgroundColor(const Ref<UIColor>& color)
{
    m_sectionIndexBackgroundColor = color;
    updateIndexColors();
}

void UITableView::setSectionIndexTrackingBackgroundColor(const Ref<UIColor>& color)
{
    m_sectionIndexTrackingBackgroundColor = color;
    updateIndexColors();
}

Ref<UIView> UITableView::sectionIndexView() const
{
    // Null while no index is shown.
    return m_index;
}

bool UITableView::dragMayStartWithTouch(const Ref<UITouch>& touch) const
{
    if (!m_index || !touch)
        return true;
    // Climbs from the touched view, so a touch on anything inside the index also counts as the
    // index's and does not start a drag.
    for (auto v = touch->view(); v; v = v->superview()) {
        if (v == m_index)
            return false;
    }
    return true;
}

void UITableView::layoutSectionIndex(CGRect visible)
{
    int32_t rows = 0;
    for (int32_t count : m_rowCounts)
        rows += count;
    // The threshold applies to the rows of all sections together: with a minimum of 20, sections
    // of 12 and 7 rows show no index.
    bool shown = !m_indexTitles.empty() && rows >= m_sectionIndexMinimumDisplayRowCount;
    if (!shown) {
        // An index under the user's finger stays until a layout pass after tracking has ended.
        if (m_index && !m_index->isTracking()) {
            m_index->removeFromSuperview();
            m_index = nullptr;
        }
        return;
    }
    if (!m_index) {
        m_index = UITableViewIndex::init();
        // The table owns the index and the index holds this callback, so a strong capture would
        // keep the table alive for good.
        Weak<UITableView> weak = protectedTable();
        m_index->setOnSelect([weak](int32_t entry) {
            if (auto table = weak.lock())
                table->sectionIndexSelected(entry);
        });
        updateIndexColors();
        addSubview(m_index);
    }
    if (m_index->titles() != m_indexTitles)
        m_index->setTitles(m_indexTitles);
    // It stays put at the right edge while the rows scroll under it.
    m_index->setFrame(CGRectMake(CGRectGetMaxX(visible) - UITableViewIndex::kWidth, CGRectGetMinY(visible),
        UITableViewIndex::kWidth, visible.size.height));
    // Reordering asks for another layout pass, so only when something came in above it.
    if (subviews().back() != m_index)
        bringSubviewToFront(m_index);
}

void UITableView::sectionIndexSelected(int32_t entry)
{
    auto self = protectedTable();
    auto* ds = dataSource();
    if (!ds || entry < 0 || entry >= int32_t(m_indexTitles.size()))
        return;
    // The data source maps entries to sections, so the two need not match in number or order.
    int32_t section = ds->tableViewSectionForSectionIndexTitleAtIndex(self, m_indexTitles[size_t(entry)], entry);
    // Section positions are brought up to date after the data source has answered and before the
    // section is checked and its top read.
    ensureGeometry();
    if (section < 0 || section >= int32_t(m_sections.size()))
        return;
    CGPoint offset = contentOffset();
    CGPoint min = minimumContentOffset();
    CGPoint max = maximumContentOffset();
    // A section at 500 under a top inset of 64 scrolls to 436. The clamp keeps a section near the
    // end from scrolling the table past its last position.
    offset.y = std::clamp(m_sections[size_t(section)].top - contentInset().top, min.y, max.y);
    setContentOffsetAnimated(offset, false);
}

void UITableView::layoutSectionViews(CGRect visible)
{
    auto self = protectedTable();
    auto* ds = dataSource();
    auto* d = tableDelegate();
    std::vector<Ref<UIView>> pinnedViews;
    // Brings one map of views, headers or footers keyed by section, in line with the visible area:
    // drops those that left, creates those that came in, and moves the rest.
    auto place = [&](std::map<int32_t, Ref<UIView>>& views, bool header) {
        for (int32_t s = 0; s < int32_t(m_sections.size()); ++s) {
            CGRect rect = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            bool shown = rect.size.height > 0 && CGRectIntersectsRect(rect, visible);
            // In the plain style a header stays pinned to the top of the visible area while
            // its section is on screen, pushed up by the end of the section.
            bool pinned = header && m_style == UITableViewStylePlain && rect.size.height > 0;
            if (pinned) {
                CGRect section = rectForSection(s);
                // A pinned header is shown for as long as its section is, even when its own place
                // has scrolled away.
                shown = CGRectIntersectsRect(section, visible);
                CGFloat top = CGRectGetMinY(visible) + contentInset().top;
                // With the visible top at 300, no inset, and a 28-point header whose section runs
                // from 200 to 320, the header would sit at 300, but the section's end limits it to
                // 320 - 28 = 292.
                rect.origin.y = std::min(std::max(rect.origin.y, top), CGRectGetMaxY(section) - rect.size.height);
            }
            auto it = views.find(s);
            if (!shown) {
                if (it != views.end()) {
                    it->second->removeFromSuperview();
                    // Forgetting the view means the delegate and data source are asked again when
                    // the section returns.
                    views.erase(it);
                }
                continue;
            }
            if (it == views.end()) {
                // The delegate's own view wins; the data source's title is used only when there is
                // none.
                Ref<UIView> view = d ? (header ? d->tableViewViewForHeaderInSection(self, s)
                                               : d->tableViewViewForFooterInSection(self, s))
                                     : nullptr;
                if (!view && ds) {
                    auto title = header ? ds->tableViewTitleForHeaderInSection(self, s)
                                        : ds->tableViewTitleForFooterInSection(self, s);
                    if (title) {
                        CGFloat inset = m_separatorInset.left > 0 ? m_separatorInset.left : 15;
                        bool grouped = m_style == UITableViewStyleGrouped;
                        auto label = !grouped ? SectionTitleLabel::initWithFrameInset(rect, inset)
                            : header          ? SectionTitleLabel::initGroupedHeaderWithFrameInset(rect, inset)
                                              : SectionTitleLabel::initFooterWithFrameInset(rect, inset);
                        label->setText(grouped && header ? NSString::uppercaseString(*title) : *title);
                        view = label;
                    }
                }
                // Nothing is stored in this case, so the question is repeated on the next pass
                // while the section is showing.
                if (!view)
                    continue;
                addSubview(view);
                it = views.emplace(s, view).first;
            }
            // Set on existing views too, because a pinned header moves as the table scrolls.
            it->second->setFrame(rect);
            if (pinned)
                pinnedViews.push_back(it->second);
        }
    };
    place(m_headerViews, true);
    place(m_footerViews, false);
    // Pinned headers float above the cells, in section order. Reorder only when they are not
    // already there: every reordering asks for another layout pass.
    const auto& order = subviews();
    // The pinned headers must be the last subviews, in the same order. The size test comes first
    // because stepping back further than the list is long would be invalid; with no pinned headers
    // the comparison holds at once.
    bool inFront = order.size() >= pinnedViews.size()
        && std::equal(pinnedViews.begin(), pinnedViews.end(), order.end() - ptrdiff_t(pinnedViews.size()));
    if (!inFront) {
        for (const auto& view : pinnedViews)
            bringSubviewToFront(view);
    }
}
