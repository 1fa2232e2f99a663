#pragma once

#include "uikit/UIView.h"

#include <string>

class UIButton;
class UIImageView;
class UILabel;
class UITableView;

enum UITableViewCellStyle : int32_t {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellSeparatorStyle : int32_t {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
    UITableViewCellSeparatorStyleSingleLineEtched = 2,
};

enum UITableViewCellSelectionStyle : int32_t {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellAccessoryType : int32_t {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
    UITableViewCellAccessoryDetailButton = 4,
};

enum UITableViewCellEditingStyle : int32_t {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

// One row of a table. Subviews go in contentView, which leaves room on the right for the
// accessory (a custom accessoryView wins over the accessory type). The default style has a text
// label; the subtitle and value styles add a detail label below or beside it. A table keeps
// cells with a reuse identifier for reuse and calls prepareForReuse before handing one out
// again. While its table edits, a row that may be deleted shows a red minus sign at its left
// (in the room its content moves right to leave); its delete button stands at its right edge,
// its content drawn narrower beside it, while the table has it shown. Main thread only.
class UITableViewCell : public UIView {
    VX_OBJECT(UITableViewCell, UIView)
public:
    explicit UITableViewCell(Passkey key)
        : UIView(key)
    {
    }
    static Ref<UITableViewCell> init() { return initWithStyleReuseIdentifier(UITableViewCellStyleDefault, {}); }
    static Ref<UITableViewCell> initWithStyleReuseIdentifier(
        UITableViewCellStyle style, const std::string& reuseIdentifier)
    {
        return makeCell<UITableViewCell>(style, reuseIdentifier);
    }

    UITableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const Ref<UIView>& contentView() const { return m_contentView; }
    const Ref<UILabel>& textLabel() const { return m_textLabel; }
    // nullptr in the default style.
    const Ref<UILabel>& detailTextLabel() const { return m_detailTextLabel; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }

    UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType type)
    {
        m_accessoryType = type;
        setNeedsLayout();
    }
    const Ref<UIView>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const Ref<UIView>& view);
    UITableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(UITableViewCellAccessoryType type)
    {
        m_editingAccessoryType = type;
        setNeedsLayout();
    }
    const Ref<UIView>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const Ref<UIView>& view);
    const Ref<UIView>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(const Ref<UIView>& view);

    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { m_selectionStyle = style; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { setSelectedAnimated(selected, false); }
    virtual void setSelectedAnimated(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { setHighlightedAnimated(highlighted, false); }
    virtual void setHighlightedAnimated(bool highlighted, bool animated);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    virtual void setEditingAnimated(bool editing, bool animated);
    // The editing control the row shows while its table edits (set by the table from its data
    // source and delegate): a delete control, or none for a row that may not be edited.
    UITableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    // Whether the row shows its delete button.
    bool showingDeleteConfirmation() const { return m_showingDeleteConfirmation; }
    bool showsReorderControl() const { return m_showsReorderControl; }
    // Whether the cell shows its reorder grip while editing (a table sets it for rows its data
    // source can move). Dragging the grip moves the row through the table.
    void setShowsReorderControl(bool v)
    {
        m_showsReorderControl = v;
        setNeedsLayout();
    }
    bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
    // Whether the content moves right while editing, making room for the editing control (a
    // table sets it from its delegate's answer for the row).
    void setShouldIndentWhileEditing(bool v)
    {
        m_shouldIndentWhileEditing = v;
        setNeedsLayout();
    }
    int32_t indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int32_t level)
    {
        m_indentationLevel = level;
        setNeedsLayout();
    }

    // Whether `point` (in the cell's coordinates) lies on the detail button the cell shows for a
    // detail or detail disclosure accessory: the whole height of the row around the "i" mark. A
    // table sends a tap there to its delegate as a tap on the accessory button instead of
    // selecting the row.
    bool detailButtonContainsPoint(CGPoint point);

    // Called before a table hands the cell out again; resets selection and highlight.
    virtual void prepareForReuse();
    void layoutSubviews() override;

    // Set by a table when a registered class makes the cell.
    void setReuseIdentifier(const std::string& identifier) { m_reuseIdentifier = identifier; }

protected:
    template <typename T> static Ref<T> makeCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    {
        auto cell = makeView<T>(CGRectMake(0, 0, 320, 44));
        cell->setUpCell(style, reuseIdentifier);
        return cell;
    }
    void setUpCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

private:
    // Its table sets the row's editing control and shows or hides its delete button.
    friend class UITableView;
    void setEditingStyle(UITableViewCellEditingStyle style);
    void setShowingDeleteConfirmation(bool shown, const std::string& title);
    const Ref<UIButton>& deleteButton() const { return m_deleteButton; }
    void layoutEditingControls();
    void updateSelectionAppearance();

    UITableViewCellStyle m_style { UITableViewCellStyleDefault };
    std::string m_reuseIdentifier;
    Ref<UIView> m_contentView;
    Ref<UILabel> m_textLabel;
    Ref<UILabel> m_detailTextLabel;
    Ref<UIImageView> m_imageView;
    Ref<UIView> m_accessoryView;
    // The picture of a standard accessory type, the chevron beside the mark of a detail
    // disclosure button, and the reorder grip; made when first shown.
    Ref<UIImageView> m_standardAccessoryView;
    Ref<UIImageView> m_standardChevronView;
    Ref<UIView> m_reorderControl;
    // The delete control and the delete button; made when first shown.
    Ref<UIView> m_deleteControl;
    Ref<UIButton> m_deleteButton;
    Ref<UIView> m_backgroundView;
    Ref<UIView> m_selectedBackgroundView;
    UITableViewCellAccessoryType m_accessoryType { UITableViewCellAccessoryNone };
    UITableViewCellAccessoryType m_editingAccessoryType { UITableViewCellAccessoryNone };
    UITableViewCellSelectionStyle m_selectionStyle { UITableViewCellSelectionStyleBlue };
    int32_t m_indentationLevel { 0 };
    bool m_shouldIndentWhileEditing { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    bool m_showsReorderControl { false };
    UITableViewCellEditingStyle m_editingStyle { UITableViewCellEditingStyleNone };
    bool m_showingDeleteConfirmation { false };
};
