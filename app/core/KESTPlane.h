#pragma once

#include "app/core/KESTAnnotation.h"
#include "app/core/KESTPlaneTexts.h"
#include "foundation/SharedBlockPool.h"
#include "graphics/CGGeometry.h"

#include <atomic>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// One live aircraft: the record the live feed creates and refreshes from the service's
// 13-field plane info array, and the annotation the map shows. It estimates where the plane is
// now (dead reckoning along the reported track on the WGS-84 ellipsoid), keeps a copy of that
// position readable from any thread, chooses its marker image and draws its label.
//
// Threads: the live feed's serial queue creates and refreshes planes; the main thread and
// background map work read them. The 13 fields sit behind one lock, the one that guards the
// position, and every getter copies out, so a reader never sees a torn text. `coordinate` is
// written on the main thread. The texts (the address and the report's six) are kept in one
// block of 64 bytes (KESTPlaneTexts) rather than a string each: a launch makes a hundred
// thousand planes at once, in memory the process never had.
class KESTPlane : public KESTAnnotation {
    VX_OBJECT(KESTPlane, KESTAnnotation)
public:
    // The 13 fields of a plane info array, converted as the plane keeps them.
    struct Fields {
        std::string type, route, reg, callsign, squawk, fltno;
        double lat { 0 }, lon { 0 }, altitude { 0 }, heading { 0 }, speed { 0 }, mtime { 0 };
        int32_t dataType { 0 };
        bool operator==(const Fields&) const = default;
    };
    // The same fields as a reader of an answer finds them, the texts pointing into the answer:
    // an update compares them with the plane's own and copies only the texts that changed.
    struct FieldsView {
        std::string_view type, route, reg, callsign, squawk, fltno;
        double lat { 0 }, lon { 0 }, altitude { 0 }, heading { 0 }, speed { 0 }, mtime { 0 };
        int32_t dataType { 0 };

        Fields fields() const;
    };

    explicit KESTPlane(Passkey);
    // A new plane with its address and fields, its texts made where they lie rather than made
    // empty and then assigned: an answer makes up to a hundred thousand.
    KESTPlane(Passkey, const std::string& adshex, const FieldsView& fields);
    KESTPlane(Passkey, const std::string& adshex, Fields fields);

    // True when the array has 13 fields of the kinds the plane reads: texts at 0-3, 10 and 12,
    // numbers at 4-9 and 11.
    static bool isValidInfo(const Value& info);

    // Nullptr for an info array that is not valid.
    static Ref<KESTPlane> initWithAdshexAndInfo(const std::string& adshex, const Value& info);
    static Ref<KESTPlane> initWithAdshexAndFields(const std::string& adshex, Fields fields);
    // Whether new planes are made in the planes' shared pool (the default) or asked of the heap
    // one by one; for a benchmark of the two ways. Planes already made keep their memory.
    static void setPlanesPooled(bool pooled) { s_pooled.store(pooled, std::memory_order_relaxed); }
    // What placing a new plane reads from the rest of the application: whether planes are moved
    // on from their reports, and the service's present. An answer's new planes are made with one
    // reading rather than one each.
    struct Reckoning {
        bool movePlanes { false };
        double serviceUTCTime { 0 };
        static Reckoning now();
    };
    static Ref<KESTPlane> initWithAdshexAndFields(const std::string& adshex, Fields fields, const Reckoning& reckoning);
    // Makes new planes and places them a group at a time, with one reading of the reckoning: one
    // answer makes up to a hundred thousand. A plane is placed by `place()`, which runs by itself
    // when a group is full and when the batch ends. Until it is placed, the caller keeps the plane
    // and hands it to no one.
    class NewPlanes {
    public:
        explicit NewPlanes(const Reckoning& reckoning)
            : m_reckoning(reckoning)
        {
        }
        ~NewPlanes() { place(); }
        NewPlanes(const NewPlanes&) = delete;
        NewPlanes& operator=(const NewPlanes&) = delete;

        Ref<KESTPlane> make(const std::string& adshex, Fields fields);
        Ref<KESTPlane> make(const std::string& adshex, const FieldsView& fields);
        void place();

    private:
        void add(KESTPlane* plane);

        // Planes whose fields are still in the cache when they are placed.
        static constexpr size_t kGroup = 16;
        Reckoning m_reckoning;
        KESTPlane* m_planes[kGroup];
        size_t m_count { 0 };
    };
    // The fields of a valid info array; nullopt for one that is not valid.
    static std::optional<Fields> fieldsFromInfo(const Value& info);
    // A snapshot: the 13 fields and freshly computed positions, no hex address, no cached
    // operator code, no search codeshare.
    Ref<KESTPlane> copy() const;

    // Copies the 13 fields; an array that is not valid changes nothing.
    void updateInfo(const Value& info) override;
    // Copies the fields into the plane's own, reusing its strings.
    void updateFields(const Fields& fields);
    // The same from an answer's fields, copying only the texts that changed (they seldom do).
    void updateFields(const FieldsView& fields);
    // Starts loading what updateFields writes, for a caller about to update many planes in turn:
    // the loads then overlap instead of each update waiting for its own.
    void prefetchForUpdate() const
    {
        __builtin_prefetch(&m_lock, 1);
        __builtin_prefetch(&m_numbers, 1);
        __builtin_prefetch(&m_texts, 1);
    }
    void updateLocation(bool immediately) override;
    bool requiresRedraw() override;
    Ref<UIImage> annotationImage() override;

