// The road list of a guide route: one entry per road record (allRoad 1) or
// per maneuver record, with names, distances, times and traffic; cached per
// route, language and allRoad, its dynamic fields refreshed on every request.
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_roads.h"
#include "Engine/map/view/mappub.h"

namespace mc = navi::maneuvercodes;

namespace {

constexpr int32_t kStringNoName = 39;

// Replaces a null name alone; an empty one is kept as it is.
const GCHAR *nameOr39(const GCHAR *name) { return name != nullptr ? name : gud_String(kStringNoName); }

// A missing array or a record number outside it reads as 0, so callers can pass kernel numbers
// unchecked.
int32_t fromArray(const int32_t *values, int32_t count, int32_t record)
{
    return values != nullptr && record >= 0 && record < count ? values[record] : 0;
}

}  // namespace

int32_t gud_IsWayPoint(const tagVMROUTELISTREC *rec)
{
    // Both end codes count as way points, and a null record gives 0.
    return rec != nullptr && rec->nCode >= static_cast<int32_t>(mc::kCodeWayPointFirst) &&
                   rec->nCode <= static_cast<int32_t>(mc::kCodeWayPointLast)
               ? 1
               : 0;
}

int32_t gud_IsConnectingKind(uint8_t kind)
{
    // The same kinds that nextTurnRoadText is left with between 3 and 19 once kind 4 and the ramp
    // and road kinds are taken out.
    switch (kind) {
    case 3: case 6: case 8: case 9: case 10: case 17: case 18: case 19:
        return 1;
    default:
        return 0;
    }
}

int32_t gud_SameName(const GCHAR *a, const GCHAR *b)
{
    // Two empty names do not count as equal, so unnamed neighbours are not taken for one road.
    return a != nullptr && b != nullptr && a[0] != 0 && Gstrcmp(a, b) == 0 ? 1 : 0;
}

int32_t gud_StretchStart(const tagGUDROADDATA *data, int32_t idx)
{
    if (data == nullptr || data->pstRecords == nullptr || idx < 0 || idx >= data->lCount) return 0;
    const tagVMROUTELISTREC &r = data->pstRecords[idx];
    // With 10000 m left at the first record, and 7000 m left after a stretch of 500 m, the stretch
    // starts at 10000 - 7000 - 500 = 2500 m.
    return data->pstRecords[0].nRemain - r.nRemain - r.nFromPrev;
}

void GUD_CopyGuideRoadList(tagGGUIDEROADITEM *items, const tagGUDROADDATA *data, int32_t count, int32_t first,
                           int32_t dynamicOnly)
{
    // A range that does not fit the records writes nothing and reports nothing, so the caller has
    // to pass a valid one.
    if (items == nullptr || data == nullptr || data->pstRecords == nullptr || first < 0 || count < 0 ||
        first + count > data->lCount) {
        return;
    }
    const int32_t c = data->stCar.nRoad;
    int32_t nextFound = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagVMROUTELISTREC &rec = data->pstRecords[first + i];
        tagGGUIDEROADITEM &it = items[i];
        const int32_t number = rec.nRecord;
        int32_t flags = rec.ucAttr;
        // The next entry is the first whose number lies beyond the car's road c, since a maneuver
        // list has gaps. With c 4 and records 3, 8 and 12, record 8 is marked as next; being above
        // 5 it gets the ahead flag as well, as does 12.
        if ((nextFound == 0 && number > c) || number == c + 1) {
            flags += GUD_FLAG_NEXT;
            nextFound = 1;
        }
        if (number > c + 1) flags += GUD_FLAG_AHEAD;
        it.lFlags = flags;
        // Times and traffic are indexed by record number rather than list position, which makes
        // them fit maneuver lists too: entry 1 with record 8 reads element 8.
        it.lMinutes = GUD_Second2Minute(fromArray(data->plTimes, data->lTimeCount, number));
        it.lTrafficState = data->pstTmc != nullptr && number >= 0 && number < data->lTmcCount
                               ? static_cast<int32_t>(data->pstTmc[number].ulState)
                               : 0;
        const int32_t fromCar = rec.nFromStart - data->stCar.nDriven;
        it.lFromCar = fromCar > 0 ? fromCar : 0;
        // The fields below do not change while driving. Skipping them relies on an earlier full
        // fill of the same entries.
        if (dynamicOnly != 0) continue;
        it.lRecord = number;
        it.ulTurnKind = rec.unImage;
        it.lLength = rec.nFromPrev;
        it.lRemain = rec.nRemain;
        it.pszName = nameOr39(rec.pszName);
        it.pszNextName = nameOr39(rec.pszNextName);
        it.alReserved[0] = 0;
        it.alReserved[1] = 0;
        std::memset(&it.stRoad, 0, sizeof(it.stRoad));
        MAPPUB_ObjectIDVAE_BL(0, const_cast<tagGVAEOBJECTID *>(&rec.stRoadID), &it.stRoad);
        it.x = rec.nX;
        it.y = rec.nY;
        it.ucClass = rec.ucOwnClass;
        it.ucNextClass = rec.ucNextClass;
        it.ucNextKind = rec.ucNextKind;
        it.ucZero = 0;
    }
}

