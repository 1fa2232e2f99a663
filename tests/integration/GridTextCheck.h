#pragma once

#include "app/tests/WholeTextSupport.h"
#include "grid/LGridTextField.h"
#include "testing/ScreenUsability.h"
#include "uikit/UIWindow.h"

#include <string>
#include <vector>

// The showing fields of grid text cells on the screen in front whose text is cut off: a grid's
// text cell shows its text on one line in its field, which ends what is wider than itself with
// an ellipsis (the column or the format is too narrow for the value).
inline std::vector<ScreenUsability::Offender> cutOffGridTexts(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    std::vector<ScreenUsability::Offender> offenders;
    if (!window)
        return offenders;
    ScreenUsability::detail::Walk walk(window);
    for (const auto& candidate : walk.candidates()) {
        auto field = std::dynamic_pointer_cast<LGridTextField>(candidate.view);
        if (!field || !walk.isShowing(candidate) || !WholeText::fieldCutsText(field))
            continue;
        offenders.push_back({ screen, orientation, ScreenUsability::detail::describeView(field), candidate.frame,
            "its text is cut off at " + NSStringFromCGSize(field->bounds().size), field, false });
    }
    return offenders;
}
