/* Voice probe of the back end. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The output format code of speaker number speakerId's voice in the packs
 * (SYTTS_FORMAT_16K_S16 = 528), or 0 when the voice cannot speak. */
uint32_t probeVoice(syEnv *env, syResPackList *packs, uint32_t speakerId);

#ifdef __cplusplus
}
#endif
