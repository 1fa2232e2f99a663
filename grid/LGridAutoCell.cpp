/*
 * Hosts one text field in a cell and carries style, text and editing calls between the two.
 * setTextField() does the wiring: observers, setup, delegate and subview. The field's vertical
 * alignment is observed, and a change marks it as the cell's own, which currentStyle() then
 * reports; changes made on behalf of a style go through setTextVerticalAlignmentPrivately() to
 * leave that mark alone. The accessors tolerate a missing field.
 */
#include "grid/LGridAutoCell.h"

#include "grid/LGridCellStyle.h"
#include "grid/LGridTextField.h"

LGridAutoCell::~LGridAutoCell()
{
    // Observations end with the cell; the field is only let go.
    if (m_textField)
        m_textField->setDelegate(nullptr, {});
}

Ref<LGridAutoCell> LGridAutoCell::initWithReuseIdentifier(const std::string& reuseIdentifier)
{
    auto cell = makeView<LGridAutoCell>(CGRectZero);
    cell->initialiseAutoCell(reuseIdentifier);
    return cell;
}

// Runs after construction because setTextField() passes weak_from_this(), which is empty until the
// cell has a shared owner. setTextField() is virtual, so a subclass's override also gets this
// first field.
void LGridAutoCell::initialiseAutoCell(const std::string& reuseIdentifier)
{
    initialiseTextInputCell(reuseIdentifier);
    setTextField(LGridTextField::initWithFrame(CGRectZero));
}

void LGridAutoCell::setTextField(const Ref<LGridTextField>& field)
{
    if (field == m_textField)
        return;
    // The old field must stop reporting to this cell before it is replaced; otherwise its later
    // changes and edits would still be taken for those of the new one.
    if (m_textField) {
        removeObserversFrom(m_textField);
        m_textField->setDelegate(nullptr, {});
    }
    m_textField = field;
    if (!m_textField)
        return;
    addObserversTo(m_textField);
    setupTextInput(m_textField);
    m_textField->setDelegate(this, weak_from_this());
    addSubview(m_textField);
}

Ref<UIView> LGridAutoCell::textInput() const
{
    return m_textField;
}

std::string LGridAutoCell::text() const
{
    return m_textField ? m_textField->text() : std::string();
}

void LGridAutoCell::setText(const std::string& text)
{
    if (m_textField)
        m_textField->setText(text);
}

void LGridAutoCell::addObserversTo(const Ref<UIView>& input)
{
    LGridTextInputCell::addObserversTo(input);
    if (input)
        input->addObserver(self<LGridAutoCell>(), "contentVerticalAlignment", 0, nullptr);
}

void LGridAutoCell::removeObserversFrom(const Ref<UIView>& input)
{
    LGridTextInputCell::removeObserversFrom(input);
    if (input)
        input->removeObserver(self<LGridAutoCell>(), "contentVerticalAlignment");
}

void LGridAutoCell::observeValueForKeyPath(
    const std::string& keyPath, const Ref<NSObject>& object, const Value& change, void* context)
{
    LGridTextInputCell::observeValueForKeyPath(keyPath, object, change, context);
    if (keyPath == "contentVerticalAlignment")
        m_useOwnVerticalTextAlignment = true;
}

void LGridAutoCell::setTextVerticalAlignmentPrivately(int32_t alignment)
{
    // Setting the alignment can trigger observeValueForKeyPath(), which raises the flag. Restoring
    // the saved value keeps an alignment that came from a style from counting as the cell's own:
    // false goes to true in the observer and back to false here.
    bool own = m_useOwnVerticalTextAlignment;
    if (m_textField)
        m_textField->setContentVerticalAlignment(static_cast<UIControlContentVerticalAlignment>(alignment));
    m_useOwnVerticalTextAlignment = own;
}

Ref<UIColor> LGridAutoCell::inputTextColor() const
{
    return m_textField ? m_textField->textColor() : nullptr;
}

void LGridAutoCell::setInputTextColor(const Ref<UIColor>& color)
{
    if (m_textField)
        m_textField->setTextColor(color);
}

Ref<UIFont> LGridAutoCell::inputFont() const
{
    return m_textField ? m_textField->font() : nullptr;
}

void LGridAutoCell::setInputFont(const Ref<UIFont>& font)
{
    if (m_textField)
        m_textField->setFont(font);
}

int32_t LGridAutoCell::inputTextAlignment() const
{
    return m_textField ? static_cast<int32_t>(m_textField->textAlignment()) : 0;
}

void LGridAutoCell::setInputTextAlignment(int32_t alignment)
{
    if (m_textField)
        m_textField->setTextAlignment(static_cast<NSTextAlignment>(alignment));
}

Ref<LGridCellStyle> LGridAutoCell::currentStyle() const
{
    auto style = LGridTextInputCell::currentStyle();
    if (m_useOwnVerticalTextAlignment && m_textField)
        style->setTextVerticalAlignment(static_cast<int32_t>(m_textField->contentVerticalAlignment()));
    // While the cell is selected, the selected style's alignment wins over the field's own. Its
    // set-by-user mark is copied along, so value and mark come from the same style. The cast is
    // there because selectedStyle() is not const.
    if (selected()) {
        auto selectedStyle = const_cast<LGridAutoCell*>(this)->selectedStyle();
        style->setTextVerticalAlignmentPrivately(selectedStyle->textVerticalAlignment());
        style->setTextVerticalAlignmentSetByUser(selectedStyle->textVerticalAlignmentSetByUser());
    }
    return style;
}

void LGridAutoCell::applyStyle(const Ref<LGridCellStyle>& style)
{
    // A null style changes nothing, in the field or in the base class.
    if (!style)
        return;
    LGridTextInputCell::applyStyle(style);
    setTextVerticalAlignmentPrivately(style->textVerticalAlignment());
}

void LGridAutoCell::recordDeselectedStyle()
{
    LGridTextInputCell::recordDeselectedStyle();
    // Reads the alignment from the field itself, so this has to run while the field still has its
    // deselected look.
    if (m_textField)
        deselectedStyle()->setTextVerticalAlignment(static_cast<int32_t>(m_textField->contentVerticalAlignment()));
}

void LGridAutoCell::resetForReuse()
{
    LGridTextInputCell::resetForReuse();
    // Cleared after the base reset, so an alignment change observed during that reset cannot leave
    // the mark set for the next use.
    m_useOwnVerticalTextAlignment = false;
}

void LGridAutoCell::prepareToAcceptEditEvents(bool accept)
{
    if (m_textField)
        m_textField->setEnabled(accept);
}

bool LGridAutoCell::becomeFirstResponder()
{
    // The base class's answer is dropped: what counts is whether the field took the focus. Without
    // a field this is false, while resignFirstResponder() answers true, as there is nothing to
    // give up.
    LGridTextInputCell::becomeFirstResponder();
    return m_textField && m_textField->becomeFirstResponder();
}

bool LGridAutoCell::resignFirstResponder()
{
    LGridTextInputCell::resignFirstResponder();
    return !m_textField || m_textField->resignFirstResponder();
}

bool LGridAutoCell::textFieldShouldBeginEditing(const Ref<UITextField>& field)
{
    return textInputShouldBeginEditing(field);
}

void LGridAutoCell::textFieldDidEndEditing(const Ref<UITextField>& field)
{
    textInputDidEndEditing(field);
}

bool LGridAutoCell::textFieldShouldReturn(const Ref<UITextField>& field)
{
    // Giving up the focus ends the edit, and the field then reports back through
    // textFieldDidEndEditing().
    if (field)
        field->resignFirstResponder();
    return true;
}
