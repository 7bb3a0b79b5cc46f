/*
 * Image data loader.
 *
 * imgl_ finds a picture of the map database by kind, class word and picture
 * id, reads it (inflating what is stored compressed), recognises its format by
 * its first two bytes, applies a stored palette to palette pictures and hands
 * it out in a buffer owned by the loader. The map scene (icons, landmarks),
 * the guidance data (junction pictures and their positions) and the map view
 * reach it through the data-base layer.
 *
 * Kinds: 0 and 1 icon sets (index files 24; 23 or 74 by variant), 2 3D object
 * blobs (59/60), 3 junction pictures with positions (62; data 61 or 25 by the
 * class sub-value), 4 POI pictures (66/67), 5 real-scene pictures (64/65),
 * 6 travel-guide pictures (served by the travel-guide data, which this
 * loader does not reach yet: kind 6 fails).
 *
 * Request words: class = region code << 16 | sub-value << 8 | pixel-size
 * index; picture id = 1-based city number << 22 | 1-based picture number.
 *
 * Safe forms: every count, offset and size read from a file is checked
 * against the file before use; stored and inflated sizes are bounded
 * (IMGL_MAX_PICTURE); a palette that does not fit the picture it is copied
 * over is refused, so the read fails.
 *
 * The loader's state is module-wide and unlocked: one thread at a time.
 */
#ifndef NAVI_ENGINE_IMGL_H
#define NAVI_ENGINE_IMGL_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

/* Kinds of pictures. */
#define IMGL_KIND_ICON0 0
#define IMGL_KIND_ICON1 1
#define IMGL_KIND_BLOB 2
#define IMGL_KIND_JUNCTION 3
#define IMGL_KIND_POI 4
#define IMGL_KIND_REAL 5
#define IMGL_KIND_TOUR 6
#define IMGL_KIND_COUNT 7

/* Handles and the pixel sizes kept per icon kind. */
#define IMGL_MAX_HANDLES 7
#define IMGL_MAX_PIXS 10
/* Initial picture buffers: icons, other pictures. */
#define IMGL_ICON_BUFFER 10240
#define IMGL_PICTURE_BUFFER 204800
/* Slack added to a picture's buffer (palette head, junction positions). */
#define IMGL_BUFFER_SLACK 10240
/* Largest declared picture size (stored or inflated) that is read. */
#define IMGL_MAX_PICTURE (32u * 1024u * 1024u)
/* Offset of the palette inside a palette picture (after the BMP headers). */
#define IMGL_PALETTE_AT 54
/* Units of a picture name. */
#define IMGL_NAME_UNITS 32

/* Picture types by the first two bytes. */
#define IMGL_TYPE_UNKNOWN (-1)
#define IMGL_TYPE_BMP 0
#define IMGL_TYPE_JPEG 1
#define IMGL_TYPE_PNG 2

/* The two placement words of an icon in its size's sheet: the icon's left
 * and top (x | y << 16) and its width and height (width | height << 16). */
#define IMGL_RECT_WORD(a, b) ((uint32_t)(a) | ((uint32_t)(b) << 16))
#define IMGL_RECT_LOW(w) ((int32_t)((w) & 0xFFFFu))
#define IMGL_RECT_HIGH(w) ((int32_t)((w) >> 16))

/* One picture handed out. */
typedef struct tagGIMAGEDATA {
    GCHAR szName[IMGL_NAME_UNITS];
    int32_t lVariant;         /* variant taken (0 or 1) */
    uint32_t unSize;          /* bytes */
    int32_t lType;            /* IMGL_TYPE_* */
    uint32_t aunRect[2];      /* an icon's rectangle inside its size's sheet */
    uint8_t *pData;           /* in the loader's buffer; valid until the next read of the handle */
} tagGIMAGEDATA;

/* The positions of a junction picture. */
typedef struct tagGIMAGEPOS {
    uint32_t unCount;
    tagGPOINT *pstPoints;     /* (x, y, 0); in the loader's buffer */
} tagGIMAGEPOS;

/* Results are 0 for success and GD_ERR_FAILED for failure unless stated. */

/* Keeps the load record (its path must not be empty); 0 also when already
 * initialised. */
int32_t imgl_Init(const tagDBLOADINFO *load);
/* Closes every file, frees the buffers and caches. */
int32_t imgl_Uninit(void);
/* 0 when not initialised, else 1 (all callers share handle 1). */
int32_t imgl_CreateAssociationID(void);
/* Handles 1 to 7; the last release closes the handle's files. */
int32_t imgl_ReleaseAssociationID(int32_t handle);
int32_t imgl_GetImageBuf(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                         int32_t ignored, uint32_t picture, tagGIMAGEDATA *data);
int32_t imgl_GetImageInfo(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                          int32_t ignored, uint32_t picture, tagGIMAGEDATA *data, tagGIMAGEPOS *positions);
/* The positions only; failure for picture 0. */
int32_t imgl_GetImagePos(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                         int32_t ignored, uint32_t picture, tagGIMAGEPOS *positions);
/* 0 when the picture's position can be found. */
int32_t imgl_CheckImageExist(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                             int32_t ignored, uint32_t picture);
/* Picture count of the region's icon file of kind 0 or 1 (0 otherwise). */
int32_t imgl_GetImageCnt(uint32_t regionCode, int32_t kind);
/* Reads the size table of the region's icon file (kinds 0 and 1); returns
 * the count, *list the kind's sizes (width | height << 16). */
int32_t imgl_GetImagePixs(uint32_t regionCode, int32_t kind, const uint32_t **list);
/* Selects the size of kind 0 or 1 by its width | height << 16 word. */
int32_t imgl_SetImagePix(int32_t kind, uint32_t size);
int32_t imgl_GetCurrentImagePix(int32_t kind, uint32_t *size);
/* The icon's rectangle (two words) in its size's sheet (kinds 0 and 1). */
int32_t imgl_GetImageRect(int32_t kind, int32_t handle, int32_t variant, int32_t ignored, uint32_t classWord,
                          int32_t ignored2, uint32_t picture, uint32_t *rect);
/* The 3D object id of a landmark: the key with its object word replaced. */
int32_t imgl_Get3DObjIdByLandMarkId(const tagGVAEOBJECTID *landmark, tagGVAEOBJECTID *result);
/* Closes the files of kinds 2 to 5 of the area's city; 1 when one was closed. */
int32_t imgl_IsCloseFile(int32_t handle, const tagGADMINCODE *adcode);

GEXTERN_C_END

#endif
