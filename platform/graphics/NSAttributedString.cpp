/*
 * Stores text as UTF-16 units beside a sorted list of attribute runs that covers it without gaps.
 * Lookups find a run by binary search on its start. Edits to attributes split runs at the borders
 * of the range, change the runs in between and then merge neighbours that became equal; edits to
 * characters also splice the text and shift the later runs. The insert, append, delete and replace
 * calls all end in one routine, so the agreement between text and runs is kept there. Positions
 * and lengths count UTF-16 units, not bytes or visible characters.
 */
#include "graphics/NSAttributedString.h"

#include "foundation/NSException.h"
#include "foundation/NSString.h"

#include <algorithm>

namespace {

// The runs a non-empty range touches: [first, end) of `runs`, which cover the text in order;
// none for an empty range.
std::pair<size_t, size_t> runsIn(const std::vector<NSAttributedString::Run>& runs, NSRange range)
{
    // Both ends sit past the last run, so loops over the result do nothing.
    if (range.length == 0)
        return { runs.size(), runs.size() };
    auto startsAfter = [](NSUInteger value, const NSAttributedString::Run& run) { return value < run.location; };
    // The search gives the first run starting after the location, and the one before it holds the
    // location. A checked, non-empty range always has such a run, since the first starts at 0;
    // otherwise the subtraction of 1 below would wrap.
    auto first = std::upper_bound(runs.begin(), runs.end(), range.location, startsAfter);
    // Looks up the last unit inside the range, so a run starting exactly at its end is left out.
    // With runs at 0, 5 and 9, the range {3, 2} gives [0, 1).
    auto end = std::upper_bound(first, runs.end(), range.location + range.length - 1, startsAfter);
    return { size_t(first - runs.begin()) - 1, size_t(end - runs.begin()) };
}

} // namespace

Ref<NSAttributedString> NSAttributedString::initWithString(const std::string& text, const Value& attributes)
{
    auto result = make<NSAttributedString>();
    result->m_text = NSString::toUTF16(text);
    // Empty text must have no run at all, because a run of length 0 would break the coverage rule.
    // Attributes that are not a dictionary become an empty one.
    if (!result->m_text.empty())
        result->m_runs.push_back(
            { 0, result->length(), attributes.isDictionary() ? attributes.copy() : Value::dictionary() });
    return result;
}

Ref<NSAttributedString> NSAttributedString::initWithAttributedString(const Ref<NSAttributedString>& other)
{
    auto result = make<NSAttributedString>();
    // A null source gives an empty string.
    if (other) {
        result->m_text = other->m_text;
        result->m_runs = other->m_runs;
    }
    return result;
}

void NSAttributedString::setStringAndRuns(std::u16string text, std::vector<Run> runs)
{
    // `next` is where the coming run has to start: {0, 3} and {3, 2} fit a text of exactly 5
    // units. Equal neighbours are not detected here, so keeping them apart is up to the caller.
    NSUInteger next = 0;
    for (const auto& run : runs) {
        if (run.location != next || run.length == 0)
            NSException::raise(NSInvalidArgumentException, "attribute runs must cover the text in order");
        next += run.length;
    }
    if (next != text.size())
        NSException::raise(NSInvalidArgumentException, "attribute runs must cover the text in order");
    m_text = std::move(text);
    m_runs = std::move(runs);
}

std::string NSAttributedString::string() const
{
    return NSString::fromUTF16(m_text);
}

void NSAttributedString::checkRange(NSRange range) const
{
    // Compares by subtraction because location + length could wrap for huge values. An empty range
    // at the very end passes, which appending needs.
    if (range.location > length() || range.length > length() - range.location) {
        NSException::raise(NSRangeException,
            "range {" + std::to_string(range.location) + ", " + std::to_string(range.length)
                + "} out of bounds; string length " + std::to_string(length()));
    }
}

