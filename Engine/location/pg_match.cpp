/*
 * GPS-only matching (pg_match.h).
 *
 * Each completed GPS sample goes through one matcher, picked by the match
 * state of the environment:
 *   - unmatched (CM_MATCH_PARKING): the raw GPS is used until a road has been
 *     held long enough by one row of the leave table;
 *   - normal: the best-weighted candidate segment is matched, watching for a
 *     tunnel ahead (positioning modes 1 and 2) and for the car leaving the
 *     road network (the enter table);
 *   - tunnel: the GPS displacement since an anchor is applied to the matched
 *     position and matched on the roads of the tunnel only, until the GPS
 *     meets a road outside the tunnel again or 200 m were driven outside it.
 * After every match the shown position glides towards the matched one, and
 * the corrected GPS position of the signal layer is kept on the road
 * (pgAdjustMatchPos). Between fixes pgGeneratePos moves the shown position
 * on; in positioning mode 0 it also carries the car through a tunnel without
 * GPS at the smoothed speed (at least 10 km/h).
 *
 * Every record appended here goes to the front of the kernel's history of
 * matched positions (cmAddHistMatchPos); the kernel facade makes the newest
 * one the current position. Calls the segment matching (mm_seg.h), road
 * switching (cm_connect.h), the kernel state and road data (cm_kernel.h),
 * the geometry (cm_geo.h), the GPS history (sg_sign.h) and the log.
 */
#include "Engine/location/pg_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/locdata.h"
#include "Engine/location/sg_sign.h"

/* The leave tables: factor times road width, maximum heading difference,
 * minimum distance moved (m), minimum hold time (ms). */
const tagPGLEAVEROW stLPP[PG_LEAVE_ROWS] = {
    {2.5, 100000, 15, 3000},  {2.5, 150000, 25, 4000},  {2.5, 200000, 35, 5000},  {2.5, 250000, 45, 6000},
    {2.5, 300000, 55, 7000},  {3.0, 100000, 20, 5000},  {3.0, 150000, 30, 6000},  {3.0, 200000, 40, 7000},
    {3.0, 250000, 50, 8000},  {3.0, 300000, 60, 9000},  {3.5, 100000, 25, 6000},  {3.5, 150000, 35, 7000},
    {3.5, 200000, 45, 8000},  {3.5, 250000, 55, 9000},  {3.5, 300000, 65, 10000}, {4.0, 100000, 30, 7000},
    {4.0, 150000, 40, 8000},  {4.0, 200000, 50, 9000},  {4.0, 250000, 60, 10000}, {4.0, 300000, 70, 11000},
};
const tagPGLEAVEROW stLPPAlt[PG_LEAVE_ROWS] = {
    {3.0, 200000, 8, 3000},   {3.0, 250000, 10, 4000},  {3.0, 300000, 12, 5000},  {3.0, 350000, 14, 6000},
    {3.0, 400000, 16, 7000},  {3.5, 200000, 15, 5000},  {3.5, 250000, 20, 6000},  {3.5, 300000, 25, 7000},
    {3.5, 350000, 30, 8000},  {3.5, 400000, 35, 9000},  {4.0, 200000, 20, 6000},  {4.0, 250000, 25, 7000},
    {4.0, 300000, 30, 8000},  {4.0, 350000, 35, 9000},  {4.0, 400000, 40, 10000}, {4.5, 200000, 25, 7000},
    {4.5, 250000, 30, 8000},  {4.5, 300000, 35, 9000},  {4.5, 350000, 40, 10000}, {4.5, 400000, 45, 11000},
};
/* The enter table: distance factor times width, minimum heading offset,
 * offset may not shrink, distance must grow. */
const tagPGENTERROW stEPP[PG_ENTER_ROWS] = {
    {2.0, 500000, 0, 1}, {3.0, 450000, 0, 1}, {3.5, 400000, 0, 1}, {4.0, 350000, 0, 1},
    {4.5, 300000, 1, 0}, {5.0, 250000, 1, 0}, {6.0, 200000, 1, 0}, {7.0, 100000, 1, 1},
};

tagPGSTATE g_stPgState;

