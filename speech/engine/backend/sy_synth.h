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

/* The accessor table's language kinds (syBackAccess.language). */
#define SY_LANGUAGE_MANDARIN 1u
#define SY_LANGUAGE_ENGLISH 2u

/* A context question being asked: filled by the back end's tree walk, read
 * by the processor's question routines. */
typedef struct syQuery {
    void *utt;       /* the accessor table's utterance */
    uint32_t word;   /* the accessor table's query word */
    uint16_t phone;  /* unit index p */
    uint8_t syl;     /* syllable index s of that unit */
    uint8_t k;       /* the question's parameter byte (255, 254: -1, -2 as offsets) */
    uint8_t v;       /* the tree node's value */
} syQuery;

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
    /* Sets q->k from the question's parameter byte and answers it: nonzero
     * for yes. Ids above 87 answer no. */
    int32_t (*askQuestion)(void *utt, syQuery *q, uint32_t question);
    uint32_t (*unitStart)(void *utt, uint32_t syl, uint32_t level);
    uint32_t (*unitEnd)(void *utt, uint32_t syl, uint32_t level);
    void (*isolateSpan)(void *utt, uint32_t first, uint32_t last);
    void (*restoreSpan)(void *utt, uint32_t first, uint32_t last);
    /* The syllable's group: consecutive syllables with the same answer are
     * one span when the sentence is not spoken in one pass. */
    const uint8_t *(*syllableText)(void *utt, uint32_t syl);
} syBackAccess;

/* What a back end tells an observer (tests, navi-say); null by default. */
typedef struct syBackUnitInfo {
    uint32_t model;          /* model id used */
    uint32_t unit;           /* unit index */
    uint32_t code;           /* unit code (unitCode) */
    uint32_t syllable;       /* unitSyllable */
    uint32_t durations[5];   /* state durations after scaling, duration units (500 a frame) */
    uint64_t firstSample;    /* output sample where the unit's first frame starts */
} syBackUnitInfo;

typedef struct syBackFrameInfo {
    uint64_t index;          /* frame number since the pass began (5 ms each) */
    uint32_t unit;           /* unit index of the frame's state */
    uint8_t state;           /* 0..4 */
    uint8_t voiced;
    int32_t pitchAim;        /* aimed F0 in Hz x 16 (0 unvoiced) */
    int32_t gain;            /* the frame's linear gain */
} syBackFrameInfo;

typedef struct syBackObserver {
    void *user;
    void (*unit)(void *user, const syBackUnitInfo *info);    /* may be null */
    void (*frame)(void *user, const syBackFrameInfo *info);  /* may be null */
    /* Each sentence as it arrives, before it is spoken (may be null): the
     * voice trainer reads the utterances and their questions through it. */
    void (*sentence)(void *user, const syBackAccess *access);
} syBackObserver;

/* Sets the observer every back end reports to (null: none). Process-wide;
 * set it before speaking and clear it afterwards. */
void syBack_SetObserver(const syBackObserver *observer);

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
