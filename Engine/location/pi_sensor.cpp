/*
 * Sensor-aided positioning (pi_sensor.h): the sensor conversions, the dead
 * reckoning and the sensor matcher.
 *
 * The car (g_stPosInfo: position, course, speed) is moved by every distance
 * change along its course and turned by every heading change. GPS never
 * moves it directly: it resets the car when a fix stays far from it or a
 * steady GPS track runs away from it, and pulls it halfway to the road-side
 * it sees when GPS and the road agree for a few seconds. After each
 * distance change the car is matched: unmatched (CM_MATCH_PARKING) until a
 * row of the leave table holds, then normal, where the projection on the
 * best-weighted candidate becomes the matched position and the car itself
 * the shown position. The facade then makes the newest record the current
 * position, so the car carries on from its projection on the road.
 *
 * Every match-state change is written as "@MMD" with a PI_REASON_* code.
 * Calls the calibration results (pi_calib.h), the segment matching
 * (mm_seg.h), the kernel state and road data (cm_kernel.h), the geometry
 * (cm_geo.h), the sign and GPS history (sg_sign.h) and the log.
 */
#include "Engine/location/pi_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/locdata.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/pi_calib.h"

tagPIDRGLOBALVAR g_stDrGlobalVar;

namespace {

// Metres per wheel pulse of positioning modes 3 to 7.
constexpr double kMetresPerPulse[] = {0.243, 0.3924, 0.0702, 0.0226, 0.0411};
constexpr int32_t kCoarsePulseMode = 7;  // counts one pulse as standing

// The 12-bit converter: rest value, volts per step, volts per degree/s.
constexpr int32_t kAdcMax = 4096;
constexpr int32_t kAdcRest = 2048;
constexpr double kAdcVolts = 0.001220703125;
constexpr double kAdcMilliVoltsPerDps = 25.0;

// Sensor change: a sample turning slower than this (1e-4 degree per second)
// takes the zero offset, a faster one the scale factor.
constexpr int32_t kSlowTurnRate = 6000;
// Distances of the change in 1e-4 m.
constexpr double kChangeUnitsPerMetre = 10000.0;

// Position step: the one-shot correction's factors; units per degree.
constexpr double kLongerStep = 1.2;
constexpr double kShorterStep = 0.8;
constexpr int32_t kUnitsPerDegree = 1000000;
constexpr double kAziPerDegree = 10000.0;
constexpr double kPi = 3.14159265358979323846;

// Move-mode window: 10 buckets; a distance more than 10 s after the newest
// bucket restarts it, one within 1.1 s joins the newest bucket. Evaluated
// over the 5 newest.
constexpr int32_t kWindowBuckets = 10;
constexpr int32_t kWindowRestartMs = 10000;
constexpr int32_t kWindowMergeMs = 1100;
constexpr int32_t kWindowEvaluated = 5;
// Turning: a bucket above 10 degrees in the first two, or above 5 degrees
// while the sum exceeds 10 degrees; over five buckets the sum against the
// distance driven.
constexpr int32_t kTurnBucket = 100000;
constexpr int32_t kTurnBucketSmall = 50000;
constexpr int32_t kTurnSum = 100000;
struct TurnRule {
    double minDistance;  // m, exclusive; negative: any
    int32_t minSum;      // exclusive
};
constexpr TurnRule kTurnRules[] = {{-1.0, 150000}, {55.0, 120000}, {80.0, 100000}, {110.0, 90000}};

// GPS far from the car: a fix more than 500 m away held and met again
// within 100 m at more than 5 km/h.
constexpr double kFarCar = 500.0;
constexpr double kFarRepeat = 100.0;
constexpr int32_t kFarMinSpeed = 50000;
// Steady GPS: a valid fix within 150 m (or a speed below 10 km/h) ends the
// streak; the step from the last fix within 30 percent of one second at the
// GPS speed, its azimuth within 25 degrees of the course; the car is reset
// when the streak already counts more than 4.
constexpr double kSteadyNear = 150.0;
constexpr int32_t kSteadyMinSpeed = 100000;
constexpr double kSpeedPerMps = 36000.0;
constexpr double kSteadyStepLow = 1.3;
constexpr double kSteadyStepHigh = 0.7;
constexpr int32_t kSteadyAzi = 250000;
constexpr int32_t kSteadyStreak = 4;

// GPS and road blended: fixes 600 to 2,000 ms apart count; counter A moves
// the car after more than 2 counts, B corrects the next step after more
// than 3; A needs the raw GPS within 25 m of the shown position and the
// matched position 10 m or more from it, B the raw GPS within 50 m; both
// the course within 15 degrees of the road and more than 10 km/h. Courses
// turn when both differences exceed 1 degree.
constexpr int32_t kBlendMinGps = 4;
constexpr int32_t kBlendGapMin = 600;
constexpr int32_t kBlendGapMax = 2000;
constexpr int32_t kBlendMinSpeed = 100000;
constexpr int32_t kBlendRoadAzi = 150000;
constexpr double kBlendGpsNear = 25.0;
constexpr double kBlendMatchedOff = 10.0;
constexpr double kBlendGpsNearB = 50.0;
constexpr int32_t kBlendCountA = 2;
constexpr int32_t kBlendCountB = 3;
constexpr int32_t kBlendTurn = 10000;
constexpr int32_t kOneShot = 5;

// Trajectory heading correction: 30 entries, cleared after 2 s without one,
// an entry per 5 m, at least 5 entries over at least 100 m; both tracks
// turning at most 15 degrees, their difference at most 0.5 degree per
// second; the shown track 5 m or more off the matched one.
constexpr int32_t kTrailMax = 30;
constexpr int32_t kTrailGapMs = 2000;
constexpr double kTrailStep = 5.0;
constexpr int32_t kTrailMinEntries = 5;
constexpr double kTrailLength = 100.0;
constexpr int32_t kTrailMaxTurn = 150000;
constexpr double kTrailTurnPerMs = 0.001 * 0.5 * 10000.0;
constexpr double kTrailOffset = 5.0;
constexpr int32_t kTrailExtra = 5000;

// Matchers: unmatched within 50 m and 40 degrees (the nearest below
// 100 m); normal within 60 m and 80 degrees; its weights and the shown
// azimuth's turn mode (enter 25, leave 20, at most 15 degrees a step).
constexpr double kParkingRange = 50.0;
constexpr int32_t kParkingAngle = 400000;
constexpr double kParkingNearest = 100.0;
constexpr double kNormalRange = 60.0;
constexpr int32_t kNormalAngle = 800000;
constexpr int32_t kWeightDist = 500;
constexpr int32_t kWeightAngle = 2;
constexpr int32_t kWeightOutside = 500;
constexpr int32_t kGuideBonus = 10000;
constexpr int32_t kCurrentBonus = 0;
constexpr int32_t kForkBonus = 7500;
constexpr int32_t kForkCapacity = 64;
constexpr int32_t kShowAziEnter = 250000;
constexpr int32_t kShowAziLeave = 200000;
constexpr int32_t kShowAziStep = 150000;
constexpr double kForkRadius = 60.0;
// Parking: driven more than 40 degrees off the road below 0.3 km/h.
constexpr int32_t kParkOffRoad = 400000;
constexpr int32_t kParkSpeed = 3000;
constexpr double kParkWidths = 2.0;

struct Bucket {
    double distance;  // m
    uint32_t time;
    int32_t azi;
};
struct MoveWindow {
    int32_t count;
    Bucket bucket[kWindowBuckets];  // oldest first
};
struct GpsWatch {
    bool farHeld;
    tagGPOINT far;
    int32_t streak;
    bool lastHeld;
    tagGPOINT last;
};
struct Blend {
    bool counted;
    uint32_t time;
    int32_t a;
    int32_t b;
};
struct TrailEntry {
    tagGPOINT matched;
    tagGPOINT shown;
    int32_t course;
    uint32_t time;
};
struct Trail {
    int32_t count;
    TrailEntry entry[kTrailMax];  // oldest first
};

MoveWindow s_window;
tagMMLEAVESLOT s_leave[PI_LEAVE_ROWS];
GpsWatch s_watch;
Blend s_blend;
Trail s_trail;
double s_parkMoved;

/* ---- Small helpers ------------------------------------------------------------------- */

// Truncation towards zero held within 32 bits (NaN gives 0).
int32_t Trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t Elapsed(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

double Dist(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return cmCalDistanceP2P(x1, y1, 0, x2, y2); }
double Dist(const tagGPOINT &a, const tagGPOINT &b) { return Dist(a.x, a.y, b.x, b.y); }

// A road id names a road when its mesh and object words are both set.
bool HasRoad(const tagGVAEOBJECTID &id) { return id.unMeshID != 0 && id.unObjectID != 0; }
int32_t RoadIndex(const tagGVAEOBJECTID &id) { return HasRoad(id) ? cmSearchIdxByObjectId(&id) : -1; }

void SetData(tagCMPOSINFO &p, int32_t at, int32_t v) { mmSetMatchData(&p, at, v); }
int32_t GetData(const tagCMPOSINFO &p, int32_t at) { return mmGetMatchData(&p, at); }


void ClearLeaveSlots() { std::memset(s_leave, 0, sizeof(s_leave)); }




// A gyro reading carried as f32 as the whole number it holds.
int32_t Sample(float reading) { return Trunc(static_cast<double>(reading)); }

// The record of the car itself, off the road network: position, course,
// speed and the last input time, shown where it is.
tagCMPOSINFO CarRecord() {
    const tagCMPOSINFO &car = g_stPosInfo;
    tagCMPOSINFO p{};
    p.x = p.lShowX = car.x;
    p.y = p.lShowY = car.y;
    p.level = p.lShowLevel = car.level;
    p.lAzi = p.lMatchAzi = p.lShowAzi = car.lAzi;
    p.lSpeed = p.lShowSpeed = car.lSpeed;
    p.lAltitude = p.lShowAltitude = car.lAltitude;
    p.ulTime = p.ulShowTime = g_stDrGlobalVar.ulLastTime;
    SetData(p, PI_DATA_SEG_AZI, car.lAzi);
    SetData(p, PI_DATA_PROJ_POS, MM_PROJ_ON);
    SetData(p, PI_DATA_MATCHED, 0);
    SetData(p, PI_DATA_MOVE_MODE, g_stDrGlobalVar.lMoveMode);
    return p;
}

// The record of a candidate: its projected point matched, the car shown.
// The car reckons on from the matched point, so a projection outside the
// segment, which is the segment's end point, would take the car back to the
// end of the segment it has just passed (or on to the start of the one
// ahead) at every step until its course favours the next segment: a car
// turning at a junction would lose the distance driven through half the
// turn, and with steps below a metre (weights count whole metres) it may
// not get past a shape point at all. Outside its segment the car itself
// is the matched point.
tagCMPOSINFO CandidateRecord(const tagMMMATCHSEG &c) {
    tagCMPOSINFO p = CarRecord();
    const tagGAREALINE *road = cmGetRoad(c.lRoad);
    if (c.lProjPos == MM_PROJ_ON) {
        p.x = c.stProj.x;
        p.y = c.stProj.y;
        p.level = c.stProj.z;
    }
    p.lMatchAzi = c.lAzi;
    p.stRoadId = road != nullptr ? road->stID : tagGVAEOBJECTID{};
    p.lRoadNo = cmGetRoadNo(c.lRoad);
    p.lSegIdx = c.lSegIdx;
    p.lReverse = c.lReverse;
    SetData(p, PI_DATA_SEG_AZI, c.lAzi);
    SetData(p, PI_DATA_PROJ_POS, c.lProjPos);
    SetData(p, PI_DATA_MATCHED, 1);
    return p;
}

// The car off the road network: its own record appended, the match state
// unmatched with the reason, the fork-road memory emptied.
void CarOffRoad(int32_t reason) {
    const tagCMPOSINFO p = CarRecord();
    cmAddHistMatchPos(&p);
    mmSetMatchState(CM_MATCH_PARKING, reason);
    g_stForkRoad.lCount = 0;
}

// The car set onto a GPS fix (no road) for a reset.
void ResetOntoGps(const tagSGGPSPOS &g, int32_t reason, int32_t resetReason) {
    const int32_t course = g.lCourse >= 0 ? g.lCourse : g_stPosInfo.lAzi;
    piSetCarPos(g.x, g.y, g.level, course, 0, nullptr);
    cmRecordMatchMode(reason);
    g_stDrGlobalVar.lResetReason = resetReason;
    s_watch = GpsWatch{};
}

// Whether the newest pulse record shows the wheels turning.
bool WheelsTurning() {
    tagSGSIGN s;
    if (sgGetSign(GLOCDATA_PULSE, 0, &s) < 0) return false;
    const int32_t value = s.u.stPulse.lB;
    return g_stEnvInfo.lMode == kCoarsePulseMode ? value > 1 : value > 0;
}

// The move mode of the window's five newest buckets.
int32_t EvaluateWindow() {
    const MoveWindow &w = s_window;
    const int32_t n = std::min(w.count, kWindowEvaluated);
    double d = 0.0;
    int64_t a = 0;
    for (int32_t k = 0; k < n; ++k) {
        const Bucket &b = w.bucket[w.count - 1 - k];
        d += b.distance;
        a += b.azi;
        if (k == 1) {
            if (d < 0.0) return PI_MOVE_BACKWARDS;
            if (d == 0.0) return PI_MOVE_STANDING;
        }
        const int64_t turn = std::llabs(static_cast<int64_t>(b.azi));
        if ((k < 2 && turn > kTurnBucket) || (turn > kTurnBucketSmall && std::llabs(a) > kTurnSum)) {
            return PI_MOVE_TURNING;
        }
    }
    if (n < kWindowEvaluated) return PI_MOVE_UNKNOWN;
    for (const TurnRule &r : kTurnRules) {
        if (d > r.minDistance && std::llabs(a) > r.minSum) return PI_MOVE_TURNING;
    }
    return PI_MOVE_STRAIGHT;
}

}  // namespace

/* ---- Conversions ----------------------------------------------------------------------- */

void piCalGyroAzi(int32_t type, int32_t count, int32_t interval, const int32_t *samples, int32_t *out)
{
    if (samples == nullptr || out == nullptr) return;
    const double z = g_stDrGlobalVar.dGyroZero;
    const double i = interval;
    count = std::min(count, static_cast<int32_t>(GLOCGYRO_SAMPLES_MAX));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = samples[k];
        int32_t c = 0;
        switch (type) {
        case GLOCGYRO_TYPE_RATE:
            c = Clamp32(static_cast<int64_t>(s) + Trunc(i * z));
            break;
        case GLOCGYRO_TYPE_ADC12: {
            int64_t v = static_cast<int64_t>(s) + Trunc(z);
            v = std::clamp<int64_t>(v, 0, kAdcMax);
            const double volts = v == kAdcRest ? 0.0 : static_cast<double>(v - kAdcRest) * kAdcVolts;
            // degrees per second x seconds of the interval, in 1e-4 degree
            c = Trunc(i * (volts * 1000.0 / kAdcMilliVoltsPerDps) * 0.001 * 10000.0);
            break;
        }
        case GLOCGYRO_TYPE_RATE_NEG:
            c = Clamp32(static_cast<int64_t>(Trunc(i * z)) - s);
            break;
        case GLOCGYRO_TYPE_MDPS:
            c = Clamp32((static_cast<int64_t>(interval) * 100 * s) / 10000);
            break;
        case GLOCGYRO_TYPE_DIGITAL:
            c = Clamp32(static_cast<int64_t>(Trunc(s * 8.75 / 10.0 * 10.0)) * 100);
            break;
        default:
            c = 0;
            break;
        }
        out[k] = c;
    }
}

