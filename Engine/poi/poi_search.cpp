// The POI middle module's local search (POI_*): turns a public search
// condition into the kernel's, runs the kernel search (MEK_POI_SearchPOI),
// keeps the best GPOI_MAX_RESULTS of the records the kernel hands over batch
// by batch, supplements a short keyword or address list from the secondary
// POI set and the favourites, and hands out pages of the list. It also runs
// the nearest-POI request.
//
// Called through the middle facade (VMMID_*) by the business layer's POI
// worker, which holds the POI lock around a search; POI_AbortSearchPOI and
// POI_GetPOIResult come from the caller's thread without it (the abort writes
// two flags, pages are read after the completion message). The result and
// heartbeat callbacks run on the worker, inside the kernel search.
#include "Engine/poi/poi_search.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappub.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_category.h"
#include "Engine/userdata/udata_services.h"
#include "vmmid_forward_targets.h"

namespace {

tagPOISEARCHMODULE s_stModule;
tagGPOISEARCHSTATE s_stSearchState;

// Default radius of an around or route search, metres.
constexpr int32_t kDefaultRadius = 20000;
// G_POI_AROUND_RANGE counts kilometres.
constexpr int32_t kMetresPerKilometre = 1000;
// Request value of the data layer's admin-code lookup at a point.
constexpr int32_t kAdminCodeLevel = 4;
// The supplement runs when the kernel found fewer than this many results.
constexpr int32_t kSupplementBelow = 5;
// A crossing or house-number search kept to one road lists that road alone.
constexpr int32_t kOneRoad = 1;
// Object-id direction of MAPPUB_ObjectIDVAE_BL: kernel form to public form.
constexpr int32_t kKernelToPublic = 0;

tagPOISEARCHMODULE &mod() { return s_stModule; }

std::atomic_ref<int32_t> abortFlag() { return std::atomic_ref<int32_t>(s_stModule.lAbort); }

bool aborted() { return abortFlag().load() == 1; }

int32_t readParam(int32_t id)
{
    int32_t value = 0;
    return CFG_GetParam(id, &value) == 0 ? value : 0;
}

tagGCOORD carPosition()
{
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MAPPUB_GetCarInfoEx(nullptr, &car);
    return car.stCoord;
}

// The condition's point when both coordinates are above 0, else the car's.
tagGCOORD centreOf(const tagGSEARCHCONDITION &c)
{
    if (c.longitude > 0 && c.latitude > 0) return {c.longitude, c.latitude};
    return carPosition();
}

// The first admin code the data layer gives for a point; 0 when none.
int32_t adminCodeAt(const tagGCOORD &point)
{
    tagDBADCODEREQUEST request{kAdminCodeLevel, 0, nullptr};
    const int32_t result = MEK_DAT_GetAdmincode(CFG_GetMapPath(), &point, &request);
    if (result < 0 || result == GVMPOI_FAILURE || request.nCount <= 0 || request.pstCodes == nullptr) return 0;
    return request.pstCodes[0].lAdminCode;
}

// The current admin area of the admin-area module; false when none is set.
bool currentAdminArea(int32_t &code)
{
    // -1: no area set (0 is the whole country).
    const int32_t current = POIADA_CurAdareaCode();
    if (current == -1) return false;
    code = current;
    return true;
}

// The admin code of a search: the current area, else the code at the main
// view's centre (0 when the lookup fails); keep stays when the centre itself
// cannot be read.
int32_t searchAdminCode(int32_t keep)
{
    int32_t code = 0;
    if (currentAdminArea(code)) return code;
    void *view = nullptr;
    tagGMAPCENTERINFO centre;
    std::memset(&centre, 0, sizeof(centre));
    if (VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view) != 0 || VMMID_GetMapViewCenterInfo(view, &centre) != 0) {
        return keep;
    }
    return adminCodeAt(centre.stCenter);
}

