/*
 * GIF decoder (GGIF_): GIF87a/89a block parser, LZW decompressor with
 * interlace, colour tables and the graphic-control extension. The bitmap
 * operations produce the next image of the stream (the first one after
 * opening) as an RGB565 picture of the logical screen's size. Called by the
 * picture facade.
 */
#ifndef NAVI_ENGINE_GGIF_H
#define NAVI_ENGINE_GGIF_H

#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

/* Decoder state of one opened picture. */
typedef struct tagGGIFDECODER {
    uint8_t *pGlobalPalette;     /* red, green, blue per entry; null without one */
    uint8_t *pData;              /* the stream after the header and the global table */
    uint8_t *pCursor;            /* read position in pData */
    uint8_t *pIndices;           /* first index row of the current frame */
    uint8_t *pFrame;             /* current frame block */
    uint8_t ucBitBuffer;
    uint8_t ucImageFlags;        /* packed flags of the current image descriptor */
    int32_t nPosition;           /* bytes of pData consumed */
    int32_t nDataLength;
    int32_t nScreenWidth, nScreenHeight;
    int32_t nBackground;
    int32_t nGlobalColours;
    int32_t nDisposal;
    int32_t nDelay;
    int32_t nLeft, nTop;
    int32_t nFrameWidth;
    int32_t nFrameStride;        /* frame width rounded up to a multiple of 4 */
    int32_t nFrameHeight;
    int32_t nTransparentIndex;
    int32_t nIndexBytes;
    int32_t nX, nRow;
    int32_t nPass, nPassRow;
    int32_t nBlockLength, nBlockUsed;
    int32_t nInitialCodeSize, nCodeSize;
    int32_t nBitCount;
    int32_t bTransparent;
    uint16_t usTransparentColour; /* RGB565 value of the transparent colour */
} tagGGIFDECODER;

int32_t GGIF_CheckFomatName(const GCHAR *name);
/* 0 for "GIF87a" / "GIF89a"; 1 otherwise (null, shorter than 6). */
int32_t GGIF_CheckFormatBuffer(const uint8_t *buffer, int32_t length);

/* 1 for a null buffer or zero length; -1 when the state cannot be made; 0 with
 * the state. */
int32_t GGIF_CreateBuffer(const uint8_t *buffer, int32_t length, tagGGIFDECODER **state);
/* 1 for a null name; -1 when the file cannot be read as a GIF; 0 with the state. */
int32_t GGIF_CreateFile(const GCHAR *name, tagGGIFDECODER **state);
/* Pixels 2 x screen width x screen height, alpha 0; 0, or 1 for null. */
int32_t GGIF_GetGIFInfo(tagGGIFDECODER *state, int32_t *pixelBytes, int32_t *alphaBytes);
/* The RGB565 bitmap of the next image (caller memory with nMode 1), or null. */
tagGBITMAP *GGIF_LoadGIFBuffer(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem);
tagGBITMAP *GGIF_LoadBuffer565(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem);
/* 24-bit form (bytes blue, green, red). */
tagGBITMAP *GGIF_LoadBuffer888(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem);
int32_t GGIF_Release(tagGGIFDECODER *state);

tagGBITMAP *GGIF_LoadFile(const GCHAR *name);
tagGBITMAP *GGIF_LoadBuffer(const uint8_t *buffer, int32_t length);

tagGGIFDECODER *GGIF_LoadInternalBuffer(const uint8_t *buffer, int32_t length);
tagGGIFDECODER *GGIF_LoadInternalName(const GCHAR *name);
int32_t GGIF_UnLoadInternal(tagGGIFDECODER *state);
/* Decodes the next image of the stream into the frame block: 1, or 0. */
int32_t GGIF_GetNextImage(tagGGIFDECODER *state);
/* GGIF_GetNextImage, then the frame's colour table (256 x blue, green, red, 0;
 * the index rows follow it), or null. */
uint8_t *GGIF_GetData(tagGGIFDECODER *state);
/* Decodes the image whose descriptor starts at the cursor: 1, or 0. */
int32_t GGIF_TakeIt(tagGGIFDECODER *state);

int32_t GGIF_UnLoad(tagGBITMAP *bitmap);
int32_t GGIF_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height);

/* Draw a decoded picture into the paint record's frame buffer (565: RGB565
 * target; 888: bytes blue, green, red); GGIF_DrawGIF is the 565 form. 0, or 1
 * for missing arguments or a rectangle pair outside. */
int32_t GGIF_DrawGIF565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GGIF_DrawGIF888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GGIF_DrawGIF(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count);

GEXTERN_C_END

#endif
