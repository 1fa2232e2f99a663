/*
 * Holds one aircraft as a map annotation: its reported fields, the position worked out from them,
 * and what the map draws for it. New planes are made and positioned in groups before they are
 * shared. After that, updateFields only stores a report, and updateLocation must follow to move
 * the plane: it stores the new position at once and leaves `coordinate` to a step on the main
 * queue, unless asked to set it immediately. m_lock guards the fields against other threads, and
 * titles and images are built from copies taken under it.
 */
#include "app/core/KESTPlane.h"

#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTPlaneEstimate.h"
#include "app/core/KESTPlaneServices.h"
#include "app/core/KESTSettingsManager.h"
#include "app/core/KESTShortText.h"
#include "foundation/Dispatch.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSRegularExpression.h"
#include "foundation/NSString.h"
#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The widest text a plane's label shows, in points: twice the label's width, room for the
// longest real registration or flight number.
constexpr CGFloat kLabelTextMaxWidth = 100;

bool isNumberValue(const Value& v)
{
    return v.isNumber();
}

// Takes numbers only, so estimateCoordWithClamping can run it under the lock without copying a
// text.
KESTPlaneReport reportOf(const KESTPlane::FieldsView& fields)
{
    return KESTPlaneReport { fields.lat, fields.lon, fields.altitude, fields.heading, fields.speed, fields.mtime,
        fields.dataType };
}

// The one-plane counterpart of the group estimate in NewPlanes::place. Both use the same
// extrapolation limit; if they differed, a plane could jump at its first update after being
// placed.
KESTLocation estimateFromReport(const KESTPlaneReport& report, bool clamping, double serviceUTCTime)
{
    return KESTPlaneEstimate(report, clamping, serviceUTCTime, KESTPlane::kMaximumExtrapolation);
}

// The view of a plane's fields as a reader of an answer gives them.
KESTPlane::FieldsView viewOf(const KESTPlane::Fields& f)
{
    return KESTPlane::FieldsView { f.type, f.route, f.reg, f.callsign, f.squawk, f.fltno, f.lat, f.lon, f.altitude,
        f.heading, f.speed, f.mtime, f.dataType };
}

} // namespace

KESTPlane::KESTPlane(Passkey key)
    : KESTAnnotation(key)
{
}

// The texts are listed in the same order as in assignFields, adshex first. The two lists must stay
// in step, because texts are looked up by position.
KESTPlane::KESTPlane(Passkey key, const std::string& adshex, const FieldsView& fields)
    : KESTAnnotation(key)
    , m_dataType(fields.dataType)
    , m_numbers { fields.lat, fields.lon, fields.altitude, fields.heading, fields.speed, fields.mtime }
    , m_texts({ adshex, fields.type, fields.route, fields.reg, fields.callsign, fields.squawk, fields.fltno })
{
}

KESTPlane::KESTPlane(Passkey key, const std::string& adshex, Fields fields)
    : KESTPlane(key, adshex, viewOf(fields))
{
}

// Accepts an array of at least 13 elements with the right kind at each position; further elements
// are ignored. One wrong element refuses the whole report: an altitude sent as a string, for
// example, fails at index 6.
bool KESTPlane::isValidInfo(const Value& info)
{
    const auto& fields = info.elements();
    if (!info.isArray() || fields.size() < 13)
        return false;
    // Type, route, registration, callsign, squawk and flight number.
    for (size_t index : { 0, 1, 2, 3, 10, 12 }) {
        if (!fields[index].isString())
            return false;
    }
    // Latitude, longitude, altitude, heading, speed, mtime and data type.
    for (size_t index : { 4, 5, 6, 7, 8, 9, 11 }) {
        if (!isNumberValue(fields[index]))
            return false;
    }
    return true;
}

// Answers null when the array is refused, so a caller must check before using the plane.
Ref<KESTPlane> KESTPlane::initWithAdshexAndInfo(const std::string& adshex, const Value& info)
{
    auto fields = fieldsFromInfo(info);
    if (!fields)
        return nullptr;
    return initWithAdshexAndFields(adshex, std::move(*fields));
}

// Under the address sanitizer planes are asked of the heap, whose quarantine keeps a freed plane's
// memory from the next plane for a while: the pool hands a freed block to the next plane at once,
// so a stale pointer would quietly read the new plane's fields rather than be reported.
#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> KESTPlane::s_pooled { false };
#else
std::atomic<bool> KESTPlane::s_pooled { true };
#endif

