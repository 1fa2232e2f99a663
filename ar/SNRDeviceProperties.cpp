/*
 * Describes the device's model, sensors, cameras and body size, either read from the running
 * system or made up from a preset for a chosen model. Both ways fill in the name, OS version and
 * hardware flags first and then call cacheValues, which derives the type code, sizes, field of
 * view and GPS status from the name alone. The type code is the key to the lookup tables. One
 * shared record is built on first use and can be replaced by force.
 */
#include "ar/SNRDeviceProperties.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "location/CLLocationManager.h"
#include "location/CMMotionManager.h"
#include "media/AVCaptureDevice.h"
#include "os/OSHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace {

// Taken before s_gpsLock when the shared record is built, because cacheValues may read the GPS
// switch. Code that holds s_gpsLock must therefore not ask for the shared record.
std::mutex s_sharedDevicePropertiesLock;
LivesUntilExit<Ref<SNRDeviceProperties>> s_sharedDeviceProperties;
// The GPS switch has its own lock: building the shared instance reads it.
std::mutex s_gpsLock;
bool s_simulateGPS = false;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// The presets below fill this by position, so the order of the fields must match their brace
// lists. The five flags run back camera, front camera, accelerometer, gyroscope, compass.
struct SNRDeviceProperties::Preset {
    const char* label;
    float minimum;
    float maximum; // 0: none
    float scale;
    bool back, front, accelerometer, gyroscope, compass;
};

// Builds under the lock, so nothing reached from initFromDevice may call this method again; the
// mutex is not recursive.
Ref<SNRDeviceProperties> SNRDeviceProperties::sharedDeviceProperties()
{
    std::lock_guard lock(s_sharedDevicePropertiesLock);
    if (!*s_sharedDeviceProperties)
        *s_sharedDeviceProperties = initFromDevice();
    return *s_sharedDeviceProperties;
}

// Makes a fresh record at each call and ignores a forced one, so it shows the real device even
// while another is being imitated.
Ref<SNRDeviceProperties> SNRDeviceProperties::propertiesFromDevice()
{
    return initFromDevice();
}

// Passing nil drops the shared record, and the next sharedDeviceProperties() reads the device
// again. The inner block releases the lock before the description is built and logged.
void SNRDeviceProperties::forceDeviceProperties(const Ref<SNRDeviceProperties>& properties)
{
    {
        std::lock_guard lock(s_sharedDevicePropertiesLock);
        *s_sharedDeviceProperties = properties;
    }
    NSLog("FORCE: %@", properties ? properties->description() : std::string("(null)"));
}

bool SNRDeviceProperties::simulateGPSForAllDevices()
{
    std::lock_guard lock(s_gpsLock);
    return s_simulateGPS;
}

// The switch is read when a record caches its values, so set it before the record is made. Records
// that already exist keep their GPS status.
void SNRDeviceProperties::setSimulateGPSForAllDevices(bool simulate)
{
    std::lock_guard lock(s_gpsLock);
    s_simulateGPS = simulate;
}

void SNRDeviceProperties::resetForTesting()
{
    // Takes both locks in one step; std::scoped_lock avoids a deadlock with a thread that is
    // building the shared record and takes them one after the other.
    std::scoped_lock lock(s_sharedDevicePropertiesLock, s_gpsLock);
    *s_sharedDeviceProperties = nullptr;
    s_simulateGPS = false;
}

std::string SNRDeviceProperties::deviceNameStringFromOS()
{
    return vxos::machineModel();
}

// Ignores case and matches anywhere in the string. An empty pattern matches any string.
bool SNRDeviceProperties::containsStringWithPattern(const std::string& string, const std::string& pattern)
{
    return lowered(string).find(lowered(pattern)) != std::string::npos;
}

