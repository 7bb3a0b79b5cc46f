/* English letter-to-sound and stress prediction (sy_en_lts.h).
 *
 * Conversion walks the word letter by letter: a letter with a single list
 * entry writes it; any other letter asks its tree, with the letters around it
 * and the phones written so far as features, which entry of its list to
 * write. The "no phone" entries are then dropped. A word that comes out empty
 * is tried again with repeated letters collapsed, or else read entry by entry
 * from the first real phone of each letter's list, so that a word always
 * gets a pronunciation when its letters have one.
 *
 * Stress prediction classifies each syllable of a word of two or more
 * syllables from its vowel, the phones around it, the word's edges and sizes
 * and the two classes given before it. */
#include "speech/engine/english/sy_en_lts.h"

#include "speech/engine/chinese/sy_cn_private.h"

namespace {

// Longest word the collapse fall-back converts again.
constexpr uint32_t kCollapsedMax = 16;

constexpr uint32_t countWords()
{
    uint32_t at = 0;
    for (uint32_t k = 0; k < SY_EN_LTS_LETTERS; k++)
        at += 1u + syEnLts_Phones[at];
    return at;
}
static_assert(countWords() == SY_EN_LTS_PHONES_WORDS, "the phone lists fill the table exactly");


void clearTree(syTree *tree)
{
    tree->item = nullptr;
    tree->confident = 0;
    tree->root = 0;
    tree->featureCount = 0;
}

// Letter code 0..25 of a byte, SY_EN_LTS_OUTSIDE for anything else.
uint32_t letterCode(char c)
{
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z')
        return b - 'a';
    if (b >= 'A' && b <= 'Z')
        return b - 'A';
    return SY_EN_LTS_OUTSIDE;
}

uint32_t letterAt(const char *letters, uint32_t count, int64_t j)
{
    if (j < 0 || j >= static_cast<int64_t>(count))
        return SY_EN_LTS_OUTSIDE;
    return letterCode(letters[j]);
}

// Appends an entry's phones (the second only when set).
uint32_t writeEntry(uint8_t *out, uint32_t i, uint16_t entry)
{
    out[i++] = static_cast<uint8_t>(entry & 0xFFu);
    if ((entry >> 8) != 0)
        out[i++] = static_cast<uint8_t>(entry >> 8);
    return i;
}

// One pass of the trees over the word, 48s dropped afterwards. Returns the
// phone count; false in *ok after a failed classification.
uint32_t convertOnce(syEnv *env, syEnLts *module, uint8_t *out, const char *letters, uint32_t count, bool *ok)
{
    *ok = true;
    uint32_t i = 0;
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t code = letterCode(letters[j]);
        if (code >= SY_EN_LTS_LETTERS)
            continue;
        syEnLtsLetter *letter = &module->letters[code];
        const uint16_t *list = letter->phones;
        const uint32_t entries = list[0];
        uint32_t o = 0;
        if (entries > 1) {
            uint8_t f[SY_EN_LTS_FEATURES];
            for (uint32_t k = 0; k < 4; k++) {
                f[k] = static_cast<uint8_t>(letterAt(letters, count, static_cast<int64_t>(j) - 4 + k));
                f[4 + k] = static_cast<uint8_t>(letterAt(letters, count, static_cast<int64_t>(j) + 1 + k));
            }
            for (uint32_t back = 3; back >= 1; back--)
                f[11 - back] = (j >= back && i >= back) ? out[i - back] : 0;
            f[11] = 0;
            for (uint32_t k = i; k > 0; k--) {
                if (out[k - 1] != SY_EN_NO_PHONE) {
                    f[11] = out[k - 1];
                    break;
                }
            }
            uint8_t confidence = 0;
            o = syTree_Classify(env, &letter->tree, f, &confidence);
            if (!syEnv_Ok(env)) {
                *ok = false;
                return 0;
            }
            if (o >= entries) {
                syEnv_Fail(env);
                *ok = false;
                return 0;
            }
        }
        i = writeEntry(out, i, list[1 + o]);
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k < i; k++)
        if (out[k] != SY_EN_NO_PHONE)
            out[n++] = out[k];
    return n;
}

