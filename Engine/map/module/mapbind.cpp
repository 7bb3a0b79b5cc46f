/*
 * Road binding (see mapbind.h): the first stage over the loaded meshes, the
 * precise distances, the direction rule, the ordering by mode and the result
 * records; the nearest road's id; the displayed names of roads.
 */
#include "Engine/map/module/mapbind.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/geoservice.h"
#include "dbl_forward.h"
#include "dbl_forward_targets.h"
#include "mek_forward_targets.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

/* The binding result is the engine frame's tagVMBINDROADINFO, word for word. */
static_assert(sizeof(tagGMAPBINDROAD) == sizeof(tagVMBINDROADINFO));
static_assert(offsetof(tagGMAPBINDROAD, nOnSegment) == offsetof(tagVMBINDROADINFO, lKind));
static_assert(offsetof(tagGMAPBINDROAD, nFromStart) == offsetof(tagVMBINDROADINFO, alValue));
static_assert(offsetof(tagGMAPBINDROAD, stRoad) == offsetof(tagVMBINDROADINFO, stLinkID));
static_assert(offsetof(tagGMAPBINDROAD, stQuery) == offsetof(tagVMBINDROADINFO, stPoint1));
static_assert(offsetof(tagGMAPBINDROAD, stSegStart) == offsetof(tagVMBINDROADINFO, alPair));
static_assert(offsetof(tagGMAPBINDROAD, stNearest) == offsetof(tagVMBINDROADINFO, stPoint2));
static_assert(offsetof(tagGMAPBINDROAD, nDistance) == offsetof(tagVMBINDROADINFO, lDistance));
static_assert(offsetof(tagGMAPBINDROAD, nClass) == offsetof(tagVMBINDROADINFO, lWord16));
static_assert(offsetof(tagGMAPBINDROAD, szName) == offsetof(tagVMBINDROADINFO, szName));

