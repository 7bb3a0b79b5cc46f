/*
 * Positioning geometry (cm_geo.h): distances on the sphere, points on lines,
 * projections, headings of lines and road segments, heading arithmetic with
 * hysteresis and the relative position of a point seen from the car.
 *
 * Called by every module of the positioning kernel; calls the engine's maths
 * primitives only. Coordinate differences are formed in 64 bits (exact in a
 * double) and cross products in 128 bits, so neither wraps for any input.
 * Results that leave the coordinate range (a foot far out on an infinite line,
 * an extension past the pole) are clamped to it.
 */
#include "Engine/location/cm_geo.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/frame/base/gnumeric.h"

double g_fLngPerLat[CM_LNGPERLAT_COUNT];
/* g_stRoadData is the road data around the car (cm_roaddata.cpp). */

namespace {

/* Radians per coordinate unit (1e-6 degree) and the sphere's radius: the
 * distance model of the whole kernel. */
constexpr double kRadPerUnit = 1.745329e-8;
constexpr double kEarthRadius = 6371000.0;
/* Below this latitude difference (radians) the rhumb line's stretch factor is
 * the cosine of the start latitude (the logarithm would be 0 / 0). */
constexpr double kFlatDeltaPhi = 1e-7;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 180.0 / kPi;
/* Headings are 1/10,000 degree. */
constexpr double kAziPerDeg = 10000.0;

constexpr int32_t kMaxLatitude = 90000000;
/* A scale this small means no table: the heading is then 0. */
constexpr double kMinScale = 1e-7;

/* cmRotateAzi: gaps above which the step grows, and the steps. */
constexpr int64_t kRotateQuarterAbove = 300000; /* 30 degrees: a quarter of the gap */
constexpr int64_t kRotate4Above = 200000;
constexpr int64_t kRotate3Above = 100000;
constexpr int64_t kRotateStep4 = 40000;
constexpr int64_t kRotateStep3 = 30000;
constexpr int64_t kRotateStep2 = 20000;

/* The shown heading stays put while within 2 degrees of the heading followed. */
constexpr int64_t kShowDeadBand = 19999;
/* The GPS step is rate x change / 1,000. */
constexpr int64_t kGpsRateScale = 1000;

/* Sectors by n / 22.5 degrees, n = bearing - heading + 90 degrees. */
constexpr int32_t kSectorStep = 225000;
const int32_t kSectorOf[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0};

/* cmCalcProjPointRejust: search box and slope scale. */
constexpr int32_t kRejustSteep = 5;
constexpr int32_t kRejustAcross = 2;
constexpr int kSlopeBits = 30;

/* Shown-heading state: the turn modes and the GPS heading's last change. */
struct ShowState {
    int32_t turning = 0;
};
ShowState s_show;
ShowState s_gpsShow;
bool s_gpsHaveB = false;
int32_t s_gpsLastB = 0;
int32_t s_gpsLastChange = 0;

int32_t clampInt32(double v)
{
    if (!(v >= static_cast<double>(INT32_MIN))) {  // also NaN
        return v > 0 ? INT32_MAX : INT32_MIN;
    }
    if (v > static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// std::round (halves away from zero), clamped to 32 bits. Where the result
// lies inside the 32-bit range, as coordinates do, the whole part is cut
// off without the C library: it and the fraction left are exact, so the
// result is the same.
inline int32_t roundInt32(double v)
{
    if (v > -2147483648.0 && v < 2147483647.0) {
        int32_t whole = static_cast<int32_t>(v);
        const double fraction = v - static_cast<double>(whole);
        if (fraction >= 0.5) {
            ++whole;
        } else if (fraction <= -0.5) {
            --whole;
        }
        return whole;
    }
    return clampInt32(std::round(v));
}

double clampLatitude(double y)
{
    if (y > kMaxLatitude) {
        return kMaxLatitude;
    }
    if (y < -kMaxLatitude) {
        return -kMaxLatitude;
    }
    return y;
}

/* tan(phi / 2 + pi / 4), the latitude term of the Mercator stretch. Callers
 * measure many distances from one point (the candidate searches from the
 * car), mostly to the ends of road segments, whose latitudes come back from
 * fix to fix: the values are kept in a table of kTanMemo latitudes, one
 * place per latitude by its bits, a new latitude replacing the one there. */
constexpr int kTanMemoBits = 12;
constexpr size_t kTanMemo = size_t{1} << kTanMemoBits;
double mercatorTan(double phi)
{
    struct Memo {
        double phi[kTanMemo];
        double value[kTanMemo];
        bool used[kTanMemo];
    };
    thread_local Memo memo{};
    uint64_t bits = 0;
    std::memcpy(&bits, &phi, sizeof(bits));
    const size_t at = static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kTanMemoBits));
    if (memo.used[at] && memo.phi[at] == phi) {
        return memo.value[at];
    }
    const double value = Gtan(phi / 2 + kPi / 4);
    memo.phi[at] = phi;
    memo.value[at] = value;
    memo.used[at] = true;
    return value;
}

/* Rhumb-line distance in metres between two points given in units (doubles,
 * so feet of projections need no rounding before they are measured). The
 * last answer is kept with its question: a point beyond the shared end of
 * two segments of a line is measured to that end for both. */
double rhumbDistance(double x1, double y1, double x2, double y2)
{
    if (x1 == x2 && y1 == y2) {
        return 0.0;
    }
    struct Last {
        double x1, y1, x2, y2;
        double distance;
        bool known;
    };
    thread_local Last last{};
    if (last.known && last.x1 == x1 && last.y1 == y1 && last.x2 == x2 && last.y2 == y2) {
        return last.distance;
    }
    const double phi1 = clampLatitude(y1) * kRadPerUnit;
    const double phi2 = clampLatitude(y2) * kRadPerUnit;
    const double dPhi = phi2 - phi1;
    const double dLambda = (x2 - x1) * kRadPerUnit;
    double q = 0.0;
    if (Gfabs(dPhi) < kFlatDeltaPhi) {
        // The cosine of the first point's latitude, kept for the next
        // question from the same point.
        struct Cosine {
            double phi;
            double value;
            bool known;
        };
        thread_local Cosine cosine{};
        if (!cosine.known || !(cosine.phi == phi1)) {
            cosine = Cosine{phi1, Gcos(phi1), true};
        }
        q = cosine.value;
    } else if (dLambda != 0.0) {
        // Stretch of the Mercator latitude; only needed when there is an
        // east-west part (due north or south it would be multiplied by 0).
        q = dPhi / Glog(mercatorTan(phi2) / mercatorTan(phi1));
    }
    const double distance = Gsqrt(dPhi * dPhi + q * q * dLambda * dLambda) * kEarthRadius;
    last = Last{x1, y1, x2, y2, distance, true};
    return distance;
}

double pointDistance(const tagGPOINT &a, const tagGPOINT &b)
{
    return rhumbDistance(a.x, a.y, b.x, b.y);
}

/* Parameter of the foot of p on the line a-b (0 at a, 1 at b), in raw
 * coordinates; false when a = b. */
bool footParameter(const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b, double *t)
{
    const double abx = static_cast<double>(static_cast<int64_t>(b.x) - a.x);
    const double aby = static_cast<double>(static_cast<int64_t>(b.y) - a.y);
    const double apx = static_cast<double>(static_cast<int64_t>(p.x) - a.x);
    const double apy = static_cast<double>(static_cast<int64_t>(p.y) - a.y);
    const double len2 = abx * abx + aby * aby;
    if (len2 == 0.0) {
        return false;
    }
    *t = (apx * abx + apy * aby) / len2;
    return true;
}

void pointAt(const tagGPOINT &a, const tagGPOINT &b, double t, double *x, double *y)
{
    *x = a.x + t * static_cast<double>(static_cast<int64_t>(b.x) - a.x);
    *y = a.y + t * static_cast<double>(static_cast<int64_t>(b.y) - a.y);
}

int64_t regulate64(int64_t azi)
{
    int64_t v = azi % CM_AZI_FULL;
    return v < 0 ? v + CM_AZI_FULL : v;
}

int64_t diff64(int64_t a, int64_t b)
{
    int64_t d = regulate64(b) - regulate64(a);
    if (d > CM_AZI_HALF) {
        d -= CM_AZI_FULL;
    } else if (d <= -CM_AZI_HALF) {
        d += CM_AZI_FULL;
    }
    return d;
}

/* The heading the shown heading follows: b while in the turn mode, else a.
 * The mode starts when b leaves a by more than enter and ends when it comes
 * back within leave. */
int32_t followedAzi(ShowState &state, int32_t a, int32_t b, int32_t enter, int32_t leave)
{
    const int64_t gap = std::llabs(diff64(a, b));
    if (state.turning == 0) {
        if (gap > enter) {
            state.turning = 1;
            return b;
        }
        return a;
    }
    if (gap < leave) {
        state.turning = 0;
        return a;
    }
    return b;
}

int32_t moveShown(int32_t n, int32_t target, int64_t maxStep)
{
    const int64_t d = diff64(n, target);
    int64_t shown = n;
    if (std::llabs(d) > kShowDeadBand) {
        const int64_t step = maxStep > 0 ? maxStep : 0;
        if (std::llabs(d) <= step) {
            shown = target;
        } else {
            shown += d > 0 ? step : -step;
        }
    }
    return static_cast<int32_t>(regulate64(shown));
}

/* The road data entry road with at least one segment, or null. */
const tagGAREALINE *roadLine(int32_t road)
{
    if (road < 0 || g_stRoadData.pBuffer == nullptr || static_cast<uint32_t>(road) >= g_stRoadData.unCount) {
        return nullptr;
    }
    if ((static_cast<size_t>(road) + 1) * sizeof(tagGAREALINE) > g_stRoadData.unSize) {
        return nullptr;
    }
    const tagGAREALINE *line = static_cast<const tagGAREALINE *>(g_stRoadData.pBuffer) + road;
    if (line->pstPoints == nullptr || line->unCount < 2) {
        return nullptr;
    }
    return line;
}

int32_t pointCount(const tagGAREALINE *line)
{
    return line->unCount > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(line->unCount);
}

/* The road line when seg is one of its segments, else null. */
const tagGAREALINE *roadSegment(int32_t road, int32_t seg)
{
    const tagGAREALINE *line = roadLine(road);
    if (line == nullptr || seg < 0 || seg > pointCount(line) - 2) {
        return nullptr;
    }
    return line;
}

/* Slope other / steep scaled by 2^30; false when steep is 0. */
bool slope(int64_t steep, int64_t other, __int128 *out)
{
    if (steep == 0) {
        return false;
    }
    *out = (static_cast<__int128>(other) * (static_cast<__int128>(1) << kSlopeBits)) / steep;
    return true;
}

__int128 abs128(__int128 v) { return v < 0 ? -v : v; }

__int128 cross128(const tagGPOINT &o, const tagGPOINT &a, const tagGPOINT &b)
{
    const __int128 ax = static_cast<int64_t>(a.x) - o.x;
    const __int128 ay = static_cast<int64_t>(a.y) - o.y;
    const __int128 bx = static_cast<int64_t>(b.x) - o.x;
    const __int128 by = static_cast<int64_t>(b.y) - o.y;
    return ax * by - ay * bx;
}

[[maybe_unused]] const bool s_tableFilled = (cmInitLngPerLat(), true);

}  // namespace

