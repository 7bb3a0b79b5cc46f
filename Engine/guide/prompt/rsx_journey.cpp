// Prompts that belong to the journey rather than to a turn: the start prompt
// (with a U-turn request when the car faces the wrong way), the prompts
// approaching a way point or the destination, the arrival prompt of a way
// point, the destination prompt and the start prompt of a simulated drive;
// and the small geometry and way-point helpers they use.
//
// Positions of a journey point: the route keeps two, the point where the
// route reaches it (its projection on the road) and the point's own place.
// Way points store the place first and the projection second; the
// destination stores them the other way round (guide_route.h). The side
// of a place is the direction of the route's segment that reaches it minus
// the direction from the arrival point to the place, so a place to the
// right of the road gives an angle between 0 and 180 degrees.
//
// Directions are degrees counter-clockwise from east with x scaled by the
// cosine of the latitude, as the kernel's car heading is.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace {

namespace mc = navi::maneuvercodes;
namespace rsx = navi::rsx;
using navi::rsou::entryOf;
using navi::rsou::roadOf;

// A UTF-16 literal as GCHAR units (GCHAR is a plain 16-bit integer).
template <size_t N>
struct Text {
    GCHAR s[N];
    constexpr Text(const char16_t (&in)[N]) : s{}
    {
        for (size_t i = 0; i < N; ++i) s[i] = static_cast<GCHAR>(in[i]);
    }
};

// Start prompt words.
constexpr Text kStartEn(u"Start guidance");
constexpr Text kStartZh(u"导航开始");
constexpr Text kStartSepEn(u",");
constexpr Text kStartSepZh(u"，");
constexpr Text kUTurnEn(u"Start guidance, please make an U-turn.");
constexpr Text kUTurnZh(u"导航开始，请调头");
constexpr Text kEnterEn(u"Start guidance, please enter the ");
constexpr Text kEnterZh(u"导航开始，请驶入");
constexpr Text kNoNameIndexEn(u"nearest road ");
constexpr Text kNoNameEn(u"nearest road");
constexpr Text kNearestZh(u"最近的引导道路");
constexpr Text kSimStartEn(u"Start guidance");
constexpr Text kSimStartZh(u"模拟导航开始");
// Separators: between the parts of a start prompt, before a follow-on.
constexpr Text kComma(u",");
constexpr Text kColon(u":");
// Arrival words.
constexpr Text kNearby(u"附近");
constexpr Text kCrossing(u"路口");
constexpr GCHAR kDash = u'-';

// A journey point of this category is a road intersection named "A-B".
constexpr int32_t kCategoryIntersection = 190200;
// Action sound ids of the arrival words.
constexpr uint16_t kActionWayArrive = 3;
constexpr uint16_t kActionAtDestination = mc::kActionFinalApproach;
// The heading agrees with the route's first segment when the difference is
// below the first or above the second (degrees, no wrapping).
constexpr double kAgreeBelow = 130.0;
constexpr double kAgreeAbove = 230.0;
// The destination prompt: not on the first ticks of a route, and only when
// the destination is the next maneuver (the remaining length exceeds the
// distance to the maneuver by less than this).
constexpr int32_t kDestinationTicks = 10;
constexpr int32_t kDestinationSlack = 21;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kWordUnits = 64;                       // a wording or a side text
constexpr int32_t kNameUnits = GUIDE_NAME_UNITS + 4;    // a journey-point name with its suffix

bool english() { return rsx::language() == 1; }

// Direction of the line from (x1, y1) to (x2, y2); false for a line of no length.
bool directionOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double *deg)
{
    const double lat = (static_cast<double>(y1) + static_cast<double>(y2)) / 2.0 * 1e-6 * kPi / 180.0;
    const double dx = (static_cast<double>(x2) - static_cast<double>(x1)) * std::cos(lat);
    const double dy = static_cast<double>(y2) - static_cast<double>(y1);
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0)) return false;
    double c = dx / len;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    const double a = std::acos(c) * 180.0 / kPi;
    *deg = dy > 0.0 ? a : 360.0 - a;
    return true;
}

