/* The English processor's records: the class (its settings and the prosody
 * block the back end reads) and the instance (pipeline, back end, utterance
 * record and text buffer). Shared by sy_en_class.cpp and sy_en_inst.cpp and
 * read by their tests. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Text a buffer run takes at most (one more byte holds the terminating zero). */
#define SY_EN_BUFFER_BYTES 255u
/* Phone symbols handed to the back end per utterance at most. */
#define SY_EN_PHONE_PIECE 200u
/* The output channel's voice class while English speaks. */
#define SY_EN_VOICE_CLASS 2u

/* The class, in the order of its fields. */
typedef struct syEnProcClass {
    syProcClass base;            /* release, bid, create */
    int32_t hasLexicon;          /* -1: the packs hold the English lexicon sections */
    int32_t givenProsody;        /* -1: breaks come from the text only */
    syResPackList *packs;
    syOutChannel *channel;
    syParamListener **params;    /* the broadcaster the listener is on */
    uint32_t speakerId;          /* the speaker's number (0: none) */
    intptr_t style;
    const uint8_t *internalLanguage; /* 3 bytes, or null */
    syBackProsody prosody;       /* running, speed, pitch, timbre, volume */
    uint8_t readingMode;         /* English word reading mode */
    syChooser *chooser;
    syEnv *env;
} syEnProcClass;

/* An instance, in the order of its fields. */
typedef struct syEnProcInst {
    syProc base;                 /* ops, textStart, textEnd */
    syEnProcClass *cls;
    syEnPipe pipe;
    struct syBack *back;
    syEnUtt *utt;                /* the router's scratch buffer, bound at begin */
    uint8_t readingMode;
    uint8_t text[SY_EN_BUFFER_BYTES + 1u];
    uint32_t length;             /* bytes buffered */
} syEnProcInst;

extern const syProcOps syEnInst_Ops;

/* The hand-off the pipeline calls after each sentence (instance: a
 * syEnProcInst): builds the accessor table and speaks the utterance. */
void syEnInst_HandOff(syEnv *env, void *instance);

/* The accessor table of an English utterance, every entry filled; the
 * text flags, style and language are the caller's. */
void syEnAccess_Fill(syBackAccess *access, syEnUtt *utt);

#ifdef __cplusplus
}
#endif