void releaseRoadList()
{
    tagPOISEARCHMODULE &m = mod();
    if (m.stCondition.pstList != nullptr &&
        (m.stCondition.pstList == m.pstRoadList || m.stCondition.pstList == &m.stRoadRecord)) {
        m.stCondition.pstList = nullptr;
        m.stCondition.lListCount = 0;
    }
    delete[] m.pstRoadList;
    m.pstRoadList = nullptr;
}

// ---- Condition initialisers ------------------------------------------------------------

void setKind(int32_t kind, int32_t subKind)
{
    mod().stCondition.lKind = kind;
    mod().stCondition.lSubKind = subKind;
}

// Centre and admin code; types 0 and 2 also set their kind here.
void initKeyword(const tagGSEARCHCONDITION &c)
{
    tagVMSEARCHCONDITION &k = mod().stCondition;
    const tagGCOORD centre = centreOf(c);
    k.x = centre.x;
    k.y = centre.y;
    k.lAdminCode = searchAdminCode(0);
    if (c.operatorType == GPOI_SEARCH_KEYWORD) setKind(GVMPOI_KIND_NAME, GVMPOI_SUBKIND_POI);
    if (c.operatorType == GPOI_SEARCH_TELEPHONE) setKind(GVMPOI_KIND_TELEPHONE, GVMPOI_SUBKIND_POI);
}

// The codes of the groups, at most GPOI_MAX_CATCODE; a negative code as 0.
void setCategories(const tagGSEARCHCONDITION &c)
{
    tagVMSEARCHCONDITION &k = mod().stCondition;
    int64_t sum = 0;  // a group count may be any i32
    for (int32_t i = 0; i < GPOI_MAX_CATCODE && c.stCatCode.vnCatCodeCnt[i] > 0 && sum < GVMPOI_MAX_CATEGORIES; ++i) {
        sum += c.stCatCode.vnCatCodeCnt[i];
    }
    const int32_t count = sum < GVMPOI_MAX_CATEGORIES ? static_cast<int32_t>(sum) : GVMPOI_MAX_CATEGORIES;
    k.lCategoryCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = c.stCatCode.vnCatCode[i];
        k.alCategory[i] = code < 0 ? 0 : code;
    }
}

void aroundSetup(const tagGSEARCHCONDITION &c)
{
    tagPOISEARCHMODULE &m = mod();
    setCategories(c);
    const tagGCOORD centre = centreOf(c);
    m.stCondition.x = centre.x;
    m.stCondition.y = centre.y;
    m.stCondition.lAdminCode = adminCodeAt(centre);
    m.stReference = centre;
}

void initCategory(const tagGSEARCHCONDITION &c)
{
    setKind(GVMPOI_KIND_CATEGORY, GVMPOI_SUBKIND_POI);
    setCategories(c);
    initKeyword(c);
}

void initAround(const tagGSEARCHCONDITION &c)
{
    tagVMSEARCHCONDITION &k = mod().stCondition;
    setKind(GVMPOI_KIND_AROUND, GVMPOI_SUBKIND_POI);
    aroundSetup(c);
    if (c.aroundRange > 0) {
        k.lRadius = c.aroundRange;
    } else {
        const int64_t metres = int64_t{readParam(G_POI_AROUND_RANGE)} * kMetresPerKilometre;
        k.lRadius = metres == 0 ? kDefaultRadius : static_cast<int32_t>(std::clamp<int64_t>(metres, INT32_MIN, INT32_MAX));
    }
    k.lAdminCode = searchAdminCode(k.lAdminCode);
}

void initAddress(const tagGSEARCHCONDITION &c)
{
    setKind(GVMPOI_KIND_ADDRESS, GVMPOI_SUBKIND_POI);
    initKeyword(c);
}

// A crossing or house-number search kept to one road.
void initOneRoad(const tagGSEARCHCONDITION &c, int32_t subKind)
{
    tagPOISEARCHMODULE &m = mod();
    setKind(GVMPOI_KIND_NAME, subKind);
    releaseRoadList();
    if (c.lRoadFlag == 1) {
        std::memset(&m.stRoadRecord, 0, sizeof(m.stRoadRecord));
        m.stRoadRecord.unObjectID = static_cast<uint32_t>(c.lRoadIndex);
        m.stCondition.lListCount = kOneRoad;
        m.stCondition.pstList = &m.stRoadRecord;
    }
    initKeyword(c);
}

