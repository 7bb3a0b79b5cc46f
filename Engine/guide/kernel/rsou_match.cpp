// Driving-state tracking, the matching half (rsou.h): finds the car on the
// guided route (a local search over the current road and the next one or
// two, then a wide search over the 100-road blocks that overlap a square
// around the car), keeps the deviation level and the search-radius table that
// make a recalculation due, counts full ticks on a parallel road, runs the
// deviation check for the middle layer, starts the tracking state on a route,
// collects branch roads before a recalculation and warns of over-speed.
//
// Called by the kernel's position tick and route start (guide.cpp). Reads the
// module records of guide_types.h and the route's extended table
// (guidepro.h); calls the per-tick prompt entry (rsx_sound.h) at the route
// start and the junction view (routemap.h) to close it.
#include "Engine/guide/kernel/rsou.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou_index.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
using navi::rsou::closeZoom;
using navi::rsou::entryOf;
using navi::rsou::roadOf;
using navi::rsou::zoomOpen;

// Radius entry set after a miss farther than the far distance (metres).
constexpr int32_t kFarMissRadius = 100;
// Remaining route length below which no branch roads are collected.
constexpr int32_t kBranchMinRemaining = 5001;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// One scan's outcome: the best foot-inside score with its result, and the
// best vertex score with its road and segment.
struct Search {
    int32_t best = RSOU_NO_SCORE;
    tagVMMATCHRESULT foot = {-1, -1, 0, 0, 0, RSOU_NO_SCORE};
    int32_t vertexBest = RSOU_NO_SCORE;
    int32_t vertexRoad = -1;
    int32_t vertexSeg = -1;
    bool footFound = false;
    int32_t wideLimit = -1;     // the wide-search distance once the wide search runs
    int32_t footCap = RSOU_NO_SCORE;    // feet scoring above this never matter (footBound)
};

// The highest foot score that can still change the outcome. A foot is taken
// below the local acceptance or within the wide-search distance; when no
// foot is within it, the vertex decides and no foot's score is read. So a
// foot above both never matters, and is neither scored nor kept.
int32_t footBound(const Search &s)
{
    return s.best < s.footCap ? s.best : s.footCap;
}

// The highest vertex score that can still change the outcome, whatever the
// order the segments come in. In the local search a foot scoring below the
// local acceptance is taken and no vertex matters; otherwise every vertex
// may (a near one is taken, a far one decides a miss). In the wide search,
// once the best foot is within the wide-search distance, a vertex is taken
// only with a score below both the local acceptance and the best foot.
int32_t vertexBound(const Search &s)
{
    if (s.wideLimit < 0) return s.best < RSOU_LOCAL_ACCEPT ? -1 : s.vertexBest;
    if (s.best > s.wideLimit) return s.vertexBest;
    int32_t bound = s.best - 1 < RSOU_LOCAL_ACCEPT - 1 ? s.best - 1 : RSOU_LOCAL_ACCEPT - 1;
    if (s.vertexBest < bound) bound = s.vertexBest;
    return bound;
}

// Metres per millionth of a degree of latitude (at least the engine's
// distance per unit, which uses an earth radius of 6,371 km).
constexpr double kMetresPerUnitY = 0.111195;
constexpr double kEarthMetres = 6371000.0;

// A car heading (degrees counter-clockwise from east) ready for the angle
// classes: the course in 0-360 and its unit vector; no course when the
// heading is not a number.
struct Heading {
    bool valid = false;
    double deg = 0.0;
    double x = 1.0;
    double y = 0.0;
};

Heading headingOf(float heading)
{
    Heading h;
    if (!std::isfinite(heading)) return h;
    h.valid = true;
    h.deg = static_cast<double>(heading);
    // A course already in 0-360 is its own remainder.
    if (!(h.deg >= 0.0 && h.deg < 360.0)) {
        h.deg = std::fmod(h.deg, 360.0);
        if (h.deg < 0.0) h.deg += 360.0;
    }
    h.x = std::cos(h.deg * kDegToRad);
    h.y = std::sin(h.deg * kDegToRad);
    return h;
}

// Cosines of the class limits (20, 45 and 135 degrees of difference), and
// the band around them inside which the class is decided on the angle in
// degrees, so that a difference of exactly a limit falls on the side the
// rule gives it.
const double kCos20 = std::cos(20.0 * kDegToRad);
const double kCos45 = std::cos(45.0 * kDegToRad);
const double kCos135 = std::cos(135.0 * kDegToRad);
constexpr double kLimitBand = 1e-9;

// The angle class of a direction (dx with x already scaled by the cosine of
// the latitude, dy) against a heading: along below 20 degrees of
// difference, near from 20 to 45, across above 45 and below 135, opposite
// from 135 on. The cosine of the difference decides; within a hair of a
// limit the difference in degrees does.
int32_t angleClass(double dx, double dy, const Heading &h)
{
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0)) return RSOU_ANGLE_ALONG;
    if (!h.valid) return RSOU_ANGLE_OPPOSITE;
    const double c = (dx * h.x + dy * h.y) / len;
    const bool nearLimit = std::fabs(c - kCos20) < kLimitBand || std::fabs(c - kCos45) < kLimitBand ||
                           std::fabs(c - kCos135) < kLimitBand;
    if (!nearLimit) {
        if (c > kCos20) return RSOU_ANGLE_ALONG;
        if (c > kCos45) return RSOU_ANGLE_NEAR;
        if (c > kCos135) return RSOU_ANGLE_ACROSS;
        return RSOU_ANGLE_OPPOSITE;
    }
    double cs = dx / len;
    if (cs > 1.0) cs = 1.0;
    if (cs < -1.0) cs = -1.0;
    double dir = std::acos(cs) / kDegToRad;
    if (!(dy > 0.0)) dir = 360.0 - dir;
    const double d = std::fabs(dir - h.deg);
    if (d < 20.0 || d > 340.0) return RSOU_ANGLE_ALONG;
    if ((d >= 20.0 && d <= 45.0) || (d >= 315.0 && d <= 340.0)) return RSOU_ANGLE_NEAR;
    if ((d >= 45.0 && d < 135.0) || (d > 225.0 && d <= 315.0)) return RSOU_ANGLE_ACROSS;
    return RSOU_ANGLE_OPPOSITE;
}

