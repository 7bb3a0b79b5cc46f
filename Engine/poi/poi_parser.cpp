// The POI kernel's text routines (see poi_parser.h): keyword classes and
// normalisation, word division, and the keyword matchers whose scores order
// the search results and whose masks drive the highlight.
#include "Engine/poi/poi_parser.h"

#include "Engine/poi/poi_matchpos.h"

namespace {

constexpr GCHAR kSpace = 0x0020;
constexpr GCHAR kIdeographicSpace = 0x3000;
// The full-width forms U+FF01..U+FF5E lie this far above ASCII 0x21..0x7E.
constexpr GCHAR kFullWidthFirst = 0xFF01;
constexpr GCHAR kFullWidthLast = 0xFF5E;
constexpr GCHAR kFullWidthOffset = 0xFEE0;
constexpr GCHAR kFullWidthHyphen = 0xFF0D;
constexpr GCHAR kFullWidthBar = 0xFF5C;

bool asciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The units a pinyin-initial keyword may hold: ASCII letters and digits,
// space, '-', '|', and their full-width forms.
bool alnumUnit(GCHAR c)
{
    if (asciiLetter(c) || asciiDigit(c)) return true;
    switch (c) {
    case kSpace: case '-': case '|': case kIdeographicSpace: case kFullWidthHyphen: case kFullWidthBar:
        return true;
    default:
        break;
    }
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// Full-width punctuation other than the alphanumeric forms, and every other
// unit below 256.
bool symbolUnit(GCHAR c)
{
    if (alnumUnit(c)) return false;
    if (c < 256) return true;
    return (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF5E);
}

GCHAR toHalfWidth(GCHAR c)
{
    if (c == kIdeographicSpace) return kSpace;
    if (c >= kFullWidthFirst && c <= kFullWidthLast) return static_cast<GCHAR>(c - kFullWidthOffset);
    return c;
}

GCHAR toFullWidth(GCHAR c)
{
    if (c == kSpace) return kIdeographicSpace;
    if (c >= 0x21 && c <= 0x7E) return static_cast<GCHAR>(c + kFullWidthOffset);
    return c;
}

// Copies at most n units (stopping at a terminator, at most size - 1) through
// the unit map, terminates, and counts the units the map changed.
template <typename Map>
int32_t copyMapped(const GCHAR *source, int32_t n, GCHAR *target, int32_t size, int32_t *length, Map map)
{
    if (length != nullptr) *length = 0;
    if (target == nullptr || size <= 0) return 0;
    int32_t copied = 0;
    int32_t changed = 0;
    if (source != nullptr) {
        while (copied < n && copied < size - 1 && source[copied] != 0) {
            const GCHAR c = map(source[copied]);
            if (c != source[copied]) ++changed;
            target[copied++] = c;
        }
    }
    target[copied] = 0;
    if (length != nullptr) *length = copied;
    return changed;
}

bool inSet(GCHAR c, const GCHAR *set)
{
    if (set == nullptr) return false;
    for (; *set != 0; ++set) {
        if (*set == c) return true;
    }
    return false;
}

bool separatorUnit(GCHAR c) { return c == kSpace || c == '(' || c == ')'; }

// Keeps the units of text the predicate accepts, as their low byte.
template <typename Keep>
int32_t keepLowBytes(const GCHAR *text, int32_t n, char *target, int32_t size, Keep keep)
{
    if (target == nullptr || size <= 0) return 0;
    int32_t written = 0;
    for (int32_t i = 0; text != nullptr && i < n && written < size - 1; ++i) {
        const auto low = static_cast<uint8_t>(text[i] & 0xFF);
        if (keep(low)) target[written++] = static_cast<char>(low);
    }
    target[written] = 0;
    return written;
}

bool sameUnits(const GCHAR *a, const GCHAR *b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The bit of text position p in a position mask; positions from 64 on are
// not recorded.
uint64_t positionBit(int32_t p) { return p >= 0 && p < POI_MATCH_MASK_BITS ? uint64_t{1} << p : 0; }

// A mask of a text that starts at position offset of the whole text.
uint64_t shiftMask(uint64_t mask, int32_t offset)
{
    return offset >= POI_MATCH_MASK_BITS ? 0 : mask << offset;
}

// The keyword matcher's common walk. keepHits: an unbroken run keeps the hit
// positions instead of the table's run.
struct MatchOut {
    uint64_t mask = 0;
    int32_t last = -1;
    int32_t matched = 0;
    int32_t score = 0;
};

MatchOut matchKeyword(const GCHAR *text, int32_t L, const GCHAR *keyword, int32_t k, bool keepHits)
{
    MatchOut out;
    if (text == nullptr || keyword == nullptr || k <= 0 || L <= 0) return out;
    int32_t from = 0;
    for (int32_t i = 0; i < k; ++i) {
        int32_t hit = -1;
        for (int32_t p = from; p < L; ++p) {
            if (text[p] == keyword[i]) {
                hit = p;
                break;
            }
        }
        if (hit < 0) break;
        out.mask |= positionBit(hit);
        ++out.matched;
        out.last = hit;
        from = hit + 1;
    }
    if (out.matched < k) {
        out.score = 0;
        return out;
    }
    // k hits at rising positions end at last, so the k units up to it lie in
    // the text.
    const int32_t start = out.last - k + 1;
    if (sameUnits(text + start, keyword, k)) {
        if (!keepHits) out.mask = poi_se_MatchPosMask(start, k);
        out.score = POI_MATCH_CONTIGUOUS - L;
    } else {
        out.score = POI_MATCH_SCATTERED - L;
    }
    return out;
}

void setOutputs(const MatchOut &m, uint64_t *mask, int32_t *last, int32_t *matched)
{
    if (mask != nullptr) *mask = m.mask;
    if (last != nullptr) *last = m.last;
    if (matched != nullptr) *matched = m.matched;
}

}  // namespace

// ---- Normalisation --------------------------------------------------------------------

int32_t poi_parser_Dbc2Sbc(const GCHAR *source, int32_t n, GCHAR *target, int32_t size, int32_t *length)
{
    return copyMapped(source, n, target, size, length, toHalfWidth);
}

int32_t poi_parser_Sbc2Dbc(const GCHAR *source, int32_t n, GCHAR *target, int32_t size, int32_t *length)
{
    return copyMapped(source, n, target, size, length, toFullWidth);
}

int32_t poi_parser_CheckKeWord(int32_t language, const GCHAR *source, GCHAR *target, int32_t size)
{
    if (source == nullptr || target == nullptr || size <= 0) return POI_KEY_CHARACTER;
    int32_t length = 0;
    poi_parser_Dbc2Sbc(source, size, target, size, &length);
    // English keywords are always words of characters.
    if (language == 1 || length == 0) return POI_KEY_CHARACTER;
    for (int32_t i = 0; i < length; ++i) {
        if (!alnumUnit(target[i])) return POI_KEY_CHARACTER;
    }
    if (length == 1 && target[0] == '-') return POI_KEY_CHARACTER;
    return POI_KEY_ALPHABETIC;
}

int32_t poi_parser_CheckCharacter(const GCHAR *text, int32_t n, int32_t *other, int32_t *alnum, int32_t *symbol)
{
    int32_t o = 0, a = 0, s = 0;
    if (text == nullptr || n < 0) n = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (alnumUnit(text[i])) {
            a = 1;
        } else if (symbolUnit(text[i])) {
            s = 1;
        } else {
            o = 1;
        }
    }
    if (other != nullptr) *other = o;
    if (alnum != nullptr) *alnum = a;
    if (symbol != nullptr) *symbol = s;
    return n;
}

void poi_parser_MakeLower(GCHAR *text, int32_t n)
{
    for (int32_t i = 0; text != nullptr && i < n; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<GCHAR>(text[i] + ('a' - 'A'));
    }
}

void poi_parser_MakeUpper(GCHAR *text, int32_t n)
{
    for (int32_t i = 0; text != nullptr && i < n; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<GCHAR>(text[i] - ('a' - 'A'));
    }
}

void poi_parser_TrimLeft(GCHAR *text)
{
    if (text == nullptr) return;
    int32_t skip = 0;
    while (text[skip] == kSpace) ++skip;
    if (skip == 0) return;
    int32_t i = 0;
    do {
        text[i] = text[i + skip];
    } while (text[i++] != 0);
}

void poi_parser_TrimRight(GCHAR *text)
{
    if (text == nullptr) return;
    int32_t n = 0;
    while (text[n] != 0) ++n;
    while (n > 0 && text[n - 1] == kSpace) text[--n] = 0;
}

void poi_parser_FilterSpaceSbc(GCHAR *text)
{
    if (text == nullptr) return;
    int32_t to = 0;
    for (int32_t from = 0; text[from] != 0; ++from) {
        if (text[from] != kSpace) text[to++] = text[from];
    }
    text[to] = 0;
}

int32_t poi_parser_ConDigital2FstPy(GCHAR *text, int32_t n)
{
    // The initials of ling, yi, er, san, si, wu, liu, qi, ba, jiu.
    static constexpr char kInitials[] = "LYESSWLQBJ";
    if (text == nullptr || n < 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
        if (asciiDigit(text[i])) text[i] = static_cast<GCHAR>(kInitials[text[i] - '0']);
    }
    return n;
}

int32_t poi_parser_GetAscii(const void *bytes, int32_t n, char *target, int32_t size)
{
    if (target == nullptr || size <= 0) return 0;
    const auto *b = static_cast<const uint8_t *>(bytes);
    int32_t written = 0;
    for (int32_t i = 0; b != nullptr && i < n && written < size - 1; ++i) {
        if (b[i] != 0) target[written++] = static_cast<char>(b[i]);
    }
    target[written] = 0;
    return written;
}

int32_t poi_parser_GetLetters(const GCHAR *text, int32_t n, char *target, int32_t size)
{
    return keepLowBytes(text, n, target, size, [](uint8_t c) { return asciiLetter(c); });
}

int32_t poi_parser_GetDigital(const GCHAR *text, int32_t n, char *target, int32_t size)
{
    return keepLowBytes(text, n, target, size, [](uint8_t c) { return asciiDigit(c); });
}

GCHAR *poi_parser_StrTok(GCHAR *text, const GCHAR *delimiters, GCHAR **state)
{
    if (state == nullptr) return nullptr;
    GCHAR *p = text != nullptr ? text : *state;
    if (p == nullptr) return nullptr;
    while (*p != 0 && inSet(*p, delimiters)) ++p;
    if (*p == 0) {
        *state = p;
        return nullptr;
    }
    GCHAR *token = p;
    while (*p != 0 && !inSet(*p, delimiters)) ++p;
    if (*p != 0) *p++ = 0;
    *state = p;
    return token;
}

int32_t poi_parser_DivideWord(const GCHAR *text, int32_t n, const GCHAR *separators, GCHAR *buffer, int32_t size,
                              uint8_t *ends, int32_t *count)
{
    if (count != nullptr) *count = 0;
    if (buffer == nullptr || size <= 0 || ends == nullptr || count == nullptr) return 0;
    buffer[0] = 0;
    if (text == nullptr || n < 0) return 0;
    int32_t written = 0;
    int32_t words = 0;
    bool trailingSeparator = false;
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const bool atEnd = i == n;
        if (!atEnd && !inSet(text[i], separators)) continue;
        int32_t length = i - start;
        const int32_t wordStart = start;
        start = i + 1;
        if (length == 0) continue;
        if (length > POI_KEYWORD_UNITS) length = POI_KEYWORD_UNITS;
        // The word, its separator and the terminator must fit.
        if (written + length + 2 > size) {
            length = size - written - 2;
            if (length < 1) break;
        }
        if (words >= POI_KEYWORD_UNITS || written + length > 255) break;
        for (int32_t j = 0; j < length; ++j) buffer[written++] = text[wordStart + j];
        ends[words++] = static_cast<uint8_t>(written);
        trailingSeparator = !atEnd;
        if (!atEnd) buffer[written++] = text[i];
    }
    // The last word keeps no separator after it.
    if (trailingSeparator) --written;
    buffer[written] = 0;
    *count = words;
    return written;
}