/* ---- Scale table -------------------------------------------------------- */

void cmInitLngPerLat(void)
{
    for (int32_t i = 0; i < CM_LNGPERLAT_COUNT; ++i) {
        const int32_t y = i * CM_LNGPERLAT_STEP;
        const double eastWest = std::trunc(cmCalDistanceP2P(0, y, 0, CM_LNGPERLAT_SPAN, y));
        // The north-south span is measured northwards, or southwards where
        // that would pass the pole (the rhumb line's north-south length does
        // not depend on the latitude).
        const double northSouth = y <= kMaxLatitude - CM_LNGPERLAT_SPAN
                                      ? std::trunc(cmCalDistanceP2P(0, y, 0, 0, y + CM_LNGPERLAT_SPAN))
                                      : std::trunc(cmCalDistanceP2P(0, y - CM_LNGPERLAT_SPAN, 0, 0, y));
        g_fLngPerLat[i] = eastWest / northSouth;
    }
    s_show = ShowState{};
    s_gpsShow = ShowState{};
    s_gpsHaveB = false;
    s_gpsLastB = 0;
    s_gpsLastChange = 0;
}

double cmGetLngPerLat(int32_t y)
{
    const int64_t absY = std::llabs(static_cast<int64_t>(y));
    if (absY > CM_LNGPERLAT_MAX_Y) {
        return 1.0;
    }
    return g_fLngPerLat[absY / CM_LNGPERLAT_STEP];
}

