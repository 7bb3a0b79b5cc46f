// The next-maneuver panel, the next few maneuvers and the highway panel with
// the facilities ahead, computed on request from the guidance kernel's
// records of the guided route.
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/guide/middle/gud_turntext.h"
#include "Engine/map/view/mappub.h"

namespace {

namespace mc = navi::maneuvercodes;

// Numbers of entries in the string table, looked up with gud_String for the current language.
constexpr int32_t kStrHeading = 49;
constexpr int32_t kStrNoName = 39;
constexpr int32_t kStrSpecialNoName = 54;
constexpr int32_t kStrWayPoint = 58;
constexpr int32_t kStrDestination = 60;
constexpr int32_t kStrMotorway = 154;
constexpr int32_t kStrJunctionRoad = 155;
constexpr int32_t kStrRamp = 156;
constexpr int32_t kStrService = 157;
constexpr int32_t kStrSideRoad = 158;
constexpr int32_t kStrExit = 159;

bool english() { return gud_Language() == 1; }

bool hasText(const GCHAR *s) { return s != nullptr && s[0] != 0; }

// A record can carry the no-name string itself as its name. Comparing against string 39 lets
// callers treat such a road as unnamed and choose a word for its kind instead.
bool isNoName(const GCHAR *s) { return s != nullptr && Gstrcmp(s, gud_String(kStrNoName)) == 0; }

// units is the size of out. A null source is copied as an empty string, so out ends up terminated
// either way.
void copyName(GCHAR *out, int32_t units, const GCHAR *in) { Gstrlcpy(out, in != nullptr ? in : GSTR(u""), units); }

bool isWayPoint(const tagVMROUTELISTREC &r)
{
    return r.nCode >= static_cast<int32_t>(mc::kCodeWayPointFirst) &&
           r.nCode <= static_cast<int32_t>(mc::kCodeWayPointLast);
}

// rampKind and roadKind share no kind, so the order in which callers test them makes no
// difference. Kinds 2 and 4 belong to neither and have branches of their own in nextTurnRoadText.
bool rampKind(uint8_t k) { return (k >= 11 && k <= 14) || k == 16; }
bool roadKind(uint8_t k) { return k == 1 || k == 5 || k == 7 || k == 15; }

// The name of what the record's point leads onto.
void turnRoadLinkDivisedText(const tagVMROUTELISTREC &r, GCHAR *out)
{
    // A real name wins. An empty name and the no-name string both fall through to a word for the
    // kind of road.
    if (hasText(r.pszNextName) && !isNoName(r.pszNextName)) {
        copyName(out, GUD_NAME_UNITS, r.pszNextName);
        return;
    }
    // The ramp string is the default for whatever the chain below does not match. Kind 1 with
    // class 2 gives string 155, while kind 1 with class 3 or kind 15 keeps 156.
    int32_t index = kStrRamp;
    if (r.ucNextKind == 7)
        index = kStrSideRoad;
    else if (r.ucNextKind == 5)
        index = kStrService;
    else if (r.ucNextKind == 1 && r.ucNextClass == 2)
        index = kStrJunctionRoad;
    else if (r.ucNextKind == 1 && r.ucNextClass == 1)
        index = kStrMotorway;
    copyName(out, GUD_NAME_UNITS, gud_String(index));
}

// The name of way point k (1-5) or the destination (k 6).
void turnRoadJourneyText(int32_t k, GCHAR *out)
{
    tagGPOI *rows = nullptr;
    // The range of k is checked before the journey rows are fetched, so rows[k] stays inside the
    // table. A failed fetch, a null table or an unnamed row leads to the generic texts below.
    if (k >= 1 && k < GUD_JOURNEY_ROWS && JNY_GetCurrentJourneyPoint(&rows) == GUD_OK && rows != nullptr &&
        hasText(rows[k].szName) && !isNoName(rows[k].szName)) {
        copyName(out, GUD_NAME_UNITS, rows[k].szName);
        return;
    }
    // The last row is the destination, which gets its own word without a number.
    if (k == GUD_JOURNEY_ROWS - 1) {
        copyName(out, GUD_NAME_UNITS, gud_String(kStrDestination));
        return;
    }
    // English puts a space between word and number and the other languages join them directly, so
    // way point 3 reads as string 58 followed by " 3" or by "3".
    Gsnprintf(out, GUD_NAME_UNITS, english() ? GSTR(u"%s %d") : GSTR(u"%s%d"), gud_String(kStrWayPoint), k);
}

void journeyTextOf(const tagVMROUTELISTREC &r, GCHAR *out)
{
    // The way-point code minus its base is the journey row. A record that is no way point is taken
    // as the destination, so callers test for a way point first where that matters.
    const int32_t k = isWayPoint(r) ? r.nCode - static_cast<int32_t>(mc::kCodeWayPointBase) : GUD_JOURNEY_ROWS - 1;
    turnRoadJourneyText(k, out);
}

// First special name of the record's road, kind 9 skipped when asked.
const GCHAR *specialName(void *route, const tagVMROUTELISTREC &r, bool skipNine)
{
    tagVMSPNAMERESULT *names = nullptr;
    // The kernel call gets the record number less one, so record 5 is asked for as 4. The returned
    // text points into the kernel's result and is not freed here; callers copy or format it at
    // once.
    if (MEK_GUIDE_GetOneRoadSpName(route, r.nRecord - 1, 0, &names) != 0 || names == nullptr) return nullptr;
    // Limits the loop to GUIDE_SPNAME_MAX entries, whatever count the kernel reports.
    const int32_t n = names->nCount < GUIDE_SPNAME_MAX ? names->nCount : GUIDE_SPNAME_MAX;
    for (int32_t i = 0; i < n; ++i) {
        if (skipNine && names->astItem[i].nKind == 9) continue;
        if (hasText(names->astItem[i].pszText)) return names->astItem[i].pszText;
    }
    return nullptr;
}

// Next-turn text of record i (the car's road) in entry state state.
void nextTurnRoadText(const tagGUDROADDATA *data, int32_t i, int32_t state, GCHAR *out)
{
    out[0] = 0;
    const int32_t last = data->lCount - 1;
    const tagVMROUTELISTREC &r = data->pstRecords[i];
    // Row number and name come from the car's own record here, because state 2 means that record
    // is the way point.
    if (state == 2) {
        journeyTextOf(r, out);
    } else if (state == 3) {
        turnRoadJourneyText(GUD_JOURNEY_ROWS - 1, out);
    } else if (state == 5) {
        const GCHAR *s = specialName(data->pRoute, r, false);
        copyName(out, GUD_NAME_UNITS, s != nullptr ? s : gud_String(kStrSpecialNoName));
    } else {
        const uint8_t nk = r.ucNextKind;
        // Kind 2 gives no name of its own, so the first later record of another kind supplies it.
        // With next kinds 2, 2, 1 the third record is used. If the rest of the route is all kind
        // 2, out stays empty and gets the no-name string at the end.
        if (nk == 2) {
            for (int32_t j = i + 1; j <= last; ++j) {
                if (data->pstRecords[j].ucNextKind != 2) {
                    turnRoadLinkDivisedText(data->pstRecords[j], out);
                    break;
                }
            }
        } else if (nk == 4) {
            // Runs of kind 4 are skipped, and the first record of another kind, or the first way
            // point, decides the text.
            for (int32_t j = i + 1; j <= last; ++j) {
                const tagVMROUTELISTREC &x = data->pstRecords[j];
                // Tested before the kinds, since a way-point record also has a next kind, and the
                // stop matters more than the road after it.
                if (isWayPoint(x)) {
                    journeyTextOf(x, out);
                } else if (rampKind(x.ucNextKind)) {
                    copyName(out, GUD_NAME_UNITS, gud_String(kStrRamp));
                } else if (roadKind(x.ucNextKind)) {
                    // For a road kind the name is taken one record further on, or from the record
                    // itself when it is the last. The index test keeps the access inside the
                    // records.
                    turnRoadLinkDivisedText(data->pstRecords[j < last ? j + 1 : j], out);
                } else if (x.ucNextKind == 4) {
                    continue;
                } else {
                    copyName(out, GUD_NAME_UNITS, gud_String(kStrExit));
                }
                // Reached by each branch except the kind 4 one, so exactly one record decides.
                break;
            }
        } else if (rampKind(nk)) {
            // On a ramp the following record tells where it leads. The last record has no
            // follower, so out stays empty and the no-name string is used.
            if (i < last) {
                const tagVMROUTELISTREC &x = data->pstRecords[i + 1];
                if (isWayPoint(x))
                    journeyTextOf(x, out);
                else if (roadKind(x.ucNextKind) || x.ucNextKind == 4)
                    turnRoadLinkDivisedText(x, out);
                else if (rampKind(x.ucNextKind))
                    copyName(out, GUD_NAME_UNITS, gud_String(kStrRamp));
                else
                    copyName(out, GUD_NAME_UNITS, gud_String(kStrExit));
            }
        } else if (roadKind(nk)) {
            turnRoadLinkDivisedText(r, out);
        } else if (nk >= 3 && nk <= 19) {
            const GCHAR *s = specialName(data->pRoute, r, true);
            if (s != nullptr)
                Gsnprintf(out, GUD_NAME_UNITS, english() ? GSTR(u"%s %s") : GSTR(u"%s%s"), s, gud_String(kStrHeading));
            else
                copyName(out, GUD_NAME_UNITS, gud_String(kStrExit));
        }
    }
    // Catches searches that found nothing and next kinds outside the branches, such as 0 or 20.
    if (out[0] == 0) copyName(out, GUD_NAME_UNITS, gud_String(kStrNoName));
}

// Entry state of the car's road record without the list's start flag.
int32_t carRecordState(const tagVMROUTELISTREC &r)
{
    if (r.nRecord == 1) return 1;
    // The side bit is cleared so that an image compares equal with or without it.
    const uint32_t k = r.unImage & ~GUD_TURN_SIDE_BIT;
    if (k == GUD_TURN_DESTINATION) return 3;
    if (isWayPoint(r)) return 2;
    return k == GUD_TURN_SPECIAL ? 5 : 4;
}

}  // namespace

