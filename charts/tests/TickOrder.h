#pragma once

#include "charts/LChartTickMark.h"

#include <cstdio>
#include <string>
#include <vector>

// An axis' tick marks as "M0 m0 M7200 ..." (M major, m minor, then the value).
inline std::string tickList(const std::vector<Ref<LChartTickMark>>& ticks)
{
    std::string list;
    for (const auto& tick : ticks) {
        char mark[48];
        std::snprintf(
            mark, sizeof mark, "%s%s%.17g", list.empty() ? "" : " ", tick->isMajor() ? "M" : "m", tick->value());
        list += mark;
    }
    return list;
}

// Whether an axis' tick marks are in the order the axis keeps them: every major before every
// minor, each kind in strictly ascending value, so no two marks of one kind (no two labels)
// stand at one place. A minor may share a major's value: it draws the outer half of its line.
inline bool ticksInOrder(const std::vector<Ref<LChartTickMark>>& ticks)
{
    bool minors = false;
    const LChartTickMark* previous = nullptr;
    for (const auto& tick : ticks) {
        if (tick->isMajor() && minors)
            return false;
        bool sameKind = previous && previous->isMajor() == tick->isMajor();
        if (sameKind && !(tick->value() > previous->value()))
            return false;
        minors = minors || !tick->isMajor();
        previous = tick.get();
    }
    return true;
}
