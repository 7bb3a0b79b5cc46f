/* Part-of-speech tagging of a flushed run: one tag per word, chosen over
 * the whole run from the words' lexicon candidates and the tag-pair costs
 * of the pos-bigrams section. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 on success (also without the section: tagging then does nothing), 0
 * when the section is refused (status word left set) or a read failed
 * (status word 0). */
int32_t syCnPos_Init(syEnv *env, syCnPos *pos, syResPackList *packs);
void syCnPos_Release(syEnv *env, syCnPos *pos);
/* Tags the run's words. -1 done (or nothing to do), 0 when the status word
 * went 0. */
int32_t syCnPos_Run(syEnv *env, syCnPipe *pipe, syCnRun *run);

#ifdef __cplusplus
}
#endif
