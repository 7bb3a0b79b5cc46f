/*
 * JPEG decoder (GJPG_): baseline (sequential, 8-bit, Huffman-coded) JPEG.
 * Every component is decoded into a full-resolution byte plane (subsampled
 * components repeated), YCbCr is converted to RGB in place at the end of the
 * picture, and the planes are packed into an RGB565 picture. One picture at
 * a time: the decoder state is a single module-wide record.
 */
#ifndef NAVI_ENGINE_GJPG_H
#define NAVI_ENGINE_GJPG_H

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* Huffman tree node (blocks of g_JpgMemoryPool). */
typedef struct tagGJPGHUFFNODE {
    struct tagGJPGHUFFNODE *pChild0;
    struct tagGJPGHUFFNODE *pChild1;
    int32_t bLeaf;
    int32_t nValue;
} tagGJPGHUFFNODE;

typedef struct tagGJPGCOMPONENT {
    int32_t nV;       /* vertical sampling factor */
    int32_t nH;       /* horizontal sampling factor */
    int32_t nQuant;   /* quantisation table number */
} tagGJPGCOMPONENT;

#define GJPG_MAX_PLANES 5

typedef struct tagGJPGDECODER {
    uint8_t ucError;              /* error code of the last failed open (GJPG_ERR_*) */
    int32_t nImageWidth, nImageHeight;
    int32_t nPaddedWidth, nPaddedHeight;
    int32_t nComponents;
    int32_t nRestartInterval;
    int32_t anQuant[4][64];       /* in stored (zigzag) order */
    tagGJPGHUFFNODE astHuffman[8]; /* DC tables 0-3, then AC tables 0-3 */
    tagGJPGCOMPONENT astComponent[6]; /* by component id */
    int32_t nMaxH, nMaxV;
    int32_t nMcuCols, nMcuRows;
    uint8_t *apPlane[GJPG_MAX_PLANES]; /* frame order; RGB after the end of the picture */
    const uint8_t *pMemCursor;
} tagGJPGDECODER;

/* Error codes in ucError. */
#define GJPG_ERR_DRI 1
#define GJPG_ERR_DQT 3
#define GJPG_ERR_SOF0 4
#define GJPG_ERR_DHT 5
#define GJPG_ERR_SOS 6

/* Sizes and planes of a decoded picture (GJPG_GetImageInfo). */
typedef struct tagGJPGIMAGEINFO {
    int32_t nWidth, nHeight;
    int32_t nPaddedWidth, nPaddedHeight;
    int32_t nComponents;
    uint8_t *apPlane[GJPG_MAX_PLANES];
} tagGJPGIMAGEINFO;

/* Pool of Huffman nodes; the picture facade creates it at start-up (the
 * decoder makes it on first use when run on its own). */
extern tagGMEMPOOL g_JpgMemoryPool;
/* Creates / releases g_JpgMemoryPool (1000 nodes, growing by 200). */
int32_t GJPG_InitPool(void);
void GJPG_ReleasePool(void);

int32_t GJPG_CheckFomatName(const GCHAR *name);
/* 0 for 0xFF 0xD8; 1 for null; -1 otherwise. */
int32_t GJPG_CheckFormatBuffer(const uint8_t *buffer, int32_t length);

/* Decodes a whole JPEG in memory. 0 with the state; 1 for a null buffer or
 * zero length; -1 when decoding fails (state released, output untouched). */
int32_t GJPG_CreateBuffer(const uint8_t *buffer, int32_t length, tagGJPGDECODER **state);
/* The same for a file: 1 for a null name; -1 on failure; 0 with the state. */
int32_t GJPG_CreateFile(const GCHAR *name, tagGJPGDECODER **state);
/* Pixels 2 x w x h, alpha 0; 0, or 1 for null. */
int32_t GJPG_GetJPGInfo(tagGJPGDECODER *state, int32_t *pixelBytes, int32_t *alphaBytes);
/* RGB565 bitmap of the decoded picture (3 components, or grey for 1), or null. */
tagGBITMAP *GJPG_LoadJPGBuffer(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem);
tagGBITMAP *GJPG_LoadBuffer565Internal(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem);
/* 24-bit form (bytes blue, green, red). */
tagGBITMAP *GJPG_LoadBuffer888Internal(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem);
void GJPG_Release(tagGJPGDECODER *state);

tagGBITMAP *GJPG_LoadFile(const GCHAR *name);
tagGBITMAP *GJPG_LoadBuffer(const uint8_t *buffer, int32_t length);

/* Parse and decode the whole picture; mode 0 float transform, 2 the empty
 * transform, other the integer transform. 1 success, 0 failure. */
int32_t GJPG_OpenMem(tagGJPGDECODER *state, const uint8_t *data, int32_t length, int32_t mode);
int32_t GJPG_OpenFile(const GCHAR *name, int32_t mode, tagGJPGDECODER *state);
int32_t GJPG_InitInternal(tagGJPGDECODER **state);
void GJPG_DeInitInternal(tagGJPGDECODER **state);
int32_t GJPG_Close(tagGJPGDECODER *state);
void GJPG_GetImageInfo(const tagGJPGDECODER *state, tagGJPGIMAGEINFO *info);

/* Inverse transforms: dequantised coefficients in natural order in, 8 x 8
 * samples (row-major, rows stride bytes apart) out. */
void GJPG_IdctInt(const int32_t *coef, uint8_t *out, int32_t stride);
void GJPG_IdctFloat(const int32_t *coef, uint8_t *out, int32_t stride);
void GJPG_IdctMMX(const int32_t *coef, uint8_t *out, int32_t stride);

/* Tree operations (symbols inserted in stored order give canonical codes). */
int32_t GJPG_CreateHuffmanTable(tagGJPGHUFFNODE *root);
void GJPG_ReleaseHuffmanTable(tagGJPGHUFFNODE *root);
int32_t GJPG_Huff_AddNode(tagGJPGHUFFNODE *root, int32_t length, int32_t value);

/* YCbCr planes 0-2 to RGB in place (3-component pictures). */
void GJPG_YCbCrToRGB(tagGJPGDECODER *state);
int32_t GJPG_FixedMul(int32_t a, int32_t b);

int32_t GJPG_UnLoad(tagGBITMAP *bitmap);
int32_t GJPG_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height);

/* Draw a decoded picture into the paint record's frame buffer (565: RGB565
 * target; 888: bytes blue, green, red); GJPG_DrawJPG is the 565 form. 0, or 1
 * for missing arguments or a rectangle pair outside. */
int32_t GJPG_DrawJPG565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GJPG_DrawJPG888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GJPG_DrawJPG(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count);

GEXTERN_C_END

#endif
