/* Text processors: the interface every chunk consumer implements. A class
 * bids for a category of chunks and creates instances; an instance takes
 * typed chunks between begin and end. The chunk router (sy_router.h) owns
 * the instances. C-compatible.
 *
 * Instances live in the router's arena: the router points env->arena at its
 * own arena around every class create, instance release and text-range
 * set-up or tear-down, and restores it after. Anything an instance
 * allocates during feed through the environment must be freed before the
 * chunk returns, or come from the scratch buffer given to begin.
 *
 * Instances never register parameter listeners (classes do, at their
 * creation): listeners are removed from the front in the reverse order of
 * adding, so a listener added during a run would be removed in place of
 * another one. Instances read settings from their class. */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_env.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bid categories (syProcClassOps.bid). */
#define SY_CAT_MARKUP 1u     /* control tags */
#define SY_CAT_SOUNDS 2u     /* prompt sounds */
#define SY_CAT_SYMBOLS 3u    /* punctuation and symbols (pauses) */
#define SY_CAT_RANGE 11u     /* text range; the argument is the range setting */
#define SY_CAT_CHINESE 12u
#define SY_CAT_ENGLISH 13u

/* Chunk types (syProcOps.feed). */
#define SY_CHUNK_TAG 1u      /* "［...］" control tag, GBK */
#define SY_CHUNK_SYMBOL 2u   /* one GBK symbol (2 bytes; 0x20 0x20 for a blank) */
#define SY_CHUNK_CHINESE 3u  /* GBK text */
#define SY_CHUNK_LATIN 4u    /* ASCII letters and digits */
#define SY_CHUNK_5 5u
#define SY_CHUNK_6 6u
#define SY_CHUNK_DIGITS 7u   /* ASCII digits read in Chinese */
#define SY_CHUNK_8 8u        /* never routed */
#define SY_CHUNK_PINYIN 9u   /* pinyin syllable with tone digit */
#define SY_CHUNK_PHONES 10u  /* phone symbols */
#define SY_CHUNK_SOUND 11u   /* prompt sound: u16 index (little-endian) first */
#define SY_CHUNK_12 12u
#define SY_CHUNK_KANA 13u    /* Japanese syllabary symbols */
#define SY_CHUNK_14 14u      /* Latin letters read one by one */

/* feed results. */
#define SY_FEED_TAKEN (-1)
#define SY_FEED_DECLINED 0

struct syProcClass;
struct syProc;

typedef struct syProcClassOps {
    /* Removes the class's listeners and frees it (classes are released in
     * the reverse order of their creation). */
    void (*release)(struct syProcClass *cls);
    /* 0: not interested; the highest bid wins, ties go to the earlier
     * class. arg is the range setting for SY_CAT_RANGE, else 0. */
    uint32_t (*bid)(struct syProcClass *cls, uint32_t category, uint32_t arg);
    /* A new instance (from env->arena, which the router has pointed at its
     * own arena), or null with the status word 0. */
    struct syProc *(*create)(struct syProcClass *cls);
} syProcClassOps;

/* First member of every class record. */
typedef struct syProcClass {
    const syProcClassOps *ops;
} syProcClass;

typedef struct syProcOps {
    void (*release)(struct syProc *proc);
    /* Start of a stretch of chunks; scratch is the router's scratch buffer
     * (size bytes), valid until end. */
    void (*begin)(struct syProc *proc, void *scratch, uint32_t size);
    /* SY_FEED_TAKEN when the chunk was consumed, SY_FEED_DECLINED when not. */
    int32_t (*feed)(struct syProc *proc, uint32_t type, const uint8_t *text, uint32_t length);
    /* Finishes and flushes whatever is buffered; textStart and textEnd were
     * filled by the router just before. */
    void (*end)(struct syProc *proc);
} syProcOps;

/* First members of every instance record. */
typedef struct syProc {
    const syProcOps *ops;
    int32_t textStart;   /* -1: this stretch starts the text */
    int32_t textEnd;     /* nonzero: this stretch ends the text */
} syProc;

#ifdef __cplusplus
}
#endif
