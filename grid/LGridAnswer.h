#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// What came of a question or a piece of news the grid put to its client through its door
// (LGridDataSourceDelegateManager):
// - answered: the client answered (news: it was told), for the data the grid holds;
// - not asked: the door was shut (a client reload waits or is held for a section animation, and
//   the grid asks nothing on the counts it holds), or the client answers no such question: the
//   caller goes on with what it holds, or its default;
// - client reloaded: the client answered, and asked for a reload from inside its answer. The
//   reload waits for the grid's operation, and the door is shut until it has run. The answer (the
//   caller's to place or let go of) may speak of lines the new data lacks.
// There is no conversion to the value nor to bool: a caller says which of the three it goes on
// with, so none takes a reload for "no cell" or for "no".
enum class LGridAsked : uint8_t { answered, notAsked, clientReloaded };

template <typename T> class [[nodiscard]] LGridAnswer {
    // News has no value.
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    static LGridAnswer answered(Value value = {}) { return LGridAnswer(LGridAsked::answered, std::move(value)); }
    static LGridAnswer notAsked() { return LGridAnswer(LGridAsked::notAsked, Value {}); }
    static LGridAnswer withReload(Value value = {})
    {
        return LGridAnswer(LGridAsked::clientReloaded, std::move(value));
    }

    LGridAsked asked() const { return m_asked; }
    bool isAnswered() const { return m_asked == LGridAsked::answered; }
    bool wasNotAsked() const { return m_asked == LGridAsked::notAsked; }
    bool clientReloaded() const { return m_asked == LGridAsked::clientReloaded; }
    // The answer for the data the grid holds; `otherwise` when the client was not asked or
    // reloaded from inside its answer.
    Value answerOr(Value otherwise) const { return isAnswered() ? m_value : std::move(otherwise); }
    // What the client gave, whether or not it reloaded from inside its answer; `otherwise` when it
    // was not asked.
    Value givenOr(Value otherwise) const { return wasNotAsked() ? std::move(otherwise) : m_value; }
    // The same outcome, with the answer `value` the caller read.
    template <typename U> LGridAnswer<U> with(U value) const
    {
        return wasNotAsked()   ? LGridAnswer<U>::notAsked()
            : clientReloaded() ? LGridAnswer<U>::withReload(std::move(value))
                               : LGridAnswer<U>::answered(std::move(value));
    }

private:
    LGridAnswer(LGridAsked asked, Value value)
        : m_asked(asked)
        , m_value(std::move(value))
    {
    }
    LGridAsked m_asked;
    Value m_value;
};
