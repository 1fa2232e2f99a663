/*
 * Checks the annotation index against plain models: random annotations are added, moved and
 * removed, and rect queries are compared with a linear scan over the same map points. bruteForce
 * supplies the expected set, and asSet turns the index's answer into a comparable one while
 * reporting repeats. The random engines have fixed seeds, so a run can be repeated, but an extra
 * draw shifts the values of later ones. The last tests cover the change notices the index relies
 * on, with KeyRecorder writing down what an observer receives.
 */
#include "foundation/Value.h"
#include "mapkit/MKAnnotationIndex.h"
#include "mapkit/MKPointAnnotation.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

// An annotation that is not an NSObject: it cannot be observed, so its owner tells the index.
class PlainAnnotation : public MKAnnotation {
public:
    explicit PlainAnnotation(CLLocationCoordinate2D c)
        : m_coordinate(c)
    {
    }
    CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    // Changes the stored value and tells nobody, so an index holding this annotation keeps
    // answering from the old place until annotationCoordinateChanged is called.
    void setCoordinate(CLLocationCoordinate2D c) override { m_coordinate = c; }

private:
    CLLocationCoordinate2D m_coordinate;
};

// Every annotation's map point, checked against the rect and its copies one and two worlds away.
std::set<const MKAnnotation*> bruteForce(
    const std::vector<std::pair<const MKAnnotation*, MKMapPoint>>& all, MKMapRect rect)
{
    std::set<const MKAnnotation*> found;
    const double w = kMKMapWorldSide;
    for (auto& [annotation, p] : all) {
        // A point has one place in the world, while rects may run past its edges. For a rect from
        // 0.98w to 1.03w, a point at x = 0.01w matches only with the +w shift, at 1.01w. The set
        // absorbs a point that matches under two shifts, as can happen in a rect wider than the
        // world.
        for (double shift : { -2 * w, -w, 0.0, w, 2 * w }) {
            if (MKMapRectContainsPoint(rect, { p.x + shift, p.y }))
                found.insert(annotation);
        }
    }
    return found;
}

// Drops the order of a rect query's answer but not its repeats: insert reports false for a second
// copy, so an annotation returned once for itself and once for its place a world away fails the
// test instead of vanishing in the set.
std::set<const MKAnnotation*> asSet(const std::vector<Ref<MKAnnotation>>& list)
{
    std::set<const MKAnnotation*> found;
    for (auto& a : list)
        EXPECT_TRUE(found.insert(a.get()).second) << "each annotation once";
    return found;
}

} // namespace

