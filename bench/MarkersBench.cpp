// The map's marker work with 20,000 live planes: the new/stale pass and the marker-budget pass
// after a live update, one display-link tick with 250 markers on the map, and the spatial
// index's rect query against a brute-force scan of the same annotations; and at 10,000 and
// 100,000 annotations, indexing and removing them, indexing them alone, and moving every one;
// an update of the index alone beside the plain way (a standard hash map of nodes), a live change
// set applied to a map of 10,000 and of 100,000 planes, and a live
// update under a filter taken from its changes beside every plane compared. It runs under the
// heap settings the application sets for itself.
#include "PlainAnnotationIndex.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapLiveData.h"
#include "app/view-controllers/map/KESTMapMarkerBudget.h"
#include "foundation/NSPredicate.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKPointAnnotation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>

namespace {

constexpr int kPlanes = 20000;
constexpr double kReportTime = 1388534390;

std::vector<Ref<KESTPlane>> makePlanes(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    // Most traffic over Europe and North America, some everywhere.
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180), eu(35, 60), euLon(-10, 30);
    std::vector<Ref<KESTPlane>> planes;
    planes.reserve(count);
    for (int i = 0; i < count; ++i) {
        bool busy = i % 2 == 0;
        double la = busy ? eu(random) : lat(random);
        double lo = busy ? euLon(random) : lon(random);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", i);
        Value info = Value::array({ "B738", "LHR-JFK", "G-ABCD", std::string("CS") + hex, la, lo, 35000,
            double(i % 360), 450, kReportTime, "1234", 0, "BA1" });
        auto plane = KESTPlane::initWithAdshexAndInfo(hex, info);
        plane->updateLocationImmediately();
        planes.push_back(plane);
    }
    return planes;
}

std::vector<Ref<KESTAnnotation>> asAnnotations(const std::vector<Ref<KESTPlane>>& planes)
{
    return { planes.begin(), planes.end() };
}

// A full update where 5% of the planes are new and 5% have gone.
void BM_NewAndStalePass(benchmark::State& state)
{
    auto planes = makePlanes(kPlanes, 1);
    auto indexed = asAnnotations(planes);
    std::vector<Ref<KESTPlane>> answer(planes.begin() + kPlanes / 20, planes.end());
    auto fresh = makePlanes(kPlanes / 20, 2);
    answer.insert(answer.end(), fresh.begin(), fresh.end());
    std::vector<Ref<KESTAnnotation>> shown(indexed.begin(), indexed.begin() + 250);
    for (auto _ : state) {
        auto sets = KESTMapLiveData::computeLiveDataSets(answer, indexed, shown, false);
        benchmark::DoNotOptimize(sets.added.data());
    }
    state.counters["planes"] = kPlanes;
}

// The budget over every plane in a wide view of Europe, 250 of them on the map.
void BM_MarkerBudgetPass(benchmark::State& state)
{
    auto planes = makePlanes(kPlanes, 3);
    MKMapRect europe = MKMapRectForCoordinateRegion(MKCoordinateRegionMake({ 47.5, 10 }, MKCoordinateSpanMake(26, 42)));
    KESTMapMarkerBudget::Input input;
    input.visible = europe;
    input.zoom = 4;
    for (const auto& plane : planes) {
        KESTMapPoint point = plane->mapPoint();
        if (MKMapRectContainsPoint(europe, { point.x, point.y }))
            input.candidates.push_back(plane);
    }
    for (size_t i = 0; i < 250 && i < input.candidates.size(); ++i) {
        input.candidates[i]->setAddedAsAnnotation(true);
        input.shown.push_back(input.candidates[i]);
    }
    for (auto _ : state) {
        auto result = KESTMapMarkerBudget::computeMarkerBudget(input);
        benchmark::DoNotOptimize(result.toAdd.data());
    }
    state.counters["candidates"] = double(input.candidates.size());
}

// One display-link tick of the map screen with 250 markers on a 1024 x 768 map: above 100
// markers the tick returns at once; the light pass (every marker moved to its estimate) is what
// a tick costs at or below that limit, measured here for the same 250 markers.
void BM_DisplayLinkTick(benchmark::State& state)
{
    auto planes = makePlanes(kPlanes, 4);
    auto screen = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
    screen->view()->setFrame(CGRectMake(0, 0, 1024, 768));
    screen->mapView()->setFrame(CGRectMake(0, 0, 1024, 768));
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 47.5, 10 }, 4, false);
    auto facade = KESTMapController::sharedInstance();
    facade->backingMapView()->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(asAnnotations(planes)));
    std::vector<Ref<KESTAnnotation>> onMap(planes.begin(), planes.begin() + 250);
    facade->addAnnotations(onMap);
    bool light = state.range(0) == 1;
    for (auto _ : state) {
        if (light) {
            for (const auto& marker : facade->customAnnotations())
                marker->updateLocationImmediately();
        } else {
            screen->movePlanes();
        }
    }
    state.SetLabel(light ? "light pass over 250 markers" : "tick (250 markers: above the moving limit)");
    screen->cleanup();
}