// Reads the setting and the clock once, so that every plane of a batch is placed by the same rule
// and for the same moment.
KESTPlane::Reckoning KESTPlane::Reckoning::now()
{
    return Reckoning { KESTSettingsManager::sharedInstance()->movePlanes(),
        KESTPlaneServices::shared()->serviceUTCTime() };
}

Ref<KESTPlane> KESTPlane::initWithAdshexAndFields(const std::string& adshex, Fields fields)
{
    return initWithAdshexAndFields(adshex, std::move(fields), Reckoning::now());
}

Ref<KESTPlane> KESTPlane::initWithAdshexAndFields(const std::string& adshex, Fields fields, const Reckoning& reckoning)
{
    NewPlanes batch(reckoning);
    auto plane = batch.make(adshex, std::move(fields));
    // add places a group by itself only when it is full; this call places the single plane made
    // here.
    batch.place();
    return plane;
}

// The list holds raw pointers, so whoever calls make must keep the returned reference until the
// group is placed. Placing a full group empties the list, which keeps the index inside the fixed
// arrays.
void KESTPlane::NewPlanes::add(KESTPlane* plane)
{
    m_planes[m_count++] = plane;
    if (m_count == kGroup)
        place();
}

// A new plane is not on the map yet (its flag starts off: setting it again here was a locked
// exchange on every plane of a first answer). Nobody else holds it before it is handed out: it is
// made with its fields, without taking its locks, and takes its position at once rather than
// through a step on the main thread.
Ref<KESTPlane> KESTPlane::NewPlanes::make(const std::string& adshex, Fields fields)
{
    auto plane = allocate(adshex, std::move(fields));
    add(plane.get());
    return plane;
}

Ref<KESTPlane> KESTPlane::NewPlanes::make(const std::string& adshex, const FieldsView& fields)
{
    auto plane = allocate(adshex, fields);
    add(plane.get());
    return plane;
}

// Gives each listed plane its position: an estimate for the batch's moment when planes are moved,
// else the reported latitude and longitude. Fields are read and positions written without m_lock,
// so a plane must not be shared with another thread before its group is placed.
void KESTPlane::NewPlanes::place()
{
    KESTLocation positions[kGroup];
    if (m_reckoning.movePlanes) {
        KESTPlaneReport reports[kGroup];
        for (size_t index = 0; index < m_count; ++index)
            reports[index] = reportOf(m_planes[index]->fieldsView());
        KESTPlaneEstimates(reports, m_count, true, m_reckoning.serviceUTCTime, kMaximumExtrapolation, positions);
    } else {
        for (size_t index = 0; index < m_count; ++index)
            positions[index] = KESTLocation { m_planes[index]->m_numbers.lat, m_planes[index]->m_numbers.lon };
    }
    for (size_t index = 0; index < m_count; ++index) {
        KESTPlane* plane = m_planes[index];
        // Written directly, since setThreadedCoordinate would take the lock.
        plane->m_threadedCoordinate = positions[index];
        plane->placeUnshared(positions[index], mapPointForCoordinate(positions[index]));
    }
    // The next group starts at index 0 again, and a second call finds nothing to place.
    m_count = 0;
}

// Writes the fields at the positions where fieldsFromInfo reads them, so an array made here can be
// read back. A change to one order must be made in the other. The fields come from one locked
// copy, so the array never mixes two reports.
Value KESTPlane::infoArray() const
{
    Fields f = fields();
    return Value::array(
        { Value(f.type), Value(f.route), Value(f.reg), Value(f.callsign), Value(f.lat), Value(f.lon), Value(f.altitude),
            Value(f.heading), Value(f.speed), Value(f.mtime), Value(f.squawk), Value(f.dataType), Value(f.fltno) });
}

// Goes through the info array and then works out a position of its own from the copied report. The
// position is set immediately, so the copy does not wait for the main queue to be placed.
Ref<KESTPlane> KESTPlane::copy() const
{
    auto plane = allocate();
    plane->updateInfo(infoArray());
    plane->updateLocationImmediately();
    return plane;
}

