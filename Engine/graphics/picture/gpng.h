/*
 * PNG decoder (GPNG_): libpng decodes the whole picture with the expand
 * transform (16-bit samples reduced to 8); this module feeds it from memory
 * (bounded by the buffer length) or from a file and converts the rows into
 * the backend's layout: RGB565 words with an optional alpha plane in
 * software, the rows as decoded under OpenGL ES. Called by the picture facade.
 */
#ifndef NAVI_ENGINE_GPNG_H
#define NAVI_ENGINE_GPNG_H

#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* libpng's read and information structures of an opened picture. */
typedef void *GPNGREAD;
typedef void *GPNGINFO;

int32_t GPNG_CheckFomatName(const GCHAR *name);
/* 0 for the PNG signature; 1 for null; -1 otherwise (also when shorter than 8). */
int32_t GPNG_CheckFormatBuffer(const uint8_t *buffer, int32_t length);

/* Opens and fully decodes a PNG in memory. 0 with both outputs set; 0 with
 * both null for a null buffer; -1 for a bad signature, a library structure
 * that cannot be made, or a decoding error (damaged or truncated data). */
int32_t GPNG_CreateBuffer(const uint8_t *buffer, int32_t length, GPNGREAD *read, GPNGINFO *info);
/* The same for a file: 1 for a null name or a file that does not open; -1 for
 * a short file, a bad signature or a library failure (outputs null). */
int32_t GPNG_CreateFile(const GCHAR *name, GPNGREAD *read, GPNGINFO *info);
/* Software: pixels 2 x w x h, alpha w x h; OpenGL ES: row bytes x h, 0. 0, or
 * 1 when a structure is null. */
int32_t GPNG_GetPNGInfo(GPNGREAD read, GPNGINFO info, int32_t *pixelBytes, int32_t *alphaBytes);
/* The bitmap of an opened picture in the backend's layout, or null. */
tagGBITMAP *GPNG_LoadPNGBuffer(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
/* Destroys both structures; nothing when either is null. */
void GPNG_Release(GPNGREAD read, GPNGINFO info);

/* One-call forms; a new bitmap or null. */
tagGBITMAP *GPNG_LoadBuffer(const uint8_t *buffer, int32_t length);
tagGBITMAP *GPNG_LoadFile(const GCHAR *name);

int32_t GPNG_CheckHeaderBuffer(const uint8_t *buffer, int32_t length);
int32_t GPNG_CheckHeaderFile(const GCHAR *name);

/* Software converters (rows of colour type 2, 0, 6, 4) and the 24-bit forms
 * (bytes blue, green, red; alpha forms with a plane). Null when memory is
 * missing or the structures do not hold that colour type. */
tagGBITMAP *GPNG_DoExtractCanonicData(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
tagGBITMAP *GPNG_GetOriginalData(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
tagGBITMAP *GPNG_DoConvertRGB888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
tagGBITMAP *GPNG_DoConvertRGBA8888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
tagGBITMAP *GPNG_DoConvertGrey888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);
tagGBITMAP *GPNG_DoConvertGreyA8888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem);

int32_t GPNG_UnLoad(tagGBITMAP *bitmap);
/* 1 when (x, y) lies outside width x height, else 0 (also the GIF and JPEG twins). */
int32_t GPNG_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height);

/* Draw a decoded picture into the paint record's frame buffer (565: RGB565
 * target; 888: bytes blue, green, red); GPNG_DrawPNG is the 565 form. 0, or 1
 * for missing arguments or a rectangle pair outside. */
int32_t GPNG_DrawPNG565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GPNG_DrawPNG888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GPNG_DrawPNG(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count);

GEXTERN_C_END

#endif
