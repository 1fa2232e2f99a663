#include "charts/LChartSkipList.h"

#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <utility>

Ref<LChartSkipList> LChartSkipList::skipListWithSkipList(const LChartSkipList& list)
{
    // The same tree, with new skips of the same bounds in its entries.
    auto copy = init();
    copy->m_nodes = list.m_nodes;
    copy->m_free = list.m_free;
    copy->m_root = list.m_root;
    copy->m_seed = list.m_seed;
    for (auto& entry : copy->m_nodes)
        if (entry.skip)
            entry.skip = LChartSkip::skipWithStartAndEnd(entry.start, entry.end);
    return copy;
}

uint32_t LChartSkipList::nextRandom()
{
    // xorshift: a fixed sequence, so a list built the same way has the same shape.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

int32_t LChartSkipList::newNode(const Ref<LChartSkip>& skip)
{
    Node entry { skip, skip->start(), skip->end(), skip->length(), nextRandom(), 1, kNone, kNone };
    if (!m_free.empty()) {
        int32_t n = m_free.back();
        m_free.pop_back();
        node(n) = std::move(entry);
        return n;
    }
    m_nodes.push_back(std::move(entry));
    return static_cast<int32_t>(m_nodes.size() - 1);
}

void LChartSkipList::update(int32_t n)
{
    Node& entry = node(n);
    entry.count = 1 + countOf(entry.left) + countOf(entry.right);
    entry.sum = (entry.end - entry.start) + sumOf(entry.left) + sumOf(entry.right);
}

void LChartSkipList::split(int32_t tree, double x, bool orAt, int32_t& below, int32_t& rest)
{
    if (tree == kNone) {
        below = rest = kNone;
        return;
    }
    ++m_touched;
    Node& entry = node(tree);
    if (orAt ? entry.start <= x : entry.start < x) {
        split(entry.right, x, orAt, entry.right, rest);
        below = tree;
    } else {
        split(entry.left, x, orAt, below, entry.left);
        rest = tree;
    }
    update(tree);
}

int32_t LChartSkipList::join(int32_t below, int32_t above)
{
    if (below == kNone)
        return above;
    if (above == kNone)
        return below;
    ++m_touched;
    if (node(below).priority > node(above).priority) {
        int32_t right = join(node(below).right, above);
        node(below).right = right;
        update(below);
        return below;
    }
    int32_t left = join(below, node(above).left);
    node(above).left = left;
    update(above);
    return above;
}

int32_t LChartSkipList::first(int32_t tree) const
{
    while (tree != kNone && node(tree).left != kNone)
        tree = node(tree).left;
    return tree;
}

int32_t LChartSkipList::last(int32_t tree) const
{
    while (tree != kNone && node(tree).right != kNone)
        tree = node(tree).right;
    return tree;
}

void LChartSkipList::release(int32_t tree)
{
    if (tree == kNone)
        return;
    release(node(tree).left);
    release(node(tree).right);
    node(tree).skip = nullptr;
    m_free.push_back(tree);
}

void LChartSkipList::addSkip(const Ref<LChartSkip>& skip)
{
    int32_t below, rest;
    split(m_root, skip->start(), true, below, rest);
    // Only the new neighbours can overlap it: the rest were apart before.
    int32_t earlierNode = last(below), laterNode = first(rest);
    const LChartSkip* earlier = earlierNode != kNone ? node(earlierNode).skip.get() : nullptr;
    const LChartSkip* later = laterNode != kNone ? node(laterNode).skip.get() : nullptr;
    const LChartSkip* added = skip.get();
    for (auto [a, b] : { std::pair { earlier, added }, std::pair { added, later } }) {
        if (a && b && a->overlapsWith(*b)) {
            m_root = join(below, rest);
            LatticeChartLog::fatalLogMessageFromSource(
                NSString::stringWithFormat("Axis has overlapping skip periods %@ "
                                           "and %@",
                    a->description(), b->description()),
                this);
        }
    }
    m_root = join(join(below, newNode(skip)), rest);
}

void LChartSkipList::addSkipJoiningOverlaps(double start, double end)
{
    // The skips starting before the stretch, those starting inside it (all overlap it) and
    // those starting at or after its end (none does). Of the first, only the last can reach in.
    int32_t before, inside, after, from;
    split(m_root, start, false, before, from);
    split(from, end, false, inside, after);
    double lo = start, hi = end;
    int32_t reaching = last(before);
    if (reaching != kNone && node(reaching).end > start) {
        lo = node(reaching).start;
        hi = std::max(hi, node(reaching).end);
        int32_t gone;
        split(before, lo, false, before, gone);
        release(gone);
    }
    if (inside != kNone)
        hi = std::max(hi, node(last(inside)).end);
    release(inside);
    m_root = join(join(before, newNode(LChartSkip::skipWithStartAndEnd(lo, hi))), after);
}

void LChartSkipList::removeAllSkips()
{
    m_nodes.clear();
    m_free.clear();
    m_root = kNone;
}

void LChartSkipList::setSkips(const std::vector<std::pair<double, double>>& stretches)
{
    for (size_t i = 1; i < stretches.size(); ++i) {
        if (stretches[i - 1].second > stretches[i].first) {
            LatticeChartLog::fatalLogMessageFromSource(
                NSString::stringWithFormat("Axis has overlapping skip periods %@ and %@",
                    LChartSkip::skipWithStartAndEnd(stretches[i - 1].first, stretches[i - 1].second)->description(),
                    LChartSkip::skipWithStartAndEnd(stretches[i].first, stretches[i].second)->description()),
                this);
        }
    }
    removeAllSkips();
    m_nodes.reserve(stretches.size());
    uint32_t depths = 1;
    while (depths < 32 && (size_t { 1 } << depths) <= stretches.size())
        ++depths;
    m_root = build(stretches, 0, stretches.size(), 0, depths);
}

int32_t LChartSkipList::build(
    const std::vector<std::pair<double, double>>& stretches, size_t lo, size_t hi, uint32_t depth, uint32_t depths)
{
    if (lo >= hi)
        return kNone;
    size_t mid = lo + (hi - lo) / 2;
    int32_t n = newNode(LChartSkip::skipWithStartAndEnd(stretches[mid].first, stretches[mid].second));
    // Each depth draws its priorities from a band below its parents', so the tree is a valid
    // one to add to and the priorities stay spread over the whole range.
    uint64_t band = (uint64_t { 1 } << 32) / (depths + 1);
    node(n).priority = static_cast<uint32_t>((depths - std::min(depth, depths)) * band + nextRandom() % band);
    int32_t left = build(stretches, lo, mid, depth + 1, depths);
    int32_t right = build(stretches, mid + 1, hi, depth + 1, depths);
    node(n).left = left;
    node(n).right = right;
    update(n);
    return n;
}

std::vector<Ref<LChartSkip>> LChartSkipList::skips() const
{
    std::vector<Ref<LChartSkip>> inOrder;
    inOrder.reserve(count());
    std::vector<int32_t> path;
    for (int32_t n = m_root; n != kNone || !path.empty();) {
        if (n != kNone) {
            path.push_back(n);
            n = node(n).left;
            continue;
        }
        n = path.back();
        path.pop_back();
        inOrder.push_back(node(n).skip);
        n = node(n).right;
    }
    return inOrder;
}

LChartSkipList::Found LChartSkipList::lastStartingAtOrBefore(double x) const
{
    Found found;
    ptrdiff_t index = 0;
    double before = 0;
    for (int32_t n = m_root; n != kNone;) {
        const Node& entry = node(n);
        if (entry.start <= x) {
            found = { n, index + countOf(entry.left), before + sumOf(entry.left) };
            index = found.index + 1;
            before = found.before + (entry.end - entry.start);
            n = entry.right;
        } else {
            n = entry.left;
        }
    }
    return found;
}

LChartSkipList::Found LChartSkipList::at(ptrdiff_t index) const
{
    ptrdiff_t base = 0;
    double before = 0;
    for (int32_t n = m_root; n != kNone;) {
        const Node& entry = node(n);
        ptrdiff_t here = base + countOf(entry.left);
        if (index < here) {
            n = entry.left;
        } else if (index == here) {
            return { n, here, before + sumOf(entry.left) };
        } else {
            base = here + 1;
            before += sumOf(entry.left) + (entry.end - entry.start);
            n = entry.right;
        }
    }
    return {};
}

Ref<LChartSkip> LChartSkipList::skipContaining(double x) const
{
    // Skips do not overlap: only the last one starting at or before x can hold it.
    Found found = lastStartingAtOrBefore(x);
    if (found.node == kNone)
        return nullptr;
    const Node& entry = node(found.node);
    return LChartSkip::valueIsGreaterThanOrEqualToAndStrictlyLessThan(x, entry.start, entry.end) ? entry.skip : nullptr;
}

int32_t LChartSkipList::indexLastRelevantTo(double x) const
{
    Found found = lastStartingAtOrBefore(x);
    return found.index < 0 ? INT32_MAX : static_cast<int32_t>(found.index);
}

Ref<LChartSkip> LChartSkipList::lastRelevantTo(double x) const
{
    Found found = lastStartingAtOrBefore(x);
    return found.node == kNone ? nullptr : node(found.node).skip;
}

double LChartSkipList::sumOfSkipsUpToIncluding(const Ref<LChartSkip>& skip) const
{
    if (!skip || isEmpty())
        return 0;
    // Starts are distinct (skips do not overlap), so the skip's start finds its place.
    Found found = lastStartingAtOrBefore(skip->start());
    if (found.node != kNone && node(found.node).skip == skip)
        return found.before + skip->length();
    return sumOf(m_root);
}

double LChartSkipList::sumOfSkipsUpTo(double x) const
{
    Found found = lastStartingAtOrBefore(x);
    if (found.node == kNone)
        return 0;
    // Every skip before the last one ends at or before its start, so at or before x.
    const Node& entry = node(found.node);
    return found.before + (entry.end > x ? x - entry.start : entry.end - entry.start);
}

double LChartSkipList::sumOfSkipsBetweenIndexAndIndexLastPoint(int32_t i, int32_t j, double last) const
{
    if (j < 0 || isEmpty())
        return 0;
    auto from = static_cast<ptrdiff_t>(std::max(i, 0));
    auto to = std::min(static_cast<ptrdiff_t>(j), static_cast<ptrdiff_t>(count()) - 1);
    if (from > to)
        return 0;
    // Whole lengths up to the skip that ends after `last` (the one it falls in, if any); at
    // most that one and those after it, which start beyond it, are cut at `last`.
    double sum = 0;
    for (ptrdiff_t k = to; k >= from; --k) {
        Found found = at(k);
        const Node& entry = node(found.node);
        if (!(entry.end > last))
            return sum + found.before + (entry.end - entry.start) - at(from).before;
        sum += last - entry.start;
    }
    return sum;
}

double LChartSkipList::sumOfSkipsBetweenAnd(double a, double b) const
{
    // Only the skipped time inside [a, b] counts: the part of any skip below a is left out.
    if (indexLastRelevantTo(b) == INT32_MAX || b <= a)
        return 0;
    return sumOfSkipsUpTo(b) - sumOfSkipsUpTo(a);
}

double LChartSkipList::expandedValue(double compressed) const
{
    // Skip i starts at start_i - (lengths before it) on the compressed scale, which never
    // decreases with i: a walk down the tree finds the last skip the value reaches, and it
    // passes that one and all before it.
    double passed = 0;
    double before = 0;
    for (int32_t n = m_root; n != kNone;) {
        const Node& entry = node(n);
        double here = before + sumOf(entry.left);
        if (compressed >= entry.start - here) {
            passed = here + (entry.end - entry.start);
            before = passed;
            n = entry.right;
        } else {
            n = entry.left;
        }
    }
    return compressed + passed;
}

std::string LChartSkipList::description() const
{
    auto inOrder = skips();
    std::string text = "(";
    for (size_t i = 0; i < inOrder.size(); ++i)
        text += (i ? ",\n    " : "\n    ") + inOrder[i]->description();
    text += inOrder.empty() ? ")" : "\n)";
    return NSString::stringWithFormat("<%@: %p, ", className(), static_cast<const void*>(this)) + text + ">";
}
