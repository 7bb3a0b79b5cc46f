/*
 * The index name searches of the POI kernel (see poi_se_idx.h): a Chinese
 * keyword's characters, first-pinyin letters and English words are looked up
 * in the current city's index file through the data layer (dbl_poil_*), their
 * posting lists combined in the working state's combination buffer, the
 * surviving POIs ranked in the candidate table, their records fetched and
 * scored, post-processed (poi_se_SearchPoiSubsequent) and reported.
 *
 * The combination buffer holds POI_IDX_COMBINE_ENTRIES posting entries; the
 * first-letter and English searches use its second half as a POI index list.
 * Posting lists arrive in the data library's text buffer, which the next
 * read overwrites; they are combined in place where they lie.
 *
 * Single-threaded on the POI worker; nothing is allocated per search.
 */
#include "Engine/poi/poi_se_idx.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poi_matchpos.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_idx_common.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_index_layout.h"

using namespace poi_idx;

namespace {

// Candidate values are one of these two bases minus a position or a name length, so an unbroken
// match outranks a scattered one while the amount taken off stays below 10000: contiguous at
// position 3 gives 19997, scattered at position 0 gives 10000.
constexpr int32_t kContiguous = 20000;
constexpr int32_t kScattered = 10000;
// Added when the name also matches the keyword with its area text in front; it equals the distance
// between the two bases above.
constexpr int32_t kAreaBonus = 10000;
// Larger than both bases and the area bonus together, so a preferred category outweighs them.
constexpr int32_t kCategoryBonus = 100000;
// English results of these categories come first.
constexpr int32_t kEnglishFirstA = 150100;
constexpr int32_t kEnglishFirstB = 150200;
// A single first-pinyin letter's value is this minus the position.
constexpr int32_t kSingleLetterTop = 19999;
// First-letter ranking by name length: a name exactly as long as the keyword counts down from the
// first value, a longer one from the second, which keeps every exact length in front.
constexpr int32_t kPinyinExact = 19999;
constexpr int32_t kPinyinLonger = 9999;

// A missing configuration record or a negative limit gives 0, so nothing is fetched; the upper
// bound is the capacity of the result buffer.
int32_t resultLimit()
{
    return g_pstPoiConfig != nullptr ? std::clamp(g_pstPoiConfig->lResultLimit, 0, POI_MAX_RESULTS) : 0;
}

// Stops one unit short of POI_KEYWORD_UNITS, so that a copy of the name with its terminator fits a
// buffer of that size, as searchEnglish needs.
int32_t nameLength(const tagVMPOI &poi)
{
    int32_t n = 0;
    while (n < POI_KEYWORD_UNITS - 1 && poi.szName[n] != 0) ++n;
    return n;
}

// A search position with a coordinate below 1 counts as absent, and the record keeps the distance
// it was fetched with.
void setDistance(const tagVMSEARCHCONDITION *condition, tagVMPOI &poi)
{
    if (condition->x >= 1 && condition->y >= 1) poi.lDistance = pub_CalcP2PDistance(condition->x, condition->y, poi.x, poi.y);
}

// Fetches the records of the first r candidates (already in POI order) into
// the result buffer; the number read (0..r).
int32_t fetchCandidates(int32_t code, int32_t r)
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    // Cleared before the early return, so no count from an earlier search survives when there is
    // nothing to fetch.
    out.lResultCount = 0;
    r = std::min(r, POI_MAX_RESULTS);
    if (r <= 0) return 0;
    const tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
    int32_t *list = g_pstPoiParams->plIndexList;
    // The index list repeats the order of the candidate table; the callers pair record i with
    // candidate i, so the table must not be sorted between this read and their scoring loops.
    for (int32_t i = 0; i < r; ++i) list[i] = t[i].lIndex;
    tagPOILREQUEST q{};
    q.lObjType = POIL_OBJ_POI;
    q.lAdCode = code;
    q.lCount = r;
    q.plIndex = list;
    // A negative answer counts as no records, and an answer above the request is cut to it,
    // because the callers use the number to index both tables.
    return std::clamp(dbl_poil_GetPoiData(&q, out.pstResults, POI_MAX_RESULTS), 0, r);
}

// Post-processing and report; the report is skipped when stopped.
void finish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback, bool reportEmpty)
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    // Needs lResultCount and the records' scores in place, so every search sets them before it
    // calls finish. It runs even for a stopped search; only the report is held back.
    poi_se_SearchPoiSubsequent(condition);
    if (poi_se_Stopped() != 0 || callback == nullptr) return;
    // With reportEmpty the callback is also told of a search without hits, with a count of 0.
    if (out.lResultCount >= 1 || reportEmpty) callback(out.pstResults, out.lResultCount);
}

// The kernel test stands first because g_pstPoiParams is dereferenced only after it has passed.
bool ready() { return poi_se_IsReady() != 0 && g_pstPoiOutParams != nullptr && g_pstPoiParams->pucIndexData != nullptr; }

// ---- Chinese keyword ---------------------------------------------------------------------------