// The car as every segment test sees it. Plane work is done with x scaled by
// the cosine of the car's latitude, taken at the car's thousandth of a
// degree (the cosine changes by a few parts in 100,000 across it). The plane
// estimate of a distance may exceed the engine's rhumb distance only by the
// change of that cosine between the car's latitude and the point's, which is
// at most about tan(latitude) x distance / earth radius of the distance;
// `grow` bounds it (twice that, plus a part in 10,000 for the rounded
// latitude and a tenth of a metre for the foot's rounding to whole units).
struct Probe {
    int32_t cx = 0;
    int32_t cy = 0;
    Heading heading;
    double scale = 1.0;
    double grow = 0.0;      // relative margin per metre of the bound
    const tagGDISTNEAR *near = nullptr;   // the engine's distance around the car
};

// Scale, margin and distance context of the last latitude step (one step a
// few hundred ticks).
struct LatitudeStep {
    int32_t step = INT32_MIN;
    double scale = 1.0;
    double grow = 0.0;
    tagGDISTNEAR near{};
};
thread_local LatitudeStep s_latitude;

const LatitudeStep &latitudeStep(int32_t y)
{
    const int32_t step = y / 1000;
    if (step != s_latitude.step) {
        const double lat = std::fabs((static_cast<double>(step) + 0.5) / 1000.0);
        s_latitude.step = step;
        s_latitude.scale = std::cos(lat * kDegToRad);
        s_latitude.grow = 2.0 * (std::tan((lat < 85.0 ? lat : 85.0) * kDegToRad) + 0.01) / kEarthMetres;
        Math_DistNearInit(&s_latitude.near, step * 1000 + (step < 0 ? -500 : 500));
    }
    return s_latitude;
}

Probe probeOf(const tagVMCARLOC *car)
{
    Probe pr;
    pr.cx = car->x;
    pr.cy = car->y;
    pr.heading = headingOf(car->fHeading);
    const LatitudeStep &l = latitudeStep(car->y);
    pr.scale = l.scale;
    pr.grow = l.grow;
    pr.near = &l.near;
    return pr;
}

// Squared plane distance in metres from plane offsets in units (x already
// scaled).
double metres2(double dx, double dy)
{
    return (dx * dx + dy * dy) * (kMetresPerUnitY * kMetresPerUnitY);
}

// True when a point whose plane estimate squared is e2 cannot score at or
// below the bound: its distance exceeds the bound, so its score (the
// truncated distance plus an angle class of at least 1) exceeds it too.
// The squared plane estimate above which a point cannot score at or below
// the bound: its distance exceeds the bound, so its score (the truncated
// distance plus an angle class of at least 1) exceeds it too. Below 0 for a
// negative bound (nothing is within it).
double limit2(const Probe &pr, int32_t bound)
{
    if (bound < 0) return -1.0;
    const double b = static_cast<double>(bound);
    const double r = b * (1.0001 + pr.grow * b) + 0.1;
    return r * r;
}

// True when a point whose plane estimate squared is e2 cannot score at or
// below the bound.
bool beyond(const Probe &pr, double e2, int32_t bound)
{
    return e2 > limit2(pr, bound);
}

// Scores are compared first; among equal scores the lower road and then the
// lower segment wins, which is the one a scan in route order finds first.
// The searches below visit segments in any order and still pick what the
// scan in route order would.
bool before(int32_t road, int32_t seg, int32_t road2, int32_t seg2)
{
    return road < road2 || (road == road2 && seg < seg2);
}

// The highest score a segment can still take part with: a foot is kept only
// at or below the best foot, a vertex at or below the best vertex.
int32_t reach(const Search &s)
{
    const int32_t v = vertexBound(s);
    const int32_t f = footBound(s);
    return f > v ? f : v;
}

// Squared plane estimate (metres) from the car to the nearest point of a box
// (boxes are {min x, max y, max x, min y}): no point of the box is nearer.
double boxEstimate2(const Probe &pr, const tagGRECT &box)
{
    double dx = 0.0, dy = 0.0;
    if (pr.cx < box.left) dx = static_cast<double>(box.left) - pr.cx;
    else if (pr.cx > box.right) dx = static_cast<double>(pr.cx) - box.right;
    if (pr.cy < box.bottom) dy = static_cast<double>(box.bottom) - pr.cy;
    else if (pr.cy > box.top) dy = static_cast<double>(pr.cy) - box.top;
    return metres2(dx * pr.scale, dy);
}

bool outOfReach(const Search &s, const Probe &pr, const tagGRECT &box)
{
    return beyond(pr, boxEstimate2(pr, box), reach(s));
}

// Segment seg of a road seen from the car in the plane (x scaled): its
// direction (bx, by), the foot's place t along it, whether the foot falls
// inside it, and the squared estimate (metres) the segment is tested with:
// to the foot when inside, else to the segment's start (the vertex).
struct SegmentView {
    double bx = 0.0;
    double by = 0.0;
    double t = 0.0;
    bool inside = false;
    double e2 = 0.0;
};

[[gnu::always_inline]] inline SegmentView viewOf(const tagGUIDEROAD *road, int32_t seg, const Probe &pr)
{
    const tagGPOINT &p = road->pstPoints[seg];
    const tagGPOINT &q = road->pstPoints[seg + 1];
    SegmentView v;
    v.bx = (static_cast<double>(q.x) - p.x) * pr.scale;
    v.by = static_cast<double>(q.y) - p.y;
    const double ux = (static_cast<double>(pr.cx) - p.x) * pr.scale;
    const double uy = static_cast<double>(pr.cy) - p.y;
    const double len2 = v.bx * v.bx + v.by * v.by;
    if (len2 > 0.0) {
        // 0 <= dot / len2 <= 1 exactly when 0 <= dot <= len2 (a correctly
        // rounded quotient of doubles crosses 0 and 1 where they do), so
        // only a foot inside pays for the division.
        const double dot = ux * v.bx + uy * v.by;
        v.inside = dot >= 0.0 && dot <= len2;
        if (v.inside) v.t = dot / len2;
    } else {
        v.inside = pr.cx == p.x && pr.cy == p.y;
    }
    v.e2 = v.inside ? metres2(ux - v.t * v.bx, uy - v.t * v.by) : metres2(ux, uy);
    return v;
}

