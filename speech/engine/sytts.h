/* The speech engine's public interface.
 *
 * A host creates an engine instance over a memory block it owns and over one
 * or more voice packs (Resource.irf) that the engine reads through the host's
 * callbacks, sets numbered parameters, hands in a text and receives PCM blocks
 * through its output callback. The engine allocates no memory, opens no file
 * and starts no thread: syTTS_SynthText synthesises the whole text on the
 * caller's thread. Every function returns a status (0 = success, see
 * SYTTS_ERR_*). C-compatible, so any host can embed the engine.
 */
#ifndef NAVI_SPEECH_ENGINE_SYTTS_H
#define NAVI_SPEECH_ENGINE_SYTTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *syHandle;
typedef uint32_t syStatus;

/* Status codes. */
#define SYTTS_OK 0u
#define SYTTS_NO_DATA 258u          /* syTTS_GetData: nothing yet, synthesis still running */
#define SYTTS_END_OF_DATA 259u      /* syTTS_GetData: finished */
#define SYTTS_ERR_UNSUPPORTED 0x8000u /* value recognised but not supported */
#define SYTTS_ERR_NOT_PRESENT 32769u  /* parameter read only or not supported; speaker or user mode not present */
#define SYTTS_ERR_HANDLE 32770u       /* bad or destroyed handle */
#define SYTTS_ERR_ARGUMENT 32771u     /* bad argument (null pointer, count 0, descriptor not accepted) */
#define SYTTS_ERR_HEAP_SMALL 32772u   /* heap smaller than SYTTS_MIN_HEAP */
#define SYTTS_ERR_BUSY 32773u         /* a run is in progress, or no run to exit, or pull mode off */
#define SYTTS_ERR_PARAM_ID 32774u     /* unknown parameter id */
#define SYTTS_ERR_PARAM_VALUE 32775u  /* value outside the parameter's set */
#define SYTTS_ERR_RESOURCE 32776u     /* bad voice pack or required resources missing */
#define SYTTS_ERR_STATUS 32777u       /* heap exhausted or a resource read failed */
#define SYTTS_ERR_MAGIC 32778u        /* the first pack does not start with the container magic */
#define SYTTS_ERR_PULL_SIZE 32780u    /* pull request larger than the pull buffer */

/* Smallest heap syTTS_CreateG accepts, in bytes. */
#define SYTTS_MIN_HEAP 52048u

/* Parameter ids (syTTS_SetParam / syTTS_GetParam). */
#define SYTTS_PARAM_CHANGE_CB 0
#define SYTTS_PARAM_LANGUAGE 256       /* 0 automatic, 1 Chinese, 2 English */
#define SYTTS_PARAM_CODE_PAGE 257      /* input code page, SYTTS_CP_* */
#define SYTTS_PARAM_TEXT_MARKUP 258
#define SYTTS_PARAM_TEXT_RANGE 259
#define SYTTS_PARAM_PROMPT_TONES 260
#define SYTTS_PARAM_PINYIN_INPUT 261
#define SYTTS_PARAM_INPUT_MODE 512     /* 0 buffer, 1 input callback */
#define SYTTS_PARAM_TEXT 513
#define SYTTS_PARAM_TEXT_LENGTH 514
#define SYTTS_PARAM_INPUT_CB 515
#define SYTTS_PARAM_PROGRESS_POS 516
#define SYTTS_PARAM_PROGRESS_LEN 517
#define SYTTS_PARAM_PROGRESS_CB 518
#define SYTTS_PARAM_RESERVED_768 768
#define SYTTS_PARAM_NAME_READING 769
#define SYTTS_PARAM_NUMBER_STRATEGY 770   /* 0..2 */
#define SYTTS_PARAM_CHINESE_ONE 771       /* reading of the Chinese digit 1: 0, 1 */
#define SYTTS_PARAM_GIVEN_PROSODY 772     /* prosody given in the text */
#define SYTTS_PARAM_ENGLISH_ZERO 773      /* reading of the English digit 0: 0, 1 */
#define SYTTS_PARAM_ENGLISH_WORDS 774     /* English word pronunciation */
#define SYTTS_PARAM_OUTPUT_VOICE 1024
#define SYTTS_PARAM_OUTPUT_CB 1025
#define SYTTS_PARAM_SPEAKER 1280       /* 1..25 and 99 speakers, 51..56 voice-change variants */
#define SYTTS_PARAM_STYLE 1281
#define SYTTS_PARAM_SPEED 1282         /* -32768..32767, 0 normal */
#define SYTTS_PARAM_PITCH 1283
#define SYTTS_PARAM_VOLUME 1284        /* -32768..32767 */
#define SYTTS_PARAM_RESERVED_1026 1026
#define SYTTS_PARAM_RESERVED_1027 1027
#define SYTTS_PARAM_UNKNOWN_FIRST 1028  /* 1028..1279: no parameter (SYTTS_ERR_PARAM_ID) */
#define SYTTS_PARAM_UNKNOWN_LAST 1279
#define SYTTS_PARAM_GAIN 1285
#define SYTTS_PARAM_CN_SPEAKER 1296
#define SYTTS_PARAM_EN_SPEAKER 1297
/* 1536..1541 are reserved (SYTTS_ERR_NOT_PRESENT); the change callback
 * reports the sound-effect property as 1536. */
