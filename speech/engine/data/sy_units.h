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

/* Class bits: bit 7 vowel or final (with bit 6), bit 6 alone a sonorant
 * consonant. */
#define SY_UNIT_VOWEL 0x80u
#define SY_UNIT_SONORANT 0x40u
extern const uint8_t syData_UnitClass[SY_UNIT_COUNT];
/* A 7-bit value per unit. */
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
#define SY_EN_PHONE_PAUSE 254u
uint32_t syUnit_MapEnPhone(uint32_t phone);

/* Unit sets of the questions: 243 listed sets (0..242) of unit codes, sets
 * 246..255 computed from the class bits and the special codes; any other
 * set holds nothing. */
#define SY_UNIT_SETS 243u
int32_t syUnitSet_Contains(uint32_t set, uint32_t unit);
/* The codes of listed set s (count written to *count), or null. */
const uint8_t *syUnitSet_Codes(uint32_t set, uint32_t *count);

#ifdef __cplusplus
}
#endif