namespace {

namespace rc = navi::roadcodes;

// Candidates: unmatched mode within 50 m and 40 degrees, the nearest below
// 100 m; normal mode within 60 m and 90 degrees; tunnel mode 60 m, 80 degrees.
constexpr double kParkingRange = 50.0;
constexpr int32_t kParkingAngle = 400000;
constexpr double kParkingNearest = 100.0;
constexpr double kNormalRange = 60.0;
constexpr int32_t kNormalAngle = 900000;
constexpr double kTunnelRange = 60.0;
constexpr int32_t kTunnelAngle = 800000;
// Road widths below these count as these (m): leaving and entering parking.
constexpr double kLeaveMinWidth = 7.0;
constexpr double kEnterMinWidth = 6.0;
// The receiver's noise (m, one axis) read from the steps of its last fixes:
// at most this many steps of at most 2.5 s, and no less than the floor
// (nor the floor's estimate while fewer than three steps are known).
constexpr int32_t kNoiseSteps = 10;
constexpr int32_t kNoiseLeastSteps = 3;
constexpr uint32_t kNoiseStepMs = 2500;
constexpr double kNoiseFloor = 3.0;
// What the noise widens, in noise sigmas: the candidate search (unmatched
// and normal), the distance within which a road holds a leave row, the
// distance beyond which an enter row holds, and the distance beyond which
// the corrected position is not trusted (never below 20 m).
constexpr double kRangeSigmas = 4.0;
constexpr double kLeaveSigmas = 2.5;
constexpr double kEnterSigmas = 3.5;
constexpr double kCorrectedSigmas = 2.0;
constexpr double kCorrectedNear = 20.0;
// The position a road is chosen by: the newest fix averaged with the fixes
// before it, each carried forward to the newest one's time along the
// receiver's own speeds and courses; as many as bring the noise down to
// about kSmoothTarget metres, at most kSmoothFixes in all.
constexpr int32_t kSmoothFixes = 6;
constexpr double kSmoothTarget = 4.0;
// The current road's bonus holds the car on it against the noise of single
// fixes; when other roads beat it without the bonus on this many fixes in a
// row, the best of them takes the car (a wrong road beside the right one would otherwise keep it
// for as long as the two run closer than the bonus is worth).
constexpr int32_t kRivalFixes = 2;
// A service road, service area or parking aisle weighs as much more as
// this many metres of distance would (kWeightDist a metre): beside a public
// road the public road wins, alone it is matched as before.
constexpr int32_t kMinorRoadMetres = 6;
constexpr double kFarSigmas = 1.5;
// GPS lost on a road: the car is reckoned on once no valid fix came for
// this long (ms), for up to kLossReckon after the last one; at a fork
// without a guided road it goes on only within kLossStraight of straight on.
constexpr int32_t kLossStart = 1500;
constexpr int32_t kLossReckon = 30000;
constexpr int32_t kLossStraight = 450000;
// Where the road goes on one way only, the car takes it up to this turn.
constexpr int32_t kLossOnlyWay = 900000;
// A road's heading at a junction is taken over this much of it (a short
// last segment bent by the drawing says little of where the road goes).
constexpr double kLossHeadingWindow = 20.0;
constexpr int32_t kLossHops = 16;
// A point carried along a road lies on its segment within this (m).
constexpr double kOnSegment = 0.5;
constexpr int32_t kLossMinSpeed = 10000;  // 1 km/h
// The speed of a car carried without fixes. A receiver's Doppler speed is
// off by up to about 0.3 m/s in each fix, so the difference of two fixes'
// speeds by up to about 0.4 m/s: the car counts as speeding up when its
// speed rose by more than kReckonClearRise (m/s), well beyond that, over
// each of the last two intervals between valid fixes, which span at most
// kReckonAccelSpan (ms). It then keeps speeding up at the rate seen, at
// most kReckonMaxAccel (an ordinary car's full throttle), until it drives
// at its road's speed. Carried onto a road faster than the one it lost its
// fixes on, it gathers speed at kReckonMergeAccel (a driver joining faster
// traffic without hurrying) up to its fix speed scaled by the two roads'
// speeds, at most the new road's. It never slows down: braking is not
// guessed.
constexpr double kReckonClearRise = 1.0;
constexpr int32_t kReckonAccelSpan = 4000;
constexpr double kReckonMaxAccel = 3.0;
constexpr double kReckonMergeAccel = 1.0;
constexpr double kKmhPerMps = 3.6;
// A point carried along a road and put on whole units lies within this (m)
// of where it was carried to; a larger difference is a placement elsewhere,
// not a rounding to make up.
constexpr double kReckonOwedMax = 1.0;
// A moving car leaves the unmatched state at once onto a road it follows
// alone: within kAloneReach road widths (or kLeaveSigmas noise sigmas) of
// the fix and kAloneAngle of its course, with every candidate of another
// road (other than its own next pieces) at least kAloneApart metres (or
// kAloneSigmas noise sigmas) farther.
constexpr double kAloneReach = 2.5;
constexpr int32_t kAloneAngle = 200000;
constexpr double kAloneApart = 20.0;
constexpr double kAloneSigmas = 3.0;
constexpr int32_t kAloneMinSpeed = 100000;
// The car leaves the unmatched state only while moving (km/h x 10,000).
constexpr int32_t kLeaveMinSpeed = 50000;
// An enter slot not updated for this long (ms) is stale: it starts again.
constexpr int32_t kEnterStale = 2000;
// Weights of the normal and the tunnel matcher.
constexpr int32_t kWeightDist = 500;
constexpr int32_t kWeightOutside = 500;
constexpr int32_t kNormalWeightAngle = 3;
constexpr int32_t kNormalGuideBonus = 7500;
constexpr int32_t kNormalCurrentBonus = 7500;
constexpr int32_t kNormalForkBonusNoRoad = 5000;
constexpr int32_t kTunnelWeightAngle = 2;
constexpr int32_t kTunnelGuideBonus = 10000;
constexpr int32_t kTunnelCurrentBonus = 0;
constexpr int32_t kTunnelForkBonus = 7500;
// Fork lists: roads ahead of the previous and the newest road.
constexpr int32_t kNormalForkCapacity = 128;
constexpr int32_t kTunnelForkCapacity = 64;
// Tunnel entry: a best candidate on a tunnel road farther than this (m);
// nearest tunnel road searched within 50 m.
constexpr double kTunnelEntryDistance = 25.0;
constexpr double kTunnelSearch = 50.0;
// Tunnel matcher: the GPS is ignored beyond 700 m from the current segment;
// fixes at most 50 m apart are steady; re-anchored 100 m from the road's
// ends and 50 m from the anchor, and when the estimate strays 50 m.
constexpr double kTunnelGpsFar = 700.0;
constexpr double kTunnelSteadyStep = 50.0;
constexpr double kTunnelRoadEnd = 100.0;
constexpr double kTunnelAnchorMove = 50.0;
constexpr double kTunnelEstimateStray = 50.0;
// Tunnel exit: GPS within 30 m of a road outside the tunnel, within 10
// degrees; or 200 m driven on roads outside it.
constexpr double kExitGpsDistance = 30.0;
constexpr int32_t kExitGpsAngle = 100000;
constexpr double kExitDriven = 200.0;
// Heading blend: differences up to 30 degrees keep the segment azimuth.
constexpr int32_t kBlendKeep = 300000;
struct BlendStep {
    int32_t upTo;
    double factor;
};
constexpr BlendStep kBlend[] = {{400000, 0.3}, {500000, 0.4}, {600000, 0.48}, {700000, 0.55}, {800000, 0.6}};
constexpr double kBlendBeyond = 0.62;
// Parking entry: an enter slot is updated at most every 800 ms and parks
// the car once held longer than 3,000 ms.
constexpr int32_t kEnterUpdateGap = 800;
constexpr int32_t kEnterHold = 3000;
// Shown position: snap beyond 100 m; standing within 25 m; mode 0 keeps the
// shown position when the car did not advance (25 m, 150 degrees).
constexpr double kShowSnap = 100.0;
// A road change turning the segment azimuth by more than this snaps too.
constexpr int32_t kShowTurn = 300000;
constexpr double kShowStanding = 25.0;
constexpr double kShowNoAdvance = 25.0;
constexpr int32_t kShowBackwards = 1500000;
// Mode 2: snap when 4 units off in both axes and 5 degrees off the course,
// or when the shown position lies more than 45 degrees off the course.
constexpr int32_t kMode2Units = 4;
constexpr int32_t kMode2Azi = 50000;
constexpr int32_t kMode2Behind = 450000;
// The GPS shown heading: enter and leave its turn mode at 10 and 3 degrees.
constexpr int32_t kShowAziEnter = 100000;
constexpr int32_t kShowAziLeave = 30000;
// Between fixes the shown position moves up to 2,000 ms after the match.
constexpr int32_t kGlideWindow = 2000;
// Tunnel reckoning: GPS times out 3,000 ms after the match; steps within
// 1,499 ms of the last; at least 10 km/h.
constexpr int32_t kReckonTimeout = 3000;
constexpr int32_t kReckonWindow = 1499;
constexpr int32_t kReckonMinSpeed = 100000;
// Corrected GPS kept on the road: counted at 6 km/h and within 20 degrees;
// 50 m from the road's ends; moved after more than 5 counts; reset 50 m
// from the raw GPS; cleared when the projections differ by more than
// 3 seconds of travel.
constexpr int32_t kSideMinSpeed = 60000;
constexpr int32_t kSideMaxAzi = 200000;
constexpr double kSideRoadEnd = 50.0;
constexpr int32_t kSideCount = 5;
constexpr double kCorrectedFar = 50.0;
constexpr double kSpreadSeconds = 3.0;
// Speed (km/h x 10,000) to metres per second, and per millisecond.
constexpr double kSpeedPerMps = 36000.0;
constexpr double kSpeedPerMpms = 10.0 * 3600.0 * 1000.0;

/* ---- Small helpers ------------------------------------------------------------------- */

int32_t Mode() { return g_stEnvInfo.lMode; }
bool TunnelModes() { return Mode() == 1 || Mode() == 2; }

double Dist(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return cmCalDistanceP2P(x1, y1, 0, x2, y2); }

int32_t Elapsed(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

// The step from one valid fix to the next (newer) as their mean speed and
// course give it, in map units; false when the two are not one step apart
// (a void fix, no course, a gap of more than kNoiseStepMs).
bool PredictedStep(const tagSGGPSPOS &older, const tagSGGPSPOS &newer, int64_t *dx, int64_t *dy) {
    if (older.ucStatus != 'A' || newer.ucStatus != 'A' || older.lCourse < 0 || newer.lCourse < 0) return false;
    const uint32_t dt = newer.ulTime - older.ulTime;
    if (dt == 0 || dt > kNoiseStepMs) return false;
    const double metres = (older.lSpeed + newer.lSpeed) / 2.0 / kSpeedPerMpms * dt;
    const int32_t course = cmRegulateAzi(older.lCourse + cmCalAziDiff(newer.lCourse, older.lCourse) / 2);
    tagGPOINT to{};
    cmCalExtensionPoint(older.x, older.y, older.level, metres, course, &to);
    *dx = static_cast<int64_t>(to.x) - older.x;
    *dy = static_cast<int64_t>(to.y) - older.y;
    return true;
}

// The receiver's position noise (m, one axis), read from the fix history:
// each step between two valid fixes against the step their mean speed and
// course predict. The difference of two independent errors has twice the
// variance of one per axis, four times in the plane: the noise is half the
// root mean square of the misses. Kept with the fixes it was read from and
// their steps' misses (tagPGNOISE): only new steps are worked out.
double ReceiverNoise() {
    static_assert(kNoiseSteps + 1 == PG_NOISE_FIXES, "the fixes kept with the noise");
    const int32_t count = std::clamp(sgGetGpsHistCount(), 0, kNoiseSteps + 1);
    tagPGNOISE &memo = g_stPgState.stNoise;
    tagSGGPSPOS from[PG_NOISE_FIXES];
    bool same = memo.bKnown != 0 && memo.lCount == count;
    for (int32_t k = 0; k < count; ++k) {
        const tagSGGPSPOS *a = sgGetGpsHistDataPt(k);
        if (a == nullptr) {
            memo.bKnown = 0;
            return kNoiseFloor;  // (not reached: the history holds count fixes)
        }
        from[k] = *a;
        same = same && std::memcmp(&from[k], &memo.astFrom[k], sizeof(tagSGGPSPOS)) == 0;
    }
    if (same) return memo.dNoise;
    auto kept = [&](int32_t j, int32_t k) {
        return memo.bKnown != 0 && j >= 0 && j + 1 < memo.lCount &&
               std::memcmp(&from[k], &memo.astFrom[j], sizeof(tagSGGPSPOS)) == 0 &&
               std::memcmp(&from[k + 1], &memo.astFrom[j + 1], sizeof(tagSGGPSPOS)) == 0;
    };
    double miss[PG_NOISE_FIXES - 1];
    uint8_t step[PG_NOISE_FIXES - 1];
    double sum = 0.0;
    int32_t steps = 0;
    for (int32_t k = 0; k + 1 < count; ++k) {
        // The step as worked out for the fix before (one place further
        // back now) or for the same fixes, else anew.
        const int32_t j = kept(k - 1, k) ? k - 1 : kept(k, k) ? k : -1;
        if (j >= 0) {
            miss[k] = memo.adMiss[j];
            step[k] = memo.aucStep[j];
        } else {
            int64_t dx = 0, dy = 0;
            step[k] = PredictedStep(from[k + 1], from[k], &dx, &dy) ? 1 : 0;
            miss[k] = step[k] != 0 ? Dist(static_cast<int32_t>(from[k + 1].x + dx),
                                          static_cast<int32_t>(from[k + 1].y + dy), from[k].x, from[k].y)
                                   : 0.0;
        }
        if (step[k] == 0) continue;
        sum += miss[k] * miss[k];
        ++steps;
    }
    const double noise = steps < kNoiseLeastSteps ? kNoiseFloor : std::max(kNoiseFloor, std::sqrt(sum / steps) / 2.0);
    memo.bKnown = 1;
    memo.lCount = count;
    memo.dNoise = noise;
    std::copy(from, from + count, memo.astFrom);
    std::copy(miss, miss + std::max(count - 1, 0), memo.adMiss);
    std::copy(step, step + std::max(count - 1, 0), memo.aucStep);
    return noise;
}

// Whether the nearest candidate's road is the only one the car can be on:
// near the fix and along its course, every candidate of another road (but
// the pieces joined to it) well farther.
bool AloneOnItsRoad(const tagMMMATCHSEG *nearest, double noise) {
    const tagGAREALINE *r = nearest != nullptr ? cmGetRoad(nearest->lRoad) : nullptr;
    if (r == nullptr) return false;
    const double width = std::max(kLeaveMinWidth, static_cast<double>(r->unWidth));
    if (nearest->dDistance > std::max(kAloneReach * width, kLeaveSigmas * noise) || nearest->lAziDiff > kAloneAngle) {
        return false;
    }
    const double apart = std::max(kAloneApart, kAloneSigmas * noise);
    for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) {
        const tagMMMATCHSEG *c = mmCandidate(i);
        if (c == nullptr || c->lRoad == nearest->lRoad || c->dDistance >= nearest->dDistance + apart) continue;
        if (mmRoadsAdjoin(nearest->lRoad, c->lRoad) == 0) return false;
    }
    return true;
}

// Service roads, service areas and parking aisles weigh a little more (a car
// drives them to start or end a trip). A road farther from the fix than the
// receiver's noise makes likely (kFarSigmas sigmas) weighs each metre beyond
// twice: in a turn the course is off every road's heading, and the weight of
// the heading would otherwise let a road running the new way, far off,
// beat the road the car is turning onto beside the fix.
void WeighRoads(double noise) {
    const double far = kFarSigmas * noise;
    for (int32_t i = 0; i < g_stWeightSeg.lCount; ++i) {
        tagMMWEIGHT &w = g_stWeightSeg.pstWeight[i];
        const tagMMMATCHSEG *c = mmCandidate(w.lSeg);
        const tagGAREALINE *r = c != nullptr ? cmGetRoad(c->lRoad) : nullptr;
        if (r == nullptr) continue;
        if (rc::positioningMinorRoad(r->ucClass, r->ucKind)) w.lWeight += kMinorRoadMetres * kWeightDist;
        if (c->dDistance > far) w.lWeight += static_cast<int32_t>((c->dDistance - far) * kWeightDist);
    }
}

// The newest fix averaged with the fixes before it, each carried forward to
// the newest one's time along the steps the receiver's speeds and courses
// give: the receiver's noise, independent from fix to fix, shrinks with the
// square root of the fixes averaged, while the carried steps follow the
// car through turns. The newest fix alone when it is void.
tagGPOINT SmoothedFix(const tagSGGPSPOS &newest, double noise) {
    tagGPOINT out{newest.x, newest.y, newest.level};
    if (newest.ucStatus != 'A') return out;
    int64_t sumX = newest.x, sumY = newest.y, carriedX = 0, carriedY = 0;
    int32_t n = 1;
    const double ratio = noise / kSmoothTarget;
    const int32_t wanted = std::clamp(static_cast<int32_t>(std::lround(ratio * ratio)), 1, kSmoothFixes);
    const int32_t count = std::min(sgGetGpsHistCount(), wanted);
    for (int32_t k = 1; k < count; ++k) {
        const tagSGGPSPOS *newer = sgGetGpsHistDataPt(k - 1);
        const tagSGGPSPOS *older = sgGetGpsHistDataPt(k);
        int64_t dx = 0, dy = 0;
        if (newer == nullptr || older == nullptr || !PredictedStep(*older, *newer, &dx, &dy)) break;
        carriedX += dx;
        carriedY += dy;
        sumX += older->x + carriedX;
        sumY += older->y + carriedY;
        ++n;
    }
    out.x = static_cast<int32_t>(sumX / n);
    out.y = static_cast<int32_t>(sumY / n);
    return out;
}

// A road id names a road when its mesh and object words are both set.
bool HasRoad(const tagGVAEOBJECTID &id) { return id.unMeshID != 0 && id.unObjectID != 0; }

int32_t RoadIndex(const tagGVAEOBJECTID &id) { return HasRoad(id) ? cmSearchIdxByObjectId(&id) : -1; }

bool IsTunnel(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    return r != nullptr && rc::positioningTunnel(r->ucFlagsLow);
}

bool IsGuide(int32_t road) {
    return cmGetRoad(road) != nullptr && g_stRoadRelation.pstRoads != nullptr &&
           g_stRoadRelation.pstRoads[road].ucGuide == 1;
}

bool RoadPoints(int32_t road, const tagGPOINT **points, int32_t *count) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || r->pstPoints == nullptr || r->unCount < 2) return false;
    *points = r->pstPoints;
    *count = static_cast<int32_t>(r->unCount);
    return true;
}