void initCrossing(const tagGSEARCHCONDITION &c) { initOneRoad(c, GVMPOI_SUBKIND_CROSSING); }
void initHouseNumber(const tagGSEARCHCONDITION &c) { initOneRoad(c, GVMPOI_SUBKIND_HOUSE_NUMBER); }

void initRoad(const tagGSEARCHCONDITION &c)
{
    setKind(GVMPOI_KIND_NAME, GVMPOI_SUBKIND_ROAD);
    initKeyword(c);
}

// Along the route: the guided route's roads from the start, from the car or
// all of them, as far as the radius reaches.
void initRoute(const tagGSEARCHCONDITION &c)
{
    tagPOISEARCHMODULE &m = mod();
    tagVMSEARCHCONDITION &k = m.stCondition;
    setKind(GVMPOI_KIND_AROUND, GVMPOI_SUBKIND_ROUTE);
    k.lListCount = 0;
    aroundSetup(c);
    k.lRadius = c.aroundRange > 0 ? c.aroundRange : kDefaultRadius;

    const tagVMROUTELISTREC *roads = nullptr;
    const int32_t count = MEK_GUIDE_GetStaticRoadList(nullptr, &roads);
    tagVMCURCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MEK_GUIDE_GetCurCarInfo(&car);
    if (roads == nullptr || count <= 0) return;

    // Roads [first, first + taken) enter the list.
    int32_t first = 0;
    int32_t taken = 0;
    auto takeWithin = [&](int32_t from, int64_t firstLength) {
        int64_t sum = 0;
        for (int32_t i = from; i < count && sum <= k.lRadius; ++i) {
            ++taken;
            sum += i == from ? firstLength : roads[i].nFromPrev;
        }
    };
    switch (c.routePoiTpe) {
    case 0:
        k.x = roads[0].nX;
        k.y = roads[0].nY;
        takeWithin(0, roads[0].nFromPrev);
        break;
    case 1: {
        const tagGCOORD at = carPosition();
        k.x = at.x;
        k.y = at.y;
        first = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (int64_t{roads[i].nRecord} == int64_t{car.nRoad} + 1) {
                first = i;
                break;
            }
        }
        if (first < 0) {
            first = 0;
            break;
        }
        // Only the part of the car's road ahead of the car counts.
        takeWithin(first, int64_t{roads[first].nFromStart} - car.nDriven);
        break;
    }
    case 2: {
        k.x = roads[0].nX;
        k.y = roads[0].nY;
        int64_t total = 0;
        for (int32_t i = 0; i < count; ++i) total += roads[i].nFromPrev;
        taken = count;
        if (c.aroundRange < total) k.lRadius = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
        break;
    }
    default:
        break;
    }

    releaseRoadList();
    if (taken <= 0) return;
    m.pstRoadList = new (std::nothrow) tagGVAEOBJECTID[static_cast<size_t>(taken)];
    if (m.pstRoadList == nullptr) return;
    int32_t appended = 0;
    for (int32_t i = first; i < first + taken; ++i) {
        tagDBROADATTR attr;
        std::memset(&attr, 0, sizeof(attr));
        tagGVAEOBJECTID id = roads[i].stRoadID;
        if (MEK_DAT_GetRoadAttr(&id, 0, &attr) != 0) continue;
        m.pstRoadList[appended++] = attr.stRoadID;
    }
    k.pstList = m.pstRoadList;
    k.lListCount = appended;
}

struct Initialiser {
    int32_t type;
    void (*init)(const tagGSEARCHCONDITION &);
};

