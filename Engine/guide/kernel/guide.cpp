// Guidance kernel: life cycle, parameters, fixed texts, start and stop, the
// position tick, the deviation entry points and the city hooks (guide.h).
// The facade's target prototypes (mek_forward_targets.h) and the middle
// layer's (gud_services.h) are included so that the compiler checks that
// guide.h agrees with them.
#include "Engine/guide/kernel/guide.h"

#include <cmath>
#include <cstring>

#include "Engine/data/dbl.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_index.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "dbl_forward.h"
#include "mek_forward_targets.h"

namespace rc = navi::roadcodes;

// ---- Module globals -------------------------------------------------------------------

uint8_t *g_pu8guideBuf = nullptr;
tagVMGUIDEINFO *g_pstGuideInfo = nullptr;
tagVMGUIDEDATAEX *g_pstGuideDataEx = nullptr;
tagVMGUIDESTATE *g_pstGuideState = nullptr;
tagVMGUIDEPARAM *g_pstGuideParam = nullptr;
char g_scResPath[GUIDE_RES_PATH_BYTES] = {0};
uint8_t *g_pu8EventBuf = nullptr;
tagVMROUTELINEBUF *g_pstRouteLineBuf = nullptr;
tagGPOINT *g_pstThinPoint = nullptr;
int32_t g_nMaxThinPoint = 0;
int32_t g_nGuide_ImageHandID = 0;
void *g_nGuide_MapHandID = nullptr;
void *g_nGuide_ADCodeHandID = nullptr;
void *g_nGuide_3DMapHandID = nullptr;
void *g_pstGuideTimeInfo = nullptr;
void *g_pstGuideNodeInfo = nullptr;
void *g_pstManeuverNodeInfo = nullptr;