/* ---- Heading arithmetic ------------------------------------------------- */

int32_t cmRegulateAzi(int32_t azi) { return static_cast<int32_t>(regulate64(azi)); }


int32_t cmCalcAziTurn(int32_t a, int32_t b)
{
    const int64_t d = diff64(a, b);
    if (d == 0) {
        return 0;
    }
    return d > 0 ? -1 : 1;
}

int32_t cmRotateAzi(int32_t current, int32_t target)
{
    const int64_t d = diff64(current, target);
    const int64_t gap = std::llabs(d);
    int64_t step = kRotateStep2;
    if (gap > kRotateQuarterAbove) {
        step = gap / 4;
    } else if (gap > kRotate4Above) {
        step = kRotateStep4;
    } else if (gap > kRotate3Above) {
        step = kRotateStep3;
    }
    if (gap >= step) {
        return static_cast<int32_t>(regulate64(static_cast<int64_t>(current) + (d > 0 ? step : -step)));
    }
    return cmRegulateAzi(target);
}

int32_t cmCalShowAzi(int32_t a, int32_t b, int32_t n, int32_t enter, int32_t leave, int32_t maxStep)
{
    const int32_t target = followedAzi(s_show, a, b, enter, leave);
    return moveShown(n, target, maxStep);
}

int32_t cmCalGpsShowAzi(int32_t a, int32_t b, int32_t n, int32_t enter, int32_t leave, int32_t rate,
                        int32_t *step)
{
    const int32_t heading = cmRegulateAzi(b);
    if (!s_gpsHaveB) {
        s_gpsHaveB = true;
        s_gpsLastB = heading;
        s_gpsLastChange = 0;
    } else if (heading != s_gpsLastB) {
        s_gpsLastChange = cmCalAziDiff(s_gpsLastB, heading);
        s_gpsLastB = heading;
    }
    const int64_t moved = std::llabs(static_cast<int64_t>(rate) * s_gpsLastChange) / kGpsRateScale;
    const int32_t maxStep = moved > INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
    if (step != nullptr) {
        *step = maxStep;
    }
    const int32_t target = followedAzi(s_gpsShow, a, heading, enter, leave);
    return moveShown(n, target, maxStep);
}

