/*
 * The POI search kernel's entry layer and arena (see poi_kernel.h).
 *
 * The arena is one block from the frame's heap, carved by the frame's
 * sequential allocator into 22 blocks in a fixed order: the four state
 * records, then the parameters' buffers, then the output parameters'
 * buffers. Blocks holding pointers are sized with sizeof, so their byte
 * sizes follow the host; the order and the entry counts do not change.
 */
#include "Engine/poi/poi_kernel.h"

#include <array>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/poi/poi_matchpos.h"
#include "Engine/poi/poi_se_cond.h"
#include "Engine/poi/poi_se_detail.h"
#include "Engine/poi/poi_se_nextchar.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_tables.h"
#include "Engine/poi/poi_util.h"

namespace {

// Sizes of the buffers whose layout the search kinds fix.
constexpr uint32_t kIndexBufferBytes = 12288;
constexpr uint32_t kIndexDataBytes = 600000;
constexpr uint32_t kIndexBufferABytes = 60000;
constexpr uint32_t kIndexBufferBBytes = 8000;
constexpr uint32_t kWorkABytes = 7680;
constexpr uint32_t kWorkBBytes = 14976;

// 156 is China's numeric country code in ISO 3166-1; it is passed as the country when admin codes
// are raised to city level.
constexpr int32_t kCountryChina = 156;
// A name search that found this many or fewer runs its second pass.
constexpr int32_t kSecondPassBelow = 10;
constexpr int32_t kLevelCity = 3;
// The two kinds poi_PrepareUpdateCityDB acts on; with other kinds it returns success before
// touching the search area or the data library.
constexpr int32_t kUpdateCity = 1;
constexpr int32_t kUpdateCityAll = 6;

// One block of the arena: its size and whether the base start carves it.
struct BlockSpec {
    // Bytes before alignment. carve asks for, clears and records exactly this many, while
    // poi_kernel_ArenaSize sums the rounded figure.
    uint32_t size;
    bool base;
};

// Row positions matter: carve fetches its pointers by the one-based numbers noted at the right, so
// a row that is inserted or moved means renumbering the at() calls too. A missing row would still
// compile, because std::array fills the rest with size 0 and base false.
constexpr std::array<BlockSpec, POI_ARENA_BLOCKS> kBlocks = {{
    {sizeof(tagPOICONFIG), true},                                 // 1 configuration
    {sizeof(tagPOIOUTPARAMS), true},                              // 2 output parameters
    {sizeof(tagPOIINPARAMS), true},                               // 3 input parameters
    {sizeof(tagPOIPARAMS), true},                                 // 4 parameters
    {sizeof(tagPOICATMAP) * POI_MAX_CATMAP, false},               // 5 category code map
    {sizeof(tagPOICANDIDATE) * POI_MAX_CANDIDATES, false},        // 6 candidate table
    {sizeof(int32_t) * POI_MAX_INDEXES, false},                   // 7 index list
    {POI_PREDICT_MARKS, false},                                   // 8 prediction marks
    {kIndexBufferBytes, false},                                   // 9
    {sizeof(tagPOIDIFFRELATION) * POI_DIFF_RELATIONS, false},     // 10 incremental-POI relations
    {kIndexDataBytes, false},                                     // 11
    {POI_CLASS_FLAGS, false},                                     // 12 class flags
    {POI_MAX_CATMAP, false},                                      // 13 map-entry flags
    {sizeof(tagVMPOIRESULT) * POI_MAX_RESULTS, false},            // 14 result list
    {sizeof(tagPOINEXTCHAR) * POI_MAX_NEXTCHARS, false},          // 15 next-character set
    {kIndexBufferABytes, false},                                  // 16
    {kIndexBufferBBytes, false},                                  // 17
    {sizeof(tagVMADAREA) * POI_MAX_ADAREAS, true},                // 18 admin-area list
    {sizeof(tagVMADAREA) * POI_MAX_ADSEARCH, true},               // 19 admin search list
    {sizeof(tagVMCATEGORY) * POI_MAX_CATEGORIES, false},          // 20 category list
    {kWorkABytes, false},                                         // 21
    {kWorkBBytes, false},                                         // 22
}};

// Rounds up to the next multiple of GMEM_ALIGN. If that were 8, size 13 would give (13 + 7) / 8 =
// 2, times 8 = 16, while 16 would stay 16.
constexpr uint32_t rounded(uint32_t size) { return (size + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN; }

// Owns the single heap block. The allocator and the block starts refer into memory, so nothing
// carved is freed singly and all of it ends together in release.
struct Arena {
    void *memory = nullptr;
    tagGSEQALLOCATOR alloc{};
    std::array<tagPOIARENABLOCK, POI_ARENA_BLOCKS> blocks{};
};
Arena s_arena;

// Undoes a start, whether complete or broken off halfway. The record pointers lie inside the
// arena, so they are cleared before it is freed, and resetting s_arena makes
// poi_kernel_GetArenaBlocks report a stopped kernel.
void release()
{
    g_pstPoiConfig = nullptr;
    g_pstPoiParams = nullptr;
    g_pstPoiInParams = nullptr;
    g_pstPoiOutParams = nullptr;
    Gfree(s_arena.memory);
    s_arena = Arena{};
}

// Takes the arena and carves it; false (nothing kept) when the heap refuses.
bool carve(bool full)
{
    // From here on pointers into an earlier arena are dead, even if the new start then fails.
    release();
    // The total has to select the same blocks as the loop below; both go by full and the base
    // flag.
    const uint32_t total = poi_kernel_ArenaSize(full ? 1 : 0);
    s_arena.memory = Gzalloc(total);
    if (s_arena.memory == nullptr) return false;
    mem_SeqAllocator_Init(&s_arena.alloc, s_arena.memory, total);
    for (size_t i = 0; i < kBlocks.size(); ++i) {
        // A block left out keeps its null start and size 0, so at() yields null for it later.
        if (!full && !kBlocks[i].base) continue;
        void *p = mem_SeqAllocator_Malloc(&s_arena.alloc, kBlocks[i].size);
        if (p == nullptr) {
            // Frees the blocks carved so far with the arena, so a failed carve leaves no partial
            // state.
            release();
            return false;
        }
        std::memset(p, 0, kBlocks[i].size);
        s_arena.blocks[i] = {p, kBlocks[i].size};
    }
    // Takes the one-based number used in kBlocks: at(5) reads blocks[4].
    auto at = [](size_t order) { return s_arena.blocks[order - 1].pvStart; };
    g_pstPoiConfig = static_cast<tagPOICONFIG *>(at(1));
    g_pstPoiOutParams = static_cast<tagPOIOUTPARAMS *>(at(2));
    g_pstPoiInParams = static_cast<tagPOIINPARAMS *>(at(3));
    g_pstPoiParams = static_cast<tagPOIPARAMS *>(at(4));
    tagPOIPARAMS &p = *g_pstPoiParams;
    tagPOIOUTPARAMS &o = *g_pstPoiOutParams;
    // After a base start the pointers for blocks 5 to 17 and 20 to 22 are null; of the buffers,
    // just the two admin-area lists exist.
    p.pstMap = static_cast<tagPOICATMAP *>(at(5));
    p.pstCandidates = static_cast<tagPOICANDIDATE *>(at(6));
    p.plIndexList = static_cast<int32_t *>(at(7));
    p.pucPredictMarks = static_cast<uint8_t *>(at(8));
    p.pucIndexBuffer = static_cast<uint8_t *>(at(9));
    p.pstDiffRelation = static_cast<tagPOIDIFFRELATION *>(at(10));
    p.pucIndexData = static_cast<uint8_t *>(at(11));
    p.pucClassFlags = static_cast<uint8_t *>(at(12));
    p.pucMapFlags = static_cast<uint8_t *>(at(13));
    o.pstResults = static_cast<tagVMPOIRESULT *>(at(14));
    o.pstNextChars = static_cast<tagPOINEXTCHAR *>(at(15));
    o.pucIndexBufferA = static_cast<uint8_t *>(at(16));
    o.pucIndexBufferB = static_cast<uint8_t *>(at(17));
    o.pstAdareas = static_cast<tagVMADAREA *>(at(18));
    o.pstAdSearch = static_cast<tagVMADAREA *>(at(19));
    o.pstCategories = static_cast<tagVMCATEGORY *>(at(20));
    o.pucWorkA = static_cast<uint8_t *>(at(21));
    o.pucWorkB = static_cast<uint8_t *>(at(22));
    // No current search area.
    p.lProvIndex = -1;
    // The indexes need -1 because 0 is a real position in the area arrays; the area code can use
    // the cleared value 0 as its "none".
    p.lCityIndex = -1;
    p.lLoadedSubKind = -1;
    return true;
}

// Writes through g_pstPoiConfig, so it may run only after carve has succeeded.
void setDefaults()
{
    g_pstPoiConfig->lLanguage = POI_LANG_SIMPLIFIED;
    g_pstPoiConfig->lRegionFlag = POI_REGION_HIDDEN;
    poi_se_SetParam(POI_PARAM_RUN, POI_RUN_STOP);
    g_pstPoiConfig->lResultLimit = POI_MAX_RESULTS;
}

// Puts the search area back to the values a fresh arena has. lAreaCode 0 is what
// poi_PrepareUpdateCityDB tests to see that no area is current.
void forgetSearchArea()
{
    tagPOIPARAMS &p = *g_pstPoiParams;
    p.lAreaCode = 0;
    p.lProvIndex = -1;
    p.lCityIndex = -1;
    p.lCountyNo = 0;
    p.lLoadedSubKind = -1;
}

// Works on a copy, so the caller's const record keeps the code it came with.
tagGADMINCODE normalised(const tagGADMINCODE &city)
{
    tagGADMINCODE c = city;
    poi_util_SpecialAdCodeHandle(&c.lAdminCode);
    return c;
}

}  // namespace

uint32_t poi_kernel_ArenaSize(int32_t full)
{
    uint32_t total = 0;
    for (const BlockSpec &b : kBlocks)
        if (full != 0 || b.base) total += rounded(b.size);
    return total;
}

int32_t poi_kernel_GetArenaBlocks(const tagPOIARENABLOCK **blocks)
{
    if (blocks == nullptr) return 0;
    *blocks = s_arena.memory != nullptr ? s_arena.blocks.data() : nullptr;
    return s_arena.memory != nullptr ? POI_ARENA_BLOCKS : 0;
}

int32_t poi_Init(void)
{
    if (!carve(true)) return POI_SE_FAILURE;
    setDefaults();
    // The lists are built in this order and the first failure skips the rest. The defaults are
    // already in place by then.
    if (poi_se_InitAdareaList(0) != POI_SE_OK || poi_se_InitCategoryList() != POI_SE_OK ||
        poi_se_InitOri2PndMap() != POI_SE_OK) {
        // A kernel without its lists would answer every search wrongly: it
        // stays stopped.
        release();
        return POI_SE_FAILURE;
    }
    poi_se_InitMatchPosTable();
    poi_se_ForgetUnusableIndexes();
    tagPOIPARAMS &p = *g_pstPoiParams;
    // Form 1 stands when the data version cannot be read. dbl_poil_GetDataVersion signals success
    // with 1, not with 0 as the functions of this layer do.
    p.lIndexForm = 1;
    tagDBVERSION version{};
    if (dbl_poil_GetDataVersion(&version) == 1) p.lIndexForm = poi_util_ChechDataVersion(&version);
    // The ready flags are set last, after every step that can fail.
    p.lListsReady = 1;
    p.lBaseReady = 1;
    p.lReady = 1;
    return POI_SE_OK;
}

int32_t poi_InitBase(void)
{
    if (!carve(false)) return POI_SE_FAILURE;
    setDefaults();
    // Data management runs without POI data as well (the data-base start
    // answers with this start's result): the admin list is then empty.
    g_pstPoiParams->lListsReady = poi_se_InitAdareaList(0) == POI_SE_OK ? 1 : 0;
    // lReady keeps the 0 of the cleared arena, which tells a base start from a full one.
    g_pstPoiParams->lBaseReady = 1;
    return POI_SE_OK;
}

int32_t poi_Uninit(void)
{
    release();
    return POI_SE_OK;
}

int32_t poi_UninitBase(void)
{
    release();
    return POI_SE_OK;
}

int32_t poi_SearchPOI(void *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady()) return 0;
    tagVMSEARCHCONDITION c;
    // The copy lets the admin code and keyword be changed below without altering the caller's
    // record. It is shallow: pointers in it still lead to the caller's data.
    std::memcpy(&c, condition, sizeof c);
    poi_util_SpecialAdCodeHandle(&c.lAdminCode);
    GCHAR keyword[POI_KEYWORD_UNITS] = {};
    GCHAR second[POI_KEYWORD_UNITS] = {};
    // second receives the keyword for the second pass. Both buffers are locals of this function,
    // so they stay valid through both searches.
    if (poi_se_CheckCondition(&c, keyword, POI_KEYWORD_UNITS, second, POI_KEYWORD_UNITS) < 1) return 0;
    // Set only once the condition is accepted, so a refused one leaves the run state as it was.
    poi_se_SetParam(POI_PARAM_RUN, POI_RUN_GOING);
    int32_t found = poi_se_SearchPOI(&c, callback);
    tagPOIPARAMS &p = *g_pstPoiParams;
    const tagPOIINPARAMS &in = *g_pstPoiInParams;
    // Only the low bits of the sub-kind decide; higher bits may be set without excluding the
    // second pass.
    const bool nameSearch = c.lKind == POI_KIND_NAME && (c.lSubKind & POI_SUB_LOW_MASK) == POI_SUB_POI;
    // The limit is inclusive: 10 results still allow a second pass, 11 do not. The area must also
    // be set, lSecondPass must have been left at 1, and an area named in the keyword must be
    // accepted by poi_se_AdcodeCompare against the searched one.
    if (found <= kSecondPassBelow && nameSearch && c.lAdminCode >= 1 && p.lSecondPass == 1 &&
        (in.lNamedAdCode == 0 || poi_se_AdcodeCompare(c.lAdminCode, in.lNamedAdCode) == 1)) {
        // Moved from 1 to 2 before the call, so the second search can be told from the first.
        p.lSecondPass = 2;
        c.pszKeyword = second;
        found += poi_se_SearchPOI(&c, callback) - p.lRemovedCount;
    }
    return found;
}

