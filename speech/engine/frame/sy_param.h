/* Property store: a list of listeners that parameter changes are broadcast
 * to. Names are the property-name objects of sy_props.h, told apart by
 * address. C-compatible. */
#pragma once

#include "speech/engine/frame/sy_env.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A listener: called with the environment, its data, the name object and the
 * value (a pointer-sized value: identifiers and descriptors are passed as
 * addresses). */
typedef void (*syParamCB)(syEnv *env, void *data, const char *name, intptr_t value);

typedef struct syParamListener {
    syParamCB cb;
    void *data;
    struct syParamListener *next;
} syParamListener;

/* An empty list. */
void syParam_InitList(syParamListener **head);
/* Pushes a listener at the front (a top-end block); on exhaustion the status
 * word becomes 0 and nothing is added. */
void syParam_AddListener(syEnv *env, syParamListener **head, syParamCB cb, void *data);
/* Pops the front listener and frees it; listeners are removed in the reverse
 * order of adding. */
void syParam_RemoveListener(syEnv *env, syParamListener **head);
/* Broadcasts (name, value) to the listeners, most recent first; returns 0.
 * Speed names (syProp_Speed, SpeedCE, SpeedPE) pass a 1024-based factor and
 * pitch names (Pitch, PitchCE, PitchPE) a 128-based factor instead of the
 * raw value: the converted value becomes the user factor (userLevel set) or
 * the voice factor, and the other factor multiplies it. With userLevel set,
 * the raw value is stored as the public speed or pitch (publicValues) before
 * the last listener (the instance's own) is called. Stops after a listener
 * that leaves the status word 0. */
int syParam_Broadcast(syEnv *env, syParamListener **head, const char *name, intptr_t value);

#ifdef __cplusplus
}
#endif
