// The turn list of a guide route and the rules its texts are made by: the
// minutes rule, distance texts, compass words, markup stripping, the grouping
// of route list records into entries and the marked-up texts of the entries.
// The main-road form (gud_mainroad.cpp) composes its entries with the same
// functions.
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/guide/middle/gud_turntext.h"
#include "Engine/map/view/mappub.h"

namespace {

namespace mc = navi::maneuvercodes;

// Engine string indexes of the turn texts.
constexpr int32_t kStrCompassFirst = 24;
constexpr int32_t kStrDistancePrefix = 34;  // before a distance
constexpr int32_t kStrEnterRoad = 37;       // before an entered road's name
constexpr int32_t kStrAlongRoad = 38;       // before the road driven on
constexpr int32_t kStrNoName = 39;
constexpr int32_t kStrLeave = 48;
constexpr int32_t kStrHeading = 49;
constexpr int32_t kStrLeaveNamed = 50;
constexpr int32_t kStrContinue = 51;
constexpr int32_t kStrSpecialNoName = 54;
constexpr int32_t kStrStart = 56;
constexpr int32_t kStrWayPoint = 58;
constexpr int32_t kStrReach = 59;
constexpr int32_t kStrDestination = 60;
constexpr int32_t kStrSideRight = 61;
constexpr int32_t kStrSideOther = 62;

// Most units the stripping rule reads.
constexpr int32_t kStripReadUnits = 255;
// Turn kinds at or above this one are maneuver pictures with an action text
// (the list's rule on turn kinds is kept with the maneuver table).
constexpr uint32_t kTurnActionFirst = mc::kTurnKindActionFirst;
// Entries of these turn kinds get no event arrays in the plain form.
constexpr uint32_t kTurnEventsLast = 305;

// Entry states of the records.
constexpr int32_t kStateStartRecord = -1;
constexpr int32_t kStateLeaveStart = 1;
constexpr int32_t kStateWayPoint = 2;
constexpr int32_t kStateDestination = 3;
constexpr int32_t kStateManeuver = 4;
constexpr int32_t kStateSpecial = 5;

// Module-wide marks of the list being built (the main-road form shares them).
int32_t s_startFlag = 0;    // the previous record was the start
int32_t s_nextFound = 0;    // flag 4 was given in this build
uint32_t s_groupTurn = 0;   // turn kind of a shunt record inside the last group

uint32_t lowKind(uint32_t kind) { return kind & ~GUD_TURN_SIDE_BIT; }

// English (spaced patterns) for the entry being composed: read once per
// entry by GUD_ComRoadCrossInfo.
bool s_english = false;
bool english() { return s_english; }

bool sameText(const GCHAR *a, const GCHAR *b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return Gstrcmp(a, b) == 0;
}

bool isNoName(const GCHAR *s) { return s != nullptr && sameText(s, gud_String(kStrNoName)); }

// A name that says something: set, not empty and not the no-name text.
bool named(const GCHAR *s) { return s != nullptr && s[0] != 0 && !isNoName(s); }

const GCHAR *orNoName(const GCHAR *s) { return s != nullptr && s[0] != 0 ? s : gud_String(kStrNoName); }

bool isWayPoint(const tagVMROUTELISTREC &r)
{
    return r.nCode >= static_cast<int32_t>(mc::kCodeWayPointFirst) &&
           r.nCode <= static_cast<int32_t>(mc::kCodeWayPointLast);
}

const GCHAR *maneuverString(int32_t code) { return static_cast<const GCHAR *>(MEK_GUIDE_GetManeuverString(code)); }

// A record that makes an entry of its own: it has an action text and a
// maneuver picture the list shows (mc::turnListShows).
bool significant(const tagVMROUTELISTREC &r)
{
    const uint32_t k = lowKind(r.unImage);
    const GCHAR *text = maneuverString(r.nCode);
    return text != nullptr && text[0] != 0 && mc::turnListShows(k);
}

bool shuntKind(uint8_t kind) { return kind >= 11 && kind <= 16 && kind != 15; }
// Next kinds of the records: a roundabout road, and the kinds that lead onto a named road.
constexpr uint8_t kKindRoundabout = 4;
bool roadKind(uint8_t kind) { return kind == 1 || kind == 5 || kind == 7 || kind == 15; }
bool connectingKind(uint8_t kind) { return kind == 2 || kind == 9 || kind == 10; }

// Entry state of a record without touching the start flag.
int32_t plainState(const tagVMROUTELISTREC &r)
{
    const uint32_t k = lowKind(r.unImage);
    if (k == GUD_TURN_DESTINATION) return kStateDestination;
    if (isWayPoint(r)) return kStateWayPoint;
    return k == GUD_TURN_SPECIAL ? kStateSpecial : kStateManeuver;
}

// First special name of the record's road (kind 9 skipped when asked), or null.
const GCHAR *firstSpecialName(const tagGUDROADDATA *data, const tagVMROUTELISTREC &r, bool skipKindNine)
{
    tagVMSPNAMERESULT *names = nullptr;
    if (MEK_GUIDE_GetOneRoadSpName(data->pRoute, r.nRecord - 1, 0, &names) != 0 || names == nullptr) return nullptr;
    const int32_t n = names->nCount < GUIDE_SPNAME_MAX ? names->nCount : GUIDE_SPNAME_MAX;
    for (int32_t i = 0; i < n; ++i) {
        if (skipKindNine && names->astItem[i].nKind == 9) continue;
        if (names->astItem[i].pszText != nullptr && names->astItem[i].pszText[0] != 0) return names->astItem[i].pszText;
    }
    return nullptr;
}

int32_t wayPointCount(const tagGUDROADDATA *data)
{
    int32_t n = 0;
    for (int32_t i = 0; i < data->lCount; ++i)
        if (isWayPoint(data->pstRecords[i])) ++n;
    return n;
}

// Name of the road that record e's maneuver leads onto. Into a roundabout
// that is the exit road after the circle: the circle's pieces have no name
// of their own, so the name comes from the first later record that leaves
// the circle, when it leaves onto a road. A way point or the destination
// on the circle, or an exit onto anything else, gives no name (null).
const GCHAR *enteredName(const tagGUDROADDATA *data, int32_t e)
{
    const tagVMROUTELISTREC &r = data->pstRecords[e];
    if (r.ucNextKind != kKindRoundabout) return r.pszNextName;
    for (int32_t j = e + 1; j < data->lCount; ++j) {
        const tagVMROUTELISTREC &x = data->pstRecords[j];
        if (isWayPoint(x) || lowKind(x.unImage) == GUD_TURN_DESTINATION) return nullptr;
        if (x.ucNextKind == kKindRoundabout) continue;
        return roadKind(x.ucNextKind) ? x.pszNextName : nullptr;
    }
    return nullptr;
}

// The text after the distance: how the entry's maneuver is done.
void turnRoadText(const tagGUDROADDATA *data, int32_t state, int32_t e, GCHAR *text)
{
    const tagVMROUTELISTREC &r = data->pstRecords[e];
    const bool en = english();
    text[0] = 0;
    const uint32_t t = lowKind(s_groupTurn != 0 ? s_groupTurn : r.unImage);
    const GCHAR *entered = state == kStateLeaveStart || state == kStateManeuver ? enteredName(data, e) : r.pszNextName;
    const GCHAR *x = entered != nullptr && entered[0] != 0 ? entered : nullptr;
    const bool xDiffers = x != nullptr && !sameText(x, orNoName(r.pszName));
    switch (state) {
    case kStateLeaveStart:
    case kStateManeuver: {
        if (t < kTurnActionFirst) {
            if (xDiffers)
                Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[n] %s[n]") : GSTR(u"%s[n]%s[n]"), gud_String(kStrEnterRoad),
                          x);
            return;
        }
        const GCHAR *raw = maneuverString(r.nCode);
        if (raw == nullptr || raw[0] == 0) return;
        GCHAR action[GUD_TEXT_UNITS];
        GUD_DeleteCharacter(raw, action, GUD_TEXT_UNITS);
        const uint32_t own = lowKind(r.unImage);
        if (!xDiffers)
            Gsnprintf(text, GUD_TEXT_UNITS, GSTR(u"[t]%s[t]"), action);
        else if (own >= 11 && own <= 14)
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"[t]%s %s[t]") : GSTR(u"[t]%s%s[t]"), action, x);
        else
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"[t]%s[t] %s[n] %s[n]") : GSTR(u"[t]%s[t]%s[n]%s[n]"), action,
                      gud_String(kStrEnterRoad), x);
        return;
    }
    case kStateWayPoint: {
        const GCHAR *side = GUD_GetPointDirectionStr(r.nHeadingOrSide);
        if (wayPointCount(data) < 2) {
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[n] %s[n](%s)") : GSTR(u"%s[n]%s[n](%s)"),
                      gud_String(kStrReach), gud_String(kStrWayPoint), side);
        } else {
            const int32_t counter = g_stguidance.lViaCounter >= 1 ? g_stguidance.lViaCounter : 1;
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[n] %s %d[n](%s)") : GSTR(u"%s[n]%s%d[n](%s)"),
                      gud_String(kStrReach), gud_String(kStrWayPoint), counter, side);
        }
        return;
    }
    case kStateDestination:
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[n] %s[n](%s)") : GSTR(u"%s[n]%s[n](%s)"), gud_String(kStrReach),
                  gud_String(kStrDestination), orNoName(x));
        return;
    case kStateSpecial: {
        const GCHAR *special = firstSpecialName(data, r, false);
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[n] %s[n]") : GSTR(u"%s[n]%s[n]"), gud_String(kStrEnterRoad),
                  special != nullptr ? special : gud_String(kStrSpecialNoName));
        return;
    }
    default: return;
    }
}

