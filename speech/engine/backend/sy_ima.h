/* IMA ADPCM decoding core of the prompt-sound decoder: the predictor and step
 * index carried from code to code, and the decoding of coded bytes, two
 * samples a byte, high nibble first. Tables in sy_tables.h. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syImaState {
    int32_t predictor;  /* -32768..32767, 0 at the start of a sound */
    int32_t index;      /* step index 0..88, 0 at the start of a sound */
} syImaState;

/* Predictor and index 0. */
void syIma_Reset(syImaState *state);
/* One 4-bit code: the step's difference (step >> 3, plus step for bit 2,
 * step >> 1 for bit 1, step >> 2 for bit 0; bit 3 the sign) moves the
 * predictor, limited to 16 bits; the index moves by the code's adjustment,
 * limited to 0..88. Returns the new predictor. */
int16_t syIma_Step(syImaState *state, uint32_t code);
/* Decodes count coded bytes into 2 x count samples, each byte's high nibble
 * first. */
void syIma_DecodeBytes(syImaState *state, const uint8_t *bytes, uint32_t count, int16_t *out);

#ifdef __cplusplus
}
#endif
