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

// One scan's outcome: the best foot-inside score with the candidates that
// share it (in the order found), and the best vertex score with its road and
// segment.
struct Search {
    int32_t best = RSOU_NO_SCORE;
    tagVMMATCHRESULT cand[RSOU_MAX_CANDIDATES] = {};
    int32_t candCount = 0;
    int32_t vertexBest = RSOU_NO_SCORE;
    int32_t vertexRoad = -1;
    int32_t vertexSeg = -1;
    bool footFound = false;
};

// Metres per millionth of a degree of latitude, and the share by which the
// plane estimate below may fall short of the engine's distance (far more than
// the two differ over a search square, plus the truncation of a metre).
constexpr double kMetresPerUnitY = 0.111195;
constexpr double kEstimateShare = 0.98;

// The segment test of every search: segment seg of road i against the car.
// wide: an equal foot-inside score joins the candidate list (wide search);
// otherwise only a lower score replaces the result. scale: cos(latitude) of
// the road.
//
// The foot of the perpendicular is taken with x scaled by the cosine of the
// latitude, as the directions are: in raw map units a foot on a diagonal
// road lies metres away from the true nearest point at the sample city's
// latitude, which would put the car that far ahead or behind on the route.
// A plane estimate of the distance skips the engine's distance (and the
// angle class) for segments that cannot reach the best score: a score is at
// least the distance, truncated, plus 1, so one whose estimate exceeds the
// best by the margin cannot equal or beat it.
void testSegment(Search &s, const tagGUIDEROAD *road, int32_t i, int32_t seg, int32_t cx, int32_t cy, float heading,
                 bool wide, double scale)
{
    const tagGPOINT &p = road->pstPoints[seg];
    const tagGPOINT &q = road->pstPoints[seg + 1];
    const double bx = (static_cast<double>(q.x) - p.x) * scale;
    const double by = static_cast<double>(q.y) - p.y;
    const double ux = (static_cast<double>(cx) - p.x) * scale;
    const double uy = static_cast<double>(cy) - p.y;
    const double len2 = bx * bx + by * by;
    double t = 0.0;
    bool inside;
    if (len2 > 0.0) {
        t = (ux * bx + uy * by) / len2;
        inside = t >= 0.0 && t <= 1.0;
    } else {
        inside = cx == p.x && cy == p.y;
    }
    const double estimate =
        (inside ? std::hypot(ux - t * bx, uy - t * by) : std::hypot(ux, uy)) * kMetresPerUnitY * kEstimateShare;
    const int32_t bound = inside ? s.best : s.vertexBest;
    if (estimate > static_cast<double>(bound)) {
        // Out of reach; it still counts as a foot found when its angle class admits it.
        if (inside && !s.footFound && RouteSou_Angle(p.x, p.y, q.x, q.y, heading) != RSOU_ANGLE_OPPOSITE)
            s.footFound = true;
        return;
    }
    const int32_t k = RouteSou_Angle(p.x, p.y, q.x, q.y, heading);
    if (k == RSOU_ANGLE_OPPOSITE) return;
    if (inside) {
        s.footFound = true;
        const int32_t fx = p.x + static_cast<int32_t>(std::lround(t * (static_cast<double>(q.x) - p.x)));
        const int32_t fy = p.y + static_cast<int32_t>(std::lround(t * (static_cast<double>(q.y) - p.y)));
        const int32_t score = Math_CalcDistance(cx, cy, fx, fy) + k;
        const tagVMMATCHRESULT m = {i, seg, fx, fy, 0, score};
        if (score < s.best) {
            s.best = score;
            s.cand[0] = m;
            s.candCount = 1;
        } else if (wide && score == s.best) {
            // At most ten equal candidates; further ones overwrite the tenth.
            s.cand[s.candCount < RSOU_MAX_CANDIDATES ? s.candCount++ : RSOU_MAX_CANDIDATES - 1] = m;
        }
    } else {
        const int32_t score = Math_CalcDistance(p.x, p.y, cx, cy) + k;
        if (score < s.vertexBest) {
            s.vertexBest = score;
            s.vertexRoad = i;
            s.vertexSeg = seg;
        }
    }
}

