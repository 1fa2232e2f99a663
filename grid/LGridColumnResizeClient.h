#pragma once

#include <cstdint>
#include <optional>

// The questions a column resize puts to the grid's client and the news it tells it, and the only
// way it reaches the client. Each passes the door that keeps the grid's rule (while the grid may
// not ask its client, none reaches it: a question is answered as though the client did not
// answer it, news goes nowhere), and each reaches only a client that answers it.
// `LGridClientAsks` implements it for a grid.
//
// Main thread only.
class LGridColumnResizeClient {
public:
    // Whether the client lets the column be resized (yes when it does not answer).
    virtual bool shouldBeginResizingColumnAtIndex(uint32_t column) = 0;
    virtual void willBeginResizingColumnAtIndex(uint32_t column) = 0;
    virtual void willResizeColumnAtIndexFromWidthToWidthWithXCenter(
        uint32_t column, float from, float to, float xCenter)
        = 0;
    // The width the client gives the column instead of `target`; none when it does not answer.
    virtual std::optional<float> widthForResizingColAtIndexWithCurrentWidthTargetWidth(
        uint32_t column, float current, float target)
        = 0;
    virtual void didResizeColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) = 0;
    virtual void willEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) = 0;
    virtual void didEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float from, float to) = 0;

protected:
    ~LGridColumnResizeClient() = default;
};
