/*
 * The POI search kernel's keyword condition check (see poi_se_cond.h).
 */
#include "Engine/poi/poi_se_cond.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_tables.h"
#include "Engine/poi/poi_util.h"

namespace {

// Keywords are normalised in a work buffer larger than a keyword, so that a
// keyword too long to search is seen as such instead of being cut.
constexpr int32_t kWorkUnits = 256;
// A keyword holds at most this many units.
constexpr int32_t kKeywordMax = POI_KEYWORD_UNITS - 1;
constexpr int32_t kCategoryCodes = GVMPOI_MAX_CATEGORIES;
constexpr GCHAR kSpace = u' ';
constexpr GCHAR kStation = u'站';
constexpr GCHAR kDirections[] = {u'东', u'西', u'南', u'北'};

// A bounded text: units and length, always terminated.
struct Text {
    // Zeroed at construction, so a fresh Text is a terminated empty string. n stays at or below
    // kWorkUnits - 1, which leaves the last unit for the terminator.
    GCHAR u[kWorkUnits] = {};
    int32_t n = 0;
    // Negative lengths count as 0 and long ones are cut to 255 units. memmove allows s to point
    // into u itself.
    void set(const GCHAR *s, int32_t len)
    {
        n = std::clamp(len, 0, kWorkUnits - 1);
        if (n > 0) std::memmove(u, s, sizeof(GCHAR) * static_cast<size_t>(n));
        u[n] = 0;
    }
    // Takes what still fits and drops the surplus without a sign to the caller: with n = 250 and
    // len = 10, 5 units are added.
    void append(const GCHAR *s, int32_t len)
    {
        const int32_t take = std::clamp(len, 0, kWorkUnits - 1 - n);
        if (take > 0) std::memmove(u + n, s, sizeof(GCHAR) * static_cast<size_t>(take));
        n += take;
        u[n] = 0;
    }
    void append(GCHAR c) { append(&c, 1); }
    // Shortens only; a len above n leaves the text as it is.
    void cut(int32_t len)
    {
        n = std::clamp(len, 0, n);
        u[n] = 0;
    }
    // Must follow any call that writes u directly, such as the poi_parser functions, because those
    // leave n at its old value.
    void recount()
    {
        n = 0;
        while (n < kWorkUnits - 1 && u[n] != 0) ++n;
        u[n] = 0;
    }
};

// Reads at most max units, so the text need not be terminated; null counts as empty.
int32_t length(const GCHAR *s, int32_t max)
{
    int32_t n = 0;
    while (s != nullptr && n < max && s[n] != 0) ++n;
    return n;
}

// Copies a text into a caller's buffer of capacity units, terminated.
void copyOut(GCHAR *to, int32_t capacity, const GCHAR *from, int32_t n)
{
    // Callers may pass null for an output they do not want.
    if (to == nullptr || capacity <= 0) return;
    const int32_t take = std::clamp(n, 0, capacity - 1);
    if (take > 0) std::memmove(to, from, sizeof(GCHAR) * static_cast<size_t>(take));
    to[take] = 0;
}

// Without a configuration the kernel works as Simplified Chinese.
int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }
bool english() { return language() == POI_LANG_ENGLISH; }

// Folds the 26 ASCII capitals only; every other unit passes through unchanged.
GCHAR lower(GCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<GCHAR>(c - u'A' + u'a') : c; }

std::span<const tagPOILADAREAOUT> provinces() { return poi_se_LibraryProvinces(); }

std::span<const tagPOILADAREAOUT> children(const tagPOILADAREAOUT &a) { return poi_se_LibraryChildren(a); }

bool separator(GCHAR c) { return c == u' ' || c == u'(' || c == u')'; }

