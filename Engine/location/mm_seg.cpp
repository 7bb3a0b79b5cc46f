/*
 * Segment matching (mm_seg.h): candidate segments, their weights, the fork
 * roads ahead and the small road memories of the matchers.
 *
 * The candidate and weight tables are views of the kernel memory's two
 * matching areas; every operation that fills or reads them takes the area
 * again, so a table never outlives the memory it points into.
 */
#include "Engine/location/mm_seg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"

namespace rc = navi::roadcodes;

static_assert(sizeof(tagMMMATCHSEG) * MM_MATCH_SEG_MAX <= CM_MATCH_SEG_BYTES, "candidates fit their area");
static_assert(sizeof(tagMMWEIGHT) * MM_MATCH_SEG_MAX <= CM_WEIGHT_SEG_BYTES, "weights fit their area");

tagMMMATCHSEGTABLE g_stMatchSeg;
tagMMWEIGHTTABLE g_stWeightSeg;
tagMMROADDIR g_stPreMatchRoad;
tagMMFORKMEMORY g_stForkRoad;
tagMMSTATE g_stMmState = {{}, {}, -1, 1};

namespace {

// Heading difference given to a closed road: never within any angle below
// a half turn.
constexpr int32_t kClosedDiff = CM_AZI_HALF;
// mmGetNearestSeg: segments farther than this are not considered.
constexpr double kNearestStart = 10000.0;
// mmGetNearestTunnelRoad: the best distance to beat, a two-way tunnel taken
// against its points beyond a quarter turn, and the heading window.
constexpr double kTunnelStart = 1000000.0;
constexpr int32_t kTunnelTurnBack = 900000;
constexpr int32_t kTunnelWindow = 400000;
// Fork bonus by the jump of the position: the step.
constexpr int32_t kConnectStep = 2500;
// The fork list: levels below a seed road.
constexpr int32_t kForkLevels = 3;


tagMMMATCHSEG *SegArea() {
    g_stMatchSeg.pstSeg = static_cast<tagMMMATCHSEG *>(cmGetArea(CM_AREA_MATCH_SEG, nullptr));
    if (g_stMatchSeg.pstSeg == nullptr) g_stMatchSeg.lCount = 0;
    return g_stMatchSeg.pstSeg;
}

tagMMWEIGHT *WeightArea() {
    g_stWeightSeg.pstWeight = static_cast<tagMMWEIGHT *>(cmGetArea(CM_AREA_WEIGHT_SEG, nullptr));
    if (g_stWeightSeg.pstWeight == nullptr) g_stWeightSeg.lCount = 0;
    return g_stWeightSeg.pstWeight;
}

int32_t SegCount() {
    if (g_stMatchSeg.lCount < 0) return 0;
    return g_stMatchSeg.lCount > MM_MATCH_SEG_MAX ? MM_MATCH_SEG_MAX : g_stMatchSeg.lCount;
}

// A road with at least one segment, else nullptr.
const tagGAREALINE *Line(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || r->pstPoints == nullptr || r->unCount < 2) return nullptr;
    return r;
}
int32_t SegmentsOf(const tagGAREALINE &r) {
    return r.unCount > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX - 1 : static_cast<int32_t>(r.unCount) - 1;
}

// An id whose mesh and object words are both set.
bool FullId(const tagGVAEOBJECTID *id) { return id != nullptr && id->unMeshID != 0 && id->unObjectID != 0; }

int32_t AbsDiff(int32_t a, int32_t b) { return std::abs(cmCalAziDiff(a, b)); }

int32_t Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int64_t Trunc(double d) {
    if (!(d == d)) return 0;  // not a number
    if (d > 1e15) return static_cast<int64_t>(1e15);
    if (d < -1e15) return static_cast<int64_t>(-1e15);
    return static_cast<int64_t>(d);
}

// Projects (x, y, z) on a-b: the foot (with the query level) on the segment,
// else the end on the side of the foot with level 0. The projection position.
int32_t Project(int32_t x, int32_t y, int32_t z, const tagGPOINT &a, const tagGPOINT &b, tagGPOINT *out) {
    tagGPOINT q{x, y, z};
    const int32_t pos = cmCalProjLine(&q, &a, &b);
    if (pos == MM_PROJ_BEFORE) {
        q = tagGPOINT{a.x, a.y, 0};
    } else if (pos == MM_PROJ_BEYOND) {
        q = tagGPOINT{b.x, b.y, 0};
    }
    *out = q;
    return pos;
}

// A box around the query point outside which no segment can lie within the
// distance: the ground distance to any point of a segment is at least the
// latitude difference times the earth's radius, and at least the longitude
// difference times the radius and the cosine of the highest latitude the
// segment may reach. The box is taken a tenth wider than that, so it only
// spares the distance of segments that are surely too far.
//
// The candidates are measured in a flat frame around the query point: the
// kernel's metres per unit north-south, and east-west the same times the
// cosine of the point's latitude (the rhumb line's own scale between points
// at one latitude). Within the hundred metres or so a search reaches, it
// differs from the rhumb distance by a few millimetres at most (the
// stretch of the latitudes between), and it needs no tangent and logarithm
// per segment. The foot on the segment is
// taken in raw units, as cmCalDistanceP2L takes it.
struct Reach {
    int64_t lat = 0;  // units of 1e-6 degree
    int64_t lon = 0;
    double scaleX = 0.0;  // metres per unit east-west at the point
    double scaleY = 0.0;  // metres per unit north-south
};
constexpr double kMetresPerUnit = 6371000.0 * 3.14159265358979323846 / 180.0 * 1e-6;
// The kernel's distance model (cmCalDistanceP2P): radians per unit and the
// sphere's radius.
constexpr double kKernelRadPerUnit = 1.745329e-8;
constexpr double kKernelRadius = 6371000.0;
Reach ReachOf(int32_t y, double maxDist) {
    constexpr double kSlack = 1.1;
    Reach r;
    r.scaleY = kKernelRadPerUnit * kKernelRadius;
    r.scaleX = std::cos(std::clamp(y, -90000000, 90000000) * kKernelRadPerUnit) * r.scaleY;
    if (!(maxDist >= 0.0) || maxDist > 1e6) {
        r.lat = r.lon = INT64_MAX / 4;
        return r;
    }
    const double lat = maxDist / kMetresPerUnit * kSlack + 2.0;
    const double top = std::min(89.0, std::fabs(y * 1e-6) + lat * 1e-6);
    r.lat = static_cast<int64_t>(lat);
    r.lon = static_cast<int64_t>(lat / std::cos(top * 3.14159265358979323846 / 180.0));
    return r;
}
bool OutOfReach(const Reach &r, const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b) {
    const int64_t px = p.x, py = p.y;
    return px < int64_t{std::min(a.x, b.x)} - r.lon || px > int64_t{std::max(a.x, b.x)} + r.lon ||
           py < int64_t{std::min(a.y, b.y)} - r.lat || py > int64_t{std::max(a.y, b.y)} + r.lat;
}