// The last segment of road i (the route reaching its end); false without one.
bool lastSegment(const tagGUIDEROUTE *r, int32_t i, tagGPOINT *a, tagGPOINT *b)
{
    const tagGUIDEROAD *road = roadOf(r, i);
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return false;
    *a = road->pstPoints[road->usPointCount - 2];
    *b = road->pstPoints[road->usPointCount - 1];
    return true;
}

bool onMapRoad(const tagVMCARLOC &car)
{
    const tagGVAEOBJECTID &id = car.stRoadID;
    return id.u8LayerID != 0 || id.u16AdareaID != 0 || id.unMeshID != 0 || id.unObjectID != 0;
}

// Journey points that exist in the route record: the count, at most the
// record's slots, 0 without journey records.
int32_t journeyCount(const tagGUIDEROUTE *r)
{
    if (r->pstJourney == nullptr || r->nPointCount <= 0) return 0;
    return r->nPointCount < GUIDE_ROUTE_POINTS ? r->nPointCount : GUIDE_ROUTE_POINTS;
}

// The first way point (1 to count - 2) that the route reaches at or after
// road `from`; -1 none.
int32_t nextWayPoint(const tagGUIDEROUTE *r, int32_t from)
{
    const int32_t count = journeyCount(r);
    for (int32_t k = 1; k <= count - 2; ++k)
        if (r->anRoadIndex[k] >= 0 && r->anRoadIndex[k] >= from) return k;
    return -1;
}

// The spoken name of journey point k: an intersection "A-B" is spoken as
// "AB" and the intersection word.
void journeyName(const tagGUIDEROUTE *r, int32_t k, GCHAR *out)
{
    const tagVMPOI &poi = r->pstJourney[k].stPoi;
    int32_t n = Gstrnlen(poi.szName, GUIDE_NAME_UNITS);
    std::memcpy(out, poi.szName, sizeof(GCHAR) * static_cast<size_t>(n));
    out[n] = 0;
    // A point given without a name (stored with the no-name phrase) is not
    // named aloud.
    const GCHAR *noName = GSTR_GetString(GSTR_NO_NAME);
    if (noName != nullptr && noName[0] != 0 && Gstrcmp(out, noName) == 0) {
        out[0] = 0;
        return;
    }
    if (poi.lCategory != kCategoryIntersection || n == 0) return;
    GCHAR *dash = Gstrchr(out, kDash);
    if (dash == nullptr) return;
    std::memmove(dash, dash + 1, sizeof(GCHAR) * static_cast<size_t>(out + n - dash));
    Gstrlcat(out, kCrossing.s, kNameUnits);
}

// The arrival point (on the road) and the place of journey point k.
void positionsOf(const tagGUIDEROUTE *r, int32_t k, bool destination, tagGPOINT *arrival, tagGPOINT *place)
{
    const tagGUIDEPROJECTION &p = r->astProj[k];
    const tagGPOINT first = {p.nX, p.nY, 0};
    const tagGPOINT second = {p.nProjX, p.nProjY, 0};
    *arrival = destination ? first : second;
    *place = destination ? second : first;
}

// The texts of a journey point's arrival placeholders: its name, the side
// of the place and the place text.
struct Arrival {
    GCHAR name[kNameUnits] = {};
    GCHAR side[kWordUnits] = {};
    GCHAR place[kWordUnits] = {};
    int32_t distance = 0;   // metres between the arrival point and the place
};