/* ---- Distances ---------------------------------------------------------- */

double cmCalDistanceP2P(int32_t x1, int32_t y1, int32_t level, int32_t x2, int32_t y2)
{
    (void)level;
    return rhumbDistance(x1, y1, x2, y2);
}

double cmCalDistanceP2L(const tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b, int32_t flag)
{
    if (p == nullptr || a == nullptr || b == nullptr) {
        return -1.0;
    }
    double t = 0.0;
    if (!footParameter(*p, *a, *b, &t)) {
        return pointDistance(*p, *a);
    }
    if (flag == 0) {
        if (t <= 0.0) {
            return pointDistance(*p, *a);
        }
        if (t > 1.0) {
            return pointDistance(*p, *b);
        }
    }
    double fx = 0.0;
    double fy = 0.0;
    pointAt(*a, *b, t, &fx, &fy);
    return rhumbDistance(p->x, p->y, fx, fy);
}

double cmCalDistanceLine(const tagGPOINT *points, int32_t count)
{
    if (points == nullptr) {
        return 0.0;
    }
    double sum = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        sum += pointDistance(points[i - 1], points[i]);
    }
    return sum;
}

/* ---- Points on lines ---------------------------------------------------- */

double cmCalPointOnLine(const tagGPOINT *a, const tagGPOINT *b, double d, tagGPOINT *out)
{
    if (a == nullptr || b == nullptr || out == nullptr) {
        return -1.0;
    }
    const double len = pointDistance(*a, *b);
    if (!(d > 0.0)) {
        *out = *a;
        return 0.0;
    }
    if (d > len) {
        *out = *b;
        return len;
    }
    // The offset is truncated (not the coordinate), so the point never passes
    // d metres whichever the signs of the coordinates.
    const double share = d / len;
    const tagGPOINT from = *a;
    out->x = clampInt32(from.x + std::trunc(share * static_cast<double>(static_cast<int64_t>(b->x) - from.x)));
    out->y = clampInt32(from.y + std::trunc(share * static_cast<double>(static_cast<int64_t>(b->y) - from.y)));
    out->z = from.z;
    return d;
}

