/*
 * Memory of decoded pictures, shared by the four picture decoders (BMP, PNG,
 * GIF, JPEG), the picture facade, the image manager, rotation and glow.
 *
 * A bitmap that a decoder allocates itself is one Gmalloc block: the
 * descriptor (zero-filled), the pixel rows, then the alpha plane and the
 * sub-rectangles, each starting at a multiple of 4. One Gfree of the
 * descriptor releases it. A caller that wants the picture in memory of its own
 * (the image manager's pools and slots) hands a tagGBITMAPMEMORY to the
 * decoder instead; such memory is never freed by the decoders.
 */
#ifndef NAVI_ENGINE_GPICMEM_H
#define NAVI_ENGINE_GPICMEM_H

#include "Engine/graphics/ggi_services.h"

GEXTERN_C_BEGIN

/* Backend type of the graphics interface: 0 software, anything else OpenGL ES.
 * Set by GGI_Initialize; read by the decoders and the picture layer. */
extern int32_t g_euGGIType;

/* Caller memory for a decoded picture. */
typedef struct tagGBITMAPMEMORY {
    int32_t nMode;             /* 0 decoder allocates; 1 the separate buffers below;
                                  other: alpha converters place everything in pPixelBuf */
    tagGBITMAP *pstBitmap;     /* descriptor buffer */
    uint8_t *pPixelBuf;
    int32_t nPixelBufSize;
    uint8_t *pAlphaBuf;
    int32_t nAlphaBufSize;
    tagGRECT *pRectBuf;
    int32_t nRectBufSize;
    void *pstSlotKey;          /* image manager: the slot's key record, null for pool memory */
} tagGBITMAPMEMORY;

/* Buffer kinds of GPNG_CreateMemory. */
#define GBMK_HEADER 0
#define GBMK_PIXELS 1
#define GBMK_ALPHA 2
#define GBMK_RECTS 3

/* The buffer for one part of a decoded picture: Gmalloc(size) without a
 * descriptor or with nMode 0; otherwise the caller's buffer of that kind when
 * it holds size bytes (the header buffer unchecked), else null. */
void *GPNG_CreateMemory(tagGBITMAPMEMORY *mem, int32_t size, int32_t kind);

GEXTERN_C_END

#endif