// A segment's run in raw units and its square length, as the flat distance
// takes them.
struct SegmentRun {
    double abx;
    double aby;
    double len2;
};
inline SegmentRun RunOf(const tagGPOINT &a, const tagGPOINT &b) {
    const double abx = static_cast<double>(int64_t{b.x} - a.x);
    const double aby = static_cast<double>(int64_t{b.y} - a.y);
    return SegmentRun{abx, aby, abx * abx + aby * aby};
}
// The square (m2) of the distance from p to segment a-b in the flat frame
// of the reach: to the foot of p in raw units, or to the nearer end when
// the foot lies off the segment (or the segment has no length); the
// segment's run given. The square spares the root of the segments found
// too far.
inline double FlatDistance2(const Reach &r, const tagGPOINT &p, const tagGPOINT &a, const SegmentRun &run) {
    const double abx = run.abx;
    const double aby = run.aby;
    const double apx = static_cast<double>(int64_t{p.x} - a.x);
    const double apy = static_cast<double>(int64_t{p.y} - a.y);
    const double len2 = run.len2;
    const double dot = apx * abx + apy * aby;
    // The foot clamped to the segment (the division only when it lies on it).
    const double t = !(len2 > 0.0) || dot <= 0.0 ? 0.0 : dot >= len2 ? 1.0 : dot / len2;
    const double dx = (t * abx - apx) * r.scaleX;
    const double dy = (t * aby - apy) * r.scaleY;
    return dx * dx + dy * dy;
}
// The distance itself (m).
inline double FlatDistance(const Reach &r, const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b) {
    return std::sqrt(FlatDistance2(r, p, a, RunOf(a, b)));
}
// The squared distances beyond which a segment is surely farther than
// maxDist (a margin far above the rounding of the root).
inline double FarSquared(double maxDist) { return maxDist * maxDist * (1.0 + 1e-9); }

// What the candidate searches keep of each held road while the road data
// stays the same (its stamp), worked out the first time a search looks at
// the road: the searches around the car look at the same roads fix after
// fix. A record whose points changed since gets its entries anew.
// - The headings of its segments, along and against its points, each
//   worked out when first asked for (a heading costs an arc tangent).
// - The box of each group of kGroupSegments segments: a search skips a
//   group whose box is out of reach (each segment's box lies inside it).
constexpr int32_t kNoHeading = -1;  // headings are 0 to a full turn
constexpr int32_t kGroupSegments = 8;
// Entries kept at most for a road store full of points (past it a road's
// are worked out each time): two headings per segment, a box per group.
constexpr size_t kHeadingsMax = 2 * static_cast<size_t>(CM_ROAD_POINTS_MAX);
constexpr size_t kGroupsMax = static_cast<size_t>(CM_ROAD_POINTS_MAX) / kGroupSegments + CM_ROAD_MAX;
struct GroupBox {
    int32_t minX, minY, maxX, maxY;
};
struct RoadKeep {
    uint32_t stamp = 0;
    uint32_t roadStamp[CM_ROAD_MAX];  // the stamp the road's entries belong to
    size_t firstHeading[CM_ROAD_MAX];
    size_t firstGroup[CM_ROAD_MAX];
    const tagGPOINT *points[CM_ROAD_MAX];
    uint32_t count[CM_ROAD_MAX];
    size_t headingsUsed = 0;
    size_t groupsUsed = 0;
    int32_t headings[kHeadingsMax];
    GroupBox groups[kGroupsMax];
};
RoadKeep s_keep;

void ForgetRoadKeep() {
    s_keep.stamp = 0;
    s_keep.headingsUsed = 0;
    s_keep.groupsUsed = 0;
}

// A held road's kept entries.
struct RoadEntries {
    int32_t *headings = nullptr;
    const GroupBox *groups = nullptr;
};

// The kept entries of a held road with segments; none when they cannot be
// kept (road data put in place without a refresh, or too many).
RoadEntries EntriesOf(int32_t road, const tagGAREALINE &r) {
    RoadKeep &k = s_keep;
    const uint32_t stamp = cmGetRoadDataStamp();
    if (stamp == 0 || road < 0 || road >= CM_ROAD_MAX) return RoadEntries{};
    if (k.stamp != stamp) {
        k.stamp = stamp;
        k.headingsUsed = 0;
        k.groupsUsed = 0;
    }
    const int32_t segments = SegmentsOf(r);
    const size_t headings = 2 * static_cast<size_t>(segments);
    const size_t groups = (static_cast<size_t>(segments) + kGroupSegments - 1) / kGroupSegments;
    if (k.roadStamp[road] == stamp && k.points[road] == r.pstPoints && k.count[road] == r.unCount &&
        k.firstHeading[road] + headings <= k.headingsUsed && k.firstGroup[road] + groups <= k.groupsUsed) {
        return RoadEntries{k.headings + k.firstHeading[road], k.groups + k.firstGroup[road]};
    }
    if (headings > kHeadingsMax - k.headingsUsed || groups > kGroupsMax - k.groupsUsed) return RoadEntries{};
    k.roadStamp[road] = stamp;
    k.points[road] = r.pstPoints;
    k.count[road] = r.unCount;
    k.firstHeading[road] = k.headingsUsed;
    k.firstGroup[road] = k.groupsUsed;
    std::fill(k.headings + k.headingsUsed, k.headings + k.headingsUsed + headings, kNoHeading);
    k.headingsUsed += headings;
    for (int32_t first = 0; first < segments; first += kGroupSegments) {
        // Points first .. last span the group's segments.
        const int32_t last = std::min(segments, first + kGroupSegments);
        GroupBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t i = first; i <= last; ++i) {
            box.minX = std::min(box.minX, r.pstPoints[i].x);
            box.minY = std::min(box.minY, r.pstPoints[i].y);
            box.maxX = std::max(box.maxX, r.pstPoints[i].x);
            box.maxY = std::max(box.maxY, r.pstPoints[i].y);
        }
        k.groups[k.groupsUsed++] = box;
    }
    return RoadEntries{k.headings + k.firstHeading[road], k.groups + k.firstGroup[road]};
}

// Whether no segment of a group can come within reach of p (as OutOfReach
// for each of them).
bool GroupOutOfReach(const Reach &r, const tagGPOINT &p, const GroupBox &g) {
    const int64_t px = p.x, py = p.y;
    return px < int64_t{g.minX} - r.lon || px > int64_t{g.maxX} + r.lon || py < int64_t{g.minY} - r.lat ||
           py > int64_t{g.maxY} + r.lat;
}

// The heading of segment i (a to b) along its points, or against them;
// kept in entries when given.
int32_t SegmentHeading(int32_t *entries, int32_t i, bool against, const tagGPOINT &a, const tagGPOINT &b) {
    int32_t *kept = entries != nullptr ? &entries[2 * static_cast<size_t>(i) + (against ? 1 : 0)] : nullptr;
    if (kept != nullptr && *kept != kNoHeading) return *kept;
    const int32_t azi = against ? cmCalAziOfLine(b.x, b.y, a.x, a.y) : cmCalAziOfLine(a.x, a.y, b.x, b.y);
    if (kept != nullptr) *kept = azi;
    return azi;
}

// One segment of a road as a candidate search sees it.
struct SegmentAt {
    int32_t road;
    int32_t index;
    uint8_t dir;        // the road's direction
    int32_t *headings;  // the road's kept headings, or nullptr
    tagGPOINT a;
    tagGPOINT b;
};

// A candidate's projection from (x, y, z) onto its oriented segment (a to b
// along the points, levels 0), as the search makes it.
void ProjectCandidate(tagMMMATCHSEG &c, int32_t x, int32_t y, int32_t z, const tagGPOINT &a, const tagGPOINT &b) {
    c.lProjPos = c.lReverse != 0 ? Project(x, y, z, b, a, &c.stProj) : Project(x, y, z, a, b, &c.stProj);
}