// The text up to the maneuver: the road driven on and the distance; without
// the road's name when `nameless` (the short form for an entry whose turn
// would not fit after the name). Returns false when the records do not allow
// one.
bool driveRoadText(const tagGUDROADDATA *data, int32_t state, int32_t first, int32_t e, int32_t distance,
                   GCHAR *text, bool nameless = false)
{
    text[0] = 0;
    if (first < 0 || e < 0 || first >= data->lCount || e >= data->lCount) return false;
    const tagVMROUTELISTREC &r = data->pstRecords[e];
    const tagVMROUTELISTREC &f = data->pstRecords[first];
    const bool en = english();
    const int32_t metres = distance > 0 ? distance : r.nFromPrev;
    g_stguidance.lLastDistance = metres;
    GCHAR d[32];
    GUD_GetDisText(metres, d, 32);
    const GCHAR *n = orNoName(f.pszName);
    if (state == kStateLeaveStart) {
        // The compass word of the start heading.
        const int32_t heading = data->pstRecords[0].nHeadingOrSide;
        const GCHAR *w = gud_String(kStrCompassFirst + GUD_GetDriveDirectionIndex(heading));
        if (metres <= 0)
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[a] %s[a] %s %s") : GSTR(u"%s[a]%s[a]%s%s"),
                      gud_String(kStrLeave), w, gud_String(kStrHeading), gud_String(kStrDistancePrefix));
        else if (named(f.pszName) && !nameless)
            Gsnprintf(text, GUD_TEXT_UNITS,
                      en ? GSTR(u"%s[c] %s[c] %s[a] %s[a] %s %s[d] %s[d]") : GSTR(u"%s[c]%s[c]%s[a]%s[a]%s%s[d]%s[d]"),
                      gud_String(kStrAlongRoad), f.pszName, gud_String(kStrLeaveNamed), w, gud_String(kStrHeading),
                      gud_String(kStrDistancePrefix), d);
        else
            Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[a] %s[a] %s %s[d] %s[d]") : GSTR(u"%s[a]%s[a]%s%s[d]%s[d]"),
                      gud_String(kStrLeave), w, gud_String(kStrHeading), gud_String(kStrDistancePrefix), d);
        return true;
    }
    if (metres <= 0) return true;
    const GCHAR *own = orNoName(r.pszName);
    const bool equal = n[0] == 0 || sameText(n, own);
    bool keptName = false;
    if (first >= 1) {
        const tagVMROUTELISTREC &b = data->pstRecords[first - 1];
        const bool hasName = b.pszName != nullptr && b.pszName[0] != 0;
        const bool hasNext = b.pszNextName != nullptr && b.pszNextName[0] != 0;
        keptName = (hasName && hasNext && sameText(b.pszName, b.pszNextName)) || (!hasName && !hasNext);
    }
    const GCHAR *pre = gud_String(kStrDistancePrefix);
    if (nameless || (equal && !named(r.pszName)))
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[d] %s[d]") : GSTR(u"%s[d]%s[d]"), pre, d);
    else if (equal && keptName)
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s %s[c] %s[c] %s[d] %s[d]") : GSTR(u"%s%s[c]%s[c]%s[d]%s[d]"),
                  gud_String(kStrContinue), gud_String(kStrAlongRoad), n, pre, d);
    else if (isNoName(n))
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[d] %s[d]") : GSTR(u"%s[d]%s[d]"), pre, d);
    else
        Gsnprintf(text, GUD_TEXT_UNITS, en ? GSTR(u"%s[c] %s[c] %s[d] %s[d]") : GSTR(u"%s[c]%s[c]%s[d]%s[d]"),
                  gud_String(kStrAlongRoad), n, pre, d);
    return true;
}