int32_t poi_SetParam(int32_t option, int32_t value) { return poi_se_SetParam(option, value); }

int32_t poi_GetParam(int32_t option) { return poi_se_GetParam(option); }

int32_t poi_SetSearchAdarea(int32_t adcode)
{
    tagVMSEARCHCONDITION c;
    // No keyword is involved; the cleared condition carries just the kind, sub-kind and code that
    // choose the data to load.
    std::memset(&c, 0, sizeof c);
    c.lKind = GVMPOI_KIND_NAME;
    c.lSubKind = GVMPOI_SUBKIND_POI;
    c.lAdminCode = adcode;
    poi_util_SpecialAdCodeHandle(&c.lAdminCode);
    return poi_se_SetSearchAdarea(&c, 1);
}

int32_t poi_GetSearchAdarea(void) { return poi_se_GetSearchAdarea(); }

int32_t poi_GetAdareaList(int32_t parent, int32_t level, void *list)
{
    return poi_se_GetAdareaList(parent, level, static_cast<tagVMADAREA **>(list));
}

int32_t poi_GetCategoryList(int32_t key, void *list)
{
    return poi_se_GetCategoryList(key, static_cast<tagVMCATEGORY **>(list));
}

int32_t poi_GetGateInfo(void *poi, void *gates)
{
    return poi_se_GetGateInfo(static_cast<const tagVMPOI *>(poi), static_cast<tagVMPOIGATEINFO *>(gates));
}

