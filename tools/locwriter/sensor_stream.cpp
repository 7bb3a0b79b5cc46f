// Sensor streams of a true trajectory (see sensor_stream.h).
#include "tools/locwriter/sensor_stream.h"

#include <algorithm>
#include <cmath>

namespace navi::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = kPi / 180.0 * 6371000.0;

// Heading changes are written in 1e-4 degree.
constexpr double kHeadingUnits = 10000.0;

// Gyro type 1: a 12-bit converter resting at 2,048, 0.001220703125 V per
// step, 25 mV per degree per second.
constexpr int32_t kAdcRest = 2048;
constexpr int32_t kAdcMax = 4096;
constexpr double kAdcVoltsPerStep = 0.001220703125;
constexpr double kAdcMilliVoltsPerDps = 25.0;
// Gyro type 4: 0.0875 degree per digit.
constexpr double kDigitalTenthsPerDigit = 8.75;
// Samples travel as f32: whole numbers beyond 2^24 would not survive.
constexpr int64_t kMaxFloatWhole = 1 << 24;
// A pulse value must stay a comfortable i32.
constexpr int64_t kMaxPulseValue = 1 << 30;
// Longest period a stream is written with (one minute).
constexpr int32_t kMaxPeriodMs = 60000;
// Poses closer than this count as the car standing (for the track's heading).
constexpr double kStandingMetres = 0.01;

// Metres per pulse count by positioning mode 3..7; mode 8 reads 0.1 m units.
constexpr double kMetresPerCount[] = {0.243, 0.3924, 0.0702, 0.0226, 0.0411};
constexpr double kDistanceSensorMetres = 0.1;

int64_t Trunc(double v) { return static_cast<int64_t>(v); }

// The heading change (1e-4 degree) the record rules give one sample of a
// gyro type with the zero offset 0.
int64_t DecodeSample(int32_t type, int64_t s, int32_t interval)
{
    switch (type) {
    case GLOCGYRO_TYPE_RATE: return s;
    case GLOCGYRO_TYPE_ADC12: {
        const int64_t v = std::clamp<int64_t>(s, 0, kAdcMax);
        const double volts = v == kAdcRest ? 0.0 : static_cast<double>(v - kAdcRest) * kAdcVoltsPerStep;
        return Trunc(interval * (volts * 1000.0 / kAdcMilliVoltsPerDps) * 0.001 * kHeadingUnits);
    }
    case GLOCGYRO_TYPE_RATE_NEG: return -s;
    case GLOCGYRO_TYPE_MDPS: return (static_cast<int64_t>(interval) * 100 * s) / 10000;
    case GLOCGYRO_TYPE_DIGITAL: return Trunc(static_cast<double>(s) * kDigitalTenthsPerDigit / 10.0 * 10.0) * 100;
    default: return 0;
    }
}

// A first guess of the sample that reads as change.
int64_t GuessSample(int32_t type, double change, int32_t interval)
{
    switch (type) {
    case GLOCGYRO_TYPE_RATE: return std::llround(change);
    case GLOCGYRO_TYPE_ADC12: {
        const double perStep = interval * kAdcVoltsPerStep * 1000.0 / kAdcMilliVoltsPerDps * 0.001 * kHeadingUnits;
        return kAdcRest + std::llround(change / perStep);
    }
    case GLOCGYRO_TYPE_RATE_NEG: return -std::llround(change);
    case GLOCGYRO_TYPE_MDPS: return std::llround(change * 100.0 / interval);
    case GLOCGYRO_TYPE_DIGITAL: return std::llround(change / (kDigitalTenthsPerDigit * 100.0));
    default: return 0;
    }
}

// A quantity known at the poses, linear in time between them.
class Track {
public:
    Track(const std::vector<SensorPose> &poses, std::vector<double> values) : poses_(poses), values_(std::move(values)) {}
    double at(double t) const
    {
        // The last pose at or before t (the later of poses sharing a time).
        const auto after = std::upper_bound(poses_.begin(), poses_.end(), t, [](double v, const SensorPose &p) {
            return v < static_cast<double>(p.timeMs);
        });
        if (after == poses_.begin()) return values_.front();
        const size_t i = static_cast<size_t>(after - poses_.begin()) - 1;
        if (i + 1 >= poses_.size()) return values_.back();
        const double t0 = static_cast<double>(poses_[i].timeMs);
        const double t1 = static_cast<double>(poses_[i + 1].timeMs);
        const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
        return values_[i] + f * (values_[i + 1] - values_[i]);
    }

private:
    const std::vector<SensorPose> &poses_;
    std::vector<double> values_;
};

// Metres east and north from a to b, flat over the short way between poses.
void Offset(const SensorPose &a, const SensorPose &b, double *east, double *north)
{
    const double midLat = (a.lat + b.lat) / 2.0 * kPi / 180.0;
    *north = (b.lat - a.lat) * kMetresPerDegree;
    *east = (b.lon - a.lon) * kMetresPerDegree * std::cos(midLat);
}

