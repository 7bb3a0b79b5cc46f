// Doubles of the road list's, main roads' and traffic bar's neighbours (see gud_d_doubles.h).
#include "tests/guide/gud_d_doubles.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Engine/frame/config/gstr_language.h"
#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/middle/gud.h"

namespace navi::gudd {

namespace {
// Names stay where the records point.
std::deque<std::u16string> &names()
{
    static std::deque<std::u16string> n;
    return n;
}
const GCHAR *keep(const char16_t *s)
{
    if (s == nullptr) return nullptr;
    // A deque's push at the end leaves existing elements where they are, so c_str pointers handed
    // out earlier stay valid, short strings included. Nothing removes an entry, and reset() leaves
    // this store alone, so records outlive the test step that built them.
    names().emplace_back(s);
    return reinterpret_cast<const GCHAR *>(names().back().c_str());
}

const std::map<int32_t, std::u16string> kChinese = {
    {39, u"无名路"}, {41, u"进入"}, {55, u"未知道路"}, {56, u"起点"}, {58, u"途经点"}, {63, u"前往"}, {64, u"道路"},
};
const std::map<int32_t, std::u16string> kEnglish = {
    {GSTR_NO_NAME, u"No name"}, {41, u"Enter"}, {55, u"Unknown road"}, {56, u"start"}, {58, u"Via"}, {63, u"towards"},
    {64, u"road"},
};
}  // namespace

Route makeRoute(const std::vector<Rec> &recs)
{
    // The total is summed first because each record's remaining distance is derived from it. The
    // length of record 0 is ignored throughout. Lengths 0, 100 and 250 give total 350, distances
    // from the start 0, 100 and 350, and remaining distances 350, 250 and 0.
    Route r;
    int32_t total = 0;
    for (size_t i = 1; i < recs.size(); ++i) total += recs[i].length;
    r.total = total;
    int32_t along = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec &s = recs[i];
        tagVMROUTELISTREC rec;
        std::memset(&rec, 0, sizeof(rec));
        if (i > 0) along += s.length;
        rec.stRoadID = tagGVAEOBJECTID{0, 0, 1, 7, 1000u + static_cast<uint32_t>(i)};
        rec.nFromPrev = i > 0 ? s.length : 0;
        rec.nFromStart = along;
        rec.nRemain = total - along;
        rec.ucAttr = s.attr;
        rec.ucOwnClass = s.cls;
        rec.ucNextKind = s.nextKind;
        rec.ucNextClass = s.cls;
        rec.pszName = keep(s.name);
        rec.pszNextName = keep(s.nextName);
        // The start test comes first, so a route of a single record gets the start's code 21 and
        // turn kind 1, not the destination's. Records in between keep their own code and get turn
        // kind 20 + i, for example 21 for record 1.
        rec.nCode = i == 0 ? 21 : i + 1 == recs.size() ? 22 : s.code;
        rec.unImage = i == 0 ? 1u : i + 1 == recs.size() ? 6u : 20u + static_cast<uint32_t>(i);
        rec.nRecord = static_cast<int32_t>(i);
        rec.nX = s.x;
        rec.nY = 57000000;
        r.records.push_back(rec);
        r.times.push_back(s.seconds);
        r.tmc.push_back(tagGUDTMCPAIR{s.state, s.event});
    }
    return r;
}

tagGUDROADDATA dataOf(Route &route, void *handle)
{
    // The result only borrows the route's arrays: the route must outlive it, and its vectors must
    // not grow meanwhile. The traffic array belongs to a vector here, so this result must not go
    // to the release double, which hands that pointer to Gfree.
    tagGUDROADDATA d;
    std::memset(&d, 0, sizeof(d));
    d.pRoute = handle;
    d.pstRecords = route.records.data();
    d.lCount = static_cast<int32_t>(route.records.size());
    d.plTimes = route.times.data();
    d.lTimeCount = static_cast<int32_t>(route.times.size());
    d.pstTmc = route.tmc.data();
    d.lTmcCount = static_cast<int32_t>(route.tmc.size());
    d.stCar = route.car;
    return d;
}

Doubles &doubles()
{
    static Doubles d;
    return d;
}