// Road change between the group's first record a and record j.
bool roadChanges(const tagVMROUTELISTREC &a, const tagVMROUTELISTREC &j)
{
    const bool aNamed = a.pszName != nullptr && a.pszName[0] != 0;
    const bool jNamed = j.pszName != nullptr && j.pszName[0] != 0;
    const bool aNext = a.pszNextName != nullptr && a.pszNextName[0] != 0;
    const bool jNext = j.pszNextName != nullptr && j.pszNextName[0] != 0;
    return aNamed || jNamed || !aNext || !jNext || !sameText(a.pszNextName, j.pszNextName) || isWayPoint(j);
}

// Record after a run of connecting records starting at k.
int32_t afterRun(const tagGUDROADDATA *data, int32_t k)
{
    const int32_t last = data->lCount - 1;
    while (k < last && connectingKind(data->pstRecords[k].ucNextKind)) ++k;
    return k;
}

// Whether a record in (from, to] makes an entry of its own: a run that holds
// one is not passed over.
bool holdsSignificant(const tagGUDROADDATA *data, int32_t from, int32_t to);

// Copies a bounded name (names come from outside data).
void copyName(GCHAR *out, int32_t units, const GCHAR *in) { Gstrlcpy(out, in != nullptr ? in : GSTR(u""), units); }

