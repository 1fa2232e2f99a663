// The data grid as the engine's data source: the header section from its columns, everything
// else from its own data source with the section index lowered by one.

#include "grid/datagrid/LatticeDataGrid.h"

#include "foundation/NSString.h"
#include "graphics/CAGradientLayer.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridCoord.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"
#include "grid/datagrid/GradientLayerUIView.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridDataSource.h"
#include "grid/datagrid/LDataGridDelegate.h"
#include "grid/datagrid/LDataGridHeaderCellProtocol.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSectionHeaderStyle.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/LDataGridTextInputCell.h"
#include "grid/datagrid/LDataGridTheme.h"
#include "uikit/UILabel.h"

#include <array>

namespace {

// The operations of the engine's protocols that the data grid answers, by selector name.
constexpr std::array<std::string_view, 49> kAnsweredSelectors {
    LGridSelector::numberOfSectionsInLatticeGrid,
    LGridSelector::latticeGridTitleForHeaderInSection,
    LGridSelector::latticeGridTitleForFrozenHeaderInSection,
    LGridSelector::latticeGridViewForHeaderInSectionInFrame,
    LGridSelector::latticeGridViewForFrozenHeaderInSectionInFrame,
    LGridSelector::latticeGridStyleForRowAtIndexInSection,
    LGridSelector::latticeGridStyleForColAtIndex,
    LGridSelector::latticeGridAlterStyleBeforeApplyingToCellAtCoord,
    LGridSelector::latticeGridStyleForHorizontalGridLineAtIndexInSection,
    LGridSelector::latticeGridStyleForVerticalGridLineAtIndex,
    LGridSelector::latticeGridStyleForSectionHeaderAtIndex,
    LGridSelector::didFinishLayingOutLatticeGrid,
    LGridSelector::latticeGridShouldExpandSectionAtIndex,
    LGridSelector::latticeGridWillExpandSectionAtIndex,
    LGridSelector::latticeGridDidExpandSectionAtIndex,
    LGridSelector::latticeGridShouldCollapseSectionAtIndex,
    LGridSelector::latticeGridWillCollapseSectionAtIndex,
    LGridSelector::latticeGridDidCollapseSectionAtIndex,
    LGridSelector::latticeGridShouldSelectCellAtCoord,
    LGridSelector::latticeGridWillSelectCellAtCoord,
    LGridSelector::latticeGridDidSelectCellAtCoord,
    LGridSelector::latticeGridShouldDeselectCellAtCoord,
    LGridSelector::latticeGridWillDeselectCellAtCoord,
    LGridSelector::latticeGridDidDeselectCellAtCoord,
    LGridSelector::latticeGridShouldBeginEditingAutoCell,
    LGridSelector::latticeGridWillBeginEditingAutoCell,
    LGridSelector::latticeGridDidFinishEditingAutoCell,
    LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap,
    LGridSelector::latticeGridCellCanRespondToDoubleTap,
    LGridSelector::latticeGridShouldSelectRow,
    LGridSelector::latticeGridWillSelectRow,
    LGridSelector::latticeGridDidSelectRow,
    LGridSelector::latticeGridShouldDeselectRow,
    LGridSelector::latticeGridWillDeselectRow,
    LGridSelector::latticeGridDidDeselectRow,
    LGridSelector::latticeGridShouldBeginResizingColumnAtIndex,
    LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth,
    LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
    LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
    LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth,
    LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord,
    LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex,
    LGridSelector::latticeGridWillEndReorderingColumnAtIndex,
    LGridSelector::latticeGridDidEndReorderingColumnAtIndex,
    LGridSelector::latticeGridRowHasBeenSwitchedWithRow,
    LGridSelector::latticeGridWillEndReorderingRow,
    LGridSelector::latticeGridDidEndReorderingRow,
    LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord,
    LGridSelector::latticeGridOffsetForArrowImageWithOrientationForCellAtCoord,
};

// The count is part of the type: an extra name does not compile until it is raised, while a count
// that is too high leaves empty entries, which an empty selector would match.
constexpr std::array<std::string_view, 9> kScrollSelectors {
    LGridSelector::scrollViewDidScroll,
    LGridSelector::scrollViewDidEndScrollingAnimation,
    LGridSelector::scrollViewDidEndDecelerating,
    LGridSelector::scrollViewWillBeginDragging,
    LGridSelector::scrollViewWillEndDraggingWithVelocityTargetContentOffset,
    LGridSelector::scrollViewDidEndDraggingWillDecelerate,
    LGridSelector::scrollViewDidScrollToTop,
    LGridSelector::scrollViewWillBeginDecelerating,
    LGridSelector::scrollViewShouldScrollToTop,
};

} // namespace