// Units of the token from pos that an area name takes, 0 when it does not
// match there. Chinese: the token must begin with the name's first half
// (L / 2 characters, one more for names shorter than 4), and takes as many
// of the name's characters as follow in order. English: the whole name,
// compared in lower case, followed by the token's end or a separator, which
// it takes as well.
int32_t nameAt(const GCHAR *token, int32_t n, int32_t pos, const GCHAR *name)
{
    const int32_t L = length(name, POIL_OUT_NAME_UNITS);
    // An empty name must stop here: in English it would otherwise match at any separator.
    if (L == 0 || pos >= n) return 0;
    if (english()) {
        if (n - pos < L) return 0;
        for (int32_t i = 0; i < L; ++i)
            if (lower(token[pos + i]) != lower(name[i])) return 0;
        if (pos + L == n) return L;
        // Taking the separator lets the next level's name, or the rest of the keyword, start right
        // behind it: a 7-unit name followed by a space takes 8 units.
        return separator(token[pos + L]) ? L + 1 : 0;
    }
    // Names of 2, 3, 4 and 5 units all need 2 matching units, a name of 6 needs 3. A 3-unit name
    // whose first 2 units begin the token therefore takes 2, so the area suffix may be left out.
    const int32_t k = L / 2 + (L < 4 ? 1 : 0);
    int32_t m = 0;
    while (m < L && pos + m < n && token[pos + m] == name[m]) ++m;
    return m >= k ? m : 0;
}

bool equals(const Text &t, const char16_t *s)
{
    const int32_t n = static_cast<int32_t>(std::char_traits<char16_t>::length(s));
    if (t.n != n) return false;
    for (int32_t i = 0; i < n; ++i)
        if (t.u[i] != static_cast<GCHAR>(s[i])) return false;
    return true;
}

// The text of a synonym entry (character indexes of the dictionary).
int32_t entryText(const tagPOILSYNWORD &w, GCHAR *out, int32_t capacity)
{
    const int32_t count = std::min<int32_t>(w.ucCount, POIL_SYNONYM_CHARS);
    // Returns with out unwritten, so callers must go by the returned length and not by a
    // terminator.
    if (count <= 0) return 0;
    // In English the entry's characters are looked up in the Simplified dictionary.
    const int32_t lang = english() ? POI_LANG_SIMPLIFIED : language();
    const int32_t n = dbl_poil_GetTextByIndex(lang, w.awChars, count, out, capacity - 1);
    const int32_t len = std::clamp(n, 0, capacity - 1);
    out[len] = 0;
    return len;
}

// Marks the categories of a search by category: the codes under the
// preferred category replace the condition's.
void takeCategoryPath(tagVMSEARCHCONDITION &c, int32_t category)
{
    // Writes over the caller's own category list in the condition, up to the array's capacity.
    c.lCategoryCount = poi_se_GetCategoryAllSubCode(category, c.alCategory, kCategoryCodes);
    poi_se_CheckSearchCategory(c.alCategory, c.lCategoryCount);
}

// The analysis of a name search's keyword (steps on the rest of the keyword
// after its area name): station words and synonyms.
struct Analysis {
    // The level of the area named in the keyword; station words are recognised only behind a city.
    int32_t level = POI_AREA_NONE;
    // 1 when the keyword had two or more space-separated tokens, whether or not one of them was an
    // area.
    int32_t several = 0;
    // Set when rest was rewritten, so that the final keyword is built from rest and classified
    // again.
    bool changed = false;
    // Asks an around search without a category filter of its own to drop the keyword and search by
    // category.
    bool categoryPath = false;
};

