/*
 * Lays out a name of one or two lines above details that stay where the layout puts them. The
 * positions are measured once at load, and layoutSubviews rebuilds the frames from them. The
 * table's controller must add extraNameHeight to the row height for the same width, or a second
 * line has no room.
 */
#include "app/view-controllers/detail/KESTAircraftOverviewViewCell.h"

#include "app/view-controllers/detail/KESTDetailCellStyle.h"
#include "foundation/NSBundle.h"
#include "graphics/UIFont.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <cmath>

VX_REGISTER_CLASS(KESTAircraftOverviewViewCell);

void KESTAircraftOverviewViewCell::awakeFromNib()
{
    if (m_historyButton)
        m_historyButton->setTitleForState(NSLocalizedString("History"), UIControlStateNormal);
    KESTDetailCellStyle::headline(m_aircraftNameLabel);
    KESTDetailCellStyle::body(m_aircraftDetailsLabel);
    // Taken before any layout pass moves the views. If one of the three is absent the line height
    // stays 0, which makes layoutSubviews leave the frames alone.
    if (m_aircraftNameLabel && m_aircraftDetailsLabel && m_historyButton) {
        CGRect name = m_aircraftNameLabel->frame();
        m_nameLineHeight = name.size.height;
        m_nameGap = m_aircraftDetailsLabel->frame().origin.y - CGRectGetMaxY(name);
        m_buttonAboveName = name.origin.y - m_historyButton->frame().origin.y;
    }
}

CGFloat KESTAircraftOverviewViewCell::extraNameHeight(const std::string& name, CGFloat rowWidth)
{
    CGFloat width = rowWidth - kNameMargins;
    if (name.empty() || width <= 0)
        return 0;
    // Measured as the label lays it out, in the font the headline style gives it.
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, width, 0));
    label->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleHeadline));
    label->setText(name);
    label->setNumberOfLines(2);
    // Both heights are rounded up to whole points before subtracting: 41 for two lines and 21 for
    // one give 20 extra.
    CGFloat wrapped = std::ceil(label->sizeThatFits(CGSizeMake(width, 0)).height);
    label->setNumberOfLines(1);
    CGFloat line = std::ceil(label->sizeThatFits(CGSizeMake(width, 0)).height);
    return std::max<CGFloat>(0, wrapped - line);
}

void KESTAircraftOverviewViewCell::layoutSubviews()
{
    KESTTableViewCell::layoutSubviews();
    if (!m_aircraftNameLabel || !m_aircraftDetailsLabel || !m_historyButton || m_nameLineHeight <= 0)
        return;
    // The engines and age keep their place at the row's foot; the name ends above them.
    CGRect name = m_aircraftNameLabel->frame();
    // Starts from the stored height, not the current one, so repeated passes do not add up.
    name.size.height
        = m_nameLineHeight + extraNameHeight(m_aircraftNameLabel->text(), contentView()->bounds().size.width);
    // With details at 70, a gap of 4 and a height of 41 the name starts at 25. One line of 21 in a
    // row 20 points shorter has its details at 50 and also starts at 25.
    name.origin.y = m_aircraftDetailsLabel->frame().origin.y - m_nameGap - name.size.height;
    m_aircraftNameLabel->setFrame(name);
    CGRect button = m_historyButton->frame();
    button.origin.y = name.origin.y - m_buttonAboveName;
    m_historyButton->setFrame(button);
}