namespace {

// The per-route lists of the route lists and time estimates (time table,
// road list, maneuver list) share one head (tagVMROUTELIST): the route, the
// inner buffer and its count. Both are freed at stop, the inner buffer first.
using ListHead = tagVMROUTELIST;

void freeList(void **head)
{
    if (*head == nullptr) return;
    Gfree(static_cast<ListHead *>(*head)->pInner);
    Gfree(*head);
    *head = nullptr;
}

// ---- Fixed texts ------------------------------------------------------------------

struct FixedText {
    const char *simplified;
    const char *traditional;
    const char *english;
};

constexpr FixedText kTexts[GUIDE_TEXT_SLOTS] = {
    {"未知道路", "未知道路", "No Defined Road"},
    {"出发地", "出發地", "Start"},
    {"目的地", "目的地", "Destination"},
    // Traditional slots 3 and 4 keep the simplified 于 of the table.
    {"目的地位于道路右侧", "目的地位于道路右側", "Destination is on your right"},
    {"目的地位于道路左侧", "目的地位于道路左側", "Destination is on your left"},
    {"收费站", "收費站", "toll gate"},
    {"方向", "方向", " direction"},
    {"途经地", "途經地", "waypoint"},
    {"：", "：", ""},
    {"航站楼", "航站樓", "airport"},
    {"环岛", "環島", "Roundabout"},
    {"服务区", "服務區", "service area"},
    {"高速出口", "高速出口", "highway exit"},
    {"", "", ""},
    {"前方", "前方", "in "},
    {"公里", "公里", " kilometers"},
    {"米", "米", " meters"},
    {"随后", "随后", "then "},
    {"往", "往", "toward "},
    {"至", "至", "onto "},
    {"进入", "进入", "entering "},
    {"您已超速行驶", "您已超速行驶", "Attention!Speeding warning."},
    {"您已偏离引导路线", "您已偏离引导路线", "Attention!Deviating from the route."},
    {"请注意变换车道", "请注意变换车道", ""},
};

bool initialised() { return g_pstGuideParam != nullptr && g_pstGuideState != nullptr; }
bool guiding() { return initialised() && g_pstGuideParam->ucGuiding != 0; }
tagGUIDEROUTE *guidedRoute() { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr; }

void setDefaults(tagVMGUIDEPARAM *p)
{
    p->nSecondWidth = GUIDE_DEF_SECOND_SIZE;
    p->nSecondHeight = GUIDE_DEF_SECOND_SIZE;
    p->ucOverSpeedOn = GUIDE_DEF_OVERSPEED_ON;
    p->ucFlag16 = GUIDE_DEF_FLAG16;
    p->ucGuidePostKinds = GUIDE_DEF_POST_KINDS;
    p->ucPromptKinds = GUIDE_DEF_PROMPT_KINDS;
    p->ucBranchRoads = GUIDE_DEF_BRANCH_ROADS;
    p->ucZoomPermitted = GUIDE_DEF_ZOOM_PERMITTED;
    p->sHighwayLimit = GUIDE_DEF_HIGHWAY_LIMIT;
    p->sOtherLimit = GUIDE_DEF_OTHER_LIMIT;
    p->nValue14 = GUIDE_DEF_VALUE14;
    p->nBranchDistance = GUIDE_DEF_BRANCH_DISTANCE;
    p->nBranchWindow = GUIDE_DEF_BRANCH_WINDOW;
    p->nDeviateLevels = GUIDE_DEF_DEVIATE_LEVELS;
    p->nWideSearch = GUIDE_DEF_WIDE_SEARCH;
    p->nOnRoute = GUIDE_DEF_ON_ROUTE;
    p->nMissCount = GUIDE_DEF_MISS_COUNT;
    p->nRadiusMargin = GUIDE_DEF_RADIUS_MARGIN;
    p->nFarDistance = GUIDE_DEF_FAR_DISTANCE;
    p->nZoomDist1 = GUIDE_DEF_ZOOM_DIST1;
    p->nZoomDist2 = GUIDE_DEF_ZOOM_DIST2;
    p->nZoomDist3 = GUIDE_DEF_ZOOM_DIST3;
    p->nValue25 = GUIDE_DEF_VALUE25;
    p->nZoomWidth = GUIDE_DEF_ZOOM_WIDTH;
    p->nZoomHeight = GUIDE_DEF_ZOOM_HEIGHT;
}

void closeZoom()
{
    if (g_pstGuideInfo != nullptr) RouteMap_FreeZoom(&g_pstGuideInfo->stZoom);
}

// Closes an open, shown junction view and builds it again for the same
// junction road (after a size or language change); a failed rebuild leaves
// the view not shown.
void rebuildZoom()
{
    tagGUIDEROUTE *route = guidedRoute();
    if (!guiding() || route == nullptr || g_pstGuideParam->ucZoomShown == 0) return;
    const int32_t road = g_pstGuideInfo->stZoom.nRoad;
    if (road < 0) return;
    RouteMap_FreeZoom(&g_pstGuideInfo->stZoom);
    if (RouteMap_Zoom(route, &g_pstGuideInfo->stZoom, road) != GUIDE_OK) g_pstGuideParam->ucZoomShown = 0;
}

// The car's current extended entry, when the progress has one inside the
// route's table.
tagGUIDEROADEX *currentEntry()
{
    tagGUIDEROUTE *route = guidedRoute();
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstRoads == nullptr) return nullptr;
    const int32_t road = g_pstGuideState->stProgress.nRoad;
    if (road < 0 || road >= route->nRoadCount) return nullptr;
    return &route->pstEx->pstRoads[road];
}

