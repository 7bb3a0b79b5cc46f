/* Internal to the text intake (decoders, selector, mapper): the common head
 * of every decoder record, the per-code-page creators the selector's
 * dispatch calls, and the mapper's code-point mode. Not for the rest of the
 * engine. C-compatible. */
#pragma once

#include <stdint.h>
#include <string.h>

#include "speech/engine/text/sy_codepage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The head of every decoder record this module builds: ops first (the
 * seam's syCpDecoder), then the mapper it converts through (null for the
 * decoders that map nothing). A record is known to be one of ours only by
 * its ops table's address (syCp_OwnDecoder), never by a blind cast. */
typedef struct syCpDecoderBase {
    const syCpDecoderOps *ops;
    syCharMap *map;
} syCpDecoderBase;

/* Ops tables of the decoders, one per module (sy_cp_*.cpp). */
extern const syCpDecoderOps syCp_GbkOps;      /* 936 */
extern const syCpDecoderOps syCp_Big5Ops;     /* 950 */
extern const syCpDecoderOps syCp_UsOps;       /* 437 */
extern const syCpDecoderOps syCp_PhoneticOps; /* 23456 */
extern const syCpDecoderOps syCp_Utf8Ops;     /* 65001 */
extern const syCpDecoderOps syCp_Utf16Ops;    /* 1200 and 1201 */

/* The record's base when dec is a decoder of this module (its ops table is
 * one of the above), else null (sy_cp_select.cpp). */
syCpDecoderBase *syCp_OwnDecoder(syCpDecoder *dec);

/* Per-code-page creators (the seam's syCp_CreateDecoder dispatches to
 * them). Each follows the creators' failure rule: null with the status word
 * kept for a malformed table section, null with it 0 for a failed read or
 * exhaustion. */
syCpDecoder *syCp_CreateGbk(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs);
syCpDecoder *syCp_CreateBig5(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs);
/* codePage: SYTTS_CP_US or SYTTS_CP_PHONETIC. */
syCpDecoder *syCp_CreateByte(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map);
syCpDecoder *syCp_CreateUtf8(syEnv *env, syByteSource *src, syCharMap *map);
/* bigEndian: 0 for 1200, 1 for 1201. */
syCpDecoder *syCp_CreateUtf16(syEnv *env, uint32_t bigEndian, syByteSource *src, syCharMap *map);

/* ---- The run logic every decoder shares (sy_cp_select.cpp) ----
 * A decoder is a step function that turns input bytes into one character
 * at a time; the shared logic cuts the characters into runs, keeps the
 * character that did not fit as pending lookahead, watches the capacity and
 * answers position and seek. Every record below starts with syCpCore. */

/* One character as a decoder's step hands it over. */
typedef struct syCpChar {
    uint8_t cls;    /* SY_CP_CLASS_*; 0: dropped */
    uint8_t len;    /* bytes in out, 0..4 */
    uint8_t flags;  /* SY_CP_CHAR_* */
    uint8_t spare;
    uint32_t in;    /* input bytes it took (set by the shared logic) */
    uint8_t out[4];
} syCpChar;

/* The character is a run of its own (a symbol, a class-4 sequence, a code
 * point in code-point mode). */
#define SY_CP_CHAR_ALONE 1u
/* A dropped character (class 0) that ends a run already begun instead of
 * being skipped (code page 23456: the end of a phonetic word). */
#define SY_CP_CHAR_BREAK 2u

struct syCpCore;

/* The next character into *ch (1), or 0 at the end of the input (partial
 * state kept, counted in held). Bytes come from syCpCore_NextByte. */
typedef uint32_t (*syCpStepFn)(struct syCpCore *core, syCpChar *ch);
/* Forgets the decoder's own partial state (seek). */
typedef void (*syCpClearFn)(struct syCpCore *core);

typedef struct syCpCore {
    syCpDecoderBase base;     /* ops, mapper */
    syEnv *env;
    syByteSource *src;
    syCpStepFn step;
    syCpClearFn clear;
    /* Bytes mapped from the source and not yet handed out (left), and the
     * count handed out but not yet consumed at the source (taken). */
    const uint8_t *window;
    uint32_t left;
    uint32_t taken;
    uint32_t fetched;         /* bytes handed out since creation (wraps) */
    uint32_t held;            /* input bytes in the decoder's partial state */
    uint32_t hasPending;      /* pending holds the lookahead character */
    syCpChar pending;
} syCpCore;