int32_t searchChn(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    Keyword kw;
    if (!kw.load(condition->pszKeyword)) return 0;
    const int32_t n = kw.length;
    // The full keyword: the area the keyword named, then the keyword.
    GCHAR full[2 * POI_KEYWORD_UNITS] = {};
    int32_t fullLength = 0;
    const tagPOIINPARAMS *in = g_pstPoiInParams;
    // The area name was cut from the keyword earlier; it is put back in front here for the second
    // match against each name. An area text of 3 units and a keyword of 4 give a full length of 7.
    // Without a prefix the length stays 0 and poi_se_ChnUpdateFtsMatchInfo changes nothing.
    if (in != nullptr && in->lAreaPrefix == 1) {
        fullLength = unitsOf(in->szAreaText, POI_KEYWORD_UNITS - 1);
        std::memcpy(full, in->szAreaText, sizeof(GCHAR) * static_cast<size_t>(fullLength));
        std::memcpy(full + fullLength, kw.text, sizeof(GCHAR) * static_cast<size_t>(n));
        fullLength += n;
    }
    uint16_t chars[POI_KEYWORD_UNITS];
    // Only the returned count is used: a keyword with a character that cannot be converted ends
    // the search here.
    if (dbl_poil_ConvTextChars2Index(language(), kw.text, n, chars, POI_KEYWORD_UNITS - 1) < n) return 0;
    Area area;
    if (!area.open(condition, 1)) return 0;
    int32_t entries[POI_KEYWORD_UNITS - 1][2];
    // All entries are looked up before the first posting list is read, so a character without
    // postings ends the search before any list has been combined. Element 0 is the posting count,
    // element 1 the offset.
    for (int32_t k = 0; k < n; ++k)
        if (!charEntry(condition->lAdminCode, kw.text[k], &entries[k][0], &entries[k][1]) || entries[k][0] <= 0)
            return 0;
    uint32_t *list = combination();
    // The value -1 tells a failed first read, which returns at once, from a later one, which
    // counts as an empty intersection and goes on to the failure check and the report.
    int32_t length = -1;  // no list formed yet
    for (int32_t k = 0; k < n; ++k) {
        int32_t m = 0;
        uint32_t *run = postings(condition->lAdminCode, entries[k][0], entries[k][1], &m);
        if (run == nullptr) {
            if (length < 0) return 0;
            length = 0;
            break;
        }
        m = area.countyFilter(run, m, kChnPoi, true);
        if (k == 0) {
            if (m > POI_IDX_FIRST_KEY_CAP) return 0;
            // The first list must be copied out of the text buffer, as the next character's read
            // overwrites it. A list above the cap is not cut but ends the search, since a partial
            // first list would lose matches unnoticed.
            std::memcpy(list, run, sizeof(uint32_t) * static_cast<size_t>(m));
            length = m;
        } else {
            // After each step the list holds the POIs that contain the characters so far in
            // keyword order, each entry at the position of the latest character.
            length = poi_se_idx_GetIndexKeyAnd(list, length, run, m);
        }
        if (length == 0) break;
    }
    // A failed read must not be reported as a search without hits: it returns without a callback,
    // and poi_se_idx_IndexFailed lets the caller tell the two apart.
    if (failed()) return 0;
    tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
    const int32_t h = poi_se_idx_GetIdxByKeyMatch(list, length);
    // Brought into POI order before the name lengths are read; lengths[i] belongs to t[i], so the
    // table must stay as it is until the loop below has used them.
    if (h > 1) poi_util_SortUp_SearchIndex(t, 0, h - 1);
    int32_t lengths[POI_MAX_INDEXES];
    if (h >= 1 && nameLengths(condition->lAdminCode, h, lengths)) {
        // A value above 10000 can only come from the contiguous base. The position is now replaced
        // by the name length, so shorter names lead: contiguous at position 2 (19998) with a name
        // of 6 units becomes 19994, scattered at position 2 (9998) becomes 9994.
        for (int32_t i = 0; i < h; ++i)
            t[i].lMatchValue = (t[i].lMatchValue > kScattered ? kContiguous : kScattered) - lengths[i];
        poi_util_SortDown_MatchVal(t, 0, h - 1);
    }
    const int32_t r = std::min(h, resultLimit());
    // The cut to the limit is made in rank order; only then do the survivors go back to POI order
    // for the record read.
    if (r > 1) poi_util_SortUp_SearchIndex(t, 0, r - 1);
    const int32_t read = fetchCandidates(condition->lAdminCode, r);
    tagVMPOIRESULT *results = g_pstPoiOutParams->pstResults;
    for (int32_t i = 0; i < read; ++i) {
        tagVMPOI &poi = results[i].stPoi;
        const int32_t L = nameLength(poi);
        uint64_t mask = 0;
        // The index value served only to choose the candidates. The value reported comes from
        // matching the fetched name itself, which also yields the highlight mask.
        int32_t value = poi_parser_KeywordMatch(poi.szName, L, kw.text, n, &mask, nullptr, nullptr);
        poi_se_ChnUpdateFtsMatchInfo(poi.szName, L, full, fullLength, &value, &mask);
        if (in != nullptr && in->lPreferCategory != 0 && poi.lCategory == in->lPreferCategory) value += kCategoryBonus;
        t[i].lMatchValue = value;
        t[i].ulMaskLow = static_cast<uint32_t>(mask);
        t[i].ulMaskHigh = static_cast<uint32_t>(mask >> 32);
        // The record carries only the low 32 bits of the mask, so its highlight reaches the first
        // 32 units of the name; the candidate keeps both halves.
        poi.lHilightFlag = static_cast<int32_t>(t[i].ulMaskLow);
        poi.lMatchCode = value;
        poi.lPoiIndex = t[i].lIndex;
        setDistance(condition, poi);
    }
    g_pstPoiOutParams->lResultCount = read;
    finish(condition, callback, true);
    // This counts surviving posting entries, not records: one POI may appear more than once, and
    // the result limit is not applied.
    return length;
}