// The cache key is left as it is; the null pointer is what makes the next request build the list
// again.
void GUD_FreeGuideRoadList(void)
{
    Gfree(g_stguidance.stRoadList.pstItems);
    g_stguidance.stRoadList.pstItems = nullptr;
    g_stguidance.stRoadList.lCount = 0;
}

// Returns 1 when the key differs and stores the new key at once. A second call with the same
// values gives 0, so the caller must drop the old list on the first 1.
int32_t GUD_GetGuideRoadListAgain(void *route, int32_t allRoad)
{
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_ROAD_LIST];
    const int32_t language = gud_Language();
    if (key.pRoute == route && key.lLanguage == language && key.lExtra == allRoad) return 0;
    key.pRoute = route;
    key.lLanguage = language;
    key.lExtra = allRoad;
    return 1;
}

// The list stays owned by g_stguidance, and a later request refreshes it in place or frees it.
// *list is set on success alone.
int32_t GUD_GetGuideRoadList(void *route, int32_t allRoad, tagGGUIDEROADLIST **list)
{
    if (list == nullptr) return GUD_ERR_ARGUMENT;
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    // Folded to 0 or 1 so that different non-zero values share one cached list.
    const int32_t all = allRoad != 0 ? 1 : 0;
    // A changed key (route, language, allRoad) drops the list.
    if (GUD_GetGuideRoadListAgain(r, all) != 0) GUD_FreeGuideRoadList();

    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    const int32_t what = (all != 0 ? GUD_READ_ROADS : GUD_READ_MANEUVERS) | GUD_READ_TIMES | GUD_READ_TMC | GUD_READ_CAR;
    int32_t result = gud_ReadRoadData(r, what, &data);
    if (result == GUD_OK) {
        // All roads must match times and traffic one to one. Maneuvers are a subset, so 40 of them
        // with 300 times are accepted while 40 roads with 300 times are not.
        const bool consistent =
            data.pstRecords != nullptr && data.lCount > 0 && data.plTimes != nullptr && data.pstTmc != nullptr &&
            (all != 0 ? data.lCount == data.lTimeCount && data.lCount == data.lTmcCount
                      : data.lCount <= data.lTimeCount && data.lCount <= data.lTmcCount);
        result = consistent ? GUD_OK : GUD_ERR_DATA;
    } else {
        // Whatever the read reported, callers see GUD_ERR_DATA.
        result = GUD_ERR_DATA;
    }
    if (result == GUD_OK) {
        tagGGUIDEROADLIST &rl = g_stguidance.stRoadList;
        // A cached list of another length (the kernel's list changed) is made anew.
        if (rl.pstItems != nullptr && rl.lCount != data.lCount) GUD_FreeGuideRoadList();
        // A kept list gets its moving fields refreshed; a newly allocated one is filled
        // completely.
        int32_t dynamicOnly = 1;
        if (rl.pstItems == nullptr) {
            const size_t bytes = static_cast<size_t>(data.lCount) * sizeof(tagGGUIDEROADITEM);
            rl.pstItems = static_cast<tagGGUIDEROADITEM *>(Gmalloc(bytes));
            if (rl.pstItems == nullptr) {
                rl.lCount = 0;
                result = GUD_ERR_MEMORY;
            } else {
                std::memset(rl.pstItems, 0, bytes);
                dynamicOnly = 0;
            }
        }
        if (result == GUD_OK) {
            GUD_CopyGuideRoadList(rl.pstItems, &data, data.lCount, 0, dynamicOnly);
            rl.lCount = data.lCount;
            // Makes GUD_FindRoadID search this road list instead of the turn list.
            g_stguidance.bListBuilt = 0;
            *list = &rl;
        }
    }
    gud_ReleaseRoadData(&data);
    return result;
}

// Returns 1 if the record appears in the list in force: the turn list with its sub-entries while
// bListBuilt is set, otherwise the road list. A list without items gives 0.
int32_t GUD_FindRoadID(int32_t record)
{
    if (g_stguidance.bListBuilt != 0) {
        const tagGMANEUVERTEXTLIST &tl = g_stguidance.stTurnList;
        for (uint32_t i = 0; tl.pstItems != nullptr && i < tl.ulCount; ++i) {
            const tagGMANEUVERTEXT &e = tl.pstItems[i];
            if (static_cast<int32_t>(e.ulRecord) == record) return 1;
            // Sub-entries are searched one level deep, and their records count as found just like
            // those of the main entries.
            for (uint32_t s = 0; e.pstSub != nullptr && s < e.ulSubCount; ++s) {
                if (static_cast<int32_t>(e.pstSub[s].ulRecord) == record) return 1;
            }
        }
        return 0;
    }
    const tagGGUIDEROADLIST &rl = g_stguidance.stRoadList;
    for (int32_t i = 0; rl.pstItems != nullptr && i < rl.lCount; ++i) {
        if (rl.pstItems[i].lRecord == record) return 1;
    }
    return 0;
}