void fillIndex(const Ref<MKMapView>& map, const std::vector<Ref<MKAnnotation>>& annotations)
{
    map->addAnnotations(annotations);
}

MKMapRect queryRect()
{
    return MKMapRectForCoordinateRegion(MKCoordinateRegionMake({ 51.5, 0 }, MKCoordinateSpanMake(4, 6)));
}

void BM_AnnotationsInMapRectIndex(benchmark::State& state)
{
    auto planes = makePlanes(kPlanes, 5);
    auto annotations = KESTMapAnnotation::mapAnnotationsFor(asAnnotations(planes));
    auto map = MKMapView::initWithFrame(CGRectZero);
    fillIndex(map, annotations);
    MKMapRect rect = queryRect();
    size_t found = 0;
    for (auto _ : state) {
        auto inside = map->annotationsInMapRect(rect);
        found = inside.size();
        benchmark::DoNotOptimize(inside.data());
    }
    state.counters["found"] = double(found);
}

void BM_AnnotationsInMapRectScan(benchmark::State& state)
{
    auto planes = makePlanes(kPlanes, 5);
    auto annotations = KESTMapAnnotation::mapAnnotationsFor(asAnnotations(planes));
    MKMapRect rect = queryRect();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<Ref<MKAnnotation>> inside;
        for (const auto& annotation : annotations) {
            if (MKMapRectContainsPoint(rect, MKMapPointForCoordinate(annotation->coordinate())))
                inside.push_back(annotation);
        }
        found = inside.size();
        benchmark::DoNotOptimize(inside.data());
    }
    state.counters["found"] = double(found);
}

// Adds and removes the annotations once before timing. The first pass over a new map takes the
// memory its index and the annotations need from the system, a page fault for each page, which
// the repeated passes timed here do not pay; on a loaded virtual machine those faults can cost
// more than the work itself, and timed they swung a run with few iterations several times over.
template <typename MakeAnnotations> void warmUp(const Ref<MKMapView>& map, MakeAnnotations make)
{
    auto annotations = make();
    map->addAnnotations(annotations);
    map->removeAnnotations(annotations);
}

