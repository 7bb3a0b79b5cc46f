// Sizes of the POI data library's arenas. See poil_mem.h.
//
// Everything is summed in 64 bits from checked counts, so a hostile count
// gives "no arena" rather than a small wrapped size that the tables would
// then overrun.
#include "Engine/poi/poil_mem.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Ties the sum of the block macros to the 51820 that the header's size formula states, so changing
// one block stops the build until both agree.
static_assert(POIL_MEM_SEQ_FIXED_BYTES == 51820, "fixed blocks of the sequential arena");

// Largest value an int32_t can hold; sizes are compared with it while still 64-bit, so the later
// narrowing casts cannot change them.
constexpr int64_t kLimit = 0x7FFFFFFF;

// Rounds a non-negative x up to a multiple of 4: 5 gives 8, 8 stays 8. Working in 64 bits lets
// values near 2^31 round up without overflow.
int64_t align4(int64_t x) { return (x + 3) & ~int64_t{3}; }

bool anyNegative(std::initializer_list<int32_t> values)
{
    return std::any_of(values.begin(), values.end(), [](int32_t v) { return v < 0; });
}

}  // namespace

// Only the one data byte per admin area is rounded; the other terms are multiples of 4 already.
// With 5 admin areas and nothing else the result is 51820 + 8 + 1840 = 53668.
int32_t poil_mem_SeqArenaSize(const tagPOILSEQCOUNTS *n)
{
    if (n == nullptr ||
        anyNegative({n->lAdareas, n->lCategories, n->lCategoryPairs, n->lBrands, n->lSymbols, n->lSynonyms}))
        return 0;
    const int64_t size = POIL_MEM_SEQ_FIXED_BYTES + align4(n->lAdareas) +
                         int64_t{POIL_MEM_ADAREA_BYTES} * n->lAdareas + int64_t{POIL_MEM_CATEGORY_BYTES} * n->lCategories +
                         int64_t{POIL_MEM_CATMAP_BYTES} * n->lCategoryPairs + int64_t{POIL_MEM_BRAND_BYTES} * n->lBrands +
                         int64_t{POIL_MEM_SYMBOL_BYTES} * n->lSymbols + int64_t{POIL_MEM_SYNONYM_BYTES} * n->lSynonyms;
    return size > kLimit ? 0 : static_cast<int32_t>(size);
}

int32_t poil_mem_GetRanMaxSize(const tagPOILRANMAXIMA *in, tagPOILRANSIZES *out)
{
    if (out == nullptr) return 0;
    // Cleared before any check, so each failing return below leaves zero sizes rather than old
    // ones.
    std::memset(out, 0, sizeof *out);
    if (in == nullptr || in->lLanguage < 0 || in->lLanguage > 2 || in->lMeshPois < 0 ||
        anyNegative({in->lEngSingles, in->lEngUpper, in->lEngOther}))
        return 0;
    for (int32_t v : in->alMax)
        if (v < 0) return 0;
    for (int32_t v : in->alLang)
        if (v < 0) return 0;
    for (int32_t v : in->alExtra)
        if (v < 0) return 0;
    const int32_t *m = in->alMax;
    const int32_t *g = in->alLang;
    const int64_t mesh = int64_t{POIL_MEM_MESH_BYTES} * m[1];
    const int64_t textMesh = int64_t{POIL_MEM_TEXTMESH_BYTES} * m[1];
    const int64_t roadAt = align4(2 * int64_t{m[5]});
    // One buffer serves two uses that are sized separately, so it takes the larger. With M[0] =
    // 1001 and M[5] = 300, roadAt is 600 and flag is max(1004, 600) = 1004.
    const int64_t flag = std::max(align4(m[0]), roadAt);
    // Here the M[10] part and the road part lie side by side and are added, while the 2 M[0] use
    // stands alone. With the numbers above and M[10] = 501: max(504 + 600, 2004) = 2004.
    const int64_t textFlag = std::max(align4(m[10]) + roadAt, align4(2 * int64_t{m[0]}));
    const int64_t id = 4 * int64_t{in->lMeshPois};
    const int64_t baseInfo = 8 * int64_t{in->lMeshPois};
    const int64_t textAt = align4(g[3]);
    // Only the inner maximum sits behind textAt; the other uses are measured from the buffer's
    // start. With G[3] = 10, G[2] = 100, M[5] = 20 and M[6] = 5, the first candidate is 12 + 160 =
    // 172.
    const int64_t text = std::max({textAt + std::max({align4(g[2]), 8 * int64_t{m[5]}, 16 * int64_t{m[6]}}),
                                   4 * int64_t{m[0]}, 4 * int64_t{m[12]}, align4(in->alExtra[1]), align4(g[0])});
    // Both stay 0 for languages 0 and 2, and wordList also for the old English format.
    int64_t wordArea = 0;
    int64_t wordList = 0;
    if (in->lLanguage == 1) {
        if (in->lNewIndexFormat != 0) {
            wordArea = align4(g[4]);
            wordList = align4(g[5]);
        } else {
            wordArea = align4(2 * (int64_t{in->lEngSingles} + in->lEngUpper + in->lEngOther));
        }
    }
    const int64_t parts[] = {mesh, textMesh, flag, textFlag, id, baseInfo, text, wordArea, wordList};
    int64_t sum = 0;
    for (int64_t p : parts) {
        // roadAt and textAt need no check of their own: flag is at least roadAt and text at least
        // textAt, so an oversized offset is refused here.
        if (p > kLimit) return 0;
        sum += p;
    }
    const int64_t arena = align4(sum + POIL_MEM_RAN_SLACK);
    if (arena > kLimit) return 0;
    out->lMesh = static_cast<int32_t>(mesh);
    out->lTextMesh = static_cast<int32_t>(textMesh);
    out->lFlag = static_cast<int32_t>(flag);
    out->lTextFlag = static_cast<int32_t>(textFlag);
    out->lRoadFlagAt = static_cast<int32_t>(roadAt);
    out->lId = static_cast<int32_t>(id);
    out->lBaseInfo = static_cast<int32_t>(baseInfo);
    out->lText = static_cast<int32_t>(text);
    out->lTextAt = static_cast<int32_t>(textAt);
    out->lWordArea = static_cast<int32_t>(wordArea);
    out->lWordList = static_cast<int32_t>(wordList);
    out->lArena = static_cast<int32_t>(arena);
    return 1;
}