tagPGSTATE &St() { return g_stPgState; }

void SetData(tagCMPOSINFO &p, int32_t at, int32_t v) { mmSetMatchData(&p, at, v); }
int32_t GetData(const tagCMPOSINFO &p, int32_t at) { return mmGetMatchData(&p, at); }



void ClearLeaveSlots() { std::memset(St().astLeave, 0, sizeof(St().astLeave)); }
void ClearEnterSlots() { std::memset(St().astEnter, 0, sizeof(St().astEnter)); }
void ClearTunnel() { St().stTunnel = tagPGTUNNEL{}; }




// The shown fields taken from a GPS sample.
void ShowFromGps(tagCMPOSINFO &p, const tagSGGPSPOS &g) {
    p.lShowX = g.x;
    p.lShowY = g.y;
    p.lShowLevel = g.level;
    p.lShowAzi = g.lCourse;
    p.lShowSpeed = g.lSpeed;
    p.lShowAltitude = g.lAltitude;
    p.ulShowTime = g.ulTime;
}

// The shown fields of a new record: copied from the newest history record,
// or taken from the GPS while there is none.
void ShowFromHistory(tagCMPOSINFO &p, const tagSGGPSPOS &g) {
    const tagCMPOSINFO *h = cmGetHistMatchPosPt(0);
    if (h == nullptr) {
        ShowFromGps(p, g);
        return;
    }
    p.lShowX = h->lShowX;
    p.lShowY = h->lShowY;
    p.lShowLevel = h->lShowLevel;
    p.lShowAzi = h->lShowAzi;
    p.lShowSpeed = h->lShowSpeed;
    p.lShowAltitude = h->lShowAltitude;
    p.ulShowTime = h->ulShowTime;
}

// The GPS fields of a fix as the matched fields of a record.
void MatchFromGps(tagCMPOSINFO &p, const tagSGGPSPOS &g) {
    p.lAzi = g.lCourse;
    p.lSpeed = g.lSpeed;
    p.lAltitude = g.lAltitude;
    p.ulTime = g.ulTime;
}

// The record of a candidate matched with a valid fix (normal and tunnel).
void MatchCandidate(tagCMPOSINFO &p, const tagMMMATCHSEG &c, const tagSGGPSPOS &g) {
    const tagGAREALINE *road = cmGetRoad(c.lRoad);
    p.x = c.stProj.x;
    p.y = c.stProj.y;
    p.level = c.stProj.z;
    MatchFromGps(p, g);
    p.lMatchAzi = pgGpsMatchShowAzi(c.lAzi, g.lCourse);
    p.lSegIdx = c.lSegIdx;
    p.lReverse = c.lReverse;
    SetData(p, PG_DATA_SEG_AZI, c.lAzi);
    SetData(p, PG_DATA_PROJ_POS, c.lProjPos);
    p.stRoadId = road != nullptr ? road->stID : tagGVAEOBJECTID{};
    p.lRoadNo = road != nullptr ? cmGetRoadNo(c.lRoad) : 0;
}

// Puts a record on a road at the foot of (x, y, z): matched and shown
// position, segment, projection position, direction (given, or -1 to take
// it from the heading) and segment azimuth, road id and number. False when
// the road has no segment.
bool PlaceOnRoad(tagCMPOSINFO &p, int32_t road, const tagGPOINT &at, int32_t reverse, int32_t heading) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr) return false;
    tagGPOINT foot{};
    int32_t seg = 0;
    int32_t pos = MM_PROJ_NONE;
    if (mmGetNearestSeg(at.x, at.y, at.z, road, &foot, &seg, &pos, 0) < 0.0 || pos == MM_PROJ_NONE) return false;
    if (reverse < 0) reverse = std::abs(cmCalAziDiff(cmCalcRoadAzi(road, seg, 0), heading)) > CM_AZI_QUARTER ? 1 : 0;
    p.x = p.lShowX = foot.x;
    p.y = p.lShowY = foot.y;
    p.level = p.lShowLevel = foot.z;
    p.lSegIdx = seg;
    p.lReverse = reverse;
    SetData(p, PG_DATA_SEG_AZI, cmCalcRoadAzi(road, seg, reverse));
    SetData(p, PG_DATA_PROJ_POS, pos);
    p.stRoadId = r->stID;
    p.lRoadNo = cmGetRoadNo(road);
    return true;
}

// PlaceOnRoad for a point known to lie on segment seg of road (a point
// carried along the road): where the road comes back to a point it passed
// (a loop's ends meet), the nearest segment may be another one, and the
// car would be put back to where it started the loop.
bool PlaceOnSegment(tagCMPOSINFO &p, int32_t road, const tagGPOINT &at, int32_t seg, int32_t reverse) {
    if (!PlaceOnRoad(p, road, at, reverse, 0)) return false;
    const tagGAREALINE *r = cmGetRoad(road);
    if (seg == p.lSegIdx || seg < 0 || seg + 1 >= static_cast<int32_t>(r->unCount)) return true;
    if (cmCalDistanceP2L(&at, &r->pstPoints[seg], &r->pstPoints[seg + 1], 0) > kOnSegment) return true;
    p.x = p.lShowX = at.x;
    p.y = p.lShowY = at.y;
    p.level = p.lShowLevel = at.z;
    p.lSegIdx = seg;
    SetData(p, PG_DATA_SEG_AZI, cmCalcRoadAzi(road, seg, reverse));
    return true;
}

// The raw GPS as the matched position, off the road network (match state
// unmatched); true when a record was appended (a valid fix).
bool FallBackToGps();

}  // namespace

/* ---- Record fields -------------------------------------------------------------------- */

int32_t pgGetSegAzi(const tagCMPOSINFO *pos) { return pos != nullptr ? GetData(*pos, PG_DATA_SEG_AZI) : 0; }

int32_t pgGetProjPos(const tagCMPOSINFO *pos) { return pos != nullptr ? GetData(*pos, PG_DATA_PROJ_POS) : 0; }

double pgGetGapDistance(void) { return g_stPgState.dGap; }

/* ---- Life cycle -------------------------------------------------------------------------- */

void pgInit(void) {
    g_stPgState = tagPGSTATE{};
    g_stPgState.lLastSide = -1;
}

void pgUnInit(void) {}

/* ---- Dispatch --------------------------------------------------------------------------- */

int32_t pgSetSignInfo(void) {
    int32_t result = 0;
    // A valid fix ends the reckoning without fixes.
    tagSGGPSPOS newestFix{};
    if (sgGetGpsHistData(0, &newestFix) == 1 && newestFix.ucStatus == 'A') g_stPgState.bEstimated = 0;
    switch (g_stEnvInfo.lMatchState) {
        case CM_MATCH_PARKING:
            result = pgMatchParking();
            break;
        case CM_MATCH_NORMAL:
            result = pgMatchNormal();
            break;
        case CM_MATCH_TUNNEL:
            result = pgMatchTunnel(0);
            break;
        default:
            mmSetMatchState(CM_MATCH_PARKING, PG_REASON_UNKNOWN_STATE);
            result = 0;
            break;
    }
    pgAdjustMatchPos();
    return result;
}

