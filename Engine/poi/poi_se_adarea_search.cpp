/*
 * The city picker's kernel half (see poi_se_nextchar.h): the provinces and
 * cities whose name (Chinese), pinyin initials or English words match what
 * the user typed, best first, and the characters or letters that can come
 * next in some area name. The whole country ("全国", spell "QG") is an area
 * of its own; counties are not searched, nor the districts of a
 * municipality; the regions outside the mainland's list only with region
 * flag 1. Reads the POI data library's admin tree.
 */
#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_cond.h"
#include "Engine/poi/poi_se_nextchar.h"
#include "Engine/poi/poi_se_predict.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_se_tables.h"

namespace {

constexpr int32_t kTextUnits = POI_KEYWORD_UNITS - 1;
const GCHAR kCountrySimplified[] = {u'全', u'国', 0};
const GCHAR kCountryTraditional[] = {u'全', u'國', 0};
const GCHAR kCountrySpell[] = {u'Q', u'G', 0};
const GCHAR kCountryEnglish[] = {u'c', u'o', u'u', u'n', u't', u'r', u'y', 0};
const GCHAR kCountryShown[] = {u'C', u'o', u'u', u'n', u't', u'r', u'y', 0};
const GCHAR kWordSeparators[] = {u' ', u'(', u')', 0};
// Whole country in the candidate list (provinces and cities are >= 0).
constexpr int32_t kCountry = -1;

int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }

int32_t unitsOf(const GCHAR *text, int32_t cap)
{
    int32_t n = 0;
    if (text == nullptr) return 0;
    while (n < cap && text[n] != 0) ++n;
    return n;
}

const GCHAR *countryName() { return language() == POI_LANG_TRADITIONAL ? kCountryTraditional : kCountrySimplified; }

// The regions outside the mainland's list are shown only with region flag 1.
bool shown(int32_t code)
{
    const bool outside = code == 710000 || code == 810000 || code == 820000;
    return !outside || (g_pstPoiConfig != nullptr && g_pstPoiConfig->lRegionFlag != POI_REGION_HIDDEN);
}

void copyName(GCHAR *to, const GCHAR *from, int32_t capacity)
{
    const int32_t n = unitsOf(from, capacity - 1);
    std::memcpy(to, from, sizeof(GCHAR) * static_cast<size_t>(n));
    to[n] = 0;
}

// The keyword of a checked condition and how it is compared.
struct Typed {
    GCHAR text[POI_KEYWORD_UNITS] = {};
    int32_t n = 0;
    bool pinyin = false;
    bool english = false;
    GCHAR words[POI_KEYWORD_UNITS + 1] = {};
    uint8_t ends[POI_KEYWORD_UNITS] = {};
    int32_t wordCount = 0;
};

bool check(const tagVMSEARCHCONDITION *condition, Typed *t)
{
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiOutParams == nullptr) return false;
    if (unitsOf(condition->pszKeyword, POI_KEYWORD_UNITS) >= POI_KEYWORD_UNITS) return false;
    tagVMSEARCHCONDITION c = *condition;
    if (poi_se_CheckCondition(&c, t->text, POI_KEYWORD_UNITS, nullptr, 0) < 1) return false;
    t->n = unitsOf(t->text, kTextUnits);
    t->english = language() == POI_LANG_ENGLISH;
    t->pinyin = !t->english && (c.lSubKind & POI_SUB_PINYIN) != 0;
    if (t->english && t->n > 0)
        poi_parser_DivideWord(t->text, t->n, kWordSeparators, t->words, POI_KEYWORD_UNITS + 1, t->ends, &t->wordCount);
    return true;
}

// The score of an area (0: no match).
int32_t score(const Typed &t, const tagPOILADAREAOUT &a)
{
    if (t.english) {
        GCHAR name[POIL_OUT_NAME_UNITS] = {};
        copyName(name, a.szName, POIL_OUT_NAME_UNITS);
        const int32_t L = unitsOf(name, POIL_OUT_NAME_UNITS);
        poi_parser_MakeLower(name, L);
        return poi_parser_KeywordMatchWord(name, L, t.words, t.ends, t.wordCount, nullptr, nullptr, nullptr);
    }
    const GCHAR *text = t.pinyin ? a.szSpell : a.szName;
    return poi_parser_KeywordMatch(text, unitsOf(text, POIL_OUT_NAME_UNITS), t.text, t.n, nullptr, nullptr, nullptr);
}

}  // namespace

