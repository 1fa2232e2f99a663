// The map's spatial index alone, without the application's planes: n annotations that tell the
// index of their moves themselves, made once, indexed and taken off again through
// MKAnnotationIndex (argument 1) or the plain way, a standard hash map of nodes (0), at 10,000
// and 100,000 annotations. What the index itself adds to an update of the live planes, and how
// that grows with n, apart from reading the planes and making their map annotations; and, for
// that, an update that gives stand-in planes (a position under a lock among 400 bytes) new map
// annotations each time, indexes them, takes them off and frees them.
//
// Last figures (CPU time, medians of 5 repetitions, four runs; 8 cores at a load average of
// 32-35, so wall time, several times the CPU time, says nothing): MKAnnotationIndex 1.43-1.59 ms
// at 10,000 and 13.6-16.6 ms at 100,000, 9.2x to 11.6x (143-159 ns per annotation at 10,000,
// 136-166 ns at 100,000); the plain way 1.82 ms and 29.5 ms, 16x. The index alone grows as n
// does: what grows faster in the markers bench's BM_AddAndRemovePlanes lies outside it. With
// fresh annotations over stand-in planes (three runs at load 33-37): 1.63-6.12 ms at 10,000 and
// 17.1-20.4 ms at 100,000; the runs where 10,000 took 1.6 ms give 10.4x to 12.2x. Under that load
// one run of the small size swung fourfold: take such figures only from medians of runs side by
// side.
#include "PlainAnnotationIndex.h"
#include "mapkit/MKAnnotationIndex.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

// An annotation that keeps its followers itself, as the application's map annotations do.
class FollowedPoint final : public MKAnnotation {
public:
    explicit FollowedPoint(CLLocationCoordinate2D at)
        : m_at(at)
    {
    }
    CLLocationCoordinate2D coordinate() const override { return m_at; }
    bool addCoordinateFollower(const Weak<MKAnnotationFollower>& follower) override
    {
        for (auto& slot : m_followers) {
            if (slot.expired()) {
                slot = follower;
                return true;
            }
        }
        return true;
    }
    bool removeCoordinateFollower(const MKAnnotationFollower* follower) override
    {
        for (auto& slot : m_followers) {
            auto live = slot.lock();
            if (!live || live.get() == follower)
                slot.reset();
        }
        return true;
    }

private:
    CLLocationCoordinate2D m_at;
    std::array<Weak<MKAnnotationFollower>, 2> m_followers;
};

// A stand-in for a live plane: its position under a lock among some 400 bytes of other fields,
// so n of them take the room n planes take.
struct StandInPlane {
    mutable std::mutex lock;
    CLLocationCoordinate2D at {};
    std::array<char, 400> otherFields {};
};

// A map annotation made for a plane on each update, as the application's are: it reads the
// plane's position under the plane's lock.
class PlaneAnnotation final : public MKAnnotation {
public:
    explicit PlaneAnnotation(const StandInPlane& plane)
        : m_plane(plane)
    {
    }
    CLLocationCoordinate2D coordinate() const override
    {
        std::lock_guard guard(m_plane.lock);
        return m_plane.at;
    }
    bool addCoordinateFollower(const Weak<MKAnnotationFollower>& follower) override
    {
        m_follower = follower;
        return true;
    }
    bool removeCoordinateFollower(const MKAnnotationFollower*) override
    {
        m_follower.reset();
        return true;
    }

private:
    const StandInPlane& m_plane;
    Weak<MKAnnotationFollower> m_follower;
};

std::vector<Ref<MKAnnotation>> makePoints(int count)
{
    std::mt19937 random(6);
    // Half of them over Europe, the others anywhere, as the live traffic lies.
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180), eu(35, 60), euLon(-10, 30);
    std::vector<Ref<MKAnnotation>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        bool busy = i % 2 == 0;
        points.push_back(std::make_shared<FollowedPoint>(
            CLLocationCoordinate2D { busy ? eu(random) : lat(random), busy ? euLon(random) : lon(random) }));
    }
    return points;
}

void BM_IndexAlone(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    bool ours = state.range(1) == 1;
    auto points = makePoints(count);
    auto index = MKAnnotationIndex::init();
    auto plain = std::make_shared<PlainAnnotationIndex>();
    plain->setFollower(plain);
    auto update = [&] {
        if (ours) {
            index->addAnnotations(points);
            index->removeAnnotations(points);
        } else {
            plain->add(points);
            plain->remove(points);
        }
    };
    // Once untimed: the first pass takes the memory from the system, a page fault for each page.
    update();
    for (auto _ : state)
        update();
    state.SetLabel(ours ? "MKAnnotationIndex" : "plain: hash map of nodes");
    state.counters["annotations"] = count;
    state.counters["per_annotation_ns"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// An update as the live feed's: every stand-in plane given a new map annotation, indexed, taken
// off, and its map annotation freed. Beside BM_IndexAlone it shows how much of the growth with n
// comes from making the annotations and reading the planes rather than from the index.
void BM_IndexFreshAnnotations(benchmark::State& state)
{
    auto count = static_cast<size_t>(state.range(0));
    auto points = makePoints(static_cast<int>(count));
    std::vector<std::unique_ptr<StandInPlane>> planes;
    planes.reserve(count);
    for (const auto& point : points) {
        planes.push_back(std::make_unique<StandInPlane>());
        planes.back()->at = point->coordinate();
    }
    auto index = MKAnnotationIndex::init();
    auto update = [&] {
        std::vector<Ref<MKAnnotation>> annotations;
        annotations.reserve(count);
        for (const auto& plane : planes)
            annotations.push_back(std::make_shared<PlaneAnnotation>(*plane));
        index->addAnnotations(annotations);
        index->removeAnnotations(annotations);
    };
    update();
    for (auto _ : state)
        update();
    state.counters["annotations"] = double(count);
    state.counters["per_annotation_ns"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_IndexFreshAnnotations)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexAlone)
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace
