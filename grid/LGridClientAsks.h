#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"
#include "grid/LGridAnswer.h"
#include "grid/LGridCellClient.h"
#include "grid/LGridColumnResizeClient.h"
#include "grid/LGridLineDragClient.h"

#include <functional>
#include <string_view>

// The questions a grid's line drag, column resize, cells, arrows and sections put to its client,
// and the news they tell it: each passes the data-source manager's door (askDelegate: none
// passes while the grid may not ask its client), and reaches the delegate only when it answers
// it, with the grid the delegate is told about. The grid keeps one and hands it to its
// interactions, cells and sections in place of the delegate.
//
// Main thread only.
class LGridClientAsks final : public LGridLineDragClient, public LGridColumnResizeClient, public LGridCellClient {
public:
    // `manager` is the grid's own slot for its manager: it is read at each ask, so the asks
    // can be made before the grid sets its manager up (none passes until it has).
    explicit LGridClientAsks(const Ref<LGridDataSourceDelegateManager>& manager);
    LGridClientAsks(const LGridClientAsks&) = delete;
    LGridClientAsks& operator=(const LGridClientAsks&) = delete;

    // The line drag's.
    bool decidesDragDirection() override;
    std::optional<int32_t> permittedDragDirectionForCellAtCoord(const Ref<LGridCoord>& coord) override;
    Ref<UIImage> arrowImageForOrientationForCellAtCoord(int32_t orientation, const Ref<LGridCoord>& coord) override;
    void rowHasBeenSwitchedWithRow(LGridRow from, LGridRow to) override;
    void colAtIndexHasBeenSwitchedWithColAtIndex(int32_t from, int32_t to) override;
    void willEndReorderingRow(LGridRow row) override;
    void didEndReorderingRow(LGridRow row) override;
    void willEndReorderingColumnAtIndex(uint32_t column) override;
    void didEndReorderingColumnAtIndex(uint32_t column) override;

    // The column resize's.
    bool shouldBeginResizingColumnAtIndex(uint32_t column) override;
    void willBeginResizingColumnAtIndex(uint32_t column) override;
    void willResizeColumnAtIndexFromWidthToWidthWithXCenter(
        uint32_t column, float from, float to, float xCenter) override;
    std::optional<float> widthForResizingColAtIndexWithCurrentWidthTargetWidth(
        uint32_t column, float current, float target) override;
    void didResizeColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) override;
    void willEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) override;
    void didEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) override;

    // The cells', the arrows' and the sections'.
    void alterStyleBeforeApplyingToCellAtCoord(const Ref<LGridCellStyle>& style, const Ref<LGridCoord>& coord) override;
    bool shouldSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) override;
    void willSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) override;
    void didSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) override;
    CGPoint offsetForArrowImageWithOrientationForCellAtCoord(
        int32_t orientation, const Ref<LGridCoord>& coord) override;
    LGridAnswer<bool> shouldBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell) override;
    LGridAnswer<void> willBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell) override;
    bool shouldToggleSectionAtIndex(uint32_t index, bool expanding) override;
    void willToggleSectionAtIndex(uint32_t index, bool expanding) override;

private:
    // Runs `call` with the delegate and the grid to pass it (held across the call) when the
    // delegate may be asked now and answers `selector`: what came of it. `tell` for a question
    // whose default covers a client not asked, and news the caller does nothing after.
    LGridAnswer<void> ask(
        std::string_view selector, const std::function<void(LGridDelegate&, const Ref<LatticeGrid>&)>& call) const;
    void tell(std::string_view selector, const std::function<void(LGridDelegate&, const Ref<LatticeGrid>&)>& call) const
    {
        static_cast<void>(ask(selector, call));
    }

    const Ref<LGridDataSourceDelegateManager>& m_manager;
    // A drag direction answered outside the ones known is logged once.
    bool m_loggedUnknownDirection { false };
};
