/* The English-word dictionary of Latin words inside Chinese text: for a word,
 * its units of the Chinese voice, its class and its stressed syllables. The
 * section is the English lexicon's letter trie (a count, then the trie words:
 * -1 no continuation, a negative word an entry block, others a child node)
 * over blocks of entries: the entry's remaining letters (bit 15 marks the
 * first word, bits 10..13 the letter count, five bits a letter), a word of
 * unit count - 1 (bits 11..14), class (bits 6..10; 31: the class is in the
 * next word's low 7 bits, whose bits 7..14 carry the first 8 stream bits) and
 * the primary and secondary stressed syllables (bits 3..5, 0..2; 1-based, 0
 * none), then the unit codes, 6 bits each (unit - 81, 47 for none), in a
 * stream of 15 bits a word, first bit highest. Layout constants in
 * speech/engine/data/sy_layouts.h (SY_ENLEX_*, SY_ENWORD_*).
 *
 * The pipeline opens the section; Latin runs are read through the English
 * lexicon instead. Every read is bounded by the section; a failed read or a
 * malformed entry sets the status word 0. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Units an entry holds at most. */
#define SY_CN_DICT_MAX_UNITS 16u

/* -1 when the packs hold the dictionary section, else 0. */
int32_t syCnLatin_DictProbe(syEnv *env, syResPackList *packs);
/* Opens the section: -1 opened or missing (item null), 0 refused (a count
 * that does not fit the section; status word 0). */
int32_t syCnLatin_DictOpen(syEnv *env, syCnLatinDict *dict, syResPackList *packs);
void syCnLatin_DictClose(syEnv *env, syCnLatinDict *dict);

/* The entry of the count letters (either case; letters only): its
 * reference (the byte offset of its first word in the section), 0 when the
 * dictionary does not hold the word. */
uint32_t syCnLatin_DictFind(syEnv *env, const syCnLatinDict *dict, const uint8_t *letters, uint32_t count);
/* The entry's class (0..127); 0 on failure. */
uint32_t syCnLatin_DictClass(syEnv *env, const syCnLatinDict *dict, uint32_t reference);
/* The entry's units (room for 16; a code for no unit gives 0). Returns the
 * count, 0 on failure. */
uint32_t syCnLatin_DictUnits(syEnv *env, const syCnLatinDict *dict, uint32_t reference, uint8_t *units);
/* The entry's stressed syllables (1-based, 0 none). -1 read, 0 on failure. */
int32_t syCnLatin_DictStress(syEnv *env, const syCnLatinDict *dict, uint32_t reference, uint8_t *primary,
                             uint8_t *secondary);

#ifdef __cplusplus
}
#endif