// Reads what follows the area name and records a recognised category in the shared input
// parameters. It may change the condition's kind, rewrite rest or set the flags in a, so the
// caller must look at kind and flags after this call.
void wordsAndSynonyms(tagVMSEARCHCONDITION &c, Text &rest, Analysis &a)
{
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    const int32_t n = rest.n;
    // Direction 0 means a plain station. An around search keeps its kind and is only flagged,
    // since its kind selects the walk; other searches become keyword-and-category searches.
    auto station = [&](GCHAR direction) {
        in.lRecogCategory = POI_CATEGORY_RAILWAY;
        in.lPreferCategory = POI_CATEGORY_STATION;
        in.awDirection[0] = direction;
        if (c.lKind == GVMPOI_KIND_AROUND)
            a.categoryPath = true;
        else
            c.lKind = POI_KIND_KEYWORD_CATEGORY;
    };
    // One unit is too short for the synonym search, so a city followed by the single station
    // character is settled here.
    if (n <= 1) {
        if (a.level == POI_AREA_CITY && n == 1 && rest.u[0] == kStation) station(0);
        return;
    }
    int32_t s = 0, e = 0;
    if (poi_se_CheckSynonym(rest.u, n, &s, &e) != 1) {
        // Reached when no synonym matched: a city followed by direction and station, where the
        // first unit is the direction.
        if (a.level == POI_AREA_CITY && n == 2 &&
            (equals(rest, u"东站") || equals(rest, u"南站") || equals(rest, u"西站") || equals(rest, u"北站")))
            station(rest.u[0]);
        return;
    }
    const tagPOILSYNONYM &g = in.stSynonym;
    const int32_t category = g.lValue;
    const int32_t k = in.lSynonymEntry;
    // A group without a category only replaces words. Entry 0 is the standard word, so a match on
    // it needs no change, and a match that does not end the keyword is left alone.
    if (category <= 0) {
        if (k < 1 || e != n) return;
        GCHAR standard[POI_KEYWORD_UNITS];
        int32_t len = entryText(g.astWords[0], standard, POI_KEYWORD_UNITS);
        if (n + len >= POI_KEYWORD_UNITS) len = std::max(0, kKeywordMax - n);
        // The matched tail gives way to the standard word: with s = 4, e = 6 and a standard word
        // of 4 units, the first 4 units stay and the result has 8, room permitting.
        rest.cut(s);
        rest.append(standard, len);
        rest.cut(kKeywordMax);
        a.changed = true;
        return;
    }
    // The whole rest is a category word, so the category can stand for it.
    if (s == 0 && e == n) {
        in.lRecogCategory = category;
        in.lPreferCategory = category;
        if (c.lKind == GVMPOI_KIND_NAME) c.lKind = POI_KIND_KEYWORD_CATEGORY;
        if (category == POI_CATEGORY_STOP || category == POI_CATEGORY_STATION) {
            GCHAR text[POI_KEYWORD_UNITS];
            const int32_t len = entryText(g.astWords[std::clamp(k, 0, POIL_SYNONYM_WORDS - 1)], text, POI_KEYWORD_UNITS);
            // The direction comes from the wording the user's text matched, not from the standard
            // word. The first hit in the order east, west, south, north counts.
            for (GCHAR d : kDirections)
                if (std::find(text, text + len, d) != text + len) {
                    in.awDirection[0] = d;
                    break;
                }
            a.categoryPath = true;
        } else {
            // For other categories a single token that also names an area keeps its keyword in an
            // around search.
            a.categoryPath = a.level == POI_AREA_NONE || a.several != 0;
        }
        return;
    }
    // A category word behind other text is part of a name, so the kind stays. A station word is
    // shortened to the one station character: a match from 2 to 5 leaves 2 units plus that
    // character, 3 in all. A stop word leaves the text as it is.
    if (e == n && s > 0) {
        if (category == POI_CATEGORY_STATION) {
            in.lRecogCategory = in.lPreferCategory = POI_CATEGORY_STATION;
            rest.cut(s);
            rest.append(kStation);
            a.changed = true;
        } else if (category == POI_CATEGORY_STOP) {
            in.lRecogCategory = in.lPreferCategory = POI_CATEGORY_STOP;
        }
    }
}

