/*
 * The index predictions of the POI kernel (see poi_se_idx.h): the characters
 * that follow a Chinese keyword in the names of the current area, the first
 * letters that follow a first-pinyin keyword, and the English words that
 * follow or complete an English keyword, counted from the area's index file.
 * They count into the prediction tables (poi_se_predict.h) and remember the
 * keyword they answered in the keyword state, so that typing the same
 * Chinese keyword again returns the stored set.
 *
 * Single-threaded on the POI worker; the tables, the cache and the
 * prediction marks are shared with the searches and the scan predictions.
 */
#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_idx.h"
#include "Engine/poi/poi_se_idx_common.h"
#include "Engine/poi/poi_se_predict.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil_index_layout.h"

using namespace poi_idx;

namespace {

// The English members stop after this many insertions.
constexpr int32_t kMaxInsertions = 1000;

void clearOutputs(int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
}

bool ready() { return poi_se_IsReady() != 0 && g_pstPoiOutParams != nullptr && g_pstPoiInParams != nullptr; }

// Remembers the keyword a prediction answered (length 0: never reused).
void remember(const tagVMSEARCHCONDITION *condition, const GCHAR *keyword, int32_t length)
{
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    in.lPredAdCode = condition->lAdminCode;
    in.lPredSubKind = condition->lSubKind;
    in.lPredKeyLength = std::clamp(length, 0, POI_KEYWORD_UNITS - 1);
    std::memset(in.szPredKeyword, 0, sizeof in.szPredKeyword);
    if (in.lPredKeyLength > 0)
        std::memcpy(in.szPredKeyword, keyword, sizeof(GCHAR) * static_cast<size_t>(in.lPredKeyLength));
}

void forgetKeyword() { g_pstPoiInParams->lPredKeyLength = 0; }

bool sameAsCached(const tagVMSEARCHCONDITION *condition, const GCHAR *keyword, int32_t length)
{
    const tagPOIINPARAMS &in = *g_pstPoiInParams;
    if (in.lPredAdCode != condition->lAdminCode || in.lPredSubKind != condition->lSubKind) return false;
    return poi_parser_Compare(keyword, length, in.szPredKeyword, in.lPredKeyLength) == 0;
}

// ---- Chinese characters --------------------------------------------------------------------------

int32_t nextChars(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    Keyword kw;
    if (!kw.load(condition->pszKeyword)) return 0;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    if (sameAsCached(condition, kw.text, kw.length)) {
        *count = out.lNextCount;
        *set = out.pstNextChars;
        return out.lNextMatchCount;
    }
    int32_t n = kw.length;
    uint16_t chars[POI_KEYWORD_UNITS];
    if (dbl_poil_ConvTextChars2Index(language(), kw.text, n, chars, POI_KEYWORD_UNITS - 1) < n) return 0;
    forgetKeyword();
    poi_se_pred_ClearChars();
    Area area;
    if (!area.open(condition, 1)) return 0;
    int32_t entries[POI_KEYWORD_UNITS - 1][2];
    for (int32_t k = 0; k < n; ++k) {
        if (!charEntry(condition->lAdminCode, kw.text[k], &entries[k][0], &entries[k][1]) || entries[k][0] <= 0) {
            n = 0;  // a character without a key: nothing follows the keyword
            break;
        }
    }
    int32_t total = 0;
    uint32_t *list = combination();
    uint8_t *marks = g_pstPoiParams->pucPredictMarks;
    int32_t length = 0;
    int32_t lastCount = 0;
    for (int32_t l = 0; l < n; ++l) {
        int32_t m = 0;
        uint32_t *run = postings(condition->lAdminCode, entries[l][0], entries[l][1], &m);
        if (run == nullptr) {
            total = 0;
            lastCount = 0;
            break;
        }
        const bool last = l == n - 1;
        if (last) {
            // The last run keeps its length: its next-character list lies
            // entry for entry beside it. Entries of other counties are
            // marked off, not removed.
            lastCount = m;
            const int32_t marked = std::min(m, POI_PREDICT_MARKS);
            for (int32_t i = 0; i < marked; ++i) marks[i] = 1;
            if (area.county >= 1) {
                for (int32_t i = 0; i < marked; ++i) {
                    const uint32_t poi = run[i] & kChnPoi;
                    marks[i] = static_cast<int64_t>(poi) < area.flagCount &&
                               (area.flags[poi] >> kCountyShift) == area.county;
                }
                area.countyFilter(run, m, kChnPoi, false);
            }
        } else {
            m = area.countyFilter(run, m, kChnPoi, true);
        }
        if (l == 0) {
            if (n > 1 && m > POI_IDX_FIRST_KEY_CAP) {
                total = 0;
                lastCount = 0;
                break;
            }
            if (n > 1) std::memcpy(list, run, sizeof(uint32_t) * static_cast<size_t>(m));
            length = m;
            total = 0;
            for (int32_t i = 0; i < std::min(m, POI_PREDICT_MARKS); ++i) total += last ? marks[i] : 1;
            continue;
        }
        // A run entry of value 0 (the first POI at the first position)
        // can never follow a list entry, so a kept entry is non-zero.
        length = m == 0 ? 0 : poi_se_idx_GetIndexKeyAnd(list, length, run, m);
        if (length == 0) {
            total = 0;
            lastCount = 0;
            break;
        }
        total = length;
        if (last)
            for (int32_t i = 0; i < std::min(m, POI_PREDICT_MARKS); ++i) marks[i] = marks[i] != 0 && run[i] != 0;
    }
    if (failed()) {
        total = 0;
        lastCount = 0;
    }
    const int32_t c = lastCount > POI_IDX_FIRST_KEY_CAP ? 0 : lastCount;
    if (c > 0 && total > 0) {
        const int32_t at = entries[n - 1][1] + POILIDX_POSTING_BYTES * c;
        const auto *next = static_cast<const uint16_t *>(nextValues(condition->lAdminCode, c, at, POILIDX_NEXT_CHN_BYTES));
        if (next != nullptr)
            for (int32_t i = 0; i < c && i < POI_PREDICT_MARKS; ++i)
                if (marks[i] != 0 && next[i] != 0) poi_se_pred_CountChar(next[i], 1);
    }
    poi_se_pred_CompactChars();
    out.lNextMatchCount = total;
    remember(condition, kw.text, n == 0 ? 0 : kw.length);
    *count = out.lNextCount;
    *set = out.pstNextChars;
    return total;
}

// ---- First-pinyin letters ------------------------------------------------------------------------

void countLetters(const uint32_t *run, int32_t m)
{
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t letter = (run[i] >> POILIDX_PY_LETTER_SHIFT) & POILIDX_PY_LETTER_MASK;
        if (letter >= 1 && letter <= POILIDX_LETTERS) poi_se_pred_CountLetter(static_cast<GCHAR>('A' + letter - 1), 1);
    }
}

