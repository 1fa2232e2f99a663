#pragma once

#include "charts/LChartSkip.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// An axis's skips in ascending order of start, none overlapping. They are held in a balanced
// search tree whose every entry knows the count and the summed lengths of the skips below it,
// so adding a skip anywhere, finding one and the sums of skipped range below a value each take
// a walk down the tree, however many skips there are (nights over decades make tens of
// thousands). Main thread, or the loading queue for a stub copy's own list.
class LChartSkipList final : public NSObject {
    VX_OBJECT(LChartSkipList, NSObject)
public:
    explicit LChartSkipList(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<LChartSkipList> init() { return make<LChartSkipList>(); }
    // A new list with new skips of the same bounds.
    static Ref<LChartSkipList> skipListWithSkipList(const LChartSkipList& list);

    // Inserted after every skip starting at or before it; overlapping neighbours are fatal.
    void addSkip(const Ref<LChartSkip>& skip);
    // Adds the stretch start..end (start < end), joined into one skip with every skip it
    // overlaps; skips that only touch it stay apart.
    void addSkipJoiningOverlaps(double start, double end);
    void removeAllSkips();
    // Replaces every skip with the stretches given, which must be in ascending order and apart
    // (touching is allowed); made into a balanced tree at once rather than added one by one.
    void setSkips(const std::vector<std::pair<double, double>>& stretches);
    bool isEmpty() const { return m_root == kNone; }
    size_t count() const { return static_cast<size_t>(countOf(m_root)); }
    // The skips in order.
    std::vector<Ref<LChartSkip>> skips() const;

    Ref<LChartSkip> skipContaining(double x) const;
    // The last skip starting at or before x (INT32_MAX as the index when there is none).
    int32_t indexLastRelevantTo(double x) const;
    Ref<LChartSkip> lastRelevantTo(double x) const;
    // Lengths up to and including the skip (all of them when it is not in the list; 0 for null).
    double sumOfSkipsUpToIncluding(const Ref<LChartSkip>& skip) const;
    // The left-out range below x.
    double sumOfSkipsUpTo(double x) const;
    // The left-out range of skips i to j below `last` (skip i and those after it; 0 for j < 0).
    double sumOfSkipsBetweenIndexAndIndexLastPoint(int32_t i, int32_t j, double last) const;
    // The left-out range between a and b: skipped time below b that is not below a.
    double sumOfSkipsBetweenAnd(double a, double b) const;
    // The value of the real scale that the compressed value stands for: past every skip whose
    // start it reaches, each adding its length.
    double expandedValue(double compressed) const;

    // The tree entries additions have visited since the list was made; tests read it to check
    // what an addition costs.
    uint64_t entriesTouched() const { return m_touched; }

    std::string description() const override;

private:
    static constexpr int32_t kNone = -1;
    // One skip, and the count and summed lengths of the subtree it heads. Priorities are
    // pseudo-random and never lower than the children's, which keeps the tree's depth
    // logarithmic in expectation whatever order the skips come in.
    struct Node {
        Ref<LChartSkip> skip;
        double start;
        double end;
        double sum;
        uint32_t priority;
        int32_t count;
        int32_t left;
        int32_t right;
    };
    // A skip found by a walk: its entry, its index in order and the lengths of the skips
    // before it (entry kNone and index -1 when there is none).
    struct Found {
        int32_t node { kNone };
        ptrdiff_t index { -1 };
        double before { 0 };
    };

    int32_t countOf(int32_t n) const { return n == kNone ? 0 : m_nodes[static_cast<size_t>(n)].count; }
    double sumOf(int32_t n) const { return n == kNone ? 0 : m_nodes[static_cast<size_t>(n)].sum; }
    const Node& node(int32_t n) const { return m_nodes[static_cast<size_t>(n)]; }
    Node& node(int32_t n) { return m_nodes[static_cast<size_t>(n)]; }
    int32_t newNode(const Ref<LChartSkip>& skip);
    void update(int32_t n);
    // Splits the tree into the skips starting before x (or at or before it, when `orAt`) and
    // the rest.
    void split(int32_t tree, double x, bool orAt, int32_t& below, int32_t& rest);
    int32_t join(int32_t below, int32_t above);
    int32_t first(int32_t tree) const;
    int32_t last(int32_t tree) const;
    void release(int32_t tree);
    uint32_t nextRandom();
    // The balanced tree of stretches lo to hi - 1, its root at the given depth.
    int32_t build(
        const std::vector<std::pair<double, double>>& stretches, size_t lo, size_t hi, uint32_t depth, uint32_t depths);
    // The last skip starting at or before x.
    Found lastStartingAtOrBefore(double x) const;
    Found at(ptrdiff_t index) const;

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_free;
    int32_t m_root { kNone };
    uint32_t m_seed { 0x9E3779B9u };
    uint64_t m_touched { 0 };
};