std::optional<KESTPlane::Fields> KESTPlane::fieldsFromInfo(const Value& info)
{
    // The reads below index the elements without checking, so a short or mistyped array has to be
    // turned away first.
    if (!isValidInfo(info))
        return std::nullopt;
    const auto& e = info.elements();
    Fields f;
    f.type = e[0].string();
    f.route = e[1].string();
    f.reg = e[2].string();
    f.callsign = e[3].string();
    f.lat = e[4].doubleValue();
    f.lon = e[5].doubleValue();
    f.altitude = e[6].doubleValue();
    f.heading = e[7].doubleValue();
    f.speed = e[8].doubleValue();
    f.mtime = e[9].doubleValue();
    f.squawk = e[10].string();
    f.dataType = e[11].intValue();
    f.fltno = e[12].string();
    return f;
}

// An array that fails the check is ignored, and the plane keeps its last good fields.
void KESTPlane::updateInfo(const Value& info)
{
    if (auto f = fieldsFromInfo(info))
        updateFields(*f);
}

void KESTPlane::updateFields(const Fields& fields)
{
    std::lock_guard guard(m_lock);
    assignFields(viewOf(fields));
}

void KESTPlane::updateFields(const FieldsView& fields)
{
    std::lock_guard guard(m_lock);
    assignFields(fields);
}

// Must be called with m_lock held, as both updateFields do. It changes the report only: neither
// the position nor the map point moves until updateLocation runs.
void KESTPlane::assignFields(const FieldsView& fields)
{
    using Texts = KESTPlaneTexts;
    // The whole set of texts is assigned at once, so the plane's own adshex is put back in with
    // the new ones; a report does not carry it.
    const Texts::Views texts { m_texts[Texts::Adshex], fields.type, fields.route, fields.reg, fields.callsign,
        fields.squawk, fields.fltno };
    // The texts are rewritten only when one of them differs, so a report that changes just the
    // position leaves them alone. The first difference is enough, as assign takes the full set.
    // The loop starts after Adshex, which is the plane's own and cannot differ.
    for (uint8_t text = Texts::Type; text < Texts::Count; ++text) {
        if (!KESTShortTextsEqual(m_texts[Texts::Text(text)], texts[text])) {
            m_texts.assign(texts);
            break;
        }
    }
    m_numbers = Numbers { fields.lat, fields.lon, fields.altitude, fields.heading, fields.speed, fields.mtime };
    m_dataType = fields.dataType;
}

// Takes no lock: the caller must hold m_lock or be the only one with the plane. The texts are not
// copied, so the view must not be used once the lock is let go; fields() gives copies to keep.
KESTPlane::FieldsView KESTPlane::fieldsView() const
{
    using Texts = KESTPlaneTexts;
    return FieldsView { m_texts[Texts::Type], m_texts[Texts::Route], m_texts[Texts::Reg], m_texts[Texts::Callsign],
        m_texts[Texts::Squawk], m_texts[Texts::Fltno], m_numbers.lat, m_numbers.lon, m_numbers.altitude,
        m_numbers.heading, m_numbers.speed, m_numbers.mtime, m_dataType };
}

KESTPlane::Fields KESTPlane::FieldsView::fields() const
{
    return Fields { std::string(type), std::string(route), std::string(reg), std::string(callsign), std::string(squawk),
        std::string(fltno), lat, lon, altitude, heading, speed, mtime, dataType };
}

KESTPlane::Fields KESTPlane::fields() const
{
    std::lock_guard guard(m_lock);
    // The copies are complete before the guard goes out of scope.
    return fieldsView().fields();
}

KESTLocation KESTPlane::estimateCoordWithClamping(bool clamping) const
{
    // Only the numbers are read under the lock: the texts are not needed here, and copying them
    // added to the work of moving every plane on.
    return estimateFromReport(withFields(reportOf), clamping, KESTPlaneServices::shared()->serviceUTCTime());
}