TEST(MKAnnotationIndex, MatchesABruteForceScanOnRandomData)
{
    std::mt19937 random(20140101);
    // Latitudes stop at 84, short of the projection's limit near 85.05, so no point is clamped
    // onto the world's edge, where the half-open rect test would leave out a point at y = w.
    std::uniform_real_distribution<double> latitude(-84, 84), longitude(-180, 180), unit(0, 1);
    auto index = MKAnnotationIndex::init();
    std::vector<Ref<MKPointAnnotation>> all;
    for (int i = 0; i < 30000; ++i) {
        auto annotation = MKPointAnnotation::init();
        // Half spread over the world, half crowded over Europe, where the busy cells are.
        if (i % 2)
            annotation->setCoordinate({ latitude(random), longitude(random) });
        else
            annotation->setCoordinate({ 45 + 10 * unit(random), 10 * unit(random) });
        all.push_back(annotation);
    }
    index->addAnnotations({ all.begin(), all.end() });
    index->addAnnotation(all[0]); // already there
    ASSERT_EQ(index->count(), all.size());

    // Move some after adding: the index follows their coordinate through observation.
    for (int i = 0; i < 2000; ++i)
        all[i * 7]->setCoordinate({ latitude(random), longitude(random) });
    // Indices 1, 14, 27 and on to 6488 are all different, so exactly 500 go, which the size check
    // below relies on. Some were moved just before, such as 14 (2 * 7), so removal also has to
    // work for an annotation that has changed its place.
    for (int i = 0; i < 500; ++i)
        index->removeAnnotation(all[i * 13 + 1]);
    // The expected points are read from the annotations themselves after the moves, so an index
    // that missed a change notice disagrees with the scan.
    std::vector<std::pair<const MKAnnotation*, MKMapPoint>> kept;
    for (auto& a : all) {
        if (index->containsAnnotation(a.get()))
            kept.emplace_back(a.get(), MKMapPointForCoordinate(a->coordinate()));
    }
    ASSERT_EQ(kept.size(), all.size() - 500);

    const double w = kMKMapWorldSide;
    std::vector<MKMapRect> rects {
        MKMapRectWorld, MKMapRectMake(w - w / 50, w / 3, w / 20, w / 10), // across the 180th meridian eastward
        MKMapRectMake(-w / 40, w / 3, w / 20, w / 10), // and westward
        MKMapRectMake(w + w / 4, w / 4, w / 8, w / 8), // a whole world to the east
        MKMapRectMake(w / 3, 0, w * 1.5, w), // wider than the world
    };
    for (int i = 0; i < 200; ++i) {
        // The exponent runs from -1 down to -15, so sizes range from half the world to 1/32768 of
        // it, spread evenly by powers of two. The left edge falls between -0.1w and 1.1w, so some
        // rects straddle the 180th meridian or lie past it.
        double size = w * std::pow(2.0, -1 - 14 * unit(random));
        rects.push_back(
            MKMapRectMake(w * (1.2 * unit(random) - 0.1), w * unit(random), size * (0.5 + unit(random)), size));
    }
    for (const auto& rect : rects) {
        SCOPED_TRACE(MKStringFromMapRect(rect));
        EXPECT_EQ(asSet(index->annotationsInMapRect(rect)), bruteForce(kept, rect));
    }
    EXPECT_TRUE(index->annotationsInMapRect(MKMapRectNull).empty());
}