#define SYTTS_PARAM_SOUND_EFFECT 1536
#define SYTTS_PARAM_RESERVED_FIRST 1536
#define SYTTS_PARAM_RESERVED_LAST 1541
#define SYTTS_PARAM_USER_MODE 1793
#define SYTTS_PARAM_PULL_NOTIFY_CB 4097
#define SYTTS_PARAM_PULL_BUFFER 4098
#define SYTTS_PARAM_PULL_BUFFER_SIZE 4099
#define SYTTS_PARAM_PULL_PREFETCH 4100

/* Pull notification codes (syPullNotifyCB). */
#define SYTTS_PULL_FULL 256u        /* value SYTTS_PULL_FULL_VALUE: the buffer is full, the engine waits */
#define SYTTS_PULL_FULL_VALUE 100u
#define SYTTS_PULL_READY 257u       /* enough data buffered to start playing */
#define SYTTS_PULL_END 258u         /* the stream ended */
/* syTTS_GetData answers SYTTS_NO_DATA (258) and SYTTS_END_OF_DATA (259). */

/* syTTS_GetVersion. */
#define SYTTS_VERSION_MAJOR 5u
#define SYTTS_VERSION_MINOR 0u
#define SYTTS_VERSION_BUILD 28u

/* Values of SYTTS_PARAM_LANGUAGE. */
#define SYTTS_LANGUAGE_AUTO 0
#define SYTTS_LANGUAGE_CHINESE 1
#define SYTTS_LANGUAGE_ENGLISH 2

/* Input code pages (SYTTS_PARAM_CODE_PAGE). */
#define SYTTS_CP_GBK 936
#define SYTTS_CP_BIG5 950
#define SYTTS_CP_US 437
#define SYTTS_CP_PHONETIC 23456
#define SYTTS_CP_UTF8 65001
#define SYTTS_CP_UTF16LE 1200
#define SYTTS_CP_UTF16BE 1201

/* Format code of an output block: the low byte is the sample rate code (a
 * code divisible by 11 means code / 11 x 11025 Hz, any other code x 1000 Hz),
 * the second byte the sample kind. Code 0 is the output channel's start
 * notice: a 4-byte block holding the value 1, no samples. */
#define SYTTS_FORMAT_NOTICE 0u
#define SYTTS_KIND_U8 1u   /* 8-bit unsigned */
#define SYTTS_KIND_S16 2u  /* 16-bit signed, little-endian */
#define SYTTS_FORMAT_16K_S16 0x0210u

static inline uint32_t syFormatRateCode(uint32_t code) { return code & 0xFFu; }
static inline uint32_t syFormatKind(uint32_t code) { return (code >> 8) & 0xFFu; }
/* Sample rate in Hz of a format code (0 for rate code 0). */
static inline uint32_t syFormatSampleRate(uint32_t code)
{
    const uint32_t rate = syFormatRateCode(code);
    return rate % 11u == 0u ? rate / 11u * 11025u : rate * 1000u;
}

/* Reads length bytes of the pack at the absolute offset into dest; nonzero
 * when every byte was read. host is the descriptor's host handle. */
typedef int (*syReadCB)(void *host, void *dest, uint32_t offset, uint32_t length);
/* Pointer to resident pack data for a range, or null. Optional. */
typedef const void *(*syMapCB)(void *host, uint32_t offset, uint32_t length, uint32_t length2);
/* Receives one output block; 0 lets synthesis go on, anything else stops it
 * and becomes the run result. user is the host's user data. */
typedef int (*syOutputCB)(void *user, uint32_t code, const void *data, uint32_t length);

/* Input callback (input mode 1, SYTTS_PARAM_INPUT_CB): *size is the free
 * room at dest (at most 256 bytes). Returns 0 with the delivered byte count
 * in *size, 1 at the end of the text, any other value to abort (it becomes
 * the run result). user is the host's user data. */
