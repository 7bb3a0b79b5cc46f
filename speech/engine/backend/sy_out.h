/* The audio output channel: format, start notice, sample blocks with gain
 * and timbre change (resampling), silence, and progress reports, all to the
 * host's output callback. The record holds the instance fields the channel
 * uses; the instance embeds it. C-compatible. */
#pragma once

#include "speech/engine/backend/sy_resample.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/sytts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest block resampled at once, in input samples. */
#define SY_OUT_PIECE_SAMPLES 512u
/* Bytes of a silence piece. */
#define SY_OUT_SILENCE_PIECE 512u
/* Neutral timbre factor. */
#define SY_TIMBRE_NEUTRAL 128
/* Output codes of the progress reports. */
#define SY_OUT_CODE_PROGRESS_REPORT 516u
#define SY_OUT_CODE_PROGRESS_ADVANCE 517u

/* The progress callback type syProgressCB is the host's (sytts.h). */

typedef struct syOutChannel {
    syEnv *env;
    void *hostUser;          /* passed to the progress callback */
    void *outUser;           /* passed to the output callback */
    syOutputCB output;       /* null: nothing is sent */
    int32_t *runState;       /* the instance's run state; 0 stops the run */
    int32_t outputVoice;     /* 0: only the start notice passes */
    int32_t gain;            /* left shift of 16-bit samples, 0..10 */
    int16_t speedFactor;     /* 1024-based */
    uint16_t runResult;      /* the last nonzero callback result */
    uint32_t format;         /* output format code; 0: none set */
    uint8_t voiceClass;      /* 0..2: which timbre factor applies */
    int16_t timbre[3];       /* 128-based factors */
    syResampler rs;
    syProgressCB progress;
    uint32_t position;
    uint32_t length;
    /* Called first by every write and silence (null: none): the instance's
     * exit poll, which may clear *runState and so stop the write before the
     * host is called. */
    void (*poll)(syEnv *env);
} syOutChannel;

/* Stores the format; for classes 0..2 with a timbre factor other than 128
 * sets the resampler up for rate -> rate x factor / 128. 0 does nothing. */
void syOut_SetFormat(syOutChannel *ch, uint32_t code);
/* Sends the start notice (code 0, a 4-byte 1) whatever the output voice. */
void syOut_Start(syOutChannel *ch);
/* Sends a block (bytes long), after the poll: 16-bit samples are shifted by
 * the gain in place and, with a timbre factor other than 128, resampled in
 * pieces of at most SY_OUT_PIECE_SAMPLES inputs; 8-bit samples pass unchanged. Nothing
 * when bytes is 0, the run state is 0, there is no callback or the output
 * voice is off. A nonzero callback result becomes the run result and stops
 * the run. */
void syOut_Write(syOutChannel *ch, void *samples, uint32_t bytes);
/* Sends ms milliseconds of silence, after the poll, scaled by the speed
 * factor; nothing below one sample. 16-bit zeros or 8-bit 128s, in SY_OUT_SILENCE_PIECE
 * pieces through syOut_Write. */
void syOut_Silence(syOutChannel *ch, uint32_t ms);
/* Progress: report stores (position, length) and calls the callback;
 * advance moves the position past the length. */
void syProgress_Report(syOutChannel *ch, uint32_t position, uint32_t length);
void syProgress_Advance(syOutChannel *ch);
/* Timbre parameter value to a 128-based factor: 0 -> 128, 32767 -> 64,
 * -32768 -> 256. */
int16_t syOut_TimbreFactor(int32_t value);
/* Listener (syParamCB) for the timbre names, the output voice and the speed
 * names; data is the channel. */
void syOut_OnParam(syEnv *env, void *data, const char *name, intptr_t value);

#ifdef __cplusplus
}
#endif