// The answer comes from the two fixed lists and not from the data source or delegate, so it can be
// true for something they do not implement; numberOfSectionsInLatticeGrid and the title and view
// methods therefore carry their own fallbacks. A new optional engine callback needs its selector
// listed as well, or a caller that asks first will skip it.
bool LatticeDataGrid::respondsToSelector(std::string_view selector) const
{
    // The comparison is by characters, so the caller's string need not be the LGridSelector
    // constant itself.
    for (auto known : kAnsweredSelectors) {
        if (known == selector)
            return true;
    }
    for (auto known : kScrollSelectors) {
        if (known == selector)
            return true;
    }
    return false;
}

// Each entry of m_cols is one engine column, so column indices pass through unchanged, unlike
// section indices.
int32_t LatticeDataGrid::numberOfColsForLatticeGrid(const Ref<LatticeGrid>&)
{
    return static_cast<int32_t>(m_cols.size());
}

int32_t LatticeDataGrid::numberOfSectionsInLatticeGrid(const Ref<LatticeGrid>&)
{
    auto source = dataSource();
    // Two stands for the header section and one data section. Without a data source the data
    // section still exists, but latticeGridNumberOfRowsInSection gives it 0 rows.
    if (!source || !source->respondsToSelector(LDataGridSelector::numberOfSectionsInLatticeDataGrid))
        return 2;
    int32_t sections = source->numberOfSectionsInLatticeDataGrid(protectedGrid());
    // Tested before the header section is added, because -1 would otherwise turn into a plausible
    // 0. A count of 0 is allowed and leaves just the header section.
    if (sections < 0)
        abortWithMsg("numberOfSectionsInLatticeDataGrid must return a number greater than, or zero");
    // Three data sections become four engine sections: 0 for the headers and 1 to 3 for the data.
    return sections + 1;
}

int32_t LatticeDataGrid::latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t section)
{
    if (section == 0)
        return m_numberOfHeaderRows;
    // Engine section 1 is section 0 of the source. The row count is called without a
    // respondsToSelector check, so every data source has to provide it.
    auto source = dataSource();
    return source ? static_cast<int32_t>(source->latticeDataGridNumberOfRowsInSection(protectedGrid(), section - 1))
                  : 0;
}

Ref<LGridCell> LatticeDataGrid::latticeGridCellForGridCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    if (!coord)
        return nullptr;
    // The two kinds differ in the cell class they take from the column and in who fills them: the
    // column supplies a header's title and arrow, the data source prepares a body cell.
    if (isRowHeaderRow(coord->row()))
        return retrieveOrMakeHeaderCellForGridCoord(coord);
    return retrieveOrMakeBodyCellForGridCoord(coord);
}

Ref<LDataGridCell> LatticeDataGrid::retrieveOrMakeHeaderCellForGridCoord(const Ref<LGridCoord>& coord)
{
    auto column = columnAtIndex(coord->column());
    // When no column is found for the index, the engine gets null in place of a cell.
    if (!column)
        return nullptr;
    auto cell = retrieveOrMakeCellForGridCoordOfType(coord, column->headerCellType());
    // Casting a null cell gives null, so both blocks are skipped if no cell was made. A column
    // without a title writes an empty string, which keeps a pooled cell from showing another
    // column's title.
    if (auto text = std::dynamic_pointer_cast<LDataGridTextInputCell>(cell))
        text->setText(column->title().value_or(""));
    // A pooled header cell still shows the arrow of the column it showed last, and the engine
    // may place it without a layout pass: it takes this column's arrow (or none) at once.
    if (auto header = std::dynamic_pointer_cast<LDataGridHeaderCellProtocol>(cell))
        header->showArrowForSortOrderSortMode(column->sortOrder(), column->sortMode());
    return cell;
}