// Adds a segment d metres from (x, y, z) (within the search's distance) to
// the candidates when its heading is within maxAngle of heading, projected
// from the point when project is set (else its projection is left empty);
// false once the table is full.
bool TrySegment(tagMMMATCHSEG *table, const SegmentAt &s, double d, int32_t x, int32_t y, int32_t z, int32_t heading,
                int32_t maxAngle, bool project) {
    const tagGPOINT &a = s.a;
    const tagGPOINT &b = s.b;
    int32_t azi = 0;
    int32_t diff = kClosedDiff;
    int32_t reverse = 0;
    if (s.dir == rc::kDirAlong) {
        azi = SegmentHeading(s.headings, s.index, false, a, b);
        diff = AbsDiff(azi, heading);
    } else if (s.dir == rc::kDirAgainst) {
        azi = SegmentHeading(s.headings, s.index, true, a, b);
        diff = AbsDiff(azi, heading);
        reverse = 1;
    } else if (s.dir == rc::kDirBoth) {
        const int32_t along = SegmentHeading(s.headings, s.index, false, a, b);
        const int32_t against = SegmentHeading(s.headings, s.index, true, a, b);
        const int32_t dAlong = AbsDiff(along, heading);
        const int32_t dAgainst = AbsDiff(against, heading);
        if (dAgainst <= dAlong) {
            azi = against;
            diff = dAgainst;
            reverse = 1;
        } else {
            azi = along;
            diff = dAlong;
        }
    } else {
        azi = SegmentHeading(s.headings, s.index, false, a, b);
    }
    if (diff > maxAngle) return true;
    if (g_stMatchSeg.lCount >= MM_MATCH_SEG_MAX) return false;
    tagMMMATCHSEG &c = table[g_stMatchSeg.lCount++];
    c = tagMMMATCHSEG{};
    c.lRoad = s.road;
    c.lSegIdx = s.index;
    c.dDistance = d;
    c.lAziDiff = diff;
    c.lAzi = azi;
    c.lReverse = reverse;
    if (project) ProjectCandidate(c, x, y, z, a, b);
    return true;
}

// Calls visit(segment) for each segment of a held road whose box comes
// within reach of p, in point order, while visit returns true; false when
// a visit returned false.
template <typename Visit>
bool VisitRoadSegments(int32_t road, const tagGPOINT &p, const Reach &reach, Visit &&visit) {
    const tagGAREALINE *r = Line(road);
    if (r == nullptr) return true;
    const int32_t segments = SegmentsOf(*r);
    const RoadEntries kept = EntriesOf(road, *r);
    SegmentAt s{road, 0, r->ucFlagsHigh, kept.headings, {}, {}};
    for (int32_t i = 0; i < segments; ++i) {
        if (kept.groups != nullptr && i % kGroupSegments == 0 &&
            GroupOutOfReach(reach, p, kept.groups[i / kGroupSegments])) {
            i += kGroupSegments - 1;
            continue;
        }
        s.index = i;
        s.a = tagGPOINT{r->pstPoints[i].x, r->pstPoints[i].y, 0};
        s.b = tagGPOINT{r->pstPoints[i + 1].x, r->pstPoints[i + 1].y, 0};
        if (OutOfReach(reach, p, s.a, s.b)) continue;
        if (!visit(s)) return false;
    }
    return true;
}

// The candidates of one road's segments; false once the table is full.
bool AddRoadCandidates(tagMMMATCHSEG *table, int32_t road, int32_t x, int32_t y, int32_t z, int32_t heading,
                       double maxDist, int32_t maxAngle, const Reach &reach, bool project) {
    return VisitRoadSegments(road, tagGPOINT{x, y, z}, reach, [&](const SegmentAt &s) {
        const double d = FlatDistance(reach, tagGPOINT{x, y, z}, s.a, s.b);
        return !(d <= maxDist) || TrySegment(table, s, d, x, y, z, heading, maxAngle, project);
    });
}

// The segments around the car: the searches ask from points a few metres
// apart (the reckoned fix, the matched car), fix after fix, and each would
// otherwise walk the boxes of every held road and the segments of each road
// near it. The segments within a wider radius of one point are listed once,
// in the road and point order a full search visits them in; a search whose
// reach lies inside that radius tests only those. The list belongs to the
// road data it was taken from (its stamp, and the points of each road it
// looked at).
constexpr double kShortlistMargin = 50.0;  // metres beyond the asking search's reach
constexpr size_t kShortlistMax = 8192;     // segments (fits 16 bits); beyond, searches walk the roads
struct ShortlistRoad {
    int32_t road;
    const tagGPOINT *points;
    uint32_t count;
};
struct SegmentBox {
    int32_t minX, minY, maxX, maxY;
};
struct Shortlist {
    uint32_t stamp = 0;  // 0: none
    int32_t x = 0;
    int32_t y = 0;
    double radius = 0.0;
    size_t segCount = 0;
    int32_t roadCount = 0;
    SegmentAt segs[kShortlistMax];
    SegmentBox boxes[kShortlistMax];  // each segment's box, scanned first
    SegmentRun runs[kShortlistMax];
    ShortlistRoad roads[CM_ROAD_MAX];
};
Shortlist s_shortlist;

void ForgetShortlist() { s_shortlist.stamp = 0; }

// Lists the segments within radius of (x, y); false when they cannot be
// listed (no boxes for the road data held, too many).
bool MakeShortlist(int32_t x, int32_t y, double radius, uint32_t stamp) {
    Shortlist &l = s_shortlist;
    l.stamp = 0;
    l.segCount = 0;
    l.roadCount = 0;
    const Reach reach = ReachOf(y, radius);
    int32_t near[CM_ROAD_MAX];
    const int32_t n = cmGetRoadsNear(x, y, reach.lon, reach.lat, near);
    if (n < 0) return false;
    const tagGPOINT p{x, y, 0};
    for (int32_t k = 0; k < n; ++k) {
        const tagGAREALINE *r = cmGetRoad(near[k]);
        if (r == nullptr) continue;
        l.roads[l.roadCount++] = ShortlistRoad{near[k], r->pstPoints, r->unCount};
        const bool fits = VisitRoadSegments(near[k], p, reach, [&](const SegmentAt &s) {
            if (l.segCount >= kShortlistMax) return false;
            l.runs[l.segCount] = RunOf(s.a, s.b);
            l.boxes[l.segCount] = SegmentBox{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                                             std::max(s.a.y, s.b.y)};
            l.segs[l.segCount++] = s;
            return true;
        });
        if (!fits) return false;
    }
    l.stamp = stamp;
    l.x = x;
    l.y = y;
    l.radius = radius;
    return true;
}

// Whether the shortlist holds every segment a search of maxDist around
// (x, y) can find: taken from the road data held, its roads unchanged, and
// the search's reach inside its radius (the ground distance from the
// shortlist's point to any segment point within maxDist of (x, y) is at
// most their distance plus maxDist; a little more for rounding).
bool ShortlistServes(int32_t x, int32_t y, double maxDist, uint32_t stamp) {
    const Shortlist &l = s_shortlist;
    if (l.stamp == 0 || l.stamp != stamp) return false;
    if (cmCalDistanceP2P(l.x, l.y, 0, x, y) + maxDist * 1.001 + 1.0 > l.radius) return false;
    for (int32_t k = 0; k < l.roadCount; ++k) {
        const tagGAREALINE *r = cmGetRoad(l.roads[k].road);
        if (r == nullptr || r->pstPoints != l.roads[k].points || r->unCount != l.roads[k].count) return false;
    }
    return true;
}