bool hasText(const GCHAR *s) { return s != nullptr && s[0] != 0; }

}  // namespace

// ---- Rules ------------------------------------------------------------------------------------------

int32_t GUD_Second2Minute(int32_t seconds)
{
    if (seconds <= 0) return 0;
    int32_t minutes = seconds / 60;
    if (seconds % 60 >= 20) ++minutes;
    return minutes >= 1 ? minutes : 1;
}

void GUD_GetDisText(int32_t metres, GCHAR *text, int32_t size)
{
    if (text == nullptr || size < 1) return;
    if (metres < 1000)
        Gsnprintf(text, size, GSTR(u"%dm"), metres);
    else
        Gsnprintf(text, size, GSTR(u"%0.1fkm"), static_cast<double>(static_cast<float>(metres) / 1000.0f));
}

int32_t GUD_GetDriveDirectionIndex(int32_t angle)
{
    if (angle >= 1 && angle <= 89) return 1;
    if (angle == 90) return 2;
    if (angle >= 91 && angle <= 179) return 3;
    if (angle == 180) return 4;
    if (angle >= 181 && angle <= 269) return 5;
    if (angle == 270) return 6;
    if (angle >= 271 && angle <= 359) return 7;
    return 0;
}

const GCHAR *GUD_GetPointDirectionStr(int32_t side)
{
    return gud_String(side == 1 ? kStrSideRight : kStrSideOther);
}

void GUD_DeleteCharacter(const GCHAR *in, GCHAR *out, int32_t size)
{
    if (out == nullptr || size < 1) return;
    int32_t w = 0;
    if (in != nullptr) {
        int32_t depth = 0;
        for (int32_t i = 0; i < kStripReadUnits && in[i] != 0; ++i) {
            const GCHAR c = in[i];
            if (c == u'[') {
                ++depth;
                continue;
            }
            if (c == u']') {
                --depth;
                continue;
            }
            if (depth != 0 || c == u'#' || c == u'*') continue;
            if (w + 1 >= size) break;
            out[w++] = c;
        }
    }
    out[w] = 0;
}

int32_t GUD_IsShuntToRoad(const tagVMROUTELISTREC *record)
{
    if (record == nullptr || !shuntKind(record->ucNextKind)) return 0;
    return hasText(record->pszName) && hasText(record->pszNextName) && sameText(record->pszName, record->pszNextName)
               ? 1
               : 0;
}

int32_t GUD_GetCrossTurnType(const tagVMROUTELISTREC *record)
{
    const uint32_t k = lowKind(record->unImage);
    if (k == GUD_TURN_START) {
        s_startFlag = 1;
        return kStateStartRecord;
    }
    if (s_startFlag != 0) {
        s_startFlag = 0;
        return kStateLeaveStart;
    }
    return plainState(*record);
}

namespace {
bool holdsSignificant(const tagGUDROADDATA *data, int32_t from, int32_t to)
{
    for (int32_t k = from + 1; k <= to && k < data->lCount; ++k)
        if (significant(data->pstRecords[k])) return true;
    return false;
}
}  // namespace

int32_t GUD_GetDifferentCrossIndex(const tagGUDROADDATA *data, int32_t a, int32_t *distance)
{
    const int32_t last = data->lCount - 1;
    const tagVMROUTELISTREC &ra = data->pstRecords[a];
    const GCHAR *n = hasText(ra.pszName) ? ra.pszName : nullptr;
    int32_t metres = 0;
    for (int32_t j = a; j <= last; ++j) {
        const tagVMROUTELISTREC &rj = data->pstRecords[j];
        metres += rj.nFromPrev;
        if (GUD_IsShuntToRoad(&rj) == 1) {
            s_groupTurn = rj.unImage;
            continue;
        }
        const bool nextDiffers = !sameText(rj.pszNextName, n);
        const bool ends = significant(rj) || (nextDiffers && (n == nullptr || named(rj.pszNextName)));
        // A maneuver the driver acts on ends its group even where the road's
        // name goes on (a keep at a fork, a ramp between unnamed links): it
        // gets an entry of its own.
        if ((roadChanges(ra, rj) && ends) || significant(rj)) {
            *distance = metres;
            return j;
        }
    }
    *distance = metres;
    return last;
}

