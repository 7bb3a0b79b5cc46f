/*
 * What the screens ask about a whole guide route: its summary, its
 * statistics (one route, or every route of the list), the cities it passes
 * with the minutes to each; and the remaining journey saved into a file and
 * loaded from one (the bytes are the route module's, MEK_ROUDM_*).
 */
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_handle.h"
#include "Engine/route/rou_request.h"

namespace mc = navi::maneuvercodes;

namespace {

constexpr int32_t kSaveWritten = 1;   // the route module's answer for a written file
// Capacity of the link buffer passed to the car binding in GUD_SaveGuideRoute, which then uses
// just the first link.
constexpr int32_t kBindMost = 8;
// A way point's record code minus this base is its journey row, which is how remainingJourney
// finds the row to clear.
constexpr int32_t kWayPointBase = static_cast<int32_t>(mc::kCodeWayPointBase);
constexpr int32_t kWayPointFirst = static_cast<int32_t>(mc::kCodeWayPointFirst);
constexpr int32_t kWayPointLast = static_cast<int32_t>(mc::kCodeWayPointLast);

// Packs both list parameters into the one lExtra field of a cache key: fromStart 1 with level 8
// gives 0x00010008. The unsigned casts keep the shift well defined for negative input, and the
// mask stops a negative level from overwriting the upper half. The low 16 bits of each value are
// what counts in the comparison.
int32_t cityKey(int32_t fromStart, int32_t level)
{
    return static_cast<int32_t>((static_cast<uint32_t>(fromStart) << 16) | (static_cast<uint32_t>(level) & 0xFFFFu));
}

// The summary's records in the route module's forms (the same fields under
// other names), field by field.
void toFileRecords(const tagVMGUIDEROUTEINFO &info, tagVMPOIRESULT *pois, tagVMLEGEND *points)
{
    for (int32_t i = 0; i < GUD_JOURNEY_ROWS; ++i) {
        // Zeroing first means that fields without a counterpart in the summary reach the file as
        // zeros, not as stack contents.
        std::memset(&pois[i], 0, sizeof(pois[i]));
        pois[i].stPoi = info.astJourney[i].stPoi;
        // The byte count is the destination's, so szTown must be at least as large as szDistrict.
        std::memcpy(pois[i].szDistrict, info.astJourney[i].szTown, sizeof(pois[i].szDistrict));
        const tagGUIDEROUTEPOINT &p = info.astPoint[i];
        tagVMLEGEND &l = points[i];
        std::memset(&l, 0, sizeof(l));
        l.stLink = p.stKey;
        l.unSense = p.unSense;
        l.unPosition = p.unPosition;
        l.nX = p.nX;
        l.nY = p.nY;
        l.nNext = p.nNext;
        // The planning rule travels with the point: GUD_LoadGuideRoute hands it back to the
        // journey together with the row.
        l.nRule = p.nRule;
    }
}

// A zeroed row is how a point is dropped from the file. The other rows keep their positions, and
// GUD_LoadGuideRoute skips a row whose coordinates are zero.
void clearFileRow(tagVMPOIRESULT *pois, tagVMLEGEND *points, int32_t row)
{
    std::memset(&pois[row], 0, sizeof(pois[row]));
    std::memset(&points[row], 0, sizeof(points[row]));
}

// A parameter that cannot be read counts as no demo, so the save then takes the path that starts
// from the car.
bool demoRunning()
{
    int32_t value = 0;
    return CFG_GetParam(G_DEMO_RUNNING, &value) == 0 && value == 1;
}

// The remaining journey into pois and points (the summary's records already
// there): GUD_OK, GUD_ERR_NEAR_DEST or GUD_ERR_DATA.
int32_t remainingJourney(void *route, tagVMPOIRESULT *pois, tagVMLEGEND *points)
{
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    if (gud_ReadRoadData(route, GUD_READ_ROADS | GUD_READ_CAR, &data) != GUD_OK || data.pstRecords == nullptr ||
        data.lCount <= 0) {
        // A failed read may still have filled some parts, so the record is released here too. This
        // relies on the memset above, because releasing is defined for a zeroed record.
        gud_ReleaseRoadData(&data);
        return GUD_ERR_DATA;
    }
    const tagVMROUTELISTREC *records = data.pstRecords;
    const int32_t count = data.lCount;
    const int32_t carRoad = data.stCar.nRoad;
    const int32_t driven = data.stCar.nDriven;
    // The record of the car's road's end is carRoad + 1; the last record is
    // the destination's, so the car is on the last road when that is it.
    const bool lastRoad = carRoad + 2 >= count;
    // The last record belongs to the destination, so its distance from the start is the length of
    // the route, and length - driven is what is left to drive.
    const int32_t length = records[count - 1].nFromStart;
    if (!lastRoad && length - driven < GUD_SAVE_NEAR_METRES) {
        gud_ReleaseRoadData(&data);
        return GUD_ERR_NEAR_DEST;
    }
    int32_t passed = MEK_GUIDE_GetLastPassedWaypoint();
    // The clamp keeps the loop below inside the arrays of GUD_JOURNEY_ROWS entries. An answer of 0
    // or less clears nothing. Row 0 is left out because the caller replaces the start with the
    // car's position.
    if (passed > GUD_JOURNEY_ROWS - 1) passed = GUD_JOURNEY_ROWS - 1;
    for (int32_t row = 1; row <= passed; ++row) clearFileRow(pois, points, row);
    // The search begins at the record that ends the car's road, since earlier ones lie behind the
    // car. A negative road index starts it at record 0.
    for (int32_t r = carRoad + 1 > 0 ? carRoad + 1 : 0; r < count; ++r) {
        const int32_t code = records[r].nCode;
        // This range check also protects the row index computed below: other codes minus the base
        // could point outside the arrays.
        if (code < kWayPointFirst || code > kWayPointLast) continue;
        // A way point this close ahead is treated like one already passed. With 5000 m driven and
        // the way point at 5200 m, the 200 m between them are compared with the limit.
        if (records[r].nFromStart - driven <= GUD_SAVE_WAYPOINT_METRES) {
            clearFileRow(pois, points, code - kWayPointBase);
        }
    }
    gud_ReleaseRoadData(&data);
    return GUD_OK;
}

}  // namespace

