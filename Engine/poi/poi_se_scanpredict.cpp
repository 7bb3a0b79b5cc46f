/*
 * The name-scan predictions (see poi_se_nextchar.h): every POI name, road
 * name, crossing (a road name joined with the name of a road that crosses
 * it) or house number (a road name joined with one of its numbers) of the
 * current search area is matched against the keyword typed so far, and what
 * follows the match is counted: a Chinese character, a first-pinyin letter,
 * or an English word (a key of up to four dictionary indexes, counted in
 * the word hash table of poi_se_predict.h).
 *
 * Names are dictionary index lists laid end to end; each walk keeps running
 * offsets from the text flags. The POI-name scans keep per-name state bytes
 * in the prediction marks so that appending one character re-examines only
 * the names that matched, from where their match ended, and deleting one
 * re-examines only the names that matched at least as many characters as
 * the shorter keyword has.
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
#include "Engine/poi/poil_area_layout.h"

namespace {

// A decoded name, joined text or keyword holds at most this many units.
constexpr int32_t kTextUnits = POI_KEYWORD_UNITS - 1;
// POI text flags: name length in dictionary words, county number.
constexpr int32_t kNameLengthMask = 0x1F;
constexpr int32_t kCountyShift = 10;
// Road text flags: the name length in dictionary words is the high byte.
constexpr int32_t kRoadLengthShift = 8;
// State bytes: bit 7 = matched; bits 0-6 position after the match, or the
// keyword characters matched.
constexpr uint8_t kMatched = 0x80;
constexpr uint8_t kValueMask = 0x7F;
// The first pinyin of names (one letter per character).
constexpr int32_t kFirstPinyin = 1;
// English scans stop after this many insertions into the word hash table.
constexpr int32_t kMaxInsertions = 10000;
// The admin-area name prediction hands out at most this many words.
constexpr int32_t kMaxAdareaWords = 199;
constexpr int32_t kCrossingRecord = POILAREA_CROSS_BYTES;
// A word key holds this many dictionary indexes.
constexpr int32_t kKeyItems = 4;

constexpr GCHAR kSpace = u' ';
constexpr GCHAR kHyphen = u'-';
const GCHAR kRoadSeparators[] = {u' ', u'(', u')', 0};
const GCHAR kPoiSeparators[] = {u' ', 0};

int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }
bool english() { return language() == POI_LANG_ENGLISH; }

int32_t unitsOf(const GCHAR *text, int32_t cap)
{
    int32_t n = 0;
    if (text == nullptr) return 0;
    while (n < cap && text[n] != 0) ++n;
    return n;
}

uint16_t u16At(const uint8_t *p, int64_t i)
{
    uint16_t v = 0;
    std::memcpy(&v, p + 2 * i, sizeof v);
    return v;
}

int32_t i32At(const uint8_t *p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void clearOut(int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
}

// One block of the current area's search data.
struct Block {
    const uint8_t *data = nullptr;
    int32_t bytes = 0;
    int32_t units() const { return bytes / 2; }
};

bool read(int32_t type, int32_t id, int32_t code, Block *b)
{
    const void *d = nullptr;
    if (poi_se_ReadData(type, id, code, 0, 0, &d, &b->bytes) != 1) return false;
    b->data = static_cast<const uint8_t *>(d);
    return true;
}

// ---- The prediction cache -----------------------------------------------------------

tagPOIINPARAMS &in() { return *g_pstPoiInParams; }
tagPOIOUTPARAMS &out() { return *g_pstPoiOutParams; }

// Relation of the keyword to the cached one: 0 equal, 1 one unit appended,
// 2 one unit removed, 3 anything else (nothing cached too).
int32_t relation(const GCHAR *keyword, int32_t n)
{
    if (in().lPredKeyLength <= 0) return 3;
    return poi_parser_Compare(keyword, n, in().szPredKeyword, in().lPredKeyLength);
}

void cache(const tagVMSEARCHCONDITION *c, const GCHAR *keyword, int32_t n)
{
    tagPOIINPARAMS &p = in();
    p.lPredAdCode = c->lAdminCode;
    p.lPredSubKind = c->lSubKind;
    std::memset(p.szPredKeyword, 0, sizeof p.szPredKeyword);
    std::memcpy(p.szPredKeyword, keyword, sizeof(GCHAR) * static_cast<size_t>(n));
    p.lPredKeyLength = n;
}

int32_t handOut(int32_t *count, void **set)
{
    *count = out().lNextCount;
    *set = out().pstNextChars;
    return out().lNextMatchCount;
}

bool ready(const tagVMSEARCHCONDITION *c, int32_t *count, void **set)
{
    clearOut(count, set);
    return c != nullptr && count != nullptr && set != nullptr && poi_se_IsReady() && g_pstPoiInParams != nullptr &&
           g_pstPoiOutParams != nullptr && g_pstPoiParams->pucPredictMarks != nullptr;
}

// ---- Keywords and names ---------------------------------------------------------------

// The keyword as the scans compare it: dictionary character indexes
// (Chinese) or the letters themselves (first pinyin).
struct Key {
    GCHAR text[POI_KEYWORD_UNITS] = {};  // as typed (after the condition check)
    int32_t n = 0;
    uint16_t units[POI_KEYWORD_UNITS] = {};
    int32_t k = 0;
};

// false when a character has no dictionary index.
bool convert(const GCHAR *text, int32_t n, bool pinyin, uint16_t *units, int32_t *k)
{
    *k = 0;
    if (n < 1) return false;
    if (pinyin) {
        std::memcpy(units, text, sizeof(GCHAR) * static_cast<size_t>(n));
        *k = n;
        return true;
    }
    *k = dbl_poil_ConvTextChars2Index(language(), text, n, units, kTextUnits);
    return *k == n;
}

bool prepareKey(const tagVMSEARCHCONDITION *c, bool pinyin, Key *key)
{
    key->n = unitsOf(c->pszKeyword, kTextUnits);
    if (key->n < 1) return false;
    std::memcpy(key->text, c->pszKeyword, sizeof(GCHAR) * static_cast<size_t>(key->n));
    return convert(key->text, key->n, pinyin, key->units, &key->k);
}

// A name's dictionary indexes as characters (Chinese) or first-pinyin
// letters; the units written (at most 63).
int32_t decode(const uint8_t *names, int64_t start, int32_t length, bool pinyin, uint16_t *outUnits)
{
    uint16_t indexes[256];
    const int32_t n = std::min(length, 256);
    for (int32_t i = 0; i < n; ++i) indexes[i] = u16At(names, start + i);
    int32_t m = 0;
    if (pinyin)
        m = dbl_poil_ChnGetPinyinByIndex(kFirstPinyin, indexes, n, outUnits, kTextUnits);
    else
        m = dbl_poil_ChnConvWord2CharIndex(indexes, n, outUnits, kTextUnits);
    return std::clamp(m, 0, kTextUnits);
}

// The keyword as a subsequence of text[from, limit), each unit found at the
// first place after the previous one: the keyword units matched, *end the
// position after the last one found.
int32_t subsequence(const uint16_t *text, int32_t from, int32_t limit, const uint16_t *key, int32_t k, int32_t *end)
{
    int32_t matched = 0, at = from;
    *end = from;
    for (; matched < k; ++matched) {
        while (at < limit && text[at] != key[matched]) ++at;
        if (at >= limit) break;
        *end = ++at;
    }
    return matched;
}

void count(bool pinyin, uint16_t unit, int32_t weight)
{
    if (pinyin)
        poi_se_pred_CountLetter(unit, weight);
    else
        poi_se_pred_CountChar(unit, weight);
}

void startCounting(bool pinyin)
{
    poi_se_pred_ClearChars();
    if (pinyin) poi_se_pred_ResetLetters();
}

// Characters: compacted when anything matched; letters stay in order.
void finishCounting(bool pinyin, int32_t total)
{
    if (!pinyin && total >= 1) poi_se_pred_CompactChars();
    out().lNextMatchCount = total;
}

// ---- POI names -----------------------------------------------------------------------

int32_t poiScan(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set, bool pinyin)
{
    if (!ready(c, count_, set)) return 0;
    Key key;
    if (!prepareKey(c, pinyin, &key)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    Block flags, names;
    if (!read(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, c->lAdminCode, &flags) ||
        !read(POIL_OBJ_POI, POIL_DATA_NAME, c->lAdminCode, &names))
        return 0;
    const int32_t rel = relation(key.text, key.n);
    if (rel == 0) return handOut(count_, set);

    uint8_t *state = g_pstPoiParams->pucPredictMarks;
    const int32_t county = g_pstPoiParams->lCountyNo;
    const int32_t records = std::min(flags.units(), POI_PREDICT_MARKS);
    const int32_t k = key.k;
    startCounting(pinyin);
    if (rel == 3) {
        in().lPredKeyLength = 0;
        std::memset(state, 0, POI_PREDICT_MARKS);
    }
    int32_t total = 0;
    int64_t offset = 0;
    uint16_t text[POI_KEYWORD_UNITS];
    for (int32_t i = 0; i < records; ++i) {
        const uint16_t flag = u16At(flags.data, i);
        const int32_t length = flag & kNameLengthMask;
        const int64_t start = offset;
        offset += length;
        if (offset > names.units()) break;  // names cut short: the rest cannot be read
        if (county != 0 && (flag >> kCountyShift) != county) continue;
        uint8_t &s = state[i];
        const bool was = (s & kMatched) != 0;
        const int32_t value = s & kValueMask;
        if (rel == 1 && !was) continue;
        if (rel == 2 && value < k) continue;
        const int32_t L = decode(names.data, start, length, pinyin, text);
        int32_t end = 0, matched = 0;
        if (rel == 1) {
            // The new last character, from where the match ended.
            matched = subsequence(text, value, L, key.units + k - 1, 1, &end) == 1 ? k : k - 1;
        } else {
            // A name that matched before still matches inside its old match.
            matched = subsequence(text, 0, was ? std::min(value, L) : L, key.units, k, &end);
        }
        if (matched == k) {
            ++total;
            if (end < L) count(pinyin, text[end], 1);
            s = static_cast<uint8_t>(kMatched | end);
        } else {
            s = static_cast<uint8_t>(matched);
        }
    }
    finishCounting(pinyin, total);
    cache(c, key.text, key.n);
    return handOut(count_, set);
}

// ---- Roads, crossings and house numbers ---------------------------------------------

struct Roads {
    Block flags, names;
    int32_t count = 0;
    // Byte offset of each road's name (in the search kinds' buffer), or
    // none when the area has more roads than it holds.
    int32_t *offsets = nullptr;

    int32_t length(int32_t r) const { return u16At(flags.data, r) >> kRoadLengthShift; }
};

bool readRoads(int32_t code, Roads *r)
{
    if (!read(POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG, code, &r->flags) ||
        !read(POIL_OBJ_ROAD, POIL_DATA_NAME, code, &r->names))
        return false;
    r->count = r->flags.units();
    const int32_t room = static_cast<int32_t>(600000 / sizeof(int32_t));
    r->offsets = nullptr;
    if (g_pstPoiParams->pucIndexData != nullptr && r->count <= room) {
        r->offsets = reinterpret_cast<int32_t *>(g_pstPoiParams->pucIndexData);
        int32_t at = 0;
        for (int32_t i = 0; i < r->count; ++i) {
            r->offsets[i] = at;
            at += r->length(i);
        }
    }
    return true;
}

// Road r's (0-based) name start in units; -1 when it lies outside the names.
int32_t nameStart(const Roads &r, int32_t road)
{
    if (road < 0 || road >= r.count) return -1;
    int32_t start = 0;
    if (r.offsets != nullptr) {
        start = r.offsets[road];
    } else {
        int32_t bytes = 0;
        if (poi_se_GetRoadTxtOffByIdx(reinterpret_cast<const uint16_t *>(r.flags.data), r.count, road + 1, 1, 0,
                                      &bytes) < 0)
            return -1;
        start = bytes / 2;
    }
    return start + r.length(road) <= r.names.units() ? start : -1;
}

int32_t roadText(const Roads &r, int32_t road, bool pinyin, uint16_t *text)
{
    const int32_t start = nameStart(r, road);
    return start < 0 ? 0 : decode(r.names.data, start, r.length(road), pinyin, text);
}

// The score of the keyword in a text, with the position of the last unit
// found, the units found and the highlight mask.
struct Match {
    int32_t value = 0;
    int32_t last = -1;
    int32_t matched = 0;
    uint64_t mask = 0;
};

Match matchText(const uint16_t *text, int32_t L, const uint16_t *key, int32_t k, bool pinyin)
{
    Match m;
    if (pinyin)
        m.value = poi_parser_KeywordMatch(text, L, key, k, &m.mask, &m.last, &m.matched);
    else
        m.value = poi_parser_KeywordMatchW(text, L, key, k, &m.mask, &m.last, &m.matched);
    return m;
}

uint64_t runMask(int32_t from, int32_t to)
{
    uint64_t m = 0;
    for (int32_t i = from; i <= to && i < 64; ++i) m |= uint64_t{1} << i;
    return m;
}

int32_t roadScan(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set, bool pinyin)
{
    if (!ready(c, count_, set)) return 0;
    Key key;
    if (!prepareKey(c, pinyin, &key)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    Roads roads;
    if (!readRoads(c->lAdminCode, &roads)) return 0;
    if (relation(key.text, key.n) == 0) return handOut(count_, set);
    startCounting(pinyin);
    in().lPredKeyLength = 0;
    uint8_t *marks = g_pstPoiParams->pucPredictMarks;
    std::memset(marks, 0, POI_PREDICT_MARKS);
    int32_t total = 0;
    uint16_t text[POI_KEYWORD_UNITS];
    for (int32_t r = 0; r < roads.count && r < POI_PREDICT_MARKS; ++r) {
        const int32_t L = roadText(roads, r, pinyin, text);
        if (L < key.k) continue;
        const Match m = matchText(text, L, key.units, key.k, pinyin);
        if (m.value <= 0) continue;
        ++total;
        if (m.last + 1 < L) count(pinyin, text[m.last + 1], 1);
        marks[r] |= kMatched;
    }
    finishCounting(pinyin, total);
    cache(c, key.text, key.n);
    return handOut(count_, set);
}

// The crossings or house numbers of each road.
struct Children {
    Block counts;    // one count per road
    Block records;   // crossing points, or house-number texts
    Block flags;     // house numbers: one length byte each
    int32_t of(int32_t road) const { return road < counts.units() ? std::max<int32_t>(0, u16At(counts.data, road)) : 0; }
};

// The separators of a name that a completed road name may stop at.
struct Marks {
    uint16_t open = 0, close = 0, bar = 0;
};

Marks separatorMarks(bool pinyin)
{
    Marks m;
    if (pinyin) {
        m.open = u'(';
        m.close = u')';
        m.bar = u'|';
        return m;
    }
    const GCHAR chars[3] = {u'(', u')', u'|'};
    uint16_t idx[3] = {};
    for (int32_t i = 0; i < 3; ++i)
        if (dbl_poil_ConvTextChars2Index(language(), chars + i, 1, idx + i, 1) != 1) idx[i] = 0;
    m.open = idx[0];
    m.close = idx[1];
    m.bar = idx[2];
    return m;
}

// Whether a road name counts as typed in full: the keyword (at least two
// units) covers the whole name, or stops before "(" with every unit up to
// it matched, or before ")" or "|" with the match unbroken.
bool completed(const uint16_t *text, int32_t L, const Match &m, int32_t k, const Marks &marks, bool wholeByEnd)
{
    if (k < 2) return false;
    const bool whole = wholeByEnd ? m.last == L - 1 : m.mask == runMask(0, L - 1);
    if (whole) return true;
    if (m.last + 1 >= L) return false;
    const uint16_t x = text[m.last + 1];
    if (x != 0 && x == marks.open) return m.mask == runMask(0, m.last);
    if (x != 0 && (x == marks.close || x == marks.bar)) return m.value > POI_MATCH_SCATTERED;
    return false;
}

int32_t crossingScan(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set, bool pinyin)
{
    if (!ready(c, count_, set)) return 0;
    Key key;
    key.n = unitsOf(c->pszKeyword, kTextUnits);
    if (key.n < 1) return 0;
    std::memcpy(key.text, c->pszKeyword, sizeof(GCHAR) * static_cast<size_t>(key.n));
    // The keyword without its hyphens; e: the units before the last hyphen.
    GCHAR plain[POI_KEYWORD_UNITS] = {};
    int32_t p = 0, e = 0;
    bool hyphen = false;
    for (int32_t i = 0; i < key.n; ++i) {
        if (key.text[i] == kHyphen || key.text[i] == u'\xFF0D') {
            hyphen = true;
            e = p;
        } else {
            plain[p++] = key.text[i];
        }
    }
    if (p < 1 || !convert(plain, p, pinyin, key.units, &key.k)) return 0;
    const int32_t partLength = e > 0 ? e : key.k;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    Roads roads;
    Children kids;
    if (!readRoads(c->lAdminCode, &roads) || !read(POIL_OBJ_CROSSING, POIL_DATA_BASEFLAG, c->lAdminCode, &kids.counts))
        return 0;
    if (relation(key.text, key.n) == 0) return handOut(count_, set);
    if (!read(POIL_OBJ_CROSSING, POIL_DATA_BASEINFO, c->lAdminCode, &kids.records)) return 0;
    startCounting(pinyin);
    in().lPredKeyLength = 0;
    uint8_t *marks = g_pstPoiParams->pucPredictMarks;
    std::memset(marks, 0, POI_PREDICT_MARKS);
    const Marks seps = separatorMarks(pinyin);
    const int32_t crossings = kids.records.bytes / kCrossingRecord;
    int32_t total = 0, first = 0;
    uint16_t text[POI_KEYWORD_UNITS], other[POI_KEYWORD_UNITS], joined[POI_KEYWORD_UNITS];
    for (int32_t r = 0; r < roads.count; ++r) {
        const int32_t n = kids.of(r);
        const int32_t from = first;
        first += n;
        if (n == 0) continue;
        if (first > crossings) break;
        const int32_t L = roadText(roads, r, pinyin, text);
        if (L == 0) continue;
        const Match m = matchText(text, L, key.units, partLength, pinyin);
        if (m.value > 0 && !hyphen) {
            total += n;
            if (completed(text, L, m, key.k, seps, false)) {
                for (int32_t j = from; j < first; ++j) {
                    const int32_t o = i32At(kids.records.data + int64_t{kCrossingRecord} * j) - 1;
                    if (roadText(roads, o, pinyin, other) > 0) count(pinyin, other[0], 1);
                }
            } else if (m.last + 1 < L) {
                count(pinyin, text[m.last + 1], n);
            }
            for (int32_t j = from; j < first && j < POI_PREDICT_MARKS; ++j) marks[j] |= kMatched;
            continue;
        }
        // A run of at least two, but not all, keyword units in one piece: the
        // rest may be the crossing road's name.
        // By letters: the road's whole initials matched and the keyword
        // goes on.
        const bool run = m.value <= 0 && m.matched < key.k &&
                         (pinyin ? m.matched == L
                                 : m.matched >= 2 && m.last >= m.matched - 1 &&
                                       m.mask == runMask(m.last - m.matched + 1, m.last));
        if (!((hyphen && m.value > 0) || run)) continue;
        for (int32_t j = from; j < first; ++j) {
            const int32_t o = i32At(kids.records.data + int64_t{kCrossingRecord} * j) - 1;
            const int32_t ol = roadText(roads, o, pinyin, other);
            std::memcpy(joined, text, sizeof(uint16_t) * static_cast<size_t>(L));
            const int32_t J = std::min(kTextUnits, L + ol);
            std::memcpy(joined + L, other, sizeof(uint16_t) * static_cast<size_t>(J - L));
            const Match jm = matchText(joined, J, key.units, key.k, pinyin);
            if (jm.value <= 0) continue;
            ++total;
            if (jm.last + 1 < J) count(pinyin, joined[jm.last + 1], 1);
            if (j < POI_PREDICT_MARKS) marks[j] |= kMatched;
        }
    }
    finishCounting(pinyin, total);
    cache(c, key.text, key.n);
    return handOut(count_, set);
}

// ---- English words -------------------------------------------------------------------

// An English text with, per unit, the dictionary index it came from and
// whether that index is a single character (so that two equal letters in a
// row stay two items of a word key).
struct EngText {
    GCHAR text[POI_KEYWORD_UNITS] = {};   // lower case
    uint16_t source[POI_KEYWORD_UNITS] = {};  // 0 where a unit separates words
    bool single[POI_KEYWORD_UNITS] = {};
    int32_t n = 0;
};

bool separator(GCHAR u) { return u == kSpace || u == u'(' || u == u')'; }

void finishEng(EngText *t, const GCHAR *shown)
{
    for (int32_t i = 0; i < t->n; ++i) {
        if (separator(shown[i])) {
            t->source[i] = 0;
            continue;
        }
        uint16_t own = 0;
        t->single[i] = dbl_poil_ConvTextChars2Index(POI_LANG_ENGLISH, shown + i, 1, &own, 1) == 1 &&
                       own == t->source[i];
    }
    std::memcpy(t->text, shown, sizeof(GCHAR) * static_cast<size_t>(t->n));
    poi_parser_MakeLower(t->text, t->n);
}

// An English name of count dictionary indexes at start (units) of names.
void decodeEng(const uint8_t *names, int64_t start, int32_t count, EngText *t)
{
    uint16_t indexes[256];
    const int32_t n = std::min(count, 256);
    for (int32_t i = 0; i < n; ++i) indexes[i] = u16At(names, start + i);
    GCHAR shown[POI_KEYWORD_UNITS] = {};
    t->n = std::clamp(dbl_poil_GetEngTextAndIdxByIdx(POI_LANG_ENGLISH, indexes, n, shown, t->source, kTextUnits), 0,
                      kTextUnits);
    finishEng(t, shown);
}

// Appends b (cut to what fits in 63 units) to a.
void appendEng(EngText *a, const EngText &b)
{
    const int32_t m = std::min(kTextUnits - a->n, b.n);
    if (m <= 0) return;
    std::memcpy(a->text + a->n, b.text, sizeof(GCHAR) * static_cast<size_t>(m));
    std::memcpy(a->source + a->n, b.source, sizeof(uint16_t) * static_cast<size_t>(m));
    std::memcpy(a->single + a->n, b.single, sizeof(bool) * static_cast<size_t>(m));
    a->n += m;
}

// The word key at position p: the word that holds p, or (trailing) the one
// after it. single: which units are single characters (nullptr: none).
uint64_t wordKey(int32_t p, const uint16_t *words, int32_t t, int32_t trailing, const bool *single)
{
    if (words == nullptr || t <= 0 || p < 0 || p >= t) return 0;
    int32_t start = 0;
    if (trailing != 0) {
        start = -1;
        for (int32_t q = p + 1; q < t; ++q)
            if (words[q] != 0 && words[q - 1] == 0) {
                start = q;
                break;
            }
        if (start < 0) return 0;
    } else {
        for (int32_t q = p; q >= 0; --q)
            if (words[q] == 0) {
                start = q + 1;
                break;
            }
    }
    uint64_t key = 0;
    int32_t taken = 0;
    for (int32_t q = start; q < t && taken < kKeyItems && words[q] != 0; ++q) {
        const bool next = q == start || words[q] != words[q - 1] || (single != nullptr && single[q]);
        if (!next) continue;
        key |= uint64_t{words[q]} << (16 * (kKeyItems - 1 - taken));
        ++taken;
    }
    return key;
}

int32_t keyText(uint32_t low, uint32_t high, GCHAR *text, int32_t capacity)
{
    const uint64_t key = (uint64_t{high} << 32) | low;
    uint16_t items[kKeyItems];
    int32_t n = 0;
    for (int32_t i = 0; i < kKeyItems; ++i) {
        const uint16_t v = static_cast<uint16_t>(key >> (16 * (kKeyItems - 1 - i)));
        if (v != 0) items[n++] = v;
    }
    const int32_t m = std::clamp(dbl_poil_GetTextByIndex(POI_LANG_ENGLISH, items, n, text, capacity - 1), 0,
                                 capacity - 1);
    text[m] = 0;
    return m;
}

// The word hash table of one English scan.
struct Words {
    tagPOIIDXINFO *table = nullptr;
    int32_t next = POI_IDXINFO_BUCKETS;
    int32_t inserted = 0;

    bool full() const { return inserted >= kMaxInsertions || next >= POI_IDXINFO_ENTRIES; }
    void add(uint64_t key)
    {
        if (key == 0 || full() || table == nullptr) return;
        if (poi_util_Insert_IdxInfo(table, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), &next) > 0)
            ++inserted;
    }
};

// A keyword divided into words.
struct EngKey {
    GCHAR words[POI_KEYWORD_UNITS + 1] = {};
    uint8_t ends[POI_KEYWORD_UNITS] = {};
    int32_t count = 0;
    int32_t length = 0;
};

bool divide(const GCHAR *text, int32_t n, const GCHAR *separators, EngKey *k)
{
    k->count = 0;
    k->length = n > 0 ? poi_parser_DivideWord(text, n, separators, k->words, POI_KEYWORD_UNITS + 1, k->ends, &k->count)
                      : 0;
    return k->count >= 1;
}

// Match from the start of a name: the position of the last unit matched, -1.
int32_t fromStart(const EngKey &k, const EngText &t)
{
    if (t.n < k.length) return -1;
    return poi_parser_CheckMatchFromStart(k.words, k.ends, k.count, t.text, t.n);
}

int32_t trailingSpace() { return g_pstPoiInParams != nullptr ? g_pstPoiInParams->lTrailingSpace : 0; }

bool startWords(Words *w)
{
    in().lPredKeyLength = 0;
    out().lNextCount = 0;
    poi_se_pred_ClearChars();
    w->table = poi_se_pred_ClearWordHash(&w->next);
    std::memset(poi_se_pred_WordTable(), 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    return w->table != nullptr;
}

int32_t gather(const Words &w, int32_t *count_, void **set)
{
    const int32_t total = poi_se_pred_GatherWords(w.next, keyText);
    out().lNextMatchCount = total;
    *count_ = out().lNextCount;
    *set = poi_se_pred_WordTable();
    return total;
}

// Roads with their English names, and their crossings or house numbers.
struct EngRoads {
    Roads roads;
    EngText text(int32_t r) const
    {
        EngText t;
        const int32_t start = nameStart(roads, r);
        if (start >= 0) decodeEng(roads.names.data, start, roads.length(r), &t);
        return t;
    }
};

// The first word of a name.
uint64_t firstWord(const EngText &t)
{
    for (int32_t q = 0; q < t.n; ++q)
        if (t.source[q] != 0) return wordKey(q, t.source, t.n, 0, t.single);
    return 0;
}

}  // namespace

int32_t poi_se_GetPoiNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return poiScan(condition, count, set, false);
}

int32_t poi_se_GetPoiNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return poiScan(condition, count, set, true);
}

int32_t poi_se_GetRoadNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return roadScan(condition, count, set, false);
}

int32_t poi_se_GetRoadNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return roadScan(condition, count, set, true);
}

int32_t poi_se_GetCrNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return crossingScan(condition, count, set, false);
}

int32_t poi_se_GetCrNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return crossingScan(condition, count, set, true);
}

int32_t poi_se_GetHNNextCharSetByKey(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set)
{
    if (!ready(c, count_, set)) return 0;
    Key key;
    if (!prepareKey(c, false, &key)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    Roads roads;
    Children kids;
    if (!readRoads(c->lAdminCode, &roads) || !read(POIL_OBJ_HOUSENO, POIL_DATA_BASEFLAG, c->lAdminCode, &kids.counts))
        return 0;
    if (relation(key.text, key.n) == 0) return handOut(count_, set);
    if (!read(POIL_OBJ_HOUSENO, POIL_DATA_TEXTFLAG, c->lAdminCode, &kids.flags) ||
        !read(POIL_OBJ_HOUSENO, POIL_DATA_NAME, c->lAdminCode, &kids.records))
        return 0;
    startCounting(false);
    in().lPredKeyLength = 0;
    uint8_t *marks = g_pstPoiParams->pucPredictMarks;
    std::memset(marks, 0, POI_PREDICT_MARKS);
    const Marks seps = separatorMarks(false);
    const int32_t houses = kids.flags.bytes;
    int32_t total = 0, first = 0;
    int64_t textAt = 0;  // units into the house-number texts
    uint16_t text[POI_KEYWORD_UNITS], number[POI_KEYWORD_UNITS], joined[POI_KEYWORD_UNITS];
    for (int32_t r = 0; r < roads.count; ++r) {
        const int32_t n = kids.of(r);
        const int32_t from = first;
        first += n;
        if (n == 0) continue;
        if (first > houses) break;
        // The road's numbers follow each other from textAt on.
        const int64_t numbersAt = textAt;
        for (int32_t j = from; j < first; ++j) textAt += kids.flags.data[j];
        if (textAt > kids.records.units()) break;
        const int32_t L = roadText(roads, r, false, text);
        if (L == 0) continue;
        const Match m = matchText(text, L, key.units, key.k, false);
        const bool inRoad = m.value > 0;
        const bool whole = inRoad && completed(text, L, m, key.k, seps, true);
        if (inRoad) {
            total += n;
            if (!whole && m.last + 1 < L) count(false, text[m.last + 1], n);
            for (int32_t j = from; j < first && j < POI_PREDICT_MARKS; ++j) marks[j] |= kMatched;
            if (!whole) continue;
        }
        int64_t at = numbersAt;
        for (int32_t j = from; j < first; ++j) {
            const int32_t nl = decode(kids.records.data, at, kids.flags.data[j], false, number);
            at += kids.flags.data[j];
            if (whole) {
                // The road typed in full: each number's first character.
                if (nl > 0) count(false, number[0], 1);
                continue;
            }
            std::memcpy(joined, text, sizeof(uint16_t) * static_cast<size_t>(L));
            const int32_t J = std::min(kTextUnits, L + nl);
            std::memcpy(joined + L, number, sizeof(uint16_t) * static_cast<size_t>(J - L));
            const Match jm = matchText(joined, J, key.units, key.k, false);
            if (jm.value <= 0) continue;
            ++total;
            if (jm.last + 1 < J) count(false, joined[jm.last + 1], 1);
            if (j < POI_PREDICT_MARKS) marks[j] |= kMatched;
        }
    }
    finishCounting(false, total);
    cache(c, key.text, key.n);
    return handOut(count_, set);
}

uint64_t poi_se_GetEnMatchWordIdx(int32_t position, const uint16_t *words, int32_t count, int32_t trailing)
{
    return wordKey(position, words, count, trailing, nullptr);
}

int32_t poi_se_GetEngNextCharSet(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set)
{
    // Failures leave the outputs as they are: -1.
    if (c == nullptr || count_ == nullptr || set == nullptr || !poi_se_IsReady() || g_pstPoiOutParams == nullptr ||
        g_pstPoiInParams == nullptr)
        return POI_PRED_UNSUPPORTED;
    const int32_t n = unitsOf(c->pszKeyword, kTextUnits);
    EngKey key;
    if (n < 1 || !divide(c->pszKeyword, n, kPoiSeparators, &key)) return POI_PRED_UNSUPPORTED;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return POI_PRED_UNSUPPORTED;
    Block flags, names;
    if (!read(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, c->lAdminCode, &flags) ||
        !read(POIL_OBJ_POI, POIL_DATA_NAME, c->lAdminCode, &names))
        return POI_PRED_UNSUPPORTED;
    in().lPredKeyLength = 0;
    std::memset(g_pstPoiParams->pucPredictMarks, 0, POI_PREDICT_MARKS);
    int32_t next = POI_IDXINFO_BUCKETS;
    Words w;
    w.table = poi_se_pred_ClearWordHash(&next);
    if (w.table == nullptr) return POI_PRED_UNSUPPORTED;
    const int32_t county = g_pstPoiParams->lCountyNo;
    const int32_t trailing = trailingSpace();
    int64_t offset = 0;
    for (int32_t i = 0; i < flags.units() && !w.full(); ++i) {
        const uint16_t flag = u16At(flags.data, i);
        const int32_t length = flag & kNameLengthMask;
        const int64_t start = offset;
        offset += length;
        if (offset > names.units()) break;
        if (length == 0 || (county != 0 && (flag >> kCountyShift) != county)) continue;
        EngText t;
        decodeEng(names.data, start, length, &t);
        const int32_t p = fromStart(key, t);
        if (p >= 0) w.add(wordKey(p, t.source, t.n, trailing, t.single));
    }
    if (w.inserted == 0) return 0;
    std::memset(poi_se_pred_WordTable(), 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    return gather(w, count_, set);
}

int32_t poi_se_GetRoadEngNextCharSet(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set)
{
    if (!ready(c, count_, set) || !english()) return 0;
    const int32_t n = unitsOf(c->pszKeyword, kTextUnits);
    Words w;
    EngKey key;
    if (n < 1 || !startWords(&w) || !divide(c->pszKeyword, n, kRoadSeparators, &key)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    EngRoads er;
    if (!readRoads(c->lAdminCode, &er.roads)) return 0;
    const int32_t trailing = trailingSpace();
    for (int32_t r = 0; r < er.roads.count && !w.full(); ++r) {
        const EngText t = er.text(r);
        const int32_t p = fromStart(key, t);
        if (p >= 0) w.add(wordKey(p, t.source, t.n, trailing, t.single));
    }
    if (w.inserted == 0) return 0;
    return gather(w, count_, set);
}

int32_t poi_se_GetCrEngNextCharSet(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set)
{
    if (!ready(c, count_, set) || !english()) return 0;
    const int32_t n = unitsOf(c->pszKeyword, POI_KEYWORD_UNITS);
    Words w;
    if (n < 1 || n >= POI_KEYWORD_UNITS || !startWords(&w)) return 0;
    const GCHAR *kw = c->pszKeyword;
    int32_t h = -1;
    for (int32_t i = 0; i < n && h < 0; ++i)
        if (kw[i] == kHyphen) h = i;
    // The road part and the crossing part of "road-crossing".
    enum class Form { Road, Inside, Last } form = Form::Road;
    int32_t roadFrom = 0, roadTo = n;
    EngKey roadKey, crossKey;
    if (h == n - 1 && n > 1) {
        form = Form::Last;
        roadTo = h;
        g_pstPoiInParams->lTrailingSpace = 1;
    } else if (h == 0) {
        // "-name": the name is typed for the road whose crossings are wanted.
        roadFrom = 1;
    } else if (h > 0) {
        form = Form::Inside;
        roadTo = h;
        if (!divide(kw + h + 1, n - h - 1, kRoadSeparators, &crossKey)) form = Form::Last;
    }
    while (roadTo > roadFrom && kw[roadTo - 1] == kSpace) --roadTo;
    if (!divide(kw + roadFrom, roadTo - roadFrom, kRoadSeparators, &roadKey)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    EngRoads er;
    Children kids;
    if (!readRoads(c->lAdminCode, &er.roads) || !read(POIL_OBJ_CROSSING, POIL_DATA_BASEFLAG, c->lAdminCode, &kids.counts) ||
        !read(POIL_OBJ_CROSSING, POIL_DATA_BASEINFO, c->lAdminCode, &kids.records))
        return 0;
    const int32_t crossings = kids.records.bytes / kCrossingRecord;
    const int32_t trailing = trailingSpace();
    int32_t first = 0;
    for (int32_t r = 0; r < er.roads.count && !w.full(); ++r) {
        const int32_t m = kids.of(r);
        const int32_t from = first;
        first += m;
        if (m == 0) continue;
        if (first > crossings) break;
        const EngText t = er.text(r);
        const int32_t p = fromStart(roadKey, t);
        if (p < 0) continue;
        if (form == Form::Road) {
            w.add(wordKey(p, t.source, t.n, trailing, t.single));
            continue;
        }
        for (int32_t j = from; j < first && !w.full(); ++j) {
            const int32_t o = i32At(kids.records.data + int64_t{kCrossingRecord} * j) - 1;
            const EngText ot = er.text(o);
            if (form == Form::Last) {
                w.add(firstWord(ot));
                continue;
            }
            const int32_t q = fromStart(crossKey, ot);
            if (q >= 0) w.add(wordKey(q, ot.source, ot.n, trailing, ot.single));
        }
    }
    return gather(w, count_, set);
}

int32_t poi_se_GetHouseNoEngNextCharSet(const tagVMSEARCHCONDITION *c, int32_t *count_, void **set)
{
    if (!ready(c, count_, set) || !english()) return 0;
    const int32_t n = unitsOf(c->pszKeyword, kTextUnits);
    Words w;
    if (n < 1 || !startWords(&w)) return 0;
    const GCHAR *kw = c->pszKeyword;
    int32_t numberEnd = 0;
    while (numberEnd < n && ((kw[numberEnd] >= u'0' && kw[numberEnd] <= u'9') || kw[numberEnd] == u':' ||
                             kw[numberEnd] == kHyphen))
        ++numberEnd;
    int32_t roadFrom = numberEnd;
    while (roadFrom < n && kw[roadFrom] == kSpace) ++roadFrom;
    EngKey roadKey, fullKey;
    const bool roadPart = divide(kw + roadFrom, n - roadFrom, kRoadSeparators, &roadKey);
    const bool numberPart = numberEnd > 0;
    if (!divide(kw, n, kRoadSeparators, &fullKey)) return 0;
    if (poi_se_SetSearchAdarea(c, 1) != POI_SE_OK) return 0;
    EngRoads er;
    Children kids;
    if (!readRoads(c->lAdminCode, &er.roads) || !read(POIL_OBJ_HOUSENO, POIL_DATA_TEXTFLAG, c->lAdminCode, &kids.flags) ||
        !read(POIL_OBJ_HOUSENO, POIL_DATA_NAME, c->lAdminCode, &kids.records) ||
        !read(POIL_OBJ_HOUSENO, POIL_DATA_BASEFLAG, c->lAdminCode, &kids.counts))
        return 0;
    const int32_t houses = kids.flags.bytes;
    const int32_t trailing = trailingSpace();
    int32_t first = 0;
    int64_t textAt = 0;
    for (int32_t r = 0; r < er.roads.count && !w.full(); ++r) {
        const int32_t m = kids.of(r);
        const int32_t from = first;
        first += m;
        if (m == 0) continue;
        if (first > houses) break;
        const int64_t roadTextAt = textAt;
        for (int32_t j = from; j < first; ++j) textAt += kids.flags.data[j];
        if (textAt > kids.records.units()) break;
        const EngText t = er.text(r);
        if (roadPart) {
            const int32_t p = fromStart(roadKey, t);
            if (p < 0) continue;
            if (!numberPart) {
                w.add(wordKey(p, t.source, t.n, trailing, t.single));
                continue;
            }
        }
        int64_t at = roadTextAt;
        for (int32_t j = from; j < first && !w.full(); ++j) {
            EngText joined;
            decodeEng(kids.records.data, at, kids.flags.data[j], &joined);
            at += kids.flags.data[j];
            if (joined.n < kTextUnits) {
                joined.text[joined.n] = kSpace;
                joined.source[joined.n] = 0;
                joined.single[joined.n] = false;
                ++joined.n;
            }
            appendEng(&joined, t);
            const int32_t q = fromStart(fullKey, joined);
            if (q >= 0) w.add(wordKey(q, joined.source, joined.n, trailing, joined.single));
        }
    }
    return gather(w, count_, set);
}

int32_t poi_se_GetAdareaEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count_, void **set)
{
    if (!ready(condition, count_, set) || !english()) return 0;
    if (unitsOf(condition->pszKeyword, POI_KEYWORD_UNITS) < 1) return 0;
    in().lPredKeyLength = 0;
    tagVMSEARCHCONDITION c = *condition;
    GCHAR keyword[POI_KEYWORD_UNITS] = {};
    if (poi_se_CheckCondition(&c, keyword, POI_KEYWORD_UNITS, nullptr, 0) < 1) return 0;
    EngKey key;
    if (!divide(keyword, unitsOf(keyword, kTextUnits), kRoadSeparators, &key)) return 0;
    tagPOINEXTWORD *table = poi_se_pred_WordTable();
    std::memset(table, 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    const int32_t trailing = trailingSpace();
    int32_t taken = 0;
    auto take = [&](const tagPOILADAREAOUT &a) {
        if (taken >= kMaxAdareaWords) return;
        GCHAR name[POI_KEYWORD_UNITS] = {};
        const int32_t L = unitsOf(a.szName, std::min<int32_t>(POIL_OUT_NAME_UNITS, kTextUnits));
        std::memcpy(name, a.szName, sizeof(GCHAR) * static_cast<size_t>(L));
        poi_parser_MakeLower(name, L);
        const int32_t p = poi_parser_CheckMatchFromStart(key.words, key.ends, key.count, name, L);
        if (p < 0) return;
        int32_t from = 0, to = 0;
        if (trailing != 0) {
            from = p + 1;
            while (from < L && name[from] != kSpace) ++from;
            while (from < L && name[from] == kSpace) ++from;
        } else {
            for (int32_t q = p; q >= 0; --q)
                if (name[q] == kSpace) {
                    from = q + 1;
                    break;
                }
        }
        to = from;
        while (to < L && name[to] != kSpace) ++to;
        if (to <= from) return;
        // The word as the name shows it.
        GCHAR word[POI_PRED_WORD_UNITS + 1] = {};
        const int32_t m = std::min(to - from, POI_PRED_WORD_UNITS);
        std::memcpy(word, a.szName + from, sizeof(GCHAR) * static_cast<size_t>(m));
        for (int32_t i = 0; i < taken; ++i)
            if (std::memcmp(table[i].szWord, word, sizeof word) == 0) return;
        std::memcpy(table[taken].szWord, word, sizeof word);
        table[taken++].lCount = 1;
    };
    for (const tagPOILADAREAOUT &p : poi_se_LibraryProvinces()) {
        take(p);
        // Municipalities and special regions: their children are districts.
        if (poi_se_IsMunicipality(p.lAdCode) != 0) continue;
        for (const tagPOILADAREAOUT &city : poi_se_LibraryChildren(p)) take(city);
    }
    out().lNextCount = taken;
    out().lNextMatchCount = taken;
    *count_ = taken;
    *set = table;
    return taken;
}