TEST(MKAnnotationIndex, KeepsWhatStaysWhenManyGoAndTakesThemAgain)
{
    // One by one, a small share at once, most at once, and all at once: what stays is found where
    // it is, follows its moves, and what went can come back.
    struct Case {
        const char* name;
        std::function<bool(size_t)> goes;
        bool oneByOne;
    };
    // The cases leave different survivors. Dropping every other one keeps all 500 crowded
    // annotations, whose indices are odd. "All but a few" keeps 1, 101, 201 and so on, 20 in total
    // and all crowded, since 100k + 1 leaves 1 when divided by 4.
    const Case cases[] = {
        { "one by one", [](size_t i) { return i % 3 == 0; }, true },
        { "a small share", [](size_t i) { return i % 7 == 0; }, false },
        { "every other", [](size_t i) { return i % 2 == 0; }, false },
        { "all but a few", [](size_t i) { return i % 100 != 1; }, false },
        { "all", [](size_t) { return true; }, false },
    };
    std::mt19937 random(63);
    std::uniform_real_distribution<double> latitude(-80, 80), longitude(-180, 180);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto index = MKAnnotationIndex::init();
        std::vector<Ref<MKPointAnnotation>> all;
        for (int i = 0; i < 2000; ++i) {
            auto annotation = MKPointAnnotation::init();
            // A quarter crowded into one cell, the rest anywhere.
            bool crowded = i % 4 == 1;
            annotation->setCoordinate({ crowded ? 51.5 : latitude(random), crowded ? 0.1 : longitude(random) });
            all.push_back(annotation);
        }
        index->addAnnotations({ all.begin(), all.end() });
        std::vector<Ref<MKAnnotation>> going;
        for (size_t i = 0; i < all.size(); ++i) {
            if (c.goes(i))
                going.push_back(all[i]);
        }
        if (c.oneByOne) {
            for (auto& annotation : going)
                index->removeAnnotation(annotation);
        } else {
            index->removeAnnotations(going);
        }
        std::set<const MKAnnotation*> gone;
        for (auto& annotation : going)
            gone.insert(annotation.get());
        ASSERT_EQ(index->count(), all.size() - gone.size());

        // What went no longer follows; what stays does.
        for (size_t i = 0; i < all.size(); i += 5)
            all[i]->setCoordinate({ latitude(random), longitude(random) });
        // The moves touch every fifth annotation whether it stayed or went. An index still
        // following a departed one could bring it back, which the membership and rect checks here
        // would show.
        std::vector<std::pair<const MKAnnotation*, MKMapPoint>> kept;
        for (auto& a : all) {
            EXPECT_EQ(index->containsAnnotation(a.get()), !gone.count(a.get()));
            if (!gone.count(a.get()))
                kept.emplace_back(a.get(), MKMapPointForCoordinate(a->coordinate()));
        }
        const double w = kMKMapWorldSide;
        // The small square is centred on the crowded spot, so it asks mainly for the crowd. The
        // spot lies 1000 map points from each side, which keeps rounding and the excluded max
        // edges out of the result.
        auto london = MKMapPointForCoordinate({ 51.5, 0.1 });
        for (MKMapRect rect : { MKMapRectWorld, MKMapRectMake(london.x - 1000, london.y - 1000, 2000, 2000),
                 MKMapRectMake(w / 4, w / 4, w / 3, w / 5), MKMapRectMake(w / 2, w / 4, w / 32, w / 32) }) {
            SCOPED_TRACE(MKStringFromMapRect(rect));
            EXPECT_EQ(asSet(index->annotationsInMapRect(rect)), bruteForce(kept, rect));
        }
        // kept was filled by walking all, which is also the order of adding, so it doubles as the
        // expected order. An index that let its last entry fill a gap in this list would fail
        // here.
        std::vector<const MKAnnotation*> order;
        for (auto& a : index->annotations())
            order.push_back(a.get());
        std::vector<const MKAnnotation*> expectedOrder;
        for (auto& [a, point] : kept)
            expectedOrder.push_back(a);
        EXPECT_EQ(order, expectedOrder) << "in the order they were added";

        // Those that went come back, after the ones that stayed.
        index->addAnnotations(going);
        EXPECT_EQ(index->count(), all.size());
        EXPECT_EQ(index->annotations().back().get(), going.back().get());
        // Annotations that returned now stand behind those that stayed, so the index's order can
        // differ from that of all, and only sets are compared. The points are read afresh: some
        // annotations moved while they were out, and adding must place them by their current
        // coordinate.
        std::vector<std::pair<const MKAnnotation*, MKMapPoint>> everything;
        for (auto& a : all)
            everything.emplace_back(a.get(), MKMapPointForCoordinate(a->coordinate()));
        EXPECT_EQ(asSet(index->annotationsInMapRect(MKMapRectWorld)), bruteForce(everything, MKMapRectWorld));
        EXPECT_EQ(asSet(index->annotationsInMapRect(MKMapRectMake(london.x - 1000, london.y - 1000, 2000, 2000))),
            bruteForce(everything, MKMapRectMake(london.x - 1000, london.y - 1000, 2000, 2000)));
    }
}

