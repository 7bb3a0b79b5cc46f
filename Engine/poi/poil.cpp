// The POI data library's entry points. See poil.h.
//
// The state lives in the records of poil_state.h; this module starts and
// stops them, keeps the language and answers from the shared tables
// (poil_db_shared.h). Reads of the per-area and index files slot into the
// dispatch of poil_GetSearchData and poil_GetPoiData as their modules land.
#include "Engine/poi/poil.h"

#include <cstring>

#include "Engine/data/dbinfo.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_state.h"

namespace {

// The special regions: province code and the city-level code that stands
// for the whole province.
struct SpecialCode {
    int32_t province;
    int32_t city;
};
constexpr SpecialCode kSpecialCodes[] = {{110000, 110100}, {120000, 120100}, {310000, 310100}, {500000, 500100},
                                        {710000, 710100}, {810000, 810100}, {820000, 820100}};

constexpr int32_t kLevelProvince = 1;
constexpr int32_t kLevelCity = 3;
constexpr int32_t kLevelDistrict = 4;
constexpr int32_t kUpdateKinds[] = {1, 6};

bool isSpecialProvince(int32_t code)
{
    for (const SpecialCode &s : kSpecialCodes)
        if (s.province == code) return true;
    return false;
}

bool started() { return g_pstPoilParams != nullptr && g_pstPoilConfig != nullptr && g_pstPoilOutParams != nullptr; }
bool ready() { return started() && g_pstPoilParams->lReady >= 1; }
bool tablesLoaded() { return started() && g_pstPoilParams->lTablesLoaded >= 1; }
int32_t dataKind() { return started() ? g_pstPoilParams->aucHead[POILSH_HEAD_KIND_AT] : 0; }

// Releases whatever a start took, in reverse order.
void releaseAll()
{
    if (g_pstPoilOutParams != nullptr) poil_mem_RanAllocatorUnInit();
    poil_db_UnInitIdxData();
    poil_dict_UnInit();
    poil_mem_GlobalFree();
    poil_mem_SeqAllocatorUnInit();
}

// The steps both starts share: dictionaries, arena, records, the start block,
// the shared tables. The result of the tables' load, or the first failure.
int32_t startBase(const tagPOILINITPARAM *param)
{
    if (param == nullptr) return 0;
    if (g_pPoilSeqMem != nullptr) releaseAll();
    int32_t r = poil_dict_Init(param);
    if (r <= 0) return r;
    if (poil_mem_SeqAllocatorInit(param->szRootPath) != 1 || poil_mem_GlobalMalloc() != 1) return 0;
    g_pstPoilConfig->stInit = *param;
    g_pstPoilConfig->stInit.szRootPath[POIL_PATH_UNITS - 1] = 0;
    g_pstPoilConfig->lLanguage = param->lLanguage;
    return poil_db_InitIdxData(param->lLanguage);
}

void refreshTree()
{
    if (tablesLoaded()) poil_db_FillAreaTree(&g_pstPoilParams->stTree);
}

// The record of code's area at a level on its path, or -1.
int32_t recordAtLevel(const tagPOILAREAPATH &path, int32_t level)
{
    if (level == kLevelProvince) return path.lProvince;
    if (level == kLevelCity) return path.lDepth >= 2 ? path.lCity : -1;
    if (level == kLevelDistrict) return path.lDepth >= 3 ? path.lDistrict : -1;
    return -1;
}

// The last non-zero code of a record's slot list (slots from 0 up to a 0).
int32_t lastCodeOf(const tagPOILADAREA &a)
{
    int32_t code = 0;
    for (int32_t c : a.alCodes) {
        if (c == 0) break;
        code = c;
    }
    return code;
}

// The data directory of the record holding code under the slot of code:
// root + the slot's directory name + "/". false when absent or too long.
bool areaDataDir(int32_t code, GCHAR *dir, int32_t capacity)
{
    tagPOILAREAPATH path;
    if (!tablesLoaded() || poil_db_GetAdareaIndex(code, &path) != 1) return false;
    const tagPOILADAREA &a = g_pstPoilParams->pstAdareas[path.lIndex];
    char name[POIL_AREA_DIR_BYTES + 2] = {};
    std::memcpy(name, a.aacDir[path.lSlot], POIL_AREA_DIR_BYTES);
    std::strcat(name, "/");
    GCHAR wide[POIL_AREA_DIR_BYTES + 2];
    GstrcpyGA(wide, name);
    return Gstrlcpy(dir, g_pstPoilConfig->stInit.szRootPath, capacity) == 0 && Gstrlcat(dir, wide, capacity) == 0;
}

// A name of the current language into a 32-unit field (31 characters).
void nameOf(const tagPOILADAREA &a, GCHAR *out)
{
    std::memset(out, 0, sizeof(GCHAR) * POIL_OUT_NAME_UNITS);
    poil_db_TextByIndex(g_pstPoilConfig->lLanguage, a.awName, a.ucNameBytes / 2, out, POIL_OUT_NAME_UNITS - 1);
}

// Rebuilds the read buffers for language. 1, or the failing value.
int32_t rebuildBuffers(int32_t language)
{
    poil_mem_RanAllocatorUnInit();
    return poil_mem_RanAllocatorInit(language);
}

// The city record of an update's admin code (located through the code's
// city-level code) and the slot of the admin code in it; -1 when the city is
// absent or the code is not in its slot list.
int32_t updateCity(const tagGADMINCODE *adcode, int32_t *slot)
{
    int32_t city = 0;
    tagPOILAREAPATH path;
    if (poil_GetSpecLevelAdCode(adcode->lCountryCode, adcode->lAdminCode, kLevelCity, &city) != 0 ||
        poil_db_GetAdareaIndex(city, &path) != 1 || path.lDepth != 2)
        return -1;
    const tagPOILADAREA &a = g_pstPoilParams->pstAdareas[path.lIndex];
    *slot = -1;
    for (int32_t s = 0; s < POIL_AREA_CODES && a.alCodes[s] != 0; ++s)
        if (a.alCodes[s] == adcode->lAdminCode) *slot = s;
    return path.lIndex;
}

bool handledUpdate(int32_t type)
{
    for (int32_t k : kUpdateKinds)
        if (k == type) return true;
    return false;
}

}  // namespace

