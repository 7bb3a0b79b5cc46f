/* Prompt-sound decoders: a decoder class per codec (IMA ADPCM, G.723.1)
 * that tells whether it plays a sound section and creates the decoder for
 * it; the decoder plays numbered sounds of the section to the output
 * channel. Section layout in speech/engine/data/sy_layouts.h. C-compatible. */
#pragma once

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sySoundClass;
struct sySoundDecoder;

typedef struct sySoundDecoderOps {
    void (*release)(struct sySoundDecoder *decoder);
    /* Plays sound number k; a number past the table plays nothing. */
    void (*play)(struct sySoundDecoder *decoder, uint32_t k);
    /* Plays n bytes of 16-bit output (n / 2 samples) of sound k from byte
     * offset a of the decoded sound (n <= 1: to its end); the ADPCM decoder
     * ignores a and n and plays the sound whole. */
    void (*playRange)(struct sySoundDecoder *decoder, uint32_t k, uint32_t a, uint32_t n);
} sySoundDecoderOps;

typedef struct sySoundClassOps {
    void (*release)(struct sySoundClass *cls);
    /* Whether the section's format word names this class's codec. */
    int (*accepts)(struct sySoundClass *cls, syResItem *section);
    /* A decoder for the section, or null. */
    struct sySoundDecoder *(*create)(struct sySoundClass *cls, syResItem *section);
} sySoundClassOps;

typedef struct sySoundClass {
    const sySoundClassOps *ops;
    syEnv *env;
    syOutChannel *channel;
    syParamListener **params;
    int32_t volume;          /* the last "volume" broadcast */
    uint32_t codec;          /* SY_SOUND_CODEC_* */
} sySoundClass;

typedef struct sySoundDecoder {
    const sySoundDecoderOps *ops;
    sySoundClass *cls;
    syResItem *section;
    uint32_t format;         /* output format code (word & 0xFF) | 0x200 */
    uint32_t frameBytes;     /* G.723.1 only */
    uint32_t tableOffset;    /* SY_SOUND_TABLE_OFFSET */
    uint32_t count;          /* sounds in the table */
    int32_t level;           /* reference level */
    void *codecState;        /* G.723.1 decoder state */
} sySoundDecoder;

/* The two decoder classes over the channel; each registers a listener for
 * the volume name on params. null (status 0) on exhaustion. */
sySoundClass *createAdpcmSounds(syEnv *env, syOutChannel *channel, syParamListener **params);
sySoundClass *createG7231Sounds(syEnv *env, syOutChannel *channel, syParamListener **params);

/* G.723.1 frame decoder seam: decodes one frame (bytes long; erased: conceal)
 * into 240 samples; 0 on a malformed frame. */
typedef struct syG7231State syG7231State;
int syG7231_Decode(syG7231State *state, const uint8_t *frame, uint32_t bytes, int erased, int16_t out[240]);

#ifdef __cplusplus
}
#endif