namespace {

/* The square of road data loaded around the point (half side, map units). */
constexpr int32_t kLoadHalf = 25000;
/* Precise distances: nothing beyond 15,000 m; a foot inside its segment. */
constexpr int32_t kFarMetres = 15000;
constexpr int32_t kInsideLimit = 19999999;
/* Mode 0: within 10 m only those are examined; preference radius. */
constexpr int32_t kNearMetres = 10;
constexpr int32_t kMinRadius = 10;
constexpr int32_t kDefaultRadius = 2500;
/* The heading is against a segment for differences of 91 to 269 degrees. */
constexpr int32_t kAgainstFirst = 91;
constexpr int32_t kAgainstLast = 269;
/* Direction states: the road's attribute, or for a two-way road 2 (along) and 3 (against). */
constexpr int32_t kStateAlong = 2;
constexpr int32_t kStateAgainst = 3;
/* The request's query scale of the mesh cache. */
constexpr int32_t kQueryScale = 15;

int32_t s_plainScan = 0;

struct Cand {
    int32_t dist;      /* -1 empty or dropped */
    int32_t saved;
    int32_t road;
    int32_t slot;
    int32_t state;
    tagGPOINT segStart;
    int32_t seg;
    int32_t onSeg;
    tagGPOINT nearest;
};

/* One of a road's four nearest segments. */
struct Seg {
    int32_t dist;
    int32_t seg;
    tagGPOINT pt;
};

tagGMAPPARAMS *P() { return g_pstMapParams; }

bool Ready() { return P() != nullptr && g_stPointBuf.pBlock != nullptr; }

const GCHAR kUnknownZh[] = {0x672A, 0x77E5, 0x9053, 0x8DEF, 0};
const GCHAR kRoundaboutZh[] = {0x73AF, 0x5C9B, 0};
const GCHAR kUnknownEn[] = {'N', 'o', ' ', 'D', 'e', 'f', 'i', 'n', 'e', 'd', ' ', 'R', 'o', 'a', 'd', 0};
const GCHAR kRoundaboutEn[] = {'R', 'o', 'u', 'n', 'd', 'a', 'b', 'o', 'u', 't', 0};

void CopyName(GCHAR *out, const GCHAR *in)
{
    int32_t n = 0;
    while (in != nullptr && n < GMAX_NAME - 1 && in[n] != 0) {
        out[n] = in[n];
        ++n;
    }
    out[n] = 0;
}

/* A road's whole shape as map points (coding 1 in place, else into the work
 * buffer); its count, 0 when none. */
int32_t Shape(const tagGMESHDATA &m, const tagGMESHLINE &l, tagGPOINT **pts)
{
    return map2d_GetArray(l.pPoints, l.usCount, pts, l.ucFormat, &m);
}

bool InSpan(int32_t q, int32_t a, int32_t b) { return a <= b ? (q >= a && q < b) : (q > b && q <= a); }

/* The coarse distance of segment (a, b) ending at b: perpendicular when the
 * point lies in the segment's x or y span, else Manhattan to b. */
int32_t Coarse(int32_t x, int32_t y, const tagGPOINT &a, const tagGPOINT &b, bool first)
{
    if (!first && (InSpan(x, a.x, b.x) || InSpan(y, a.y, b.y))) {
        int32_t p[2] = {x, y};
        return pub_CalcProjPoint(a.x, a.y, 0, b.x, b.y, 0, p);
    }
    const int64_t d = std::llabs(int64_t{x} - b.x) + std::llabs(int64_t{y} - b.y);
    return static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
}

/* A lower bound of every coarse distance of a road with this box. */
int64_t BoxBound(int32_t x, int32_t y, const tagGRECT &r)
{
    const double dx = x < r.left ? double(r.left) - x : (x > r.right ? double(x) - r.right : 0.0);
    const double dy = y < r.bottom ? double(r.bottom) - y : (y > r.top ? double(y) - r.top : 0.0);
    return static_cast<int64_t>(std::floor(std::sqrt(dx * dx + dy * dy))) - 1;
}

struct Table {
    Cand c[GMAP_BIND_CANDIDATES];
    int32_t used = 0;
    bool Full() const { return used >= GMAP_BIND_CANDIDATES; }
    int32_t Largest() const
    {
        int32_t m = -1;
        for (const Cand &k : c) m = std::max(m, k.dist);
        return m;
    }
};

void Clear(Table &t)
{
    for (Cand &k : t.c) {
        k = Cand{-1, -1, -1, -1, 0, {0, 0, 0}, 0, 0, {0, 0, 0}};
    }
    t.used = 0;
}

/* The first stage in one mesh (modes 0 and 2). */
void BindDetailEx(const tagGMESHDATA &m, int32_t slot, int32_t x, int32_t y, Table &t)
{
    bool limited = t.Full();
    int32_t limit = limited ? t.Largest() : 0;
    for (uint32_t r = 0; r < mv::familyCount(m, mv::kGeomLines); ++r) {
        const tagGMESHLINE &l = m.pstRoads[r];
        if (!rc::bindingCandidate(l.ucFlags) || l.usCount < 1) {
            continue;
        }
        if (limited && s_plainScan == 0 && BoxBound(x, y, l.stRect) > limit) {
            continue;  // no segment of it could enter the table
        }
        tagGPOINT *pts = nullptr;
        const int32_t n = Shape(m, l, &pts);
        if (n <= 0 || pts == nullptr) {
            continue;
        }
        Seg own[GMAP_BIND_PER_ROAD];
        int32_t no = 0;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t d = Coarse(x, y, k > 0 ? pts[k - 1] : pts[0], pts[k], k == 0);
            if ((limited && d > limit) || (no == GMAP_BIND_PER_ROAD && d > own[no - 1].dist)) {
                continue;
            }
            int32_t at = 0;
            while (at < no && own[at].dist <= d) ++at;
            if (at >= GMAP_BIND_PER_ROAD) {
                continue;
            }
            for (int32_t j = std::min(no, GMAP_BIND_PER_ROAD - 1); j > at; --j) own[j] = own[j - 1];
            own[at] = {d, k, pts[k]};
            no = std::min(no + 1, GMAP_BIND_PER_ROAD);
        }
        for (int32_t j = 0; j < no; ++j) {
            int32_t put = -1;
            if (!t.Full()) {
                for (int32_t i = 0; i < GMAP_BIND_CANDIDATES && put < 0; ++i) {
                    if (t.c[i].dist < 0) put = i;
                }
                ++t.used;
            } else {
                int32_t worst = 0;
                for (int32_t i = 1; i < GMAP_BIND_CANDIDATES; ++i) {
                    if (t.c[i].dist > t.c[worst].dist) worst = i;
                }
                if (own[j].dist < t.c[worst].dist) put = worst;
            }
            if (put < 0) {
                continue;
            }
            Cand &c = t.c[put];
            c = Cand{own[j].dist, own[j].dist, static_cast<int32_t>(r), slot, 0, own[j].pt, own[j].seg, 0, own[j].pt};
        }
        if (t.Full()) {
            limited = true;
            limit = t.Largest();
        }
    }
    /* Ascending with empty entries last, equal distances in table order. */
    std::stable_sort(std::begin(t.c), std::end(t.c), [](const Cand &a, const Cand &b) {
        if (a.dist < 0 || b.dist < 0) return a.dist >= 0 && b.dist < 0;
        return a.dist < b.dist;
    });
}

