/*
 * The name searches of the POI kernel (see poi_se_search.h): the names of
 * one area, or of its meshes one after another, matched against a Chinese
 * keyword, pinyin initials or English words, ranked by the collect-and-rank
 * procedure (poi_se_rank.h), given their bonuses, post-processed and
 * reported.
 *
 * Names are stored as dictionary indexes laid end to end; each record's
 * text flag gives its name length (bits 0-4) and its county (bits 10-15), so
 * the walk keeps the running text offset instead of an index. Every name is
 * decoded once per search (the prediction marks of the same keyword narrow
 * the walk to the records they mark).
 */
#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_rank.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil_db_area.h"

namespace {

enum class Mode { Keyword, Pinyin, English };

// A decoded name or pinyin text holds at most this many units.
constexpr int32_t kTextUnits = POI_KEYWORD_UNITS - 1;
constexpr int32_t kNameLengthMask = 0x1F;
constexpr int32_t kCountyShift = 10;
constexpr uint8_t kPredictMark = 0x80;
constexpr int32_t kContiguousAbove = 10000;
constexpr int32_t kAreaBonus = 10000;
constexpr int32_t kCategoryBonus = 100000;
// English searches put these categories first.
constexpr int32_t kEnglishFirstA = 150100;
constexpr int32_t kEnglishFirstB = 150200;
// A walk looks at the run state this often (records).
constexpr int32_t kRunCheckEvery = 4096;
const GCHAR kWordSeparators[] = {u' ', u'(', u')', 0};

bool stopped() { return poi_se_Stopped() != 0; }

int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }

int32_t unitsOf(const GCHAR *text, int32_t cap)
{
    int32_t n = 0;
    while (n < cap && text[n] != 0) ++n;
    return n;
}

// One read of an area's search data (mesh 0: the whole area).
bool readData(int32_t type, int32_t id, int32_t code, int32_t mesh, const void **data, int32_t *bytes)
{
    return poi_se_ReadData(type, id, code, mesh, 0, data, bytes) == 1;
}

// The keyword as the search compares it.
struct Keyword {
    Mode mode = Mode::Keyword;
    GCHAR text[POI_KEYWORD_UNITS] = {};
    int32_t length = 0;
    // English: the keyword divided into words.
    GCHAR words[POI_KEYWORD_UNITS + 1] = {};
    uint8_t ends[POI_KEYWORD_UNITS] = {};
    int32_t wordCount = 0;
    int32_t wordLength = 0;

    // Length the names are compared with (and the collect's keyword length).
    int32_t compared() const { return mode == Mode::English ? wordLength : length; }
    bool empty() const { return mode == Mode::English ? wordCount == 0 : length == 0; }
};

void prepare(Keyword &k, Mode mode, const GCHAR *source)
{
    k.mode = mode;
    k.length = source != nullptr ? unitsOf(source, kTextUnits) : 0;
    if (k.length > 0) std::memcpy(k.text, source, sizeof(GCHAR) * static_cast<size_t>(k.length));
    k.text[k.length] = 0;
    if (mode == Mode::English && k.length > 0)
        k.wordLength = poi_parser_DivideWord(k.text, k.length, kWordSeparators, k.words, POI_KEYWORD_UNITS + 1, k.ends,
                                             &k.wordCount);
}

// Match of one record's name; 0 when it does not match or is shorter than
// the keyword. *textLength gets the compared text's length.
int32_t matchName(const Keyword &k, const uint16_t *indexes, int32_t count, uint64_t *mask, int32_t *textLength)
{
    GCHAR text[POI_KEYWORD_UNITS];
    int32_t n = 0;
    if (k.mode == Mode::Pinyin)
        n = dbl_poil_ChnGetPinyinByIndex(1, indexes, count, text, kTextUnits);
    else
        n = dbl_poil_GetTextByIndex(language(), indexes, count, text, kTextUnits);
    n = std::clamp(n, 0, kTextUnits);
    text[n] = 0;
    *textLength = n;
    if (n < k.compared()) return 0;
    *mask = 0;
    if (k.mode == Mode::English) {
        poi_parser_MakeLower(text, n);
        return poi_parser_KeywordMatchWord(text, n, k.words, k.ends, k.wordCount, mask, nullptr, nullptr);
    }
    return poi_parser_KeywordMatch(text, n, k.text, k.length, mask, nullptr, nullptr);
}

// The text flags and names of an area or a mesh.
struct Names {
    const uint16_t *flags = nullptr;
    int32_t records = 0;
    const uint16_t *units = nullptr;
    int32_t unitCount = 0;
};

