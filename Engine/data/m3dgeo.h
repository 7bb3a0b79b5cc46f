/*
 * 3D road geometry reader.
 *
 * The 3D road file of a city (file type 56) carries the roads of elevated and
 * multi-level structures as 3D polylines linked to the 2D roads and to each
 * other. M3dGeo_ answers which 3D roads belong to a 2D road and in which
 * direction, which 3D roads lie around a point, and the 3D geometry along a
 * guide road with the connecting roads towards the next road of the route.
 * Each user owns a handle created through the 3D data loader front.
 *
 * Safe forms: every position, count and length read from the file is checked
 * against the pack before use; a road whose record runs past its span is not
 * used.
 *
 * No locks: a handle belongs to its user's thread.
 */
#ifndef NAVI_ENGINE_M3DGEO_H
#define NAVI_ENGINE_M3DGEO_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/m2dl_types.h"

GEXTERN_C_BEGIN

#define M3DGEO_FILETYPE 56
#define M3DGEO_MAX_LINE_ENTRIES 20
#define M3DGEO_MAX_OBJECTS 256
#define M3DGEO_AREA_MESHES 4
#define M3DGEO_AREA_SCALE 15
/* Items of one guide-road result. */
#define M3DGEO_MAX_GUIDE_ITEMS 10
/* Entry flags of a line index. */
#define M3DGEO_FLAG_REVERSED 1
#define M3DGEO_FLAG_SKIP 2

/* One 3D road handed out. */
typedef struct tagM3DROADITEM {
    tagGVAEOBJECTID stKey;   /* bits 0-23 the road's number in its pack, 24-31 the group */
    uint16_t usCount;
    uint8_t ucA;
    uint8_t ucB;             /* attribute b bits 0-5 */
    uint8_t ucB2;            /* attribute b bits 6-7 */
    uint8_t ucPad;
    uint8_t ucD;             /* attribute d bits 0-4 */
    uint8_t ucD2;            /* attribute d bits 5-7 */
    uint32_t unE;
    tagGPOINT *pstPoints;    /* in drawing order */
} tagM3DROADITEM;

/* One record of a guide road chain. */
typedef struct tagM3DGUIDEROAD {
    tagGVAEOBJECTID stKey;   /* the 2D road */
    uint8_t ucDirection;     /* 0 forward, else backward */
    uint8_t aucPad[3];
    struct tagM3DGUIDEROAD *pstNext;
} tagM3DGUIDEROAD;

typedef struct tagM3DGEOHANDLE tagM3DGEOHANDLE;

/* Reader of one 2D road (for roads without 3D data). */
typedef int32_t (*M3DGEOROADREADER)(void *handle2d, const tagGVAEOBJECTID *key, int32_t direction, tagGMESHROAD *road);

int32_t M3dGeo_Init(void);
int32_t M3dGeo_UnInit(void);
tagM3DGEOHANDLE *M3dGeo_CreateAssociationID(void);
int32_t M3dGeo_ReleaseAssociationID(tagM3DGEOHANDLE *handle);
/* Group 0 the forward roads, 1 the backward roads, other groups all; the
 * count, *out the first road key of the group (not set when 0). */
int32_t M3dGeo_Get2dLineto3dLine(tagM3DGEOHANDLE *handle, const tagGVAEOBJECTID *road, int32_t group,
                                 tagGVAEOBJECTID **out);
/* The 3D roads around a point; the count, *out the items (null when 0). */
int32_t M3dGeo_GetMapAreaLines(tagM3DGEOHANDLE *handle, const tagGPOINT *centre, int32_t distance,
                               tagM3DROADITEM **out);
/* The 3D geometry along a guide road; the count (at most M3DGEO_MAX_GUIDE_ITEMS:
 * the road's own entries first, then the connected roads), *out the items. */
int32_t M3dGeo_GetGuide3DGeoRoad(tagM3DGEOHANDLE *handle, const tagM3DGUIDEROAD *guide, tagM3DROADITEM **out);
/* 1 when a slot of this handle was closed, else the 2D reader's result. */
int32_t M3dGeo_IsCloseFile(tagM3DGEOHANDLE *handle, const tagGADMINCODE *adcode);
/* The 2D road reader of new handles (m2dl_GetRoad when null). */
void M3dGeo_SetRoadReader(M3DGEOROADREADER reader);

GEXTERN_C_END

#endif
