// The POI data library's entry points. See poil.h.
//
// The state lives in the records of poil_state.h; this module starts and
// stops them, keeps the language, answers from the shared tables
// (poil_db_shared.h) and joins the per-area readers (poil_db_area.h) and the
// index reader (poil_db_index.h): both get their read buffers from the random
// arena, region selection reaches the index file through the index hooks and
// the index reader selects its city through region selection.
#include "Engine/poi/poil.h"

#include <cstring>

#include "Engine/data/dbinfo.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_state.h"

namespace {

// The special regions: province code and the city-level code that stands
// for the whole province.

constexpr int32_t kLevelProvince = 1;
constexpr int32_t kLevelCity = 3;
constexpr int32_t kLevelDistrict = 4;
constexpr int32_t kUpdateKinds[] = {1, 6};

bool isSpecialProvince(int32_t code)
{
    for (const PoilSpecialCode &s : kPoilSpecialCodes)
        if (s.province == code) return true;
    return false;
}

bool started() { return g_pstPoilParams != nullptr && g_pstPoilConfig != nullptr && g_pstPoilOutParams != nullptr; }
bool ready() { return started() && g_pstPoilParams->lReady >= 1; }
bool tablesLoaded() { return started() && g_pstPoilParams->lTablesLoaded >= 1; }
int32_t dataKind() { return started() ? g_pstPoilParams->aucHead[POILSH_HEAD_KIND_AT] : 0; }

// Releases whatever a start took, in reverse order: the per-area and index
// files and their state first.
void releaseAll()
{
    poil_db_AreaUnInit();
    poil_db_IdxStateReset();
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

// A name of the current language into a 32-unit field (31 characters).
void nameOf(const tagPOILADAREA &a, GCHAR *out)
{
    std::memset(out, 0, sizeof(GCHAR) * POIL_OUT_NAME_UNITS);
    poil_GetTextByIndex(g_pstPoilConfig->lLanguage, a.awName, a.ucNameBytes / 2, out, POIL_OUT_NAME_UNITS - 1);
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
    *slot = poil_db_SlotOfCode(&a, adcode->lAdminCode);
    return path.lIndex;
}

bool handledUpdate(int32_t type)
{
    for (int32_t k : kUpdateKinds)
        if (k == type) return true;
    return false;
}

// ---- Joining the per-area and index readers ----------------------------------------

// The POI indexes read along a route link: a buffer of their own, so that the
// category pairs being read in the text buffer are never overwritten.
int32_t g_alRouteOut[POILAREA_MAX_READ];

tagPOILAREABUFFERS areaBuffers()
{
    const tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    tagPOILAREABUFFERS b{};
    b.pucMesh = o->pucMesh;
    b.pucTextMesh = o->pucTextMesh;
    b.pucFlag = o->pucFlag;
    b.pucTextFlag = o->pucTextFlag;
    b.pucId = o->pucId;
    b.pucBaseInfo = o->pucBaseInfo;
    b.pucText = o->pucText;
    b.stSizes = o->stSizes;
    if (o->pucText != nullptr) {
        b.plRoute = g_alRouteOut;
        b.lRouteCount = POILAREA_MAX_READ;
    }
    return b;
}

// Hands the index reader the language, the index format and the buffers of
// the random arena. A loaded English word index is forgotten: its buffers
// may have been replaced.
void indexBuffers()
{
    tagPOILIDXSTATE &x = g_stPoilIdx;
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    x.lLanguage = g_pstPoilConfig->lLanguage;
    x.lNewFormat = g_pstPoilParams->lNewIndexFormat;
    x.pucText = o->pucText;
    x.lTextBytes = o->stSizes.lText;
    x.plTextTag = nullptr;
    if (x.lNewFormat != 0) {
        x.pcWordArea = reinterpret_cast<int8_t *>(o->pucWordArea);
        x.lWordAreaBytes = o->stSizes.lWordArea;
        x.pwWordList = reinterpret_cast<uint16_t *>(o->pucWordList);
        x.lWordListBytes = o->stSizes.lWordList;
    } else {
        // The old format has one English buffer: the word numbers.
        x.pcWordArea = nullptr;
        x.lWordAreaBytes = 0;
        x.pwWordList = reinterpret_cast<uint16_t *>(o->pucWordArea);
        x.lWordListBytes = o->stSizes.lWordArea;
    }
    x.lWordLoaded = 0;
    x.lWordCity = -1;
}

// Region selection for the index reader; keeps its city code and POI count.
int32_t selectRegion(tagPOILREQUEST *request)
{
    const int32_t r = poil_db_SetCurRegion(request);
    g_stPoilIdx.lCityCode = r >= 1 ? g_stPoilArea.lCityCode : 0;
    g_stPoilIdx.lCityPois = r >= 1 ? g_stPoilArea.stCityHead.alWord[POILAREA_H_POIS] : 0;
    return r;
}

// The index hooks of region selection.
int32_t openIndex(int32_t adminCode)
{
    GCHAR dir[POIL_PATH_UNITS];
    return poil_db_GetAdareaPdbPath(adminCode, dir) == 1 ? poil_db_OpenPIdxFile(dir) : 0;
}

int32_t wordIndexNeeds(int32_t position, int32_t *areaBytes, int32_t *listBytes)
{
    // The old format's word buffer is sized for the whole English dictionary.
    if (g_stPoilIdx.lNewFormat == 0) return 0;
    return poil_db_GetEngWordIdxNeeds(position, areaBytes, listBytes);
}

// Grows the random arena for a city that needs more than the buffers hold.
int32_t growBuffers(void *context, const tagPOILCITYNEEDS *needs, tagPOILAREABUFFERS *buffers)
{
    (void)context;
    const void *before = g_pPoilRanMem;
    const int32_t r = poil_mem_RanAllocatorGrow(g_pstPoilConfig->lLanguage, needs);
    if (g_pPoilRanMem != before) indexBuffers();
    if (r == 1) {
        *buffers = areaBuffers();
        return 1;
    }
    // A failed rebuild took the old sizes again at new places.
    if (g_pPoilRanMem != before) {
        const tagPOILAREABUFFERS b = areaBuffers();
        poil_db_AreaSetBuffers(&b);
    }
    return 0;
}

// Starts the per-area and index readers over the state.
int32_t startReaders()
{
    tagPOILAREASTART start{};
    start.pstTree = &g_pstPoilParams->stTree;
    start.plCategoryMap = g_pstPoilParams->plCatMap;
    start.lCategoryPairs = g_pstPoilParams->lCatMapPairs;
    start.stIndex.pfnOpenIndex = openIndex;
    start.stIndex.pfnCloseIndex = poil_db_ClosePIdxFile;
    start.stIndex.pfnCityIndex = poil_db_GetCityIdxPosition;
    start.stIndex.pfnLoadWordIndex = poil_db_LoadEngWordIdx;
    start.stIndex.pfnWordIndexNeeds = wordIndexNeeds;
    if (g_pPoilRanMem != nullptr) {
        start.stBuffers = areaBuffers();
        start.pfnGrow = growBuffers;
    }
    poil_db_IdxStateReset();
    indexBuffers();
    g_stPoilIdx.pfnSelectRegion = selectRegion;
    return poil_db_AreaInit(&start);
}

// Marks the installed areas: the whole-country set from its data markers,
// the other kinds from the text files present.
void markInstalled()
{
    tagPOILPARAMS *p = g_pstPoilParams;
    if (dataKind() == POIL_DATAKIND_COUNTRY)
        poil_db_CheckCountryData();
    else
        poil_db_InitAdareaDataExistFlag(&p->stTree, p->pucDataBytes, p->pstAdareas);
}

// Opens the whole-country set's base and text files and its index file; the
// base and text files' result.
int32_t openCountryFiles()
{
    const int32_t r = poil_db_OpenPdtFile(0);
    openIndex(0);
    return r;
}

// Forgets the region, closes the base, text and index files, rebuilds the
// random arena for language and hands its buffers to both readers; the
// whole-country set's files are opened again. 1, or the failing value.
int32_t switchReaders(int32_t language)
{
    tagPOILREQUEST none{};
    poil_db_SetCurRegion(&none);
    poil_db_ClosePdtFile();
    poil_db_ClosePIdxFile();
    int32_t r = rebuildBuffers(language);
    const tagPOILAREABUFFERS b = areaBuffers();
    poil_db_AreaSetBuffers(&b);
    indexBuffers();
    if (r >= 1 && dataKind() == POIL_DATAKIND_COUNTRY) {
        const int32_t opened = openCountryFiles();
        if (opened < 1) r = opened;
    }
    return r;
}

// The request with its admin code replaced by the area's data code.
tagPOILREQUEST available(const tagPOILREQUEST &request)
{
    tagPOILREQUEST r = request;
    r.lAdCode = poil_db_GetAvailableAdCode(r.lAdCode);
    return r;
}

bool hasCode(const tagPOILADAREA &a, int32_t code) { return poil_db_SlotOfCode(&a, code) >= 0; }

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
    if (r > 0 && startReaders() != 1) r = 0;
    if (r > 0 && dataKind() == POIL_DATAKIND_COUNTRY) {
        // The whole-country set's files stay open while the library runs.
        r = openCountryFiles();
        poil_db_OpenPoiOnRouteIdxFile(0);
        poil_db_OpenExtFile(0);
        poil_db_OpenPdtExtFile(0);
    }
    if (r <= 0) {
        releaseAll();
        return r;
    }
    markInstalled();
    return r;
}

int32_t poil_InitBase(const tagPOILINITPARAM *param)
{
    int32_t r = startBase(param);
    if (r > 0 && (poil_mem_OutFixedMalloc() != 1 || poil_db_InitAdareaOutInfo() != 1)) r = 0;
    // Without read buffers the per-area readers answer the data paths only.
    if (r > 0 && startReaders() != 1) r = 0;
    if (r <= 0) {
        releaseAll();
        return r;
    }
    g_pstPoilParams->lReady = 0;
    markInstalled();
    return r;
}

int32_t poil_Uninit(void)
{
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
        if (ready() && english) r = switchReaders(language);
    }
    if (r >= 1) return r;
    // Roll back to the old language: dictionary, texts, lists and buffers.
    poil_dict_SetLanguage(old);
    if (textsSwitched) poil_db_ReLoadACBData(old);
    g_pstPoilConfig->lLanguage = old;
    poil_db_InitACBOutInfo();
    refreshTree();
    if (ready() && english && textsSwitched) switchReaders(old);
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
        GCHAR file[GMAX_PATH > POIL_PATH_UNITS ? GMAX_PATH : POIL_PATH_UNITS];
        GCHAR tail[32];
        const bool english = g_pstPoilConfig->lLanguage == POIL_LANG_ENGLISH;
        GstrcpyGA(tail, english ? POILSH_FOLDER_ENG "/" POILSH_FILE_AREA_TEXT_ENG
                                : POILSH_FOLDER_CHN "/" POILSH_FILE_AREA_TEXT_CHN);
        if (poil_db_GetAdareaPdbPath(dataCode, file) != 1 || Gstrlcat(file, tail, GMAX_PATH) != 0) return 0;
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
    *out = byte >= 1 && byte <= POIL_AREA_CODES && a.alCodes[byte - 1] != 0 ? a.alCodes[byte - 1] : poil_db_LastAreaCode(&a);
    return 0;
}