bool isDigit(GCHAR c) { return c >= u'0' && c <= u'9'; }

// One character: a digit's letters from its postings, a letter's from the
// counts of its pair entries (no postings read without a county).
int32_t lettersOfOne(const tagVMSEARCHCONDITION *condition, const Area &area, GCHAR c, bool *ok)
{
    int32_t block[POILIDX_LETTER_BLOCK_ENTRIES][2];
    const int32_t n = spellBlock(condition->lAdminCode, c, block);
    *ok = n >= 1;
    if (n < 1) return 0;
    if (isDigit(c)) {
        int32_t m = 0;
        uint32_t *run = postings(condition->lAdminCode, std::min(block[0][0], POI_IDX_SINGLE_LETTER_CAP), block[0][1], &m);
        if (run == nullptr) return 0;
        m = area.countyFilter(run, m, kPyPoi, true);
        countLetters(run, m);
        return m;
    }
    if (n < POILIDX_LETTER_BLOCK_ENTRIES) return 0;
    int32_t total = 0;
    if (area.county < 1) {
        for (int32_t i = 0; i < POILIDX_LETTERS; ++i) {
            const int32_t k = std::max(block[1 + i][0], 0);
            poi_se_pred_CountLetter(static_cast<GCHAR>('A' + i), std::min(k, POI_PRED_COUNT_MAX));
            total += k;
        }
        return total;
    }
    for (int32_t e = 0; e < POILIDX_LETTER_BLOCK_ENTRIES; ++e) {
        if (block[e][0] <= 0) continue;
        int32_t m = 0;
        uint32_t *run = postings(condition->lAdminCode, std::min(block[e][0], POI_IDX_SINGLE_LETTER_CAP), block[e][1], &m);
        if (run == nullptr) continue;
        m = area.countyFilter(run, m, kPyPoi, true);
        total += m;
        if (e >= 1) poi_se_pred_CountLetter(static_cast<GCHAR>('A' + e - 1), m);
    }
    return total;
}