// All candidates within maxDist and maxAngle of (x, y, z) and heading, in
// road order; projected from the point when project is set.
void BuildCandidates(tagMMMATCHSEG *table, int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist,
                     int32_t maxAngle, bool project) {
    const Reach reach = ReachOf(y, maxDist);
    const uint32_t stamp = cmGetRoadDataStamp();
    if (stamp != 0 && maxDist >= 0.0 && maxDist <= 1e6 &&
        (ShortlistServes(x, y, maxDist, stamp) || MakeShortlist(x, y, maxDist + kShortlistMargin, stamp))) {
        const Shortlist &l = s_shortlist;
        const tagGPOINT p{x, y, z};
        // The boxes within reach: the point within reach of their sides (as
        // OutOfReach), picked without a branch per box (about half of them
        // are, in no order a branch could learn).
        auto clamp32 = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int32_t left = clamp32(int64_t{x} - reach.lon), right = clamp32(int64_t{x} + reach.lon);
        const int32_t bottom = clamp32(int64_t{y} - reach.lat), top = clamp32(int64_t{y} + reach.lat);
        static uint16_t within[kShortlistMax];
        const double far2 = FarSquared(maxDist);
        size_t m = 0;
        for (size_t k = 0; k < l.segCount; ++k) {
            const SegmentBox &box = l.boxes[k];
            within[m] = static_cast<uint16_t>(k);
            m += static_cast<size_t>((box.minX <= right) & (box.maxX >= left) & (box.minY <= top) &
                                     (box.maxY >= bottom));
        }
        for (size_t j = 0; j < m; ++j) {
            const SegmentAt &s = l.segs[within[j]];
            const double d2 = FlatDistance2(reach, p, s.a, l.runs[within[j]]);
            if (d2 > far2) continue;
            const double d = std::sqrt(d2);
            if (!(d <= maxDist)) continue;
            if (!TrySegment(table, s, d, x, y, z, heading, maxAngle, project)) return;
        }
        return;
    }
    // Only the roads whose boxes come within reach can have a candidate.
    int32_t near[CM_ROAD_MAX];
    const int32_t n = cmGetRoadsNear(x, y, reach.lon, reach.lat, near);
    if (n >= 0) {
        for (int32_t k = 0; k < n; ++k) {
            if (!AddRoadCandidates(table, near[k], x, y, z, heading, maxDist, maxAngle, reach, project)) return;
        }
        return;
    }
    const int32_t roads = cmGetRoadCount();
    for (int32_t road = 0; road < roads; ++road) {
        if (!AddRoadCandidates(table, road, x, y, z, heading, maxDist, maxAngle, reach, project)) return;
    }
}

// The last candidate builds, kept with their questions and the road data
// stamp they were built on.
struct BuildQuestion {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t heading;
    double maxDist;
    int32_t maxAngle;
    uint32_t stamp;
    bool operator==(const BuildQuestion &o) const {
        // maxDist compared by its bits: a NaN question is asked again alike.
        return x == o.x && y == o.y && z == o.z && heading == o.heading &&
               std::memcmp(&maxDist, &o.maxDist, sizeof(maxDist)) == 0 && maxAngle == o.maxAngle && stamp == o.stamp;
    }
};
struct KeptBuild {
    BuildQuestion question{};
    int32_t count = 0;
    // Projected from the question's point; else the projections are empty
    // (the build was measured again from another point at once) and are
    // made when the build is taken again as it is.
    bool projected = false;
    tagMMMATCHSEG seg[MM_MATCH_SEG_MAX];
};
constexpr int32_t kKeptBuilds = 2;
struct KeptBuilds {
    KeptBuild builds[kKeptBuilds];
    int32_t next = 0;
};
KeptBuilds s_kept;

void ForgetBuilds() { s_kept = KeptBuilds{}; }

// Whether two ids are the same (as cmSameRoadId, within this file: the
// weights compare every fork with every candidate).
bool SameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) {
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}
// The last fork list and its question (mmCalcForkRoadList).
struct ForkQuestion {
    tagGVAEOBJECTID a;
    tagGVAEOBJECTID b;
    int32_t dirA;
    int32_t dirB;
    int32_t capacity;
    uint32_t stamp;
    bool operator==(const ForkQuestion &o) const {
        return SameId(a, o.a) && SameId(b, o.b) && dirA == o.dirA && dirB == o.dirB && capacity == o.capacity &&
               stamp == o.stamp;
    }
};
constexpr int32_t kForkMemoMax = 128;
struct ForkMemo {
    bool known = false;
    ForkQuestion question{};
    int32_t count = 0;
    tagGVAEOBJECTID ids[kForkMemoMax];
    int32_t kinds[kForkMemoMax];
};
ForkMemo s_forkMemo;

void ForgetForkMemo() { s_forkMemo.known = false; }

// The road data stamp when the relations are a function of the road data
// (worked out on demand for it), else 0.
uint32_t RelationsStamp() {
    const tagCMRELATIONTABLE &table = g_stRoadRelation;
    const uint32_t stamp = cmGetRoadDataStamp();
    if (stamp == 0 || table.bOnDemand == 0 || table.ulStamp != stamp) return 0;
    return stamp;
}

int32_t BuildForkList(const tagGVAEOBJECTID *idA, int32_t dirA, const tagGVAEOBJECTID *idB, int32_t dirB,
                      int32_t capacity, tagGVAEOBJECTID *outIds, int32_t *outKinds);

bool IsCurrentRoad(const tagGVAEOBJECTID &id) { return cmSameRoadId(&id, &g_stPosInfo.stRoadId) != 0; }

// The fork list under construction.
struct ForkList {
    int32_t capacity;
    int32_t count;
    tagGVAEOBJECTID *ids;
    int32_t *kinds;
    bool Full() const { return count >= capacity; }
    // Adds id unless listed; false when the list is full.
    bool Add(const tagGVAEOBJECTID &id, int32_t kind) {
        if (Full()) return false;
        if (!mmCheckExist(count, ids, &id)) {
            ids[count] = id;
            kinds[count] = kind;
            ++count;
        }
        return !Full();
    }
};

// The roads whose connections one fork-list build has taken, with the
// levels still to go from them: a later expansion of the same road in the
// same direction with as many levels or fewer adds nothing new.
struct Expanded {
    int32_t road;
    int32_t dir;
    int32_t levels;
};
constexpr int32_t kExpandedMax = 512;
struct ExpandedList {
    Expanded items[kExpandedMax];
    int32_t count = 0;
};

bool AlreadyExpanded(ExpandedList &done, int32_t road, int32_t dir, int32_t levels) {
    for (int32_t i = 0; i < done.count; ++i) {
        const Expanded &e = done.items[i];
        if (e.road == road && e.dir == dir && e.levels >= levels) return true;
    }
    if (done.count < kExpandedMax) done.items[done.count++] = Expanded{road, dir, levels};
    return false;
}

// Relations of a road at the end the direction leaves it by (0 along its
// points: the last point; 1: the first).
int32_t ExitRelations(int32_t road, int32_t dir, tagCMRELATE *out) {
    int32_t n = MM_CONNECT_MAX;
    cmGetConnectRoad(road, dir == 0 ? 0 : 1, out, &n);
    return n;
}

// Direction on a road entered with a connection code: along its points for
// codes 1 and 3 (entered at its start), against them for 2 and 4.
int32_t OnwardDir(int32_t code) {
    return code == CM_CONNECT_START_AT_FIRST || code == CM_CONNECT_START_AT_LAST ? 0 : 1;
}
bool ValidCode(int32_t code) { return code >= CM_CONNECT_START_AT_FIRST && code <= CM_CONNECT_END_AT_LAST; }

// One level of roads to expand.
struct Frontier {
    static constexpr int32_t kMax = 1024;
    int32_t count = 0;
    int32_t road[kMax];
    int32_t dir[kMax];
};

// The working memory of one fork-list build.
struct ForkScratch {
    ExpandedList expanded;
    Frontier frontier[2];
};

