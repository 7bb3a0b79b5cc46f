/* English phrase labelling: the last module of the English pipeline before
 * the hand-off. Every real syllable gets a syllable label (an accent class)
 * and every syllable that closes a phrase a phrase label (a boundary class),
 * both from decision trees over features of the syllable, its word and the
 * phrases around it. C-compatible.
 *
 * Break levels are read as the sentence will carry them: the sentinel
 * syllables before the first real one and the last real syllable count as
 * the sentence edge (10) even before the indexing writes it. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SY_EN_LABEL_SYLLABLE_FEATURES 22
#define SY_EN_LABEL_PHRASE_FEATURES 14

/* The module record: the two models. */
typedef struct syEnLabel {
    syTree syllable;
    syTree phrase;
} syEnLabel;

/* Loads the syllable-label model, then (status still nonzero) the
 * phrase-label model. A missing section is no error (its labels are then
 * class 0); a broken header gives status 0. label is zero-filled first. */
void syEnLabel_Init(syEnv *env, syEnLabel *label, syResPackList *packs);
/* Frees the phrase-label model, then the syllable-label model. */
void syEnLabel_Release(syEnv *env, syEnLabel *label);

/* The feature bytes of real syllable s (values above 255 are cut to 255).
 * Returns 0 when the record's counts or s lie outside its layout. */
int32_t syEnLabel_SyllableFeatures(const syEnUtt *utt, int32_t s, uint8_t out[SY_EN_LABEL_SYLLABLE_FEATURES]);
int32_t syEnLabel_PhraseFeatures(const syEnUtt *utt, int32_t d, uint8_t out[SY_EN_LABEL_PHRASE_FEATURES]);

/* Labels the sentence: syllable label of every real syllable (a nonzero
 * class is reset to 0 on a syllable of stress 0 or 9), phrase label 255 where
 * the break after is below 4, else the phrase model's class. A record whose
 * counts break the layout is left alone; status 0 ends the run. */
void syEnLabel_Run(syEnv *env, syEnLabel *label, syEnUtt *utt);

#ifdef __cplusplus
}
#endif
