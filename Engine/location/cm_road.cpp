/*
 * The road data around the car and its relation table (cm_kernel.h).
 *
 * One function, cmBuildRoadData, fills the road data from the 2D map's
 * area-line query into the kernel's road store; the store holds the query's
 * record array followed by the shape points. Road codes are read only
 * through Engine/data/roadcodes.h. Relations come from the route data's
 * location handle, one query per drivable end of a road; a relation
 * counts only when the related road is held and can be driven away from
 * the shared point. A fetch lists no relation: a road's are worked out the
 * first time they are asked for (the matchers look at a few dozen roads of
 * the thousand held between two fetches). A sorted id index makes the
 * look-ups of related roads logarithmic; it lives in static storage next to
 * the store, with the box of each road's points (candidate searches skip
 * far roads by it).
 *
 * The route data's answers (the roads at one end of a link) are kept from
 * one fetch of the road data to the next: most roads are held again after
 * the car has moved on, and their answers do not change while the route
 * data stays open. They are forgotten when the kernel starts or stops, when
 * the road data is emptied (a city's files are replaced) and when another
 * route data handle answers.
 *
 * The diagnostic copies for the map's debug drawing are at the end: the
 * nearest road line, the whole road data, the fork roads and, through the
 * matching table (loc_match.h), the elevated roads.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/mm_seg.h"
#include "dbl_forward.h"

namespace rc = navi::roadcodes;

tagCMRELATIONTABLE g_stRoadRelation;

namespace {

// End points closer than this (in each of x and y) are one point.
constexpr int32_t kSamePoint = 5;
// Route data relation kinds: the other road starts / ends at the point.
constexpr uint8_t kRelateStarts = 1;
constexpr uint8_t kRelateEnds = 0;

struct Centre {
    bool valid = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
};
Centre s_centre;

// Ids of the held roads, sorted, with their indexes.
struct IdEntry {
    uint64_t high;  // area, mesh
    uint32_t object;
    uint16_t layer;
    int32_t road;
};
IdEntry s_index[CM_ROAD_MAX];
int32_t s_indexCount;
int32_t s_lastFound = -1;

// The box of each held road's points, with the points and count it was
// taken from (a record changed since is not trusted). Kept field by field:
// the searches around a point read the four sides of every box at each
// candidate build, and only those.
struct RoadBoxes {
    const tagGPOINT *points[CM_ROAD_MAX];
    uint32_t count[CM_ROAD_MAX];
    int32_t minX[CM_ROAD_MAX];
    int32_t minY[CM_ROAD_MAX];
    int32_t maxX[CM_ROAD_MAX];
    int32_t maxY[CM_ROAD_MAX];
};
RoadBoxes s_box;
int32_t s_boxCount;
// The road data the boxes were taken from, and its stamp.
const void *s_boxBuffer;
uint32_t s_stamp;

void NewStamp() {
    if (++s_stamp == 0) s_stamp = 1;
}

// The route data's answer for one end of one link.
struct RouteKey {
    uint64_t high;  // area, mesh
    uint32_t object;
    int32_t flag;
    bool operator==(const RouteKey &o) const { return high == o.high && object == o.object && flag == o.flag; }
};
struct RouteKeyHash {
    size_t operator()(const RouteKey &k) const {
        const uint64_t low = static_cast<uint64_t>(k.object) << 1 | static_cast<uint64_t>(k.flag & 1);
        uint64_t h = k.high * 0x9E3779B97F4A7C15ull;
        h ^= low + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};
struct RouteAnswer {
    int32_t count;
    tagGVAEOBJECTID ids[CM_RELATE_PER_QUERY];
    uint8_t kinds[CM_RELATE_PER_QUERY];
};
// Answers kept at most; beyond, the memory starts again.
constexpr size_t kRouteAnswersMax = 16384;
struct RouteAnswers {
    const void *handle = nullptr;  // the route data handle that gave them
    std::unordered_map<RouteKey, RouteAnswer, RouteKeyHash> map;
};
RouteAnswers &Answers() {
    static RouteAnswers answers;
    return answers;
}
void ForgetRouteAnswers() {
    RouteAnswers &a = Answers();
    a.map.clear();
    a.handle = nullptr;
}

IdEntry KeyOf(const tagGVAEOBJECTID &id, int32_t road) {
    return IdEntry{(static_cast<uint64_t>(id.u16AdareaID) << 32) | id.unMeshID, id.unObjectID,
                   static_cast<uint16_t>((id.u8LayerID << 8) | id.u8Rev), road};
}
bool Less(const IdEntry &a, const IdEntry &b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.object != b.object) return a.object < b.object;
    return a.layer < b.layer;
}

const tagGAREALINE *Records() { return static_cast<const tagGAREALINE *>(g_stRoadData.pBuffer); }

uint8_t DirectionOf(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    return r != nullptr ? r->ucFlagsHigh : rc::kDirClosed;
}

bool Near(const tagGPOINT &a, const tagGPOINT &b) {
    return std::abs(static_cast<int64_t>(a.x) - b.x) <= kSamePoint &&
           std::abs(static_cast<int64_t>(a.y) - b.y) <= kSamePoint;
}

void BuildBoxes() {
    s_boxCount = 0;
    s_boxBuffer = g_stRoadData.pBuffer;
    const int32_t n = cmGetRoadCount();
    for (int32_t i = 0; i < n; ++i) {
        const tagGAREALINE &r = Records()[i];
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (uint32_t k = 0; r.pstPoints != nullptr && k < r.unCount; ++k) {
            minX = std::min(minX, r.pstPoints[k].x);
            minY = std::min(minY, r.pstPoints[k].y);
            maxX = std::max(maxX, r.pstPoints[k].x);
            maxY = std::max(maxY, r.pstPoints[k].y);
        }
        s_box.points[i] = r.pstPoints;
        s_box.count[i] = r.unCount;
        s_box.minX[i] = minX;
        s_box.minY[i] = minY;
        s_box.maxX[i] = maxX;
        s_box.maxY[i] = maxY;
        ++s_boxCount;
    }
}

// Whether a road's record still has the points its box was taken from.
bool Unchanged(int32_t road) {
    if (road < 0 || road >= s_boxCount) return false;
    const tagGAREALINE &r = Records()[road];
    return r.pstPoints == s_box.points[road] && r.unCount == s_box.count[road];
}

void BuildIndex() {
    s_indexCount = 0;
    s_lastFound = -1;
    const int32_t n = cmGetRoadCount();
    for (int32_t i = 0; i < n; ++i) s_index[s_indexCount++] = KeyOf(Records()[i].stID, i);
    std::sort(s_index, s_index + s_indexCount, Less);
}

// The route data's link id of a road of the 2D map: the same mesh, pack
// and record on the level the route data calls 0.
tagGVAEOBJECTID LinkOf(const tagGVAEOBJECTID &road) {
    tagGVAEOBJECTID link = road;
    link.u8LayerID = 0;
    link.u8Rev = 0;
    return link;
}

bool SameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) {
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// The held road with a route data link id, -1 when none.
int32_t SearchLink(const tagGVAEOBJECTID &link) {
    IdEntry key = KeyOf(link, 0);
    key.layer = 0;
    const IdEntry *at = std::lower_bound(s_index, s_index + s_indexCount, key, [](const IdEntry &a, const IdEntry &b) {
        if (a.high != b.high) return a.high < b.high;
        return a.object < b.object;
    });
    if (at != s_index + s_indexCount && at->high == key.high && at->object == key.object) return at->road;
    return -1;
}

// Road ends of the held roads, sorted by x, for the shared-end look-ups.
struct EndEntry {
    int32_t x;
    int32_t y;
    int32_t road;
    bool first;
};
EndEntry s_ends[2 * CM_ROAD_MAX];
int32_t s_endCount;
// Relations one road may get: two route data answers and the shared ends.
constexpr int32_t kMaxPerRoad = 4 * CM_RELATE_PER_QUERY;

void BuildEndIndex() {
    s_endCount = 0;
    const int32_t n = cmGetRoadCount();
    for (int32_t i = 0; i < n; ++i) {
        const tagGAREALINE &r = Records()[i];
        if (r.unCount == 0 || r.pstPoints == nullptr || !rc::isOpen(r.ucFlagsHigh)) continue;
        s_ends[s_endCount++] = EndEntry{r.pstPoints[0].x, r.pstPoints[0].y, i, true};
        s_ends[s_endCount++] = EndEntry{r.pstPoints[r.unCount - 1].x, r.pstPoints[r.unCount - 1].y, i, false};
    }
    std::sort(s_ends, s_ends + s_endCount, [](const EndEntry &a, const EndEntry &b) { return a.x < b.x; });
}

// Completes the route data's relations of a road from the held roads whose
// ends meet its drivable ends (the route data does not list every road at a
// junction of several of its blocks from each side): a road that starts
// there and may be driven along its points, or ends there and may be driven
// against them. Duplicates are not added; the new count.
int32_t AddSharedEnds(int32_t road, int32_t *indexes, int32_t *codes, int32_t n) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || r->unCount == 0 || r->pstPoints == nullptr) return n;
    const uint8_t dir = r->ucFlagsHigh;
    for (bool first : {true, false}) {
        const bool leaves =
            first ? (dir == rc::kDirBoth || dir == rc::kDirAgainst) : (dir == rc::kDirBoth || dir == rc::kDirAlong);
        if (!leaves) continue;
        const tagGPOINT &at = first ? r->pstPoints[0] : r->pstPoints[r->unCount - 1];
        const EndEntry *lo = std::lower_bound(s_ends, s_ends + s_endCount, at.x - kSamePoint,
                                              [](const EndEntry &e, int32_t x) { return e.x < x; });
        for (const EndEntry *e = lo; e < s_ends + s_endCount && e->x <= at.x + kSamePoint; ++e) {
            if (e->road == road || std::abs(static_cast<int64_t>(e->y) - at.y) > kSamePoint) continue;
            const uint8_t other = DirectionOf(e->road);
            const bool away = e->first ? (other == rc::kDirBoth || other == rc::kDirAlong)
                                       : (other == rc::kDirBoth || other == rc::kDirAgainst);
            if (!away) continue;
            const int32_t code = first ? (e->first ? CM_CONNECT_START_AT_FIRST : CM_CONNECT_END_AT_FIRST)
                                       : (e->first ? CM_CONNECT_START_AT_LAST : CM_CONNECT_END_AT_LAST);
            bool known = false;
            for (int32_t k = 0; k < n && !known; ++k) known = indexes[k] == e->road && codes[k] == code;
            if (!known && n < kMaxPerRoad) {
                indexes[n] = e->road;
                codes[n] = code;
                ++n;
            }
        }
    }
    return n;
}

bool ResetRelations(tagCMRELATIONTABLE &table);

}  // namespace

void cmInitRoadData(void) {
    uint32_t bytes = 0;
    g_stRoadData.pBuffer = cmGetArea(CM_AREA_ROADS, &bytes);
    g_stRoadData.unSize = bytes;
    g_stRoadData.unCount = 0;
    uint32_t relationBytes = 0;
    auto *area = static_cast<uint8_t *>(cmGetArea(CM_AREA_RELATIONS, &relationBytes));
    g_stRoadRelation.pstRoads = reinterpret_cast<tagCMROADRELATION *>(area);
    g_stRoadRelation.pstRelations =
        area != nullptr ? reinterpret_cast<tagCMRELATE *>(area + CM_ROAD_MAX * sizeof(tagCMROADRELATION)) : nullptr;
    g_stRoadRelation.lCount = 0;
    g_stRoadRelation.bFull = 0;
    g_stRoadRelation.bOnDemand = 0;
    g_stRoadRelation.bEndsSorted = 0;
    s_centre = Centre{};
    s_indexCount = 0;
    s_lastFound = -1;
    s_boxCount = 0;
    NewStamp();
    ForgetRouteAnswers();
}

void cmUnInitRoadData(void) {
    g_stRoadData = tagGAREALINERESULT{};
    g_stRoadRelation = tagCMRELATIONTABLE{};
    s_centre = Centre{};
    s_indexCount = 0;
    s_lastFound = -1;
    s_boxCount = 0;
    NewStamp();
    ForgetRouteAnswers();
}

void cmClearRoadData(void) {
    g_stRoadData.unCount = 0;
    g_stRoadRelation.lCount = 0;
    g_stRoadRelation.bFull = 0;
    g_stRoadRelation.bOnDemand = 0;
    g_stRoadRelation.bEndsSorted = 0;
    s_centre = Centre{};
    s_indexCount = 0;
    s_lastFound = -1;
    s_boxCount = 0;
    NewStamp();
    ForgetRouteAnswers();
}

uint32_t cmGetRoadDataStamp(void) {
    if (s_boxCount != cmGetRoadCount() || s_boxBuffer != g_stRoadData.pBuffer) return 0;
    return s_stamp;
}

int32_t cmGetRoadsNear(int32_t x, int32_t y, int64_t reachX, int64_t reachY, int32_t *out) {
    const int32_t n = cmGetRoadCount();
    if (out == nullptr || s_boxCount != n || s_boxBuffer != g_stRoadData.pBuffer) return -1;
    // A box comes within reach when it meets the square of reach around the
    // point: its low side at most the square's high side and its high side
    // at least the square's low one.
    const int64_t px = x;
    const int64_t py = y;
    const int64_t left = px - reachX, right = px + reachX, bottom = py - reachY, top = py + reachY;
    int32_t found = 0;
    for (int32_t i = 0; i < n; ++i) {
        const bool near = (int64_t{s_box.minX[i]} <= right) & (int64_t{s_box.maxX[i]} >= left) &
                          (int64_t{s_box.minY[i]} <= top) & (int64_t{s_box.maxY[i]} >= bottom);
        if (!near) continue;
        if (!Unchanged(i)) return -1;  // changed since the refresh
        out[found++] = i;
    }
    return found;
}

double cmGetRoadLength(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || r->pstPoints == nullptr) return 0.0;
    auto measure = [r] {
        return cmCalDistanceLine(r->pstPoints, static_cast<int32_t>(std::min<uint32_t>(r->unCount, INT32_MAX)));
    };
    tagCMRELATIONTABLE &table = g_stRoadRelation;
    const uint32_t stamp = cmGetRoadDataStamp();
    if (table.pstRoads == nullptr || stamp == 0 || table.ulStamp != stamp || !Unchanged(road)) return measure();
    tagCMROADRELATION &entry = table.pstRoads[road];
    if (entry.ucMeasured == 0) {
        entry.dLength = measure();
        entry.ucMeasured = 1;
    }
    return entry.dLength;
}


int32_t cmGetRoadDataCentre(int32_t *x, int32_t *y, int32_t *level) {
    if (!s_centre.valid) return 0;
    if (x != nullptr) *x = s_centre.x;
    if (y != nullptr) *y = s_centre.y;
    if (level != nullptr) *level = s_centre.level;
    return 1;
}

int32_t cmGetRoadNo(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    return r != nullptr ? static_cast<int32_t>(r->unRoadWord) : 0;
}

int32_t cmGetRoadSpeed(int32_t road) {
    const tagGAREALINE *r = cmGetRoad(road);
    void *handle = g_stEnvInfo.pRouteHandle;
    if (r == nullptr || handle == nullptr) return 0;
    const tagGVAEOBJECTID link = LinkOf(r->stID);
    const uint32_t speed = dbl_roul_GetLocLinkSpeed(static_cast<tagVMLOCHANDLE *>(handle), &link);
    return speed > 0xFFFFu ? 0 : static_cast<int32_t>(speed);
}

int32_t cmBuildRoadData(int32_t x, int32_t y, int32_t level, int32_t radius) {
    if (g_stRoadData.pBuffer == nullptr) return 0;
    tagCMENVINFO &env = g_stEnvInfo;
    if (env.pMapHandle == nullptr) env.pMapHandle = dbl_m2dl_CreateAssociationID();
    if (env.pMapHandle == nullptr) return 0;
    if (s_centre.valid && cmCalDistanceP2P(s_centre.x, s_centre.y, 0, x, y) <= CM_ROAD_KEEP_DISTANCE) return 0;
    g_stRoadData.unCount = 0;
    uint32_t bytes = 0;
    cmGetArea(CM_AREA_ROADS, &bytes);
    g_stRoadData.unSize = bytes;
    const int32_t n = dbl_m2dl_GetMapAreaLine(env.pMapHandle, x, y, level, radius, &g_stRoadData);
    if (n < 0) g_stRoadData.unCount = 0;
    if (g_stRoadData.unCount > CM_ROAD_MAX) g_stRoadData.unCount = CM_ROAD_MAX;
    BuildIndex();
    BuildBoxes();
    NewStamp();
    // Relations are worked out road by road as the matchers ask for them.
    if (ResetRelations(g_stRoadRelation)) g_stRoadRelation.bOnDemand = 1;
    s_centre = Centre{true, x, y, level};
    return 1;
}

int32_t cmSearchIdxByObjectId(const tagGVAEOBJECTID *id) {
    if (id == nullptr) return -1;
    const int32_t n = cmGetRoadCount();
    // The last road found and its neighbours first: look-ups walk along.
    for (int32_t d = 0; d <= 1 && s_lastFound >= 0; ++d) {
        for (int32_t i : {s_lastFound - d, s_lastFound + d}) {
            if (i >= 0 && i < n && cmSameRoadId(&Records()[i].stID, id)) {
                s_lastFound = i;
                return i;
            }
        }
    }
    if (s_indexCount != n) {
        // Road data put in place without a refresh (no index for it): walk it.
        for (int32_t i = 0; i < n; ++i) {
            if (cmSameRoadId(&Records()[i].stID, id)) {
                s_lastFound = i;
                return i;
            }
        }
        return -1;
    }
    const IdEntry key = KeyOf(*id, 0);
    const IdEntry *at = std::lower_bound(s_index, s_index + s_indexCount, key, Less);
    if (at != s_index + s_indexCount && !Less(key, *at)) {
        s_lastFound = at->road;
        return at->road;
    }
    return -1;
}

int32_t cmTestConnect(int32_t a, int32_t b) {
    const tagGAREALINE *ra = cmGetRoad(a);
    const tagGAREALINE *rb = cmGetRoad(b);
    if (ra == nullptr || rb == nullptr || ra->unCount == 0 || rb->unCount == 0 || ra->pstPoints == nullptr ||
        rb->pstPoints == nullptr) {
        return 0;
    }
    const uint8_t da = ra->ucFlagsHigh;
    const uint8_t db = rb->ucFlagsHigh;
    if (!rc::isOpen(da) || !rc::isOpen(db)) return 0;
    const tagGPOINT &aFirst = ra->pstPoints[0];
    const tagGPOINT &aLast = ra->pstPoints[ra->unCount - 1];
    const tagGPOINT &bFirst = rb->pstPoints[0];
    const tagGPOINT &bLast = rb->pstPoints[rb->unCount - 1];
    // a is left at its first point when it may be driven towards it, at its
    // last point likewise; b must be drivable away from the shared point.
    const bool aLeavesFirst = da == rc::kDirBoth || da == rc::kDirAgainst;
    const bool aLeavesLast = da == rc::kDirBoth || da == rc::kDirAlong;
    const bool bFromFirst = db == rc::kDirBoth || db == rc::kDirAlong;
    const bool bFromLast = db == rc::kDirBoth || db == rc::kDirAgainst;
    if (aLeavesFirst && bFromFirst && Near(aFirst, bFirst)) return CM_CONNECT_START_AT_FIRST;
    if (aLeavesFirst && bFromLast && Near(aFirst, bLast)) return CM_CONNECT_END_AT_FIRST;
    if (aLeavesLast && bFromFirst && Near(aLast, bFirst)) return CM_CONNECT_START_AT_LAST;
    if (aLeavesLast && bFromLast && Near(aLast, bLast)) return CM_CONNECT_END_AT_LAST;
    return 0;
}

int32_t cmCalRoadConnectDir(int32_t road, const tagGVAEOBJECTID *ids, const uint8_t *kinds, int32_t count, int32_t flag,
                            int32_t *indexes, int32_t *codes) {
    if (ids == nullptr || kinds == nullptr || indexes == nullptr || codes == nullptr) return 0;
    const tagGAREALINE *self = cmGetRoad(road);
    if (self == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t other = SearchLink(ids[i]);
        if (other < 0 || other == road || SameLink(Records()[other].stID, self->stID)) continue;
        const uint8_t dir = DirectionOf(other);
        int32_t code = 0;
        if (kinds[i] == kRelateStarts) {
            if (dir == rc::kDirBoth || dir == rc::kDirAlong) code = CM_CONNECT_START_AT_FIRST;
        } else if (kinds[i] == kRelateEnds) {
            if (dir == rc::kDirBoth || dir == rc::kDirAgainst) code = CM_CONNECT_END_AT_FIRST;
        } else {
            code = cmTestConnect(road, other);
            if (code == 0) continue;
            indexes[n] = other;
            codes[n] = code;
            ++n;
            continue;
        }
        if (code == 0) continue;
        indexes[n] = other;
        codes[n] = flag == 0 ? code + 2 : code;
        ++n;
    }
    return n;
}

namespace {

// The route data's roads at one end of a link, asked once while the answers
// are kept.
const RouteAnswer &AskRoute(void *handle, const tagGVAEOBJECTID &link, int32_t flag) {
    RouteAnswers &a = Answers();
    if (a.handle != handle) {
        a.map.clear();
        a.handle = handle;
    }
    const RouteKey key{(static_cast<uint64_t>(link.u16AdareaID) << 32) | link.unMeshID, link.unObjectID, flag};
    const auto found = a.map.find(key);
    if (found != a.map.end()) return found->second;
    if (a.map.size() >= kRouteAnswersMax) a.map.clear();
    RouteAnswer answer{};
    answer.count = std::clamp(dbl_roul_GetLocRelateRoad(static_cast<tagVMLOCHANDLE *>(handle), &link, flag, answer.ids,
                                                        answer.kinds, CM_RELATE_PER_QUERY),
                              0, CM_RELATE_PER_QUERY);
    return a.map.emplace(key, answer).first->second;
}

}  // namespace

int32_t cmCalcSingleConnectLine(int32_t road, int32_t *indexes, int32_t *codes) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || indexes == nullptr || codes == nullptr) return 0;
    void *handle = g_stEnvInfo.pRouteHandle;
    if (handle == nullptr) return 0;
    const uint8_t dir = r->ucFlagsHigh;
    int32_t n = 0;
    const tagGVAEOBJECTID link = LinkOf(r->stID);
    // First point (route data end flag 1) for roads driven towards it, last
    // point (0) for roads driven towards that.
    for (int32_t flag : {1, 0}) {
        const bool wanted =
            flag == 1 ? (dir == rc::kDirBoth || dir == rc::kDirAgainst) : (dir == rc::kDirBoth || dir == rc::kDirAlong);
        if (!wanted) continue;
        const RouteAnswer &answer = AskRoute(handle, link, flag);
        n += cmCalRoadConnectDir(road, answer.ids, answer.kinds, answer.count, flag, indexes + n, codes + n);
    }
    return n;
}

namespace {

// Empties the relation table for the road data now held: no road listed.
// false when nothing can be listed (no table, no route data handle).
bool ResetRelations(tagCMRELATIONTABLE &table) {
    table.lCount = 0;
    table.bFull = 0;
    table.bOnDemand = 0;
    table.bEndsSorted = 0;
    table.ulStamp = 0;
    if (table.pstRoads == nullptr) return false;
    std::memset(table.pstRoads, 0, sizeof(tagCMROADRELATION) * CM_ROAD_MAX);
    table.ulStamp = cmGetRoadDataStamp();
    tagCMENVINFO &env = g_stEnvInfo;
    if (env.pRouteHandle == nullptr) env.pRouteHandle = dbl_roul_CreateLocHandle();
    return env.pRouteHandle != nullptr;
}

// Works out the relations of a road not listed yet and appends them to the
// table. What a road gets depends only on the road data and the route data,
// so the order roads are listed in changes nothing but where they are kept.
void ListRoad(tagCMRELATIONTABLE &table, int32_t road) {
    if (table.bEndsSorted == 0) {
        BuildEndIndex();
        table.bEndsSorted = 1;
    }
    int32_t indexes[kMaxPerRoad];
    int32_t codes[kMaxPerRoad];
    int32_t n = cmCalcSingleConnectLine(road, indexes, codes);
    n = AddSharedEnds(road, indexes, codes, n);
    tagCMROADRELATION &entry = table.pstRoads[road];
    entry.lFirst = table.lCount;
    entry.ucListed = 1;
    for (int32_t r = 0; r < n; ++r) {
        if (table.lCount >= CM_RELATIONS_MAX || entry.ucCount == UINT8_MAX) {
            table.bFull = 1;
            break;
        }
        table.pstRelations[table.lCount++] = tagCMRELATE{indexes[r], codes[r]};
        ++entry.ucCount;
    }
}

// The table entry of a held road, its relations listed when they are due;
// NULL for a road not held or no table.
const tagCMROADRELATION *RelationsOf(int32_t road) {
    tagCMRELATIONTABLE &table = g_stRoadRelation;
    if (cmGetRoad(road) == nullptr || table.pstRoads == nullptr) return nullptr;
    tagCMROADRELATION &entry = table.pstRoads[road];
    if (table.bOnDemand != 0 && entry.ucListed == 0) ListRoad(table, road);
    return &entry;
}

}  // namespace

void cmCreateConnectRoad(void) {
    tagCMRELATIONTABLE &table = g_stRoadRelation;
    if (!ResetRelations(table)) return;
    const int32_t roads = cmGetRoadCount();
    // Roads in id order: the route data keeps few meshes at a time, and
    // neighbouring ids lie in the same one.
    for (int32_t k = 0; k < s_indexCount && k < roads; ++k) ListRoad(table, s_index[k].road);
}

const tagCMRELATE *cmGetRoadRelations(int32_t road, int32_t *count) {
    if (count != nullptr) *count = 0;
    const tagCMROADRELATION *entry = RelationsOf(road);
    if (entry == nullptr || g_stRoadRelation.pstRelations == nullptr) return nullptr;
    if (count != nullptr) *count = entry->ucCount;
    return g_stRoadRelation.pstRelations + entry->lFirst;
}

int32_t cmGetConnectRoad(int32_t road, int32_t end, tagCMRELATE *out, int32_t *count) {
    const tagCMROADRELATION *listed = out != nullptr && count != nullptr ? RelationsOf(road) : nullptr;
    if (listed == nullptr) {
        if (count != nullptr) *count = 0;
        return 0;
    }
    const tagCMROADRELATION &entry = *listed;
    int32_t n = 0;
    for (int32_t k = 0; k < entry.ucCount && n < *count; ++k) {
        const tagCMRELATE &r = g_stRoadRelation.pstRelations[entry.lFirst + k];
        const bool atFirst = r.lCode == CM_CONNECT_START_AT_FIRST || r.lCode == CM_CONNECT_END_AT_FIRST;
        if ((end == 1) == atFirst) out[n++] = r;
    }
    *count = n;
    return n;
}

int32_t cmUpdateGuideRoadId(void) {
    tagCMRELATIONTABLE &table = g_stRoadRelation;
    if (table.pstRoads == nullptr) return 0;
    const int32_t roads = cmGetRoadCount();
    int32_t marked = 0;
    for (int32_t i = 0; i < roads; ++i) {
        table.pstRoads[i].ucGuide = 0;
        const tagGVAEOBJECTID &id = Records()[i].stID;
        for (int32_t g = 0; g < g_stGuideRoad.lCount && g_stGuideRoad.pstIds != nullptr; ++g) {
            const tagGVAEOBJECTID &guide = g_stGuideRoad.pstIds[g];
            if (cmIsRoadId(&guide) && SameLink(guide, id)) {
                table.pstRoads[i].ucGuide = 1;
                ++marked;
                break;
            }
        }
    }
    return marked;
}

/* ---- Diagnostic copies ------------------------------------------------------------ */

