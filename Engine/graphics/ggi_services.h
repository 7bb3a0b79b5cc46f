/*
 * What the engine frame uses of the graphics interface.
 */
#ifndef NAVI_ENGINE_GGI_SERVICES_H
#define NAVI_ENGINE_GGI_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Bitmaps and pictures ---------------------------------------------------- */

/* Texture-coordinate scale of an uploaded image: the fraction of the padded
 * texture that the picture covers (0 until a texture is made). */
typedef struct tagGTEXCOORD {
    float fU;
    float fV;
} tagGTEXCOORD;

/* Pixel-format codes of tagGBITMAP. */
#define GPIXEL_RGB565 0
#define GPIXEL_RGB888 4
#define GPIXEL_RGBA8888 5
#define GPIXEL_RGBA4444 6
#define GPIXEL_LUMINANCE 7
#define GPIXEL_LUMINANCE_ALPHA 8
#define GPIXEL_PVR 9
#define GPIXEL_ALPHA 10

/* The one descriptor of every raster image: decoded pictures, textures and
 * the software frame buffer. The layout is part of the engine's public
 * interface (the host's frame buffer and user-element pictures use it). */
typedef struct tagGBITMAP {
    int32_t nID;               /* picture id of the picture cache; -1 never cached */
    uint32_t unTexture;        /* texture name of the uploaded image; 0 for none */
    int32_t nWidth;            /* pixels */
    int32_t nHeight;
    int32_t nBytesPerPixel;
    int32_t nPitch;            /* bytes from one row to the next */
    int32_t nBitsPerPixel;
    int32_t ePixelFormat;      /* GPIXEL_* */
    tagGTEXCOORD stTexCoord;
    uint8_t *pPixels;          /* top row first */
    int32_t nPixelBytes;       /* bytes at pPixels */
    uint8_t *pAlpha;           /* alpha plane of nWidth x nHeight bytes, or null */
    int32_t nAlphaBytes;
    tagGRECT *pstRect;         /* sub-rectangles of a package picture, or null */
    int32_t nRectCount;
} tagGBITMAP;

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

/* ---- Start-up -------------------------------------------------------------------- */

/* The engine's object-image callback: fetches a model blob by four key words
 * (release 0: 1 and size, data and type 0 when it exists, else 0) or gives it
 * back (release 1). */
typedef int32_t (*GGIGETOBJECTCB)(int32_t release, int32_t key0, int32_t key1, uint32_t kind, int32_t key3,
                                  int32_t *size, void **data, int32_t *type);
/* The engine's language (0 simplified Chinese, 1 English, 2 traditional Chinese). */
typedef int32_t (*GGIGETLANGUAGECB)(void);

/* Drawing kinds of the graphics interface. */
#define GGI_TYPE_SOFTWARE 0
#define GGI_TYPE_GLES 1
#define GGI_TYPE_GLES2 2

/* The graphics initialisation block (GGI_Initialize). */
typedef struct tagGGIPARAM {
    int32_t eGGIType;                  /* GGI_TYPE_* */
    GCHAR szAppPath[GMAX_PATH];
    GCHAR szPicPackPath[GMAX_PATH];    /* the resource folder + "GResource.dat" */
    int32_t nLogoPixels;               /* pixels of one logo picture */
    int32_t nMarkPixels;               /* pixels of one mark picture */
    GGIGETOBJECTCB pfnGetObject;
    GGIGETLANGUAGECB pfnGetLanguage;
} tagGGIPARAM;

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