double piCalcPulseDist(const tagGLOCPULSEREC *pulse)
{
    if (pulse == nullptr) return 0.0;
    const int32_t mode = g_stEnvInfo.lMode;
    const int32_t value = pulse->lB;
    if (pulse->lA == GLOCPULSE_TYPE_DISTANCE) return mode == PI_MODE_DISTANCE_SENSOR ? value / 10.0 : 0.0;
    if (pulse->lA != GLOCPULSE_TYPE_COUNT || mode < PI_MODE_FIRST || mode > kCoarsePulseMode) return 0.0;
    if (mode == kCoarsePulseMode && value < 2) return 0.0;
    return value * kMetresPerPulse[mode - PI_MODE_FIRST];
}

/* ---- Life cycle ------------------------------------------------------------------------ */

void piInit(void)
{
    g_stDrGlobalVar = tagPIDRGLOBALVAR{};
    g_stDrGlobalVar.lMoveMode = PI_MOVE_UNKNOWN;
    s_window = MoveWindow{};
    ClearLeaveSlots();
    s_watch = GpsWatch{};
    s_blend = Blend{};
    s_trail = Trail{};
    s_parkMoved = 0.0;
    piCalibInit();
}

void piUnInit(void) {}

/* ---- Sensor change ------------------------------------------------------------------- */

