/*
 * Checks predicate parsing, evaluation, printing and array filtering against small dictionaries
 * and objects. Most tests are tables: a row pairs a predicate with an object and the expected
 * answer, text or exception name, and a loop runs the rows under a trace that names the failing
 * one. The shared table runner also prints the predicate, parses that text again and expects the
 * same text and answer, so a change to the printer or the parser shows up in tests about operators
 * too. The remaining tests cover malformed formats, evaluation errors, concurrent evaluation and
 * compound predicates.
 */
#include "EmailAddressPattern.h"
#include "foundation/Dispatch.h"
#include "foundation/NSException.h"
#include "foundation/NSObject.h"
#include "foundation/NSPredicate.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <functional>

namespace {

// Base of two sibling classes, which lets the class tests tell a class, its superclass and its
// sibling apart. It answers one boolean key itself and leaves other keys to NSObject.
class Annotation : public NSObject {
    VX_OBJECT(Annotation, NSObject)

public:
    using NSObject::NSObject;
    static Ref<Annotation> init() { return make<Annotation>(); }
    Value valueForKey(const std::string& key) override
    {
        if (key == "addedAsAnnotation")
            return Value(m_added);
        return NSObject::valueForKey(key);
    }
    bool m_added { false };
};

class Plane : public Annotation {
    VX_OBJECT(Plane, Annotation)

public:
    using Annotation::Annotation;
    static Ref<Plane> init() { return make<Plane>(); }
};

// Sibling of Plane under Annotation. Its class object is also printed by name in a format, and the
// registration at the end of the file goes with that use.
class Airport : public Annotation {
    VX_OBJECT(Airport, Annotation)

public:
    using Annotation::Annotation;
    static Ref<Airport> init() { return make<Airport>(); }
};

// An object answering a text and a number by key, as the live planes do.
class Flight : public NSObject {
    VX_OBJECT(Flight, NSObject)

public:
    using NSObject::NSObject;
    static Ref<Flight> init() { return make<Flight>(); }
    // Gives fixed answers for two keys, so the same string and number operators can be tried on an
    // object instead of a dictionary.
    Value valueForKey(const std::string& key) override
    {
        if (key == "fltno")
            return Value("EZY42");
        if (key == "speed")
            return Value(420.0);
        return NSObject::valueForKey(key);
    }
};

// Turns C string keys into Value keys so that tables can be written as brace lists. The entries of
// an initializer list are const, so the values are copied, not moved.
Value dict(std::initializer_list<std::pair<const char*, Value>> entries)
{
    std::vector<std::pair<Value, Value>> list;
    for (const auto& [k, v] : entries)
        list.emplace_back(Value(k), v);
    return Value::dictionary(std::move(list));
}

// Holds a function that builds the predicate, not the predicate itself, so parsing happens inside
// the runner's try block and a format that fails to parse is reported under its own case name.
struct Case {
    const char* name;
    std::function<Ref<NSPredicate>()> make;
    Value object;
    bool expected;
};

// Evaluates each predicate as built and again after a round trip through its printed text. An
// NSException is turned into a test failure inside the loop, so one bad row does not keep later
// rows from running.
void runCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto predicate = c.make();
            EXPECT_EQ(predicate->evaluateWithObject(c.object), c.expected) << predicate->predicateFormat();
            // The printed form parses back to a predicate with the same meaning and text.
            auto again = NSPredicate::predicateWithFormat(predicate->predicateFormat());
            // Printing must be stable: text parsed from the printed form has to print as that same
            // form, even where the first format used other spellings such as = or &&.
            EXPECT_EQ(again->predicateFormat(), predicate->predicateFormat());
            EXPECT_EQ(again->evaluateWithObject(c.object), c.expected) << again->predicateFormat();
        } catch (const NSException& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

} // namespace

