/* The letter-to-sound tree set of English words inside Chinese text: one
 * section with a tree per letter "a".."z" that picks a class of units for
 * the letter from its neighbours and the classes already given, and a
 * stress tree that scores each syllable's first vowel unit. Layout in
 * speech/engine/data/sy_layouts.h (SY_LTS_*). The pipeline opens the
 * section; Latin runs are read through the English lexicon and
 * letter-to-sound module instead, so these walks serve the section's own
 * users and checks. C-compatible.
 *
 * Every read is bounded by the section; a walk takes at most as many steps
 * as the section has bytes. A failed read, an offset outside the section or
 * a class outside the unit table sets the status word 0. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Letters a letter tree's word may have; syllables the stress tree takes. */
#define SY_CN_LTS_MAX_LETTERS 64u
#define SY_CN_LTS_MAX_SYLLABLES 32u
/* Classes of the letter trees' unit table. */
#define SY_CN_LTS_CLASSES 58u
/* Feature values: a letter outside the word; a unit outside the word (or
 * not in the stress tree's unit list); no class before the word's start. */
#define SY_CN_LTS_OUTSIDE 26u
#define SY_CN_LTS_NO_UNIT 44u
#define SY_CN_LTS_START_CLASS 3u
#define SY_CN_LTS_LETTER_FEATURES 11u
#define SY_CN_LTS_STRESS_FEATURES 10u

/* Opens the tree set of the packs: the 27 tree offsets, each inside the
 * section. A missing section leaves tree->item null (-1, no failure); a
 * section too short or with an offset outside it is refused (0, status
 * word 0). */
int32_t syCnLatin_TreeOpen(syEnv *env, syCnLatinTree *tree, syResPackList *packs);
void syCnLatin_TreeClose(syEnv *env, syCnLatinTree *tree);

/* Walks tree number treeNumber (0..25 letters, 26 stress) with the feature
 * values (11 for a letter tree, 10 for the stress tree) to its leaf: the
 * class. Stress tree: *score (may be null) gets the leaf's score (255 - s
 * for class 0). 0 on failure (status word 0). */
uint32_t syCnLatin_TreeWalk(syEnv *env, const syCnLatinTree *tree, const uint8_t *features, uint32_t treeNumber,
                            uint32_t *score);

/* The units of the word's count letters (at most 64; letters only, either
 * case), walking each letter's tree: room for 2 units per letter. Returns
 * the unit count; 0 for a longer word, without the section, or on failure. */
uint32_t syCnLatin_LetterToSound(syEnv *env, const syCnLatinTree *tree, const uint8_t *letters, uint32_t count,
                                 uint8_t *units);

/* Stress codes of syllableCount syllables (at most 32) of the units:
 * syllable k starts at firstUnits[k] and ends where the next starts. The
 * stress tree scores each syllable's first vowel unit (a syllable without
 * one gets class 0 and no score); the best score gets 2 (the first of equal
 * scores), the others 1, written to codes. -1 done, 0 on failure or
 * without the section. */
int32_t syCnLatin_AssignStress(syEnv *env, const syCnLatinTree *tree, const uint8_t *units, uint32_t unitCount,
                               const uint8_t *firstUnits, uint32_t syllableCount, uint8_t *codes);

#ifdef __cplusplus
}
#endif
