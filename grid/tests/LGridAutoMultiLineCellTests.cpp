/*
 * Drives one multi-line text cell of a hosted grid through a whole edit, using synthesized touches
 * and typed text. A double tap takes the label out of the cell and puts a text view in its place;
 * cancelling the edit reverses this and copies the text view's text into the label. A second test
 * calls the base text-input class directly to show that it supplies no input of its own.
 */
#include "grid/LGridAutoMultiLineCell.h"

#include "graphics/UIColor.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextLabel.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"

class LGridAutoMultiLineCellTest : public WindowedGridTest { };

TEST_F(LGridAutoMultiLineCellTest, EditingSwapsInATextViewAndTheLabelTakesTheEditedText)
{
    auto client = FakeGridClient::make(3, { 5 });
    client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
    Ref<LGridAutoMultiLineCell> notes;
    client->makeCell = [&](const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
        auto cell = LGridAutoMultiLineCell::initWithReuseIdentifier("Notes");
        cell->setText("Delayed by fog");
        // Each cell gets the same text, so only the one at column 1, row 2 is kept: it is the cell
        // tapped below.
        if (coord->column() == 1 && coord->rowIndex() == 2)
            notes = cell;
        return cell;
    };
    auto grid = hostedGrid(client, CGRectMake(0, 0, 400, 400), 100, 80);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->contentInset().top, 8);
    EXPECT_EQ(notes->textLabel()->numberOfLines(), 0);
    EXPECT_EQ(notes->textLabel()->superview(), notes);
    EXPECT_LT(notes->textLabel()->bounds().size.height, 80) << "only as tall as its text";
    notes->textLabel()->setTextColor(UIColor::yellowColor());
    EXPECT_TRUE(notes->useOwnTextColor());

    TouchSynthesis::doubleTap(centreOf(grid, 1, row(2, 0)));
    // Held here because the cell drops its own reference when editing ends, and the view's
    // superview is checked after that.
    auto textView = notes->editingTextView();
    ASSERT_TRUE(textView);
    EXPECT_TRUE(textView->isFirstResponder());
    EXPECT_FALSE(notes->textLabel()->superview()) << "the label leaves while the text view is edited";
    EXPECT_EQ(textView->text(), "Delayed by fog");
    EXPECT_EQ(textView->textColor(), notes->textLabel()->textColor());
    EXPECT_EQ(textView->textAlignment(), notes->textLabel()->textAlignment());

    UIKeyboard::typeText(", then cancelled");
    grid->cancelEditing();
    EXPECT_FALSE(notes->editingTextView());
    EXPECT_FALSE(textView->superview());
    EXPECT_EQ(notes->textLabel()->superview(), notes);
    // Cancelling ends the edit but does not restore the old text: what was typed stays.
    EXPECT_EQ(notes->text(), "Delayed by fog, then cancelled");
    // The delegate is told while the text view is still there to be read.
    EXPECT_EQ(client->callsStartingWith("didFinishEditing").size(), 1u);
}

TEST(LGridTextInputCell, TheAbstractCellHasNoInput)
{
    auto multi = LGridAutoMultiLineCell::initWithReuseIdentifier("M");
    // The qualified name bypasses virtual dispatch, so the base class's own body runs although the
    // object is a concrete cell.
    EXPECT_THROW(multi->LGridTextInputCell::text(), NSException);
    EXPECT_THROW(multi->LGridTextInputCell::textInput(), NSException);
}
