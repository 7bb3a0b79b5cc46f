// The POI data library's two arenas and what is carved from them. See
// poil_state.h; the sizes are poil_mem's.
//
// The arenas are sized for the data's 32-bit records; on this host the
// records that hold pointers are larger and the engine's sequential
// allocator rounds every block to the pointer size, so the sequential arena
// takes the larger of the formula and the exact sum of its blocks here.
#include <algorithm>
#include <cstring>

#include "Engine/poi/poil_state.h"

// These three records are carved from the sequential arena, so they own no memory.
// poil_mem_GlobalFree only nulls them, and the bytes go back when poil_mem_SeqAllocatorUnInit
// frees the whole arena.
tagPOILPARAMS *g_pstPoilParams = nullptr;
tagPOILCONFIG *g_pstPoilConfig = nullptr;
tagPOILOUTPARAMS *g_pstPoilOutParams = nullptr;
void *g_pPoilSeqMem = nullptr;
tagGSEQALLOCATOR g_stPoilSeqAllocator;
// Non-null exactly while a random arena exists: poil_mem_RanAllocatorInit refuses to run over one,
// and poil_mem_RanAllocatorGrow refuses to run without one.
void *g_pPoilRanMem = nullptr;
tagGRANDOMALLOCATOR g_stPoilRandAllocator;

// Records without pointers keep the data's sizes.
static_assert(sizeof(tagPOILADAREA) == 200, "admin-area record");
static_assert(sizeof(tagPOILCATEGORY) == 80 && sizeof(tagPOILBRAND) == 76, "category and brand records");
static_assert(sizeof(tagPOILSYMCHAR) == POIL_MEM_SYMBOL_BYTES && sizeof(tagPOILSYNONYM) == POIL_MEM_SYNONYM_BYTES,
              "user dictionary records");
static_assert(sizeof(tagPOILBRANDOUT) == 72 && sizeof(tagPOILADAREAEXTRA) == 228, "output records");
static_assert(sizeof(tagPOILCONFIG) == POIL_MEM_CONFIG_BYTES, "configuration");