// Works out the city's needs with the same buffer rules as poil_mem_GetRanMaxSize, then keeps the
// larger of need and present size for each buffer.
int32_t poil_mem_GrowRanSizes(const tagPOILRANMAXIMA *maxima, const tagPOILCITYNEEDS *city, tagPOILRANSIZES *sizes)
{
    if (maxima == nullptr || city == nullptr || sizes == nullptr) return -1;
    const int32_t *k = city->alTextHead;
    if (anyNegative({city->lMeshes, city->lPois, city->lRoads, city->lCrossings, city->lMeshPoisMax,
                     city->lPhoneBytes, city->lAddressBlockMax, city->lWordAreaBytes, city->lWordListBytes}))
        return -1;
    for (int i = 0; i < 11; ++i)
        if (k[i] < 0) return -1;
    // Guards the differences taken below against going negative. K[4] and K[5] matter only without
    // an index, because only then is their span used.
    if (k[9] < k[7] || k[10] < k[9] || (city->lIndexPosition < 0 && k[5] < k[4])) return -1;
    const int64_t nm = city->lMeshes;
    const int64_t np = city->lPois;
    const int64_t nr = city->lRoads;
    const int64_t nx = city->lCrossings;
    const int64_t textAt = align4(int64_t{k[9]} - k[7]);
    int64_t text = std::max({textAt + std::max({align4(int64_t{k[10]} - k[9]), 8 * nr, 16 * nx}), 4 * np,
                             int64_t{city->lPhoneBytes}, int64_t{city->lAddressBlockMax}});
    // A city without an index also needs the whole K[4] to K[5] span to fit in the text buffer.
    if (city->lIndexPosition < 0) text = std::max(text, align4(int64_t{k[5]} - k[4]));
    const bool englishIndexed = maxima->lLanguage == 1 && maxima->lNewIndexFormat != 0 && city->lIndexPosition >= 0;
    // The order must match have[] below, since the two arrays are paired by position.
    const int64_t want[] = {
        POIL_MEM_MESH_BYTES * nm,
        POIL_MEM_TEXTMESH_BYTES * nm,
        std::max(align4(np), align4(2 * nr)),
        std::max(align4(2 * int64_t{k[6]}) + align4(k[8]), align4(2 * int64_t{k[2]})),
        4 * int64_t{city->lMeshPoisMax},
        8 * int64_t{city->lMeshPoisMax},
        text,
        englishIndexed ? align4(city->lWordAreaBytes) : 0,
        englishIndexed ? align4(city->lWordListBytes) : 0,
    };
    int32_t *have[] = {&sizes->lMesh, &sizes->lTextMesh, &sizes->lFlag, &sizes->lTextFlag, &sizes->lId,
                       &sizes->lBaseInfo, &sizes->lText, &sizes->lWordArea, &sizes->lWordList};
    // New sizes are collected here first, so a limit failure at a later buffer returns with *sizes
    // untouched.
    int64_t grown[9];
    bool grew = false;
    int64_t sum = 0;
    for (int i = 0; i < 9; ++i) {
        grown[i] = std::max<int64_t>(*have[i], want[i]);
        if (grown[i] > kLimit) return -1;
        grew = grew || grown[i] > *have[i];
        sum += grown[i];
    }
    const int64_t arena = align4(sum + POIL_MEM_RAN_SLACK);
    if (arena > kLimit || textAt > kLimit) return -1;
    for (int i = 0; i < 9; ++i) *have[i] = static_cast<int32_t>(grown[i]);
    // Written even when no buffer grew, so a return of 0 can still come with a changed road data
    // offset.
    sizes->lTextAt = static_cast<int32_t>(textAt);
    sizes->lArena = static_cast<int32_t>(arena);
    return grew ? 1 : 0;
}
