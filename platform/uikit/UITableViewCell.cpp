/*
 * Builds the views of a table row, lays them out, and provides the controls that delete or reorder
 * it while the table edits. Setters for editing state, accessories and the delete button mark the
 * cell for layout, and layoutSubviews works out from that state which controls show and how much
 * width the content keeps. Selection and highlight skip layout and change the labels and selected
 * background directly. The editing controls find their table by walking up the superviews and hand
 * it the action, so deleting and moving rows stay the table's work. setUpCell has to run before
 * the first layout, which uses the content view, image view and title label without checking them.
 */
#include "uikit/UITableViewCell.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UISystemGlyphs.h"
#include "uikit/UITableView.h"
#include "uikit/UITouch.h"

#include <cmath>
#include <utility>

// The table's registration of a cell class by Class value requires that class to be creatable.
VX_REGISTER_CREATABLE_CLASS(UITableViewCell);

namespace {
// Room kept on the right for a standard accessory.
constexpr CGFloat kAccessoryWidth = 33;
// Serves as the content's side margins, the gap after the image, the space around accessories and
// the padding of the delete button's title.
constexpr CGFloat kMargin = 15;
constexpr CGFloat kIndentationWidth = 10;
// Room the reorder grip takes on the right while editing.
constexpr CGFloat kReorderWidth = 38;
// Room the content leaves on the left while editing, where the delete control stands.
constexpr CGFloat kEditingControlWidth = 38;
// The delete control's disc, and the narrowest the delete button is.
constexpr CGFloat kDeleteDiscSize = 22;
constexpr CGFloat kDeleteButtonMinimumWidth = 82;

// DeleteControl::drawRect spells out the same red as numbers, so a change of colour has to be made
// in both places.
Ref<UIColor> deleteRed()
{
    return UIColor::colorWithRedGreenBlueAlpha(1, 59 / 255.0f, 48 / 255.0f, 1);
}

Ref<UIColor> glyphGrey()
{
    return UIColor::colorWithRedGreenBlueAlpha(199 / 255.0f, 199 / 255.0f, 204 / 255.0f, 1);
}

// The picture of a standard accessory, with its tint: nothing for none.
std::pair<Ref<UIImage>, Ref<UIColor>> accessoryGlyph(UITableViewCellAccessoryType type)
{
    using UISystemGlyphs::Glyph;
    switch (type) {
    case UITableViewCellAccessoryDisclosureIndicator:
        return { UISystemGlyphs::image(Glyph::DisclosureIndicator), glyphGrey() };
    // Both detail types share one picture; layoutSubviews adds the chevron of the disclosure
    // variant as a separate view.
    case UITableViewCellAccessoryDetailDisclosureButton:
    case UITableViewCellAccessoryDetailButton:
        return { UISystemGlyphs::image(Glyph::DetailButton), nullptr };
    case UITableViewCellAccessoryCheckmark:
        return { UISystemGlyphs::image(Glyph::Checkmark), nullptr };
    // The null image is what layoutSubviews tests to hide the standard accessory view.
    default:
        return {};
    }
}

// The table showing the cell.
Ref<UITableView> tableOf(const Ref<UIView>& cell)
{
    // The search starts at the cell's superview and climbs, so it also works when other views
    // stand between cell and table. A null cell, or one outside any table, gives nullptr.
    for (auto view = cell ? cell->superview() : nullptr; view; view = view->superview()) {
        if (auto table = std::dynamic_pointer_cast<UITableView>(view))
            return table;
    }
    return nullptr;
}

// The grip on the right of a movable row while its table edits. Dragging it carries the row
// along under the finger; on lifting, the table moves the row to the place under the row's
// centre (through its data source, which may redirect it) and lays the rows out again. The
// table's own panning is off while the grip is held.
class ReorderControl final : public UIView {
    VX_OBJECT(ReorderControl, UIView)
public:
    explicit ReorderControl(Passkey key)
        : UIView(key)
    {
    }
    static Ref<ReorderControl> init()
    {
        auto control = makeView<ReorderControl>(CGRectZero);
        auto grip = UIImageView::initWithImage(UISystemGlyphs::image(UISystemGlyphs::Glyph::Reorder));
        grip->setTintColor(glyphGrey());
        grip->setContentMode(UIViewContentModeCenter);
        grip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        control->addSubview(grip);
        return control;
    }
    void layoutSubviews() override
    {
        for (const auto& grip : subviews())
            grip->setFrame(bounds());
    }
    // Records where the drag starts. m_from is read now, while the cell still stands at its own
    // row, and stays null when the cell has no table or no index path, which makes the later touch
    // methods leave the row alone.
    void touchesBegan(const UITouchSet& touches, const Ref<UIEvent>&) override
    {
        auto cell = std::dynamic_pointer_cast<UITableViewCell>(superview());
        auto table = tableOf(cell);
        m_from = table ? table->indexPathForCell(cell) : nullptr;
        if (!m_from || touches.empty())
            return;
        m_table = table;
        // Measured in the table's space because the grip moves along with the cell; in its own
        // space the finger would hardly seem to move.
        m_start = touches.front()->locationInView(table);
        m_startFrame = cell->frame();
        // Keeps the dragged row drawn over its neighbours as it passes them.
        table->bringSubviewToFront(cell);
        // Every way a drag ends has to go through finish(), which turns panning on again;
        // otherwise the table could no longer be scrolled by touch.
        table->panGestureRecognizer()->setEnabled(false);
    }
    void touchesMoved(const UITouchSet& touches, const Ref<UIEvent>&) override
    {
        auto table = m_table.lock();
        auto cell = superview();
        if (!table || !cell || !m_from || touches.empty())
            return;
        // The offset is taken from the start of the drag, not from the previous event: a touch
        // that began at y 100 and is now at 150 puts the cell 50 points below m_startFrame. Only y
        // changes, so the row cannot slide sideways.
        CGFloat dy = touches.front()->locationInView(table).y - m_start.y;
        cell->setFrame(CGRectOffset(m_startFrame, 0, dy));
    }
    void touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        // Takes in the finger's last position first, since the drop place is computed from the
        // cell's frame.
        touchesMoved(touches, event);
        auto table = m_table.lock();
        auto cell = superview();
        // Clearing m_from here ends the drag on every path below, including the early return,
        // which still calls finish() so that panning comes back.
        auto from = std::exchange(m_from, nullptr);
        if (!table || !cell || !from)
            return finish();
        // The row under the dragged row's centre; past the last row, the last place.
        CGFloat middle = CGRectGetMidY(cell->frame());
        auto proposed = table->indexPathForRowAtPoint(CGPointMake(CGRectGetMidX(cell->frame()), middle));
        // With no row under the centre, a centre above the first section proposes row 0 of section
        // 0. Otherwise the proposal is the last section with its row count as the row, so 3 rows
        // give row 3, one past the last index.
        if (!proposed) {
            int32_t sections = table->numberOfSections();
            CGFloat top = sections > 0 ? CGRectGetMinY(table->rectForSection(0)) : 0;
            int32_t section = middle < top ? 0 : sections - 1;
            int32_t rows = section >= 0 ? table->numberOfRowsInSection(section) : 0;
            // In a table without sections, section can be -1; rows is then 0 and the clamp to 0
            // keeps the index path from carrying a negative section.
            proposed = NSIndexPath::indexPathForRowInSection(middle < top ? 0 : rows, std::max(section, 0));
        }
        // The cell goes back to its own place before the table is asked to move the row; the
        // centre was already read from the dragged frame above.
        cell->setFrame(m_startFrame);
        table->userMoveRowAtIndexPathToProposedIndexPath(from, proposed);
        finish();
    }
    // A cancelled drag puts the row back where it started and never asks the table to move it.
    void touchesCancelled(const UITouchSet&, const Ref<UIEvent>&) override
    {
        if (auto cell = superview(); cell && m_from)
            cell->setFrame(m_startFrame);
        m_from = nullptr;
        finish();
    }

private:
    // Shared end of every drag. When no drag had begun, m_table is empty and nothing happens. The
    // layout request has the table place its rows again after the cell was moved by hand.
    void finish()
    {
        if (auto table = m_table.lock()) {
            table->panGestureRecognizer()->setEnabled(true);
            table->setNeedsLayout();
        }
        m_table.reset();
    }

