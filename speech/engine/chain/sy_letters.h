/* The letter-sound processor: with a voice whose sub-pack holds recorded
 * letter sounds, Latin chunks (types 4 and 14) are spelt letter by letter
 * with those sounds. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syLetterClass {
    syProcClass base;             /* bid while enabled: 3 for SY_CAT_RANGE
                                   * with arg 0x110007, 1 for SY_CAT_ENGLISH */
    syEnv *env;
    syResPackList *packs;
    syChooser *chooser;           /* picks the codec of the letter sounds */
    syOutChannel *channel;
    syFilter *filter;
    syParamListener **head;
    uint32_t voice;               /* speaker number */
    const uint8_t *langDesc;      /* internal-language descriptor, or null */
    int32_t enabled;              /* the voice's sub-pack holds letter sounds */
} syLetterClass;

typedef struct syLetterProc {
    syProc base;
    syLetterClass *cls;
    syResPackList *subPack;       /* the voice's sub-pack, or null */
    syResItem *item;              /* its letter-sound section, or null */
    sySoundDecoder *decoder;      /* null: plays nothing */
} syLetterProc;

/* A top-end class record with its listener on head, or null with the
 * status word 0. */
syProcClass *createLetterSoundClass(syEnv *env, syResPackList *packs, syChooser *chooser, syOutChannel *channel,
                                    syFilter *filter, syParamListener **head);

#ifdef __cplusplus
}
#endif