int32_t SNRDeviceProperties::deviceTypeFromDeviceName(const std::string& name)
{
    struct Rule {
        std::initializer_list<const char*> patterns;
        int32_t code;
    };
    // The first match wins, so narrow patterns must stand before wide ones: "iPad2,5" also
    // contains "iPad2" and would get 1060 instead of 1061 if those two rows were swapped.
    static const Rule rules[] = {
        { { "iPad1" }, 150 },
        { { "iPad2,5", "iPad2,6", "iPad2,7" }, 1061 },
        { { "iPad2" }, 1060 },
        { { "iPad3,1", "iPad3,2", "iPad3,3" }, 1070 },
        { { "iPad3,4", "iPad3,5", "iPad3,6" }, 1080 },
        { { "iPhone1,1" }, 100 },
        { { "iPhone1,2" }, 110 },
        { { "iPhone2" }, 120 },
        { { "iPhone3" }, 130 },
        { { "iPhone4" }, 1040 },
        { { "iPhone5" }, 1050 },
        { { "iPod1", "iPod2", "iPod3" }, 180 },
        { { "iPod4" }, 190 },
    };
    for (auto& rule : rules) {
        for (auto* pattern : rule.patterns) {
            if (containsStringWithPattern(name, pattern))
                return rule.code;
        }
    }
    // A name that no row matches gets 1200, which counts as a fast device and takes the default
    // branch of the lookup tables.
    return 1200;
}

// The numbering carries meaning: codes below 1000 mark the slow, single-core models. 130 is slow
// and 1040 is not, so a new row in the rule table must choose its side of 1000.
bool SNRDeviceProperties::deviceTypeIsSlow(int32_t type)
{
    return type < 1000;
}

// Answers a status, not a bool: 1 for GPS, 2 for none, 0 when the name belongs to neither family
// tested here. "iPad2,1" gives 2, "iPad2,2" gives 1 and "iPad1" gives 0. Do not test the result as
// true or false, since 2 would pass for yes.
int32_t SNRDeviceProperties::deviceWithNameHasGPS(const std::string& name)
{
    if (simulateGPSForAllDevices())
        return 1;
    auto any = [&](std::initializer_list<const char*> patterns) {
        return std::any_of(
            patterns.begin(), patterns.end(), [&](const char* p) { return containsStringWithPattern(name, p); });
    };
    if (containsStringWithPattern(name, "iPad2"))
        return any({ "iPad2,2", "iPad2,3", "iPad2,6", "iPad2,7" }) ? 1 : 2;
    if (containsStringWithPattern(name, "iPad3"))
        return any({ "iPad3,2", "iPad3,3", "iPad3,6", "iPad3,7" }) ? 1 : 2;
    return 0;
}

// The back camera's field of view in degrees, with the smaller angle as the width, as for a device
// held in portrait. Types without a case share the default.
CGSize SNRDeviceProperties::fovsForDevice(int32_t type)
{
    switch (type) {
    case 130:
        return CGSizeMake(47.49899f, 61.003902f);
    case 1040:
        return CGSizeMake(29.066f, 43.639f);
    case 1050:
        return CGSizeMake(23, 42);
    case 1060:
        return CGSizeMake(26, 35);
    case 1061:
        return CGSizeMake(33.56f, 44.75f);
    case 1070:
    case 1080:
        return CGSizeMake(35, 44);
    default:
        return CGSizeMake(34.66f, 52);
    }
}

// Body width and height in portrait. They must use the same unit as cameraOffsetForDevice, since
// cacheValues subtracts one from the other.
CGSize SNRDeviceProperties::measurementForDevice(int32_t type)
{
    switch (type) {
    case 130:
    case 1040:
        return CGSizeMake(5.86f, 11.52f);
    case 1050:
        return CGSizeMake(5.86f, 12.38f);
    case 1060:
    case 1070:
    case 1080:
        return CGSizeMake(18.57f, 24.12f);
    case 1061:
        return CGSizeMake(13.47f, 20);
    default:
        return CGSizeMake(6.21f, 11.55f);
    }
}

// Distance of the camera from the top right corner of the body. Types without a case get (0, 0),
// which makes their offset from the centre exactly half the body size.
CGPoint SNRDeviceProperties::cameraOffsetForDevice(int32_t type)
{
    switch (type) {
    case 1050:
        return CGPointMake(0.95f, 0.75f);
    case 1060:
    case 1070:
    case 1080:
        return CGPointMake(2.3f, 1.25f);
    default:
        return CGPointMake(0, 0);
    }
}