// The segment test of every search: segment seg of road i against the car.
//
// The foot of the perpendicular is taken with x scaled by the cosine of the
// latitude, as the directions are: in raw map units a foot on a diagonal
// road lies metres away from the true nearest point at the sample city's
// latitude, which would put the car that far ahead or behind on the route.
// A plane estimate of the distance skips the engine's distance (and the
// angle class) for segments that cannot reach the best score: a score is at
// least the distance, truncated, plus 1, so one whose estimate exceeds the
// best by the margin cannot equal or beat it.
void testSegment(Search &s, const tagGUIDEROAD *road, int32_t i, int32_t seg, const Probe &pr)
{
    const tagGPOINT &p = road->pstPoints[seg];
    const tagGPOINT &q = road->pstPoints[seg + 1];
    const SegmentView v = viewOf(road, seg, pr);
    const double bx = v.bx, by = v.by, t = v.t, e2 = v.e2;
    const bool inside = v.inside;
    if (beyond(pr, e2, inside ? footBound(s) : vertexBound(s))) {
        // Out of reach; it still counts as a foot found when its angle class admits it.
        if (inside && !s.footFound && angleClass(bx, by, pr.heading) != RSOU_ANGLE_OPPOSITE) s.footFound = true;
        return;
    }
    const int32_t k = angleClass(bx, by, pr.heading);
    if (k == RSOU_ANGLE_OPPOSITE) return;
    if (inside) {
        s.footFound = true;
        // In 64 bits: the foot lies between p and q, but a segment across
        // the whole range of units spans more than 32 bits on the way.
        const int32_t fx = static_cast<int32_t>(int64_t{p.x} + std::llround(t * (static_cast<double>(q.x) - p.x)));
        const int32_t fy = static_cast<int32_t>(int64_t{p.y} + std::llround(t * (static_cast<double>(q.y) - p.y)));
        const int32_t score = Math_CalcDistanceNear(pr.near, pr.cx, pr.cy, fx, fy) + k;
        if (score <= s.footCap &&
            (score < s.best || (score == s.best && before(i, seg, s.foot.nRoad, s.foot.nSeg)))) {
            s.best = score;
            s.foot = {i, seg, fx, fy, 0, score};
        }
    } else {
        const int32_t score = Math_CalcDistanceNear(pr.near, p.x, p.y, pr.cx, pr.cy) + k;
        if (score < s.vertexBest || (score == s.vertexBest && before(i, seg, s.vertexRoad, s.vertexSeg))) {
            s.vertexBest = score;
            s.vertexRoad = i;
            s.vertexSeg = seg;
        }
    }
}

// Tests segments from..last-1 of road i (the caller checked the points).
// The plane estimates of a run of segments are taken first; while the best
// scores are not yet tight, the nearest foot and the nearest vertex of the
// run are tested first so that the rest are mostly cut off by their
// estimates alone: scanning a road that runs towards the car in order would
// find a closer segment, and run the engine's distance, at nearly every step.
void scanSegments(Search &s, const tagGUIDEROAD *road, int32_t i, int32_t from, int32_t last, const Probe &pr)
{
    constexpr int32_t kRun = 64;
    double e2[kRun];
    bool inside[kRun];
    for (int32_t start = from; start < last; start += kRun) {
        const int32_t n = last - start < kRun ? last - start : kRun;
        // viewOf's estimates, each point read once: q of one segment is p
        // of the next. The sums are viewOf's own, so that the flags match.
        int32_t foot = -1, vertex = -1;
        double footE2 = 0.0, vertexE2 = 0.0;
        const double carX = static_cast<double>(pr.cx), carY = static_cast<double>(pr.cy);
        const tagGPOINT *pts = road->pstPoints + start;
        double px = static_cast<double>(pts[0].x), py = static_cast<double>(pts[0].y);
        for (int32_t k = 0; k < n; ++k) {
            const double qx = static_cast<double>(pts[k + 1].x), qy = static_cast<double>(pts[k + 1].y);
            const double bx = (qx - px) * pr.scale, by = qy - py;
            const double ux = (carX - px) * pr.scale, uy = carY - py;
            const double len2 = bx * bx + by * by;
            const double dot = ux * bx + uy * by;
            bool in;
            double d2;
            if (len2 > 0.0) {
                in = dot >= 0.0 && dot <= len2;
            } else {
                in = pr.cx == pts[k].x && pr.cy == pts[k].y;
            }
            if (in && len2 > 0.0) {
                const double t = dot / len2;
                d2 = metres2(ux - t * bx, uy - t * by);
            } else {
                d2 = metres2(ux, uy);
            }
            e2[k] = d2;
            inside[k] = in;
            if (in) {
                if (foot < 0 || d2 < footE2) {
                    foot = k;
                    footE2 = d2;
                }
            } else if (vertex < 0 || d2 < vertexE2) {
                vertex = k;
                vertexE2 = d2;
            }
            px = qx;
            py = qy;
        }
        if (reach(s) > RSOU_LOCAL_ACCEPT) {
            if (foot >= 0) testSegment(s, road, i, start + foot, pr);
            if (vertex >= 0) testSegment(s, road, i, start + vertex, pr);
        } else {
            foot = vertex = -1;
        }
        // The limits change only when a test finds a better score.
        double footLimit = limit2(pr, footBound(s));
        double vertexLimit = limit2(pr, vertexBound(s));
        for (int32_t k = 0; k < n; ++k) {
            if (k == foot || k == vertex) continue;
            if (e2[k] > (inside[k] ? footLimit : vertexLimit)) {
                // Out of reach; it still counts as a foot found when its angle class admits it.
                if (inside[k] && !s.footFound) testSegment(s, road, i, start + k, pr);
                continue;
            }
            testSegment(s, road, i, start + k, pr);
            footLimit = limit2(pr, footBound(s));
            vertexLimit = limit2(pr, vertexBound(s));
        }
    }
}

