#pragma once

#include "app/view-controllers/common/KESTTableViewCell.h"

#include <vector>

class UIButton;
class UIImageView;
class UILabel;

// The aircraft tab's type row: the manufacturer logo, type name, engines and age, and the
// button to the aircraft's past flights. A name too wide for one line beside the button wraps
// onto a second one: the row is taller by it (its controller asks extraNameHeight), and the
// name grows down into it above the engines and age, its first line and the button keeping
// their places. Built from the layout "KESTAircraftOverviewViewCell"; main thread only.
class KESTAircraftOverviewViewCell : public KESTTableViewCell {
    VX_OBJECT(KESTAircraftOverviewViewCell, KESTTableViewCell)
public:
    explicit KESTAircraftOverviewViewCell(Passkey key)
        : KESTTableViewCell(key)
    {
    }
    static Ref<KESTAircraftOverviewViewCell> initWithStyleReuseIdentifier(
        UITableViewCellStyle style, const std::string& reuseIdentifier)
    {
        return makeCell<KESTAircraftOverviewViewCell>(style, reuseIdentifier);
    }

    // The type name's label is this much narrower than its row: 16 points on the left and the
    // history button's 104 on the right.
    static constexpr CGFloat kNameMargins = 120;
    // How much taller than one line the type name needs to be in a row `rowWidth` points wide:
    // the height of its second line, 0 for a name that fits on one.
    static CGFloat extraNameHeight(const std::string& name, CGFloat rowWidth);

    // Styles the labels once the layout has built the cell, and keeps the name's one-line height
    // and its places against the engines and age and the button.
    virtual void awakeFromNib();
    void layoutSubviews() override;

    const Ref<UIImageView>& airlineImageView() const { return m_airlineImageView; }
    void setAirlineImageView(Ref<UIImageView> v) { m_airlineImageView = std::move(v); }
    const Ref<UIButton>& historyButton() const { return m_historyButton; }
    void setHistoryButton(Ref<UIButton> v) { m_historyButton = std::move(v); }
    const Ref<UILabel>& aircraftNameLabel() const { return m_aircraftNameLabel; }
    void setAircraftNameLabel(Ref<UILabel> v) { m_aircraftNameLabel = std::move(v); }
    const Ref<UILabel>& aircraftDetailsLabel() const { return m_aircraftDetailsLabel; }
    void setAircraftDetailsLabel(Ref<UILabel> v) { m_aircraftDetailsLabel = std::move(v); }

private:
    Ref<UIImageView> m_airlineImageView;
    Ref<UIButton> m_historyButton;
    Ref<UILabel> m_aircraftNameLabel;
    Ref<UILabel> m_aircraftDetailsLabel;
    // As the layout built them: the name's height on one line, the gap under it to the engines
    // and age, and how far the button's top stands above the name's.
    CGFloat m_nameLineHeight { 0 };
    CGFloat m_nameGap { 0 };
    CGFloat m_buttonAboveName { 0 };
};
