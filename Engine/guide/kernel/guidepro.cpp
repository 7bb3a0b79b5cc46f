// Guide-route preparation: extended table, statistics, point distances, reshaping of a two-way start, speed model (guidepro.h).
#include "Engine/guide/kernel/guidepro.h"

#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou_decode.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/route/rou_guide.h"

namespace {

namespace mc = navi::maneuvercodes;

// Zeroed memory from the route's guide-data memory; null on failure.
void *routeAlloc(tagGUIDEROUTE *route, int64_t bytes)
{
    // The allocator takes an int32_t size, so the callers compute in int64_t and a product over
    // INT32_MAX fails here instead of wrapping. A size of 0 fails as well, which is why the table
    // builder skips the distance array when the route has no points.
    if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
    void *p = rou_GuideDataMem_Malloc(&route->stMem, static_cast<int32_t>(bytes));
    // Later code relies on the zeros: GuidePro_GetRoadNodeDis reads a 0 in the last distance as
    // "not measured yet", and the turn and entry marks are only ever OR-ed in.
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(bytes));
    return p;
}

bool isWayPointCode(int32_t code)
{
    return code >= static_cast<int32_t>(mc::kCodeWayPointFirst) && code <= static_cast<int32_t>(mc::kCodeWayPointLast);
}

bool isSameRoadTurnCode(int32_t code)
{
    return code == static_cast<int32_t>(mc::kCodeSameRoadTurnSide) || code == static_cast<int32_t>(mc::kCodeSameRoadTurn);
}

// Field 5 of a code is 7 or 8: the U-turns onto another road.
bool isKind78(int32_t code)
{
    tagVMMANEUVERREC rec;
    // Cleared first, so a field the decoder does not set reads as 0 and not as stack content.
    std::memset(&rec, 0, sizeof(rec));
    RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(code), &rec);
    return rec.aucField[5] == RSOU_FIELD5_UTURN_LEFT || rec.aucField[5] == RSOU_FIELD5_UTURN_RIGHT;
}

