// Road names, sign texts and crossing counts of a turn prompt, and the
// prompt on demand, which speaks the same texts.
//
// The road-name text of a turn tells the driver where the turn leads: the
// sign of the maneuver road when it has one, else "go toward" the first
// named road ahead, "at" the road turned into, or "entering" a service area,
// chosen by the classes and kinds of the maneuver road M and of the first
// road N after it that is not a connector. Names come from the route's name
// arena; they are map data, so they lose their markup brackets before they
// are joined with the kernel's words, and the texts made here are plain.
//
// The crossing count tells how many crossings lie between the car and the
// turn (M's end included) by the crossing flag byte of the road records;
// with two or more the turn is spoken as "at the n-th crossing" instead of
// a distance.
//
// Every text is composed bounded into the 200 units of a prompt text (out
// text buffers handed to these functions hold that many units).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsou_decode.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "Engine/guide/prompt/spoken_distance.h"

namespace {

namespace rc = navi::roadcodes;
namespace rsou = navi::rsou;
namespace rsx = navi::rsx;

using navi::rsx::gtext;

constexpr auto kServiceAreaEn = gtext(u"service area");
constexpr auto kServiceAreaZh = gtext(u"服务区");
constexpr auto kSignJoin = gtext(u"#");
constexpr auto kToll = gtext(u"收费站");
// Between the distance and the action of an English prompt on demand: the
// kernel's words alone would run them together ("in 300 metersturn left").
constexpr auto kEnglishPause = gtext(u", ");

constexpr int32_t kUnits = RSX_TEXT_UNITS;
constexpr int32_t kMaxClass = 11;               // classes of the rules: 1 to 11
constexpr int32_t kMaxKind = 19;                // kinds of the rules: 1 to 19
// Nearest counted crossing: it must lie farther than this from the car.
constexpr int32_t kCrossRoomMajor = 50;         // ordinary roads of class 1 or 2
constexpr int32_t kCrossRoomOther = 30;
// Field 5 of a maneuver code: which crossing bit counts.
constexpr uint8_t kField5CrossTurnBelow = 7;    // 1-6: GUIDE_RD_CROSS_TURN
constexpr uint8_t kField5CrossOtherFirst = 9;   // 9-14: GUIDE_RD_CROSS_OTHER
constexpr uint8_t kField5CrossOtherLast = 14;
// Prompt on demand: crossings are counted up to this distance (all roads)
// and below the second one on roads other than ordinary class 1-2 roads.
constexpr int32_t kManualCrossMajor = 570;
constexpr int32_t kManualCrossOther = 161;
// Prompt on demand: distance patterns up to here; farther only the action.
constexpr int32_t kManualDistanceBelow = 5000;

bool majorRoad(const tagGUIDEROAD *m)
{
    return (m->ucClass == rc::kClassMotorway || m->ucClass == rc::kClassJunctionInner) && m->ucKind == rc::kKindRoad;
}
bool classOneTwo(uint8_t c) { return c == rc::kClassMotorway || c == rc::kClassJunctionInner; }
bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool sameText(const GCHAR *a, const GCHAR *b)
{
    int32_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != b[i]) return false;
    return a[i] == b[i];
}

