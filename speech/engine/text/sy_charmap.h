/* The character mapper: Unicode code points to the engine's GBK bytes and
 * character class. The record's layout belongs to the mapper's module.
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syCharMap syCharMap;

/* Allocates the mapper's record at the top of the heap over the packs'
 * mapping tables (each checked when opened) and registers its listener on
 * params. null on failure: with the status word kept, a malformed table;
 * with it 0, a failed read or exhaustion. */
syCharMap *syCharMap_Init(syEnv *env, syResPackList *packs, syParamListener **params);
/* Maps code point cp: writes 1 or 2 GBK bytes to out and returns their
 * count (0: dropped, and then class 0); *cls receives the character class
 * (SY_CP_CLASS_*). A failed table read clears the status word and drops the
 * character. */
uint32_t syCharMap_Map(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls);
/* Removes the listener and frees the record. */
void syCharMap_Release(syEnv *env, syCharMap *map);

#ifdef __cplusplus
}
#endif
