// The data-source manager's answers of looks: a cell's style hierarchy, the column, row, grid line
// and section header styles the delegate gives (kept until a reload flushes them, or the grid's
// defaults while the client may not be asked), and what a section header shows (a view of the
// client's, else a title).

#include "grid/LGridDataSourceDelegateManager.h"

#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"

#include <algorithm>

// Styles

std::vector<Ref<LGridCellStyle>> LGridDataSourceDelegateManager::unselectedStyleHierarchyForCell(
    const Ref<LGridCell>& cell)
{
    auto owner = grid();
    // Without a coordinate there is no row or column to look styles up by, so the list is empty.
    if (!owner || !cell || !cell->gridCoord())
        return {};
    Ref<LGridColRowStyle> rowStyle = styleOfCellAtRow(cell->gridCoord()->row());
    Ref<LGridColRowStyle> colStyle = styleOfCellAtCol(cell->gridCoord()->column());
    Ref<LGridCellStyle> defaultRow = owner->defaultRowStyle();
    Ref<LGridCellStyle> defaultCol = owner->defaultColumnStyle();
    Ref<LGridCellStyle> own = cell->currentStyle();
    // When blending is off, a colour the delegate's row style sets is cleared from the default row
    // style, so the two do not mix. A row style with only a text colour clears the default's text
    // colour and leaves its background. The work is done on a copy because the default belongs to
    // the grid and serves other rows.
    if (!owner->blendsDelegateRowStylesWithDefaultRowStyle() && rowStyle
        && (rowStyle->backgroundColor() || rowStyle->textColor()) && defaultRow) {
        auto copy = defaultRow->copy();
        if (rowStyle->backgroundColor())
            copy->setBackgroundColor(nullptr);
        if (rowStyle->textColor())
            copy->setTextColor(nullptr);
        defaultRow = copy;
    }
    // Replaces the column style for row 0 of section 0 in this list alone; the kept style of the
    // column is untouched, and the default column style still takes part.
    if (owner->ignoresDelegateColStylesForFirstRow() && cell->gridCoord()->hasRow(LGridRowMake(0, 0)))
        colStyle = LGridColRowStyle::init();
    std::vector<Ref<LGridCellStyle>> order;
    // Position in the list carries the priority: the favoured direction comes after the other, for
    // the defaults and the delegate's styles alike, and the cell's own style is last.
    if (owner->rowStylesTakePriority())
        order = { defaultCol, defaultRow, colStyle, rowStyle, own };
    else
        order = { defaultRow, defaultCol, rowStyle, colStyle, own };
    std::vector<Ref<LGridCellStyle>> result;
    result.reserve(5);
    // A default, a column style or the cell's own style may be null, so the list can hold fewer
    // than five entries.
    for (auto& entry : order) {
        if (entry)
            result.push_back(entry);
    }
    return result;
}

Ref<LGridCellStyle> LGridDataSourceDelegateManager::styleForCell(const Ref<LGridCell>& cell)
{
    auto owner = grid();
    if (!owner || !cell)
        return nullptr;
    return owner->blendedStyleFromHierarchyCellIsSelected(unselectedStyleHierarchyForCell(cell), cell->selected());
}

Ref<LGridColRowStyle> LGridDataSourceDelegateManager::styleOfCellAtColAddToDictionary(int32_t column, bool add)
{
    // The range test comes before the cache, so a style kept for a column that is now past the
    // count is not handed out.
    if (column < 0 || column >= totalNumberOfColumnsInGrid())
        return nullptr;
    auto cached = m_colStyles.find(column);
    if (cached != m_colStyles.end())
        return cached->second;
    auto owner = grid();
    auto delegate = this->delegate();
    // The answer tells "not asked" apart from "asked, and got null", and the two are treated
    // differently below.
    auto answer = delegate && m_respondsToDelegateColStyleSelector
        ? callOut(owner, [&] { return delegate->latticeGridStyleForColAtIndex(owner, column); })
        : LGridAnswer<Ref<LGridColRowStyle>>::notAsked();
    if (!answer.wasNotAsked()) {
        auto style = answer.givenOr(nullptr);
        // Null from the delegate becomes an empty style and is kept, so the column is not asked
        // about again. An answer is kept whatever `add` says; `add` governs only the default's
        // copy further down.
        if (!style)
            style = LGridColRowStyle::init();
        m_colStyles[column] = style;
        return style;
    }
    // While the client may not be asked, the default's copy stands in for its answer and is not
    // kept: the client's style is asked for once it may be.
    auto copy = std::static_pointer_cast<LGridColRowStyle>(owner->defaultColumnStyle()->copy());
    // Being a copy, the kept style can be changed for this column without altering the grid's
    // default.
    if (add && mayAskClient())
        m_colStyles[column] = copy;
    return copy;
}