bool containsText(const GCHAR *hay, const GCHAR *needle)
{
    const int32_t n = Gstrlen(needle);
    if (n == 0) return true;
    for (int32_t i = 0; hay[i] != 0; ++i) {
        int32_t k = 0;
        while (k < n && hay[i + k] == needle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

constexpr GCHAR kEmpty[1] = {0};
const GCHAR *orEmpty(const GCHAR *s) { return s != nullptr ? s : kEmpty; }

// The road name of road i in the route's name arena; empty when it has none.
const GCHAR *roadName(tagGUIDEROUTE *r, int32_t i)
{
    const tagGUIDEROADEX *e = rsou::entryOf(r, i);
    if (e == nullptr) return kEmpty;
    return orEmpty(guidedata_GetRoadNamePt(r, e->nNameIndex));
}

// A map text into t: markup removed, cut at a character boundary when it
// does not fit.
void appendMapText(tagRSXTEXT *t, const GCHAR *s)
{
    GCHAR plain[kUnits];
    RouteSouEx_StripMarkup(orEmpty(s), plain, kUnits);
    RouteSouEx_AppendText(t, plain, 0);
}

// An authored word into t (null: nothing).
void appendWord(tagRSXTEXT *t, const GCHAR *s)
{
    if (s != nullptr) RouteSouEx_AppendText(t, s, 0);
}

// The direction word after a name: in every language but English.
const GCHAR *directionWord() { return rsx::language() == 1 ? nullptr : rsx::kernelWord(GUIDE_TEXT_DIRECTION); }

// Copies t into out (kUnits units); 0.
int32_t deliver(const tagRSXTEXT &t, GCHAR *out)
{
    std::memcpy(out, t.szText, sizeof(GCHAR) * static_cast<std::size_t>(t.nLength + 1));
    return GUIDE_OK;
}

int32_t fail(GCHAR *out)
{
    if (out != nullptr) out[0] = 0;
    return GUIDE_FAIL;
}

// "go toward" + name + direction word.
int32_t towardText(const GCHAR *name, GCHAR *out)
{
    tagRSXTEXT t = {};
    appendWord(&t, rsx::kernelWord(GUIDE_TEXT_TOWARD));
    appendMapText(&t, name);
    appendWord(&t, directionWord());
    return deliver(t, out);
}

// word ("at", "entering") + name.
int32_t wordAndName(int32_t slot, const GCHAR *name, bool mapText, GCHAR *out)
{
    tagRSXTEXT t = {};
    appendWord(&t, rsx::kernelWord(slot));
    if (mapText)
        appendMapText(&t, name);
    else
        appendWord(&t, name);
    return deliver(t, out);
}

bool kindIn(uint8_t kind, std::initializer_list<uint8_t> kinds)
{
    for (uint8_t k : kinds)
        if (kind == k) return true;
    return false;
}

// From road n on, the first road whose kind is one of kinds and whose name is
// neither empty nor M's; -1 none.
int32_t firstNamedRoad(tagGUIDEROUTE *r, int32_t n, const GCHAR *mName, std::initializer_list<uint8_t> kinds)
{
    for (int32_t i = n; i >= 0 && i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = rsou::roadOf(r, i);
        if (road == nullptr || !kindIn(road->ucKind, kinds)) continue;
        const GCHAR *name = roadName(r, i);
        if (name[0] != 0 && !sameText(name, mName)) return i;
    }
    return -1;
}

// What the rules ask for: the sign text when M has a sign name, else the
// fallback.
enum class Else { None, TowardMain, TowardHighway };

struct NameJob {
    tagGUIDEROUTE *r;
    int32_t m;
    int32_t n;
    const GCHAR *mName;
    bool hasSign;
    GCHAR *out;
};

int32_t signOr(const NameJob &j, Else fallback)
{
    if (j.hasSign) return RouteSouEx_GetSignPostSou(j.r, j.m, j.out) == GUIDE_OK ? GUIDE_OK : fail(j.out);
    int32_t road = -1;
    if (fallback == Else::TowardMain) road = firstNamedRoad(j.r, j.n, j.mName, {1, 7, 15});
    if (fallback == Else::TowardHighway) road = firstNamedRoad(j.r, j.n, j.mName, {1, 15});
    if (road < 0) return fail(j.out);
    return towardText(roadName(j.r, road), j.out);
}

// "at" road i's name when road i is of kind 1, 7 or 15 and named other than M.
int32_t atRoad(const NameJob &j, int32_t i)
{
    const tagGUIDEROAD *road = rsou::roadOf(j.r, i);
    if (road == nullptr || !kindIn(road->ucKind, {1, 7, 15})) return fail(j.out);
    const GCHAR *name = roadName(j.r, i);
    if (name[0] == 0 || sameText(name, j.mName)) return fail(j.out);
    return wordAndName(GUIDE_TEXT_AT, name, true, j.out);
}

// M of class 1 or 2 and kind 1: the highway rules.
int32_t highwayName(const NameJob &j, const tagGUIDEROAD *n)
{
    const uint8_t k = n->ucKind;
    if (kindIn(k, {1, 4, 7}) || inRange(k, 10, 16)) return signOr(j, Else::None);
    if (kindIn(k, {3, 6, 8}) || inRange(k, 17, 19)) return signOr(j, Else::TowardMain);
    if (k == 9) return signOr(j, Else::TowardHighway);
    if (k == rc::kKindServiceArea) {
        const GCHAR *name = roadName(j.r, j.n);
        if (name[0] != 0 && !sameText(name, j.mName)) return wordAndName(GUIDE_TEXT_ENTERING, name, true, j.out);
        const GCHAR *area = rsx::language() == 1 ? kServiceAreaEn.data() : kServiceAreaZh.data();
        return wordAndName(GUIDE_TEXT_ENTERING, area, false, j.out);
    }
    return fail(j.out);
}

// Every other M of the rules: by N's kind and the placeholder.
int32_t otherName(const NameJob &j, const tagGUIDEROAD *n, int32_t placeholder)
{
    const uint8_t k = n->ucKind;
    const bool sign = placeholder == 1;
    if (kindIn(k, {1, 7, 15})) return sign ? signOr(j, Else::TowardMain) : atRoad(j, j.n);
    if (kindIn(k, {3, 6, 8, 17, 18, 19})) return signOr(j, Else::TowardMain);
    if (k == rc::kKindRoundabout) {
        if (sign) return signOr(j, Else::TowardMain);
        for (int32_t i = j.n; i < j.r->nRoadCount; ++i) {
            const tagGUIDEROAD *road = rsou::roadOf(j.r, i);
            if (road == nullptr) return fail(j.out);
            if ((road->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) == 0) return atRoad(j, i);
        }
        return fail(j.out);
    }
    if (kindIn(k, {5, 10})) return signOr(j, Else::None);
    if (k == 9) return signOr(j, Else::TowardHighway);
    if (kindIn(k, {11, 12, 13, 14, 16})) {
        if (sign) return signOr(j, Else::TowardMain);
        return j.n + 1 < j.r->nRoadCount ? atRoad(j, j.n + 1) : fail(j.out);
    }
    return fail(j.out);
}


// The first road after m whose kind is not a connector; -1 none.
int32_t nextNonConnector(tagGUIDEROUTE *r, int32_t m)
{
    for (int32_t i = m + 1; i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = rsou::roadOf(r, i);
        if (road != nullptr && road->ucKind != rc::kKindConnector) return i;
    }
    return -1;
}

}  // namespace

int32_t RouteSouEx_GetSignPostSou(tagGUIDEROUTE *r, int32_t road, GCHAR *text)
{
    if (text == nullptr) return GUIDE_FAIL;
    text[0] = 0;
    const tagGUIDEROAD *rd = rsou::roadOf(r, road);
    if (rd == nullptr || rd->pstGuide == nullptr || rd->pstGuide->pstItems == nullptr) return GUIDE_FAIL;
    // The names of the road's signposts are read into the arena first (once).
    tagGUIDEITEM *items = nullptr;
    GuidePro_GetRouteSingleSpName(r, road, &items);
    const tagGUIDEBLOCK *blk = rd->pstGuide;
    const tagGUIDEITEM *item = nullptr;
    for (int32_t s = 0; s < blk->ucItemCount && item == nullptr; ++s)
        if (blk->pstItems[s].ucFlag == GUIDE_ITEM_KIND_MANEUVER) item = &blk->pstItems[s];
    if (item == nullptr || item->pstEntries == nullptr) return GUIDE_FAIL;
    const GCHAR *names[2] = {nullptr, nullptr};
    int32_t found = 0;
    for (int32_t k = 0; k < item->ucEntryCount && found < 2; ++k) {
        const tagGUIDEENTRY &ni = item->pstEntries[k];
        const int32_t packed = static_cast<int32_t>(ni.unSpare);
        if (packed < 0 || ni.unValue == GUIDE_NAME_ITEM_EXIT_NUMBER) continue;
        const GCHAR *name = guidedata_GetSpNamePt(r, packed);
        if (name == nullptr || name[0] == 0) continue;
        names[found++] = name;
    }
    if (found == 0) return GUIDE_FAIL;
    tagRSXTEXT t = {};
    appendWord(&t, rsx::kernelWord(GUIDE_TEXT_TOWARD));
    appendMapText(&t, names[0]);
    if (found == 2) {
        appendWord(&t, kSignJoin.data());
        appendMapText(&t, names[1]);
    }
    appendWord(&t, directionWord());
    return deliver(t, text);
}

int32_t RouteSouEx_GetNorTurnSoundExt(tagGUIDEROUTE *r, int32_t m, int32_t n, GCHAR *text, int32_t *placeholder)
{
    if (text == nullptr) return GUIDE_FAIL;
    text[0] = 0;
    const tagGUIDEROAD *mr = rsou::roadOf(r, m);
    // M missing or the last road: nothing to lead to.
    if (mr == nullptr || m >= r->nRoadCount - 1) return GUIDE_FAIL;
    const tagGUIDEROAD *nr = rsou::roadOf(r, n);
    if (nr == nullptr || n <= m) return GUIDE_FAIL;
    const uint8_t mc = mr->ucClass;
    const uint8_t mk = mr->ucKind;
    const bool highway = classOneTwo(mc) && mk == rc::kKindRoad;
    const bool other = (classOneTwo(mc) && inRange(mk, 3, kMaxKind)) ||
                       (inRange(mc, 3, kMaxClass) && (mk == rc::kKindRoad || inRange(mk, 3, kMaxKind)));
    if (!highway && !other) return GUIDE_FAIL;
    if (!inRange(nr->ucClass, 1, kMaxClass)) return GUIDE_FAIL;

    // M has a sign name when its signposts, once read, are there.
    tagGUIDEITEM *items = nullptr;
    GuidePro_GetRouteSingleSpName(r, m, &items);
    const tagGUIDEROADEX *me = rsou::entryOf(r, m);
    const bool hasSign = (me->ucEntryMarks & GUIDE_ENTRY_HAS_SIGNPOSTS) != 0;
    const NameJob job{r, m, n, roadName(r, m), hasSign, text};
    if (highway) return highwayName(job, nr);
    const int32_t ph = placeholder != nullptr ? *placeholder : 1;
    return otherName(job, nr, ph);
}

int32_t RouteSouEx_GetStatiRoadCrossNum(tagGUIDEROUTE *r, int32_t m, int32_t limit, int32_t check, int32_t *count)
{
    if (count != nullptr) *count = 0;
    const tagGUIDEROAD *mr = rsou::roadOf(r, m);
    if (mr == nullptr || count == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t car = p.nRoad;
    // Only crossings between the car and a maneuver still ahead.
    if (car < 0 || car > m || rsou::roadOf(r, car) == nullptr) return GUIDE_FAIL;
    tagVMMANEUVERREC rec = {};
    RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(mr->nMarker), &rec);
    const uint8_t t = rec.aucField[5];
    uint8_t bit = 0;
    if (t < kField5CrossTurnBelow) bit = GUIDE_RD_CROSS_TURN;
    if (t >= kField5CrossOtherFirst && t <= kField5CrossOtherLast) bit = GUIDE_RD_CROSS_OTHER;

    int32_t c = 0;
    int32_t nearest = -1;
    int64_t sum = 0;
    for (int32_t i = m; i >= car; --i) {
        const tagGUIDEROAD *road = rsou::roadOf(r, i);
        if (road == nullptr) break;
        if (bit != 0 && (road->ucReserved & bit) != 0) {
            ++c;
            nearest = i;
        }
        int32_t length = road->usLength;
        if (i == car) {
            const int32_t ahead = rsou::roadEnd(r, car) - p.nCarDis;
            length = ahead > 0 ? ahead : 0;
        }
        sum += length;
        if (sum > limit) break;
    }
    *count = c;
    if (c <= 1) return GUIDE_FAIL;
    if (check != 0) {
        const int32_t room = majorRoad(mr) ? kCrossRoomMajor : kCrossRoomOther;
        if (rsou::roadEnd(r, nearest) - p.nCarDis <= room) {
            *count = 0;
            return GUIDE_FAIL;
        }
    }
    return GUIDE_OK;
}

int32_t RouteSouEx_GetManualSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (text == nullptr || info == nullptr) return GUIDE_FAIL;
    text[0] = 0;
    const int32_t d = info->nToManeuver;
    rsx::fillRecord(rec, 0, d, info->nCode, info->pszCurName, info->pszNextName);
    const tagVMSOUCONFIG *c = g_pstGuideSouConfig;
    r = rsou::routeOrGuided(r);
    const int32_t m = info->nRoad;
    const tagGUIDEROADEX *me = rsou::entryOf(r, m);
    if (c == nullptr || me == nullptr || me->usActionID >= c->usActionCount) return GUIDE_FAIL;
    const tagGUIDEROAD *mr = me->pstRoad;
    const int32_t type = RouteSouEx_GetActionSouType(me->usActionID);
    const bool english = rsx::language() == 1;

    // The name text: a toll gate's name, or where a turn leads (not in English).
    GCHAR name[kUnits] = {0};
    if (type == RSX_ACTION_TOLL) {
        GCHAR special[kUnits] = {0};
        if (guidedata_GetRoadSpName(r, m, special, kUnits) > 0 && containsText(special, kToll.data()))
            RouteSouEx_StripMarkup(special, name, kUnits);
        else
            std::memcpy(name, kToll.data(), sizeof(GCHAR) * kToll.size());
    } else if (type == RSX_ACTION_TURN && !english) {
        const int32_t n = nextNonConnector(r, m);
        int32_t ph = 2;
        if (n >= 0 && RouteSouEx_GetNorTurnSoundExt(r, m, n, name, &ph) != GUIDE_OK) name[0] = 0;
    }

    // The crossing text of a turn close ahead.
    tagRSXTEXT cross = {};
    bool crossing = false;
    if (type == RSX_ACTION_TURN && mr != nullptr && d <= kManualCrossMajor) {
        const bool ask = majorRoad(mr) || (d < kManualCrossOther && (inRange(mr->ucClass, 3, kMaxClass) ||
                                                                      classOneTwo(mr->ucClass)));
        int32_t crossings = 0;
        if (ask && RouteSouEx_GetStatiRoadCrossNum(r, m, d, d, &crossings) == GUIDE_OK)
            crossing = rsx::appendCrossingText(&cross, crossings);
    }

    // The action, with the U-turn wording of M's side (no record: the side bit counts as set).
    const GCHAR *word = rsx::actionWord(me->usActionID);
    if (word == nullptr) return GUIDE_FAIL;
    GCHAR action[kUnits] = {0};
    {
        tagRSXTEXT a = {};
        if (RouteSouEx_AppendText(&a, word, 1) != GUIDE_OK) return GUIDE_FAIL;
        std::memcpy(action, a.szText, sizeof(GCHAR) * static_cast<std::size_t>(a.nLength + 1));
    }
    const int32_t side = mr == nullptr || (mr->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0 ? 1 : 0;
    RouteSouEx_UTurnWording(action, side);

    tagRSXTEXT out = {};
    if (crossing) {
        tagRSXFILL fill = {};
        fill.apszText[RSX_PH_ACTION] = action;
        fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
        if (RouteSouEx_ExpandPhrase(cross.szText, &fill, &out) != GUIDE_OK) return GUIDE_FAIL;
        if (!english) appendMapText(&out, name);
        return out.nLength > 0 ? deliver(out, text) : GUIDE_FAIL;
    }

    const GCHAR *in = rsx::kernelWord(GUIDE_TEXT_DISTANCE_PREFIX);
    if (d < rsx::bandLimit()) {
        GCHAR distance[kUnits] = {0};
        const bool near = d >= 1 && d < kManualDistanceBelow;
        // The distance as the driver hears it true (rounded to the wording's unit).
        if (near && RouteSouEx_DistanceText(rsx::spokenDistance(d, 0), rsx::kernelWord(GUIDE_TEXT_KILOMETRES),
                                            rsx::kernelWord(GUIDE_TEXT_METRES), distance, kUnits) > 0) {
            appendWord(&out, in);
            appendWord(&out, distance);
            if (english) appendWord(&out, kEnglishPause.data());
            appendWord(&out, action);
            appendMapText(&out, name);
        } else {
            if (!english) appendWord(&out, in);
            appendWord(&out, action);
        }
    } else {
        GCHAR km[kUnits] = {0};
        if (RouteSouEx_KilometreText(d, rsx::kernelWord(GUIDE_TEXT_KILOMETRES), km, kUnits) <= 0) return GUIDE_FAIL;
        appendWord(&out, rsx::followLead());
        appendWord(&out, km);
    }
    return out.nLength > 0 ? deliver(out, text) : GUIDE_FAIL;
}
