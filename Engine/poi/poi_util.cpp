// Small routines shared by the POI kernel's searches (see poi_util.h).
#include "Engine/poi/poi_util.h"

#include <cstdint>
#include <utility>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_se_match.h"

namespace {

// Positions the hit-table sort fills at most: the word sets keep 200 words.
constexpr int32_t kIdxInfoSorted = 200;

// The selection sort of every utility sort: for each position from first to
// stop, the first of the best entries of [i, last] is swapped into place.
// better(a, b): a goes before b (strictly).
template <typename T, typename Better>
void selectionSort(T *entries, int32_t first, int32_t last, int32_t stop, Better better)
{
    if (entries == nullptr || first < 0) return;
    for (int32_t i = first; i <= stop && i < last; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j <= last; ++j) {
            if (better(entries[j], entries[best])) best = j;
        }
        if (best != i) std::swap(entries[i], entries[best]);
    }
}

template <typename T, typename Better>
void selectionSort(T *entries, int32_t first, int32_t last, Better better)
{
    selectionSort(entries, first, last, last - 1, better);
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

// Units of a text held in an array of N units (N when it has no terminator).
template <size_t N>
int32_t unitsOf(const GCHAR (&text)[N])
{
    int32_t n = 0;
    while (n < static_cast<int32_t>(N) && text[n] != 0) ++n;
    return n;
}

// Cuts a text longer than keep units to its first keep units and "...".
template <size_t N>
void shorten(GCHAR (&text)[N], int32_t keep)
{
    static_assert(N > 0);
    if (unitsOf(text) <= keep || keep + 4 > static_cast<int32_t>(N)) return;
    text[keep] = '.';
    text[keep + 1] = '.';
    text[keep + 2] = '.';
    for (size_t i = static_cast<size_t>(keep) + 3; i < N; ++i) text[i] = 0;
}

// Lengths the English result texts are cut to: names and addresses, and
// the district.
constexpr int32_t kEnglishTextUnits = 60;
constexpr int32_t kEnglishDistrictUnits = 28;
constexpr int32_t kEnglish = 1;


}  // namespace

void poi_util_SortDown_MatchVal(tagPOICANDIDATE *entries, int32_t first, int32_t last)
{
    selectionSort(entries, first, last,
                  [](const tagPOICANDIDATE &a, const tagPOICANDIDATE &b) { return a.lMatchValue > b.lMatchValue; });
}

void poi_util_SortUp_SearchMatchVal(tagPOICANDIDATE *entries, int32_t first, int32_t last)
{
    selectionSort(entries, first, last,
                  [](const tagPOICANDIDATE &a, const tagPOICANDIDATE &b) { return a.lMatchValue < b.lMatchValue; });
}

void poi_util_SortUp_SearchDistacne(tagPOICANDIDATE *entries, int32_t first, int32_t last)
{
    selectionSort(entries, first, last,
                  [](const tagPOICANDIDATE &a, const tagPOICANDIDATE &b) { return a.lDistance < b.lDistance; });
}

void poi_util_SortUp_SearchIndex(tagPOICANDIDATE *entries, int32_t first, int32_t last)
{
    selectionSort(entries, first, last,
                  [](const tagPOICANDIDATE &a, const tagPOICANDIDATE &b) { return a.lIndex < b.lIndex; });
}

void poi_util_SortUp_SearchIndex2(int32_t *values, int32_t first, int32_t last)
{
    selectionSort(values, first, last, [](int32_t a, int32_t b) { return a < b; });
}

void poi_util_SortDown_CharInfo(tagPOICHARINFO *entries, int32_t first, int32_t last)
{
    selectionSort(entries, first, last,
                  [](const tagPOICHARINFO &a, const tagPOICHARINFO &b) { return a.wCount > b.wCount; });
}

void poi_util_SortDown_IdxInfo(tagPOIIDXINFO *entries, int32_t first, int32_t last)
{
    // More than 200 entries: only the best 200 are placed.
    const int32_t stop = last - first + 1 > kIdxInfoSorted ? first + kIdxInfoSorted - 1 : last - 1;
    selectionSort(entries, first, last, stop,
                  [](const tagPOIIDXINFO &a, const tagPOIIDXINFO &b) { return a.sCount > b.sCount; });
}

