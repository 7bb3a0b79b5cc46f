// Sensor-aided positioning on generated drives: a true drive of the trace
// generator sampled ten times a second, the receiver fixes a realistic
// receiver would give once a second on it, and the wheel-pulse and gyro
// records the locwriter makes of the same truth, fed in time order into the
// positioning kernel (the sensor-aided engine behind its facade, the road
// data read from the map database that dbl_Init opened). The car is read
// after every second, so that tests hold it against the truth.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/mapmatch_eval.h"
#include "tools/locwriter/sensor_stream.h"
#include "tools/tracegen/road_graph.h"
#include "tools/tracegen/tracegen.h"

namespace navi::test {

// Truth samples per second of a sensor drive.
inline constexpr int kSensorTruthHz = 10;

struct SensorDrive {
    navi::tools::DriveKind kind = navi::tools::DriveKind::Plain;
    uint32_t seed = 0;
    std::vector<navi::tools::TruthFix> truth;   // kSensorTruthHz a second, standing at both ends
    std::vector<navi::tools::NmeaFix> fixes;    // one a second: fixes[i] of truth[i * kSensorTruthHz]
    // The truth as sensor poses; a test may append to it (a reverse) before
    // it makes the sensor records.
    std::vector<navi::tools::SensorPose> poses;
    // The truth fix of second i.
    const navi::tools::TruthFix &truthAt(size_t second) const { return truth[second * kSensorTruthHz]; }
    size_t seconds() const { return fixes.size(); }
};

// A drive of the kind planned from seed, between minMetres and maxMetres,
// with receiver fixes of the given noise (its seed is derived from the
// drive's). The fixes' course is the generator's heading, which turns at a
// shape point within one sample; with sensorCourse it is the heading the
// sensors see (turns spread over two seconds, see sensor_eval.cpp), the
// course the car really has. False when the graph offers no such drive.
bool makeSensorDrive(const navi::tools::RoadGraph &graph, navi::tools::DriveKind kind, uint32_t seed,
                     double minMetres, double maxMetres, const navi::tools::NoiseOptions &noise, SensorDrive *drive,
                     bool sensorCourse = false);

// The car after one second.
struct SensorTick {
    EvalMatch match;        // the matched road and point (the car's current position)
    double shownLon = 0.0;  // the dead-reckoned car as shown
    double shownLat = 0.0;
    double course = 0.0;    // the car's course, degrees clockwise from north
    int32_t moveMode = 0;   // PI_MOVE_*
    int32_t matchState = 0;
};

// One run of the kernel over a drive.
struct SensorRun {
    int32_t mode = 3;  // positioning mode: 0 GPS only, 3 to 8 sensor-aided
    // Fixes, one a second from kernel time kSensorClockStartMs on; gps[i] 0
    // leaves fix i out (the receiver sent nothing that second). Empty gps:
    // every fix is fed.
    const std::vector<navi::tools::NmeaFix> *fixes = nullptr;
    std::vector<uint8_t> gps;
    // Sensor records of the same clock (SensorOptions::clockStartMs =
    // kSensorClockStartMs); none for a GPS-only run.
    const std::vector<navi::tools::SensorRecord> *records = nullptr;
    // The car when the kernel starts (degrees, heading clockwise from north).
    double startLon = 0.0;
    double startLat = 0.0;
    double startHeading = 0.0;
    // Called at each second before its fix is fed (after the sensor records
    // up to that second), e.g. to set the car by hand.
    std::function<void(size_t second)> beforeFix;
};

// Kernel time of second 0 of a run.
inline constexpr uint32_t kSensorClockStartMs = 10000;

// The car after every second of the run (as many as fixes); the kernel's
// match-state changes ("@MMD ...") go to events when given.
std::vector<SensorTick> sensorDriveMatches(const navi::tools::RoadGraph &graph, const SensorRun &run,
                                           std::vector<EvalEvent> *events = nullptr);

}  // namespace navi::test