void piCalcSnsChange(tagLOCSNSCHANGE *change, const tagSGSIGN *sign)
{
    if (change == nullptr) return;
    *change = tagLOCSNSCHANGE{};
    if (sign == nullptr) return;
    if (sign->u.lKind == GLOCDATA_PULSE) {
        const tagGLOCPULSEREC &pulse = sign->u.stPulse;
        const double metres = piCalcPulseDist(&pulse) * piCalibPulseRatio();
        change->lKind = LOC_SNS_DIST;
        change->lDistance = Trunc(metres * kChangeUnitsPerMetre);
        change->ulTime = pulse.ulTime;
        return;
    }
    if (sign->u.lKind != GLOCDATA_GYRO) return;
    const tagGLOCGYROREC &gyro = sign->u.stGyro;
    const int32_t count = GLOCGYRO_Count(gyro.lA);
    const int32_t interval = gyro.lB;
    // An invalid record, one without samples or one without an interval
    // (its turn rate would be a division by zero) carries nothing.
    if ((gyro.lGyroUsed & GLOCGYRO_VALID) == 0 || count < 1 || interval <= 0) return;
    int32_t samples[GLOCGYRO_SAMPLES_MAX] = {};
    int32_t turns[GLOCGYRO_SAMPLES_MAX] = {};
    for (int32_t k = 0; k < count; ++k) samples[k] = Sample(gyro.afReading[k]);
    piCalGyroAzi(GLOCGYRO_Type(gyro.lA), count, interval, samples, turns);
    const int32_t zero = piCalibZeroOffset();
    const double scale = piCalibScaleFactor();
    int64_t sum = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t c = turns[k];
        // The rate's magnitude decides: a fast turn either way is a turn the
        // scale factor (measured over turns both ways) applies to.
        const int32_t rate = Trunc(static_cast<double>(c) / interval * 1000.0);
        const bool slow = std::llabs(static_cast<int64_t>(rate)) <= kSlowTurnRate;
        sum += slow ? static_cast<int64_t>(c) + zero : Trunc(c * scale);
    }
    change->lKind = LOC_SNS_AZI;
    change->lAzi = Clamp32(sum);
    change->ulTime = gyro.ulTime;
}