int32_t lettersOfUnits(const tagVMSEARCHCONDITION *condition, const Area &area, const PinyinKeyword &kw)
{
    PinyinUnits units;
    kw.units(&units);
    uint32_t *list = combination();
    int32_t length = -1;
    for (int32_t u = 0; u < units.count; ++u) {
        const PinyinUnit &unit = units.unit[u];
        int32_t count = 0, offset = 0, m = 0;
        // A unit without postings ends the keyword: the letters follow the
        // units before it.
        if (!spellEntry(condition->lAdminCode, unit.first, unit.second, &count, &offset) || count <= 0) break;
        uint32_t *run = postings(condition->lAdminCode, count, offset, &m);
        if (run == nullptr) return 0;
        m = area.countyFilter(run, m, kPyPoi, true);
        if (u == 0) {
            if (m > POI_IDX_FIRST_KEY_CAP) return 0;
            std::memcpy(list, run, sizeof(uint32_t) * static_cast<size_t>(m));
            length = m;
        } else {
            length = m == 0 ? 0 : poi_se_idx_GetIndexPyinAnd(list, length, run, m, unit.offset);
        }
        if (length == 0) return 0;
    }
    if (length <= 0) return 0;
    countLetters(list, length);
    return length;
}

int32_t nextLetters(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    PinyinKeyword kw;
    if (!kw.load(condition->pszKeyword)) return 0;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    forgetKeyword();
    poi_se_pred_ClearChars();
    poi_se_pred_ResetLetters();
    Area area;
    if (!area.open(condition, 1)) return 0;
    int32_t total = 0;
    if (kw.length == 1) {
        bool ok = false;
        total = lettersOfOne(condition, area, kw.raw[0], &ok);
        if (!ok) return 0;
    } else {
        total = lettersOfUnits(condition, area, kw);
    }
    if (failed()) {
        poi_se_pred_ResetLetters();
        total = 0;
    }
    out.lNextMatchCount = total;
    out.lNextCount = POI_PRED_LETTERS;
    remember(condition, kw.raw, kw.length);
    *count = POI_PRED_LETTERS;
    *set = out.pstNextChars;
    return total;
}

// ---- English words -------------------------------------------------------------------------------

// The text of a word number: current form an index word (its dictionary
// indexes), old form a dictionary index.
int32_t wordTextCurrent(uint32_t word, uint32_t, GCHAR *text, int32_t capacity)
{
    uint16_t *list = nullptr;
    int32_t n = 0;
    text[0] = 0;
    if (dbl_poil_GetEngWordIdxByAreaIdx(static_cast<int32_t>(word), &list, &n) != 1 || list == nullptr || n <= 0)
        return 0;
    return std::clamp(dbl_poil_GetTextByIndex(POI_LANG_ENGLISH, list, n, text, capacity), 0, capacity - 1);
}

// Old form: a word-list position's dictionary index (-1 none).
int32_t oldDictIndex(int32_t position)
{
    uint16_t *list = nullptr;
    int32_t n = 0;
    if (dbl_poil_GetEngWordIdxByAreaIdx(position, &list, &n) != 1 || list == nullptr || n < 1) return -1;
    return list[0];
}

int32_t wordTextOld(uint16_t word, GCHAR *text, int32_t capacity)
{
    text[0] = 0;
    return std::clamp(dbl_poil_GetTextByIndex(POI_LANG_ENGLISH, &word, 1, text, capacity), 0, capacity - 1);
}