// Local search over road i from segment `from`. A road whose box is out of
// reach is skipped whole once a foot has been found (before that, its feet
// still count as found).
void scanRoad(Search &s, const tagGUIDEROUTE *r, int32_t i, int32_t from, const Probe &pr)
{
    const tagGUIDEROAD *road = roadOf(r, i);
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return;
    if (from < 0) from = 0;
    if (s.footFound && outOfReach(s, pr, road->stBox)) return;
    scanSegments(s, road, i, from, road->usPointCount - 1, pr);
}

bool overlaps(const tagGRECT &box, const tagGRECT &sq)
{
    // Boxes are {min x, max y, max x, min y}.
    return box.left <= sq.right && box.right >= sq.left && box.bottom <= sq.top && box.top >= sq.bottom;
}

// The vertex candidate as a result: its road, segment, the segment's start.
int32_t takeVertex(const tagGUIDEROUTE *r, const Search &s, tagVMMATCHRESULT *out)
{
    const tagGUIDEROAD *road = roadOf(r, s.vertexRoad);
    out->nRoad = s.vertexRoad;
    out->nSeg = s.vertexSeg;
    out->nX = road->pstPoints[s.vertexSeg].x;
    out->nY = road->pstPoints[s.vertexSeg].y;
    out->nZ = 0;
    out->nScore = s.vertexBest;
    return 1;
}

// Wide search over the route's blocks of 100 roads (when the route has no
// segment index, or the walk over its cells would be too long): every road
// from `first` on whose box overlaps the square, the block nearest the car
// first; blocks and roads whose box lies beyond the best scores so far are
// skipped, as every segment in them would be.
void wideByBlocks(Search &s, const tagGUIDEROUTE *r, int32_t firstRoad, const tagGRECT &sq, const Probe &pr)
{
    const tagGUIDEROUTEEX *ex = r->pstEx;
    const int32_t count = r->nRoadCount;
    const int32_t firstBlock = firstRoad / GUIDE_BLOCK_ROADS;
    const auto scanBlock = [&](int32_t b) {
        int32_t first = b * GUIDE_BLOCK_ROADS;
        if (first < firstRoad) first = firstRoad;
        int32_t last = (b + 1) * GUIDE_BLOCK_ROADS;
        if (last > count) last = count;
        for (int32_t i = first; i < last; ++i) {
            const tagGUIDEROAD *road = roadOf(r, i);
            if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2 ||
                !overlaps(road->stBox, sq) || outOfReach(s, pr, road->stBox))
                continue;
            scanSegments(s, road, i, 0, road->usPointCount - 1, pr);
        }
    };
    // The overlapping blocks with their estimates (the first 256; any
    // further ones are tested again when their turn comes).
    constexpr int32_t kKept = 256;
    int32_t kept[kKept];
    double kept2[kKept];
    int32_t n = 0, nearest = -1, more = -1;
    for (int32_t b = firstBlock; b < ex->nBlockCount; ++b) {
        if (!overlaps(ex->pstBlockRects[b], sq)) continue;
        if (n == kKept) {
            more = b;
            break;
        }
        kept[n] = b;
        kept2[n] = boxEstimate2(pr, ex->pstBlockRects[b]);
        if (nearest < 0 || kept2[n] < kept2[nearest]) nearest = n;
        ++n;
    }
    if (nearest >= 0 && !beyond(pr, kept2[nearest], reach(s))) scanBlock(kept[nearest]);
    for (int32_t k = 0; k < n; ++k)
        if (k != nearest && !beyond(pr, kept2[k], reach(s))) scanBlock(kept[k]);
    for (int32_t b = more; b >= 0 && b < ex->nBlockCount; ++b)
        if (overlaps(ex->pstBlockRects[b], sq) && !outOfReach(s, pr, ex->pstBlockRects[b])) scanBlock(b);
}

// The most cells a walk may visit before the block scan is the cheaper way
// (a reach of a few kilometres, e.g. while nothing has scored yet).
constexpr int64_t kWalkCellsMax = 1024;