TEST(NSPredicate, EvaluatesComparisonsOnDictionaries)
{
    using P = NSPredicate;
    // Speed is given as an integer and altitude as a double, so the rows cover comparisons within
    // and across number types. The accented name serves the [d] rows.
    Value plane = dict({ { "adshex", Value("4CA2B1") }, { "fltno", Value("BA117") }, { "callsign", Value("BAW117") },
        { "type", Value("A388") }, { "route", Value("LHR-JFK") }, { "altitude", Value(35000.0) },
        { "speed", Value(480) }, { "name", Value("Zürich Élan") }, { "filterActive", Value(true) },
        { "tags", Value::array({ Value("heavy"), Value("vip") }) }, { "lat", Value(51.47) }, { "lon", Value(-0.45) } });
    // Some rows come in pairs that differ in one point. Without parentheses, type == 'B744' AND
    // speed > 0 OR callsign == 'BAW117' is (false AND true) OR true, so true; with the OR in
    // parentheses it is false AND true, so false. CONTAINS[d] 'zurich' fails on Zürich because
    // only the accent is folded and Z still differs from z. ALL over an empty array is true, since
    // no element breaks the condition.
    std::vector<Case> cases = {
        { "equal with %@", [] { return P::predicateWithFormat("adshex = %@", "4CA2B1"); }, plane, true },
        { "equal with a std::string %@", [] { return P::predicateWithFormat("adshex = %@", std::string("4CA2B1")); },
            plane, true },
        { "equal with a UTF-16 %@", [] { return P::predicateWithFormat("adshex = %@", std::u16string(u"4CA2B1")); },
            plane, true },
        { "equal is case-sensitive", [] { return P::predicateWithFormat("adshex == '4ca2b1'"); }, plane, false },
        { "equal [c]", [] { return P::predicateWithFormat("adshex ==[c] '4ca2b1'"); }, plane, true },
        { "not equal <>", [] { return P::predicateWithFormat("type <> 'B744'"); }, plane, true },
        { "boolean YES in parentheses", [] { return P::predicateWithFormat("(filterActive = YES)"); }, plane, true },
        { "number ordering", [] { return P::predicateWithFormat("altitude > %f AND altitude < %f", 0.0, 60000.0); },
            plane, true },
        { "integer against double", [] { return P::predicateWithFormat("speed >= %d", 480); }, plane, true },
        { "=< and =>", [] { return P::predicateWithFormat("speed =< 480 && speed => 480"); }, plane, true },
        { "contains[c]", [] { return P::predicateWithFormat("callsign contains[c] 'baw'"); }, plane, true },
        { "beginswith / endswith",
            [] { return P::predicateWithFormat("route BEGINSWITH 'LHR-' AND route ENDSWITH '-JFK'"); }, plane, true },
        { "contains[d] folds accents", [] { return P::predicateWithFormat("name CONTAINS[d] 'zurich'"); }, plane,
            false },
        { "contains[cd] folds both", [] { return P::predicateWithFormat("name CONTAINS[cd] 'ZURICH elan'"); }, plane,
            true },
        { "like", [] { return P::predicateWithFormat("route LIKE 'L?R-*'"); }, plane, true },
        { "like whole string", [] { return P::predicateWithFormat("route LIKE 'LHR'"); }, plane, false },
        { "matches whole string", [] { return P::predicateWithFormat("route MATCHES 'LHR'"); }, plane, false },
        { "matches[c]", [] { return P::predicateWithFormat("route MATCHES[c] '[a-z]{3}-jfk'"); }, plane, true },
        { "in list", [] { return P::predicateWithFormat("type IN {'B744', 'A388'}"); }, plane, true },
        { "in %@ array",
            [] {
                // The list holds 1 and 480, and the plane's speed of 480 equals the second
                // element.
                return P::predicateWithFormat("speed IN %@", Value::array({ Value(1), Value(480) }));
            },
            plane, true },
        { "in string", [] { return P::predicateWithFormat("'JFK' IN route"); }, plane, true },
        { "array contains", [] { return P::predicateWithFormat("tags CONTAINS 'vip'"); }, plane, true },
        { "between lists",
            [] { return P::predicateWithFormat("lat BETWEEN {%f,%f} AND lon BETWEEN {%f,%f}", 51.0, 52.0, -1.0, 0.0); },
            plane, true },
        { "between %@ pairs",
            [] {
                // The lon value -0.45 lies above the upper bound -0.5, so the AND is false
                // whatever the lat half gives.
                return P::predicateWithFormat("lat BETWEEN %@ AND lon BETWEEN %@",
                    Value::array({ Value(51.47), Value(52.0) }), Value::array({ Value(-1.0), Value(-0.5) }));
            },
            plane, false },
        { "%K substitution", [] { return P::predicateWithFormat("%K == %@", "type", "A388"); }, plane, true },
        { "AND binds tighter than OR",
            [] { return P::predicateWithFormat("type == 'B744' AND speed > 0 OR callsign == 'BAW117'"); }, plane,
            true },
        { "parentheses override",
            [] { return P::predicateWithFormat("type == 'B744' AND (speed > 0 OR callsign == 'BAW117')"); }, plane,
            false },
        { "not and !", [] { return P::predicateWithFormat("NOT type == 'B744' AND !(speed < 100)"); }, plane, true },
        { "nested contains[c]",
            [] {
                // BA117 contains ba without regard to case. A388 has no x, but LHR-JFK contains
                // jfk, so the inner OR and the whole predicate are true.
                return P::predicateWithFormat(
                    "fltno contains[c] 'ba' AND (type contains[c] 'x' OR route contains[c] 'jfk')");
            },
            plane, true },
        { "true predicate", [] { return P::predicateWithFormat("TRUEPREDICATE"); }, plane, true },
        { "false predicate", [] { return P::predicateWithFormat("FALSEPREDICATE OR FALSEPREDICATE"); }, plane, false },
        { "ids or uuid", [] { return P::predicateWithFormat("alertID==%@ OR alertuuid==%@", 42, "u-1"); },
            dict({ { "alertID", Value(7) }, { "alertuuid", Value("u-1") } }), true },
        { "escaped quote", [] { return P::predicateWithFormat(R"(note == 'it\'s' AND other == "say \"hi\"")"); },
            dict({ { "note", Value("it's") }, { "other", Value("say \"hi\"") } }), true },
        { "reserved word escaped", [] { return P::predicateWithFormat("#IN == 1"); }, dict({ { "IN", Value(1) } }),
            true },
        { "collection operator", [] { return P::predicateWithFormat("tags.@count == 2"); }, plane, true },
        { "any", [] { return P::predicateWithFormat("ANY tags BEGINSWITH[c] 'H'"); }, plane, true },
        { "all", [] { return P::predicateWithFormat("ALL tags.length > 2"); }, dict({ { "tags", Value::array() } }),
            true },
        { "none", [] { return P::predicateWithFormat("NONE tags == 'vip'"); }, plane, false },
        { "self with string", [] { return P::predicateWithFormat("self ENDSWITH %@", "ab"); }, Value("cab"), true },
        { "email pattern accepts", [] { return P::predicateWithFormat("self MATCHES[c] %@", kEmailPattern); },
            Value("Pilot.One+tag@Example.co.uk"), true },
        { "email pattern rejects", [] { return P::predicateWithFormat("SELF MATCHES[c] %@", kEmailPattern); },
            Value("pilot@@example"), false },
        { "email pattern whole string", [] { return P::predicateWithFormat("SELF MATCHES[c] %@", kEmailPattern); },
            Value("x a@b.c"), false },
    };
    runCases(cases);
}

// String operators with and without [c]/[d] over ASCII and non-ASCII texts, the constant on
// either side, and keys read from dictionaries, objects and the value itself.
TEST(NSPredicate, StringOperatorsFoldTextsOfAnyScript)
{
    using P = NSPredicate;
    // Wrapped in a Value below so that it can stand in the same table column as the dictionaries.
    auto flight = Flight::init();
    Value flightValue(flight);
    // The case that expects @count to be 7 depends on this dictionary having exactly seven
    // entries, so adding or removing a key means changing that case as well. The unit starts with
    // the Kelvin sign, which folds to a plain k, and STRASSE is there to match a sharp s folded to
    // ss.
    Value plane = dict({ { "fltno", Value("BA117") }, { "callsign", Value("BAW117") }, { "street", Value("STRASSE") },
        { "unit", Value("\u212AILO") }, { "name", Value("Z\u00FCrich \u00C9lan") }, { "empty", Value("") },
        { "speed", Value(480) } });
    // An empty constant is treated differently by operator: contains '' is false, even on an empty
    // text, while beginswith '' is true. Folding can change a text's length, as with the sharp s
    // that matches SS only under [c]. For the ordering row, baw117 sorts before bax because w
    // comes before x at the third letter, so the longer text is still the smaller one.
    std::vector<Case> cases = {
        { "contains[c] ASCII", [] { return P::predicateWithFormat("callsign contains[c] 'baw'"); }, plane, true },
        { "contains is case-sensitive", [] { return P::predicateWithFormat("callsign contains 'baw'"); }, plane,
            false },
        { "contains exact", [] { return P::predicateWithFormat("callsign contains 'AW1'"); }, plane, true },
        { "contains[c] misses", [] { return P::predicateWithFormat("callsign contains[c] 'dlh'"); }, plane, false },
        { "contains[c] longer than text", [] { return P::predicateWithFormat("fltno contains[c] 'ba1170'"); }, plane,
            false },
        { "contains[c] empty constant", [] { return P::predicateWithFormat("callsign contains[c] ''"); }, plane,
            false },
        { "contains empty text", [] { return P::predicateWithFormat("empty contains ''"); }, plane, false },
        { "contains[c] sharp s folds to ss", [] { return P::predicateWithFormat("street contains[c] %@", "\u00DF"); },
            plane, true },
        { "contains sharp s without [c]", [] { return P::predicateWithFormat("street contains %@", "\u00DF"); }, plane,
            false },
        { "contains[c] Kelvin sign in the text", [] { return P::predicateWithFormat("unit contains[c] 'kilo'"); },
            plane, true },
        { "contains[c] Kelvin sign in the constant",
            [] { return P::predicateWithFormat("callsign contains[c] %@", "\u212A"); },
            dict({ { "callsign", Value("kLM1") } }), true },
        { "contains[d] keeps case", [] { return P::predicateWithFormat("name contains[d] 'zurich'"); }, plane, false },
        { "contains[d]", [] { return P::predicateWithFormat("name contains[d] 'Zurich E'"); }, plane, true },
        { "contains[cd]", [] { return P::predicateWithFormat("name contains[cd] 'ZURICH elan'"); }, plane, true },
        { "contains[cd] accented constant", [] { return P::predicateWithFormat("fltno contains[cd] %@", "b\u00C1"); },
            plane, true },
        { "beginswith[c]", [] { return P::predicateWithFormat("callsign beginswith[c] 'baw'"); }, plane, true },
        { "beginswith[c] empty", [] { return P::predicateWithFormat("callsign beginswith[c] ''"); }, plane, true },
        { "beginswith[c] longer", [] { return P::predicateWithFormat("fltno beginswith[c] 'ba1170'"); }, plane, false },
        { "endswith[c]", [] { return P::predicateWithFormat("fltno endswith[c] 'A117'"); }, plane, true },
        { "endswith[cd]", [] { return P::predicateWithFormat("name endswith[cd] 'ELAN'"); }, plane, true },
        { "endswith without [c]", [] { return P::predicateWithFormat("fltno endswith 'a117'"); }, plane, false },
        { "==[c]", [] { return P::predicateWithFormat("callsign ==[c] 'baw117'"); }, plane, true },
        { "!=[c]", [] { return P::predicateWithFormat("callsign !=[c] 'baw117'"); }, plane, false },
        { "==[c] sharp s", [] { return P::predicateWithFormat("street ==[c] %@", "stra\u00DFe"); }, plane, true },
        { "==[cd]", [] { return P::predicateWithFormat("name ==[cd] 'zurich elan'"); }, plane, true },
        { "<[c]", [] { return P::predicateWithFormat("callsign <[c] 'bax'"); }, plane, true },
        { ">=[c]", [] { return P::predicateWithFormat("callsign >=[c] 'BAW117'"); }, plane, true },
        { "like[c]", [] { return P::predicateWithFormat("callsign like[c] 'b?w*'"); }, plane, true },
        { "like[cd]", [] { return P::predicateWithFormat("name like[cd] 'zu*ELAN'"); }, plane, true },
        { "in[c] list", [] { return P::predicateWithFormat("fltno IN[c] {'x', 'ba117'}"); }, plane, true },
        { "in[c] string", [] { return P::predicateWithFormat("'baw' IN[c] callsign"); }, plane, true },
        { "constant on the left", [] { return P::predicateWithFormat("'BAW117' contains[c] fltno"); }, plane, false },
        { "key against key", [] { return P::predicateWithFormat("callsign contains[c] fltno"); },
            dict({ { "fltno", Value("aw1") }, { "callsign", Value("BAW117") } }), true },
        { "self", [] { return P::predicateWithFormat("SELF contains[c] 'aw'"); }, Value("BAW1"), true },
        { "object keys", [] { return P::predicateWithFormat("fltno contains[c] 'ezy' AND speed > 300"); }, flightValue,
            true },
        { "object keys miss", [] { return P::predicateWithFormat("fltno contains[c] 'baw' OR speed < 300"); },
            flightValue, false },
        { "count of a dictionary", [] { return P::predicateWithFormat("@count == 7"); }, plane, true },
        { "missing key", [] { return P::predicateWithFormat("gate contains[c] 'a'"); }, plane, false },
    };
    runCases(cases);

    // A string operator on something that is not a string raises, whether or not it folds.
    for (const char* format : { "speed contains[c] '4'", "speed beginswith '4'", "speed endswith[cd] '0'" }) {
        SCOPED_TRACE(format);
        // The speed is the number 480. It is not turned into the text "480" for the operator,
        // although that text would begin with 4 and end with 0.
        EXPECT_THROW(P::predicateWithFormat(format)->evaluateWithObject(plane), NSException);
    }
}

// One predicate evaluated on several threads at once gives each thread the answers it gives
// one thread (run under the thread sanitizer, this also shows the evaluation shares nothing
// it writes).
TEST(NSPredicate, EvaluatesOnManyThreadsAtOnce)
{
    // Combines folding, a regular expression and a number comparison, so that one shared predicate
    // takes several evaluation paths at the same time.
    auto predicate = NSPredicate::predicateWithFormat(
        "(fltno contains[c] 'baw' OR callsign MATCHES[c] 'dlh.*') AND speed > 100 AND name ==[cd] 'zurich'");
    std::vector<Value> objects;
    // The differing remainders mix true and false answers. For i = 12 the flight is BAW1, the
    // speed 120 and the name Zürich, so the answer is true. For i = 14 neither BA1 nor X matches,
    // and for i = 15 the name is Bern, so both are false. Up to i = 10 the speed is not above 100.
    for (int i = 0; i < 64; ++i) {
        objects.push_back(
            dict({ { "fltno", Value(i % 3 ? "BA1" : "BAW1") }, { "callsign", Value(i % 2 ? "DLH4" : "X") },
                { "speed", Value(i * 10) }, { "name", Value(i % 5 ? "Z\u00FCrich" : "Bern") } }));
    }
    // Filled on one thread before the parallel part starts, and only read during it, so it needs
    // no lock.
    std::vector<bool> expected;
    for (const auto& object : objects)
        expected.push_back(predicate->evaluateWithObject(object));
    // One int per block index, so the blocks write to separate elements and need no lock. A
    // vector<bool> would not do here, because its neighbouring elements share storage.
    std::vector<int> mismatches(8, 0);
    // Returns only after all eight blocks are done, which keeps the reference captures valid and
    // lets the counts be read afterwards without further waiting. The blocks make 8 * 50 * 64 =
    // 25600 evaluations in total.
    dispatch_apply(mismatches.size(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&](size_t t) {
        for (int round = 0; round < 50; ++round) {
            for (size_t i = 0; i < objects.size(); ++i)
                mismatches[t] += predicate->evaluateWithObject(objects[i]) != expected[i];
        }
    });
    for (size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(NSPredicate, NilNeverEqualsZeroOrNo)
{
    using P = NSPredicate;
    // Three different states of the flag key: missing here, present but null in the next
    // dictionary, and a real 0 in the last.
    Value none = dict({ { "other", Value(1) } });
    Value null = dict({ { "flag", Value::null() } });
    Value zero = dict({ { "flag", Value(0) } });
    // A missing or null flag equals only nil. Compared with 0 it gives false for ==, true for !=
    // and false for >=, so != is the negation of == here, but a false < does not imply a true >=.
    // A real 0 equals NO but not nil.
    std::vector<Case> cases = {
        { "nil == 0", [] { return P::predicateWithFormat("flag == 0"); }, none, false },
        { "nil == NO", [] { return P::predicateWithFormat("flag == NO"); }, none, false },
        { "NSNull == NO", [] { return P::predicateWithFormat("flag == NO"); }, null, false },
        { "nil == nil", [] { return P::predicateWithFormat("flag == nil"); }, none, true },
        { "NSNull == NULL", [] { return P::predicateWithFormat("flag == NULL"); }, null, true },
        { "nil != 0", [] { return P::predicateWithFormat("flag != 0"); }, none, true },
        { "nil < 1", [] { return P::predicateWithFormat("flag < 1"); }, none, false },
        { "nil >= 0", [] { return P::predicateWithFormat("flag >= 0"); }, none, false },
        { "nil contains", [] { return P::predicateWithFormat("flag CONTAINS 'a'"); }, none, false },
        { "nil between", [] { return P::predicateWithFormat("flag BETWEEN {0, 1}"); }, none, false },
        { "0 == NO", [] { return P::predicateWithFormat("flag == NO"); }, zero, true },
        { "0 == nil", [] { return P::predicateWithFormat("flag == nil"); }, zero, false },
        { "%@ nil argument", [] { return P::predicateWithFormat("flag == %@", nullptr); }, none, true },
    };
    runCases(cases);
}

TEST(NSPredicate, ClassTestsOnObjects)
{
    using P = NSPredicate;
    auto plane = Plane::init();
    // Only this object has the flag set; the airport keeps the default false, and the two boolean
    // key rows rely on that difference.
    plane->m_added = true;
    auto airport = Airport::init();
    // isKindOfClass accepts subclasses, so a Plane passes for Annotation, while class == compares
    // the exact class, so an Airport does not equal Annotation. A plain string gives false for the
    // kind test and raises nothing.
    std::vector<Case> cases = {
        { "kind of own class", [] { return P::predicateWithFormat("self isKindOfClass: %@", Plane::classObject()); },
            Value(plane), true },
        { "kind of superclass",
            [] { return P::predicateWithFormat("(self isKindOfClass: %@)", Annotation::classObject()); }, Value(plane),
            true },
        { "kind of sibling", [] { return P::predicateWithFormat("self isKindOfClass:%@", Plane::classObject()); },
            Value(airport), false },
        { "not an object", [] { return P::predicateWithFormat("self isKindOfClass: %@", Plane::classObject()); },
            Value("str"), false },
        { "exact class", [] { return P::predicateWithFormat("class == %@", Airport::classObject()); }, Value(airport),
            true },
        { "exact class excludes subclasses",
            [] { return P::predicateWithFormat("class == %@", Annotation::classObject()); }, Value(airport), false },
        { "boolean key", [] { return P::predicateWithFormat("addedAsAnnotation == YES"); }, Value(plane), true },
        { "boolean key false", [] { return P::predicateWithFormat("addedAsAnnotation == YES"); }, Value(airport),
            false },
    };
    // Unlike the shared runner, this loop checks only the predicate as built and does not parse
    // its printed text again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make()->evaluateWithObject(c.object), c.expected) << c.make()->predicateFormat();
    }

    // Two planes around an airport: filtering keeps the first and third elements in their order,
    // so the plane made above must come out at index 0.
    Value annotations = Value::array({ Value(plane), Value(airport), Value(Plane::init()) });
    auto planes = filteredArrayUsingPredicate(
        annotations, P::predicateWithFormat("self isKindOfClass: %@", Plane::classObject()));
    // An assertion that ends the test on failure, so the next line does not index into an empty
    // result.
    ASSERT_EQ(planes.count(), 2u);
    EXPECT_EQ(planes[size_t(0)], Value(plane));
}

TEST(NSPredicate, MalformedFormatsRaiseACatchableException)
{
    // Several entries start with a valid comparison and fail on what follows, such as the extra
    // parenthesis or the second comparison without a connective. The parser therefore has to use
    // up the whole text, not stop at the first complete predicate. The entries with %@ and %K are
    // passed without arguments.
    const char* const formats[] = {
        "",
        "a ==",
        "== 1",
        "a == 'unterminated",
        "(a == 1",
        "a == 1)",
        "a === 1",
        "a BETWEEN {1}",
        "a == 1 OR",
        "AND a == 1",
        "a contains[x] 'b'",
        "12abc == 1",
        "a == %@", // missing argument
        "a == %K", // missing key
        "name == 'O'Brien'", // an unescaped quote in a value
        "a.b. == 1",
        "a == 1 b == 2",
        "NOT",
        "a IN",
    };
    // The parentheses are balanced around a valid comparison, so only the nesting depth can make
    // this fail. It has to end in an ordinary exception; a parser that recursed 100000 levels
    // could run out of stack and take the whole test program down.
    std::string deep = std::string(100000, '(').append("a == 1").append(100000, ')');
    std::vector<std::string> all(std::begin(formats), std::end(formats));
    all.push_back(deep);
    // The same depth reached through negation, which needs no closing characters and so tests
    // nesting apart from parentheses.
    all.push_back(std::string(100000, '!').append("a == 1"));
    for (const auto& format : all) {
        // Cuts the trace to 40 characters, because the nested formats are 100006 and 200006
        // characters long.
        SCOPED_TRACE(format.substr(0, 40));
        try {
            NSPredicate::predicateWithFormat(format);
            ADD_FAILURE() << "parsed";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
            // The reason quotes the entire format, including the very long ones, so shortening it
            // in the message would break this check.
            EXPECT_EQ(e.reason(), std::string("Unable to parse the format string \"") + format + "\"");
        }
    }
}

TEST(NSPredicate, EvaluationErrorsRaiseACatchableException)
{
    // The altitude is text and the speed is a number, so the rows can apply an operator to the
    // wrong type.
    Value plane = dict({ { "altitude", Value("high") }, { "speed", Value(10) } });
    struct Row {
        Ref<NSPredicate> predicate;
        const char* exception;
    };
    // The predicates are built outside the try block, so these formats must parse. Even the
    // regular expression with an unclosed group is accepted at that point and raises only on
    // evaluation. Asking a number for a key gives a different exception name from the type errors.
    const Row rows[] = {
        { NSPredicate::predicateWithFormat("altitude > 1"), "NSInvalidArgumentException" },
        { NSPredicate::predicateWithFormat("speed CONTAINS '1'"), "NSInvalidArgumentException" },
        { NSPredicate::predicateWithFormat("altitude MATCHES '(unclosed'"), "NSInvalidArgumentException" },
        { NSPredicate::predicateWithFormat("speed.value == 1"), "NSUnknownKeyException" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.predicate->predicateFormat());
        try {
            // Reaching the line after this call means that nothing was raised, which counts as a
            // failure.
            row.predicate->evaluateWithObject(plane);
            ADD_FAILURE() << "no exception";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), row.exception);
        }
    }
}

