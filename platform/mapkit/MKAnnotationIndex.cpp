#include "mapkit/MKAnnotationIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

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
    for (auto& [key, entry] : m_entries)
        entry.annotation->removeCoordinateFollower(this);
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

void MKAnnotationIndex::FreeCells::operator()(Entry** cells) const
{
    std::free(cells);
}

void MKAnnotationIndex::file(Entry& entry)
{
    if (!m_cells) {
        auto* cells = static_cast<Entry**>(std::calloc(size_t(kGridSide) * kGridSide, sizeof(Entry*)));
        if (!cells)
            throw std::bad_alloc();
        m_cells.reset(cells);
    }
    entry.point = pointFor(*entry.annotation);
    entry.cell = cellFor(entry.point);
    Entry*& first = m_cells[entry.cell];
    entry.previousInCell = nullptr;
    entry.nextInCell = first;
    if (first)
        first->previousInCell = &entry;
    first = &entry;
}

// Takes the entry out of its cell's list, so a crowded cell costs no more than an empty one.
void MKAnnotationIndex::unfile(Entry& entry)
{
    if (entry.previousInCell)
        entry.previousInCell->nextInCell = entry.nextInCell;
    else
        m_cells[entry.cell] = entry.nextInCell;
    if (entry.nextInCell)
        entry.nextInCell->previousInCell = entry.previousInCell;
    entry.previousInCell = entry.nextInCell = nullptr;
}

void MKAnnotationIndex::addAnnotation(const Ref<MKAnnotation>& annotation)
{
    if (!annotation || m_entries.count(annotation.get()))
        return;
    auto& entry = m_entries[annotation.get()];
    entry.annotation = annotation;
    entry.order = m_nextOrder++;
    file(entry);
    if (annotation->addCoordinateFollower(m_asFollower))
        return;
    if (auto object = objectOf(annotation))
        object->addObserver(self<NSObject>(), kCoordinateKey, 0, nullptr);
}

void MKAnnotationIndex::addAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    for (auto& annotation : annotations)
        addAnnotation(annotation);
}

void MKAnnotationIndex::removeAnnotation(const Ref<MKAnnotation>& annotation)
{
    if (!annotation)
        return;
    auto it = m_entries.find(annotation.get());
    if (it == m_entries.end())
        return;
    unfile(it->second);
    auto keep = it->second.annotation;
    m_entries.erase(it);
    if (keep->removeCoordinateFollower(this))
        return;
    if (auto object = objectOf(keep))
        object->removeObserver(self<NSObject>(), kCoordinateKey);
}

void MKAnnotationIndex::removeAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    for (auto& annotation : annotations)
        removeAnnotation(annotation);
}

void MKAnnotationIndex::removeAllAnnotations()
{
    auto all = annotations();
    removeAnnotations(all);
}

std::vector<Ref<MKAnnotation>> MKAnnotationIndex::annotations() const
{
    std::vector<const Entry*> entries;
    entries.reserve(m_entries.size());
    for (auto& [key, entry] : m_entries)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->order < b->order; });
    std::vector<Ref<MKAnnotation>> result;
    result.reserve(entries.size());
    for (auto* entry : entries)
        result.push_back(entry->annotation);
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
    if (cellCount > m_entries.size()) {
        // A large rect: walking the annotations is cheaper than walking the covered cells.
        for (auto& [key, entry] : m_entries) {
            uint32_t row = entry.cell / kGridSide, column = entry.cell % kGridSide;
            if (row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn)
                consider(entry);
        }
        return;
    }
    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
            for (const Entry* entry = m_cells[row * kGridSide + column]; entry; entry = entry->nextInCell)
                consider(*entry);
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
    auto it = m_entries.find(annotation);
    if (it == m_entries.end())
        return;
    Entry& entry = it->second;
    MKMapPoint point = pointFor(*entry.annotation);
    if (cellFor(point) == entry.cell) {
        entry.point = point; // a short move stays in its cell
    } else {
        unfile(entry);
        file(entry);
    }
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
