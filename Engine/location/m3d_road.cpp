/*
 * Elevated-road data and the geometry on 3D roads (m3d_road.h).
 */
#include "Engine/location/m3d_road.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "dbl_forward.h"

// Keeps a borrowed list of elevated roads and answers questions on it: a road by its id, the roads
// meeting at an end, the distance left to an end. A second group places the car:
// m3dCalcRoadPosByDist walks a point list to a distance, works out position, height and pitch, and
// calls m3dCalcCarAzi, whose smoothed azimuth steers the shown heading and helps decide when a
// refresh is asked. The smoothing lives in file-wide variables, so a result depends on the calls
// before it. m3dInit clears the list and the smoothing, so roads have to be set after it.
tagM3DROADITEM *g_pstMap3DData = nullptr;
int32_t g_nMap3DDataCnt = 0;
tagGPOINT g_stMap3DPoint = {0, 0, 0};

namespace {

/* Junctions: end points closer than this in both x and y meet. */
constexpr int64_t kJunctionUnits = 1;

/* Placement: the shown heading follows within this many degrees, and the
 * number of steps it then still turns before the refresh is asked. */
constexpr int32_t kHoldDegrees = 10;
constexpr int32_t kSettleSteps = 4;
/* A refresh is asked every this many calls without one, on lists whose first
 * segment is longer than kLongFirstSegment. */
constexpr int32_t kRefreshCalls = 30;
constexpr double kLongFirstSegment = 15.0;
/* Pitch: height difference per unit of slope. */
constexpr double kHeightScale = 10.0;
constexpr double kSlopeShare = 0.5;

/* Car azimuth: look-ahead, short segments, turns. */
constexpr int32_t kLookAhead = 20;
constexpr double kShortSegment = 5.0;
// Turn limits are in 1/10,000 degree: 50000 is 5 degrees, 80000 is 8, 100000 is 10 and 300000 is
// 30.
constexpr int32_t kSmallTurn = 50000;
constexpr int32_t kSharpTurn = 80000;
constexpr int32_t kBackOnCourse = 100000;
constexpr double kWalkMetres = 40.0;
constexpr int32_t kWalkTurn = 300000;
/* The reported azimuth moves when S leaves it by more than this. */
constexpr int32_t kReportMove = 50000;
constexpr int32_t kAziPerDegree = 10000;

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

/* Placement smoothing: heading (degrees), countdown, calls without refresh. */
int32_t s_shownHeading = 0;
int32_t s_countdown = 0;
int32_t s_quietCalls = 0;
/* Car azimuth: smoothed (-1 unset) and last reported. */
int32_t s_carAzi = -1;
int32_t s_reportedAzi = 0;

// Only m3dInit calls this. Setting new road data leaves the smoothing as it is, so the heading
// carries over from one list to the next.
void ResetState()
{
    s_shownHeading = 0;
    s_countdown = 0;
    s_quietCalls = 0;
    s_carAzi = -1;
    s_reportedAzi = 0;
}

// Heights are not passed on, so lengths here are measured in plan even on a slope.
double SegLength(const tagGPOINT &a, const tagGPOINT &b) { return cmCalDistanceP2P(a.x, a.y, 0, b.x, b.y); }

int32_t SegAzi(const tagGPOINT &a, const tagGPOINT &b) { return cmCalAziOfLine(a.x, a.y, b.x, b.y); }

// Widens to 64 bits before subtracting, because the difference of two far-apart 32-bit coordinates
// can overflow. Heights are not compared.
bool Near(const tagGPOINT &a, const tagGPOINT &b)
{
    return std::llabs(static_cast<int64_t>(a.x) - b.x) <= kJunctionUnits &&
           std::llabs(static_cast<int64_t>(a.y) - b.y) <= kJunctionUnits;
}

// The shared index check: null for an index outside the list or when no list is set. The pointer
// leads into the caller's array and lasts only as long as that array.
const tagM3DROADITEM *Road(int32_t index)
{
    if (g_pstMap3DData == nullptr || index < 0 || index >= g_nMap3DDataCnt) return nullptr;
    return &g_pstMap3DData[index];
}

// Has to hold before pstPoints[usCount - 1] is read; with a count of 0 that index would be -1.
bool HasPoints(const tagM3DROADITEM &road) { return road.pstPoints != nullptr && road.usCount > 0; }

bool SameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

int32_t AbsTurn(int32_t from, int32_t to) { return std::abs(cmCalAziDiff(from, to)); }

/* Degrees of a heading smoothed in 1/10,000 degree. */
int32_t RotateDegrees(int32_t current, int32_t target)
{
    // The division drops the fraction, so the shown heading moves in whole degrees between calls.
    return cmRotateAzi(current * kAziPerDegree, target * kAziPerDegree) / kAziPerDegree;
}

/* Pitch of segment a-b of length s: positive uphill, 0 when level. */
int32_t Pitch(const tagGPOINT &a, const tagGPOINT &b, double s)
{
    // The negated test also turns away a NaN length, which a plain s <= 0 would let through to the
    // division.
    if (a.z == b.z || !(s > 0.0)) return 0;
    const double drop = static_cast<double>(static_cast<int64_t>(a.z) - b.z);
    // Example: a rise of 200 units over a length of 100 gives 200 / 10 * 0.5 / 100 = 0.1, whose
    // arctangent is 5.7 degrees, returned as 5. Slopes under one degree come out as 0.
    const double slope = drop / kHeightScale * kSlopeShare / s;
    const int32_t degrees = static_cast<int32_t>(std::fabs(std::atan(slope) * kRadToDeg));
    return b.z > a.z ? degrees : -degrees;
}

/* Height r metres along a-b of length s, moved from a's towards b's. */
int32_t HeightAt(const tagGPOINT &a, const tagGPOINT &b, double r, double s)
{
    if (!(r > 0.0) || a.z == b.z || !(s > 0.0)) return a.z;
    const double rise = static_cast<double>(static_cast<int64_t>(b.z) - a.z);
    // Capped at the full height difference, so an r longer than s cannot overshoot b's height.
    // Example: from 100 to 200 with s 50 and r 20, the move is 20 * 100 / 50 = 40 and the height
    // 140.
    const double moved = std::min(std::fabs(r * rise / s), std::fabs(rise));
    const int64_t step = static_cast<int64_t>(moved);
    return static_cast<int32_t>(b.z > a.z ? a.z + step : a.z - step);
}

/* Look-ahead of the car azimuth: the segments from seg with a length. */
struct Ahead {
    // Only the first count entries of azi and len are filled; the rest stay uninitialised.
    int32_t count = 0;
    int32_t azi[kLookAhead];
    double len[kLookAhead];
};

void LookAhead(const tagGPOINT *points, int32_t count, int32_t seg, Ahead *out)
{
    out->count = 0;
    for (int32_t i = seg; i + 1 < count && out->count < kLookAhead; ++i) {
        const double s = SegLength(points[i], points[i + 1]);
        // Repeated points have no direction, so they are skipped and use up none of the kLookAhead
        // places.
        if (!(s > 0.0)) continue;
        out->azi[out->count] = SegAzi(points[i], points[i + 1]);
        out->len[out->count] = s;
        ++out->count;
    }
}

/* The new smoothed azimuth and the one reported this call (step 2). */
void SmoothAzi(const Ahead &a, int32_t count, int32_t *smoothed, int32_t *output)
{
    // Output starts as the old azimuth, so every early return below reports an unchanged heading.
    const int32_t s = *smoothed;
    *output = s;
    if (a.count == 0) return;
    const int32_t t0 = cmCalAziDiff(s, a.azi[0]);
    int32_t target = -1;
    // A segment longer than 5 is trusted for its direction at once; shorter ones may be digitising
    // jitter and have to pass the tests below.
    if (a.len[0] > kShortSegment) {
        target = a.azi[0];
    } else if (std::abs(t0) < kSmallTurn) {
        // On a short segment a turn under 5 degrees is followed only when three turns in a row are
        // positive, as in a steady bend, and the list has more than 4 points. Otherwise the old
        // azimuth is held.
        const bool rising = a.count >= 3 && t0 > 0 && cmCalAziDiff(a.azi[0], a.azi[1]) > 0 &&
                            cmCalAziDiff(a.azi[1], a.azi[2]) > 0;
        target = count > 4 && rising ? a.azi[0] : s;
    } else {
        // A kink: the short segment turns off by more than 8 degrees, but the next one is back
        // within 10 degrees of the old azimuth, so the kink is ignored.
        if (count > 5 && std::abs(t0) > kSharpTurn && a.count >= 2 && AbsTurn(s, a.azi[1]) <= kBackOnCourse) return;
        double walked = 0.0;
        int64_t turned = 0;
        // Adds up signed turns along the road, so opposite bends cancel. If a segment following
        // the first 40 metres of walking is back within 10 degrees of the old azimuth, nothing
        // moves. Past 40 metres, a total turn above 30 degrees counts as a real bend.
        for (int32_t j = 0; j < a.count; ++j) {
            walked += a.len[j];
            turned += j == 0 ? t0 : cmCalAziDiff(a.azi[j - 1], a.azi[j]);
            if (walked <= kWalkMetres) {
                if (j + 1 < a.count && AbsTurn(s, a.azi[j + 1]) <= kBackOnCourse) return;
            } else if (std::llabs(turned) > kWalkTurn) {
                *smoothed = cmRotateAzi(s, a.azi[0]);
                // Here the smoothed azimuth has moved but the output still holds the old one, so
                // the heading shows the move from the next call on.
                return;
            }
        }
        return;
    }
    *smoothed = cmRotateAzi(s, target);
    *output = *smoothed;
}

}  // namespace