typedef int (*syInputCB)(void *user, void *dest, uint32_t *size);
/* Parameter-change callback (SYTTS_PARAM_CHANGE_CB): a module changed a
 * property outside syTTS_SetParam; id is the public parameter id. Nonzero
 * stops synthesis and becomes the run result. */
typedef int (*syParamChangeCB)(void *user, uint32_t id, intptr_t value);
/* Pull notification callback (SYTTS_PARAM_PULL_NOTIFY_CB): code is
 * SYTTS_PULL_*; value is SYTTS_PULL_FULL_VALUE with SYTTS_PULL_FULL, else 0.
 * Nonzero stops synthesis. The host may call syTTS_GetData inside it. */
typedef int (*syPullNotifyCB)(void *user, uint32_t code, uint32_t value);
/* Progress callback (SYTTS_PARAM_PROGRESS_CB): (host user data, position,
 * length) of the text being spoken; nonzero stops synthesis. */
typedef int (*syProgressCB)(void *user, uint32_t position, uint32_t length);

/* One voice pack, filled by the host; used only during creation. A
 * descriptor is accepted with no cache (no tag array and no block memory) or
 * with both, a nonzero power-of-two block size and block count. */
typedef struct syResPackDesc {
    void *host;               /* passed back to the callbacks */
    syReadCB read;
    syMapCB map;              /* null: none */
    uintptr_t reserved;       /* 0 */
    uint8_t *cacheTags;       /* block count + extra bytes, or null */
    uint8_t *cacheBlocks;     /* (block count + extra) x block size bytes, or null */
    uint32_t blockSize;       /* power of two */
    uint32_t blockCount;      /* power of two */
    uint32_t extraBlocks;
} syResPackDesc;

/* Creates an instance at the top of heap (heapSize bytes, owned by the
 * caller, which must stay until syTTS_Destroy) over packCount packs. userData
 * is passed to the output callback. *handle stays unset on failure. */
syStatus syTTS_CreateG(syHandle *handle, void *heap, uint32_t heapSize, void *userData, const syResPackDesc *packs,
                       uint32_t packCount, uint32_t reserved);
/* Releases the instance; SYTTS_ERR_BUSY while a run is in progress. The
 * handle then answers SYTTS_ERR_HANDLE only as long as the heap it lives in
 * is still allocated: a handle into freed memory cannot be checked. */
syStatus syTTS_Destroy(syHandle handle);
/* Parameters are pointer-sized: callbacks and buffers pass through them. */
syStatus syTTS_SetParam(syHandle handle, uint32_t id, intptr_t value);
syStatus syTTS_GetParam(syHandle handle, uint32_t id, intptr_t *value);
/* Synthesises text (length in bytes, or -1: measured in the input code page)
 * and returns the run result: 0, a nonzero output callback result, or an
 * error. */
syStatus syTTS_SynthText(syHandle handle, const void *text, int32_t length);
/* Synthesises the text described by SYTTS_PARAM_TEXT and _TEXT_LENGTH. */
syStatus syTTS_Run(syHandle handle);
/* Makes a running synthesis stop at its next check (another thread or a
 * callback); SYTTS_ERR_BUSY when no run is in progress. */
syStatus syTTS_Exit(syHandle handle);
/* Sets input mode 1 (the input callback, which must be set) and runs. */
syStatus syTTS_SynthStart(syHandle handle);
/* Pull mode: copies up to *length bytes of synthesised PCM into buffer.
 * 0 with data (*length bytes, padded with the last sample after an
 * underrun), SYTTS_NO_DATA while synthesis runs and too little is buffered,
 * SYTTS_END_OF_DATA (*length 0) when finished, SYTTS_ERR_BUSY (*length 0)
 * when pull mode is off, SYTTS_ERR_PULL_SIZE (*length 0) when *length
 * exceeds the pull buffer. Called from the host's reader thread. */
syStatus syTTS_GetData(syHandle handle, void *buffer, uint32_t *length);
/* Labels text (length in bytes or -1) with the pinyin of text2 (likewise)
 * into out (outSize bytes); mode 0 or 1 (exact). SYTTS_ERR_BUSY during a
 * run; SYTTS_ERR_ARGUMENT for a null text, text2 or out or outSize 0. */
syStatus syTTS_SymbolLabel(syHandle handle, const void *text, int32_t length, const void *text2, int32_t length2,
                           void *out, uint32_t outSize, uint32_t mode);
syStatus syTTS_GetVersion(uint8_t *major, uint8_t *minor, uint16_t *build);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* NAVI_SPEECH_ENGINE_SYTTS_H */