    // Weak, so a grip held during a drag does not keep its table alive; each touch method locks it
    // again and copes with it being gone.
    Weak<UITableView> m_table;
    Ref<NSIndexPath> m_from;
    CGPoint m_start {};
    CGRect m_startFrame {};
};

// The red disc with a white bar at the left of a row that may be deleted while its table edits.
// A tap on it shows the row's delete button (or hides it); the bar stands upright while the
// button shows.
class DeleteControl final : public UIControl {
    VX_OBJECT(DeleteControl, UIControl)
public:
    explicit DeleteControl(Passkey key)
        : UIControl(key)
    {
    }
    static Ref<DeleteControl> init() { return makeView<DeleteControl>(CGRectZero); }
    void setConfirming(bool confirming)
    {
        // layoutEditingControls calls this on every layout pass, so an unchanged state returns
        // before asking for a redraw.
        if (confirming == m_confirming)
            return;
        m_confirming = confirming;
        setNeedsDisplay();
    }
    void drawRect(CGRect) override
    {
        auto c = UIGraphicsGetCurrentContext();
        if (!c)
            return;
        CGRect b = bounds();
        // Rounding puts the disc on whole points: in a control 38 wide and 44 high, the 22 point
        // disc starts at (8, 11).
        CGRect disc = CGRectMake(std::round((b.size.width - kDeleteDiscSize) / 2),
            std::round((b.size.height - kDeleteDiscSize) / 2), kDeleteDiscSize, kDeleteDiscSize);
        CGContextSetRGBFillColor(c, 1, 59 / 255.0f, 48 / 255.0f, 1);
        CGContextAddEllipseInRect(c, disc);
        CGContextFillPath(c);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGFloat length = 12, thickness = 2;
        CGFloat midX = CGRectGetMidX(disc), midY = CGRectGetMidY(disc);
        // The bar is 12 by 2 points around the disc's centre. With the centre at (19, 22) it
        // covers x 13 to 25 and y 21 to 23 when lying, x 18 to 20 and y 16 to 28 when upright.
        CGContextFillRect(c,
            m_confirming ? CGRectMake(midX - thickness / 2, midY - length / 2, thickness, length)
                         : CGRectMake(midX - length / 2, midY - thickness / 2, length, thickness));
    }

private:
    bool m_confirming { false };
};

