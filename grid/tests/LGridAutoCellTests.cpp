#include "grid/LGridAutoCell.h"

#include "foundation/NSNotificationCenter.h"
#include "graphics/NSValue.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridArithmeticCell.h"
#include "grid/LGridAutoMultiLineCell.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridLayer.h"
#include "grid/LGridNumberCell.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/LGridTextLabel.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIScrollView.h"

class LGridAutoCellTest : public WindowedGridTest {
protected:
    // A grid of text cells, 5 columns and 30 rows of 40 points in a grid 1,000 points high.
    Ref<LatticeGrid> textGrid(const Ref<FakeGridClient>& client)
    {
        client->makeCell = [this](const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            auto cell = LGridTextCell::initWithReuseIdentifier("Text");
            cell->setText(coord->description());
            m_cells[{ coord->column(), coord->rowIndex() }] = cell;
            return cell;
        };
        return hostedGrid(client, CGRectMake(0, 0, 500, 1000));
    }
    std::map<std::pair<int32_t, int32_t>, Ref<LGridTextCell>> m_cells;
};

TEST_F(LGridAutoCellTest, NumberAndTextCellsAlignAndChooseTheirKeyboard)
{
    auto number = LGridNumberCell::initWithReuseIdentifier("N");
    auto text = LGridTextCell::initWithReuseIdentifier("T");
    EXPECT_EQ(number->textField()->textAlignment(), NSTextAlignmentRight);
    EXPECT_EQ(number->textField()->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(text->textField()->textAlignment(), NSTextAlignmentLeft);
    EXPECT_EQ(text->textField()->keyboardType(), UIKeyboardTypeDefault);
    EXPECT_FALSE(number->useOwnTextAlignment()) << "the engine's own settings are not changes from outside";

    // The next style sets the alignment from the resolved style: left when none sets one.
    number->applyStyle(LGridCellStyle::init());
    EXPECT_EQ(number->textField()->textAlignment(), NSTextAlignmentLeft);

    // The input sits inside the border and the 5-point inset; a cell of no width hides it.
    number->setFrame(CGRectMake(0, 0, 100, 40));
    CGRect field = number->textField()->frame();
    EXPECT_FALSE(number->textField()->isHidden());
    EXPECT_EQ(field.size.width, 90);
    EXPECT_EQ(field.size.height, 30);
    number->setFrame(CGRectMake(0, 0, 0, 40));
    EXPECT_TRUE(number->textField()->isHidden());
}

TEST_F(LGridAutoCellTest, AColourSetFromOutsideOutlivesStylesUntilReuse)
{
    auto cell = LGridTextCell::initWithReuseIdentifier("T");
    auto red = UIColor::redColor();
    auto style = LGridCellStyle::init();
    style->setTextColor(UIColor::greenColor());

    // Set privately by the engine: replaced by the next style.
    cell->setTextColorPrivately(red);
    EXPECT_FALSE(cell->useOwnTextColor());
    cell->applyStyle(cell->currentStyle());
    cell->applyStyle(style->copy());
    EXPECT_EQ(cell->textField()->textColor(), UIColor::greenColor());

    // Set on the field directly: the cell's own style carries it over any other.
    cell->textField()->setTextColor(red);
    EXPECT_TRUE(cell->useOwnTextColor());
    auto own = cell->currentStyle();
    EXPECT_EQ(own->textColor(), red);
    cell->resetForReuse();
    EXPECT_FALSE(cell->useOwnTextColor());
}

namespace {

// An input that records every key it is asked for and lacks: the key-value layer reaches
// valueForUndefinedKey, which raises NSUnknownKeyException, for such a key.
template <typename Input> class KeyCountingInput final : public Input {
    VX_OBJECT(KeyCountingInput, Input)
public:
    explicit KeyCountingInput(typename Input::Passkey key)
        : Input(key)
    {
    }
    static Ref<KeyCountingInput> init() { return Input::template makeView<KeyCountingInput>(CGRectZero); }
    Value valueForUndefinedKey(const std::string& key) override
    {
        missingKeys.push_back(key);
        return Input::valueForUndefinedKey(key);
    }
    std::vector<std::string> missingKeys;
};

std::string joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += key + " ";
    return text;
}

} // namespace