int32_t pgGpsMatchShowAzi(int32_t segAzi, int32_t course) {
    const int32_t d = cmCalAziDiff(segAzi, course);
    const int32_t m = std::abs(d);
    if (m <= kBlendKeep) return segAzi;
    double factor = kBlendBeyond;
    for (const BlendStep &s : kBlend) {
        if (m <= s.upTo) {
            factor = s.factor;
            break;
        }
    }
    return course - static_cast<int32_t>(d * factor);
}

void pgMatchSegZero(void) { FallBackToGps(); }

namespace {

bool FallBackToGps() {
    bool appended = false;
    tagSGGPSPOS g{};
    if (sgGetGpsHistData(0, &g) == 1 && g.ucStatus == 'A') {
        tagCMPOSINFO p{};
        p.x = g.x;
        p.y = g.y;
        p.level = g.level;
        MatchFromGps(p, g);
        p.lMatchAzi = g.lCourse;
        SetData(p, PG_DATA_SEG_AZI, g.lCourse);
        ShowFromHistory(p, g);
        cmAddHistMatchPos(&p);
        appended = true;
    }
    mmClearCandidates();
    g_stPosInfo.stRoadId = tagGVAEOBJECTID{};
    g_stPreMatchRoad = tagMMROADDIR{};
    g_stForkRoad.lCount = 0;
    g_stEnvInfo.lMatchState = CM_MATCH_PARKING;
    return appended;
}

// A corrected position cleared by pgAdjustMatchPos (all zero) is none, and
// one as far from the raw position as pgAdjustMatchPos would take back (the
// reckoning of noisy fixes overshoots) is not trusted either: the raw
// position stands in for it, else the search around it finds no road.
void CorrectedOrRaw(tagSGGPSPOS *g, double noise) {
    const double far = std::clamp(kCorrectedSigmas * noise, kCorrectedNear, kCorrectedFar);
    if ((g->lReckonX == 0 && g->lReckonY == 0) || Dist(g->lReckonX, g->lReckonY, g->x, g->y) >= far) {
        g->lReckonX = g->x;
        g->lReckonY = g->y;
        g->lReckonLevel = g->level;
    }
}

}  // namespace

/* ---- Unmatched ------------------------------------------------------------------------ */

int32_t pgMatchParking(void) {
    tagSGGPSPOS g{};
    if (sgGetGpsHistData(0, &g) == 0) return 0;
    const double noise = ReceiverNoise();
    CorrectedOrRaw(&g, noise);
    const bool valid = g.ucStatus == 'A';
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    if (!valid && newest == nullptr) return 0;

    mmBuildMatchSegment(g.lReckonX, g.lReckonY, g.lReckonLevel, g.lCourse,
                        std::max(kParkingRange, kRangeSigmas * noise), kParkingAngle);
    const tagMMMATCHSEG *best = nullptr;
    for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) {
        const tagMMMATCHSEG *c = mmCandidate(i);
        if (c != nullptr && c->dDistance < kParkingNearest && (best == nullptr || c->dDistance < best->dDistance)) {
            best = c;
        }
    }

    // A leave row holds when the car stayed near a road and along it while
    // it moved the row's distance over the row's time (mmCheckLeaveRows).
    const tagMMLEAVEROW *table = g_stEnvInfo.alParam[CM_PARAM_THRESHOLD_TABLE] == 1 ? stLPPAlt : stLPP;
    const tagGPOINT at{g.x, g.y, g.level};
    const tagMMMATCHSEG *held = mmCheckLeaveRows(table, St().astLeave, PG_LEAVE_ROWS, best, kLeaveMinWidth,
                                                 kLeaveSigmas * noise, kParkingNearest, &at, g.ulTime);
    bool leaving = held != nullptr && valid && g.lSpeed >= kLeaveMinSpeed;
    if (leaving) {
        best = held;
    } else if (valid && g.lSpeed >= kAloneMinSpeed && AloneOnItsRoad(best, noise)) {
        leaving = true;
    }
    const tagGAREALINE *road = best != nullptr ? cmGetRoad(best->lRoad) : nullptr;

    tagCMPOSINFO p{};
    if (!valid) p = *newest;
    ShowFromHistory(p, g);
    if (!leaving) {
        if (valid) {
            p.x = g.x;
            p.y = g.y;
            p.level = g.level;
            MatchFromGps(p, g);
            p.lMatchAzi = g.lCourse;
            SetData(p, PG_DATA_SEG_AZI, g.lCourse);
        }
        p.stRoadId = tagGVAEOBJECTID{};
        p.lRoadNo = p.lSegIdx = p.lReverse = 0;
        cmAddHistMatchPos(&p);
    } else {
        if (valid) {
            p.x = best->stProj.x;
            p.y = best->stProj.y;
            p.level = best->stProj.z;
            MatchFromGps(p, g);
            p.lMatchAzi = g.lCourse;
            p.stRoadId = road->stID;
            p.lRoadNo = cmGetRoadNo(best->lRoad);
            p.lSegIdx = best->lSegIdx;
            p.lReverse = best->lReverse;
            SetData(p, PG_DATA_SEG_AZI, best->lAzi);
            SetData(p, PG_DATA_PROJ_POS, best->lProjPos);
        }
        cmAddHistMatchPos(&p);
        mmSetMatchState(CM_MATCH_NORMAL, PG_REASON_LEFT_PARKING);
        g_stForkRoad.lCount = 0;
        g_stPreMatchRoad.stId = p.stRoadId;
        g_stPreMatchRoad.lDir = p.lReverse;
        mmUpdatePreForkRoad(&p.stRoadId, p.lReverse, 0);
        ClearLeaveSlots();
    }
    if (cmGetHistMatchPosCount() > 3) pgCalculateShowPos();
    return 1;
}

/* ---- Normal -------------------------------------------------------------------------- */

int32_t pgCheckEnterTunnel(void) {
    if (!TunnelModes()) return 0;
    tagSGSIGN prec{};
    if (sgGetSign(GLOCDATA_PRECISION, 0, &prec) < 0 || prec.u.stPrec.alValue[0] >= PG_NO_FIX_DILUTION) return 0;
    const tagMMMATCHSEG *best = mmBestWeighted();
    if (best != nullptr && IsTunnel(best->lRoad) && best->dDistance > kTunnelEntryDistance) return 1;
    for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) {
        const tagMMMATCHSEG *c = mmCandidate(i);
        if (c != nullptr && IsTunnel(c->lRoad) && c->lProjPos == MM_PROJ_ON) return 1;
    }
    return 0;
}

int32_t pgCheckEnterParking(const tagCMPOSINFO *candidate) {
    if (candidate == nullptr || cmGetHistMatchPosCount() == 0) return 0;
    tagSGGPSPOS g{};
    if (sgGetGpsHistData(0, &g) == 0) return 0;
    const tagCMPOSINFO &c = *candidate;
    const double d = Dist(c.x, c.y, g.x, g.y);
    const double noiseReach = kEnterSigmas * ReceiverNoise();
    int32_t offset = 0;
    double width = kEnterMinWidth;
    const int32_t road = RoadIndex(c.stRoadId);
    if (const tagGAREALINE *r = cmGetRoad(road)) {
        int32_t segAzi = cmCalcRoadAzi(road, c.lSegIdx, 0);
        if (c.lReverse) segAzi = cmRegulateAzi(segAzi + CM_AZI_HALF);
        offset = std::abs(cmCalAziDiff(c.lAzi, segAzi));
        width = std::max(kEnterMinWidth, static_cast<double>(r->unWidth));
    }
    bool parked = false;
    for (int32_t k = 0; k < PG_ENTER_ROWS; ++k) {
        const tagPGENTERROW &row = stEPP[k];
        tagPGENTERSLOT &slot = St().astEnter[k];
        const bool far = d >= std::max(width * row.dFactor, noiseReach) && offset >= row.lMinOffset;
        if (slot.ulLast != 0 && Elapsed(c.ulTime, slot.ulLast) > kEnterStale) slot = tagPGENTERSLOT{};
        if (slot.ulLast != 0 && cmSameRoadId(&slot.stRoad, &c.stRoadId)) {
            if (Elapsed(c.ulTime, slot.ulLast) > kEnterUpdateGap) {
                const bool holds = far && (!row.bMustGrow || d > slot.dDistance) &&
                                   (!row.bNoShrink || offset >= slot.lOffset);
                if (holds) {
                    slot.ulLast = c.ulTime;
                    slot.dDistance = d;
                    slot.lOffset = offset;
                } else {
                    slot = tagPGENTERSLOT{};
                }
            }
        } else if (!far) {
            slot = tagPGENTERSLOT{};
        } else {
            slot = tagPGENTERSLOT{c.stRoadId, c.ulTime, c.ulTime, offset, d};
        }
        if (slot.ulLast != 0 && Elapsed(slot.ulLast, slot.ulFirst) > kEnterHold) parked = true;
    }
    if (parked) ClearEnterSlots();
    return parked ? 1 : 0;
}

namespace {

// The candidate the car is matched to: the best weighted, unless the current
// road has led only by its bonus on kRivalFixes fixes in a row (another
// road, or the next pieces of one, leading without it): then the best of
// the others.
const tagMMMATCHSEG *ChooseCandidate() {
    tagPGSTATE &st = St();
    const tagMMMATCHSEG *best = mmBestWeighted();
    const int32_t current = RoadIndex(g_stPosInfo.stRoadId);
    const tagMMMATCHSEG *rival = nullptr;
    if (best != nullptr && current >= 0 && best->lRoad == current && best->lReverse == g_stPosInfo.lReverse) {
        const int64_t without = static_cast<int64_t>(g_stWeightSeg.pstWeight[0].lWeight) + kNormalCurrentBonus;
        for (int32_t i = 1; i < g_stWeightSeg.lCount; ++i) {
            const tagMMWEIGHT &w = g_stWeightSeg.pstWeight[i];
            if (w.lWeight >= without) break;
            const tagMMMATCHSEG *c = mmCandidate(w.lSeg);
            if (c != nullptr && c->lRoad != current) {
                rival = c;
                break;
            }
        }
    }
    if (rival == nullptr) {
        st.lRivalFixes = 0;
        return best;
    }
    if (++st.lRivalFixes < kRivalFixes) return best;
    st.lRivalFixes = 0;
    return rival;
}

}  // namespace