// Wide search over the segment index: the same segments as the block scan
// (those of the roads from `firstRoad` on whose box overlaps the square)
// that lie within reach of the best scores. The cells are walked in rings
// around the car's cell until a ring lies wholly beyond reach, each ring
// only where it crosses the box of cells within reach; a cell whose roads
// all lie behind `firstRoad` is passed over; a cell, and then a run, is
// tested only when its box is within reach, and a run's road must pass the
// block scan's own tests. Every point of a segment lies
// in a cell the segment is filed under, so a segment within reach is never
// passed over; a segment filed under two cells is tested twice to the same
// effect. False (nothing tested) when the walk would be too long.
bool wideByCells(Search &s, const tagGUIDEROUTE *r, const tagGUIDESEGINDEX &ix, int32_t firstRoad, const tagGRECT &sq,
                 const Probe &pr)
{
    const int64_t sideX = int64_t{1} << ix.nShiftX;
    const int64_t sideY = int64_t{1} << ix.nShiftY;
    const int64_t cx = pr.cx >> ix.nShiftX;
    const int64_t cy = pr.cy >> ix.nShiftY;
    double limit = limit2(pr, reach(s));
    // Rings that reach the index's cells from the car's, and rings that the
    // reach allows (ring k lies at least k - 1 cells from the car).
    int64_t rings = 0;
    if (ix.unUsed > 0) {
        const int64_t ends[] = {cx - ix.nMinX, ix.nMaxX - cx, cy - ix.nMinY, ix.nMaxY - cy};
        for (int64_t e : ends)
            if (e > rings) rings = e;
    }
    {
        const double sx = static_cast<double>(sideX) * pr.scale, sy = static_cast<double>(sideY);
        const double cellMetres = (sx < sy ? sx : sy) * kMetresPerUnitY;
        const double byReach = std::sqrt(limit > 0.0 ? limit : 0.0) / cellMetres + 2.0;
        if (byReach < static_cast<double>(rings)) rings = static_cast<int64_t>(byReach);
    }
    if ((2 * rings + 1) * (2 * rings + 1) > kWalkCellsMax) return false;

    const double carX = static_cast<double>(pr.cx), carY = static_cast<double>(pr.cy);
    const auto visit = [&](const tagGUIDESEGRUN *runs, int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            const tagGUIDESEGRUN &run = runs[k];
            if (run.nRoad < firstRoad || boxEstimate2(pr, run.stBox) > limit) continue;
            const tagGUIDEROAD *road = roadOf(r, run.nRoad);
            if (road == nullptr || road->pstPoints == nullptr || run.usEnd >= road->usPointCount ||
                !overlaps(road->stBox, sq))
                continue;
            scanSegments(s, road, run.nRoad, run.usFirst, run.usEnd, pr);
            limit = limit2(pr, reach(s));
        }
    };
    const auto visitCell = [&](int64_t x, int64_t y) {
        if (x < ix.nMinX || x > ix.nMaxX || y < ix.nMinY || y > ix.nMaxY) return;
        // The cell's plane estimate from the car (0 inside it).
        const double left = static_cast<double>(x * sideX), right = static_cast<double>((x + 1) * sideX - 1);
        const double bottom = static_cast<double>(y * sideY), top = static_cast<double>((y + 1) * sideY - 1);
        const double dx = (carX < left ? left - carX : carX > right ? carX - right : 0.0) * pr.scale;
        const double dy = carY < bottom ? bottom - carY : carY > top ? carY - top : 0.0;
        if (metres2(dx, dy) > limit) return;
        const tagGUIDESEGCELL *c = RouteSou_SegCell(&ix, static_cast<int32_t>(x), static_cast<int32_t>(y));
        // A cell of roads behind the car's (its last run's road is its highest) is passed over.
        if (c != nullptr && c->nLastRoad >= firstRoad) visit(ix.pstRuns + c->nFirst, c->nCount);
    };

    // The cells that can hold a point within reach: those of the box of
    // half-sides reach (in units, one more for rounding) around the car,
    // inside the index's own; narrowed whenever the reach shrinks.
    int64_t xlo = 0, xhi = -1, ylo = 0, yhi = -1;
    const auto narrow = [&]() {
        if (limit < 0.0) {
            xlo = ylo = 0;
            xhi = yhi = -1;
            return;
        }
        const double metres = std::sqrt(limit);
        const int64_t ux = static_cast<int64_t>(metres / (kMetresPerUnitY * pr.scale)) + 1;
        const int64_t uy = static_cast<int64_t>(metres / kMetresPerUnitY) + 1;
        const int64_t x0 = (int64_t{pr.cx} - ux) >> ix.nShiftX, x1 = (int64_t{pr.cx} + ux) >> ix.nShiftX;
        const int64_t y0 = (int64_t{pr.cy} - uy) >> ix.nShiftY, y1 = (int64_t{pr.cy} + uy) >> ix.nShiftY;
        xlo = x0 > ix.nMinX ? x0 : ix.nMinX;
        xhi = x1 < ix.nMaxX ? x1 : ix.nMaxX;
        ylo = y0 > ix.nMinY ? y0 : ix.nMinY;
        yhi = y1 < ix.nMaxY ? y1 : ix.nMaxY;
    };
    const auto cell = [&](int64_t x, int64_t y) {
        if (x < xlo || x > xhi || y < ylo || y > yhi) return;
        const double before = limit;
        visitCell(x, y);
        if (limit < before) narrow();
    };
    visit(ix.pstRuns + ix.nLongFirst, ix.nLongCount);
    narrow();
    cell(cx, cy);
    for (int64_t ring = 1; ring <= rings; ++ring) {
        // Past the box's last row and column no ring has a cell left.
        if (cx - ring < xlo && cx + ring > xhi && cy - ring < ylo && cy + ring > yhi) break;
        // Every cell of this ring and beyond lies outside the block of the
        // rings inside it: no nearer than that block's border.
        const double west = carX - static_cast<double>((cx - ring + 1) * sideX - 1);
        const double east = static_cast<double>((cx + ring) * sideX) - carX;
        const double south = carY - static_cast<double>((cy - ring + 1) * sideY - 1);
        const double north = static_cast<double>((cy + ring) * sideY) - carY;
        const double dx = (west < east ? west : east) * pr.scale;
        const double dy = south < north ? south : north;
        const double d = dx < dy ? dx : dy;
        if (metres2(d, 0.0) > limit) break;
        // The ring's rows and columns, only where they cross the box.
        const int64_t from = cx - ring > xlo ? cx - ring : xlo, to = cx + ring < xhi ? cx + ring : xhi;
        for (int64_t x = from; x <= to; ++x) {
            cell(x, cy + ring);
            cell(x, cy - ring);
        }
        const int64_t low = cy - ring + 1 > ylo ? cy - ring + 1 : ylo, high = cy + ring - 1 < yhi ? cy + ring - 1 : yhi;
        for (int64_t y = low; y <= high; ++y) {
            cell(cx - ring, y);
            cell(cx + ring, y);
        }
    }
    return true;
}

int32_t highestLevel()
{
    return g_pstGuideParam->nDeviateLevels;
}

// Raises the deviation level by one (at most the highest) and sets the
// radius of the new level; closes an open junction view from level 2 on.
void raiseLevel(tagVMGUIDEPROGRESS &p, int32_t radius)
{
    if (p.nLevel >= 2 && zoomOpen()) closeZoom();
    p.nLevel = p.nLevel + 1 < highestLevel() ? p.nLevel + 1 : highestLevel();
    p.anRadius[p.nLevel] = radius;
}

// Lowers the level by one above 2 and sets the radius of the level.
void settleLevel(tagVMGUIDEPROGRESS &p, int32_t radius)
{
    if (p.nLevel > 2) --p.nLevel;
    p.anRadius[p.nLevel] = radius;
}

bool kernelReady()
{
    return g_pstGuideState != nullptr && g_pstGuideParam != nullptr && g_pstGuideInfo != nullptr &&
           g_pstGuideDataEx != nullptr;
}

}  // namespace

const tagGDISTNEAR *navi::rsou::distanceNear(int32_t y)
{
    return &latitudeStep(y).near;
}

int32_t RouteSou_Angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float heading)
{
    if (x1 == x2 && y1 == y2) return RSOU_ANGLE_ALONG;
    // Segment direction with x scaled by the cosine of the latitude, so that
    // it compares with the car's true course.
    const double lat = (static_cast<double>(y1) + static_cast<double>(y2)) / 2.0 / 1e6;
    const double dx = (static_cast<double>(x2) - static_cast<double>(x1)) * std::cos(lat * kDegToRad);
    const double dy = static_cast<double>(y2) - static_cast<double>(y1);
    return angleClass(dx, dy, headingOf(heading));
}