// Each letter's first entry that is not "no phone".
uint32_t firstEntries(uint8_t *out, const char *letters, uint32_t count)
{
    uint32_t i = 0;
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t code = letterCode(letters[j]);
        if (code >= SY_EN_LTS_LETTERS)
            continue;
        const uint16_t *list = syEnLts_PhoneList(code);
        for (uint32_t e = 0; e < list[0]; e++) {
            if ((list[1 + e] & 0xFFu) != SY_EN_NO_PHONE) {
                i = writeEntry(out, i, list[1 + e]);
                break;
            }
        }
    }
    return i;
}

// Folded byte for comparing letters case-insensitively.
char folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// English codes of the Chinese voice's English consonant units: unit of
// phone k at index k (index 0 unused).
constexpr uint8_t kConsonantUnits[27] = {0,  81,  87,  88,  83,  90,  93,  95,  97,  98,  89,  99,  100, 86,
                                         82, 84,  85,  91,  92,  94,  96,  101, 102, 103, 104, 105, 106};
constexpr uint8_t kVowelUnitOffset = 80;

// Phone code of a value that may be a phone code or an English unit.
uint8_t phoneOfUnit(uint8_t v)
{
    if (v <= SY_EN_LAST_VOWEL)
        return v;
    if (v >= SY_EN_FIRST_VOWEL + kVowelUnitOffset && v <= SY_EN_LAST_VOWEL + kVowelUnitOffset)
        return static_cast<uint8_t>(v - kVowelUnitOffset);
    for (uint8_t k = 1; k < 27; k++)
        if (kConsonantUnits[k] == v)
            return k;
    return 0;
}

uint8_t capped(uint32_t v)
{
    return v > 255u ? 255u : static_cast<uint8_t>(v);
}

// The stress walk over one of the two syllable record layouts. Records
// supplies first(k), the first phone of syllable k, and set(k, class).
template <typename Records>
void predictStress(syEnv *env, syTree *tree, Records &rec, uint32_t syllableCount, const uint8_t *phones,
                   uint32_t phoneCount, bool units)
{
    if (!syEnv_Ok(env) || syllableCount == 0)
        return;
    if (syllableCount == 1) {
        rec.setOneSyllable(0);
        return;
    }
    auto phoneAt = [&](int64_t at) -> uint8_t {
        if (at < 0 || at >= static_cast<int64_t>(phoneCount))
            return 0;
        return units ? phoneOfUnit(phones[at]) : phones[at];
    };
    uint8_t f[SY_EN_LTS_STRESS_FEATURES] = {};
    for (uint32_t k = 0; k < 4 && k < phoneCount; k++) {
        f[1 + k] = phoneAt(k);
        f[8 - k] = phoneAt(static_cast<int64_t>(phoneCount) - 1 - k);
    }
    f[21] = capped(syllableCount);
    f[22] = capped(phoneCount);
    const uint32_t base = rec.first(0);
    uint32_t prev = SY_EN_LTS_NO_CLASS, prev2 = SY_EN_LTS_NO_CLASS;
    for (uint32_t s = 0; s < syllableCount; s++) {
        const uint32_t start = rec.first(s);
        int64_t vowel = -1;
        if (start >= base) {
            for (int64_t at = start - base; at < static_cast<int64_t>(phoneCount); at++) {
                if (syEnPhone_IsVowel(phoneAt(at))) {
                    vowel = at;
                    break;
                }
            }
        }
        uint32_t cls = 0;
        if (vowel >= 0) {
            f[0] = static_cast<uint8_t>(phoneAt(vowel) - SY_EN_FIRST_VOWEL);
            for (int64_t k = 0; k < 5; k++) {
                f[13 - k] = phoneAt(vowel - 1 - k);
                f[14 + k] = phoneAt(vowel + 1 + k);
            }
            f[19] = static_cast<uint8_t>(prev);
            f[20] = static_cast<uint8_t>(prev2);
            uint8_t confidence = 0;
            cls = syTree_Classify(env, tree, f, &confidence);
            if (!syEnv_Ok(env))
                return;
            if (cls >= SY_EN_LTS_STRESS_CLASSES)
                cls = 0;
        }
        rec.set(s, cls);
        prev2 = prev;
        prev = cls;
    }
}