// "\P", "[nearby]" and "[dir]" of journey point k reached at the end of road
// `road`: "[nearby]" is spoken from nearbyFrom metres between the arrival
// point and the place on (unless the name says it already), "[dir]" from
// dirFrom on. "[dis]" is removed here; the caller may give it a place text.
void arrivalTexts(const tagGUIDEROUTE *r, int32_t k, int32_t road, bool destination, int32_t nearbyFrom,
                  int32_t dirFrom, Arrival *a, tagRSXFILL *fill)
{
    journeyName(r, k, a->name);
    tagGPOINT arrival, place;
    positionsOf(r, k, destination, &arrival, &place);
    a->distance = Math_CalcDistance(arrival.x, arrival.y, place.x, place.y);
    fill->apszText[RSX_PH_POINT] = a->name;
    fill->aucMode[RSX_PH_POINT] = RSX_FILL_MAPTEXT;

    fill->aucMode[RSX_PH_NEARBY] = RSX_FILL_REMOVE;
    if (a->distance >= nearbyFrom && Gstrstr(a->name, kNearby.s) == nullptr) {
        fill->apszText[RSX_PH_NEARBY] = kNearby.s;
        fill->aucMode[RSX_PH_NEARBY] = RSX_FILL_TEXT;
    }

    fill->aucMode[RSX_PH_DIR] = RSX_FILL_REMOVE;
    tagGPOINT s0, s1;
    double route = 0, toPlace = 0;
    if (a->distance >= dirFrom && lastSegment(r, road, &s0, &s1) &&
        directionOf(s0.x, s0.y, s1.x, s1.y, &route) && directionOf(arrival.x, arrival.y, place.x, place.y, &toPlace) &&
        RouteSouEx_SideText(route - toPlace, rsx::language(), a->side, kWordUnits) > 0) {
        fill->apszText[RSX_PH_DIR] = a->side;
        fill->aucMode[RSX_PH_DIR] = RSX_FILL_TEXT;
    }
    fill->aucMode[RSX_PH_DIS] = RSX_FILL_REMOVE;
}

// "[dis]" with the place text of metres.
void placeFill(int32_t metres, Arrival *a, tagRSXFILL *fill)
{
    if (RouteSouEx_PlaceText(metres, rsx::language(), rsx::kernelWord(GUIDE_TEXT_KILOMETRES),
                             rsx::kernelWord(GUIDE_TEXT_METRES), a->place, kWordUnits) > 0) {
        fill->apszText[RSX_PH_DIS] = a->place;
        fill->aucMode[RSX_PH_DIS] = RSX_FILL_TEXT;
    }
}

// Placeholders a journey composer does not fill are removed, never spoken.
void removeOthers(tagRSXFILL *fill)
{
    for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph)
        if (fill->aucMode[ph] == RSX_FILL_KEEP) fill->aucMode[ph] = RSX_FILL_REMOVE;
}

// "\A" with the action word; false when the phrase needs the word and there is none.
bool actionFill(const GCHAR *phrase, const GCHAR *word, tagRSXFILL *fill)
{
    if (RouteSouEx_FindPlaceholder(phrase, RSX_PH_ACTION) < 0) return true;
    if (word == nullptr) return false;
    fill->apszText[RSX_PH_ACTION] = word;
    fill->aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
    return true;
}

void copyOut(const tagRSXTEXT &t, GCHAR *text)
{
    const int32_t n = t.nLength < GUIDE_PENDING_UNITS - 1 ? t.nLength : GUIDE_PENDING_UNITS - 1;
    std::memcpy(text, t.szText, sizeof(GCHAR) * static_cast<size_t>(n));
    text[n] = 0;
}

// Appends sep and part when part is not empty (no separator at the start).
// cut: as much of the part as fits; otherwise the separator and the part
// go in whole or not at all (a follow-on gives way first).
void appendPart(tagRSXTEXT *t, const GCHAR *sep, const GCHAR *part, bool cut)
{
    if (part == nullptr || part[0] == 0) return;
    // A part that begins with a separator of its own (a follow-on phrase)
    // takes its place: one separator between two parts, never two.
    const bool separate = t->nLength != 0 && RouteSouEx_LeadsWithSeparator(part) == 0;
    if (cut) {
        if (!separate || RouteSouEx_AppendText(t, sep, 1) == GUIDE_OK) RouteSouEx_AppendText(t, part, 0);
        return;
    }
    tagRSXTEXT piece = {};
    if (separate && RouteSouEx_AppendText(&piece, sep, 1) != GUIDE_OK) return;
    if (RouteSouEx_AppendText(&piece, part, 1) == GUIDE_OK) RouteSouEx_AppendText(t, piece.szText, 1);
}