Ref<LGridColRowStyle> LGridDataSourceDelegateManager::styleOfCellAtColForReading(int32_t column)
{
    if (column < 0 || column >= totalNumberOfColumnsInGrid())
        return nullptr;
    if (auto cached = m_colStyles.find(column); cached != m_colStyles.end())
        return cached->second;
    // Goes through the full lookup, so an answer the delegate gives here is kept for later calls
    // too.
    if (delegate() && m_respondsToDelegateColStyleSelector)
        return styleOfCellAtColAddToDictionary(column, false);
    auto owner = grid();
    // This is the grid's own default, neither copied nor kept, so callers must only read it.
    return owner ? owner->defaultColumnStyle() : nullptr;
}

Ref<LGridColRowStyle> LGridDataSourceDelegateManager::styleOfCellAtRowKeepingIt(LGridRow row, bool keep)
{
    bool empty = sectionIsEmpty(row.section);
    auto delegate = this->delegate();
    bool asks = delegate && m_respondsToDelegateRowStyleSelector;
    auto key = std::make_pair(row.section, row.index);
    // The cache is consulted only for an empty section or a delegate that gives row styles.
    // Otherwise the grid's present default is returned below, so a changed default shows at once.
    if (asks || empty) {
        auto cached = m_rowStyles.find(key);
        if (cached != m_rowStyles.end())
            return cached->second;
    }
    if (empty) {
        // The placeholder row takes no height: its minimum is 0 as well, or the grid's minimum
        // row height would apply to it.
        auto style = LGridColRowStyle::styleWithSizeWithCellStyle(0.0f, nullptr);
        style->setMinimumSize(0.0f);
        // Kept whatever `keep` says, as it costs the client no question.
        m_rowStyles[key] = style;
        return style;
    }
    auto owner = grid();
    auto answer = asks ? callOut(owner,
                      [&] { return delegate->latticeGridStyleForRowAtIndexInSection(owner, row.index, row.section); })
                       : LGridAnswer<Ref<LGridColRowStyle>>::notAsked();
    if (!answer.wasNotAsked()) {
        auto style = answer.givenOr(nullptr);
        if (!style)
            style = LGridColRowStyle::init();
        // With `keep` false the answer serves this call alone, and the next call for the row asks
        // the delegate again.
        if (keep)
            m_rowStyles[key] = style;
        return style;
    }
    // Handed out uncopied, unlike the column default: a change made to it would reach every row
    // that uses the default.
    return owner ? owner->defaultRowStyle() : nullptr;
}

// After this, the next lookup of the row asks the delegate afresh; a row with no kept style is
// unaffected.
void LGridDataSourceDelegateManager::forgetRowStyle(LGridRow row)
{
    // The placeholder style of an empty section is made here, never asked of the delegate.
    if (!sectionIsEmpty(row.section))
        m_rowStyles.erase(std::make_pair(row.section, row.index));
}

// Shared by both line directions: the key is a column index for vertical lines and a (section,
// index) pair for horizontal ones. The grid's default is never stored, so lines without a style of
// their own follow the default when it is replaced.
template <typename Key>
Ref<LGridLineStyle> LGridDataSourceDelegateManager::cachedLineStyle(
    LineStyleCache<Key>& cache, Key index, const std::function<Ref<LGridLineStyle>()>& ask)
{
    auto owner = grid();
    auto found = cache.find(index);
    // A kept style can become the grid's default later. Such an entry no longer counts as the
    // line's own, so the delegate is asked again.
    if (found != cache.end() && found->second != owner->defaultGridLineStyle())
        return found->second;
    Ref<LGridLineStyle> style = ask ? ask() : nullptr;
    if (!style)
        style = owner->defaultGridLineStyle();
    // Callers read width() from the result without a null test, so having no style at all is
    // reported as fatal.
    if (!style)
        LatticeGridLog::fatalLogMessageFromSource("gridLineStyle is nil!", this);
    // If the line has come back to the default, its old entry is dropped rather than left to be
    // tested on each call.
    if (style != owner->defaultGridLineStyle())
        cache[index] = style;
    else if (found != cache.end())
        cache.erase(found);
    return style;
}