namespace {

// The planes waiting for their main-queue step. One block takes every plane listed by the time it
// runs, so the first answer's hundred thousand new planes cost one block rather than one each.
struct PendingSteps {
    std::mutex lock;
    // Weak references, so waiting here does not keep a removed plane alive.
    std::vector<Weak<KESTPlane>> planes;
};

// The local static is made at the first call, and once only, even when several threads arrive
// together.
PendingSteps& pendingSteps()
{
    static LivesUntilExit<PendingSteps> s_pending;
    return *s_pending;
}

void stepOnTheMainQueue(Weak<KESTPlane> plane)
{
    auto& pending = pendingSteps();
    {
        std::lock_guard guard(pending.lock);
        pending.planes.push_back(std::move(plane));
        // More than one entry means the list was not empty, so a block is queued that has yet to
        // take it. Of three planes listed in a row, the first makes the size 1 and queues the
        // block; the others see 2 and 3 and return. A plane listed after the swap below sees 1
        // again and queues a new block.
        if (pending.planes.size() > 1)
            return; // the block already queued takes it
    }
    dispatch_async(dispatch_get_main_queue(), [] {
        std::vector<Weak<KESTPlane>> planes;
        {
            auto& pending = pendingSteps();
            std::lock_guard guard(pending.lock);
            // The list is emptied under the lock but worked through without it, so other threads
            // can go on listing planes, and anything setCoordinate sets off can list one without
            // waiting for itself.
            planes.swap(pending.planes);
        }
        for (const auto& weak : planes) {
            // A plane listed twice is simply given the same latest position again.
            if (auto plane = weak.lock())
                plane->setCoordinate(plane->threadedCoordinate());
        }
    });
}

} // namespace

// Works out the position and publishes it in two stages: the threaded coordinate and map point
// here, on the calling thread, then `coordinate`. The queued path calls shared_from_this, so the
// plane must be owned by a shared pointer.
void KESTPlane::updateLocation(bool immediately)
{
    KESTLocation position;
    if (KESTSettingsManager::sharedInstance()->movePlanes()) {
        position = estimateCoordWithClamping(true);
    } else {
        position = withFields([](const FieldsView& f) { return KESTLocation { f.lat, f.lon }; });
    }
    // Stored before the main-queue step is listed, because that step reads it.
    setThreadedCoordinate(position);
    setMapPoint(mapPointForCoordinate(position));
    // The map already shows this position, so no step is needed.
    if (position == coordinate())
        return;
    if (immediately) {
        setCoordinate(position);
        return;
    }
    // The map follows `coordinate` on the main thread: the step there takes whatever the
    // latest computed position is when it runs, and does nothing once the plane is gone.
    stepOnTheMainQueue(std::static_pointer_cast<KESTPlane>(shared_from_this()));
}

// The first run of two or three letters in the callsign, in either case, else its first two
// characters: "ABC123" gives "ABC", "N123AB" gives "AB" and "1234" gives "12". The answer is kept
// in the extras, which exist only once something needs storing there.
std::optional<std::string> KESTPlane::airlineICAO()
{
    std::string text;
    {
        std::lock_guard guard(m_lock);
        if (m_extras && m_extras->airlineICAO)
            return m_extras->airlineICAO;
        text = std::string(m_texts[KESTPlaneTexts::Callsign]);
    }
    // The expression runs without the lock: readers of the fields on other threads need not wait
    // for it. Two threads asking at once work out the same code from the same callsign, unless the
    // callsign changes in between; the first one stored is kept.
    switch (NSString::length(text)) {
    // Short callsigns are padded with zeros to three characters, so the fallback below always has
    // two to take. An empty one becomes "000" and gives "00"; "7" becomes "007" and also gives
    // "00".
    case 0:
        text = "000";
        break;
    case 1:
        text = "00" + text;
        break;
    case 2:
        text = "0" + text;
        break;
    default:
        break;
    }
    // Compiled once and shared by all planes.
    static const Ref<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(
        "[A-Z]{2,3}+", NSRegularExpression::NSRegularExpressionCaseInsensitive);
    // Without an expression the result counts as no match, and the two-character fallback applies.
    NSRange match = expression ? expression->rangeOfFirstMatchInString(text) : NSRange { NSNotFound, 0 };
    std::string code = match.location != static_cast<NSUInteger>(NSNotFound) ? NSString::substringWithRange(text, match)
                                                                             : NSString::substringToIndex(text, 2);
    std::lock_guard guard(m_lock);
    // Both are tested again because the lock was let go during the match, and another thread may
    // have filled them.
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    if (!m_extras->airlineICAO)
        m_extras->airlineICAO = std::move(code);
    return m_extras->airlineICAO;
}

// Goes through a number so that the result has at least four digits: "21" becomes "0021", and
// "0021" stays as it is.
std::string KESTPlane::paddedSquawk() const
{
    return NSString::stringWithFormat("%04d", Value(squawk()).intValue());
}