namespace {

constexpr int32_t kDebugFailed = LOC_KERNEL_FAILED;
// Elevated roads over one road line copied at most.
constexpr int32_t kRoadsOverMax = 32;

struct Polyline {
    const tagGPOINT *points;
    int32_t count;
};

Polyline LineOf(const tagGAREALINE &r) {
    if (r.pstPoints == nullptr) return Polyline{nullptr, 0};
    return Polyline{r.pstPoints, r.unCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r.unCount)};
}
Polyline LineOf(const tagM3DROADITEM &r) {
    return Polyline{r.pstPoints, r.pstPoints != nullptr ? static_cast<int32_t>(r.usCount) : 0};
}

// Roads of the road data that its byte size really holds.
int32_t HeldRoads() {
    const uint32_t fit = g_stRoadData.unSize / sizeof(tagGAREALINE);
    return std::min(cmGetRoadCount(), fit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(fit));
}
const tagGAREALINE *HeldRoad(int32_t i) { return i < HeldRoads() ? cmGetRoad(i) : nullptr; }

struct NearestLine {
    int32_t road = -1;
    int32_t seg = 0;
    double distance = 0.0;
    tagGPOINT foot{};
};

// The line of n (got by index) nearest to (x, y) within CM_DEBUG_NEAR_M;
// road -1 when none. A one-point line is measured to its point; ties keep
// the first line.
template <typename Get>
NearestLine FindNearest(int32_t n, Get get, int32_t x, int32_t y) {
    NearestLine best;
    for (int32_t i = 0; i < n; ++i) {
        const auto *road = get(i);
        if (road == nullptr) continue;
        const Polyline l = LineOf(*road);
        const int32_t segments = l.count > 1 ? l.count - 1 : l.count;
        for (int32_t s = 0; s < segments; ++s) {
            const tagGPOINT &a = l.points[s];
            const tagGPOINT &b = l.points[l.count > 1 ? s + 1 : s];
            tagGPOINT foot{x, y, 0};
            const double d = cmCalMinDistance(&foot, &a, &b);
            if (d < 0.0 || d > CM_DEBUG_NEAR_M || (best.road >= 0 && d >= best.distance)) continue;
            foot.z = a.z;
            best = NearestLine{i, s, d, foot};
        }
    }
    return best;
}

