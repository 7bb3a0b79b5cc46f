/* English phone symbols and syllables: the inline phone notation (ISO 8859-1
 * symbols for the phone codes of sy_en_utt.h), utterances built straight
 * from phone symbols, inline "[=...]" phone tags inside English text, the
 * onset shift used when prosodic words are joined, and the syllabifier that
 * cuts a phone string into syllables (used here and by the sentence source).
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stress marks in the phone notation: before a syllable's phones. */
#define SY_EN_MARK_PRIMARY 0xCD
#define SY_EN_MARK_SECONDARY 0xCE

/* Longest window of phones given to the syllabifier at once. */
#define SY_EN_SYLLABIFY_WINDOW 16

/* Decodes one phone symbol at sym (at most avail bytes). Writes its phone
 * codes to codes (one or two) and returns the bytes used; 0 when the bytes
 * start no symbol (nothing written). *count receives the number of codes. */
int32_t syEnPhone_Symbol(const uint8_t *sym, int32_t avail, uint8_t codes[2], int32_t *count);

/* Builds one utterance from `length` bytes of phone symbols: the phones
 * (stress marks 0xCD/0xCE before a syllable), syllables from the
 * syllabifier over windows of at most 16 phones, one prosodic word over all
 * real syllables, sentinels, maps and edge break levels. Input stops at 768
 * phones or 288 syllables; bytes that start no symbol are skipped. An empty
 * input leaves syllable count and phone count 0. Returns length (0 with the
 * status word 0 when env is already failed). */
int32_t syEnUtt_FromPhones(syEnv *env, syEnUtt *utt, const uint8_t *phones, int32_t length);

/* Inline phone tag inside English text: tag points at "[" of "[=", phone
 * symbols, "]" (NUL-terminated text). The tag's phones are appended as
 * syllables of the current word (the last word record; the syllable count
 * of that word grows) with the phone-to-syllable map extended. Returns the
 * bytes consumed (through "]", or up to the NUL when "]" is missing; 1 when
 * the bytes are not a phone tag). Phones and syllables beyond the record's
 * sentence limits are dropped. */
int32_t syEnUtt_ParsePhoneTag(syEnUtt *utt, const uint8_t *tag);

/* Joins syllable s to the one before it inside a prosodic word: the break
 * level after s - 1 becomes 1, and the first phone of s moves one phone
 * earlier when the phone before the boundary is a consonant other than 24
 * and either the boundary phone is a vowel, or it is 25 after a 7 or 19.
 * Out-of-range s is ignored. */
void syEnUtt_ShiftOnset(syEnUtt *utt, int32_t s);

/* Syllabifier: writes syllable records to out for the count phones
 * (firstPhone relative to phones[0], stress from marks (one per phone:
 * 10, 9, 1 or 0) or 0 without marks, break level 1, the last 2; other
 * fields 0) and returns their number (at most count; 0 for count <= 0). */
int32_t syEnSyllabify(syEnSyllable *out, const uint8_t *phones, int32_t count, const uint8_t *marks);

#ifdef __cplusplus
}
#endif
