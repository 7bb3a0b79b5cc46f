/*
 * One-way arrows and numbered roundabout exits of a frame (see
 * map2d_arrow.h). Both take their roads from the mesh cache's selection
 * (map2ddata.h), read class, kind and travel direction through the road
 * codes (roadcodes.h) and measure with the fixed-point helpers
 * (maplabel_fix.h); their lists go into the map object's frame memory.
 */
#include "Engine/map/module/map2d_arrow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/maplabel_fix.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"
#include "mek_forward_targets.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

namespace {

/* Arrows: objects beyond the candidates, pairs beyond the candidates. */
constexpr int32_t kArrowSlack = 100;
constexpr int32_t kPairSlack = 98;
/* Arrows exist at scale values up to this. */
constexpr int32_t kArrowMaxScale = 25;
/* Screen rules between arrows, in pixels and degrees. */
constexpr float kArrowBox = 10.0f;
constexpr float kSameDirNear = 20.0f;
constexpr int32_t kSameDir = 5;
constexpr int32_t kCrossingDir = 119;
/* Ring matching tolerances in map units: east-west below 18; north-south at
 * most 11 for the entry, below 12 for successors and links. */
constexpr int64_t kNearX = 18;
constexpr int64_t kEntryNearY = 11;
constexpr int64_t kNearY = 12;
/* Exits within this many metres share a number. */
constexpr int32_t kSameExitMetres = 3;
/* Label offset: factor x 108 x the integer units per pixel, in 1/1024 m. */
constexpr int32_t kLabelFactor = 20;
constexpr int32_t kLabelStep = 108;

tagGMAPOBJ *Obj(void *mapObj) { return scene_Obj(mapObj); }

int32_t AngleDiff(int32_t a, int32_t b)
{
    const int32_t d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

struct ScreenArrow {
    float x;
    float y;
    int32_t dir;
};

/* Whether a new arrow breaks the 10-pixel rules against an accepted one. */
bool Crowded(const ScreenArrow &a, const ScreenArrow &b)
{
    const int32_t d = AngleDiff(a.dir, b.dir);
    const float dx = std::abs(a.x - b.x);
    const float dy = std::abs(a.y - b.y);
    if (d < kSameDir && dx < kSameDirNear && dy < kSameDirNear) {
        return true;
    }
    if (d >= kSameDir && d <= kCrossingDir && dx < 2 * kArrowBox && dy < 2 * kArrowBox) {
        return true;  // the 10-pixel boxes overlap
    }
    return dx < kArrowBox && dy < kArrowBox;  // the tail inside the other's box
}

/* The selection to walk: the line step's (kind 4) when arrows are possible,
 * else a new one of kind 6, remembered as kind 4. */
int32_t ArrowSelection(tagGMAPOBJ *o, tagGMESHVIEW &view, tagGMESHREC *&recs)
{
    recs = nullptr;
    if (o->stModule.nLastSelKind == GMAP_KIND_LINES && scene_Trunc(o->fScaleValue) <= kArrowMaxScale &&
        o->stModule.stLastView.nLevel == 4) {
        view = o->stModule.stLastView;
        recs = g_pstMapParams->astLevels[view.nLevel - 1].astRec;
        return o->stModule.nLastSelCount;
    }
    const int32_t n = map2ddata_GetDataByObj(GMAP_KIND_ARROWS, o, &recs, &view);
    o->stModule.nLastSelKind = GMAP_KIND_LINES;
    return n;
}

}  // namespace

int32_t map2d_GetArrowObject(tagGMAPLIST *list, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    if (list == nullptr || o == nullptr || g_pstMapParams == nullptr || g_stPointBuf.pBlock == nullptr ||
        o->pBuildBuf == nullptr) {
        return 0;
    }
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    const int32_t sel = ArrowSelection(o, view, recs);
    if (sel <= 0 || recs == nullptr) {
        return 0;
    }
    const auto *sels = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    int32_t candidates[GMAP_ARROW_ROADS];
    int32_t cand = 0;
    for (int32_t s = 0; s < sel && cand < GMAP_ARROW_ROADS; ++s) {
        if (sels[s].nPoly != 0 || sels[s].nRecord < 0 || sels[s].nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHLINE *line = mv::lineAt(recs[sels[s].nRecord].stData, 0, sels[s].nObject);
        if (line != nullptr && rc::sceneArrows(line->ucClass, mv::travelCode(*line))) {
            candidates[cand++] = s;
        }
    }
    if (cand == 0) {
        return 0;
    }
    const int32_t most = cand + kArrowSlack;
    const int32_t pairCapacity = 2 * (cand + kPairSlack);
    auto *arrows = static_cast<tagGARROWOBJ *>(map_FrameAlloc(o, static_cast<uint64_t>(most) * sizeof(tagGARROWOBJ)));
    auto *screen = static_cast<ScreenArrow *>(map_FrameAlloc(o, static_cast<uint64_t>(most) * sizeof(ScreenArrow)));
    auto *pairs = static_cast<tagGPOINT *>(map_FrameAlloc(o, static_cast<uint64_t>(pairCapacity) * sizeof(tagGPOINT)));
    if (arrows == nullptr || screen == nullptr || pairs == nullptr) {
        return 0;
    }
    const bool gl = g_pstMapParams->cRenderMode == 1;
    const int32_t axis = o->nInvCosLat65536;
    int32_t count = 0;
    for (int32_t c = 0; c < cand && count < most; ++c) {
        const tagGMAPSELITEM &si = sels[candidates[c]];
        const tagGMESHDATA &mesh = recs[si.nRecord].stData;
        const tagGMESHLINE &line = *mv::lineAt(mesh, 0, si.nObject);
        tagGPOINT *pts = nullptr;
        const int32_t n = map2d_GetLineShape(o->stModule.nScaleClass, &mesh, 1, &line, &pts);
        if (n < 2 || pts == nullptr) {
            continue;
        }
        const int32_t written = maplabel_Arrow(pts, n, 0, pairs, pairCapacity, o, 0, nullptr, nullptr);
        const bool against = mv::travelCode(line) == rc::kDirAgainst;
        for (int32_t k = 0; k + 1 < written && count < most; k += 2) {
            const tagGPOINT &tail = pairs[k];
            const tagGPOINT &head = pairs[k + 1];
            int32_t dir = maplable_DCalcLineDir(&tail, &head, axis) + (against ? 180 : 0);
            dir %= 360;
            int32_t mx = tail.x;
            int32_t my = tail.y;
            float sx = 0.0f;
            float sy = 0.0f;
            if (pub_ConvertCoord(o, 1, &mx, &my, &sx, &sy) != 0) {
                continue;
            }
            const ScreenArrow here = {sx, sy, dir};
            bool crowded = false;
            for (int32_t a = 0; a < count && !crowded; ++a) {
                crowded = Crowded(here, screen[a]);
            }
            if (crowded) {
                continue;
            }
            tagGPOINT drawn = {0, 0, 0};
            if (gl) {
                pub_OpenGLPointTrans(tail.x, tail.y, 0, &drawn, o);
            } else {
                pub_GDIPointTrans(tail.x, tail.y, 0, &drawn, o);
            }
            tagGARROWOBJ &arrow = arrows[count];
            arrow.u16Angle = static_cast<uint16_t>((dir + 360) % 360);
            arrow.u8Level = static_cast<uint8_t>(map2ddata_GetLineLevel(&line));
            arrow.nX = drawn.x;
            arrow.nY = drawn.y;
            screen[count++] = here;
        }
    }
    if (count > 0) {
        *list = {count, arrows};
    }
    return count;
}

/* ---- Roundabout exits ------------------------------------------------------------------------- */

namespace {

struct RingSegment {
    int32_t order;          /* -1: not chained */
    int32_t next;           /* successor's index, -1 none */
    tagGMAPSELITEM sel;
    tagGPOINT start;
    tagGPOINT end;
    int64_t manhattan;      /* of the start from the map centre */
};

struct ExitLink {
    int32_t order;          /* of its segment; 0: not numbered */
    int32_t segment;
    tagGMAPSELITEM sel;
    tagGPOINT nearPoint;
    tagGPOINT farPoint;
    int32_t flags;          /* 1 one-way exit, 3 two-way */
    int32_t leave;          /* 1: the leaving road */
};

struct RoadRef {
    tagGVAEOBJECTID mesh;   /* world mesh key */
    int32_t index;          /* road index in it */
};

bool Near(const tagGPOINT &a, const tagGPOINT &b, int64_t nearY, bool yInclusive)
{
    const int64_t dx = std::abs(int64_t{a.x} - b.x);
    const int64_t dy = std::abs(int64_t{a.y} - b.y);
    return dx < kNearX && (yInclusive ? dy <= nearY : dy < nearY);
}

bool IsRoad(const tagGMAPSELITEM &s, const RoadRef &r)
{
    return s.nPoly == 0 && s.u8LayerID == r.mesh.u8LayerID && s.u16AdareaID == r.mesh.u16AdareaID &&
           s.unMeshID == r.mesh.unMeshID && s.nObject == r.index;
}

/* The world mesh and road index of a road id among the selected meshes;
 * false when its mesh is not loaded or the road is not found in it. */
bool Resolve(const tagGVAEOBJECTID &id, const tagGMESHVIEW &view, const tagGMESHREC *recs, RoadRef &out)
{
    tagGVAEOBJECTID world = id;
    if (id.u16AdareaID != 0) {
        /* The reader writes a whole 12-byte key. */
        tagGVAEOBJECTID converted{};
        if (dbl_m2dl_GetWorldMeshIDByAreaMeshID(&id, &converted) != 0) {
            return false;
        }
        /* A world mesh key names no admin area. */
        world = converted;
        world.u16AdareaID = 0;
    }
    for (int32_t k = 0; k < view.nMeshCount; ++k) {
        const tagGVAEOBJECTID &key = view.astItems[k].stKey;
        if (key.u8LayerID != world.u8LayerID || key.u16AdareaID != world.u16AdareaID || key.unMeshID != world.unMeshID) {
            continue;
        }
        for (int32_t r = 0; r < GMAP_LEVEL_RECORDS; ++r) {
            const tagGMESHDATA &m = recs[r].stData;
            if (!mv::hasData(m) || m.stKey.u8LayerID != key.u8LayerID || m.stKey.u16AdareaID != key.u16AdareaID ||
                m.stKey.unMeshID != key.unMeshID) {
                continue;
            }
            const int32_t index = dbl_m2dl_GetRoadIdxByPackID(&m, &id);
            if (index < 0 || static_cast<uint32_t>(index) >= mv::familyCount(m, mv::kGeomLines)) {
                return false;
            }
            out.mesh = key;
            out.index = index;
            return true;
        }
    }
    return false;
}

/* The ring from the entry point in driving order (orders 1, 2, ...); false
 * when no segment starts at the entry or the ring does not close. */
bool ChainRing(RingSegment *segs, int32_t n, const tagGPOINT &entry)
{
    int32_t firstIndex = -1;
    int64_t best = INT64_MAX;
    for (int32_t i = 0; i < n; ++i) {
        if (!Near(segs[i].start, entry, kEntryNearY, true)) {
            continue;
        }
        const int64_t d = std::abs(int64_t{segs[i].start.x} - entry.x) + std::abs(int64_t{segs[i].start.y} - entry.y);
        if (d < best) {
            best = d;
            firstIndex = i;
        }
    }
    if (firstIndex < 0) {
        return false;
    }
    const RingSegment &first = segs[firstIndex];
    segs[firstIndex].order = 1;
    int32_t current = firstIndex;
    int32_t order = 1;
    tagGPOINT end = first.end;
    /* Successors while there are any; the ring is closed when none is left
     * and the end has come back to the first piece's start. (Testing the
     * closure first would end a ring whose first piece is shorter than the
     * tolerance right there.) */
    for (;;) {
        /* The nearest start within the tolerance (the first on a tie): a ring
         * cut at every junction has pieces shorter than the tolerance. */
        int32_t found = -1;
        int64_t nearest = INT64_MAX;
        for (int32_t i = 0; i < n; ++i) {
            RingSegment &s = segs[i];
            if (s.order < 0 && s.next < 0 && Near(s.start, end, kNearY, false) &&
                (s.end.x != end.x || s.end.y != end.y)) {
                const int64_t d = std::abs(int64_t{s.start.x} - end.x) + std::abs(int64_t{s.start.y} - end.y);
                if (d < nearest) {
                    nearest = d;
                    found = i;
                }
            }
        }
        if (found < 0) {
            return std::abs(int64_t{end.x} - first.start.x) < kNearX &&
                   std::abs(int64_t{end.y} - first.start.y) < kNearX;
        }
        segs[found].order = ++order;
        segs[current].next = found;
        current = found;
        end = segs[found].end;
    }
}

/* The label point of an exit: d beyond the corner along the ring and along
 * the exit road (the parallelogram of the two directions); the link's point
 * when the two run parallel or the result leaves the widened view. */
tagGPOINT LabelPoint(const tagGMAPOBJ *o, const ExitLink &link, const RingSegment &seg)
{
    const int32_t axis = o->nInvCosLat65536;
    const int32_t d = kLabelFactor * kLabelStep * static_cast<int32_t>(o->fScaleX);
    const tagGPOINT &c = link.nearPoint;
    const int32_t l1 = maplable_DCalcDistance(&c, &seg.end, axis);
    const int32_t l2 = maplable_DCalcDistance(&c, &link.farPoint, axis);
    if (l1 <= 0 || l2 <= 0 || d <= 0) {
        return c;
    }
    tagGPOINT p1;
    tagGPOINT p2;
    maplable_PointOnLineEx(&c, &seg.end, &p1, d, l1);
    maplable_PointOnLineEx(&c, &link.farPoint, &p2, d, l2);
    const int64_t ax = int64_t{p1.x} - c.x;
    const int64_t ay = int64_t{p1.y} - c.y;
    const int64_t bx = int64_t{p2.x} - c.x;
    const int64_t by = int64_t{p2.y} - c.y;
    if (ax * by - ay * bx == 0) {
        return c;
    }
    const tagGPOINT r = {static_cast<int32_t>(c.x + ax + bx), static_cast<int32_t>(c.y + ay + by), 0};
    const int64_t m = o->nClipMargin;
    const tagGRECT &v = o->stMapRect;
    if (r.x < v.left - m || r.x > v.right + m || r.y < v.bottom - m || r.y > v.top + m) {
        return c;
    }
    return r;
}

}  // namespace

int32_t map2d_GetZoomObject(const tagGMAPZOOMROADS *roads, tagGMAPLIST *list, int32_t *exitIndex, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    if (exitIndex != nullptr) {
        *exitIndex = -1;
    }
    if (roads == nullptr || list == nullptr || o == nullptr || g_pstMapParams == nullptr ||
        g_stPointBuf.pBlock == nullptr || o->pBuildBuf == nullptr) {
        return GMAP_FAIL;
    }
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    const int32_t sel = map2ddata_GetDataByObj(GMAP_KIND_ROUNDABOUT, o, &recs, &view);
    RoadRef enter{};
    RoadRef leave{};
    if (sel <= 0 || recs == nullptr || !Resolve(roads->stEnterRoad, view, recs, enter) ||
        !Resolve(roads->stLeaveRoad, view, recs, leave)) {
        return GMAP_FAIL;
    }
    const auto *sels = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    const int32_t cls = o->stModule.nScaleClass;
    RingSegment segs[GMAP_RING_SEGMENTS];
    int32_t nSegs = 0;
    bool haveEntry = false;
    tagGPOINT entry{};
    /* Ring pieces: first the lines wholly in the view, then the others. */
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t s = 0; s < sel; ++s) {
            const tagGMAPSELITEM &si = sels[s];
            const tagGMESHLINE *line = si.nPoly == 0 && si.nRecord >= 0 && si.nRecord < GMAP_LEVEL_RECORDS
                                           ? mv::lineAt(recs[si.nRecord].stData, 0, si.nObject)
                                           : nullptr;
            if (line == nullptr || !rc::sceneRingSegment(line->ucClass, line->ucKind, mv::travelCode(*line))) {
                continue;
            }
            tagGRECT rot;
            map_GetNowRect(line->stRect.left, line->stRect.top, line->stRect.right, line->stRect.bottom, &rot, o);
            if ((pub_RectIsInTrapeZium(o, &rot) == 1) != (pass == 0)) {
                continue;
            }
            tagGPOINT *pts = nullptr;
            const int32_t n = map2d_GetLineShape(cls, &recs[si.nRecord].stData, 1, line, &pts);
            if (n < 2 || pts == nullptr) {
                continue;
            }
            const bool along = mv::travelCode(*line) == rc::kDirAlong;
            RingSegment seg{-1, -1, si, along ? pts[0] : pts[n - 1], along ? pts[n - 1] : pts[0], 0};
            seg.manhattan = std::abs(int64_t{seg.start.x} - o->nCenterX) + std::abs(int64_t{seg.start.y} - o->nCenterY);
            if (IsRoad(si, enter)) {
                entry = seg.start;
                haveEntry = true;
            }
            /* Ordered by the start's distance from the centre; the 80 nearest. */
            int32_t at = nSegs;
            while (at > 0 && segs[at - 1].manhattan > seg.manhattan) {
                --at;
            }
            if (at >= GMAP_RING_SEGMENTS) {
                continue;
            }
            const int32_t keep = std::min(nSegs, GMAP_RING_SEGMENTS - 1);
            std::memmove(&segs[at + 1], &segs[at], static_cast<size_t>(keep - at) * sizeof(RingSegment));
            segs[at] = seg;
            nSegs = keep + 1;
        }
    }
    if (!haveEntry || !ChainRing(segs, nSegs, entry)) {
        return GMAP_FAIL;
    }
    /* Roads touching the chained pieces' starts. */
    ExitLink links[GMAP_EXIT_LINKS + 1];
    int32_t nLinks = 0;
    for (int32_t s = 0; s < sel && nLinks < GMAP_EXIT_LINKS; ++s) {
        const tagGMAPSELITEM &si = sels[s];
        const tagGMESHLINE *line = si.nPoly == 0 && si.nRecord >= 0 && si.nRecord < GMAP_LEVEL_RECORDS
                                       ? mv::lineAt(recs[si.nRecord].stData, 0, si.nObject)
                                       : nullptr;
        if (line == nullptr || !rc::sceneRoundaboutExitRoad(line->ucClass, line->ucKind) ||
            !rc::isOpen(mv::travelCode(*line))) {
            continue;
        }
        tagGPOINT *pts = nullptr;
        const int32_t n = map2d_GetLineShape(cls, &recs[si.nRecord].stData, 1, line, &pts);
        if (n < 2 || pts == nullptr) {
            continue;
        }
        const bool twoWay = mv::travelCode(*line) == rc::kDirBoth;
        /* The chained piece whose start is nearest the road's first point
         * (or, two-way, its last point) within the tolerance. */
        for (const tagGPOINT *end : {&pts[0], twoWay ? &pts[n - 1] : nullptr}) {
            if (end == nullptr) {
                continue;
            }
            int32_t best = -1;
            int64_t nearest = INT64_MAX;
            for (int32_t i = 0; i < nSegs; ++i) {
                if (segs[i].order < 0 || !Near(segs[i].start, *end, kNearY, false)) {
                    continue;
                }
                const int64_t d = std::abs(int64_t{segs[i].start.x} - end->x) + std::abs(int64_t{segs[i].start.y} - end->y);
                if (d < nearest) {
                    nearest = d;
                    best = i;
                }
            }
            if (best >= 0) {
                const tagGPOINT &other = end == &pts[0] ? pts[n - 1] : pts[0];
                links[nLinks++] = {segs[best].order, best, si, *end, other, twoWay ? 3 : 1, 0};
                break;
            }
        }
    }
    std::stable_sort(links, links + nLinks, [](const ExitLink &a, const ExitLink &b) { return a.order < b.order; });
    auto segIsEntry = [&](const ExitLink &l) { return IsRoad(segs[l.segment].sel, enter); };
    if (nLinks > 0 && IsRoad(links[0].sel, leave) && segIsEntry(links[0])) {
        /* An exit at the entry itself: it comes last, after a full turn. */
        if (nLinks < GMAP_EXIT_LINKS) {
            links[nLinks] = links[0];
            links[nLinks].leave = 1;
            ++nLinks;
        }
        links[0].order = 0;
    } else {
        for (int32_t i = 0; i < nLinks; ++i) {
            if (links[i].flags == 3 && links[i].order == 1 && (IsRoad(links[i].sel, enter) || segIsEntry(links[i]))) {
                links[i].order = 0;
                break;
            }
        }
        bool marked = false;
        for (int32_t i = 0; i < nLinks && !marked; ++i) {
            if (IsRoad(links[i].sel, leave)) {
                links[i].leave = 1;
                marked = true;
            }
        }
        if (!marked) {
            return GMAP_FAIL;
        }
    }
    /* Number the exits from 1; exits within 3 m of the one before share its number. */
    struct Slot {
        tagGPOINT label;
        tagGPOINT anchor;
    };
    Slot slots[GMAP_EXIT_NUMBERS];
    int32_t numbers = 0;
    int32_t leaveSlot = -1;
    const ExitLink *prev = nullptr;
    for (int32_t i = 0; i < nLinks; ++i) {
        const ExitLink &l = links[i];
        if (l.order == 0) {
            continue;
        }
        const bool same = prev != nullptr && pub_CalcP2PDistance(prev->nearPoint.x, prev->nearPoint.y, l.nearPoint.x,
                                                                 l.nearPoint.y) <= kSameExitMetres;
        if (!same) {
            if (numbers >= GMAP_EXIT_NUMBERS) {
                break;
            }
            ++numbers;
        }
        slots[numbers - 1] = {LabelPoint(o, l, segs[l.segment]), l.nearPoint};
        if (l.leave != 0) {
            leaveSlot = numbers - 1;
        }
        prev = &l;
    }
    if (leaveSlot < 0) {
        return GMAP_FAIL;
    }
    auto *objs = static_cast<tagGPOINTOBJ *>(map_FrameAlloc(o, 2u * numbers * sizeof(tagGPOINTOBJ)));
    if (objs == nullptr) {
        return GMAP_FAIL;
    }
    for (int32_t k = 0; k < numbers; ++k) {
        char digits[4];
        const int32_t len = std::snprintf(digits, sizeof(digits), "%d", k + 1);
        auto *text = static_cast<GCHAR *>(map_FrameAlloc(o, static_cast<uint64_t>((len * 2 + 5) & ~3)));
        if (text != nullptr) {
            for (int32_t c = 0; c < len; ++c) {
                text[c] = static_cast<GCHAR>(digits[c]);
            }
        }
        tagGPOINTOBJ &label = objs[k];
        label.nType = GMAP_EXIT_LABEL_TYPE;
        label.u8LabelType = GMAP_EXIT_LABEL_TYPE;
        label.stPos = slots[k].label;
        label.nTextLen = text != nullptr ? len : 0;
        label.pText = text;
        tagGPOINTOBJ &anchor = objs[numbers + k];
        anchor.nType = GMAP_EXIT_LABEL_TYPE;
        anchor.stPos = slots[k].anchor;
    }
    *list = {2 * numbers, objs};
    if (exitIndex != nullptr) {
        *exitIndex = leaveSlot;
    }
    return 0;
}