// The follow-on text of the next maneuver at the start: when the step of
// its turn rule whose band holds the distance has the follow-on flag.
void startFollowOn(tagGUIDEROUTE *r, const tagVMNAVIINFO *info, GCHAR *out)
{
    out[0] = 0;
    const tagGUIDEROAD *m = roadOf(r, info->nRoad);
    if (m == nullptr) return;
    tagVMSOUSTEP *steps = nullptr;
    const int32_t n = RouteSouEx_FindRoadSouProp(m->ucClass, m->ucKind, info->ucNextClass, info->ucNextKind,
                                                 RSX_ACTION_TURN, 0, &steps);
    if (steps == nullptr) return;
    const int32_t d = info->nToManeuver;
    int32_t upper = rsx::bandLimit();
    for (int32_t k = 0; k < n; ++k) {
        if (steps[k].usDistance < d && d < upper) {
            if (steps[k].ucFollowOn != 0 && RouteSouEx_GetNextSound(r, info->nRoad, out) != GUIDE_OK) out[0] = 0;
            return;
        }
        upper = steps[k].usDistance;
    }
}

// What a start says of the next maneuver: its prompt on demand into manual
// and, when its band's step has one, the follow-on into follow (both empty:
// nothing). What it says counts as spoken for that step of the maneuver, so
// that the next ticks do not say it again. false when nothing was said.
bool announceNext(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *manual, GCHAR *follow, tagVMPROMPTREC *rec)
{
    manual[0] = 0;
    follow[0] = 0;
    tagVMPROMPTREC mrec = {};
    if (RouteSouEx_GetManualSound(r, info, manual, &mrec) != GUIDE_OK) manual[0] = 0;
    manual[GUIDE_PENDING_UNITS - 1] = 0;
    if (manual[0] == 0) return false;
    if (rec != nullptr) *rec = mrec;
    rsx::spendAnnounced(r, info->nRoad, info->nToManeuver);
    startFollowOn(r, info, follow);
    follow[GUIDE_PENDING_UNITS - 1] = 0;
    return true;
}

// The start prompt into t (empty: none) and the record of the prompt on demand it holds.
void startPrompt(tagGUIDEROUTE *r, tagVMNAVIINFO *info, tagRSXTEXT *t, tagVMPROMPTREC *rec)
{
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const tagVMCARLOC &car = g_pstGuideState->stCar;
    const bool en = english();
    const int32_t mode = p.nStartMode;
    // A car record without a usable heading counts as no car record: a
    // heading that is not a number never asks for a U-turn.
    if (car.bValid == 0 || !std::isfinite(car.fHeading)) {
        if (mode == 0) RouteSouEx_AppendText(t, en ? kStartEn.s : kStartZh.s, 1);
        return;
    }
    if (!onMapRoad(car) && mode == 0) {
        const tagGUIDEROADEX *e = entryOf(r, 0);
        GCHAR name[GUIDE_ROADNAME_UNITS] = {};
        const GCHAR *word = nullptr;
        if (e == nullptr || e->nNameIndex < 0) {
            word = en ? kNoNameIndexEn.s : kNearestZh.s;
        } else {
            guidedata_GetRoadName(e, GUIDEDATA_ROAD_NAME, name, static_cast<int32_t>(sizeof name), 0, 0);
            if (name[0] == 0) word = en ? kNoNameEn.s : kNearestZh.s;
        }
        RouteSouEx_AppendText(t, en ? kEnterEn.s : kEnterZh.s, 1);
        if (word != nullptr) {
            RouteSouEx_AppendText(t, word, 1);
        } else {
            GCHAR plain[GUIDE_ROADNAME_UNITS] = {};
            RouteSouEx_StripMarkup(name, plain, GUIDE_ROADNAME_UNITS);
            RouteSouEx_AppendText(t, plain, 0);
        }
        return;
    }
    // The route's first segment: road 1's when road 0 has no length and is
    // not one of the last two roads.
    int32_t first = 0;
    const tagGUIDEROAD *r0 = roadOf(r, 0);
    if (r0 != nullptr && r0->usLength == 0 && r->nRoadCount > 2) first = 1;
    const tagGUIDEROAD *road = roadOf(r, first);
    bool agrees = false;
    if (road != nullptr && road->pstPoints != nullptr && road->usPointCount >= 2) {
        const tagGPOINT &a = road->pstPoints[0];
        const tagGPOINT &b = road->pstPoints[1];
        agrees = RouteSouEx_isSameAngle(a.x, a.y, b.x, b.y, car.fHeading) == GUIDE_OK;
    }
    if (!agrees) {
        if (mode == 0) RouteSouEx_AppendText(t, en ? kUTurnEn.s : kUTurnZh.s, 1);
        return;
    }
    GCHAR manual[GUIDE_PENDING_UNITS] = {};
    GCHAR follow[GUIDE_PENDING_UNITS] = {};
    announceNext(r, info, manual, follow, rec);
    if (mode == 0) RouteSouEx_AppendText(t, en ? kStartEn.s : kStartZh.s, 1);
    appendPart(t, en ? kStartSepEn.s : kStartSepZh.s, manual, true);
    appendPart(t, kComma.s, follow, false);
}

