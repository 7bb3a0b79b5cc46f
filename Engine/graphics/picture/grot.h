/*
 * Bitmap rotation and stretching (GROT_): rotated and rescaled copies of
 * pictures, resampled once per picture, angle and size with bilinear
 * filtering in 16.16 fixed point (software backend) and kept in the picture
 * cache or the image manager. Under OpenGL ES the texture drawing rotates and
 * scales, so rotation returns the picture itself and stretching keeps a plain
 * copy. Also the two small comparison sorts of the graphics subsystem.
 */
#ifndef NAVI_ENGINE_GROT_H
#define NAVI_ENGINE_GROT_H

#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* cos and sin of whole degrees 0-359 in 16.16 fixed point. */
extern const int32_t *const cos_degree_tbl;
extern const int32_t *const sin_degree_tbl;

int32_t GROT_Fixcos2(int32_t degrees);
int32_t GROT_Fixsin2(int32_t degrees);

/* Bilinear sample at 16.16 (x, y): the RGB565 word into out, the filtered
 * alpha (0-255) as result; neighbours outside the picture are transparent black. */
int32_t GROT_GetPixel(const tagGBITMAP *bitmap, int32_t x, int32_t y, uint16_t *out);

/* An empty RGB565 picture with an alpha plane (id and bits per pixel from src). */
tagGBITMAP *GROT_CreateBitmap(int32_t width, int32_t height, const tagGBITMAP *src, tagGBITMAPMEMORY *mem);
tagGBITMAP *GROT_CreateRotateBitmap(const tagGBITMAP *bitmap, int32_t degrees);
tagGBITMAP *GROT_CreateStretchBitmap(const tagGBITMAP *bitmap, int32_t width, int32_t height, tagGBITMAPMEMORY *mem);
tagGBITMAP *GROT_CopyBitmap(const tagGBITMAP *bitmap, tagGBITMAPMEMORY *mem);

/* Comparison of two elements: negative, zero or positive. */
typedef int32_t (*GSORTCMP)(const void *a, const void *b);
/* Ascending selection sort of pointers (the comparison gets the pointers);
 * among equal elements the last wins. 0, or 3 for a count of 0 or null arguments. */
int32_t select_sort(void **items, int32_t count, GSORTCMP compare);
/* Ascending sort of 32-bit values (the comparison gets pointers to them).
 * 0, or 3 for a count below 2 or null arguments. */
int32_t bubble_sort(int32_t *items, int32_t count, GSORTCMP compare);

GEXTERN_C_END

#endif