// Returns a pointer to shared storage in g_stguidance, which the next call clears and refills.
// Callers must not free it and should copy what they want to keep. Once a route is resolved the
// call succeeds even if parts of the data are missing; those fields then hold zero or the no-name
// string.
int32_t GUD_GetManeuverInfo(tagGMANEUVERINFO **info)
{
    if (info == nullptr) return GUD_ERR_ARGUMENT;
    void *route = nullptr;
    if (gud_ResolveRoute(nullptr, &route) != GUD_OK || route == nullptr) return GUD_ERR_NOT_GUIDING;
    tagGUIDESTATREC stat;
    // The result of the statistics call is ignored, so the zeroed record is what makes the
    // remaining time 0 if nothing is written.
    std::memset(&stat, 0, sizeof stat);
    (void)MEK_GUIDE_GetPathStatisticInfo(nullptr, 1, &stat);
    tagVMMANEUVERITEM items[GUD_MULTI_MANEUVERS];
    std::memset(items, 0, sizeof items);
    // This refreshes the shared stNavi as a side effect, and the distances, time and current name
    // below are read from it.
    const int32_t found = MEK_GUIDE_GetManeuvers(GUD_MULTI_MANEUVERS, 1, items, &g_stguidance.stNavi);
    const tagVMNAVIINFO &navi = g_stguidance.stNavi;
    tagGMANEUVERINFO &m = g_stguidance.stManeuver;
    std::memset(&m, 0, sizeof m);
    m.lDistance = navi.nToManeuver;
    m.lRemainDistance = navi.nRemain;
    m.lMinutes = GUD_Second2Minute(navi.nTime);
    m.lRemainMinutes = GUD_Second2Minute(stat.anStat[GUIDE_STAT_REMAIN_TIME]);
    copyName(m.szRoadName, GUD_NAME_UNITS, hasText(navi.pszCurName) ? navi.pszCurName : gud_String(kStrNoName));
    // With no maneuver found the turn kind stays 0 from the clearing above.
    if (found > 0) m.ulTurnKind = items[0].unPicture;
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof data);
    if (gud_ReadRoadData(route, GUD_READ_ROADS | GUD_READ_CAR, &data) == GUD_OK && data.pstRecords != nullptr) {
        // The car's road number plus one is the index of its record: road 4 uses record 5. Index 0
        // and indexes past the end are skipped, which leaves the next name empty for the fallback
        // below.
        const int32_t i = data.stCar.nRoad + 1;
        if (i >= 1 && i < data.lCount) {
            // The id is copied because the conversion takes a non-const pointer.
            tagGVAEOBJECTID id = data.pstRecords[i].stRoadID;
            (void)MAPPUB_ObjectIDVAE_BL(0, &id, &m.stCurRoad);
            nextTurnRoadText(&data, i, carRecordState(data.pstRecords[i]), m.szNextName);
        }
    }
    // Runs after a failed read as well, which is why data is zeroed before the read. The next name
    // has been copied into m by now.
    gud_ReleaseRoadData(&data);
    if (m.szNextName[0] == 0) copyName(m.szNextName, GUD_NAME_UNITS, gud_String(kStrNoName));
    // Keeps the name of the road being driven in the shared state too, cut to that buffer's own
    // size.
    if (g_pstGudState != nullptr) copyName(g_pstGudState->szCurRoadName, GMAX_NAME, m.szRoadName);
    *info = &m;
    return GUD_OK;
}