// Searched in this order.
constexpr Initialiser kInitialisers[] = {
    {GPOI_SEARCH_AROUND, initAround},       {GPOI_SEARCH_KEYWORD, initKeyword},
    {GPOI_SEARCH_TELEPHONE, initKeyword},   {GPOI_SEARCH_ADDRESS, initAddress},
    {GPOI_SEARCH_CROSSING, initCrossing},   {GPOI_SEARCH_ROUTE, initRoute},
    {GPOI_SEARCH_CATEGORY, initCategory},   {GPOI_SEARCH_HOUSE_NUMBER, initHouseNumber},
    {GPOI_SEARCH_ROAD, initRoad},
};

// ---- Result collection ---------------------------------------------------------------

enum class Order { Keyword, Around };

// True when record n goes before the held record e.
bool goesBefore(const tagVMPOI &n, const tagVMPOI &e, Order order)
{
    if (n.lMatchCode >= 1 && mod().lSortByMatch == 1 && n.lMatchCode != e.lMatchCode) {
        return n.lMatchCode > e.lMatchCode;
    }
    if (order == Order::Keyword) {
        if (n.ucPriority != e.ucPriority) return n.ucPriority > e.ucPriority;
    }
    return e.lDistance > n.lDistance;
}

// Merges one record into the kernel result list; a new record stops behind
// an equal one, and the record pushed past the last place drops out.
void insert(const tagVMPOIRESULT &n, Order order)
{
    tagPOISEARCHMODULE &m = mod();
    int32_t place = m.lResultCount;
    for (int32_t e = m.lResultCount - 1; e >= 0; --e) {
        if (!goesBefore(n.stPoi, m.astKernel[e].stPoi, order)) break;
        if (e + 1 < GPOI_MAX_RESULTS) m.astKernel[e + 1] = m.astKernel[e];
        place = e;
    }
    if (place >= GPOI_MAX_RESULTS) return;
    m.astKernel[place] = n;
    if (m.lResultCount < GPOI_MAX_RESULTS) ++m.lResultCount;
}

int32_t collect(void *records, int32_t count, Order order)
{
    tagPOISEARCHMODULE &m = mod();
    if (records == nullptr || count < 1) return m.lResultCount;
    if (aborted()) return 0;
    const auto *batch = static_cast<const tagVMPOIRESULT *>(records);
    for (int32_t i = 0; i < count; ++i) insert(batch[i], order);
    if (aborted()) return 0;
    for (int32_t i = 0; i < m.lResultCount; ++i) {
        tagGPOI &poi = m.astResult[i];
        std::memset(&poi, 0, sizeof(poi));
        POI_VMPOI2GPOI(&m.astKernel[i].stPoi, &poi);
        if (order == Order::Keyword) poi.lPriority = m.astKernel[i].stPoi.ucPriority;
    }
    if (aborted()) return 0;
    if (m.pfnResult != nullptr) m.pfnResult();
    return m.lResultCount;
}

bool keywordSet(const GCHAR *keyword) { return keyword != nullptr && keyword[0] != 0; }

template <size_t N, size_t M>
void copyText(GCHAR (&to)[N], const GCHAR (&from)[M])
{
    POI_CopyString(from, to, static_cast<int32_t>(N < M ? N : M));
}

}  // namespace

tagGPOISEARCHSTATE *g_pstPoiSearch = nullptr;

tagPOISEARCHMODULE *POI_GetSearchModule(void) { return &s_stModule; }

// ---- Life cycle ----------------------------------------------------------------------

int32_t POI_Create(void)
{
    releaseRoadList();
    std::memset(&s_stModule, 0, sizeof(s_stModule));
    s_stModule.stPage.pPOI = s_stModule.astResult;
    std::memset(&s_stSearchState, 0, sizeof(s_stSearchState));
    g_pstPoiSearch = &s_stSearchState;
    // Category lists come from GPOIType.dat of the resources; without the
    // file they come from the kernel.
    POI_OpenCategoryFile(nullptr);
    return 1;
}

int32_t POI_Startup(void)
{
    POIADA_Create();
    POI_Create();
    return 0;
}

int32_t POI_Destroy(void)
{
    releaseRoadList();
    POI_CloseCategoryFile();
    std::memset(&s_stModule, 0, sizeof(s_stModule));
    g_pstPoiSearch = nullptr;
    return 0;
}

