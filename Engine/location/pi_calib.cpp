/*
 * Sensor calibration against GPS (pi_calib.h).
 *
 * Three independent calibrations watch the same record stream: GPS inputs
 * are the completed samples of the signal layer (sg_sign.h, entry 0 of the
 * GPS history), sensor inputs the pulse and gyro records themselves. Only
 * valid fixes take part; a void fix breaks a stretch like a fix outside the
 * speed window. Gyro records count only with their validity bit set, and
 * only with a known gyro type, an interval of 0 to 60 s and finite samples
 * of at most 1,000,000 raw units (anything else is not a gyro reading).
 *
 * Pulse ratio: over a straight, steady stretch of 20 GPS steps at 30 to
 * 80 km/h the metres the GPS moved are divided by the metres the pulses
 * counted. The stretch opens at the fix that makes the calibration active;
 * the GPS steps and the pulses are both counted from that fix on, so the
 * two sums cover the same road.
 *
 * Gyro zero offset: over a straight stretch of 21 GPS steps above 20 km/h,
 * with a gyro drift of b per sample (1e-4 degree, positive clockwise) and N
 * samples, the gyro adds up the true clockwise turn plus N x b while the GPS
 * course (counter-clockwise) changes by minus the true turn. So
 *     course change + gyro sum = N x b,
 * and the offset that cancels the drift when added to every sample is
 *     offset = -(course change + negative sum + positive sum) / N.
 * Each stretch's offset is kept as the newest of four; the sensor change
 * adds their mean, which reaches the drift once four stretches were driven.
 *
 * Gyro scale factor: a buffer of the last 50 fixes, each with the gyro
 * change since the fix before it. When the course turned by more than
 * 70 degrees within 24 fixes, a walk back from the newest fix finds a
 * straight run after the turn (its end), the turn (a gyro sum above
 * 70 degrees within 20 fixes) and a straight run before it (its start); the
 * course change between start and end over the gyro's sum over the same
 * fixes is the factor that turns gyro changes into true ones. The gyro
 * changes summed there have the mean zero offset of the straight stretches
 * added to every sample, as the sensor change adds it: the factor is about
 * the gyro's scale, and the drift is what the zero offset measures. Raw
 * changes would carry the drift of the whole turn run into the factor (at
 * 0.3 degree a second some 6 degrees over the 20 s around a right angle,
 * a factor 7 % off).
 *
 * The start of a turn lies a little further back than the straight run
 * before it was confirmed, but only as far as that run goes on: an entry
 * off the straight (the tail of an earlier turn, its course still settling)
 * would bring a course change the gyro sum over the turn does not hold.
 *
 * Gyro changes and fixes in time: a GPS sample is usually completed by its
 * own last record, but a receiver that leaves a field out has its sample
 * completed (the field carried from the sample before) only when the next
 * second's GPS input arrives, after the sensor records of that second. The
 * gyro records are therefore queued with their times, and a completed
 * sample takes those up to its own time; the rest wait for the next sample.
 * Summed up to the arrival instead, a stretch would take in the second after
 * its last fix (the start of the turn that ends it).
 *
 * Called by the kernel facade for every record (pi_sensor.h); calls the
 * gyro and pulse conversions (pi_sensor.h), the GPS history (sg_sign.h) and
 * the geometry (cm_geo.h).
 */
#include "Engine/location/pi_calib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/locdata.h"
#include "Engine/location/pi_sensor.h"

tagPICALIBRATESNS g_stCalibrateSns;