int32_t RouteSou_GetVertPoint(tagGUIDEROUTE *r, const tagVMCARLOC *car, int32_t radius, tagVMMATCHRESULT *out)
{
    if (r == nullptr || car == nullptr || out == nullptr || !kernelReady()) return 0;
    out->nRoad = -1;
    out->nSeg = -1;
    out->nScore = 0;
    if (r->pstEx == nullptr || r->nRoadCount <= 0) return 0;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t count = r->nRoadCount;
    int32_t cur = p.nRoad;
    int32_t curSeg = p.nSeg;
    if (cur < 0 || cur >= count) {
        cur = 0;
        curSeg = 0;
    }
    const Probe pr = probeOf(car);

    // 1-2. Local search: the rest of the current road, the next road, and
    // the road after next when no foot fell inside a segment. The current
    // road is scanned from one segment before the car's: a fix a few metres
    // behind the start of the car's segment (receiver noise) still finds its
    // foot there instead of sending the search to roads far ahead. The road
    // index never goes back.
    const int32_t firstSeg = curSeg > 0 ? curSeg - 1 : 0;
    Search s;
    s.footCap = g_pstGuideParam->nWideSearch > RSOU_LOCAL_ACCEPT - 1 ? g_pstGuideParam->nWideSearch
                                                                     : RSOU_LOCAL_ACCEPT - 1;
    scanRoad(s, r, cur, firstSeg, pr);
    if (cur + 1 < count) scanRoad(s, r, cur + 1, 0, pr);
    if (!s.footFound && cur < count - 2) scanRoad(s, r, cur + 2, 0, pr);

    // 3-4. Close enough on the roads ahead.
    if (s.best < RSOU_LOCAL_ACCEPT) {
        *out = s.foot;
        return 1;
    }
    if (s.vertexBest < RSOU_LOCAL_ACCEPT) return takeVertex(r, s, out);

    // 5. Wide search over the roads overlapping the square, from two roads
    // ahead on: through the route's segment index when it has one, else
    // block by block.
    const tagGUIDEROUTEEX *ex = r->pstEx;
    s.wideLimit = g_pstGuideParam->nWideSearch > 0 ? g_pstGuideParam->nWideSearch : 0;
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const int64_t half = radius > 0 ? radius : 0;
    const tagGRECT sq = {clamp(int64_t{pr.cx} - half), clamp(int64_t{pr.cy} + half), clamp(int64_t{pr.cx} + half),
                         clamp(int64_t{pr.cy} - half)};
    if (ex->pstBlockRects != nullptr) {
        const tagGUIDESEGINDEX *ix = RouteSou_SegIndexOf(r);
        if (ix == nullptr || !wideByCells(s, r, *ix, cur + 2, sq, pr)) wideByBlocks(s, r, cur + 2, sq, pr);
    }

    // 6. Nothing within the wide-search distance: the vertex decides.
    if (s.best > g_pstGuideParam->nWideSearch) {
        out->nScore = s.vertexBest;
        if (s.vertexBest < RSOU_LOCAL_ACCEPT) return takeVertex(r, s, out);
        out->nRoad = s.vertexRoad;
        out->nSeg = s.vertexSeg;
        return 0;
    }
    // 7. A near vertex that beats every foot.
    if (s.vertexBest < RSOU_LOCAL_ACCEPT && s.vertexBest < s.best) return takeVertex(r, s, out);
    // 8. The best foot: every road scanned lies at or ahead of the car's
    // segment, so the first candidate in the order found is the best foot
    // (lowest score, then lowest road and segment).
    if (s.foot.nRoad < 0) return 0;
    *out = s.foot;
    out->nScore = s.best;
    return 1;
}

int32_t RouteSou_GetMatchRoad(tagGUIDEROUTE *r, const tagVMCARLOC *car, tagVMMATCHRESULT *out, int32_t intermediate)
{
    if (r == nullptr || car == nullptr || out == nullptr || !kernelReady()) return 0;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const tagVMGUIDEPARAM &param = *g_pstGuideParam;
    if (p.nLevel < 0) p.nLevel = 0;
    if (p.nLevel >= GUIDE_RADIUS_ENTRIES) p.nLevel = GUIDE_RADIUS_ENTRIES - 1;

    // 1. Search with the radius of the current level (metres read as
    // hundreds of millionths of a degree), at most 800.
    p.anRadius[0] = GUIDE_RADIUS_START;
    int32_t a = p.anRadius[p.nLevel];
    if (a > GUIDE_RADIUS_MAX) a = GUIDE_RADIUS_MAX;
    const int32_t found = RouteSou_GetVertPoint(r, car, a * 100, out);
    const int32_t s = out->nScore;

    if (found != 0) {
        if (intermediate == 0) {
            // 2. The score moves the level and sets the next radius.
            p.nMissCount = 0;
            if (s > a) {
                raiseLevel(p, s + param.nRadiusMargin);
            } else if (s > param.nOnRoute && a - s > param.nRadiusMargin) {
                settleLevel(p, s + param.nRadiusMargin);
            }
            const tagGUIDEROAD *road = roadOf(r, out->nRoad);
            if (road != nullptr && out->nSeg < road->usPointCount - 2 &&
                RouteSou_IsParallelRoad(g_pstGuideState, r, out) == 1) {
                if (highestLevel() >= 3) closeZoom();
                p.nLevel = highestLevel();
                return 0;
            }
        }
        // 3.
        return s < param.nOnRoute ? 1 : 0;
    }
    // 4.
    if (intermediate != 0) return 0;
    // 5. A miss on a full tick.
    const int32_t m = p.nMissCount++;
    if (s > param.nFarDistance) {
        const int32_t raised = p.nLevel <= 0 ? 3 : p.nLevel + 1;
        if (p.nLevel == 1) {
            p.nLevel = 2 < highestLevel() ? 2 : highestLevel();
        } else {
            closeZoom();
            p.nLevel = raised < highestLevel() ? raised : highestLevel();
        }
        p.anRadius[p.nLevel] = kFarMissRadius;
    } else if (s > a || m >= param.nMissCount) {
        raiseLevel(p, param.nRadiusMargin + s);
    } else if (a - s > param.nRadiusMargin) {
        settleLevel(p, param.nRadiusMargin + s);
    }
    return 0;
}