/* ---- Dead reckoning ------------------------------------------------------------------ */

int32_t piCalcNewPosition(const tagLOCSNSCHANGE *change)
{
    if (change == nullptr) return 0;
    tagPIDRGLOBALVAR &dr = g_stDrGlobalVar;
    tagCMPOSINFO &car = g_stPosInfo;
    if (change->lKind == LOC_SNS_AZI) {
        // A positive change turns clockwise: the course decreases.
        car.lAzi = cmRegulateAzi(Clamp32(static_cast<int64_t>(car.lAzi) - change->lAzi));
        return 0;
    }
    if (change->lKind != LOC_SNS_DIST) return 0;
    double d = change->lDistance / kChangeUnitsPerMetre;
    if (dr.lDistCorrect > 0) d *= kLongerStep;
    if (dr.lDistCorrect < 0) d *= kShorterStep;
    dr.lDistCorrect = 0;
    dr.dLastStep = d;
    if (d <= 0.0) {
        dr.lStepX = dr.lStepY = 0;
        car.lSpeed = 0;
        return 1;
    }
    // Metres of one degree of longitude along the car's parallel and of one
    // degree of latitude (measured towards the equator, so that no
    // latitude beyond the pole is asked for).
    const int32_t towardsEquator = car.y > 0 ? -kUnitsPerDegree : kUnitsPerDegree;
    const double mLon = cmCalDistanceP2P(car.x, car.y, 0, Clamp32(static_cast<int64_t>(car.x) + kUnitsPerDegree), car.y);
    const double mLat = cmCalDistanceP2P(car.x, car.y, 0, car.x, Clamp32(static_cast<int64_t>(car.y) + towardsEquator));
    const double course = car.lAzi / kAziPerDegree * kPi / 180.0;
    // Right at a pole a degree of longitude has no length: the car moves
    // north or south only.
    if (mLon > 0.0) dr.dRemainX += kUnitsPerDegree / mLon * d * std::cos(course);
    if (mLat > 0.0) dr.dRemainY += kUnitsPerDegree / mLat * d * std::sin(course);
    dr.lStepX = Trunc(dr.dRemainX);
    dr.lStepY = Trunc(dr.dRemainY);
    dr.dRemainX -= dr.lStepX;
    dr.dRemainY -= dr.lStepY;
    car.x = Clamp32(static_cast<int64_t>(car.x) + dr.lStepX);
    car.y = Clamp32(static_cast<int64_t>(car.y) + dr.lStepY);
    return 1;
}