/* Mode 1: the given road as a candidate of distance 0. */
void BindDetailbyID(const tagGMESHDATA &m, int32_t slot, const tagGVAEOBJECTID &key, Table &t)
{
    int32_t index = -1;
    if (key.u16AdareaID != 0) {
        tagGVAEOBJECTID world{};
        if (dbl_m2dl_GetWorldMeshIDByAreaMeshID(&key, &world) != 0 || world.unMeshID != m.stKey.unMeshID) {
            return;
        }
        index = dbl_m2dl_GetRoadIdxByPackID(&m, &key);
    } else {
        if (key.unMeshID != m.stKey.unMeshID) {
            return;
        }
        index = static_cast<int32_t>(key.unObjectID);
    }
    const tagGMESHLINE *l = mv::lineAt(m, 0, index);
    if (l == nullptr || !rc::bindingCandidate(l->ucFlags)) {
        return;
    }
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES - 1; ++i) {
        if (t.c[i].dist < 0) {
            t.c[i] = Cand{0, 0, index, slot, 0, {0, 0, 0}, 0, 0, {0, 0, 0}};
            ++t.used;
            return;
        }
    }
}

bool Before(const Cand &a, const Cand &b)
{
    if (a.dist < 0 || b.dist < 0) return a.dist >= 0 && b.dist < 0;
    return a.dist < b.dist;
}

/* Loads the road data around the point and runs the first stage; the
 * candidates after compaction (-1: no road data, 0: none). */
