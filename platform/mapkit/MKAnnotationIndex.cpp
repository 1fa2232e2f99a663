#include "mapkit/MKAnnotationIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

const char* const kCoordinateKey = "coordinate";

Ref<NSObject> objectOf(const Ref<MKAnnotation>& annotation)
{
    return std::dynamic_pointer_cast<NSObject>(annotation);
}

} // namespace

MKAnnotationIndex::MKAnnotationIndex(Passkey key)
    : NSObject(key)
{
}

MKAnnotationIndex::~MKAnnotationIndex()
{
    // Observations end with the observer; annotations that keep followers are told to let go.
    for (auto& entry : m_entries) {
        if (entry.annotation)
            entry.annotation->removeCoordinateFollower(this);
    }
}

Ref<MKAnnotationIndex> MKAnnotationIndex::init()
{
    auto index = make<MKAnnotationIndex>();
    index->m_asFollower = index;
    return index;
}

uint32_t MKAnnotationIndex::cellFor(MKMapPoint p)
{
    const double cellSide = kMKMapWorldSide / kGridSide;
    auto column = static_cast<uint32_t>(std::clamp(std::floor(p.x / cellSide), 0.0, double(kGridSide - 1)));
    auto row = static_cast<uint32_t>(std::clamp(std::floor(p.y / cellSide), 0.0, double(kGridSide - 1)));
    return row * kGridSide + column;
}

MKMapPoint MKAnnotationIndex::pointFor(const MKAnnotation& annotation)
{
    auto coordinate = annotation.coordinate();
    if (std::isnan(coordinate.latitude) || std::isnan(coordinate.longitude))
        coordinate = { 0, 0 };
    return MKMapPointForCoordinate(coordinate);
}

void MKAnnotationIndex::FreeCells::operator()(uint32_t* cells) const
{
    std::free(cells);
}

uint32_t MKAnnotationIndex::hashOf(const MKAnnotation* key)
{
    // Annotations made one after another sit close together, and lists of them are walked in
    // that order: each 64 KiB of addresses gets a window of 4,096 first slots, one per 16-byte
    // step (allocations are 16-byte aligned), placed by Fibonacci hashing of the block's address.
    // A walk over neighbouring annotations then reads the table in order instead of at random,
    // while annotations far apart still spread over the whole table.
    auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    auto block = static_cast<uint32_t>(((address >> 16) * 0x9E3779B97F4A7C15ull) >> 32);
    return block + static_cast<uint32_t>((address >> 4) & 4095);
}

uint32_t MKAnnotationIndex::find(const MKAnnotation* key) const
{
    if (!key)
        return kNone;
    uint32_t entry = m_table.find(hashOf(key), [&](uint32_t at) { return m_entries[at].annotation.get() == key; });
    return entry == OpenAddressTable::npos ? kNone : entry;
}

void MKAnnotationIndex::ensureCells()
{
    if (m_cells)
        return;
    auto* cells = static_cast<uint32_t*>(std::calloc(size_t(kGridSide) * kGridSide, sizeof(uint32_t)));
    if (!cells)
        throw std::bad_alloc();
    m_cells.reset(cells);
}

void MKAnnotationIndex::file(uint32_t index)
{
    ensureCells();
    Entry& entry = m_entries[index];
    entry.cell = cellFor(entry.point);
    uint32_t& first = m_cells[entry.cell];
    entry.previousInCell = kNone;
    entry.nextInCell = first;
    if (first != kNone)
        m_entries[first].previousInCell = index;
    first = index;
}

// Takes the entry out of its cell's list, so a crowded cell costs no more than an empty one.
void MKAnnotationIndex::unfile(uint32_t index)
{
    Entry& entry = m_entries[index];
    if (entry.previousInCell != kNone)
        m_entries[entry.previousInCell].nextInCell = entry.nextInCell;
    else
        m_cells[entry.cell] = entry.nextInCell;
    if (entry.nextInCell != kNone)
        m_entries[entry.nextInCell].previousInCell = entry.previousInCell;
    entry.previousInCell = entry.nextInCell = kNone;
}

uint32_t MKAnnotationIndex::enter(const Ref<MKAnnotation>& annotation)
{
    if (!annotation || find(annotation.get()) != kNone)
        return kNone;
    if (m_entries.empty())
        m_entries.emplace_back(); // entry 0, never used
    uint32_t index = m_firstFree;
    if (index != kNone) {
        m_firstFree = m_entries[index].nextInCell;
    } else {
        if (m_entries.size() >= UINT32_MAX)
            throw std::length_error("MKAnnotationIndex holds at most 2^32 - 2 annotations");
        index = static_cast<uint32_t>(m_entries.size());
        m_entries.emplace_back();
    }
    m_table.insert(hashOf(annotation.get()), index);
    ++m_count;
    Entry& entry = m_entries[index];
    entry.annotation = annotation;
    entry.order = m_nextOrder++;
    entry.point = pointFor(*annotation);
    entry.cell = cellFor(entry.point);
    entry.previousInCell = entry.nextInCell = kNone;
    entry.listedAt = static_cast<uint32_t>(m_listed.size());
    m_listed.push_back(index);
    if (!annotation->addCoordinateFollower(m_asFollower)) {
        if (auto object = objectOf(annotation))
            object->addObserver(self<NSObject>(), kCoordinateKey, 0, nullptr);
    }
    return index;
}