// A style is applied to every text cell that comes into sight or changes row, so applying one,
// or setting a cell's text, must not raise and catch exceptions in the key-value layer: the
// cells watch their input for changes made from outside and must not ask it for keys it lacks.
// They still notice such a change.
TEST(LGridTextCells, ApplyingAStyleOrTextAsksTheInputForNoKeyItLacks)
{
    auto style = LGridCellStyle::init();
    style->setTextColor(UIColor::greenColor());
    style->setFont(UIFont::systemFontOfSize(12));
    style->setTextAlignment(NSTextAlignmentCenter);
    style->setTextVerticalAlignment(UIControlContentVerticalAlignmentTop);

    struct Case {
        const char* name;
        std::function<Ref<LGridAutoCell>()> make;
    };
    const std::vector<Case> fieldCells {
        { "text cell", [] { return LGridTextCell::initWithReuseIdentifier("T"); } },
        { "number cell", [] { return LGridNumberCell::initWithReuseIdentifier("N"); } },
        { "formula cell", [] { return LGridArithmeticCell::initWithReuseIdentifier("F"); } },
    };
    for (const auto& c : fieldCells) {
        SCOPED_TRACE(c.name);
        auto cell = c.make();
        auto field = KeyCountingInput<LGridTextField>::init();
        cell->setTextField(field);
        cell->applyStyle(style->copy());
        cell->setText("1+2");
        cell->applyStyle(cell->currentStyle());
        EXPECT_TRUE(field->missingKeys.empty()) << "asked for " << joined(field->missingKeys);
        EXPECT_FALSE(cell->useOwnTextColor());
        field->setTextColor(UIColor::redColor());
        field->setContentVerticalAlignment(UIControlContentVerticalAlignmentBottom);
        EXPECT_TRUE(cell->useOwnTextColor());
        EXPECT_TRUE(cell->useOwnVerticalTextAlignment());
    }

    SCOPED_TRACE("multi-line cell");
    auto cell = LGridAutoMultiLineCell::initWithReuseIdentifier("M");
    auto label = KeyCountingInput<LGridTextLabel>::init();
    cell->setTextLabel(label);
    cell->applyStyle(style->copy());
    cell->setText("two\nlines");
    cell->applyStyle(cell->currentStyle());
    EXPECT_TRUE(label->missingKeys.empty()) << "asked for " << joined(label->missingKeys);
    label->setFont(UIFont::systemFontOfSize(20));
    EXPECT_TRUE(cell->useOwnFont());
}

namespace {

class ChangeRecorder final : public NSObject {
    VX_OBJECT(ChangeRecorder, NSObject)
public:
    explicit ChangeRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<ChangeRecorder> init() { return make<ChangeRecorder>(); }
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value& change, void*) override
    {
        newValues[keyPath] = change.objectForKey(Value(NSKeyValueChangeNewKey));
    }
    std::map<std::string, Value> newValues;
};

} // namespace

