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
void syCnBreak_Release(syEnv *env, syCnBreak *brk);
/* Places the run's phrase breaks. -1 done, 0 when the status word went 0. */
int32_t syCnBreak_Run(syEnv *env, syCnBreak *brk, syCnRun *run);

#ifdef __cplusplus
}
#endif
