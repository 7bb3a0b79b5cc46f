/* Rhythm-unit merging of a flushed run: rhythm units become feet of one to
 * four syllables under the merge-rules section, with the break levels
 * inside and between them. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 on success (also without the section: merging then does nothing), 0
 * when the section is refused (status word left set) or a read failed
 * (status word 0). The checked rule lists are held in a top-end arena block
 * (after the section's item) until syCnMerge_Close; no room for them also
 * answers 0 with the status word 0. */
int32_t syCnMerge_Open(syEnv *env, syCnMerge *merge, syResPackList *packs);
void syCnMerge_Close(syEnv *env, syCnMerge *merge);
/* Merges the run's rhythm units. -1 done, 0 when the status word went 0. */
int32_t syCnMerge_Run(syEnv *env, syCnPipe *pipe, syCnRun *run);

/* The rhythm units of a run while it is merged (on the caller's stack):
 * unit u covers slots start[u] .. start[u + 1] - 1, start[count] is the
 * end of the run. Per unit: the score of the best pair rule that names it
 * as the left side (-1 not yet scored) and that rule's merge kind, rhythm
 * code and part-of-speech byte (0: none, joins then code by length and
 * keep the left unit's part of speech). */
typedef struct syCnMergeWork {
    uint32_t count;
    uint8_t start[SY_CN_RUN_SLOTS + 1];
    int32_t score[SY_CN_RUN_SLOTS];
    uint8_t kind[SY_CN_RUN_SLOTS];
    uint8_t rhythm[SY_CN_RUN_SLOTS];
    uint8_t pos[SY_CN_RUN_SLOTS];
    int32_t best;
} syCnMergeWork;

/* Lists the run's units: from slot 0, a slot with a positive code starts a
 * unit of its low nibble (0 counts 1, cut at the run's end), any other slot
 * is a unit of one. Units whose code length equals their word length get
 * score -1, others 0; stored rule results are cleared. */
void syCnMerge_ListUnits(const syCnRun *run, syCnMergeWork *work);

/* Scores the pair of units u and u + 1 with the pair rules (neutral: the
 * right unit is one neutral-tone syllable). -1, or 0 after a failed read. */
int32_t syCnMerge_ScorePair(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnMergeWork *work, uint32_t u,
                            int32_t neutral);
/* Joins units u and u + 1 (Chinese, 2 to 5 syllables together; 5 comes
 * back as two units): 1 when joined, else 0. */
int32_t syCnMerge_Join(syCnRun *run, syCnMergeWork *work, uint32_t u);
/* Joins units u, u + 1, u + 2: 2 when they became one unit, 1 when a unit
 * of 4 followed by 2 became 2 + 4, 0 when not joined. */
int32_t syCnMerge_JoinThree(syCnRun *run, syCnMergeWork *work, uint32_t u);
/* Tries the triple rules on units u .. u + 2 and joins them when the first
 * passing rule beats the pairs' scores: -1, or 0 after a failed read. */
int32_t syCnMerge_TryPattern(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnMergeWork *work, uint32_t u);
/* -1 when every condition (packed, length bytes) holds for the window
 * starting at unit u, else 0 (also after a failed read: status word 0). */
int32_t syCnMerge_TestConditions(syEnv *env, syCnPipe *pipe, syCnRun *run, const syCnMergeWork *work, uint32_t u,
                                 const uint8_t *conditions, uint32_t length);

#ifdef __cplusplus
}
#endif
