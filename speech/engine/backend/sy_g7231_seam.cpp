/* G.723.1 frame decoder seam (sy_g7231_seam.h). */
#include "speech/engine/backend/sy_g7231_seam.h"

#include <stddef.h>

namespace {

/* The built-in frame decoder: none yet. */
const syG7231Codec *const kBuiltIn = NULL;

// Shared by all the functions below; only the pointer is kept, so a codec must outlive its time
// here.
const syG7231Codec *current = kBuiltIn;

}  // namespace

extern "C" {

const syG7231Codec *syG7231_Codec(void)
{
    return current;
}

void syG7231_SetCodec(const syG7231Codec *codec)
{
    // kBuiltIn is itself null, so after a null argument syG7231_StateBytes gives 0.
    current = codec != NULL ? codec : kBuiltIn;
}

uint32_t syG7231_StateBytes(void)
{
    return current != NULL ? current->stateBytes : 0u;
}

void syG7231_Reset(syG7231State *state)
{
    // A codec may leave reset null; the state then stays untouched.
    if (current != NULL && current->reset != NULL)
        current->reset(state);
}

int syG7231_Decode(syG7231State *state, const uint8_t *frame, uint32_t bytes, int erased, int16_t out[240])
{
    // This early 0 leaves out unwritten.
    if (current == NULL || current->decode == NULL)
        return 0;
    return current->decode(state, frame, bytes, erased, out);
}

}  // extern "C"