// The heading as seen on the turned map, rounded to a step of ten degrees. With heading 10 and
// bearing 30 the difference is -20, which becomes 340. Both angles lose their fraction first, so a
// bearing below one degree counts as none.
int32_t KESTPlane::clampedHeading() const
{
    auto bearing = static_cast<int32_t>(KESTPlaneServices::shared()->mapBearing());
    auto h = static_cast<int32_t>(heading());
    int32_t r = h;
    if (bearing != 0) {
        int32_t x = h - bearing;
        // The remainder keeps the sign of x, so a negative difference needs a full turn added.
        r = x % 360;
        if (x < 0)
            r += 360;
    }
    // Heading 47 gives 50 and 356 gives 360, so both 0 and 360 can come out for north. The clamp
    // matters when the bearing is zero, as the heading is then not reduced: 400 ends as 360.
    auto step = static_cast<int32_t>(std::lround(r / 10.0)) * 10;
    return std::clamp(step, 0, 360);
}

// Compares the step last drawn by annotationImage with the present one. With the map at bearing 0
// and 50 drawn, a heading of 52 needs no new image, while 56 rounds to 60 and does. Turning the
// map can ask for a redraw too; a change of colour or type does not.
bool KESTPlane::requiresRedraw()
{
    return lastRenderedHeading() != clampedHeading();
}

// Answers family, colour and heading step, in that order; annotationImage reads them by position.
Value KESTPlane::annotationData() const
{
    auto settings = KESTSettingsManager::sharedInstance();
    Fields f = fields();
    const char* colour = "R";
    switch (settings->planeColor()) {
    case 1:
        colour = "Y";
        break;
    case 2:
        colour = "B";
        break;
    case 3:
        colour = "W";
        break;
    default:
        break;
    }
    // Comes after the switch so that this data type overrides the colour chosen in the settings.
    if (f.dataType == 1)
        colour = "O";

    std::string fallback = settings->markerDebug() ? "VOLCANO" : "B737";
    std::string family = fallback;
    // The full type is looked up first, then its first three characters: "B738", then "B73". A
    // shorter type has no such prefix and keeps the fallback, as does one that neither lookup
    // knows.
    if (NSString::length(f.type) >= 3) {
        auto services = KESTPlaneServices::shared();
        if (auto full = services->fullLookupFamily(f.type))
            family = *full;
        else if (auto partial = services->partialLookupFamily(NSString::substringToIndex(f.type, 3)))
            family = *partial;
    }
    return Value::array({ Value(family), Value(colour), Value(clampedHeading()) });
}

Ref<UIImage> KESTPlane::annotationImage()
{
    // Called before the lock is taken: it reads the fields under the same lock, which is not
    // recursive, and would otherwise wait for itself.
    Value data = annotationData();
    int32_t rotation;
    {
        std::lock_guard guard(m_lock);
        // Remembers the heading being drawn, which is what requiresRedraw compares against.
        if (data.count() == 3)
            m_lastRenderedHeading = data[2].intValue();
        rotation = m_lastRenderedHeading;
    }
    auto services = KESTPlaneServices::shared();
    // This data type has a fixed image and no colour, whatever family was found; the rotation
    // still applies.
    if (dataType() == 99)
        return services->rotatedImageNamed("SANTA", rotation, std::nullopt);
    return services->rotatedImageNamed(data[0].string(), rotation, data[1].string());
}

// The flight number, or the callsign when there is none, followed by the registration. All three
// are copied under one lock, so the title does not mix two reports.
std::string KESTPlane::title()
{
    struct Texts {
        std::string fltno, callsign, reg;
    };
    Texts f = withFields([](const FieldsView& fields) {
        return Texts { std::string(fields.fltno), std::string(fields.callsign), std::string(fields.reg) };
    });
    return NSString::stringWithFormat("%@ %@", f.fltno.empty() ? f.callsign : f.fltno, f.reg);
}

std::string KESTPlane::subtitle()
{
    struct Texts {
        std::string route;
        double altitude, speed;
    };
    Texts f = withFields([](const FieldsView& fields) {
        return Texts { std::string(fields.route), fields.altitude, fields.speed };
    });
    auto flights = KESTFlightDataManager::sharedInstance();
    // A formatter may answer nothing. An empty Value then takes its place, so the arguments still
    // line up with the three placeholders.
    auto optionalText = [](const std::optional<std::string>& text) { return text ? Value(*text) : Value(); };
    return NSString::stringWithFormat("%@ %@ %@", f.route, optionalText(flights->formattedAltitudeWithFeet(f.altitude)),
        optionalText(flights->formattedSpeedWithKnots(f.speed)));
}

