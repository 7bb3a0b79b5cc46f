/* The syllable tables of the Chinese front end: the Mandarin table (696
 * rows), the Cantonese table (694 rows), the surname readings and the Taiwan
 * readings. The one place that numbers Chinese syllables: the engine, the
 * pack writer (tools/irf) and tablegen all read these tables.
 *
 * A row is (initial code, final code, form). Rows are 0-based in every call
 * below. A 16-bit syllable code holds the 1-based row number and a tone
 * digit: code = (row + 1) << 4 | digit; bits 4..14 are the number, bits 0..3
 * the digit.
 *
 * Mandarin: rows 0..420 are the syllables of the inventory (sy_syllables.h)
 * with the nasal syllables under their engine names "fm", "fn", "fng", in
 * byte order ("ê", GBK A8 BA, last at 420); rows 421..695 are r-suffixed
 * forms ("dianr"), in byte order. Initials 1..21 (z c s zh ch sh j q x r b p
 * f d t g k h m n l), 0 for none; finals 22..80 (see sy_cn_syllables.cpp).
 * Tone digits 1..9 decode to tone codes 5..13, digit 0 (and the unused
 * 10..15) to 5.
 *
 * Cantonese: 694 Jyutping forms; initial codes 128..146 (0 for none), final
 * codes from 147. Tone digits 0..9 decode to 0, 14..22 (the unused 10..15
 * to 0).
 *
 * The lexicon's extra characters (sySyl_ExtraGbk) are kept here too: the
 * engine's text reader and tablegen's mapper and lexicon writers read them.
 *
 * Generated once by `tablegen --cn-syllables` and kept as source
 * (sy_cn_syllables_rows.inc). C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/data/sy_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SY_CN_MANDARIN_ROWS 696u
#define SY_CN_CANTONESE_ROWS 694u
#define SY_CN_SURNAMES 53u
#define SY_CN_TAIWAN_ROWS 48u       /* rows that always apply */
#define SY_CN_TAIWAN_ROWS_MODE1 95u /* rows under user mode 1 */
#define SY_CN_NONE 0xFFFFu          /* "no row" of Find and ByPhones */
#define SY_CN_FORM_BYTES 8u         /* a form and its terminator fit */

#define SY_CN_MANDARIN_ROW_LIE 185u /* (21, 36) */
#define SY_CN_CANTONESE_INITIAL_BASE 128u

/* A surname: its GBK code (first byte high) and its packed reading: low 9
 * bits n, bits 9..11 the tone digit; sySyl_SurnameCode unpacks it. */
typedef struct syCnSurname {
    uint16_t gbk;
    uint16_t packed;
} syCnSurname;

/* A Taiwan reading: GBK code (first byte high) and Mandarin syllable code. */
typedef struct syCnTaiwanRow {
    uint16_t gbk;
    uint16_t code;
} syCnTaiwanRow;

extern const syCnSurname sySyl_Surnames[SY_CN_SURNAMES];
extern const syCnTaiwanRow sySyl_Taiwan[SY_CN_TAIWAN_ROWS_MODE1];

/* GBK codes (first byte high) of the lexicon's extra characters, Chinese
 * characters outside GB2312: the i-th has index position 6,768 + i and is
 * written (0xB0 + i, 0xFF) in the engine's text. */
extern const uint16_t sySyl_ExtraGbk[SY_CNLEX_EXTRA_CHARS];

/* The row whose form is exactly the len bytes at form (no terminator
 * needed), or SY_CN_NONE (also for form NULL, len 0, len 8 and above). "ê"
 * is found by its GBK bytes. */
uint32_t sySyl_FindMandarin(const char *form, uint32_t len);
uint32_t sySyl_FindCantonese(const char *form, uint32_t len);

/* Writes the row's form and a terminator to buf (at least 8 bytes) and
 * answers its length; 0, buf untouched, for rows past the table or buf NULL. */
uint32_t sySyl_SpellMandarin(uint32_t row, char *buf);
uint32_t sySyl_SpellCantonese(uint32_t row, char *buf);

/* The initial, final and tone codes of a syllable code. A number of 0 or
 * past the table gives initial 0 and final 0 (an empty reading); the tone
 * code follows the digit. A NULL output is skipped. */
void sySyl_DecodeMandarin(uint16_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone);
void sySyl_DecodeCantonese(uint16_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone);

/* The first row with these codes, or SY_CN_NONE. */
uint32_t sySyl_ByPhonesMandarin(uint8_t initial, uint8_t final_);
uint32_t sySyl_ByPhonesCantonese(uint8_t initial, uint8_t final_);

/* The Mandarin syllable code of a packed surname reading: number n + 1, one
 * more when n is above 80, one more again when that sum minus 1 is above
 * 188; the tone digit from bits 9..11. */
uint16_t sySyl_SurnameCode(uint16_t packed);

#ifdef __cplusplus
}
#endif