// ---- First-pinyin letters ------------------------------------------------------------------------

// Punctuation and Latin-1 symbols take no place in a name's first-letter
// string; the highlight mask gets a zero bit at each of them.
bool noLetterPlace(GCHAR c)
{
    // The gaps between the ranges are the digits 48 to 57 and the letters 65 to 90 and 97 to 122,
    // which do take a place, as does every unit above 255.
    return (c >= 1 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 255);
}

void fillPinyinRecord(const tagVMSEARCHCONDITION *condition, tagVMPOI &poi, const tagPOICANDIDATE &c)
{
    const int32_t L = nameLength(poi);
    uint32_t mask = c.ulMaskLow;
    // The mask counts letter places and must count name units instead. At each unit without a
    // letter place the bits from there upward move up by one. For the name A-BC with B and C
    // matched, 0b110 becomes 0b1100 at position 1. The walk must go upward, because each shift
    // makes the later bits agree with name positions; it ends at 32, the width of the mask.
    for (int32_t p = 0; p < L && p < 32; ++p) {
        if (!noLetterPlace(poi.szName[p])) continue;
        const uint32_t low = p == 0 ? 0u : ((1u << p) - 1u);
        mask = (mask & low) | ((mask & ~low) << 1);
    }
    // The reported value depends on the name length alone, not on the candidate's ranking value: a
    // name of 8 units gets 19992.
    poi.lMatchCode = kContiguous - L;
    poi.lPoiIndex = c.lIndex;
    poi.lHilightFlag = static_cast<int32_t>(mask);
    setDistance(condition, poi);
}

// A single letter has its own key in the index, so there is one posting list and nothing to
// combine.
int32_t searchPinyinSingle(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback, const Area &area,
                           GCHAR c)
{
    int32_t count = 0, offset = 0;
    if (!firstLetterKey(condition->lAdminCode, c, &count, &offset)) return 0;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    out.lResultCount = 0;
    // Limits the read itself, so of a very frequent letter only the front of its list is looked
    // at.
    count = std::min(count, POI_IDX_SINGLE_LETTER_CAP);
    int32_t candidates = 0;
    if (count >= 1) {
        int32_t m = 0;
        uint32_t *run = postings(condition->lAdminCode, count, offset, &m);
        // A null run becomes an empty list, and the check after it decides whether this was a read
        // failure or simply no postings.
        if (run == nullptr) m = 0;
        if (failed()) return 0;
        m = area.countyFilter(run, m, kPyPoi, true);
        candidates = std::min(m, POI_MAX_INDEXES);
        tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
        for (int32_t i = 0; i < candidates; ++i) {
            const int32_t pos = static_cast<int32_t>(run[i] >> POILIDX_PY_POS_SHIFT);
            const uint64_t mask = g_vn64PoiMatchPos[pos][1];
            t[i] = tagPOICANDIDATE{kSingleLetterTop - pos, static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32),
                                   static_cast<int32_t>(run[i] & POILIDX_PY_POI_MASK), 0};
        }
        const int32_t r = std::min(candidates, resultLimit());
        if (r > 1) poi_util_SortUp_SearchIndex(t, 0, r - 1);
        const int32_t read = fetchCandidates(condition->lAdminCode, r);
        if (read >= 1) {
            for (int32_t i = 0; i < read; ++i) fillPinyinRecord(condition, out.pstResults[i].stPoi, t[i]);
            out.lResultCount = read;
        }
    }
    // Unlike the other searches, a single letter without hits makes no callback.
    finish(condition, callback, false);
    return candidates;
}

