// The units of the voice: class and value tables, class queries, the English
// phone tables and the unit sets.
//
// The Mandarin initial and final codes are never written out here: they are
// looked up, while compiling, in the syllable rows of sy_cn_syllables_rows.inc
// by a syllable form that has them ("ba" has the initial b, "bian" the final
// ian). A form missing from the rows gives code 0, which the checks at the
// end of the tables refuse.
#include "speech/engine/data/sy_units.h"

#include <array>
#include <cstddef>

namespace {

// ---- The Mandarin syllable rows, read while compiling ----

struct Row {
    const char *form;
    uint8_t initial;
    uint8_t final_;
};

constexpr Row kRows[] = {
#define SY_CN_MANDARIN(form, initial, final_) {form, initial, final_},
#define SY_CN_CANTONESE(form, initial, final_)
#include "speech/engine/data/sy_cn_syllables_rows.inc"
#undef SY_CN_MANDARIN
#undef SY_CN_CANTONESE
};

constexpr bool sameForm(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr const Row *findRow(const char *form)
{
    for (const Row &row : kRows)
        if (sameForm(row.form, form))
            return &row;
    return nullptr;
}

// A form not in the rows gives this code, which no table accepts.
constexpr uint8_t kNoForm = 0xFF;

// The initial of syllable form.
constexpr uint8_t I(const char *form)
{
    const Row *row = findRow(form);
    return row != nullptr ? row->initial : kNoForm;
}

// The final of syllable form.
constexpr uint8_t F(const char *form)
{
    const Row *row = findRow(form);
    return row != nullptr ? row->final_ : kNoForm;
}

// ---- Class table ----

constexpr uint8_t kVowel = SY_UNIT_VOWEL | SY_UNIT_SONORANT;
constexpr uint8_t kSonorant = SY_UNIT_SONORANT;

struct Span {
    uint8_t first, last, bits;
};

// Vowels and finals (bits 7 and 6) and sonorant consonants (bit 6 alone).
constexpr Span kClassSpans[] = {
    {22, 80, kVowel},   {107, 144, kVowel}, {148, 154, kVowel}, {156, 157, kVowel}, {161, 186, kVowel},
    {193, 202, kVowel}, {206, 229, kVowel}, {231, 242, kVowel}, {19, 21, kSonorant}, {159, 159, kSonorant},
    {188, 192, kSonorant},
};

constexpr std::array<uint8_t, SY_UNIT_COUNT> makeClassTable()
{
    std::array<uint8_t, SY_UNIT_COUNT> t{};
    for (const Span &s : kClassSpans)
        for (uint32_t u = s.first; u <= s.last; ++u)
            t[u] = s.bits;
    return t;
}

constexpr std::array<uint8_t, SY_UNIT_COUNT> kClassTable = makeClassTable();

// ---- Value table (layout in sy_units.h) ----

enum Manner : uint8_t { kStop = 1, kAffricate, kFricative, kNasal, kLiquid, kGlide, kVowelManner };
enum Place : uint8_t { kDental = 0, kBilabial, kLabiodental, kAlveolar, kRetroflex, kPalatal, kVelar, kGlottal };
enum Nucleus : uint8_t { kA = 0, kO, kE, kI, kU, kYu, kRhotic, kApical };

constexpr uint8_t code(uint8_t manner, uint8_t place, bool feature)
{
    return static_cast<uint8_t>((feature ? 0x40u : 0u) | manner << 3 | place);
}

struct Value {
    uint8_t unit;
    uint8_t value;
};

constexpr bool kAsp = true;   // aspirated (Mandarin)
constexpr bool kVoiced = true;  // voiced (English)
constexpr bool kComplex = true; // medial, coda or second element

constexpr Value kValues[] = {
    // Mandarin initials.
    {I("ba"), code(kStop, kBilabial, false)},
    {I("pa"), code(kStop, kBilabial, kAsp)},
    {I("ma"), code(kNasal, kBilabial, false)},
    {I("fa"), code(kFricative, kLabiodental, false)},
    {I("da"), code(kStop, kAlveolar, false)},
    {I("ta"), code(kStop, kAlveolar, kAsp)},
    {I("na"), code(kNasal, kAlveolar, false)},
    {I("la"), code(kLiquid, kAlveolar, false)},
    {I("za"), code(kAffricate, kDental, false)},
    {I("ca"), code(kAffricate, kDental, kAsp)},
    {I("sa"), code(kFricative, kDental, false)},
    {I("zha"), code(kAffricate, kRetroflex, false)},
    {I("cha"), code(kAffricate, kRetroflex, kAsp)},
    {I("sha"), code(kFricative, kRetroflex, false)},
    {I("ran"), code(kLiquid, kRetroflex, false)},
    {I("ji"), code(kAffricate, kPalatal, false)},
    {I("qi"), code(kAffricate, kPalatal, kAsp)},
    {I("xi"), code(kFricative, kPalatal, false)},
    {I("ga"), code(kStop, kVelar, false)},
    {I("ka"), code(kStop, kVelar, kAsp)},
    {I("ha"), code(kFricative, kVelar, false)},
    // Mandarin finals: the nucleus, and whether a medial or coda goes with it.
    {F("ba"), code(kVowelManner, kA, false)},         // a
    {F("de"), code(kVowelManner, kE, false)},         // e
    {F("duo"), code(kVowelManner, kO, kComplex)},     // uo
    {F("er"), code(kVowelManner, kRhotic, false)},    // er
    {F("bi"), code(kVowelManner, kI, false)},         // i
    {F("bu"), code(kVowelManner, kU, false)},         // u
    {F("lv"), code(kVowelManner, kYu, false)},        // v
    {F("bai"), code(kVowelManner, kA, kComplex)},     // ai
    {F("bei"), code(kVowelManner, kE, kComplex)},     // ei
    {F("dui"), code(kVowelManner, kE, kComplex)},     // uei
    {F("bo"), code(kVowelManner, kO, false)},         // o
    {F("bao"), code(kVowelManner, kA, kComplex)},     // ao
    {F("diu"), code(kVowelManner, kO, kComplex)},     // iou
    {F("dou"), code(kVowelManner, kO, kComplex)},     // ou
    {F("bie"), code(kVowelManner, kE, kComplex)},     // ie
    {F("ban"), code(kVowelManner, kA, kComplex)},     // an
    {F("ben"), code(kVowelManner, kE, kComplex)},     // en
    {F("bang"), code(kVowelManner, kA, kComplex)},    // ang
    {F("beng"), code(kVowelManner, kE, kComplex)},    // eng
    {F("dong"), code(kVowelManner, kU, kComplex)},    // ong
    {F("biao"), code(kVowelManner, kA, kComplex)},    // iao
    {F("bian"), code(kVowelManner, kA, kComplex)},    // ian
    {F("bin"), code(kVowelManner, kI, kComplex)},     // in
    {F("jiang"), code(kVowelManner, kA, kComplex)},   // iang
    {F("bing"), code(kVowelManner, kI, kComplex)},    // ing
    {F("jiong"), code(kVowelManner, kU, kComplex)},   // iong
    {F("guai"), code(kVowelManner, kA, kComplex)},    // uai
    {F("duan"), code(kVowelManner, kA, kComplex)},    // uan
    {F("dun"), code(kVowelManner, kE, kComplex)},     // uen
    {F("guang"), code(kVowelManner, kA, kComplex)},   // uang
    {F("weng"), code(kVowelManner, kE, kComplex)},    // ueng
    {F("juan"), code(kVowelManner, kA, kComplex)},    // van
    {F("jun"), code(kVowelManner, kYu, kComplex)},    // vn
    {F("zi"), code(kVowelManner, kApical, false)},    // -i after z c s
    {F("jia"), code(kVowelManner, kA, kComplex)},     // ia
    {F("zhi"), code(kVowelManner, kApical, false)},   // -i after zh ch sh r
    {F("gua"), code(kVowelManner, kA, kComplex)},     // ua
    {F("jue"), code(kVowelManner, kE, kComplex)},     // ve
    {F("\250\272"), code(kVowelManner, kE, false)},   // e-circumflex
    {F("fm"), code(kVowelManner, kApical, false)},    // syllabic m
    {F("fn"), code(kVowelManner, kApical, false)},    // syllabic n
    {F("fng"), code(kVowelManner, kApical, false)},   // syllabic ng
    {F("yo"), code(kVowelManner, kO, kComplex)},      // io
    // English consonants.
    {SY_UNIT_EN_P, code(kStop, kBilabial, false)},
    {SY_UNIT_EN_B, code(kStop, kBilabial, kVoiced)},
    {SY_UNIT_EN_T, code(kStop, kAlveolar, false)},
    {SY_UNIT_EN_D, code(kStop, kAlveolar, kVoiced)},
    {SY_UNIT_EN_K, code(kStop, kVelar, false)},
    {SY_UNIT_EN_G, code(kStop, kVelar, kVoiced)},
    {SY_UNIT_EN_CH, code(kAffricate, kRetroflex, false)},
    {SY_UNIT_EN_JH, code(kAffricate, kRetroflex, kVoiced)},
    {SY_UNIT_EN_F, code(kFricative, kLabiodental, false)},
    {SY_UNIT_EN_V, code(kFricative, kLabiodental, kVoiced)},
    {SY_UNIT_EN_TH, code(kFricative, kDental, false)},
    {SY_UNIT_EN_DH, code(kFricative, kDental, kVoiced)},
    {SY_UNIT_EN_S, code(kFricative, kAlveolar, false)},
    {SY_UNIT_EN_Z, code(kFricative, kAlveolar, kVoiced)},
    {SY_UNIT_EN_SH, code(kFricative, kRetroflex, false)},
    {SY_UNIT_EN_ZH, code(kFricative, kRetroflex, kVoiced)},
    {SY_UNIT_EN_H, code(kFricative, kGlottal, false)},
    {SY_UNIT_EN_M, code(kNasal, kBilabial, kVoiced)},
    {SY_UNIT_EN_N, code(kNasal, kAlveolar, kVoiced)},
    {SY_UNIT_EN_NG, code(kNasal, kVelar, kVoiced)},
    {SY_UNIT_EN_L, code(kLiquid, kAlveolar, kVoiced)},
    {SY_UNIT_EN_R, code(kLiquid, kRetroflex, kVoiced)},
    {SY_UNIT_EN_Y, code(kGlide, kPalatal, kVoiced)},
    {SY_UNIT_EN_W, code(kGlide, kBilabial, kVoiced)},
    // English vowels: the first element's quality.
    {SY_UNIT_EN_AA, code(kVowelManner, kA, false)},
    {SY_UNIT_EN_AH, code(kVowelManner, kA, false)},
    {SY_UNIT_EN_AE, code(kVowelManner, kA, false)},
    {SY_UNIT_EN_AW, code(kVowelManner, kA, kComplex)},
    {SY_UNIT_EN_AY, code(kVowelManner, kA, kComplex)},
    {SY_UNIT_EN_OH, code(kVowelManner, kO, false)},
    {SY_UNIT_EN_AO, code(kVowelManner, kO, false)},
    {SY_UNIT_EN_OY, code(kVowelManner, kO, kComplex)},
    {SY_UNIT_EN_OW, code(kVowelManner, kO, kComplex)},
    {SY_UNIT_EN_EH, code(kVowelManner, kE, false)},
    {SY_UNIT_EN_AX, code(kVowelManner, kE, false)},
    {SY_UNIT_EN_EY, code(kVowelManner, kE, kComplex)},
    {SY_UNIT_EN_EA, code(kVowelManner, kE, kComplex)},
    {SY_UNIT_EN_ER, code(kVowelManner, kRhotic, false)},
    {SY_UNIT_EN_IH, code(kVowelManner, kI, false)},
    {SY_UNIT_EN_IY, code(kVowelManner, kI, false)},
    {SY_UNIT_EN_IA, code(kVowelManner, kI, kComplex)},
    {SY_UNIT_EN_UH, code(kVowelManner, kU, false)},
    {SY_UNIT_EN_UW, code(kVowelManner, kU, false)},
    {SY_UNIT_EN_UA, code(kVowelManner, kU, kComplex)},
};

constexpr std::array<uint8_t, SY_UNIT_COUNT> makeValueTable()
{
    std::array<uint8_t, SY_UNIT_COUNT> t{};
    for (const Value &v : kValues)
        if (v.unit < SY_UNIT_COUNT)
            t[v.unit] = v.value;
    // The r-finals: rhotic, with their medial or coda.
    for (uint32_t u = F("bar"); u <= F("bengr") && u < SY_UNIT_COUNT; ++u)
        t[u] = code(kVowelManner, kRhotic, kComplex);
    return t;
}

constexpr std::array<uint8_t, SY_UNIT_COUNT> kValueTable = makeValueTable();

constexpr bool valuesComplete()
{
    for (const Value &v : kValues)
        if (v.unit == 0 || v.unit >= SY_UNIT_COUNT)
            return false;  // a form not in the rows
    for (uint32_t u = SY_UNIT_FIRST_INITIAL; u <= SY_UNIT_LAST_FINAL; ++u)
        if (kValueTable[u] == 0)
            return false;
    return true;
}
static_assert(valuesComplete(), "every Mandarin initial and final has a value");

// ---- English phone-to-unit table (phones 0..26; vowels 27..47 add 80) ----

constexpr uint8_t kEnConsonants[27] = {
    0,
    SY_UNIT_EN_S,   // 1
    SY_UNIT_EN_CH,  // 2
    SY_UNIT_EN_SH,  // 3
    SY_UNIT_EN_TH,  // 4
    SY_UNIT_EN_F,   // 5
    SY_UNIT_EN_P,   // 6
    SY_UNIT_EN_T,   // 7
    SY_UNIT_EN_K,   // 8
    SY_UNIT_EN_H,   // 9
    SY_UNIT_EN_R,   // 10
    SY_UNIT_EN_C11, // 11
    SY_UNIT_EN_C12, // 12
    SY_UNIT_EN_ZH,  // 13
    SY_UNIT_EN_DH,  // 14
    SY_UNIT_EN_Z,   // 15
    SY_UNIT_EN_JH,  // 16
    SY_UNIT_EN_V,   // 17
    SY_UNIT_EN_B,   // 18
    SY_UNIT_EN_D,   // 19
    SY_UNIT_EN_G,   // 20
    SY_UNIT_EN_M,   // 21
    SY_UNIT_EN_N,   // 22
    SY_UNIT_EN_L,   // 23
    SY_UNIT_EN_NG,  // 24
    SY_UNIT_EN_Y,   // 25
    SY_UNIT_EN_W,   // 26
};
constexpr uint32_t kEnFirstVowel = 27;
constexpr uint32_t kEnVowelShift = 80;
// Edge codes of the English utterance: start and end.
constexpr uint32_t kEnEdgeStart = 252;
constexpr uint32_t kEnEdgeEnd = 253;

// ---- Unit sets ----

constexpr uint32_t kMaxListed = 60;  // codes listed for one set (ranges add more)

struct SetDef {
    uint8_t set;
    uint8_t from, to;  // a range of codes (0, 0: none), then the listed ones
    std::array<uint8_t, kMaxListed> codes;
};

// The listed sets: Mandarin initials (sets 0..20), Mandarin finals (21..49),
// English consonants and vowels (50..89), Cantonese (90). Sets not named here
// are empty.
constexpr SetDef kSetDefs[] = {
    // -- Mandarin initials --
    // 0: every initial
    {0, SY_UNIT_FIRST_INITIAL, SY_UNIT_LAST_INITIAL, {}},
    // 1: labials b p m f
    {1, 0, 0, {I("ba"), I("pa"), I("ma"), I("fa")}},
    // 2: bilabials b p m
    {2, 0, 0, {I("ba"), I("pa"), I("ma")}},
    // 3: alveolars d t n l
    {3, 0, 0, {I("da"), I("ta"), I("na"), I("la")}},
    // 4: dental sibilants z c s
    {4, 0, 0, {I("za"), I("ca"), I("sa")}},
    // 5: retroflexes zh ch sh r
    {5, 0, 0, {I("zha"), I("cha"), I("sha"), I("ran")}},
    // 6: palatals j q x
    {6, 0, 0, {I("ji"), I("qi"), I("xi")}},
    // 7: velars g k h
    {7, 0, 0, {I("ga"), I("ka"), I("ha")}},
    // 8: stops b p d t g k
    {8, 0, 0, {I("ba"), I("pa"), I("da"), I("ta"), I("ga"), I("ka")}},
    // 9: unaspirated stops b d g
    {9, 0, 0, {I("ba"), I("da"), I("ga")}},
    // 10: aspirated stops p t k
    {10, 0, 0, {I("pa"), I("ta"), I("ka")}},
    // 11: affricates z c zh ch j q
    {11, 0, 0, {I("za"), I("ca"), I("zha"), I("cha"), I("ji"), I("qi")}},
    // 12: unaspirated affricates z zh j
    {12, 0, 0, {I("za"), I("zha"), I("ji")}},
    // 13: aspirated affricates c ch q
    {13, 0, 0, {I("ca"), I("cha"), I("qi")}},
    // 14: aspirated initials p t k c ch q
    {14, 0, 0, {I("pa"), I("ta"), I("ka"), I("ca"), I("cha"), I("qi")}},
    // 15: unaspirated stops and affricates b d g z zh j
    {15, 0, 0, {I("ba"), I("da"), I("ga"), I("za"), I("zha"), I("ji")}},
    // 16: fricatives f s sh x h
    {16, 0, 0, {I("fa"), I("sa"), I("sha"), I("xi"), I("ha")}},
    // 17: nasals m n
    {17, 0, 0, {I("ma"), I("na")}},
    // 18: voiced initials (sonorants) m n l r
    {18, 0, 0, {I("ma"), I("na"), I("la"), I("ran")}},
    // 19: sibilants z c s zh ch sh j q x
    {19, 0, 0, {I("za"), I("ca"), I("sa"), I("zha"), I("cha"), I("sha"), I("ji"), I("qi"), I("xi")}},
    // 20: obstruent initials (all but m n l r)
    {20, 0, 0, {I("ba"), I("pa"), I("fa"), I("da"), I("ta"), I("za"), I("ca"), I("sa"), I("zha"), I("cha"),
                I("sha"), I("ji"), I("qi"), I("xi"), I("ga"), I("ka"), I("ha")}},
    // -- Mandarin finals, by medial --
    // 21: no medial: a o e e-circumflex er ai ei ao ou an en ang eng, the apical -i's
    {21, 0, 0, {F("ba"), F("bo"), F("de"), F("\250\272"), F("er"), F("bai"), F("bei"), F("bao"), F("dou"), F("ban"),
                F("ben"), F("bang"), F("beng"), F("zi"), F("zhi")}},
    // 22: i or medial i: i ia io ie iao iou ian in iang ing
    {22, 0, 0, {F("bi"), F("jia"), F("yo"), F("bie"), F("biao"), F("diu"), F("bian"), F("bin"), F("jiang"),
                F("bing")}},
    // 23: u or medial u: u ua uo uai uei uan uen uang ueng ong
    {23, 0, 0, {F("bu"), F("gua"), F("duo"), F("guai"), F("dui"), F("duan"), F("dun"), F("guang"), F("weng"),
                F("dong")}},
    // 24: u-umlaut or medial u-umlaut: v ve van vn iong
    {24, 0, 0, {F("lv"), F("jue"), F("juan"), F("jun"), F("jiong")}},
    // -- by nucleus vowel --
    // 25: a: a ia ua ai uai ao iao an ian uan van ang iang uang
    {25, 0, 0, {F("ba"), F("jia"), F("gua"), F("bai"), F("guai"), F("bao"), F("biao"), F("ban"), F("bian"),
                F("duan"), F("juan"), F("bang"), F("jiang"), F("guang")}},
    // 26: o: o uo io ou iou
    {26, 0, 0, {F("bo"), F("duo"), F("yo"), F("dou"), F("diu")}},
    // 27: e: e ie ve e-circumflex ei uei en uen eng ueng
    {27, 0, 0, {F("de"), F("bie"), F("jue"), F("\250\272"), F("bei"), F("dui"), F("ben"), F("dun"), F("beng"),
                F("weng")}},
    // 28: i: i in ing
    {28, 0, 0, {F("bi"), F("bin"), F("bing")}},
    // 29: u: u ong iong
    {29, 0, 0, {F("bu"), F("dong"), F("jiong")}},
    // 30: u-umlaut: v vn
    {30, 0, 0, {F("lv"), F("jun")}},
    // 31: er
    {31, 0, 0, {F("er")}},
    // 32: apical vowels: -i after z c s and after zh ch sh r
    {32, 0, 0, {F("zi"), F("zhi")}},
    // -- by coda --
    // 33: open (no coda): a o e e-circumflex er i u v ia io ie ua uo ve and the apical -i's
    {33, 0, 0, {F("ba"), F("bo"), F("de"), F("\250\272"), F("er"), F("bi"), F("bu"), F("lv"), F("jia"), F("yo"),
                F("bie"), F("gua"), F("duo"), F("jue"), F("zi"), F("zhi")}},
    // 34: coda i: ai ei uai uei
    {34, 0, 0, {F("bai"), F("bei"), F("guai"), F("dui")}},
    // 35: coda u: ao ou iao iou
    {35, 0, 0, {F("bao"), F("dou"), F("biao"), F("diu")}},
    // 36: coda n: an en ian in uan uen van vn
    {36, 0, 0, {F("ban"), F("ben"), F("bian"), F("bin"), F("duan"), F("dun"), F("juan"), F("jun")}},
    // 37: coda ng: ang eng ong iang ing iong uang ueng
    {37, 0, 0, {F("bang"), F("beng"), F("dong"), F("jiang"), F("bing"), F("jiong"), F("guang"), F("weng")}},
    // 38: closed (a coda i, u, n or ng)
    {38, 0, 0, {F("bai"), F("bei"), F("guai"), F("dui"), F("bao"), F("dou"), F("biao"), F("diu"), F("ban"), F("ben"),
                F("bian"), F("bin"), F("duan"), F("dun"), F("juan"), F("jun"), F("bang"), F("beng"), F("dong"),
                F("jiang"), F("bing"), F("jiong"), F("guang"), F("weng")}},
    // 39: nasal coda (n or ng)
    {39, 0, 0, {F("ban"), F("ben"), F("bian"), F("bin"), F("duan"), F("dun"), F("juan"), F("jun"), F("bang"),
                F("beng"), F("dong"), F("jiang"), F("bing"), F("jiong"), F("guang"), F("weng")}},
    // 40: diphthongs without a nasal (coda i or u)
    {40, 0, 0, {F("bai"), F("bei"), F("guai"), F("dui"), F("bao"), F("dou"), F("biao"), F("diu")}},
    // 41: r-suffixed finals
    {41, F("bar"), F("bengr"), {}},
    // 42: syllabic nasals m n ng
    {42, 0, 0, {F("fm"), F("fn"), F("fng")}},
    // 43: every final
    {43, SY_UNIT_FIRST_FINAL, SY_UNIT_LAST_FINAL, {}},
    // 44: high finals (nucleus i, u or v without coda): i u v
    {44, 0, 0, {F("bi"), F("bu"), F("lv")}},
    // 45: finals with a medial (i, u or v before the nucleus)
    {45, 0, 0, {F("jia"), F("yo"), F("bie"), F("biao"), F("diu"), F("bian"), F("bin"), F("jiang"), F("bing"),
                F("gua"), F("duo"), F("guai"), F("dui"), F("duan"), F("dun"), F("guang"), F("weng"), F("jue"),
                F("juan"), F("jiong")}},
    // -- English consonants --
    // 50: every English consonant
    {50, SY_UNIT_EN_S, SY_UNIT_EN_W, {}},
    // 51: stops p b t d k g
    {51, 0, 0, {SY_UNIT_EN_P, SY_UNIT_EN_B, SY_UNIT_EN_T, SY_UNIT_EN_D, SY_UNIT_EN_K, SY_UNIT_EN_G}},
    // 52: voiceless stops p t k
    {52, 0, 0, {SY_UNIT_EN_P, SY_UNIT_EN_T, SY_UNIT_EN_K}},
    // 53: voiced stops b d g
    {53, 0, 0, {SY_UNIT_EN_B, SY_UNIT_EN_D, SY_UNIT_EN_G}},
    // 54: fricatives f v th dh s z sh zh h
    {54, 0, 0, {SY_UNIT_EN_F, SY_UNIT_EN_V, SY_UNIT_EN_TH, SY_UNIT_EN_DH, SY_UNIT_EN_S, SY_UNIT_EN_Z, SY_UNIT_EN_SH,
                SY_UNIT_EN_ZH, SY_UNIT_EN_H}},
    // 55: voiceless fricatives f th s sh h
    {55, 0, 0, {SY_UNIT_EN_F, SY_UNIT_EN_TH, SY_UNIT_EN_S, SY_UNIT_EN_SH, SY_UNIT_EN_H}},
    // 56: voiced fricatives v dh z zh
    {56, 0, 0, {SY_UNIT_EN_V, SY_UNIT_EN_DH, SY_UNIT_EN_Z, SY_UNIT_EN_ZH}},
    // 57: affricates ch jh
    {57, 0, 0, {SY_UNIT_EN_CH, SY_UNIT_EN_JH}},
    // 58: sibilants s z sh zh ch jh
    {58, 0, 0, {SY_UNIT_EN_S, SY_UNIT_EN_Z, SY_UNIT_EN_SH, SY_UNIT_EN_ZH, SY_UNIT_EN_CH, SY_UNIT_EN_JH}},
    // 59: nasals m n ng
    {59, 0, 0, {SY_UNIT_EN_M, SY_UNIT_EN_N, SY_UNIT_EN_NG}},
    // 60: liquids l r
    {60, 0, 0, {SY_UNIT_EN_L, SY_UNIT_EN_R}},
    // 61: glides y w
    {61, 0, 0, {SY_UNIT_EN_Y, SY_UNIT_EN_W}},
    // 62: voiced consonants
    {62, 0, 0, {SY_UNIT_EN_B, SY_UNIT_EN_D, SY_UNIT_EN_G, SY_UNIT_EN_V, SY_UNIT_EN_DH, SY_UNIT_EN_Z, SY_UNIT_EN_ZH,
                SY_UNIT_EN_JH, SY_UNIT_EN_M, SY_UNIT_EN_N, SY_UNIT_EN_NG, SY_UNIT_EN_L, SY_UNIT_EN_R, SY_UNIT_EN_Y,
                SY_UNIT_EN_W}},
    // 63: voiceless consonants
    {63, 0, 0, {SY_UNIT_EN_P, SY_UNIT_EN_T, SY_UNIT_EN_K, SY_UNIT_EN_F, SY_UNIT_EN_TH, SY_UNIT_EN_S, SY_UNIT_EN_SH,
                SY_UNIT_EN_CH, SY_UNIT_EN_H}},
    // 64: labials p b m f v w
    {64, 0, 0, {SY_UNIT_EN_P, SY_UNIT_EN_B, SY_UNIT_EN_M, SY_UNIT_EN_F, SY_UNIT_EN_V, SY_UNIT_EN_W}},
    // 65: alveolars t d s z n l
    {65, 0, 0, {SY_UNIT_EN_T, SY_UNIT_EN_D, SY_UNIT_EN_S, SY_UNIT_EN_Z, SY_UNIT_EN_N, SY_UNIT_EN_L}},
    // 66: velars k g ng
    {66, 0, 0, {SY_UNIT_EN_K, SY_UNIT_EN_G, SY_UNIT_EN_NG}},
    // 67: sonorant consonants m n ng l r y w
    {67, 0, 0, {SY_UNIT_EN_M, SY_UNIT_EN_N, SY_UNIT_EN_NG, SY_UNIT_EN_L, SY_UNIT_EN_R, SY_UNIT_EN_Y, SY_UNIT_EN_W}},
    // -- English vowels --
    // 70: every English vowel
    {70, SY_UNIT_EN_V27, SY_UNIT_EN_UW, {}},
    // 71: monophthongs
    {71, 0, 0, {SY_UNIT_EN_AA, SY_UNIT_EN_AH, SY_UNIT_EN_OH, SY_UNIT_EN_AO, SY_UNIT_EN_AE, SY_UNIT_EN_EH,
                SY_UNIT_EN_AX, SY_UNIT_EN_ER, SY_UNIT_EN_IH, SY_UNIT_EN_IY, SY_UNIT_EN_UH, SY_UNIT_EN_UW}},
    // 72: diphthongs
    {72, 0, 0, {SY_UNIT_EN_AW, SY_UNIT_EN_AY, SY_UNIT_EN_OY, SY_UNIT_EN_EY, SY_UNIT_EN_EA, SY_UNIT_EN_OW,
                SY_UNIT_EN_IA, SY_UNIT_EN_UA}},
    // 73: front vowels (and diphthongs starting front)
    {73, 0, 0, {SY_UNIT_EN_IY, SY_UNIT_EN_IH, SY_UNIT_EN_EY, SY_UNIT_EN_EH, SY_UNIT_EN_AE, SY_UNIT_EN_EA,
                SY_UNIT_EN_IA}},
    // 74: back vowels (and diphthongs starting back)
    {74, 0, 0, {SY_UNIT_EN_AA, SY_UNIT_EN_OH, SY_UNIT_EN_AO, SY_UNIT_EN_UH, SY_UNIT_EN_UW, SY_UNIT_EN_OW,
                SY_UNIT_EN_OY, SY_UNIT_EN_UA}},
    // 75: central vowels
    {75, 0, 0, {SY_UNIT_EN_AX, SY_UNIT_EN_AH, SY_UNIT_EN_ER}},
    // 76: high vowels
    {76, 0, 0, {SY_UNIT_EN_IY, SY_UNIT_EN_IH, SY_UNIT_EN_UH, SY_UNIT_EN_UW}},
    // 77: low vowels (and diphthongs starting low)
    {77, 0, 0, {SY_UNIT_EN_AE, SY_UNIT_EN_AA, SY_UNIT_EN_OH, SY_UNIT_EN_AW, SY_UNIT_EN_AY}},
    // 78: long vowels
    {78, 0, 0, {SY_UNIT_EN_AA, SY_UNIT_EN_AO, SY_UNIT_EN_ER, SY_UNIT_EN_IY, SY_UNIT_EN_UW}},
    // 79: rounded vowels
    {79, 0, 0, {SY_UNIT_EN_OH, SY_UNIT_EN_AO, SY_UNIT_EN_UH, SY_UNIT_EN_UW, SY_UNIT_EN_OW, SY_UNIT_EN_OY}},
    // 80: diphthongs ending high front (ay ey oy)
    {80, 0, 0, {SY_UNIT_EN_AY, SY_UNIT_EN_EY, SY_UNIT_EN_OY}},
    // 81: diphthongs ending high back (aw ow)
    {81, 0, 0, {SY_UNIT_EN_AW, SY_UNIT_EN_OW}},
    // 82: centring diphthongs (near, air, cure)
    {82, 0, 0, {SY_UNIT_EN_IA, SY_UNIT_EN_EA, SY_UNIT_EN_UA}},
    // -- Cantonese --
    // 90: every Cantonese unit
    {90, SY_UNIT_FIRST_CANTONESE, SY_UNIT_COUNT - 1u, {}},
};

constexpr uint32_t listedCount(const SetDef &d)
{
    uint32_t n = 0;
    while (n < kMaxListed && d.codes[n] != 0)
        ++n;
    return n;
}

constexpr uint32_t rangeCount(const SetDef &d)
{
    return d.to >= d.from && d.from != 0 ? d.to - d.from + 1u : 0u;
}

constexpr uint32_t totalCodes()
{
    uint32_t n = 0;
    for (const SetDef &d : kSetDefs)
        n += rangeCount(d) + listedCount(d);
    return n;
}

constexpr uint32_t kTotalCodes = totalCodes();

struct SetTable {
    std::array<uint16_t, SY_UNIT_SETS + 1> start;  // set s: codes[start[s] .. start[s + 1])
    std::array<uint8_t, kTotalCodes> codes;
};

constexpr SetTable makeSetTable()
{
    SetTable t{};
    uint32_t at = 0;
    for (uint32_t s = 0; s < SY_UNIT_SETS; ++s) {
        t.start[s] = static_cast<uint16_t>(at);
        for (const SetDef &d : kSetDefs) {
            if (d.set != s)
                continue;
            for (uint32_t i = 0; i < rangeCount(d); ++i)
                t.codes[at++] = static_cast<uint8_t>(d.from + i);
            for (uint32_t i = 0; i < listedCount(d); ++i)
                t.codes[at++] = d.codes[i];
        }
    }
    t.start[SY_UNIT_SETS] = static_cast<uint16_t>(at);
    return t;
}

constexpr SetTable kSets = makeSetTable();

// Every set defined once, every code a unit 1..242 (a form missing from the
// rows is not), no code twice in a set.
constexpr bool setsValid()
{
    for (const SetDef &d : kSetDefs) {
        if (d.set >= SY_UNIT_SETS)
            return false;
        for (const SetDef &e : kSetDefs)
            if (&e != &d && e.set == d.set)
                return false;
    }
    for (uint32_t s = 0; s < SY_UNIT_SETS; ++s)
        for (uint32_t i = kSets.start[s]; i < kSets.start[s + 1]; ++i) {
            if (kSets.codes[i] == 0 || kSets.codes[i] >= SY_UNIT_COUNT)
                return false;
            for (uint32_t j = kSets.start[s]; j < i; ++j)
                if (kSets.codes[j] == kSets.codes[i])
                    return false;
        }
    return kSets.start[SY_UNIT_SETS] == kTotalCodes;
}
static_assert(setsValid(), "unit sets: every code a unit, each once, every syllable form found");

}  // namespace

// The exported tables take their bytes from the constant tables, one
// element each (243 = 2 x 100 + 4 x 10 + 3).
#define SY_T10(t, b) \
    t[(b) + 0], t[(b) + 1], t[(b) + 2], t[(b) + 3], t[(b) + 4], t[(b) + 5], t[(b) + 6], t[(b) + 7], t[(b) + 8], \
        t[(b) + 9]
#define SY_T100(t, b)                                                                                       \
    SY_T10(t, (b) + 0), SY_T10(t, (b) + 10), SY_T10(t, (b) + 20), SY_T10(t, (b) + 30), SY_T10(t, (b) + 40), \
        SY_T10(t, (b) + 50), SY_T10(t, (b) + 60), SY_T10(t, (b) + 70), SY_T10(t, (b) + 80), SY_T10(t, (b) + 90)
#define SY_T243(t)                                                                                   \
    SY_T100(t, 0), SY_T100(t, 100), SY_T10(t, 200), SY_T10(t, 210), SY_T10(t, 220), SY_T10(t, 230), \
        t[240], t[241], t[242]
static_assert(SY_UNIT_COUNT == 243u, "table rows");

extern "C" {

const uint8_t syData_UnitClass[SY_UNIT_COUNT] = {SY_T243(kClassTable)};
const uint8_t syData_UnitValue[SY_UNIT_COUNT] = {SY_T243(kValueTable)};

int32_t syUnit_IsVowel(uint32_t unit)
{
    return unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_VOWEL) != 0 ? 1 : 0;
}

int32_t syUnit_IsConsonant(uint32_t unit)
{
    return unit >= 1u && unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_VOWEL) == 0 ? 1 : 0;
}

