/* The handler chooser: picks the prompt-sound decoder class whose codec a
 * sound section names and creates the decoder. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_sound.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SY_CHOOSER_MAX_CLASSES 2u

struct syChooser;

typedef struct syChooserOps {
    /* Frees the record (not the classes). */
    void (*release)(struct syChooser *chooser);
    /* The decoder of the first class that accepts the section, or null
     * (status unchanged) when none does. */
    sySoundDecoder *(*choose)(struct syChooser *chooser, syResItem *section);
} syChooserOps;

typedef struct syChooser {
    const syChooserOps *ops;
    syEnv *env;
    sySoundClass *classes[SY_CHOOSER_MAX_CLASSES];   /* a copy of the list */
    uint32_t count;
} syChooser;

/* A top-end record over n classes (at most SY_CHOOSER_MAX_CLASSES; more ->
 * null with the status word 0), or null on exhaustion. */
syChooser *createHandlerChooser(syEnv *env, sySoundClass *const *classes, uint32_t n);

#ifdef __cplusplus
}
#endif