Ref<SNRDeviceProperties> SNRDeviceProperties::initFromDevice()
{
    auto properties = init();
    properties->m_deviceName = deviceNameStringFromOS();
    // atof stops at the second dot, so "6.1.3" becomes 6.1 and the last part is lost.
    properties->m_osVersion = static_cast<float>(std::atof(UIDevice::currentDevice()->systemVersion().c_str()));
    // UIScreen has had a scale only since iOS 4; on older systems the scale is taken as 1.
    properties->m_displayContentScale = properties->m_osVersion >= 4 ? UIScreen::mainScreen()->scale() : 1;
    for (auto& device : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
        if (device->position() == AVCaptureDevicePositionBack)
            properties->m_hasBackFacingCamera = true;
        else if (device->position() == AVCaptureDevicePositionFront)
            properties->m_hasFrontFacingCamera = true;
    }
    // This motion manager serves only to ask which sensors exist; no updates are started on it.
    // The compass belongs to Core Location, so that question goes to CLLocationManager.
    auto motion = CMMotionManager::init();
    properties->m_hasAccelerometer = motion->isAccelerometerAvailable();
    properties->m_hasGyroscope = motion->isGyroAvailable();
    properties->m_hasCompass = CLLocationManager::headingAvailable();
    properties->cacheValues();
    return properties;
}

// Run this again after any change of m_deviceName, or the derived fields will describe the old
// model. The type code must come first because the table lookups need it.
void SNRDeviceProperties::cacheValues()
{
    m_deviceType = deviceTypeFromDeviceName(m_deviceName);
    m_isPad = containsStringWithPattern(m_deviceName, "iPad");
    m_isPod = containsStringWithPattern(m_deviceName, "iPod");
    m_isPhone = containsStringWithPattern(m_deviceName, "iPhone");
    m_singleCoreDevice = deviceTypeIsSlow(m_deviceType);
    m_backFacingCameraFOVs = fovsForDevice(m_deviceType);
    m_deviceMeasurements = measurementForDevice(m_deviceType);
    m_deviceCameraOffsetFromTopRightBorder = cameraOffsetForDevice(m_deviceType);
    // Measures from the centre of the body instead of the corner. For type 1050 that is 5.86 / 2 -
    // 0.95 = 1.98 across and 12.38 / 2 - 0.75 = 5.44 up.
    m_deviceCameraOffsetFromCenter
        = CGPointMake(m_deviceMeasurements.width * 0.5f - m_deviceCameraOffsetFromTopRightBorder.x,
            m_deviceMeasurements.height * 0.5f - m_deviceCameraOffsetFromTopRightBorder.y);
    // Only iPads need a look at the exact model; iPods are set to 2 and iPhones to 1. A name from
    // none of the three families leaves the status as it was.
    if (m_isPad)
        m_gpsStatus = deviceWithNameHasGPS(m_deviceName);
    else if (m_isPod)
        m_gpsStatus = 2;
    else if (m_isPhone)
        m_gpsStatus = 1;
}

std::string SNRDeviceProperties::description() const
{
    // The second @ is plain text, so the result reads like "iPhone4,1@OS=5.0".
    return NSString::stringWithFormat("%@@OS=%.1f", m_deviceName, m_osVersion);
}

// Builds a record for a model other than the one running, taking the hardware flags and scale from
// the preset. An OS version outside the model's range is logged and moved to the nearest limit:
// asking for 5.0 on an iPhone 3G gives 4.2. A maximum of 0 means there is no upper limit.
Ref<SNRDeviceProperties> SNRDeviceProperties::fromPreset(const Preset& preset, const std::string& name, float os)
{
    auto properties = init();
    if (os < preset.minimum) {
        NSLog("Minimum OS Version on %@ is %.1f!", std::string(preset.label), preset.minimum);
        os = preset.minimum;
    }
    if (preset.maximum > 0 && os > preset.maximum) {
        NSLog("Maximum OS Version on %@ is %.1f!", std::string(preset.label), preset.maximum);
        os = preset.maximum;
    }
    properties->m_osVersion = os;
    properties->m_deviceName = name;
    properties->m_displayContentScale = preset.scale;
    properties->m_hasBackFacingCamera = preset.back;
    properties->m_hasFrontFacingCamera = preset.front;
    properties->m_hasAccelerometer = preset.accelerometer;
    properties->m_hasGyroscope = preset.gyroscope;
    properties->m_hasCompass = preset.compass;
    properties->cacheValues();
    return properties;
}