void reset()
{
    doubles() = Doubles{};
    // After the reset every point lies in province 1, so a test that needs a province border or an
    // unreadable point installs its own function afterwards.
    doubles().province = [](int32_t, int32_t *code) {
        *code = 1;
        return true;
    };
}

std::u16string str(int32_t index)
{
    const auto &table = doubles().language == 1 ? kEnglish : kChinese;
    const auto it = table.find(index);
    // An index missing from the table yields "S" and its last digit, so 57 gives "S7". Indexes 47
    // and 57 therefore read the same, and a test telling strings apart needs table entries.
    return it != table.end() ? it->second : std::u16string(u"S") + static_cast<char16_t>(u'0' + index % 10);
}

std::u16string text(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char16_t>(*s);
    return out;
}

void clearState()
{
    // Everything the state owns has to be released before the final memset, which wipes the
    // pointers. Within the turn list, each entry's sub-array goes before the array that holds the
    // entries.
    GUD_FreeGuideRoadTMCList(1);
    GUD_FreeGuideRoadList();
    gud_FreeMainRoadCache(nullptr);
    tagGMANEUVERTEXTLIST &tl = g_stguidance.stTurnList;
    for (uint32_t i = 0; tl.pstItems != nullptr && i < tl.ulCount; ++i) Gfree(tl.pstItems[i].pstSub);
    Gfree(tl.pstItems);
    Gfree(g_stguidance.pEventBuffer);
    std::memset(&g_stguidance, 0, sizeof(g_stguidance));
}

}  // namespace navi::gudd

using navi::gudd::doubles;

extern "C" {

int32_t __wrap_gud_ResolveRoute(void *route, void **out)
{
    if (out == nullptr) return GUD_ERR_ARGUMENT;
    *out = nullptr;
    if (route != nullptr) {
        // A handle passed explicitly must be in the listed set, even when it is also the guided
        // one. Only a null route falls back to the guided handle.
        if (doubles().listed.count(route) == 0) return GUD_ERR_ARGUMENT;
        *out = route;
        return GUD_OK;
    }
    if (doubles().guided == nullptr) return GUD_ERR_NOT_GUIDING;
    *out = doubles().guided;
    return GUD_OK;
}

int32_t __wrap_gud_ReadRoadData(void *route, int32_t what, tagGUDROADDATA *out)
{
    // The output is cleared before the look-up, so a failed read leaves null arrays and zero
    // counts, and releasing it does nothing. The read is counted even when it fails.
    std::memset(out, 0, sizeof(*out));
    out->pRoute = route;
    ++doubles().reads;
    // The maneuver flag picks which route the test's function serves. If roads and maneuvers are
    // both requested, the function is asked for maneuvers.
    navi::gudd::Route *r = doubles().routeOf ? doubles().routeOf(route, (what & GUD_READ_MANEUVERS) != 0) : nullptr;
    if (r == nullptr) return GUD_ERR_DATA;
    if ((what & (GUD_READ_ROADS | GUD_READ_MANEUVERS)) != 0) {
        out->pstRecords = r->records.data();
        out->lCount = static_cast<int32_t>(r->records.size());
    }
    if ((what & GUD_READ_TIMES) != 0) {
        out->plTimes = r->times.data();
        out->lTimeCount = static_cast<int32_t>(r->times.size());
    }
    if ((what & GUD_READ_TMC) != 0) {
        // A copy of its own, as the kernel hands out (given back by the release).
        const size_t bytes = r->tmc.size() * sizeof(tagGUDTMCPAIR);
        out->pstTmc = static_cast<tagGUDTMCPAIR *>(Gmalloc(bytes));
        std::memcpy(out->pstTmc, r->tmc.data(), bytes);
        out->lTmcCount = static_cast<int32_t>(r->tmc.size());
    }
    if ((what & GUD_READ_CAR) != 0) out->stCar = r->car;
    return GUD_OK;
}

void __wrap_gud_ReleaseRoadData(tagGUDROADDATA *data)
{
    // Only data carrying a traffic array counts as a release, so reads without GUD_READ_TMC leave
    // the counter alone. Clearing the pointer below makes a second release of the same data a
    // no-op.
    if (data == nullptr || data->pstTmc == nullptr) return;
    ++doubles().releases;
    Gfree(data->pstTmc);
    data->pstTmc = nullptr;
    data->lTmcCount = 0;
}

int32_t __wrap_guide_GetPathStatisticInfo(void *route, int32_t remaining, void *stat)
{
    (void)route;
    (void)remaining;
    auto *out = static_cast<tagGUIDESTATREC *>(stat);
    std::memset(out, 0, sizeof(*out));
    out->anStat[GUIDE_STAT_TOTAL] = doubles().statTotal;
    out->anStat[GUIDE_STAT_REMAIN_TOTAL] = doubles().statRemain;
    // The figures are written even when the scripted result is an error, so a caller that ignores
    // the result still sees them.
    return doubles().statResult;
}

const GCHAR *__wrap_GSTR_GetString(int32_t index)
{
    // One buffer per index keeps a returned pointer usable while other strings are fetched.
    // Fetching the same index again rewrites its buffer, so after a language switch an older
    // pointer shows the new text. Text is cut at 63 units.
    static GCHAR buffers[200][64];
    if (index < 0 || index >= 200) return nullptr;
    const std::u16string s = navi::gudd::str(index);
    size_t i = 0;
    for (; i < s.size() && i < 63; ++i) buffers[index][i] = static_cast<GCHAR>(s[i]);
    buffers[index][i] = 0;
    return buffers[index];
}

int32_t __real_CFG_GetParam(int32_t id, void *value);
int32_t __wrap_CFG_GetParam(int32_t id, void *value)
{
    // Only the language query is answered here; other parameters, and a null value pointer, go to
    // the real function.
    if (id == G_SYS_LANGUAGE && value != nullptr) {
        *static_cast<int32_t *>(value) = doubles().language;
        return 0;
    }
    return __real_CFG_GetParam(id, value);
}

int32_t __wrap_dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    (void)path;
    // The request receives a pointer to this one static record, so the next successful call
    // overwrites the code an earlier caller still points at.
    static tagGADMINCODE code;
    auto *req = static_cast<tagDBADCODEREQUEST *>(request);
    ++doubles().adminCalls;
    // The level is logged before the province is looked up, so points that cannot be read appear
    // in the log too.
    doubles().adminLevels.push_back(req->lLevel);
    int32_t value = 0;
    if (!doubles().province || !doubles().province(point->x, &value)) {
        req->nCount = 0;
        return 0;
    }
    code = tagGADMINCODE{156, value};
    req->nCount = 1;
    req->pstCodes = &code;
    return 1;
}

