#pragma once

#include "foundation/NSString.h"

#include <functional>
#include <string>
#include <string_view>

// The system log. Messages go to standard error as NSLogLine writes them, or to a sink that
// tests install to capture the exact texts. Any thread.
void NSLogv(std::string_view message);

// The line written to standard error for `message`: the local date and time of the process clock
// to the millisecond, the process's name and id, then the message, so a line about an outage says
// when it happened and which process saw it. Ends with a newline.
std::string NSLogLine(std::string_view message);

template <typename... Args> void NSLog(std::string_view format, const Args&... args)
{
    NSLogv(NSString::stringWithFormat(format, args...));
}

using NSLogSink = std::function<void(const std::string& message)>;
// Installs a sink (nullptr restores standard error); returns the previous one.
NSLogSink setNSLogSink(NSLogSink sink);
