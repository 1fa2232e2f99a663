/*
 * Collects attitude and location samples at a fixed rate and turns them into script text on disk.
 * The two inputs travel differently: locations are pushed in by the sensor manager and only the
 * latest is kept, while the attitude is pulled from the shared record at each tick. The timer
 * calls recordSample, which fills one or both lists according to the record mode. saveRecord then
 * stops the timer, formats the lists through recordText, writes the file and empties the lists.
 */
#include "ar/SNRSensorRecorder.h"

#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRSensorManager.h"
#include "foundation/Clock.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSDate.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/Sandbox.h"
#include "location/CLLocation.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards the creation, handing out and dropping of the shared recorder, not its sample lists or
// timer.
std::mutex s_sharedSensorRecorderLock;
LivesUntilExit<Ref<SNRSensorRecorder>> s_sharedSensorRecorder;

// The value is quoted too and has six decimals, so a heading of 12.5 becomes
// "heading":"12.500000"; a reader of the file must convert the strings back to numbers.
std::string pair(const char* key, double value)
{
    return NSString::stringWithFormat("\"%s\":\"%f\"", key, value);
}

} // namespace

Ref<SNRSensorRecorder> SNRSensorRecorder::sharedAttitudeRecorder()
{
    std::lock_guard lock(s_sharedSensorRecorderLock);
    // Initialisation runs with the lock held, and std::mutex is not recursive, so nothing
    // initialize calls may ask for the shared recorder again.
    if (!*s_sharedSensorRecorder) {
        *s_sharedSensorRecorder = make<SNRSensorRecorder>();
        (*s_sharedSensorRecorder)->initialize();
    }
    return *s_sharedSensorRecorder;
}

void SNRSensorRecorder::resetForTesting()
{
    std::lock_guard lock(s_sharedSensorRecorderLock);
    if (*s_sharedSensorRecorder)
        (*s_sharedSensorRecorder)->stopRecording();
    *s_sharedSensorRecorder = nullptr;
}

void SNRSensorRecorder::initialize()
{
    auto manager = SNRSensorManager::sharedSensorManager();
    // Takes the manager's only delegate slot; without it didUpdateLocation is not called and
    // m_lastLocation stays empty.
    manager->setDelegate(Weak<SNRSensorDelegate>(self<SNRSensorRecorder>()));
    manager->setUseCompassAsBaseline(true);
    manager->setSensorUpdateMode(
        SNRSensorManagerUpdateLocation | SNRSensorManagerUpdateHeading | SNRSensorManagerUpdateMotion);
}

void SNRSensorRecorder::startRecordingwithSamplingRate(float samplesPerSecond)
{
    NSLog("Starting");
    NSLog("Starting Test:");
    // A second start while recording changes nothing: the running rate and the samples so far are
    // kept.
    if (m_recordTimer)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    // The check precedes the reset, so a refused start keeps earlier samples.
    if (!(samplesPerSecond > 0)) {
        NSLog("Cannot record at %f samples per second", static_cast<double>(samplesPerSecond));
        return;
    }
    resetRecord();
    // The timer wants an interval, not a rate: 50 samples per second gives 0.02 seconds.
    m_recordTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        1.0 / samplesPerSecond, self<SNRSensorRecorder>(), &SNRSensorRecorder::recordSample, Value(), true);
}

void SNRSensorRecorder::stopRecording()
{
    NSLog("Stopping");
    if (m_recordTimer)
        m_recordTimer->invalidate();
    // Clearing the reference makes isRecording false and lets a later start pass its guard. The
    // samples stay for saving.
    m_recordTimer = nullptr;
}

// Leaves m_lastLocation alone, so a new recording can begin with a position received before it.
void SNRSensorRecorder::resetRecord()
{
    NSLog("Reset");
    m_attitudeRecordArray.clear();
    m_locationRecordArray.clear();
}

void SNRSensorRecorder::setRecordMode(int32_t mode)
{
    if (mode == m_recordMode)
        return;
    // recordText picks its lists by the current mode, so samples taken under the old one are
    // dropped. Recording does not resume by itself.
    stopRecording();
    resetRecord();
    m_recordMode = mode;
    if (mode == 2)
        NSLog("Now recording Location and Attitude");
    else if (mode == 1)
        NSLog("Now recording Location");
    else if (mode == 0)
        NSLog("Now recording Attitude");
}

