// Facility prompts: a toll gate at the next maneuver (type 8) and the
// facilities of the one-off road ahead (service areas with the distance to
// the next one, and three further facility types 10-12, treated alike), and
// the next-service-area text.
#include <array>
#include <cstddef>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace {

namespace rsx = navi::rsx;
using navi::rsou::entryOf;

using navi::rsx::gtext;

// The toll-gate word: a toll gate's special name is spoken when it holds it,
// else the word itself (in every language).
constexpr auto kTollGate = gtext(u"收费站");
// The lead of the next-service-area text.
constexpr auto kNextAreaEn = gtext(u" ");
constexpr auto kNextAreaZh = gtext(u"距离下一个服务区");
// Between a facility prompt and its follow-on.
constexpr auto kFollowOnJoin = gtext(u":");

// Mask bits of the two mask uses.
constexpr int32_t kFacilityMainBit = 8;
constexpr int32_t kFacilityExtraBase = 9;

// Classes of the roads a service area's highway may run over.
constexpr uint8_t kHighwayClassMax = navi::roadcodes::kClassJunctionInner;

bool contains(const GCHAR *hay, const GCHAR *needle)
{
    if (hay == nullptr || needle == nullptr || needle[0] == 0) return false;
    for (const GCHAR *h = hay; *h != 0; ++h) {
        int32_t k = 0;
        while (needle[k] != 0 && h[k] == needle[k]) ++k;
        if (needle[k] == 0) return true;
    }
    return false;
}

// Whether every maneuver road on the chain from road a up to road b
// (inclusive) has a highway class: from road i the road of its next
// maneuver, then on from the road after it. Maneuvers beyond b do not count.
bool highwayChain(const tagGUIDEROUTE *r, int32_t a, int32_t b)
{
    int32_t i = a;
    while (i <= b) {
        const tagGUIDEROADEX *e = entryOf(r, i);
        if (e == nullptr) return false;
        const int32_t m = e->nNextManeuver;
        if (m < 0 || m > b) return true;
        const tagGUIDEROADEX *me = entryOf(r, m);
        if (me == nullptr || me->pstRoad == nullptr || m < i) return false;
        if (me->pstRoad->ucClass > kHighwayClassMax) return false;
        i = m + 1;
    }
    return true;
}

}  // namespace

