/* IMA ADPCM decoding core (sy_ima.h). */
#include "speech/engine/backend/sy_ima.h"

#include "speech/engine/data/sy_tables.h"

extern "C" {

void syIma_Reset(syImaState *state)
{
    state->predictor = 0;
    state->index = 0;
}

namespace {

/* One code on the predictor p and index i (kept in locals by the loop). */
inline int32_t step(int32_t *p, int32_t *i, uint32_t code)
{
    // The index is not checked here: it must already be 0..88, which the clamp below ensures for
    // the next code.
    const int32_t s = syTab_ImaStep89[*i];
    // Each shift truncates on its own, so the terms can't be merged: s = 7 with code 7 gives 0 + 7
    // + 3 + 1 = 11, but 7 * 15 >> 3 gives 13.
    const int32_t diff = (s >> 3) + ((code & 4u) ? s : 0) + ((code & 2u) ? s >> 1 : 0) + ((code & 1u) ? s >> 2 : 0);
    int32_t v = (code & 8u) ? *p - diff : *p + diff;
    v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
    int32_t n = *i + syTab_ImaIndex16[code & 15u];
    n = n < 0 ? 0 : (n > 88 ? 88 : n);
    *p = v;
    *i = n;
    return v;
}

}  // namespace

int16_t syIma_Step(syImaState *state, uint32_t code)
{
    int32_t p = state->predictor;
    int32_t i = state->index;
    const int32_t v = step(&p, &i, code);
    state->predictor = p;
    state->index = i;
    return static_cast<int16_t>(v);
}

void syIma_DecodeBytes(syImaState *state, const uint8_t *bytes, uint32_t count, int16_t *out)
{
    int32_t p = state->predictor;
    int32_t i = state->index;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = bytes[k];
        // Order matters, as the second code builds on the predictor and index the first one
        // leaves.
        out[2u * k] = static_cast<int16_t>(step(&p, &i, b >> 4));
        out[2u * k + 1u] = static_cast<int16_t>(step(&p, &i, b & 15u));
    }
    // Carried over so that adpcmPlay can decode one sound block by block.
    state->predictor = p;
    state->index = i;
}

}  // extern "C"