/* ---- Summary -------------------------------------------------------------------------------- */

int32_t GUD_GetGuideRouteInfo(void *route, tagGGUIDEROUTEINFO *info)
{
    if (info == nullptr) return GUD_ERR_ARGUMENT;
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    // Static storage keeps this record off the stack, but calls share it, so they must not
    // overlap. Its content holds until the next call.
    static tagVMGUIDEROUTEINFO s_stSummary;
    if (MEK_GUIDE_GetGuideRouteInfo(r, &s_stSummary) != GUIDE_OK) return GUD_ERR_DATA;
    // The caller's record is cleared only after the kernel has answered, so a failed call leaves
    // it as it was.
    std::memset(info, 0, sizeof(*info));
    for (int32_t i = 0; i < GUD_JOURNEY_ROWS; ++i) info->alOption[i] = s_stSummary.astPoint[i].nRule;
    info->lFlag1 = s_stSummary.nFlag;
    info->lFlag2 = s_stSummary.nReplanned;
    // The kernel's summary carries no creation date: stCreated stays zero.
    return GUD_OK;
}

// Reads the rule from the last journey row, which is the destination's. A failed lookup also gives
// 0, so the caller cannot tell it from a stored rule of 0.
int32_t GUD_GetDestPlanRule(void *route)
{
    tagGGUIDEROUTEINFO info;
    if (GUD_GetGuideRouteInfo(route, &info) != GUD_OK) return 0;
    return info.alOption[GUD_JOURNEY_ROWS - 1];
}

/* ---- Statistics ----------------------------------------------------------------------------- */

void GUD_VMPaStInfo2PaStInfo(const tagGUIDESTATREC *in, tagGPATHSTATISTICINFO *out)
{
    if (in == nullptr || out == nullptr) return;
    const int32_t *k = in->anStat;
    uint32_t *w = out->aulWord;
    w[0] = static_cast<uint32_t>(k[1]);
    w[1] = static_cast<uint32_t>(k[0]);
    w[2] = static_cast<uint32_t>(k[3]);
    w[3] = static_cast<uint32_t>(k[2]);
    // From index 4 up to the one before the last, words keep their place. The last word is filled
    // separately because it changes its unit from seconds to minutes.
    for (int32_t i = 4; i < GUD_STAT_WORDS - 1; ++i) w[i] = static_cast<uint32_t>(k[i]);
    w[GUD_STAT_WORDS - 1] = static_cast<uint32_t>(GUD_Second2Minute(k[GUIDE_STAT_REMAIN_TIME]));
}