int32_t pgMatchNormal(void) {
    const int32_t current = RoadIndex(g_stPosInfo.stRoadId);
    tagSGGPSPOS g{};
    if (sgGetGpsHistData(0, &g) == 0) return -1;
    const double noise = ReceiverNoise();
    CorrectedOrRaw(&g, noise);
    const bool valid = g.ucStatus == 'A';
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    if (!valid && newest == nullptr) return 0;

    const tagGPOINT smoothed = SmoothedFix(g, noise);
    mmBuildMatchSegmentFrom(g.lReckonX, g.lReckonY, g.lReckonLevel, g.lCourse,
                            std::max(kNormalRange, kRangeSigmas * noise), kNormalAngle, smoothed.x, smoothed.y,
                            smoothed.z);
    tagGVAEOBJECTID forkIds[kNormalForkCapacity];
    int32_t forkKinds[kNormalForkCapacity];
    const int32_t forks = mmForkListOfHistory(kNormalForkCapacity, forkIds, forkKinds);
    const int32_t forkBonus =
        current >= 0 ? mmCalConnectWeight(Dist(g_stPosInfo.x, g_stPosInfo.y, g.lReckonX, g.lReckonY))
                     : kNormalForkBonusNoRoad;
    mmCalcSegmentWeightReprojected(smoothed.x, smoothed.y, smoothed.z, kWeightDist, kNormalWeightAngle,
                                   kWeightOutside, kNormalGuideBonus, kNormalCurrentBonus, forkBonus, forks, forkIds,
                                   forkKinds);
    WeighRoads(noise);
    mmSortWeights();

    const tagMMMATCHSEG *best = valid ? ChooseCandidate() : mmBestWeighted();
    if (best == nullptr) {
        pgMatchSegZero();
        pgCalculateShowPos();
        cmRecordMatchMode(PG_REASON_NO_CANDIDATE);
        return 0;
    }

    if (pgCheckEnterTunnel() == 1) {
        if (TunnelModes()) ClearTunnel();
        mmSetMatchState(CM_MATCH_TUNNEL, PG_REASON_TUNNEL_ENTRY);
        if (newest != nullptr && current >= 0 && !IsTunnel(current)) {
            const tagGPOINT shown{newest->lShowX, newest->lShowY, newest->lShowLevel};
            const int32_t tunnel =
                mmGetNearestTunnelRoad(shown.x, shown.y, shown.z, newest->lShowAzi, kTunnelSearch);
            if (tunnel < 0) return 0;
            tagCMPOSINFO p = *newest;
            // The car is put at the foot of its shown position on the tunnel
            // road: matched and shown position alike, so that the tunnel
            // matcher starts from a position on the road it names.
            if (!PlaceOnRoad(p, tunnel, shown, -1, newest->lShowAzi)) return 0;
            if (valid) {
                MatchFromGps(p, g);
                p.lMatchAzi = g.lCourse;
            }
            cmSwitchRoad(1, tunnel, p);
            return 1;
        }
    }

    tagCMPOSINFO p{};
    if (valid) {
        if (newest != nullptr) p = *newest;
        ShowFromHistory(p, g);
        MatchCandidate(p, *best, g);
    } else {
        p = *newest;
    }

    int32_t result = 1;
    // A void fix says nothing of where the car is: only a valid one can
    // take it off the road network.
    if (valid && pgCheckEnterParking(&p) == 1) {
        pgMatchSegZero();
        cmRecordMatchMode(PG_REASON_PARKING);
        result = 0;
    } else {
        cmAddHistMatchPos(&p);
        mmUpdatePreForkRoad(&p.stRoadId, p.lReverse, 1);
    }
    pgCalculateShowPos();
    return result;
}

/* ---- Tunnel -------------------------------------------------------------------------- */

int32_t pgMatchTunnel(int32_t reset) {
    if (!TunnelModes()) return -1;
    if (reset != 0) {
        ClearTunnel();
        return 0;
    }
    const int32_t current = RoadIndex(g_stPosInfo.stRoadId);
    const tagGPOINT *points = nullptr;
    int32_t pointCount = 0;
    if (!RoadPoints(current, &points, &pointCount)) return 1;

    // The roads of the tunnel: the road it was entered on and every road met
    // at the current road's exit end.
    tagPGTUNNEL &t = St().stTunnel;
    if (t.lCount == 0) t.astIds[t.lCount++] = g_stPosInfo.stRoadId;
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    const int32_t reverse = newest != nullptr ? newest->lReverse : g_stPosInfo.lReverse;
    tagCMRELATE related[MM_CONNECT_MAX];
    int32_t relatedCount = MM_CONNECT_MAX;
    cmGetConnectRoad(current, reverse != 0 ? 1 : 0, related, &relatedCount);
    for (int32_t k = 0; k < relatedCount && t.lCount < PG_TUNNEL_ROADS_MAX; ++k) {
        const tagGAREALINE *r = cmGetRoad(related[k].lRoad);
        if (r != nullptr && !mmCheckExist(t.lCount, t.astIds, &r->stID)) t.astIds[t.lCount++] = r->stID;
    }

    const int32_t gpsCount = sgGetGpsHistCount();
    // The fallbacks report a position only when they appended one.
    if (gpsCount <= 0) {
        FallBackToGps();
        cmRecordMatchMode(PG_REASON_TUNNEL_NO_GPS);
        return 0;
    }
    tagSGGPSPOS g0{};
    sgGetGpsHistData(0, &g0);
    tagSGGPSPOS g1 = g0;
    sgGetGpsHistData(1, &g1);
    tagSGGPSPOS g2 = g1;
    sgGetGpsHistData(2, &g2);

    const int32_t seg = std::clamp(g_stPosInfo.lSegIdx, 0, pointCount - 2);
    const tagGPOINT raw{g0.x, g0.y, g0.level};
    const double d0 = cmCalDistanceP2L(&raw, &points[seg], &points[seg + 1], 0);
    if (d0 > kTunnelGpsFar) return 1;

    const tagGPOINT car{g_stPosInfo.x, g_stPosInfo.y, g_stPosInfo.level};
    const double dStart = Dist(car.x, car.y, points[0].x, points[0].y);
    const double dEnd = Dist(car.x, car.y, points[pointCount - 1].x, points[pointCount - 1].y);
    const double dAnchor = Dist(car.x, car.y, t.stAnchor.x, t.stAnchor.y);
    int32_t estX = 0;
    int32_t estY = 0;
    auto reanchor = [&] {
        t.lRefX = g1.x;
        t.lRefY = g1.y;
        t.lStepX = g0.x - g1.x;
        t.lStepY = g0.y - g1.y;
        t.stAnchor = car;
        t.bAnchored = 1;
        estX = car.x + t.lStepX;
        estY = car.y + t.lStepY;
    };
    if (Dist(g0.x, g0.y, g1.x, g1.y) <= kTunnelSteadyStep && Dist(g1.x, g1.y, g2.x, g2.y) <= kTunnelSteadyStep) {
        if ((dEnd > kTunnelRoadEnd && dStart > kTunnelRoadEnd && dAnchor > kTunnelAnchorMove) || !t.bAnchored) {
            reanchor();
        } else {
            t.lStepX = g0.x - g1.x;
            t.lStepY = g0.y - g1.y;
            estX = t.stAnchor.x + (g0.x - t.lRefX);
            estY = t.stAnchor.y + (g0.y - t.lRefY);
        }
    } else {
        t.stAnchor = car;
        t.lRefX = g1.x;
        t.lRefY = g1.y;
        estX = car.x + t.lStepX;
        estY = car.y + t.lStepY;
    }
    if (Dist(estX, estY, car.x, car.y) > kTunnelEstimateStray) reanchor();
    cmWriteLog("@TUL %d %d %d %d %d %d %d %d ", estX, estY, t.lStepX, t.lStepY, t.lRefX, t.lRefY, t.stAnchor.x,
               t.stAnchor.y);

    mmBuildMatchTunnelSegment(estX, estY, 0, g0.lCourse, kTunnelRange, kTunnelAngle, t.lCount, t.astIds);
    tagGVAEOBJECTID forkIds[kTunnelForkCapacity];
    int32_t forkKinds[kTunnelForkCapacity];
    const int32_t forks = mmForkListOfHistory(kTunnelForkCapacity, forkIds, forkKinds);
    mmCalcSegmentWeight(estX, estY, 0, kWeightDist, kTunnelWeightAngle, kWeightOutside, kTunnelGuideBonus,
                        kTunnelCurrentBonus, kTunnelForkBonus, forks, forkIds, forkKinds);
    mmSortWeights();
    const tagMMMATCHSEG *best = mmBestWeighted();
    if (best == nullptr) {
        const bool appended = FallBackToGps();
        cmRecordMatchMode(PG_REASON_TUNNEL_NO_CANDIDATE);
        return appended ? 1 : 0;
    }

    tagCMPOSINFO p{};
    if (g0.ucStatus == 'A') {
        if (newest != nullptr) p = *newest;
        MatchCandidate(p, *best, g0);
        const bool tunnelRoad = IsTunnel(best->lRoad);
        if (d0 < kExitGpsDistance && best->lAziDiff < kExitGpsAngle && !tunnelRoad) {
            mmSetMatchState(CM_MATCH_NORMAL, PG_REASON_TUNNEL_EXIT_GPS);
            t.bAnchored = 0;
        }
        if (tunnelRoad) {
            t.dExitDistance = 0.0;
        } else if (g_stEnvInfo.lMatchState == CM_MATCH_TUNNEL) {
            t.dExitDistance += Dist(g0.x, g0.y, g1.x, g1.y);
            if (t.dExitDistance > kExitDriven) {
                mmSetMatchState(CM_MATCH_NORMAL, PG_REASON_TUNNEL_EXIT_DISTANCE);
                t.bAnchored = 0;
            }
        }
    } else if (newest != nullptr) {
        p = *newest;
    } else {
        p = g_stPosInfo;
    }
    ShowFromHistory(p, g0);
    cmAddHistMatchPos(&p);
    mmUpdatePreForkRoad(&p.stRoadId, p.lReverse, 1);
    pgCalculateShowPos();
    return 1;
}