int32_t poi_GetRelationInfo(void *poi, void *relations)
{
    return poi_se_GetRelationInfo(static_cast<const tagVMPOI *>(poi), static_cast<tagVMPOIRELATIONINFO *>(relations));
}

int32_t poi_GetAdareaExtraInfo(int32_t adcode, int32_t *language, void *info)
{
    return poi_se_GetAdareaExtraInfo(adcode, language, static_cast<tagGADAREAINFOEX *>(info));
}

int32_t poi_GetAdCodeByTelAreaCode(int32_t telAreaCode) { return poi_se_GetAdCodeByTelAreaCode(telAreaCode); }

// Finds the code's place in the admin tree and reads the parent from the level above. A province
// has no parent here: it returns success with both outputs still 0. Either output pointer may be
// null.
int32_t poi_GetParentAdCode(int32_t code, int32_t *parent, int32_t *parentIsCity)
{
    if (parent != nullptr) *parent = 0;
    if (parentIsCity != nullptr) *parentIsCity = 0;
    tagPOILADAREAOUT *areas = nullptr;
    if (dbl_poil_GetAdareaList(0, &areas) <= 0 || areas == nullptr) return POI_SE_FAILURE;
    int32_t province = -1, city = -1, county = -1;
    if (poi_se_GetAdareaIndex(code, &province, &city, &county) != 1) return POI_SE_FAILURE;
    const tagPOILADAREAOUT &p = areas[province];
    // The deepest level is tested first, since a district also has a city index. That city index
    // must be valid here, because it selects the entry among the province's children.
    if (county >= 0) {
        if (parent != nullptr) *parent = p.pstFirstChild[city].lAdCode;
        if (parentIsCity != nullptr) *parentIsCity = 1;
    } else if (city >= 0) {
        // Preset with the listed code, so a usable value remains if the conversion writes nothing.
        int32_t regular = p.lAdCode;
        dbl_poil_RestoreToNomalAdCode(p.lAdCode, &regular);
        if (parent != nullptr) *parent = regular;
    }
    return POI_SE_OK;
}