// Poll after poll, some planes leave and others join, a few at a time or most at once, and some
// that left come back: after each round the index lists what a plain model holds, in the order
// it was added, and finds by rect what a scan of the model finds.
TEST(MKAnnotationIndex, AnswersAsAModelOverRoundsOfLeavingAndJoining)
{
    std::mt19937 random(1213);
    std::uniform_real_distribution<double> latitude(-80, 80), longitude(-180, 180);
    std::vector<Ref<MKPointAnnotation>> pool;
    for (int i = 0; i < 3000; ++i) {
        auto annotation = MKPointAnnotation::init();
        annotation->setCoordinate({ latitude(random), longitude(random) });
        pool.push_back(annotation);
    }
    auto index = MKAnnotationIndex::init();
    std::vector<const MKAnnotation*> model; // in add order
    // Searches the model as it stands at the moment of the call, so the answer for an annotation
    // changes within a round as the model is edited.
    auto held = [&](const MKAnnotation* a) { return std::find(model.begin(), model.end(), a) != model.end(); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Rounds that drop most, rounds that drop a few, rounds that add many.
        int leaving = round % 7 == 3 ? int(model.size()) * 9 / 10 : int(random() % 60);
        // This is a number of draws, not of annotations: a draw that is already held or already
        // chosen is skipped, so 1500 draws can bring in fewer. Round 10 both drops nine tenths and
        // refills.
        int joining = round % 5 == 0 ? 1500 : int(random() % 60);
        std::vector<Ref<MKAnnotation>> going, coming;
        // Erasing each pick from the model at once keeps it from being drawn again. going
        // therefore has no repeats until one is added on purpose, and the model already describes
        // the state after the removal.
        for (int n = 0; n < leaving && !model.empty(); ++n) {
            size_t at = random() % model.size();
            for (auto& a : pool) {
                if (a.get() == model[at])
                    going.push_back(a);
            }
            model.erase(model.begin() + long(at));
        }
        // Some named twice, some not on the map at all: those change nothing.
        if (!going.empty())
            going.push_back(going.front());
        // held is asked after the erasures, so an annotation leaving this round may be named once
        // more here. One that should stay is taken off the list again, since removing it would put
        // the index out of step with the model.
        going.push_back(pool[random() % pool.size()]);
        if (held(going.back().get()))
            going.pop_back();
        // Removal one by one is kept to even rounds in which less than a quarter of the index is
        // named: with 100 held, 24 names qualify and 25 do not. The other rounds use the bulk
        // call.
        if (going.size() * 4 < index->count() && round % 2 == 0) {
            for (auto& a : going)
                index->removeAnnotation(a);
        } else {
            index->removeAnnotations(going);
        }
        for (int n = 0; n < joining; ++n) {
            auto& a = pool[random() % pool.size()];
            if (!held(a.get()) && std::find(coming.begin(), coming.end(), a) == coming.end())
                coming.push_back(a);
        }
        // Collects what the index really took in. coming holds only distinct annotations the model
        // lacks, so the sizes must match; a smaller count would mean that the index still held one
        // that should have left.
        std::vector<Ref<MKAnnotation>> added;
        index->addAnnotations(coming, &added);
        for (auto& a : coming)
            model.push_back(a.get());
        EXPECT_EQ(added.size(), coming.size());

        ASSERT_EQ(index->count(), model.size());
        std::vector<const MKAnnotation*> listed;
        for (auto& a : index->annotations())
            listed.push_back(a.get());
        ASSERT_EQ(listed, model) << "in the order they were added";
        std::vector<std::pair<const MKAnnotation*, MKMapPoint>> points;
        for (auto* a : model)
            points.emplace_back(a, MKMapPointForCoordinate(a->coordinate()));
        const double w = kMKMapWorldSide;
        for (MKMapRect rect : { MKMapRectWorld, MKMapRectMake(w / 4, w / 4, w / 3, w / 5),
                 MKMapRectMake(w / 2, w / 4, w / 32, w / 32) }) {
            SCOPED_TRACE(MKStringFromMapRect(rect));
            EXPECT_EQ(asSet(index->annotationsInMapRect(rect)), bruteForce(points, rect));
        }
        // held walks the model each time, so membership is sampled: indices 0, 97, 194 and on to
        // 2910, which makes 31 checks a round.
        for (size_t i = 0; i < pool.size(); i += 97)
            EXPECT_EQ(index->containsAnnotation(pool[i].get()), held(pool[i].get()));
    }
}