int32_t piUpdateCarPos(const tagSGSIGN *sign, const tagLOCSNSCHANGE *change, int32_t gps)
{
    int32_t result = 0;
    if (gps == 1 && piAdjustByFarWayGPS() == 1) {
        result = 1;
    } else if (change != nullptr) {
        const int32_t stepped = piCalcNewPosition(change);
        if (change->lKind != LOC_SNS_NONE) g_stDrGlobalVar.lMoveMode = piCalcVehicleMoveMode(change);
        if (stepped == 1) {
            piUseMutipleAdjustPosition();
            piUMM_2(0);
            result = 1;
        }
    }
    if (sign != nullptr) g_stDrGlobalVar.ulLastTime = sgGetSignTickTime(sign);
    return result;
}

/* ---- GPS far from the car ------------------------------------------------------------- */

int32_t piAdjustByFarWayGPS(void)
{
    const tagSGGPSPOS *g = sgGetGpsHistDataPt(0);
    if (g == nullptr) return 0;
    GpsWatch &w = s_watch;
    const tagCMPOSINFO &car = g_stPosInfo;
    const tagGPOINT fix{g->x, g->y, g->level};
    const bool hasPos = (g->ucFields & SG_FIELD_POS) != 0;
    const bool valid = g->ucStatus == 'A';
    const double fromCar = hasPos ? Dist(car.x, car.y, fix.x, fix.y) : 0.0;

    // A fix far from the car that the next one confirms.
    const bool far = hasPos && fromCar > kFarCar;
    if (w.farHeld) {
        const bool repeated = hasPos && Dist(fix, w.far) <= kFarRepeat;
        if (far && repeated) {
            if (g->lSpeed > kFarMinSpeed && g->lCourse >= 0 && valid) {
                ResetOntoGps(*g, PI_REASON_FAR_GPS, PI_RESET_FAR_GPS);
                return 1;
            }
            w.far = fix;
        } else {
            w.farHeld = false;
        }
    } else if (hasPos) {
        w.farHeld = true;
        w.far = fix;
    }

    // A steady GPS track away from the car: each fix one second's travel at
    // the GPS speed from the last, along the course. Only valid fixes make a
    // track: a receiver marks its fixes void where it cannot be trusted (a
    // street between high walls, a tunnel), and the car reckoned through
    // such a stretch would otherwise be set onto them every few seconds and
    // lose its road each time.
    if (!hasPos || !valid || fromCar <= kSteadyNear || g->lSpeed < kSteadyMinSpeed) w.streak = 0;
    if (w.lastHeld && hasPos) {
        const double step = Dist(w.last, fix);
        const double perSecond = g->lSpeed / kSpeedPerMps;
        bool steady = step >= perSecond / kSteadyStepLow && step <= perSecond / kSteadyStepHigh;
        if (steady && fix.x != w.last.x && fix.y != w.last.y) {
            const int32_t azi = cmCalAziOfLine(w.last.x, w.last.y, fix.x, fix.y);
            steady = g->lCourse >= 0 && std::abs(cmCalAziDiff(azi, g->lCourse)) <= kSteadyAzi;
        }
        if (!steady) w.streak = 0;
    }
    if (hasPos) {
        w.lastHeld = true;
        w.last = fix;
    }
    if (w.streak > kSteadyStreak) {
        ResetOntoGps(*g, PI_REASON_STEADY_GPS, PI_RESET_STEADY_GPS);
        return 1;
    }
    ++w.streak;
    return 0;
}

/* ---- Move mode -------------------------------------------------------------------------- */

int32_t piCalcVehicleMoveMode(const tagLOCSNSCHANGE *change)
{
    MoveWindow &w = s_window;
    if (change == nullptr || change->lKind == LOC_SNS_NONE) {
        w = MoveWindow{};
        return PI_MOVE_UNKNOWN;
    }
    if (change->lKind == LOC_SNS_AZI) {
        if (w.count > 0 && WheelsTurning()) {
            Bucket &b = w.bucket[w.count - 1];
            b.azi = Clamp32(static_cast<int64_t>(b.azi) + change->lAzi);
        }
        return g_stDrGlobalVar.lMoveMode;
    }
    if (change->lKind != LOC_SNS_DIST) return g_stDrGlobalVar.lMoveMode;
    const Bucket fresh{change->lDistance / kChangeUnitsPerMetre, change->ulTime, 0};
    if (w.count == 0) {
        w.bucket[0] = fresh;
        w.count = 1;
    } else {
        Bucket &newest = w.bucket[w.count - 1];
        const int32_t since = Elapsed(fresh.time, newest.time);
        if (since > kWindowRestartMs) {
            w = MoveWindow{};
            w.bucket[0] = fresh;
            w.count = 1;
        } else if (since < kWindowMergeMs) {
            newest.distance += fresh.distance;
        } else {
            if (w.count == kWindowBuckets) {
                std::memmove(&w.bucket[0], &w.bucket[1], sizeof(Bucket) * (kWindowBuckets - 1));
                --w.count;
            }
            w.bucket[w.count++] = fresh;
        }
    }
    return EvaluateWindow();
}

/* ---- GPS and road blended ------------------------------------------------------------- */

