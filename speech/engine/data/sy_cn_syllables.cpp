// The Chinese syllable tables (sy_cn_syllables.h). The Mandarin and Cantonese
// rows come from sy_cn_syllables_rows.inc (`tablegen --cn-syllables`), the
// surname and Taiwan rows from the build's sy_cn_surnames.inc and
// sy_cn_taiwan.inc (sy_cn_tables_gen, through ICU).
//
// Mandarin final codes: 22 a, 23 e, 24 uo, 25 er, 26 i, 27 u, 28 v, 29 ai,
// 30 ei, 31 uei, 32 o, 33 ao, 34 iou, 35 ou, 36 ie, 37 an, 38 en, 39 ang,
// 40 eng, 41 ong, 42 iao, 43 ian, 44 in, 45 iang, 46 ing, 47 iong, 48 uai,
// 49 uan, 50 uen, 51 uang, 52 ueng, 53 van, 54 vn, 55 -i after z c s, 56 ia,
// 57 -i after zh ch sh r, 58 ua, 59 ve, 60 ê, 61 m, 62 n, 63 ng, 64 io; the
// r-finals 65 ar, 66 iar, 67 uar, 68 var, 69 aor, 70 iaor, 71 our, 72 iour,
// 73 er (of e, -i, ei, en), 74 ier (i, in, ie), 75 uor (o, uo), 76 ur,
// 77 uer (uei, uen), 78 vr (v, vn, ve), 79 angr, 80 engr.
#include "speech/engine/data/sy_cn_syllables.h"

#include <string.h>

#include "speech/engine/data/sy_syllables.h"

namespace {

struct Row {
    char form[SY_CN_FORM_BYTES];
    uint8_t initial;
    uint8_t final_;
};

const Row kMandarin[] = {
#define SY_CN_MANDARIN(form, initial, final_) {form, initial, final_},
#define SY_CN_CANTONESE(form, initial, final_)
#include "speech/engine/data/sy_cn_syllables_rows.inc"
#undef SY_CN_MANDARIN
#undef SY_CN_CANTONESE
};
static_assert(sizeof kMandarin / sizeof kMandarin[0] == SY_CN_MANDARIN_ROWS, "696 Mandarin rows");

const Row kCantonese[] = {
#define SY_CN_MANDARIN(form, initial, final_)
#define SY_CN_CANTONESE(form, initial, final_) {form, initial, final_},
#include "speech/engine/data/sy_cn_syllables_rows.inc"
#undef SY_CN_MANDARIN
#undef SY_CN_CANTONESE
};
static_assert(sizeof kCantonese / sizeof kCantonese[0] == SY_CN_CANTONESE_ROWS, "694 Cantonese rows");

// The Mandarin rows ascend by bytes in two runs (the inventory, then the
// r-forms); the Cantonese rows in one.
constexpr uint32_t kMandarinRuns[] = {0, SY_SYLLABLE_COUNT, SY_CN_MANDARIN_ROWS};
constexpr uint32_t kCantoneseRuns[] = {0, SY_CN_CANTONESE_ROWS};

// The row in [low, high) whose form is the len bytes at form, by bisection.
uint32_t bisect(const Row *rows, uint32_t low, uint32_t high, const char *form, uint32_t len)
{
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        // The entry's terminator compares below any byte of the form.
        int order = memcmp(rows[mid].form, form, len);
        if (order == 0 && rows[mid].form[len] != 0)
            order = 1;
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return SY_CN_NONE;
}

uint32_t find(const Row *rows, const uint32_t *runs, uint32_t runCount, const char *form, uint32_t len)
{
    if (form == NULL || len == 0u || len >= SY_CN_FORM_BYTES || memchr(form, 0, len) != NULL)
        return SY_CN_NONE;
    for (uint32_t r = 0; r + 1 < runCount; ++r) {
        const uint32_t row = bisect(rows, runs[r], runs[r + 1], form, len);
        if (row != SY_CN_NONE)
            return row;
    }
    return SY_CN_NONE;
}

uint32_t spell(const Row *rows, uint32_t count, uint32_t row, char *buf)
{
    if (row >= count || buf == NULL)
        return 0;
    const uint32_t len = static_cast<uint32_t>(strlen(rows[row].form));
    memcpy(buf, rows[row].form, len + 1u);
    return len;
}

void decode(const Row *rows, uint32_t count, uint16_t code, uint8_t tone, uint8_t *initial, uint8_t *final_,
            uint8_t *toneOut)
{
    const uint32_t number = (code >> 4) & 0x7FFu;
    const bool inTable = number != 0u && number <= count;
    if (initial != NULL)
        *initial = inTable ? rows[number - 1u].initial : 0;
    if (final_ != NULL)
        *final_ = inTable ? rows[number - 1u].final_ : 0;
    if (toneOut != NULL)
        *toneOut = tone;
}

uint32_t byPhones(const Row *rows, uint32_t count, uint8_t initial, uint8_t final_)
{
    for (uint32_t row = 0; row < count; ++row) {
        if (rows[row].initial == initial && rows[row].final_ == final_)
            return row;
    }
    return SY_CN_NONE;
}

}  // namespace

