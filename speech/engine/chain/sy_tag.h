/* The control-tag processor: "［letter argument］" tags (GBK, chunk type 1)
 * change speaker, speed, pitch, volume, style, language and the reading
 * settings, or insert a pause. Speed, pitch and volume tags set user-level
 * values; speaker changes set voice-level ones. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Speaker families (syTag_SelectSpeaker, tag m's "c" and "e" prefixes). */
#define SY_TAG_SPEAKER_ANY 0u
#define SY_TAG_SPEAKER_CN 1u
#define SY_TAG_SPEAKER_EN 2u

/* Largest pause tag argument in ms. */
#define SY_TAG_PAUSE_MAX_MS 10000u
/* Most silence the pause tags of one text write, in ms: the rest of a tag
 * past it is left out. */
#define SY_TAG_PAUSE_TOTAL_MS 10000u

typedef struct syTagClass {
    syProcClass base;             /* bid: 2 for SY_CAT_MARKUP */
    syEnv *env;
    syOutChannel *channel;
    syFilter *filter;
    syParamListener **head;
    uint32_t sectionMask;         /* speakers present: bit 32 - n, bit 0 for 99 */
    uint32_t defaultUserMode;     /* the instance's initial user mode (tag d) */
    int32_t current[3];           /* current speaker number per family */
    uint32_t variant;             /* voice-change variant in effect, 0 none */
    syResPackList *packs;         /* for the voice probe of tag p; null: none */
    uint32_t pausedMs;            /* pause-tag silence written since the run started */
} syTagClass;

typedef struct syTagProc {
    syProc base;
    syTagClass *cls;
} syTagProc;

/* A top-end class record, or null with the status word 0. */
syProcClass *createTagClass(syEnv *env, syOutChannel *channel, syFilter *filter, syParamListener **head);
/* The speakers the packs hold (bits as sectionMask). */
void syTag_SetSectionMask(syProcClass *tagClass, uint32_t mask);
/* The packs the voice probe of tag p looks in (the instance's pack list;
 * without it tag p keeps the channel's format). */
void syTag_SetPacks(syProcClass *tagClass, syResPackList *packs);
/* The user mode tag d restores. */
void syTag_SetDefaultUserMode(syProcClass *tagClass, uint32_t mode);
/* Speaker selection for syTTS_SetParam 1280/1296/1297 (family
 * SY_TAG_SPEAKER_*), after the API has checked n and broadcast the
 * speaker identifier itself: records family, the previous speaker current
 * and the new number n; for 51..56 applies the voice-change table's
 * timbre/speed/pitch broadcasts and the voice-change property. */
void syTag_SelectSpeaker(syProcClass *tagClass, uint32_t family, int32_t current, int32_t n);

#ifdef __cplusplus
}
#endif