Ref<LGridLineStyle> LGridDataSourceDelegateManager::gridLineStyleHorizontalAtIndexInSection(
    int32_t index, int32_t section)
{
    int32_t sections = totalNumberOfSectionsInGrid();
    // The last row of the grid has no line after it. With two sections of 5 rows, index 4 of
    // section 1 gets width 0 (4 >= 5 - 1), while index 4 of section 0 keeps its line because
    // another section follows.
    if (index < 0 || section < 0 || sectionIsEmpty(section)
        || (section == sections - 1 && index >= numberOfRowsInSection(section) - 1))
        return LGridLineStyle::initWithWidthWithColor(0, nullptr);
    auto delegate = this->delegate();
    auto owner = grid();
    // The key puts the section first, the reverse of the parameters. The function captures locals
    // by reference, which holds because cachedLineStyle calls it before returning and does not
    // store it.
    return cachedLineStyle(m_horizontalGridLineStylesGroupedBySection, std::make_pair(section, index),
        delegate && m_respondsToDelegateHorizontalGridLineStyleSelector ? std::function<Ref<LGridLineStyle>()>([&] {
            return callOut(owner, [&] {
                return delegate->latticeGridStyleForHorizontalGridLineAtIndexInSection(owner, index, section);
            }).givenOr(nullptr);
        })
                                                                        : nullptr);
}

Ref<LGridLineStyle> LGridDataSourceDelegateManager::gridLineStyleVerticalAtIndex(int32_t index)
{
    if (index < 0 || index >= totalNumberOfColumnsInGrid() - 1)
        return LGridLineStyle::initWithWidthWithColor(0, nullptr);
    auto delegate = this->delegate();
    auto owner = grid();
    return cachedLineStyle(m_verticalGridLineStyles, index,
        delegate && m_respondsToDelegateVerticalGridLineStyleSelector ? std::function<Ref<LGridLineStyle>()>([&] {
            return callOut(owner, [&] {
                return delegate->latticeGridStyleForVerticalGridLineAtIndex(owner, index);
            }).givenOr(nullptr);
        })
                                                                      : nullptr);
}

float LGridDataSourceDelegateManager::gridLineSizeHorizontalAtIndexInSection(int32_t index, int32_t section)
{
    // Taken from the style itself, so the size used in layout matches the line's style. The call
    // may reach the delegate and fill the cache.
    return gridLineStyleHorizontalAtIndexInSection(index, section)->width();
}

float LGridDataSourceDelegateManager::gridLineSizeVerticalAtIndex(int32_t index)
{
    return gridLineStyleVerticalAtIndex(index)->width();
}

Ref<LGridSectionHeaderStyle> LGridDataSourceDelegateManager::sectionHeaderStyleAtIndex(int32_t index)
{
    int32_t sections = totalNumberOfSectionsInGrid();
    // An index outside the sections gets a style of height 0 instead of null, so it takes no room.
    if (index < 0 || index > sections - 1)
        return LGridSectionHeaderStyle::initWithHeightWithBackgroundColor(
            0, UIColor::colorWithRedGreenBlueAlpha(206 / 255.0f, 111 / 255.0f, 62 / 255.0f, 1));
    Ref<LGridSectionHeaderStyle> style;
    auto cached = m_headerStyles.find(index);
    if (cached != m_headerStyles.end())
        style = cached->second;
    auto delegate = this->delegate();
    auto owner = grid();
    if (!style && delegate && m_respondsToDelegateSectionHeaderStyleSelector) {
        style = callOut(owner, [&] {
            return delegate->latticeGridStyleForSectionHeaderAtIndex(owner, index);
        }).givenOr(nullptr);
        // Only a style the delegate really gave is kept; after a null, the next call asks again.
        if (style)
            m_headerStyles[index] = style;
    }
    // The fallback is worked out on each call and not kept, so a new default or a changed section
    // count takes effect at once. A single section hides only this default: a style from the
    // delegate is used as given.
    if (!style) {
        style = owner->defaultSectionHeaderStyle();
        // A grid of one section shows no header band. The grid's default style is handed out
        // as a hidden copy so that it stays as the client set it for later reloads.
        if (style && (sections == 1 || style->isHidden())) {
            auto hidden = LGridSectionHeaderStyle::initWithHeightWithBackgroundColorWithHidden(
                0, style->backgroundColor(), true);
            hidden->setTextColor(style->textColor());
            hidden->setFont(style->font());
            style = hidden;
        }
    }
    // Forces the height of a hidden header to 0 so that layout leaves no gap for it. This writes
    // to the delegate's own style object; a hidden default was already replaced by a copy above.
    if (style && style->isHidden())
        style->setHeight(0);
    return style;
}

