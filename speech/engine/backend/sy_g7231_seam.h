/* The G.723.1 frame decoder behind the prompt-sound decoder. The sound
 * decoder asks the seam for a decoder state's size, resets the state at the
 * start of every sound and decodes frame after frame through syG7231_Decode
 * (sy_sound.h). No frame decoder is built in yet: until one is, the G.723.1
 * class accepts no section, so a pack never plays silence where a sound was
 * asked. Tests put a stand-in behind the seam. C-compatible. */
#pragma once

#include "speech/engine/backend/sy_sound.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syG7231Codec {
    uint32_t stateBytes;  /* arena bytes of a decoder state */
    void (*reset)(syG7231State *state);
    int (*decode)(syG7231State *state, const uint8_t *frame, uint32_t bytes, int erased, int16_t out[240]);
} syG7231Codec;

/* The frame decoder in use, or null when there is none. */
const syG7231Codec *syG7231_Codec(void);
/* Puts a stand-in behind the seam (tests); null restores the built-in
 * decoder (none yet). Only while no G.723.1 decoder exists: a decoder's
 * state is sized by the codec it was created with. */
void syG7231_SetCodec(const syG7231Codec *codec);
/* Bytes of a decoder state (0 without a decoder). */
uint32_t syG7231_StateBytes(void);
/* Resets a state for a new sound. */
void syG7231_Reset(syG7231State *state);

#ifdef __cplusplus
}
#endif
