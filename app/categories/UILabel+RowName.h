#pragma once

#include "foundation/Ref.h"

class UILabel;

// The name a row of a list shows (a bookmark's, a filter's, an alert's). Every list lays its
// names out by this one rule, so that a long name reads alike in each of them: the label follows
// the width the row's content leaves (less beside the delete control and the "Delete" button a
// row shows while it can be deleted) and, on one line, shrinks its font down to six tenths to fit
// that width before the line ends in an ellipsis. Main thread only.
namespace UILabel_RowName {

// The smallest share of its font a name shrinks to before it is cut.
inline constexpr float kMinimumScale = 0.6f;

// Applies the rule to `label`.
void fitNameToRow(const Ref<UILabel>& label);

} // namespace UILabel_RowName