int32_t FirstStage(int32_t mode, const tagGMAPBINDREQUEST &q, Table &t, tagGMESHREC **records)
{
    map2ddata_InitMesh();
    const tagGRECT rect = {static_cast<int32_t>(std::max<int64_t>(int64_t{q.nX} - kLoadHalf, INT32_MIN)),
                           static_cast<int32_t>(std::min<int64_t>(int64_t{q.nY} + kLoadHalf, INT32_MAX)),
                           static_cast<int32_t>(std::min<int64_t>(int64_t{q.nX} + kLoadHalf, INT32_MAX)),
                           static_cast<int32_t>(std::max<int64_t>(int64_t{q.nY} - kLoadHalf, INT32_MIN))};
    tagGMESHVIEW view{};
    view.nScaleValue = kQueryScale;
    view.nLevel = 4;
    tagGMESHLISTITEM list[GMAP_MESHES_PER_REQUEST];
    tagGMESHREC *recs = nullptr;
    if (map2ddata_LoadMapData(GMAP_KIND_MATCHING, &view, &rect, list, &recs) != 0 || view.nMeshCount == 0 ||
        recs == nullptr) {
        return -1;
    }
    bool any = false;
    Clear(t);
    for (int32_t k = 0; k < view.nMeshCount && k < GMAP_MESHES_PER_REQUEST; ++k) {
        const int32_t r = list[k].nRecord;
        if (r < 0 || r >= GMAP_LEVEL_RECORDS || !mv::hasData(recs[r].stData)) {
            continue;
        }
        any = true;
        if (mode == GMAP_BIND_GIVEN) {
            BindDetailbyID(recs[r].stData, r, q.stRoad, t);
        } else {
            BindDetailEx(recs[r].stData, r, q.nX, q.nY, t);
        }
    }
    if (!any) {
        return -1;
    }
    *records = recs;
    /* Compaction: the first entry of a road (the nearest) stays. */
    int32_t n = 0;
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES && t.c[i].dist >= 0; ++i) {
        bool repeat = false;
        for (int32_t j = 0; j < n && !repeat; ++j) {
            repeat = t.c[j].road == t.c[i].road && t.c[j].slot == t.c[i].slot;
        }
        if (!repeat) {
            t.c[n++] = t.c[i];
        }
    }
    return n;
}

int32_t ResultCount(int32_t most, int32_t candidates)
{
    int32_t n = most <= 0 ? GMAP_BIND_DEFAULT_RESULTS : std::min(most, GMAP_BIND_RESULTS);
    return std::min(n, candidates);
}

/* Ordering by mode (mapinfo_BindRoadDealWith); the number of results. */
int32_t BindRoadDealWith(int32_t mode, const tagGMAPBINDREQUEST &q, tagGMESHREC *recs, Cand *c, int32_t n)
{
    const int32_t want = ResultCount(q.nMost, n);
    std::stable_sort(c, c + n, Before);
    if (mode != GMAP_BIND_SUITED) {
        return want;
    }
    const bool near = n > 0 && c[0].dist >= 0 && c[0].dist <= kNearMetres;
    int32_t examined = 0;
    while (examined < n && c[examined].dist >= 0 && (!near || c[examined].dist <= kNearMetres)) {
        ++examined;
    }
    const int32_t radius = q.nRadius < kMinRadius ? kDefaultRadius : q.nRadius;
    bool survivor = false;
    for (int32_t i = 0; i < examined; ++i) {
        const tagGMESHLINE *l = mv::lineAt(recs[c[i].slot].stData, 0, c[i].road);
        if (l == nullptr || !rc::bindingSuited(l->ucClass, l->ucKind, mv::formOf(*l))) {
            c[i].dist = -1;
        } else if (c[i].dist <= radius) {
            survivor = true;
        }
    }
    if (!survivor) {
        for (int32_t i = 0; i < examined; ++i) c[i].dist = c[i].saved;
        std::stable_sort(c, c + n, Before);
        return want;
    }
    std::stable_sort(c, c + examined, Before);
    for (int32_t i = 0; i < examined; ++i) c[i].dist = c[i].saved;
    if (n > 1) {
        std::stable_sort(c + 1, c + n, Before);
    }
    return want;
}

int32_t LineDir(const tagGPOINT &a, const tagGPOINT &b)
{
    const int32_t d = pub_CalcLineDir(a.x, a.y, b.x, b.y);
    return d >= 360 ? d - 360 : d;
}

}  // namespace

void mapinfo_SetBindScan(int32_t plain) { s_plainScan = plain != 0 ? 1 : 0; }

void mapinfo_LineNameDealWith(GCHAR *out, const GCHAR *name, uint8_t kind)
{
    if (out == nullptr) {
        return;
    }
    out[0] = 0;
    if (name != nullptr && name[0] != 0) {
        CopyName(out, name);
        return;
    }
    const int32_t language = P() != nullptr ? P()->cLanguage : 0;
    const bool roundabout = rc::bindingRoundabout(kind);
    if (language == 0 || language == 2) {
        CopyName(out, roundabout ? kRoundaboutZh : kUnknownZh);
    } else if (language == 1) {
        CopyName(out, roundabout ? kRoundaboutEn : kUnknownEn);
    }
}

