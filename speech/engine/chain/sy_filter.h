/* The output-voice filter: the gate the tag, pause, prompt-sound and
 * letter-sound processors and the preprocessor write through. With the
 * output voice off (the "TTS 输出语音" property 0) format changes, samples
 * and silences stop here; broadcasts always pass. The Chinese and English
 * processors write to the channel directly (the channel has its own gate).
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/frame/sy_param.h"

#ifdef __cplusplus
extern "C" {
#endif

struct syFilter;

/* In this order. */
typedef struct syFilterOps {
    /* Removes the filter's listener and frees the record. */
    void (*release)(struct syFilter *filter);
    /* Does nothing. */
    void (*nop)(struct syFilter *filter);
    /* Nothing is held back: always -1 (done). */
    int32_t (*drain)(struct syFilter *filter);
    /* syOut_SetFormat when enabled. */
    void (*setFormat)(struct syFilter *filter, uint32_t code);
    /* syOut_Write when enabled. */
    void (*writeSamples)(struct syFilter *filter, void *samples, uint32_t bytes);
    /* syOut_Silence when enabled. */
    void (*writeSilence)(struct syFilter *filter, uint32_t ms);
    /* syParam_Broadcast over the filter's list; returns its result. */
    int (*broadcast)(struct syFilter *filter, const char *name, intptr_t value);
} syFilterOps;

typedef struct syFilter {
    const syFilterOps *ops;
    syEnv *env;
    syParamListener **head;
    syOutChannel *channel;
    int32_t enabled;          /* -1 on, 0 when the output voice is off */
} syFilter;

/* A top-end record; registers a listener for the output voice on head.
 * null with the status word 0 on exhaustion. */
syFilter *createOutputFilter(syEnv *env, syParamListener **head, syOutChannel *channel);

#ifdef __cplusplus
}
#endif