// ---- Start and stop ------------------------------------------------------------

int32_t poil_Init(const tagPOILINITPARAM *param)
{
    int32_t r = startBase(param);
    if (r > 0) {
        g_pstPoilParams->lReady = r;
        if (poil_mem_OutFixedMalloc() != 1) r = 0;
    }
    if (r > 0) {
        poil_db_InitACBOutInfo();
        r = poil_mem_RanAllocatorInit(g_pstPoilConfig->lLanguage);
    }
    if (r <= 0) {
        releaseAll();
        return r;
    }
    if (dataKind() == POIL_DATAKIND_COUNTRY) {
        // The whole-country data set's per-area files are opened here once
        // by the per-area readers.
        poil_db_CheckCountryData();
    }
    // Kinds 2 and 3: the per-area readers mark which areas are installed.
    return r;
}

int32_t poil_InitBase(const tagPOILINITPARAM *param)
{
    int32_t r = startBase(param);
    if (r > 0 && (poil_mem_OutFixedMalloc() != 1 || poil_db_InitAdareaOutInfo() != 1)) r = 0;
    if (r <= 0) {
        releaseAll();
        return r;
    }
    g_pstPoilParams->lReady = 0;
    return r;
}

int32_t poil_Uninit(void)
{
    // The per-area readers close their files first when the state exists.
    releaseAll();
    return 1;
}

int32_t poil_UinitBase(void)
{
    releaseAll();
    return 1;
}

// ---- Languages ---------------------------------------------------------------------

int32_t poil_GetLanguage(void) { return ready() ? g_pstPoilConfig->lLanguage : -1; }

int32_t poil_SetLanguage(int32_t language)
{
    if (!started() || language < POIL_LANG_SIMPLIFIED || language > POIL_LANG_TRADITIONAL) return 0;
    const int32_t old = g_pstPoilConfig->lLanguage;
    if (language == old) return 1;
    int32_t r = poil_dict_SetLanguage(language);
    if (r <= 0) return r;
    const bool english = (old == POIL_LANG_ENGLISH) != (language == POIL_LANG_ENGLISH);
    r = poil_db_ReLoadACBData(language);
    const bool textsSwitched = r >= 1;
    if (textsSwitched) {
        g_pstPoilConfig->lLanguage = language;
        poil_db_InitACBOutInfo();
        refreshTree();
        if (ready() && english) {
            // The per-area readers reset the region and reopen their files here.
            r = rebuildBuffers(language);
        }
    }
    if (r >= 1) return r;
    // Roll back to the old language: dictionary, texts, lists and buffers.
    poil_dict_SetLanguage(old);
    if (textsSwitched) poil_db_ReLoadACBData(old);
    g_pstPoilConfig->lLanguage = old;
    poil_db_InitACBOutInfo();
    refreshTree();
    if (ready() && english && textsSwitched) rebuildBuffers(old);
    return r;
}

