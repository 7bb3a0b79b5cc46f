/*
 * Picture facade (GPIC_ / GPICI_): every bitmap the map view shows comes in
 * here. Pictures are read by id from the picture package "GResource.dat",
 * decoded from image files handed over in memory, or copied from the host,
 * and kept in the picture cache or the image manager; under OpenGL ES every
 * picture handed out carries its texture. The graphics interface forwards its
 * picture calls (GGI_GetBitmap, GGI_LoadBuffer, ...) to the GPIC_ operations
 * declared in ggi_parts.h.
 *
 * GResource.dat (32-bit little-endian integers, offsets from the file start):
 *   0..31 header (kept, not interpreted); 40: payload kind E (1 image files,
 *   else raw RGB565), also level-1 entry 0; 40 + 4t: level-2 table of top
 *   byte t (1-127). Level-2 table: first second byte f2, then per second byte
 *   the level-3 table offset (0 none). Level-3 table: first low half f3, then
 *   per low half the record offset (0, 1 none). Record: width, height, payload
 *   bytes P, alpha bytes A, rectangle count R, payload, alpha plane (raw only),
 *   R x 16 rectangle bytes, pixel-format code.
 */
#ifndef NAVI_ENGINE_GPIC_H
#define NAVI_ENGINE_GPIC_H

#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/graphics/picture/glru.h"
#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* Byte budgets of the general cache. */
#define GPIC_BUDGET_GL 0xC00000
#define GPIC_BUDGET_SOFT 0x200000

extern tagGLRULIST *g_pLRUList;

/* The texture of a bitmap under OpenGL ES (nothing in software); 0, or the
 * backend's failure code. */
int32_t GPICI_GenTexture(tagGBITMAP *bitmap, uint32_t texFlags);
void GPICI_DelTexture(tagGBITMAP *bitmap);
/* Puts a general picture into the cache: 0 cached; 1 null bitmap; -1 never
 * cached (id -1) or no node (the bitmap is then freed). */
int32_t GPICI_AddBitmapNode(tagGBITMAP *bitmap, const tagGPICATTR *request);
/* Reads one picture of the open package; null when it is absent or damaged. */
tagGBITMAP *GPICI_ReadFile(int32_t id);
/* RGB565 (+ alpha plane) widened to RGB888 / RGBA8888 for OpenGL ES. */
tagGBITMAP *GPICI_RGBA565_2_RGBA8888(const tagGBITMAP *bitmap);

GEXTERN_C_END

#endif