// Adds the roads connected ahead of a seed road level by level: every road of
// a level before any road of the next. false once the list is full.
bool AddForks(ForkScratch &scratch, ForkList &list, int32_t seed, int32_t dir) {
    Frontier *now = &scratch.frontier[0];
    Frontier *next = &scratch.frontier[1];
    now->count = 1;
    now->road[0] = seed;
    now->dir[0] = dir;
    for (int32_t level = 1; level <= kForkLevels && now->count > 0; ++level) {
        next->count = 0;
        const int32_t toGo = kForkLevels - level + 1;
        for (int32_t f = 0; f < now->count; ++f) {
            if (AlreadyExpanded(scratch.expanded, now->road[f], now->dir[f], toGo)) continue;
            tagCMRELATE rel[MM_CONNECT_MAX];
            const int32_t n = ExitRelations(now->road[f], now->dir[f], rel);
            for (int32_t i = 0; i < n; ++i) {
                const tagGAREALINE *r = cmGetRoad(rel[i].lRoad);
                if (r == nullptr || !ValidCode(rel[i].lCode)) continue;
                if (!list.Add(r->stID, rel[i].lCode)) return false;
                if (level < kForkLevels && next->count < Frontier::kMax) {
                    next->road[next->count] = rel[i].lRoad;
                    next->dir[next->count] = OnwardDir(rel[i].lCode);
                    ++next->count;
                }
            }
        }
        Frontier *t = now;
        now = next;
        next = t;
    }
    return !list.Full();
}

// The exit end point of a road travelled in a direction, and its entry point.
const tagGPOINT &ExitPoint(const tagGAREALINE &r, int32_t dir) {
    return dir == 0 ? r.pstPoints[r.unCount - 1] : r.pstPoints[0];
}

double Distance(const tagGPOINT &a, int32_t x, int32_t y) { return cmCalDistanceP2P(a.x, a.y, 0, x, y); }

// The plain nearest segment of a road (kNearestStart when none).
struct Nearest {
    double distance = kNearestStart;
    int32_t seg = -1;
    int32_t pos = MM_PROJ_NONE;
    tagGPOINT point{};
};
Nearest NearestOf(const tagGAREALINE &r, int32_t x, int32_t y, int32_t z) {
    Nearest best;
    const tagGPOINT p{x, y, z};
    const int32_t segments = SegmentsOf(r);
    for (int32_t i = 0; i < segments; ++i) {
        const double d = cmCalDistanceP2L(&p, &r.pstPoints[i], &r.pstPoints[i + 1], 0);
        if (d <= best.distance) {
            best.distance = d;
            best.seg = i;
        }
    }
    if (best.seg >= 0) best.pos = Project(x, y, z, r.pstPoints[best.seg], r.pstPoints[best.seg + 1], &best.point);
    return best;
}

void RememberRoad(const tagGVAEOBJECTID &id) {
    if (cmSameRoadId(&id, &g_stMmState.astNearPair[0])) return;
    g_stMmState.astNearPair[1] = g_stMmState.astNearPair[0];
    g_stMmState.astNearPair[0] = id;
}

}  // namespace

void mmInit(void) {
    ForgetBuilds();
    ForgetRoadKeep();
    ForgetShortlist();
    ForgetForkMemo();
    g_stMatchSeg.lCount = 0;
    g_stWeightSeg.lCount = 0;
    SegArea();
    WeightArea();
    g_stPreMatchRoad = tagMMROADDIR{};
    g_stMmState.stNewest = tagMMROADDIR{};
    g_stForkRoad.lCount = 0;
    g_stMmState.astNearPair[0] = g_stMmState.astNearPair[1] = tagGVAEOBJECTID{};
    g_stMmState.lNearRoad = -1;
}

void mmUnInit(void) {}

void mmSetRememberCompare(int32_t on) { g_stMmState.bRememberCompare = on != 0 ? 1 : 0; }

/* ---- Candidates -------------------------------------------------------------------- */

namespace {

// A new build empties the candidates and the weights: the weights index
// the candidates of the build before.
void EmptyTables() {
    g_stMatchSeg.lCount = 0;
    g_stWeightSeg.lCount = 0;
}

// The build of a question into the table: a kept one (true), else made
// (projected from the question's point when project is set) and kept.
bool BuildOrTake(tagMMMATCHSEG *table, const BuildQuestion &q, bool project) {
    if (q.stamp != 0) {
        for (const KeptBuild &kept : s_kept.builds) {
            if (!(kept.question == q)) continue;
            std::copy(kept.seg, kept.seg + kept.count, table);
            g_stMatchSeg.lCount = kept.count;
            return true;
        }
    }
    BuildCandidates(table, q.x, q.y, q.z, q.heading, q.maxDist, q.maxAngle, project);
    if (q.stamp != 0) {
        KeptBuild &slot = s_kept.builds[s_kept.next];
        s_kept.next = (s_kept.next + 1) % kKeptBuilds;
        slot.question = q;
        slot.count = SegCount();
        slot.projected = project;
        std::copy(table, table + slot.count, slot.seg);
    }
    return false;
}

// Projects the candidates of a kept build taken as it is from its question's
// point, as the search would have (in the table and in the kept build).
void ProjectTaken(tagMMMATCHSEG *table, const BuildQuestion &q) {
    for (KeptBuild &kept : s_kept.builds) {
        if (!(kept.question == q) || kept.projected) continue;
        for (int32_t k = 0; k < kept.count; ++k) {
            tagMMMATCHSEG &c = kept.seg[k];
            const tagGAREALINE *r = Line(c.lRoad);
            if (r == nullptr || c.lSegIdx < 0 || c.lSegIdx >= SegmentsOf(*r)) continue;
            const tagGPOINT a{r->pstPoints[c.lSegIdx].x, r->pstPoints[c.lSegIdx].y, 0};
            const tagGPOINT b{r->pstPoints[c.lSegIdx + 1].x, r->pstPoints[c.lSegIdx + 1].y, 0};
            ProjectCandidate(c, q.x, q.y, q.z, a, b);
        }
        kept.projected = true;
        std::copy(kept.seg, kept.seg + kept.count, table);
        return;
    }
}

}  // namespace

void mmBuildMatchSegment(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle) {
    EmptyTables();
    tagMMMATCHSEG *table = SegArea();
    if (table == nullptr) return;
    // The matchers often ask again for what they asked last (the parallel
    // roads after the match, from the same position): the candidates are a
    // function of the question and the road data.
    const BuildQuestion question{x, y, z, heading, maxDist, maxAngle, cmGetRoadDataStamp()};
    if (BuildOrTake(table, question, true)) ProjectTaken(table, question);
}

void mmBuildMatchSegmentFrom(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle,
                             int32_t srcX, int32_t srcY, int32_t srcZ) {
    EmptyTables();
    tagMMMATCHSEG *table = SegArea();
    if (table == nullptr) return;
    // Projected from the other point only: the search point's projections
    // would be replaced at once.
    const BuildQuestion question{x, y, z, heading, maxDist, maxAngle, cmGetRoadDataStamp()};
    BuildOrTake(table, question, false);
    mmBuildMatchSegUseSrc(srcX, srcY, srcZ);
}

void mmBuildMatchTunnelSegment(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle,
                               int32_t idCount, const tagGVAEOBJECTID *ids) {
    EmptyTables();
    tagMMMATCHSEG *table = SegArea();
    if (table == nullptr || ids == nullptr) return;
    const Reach reach = ReachOf(y, maxDist);
    for (int32_t k = 0; k < idCount; ++k) {
        const int32_t road = cmSearchIdxByObjectId(&ids[k]);
        if (road < 0) continue;
        if (!AddRoadCandidates(table, road, x, y, z, heading, maxDist, maxAngle, reach, true)) return;
    }
}