void m3dInit(void)
{
    g_pstMap3DData = nullptr;
    g_nMap3DDataCnt = 0;
    g_stMap3DPoint = tagGPOINT{0, 0, 0};
    ResetState();
    // A handle left from an earlier start is released first; overwriting it would leak it.
    if (g_stEnvInfo.p3DHandle != nullptr) {
        dbl_m3dl_Release3DGeoHandle(static_cast<tagM3DGEOHANDLE *>(g_stEnvInfo.p3DHandle));
    }
    g_stEnvInfo.p3DHandle = dbl_m3dl_Create3DGeoHandle();
}

void m3dUnInit(void)
{
    // A repeated call finds the handle null and does nothing. The road list is not touched here.
    if (g_stEnvInfo.p3DHandle == nullptr) return;
    dbl_m3dl_Release3DGeoHandle(static_cast<tagM3DGEOHANDLE *>(g_stEnvInfo.p3DHandle));
    g_stEnvInfo.p3DHandle = nullptr;
}

// Stores the pointer without copying, so the array has to outlive its use here. It is not const
// because m3dGetConnectRoad writes marks into it. A null list or a count of 0 or less clears both
// values together.
void m3dSetRoadData(tagM3DROADITEM *items, int32_t count)
{
    const bool any = items != nullptr && count > 0;
    g_pstMap3DData = any ? items : nullptr;
    g_nMap3DDataCnt = any ? count : 0;
}