TEST(NSPredicate, CompoundsBlocksAndFiltering)
{
    // The text the filter store builds: clauses joined by OR with no parentheses of their own.
    auto filter = NSPredicate::predicateWithFormat("altitude > 0.000000 AND altitude < 60000.000000 AND ((fltno "
                                                   "contains[c] 'BAW' OR callsign contains[c] 'BAW')) AND "
                                                   "(route contains[c] '-LHR') OR type contains[c] 'B744'");
    // AND binds tighter than OR, so the type clause stands alone against everything before it. BA1
    // passes the altitude, BAW and -LHR clauses and is kept. BA2 flies LHR-JFK, which does not
    // contain -LHR, and is no B744, so it is dropped. QF1 has a null altitude, which makes the
    // first part false, but its B744 type keeps it.
    Value planes = Value::array({
        dict({ { "fltno", Value("BA1") }, { "callsign", Value("BAW1") }, { "route", Value("JFK-LHR") },
            { "type", Value("A388") }, { "altitude", Value(30000.0) } }),
        dict({ { "fltno", Value("BA2") }, { "callsign", Value("BAW2") }, { "route", Value("LHR-JFK") },
            { "type", Value("A388") }, { "altitude", Value(30000.0) } }),
        dict({ { "fltno", Value("QF1") }, { "callsign", Value("QFA1") }, { "route", Value("SYD-LHR") },
            { "type", Value("B744") }, { "altitude", Value() } }),
    });
    auto kept = filteredArrayUsingPredicate(planes, filter);
    ASSERT_EQ(kept.count(), 2u);
    EXPECT_EQ(kept[size_t(0)]["fltno"], Value("BA1"));
    EXPECT_EQ(kept[size_t(1)]["fltno"], Value("QF1"));

    // Built from a function instead of a format. The rows that contain it leave out the expected
    // text and check only how many planes pass.
    auto heavy
        = NSPredicate::predicateWithBlock([](const Value& o, const Value&) { return o["type"].string() == "B744"; });
    auto british = NSPredicate::predicateWithFormat("fltno BEGINSWITH 'BA'");
    // A null format means that the printed text is not compared for that row.
    struct Row {
        Ref<NSPredicate> predicate;
        const char* format;
        size_t count;
    };
    // The block matches QF1 alone and the other predicate matches BA1 and BA2, so OR keeps 3, AND
    // keeps 0 and NOT keeps 1. An AND without parts is true and keeps all 3 planes, while an OR
    // without parts is false and keeps none. In the nested row the OR is printed in parentheses,
    // because without them the text would be read as an AND followed by an OR.
    const Row rows[] = {
        { NSPredicate::orPredicateWithSubpredicates({ heavy, british }), nullptr, 3 },
        { NSPredicate::andPredicateWithSubpredicates({ heavy, british }), nullptr, 0 },
        { NSPredicate::notPredicateWithSubpredicate(british), "NOT fltno BEGINSWITH \"BA\"", 1 },
        { NSPredicate::andPredicateWithSubpredicates({}), "TRUEPREDICATE", 3 },
        { NSPredicate::orPredicateWithSubpredicates({}), "FALSEPREDICATE", 0 },
        { NSPredicate::andPredicateWithSubpredicates({ british,
              NSPredicate::orPredicateWithSubpredicates({ NSPredicate::predicateWithValue(false), british }) }),
            "fltno BEGINSWITH \"BA\" AND (FALSEPREDICATE OR fltno BEGINSWITH \"BA\")", 2 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.predicate->predicateFormat());
        EXPECT_EQ(filteredArrayUsingPredicate(planes, row.predicate).count(), row.count);
        if (row.format) {
            EXPECT_EQ(row.predicate->predicateFormat(), row.format);
        }
    }
    // A null predicate raises; it is not taken to mean "keep everything".
    EXPECT_THROW(filteredArrayUsingPredicate(planes, nullptr), NSException);
}

