/* The text preprocessor: reads the decoded input through the code-page
 * selector, cuts it into typed chunks and feeds them to the chunk router;
 * also the symbol-labelling passes. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_prompt_sounds.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_codepage.h"

#ifdef __cplusplus
extern "C" {
#endif

struct syPrep;

typedef struct syPrepOps {
    /* Removes the preprocessor's listeners and frees what it made. */
    void (*destroy)(struct syPrep *prep);
    /* One run over the whole input: resets the router, feeds every chunk
     * (calling the channel's exit poll per chunk), then ends the router,
     * drains the filter until it answers nonzero and broadcasts
     * "TTS 状态" 0. The run result stays in the channel. */
    void (*run)(struct syPrep *prep);
    /* Whether labelling may start: nonzero yes (then the state is reset). */
    uint32_t (*resetLabel)(struct syPrep *prep);
    /* Labelling passes over the current input, in this order; each returns
     * 0 or the status that ends the labelling. */
    uint32_t (*collectLabelPinyin)(struct syPrep *prep);
    uint32_t (*checkLabelText)(struct syPrep *prep);
    /* Reading mode (exact 0) loads the character readings at its first
     * call: a malformed reading section ends this and every later reading
     * labelling with SYTTS_ERR_RESOURCE (status word kept), a failed read
     * with SYTTS_ERR_STATUS (status word 0). */
    uint32_t (*alignLabel)(struct syPrep *prep, uint32_t exact);
    /* Writes the labelled text into out; *size holds its capacity on entry
     * and the bytes written on return. */
    uint32_t (*writeLabel)(struct syPrep *prep, const void *text, uint32_t length, void *out, uint32_t *size,
                           uint32_t exact);
} syPrepOps;

/* First member of the preprocessor record. */
typedef struct syPrep {
    const syPrepOps *ops;
} syPrep;

/* The preprocessor over source (decoded input), sink (the router), filter,
 * progress (the instance's channel: progress reports and exit poll) and the
 * listener list params; soundLexicon is the prompt-sound class whose names
 * it matches, or null. null on failure: with the status word kept, a
 * malformed rule pack of the user mode; with it 0, a failed read or
 * exhaustion. No reading section is read here (see alignLabel). */
syPrep *createTextPreprocessor(syEnv *env, syResPackList *packs, syCpSelector *source, syRouter *sink,
                               syFilter *filter, syOutChannel *progress, syParamListener **params,
                               syPromptSounds *soundLexicon, uint8_t userMode);
/* The speakers the packs hold (bit 32 - n, bit 0 for 99). */
void syPrep_SetSectionMask(syPrep *prep, uint32_t mask);

#ifdef __cplusplus
}
#endif