void languageSideEffects()
{
    tagGUIDEROUTE *route = guidedRoute();
    tagGUIDEROADEX *cur = guiding() ? currentEntry() : nullptr;
    if (cur == nullptr || route == nullptr) return;
    const int32_t next = cur->nNextManeuver;
    if (next < 0 || next >= route->nRoadCount) return;
    const tagGUIDENAMEARENA *names = route->pstEx->pstNames;
    if (names != nullptr && names->ucLanguage != g_pstGuideParam->ucLanguage) {
        if (names->nFixed == 0) GuidePro_UpdateRouteSpNameList(route);
        auto *roads = static_cast<ListHead *>(g_pstGuideNodeInfo);
        auto *maneuvers = static_cast<ListHead *>(g_pstManeuverNodeInfo);
        if (roads != nullptr && roads->pstRoute == route) RouteMap_UpdateStaticRoadList(route, roads, 1);
        if (maneuvers != nullptr && maneuvers->pstRoute == route) RouteMap_UpdateStaticRoadList(route, maneuvers, 0);
    }
    RouteSou_GetCarRoadName(cur);
    uint8_t cls = 0;
    uint8_t kind = 0;
    RouteSou_GetTurnInfo(route, &route->pstEx->pstRoads[next], &cls, &kind);
    // One intermediate tick on the stored records (copied first: the tick
    // copies them back into the state).
    tagVMCARLOC car = g_pstGuideState->stCar;
    tagVMCARLOC3D car3d = g_pstGuideState->stCar3D;
    guide_SetLocInfo(g_pstGuideState->unLastTick, &car, &car3d, 1);
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    if (p.nRoad >= 0) RouteSouEx_Sound(route, p.nRoad, p.nSeg, p.nCarX, p.nCarY, 1);
    rebuildZoom();
}

}  // namespace

// ---- Life cycle and parameters ----------------------------------------------------------

