/* English letter-to-sound and stress prediction: the phones of a word that
 * the English lexicon does not hold, and the stress codes of its syllables.
 *
 * Each letter "a".."z" has a short list of the phones it may stand for (the
 * table below); a decision tree per letter (sy_tree.h) picks the list entry
 * from the letter's context, and the stress tree gives each syllable a class.
 * Every letter tree is its own section (syId_EnLtsA..syId_EnLtsZ), the stress
 * tree too (syId_EnLtsStress), all in the decision-tree layout of sy_tree.h.
 *
 * Used by the English pipeline, the lexicon reader (entries without stored
 * phones), the English sentence source and the reader of English words inside
 * Chinese text. The phone table and the feature layouts below are shared with
 * the trainer (tools/englex/lts_train.h), which includes this header for them
 * only. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Phone lists ----
 * For each letter a to z: a count, then that many entries. An entry's low
 * byte is a phone code (1..47), its high byte, when nonzero, a second phone
 * that follows it; SY_EN_NO_PHONE (48) stands for no phone. A letter tree's
 * class is the index of the entry to use. */
#define SY_EN_LTS_LETTERS 26u
#define SY_EN_LTS_MAX_ENTRIES 15u
#define SY_EN_LTS_PHONES_WORDS 166u

#ifdef __cplusplus
#define SY_EN_LTS_TABLE static constexpr
#else
#define SY_EN_LTS_TABLE static const
#endif
#define SY_EN_LTS_2(a, b) ((uint16_t)((a) | ((b) << 8)))
SY_EN_LTS_TABLE uint16_t syEnLts_Phones[SY_EN_LTS_PHONES_WORDS] = {
    /* a */ 12, 28, 29, 35, 37, 39, 48, 42, 34, SY_EN_LTS_2(36, 10), 36, 30, 40,
    /* b */ 2, 18, 48,
    /* c */ 5, 1, 8, 48, 2, 3,
    /* d */ 4, 19, 48, 7, 16,
    /* e */ 15, 39, 36, 37, 42, SY_EN_LTS_2(42, 10), 44, 41, 44, 48, SY_EN_LTS_2(36, 10), SY_EN_LTS_2(25, 47),
    SY_EN_LTS_2(47, 39), 47, SY_EN_LTS_2(25, 39), 40,
    /* f */ 3, 5, 48, 17,
    /* g */ 5, 20, 16, 48, 13, 5,
    /* h */ 2, 9, 48,
    /* i */ 10, 42, 44, 39, 31, 41, 48, SY_EN_LTS_2(25, 39), SY_EN_LTS_2(31, 39), 17, 25,
    /* j */ 2, 16, 13,
    /* k */ 3, 8, 48, SY_EN_LTS_2(8, 39),
    /* l */ 5, 23, SY_EN_LTS_2(39, 23), 48, 23, SY_EN_LTS_2(36, 23),
    /* m */ 4, 21, 48, SY_EN_LTS_2(39, 21), SY_EN_LTS_2(21, 39),
    /* n */ 5, 22, 24, 48, 22, SY_EN_LTS_2(36, 22),
    /* o */ 14, 29, 34, 28, 39, 30, 41, 48, 40, 47, 45, 33, SY_EN_LTS_2(26, 29), SY_EN_LTS_2(26, 28),
    SY_EN_LTS_2(26, 39),
    /* p */ 3, 6, 48, 5,
    /* q */ 2, 8, SY_EN_LTS_2(8, 26),
    /* r */ 3, 10, 48, 41,
    /* s */ 5, 1, 15, 3, 48, 13,
    /* t */ 6, 7, 3, 4, 48, 14, 2,
    /* u */ 13, 45, 29, SY_EN_LTS_2(25, 47), 48, 47, SY_EN_LTS_2(25, 45), 39, 41, SY_EN_LTS_2(25, 41), 42, 26,
    SY_EN_LTS_2(25, 39), SY_EN_LTS_2(39, 26),
    /* v */ 1, 17,
    /* w */ 2, 26, 48,
    /* x */ 3, SY_EN_LTS_2(8, 1), SY_EN_LTS_2(20, 15), SY_EN_LTS_2(8, 3),
    /* y */ 6, 42, 44, 25, 39, 31, 48,
    /* z */ 5, 1, 15, 13, 48, SY_EN_LTS_2(7, 1),
};
#undef SY_EN_LTS_2

/* The list of letter (0..25): its count word, followed by the entries. */
static inline const uint16_t *syEnLts_PhoneList(uint32_t letter)
{
    const uint16_t *p = syEnLts_Phones;
    for (uint32_t k = 0; k < letter && k < SY_EN_LTS_LETTERS; k++)
        p += 1u + p[0];
    return p;
}

