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
 * (status word 0). */
int32_t syCnMerge_Open(syEnv *env, syCnMerge *merge, syResPackList *packs);
void syCnMerge_Close(syEnv *env, syCnMerge *merge);
/* Merges the run's rhythm units. -1 done, 0 when the status word went 0. */
int32_t syCnMerge_Run(syEnv *env, syCnPipe *pipe, syCnRun *run);

#ifdef __cplusplus
}
#endif
