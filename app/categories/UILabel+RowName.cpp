/*
 * Sets a label's line count, shrinking, truncation and resizing together; flexible width is added
 * to the resizing flags the label already has, and a null label is left alone.
 */
#include "app/categories/UILabel+RowName.h"

#include "uikit/UILabel.h"

namespace UILabel_RowName {

void fitNameToRow(const Ref<UILabel>& label)
{
    if (!label)
        return;
    label->setNumberOfLines(1);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(kMinimumScale);
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    label->setAutoresizingMask(label->autoresizingMask() | UIViewAutoresizingFlexibleWidth);
}

} // namespace UILabel_RowName