// Section header content

std::string LGridDataSourceDelegateManager::defaultTitleForSectionIndex(int32_t index)
{
    // Sections count from 0 but read from 1: index 0 gives "Section 1".
    return NSString::stringWithFormat("Section %ld", index + 1);
}

std::string LGridDataSourceDelegateManager::titleFor(std::map<int32_t, std::string>& cache, int32_t index, bool frozen)
{
    auto cached = cache.find(index);
    if (cached != cache.end())
        return cached->second;
    auto dataSource = this->dataSource();
    auto owner = grid();
    std::string_view selector = frozen ? LGridSelector::latticeGridTitleForFrozenHeaderInSection
                                       : LGridSelector::latticeGridTitleForHeaderInSection;
    // The selector tested must belong to the operation called below, so `frozen` picks both.
    if (dataSource && dataSource->respondsToSelector(selector)) {
        auto title = callOut(owner, [&] {
            return frozen ? dataSource->latticeGridTitleForFrozenHeaderInSection(owner, index)
                          : dataSource->latticeGridTitleForHeaderInSection(owner, index);
        }).givenOr(std::nullopt);
        // Only a title from the client is kept. The default title is made anew each time, so a
        // client that gave none, or could not be asked, is asked on the next call.
        if (title) {
            cache[index] = *title;
            return *title;
        }
    }
    return defaultTitleForSectionIndex(index);
}

std::string LGridDataSourceDelegateManager::sectionTitleForLiquidSectionAtIndex(int32_t index)
{
    return titleFor(m_liquidSectionHeaderTitles, index, false);
}

std::string LGridDataSourceDelegateManager::sectionTitleForFrozenSectionAtIndex(int32_t index)
{
    return titleFor(m_frozenSectionHeaderTitles, index, true);
}

Ref<UIView> LGridDataSourceDelegateManager::viewFor(
    std::map<int32_t, Ref<UIView>>& cache, int32_t index, CGRect frame, bool frozen)
{
    // Once a view is kept it is returned whatever `frame` says; the frame matters only when the
    // client is asked.
    auto cached = cache.find(index);
    if (cached != cache.end())
        return cached->second;
    auto dataSource = this->dataSource();
    auto owner = grid();
    std::string_view selector = frozen ? LGridSelector::latticeGridViewForFrozenHeaderInSectionInFrame
                                       : LGridSelector::latticeGridViewForHeaderInSectionInFrame;
    if (!dataSource || !dataSource->respondsToSelector(selector))
        return nullptr;
    // The client gets the size with the origin at 0: a frame at (40, 300) measuring 200 by 24
    // becomes (0, 0, 200, 24).
    CGRect local = CGRectMake(0, 0, frame.size.width, frame.size.height);
    auto view = callOut(owner, [&] {
        return frozen ? dataSource->latticeGridViewForFrozenHeaderInSectionInFrame(owner, index, local)
                      : dataSource->latticeGridViewForHeaderInSectionInFrame(owner, index, local);
    }).givenOr(nullptr);
    // A null answer is not kept, so the client may still supply a view on a later call.
    if (view)
        cache[index] = view;
    return view;
}

Ref<UIView> LGridDataSourceDelegateManager::sectionViewForLiquidSectionAtIndexInFrame(int32_t index, CGRect frame)
{
    return viewFor(m_liquidSectionHeaderViews, index, frame, false);
}

Ref<UIView> LGridDataSourceDelegateManager::sectionViewForFrozenSectionAtIndexInFrame(int32_t index, CGRect frame)
{
    // The frozen and liquid views of a section share its index, so each pane has a cache of its
    // own; with a single one, the pane asked second would receive the first one's view.
    return viewFor(m_frozenSectionHeaderViews, index, frame, true);
}
