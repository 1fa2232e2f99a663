#pragma once

#include "foundation/NSException.h"
#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "testing/Drain.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIView.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the grid's and the data grid's callback tables share: the cases a client meets a callback
// with, and the touches that reach the drags', the resize's, the headers' and a fling's callbacks.
namespace GridCallbackTable {

// A public call a client makes to its grid from inside a callback.
template <typename Grid> using Call = std::function<void(const Ref<Grid>&)>;
template <typename Grid> struct Case {
    std::string name;
    // The client first drops rows and reloads.
    bool dropsRows;
    Call<Grid> call;
};

// Each call alone, and each after the client dropped rows and reloaded.
template <typename Grid, size_t N> std::vector<Case<Grid>> casesOf(const std::pair<const char*, Call<Grid>> (&calls)[N])
{
    std::vector<Case<Grid>> cases;
    for (bool dropsRows : { false, true })
        for (const auto& [name, call] : calls)
            cases.push_back({ std::string(dropsRows ? "drops rows, reloads and " : "") + name, dropsRows, call });
    return cases;
}

// Whether `callback` is one of `questions` (its name starts with one): a client answering a
// question answers for the line asked, and changes its data only in news.
inline bool isQuestion(const std::string& callback, std::initializer_list<const char*> questions)
{
    for (const char* question : questions)
        if (callback.rfind(question, 0) == 0)
            return true;
    return false;
}

// The text of the exception `run` throws, or nothing.
inline std::optional<std::string> exceptionThrownBy(const std::function<void()>& run)
{
    try {
        run();
    } catch (const NSException& e) {
        return "NSException " + e.name() + ": " + e.reason();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
    return std::nullopt;
}

// A line dragged by a long press on `from`: held 0.6 s, moved by (`dx`, `dy`) in 9 steps, lifted.
inline void dragLine(CGPoint from, CGFloat dx, CGFloat dy)
{
    TouchSynthesis::Finger finger(from);
    finger.hold(0.6);
    finger.moveBy(dx, dy, 9, 0.05);
    finger.lift();
}

// Two fingers on the edges of a cell (`frame`, in the window) hold and spread its column by 40.
inline void spreadColumnOf(CGRect frame)
{
    CGFloat y = frame.origin.y + frame.size.height / 2;
    TouchSynthesis::TwoFingers fingers(
        CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
    fingers.hold(0.3);
    fingers.spread(40, 4, 0.02);
    fingers.lift();
}

// A flick up and to the left, and the 3 s its deceleration takes.
inline void fling(ScopedVirtualClock& clock)
{
    TouchSynthesis::Finger finger(CGPointMake(210, 300));
    finger.moveBy(-150, -260, 4, 0.01);
    finger.lift();
    clock.advance(3);
}

// A section header tapped twice, one second after the other (to collapse its section and expand it
// again): `header` gives the header to tap each time, or none when it is no longer shown.
inline void tapHeaderTwice(const std::function<Ref<UIView>()>& header, ScopedVirtualClock& clock)
{
    for (int k = 0; k < 2; ++k) {
        auto shown = header();
        if (!shown || !shown->superview())
            return;
        TouchSynthesis::tap(shown->superview()->convertPointToView(shown->center(), nullptr));
        clock.advance(1);
        drainAll();
    }
}

} // namespace GridCallbackTable
