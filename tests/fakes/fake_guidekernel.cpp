// Stand-ins for what the guidance kernel calls and other modules provide:
// the sound configuration's look-ups (built from the maneuver-code table),
// the prompt dispatcher (composes nothing), the junction view (never opens),
// the route display and overview objects (none), and the route lists and
// time estimates (times from the speed model, lists empty). Every definition
// is weak (tests/fakes/CMakeLists.txt): the real modules win once they link.
//
// The object is pulled in only by the kernel (navi_guide), so it may read
// the kernel's module globals.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// The destination arrival step's distance, which guidance takes as the
// final-approach distance. The configuration writer of the voice prompts
// uses the same figure.
constexpr uint16_t kFinalApproachMetres = 50;

// Bump allocation inside the configuration block.
struct Carver {
    // Between calls next never passes end, because take moves it only after checking the room. The
    // bytes from next to end are still free, and nothing handed out is ever given back singly.
    uint8_t *next;
    uint8_t *end;
    // Returns the current position and moves next past the rounded size. A request that does not
    // fit gives null and leaves next alone, so a smaller one may still succeed afterwards.
    void *take(size_t bytes)
    {
        // Rounding up to 8 keeps each piece at a multiple of 8 from the block's start, so records
        // with pointers can follow texts of odd length: 10 bytes become 17 & ~7 = 16, and 16 stay
        // 16.
        bytes = (bytes + 7u) & ~size_t{7};
        // Compares sizes instead of forming next + bytes, which could point beyond the block.
        if (static_cast<size_t>(end - next) < bytes) return nullptr;
        void *p = next;
        next += bytes;
        return p;
    }
};

// UTF-8 (BMP only) into a zero-terminated UTF-16 copy inside the block.
GCHAR *utf16(Carver &c, const char *text)
{
    // The units are collected outside the block first, since the decoded length is unknown until
    // the end. The block then gives up exactly what the text needs.
    std::vector<GCHAR> units;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != 0) {
        uint32_t u = *p++;
        // The three-byte test must come before the two-byte one, whose lead range also covers
        // these bytes. Checking p[0] before p[1] keeps the read from passing the terminator.
        // Example: E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = 0x4E2D.
        if (u >= 0xE0 && p[0] != 0 && p[1] != 0) {
            u = ((u & 0x0Fu) << 12) | ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3Fu);
            p += 2;
        } else if (u >= 0xC0 && p[0] != 0) {
            // Two-byte form, for example C3 A9: 3 << 6 | 0x29 = 0xE9. A lead byte that is the last
            // one of the text fails both tests and is stored as it stands.
            u = ((u & 0x1Fu) << 6) | (p[0] & 0x3Fu);
            p += 1;
        }
        units.push_back(static_cast<GCHAR>(u));
    }
    // The terminator is counted as a unit, so the size and the copy below include it.
    units.push_back(0);
    auto *out = static_cast<GCHAR *>(c.take(units.size() * sizeof(GCHAR)));
    // When the block is full the caller gets null and nothing is copied.
    if (out != nullptr) std::memcpy(out, units.data(), units.size() * sizeof(GCHAR));
    return out;
}

// Time table of the route it was built for.
struct TimeTable {
    // The table is matched to a route by address only; null means that none has been built.
    const tagGUIDEROUTE *route = nullptr;
    // There is one entry more than the route has roads. Entry 0 is the route's start, so it is
    // zero or negative: minus the time already driven.
    std::vector<int32_t> entries;   // entry k: seconds from the car to the end of road k - 1
};
TimeTable s_times;
// Dropping the route pointer together with the entries makes a later test's route build afresh,
// even if it sits at the same address.
const bool s_registered = onReset([] { s_times = TimeTable{}; });

// Bounds-checked access to a road's extended entry. Null covers a missing route, a missing road
// array and an index outside 0 to nRoadCount - 1, so callers can skip such a road in their sums.
const tagGUIDEROADEX *entryOf(const tagGUIDEROUTE *route, int32_t road)
{
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstRoads == nullptr) return nullptr;
    if (road < 0 || road >= route->nRoadCount) return nullptr;
    return &route->pstEx->pstRoads[road];
}