int32_t POI_Cleanup(void)
{
    POIADA_Destroy();
    return POI_Destroy();
}

// ---- Condition and search ------------------------------------------------------------

int32_t POI_FindType(const tagGSEARCHCONDITION *condition)
{
    if (condition == nullptr) return 0;
    for (const Initialiser &i : kInitialisers) {
        if (i.type == condition->operatorType) {
            i.init(*condition);
            return 1;
        }
    }
    return 0;
}

int32_t POI_InitSearchCondition(int32_t *condition)
{
    if (condition == nullptr) return GPOI_ERR_ARGUMENT;
    // The road list the old condition pointed at goes with it.
    releaseRoadList();
    std::memset(&mod().stCondition, 0, sizeof(mod().stCondition));
    return POI_FindType(reinterpret_cast<const tagGSEARCHCONDITION *>(condition)) == 1 ? GPOI_OK : GPOI_ERR_ARGUMENT;
}

void POI_ClearBeforeSearch(void)
{
    tagPOISEARCHMODULE &m = mod();
    std::memset(m.astResult, 0, sizeof(m.astResult));
    m.lResultCount = 0;
    std::memset(m.astKernel, 0, sizeof(m.astKernel));
}

void POI_SetAbortFlag(int32_t value) { abortFlag().store(value); }
int32_t POI_GetAbortFlag(void) { return abortFlag().load(); }

int32_t POI_StartSearchPOI(void *condition)
{
    if (condition == nullptr) return GPOI_ERR_ARGUMENT;
    const auto &c = *static_cast<const tagGSEARCHCONDITION *>(condition);
    tagPOISEARCHMODULE &m = mod();
    // The kernel reads the keyword from a copy that lives as long as the search.
    GCHAR keyword[GPOI_KEYWORD_UNITS];
    const bool ownKeyword = keywordSet(c.keyWord);
    if (ownKeyword) {
        copyText(keyword, c.keyWord);
        m.stCondition.pszKeyword = keyword;
    }
    POI_ClearBeforeSearch();
    MEK_POI_SetParam(GVMPOI_PARAM_RUN, GVMPOI_RUN_GOING);
    POI_SetAbortFlag(0);
    m.lHeartbeat = 0;
    m.stCondition.pfnProgress = POI_Heartbeat;
    m.lSortByMatch = keywordSet(m.stCondition.pszKeyword) ? 1 : 0;

    const MEK_POIRESULTCB onBatch = m.stCondition.lKind == GVMPOI_KIND_AROUND ? POI_SearchAroundPOI : POI_SearchKeywordPOI;
    const int32_t found = MEK_POI_SearchPOI(&m.stCondition, onBatch);

    if (readParam(G_POI_NET_SUPPLEMENT) == 1 && found < kSupplementBelow &&
        (c.operatorType == GPOI_SEARCH_KEYWORD || c.operatorType == GPOI_SEARCH_ADDRESS)) {
        POI_SearchMccInfo(&c);
        POI_SearchFavoriteInfo(&c);
        POI_SortPoiByMatchCode(m.astResult, m.lResultCount);
    }
    // The copy of the keyword ends with this call: the condition must not keep it.
    if (ownKeyword && m.stCondition.pszKeyword == keyword) m.stCondition.pszKeyword = nullptr;
    if (c.operatorType == GPOI_SEARCH_ROUTE && m.pstRoadList != nullptr) releaseRoadList();
    return m.lResultCount == 0 ? GPOI_ERR_NOTFOUND : GPOI_OK;
}

int32_t POI_SearchKeywordPOI(void *records, int32_t count) { return collect(records, count, Order::Keyword); }
int32_t POI_SearchAroundPOI(void *records, int32_t count) { return collect(records, count, Order::Around); }

void POI_Heartbeat(void)
{
    tagPOISEARCHMODULE &m = mod();
    ++m.lHeartbeat;
    if (m.pfnHeartbeat != nullptr) m.pfnHeartbeat(m.lHeartbeat);
}

