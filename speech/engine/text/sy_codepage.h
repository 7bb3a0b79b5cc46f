/* Input decoders, one per input code page, and the code-page selector that
 * forwards to the chosen one. A decoder reads the text byte source and
 * delivers runs of one character class in GBK bytes. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/api/sy_input.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_charmap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Character classes of a run (readRun's result). */
#define SY_CP_CLASS_END 0u        /* nothing (end of input, or a failed read) */
#define SY_CP_CLASS_SYMBOL 2u     /* exactly one two-byte GBK symbol */
#define SY_CP_CLASS_DIGITS 3u     /* ASCII digits, one byte each */
#define SY_CP_CLASS_GB4 4u        /* a GB18030 four-byte sequence its range
                                   * table marks as unconverted: length 0,
                                   * its four input bytes consumed */
#define SY_CP_CLASS_LETTERS 5u    /* ASCII letters, one byte each */
#define SY_CP_CLASS_CHINESE 6u
#define SY_CP_CLASS_PHONETIC 8u   /* code page 23456 only */

/* The seven code pages in the order creation builds the decoders. */
#define SY_CP_COUNT 7u

struct syCpDecoder;
struct syCpSelector;

typedef struct syCpDecoderOps {
    void (*release)(struct syCpDecoder *dec);
    uint32_t (*position)(struct syCpDecoder *dec);
    /* Seeks the byte source and clears any pending state. */
    void (*seek)(struct syCpDecoder *dec, uint32_t pos);
    /* *len holds the capacity of out on entry and the bytes written on
     * return; the result is the run's class (SY_CP_CLASS_*). */
    uint32_t (*readRun)(struct syCpDecoder *dec, uint8_t *out, uint32_t *len);
} syCpDecoderOps;

/* First member of every decoder record. */
typedef struct syCpDecoder {
    const syCpDecoderOps *ops;
} syCpDecoder;

typedef struct syCpSelectorOps {
    void (*release)(struct syCpSelector *sel);
    uint32_t (*currentCodePage)(struct syCpSelector *sel);
    /* Chooses the decoder of codePage; 0 when there is none (nothing
     * changes), else 1. */
    int (*selectCodePage)(struct syCpSelector *sel, uint32_t codePage);
    /* Seeks to 0. */
    void (*rewind)(struct syCpSelector *sel);
    /* position, seek, readRun: forwarded to the current decoder. */
    uint32_t (*position)(struct syCpSelector *sel);
    void (*seek)(struct syCpSelector *sel, uint32_t pos);
    uint32_t (*readRun)(struct syCpSelector *sel, uint8_t *out, uint32_t *len);
} syCpSelectorOps;

/* First member of the selector record. */
typedef struct syCpSelector {
    const syCpSelectorOps *ops;
} syCpSelector;

/* A decoder of codePage (SYTTS_CP_*) over src, mapping through map with the
 * packs' tables. null on failure: with the status word kept, a malformed
 * section; with it 0, a failed read or exhaustion. */
syCpDecoder *syCp_CreateDecoder(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map,
                                syResPackList *packs);
/* A selector over count (code page, decoder) pairs; starts on 936. null on
 * failure: with the status word kept, a malformed section; with it 0, a
 * failed read or exhaustion. */
syCpSelector *syCp_CreateSelector(syEnv *env, syCpDecoder *const *decoders, const uint32_t *codePages,
                                  uint32_t count);
/* Code-point mode on (nonzero) or off for every decoder of the selector
 * (they share one mapper): in it a Chinese character (class 6) is delivered
 * as its code point, 4 bytes little-endian, one character a run. Only the
 * preprocessor switches it: off at the start of a run and of labelling, on
 * while the labelled text is checked. */
void syCp_SetCodePointMode(syCpSelector *sel, uint32_t on);

#ifdef __cplusplus
}
#endif
