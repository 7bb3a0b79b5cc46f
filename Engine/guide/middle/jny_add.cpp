/*
 * Setting a journey point: binding it to its roads (by the POI's own links,
 * or by the roads around its planning coordinate, with the journey-added
 * callback choosing among them), the callback's registration, the start
 * bound to a road the user picked, and the two forms of a bound road.
 */
#include <cstring>

#include "Engine/data/associateroad.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud_types.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mappub.h"

namespace {

constexpr int32_t kStringNoName = GSTR_NO_NAME;
constexpr int32_t kBindByEntry = 2;     // binding mode of a POI with an entry point and a category
constexpr int32_t kLastOption = 5;

// The candidates handed to the callback.
tagGJNYCANDIDATE s_astCandidates[JNY_MAX_CANDIDATES];

void copyName(GCHAR *to, const GCHAR *from)
{
    int32_t n = 0;
    if (from != nullptr) {
        for (; n < GMAX_NAME - 1 && from[n] != 0; ++n) to[n] = from[n];
    }
    for (int32_t i = n; i < GMAX_NAME; ++i) to[i] = 0;
}

bool hasObjectId(const tagGPOI &p)
{
    return p.stObjectID.unMeshID != 0 && p.stObjectID.unObjectID != 0 && p.stObjectID.u16AdareaID != 0;
}

// Gives a row's links back and zeroes its binding.
void clearBinding(tagGJOURNEY *j, int32_t row)
{
    tagGJNYBINDING &b = j->astBinding[row];
    if (b.stPoint.pCands != nullptr) JNY_MEM_Free(&j->stPool, const_cast<tagVMCANDLINK *>(b.stPoint.pCands));
    std::memset(&b, 0, sizeof(b));
}

// count links from the pool for row, compacting it once when full; null
// when they do not fit even then.
tagVMCANDLINK *takeLinks(tagGJOURNEY *j, int32_t row, int32_t count)
{
    const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(tagVMCANDLINK));
    if (count <= 0 || bytes > INT32_MAX / 2) return nullptr;
    void *links = JNY_MEM_Malloc(&j->stPool, static_cast<int32_t>(bytes));
    if (links == nullptr && JNY_MEM_InitAgain(&j->stPool, static_cast<int32_t>(bytes), row) == 0) {
        links = JNY_MEM_Malloc(&j->stPool, static_cast<int32_t>(bytes));
    }
    return static_cast<tagVMCANDLINK *>(links);
}

// A link from a bound road: its id, then its third and second words.
void fillLink(tagVMCANDLINK *link, const tagVMBINDROADINFO &road)
{
    link->stLink = road.stLinkID;
    link->usSide = static_cast<uint16_t>(road.alValue[1]);
    link->usDistance = 0;
    link->unPosition = static_cast<uint32_t>(road.alValue[0]);
}

// The POI's own links, each bound at the point's coordinate where the map
// finds it. GUD_OK or GUD_ERR_MEMORY (the point keeps no links then).
int32_t setPoiLinks(tagGJOURNEY *j, int32_t row, const tagGPOI &p, int32_t option, const tagGVAEOBJECTID *ids,
                    int32_t count)
{
    JNY_DelJourneyPoint(row);
    tagVMJOURNEYPOINT &point = j->astBinding[row].stPoint;
    point.nOption = option;
    point.nX = p.stCoord.x;
    point.nY = p.stCoord.y;
    // The ids lie in the data layer's output array, which the bindings below
    // do not touch; copy them before anything else is asked anyway.
    tagGVAEOBJECTID *own = static_cast<tagGVAEOBJECTID *>(Gmalloc(static_cast<size_t>(count) * sizeof(*own)));
    if (own == nullptr) return GUD_ERR_MEMORY;
    std::memcpy(own, ids, static_cast<size_t>(count) * sizeof(*own));
    tagVMCANDLINK *links = takeLinks(j, row, count);
    if (links == nullptr) {
        Gfree(own);
        return GUD_ERR_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
        links[i].stLink = own[i];
        int32_t words[3] = {0, 0, 0};
        std::memcpy(words, &own[i], sizeof(words));
        void *found = nullptr;
        const int32_t n = MEK_MAP_GetBindRoad(GBIND_MODE_LINK, GBIND_NO_HEADING, words[0], words[1], words[2],
                                              JNY_BIND_RANGE, p.stCoord.x, p.stCoord.y, 1, 0, &found);
        if (n > 0 && found != nullptr) {
            const tagVMBINDROADINFO &road = *static_cast<const tagVMBINDROADINFO *>(found);
            links[i].usSide = static_cast<uint16_t>(road.alValue[1]);
            links[i].unPosition = static_cast<uint32_t>(road.alValue[0]);
        }
    }
    Gfree(own);
    point.pCands = links;
    point.nCandCount = count;
    return GUD_OK;
}