// A control's action that hands the cell to one of the methods its table keeps for its editing
// controls.
UIControlAction actionOnTableOf(
    const Ref<UITableViewCell>& cell, void (UITableView::*method)(const Ref<UITableViewCell>&))
{
    // The cell is held weakly because it owns the control that keeps this action; a strong
    // reference would form a cycle and the cell would never be freed. The table is looked up at
    // the tap, so the action follows the cell to whichever table shows it then. The method
    // pointers are named inside UITableViewCell's members, since the table's methods are private
    // and only the cell is a friend.
    return [weak = Weak<UITableViewCell>(cell), method](const Ref<UIControl>&, const Ref<UIEvent>&) {
        auto cell = weak.lock();
        if (auto table = tableOf(cell))
            ((*table).*method)(cell);
    };
}

} // namespace

// Call it once per cell, as each call adds a new set of views.
void UITableViewCell::setUpCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
{
    m_style = style;
    m_reuseIdentifier = reuseIdentifier;
    m_contentView = UIView::initWithFrame(bounds());
    addSubview(m_contentView);
    m_imageView = UIImageView::initWithFrame(CGRectZero);
    m_contentView->addSubview(m_imageView);
    m_textLabel = UILabel::initWithFrame(CGRectZero);
    m_contentView->addSubview(m_textLabel);
    // The default style has no detail label, so code shared by all styles must check
    // m_detailTextLabel for null; layoutSubviews uses it unchecked only in the other styles'
    // cases.
    if (style != UITableViewCellStyleDefault) {
        m_detailTextLabel = UILabel::initWithFrame(CGRectZero);
        m_contentView->addSubview(m_detailTextLabel);
    }
}