// Goes through the recorded estimate function, so building a table also adds estimate calls to the
// log, and a test that compares whole logs will see them.
int32_t roadTime(const tagGUIDEROADEX *e, int32_t metres, bool extras)
{
    if (e == nullptr || e->pstRoad == nullptr) return 0;
    return RouteMap_GetEstimateTime(e, metres, extras ? 1 : 0);
}

// Sums the road times from the route's start and shifts them by the time already driven. With
// roads of 60, 30 and 40 seconds and the car 10 seconds into the second, driven is 70 and the
// entries are -70, -10, 20 and 60. The route must not be null; the callers check that.
void buildTimes(const tagGUIDEROUTE *route)
{
    s_times.route = route;
    s_times.entries.assign(static_cast<size_t>(route->nRoadCount) + 1, 0);
    int32_t driven = 0;
    // The progress record describes the guided route only. Any other route is timed from its
    // start, with driven left at 0.
    const bool guided = g_pstGuideDataEx != nullptr && g_pstGuideDataEx->pstRoute == route && g_pstGuideState != nullptr;
    const tagVMGUIDEPROGRESS *p = guided ? &g_pstGuideState->stProgress : nullptr;
    if (p != nullptr && p->nRoad >= 0 && p->nRoad < route->nRoadCount) {
        // Finished roads are priced with the same extras as in the sum below, so they cancel out
        // and the start of the car's road comes to minus the time spent on that road.
        for (int32_t k = 0; k < p->nRoad; ++k) {
            const tagGUIDEROADEX *e = entryOf(route, k);
            driven += e != nullptr ? roadTime(e, e->pstRoad->usLength, true) : 0;
        }
        const tagGUIDEROADEX *cur = entryOf(route, p->nRoad);
        // The distance from the road's start to the car is priced without extras, so the road's
        // lights and turns still count as time ahead.
        if (cur != nullptr) driven += roadTime(cur, p->nCarDis - cur->nStartDis, false);
    }
    int32_t sum = 0;
    s_times.entries[0] = -driven;
    for (int32_t k = 1; k <= route->nRoadCount; ++k) {
        const tagGUIDEROADEX *e = entryOf(route, k - 1);
        sum += e != nullptr ? roadTime(e, e->pstRoad->usLength, true) : 0;
        s_times.entries[static_cast<size_t>(k)] = sum - driven;
    }
}

}  // namespace

// ---- Sound configuration ------------------------------------------------------------------

// A configuration of the maneuver-code table: kActionCount actions (the
// fixed ones, the table's and the same-road turns, type and image = id), the
// code map of every row and the destination arrival distance. Allocated and
// freed like the real one (one heap block).
int32_t RouteSouEx_ReadSoundCfig(const char *resDir)
{
    FAKE_CALL(argPtr(resDir));
    // The old block goes first and the global is cleared at once. If the allocation below fails,
    // the look-ups find null and answer 0 instead of reading freed memory.
    std::free(g_pstGuideSouConfig);
    g_pstGuideSouConfig = nullptr;
    // The zero fill matters: the word loop below takes a null apszWord[0] to mean that the action
    // has no text yet.
    auto *block = static_cast<uint8_t *>(std::calloc(1, RSX_CONFIG_BYTES));
    if (block == nullptr) return 0;
    Carver c{block, block + RSX_CONFIG_BYTES};
    // The first piece carved starts at the block itself, so freeing g_pstGuideSouConfig releases
    // the actions, the words and the code map with it. None of them may be freed alone.
    auto *cfg = static_cast<tagVMSOUCONFIG *>(c.take(sizeof(tagVMSOUCONFIG)));
    g_pstGuideSouConfig = cfg;
    cfg->ucFrequent = g_pstGuideParam != nullptr ? (g_pstGuideParam->ucPromptKinds & 1u) : 0;
    cfg->usActionCount = mc::kActionCount;
    // The array is indexed by action id, which is why the type and image look-ups need no search.
    cfg->pstActions = static_cast<tagVMSOUACTION *>(c.take(sizeof(tagVMSOUACTION) * mc::kActionCount));
    for (uint16_t id = 0; id < mc::kActionCount; ++id) {
        tagVMSOUACTION &a = cfg->pstActions[id];
        a.nType = mc::actionTypeOf(id);
        // An id without a type keeps image 0, so an image number other than 0 belongs to a typed
        // action.
        a.usImage = a.nType != 0 ? id : 0;
    }
    for (const mc::ManeuverRow &row : mc::kManeuvers) {
        tagVMSOUACTION &a = cfg->pstActions[row.action];
        // Several rows may share one action. The first row in table order supplies both words, and
        // later rows leave them alone.
        if (a.apszWord[0] == nullptr) {
            a.apszWord[0] = utf16(c, row.textZh);
            a.apszWord[1] = utf16(c, row.textEn);
        }
    }
    cfg->usCodeMapCount = static_cast<uint16_t>(mc::kManeuverCount);
    cfg->pstCodeMap = static_cast<tagVMSOUCODEMAP *>(c.take(sizeof(tagVMSOUCODEMAP) * mc::kManeuverCount));
    // The map keeps the table's order, and the look-up stops at the first match, so the earlier
    // row would win for a repeated code.
    for (size_t i = 0; i < mc::kManeuverCount; ++i) {
        cfg->pstCodeMap[i].unCode = mc::kManeuvers[i].code;
        cfg->pstCodeMap[i].usAction = mc::kManeuvers[i].action;
    }
    cfg->stDestArrive.usDistance = kFinalApproachMetres;
    cfg->nLanguageCount = RSX_LANGUAGES;
    return 1;
}

