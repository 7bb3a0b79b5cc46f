/*
 * Scratch buffer manager of the OpenGL ES 2 backend.
 *
 * Two blocks allocated once when the backend starts, in which every draw
 * batch and every texture staging image up to 2 MiB is assembled, so that
 * drawing a frame allocates nothing. The buffers are shared: a renderer may
 * use one only within one call.
 */
#ifndef NAVI_ENGINE_GBUFMGR_H
#define NAVI_ENGINE_GBUFMGR_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Buffer 0: vertex and index batches, texture staging. */
#define GBUFMGR_BUF0_SIZE (2u * 1024u * 1024u)
/* Buffer 1: small per-call arrays (points of one elevated line, items of one
 * arrow, one rotated roof outline). */
#define GBUFMGR_BUF1_SIZE (24u * 1024u)

/* Allocates buffer 0, then buffer 1; 1 when both exist, 0 otherwise. */
int32_t GBufMgr_Init(void);
/* Frees both and clears the pointers. */
void GBufMgr_UnInit(void);
/* Buffer 0 or 1 (GBUFMGR_BUF0_SIZE / GBUFMGR_BUF1_SIZE bytes), else null. */
void *GBufMgr_GetBuf(int32_t index);

GEXTERN_C_END

#endif