// ---- Versions and data flag ------------------------------------------------------------

int32_t poil_GetDataFlag(void) { return ready() && dataKind() == POIL_DATAKIND_COUNTRY ? 1 : 0; }

int32_t poil_GetDataVersion(tagDBVERSION *out)
{
    if (!ready() || out == nullptr) return 0;
    GCHAR text[POILSH_VERSION_BYTES + 1] = {};
    for (int32_t i = 0; i < POILSH_VERSION_BYTES && g_pstPoilParams->aucHead[POILSH_HEAD_VERSION_AT + i]; ++i)
        text[i] = g_pstPoilParams->aucHead[POILSH_HEAD_VERSION_AT + i];
    dblpub_GetVersionData(out, text);
    return 1;
}

int32_t poil_GetDataVersionByAdCode(int32_t code, GCHAR *text)
{
    if (!ready() || text == nullptr) return 0;
    const uint8_t *head = g_pstPoilParams->aucHead;
    uint8_t fileHead[POILSH_HEAD_BYTES];
    const int32_t kind = dataKind();
    if (kind != POIL_DATAKIND_COUNTRY) {
        if (kind == POIL_DATAKIND_CITY) poil_ConverToSpecialAdCode(code, &code);
        tagPOILAREAPATH path;
        if (poil_db_GetAdareaIndex(code, &path) != 1) return 0;
        int32_t dataCode = code;
        if (kind == POIL_DATAKIND_PROVINCE && path.lDepth > 1) dataCode = poil_db_GetAdCodeByIndex(path.lProvince);
        if (kind == POIL_DATAKIND_CITY && path.lDepth == 1) return 0;
        if (kind == POIL_DATAKIND_CITY && path.lDepth == 3) dataCode = poil_db_GetAdCodeByIndex(path.lCity);
        GCHAR file[GMAX_PATH];
        GCHAR tail[32];
        const bool english = g_pstPoilConfig->lLanguage == POIL_LANG_ENGLISH;
        GstrcpyGA(tail, english ? POILSH_FOLDER_ENG "/" POILSH_FILE_AREA_TEXT_ENG
                                : POILSH_FOLDER_CHN "/" POILSH_FILE_AREA_TEXT_CHN);
        if (!areaDataDir(dataCode, file, GMAX_PATH) || Gstrlcat(file, tail, GMAX_PATH) != 0) return 0;
        static const GCHAR kRead[] = {'r', 'b', 0};
        GFILE *f = Gfopen(file, kRead);
        if (f == nullptr) return 0;
        const bool whole = Gfread(fileHead, POILSH_HEAD_BYTES, f) == POILSH_HEAD_BYTES;
        Gfclose(f);
        if (!whole) return 0;
        head = fileHead;
    }
    int32_t n = 0;
    for (; n < POILSH_VERSION_BYTES && head[POILSH_HEAD_VERSION_AT + n] != 0; ++n)
        text[n] = head[POILSH_HEAD_VERSION_AT + n];
    text[n] = 0;
    return 1;
}

// ---- Admin areas ------------------------------------------------------------------------

int32_t poil_GetAdareaList(int32_t ignored, tagPOILADAREAOUT **out)
{
    (void)ignored;
    if (out == nullptr) return 0;
    *out = nullptr;
    if (!ready() || !tablesLoaded()) return 0;
    *out = g_pstPoilOutParams->pstAdareaOut;
    return g_pstPoilParams->lTopCount;
}

int32_t poil_GetCategoryList(tagPOILCATEGORYOUT **out)
{
    if (out == nullptr || !tablesLoaded()) return 0;
    *out = g_pstPoilOutParams->pstCategoryOut;
    return g_pstPoilParams->lCategoryTop;
}