double cmCalPointOnLineEx(const tagGPOINT *a, const tagGPOINT *b, double d, tagCMPOINTF *out)
{
    if (a == nullptr || b == nullptr || out == nullptr) {
        return -1.0;
    }
    const double len = pointDistance(*a, *b);
    if (!(d > 0.0)) {
        out->x = a->x;
        out->y = a->y;
        return 0.0;
    }
    if (d > len) {
        out->x = b->x;
        out->y = b->y;
        return len;
    }
    pointAt(*a, *b, d / len, &out->x, &out->y);
    return d;
}

void cmCalExtensionPoint(int32_t x, int32_t y, int32_t level, double d, int32_t azi, tagGPOINT *out)
{
    if (out == nullptr) {
        return;
    }
    const double h = static_cast<double>(cmRegulateAzi(azi)) / kAziPerDeg / kDegPerRad;
    const double east = d * Gcos(h);
    const double north = d * Gsin(h);
    // Metres to units on the same sphere as cmCalDistanceP2P, so that the
    // point lies d metres away by that measure.
    const double dy = north / kEarthRadius / kRadPerUnit;
    const double c = Gcos(clampLatitude(y) * kRadPerUnit);
    const double dx = c > kMinScale ? east / (kEarthRadius * c) / kRadPerUnit : 0.0;
    out->x = roundInt32(x + dx);
    out->y = roundInt32(clampLatitude(y + dy));
    out->z = level;
}

int32_t cmCalProjLine(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b)
{
    if (p == nullptr || a == nullptr || b == nullptr) {
        return -1;
    }
    double t = 0.0;
    if (!footParameter(*p, *a, *b, &t)) {
        p->x = a->x;
        p->y = a->y;
        return -1;
    }
    double fx = 0.0;
    double fy = 0.0;
    pointAt(*a, *b, t, &fx, &fy);
    p->x = roundInt32(fx);
    p->y = roundInt32(fy);
    if (t < 0.0) {
        return -1;
    }
    return t > 1.0 ? 1 : 0;
}

double cmCalMinDistance(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b)
{
    if (p == nullptr || a == nullptr || b == nullptr) {
        return -1.0;
    }
    double t = 0.0;
    int32_t fx = a->x;
    int32_t fy = a->y;
    if (footParameter(*p, *a, *b, &t) && t > 0.0) {
        if (t > 1.0) {
            fx = b->x;
            fy = b->y;
        } else {
            double x = 0.0;
            double y = 0.0;
            pointAt(*a, *b, t, &x, &y);
            fx = roundInt32(x);
            fy = roundInt32(y);
        }
    }
    const double d = rhumbDistance(p->x, p->y, fx, fy);
    p->x = fx;
    p->y = fy;
    return d;
}

