/*
 * Turns typing and suggestion picks into changes of the condition the row is attached to.
 * Keystrokes only refresh the suggestion bar; the condition is written when a suggestion is picked
 * or when editing ends. Picking stores the token in m_selectedToken and then resigns the field, so
 * the end-of-editing handler can tell a pick from plain typing and leave the picked data alone.
 */
#include "app/view-controllers/filters/KESTFilterDataCell.h"

#include "app/core/KESTFilterDetail.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTSettingsManager.h"
#include "app/core/KESTURLEscaping.h"
#include "app/widgets/KESTTokenButton.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"

VX_REGISTER_CLASS(KESTFilterDataCell);

void KESTFilterDataCell::awakeFromNib()
{
    m_autocompleteBar = KESTAutocompleteBarView::initWithFrame(CGRectMake(0, 0, 0, 55));
    m_autocompleteBar->setDelegate(this, self<NSObject>());
    if (auto field = textInput())
        field->setInputAccessoryView(m_autocompleteBar);
}

void KESTFilterDataCell::setTextInput(const Ref<UITextField>& field)
{
    // The field and the bar can arrive in either order: awakeFromNib gives the bar to a field that
    // is already set, and this method gives it to a field set later.
    m_textInput = field;
    if (field) {
        field->setDelegate(this, weak_from_this());
        if (m_autocompleteBar)
            field->setInputAccessoryView(m_autocompleteBar);
    }
}

void KESTFilterDataCell::prepareForReuse()
{
    UITableViewCell::prepareForReuse();
    if (auto field = textInput())
        field->setText("");
    if (m_autocompleteBar)
        m_autocompleteBar->showSuggestions({});
}

void KESTFilterDataCell::textFieldDidBeginEditing(const Ref<UITextField>& field)
{
    // Grey while typed into, black once the value is taken; a dark grey, so that what is typed
    // does not read as a placeholder's light grey.
    field->setTextColor(UIColor::darkGrayColor());
}

void KESTFilterDataCell::textFieldDidEndEditing(const Ref<UITextField>& field)
{
    field->setTextColor(UIColor::blackColor());
    if (m_attachedFilter) {
        m_attachedFilter->setFilterTitle(Value(field->text()));
        // After a pick the detail already holds the suggestion's represented object, and writing
        // the field's text here would replace it with the visible title.
        if (!m_selectedToken)
            m_attachedFilter->setFilterDetail(Value(field->text()));
    }
    // One pick covers one edit; a token left here would make the next typed value keep the old
    // detail.
    m_selectedToken = nullptr;
}

bool KESTFilterDataCell::textFieldShouldReturn(const Ref<UITextField>& field)
{
    field->resignFirstResponder();
    return true;
}

bool KESTFilterDataCell::textFieldShouldChangeCharactersInRangeReplacementString(
    const Ref<UITextField>& field, NSRange range, const std::string& replacement)
{
    // The field still holds its old text during this call, so the coming text is worked out first:
    // "LH" with "A" inserted at location 2 gives "LHA".
    std::string text = NSString::stringByReplacingCharactersInRange(field->text(), range, replacement);
    // A backspace in an empty field changes nothing and asks nothing.
    if (text.empty() && range.location == 0 && range.length == 0 && replacement.empty())
        return false;
    searchForDataWithTextAndType(text, m_attachedFilter ? m_attachedFilter->filterDetailType().intValue() : 0);
    return true;
}

void KESTFilterDataCell::autocompleteBarDidSelectSuggestion(
    const Ref<KESTAutocompleteBarView>&, const Ref<KESTTokenButton>& suggestion)
{
    m_selectedToken = suggestion;
    std::string title = suggestion->titleForState(UIControlStateNormal);
    auto field = textInput();
    if (field)
        field->setText(title);
    if (m_attachedFilter) {
        m_attachedFilter->setFilterTitle(Value(title));
        m_attachedFilter->setFilterDetail(suggestion->representedObject());
    }
    // Resigning comes last because it ends editing and runs textFieldDidEndEditing, which needs
    // both the token and the new title in place.
    if (field)
        field->resignFirstResponder();
}

void KESTFilterDataCell::searchForDataWithTextAndType(const std::string& text, int32_t type)
{
    if (!m_autocompleteBar)
        return;
    // Squawks get only the typed text; the other kinds ask the service as well.
    std::optional<std::string> url;
    // Text "LH" with type 0 and an icaoType of 0 gives a query ending in
    // "searchText=LH&searchType=0&codeType=ICAO". The text is escaped so that a space or an
    // ampersand cannot break the query.
    if (type >= 0 && type <= 2)
        url = NSString::stringWithFormat("%@APPAPIv2/filterSearch.php?searchText=%@&searchType=%li&codeType=%@",
            KESTLiveDataManager::serviceBaseURL(), KESTURLEscaping::escapedValue(text), long(type),
            std::string(KESTSettingsManager::sharedInstance()->icaoType() != 0 ? "IATA" : "ICAO"));
    m_autocompleteBar->showSuggestionsForTextFromURL(text, url);
    if (!text.empty())
        setNeedsLayout();
}