void SNRSensorRecorder::recordSample(const Ref<NSTimer>& timer)
{
    switch (m_recordMode) {
    // Both lists grow by one per tick, which lets recordText pair them by index.
    case 2:
        recordAttitudeSample(timer);
        recordLocationSample(timer);
        break;
    case 1:
        recordLocationSample(timer);
        break;
    case 0:
        recordAttitudeSample(timer);
        break;
    default:
        break;
    }
}

void SNRSensorRecorder::recordAttitudeSample(const Ref<NSTimer>&)
{
    NSLog("Recording Attitude Sample");
    auto attitude = SNRSensorManager::sharedSensorManager()->deviceAttitude();
    AttitudeSample sample {};
    std::copy(std::begin(attitude->attitudeMatrix()->m), std::end(attitude->attitudeMatrix()->m), sample.matrix);
    sample.heading = attitude->heading();
    sample.attitudeHeading = attitude->attitudeHeading();
    sample.timestamp = Clock::wallTime();
    m_attitudeRecordArray.push_back(sample);
}

void SNRSensorRecorder::recordLocationSample(const Ref<NSTimer>&)
{
    NSLog("Recording Location Sample");
    LocationSample sample {};
    // With no location yet, the sample is still stored with zero coordinates and a zero
    // locationTimestamp, keeping the lists in step.
    if (m_lastLocation) {
        sample.latitude = m_lastLocation->coordinate().latitude;
        sample.longitude = m_lastLocation->coordinate().longitude;
        sample.locationTimestamp
            = m_lastLocation->timestamp() ? m_lastLocation->timestamp()->timeIntervalSince1970() : 0;
    }
    // The moment of sampling, which can be later than locationTimestamp, as one location may be
    // sampled many times.
    sample.sampleTimestamp = Clock::wallTime();
    m_locationRecordArray.push_back(sample);
}

std::string SNRSensorRecorder::recordText() const
{
    // The result is a script, not strict JSON: the comma after the last object is accepted by
    // JavaScript and adds no element.
    std::string text = "var samples = [\n";
    bool withLocation = m_recordMode == 1 || m_recordMode == 2;
    bool withAttitude = m_recordMode == 0 || m_recordMode == 2;
    size_t n = std::max(m_attitudeRecordArray.size(), m_locationRecordArray.size());
    for (size_t i = 0; i < n; ++i) {
        text += "{";
        // Lists of different lengths (samples recorded by hand) write only what exists.
        if (withLocation && i < m_locationRecordArray.size()) {
            const auto& l = m_locationRecordArray[i];
            text += pair("latitude", l.latitude) + ", " + pair("longitude", l.longitude) + ", "
                + pair("locationTimestamp", l.locationTimestamp) + ", " + pair("sampleTimestamp", l.sampleTimestamp)
                + ",";
        }
        if (withAttitude && i < m_attitudeRecordArray.size()) {
            const auto& a = m_attitudeRecordArray[i];
            auto group = [&](int column) {
                std::string line;
                for (int row = 0; row < 4; ++row) {
                    // Keys count from one, with the column first: column 1, row 2 is index 6,
                    // written as m23.
                    int index = column * 4 + row;
                    std::string key = "m" + std::to_string(index / 4 + 1) + std::to_string(index % 4 + 1);
                    line += (row ? ", " : "") + pair(key.c_str(), a.matrix[index]);
                }
                return line;
            };
            text += group(0) + ",\n " + group(1) + ",\n " + group(2) + ",\n" + group(3) + ",\n ";
            text += pair("heading", a.heading) + ", " + pair("attitudeHeading", a.attitudeHeading) + ", "
                + pair("timestamp", a.timestamp);
        }
        text += "},\n";
    }
    text += "];";
    return text;
}

std::optional<std::string> SNRSensorRecorder::saveRecord()
{
    stopRecording();
    std::string text = recordText();
    NSLog("string to write:%@", text);
    std::string path = NSHomeDirectory() + "/Documents/" + NSString::stringWithFormat("%f.json", Clock::wallTime());
    Ref<NSError> error;
    bool written = NSString::writeToFile(text, path, true, NSUTF8StringEncoding, &error);
    if (!written)
        NSLog("Could not write the sensor record to %@", path);
    // Empties the lists whether or not the write succeeded, so the samples cannot be saved again
    // by a second call.
    resetRecord();
    return written ? std::optional<std::string>(path) : std::nullopt;
}