Ref<LDataGridCell> LatticeDataGrid::retrieveOrMakeBodyCellForGridCoord(const Ref<LGridCoord>& coord)
{
    auto column = columnAtIndex(coord->column());
    if (!column)
        return nullptr;
    auto cell = retrieveOrMakeCellForGridCoordOfType(coord, column->cellType());
    if (!cell)
        return nullptr;
    // The source receives only the grid and the cell, so it has to read the row and column from
    // the cell's coordinate, which is already set at this point. Without a source the cell is
    // returned unprepared.
    if (auto source = dataSource())
        source->latticeDataGridPrepareCellForDisplay(protectedGrid(), cell);
    return cell;
}

Ref<LDataGridCell> LatticeDataGrid::retrieveOrMakeCellForGridCoordOfType(const Ref<LGridCoord>& coord, Class cellType)
{
    if (!cellType)
        return nullptr;
    // The class name is the reuse key, so columns with the same cell class draw from one pool.
    // That is why the callers set title, arrow and content on every call and not just for new
    // cells.
    std::string identifier = NSStringFromClass(cellType);
    auto cell = std::dynamic_pointer_cast<LDataGridCell>(m_internalGrid->dequeueReusableCellWithIdentifier(identifier));
    // An empty pool and a pooled object of another type both end up here as null. The new cell
    // gets the same identifier, so later lookups can find it.
    if (!cell)
        cell = LDataGridCell::makeCellOfClass(cellType, identifier);
    if (!cell)
        return nullptr;
    // A cell carries two positions: this one in the data grid's own numbering, and the engine's
    // coordinate set next. Both are written for pooled cells too, which would otherwise keep the
    // position they had before.
    cell->setCoordinate(dataCoordFromRowAndCol(translateRowToExternal(coord->row(), true), coord->column()));
    // The engine finds the cell where it asked for it by this coordinate.
    cell->setGridCoord(coord);
    // Outer and internal cell have to report the same engine position. The value is read back from
    // the outer cell, so this must follow its setGridCoord call.
    cell->internalCell()->setGridCoord(cell->gridCoord());
    return cell;
}

std::optional<std::string> LatticeDataGrid::latticeGridTitleForHeaderInSection(const Ref<LatticeGrid>&, int32_t section)
{
    if (section == 0)
        return std::string("Headers");
    auto source = dataSource();
    // A nullopt from the source is passed on and not replaced by the default text;
    // sectionHeaderViewAtIndexAsFrozenInFrame then leaves out the label.
    if (source && source->respondsToSelector(LDataGridSelector::latticeDataGridTitleForHeaderInSection))
        return source->latticeDataGridTitleForHeaderInSection(protectedGrid(), section - 1);
    // The default text uses the lowered index, so engine section 1 is called "Section 0".
    return NSString::stringWithFormat("Section %ld", static_cast<long>(section - 1));
}

std::optional<std::string> LatticeDataGrid::latticeGridTitleForFrozenHeaderInSection(
    const Ref<LatticeGrid>&, int32_t section)
{
    if (section == 0)
        return std::string("Headers");
    auto source = dataSource();
    // The frozen title is looked up on its own: a source that answers only the plain title
    // selector gets the default text in its frozen headers.
    if (source && source->respondsToSelector(LDataGridSelector::latticeDataGridTitleForFrozenHeaderInSection))
        return source->latticeDataGridTitleForFrozenHeaderInSection(protectedGrid(), section - 1);
    return NSString::stringWithFormat("Section %ld", static_cast<long>(section - 1));
}