int32_t searchPinyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    PinyinKeyword kw;
    if (!kw.load(condition->pszKeyword)) return 0;
    Area area;
    if (!area.open(condition, 1)) return 0;
    const int32_t m = kw.length;
    // One letter cannot form the units the combination below works on, so it takes its own path.
    if (m == 1) return searchPinyinSingle(condition, callback, area, kw.raw[0]);
    PinyinUnits units;
    kw.units(&units);
    uint32_t *list = combination();
    int32_t length = -1;
    for (int32_t u = 0; u < units.count; ++u) {
        const PinyinUnit &unit = units.unit[u];
        int32_t count = 0, offset = 0, n = 0;
        uint32_t *run = nullptr;
        // A unit missing from the index, one with a zero count and a failed read all leave run
        // null; the failure check after the loop tells a read failure from a true miss.
        if (spellEntry(condition->lAdminCode, unit.first, unit.second, &count, &offset) && count > 0)
            run = postings(condition->lAdminCode, count, offset, &n);
        if (run == nullptr) {
            if (length < 0) return 0;
            length = 0;
            break;
        }
        n = area.countyFilter(run, n, kPyPoi, true);
        if (u == 0) {
            if (n > POI_IDX_FIRST_KEY_CAP) return 0;
            std::memcpy(list, run, sizeof(uint32_t) * static_cast<size_t>(n));
            length = n;
        } else {
            // unit.offset is the exact distance this unit must keep from the one before it, so
            // unlike the Chinese search no gap is allowed.
            length = n == 0 ? 0 : poi_se_idx_GetIndexPyinAnd(list, length, run, n, unit.offset);
        }
        if (length == 0) break;
    }
    if (failed()) return 0;
    const int32_t lastStep = units.unit[units.count - 1].step;
    // Cut to half the buffer before the upper half is used for name lengths: only entries already
    // dropped are overwritten, and the two lists cannot overlap.
    int32_t c = std::min(length, POI_IDX_HALF_ENTRIES);
    int32_t *lengths = reinterpret_cast<int32_t *>(list + POI_IDX_HALF_ENTRIES);
    // The array first holds the POI indexes to ask for; the read then puts each name length in the
    // place of its index, so lengths[i] still belongs to list[i].
    for (int32_t i = 0; i < c; ++i) lengths[i] = static_cast<int32_t>(list[i] & POILIDX_PY_POI_MASK);
    // Name lengths come in reads of at most one index list; each read's
    // lengths replace the POI indexes they were asked for.
    if (c >= 1 && nameLengthsInPlace(condition->lAdminCode, lengths, c))
        c = poi_se_idx_GetIdxByFstPyMatch2(m, lastStep, list, lengths, c);
    else
        c = poi_se_idx_GetIdxByFstPyMatch(m, lastStep, list, c);
    tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
    const int32_t limit = resultLimit();
    // Only when there are too many candidates does rank decide which stay; otherwise all are kept
    // and POI order is enough.
    if (c > limit) {
        poi_util_SortDown_MatchVal(t, 0, c - 1);
        c = limit;
    }
    if (c > 1) poi_util_SortUp_SearchIndex(t, 0, c - 1);
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    const int32_t read = fetchCandidates(condition->lAdminCode, c);
    for (int32_t i = 0; i < read; ++i) fillPinyinRecord(condition, out.pstResults[i].stPoi, t[i]);
    out.lResultCount = read;
    finish(condition, callback, true);
    return length;
}

// ---- English words -----------------------------------------------------------------------------