int32_t syUnit_IsNotSonorant(uint32_t unit)
{
    return unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_SONORANT) != 0 ? 0 : 1;
}

uint32_t syUnit_Class4(uint32_t unit)
{
    if (unit == 0u || unit >= SY_UNIT_COUNT)
        return 0u;
    const bool sonorant = (syData_UnitClass[unit] & SY_UNIT_SONORANT) != 0;
    if (unit >= SY_UNIT_FIRST_ENGLISH && unit <= SY_UNIT_LAST_ENGLISH)
        return sonorant ? 2u : 3u;
    return sonorant ? 1u : 0u;
}

uint32_t syUnit_Value(uint32_t unit)
{
    return unit < SY_UNIT_COUNT ? syData_UnitValue[unit] : 0u;
}

uint32_t syUnit_FromEnPhone(uint32_t phone)
{
    if (phone < kEnFirstVowel)
        return kEnConsonants[phone];
    return phone < SY_EN_PHONE_CODES ? phone + kEnVowelShift : 0u;
}

uint32_t syUnit_MapEnPhone(uint32_t phone)
{
    if (phone == SY_EN_PHONE_PAUSE || phone == kEnEdgeStart || phone == kEnEdgeEnd)
        return SY_UNIT_PAUSE;
    return syUnit_FromEnPhone(phone);
}

