/* The Chinese lexicon (one pack section, Mandarin or Cantonese) and word
 * segmentation of a run's new characters. Section layout in
 * speech/engine/data/sy_layouts.h (SY_CNLEX_*), syllable tables in
 * speech/engine/data/sy_cn_syllables.h. C-compatible.
 *
 * The section is checked when it is opened: the head, every index word and
 * every block, entry and string it reaches must lie inside the section and
 * agree with itself; a section that does not is refused (the open answers 0
 * with the status word still set, which creation reports as a malformed
 * resource). Reads after a successful open cannot leave the section.
 *
 * What the checks ask beyond the layout: blocks at even offsets; an index
 * word with bit 31 names, in bits 1..30, the block of a character that starts
 * no longer word (0: no entry at all); the reading a character takes alone and
 * every reading number of an entry below that character's reading count
 * (number 0 is always allowed: a character without readings reads empty);
 * entries sorted by their characters, each ending inside its list; strings
 * NUL-terminated within 8 (part of speech) or 9 (tag letters) letters. The
 * number of strings in a table is its first offset / 2.
 *
 * Segmentation (syCnSeg_Run) writes, per new character, one slot: word
 * length and rhythm codes (n on a word's first slot, then -1, -2 ...), the
 * entry reference on the first slot, the part-of-speech code (the first code
 * of the entry's string; the letter "n", 110, for a one-character word
 * without entry; the word class for a user-dictionary word, which also gets
 * flag 0x8 on its first slot), the reading (initial, final, tone), flag 0x80
 * on direct-reading characters and the segmented stage. Marks already on a
 * slot (flags, the break before it) stay; a reading a tag gave (flag 0x2)
 * stays, with 0x200 too it takes the lexicon's tone when initial and final
 * agree. The Taiwan readings apply to Mandarin only. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Word lengths the lexicon holds. */
#define SY_CN_LEX_MAX_WORD 4u
#define SY_CN_LEX_MAX_TAGS 9u
#define SY_CN_LEX_MAX_POS 8u

/* Segmentation costs. */
#define SY_CN_COST_SINGLE 142u /* one-character lexicon word, plus its extra cost */
#define SY_CN_COST_WORD 110u   /* longer lexicon word, plus its extra cost; words without entry */

/* Entry references: offset / 2 in bits 0..23, the word length in 24..27
 * (1 for a character's own entry). */
#define SY_CN_REF_LENGTH(ref) (((ref) >> 24) & 0xFu)
#define SY_CN_REF_OFFSET(ref) (((ref) & 0xFFFFFFu) * 2u)

/* Words starting at a position: index 0 for one character ... 3 for four. */
typedef struct syCnLexMatch {
    uint32_t ref[SY_CN_LEX_MAX_WORD];       /* 0: no word of that length */
    uint8_t cost[SY_CN_LEX_MAX_WORD];       /* extra segmentation cost */
    uint8_t rhythm[SY_CN_LEX_MAX_WORD];     /* rhythm class of 3 and 4 character words */
    uint8_t readingNo[SY_CN_LEX_MAX_WORD][SY_CN_LEX_MAX_WORD]; /* [length-1][character] */
    int32_t found;                          /* -1: the character has an entry */
    uint32_t readings;                      /* section offset of the character's reading list */
    uint8_t readingCount;
} syCnLexMatch;

/* Part-of-speech codes of an entry. */
typedef struct syCnPosCodes {
    uint8_t count;
    uint8_t codes[SY_CN_LEX_MAX_POS];
} syCnPosCodes;

/* Tag letters of an entry and their score bytes. */
typedef struct syCnTagLetters {
    uint8_t count;
    uint8_t letters[SY_CN_LEX_MAX_TAGS];
    uint8_t scores[SY_CN_LEX_MAX_TAGS];
} syCnTagLetters;

/* Opens the pipeline's lexicon: Cantonese (kind 4) when the speaker's own
 * sub-pack (speaker number speakerId, syData_SpeakerId) holds the Cantonese
 * marker, else Mandarin (kind 1). The lexicon itself is looked up in the
 * whole pack list. The check takes SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS
 * bytes from the bottom of the heap while it runs. A missing
 * lexicon leaves lex->item null and answers -1. 0 for a section that fails
 * its checks (status word left set) or a failed read (status word 0). */