// Fills the caller's array instead of shared storage and uses a local navigation record, so the
// stNavi behind the panels is left alone. *filled is set to the number of entries written, or to 0
// when there is no maneuver.
int32_t GUD_GetMultiManeuverInfo(tagGMANEUVERINFO *items, int32_t count, int32_t flag, int32_t *filled)
{
    if (items == nullptr || filled == nullptr) return GUD_ERR_ARGUMENT;
    // A count out of range asks for GUD_MULTI_MANEUVERS, so items must have room for that many
    // unless a smaller valid count is passed.
    if (count < 1 || count > GUD_MULTI_MANEUVERS) count = GUD_MULTI_MANEUVERS;
    tagVMMANEUVERITEM recs[GUD_MULTI_MANEUVERS];
    std::memset(recs, 0, sizeof recs);
    tagVMNAVIINFO navi;
    std::memset(&navi, 0, sizeof navi);
    int32_t n = MEK_GUIDE_GetManeuvers(count, flag, recs, &navi);
    // Keeps the loop inside recs and items should the kernel report more than was asked for.
    if (n > count) n = count;
    if (n <= 0) {
        *filled = 0;
        return GUD_ERR_NOT_GUIDING;
    }
    for (int32_t i = 0; i < n; ++i) {
        tagGMANEUVERINFO &m = items[i];
        std::memset(&m, 0, sizeof m);
        m.ulTurnKind = recs[i].unPicture;
        m.lDistance = recs[i].nDistance;
        // Minutes like the next-maneuver panel's, not raw seconds.
        m.lMinutes = GUD_Second2Minute(recs[i].nTime);
        m.lRemainDistance = recs[i].nAfterDis;
        m.lRemainMinutes = GUD_Second2Minute(recs[i].nAfterTime);
        // Forces an end on the kernel's fixed-size name before it is read as a string.
        recs[i].szNextName[GUIDE_NAME_UNITS - 1] = 0;
        copyName(m.szNextName, GUD_NAME_UNITS, recs[i].szNextName);
    }
    // The current road belongs to the first entry alone; the others keep the empty road name from
    // the clearing.
    copyName(items[0].szRoadName, GUD_NAME_UNITS, hasText(navi.pszCurName) ? navi.pszCurName : gud_String(kStrNoName));
    *filled = n;
    return GUD_OK;
}

