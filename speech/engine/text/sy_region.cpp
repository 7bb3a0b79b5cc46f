// Chinese / English region classification of the preprocessor's window,
// used under the automatic language only (sy_prep.cpp calls it after each
// fill and when the language parameter turns automatic).
//
// First a whole-window vote: any Chinese token makes the window Chinese,
// and from then on every vote of the run; otherwise the window is English
// when three times its English words reach twice its counted tokens. An
// English window marks every token English. A Chinese window is cut into
// stretches that end at a sentence mark, a Chinese token or a language tag,
// and each stretch is voted on by itself.
//
// Stretches are classified as far as they are known: the stretch still open
// at the window's end is classified now and again after the next fill
// (stretchStart keeps its first slot), unless the input has ended.
#include <cstdint>

#include "speech/engine/text/sy_prep_private.h"

namespace {

// Type-6 codes that are no Chinese characters: the ideographic space and
// the dash A8 43, which the mapper's byte classes put among the syllable
// codes.
constexpr uint8_t kSpace[2] = {0xA1, 0xA1};
constexpr uint8_t kDash[2] = {0xA8, 0x43};
// The opening bracket of a tag and the letter of the language tag ［g…］.
constexpr uint8_t kTagOpen[2] = {0xA3, 0xDB};
constexpr uint8_t kLanguageTag = 'g';

// Counts of a vote: tokens that count, English words and their letters.
struct Counts {
    uint32_t counted = 0;
    uint32_t words = 0;
    uint32_t letters = 0;
};

bool twoBytes(const syTokenView &v, uint32_t i, const uint8_t code[2])
{
    const uint8_t *t = v.text + v.offsets[i];
    return v.lengths[i] == 2 && t[0] == code[0] && t[1] == code[1];
}

bool isChinese(const syTokenView &v, uint32_t i)
{
    return v.types[i] == SY_TOKEN_CHINESE || v.types[i] == SY_TOKEN_PINYIN;
}

// A Chinese token that ends a stretch (not one of the two symbol-like codes).
bool endsAsChinese(const syTokenView &v, uint32_t i)
{
    return isChinese(v, i) && !twoBytes(v, i, kSpace) && !twoBytes(v, i, kDash);
}

bool isLanguageTag(const syTokenView &v, uint32_t i)
{
    const uint8_t *t = v.text + v.offsets[i];
    return v.types[i] == SY_TOKEN_TAG && v.lengths[i] >= 3 && t[0] == kTagOpen[0] && t[1] == kTagOpen[1] &&
           t[2] == kLanguageTag;
}

uint32_t lettersOf(const syTokenView &v, uint32_t from, uint32_t n)
{
    uint32_t letters = 0;
    for (uint32_t i = from; i < from + n; ++i) {
        if (v.types[i] != SY_TOKEN_LETTERS && v.types[i] != SY_TOKEN_PINYIN_INPUT)
            continue;
        const uint8_t *t = v.text + v.offsets[i];
        for (uint32_t k = 0; k < v.lengths[i]; ++k)
            letters += (t[k] >= 'A' && t[k] <= 'Z') || (t[k] >= 'a' && t[k] <= 'z') ? 1u : 0u;
    }
    return letters;
}

// Counts the form at view position pos into c and returns the tokens it
// spans: markup, symbols and the end token count for nothing, nor do web
// and e-mail addresses; an abbreviation counts as one token (an English
// word unless it is an acronym); a letter token is an English word.
uint32_t countForm(const syTokenView &v, uint32_t pos, Counts *c)
{
    const uint8_t type = v.types[pos];
    if (type == SY_TOKEN_NONE || type == SY_TOKEN_TAG || type == SY_TOKEN_SYMBOL)
        return 1;
    uint32_t n = emailLength(&v, pos);
    if (n == 0)
        n = urlLength(&v, pos);
    if (n != 0)
        return n;
    n = abbreviationLength(&v, pos);
    if (n != 0) {
        ++c->counted;
        if (isAcronym(&v, pos) == 0) {
            ++c->words;
            c->letters += lettersOf(v, pos, n);
        }
        return n;
    }
    ++c->counted;
    if (type == SY_TOKEN_LETTERS || type == SY_TOKEN_PINYIN_INPUT) {
        ++c->words;
        c->letters += lettersOf(v, pos, 1);
    }
    return 1;
}

// The vote over a whole window: English words, and three of them for every
// two counted tokens.
bool windowEnglish(const Counts &c)
{
    return c.words >= 1 && 3 * c.words >= 2 * c.counted;
}

// A stretch's region; one without English words takes previous.
uint8_t stretchRegion(const Counts &c, uint8_t previous)
{
    if (c.words == 0)
        return previous;
    const bool longWords = c.letters >= 2 * c.words;
    const bool enough = c.words >= 3 || 3 * c.words >= 2 * c.counted;
    return longWords && enough ? kSyRegionEnglish : kSyRegionChinese;
}

void mark(SyPrep *p, uint32_t fromSlot, uint32_t toSlot, uint8_t region)
{
    for (uint32_t s = fromSlot; s < toSlot; ++s)
        p->regions[s] = region;
}

}  // namespace