// The destination prompt, once the destination is close and next; true when composed.
bool destinationPrompt(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (p.nTicks <= kDestinationTicks || cfg == nullptr || p.nArrived != 0) return false;
    if (info->nRemain > cfg->stDestArrive.usDistance) return false;
    if (info->nRemain < info->nToManeuver || info->nRemain - info->nToManeuver >= kDestinationSlack) return false;
    const int32_t count = journeyCount(r);
    if (count < 2) return false;
    const int32_t k = count - 1;
    const int32_t road = r->nRoadCount - 1;
    const tagGUIDEROAD *last = roadOf(r, road);
    if (last == nullptr) return false;
    const GCHAR *phrase = rsx::phrase(cfg->stDestArrive.ucPhrase);
    if (phrase == nullptr) return false;
    tagRSXFILL fill = {};
    if (!actionFill(phrase, cfg->usActionCount > kActionAtDestination ? rsx::actionWord(kActionAtDestination) : nullptr,
                    &fill))
        return false;
    Arrival a;
    arrivalTexts(r, k, road, true, cfg->nArriveDis1, cfg->nArriveDis2, &a, &fill);
    // The place text speaks of the distance between the arrival point and the place.
    if (a.distance >= cfg->nPlaceDis) placeFill(a.distance, &a, &fill);
    removeOthers(&fill);
    tagRSXTEXT t = {};
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &t) != GUIDE_OK || t.nLength == 0) return false;
    copyOut(t, text);
    p.nArrived = 1;
    navi::rsou::closeZoom();
    info->nCode = static_cast<int32_t>(mc::kCodeFinalApproach);
    uint32_t picture = cfg->usActionCount > kActionAtDestination ? RouteSouEx_GetTurnImgID(kActionAtDestination) : 0;
    if ((last->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0) picture |= GUIDE_PICTURE_SIDE_BIT;
    info->unPicture = picture;
    rsx::fillRecord(rec, cfg->stDestArrive.ucLevel, a.distance, static_cast<int32_t>(mc::kCodeFinalApproach), nullptr,
                    r->pstJourney[k].stPoi.szName);
    return true;
}

bool ready() { return g_pstGuideState != nullptr && g_pstGuideParam != nullptr; }

}  // namespace

int32_t RouteSouEx_StartEndSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (r == nullptr || info == nullptr || text == nullptr || rec == nullptr || !ready()) return 0;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    if (p.nStartDone == 0 && info->nToManeuver >= 0) {
        tagRSXTEXT t = {};
        tagVMPROMPTREC out = {};
        // A silent start (start mode below 0, which leaves the restart mark:
        // the simulated drive speaks a start prompt of its own) skips the
        // start prompt; without a configuration nothing is spoken.
        if (p.nStartMode >= 0 && p.nRestart == 0 && g_pstGuideSouConfig != nullptr) startPrompt(r, info, &t, &out);
        if (t.nLength > 0) {
            copyOut(t, text);
            *rec = out;
        }
        p.nStartDone = 1;
        return 1;
    }
    return destinationPrompt(r, info, text, rec) ? 1 : 0;
}