extern "C" {

const syCnSurname sySyl_Surnames[] = {
#define SY_CN_SURNAME(gbk, packed) {gbk, packed},
#include "sy_cn_surnames.inc"
#undef SY_CN_SURNAME
};
static_assert(sizeof sySyl_Surnames / sizeof sySyl_Surnames[0] == SY_CN_SURNAMES, "53 surnames");

const syCnTaiwanRow sySyl_Taiwan[] = {
#define SY_CN_TAIWAN(gbk, code) {gbk, code},
#include "sy_cn_taiwan.inc"
#undef SY_CN_TAIWAN
};
static_assert(sizeof sySyl_Taiwan / sizeof sySyl_Taiwan[0] == SY_CN_TAIWAN_ROWS_MODE1, "95 Taiwan rows");

// In index order; ICU's GBK converter gives each a distinct ideograph
// (tablegen checks that when it writes the mapper and the lexicon).
const uint16_t sySyl_ExtraGbk[] = {
    0x8170, 0x81DA, 0x8253, 0x83D3, 0x83DD, 0x85EE, 0x85F8, 0x864F, 0x8671, 0x86A7, 0x86AA,
    0x86AB, 0x86AC, 0x86B8, 0x86D5, 0x86F0, 0x86F1, 0x86F2, 0x86FE, 0x8753, 0x876E, 0x87AD,
    0x87D3, 0x926D, 0x92F0, 0x9368, 0x937D, 0x947B, 0x95F5, 0x9AEB, 0xAE68, 0x83E4, 0x85A0,
    0x85F1, 0x867A, 0x867D, 0x8692, 0x86A8, 0x86C6, 0x86F8, 0x874E, 0x8754, 0x8768, 0x887A,
    0x8A43, 0x8BB0, 0x8CC5, 0x9251, 0x9280, 0x92A5, 0x9B58, 0x9F68, 0xC39A, 0xC941, 0xFC5B};
static_assert(sizeof sySyl_ExtraGbk / sizeof sySyl_ExtraGbk[0] == SY_CNLEX_EXTRA_CHARS, "55 extra characters");

uint32_t sySyl_FindMandarin(const char *form, uint32_t len)
{
    return find(kMandarin, kMandarinRuns, 3u, form, len);
}

uint32_t sySyl_FindCantonese(const char *form, uint32_t len)
{
    return find(kCantonese, kCantoneseRuns, 2u, form, len);
}

uint32_t sySyl_SpellMandarin(uint32_t row, char *buf)
{
    return spell(kMandarin, SY_CN_MANDARIN_ROWS, row, buf);
}

uint32_t sySyl_SpellCantonese(uint32_t row, char *buf)
{
    return spell(kCantonese, SY_CN_CANTONESE_ROWS, row, buf);
}

void sySyl_DecodeMandarin(uint16_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone)
{
    const uint32_t digit = code & 0xFu;
    const uint8_t toneCode = static_cast<uint8_t>(digit == 0u || digit > 9u ? 5u : digit + 4u);
    decode(kMandarin, SY_CN_MANDARIN_ROWS, code, toneCode, initial, final_, tone);
}

void sySyl_DecodeCantonese(uint16_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone)
{
    const uint32_t digit = code & 0xFu;
    const uint8_t toneCode = static_cast<uint8_t>(digit == 0u || digit > 9u ? 0u : digit + 13u);
    decode(kCantonese, SY_CN_CANTONESE_ROWS, code, toneCode, initial, final_, tone);
}

uint32_t sySyl_ByPhonesMandarin(uint8_t initial, uint8_t final_)
{
    if (initial == 21u && final_ == 36u)
        return SY_CN_MANDARIN_ROW_LIE;
    return byPhones(kMandarin, SY_CN_MANDARIN_ROWS, initial, final_);
}

uint32_t sySyl_ByPhonesCantonese(uint8_t initial, uint8_t final_)
{
    return byPhones(kCantonese, SY_CN_CANTONESE_ROWS, initial, final_);
}

uint16_t sySyl_SurnameCode(uint16_t packed)
{
    const uint32_t n = packed & 0x1FFu;
    uint32_t number = n + 1u;
    if (n > 80u)
        ++number;
    if (number - 1u > 188u)
        ++number;
    return static_cast<uint16_t>(number << 4 | ((packed >> 9) & 0x7u));
}

}  // extern "C"