size_t NSAttributedString::runIndexAt(NSUInteger index) const
{
    // The last run that starts at or before the index (runs are contiguous and in order).
    auto after = std::upper_bound(
        m_runs.begin(), m_runs.end(), index, [](NSUInteger value, const Run& run) { return value < run.location; });
    // There is no upper check: an index at or past the end yields the last run. With runs at 0 and
    // 5 in a text of 8, index 8 gives run 1, so callers test the run's end themselves.
    return after == m_runs.begin() ? m_runs.size() : size_t(after - m_runs.begin()) - 1;
}

Value NSAttributedString::attributesAtIndexEffectiveRange(NSUInteger index, NSRange* effectiveRange) const
{
    if (index >= length())
        NSException::raise(NSRangeException,
            "index " + std::to_string(index) + " out of bounds; string length " + std::to_string(length()));
    size_t i = runIndexAt(index);
    if (i < m_runs.size() && index < m_runs[i].location + m_runs[i].length) {
        if (effectiveRange)
            *effectiveRange = { m_runs[i].location, m_runs[i].length };
        return m_runs[i].attributes;
    }
    return Value::dictionary();
}

Value NSAttributedString::attributeAtIndexEffectiveRange(
    const std::string& name, NSUInteger index, NSRange* effectiveRange) const
{
    NSRange range;
    Value attributes = attributesAtIndexEffectiveRange(index, &range);
    Value value = attributes[name];
    if (effectiveRange) {
        // Widen over neighbouring runs with the same value for this attribute.
        NSUInteger start = range.location, end = range.location + range.length;
        // A run differs from its neighbours as a whole but may share this one value. If {0, 3} is
        // bold and red and {3, 4} only bold, asking for the bold attribute in either gives {0, 7}.
        size_t i = runIndexAt(range.location);
        // The index is tested before it is lowered, so starting from run 0 ends the loop without
        // wrapping.
        for (size_t j = i; j-- > 0 && m_runs[j].attributes[name].isEqual(value);)
            start = m_runs[j].location;
        for (size_t j = i + 1; j < m_runs.size() && m_runs[j].attributes[name].isEqual(value); ++j)
            end = m_runs[j].location + m_runs[j].length;
        *effectiveRange = { start, end - start };
    }
    return value;
}

void NSAttributedString::enumerateAttributesInRange(NSRange range, const AttributesVisitor& visitor) const
{
    checkRange(range);
    NSUInteger end = range.location + range.length;
    // The visitor may change the string: it walks a copy of the runs the range touches.
    auto [first, last] = runsIn(m_runs, range);
    for (const auto& run : std::vector<Run>(m_runs.begin() + ptrdiff_t(first), m_runs.begin() + ptrdiff_t(last))) {
        // The outer runs can reach beyond the range, so the visitor gets just the part inside it.
        NSUInteger a = std::max(run.location, range.location), b = std::min(run.location + run.length, end);
        if (a >= b)
            continue;
        bool stop = false;
        visitor(run.attributes, { a, b - a }, stop);
        if (stop)
            return;
    }
}

void NSAttributedString::enumerateAttributeInRange(
    const std::string& name, NSRange range, const AttributesVisitor& visitor) const
{
    checkRange(range);
    // `end` is fixed before the first visit, while each step looks up the current runs. A visitor
    // that shortens the text below the next position therefore makes the following lookup raise.
    NSUInteger end = range.location + range.length, position = range.location;
    while (position < end) {
        NSRange effective;
        Value value = attributeAtIndexEffectiveRange(name, position, &effective);
        // For the range {2, 4} and a value covering {0, 5}, the visitor gets {2, 3} and the walk
        // goes on at 5.
        NSUInteger stopAt = std::min(end, effective.location + effective.length);
        bool stop = false;
        visitor(value, { position, stopAt - position }, stop);
        if (stop)
            return;
        position = stopAt;
    }
}

Ref<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const
{
    checkRange(range);
    auto result = make<NSAttributedString>();
    result->m_text = m_text.substr(range.location, range.length);
    NSUInteger end = range.location + range.length;
    auto [first, last] = runsIn(m_runs, range);
    for (size_t i = first; i < last; ++i) {
        const Run& run = m_runs[i];
        // Clips the run and moves it to the substring's own origin: from the range {4, 6}, a run
        // {2, 5} becomes {0, 3}. Neighbours that differed before still differ, so no merging is
        // needed.
        NSUInteger a = std::max(run.location, range.location), b = std::min(run.location + run.length, end);
        result->m_runs.push_back({ a - range.location, b - a, run.attributes });
    }
    return result;
}