int32_t minfo_GetMinDisInfo(int32_t x, int32_t y, const tagGPOINT *shape, int32_t count, tagGPOINT *segStart,
                            int32_t *segment, tagGPOINT *nearest, int32_t *onSegment)
{
    if (shape == nullptr || count < 2) {
        return -1;
    }
    int32_t best = kFarMetres;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const tagGPOINT &a = shape[i];
        const tagGPOINT &b = shape[i + 1];
        int32_t p[2] = {x, y};
        const int32_t r = pub_CalcProjPoint(a.x, a.y, 0, b.x, b.y, 0, p);
        if (r <= kInsideLimit) {
            const int32_t d = pub_CalcP2PDistance(x, y, p[0], p[1]);
            if (d < best) {
                best = d;
                if (segment) *segment = i;
                if (segStart) *segStart = a;
                if (nearest) *nearest = {p[0], p[1], 0};
                if (onSegment) *onSegment = 1;
            }
            continue;
        }
        const int32_t d = pub_CalcP2PDistance(x, y, a.x, a.y);
        const int32_t c = pub_CalcP2PDistance(x, y, b.x, b.y);
        if (d < best && c >= d) {
            best = d;
            if (segment) *segment = i;
            if (segStart) *segStart = a;
            if (nearest) *nearest = a;
            if (onSegment) *onSegment = 0;
        }
        if (c < best && c < d) {
            best = c;
            if (segment) *segment = i + 1;
            if (segStart) *segStart = b;
            if (nearest) *nearest = b;
            if (onSegment) *onSegment = 0;
        }
    }
    return best >= kFarMetres ? -1 : best;
}