bool MKAnnotationIndex::addAnnotation(const Ref<MKAnnotation>& annotation)
{
    uint32_t index = enter(annotation);
    if (index == kNone)
        return false;
    file(index);
    return true;
}

void MKAnnotationIndex::addAnnotations(
    const std::vector<Ref<MKAnnotation>>& annotations, std::vector<Ref<MKAnnotation>>* added)
{
    m_table.reserve(m_count + annotations.size());
    // Room for them all at once and an eighth more, so growing stays geometric when they come a
    // few at a time, and the few that join a large index after a first list seldom move it into
    // an array twice its size.
    size_t needed = std::max<size_t>(1, m_entries.size()) + annotations.size();
    if (m_firstFree == kNone && needed > m_entries.capacity())
        m_entries.reserve(needed + needed / 8);
    if (size_t listed = m_listed.size() + annotations.size(); listed > m_listed.capacity())
        m_listed.reserve(listed + listed / 8);
    // Each annotation is entered first and all are filed after: filing reads a cell anywhere in
    // the grid and the entry it starts with, and with many annotations those loads are started a
    // few steps ahead, so they overlap instead of each step waiting for its own. Moves arrive on
    // this thread, so none comes between the two passes.
    std::vector<uint32_t>& entered = m_entered;
    entered.clear();
    entered.reserve(annotations.size());
    for (const auto& annotation : annotations) {
        uint32_t index = enter(annotation);
        if (index == kNone)
            continue;
        entered.push_back(index);
        if (added)
            added->push_back(annotation);
    }
    ensureCells();
    // A cell first, then, once the cell is at hand, the entry it starts with.
    constexpr size_t kCellAhead = 32, kEntryAhead = 16;
    for (size_t i = 0; i < entered.size(); ++i) {
        if (i + kCellAhead < entered.size())
            __builtin_prefetch(&m_cells[m_entries[entered[i + kCellAhead]].cell]);
        if (i + kEntryAhead < entered.size()) {
            if (uint32_t first = m_cells[m_entries[entered[i + kEntryAhead]].cell]; first != kNone)
                __builtin_prefetch(&m_entries[first], 1);
        }
        file(entered[i]);
    }
}

void MKAnnotationIndex::release(uint32_t index)
{
    Entry& entry = m_entries[index];
    m_table.erase(hashOf(entry.annotation.get()), index);
    auto keep = std::move(entry.annotation);
    --m_count;
    m_listed[entry.listedAt] = kNone;
    ++m_listGaps;
    entry.annotation = nullptr;
    entry.previousInCell = kNone;
    entry.nextInCell = m_firstFree;
    m_firstFree = index;
    if (!keep->removeCoordinateFollower(this)) {
        if (auto object = objectOf(keep))
            object->removeObserver(self<NSObject>(), kCoordinateKey);
    }
}

void MKAnnotationIndex::removeAnnotation(const Ref<MKAnnotation>& annotation)
{
    uint32_t index = find(annotation.get());
    if (index == kNone)
        return;
    unfile(index);
    release(index);
    closeListGaps();
}

void MKAnnotationIndex::closeListGaps()
{
    if (m_listGaps <= m_count)
        return;
    size_t kept = 0;
    for (uint32_t index : m_listed) {
        if (index == kNone)
            continue;
        m_entries[index].listedAt = static_cast<uint32_t>(kept);
        m_listed[kept++] = index;
    }
    m_listed.resize(kept);
    m_listGaps = 0;
}

size_t MKAnnotationIndex::removeAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    size_t before = m_count;
    if (annotations.size() * 4 < m_count) {
        for (auto& annotation : annotations) {
            if (uint32_t index = find(annotation.get()); index != kNone) {
                unfile(index);
                release(index);
            }
        }
        closeListGaps();
        return before - m_count;
    }
    for (const auto& annotation : annotations) {
        uint32_t index = find(annotation.get());
        if (index != kNone)
            release(index);
    }
    if (m_count == before)
        return 0;
    if (m_count == 0) {
        // Nothing stays: the entries are taken again from the first, in order.
        m_entries.resize(1);
        m_firstFree = kNone;
        m_listed.clear();
        m_listGaps = 0;
        if (m_cells)
            std::memset(m_cells.get(), 0, size_t(kGridSide) * kGridSide * sizeof(uint32_t));
        return before;
    }
    // The cells are filed again from the entries that stay, in one pass over them.
    std::memset(m_cells.get(), 0, size_t(kGridSide) * kGridSide * sizeof(uint32_t));
    for (uint32_t index = 1; index < m_entries.size(); ++index) {
        if (m_entries[index].annotation)
            file(index);
    }
    closeListGaps();
    return before - m_count;
}