bool readNames(int32_t code, int32_t mesh, Names *names)
{
    const void *flags = nullptr, *units = nullptr;
    int32_t flagBytes = 0, unitBytes = 0;
    if (!readData(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, code, mesh, &flags, &flagBytes)) return false;
    // The name read may share the library's buffers with nothing the flags
    // use (flags and texts have buffers of their own).
    if (!readData(POIL_OBJ_POI, POIL_DATA_NAME, code, mesh, &units, &unitBytes)) return false;
    names->flags = static_cast<const uint16_t *>(flags);
    names->records = flagBytes / static_cast<int32_t>(sizeof(uint16_t));
    names->units = static_cast<const uint16_t *>(units);
    names->unitCount = unitBytes / static_cast<int32_t>(sizeof(uint16_t));
    return true;
}

// True when the keyword is the one the input prediction marked records for.
bool predictedKeyword(const Keyword &k)
{
    const tagPOIINPARAMS *in = g_pstPoiInParams;
    if (in == nullptr || g_pstPoiParams->pucPredictMarks == nullptr || k.length == 0 || in->lPredKeyLength != k.length)
        return false;
    return std::memcmp(in->szPredKeyword, k.text, sizeof(GCHAR) * static_cast<size_t>(k.length)) == 0;
}

// Collects the matches of the records (marks: only records marked by the
// prediction). False when the walk was stopped by the run state.
bool collectNames(const Keyword &k, const Names &names, bool marks, tagPOICOLLECT *collect)
{
    const int32_t county = g_pstPoiParams->lCountyNo;
    const uint8_t *marked = g_pstPoiParams->pucPredictMarks;
    int32_t offset = 0;
    for (int32_t i = 0; i < names.records; ++i) {
        const int32_t length = names.flags[i] & kNameLengthMask;
        const int32_t start = offset;
        offset += length;
        if (offset > names.unitCount) break;  // names cut short: the rest cannot be read
        if ((i + 1) % kRunCheckEvery == 0 && stopped()) return false;
        if (marks && (i >= POI_PREDICT_MARKS || (marked[i] & kPredictMark) == 0)) continue;
        if (county != 0 && (names.flags[i] >> kCountyShift) != county) continue;
        if (length == 0) continue;
        uint64_t mask = 0;
        int32_t textLength = 0;
        const int32_t value = matchName(k, names.units + start, length, &mask, &textLength);
        if (!poi_se_CollectAdd(collect, value, mask, i, start * static_cast<int32_t>(sizeof(uint16_t)), textLength))
            break;
    }
    return true;
}

// The 10,000 bonus of names that hold the area's name before the keyword,
// and the category bonus.
void addBonuses(const Keyword &k, int32_t count)
{
    const tagPOIINPARAMS *in = g_pstPoiInParams;
    tagVMPOIRESULT *results = g_pstPoiOutParams->pstResults;
    if (k.mode == Mode::Pinyin) return;
    // The long keyword: area text then keyword (English: "area keyword", divided again).
    Keyword area;
    const bool prefix = in != nullptr && in->lAreaPrefix != 0;
    if (prefix) {
        GCHAR text[2 * POI_KEYWORD_UNITS + 2] = {};
        int32_t n = unitsOf(in->szAreaText, POI_KEYWORD_UNITS);
        std::memcpy(text, in->szAreaText, sizeof(GCHAR) * static_cast<size_t>(n));
        if (k.mode == Mode::English) {
            text[n++] = u' ';
            const int32_t w = std::min(k.wordLength, POI_KEYWORD_UNITS);
            std::memcpy(text + n, k.words, sizeof(GCHAR) * static_cast<size_t>(w));
            n += w;
        } else {
            std::memcpy(text + n, k.text, sizeof(GCHAR) * static_cast<size_t>(k.length));
            n += k.length;
        }
        n = std::min(n, kTextUnits);
        text[n] = 0;
        if (k.mode == Mode::English) poi_parser_MakeLower(text, n);
        prepare(area, k.mode, text);
    }
    for (int32_t i = 0; i < count; ++i) {
        tagVMPOI &poi = results[i].stPoi;
        if (prefix && !area.empty()) {
            GCHAR name[POI_KEYWORD_UNITS];
            const int32_t n = unitsOf(poi.szName, kTextUnits);
            std::memcpy(name, poi.szName, sizeof(GCHAR) * static_cast<size_t>(n));
            name[n] = 0;
            uint64_t mask = 0;
            if (k.mode == Mode::English) {
                poi_parser_MakeLower(name, n);
                if (poi_parser_KeywordMatchWord(name, n, area.words, area.ends, area.wordCount, &mask, nullptr,
                                                nullptr) >= 1) {
                    poi.lMatchCode += kAreaBonus;
                    poi.lHilightFlag = static_cast<int32_t>(static_cast<uint32_t>(mask));
                }
            } else if (poi_parser_KeywordMatch(name, n, area.text, area.length, &mask, nullptr, nullptr) >
                       kContiguousAbove) {
                poi.lMatchCode += kAreaBonus;
                poi.lHilightFlag = static_cast<int32_t>(static_cast<uint32_t>(mask));
            }
        }
        if (k.mode == Mode::English) {
            if (poi.lCategory == kEnglishFirstA || poi.lCategory == kEnglishFirstB) poi.lMatchCode += kCategoryBonus;
        } else if (in != nullptr && in->lPreferCategory != 0 && poi.lCategory == in->lPreferCategory) {
            poi.lMatchCode += kCategoryBonus;
        }
    }
}

