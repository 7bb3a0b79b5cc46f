/* Latin letters and English words inside Chinese text: the reader that turns
 * a run's Latin text, or phone symbols, into syllable slots made of the
 * Chinese voice's English units (81..127). C-compatible.
 *
 * A Latin run is read word by word: short upper-case abbreviations and words
 * the spell decision picks are spelled letter by letter (letter names), a
 * word of the English lexicon is read from its entry (with prefix and
 * suffix), any other word through English letter-to-sound. The units of a
 * read word are cut into syllables by bonding neighbouring units; each
 * syllable becomes a slot of script kind 2 whose tone byte is a stress code:
 * 1 unstressed, 2 primary, 3 secondary, 4 the first vowel of a lexicon word
 * without primary stress. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stress codes of Latin syllables (their tone byte). */
#define SY_CN_LATIN_UNSTRESSED 1u
#define SY_CN_LATIN_PRIMARY 2u
#define SY_CN_LATIN_SECONDARY 3u
#define SY_CN_LATIN_NO_PRIMARY 4u

/* Word position code of a Latin word's first syllable (0 on the others). */
#define SY_CN_LATIN_WORD_START 2u
/* Break level written around Latin words and at rhythm-unit cuts. */
#define SY_CN_LATIN_BREAK 2u
/* Syllables of one rhythm unit at most. */
#define SY_CN_LATIN_RHYTHM_MAX 15u
/* Units one bond table holds; longer unit strings are cut in windows. */
#define SY_CN_LATIN_BOND_UNITS 64u

/* Reads len bytes of Latin text into new slots of the run (script 2); the
 * flush gives at most 15 bytes, longer texts are read in pieces of 15. Only
 * with the English lexicon open and only text of letters, "'" and "-";
 * other text is left alone. 0 when the status word is (or went) 0. */
int32_t syCnLatin_Read(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *text, uint32_t len);

/* Reads phone symbols into new slots (reread: replace the slots of the run's
 * last Latin word instead). 0 when the status word is (or went) 0. */
int32_t syCnLatin_Phones(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *symbols, uint32_t len,
                         int32_t reread);
/* The phone-symbol reader itself: symbols into slots appended to the run
 * (rhythm units of at most 15 syllables). Returns the syllables written. */
uint32_t syCnLatin_ReadPhones(syCnRun *run, const uint8_t *symbols, uint32_t len);

/* The letter names of count letters (case folded; other bytes give
 * nothing) into units (room for 6 per letter). Returns the unit count. */
uint32_t syCnLatin_Spell(const uint8_t *letters, uint32_t count, uint8_t *units);
/* Writes the syllables of the spelled letters as slots of the run from
 * firstSlot on (every letter one syllable of stress 2, W two: 2 then 1),
 * their text offsets textOffset + the letter's index, each with the spelled
 * flag. Returns the
 * syllables written (fewer when the run is full). */
uint32_t syCnLatin_SpellSyllables(syCnRun *run, const uint8_t *letters, uint32_t count, uint32_t firstSlot,
                                  uint32_t textOffset);

/* Cuts count units into syllables: writes the index of each syllable's
 * first unit into firstUnits (room entries) and returns the syllable count
 * (0 units: none, 1 unit: one). Strings longer than the bond table are cut
 * in windows of at most 64 units, ending after a vowel where the window
 * has one. */
uint32_t syCnLatin_SyllableStarts(const uint8_t *units, uint32_t count, uint8_t *firstUnits, uint32_t room);
/* The same written as slots of the run from firstSlot on (text offset
 * textOffset on each). marks (or null): English stress marks per unit; a
 * vowel's mark sets its syllable's stress code (1 -> 4, 9 -> 3, 10 -> 2,
 * other -> 1); without marks every syllable gets 1. A syllable of more
 * units than a slot holds continues in the next slot. Returns the slots
 * written (fewer when the run is full). */
uint32_t syCnLatin_Syllabify(syCnRun *run, uint32_t firstSlot, const uint8_t *units, uint32_t count,
                             const uint8_t *marks, uint32_t textOffset);

/* ASCII to the engine's text codes: 0 for a control byte; 2 with a two-byte
 * code written to out (blank, tab and vertical tab the ideographic space
 * 0xA1A1, line feed 0xDC87, "$" and "~" their full-width forms, 0x80 the
 * euro sign 0xA2E3, other printable ASCII its full-width form 0xA3,
 * byte + 0x80); 3 for a digit and 5 for a letter or a byte above 0x80
 * (both kept as they are). */
uint32_t syChar_AsciiToEngine(uint8_t byte, uint8_t out[2]);

#ifdef __cplusplus
}
#endif
