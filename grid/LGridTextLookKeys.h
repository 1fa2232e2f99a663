#pragma once

#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"

#include <optional>
#include <string>

// The look keys a grid text input (its text field, its multi-line label) announces to key-value
// observers as its setters change them: "textColor", "font" and "textAlignment", answered from
// the input, so that an observer asking for the new value is handed it. Any other key: nullopt.
template <typename Input> std::optional<Value> textLookValueForKey(const Input& input, const std::string& key)
{
    if (key == "textColor")
        return Value(input.textColor());
    if (key == "font")
        return Value(input.font());
    if (key == "textAlignment")
        return Value(static_cast<int32_t>(input.textAlignment()));
    return std::nullopt;
}
