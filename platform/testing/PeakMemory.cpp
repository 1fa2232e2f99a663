#include "testing/PeakMemory.h"

#include <fstream>
#include <string>

namespace {

// A "<name>: <n> kB" line of /proc/self/status, in bytes.
int64_t statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1)) * 1024;
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
{
    // "5" sets the peak resident size back to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    m_start = statusBytes("VmRSS");
}

int64_t PeakMemory::growth() const
{
    return statusBytes("VmHWM") - m_start;
}
