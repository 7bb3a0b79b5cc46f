/* Internal to the text intake (decoders, selector, mapper): the common head
 * of every decoder record, the per-code-page creators the selector's
 * dispatch calls, and the mapper's code-point mode. Not for the rest of the
 * engine. C-compatible. */
#pragma once

#include <stdint.h>
#include <string.h>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_single_byte.h"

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

/* ---- The mapper's memo (sy_charmap.cpp) ----
 * The mapper remembers its last answer per slot for code points
 * 129..SY_CHARMAP_MEMO_LAST, a slot by the code point's low bits. A slot is
 * one word: bits 0-7 the tag (the code point's high bits + 1; 0: empty),
 * 8-15 and 16-23 the bytes, 24-25 the byte count, 26-31 the class. The
 * mapper fills the slots and empties them when a setting changes an answer;
 * the decoders' whole-run paths read them and remember the answers they take
 * from the direct table (valid under the settings of the moment). */
#define SY_CHARMAP_MEMO_BITS 10u
#define SY_CHARMAP_MEMO_SLOTS (1u << SY_CHARMAP_MEMO_BITS)
#define SY_CHARMAP_MEMO_LAST 0xFFFFu

typedef struct syCharMapMemo {
    uint32_t lastCp; /* the code point last mapped (0 before any) */
    uint32_t cpMode; /* code-point mode on */
    /* The first main table while it answers first for its whole range: a
     * direct table, neither the variant tables nor the Taiwan text rules
     * in use (null otherwise). Its first code point and length. */
    const syResItem *direct;
    uint32_t directFirst;
    uint32_t directLength;
    uint32_t slots[SY_CHARMAP_MEMO_SLOTS];
} syCharMapMemo;

/* Code points the mapper's earlier rules take before the main tables
 * whatever the tables say: up to the letter table's end, the euro sign, and
 * U+3007 (read as another character). */
#define SY_CHARMAP_EARLY_LAST 0x02D0u
#define SY_CHARMAP_EURO 0x20ACu
#define SY_CHARMAP_IDEOGRAPHIC_ZERO 0x3007u

/* The answer for cp straight from the direct first main table (see
 * syCharMapMemo.direct) when its entry lies in a block the pack cache
 * holds: 1 with the byte count (0: dropped), the bytes and the class; 0 when
 * the table is not in use for cp or its block is not held (the mapper's
 * rules then answer). */
static inline uint32_t syCharMapMemo_Direct(const syCharMapMemo *m, uint32_t cp, uint8_t out[2], uint32_t *n,
                                            uint32_t *cls)
{
    const syResItem *t = m->direct;
    if (t == NULL || cp - m->directFirst >= m->directLength || cp <= SY_CHARMAP_EARLY_LAST ||
        cp == SY_CHARMAP_EURO || cp == SY_CHARMAP_IDEOGRAPHIC_ZERO)
        return 0u;
    const uint8_t *e = syRes_Held(t->pack, t->start + SY_MAP_CODES_OFFSET + 2u * (cp - m->directFirst), 2u);
    if (e == NULL)
        return 0u;
    uint8_t c = SY_CP_CLASS_END;
    *n = syGbkPair_Map(e[0], e[1], 0, out, &c);
    *cls = c;
    return 1u;
}

/* The high byte of a slot remembering a two-byte Chinese character. */
#define SY_CHARMAP_MEMO_CHINESE2 ((2u | SY_CP_CLASS_CHINESE << 2) << 24)

/* The slot word remembering answer (count n, bytes, class) for cp. */
static inline uint32_t syCharMapMemo_Slot(uint32_t cp, const uint8_t out[2], uint32_t n, uint32_t cls)
{
    return ((cp >> SY_CHARMAP_MEMO_BITS) + 1u) | (uint32_t)(n > 0u ? out[0] : 0u) << 8 |
           (uint32_t)(n > 1u ? out[1] : 0u) << 16 | (n & 3u) << 24 | cls << 26;
}

