// Turn prompts: the prompt of a turn maneuver (with the crossing text, the
// road or sign name of the turn, the lane hint and the follow-on prompt of
// the maneuver after it), the follow-on prompt itself, and the single prompt
// of a one-off road.
//
// Every text is composed in a bounded prompt text (rsx_text.h): the phrase
// and the configured words must fit; a name from the map is cut when the
// prompt would not fit otherwise, and a follow-on that does not fit whole is
// left out before any name is cut.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/rsou_decode.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace {

namespace rc = navi::roadcodes;
namespace rsx = navi::rsx;
using navi::rsou::entryOf;
using navi::rsou::roadEnd;

using navi::rsx::gtext;

// Where the road-name text goes when a crossing text is the whole phrase: right after it.
constexpr auto kNameSlot = gtext(u"$S");
constexpr auto kSpace = gtext(u" ");

// Follow-on of a way point within this many metres of the turn: "arrive at the way point" (action 3).
constexpr int32_t kNearWayPoint = 61;
constexpr uint16_t kActionNearWayPoint = 3;

// A keep at a fork is announced once, at the fork, where the route keeps its
// road (the same name) and bends no more than this (degrees): the driver
// follows the road and only needs to know which side of the fork to take.
constexpr double kKeepOnRoadBend = 15.0;
// Length (metres) over which the directions on either side of the fork are taken.
constexpr double kBendReach = 30.0;
// Map units per degree.
constexpr double kUnitsPerDegree = 1e6;
constexpr double kPi = 3.14159265358979323846;

// The lane hint follows the turn after a pause.
constexpr auto kLanePause = gtext(u"，");

// Kind-4 exit: the ring piece before the exit must be long enough to speak in.
constexpr int32_t kMinRingPiece = 21;
constexpr int32_t kMinRingLeft = 2;

// Crossing counts: the step distances at which a highway or another road counts them.
constexpr uint16_t kCrossStepsMajor[] = {0, 300, 500};
constexpr uint16_t kCrossStepMotorway = 1000;
constexpr uint16_t kCrossStepsOther[] = {0, 100};

bool isMajorClass(uint8_t cls) { return cls == rc::kClassMotorway || cls == rc::kClassJunctionInner; }

// Copies s (may be null) into out (RSX_TEXT_UNITS), cut at the buffer; the length.
int32_t copyText(const GCHAR *s, GCHAR *out)
{
    int32_t n = 0;
    while (s != nullptr && s[n] != 0 && n < RSX_TEXT_UNITS - 1) {
        out[n] = s[n];
        ++n;
    }
    out[n] = 0;
    return n;
}

void appendUnits(GCHAR *out, int32_t *n, const GCHAR *s, int32_t units)
{
    for (int32_t k = 0; s != nullptr && s[k] != 0 && *n < units - 1; ++k) out[(*n)++] = s[k];
    out[*n] = 0;
}

// Whether an extra prompt of a step at stepDistance counts the crossings before the turn at the end of m.
bool countsCrossings(const tagGUIDEROAD *m, uint16_t stepDistance)
{
    if (isMajorClass(m->ucClass) && m->ucKind == rc::kKindRoad) {
        for (const uint16_t s : kCrossStepsMajor)
            if (stepDistance == s) return true;
        return stepDistance == kCrossStepMotorway && m->ucClass == rc::kClassMotorway;
    }
    const bool other = (m->ucClass >= 3 && m->ucClass <= 11) || isMajorClass(m->ucClass);
    if (!other) return false;
    for (const uint16_t s : kCrossStepsOther)
        if (stepDistance == s) return true;
    return false;
}