int32_t m3dGetRoadCount(void) { return g_pstMap3DData != nullptr ? std::max(g_nMap3DDataCnt, 0) : 0; }

const tagM3DROADITEM *m3dGetRoad(int32_t index) { return Road(index); }

// A linear search in which the first match wins; -1 for a null id or no match.
int32_t m3dSearchIdxByRoadId(const tagGVAEOBJECTID *roadId)
{
    if (roadId == nullptr) return -1;
    for (int32_t i = 0; i < m3dGetRoadCount(); ++i) {
        if (SameId(g_pstMap3DData[i].stKey, *roadId)) return i;
    }
    return -1;
}

int32_t m3dGetConnectRoad(int32_t road, int32_t end, int32_t *indexes, int32_t *kinds, int32_t max)
{
    const tagM3DROADITEM *from = Road(road);
    if (from == nullptr || !HasPoints(*from) || indexes == nullptr || max <= 0) return 0;
    // End 0 means the road's last point, any other value its first.
    const tagGPOINT &junction = end == 0 ? from->pstPoints[from->usCount - 1] : from->pstPoints[0];
    int32_t n = 0;
    for (int32_t i = 0; i < g_nMap3DDataCnt && n < max; ++i) {
        tagM3DROADITEM &other = g_pstMap3DData[i];
        if (i == road || !HasPoints(other)) continue;
        int32_t kind;
        uint8_t keep;
        // The start is tested first, so a road with both ends at the junction is listed once, as
        // meeting at its start.
        if (Near(other.pstPoints[0], junction)) {
            kind = M3D_CONNECT_AT_START;
            keep = M3D_MARK_START_ONLY;
        } else if (Near(other.pstPoints[other.usCount - 1], junction)) {
            kind = M3D_CONNECT_AT_END;
            keep = M3D_MARK_END_ONLY;
        } else {
            continue;
        }
        // A mark that already names the end found here is kept; any other becomes M3D_MARK_ENTERED
        // and then stays so. The marks remain in the caller's array after the call.
        if (other.ucB2 != M3D_MARK_ENTERED && other.ucB2 != keep) other.ucB2 = M3D_MARK_ENTERED;
        indexes[n] = i;
        if (kinds != nullptr) kinds[n] = kind;
        ++n;
    }
    return n;
}