// With multi set, route is ignored and the route slots are walked; otherwise one route is
// resolved, null meaning the guided one. In both cases *list points into g_stguidance: the caller
// must not free it, and the next call overwrites it.
int32_t GUD_GetPathStatisticInfo(void *route, int32_t whole, int32_t multi, tagGPATHSTATISTICLIST **list)
{
    if (list == nullptr) return GUD_ERR_ARGUMENT;
    tagGGUIDANCE &g = g_stguidance;
    tagGUIDESTATREC stat;
    if (multi != 0) {
        int32_t count = 0;
        for (int32_t s = 0; s < GUD_ROUTE_SLOTS; ++s) {
            void *r = g.astSlots[s].pRoute;
            if (r == nullptr) continue;
            std::memset(&stat, 0, sizeof(stat));
            // A route without statistics is left out and the results are packed, so an item's
            // index is not its slot number. Routes in slots 0 and 2 become items 0 and 1.
            if (MEK_GUIDE_GetPathStatisticInfo(r, whole, &stat) == GUIDE_FAIL) continue;
            GUD_VMPaStInfo2PaStInfo(&stat, &g.astStat[count++]);
        }
        g.stStatList.lCount = count;
        g.stStatList.pstItems = g.astStat;
        *list = &g.stStatList;
        // With nothing collected the call fails, although *list already points at the now empty
        // list.
        return count > 0 ? GUD_OK : GUD_ERR_FAIL;
    }
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    std::memset(&stat, 0, sizeof(stat));
    if (MEK_GUIDE_GetPathStatisticInfo(r, whole, &stat) == GUIDE_FAIL) return GUD_ERR_DATA;
    GUD_VMPaStInfo2PaStInfo(&stat, &g.astStat[0]);
    g.stStatList.lCount = 1;
    g.stStatList.pstItems = g.astStat;
    *list = &g.stStatList;
    return GUD_OK;
}

/* ---- Cities ----------------------------------------------------------------------------------- */

void GUD_GetRouteCityETA(const int32_t *roads, const tagGUDROADDATA *data, int32_t *minutes, int32_t count)
{
    if (roads == nullptr || data == nullptr || minutes == nullptr || count <= 0) return;
    // Cities the loop below does not reach keep this 0, as does city 0 of a longer list.
    std::memset(minutes, 0, static_cast<size_t>(count) * sizeof(*minutes));
    const int32_t *times = data->plTimes;
    const int32_t n = data->lTimeCount;
    if (times == nullptr || n <= 0) return;
    if (count == 1) {
        // The last time entry belongs to the destination.
        minutes[0] = GUD_Second2Minute(times[n - 1]);
        return;
    }
    for (int32_t i = 1; i < count; ++i) {
        // Record roads[i] + 1 is the end of road roads[i], the same offset as for the car's road.
        // For roads[i] = 14 the time is times[15]; 1800 seconds there give 30 minutes.
        const int32_t entry = roads[i] + 1;
        // A negative road or one past the time array ends the whole loop, so the cities after it
        // stay at 0 even if their own roads would be in range.
        if (entry < 1 || entry >= n) break;
        minutes[i] = GUD_Second2Minute(times[entry]);
    }
}

// Frees the minutes, the one array allocated here; the admin codes point to the kernel's list and
// must not be freed. Clearing the key as well keeps a later request from matching a list that is
// gone.
void GUD_FreeCityInfoMemory(void)
{
    tagGGUIDANCE &g = g_stguidance;
    Gfree(g.stCities.plMinutes);
    std::memset(&g.stCities, 0, sizeof(g.stCities));
    std::memset(&g.astKeys[GUD_KEY_CITIES], 0, sizeof(g.astKeys[GUD_KEY_CITIES]));
}