void cmCalcProjPointRejust(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b)
{
    if (p == nullptr || a == nullptr || b == nullptr) {
        return;
    }
    if (p->x == a->x || p->x == b->x || p->y == a->y || p->y == b->y) {
        return;
    }
    const int64_t dx = static_cast<int64_t>(b->x) - a->x;
    const int64_t dy = static_cast<int64_t>(b->y) - a->y;
    const bool steepY = std::llabs(dy) >= std::llabs(dx);
    // Coordinates along the steep axis (s) and across it (o).
    const int64_t as = steepY ? a->y : a->x;
    const int64_t ao = steepY ? a->x : a->y;
    const int64_t bs = steepY ? b->y : b->x;
    const int64_t bo = steepY ? b->x : b->y;
    const int64_t ps = steepY ? p->y : p->x;
    const int64_t po = steepY ? p->x : p->y;
    __int128 want = 0;
    if (!slope(bs - as, bo - ao, &want)) {
        return;
    }
    // Candidates stay strictly between the ends along the steep axis, on the
    // side of each end the point is on.
    const bool aBelow = ps > as;
    const bool bBelow = ps > bs;
    bool found = false;
    __int128 bestCost = 0;
    int64_t bestMove = 0;
    int64_t bestS = ps;
    int64_t bestO = po;
    for (int64_t ds = -kRejustSteep; ds <= kRejustSteep; ++ds) {
        for (int64_t dq = -kRejustAcross; dq <= kRejustAcross; ++dq) {
            const int64_t qs = ps + ds;
            const int64_t qo = po + dq;
            if ((qs > as) != aBelow || (qs > bs) != bBelow || qs == as || qs == bs) {
                continue;
            }
            __int128 fromA = 0;
            __int128 toB = 0;
            if (!slope(qs - as, qo - ao, &fromA) || !slope(bs - qs, bo - qo, &toB)) {
                continue;
            }
            const __int128 cost = abs128(fromA - want) + abs128(toB - want);
            const int64_t move = std::llabs(ds) + std::llabs(dq);
            if (!found || cost < bestCost || (cost == bestCost && move < bestMove)) {
                found = true;
                bestCost = cost;
                bestMove = move;
                bestS = qs;
                bestO = qo;
            }
        }
    }
    if (!found) {
        return;
    }
    const int64_t nx = steepY ? bestO : bestS;
    const int64_t ny = steepY ? bestS : bestO;
    p->x = clampInt32(static_cast<double>(nx));
    p->y = clampInt32(static_cast<double>(ny));
}