double m3dCalcDistToRoadEnd(int32_t road, int32_t seg, int32_t direction, const tagGPOINT *p)
{
    const tagM3DROADITEM *item = Road(road);
    if (item == nullptr || item->pstPoints == nullptr || p == nullptr || seg < 0 || seg + 1 >= item->usCount) {
        return 0.0;
    }
    const tagGPOINT *pts = item->pstPoints;
    const int32_t count = item->usCount;
    // The straight distance from the segment's start to p, which is taken to lie on the segment.
    // With segments of 10, 20 and 30, seg 1 and d 5, direction 0 gives 15 + 30 = 45 and the other
    // direction 5 + 10 = 15.
    const double d = SegLength(pts[seg], *p);
    if (direction == 0) {
        double total = SegLength(pts[seg], pts[seg + 1]) - d;
        for (int32_t i = seg + 1; i + 1 < count; ++i) total += SegLength(pts[i], pts[i + 1]);
        return total;
    }
    double total = d;
    for (int32_t i = 0; i < seg; ++i) total += SegLength(pts[i], pts[i + 1]);
    return total;
}

int32_t m3dCalcCarAzi(const tagGPOINT *points, int32_t count, int32_t seg, int32_t *heading)
{
    int32_t output = s_carAzi;
    const bool valid = points != nullptr && seg >= 0 && seg + 1 < count;
    if (valid) {
        // With no azimuth yet, or a list of a single segment, there is nothing to smooth and the
        // segment's azimuth is taken directly.
        if (s_carAzi < 0 || count <= 2) {
            // The first non-empty segment from seg (the segment itself when it has a length).
            Ahead a;
            LookAhead(points, count, seg, &a);
            if (a.count > 0) s_carAzi = a.azi[0];
            output = s_carAzi;
        } else {
            Ahead a;
            LookAhead(points, count, seg, &a);
            SmoothAzi(a, count, &s_carAzi, &output);
        }
    }
    // An azimuth still unset is given out as heading 0.
    if (heading != nullptr) *heading = output < 0 ? 0 : output / kAziPerDegree;
    if (points == nullptr || count < 2 || s_carAzi < 0) return 0;
    if (!(SegLength(points[0], points[1]) > kLongFirstSegment)) return 0;
    // Compares with the last reported azimuth, not the last call's, so slow drift adds up until it
    // passes 5 degrees. From 0, steps to 30000 and then 60000 return 0 and then 1.
    if (AbsTurn(s_reportedAzi, s_carAzi) <= kReportMove) return 0;
    s_reportedAzi = s_carAzi;
    return 1;
}

