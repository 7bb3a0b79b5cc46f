/* The English pronunciation lexicon: for an English word, the entries whose
 * letters start it (or whose stem does), and for an entry its phones,
 * syllable count, stress pattern, class byte and context lists. Two pack
 * sections: the index (letter trie, entry blocks and their sorted regions)
 * and the entry section (the exception list). Layout in
 * speech/engine/data/sy_layouts.h (SY_ENLEX_*), the stress patterns in
 * speech/engine/data/sy_en_stress.h. C-compatible.
 *
 * Nothing of the lexicon is held in memory but the handle: every comparison
 * reads 16-bit words through the pack's block cache, every read is bounded
 * by its section. A failed read sets the status word 0; a lookup then
 * answers 0 items and a decode 0.
 *
 * Entry references (32-bit): bit 31 an exception entry, whose low 19 bits
 * are the byte offset of its data (word 0) in the entry section. Otherwise
 * a regular entry: bits 0..18, with bit 29 as a 20th bit, count 16-bit
 * words from the index section's start to the entry's data (its context
 * list when it has one, else word 0), so entries reach 2 MB into the
 * section. Bit 30: the entry has a context list, whose size in 16-bit words
 * is in bits 19..28 (the field holds size + 2,048, which is what sets bit
 * 30). */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

struct syEnLts;

/* At most this many items per lookup. */
#define SY_EN_LEX_MAX_ITEMS 16u
/* Phones an entry stores; phones a decoded entry holds (letter-to-sound
 * may give more than an entry stores; more than this are cut). */
#define SY_EN_LEX_MAX_PHONES 16u
#define SY_EN_LEX_ENTRY_PHONES 40u

/* Reference fields. */
#define SY_EN_LEX_REF_EXCEPTION 0x80000000u
#define SY_EN_LEX_REF_CONTEXT 0x40000000u
#define SY_EN_LEX_REF_HIGH_BIT 0x20000000u
#define SY_EN_LEX_REF_EXC_OFFSET(ref) ((ref) & 0x7FFFFu)
#define SY_EN_LEX_REF_WORD(ref) (((ref) & 0x7FFFFu) | (((ref) >> 10) & 0x80000u))
#define SY_EN_LEX_REF_LIST_WORDS(ref) (((ref) >> 19) & 0x3FFu)

/* Match kinds of an item. */
#define SY_EN_LEX_EXACT 1u     /* the entry's letters start the word */
#define SY_EN_LEX_STEM_E 2u    /* the entry ends in "e"; the word agrees up to it */
#define SY_EN_LEX_STEM_Y 4u    /* ... in "y" */
#define SY_EN_LEX_STEM_F 8u    /* ... in "f" */
#define SY_EN_LEX_STEM_FE 16u  /* ... in "fe" */

/* "No such syllable" for the stress positions. */
#define SY_EN_LEX_NONE 255u

/* The lexicon handle. Zero-filled means closed (and empty). */
typedef struct syEnLex {
    syResItem *index;     /* the index section, null when missing */
    uint32_t trie;        /* offset of the trie words (4) */
    uint32_t data;        /* offset of the data after the trie's word table */
    syResItem *entries;   /* the entry section (exceptions), null when missing */
    uint32_t count;       /* N, the trie word count */
    uint32_t indexSize;   /* bytes of the index section */
    uint32_t entriesSize; /* bytes of the entry section */
} syEnLex;

/* One lookup result (8 bytes). */
typedef struct syEnLexItem {
    uint32_t reference; /* entry reference (see above) */
    uint8_t letters;    /* letters of the word the entry covers (the stem's for kinds 2..16) */
    uint8_t kind;       /* SY_EN_LEX_EXACT or a SY_EN_LEX_STEM_* */
    uint8_t spare[2];
} syEnLexItem;

/* A decoded entry. */
typedef struct syEnEntry {
    uint8_t phones[SY_EN_LEX_ENTRY_PHONES]; /* English phone codes 1..64 */
    uint8_t phoneCount;
    uint8_t primary;        /* 0-based syllable of the first primary stress, or SY_EN_LEX_NONE */
    uint8_t primary2;       /* the second primary stress, or SY_EN_LEX_NONE */
    uint8_t secondary;      /* the secondary stress, or SY_EN_LEX_NONE */
    uint8_t syllableCount;  /* 1..158 (an entry counts at most 255) */
    uint8_t wordClass;      /* the class byte */
    uint8_t pattern;        /* stress pattern number 0..63 */
    uint8_t hasContext;     /* 1: the entry carries a context list */
    uint8_t fromLetters;    /* 1: the phones came from letter-to-sound */
    uint8_t spare[3];
} syEnEntry;

/* Opens the index section, then (only when the index exists) the entry
 * section, and reads N. A missing index leaves the lexicon empty (no items)
 * and is not a failure. Returns -1 with the index open, 0 without (or
 * failed: status 0). */
int32_t syEnLex_Open(syEnv *env, syEnLex *lex, syResPackList *packs);
/* Frees the items in reverse order and zero-fills the handle; also when the
 * status word is 0. */
void syEnLex_Close(syEnv *env, syEnLex *lex);

/* -1 when the packs hold the index section, else 0. */
int32_t syEnLex_Probe(syEnv *env, syResPackList *packs);

/* Opens or closes the entry section alone. OpenEntries: -1 opened, 0 not
 * there (or failed). */
int32_t syEnLex_OpenEntries(syEnv *env, syEnLex *lex, syResPackList *packs);
void syEnLex_CloseEntries(syEnv *env, syEnLex *lex);

/* Looks up the word starting at text: length is the number of bytes
 * readable from text (the word and whatever follows it); the word's letters
 * are the ASCII letters from text on (either case), the first other byte or
 * the end ends it. Fills up to 16 items and returns their count: an
 * exception entry alone, or the trie's entries in the order of the letters
 * they cover, each length's exact entry before its stem matches; an exact
 * entry covering the whole word replaces all others and ends the lookup.
 * Stems of one letter never match. 0 on failure (status 0). */
uint32_t syEnLex_Lookup(syEnv *env, const syEnLex *lex, const char *text, uint32_t length,
                        syEnLexItem items[SY_EN_LEX_MAX_ITEMS]);

/* Decodes the entry reference names (exception or regular). An entry
 * without stored phones gets them from lts for letters (letterCount
 * letters; lts null: no phones). Returns the phone count, 0 on failure
 * (status 0) or when no phones could be had. */
uint32_t syEnLex_Decode(syEnv *env, const syEnLex *lex, struct syEnLts *lts, uint32_t reference, syEnEntry *out,
                        const char *letters, uint32_t letterCount);
/* Decodes the exception entry whose data starts at offset (bytes into the
 * entry section). Returns the phone count, 0 on failure. */
uint32_t syEnLex_DecodeException(syEnv *env, const syEnLex *lex, uint32_t offset, syEnEntry *out);

/* The entry's syllable count (0 on failure); *firstWord (may be null) gets
 * the entry's word 0. */
uint32_t syEnLex_SyllableCount(syEnv *env, const syEnLex *lex, uint32_t reference, uint16_t *firstWord);
/* The entry's class byte (0 on failure). */
uint32_t syEnLex_Class(syEnv *env, const syEnLex *lex, uint32_t reference);

/* 2 when (word, second) is one of the entry's pairs, 1 when word is one of
 * its singles (second 0: only the singles are searched), else 0 (also for an
 * entry without a list, and on failure). */
int32_t syEnLex_InContext(syEnv *env, const syEnLex *lex, uint32_t reference, uint32_t word, uint32_t second);

#ifdef __cplusplus
}
#endif