struct EnglishRecords {
    syEnSyllable *syl;
    uint32_t first(uint32_t k) const { return syl[k].firstPhone; }
    void set(uint32_t k, uint32_t cls)
    {
        static const uint8_t codes[SY_EN_LTS_STRESS_CLASSES] = {SY_EN_STRESS_LIGHT, SY_EN_STRESS_PRIMARY,
                                                                SY_EN_STRESS_SECOND};
        syl[k].stress = codes[cls];
    }
    void setOneSyllable(uint32_t k) { syl[k].stress = SY_EN_STRESS_ONESYL; }
};

struct ChineseRecords {
    syCnSyl *syl;
    uint32_t first(uint32_t k) const { return syl[k].firstUnit; }
    void set(uint32_t k, uint32_t cls) { syl[k].tone = static_cast<uint8_t>(SY_EN_LTS_CN_LIGHT + cls); }
    void setOneSyllable(uint32_t k) { syl[k].tone = SY_EN_LTS_CN_ONESYL; }
};

}  // namespace

void syEnLts_Init(syEnv *env, syEnLts *module, syResPackList *packs)
{
    clearTree(&module->general);
    for (uint32_t k = 0; k < SY_EN_LTS_LETTERS; k++) {
        module->letters[k].phones = syEnLts_PhoneList(k);
        clearTree(&module->letters[k].tree);
    }
    if (!syEnv_Ok(env))
        return;
    for (uint32_t k = 0; k < SY_EN_LTS_LETTERS; k++) {
        if (module->letters[k].phones[0] > 1) {
            syTree_Load(env, &module->letters[k].tree, packs, syId_EnLtsTreeIds[k]);
            if (!syEnv_Ok(env))
                return;
        }
    }
    syTree_Load(env, &module->general, packs, &syId_EnLtsStress);
}

void syEnLts_Release(syEnv *env, syEnLts *module)
{
    syTree_Free(env, &module->general);
    for (uint32_t k = SY_EN_LTS_LETTERS; k > 0; k--)
        syTree_Free(env, &module->letters[k - 1].tree);
}

uint32_t syEnLts_Convert(syEnv *env, syEnLts *module, uint8_t *outPhones, const char *letters, uint32_t letterCount)
{
    if (!syEnv_Ok(env) || module == nullptr || outPhones == nullptr || (letters == nullptr && letterCount != 0))
        return 0;
    bool ok = true;
    uint32_t n = convertOnce(env, module, outPhones, letters, letterCount, &ok);
    if (!ok || n != 0)
        return n;
    // Nothing came out: collapse runs of one letter (at most 16 letters
    // kept) and convert that when it is shorter.
    char collapsed[kCollapsedMax];
    uint32_t c = 0;
    for (uint32_t j = 0; j < letterCount && c < kCollapsedMax; j++) {
        if (c > 0 && folded(collapsed[c - 1]) == folded(letters[j]))
            continue;
        collapsed[c++] = letters[j];
    }
    const char *word = letters;
    uint32_t count = letterCount;
    if (c < letterCount) {
        word = collapsed;
        count = c;
        n = convertOnce(env, module, outPhones, word, count, &ok);
        if (!ok || n != 0)
            return n;
        // The shortened word is empty too: it has no runs left to collapse.
    }
    return firstEntries(outPhones, word, count);
}

void syEnLts_StressEnglish(syEnv *env, syTree *tree, syEnSyllable *syllables, uint32_t syllableCount,
                           const uint8_t *phones, uint32_t phoneCount)
{
    if (syllables == nullptr || (phones == nullptr && phoneCount != 0))
        return;
    EnglishRecords rec{syllables};
    predictStress(env, tree, rec, syllableCount, phones, phoneCount, false);
}

void syEnLts_StressInChinese(syEnv *env, syTree *tree, struct syCnSyl *syllables, const uint8_t *phones,
                             uint32_t phoneCount, uint32_t syllableCount)
{
    if (syllables == nullptr || (phones == nullptr && phoneCount != 0))
        return;
    ChineseRecords rec{syllables};
    predictStress(env, tree, rec, syllableCount, phones, phoneCount, true);
}
