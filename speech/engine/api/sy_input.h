/* The text byte source: the caller's text as the input decoders read it,
 * from the text buffer (input mode 0) or through the host's input callback
 * (input mode 1, a 256-byte buffer). C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the callback-mode input buffer. */
#define SY_INPUT_BUFFER_BYTES 256u

struct syByteSource;

typedef struct syByteSourceOps {
    /* Bytes consumed so far. */
    uint32_t (*position)(struct syByteSource *src);
    /* Moves to byte position pos (0: the start of the text; in callback
     * mode only 0 is meaningful and empties the buffer). */
    void (*seek)(struct syByteSource *src, uint32_t pos);
    /* Points *bytes at the bytes available now and returns their count: at
     * least 2 unless the end of the text is reached; 0 at the end or when
     * the run state is 0. */
    uint32_t (*map)(struct syByteSource *src, const uint8_t **bytes);
    /* Marks n of the mapped bytes as used. */
    void (*consume)(struct syByteSource *src, uint32_t n);
} syByteSourceOps;

/* First member of the source record (the instance embeds it). */
typedef struct syByteSource {
    const syByteSourceOps *ops;
} syByteSource;

/* The instance's byte source (sy_tts_run.cpp): the text buffer in input
 * mode 0, the input callback's 256-byte buffer in mode 1. Installed at
 * creation; every run and labelling installs it again. */
extern const syByteSourceOps syTTS_InputOps;

#ifdef __cplusplus
}
#endif