// ---- Highway panel ---------------------------------------------------------------------------

namespace {

// Name of a facility from its record's first special name (mode 1).
void facilityName(void *route, const tagVMROUTELISTREC &r, GCHAR *out)
{
    out[0] = 0;
    tagVMSPNAMERESULT *names = nullptr;
    // On failure or without names, out stays empty and the facility has no name.
    if (MEK_GUIDE_GetOneRoadSpName(route, r.nRecord - 1, 1, &names) != 0 || names == nullptr || names->nCount < 1)
        return;
    const int32_t kind = names->astItem[0].nKind;
    // Kinds 7 and 8 show their own text if there is one. The other kinds from 0 to 9 show the
    // general service word, and a kind outside that range leaves the name empty.
    if (kind == 7 || kind == 8)
        copyName(out, GUD_NAME_UNITS, hasText(names->astItem[0].pszText) ? names->astItem[0].pszText
                                                                         : gud_String(kStrService));
    else if (kind >= 0 && kind <= 9)
        copyName(out, GUD_NAME_UNITS, gud_String(kStrService));
}

void fillFacility(const tagGUDROADDATA *data, int32_t r, tagGHIGHWAYFACILITY *f)
{
    const tagVMROUTELISTREC &rec = data->pstRecords[r];
    // Both values count from the route start: a facility at 12000 m with 9500 m driven is 2500 m
    // ahead. A negative result is shown as 0.
    const int32_t fromCar = rec.nFromStart - data->stCar.nDriven;
    f->lFromCar = fromCar > 0 ? fromCar : 0;
    const int32_t n = rec.nRecord;
    // Times are indexed by record number, not by r, and a number outside the array gives 0
    // minutes.
    f->lMinutes = n >= 0 && n < data->lTimeCount ? GUD_Second2Minute(data->plTimes[n]) : 0;
    f->lSpecial = rec.nSpNames;
    facilityName(data->pRoute, rec, f->szName);
}

// The record number must be above 0 because facilityName passes it on less one.
bool hasFacility(const tagVMROUTELISTREC &r) { return r.nSpNames >= 0 && r.nRecord > 0; }

// Fills entries from slot on with the facilities from the car's road on.
void fillFacilities(const tagGUDROADDATA *data, int32_t slot)
{
    const int32_t c = data->stCar.nRoad + 1;
    // Stops at the end of the records or of the allocated entries, whichever comes first, so slot
    // cannot run past the array.
    for (int32_t r = c > 0 ? c : 0; r < data->lCount && slot < g_stguidance.lFacilityCount; ++r) {
        if (!hasFacility(data->pstRecords[r])) continue;
        fillFacility(data, r, &g_stguidance.pstFacilities[slot++]);
    }
}

}  // namespace