/* ---- Shown position ------------------------------------------------------------------- */

void pgCalculateShowPos(void) {
    tagCMPOSINFO p{};
    if (cmGetHistMatchPos(0, &p) == 0) return;
    const int32_t count = cmGetHistMatchPosCount();
    if (Mode() == 2) {
        const bool apart = std::abs(static_cast<int64_t>(p.lShowX) - p.x) >= kMode2Units &&
                           std::abs(static_cast<int64_t>(p.lShowY) - p.y) >= kMode2Units &&
                           std::abs(cmCalAziDiff(p.lShowAzi, p.lAzi)) > kMode2Azi;
        const bool offCourse = std::abs(cmCalAziDiff(cmCalAziOfLine(p.x, p.y, p.lShowX, p.lShowY), p.lAzi)) > kMode2Behind;
        if (apart || offCourse) {
            p.lShowX = p.x;
            p.lShowY = p.y;
            p.lShowLevel = p.level;
            p.lShowAzi = p.lAzi;
            p.lShowSpeed = p.lSpeed;
        }
        cmAddHistMatchPos(&p);
        return;
    }
    const double gap = Dist(p.lShowX, p.lShowY, p.x, p.y);
    // The car matched onto another road: the shown car follows it (it does
    // not stand on the old road), and goes there at once when the road turns
    // away (gliding on a straight line would cut the corner, off both roads).
    tagCMPOSINFO before{};
    const bool changed = cmIsRoadId(&p.stRoadId) && cmGetHistMatchPos(1, &before) == 1 &&
                         cmIsRoadId(&before.stRoadId) && !cmSameRoadId(&before.stRoadId, &p.stRoadId);
    const bool turned = changed && std::abs(cmCalAziDiff(pgGetSegAzi(&before), pgGetSegAzi(&p))) > kShowTurn;
    if (gap > kShowSnap || turned) {
        p.lShowX = p.x;
        p.lShowY = p.y;
        p.lShowLevel = p.level;
        p.lShowAzi = p.lAzi;
        p.lShowSpeed = p.lSpeed;
        p.lShowAltitude = p.lAltitude;
        p.ulShowTime = p.ulTime;
        cmAddHistMatchPos(&p);
        return;
    }
    if (!changed && count > 6 && p.lSpeed < g_stEnvInfo.alParam[CM_PARAM_CHECK_COURSE_SPEED] && gap <= kShowStanding) {
        St().dGap = 0.0;
        cmAddHistMatchPos(&p);
        return;
    }
    if (!changed && count > 3 && Mode() == 0) {
        tagCMPOSINFO p1{};
        tagCMPOSINFO p2{};
        if (cmGetHistMatchCarPos(1, &p1) == 1 && cmGetHistMatchCarPos(2, &p2) == 1) {
            const double a = Dist(p1.x, p1.y, p2.x, p2.y);
            const double b = Dist(p2.x, p2.y, p.x, p.y);
            const bool backwards =
                std::abs(cmCalAziDiff(cmCalAziOfLine(p.lShowX, p.lShowY, p.x, p.y), p.lAzi)) > kShowBackwards;
            if ((a < kShowNoAdvance && backwards) || b <= a) {
                p.ulShowTime = p.ulTime;
                St().dGap = 0.0;
                cmAddHistMatchPos(&p);
                return;
            }
        }
    }
    St().dGap = gap;
    const int32_t dt = Elapsed(p.ulTime, p.ulShowTime);
    p.ulShowTime = p.ulTime;
    const tagGPOINT from{p.lShowX, p.lShowY, p.lShowLevel};
    const tagGPOINT to{p.x, p.y, p.level};
    tagGPOINT at = from;
    cmCalPointOnLine(&from, &to, gap * dt / 1000.0, &at);
    p.lShowX = at.x;
    p.lShowY = at.y;
    p.lShowAzi = cmCalGpsShowAzi(pgGetSegAzi(&p), p.lMatchAzi, p.lShowAzi, kShowAziEnter, kShowAziLeave, dt, nullptr);
    cmAddHistMatchPos(&p);
}

/* ---- Between fixes ------------------------------------------------------------------------ */

int32_t pgGeneratePos(uint32_t now) {
    const tagCMPOSINFO &cur = g_stPosInfo;
    mmBuildMatchSegment(cur.x, cur.y, cur.level, cur.lAzi, kNormalRange, kNormalAngle);
    if (Mode() == 2) return cmGetHistMatchPosCount() > 0 ? 1 : 0;
    // Without fixes the car goes on along its road, through a tunnel as
    // on any other road (the tunnel reckoning then never times out).
    if (pgTryReckonRoad(now) == 1) return 1;
    if (pgTryReckonTunnel(now) == 1) return 1;
    tagCMPOSINFO p{};
    if (cmGetHistMatchPos(0, &p) == 0) return 0;
    const double gap = pgGetGapDistance();
    const int32_t sinceMatch = Elapsed(now, p.ulTime);
    const int32_t sinceShown = Elapsed(now, p.ulShowTime);
    bool moved = false;
    if (p.ulShowTime != now && sinceMatch > 0 && sinceMatch <= kGlideWindow && gap > 0.0 && sinceShown > 0) {
        const tagGPOINT from{p.lShowX, p.lShowY, p.lShowLevel};
        const tagGPOINT to{p.x, p.y, p.level};
        tagGPOINT at = from;
        cmCalPointOnLine(&from, &to, sinceShown * gap / 1000.0, &at);
        p.lShowX = at.x;
        p.lShowY = at.y;
        p.lShowAzi = cmCalGpsShowAzi(pgGetSegAzi(&p), p.lMatchAzi, p.lShowAzi, kShowAziEnter, kShowAziLeave,
                                     sinceShown, nullptr);
        moved = true;
    }
    p.ulShowTime = moved || sinceShown > 0 ? now : p.ulShowTime;
    cmAddHistMatchPos(&p);
    return 1;
}

int32_t pgTryReckonTunnel(uint32_t now) {
    tagCMENVINFO &env = g_stEnvInfo;
    const int32_t current = RoadIndex(g_stPosInfo.stRoadId);
    if (Mode() == 0 && Elapsed(now, g_stPosInfo.ulTime) > kReckonTimeout && current >= 0) {
        env.ucGpsStatus = 'V';
        St().bGpsTimeout = 1;
    }
    if (!HasRoad(g_stPosInfo.stRoadId) || env.ucGpsStatus == 'A' || Mode() != 0) {
        St().bNoTunnelLink = 0;
        St().bGpsTimeout = 0;
        env.lSwitchFlag = 0;
        return 0;
    }
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    const tagGPOINT *points = nullptr;
    int32_t pointCount = 0;
    if (newest == nullptr || !RoadPoints(current, &points, &pointCount)) return 0;

    // Not yet on a tunnel road (or the GPS was lost for long): the car is put
    // on the nearest tunnel road first.
    if (St().bNoTunnelLink == 0 && (!IsTunnel(current) || St().bGpsTimeout != 0)) {
        const tagGPOINT shown{newest->lShowX, newest->lShowY, newest->lShowLevel};
        const int32_t tunnel = mmGetNearestTunnelRoad(shown.x, shown.y, shown.z, newest->lShowAzi, kTunnelSearch);
        // Only a tunnel the car's road leads into: a tunnel running under
        // the road (or beside it) is not where a car losing its fixes went.
        if (tunnel < 0 || (tunnel != current && mmRoadsAdjoin(current, tunnel) == 0)) return 0;
        tagCMPOSINFO p = *newest;
        if (!PlaceOnRoad(p, tunnel, shown, -1, newest->lShowAzi)) return 0;
        p.ulTime = p.ulShowTime = now;
        St().bGpsTimeout = 0;
        cmSwitchRoad(0, tunnel, p);
        return 1;
    }

    const tagCMPOSINFO &cur = g_stPosInfo;
    const int32_t sinceMatch = Elapsed(now, cur.ulTime);
    if (sinceMatch < 0 || sinceMatch > kReckonWindow || cur.ulShowTime == now) return 0;
    int32_t speed = env.lSmoothSpeed;
    if (St().bNoTunnelLink != 0) {
        speed /= 2;
        env.lSmoothSpeed = speed;
    }
    if (speed < kReckonMinSpeed) {
        speed = kReckonMinSpeed;
        env.lSmoothSpeed = speed;
    }
    const double step = speed / kSpeedPerMpms * Elapsed(now, cur.ulShowTime);

    int32_t road = current;
    int32_t seg = std::clamp(cur.lSegIdx, 0, pointCount - 2);
    int32_t reverse = cur.lReverse != 0 ? 1 : 0;
    tagGPOINT pos{cur.x, cur.y, cur.level};
    double left = step;
    const double toEnd = cmCalcDistToRoadEnd(road, seg, reverse, &pos);
    if (toEnd >= 0.0 && toEnd < step) {
        tagCMRELATE related[MM_CONNECT_MAX];
        int32_t n = MM_CONNECT_MAX;
        cmGetConnectRoad(road, reverse, related, &n);
        int32_t next = -1;
        if (n >= 2) {
            for (int32_t k = 0; k < n && next < 0; ++k) {
                if (IsTunnel(related[k].lRoad) && IsGuide(related[k].lRoad)) next = k;
            }
        } else if (n == 1) {
            next = 0;
            if (!IsTunnel(related[0].lRoad)) St().bNoTunnelLink = 1;
        }
        const tagGPOINT *np = nullptr;
        int32_t nc = 0;
        if (next >= 0 && RoadPoints(related[next].lRoad, &np, &nc)) {
            const int32_t code = related[next].lCode;
            const bool fromFirst = code == CM_CONNECT_START_AT_FIRST || code == CM_CONNECT_START_AT_LAST;
            road = related[next].lRoad;
            reverse = fromFirst ? 0 : 1;
            seg = fromFirst ? 0 : nc - 2;
            pos = fromFirst ? np[0] : np[nc - 1];
            left = step - toEnd;
        }
    }
    cmCalcNextPos(road, &seg, &pos, left, reverse);

    tagCMPOSINFO p = *newest;
    if (!PlaceOnRoad(p, road, pos, reverse, 0)) return 0;
    p.lMatchAzi = p.lShowAzi = pgGetSegAzi(&p);
    p.lSpeed = p.lShowSpeed = speed;
    p.ulTime = p.ulShowTime = now;
    cmSwitchRoad(0, road, p);
    return 1;
}

