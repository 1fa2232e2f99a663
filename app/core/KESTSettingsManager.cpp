/*
 * Loads the user's settings from the defaults store into typed properties and writes changes back,
 * driven by one table that pairs each key with its kind, setter and load default. sharedInstance
 * builds the manager through init, which runs loadSettings, then applyIdleTimer and setupMeasures.
 * Later changes enter by setValueForSetting, which finds the setter in the same table. A setting
 * added to the table is therefore both loaded and updated without further code here. The idle
 * timer choice and its hook are shared by all managers, outside any instance.
 */
#include "app/core/KESTSettingsManager.h"

#include "foundation/Locked.h"
#include "foundation/NSLocale.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/ThreadChecks.h"

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

enum class SettingKind { Integer, Boolean, Double, Text };

// One stored setting: its key, how its value is read, the property it fills and, for the keys
// loadSettings reads directly, the value used when the store holds nothing.
struct SettingField {
    const char* key;
    SettingKind kind;
    // A plain function pointer, so the table's lambdas may capture nothing and are handed the
    // manager to fill.
    void (*apply)(KESTSettingsManager&, const Value&);
    // An empty optional makes loadSettings skip the field, whereas an optional holding a nil
    // Value, as kBookmarkuuid has, is still applied and leaves the property without text.
    std::optional<Value> loadDefault;
};

// Nil and any value that is not a string give nullopt, which clears the text property instead of
// storing a converted text.
std::optional<std::string> textOf(const Value& value)
{
    if (value.isString())
        return value.string();
    return std::nullopt;
}

// In the order the store is read at load; the unit keys come last and are read by setupMeasures.
const std::vector<SettingField>& settingFields()
{
    using M = KESTSettingsManager;
    using K = SettingKind;
    static const std::vector<SettingField> fields {
        { "kMapType", K::Integer, [](M& m, const Value& v) { m.setMapType(v.intValue()); }, Value(0) },
        { "kPlaneColour", K::Integer, [](M& m, const Value& v) { m.setPlaneColor(v.intValue()); }, Value(0) },
        { "kMovePlanes", K::Boolean, [](M& m, const Value& v) { m.setMovePlanes(v.boolValue()); }, Value(true) },
        { "kShowFlightPaths", K::Boolean, [](M& m, const Value& v) { m.setShowFlightPaths(v.boolValue()); },
            Value(true) },
        { "kShowPlaneLabels", K::Boolean, [](M& m, const Value& v) { m.setShowPlaneLabels(v.boolValue()); },
            Value(true) },
        { "kShowAirports", K::Boolean, [](M& m, const Value& v) { m.setShowAirports(v.boolValue()); }, Value(true) },
        { "kFAAData", K::Integer, [](M& m, const Value& v) { m.setFaaData(v.intValue()); }, Value(1) },
        { "kICAOType", K::Integer, [](M& m, const Value& v) { m.setIcaoType(v.intValue()); }, Value(1) },
        { "kHomeSet", K::Boolean, [](M& m, const Value& v) { m.setIsHomeSet(v.boolValue()); }, Value(false) },
        { "kBookmarkLat", K::Double, [](M& m, const Value& v) { m.setBookmarkLat(v.doubleValue()); }, Value(0.0) },
        { "kBookmarkLon", K::Double, [](M& m, const Value& v) { m.setBookmarkLon(v.doubleValue()); }, Value(0.0) },
        { "kBookmarkLatSpan", K::Double, [](M& m, const Value& v) { m.setBookmarkLatSpan(v.doubleValue()); },
            Value(0.0) },
        { "kBookmarkLonSpan", K::Double, [](M& m, const Value& v) { m.setBookmarkLonSpan(v.doubleValue()); },
            Value(0.0) },
        { "kBookmarkuuid", K::Text, [](M& m, const Value& v) { m.setBookmarkuuid(textOf(v)); }, Value() },
        { "kScreenSleep", K::Boolean, [](M& m, const Value& v) { m.setScreenSleep(v.boolValue()); }, Value(true) },
        { "kFollowPlane", K::Boolean, [](M& m, const Value& v) { m.setFollowPlane(v.boolValue()); }, Value(false) },
        { "kPlaneLabelContent", K::Integer, [](M& m, const Value& v) { m.setPlaneLabelContent(v.intValue()); },
            Value(3) },
        { "kARRange", K::Integer, [](M& m, const Value& v) { m.setArRange(v.intValue()); }, Value(2) },
        { "kMarkerDebug", K::Boolean, [](M& m, const Value& v) { m.setMarkerDebug(v.boolValue()); }, Value(false) },
        { "kHasShownIntroView", K::Boolean, [](M& m, const Value& v) { m.setHasShownIntroView(v.boolValue()); },
            Value(false) },
        { "kSpeedUnit", K::Integer, [](M& m, const Value& v) { m.setSpeedUnit(v.intValue()); }, std::nullopt },
        { "kAltitudeUnit", K::Integer, [](M& m, const Value& v) { m.setAltitudeUnit(v.intValue()); }, std::nullopt },
        { "kDistanceUnit", K::Integer, [](M& m, const Value& v) { m.setDistanceUnit(v.intValue()); }, std::nullopt },
    };
    return fields;
}