uint16_t RouteSouEx_GetActionSouID(uint32_t code)
{
    // The fixed codes and the way point range are answered from the table functions before the
    // configuration is touched, so they work even when none has been read. Other codes need the
    // code map and give 0 when it is absent or lacks them.
    FAKE_CALL(arg(code));
    switch (code) {
    case mc::kCodeStart:
    case mc::kCodeDestination:
    case mc::kCodeFinalApproach:
    case mc::kCodeSameRoadTurnSide:
    case mc::kCodeSameRoadTurn: return mc::actionOfCode(code);
    default: break;
    }
    if (code >= mc::kCodeWayPointFirst && code <= mc::kCodeWayPointLast) return mc::actionOfCode(code);
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr) return 0;
    for (uint16_t i = 0; i < cfg->usCodeMapCount; ++i)
        if (cfg->pstCodeMap[i].unCode == code) return cfg->pstCodeMap[i].usAction;
    return 0;
}

int32_t RouteSouEx_GetActionSouType(int32_t action)
{
    // The answer 0 stands for a missing configuration, an action out of range and an action
    // without a type alike.
    FAKE_CALL(arg(action));
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || action < 0 || action >= cfg->usActionCount) return 0;
    return cfg->pstActions[action].nType;
}

uint16_t RouteSouEx_GetTurnImgID(int32_t action)
{
    // Gives the id back for a typed action: 5 returns 5 if action 5 has a type, otherwise 0.
    FAKE_CALL(arg(action));
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || action < 0 || action >= cfg->usActionCount) return 0;
    return cfg->pstActions[action].usImage;
}

int32_t RouteSouEx_FindRoadSouProp(uint8_t classA, uint8_t kindA, uint8_t classB, uint8_t kindB, uint8_t ruleType,
                                   int32_t typeKey, tagVMSOUSTEP **steps)
{
    // Reports no steps and does not write *steps, so the caller's pointer keeps its earlier value.
    FAKE_CALL(arg(classA), arg(kindA), arg(classB), arg(kindB), arg(ruleType), arg(typeKey), argPtr(steps));
    return 0;
}

int32_t RouteSouEx_GetRepDisIdx(uint8_t roadClass, int32_t distance)
{
    FAKE_CALL(arg(roadClass), arg(distance));
    return 0;
}

// ---- Prompt composition ----------------------------------------------------------------------

// Composes nothing: no prompt, the text untouched.
int32_t RouteSouEx_GetCurSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t due, GCHAR *text, tagVMPROMPTREC *rec)
{
    FAKE_CALL(argPtr(r), argPtr(info), arg(due), argPtr(text), argPtr(rec));
    return GUIDE_FAIL;
}