int32_t m3dCalcRoadPosByDist(const tagGPOINT *points, int32_t count, double distance, tagGPOINT *pos,
                             int32_t *pitch, int32_t *heading, int32_t *changed)
{
    int32_t pitchOut = 0;
    int32_t headingOut = s_shownHeading;
    int32_t changedOut = 0;
    int32_t result = -1;
    if (points != nullptr && pos != nullptr && count >= 1) {
        double run = 0.0;
        int32_t lastSeg = -1;
        for (int32_t i = 0; i + 1 < count && result < 0; ++i) {
            const tagGPOINT &a = points[i];
            const tagGPOINT &b = points[i + 1];
            const double s = SegLength(a, b);
            if (!(s > 0.0)) continue;
            lastSeg = i;
            // A distance exactly at a segment's end belongs to the next segment. Written negated,
            // a NaN distance passes every segment and ends at the last point.
            if (!(run + s > distance)) {
                run += s;
                continue;
            }
            const double r = distance - run;
            tagCMPOINTF at{};
            cmCalPointOnLineEx(&a, &b, r, &at);
            const int32_t x = static_cast<int32_t>(at.x);
            const int32_t y = static_cast<int32_t>(at.y);
            // On an end point the whole point is copied, so its own height is used without
            // interpolation.
            if (x == a.x && y == a.y) {
                *pos = a;
            } else if (x == b.x && y == b.y) {
                *pos = b;
            } else {
                *pos = tagGPOINT{x, y, HeightAt(a, b, r, s)};
            }
            int32_t target = 0;
            changedOut = m3dCalcCarAzi(points, count, i, &target);
            // Within 10 degrees the heading rests, except that after a larger turn it goes on
            // turning for kSettleSteps calls. The countdown runs 4, 3, 2, 1, and the call that
            // finds 1 asks for the refresh.
            if (AbsTurn(s_shownHeading * kAziPerDegree, target * kAziPerDegree) <= kHoldDegrees * kAziPerDegree &&
                changedOut == 0) {
                if (s_countdown != 0) {
                    s_shownHeading = RotateDegrees(s_shownHeading, target);
                    if (s_countdown == 1) changedOut = 1;
                    --s_countdown;
                }
            } else {
                s_shownHeading = RotateDegrees(s_shownHeading, target);
                s_countdown = kSettleSteps;
            }
            headingOut = s_shownHeading;
            pitchOut = Pitch(a, b, s);
            result = i;
        }
        if (result < 0) {
            // Past the end (or no segment with a length): the last point.
            *pos = points[count - 1];
            // Past the end the heading comes straight from the last segment with a length; the
            // smoothed heading is neither used nor changed.
            if (lastSeg >= 0) {
                const tagGPOINT &a = points[lastSeg];
                const tagGPOINT &b = points[lastSeg + 1];
                headingOut = SegAzi(a, b) / kAziPerDegree;
                pitchOut = Pitch(a, b, SegLength(a, b));
            }
            // This is the last point's index, one more than the largest segment index, so a caller
            // can tell the end from a place on the road.
            result = count - 1;
        }
        if (changedOut == 0) {
            // The count restarts at 30 even when the list is too short to ask for a refresh.
            if (++s_quietCalls >= kRefreshCalls) {
                s_quietCalls = 0;
                if (count > 2 && SegLength(points[0], points[1]) > kLongFirstSegment) changedOut = 1;
            }
        } else {
            s_quietCalls = 0;
        }
        // Brings negative values and 360 into 0 to 359: -10 becomes 350.
        headingOut = ((headingOut % 360) + 360) % 360;
    }
    if (pitch != nullptr) *pitch = pitchOut;
    if (heading != nullptr) *heading = headingOut;
    if (changed != nullptr) *changed = changedOut;
    return result;
}

int32_t m3dGetRoadsOf2DRoad(const tagGVAEOBJECTID *road, int32_t *indexes, int32_t max)
{
    (void)road;
    (void)indexes;
    (void)max;
    return 0;
}
