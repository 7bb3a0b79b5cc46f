// Choosing the prompt that is due (RouteSouEx_GetCurSound): the start and
// destination step first, then the prompt of the next maneuver by its action
// sound type, then the prompt of a one-off road before it (single prompt or
// facility) when it leaves room before the maneuver. On demand the prompt of
// the next maneuver is composed whatever the masks say.
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
using navi::rsou::entryOf;


// Prompt-kind bits of the parameters (bit 0 picks the configuration file).
constexpr uint8_t kKindBitType9 = 1u << 1;   // service area
constexpr uint8_t kKindBitType8 = 1u << 2;   // toll gate at the maneuver
constexpr uint8_t kKindBitType10 = 1u << 3;
constexpr uint8_t kKindBitType11 = 1u << 4;
constexpr uint8_t kKindBitType12 = 1u << 5;

int32_t actionTypeOf(const tagGUIDEROADEX *e) { return e != nullptr ? RouteSouEx_GetActionSouType(e->usActionID) : 0; }

bool kindOn(uint8_t bit) { return (g_pstGuideParam->ucPromptKinds & bit) != 0; }

// Whether the prompt of a one-off road of action type f may be composed:
// single prompts always, facilities when their prompt kind is on.
bool oneOffWanted(int32_t f)
{
    switch (f) {
    case RSX_ACTION_SINGLE: return true;
    case RSX_ACTION_SERVICE_AREA: return kindOn(kKindBitType9);
    case mc::kActionTypeFacility10: return kindOn(kKindBitType10);
    case mc::kActionTypeFacility11: return kindOn(kKindBitType11);
    case mc::kActionTypeFacility12: return kindOn(kKindBitType12);
    default: return false;
    }
}


// The prompt of the next maneuver by its action sound type g.
int32_t maneuverPrompt(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t g, GCHAR *text, tagVMPROMPTREC *rec)
{
    switch (g) {
    case RSX_ACTION_TURN: return RouteSouEx_GetNorTurnSound(r, info, 0, text, rec);
    case RSX_ACTION_WAYPOINT: {
        const int32_t arrive = g_pstGuideSouConfig != nullptr ? g_pstGuideSouConfig->stWayArrive.usDistance : 0;
        if (info->nToManeuver > arrive) return RouteSouEx_GetWayPointSound(r, info, 1, 0, 0, text, rec);
        if (info->nToManeuver > 0) return RouteSouEx_GetArriveWayPointSou(r, info, 0, 0, text, rec);
        return GUIDE_FAIL;
    }
    case RSX_ACTION_DESTINATION: return RouteSouEx_GetWayPointSound(r, info, 2, 0, 0, text, rec);
    case RSX_ACTION_TOLL: {
        int32_t out = 0;
        return kindOn(kKindBitType8) ? RouteSouEx_GetFacilitySound(r, RSX_ACTION_TOLL, &out, 0, text, rec) : GUIDE_FAIL;
    }
    default: return GUIDE_FAIL;
    }
}

// The prompt of the one-off road n of action type f, dropped when it leaves
// too little room before the next maneuver.
int32_t oneOffPrompt(tagGUIDEROUTE *r, const tagVMNAVIINFO *info, const tagGUIDEROADEX *n, int32_t f, GCHAR *text,
                     tagVMPROMPTREC *rec)
{
    if (n == nullptr || !oneOffWanted(f)) return GUIDE_FAIL;
    int32_t out = 0;
    const int32_t res = f == RSX_ACTION_SINGLE ? RouteSouEx_GetOnceTurnSound(r, n->nIndex, &out, 0, text, rec)
                                               : RouteSouEx_GetFacilitySound(r, f, &out, 0, text, rec);
    if (res != GUIDE_OK) return GUIDE_FAIL;
    const tagGUIDEROADEX *m = entryOf(r, info->nRoad);
    if (info->nToManeuver - out > navi::rsou::roomBefore(m != nullptr ? m->pstRoad : nullptr)) return GUIDE_OK;
    text[0] = 0;
    return GUIDE_FAIL;
}

}  // namespace

int32_t RouteSouEx_GetCurSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t due, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (r == nullptr || text == nullptr || rec == nullptr || info == nullptr) return GUIDE_FAIL;
    if (g_pstGuideState == nullptr || g_pstGuideParam == nullptr) return GUIDE_FAIL;
    const auto result = [text] {
        RouteSouEx_TidySpoken(text);
        return text[0] != 0 ? GUIDE_OK : GUIDE_FAIL;
    };
    if (due == 0) {
        RouteSouEx_GetManualSound(r, info, text, rec);
        return result();
    }
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    // 1. The start and destination step.
    if (RouteSouEx_StartEndSound(r, info, text, rec) == 1) return result();
    // 2.
    if (p.nArrived != 0) return result();
    // 3. The one-off road ahead gets its own facility mask.
    const tagGUIDEROADEX *cur = entryOf(r, p.nRoad);
    const int32_t oneOff = cur != nullptr ? cur->nNextOneOff : -1;
    const tagGUIDEROADEX *n = entryOf(r, oneOff);
    if (oneOff != p.nFacilityRoad) {
        p.nFacilityRoad = oneOff;
        p.unFacilityMask = 0;
    }
    const int32_t g = actionTypeOf(entryOf(r, info->nRoad));
    const int32_t f = actionTypeOf(n);
    // 4. and 5. Composed in work buffers: only a kept prompt reaches the out text.
    GCHAR work[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC wrec = {};
    int32_t res = maneuverPrompt(r, info, g, work, &wrec);
    if (res != GUIDE_OK || work[0] == 0) {
        work[0] = 0;
        wrec = tagVMPROMPTREC{};
        res = oneOffPrompt(r, info, n, f, work, &wrec);
    }
    if (res != GUIDE_OK || work[0] == 0) return result();
    // 6.
    work[GUIDE_PENDING_UNITS - 1] = 0;
    std::memcpy(text, work, sizeof(work));
    *rec = wrec;
    return result();
}