// The analysis lives in globals shared with the rest of the search, so each check must start here
// or results of the previous keyword would carry over.
void clearAnalysis()
{
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    in.lTrailingSpace = 0;
    in.lAreaPrefix = 0;
    in.lNamedAdCode = 0;
    std::memset(in.szAreaText, 0, sizeof in.szAreaText);
    std::memset(&in.stSynonym, 0, sizeof in.stSynonym);
    in.lSynonymEntry = 0;
    in.lRecogCategory = 0;
    in.lPreferCategory = 0;
    in.awDirection[0] = in.awDirection[1] = 0;
    in.lLast = 0;
    tagPOIPARAMS &p = *g_pstPoiParams;
    p.lSecondPass = 0;
    p.lRemovedCount = 0;
    p.lIdCount = 0;
    if (p.pucClassFlags != nullptr) std::memset(p.pucClassFlags, 0, POI_CLASS_FLAGS);
    if (p.pucMapFlags != nullptr) std::memset(p.pucMapFlags, 0, POI_MAX_CATMAP);
}

}  // namespace

// Walks province, city and county in stored order, moving pos past each name that matches. A level
// that does not match is skipped, so a city or county is also found without its province. If
// province, city and county take 2 units each, restPos is 6. Without a match, restPos and code are
// 0.
int32_t poi_se_MatchAdareaName(const GCHAR *token, int32_t n, int32_t *restPos, int32_t *code)
{
    if (restPos != nullptr) *restPos = 0;
    if (code != nullptr) *code = 0;
    // A single unit is too little to name an area.
    if (token == nullptr || n < 2) return POI_AREA_NONE;
    int32_t level = POI_AREA_NONE, found = 0, at = 0;
    for (const tagPOILADAREAOUT &p : provinces()) {
        int32_t pos = 0;
        bool provinceHit = false, cityHit = false;
        // Provinces are tried at the token's start only; after a hit its cities must follow
        // directly behind it.
        if (const int32_t m = nameAt(token, n, 0, p.szName); m > 0) {
            provinceHit = true;
            level = POI_AREA_PROVINCE;
            found = p.lAdCode;
            pos = at = m;
        }
        for (const tagPOILADAREAOUT &city : children(p)) {
            if (const int32_t m = nameAt(token, n, pos, city.szName); m > 0) {
                cityHit = true;
                level = POI_AREA_CITY;
                found = city.lAdCode;
                pos = at = pos + m;
            }
            // Counties are tried even when their city did not match. A county ends the walk at
            // once, so one stored earlier wins over a city stored later.
            for (const tagPOILADAREAOUT &county : children(city))
                if (const int32_t m = nameAt(token, n, pos, county.szName); m > 0) {
                    if (restPos != nullptr) *restPos = pos + m;
                    if (code != nullptr) *code = county.lAdCode;
                    return POI_AREA_COUNTY;
                }
            // The counties of the matched city have been tried by now; going on would let a later
            // city match at the moved position.
            if (cityHit) break;
        }
        // A province hit ends the walk even when nothing below it matched.
        if (cityHit || provinceHit) break;
    }
    // A municipality's province name stands for its city.
    if (level == POI_AREA_PROVINCE && poi_util_SpecialAdCodeHandle(&found) == 1) level = POI_AREA_CITY;
    if (restPos != nullptr) *restPos = at;
    if (code != nullptr) *code = found;
    return level;
}