// The action word of an action in the current language with the U-turn wording of the turn side applied;
// false when there is none.
bool actionText(uint32_t action, const tagGUIDEROAD *road, GCHAR *out)
{
    const GCHAR *word = rsx::actionWord(action);
    if (word == nullptr) return false;
    copyText(word, out);
    RouteSouEx_UTurnWording(out, (road->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0 ? 1 : 0);
    return out[0] != 0;
}

// The first road after m whose kind is not a connector's, -1 none.
int32_t roadAfter(const tagGUIDEROUTE *r, int32_t m)
{
    for (int32_t i = m + 1; i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = navi::rsou::roadOf(r, i);
        if (road != nullptr && road->ucKind != rc::kKindConnector) return i;
    }
    return -1;
}

// Direction on the ground (degrees counterclockwise from east) of a road's
// last (atEnd) or first kBendReach metres; false for a road without length.
bool groundDirection(const tagGUIDEROAD *road, bool atEnd, double *deg)
{
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return false;
    const int32_t n = road->usPointCount;
    const tagGPOINT &a = road->pstPoints[atEnd ? n - 1 : 0];
    const double metresPerUnit = 6371000.0 * kPi / 180.0 / kUnitsPerDegree;
    const double east = std::cos(a.y / kUnitsPerDegree * kPi / 180.0);
    double dx = 0, dy = 0;
    for (int32_t k = 1; k < n; ++k) {
        const tagGPOINT &b = road->pstPoints[atEnd ? n - 1 - k : k];
        dx = (b.x - a.x) * east * metresPerUnit;
        dy = (b.y - a.y) * metresPerUnit;
        if (std::hypot(dx, dy) >= kBendReach) break;
    }
    if (dx == 0 && dy == 0) return false;
    // From the far point towards the fork at the end, away from it at the start.
    *deg = atEnd ? std::atan2(-dy, -dx) * 180.0 / kPi : std::atan2(dy, dx) * 180.0 / kPi;
    return true;
}

// A keep maneuver at the end of m where the route goes on along the same
// named road (n), bending no more than kKeepOnRoadBend.
bool keepOnRoad(tagGUIDEROUTE *r, const tagGUIDEROADEX *m, int32_t nIndex)
{
    namespace mc = navi::maneuvercodes;
    const mc::ManeuverRow *row = mc::rowOfCode(static_cast<uint32_t>(m->pstRoad->nMarker));
    if (row == nullptr || (row->turn != mc::Turn::KeepLeft && row->turn != mc::Turn::KeepRight)) return false;
    const tagGUIDEROADEX *n = entryOf(r, nIndex);
    if (n == nullptr || n->pstRoad == nullptr) return false;
    const GCHAR *mName = guidedata_GetRoadNamePt(r, m->nNameIndex);
    const GCHAR *nName = guidedata_GetRoadNamePt(r, n->nNameIndex);
    if (mName == nullptr || nName == nullptr || mName[0] == 0 || Gstrcmp(mName, nName) != 0) return false;
    double in = 0, out = 0;
    if (!groundDirection(m->pstRoad, true, &in) || !groundDirection(n->pstRoad, false, &out)) return false;
    double bend = std::fabs(std::fmod(out - in + 540.0, 360.0) - 180.0);
    return bend <= kKeepOnRoadBend;
}

// The kind-4 exit: a turn at the end of a roundabout ring piece, where the car entered the ring at a previous
// maneuver with an exit number above 1. Only the last step's extra windows apply. Returns true when this case
// decides (band tells whether to speak).
bool ringExit(const tagGUIDEROUTE *r, const tagGUIDEROADEX *m, const tagGUIDEROAD *n, const tagVMSOUSTEP *steps,
              int32_t count, int32_t d, int32_t speed, uint32_t *mask, rsx::Band *band)
{
    const tagGUIDEROAD *road = m->pstRoad;
    if (road->ucKind != rc::kKindRoundabout || (n != nullptr && n->ucKind == rc::kKindRoundabout)) return false;
    const tagGUIDEROAD *prev = navi::rsou::roadOf(r, m->nPrevManeuver);
    if (prev == nullptr) return false;
    tagVMMANEUVERREC rec = {};
    if (RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(prev->nMarker), &rec) != GUIDE_OK) return false;
    // Entered at a later exit than the first; a ring whose exit is not
    // counted (more exits than a code holds) counts as one.
    const navi::maneuvercodes::ManeuverRow *entered =
        navi::maneuvercodes::rowOfCode(static_cast<uint32_t>(prev->nMarker));
    const bool uncounted = entered != nullptr && entered->turn == navi::maneuvercodes::Turn::Roundabout &&
                           entered->exit == 0;
    if (rec.aucField[11] <= 1 && !uncounted) return false;
    *band = rsx::Band{};
    const tagGUIDEROAD *before = navi::rsou::roadOf(r, m->nIndex - 1);
    const int32_t ring = road->usLength + (before != nullptr ? before->usLength : 0);
    if (ring < kMinRingPiece || ring - d < kMinRingLeft || count <= 0 || steps == nullptr) return true;
    const tagVMSOUSTEP &last = steps[count - 1];
    const int32_t extras = last.ucExtraCount < RSX_MAX_EXTRA ? last.ucExtraCount : RSX_MAX_EXTRA;
    for (int32_t w = 0; w < extras; ++w) {
        const tagVMSOUEXTRA &x = last.astExtra[w];
        if (speed < x.usSpeed || d < x.usLow || d > x.usHigh) continue;
        const int32_t bit = count;
        if (bit < 32 && (*mask & (1u << bit)) == 0) {
            *mask |= 1u << bit;
            band->kind = rsx::Band::Extra;
            band->step = count - 1;
        }
        break;
    }
    return true;
}

}  // namespace