// Indexes n live planes on a map that shows none of them (as the facade's backing map does) and
// takes them all off again; the removal is timed unless `removal` says otherwise.
enum class Removal { Timed, Untimed };
void indexAndRemovePlanes(benchmark::State& state, Removal removal)
{
    auto count = static_cast<int>(state.range(0));
    auto planes = makePlanes(count, 6);
    auto annotations = asAnnotations(planes);
    auto map = MKMapView::init();
    auto make = [&] { return KESTMapAnnotation::mapAnnotationsFor(annotations); };
    warmUp(map, make);
    for (auto _ : state) {
        auto mapAnnotations = make();
        map->addAnnotations(mapAnnotations);
        if (removal == Removal::Untimed)
            state.PauseTiming();
        map->removeAnnotations(mapAnnotations);
        mapAnnotations.clear();
        if (removal == Removal::Untimed)
            state.ResumeTiming();
    }
    state.counters["annotations"] = count;
    state.counters["per_annotation_ns"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One update of n live planes on an index alone: every plane given its map annotation, indexed,
// and taken off again; through MKAnnotationIndex (argument 1) or the plain way above (0).
void BM_IndexUpdate(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    bool ours = state.range(1) == 1;
    auto planes = makePlanes(count, 6);
    auto annotations = asAnnotations(planes);
    auto index = MKAnnotationIndex::init();
    auto plain = std::make_shared<PlainAnnotationIndex>();
    plain->setFollower(plain);
    auto update = [&] {
        auto mapAnnotations = KESTMapAnnotation::mapAnnotationsFor(annotations);
        if (ours) {
            index->addAnnotations(mapAnnotations);
            index->removeAnnotations(mapAnnotations);
        } else {
            plain->add(mapAnnotations);
            plain->remove(mapAnnotations);
        }
    };
    // Once untimed: the first pass takes the memory from the system, a page fault for each page.
    update();
    for (auto _ : state)
        update();
    state.SetLabel(ours ? "MKAnnotationIndex" : "plain: hash map of nodes");
    state.counters["annotations"] = count;
}

// Indexing n live planes, then taking them all off again, as a live update that a filter empties
// does. Each plane is followed through its map annotation; the time should grow about as n does.
//
// Figures (taskset -c 6,7, medians of 5 interleaved repetitions, the application's heap
// settings; CPU time). Before mapAnnotationsFor loaded planes ahead (load 13.5-16.7 of 8 cores):
// 3.16 -> 43.0 ms, 13.6x (316 -> 430 ns per annotation, 1.36x); BM_IndexPlanes 2.22 -> 35.2 ms,
// 15.9x (222 -> 352 ns, 1.59x); BM_ReadCoordinates, one read of each plane's coordinate through
// its map annotation, 0.172 -> 4.15 ms, 24x. perf record at 100,000 put the growth in first
// touches of memory outside the caches: the plane's lock (pthread_mutex_lock 9% of the time at
// 10,000, 21% at 100,000: 31 -> 114 ns per annotation) and the heap's top, from which each new
// map annotation is carved (_int_malloc 5% -> 15%: 17 -> 79 ns). With the look-ahead, beside the
// plain way (BM_*OneByOne, since removed) in one run (load 13.6-16.0): 2.70 -> 22.5 ms, 8.3x
// (270 -> 225 ns); one by one 2.66 -> 33.6 ms, 12.6x (266 -> 336 ns, 1.26x). BM_IndexPlanes 1.49 -> 18.7 ms,
// 12.5x (149 -> 187 ns, 1.25x); one by one 1.48 -> 27.8 ms, 18.8x. A second run (load
// 13.4-16.1): 2.09 -> 24.5 ms, 11.7x (209 -> 245 ns, 1.17x); one by one 2.48 -> 37.4 ms, 15.1x
// (248 -> 374 ns, 1.51x); BM_IndexPlanes 1.49 -> 16.8 ms, 11.3x (149 -> 168 ns, 1.13x), one by
// one 1.78 -> 32.3 ms, 18.1x; BM_ReadCoordinates 0.137 -> 5.04 ms, 37x.
// Three runs with the two cores to themselves (the machine's load 12.4-14.3 on its other six):
// 2.76 -> 31.9 ms, 11.6x (276 -> 319 ns); 2.58 -> 27.5 ms, 10.7x (258 -> 275 ns); 2.25 -> 26.8
// ms, 11.9x (225 -> 268 ns). BM_IndexPlanes 11.4x, 11.2x, 11.5x (184 -> 210, 174 -> 195, 169 ->
// 194 ns): met in all three. One by one 15.8x, 15.6x, 16.2x and 16.7x, 18.8x, 18.4x;
// BM_ReadCoordinates 39.6x, 38.5x, 38.0x.
// 2026-12-15 (all cores, load 11.6 falling to 10.1): 2.16 -> 28.0 ms, 13.0x (216 -> 280 ns, 1.30x);
// BM_IndexPlanes 1.45 -> 16.0 ms, 11.0x (145 -> 160 ns); one by one 18.7x and 17.0x. perf record at
// 100,000: _int_malloc 17%, sorting the map annotations the pass before freed. taskset -c 6,7 (load
// 11.0-11.8), two runs: 12.7x (187 -> 238 ns) and 11.3x (192 -> 217 ns); BM_IndexPlanes 12.0x and 11.9x.
// 2026-12-15 14:08 (taskset -c 6,7, load 21.0-23.4): 1.85 -> 22.3 ms, 12.0x (185 -> 223 ns,
// 1.21x); BM_IndexPlanes 11.7x. The index loading each plane's coordinate a few annotations ahead
// as it enters them, run alternately with the build without it (load 8.8-19.1, nine and eight
// runs): a lower ratio in every pair (9.2x-11.3x against 10.4x-12.4x) but from a slower small
// size (medians 258 against 237 ns at 10,000, 261 against 268 ns at 100,000): not kept.
// 2026-12-15 17:34, each map annotation keeping its plane's coordinate (taskset -c 6,7, load
// 10.6-9.3): 2.05 -> 21.8 ms, 10.6x (205 -> 218 ns, 1.06x); BM_IndexPlanes 10.6x (140 -> 149 ns);
// one by one 18.2x and 18.4x. 17:38 (load 8.6-10.7): 2.70 -> 30.2 ms, 11.2x (270 -> 302 ns, 1.12x);
// BM_IndexPlanes 10.3x. Alternately with the build before it, seven pairs (load 9.7-14.4):
// medians 10.9x against 11.6x, BM_IndexPlanes 10.2x against 12.1x.
// 2026-12-17 14:53-15:00, the look-ahead against the plain way, both on one core (taskset -c 6,
// load 7-21), four runs: no difference at either size (10,000: 2.61-2.74 ms against 2.66-2.74
// ms; 100,000: 27.0-28.6 ms against 19.9-28.8 ms; BM_IndexPlanes 1.81-2.04 against 1.65-1.92 ms
// and 18.9-20.5 against 19.0-20.2 ms): the map annotations are made one by one again.
void BM_AddAndRemovePlanes(benchmark::State& state)
{
    indexAndRemovePlanes(state, Removal::Timed);
}

// The main thread's share of a first full answer: every live plane given its map annotation and
// indexed on the backing map.
void BM_IndexPlanes(benchmark::State& state)
{
    indexAndRemovePlanes(state, Removal::Untimed);
}

// What bounds the ratio of BM_AddAndRemovePlanes and BM_IndexPlanes from 10,000 to 100,000: the
// least any index of the planes does for each, without indexing anything. A block the size of
// a map annotation is taken from the heap for each plane and given back, and each plane's
// coordinate read through its lock, in the planes' order. At 10,000 planes that memory stays in
// the caches from one iteration to the next; at 100,000 it does not, and each plane costs a
// first touch of memory the cache let go. Its own ratio is the part of the index's that no index
// of the same planes avoids.
// 2026-12-18 07:57, one core (taskset -c 6), load 25.9, medians of 3 interleaved, CPU time: the
// floor 0.473 -> 5.51 ms, 11.6x; BM_AddAndRemovePlanes 2.72 -> 25.5 ms, 9.4x; BM_IndexPlanes
// 1.94 -> 18.8 ms, 9.7x. The floor is a fifth of the index's time at 100,000 and grows faster
// than it does.
void BM_TouchPlanesFloor(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto planes = makePlanes(count, 6);
    std::vector<std::unique_ptr<char[]>> blocks(planes.size());
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < planes.size(); ++i) {
            blocks[i] = std::make_unique<char[]>(sizeof(KESTMapAnnotation));
            KESTLocation where = planes[i]->coordinate();
            sum += where.latitude;
            blocks[i][0] = static_cast<char>(where.longitude);
        }
        for (auto& block : blocks)
            block.reset();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["annotations"] = count;
    state.counters["per_annotation_ns"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same with annotations that are followed by observing "coordinate" (MapKit's own points):
// the observation registry adds and ends each observation in constant time too.
void BM_AddAndRemoveObservedPoints(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180);
    std::vector<Ref<MKAnnotation>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto point = MKPointAnnotation::init();
        point->setCoordinate({ lat(random), lon(random) });
        points.push_back(point);
    }
    auto map = MKMapView::init();
    warmUp(map, [&] { return points; });
    for (auto _ : state) {
        map->addAnnotations(points);
        map->removeAnnotations(points);
    }
    state.counters["annotations"] = count;
    state.counters["per_annotation_ns"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every indexed plane moving once, as a live update's positions reach the main thread.
void BM_MovePlanes(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto planes = makePlanes(count, 8);
    auto map = MKMapView::init();
    auto mapAnnotations = KESTMapAnnotation::mapAnnotationsFor(asAnnotations(planes));
    map->addAnnotations(mapAnnotations);
    double step = 0;
    for (auto _ : state) {
        step = step > 0 ? -0.01 : 0.01;
        for (const auto& plane : planes) {
            KESTLocation at = plane->coordinate();
            plane->setCoordinate({ at.latitude + step, at.longitude });
        }
    }
    state.counters["annotations"] = count;
    map->removeAnnotations(mapAnnotations);
}

// A live update's change set applied to the backing map, as the map screen applies it while it
// follows the feed: `leaving` planes come off and as many others join, on a map that indexes
// `indexed` planes. Each iteration takes off the planes the one before added. The cost should
// follow the size of the change, not of the map.
void BM_ApplyChangeSet(benchmark::State& state)
{
    auto indexedCount = static_cast<int>(state.range(0));
    auto changing = static_cast<int>(state.range(1));
    auto planes = makePlanes(indexedCount + changing, 9);
    auto map = MKMapView::init();
    std::vector<Ref<KESTAnnotation>> staying(planes.begin(), planes.end() - 2 * changing);
    std::vector<Ref<KESTAnnotation>> going(planes.end() - 2 * changing, planes.end() - changing);
    std::vector<Ref<KESTAnnotation>> coming(planes.end() - changing, planes.end());
    map->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(staying));
    map->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(going));
    for (auto _ : state) {
        map->removeAnnotations(KESTMapAnnotation::mapAnnotationsFor(going));
        map->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(coming));
        std::swap(going, coming);
    }
    state.counters["indexed"] = indexedCount;
    state.counters["changing"] = changing;
}

// A live update under a filter, on a map that indexes the planes that pass it (about half of
// them): `written` planes written by the update, none crossing the filter, so the map keeps what
// it holds; as many as the planes is a full answer. The plain way (0) is what the map did for
// every update under a filter: every plane read through the filter (as the feed's planeArray
// reads them) and those that pass compared with a copy of the map's (computeLiveDataSets). The
// change set (1) asks the filter and the map about the planes the update wrote alone
// (filteredLiveFlips). Figures in docs/PERFORMANCE.md.
struct ChangeSets : NSObject {
    static Ref<KESTLiveDataChanges> make() { return NSObject::make<KESTLiveDataChanges>(); }
};

void BM_FilteredUpdate(benchmark::State& state)
{
    auto count = static_cast<size_t>(state.range(0));
    auto written = static_cast<size_t>(state.range(1));
    bool fromChanges = state.range(2) == 1;
    auto planes = makePlanes(static_cast<int>(count), 10);
    auto filter = NSPredicate::predicateWithFormat("heading > 90 AND heading < 270");
    std::vector<Ref<KESTAnnotation>> passing;
    for (const auto& plane : planes) {
        if (filter->evaluateWithObject(Value(plane)))
            passing.push_back(plane);
    }
    auto map = MKMapView::init();
    map->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(passing));
    auto update = ChangeSets::make();
    for (size_t i = 0; i < written; ++i)
        update->updated.push_back(planes[i * (count / written)].get());
    const std::unordered_map<const KESTPlane*, bool> held;
    for (auto _ : state) {
        if (fromChanges) {
            auto flips = KESTMapLiveData::filteredLiveFlips(*update, *filter, *map, held);
            benchmark::DoNotOptimize(flips.data());
            continue;
        }
        std::vector<Ref<KESTPlane>> filtered;
        for (const auto& plane : planes) {
            if (filter->evaluateWithObject(Value(plane)))
                filtered.push_back(plane);
        }
        auto indexed = KESTMapAnnotation::annotationsOf(map->annotations());
        auto sets = KESTMapLiveData::computeLiveDataSets(filtered, indexed, {}, false);
        benchmark::DoNotOptimize(sets.added.data());
    }
    state.SetLabel(fromChanges ? "change set" : "plain: every plane compared");
    state.counters["planes"] = static_cast<double>(count);
    state.counters["written"] = static_cast<double>(written);
    state.counters["passing"] = static_cast<double>(passing.size());
}