// ---- Supplements ------------------------------------------------------------------------

int32_t POI_SearchMccInfo(const tagGSEARCHCONDITION *condition)
{
    if (condition == nullptr) return 0;
    if (MCC_StartSearchPOI(const_cast<tagGSEARCHCONDITION *>(condition)) != 0) return 0;
    tagGPOIRESULT page;
    std::memset(&page, 0, sizeof(page));
    int32_t request[2] = {0, GPOI_MAX_RESULTS};
    if (MCC_GetPOIResult(&page, request) != 0 || page.pPOI == nullptr || page.numberOfItemGet <= 0) return 0;
    tagPOISEARCHMODULE &m = mod();
    for (int32_t i = 0; i < page.numberOfItemGet && m.lResultCount < GPOI_MAX_RESULTS; ++i) {
        m.astResult[m.lResultCount++] = page.pPOI[i];
    }
    return page.numberOfItemGet;
}

int32_t POI_SearchFavoriteInfo(const tagGSEARCHCONDITION *condition)
{
    if (condition == nullptr) return 0;
    const tagVMFAVORITEPOI *favourites = nullptr;
    const int32_t f = MEK_FAV_GetList(GFAV_ALL_CLASSES, &favourites);
    if (f <= 0 || f == GVMPOI_FAILURE || favourites == nullptr) return 0;
    tagPOISEARCHMODULE &m = mod();
    const int32_t room = GPOI_MAX_RESULTS - m.lResultCount;
    const int32_t add = room <= 0 ? 0 : (f < room ? f : room);
    const GCHAR *keyword = condition->keyWord;
    int32_t keywordLength = 0;
    while (keywordLength < GPOI_KEYWORD_UNITS && keyword[keywordLength] != 0) ++keywordLength;
    for (int32_t i = 0; i < add; ++i) {
        const tagVMFAVORITEPOI &fav = favourites[i];
        tagGPOI &poi = m.astResult[m.lResultCount + i];
        std::memset(&poi, 0, sizeof(poi));
        poi.stCoord = {fav.Lon, fav.Lat};
        poi.lCategoryID = fav.nCatCode;
        tagGVAEOBJECTID id = fav.stObjectID;
        MAPPUB_ObjectIDVAE_BL(kKernelToPublic, &id, &poi.stObjectID);
        copyText(poi.szName, fav.czName);
        copyText(poi.szAddr, fav.czAddr);
        copyText(poi.szTel, fav.czTel);
        const GCHAR *text = condition->operatorType == GPOI_SEARCH_KEYWORD ? poi.szName : poi.szAddr;
        uint64_t mask = 0;
        poi.lMatchCode = MEK_POI_KeywordMatch(text, Gstrlen(text), keyword, keywordLength, &mask);
        // The highlight holds the first 32 characters' bits of the mask.
        poi.bHighlight = static_cast<int32_t>(static_cast<uint32_t>(mask));
    }
    m.lResultCount += add;
    return add;
}

void POI_SortPoiByMatchCode(tagGPOI *pois, int32_t n)
{
    if (pois == nullptr) return;
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            const bool better = pois[j].lMatchCode > pois[i].lMatchCode ||
                                (pois[j].lMatchCode == pois[i].lMatchCode && pois[j].lDistance < pois[i].lDistance);
            if (better) {
                const tagGPOI t = pois[i];
                pois[i] = pois[j];
                pois[j] = t;
            }
        }
    }
}

// ---- Pages, abort, callbacks -----------------------------------------------------------

int32_t POI_GetPOIResult(tagGPOIRESULT *result, int32_t *request)
{
    if (result == nullptr || request == nullptr) return GPOI_ERR_ARGUMENT;
    tagPOISEARCHMODULE &m = mod();
    const int32_t n = m.lResultCount;
    if (n <= 0) return GPOI_ERR_NOTFOUND;
    const int64_t first = request[0];
    const int64_t want = request[1];
    const int64_t end = first + want < n ? first + want : n;
    if (first < 0 || first >= end) return GPOI_ERR_ARGUMENT;
    m.stPage.numberOfTotalItem = static_cast<int16_t>(n);
    m.stPage.index = static_cast<int16_t>(first);
    m.stPage.numberOfItemGet = static_cast<int16_t>(end - first);
    m.stPage.reserved = 0;
    m.stPage.pPOI = &m.astResult[first];
    *result = m.stPage;
    return GPOI_OK;
}