void GUD_GetJourneyName(const tagGUDROADDATA *data, int32_t row, int32_t r, GCHAR *name)
{
    if (name == nullptr) return;
    name[0] = 0;
    tagGPOI *rows = nullptr;
    if (row >= 0 && row < GUD_JOURNEY_ROWS && JNY_GetCurrentJourneyPoint(&rows) == GUD_OK && rows != nullptr &&
        named(rows[row].szName)) {
        copyName(name, GUD_NAME_UNITS, rows[row].szName);
        return;
    }
    const tagVMROUTELISTREC *rec =
        data != nullptr && r >= 0 && r < data->lCount ? &data->pstRecords[r] : nullptr;
    if (rec != nullptr && rec->nX > 0 && rec->nY > 0 && GUD_GetNearestPOIName(rec->nX, rec->nY, name, GUD_NAME_UNITS) == 1 &&
        name[0] != 0) {
        name[GUD_NAME_UNITS - 1] = 0;
        return;
    }
    if (rec != nullptr && hasText(rec->pszName) && !sameText(rec->pszName, gud_String(55))) {
        copyName(name, GUD_NAME_UNITS, rec->pszName);
        return;
    }
    copyName(name, GUD_NAME_UNITS, gud_String(row == GUD_JOURNEY_ROWS - 1 ? kStrDestination
                                              : row >= 1                  ? kStrWayPoint
                                                                          : kStrStart));
}

int32_t GUD_ComRoadCrossInfo(const tagGUDROADDATA *data, int32_t idx, int32_t *next, int32_t *chosen,
                             int32_t *distance, GCHAR *text)
{
    text[0] = 0;
    *distance = 0;
    s_groupTurn = 0;
    *next = idx + 1;
    *chosen = idx;
    if (data == nullptr || data->pstRecords == nullptr || idx < 0 || idx >= data->lCount) return 0;
    s_english = gud_Language() == 1;
    const int32_t last = data->lCount - 1;
    const tagVMROUTELISTREC &r = data->pstRecords[idx];
    if (lowKind(r.unImage) == GUD_TURN_START) {
        (void)GUD_GetCrossTurnType(&r);
        GCHAR name[GUD_NAME_UNITS];
        GUD_GetJourneyName(data, 0, idx, name);
        copyName(text, GUD_TEXT_UNITS, name);
        *next = idx + 1;
        *chosen = idx;
        return 1;
    }
    const int32_t own = GUD_GetCrossTurnType(&r);
    int32_t state = own;
    int32_t e = idx;
    int32_t nextIdx = idx + 1;
    int32_t groupDistance = 0;
    if (own != kStateDestination && own != kStateWayPoint && own != kStateSpecial) {
        e = GUD_GetDifferentCrossIndex(data, idx, &groupDistance);
        const int32_t ending = plainState(data->pstRecords[e]);
        if (ending == kStateDestination || ending == kStateWayPoint)
            state = ending;
        else if (own != kStateLeaveStart)
            state = ending;
        nextIdx = e + 1;
        // Connecting records after the group, passed over unless a maneuver
        // lies among them (or the group ends at one): that keeps its entry.
        if (e >= 1 && e - 1 >= idx && connectingKind(data->pstRecords[e - 1].ucNextKind) && e < last &&
            !significant(data->pstRecords[e])) {
            const int32_t k = afterRun(data, e - 1) + 1 <= last ? afterRun(data, e - 1) + 1 : last;
            if (k > e && !holdsSignificant(data, e, k - 1)) {
                e = k;
                nextIdx = k + 1;
            }
        } else if (connectingKind(data->pstRecords[e].ucNextKind) && e < last &&
                   !holdsSignificant(data, e, afterRun(data, e))) {
            nextIdx = afterRun(data, e) + 1;
        }
    }
    if (nextIdx <= idx) nextIdx = idx + 1;
    if (nextIdx > last + 1) nextIdx = last + 1;
    *next = nextIdx;
    *chosen = e;
    GCHAR drive[GUD_TEXT_UNITS];
    GCHAR turn[GUD_TEXT_UNITS];
    bool formed = driveRoadText(data, state, idx, e, groupDistance, drive);
    *distance = g_stguidance.lLastDistance;
    turnRoadText(data, state, e, turn);
    // What to do at the maneuver matters more than the road driven on: when
    // both do not fit, the drive part gives up the road's name rather than
    // the turn part its end (the road turned onto).
    if (formed && turn[0] != 0 && Gstrlen(drive) + 1 + Gstrlen(turn) > GUD_TEXT_UNITS - 1)
        formed = driveRoadText(data, state, idx, e, groupDistance, drive, true);
    if (!formed) Gstrlcpy(drive, GSTR(u"......"), GUD_TEXT_UNITS);
    copyName(text, GUD_TEXT_UNITS, drive);
    if (turn[0] != 0) {
        if (drive[0] != 0) Gstrlcat(text, GSTR(u","), GUD_TEXT_UNITS);
        Gstrlcat(text, turn, GUD_TEXT_UNITS);
    }
    if (state == kStateWayPoint) return 2;
    if (state == kStateDestination) return 3;
    return 4;
}