int32_t RouteSouEx_GetSimStartSound(tagGUIDEROUTE *r, GCHAR *text)
{
    // Unlike the current prompt above, this succeeds with an empty text. Without a route it fails
    // and leaves the text as it was.
    FAKE_CALL(argPtr(r), argPtr(text));
    if (r == nullptr) return GUIDE_FAIL;
    if (text != nullptr) text[0] = 0;
    return GUIDE_OK;
}

// ---- Junction view: never opens --------------------------------------------------------------

int32_t RouteMap_Zoom(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road)
{
    FAKE_CALL(argPtr(route), argPtr(zoom), arg(road));
    return GUIDE_FAIL;
}

int32_t RouteMap_ZoomIn(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road, void **mapObj)
{
    FAKE_CALL(argPtr(route), argPtr(zoom), arg(road), argPtr(mapObj));
    return GUIDE_FAIL;
}

int32_t RouteMap_FreeZoom(tagVMZOOMBLOCK *zoom)
{
    // The one junction view function here that changes state: it puts the block and the shown
    // marks into the closed state.
    FAKE_CALL(argPtr(zoom));
    if (zoom != nullptr) {
        std::memset(zoom, 0, sizeof(*zoom));
        // Must follow the memset: 0 is a valid road index, so a cleared block would otherwise
        // point at the first road.
        zoom->nRoad = -1;
    }
    // The shared marks are cleared even when no block is passed.
    if (g_pstGuideParam != nullptr) g_pstGuideParam->ucZoomShown = 0;
    if (g_pstGuideInfo != nullptr) g_pstGuideInfo->nZoomCloseDis = 0;
    return GUIDE_OK;
}

int32_t RouteMap_LoadZoomPic(tagGUIDEROADEX *entry)
{
    FAKE_CALL(argPtr(entry));
    return GUIDE_OK;
}

int32_t RouteMap_GetCircleRroadID(tagGUIDEROUTE *route, int32_t road, int32_t *kind, void *roundabout, void *exit)
{
    // Reports success without writing kind, roundabout or exit, so the caller reads back whatever
    // it put there.
    FAKE_CALL(argPtr(route), arg(road), argPtr(kind), argPtr(roundabout), argPtr(exit));
    return GUIDE_OK;
}

int32_t RouteMap_CreateMapObject(void **mapObj, int32_t x, int32_t y, int32_t width, int32_t height, int32_t viewType)
{
    FAKE_CALL(argPtr(mapObj), arg(x), arg(y), arg(width), arg(height), arg(viewType));
    return GUIDE_FAIL;
}

// ---- Path objects, arrows, overviews: none ---------------------------------------------------

int32_t RouteMap_GetPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided)
{
    FAKE_CALL(argPtr(route), argPtr(path), argPtr(mapObj), arg(guided));
    return GUIDE_FAIL;
}

int32_t RouteMap_GetPathObject2(tagGUIDEROUTE *route, void *path, int32_t arrow, void *mapObj, int32_t start,
                                int32_t guided, tagGSEQALLOCATOR *arena)
{
    FAKE_CALL(argPtr(route), argPtr(path), arg(arrow), argPtr(mapObj), arg(start), arg(guided), argPtr(arena));
    return GUIDE_FAIL;
}

int32_t RouteMap_Get3DPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided)
{
    FAKE_CALL(argPtr(route), argPtr(path), argPtr(mapObj), arg(guided));
    return GUIDE_FAIL;
}

int32_t RouteMap_GetArrowEx(tagGUIDEROUTE *route, void *arrow, int32_t road, int32_t tail, int32_t head, void *mapObj,
                            tagGSEQALLOCATOR *arena)
{
    // Gives 0 arrows' worth of result and leaves the arrow record and the arena unused.
    FAKE_CALL(argPtr(route), argPtr(arrow), arg(road), arg(tail), arg(head), argPtr(mapObj), argPtr(arena));
    return 0;
}

void *RouteMap_GetOverviewMapObject(tagGUIDEROUTE *route, void *request)
{
    FAKE_CALL(argPtr(route), argPtr(request));
    return nullptr;
}