void mmBuildMatchSegUseSrc(int32_t x, int32_t y, int32_t z) {
    tagMMMATCHSEG *table = SegArea();
    if (table == nullptr) return;
    const tagGPOINT p{x, y, z};
    // Measured as the search measured them.
    const Reach reach = ReachOf(y, 0.0);
    const int32_t n = SegCount();
    for (int32_t k = 0; k < n; ++k) {
        tagMMMATCHSEG &c = table[k];
        const tagGAREALINE *r = Line(c.lRoad);
        if (r == nullptr || c.lSegIdx < 0 || c.lSegIdx >= SegmentsOf(*r)) continue;
        const tagGPOINT &a = r->pstPoints[c.lSegIdx];
        const tagGPOINT &b = r->pstPoints[c.lSegIdx + 1];
        c.dDistance = FlatDistance(reach, p, a, b);
        c.lProjPos = Project(x, y, z, a, b, &c.stProj);
    }
}

/* ---- Weights ------------------------------------------------------------------------ */

namespace {

// Whether (x, y) projects beyond the end of a candidate's road that the
// candidate's direction drives towards: past the last point along the
// points, before the first against them.
bool PastExitEnd(const tagGAREALINE &r, const tagMMMATCHSEG &c, int32_t x, int32_t y, int32_t z) {
    const int32_t segments = SegmentsOf(r);
    const int32_t exitSeg = c.lReverse != 0 ? 0 : segments - 1;
    if (c.lSegIdx != exitSeg || segments < 1) return false;
    tagGPOINT foot{};
    const int32_t pos = Project(x, y, z, r.pstPoints[c.lSegIdx], r.pstPoints[c.lSegIdx + 1], &foot);
    return c.lReverse != 0 ? pos == MM_PROJ_BEFORE : pos == MM_PROJ_BEYOND;
}

// The weights of mmCalcSegmentWeight; reprojected: the candidates' projection
// positions were made from (x, y, z) in point order (mmBuildMatchSegUseSrc)
// and are read instead of projecting again.
void Weigh(int32_t x, int32_t y, int32_t z, int32_t wDist, int32_t wAngle, int32_t wOutside, int32_t guideBonus,
           int32_t currentBonus, int32_t forkBonus, int32_t forkCount, const tagGVAEOBJECTID *forkIds,
           const int32_t *forkKinds, bool reprojected) {
    g_stWeightSeg.lCount = 0;
    tagMMWEIGHT *weights = WeightArea();
    const tagMMMATCHSEG *table = SegArea();
    if (weights == nullptr || table == nullptr) return;
    const int32_t n = SegCount();
    const bool guided = g_stGuideRoad.lCount > 0;
    const tagCMROADRELATION *marks = g_stRoadRelation.pstRoads;
    // Distances beyond a segment's end measured as the search measured the
    // candidates.
    const Reach frame = ReachOf(y, 0.0);
    const tagGPOINT p{x, y, z};
    // Each candidate's road, looked up once for the fork rows too.
    const tagGAREALINE *roads[MM_MATCH_SEG_MAX];
    for (int32_t k = 0; k < n; ++k) {
        const tagMMMATCHSEG &c = table[k];
        int64_t w = static_cast<int64_t>(wAngle) * c.lAziDiff / 100 + static_cast<int64_t>(wDist) * Trunc(c.dDistance);
        roads[k] = cmGetRoad(c.lRoad);
        const tagGAREALINE *r = Line(c.lRoad);
        if (r != nullptr && c.lSegIdx >= 0 && c.lSegIdx < SegmentsOf(*r)) {
            const tagGPOINT &a = r->pstPoints[c.lSegIdx];
            const tagGPOINT &b = r->pstPoints[c.lSegIdx + 1];
            tagGPOINT foot{};
            const int32_t pos = reprojected ? c.lProjPos : Project(x, y, z, a, b, &foot);
            double out = 0.0;
            if (pos == MM_PROJ_BEFORE) out = FlatDistance(frame, p, a, a);
            if (pos == MM_PROJ_BEYOND) out = FlatDistance(frame, p, b, b);
            w += static_cast<int64_t>(wOutside) * Trunc(out);
            if (guided && marks != nullptr && marks[c.lRoad].ucGuide == 1) w -= guideBonus;
        }
        weights[k] = tagMMWEIGHT{Saturate(w), k};
    }
    g_stWeightSeg.lCount = n;
    if (forkIds == nullptr || forkKinds == nullptr) return;
    // The current road counts when it is a full id held in the road data.
    const bool currentHeld = FullId(&g_stPosInfo.stRoadId) && cmSearchIdxByObjectId(&g_stPosInfo.stRoadId) >= 0;
    for (int32_t f = 0; f < forkCount; ++f) {
        const tagGVAEOBJECTID &id = forkIds[f];
        const int32_t kind = forkKinds[f];
        const bool current = IsCurrentRoad(id);
        const bool entersAtStart = kind == CM_CONNECT_START_AT_FIRST || kind == CM_CONNECT_START_AT_LAST;
        const bool entersAtEnd = kind == CM_CONNECT_END_AT_FIRST || kind == CM_CONNECT_END_AT_LAST;
        for (int32_t k = 0; k < n; ++k) {
            const tagMMMATCHSEG &c = table[k];
            const tagGAREALINE *r = roads[k];
            if (r == nullptr || !SameId(r->stID, id)) continue;
            // A road entered at its start is driven along its points, one
            // entered at its end against them; the current road is driven
            // on the way the car goes (turned round it is a U-turn, which
            // has to win on its own against the roads it could turn into).
            const bool applies = current ? c.lReverse == g_stPosInfo.lReverse || !currentHeld
                                         : (!entersAtStart && c.lReverse != 0) || (!entersAtEnd && c.lReverse == 0);
            if (!applies) continue;
            int64_t w = weights[k].lWeight;
            w -= forkBonus;
            if (guided && rc::positioningConnector(r->ucKind)) w -= guideBonus;
            // The current road keeps its bonus while the car is on it: not
            // once the position lies past the end it is driven towards
            // (the car has left it for the road beyond). Nor does the
            // current road turned round: a U-turn has to win
            // on its own.
            if (currentHeld && current && c.lReverse == g_stPosInfo.lReverse && !PastExitEnd(*r, c, x, y, z)) {
                w -= currentBonus;
            }
            weights[k].lWeight = Saturate(w);
        }
    }
}

}  // namespace

void mmCalcSegmentWeight(int32_t x, int32_t y, int32_t z, int32_t wDist, int32_t wAngle, int32_t wOutside,
                         int32_t guideBonus, int32_t currentBonus, int32_t forkBonus, int32_t forkCount,
                         const tagGVAEOBJECTID *forkIds, const int32_t *forkKinds) {
    Weigh(x, y, z, wDist, wAngle, wOutside, guideBonus, currentBonus, forkBonus, forkCount, forkIds, forkKinds,
          false);
}

void mmCalcSegmentWeightReprojected(int32_t x, int32_t y, int32_t z, int32_t wDist, int32_t wAngle, int32_t wOutside,
                                    int32_t guideBonus, int32_t currentBonus, int32_t forkBonus, int32_t forkCount,
                                    const tagGVAEOBJECTID *forkIds, const int32_t *forkKinds) {
    Weigh(x, y, z, wDist, wAngle, wOutside, guideBonus, currentBonus, forkBonus, forkCount, forkIds, forkKinds,
          true);
}

int32_t mmCalConnectWeight(double distance) {
    // Below 10 m one step, one more for each 5 m up to 40 m; a longer jump
    // (or none that can be measured) is back to one step.
    static const double kBelow[] = {10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0};
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kBelow) / sizeof(kBelow[0])); ++i) {
        if (distance < kBelow[i]) return kConnectStep * (i + 1);
    }
    return kConnectStep;
}

/* ---- Fork roads ----------------------------------------------------------------------- */