double cmCalDP(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

double cmCalCP(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

int32_t cmTestCross(const tagGPOINT *p1, const tagGPOINT *p2, const tagGPOINT *p3, const tagGPOINT *p4)
{
    if (p1 == nullptr || p2 == nullptr || p3 == nullptr || p4 == nullptr) {
        return 0;
    }
    const __int128 c3 = cross128(*p1, *p2, *p3);
    const __int128 c4 = cross128(*p1, *p2, *p4);
    if ((c3 > 0 && c4 > 0) || (c3 < 0 && c4 < 0) || (c3 == 0 && c4 == 0)) {
        return 0;
    }
    return 1;
}

/* ---- Headings of lines and roads ---------------------------------------- */

int32_t cmCalAziOfLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const double r = cmGetLngPerLat(y1);
    if (Gfabs(r) <= kMinScale) {
        return 0;
    }
    if (x1 == x2) {
        return y2 >= y1 ? CM_AZI_QUARTER : 3 * CM_AZI_QUARTER;
    }
    const double dx = static_cast<double>(static_cast<int64_t>(x2) - x1);
    const double dy = static_cast<double>(static_cast<int64_t>(y2) - y1);
    double deg = Gatan(dy / (dx * r)) * kDegPerRad;
    if (dx < 1.0) {
        deg += 180.0;
    } else if (deg < 0.0) {
        deg += 360.0;
    }
    // A heading a hair below 360 degrees may round up to a full turn.
    return cmRegulateAzi(static_cast<int32_t>(deg * kAziPerDeg));
}

int32_t cmCalcRoadAzi(int32_t road, int32_t seg, int32_t backward)
{
    const tagGAREALINE *line = roadSegment(road, seg);
    if (line == nullptr) {
        return -1;
    }
    const tagGPOINT &first = line->pstPoints[seg];
    const tagGPOINT &second = line->pstPoints[seg + 1];
    return backward != 0 ? cmCalAziOfLine(second.x, second.y, first.x, first.y)
                         : cmCalAziOfLine(first.x, first.y, second.x, second.y);
}

double cmCalcDistToRoadEnd(int32_t road, int32_t seg, int32_t backward, const tagGPOINT *p)
{
    const tagGAREALINE *line = roadSegment(road, seg);
    if (line == nullptr || p == nullptr) {
        return -1.0;
    }
    const tagGPOINT *pts = line->pstPoints;
    if (backward != 0) {
        return pointDistance(*p, pts[seg]) + cmCalDistanceLine(pts, seg + 1);
    }
    return pointDistance(*p, pts[seg + 1]) + cmCalDistanceLine(pts + seg + 1, pointCount(line) - seg - 1);
}

double cmCalcDistToSegEnd(int32_t road, int32_t seg, int32_t backward, const tagGPOINT *p)
{
    const tagGAREALINE *line = roadSegment(road, seg);
    if (line == nullptr || p == nullptr) {
        return -1.0;
    }
    return pointDistance(*p, line->pstPoints[backward != 0 ? seg : seg + 1]);
}

double cmCalcNextPos(int32_t road, int32_t *seg, tagGPOINT *p, double d, int32_t backward)
{
    if (seg == nullptr || p == nullptr) {
        return -1.0;
    }
    const tagGAREALINE *line = roadSegment(road, *seg);
    if (line == nullptr) {
        return -1.0;
    }
    const int32_t last = pointCount(line) - 2;
    double left = d;
    double moved = 0.0;
    while (left > 0.0) {
        const tagGPOINT &target = line->pstPoints[backward != 0 ? *seg : *seg + 1];
        const double toTarget = pointDistance(*p, target);
        if (left <= toTarget) {
            tagGPOINT next;
            cmCalPointOnLine(p, &target, left, &next);
            *p = next;
            moved += left;
            break;
        }
        *p = target;
        moved += toTarget;
        left -= toTarget;
        if (backward != 0 ? *seg == 0 : *seg == last) {
            break;  // the road's end
        }
        *seg += backward != 0 ? -1 : 1;
    }
    return moved;
}

/* ---- Relative position -------------------------------------------------- */

namespace {

/* n = bearing - heading + 90 degrees in 0 ... 360: 0 straight right. */
int64_t relativeAngle(int32_t x1, int32_t y1, int32_t azi, int32_t x2, int32_t y2)
{
    const int64_t bearing = cmCalAziOfLine(x1, y1, x2, y2);
    return regulate64(bearing - regulate64(azi) + CM_AZI_QUARTER);
}

}  // namespace

int32_t cmCalcRelativePosition(int32_t x1, int32_t y1, int32_t azi, int32_t x2, int32_t y2)
{
    return kSectorOf[relativeAngle(x1, y1, azi, x2, y2) / kSectorStep];
}

int32_t cmCheckRelative4P(int32_t sector, int32_t reverse)
{
    static const int32_t kForward[8] = {1, 1, -1, 0, 0, 0, -1, 1};
    static const int32_t kReverse[8] = {-1, 0, 0, 0, -1, 1, 1, 1};
    if (sector < 0 || sector > 7) {
        return -1;
    }
    return reverse != 0 ? kReverse[sector] : kForward[sector];
}

double cmCalcRelativeDist(int32_t x1, int32_t y1, int32_t level, int32_t azi, int32_t x2, int32_t y2)
{
    const double d = cmCalDistanceP2P(x1, y1, level, x2, y2);
    if (d == 0.0) {
        return 0.0;
    }
    // Fold n into 0 ... 90 degrees: the angle between the line to the point
    // and the car's right-left axis.
    int64_t folded = relativeAngle(x1, y1, azi, x2, y2) % CM_AZI_HALF;
    if (folded > CM_AZI_QUARTER) {
        folded = CM_AZI_HALF - folded;
    }
    if (folded == CM_AZI_QUARTER) {
        return 0.0;  // straight ahead or behind
    }
    if (folded == 0) {
        return d;  // straight right or left
    }
    return d * Gcos(static_cast<double>(folded) / kAziPerDeg / kDegPerRad);
}