// The counting of next words: the hash table (current form) or the
// character table by word number (old form).
struct WordCounter {
    bool current = true;
    tagPOIIDXINFO *hash = nullptr;
    int32_t next = POI_IDXINFO_BUCKETS;
    int32_t insertions = 0;

    bool full() const { return insertions >= kMaxInsertions || next >= POI_IDXINFO_ENTRIES; }
    void add(int32_t word)
    {
        if (full()) return;
        ++insertions;
        if (current) {
            poi_util_Insert_IdxInfo(hash, static_cast<uint32_t>(word), 0, &next);
        } else {
            poi_se_pred_CountChar(word + 1, 1);
        }
    }
};

// Old form: the counted word numbers, most frequent first, into the word
// table; the sum of the counts taken.
int32_t gatherOldWords()
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    tagPOINEXTCHAR *table = out.pstNextChars;
    int32_t slots = 0;
    for (int32_t k = 0; k < POI_MAX_NEXTCHARS; ++k) {
        if (table[k].wCount == 0) continue;
        const uint16_t c = table[k].wCount;
        table[k].wCount = 0;
        table[slots++] = {static_cast<uint16_t>(k), c};
    }
    poi_util_SortDown_CharInfo(table, 0, slots - 1);
    tagPOINEXTWORD *words = poi_se_pred_WordTable();
    const int32_t taken = std::min(slots, POI_PRED_MAX_WORDS);
    int32_t total = 0;
    std::memset(words, 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    for (int32_t i = 0; i < taken; ++i) {
        wordTextOld(table[i].wChar, words[i].szWord, POI_PRED_WORD_UNITS + 1);
        words[i].lCount = table[i].wCount;
        total += words[i].lCount;
    }
    out.lNextCount = taken;
    return total;
}

// The list of the complete keyword words 0..last, combined word by word;
// at the last one, each run entry that follows the list (all of them for a
// one-word list) offers its next word to accept.
template <typename Accept>
bool walkWords(const tagVMSEARCHCONDITION *condition, const EnglishKeyword &kw, int32_t last, bool current,
               WordCounter *counter, Accept accept)
{
    uint32_t *list = combination();
    int32_t *groups = groupCounts();
    uint8_t *marks = g_pstPoiParams->pucPredictMarks;
    int32_t ngroups = 0, gathered = 0;
    const int32_t width = current ? POILIDX_NEXT_ENG_BYTES : POILIDX_NEXT_OLD_BYTES;
    for (int32_t i = 0; i <= last; ++i) {
        WordLookup found;
        if (!lookupWord(kw, i, current, WordMode::Prefix, &found)) return false;
        for (int32_t e = 1; e < found.count && !counter->full(); ++e) {
            int32_t count = 0, offset = 0, m = 0;
            if (!wordEntry(condition->lAdminCode, found.word[e], &count, &offset) || count <= 0) continue;
            uint32_t *run = postings(condition->lAdminCode, count, offset, &m);
            if (run == nullptr) continue;
            if (i == 0) {
                if (gathered + m <= POI_IDX_FIRST_KEY_CAP - 1 && ngroups < POI_IDX_MAX_GROUPS) {
                    std::memcpy(list + gathered, run, sizeof(uint32_t) * static_cast<size_t>(m));
                    groups[ngroups++] = m;
                    gathered += m;
                }
            } else {
                poi_se_idx_GetIndexKeyAnd2(list, groups, ngroups, run, m);
            }
            if (i != last) continue;
            const void *next = nextValues(condition->lAdminCode, m, offset + POILIDX_POSTING_BYTES * m, width);
            if (next == nullptr) continue;
            for (int32_t k = 0; k < m && k < POI_PREDICT_MARKS && !counter->full(); ++k) {
                if (marks[k] != 1) continue;
                int32_t word = -1;
                if (current) {
                    std::memcpy(&word, static_cast<const uint8_t *>(next) + 4 * k, sizeof word);
                } else {
                    uint16_t w = 0;
                    std::memcpy(&w, static_cast<const uint8_t *>(next) + 2 * k, sizeof w);
                    word = w == 0 ? -1 : w;
                }
                if (word >= 0 && accept(word)) counter->add(word);
            }
        }
        if (i >= 1 && i < last) ngroups = poi_se_idx_PoiIndexFilter(list, groups, ngroups);
    }
    return true;
}