/* ---- GPS lost on a road ---------------------------------------------------------------- */

namespace {

// The newest valid fix of the GPS history, or nullptr.
const tagSGGPSPOS *NewestValidFix() {
    const int32_t count = sgGetGpsHistCount();
    for (int32_t k = 0; k < count; ++k) {
        const tagSGGPSPOS *g = sgGetGpsHistDataPt(k);
        if (g != nullptr && g->ucStatus == 'A') return g;
    }
    return nullptr;
}

// Heading of road at its end (its first point when atFirst) over
// kLossHeadingWindow metres of it: driving into that end (arriving) or
// away from it into the road. -1 for no road.
int32_t HeadingAtEnd(int32_t road, bool atFirst, bool arriving) {
    const tagGPOINT *points = nullptr;
    int32_t count = 0;
    if (!RoadPoints(road, &points, &count)) return -1;
    const tagGPOINT end = atFirst ? points[0] : points[count - 1];
    int32_t seg = atFirst ? 0 : count - 2;
    tagGPOINT inside = end;
    cmCalcNextPos(road, &seg, &inside, kLossHeadingWindow, atFirst ? 0 : 1);
    if (inside.x == end.x && inside.y == end.y) {
        return cmCalcRoadAzi(road, atFirst ? 0 : count - 2, atFirst == arriving ? 1 : 0);
    }
    return arriving ? cmCalAziOfLine(inside.x, inside.y, end.x, end.y)
                    : cmCalAziOfLine(end.x, end.y, inside.x, inside.y);
}

// The road a car driving off the end of road (against its points when
// reverse) goes on to, or -1 for none: the guided one; else the road
// closest to straight on within kLossStraight, or the only way on within
// kLossOnlyWay. Headings are those over the roads' first metres from the
// junction. *code is its connection code.
int32_t RoadBeyond(int32_t road, int32_t reverse, int32_t *code) {
    tagCMRELATE related[MM_CONNECT_MAX];
    int32_t n = MM_CONNECT_MAX;
    cmGetConnectRoad(road, reverse, related, &n);
    if (cmGetRoad(road) == nullptr || n <= 0) return -1;
    const int32_t arriving = HeadingAtEnd(road, reverse != 0, true);
    int32_t best = -1, bestTurn = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t next = related[k].lRoad;
        if (cmGetRoad(next) == nullptr) continue;
        if (IsGuide(next)) {
            *code = related[k].lCode;
            return next;
        }
        const int32_t c = related[k].lCode;
        const bool fromFirst = c == CM_CONNECT_START_AT_FIRST || c == CM_CONNECT_START_AT_LAST;
        const int32_t leaving = HeadingAtEnd(next, fromFirst, false);
        if (leaving < 0) continue;
        const int32_t turn = std::abs(cmCalAziDiff(arriving, leaving));
        if (best < 0 || turn < bestTurn) {
            best = k;
            bestTurn = turn;
        }
    }
    if (best < 0 || (bestTurn > kLossStraight && (n > 1 || bestTurn > kLossOnlyWay))) return -1;
    *code = related[best].lCode;
    return related[best].lRoad;
}

// The speed the last valid fixes show the car gaining (m/s^2), 0 when they
// do not show it speeding up clearly.
double ObservedAccel() {
    const tagSGGPSPOS *fixes[3] = {};
    int32_t found = 0;
    const int32_t count = sgGetGpsHistCount();
    for (int32_t k = 0; k < count && found < 3; ++k) {
        const tagSGGPSPOS *g = sgGetGpsHistDataPt(k);
        if (g != nullptr && g->ucStatus == 'A') fixes[found++] = g;
    }
    if (found < 3) return 0.0;
    const int32_t span = Elapsed(fixes[0]->ulTime, fixes[2]->ulTime);
    if (span <= 0 || span > kReckonAccelSpan || Elapsed(fixes[0]->ulTime, fixes[1]->ulTime) <= 0 ||
        Elapsed(fixes[1]->ulTime, fixes[2]->ulTime) <= 0) {
        return 0.0;
    }
    const double v0 = fixes[0]->lSpeed / kSpeedPerMps;
    const double v1 = fixes[1]->lSpeed / kSpeedPerMps;
    const double v2 = fixes[2]->lSpeed / kSpeedPerMps;
    if (v0 - v1 <= kReckonClearRise || v1 - v2 <= kReckonClearRise) return 0.0;
    return std::min((v0 - v2) / (span / 1000.0), kReckonMaxAccel);
}

// The carried car's speed (m/s) at t s after its last fix (t >= m.dFrom).
double ReckonSpeedAt(const tagPGRECKON &m, double t) {
    if (m.dAim <= m.dSpeedFrom || m.dRate <= 0.0) return m.dSpeedFrom;
    return std::min(m.dSpeedFrom + m.dRate * (t - m.dFrom), m.dAim);
}

// The time (s after the last fix) at which the speed reaches its aim.
double ReckonRampEnd(const tagPGRECKON &m) {
    if (m.dAim <= m.dSpeedFrom || m.dRate <= 0.0) return m.dFrom;
    return m.dFrom + (m.dAim - m.dSpeedFrom) / m.dRate;
}

// Metres driven from t1 to t2 (m.dFrom <= t1 <= t2): a linear ramp, then
// constant.
double ReckonDistance(const tagPGRECKON &m, double t1, double t2) {
    if (t2 <= t1) return 0.0;
    const double rampEnd = ReckonRampEnd(m);
    double d = 0.0;
    if (t1 < rampEnd) {
        const double e = std::min(t2, rampEnd);
        d += (ReckonSpeedAt(m, t1) + ReckonSpeedAt(m, e)) / 2.0 * (e - t1);
        t1 = e;
    }
    return d + ReckonSpeedAt(m, t1) * (t2 - t1);
}

// The time at which the car, at t1, has driven d metres on.
double ReckonTimeAfter(const tagPGRECKON &m, double t1, double d) {
    const double rampEnd = ReckonRampEnd(m);
    if (t1 < rampEnd) {
        const double onRamp = ReckonDistance(m, t1, rampEnd);
        if (d <= onRamp) {
            // d = v1 s + rate s^2 / 2
            const double v1 = ReckonSpeedAt(m, t1);
            return t1 + 2.0 * d / (v1 + std::sqrt(v1 * v1 + 2.0 * m.dRate * d));
        }
        d -= onRamp;
        t1 = rampEnd;
    }
    const double v = ReckonSpeedAt(m, t1);
    return v > 0.0 ? t1 + d / v : t1;
}

// The speed model from t on, for a car on a road of roadKmh (0 unknown).
void ReckonOnRoad(tagPGRECKON &m, double t, int32_t roadKmh) {
    const double now = ReckonSpeedAt(m, t);
    const double road = roadKmh / kKmhPerMps;
    double aim = now;
    double rate = 0.0;
    // Speeding up as seen, up to the road's speed.
    if (m.dAccel > 0.0 && road > aim) {
        aim = road;
        rate = m.dAccel;
    }
    // Onto a faster road: the fix speed scaled by the roads' speeds.
    if (m.lLossKmh > 0 && roadKmh > m.lLossKmh) {
        const double scaled = std::min(m.dFixSpeed * roadKmh / m.lLossKmh, road);
        if (scaled > aim) {
            aim = scaled;
            rate = std::max(rate, kReckonMergeAccel);
        }
    }
    m.dFrom = t;
    m.dSpeedFrom = now;
    m.dAim = aim;
    m.dRate = rate;
}

}  // namespace

int32_t pgIsEstimated(void) { return g_stPgState.bEstimated; }