bool Fits(const tagCMDEBUGREQ &req, uint64_t need) {
    return req.lBytes >= 0 && need <= static_cast<uint64_t>(req.lBytes);
}

// The nearest line's header (Head, whose member holds the record) and its
// points.
template <typename Head, typename Rec>
int32_t CopyNearest(tagCMDEBUGREQ *req, void *out, const NearestLine &near, const Rec &road, Rec Head::*member) {
    const Polyline l = LineOf(road);
    const uint64_t need = sizeof(Head) + static_cast<uint64_t>(l.count) * sizeof(tagGPOINT);
    if (!Fits(*req, need)) return kDebugFailed;
    auto *base = static_cast<uint8_t *>(out);
    Head head{};
    head.lRoad = near.road;
    head.lSegIdx = near.seg;
    head.dDistance = near.distance;
    head.stFoot = near.foot;
    head.*member = road;
    (head.*member).pstPoints = reinterpret_cast<tagGPOINT *>(base + sizeof(Head));
    std::memcpy(base + sizeof(Head), l.points, static_cast<size_t>(l.count) * sizeof(tagGPOINT));
    std::memcpy(base, &head, sizeof(Head));
    req->lBytes = static_cast<int32_t>(need);
    req->lCount = 1;
    return 0;
}

// n records (got by index) and then their points; all or nothing.
template <typename Rec, typename Get>
int32_t CopySet(tagCMDEBUGREQ *req, void *out, int32_t n, Get get) {
    if (n <= 0) return kDebugFailed;
    uint64_t need = static_cast<uint64_t>(n) * sizeof(Rec);
    for (int32_t i = 0; i < n; ++i) {
        const Rec *road = get(i);
        if (road == nullptr) return kDebugFailed;
        need += static_cast<uint64_t>(LineOf(*road).count) * sizeof(tagGPOINT);
    }
    if (!Fits(*req, need)) return kDebugFailed;
    auto *base = static_cast<uint8_t *>(out);
    size_t at = static_cast<size_t>(n) * sizeof(Rec);
    for (int32_t i = 0; i < n; ++i) {
        Rec copy = *get(i);
        const Polyline l = LineOf(copy);
        const size_t bytes = static_cast<size_t>(l.count) * sizeof(tagGPOINT);
        if (bytes > 0) std::memcpy(base + at, l.points, bytes);
        copy.pstPoints = l.count > 0 ? reinterpret_cast<tagGPOINT *>(base + at) : nullptr;
        std::memcpy(base + static_cast<size_t>(i) * sizeof(Rec), &copy, sizeof(Rec));
        at += bytes;
    }
    req->lBytes = static_cast<int32_t>(at);
    req->lCount = n;
    return 0;
}