// Call before the city's files are replaced. The search area is dropped first and the library
// closes the data second. If the admin list or either city code cannot be had, it fails without
// closing anything.
int32_t poi_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind)
{
    if (city == nullptr) return POI_SE_FAILURE;
    if (kind != kUpdateCity && kind != kUpdateCityAll) return POI_SE_OK;
    if (poi_se_IsReady() && g_pstPoiParams->lAreaCode != 0) {
        tagPOILADAREAOUT *areas = nullptr;
        int32_t updated = 0, current = 0;
        // Both codes are raised to city level before comparing, so a search area set to a district
        // matches its city. For example, area 440305 and updated city 440300 would both become
        // 440300, and the area is forgotten.
        if (dbl_poil_GetAdareaList(0, &areas) <= 0 ||
            dbl_poil_GetSpecLevelAdCode(kCountryChina, city->lAdminCode, kLevelCity, &updated) != 0 ||
            dbl_poil_GetSpecLevelAdCode(kCountryChina, g_pstPoiParams->lAreaCode, kLevelCity, &current) != 0)
            return POI_SE_FAILURE;
        if (updated == current) forgetSearchArea();
    }
    const tagGADMINCODE c = normalised(*city);
    return dbl_poil_PrepareUpdateCityDB(&c, kind);
}