// Reads the key through the getter for its kind, so the setter is given a value of the type it
// expects. Text goes through objectForKey, and a stored object of another type counts as nil.
Value readStored(const NSUserDefaults& defaults, const std::string& key, SettingKind kind)
{
    switch (kind) {
    case SettingKind::Integer:
        return Value(defaults.integerForKey(key));
    case SettingKind::Boolean:
        return Value(defaults.boolForKey(key));
    case SettingKind::Double:
        return Value(defaults.doubleForKey(key));
    case SettingKind::Text: {
        Value stored = defaults.objectForKey(key);
        return stored.isString() ? stored : Value();
    }
    }
    return Value();
}

Locked<KESTSettingsManager::IdleTimerHook> s_idleTimerHook;
std::atomic<bool> s_idleTimerDisabled { false };

// Guards the shared reference below, both when it is made and when it is dropped.
std::mutex s_sharedSettingsLock;
Ref<KESTSettingsManager> s_sharedSettings;

} // namespace

KESTSettingsManager::KESTSettingsManager(Passkey key)
    : NSObject(key)
{
}

Ref<KESTSettingsManager> KESTSettingsManager::sharedInstance()
{
    // The lock is held while init loads the settings, so two first callers cannot build two
    // managers. The idle timer hook runs inside that load and must not call sharedInstance, since
    // this mutex is not recursive.
    std::lock_guard guard(s_sharedSettingsLock);
    if (!s_sharedSettings)
        s_sharedSettings = init();
    return s_sharedSettings;
}

void KESTSettingsManager::resetSharedInstanceForTesting()
{
    std::lock_guard guard(s_sharedSettingsLock);
    s_sharedSettings = nullptr;
}

void KESTSettingsManager::setIdleTimerHook(IdleTimerHook hook)
{
    // Setting a hook does not call it. It first hears of the choice at the next load or change of
    // kScreenSleep; until then isIdleTimerDisabled gives the current one.
    s_idleTimerHook.set(std::move(hook));
}

bool KESTSettingsManager::isIdleTimerDisabled()
{
    return s_idleTimerDisabled;
}

Ref<KESTSettingsManager> KESTSettingsManager::init()
{
    auto manager = make<KESTSettingsManager>();
    // The store must be in place before loadSettings, which reads through it.
    manager->m_userDefaults = NSUserDefaults::standardUserDefaults();
    manager->loadSettings();
    return manager;
}

void KESTSettingsManager::loadSettings()
{
    // The stored provider is never read back: every launch starts on the platform's own map.
    m_mapProvider = 0;
    for (const auto& field : settingFields()) {
        if (!field.loadDefault)
            continue;
        // The object is looked up first because the typed getters cannot tell a missing key from a
        // stored zero or false. With nothing stored, kMovePlanes would otherwise load as false
        // rather than its default of true.
        Value stored = m_userDefaults->objectForKey(field.key);
        field.apply(*this, stored ? readStored(*m_userDefaults, field.key, field.kind) : *field.loadDefault);
    }
    // Follows the loop because it reads the screen sleep property that the loop has just filled.
    applyIdleTimer();
    setupMeasures();
}