int32_t searchEnglish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback, bool current)
{
    EnglishKeyword kw;
    if (!kw.load(condition->pszKeyword)) return 0;
    // Only the area is selected here: the English search applies no county filter to its posting
    // lists.
    if (!selectArea(condition)) return 0;
    if (kw.wordCount < 1) return 0;
    uint32_t *list = combination();
    int32_t *groups = groupCounts();
    int32_t ngroups = 0;
    int32_t gathered = 0;
    for (int32_t w = 0; w < kw.wordCount; ++w) {
        WordLookup found;
        if (!lookupWord(kw, w, current, WordMode::Contain, &found)) return 0;
        // The expected distance for the direct-succession test in combineWords, taken from the
        // ends of the words before this one: with ends at 3, 8 and 13, word 1 gets 3 and word 2
        // gets 8 - 3 - 1 = 4.
        const int32_t gap = w == 1 ? kw.ends[0] : w >= 2 ? kw.ends[w - 1] - kw.ends[w - 2] - 1 : 0;
        for (int32_t e = 1; e < found.count; ++e) {
            const int32_t word = found.word[e];
            int32_t count = 0, offset = 0, m = 0;
            // A dictionary word without postings is passed over; the other words found for this
            // keyword word still count.
            if (!wordEntry(condition->lAdminCode, word, &count, &offset) || count <= 0) continue;
            uint32_t *run = postings(condition->lAdminCode, count, offset, &m);
            if (run == nullptr) continue;
            if (w == 0) {
                // Once the buffer or the group table would overflow, the rest of the first word's
                // dictionary matches are left out and the search goes on with what has been
                // gathered.
                if (gathered + m >= POI_IDX_FIRST_KEY_CAP || ngroups >= POI_IDX_MAX_GROUPS) break;
                uint32_t *dst = list + gathered;
                std::memcpy(dst, run, sizeof(uint32_t) * static_cast<size_t>(m));
                // The exact bit starts on entries where the dictionary word equals the first
                // keyword word and stands at position 0 of the name; combineWords may later take
                // it away.
                if (found.exact(current, word, true))
                    for (int32_t i = 0; i < m; ++i)
                        if ((dst[i] >> POILIDX_ENG_POS_SHIFT) == 0) dst[i] |= 1u << POILIDX_ENG_EXACT_BIT;
                // Each dictionary word's list stays a group of its own. The lists lie end to end
                // in the buffer but are sorted only within themselves, so later words are merged
                // group by group.
                groups[ngroups++] = m;
                gathered += m;
            } else {
                // This only marks entries. Several dictionary words may satisfy one keyword word,
                // so nothing may be dropped until all of them have been tried.
                poi_se_idx_GetIndexKeyAnd3(list, groups, ngroups, run, m, found.exact(current, word) ? 1 : 0, gap);
            }
        }
        // Drops the entries that no dictionary word of this keyword word has marked and clears the
        // marks for the next word.
        if (w >= 1) ngroups = poi_se_idx_PoiIndexFilter(list, groups, ngroups);
    }
    if (failed()) return 0;
    int32_t total = 0;
    for (int32_t g = 0; g < ngroups; ++g) total += groups[g];
    if (total > POI_MAX_INDEXES) {
        // Before the cut, entries with the exact bit are swapped to the front, so they survive
        // ahead of the others. The swap never moves an entry not yet examined, because front
        // cannot pass i.
        int32_t front = 0;
        for (int32_t i = 0; i < total && front < POI_MAX_INDEXES; ++i)
            if ((list[i] >> POILIDX_ENG_EXACT_BIT) & 1u) std::swap(list[i], list[front++]);
        total = POI_MAX_INDEXES;
    }
    int32_t *indexes = g_pstPoiParams->plIndexList;
    for (int32_t i = 0; i < total; ++i) indexes[i] = static_cast<int32_t>(list[i] & POILIDX_ENG_POI_MASK);
    const int32_t r = std::min(total, resultLimit());
    if (r > 1) poi_util_SortUp_SearchIndex2(indexes, 0, r - 1);
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    out.lResultCount = 0;
    int32_t read = 0;
    if (r >= 1) {
        tagPOILREQUEST q{};
        q.lObjType = POIL_OBJ_POI;
        q.lAdCode = condition->lAdminCode;
        q.lCount = r;
        q.plIndex = indexes;
        read = std::clamp(dbl_poil_GetPoiData(&q, out.pstResults, POI_MAX_RESULTS), 0, r);
    }
    // A stopped search skips the scoring; finish will not report it either.
    if (read >= 1 && poi_se_Stopped() == 0) {
        for (int32_t i = 0; i < read; ++i) {
            tagVMPOI &poi = out.pstResults[i].stPoi;
            const int32_t L = nameLength(poi);
            // The match runs on a lower-case copy, so the record keeps the name in its own
            // spelling for display.
            GCHAR lower[POI_KEYWORD_UNITS];
            std::memcpy(lower, poi.szName, sizeof(GCHAR) * static_cast<size_t>(L));
            lower[L] = 0;
            poi_parser_MakeLower(lower, L);
            uint64_t mask = 0;
            int32_t value = poi_parser_KeywordMatchWord(lower, L, kw.words, kw.ends, kw.wordCount, &mask, nullptr, nullptr);
            // The index found the POI but the word match on its name gave no value; it is kept as
            // a scattered match, 9990 for a name of 10 units.
            if (value < 1) value = kScattered - L;
            if (poi.lCategory == kEnglishFirstA || poi.lCategory == kEnglishFirstB) value += kCategoryBonus;
            poi.lHilightFlag = static_cast<int32_t>(static_cast<uint32_t>(mask));
            poi.lMatchCode = value;
            poi.lPoiIndex = indexes[i];
            setDistance(condition, poi);
        }
    }
    out.lResultCount = read;
    finish(condition, callback, true);
    // Here the return value is the number of records read, not the posting count the Chinese and
    // pinyin searches return.
    return read;
}

}  // namespace

// ---- Primitives ----------------------------------------------------------------------------------

int32_t poi_se_idx_GetIndexKeyAnd(uint32_t *list, int32_t n, uint32_t *run, int32_t m)
{
    // Both lists must ascend by POI and, within a POI, by position: the two cursors only move
    // forward.
    if (list == nullptr || run == nullptr || n <= 0 || m <= 0) return 0;
    const uint32_t gapBit = 1u << POILIDX_CHN_GAP_BIT;
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < m; ++k) {
        const uint32_t b = run[k];
        const uint32_t bPoi = b & POILIDX_CHN_POI_MASK;
        const uint32_t bPos = b >> POILIDX_CHN_POS_SHIFT;
        bool matched = false;
        while (j < n) {
            const uint32_t a = list[j];
            const uint32_t aPoi = a & POILIDX_CHN_POI_MASK;
            if (bPoi < aPoi) break;
            if (bPoi > aPoi) {
                ++j;
                continue;
            }
            const uint32_t aPos = a >> POILIDX_CHN_POS_SHIFT;
            // The new character must stand after the previous one; if it does not, a later run
            // entry of the same POI may still do so, hence the list entry stays current.
            if (bPos <= aPos) break;
            const bool aGap = (a & gapBit) != 0;
            // A gap is never forgotten: once an entry is scattered, all that follow from it are
            // too. From position 2, a run entry at 3 is adjacent, one at 5 sets the gap bit.
            const bool gap = aGap || bPos > aPos + 1;
            // Writing over the front of list is possible because j advances after each write, so i
            // never passes it. One run entry can be written twice: list positions 0 and 2 with run
            // position 3 give position 3 first with a gap, then without;
            // poi_se_idx_GetIdxByKeyMatch merges such pairs.
            list[i++] = (b & ~gapBit) | (gap ? gapBit : 0u);
            matched = true;
            ++j;
        }
        // The run is altered as well: entries that matched nothing become 0, so it is no longer a
        // sorted list that could be combined again.
        if (!matched) run[k] = 0;
    }
    return i;
}

