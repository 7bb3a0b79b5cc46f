// What every prompt composer shares (rsx_common.h): the band rule, the
// follow-the-road prompt and the accessors of the loaded configuration and
// of the kernel's words.
#include "Engine/guide/prompt/rsx_common.h"

#include <array>
#include <climits>
#include <cstddef>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/prompt/spoken_distance.h"

namespace navi::rsx {
namespace {

// The follow-the-road words, the kilometre wording of the distance follows.
constexpr auto kFollowEn = navi::rsx::gtext(u"Please follow the road ");
constexpr auto kFollowZh = navi::rsx::gtext(u"请沿当前道路行驶");

// The crossing texts; "\A" takes the action.
constexpr auto kCrossEnLead = navi::rsx::gtext(u"\\A in the ");
constexpr auto kCrossEnTail = navi::rsx::gtext(u" intersection");
constexpr auto kCrossZhLead = navi::rsx::gtext(u"前方第");
constexpr auto kCrossZhTail = navi::rsx::gtext(u"个路口\\A,");
// Entry 0 is the word for crossing 2, so count c reads entry c - kFirstOrdinal. The nine words and
// the limits 2 and 10 have to change together.
constexpr const char16_t *kOrdinals[] = {u"second", u"third",  u"fourth", u"fifth",
                                         u"sixth",  u"seventh", u"eighth", u"ninth", u"tenth"};
constexpr int32_t kFirstOrdinal = 2;
constexpr int32_t kLastOrdinal = 10;

// Mask bits above 31 do not exist: such a bit counts as spent.
bool bitClear(const uint32_t *mask, int32_t bit) { return bit >= 0 && bit < 32 && (*mask & (1u << bit)) == 0; }
void setBit(uint32_t *mask, int32_t bit)
{
    // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, so such a bit is
    // ignored here.
    if (bit >= 0 && bit < 32) *mask |= 1u << bit;
}

}  // namespace

// Walks the steps in file order and passes over those that start farther out than the car is. With
// steps at 1000 and 300 and d = 400, step 0 is skipped and step 1 is tested. A step with nothing
// due hands over to the next one.
Band bandRule(const tagVMSOUSTEP *steps, int32_t count, int32_t d, uint32_t *mask, int32_t mainBit, int32_t extraBase,
              int32_t speed, int32_t bandLimit, bool mainBelowFirst)
{
    Band band;
    if (steps == nullptr || mask == nullptr) return band;
    for (int32_t k = 0; k < count; ++k) {
        // Neither value changes in the loop, so the first pass decides. Because the test sits
        // inside the loop, an empty rule gives None and never Far.
        if (d >= bandLimit) {
            band.kind = Band::Far;
            return band;
        }
        const tagVMSOUSTEP &s = steps[k];
        if (d < s.usDistance) continue;
        if (bitClear(mask, mainBit)) {
            // The first step reached spends the main bit whether or not its main prompt comes out.
            // With usDistance 500 and usWindow 100, d = 620 gives Main, while d = 550 uses up the
            // chance and leaves only the extra windows.
            setBit(mask, mainBit);
            const bool inWindow = s.usWindow != 0 && d >= static_cast<int32_t>(s.usDistance) + s.usWindow;
            // With mainBelowFirst step 0 can never give Main, since reaching this point already
            // needs d to be at least its distance.
            if (inWindow && (!mainBelowFirst || d < steps[0].usDistance)) {
                setBit(mask, extraBase + k);
                band.kind = Band::Main;
                band.step = k;
                return band;
            }
        }
        const int32_t extras = s.ucExtraCount < RSX_MAX_EXTRA ? s.ucExtraCount : RSX_MAX_EXTRA;
        for (int32_t w = 0; w < extras; ++w) {
            const tagVMSOUEXTRA &x = s.astExtra[w];
            // Both ends of the window count as inside, and a speed equal to usSpeed is enough.
            if (speed < x.usSpeed || d < x.usLow || d > x.usHigh) continue;
            if (bitClear(mask, extraBase + k)) {
                setBit(mask, extraBase + k);
                band.kind = Band::Extra;
                band.step = k;
                return band;
            }
            // All windows of a step share one bit, so once a matching window finds it spent, the
            // step's other windows cannot speak either.
            break;
        }
    }
    return band;
}

namespace {

// The distance travelled since the previous maneuver (since the route start
// without one) with the maneuver at the end of road `announced` d metres ahead.
int32_t travelledBefore(tagGUIDEROUTE *r, const tagGUIDEROADEX *a, int32_t announced, int32_t d)
{
    // With the previous maneuver at 1200, this one at 5200 and d = 3000, the car has travelled
    // 1000. The result can be zero or negative, which the callers store as 1.
    const int32_t end = navi::rsou::roadEnd(r, announced);
    const int32_t prevEnd = a->nPrevManeuver >= 0 ? navi::rsou::roadEnd(r, a->nPrevManeuver) : 0;
    return end - prevEnd - d;
}

}  // namespace

int32_t spokenOf(const Band &band, const tagVMSOUSTEP &step, int32_t d)
{
    return spokenDistance(d, band.kind == Band::Extra ? static_cast<int32_t>(step.usDistance) : 0);
}

void spendAnnounced(tagGUIDEROUTE *r, int32_t announced, int32_t d)
{
    if (g_pstGuideState == nullptr || g_pstGuideSouConfig == nullptr) return;
    const tagGUIDEROADEX *a = navi::rsou::entryOf(r, announced);
    if (a == nullptr || a->pstRoad == nullptr || a->usActionID >= g_pstGuideSouConfig->usActionCount) return;
    const tagGUIDEROAD *road = a->pstRoad;
    int32_t mainBit = -1, extraBase = -1;
    tagVMSOUSTEP *steps = nullptr;
    int32_t count = 0;
    const int32_t type = RouteSouEx_GetActionSouType(a->usActionID);
    switch (type) {
    case RSX_ACTION_TURN: {
        mainBit = kTurnMainBit;
        extraBase = kTurnExtraBase;
        int32_t n = -1;
        count = turnSteps(r, a, &steps, &n);
        break;
    }
    case RSX_ACTION_WAYPOINT:
    case RSX_ACTION_DESTINATION:
        mainBit = kJourneyMainBit;
        extraBase = kJourneyExtraBase;
        // The second road is passed as zeros because the look-up compares it for turn rules only;
        // these rules match on the class and kind of the road before the maneuver.
        count = RouteSouEx_FindRoadSouProp(road->ucClass, road->ucKind, 0, 0, static_cast<uint8_t>(type), 0, &steps);
        break;
    case RSX_ACTION_TOLL:
        mainBit = kTollMainBit;
        extraBase = kTollExtraBase;
        count = RouteSouEx_FindRoadSouProp(road->ucClass, road->ucKind, 0, 0, static_cast<uint8_t>(type), 0, &steps);
        break;
    default: return;
    }
    // The marks below are written after this call, so nothing it does to the progress record can
    // undo them.
    navi::rsou::adoptManeuver(a, d);
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    setBit(&p.unManeuverMask, mainBit);
    // Out here the composer's next words would be the follow-the-road prompt. Recording the
    // distance travelled makes followRoad wait a full nRepeat before it speaks.
    if (d >= bandLimit()) {
        const int32_t travelled = travelledBefore(r, a, announced, d);
        p.nFollowDis = travelled > 0 ? travelled : 1;
        return;
    }
    // The step whose band holds d: its extra windows would say it again.
    for (int32_t k = 0; k < count && steps != nullptr; ++k) {
        // Picks the step as bandRule does. Steps nearer to the maneuver keep their bits, so their
        // extra windows can still speak later.
        if (d < steps[k].usDistance) continue;
        setBit(&p.unManeuverMask, extraBase + k);
        break;
    }
}

int32_t followRoad(tagGUIDEROUTE *r, int32_t announced, int32_t d, uint32_t *mask, int32_t mainBit, tagRSXTEXT *out)
{
    if (mask == nullptr || out == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    const tagGUIDEROADEX *a = navi::rsou::entryOf(r, announced);
    if (a == nullptr || a->pstRoad == nullptr) return GUIDE_FAIL;
    // Spent even if no prompt follows. Once the car is inside the band limit, bandRule finds the
    // bit set and offers this maneuver extra windows only.
    if (bitClear(mask, mainBit)) setBit(mask, mainBit);
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t travelled = travelledBefore(r, a, announced, d);
    const tagVMSOUREPDIS *entry = repeatEntry();
    const int32_t repeat = entry != nullptr ? entry->nRepeat : 0;
    // With nFollowDis 1000 and nRepeat 2000, a car at 2500 stays silent and one at 3000 is told
    // again.
    if (p.nFollowDis != 0 && travelled - p.nFollowDis < repeat) return GUIDE_FAIL;

    GCHAR km[RSX_TEXT_UNITS];
    if (RouteSouEx_KilometreText(d, kernelWord(GUIDE_TEXT_KILOMETRES), km, RSX_TEXT_UNITS) <= 0) return GUIDE_FAIL;
    // Built in a local record, so a failed append leaves out and nFollowDis untouched and a later
    // call can try again.
    tagRSXTEXT t = {};
    const GCHAR *lead = followLead();
    if (RouteSouEx_AppendText(&t, lead, 1) != GUIDE_OK || RouteSouEx_AppendText(&t, km, 1) != GUIDE_OK)
        return GUIDE_FAIL;
    // A follow distance of 0 means "none yet": a car standing where the
    // maneuver's stretch begins keeps it from being spoken on every tick.
    p.nFollowDis = travelled > 0 ? travelled : 1;
    *out = t;
    return GUIDE_OK;
}

const tagVMSOUREPDIS *repeatEntry()
{
    const tagVMSOUCONFIG *c = g_pstGuideSouConfig;
    if (c == nullptr || c->pstRepDis == nullptr || g_pstGuideState == nullptr) return nullptr;
    const int32_t i = g_pstGuideState->stProgress.sRepeatIndex;
    if (i < 0 || i >= c->usRepDisCount) return nullptr;
    // Points into the configuration block, which RouteSouEx_FreeSoundCfig frees; do not keep it
    // across a reload.
    return &c->pstRepDis[i];
}

int32_t bandLimit()
{
    const tagVMSOUREPDIS *e = repeatEntry();
    // Without an entry the limit is out of reach of real distances, so the steps alone decide.
    return e != nullptr ? e->nBandLimit : INT32_MAX;
}

int32_t bandSpeed(uint8_t roadClass)
{
    // At speed 0 bandRule accepts only extra windows whose usSpeed is 0.
    if (g_pstGuideState == nullptr) return 0;
    return g_pstGuideState->astSpeed[navi::roadcodes::guidanceSpeedEntry(roadClass)].nAvg;
}

int32_t language() { return g_pstGuideParam != nullptr && g_pstGuideParam->ucLanguage == 1 ? 1 : 0; }

namespace {

const GCHAR *nonEmpty(const GCHAR *s) { return s != nullptr && s[0] != 0 ? s : nullptr; }

// The text index of the current language, -1 when the configuration has no such text.
int32_t textIndex(const tagVMSOUCONFIG *c)
{
    const int32_t l = language();
    // There is no fallback to another language: with a single language loaded, English (index 1)
    // gives -1 and the callers return null.
    return l < c->nLanguageCount && l < RSX_LANGUAGES ? l : -1;
}

}  // namespace

const GCHAR *phrase(uint32_t index)
{
    const tagVMSOUCONFIG *c = g_pstGuideSouConfig;
    if (c == nullptr || c->pstPhrases == nullptr || index >= c->usPhraseCount) return nullptr;
    const int32_t l = textIndex(c);
    return l < 0 ? nullptr : nonEmpty(c->pstPhrases[index].apszText[l]);
}

const GCHAR *actionWord(uint32_t action)
{
    const tagVMSOUCONFIG *c = g_pstGuideSouConfig;
    if (c == nullptr || c->pstActions == nullptr || action >= c->usActionCount) return nullptr;
    const int32_t l = textIndex(c);
    return l < 0 ? nullptr : nonEmpty(c->pstActions[action].apszWord[l]);
}

const GCHAR *kernelWord(int32_t slot)
{
    // Unlike phrase and actionWord, this does not turn an empty text into null.
    if (g_pstGuideDataEx == nullptr || slot < 0 || slot >= GUIDE_TEXT_SLOTS) return nullptr;
    return g_pstGuideDataEx->aszText[slot];
}

void fillRecord(tagVMPROMPTREC *rec, int32_t level, int32_t distance, int32_t code, GCHAR *cur, GCHAR *next)
{
    if (rec == nullptr) return;
    rec->nLevel = level;
    rec->nDistance = distance;
    rec->nCode = code;
    rec->nWord3 = 0;
    rec->nWord4 = 0;
    // Only the pointers are stored, so both name buffers must live as long as the record is read.
    rec->pszCurName = cur;
    rec->pszNextName = next;
}

const GCHAR *followLead() { return language() == 1 ? kFollowEn.data() : kFollowZh.data(); }

bool appendCrossingText(tagRSXTEXT *t, int32_t c)
{
    if (t == nullptr || c < kFirstOrdinal) return false;
    if (language() == 1) {
        if (c > kLastOrdinal) return false;
        GCHAR ordinal[16] = {};
        const char16_t *w = kOrdinals[c - kFirstOrdinal];
        for (int32_t i = 0; w[i] != 0 && i < 15; ++i) ordinal[i] = static_cast<GCHAR>(w[i]);
        // The chain stops at the first append that fails, and earlier pieces may already stand in
        // t; after false the caller should not use the text.
        return RouteSouEx_AppendText(t, kCrossEnLead.data(), 1) == GUIDE_OK &&
               RouteSouEx_AppendText(t, ordinal, 1) == GUIDE_OK &&
               RouteSouEx_AppendText(t, kCrossEnTail.data(), 1) == GUIDE_OK;
    }
    GCHAR digits[12] = {};
    char ascii[12] = {};
    int32_t n = 0;
    // Digits come out lowest first and are reversed below: 12 is collected as 2, 1 and written as
    // 1, 2. An int32_t has at most ten digits, so the terminating zero stays.
    for (int32_t v = c; v > 0 && n < 11; v /= 10) ascii[n++] = static_cast<char>('0' + v % 10);
    for (int32_t i = 0; i < n; ++i) digits[i] = static_cast<GCHAR>(ascii[n - 1 - i]);
    return RouteSouEx_AppendText(t, kCrossZhLead.data(), 1) == GUIDE_OK &&
           RouteSouEx_AppendText(t, digits, 1) == GUIDE_OK &&
           RouteSouEx_AppendText(t, kCrossZhTail.data(), 1) == GUIDE_OK;
}

}  // namespace navi::rsx