namespace {

// ---- Pulse ratio ----
// A sensor input more than this after the last fix restarts the stretch.
constexpr uint32_t kPulseGapMs = 2000;
// The speed window: 30 to 80 km/h (km/h x 10,000).
constexpr int32_t kPulseSpeedMin = 300000;
constexpr int32_t kPulseSpeedMax = 800000;
// Streaks 1 to 3 only prepare the stretch; from 4 on it is measured.
constexpr int32_t kPulsePrepareStreak = 3;
// Beyond this streak the stretch must have covered some ground.
constexpr int32_t kPulseCheckStreak = 5;
constexpr double kPulseMinGpsSum = 5.0;  // m
// Beyond this streak the ratio is taken.
constexpr int32_t kPulseTakeStreak = 23;
// Speed and step of a fix against the fix before: within these factors.
constexpr double kSteadyLow = 0.8;
constexpr double kSteadyHigh = 1.2;
// Course change between two fixes of a stretch, at most.
constexpr int32_t kPulseMaxTurn = 150000;

// ---- Gyro zero offset ----
constexpr int32_t kZeroSpeedMin = 200000;  // 20 km/h
// Course change between two fixes of a straight stretch, at most.
constexpr int32_t kZeroMaxTurn = 20000;
// The stretch's reference course is taken at this streak.
constexpr int32_t kZeroRefStreak = 3;
// A stretch needs about a gyro sample per fix: samples + this >= streak.
constexpr int32_t kZeroSampleSlack = 3;
// Beyond this streak the offset is taken.
constexpr int32_t kZeroTakeStreak = 23;

// ---- Gyro scale factor ----
// More entries than this before a turn is looked for.
constexpr int32_t kTurnMinEntries = 26;
// The turn: more than this course change against the entry 24 places back.
constexpr int32_t kTurnLookBack = 24;
constexpr int32_t kTurnMin = 700000;
// The walk starts this many entries before the newest.
constexpr int32_t kTurnWalkSkip = 3;
// A straight run: more than this many entries, each within kTurnStraightAzi
// of the next one and more than kTurnStraightStep m before it.
constexpr int32_t kTurnStraightEntries = 5;
constexpr int32_t kTurnStraightAzi = 20000;
constexpr double kTurnStraightStep = 5.0;
// The turn itself must be found within this many entries.
constexpr int32_t kTurnMaxEntries = 20;
// The start moves this many entries further back into the straight run.
constexpr int32_t kTurnStartMargin = 2;
// A gyro sum at or above this is no right-angle turn.
constexpr int64_t kTurnGyroMax = 1200000;
// The factor must lie strictly inside these.
constexpr double kFactorLow = 0.8;
constexpr double kFactorHigh = 1.2;

// ---- Gyro records ----
constexpr int32_t kGyroIntervalMax = 60000;  // ms
constexpr float kGyroReadingMax = 1000000.0f;

double Dist(int32_t x1, int32_t y1, int32_t level, int32_t x2, int32_t y2)
{
    return cmCalDistanceP2P(x1, y1, level, x2, y2);
}

bool Steady(double value, double last) { return value >= kSteadyLow * last && value <= kSteadyHigh * last; }

// The newest completed sample when it is a valid fix with a course.
bool NewestFix(tagSGGPSPOS *g)
{
    if (sgGetGpsHistData(0, g) != 1) return false;
    const uint8_t need = SG_FIELD_POS | SG_FIELD_COURSE | SG_FIELD_SPEED;
    return g->ucComplete != 0 && g->ucStatus == 'A' && (g->ucFields & need) == need && g->lCourse >= 0;
}

// The heading changes of a gyro record's samples (1e-4 degree, positive
// clockwise) into out; the number of samples, 0 when the record carries no
// usable reading.
int32_t GyroChanges(const tagSGSIGN *sign, int32_t out[GLOCGYRO_SAMPLES_MAX])
{
    if (sign->u.lKind != GLOCDATA_GYRO) return 0;
    const tagGLOCGYROREC &r = sign->u.stGyro;
    if ((r.lGyroUsed & GLOCGYRO_VALID) == 0) return 0;
    const int32_t type = GLOCGYRO_Type(r.lA);
    const int32_t n = GLOCGYRO_Count(r.lA);
    if (type > GLOCGYRO_TYPE_DIGITAL || n == 0 || r.lB < 0 || r.lB > kGyroIntervalMax) return 0;
    int32_t samples[GLOCGYRO_SAMPLES_MAX] = {};
    for (int32_t k = 0; k < n; ++k) {
        const float f = r.afReading[k];
        if (!std::isfinite(f) || std::fabs(f) > kGyroReadingMax) return 0;
        samples[k] = static_cast<int32_t>(f);
    }
    piCalGyroAzi(type, n, r.lB, samples, out);
    return n;
}

// The changes of a gyro record, with offset added to every sample, queued
// until the fix they lead up to is completed. A full queue merges its two
// oldest parts (they go to the later part's fix).
void GyroQueue(tagPIGYROQUEUE &q, const tagSGSIGN *sign, int32_t offset)
{
    int32_t out[GLOCGYRO_SAMPLES_MAX] = {};
    const int32_t n = GyroChanges(sign, out);
    if (n == 0) return;
    tagPIGYROPART part{};
    part.ulTime = sgGetSignTickTime(sign);
    part.lSamples = n;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t c = static_cast<int64_t>(out[k]) + offset;
        (c < 0 ? part.llNeg : part.llPos) += c;
    }
    if (q.lCount < 0 || q.lCount > PI_GYRO_PARTS) q.lCount = 0;
    if (q.lCount == PI_GYRO_PARTS) {
        tagPIGYROPART &next = q.astPart[1];
        next.lSamples += q.astPart[0].lSamples;
        next.llNeg += q.astPart[0].llNeg;
        next.llPos += q.astPart[0].llPos;
        std::memmove(&q.astPart[0], &q.astPart[1], sizeof(q.astPart[0]) * (PI_GYRO_PARTS - 1));
        --q.lCount;
    }
    q.astPart[q.lCount++] = part;
}