// a - b brought into (-180, 180].
double AngleDiff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

}  // namespace

double metresPerPulse(int32_t mode)
{
    if (mode >= 3 && mode <= 7) return kMetresPerCount[mode - 3];
    return mode == 8 ? kDistanceSensorMetres : 0.0;
}

double expectedGyroZeroOffset(double driftDps, int32_t intervalMs)
{
    return -driftDps * intervalMs / 1000.0 * kHeadingUnits;
}

double expectedGyroScaleFactor(double scaleError) { return 1.0 / (1.0 + scaleError); }

bool sensorOptionsValid(const SensorOptions &o, std::string *why)
{
    const char *bad = nullptr;
    if (o.mode < 3 || o.mode > 8) {
        bad = "positioning mode must be 3 to 8";
    } else if (o.gyroType < GLOCGYRO_TYPE_RATE || o.gyroType > GLOCGYRO_TYPE_DIGITAL) {
        bad = "gyro type must be 0 to 4";
    } else if (o.periodMs < 1 || o.periodMs > kMaxPeriodMs) {
        bad = "period must be 1 to 60000 ms";
    } else if (o.samples < 1 || o.samples > GLOCGYRO_SAMPLES_MAX || o.periodMs % o.samples != 0) {
        bad = "samples must be 1 to 4 and divide the period";
    } else if (!std::isfinite(o.pulseRatio) || o.pulseRatio <= 0.0) {
        bad = "pulse ratio must be above 0";
    } else if (!std::isfinite(o.driftDps)) {
        bad = "drift must be a number";
    } else if (!std::isfinite(o.scaleError) || o.scaleError <= -1.0) {
        bad = "scale error must be above -1";
    }
    if (bad != nullptr && why != nullptr) *why = bad;
    return bad == nullptr;
}

bool makeSensorStream(const std::vector<SensorPose> &poses, const SensorOptions &options,
                      std::vector<SensorRecord> *records, int32_t *clamped, std::string *why)
{
    records->clear();
    if (clamped != nullptr) *clamped = 0;
    if (!sensorOptionsValid(options, why)) return false;
    for (size_t i = 0; i < poses.size(); ++i) {
        const SensorPose &p = poses[i];
        if (!std::isfinite(p.lon) || !std::isfinite(p.lat) || !std::isfinite(p.heading)) {
            if (why != nullptr) *why = "pose " + std::to_string(i) + " is not a number";
            return false;
        }
        if (i > 0 && p.timeMs < poses[i - 1].timeMs) {
            if (why != nullptr) *why = "pose " + std::to_string(i) + " is earlier than the one before";
            return false;
        }
    }
    if (poses.size() < 2) return true;

    // Signed distance along the path and heading unwound, at every pose.
    std::vector<double> distance(poses.size(), 0.0);
    std::vector<double> heading(poses.size(), poses.front().heading);
    for (size_t i = 1; i < poses.size(); ++i) {
        double east = 0.0, north = 0.0;
        Offset(poses[i - 1], poses[i], &east, &north);
        const double step = std::hypot(east, north);
        distance[i] = distance[i - 1] + (poses[i].backwards ? -step : step);
        heading[i] = heading[i - 1] + AngleDiff(poses[i].heading, poses[i - 1].heading);
    }
    const Track along(poses, std::move(distance));
    const Track turned(poses, std::move(heading));

    const int32_t interval = options.periodMs / options.samples;
    const double unitMetres = metresPerPulse(options.mode);
    const int32_t pulseType = options.mode == 8 ? GLOCPULSE_TYPE_DISTANCE : GLOCPULSE_TYPE_COUNT;
    const double gyroGain = (1.0 + options.scaleError) * kHeadingUnits;
    const double driftPerSample = -expectedGyroZeroOffset(options.driftDps, interval);
    const int64_t minSample = options.gyroType == GLOCGYRO_TYPE_ADC12 ? 0 : -kMaxFloatWhole;
    const int64_t maxSample = options.gyroType == GLOCGYRO_TYPE_ADC12 ? kAdcMax : kMaxFloatWhole;
    int32_t cut = 0;
    double pulseCarry = 0.0;  // in pulse units
    double gyroCarry = 0.0;   // in 1e-4 degree

    const int64_t first = poses.front().timeMs;
    const int64_t last = poses.back().timeMs;
    for (int64_t end = first + options.periodMs; end <= last; end += options.periodMs) {
        const int64_t start = end - options.periodMs;
        const uint32_t time = options.clockStartMs + static_cast<uint32_t>(end - first);

        SensorRecord pulse;
        pulse.kind = GLOCDATA_PULSE;
        pulse.timeMs = time;
        pulse.a = pulseType;
        const double metres = (along.at(static_cast<double>(end)) - along.at(static_cast<double>(start))) /
                              options.pulseRatio;
        const double units = metres / unitMetres + pulseCarry;
        int64_t count = std::llround(units);
        if (count > kMaxPulseValue || count < -kMaxPulseValue) {
            count = std::clamp(count, -kMaxPulseValue, kMaxPulseValue);
            ++cut;
            pulseCarry = 0.0;
        } else {
            pulseCarry = units - static_cast<double>(count);
        }
        pulse.b = static_cast<int32_t>(count);
        records->push_back(pulse);

        SensorRecord gyro;
        gyro.kind = GLOCDATA_GYRO;
        gyro.timeMs = time;
        gyro.a = GLOCGYRO_MakeA(options.gyroType, options.samples);
        gyro.b = interval;
        gyro.gyroUsed = options.gyroUsed;
        for (int32_t j = 0; j < options.samples; ++j) {
            const double from = static_cast<double>(start + static_cast<int64_t>(j) * interval);
            const double turn = turned.at(from + interval) - turned.at(from);
            const double change = turn * gyroGain + driftPerSample + gyroCarry;
            // The whole sample whose reading lies nearest the change: the
            // first guess and its neighbours (the truncating conversions
            // can make a neighbour the nearer one).
            const int64_t guess = GuessSample(options.gyroType, change, interval);
            int64_t best = guess;
            double bestMiss = std::fabs(change - static_cast<double>(DecodeSample(options.gyroType, guess, interval)));
            for (const int64_t s : {guess - 2, guess - 1, guess + 1, guess + 2}) {
                const double miss = std::fabs(change - static_cast<double>(DecodeSample(options.gyroType, s, interval)));
                if (miss < bestMiss) {
                    best = s;
                    bestMiss = miss;
                }
            }
            if (best < minSample || best > maxSample) {
                // Saturated: the sensor's limit, and the turn beyond it lost.
                best = std::clamp(best, minSample, maxSample);
                ++cut;
                gyroCarry = 0.0;
            } else {
                gyroCarry = change - static_cast<double>(DecodeSample(options.gyroType, best, interval));
            }
            gyro.samples[static_cast<size_t>(j)] = static_cast<int32_t>(best);
        }
        records->push_back(gyro);
    }
    if (clamped != nullptr) *clamped = cut;
    return true;
}