// ---- Comparison and matching -------------------------------------------------------------

int32_t poi_parser_Compare(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n)
{
    if (a == nullptr || b == nullptr || n <= 0 || m < 0) return 3;
    if (m == n) return sameUnits(a, b, n) ? 0 : 3;
    if (m == n + 1) return sameUnits(a, b, n) ? 1 : 3;
    if (m == n - 1) return sameUnits(a, b, m) ? 2 : 3;
    return 3;
}

int32_t poi_parser_CompareW(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n)
{
    if (m <= 0) return 3;
    return poi_parser_Compare(a, m, b, n);
}

int32_t poi_parser_WordMatchFromStart(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n)
{
    if (a == nullptr || b == nullptr || m < 1 || n < m) return 0;
    return sameUnits(a, b, m) ? 1 : 0;
}

int32_t poi_parser_CheckMatchFromStart(const GCHAR *keyword, const uint8_t *ends, int32_t words, const GCHAR *text,
                                       int32_t n)
{
    if (keyword == nullptr || ends == nullptr || text == nullptr || words <= 0) return -1;
    int32_t at = 0;    // keyword position
    int32_t done = 0;  // complete words
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == keyword[at]) {
            ++at;
            if (at == ends[done]) {
                if (++done == words) return i;
            }
            continue;
        }
        // Skip to the text's next word; the keyword starts its current word
        // again (after the separator that follows the last complete word).
        while (i < n && text[i] != kSpace) ++i;
        at = done == 0 ? 0 : ends[done - 1] + 1;
    }
    return -1;
}