TEST(MKAnnotationIndex, FollowsMovesOfObservableAndPlainAnnotations)
{
    auto index = MKAnnotationIndex::init();
    auto point = MKPointAnnotation::init();
    point->setCoordinate({ 10, 10 });
    auto plain = std::make_shared<PlainAnnotation>(CLLocationCoordinate2D { 10, 10.05 });
    // point announces its changes and plain does not, so the two start side by side in one square
    // and any difference after a move comes from that. The null entry must add nothing.
    index->addAnnotations({ point, plain, nullptr });
    auto around = [](double lat, double lon) {
        auto p = MKMapPointForCoordinate({ lat, lon });
        return MKMapRectMake(p.x - 100000, p.y - 100000, 200000, 200000);
    };
    EXPECT_EQ(index->annotationsInMapRect(around(10, 10)).size(), 2u);

    point->setCoordinate({ -20, 100 });
    // This second move goes through the key-value path, which has to notify as the setter does;
    // the queries below expect point at (-30, 120), not at (-20, 100).
    point->setValueForKey(MKValueForCoordinate({ -30, 120 }), "coordinate");
    plain->setCoordinate({ -30, 120.05 });
    EXPECT_EQ(index->annotationsInMapRect(around(10, 10)).size(), 1u) << "the plain one is not told yet";
    // Until this call the index answers from the place it stored for plain, so the old square
    // still finds it. Afterwards both annotations are found only in the new square.
    index->annotationCoordinateChanged(plain.get());
    EXPECT_TRUE(index->annotationsInMapRect(around(10, 10)).empty());
    EXPECT_EQ(index->annotationsInMapRect(around(-30, 120)).size(), 2u);

    index->removeAllAnnotations();
    EXPECT_EQ(index->count(), 0u);
    point->setCoordinate({ 0, 0 }); // no longer observed: nothing happens
    EXPECT_TRUE(index->annotationsInMapRect(MKMapRectWorld).empty());

    // An index that goes away stops observing; the annotation lives on.
    index->addAnnotation(point);
    // Releases the only reference the test holds to the index. If its observation outlasted it,
    // the next coordinate change would be sent to an observer that is gone.
    index.reset();
    point->setCoordinate({ 1, 1 });
    EXPECT_EQ(point->coordinate().latitude, 1);
}

namespace {

// Writes down every key path it is told about.
class KeyRecorder : public NSObject {
    VX_OBJECT(KeyRecorder, NSObject)
public:
    explicit KeyRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<KeyRecorder> init() { return make<KeyRecorder>(); }
    // Appends "key=value" using the new value in the change. A coordinate arrives as a dictionary
    // and is written as the word "coordinate", without its numbers. A value that is neither a
    // string nor a dictionary, such as a cleared subtitle, is written as "nil".
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value& change, void*) override
    {
        const Value& value = change.objectForKey(NSKeyValueChangeNewKey);
        seen.push_back(keyPath + "="
            + (value.isString()            ? value.string()
                    : value.isDictionary() ? "coordinate"
                                           : "nil"));
    }
    std::vector<std::string> seen;
};

} // namespace

TEST(MKPointAnnotation, TellsObserversOfCoordinateTitleAndSubtitle)
{
    auto annotation = MKPointAnnotation::init();
    auto recorder = KeyRecorder::init();
    for (auto key : { "coordinate", "title", "subtitle" })
        annotation->addObserver(recorder, key, NSObject::NSKeyValueObservingOptionNew, nullptr);
    annotation->setCoordinate({ 1, 2 });
    annotation->setTitle("VX 101");
    annotation->setSubtitle(std::nullopt);
    annotation->setValueForKey(Value("Seoul"), "subtitle");
    // Four changes must give four entries in the order they were made. Comparing the whole list
    // also catches a doubled notice, as would appear if setValueForKey and a setter beneath it
    // both reported the same change.
    std::vector<std::string> expected { "coordinate=coordinate", "title=VX 101", "subtitle=nil", "subtitle=Seoul" };
    EXPECT_EQ(recorder->seen, expected);
    auto coordinate = MKCoordinateFromValue(annotation->valueForKey("coordinate"));
    ASSERT_TRUE(coordinate);
    EXPECT_EQ(coordinate->longitude, 2);
    for (auto key : { "coordinate", "title", "subtitle" })
        annotation->removeObserver(recorder, key);
}