// Scans segments from..last of road i.
void scanRoad(Search &s, const tagGUIDEROUTE *r, int32_t i, int32_t from, int32_t cx, int32_t cy, float heading,
              bool wide)
{
    const tagGUIDEROAD *road = roadOf(r, i);
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return;
    if (from < 0) from = 0;
    const double scale = std::cos(static_cast<double>(road->pstPoints[0].y) / 1e6 * kDegToRad);
    for (int32_t seg = from; seg + 1 < road->usPointCount; ++seg)
        testSegment(s, road, i, seg, cx, cy, heading, wide, scale);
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

int32_t RouteSou_Angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float heading)
{
    if (x1 == x2 && y1 == y2) return RSOU_ANGLE_ALONG;
    // Segment direction counter-clockwise from east, x scaled by the cosine
    // of the latitude so that it compares with the car's true course.
    const double lat = (static_cast<double>(y1) + static_cast<double>(y2)) / 2.0 / 1e6;
    const double dx = (static_cast<double>(x2) - static_cast<double>(x1)) * std::cos(lat * kDegToRad);
    const double dy = static_cast<double>(y2) - static_cast<double>(y1);
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0)) return RSOU_ANGLE_ALONG;
    double c = dx / len;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    double dir = std::acos(c) / kDegToRad;
    if (!(dy > 0.0)) dir = 360.0 - dir;
    if (!std::isfinite(heading)) return RSOU_ANGLE_OPPOSITE;
    double h = std::fmod(static_cast<double>(heading), 360.0);
    if (h < 0.0) h += 360.0;
    const double d = std::fabs(dir - h);
    if (d < 20.0 || d > 340.0) return RSOU_ANGLE_ALONG;
    if ((d >= 20.0 && d <= 45.0) || (d >= 315.0 && d <= 340.0)) return RSOU_ANGLE_NEAR;
    if ((d >= 45.0 && d < 135.0) || (d > 225.0 && d <= 315.0)) return RSOU_ANGLE_ACROSS;
    return RSOU_ANGLE_OPPOSITE;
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
    const int32_t cx = car->x;
    const int32_t cy = car->y;
    const float heading = car->fHeading;

    // 1-2. Local search: the rest of the current road, the next road, and
    // the road after next when no foot fell inside a segment. The current
    // road is scanned from one segment before the car's: a fix a few metres
    // behind the start of the car's segment (receiver noise) still finds its
    // foot there instead of sending the search to roads far ahead. The road
    // index never goes back.
    const int32_t firstSeg = curSeg > 0 ? curSeg - 1 : 0;
    Search s;
    scanRoad(s, r, cur, firstSeg, cx, cy, heading, false);
    if (cur + 1 < count) scanRoad(s, r, cur + 1, 0, cx, cy, heading, false);
    if (!s.footFound && cur < count - 2) scanRoad(s, r, cur + 2, 0, cx, cy, heading, false);

    // 3-4. Close enough on the roads ahead.
    if (s.best < RSOU_LOCAL_ACCEPT) {
        *out = s.cand[0];
        return 1;
    }
    if (s.vertexBest < RSOU_LOCAL_ACCEPT) return takeVertex(r, s, out);

    // 5. Wide search over the blocks and roads overlapping the square.
    const tagGUIDEROUTEEX *ex = r->pstEx;
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const int64_t half = radius > 0 ? radius : 0;
    const tagGRECT sq = {clamp(int64_t{cx} - half), clamp(int64_t{cy} + half), clamp(int64_t{cx} + half),
                         clamp(int64_t{cy} - half)};
    if (ex->pstBlockRects != nullptr) {
        for (int32_t b = 0; b < ex->nBlockCount; ++b) {
            if (!overlaps(ex->pstBlockRects[b], sq)) continue;
            int32_t first = b * GUIDE_BLOCK_ROADS;
            if (first < cur + 2) first = cur + 2;
            int32_t last = (b + 1) * GUIDE_BLOCK_ROADS;
            if (last > count) last = count;
            for (int32_t i = first; i < last; ++i) {
                const tagGUIDEROAD *road = roadOf(r, i);
                if (road == nullptr || !overlaps(road->stBox, sq)) continue;
                scanRoad(s, r, i, 0, cx, cy, heading, true);
            }
        }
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
    // 8. The first candidate that does not lie behind the car.
    for (int32_t c = 0; c < s.candCount; ++c) {
        const tagVMMATCHRESULT &m = s.cand[c];
        if (m.nRoad > cur || (m.nRoad == cur && m.nSeg >= firstSeg)) {
            *out = m;
            out->nScore = s.best;
            return 1;
        }
    }
    return 0;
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
    return GUIDE_OK;
}