// Takes the queued parts up to time upTo (a fix's time) out of the queue:
// their changes and samples added up.
tagPIGYROPART GyroTake(tagPIGYROQUEUE &q, uint32_t upTo)
{
    tagPIGYROPART sum{};
    sum.ulTime = upTo;
    if (q.lCount < 0 || q.lCount > PI_GYRO_PARTS) q.lCount = 0;
    int32_t taken = 0;
    while (taken < q.lCount && static_cast<int32_t>(q.astPart[taken].ulTime - upTo) <= 0) {
        const tagPIGYROPART &p = q.astPart[taken++];
        sum.lSamples += p.lSamples;
        sum.llNeg += p.llNeg;
        sum.llPos += p.llPos;
    }
    std::memmove(&q.astPart[0], &q.astPart[taken], sizeof(q.astPart[0]) * static_cast<size_t>(q.lCount - taken));
    q.lCount -= taken;
    return sum;
}

int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

template <typename T>
void Shift(T (&kept)[PI_CALIB_KEPT], T newest)
{
    std::memmove(&kept[0], &kept[1], sizeof(T) * (PI_CALIB_KEPT - 1));
    kept[PI_CALIB_KEPT - 1] = newest;
}

/* ---- Pulse ratio ---- */

void PulseReset(tagPIPULSECALIB &c)
{
    c.bActive = 0;
    c.lStreak = 0;
    c.lLastCourse = 0;
    c.lLastSpeed = 0;
    c.ulLastTime = 0;
    c.dLastStep = 0.0;
    c.dGpsSum = 0.0;
    c.dPulseSum = 0.0;
}

void PulseStore(tagPIPULSECALIB &c, const tagSGGPSPOS &g)
{
    c.lLastCourse = g.lCourse;
    c.lLastSpeed = g.lSpeed;
    c.lLastX = g.x;
    c.lLastY = g.y;
    c.lLastZ = g.level;
    c.ulLastTime = g.ulTime;
}