// Caches the city list by route, fromStart and level. On a hit the buffer is reused but the
// minutes are computed again, because they depend on where the car is now. The result belongs to
// the guidance state and lasts until the list is next rebuilt or freed.
int32_t GUD_GetGuideRouteCityInfo(void *route, int32_t fromStart, int32_t level, tagGGUIDEROUTECITYINFO **cities)
{
    if (cities == nullptr) return GUD_ERR_ARGUMENT;
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    if (gud_ReadRoadData(r, GUD_READ_TIMES, &data) != GUD_OK || data.plTimes == nullptr || data.lTimeCount <= 0) {
        gud_ReleaseRoadData(&data);
        return GUD_ERR_DATA;
    }
    const int32_t *codes = nullptr;
    const int32_t *roads = nullptr;
    int32_t n = MEK_GUIDE_GetGuideRouteCityList(r, fromStart, level, &codes, &roads);
    // A missing array is treated like an empty list, so the code below never reads through a null
    // pointer from the kernel.
    if (n < 0 || codes == nullptr || roads == nullptr) n = 0;
    tagGGUIDANCE &g = g_stguidance;
    tagGUDCACHEKEY &key = g.astKeys[GUD_KEY_CITIES];
    const int32_t extra = cityKey(fromStart, level);
    int32_t result = GUD_OK;
    if (key.pRoute == r && key.lExtra == extra) {
        if (g.stCities.lCount != n || g.stCities.plAdminCodes == nullptr || g.stCities.plMinutes == nullptr) {
            // The kernel's list changed under the cache: this answer fails,
            // and the next request builds the list again.
            GUD_FreeCityInfoMemory();
            result = GUD_ERR_FAIL;
        } else {
            // The kernel's pointer is taken again on a hit, because the array may have moved since
            // the last request. The minutes buffer still fits, as the count was found equal.
            g.stCities.plAdminCodes = codes;
            GUD_GetRouteCityETA(roads, &data, g.stCities.plMinutes, n);
            *cities = &g.stCities;
        }
        gud_ReleaseRoadData(&data);
        return result;
    }
    // This must come before the key is filled, because it clears the key along with the old list.
    GUD_FreeCityInfoMemory();
    key.pRoute = r;
    key.lExtra = extra;
    if (n > 0) {
        int32_t *minutes = static_cast<int32_t *>(Gmalloc(static_cast<size_t>(n) * sizeof(int32_t)));
        if (minutes == nullptr) {
            // Without this reset the next request would match a key that has no list behind it.
            std::memset(&key, 0, sizeof(key));
            gud_ReleaseRoadData(&data);
            return GUD_ERR_MEMORY;
        }
        GUD_GetRouteCityETA(roads, &data, minutes, n);
        g.stCities.plMinutes = minutes;
        g.stCities.plAdminCodes = codes;
    }
    // An empty list is a valid answer here: the count is 0, both arrays stay null and the call
    // succeeds.
    g.stCities.lCount = n;
    *cities = &g.stCities;
    gud_ReleaseRoadData(&data);
    return GUD_OK;
}

/* ---- Saved route ------------------------------------------------------------------------------ */

int32_t GUD_SaveGuideRoute(void *route, const GCHAR *path)
{
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    if (path == nullptr) return GUD_ERR_ARGUMENT;
    static tagVMGUIDEROUTEINFO s_stSummary;
    if (MEK_GUIDE_GetGuideRouteInfo(r, &s_stSummary) != GUIDE_OK) return GUD_ERR_DATA;
    tagVMPOIRESULT pois[GUD_JOURNEY_ROWS];
    tagVMLEGEND points[GUD_JOURNEY_ROWS];
    toFileRecords(s_stSummary, pois, points);
    // While the demo runs the journey is saved whole: no way point is dropped, the distance to the
    // destination is not checked and the start is not moved to the car.
    if (demoRunning()) {
        return MEK_ROUDM_SaveData(path, pois, points, GUD_JOURNEY_ROWS) == kSaveWritten ? GUD_OK : GUD_ERR_FAIL;
    }
    // Being too near the destination ends the save here, before the file is written.
    const int32_t remaining = remainingJourney(r, pois, points);
    if (remaining != GUD_OK) return remaining;
    // The car bound to its road is the new start.
    tagGPOI start;
    std::memset(&start, 0, sizeof(start));
    tagGBINDROADINFO bound;
    std::memset(&bound, 0, sizeof(bound));
    tagVMCANDLINK links[kBindMost];
    std::memset(links, 0, sizeof(links));
    tagGCOORD plan = {0, 0};
    if (rou_BindCarAsStart(&start, &bound, links, kBindMost, &plan) <= 0) return GUD_ERR_DATA;
    tagVMLEGEND &first = points[JNY_ROW_START];
    // The first bound link becomes the start's link. nRule is not touched, so the start row keeps
    // the planning rule from the summary.
    first.stLink = links[0].stLink;
    first.unSense = links[0].usSide;
    first.unPosition = links[0].unPosition;
    first.nX = plan.x;
    first.nY = plan.y;
    first.nNext = 0;
    // The row is cleared before the conversion, so the old start's district text does not end up
    // beside the car's position.
    std::memset(&pois[JNY_ROW_START], 0, sizeof(pois[JNY_ROW_START]));
    POI_GPOI2VMPOI(&start, &pois[JNY_ROW_START].stPoi);
    return MEK_ROUDM_SaveData(path, pois, points, GUD_JOURNEY_ROWS) == kSaveWritten ? GUD_OK : GUD_ERR_FAIL;
}