// Merges like poi_se_idx_GetIndexKeyAnd but demands an exact distance: with step 2, a list entry
// at position 3 survives only through a run entry at 5 and continues as position 5. Both lists
// must ascend by POI and position; the result overwrites the front of list, and run is left
// unchanged.
int32_t poi_se_idx_GetIndexPyinAnd(uint32_t *list, int32_t n, const uint32_t *run, int32_t m, int32_t step)
{
    if (list == nullptr || run == nullptr || n <= 0 || m <= 0) return 0;
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < m; ++k) {
        const uint32_t b = run[k];
        const uint32_t bPoi = b & POILIDX_PY_POI_MASK;
        const int32_t bPos = static_cast<int32_t>(b >> POILIDX_PY_POS_SHIFT);
        while (j < n) {
            const uint32_t a = list[j];
            const uint32_t aPoi = a & POILIDX_PY_POI_MASK;
            if (bPoi < aPoi) break;
            if (bPoi > aPoi) {
                ++j;
                continue;
            }
            const int32_t aPos = static_cast<int32_t>(a >> POILIDX_PY_POS_SHIFT);
            // The run has not yet reached the wanted position, so the next run entry is tried
            // against the same list entry.
            if (bPos < aPos || bPos < aPos + step) break;
            if (bPos == aPos + step) list[i++] = b;
            ++j;
        }
    }
    return i;
}

namespace {

// The word combinations: flags run entries used in the prediction marks and
// marks the group entries they follow.
int32_t combineWords(uint32_t *list, const int32_t *groups, int32_t ngroups, const uint32_t *run, int32_t m,
                     bool exactRule, int32_t exact, int32_t gap)
{
    if (list == nullptr || groups == nullptr || run == nullptr) return ngroups;
    uint8_t *used = g_pstPoiParams != nullptr ? g_pstPoiParams->pucPredictMarks : nullptr;
    // The marks describe one run only, so they are cleared at each call.
    if (used != nullptr) std::memset(used, 0, POI_PREDICT_MARKS);
    const uint32_t matchedBit = 1u << POILIDX_ENG_MATCHED_BIT;
    const uint32_t exactBit = 1u << POILIDX_ENG_EXACT_BIT;
    int32_t start = 0;
    for (int32_t g = 0; g < ngroups; ++g) {
        const int32_t end = start + std::max(groups[g], 0);
        int32_t k = start;
        for (int32_t bi = 0; bi < m; ++bi) {
            const uint32_t b = run[bi];
            const uint32_t bPoi = b & POILIDX_ENG_POI_MASK;
            // The top seven bits give the order of positions; bit 24 is masked out so that it
            // cannot influence the comparison.
            const uint32_t bKey = (b >> 24) & 0xFEu;
            // k is not set back for the next run entry, which is enough because run and group both
            // ascend by POI; it starts anew for each group.
            while (k < end && bPoi >= (list[k] & POILIDX_ENG_POI_MASK)) {
                uint32_t &a = list[k];
                const bool same = bPoi == (a & POILIDX_ENG_POI_MASK);
                const uint32_t aKey = (a >> 24) & 0xFEu;
                // An entry is marked at most once per keyword word, and the bound on bi keeps the
                // write within the marks array.
                if (same && (a & matchedBit) == 0 && bKey > aKey && bi < POI_PREDICT_MARKS) {
                    if (used != nullptr) used[bi] = 1;
                    a |= matchedBit;
                    if (exactRule) {
                        const int32_t bPos = static_cast<int32_t>(b >> POILIDX_ENG_POS_SHIFT);
                        const int32_t aPos = static_cast<int32_t>(a >> POILIDX_ENG_POS_SHIFT);
                        // The exact bit survives only if the word itself is exact and follows
                        // directly: with gap 3 and the entry at position 0, the word must stand at
                        // 4, since 4 - 1 - 0 = 3.
                        if (!(exact == 1 && bPos - 1 - aPos == gap)) a &= ~exactBit;
                    }
                    ++k;
                } else if (same && bKey <= aKey) {
                    // The word does not stand after the entry; a later run entry of the same POI
                    // may, so the entry stays current.
                    break;
                } else {
                    ++k;
                }
            }
        }
        start = end;
    }
    return ngroups;
}

}  // namespace

// Marks on order alone and leaves the exact bits as they are. The entries stay in place until
// poi_se_idx_PoiIndexFilter removes the unmarked ones.
int32_t poi_se_idx_GetIndexKeyAnd2(uint32_t *list, const int32_t *groups, int32_t ngroups, const uint32_t *run,
                                   int32_t m)
{
    return combineWords(list, groups, ngroups, run, m, false, 0, 0);
}

// Marks like poi_se_idx_GetIndexKeyAnd2 and also clears the exact bit of each marked entry the
// word does not directly follow as an exact word.
int32_t poi_se_idx_GetIndexKeyAnd3(uint32_t *list, const int32_t *groups, int32_t ngroups, const uint32_t *run,
                                   int32_t m, int32_t exact, int32_t gap)
{
    return combineWords(list, groups, ngroups, run, m, true, exact, gap);
}