void GUD_RoadNode2GManeuvertext(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry)
{
    if (data == nullptr || entry == nullptr || r < 0 || r >= data->lCount) return;
    const tagVMROUTELISTREC &rec = data->pstRecords[r];
    entry->ulRecord = static_cast<uint32_t>(rec.nRecord);
    entry->ulTurnKind = lowKind(rec.unImage) == 0 ? (rec.unImage & GUD_TURN_SIDE_BIT) | GUD_TURN_PLAIN : rec.unImage;
    entry->lDistance = rec.nFromPrev;
    entry->lRemain = rec.nRemain;
    GUD_UpdateManeuverTextList(data, r, entry);
    tagGVAEOBJECTID id = rec.stRoadID;
    (void)MAPPUB_ObjectIDVAE_BL(0, &id, &entry->stRoad);
    entry->stCoord.x = rec.nX;
    entry->stCoord.y = rec.nY;
}

void GUD_UpdateManeuverTextList(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry)
{
    const tagVMROUTELISTREC &rec = data->pstRecords[r];
    const int32_t n = rec.nRecord;
    entry->lMinutes = data->plTimes != nullptr && n >= 0 && n < data->lTimeCount ? GUD_Second2Minute(data->plTimes[n]) : 0;
    if (data->pstTmc != nullptr && n >= 0 && n < data->lTmcCount) {
        entry->lTrafficState = static_cast<int32_t>(data->pstTmc[n].ulState);
        entry->ulEvent = data->pstTmc[n].ulEvent;
    }
    const int32_t fromCar = rec.nFromStart - data->stCar.nDriven;
    entry->lFromCar = fromCar > 0 ? fromCar : 0;
    const int32_t c = data->stCar.nRoad;
    int32_t flags = rec.ucAttr;
    if (n == c + 1 || (n > c && s_nextFound == 0)) {
        flags += GUD_FLAG_NEXT;
        s_nextFound = 1;
    }
    if (n > c + 1) flags += GUD_FLAG_AHEAD;
    entry->lFlags = flags;
}

int32_t GUD_GetRoadListNum(const tagGUDROADDATA *data)
{
    int32_t count = 0;
    s_startFlag = 0;
    GCHAR text[GUD_TEXT_UNITS];
    for (int32_t idx = 0; idx < data->lCount;) {
        int32_t next = idx + 1;
        int32_t chosen = idx;
        int32_t distance = 0;
        const int32_t res = GUD_ComRoadCrossInfo(data, idx, &next, &chosen, &distance, text);
        ++count;
        if (res == 2 || res == 3) ++count;
        idx = next;
    }
    s_startFlag = 0;
    return count;
}

void GUD_ResetTurnListMarks(void)
{
    s_startFlag = 0;
    s_nextFound = 0;
    s_groupTurn = 0;
}

// ---- Turn list --------------------------------------------------------------------------------------