// One fix of a measured stretch (streak above 3).
void PulseMeasure(tagPIPULSECALIB &c, const tagSGGPSPOS &g)
{
    const bool measuring = c.bActive != 0;
    c.bActive = 1;
    const double step = Dist(c.lLastX, c.lLastY, c.lLastZ, g.x, g.y);
    if (!Steady(g.lSpeed, c.lLastSpeed) || !Steady(step, c.dLastStep) ||
        std::abs(cmCalAziDiff(c.lLastCourse, g.lCourse)) > kPulseMaxTurn) {
        PulseReset(c);
        return;
    }
    // The step into the fix that opened the stretch was driven before the
    // pulses were counted: it only sets the pace.
    if (measuring) c.dGpsSum += step;
    c.dLastStep = step;
    PulseStore(c, g);
    if (c.lStreak <= kPulseTakeStreak) return;
    // Without counted pulses there is nothing to compare with.
    if (c.dPulseSum > 0.0) {
        Shift(c.adRatio, c.dGpsSum / c.dPulseSum);
        double sum = 0.0;
        for (double r : c.adRatio) sum += r;
        c.dRatio = sum / PI_CALIB_KEPT;
    }
    PulseReset(c);
}

/* ---- Gyro zero offset ---- */

void ZeroReset(tagPIZEROCALIB &c)
{
    c.bActive = 0;
    c.lStreak = 0;
    c.lSamples = 0;
    c.llNegSum = 0;
    c.llPosSum = 0;
    c.lRefCourse = 0;
}

/* ---- Gyro scale factor ---- */

// Entry i is on a straight run: within kTurnStraightAzi of the next entry,
// which lies more than kTurnStraightStep m on.
bool StraightAt(const tagPISCALECALIB &c, int32_t i)
{
    const tagPITURNENTRY &a = c.astEntry[i];
    const tagPITURNENTRY &b = c.astEntry[i + 1];
    return std::abs(cmCalAziDiff(a.lCourse, b.lCourse)) < kTurnStraightAzi && b.dDist > kTurnStraightStep;
}

// The walk back over the buffer: the straight run after the turn, the turn,
// the straight run before it. True with the start and end entries of a
// right-angle turn.
bool FindTurn(const tagPISCALECALIB &c, int32_t *start, int32_t *end)
{
    enum { kAfter, kTurn, kBefore };
    int32_t state = kAfter;
    int32_t straight = 0;
    int32_t turnEntries = 0;
    int64_t gyro = 0;
    for (int32_t i = c.lCount - 1 - kTurnWalkSkip; i >= 0; --i) {
        if (state == kTurn) {
            gyro += c.astEntry[i].llGyro;
            if (std::llabs(gyro) > kTurnMin) {
                state = kBefore;
                straight = 0;
            } else if (++turnEntries > kTurnMaxEntries) {
                return false;
            }
            continue;
        }
        straight = StraightAt(c, i) ? straight + 1 : 0;
        if (straight <= kTurnStraightEntries) continue;
        if (state == kAfter) {
            *end = i;
            state = kTurn;
            continue;
        }
        // The straight run before the turn: the courses at both ends must
        // have turned, and the start lies a little further back, as far as
        // the run goes on: an entry off the straight (the tail of an earlier
        // turn, its course still settling) would bring a turn the gyro sum
        // does not hold.
        if (std::abs(cmCalAziDiff(c.astEntry[i].lCourse, c.astEntry[*end].lCourse)) <= kTurnMin) return false;
        if (i - kTurnStartMargin < 0) return false;
        *start = i;
        for (int32_t m = 1; m <= kTurnStartMargin && StraightAt(c, i - m); ++m) *start = i - m;
        return true;
    }
    return false;
}

}  // namespace

void piCalibInit(void)
{
    g_stCalibrateSns = tagPICALIBRATESNS{};
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) {
        g_stCalibrateSns.stPulse.adRatio[k] = 1.0;
        g_stCalibrateSns.stScale.adFactor[k] = 1.0;
    }
    g_stCalibrateSns.stPulse.dRatio = 1.0;
}