int32_t guide_Init(const tagGINITPATHS *paths)
{
    if (g_pu8guideBuf != nullptr) guide_Uninit();
    // The four records in the order of their 32-bit layout, then the work
    // buffer; sizes are sizeof (with the allocator's rounding) on this build.
    const auto round = [](size_t n) { return (n + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN; };
    const size_t total = round(sizeof(tagVMGUIDEINFO)) + round(sizeof(tagVMGUIDEDATAEX)) +
                         round(sizeof(tagVMGUIDESTATE)) + round(sizeof(tagVMGUIDEPARAM)) +
                         round(GUIDE_WORK_BUFFER_BYTES);
    auto *arena = static_cast<uint8_t *>(Gmalloc(total));
    if (arena == nullptr) return GUIDE_FAIL;
    std::memset(arena, 0, total);
    tagGSEQALLOCATOR alloc;
    mem_SeqAllocator_Init(&alloc, arena, static_cast<uint32_t>(total));
    g_pu8guideBuf = arena;
    g_pstGuideInfo = static_cast<tagVMGUIDEINFO *>(mem_SeqAllocator_Malloc(&alloc, sizeof(tagVMGUIDEINFO)));
    g_pstGuideDataEx = static_cast<tagVMGUIDEDATAEX *>(mem_SeqAllocator_Malloc(&alloc, sizeof(tagVMGUIDEDATAEX)));
    g_pstGuideState = static_cast<tagVMGUIDESTATE *>(mem_SeqAllocator_Malloc(&alloc, sizeof(tagVMGUIDESTATE)));
    g_pstGuideParam = static_cast<tagVMGUIDEPARAM *>(mem_SeqAllocator_Malloc(&alloc, sizeof(tagVMGUIDEPARAM)));
    g_pstGuideDataEx->pucWork = static_cast<uint8_t *>(mem_SeqAllocator_Malloc(&alloc, GUIDE_WORK_BUFFER_BYTES));

    g_scResPath[0] = 0;
    if (paths != nullptr) Gwcstoutf8(g_scResPath, GUIDE_RES_PATH_BYTES - 1, paths->szPath[GINITPATH_RES]);
    g_pstGuideSouConfig = nullptr;
    g_pstGuideInfo->stZoom.nRoad = -1;
    g_pstGuideState->stProgress.nRoad = -1;
    setDefaults(g_pstGuideParam);
    guide_LanguageChanged(GUIDE_LANG_SIMPLIFIED);
    RouteSouEx_ReadSoundCfig(g_scResPath);
    GuidePro_InitSpeed();
    guide_SetRouteServices(1);
    return GUIDE_OK;
}

int32_t guide_Uninit(void)
{
    if (g_pu8guideBuf == nullptr) return GUIDE_OK;
    guide_StopGuide();
    guide_SetRouteServices(0);
    if (g_pstGuideInfo->pOverviewObj != nullptr) {
        pub_ReleaseMapObj(g_pstGuideInfo->pOverviewObj);
        g_pstGuideInfo->pOverviewObj = nullptr;
    }
    g_pstGuideInfo = nullptr;
    g_pstGuideDataEx = nullptr;
    g_pstGuideState = nullptr;
    g_pstGuideParam = nullptr;
    Gfree(g_pstGuideSouConfig);
    g_pstGuideSouConfig = nullptr;
    Gfree(g_pu8guideBuf);
    g_pu8guideBuf = nullptr;
    Gfree(g_pstThinPoint);
    g_pstThinPoint = nullptr;
    g_nMaxThinPoint = 0;
    return GUIDE_OK;
}

int32_t guide_LanguageChanged(int32_t language)
{
    if (g_pstGuideDataEx == nullptr) return GUIDE_FAIL;
    for (int32_t slot = 0; slot < GUIDE_TEXT_SLOTS; ++slot) {
        const FixedText &t = kTexts[slot];
        const char *text = language == GUIDE_LANG_ENGLISH       ? t.english
                           : language == GUIDE_LANG_TRADITIONAL ? t.traditional
                                                                 : t.simplified;
        Gutf8towcs(g_pstGuideDataEx->aszText[slot], GUIDE_TEXT_UNITS - 1, text);
    }
    return GUIDE_OK;
}

int32_t guide_SetParam(int32_t option, int32_t value)
{
    if (!initialised() || option < 0 || option > GUIDE_PARAM_LAST || option == GUIDE_PARAM_REFUSED) return GUIDE_FAIL;
    tagVMGUIDEPARAM *p = g_pstGuideParam;
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(value) >> 16);
    switch (option) {
    case GUIDE_PARAM_ZOOM_SIZE:
        if (low != p->nZoomWidth || high != p->nZoomHeight) {
            p->anZoomCache[0] = 0;
            p->anZoomCache[1] = 0;
            p->nZoomWidth = low;
            p->nZoomHeight = high;
            rebuildZoom();
        }
        break;
    case GUIDE_PARAM_ZOOM_PERMITTED: p->ucZoomPermitted = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_ZOOM_SHOWN: p->ucZoomShown = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_SECOND_SIZE:
        p->nSecondWidth = low;
        p->nSecondHeight = high;
        break;
    case GUIDE_PARAM_HIGHWAY_LIMIT: p->sHighwayLimit = static_cast<int16_t>(value); break;
    case GUIDE_PARAM_OTHER_LIMIT: p->sOtherLimit = static_cast<int16_t>(value); break;
    case GUIDE_PARAM_OVERSPEED_ON: p->ucOverSpeedOn = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_PROMPT_FREQ: {
        const uint8_t frequent = value == 1 ? 1u : 0u;
        p->ucPromptKinds = static_cast<uint8_t>((p->ucPromptKinds & ~1u) | frequent);
        const auto *cfg = g_pstGuideSouConfig;
        if (cfg == nullptr || cfg->ucFrequent != frequent) RouteSouEx_ReadSoundCfig(g_scResPath);
        break;
    }
    case GUIDE_PARAM_BRANCH_ROADS: p->ucBranchRoads = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_VALUE14: p->nValue14 = value; break;
    case GUIDE_PARAM_POST_KINDS: p->ucGuidePostKinds = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_FLAG16: p->ucFlag16 = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_BRANCH_WINDOW: p->nBranchWindow = value; break;
    case GUIDE_PARAM_BRANCH_DISTANCE: p->nBranchDistance = value; break;
    case GUIDE_PARAM_FLAG19: p->ucFlag19 = static_cast<uint8_t>(value); break;
    case GUIDE_PARAM_LANGUAGE:
        p->ucLanguage = static_cast<uint8_t>(value);
        guide_LanguageChanged(p->ucLanguage);
        languageSideEffects();
        break;
    case GUIDE_PARAM_ZOOM_DIST1:
        if (value > 0) p->nZoomDist1 = value;
        break;
    case GUIDE_PARAM_ZOOM_DIST2:
        if (value > 0) p->nZoomDist2 = value;
        break;
    case GUIDE_PARAM_ZOOM_DIST3:
        if (value > 0) p->nZoomDist3 = value;
        break;
    case GUIDE_PARAM_VALUE25:
        if (value > 0) p->nValue25 = value;
        break;
    case GUIDE_PARAM_VALUE26: p->nValue26 = value; break;
    case GUIDE_PARAM_PALETTE: p->ucPalette = static_cast<uint8_t>(value); break;
    default:
        // Ids 8-12: bits 1-5 of the prompt kinds.
        if (option >= GUIDE_PARAM_PROMPT_KIND_FIRST && option <= GUIDE_PARAM_PROMPT_KIND_LAST) {
            const uint8_t bit = static_cast<uint8_t>(1u << (option - GUIDE_PARAM_PROMPT_FREQ));
            p->ucPromptKinds = static_cast<uint8_t>(value == 1 ? (p->ucPromptKinds | bit) : (p->ucPromptKinds & ~bit));
        }
        break;
    }
    return GUIDE_OK;
}