Ref<UIView> LatticeDataGrid::latticeGridViewForHeaderInSectionInFrame(
    const Ref<LatticeGrid>&, int32_t section, CGRect frame)
{
    // The column header section gets no view from here, and the source is not asked, as it would
    // receive the index -1.
    if (section == 0)
        return nullptr;
    auto source = dataSource();
    // A source that answers this selector has the final say: if it returns null, the standard view
    // is not built in its place.
    if (source && source->respondsToSelector(LDataGridSelector::latticeDataGridViewForHeaderInSectionInFrame))
        return source->latticeDataGridViewForHeaderInSectionInFrame(protectedGrid(), section - 1, frame);
    return sectionHeaderViewAtIndexAsFrozenInFrame(section - 1, false, frame);
}

Ref<UIView> LatticeDataGrid::latticeGridViewForFrozenHeaderInSectionInFrame(
    const Ref<LatticeGrid>&, int32_t section, CGRect frame)
{
    if (section == 0)
        return nullptr;
    auto source = dataSource();
    if (source && source->respondsToSelector(LDataGridSelector::latticeDataGridViewForFrozenHeaderInSectionInFrame))
        return source->latticeDataGridViewForFrozenHeaderInSectionInFrame(protectedGrid(), section - 1, frame);
    // The flag only chooses between the two title methods; colours, font and layout are the same
    // as for the header that is not frozen.
    return sectionHeaderViewAtIndexAsFrozenInFrame(section - 1, true, frame);
}

// Builds the standard header, a gradient view with a title label. The section is the data grid's
// index, while the title methods expect the engine's and lower it again: engine section 1 arrives
// here as 0, is passed on as 1, and the source is asked about 0.
Ref<UIView> LatticeDataGrid::sectionHeaderViewAtIndexAsFrozenInFrame(int32_t section, bool frozen, CGRect frame)
{
    auto view = GradientLayerUIView::initWithFrame(frame);
    const auto& style = m_defaultSectionHeaderStyle;
    // The style's own gradient comes first. The theme's gradient steps in only if there is no
    // style or the style has no background colour either; a style with just a background colour
    // leaves the gradient layer as it was made.
    if (style && style->gradient())
        LDataGridTheme::applyGradientToGradientLayer(style->gradient(), view->gradientLayer());
    else if (!style || !style->backgroundColor())
        LDataGridTheme::applyGradientToGradientLayer(LDataGridTheme::sectionHeaderGradient(), view->gradientLayer());
    // Cuts off a title that is wider than the header, since the label is sized to its text and not
    // to the frame.
    view->setClipsToBounds(true);
    auto grid = m_internalGrid;
    auto title = frozen ? latticeGridTitleForFrozenHeaderInSection(grid, section + 1)
                        : latticeGridTitleForHeaderInSection(grid, section + 1);
    if (title) {
        auto label = UILabel::initWithFrame(CGRectZero);
        label->setBackgroundColor(UIColor::clearColor());
        auto textColor = style ? style->textColor() : nullptr;
        // Colour and font fall back separately, so a style that sets only one of them still gets
        // the theme's value for the other.
        label->setTextColor(textColor ? textColor : LDataGridTheme::initialThemeSectionHeaderFontColor());
        auto font = style ? style->font() : nullptr;
        label->setFont(font ? font : UIFont::fontWithNameSize("Helvetica-Bold", 20));
        label->setTextAlignment(NSTextAlignmentLeft);
        label->setText(*title);
        // 63 sets all six autoresizing flags, so margins and size all adapt when the header view
        // is resized.
        label->setAutoresizingMask(63);
        // Needs the font and text to be set already, and has to precede the centring, which uses
        // the resulting width.
        label->sizeToFit();
        // Half the width plus 26 puts the label's left edge at 26 whatever the title's length: a
        // width of 100 gives a centre of 76. In a header 36 high the vertical centre is 18.
        label->setCenter(CGPointMake(label->frame().size.width / 2 + 26, frame.size.height / 2));
        view->addSubview(label);
    }
    return view;
}