int32_t Count3D() { return std::max(locmatch_Table()->m3dGetRoadCount(), 0); }
const tagM3DROADITEM *Road3D(int32_t i) { return locmatch_Table()->m3dGetRoad(i); }

}  // namespace

int32_t cmGetNearDistLineData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    const NearestLine near = FindNearest(HeldRoads(), HeldRoad, req->x, req->y);
    if (near.road < 0) return kDebugFailed;
    return CopyNearest(req, out, near, *HeldRoad(near.road), &tagCMDEBUGLINE::stLine);
}

int32_t cmGetMatchRoadData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    return CopySet<tagGAREALINE>(req, out, HeldRoads(), HeldRoad);
}

int32_t cmGetForkRoadData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    // The memory keeps ids; the records are those of the road data.
    int32_t held[MM_FORK_MEMORY_MAX];
    int32_t n = 0;
    const int32_t count = std::clamp(g_stForkRoad.lCount, 0, MM_FORK_MEMORY_MAX);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t road = cmSearchIdxByObjectId(&g_stForkRoad.astEntry[i].stId);
        if (HeldRoad(road) != nullptr) held[n++] = road;
    }
    return CopySet<tagGAREALINE>(req, out, n, [&](int32_t i) { return HeldRoad(held[i]); });
}

int32_t cmGetMatch3DRoadData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    return CopySet<tagM3DROADITEM>(req, out, Count3D(), Road3D);
}

int32_t cmGetNearDistLine3DData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    const NearestLine near = FindNearest(Count3D(), Road3D, req->x, req->y);
    if (near.road < 0) return kDebugFailed;
    return CopyNearest(req, out, near, *Road3D(near.road), &tagCMDEBUGLINE3D::stRoad);
}

int32_t cmGetNearDist2dTo3dData(tagCMDEBUGREQ *req, void *out) {
    if (req == nullptr || out == nullptr) return kDebugFailed;
    const NearestLine near = FindNearest(HeldRoads(), HeldRoad, req->x, req->y);
    if (near.road < 0) return kDebugFailed;
    int32_t indexes[kRoadsOverMax];
    const int32_t n =
        std::clamp(locmatch_Table()->m3dGetRoadsOf2DRoad(&HeldRoad(near.road)->stID, indexes, kRoadsOverMax), 0,
                   kRoadsOverMax);
    return CopySet<tagM3DROADITEM>(req, out, n, [&](int32_t i) { return Road3D(indexes[i]); });
}