int32_t guide_GetParam(int32_t option)
{
    if (!initialised()) return 0;
    const tagVMGUIDEPARAM *p = g_pstGuideParam;
    switch (option) {
    case GUIDE_PARAM_ZOOM_SIZE:
        return static_cast<int32_t>((static_cast<uint32_t>(p->nZoomWidth) & 0xFFFFu) |
                                    (static_cast<uint32_t>(p->nZoomHeight) << 16));
    case GUIDE_PARAM_ZOOM_PERMITTED: return p->ucZoomPermitted;
    case GUIDE_PARAM_ZOOM_SHOWN: {
        if (p->ucGuiding != 0 && p->ucZoomShown != 0 && p->ucZoomPermitted != 0 && guidedRoute() != nullptr) {
            const tagGUIDEROADEX *cur = currentEntry();
            if (cur != nullptr && cur->pstRoad != nullptr && cur->pstRoad->ucClass > 20) return 0;
        }
        return p->ucZoomShown;
    }
    case GUIDE_PARAM_HIGHWAY_LIMIT: return p->sHighwayLimit;
    case GUIDE_PARAM_OTHER_LIMIT: return p->sOtherLimit;
    case GUIDE_PARAM_OVERSPEED_ON: return p->ucOverSpeedOn;
    case GUIDE_PARAM_BRANCH_ROADS: return p->ucBranchRoads;
    case GUIDE_PARAM_VALUE14: return p->nValue14;
    case GUIDE_PARAM_POST_KINDS: return p->ucGuidePostKinds;
    case GUIDE_PARAM_FLAG16: return p->ucFlag16;
    case GUIDE_PARAM_BRANCH_WINDOW: return p->nBranchWindow;
    case GUIDE_PARAM_BRANCH_DISTANCE: return p->nBranchDistance;
    case GUIDE_PARAM_FLAG19: return p->ucFlag19;
    case GUIDE_PARAM_LANGUAGE: return p->ucLanguage;
    case GUIDE_PARAM_ZOOM_DIST1: return p->nZoomDist1;
    case GUIDE_PARAM_ZOOM_DIST2: return p->nZoomDist2;
    case GUIDE_PARAM_ZOOM_DIST3: return p->nZoomDist3;
    case GUIDE_PARAM_VALUE25: return p->nValue25;
    case GUIDE_PARAM_VALUE26: return p->nValue26;
    default:
        if (option >= GUIDE_PARAM_PROMPT_FREQ && option <= GUIDE_PARAM_PROMPT_KIND_LAST)
            return (p->ucPromptKinds >> (option - GUIDE_PARAM_PROMPT_FREQ)) & 1;
        return 0;  // 3, 21, 27 and unknown ids
    }
}

