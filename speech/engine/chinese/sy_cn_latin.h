/* Latin letters and English words inside Chinese text: the reader that turns
 * a run's Latin text, or phone symbols, into syllable slots. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads len bytes of Latin text (at most 15) into new slots of the run
 * (script 2). 0 on a failed read. */
int32_t syCnLatin_Read(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *text, uint32_t len);
/* Reads phone symbols into new slots (reread: replace the slots of the run's
 * last Latin word instead). 0 on a failed read. */
int32_t syCnLatin_Phones(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *symbols, uint32_t len,
                         int32_t reread);

#ifdef __cplusplus
}
#endif