void piUseMutipleAdjustPosition(void)
{
    tagSGGPSPOS *g = sgGetGpsHistDataPt(0);
    tagCMPOSINFO *p = cmGetHistMatchPosPt(0);
    if (sgGetGpsHistCount() < kBlendMinGps || g == nullptr || p == nullptr || g->ucStatus != 'A') return;
    const int32_t road = RoadIndex(p->stRoadId);
    if (road < 0) return;
    tagCMPOSINFO &car = g_stPosInfo;
    Blend &b = s_blend;

    // 1. Fixes a second or so apart count; a gap, an older fix or a slow car
    //    starts again.
    const int32_t since = b.counted ? Elapsed(g->ulTime, b.time) : -1;
    if (b.counted && since > kBlendGapMin && since <= kBlendGapMax) {
        ++b.a;
        ++b.b;
        b.time = g->ulTime;
    } else if (!b.counted || since > kBlendGapMax || since < 0) {
        b = Blend{true, g->ulTime, 0, 0};
    }
    if (g->lSpeed <= kBlendMinSpeed) b.a = b.b = 0;

    // 2. Both counters need the GPS near the shown car and along the road;
    //    A also the matched position well off the shown one, on its segment.
    const double d1 = Dist(g->x, g->y, p->lShowX, p->lShowY);
    const double d2 = Dist(p->x, p->y, p->lShowX, p->lShowY);
    const int32_t roadAzi = cmCalcRoadAzi(road, p->lSegIdx, p->lReverse);
    const int32_t off = std::abs(cmCalAziDiff(roadAzi, g->lCourse));
    if (off > kBlendRoadAzi || d1 > kBlendGpsNear || d2 < kBlendMatchedOff || GetData(*p, PI_DATA_PROJ_POS) != 0) {
        b.a = 0;
    }
    if (off > kBlendRoadAzi || d1 > kBlendGpsNearB) b.b = 0;

    // 3. The GPS on the shown car's side: the car moves halfway there, and
    //    turns towards the GPS and the road when both lie the same way.
    if (b.a > kBlendCountA) {
        const int32_t gpsSide =
            cmCheckRelative4P(cmCalcRelativePosition(car.x, car.y, car.lAzi, g->x, g->y), 0);
        const int32_t shownSide =
            cmCheckRelative4P(cmCalcRelativePosition(car.x, car.y, car.lAzi, p->lShowX, p->lShowY), 0);
        if (gpsSide >= 0 && gpsSide == shownSide) {
            const int32_t mx = Clamp32((static_cast<int64_t>(p->x) + p->lShowX) / 2);
            const int32_t my = Clamp32((static_cast<int64_t>(p->y) + p->lShowY) / 2);
            car.x = p->x = mx;
            car.y = p->y = my;
            const int32_t c1 = cmCalAziDiff(car.lAzi, g->lCourse);
            const int32_t c2 = cmCalAziDiff(car.lAzi, roadAzi);
            int32_t turn = 0;
            if (c1 > kBlendTurn && c2 > kBlendTurn) turn = std::min(c1, c2);
            if (c1 < -kBlendTurn && c2 < -kBlendTurn) turn = std::max(c1, c2);
            if (turn != 0) {
                car.lAzi = cmRegulateAzi(car.lAzi + turn);
                p->lAzi = cmRegulateAzi(p->lAzi + turn);
            }
            b.a = 0;
        }
    }

    // 4. The GPS steadily ahead of the car: the next step is longer; behind
    //    it, shorter.
    if (b.b > kBlendCountB) {
        const int32_t sector = cmCalcRelativePosition(car.x, car.y, car.lAzi, g->x, g->y);
        if (sector >= CM_REL_AHEAD_RIGHT && sector <= CM_REL_AHEAD_LEFT) g_stDrGlobalVar.lDistCorrect = kOneShot;
        if (sector >= CM_REL_BEHIND_LEFT && sector <= CM_REL_BEHIND_RIGHT) g_stDrGlobalVar.lDistCorrect = -kOneShot;
        b.b = 0;
    }
}

/* ---- Trajectory heading correction ----------------------------------------------------- */

int32_t piUMM_2(int32_t clear)
{
    Trail &t = s_trail;
    if (clear != 0) {
        t = Trail{};
        return 0;
    }
    if (g_stEnvInfo.lMatchState != CM_MATCH_NORMAL) return 0;
    tagCMPOSINFO *p = cmGetHistMatchPosPt(0);
    if (p == nullptr) return 0;

    // 1. An entry per 5 m of matched track, none older than 2 s apart.
    const TrailEntry fresh{{p->x, p->y, p->level}, {p->lShowX, p->lShowY, p->lShowLevel}, p->lAzi, p->ulTime};
    if (t.count > 0) {
        const TrailEntry &last = t.entry[t.count - 1];
        if (Elapsed(fresh.time, last.time) > kTrailGapMs) t.count = 0;
    }
    if (t.count > 0 && Dist(fresh.matched, t.entry[t.count - 1].matched) < kTrailStep) return 0;
    if (t.count == kTrailMax) {
        std::memmove(&t.entry[0], &t.entry[1], sizeof(TrailEntry) * (kTrailMax - 1));
        --t.count;
    }
    t.entry[t.count++] = fresh;
    if (t.count < kTrailMinEntries) return 0;

    // 2. The start: 100 m of matched track back from the newest entry, at
    //    the latest the second-oldest.
    const int32_t newest = t.count - 1;
    if (Dist(t.entry[newest].matched, t.entry[1].matched) < kTrailLength) return 0;
    int32_t start = newest;
    double walked = 0.0;
    while (start > 1 && walked < kTrailLength) {
        walked += Dist(t.entry[start].matched, t.entry[start - 1].matched);
        --start;
    }

    // 3. The GPS course and the shown track turned alike.
    int64_t gpsTurn = 0;
    int64_t shownTurn = 0;
    int32_t heading = -1;
    for (int32_t i = start; i <= newest; ++i) {
        if (i > start) gpsTurn += cmCalAziDiff(t.entry[i - 1].course, t.entry[i].course);
        const tagGPOINT &a = t.entry[i - 1].shown;
        const tagGPOINT &b = t.entry[i].shown;
        if (a.x == b.x && a.y == b.y) continue;  // no track without a step
        const int32_t h = cmCalAziOfLine(a.x, a.y, b.x, b.y);
        if (heading >= 0) shownTurn += cmCalAziDiff(heading, h);
        heading = h;
    }
    if (std::llabs(gpsTurn) > kTrailMaxTurn || std::llabs(shownTurn) > kTrailMaxTurn) return 0;
    const int64_t e = std::llabs(gpsTurn - shownTurn);
    const int32_t elapsed = Elapsed(t.entry[newest].time, t.entry[start].time);
    if (e > static_cast<int64_t>(elapsed * kTrailTurnPerMs)) return 0;

    // 4. The shown track runs off the matched one.
    const tagGPOINT &startMatched = t.entry[start].matched;
    const double dNewest = Dist(t.entry[newest].shown, startMatched);
    const double dStart = Dist(t.entry[start].shown, startMatched);
    if (std::fabs(dNewest - dStart) < kTrailOffset) return 0;

    // 5. The course turned towards the side the matched position lies on.
    const TrailEntry &n = t.entry[newest];
    const int32_t sector = cmCalcRelativePosition(n.shown.x, n.shown.y, n.course, n.matched.x, n.matched.y);
    const int32_t by = static_cast<int32_t>(e) + kTrailExtra;
    if (sector == CM_REL_RIGHT) p->lAzi = cmRegulateAzi(p->lAzi + by);
    if (sector == CM_REL_LEFT) p->lAzi = cmRegulateAzi(p->lAzi - by);
    p->x = n.shown.x;
    p->y = n.shown.y;
    p->level = n.shown.z;
    t = Trail{};
    return 1;
}

