// Main roads of a guide route: the few roads that carry most of it, found
// once per route (share of the route by road class, start and end province
// extras, neighbours of one name merged) and kept in a six-entry cache that
// the turn list and the map's main-road drawing read; and the main-road form
// of the turn list, which groups the turn-list entries under them.
//
// The cache's index arrays come from the engine heap, not from the map
// view's pool: the cache belongs to guidance and outlives any one map pool.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_roads.h"
#include "Engine/map/view/mappub_util.h"
#include "mek_forward.h"

namespace mc = navi::maneuvercodes;

namespace {

constexpr int32_t kProvinceLevel = 3;
// Serves twice in GUD_CollectMainRoad: as the size of the reserve, and as the number of ordinary
// beginnings up to which that reserve is used.
constexpr int32_t kHeldCandidates = 3;
constexpr uint8_t kKindSlip = 2;  // a stretch after a record of next kind 2 is never a candidate

// Engine strings of the main-road texts.
constexpr int32_t kStrNoName = 39;
constexpr int32_t kStrEnter = 41;
constexpr int32_t kStrStart = 56;
constexpr int32_t kStrWayPoint = 58;
constexpr int32_t kStrToward = 63;
constexpr int32_t kStrRoad = 64;
constexpr int32_t kStartTextUnits = GUD_NAME_UNITS;  // the start's second text: at most 63 units

// The route handle is the key, and a null pRoute marks a free slot. A slot with a route but null
// plIndexes remembers that classifying it gave no usable result. The slot owns plIndexes, and
// clearEntry frees it.
tagGUDMAINROADCACHE s_astMainRoad[GUD_ROUTE_SLOTS];

bool named(const tagVMROUTELISTREC &r) { return r.pszName != nullptr && r.pszName[0] != 0; }
bool hasNextName(const tagVMROUTELISTREC &r) { return r.pszNextName != nullptr && r.pszNextName[0] != 0; }
bool isWay(const tagVMROUTELISTREC &r) { return gud_IsWayPoint(&r) != 0; }
// Meaningful only after isWay has said yes: the number is the offset from the base code, so base +
// 2 is way point 2.
int32_t wayNumber(const tagVMROUTELISTREC &r) { return r.nCode - static_cast<int32_t>(mc::kCodeWayPointBase); }
// A language that cannot be read comes back as 0, so the texts then take the Chinese format.
bool english() { return gud_Language() == 1; }
const GCHAR *S(int32_t index) { return gud_String(index); }
const GCHAR *nameOr39(const GCHAR *name) { return name != nullptr && name[0] != 0 ? name : gud_String(kStrNoName); }
const GCHAR *G(const char16_t *s) { return reinterpret_cast<const GCHAR *>(s); }

// The province code of a record's point; false when it cannot be read.
bool provinceOf(const tagVMROUTELISTREC &r, int32_t *code)
{
    const tagGCOORD at = {r.nX, r.nY};
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = kProvinceLevel;
    if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), &at, &request) <= 0 || request.nCount <= 0 ||
        request.pstCodes == nullptr) {
        return false;
    }
    *code = request.pstCodes[0].lAdminCode;
    return true;
}

// Records first..end-1 all carry one name (a missing name counts as one too).
bool allShareOneName(const tagVMROUTELISTREC *recs, int32_t first, int32_t end)
{
    // With one record or none the loop does not run and the answer is true, so the province
    // helpers collect nothing from so short a part.
    for (int32_t i = first + 1; i < end; ++i) {
        const bool a = named(recs[first]);
        const bool b = named(recs[i]);
        if (a != b || (a && gud_SameName(recs[first].pszName, recs[i].pszName) == 0)) return false;
    }
    return true;
}