int32_t guide_SetDeviateParam(void *param)
{
    if (!initialised() || param == nullptr) return GUIDE_FAIL;
    tagVMDEVIATEPARAM d;
    std::memcpy(&d, param, sizeof d);
    if (d.nLevels < GUIDE_DEVIATE_LEVELS_MIN || d.nLevels > GUIDE_DEVIATE_LEVELS_MAX) return GUIDE_FAIL;
    if (d.nFarDistance <= 0) return GUIDE_FAIL;
    if (d.nWideSearch <= 10) return GUIDE_FAIL;
    if (d.nOnRoute <= 10 || d.nOnRoute > d.nWideSearch) return GUIDE_FAIL;
    if (d.nMissCount <= 0) return GUIDE_FAIL;
    if (d.nRadiusMargin <= 0) return GUIDE_FAIL;
    tagVMGUIDEPARAM *p = g_pstGuideParam;
    p->nDeviateLevels = d.nLevels;
    p->nWideSearch = d.nWideSearch;
    p->nOnRoute = d.nOnRoute;
    p->nMissCount = d.nMissCount;
    p->nRadiusMargin = d.nRadiusMargin;
    p->nFarDistance = d.nFarDistance;
    return GUIDE_OK;
}

// ---- Guidance ------------------------------------------------------------------------------

int32_t guide_StartGuide(void *route)
{
    if (route == nullptr || !initialised()) return GUIDE_FAIL;
    auto *r = static_cast<tagGUIDEROUTE *>(route);
    g_pstGuideParam->ucGuiding = 1;
    g_pstGuideParam->ucZoomPermitted = 1;
    g_pstGuideDataEx->pstRoute = r;
    g_pstGuideInfo->nZoomCloseDis = 0;
    g_pstGuideInfo->nHandOverRoad = 0;
    if (r->pstEx == nullptr) GuidePro_GuideRouteExInit(r);
    GuidePro_GetRouteRoadNameEX(r);
    GuidePro_GetSingleGuideRoute(r);
    // The segment index of this route replaces any other's; without it (no
    // memory) the wide search scans the route's blocks.
    RouteSou_BuildSegIndex(r);
    return RouteSou_Init(r->nReplan);
}

