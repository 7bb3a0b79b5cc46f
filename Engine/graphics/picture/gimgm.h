/*
 * Image manager (IMGM_): memory reserved for pictures drawn again and again
 * in fixed roles. Logo pictures (request flag 0x2) and mark pictures (0x1)
 * live in pools of equal-sized blocks with a cache of their own (100 and 50
 * pictures); junction-view, sign-post and one further picture live in two
 * sets of eight slots whose memory is kept while the sizes stay the same.
 * Used by the picture facade, stretching and the glow.
 */
#ifndef NAVI_ENGINE_GIMGM_H
#define NAVI_ENGINE_GIMGM_H

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/picture/glru.h"
#include "Engine/graphics/picture/gpicmem.h"

GEXTERN_C_BEGIN

#define GIMGM_SLOTS 8

typedef struct tagGIMAGESLOT {
    int32_t nPixelCap, nAlphaCap, nRectCap;
    uint32_t unTexture;
    tagGPICATTR stKey;
    tagGBITMAP *pstBitmap;
} tagGIMAGESLOT;

typedef struct tagGIMAGEMANAGE {
    tagGLRULIST *pstLogoList;
    tagGLRULIST *pstMarkList;
    tagGMEMPOOL stLogoHeadPool, stLogoPixelPool, stLogoAlphaPool;
    tagGMEMPOOL stMarkHeadPool, stMarkPixelPool, stMarkAlphaPool;
    tagGIMAGESLOT astSlot[GIMGM_SLOTS];
    tagGIMAGESLOT astSlot2[GIMGM_SLOTS];
    int32_t nLogoPixels, nMarkPixels;
    int32_t nLogoPixelBytes, nMarkPixelBytes;
} tagGIMAGEMANAGE;

extern tagGIMAGEMANAGE g_stImageManage;
extern tagGIMAGEMANAGE *g_pstImageManage;

/* pixelCounts: {logo picture pixels, mark picture pixels}. 0, or -1 when a
 * pool cannot be made. */
int32_t IMGM_Init(const int32_t *pixelCounts);
int32_t IMGM_LogoBitmapInit(int32_t pixels, int32_t pixelBytes);
int32_t IMGM_MarkBitmapInit(int32_t pixels, int32_t pixelBytes);
void IMGM_DeInit(void);
void IMGM_LogoBitmapDeInit(void);
void IMGM_MarkBitmapDeInit(void);

int32_t IMGM_Inquiry(int32_t id, const tagGPICATTR *request, tagGBITMAP **bitmap);
/* 1 for a valid slot request (0x40 with slot 0-4, else 0x100 with 5-6, else
 * 0x4000 with 7), else 0. */
int32_t IMGM_IsBitmapBuffer(const tagGPICATTR *request);
int32_t IMGM_GetListBitmapMemory(int32_t id, const tagGPICATTR *request, int32_t pixelBytes, int32_t alphaBytes,
                                 tagGBITMAPMEMORY *mem);
int32_t IMGM_RelsaseListBitmapMemory(const tagGPICATTR *request, tagGBITMAPMEMORY *mem);
int32_t IMGM_AddListBitmapMemory(tagGBITMAP *bitmap, const tagGPICATTR *request);
int32_t IMGM_GetBitmapMemory(int32_t id, const tagGPICATTR *request, int32_t pixelBytes, int32_t alphaBytes,
                             int32_t rects, tagGBITMAPMEMORY *mem);
int32_t IMGM_BitmapInit(int32_t slot, int32_t set, int32_t pixelBytes, int32_t alphaBytes, int32_t rects);
int32_t IMGM_BitmapDeInit(int32_t slot, int32_t set);
void IMGM_CopyBitmapAttr(tagGBITMAPMEMORY *mem, const tagGPICATTR *request);
int32_t IMGM_InquiryTexture(const tagGBITMAP *bitmap, const tagGPICATTR *request, uint32_t *texture);
void IMGM_BitmapMemoryGenTexture(const tagGPICATTR *request, uint32_t texture);
tagGBITMAP *IMGM_ChangeMem(const tagGPICATTR *request, const tagGBITMAP *bitmap);
int32_t IMGM_AddListBitmapNode(tagGBITMAP *bitmap, const tagGPICATTR *request, tagGBITMAP **copy);

/* After decoding into reserved pool memory: gives back the alpha block when
 * the picture came out without an alpha plane (a cached pool picture holds
 * exactly the blocks it points to). */
void IMGM_KeepUsedBlocks(const tagGPICATTR *request, tagGBITMAPMEMORY *mem, const tagGBITMAP *bitmap);
/* Gives a pool picture's blocks back to the pools of its kind (0x2 logo, 0x1 mark). */
void IMGM_ReleasePoolBitmap(uint32_t kind, tagGBITMAP *bitmap);

GEXTERN_C_END

#endif
