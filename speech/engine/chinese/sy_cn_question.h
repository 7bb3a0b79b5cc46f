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
 * answer no. */
int32_t syCnQuestion_Ask(void *utt, syQuery *q, uint32_t id);

#ifdef __cplusplus
}
#endif