int32_t poi_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind)
{
    if (city == nullptr) return POI_SE_FAILURE;
    // The kind is passed on unfiltered, and a search area forgotten during preparation is not
    // restored here.
    const tagGADMINCODE c = normalised(*city);
    return dbl_poil_UpdateCityDBFinished(&c, kind);
}

int32_t poi_DeleteCityDB(const tagGADMINCODE *city, int32_t kind)
{
    if (city == nullptr) return POI_SE_FAILURE;
    const tagGADMINCODE c = normalised(*city);
    // Shares the preparation path, including its kind filter and the forgetting of the search
    // area. The code is normalised again there.
    return poi_PrepareUpdateCityDB(&c, kind);
}

// ---- Input prediction and the city picker ----------------------------------------------

int32_t poi_IsValidGetNextCharSet(int32_t kind, int32_t subKind, int32_t adcode)
{
    // adcode is passed by value, so only the local copy changes.
    poi_util_SpecialAdCodeHandle(&adcode);
    return poi_se_IsValidGetNextCharSet(kind, subKind, adcode);
}

int32_t poi_GetNextCharSet(void *condition, int32_t *count, void *chars)
{
    // On this early return count and chars are not written, so the caller should go by the result
    // before reading them.
    if (condition == nullptr) return 0;
    tagVMSEARCHCONDITION c;
    std::memcpy(&c, condition, sizeof c);
    poi_util_SpecialAdCodeHandle(&c.lAdminCode);
    return poi_se_GetNextCharSet(&c, count, static_cast<void **>(chars));
}

int32_t poi_GetNextEngCharSet(void *condition, int32_t *count, void *chars)
{
    if (condition == nullptr) return 0;
    tagVMSEARCHCONDITION c;
    std::memcpy(&c, condition, sizeof c);
    poi_util_SpecialAdCodeHandle(&c.lAdminCode);
    // Same preparation as poi_GetNextCharSet; only the prediction entry differs.
    return poi_se_GetNextEnCharSet(&c, count, static_cast<void **>(chars));
}

int32_t poi_SearchAdarea(void *condition, void *out)
{
    // The condition goes on as the caller's own record, neither copied nor normalised at this
    // level.
    return poi_se_SearchAdarea(static_cast<const tagVMSEARCHCONDITION *>(condition), static_cast<tagVMADAREA **>(out));
}