int32_t RouteSouEx_GetWayPointSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t target, int32_t, int32_t,
                                    GCHAR *text, tagVMPROMPTREC *rec)
{
    if (r == nullptr || info == nullptr || text == nullptr || rec == nullptr || !ready()) return GUIDE_FAIL;
    rsx::fillRecord(rec, 0, -1, -1, nullptr, nullptr);
    if (g_pstGuideSouConfig == nullptr) return GUIDE_FAIL;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t count = journeyCount(r);
    int32_t k = -1;
    uint8_t ruleType = 0;
    if (target == 1) {
        if (count < 3) return GUIDE_FAIL;
        k = nextWayPoint(r, p.nRoad);
        ruleType = RSX_ACTION_WAYPOINT;
    } else if (target == 2) {
        if (count < 2) return GUIDE_FAIL;
        k = count - 1;
        ruleType = RSX_ACTION_DESTINATION;
    }
    if (k < 0) return GUIDE_FAIL;
    const int32_t w = r->anRoadIndex[k];
    const tagGUIDEROADEX *e = entryOf(r, w);
    if (e == nullptr || e->pstRoad == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *road = e->pstRoad;
    tagVMSOUSTEP *steps = nullptr;
    const int32_t n = RouteSouEx_FindRoadSouProp(road->ucClass, road->ucKind, 0, 0, ruleType, 0, &steps);
    const int32_t d = info->nToManeuver;
    const rsx::Band band = rsx::bandRule(steps, n, d, &p.unManeuverMask, rsx::kJourneyMainBit, rsx::kJourneyExtraBase,
                                         rsx::bandSpeed(road->ucClass), rsx::bandLimit(), false);
    if (band.kind == rsx::Band::Far) {
        tagRSXTEXT t = {};
        if (rsx::followRoad(r, w, d, &p.unManeuverMask, rsx::kJourneyMainBit, &t) != GUIDE_OK) return GUIDE_FAIL;
        copyOut(t, text);
        rsx::fillRecord(rec, 0, d, road->nMarker, nullptr, nullptr);
        return GUIDE_OK;
    }
    if (band.kind != rsx::Band::Main && band.kind != rsx::Band::Extra) return GUIDE_FAIL;
    const tagVMSOUSTEP &step = steps[band.step];
    const GCHAR *phrase = rsx::phrase(step.ucPhrase);
    if (phrase == nullptr) return GUIDE_FAIL;
    const int32_t spoken = rsx::spokenOf(band, step, d);
    tagRSXFILL fill = {};
    GCHAR dist[kWordUnits] = {};
    if (RouteSouEx_DistanceText(spoken, rsx::kernelWord(GUIDE_TEXT_KILOMETRES), rsx::kernelWord(GUIDE_TEXT_METRES),
                                dist, kWordUnits) > 0) {
        fill.apszText[RSX_PH_DISTANCE] = dist;
        fill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_TEXT;
    }
    if (!actionFill(phrase, rsx::actionWord(e->usActionID), &fill)) return GUIDE_FAIL;
    GCHAR name[kNameUnits] = {};
    journeyName(r, k, name);
    fill.apszText[RSX_PH_POINT] = name;
    fill.aucMode[RSX_PH_POINT] = RSX_FILL_MAPTEXT;
    removeOthers(&fill);
    tagRSXTEXT t = {};
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &t) != GUIDE_OK || t.nLength == 0) return GUIDE_FAIL;
    if (step.ucFollowOn != 0) {
        GCHAR next[GUIDE_PENDING_UNITS] = {};
        if (RouteSouEx_GetNextSound(r, w, next) == GUIDE_OK) {
            next[GUIDE_PENDING_UNITS - 1] = 0;
            appendPart(&t, kColon.s, next, false);
        }
    }
    copyOut(t, text);
    rsx::fillRecord(rec, step.ucLevel, spoken, road->nMarker, nullptr, nullptr);
    return GUIDE_OK;
}