// Packs the marked entries to the front and rewrites the group counts to fit, dropping empty
// groups: counts 3, 2, 4 with 2, 0 and 1 entries marked become 2, 1 and the return value 2. Both
// rewrites are in place, since neither write position can pass its read position.
int32_t poi_se_idx_PoiIndexFilter(uint32_t *list, int32_t *groups, int32_t ngroups)
{
    if (list == nullptr || groups == nullptr) return 0;
    const uint32_t matchedBit = 1u << POILIDX_ENG_MATCHED_BIT;
    int32_t in = 0, out = 0, kept = 0;
    for (int32_t g = 0; g < ngroups; ++g) {
        int32_t count = 0;
        for (int32_t k = 0; k < groups[g]; ++k, ++in) {
            if ((list[in] & matchedBit) == 0) continue;
            // The mark is removed so that the next keyword word starts with unmarked entries.
            list[out++] = list[in] & ~matchedBit;
            ++count;
        }
        if (count > 0 && kept < POI_IDX_MAX_GROUPS) groups[kept++] = count;
    }
    return kept;
}

// Turns the combined list into at most POI_MAX_INDEXES candidates, one per POI as long as the
// entries of a POI are adjacent, in descending order of value.
int32_t poi_se_idx_GetIdxByKeyMatch(const uint32_t *list, int32_t n)
{
    tagPOICANDIDATE *t = g_pstPoiParams != nullptr ? g_pstPoiParams->pstCandidates : nullptr;
    if (t == nullptr || list == nullptr || n <= 0) return 0;
    const uint32_t gapBit = 1u << POILIDX_CHN_GAP_BIT;
    int32_t c = 0;
    bool full = false;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t e = list[k];
        const bool gap = (e & gapBit) != 0;
        const int32_t pos = static_cast<int32_t>(e >> POILIDX_CHN_POS_SHIFT);
        const int32_t poi = static_cast<int32_t>(e & POILIDX_CHN_POI_MASK);
        if (!full) {
            if (c >= 1 && t[c - 1].lIndex == poi) {
                // A contiguous entry improves a POI first seen scattered: a gap at position 5 gave
                // 9995, a following unbroken entry at 6 makes it 19994.
                if (!gap) t[c - 1].lMatchValue = kContiguous - pos;
                continue;
            }
            t[c] = tagPOICANDIDATE{(gap ? kScattered : kContiguous) - pos, 0, 0, poi, 0};
            if (c < POI_MAX_CANDIDATES - 1) {
                ++c;
            } else {
                // When the table is full for the first time it is ranked and only the best
                // POI_MAX_INDEXES stay; the freed part is then open to contiguous entries alone.
                poi_util_SortDown_MatchVal(t, 0, POI_MAX_CANDIDATES - 1);
                full = true;
                c = POI_MAX_INDEXES;
            }
        } else {
            if (gap || t[c - 1].lIndex == poi) continue;
            t[c] = tagPOICANDIDATE{kContiguous - pos, 0, 0, poi, 0};
            ++c;
            // A second filling ends the reading; the sort below then chooses among the kept and
            // the added candidates.
            if (c >= POI_MAX_CANDIDATES) break;
        }
    }
    if (c > 1) poi_util_SortDown_MatchVal(t, 0, c - 1);
    return std::min(c, POI_MAX_INDEXES);
}

namespace {

// Ranks first-letter entries (lengths NULL: by position). At most 1,024
// candidates are written; when the table fills it is sorted and the best 512
// kept, the remaining entries unread.
int32_t rankPinyin(int32_t m, int32_t step, const uint32_t *list, const int32_t *lengths, int32_t n)
{
    tagPOICANDIDATE *t = g_pstPoiParams != nullptr ? g_pstPoiParams->pstCandidates : nullptr;
    if (t == nullptr || list == nullptr || n <= 0) return 0;
    int32_t i = 0;
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t e = list[j];
        const int32_t pos = static_cast<int32_t>(e >> POILIDX_PY_POS_SHIFT);
        int32_t value = kPinyinExact - pos;
        if (lengths != nullptr) {
            // With a list long enough to fill the table, names more than twice as long as the
            // keyword are left out, so they take no room from closer ones: for 3 letters, names
            // over 6.
            if (n >= POI_MAX_CANDIDATES && lengths[j] > 2 * m) continue;
            // For 3 letters a name of length 3 gets 19996 and one of length 5 gets 9994.
            value = lengths[j] == m ? kPinyinExact - m : kPinyinLonger - lengths[j];
        }
        // The entry holds the position of the last unit, so the match start is counted back from
        // it: 4 letters, last unit at position 5 with step 2, begin at 5 + 2 - 4 = 3. A start or
        // length outside the mask table gives no highlight.
        const int32_t first = pos + step - m;
        const uint64_t mask = first >= 0 && first < POI_MATCHPOS_SIZE && m < POI_MATCHPOS_SIZE
                                  ? g_vn64PoiMatchPos[first][m]
                                  : 0;
        t[i] = tagPOICANDIDATE{value, static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32),
                               static_cast<int32_t>(e & POILIDX_PY_POI_MASK), 0};
        if (i >= POI_MAX_CANDIDATES - 1) {
            poi_util_SortDown_MatchVal(t, 0, POI_MAX_CANDIDATES - 1);
            return POI_MAX_INDEXES;
        }
        ++i;
    }
    // A result that fits is returned unsorted, so callers may not rely on rank order here.
    if (i <= POI_MAX_INDEXES) return i;
    poi_util_SortDown_MatchVal(t, 0, i - 1);
    return POI_MAX_INDEXES;
}

}  // namespace