int32_t RouteSou_IsParallelRoad(tagVMGUIDESTATE *s, tagGUIDEROUTE *r, const tagVMMATCHRESULT *m)
{
    if (s == nullptr || r == nullptr || m == nullptr) return 0;
    const tagVMCARLOC &car = s->stCar;
    if (car.bValid == 0 || car.stRoadID.unObjectID == 0) return 0;
    int32_t &counter = s->stProgress.nParallelCount;
    const tagGUIDEROAD *road = roadOf(r, m->nRoad);
    if (road != nullptr && navi::rsou::sameRoad(car.stRoadID, road->stKey)) {
        counter = 0;
        return 0;
    }
    // At a road end the positioning may still (or already) bind the car to
    // the neighbouring route road.
    const tagGUIDEROAD *prev = roadOf(r, m->nRoad - 1);
    if (prev != nullptr && prev->usPointCount > 0 && navi::rsou::sameRoad(car.stRoadID, prev->stKey)) {
        const tagGPOINT &end = prev->pstPoints[prev->usPointCount - 1];
        if (Math_CalcDistance(m->nX, m->nY, end.x, end.y) <= RSOU_PARALLEL_END_METRES) {
            counter = 0;
            return 0;
        }
    }
    const tagGUIDEROAD *next = roadOf(r, m->nRoad + 1);
    if (next != nullptr && next->usPointCount > 0 && navi::rsou::sameRoad(car.stRoadID, next->stKey)) {
        const tagGPOINT &start = next->pstPoints[0];
        if (Math_CalcDistance(m->nX, m->nY, start.x, start.y) <= RSOU_PARALLEL_END_METRES) {
            counter = 0;
            return 0;
        }
    }
    const int32_t old = counter++;
    return old >= RSOU_PARALLEL_TICKS ? 1 : 0;
}

int32_t RouteSou_CleanDeviateHistory(tagVMGUIDESTATE *s, uint32_t time)
{
    if (s == nullptr) return GUIDE_FAIL;
    s->unLastTick = time;
    if (static_cast<uint32_t>(time - s->unLastClear) > GUIDE_CLEAR_AFTER_MS) {
        s->unLastClear = time;
        s->nRecalcCount = 0;
        s->nKind78Count = 0;
        s->nBranchCount = 0;
        std::memset(s->astBranch, 0, sizeof(s->astBranch));
    }
    return GUIDE_OK;
}

int32_t RouteSou_Init(int32_t mark)
{
    if (!kernelReady()) return GUIDE_FAIL;
    tagGUIDEROUTE *r = g_pstGuideDataEx->pstRoute;
    // 1.
    if (r == nullptr || r->pstEx == nullptr || g_pstGuideParam->ucGuiding == 0) return GUIDE_FAIL;
    const tagGUIDEROAD *first = roadOf(r, 0);
    if (first == nullptr || first->pstPoints == nullptr || first->usPointCount == 0) return GUIDE_FAIL;
    tagVMGUIDESTATE &st = *g_pstGuideState;
    // 2.
    std::memset(&g_pstGuideInfo->stNavi, 0, sizeof(g_pstGuideInfo->stNavi));
    g_pstGuideInfo->nZoomCloseDis = 0;
    g_pstGuideInfo->nHandOverRoad = 0;
    g_pstGuideParam->ucZoomPermitted = 1;
    closeZoom();
    // 3.
    st.unLastClear = st.unLastTick;
    // 4.
    if (mark > 0) {
        ++st.nRecalcCount;
    } else {
        st.nKind78Count = 0;
        st.nRecalcCount = 0;
        st.nBranchCount = 0;
        std::memset(st.astBranch, 0, sizeof(st.astBranch));
    }
    // 5.
    tagVMGUIDEPROGRESS &p = st.stProgress;
    std::memset(&p, 0, sizeof(p));
    for (int32_t &k : p.anRemembered) k = -1;
    p.nRoad = -1;
    p.nSeg = 0;
    p.nManeuverRoad = -1;
    p.nFacilityRoad = -1;
    p.stStartBinding = r->astPoint[0];
    if (mark < 0) p.nRestart = 1;
    // 6. The start tick at the route's first point (the start prompt).
    st.nRecalcMark = mark;
    p.nStartMode = mark;
    RouteSouEx_Sound(r, 0, 0, first->pstPoints[0].x, first->pstPoints[0].y, 1);
    p.nStartMode = 0;
    st.nRecalcMark = 0;
    // 7.
    if (mark > 0) {
        tagVMMANEUVERREC rec;
        RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(g_pstGuideInfo->stNavi.nCode), &rec);
        if (rec.aucField[5] == RSOU_FIELD5_UTURN_LEFT || rec.aucField[5] == RSOU_FIELD5_UTURN_RIGHT)
            ++st.nKind78Count;
    } else if (mark == 0) {
        st.nKind78Count = 0;
    }
    return GUIDE_OK;
}

int32_t RouteSou_IsNeedToCheckDeviate(void)
{
    if (!kernelReady()) return 0;
    return g_pstGuideState->stProgress.nLevel >= highestLevel() ? 1 : 0;
}

int32_t RouteSou_CheckDeviate(const tagVMBINDROADINFO *bound)
{
    if (!kernelReady()) return GUIDE_FAIL;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    bool deviated = false;
    if (bound != nullptr && bound->lDistance < RSOU_BOUND_FAR) {
        deviated = true;
        const tagGUIDEROUTE *r = g_pstGuideDataEx->pstRoute;
        const tagGUIDEROAD *first = roadOf(r, 0);
        const tagGUIDEROUTEPOINT &b = p.stStartBinding;
        if (r != nullptr && bound->stLinkID.unMeshID == b.stKey.unMeshID &&
            bound->stLinkID.unObjectID == b.stKey.unObjectID &&
            static_cast<uint32_t>(bound->alValue[1]) == b.unSense) {
            // Still on the start road: near the route's first point or near
            // the start binding's position along the road.
            bool near = false;
            if (first != nullptr && first->pstPoints != nullptr && first->usPointCount > 0)
                near = Math_CalcDistance(bound->stPoint2.x, bound->stPoint2.y, first->pstPoints[0].x,
                                         first->pstPoints[0].y) < RSOU_START_METRES;
            const int64_t along = static_cast<int64_t>(bound->alValue[0]) - static_cast<int64_t>(b.unPosition);
            if (near || (along > -RSOU_START_METRES && along < RSOU_START_METRES)) deviated = false;
        }
    }
    if (deviated) {
        p.nLevel = highestLevel();
        g_pstGuideInfo->stNavi.nCode = static_cast<int32_t>(mc::kCodeDeviated);
        return GUIDE_OK;
    }
    p.nLevel = 2;
    return GUIDE_FAIL;
}