void KESTPlane::updateFlightPath()
{
    auto settings = KESTSettingsManager::sharedInstance();
    if (!settings->showFlightPaths())
        return;
    // When planes are moved between reports the path is asked for without a time; when they stay
    // where they were reported, the report's mtime goes with the request.
    Value timestamp = settings->movePlanes() ? Value() : Value(mtime());
    KESTPlaneServices::shared()->performFlightPathFetch(adshex(), timestamp);
}

// Draws a text in a dark capsule or an image in a light box, centred on the width of `rect`; its x
// origin is not used. Other content, or no current graphics context, draws nothing.
void KESTPlane::drawLabelWithContentInRect(const Value& content, CGRect rect) const
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGFloat width = rect.size.width;
    if (content.isString()) {
        auto font = UIFont::systemFontOfSize(10);
        Value attributes = Value::dictionary({ { NSFontAttributeName, Value(font) } });
        // A text longer than any callsign or registration (the feed may send anything) is cut
        // with an ellipsis, so one label cannot cover the map.
        CGFloat w
            = std::min(NSString_Drawing::sizeWithAttributes(content.string(), attributes).width, kLabelTextMaxWidth);
        // The capsule leaves five points on each side of the text. In a width of 50, a text 30
        // wide gives a capsule 40 wide at x 5 with the text at x 10. At the limit of 100 the
        // capsule is 110 wide at x -30, reaching past both edges.
        CGRect capsule = CGRectMake(std::ceil(width * 0.5f - (w + 10) * 0.5f), rect.origin.y, std::ceil(w + 10), 12);
        CGContextSetFillColorWithColor(context, UIColor::colorWithWhiteAlpha(0, 0.5f)->CGColor());
        CGContextAddPath(context, CGPathCreateWithRoundedRect(capsule, 12, 12, nullptr));
        CGContextFillPath(context);
        auto paragraph = NSParagraphStyle::mutableParagraphStyle();
        // Needed because the text rectangle below is no wider than the capped width.
        paragraph->setLineBreakMode(NSLineBreakByTruncatingTail);
        Value textAttributes = Value::dictionary(
            { { NSFontAttributeName, Value(font) }, { NSForegroundColorAttributeName, Value(UIColor::whiteColor()) },
                { NSParagraphStyleAttributeName, Value(paragraph) } });
        NSString_Drawing::drawInRect(content.string(),
            CGRectMake(std::ceil(width * 0.5f - w * 0.5f), rect.origin.y, std::ceil(w), 12), textAttributes);
        return;
    }
    auto image = content.objectAs<UIImage>();
    if (!image)
        return;
    CGSize size = image->size();
    // An image this small counts as empty, so no bare box is drawn for it.
    if (size.width <= 2 || size.height <= 2)
        return;
    // Five points of margin on each side, from the top edge down. An image of 20 by 12 in a width
    // of 50 gets a box of 30 by 22 at x 10, and is drawn at 15, 5.
    CGFloat boxWidth = std::ceil(size.width + 10);
    CGFloat boxHeight = std::ceil(size.height + 10);
    CGRect box = CGRectMake(std::ceil(width * 0.5f - boxWidth * 0.5f), 0, boxWidth, boxHeight);
    CGContextSetFillColorWithColor(context, UIColor::colorWithWhiteAlpha(1, 0.75f)->CGColor());
    CGContextAddPath(context, CGPathCreateWithRoundedRect(box, 5, 5, nullptr));
    CGContextFillPath(context);
    image->drawAtPoint(
        CGPointMake(std::ceil(width * 0.5f - size.width * 0.5f), std::ceil(boxHeight * 0.5f - size.height * 0.5f)));
}

int32_t KESTPlane::lastRenderedHeading() const
{
    std::lock_guard guard(m_lock);
    return m_lastRenderedHeading;
}