int32_t mmCalcForkRoadList(const tagGVAEOBJECTID *idA, int32_t dirA, const tagGVAEOBJECTID *idB, int32_t dirB,
                           int32_t capacity, tagGVAEOBJECTID *outIds, int32_t *outKinds) {
    if (capacity <= 0 || outIds == nullptr || outKinds == nullptr) return 0;
    // The car stays on the same two roads for many fixes: the last list is
    // kept with its question while the relations are worked out from the
    // same road data.
    const tagGVAEOBJECTID none{};
    const ForkQuestion question{idA != nullptr ? *idA : none, idB != nullptr ? *idB : none, dirA, dirB, capacity,
                                RelationsStamp()};
    ForkMemo &memo = s_forkMemo;
    if (question.stamp != 0 && capacity <= kForkMemoMax && memo.known && memo.question == question) {
        std::copy(memo.ids, memo.ids + memo.count, outIds);
        std::copy(memo.kinds, memo.kinds + memo.count, outKinds);
        return memo.count;
    }
    const int32_t count = BuildForkList(idA, dirA, idB, dirB, capacity, outIds, outKinds);
    memo.known = false;
    if (question.stamp != 0 && capacity <= kForkMemoMax) {
        memo.question = question;
        memo.count = count;
        std::copy(outIds, outIds + count, memo.ids);
        std::copy(outKinds, outKinds + count, memo.kinds);
        memo.known = true;
    }
    return count;
}

namespace {

int32_t BuildForkList(const tagGVAEOBJECTID *idA, int32_t dirA, const tagGVAEOBJECTID *idB, int32_t dirB,
                      int32_t capacity, tagGVAEOBJECTID *outIds, int32_t *outKinds) {
    ForkList list{capacity, 0, outIds, outKinds};
    static_assert(sizeof(ForkScratch) < 32 * 1024, "the fork scratch lives on the stack");
    ForkScratch scratch;
    const tagGVAEOBJECTID *seeds[2] = {idA, idB};
    const int32_t dirs[2] = {dirA, dirB};
    for (int32_t s = 0; s < 2 && !list.Full(); ++s) {
        if (!FullId(seeds[s])) continue;
        if (!list.Add(*seeds[s], 0)) break;
        const int32_t road = cmSearchIdxByObjectId(seeds[s]);
        if (road < 0) continue;
        if (!AddForks(scratch, list, road, dirs[s] != 0 ? 1 : 0)) break;
    }
    return list.count;
}

}  // namespace

int32_t mmCheckExist(int32_t count, const tagGVAEOBJECTID *ids, const tagGVAEOBJECTID *id) {
    if (ids == nullptr || id == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (cmSameRoadId(&ids[i], id)) return 1;
    }
    return 0;
}

void mmUpdatePreForkRoad(const tagGVAEOBJECTID *id, int32_t dir, int32_t update) {
    if (update == 0) {
        g_stMmState.stNewest = g_stPreMatchRoad;
        return;
    }
    if (id == nullptr || cmSameRoadId(id, &g_stMmState.stNewest.stId)) return;
    const int32_t previous = cmSearchIdxByObjectId(&g_stPreMatchRoad.stId);
    const int32_t given = cmSearchIdxByObjectId(id);
    if (previous >= 0 && given >= 0) {
        const int32_t c = cmTestConnect(previous, given);
        if (c != 0) {
            const bool atLast = c == CM_CONNECT_START_AT_LAST || c == CM_CONNECT_END_AT_LAST;
            if (atLast != (g_stMmState.stNewest.lDir == 0)) return;
        }
    }
    g_stPreMatchRoad = g_stMmState.stNewest;
    g_stMmState.stNewest = tagMMROADDIR{*id, dir};
}

void mmGetNewestRoad(tagMMROADDIR *out) {
    if (out != nullptr) *out = g_stMmState.stNewest;
}

/* ---- Nearest segment and tunnel road ------------------------------------------------ */

double mmGetNearestSeg(int32_t x, int32_t y, int32_t z, int32_t road, tagGPOINT *outPoint, int32_t *outSegIdx,
                       int32_t *outPosition, int32_t remember) {
    g_stMmState.lNearRoad = -1;
    if (outPosition != nullptr) *outPosition = MM_PROJ_NONE;
    const tagGAREALINE *r = road >= 0 ? Line(road) : nullptr;
    if (r == nullptr) return -1.0;
    Nearest best = NearestOf(*r, x, y, z);
    int32_t answer = road;
    if (remember == 1) {
        RememberRoad(r->stID);
        // The older road wins where the two run together.
        const int32_t older = g_stMmState.bRememberCompare != 0 && cmIsRoadId(&g_stMmState.astNearPair[1])
                                  ? cmSearchIdxByObjectId(&g_stMmState.astNearPair[1])
                                  : -1;
        const tagGAREALINE *o = older >= 0 && older != road ? Line(older) : nullptr;
        if (o != nullptr && best.seg >= 0 && !rc::positioningConnector(r->ucKind) &&
            !rc::positioningConnector(o->ucKind)) {
            const Nearest other = NearestOf(*o, x, y, z);
            if (other.seg >= 0 && other.distance < MM_REMEMBER_NEAR_M &&
                cmCalDistanceP2P(other.point.x, other.point.y, 0, best.point.x, best.point.y) <= MM_REMEMBER_APART_M) {
                best = other;
                answer = older;
            }
        }
    }
    if (best.seg < 0) return best.distance;
    g_stMmState.lNearRoad = answer;
    if (outPoint != nullptr) *outPoint = best.point;
    if (outSegIdx != nullptr) *outSegIdx = best.seg;
    if (outPosition != nullptr) *outPosition = best.pos;
    return best.distance;
}

int32_t mmGetNearestSegRoad(void) { return g_stMmState.lNearRoad; }

int32_t mmGetNearestTunnelRoad(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist) {
    const tagGPOINT p{x, y, z};
    double best = kTunnelStart;
    int32_t answer = -1;
    const int32_t roads = cmGetRoadCount();
    for (int32_t road = 0; road < roads; ++road) {
        const tagGAREALINE *r = Line(road);
        if (r == nullptr || !rc::positioningTunnel(r->ucFlagsLow)) continue;
        const int32_t segments = SegmentsOf(*r);
        for (int32_t i = 0; i < segments; ++i) {
            const tagGPOINT &a = r->pstPoints[i];
            const tagGPOINT &b = r->pstPoints[i + 1];
            const double d = cmCalDistanceP2L(&p, &a, &b, 0);
            if (!(d <= maxDist)) continue;
            int32_t azi = cmCalAziOfLine(a.x, a.y, b.x, b.y);
            if (r->ucFlagsHigh == rc::kDirAgainst ||
                (r->ucFlagsHigh == rc::kDirBoth && AbsDiff(azi, heading) > kTunnelTurnBack)) {
                azi = cmCalAziOfLine(b.x, b.y, a.x, a.y);
            }
            if (AbsDiff(azi, heading) <= kTunnelWindow && d <= best) {
                best = d;
                answer = road;
            }
        }
    }
    return answer;
}

/* ---- Fork-road memory ------------------------------------------------------------------ */