int32_t RouteSouEx_GetArriveWayPointSou(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t, int32_t, GCHAR *text,
                                        tagVMPROMPTREC *rec)
{
    if (r == nullptr || info == nullptr || text == nullptr || rec == nullptr || !ready()) return GUIDE_FAIL;
    rec->nLevel = 0;
    rec->pszCurName = nullptr;
    rec->pszNextName = nullptr;
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    if (journeyCount(r) < 3) return GUIDE_FAIL;
    const int32_t k = nextWayPoint(r, p.nRoad);
    if (k < 0) return GUIDE_FAIL;
    const int32_t w = r->anRoadIndex[k];
    const tagGUIDEROAD *road = roadOf(r, w);
    if (road == nullptr) return GUIDE_FAIL;
    // Spoken once per way point, whatever follows.
    const uint32_t bit = 1u << k;
    if ((p.unAnnouncedWays & bit) != 0) return GUIDE_FAIL;
    p.unAnnouncedWays |= bit;
    const int32_t d = info->nToManeuver;
    if (d < 0 || cfg == nullptr) return GUIDE_FAIL;
    const GCHAR *phrase = rsx::phrase(cfg->stWayArrive.ucPhrase);
    if (phrase == nullptr) return GUIDE_FAIL;
    tagRSXFILL fill = {};
    if (!actionFill(phrase, cfg->usActionCount > kActionWayArrive ? rsx::actionWord(kActionWayArrive) : nullptr, &fill))
        return GUIDE_FAIL;
    Arrival a;
    arrivalTexts(r, k, w, false, cfg->nArriveDis2, cfg->nArriveDis1, &a, &fill);
    // The place text speaks of the distance still to drive to the way point.
    if (a.distance >= cfg->nPlaceDis && d >= 1) placeFill(d, &a, &fill);
    removeOthers(&fill);
    tagRSXTEXT t = {};
    if (RouteSouEx_ExpandPhrase(phrase, &fill, &t) != GUIDE_OK || t.nLength == 0) return GUIDE_FAIL;
    copyOut(t, text);
    rsx::fillRecord(rec, cfg->stWayArrive.ucLevel, d, road->nMarker, nullptr, nullptr);
    return GUIDE_OK;
}

int32_t RouteSouEx_GetSimStartSound(tagGUIDEROUTE *r, GCHAR *text)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || text == nullptr) return GUIDE_FAIL;
    const bool en = english();
    tagRSXTEXT t = {};
    RouteSouEx_AppendText(&t, en ? kSimStartEn.s : kSimStartZh.s, 1);
    if (ready() && g_pstGuideInfo != nullptr) {
        const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
        const tagGUIDEROADEX *cur = entryOf(r, p.nRoad >= 0 ? p.nRoad : 0);
        if (cur != nullptr && cur->nNextManeuver >= 0) {
            tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
            GCHAR manual[GUIDE_PENDING_UNITS] = {};
            GCHAR follow[GUIDE_PENDING_UNITS] = {};
            if (announceNext(r, &info, manual, follow, nullptr)) {
                appendPart(&t, kComma.s, manual, true);
                appendPart(&t, kComma.s, follow, false);
            }
        }
    }
    copyOut(t, text);
    RouteSouEx_TidySpoken(text);
    return GUIDE_OK;
}

int32_t RouteSouEx_LineAndLineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                    int32_t y4, double *angle)
{
    double a = 0, b = 0;
    if (!directionOf(x1, y1, x2, y2, &a) || !directionOf(x3, y3, x4, y4, &b)) return GUIDE_FAIL;
    double d = std::fmod(a - b, 360.0);
    if (d < 0) d += 360.0;
    if (d >= 360.0) d -= 360.0;
    if (angle != nullptr) *angle = d;
    return GUIDE_OK;
}

int32_t RouteSouEx_isSameAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float heading)
{
    double dir = 0;
    if (!std::isfinite(heading) || !directionOf(x1, y1, x2, y2, &dir)) return GUIDE_FAIL;
    const double d = std::fabs(dir - static_cast<double>(heading));
    return d < kAgreeBelow || d > kAgreeAbove ? GUIDE_OK : GUIDE_FAIL;
}

int32_t RouteSouEx_CheckWayPoint(tagGUIDEROUTE *r, int32_t road)
{
    const tagGUIDEROADEX *e = entryOf(r, road);
    if (e == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    navi::rsou::markWayPoints(r, e->nNextManeuver);
    return GUIDE_OK;
}

int32_t RouteSouEx_WayPointIsInRoad(tagGUIDEROUTE *r, int32_t road)
{
    if (r == nullptr || r->nPointCount < 2) return GUIDE_FAIL;
    const int32_t count = r->nPointCount < GUIDE_ROUTE_POINTS ? r->nPointCount : GUIDE_ROUTE_POINTS;
    for (int32_t k = 1; k <= count - 2; ++k)
        if (r->anRoadIndex[k] == road) return GUIDE_OK;
    return GUIDE_FAIL;
}
