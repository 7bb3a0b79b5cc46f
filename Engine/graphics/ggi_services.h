/*
 * What the engine frame uses of the graphics interface. The bitmap
 * descriptor and the initialisation block are in ggi_contract.h.
 */
#ifndef NAVI_ENGINE_GGI_SERVICES_H
#define NAVI_ENGINE_GGI_SERVICES_H

#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* ---- Pictures ------------------------------------------------------------------ */

/* A package picture by id (GGI_GetBitmap): the picture id and the texture
 * flags of its upload (bit 0: repeat wrap mode). */
typedef struct tagGPICKEY {
    int32_t nID;
    uint32_t unTexFlags;
} tagGPICKEY;

/* The picture request record of the picture calls; 32-bit members apart from
 * the angle list. */
typedef struct tagGPICATTR {
    uint32_t unFlags;          /* picture kind and key bits; 0 a general picture */
    int32_t nSlot;
    int32_t nUser1;
    int32_t bColorKey;
    int32_t bUncache;          /* 1: GGI_UnLoadBitmap removes the picture from the cache */
    int32_t bFreeTexture;      /* 1: freeing an uncached picture deletes its texture */
    uint8_t aucKey[4];
    int32_t nUser2;
    int32_t *pnAngle;
    int32_t nAngleCount;
    int32_t nDstWidth;
    int32_t nDstHeight;
    int32_t nUserKey;
    int32_t nUser3;
    uint32_t unTexFlags;
    int32_t nUser4;
} tagGPICATTR;

/* A picture of the picture package (the request's first word is its id), or
 * null; the bitmap belongs to the picture cache: give it back with
 * GGI_UnLoadBitmap. */
tagGBITMAP *GGI_GetBitmap(const tagGPICKEY *key);

/* ---- Start-up and fonts ------------------------------------------------------------ */

/* Font kinds of GGI_InitFont. */
#define GGI_FONT_CHN_TRUETYPE 1
#define GGI_FONT_ENG_TRUETYPE 2
#define GGI_FONT_STROKE 3

/* Releases every loaded font and glyph cache. */
int32_t GGI_DeInitFont(void);

/* Environment change kinds of GGI_NotifyEnvChange. */
#define GGI_ENV_FONT 0
#define GGI_ENV_LANGUAGE 1
#define GGI_ENV_BLOCKS 2
#define GGI_ENV_PALETTE 4
#define GGI_ENV_MAPCTRL 5
#define GGI_ENV_CITYDATA 6

/* Drops the graphics caches that depend on the change (further words by kind;
 * the configuration passes zeros); 0. */
int32_t GGI_NotifyEnvChange(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
/* Empties and re-creates the picture cache. */
int32_t GGI_FreeCacheBitmaps(void);
/* Rebuilds the logo and mark bitmap pools for new pixel counts. */
int32_t GGI_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels);
/* Software anti-aliasing on (1) or off. */
int32_t GGI_SetAntialias(int32_t on);

GEXTERN_C_END

#endif
