/* The chunk router: hands each typed chunk of the preprocessor to the
 * processor instance that bids for it, creating instances on demand in its
 * own arena, and reads a few GBK symbols itself (numbered list marks,
 * syllabary symbols, Greek letters, the symbol table). C-compatible.
 *
 * Its listener follows the speaker properties (a change rebuilds the
 * instances at the next chunk), the internal language, the text range, the
 * given-prosody flag and the user mode. */
#pragma once

#include <stdint.h>

#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The top-end block of the instance heap that holds every processor
 * instance and the scratch buffer. It must leave the English processor's
 * utterance record (25,816 bytes) as scratch beside the Chinese and English
 * instances with their pipelines and back ends: 44,000 bytes (the English
 * instance's readers of its 27 letter-to-sound and stress trees alone take
 * 4.3 KB). The engine heap of 70,000 bytes keeps room around it. */
#define SY_ROUTER_ARENA_BYTES 44000u
#define SY_ROUTER_MAX_CLASSES 6u
#define SY_ROUTER_MAX_INSTANCES 6u
#define SY_ROUTER_CHOICES 5u          /* categories 1, 2, 3, 12, 13 in this order */
#define SY_ROUTER_NONE 255u           /* no instance chosen / active */
#define SY_ROUTER_ANNOUNCE_MAX 30u

struct syRouter;

typedef struct syRouterOps {
    /* Ends the active instance, tears the range down, releases the
     * instances in reverse, removes the listener, frees the arena block and
     * the record. */
    void (*release)(struct syRouter *router);
    /* Start of a text: broadcasts "TTS 禁用 L3" -1; no active instance;
     * textStart -1, textEnd 0. */
    void (*reset)(struct syRouter *router);
    /* End of a text: hands the flags to the active instance and ends it. */
    void (*end)(struct syRouter *router);
    /* One chunk (length (uint32_t)-1: up to the NUL). Returns the taking
     * instance's result (-1), or 0 (dropped, stopped or failed). */
    int32_t (*feed)(struct syRouter *router, uint32_t type, const uint8_t *text, uint32_t length);
} syRouterOps;

typedef struct syRouter {
    const syRouterOps *ops;
    int32_t textStart;            /* -1 after reset, handed to the next end */
    int32_t textEnd;
    syEnv *env;
    void (*poll)(syEnv *env);     /* exit poll, called at every feed; null:
                                   * none. Set by the instance after creation
                                   * (the router does not call the API). */
    uint8_t *arenaBlock;          /* SY_ROUTER_ARENA_BYTES, top-end */
    syArena *arena;               /* at the start of arenaBlock */
    syProcClass *classes[SY_ROUTER_MAX_CLASSES];
    uint32_t classCount;
    syParamListener **head;       /* the broadcaster */
    int32_t rebuild;              /* nonzero: rebuild the instances at the next chunk */
    uint32_t rangeInEffect;
    uint32_t rangeSetting;
    intptr_t speaker;             /* the last speaker identifier broadcast */
    const uint8_t *langDesc;      /* internal-language descriptor (3 bytes), or null */
    syProc *insts[SY_ROUTER_MAX_INSTANCES];
    uint8_t classIdx[SY_ROUTER_MAX_INSTANCES];
    uint32_t instCount;
    uint8_t chosen[SY_ROUTER_CHOICES];  /* instance index per category, SY_ROUTER_NONE */
    uint8_t rangeIdx;
    uint8_t active;
    uint8_t rangeCreated;
    int32_t givenProsody;         /* nonzero: "＃" and "＊" pass unchanged */
    uint32_t userMode;            /* 0..2 (3 is taken as 0) */
    void *scratch;                /* bottom-end block of the router's arena */
    uint32_t scratchSize;
    uint8_t announce[SY_ROUTER_ANNOUNCE_MAX];
    uint8_t announceType;         /* 3 or 4 */
    uint8_t announceLen;
    int32_t stopped;              /* the run state was broadcast 0: chunks are dropped */
} syRouter;

/* A top-end router record and its SY_ROUTER_ARENA_BYTES arena block over n
 * classes (at most SY_ROUTER_MAX_CLASSES, in bid order); registers its
 * listener on head. No instance is chosen and the first chunk builds them.
 * null with the status word 0 on exhaustion. */
syRouter *createChunkRouter(syEnv *env, syParamListener **head, syProcClass *const *classes, uint32_t n);
/* Reads the voice announcement records of the packs. 0 when one is
 * malformed (creation answers SYTTS_ERR_RESOURCE); a failed read leaves the
 * status word 0; else 1. */
int syRouter_LoadVoiceSections(syRouter *router, syResPackList *packs);

#ifdef __cplusplus
}
#endif