void UITableViewCell::setAccessoryView(const Ref<UIView>& view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

// Inserted at index 0 so that it lies behind the content and, while that is shown, the selected
// background.
void UITableViewCell::setBackgroundView(const Ref<UIView>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

// The new view is not added here: updateSelectionAppearance inserts it at once if the cell looks
// selected now, or later when it does.
void UITableViewCell::setSelectedBackgroundView(const Ref<UIView>& view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = view;
    updateSelectionAppearance();
}

void UITableViewCell::setSelectedAnimated(bool selected, bool)
{
    m_selected = selected;
    updateSelectionAppearance();
}

// Kept apart from m_selected, so that ending a highlight leaves a selected cell looking selected.
void UITableViewCell::setHighlightedAnimated(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionAppearance();
}

// Layout does the rest: the editing flag decides the accessory, the indent, the reorder grip and
// the delete control.
void UITableViewCell::setEditingAnimated(bool editing, bool)
{
    m_editing = editing;
    setNeedsLayout();
}

void UITableViewCell::setEditingStyle(UITableViewCellEditingStyle style)
{
    if (style == m_editingStyle)
        return;
    m_editingStyle = style;
    setNeedsLayout();
}

// Makes the button the first time it is needed and keeps it for later. It is only put into the
// view tree by layoutEditingControls, so nothing appears before the next layout. The title is
// ignored when hiding.
void UITableViewCell::setShowingDeleteConfirmation(bool shown, const std::string& title)
{
    if (shown && !m_deleteButton) {
        m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
        m_deleteButton->setBackgroundColor(deleteRed());
        m_deleteButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
        m_deleteButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        m_deleteButton->addTargetActionForControlEvents(nullptr, "deleteButtonTapped",
            actionOnTableOf(self<UITableViewCell>(), &UITableView::cellDeleteButtonTapped),
            UIControlEventTouchUpInside);
    }
    // Stands before the early return below, so a button already showing still takes a new title.
    if (shown && m_deleteButton->titleForState(UIControlStateNormal) != title)
        m_deleteButton->setTitleForState(title, UIControlStateNormal);
    if (shown == m_showingDeleteConfirmation)
        return;
    m_showingDeleteConfirmation = shown;
    setNeedsLayout();
}

void UITableViewCell::updateSelectionAppearance()
{
    // A cell with no selection style never looks selected.
    bool shown = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (m_textLabel)
        m_textLabel->setHighlighted(shown);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(shown);
    if (!m_selectedBackgroundView)
        return;
    // The selected background is in the view tree only while it shows. The superview check keeps a
    // second call, such as selecting a highlighted cell, from inserting it again. Placed just
    // below the content view, it covers the ordinary background but not the labels.
    if (shown && !m_selectedBackgroundView->superview()) {
        m_selectedBackgroundView->setFrame(bounds());
        insertSubviewBelowSubview(m_selectedBackgroundView, m_contentView);
    } else if (!shown && m_selectedBackgroundView->superview()) {
        m_selectedBackgroundView->removeFromSuperview();
    }
}

// Tells whether a point in the cell's space hits the detail mark. Layout has to be up to date
// first, because the answer rests on the mark's frame and hidden state. A custom accessory view or
// a showing delete button hides the mark, and the answer is then false.
bool UITableViewCell::detailButtonContainsPoint(CGPoint point)
{
    layoutIfNeeded();
    auto type = m_editing ? m_editingAccessoryType : m_accessoryType;
    bool detail
        = type == UITableViewCellAccessoryDetailButton || type == UITableViewCellAccessoryDetailDisclosureButton;
    if (!detail || !m_standardAccessoryView || m_standardAccessoryView->isHidden())
        return false;
    // The mark is small; the button reaches a few points around it, as far as a finger needs.
    CGRect mark = m_standardAccessoryView->frame();
    // The target spans the full row height: a mark 22 wide at x 283 answers from x 275 to 313.
    CGRect button = CGRectMake(CGRectGetMinX(mark) - 8, 0, mark.size.width + 16, bounds().size.height);
    return CGRectContainsPoint(button, point);
}

// Clears what belonged to the previous row: selection, highlight and the delete button. Texts,
// images, accessories and the editing state stay, so whoever fills the cell for its next row must
// set them.
void UITableViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
    setShowingDeleteConfirmation(false, {});
    updateSelectionAppearance();
}

// Settles the right side first, because each choice there adds to `right`, the width taken from
// the content; then come the editing controls, the backgrounds, and last the content view with its
// labels. Optional controls are made on first need and afterwards only hidden, so a cell can
// change state without rebuilding them.
void UITableViewCell::layoutSubviews()
{
    CGRect b = bounds();
    auto accessory = m_editing ? nullptr : m_accessoryView;
    auto type = m_editing ? m_editingAccessoryType : m_accessoryType;
    CGFloat right = 0;
    // While editing, the reorder grip takes the place of any accessory; the delete button takes
    // the place of both.
    bool confirming = m_showingDeleteConfirmation;
    // An open delete button wins over the grip, since both would stand at the right edge.
    bool reorder = m_editing && m_showsReorderControl && !confirming;
    if (confirming) {
        accessory = nullptr;
        type = UITableViewCellAccessoryNone;
    }
    if (reorder) {
        if (!m_reorderControl) {
            m_reorderControl = ReorderControl::init();
            addSubview(m_reorderControl);
        }
        right = kReorderWidth;
        m_reorderControl->setFrame(CGRectMake(b.size.width - kReorderWidth, 0, kReorderWidth, b.size.height));
        accessory = nullptr;
        type = UITableViewCellAccessoryNone;
    }
    if (m_reorderControl)
        m_reorderControl->setHidden(!reorder);
    // A custom accessory is hidden, not removed, while editing or confirming, so it returns by
    // itself on a later layout.
    if (m_accessoryView)
        m_accessoryView->setHidden(accessory != m_accessoryView);
    // A custom accessory view suppresses the standard glyph, whatever the accessory type says.
    auto [glyph, tint] = accessory ? std::pair<Ref<UIImage>, Ref<UIColor>> {} : accessoryGlyph(type);
    if (accessory) {
        CGSize size = accessory->bounds().size;
        right = size.width + kMargin;
        accessory->setFrame(CGRectMake(
            b.size.width - kMargin - size.width, (b.size.height - size.height) / 2, size.width, size.height));
    } else if (type != UITableViewCellAccessoryNone) {
        right = kAccessoryWidth;
    }
    if (glyph && !m_standardAccessoryView) {
        m_standardAccessoryView = UIImageView::initWithFrame(CGRectZero);
        addSubview(m_standardAccessoryView);
    }
    // A detail disclosure button is the "i" mark with the grey chevron at the margin beside it.
    bool withChevron = glyph && type == UITableViewCellAccessoryDetailDisclosureButton;
    if (withChevron && !m_standardChevronView) {
        m_standardChevronView
            = UIImageView::initWithImage(UISystemGlyphs::image(UISystemGlyphs::Glyph::DisclosureIndicator));
        m_standardChevronView->setTintColor(glyphGrey());
        addSubview(m_standardChevronView);
    }
    // `edge` is the right edge for the mark. In a cell 320 wide it starts at 305; a chevron 8 wide
    // takes 297 to 305 and moves it on to 282.
    CGFloat edge = b.size.width - kMargin;
    if (m_standardChevronView) {
        m_standardChevronView->setHidden(!withChevron);
        if (withChevron) {
            CGSize size = m_standardChevronView->image()->size();
            edge -= size.width;
            m_standardChevronView->setFrame(
                CGRectMake(edge, std::round((b.size.height - size.height) / 2), size.width, size.height));
            edge -= kMargin;
        }
    }
    if (m_standardAccessoryView) {
        m_standardAccessoryView->setHidden(!glyph);
        if (glyph) {
            // Centred in the room kept on the right, its right edge at the margin (or at the
            // chevron's margin).
            CGSize size = glyph->size();
            m_standardAccessoryView->setImage(glyph);
            // One image view serves every accessory type in turn, so image and tint are both set
            // each time; otherwise a checkmark could keep the grey of an earlier chevron.
            m_standardAccessoryView->setTintColor(tint);
            m_standardAccessoryView->setFrame(
                CGRectMake(edge - size.width, std::round((b.size.height - size.height) / 2), size.width, size.height));
            // Widens the reserved room when the mark needs more than the standard 33: a mark 22
            // wide at the margin needs 15 + 22 + 10 = 47, while one 8 wide needs 33. Beside a
            // chevron 8 wide, the 22 point mark needs 38 + 22 + 10 = 70.
            right = std::max(right, b.size.width - edge + size.width + 10);
        }
    }
    // Depends on the table's indent choice and not on the delete control, so rows without one can
    // still line up with those that have it.
    bool indented = m_editing && m_shouldIndentWhileEditing;
    CGFloat left = indented ? kEditingControlWidth : 0;
    // Has to run before the next step, which reads the delete button's width from the frame set
    // there. The button exists whenever `confirming` is true, because setShowingDeleteConfirmation
    // makes it before raising the flag.
    layoutEditingControls();
    if (confirming)
        right = std::max(right, m_deleteButton->frame().size.width);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    // An indented row 320 wide with a grip leaves 320 - 38 - 38 = 244 points. The clamp keeps a
    // very narrow cell from getting a negative width.
    m_contentView->setFrame(CGRectMake(left, 0, std::max<CGFloat>(0, b.size.width - left - right), b.size.height));

    CGRect content = m_contentView->bounds();
    // From here on, positions are in the content view's space, so the editing indent is already
    // accounted for. At indentation level 2, x is 35; an image 29 wide then moves the text to 79.
    CGFloat x = kMargin + m_indentationLevel * kIndentationWidth;
    if (m_imageView->image()) {
        CGSize size = m_imageView->image()->size();
        m_imageView->setFrame(CGRectMake(x, (content.size.height - size.height) / 2, size.width, size.height));
        x += size.width + kMargin;
    } else {
        m_imageView->setFrame(CGRectZero);
    }
    CGFloat width = std::max<CGFloat>(0, content.size.width - x - kMargin);
    switch (m_style) {
    case UITableViewCellStyleDefault:
        m_textLabel->setFrame(CGRectMake(x, 0, width, content.size.height));
        break;
    case UITableViewCellStyleSubtitle:
        // The title and its subtitle form one block in the middle of the row; a title without a
        // subtitle takes the middle alone.
        if (m_detailTextLabel->text().empty()) {
            // The empty subtitle gets no height, and the title is given the whole row to centre
            // in.
            m_textLabel->setFrame(CGRectMake(x, 0, width, content.size.height));
            m_detailTextLabel->setFrame(CGRectMake(x, content.size.height / 2, width, 0));
        } else {
            // The two labels meet at the row's middle: in a row 44 high the title covers y 2 to 22
            // and the subtitle 22 to 38.
            m_textLabel->setFrame(CGRectMake(x, content.size.height / 2 - 20, width, 20));
            m_detailTextLabel->setFrame(CGRectMake(x, content.size.height / 2, width, 16));
        }
        break;
    case UITableViewCellStyleValue1:
    case UITableViewCellStyleValue2:
        // Both value styles share one layout, with the title in the left half of the text width
        // and the detail in the right half.
        m_textLabel->setFrame(CGRectMake(x, 0, width / 2, content.size.height));
        m_detailTextLabel->setFrame(CGRectMake(x + width / 2, 0, width / 2, content.size.height));
        break;
    }
}

// Runs only as part of layoutSubviews, and places the delete control at the left and the delete
// button at the right. The two are independent: a swipe can show the button outside editing mode,
// when the control is hidden.
void UITableViewCell::layoutEditingControls()
{
    CGRect b = bounds();
    bool deleteControl = m_editing && m_editingStyle == UITableViewCellEditingStyleDelete;
    if (deleteControl && !m_deleteControl) {
        auto control = DeleteControl::init();
        control->addTargetActionForControlEvents(nullptr, "deleteControlTapped",
            actionOnTableOf(self<UITableViewCell>(), &UITableView::cellDeleteControlTapped),
            UIControlEventTouchUpInside);
        m_deleteControl = control;
        addSubview(m_deleteControl);
    }
    if (m_deleteControl) {
        m_deleteControl->setHidden(!deleteControl);
        m_deleteControl->setFrame(CGRectMake(0, 0, kEditingControlWidth, b.size.height));
        // The static cast relies on m_deleteControl holding the DeleteControl made above; storing
        // another type of view there would break it.
        std::static_pointer_cast<DeleteControl>(m_deleteControl)->setConfirming(m_showingDeleteConfirmation);
    }
    if (m_deleteButton) {
        m_deleteButton->setHidden(!m_showingDeleteConfirmation);
        if (m_showingDeleteConfirmation) {
            // The title's width is rounded up and padded by 15 on each side, but never below 82: a
            // title 50 wide needs 80 and gets 82, one 64.3 wide gets 65 + 30 = 95.
            CGFloat width = std::max(kDeleteButtonMinimumWidth,
                std::ceil(m_deleteButton->titleLabel()->sizeThatFits(b.size).width) + 2 * kMargin);
            m_deleteButton->setFrame(CGRectMake(b.size.width - width, 0, width, b.size.height));
            // Added when first shown. On later passes it is raised instead, because views added to
            // the cell since then would otherwise cover it and take its taps.
            if (m_deleteButton->superview().get() != this)
                addSubview(m_deleteButton);
            else
                bringSubviewToFront(m_deleteButton);
        }
    }
}