/* ---- Matching ------------------------------------------------------------------------- */

namespace {

int32_t Match(bool forks) {
    const tagCMPOSINFO &car = g_stPosInfo;
    if (forks) {
        const int32_t road = RoadIndex(car.stRoadId);
        if (road >= 0) {
            mmUpdateForkRoadList(&car.stRoadId, car.lSegIdx, car.lReverse, car.lShowX, car.lShowY, car.lShowLevel,
                                 0.0, kForkRadius);
        }
    }
    switch (g_stEnvInfo.lMatchState) {
        case CM_MATCH_PARKING:
            piMatchParkingArea();
            break;
        case CM_MATCH_NORMAL:
            piMatchNormal();
            break;
        default:
            break;
    }
    if (tagCMPOSINFO *p = cmGetHistMatchPosPt(0)) {
        const uint32_t now = sgGetTickTime();
        g_stPosInfo.ulTime = g_stPosInfo.ulShowTime = now;
        p->ulTime = p->ulShowTime = now;
    }
    return 1;
}

}  // namespace

int32_t piSetSignInfo(void) { return Match(true); }

int32_t piMapMatch(void) { return Match(false); }

int32_t piMatchParkingArea(void)
{
    // The leave table: factor times road width, maximum heading difference,
    // minimum distance moved (m), minimum hold time (ms).
    static const tagMMLEAVEROW stLPP[PI_LEAVE_ROWS] = {
        {1.0, 100000, 20, 4000},  {1.0, 150000, 30, 5000},  {1.0, 200000, 40, 6000},  {1.0, 250000, 50, 7000},
        {1.0, 300000, 60, 8000},  {1.5, 100000, 25, 5000},  {1.5, 150000, 35, 6000},  {1.5, 200000, 45, 7000},
        {1.5, 250000, 55, 8000},  {1.5, 300000, 65, 9000},  {2.0, 100000, 30, 6000},  {2.0, 150000, 40, 7000},
        {2.0, 200000, 50, 8000},  {2.0, 250000, 60, 9000},  {2.0, 300000, 70, 10000}, {2.5, 100000, 35, 7000},
        {2.5, 150000, 45, 8000},  {2.5, 200000, 55, 9000},  {2.5, 250000, 65, 10000}, {2.5, 300000, 75, 11000},
    };
    const tagCMPOSINFO &car = g_stPosInfo;
    const tagGPOINT at{car.x, car.y, car.level};
    const uint32_t now = g_stDrGlobalVar.ulLastTime;
    mmBuildMatchSegment(car.x, car.y, car.level, car.lAzi, kParkingRange, kParkingAngle);
    const tagMMMATCHSEG *best = nullptr;
    for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) {
        const tagMMMATCHSEG *c = mmCandidate(i);
        if (c != nullptr && c->dDistance < kParkingNearest && (best == nullptr || c->dDistance < best->dDistance)) {
            best = c;
        }
    }

    // A row holds when the car stayed near a road and along it while it
    // moved the row's distance over the row's time (mmCheckLeaveRows; the
    // road's own width counts, without a minimum).
    const tagMMMATCHSEG *held =
        mmCheckLeaveRows(stLPP, s_leave, PI_LEAVE_ROWS, best, 0.0, 0.0, kParkingNearest, &at, now);
    const bool leaving = held != nullptr;
    if (leaving) best = held;

    if (!leaving) {
        const tagCMPOSINFO p = CarRecord();
        cmAddHistMatchPos(&p);
        return 1;
    }
    const tagCMPOSINFO p = CandidateRecord(*best);
    cmAddHistMatchPos(&p);
    mmSetMatchState(CM_MATCH_NORMAL, PI_REASON_LEFT_PARKING);
    g_stForkRoad.lCount = 0;
    g_stPreMatchRoad.stId = p.stRoadId;
    g_stPreMatchRoad.lDir = p.lReverse;
    mmUpdatePreForkRoad(&p.stRoadId, p.lReverse, 0);
    ClearLeaveSlots();
    s_parkMoved = 0.0;
    return 1;
}