TEST(NSPredicate, PrintsAFormatThatParsesBack)
{
    struct Row {
        Ref<NSPredicate> predicate;
        const char* format;
    };
    // The printer picks one spelling: = becomes ==, <> becomes !=, and || and && become words. The
    // AND inside an OR gets parentheses although precedence does not need them. The argument 2.0
    // keeps its decimal part while 1 stays an integer, and self. is dropped in front of a key, but
    // the # that escapes a reserved word has to stay.
    const Row rows[] = {
        { NSPredicate::predicateWithFormat("adshex = %@", "AB\"C"), R"(adshex == "AB\"C")" },
        { NSPredicate::predicateWithFormat("a = 1 || b <> 2.5 && !(c = nil)"),
            "a == 1 OR (b != 2.5 AND NOT c == nil)" },
        { NSPredicate::predicateWithFormat("x between {%d, %f}", 1, 2.0), "x BETWEEN {1, 2.0}" },
        { NSPredicate::predicateWithFormat("name contains[cd] 'a' AND self.#and == YES"),
            "name CONTAINS[cd] \"a\" AND #and == YES" },
        { NSPredicate::predicateWithFormat("class == %@", Airport::classObject()),
            R"(class == CAST("Airport", "Class"))" },
        // Infinities and NaN print so that they read back as themselves, not as key paths.
        { NSPredicate::predicateWithFormat("speed < 1e999"), "speed < 1e999" },
        { NSPredicate::predicateWithFormat("speed > %f", -std::numeric_limits<double>::infinity()), "speed > -1e999" },
        { NSPredicate::predicateWithFormat("speed != %f", std::nan("")), R"(speed != CAST("nan", "NSNumber"))" },
        { NSPredicate::predicateWithFormat("seen < %@", Value::date(std::numeric_limits<double>::infinity())),
            R"(seen < CAST(1e999, "NSDate"))" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(row.predicate->predicateFormat(), row.format);
        auto reparsed = NSPredicate::predicateWithFormat(row.predicate->predicateFormat());
        EXPECT_EQ(reparsed->predicateFormat(), row.format);
        // Only speed and seen exist here, so the rows using other keys are evaluated against
        // missing values. The test does not state the answer itself, only that the original and
        // the reparsed predicate agree on it. For speed < 1e999 both compare 5 with infinity.
        Value object = Value::dictionary({ { "speed", 5 }, { "seen", Value::date(0) } });
        EXPECT_EQ(reparsed->evaluateWithObject(object), row.predicate->evaluateWithObject(object));
    }
}

namespace {
// The printed class comparison carries only the name "Airport", so reading it back needs a way
// from that name to the class.
VX_REGISTER_CLASS(Airport);
}
