// Sensor-aided runs over generated drives (see sensor_eval.h): the drive with
// its fixes and the headings its sensors see, and the time-ordered feed.
#include "tests/support/sensor_eval.h"

#include <algorithm>
#include <cmath>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/locdata.h"
#include "Engine/location/pi_sensor.h"
#include "mek_forward_targets.h"
#include "tools/locwriter/loc_records.h"

namespace navi::test {

namespace nt = navi::tools;

namespace {

constexpr double kUnits = 1e6;
constexpr double kAziPerDegree = 10000.0;
// The first truth time of a drive (any instant; the kernel runs on its own
// clock from kSensorClockStartMs).
constexpr int64_t kDriveStartMs = 1700000000000LL;

int32_t units(double degrees) { return static_cast<int32_t>(std::lround(degrees * kUnits)); }

// Kernel heading (counter-clockwise from east) as a bearing (clockwise from
// north), 0 to 360.
double bearingOf(int32_t azi) { return std::fmod(450.0 - azi / kAziPerDegree, 360.0); }

// The generated drive turns at a shape point within one sample, faster than
// a car can turn (and beyond the range of a gyro); the sensors see the
// heading averaged over kTurnSeconds around each pose instead, so that a
// right-angle corner takes that long. The average of a step is symmetric
// about it, so the reckoned path cuts the corner as much as it overshoots
// it and comes out of the turn on the true line.
constexpr int kTurnSeconds = 2;

void smoothTurns(std::vector<nt::SensorPose> *poses) {
    std::vector<nt::SensorPose> &p = *poses;
    if (p.empty()) return;
    std::vector<double> unwound(p.size(), p.front().heading);
    for (size_t i = 1; i < p.size(); ++i) {
        double step = std::fmod(p[i].heading - p[i - 1].heading, 360.0);
        if (step > 180.0) step -= 360.0;
        if (step <= -180.0) step += 360.0;
        unwound[i] = unwound[i - 1] + step;
    }
    const ptrdiff_t half = kTurnSeconds * kSensorTruthHz / 2;
    const ptrdiff_t n = static_cast<ptrdiff_t>(p.size());
    for (ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (ptrdiff_t k = i - half; k <= i + half; ++k) sum += unwound[static_cast<size_t>(std::clamp<ptrdiff_t>(k, 0, n - 1))];
        const double h = std::fmod(sum / static_cast<double>(2 * half + 1), 360.0);
        p[static_cast<size_t>(i)].heading = h < 0.0 ? h + 360.0 : h;
    }
}

}  // namespace

bool makeSensorDrive(const nt::RoadGraph &graph, nt::DriveKind kind, uint32_t seed, double minMetres,
                     double maxMetres, const nt::NoiseOptions &noise, SensorDrive *drive, bool sensorCourse) {
    nt::PlanOptions plan;
    plan.minMetres = minMetres;
    plan.maxMetres = maxMetres;
    plan.seed = seed;
    std::vector<nt::DriveStep> steps;
    if (!nt::planDrive(graph, kind, plan, &steps)) return false;
    SensorDrive d;
    d.kind = kind;
    d.seed = seed;
    nt::DriveOptions options;
    options.seed = seed;
    options.startMs = kDriveStartMs;
    options.rateHz = kSensorTruthHz;
    d.truth = nt::driveSteps(graph, steps, options);
    if (d.truth.empty()) return false;
    d.poses = nt::sensorPosesOf(d.truth);
    smoothTurns(&d.poses);
    // With sensorCourse the receiver measures the course of the car the
    // sensors ride in: the smoothed heading, not the generator's step at a
    // shape point (a course that turns a second after the gyro tells the
    // calibrations of a turn the car never made).
    std::vector<nt::TruthFix> perSecond;
    for (size_t i = 0; i < d.truth.size(); i += kSensorTruthHz) {
        perSecond.push_back(d.truth[i]);
        if (sensorCourse) perSecond.back().heading = d.poses[i].heading;
    }
    nt::NoiseOptions n = noise;
    n.seed = seed * 7919u + 17u;
    d.fixes = nt::noisyFixes(perSecond, n);
    *drive = std::move(d);
    return true;
}

std::vector<SensorTick> sensorDriveMatches(const nt::RoadGraph &graph, const SensorRun &run,
                                           std::vector<EvalEvent> *events) {
    std::vector<SensorTick> out;
    if (run.fixes == nullptr || run.fixes->empty()) return out;
    const std::vector<nt::NmeaFix> &fixes = *run.fixes;
    out.reserve(fixes.size());
    tagLOCSTART st{};
    st.x = units(run.startLon);
    st.y = units(run.startLat);
    // The start record's heading is the kernel's (counter-clockwise from east).
    st.fHeading = static_cast<float>(std::fmod(450.0 - run.startHeading, 360.0));
    loc_Init(run.mode, &st);
    drainEvents(0, nullptr);
    size_t next = 0;  // the next sensor record
    const int64_t t0 = fixes.front().timeMs;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const uint32_t t = kSensorClockStartMs + static_cast<uint32_t>(std::max<int64_t>(0, fixes[i].timeMs - t0));
        // The sensor records up to this second, then its fix: the order in
        // which a receiver and the sensors hand them over.
        if (run.records != nullptr) {
            const std::vector<nt::SensorRecord> &records = *run.records;
            for (; next < records.size() && records[next].timeMs <= t; ++next) {
                nt::LocKernelArea area = nt::locKernelArea(nt::sensorKernelBytes(records[next]));
                loc_SetSignInfo(area.data());
                drainEvents(i, events);
            }
        }
        if (run.beforeFix) run.beforeFix(i);
        if (run.gps.empty() || (i < run.gps.size() && run.gps[i] != 0)) feedFix(t, fixes[i]);
        loc_GeneratePos(t);
        drainEvents(i, events);

        tagGLOCPOSITION car{};
        loc_GetLocInfo(&car, nullptr);
        const tagCMPOSINFO &p = g_stPosInfo;
        SensorTick tick;
        tick.match.link = cmIsRoadId(&car.stRoadID) ? graph.find(car.stRoadID) : -1;
        tick.match.forward = car.bReverse == 0;
        tick.match.lon = p.x / kUnits;
        tick.match.lat = p.y / kUnits;
        tick.shownLon = car.x / kUnits;
        tick.shownLat = car.y / kUnits;
        tick.course = bearingOf(p.lAzi);
        tick.moveMode = piGetVehicleMoveMode();
        tick.matchState = g_stEnvInfo.lMatchState;
        out.push_back(tick);
    }
    loc_UnInit();
    return out;
}

}  // namespace navi::test