int32_t mapinfo_GetBindRoad(const tagGMAPBINDREQUEST *request, tagGMAPBINDROAD **out)
{
    tagGMAPPARAMS *p = P();
    if (out != nullptr) {
        *out = p != nullptr ? p->astBindRoads : nullptr;
    }
    if (!Ready() || request == nullptr) {
        return 0;
    }
    tagGMAPBINDREQUEST q = *request;
    const int32_t mode = static_cast<uint32_t>(q.nMode) > GMAP_BIND_ANY ? GMAP_BIND_ANY : q.nMode;
    static Table t;
    tagGMESHREC *recs = nullptr;
    const int32_t n = FirstStage(mode, q, t, &recs);
    if (n <= 0) {
        return n;
    }
    Cand *c = t.c;
    const int32_t heading = q.nHeading < 0 ? -1 : q.nHeading % 360;
    for (int32_t i = 0; i < n; ++i) {
        const tagGMESHDATA &m = recs[c[i].slot].stData;
        const tagGMESHLINE *l = mv::lineAt(m, 0, c[i].road);
        tagGPOINT *pts = nullptr;
        const int32_t np = l != nullptr ? Shape(m, *l, &pts) : 0;
        tagGPOINT segStart = c[i].segStart;
        tagGPOINT nearest = c[i].nearest;
        int32_t seg = c[i].seg;
        int32_t on = 0;
        const int32_t d = np >= 2 ? minfo_GetMinDisInfo(q.nX, q.nY, pts, np, &segStart, &seg, &nearest, &on) : -1;
        if (d >= 0) {
            c[i].dist = d;
            c[i].segStart = segStart;
            c[i].seg = seg;
            c[i].nearest = nearest;
            c[i].onSeg = on;
        }
        c[i].saved = c[i].dist;
        /* The direction rule. */
        const uint8_t dir = l != nullptr ? rc::bindingDirection(l->ucFlags) : 0;
        c[i].state = dir;
        if (dir == rc::kDirClosed) {
            c[i].dist = -1;
            continue;
        }
        if (heading < 0 || np < 2) {
            continue;
        }
        const int32_t s = std::clamp(c[i].seg, 0, np - 2);
        const int32_t diff = ((LineDir(pts[s], pts[s + 1]) - heading) % 360 + 360) % 360;
        const bool against = diff >= kAgainstFirst && diff <= kAgainstLast;
        if (dir == rc::kDirBoth) {
            c[i].state = against ? kStateAgainst : kStateAlong;
        } else if ((dir == rc::kDirAlong && against) || (dir == rc::kDirAgainst && !against)) {
            c[i].dist = -1;
        }
    }
    const int32_t want = BindRoadDealWith(mode, q, recs, c, n);
    int32_t filled = 0;
    for (int32_t i = 0; i < want && c[i].dist >= 0; ++i) {
        const tagGMESHDATA &m = recs[c[i].slot].stData;
        const tagGMESHLINE *l = mv::lineAt(m, 0, c[i].road);
        tagGMAPBINDROAD &r = p->astBindRoads[filled];
        std::memset(&r, 0, sizeof(r));
        r.nOnSegment = c[i].onSeg;
        tagGPOINT *pts = nullptr;
        const int32_t np = l != nullptr ? Shape(m, *l, &pts) : 0;
        int64_t along = 0;
        for (int32_t k = 0; k < c[i].seg && k + 1 < np; ++k) {
            along += pub_CalcP2PDistance(pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y);
        }
        along += pub_CalcP2PDistance(c[i].segStart.x, c[i].segStart.y, c[i].nearest.x, c[i].nearest.y);
        r.nFromStart = static_cast<int32_t>(std::min<int64_t>(along, INT32_MAX));
        r.nReverse = c[i].state == kStateAgainst ? 1 : 0;
        if (dbl_m2dl_GetPackRoadId(&m, c[i].road, &r.stRoad) != 0) {
            std::memset(&r.stRoad, 0, sizeof(r.stRoad));
        }
        r.stQuery = {q.nX, q.nY, 0};
        r.stSegStart = c[i].segStart;
        r.stNearest = c[i].nearest;
        r.nDistance = c[i].dist;
        r.nClass = l != nullptr ? l->ucClass : 0;
        mapinfo_LineNameDealWith(r.szName, l != nullptr ? l->pszName : nullptr, l != nullptr ? l->ucKind : 0);
        ++filled;
    }
    return filled;
}

int32_t mapinfo_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    if (!Ready() || road == nullptr) {
        return GMAP_FAIL;
    }
    tagGMAPBINDREQUEST q{};
    q.nMode = GMAP_BIND_ANY;
    q.nHeading = GMAP_BIND_NO_HEADING;
    q.nX = x;
    q.nY = y;
    q.nMost = 1;
    static Table t;
    tagGMESHREC *recs = nullptr;
    const int32_t n = FirstStage(GMAP_BIND_ANY, q, t, &recs);
    if (n <= 0) {
        return GMAP_FAIL;
    }
    BindRoadDealWith(GMAP_BIND_ANY, q, recs, t.c, n);
    return dbl_m2dl_GetPackRoadId(&recs[t.c[0].slot].stData, t.c[0].road, road) == 0 ? 0 : GMAP_FAIL;
}

int32_t map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC, int32_t radius,
                        int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads)
{
    tagGMAPBINDREQUEST q{};
    q.nMode = mode;
    q.nHeading = heading;
    const int32_t words[3] = {roadA, roadB, roadC};
    std::memcpy(&q.stRoad, words, sizeof(q.stRoad));
    q.nRadius = radius;
    q.nX = x;
    q.nY = y;
    q.nMost = most;
    q.nReserved = reserved;
    tagGMAPBINDROAD *first = nullptr;
    const int32_t n = mapinfo_GetBindRoad(&q, &first);
    if (roads != nullptr) {
        *roads = first;
    }
    map2ddata_ControlMapMesh();
    return n;
}

int32_t map_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    const int32_t r = mapinfo_PointToOneRoadID(x, y, road);
    map2ddata_ControlMapMesh();
    return r;
}