void *guide_StopGuide(void)
{
    if (!initialised()) return nullptr;
    tagGUIDEROUTE *route = g_pstGuideDataEx->pstRoute;
    closeZoom();
    std::memset(&g_pstGuideState->stProgress, 0, sizeof g_pstGuideState->stProgress);
    g_pstGuideState->stProgress.nRoad = -1;
    std::memset(&g_pstGuideInfo->stNavi, 0, sizeof g_pstGuideInfo->stNavi);
    g_pstGuideParam->ucZoomPermitted = 1;
    g_pstGuideParam->ucGuiding = 0;
    g_pstGuideParam->ucZoomShown = 0;
    tagVMGUIDEDATAEX *dx = g_pstGuideDataEx;
    if (dx->pMapObjB != nullptr) pub_ReleaseMapObj(dx->pMapObjB);
    if (dx->pMapObjA != nullptr) pub_ReleaseMapObj(dx->pMapObjA);
    dx->pMapObjA = dx->pMapObjB = nullptr;
    dx->nMapObjAKind = dx->nMapObjBKind = 0;
    Gfree(g_pu8EventBuf);
    g_pu8EventBuf = nullptr;
    if (g_pstRouteLineBuf != nullptr) {
        Gfree(g_pstRouteLineBuf->pList);
        Gfree(g_pstRouteLineBuf);
        g_pstRouteLineBuf = nullptr;
    }
    if (g_nGuide_ImageHandID != 0) dbl_imgl_ReleaseAssociationID(g_nGuide_ImageHandID);
    if (g_nGuide_MapHandID != nullptr) dbl_m2dl_ReleaseAssociationID(g_nGuide_MapHandID);
    if (g_nGuide_ADCodeHandID != nullptr) dbl_ReleaseAdCodeHandle(g_nGuide_ADCodeHandID);
    if (g_nGuide_3DMapHandID != nullptr) dbl_m3dl_Release3DGeoHandle(static_cast<tagM3DGEOHANDLE *>(g_nGuide_3DMapHandID));
    g_nGuide_ImageHandID = 0;
    g_nGuide_MapHandID = nullptr;
    g_nGuide_ADCodeHandID = nullptr;
    g_nGuide_3DMapHandID = nullptr;
    freeList(&g_pstGuideTimeInfo);
    freeList(&g_pstGuideNodeInfo);
    freeList(&g_pstManeuverNodeInfo);
    GuidePro_ReSetInitSpeed();
    RouteSou_FreeSegIndex();
    dx->pstRoute = nullptr;
    return route;
}

int32_t guide_ClearGuideFlag(void)
{
    if (!initialised()) return GUIDE_FAIL;
    const int32_t result = RouteSou_Init(-1);
    GuidePro_ReSetInitSpeed();
    return result;
}

int32_t guide_SetLocInfo(uint32_t time, void *loc, void *loc3d, int32_t intermediate)
{
    if (!initialised()) return GUIDE_FAIL;
    tagVMGUIDESTATE *s = g_pstGuideState;
    const bool on = g_pstGuideParam->ucGuiding != 0;
    int32_t result = GUIDE_FAIL;
    if (loc != nullptr) {
        std::memcpy(&s->stCar, loc, sizeof s->stCar);
        result = on ? GUIDE_FAIL : GUIDE_OK;
    }
    if (loc3d != nullptr) {
        std::memcpy(&s->stCar3D, loc3d, sizeof s->stCar3D);
        if (!on) result = GUIDE_OK;
    }
    if (!on) return result;
    tagGUIDEROUTE *route = guidedRoute();
    if (route == nullptr) return result;
    ++s->stProgress.nTicks;
    RouteSou_CleanDeviateHistory(s, time);

    tagVMMATCHRESULT m{};
    if (RouteSou_GetMatchRoad(route, &s->stCar, &m, intermediate) != 1 || m.nRoad < 0 || m.nRoad >= route->nRoadCount) {
        g_pstGuideParam->ucZoomPermitted = 1;
        closeZoom();
        return result;
    }
    if (m.nRoad < s->stProgress.nRoad) {
        g_pstGuideParam->ucZoomPermitted = 1;
        closeZoom();
    }
    // Whole km/h, truncated toward zero; no speed for NaN or below 0.
    const float f = s->stCar.fSpeed;
    const int32_t speed = (std::isfinite(f) && f > 0.0f) ? static_cast<int32_t>(std::fmin(f, 1000.0f)) : 0;
    if (intermediate == 0) {
        const tagGUIDEROAD *road = route->pstEx != nullptr && route->pstEx->pstRoads != nullptr
                                       ? route->pstEx->pstRoads[m.nRoad].pstRoad
                                       : nullptr;
        if (road != nullptr) {
            // Class 0 and classes above 20 are recorded under the entry of
            // class 13 (guidanceSpeedEntry); a rolling sample index keeps the
            // last 20 samples whatever the tick times are.
            const int32_t entry = rc::guidanceSpeedEntry(road->ucClass);
            tagVMSPEEDENTRY &e = s->astSpeed[entry];
            if (speed >= e.nMin) {
                uint8_t &next = s->aucHistoryNext[entry];
                if (next >= GUIDE_SPEED_SAMPLES) next = 0;
                s->aucHistory[entry][next] = static_cast<uint8_t>(speed > 255 ? 255 : speed);
                next = static_cast<uint8_t>((next + 1) % GUIDE_SPEED_SAMPLES);
                int32_t sum = 0;
                for (int32_t k = 0; k < GUIDE_SPEED_SAMPLES; ++k) sum += s->aucHistory[entry][k];
                e.nAvg = sum / GUIDE_SPEED_SAMPLES;
            }
        }
    }
    RouteSouEx_Sound(route, m.nRoad, m.nSeg, m.nX, m.nY, intermediate == 0 ? 1 : 0);
    RouteSou_OverSpeed(speed, intermediate);
    return GUIDE_OK;
}

