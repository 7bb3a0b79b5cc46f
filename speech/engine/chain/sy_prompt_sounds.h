/* The prompt-sound class: plays recorded sounds of the packs' sound data
 * section by index (chunk type 11) and finds a sound by the tokens of its
 * name in the sound lexicon. The class record embeds its one instance.
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* findSoundName: no sound. */
#define SY_SOUND_NONE 0xFFFFu

typedef struct syPromptSounds {
    syProcClass cls;          /* release: nothing (see closePromptSounds);
                               * bid: 2 for SY_CAT_SOUNDS; create: &inst */
    syProc inst;              /* release/begin: nothing; feed: type 11 plays
                               * u16 LE of bytes 0-1 (length >= 2 and a
                               * decoder), -1; other types 0; end: probeVoice
                               * of *speaker, syOut_SetFormat when nonzero */
    syEnv *env;
    syResPackList *packs;
    syResItem *lexicon;       /* SoundLexicon section, or null */
    syResItem *data;          /* SoundData section, or null */
    sySoundDecoder *decoder;  /* the chooser's decoder for data, or null */
    syFilter *filter;         /* its channel gets the format after a sound */
    const uint8_t *speaker;   /* the instance's current speaker number */
} syPromptSounds;

/* Sets rec up (zeroed first): finds the lexicon and data sections in packs
 * and, when the data section is there, has the chooser make its decoder.
 * Returns &rec->cls, or null when the status word is 0. A missing section
 * is not a failure. */
syProcClass *createPromptSounds(syEnv *env, syPromptSounds *rec, syResPackList *packs, syChooser *chooser,
                                syFilter *filter, const uint8_t *speaker);
/* Releases the decoder, the data item and the lexicon item (reverse of
 * creation). */
void closePromptSounds(syEnv *env, syPromptSounds *rec);
/* The index of the sound whose name is the n tokens (types[i], lengths[i])
 * spelling text (total bytes), or SY_SOUND_NONE: no lexicon or data, n 0 or
 * over 255, total over 65,535, n past the lexicon's group table (no read,
 * status unchanged), no match, or a failed read (status 0). The earliest
 * matching index wins. */
uint32_t findSoundName(syEnv *env, syPromptSounds *rec, uint32_t n, const uint8_t *types, const uint8_t *lengths,
                       uint32_t total, const uint8_t *text);

#ifdef __cplusplus
}
#endif