int32_t poil_GetBrandTypeList(tagPOILBRANDOUT **out)
{
    if (out == nullptr || !tablesLoaded()) return 0;
    *out = g_pstPoilOutParams->pstBrandOut;
    return g_pstPoilParams->lBrands;
}

int32_t poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out)
{
    if (out != nullptr) *out = 0;
    // Without the tables (no POI data installed) the code's digits answer.
    if (!tablesLoaded()) return poil_adcode_LevelByDigits(country, code, level, out);
    if (out == nullptr) return POIL_ERROR;
    if (level == kLevelCity && isSpecialProvince(code)) return poil_ConverToSpecialAdCode(code, out) == 1 ? 0 : POIL_ERROR;
    tagPOILAREAPATH path;
    if (poil_db_GetAdareaIndex(code, &path) != 1) return POIL_ERROR;
    const int32_t index = recordAtLevel(path, level);
    if (index < 0) return POIL_ERROR;
    const tagPOILADAREA &a = g_pstPoilParams->pstAdareas[index];
    if (a.alCodes[0] == 0) return POIL_ERROR;
    const int32_t byte = g_pstPoilParams->pucDataBytes[index];
    *out = byte >= 1 && byte <= POIL_AREA_CODES && a.alCodes[byte - 1] != 0 ? a.alCodes[byte - 1] : lastCodeOf(a);
    return 0;
}

int32_t poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity)
{
    GCHAR dir[GMAX_PATH];
    if (path == nullptr || capacity <= 0 || !areaDataDir(code, dir, GMAX_PATH) || Gstrlen(dir) >= capacity) return 0;
    Gstrlcpy(path, dir, capacity);
    return 1;
}

int32_t poil_GetAdareaExtraInfo(int32_t code, int32_t *ignored, tagPOILADAREAEXTRA *out)
{
    (void)ignored;
    tagPOILAREAPATH path;
    if (out == nullptr || !tablesLoaded() || poil_db_GetAdareaIndex(code, &path) != 1) return POIL_ERROR;
    const tagPOILADAREA *t = g_pstPoilParams->pstAdareas;
    const tagPOILADAREA &deepest = t[path.lIndex];
    std::memset(out, 0, sizeof *out);
    out->lAdCode = code;
    poil_RestoreToNomalAdCode(code, &out->lAdCode);
    out->lE7 = 0;
    out->lE5 = deepest.lE5;
    out->lE6 = deepest.lE6;
    out->lE1 = deepest.lE1;
    out->lE3 = deepest.lE3;
    out->lE4 = deepest.lE4;
    if (path.lDepth == 3 && out->lE4 == 0) out->lE4 = t[path.lCity].lE4;
    const tagPOILADAREA &province = t[path.lProvince];
    nameOf(province, out->szProvince);
    if (path.lDepth >= 2) nameOf(t[path.lCity], out->szCity);
    if (path.lDepth == 3) nameOf(t[path.lDistrict], out->szDistrict);
    if (isSpecialProvince(province.alCodes[0])) {
        // A special region has no city level of its own: its districts stand
        // in the city's place.
        if (path.lDepth == 2) std::memset(out->szCity, 0, sizeof out->szCity);
        if (path.lDepth == 3) {
            std::memcpy(out->szCity, out->szDistrict, sizeof out->szCity);
            std::memset(out->szDistrict, 0, sizeof out->szDistrict);
        }
    }
    return 0;
}

int32_t poil_RestoreToNomalAdCode(int32_t code, int32_t *out)
{
    for (const SpecialCode &s : kSpecialCodes) {
        if (s.city == code) {
            if (out != nullptr) *out = s.province;
            return 1;
        }
    }
    return 0;
}

int32_t poil_ConverToSpecialAdCode(int32_t code, int32_t *out)
{
    for (const SpecialCode &s : kSpecialCodes) {
        if (s.province == code) {
            if (out != nullptr) *out = s.city;
            return 1;
        }
    }
    return 0;
}

// ---- City data update ------------------------------------------------------------------------

int32_t poil_PrepareUpdateCityDB(const tagGADMINCODE *adcode, int32_t type)
{
    if (adcode == nullptr) return POIL_ERROR;
    if (!handledUpdate(type) || !ready()) return 0;
    if (dataKind() == POIL_DATAKIND_COUNTRY) return POIL_ERROR;
    int32_t slot = 0;
    const int32_t city = updateCity(adcode, &slot);
    if (city < 0) return POIL_ERROR;
    // When this is the city whose files are open, the per-area readers reset
    // the region and close them here.
    g_pstPoilParams->pucDataBytes[city] = 0;
    return 0;
}