namespace {

// The int32 maximum, because arena sizes are passed and returned as int32_t with 0 meaning
// failure.
constexpr int64_t kLimit = 0x7FFFFFFF;

// Rounds up to a multiple of GMEM_ALIGN. With an alignment of 8, 13 bytes give 20 / 8 * 8 = 16,
// and 16 bytes stay 16.
int64_t rounded(int64_t bytes) { return (bytes + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN; }

// A cleared block of the sequential arena, or null.
void *carve(int64_t bytes)
{
    // The range is checked in 64 bits before the cast to uint32_t, so a negative or oversized
    // request fails here instead of wrapping to a small block.
    if (g_pPoilSeqMem == nullptr || bytes < 0 || bytes > kLimit) return nullptr;
    void *p = mem_SeqAllocator_Malloc(&g_stPoilSeqAllocator, static_cast<uint32_t>(bytes));
    if (p != nullptr && bytes > 0) std::memset(p, 0, static_cast<size_t>(bytes));
    return p;
}

// The product is formed in 64 bits, so a large count cannot wrap before carve checks it; a
// negative count gives a negative size and therefore null. No constructors run: the records start
// as zero bytes.
template <typename T>
T *carveArray(int64_t n)
{
    return static_cast<T *>(carve(static_cast<int64_t>(sizeof(T)) * n));
}

// The blocks of the sequential arena in allocation order, as this host takes them.
int64_t hostBlocks(const tagPOILSEQCOUNTS &n)
{
    const int64_t a = n.lAdareas, c = n.lCategories, p = n.lCategoryPairs, b = n.lBrands;
    // One entry for each block that GlobalMalloc, AdareaDbIdxMalloc, CategoryVarMalloc,
    // BrandVarMalloc, LangMallocUser and OutFixedMalloc carve. A block added to or enlarged in one
    // of them must be changed here too, or the sum no longer covers what is carved.
    const int64_t blocks[] = {
        sizeof(tagPOILPARAMS), sizeof(tagPOILCONFIG), sizeof(tagPOILOUTPARAMS), POIL_MEM_POI_SCRATCH_BYTES,
        POIL_ALIGN4(a), static_cast<int64_t>(sizeof(tagPOILADAREA)) * a, POIL_MEM_CITY_TABLE_BYTES,
        POIL_MEM_INDEXED_CITY_BYTES, POIL_MEM_INDEX_HEAD_BYTES, POIL_MEM_ONROUTE_BYTES,
        static_cast<int64_t>(sizeof(tagPOILCATEGORY)) * c, int64_t{POIL_MEM_CATMAP_BYTES} * p,
        static_cast<int64_t>(sizeof(tagPOILBRAND)) * b, static_cast<int64_t>(sizeof(tagPOILSYMCHAR)) * n.lSymbols,
        static_cast<int64_t>(sizeof(tagPOILSYNONYM)) * n.lSynonyms,
        static_cast<int64_t>(sizeof(tagPOILADAREAOUT)) * a, static_cast<int64_t>(sizeof(tagPOILCATEGORYOUT)) * c,
        static_cast<int64_t>(sizeof(tagPOILBRANDOUT)) * b};
    int64_t sum = 0;
    // Each block is rounded by itself, as the allocator does; rounding only the total would come
    // out too small. With an alignment of 8, blocks of 4 and 12 bytes take 8 + 16 = 24, not 16.
    for (int64_t x : blocks) sum += rounded(x);
    return sum;
}

}  // namespace

// Takes the larger of the two sizes: a formula of 1000 against host blocks of 1040 gives 1040. A
// formula of 0 or less, or a result above the int32 range, gives 0, which the caller treats as
// failure.
int32_t poil_mem_SeqArenaBytes(const tagPOILSEQCOUNTS *counts)
{
    const int32_t formula = poil_mem_SeqArenaSize(counts);
    if (formula <= 0) return 0;
    const int64_t size = std::max<int64_t>(formula, hostBlocks(*counts));
    return size > kLimit ? 0 : static_cast<int32_t>(size);
}

int32_t poil_mem_SeqAllocatorInit(const GCHAR *root)
{
    tagPOILSEQCOUNTS counts;
    // The counts are needed first because the arena is allocated once and nothing here enlarges
    // it; the counts later given to the carving functions have to fit within these.
    if (poil_mem_ReadSeqCounts(root, &counts) != 1) return 0;
    const int32_t size = poil_mem_SeqArenaBytes(&counts);
    if (size <= 0) return 0;
    g_pPoilSeqMem = Gzalloc(static_cast<size_t>(size));
    if (g_pPoilSeqMem == nullptr) return 0;
    mem_SeqAllocator_Init(&g_stPoilSeqAllocator, g_pPoilSeqMem, static_cast<uint32_t>(size));
    return 1;
}

// Frees every carved record at once but leaves the g_pstPoil pointers alone, so
// poil_mem_GlobalFree belongs with it. The random arena has to be released before this, or after
// GlobalFree, because its release writes through g_pstPoilOutParams.
void poil_mem_SeqAllocatorUnInit(void)
{
    Gfree(g_pPoilSeqMem);
    g_pPoilSeqMem = nullptr;
    std::memset(&g_stPoilSeqAllocator, 0, sizeof g_stPoilSeqAllocator);
}

// Needs the sequential arena and must come before the other carving functions, which return 0
// while g_pstPoilParams is null. After a failure the pointers are null, but the bytes already
// carved stay used until the arena is freed.
int32_t poil_mem_GlobalMalloc(void)
{
    g_pstPoilParams = carveArray<tagPOILPARAMS>(1);
    g_pstPoilConfig = carveArray<tagPOILCONFIG>(1);
    g_pstPoilOutParams = carveArray<tagPOILOUTPARAMS>(1);
    uint8_t *scratch = carveArray<uint8_t>(POIL_MEM_POI_SCRATCH_BYTES);
    if (g_pstPoilParams == nullptr || g_pstPoilConfig == nullptr || g_pstPoilOutParams == nullptr ||
        scratch == nullptr) {
        poil_mem_GlobalFree();
        return 0;
    }
    g_pstPoilParams->pucPoiScratch = scratch;
    return 1;
}

void poil_mem_GlobalFree(void)
{
    g_pstPoilParams = nullptr;
    g_pstPoilConfig = nullptr;
    g_pstPoilOutParams = nullptr;
}

int32_t poil_mem_AdareaDbIdxMalloc(int32_t areas)
{
    tagPOILPARAMS *p = g_pstPoilParams;
    if (p == nullptr || areas < 0) return 0;
    // One byte per area, rounded up to a multiple of four: 5 areas take 8 bytes.
    p->pucDataBytes = carveArray<uint8_t>(POIL_ALIGN4(int64_t{areas}));
    p->pstAdareas = carveArray<tagPOILADAREA>(areas);
    p->pucCityTable = carveArray<uint8_t>(POIL_MEM_CITY_TABLE_BYTES);
    p->plIndexedCities = carveArray<int32_t>(POIL_MEM_INDEXED_CITY_BYTES / 4);
    p->pucIndexHeads = carveArray<uint8_t>(POIL_MEM_INDEX_HEAD_BYTES);
    p->pucOnRouteTable = carveArray<uint8_t>(POIL_MEM_ONROUTE_BYTES);
    if (p->pucDataBytes == nullptr || p->pstAdareas == nullptr || p->pucCityTable == nullptr ||
        p->plIndexedCities == nullptr || p->pucIndexHeads == nullptr || p->pucOnRouteTable == nullptr)
        return 0;
    // Set only once all six blocks exist, so a failed call does not announce areas whose tables
    // are incomplete.
    p->lAdareas = areas;
    return 1;
}

int32_t poil_mem_CategoryVarMalloc(int32_t categories, int32_t pairs)
{
    tagPOILPARAMS *p = g_pstPoilParams;
    if (p == nullptr || categories < 0 || pairs < 0) return 0;
    p->pstCategories = carveArray<tagPOILCATEGORY>(categories);
    // Two int32 values per pair: 3 pairs take 6 values, 24 bytes.
    p->plCatMap = carveArray<int32_t>(2 * int64_t{pairs});
    return p->pstCategories != nullptr && p->plCatMap != nullptr ? 1 : 0;
}

int32_t poil_mem_BrandVarMalloc(int32_t brands)
{
    tagPOILPARAMS *p = g_pstPoilParams;
    if (p == nullptr || brands < 0) return 0;
    p->pstBrands = carveArray<tagPOILBRAND>(brands);
    return p->pstBrands != nullptr ? 1 : 0;
}

int32_t poil_mem_LangMallocUser(int32_t symbols, int32_t synonyms)
{
    tagPOILPARAMS *p = g_pstPoilParams;
    if (p == nullptr || symbols < 0 || synonyms < 0) return 0;
    // An empty list gets a null pointer and still counts as success, so null here can mean "no
    // entries" as well as "no memory"; the return value tells the two apart.
    p->pstSymbols = symbols > 0 ? carveArray<tagPOILSYMCHAR>(symbols) : nullptr;
    p->pstSynonyms = synonyms > 0 ? carveArray<tagPOILSYNONYM>(synonyms) : nullptr;
    return (symbols == 0 || p->pstSymbols != nullptr) && (synonyms == 0 || p->pstSynonyms != nullptr) ? 1 : 0;
}

// Reads its counts from stStats in the parameter record, so the statistics must be filled in
// before this call.
int32_t poil_mem_OutFixedMalloc(void)
{
    tagPOILPARAMS *p = g_pstPoilParams;
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    if (p == nullptr || o == nullptr) return 0;
    // The counts come from the count block: the tables are sized by it even
    // when a section holds fewer records.
    const int32_t *n = p->stStats.alCounts;
    o->pstAdareaOut = carveArray<tagPOILADAREAOUT>(n[POILSH_STAT_COUNT_ADAREAS]);
    o->pstCategoryOut = carveArray<tagPOILCATEGORYOUT>(n[POILSH_STAT_COUNT_CATEGORIES]);
    o->pstBrandOut = carveArray<tagPOILBRANDOUT>(n[POILSH_STAT_COUNT_BRANDS]);
    return o->pstAdareaOut != nullptr && o->pstCategoryOut != nullptr && o->pstBrandOut != nullptr ? 1 : 0;
}

// ---- Random arena ------------------------------------------------------------------

namespace {

// What the random arena of language is sized from. false without maxima for
// the language (a language block the data does not have).
bool ranMaxima(int32_t language, tagPOILRANMAXIMA *m)
{
    // Used without a null check: both callers have already tested g_pstPoilParams.
    const tagPOILPARAMS *p = g_pstPoilParams;
    const tagPOILSTATS &s = p->stStats;
    // Any language other than English uses the Chinese block.
    const int32_t block = language == POIL_LANG_ENGLISH ? POILSH_STAT_BLOCK_ENGLISH : POILSH_STAT_BLOCK_CHINESE;
    if (block >= s.lLanguages) return false;
    *m = tagPOILRANMAXIMA{};
    std::copy_n(s.alMaxima, POIL_MEM_MAXIMA, m->alMax);
    std::copy_n(s.aalLangMaxima[block], POIL_MEM_LANG_MAXIMA, m->alLang);
    std::copy_n(s.aalLangExtra[block], POIL_MEM_EXTRA_MAXIMA, m->alExtra);
    m->lMeshPois = s.alSecondMaxima[0];
    m->lLanguage = language;
    m->lNewIndexFormat = p->lNewIndexFormat;
    // Without a loaded English dictionary both values keep the zero set above.
    if (g_pstPoilDict != nullptr && g_pstPoilDict->lEngLoaded != 0) {
        m->lEngSingles = g_pstPoilDict->lSingles;
        m->lEngUpper = g_pstPoilDict->lEngWords;
    }
    return true;
}

// Creates the random arena and carves the read buffers of sizes z. 1, or 0
// (nothing kept) without memory.
int32_t ranAllocate(const tagPOILRANSIZES &z)
{
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    g_pPoilRanMem = Gzalloc(static_cast<size_t>(z.lArena));
    if (g_pPoilRanMem == nullptr) return 0;
    mem_RanAllocator_Init(&g_stPoilRandAllocator, g_pPoilRanMem, static_cast<size_t>(z.lArena));
    // Kept so that poil_mem_RanAllocatorGrow can start from the current sizes and return to them.
    o->stSizes = z;
    struct Buffer {
        uint8_t **slot;
        int32_t size;
    };
    // Pairs each buffer pointer with its size so one loop can carve them all. A size of 0 leaves
    // that buffer null and is not a failure.
    const Buffer buffers[] = {{&o->pucMesh, z.lMesh},         {&o->pucTextMesh, z.lTextMesh},
                              {&o->pucFlag, z.lFlag},         {&o->pucTextFlag, z.lTextFlag},
                              {&o->pucId, z.lId},             {&o->pucBaseInfo, z.lBaseInfo},
                              {&o->pucText, z.lText},         {&o->pucWordArea, z.lWordArea},
                              {&o->pucWordList, z.lWordList}};
    for (const Buffer &b : buffers) {
        *b.slot = b.size > 0 ? static_cast<uint8_t *>(mem_RanAllocator_Malloc(&g_stPoilRandAllocator,
                                                                                static_cast<size_t>(b.size)))
                             : nullptr;
        // The release frees the buffers carved so far. Slots not yet reached are still null from
        // the initial clearing or the last release, so it skips them.
        if (b.size > 0 && *b.slot == nullptr) {
            poil_mem_RanAllocatorUnInit();
            return 0;
        }
    }
    return 1;
}

}  // namespace

int32_t poil_mem_RanAllocatorInit(int32_t language)
{
    if (g_pstPoilParams == nullptr || g_pstPoilOutParams == nullptr || g_pPoilRanMem != nullptr) return 0;
    tagPOILRANMAXIMA m;
    tagPOILRANSIZES z{};
    // The order matters: ranMaxima fills m before poil_mem_GetRanMaxSize reads it.
    if (!ranMaxima(language, &m) || poil_mem_GetRanMaxSize(&m, &z) != 1) return 0;
    return ranAllocate(z);
}

// Returns 1 when the buffers already suffice or have been enlarged, 0 otherwise. Enlarging
// replaces the arena, so buffer contents and any pointers into them are lost, and callers must
// fetch the pointers again from g_pstPoilOutParams.
int32_t poil_mem_RanAllocatorGrow(int32_t language, const tagPOILCITYNEEDS *needs)
{
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    if (g_pstPoilParams == nullptr || o == nullptr || g_pPoilRanMem == nullptr || needs == nullptr) return 0;
    tagPOILRANMAXIMA m;
    if (!ranMaxima(language, &m)) return 0;
    // A copy by value, because the release below zeroes stSizes.
    const tagPOILRANSIZES old = o->stSizes;
    tagPOILRANSIZES z = old;
    const int32_t grew = poil_mem_GrowRanSizes(&m, needs, &z);
    // A negative result fails with the present buffers untouched; 0 means no size had to change,
    // so their contents stay valid.
    if (grew < 0) return 0;
    if (grew == 0) return 1;
    // The old arena goes first, so the two never take up memory together.
    poil_mem_RanAllocatorUnInit();
    if (ranAllocate(z) == 1) return 1;
    // Without room for the grown buffers the old ones come back.
    ranAllocate(old);
    // Still a failure although the old buffers are back, since the request's needs are not met. If
    // even the old sizes cannot be allocated, no random arena remains.
    return 0;
}

// Also serves as the cleanup for a half-finished ranAllocate, so it accepts null slots and a
// missing output record.
void poil_mem_RanAllocatorUnInit(void)
{
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    if (o != nullptr) {
        for (uint8_t **slot : {&o->pucMesh, &o->pucTextMesh, &o->pucFlag, &o->pucTextFlag, &o->pucId,
                               &o->pucBaseInfo, &o->pucText, &o->pucWordArea, &o->pucWordList}) {
            if (*slot != nullptr && g_pPoilRanMem != nullptr) mem_RanAllocator_Free(&g_stPoilRandAllocator, *slot);
            *slot = nullptr;
        }
        // The tags are cleared together with the buffers, so none outlives the contents it was set
        // for.
        std::memset(o->alCacheTags, 0, sizeof o->alCacheTags);
        o->stSizes = tagPOILRANSIZES{};
    }
    Gfree(g_pPoilRanMem);
    g_pPoilRanMem = nullptr;
    std::memset(&g_stPoilRandAllocator, 0, sizeof g_stPoilRandAllocator);
}