// May insert a run, so run indexes above the split and references into the list are stale
// afterwards. The end of the text is a valid position and returns the run count, usable as an
// exclusive end.
size_t NSAttributedString::splitAt(NSUInteger position)
{
    size_t i = runIndexAt(position);
    if (i >= m_runs.size())
        return m_runs.empty() || position < m_runs.front().location ? 0 : m_runs.size();
    Run& run = m_runs[i];
    if (run.location == position)
        return i;
    if (position < run.location + run.length) {
        // The tail is built while the run still has its full length, and the run is shortened
        // before the insertion, which can move it in memory. Splitting {0, 10} at 4 leaves {0, 4}
        // and {4, 6} and returns 1.
        Run tail { position, run.location + run.length - position, run.attributes };
        run.length = position - run.location;
        m_runs.insert(m_runs.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
        return i + 1;
    }
    return m_runs.size();
}

void NSAttributedString::coalesce(size_t first, size_t last)
{
    // Only runs from just before `first` to just after `last` can have changed or become equal
    // to a neighbour, so only they are looked at.
    size_t from = first > 0 ? first - 1 : 0;
    // The run at `last` is the first one after the change, and it may now equal what precedes it.
    size_t to = std::min(last + 1, m_runs.size());
    if (from >= to)
        return;
    std::vector<Run> merged;
    merged.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        Run& run = m_runs[i];
        if (run.length == 0)
            continue;
        // Only the length grows, as the merged run keeps the start of its first part. This relies
        // on the runs being contiguous already.
        if (!merged.empty() && merged.back().attributes.isEqual(run.attributes))
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    size_t kept = merged.size();
    // Merging cannot yield more runs than it was given, so the results fit back into the same
    // slots and the surplus is erased.
    std::move(merged.begin(), merged.end(), m_runs.begin() + static_cast<ptrdiff_t>(from));
    m_runs.erase(m_runs.begin() + static_cast<ptrdiff_t>(from + kept), m_runs.begin() + static_cast<ptrdiff_t>(to));
}

// Applies `change` to the attributes of exactly the runs inside the range. `change` must not touch
// the run list, since indexes into it are held across the calls.
template <typename F> void NSAttributedString::modifyRange(NSRange range, F&& change)
{
    checkRange(range);
    if (range.length == 0)
        return;
    // The start is split first. Splitting at the later end inserts behind `first` and leaves it
    // valid, whereas the other order could shift `last` by one.
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    for (size_t i = first; i < last; ++i)
        change(m_runs[i].attributes);
    coalesce(first, last);
}

void NSAttributedString::setAttributesRange(const Value& attributes, NSRange range)
{
    // Anything but a dictionary clears the attributes in the range.
    Value copy = attributes.isDictionary() ? attributes.copy() : Value::dictionary();
    modifyRange(range, [&](Value& a) { a = copy; });
}

void NSAttributedString::addAttributeValueRange(const std::string& name, const Value& value, NSRange range)
{
    if (value.isNil())
        NSException::raise(
            NSInvalidArgumentException, "NSConcreteMutableAttributedString addAttribute:value:range:: nil value");
    // Each run gets an altered copy in place of its dictionary, so nothing that may share the old
    // one sees the change.
    modifyRange(range, [&](Value& a) {
        Value m = a.mutableCopy();
        m.setObjectForKey(value, Value(name));
        a = m.copy();
    });
}

void NSAttributedString::addAttributesRange(const Value& attributes, NSRange range)
{
    modifyRange(range, [&](Value& a) {
        Value m = a.mutableCopy();
        // Given keys overwrite those already present and the run's other keys stay.
        for (const auto& [key, value] : attributes.entries())
            m.setObjectForKey(value, key);
        a = m.copy();
    });
}

void NSAttributedString::removeAttributeRange(const std::string& name, NSRange range)
{
    // Losing an attribute can make neighbours equal; the merge at the end of modifyRange then
    // joins them.
    modifyRange(range, [&](Value& a) {
        Value m = a.mutableCopy();
        m.removeObjectForKey(Value(name));
        a = m.copy();
    });
}

// The one place where characters change. It cuts out the runs of the range, shifts those behind
// it, puts in the new runs and only then replaces the text, so text and runs disagree until the
// end.
void NSAttributedString::replaceCharactersInRangeWithAttributedString(
    NSRange range, const Ref<NSAttributedString>& text)
{
    checkRange(range);
    // Working from a copy lets a string be inserted into itself, since this object's runs change
    // below. Null counts as empty text, which makes the call a deletion.
    Ref<NSAttributedString> inserted = text ? initWithAttributedString(text) : initWithString("");
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    m_runs.erase(m_runs.begin() + static_cast<ptrdiff_t>(first), m_runs.begin() + static_cast<ptrdiff_t>(last));
    NSUInteger delta = inserted->length();
    // Runs from here on started at or after the range's end, so subtracting first cannot wrap.
    // Replacing {2, 3} by 5 units moves a run from 5 to 5 - 3 + 5 = 7.
    for (size_t i = first; i < m_runs.size(); ++i)
        m_runs[i].location = m_runs[i].location - range.length + delta;
    std::vector<Run> added = inserted->m_runs;
    for (auto& run : added)
        run.location += range.location;
    m_runs.insert(m_runs.begin() + static_cast<ptrdiff_t>(first), added.begin(), added.end());
    m_text.replace(range.location, range.length, inserted->m_text);
    // Covers both seams of the insertion. When nothing was added it compares the two runs that now
    // meet where the text was removed.
    coalesce(first, first + added.size());
}

void NSAttributedString::replaceCharactersInRangeWithString(NSRange range, const std::string& text)
{
    checkRange(range);
    // New characters take the attributes of the first replaced character, or of the one before
    // the insertion point.
    Value attributes = Value::dictionary();
    // At position 0 there is no character before the insertion point, so the first existing one
    // supplies the attributes; an empty string supplies none.
    if (range.length > 0)
        attributes = attributesAtIndexEffectiveRange(range.location, nullptr);
    else if (range.location > 0)
        attributes = attributesAtIndexEffectiveRange(range.location - 1, nullptr);
    else if (length() > 0)
        attributes = attributesAtIndexEffectiveRange(0, nullptr);
    replaceCharactersInRangeWithAttributedString(range, initWithString(text, attributes));
}

void NSAttributedString::insertAttributedStringAtIndex(const Ref<NSAttributedString>& text, NSUInteger index)
{
    replaceCharactersInRangeWithAttributedString({ index, 0 }, text);
}

void NSAttributedString::appendAttributedString(const Ref<NSAttributedString>& text)
{
    replaceCharactersInRangeWithAttributedString({ length(), 0 }, text);
}

void NSAttributedString::deleteCharactersInRange(NSRange range)
{
    // The null text is taken as empty, so only the removal remains.
    replaceCharactersInRangeWithAttributedString(range, nullptr);
}

void NSAttributedString::setAttributedString(const Ref<NSAttributedString>& text)
{
    replaceCharactersInRangeWithAttributedString({ 0, length() }, text);
}

bool NSAttributedString::isEqual(const NSObject* other) const
{
    auto* o = dynamic_cast<const NSAttributedString*>(other);
    if (!o || o->m_text != m_text || o->m_runs.size() != m_runs.size())
        return false;
    // Comparing run by run is enough because equal neighbours are kept merged. Content set with
    // unmerged runs would differ from the same content in merged form.
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].location != o->m_runs[i].location || m_runs[i].length != o->m_runs[i].length
            || !m_runs[i].attributes.isEqual(o->m_runs[i].attributes))
            return false;
    }
    return true;
}

std::string NSAttributedString::description() const
{
    std::string out;
    for (const auto& run : m_runs)
        out += NSString::fromUTF16(m_text.substr(run.location, run.length)) + run.attributes.description();
    return out;
}

VX_REGISTER_CLASS(NSAttributedString);