/* The remembered answer for cp (above 128): 1 with its byte count in *n
 * (0: dropped), the bytes in out (both written) and the class in *cls; 0
 * when the slot remembers another code point or none. */
static inline uint32_t syCharMapMemo_Find(const syCharMapMemo *m, uint32_t cp, uint8_t out[2], uint32_t *n,
                                          uint32_t *cls)
{
    const uint32_t slot = m->slots[cp & (SY_CHARMAP_MEMO_SLOTS - 1u)];
    if (cp > SY_CHARMAP_MEMO_LAST || (slot & 0xFFu) != (cp >> SY_CHARMAP_MEMO_BITS) + 1u)
        return 0u;
    out[0] = (uint8_t)(slot >> 8);
    out[1] = (uint8_t)(slot >> 16);
    *n = (slot >> 24) & 3u;
    *cls = slot >> 26;
    return 1u;
}

/* The mapper's memo; null for a null map. */
syCharMapMemo *syCharMap_Memo(syCharMap *map);

/* A run as readRun builds it: the caller's buffer and capacity, the bytes
 * written so far and their class (SY_CP_CLASS_END while empty). */
typedef struct syCpRun {
    uint8_t *out;
    uint32_t capacity;
    uint32_t written;
    uint32_t cls;
} syCpRun;

/* Bytes of capacity below which a run stops. */
#define SY_CP_MIN_CAPACITY 2u

struct syCpCore;

/* A decoder's whole-run path: takes whole characters from the front of the
 * window straight into the run for as long as each is answered without
 * reading the packs or holding partial state. 1 when the run is over, 0 when
 * the next character needs the step function (or the window is empty).
 * Called only with no pending character and nothing held. */
