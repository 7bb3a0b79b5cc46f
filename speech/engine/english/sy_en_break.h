/* English phrase-break prediction: once per sentence, after tagging and
 * prosodic-word grouping, every word boundary is scored by a decision tree
 * over the words around it, the scores are adjusted for function words and
 * for word pairs that belong together, and a walk over the sentence picks
 * breaks by comparing a few candidate splits with phrase-length costs read
 * from the break section. A chosen break raises the break level after the
 * syllable before it to at least 4. C-compatible.
 *
 * Break section (layout in sy_layouts.h, "Phrase-length costs"): a 32-byte
 * head (copied, not interpreted), three u32 offsets and the length, pair and
 * triple cost tables. The tree has a section of its own. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module record. item null: the packs hold no break section and Run
 * leaves every sentence as it is. */
typedef struct syEnBreak {
    syResItem *item;
    uint8_t head[32];
    uint32_t lengthOffset; /* 14 u16: phrases of 1..14 syllables */
    uint32_t pairOffset;   /* 11 x 11 u16 */
    uint32_t trioOffset;   /* 11 x 11 x 11 u16 */
    syTree tree;
} syEnBreak;

/* One function word: its letters (lower case), their count, and whether it
 * tends to open a phrase. */
typedef struct syEnFunctionWord {
    const char *word;
    uint8_t length;
    uint8_t opener;
} syEnFunctionWord;

#define SY_EN_FUNCTION_WORDS 85
#define SY_EN_SPAN_PENALTIES 17
extern const syEnFunctionWord syEnBreak_FunctionWords[SY_EN_FUNCTION_WORDS];
/* Penalty of a phrase of n syllables (n = 0..16) in the long-span search. */
extern const uint16_t syEnBreak_SpanPenalty[SY_EN_SPAN_PENALTIES];

/* Costs of a length outside a table and the boundary scores. */
#define SY_EN_BREAK_OUT_OF_RANGE 65535000
#define SY_EN_BREAK_PAIR_EXTRA 6500
#define SY_EN_BREAK_TRIO_EXTRA 12000
#define SY_EN_BREAK_UNSCORED 655350
#define SY_EN_BREAK_EXISTING (-100000)
#define SY_EN_BREAK_FUNCTION 327675
#define SY_EN_BREAK_OPENER 32767
#define SY_EN_BREAK_CANDIDATE_LIMIT 24000
#define SY_EN_BREAK_FEATURES 20

/* Finds the break section and its tree in packs, copies the head and reads
 * the three offsets. A missing section is no error (item stays null). A
 * section shorter than head and offsets, an offset whose table does not fit
 * inside the section, or a failed read or tree load: status 0 (Release
 * still frees what was taken). brk is zero-filled first. */
void syEnBreak_Init(syEnv *env, syEnBreak *brk, syResPackList *packs);
/* Frees the tree, then the item; also when the status word is 0. */
void syEnBreak_Release(syEnv *env, syEnBreak *brk);

/* The table costs: LenCost(n) for n = 1..14; PairCost(a, b) = table +
 * 6,500 for a, b = 1..11; TrioCost(a, b, c) = table + 12,000. A length
 * outside a table costs 65,535,000; a failed read gives status 0 and the
 * same out-of-range cost. */
int32_t syEnBreak_LenCost(syEnv *env, const syEnBreak *brk, int32_t n);
int32_t syEnBreak_PairCost(syEnv *env, const syEnBreak *brk, int32_t a, int32_t b);
int32_t syEnBreak_TrioCost(syEnv *env, const syEnBreak *brk, int32_t a, int32_t b, int32_t c);

/* Index of the function word spelled by letters (length bytes, ASCII case
 * ignored), or -1. */
int32_t syEnBreak_FindFunctionWord(const char *letters, uint32_t length);

/* The candidate break positions of the span from position k to end, from
 * cost (one score per position, index < positions): out[0] best, out[1]
 * second, out[2] third, 0 for none. */
void syEnBreak_Candidates(const int32_t *cost, int32_t positions, int32_t k, int32_t end, int32_t out[3]);
/* The choices of a span: up to three break positions in out (0 ends them).
 * Choose2 for short spans or a single candidate, Choose3 otherwise. */
void syEnBreak_Choose2(syEnv *env, const syEnBreak *brk, const int32_t *cost, int32_t k, int32_t end,
                       const int32_t cand[3], int32_t out[3]);
void syEnBreak_Choose3(syEnv *env, const syEnBreak *brk, const int32_t *cost, int32_t k, int32_t end,
                       const int32_t cand[3], int32_t out[3]);

/* One word boundary the break tree is asked about: the word before it, the
 * syllable position after that word's last syllable, whether the sentence
 * has a break of 4 or more there already (the tree is not asked then and the
 * features stay 0), and the tree's features: syllables, tag and flags of the
 * word before (0..2), the word before that (3..5), the word after (6..8),
 * two before (9..11) and two after (12..14), then the syllables of the
 * prosodic words ending at the boundary, starting there, two back and one
 * ahead (15..18); the rest are 0. */
typedef struct syEnBreakBoundary {
    int32_t word;
    int32_t position;
    int32_t existing;
    uint8_t features[SY_TREE_MAX_FEATURES];
} syEnBreakBoundary;

/* The walk over the boundaries Run scores: start with *word = 0 and
 * *pword = 1 and call until it returns 0; each call that returns 1 fills out
 * with the next boundary (a word that ends a prosodic word, before the last
 * word, whose position is below positions, the syllable count + 1) and moves
 * the two cursors on. */
int32_t syEnBreak_NextBoundary(const syEnUtt *utt, int32_t positions, int32_t *word, int32_t *pword,
                               syEnBreakBoundary *out);

/* Predicts the breaks of the sentence in utt (its word texts are offsets
 * into text). Sentences of fewer than 2 words, and a module without a
 * section, are left unchanged. The score array (one int32 per position,
 * syllable count + 1 of them) comes from the scratch arena at its base and
 * is handed back when the run ends; its bytes stay there until the next
 * module takes the arena (tests read them there). The sentence
 * is left unchanged when the arena cannot give it. lex (may be null) answers
 * the context lists of the words' entries; a word's number in those lists
 * is the low 19 bits of its entry reference. A status word of 0 ends the
 * module for the sentence. */
void syEnBreak_Run(syEnv *env, syEnBreak *brk, const syEnLex *lex, syEnUtt *utt, const uint8_t *text);

#ifdef __cplusplus
}
#endif
