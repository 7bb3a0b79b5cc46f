/* The engine's environment and arena records: the state every engine routine
 * is handed. The whole engine lives in one memory block the host gives it
 * (the heap); syHeap_Open lays an arena over it and puts the environment at
 * its top. No system allocation, files, threads or exceptions anywhere in the
 * engine. C-compatible.
 *
 * Words and the allocation granule are pointer-sized (SY_GRANULE), so the
 * pointer records at the top of the arena stay aligned. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocation granule: every block size is rounded up to it. */
#define SY_GRANULE ((uint32_t)sizeof(void *))

/* Neutral factors: speed 1024-based, pitch 128-based. */
#define SY_SPEED_NEUTRAL 1024
#define SY_PITCH_NEUTRAL 128

/* The arena, at the (aligned) start of the heap. Bottom-end (temporary)
 * blocks grow up from low, top-end blocks grow down from high. mark is the
 * current region (syRegion), or null. */
typedef struct syArena {
    void *mark;
    uint8_t *low;
    uint8_t *high;
} syArena;

/* Head of a region: a top-end block that top-end allocations are carved
 * from, downwards from top, while it is the current mark. */
typedef struct syRegion {
    void *prevMark;
    uint8_t *top;
} syRegion;

/* The raw speed and pitch parameters as the instance shows them to the host
 * (issue of the API): the broadcast stores them through syEnv.publicValues. */
typedef struct syPublicValues {
    int32_t speed;
    int32_t pitch;
} syPublicValues;

/* The environment: arena, parameter state, status word. status is 1 while
 * all is well; any failure sets it 0 and from then on every routine that
 * takes the environment returns at once (0, null or false). */
typedef struct syEnv {
    syArena *arena;
    int32_t userLevel;    /* nonzero: speed and pitch come from the user */
    int16_t userSpeed;    /* 1024-based */
    int16_t userPitch;    /* 128-based */
    int16_t voiceSpeed;   /* 1024-based */
    int16_t voicePitch;   /* 128-based */
    int32_t status;
    void *instance;
    syPublicValues *publicValues; /* null until the instance sets it */
} syEnv;

/* Whether the environment is usable (status word nonzero). */
static inline int syEnv_Ok(const syEnv *env)
{
    return env != NULL && env->status != 0;
}

/* Marks the environment failed (status word 0). Allocators take the arena,
 * not the environment, so the caller that receives null calls this. */
static inline void syEnv_Fail(syEnv *env)
{
    if (env != NULL)
        env->status = 0;
}

#ifdef __cplusplus
}
#endif