// Chooses the three units key by key: a stored value wins, otherwise the region decides. With
// nothing stored, "DE" gives speed 2, altitude 1 and distance 1, while a region outside the list
// gives 0 for all three.
void KESTSettingsManager::setupMeasures()
{
    static constexpr std::array<std::string_view, 10> metricRegions { "AU", "CA", "NZ", "NL", "DE", "FR", "ES", "150",
        "IT", "SE" };
    std::string region = NSLocale::currentLocale()->countryCode();
    bool metric = false;
    for (auto code : metricRegions)
        metric = metric || region == code;

    auto unit = [&](const char* key, int32_t metricDefault) {
        if (m_userDefaults->objectForKey(key))
            return static_cast<int32_t>(m_userDefaults->integerForKey(key));
        return metric ? metricDefault : 0;
    };
    m_speedUnit = unit("kSpeedUnit", 2);
    m_altitudeUnit = unit("kAltitudeUnit", 1);
    m_distanceUnit = unit("kDistanceUnit", 1);
}

void KESTSettingsManager::setValueForSetting(const Value& value, const std::string& key)
{
    assertIsMainThread();
    // The map provider has no row in the table, since loadSettings resets it, so its property is
    // set here.
    if (key == "kMapProvider")
        m_mapProvider = value.intValue();
    // A key without a row changes no property but is still stored and announced below.
    for (const auto& field : settingFields()) {
        if (key != field.key)
            continue;
        field.apply(*this, value);
        // Must come after the setter, as applyIdleTimer works from the property and not from the
        // value passed in.
        if (key == "kScreenSleep")
            applyIdleTimer();
        break;
    }

    m_userDefaults->setObjectForKey(value, key);
    m_userDefaults->synchronize();

    if (value.isNil())
        return;
    // Posted last, so an observer that reads the property or the store already finds the new
    // value.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        KESTSettingUpdatedNotification, nullptr, Value::dictionary({ { "settingKey", key }, { "newValue", value } }));
}

KESTCoordinateRegion KESTSettingsManager::getRegionForHomeBookmarkLocation() const
{
    return { m_bookmarkLat, m_bookmarkLon, m_bookmarkLatSpan, m_bookmarkLonSpan };
}

namespace {
struct ARRangeStep {
    int32_t kilometres;
    const char* text;
};
// The arRange setting is a position in this table, so reordering the rows would change the meaning
// of values already stored.
constexpr std::array<ARRangeStep, 5> arRangeSteps { {
    { 10, "10 km / 6 miles" },
    { 25, "25 km / 16 miles" },
    { 50, "50 km / 31 miles" },
    { 75, "75 km / 47 miles" },
    { 100, "100 km / 62 miles" },
} };
} // namespace

int32_t KESTSettingsManager::realARRange() const
{
    // The atomic is read once, so the value checked is the value used as the index even if another
    // thread changes the setting. The default step 2 gives 50; a step of -1 or 5 is outside the
    // table and gives 0.
    int32_t step = m_arRange;
    if (step < 0 || step >= static_cast<int32_t>(arRangeSteps.size()))
        return 0;
    return arRangeSteps[step].kilometres;
}

std::optional<std::string> KESTSettingsManager::realARRangeString() const
{
    // Follows the same bounds as realARRange, but a step outside the table gives nullopt here
    // instead of a number.
    int32_t step = m_arRange;
    if (step < 0 || step >= static_cast<int32_t>(arRangeSteps.size()))
        return std::nullopt;
    return std::string(arRangeSteps[step].text);
}

std::optional<std::string> KESTSettingsManager::bookmarkuuid() const
{
    return m_bookmarkuuid.get();
}

void KESTSettingsManager::setBookmarkuuid(std::optional<std::string> v)
{
    m_bookmarkuuid.set(std::move(v));
}

void KESTSettingsManager::applyIdleTimer()
{
    // The screen is kept awake exactly when the user turned screen sleep off.
    bool disabled = !m_screenSleep;
    // Stored before the hook runs, so a hook that asks isIdleTimerDisabled gets the new choice.
    s_idleTimerDisabled = disabled;
    // The hook is called through a local copy, so replacing it during the call does not destroy
    // the function being run.
    IdleTimerHook hook = s_idleTimerHook.get();
    if (hook)
        hook(disabled);
}