void *RouteMap_GetMultiOverviewMapObj(tagGUIDEROUTE **routes, int32_t count, void *request)
{
    FAKE_CALL(argPtr(routes), arg(count), argPtr(request));
    return nullptr;
}

void *RouteMap_GetCrossViewMapObject(tagGUIDEROUTE *route, void *request)
{
    FAKE_CALL(argPtr(route), argPtr(request));
    return nullptr;
}

void *RouteMap_GetPartOverviewMapObj(tagGUIDEROUTE *route, void *request)
{
    FAKE_CALL(argPtr(route), argPtr(request));
    return nullptr;
}

void *RouteMap_GetDiffViewMapObject(tagGUIDEROUTE *a, tagGUIDEROUTE *b, const tagGRECT *target, const tagGRECT *view)
{
    FAKE_CALL(argPtr(a), argPtr(b), argPtr(target), argPtr(view));
    return nullptr;
}

int32_t RouteMap_GetMapObjectViewType(void *mapObj)
{
    FAKE_CALL(argPtr(mapObj));
    return 0;
}

int32_t RouteMap_GetOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path)
{
    FAKE_CALL(argPtr(route), argPtr(mapObj), arg(type), argPtr(path));
    return GUIDE_FAIL;
}

int32_t RouteMap_Get3DOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path)
{
    FAKE_CALL(argPtr(route), argPtr(mapObj), arg(type), argPtr(path));
    return GUIDE_FAIL;
}

int32_t RouteMap_GetRouteMinRect(tagGUIDEROUTE *route, int32_t whole, tagGRECT *rect)
{
    // The rectangle is not written, so it holds no usable bounds after this call.
    FAKE_CALL(argPtr(route), arg(whole), argPtr(rect));
    return GUIDE_FAIL;
}

// ---- Times from the speed model --------------------------------------------------------------