// Finds where the highway ends and, if the car is on one, adds the current road and the
// facilities. The facility array is cached per route and language, and its contents are refreshed
// on each request. The returned structure is shared storage; its facility pointer stays valid
// until GUD_FreeHighwayManeuverInfo or a changed key frees the array.
int32_t GUD_GetHighwayManeuverInfo(tagGHIGHWAYMANEUVERINFO **info)
{
    if (info == nullptr) return GUD_ERR_ARGUMENT;
    void *route = nullptr;
    if (gud_ResolveRoute(nullptr, &route) != GUD_OK || route == nullptr) return GUD_ERR_NOT_GUIDING;
    tagVMMANEUVERITEM item;
    std::memset(&item, 0, sizeof item);
    if (MEK_GUIDE_GetManeuvers(1, 0, &item, &g_stguidance.stNavi) <= 0) return GUD_ERR_DATA;
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_HIGHWAY];
    const int32_t language = gud_Language();
    if (key.pRoute != route || key.lLanguage != language) {
        GUD_FreeHighwayManeuverInfo();
        // Set after the free, because freeing also resets the key.
        key.pRoute = route;
        key.lLanguage = language;
    }
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof data);
    // All roads are read here, so records and times must have the same length before one is used
    // to index the other.
    if (gud_ReadRoadData(route, GUD_READ_ROADS | GUD_READ_TIMES | GUD_READ_CAR, &data) != GUD_OK ||
        data.pstRecords == nullptr || data.plTimes == nullptr || data.lCount <= 0 || data.lCount != data.lTimeCount) {
        gud_ReleaseRoadData(&data);
        return GUD_ERR_DATA;
    }
    tagGHIGHWAYMANEUVERINFO &w = g_stguidance.stHighwayWork;
    // Starts at 1 or later so that the record before r exists in the search below.
    const int32_t c = data.stCar.nRoad + 1 > 1 ? data.stCar.nRoad + 1 : 1;
    int32_t result = GUD_ERR_FAIL;
    for (int32_t r = c; r < data.lCount; ++r) {
        const tagVMROUTELISTREC &rec = data.pstRecords[r];
        // The highway ends at the first record whose next class is not 1 while the one before
        // still has 1. For next classes 1, 1, 2 that is the third record.
        if (rec.ucNextClass != 1 && data.pstRecords[r - 1].ucNextClass == 1) {
            const int32_t fromCar = rec.nFromStart - data.stCar.nDriven;
            w.lToHighwayEnd = fromCar > 0 ? fromCar : 0;
            // A record number past the time array falls back to the index r, which the equal
            // lengths keep in range.
            w.lToHighwayEndMinutes = GUD_Second2Minute(data.plTimes[rec.nRecord < data.lTimeCount ? rec.nRecord : r]);
            copyName(w.szAfterName, GUD_NAME_UNITS,
                     hasText(rec.pszNextName) ? rec.pszNextName : gud_String(kStrNoName));
            result = GUD_OK;
            break;
        }
    }
    *info = &w;
    // Off a highway the answer is just the coming end of one, so without such an end the caller
    // gets null and GUD_ERR_FAIL.
    if (g_stguidance.stNavi.ucClass != 1) {
        gud_ReleaseRoadData(&data);
        if (result != GUD_OK) *info = nullptr;
        return result;
    }
    // On a highway: the current part and the facilities ahead.
    tagGUIDESTATREC stat;
    std::memset(&stat, 0, sizeof stat);
    (void)MEK_GUIDE_GetPathStatisticInfo(nullptr, 1, &stat);
    const tagVMNAVIINFO &navi = g_stguidance.stNavi;
    if (c < data.lCount) {
        tagGVAEOBJECTID id = data.pstRecords[c].stRoadID;
        (void)MAPPUB_ObjectIDVAE_BL(0, &id, &w.stCurRoad);
    }
    w.lNaviWord = navi.nRoad;
    w.lToManeuver = navi.nToManeuver;
    w.lToManeuverSeconds = navi.nTime;
    w.lRemain = navi.nRemain;
    w.lRemainSeconds = stat.anStat[GUIDE_STAT_REMAIN_TIME];
    copyName(w.szCurName, GUD_NAME_UNITS, hasText(navi.pszCurName) ? navi.pszCurName : gud_String(kStrNoName));
    copyName(w.szNextName, GUD_NAME_UNITS, hasText(navi.pszNextName) ? navi.pszNextName : gud_String(kStrNoName));
    // No array means a first request, a changed key or a route without facilities. The last case
    // comes through here again each time, as nothing is allocated.
    if (g_stguidance.pstFacilities == nullptr) {
        int32_t total = 0;
        // Counts over the whole route, so later requests can write at an offset without allocating
        // again.
        for (int32_t r = 0; r < data.lCount; ++r)
            if (hasFacility(data.pstRecords[r])) ++total;
        w.lFacilityCount = 0;
        w.pstFacilities = nullptr;
        if (total > 0) {
            auto *f = static_cast<tagGHIGHWAYFACILITY *>(Gmalloc(sizeof(tagGHIGHWAYFACILITY) * static_cast<size_t>(total)));
            if (f == nullptr) {
                gud_ReleaseRoadData(&data);
                *info = nullptr;
                return GUD_ERR_MEMORY;
            }
            std::memset(f, 0, sizeof(tagGHIGHWAYFACILITY) * static_cast<size_t>(total));
            g_stguidance.pstFacilities = f;
            g_stguidance.lFacilityCount = total;
            fillFacilities(&data, 0);
            w.lFacilityCount = total;
            w.pstFacilities = f;
        }
        gud_ReleaseRoadData(&data);
        *info = &w;
        return GUD_OK;
    }
    // Later requests: skip the facilities behind the car.
    int32_t passed = 0;
    // Facilities before the car's record, which is also the slot where the refreshed entries
    // start.
    for (int32_t r = 0; r < c && r < data.lCount; ++r)
        if (hasFacility(data.pstRecords[r])) ++passed;
    tagGHIGHWAYMANEUVERINFO &out = g_stguidance.stHighwayOut;
    // The work structure keeps the start of the array, and the copy handed out points further in.
    // With 5 facilities and 2 passed it starts at the third and counts 3.
    out = w;
    if (passed < g_stguidance.lFacilityCount) {
        fillFacilities(&data, passed);
        out.pstFacilities = g_stguidance.pstFacilities + passed;
        out.lFacilityCount = g_stguidance.lFacilityCount - passed;
    } else {
        out.pstFacilities = nullptr;
        out.lFacilityCount = 0;
    }
    gud_ReleaseRoadData(&data);
    *info = &out;
    return GUD_OK;
}

// The work and output structures are cleared too since both can point into the freed array.
// Resetting the key makes the next request set it anew. Pointers handed out earlier are invalid
// after this, and calling it twice is harmless.
void GUD_FreeHighwayManeuverInfo(void)
{
    if (g_stguidance.pstFacilities != nullptr) Gfree(g_stguidance.pstFacilities);
    g_stguidance.pstFacilities = nullptr;
    g_stguidance.lFacilityCount = 0;
    std::memset(&g_stguidance.stHighwayWork, 0, sizeof g_stguidance.stHighwayWork);
    std::memset(&g_stguidance.stHighwayOut, 0, sizeof g_stguidance.stHighwayOut);
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_HIGHWAY];
    key.pRoute = nullptr;
    key.lLanguage = -1;
}