int32_t poi_se_SearchAdarea(const tagVMSEARCHCONDITION *condition, tagVMADAREA **list)
{
    if (list != nullptr) *list = g_pstPoiOutParams != nullptr ? g_pstPoiOutParams->pstAdSearch : nullptr;
    Typed t;
    if (!check(condition, &t)) return 0;
    tagVMADAREA *areas = g_pstPoiOutParams->pstAdSearch;
    std::memset(areas, 0, sizeof(tagVMADAREA) * POI_MAX_ADSEARCH);
    const auto provinces = poi_se_LibraryProvinces();
    if (provinces.empty() || t.n == 0 || (t.english && t.wordCount == 0)) return 0;

    // Candidates: value, province position (kCountry for the whole country),
    // city position (-1: the province itself).
    // All matches are ranked before the list is cut to its 512 entries;
    // past the candidate table's size a better match takes the weakest one's
    // place, so the cut never depends on the tree's order.
    tagPOICANDIDATE *cand = g_pstPoiParams->pstCandidates;
    int32_t n = 0;
    auto add = [&](int32_t value, int32_t province, int32_t city) {
        if (value < 1) return;
        if (n < POI_MAX_CANDIDATES) {
            cand[n++] = {value, 0, 0, province, city};
            return;
        }
        tagPOICANDIDATE *weakest = std::min_element(cand, cand + n, [](const tagPOICANDIDATE &a, const tagPOICANDIDATE &b) {
            return a.lMatchValue < b.lMatchValue;
        });
        if (weakest->lMatchValue < value) *weakest = {value, 0, 0, province, city};
    };
    int32_t country = 0;
    if (t.english)
        country = poi_parser_KeywordMatchWord(kCountryEnglish, 7, t.words, t.ends, t.wordCount, nullptr, nullptr, nullptr);
    else if (t.pinyin)
        country = poi_parser_KeywordMatch(kCountrySpell, 2, t.text, t.n, nullptr, nullptr, nullptr);
    else
        country = poi_parser_KeywordMatch(countryName(), 2, t.text, t.n, nullptr, nullptr, nullptr);
    add(country, kCountry, -1);
    for (size_t p = 0; p < provinces.size(); ++p) {
        const tagPOILADAREAOUT &prov = provinces[p];
        if (!shown(prov.lAdCode)) continue;
        add(score(t, prov), static_cast<int32_t>(p), -1);
        if (poi_se_IsMunicipality(prov.lAdCode) != 0) continue;
        const auto cities = poi_se_LibraryChildren(prov);
        for (size_t c = 0; c < cities.size(); ++c) add(score(t, cities[c]), static_cast<int32_t>(p), static_cast<int32_t>(c));
    }
    if (n > 1) poi_util_SortDown_MatchVal(cand, 0, n - 1);
    n = std::min(n, POI_MAX_ADSEARCH);
    for (int32_t i = 0; i < n; ++i) {
        tagVMADAREA &a = areas[i];
        const int32_t p = cand[i].lIndex, c = cand[i].lDistance;
        if (p == kCountry) {
            a.lDataFlag = dbl_poil_GetDataFlag();
            a.lAdminCode = 0;
            copyName(a.szName, t.english ? kCountryShown : countryName(), 32);
            if (!t.english) copyName(a.szSpell, kCountrySpell, 32);
            continue;
        }
        const tagPOILADAREAOUT &area = c < 0 ? provinces[static_cast<size_t>(p)]
                                             : poi_se_LibraryChildren(provinces[static_cast<size_t>(p)])[static_cast<size_t>(c)];
        a.lDataFlag = 1;
        a.lAdminCode = area.lAdCode;
        if (c >= 0) dbl_poil_RestoreToNomalAdCode(area.lAdCode, &a.lAdminCode);
        copyName(a.szName, area.szName, 32);
        copyName(a.szSpell, area.szSpell, 32);
    }
    return n;
}

int32_t poi_se_GetAdareaNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
    if (count == nullptr || set == nullptr || g_pstPoiInParams == nullptr) return 0;
    Typed t;
    if (language() == POI_LANG_ENGLISH || !check(condition, &t)) return 0;
    uint16_t key[POI_KEYWORD_UNITS] = {};
    int32_t k = t.n;
    if (!t.pinyin) {
        k = dbl_poil_ConvTextChars2Index(language(), t.text, t.n, key, kTextUnits);
        if (k != t.n) k = 0;  // a character no area name holds
    }
    const auto provinces = poi_se_LibraryProvinces();
    if (provinces.empty()) return 0;
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    in.lPredAdCode = 0;
    in.lPredReserved = 0;
    in.lPredKeyLength = 0;
    poi_se_pred_ClearChars();
    if (t.pinyin) poi_se_pred_ResetLetters();

    int32_t areas = 0;
    // Counts what follows the keyword in one name (indexes or letters).
    auto follow = [&](const GCHAR *name, int32_t L) {
        int32_t last = -1;
        if (t.pinyin) {
            if (poi_parser_KeywordMatch(name, L, t.text, t.n, nullptr, &last, nullptr) < 1) return;
            ++areas;
            if (last + 1 < L) poi_se_pred_CountLetter(name[last + 1], 1);
            return;
        }
        if (k < 1) return;
        uint16_t idx[POI_KEYWORD_UNITS] = {};
        // A character missing from the dictionary stays 0: it matches no
        // keyword character and is not counted.
        const int32_t m = std::min(L, kTextUnits);
        dbl_poil_ConvTextChars2Index(language(), name, m, idx, kTextUnits);
        if (poi_parser_KeywordMatchW(idx, m, key, k, nullptr, &last, nullptr) < 1) return;
        ++areas;
        if (last + 1 < m) poi_se_pred_CountChar(idx[last + 1], 1);
    };
    if (t.pinyin)
        follow(kCountrySpell, 2);
    else
        follow(countryName(), 2);
    for (const tagPOILADAREAOUT &p : provinces) {
        if (!shown(p.lAdCode)) continue;
        const GCHAR *text = t.pinyin ? p.szSpell : p.szName;
        follow(text, unitsOf(text, POIL_OUT_NAME_UNITS));
        if (poi_se_IsMunicipality(p.lAdCode) != 0) continue;
        for (const tagPOILADAREAOUT &c : poi_se_LibraryChildren(p)) {
            const GCHAR *ct = t.pinyin ? c.szSpell : c.szName;
            follow(ct, unitsOf(ct, POIL_OUT_NAME_UNITS));
        }
    }
    if (areas >= 1 && !t.pinyin) poi_se_pred_CompactChars();
    g_pstPoiOutParams->lNextMatchCount = areas;
    *count = g_pstPoiOutParams->lNextCount;
    *set = g_pstPoiOutParams->pstNextChars;
    return areas;
}