// Seconds for metres of the entry's road at the speed model's average speed
// of its class (at least 1 km/h: classes without speeds would divide by 0),
// with the extras of lights, bit-1 roads and marked turns.
int32_t RouteMap_GetEstimateTime(const tagGUIDEROADEX *entry, int32_t metres, int32_t extras)
{
    FAKE_CALL(argPtr(entry), arg(metres), arg(extras));
    // A distance below 1 metre costs nothing, and the extras are dropped with it.
    if (entry == nullptr || entry->pstRoad == nullptr || metres < 1) return 0;
    int32_t speed = 1;
    if (g_pstGuideState != nullptr) {
        const int32_t avg = g_pstGuideState->astSpeed[rc::guidanceSpeedEntry(entry->pstRoad->ucClass)].nAvg;
        // The average replaces the floor of 1 only when it is larger, so a zero or negative
        // average cannot reach the division.
        if (avg > speed) speed = avg;
    }
    // Kilometres over km/h, turned into seconds and cut to whole ones: 200 metres at 70 km/h are
    // 10.28, so 10. Each road is cut separately, so a sum over short roads can fall below the time
    // of the whole stretch.
    int32_t t = static_cast<int32_t>(static_cast<double>(metres) * 0.001 / speed * 3600.0);
    if (extras != 0) {
        if ((entry->pstRoad->ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0) t += 45;
        if ((entry->pstRoad->ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0) t += 30;
        // Either mark adds the 30 seconds, and both together add them only once. With a light and
        // the bit-1 flag as well, the 10 seconds above become 115.
        if ((entry->ucEntryMarks & (GUIDE_ENTRY_SAME_ROAD_TURN | GUIDE_ENTRY_KIND78)) != 0) t += 30;
    }
    return t;
}

int32_t RouteMap_EstimateTime(tagGUIDEROUTE *route, int32_t a, int32_t b, int32_t metres)
{
    FAKE_CALL(argPtr(route), arg(a), arg(b), arg(metres));
    const tagGUIDEROADEX *first = entryOf(route, a);
    if (first == nullptr) return 0;
    // Time from a point metres into road a to the end of road b. The rest of road a is priced
    // without extras, the roads after it in full. For a = 2, b = 4, metres = 100 and a length of
    // 300, that is 200 metres of road 2 plus roads 3 and 4.
    int32_t t = roadTime(first, first->pstRoad->usLength - metres, false);
    for (int32_t k = a + 1; k <= b; ++k) {
        const tagGUIDEROADEX *e = entryOf(route, k);
        if (e != nullptr) t += roadTime(e, e->pstRoad->usLength, true);
    }
    return t;
}

int32_t RouteMap_UpdateTimeInfo(tagGUIDEROUTE *route)
{
    FAKE_CALL(argPtr(route));
    if (route == nullptr) return GUIDE_FAIL;
    // Always rebuilds. The getters below reuse a table of the same route, so this has to run after
    // the car moves or the speeds change for them to show it.
    buildTimes(route);
    return GUIDE_OK;
}

int32_t RouteMap_GetCarToNodeTime(tagGUIDEROUTE *route, int32_t road)
{
    FAKE_CALL(argPtr(route), arg(road));
    if (route == nullptr) return 0;
    if (s_times.route != route) buildTimes(route);
    if (road < 0 || road >= route->nRoadCount) return 0;
    // The entry after the road's own index is its end, so road 1 reads entry 2. The time is
    // negative for a road the car has already left.
    return s_times.entries[static_cast<size_t>(road) + 1];
}

int32_t RouteMap_GetTimeInfo(tagGUIDEROUTE *route, void *table)
{
    FAKE_CALL(argPtr(route), argPtr(table));
    if (route == nullptr) return 0;
    if (s_times.route != route) buildTimes(route);
    // The caller passes the address of an int32_t pointer and receives the fake's own array. It
    // must not free the array, and the pointer holds only until the next build or reset.
    if (table != nullptr) *static_cast<int32_t **>(table) = s_times.entries.data();
    return static_cast<int32_t>(s_times.entries.size());
}

int32_t RouteMap_UpdateTrafficInfo(tagGUIDEROUTE *route)
{
    FAKE_CALL(argPtr(route));
    // Rebuilds the times as RouteMap_UpdateTimeInfo does, but the result is 0 with or without a
    // route.
    if (route != nullptr) buildTimes(route);
    return 0;
}

// ---- Lists: empty --------------------------------------------------------------------------------

int32_t RouteMap_GetGuideEventList(tagGUIDEROUTE *route, void *mapObj, void *list, int32_t all)
{
    // The list functions from here on only record the call. They leave the list as the caller
    // passed it, and the matching free functions have nothing to release.
    FAKE_CALL(argPtr(route), argPtr(mapObj), argPtr(list), arg(all));
    return 0;
}

int32_t RouteMap_GetTmcInfo(tagGUIDEROUTE *route, void *list)
{
    FAKE_CALL(argPtr(route), argPtr(list));
    return 0;
}

int32_t RouteMap_FreeTmcInfo(tagGUIDEROUTE *route, void *list)
{
    FAKE_CALL(argPtr(route), argPtr(list));
    return 0;
}

int32_t RouteMap_GetStaticRoadList(tagGUIDEROUTE *route, void *list)
{
    FAKE_CALL(argPtr(route), argPtr(list));
    return 0;
}

int32_t RouteMap_GetManeuverList(tagGUIDEROUTE *route, void *list)
{
    FAKE_CALL(argPtr(route), argPtr(list));
    return 0;
}

int32_t RouteMap_UpdateStaticRoadList(tagGUIDEROUTE *route, void *list, int32_t every)
{
    FAKE_CALL(argPtr(route), argPtr(list), arg(every));
    return 0;
}

int32_t RouteMap_GetCurCarInfo(void *car)
{
    // Fails without filling the car record.
    FAKE_CALL(argPtr(car));
    return GUIDE_FAIL;
}

int32_t RouteMap_GetGuideRoadList(tagGUIDEROUTE *route, int32_t start, int32_t count)
{
    FAKE_CALL(argPtr(route), arg(start), arg(count));
    return 0;
}

int32_t RouteMap_FreeGuideRoadList(void *list, tagGUIDEROUTE *route)
{
    FAKE_CALL(argPtr(list), argPtr(route));
    return 0;
}