int32_t syCnLex_Open(syEnv *env, syCnLex *lex, syResPackList *packs, uint32_t speakerId);
/* syCnLex_Open for a pack list whose lexicon of the chosen kind was checked
 * whole already (checked->accepted for its language): the walk is skipped
 * and the check's scanLists taken; the header's table offsets are still
 * read and bounded. Without a verdict for that language (or checked null)
 * the section is checked as syCnLex_Open does. */
int32_t syCnLex_OpenChecked(syEnv *env, syCnLex *lex, syResPackList *packs, uint32_t speakerId,
                            const syCnLexChecked *checked);
/* Index of a language kind in syCnLexChecked's arrays. */
#define SY_CN_LEX_CHECK_INDEX(kind) ((kind) == SY_CN_LANG_CANTONESE ? 1u : 0u)
void syCnLex_Close(syEnv *env, syCnLex *lex);

/* Fills m for the words starting at chars (two GBK bytes each, count
 * characters available); longest 1..4. Characters outside the index give an
 * empty record. 0 on a failed read. */
int32_t syCnLex_Match(syEnv *env, const syCnLex *lex, const uint8_t *chars, uint32_t count, uint32_t longest,
                      syCnLexMatch *m);

/* Bit 14 of an entry's header (0 for one-character references). */
int32_t syCnLex_IsFlagged(syEnv *env, const syCnLex *lex, uint32_t ref);
/* Part-of-speech codes of an entry; a non-word reference, or an entry whose
 * string is empty, gives one code 6. */
int32_t syCnLex_PosCodes(syEnv *env, const syCnLex *lex, uint32_t ref, syCnPosCodes *out);
/* Tag letters and score bytes of an entry; none gives count 0. */
int32_t syCnLex_TagLetters(syEnv *env, const syCnLex *lex, uint32_t ref, syCnTagLetters *out);
/* The extra cost byte of a one-character reference (the low byte of the
 * character's flags), 0 for others. */
uint8_t syCnLex_ExtraCost(syEnv *env, const syCnLex *lex, uint32_t ref);
/* Decodes reading number n of the list at offset readings (language's table). */
int32_t syCnLex_CharReading(syEnv *env, const syCnLex *lex, uint32_t readings, uint32_t n, uint8_t *initial,
                            uint8_t *final_, uint8_t *tone);

/* Word list search: the entry among listLen 16-bit words at list whose
 * remaining characters equal rest (count characters), or 0; the answer is the
 * entry's offset from list in 16-bit words plus 1. Lists shorter than eight
 * words per character are scanned, longer ones bisected. An entry starts at
 * a word with bit 15 set that follows a word without it (or opens the list):
 * a header, its characters (first byte high), then data words below 0x8000.
 * A section whose lists break that rule (extended part-of-speech data that
 * looks like a header) is still accepted; its lists are then scanned entry by
 * entry (syCnLex.scanLists). */
uint32_t syCnLex_FindWord(const uint16_t *rest, uint32_t count, const uint16_t *list, uint32_t listLen);

/* Part-of-speech letters by code (SY_CN_POS_LETTERS): code k (1..20) is
 * letter k - 1. */
extern const char syCnLex_PosLetters[SY_CN_POS_CODES + 1];
/* The code of a part-of-speech letter; 6 ("n") for a letter not listed. */
uint8_t syCnLex_PosCode(uint8_t letter);

/* Index position of a character (GB2312 first byte 0xB0..0xF7 with second
 * byte 0xA1..0xFE, or an extra character: second byte 0xFF, first byte
 * 0xB0..0xE6), or SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS when it has none. */
uint32_t syCnLex_IndexPosition(uint8_t first, uint8_t second);

/* Segmentation of the run's new characters (the pending Chinese text from
 * run->kindStart): slots, words, readings, clean-up, Taiwan readings.
 * 0 on a failed read (status word 0); the slots already written stay. */
int32_t syCnSeg_Run(syEnv *env, syCnPipe *pipe, syCnRun *run);

#ifdef __cplusplus
}
#endif