// The user picks the road: the callback is offered the roads the map finds
// around the point (as many as a journey point keeps); the one picked is the
// point's only candidate. GUD_OK, GUD_ERR_DATA (no road; binding cleared),
// GUD_ERR_MEMORY, or GUD_ERR_CALLBACK (the row is left as it was).
int32_t bindByChoice(tagGJOURNEY *j, int32_t row, const tagGPOI &p, const tagGCOORD &plan, int32_t option)
{
    void *found = nullptr;
    int32_t n = MEK_MAP_GetBindRoad(GBIND_MODE_SEARCH, GBIND_NO_HEADING, 0, 0, 0, JNY_BIND_RANGE, plan.x, plan.y,
                                    JNY_MAX_CANDIDATES, 0, &found);
    if (n <= 0 || found == nullptr) {
        clearBinding(j, row);
        return GUD_ERR_DATA;
    }
    if (n > JNY_MAX_CANDIDATES) n = JNY_MAX_CANDIDATES;
    // The map's result array is overwritten by the next binding: keep a copy.
    tagVMBINDROADINFO roads[JNY_MAX_CANDIDATES];
    std::memcpy(roads, found, static_cast<size_t>(n) * sizeof(roads[0]));
    std::memset(s_astCandidates, 0, sizeof(s_astCandidates));
    for (int32_t i = 0; i < n; ++i) {
        tagGJNYCANDIDATE &c = s_astCandidates[i];
        tagGVAEOBJECTID link = roads[i].stLinkID;
        MAPPUB_ObjectIDVAE_BL(0, &link, &c.stRoad);
        c.lValue = roads[i].alValue[0];
        c.lDistance = roads[i].lDistance;
        c.stPoint = roads[i].stPoint2;
        copyName(c.szName, roads[i].szName);
    }
    const int32_t chosen = j->pfnCallback(s_astCandidates, n, j->pUserData);
    if (chosen < 0 || chosen >= n) return GUD_ERR_CALLBACK;
    JNY_DelJourneyPoint(row);
    tagVMJOURNEYPOINT &point = j->astBinding[row].stPoint;
    point.nOption = option;
    point.nX = p.stCoord.x;
    point.nY = p.stCoord.y;
    tagVMCANDLINK *link = takeLinks(j, row, 1);
    if (link == nullptr) return GUD_ERR_MEMORY;
    fillLink(link, roads[chosen]);
    point.pCands = link;
    point.nCandCount = 1;
    return GUD_OK;
}

// Binding by coordinate: the point's nearest drivable link and its
// fall-backs, as the route module binds every journey point (or the road the
// journey callback picks). GUD_OK, GUD_ERR_DATA (no road; binding cleared),
// GUD_ERR_MEMORY, or GUD_ERR_CALLBACK (the row is left as it was).
int32_t bindByCoordinate(tagGJOURNEY *j, int32_t row, const tagGPOI &p, const tagGCOORD &plan, int32_t option)
{
    const bool entry = p.stNaviCoord.x >= 1 && p.stNaviCoord.y >= 1;
    const int32_t mode = entry && p.lCategoryID != 0 ? kBindByEntry : GBIND_MODE_SEARCH;
    if (j->pfnCallback != nullptr && j->bCallbackEnable == 1 && mode == GBIND_MODE_SEARCH) {
        return bindByChoice(j, row, p, plan, option);
    }
    tagVMCANDLINK cands[JNY_MAX_CANDIDATES];
    std::memset(cands, 0, sizeof(cands));
    int32_t n = MEK_ROU_BindPoint(mode, plan.x, plan.y, JNY_MAX_CANDIDATES, cands, nullptr);
    if (n <= 0) {
        clearBinding(j, row);
        return GUD_ERR_DATA;
    }
    if (n > JNY_MAX_CANDIDATES) n = JNY_MAX_CANDIDATES;
    JNY_DelJourneyPoint(row);
    tagVMJOURNEYPOINT &point = j->astBinding[row].stPoint;
    point.nOption = option;
    point.nX = p.stCoord.x;
    point.nY = p.stCoord.y;
    tagVMCANDLINK *links = takeLinks(j, row, n);
    if (links == nullptr) return GUD_ERR_MEMORY;
    std::memcpy(links, cands, static_cast<size_t>(n) * sizeof(links[0]));
    point.pCands = links;
    point.nCandCount = n;
    return GUD_OK;
}

}  // namespace