int32_t navi::rsx::turnSteps(tagGUIDEROUTE *r, const tagGUIDEROADEX *m, tagVMSOUSTEP **steps, int32_t *nIndex)
{
    *steps = nullptr;
    *nIndex = -1;
    if (r == nullptr || m == nullptr || m->pstRoad == nullptr) return 0;
    *nIndex = roadAfter(r, m->nIndex);
    const tagGUIDEROAD *n = navi::rsou::roadOf(r, *nIndex);
    // A next road of kind 0 finds no rule: the turn is not announced.
    if (n == nullptr || n->ucKind == 0) return 0;
    const tagGUIDEROAD *mRoad = m->pstRoad;
    int32_t count =
        RouteSouEx_FindRoadSouProp(mRoad->ucClass, mRoad->ucKind, n->ucClass, n->ucKind, RSX_ACTION_TURN, 0, steps);
    if (count > 1 && *steps != nullptr && keepOnRoad(r, m, *nIndex)) {
        *steps += count - 1;
        count = 1;
    }
    return count;
}

int32_t RouteSouEx_GetNorTurnSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (r == nullptr || info == nullptr || text == nullptr || rec == nullptr) return GUIDE_FAIL;
    if (g_pstGuideState == nullptr || g_pstGuideParam == nullptr || g_pstGuideSouConfig == nullptr) return GUIDE_FAIL;
    const int32_t d = info->nToManeuver;
    // The record first: level 0, the distance to the turn, its code and the two road names.
    rsx::fillRecord(rec, 0, d, info->nCode, info->pszCurName, info->pszNextName);
    // Only a turn maneuver of a known action.
    const tagGUIDEROADEX *m = entryOf(r, info->nRoad);
    if (m == nullptr || m->pstRoad == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *mRoad = m->pstRoad;
    if (m->usActionID >= g_pstGuideSouConfig->usActionCount ||
        RouteSouEx_GetActionSouType(m->usActionID) != RSX_ACTION_TURN)
        return GUIDE_FAIL;
    // The rule of the maneuver road and the road after it. A next road of kind 0 finds no rule: the turn is not
    // announced here.
    int32_t nIndex = -1;
    tagVMSOUSTEP *steps = nullptr;
    const int32_t count = rsx::turnSteps(r, m, &steps, &nIndex);
    const tagGUIDEROAD *n = navi::rsou::roadOf(r, nIndex);
    const int32_t speed = rsx::bandSpeed(info->ucClass);
    uint32_t *mask = &g_pstGuideState->stProgress.unManeuverMask;
    // Which step is due: the ring exit, or the band rule with the follow-the-road prompt far out.
    rsx::Band band;
    if (!ringExit(r, m, n, steps, count, d, speed, mask, &band)) {
        band = rsx::bandRule(steps, count, d, mask, rsx::kTurnMainBit, rsx::kTurnExtraBase, speed, rsx::bandLimit(),
                             false);
        if (band.kind == rsx::Band::Far) {
            tagRSXTEXT follow = {};
            if (rsx::followRoad(r, m->nIndex, d, mask, rsx::kTurnMainBit, &follow) != GUIDE_OK) return GUIDE_FAIL;
            std::memcpy(text, follow.szText, sizeof(GCHAR) * static_cast<std::size_t>(follow.nLength + 1));
            return GUIDE_OK;
        }
    }
    if (band.kind != rsx::Band::Main && band.kind != rsx::Band::Extra) return GUIDE_FAIL;
    const tagVMSOUSTEP &step = steps[band.step];
    const bool extra = band.kind == rsx::Band::Extra;
    // The distance heard true: the step's own where the car is close to it.
    const int32_t spoken = rsx::spokenOf(band, step, d);
    const int32_t language = rsx::language();
    // Extra prompts of near steps count the crossings before the turn.
    tagRSXTEXT crossingText = {};
    bool crossed = false;
    if (extra && countsCrossings(mRoad, step.usDistance)) {
        int32_t c = 0;
        if (RouteSouEx_GetStatiRoadCrossNum(r, m->nIndex, d, step.usDistance, &c) == GUIDE_OK)
            crossed = rsx::appendCrossingText(&crossingText, c);
    }
    const GCHAR *crossing = crossingText.szText;
    // The step's phrase.
    const GCHAR *phrase = rsx::phrase(step.ucPhrase);
    if (phrase == nullptr) return GUIDE_FAIL;
    // One pass over the phrase (or the crossing text and the name right after it).
    tagRSXFILL fill = {};
    GCHAR distance[RSX_TEXT_UNITS] = {};
    if (!crossed) {
        RouteSouEx_DistanceText(spoken, rsx::kernelWord(GUIDE_TEXT_KILOMETRES), rsx::kernelWord(GUIDE_TEXT_METRES),
                                distance, RSX_TEXT_UNITS);
        fill.apszText[RSX_PH_DISTANCE] = distance;
        fill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_TEXT;
    }
    // The first of "$S", "$R", "$F" (in this order) that the phrase holds takes the road-name text.
    int32_t slot = -1;
    for (const int32_t ph : {RSX_PH_SIGN_S, RSX_PH_SIGN_R, RSX_PH_SIGN_F})
        if (slot < 0 && RouteSouEx_FindPlaceholder(phrase, ph) >= 0) slot = ph;
    GCHAR name[RSX_TEXT_UNITS] = {};
    bool named = false;
    if (slot >= 0) {
        int32_t number = slot - RSX_PH_SIGN_S + 1;
        named = RouteSouEx_GetNorTurnSoundExt(r, m->nIndex, nIndex, name, &number) == GUIDE_OK && name[0] != 0;
        name[RSX_TEXT_UNITS - 1] = 0;
    }
    GCHAR crossPhrase[RSX_TEXT_UNITS + 4] = {};
    const GCHAR *source = phrase;
    if (crossed) {
        int32_t k = copyText(crossing, crossPhrase);
        // English words need a space between the crossing text and the name text after it.
        if (named && language == 1) appendUnits(crossPhrase, &k, kSpace.data(), RSX_TEXT_UNITS + 4);
        if (named) appendUnits(crossPhrase, &k, kNameSlot.data(), RSX_TEXT_UNITS + 4);
        source = crossPhrase;
        slot = named ? RSX_PH_SIGN_S : -1;
    }
    // Sign placeholders that get no name (and any later one) are removed, never spoken.
    for (const int32_t ph : {RSX_PH_SIGN_S, RSX_PH_SIGN_R, RSX_PH_SIGN_F}) fill.aucMode[ph] = RSX_FILL_REMOVE;
    if (slot >= 0 && named) {
        fill.apszText[slot] = name;
        fill.aucMode[slot] = RSX_FILL_MAPTEXT;
    }
    GCHAR action[RSX_TEXT_UNITS] = {};
    if (!actionText(m->usActionID, mRoad, action)) return GUIDE_FAIL;
    fill.apszText[RSX_PH_ACTION] = action;
    fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
    // The lane hint only on an extra prompt in Chinese when the lanes of the maneuver road differ.
    fill.aucMode[RSX_PH_LANE] = RSX_FILL_REMOVE;
    GCHAR laneText[RSX_TEXT_UNITS] = {};
    const uint8_t param = g_pstGuideParam->ucLanguage;
    if (extra && (param == 0 || param == 2) && mRoad->ucAttrCount >= 2 && mRoad->pusAttrs != nullptr) {
        bool unequal = false;
        for (int32_t k = 1; k < mRoad->ucAttrCount; ++k) unequal = unequal || mRoad->pusAttrs[k] != mRoad->pusAttrs[0];
        const GCHAR *lane = rsx::kernelWord(GUIDE_TEXT_LANE_CHANGE);
        if (unequal && lane != nullptr && lane[0] != 0) {
            tagRSXTEXT paused = {};
            if (RouteSouEx_AppendText(&paused, kLanePause.data(), 1) == GUIDE_OK &&
                RouteSouEx_AppendText(&paused, lane, 1) == GUIDE_OK) {
                std::memcpy(laneText, paused.szText, sizeof(GCHAR) * static_cast<std::size_t>(paused.nLength + 1));
                fill.apszText[RSX_PH_LANE] = laneText;
                fill.aucMode[RSX_PH_LANE] = RSX_FILL_TEXT;
            }
        }
    }
    tagRSXTEXT out = {};
    if (RouteSouEx_ExpandPhrase(source, &fill, &out) != GUIDE_OK) return GUIDE_FAIL;
    // The follow-on goes in whole or not at all; not after a roundabout entered at a previous maneuver.
    const bool ring = (mRoad->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0 && m->nPrevManeuver >= 1 &&
                      m->nPrevManeuver <= r->nRoadCount - 1;
    if (step.ucFollowOn != 0 && !ring) {
        GCHAR next[RSX_TEXT_UNITS] = {};
        uint32_t &announced = g_pstGuideState->stProgress.unAnnouncedWays;
        const uint32_t before = announced;
        if (RouteSouEx_GetNextSound(r, m->nIndex, next) == GUIDE_OK) {
            next[RSX_TEXT_UNITS - 1] = 0;
            // A way point the follow-on would have announced stays unannounced when the follow-on is left out.
            if (RouteSouEx_AppendText(&out, next, 1) != GUIDE_OK) announced = before;
        }
    }
    if (out.nLength == 0) return GUIDE_FAIL;
    // The step's level.
    rec->nLevel = step.ucLevel;
    rec->nDistance = spoken;
    std::memcpy(text, out.szText, sizeof(GCHAR) * static_cast<std::size_t>(out.nLength + 1));
    return GUIDE_OK;
}

int32_t RouteSouEx_GetNextSound(tagGUIDEROUTE *r, int32_t mIndex, GCHAR *text)
{
    if (r == nullptr || text == nullptr || g_pstGuideState == nullptr || g_pstGuideSouConfig == nullptr)
        return GUIDE_FAIL;
    // X: the maneuver after m (past a ring piece).
    if (mIndex < 0 || mIndex >= r->nRoadCount - 1) return GUIDE_FAIL;
    const tagGUIDEROADEX *after = entryOf(r, mIndex + 1);
    if (after == nullptr) return GUIDE_FAIL;
    int32_t x = after->nNextManeuver;
    if (x < 0 || x > r->nRoadCount - 1) return GUIDE_FAIL;
    const tagGUIDEROAD *xRoad = navi::rsou::roadOf(r, x);
    if (xRoad != nullptr && xRoad->ucKind == rc::kKindRoundabout) {
        const tagGUIDEROADEX *beyond = entryOf(r, x + 1);
        if (beyond == nullptr) return GUIDE_FAIL;
        x = beyond->nNextManeuver;
        if (x < 0 || x > r->nRoadCount - 1) return GUIDE_FAIL;
    }
    // Its action must be known.
    const tagGUIDEROADEX *xe = entryOf(r, x);
    if (xe == nullptr || xe->pstRoad == nullptr || xe->usActionID >= g_pstGuideSouConfig->usActionCount)
        return GUIDE_FAIL;
    xRoad = xe->pstRoad;
    const int32_t type = RouteSouEx_GetActionSouType(xe->usActionID);
    // The follow-on rule of X's action type and road.
    tagVMSOUSTEP *steps = nullptr;
    const int32_t count =
        RouteSouEx_FindRoadSouProp(xRoad->ucClass, xRoad->ucKind, 0, 0, RSX_RULE_TYPE_FOLLOW, type, &steps);
    if (count <= 0 || steps == nullptr) return GUIDE_FAIL;
    // The first step within the gap between the two maneuvers.
    const int32_t gap = roadEnd(r, x) - roadEnd(r, mIndex);
    const tagVMSOUSTEP *step = nullptr;
    for (int32_t k = 0; k < count && step == nullptr; ++k)
        if (steps[k].usDistance <= gap) step = &steps[k];
    if (step == nullptr) return GUIDE_FAIL;
    // The step's phrase with the gap as its distance.
    const GCHAR *phrase = rsx::phrase(step->ucPhrase);
    if (phrase == nullptr) return GUIDE_FAIL;
    tagRSXFILL fill = {};
    GCHAR distance[RSX_TEXT_UNITS] = {};
    RouteSouEx_DistanceText(gap, rsx::kernelWord(GUIDE_TEXT_KILOMETRES), rsx::kernelWord(GUIDE_TEXT_METRES), distance,
                            RSX_TEXT_UNITS);
    fill.apszText[RSX_PH_DISTANCE] = distance;
    fill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_TEXT;
    // A way point right after the turn is announced as reached.
    const bool nearWayPoint = type == RSX_ACTION_WAYPOINT && gap < kNearWayPoint;
    GCHAR action[RSX_TEXT_UNITS] = {};
    if (!actionText(nearWayPoint ? kActionNearWayPoint : xe->usActionID, xRoad, action)) return GUIDE_FAIL;
    fill.apszText[RSX_PH_ACTION] = action;
    fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
    // X's name; without a name "\S" goes.
    GCHAR name[RSX_TEXT_UNITS] = {};
    fill.aucMode[RSX_PH_NAME] = RSX_FILL_REMOVE;
    if (guidedata_GetRoadName(xe, GUIDEDATA_SPECIAL_NAME, name, static_cast<int32_t>(sizeof(name)), 0, 0) > 0 &&
        name[0] != 0) {
        fill.apszText[RSX_PH_NAME] = name;
        fill.aucMode[RSX_PH_NAME] = RSX_FILL_MAPTEXT;
    }
    tagRSXTEXT out = {};
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &out) != GUIDE_OK || out.nLength == 0) return GUIDE_FAIL;
    if (nearWayPoint) {
        const int32_t bit = xRoad->nMarker - static_cast<int32_t>(navi::maneuvercodes::kCodeWayPointBase);
        if (bit >= 0 && bit < 32) g_pstGuideState->stProgress.unAnnouncedWays |= 1u << bit;
    }
    // The follow-on text.
    std::memcpy(text, out.szText, sizeof(GCHAR) * static_cast<std::size_t>(out.nLength + 1));
    return GUIDE_OK;
}