int32_t POI_AbortSearchPOI(void)
{
    MEK_POI_SetParam(GVMPOI_PARAM_RUN, GVMPOI_RUN_STOP);
    POI_SetAbortFlag(1);
    return GPOI_OK;
}

int32_t POI_SetCallbackFun(void *callback)
{
    if (callback == nullptr) return GPOI_ERR_ARGUMENT;
    mod().pfnResult = reinterpret_cast<GPOIRESULTCB>(callback);
    return GPOI_OK;
}

int32_t POI_RegisterPOIHeartbeat(void *callback)
{
    mod().pfnHeartbeat = reinterpret_cast<GPOIHEARTBEATCB>(callback);
    return GPOI_OK;
}

// ---- Nearest POI ------------------------------------------------------------------------

int32_t POI_SearchNearestPOI(void *records, int32_t count)
{
    if (records != nullptr && count >= 1) mod().stNearest = *static_cast<const tagVMPOIRESULT *>(records);
    return count;
}

int32_t POI_RequestNearestPOI(int32_t *coord)
{
    if (coord == nullptr || coord[0] <= 0 || coord[1] <= 0) return GPOI_ERR_ARGUMENT;
    tagVMSEARCHCONDITION condition;
    std::memset(&condition, 0, sizeof(condition));
    condition.lKind = GVMPOI_KIND_AROUND;
    condition.lSubKind = GVMPOI_SUBKIND_NEAREST;
    condition.x = coord[0];
    condition.y = coord[1];
    tagPOISEARCHMODULE &m = mod();
    std::memset(&m.stNearest, 0, sizeof(m.stNearest));
    // The kernel idles with its run state at "stop": mark this search running.
    MEK_POI_SetParam(GVMPOI_PARAM_RUN, GVMPOI_RUN_GOING);
    const int32_t found = MEK_POI_SearchPOI(&condition, POI_SearchNearestPOI);
    if (found < 1 || found == GVMPOI_FAILURE) return GPOI_ERR_NOTFOUND;
    if (g_pstPoiSearch != nullptr) POI_GetNearestPOI(&g_pstPoiSearch->stCurrent);
    return GPOI_OK;
}

int32_t POI_GetNearestPOI(tagGPOI *poi)
{
    if (poi == nullptr) return GPOI_ERR_ARGUMENT;
    const tagVMPOI &slot = mod().stNearest.stPoi;
    if (slot.x <= 0 || slot.y <= 0) return GPOI_ERR_NOTFOUND;
    std::memset(poi, 0, sizeof(*poi));
    POI_VMPOI2GPOI(&slot, poi);
    return GPOI_OK;
}

// ---- Small helpers ------------------------------------------------------------------------

int32_t POI_IsSameAdmincode(int32_t a, int32_t b)
{
    if (a < 0 || b < 0) return 0;
    if (a == b) return 1;
    if (a / 10000 != b / 10000) return 0;
    if (b <= a) return 0;
    return 2;
}

void POI_CopyString(const GCHAR *source, GCHAR *target, int32_t n)
{
    if (target == nullptr || n <= 0) return;
    int32_t i = 0;
    if (source != nullptr) {
        for (; i < n - 1 && source[i] != 0; ++i) target[i] = source[i];
    }
    target[i] = 0;
}

int32_t POI_SearchTypeConvert(int32_t type)
{
    switch (type) {
    case 1: return GVMPOI_KIND_CATEGORY;
    case 2: return GVMPOI_KIND_TELEPHONE;
    case 3: return GVMPOI_KIND_AROUND;
    case 4: return GVMPOI_KIND_ADDRESS;
    default: return GVMPOI_KIND_NAME;
    }
}