LocBytes sensorHostBytes(const SensorRecord &r)
{
    if (r.kind == GLOCDATA_PULSE) return locPulse(r.a, r.b, r.timeMs);
    std::array<float, 4> readings{};
    for (size_t k = 0; k < readings.size(); ++k) readings[k] = static_cast<float>(r.samples[k]);
    return locGyro(r.a, r.b, readings, r.timeMs);
}

LocBytes sensorKernelBytes(const SensorRecord &r)
{
    if (r.kind == GLOCDATA_PULSE) return locPulseKernel(r.a, r.b, r.timeMs);
    std::array<float, 4> readings{};
    for (size_t k = 0; k < readings.size(); ++k) readings[k] = static_cast<float>(r.samples[k]);
    return locGyroKernel(r.gyroUsed, r.a, r.b, readings, r.timeMs);
}

std::vector<SensorPose> sensorPosesOf(const std::vector<TruthFix> &truth)
{
    std::vector<SensorPose> poses;
    poses.reserve(truth.size());
    for (const TruthFix &t : truth) {
        SensorPose p;
        p.timeMs = t.timeMs;
        p.lon = t.lon;
        p.lat = t.lat;
        p.heading = t.heading;
        p.speedKmh = t.speedKmh;
        poses.push_back(p);
    }
    return poses;
}

void headingsFromTrack(std::vector<SensorPose> *poses)
{
    std::vector<SensorPose> &p = *poses;
    const size_t n = p.size();
    std::vector<bool> known(n, false);
    for (size_t i = 0; i < n; ++i) {
        const SensorPose &a = p[i == 0 ? 0 : i - 1];
        const SensorPose &b = p[i + 1 < n ? i + 1 : i];
        double east = 0.0, north = 0.0;
        Offset(a, b, &east, &north);
        if (std::hypot(east, north) < kStandingMetres) continue;
        double h = std::atan2(east, north) * 180.0 / kPi;
        // A reversing car moves against where it faces.
        const bool reversing = i + 1 < n ? p[i + 1].backwards : p[i].backwards;
        if (reversing) h += 180.0;
        p[i].heading = std::fmod(h + 360.0, 360.0);
        known[i] = true;
    }
    // Standing poses keep the heading before them; a standing start takes
    // the first heading of the drive.
    const auto firstKnown = std::find(known.begin(), known.end(), true);
    if (firstKnown == known.end()) return;
    double held = p[static_cast<size_t>(firstKnown - known.begin())].heading;
    for (size_t i = 0; i < n; ++i) {
        if (known[i]) {
            held = p[i].heading;
        } else {
            p[i].heading = held;
        }
    }
}

}  // namespace navi::tools