/* ---- Letter-tree features (12 bytes) ----
 * 0..3 the letters at j-4..j-1, 4..7 the letters at j+1..j+4 (a = 0 .. z =
 * 25, SY_EN_LTS_OUTSIDE beyond the word); 8, 9, 10 the phones written at
 * output positions i-3, i-2, i-1 (0 when j is below 3, 2, 1); 11 the last
 * written phone that is not 48 (0 if none). */
#define SY_EN_LTS_FEATURES 12u
#define SY_EN_LTS_OUTSIDE 26u
#define SY_EN_LTS_LETTER_VALUES 27u /* values of features 0..7 */
#define SY_EN_LTS_PHONE_VALUES 49u  /* values of features 8..11 */

/* ---- Stress-tree features (32 bytes) ----
 * 0 the syllable's vowel - 27; 1..4 the word's first four phones; 5..8 its
 * last four (8 the last); 9..13 the five phones before the vowel, 14..18 the
 * five after it (0 outside the word); 19 the previous syllable's class, 20
 * the class two back (SY_EN_LTS_NO_CLASS when none); 21 the syllable count,
 * 22 the phone count (both at most 255); 23..31 zero. Classes: 0 light, 1
 * primary, 2 secondary. */
#define SY_EN_LTS_STRESS_FEATURES 32u
#define SY_EN_LTS_NO_CLASS 3u
#define SY_EN_LTS_STRESS_CLASSES 3u

/* Stress codes of a syllable of an English word inside Chinese text (its
 * tone byte). */
#define SY_EN_LTS_CN_LIGHT 1u
#define SY_EN_LTS_CN_ONESYL 2u

/* A letter: its phone list and its tree (no tree when the list has one
 * entry). */
typedef struct syEnLtsLetter {
    const uint16_t *phones; /* count word, then the entries */
    syTree tree;
} syEnLtsLetter;

/* The module record: the stress tree, then the letters a..z. */
typedef struct syEnLts {
    syTree general;
    syEnLtsLetter letters[SY_EN_LTS_LETTERS];
} syEnLts;

/* Attaches each letter's list and loads the tree of every letter whose list
 * has more than one entry, then the stress tree; stops at the first failure
 * (status 0). A missing section is no failure: that tree then always gives
 * class 0 (the first entry; a light syllable). */
void syEnLts_Init(syEnv *env, syEnLts *module, syResPackList *packs);
/* Frees the stress tree, then the letter trees from z back to a (also when
 * the status word is 0). */
void syEnLts_Release(syEnv *env, syEnLts *module);

/* The phones of the word letters[0..letterCount) (letters case-insensitive;
 * a byte that is not a letter writes nothing and reads as outside the word
 * to its neighbours). outPhones needs room for SY_EN_LTS_ROOM(letterCount)
 * codes (two per letter). Returns the phone count (codes 1..47). A failed
 * classification or a tree class past the letter's list: 0 phones, status 0. */
#define SY_EN_LTS_ROOM(letterCount) (2u * (letterCount))
uint32_t syEnLts_Convert(syEnv *env, syEnLts *module, uint8_t *outPhones, const char *letters, uint32_t letterCount);

/* Stress codes for the syllables of an English utterance word: syllable k's
 * phones start at phones[syllables[k].firstPhone - syllables[0].firstPhone]
 * (phones: the word's phoneCount phones). One syllable: SY_EN_STRESS_ONESYL
 * without the tree. Otherwise class 0/1/2 becomes SY_EN_STRESS_LIGHT /
 * PRIMARY / SECOND (a class above 2 counts as 0). A syllable without a vowel
 * is light without the tree. A failed classification (status 0) ends the
 * prediction at that syllable: it and the later ones are left unchanged. */
void syEnLts_StressEnglish(syEnv *env, syTree *tree, syEnSyllable *syllables, uint32_t syllableCount,
                           const uint8_t *phones, uint32_t phoneCount);

/* The same for the syllable records of an English word inside Chinese text
 * (the Chinese front end's 8-byte syllable record): firstUnit plays the part
 * of firstPhone, the stress code goes into the tone byte: 1 light, 2
 * primary (and a one-syllable word), 3 secondary. phones may be English
 * phone codes (1..47) or the Chinese voice's English units (81..127), which
 * are read as the phone codes they stand for. */
struct syCnSyl;
void syEnLts_StressInChinese(syEnv *env, syTree *tree, struct syCnSyl *syllables, const uint8_t *phones,
                             uint32_t phoneCount, uint32_t syllableCount);

#ifdef __cplusplus
}
#endif
