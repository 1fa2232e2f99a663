#pragma once

#include <cstdint>

// How far the process's resident memory rose over a stretch of a test: the kernel's high-water
// mark of resident pages is set back to the current size when made, and read at growth().
// Other threads of the process count too. Linux only.
class PeakMemory {
public:
    PeakMemory();
    // The peak resident size since construction less the resident size then, in bytes.
    int64_t growth() const;

private:
    int64_t m_start { 0 };
};