// For reference: reading every plane's coordinate through its map annotation once, as the index
// reads them when it enters them: each map annotation answers the coordinate it keeps (argument
// 1), or, the plain way, each plane is asked under its lock (0), as map annotations did before
// they kept it. Past the processor's caches the plain pass grows faster than the number of
// planes: every plane is read again after the pass that paired it.
void BM_ReadCoordinates(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    bool kept = state.range(1) == 1;
    auto planes = makePlanes(count, 6);
    auto annotations = KESTMapAnnotation::mapAnnotationsFor(asAnnotations(planes));
    std::vector<const KESTMapAnnotation*> mapAnnotations;
    for (const auto& annotation : annotations)
        mapAnnotations.push_back(static_cast<const KESTMapAnnotation*>(annotation.get()));
    double sum = 0;
    for (auto _ : state) {
        if (kept) {
            for (const auto& annotation : annotations)
                sum += annotation->coordinate().latitude;
        } else {
            for (const auto* annotation : mapAnnotations)
                sum += annotation->annotation()->coordinate().latitude;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(kept ? "kept by the map annotation" : "plain: read from the plane");
    state.counters["annotations"] = count;
}

BENCHMARK(BM_NewAndStalePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBudgetPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayLinkTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnnotationsInMapRectIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnnotationsInMapRectScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddAndRemovePlanes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexPlanes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TouchPlanesFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAndRemoveObservedPoints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovePlanes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCoordinates)
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexUpdate)
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyChangeSet)->Args({ 10000, 200 })->Args({ 100000, 200 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredUpdate)
    ->Args({ 10000, 200, 0 })
    ->Args({ 10000, 200, 1 })
    ->Args({ 100000, 200, 0 })
    ->Args({ 100000, 200, 1 })
    ->Args({ 100000, 100000, 0 })
    ->Args({ 100000, 100000, 1 })
    ->Unit(benchmark::kMicrosecond);

} // namespace