void MKAnnotationIndex::removeAllAnnotations()
{
    auto all = annotations();
    removeAnnotations(all);
}

std::vector<Ref<MKAnnotation>> MKAnnotationIndex::annotations() const
{
    std::vector<Ref<MKAnnotation>> result;
    result.reserve(m_count);
    for (uint32_t index : m_listed) {
        if (index != kNone)
            result.push_back(m_entries[index].annotation);
    }
    return result;
}

void MKAnnotationIndex::collect(MKMapRect rect, std::vector<const Entry*>& found) const
{
    rect = MKMapRectIntersection(rect, MKMapRectWorld);
    if (MKMapRectIsNull(rect))
        return;
    const double cellSide = kMKMapWorldSide / kGridSide;
    auto firstColumn
        = static_cast<uint32_t>(std::clamp(std::floor(MKMapRectGetMinX(rect) / cellSide), 0.0, double(kGridSide - 1)));
    auto lastColumn
        = static_cast<uint32_t>(std::clamp(std::floor(MKMapRectGetMaxX(rect) / cellSide), 0.0, double(kGridSide - 1)));
    auto firstRow
        = static_cast<uint32_t>(std::clamp(std::floor(MKMapRectGetMinY(rect) / cellSide), 0.0, double(kGridSide - 1)));
    auto lastRow
        = static_cast<uint32_t>(std::clamp(std::floor(MKMapRectGetMaxY(rect) / cellSide), 0.0, double(kGridSide - 1)));
    uint64_t cellCount = uint64_t(lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
    auto consider = [&](const Entry& entry) {
        if (MKMapRectContainsPoint(rect, entry.point))
            found.push_back(&entry);
    };
    if (!m_cells)
        return;
    if (cellCount > m_count) {
        // A large rect: walking the annotations is cheaper than walking the covered cells.
        for (auto& entry : m_entries) {
            if (!entry.annotation)
                continue;
            uint32_t row = entry.cell / kGridSide, column = entry.cell % kGridSide;
            if (row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn)
                consider(entry);
        }
        return;
    }
    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
            for (uint32_t index = m_cells[row * kGridSide + column]; index != kNone;
                 index = m_entries[index].nextInCell)
                consider(m_entries[index]);
        }
    }
}

std::vector<Ref<MKAnnotation>> MKAnnotationIndex::annotationsInMapRect(MKMapRect rect) const
{
    std::vector<const Entry*> found;
    if (MKMapRectIsNull(rect) || !(rect.size.width >= 0) || !(rect.size.height >= 0))
        return {};
    if (rect.size.width >= kMKMapWorldSide) {
        collect(MKMapRectMake(0, rect.origin.y, kMKMapWorldSide, rect.size.height), found);
    } else {
        // Bring the rect's west edge into the world, then look up the wrapped remainder too.
        double shift = std::floor(rect.origin.x / kMKMapWorldSide) * kMKMapWorldSide;
        MKMapRect inWorld = MKMapRectOffset(rect, -shift, 0);
        collect(inWorld, found);
        if (MKMapRectSpans180thMeridian(inWorld))
            collect(MKMapRectRemainder(inWorld), found);
    }
    // The two parts of a wrapped rect never overlap, but keep the answer a set regardless.
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->order < b->order; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Ref<MKAnnotation>> result;
    result.reserve(found.size());
    for (auto* entry : found)
        result.push_back(entry->annotation);
    return result;
}

void MKAnnotationIndex::annotationCoordinateChanged(const MKAnnotation* annotation)
{
    uint32_t index = find(annotation);
    if (index == kNone)
        return;
    Entry& entry = m_entries[index];
    entry.point = pointFor(*entry.annotation);
    if (cellFor(entry.point) != entry.cell) {
        unfile(index);
        file(index);
    } // a short move stays in its cell
    if (m_moveHandler)
        m_moveHandler(annotation);
}

void MKAnnotationIndex::observeValueForKeyPath(
    const std::string& keyPath, const Ref<NSObject>& object, const Value&, void*)
{
    if (keyPath != kCoordinateKey || !object)
        return;
    if (auto annotation = std::dynamic_pointer_cast<MKAnnotation>(object))
        annotationCoordinateChanged(annotation.get());
}

VX_REGISTER_CLASS(MKAnnotationIndex);
