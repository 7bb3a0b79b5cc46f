/* Polyphone choice by context over a flushed run's words of one and two
 * characters (rules of the polyphones-mandarin / polyphones-cantonese
 * section), and the surname reading of a name's first character.
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the section of the language kind (SY_CN_LANG_*). -1 on success
 * (also without the section), 0 when it is refused (status word left set)
 * or a read failed (status word 0). */
int32_t syCnPoly_Open(syEnv *env, syCnPoly *poly, syResPackList *packs, uint8_t kind);
/* syCnPoly_Open for a pack list whose section of the kind was checked whole
 * already (checked nonzero): the key lists and blocks are not walked again;
 * the header is still read and bounded against the section and the vote
 * letters read. checked 0: as syCnPoly_Open. */
int32_t syCnPoly_OpenChecked(syEnv *env, syCnPoly *poly, syResPackList *packs, uint8_t kind, int32_t checked);
void syCnPoly_Close(syEnv *env, syCnPoly *poly);
/* Re-decides the readings (and may change the part-of-speech codes) of the
 * run's words of one and two characters that are keys of the section. With
 * nameFlag set in a Mandarin pipeline only the first slot takes its surname
 * reading and no rule runs (with or without the section). -1 done, 0 when
 * the status word went 0. */
int32_t syCnPoly_Run(syEnv *env, syCnPipe *pipe, syCnRun *run, int32_t nameFlag);

#ifdef __cplusplus
}
#endif