int32_t poi_parser_KeywordMatch(const GCHAR *text, int32_t L, const GCHAR *keyword, int32_t k, uint64_t *mask,
                                int32_t *last, int32_t *matched)
{
    const MatchOut m = matchKeyword(text, L, keyword, k, false);
    setOutputs(m, mask, last, matched);
    return m.score;
}

int32_t poi_parser_KeywordMatchW(const GCHAR *text, int32_t L, const GCHAR *keyword, int32_t k, uint64_t *mask,
                                 int32_t *last, int32_t *matched)
{
    const MatchOut m = matchKeyword(text, L, keyword, k, true);
    setOutputs(m, mask, last, matched);
    return m.score;
}

int32_t poi_parser_KeywordMatchWord(const GCHAR *text, int32_t L, const GCHAR *words, const uint8_t *ends,
                                    int32_t count, uint64_t *mask, int32_t *last, int32_t *matched)
{
    MatchOut out;
    if (text == nullptr || words == nullptr || ends == nullptr || count <= 0 || L <= 0) {
        setOutputs(out, mask, last, matched);
        return 0;
    }
    bool adjacent = true;
    int32_t rest = 0;       // start of the text after the previous word's run
    int32_t total = 0;      // matched units so far
    int32_t wordFrom = 0;   // start of the word in the word buffer
    int32_t score = 0;
    for (int32_t w = 0; w < count; ++w) {
        const int32_t wordLength = ends[w] - wordFrom;
        const GCHAR *word = words + wordFrom;
        wordFrom = ends[w] + 1;
        const int32_t restLength = L - rest;
        if (restLength <= 0 || wordLength <= 0) {
            score = 0;
            break;
        }
        MatchOut m = matchKeyword(text + rest, restLength, word, wordLength, false);
        int32_t runStart = rest;  // where the word's match lies in the text
        if (m.score < POI_MATCH_CONTIGUOUS - restLength) {
            // Found scattered, or not at all: look again from the last hit on,
            // for a run after the letters that happened to match first.
            const int32_t after = restLength - (m.last + 1);
            if (after <= wordLength) {
                score = 0;
                break;
            }
            const int32_t from = m.last < 0 ? 0 : m.last;
            MatchOut again = matchKeyword(text + rest + from, restLength - from, word, wordLength, false);
            if (again.score < POI_MATCH_CONTIGUOUS - (restLength - from)) {
                score = 0;
                break;
            }
            m = again;
            runStart = rest + from;
        }
        out.mask |= shiftMask(m.mask, runStart);
        const int32_t begin = runStart + m.last - wordLength + 1;
        // A word's run follows the previous one directly or after one
        // separator of the text.
        if (w > 0) {
            const int32_t gap = begin - rest;
            if (gap > 1 || (gap == 1 && !separatorUnit(text[rest]))) adjacent = false;
        }
        rest = runStart + m.last + 1;
        out.last = rest - 1;
        total += wordLength;
        if (w + 1 < count) {
            for (int32_t p = rest; p < L; ++p) {
                if (separatorUnit(text[p])) {
                    ++total;
                    break;
                }
            }
        }
        score = adjacent ? POI_MATCH_CONTIGUOUS - L : POI_MATCH_SCATTERED - L;
    }
    out.matched = total;
    if (score <= 0) out.last = -1;
    setOutputs(out, mask, last, matched);
    return score;
}