namespace {
// Short names keep the flag columns of the presets below readable.
constexpr bool Y = true, N = false;
}

Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPhone3G(float os)
{
    return fromPreset({ "iPhone 3G", 3.2f, 4.2f, 1, Y, N, Y, N, N }, "iPhone1,2", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPhone3Gs(float os)
{
    return fromPreset({ "iPhone 3GS", 3.2f, 0, 1, Y, N, Y, N, Y }, "iPhone2,1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPhone4(float os)
{
    return fromPreset({ "iPhone 4", 4, 0, 2, Y, Y, Y, Y, Y }, "iPhone3,1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPhone4s(float os)
{
    return fromPreset({ "iPhone 4S", 5, 0, 2, Y, Y, Y, Y, Y }, "iPhone4,1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPhone5(float os)
{
    return fromPreset({ "iPhone 5", 6, 0, 2, Y, Y, Y, Y, Y }, "iPhone5,1", os);
}
// The one preset without cameras. The bare name "iPad1" is enough for the type rule, and its GPS
// status stays 0 unless GPS is being simulated.
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad1(float os)
{
    return fromPreset({ "iPad 1", 3.2f, 5.1f, 1, N, N, Y, N, Y }, "iPad1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPod4thGeneration(float os)
{
    return fromPreset({ "iPod 4th generation", 4.1f, 0, 2, Y, Y, Y, Y, N }, "iPod4,1", os);
}
// No type rule matches "iPod5,1", so this model gets type 1200 with the default sizes and, unlike
// the 4th generation, does not count as slow.
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPod5thGeneration(float os)
{
    return fromPreset({ "iPod 5th generation", 6, 0, 2, Y, Y, Y, Y, N }, "iPod5,1", os);
}
// The name is left to the caller because it decides the GPS status: the same preset gives 2 for
// "iPad2,1" and 1 for "iPad2,3".
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad2WithNameAndOsVersion(
    const std::string& name, float os)
{
    return fromPreset({ "iPad 2", 4.2f, 0, 2, Y, Y, Y, Y, Y }, name, os);
}
// The names of this model also begin with "iPad2"; only the digits after the comma lead to type
// 1061 and its smaller body size.
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPadMini1WithNameAndOsVersion(
    const std::string& name, float os)
{
    return fromPreset({ "iPad mini", 6, 0, 1, Y, Y, Y, Y, Y }, name, os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad3WithNameAndOsVersion(
    const std::string& name, float os)
{
    return fromPreset({ "iPad 3", 5.1f, 0, 2, Y, Y, Y, Y, Y }, name, os);
}
// Its names share the "iPad3" prefix with the iPad 3. "iPad3,4" leads to type 1080 and "iPad3,1"
// to 1070, though the lookup tables treat both types alike.
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad4WithNameAndOsVersion(
    const std::string& name, float os)
{
    return fromPreset({ "iPad 4", 6, 0, 2, Y, Y, Y, Y, Y }, name, os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad2_Wifi(float os)
{
    return devicePropertiesForPad2WithNameAndOsVersion("iPad2,1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad2_3G(float os)
{
    return devicePropertiesForPad2WithNameAndOsVersion("iPad2,2", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad2_CDMA(float os)
{
    return devicePropertiesForPad2WithNameAndOsVersion("iPad2,3", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad2_WifiNew(float os)
{
    return devicePropertiesForPad2WithNameAndOsVersion("iPad2,4", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPadMini1_Wifi(float os)
{
    return devicePropertiesForPadMini1WithNameAndOsVersion("iPad2,5", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPadMini1_3G(float os)
{
    return devicePropertiesForPadMini1WithNameAndOsVersion("iPad2,6", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPadMini1_CDMA(float os)
{
    return devicePropertiesForPadMini1WithNameAndOsVersion("iPad2,7", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad3_Wifi(float os)
{
    return devicePropertiesForPad3WithNameAndOsVersion("iPad3,1", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad3_4G(float os)
{
    return devicePropertiesForPad3WithNameAndOsVersion("iPad3,2", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad4_Wifi(float os)
{
    return devicePropertiesForPad4WithNameAndOsVersion("iPad3,4", os);
}
Ref<SNRDeviceProperties> SNRDeviceProperties::devicePropertiesForPad4_4G(float os)
{
    return devicePropertiesForPad4WithNameAndOsVersion("iPad3,5", os);
}