typedef uint32_t (*syCpFastFn)(struct syCpCore *core, syCpRun *run);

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
    syCpFastFn fast;          /* null: the step function alone */
    syCharMapMemo *memo;      /* the mapper's memo; null without a mapper */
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
/* Moves the window past n bytes that a whole-run path took. */
static inline void syCpCore_Took(syCpCore *core, uint32_t n)
{
    core->window += n;
    core->left -= n;
    core->taken += n;
    core->fetched += n;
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

/* The decoders' whole-run paths (C++ only). decode(w, left, &cp) reads one
 * whole character at w (left bytes there, at least 1): its byte length with
 * its code point (0: one the decoder drops), or 0 for anything it leaves to
 * the step function. The characters go into the run by the run rules, each
 * answered by the single-byte rule, the mapper's memo or the mapper itself;
 * the window moves past every character taken, and past the one that ends
 * the run, kept as the pending lookahead. 1 when the run is over (or a pack
 * read failed: status 0), 0 when the next character needs the step. */
template <uint32_t HotLen, typename Decode>
inline uint32_t syCpCore_FastRun(syCpCore *core, syCpRun *run, Decode decode)
{
    syCharMapMemo *memo = core->memo;
    if (memo == NULL || memo->cpMode != 0)
        return 0;
    const uint8_t *const start = core->window;
    const uint8_t *w = start;
    uint32_t left = core->left;
    uint8_t *const out = run->out;
    const uint32_t capacity = run->capacity;
    uint32_t written = run->written;
    uint32_t runCls = run->cls;
    uint32_t last = memo->lastCp;
    uint32_t over = 0;
    while (left != 0) {
        /* The usual case first: remembered Chinese characters of two bytes
         * while the run is Chinese or empty and has room. */
        if (runCls == SY_CP_CLASS_CHINESE || runCls == SY_CP_CLASS_END) {
            while (left >= HotLen && capacity - written >= SY_CP_MIN_CAPACITY) {
                uint32_t cp = 0;
                if (decode(w, left, &cp) != HotLen)
                    break;
                if (cp <= 128u || cp > SY_CHARMAP_MEMO_LAST)
                    break;
                /* Anything else (not remembered: the direct table or the
                 * mapper answers) takes the general path below, which
                 * remembers it: kept out of this loop, whose variables then
                 * stay in registers. */
                const uint32_t slot = memo->slots[cp & (SY_CHARMAP_MEMO_SLOTS - 1u)];
                if ((slot & 0xFF0000FFu) != (SY_CHARMAP_MEMO_CHINESE2 | ((cp >> SY_CHARMAP_MEMO_BITS) + 1u)))
                    break;
                out[written] = (uint8_t)(slot >> 8);
                out[written + 1u] = (uint8_t)(slot >> 16);
                written += 2u;
                runCls = SY_CP_CLASS_CHINESE;
                /* A constant step: the next character's bytes do not wait
                 * for this one's decoding. */
                w += HotLen;
                left -= HotLen;
                last = cp;
            }
            if (left == 0)
                break;
        }
        uint32_t cp = 0;
        const uint32_t len = decode(w, left, &cp);
        if (len == 0)
            break;
        /* The answer as one word, a memo slot's layout without its tag
         * (bytes, count, class): kept in a register, where byte arrays
         * written one byte at a time and read back whole would stall. */
        uint32_t answer = 0;
        if (cp == 0) {
            /* dropped */
        } else if (cp <= 128u) {
            uint8_t b[2] = {0, 0};
            uint8_t c = 0;
            const uint32_t n = sySingleByte_Map(cp, b, &c);
            answer = syCharMapMemo_Slot(0, b, n, c);
        } else {
            const uint32_t slot = memo->slots[cp & (SY_CHARMAP_MEMO_SLOTS - 1u)];
            uint8_t b[2] = {0, 0};
            uint32_t n = 0, c = 0;
            if (cp <= SY_CHARMAP_MEMO_LAST && (slot & 0xFFu) == (cp >> SY_CHARMAP_MEMO_BITS) + 1u) {
                answer = slot;
            } else if (cp <= SY_CHARMAP_MEMO_LAST && syCharMapMemo_Direct(memo, cp, b, &n, &c) != 0) {
                answer = syCharMapMemo_Slot(cp, b, n, c);
                memo->slots[cp & (SY_CHARMAP_MEMO_SLOTS - 1u)] = answer;
            } else {
                uint8_t c8 = 0;
                n = syCharMap_Map(core->base.map, cp, b, &c8);
                if (!syEnv_Ok(core->env)) {
                    over = 1;
                    break;
                }
                answer = syCharMapMemo_Slot(0, b, n, c8);
            }
        }
        const uint32_t n = (answer >> 24) & 3u;
        const uint32_t cls = answer >> 26;
        w += len;
        left -= len;
        if (cp != 0)
            last = cp;
        /* The run rules of readRun: a dropped character is skipped; one of
         * another class, or one that stands alone after others, or one with
         * too little capacity left ends the run untaken. */
        if (n == 0u || cls == SY_CP_CLASS_END)
            continue;
        const uint32_t alone = cls == SY_CP_CLASS_SYMBOL;
        const uint32_t other = runCls != SY_CP_CLASS_END && (cls != runCls || alone != 0u);
        if (other != 0u || capacity - written < SY_CP_MIN_CAPACITY) {
            /* The next run's first character: kept as the lookahead. */
            syCpCore_SetBytes(&core->pending, cls, (uint8_t)(answer >> 8), (uint8_t)(answer >> 16), n);
            core->pending.in = len;
            core->hasPending = 1;
            over = 1;
            break;
        }
        out[written] = (uint8_t)(answer >> 8);
        if (n > 1u)
            out[written + 1u] = (uint8_t)(answer >> 16);
        written += n > 1u ? 2u : 1u;
        runCls = cls;
        if (alone != 0u) {
            over = 1;
            break;
        }
    }
    syCpCore_Took(core, (uint32_t)(w - start));
    memo->lastCp = last;
    run->written = written;
    run->cls = runCls;
    return over;
}
#endif