int32_t piCheckEnterParking(void)
{
    if (g_stDrGlobalVar.lMoveMode == PI_MOVE_BACKWARDS) return 1;
    const tagCMPOSINFO *p = cmGetHistMatchPosPt(0);
    if (p == nullptr) return 0;
    const int32_t road = RoadIndex(p->stRoadId);
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr) return 0;
    const int32_t roadAzi = cmCalcRoadAzi(road, p->lSegIdx, p->lReverse);
    if (std::abs(cmCalAziDiff(p->lAzi, roadAzi)) > kParkOffRoad && p->lSpeed < kParkSpeed) {
        s_parkMoved += g_stDrGlobalVar.dLastStep;
    } else {
        s_parkMoved = 0.0;
    }
    const tagCMPOSINFO &car = g_stPosInfo;
    const double limit = kParkWidths * r->unWidth;
    const bool parked = Dist(car.x, car.y, car.lShowX, car.lShowY) > limit && s_parkMoved > limit;
    if (parked) s_parkMoved = 0.0;
    return parked ? 1 : 0;
}

int32_t piMatchNormal(void)
{
    const tagCMPOSINFO &car = g_stPosInfo;
    mmBuildMatchSegment(car.x, car.y, car.level, car.lAzi, kNormalRange, kNormalAngle);
    tagGVAEOBJECTID forkIds[kForkCapacity];
    int32_t forkKinds[kForkCapacity];
    const int32_t forks = mmForkListOfHistory(kForkCapacity, forkIds, forkKinds);
    mmCalcSegmentWeight(car.x, car.y, car.level, kWeightDist, kWeightAngle, kWeightOutside, kGuideBonus,
                        kCurrentBonus, kForkBonus, forks, forkIds, forkKinds);
    mmSortWeights();
    const tagMMMATCHSEG *best = mmBestWeighted();
    if (best == nullptr) {
        CarOffRoad(PI_REASON_NO_CANDIDATE);
        return 0;
    }
    if (piCheckEnterParking() == 1) {
        CarOffRoad(PI_REASON_PARKING);
        return 0;
    }
    tagCMPOSINFO p = CandidateRecord(*best);
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    const int32_t shown = newest != nullptr ? newest->lShowAzi : car.lAzi;
    p.lShowAzi = cmCalShowAzi(best->lAzi, car.lAzi, shown, kShowAziEnter, kShowAziLeave, kShowAziStep);
    cmAddHistMatchPos(&p);
    mmUpdatePreForkRoad(&p.stRoadId, p.lReverse, 1);
    return 1;
}

/* ---- Position set by hand ------------------------------------------------------------ */

int32_t piSetCarPos(int32_t x, int32_t y, int32_t level, int32_t azi, int32_t road, const tagGVAEOBJECTID *roadId)
{
    (void)road;
    tagCMPOSINFO &car = g_stPosInfo;
    tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    const int32_t course = cmRegulateAzi(azi);
    tagPIDRGLOBALVAR &dr = g_stDrGlobalVar;
    if (roadId == nullptr || !HasRoad(*roadId)) {
        mmClearCandidates();
        g_stEnvInfo.lMatchState = CM_MATCH_PARKING;
        for (tagCMPOSINFO *p : {&car, newest}) {
            if (p == nullptr) continue;
            p->x = p->lShowX = x;
            p->y = p->lShowY = y;
            p->level = p->lShowLevel = level;
            p->lAzi = p->lShowAzi = course;
            p->stRoadId = tagGVAEOBJECTID{};
            p->lSegIdx = p->lReverse = 0;
        }
        if (newest != nullptr) newest->stNearRoadId = tagGVAEOBJECTID{};
    } else {
        const int32_t index = cmSearchIdxByObjectId(roadId);
        if (cmGetRoad(index) == nullptr) return LOC_KERNEL_FAILED;
        tagGPOINT foot{};
        int32_t seg = 0;
        int32_t pos = MM_PROJ_NONE;
        if (mmGetNearestSeg(x, y, level, index, &foot, &seg, &pos, 0) < 0.0 || pos == MM_PROJ_NONE) {
            return LOC_KERNEL_FAILED;
        }
        // The direction of travel on the road: the one closer to the course.
        const int32_t reverse = std::abs(cmCalAziDiff(cmCalcRoadAzi(index, seg, 0), course)) >= CM_AZI_QUARTER ? 1 : 0;
        for (tagCMPOSINFO *p : {&car, newest}) {
            if (p == nullptr) continue;
            p->x = p->lShowX = foot.x;
            p->y = p->lShowY = foot.y;
            p->level = p->lShowLevel = foot.z;
            p->lAzi = p->lShowAzi = course;
            p->lSegIdx = seg;
            p->lReverse = reverse;
        }
        car.stRoadId = *roadId;
        if (newest != nullptr) newest->stRoadId = newest->stNearRoadId = *roadId;
    }
    // The reckoning starts afresh from the new place.
    dr.dRemainX = dr.dRemainY = 0.0;
    dr.lStepX = dr.lStepY = 0;
    piUMM_2(1);
    return 0;
}

int32_t piGetVehicleMoveMode(void) { return g_stDrGlobalVar.lMoveMode; }