int32_t syUnitSet_Contains(uint32_t set, uint32_t unit)
{
    if (set < SY_UNIT_SETS) {
        for (uint32_t i = kSets.start[set]; i < kSets.start[set + 1u]; ++i)
            if (kSets.codes[i] == unit)
                return 1;
        return 0;
    }
    const bool phone = unit >= 1u && unit < SY_UNIT_COUNT;
    const uint8_t bits = phone ? syData_UnitClass[unit] : 0u;
    switch (set) {
    case 246:
        return (bits & SY_UNIT_VOWEL) != 0 ? 1 : 0;
    case 247:
        return phone && (bits & SY_UNIT_VOWEL) == 0 ? 1 : 0;
    case 248:
        return (bits & SY_UNIT_SONORANT) != 0 ? 1 : 0;
    case 249:
        return phone && bits == 0 ? 1 : 0;
    case 250:
        return bits == SY_UNIT_SONORANT ? 1 : 0;
    case 251:
        return unit == SY_UNIT_PAUSE ? 1 : 0;
    case 252:
        return unit == SY_UNIT_EDGE ? 1 : 0;
    case 253:
        return unit == SY_UNIT_PAUSE || unit == SY_UNIT_EDGE ? 1 : 0;
    case 254:
        return unit >= SY_UNIT_PAUSE && unit <= 246u ? 1 : 0;
    case 255:
        return phone ? 1 : 0;
    default:
        return 0;
    }
}

const uint8_t *syUnitSet_Codes(uint32_t set, uint32_t *count)
{
    if (set >= SY_UNIT_SETS || kSets.start[set] == kSets.start[set + 1u]) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = static_cast<uint32_t>(kSets.start[set + 1u] - kSets.start[set]);
    return &kSets.codes[kSets.start[set]];
}

}  // extern "C"