namespace {

int32_t countLights(const tagGUDROADDATA *data, int32_t first, int32_t last)
{
    int32_t n = 0;
    for (int32_t i = first; i <= last && i < data->lCount; ++i)
        if ((data->pstRecords[i].ucAttr & GUD_FLAG_LIGHT) != 0) ++n;
    return n;
}

// Event array of the entry over records first..last, from the turn-list arena.
void collectEvents(const tagGUDROADDATA *data, int32_t first, int32_t last, tagGMANEUVERTEXT *entry)
{
    entry->pstEvents = nullptr;
    entry->lEventCount = 0;
    if (first > last) return;
    const int32_t n = GUD_CollectTrafEventStreamNum(0, nullptr, data, first, last);
    if (n <= 0) return;
    auto *ids = static_cast<tagGOBJECTID *>(
        mem_RanAllocator_Malloc(&g_stguidance.stEventArena, sizeof(tagGOBJECTID) * static_cast<size_t>(n)));
    if (ids == nullptr) return;
    std::memset(ids, 0, sizeof(tagGOBJECTID) * static_cast<size_t>(n));
    (void)GUD_CollectTrafEventStreamNum(1, ids, data, first, last);
    entry->pstEvents = ids;
    entry->lEventCount = n;
}

void releaseEvents(tagGMANEUVERTEXT *entry, bool giveBack)
{
    if (entry->pstEvents != nullptr && giveBack) mem_RanAllocator_Free(&g_stguidance.stEventArena, entry->pstEvents);
    entry->pstEvents = nullptr;
    entry->lEventCount = 0;
}

// Array index of a record number (the road list: index == record number; checked).
int32_t indexOfRecord(const tagGUDROADDATA *data, uint32_t record)
{
    const auto n = static_cast<int32_t>(record);
    if (n >= 0 && n < data->lCount && data->pstRecords[n].nRecord == n) return n;
    for (int32_t i = 0; i < data->lCount; ++i)
        if (data->pstRecords[i].nRecord == n) return i;
    return -1;
}

void refreshList(const tagGUDROADDATA *data, bool giveBack)
{
    tagGMANEUVERTEXTLIST &list = g_stguidance.stTurnList;
    for (uint32_t i = 0; i < list.ulCount; ++i) {
        tagGMANEUVERTEXT &e = list.pstItems[i];
        releaseEvents(&e, giveBack);
        for (uint32_t s = 0; e.pstSub != nullptr && s < e.ulSubCount; ++s) releaseEvents(&e.pstSub[s], giveBack);
    }
    for (uint32_t i = 0; i < list.ulCount; ++i) {
        tagGMANEUVERTEXT &e = list.pstItems[i];
        const int32_t r = indexOfRecord(data, e.ulRecord);
        if (r >= 0) GUD_UpdateManeuverTextList(data, r, &e);
        for (uint32_t s = 0; e.pstSub != nullptr && s < e.ulSubCount; ++s) {
            const int32_t rs = indexOfRecord(data, e.pstSub[s].ulRecord);
            if (rs >= 0) GUD_UpdateManeuverTextList(data, rs, &e.pstSub[s]);
        }
    }
    if (g_stguidance.bTraffic == 0 || list.ulCount < 3) return;
    for (uint32_t i = 1; i + 1 < list.ulCount; ++i) {
        tagGMANEUVERTEXT &e = list.pstItems[i];
        if (g_stguidance.bMainRoad != 0) {
            const uint32_t k = lowKind(e.ulTurnKind);
            if (k >= 306 && k <= 310) continue;
            for (uint32_t s = 1; e.pstSub != nullptr && s < e.ulSubCount; ++s) {
                const int32_t a = indexOfRecord(data, e.pstSub[s - 1].ulRecord);
                const int32_t b = indexOfRecord(data, e.pstSub[s].ulRecord);
                if (a >= 0 && b >= a) collectEvents(data, a, b, &e.pstSub[s]);
            }
        } else if (lowKind(e.ulTurnKind) <= kTurnEventsLast) {
            // The stretch the entry covered when it was built: the records
            // after the previous entry's record up to its own (a journey
            // entry repeats its record and covers none).
            const int32_t a = indexOfRecord(data, list.pstItems[i - 1].ulRecord);
            const int32_t b = indexOfRecord(data, e.ulRecord);
            if (a >= 0 && b > a) collectEvents(data, a + 1, b, &e);
        }
    }
}

int32_t buildPlain(const tagGUDROADDATA *data)
{
    const int32_t count = GUD_GetRoadListNum(data);
    if (count <= 0) return GUD_ERR_DATA;
    auto *items = static_cast<tagGMANEUVERTEXT *>(Gmalloc(sizeof(tagGMANEUVERTEXT) * static_cast<size_t>(count)));
    if (items == nullptr) return GUD_ERR_MEMORY;
    std::memset(items, 0, sizeof(tagGMANEUVERTEXT) * static_cast<size_t>(count));
    s_startFlag = 0;
    int32_t written = 0;
    GCHAR text[GUD_TEXT_UNITS];
    for (int32_t idx = 0; idx < data->lCount && written < count;) {
        int32_t next = idx + 1;
        int32_t chosen = idx;
        int32_t distance = 0;
        const int32_t res = GUD_ComRoadCrossInfo(data, idx, &next, &chosen, &distance, text);
        if (text[0] != 0) {
            tagGMANEUVERTEXT &e = items[written++];
            GUD_RoadNode2GManeuvertext(data, chosen, &e);
            e.lDistance = res == 1 ? 0 : distance;
            copyName(e.szText, GUD_TEXT_UNITS, text);
            e.lLights = countLights(data, idx, chosen);
            if (g_stguidance.bTraffic != 0) collectEvents(data, idx, chosen, &e);
            if ((res == 2 || res == 3) && written < count) {
                e.ulTurnKind = (e.ulTurnKind & GUD_TURN_SIDE_BIT) | GUD_TURN_BEFORE_POINT;
                tagGMANEUVERTEXT &j = items[written++];
                GUD_RoadNode2GManeuvertext(data, chosen, &j);
                j.lDistance = 0;
                GCHAR name[GUD_NAME_UNITS];
                const int32_t row = res == 3 ? GUD_JOURNEY_ROWS - 1 : g_stguidance.lViaCounter;
                GUD_GetJourneyName(data, row, chosen, name);
                copyName(j.szText, GUD_TEXT_UNITS, name);
                if (res == 2) ++g_stguidance.lViaCounter;
            }
        }
        idx = next;
    }
    s_startFlag = 0;
    g_stguidance.stTurnList.ulCount = static_cast<uint32_t>(written);
    g_stguidance.stTurnList.pstItems = items;
    return GUD_OK;
}

}  // namespace