// Select, fetch, bonuses, post-processing and report of one collect pass.
// The number delivered, -1 when the record read failed.
int32_t deliver(const Keyword &k, tagPOICOLLECT *collect, const tagVMSEARCHCONDITION *condition, int32_t mesh,
                int32_t firstIndex, MEK_POIRESULTCB callback)
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    out.lResultCount = 0;
    if (stopped()) return 0;
    const int32_t selected = poi_se_CollectSelect(collect);
    tagPOILREQUEST request{};
    request.lObjType = POIL_OBJ_POI;
    request.lAdCode = condition->lAdminCode;
    request.lMeshId = mesh;
    if (selected > 0 && poi_se_CollectFetch(collect, selected, &request, condition, firstIndex, 0) < 0) return -1;
    addBonuses(k, out.lResultCount);
    tagVMSEARCHCONDITION copy = *condition;
    if (mesh > 0) copy.lAreaMesh = mesh;
    poi_se_SearchPoiSubsequent(&copy);
    if (out.lResultCount >= 1 && !stopped() && callback != nullptr) callback(out.pstResults, out.lResultCount);
    return out.lResultCount;
}

int32_t textFactor(const Keyword &k) { return k.mode == Mode::Pinyin && k.length <= 3 ? 3 : 2; }

// The whole-area forms.
int32_t searchArea(Mode mode, const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiOutParams == nullptr) return 0;
    if (poi_se_SetSearchAdarea(condition, 1) != POI_SE_OK) return 0;
    Names names;
    if (!readNames(condition->lAdminCode, 0, &names) || stopped()) return 0;
    Keyword k;
    prepare(k, mode, condition->pszKeyword);
    tagPOICOLLECT collect;
    if (poi_se_CollectBegin(&collect, k.compared(), textFactor(k)) != 1) return 0;
    if (!k.empty() && !collectNames(k, names, mode == Mode::Keyword && predictedKeyword(k), &collect)) return 0;
    if (deliver(k, &collect, condition, 0, 0, callback) < 0) return -1;
    return collect.lMatches;
}

// The mesh-by-mesh forms.
int32_t searchMeshes(Mode mode, const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiOutParams == nullptr) return 0;
    if (poi_se_SetSearchAdarea(condition, 0) != POI_SE_OK) return 0;
    g_pstPoiParams->lAreaCode = condition->lAdminCode;
    Keyword k;
    prepare(k, mode, condition->pszKeyword);
    const void *table = nullptr;
    int32_t bytes = 0;
    if (k.empty() || !readData(POIL_OBJ_MESH, POIL_DATA_MESHBASE, condition->lAdminCode, 0, &table, &bytes)) return 0;
    const int32_t meshCount = bytes / static_cast<int32_t>(sizeof(tagPOILMESH));
    int32_t matches = 0;
    int32_t saturated = 0;
    for (int32_t m = 0; m < meshCount; ++m) {
        tagPOILMESH mesh;
        std::memcpy(&mesh, static_cast<const uint8_t *>(table) + sizeof(tagPOILMESH) * static_cast<size_t>(m),
                    sizeof mesh);
        Names names;
        if (!readNames(condition->lAdminCode, mesh.lMeshId, &names)) continue;
        tagPOICOLLECT collect;
        if (poi_se_CollectBegin(&collect, k.compared(), textFactor(k)) != 1) return matches;
        collect.lSaturated = saturated;
        const bool going = collectNames(k, names, false, &collect);
        matches += collect.lMatches;
        saturated = collect.lSaturated;
        if (!going) break;
        if (collect.lCount > 0 && deliver(k, &collect, condition, mesh.lMeshId, mesh.lFirstPoi, callback) < 0)
            return -1;
        if (matches > POI_WALK_LIMIT || stopped()) break;
        // The mesh table may share a buffer with a mesh's reads: read it again.
        if (!readData(POIL_OBJ_MESH, POIL_DATA_MESHBASE, condition->lAdminCode, 0, &table, &bytes)) break;
    }
    return matches;
}

}  // namespace

int32_t poi_se_SearchPoiNameByKeyWord(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchArea(Mode::Keyword, condition, callback);
}

int32_t poi_se_SearchPoiNameByPinyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchArea(Mode::Pinyin, condition, callback);
}

int32_t poi_se_SearchPoiNameEnglish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchArea(Mode::English, condition, callback);
}

int32_t poi_se_min_SearchPoiNameByKey(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchMeshes(Mode::Keyword, condition, callback);
}

int32_t poi_se_min_SearchPoiNameByPy(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchMeshes(Mode::Pinyin, condition, callback);
}

int32_t poi_se_min_SearchPoiNameEnglish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    return searchMeshes(Mode::English, condition, callback);
}