void piCalibrateSnsByGps(const tagSGSIGN *sign, int32_t gps)
{
    if (sign == nullptr || g_stEnvInfo.lMode < PI_MODE_FIRST) return;
    piCorrectPulseRadio(sign, gps);
    piCorrectGyroStraightRadio(sign, gps);
    piCorrectGyroRightAngleRadio(sign, gps);
}

void piCorrectPulseRadio(const tagSGSIGN *sign, int32_t gps)
{
    if (sign == nullptr) return;
    tagPIPULSECALIB &c = g_stCalibrateSns.stPulse;
    tagSGGPSPOS g{};
    const bool isGps = gps == 1 && sgGetGpsHistData(0, &g) == 1;
    // A GPS input is as old as its sample (the record that completed it may
    // already belong to the next one). Sensor records a little older than the
    // last fix (another source's clock) are no gap.
    const uint32_t now = isGps ? g.ulTime : sgGetSignTickTime(sign);
    bool resetAtEnd = false;
    if (c.ulLastTime != 0 && static_cast<int32_t>(now - c.ulLastTime) > static_cast<int32_t>(kPulseGapMs)) {
        c.lStreak = 0;
        resetAtEnd = true;
    }
    if (isGps) {
        const bool inWindow = NewestFix(&g) && g.lSpeed >= kPulseSpeedMin && g.lSpeed <= kPulseSpeedMax;
        c.lStreak = inWindow ? c.lStreak + 1 : 0;
        if (c.lStreak > kPulseCheckStreak && c.dGpsSum < kPulseMinGpsSum) c.lStreak = 0;
        if (c.lStreak == 0) {
            PulseReset(c);
        } else if (c.lStreak <= kPulsePrepareStreak) {
            c.bActive = 0;
            c.dGpsSum = 0.0;
            c.dPulseSum = 0.0;
            if (c.lStreak >= 2) c.dLastStep = Dist(c.lLastX, c.lLastY, c.lLastZ, g.x, g.y);
            PulseStore(c, g);
        } else {
            PulseMeasure(c, g);
        }
    } else if (sign->u.lKind == GLOCDATA_PULSE && c.bActive) {
        c.dPulseSum += piCalcPulseDist(&sign->u.stPulse);
    }
    if (resetAtEnd) PulseReset(c);
}

void piCorrectGyroStraightRadio(const tagSGSIGN *sign, int32_t gps)
{
    if (sign == nullptr) return;
    tagPIZEROCALIB &c = g_stCalibrateSns.stZero;
    if (gps != 1) {
        GyroQueue(c.stLater, sign, 0);
        return;
    }
    tagSGGPSPOS g{};
    const bool fix = NewestFix(&g);
    if (g.ucComplete != 0) {
        // The gyro records up to this sample belong to the stretch (when one
        // is being measured); later ones to the step after it.
        const tagPIGYROPART part = GyroTake(c.stLater, g.ulTime);
        if (fix && c.bActive != 0) {
            c.llNegSum += part.llNeg;
            c.llPosSum += part.llPos;
            if (c.lSamples <= INT32_MAX - part.lSamples) c.lSamples += part.lSamples;
        }
    }
    if (!fix || g.lSpeed < kZeroSpeedMin) {
        ZeroReset(c);
        return;
    }
    const int32_t before = c.lStreak++;
    if (before > 0 && std::abs(cmCalAziDiff(c.lLastCourse, g.lCourse)) > kZeroMaxTurn) {
        ZeroReset(c);
        return;
    }
    if (c.lStreak == kZeroRefStreak) {
        c.lRefCourse = g.lCourse;
        c.bActive = 1;
    } else if (c.lStreak > kZeroRefStreak) {
        if (c.lSamples + kZeroSampleSlack < c.lStreak) {
            ZeroReset(c);
            return;
        }
        if (c.lStreak > kZeroTakeStreak) {
            // See the file comment: the per-sample offset that cancels the
            // drift measured over the stretch (lSamples > 0 here).
            const int64_t drift = cmCalAziDiff(c.lRefCourse, g.lCourse) + c.llNegSum + c.llPosSum;
            Shift(c.alOffset, Clamp32(-drift / c.lSamples));
            ZeroReset(c);
            return;
        }
    }
    c.lLastCourse = g.lCourse;
    c.lLastSpeed = g.lSpeed;
    c.ulTime = g.ulTime;
    c.lLastX = g.x;
    c.lLastY = g.y;
    c.lLastZ = g.level;
}

