/*
 * BMP decoder (GBMP_): uncompressed bottom-up Windows bitmaps of 1, 4, 8, 16
 * (5-5-5, or bit fields 5-5-5 / 5-6-5), 24 and 32 bits per pixel into an
 * RGB565 picture with a colour-key alpha plane (software backend), an
 * RGBA4444 picture (OpenGL ES) or an RGB888 picture. Called by the picture
 * facade; every read is bounded by the buffer length.
 */
#ifndef NAVI_ENGINE_GBMP_H
#define NAVI_ENGINE_GBMP_H

#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* Header cache: the file bytes from offset 14 up to the pixel data (the
 * information header and colour table) of the last palette picture. */
extern uint8_t *g_pstbi;
extern int32_t g_nBitMapInfoSize;

/* 0 when the name (more than 4 units) ends in b, m, p (any case); else 1. */
int32_t GBMP_CheckFomatName(const GCHAR *name);
/* 0 when the buffer starts with "BM"; 1 otherwise (null or shorter than 2). */
int32_t GBMP_CheckFormatBuffer(const uint8_t *buffer, int32_t length);

/* Decodes a whole BMP file in memory with the backend's form (RGB565 + alpha
 * plane, or RGBA4444 under OpenGL ES). colorKey 1 makes the key colour
 * transparent. mem: caller memory (nMode 1) or null. The bitmap, or null. */
tagGBITMAP *GBMP_LoadBuffer(const uint8_t *buffer, int32_t length, int32_t colorKey, tagGBITMAPMEMORY *mem);
tagGBITMAP *GBMP_LoadBuffer565(const uint8_t *buffer, int32_t length, int32_t colorKey, tagGBITMAPMEMORY *mem);
tagGBITMAP *GBMP_LoadBuffer565_GL(const uint8_t *buffer, int32_t length, int32_t colorKey,
                                  tagGBITMAPMEMORY *mem);
/* RGB888 form (bytes blue, green, red), no alpha plane, no colour key. */
tagGBITMAP *GBMP_LoadBuffer888(const uint8_t *buffer, int32_t length, tagGBITMAPMEMORY *mem);

/* Reads a whole file into a new buffer: 0 with buffer and size set; 1 the
 * file does not open; 2 it cannot be read (allocation, empty file). */
int32_t GBMP_TransformFile(const GCHAR *name, uint8_t **buffer, int32_t *size);
void GBMP_ReleaseTransformFile(uint8_t *buffer);
/* GBMP_TransformFile + GBMP_LoadBuffer565 with the colour key on. */
tagGBITMAP *GBMP_LoadFile(const GCHAR *name, tagGBITMAPMEMORY *mem);

/* Byte counts of the decoded picture: pixels 2 x w x h; alpha w x h in
 * software, 0 under OpenGL ES. 0, or 1 for a null or unusable buffer. */
int32_t GBMP_GetBMPInfo(const uint8_t *buffer, int32_t length, int32_t *pixelBytes, int32_t *alphaBytes);

/* Zeroes the descriptor and frees a bitmap the decoder allocated: 0; 1 for null. */
int32_t GBMP_UnLoad(tagGBITMAP *bitmap);
void GBMP_FreeBitmapInfo(void);
/* 1 for every point. */
int32_t GBMP_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height);

/* BMP pictures are not drawn this way: 1 whatever the arguments. */
int32_t GBMP_DrawBMP565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                        int32_t count);
int32_t GBMP_DrawBMP888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                        int32_t count);
int32_t GBMP_DrawBMP(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                     int32_t count);

GEXTERN_C_END

#endif