int32_t RouteSou_PrepareRecalculate(tagGUIDEROUTE *r)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || !kernelReady()) return GUIDE_OK;
    tagVMGUIDESTATE &st = *g_pstGuideState;
    tagVMGUIDEPARAM &param = *g_pstGuideParam;
    if (param.ucBranchRoads == 0 || st.nRecalcCount < 0) return GUIDE_OK;
    const int32_t remaining = r->stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL];
    if (remaining < kBranchMinRemaining) {
        st.nBranchCount = 0;
    } else if (remaining > param.nBranchDistance || st.nKind78Count > 0) {
        // The window is lowered around the collection as the reroute asks;
        // the collection itself is bounded by the branch-road distance.
        const int32_t window = param.nBranchWindow;
        if (remaining < window) param.nBranchWindow = remaining / 2;
        RouteSou_SetBlenchRoad(r);
        param.nBranchWindow = window;
    }
    return GUIDE_OK;
}

int32_t RouteSou_SetBlenchRoad(tagGUIDEROUTE *r)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || !kernelReady()) return GUIDE_OK;
    tagVMGUIDESTATE &st = *g_pstGuideState;
    int32_t n = 0;
    int32_t sum = 0;
    for (int32_t i = st.stProgress.nRoad + 1; i < r->nRoadCount && sum < g_pstGuideParam->nBranchDistance; ++i) {
        const tagGUIDEROADEX *e = entryOf(r, i);
        const tagGUIDEROAD *road = e != nullptr ? e->pstRoad : nullptr;
        if (road == nullptr || road->pstPoints == nullptr || road->usPointCount == 0) continue;
        sum += road->usLength;
        if ((road->ucRoadFlags & GUIDE_RD_ATTR_NOT_BRANCH) != 0 || n >= GUIDE_BRANCH_MAX) continue;
        tagVMBRANCHROAD &b = st.astBranch[n++];
        std::memset(&b, 0, sizeof(b));
        b.nY = road->pstPoints[0].y;
        b.nX = road->pstPoints[0].x;
        b.stRoadID = road->stKey;
        b.nClass = road->ucClass;
        guidedata_GetRoadName(e, GUIDEDATA_ROAD_NAME, b.szName, static_cast<int32_t>(sizeof(b.szName)), 1, 1);
    }
    st.nBranchCount = n;
    return GUIDE_OK;
}

int32_t RouteSou_OverSpeed(int32_t speed, int32_t intermediate)
{
    if (!kernelReady()) return GUIDE_OK;
    const tagVMGUIDEPARAM &param = *g_pstGuideParam;
    if (param.ucOverSpeedOn == 0 || sim_IsSimulating() != 0) return GUIDE_OK;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const tagGUIDEROAD *road = p.pstRoad;
    const int32_t limit =
        road != nullptr && rc::guidanceHighway(road->ucClass) ? param.sHighwayLimit : param.sOtherLimit;
    if (speed <= limit) {
        p.nOverSpeed = 0;
    } else if (intermediate == 0) {
        // The warning on the first and on the tenth full tick above the limit.
        const int32_t old = p.nOverSpeed++;
        if (old == 0 || old == 9) {
            static_assert(GUIDE_TEXT_UNITS <= GUIDE_PENDING_UNITS, "a text slot fits the pending text");
            std::memcpy(p.szPending, g_pstGuideDataEx->aszText[GUIDE_TEXT_OVERSPEED],
                        sizeof(g_pstGuideDataEx->aszText[GUIDE_TEXT_OVERSPEED]));
            p.szPending[GUIDE_TEXT_UNITS - 1] = 0;
        }
    }
    return GUIDE_OK;
}

int32_t RouteSou_Deviate(int32_t level)
{
    if (!kernelReady()) return level;
    if (level > 2) closeZoom();
    return level < highestLevel() ? level : highestLevel();
}

int32_t RouteSou_DeviateProc_Linear(tagGUIDEROUTE *r, int32_t x, int32_t y)
{
    r = navi::rsou::routeOrGuided(r);
    tagGUIDEROADEX *e = entryOf(r, 0);
    tagGUIDEROAD *road = e != nullptr ? e->pstRoad : nullptr;
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount == 0) return GUIDE_FAIL;
    road->pstPoints[0].x = x;
    road->pstPoints[0].y = y;
    tagGRECT box = {x, y, x, y};
    for (int32_t k = 1; k < road->usPointCount; ++k) {
        const tagGPOINT &pt = road->pstPoints[k];
        if (pt.x < box.left) box.left = pt.x;
        if (pt.x > box.right) box.right = pt.x;
        if (pt.y > box.top) box.top = pt.y;
        if (pt.y < box.bottom) box.bottom = pt.y;
    }
    road->stBox = box;
    // The first point's distance from the road start stays 0; the second's
    // changes with the moved point, and every later one with it.
    if (e->pnPointDis != nullptr && road->usPointCount > 1) {
        const int32_t old = e->pnPointDis[1];
        const int32_t now = Math_CalcDistanceDM(x, y, road->pstPoints[1].x, road->pstPoints[1].y);
        for (int32_t k = 1; k < road->usPointCount; ++k) e->pnPointDis[k] += now - old;
    }
    // The moved point may leave its cells: the index of this route is built again.
    if (RouteSou_SegIndexOf(r) != nullptr) RouteSou_BuildSegIndex(r);
    return GUIDE_OK;
}
