/* Rules over a run's syllable slots after segmentation: the rhythm rules
 * (a scored rule tree from the packs, run when a Chinese run is flushed) and
 * the tone rules (third-tone sandhi, 一 and 不, neutral final particles; run
 * in the prosody step). C-compatible.
 *
 * The rhythm section (layout in speech/engine/data/sy_layouts.h,
 * SY_RHYTHM_*) is checked when it is opened: the roots its count names and
 * every node reachable from them must have their score word and children
 * inside the section, on the nodes' 32-bit grid. Children that loop back are
 * accepted (the check visits each node once); a search then stops after as
 * many nodes as the section holds, so they cannot hang it. A section that
 * fails is refused: the open answers 0 with the status word left set, and
 * the rules do nothing. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 on success (also without a section: the step then does nothing), 0
 * when the section is refused or a read failed. */
int32_t syCnRhythm_Open(syEnv *env, syCnRhythm *rhythm, syResPackList *packs);
void syCnRhythm_Close(syEnv *env, syCnRhythm *rhythm);
/* Rhythm rules over the words from slot first (a slot inside a word: from
 * the next word) to the run's end: units get their rhythm codes and part of
 * speech and become one word each. Nothing changes without rules. -1 on
 * success, 0 on a failed read (status word 0). */
int32_t syCnRhythm_Apply(syEnv *env, syCnPipe *pipe, syCnRun *run, uint32_t first);

/* Tone rules over the run's slots, Mandarin pipelines only (Cantonese runs
 * keep their tones): one-syllable runs, the final particle, third-tone
 * sandhi, 不 and 一. A reading fixed by a tag (SY_CN_READING_FIXED) never
 * changes. The lexicon is asked whether two characters form a word. */
void syCnTone_Apply(syEnv *env, syCnPipe *pipe, syCnRun *run);
/* Third-tone sandhi within rhythm units and across unit boundaries with a
 * break of 3 or less; syCnTone_Apply runs it after the final particle. */
void syCnTone_ThirdTone(syEnv *env, syCnPipe *pipe, syCnRun *run);

/* The surname reading of a GBK character (first byte high) as a Mandarin
 * syllable code, or 0. */
uint16_t syCnSurname_Code(uint16_t gbk);

#ifdef __cplusplus
}
#endif