// The text inputs tell observers of their look (the field of its text too): one that asks for
// the new value is handed it, not a null for a key the input does not answer.
TEST(LGridTextInputs, HandObserversTheNewValueOfEveryKeyTheyAnnounce)
{
    auto font = UIFont::systemFontOfSize(13);
    auto field = LGridTextField::initWithFrame(CGRectZero);
    auto label = LGridTextLabel::initWithFrame(CGRectMake(0, 0, 100, 40));
    struct Case {
        const char* name;
        Ref<NSObject> input;
        std::function<void()> change;
        std::map<std::string, Value> expected;
    };
    const std::vector<Case> cases {
        { "text field", field,
            [&] {
                field->setTextColor(UIColor::redColor());
                field->setFont(font);
                field->setTextAlignment(NSTextAlignmentRight);
                field->setContentVerticalAlignment(UIControlContentVerticalAlignmentBottom);
                field->setText("12");
            },
            {
                { "textColor", Value(UIColor::redColor()) },
                { "font", Value(font) },
                { "textAlignment", Value(static_cast<int32_t>(NSTextAlignmentRight)) },
                { "contentVerticalAlignment", Value(static_cast<int32_t>(UIControlContentVerticalAlignmentBottom)) },
                { "text", Value("12") },
            } },
        { "multi-line label", label,
            [&] {
                label->setTextColor(UIColor::redColor());
                label->setFont(font);
                label->setTextAlignment(NSTextAlignmentRight);
            },
            {
                { "textColor", Value(UIColor::redColor()) },
                { "font", Value(font) },
                { "textAlignment", Value(static_cast<int32_t>(NSTextAlignmentRight)) },
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = ChangeRecorder::init();
        for (const auto& [key, value] : c.expected)
            c.input->addObserver(recorder, key, NSObject::NSKeyValueObservingOptionNew, nullptr);
        c.change();
        for (const auto& [key, value] : c.expected) {
            SCOPED_TRACE(key);
            EXPECT_EQ(recorder->newValues[key], value) << recorder->newValues[key].description();
        }
        for (const auto& [key, value] : c.expected)
            c.input->removeObserver(recorder, key);
    }
}

TEST_F(LGridAutoCellTest, EditingRunsItsLifeCycleAndKeepsTheCellClearOfTheKeyboard)
{
    auto client = FakeGridClient::make(5, { 30 });
    client->implemented.insert({ LGridSelector::latticeGridShouldBeginEditingAutoCell,
        LGridSelector::latticeGridWillBeginEditingAutoCell, LGridSelector::latticeGridWillCommenceEditingAutoCell,
        LGridSelector::latticeGridDidFinishEditingAutoCell });
    auto grid = textGrid(client);
    // Row 19 ends at about 821 points in the window; the portrait keyboard's top is at 760.
    CGRect frame = windowFrameOf(grid, 1, row(19, 0));
    float overlap = static_cast<float>(frame.origin.y + frame.size.height - UIKeyboard::frame().origin.y);
    ASSERT_GT(overlap, 0);
    auto cell = m_cells.at({ 1, 19 });

    TouchSynthesis::doubleTap(centreOf(grid, 1, row(19, 0)));
    EXPECT_EQ(client->callsStartingWith("shouldBeginEditing"),
        (std::vector<std::string> { "shouldBeginEditing {c:1,r:19,s:0}" }));
    // With both will-callbacks only the first is used.
    EXPECT_EQ(client->callsStartingWith("will"), (std::vector<std::string> { "willBeginEditing {c:1,r:19,s:0}" }));
    ASSERT_TRUE(cell->textField()->isFirstResponder());
    ASSERT_TRUE(cell->editingScrollView());
    EXPECT_EQ(cell->textField()->superview(), cell->editingScrollView());
    EXPECT_EQ(grid->editedCellCoord()->description(), "{c:1,r:19,s:0}");
    ASSERT_TRUE(grid->userPrimaryCellCoord());
    EXPECT_EQ(grid->userPrimaryCellCoord()->description(), "{c:1,r:19,s:0}");
    EXPECT_TRUE(grid->keyBoardIsShowing());
    EXPECT_FLOAT_EQ(grid->liquidLayer()->contentInset().bottom, overlap);
    EXPECT_FLOAT_EQ(grid->scrollIndicatorInsets().bottom, overlap);
    EXPECT_FALSE(grid->liquidLayer()->isScrollEnabled());
    m_clock.advance(1);
    EXPECT_FLOAT_EQ(grid->contentOffset().y, overlap) << "scrolled down by the overlap";

    // Deselecting the edited cell ends the edit and reports it.
    UIKeyboard::typeText("!");
    cell->setSelectedAnimated(false, false);
    EXPECT_FALSE(cell->textField()->isFirstResponder());
    EXPECT_FALSE(cell->editingScrollView());
    EXPECT_EQ(cell->textField()->superview(), cell);
    EXPECT_FALSE(cell->textField()->isEnabled());
    EXPECT_FALSE(grid->editedCellCoord());
    EXPECT_FALSE(grid->userPrimaryCellCoord());
    EXPECT_EQ(client->callsStartingWith("didFinishEditing"),
        (std::vector<std::string> { "didFinishEditing {c:1,r:19,s:0} {c:1,r:19,s:0}!" }));
    m_clock.advance(1);
    EXPECT_FALSE(grid->keyBoardIsShowing());
    EXPECT_EQ(grid->liquidLayer()->contentInset().bottom, 0);
    EXPECT_EQ(grid->scrollIndicatorInsets().bottom, 0);
    EXPECT_TRUE(grid->liquidLayer()->isScrollEnabled());
}

TEST_F(LGridAutoCellTest, ACellAboveTheKeyboardOrARefusalChangesNothing)
{
    auto client = FakeGridClient::make(5, { 30 });
    client->implemented.insert(LGridSelector::latticeGridShouldBeginEditingAutoCell);
    client->implemented.insert(LGridSelector::latticeGridWillCommenceEditingAutoCell);
    auto grid = textGrid(client);

    TouchSynthesis::doubleTap(centreOf(grid, 0, row(2, 0)));
    EXPECT_EQ(client->callsStartingWith("will"), (std::vector<std::string> { "willCommenceEditing {c:0,r:2,s:0}" }));
    EXPECT_TRUE(grid->keyBoardIsShowing());
    EXPECT_EQ(grid->liquidLayer()->contentInset().bottom, 0);
    UIKeyboard::pressReturn();
    m_clock.advance(1);

    client->allowEditing = false;
    client->calls.clear();
    TouchSynthesis::doubleTap(centreOf(grid, 0, row(3, 0)));
    EXPECT_FALSE(m_cells.at({ 0, 3 })->textField()->isFirstResponder());
    EXPECT_TRUE(client->callsStartingWith("will").empty());
    EXPECT_FALSE(grid->keyBoardIsShowing());
}

TEST_F(LGridAutoCellTest, AKeyboardWithNoEditedCellOnlyStopsScrolling)
{
    auto client = FakeGridClient::make(5, { 30 });
    auto grid = textGrid(client);
    // Another input of the application brings the keyboard up: no cell of the grid is edited.
    auto info = Value::dictionary({
        { Value(UIKeyboardFrameEndUserInfoKey), Value(NSValue::valueWithCGRect(CGRectMake(0, 760, 768, 264))) },
    });
    NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification, nullptr, info);
    EXPECT_TRUE(grid->keyBoardIsShowing());
    EXPECT_FALSE(grid->liquidLayer()->isScrollEnabled());
    EXPECT_EQ(grid->liquidLayer()->contentInset().bottom, 0);
    EXPECT_EQ(grid->contentOffset().y, 0);
}

// A real rotation ends an edit in progress; turning the device face up or down is no rotation
// and leaves the edit alone.
TEST_F(LGridAutoCellTest, OnlyRealRotationsEndAnEdit)
{
    auto client = FakeGridClient::make(5, { 30 });
    auto grid = textGrid(client);
    auto cell = m_cells.at({ 1, 2 });
    TouchSynthesis::doubleTap(centreOf(grid, 1, row(2, 0)));
    m_clock.advance(0.5);
    drainAll();
    ASSERT_TRUE(cell->textField()->isFirstResponder());

    auto device = UIDevice::currentDevice();
    for (auto orientation : { UIDeviceOrientationFaceUp, UIDeviceOrientationFaceDown }) {
        device->setOrientation(orientation);
        drainAll();
        EXPECT_TRUE(cell->textField()->isFirstResponder()) << "orientation " << orientation;
    }
    device->setOrientation(UIDeviceOrientationLandscapeLeft);
    drainAll();
    EXPECT_FALSE(cell->textField()->isFirstResponder());
    EXPECT_FALSE(cell->editingScrollView());
}

// Text cells taken from the pool, each showing what the client's model holds at its position.
class LGridAutoCellReuseTest : public WindowedGridTest {
protected:
    Ref<LatticeGrid> pooledTextGrid(const Ref<FakeGridClient>& client)
    {
        client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
        client->makeCell = [this](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, textAt(coord->column(), coord->rowIndex()));
        };
        return hostedGrid(client, CGRectMake(0, 0, 500, 1000));
    }
    std::string textAt(int32_t column, int32_t rowIndex) const
    {
        auto found = m_model.find({ column, rowIndex });
        return found == m_model.end() ? "r" + std::to_string(rowIndex) + "c" + std::to_string(column) : found->second;
    }
    // The cells on screen whose text is not the model's.
    std::vector<std::string> strayTexts(const Ref<LatticeGrid>& grid) const
    {
        std::vector<std::string> stray;
        for (const auto& view : grid->liquidLayer()->content()->subviews()) {
            auto cell = std::dynamic_pointer_cast<LGridTextCell>(view);
            if (!cell || cell->isHidden() || !cell->gridCoord())
                continue;
            auto coord = cell->gridCoord();
            if (cell->text() != textAt(coord->column(), coord->rowIndex()))
                stray.push_back(coord->description() + " shows " + cell->text());
        }
        return stray;
    }
    // Double-taps the cell of a position in, then types `typed` into it.
    void editAndType(const Ref<LatticeGrid>& grid, int32_t column, LGridRow at, const std::string& typed)
    {
        TouchSynthesis::doubleTap(centreOf(grid, column, at));
        m_clock.advance(0.5);
        drainAll();
        UIKeyboard::typeText(typed);
    }
    std::map<std::pair<int32_t, int32_t>, std::string> m_model;
};

