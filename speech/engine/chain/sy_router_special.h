/* Inside the chunk router (sy_router.cpp, sy_router_special.cpp): the
 * symbols the router reads itself are turned into chunks of their own, each
 * routed like any chunk. Not for other modules. */
#pragma once

#include <stdint.h>

#include "speech/engine/chain/sy_router.h"

/* Routes one chunk to its instance (no special cases): the taking
 * instance's result, or 0 when the chunk is dropped or a call failed. */
int32_t syRouter_RouteChunk(syRouter *router, uint32_t type, const uint8_t *text, uint32_t length);

/* Reads a one-symbol chunk (type 2, two GBK bytes) the router speaks itself:
 * numbered list marks, syllabary symbols, Greek letters and the symbol
 * table. Returns 1 with *result the last routed piece's result when it did,
 * 0 when the chunk is to be routed unchanged. */
int syRouter_ReadSymbol(syRouter *router, uint32_t type, const uint8_t *text, uint32_t length, int32_t *result);