int32_t JNY_AddJourneyPoint(int32_t row, tagGPOI *point, int32_t option)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr || point == nullptr || row < 0 || row >= JNY_ROWS || option < 0 || option > kLastOption) {
        return GUD_ERR_ARGUMENT;
    }
    // The point may be a row of the journey itself, which clearing the row zeroes.
    const tagGPOI p = *point;
    const bool entry = p.stNaviCoord.x >= 1 && p.stNaviCoord.y >= 1;
    const tagGCOORD plan = entry ? p.stNaviCoord : p.stCoord;
    int32_t result = GUD_ERR_DATA;
    bool byCoordinate = true;
    if (hasObjectId(p)) {
        tagDBASSOCPOI key;
        std::memset(&key, 0, sizeof(key));
        tagGVAEOBJECTID kernel;
        std::memset(&kernel, 0, sizeof(kernel));
        tagGOBJECTID business = p.stObjectID;
        MAPPUB_ObjectIDVAE_BL(1, &kernel, &business);
        std::memcpy(&key.unKeyWord, &kernel, sizeof(key.unKeyWord));
        key.unMeshID = kernel.unMeshID;
        key.unPoiID = kernel.unObjectID;
        void *ids = nullptr;
        const int32_t count = MEK_ROU_GetLinksByPoiId(&key, &ids);
        if (count < 0) {
            clearBinding(j, row);
            result = GUD_ERR_DATA;
            byCoordinate = false;
        } else if (count > 0 && ids != nullptr) {
            result = setPoiLinks(j, row, p, option, static_cast<const tagGVAEOBJECTID *>(ids), count);
            byCoordinate = false;
        }
    }
    if (byCoordinate) {
        result = bindByCoordinate(j, row, p, plan, option);
        if (result == GUD_ERR_CALLBACK) return result;
    }
    tagGPOI &stored = j->astJourney[row];
    stored = p;
    if (stored.szName[0] == 0) copyName(stored.szName, GSTR_GetString(kStringNoName));
    return result;
}

int32_t JNY_SetAddJourneyPointCB(GADDJOURNEYPOINTCB callback, void *userData)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return GUD_ERR_ARGUMENT;
    if (callback == nullptr) {
        j->pfnCallback = nullptr;
        j->pUserData = nullptr;
        return GUD_ERR_ARGUMENT;
    }
    j->pfnCallback = callback;
    j->pUserData = userData;
    return GUD_OK;
}

int32_t JNY_SetStartBindRoad(const tagGPOI *start, const tagVMBINDROADINFO *road)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr || start == nullptr || road == nullptr) return GUD_ERR_ARGUMENT;
    const tagGPOI p = *start;
    const tagVMBINDROADINFO r = *road;
    // The new link first: when there is no room the row keeps what it had.
    tagVMCANDLINK *link = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, sizeof(tagVMCANDLINK)));
    if (link == nullptr && JNY_MEM_InitAgain(&j->stPool, sizeof(tagVMCANDLINK), JNY_ROW_START) == 0) {
        link = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, sizeof(tagVMCANDLINK)));
    }
    if (link == nullptr) return GUD_ERR_MEMORY;
    fillLink(link, r);
    tagVMJOURNEYPOINT &point = j->astBinding[JNY_ROW_START].stPoint;
    const int32_t option = point.nOption;
    clearBinding(j, JNY_ROW_START);
    point.nOption = option;
    point.nX = p.stCoord.x;
    point.nY = p.stCoord.y;
    point.pCands = link;
    point.nCandCount = 1;
    j->astJourney[JNY_ROW_START] = p;
    JNY_VMRoadInfo2GBindRoadInfo(&r, &j->astBound[JNY_ROW_START]);
    return GUD_OK;
}

void JNY_VMRoadInfo2GBindRoadInfo(const tagVMBINDROADINFO *in, tagGBINDROADINFO *out)
{
    if (in == nullptr || out == nullptr) return;
    std::memset(out, 0, sizeof(*out));
    tagGVAEOBJECTID link = in->stLinkID;
    MAPPUB_ObjectIDVAE_BL(0, &link, &out->stRoad);
    out->lSide = in->alValue[1];
    out->stPoint1 = in->stPoint1;
    out->lKind = in->lKind;
    out->alPair[0] = in->alPair[0];
    out->alPair[1] = in->alPair[1];
    out->stPoint2 = in->stPoint2;
    out->lPosition = in->alValue[0];
    copyName(out->szName, in->szName);
}

void JNY_GBindRoadInfo2VMRoadInfo(const tagGBINDROADINFO *in, tagVMBINDROADINFO *out)
{
    if (in == nullptr || out == nullptr) return;
    std::memset(out, 0, sizeof(*out));
    tagGOBJECTID road = in->stRoad;
    MAPPUB_ObjectIDVAE_BL(1, &out->stLinkID, &road);
    out->alValue[1] = in->lSide;
    out->stPoint1 = in->stPoint1;
    out->lKind = in->lKind;
    out->alPair[0] = in->alPair[0];
    out->alPair[1] = in->alPair[1];
    out->stPoint2 = in->stPoint2;
    out->alValue[0] = in->lPosition;
    copyName(out->szName, in->szName);
}