int32_t GUD_GetManeuverTextList(void *route, tagGMANEUVERTEXTLIST *list, int32_t *mainRoad)
{
    g_stguidance.lViaCounter = 1;
    s_nextFound = 0;
    if (list == nullptr) return GUD_ERR_ARGUMENT;
    void *r = nullptr;
    const int32_t resolved = gud_ResolveRoute(route, &r);
    if (resolved != GUD_OK) return resolved;
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_TURN_LIST];
    const int32_t language = gud_Language();
    if (g_stguidance.stTurnList.pstItems != nullptr && (key.pRoute != r || key.lLanguage != language))
        GUD_FreeManeuverText();
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof data);
    if (gud_ReadRoadData(r, GUD_READ_ROADS | GUD_READ_TIMES | GUD_READ_TMC | GUD_READ_CAR, &data) != GUD_OK ||
        data.lCount <= 0 || data.lCount != data.lTimeCount || data.lCount != data.lTmcCount ||
        data.pstRecords == nullptr || data.plTimes == nullptr || data.pstTmc == nullptr) {
        gud_ReleaseRoadData(&data);
        return GUD_ERR_NOT_GUIDING;
    }
    const int32_t affected = GUD_CollectTrafEventStreamNum(0, nullptr, &data, 0, data.lCount - 1);
    int32_t renewed = 0;
    g_stguidance.bTraffic = affected > 0 && GUD_ManeuverTmcMEM_Initialize(affected, &renewed) == 1 ? 1 : 0;
    int32_t result = GUD_OK;
    if (g_stguidance.stTurnList.pstItems != nullptr) {
        refreshList(&data, renewed == 0);
    } else {
        g_stguidance.bMainRoad = 0;
        // The caller's handle as given: null asks for the guided route,
        // listed or not, as the map's main-road drawing asks.
        const int32_t entry = GUD_GetMainRoadIndex(route, &data);
        if (entry >= 0) {
            GUD_ResetTurnListMarks();
            result = GUD_CopyMainRoadName(&data, entry);
            if (result == GUD_OK) g_stguidance.bMainRoad = 1;
        } else {
            result = buildPlain(&data);
        }
        if (result == GUD_OK) {
            key.pRoute = r;
            key.lLanguage = language;
            g_stguidance.bListBuilt = 1;
        }
    }
    gud_ReleaseRoadData(&data);
    if (result != GUD_OK) return result;
    *list = g_stguidance.stTurnList;
    if (mainRoad != nullptr) *mainRoad = g_stguidance.bMainRoad;
    return GUD_OK;
}

void GUD_FreeManeuverText(void)
{
    tagGMANEUVERTEXTLIST &list = g_stguidance.stTurnList;
    for (uint32_t i = 0; list.pstItems != nullptr && i < list.ulCount; ++i) {
        if (list.pstItems[i].pstSub != nullptr) Gfree(list.pstItems[i].pstSub);
    }
    if (list.pstItems != nullptr) Gfree(list.pstItems);
    list.pstItems = nullptr;
    list.ulCount = 0;
    if (g_stguidance.pEventBuffer != nullptr) Gfree(g_stguidance.pEventBuffer);
    g_stguidance.pEventBuffer = nullptr;
    std::memset(&g_stguidance.stEventArena, 0, sizeof g_stguidance.stEventArena);
    g_stguidance.eventBytes = 0;
    g_stguidance.bTraffic = 0;
    g_stguidance.bMainRoad = 0;
    g_stguidance.bListBuilt = 0;
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_TURN_LIST];
    key.pRoute = nullptr;
    key.lLanguage = -1;
    key.lExtra = 0;
}
