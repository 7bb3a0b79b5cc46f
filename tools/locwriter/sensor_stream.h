// Sensor streams of a true trajectory: the wheel-pulse (or distance sensor)
// and gyro records a car's sensors would send while it drives a known path,
// with known sensor errors, for the tests of the sensor-aided positioning
// and its calibrations. The words follow the record rules of locdata.h
// (GLOCGYRO_*, GLOCPULSE_*) and the conversions below, written here from
// those rules and never taken from the engine's conversion code, so that a
// test holds the engine against an independent truth.
//
// Conversions the stream is made for (heading changes in 1e-4 degree,
// positive clockwise; distances in metres):
//   pulse type 0, positioning modes 3-7: count x 0.243, 0.3924, 0.0702,
//     0.0226, 0.0411 m (mode 7 reads counts below 2 as 0 m; the stream
//     writes the true counts anyway);
//   pulse type 2, positioning mode 8: value x 0.1 m;
//   gyro type 0: s; type 2: -s;
//   type 1: trunc(b x ((v - 2,048) x 0.001220703125 x 1,000 / 25) x 0.001 x
//     10,000) with v the sample clamped to 0..4,096 (2,048 at rest);
//   type 3 (millidegrees per second): (b x 100 x s) / 10,000, integer;
//   type 4: trunc(s x 8.75) x 100 (the interval is not used);
// b being the sample interval in ms, with the engine's zero offset 0.
//
// Time runs in periods from the first pose: at the end of each whole period
// one pulse record (the distance of the period) and then one gyro record
// (the heading change of the period in its samples, each covering
// period / samples ms). Samples and counts are whole numbers; what a record
// cannot carry is carried into the next sample or record (error diffusion),
// so over any stretch the decoded sum stays within one quantum of the truth.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/locwriter/loc_records.h"
#include "tools/tracegen/tracegen.h"

namespace navi::tools {

// One true pose of the car.
struct SensorPose {
    int64_t timeMs = 0;
    double lon = 0.0;      // degrees
    double lat = 0.0;
    double heading = 0.0;  // degrees clockwise from north, where the car's nose points
    double speedKmh = 0.0;
    bool backwards = false;  // the car reversed from the previous pose to this one
};

// The sensors and their errors.
struct SensorOptions {
    int32_t mode = 3;                         // positioning mode 3..8
    int32_t gyroType = GLOCGYRO_TYPE_RATE;    // 0..4
    int32_t periodMs = 100;                   // one pulse and one gyro record per period
    int32_t samples = GLOCGYRO_SAMPLES_MAX;   // per gyro record, 1..4, dividing the period
    // True metres / metres the pulses read: pulses are written for the true
    // distance / pulseRatio.
    double pulseRatio = 1.0;
    double driftDps = 0.0;    // gyro zero drift, degrees per second, clockwise positive
    double scaleError = 0.0;  // the gyro reads (1 + scaleError) x the true turn
    int32_t gyroUsed = GLOCGYRO_VALID;  // the kernel form's gyro-used word
    uint32_t clockStartMs = 0;          // the engine clock at the first pose
};

// One record of a stream (kind GLOCDATA_PULSE or GLOCDATA_GYRO).
struct SensorRecord {
    int32_t kind = GLOCDATA_NONE;
    uint32_t timeMs = 0;
    int32_t a = 0;
    int32_t b = 0;
    std::array<int32_t, GLOCGYRO_SAMPLES_MAX> samples{};  // gyro only; unused ones 0
    int32_t gyroUsed = 0;                                 // gyro only, the kernel form's word
};

// Whether options are usable; false with the reason.
bool sensorOptionsValid(const SensorOptions &options, std::string *why);

// The records of a trajectory, time-ordered. The poses' distance and
// heading are interpolated linearly in time between poses (distance along
// straight lines between poses on a sphere of 6,371 km; heading along the
// shorter way round); a pose marked backwards makes the stretch before it
// count negative. clamped (may be null) receives the number of samples and
// counts cut to what a record can carry (type 1 to 0..4,096; whatever is
// cut is lost, as it is for a saturated gyro). False with the reason for
// bad options or poses out of time order; fewer than two poses, or a span
// shorter than one period, give no records.
bool makeSensorStream(const std::vector<SensorPose> &poses, const SensorOptions &options,
                      std::vector<SensorRecord> *records, int32_t *clamped, std::string *why);

// A record's bytes in the host's form and in the kernel's.
LocBytes sensorHostBytes(const SensorRecord &record);
LocBytes sensorKernelBytes(const SensorRecord &record);

// Metres per pulse count of a positioning mode (8: per 0.1 m unit); 0 for
// other modes.
double metresPerPulse(int32_t mode);
// The zero offset per sample (1e-4 degree) that cancels a drift of
// driftDps over a sample interval of intervalMs: what the zero-offset
// calibration should arrive at.
double expectedGyroZeroOffset(double driftDps, int32_t intervalMs);
// The gyro scale factor that undoes a scale error: 1 / (1 + scaleError).
double expectedGyroScaleFactor(double scaleError);

// Poses of true fixes (tracegen.h), never reversing.
std::vector<SensorPose> sensorPosesOf(const std::vector<TruthFix> &truth);
// Headings from the track where the poses carry none (a truth file): each
// pose faces along the line from the pose before to the pose after (one
// side at the ends), a standing car keeps its heading, a reversing car
// faces against its motion.
void headingsFromTrack(std::vector<SensorPose> *poses);

}  // namespace navi::tools