int32_t poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity)
{
    GCHAR dir[POIL_PATH_UNITS];
    if (path == nullptr || capacity <= 0 || poil_db_GetAdareaPdbPath(code, dir) != 1 || Gstrlen(dir) >= capacity)
        return 0;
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
    for (const PoilSpecialCode &s : kPoilSpecialCodes) {
        if (s.city == code) {
            if (out != nullptr) *out = s.province;
            return 1;
        }
    }
    return 0;
}

int32_t poil_ConverToSpecialAdCode(int32_t code, int32_t *out)
{
    for (const PoilSpecialCode &s : kPoilSpecialCodes) {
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
    // The files of the city being replaced are closed; its next request
    // opens the new ones.
    const tagPOILADAREA &a = g_pstPoilParams->pstAdareas[city];
    if (hasCode(a, g_stPoilArea.lCityCode) || hasCode(a, g_stPoilArea.lOpenCode)) {
        tagPOILREQUEST none{};
        if (poil_db_SetCurRegion(&none) != -1) return POIL_ERROR;
        g_stPoilIdx.lCityCode = 0;
        g_stPoilIdx.lCityPois = 0;
        poil_db_CloseAreaFiles();
    }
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

namespace {

using SearchReader = int32_t (*)(const tagPOILREQUEST *, void **, int32_t *);

// The reader of a (type, data id), nullptr for none.
SearchReader searchReader(int32_t type, int32_t id, bool newFormat)
{
    switch (type) {
    case POIL_OBJ_POI:
        switch (id) {
        case POIL_DATA_ID: return poil_db_GetPoiIdData;
        case POIL_DATA_NAME: return poil_db_GetPoiNameData;
        case POIL_DATA_ADDRESS: return poil_db_GetPoiAddrData;
        case POIL_DATA_TELEPHONE: return poil_db_GetPoiTelData;
        case POIL_DATA_BASEINFO: return poil_db_GetPoiBaseInfoData;
        case POIL_DATA_BASEFLAG: return poil_db_GetPoiBaseFlagData;
        case POIL_DATA_TEXTFLAG: return poil_db_GetPoiTxtFlagData;
        case POIL_DATA_INDEXEXIST: return poil_db_GetPoiIdxExistData;
        case POIL_DATA_ONROUTE: return poil_db_GetPoiOnRouteData;
        case POIL_DATA_CHARINDEX: return newFormat ? poil_db_GetPoiChnCharIdxData : poil_db_GetPoiChnCharIdxData_Old;
        case POIL_DATA_SPELLINDEX: return poil_db_GetPoiChnSpellIdxData;
        case POIL_DATA_POSTINGS: return poil_db_GetPoiChnIdxPoiData;
        case POIL_DATA_NEXTCHARS:
            return newFormat ? poil_db_GetPoiChnIdxNxtCharData : poil_db_GetPoiChnIdxNxtCharData_Old;
        case POIL_DATA_NAMELENGTH: return poil_db_GetPoiNameLen;
        default: return nullptr;
        }
    case POIL_OBJ_ROAD:
        return id == POIL_DATA_NAME ? poil_db_GetRoadNameData : id == POIL_DATA_TEXTFLAG ? poil_db_GetRoadTxtFlagData : nullptr;
    case POIL_OBJ_CROSSING:
        return id == POIL_DATA_BASEINFO  ? poil_db_GetCrossRoadPointData
               : id == POIL_DATA_BASEFLAG ? poil_db_GetCrossRoadCountData
                                          : nullptr;
    case POIL_OBJ_HOUSENO:
        return id == POIL_DATA_NAME       ? poil_db_GetHouseNoNameData
               : id == POIL_DATA_BASEFLAG ? poil_db_GetHouseNoCountData
               : id == POIL_DATA_TEXTFLAG ? poil_db_GetHouseNoTxtFlagData
                                          : nullptr;
    case POIL_OBJ_MESH:
        return id == POIL_DATA_MESHBASE ? poil_db_GetMeshBaseData : id == POIL_DATA_MESHTEXT ? poil_db_GetMeshTextData : nullptr;
    default: return nullptr;
    }
}

}  // namespace

int32_t poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (request == nullptr || out == nullptr || size == nullptr || !ready()) return 0;
    *out = nullptr;
    *size = 0;
    if (request->lObjType == POIL_OBJ_CATEGORYMAP) return poil_db_GetOri2PndMapData(out, size);
    if (request->lObjType == POIL_OBJ_MESH && request->lDataId == POIL_DATA_INDEXEXIST) {
        const int32_t n = poil_db_GetMeshIdxData(request->lMeshId, out);
        if (n <= 0) {
            *out = nullptr;
            return 0;
        }
        *size = n;
        return 1;
    }
    const SearchReader reader = searchReader(request->lObjType, request->lDataId, g_pstPoilParams->lNewIndexFormat != 0);
    if (reader == nullptr) return 0;
    const tagPOILREQUEST r = available(*request);
    const int32_t result = reader(&r, out, size);
    // Posting and next-character lists are read into the text buffer.
    if (r.lObjType == POIL_OBJ_POI && (r.lDataId == POIL_DATA_POSTINGS || r.lDataId == POIL_DATA_NEXTCHARS))
        poil_db_AreaForgetText();
    if (r.lDataId == POIL_DATA_INDEXEXIST) return result >= 1 ? 1 : 0;
    return result;
}

int32_t poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity)
{
    if (request == nullptr || records == nullptr || capacity <= 0 || !ready()) return 0;
    const tagPOILREQUEST r = available(*request);
    tagVMPOIRESULT *out = static_cast<tagVMPOIRESULT *>(records);
    switch (r.lObjType) {
    case POIL_OBJ_POI:
        return r.lMeshId <= 0 ? poil_db_GetCityPoiData(&r, out, capacity) : poil_db_GetCityMeshPoiData(&r, out, capacity);
    case POIL_OBJ_ROAD: return poil_db_GetCityRoadData(&r, out, capacity);
    case POIL_OBJ_CROSSING: return poil_db_GetCityCrossRoadData(&r, out, capacity);
    case POIL_OBJ_HOUSENO: return poil_db_GetCityHouseNoData(&r, out, capacity);
    default: return 0;
    }
}

int32_t poil_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out)
{
    if (request == nullptr || out == nullptr || !ready()) return 0;
    const tagPOILREQUEST r = available(*request);
    return poil_db_GetRelationInfo(&r, out);
}

int32_t poil_GetGateInfo(const tagPOILREQUEST *request, tagPOILGATEINFO *out)
{
    if (request == nullptr || out == nullptr || !ready()) return 0;
    const tagPOILREQUEST r = available(*request);
    return poil_db_GetGateData(&r, out);
}