int32_t poil_DeleteCityDB(const tagGADMINCODE *adcode, int32_t type) { return poil_PrepareUpdateCityDB(adcode, type); }

int32_t poil_UpdateCityDBFinished(const tagGADMINCODE *adcode, int32_t type)
{
    if (adcode == nullptr) return POIL_ERROR;
    if (!handledUpdate(type) || !ready()) return 0;
    if (dataKind() == POIL_DATAKIND_COUNTRY) return POIL_ERROR;
    int32_t slot = 0;
    const int32_t city = updateCity(adcode, &slot);
    if (city < 0 || slot < 0) return POIL_ERROR;
    g_pstPoilParams->pucDataBytes[city] = static_cast<uint8_t>(slot + 1);
    return 0;
}

// ---- User dictionary and dictionary functions ---------------------------------------------------

int32_t poil_ChnGetSynonymsList(tagPOILSYNONYM **out)
{
    if (out == nullptr || !ready()) return 0;
    *out = g_pstPoilParams->pstSynonyms;
    return g_pstPoilParams->lSynonyms;
}

int32_t poil_ChnGetSymCharsList(tagPOILSYMCHAR **out)
{
    if (out == nullptr || !ready()) return 0;
    *out = g_pstPoilParams->pstSymbols;
    return g_pstPoilParams->lSymbols;
}

int32_t poil_ChnGetPinyinByIndex(int32_t mode, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return mode == 1 ? poil_dict_GetChnFPYWithNumByIdx(indexes, count, out, capacity)
                     : poil_dict_GetChnPinyinByIndex(indexes, count, out, capacity);
}

int32_t poil_ChnConvWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity)
{
    return poil_dict_ConvChnWord2CharIndex(indexes, count, out, capacity);
}

int32_t poil_ChnConvSim2Trad(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity)
{
    return poil_dict_ConvChnSim2Trad(text, length, out, capacity);
}

int32_t poil_ChnConvTrad2Sim(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity)
{
    return poil_dict_ConvChnTrad2Sim(text, length, out, capacity);
}

int32_t poil_ConvTextChars2Index(int32_t language, const GCHAR *text, int32_t length, uint16_t *out,
                                 int32_t capacity)
{
    return language == POIL_LANG_ENGLISH ? poil_dict_ConvEngText2CharIndex(text, length, out, capacity)
                                         : poil_dict_ConvChnText2CharIndex(text, length, out, capacity);
}

int32_t poil_GetEngTextAndIdxByIdx(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out,
                                   uint16_t *sources, int32_t capacity)
{
    if (language != POIL_LANG_ENGLISH) return 0;
    return poil_dict_GetEnTextAndIdxByIdx(indexes, count, out, sources, capacity);
}

// ---- Data reads --------------------------------------------------------------------------------

int32_t poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (request == nullptr || out == nullptr || size == nullptr || !ready()) return 0;
    const tagPOILREQUEST r = *request;
    *out = nullptr;
    *size = 0;
    switch (r.lObjType) {
    case POIL_OBJ_MESH:
        switch (r.lDataId) {
        case POIL_DATA_INDEXEXIST: {
            const int32_t n = poil_db_GetMeshIdxData(r.lMeshId, out);
            if (n <= 0) {
                *out = nullptr;
                return 0;
            }
            *size = n;
            return 1;
        }
        default:  // mesh table and text-mesh table: the per-area readers
            return 0;
        }
    case POIL_OBJ_CATEGORYMAP:
        return poil_db_GetOri2PndMapData(out, size);
    default:  // POIs, roads, crossings, house numbers: the per-area and index readers
        return 0;
    }
}

int32_t poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity)
{
    if (request == nullptr || records == nullptr || capacity <= 0 || !ready()) return 0;
    const tagPOILREQUEST r = *request;
    switch (r.lObjType) {
    case POIL_OBJ_POI:
    case POIL_OBJ_ROAD:
    case POIL_OBJ_CROSSING:
    case POIL_OBJ_HOUSENO:  // the per-area readers' records
    default:
        return 0;
    }
}