/* The mapping creators' first step: 1 to go on; 0 when the env has failed
 * already, or (failing it) when src or map is null. */
uint32_t syCp_CreatorArgsOk(syEnv *env, const syByteSource *src, const syCharMap *map);
/* A zeroed block of size bytes from the env's arena; null with the env
 * failed when the arena is exhausted. */
void *syCp_AllocZeroed(syEnv *env, uint32_t size);
/* A decoder record of size bytes (it starts with syCpCore), zeroed, with
 * the shared part set up; null with the env failed when the arena is
 * exhausted. */
syCpCore *syCpCore_New(syEnv *env, uint32_t size, const syCpDecoderOps *ops, syByteSource *src, syCharMap *map,
                       syCpStepFn step, syCpClearFn clear);
/* Returns a record of size bytes made by syCpCore_New to its env's arena. */
void syCpCore_Delete(syCpCore *core, uint32_t size);
/* Refills the window from the source (consuming what was taken first); 0 at
 * the end of the input. */
uint32_t syCpCore_Refill(syCpCore *core);
/* The next input byte: 1, or 0 at the end of the input. */
static inline uint32_t syCpCore_NextByte(syCpCore *core, uint8_t *b)
{
    if (core->left == 0u && syCpCore_Refill(core) == 0u)
        return 0u;
    *b = *core->window++;
    --core->left;
    ++core->taken;
    ++core->fetched;
    return 1u;
}
/* ch becomes n (0..2) given bytes of class cls (class 2 alone in its run). */
static inline void syCpCore_SetBytes(syCpChar *ch, uint32_t cls, uint8_t b1, uint8_t b2, uint32_t n)
{
    /* One store of the whole field: the run logic reads the bytes back at
     * once, which a pair of byte stores would stall. */
    const uint8_t bytes[sizeof ch->out] = {b1, b2, 0, 0};
    ch->cls = (uint8_t)(n == 0u ? SY_CP_CLASS_END : cls);
    ch->len = (uint8_t)n;
    ch->flags = (uint8_t)(ch->cls == SY_CP_CLASS_SYMBOL ? SY_CP_CHAR_ALONE : 0u);
    memcpy(ch->out, bytes, sizeof ch->out);
}
/* ch becomes what mapper map makes of code point cp (class 0: dropped; map
 * may be null: dropped); in code-point mode a Chinese character becomes cp
 * itself, 4 bytes little-endian, alone in its run (sy_charmap.cpp). */
void syCharMap_MapChar(syCharMap *map, uint32_t cp, syCpChar *ch);
/* The same through the decoder's mapper. */
static inline void syCpCore_MapCodePoint(syCpCore *core, uint32_t cp, syCpChar *ch)
{
    syCharMap_MapChar(core->base.map, cp, ch);
}
/* The shared operations: position (source position less the pending
 * character and the partial state), seek (clears both), readRun. */
uint32_t syCpCore_Position(syCpDecoder *dec);
void syCpCore_Seek(syCpDecoder *dec, uint32_t pos);
uint32_t syCpCore_ReadRun(syCpDecoder *dec, uint8_t *out, uint32_t *len);

/* Opens section id of the packs as a two-byte table (GBK or Big5): 1 with
 * *item (null when the packs have none); 0 with nothing left open when the
 * section is too short for the table (status kept) or a read failed
 * (status 0). */
uint32_t syCp_OpenTwoByte(syEnv *env, syResPackList *packs, const syResId *id, syResItem **item);
/* The code point the two-byte table gives the pair (lead 0x81-0xFE, trail
 * 0x40-0xFE); 0 for none, or after a failed read (status 0). */
uint32_t syCp_TwoByteEntry(syEnv *env, syResItem *table, uint8_t lead, uint8_t trail);

/* The mapper's code-point mode (sy_charmap.cpp): while on, the decoders
 * deliver a class-6 character as its code point (4 bytes little-endian) in
 * a run of its own. LastCodePoint is the code point last given to
 * syCharMap_Map (0 before any). map may be null: nothing / 0. */
void syCharMap_SetCodePointMode(syCharMap *map, uint32_t on);
uint32_t syCharMap_CodePointMode(const syCharMap *map);
uint32_t syCharMap_LastCodePoint(const syCharMap *map);

#ifdef __cplusplus
}
#endif