// Each accessor locks for its one field. Two getters called in turn may therefore read different
// reports; use fields() or withFields when values must belong together.
#define VX_PLANE_TEXT_FIELD(getter, setter, text)                                                                      \
    std::string KESTPlane::getter() const                                                                              \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        return std::string(m_texts[KESTPlaneTexts::text]);                                                             \
    }                                                                                                                  \
    void KESTPlane::setter(std::string v)                                                                              \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        m_texts.set(KESTPlaneTexts::text, v);                                                                          \
    }

VX_PLANE_TEXT_FIELD(adshex, setAdshex, Adshex)
VX_PLANE_TEXT_FIELD(reg, setReg, Reg)
VX_PLANE_TEXT_FIELD(fltno, setFltno, Fltno)
VX_PLANE_TEXT_FIELD(type, setType, Type)
VX_PLANE_TEXT_FIELD(route, setRoute, Route)
VX_PLANE_TEXT_FIELD(squawk, setSquawk, Squawk)
VX_PLANE_TEXT_FIELD(callsign, setCallsign, Callsign)
#undef VX_PLANE_TEXT_FIELD

#define VX_PLANE_NUMBER_FIELD(type, getter, setter, member)                                                            \
    type KESTPlane::getter() const                                                                                     \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        return member;                                                                                                 \
    }                                                                                                                  \
    void KESTPlane::setter(type v)                                                                                     \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        member = v;                                                                                                    \
    }

VX_PLANE_NUMBER_FIELD(int32_t, dataType, setDataType, m_dataType)
VX_PLANE_NUMBER_FIELD(double, lat, setLat, m_numbers.lat)
VX_PLANE_NUMBER_FIELD(double, lon, setLon, m_numbers.lon)
VX_PLANE_NUMBER_FIELD(double, altitude, setAltitude, m_numbers.altitude)
VX_PLANE_NUMBER_FIELD(double, heading, setHeading, m_numbers.heading)
VX_PLANE_NUMBER_FIELD(double, speed, setSpeed, m_numbers.speed)
VX_PLANE_NUMBER_FIELD(double, mtime, setMtime, m_numbers.mtime)
#undef VX_PLANE_NUMBER_FIELD

std::optional<std::string> KESTPlane::searchCodeshare() const
{
    std::lock_guard guard(m_lock);
    return m_extras ? m_extras->searchCodeshare : std::nullopt;
}

void KESTPlane::setSearchCodeshare(std::optional<std::string> v)
{
    std::lock_guard guard(m_lock);
    // Clearing a value that was never set must not allocate the extras.
    if (!m_extras && !v)
        return;
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    m_extras->searchCodeshare = std::move(v);
}

KESTLocation KESTPlane::threadedCoordinate() const
{
    std::lock_guard guard(m_lock);
    return m_threadedCoordinate;
}

void KESTPlane::setThreadedCoordinate(const KESTLocation& v)
{
    // The two halves of the position change together under the lock, so the main-queue step cannot
    // read a new latitude with an old longitude.
    std::lock_guard guard(m_lock);
    m_threadedCoordinate = v;
}

// A new key must be added under the case for its own length, or it will not be found here.
Value KESTPlane::valueForKey(const std::string& key)
{
    // Each getter copies its one field under the lock, so a reader never sees a torn text.
    // A filter reads a few keys of every plane: the key's length picks the few names it can be,
    // which costs less than hashing it or comparing it with every name.
    switch (key.size()) {
    case 3:
        if (key == "reg")
            return Value(reg());
        if (key == "lat")
            return Value(lat());
        if (key == "lon")
            return Value(lon());
        break;
    case 4:
        if (key == "type")
            return Value(type());
        break;
    case 5:
        if (key == "fltno")
            return Value(fltno());
        if (key == "speed")
            return Value(speed());
        if (key == "route")
            return Value(route());
        if (key == "mtime")
            return Value(mtime());
        break;
    case 6:
        if (key == "adshex")
            return Value(adshex());
        if (key == "squawk")
            return Value(squawk());
        break;
    case 7:
        if (key == "heading")
            return Value(heading());
        break;
    case 8:
        if (key == "altitude")
            return Value(altitude());
        if (key == "callsign")
            return Value(callsign());
        if (key == "dataType")
            return Value(dataType());
        break;
    default:
        break;
    }
    // Reached by keys of other lengths and by those that share a length but match no name, such as
    // "title", which has five letters like "speed".
    return KESTAnnotation::valueForKey(key);
}