// The same 12-byte road id (layer and revision included).
bool sameKey(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    // Direction is not part of the id. Callers that look for a turn back compare ucDirection
    // separately.
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

int32_t actionType(uint16_t action) { return RouteSouEx_GetActionSouType(action); }

void widen(tagGRECT &r, const tagGRECT &b)
{
    // y grows upward in these boxes: top holds the largest y and bottom the smallest.
    if (b.left < r.left) r.left = b.left;
    if (b.right > r.right) r.right = b.right;
    if (b.top > r.top) r.top = b.top;
    if (b.bottom < r.bottom) r.bottom = b.bottom;
}

int32_t sameRoadTurnCode(const tagGUIDEROAD *road)
{
    return static_cast<int32_t>((road->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0 ? mc::kCodeSameRoadTurnSide
                                                                                   : mc::kCodeSameRoadTurn);
}

// Removes the maneuver of entry h (road code and action id 0).
void removeManeuver(tagGUIDEROADEX &e)
{
    // Both values go together, because the action id is derived from the road code. The links of
    // other entries that point at this one are left to the caller to repair.
    if (e.pstRoad != nullptr) e.pstRoad->nMarker = 0;
    e.usActionID = 0;
}

// The bounding box of a road's points with positive coordinates.
void recomputeBox(tagGUIDEROAD *road)
{
    bool any = false;
    tagGRECT box{0, 0, 0, 0};
    for (int32_t k = 0; road->pstPoints != nullptr && k < road->usPointCount; ++k) {
        const tagGPOINT &p = road->pstPoints[k];
        // A point with a coordinate of 0 or less would pull the box toward the origin, so it is
        // skipped. If no point qualifies, the box stays all 0.
        if (p.x <= 0 || p.y <= 0) continue;
        if (!any) {
            box = {p.x, p.y, p.x, p.y};
            any = true;
        } else {
            widen(box, {p.x, p.y, p.x, p.y});
        }
    }
    road->stBox = box;
}

// Speed model defaults (entries 13 to 19 are 0).
struct SpeedDefault {
    int32_t avg, min, max;
    float weight;
    int32_t traffic[3];
};
// In each row the average lies between min and max, and the three traffic speeds never rise from
// left to right. An average must also fit in one byte, because resetAverages copies it into the
// byte-sized history.
constexpr SpeedDefault kSpeedDefaults[13] = {
    {90, 60, 110, 3.0f, {40, 25, 20}}, {56, 40, 80, 3.0f, {30, 18, 15}}, {50, 35, 70, 2.0f, {25, 16, 12}},
    {40, 20, 55, 3.0f, {20, 14, 12}},  {48, 30, 60, 2.0f, {25, 14, 10}}, {30, 15, 45, 1.5f, {18, 10, 8}},
    {40, 30, 50, 1.5f, {20, 12, 8}},   {20, 10, 35, 1.0f, {15, 8, 5}},   {35, 10, 45, 1.0f, {18, 10, 5}},
    {25, 10, 35, 0.5f, {10, 8, 3}},    {25, 10, 35, 0.5f, {10, 8, 3}},   {30, 10, 35, 0.0f, {0, 0, 0}},
    {20, 5, 25, 0.0f, {0, 0, 0}},
};
constexpr int32_t kSpeedDefaultCount = static_cast<int32_t>(sizeof(kSpeedDefaults) / sizeof(kSpeedDefaults[0]));

void resetAverages(tagVMGUIDESTATE *s)
{
    for (int32_t c = 0; c < GUIDE_SPEED_CLASSES; ++c) {
        const int32_t avg = c < kSpeedDefaultCount ? kSpeedDefaults[c].avg : 0;
        s->astSpeed[c].nAvg = avg;
        // The whole history is filled with the default, so an average taken over it starts at that
        // value: class 0 starts with 90 in every sample. Classes past the table start at 0.
        std::memset(s->aucHistory[c], avg, GUIDE_SPEED_SAMPLES);
        s->aucHistoryNext[c] = 0;
    }
}

}  // namespace

/* ---- Extended table ----------------------------------------------------------------------- */

int32_t GuidePro_GuideRouteExInit(tagGUIDEROUTE *route)
{
    // An existing table is a failure here, not a success. Callers that just want the table use
    // GuidePro_Ex, which builds it at most once.
    if (route == nullptr || route->pstEx != nullptr) return GUIDE_FAIL;
    const int32_t n = route->nRoadCount;
    tagGUIDEROAD *first = route->stMem.pstRoads;
    if (n <= 0 || first == nullptr) return GUIDE_FAIL;

    // The roads in route order; the chain must hold all n of them.
    int64_t points = 0;
    {
        // This walk proves that n roads can be reached, so every entry built below gets a non-null
        // pstRoad. It also adds up the points to size the shared distance array.
        const tagGUIDEROAD *r = first;
        for (int32_t i = 0; i < n; ++i) {
            if (r == nullptr) return GUIDE_FAIL;
            points += r->usPointCount;
            r = r->pstNext;
        }
    }
    auto *ex = static_cast<tagGUIDEROUTEEX *>(routeAlloc(route, sizeof(tagGUIDEROUTEEX)));
    auto *entries = static_cast<tagGUIDEROADEX *>(routeAlloc(route, static_cast<int64_t>(sizeof(tagGUIDEROADEX)) * n));
    // Leaving early keeps route->pstEx null, so the route still counts as having no table. Blocks
    // already taken belong to the route's guide-data memory and go with it.
    if (ex == nullptr || entries == nullptr) return GUIDE_FAIL;
    // Rounds up, so a partly filled last block gets its own box: GUIDE_BLOCK_ROADS + 1 roads need
    // 2 blocks.
    const int32_t blocks = (n + GUIDE_BLOCK_ROADS - 1) / GUIDE_BLOCK_ROADS;
    auto *rects = static_cast<tagGRECT *>(routeAlloc(route, static_cast<int64_t>(sizeof(tagGRECT)) * blocks));
    int32_t *dis = nullptr;
    if (points > 0) {
        dis = static_cast<int32_t *>(routeAlloc(route, static_cast<int64_t>(sizeof(int32_t)) * points));
        if (dis == nullptr) return GUIDE_FAIL;
    }
    if (rects == nullptr) return GUIDE_FAIL;

    tagGUIDEROAD *r = first;
    // All roads share one distance array, and each road gets the slice for its own points. With 3,
    // 0 and 2 points, the first road starts at element 0, the second keeps a null pnPointDis, and
    // the third starts at element 3.
    int32_t *next = dis;
    for (int32_t i = 0; i < n; ++i, r = r->pstNext) {
        tagGUIDEROADEX &e = entries[i];
        e.nIndex = i;
        e.nPrevManeuver = -1;
        e.nNextManeuver = -1;
        e.nNextOneOff = -1;
        e.nNextType9 = -1;
        e.nNameIndex = -1;
        e.pstRoad = r;
        if (r->usPointCount > 0) {
            e.pnPointDis = next;
            next += r->usPointCount;
        }
        const int32_t b = i / GUIDE_BLOCK_ROADS;
        if (i % GUIDE_BLOCK_ROADS == 0) {
            // The first road of a block sets the box. Widening the zeroed box instead would
            // stretch it to the origin.
            rects[b] = r->stBox;
        } else {
            widen(rects[b], r->stBox);
        }
    }
    ex->nBlockCount = blocks;
    ex->pstBlockRects = rects;
    ex->pstRoads = entries;
    ex->usMarks = 0;
    ex->pstNames = nullptr;
    ex->nWord11 = 0;
    // Attached last, so a table seen through route->pstEx is always complete.
    route->pstEx = ex;
    return GUIDE_OK;
}

tagGUIDEROUTEEX *GuidePro_Ex(tagGUIDEROUTE *route)
{
    if (route == nullptr) return nullptr;
    // The result is not needed: on failure pstEx is still null, and that null is what the caller
    // gets.
    if (route->pstEx == nullptr) GuidePro_GuideRouteExInit(route);
    return route->pstEx;
}

/* ---- Statistics ------------------------------------------------------------------------------ */

int32_t GuidePro_StatRoadDis(int32_t *stat, int32_t metres, uint8_t roadClass)
{
    if (stat == nullptr) return GUIDE_FAIL;
    // Every metre is counted twice, once in the total and once in its class bucket, so length
    // corrections must also come through here to keep the two in step.
    stat[GUIDE_STAT_TOTAL] += metres;
    stat[navi::guideroute::statWordOfClass(roadClass)] += metres;
    return GUIDE_OK;
}

int32_t GuidePro_GetStatInfo(tagGUIDEROUTE *route)
{
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr) return GUIDE_FAIL;
    if ((ex->usMarks & GUIDE_EX_MARK_STAT_DONE) != 0) return GUIDE_OK;
    // Set before the passes run. They add to counters, move combine counts between roads and
    // rewrite road codes, so they must run only once on a route.
    ex->usMarks |= GUIDE_EX_MARK_STAT_DONE;

    const int32_t n = route->nRoadCount;
    tagGUIDEROADEX *ent = ex->pstRoads;
    int32_t *stat = route->stGuideWork.anStat;
    for (int32_t w = GUIDE_STAT_TOTAL; w <= GUIDE_STAT_OTHER; ++w) stat[w] = 0;
    stat[GUIDE_STAT_COUNT_BIT1] = 0;
    stat[GUIDE_STAT_COUNT_LIGHT] = 0;
    ex->nManeuverCount = 0;

    // The last road gets the destination code before the forward pass turns road codes into action
    // ids.
    ent[n - 1].pstRoad->nMarker = static_cast<int32_t>(mc::kCodeDestination);

    // Forward pass: distances, buckets, action ids, combined turns, marks.
    int32_t e = 0, d = -1;
    for (int32_t i = 0; i < n; ++i) {
        tagGUIDEROADEX &x = ent[i];
        tagGUIDEROAD *road = x.pstRoad;
        // Distance from the route start to the start of this road. Lengths 120, 80 and 50 give 0,
        // 120 and 200.
        x.nStartDis = e;
        GuidePro_StatRoadDis(stat, road->usLength, road->ucClass);
        if ((road->ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0) ++stat[GUIDE_STAT_COUNT_BIT1];
        if ((road->ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0) ++stat[GUIDE_STAT_COUNT_LIGHT];
        x.nIndex = i;
        // d is updated only at the end of the loop body, so this link points strictly before the
        // entry and never at the entry itself.
        x.nPrevManeuver = d;
        x.usActionID = RouteSouEx_GetActionSouID(static_cast<uint32_t>(road->nMarker));
        int32_t t = actionType(x.usActionID);

        tagGUIDEBLOCK *block = road->pstGuide;
        // ucSpare says how many roads ahead the partner of a combined turn lies: 2 at road 4 means
        // road 6. A road with mark 8 received its count from an earlier road, so reading that
        // count as a step ahead would pair it again with the wrong road.
        if (block != nullptr && block->ucSpare != 0 && (x.ucTurnMarks & GUIDE_TURN_MARK_8) == 0) {
            const int32_t j = i + block->ucSpare;
            if (j < n) {
                tagGUIDEROADEX &y = ent[j];
                // Road j has not been visited yet, so its action id is worked out early to learn
                // its type.
                y.usActionID = RouteSouEx_GetActionSouID(static_cast<uint32_t>(y.pstRoad->nMarker));
                const int32_t u = actionType(y.usActionID);
                // The mark is set on the later road and records the pair of types: 2 then 2 gives
                // mark 1, 2 then 1 gives mark 2, 2 then 0 gives mark 4, and 1 then 2 gives mark 8.
                // Other pairs leave no mark.
                if (t == 2 && u == 2) {
                    y.ucTurnMarks |= GUIDE_TURN_MARK_1;
                } else if (t == 2 && u == 1) {
                    y.ucTurnMarks |= GUIDE_TURN_MARK_2;
                } else if (t == 2 && u == 0) {
                    y.ucTurnMarks |= GUIDE_TURN_MARK_4;
                } else if (t == 1 && u == 2) {
                    y.ucTurnMarks |= GUIDE_TURN_MARK_8;
                    // The combined turn is announced at road j: its block takes
                    // the combine count and the junction picture.
                    tagGUIDEBLOCK *to = y.pstRoad->pstGuide;
                    if (to != nullptr) {
                        to->ucSpare = block->ucSpare;
                        to->pstSecond = block->pstSecond;
                    }
                    // Cleared even when road j has no block to take them over, so the earlier road
                    // no longer announces a combined turn.
                    block->ucSpare = 0;
                    block->pstSecond = nullptr;
                }
            }
        }

        const int32_t m = road->nMarker;
        if (m != 0) {
            if (isSameRoadTurnCode(m)) {
                x.ucEntryMarks |= GUIDE_ENTRY_SAME_ROAD_TURN;
            } else if (isKind78(m)) {
                x.ucEntryMarks |= GUIDE_ENTRY_KIND78;
            }
        }
        if (i + 1 < n) {
            const tagGUIDEROAD *nx = ent[i + 1].pstRoad;
            // The same road id driven in the opposite direction means the route doubles back here.
            // Two roads that both have length 0 do not count as a turn.
            if (sameKey(road->stKey, nx->stKey) && road->ucDirection != nx->ucDirection &&
                (road->usLength != 0 || nx->usLength != 0)) {
                x.ucEntryMarks |= GUIDE_ENTRY_SAME_ROAD_TURN;
                // Replaces whatever code the road had. For this turn the code itself serves as the
                // action id, without the lookup used above.
                road->nMarker = sameRoadTurnCode(road);
                x.usActionID = static_cast<uint16_t>(road->nMarker);
                // The turn back is a maneuver from here on: later entries
                // link to it.
                t = actionType(x.usActionID);
            }
            if (navi::roadcodes::guidanceRoundaboutKind(nx->ucKind) && block != nullptr) block->pstSecond = nullptr;
        }
        // Must stay behind the turn-back check, which can change t and so make this road a
        // maneuver.
        if (IsSoundRoad(t)) d = i;
        e += road->usLength;
    }

    // Final maneuver before a destination road of length 0.
    const tagGUIDEROADEX &last = ent[n - 1];
    // Drops a maneuver that leads straight into a destination road without length. With n = 10, a
    // maneuver at road 8 goes; one at road 6 or earlier goes only if all roads after it up to road
    // 8 are inner crossing roads; one at road 7 stays.
    if (last.pstRoad->usLength == 0 && last.nPrevManeuver >= 0) {
        const int32_t h = last.nPrevManeuver;
        bool remove = h == n - 2;
        if (h <= n - 4) {
            remove = true;
            for (int32_t k = h + 1; k <= n - 2; ++k) {
                if ((ent[k].pstRoad->ucTypeFlags & GUIDE_RD_LINK_CROSS_INNER) == 0) remove = false;
            }
        }
        if (remove) {
            removeManeuver(ent[h]);
            // h was the last maneuver before the end, so every later entry pointed at h. They now
            // take over the link h had, which keeps the chain unbroken.
            for (int32_t k = h + 1; k < n; ++k) ent[k].nPrevManeuver = ent[h].nPrevManeuver;
        }
    }

    // Backward pass: next maneuver, one-off and type-9 links.
    int32_t f = -1, s = -1, k9 = -1;
    for (int32_t i = n - 1; i >= 0; --i) {
        tagGUIDEROADEX &x = ent[i];
        const int32_t t = actionType(x.usActionID);
        // Unlike the previous link, the next link includes the entry itself. With maneuvers at 3
        // and 7, entry 3 has next 3, while entry 5 has previous 3 and next 7.
        if (IsSoundRoad(t)) {
            ++ex->nManeuverCount;
            f = i;
        }
        x.nNextManeuver = f;
        if (IsOneOffSound(t)) s = i;
        // A one-off sound is linked only if it comes before the next maneuver. With a one-off at 4
        // and maneuvers at 2 and 6, entry 3 gets 4, but entry 1 gets -1 because maneuver 2 comes
        // first.
        x.nNextOneOff = s < f ? s : -1;
        if (t == 9) k9 = i;
        x.nNextType9 = k9;
        const int32_t h = x.nPrevManeuver;
        // A type 4 or 5 action on a roundabout road replaces the maneuver before it, unless that
        // one is a way point.
        if ((t == 4 || t == 5) && (x.pstRoad->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0 && h >= 0 && h < i &&
            !isWayPointCode(ent[h].pstRoad->nMarker)) {
            // h is smaller than i, so the pass has not reached it yet. When it does, the action id
            // is already 0, and the count and next links are built from that. The entries up to i
            // are relinked past h.
            removeManeuver(ent[h]);
            for (int32_t k = h + 1; k <= i; ++k) ent[k].nPrevManeuver = ent[h].nPrevManeuver;
        }
    }

    // Nothing has been driven yet, so each remaining figure starts equal to its total. This has to
    // follow the forward pass, which fills the totals.
    stat[GUIDE_STAT_REMAIN_TOTAL] = stat[GUIDE_STAT_TOTAL];
    stat[GUIDE_STAT_REMAIN_PLAN_A] = stat[GUIDE_STAT_PLAN_A];
    stat[GUIDE_STAT_REMAIN_CLASS1] = stat[GUIDE_STAT_CLASS1];
    stat[GUIDE_STAT_REMAIN_CLASS2] = stat[GUIDE_STAT_CLASS2];
    stat[GUIDE_STAT_REMAIN_CLASS34] = stat[GUIDE_STAT_CLASS34];
    stat[GUIDE_STAT_REMAIN_CLASS56] = stat[GUIDE_STAT_CLASS56];
    stat[GUIDE_STAT_REMAIN_OTHER] = stat[GUIDE_STAT_OTHER];
    stat[GUIDE_STAT_REMAIN_PLAN_B] = stat[GUIDE_STAT_PLAN_B];
    stat[GUIDE_STAT_REMAIN_COUNT_BIT1] = stat[GUIDE_STAT_COUNT_BIT1];
    stat[GUIDE_STAT_REMAIN_COUNT_LIGHT] = stat[GUIDE_STAT_COUNT_LIGHT];
    stat[GUIDE_STAT_REMAIN_TIME] = RouteMap_EstimateTime(route, 0, n - 1, 0);
    return GUIDE_OK;
}

int32_t GuidePro_GetSingleGuideRoute(tagGUIDEROUTE *route)
{
    // Success is returned either way; without statistics the traffic update is simply skipped.
    if (GuidePro_GetStatInfo(route) != GUIDE_OK) return GUIDE_OK;
    RouteMap_UpdateTrafficInfo(route);
    return GUIDE_OK;
}

/* ---- Point distances -------------------------------------------------------------------- */

int32_t GuidePro_GetRoadNodeDis(tagGUIDEROADEX *entry)
{
    if (entry == nullptr || entry->pnPointDis == nullptr || entry->pstRoad == nullptr) return GUIDE_FAIL;
    tagGUIDEROAD *road = entry->pstRoad;
    const int32_t count = road->usPointCount;
    int32_t *v = entry->pnPointDis;
    if (count <= 0 || road->pstPoints == nullptr) return GUIDE_FAIL;
    // The last distance doubles as the "done" mark, because it is written last and starts at 0. A
    // road whose length is 0 is therefore measured again on each call.
    if (v[count - 1] != 0) return GUIDE_OK;
    v[0] = 0;
    // Stops before the last point: its distance is taken from the road length below, so the end of
    // the road agrees with the length used in the route totals.
    for (int32_t k = 1; k <= count - 2; ++k) {
        const tagGPOINT &a = road->pstPoints[k - 1];
        const tagGPOINT &b = road->pstPoints[k];
        v[k] = v[k - 1] + Math_CalcDistanceDM(a.x, a.y, b.x, b.y);
    }
    if (count < 2) return GUIDE_OK;
    const int32_t measured = v[count - 2] / 10;
    // The points before the last may already measure more than the stored length, which is then
    // raised. With 1230 decimetres at the second last point and a length of 120, the length
    // becomes 123 and diff is 3. The cap is the range of the 16-bit usLength.
    if (measured > road->usLength) {
        const int32_t raised = measured > UINT16_MAX ? UINT16_MAX : measured;
        const int32_t diff = raised - road->usLength;
        road->usLength = static_cast<uint16_t>(raised);
        // The totals of the guided route grow with it, when this road is one
        // of its roads.
        tagGUIDEROUTE *guided = g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr;
        const tagGUIDEROUTEEX *gx = guided != nullptr ? guided->pstEx : nullptr;
        // The entry carries no pointer to its route, so its address is tested against the guided
        // route's table. A road of another route must not change these totals.
        if (gx != nullptr && entry >= gx->pstRoads && entry < gx->pstRoads + guided->nRoadCount) {
            GuidePro_StatRoadDis(guided->stGuideWork.anStat, diff, road->ucClass);
        }
    }
    v[count - 1] = road->usLength * 10;
    return GUIDE_OK;
}

int32_t GuidePro_Get3DRoadNodeDis(void *road3d)
{
    // The 3D table is not built in this system (GuidePro_GetRoute3dPointInfo
    // has no caller), so there is no 3D road to measure.
    (void)road3d;
    return GUIDE_FAIL;
}

/* ---- Geometry helpers ------------------------------------------------------------------ */

int32_t GuidePro_GetRectByDist(int32_t metres, int32_t x, int32_t y, int32_t z, tagGRECT *rect)
{
    (void)z;
    if (rect == nullptr) return GUIDE_FAIL;
    // Toward decreasing x and y by a tenth of a degree; the half size is
    // measured along those lines.
    constexpr int32_t kReach = 100000;
    // Start at the centre, so an output that the calls leave untouched gives a half size of 0.
    int32_t px = x, py = y, qx = x, qy = y;
    Math_PointOnLine(x, y, x - kReach, y, &px, &py, metres / 2);
    Math_PointOnLine(x, y, x, y - kReach, &qx, &qy, metres / 2);
    const int32_t dx = x - px;
    const int32_t dy = y - qy;
    // The offset measured on one side is mirrored to the other: px = x - 450 gives left = x - 450
    // and right = x + 450.
    rect->left = x - dx;
    rect->top = y + dy;
    rect->right = x + dx;
    rect->bottom = y - dy;
    return GUIDE_OK;
}

int32_t GuidePro_IsSameRoadID(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b)
{
    if (a == nullptr || b == nullptr) return 0;
    // Revision is ignored as well as layer, so this test is looser than sameKey, which the
    // statistics and the reshaping use.
    return a->u16AdareaID == b->u16AdareaID && a->unMeshID == b->unMeshID && a->unObjectID == b->unObjectID ? 1 : 0;
}

int32_t GuidePro_ClipRoad(tagGPOINT *out, const tagGUIDEROAD *road, int32_t metres, int32_t *index)
{
    if (out == nullptr || road == nullptr || road->pstPoints == nullptr || road->usPointCount == 0) return GUIDE_FAIL;
    const int32_t count = road->usPointCount;
    const tagGPOINT *p = road->pstPoints;
    // Segment lengths come in decimetres, so the target is converted to match. int64_t keeps the
    // product from overflowing.
    const int64_t want = static_cast<int64_t>(metres) * 10;
    int64_t sum = 0;
    if (want <= 0) {
        *out = p[0];
        if (index != nullptr) *index = 0;
        return GUIDE_OK;
    }
    for (int32_t i = 1; i < count; ++i) {
        const int32_t seg = Math_CalcDistanceDM(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
        sum += seg;
        // Segments of 100 and 200 decimetres with metres = 15 give want = 150. The loop stops at i
        // = 2 with sum = 300, so back is 150 / 200 = 0.75 and the result lies 50 decimetres past
        // point 1.
        if (sum >= want) {
            // (sum - want) decimetres back from point i toward point i - 1.
            const double back = seg > 0 ? static_cast<double>(sum - want) / seg : 0.0;
            out->x = p[i].x + static_cast<int32_t>((static_cast<double>(p[i - 1].x) - p[i].x) * back);
            out->y = p[i].y + static_cast<int32_t>((static_cast<double>(p[i - 1].y) - p[i].y) * back);
            out->z = p[i].z + static_cast<int32_t>((static_cast<double>(p[i - 1].z) - p[i].z) * back);
            // The index is that of the point ending the segment with the cut, so points 0 to index
            // - 1 lie before it. GuidePro_HandleBidirectionalRoad depends on this when it drops
            // points.
            if (index != nullptr) *index = i;
            return GUIDE_OK;
        }
    }
    *out = p[count - 1];
    // A distance beyond the end of the road is no failure: it gives the last point.
    if (index != nullptr) *index = count - 1;
    return GUIDE_OK;
}

/* ---- Reshaping of a new route ------------------------------------------------------------ */

namespace {

// The reshaping plan of a two-way start.
struct ClipPlan {
    int32_t b;      // road cut short (its end becomes the turn point)
    int32_t n;      // road that begins at the cut point
    int32_t keep;   // K: metres kept
};

tagGUIDEROAD *roadAt(tagGUIDEROUTE *route, int32_t i)
{
    // Follows the links rather than the table, which does not exist yet when a route is reshaped.
    // Null when the chain ends before road i.
    tagGUIDEROAD *r = route->stMem.pstRoads;
    for (int32_t k = 0; r != nullptr && k < i; ++k) r = r->pstNext;
    return r;
}

bool planClip(tagGUIDEROUTE *route, ClipPlan *plan)
{
    const int32_t count = route->nRoadCount;
    if (count < 2 || route->stMem.pstRoads == nullptr) return false;
    int64_t sum = 0;
    int32_t turn = -1;
    tagGUIDEROAD *r = route->stMem.pstRoads;
    for (int32_t i = 0; i + 1 < count && r != nullptr && r->pstNext != nullptr; ++i, r = r->pstNext) {
        // The road's own length is added before the tests, so at a turn the sum includes the road
        // that ends there.
        sum += r->usLength;
        const int32_t code = r->nMarker;
        // The search goes on only while the roads carry the turn-back flag and have no code, or
        // one of the U-turns of isKind78. A way point, another maneuver or a start without length
        // ends it, and the route stays as it is.
        if (sum == 0 || (r->ucTypeFlags & GUIDE_RD_LINK_TURNBACK) == 0 || isWayPointCode(code) ||
            (code != 0 && !isKind78(code))) {
            break;
        }
        const tagGUIDEROAD *nx = r->pstNext;
        if (sameKey(r->stKey, nx->stKey) && r->ucDirection != nx->ucDirection) {
            turn = i;
            break;
        }
    }
    if (turn < 0) return false;
    const int64_t l = sum;
    // n: the first road after the turn with an action id, capped at 2 i + 1.
    int32_t n = -1;
    {
        tagGUIDEROAD *q = roadAt(route, turn + 1);
        for (int32_t j = turn + 1; q != nullptr && j < count; ++j, q = q->pstNext) {
            // Without an action id on the way back, the last road of the route is taken.
            if (RouteSouEx_GetActionSouID(static_cast<uint32_t>(q->nMarker)) != 0 || j == count - 1) {
                n = j;
                break;
            }
        }
        if (n < 0) n = 0;
        // A turn at the end of road i can retrace at most the i + 1 roads driven so far. With turn
        // = 2, roads 0 to 2 lead out and roads 3 to 5 can lead back, so n is at most 5.
        if (2 * turn + 1 < n) n = 2 * turn + 1;
    }
    int64_t dsum = 0;
    {
        tagGUIDEROAD *q = roadAt(route, turn);
        // Runs from the turning road up to, but not including, road n.
        for (int32_t j = turn; q != nullptr && j < n; ++j, q = q->pstNext) dsum += q->usLength;
    }
    if (l < GUIDEPRO_CLIP_MIN_METRES || dsum < GUIDEPRO_CLIP_MIN_METRES) return false;
    tagGUIDEROAD *rn = roadAt(route, n);
    if (rn == nullptr) return false;
    int32_t b = 0, keep = 0;
    // The stretch to n is shorter than the way out, so the cut falls on the outbound road with the
    // same object id as road n, driven the other way. Otherwise the way back reaches the start and
    // the cut is made on road 0.
    if (dsum < l) {
        tagGUIDEROAD *q = route->stMem.pstRoads;
        for (int32_t j = 0; q != nullptr && j <= turn; ++j, q = q->pstNext) {
            if (q->stKey.unObjectID == rn->stKey.unObjectID && q->ucDirection != rn->ucDirection) {
                b = j;
                break;
            }
        }
        keep = rn->usLength;
    } else {
        b = 0;
        keep = route->stMem.pstRoads->usLength;
    }
    // keep must exceed GUIDEPRO_CLIP_KEEP_METRES so that something is left to cut off, and b must
    // come before n because the roads between them are removed.
    if (keep < GUIDEPRO_CLIP_MIN_METRES || b >= n) return false;
    plan->b = b;
    plan->n = n;
    plan->keep = keep;
    return true;
}

}  // namespace

int32_t GuidePro_isNeedClipRoad(tagGUIDEROUTE *route, int32_t *roads, int32_t *metres)
{
    if (route == nullptr) return 0;
    ClipPlan plan{};
    if (!planClip(route, &plan)) return 0;
    // The number of roads strictly between b and n, which are the ones the reshaping removes: b =
    // 0 and n = 3 give 2. The route itself is not changed here.
    if (roads != nullptr) *roads = plan.n - plan.b - 1;
    if (metres != nullptr) *metres = plan.keep;
    return 1;
}

int32_t GuidePro_ResetPointSign(tagGUIDEROAD *road, int32_t dropped)
{
    if (road == nullptr || road->pucSigns == nullptr || dropped <= 0) return GUIDE_FAIL;
    const int32_t count = road->usPointCount;  // count before the drop
    for (int32_t k = 0; k + dropped < count; ++k) {
        const int32_t from = k + dropped;
        // Signs are packed two to a byte, with even points in the high half. With dropped = 3,
        // point 0 takes the sign of old point 3, the low half of byte 1. Reading always runs ahead
        // of writing, so the shift works in place.
        const uint8_t v = (from % 2 == 0) ? (road->pucSigns[from / 2] >> 4) : (road->pucSigns[from / 2] & 0x0F);
        uint8_t &to = road->pucSigns[k / 2];
        to = (k % 2 == 0) ? static_cast<uint8_t>((to & 0x0F) | (v << 4)) : static_cast<uint8_t>((to & 0xF0) | v);
    }
    return GUIDE_OK;
}

int32_t GuidePro_HandleBidirectionalRoad(tagGUIDEROUTE *route)
{
    if (route == nullptr) return GUIDE_FAIL;
    // Only a new route whose road records sit in one array in route order
    // (as the route builder and both readers make them) is reshaped; once
    // guidance has its table on the route, the roads stay as they are.
    tagGUIDEROAD *arr = route->stMem.pstRoads;
    // The table stores road pointers and indexes that moving the records would make stale, so a
    // route that has one is left alone.
    if (route->pstEx != nullptr || arr == nullptr) return GUIDE_OK;
    for (int32_t i = 0; i + 1 < route->nRoadCount; ++i) {
        // The removal below moves records as one array block, which is only right if array order
        // and link order agree.
        if (arr[i].pstNext != &arr[i + 1]) return GUIDE_OK;
    }
    ClipPlan plan{};
    if (!planClip(route, &plan)) return GUIDE_OK;
    tagGUIDEROAD *rb = roadAt(route, plan.b);
    tagGUIDEROAD *rn = roadAt(route, plan.n);
    // The last check before anything is written: from here on both roads are changed, so a route
    // is reshaped completely or not at all.
    if (rb == nullptr || rn == nullptr || rb->pstPoints == nullptr || rn->pstPoints == nullptr ||
        rb->usPointCount < 2 || rn->usPointCount < 2) {
        return GUIDE_OK;
    }
    const int32_t k = plan.keep;

    // Road b ends at the cut point.
    const int32_t cutAt = rb->usLength - k + GUIDEPRO_CLIP_KEEP_METRES;
    tagGPOINT cut{};
    int32_t idx = 0;
    GuidePro_ClipRoad(&cut, rb, cutAt < 0 ? 0 : cutAt, &idx);
    // Keeps at least two points, so the road remains a line. The cut overwrites an existing point,
    // so the array never has to grow.
    if (idx < 1) idx = 1;
    rb->pstPoints[idx] = cut;
    rb->usPointCount = static_cast<uint16_t>(idx + 1);
    rb->usLength = static_cast<uint16_t>(cutAt < 0 ? 0 : cutAt);
    if (rb->pstGuide != nullptr) {
        // The picture, lanes and combine count described the old end of the road, which now ends
        // in a turn back.
        rb->pstGuide->pstSecond = nullptr;
        rb->pstGuide->ucLaneCount = 0;
        rb->pstGuide->pstLanes = nullptr;
        rb->pstGuide->ucSpare = 0;
    }
    recomputeBox(rb);
    rb->nMarker = sameRoadTurnCode(rb);

    // Road n begins at the cut point: its leading points go.
    tagGPOINT start{};
    int32_t nidx = 0;
    // Road n loses the same stretch as road b. With a length of 300 and k = 120, the first 102
    // metres go and 198 remain.
    const int32_t lead = k - GUIDEPRO_CLIP_KEEP_METRES;
    GuidePro_ClipRoad(&start, rn, lead, &nidx);
    if (nidx >= rn->usPointCount - 1) nidx = rn->usPointCount - 1;
    // One point before the cut is kept as a slot for the new start. With nidx = 4, three points
    // are dropped, old point 3 becomes point 0 and is overwritten with the cut, and old point 4
    // becomes point 1.
    const int32_t dropped = nidx > 0 ? nidx - 1 : 0;
    if (dropped > 0) {
        // Has to run before usPointCount is reduced, because it reads the old count to know how
        // many signs to move.
        GuidePro_ResetPointSign(rn, dropped);
        std::memmove(rn->pstPoints, rn->pstPoints + dropped,
                     sizeof(tagGPOINT) * static_cast<size_t>(rn->usPointCount - dropped));
        rn->usPointCount = static_cast<uint16_t>(rn->usPointCount - dropped);
    }
    // The cut point of road b starts road n.
    rn->pstPoints[0] = cut;
    if (rn->pstGuide != nullptr) {
        rn->pstGuide->ucLaneCount = 0;
        rn->pstGuide->pstLanes = nullptr;
    }
    const int32_t newLen = rn->usLength + GUIDEPRO_CLIP_KEEP_METRES - k;
    rn->usLength = static_cast<uint16_t>(newLen < 0 ? 0 : newLen);
    recomputeBox(rn);

    // The roads strictly between b and n go.
    const int32_t removed = plan.n - plan.b - 1;
    if (removed > 0) {
        const int32_t tail = route->nRoadCount - plan.n;
        // With 10 roads, b = 1 and n = 4, the six records 4 to 9 move to 2 to 7 and the count
        // becomes 8. rn still points at the old slot afterwards, so all changes to road n are made
        // before this.
        std::memmove(&arr[plan.b + 1], &arr[plan.n], sizeof(tagGUIDEROAD) * static_cast<size_t>(tail));
        route->nRoadCount -= removed;
        for (int32_t i = 0; i < route->nRoadCount; ++i) {
            // The moved records still hold links to their old positions, so the whole chain is
            // rebuilt from the array order.
            arr[i].pstPrev = i > 0 ? &arr[i - 1] : nullptr;
            arr[i].pstNext = i + 1 < route->nRoadCount ? &arr[i + 1] : nullptr;
        }
        for (int32_t p = 0; p < GUIDE_ROUTE_POINTS; ++p) {
            int32_t &at = route->anRoadIndex[p];
            // Keeps the route points on their roads. With b = 1, n = 4 and two roads removed,
            // index 7 becomes 5, index 3 becomes 1, and index 1 stays.
            if (at >= plan.n) {
                at -= removed;
            } else if (at > plan.b) {
                at = plan.b;  // a point on a removed road now ends the cut road
            }
        }
    }
    return GUIDE_OK;
}

/* ---- Speed model ---------------------------------------------------------------------------- */

void GuidePro_InitSpeed(void)
{
    tagVMGUIDESTATE *s = g_pstGuideState;
    if (s == nullptr) return;
    for (int32_t c = 0; c < GUIDE_SPEED_CLASSES; ++c) {
        tagVMSPEEDENTRY &e = s->astSpeed[c];
        std::memset(&e, 0, sizeof(e));
        if (c < kSpeedDefaultCount) {
            const SpeedDefault &d = kSpeedDefaults[c];
            e.nMin = d.min;
            e.nMax = d.max;
            e.fWeight = d.weight;
            for (int32_t k = 0; k < 3; ++k) e.anTraffic[k] = d.traffic[k];
        }
    }
    // Must come after the loop, whose memset also clears the averages.
    resetAverages(s);
}

void GuidePro_ReSetInitSpeed(void)
{
    // Only the averages and their history return to the defaults; limits, weights and traffic
    // speeds keep their current values.
    if (g_pstGuideState != nullptr) resetAverages(g_pstGuideState);
}

/* ---- Action sound type tables ------------------------------------------------------------- */

int32_t IsSoundRoad(int32_t type)
{
    // These types count as maneuvers when the previous and next links are built. They share no
    // value with IsOneOffSound, so an entry is never both.
    switch (type) {
    case 2: case 4: case 5: case 6: case 7: case 8: case 13: return 1;
    default: return 0;
    }
}

int32_t IsSoundRoadExcludeStart(int32_t type)
{
    // Same as IsSoundRoad without type 13.
    switch (type) {
    case 2: case 4: case 5: case 6: case 7: case 8: return 1;
    default: return 0;
    }
}

int32_t IsSoundRoadExcludeStartEnd(int32_t type)
{
    // Leaves out types 6 and 7 as well as 13.
    switch (type) {
    case 2: case 4: case 5: case 8: return 1;
    default: return 0;
    }
}

int32_t IsOneOffSound(int32_t type)
{
    switch (type) {
    case 1: case 9: case 10: case 11: case 12: return 1;
    default: return 0;
    }
}

/* ---- Functions without callers in the engine ----------------------------------------------- */

int32_t GuidePro_GetRoute3dPointInfo(tagGUIDEROUTE *route)
{
    (void)route;
    return GUIDE_FAIL;  // no 3D road data is served to guidance
}

int32_t GuidePro_Get3dRouteMinRect(tagGUIDEROUTE *route)
{
    (void)route;
    return GUIDE_FAIL;
}

int32_t GuidePro_GetWayPointNum(const tagGUIDEROUTE *route)
{
    if (route == nullptr) return 0;
    int32_t n = 0;
    // The first and last slots of the point array are not way points, so both are skipped. A slot
    // counts as used when both coordinates are positive.
    for (int32_t k = 1; k + 1 < GUIDE_ROUTE_POINTS; ++k) {
        if (route->astPoint[k].nX > 0 && route->astPoint[k].nY > 0) ++n;
    }
    return n;
}

int32_t GuidePro_GetNextWayPoint(const tagGUIDEROUTE *route, int32_t point)
{
    if (route == nullptr) return -1;
    // The search starts after the given point, so passing each result back in visits the way
    // points in order until -1. A negative argument starts at slot 1.
    for (int32_t k = point + 1 < 1 ? 1 : point + 1; k + 1 < GUIDE_ROUTE_POINTS; ++k) {
        if (route->astPoint[k].nX > 0 && route->astPoint[k].nY > 0) return k;
    }
    return -1;
}

int32_t GuidePro_GetFirstWayPoint(const tagGUIDEROUTE *route) { return GuidePro_GetNextWayPoint(route, 0); }

int32_t GuidePro_GetTotalRoadLength(tagGUIDEROUTE *route)
{
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr) return GUIDE_FAIL;
    int32_t e = 0;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        // Also rewrites the start distance of every entry, so after GuidePro_GetRoadNodeDis has
        // raised a road length, this call brings them back in line.
        ex->pstRoads[i].nStartDis = e;
        e += ex->pstRoads[i].pstRoad->usLength;
    }
    return e;
}

int32_t GuidePro_IsAllCrossInnerRoad(const tagGUIDEROUTE *route, int32_t first, int32_t last)
{
    // Does not build the table; without one the answer is 0. An empty range, with last below
    // first, gives 1.
    if (route == nullptr || route->pstEx == nullptr || first < 0 || last >= route->nRoadCount) return 0;
    for (int32_t k = first; k <= last; ++k) {
        if ((route->pstEx->pstRoads[k].pstRoad->ucTypeFlags & GUIDE_RD_LINK_CROSS_INNER) == 0) return 0;
    }
    return 1;
}

int32_t GuidePro_GetNodeDisToStart(const tagGUIDEROAD *road, int32_t point)
{
    if (road == nullptr || road->pstPoints == nullptr) return 0;
    int32_t sum = 0;
    // The result is in decimetres. A point past the end gives the full measured length, which can
    // differ from the last stored point distance, as that one is taken from usLength.
    for (int32_t k = 1; k <= point && k < road->usPointCount; ++k) {
        sum += Math_CalcDistanceDM(road->pstPoints[k - 1].x, road->pstPoints[k - 1].y, road->pstPoints[k].x,
                                   road->pstPoints[k].y);
    }
    return sum;
}

int32_t GuidePro_ReversePoints(void *road3d)
{
    (void)road3d;
    return GUIDE_FAIL;
}

int32_t GuidePro_ReCalcuLen(void *road3d, int32_t point)
{
    (void)road3d;
    (void)point;
    return GUIDE_FAIL;
}