// Splits the keyword into area text and rest. One token may begin with an area name; with several,
// each token is wholly area or wholly rest. Returns the level found, with its code in code.
int32_t poi_se_CheckAdareaName(const GCHAR *keyword, GCHAR *areaText, GCHAR *rest, int32_t *code, int32_t *several)
{
    Text area, remainder;
    int32_t best = POI_AREA_NONE, bestCode = 0, tokens = 0;
    const int32_t n = length(keyword, kWorkUnits - 1);
    // English is matched as one token, spaces included, because names are compared whole and may
    // hold spaces themselves.
    if (english()) {
        int32_t at = 0, c = 0;
        best = poi_se_MatchAdareaName(keyword, n, &at, &c);
        if (best != POI_AREA_NONE) {
            bestCode = c;
            area.set(keyword, at);
            while (area.n > 0 && area.u[area.n - 1] == kSpace) area.cut(area.n - 1);
            remainder.set(keyword + at, n - at);
        } else {
            remainder.set(keyword, n);
        }
        tokens = 1;
    } else {
        // Tokens at spaces.
        struct Span {
            int32_t from, len;
        };
        std::vector<Span> spans;
        for (int32_t i = 0; i < n;) {
            while (i < n && keyword[i] == kSpace) ++i;
            const int32_t from = i;
            while (i < n && keyword[i] != kSpace) ++i;
            if (i > from) spans.push_back({from, i - from});
        }
        tokens = static_cast<int32_t>(spans.size());
        if (tokens >= 2) {
            for (const Span &s : spans) {
                int32_t at = 0, c = 0;
                const int32_t level = poi_se_MatchAdareaName(keyword + s.from, s.len, &at, &c);
                // A token that merely begins with an area name belongs to the rest, unlike in the
                // single-token case.
                if (level != POI_AREA_NONE && at == s.len) {
                    area.append(keyword + s.from, s.len);
                    // The highest level gives the code; on a tie the earlier token keeps it.
                    if (level > best) {
                        best = level;
                        bestCode = c;
                    }
                } else {
                    // Rest tokens are joined by one space, while area tokens are joined without
                    // any.
                    if (remainder.n > 0) remainder.append(kSpace);
                    remainder.append(keyword + s.from, s.len);
                }
            }
        } else if (tokens == 1) {
            const Span &s = spans[0];
            int32_t at = 0, c = 0;
            best = poi_se_MatchAdareaName(keyword + s.from, s.len, &at, &c);
            if (best != POI_AREA_NONE) {
                bestCode = c;
                area.set(keyword + s.from, at);
                remainder.set(keyword + s.from + at, s.len - at);
            } else {
                remainder.set(keyword + s.from, s.len);
            }
        }
    }
    copyOut(areaText, POI_KEYWORD_UNITS, area.u, area.n);
    copyOut(rest, POI_KEYWORD_UNITS, remainder.u, remainder.n);
    if (code != nullptr) *code = bestCode;
    if (several != nullptr) *several = tokens >= 2 ? 1 : 0;
    return best;
}

// Finds the longest synonym entry contained in the keyword and copies its group and entry index to
// the input parameters. Returns 1 with the half-open range start to end, or 0 with both 0 and the
// parameters untouched.
int32_t poi_se_CheckSynonym(const GCHAR *keyword, int32_t n, int32_t *start, int32_t *end)
{
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = 0;
    if (keyword == nullptr || n < 2 || g_pstPoiInParams == nullptr) return 0;
    tagPOILSYNONYM *groups = nullptr;
    const int32_t count = dbl_poil_ChnGetSynonymsList(&groups);
    if (count <= 0 || groups == nullptr) return 0;
    int32_t bestLength = 0, bestEnd = 0, bestGroup = -1, bestEntry = 0;
    for (int32_t g = 0; g < count; ++g) {
        const int32_t words = std::clamp<int32_t>(groups[g].nWords, 0, POIL_SYNONYM_WORDS);
        for (int32_t j = 0; j < words; ++j) {
            GCHAR text[POI_KEYWORD_UNITS];
            const int32_t len = entryText(groups[g].astWords[j], text, POI_KEYWORD_UNITS);
            // Entries no longer than the best so far are skipped before the costlier match; on
            // equal length the earlier entry stays.
            if (len < 2 || len <= bestLength) continue;
            int32_t last = -1;
            // Scattered matches are refused because the start is worked out below as end minus
            // length, which holds only for units in a row.
            if (poi_parser_KeywordMatch(keyword, n, text, len, nullptr, &last, nullptr) <= POI_MATCH_SCATTERED) continue;
            bestLength = len;
            bestEnd = last + 1;
            bestGroup = g;
            bestEntry = j;
        }
    }
    if (bestGroup < 0) return 0;
    g_pstPoiInParams->stSynonym = groups[bestGroup];
    g_pstPoiInParams->lSynonymEntry = bestEntry;
    // An entry of 2 units whose last unit matched at index 4 gives end 5 and start 3.
    if (start != nullptr) *start = bestEnd - bestLength;
    if (end != nullptr) *end = bestEnd;
    return 1;
}

