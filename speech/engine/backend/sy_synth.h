/* The acoustic back end as the language processors see it: a voice opened
 * per processor instance, and the accessor table through which it reads a
 * finished sentence (it never reads a processor's records directly).
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Model ids a voice can hold. */
#define SY_MODEL_CHINESE 1u
#define SY_MODEL_LATIN 2u
#define SY_MODEL_NO_LATIN 5u /* marker: the voice reads no Latin in Chinese */

#define SY_BACK_NO_SYLLABLE 255u

/* A processor's prosody settings, read by the back end at every sentence. */
typedef struct syBackProsody {
    uint8_t running;   /* 0 stops synthesis */
    uint16_t speed;    /* 1,024 = normal */
    uint16_t pitch;    /* 128 = normal */
    uint16_t timbre;   /* 128 = normal */
    uint16_t volume;
} syBackProsody;

/* The accessor table, filled by the processor before each hand-off; every
 * accessor gets utt back as its first argument. */
typedef struct syBackAccess {
    void *utt;
    uint32_t query;        /* copied into every question */
    int32_t textStart;     /* the router's flags for this stretch */
    int32_t textEnd;
    uint32_t language;     /* the processor's language kind */
    uint32_t style;        /* nonzero: the whole sentence in one pass */
    void (*unitDone)(void *utt, uint32_t unit);
    uint32_t (*firstUnit)(void *utt);
    uint32_t (*endUnit)(void *utt);
    uint32_t (*slowDown)(void *utt);
    uint32_t (*unitSyllable)(void *utt, uint32_t unit);   /* SY_BACK_NO_SYLLABLE for none */
    uint32_t (*syllableModel)(void *utt, uint32_t syl);
    uint32_t (*unitCode)(void *utt, uint32_t unit);
    int32_t (*askQuestion)(void *utt, uint32_t query, uint32_t question);
    uint32_t (*unitStart)(void *utt, uint32_t syl, uint32_t level);
    uint32_t (*unitEnd)(void *utt, uint32_t syl, uint32_t level);
    void (*isolateSpan)(void *utt, uint32_t first, uint32_t last);
    void (*restoreSpan)(void *utt, uint32_t first, uint32_t last);
    const uint8_t *(*syllableText)(void *utt, uint32_t syl);
} syBackAccess;

struct syBack;
typedef struct syBack syBack;

/* Whether speaker speakerId's voice in the packs holds model modelId. */
int32_t voiceHasModel(syEnv *env, syResPackList *packs, uint32_t modelId, uint32_t speakerId);

/* The back end of speaker speakerId's voice writing to channel, or null with
 * the status word 0. */
syBack *syBack_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, uint32_t speakerId,
                      const syBackProsody *prosody);
void syBack_Release(syEnv *env, syBack *back);
/* Speaks one finished sentence; 0 when the status word went 0. */
int32_t syBack_Speak(syEnv *env, syBack *back, const syBackAccess *access);

#ifdef __cplusplus
}
#endif