// Composition double: every record its own entry, text "T<idx>", the record's
// length as the group distance; way points 2, destination 3, others 4.
int32_t __wrap_GUD_ComRoadCrossInfo(const tagGUDROADDATA *data, int32_t idx, int32_t *next, int32_t *chosen,
                                    int32_t *distance, GCHAR *text)
{
    doubles().composed.push_back(idx);
    const tagVMROUTELISTREC &rec = data->pstRecords[idx];
    *next = idx + 1;
    *chosen = idx;
    *distance = rec.nFromPrev;
    char t[16];
    const int n = std::snprintf(t, sizeof t, "T%d", static_cast<int>(idx));
    // Running up to and including n copies the terminating zero as well. Record 3 gives "T3" and
    // three units written.
    for (int i = 0; i <= n; ++i) text[i] = static_cast<GCHAR>(t[i]);
    if (gud_IsWayPoint(&rec) != 0) return 2;
    return rec.nCode == 22 ? 3 : 4;
}

void __wrap_GUD_RoadNode2GManeuvertext(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry)
{
    const tagVMROUTELISTREC &rec = data->pstRecords[r];
    // Only the fields below are set; the rest of the entry, its sub-array pointer included, stays
    // as the caller left it.
    std::memcpy(&entry->stRoad, &rec.stRoadID, sizeof(rec.stRoadID));
    entry->ulRecord = static_cast<uint32_t>(rec.nRecord);
    entry->ulTurnKind = rec.unImage;
    entry->lRemain = rec.nRemain;
    entry->lFlags = rec.ucAttr;
    entry->stCoord = tagGCOORD{rec.nX, rec.nY};
}

}  // extern "C"