// Rewrites the condition in place: category filter, normalisation, area name, synonyms, then the
// final keyword and kind. Returns 0 when the condition can't be searched; some failures are only
// noted in result, and the remaining steps still run.
int32_t poi_se_CheckCondition(tagVMSEARCHCONDITION *condition, GCHAR *keyword, int32_t capacity, GCHAR *second,
                              int32_t secondCapacity)
{
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiInParams == nullptr) return 0;
    tagVMSEARCHCONDITION &c = *condition;
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    clearAnalysis();

    const GCHAR *source = c.pszKeyword;
    const int32_t sourceLength = length(source, kWorkUnits - 1);
    // Read from the source text, as normalisation below may remove the space.
    if (sourceLength >= 1) in.lTrailingSpace = source[sourceLength - 1] == kSpace ? 1 : 0;

    // The category filter.
    int32_t result = 1;
    if (c.lCategoryCount > kCategoryCodes || c.lCategoryCount < 0) return 0;
    if (c.lCategoryCount >= 1) {
        // With no category map loaded no code can be marked, so a filter fails.
        if (g_pstPoiParams->lMapCount <= 0) {
            result = 0;
        } else {
            for (int32_t i = 0; i < c.lCategoryCount; ++i)
                if (poi_se_MarkSearchCategory(c.alCategory[i]) != 1) {
                    result = 0;
                    break;
                }
        }
    }
    // No keyword means a search by category alone; the keyword buffer and pointer stay untouched.
    if (sourceLength == 0) {
        c.lSubKind |= POI_KEY_CHARACTER;
        return result;
    }
    if (keyword == nullptr || capacity <= 0) return 0;

    // Normalisation: width, then case and spaces or script.
    Text work;
    // The class found here steers all later steps and is added to the sub-kind at the end.
    int32_t keyClass = poi_parser_CheckKeWord(language(), source, work.u, kWorkUnits);
    work.recount();
    // From here the condition points at the caller's buffer, which must live as long as the
    // condition is used.
    c.pszKeyword = keyword;
    Analysis a;
    Text rest;
    if (english()) {
        poi_parser_TrimLeft(work.u);
        poi_parser_TrimRight(work.u);
        work.recount();
        int32_t out = 0;
        // Squeezes runs of spaces in place; out never passes i, so no unit is overwritten before
        // it is read.
        for (int32_t i = 0; i < work.n; ++i)
            if (!(work.u[i] == kSpace && out > 0 && work.u[out - 1] == kSpace)) work.u[out++] = work.u[i];
        work.cut(out);
        poi_parser_MakeLower(work.u, work.n);
        // Tested before copying, because the copy would cut the text and hide that it was too
        // long.
        if (work.n >= POI_KEYWORD_UNITS) result = 0;
        copyOut(keyword, capacity, work.u, work.n);
        c.lSubKind |= keyClass;
        return result;
    }
    if (keyClass == POI_KEY_ALPHABETIC) {
        poi_parser_MakeUpper(work.u, work.n);
        if (work.n >= POI_KEYWORD_UNITS) result = 0;
    } else {
        GCHAR converted[POI_KEYWORD_UNITS] = {};
        const int32_t n = std::min(work.n, kKeywordMax);
        const int32_t changed = language() == POI_LANG_TRADITIONAL
                                    ? dbl_poil_ChnConvSim2Trad(work.u, n, converted, kKeywordMax)
                                    : dbl_poil_ChnConvTrad2Sim(work.u, n, converted, kKeywordMax);
        // The converted text is taken at the source length n, so the conversion has to be unit for
        // unit.
        if (changed > 0) work.set(converted, n);
    }
    work.cut(kKeywordMax);

    // Compares the sub-kind for equality, so it must come before the key class is OR-ed in. Other
    // searches get the normalised keyword without area or synonym analysis.
    const bool nameSearch = (c.lKind == GVMPOI_KIND_NAME || c.lKind == GVMPOI_KIND_AROUND) && c.lSubKind == GVMPOI_SUBKIND_POI;
    if (!nameSearch) {
        copyOut(keyword, capacity, work.u, work.n);
        poi_parser_FilterSpaceSbc(keyword);
        c.lSubKind |= keyClass;
        return result;
    }

    // Area names (character keywords only).
    Text area;
    if (keyClass == POI_KEY_CHARACTER) {
        GCHAR areaText[POI_KEYWORD_UNITS], restText[POI_KEYWORD_UNITS];
        int32_t code = 0;
        a.level = poi_se_CheckAdareaName(work.u, areaText, restText, &code, &a.several);
        rest.set(restText, length(restText, kKeywordMax));
        if (a.level != POI_AREA_NONE) {
            in.lNamedAdCode = code;
            copyOut(in.szAreaText, POI_KEYWORD_UNITS, areaText, length(areaText, kKeywordMax));
            area.set(areaText, length(areaText, kKeywordMax));
        }
    } else {
        rest = work;
    }

    // Needs the area level and rest set above; the kind may differ from here on.
    wordsAndSynonyms(c, rest, a);

    // The category path.
    bool keywordDropped = false;
    if (c.lKind == POI_KIND_KEYWORD_CATEGORY) {
        takeCategoryPath(c, in.lPreferCategory);
    } else if (c.lKind == GVMPOI_KIND_AROUND && c.lCategoryCount == 0 && a.categoryPath) {
        // The caller's own categories would take precedence; without them the recognised category
        // replaces the keyword entirely.
        takeCategoryPath(c, in.lPreferCategory);
        c.pszKeyword = nullptr;
        keywordDropped = true;
    }

    // The keyword and the area.
    if (!keywordDropped) {
        if (a.level == POI_AREA_NONE) {
            if (a.changed) {
                // The replaced word may have changed the class, so it is determined again from the
                // new text.
                keyClass = poi_parser_CheckKeWord(language(), rest.u, keyword, capacity);
                if (keyClass == POI_KEY_ALPHABETIC) poi_parser_MakeUpper(keyword, length(keyword, capacity));
            } else {
                copyOut(keyword, capacity, work.u, work.n);
            }
            poi_parser_FilterSpaceSbc(keyword);
        } else if (a.several == 0) {
            // One token gives two keywords: area and rest together first, then the rest alone in
            // second for a second pass. An area of 2 units and a rest of 3 give keywords of 5 and
            // 3 units.
            Text both = area;
            both.append(rest.u, rest.n);
            copyOut(keyword, capacity, both.u, std::min(both.n, kKeywordMax));
            copyOut(second, secondCapacity, rest.u, rest.n);
            g_pstPoiParams->lSecondPass = 1;
        } else {
            // With the area typed as a token of its own, the keyword is the rest alone and the
            // named area replaces the search area.
            copyOut(keyword, capacity, rest.u, rest.n);
            in.lAreaPrefix = 1;
            c.lAdminCode = in.lNamedAdCode;
        }
    }

    // A named area outside the search area, or a category a named area
    // does not narrow, keeps the name search.
    if (c.lKind == POI_KIND_KEYWORD_CATEGORY && a.level != POI_AREA_NONE &&
        (in.lPreferCategory == POI_CATEGORY_AREA_BOUND || poi_se_AdcodeCompare(c.lAdminCode, in.lNamedAdCode) != 1)) {
        c.lKind = GVMPOI_KIND_NAME;
        in.lRecogCategory = 0;
        in.lPreferCategory = 0;
    }
    c.lSubKind |= keyClass;
    return result;
}