int32_t RouteSouEx_GetFacilitySound(tagGUIDEROUTE *r, int32_t type, int32_t *distance, int32_t, GCHAR *text,
                                    tagVMPROMPTREC *rec)
{
    if (r == nullptr || text == nullptr || rec == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    if (type < RSX_ACTION_TOLL || type > navi::maneuvercodes::kActionTypeFacility12) return GUIDE_FAIL;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const bool toll = type == RSX_ACTION_TOLL;

    // 1. The facility road: the next maneuver's road for a toll gate, the
    // next one-off road otherwise.
    const tagGUIDEROADEX *cur = entryOf(r, p.nRoad);
    if (cur == nullptr) return GUIDE_FAIL;
    const int32_t f = toll ? cur->nNextManeuver : cur->nNextOneOff;
    const tagGUIDEROADEX *fe = entryOf(r, f);
    if (fe == nullptr || fe->pstRoad == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *road = fe->pstRoad;

    // 2. Distance from the car to the facility road's end.
    const int32_t d = navi::rsou::roadEnd(r, f) - p.nCarDis;
    if (distance != nullptr) *distance = d;
    // Only a road of that facility type is announced as one.
    if (g_pstGuideSouConfig == nullptr || RouteSouEx_GetActionSouType(fe->usActionID) != type) return GUIDE_FAIL;

    // 3. and 4.
    tagVMSOUSTEP *steps = nullptr;
    const int32_t count = RouteSouEx_FindRoadSouProp(road->ucClass, road->ucKind, 0, 0, static_cast<uint8_t>(type), 0,
                                                     &steps);
    if (count <= 0 || steps == nullptr) return GUIDE_FAIL;
    uint32_t *mask = toll ? &p.unManeuverMask : &p.unFacilityMask;
    const int32_t mainBit = toll ? rsx::kTollMainBit : kFacilityMainBit;
    const rsx::Band band = rsx::bandRule(steps, count, d, mask, mainBit, toll ? rsx::kTollExtraBase : kFacilityExtraBase,
                                         rsx::bandSpeed(road->ucClass), rsx::bandLimit(), !toll);
    tagRSXTEXT out = {};
    if (band.kind == rsx::Band::Far) {
        if (!toll || rsx::followRoad(r, f, d, mask, mainBit, &out) != GUIDE_OK) return GUIDE_FAIL;
        for (int32_t i = 0; i <= out.nLength && i < GUIDE_PENDING_UNITS; ++i) text[i] = out.szText[i];
        text[GUIDE_PENDING_UNITS - 1] = 0;
        rsx::fillRecord(rec, 0, d, road->nMarker, nullptr, nullptr);
        return GUIDE_OK;
    }
    if (band.kind != rsx::Band::Main && band.kind != rsx::Band::Extra) return GUIDE_FAIL;
    const tagVMSOUSTEP &step = steps[band.step];
    const int32_t spoken = rsx::spokenOf(band, step, d);

    // 5. to 7. The phrase with its placeholders.
    const GCHAR *phrase = rsx::phrase(step.ucPhrase);
    const GCHAR *action = rsx::actionWord(fe->usActionID);
    if (phrase == nullptr || action == nullptr) return GUIDE_FAIL;
    GCHAR dis[RSX_TEXT_UNITS] = {};
    RouteSouEx_DistanceText(spoken, rsx::kernelWord(GUIDE_TEXT_KILOMETRES), rsx::kernelWord(GUIDE_TEXT_METRES), dis,
                            RSX_TEXT_UNITS);
    tagRSXFILL fill = {};
    fill.apszText[RSX_PH_DISTANCE] = dis;
    fill.aucMode[RSX_PH_DISTANCE] = dis[0] != 0 ? RSX_FILL_TEXT : RSX_FILL_REMOVE;
    fill.apszText[RSX_PH_ACTION] = action;
    fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
    GCHAR name[RSX_TEXT_UNITS] = {};
    GCHAR nsa[RSX_TEXT_UNITS] = {};
    if (toll) {
        if (guidedata_GetRoadSpName(r, f, name, RSX_TEXT_UNITS) > 0 && contains(name, kTollGate.data())) {
            fill.apszText[RSX_PH_NAME] = name;
            fill.aucMode[RSX_PH_NAME] = RSX_FILL_MAPTEXT;
        } else {
            fill.apszText[RSX_PH_NAME] = kTollGate.data();
            fill.aucMode[RSX_PH_NAME] = RSX_FILL_TEXT;
        }
    } else if (type == RSX_ACTION_SERVICE_AREA) {
        const bool made = RouteSouEx_GetNSASound(r, f, d, nsa) == GUIDE_OK && nsa[0] != 0;
        fill.apszText[RSX_PH_NSA] = made ? nsa : nullptr;
        fill.aucMode[RSX_PH_NSA] = made ? RSX_FILL_TEXT : RSX_FILL_REMOVE;
    }
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &out) != GUIDE_OK || out.nLength == 0) return GUIDE_FAIL;

    // 8. The follow-on of the facility road, only when all of it fits.
    if (step.ucFollowOn != 0) {
        GCHAR next[RSX_TEXT_UNITS] = {};
        if (RouteSouEx_GetNextSound(r, f, next) == GUIDE_OK && next[0] != 0) {
            tagRSXTEXT joined = out;
            // One separator: a follow-on that brings its own takes its place.
            if ((RouteSouEx_LeadsWithSeparator(next) != 0 ||
                 RouteSouEx_AppendText(&joined, kFollowOnJoin.data(), 1) == GUIDE_OK) &&
                RouteSouEx_AppendText(&joined, next, 1) == GUIDE_OK)
                out = joined;
        }
    }
    for (int32_t i = 0; i <= out.nLength && i < GUIDE_PENDING_UNITS; ++i) text[i] = out.szText[i];
    text[GUIDE_PENDING_UNITS - 1] = 0;

    // 9.
    rsx::fillRecord(rec, step.ucLevel, spoken, road->nMarker, nullptr, nullptr);
    return GUIDE_OK;
}

int32_t RouteSouEx_GetNSASound(tagGUIDEROUTE *r, int32_t road, int32_t distance, GCHAR *text)
{
    if (text == nullptr) return GUIDE_FAIL;
    text[0] = 0;
    if (r == nullptr || road < 0 || road >= r->nRoadCount - 1) return GUIDE_FAIL;
    // 1. The next service area after the facility road.
    const tagGUIDEROADEX *after = entryOf(r, road + 1);
    if (after == nullptr) return GUIDE_FAIL;
    const int32_t s = after->nNextType9;
    if (s < 0 || s >= r->nRoadCount) return GUIDE_FAIL;
    // 2. Only along the same highway.
    if (!highwayChain(r, road, s)) return GUIDE_FAIL;
    // 3. From the car to the end of the next service area.
    const int32_t dis = navi::rsou::roadEnd(r, s) + distance - navi::rsou::roadEnd(r, road);
    // 4. and 5.
    GCHAR words[RSX_TEXT_UNITS] = {};
    if (RouteSouEx_ServiceAreaDistanceText(dis, rsx::kernelWord(GUIDE_TEXT_KILOMETRES),
                                           rsx::kernelWord(GUIDE_TEXT_METRES), words, RSX_TEXT_UNITS) <= 0)
        return GUIDE_FAIL;
    tagRSXTEXT t = {};
    const GCHAR *lead = rsx::language() == 1 ? kNextAreaEn.data() : kNextAreaZh.data();
    if (RouteSouEx_AppendText(&t, lead, 1) != GUIDE_OK || RouteSouEx_AppendText(&t, words, 1) != GUIDE_OK)
        return GUIDE_FAIL;
    for (int32_t i = 0; i <= t.nLength && i < GUIDE_PENDING_UNITS; ++i) text[i] = t.szText[i];
    text[GUIDE_PENDING_UNITS - 1] = 0;
    return GUIDE_OK;
}

int32_t RouteSouEx_IsGetNSASound(tagGUIDEROUTE *r, int32_t a, int32_t b)
{
    if (r == nullptr || a < 0 || b < 0 || a >= r->nRoadCount || b >= r->nRoadCount) return 0;
    if (a >= b) return 1;
    return highwayChain(r, a, b) ? 1 : 0;
}