int32_t poi_util_GetInsIdx_DownMatchVal(const tagPOICANDIDATE *entries, int32_t first, int32_t last, int32_t value)
{
    if (entries == nullptr || first < 0 || last < first || entries[last].lMatchValue >= value) return -1;
    for (int32_t i = first; i <= last; ++i) {
        if (entries[i].lMatchValue < value) return i;
    }
    return -1;
}

int32_t poi_util_GetInsIdx_UpDistacne(const tagPOICANDIDATE *entries, int32_t first, int32_t last, int32_t value)
{
    if (entries == nullptr || first < 0 || last < first || value >= entries[last].lDistance) return -1;
    for (int32_t i = first; i <= last; ++i) {
        if (entries[i].lDistance > value) return i;
    }
    return -1;
}

int32_t poi_util_Insert_IdxInfo(tagPOIIDXINFO *table, uint32_t a, uint32_t b, int32_t *next)
{
    if (table == nullptr || next == nullptr) return 0;
    const uint32_t bucket = (a ^ b ^ (a >> 16) ^ (b >> 16)) & 0xFF;
    tagPOIIDXINFO *e = &table[bucket];
    // A bucket is free while its count is 0: the key pair (0, 0) is a key
    // like any other (word number 0).
    if (e->sCount == 0) {
        e->ulKeyA = a;
        e->ulKeyB = b;
        e->sCount = 1;
        e->usNext = 0;
        return 1;
    }
    for (;;) {
        if (e->ulKeyA == a && e->ulKeyB == b) {
            if (e->sCount < INT16_MAX) ++e->sCount;
            return e->sCount;
        }
        if (e->usNext == 0) break;
        // A link outside the overflow entries would leave the table.
        if (e->usNext < POI_IDXINFO_BUCKETS || e->usNext >= POI_IDXINFO_ENTRIES) return 0;
        e = &table[e->usNext];
    }
    // A new pair of a taken bucket: the next free overflow entry, when the
    // table has one.
    if (*next < POI_IDXINFO_BUCKETS || *next >= POI_IDXINFO_ENTRIES) return 0;
    tagPOIIDXINFO *added = &table[*next];
    added->ulKeyA = a;
    added->ulKeyB = b;
    added->sCount = 1;
    added->usNext = 0;
    e->usNext = static_cast<uint16_t>(*next);
    ++*next;
    return 1;
}

int32_t poi_util_IsInDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy)
{
    const int64_t ax = magnitude(int64_t{x2} - x1);
    const int64_t ay = magnitude(int64_t{y2} - y1);
    if (ax >= dx || ay >= dy) return 0;
    const int64_t d = ax + ay + 1;
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

int32_t poi_util_SpecialAdCodeHandle(int32_t *code)
{
    if (code == nullptr) return 0;
    for (const PoilSpecialCode &s : kPoilSpecialCodes) {
        if (s.province == *code) {
            *code = s.city;
            return 1;
        }
    }
    return 0;
}

void poi_utility_SearchResultProcess(tagVMPOIRESULT *records, int32_t count)
{
    if (records == nullptr || count <= 0) return;
    const bool english = poi_se_GetParam(POI_PARAM_LANGUAGE) == kEnglish;
    for (int32_t i = 0; i < count; ++i) {
        tagVMPOIRESULT &r = records[i];
        if (english) {
            shorten(r.stPoi.szName, kEnglishTextUnits);
            shorten(r.stPoi.szAddr, kEnglishTextUnits);
            shorten(r.szDistrict, kEnglishDistrictUnits);
        }
        int32_t plain = 0;
        if (dbl_poil_RestoreToNomalAdCode(r.stPoi.lAdminCode, &plain) == 1) r.stPoi.lAdminCode = plain;
    }
}

int32_t poi_util_ChechDataVersion(const tagDBVERSION *version)
{
    if (version == nullptr) return 1;
    const int32_t a = version->lFirst, b = version->lSecond, d = version->lFourth;
    const bool old = (a == 23 && b == 6 && d < 23) || (a == 24 && b == 2 && d < 16) ||
                     ((a == 26 || a == 27) && b == 1 && d < 2);
    return old ? 0 : 1;
}