    // Where the plane is now: moved on from its report along its track by the report's age on
    // the service's clock, 5 s beyond the present. The age counts from 0 (a report stamped
    // ahead of the reckoned present stays where it was reported) up to
    // kMaximumExtrapolation, so a stale report or a clock far off never sends a plane far away.
    KESTLocation estimateCoordWithClamping(bool clamping) const;
    static constexpr double kMaximumExtrapolation = 300;

    // Worked out from the fields each time they are asked for.
    std::string title() override;
    std::string subtitle() override;
    // Title and subtitle follow the fields by themselves: nothing is left to bring up to date.
    void updateTitleAndSubtitle() { }
    void updateFlightPath();
    std::optional<std::string> airlineICAO();
    std::string paddedSquawk() const;
    int32_t clampedHeading() const;
    // [family, colour letter, clampedHeading].
    Value annotationData() const;
    // Content: a text, an image (as an object) or nil; draws into the current context.
    void drawLabelWithContentInRect(const Value& content, CGRect rect) const;

    int32_t lastRenderedHeading() const;
    std::string adshex() const;
    void setAdshex(std::string v);
    std::string reg() const;
    void setReg(std::string v);
    std::string fltno() const;
    void setFltno(std::string v);
    std::string type() const;
    void setType(std::string v);
    std::string route() const;
    void setRoute(std::string v);
    std::string squawk() const;
    void setSquawk(std::string v);
    std::string callsign() const;
    void setCallsign(std::string v);
    std::optional<std::string> searchCodeshare() const;
    void setSearchCodeshare(std::optional<std::string> v);
    int32_t dataType() const;
    void setDataType(int32_t v);
    double lat() const;
    void setLat(double v);
    double lon() const;
    void setLon(double v);
    double altitude() const;
    void setAltitude(double v);
    double heading() const;
    void setHeading(double v);
    double speed() const;
    void setSpeed(double v);
    double mtime() const;
    void setMtime(double v);
    KESTLocation threadedCoordinate() const;
    void setThreadedCoordinate(const KESTLocation& v);

    Fields fields() const;
    // Calls `reader` with the plane's fields (a `const FieldsView&`, its texts pointing into the
    // plane and valid only during the call) under its lock and answers what it answers: one lock
    // and no copy for a reader of several fields, such as a filter run over every plane.
    // `reader` must not call back into the plane.
    template <typename Reader> decltype(auto) withFields(Reader&& reader) const
    {
        std::lock_guard guard(m_lock);
        const FieldsView view = fieldsView();
        return reader(view);
    }

    // Key-value reads of the fields that predicates over planes name (the saved filters and
    // searches): the texts adshex, reg, fltno, type, route, squawk, callsign and the numbers
    // lat, lon, altitude, heading, speed, mtime, dataType. Any thread.
    Value valueForKey(const std::string& key) override;

private:
    // A new plane, made in the planes' shared pool (SharedBlockPool::shared()): a poll's planes are
    // made and freed on whichever pool thread runs it, and the pool hands a plane freed on one
    // thread to the next plane made on any. With the pool off (setPlanesPooled(false), for a
    // benchmark of the plain way) its memory is asked of the heap like any object's.
    template <typename... Args> static Ref<KESTPlane> allocate(Args&&... args)
    {
        if (!s_pooled.load(std::memory_order_relaxed))
            return std::make_shared<KESTPlane>(Passkey {}, std::forward<Args>(args)...);
        return std::allocate_shared<KESTPlane>(std::pmr::polymorphic_allocator<KESTPlane>(&SharedBlockPool::shared()),
            Passkey {}, std::forward<Args>(args)...);
    }
    static std::atomic<bool> s_pooled;
    Value infoArray() const;
    // Sets the fields from an answer's, copying the texts only when one changed; the caller holds
    // the lock or is the plane's only holder.
    void assignFields(const FieldsView& fields);
    // The fields as they are; the caller holds the lock or is the plane's only holder.
    FieldsView fieldsView() const;

    // The fields below are guarded by the annotation's lock (`m_lock`), which also guards the
    // position: a lock that parks its waiters; nothing slow is done while it is held.
    int32_t m_lastRenderedHeading { -999 };
    // The report's numbers (beside the heading above, the data type fills the room it leaves);
    // its texts are in m_texts.
    int32_t m_dataType { 0 };
    struct Numbers {
        double lat { 0 }, lon { 0 }, altitude { 0 }, heading { 0 }, speed { 0 }, mtime { 0 };
    };
    Numbers m_numbers;
    KESTPlaneTexts m_texts;
    // What few planes ever hold (the operator code is worked out for the planes drawn, a
    // codeshare set for a search's planes), made on first use so the rest do not carry it.
    struct Extras {
        std::optional<std::string> airlineICAO;
        std::optional<std::string> searchCodeshare;
    };
    std::unique_ptr<Extras> m_extras; // guarded by m_lock
    KESTLocation m_threadedCoordinate;
};
