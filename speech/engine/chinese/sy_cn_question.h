/* The context questions over the Chinese utterance: the routine the Chinese
 * processor puts into the back end's accessor table. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_synth.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets q->k from question id's parameter byte and answers it over the
 * closed Chinese utterance utt (q->phone a unit index, q->syl its
 * syllable): nonzero for yes. Ids above 87, and the ids only English asks,
 * answer no. Indices outside the utterance are answered, never read: a unit
 * there is an edge (244), a syllable an edge syllable (tone, part of speech,
 * script and label 0, break 10 before it). */
int32_t syCnQuestion_Ask(void *utt, syQuery *q, uint32_t id);

#ifdef __cplusplus
}
#endif