void mmUpdateForkRoadList(const tagGVAEOBJECTID *id, int32_t segIdx, int32_t dir, int32_t x, int32_t y, int32_t z,
                          double spare, double radius) {
    (void)segIdx;
    (void)z;
    (void)spare;
    tagMMFORKMEMORY &m = g_stForkRoad;
    if (m.lCount < 0 || m.lCount > MM_FORK_MEMORY_MAX) m.lCount = 0;
    const int32_t road = id != nullptr ? cmSearchIdxByObjectId(id) : -1;
    const tagGAREALINE *given = Line(road);
    if (given == nullptr) {
        m.lCount = 0;
        return;
    }
    dir = dir != 0 ? 1 : 0;
    if (m.lCount == 0) {
        m.astEntry[0] = tagMMFORKENTRY{*id, ExitPoint(*given, dir), dir};
        m.lCount = 1;
    }
    for (int32_t i = 0; i < m.lCount; ++i) {
        if (cmSameRoadId(&m.astEntry[i].stId, id) && m.astEntry[i].lDir != dir) {
            m.lCount = 0;
            return;
        }
    }
    const int32_t present = m.lCount;
    for (int32_t i = 0; i < present; ++i) {
        tagMMFORKENTRY &e = m.astEntry[i];
        const int32_t eRoad = cmSearchIdxByObjectId(&e.stId);
        const tagGAREALINE *er = Line(eRoad);
        if (er == nullptr || (Distance(e.stJunction, x, y) > radius && !cmSameRoadId(&e.stId, id))) {
            e.stId = tagGVAEOBJECTID{};
            continue;
        }
        if (Distance(ExitPoint(*er, e.lDir), x, y) > radius) continue;
        tagCMRELATE rel[MM_CONNECT_MAX];
        const int32_t n = ExitRelations(eRoad, e.lDir, rel);
        for (int32_t k = 0; k < n && m.lCount < MM_FORK_MEMORY_MAX; ++k) {
            const int32_t code = rel[k].lCode;
            const bool fits = e.lDir == 0 ? (code == CM_CONNECT_START_AT_LAST || code == CM_CONNECT_END_AT_LAST)
                                          : (code == CM_CONNECT_START_AT_FIRST || code == CM_CONNECT_END_AT_FIRST);
            const tagGAREALINE *c = Line(rel[k].lRoad);
            if (!fits || c == nullptr) continue;
            bool known = false;
            for (int32_t j = 0; j < m.lCount && !known; ++j) known = cmSameRoadId(&m.astEntry[j].stId, &c->stID) != 0;
            if (known) continue;
            // Entered at its start: along its points; at its end: against them.
            const int32_t onward = OnwardDir(code);
            const tagGPOINT &entry = onward == 0 ? c->pstPoints[0] : c->pstPoints[c->unCount - 1];
            m.astEntry[m.lCount++] = tagMMFORKENTRY{c->stID, entry, onward};
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < m.lCount; ++i) {
        if (!cmIsRoadId(&m.astEntry[i].stId)) continue;
        if (kept != i) m.astEntry[kept] = m.astEntry[i];
        ++kept;
    }
    m.lCount = kept;
}

/* ---- What the matchers share ------------------------------------------------------ */

const tagMMMATCHSEG *mmCandidate(int32_t i) {
    if (g_stMatchSeg.pstSeg == nullptr || i < 0 || i >= g_stMatchSeg.lCount) return nullptr;
    return &g_stMatchSeg.pstSeg[i];
}

const tagMMMATCHSEG *mmBestWeighted(void) {
    if (g_stWeightSeg.pstWeight == nullptr || g_stWeightSeg.lCount <= 0) return nullptr;
    return mmCandidate(g_stWeightSeg.pstWeight[0].lSeg);
}

void mmSortWeights(void) {
    if (g_stWeightSeg.pstWeight != nullptr && g_stWeightSeg.lCount > 1) {
        cmQuickSortWeight(g_stWeightSeg.pstWeight, 0, g_stWeightSeg.lCount - 1);
    }
}

void mmClearCandidates(void) {
    g_stMatchSeg.lCount = 0;
    g_stWeightSeg.lCount = 0;
}

void mmSetMatchData(tagCMPOSINFO *p, int32_t at, int32_t value) {
    if (p == nullptr || at < 0 || at + static_cast<int32_t>(sizeof(value)) > static_cast<int32_t>(sizeof(p->aucMatchData))) return;
    std::memcpy(&p->aucMatchData[at], &value, sizeof(value));
}

int32_t mmGetMatchData(const tagCMPOSINFO *p, int32_t at) {
    int32_t v = 0;
    if (p == nullptr || at < 0 || at + static_cast<int32_t>(sizeof(v)) > static_cast<int32_t>(sizeof(p->aucMatchData))) return 0;
    std::memcpy(&v, &p->aucMatchData[at], sizeof(v));
    return v;
}

void mmSetMatchState(int32_t state, int32_t reason) {
    g_stEnvInfo.lMatchState = state;
    cmRecordMatchMode(reason);
}

int32_t mmForkListOfHistory(int32_t capacity, tagGVAEOBJECTID *ids, int32_t *kinds) {
    tagGVAEOBJECTID newest{};
    int32_t dir = 0;
    if (const tagCMPOSINFO *h = cmGetHistMatchPosPt(0)) {
        newest = h->stRoadId;
        dir = h->lReverse;
    }
    return mmCalcForkRoadList(&g_stPreMatchRoad.stId, g_stPreMatchRoad.lDir, &newest, dir, capacity, ids, kinds);
}

int32_t mmRoadsAdjoin(int32_t a, int32_t b) {
    if (a < 0 || b < 0) return 0;
    for (int32_t end = 0; end < 2; ++end) {
        tagCMRELATE related[MM_CONNECT_MAX];
        int32_t n = MM_CONNECT_MAX;
        cmGetConnectRoad(a, end, related, &n);
        for (int32_t k = 0; k < n; ++k) {
            if (related[k].lRoad == b) return 1;
        }
    }
    return 0;
}

const tagMMMATCHSEG *mmCheckLeaveRows(const tagMMLEAVEROW *rows, tagMMLEAVESLOT *slots, int32_t count,
                                      const tagMMMATCHSEG *nearest, double minWidth, double minReach,
                                      double maxDistance, const tagGPOINT *at, uint32_t now) {
    const tagGAREALINE *road = nearest != nullptr ? cmGetRoad(nearest->lRoad) : nullptr;
    if (rows == nullptr || slots == nullptr || at == nullptr || road == nullptr) return nullptr;
    for (int32_t j = 0; j < count; ++j) {
        const tagMMLEAVEROW &row = rows[j];
        tagMMLEAVESLOT &slot = slots[j];
        const auto holds = [&row, minWidth, minReach, maxDistance](const tagMMMATCHSEG *c) {
            const tagGAREALINE *r = c != nullptr ? cmGetRoad(c->lRoad) : nullptr;
            if (r == nullptr || c->dDistance >= maxDistance) return false;
            const double width = std::max(minWidth, static_cast<double>(r->unWidth));
            return c->dDistance < std::max(width * row.dFactor, minReach) && c->lAziDiff < row.lAngle;
        };
        const tagMMMATCHSEG *held = nullptr;
        if (slot.bUsed != 0) {
            const tagMMMATCHSEG *joined = nullptr;
            const int32_t slotRoad = cmSearchIdxByObjectId(&slot.stRoad);
            for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) {
                const tagMMMATCHSEG *c = mmCandidate(i);
                if (!holds(c)) continue;
                const tagGAREALINE *r = cmGetRoad(c->lRoad);
                if (cmSameRoadId(&slot.stRoad, &r->stID)) {
                    if (held == nullptr || c->dDistance < held->dDistance) held = c;
                } else if (mmRoadsAdjoin(slotRoad, c->lRoad) != 0 &&
                           (joined == nullptr || c->dDistance < joined->dDistance)) {
                    joined = c;
                }
            }
            if (held == nullptr && joined != nullptr) {
                held = joined;
                slot.stRoad = cmGetRoad(joined->lRoad)->stID;
            }
        }
        if (held == nullptr) {
            slot = holds(nearest) ? tagMMLEAVESLOT{1, road->stID, *at, now} : tagMMLEAVESLOT{};
            continue;
        }
        if (cmCalDistanceP2P(at->x, at->y, 0, slot.stPos.x, slot.stPos.y) > row.dDistance &&
            static_cast<int32_t>(now - slot.ulTime) > static_cast<int32_t>(row.ulTime)) {
            return held;
        }
    }
    return nullptr;
}