int32_t GUD_LoadGuideRoute(const GCHAR *path)
{
    tagGJOURNEY *j = g_pstJourney;
    if (path == nullptr || j == nullptr) return GUD_ERR_FAIL;
    tagVMPOIRESULT pois[GUD_JOURNEY_ROWS];
    tagVMLEGEND points[GUD_JOURNEY_ROWS];
    std::memset(pois, 0, sizeof(pois));
    std::memset(points, 0, sizeof(points));
    // The reader takes buffers of GUD_JOURNEY_ROWS records and refuses a file
    // that holds more before reading it.
    const int32_t n = MEK_ROUDM_LoadData(path, reinterpret_cast<int32_t *>(pois), reinterpret_cast<int32_t *>(points));
    if (n <= 0 || n > GUD_JOURNEY_ROWS) return GUD_ERR_FAIL;
    // The flag is off while the rows are added and is set to 1 afterwards whatever it was before.
    // Nothing in the loop may return early, or it would stay off.
    j->bCallbackEnable = 0;
    for (int32_t i = 0; i < n; ++i) {
        tagGPOI poi;
        std::memset(&poi, 0, sizeof(poi));
        POI_VMPOI2GPOI(&pois[i].stPoi, &poi);
        // A point with a zero coordinate marks an unused or dropped row. The index i is the
        // journey row, so the remaining points return to the rows they were saved from, gaps
        // included.
        if (poi.stCoord.x != 0 && poi.stCoord.y != 0) JNY_AddJourneyPoint(i, &poi, points[i].nRule);
    }
    j->bCallbackEnable = 1;
    return GUD_OK;
}

// Restores the journey straight from a route summary, writing rows and link bindings directly
// instead of going through JNY_AddJourneyPoint. info must point to a tagVMGUIDEROUTEINFO, as the
// type is not checked.
int32_t GUD_LoadGuideRouteInfo(const void *info)
{
    tagGJOURNEY *j = g_pstJourney;
    if (info == nullptr || j == nullptr) return GUD_ERR_ARGUMENT;
    const auto *summary = static_cast<const tagVMGUIDEROUTEINFO *>(info);
    for (int32_t row = 0; row < GUD_JOURNEY_ROWS; ++row) {
        JNY_DelJourneyPoint(row);
        POI_VMPOI2GPOI(&summary->astJourney[row].stPoi, &j->astJourney[row]);
        const tagGUIDEROUTEPOINT &p = summary->astPoint[row];
        tagVMJOURNEYPOINT &b = j->astBinding[row].stPoint;
        b.nX = p.nX;
        b.nY = p.nY;
        b.nNext = p.nNext;
        b.nOption = p.nRule;
        auto *link = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, sizeof(tagVMCANDLINK)));
        // When the pool has no block left it is set up again once, for this row, and the
        // allocation is retried. If that fails too, the function returns with the earlier rows
        // already replaced.
        if (link == nullptr && JNY_MEM_InitAgain(&j->stPool, sizeof(tagVMCANDLINK), row) == 0) {
            link = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, sizeof(tagVMCANDLINK)));
        }
        if (link == nullptr) return GUD_ERR_FAIL;
        // A link key needs all three parts. If one is zero, the row keeps the place, coordinates
        // and rule set above but gets no candidate link.
        if (p.stKey.u16AdareaID == 0 || p.stKey.unMeshID == 0 || p.stKey.unObjectID == 0) {
            // Not a link: nothing to plan from (and no block left behind).
            JNY_MEM_Free(&j->stPool, link);
            continue;
        }
        link->stLink = p.stKey;
        link->usSide = static_cast<uint16_t>(p.unSense);
        link->unPosition = p.unPosition;
        // From here the block belongs to the journey row, so it must not be freed in this
        // function.
        b.pCands = link;
        b.nCandCount = 1;
    }
    return GUD_OK;
}
