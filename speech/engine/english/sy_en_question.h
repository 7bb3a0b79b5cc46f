/* The context questions over the English utterance: the routine the English
 * processor puts into the back end's accessor table. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_synth.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets q->k from question id's parameter byte and answers it over the
 * indexed English utterance utt (a syEnUtt; q->phone a phone index, q->syl
 * its syllable; the phone's entry of the phone-to-syllable map supplies
 * the syllable's high bits): nonzero for yes. Ids above 87, and the ids only
 * Chinese asks, answer no; q->k is set for every id, also without an
 * utterance. Indices outside the utterance are answered, never read: a
 * phone there reads as code 0, a syllable as a sentinel. */
int32_t syEnQuestion_Ask(void *utt, syQuery *q, uint32_t id);

#ifdef __cplusplus
}
#endif