// A collection of main-road beginnings from a part of the route.
void collectInto(const tagVMROUTELISTREC *recs, int32_t first, int32_t end, int32_t total, int32_t *count,
                 int32_t **array)
{
    *count = 0;
    *array = nullptr;
    // The first pass counts and the second fills. Both must get the same arguments, or the array
    // would not fit the second result. The caller frees the array; when memory runs out it sees a
    // count of 0 and null.
    const int32_t n = GUD_CollectMainRoad(recs, first, end, total, 1, nullptr);
    if (n <= 0) return;
    auto *out = static_cast<int32_t *>(Gmalloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (out == nullptr) return;
    for (int32_t i = 0; i < n; ++i) out[i] = -1;
    *count = GUD_CollectMainRoad(recs, first, end, total, 0, out);
    *array = out;
}

// From the main road at index, the record where its name ends (another or
// no name, a way point, or a record whose own next kind connects); -1 when
// the walk runs past the last record.
int32_t walkMainRoad(const tagGUDROADDATA *data, int32_t index)
{
    const tagVMROUTELISTREC *recs = data->pstRecords;
    int32_t k = index;
    for (;;) {
        ++k;
        if (k >= data->lCount) return -1;
        const tagVMROUTELISTREC &r = recs[k];
        // The walk starts behind index, so the next kind of the main road's own first record is
        // not tested. If records 4 to 6 share a name and 7 has another, the walk from 4 gives 7.
        if (gud_SameName(r.pszName, recs[index].pszName) == 0 || isWay(r) || gud_IsConnectingKind(r.ucNextKind) != 0) {
            return k;
        }
    }
}

// 1 when the extras of a province are wanted: the main road at index lies
// outside it and does not reach it.
bool outsideProvince(const tagGUDROADDATA *data, int32_t index, int32_t province)
{
    // Each doubt ends in false: a province that cannot be read, a main road without a name, or one
    // that runs to the end of the route. Extras are wanted only when the codes at both the
    // beginning and the end of the road were read and differ from the given province.
    const tagVMROUTELISTREC *recs = data->pstRecords;
    int32_t code = 0;
    if (!provinceOf(recs[index], &code) || code == province) return false;
    if (!named(recs[index])) return false;
    const int32_t k = walkMainRoad(data, index);
    if (k < 0) return false;
    return provinceOf(recs[k], &code) && code != province;
}

void formatText(GCHAR *out, int32_t capacity, const char16_t *zh, const char16_t *en, ...)
{
    // One argument list serves both formats, so they must name the same arguments in the same
    // order; the English one differs only in its spaces.
    va_list args;
    va_start(args, en);
    Gvsnprintf(out, capacity, G(english() ? en : zh), args);
    va_end(args);
}

// Zeroed entries, or null.
tagGMANEUVERTEXT *newEntries(int32_t n)
{
    if (n <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(n) * sizeof(tagGMANEUVERTEXT);
    auto *p = static_cast<tagGMANEUVERTEXT *>(Gmalloc(bytes));
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

// Sub-entries of records b..end-1 under entry e (heap array, null when none).
// false when memory ran out.
bool attachSubs(const tagGUDROADDATA *data, int32_t b, int32_t end, tagGMANEUVERTEXT *e)
{
    // One sub-entry at most comes from each record, so end - b slots are enough. An empty range,
    // or records that yield no text, counts as success with pstSub null; false is kept for missing
    // memory, which makes the whole list fail.
    e->pstSub = nullptr;
    e->ulSubCount = 0;
    if (end > data->lCount) end = data->lCount;
    if (b < 0 || b >= end) return true;
    tagGMANEUVERTEXT *subs = newEntries(end - b);
    if (subs == nullptr) return false;
    const int32_t n = GUD_ComMainRoadCrossInfo(data, b, end, end - b, subs);
    if (n <= 0) {
        Gfree(subs);
        return true;
    }
    e->pstSub = subs;
    e->ulSubCount = static_cast<uint32_t>(n);
    // The entry's lights are the sum over its sub-entries, so 2, 0 and 3 give 5. Without
    // sub-entries the value set by fillFrom stays.
    int32_t lights = 0;
    for (int32_t i = 0; i < n; ++i) lights += subs[i].lLights;
    e->lLights = lights;
    return true;
}

// The count may include slots that were never filled: newEntries zeroed them, so their pstSub is
// null.
void freeEntries(tagGMANEUVERTEXT *items, int32_t count)
{
    if (items == nullptr) return;
    for (int32_t i = 0; i < count; ++i) Gfree(items[i].pstSub);
    Gfree(items);
}

// The last record the distances of a main road run to.
int32_t endRecord(const tagGUDROADDATA *data, int32_t t) { return t < data->lCount ? t : data->lCount - 1; }

// The entry of record r (its fields; no text, no distance), road id cleared when asked.
void fillFrom(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *e, bool clearRoad)
{
    std::memset(e, 0, sizeof(*e));
    // A way point on the last record asks for the record behind it. With 10 records and the way
    // point at 9, r is 10 and falls back to 9.
    if (r < 0 || r >= data->lCount) r = data->lCount - 1;
    GUD_RoadNode2GManeuvertext(data, r, e);
    // Reset after the conversion, so that pstSub is either null or an array from attachSubs when
    // freeEntries comes to free it.
    e->pstSub = nullptr;
    e->ulSubCount = 0;
    e->pstEvents = nullptr;
    e->lEventCount = 0;
    if (clearRoad) std::memset(&e->stRoad, 0, sizeof(e->stRoad));
}

// Whether the road changes at the first main road d.
bool roadChangesAt(const tagGUDROADDATA *data, int32_t d)
{
    const tagVMROUTELISTREC *recs = data->pstRecords;
    // The comparison is between the names that follow record 0 and record d. A way point, or a
    // first record with no next name, counts as a change; a main road with no next name does not.
    if (isWay(recs[d]) || !hasNextName(recs[0])) return true;
    return hasNextName(recs[d]) && Gstrcmp(recs[d].pszNextName, recs[0].pszNextName) != 0;
}

// Way point d followed directly by a beginning of its name that is not a way point.
bool wayJoinsNext(const tagGUDROADDATA *data, int32_t d, int32_t t)
{
    const tagVMROUTELISTREC *recs = data->pstRecords;
    // The last main road's t is the closing index, equal to lCount and not a record, so the bound
    // must be tested before recs[t] is read.
    return t == d + 1 && t < data->lCount && gud_SameName(recs[d].pszName, recs[t].pszName) != 0 && !isWay(recs[t]);
}

// The two start entries; 0 when memory ran out, else 2.
int32_t writeStart(const tagGUDROADDATA *data, const int32_t *indexes, bool extraStart, tagGMANEUVERTEXT *out)
{
    const tagVMROUTELISTREC *recs = data->pstRecords;
    // GUD_CopyMainRoadName has checked that there are at least two main roads and two records, so
    // indexes[1] and record 1 exist.
    const int32_t d = indexes[0];
    const int32_t t = indexes[1];
    fillFrom(data, 0, &out[0], false);
    Gstrlcpy(out[0].szText, nameOr39(recs[0].pszName), GUD_TEXT_UNITS);
    tagGMANEUVERTEXT &e = out[1];
    fillFrom(data, 1, &e, true);
    if (extraStart) {
        if (isWay(recs[d])) {
            formatText(e.szText, kStartTextUnits, u"%s%s%s%s%d", u"%s %s %s %s%d", S(kStrEnter), S(kStrStart),
                       S(kStrToward), S(kStrWayPoint), wayNumber(recs[d]));
        } else if (named(recs[d])) {
            formatText(e.szText, kStartTextUnits, u"%s%s%s%s", u"%s %s %s %s", S(kStrEnter), S(kStrStart),
                       S(kStrToward), recs[d].pszName);
        } else {
            formatText(e.szText, kStartTextUnits, u"%s%s%s", u"%s %s %s", S(kStrEnter), S(kStrStart), S(kStrRoad));
        }
        // This entry covers only the way to the first main road, which gets an entry of its own
        // later. When d is 1 the distance is 0 and there are no sub-entries.
        e.lDistance = gud_StretchStart(data, d) - gud_StretchStart(data, 1);
        if (!attachSubs(data, 1, d, &e)) return 0;
    } else {
        if (named(recs[1])) {
            formatText(e.szText, kStartTextUnits, u"%s%s%s", u"%s %s %s", S(kStrEnter), recs[1].pszName, S(kStrRoad));
        }
        e.lDistance = gud_StretchStart(data, endRecord(data, t)) - gud_StretchStart(data, d);
        // The start entry also covers the first main road: every record up to the next one.
        if (!attachSubs(data, 1, t, &e)) return 0;
    }
    return 2;
}

}  // namespace

/* ---- Classification -------------------------------------------------------------------- */

int32_t GUD_JudgeMainRoadByDis(int32_t cls, double share)
{
    // A lower class number needs a smaller share of the route: 700 m of 10000 m is 0.07, enough
    // for class 3 but not for class 4. A class outside 1 to 11, 0 included, passes whatever its
    // share.
    double needed = 0.0;
    switch (cls) {
    case 1: needed = 0.03; break;
    case 2: needed = 0.04; break;
    case 3: needed = 0.06; break;
    case 4: needed = 0.09; break;
    case 5: needed = 0.11; break;
    case 6: needed = 0.14; break;
    case 7: needed = 0.16; break;
    case 8: case 9: case 10: case 11: needed = 0.18; break;
    default: return 1;
    }
    return MAPPUB_FloatCompare(share, needed) >= 0 ? 1 : 0;
}

// Cuts records first to end - 1 into stretches of one name. Way points always count as beginnings,
// stretches with a large enough share are added, and the best of the rest wait in a small reserve.
// The return value is the number of beginnings, in route order, whether or not out is filled; out
// has no size check, so size it with a counting call on the same arguments.
int32_t GUD_CollectMainRoad(const tagVMROUTELISTREC *recs, int32_t first, int32_t end, int32_t total,
                            int32_t countOnly, int32_t *out)
{
    if (recs == nullptr || first < 0 || end <= first) return 0;
    struct Held {
        int32_t index;
        double share;
    };
    std::vector<int32_t> begins;
    int32_t ordinary = 0;  // beginnings that are not way points
    Held held[kHeldCandidates];
    int32_t heldCount = 0;

    int32_t i = first;
    while (i < end) {
        const tagVMROUTELISTREC &q = recs[i];
        if (isWay(q)) {
            begins.push_back(i);
            ++i;
            continue;
        }
        // A named record reached over a connecting kind cannot begin a stretch. Record 0 has no
        // record before it, hence the test on i.
        const bool afterConnecting = i > 0 && gud_IsConnectingKind(recs[i - 1].ucNextKind) != 0;
        if (!named(q) || afterConnecting) {
            ++i;
            continue;
        }
        // Grow the stretch from Q.
        int32_t last = i;
        int32_t cls = q.ucOwnClass;
        bool passedBefore = false;
        for (int32_t j = i + 1; j < end; ++j) {
            const tagVMROUTELISTREC &r = recs[j];
            if (isWay(r)) break;  // the way point is a beginning of its own
            // A record reached over a connecting kind joins the stretch whatever its name. For
            // names A, x, A with the connecting kind on the first record, x is passed over and the
            // stretch runs on to the second A.
            if (gud_IsConnectingKind(recs[j - 1].ucNextKind) != 0) {
                last = j;
                if (passedBefore) break;  // two passed over in a row end the stretch
                passedBefore = true;
                continue;
            }
            passedBefore = false;
            if (gud_SameName(r.pszName, q.pszName) == 0) break;
            last = j;
            cls = std::min<int32_t>(q.ucOwnClass, r.ucOwnClass);
        }
        // nRemain falls along the route, so first minus last is the length: 9000 - 7500 gives
        // 1500. A stretch of a single record has length 0.
        const int32_t length = q.nRemain - recs[last].nRemain;
        const double share = total > 0 ? static_cast<double>(length) / static_cast<double>(total) : 0.0;
        if (total > 0 && length >= 0 && GUD_JudgeMainRoadByDis(cls, share) != 0) {
            begins.push_back(i);
            ++ordinary;
        } else if (total > 0 && !(i > 0 && recs[i - 1].ucNextKind == kKindSlip)) {
            // Hold the three largest shares, smallest first: a new one goes
            // behind the held ones of its share; one that replaces the
            // smallest goes in front of them.
            if (heldCount < kHeldCandidates) {
                int32_t k = heldCount++;
                for (; k > 0 && held[k - 1].share > share; --k) held[k] = held[k - 1];
                held[k] = {i, share};
            } else if (share >= held[0].share) {
                // The held entries move one place to the front, which drops the smallest. With
                // 0.01, 0.03 and 0.05 held, a new 0.04 leaves 0.03, 0.04 and 0.05.
                int32_t k = 0;
                for (; k + 1 < kHeldCandidates && held[k + 1].share < share; ++k) held[k] = held[k + 1];
                held[k] = {i, share};
            }
        }
        // Continues behind the stretch, so no record is part of two stretches. The other branch
        // guarantees progress when the stretch is one record long.
        i = last > i ? last + 1 : i + 1;
    }
    // Way points do not count towards the limit, so a route with many of them can still draw on
    // the reserve. Two ordinary beginnings leave room for one held stretch, three for none.
    for (int32_t h = 0; h < heldCount && ordinary < kHeldCandidates; ++h) {
        begins.push_back(held[h].index);
        ++ordinary;
    }
    // The reserve was appended behind later records. Everything that reads the result takes
    // neighbouring entries as neighbours on the route.
    std::sort(begins.begin(), begins.end());
    const int32_t n = static_cast<int32_t>(begins.size());
    if (countOnly == 0 && out != nullptr) {
        for (int32_t k = 0; k < n; ++k) out[k] = begins[static_cast<size_t>(k)];
    }
    return n;
}

// Searches the part before the first main road again, measured against that part's own length. A
// class 3 stretch of 2 km is 0.02 of a 100 km route and fails, but 0.1 of a 20 km part and passes.
// An index of 1 or less leaves nothing to search.
void GUD_GetMainRoadInSta(const tagGUDROADDATA *data, int32_t *count, int32_t **array, int32_t index,
                          int32_t province)
{
    *count = 0;
    *array = nullptr;
    if (data == nullptr || data->pstRecords == nullptr || index <= 1 || index >= data->lCount) return;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    if (!outsideProvince(data, index, province)) return;
    if (recs[0].nRemain <= GUD_MAIN_ROAD_METRES || allShareOneName(recs, 1, index)) return;
    collectInto(recs, 1, index, recs[0].nRemain - recs[index - 1].nRemain, count, array);
}

void GUD_GetMainRoadInEnd(const tagGUDROADDATA *data, int32_t *count, int32_t **array, int32_t index,
                          int32_t province)
{
    *count = 0;
    *array = nullptr;
    if (data == nullptr || data->pstRecords == nullptr || index < 0 || index >= data->lCount) return;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    if (!outsideProvince(data, index, province)) return;
    const int32_t k = walkMainRoad(data, index);  // the part after the last main road starts here
    if (k < 1 || recs[0].nRemain <= GUD_MAIN_ROAD_METRES || allShareOneName(recs, k, data->lCount)) return;
    // The part is measured from the last record still on the main road, k - 1, which is why k must
    // be at least 1.
    collectInto(recs, k, data->lCount, recs[k - 1].nRemain - recs[data->lCount - 1].nRemain, count, array);
}

// Drops the later of two neighbouring entries with one name by writing -1 and lowering the count;
// nothing moves, so the caller must remove the gaps. Entries 3, 8, 12 with names A, A, B become 3,
// -1, 12 with count 2. Comparing with the last kept entry merges longer runs too. A way point
// never merges and keeps equal names on its two sides apart.
void GUD_MergeSameRoadName(const tagVMROUTELISTREC *recs, int32_t *count, int32_t *array)
{
    if (recs == nullptr || count == nullptr || array == nullptr) return;
    // Copied because the count shrinks inside the loop, while the array keeps its full length.
    const int32_t n = *count;
    int32_t kept = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (array[i] < 0) continue;
        if (kept >= 0) {
            const tagVMROUTELISTREC &a = recs[array[kept]];
            const tagVMROUTELISTREC &b = recs[array[i]];
            if (!isWay(a) && !isWay(b) && gud_SameName(a.pszName, b.pszName) != 0) {
                array[i] = -1;
                --*count;
                continue;
            }
        }
        kept = i;
    }
}

// Collects the main roads of the whole route, adds the extras of the start and end provinces when
// these differ, then merges neighbours of one name. With a result of 2 or more, *indexes is a heap
// array that the caller frees. A smaller result leaves it null and means that the route has no
// main-road form; running out of memory gives 0 as well.
int32_t GUD_ClassifyMainRoad(const tagGUDROADDATA *data, int32_t **indexes)
{
    if (indexes != nullptr) *indexes = nullptr;
    if (data == nullptr || data->pstRecords == nullptr || data->lCount <= 0 || indexes == nullptr) return 0;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    const int32_t count = data->lCount;
    // What remains at record 0 is the length of the whole route.
    const int32_t total = recs[0].nRemain;
    if (total <= GUD_MAIN_ROAD_METRES) return 0;
    bool anyName = false;
    for (int32_t i = 0; i < count && !anyName; ++i) anyName = named(recs[i]);
    if (!anyName) return 0;
    // A route on one road from start to end has nothing to group.
    if (named(recs[0])) {
        bool oneName = true;
        for (int32_t i = 1; i < count && oneName; ++i) oneName = gud_SameName(recs[0].pszName, recs[i].pszName) != 0;
        if (oneName) return 0;
    }
    int32_t n = GUD_CollectMainRoad(recs, 1, count, total, 1, nullptr);
    if (n < 2) return 0;
    std::vector<int32_t> mains(static_cast<size_t>(n), -1);
    n = GUD_CollectMainRoad(recs, 1, count, total, 0, mains.data());
    mains.resize(static_cast<size_t>(n));

    int32_t startProvince = 0;
    int32_t endProvince = 0;
    // Both provinces must be readable even when they turn out equal; otherwise the route gets no
    // main roads.
    if (!provinceOf(recs[0], &startProvince) || !provinceOf(recs[count - 1], &endProvince)) return 0;
    if (startProvince != endProvince) {
        int32_t cs = 0;
        int32_t ce = 0;
        int32_t *as = nullptr;
        int32_t *ae = nullptr;
        GUD_GetMainRoadInSta(data, &cs, &as, mains.front(), startProvince);
        GUD_GetMainRoadInEnd(data, &ce, &ae, mains.back(), endProvince);
        for (int32_t i = 0; i < cs; ++i) mains.push_back(as[i]);
        for (int32_t i = 0; i < ce; ++i) mains.push_back(ae[i]);
        Gfree(as);
        Gfree(ae);
        // The start's extras lie before the first main road but were appended at the back. The
        // merge compares array neighbours, so route order has to be restored before it runs.
        std::sort(mains.begin(), mains.end());
        mains.erase(std::unique(mains.begin(), mains.end()), mains.end());
    }
    n = static_cast<int32_t>(mains.size());
    GUD_MergeSameRoadName(recs, &n, mains.data());
    if (n < 2) return n;
    // The vector still has its length from before the merge; taking out the -1 marks brings it
    // down to n.
    mains.erase(std::remove(mains.begin(), mains.end(), -1), mains.end());
    std::sort(mains.begin(), mains.end());
    auto *out = static_cast<int32_t *>(Gmalloc(static_cast<size_t>(n + 1) * sizeof(int32_t)));
    if (out == nullptr) return 0;
    for (int32_t i = 0; i < n; ++i) out[i] = mains[static_cast<size_t>(i)];
    // The closing index lets indexes[k + 1] serve as the end of the last main road as well. With
    // 40 records and main roads at 3 and 17 the array is 3, 17, 40.
    out[n] = count;
    *indexes = out;
    return n;
}

// Gives 1 when more than GUD_MAIN_ROAD_METRES remain at index and some named record from there on
// is followed, before end, by one that gud_SameName tells apart from it. An index out of range
// gives 0.
int32_t GUD_EnableToCollectMainNode(const tagVMROUTELISTREC *recs, int32_t end, int32_t index)
{
    if (recs == nullptr || index < 0 || index >= end || recs[index].nRemain <= GUD_MAIN_ROAD_METRES) return 0;
    for (int32_t i = index; i < end; ++i) {
        if (!named(recs[i])) continue;
        for (int32_t j = i + 1; j < end; ++j) {
            if (gud_SameName(recs[i].pszName, recs[j].pszName) == 0) return 1;
        }
    }
    return 0;
}

/* ---- Cache ---------------------------------------------------------------------------------- */

const tagGUDMAINROADCACHE *gud_MainRoadEntry(int32_t entry)
{
    // The pointer leads into the cache itself, so its content changes when the slot is cleared or
    // given to another route.
    return entry >= 0 && entry < GUD_ROUTE_SLOTS ? &s_astMainRoad[entry] : nullptr;
}

namespace {
void clearEntry(tagGUDMAINROADCACHE &e)
{
    Gfree(e.plIndexes);
    e.plIndexes = nullptr;
    e.lCount = 0;
    e.pRoute = nullptr;
}
}  // namespace

// Null empties the whole cache. Entries are matched by handle alone, so a route's entry must go
// when the route does; a new route with the same handle value would otherwise be given the old
// indexes.
void gud_FreeMainRoadCache(void *route)
{
    for (tagGUDMAINROADCACHE &e : s_astMainRoad) {
        if (route == nullptr || e.pRoute == route) clearEntry(e);
    }
}

// Null as the route to keep clears every slot in use.
void gud_FreeMainRoadCacheExcept(void *keep)
{
    for (tagGUDMAINROADCACHE &e : s_astMainRoad) {
        if (e.pRoute != keep) clearEntry(e);
    }
}

// Returns a cache slot for gud_MainRoadEntry, not a record index, or -1 when the route has no
// main-road form. The data must belong to the route that the handle resolves to, because the
// result is stored under that handle.
int32_t GUD_GetMainRoadIndex(void *route, const tagGUDROADDATA *data)
{
    if (data == nullptr || data->pstRecords == nullptr || data->lCount <= 0) return -1;
    void *r = nullptr;
    if (gud_ResolveRoute(route, &r) != GUD_OK || r == nullptr) return -1;
    for (int32_t k = 0; k < GUD_ROUTE_SLOTS; ++k) {
        const tagGUDMAINROADCACHE &e = s_astMainRoad[k];
        if (e.pRoute != r) continue;
        // A route that was classified without success is answered here at once, with no second
        // attempt until its entry is cleared.
        return e.plIndexes != nullptr && e.lCount >= 2 ? k : -1;
    }
    // When no slot is free, slot 0 is cleared and reused.
    int32_t slot = 0;
    for (int32_t k = 0; k < GUD_ROUTE_SLOTS; ++k) {
        if (s_astMainRoad[k].pRoute == nullptr) {
            slot = k;
            break;
        }
    }
    tagGUDMAINROADCACHE &e = s_astMainRoad[slot];
    clearEntry(e);
    int32_t *indexes = nullptr;
    const int32_t n = GUD_ClassifyMainRoad(data, &indexes);
    // Set on failure too; this is what makes the early -1 above work.
    e.pRoute = r;
    if (n >= 2 && indexes != nullptr) {
        e.plIndexes = indexes;
        e.lCount = n;
        return slot;
    }
    Gfree(indexes);
    return -1;
}

/* ---- Main-road form of the turn list ------------------------------------------------------- */

int32_t GUD_ComMainRoadCrossInfo(const tagGUDROADDATA *data, int32_t b, int32_t end, int32_t capacity,
                                 tagGMANEUVERTEXT *subs)
{
    if (data == nullptr || data->pstRecords == nullptr || subs == nullptr) return 0;
    if (end > data->lCount) end = data->lCount;
    int32_t n = 0;
    int32_t idx = b;
    while (idx < end && n < capacity) {
        GCHAR text[GUD_TEXT_UNITS];
        std::memset(text, 0, sizeof(text));
        // Starting values for a group of one record, in case the call leaves its outputs
        // untouched.
        int32_t next = idx + 1;
        int32_t chosen = idx;
        int32_t distance = 0;
        const int32_t kind = GUD_ComRoadCrossInfo(data, idx, &next, &chosen, &distance, text);
        // Forces progress; without it a group that does not advance would keep the loop on the
        // same record.
        if (next <= idx) next = idx + 1;
        // Inclusive and never past the last record: a next of 7 covers up to record 6.
        const int32_t lastCovered = std::min(next, data->lCount) - 1;
        text[GUD_TEXT_UNITS - 1] = 0;
        // A group without text gets no sub-entry, and its lights and events are not collected.
        if (text[0] != 0) {
            tagGMANEUVERTEXT &s = subs[n];
            fillFrom(data, chosen, &s, false);
            s.lDistance = distance;
            Gstrlcpy(s.szText, text, GUD_TEXT_UNITS);
            s.lLights = GUD_CountTrafficLightNum(data->pstRecords, idx, lastCovered);
            gud_CollectEntryEvents(data, idx, lastCovered, &s);
            ++n;
        }
        // Raised even when the group gave no text. The counter is shared through g_stguidance, so
        // the parts of a route must be worked through in route order.
        if (kind == 2) ++g_stguidance.lViaCounter;
        idx = next;
    }
    return n;
}

// Writes the entry of main road k, or up to two entries for a way point, and returns how many. 0
// means failure, whether from bad arguments, too little room or missing memory. The array must
// have its closing index, since indexes[k + 1] is read for the last main road too.
int32_t GUD_CopySubMainRoadInfo(const tagGUDROADDATA *data, const int32_t *indexes, int32_t mainCount, int32_t k,
                                int32_t extraStart, tagGMANEUVERTEXT *out, int32_t room)
{
    (void)extraStart;
    if (data == nullptr || indexes == nullptr || out == nullptr || k < 0 || k >= mainCount || room < 1) return 0;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    const int32_t d = indexes[k];
    const int32_t t = indexes[k + 1];
    const int32_t tEnd = endRecord(data, t);
    const int32_t span = gud_StretchStart(data, tEnd) - gud_StretchStart(data, d);
    if (!isWay(recs[d])) {
        tagGMANEUVERTEXT &e = out[0];
        fillFrom(data, d, &e, false);
        Gstrlcpy(e.szText, nameOr39(recs[d].pszName), GUD_TEXT_UNITS);
        e.lDistance = span;
        return attachSubs(data, d, t, &e) ? 1 : 0;
    }
    tagGMANEUVERTEXT &w = out[0];
    fillFrom(data, d, &w, false);
    formatText(w.szText, GUD_TEXT_UNITS, u"%s%d", u"%s %d", S(kStrWayPoint), wayNumber(recs[d]));
    w.lDistance = 0;
    // The next main road begins on the following record under the same name, and its own entry
    // covers the stretch.
    if (wayJoinsNext(data, d, t)) return 1;
    if (room < 2) return 0;
    tagGMANEUVERTEXT &e = out[1];
    fillFrom(data, d + 1, &e, true);
    const tagVMROUTELISTREC &target = recs[tEnd];
    if (named(target)) {
        formatText(e.szText, GUD_TEXT_UNITS, u"%s%s%d%s%s", u"%s %s%d %s %s", S(kStrEnter), S(kStrWayPoint),
                   wayNumber(recs[d]), S(kStrToward), target.pszName);
    } else {
        formatText(e.szText, GUD_TEXT_UNITS, u"%s%s%d%s", u"%s %s%d %s", S(kStrEnter), S(kStrWayPoint),
                   wayNumber(recs[d]), S(kStrRoad));
    }
    e.lDistance = span;
    if (!attachSubs(data, d + 1, t, &e)) return 0;
    // Without sub-entries the way point's step of the counter is made here; with them, only
    // GUD_ComMainRoadCrossInfo moves it.
    if (e.ulSubCount == 0) ++g_stguidance.lViaCounter;
    return 2;
}

// Builds the list in route order: two start entries, the main roads, the destination. The state's
// turn list is set only once all entries exist, so a failure leaves it as it was. The old item
// pointer is overwritten without being freed, so any earlier list must be released before the
// call.
int32_t GUD_CopyMainRoadName(const tagGUDROADDATA *data, int32_t entry)
{
    const tagGUDMAINROADCACHE *cache = gud_MainRoadEntry(entry);
    if (data == nullptr || data->pstRecords == nullptr || data->lCount < 2 || cache == nullptr ||
        cache->plIndexes == nullptr || cache->lCount < 2) {
        return GUD_ERR_DATA;
    }
    const int32_t *indexes = cache->plIndexes;
    const int32_t mains = cache->lCount;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    // The loop includes the closing index, which may equal the record count; the main roads
    // themselves must lie below it.
    for (int32_t k = 0; k <= mains; ++k) {
        // An index array of another route's length is not used on this one.
        if (indexes[k] < 0 || indexes[k] > data->lCount || (k < mains && indexes[k] >= data->lCount)) {
            return GUD_ERR_DATA;
        }
    }

    // Count: one entry per main road, one more for a start where the road
    // changes, one more for each way point that does not run straight on.
    const bool extraStart = roadChangesAt(data, indexes[0]);
    int32_t counted = mains + (extraStart ? 1 : 0);
    for (int32_t k = 0; k < mains; ++k) {
        if (isWay(recs[indexes[k]]) && !wayJoinsNext(data, indexes[k], indexes[k + 1])) ++counted;
    }
    // The two more are the start record and the destination. Three main roads, one of them a way
    // point that does not run on, with a changed start, count 5 and get 7 slots: two for the
    // start, four for the main roads, one for the destination.
    const int32_t room = counted + 2;
    tagGMANEUVERTEXT *items = newEntries(room);
    if (items == nullptr) return GUD_ERR_MEMORY;

    // Must come before writeStart, whose sub-entries already move the counter.
    g_stguidance.lViaCounter = 1;
    int32_t written = writeStart(data, indexes, extraStart, items);
    bool ok = written == 2;
    // Without a change of road at the start, the second start entry already covers main road 0, so
    // the loop begins with 1.
    for (int32_t k = extraStart ? 0 : 1; ok && k < mains; ++k) {
        // The room passed on leaves out one slot, kept for the destination.
        const int32_t n = GUD_CopySubMainRoadInfo(data, indexes, mains, k, extraStart ? 1 : 0, items + written,
                                                  room - 1 - written);
        ok = n > 0;
        written += n;
    }
    if (!ok || written >= room) {
        freeEntries(items, room);
        return GUD_ERR_MEMORY;
    }
    tagGMANEUVERTEXT &lastWritten = items[written - 1];
    if (lastWritten.pstSub != nullptr && lastWritten.ulSubCount > 0) {
        tagGMANEUVERTEXT &s = lastWritten.pstSub[lastWritten.ulSubCount - 1];
        // Whatever turn the last sub-entry before the destination had, it becomes a plain one;
        // only its side bit is kept.
        s.ulTurnKind = (s.ulTurnKind & GUD_TURN_SIDE_BIT) | GUD_TURN_PLAIN;
    }
    const int32_t dest = data->lCount - 1;
    tagGMANEUVERTEXT &final = items[written];
    fillFrom(data, dest, &final, false);
    Gstrlcpy(final.szText, nameOr39(recs[dest].pszName), GUD_TEXT_UNITS);
    ++written;
    g_stguidance.stTurnList.pstItems = items;
    g_stguidance.stTurnList.ulCount = static_cast<uint32_t>(written);
    return GUD_OK;
}