int32_t nextWords(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set, bool current, bool whole)
{
    EnglishKeyword kw;
    if (condition->pszKeyword == nullptr || !kw.load(condition->pszKeyword)) return 0;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    forgetKeyword();
    poi_se_pred_ClearChars();
    WordCounter counter;
    counter.current = current;
    counter.hash = poi_se_pred_ClearWordHash(&counter.next);
    if (counter.hash == nullptr || poi_se_pred_WordTable() == nullptr) return 0;
    std::memset(poi_se_pred_WordTable(), 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    std::memset(g_pstPoiParams->pucPredictMarks, 1, POI_PREDICT_MARKS);
    if (!selectArea(condition)) return 0;
    const int32_t W = kw.wordCount;
    if (W < 1) return 0;
    bool ok = true;
    if (whole) {
        ok = walkWords(condition, kw, W - 1, current, &counter, [](int32_t) { return true; });
    } else if (W == 1) {
        WordLookup found;
        ok = lookupWord(kw, 0, current, WordMode::Prefix, &found);
        for (int32_t e = 1; ok && e < found.count && counter.next < POI_IDXINFO_ENTRIES; ++e) {
            if (found.word[e] < 0) continue;
            if (current) {
                poi_util_Insert_IdxInfo(counter.hash, static_cast<uint32_t>(found.word[e]), 0, &counter.next);
            } else {
                const int32_t word = oldDictIndex(found.word[e]);
                if (word >= 0) poi_se_pred_CountChar(word + 1, 1);
            }
        }
    } else {
        // The partial last word's candidates bound what may follow.
        WordLookup candidates;
        ok = lookupWord(kw, W - 1, current, WordMode::Prefix, &candidates);
        // The old form's lookups give word-list positions, its next words
        // dictionary indexes: the candidates are compared as the latter.
        if (ok && !current)
            for (int32_t e = 1; e < candidates.count; ++e) candidates.word[e] = oldDictIndex(candidates.word[e]);
        if (ok) {
            const int32_t *first = candidates.word + 1;
            const int32_t *end = candidates.word + candidates.count;
            const int32_t low = *std::min_element(first, end);
            const int32_t high = *std::max_element(first, end);
            ok = walkWords(condition, kw, W - 2, current, &counter, [&](int32_t word) {
                return word >= low && word <= high && std::find(first, end, word) != end;
            });
        }
    }
    int32_t total = 0;
    if (!ok || failed()) {
        counter.hash = poi_se_pred_ClearWordHash(&counter.next);
        poi_se_pred_ClearChars();
    }
    if (!ok) return 0;
    if (current) {
        total = poi_se_pred_GatherWords(counter.next, wordTextCurrent);
    } else {
        total = gatherOldWords();
    }
    out.lNextMatchCount = total;
    remember(condition, kw.text, kw.length);
    *count = out.lNextCount;
    *set = poi_se_pred_WordTable();
    return total;
}

}  // namespace

int32_t poi_se_idx_GetChnNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    clearOutputs(count, set);
    resetFailure();
    if (condition == nullptr || count == nullptr || set == nullptr || !ready()) return 0;
    return nextChars(condition, count, set);
}

int32_t poi_se_idx_GetChnNextLetterSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    resetFailure();
    if (condition == nullptr || count == nullptr || set == nullptr || !ready()) return 0;
    return nextLetters(condition, count, set);
}

int32_t poi_se_idx_GetEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    clearOutputs(count, set);
    resetFailure();
    if (condition == nullptr || count == nullptr || set == nullptr || !ready()) return 0;
    const bool current = g_pstPoiParams->lIndexForm != 0;
    const bool whole = g_pstPoiInParams->lTrailingSpace == 1;
    return nextWords(condition, count, set, current, whole);
}