// Ranks by name length; without lengths it yields nothing and does not fall back to positions.
int32_t poi_se_idx_GetIdxByFstPyMatch2(int32_t m, int32_t step, const uint32_t *list, const int32_t *lengths,
                                       int32_t n)
{
    if (lengths == nullptr) return 0;
    return rankPinyin(m, step, list, lengths, n);
}

// Ranks by position alone, for when the name lengths could not be read.
int32_t poi_se_idx_GetIdxByFstPyMatch(int32_t m, int32_t step, const uint32_t *list, int32_t n)
{
    return rankPinyin(m, step, list, nullptr, n);
}

// Filters by county when county is at least 1 and by mesh group when cls is at least 0; with
// neither, every entry stays.
int32_t poi_se_idx_FilterIndexKey(uint32_t *list, int32_t n, const uint16_t *flags, int32_t nflags,
                                  const void *meshes, int32_t nmesh, int32_t cls, int32_t county, int32_t compact)
{
    if (list == nullptr || n <= 0) return 0;
    const auto *mesh = static_cast<const tagPOILMESH *>(meshes);
    auto keep = [&](uint32_t e) {
        const int32_t poi = static_cast<int32_t>(e & POILIDX_CHN_POI_MASK);
        // The county number sits in the upper bits of the POI's flag word; a POI beyond the flag
        // table is rejected.
        if (county >= 1 && (flags == nullptr || poi >= nflags || (flags[poi] >> kCountyShift) != county)) return false;
        if (cls >= 0) {
            if (mesh == nullptr || cls >= POILAREA_MESH_GROUPS) return false;
            for (int32_t k = 0; k < nmesh; ++k) {
                const tagPOILMESH &ms = mesh[k];
                // Skips meshes that end before the POI, so the first one reaching past it decides;
                // this needs the meshes in ascending POI order.
                if (ms.lFirstPoi + ms.lPoiCount <= poi) continue;
                // The groups of a mesh follow each other in its POI range: with the first POI at
                // 100 and groups of 10, 5 and 20, group 1 covers 110 to 114.
                int32_t below = ms.lFirstPoi;
                for (int32_t g = 0; g < cls; ++g) below += ms.alGroup[g];
                return below <= poi && poi < below + ms.alGroup[cls];
            }
            return false;
        }
        return true;
    };
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (keep(list[i])) {
            list[compact == 1 ? out++ : i] = list[i];
        } else if (compact != 1) {
            list[i] = 0;
        }
    }
    // Compacting returns the new count with the survivors at the front; otherwise rejected entries
    // are zeroed where they stand and the length stays n, so the caller must skip the zeros.
    return compact == 1 ? out : n;
}

// ---- Searches ------------------------------------------------------------------------------------

void poi_se_ChnUpdateFtsMatchInfo(const GCHAR *name, int32_t length, const GCHAR *full, int32_t fullLength,
                                  int32_t *value, uint64_t *mask)
{
    const tagPOIINPARAMS *in = g_pstPoiInParams;
    if (in == nullptr || in->lAreaPrefix != 1 || name == nullptr || full == nullptr || fullLength <= 0) return;
    uint64_t m = 0;
    // Only a value above kScattered earns the bonus. The mask is then replaced, not merged, so the
    // highlight covers the area text as well.
    if (poi_parser_KeywordMatch(name, length, full, fullLength, &m, nullptr, nullptr) >= kScattered + 1) {
        if (value != nullptr) *value += kAreaBonus;
        if (mask != nullptr) *mask = m;
    }
}

// Tells about the latest search only, since each entry point below clears the failure first; ask
// before starting another one.
int32_t poi_se_idx_IndexFailed(void) { return failed() ? 1 : 0; }

int32_t poi_se_idx_SearchChnKeyword(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    // Reset before the arguments are checked, so that a refused call does not show the failure of
    // an earlier search.
    resetFailure();
    if (condition == nullptr || !ready()) return 0;
    return searchChn(condition, callback);
}

int32_t poi_se_idx_SearchChnFstPyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    resetFailure();
    if (condition == nullptr || !ready()) return 0;
    return searchPinyin(condition, callback);
}

// Shares its whole course with the _Old variant; the flag only changes how words are looked up and
// how an exact word is recognised.
int32_t poi_se_idx_SearchPoiEngName(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    resetFailure();
    if (condition == nullptr || !ready()) return 0;
    return searchEnglish(condition, callback, true);
}

int32_t poi_se_idx_SearchPoiEngName_Old(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    resetFailure();
    if (condition == nullptr || !ready()) return 0;
    return searchEnglish(condition, callback, false);
}
