/* Prosodic phrase breaks of a flushed run: a scoring tree over the
 * neighbouring words and phrase-length costs (zh-break-tree,
 * zh-length-costs) place level-4 breaks between words. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 on success (also without a section: breaks then do nothing), 0 when a
 * section is refused (status word left set) or a read failed (status word
 * 0). */
int32_t syCnBreak_Init(syEnv *env, syCnBreak *brk, syResPackList *packs);
/* syCnBreak_Init for a pack list whose break tree was checked whole already
 * (checked nonzero): the tree is not walked again; the length costs' table
 * offsets are still read and bounded and a tree too short for one node is
 * refused. checked 0: as syCnBreak_Init. */
int32_t syCnBreak_InitChecked(syEnv *env, syCnBreak *brk, syResPackList *packs, int32_t checked);
void syCnBreak_Release(syEnv *env, syCnBreak *brk);
/* Places the run's phrase breaks. -1 done, 0 when the status word went 0. */
int32_t syCnBreak_Run(syEnv *env, syCnBreak *brk, syCnRun *run);
/* Test entry: the boundary scores and bonuses of the run's positions
 * 0..slotCount (score and bonus hold SY_CN_RUN_SLOTS + 1 entries). Positions
 * that start no word, and the first word, get 0/0; the run's end bonus -1.
 * -1 done (arrays untouched when a section is missing), 0 when the status
 * word went 0. */
int32_t syCnBreak_Score(syEnv *env, syCnBreak *brk, syCnRun *run, int32_t *score, int16_t *bonus);

#ifdef __cplusplus
}
#endif