void piCorrectGyroRightAngleRadio(const tagSGSIGN *sign, int32_t gps)
{
    if (sign == nullptr) return;
    tagPISCALECALIB &c = g_stCalibrateSns.stScale;
    if (gps != 1) {
        // The factor is about the gyro's scale: the drift is taken out with
        // the zero offset measured so far, as the sensor change does.
        GyroQueue(c.stLater, sign, piCalibZeroOffset());
        return;
    }
    tagSGGPSPOS g{};
    if (!NewestFix(&g)) return;
    if (c.lCount < 0 || c.lCount > PI_TURN_ENTRIES) c.lCount = 0;
    if (c.lCount == PI_TURN_ENTRIES) {
        std::memmove(&c.astEntry[0], &c.astEntry[1], sizeof(c.astEntry[0]) * (PI_TURN_ENTRIES - 1));
        --c.lCount;
    }
    tagPITURNENTRY &e = c.astEntry[c.lCount];
    e.x = g.x;
    e.y = g.y;
    e.z = g.level;
    e.lCourse = g.lCourse;
    // The gyro turned since the entry before is this entry's share, so a run
    // of entries adds up to the gyro's turn between its first and last fix.
    const tagPIGYROPART part = GyroTake(c.stLater, g.ulTime);
    e.llGyro = part.llNeg + part.llPos;
    e.dDist = c.lCount > 0 ? Dist(c.astEntry[c.lCount - 1].x, c.astEntry[c.lCount - 1].y, e.z, g.x, g.y) : 0.0;
    e.ulTime = g.ulTime;
    ++c.lCount;

    const int32_t newest = c.lCount - 1;
    if (c.lCount <= kTurnMinEntries ||
        std::abs(cmCalAziDiff(c.astEntry[newest - kTurnLookBack].lCourse, c.astEntry[newest].lCourse)) <= kTurnMin) {
        return;
    }
    int32_t start = 0;
    int32_t end = 0;
    if (!FindTurn(c, &start, &end)) return;
    const int32_t turn = cmCalAziDiff(c.astEntry[start].lCourse, c.astEntry[end].lCourse);
    int64_t gyro = 0;
    for (int32_t i = start + 1; i <= end; ++i) gyro += c.astEntry[i].llGyro;
    const int64_t gyroSize = std::llabs(gyro);
    if (gyroSize == 0 || gyroSize >= kTurnGyroMax) return;
    const double factor = std::abs(turn) / static_cast<double>(gyroSize);
    if (factor <= kFactorLow || factor >= kFactorHigh) return;
    Shift(c.adFactor, factor);
    c.lCount = 0;
}

double piCalibPulseRatio(void) { return g_stCalibrateSns.stPulse.dRatio; }

int32_t piCalibZeroOffset(void)
{
    int64_t sum = 0;
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) sum += g_stCalibrateSns.stZero.alOffset[k];
    return static_cast<int32_t>(sum / PI_CALIB_KEPT);
}

double piCalibScaleFactor(void)
{
    double sum = 0.0;
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) sum += g_stCalibrateSns.stScale.adFactor[k];
    return sum / PI_CALIB_KEPT;
}
