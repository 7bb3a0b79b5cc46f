/* The units of the voice (8-bit codes) and what is known of them: the unit
 * class table, the per-unit value table, the class queries, the English
 * phone-to-unit table and the English phone map of the context questions,
 * and the unit sets the questions test. Shared by the engine's question
 * routines, the Latin reader and the voice trainer. C-compatible.
 *
 * Codes: 1..21 Mandarin initials, 22..80 Mandarin finals, 81..127 English
 * units, 128..242 Cantonese units; 243 pause, 244 utterance edge, 252 and 253
 * the edges of an isolated span. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_UNIT_COUNT 243u          /* table entries, units 0..242 */
#define SY_UNIT_FIRST_INITIAL 1u
#define SY_UNIT_LAST_INITIAL 21u
#define SY_UNIT_FIRST_FINAL 22u
#define SY_UNIT_LAST_FINAL 80u
#define SY_UNIT_FIRST_ENGLISH 81u
#define SY_UNIT_LAST_ENGLISH 127u
#define SY_UNIT_FIRST_CANTONESE 128u
#define SY_UNIT_PAUSE 243u
#define SY_UNIT_EDGE 244u
#define SY_UNIT_SPAN_START 252u
#define SY_UNIT_SPAN_END 253u

/* English units (81..127), by the sound each stands for. 99 and 100 are
 * the units of English phones 11 and 12, which no phone symbol writes; 107,
 * that of phone 27, likewise. */
enum {
    SY_UNIT_EN_S = 81, SY_UNIT_EN_DH = 82, SY_UNIT_EN_TH = 83, SY_UNIT_EN_Z = 84, SY_UNIT_EN_JH = 85,
    SY_UNIT_EN_ZH = 86, SY_UNIT_EN_CH = 87, SY_UNIT_EN_SH = 88, SY_UNIT_EN_R = 89, SY_UNIT_EN_F = 90,
    SY_UNIT_EN_V = 91, SY_UNIT_EN_B = 92, SY_UNIT_EN_P = 93, SY_UNIT_EN_D = 94, SY_UNIT_EN_T = 95,
    SY_UNIT_EN_G = 96, SY_UNIT_EN_K = 97, SY_UNIT_EN_H = 98, SY_UNIT_EN_C11 = 99, SY_UNIT_EN_C12 = 100,
    SY_UNIT_EN_M = 101, SY_UNIT_EN_N = 102, SY_UNIT_EN_L = 103, SY_UNIT_EN_NG = 104, SY_UNIT_EN_Y = 105,
    SY_UNIT_EN_W = 106,
    SY_UNIT_EN_V27 = 107, SY_UNIT_EN_AA = 108 /* a: */, SY_UNIT_EN_AH = 109 /* strut */, SY_UNIT_EN_AW = 110,
    SY_UNIT_EN_AY = 111, SY_UNIT_EN_OH = 112 /* short o */, SY_UNIT_EN_OY = 113, SY_UNIT_EN_AO = 114 /* o: */,
    SY_UNIT_EN_AE = 115, SY_UNIT_EN_EH = 116, SY_UNIT_EN_EY = 117, SY_UNIT_EN_EA = 118 /* air */,
    SY_UNIT_EN_AX = 119 /* schwa */, SY_UNIT_EN_OW = 120, SY_UNIT_EN_ER = 121 /* nurse */, SY_UNIT_EN_IH = 122,
    SY_UNIT_EN_IA = 123 /* near */, SY_UNIT_EN_IY = 124, SY_UNIT_EN_UH = 125, SY_UNIT_EN_UA = 126 /* cure */,
    SY_UNIT_EN_UW = 127
};

/* Class bits: bit 7 vowel or final (with bit 6), bit 6 alone a sonorant
 * consonant. */
#define SY_UNIT_VOWEL 0x80u
#define SY_UNIT_SONORANT 0x40u
extern const uint8_t syData_UnitClass[SY_UNIT_COUNT];
/* A 7-bit phonetic code per unit: manner in bits 3..5, place or vowel in
 * bits 0..2, one feature in bit 6 (0 for units without a code: 0, the
 * Cantonese units and the English units no symbol writes).
 *   manner: 1 stop, 2 affricate, 3 fricative, 4 nasal, 5 liquid (lateral
 *   or rhotic), 6 glide, 7 vowel or final;
 *   consonant place: 0 dental, 1 bilabial, 2 labiodental, 3 alveolar,
 *   4 retroflex or postalveolar, 5 palatal, 6 velar, 7 glottal; feature:
 *   aspirated (Mandarin), voiced (English);
 *   vowel (the nucleus): 0 a, 1 o, 2 e, 3 i, 4 u, 5 u-umlaut, 6 rhotic
 *   (er and the r-finals), 7 apical vowel or syllabic nasal; feature: a
 *   glide or coda besides the nucleus (Mandarin medial or coda, English
 *   diphthong). */
extern const uint8_t syData_UnitValue[SY_UNIT_COUNT];

/* Class queries; codes of 243 and above are neither vowels nor consonants. */
int32_t syUnit_IsVowel(uint32_t unit);
int32_t syUnit_IsConsonant(uint32_t unit);    /* 1..242 with bit 7 clear */
int32_t syUnit_IsNotSonorant(uint32_t unit);  /* bit 6 clear */
/* The combined class 0..3, also the unit-kind test of the questions:
 * Chinese units 1 sonorant, 0 other; English units 2 sonorant, 3 other. */
uint32_t syUnit_Class4(uint32_t unit);
uint32_t syUnit_Value(uint32_t unit);

/* English phone codes (the English utterance's, 0..47) to units: 0 -> 0,
 * consonants 1..26 as listed, vowels 27..47 -> code + 80; 48 and above 0. */
#define SY_EN_PHONE_CODES 48u
uint32_t syUnit_FromEnPhone(uint32_t phone);
/* The English phone map of the context questions: the phone-to-unit table
 * plus the pause (254 -> 243); the utterance's edge codes count as 243,
 * a phone outside the map as 0. */
#define SY_EN_PHONE_PAUSE 254 /* as sy_en_utt.h writes it, so both headers may be included */
uint32_t syUnit_MapEnPhone(uint32_t phone);

/* Unit sets of the questions: 243 listed sets (0..242) of unit codes (the
 * phonetic classes of sy_units.cpp; unused sets are empty), and sets
 * computed from the class bits and the special codes:
 *   246 vowel or final (bit 7)          247 consonant (1..242, bit 7 clear)
 *   248 sonorant (bit 6)                249 obstruent (consonant, bit 6 clear)
 *   250 sonorant consonant (bit 6 without bit 7)
 *   251 the pause 243                   252 the edge 244
 *   253 pause or edge (243, 244)        254 any special code 243..246
 *   255 any unit 1..242
 * Sets 243..245 hold nothing. */
#define SY_UNIT_SETS 243u
int32_t syUnitSet_Contains(uint32_t set, uint32_t unit);
/* The codes of listed set s (count written to *count), or null. */
const uint8_t *syUnitSet_Codes(uint32_t set, uint32_t *count);

#ifdef __cplusplus
}
#endif