// The grid scrolls the edited cell out of sight while the user types: the edit ends reporting
// the row it began on with what was typed there, and the cell, reused for another row, shows
// that row's text and takes no later keystroke.
TEST_F(LGridAutoCellReuseTest, AnEditEndsWithItsOwnRowAndTextBeforeItsCellIsReused)
{
    struct Case {
        const char* name;
        std::function<void(const Ref<LatticeGrid>&)> moveAway;
    };
    const std::vector<Case> cases {
        { "an offset set by the program",
            [](const Ref<LatticeGrid>& grid) { grid->setContentOffset(CGPointMake(0, 75 * 41)); } },
        { "a scroll to a row",
            [](const Ref<LatticeGrid>& grid) {
                grid->scrollRectToVisibleAnimated(CGRectMake(0, 75 * 41, 100, 41), false);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(5, { 200 });
        auto grid = pooledTextGrid(client);
        editAndType(grid, 1, row(2, 0), "X");
        c.moveAway(grid);
        m_clock.advance(1);
        drainAll();
        ASSERT_GT(grid->contentOffset().y, 2000);
        UIKeyboard::typeText("Y");
        UIKeyboard::pressReturn();
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(client->callsStartingWith("didFinishEditing"),
            (std::vector<std::string> { "didFinishEditing {c:1,r:2,s:0} r2c1X" }));
        auto stray = strayTexts(grid);
        EXPECT_TRUE(stray.empty()) << stray.front();
        TearDown();
        SetUp();
    }
}

// The data loses the edited row and the client reloads: the edit ends without being reported
// for a row the data no longer has. An edit whose row is still there is reported.
TEST_F(LGridAutoCellReuseTest, AnEditWhoseRowIsGoneEndsWithoutBeingReported)
{
    for (int32_t rowsLeft : { 10, 3 }) {
        SCOPED_TRACE(rowsLeft);
        auto client = FakeGridClient::make(5, { 20 });
        auto grid = pooledTextGrid(client);
        editAndType(grid, 1, row(5, 0), "X");
        client->rowsPerSection = { rowsLeft };
        grid->reload();
        m_clock.advance(1);
        drainAll();
        auto reported = client->callsStartingWith("didFinishEditing");
        if (rowsLeft > 5)
            EXPECT_EQ(reported, (std::vector<std::string> { "didFinishEditing {c:1,r:5,s:0} r5c1X" }));
        else
            EXPECT_TRUE(reported.empty()) << reported.front();
        auto stray = strayTexts(grid);
        EXPECT_TRUE(stray.empty()) << stray.front();
        TearDown();
        SetUp();
    }
}

// The client reloads the row or the column of the cell being edited: the edit ends, reported
// with its own row and what was typed, before the cells are taken away.
TEST_F(LGridAutoCellReuseTest, ReloadingTheEditedRowOrColumnEndsTheEditReportingIt)
{
    for (bool column : { false, true }) {
        SCOPED_TRACE(column ? "column" : "row");
        auto client = FakeGridClient::make(5, { 20 });
        auto grid = pooledTextGrid(client);
        editAndType(grid, 1, row(5, 0), "X");
        if (column)
            grid->reloadColsAtIndices(Value::array({ Value(1) }));
        else
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(5, 0)) }));
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(client->callsStartingWith("didFinishEditing"),
            (std::vector<std::string> { "didFinishEditing {c:1,r:5,s:0} r5c1X" }));
        EXPECT_FALSE(UIKeyboard::isVisible());
        TearDown();
        SetUp();
    }
}