int32_t RouteSouEx_GetOnceTurnSound(tagGUIDEROUTE *r, int32_t road, int32_t *distance, int32_t, GCHAR *text,
                                    tagVMPROMPTREC *rec)
{
    if (r == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    const tagGUIDEROADEX *e = entryOf(r, road);
    if (e == nullptr || e->pstRoad == nullptr) return GUIDE_FAIL;
    const int32_t left = roadEnd(r, road) - g_pstGuideState->stProgress.nCarDis;
    const int32_t d = left > 0 ? left : 0;
    if (distance != nullptr) *distance = d;
    if (text == nullptr || rec == nullptr || g_pstGuideSouConfig == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *rRoad = e->pstRoad;
    tagVMSOUSTEP *steps = nullptr;
    const int32_t count =
        RouteSouEx_FindRoadSouProp(rRoad->ucClass, rRoad->ucKind, 0, 0, RSX_ACTION_SINGLE, 0, &steps);
    const rsx::Band band = rsx::bandRule(steps, count, d, &g_pstGuideState->stProgress.unFacilityMask, 0, 1,
                                         rsx::bandSpeed(rRoad->ucClass), rsx::bandLimit(), false);
    if (band.kind != rsx::Band::Main && band.kind != rsx::Band::Extra) return GUIDE_FAIL;
    const tagVMSOUSTEP &step = steps[band.step];
    const GCHAR *phrase = rsx::phrase(step.ucPhrase);
    if (phrase == nullptr || RouteSouEx_FindPlaceholder(phrase, RSX_PH_ACTION) < 0) return GUIDE_FAIL;
    const GCHAR *word = rsx::actionWord(e->usActionID);
    if (word == nullptr) return GUIDE_FAIL;
    // No distance is spoken: a distance placeholder goes.
    tagRSXFILL fill = {};
    fill.apszText[RSX_PH_ACTION] = word;
    fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
    fill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_REMOVE;
    tagRSXTEXT out = {};
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &out) != GUIDE_OK || out.nLength == 0) return GUIDE_FAIL;
    rsx::fillRecord(rec, step.ucLevel, d, rRoad->nMarker, nullptr, nullptr);
    std::memcpy(text, out.szText, sizeof(GCHAR) * static_cast<std::size_t>(out.nLength + 1));
    return GUIDE_OK;
}
