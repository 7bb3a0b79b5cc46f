// Recording fake of guidance's services.
#include "Engine/guide/gud_services.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
// Handed out as is and never dereferenced here; it stays null until a test sets a route, and the
// test keeps ownership.
void *s_pGuideRoute = nullptr;
tagGUDROADDATA s_stRoadData;
// Holds borrowed pointers, so a cache entry must outlive its use by the code under test. As a
// static array it starts out all null, even before the first reset.
const tagGUDMAINROADCACHE *s_apMainRoad[6];
// Returns all three scripted items to their starting state on each fake reset. The road data is
// replaced by a value-initialised record, so no field of an earlier script survives.
const bool s_registered = onReset([] {
    s_pGuideRoute = nullptr;
    s_stRoadData = tagGUDROADDATA{};
    for (auto &entry : s_apMainRoad) {
        entry = nullptr;
    }
});
}  // namespace

// The demo state (g_pstDemo): fake_guide_state_demo.cpp.

void navi::fake::setGuideRoute(void *route) { s_pGuideRoute = route; }
// Keeps a copy of the record, so changing the caller's record afterwards has no effect until this
// is called again.
void navi::fake::setRoadData(const tagGUDROADDATA &data) { s_stRoadData = data; }
void navi::fake::setMainRoadEntry(int32_t entry, const tagGUDMAINROADCACHE *cache)
{
    // Valid entries are 0 to 5. Anything else is dropped silently: setting entry 6 stores nothing,
    // and asking for entry 6 yields null.
    if (entry >= 0 && entry < 6) {
        s_apMainRoad[entry] = cache;
    }
}

// The route comes from setGuideRoute, not from the scripted call result, which is dropped here.
void *guide_GetCurrentGuideRoute(void)
{
    FAKE_CALL();
    return s_pGuideRoute;
}

int32_t GGUD_Startup(void) { return FAKE_CALL(); }
int32_t GGUD_StopGuide(int32_t flag) { return FAKE_CALL(arg(flag)); }
int32_t GDMO_Startup(void) { return FAKE_CALL(); }
int32_t GDMO_StopDemo(void) { return FAKE_CALL(); }
int32_t GMDL_StopModelDemo(void) { return FAKE_CALL(); }
int32_t GUD_Startup(void) { return FAKE_CALL(); }
int32_t GUD_Cleanup(void) { return FAKE_CALL(); }
int32_t DMO_Startup(void) { return FAKE_CALL(); }
int32_t DMO_Cleanup(void) { return FAKE_CALL(); }
int32_t MDL_Startup(void) { return FAKE_CALL(); }
int32_t MDL_Cleanup(void) { return FAKE_CALL(); }
// The answer is the scripted result alone; the route is not compared with the one given to
// setGuideRoute.
int32_t GUD_IsValidateRouteHandle(void *route) { return FAKE_CALL(argPtr(route)); }
int32_t JNY_Startup(void) { return FAKE_CALL(); }
int32_t JNY_Cleanup(void) { return FAKE_CALL(); }
void GUD_ClearPromptText(void) { FAKE_CALL(); }

// Middle-layer guidance functions its source files call on each other,
// recorded for the programs that link only part of the middle layer.
void GUD_FreeTurnIconMem(void) { FAKE_CALL(); }
void GUD_FreeManeuverText(void) { FAKE_CALL(); }
void GUD_FreeHighwayManeuverInfo(void) { FAKE_CALL(); }
void GUD_FreeGuideRoadList(void) { FAKE_CALL(); }
void GUD_FreeGuideRoadTMCList(int32_t all) { FAKE_CALL(arg(all)); }
void GUD_FreeCityInfoMemory(void) { FAKE_CALL(); }
// Only records the pointer. The entries given to setMainRoadEntry stay in place, so a later
// gud_MainRoadEntry still returns them.
void gud_FreeMainRoadCache(void *route) { FAKE_CALL(argPtr(route)); }
void gud_FreeMainRoadCacheExcept(void *keep) { FAKE_CALL(argPtr(keep)); }
int32_t GUD_GetMainRoadIndex(void *route, const tagGUDROADDATA *data)
{
    return FAKE_CALL(argPtr(route), argPtr(data));
}
int32_t GUD_CopyMainRoadName(const tagGUDROADDATA *data, int32_t entry)
{
    return FAKE_CALL(argPtr(data), arg(entry));
}
// None of the four output pointers is written. After the call a caller finds its own starting
// values in next, chosen, distance and text, even when the scripted result reports success.
int32_t GUD_ComRoadCrossInfo(const tagGUDROADDATA *data, int32_t idx, int32_t *next, int32_t *chosen,
                             int32_t *distance, GCHAR *text)
{
    return FAKE_CALL(argPtr(data), arg(idx), argPtr(next), argPtr(chosen), argPtr(distance), argPtr(text));
}
void GUD_RoadNode2GManeuvertext(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry)
{
    FAKE_CALL(argPtr(data), arg(r), argPtr(entry));
}
// Leaves the name buffer untouched, so the caller must have initialised it before reading it.
void GUD_GetJourneyName(const tagGUDROADDATA *data, int32_t row, int32_t r, GCHAR *name)
{
    FAKE_CALL(argPtr(data), arg(row), arg(r), argPtr(name));
}
// Logs out as a pointer but stores no object ids there, so a scripted result does not mean that
// the array was filled.
int32_t GUD_CollectTrafEventStreamNum(int32_t mode, tagGOBJECTID *out, const tagGUDROADDATA *data, int32_t first,
                                      int32_t last)
{
    return FAKE_CALL(arg(mode), argPtr(out), argPtr(data), arg(first), arg(last));
}
// The value behind renewed is left as the caller set it.
int32_t GUD_ManeuverTmcMEM_Initialize(int32_t affected, int32_t *renewed)
{
    return FAKE_CALL(arg(affected), argPtr(renewed));
}
void JNY_CleanJourney(void) { FAKE_CALL(); }

// The live-traffic reset guidance calls when it stops.
void TPEG_InitGloableVariable(void) { FAKE_CALL(); }

// What the map's guidance overlays read of the middle layer.
int32_t JNY_IsSpecialMidwayPoint(int32_t category) { return FAKE_CALL(arg(category)); }
const tagGUDMAINROADCACHE *gud_MainRoadEntry(int32_t entry)
{
    // The index is logged before the range check, so a request outside 0 to 5 still appears in the
    // log.
    FAKE_CALL(arg(entry));
    return entry >= 0 && entry < 6 ? s_apMainRoad[entry] : nullptr;
}
// Hands out the same scripted record for every route and every value of what; the two arguments
// only reach the log.
int32_t gud_ReadRoadData(void *route, int32_t what, tagGUDROADDATA *out)
{
    // The result is saved so that the copy can follow the logging. The record is copied out
    // whatever the result is, so a scripted failure still overwrites *out; only a null out skips
    // the copy.
    const int32_t result = FAKE_CALL(argPtr(route), arg(what), argPtr(out));
    if (out != nullptr) {
        *out = s_stRoadData;
    }
    return result;
}
// Frees and clears nothing, so the record filled by gud_ReadRoadData keeps its contents after
// release. A test checks the pairing of read and release through the logged pointers.
void gud_ReleaseRoadData(tagGUDROADDATA *data) { FAKE_CALL(argPtr(data)); }