void *guide_GetCurrentGuideRoute(void) { return guidedRoute(); }

int32_t guide_CheckDeviate(void *bound)
{
    if (!guiding() || bound == nullptr || guidedRoute() == nullptr) return GUIDE_FAIL;
    return RouteSou_CheckDeviate(static_cast<const tagVMBINDROADINFO *>(bound)) == GUIDE_OK ? GUIDE_OK : GUIDE_FAIL;
}

int32_t guide_IsNeedToCheckDeviate(void)
{
    if (!guiding()) return GUIDE_FAIL;
    return RouteSou_IsNeedToCheckDeviate() == 1 ? GUIDE_OK : GUIDE_FAIL;
}

int32_t guide_PrepareRecalculate(void)
{
    if (guiding() && guidedRoute() != nullptr) RouteSou_PrepareRecalculate(guidedRoute());
    return GUIDE_OK;
}

int32_t guide_GetLastMissedWaypoint(void)
{
    if (!initialised()) return 0;
    const int32_t n = g_pstGuideState->stProgress.nMissedWay;
    g_pstGuideState->stProgress.nMissedWay = 0;
    return n;
}

int32_t guide_GetLastPassedWaypoint(void) { return initialised() ? g_pstGuideState->stProgress.nPassedWay : 0; }

int32_t guide_SetDetour(int32_t distance)
{
    (void)distance;
    return guidedRoute() != nullptr ? GUIDE_OK : GUIDE_FAIL;
}

int32_t guide_HandleBidirectionalRoad(tagGUIDEROUTE *route)
{
    if (route == nullptr) return GUIDE_OK;
    return GuidePro_HandleBidirectionalRoad(route);
}

// ---- City data updates ---------------------------------------------------------------------
// Only handles guidance has made are asked: without one no file of that kind
// is open for guidance.

static int32_t closeCityFiles(const tagGADMINCODE *city)
{
    if (city == nullptr) return GUIDE_OK;
    if (g_nGuide_ADCodeHandID != nullptr) dbl_IsCloseAdCodeFile(g_nGuide_ADCodeHandID, city);
    if (g_nGuide_ImageHandID != 0) dbl_imgl_IsCloseFile(g_nGuide_ImageHandID, city);
    if (g_nGuide_MapHandID != nullptr) dbl_m2dl_IsCloseFile(g_nGuide_MapHandID, city);
    if (g_nGuide_3DMapHandID != nullptr)
        dbl_m3dl_IsClose3DGeoFile(static_cast<tagM3DGEOHANDLE *>(g_nGuide_3DMapHandID), city);
    return GUIDE_OK;
}

int32_t guide_PrepareUpdateCityDB(const tagGADMINCODE *city) { return closeCityFiles(city); }
int32_t guide_DeleteCityDB(const tagGADMINCODE *city) { return closeCityFiles(city); }
int32_t guide_UpdateCityDBFinished(void) { return GUIDE_OK; }