void syPrep_ResetRegions(SyPrep *p)
{
    p->stretchStart = 0;
    p->sawChinese = 0;
    p->verdict = kSyRegionNone;
}

void syPrep_Classify(SyPrep *p)
{
    if (p->count == 0)
        return;
    const syTokenView v = syPrep_View(p);
    const uint32_t base = p->windowStart;  // slot of view position 0

    // The stretch still open: from stretchStart (never before the window).
    uint32_t first = p->stretchStart > base ? p->stretchStart - base : 0;
    if (first > v.count)
        first = v.count;
    // The previous stretch's region: the slot before, or Chinese.
    const uint32_t firstSlot = base + first;
    uint8_t previous = firstSlot > 0 && p->regions[firstSlot - 1] != kSyRegionNone ? p->regions[firstSlot - 1]
                                                                                   : kSyRegionChinese;

    // Whole-window vote.
    bool chinese = p->sawChinese != 0;
    for (uint32_t i = 0; i < v.count && !chinese; ++i)
        chinese = isChinese(v, i);
    if (chinese)
        p->sawChinese = 1;
    if (!chinese) {
        Counts all;
        for (uint32_t i = 0; i < v.count;)
            i += countForm(v, i, &all);
        chinese = !windowEnglish(all);
    }
    p->verdict = chinese ? kSyRegionChinese : kSyRegionEnglish;

    // Stretches from the open one on. Groups are taken whole, so the full
    // stops inside an address or an abbreviation end no stretch.
    uint32_t begin = first;  // the current stretch's first position
    Counts c;
    uint32_t i = first;
    while (i < v.count) {
        uint32_t span = 0;
        if (endsAsChinese(v, i)) {
            if (i > begin) {
                previous = stretchRegion(c, previous);
                mark(p, base + begin, base + i, previous);
            }
            p->regions[base + i] = kSyRegionChinese;
            previous = kSyRegionChinese;
            begin = ++i;
            c = Counts{};
            continue;
        }
        if (syMarkClass(&v, i, &span) == SY_MARK_SENTENCE || isLanguageTag(v, i)) {
            i += span != 0 ? span : 1;
            previous = stretchRegion(c, previous);
            mark(p, base + begin, base + i, previous);
            begin = i;
            c = Counts{};
            continue;
        }
        i += countForm(v, i, &c);
    }
    if (i > v.count)
        i = v.count;
    if (begin < i)
        mark(p, base + begin, base + i, stretchRegion(c, previous));

    if (!chinese)
        mark(p, base, base + v.count, kSyRegionEnglish);
    // The open stretch is classified again after the next fill.
    p->stretchStart = static_cast<uint8_t>(p->endOfInput != 0 ? base + v.count : base + begin);
}