int32_t pgTryReckonRoad(uint32_t now) {
    if (Mode() != 0 || g_stEnvInfo.lMatchState != CM_MATCH_NORMAL) return 0;
    const tagSGGPSPOS *fix = NewestValidFix();
    const tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    int32_t road = RoadIndex(g_stPosInfo.stRoadId);
    if (fix == nullptr || newest == nullptr || road < 0) return 0;
    const int32_t sinceFix = Elapsed(now, fix->ulTime);
    if (sinceFix <= kLossStart) return 0;
    // A receiver still reporting valid fixes (a standing car's repeated
    // fixes leave the history as it was) has not lost them.
    tagSGSIGN status{};
    if (sgGetSign(GLOCDATA_STATUS, 0, &status) >= 0 && status.u.stValue.lValue == 'A' &&
        Elapsed(now, status.u.stValue.ulTime) <= kLossStart) {
        return 0;
    }
    // The first step starts where the last fix was matched, at its time (the
    // shown position glided there since); later ones where the last left
    // the car. A car that stood at its last fix stands where it is shown.
    const bool starting = St().bEstimated == 0;
    if (starting && fix->lSpeed < kLossMinSpeed) return 0;
    tagPGRECKON &model = St().stReckon;
    if (starting) {
        model = tagPGRECKON{};
        model.dFixSpeed = fix->lSpeed / kSpeedPerMps;
        model.dAccel = ObservedAccel();
        model.lLossKmh = cmGetRoadSpeed(road);
        model.dSpeedFrom = model.dAim = model.dFixSpeed;
        ReckonOnRoad(model, 0.0, model.lLossKmh);
    }
    St().bEstimated = 1;
    // The car moves until kLossReckon after the last fix, then stands. The
    // distance of a step is the speed's integral over it, so that where the
    // car ends does not depend on how often it is carried.
    const uint32_t until = sinceFix > kLossReckon ? fix->ulTime + kLossReckon : now;
    double t = starting ? 0.0 : std::max(Elapsed(newest->ulShowTime, fix->ulTime) / 1000.0, model.dFrom);
    const double end = Elapsed(until, fix->ulTime) / 1000.0;
    // A car carried as far as it goes stands where it is shown.
    if (end <= t) return sinceFix > kLossReckon ? 1 : 0;
    tagCMPOSINFO p = *newest;
    int32_t reverse = g_stPosInfo.lReverse != 0 ? 1 : 0;
    const tagGPOINT from = starting ? tagGPOINT{g_stPosInfo.x, g_stPosInfo.y, g_stPosInfo.level}
                                    : tagGPOINT{newest->lShowX, newest->lShowY, newest->lShowLevel};
    const int32_t fromSeg = starting ? g_stPosInfo.lSegIdx : newest->lSegIdx;
    if (!PlaceOnSegment(p, road, from, fromSeg, reverse)) return 0;
    int32_t seg = p.lSegIdx;
    tagGPOINT pos{p.x, p.y, p.level};
    // What the last step fell short of is driven first.
    double owed = model.dOwed;
    double left = ReckonDistance(model, t, end) + owed;
    model.dOwed = 0.0;
    // Where the car should end, as metres before its road's end; -1 unknown.
    double expectToEnd = -1.0;
    for (int32_t hop = 0; hop < kLossHops && left > 0.0; ++hop) {
        const double toEnd = cmCalcDistToRoadEnd(road, seg, reverse, &pos);
        if (toEnd < 0.0 || toEnd >= left) {
            cmCalcNextPos(road, &seg, &pos, left, reverse);
            if (toEnd >= 0.0) expectToEnd = toEnd - left;
            break;
        }
        int32_t code = 0;
        const int32_t next = RoadBeyond(road, reverse, &code);
        const tagGPOINT *np = nullptr;
        int32_t nc = 0;
        if (next < 0 || !RoadPoints(next, &np, &nc)) {
            cmCalcNextPos(road, &seg, &pos, toEnd, reverse);  // the end of the road: no way on
            break;
        }
        const bool fromFirst = code == CM_CONNECT_START_AT_FIRST || code == CM_CONNECT_START_AT_LAST;
        // The car reaches the next road when it has driven toEnd: its speed
        // from then is that of a car on the next road.
        t = std::min(ReckonTimeAfter(model, t, std::max(toEnd - owed, 0.0)), end);
        owed = 0.0;
        ReckonOnRoad(model, t, cmGetRoadSpeed(next));
        left = ReckonDistance(model, t, end);
        road = next;
        reverse = fromFirst ? 0 : 1;
        seg = fromFirst ? 0 : nc - 2;
        pos = fromFirst ? np[0] : np[nc - 1];
    }
    const int32_t speed =
        sinceFix > kLossReckon ? 0 : static_cast<int32_t>(std::lround(ReckonSpeedAt(model, end) * kSpeedPerMps));
    if (!PlaceOnSegment(p, road, pos, seg, reverse)) return 0;
    if (expectToEnd >= 0.0) {
        // A point on whole units falls a little short of (or beyond) where
        // the car was carried to: the next step makes it up, so that many
        // short steps carry it as far as a few long ones.
        const tagGPOINT at{p.x, p.y, p.level};
        const double owed = cmCalcDistToRoadEnd(road, p.lSegIdx, reverse, &at) - expectToEnd;
        if (std::abs(owed) <= kReckonOwedMax) model.dOwed = owed;
    }
    p.lMatchAzi = p.lShowAzi = pgGetSegAzi(&p);
    p.lSpeed = p.lShowSpeed = speed;
    p.ulTime = p.ulShowTime = until;
    St().dGap = 0.0;
    cmSwitchRoad(1, road, p);
    return 1;
}

/* ---- Corrected GPS kept on the road ----------------------------------------------------- */

void pgAdjustMatchPos(void) {
    tagSGGPSPOS *g = sgGetGpsHistDataPt(0);
    const tagCMPOSINFO *p = cmGetHistMatchPosPt(0);
    const int32_t histCount = cmGetHistMatchPosCount();
    const int32_t gpsCount = sgGetGpsHistCount();
    if (histCount < 3 || gpsCount < 3) {
        St().lSideCount = 0;
    } else if (!HasRoad(p->stRoadId) || p->lSpeed < kSideMinSpeed ||
               std::abs(cmCalAziDiff(pgGetSegAzi(p), g->lCourse)) > kSideMaxAzi) {
        St().lSideCount = 0;
    } else {
        const int32_t side = cmCalcRelativePosition(g->lReckonX, g->lReckonY, g->lCourse, p->x, p->y);
        if (side != St().lLastSide) {
            St().lLastSide = side;
            St().lSideCount = 0;
        } else {
            const int32_t road = RoadIndex(p->stRoadId);
            const tagGPOINT *points = nullptr;
            int32_t n = 0;
            bool count = true;
            if (RoadPoints(road, &points, &n)) {
                const tagGPOINT at{p->x, p->y, p->level};
                const double toEnd = cmCalcDistToRoadEnd(road, p->lSegIdx, p->lReverse, &at);
                count = toEnd >= kSideRoadEnd && cmCalDistanceLine(points, n) - toEnd >= kSideRoadEnd;
            }
            St().lSideCount = count ? St().lSideCount + 1 : 0;
        }
    }
    if (g == nullptr || p == nullptr) {
        St().bMoveRequest = 0;
        return;
    }
    if (St().lSideCount > kSideCount || St().bMoveRequest != 0) {
        g->lReckonX = p->x;
        g->lReckonY = p->y;
        g->lReckonLevel = p->level;
        St().bMoveRequest = 0;
        St().lSideCount = 0;
    }
    if (gpsCount > 2 && Dist(g->lReckonX, g->lReckonY, g->x, g->y) >= kCorrectedFar) {
        g->lReckonX = g->x;
        g->lReckonY = g->y;
        g->lReckonLevel = g->level;
    }
    const int32_t road = RoadIndex(p->stRoadId);
    if (histCount > 2 && road >= 0) {
        tagGPOINT fromRaw{};
        tagGPOINT fromCorrected{};
        int32_t seg = 0;
        int32_t pos = 0;
        const double a = mmGetNearestSeg(g->x, g->y, g->level, road, &fromRaw, &seg, &pos, 0);
        const double b = mmGetNearestSeg(g->lReckonX, g->lReckonY, g->lReckonLevel, road, &fromCorrected, &seg, &pos, 0);
        if (a >= 0.0 && b >= 0.0 &&
            Dist(fromRaw.x, fromRaw.y, fromCorrected.x, fromCorrected.y) > p->lSpeed / kSpeedPerMps * kSpreadSeconds) {
            g->lReckonX = g->lReckonY = g->lReckonLevel = 0;
        }
    }
    if (g_stEnvInfo.lSwitchFlag != 0) {
        g->lReckonX = p->x;
        g->lReckonY = p->y;
        g->lReckonLevel = p->level;
    }
}

/* ---- Position set by hand ---------------------------------------------------------------- */

int32_t pgSetCarPos(int32_t x, int32_t y, int32_t z, int32_t azi, int32_t roadNo, const tagGVAEOBJECTID *roadId) {
    St().bEstimated = 0;
    tagCMPOSINFO &cur = g_stPosInfo;
    tagCMPOSINFO *newest = cmGetHistMatchPosPt(0);
    if (roadId == nullptr || !HasRoad(*roadId)) {
        mmClearCandidates();
        mmSetMatchState(CM_MATCH_PARKING, PG_REASON_SET_OFF_ROAD);
        St().dGap = 0.0;
        cur.stRoadId = tagGVAEOBJECTID{};
        g_stPreMatchRoad = tagMMROADDIR{};
        const int32_t heading = cmRegulateAzi(azi);
        for (tagCMPOSINFO *p : {&cur, newest}) {
            if (p == nullptr) continue;
            p->x = p->lShowX = x;
            p->y = p->lShowY = y;
            p->level = p->lShowLevel = z;
            p->lAzi = p->lShowAzi = heading;
            p->lRoadNo = roadNo;
            // The newest record leaves its road too: the current position is
            // taken from it again after the next tick.
            p->stRoadId = tagGVAEOBJECTID{};
            p->lSegIdx = p->lReverse = 0;
        }
        return 0;
    }
    const int32_t road = cmSearchIdxByObjectId(roadId);
    if (cmGetRoad(road) == nullptr) return LOC_KERNEL_FAILED;

    // The car keeps its place and moves onto the road: its current position
    // is projected (the given point while the car has none yet).
    const bool placed = cur.x != 0 || cur.y != 0;
    const tagGPOINT at = placed ? tagGPOINT{cur.x, cur.y, cur.level} : tagGPOINT{x, y, z};
    tagGPOINT foot{};
    int32_t seg = 0;
    int32_t pos = MM_PROJ_NONE;
    if (mmGetNearestSeg(at.x, at.y, at.z, road, &foot, &seg, &pos, 0) < 0.0 || pos == MM_PROJ_NONE) {
        return LOC_KERNEL_FAILED;
    }
    const int32_t reverse = std::abs(cmCalAziDiff(cmCalcRoadAzi(road, seg, 0), cur.lAzi)) >= CM_AZI_QUARTER ? 1 : 0;
    if (g_stEnvInfo.lMatchState != CM_MATCH_NORMAL) mmSetMatchState(CM_MATCH_NORMAL, PG_REASON_SET_ON_ROAD);
    St().dGap = 0.0;
    mmClearCandidates();
    for (tagCMPOSINFO *p : {&cur, newest}) {
        if (p == nullptr) continue;
        p->x = p->lShowX = foot.x;
        p->y = p->lShowY = foot.y;
        p->level = p->lShowLevel = foot.z;
        p->stRoadId = p->stNearRoadId = *roadId;
        p->lRoadNo = roadNo;
        p->lSegIdx = seg;
        p->lReverse = reverse;
        SetData(*p, PG_DATA_PROJ_POS, pos);
        SetData(*p, PG_DATA_SEG_AZI, cmCalcRoadAzi(road, seg, reverse));
    }
    g_stPreMatchRoad.stId = *roadId;
    g_stPreMatchRoad.lDir = reverse;
    cmAddHistMatchPos(&cur);
    St().bMoveRequest = 1;
    mmUpdatePreForkRoad(roadId, reverse, 0);
    cmClearGuideRoadId();
    return 0;
}
