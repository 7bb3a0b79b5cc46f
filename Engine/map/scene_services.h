/*
 * What the engine frame uses of the map scene's public layer (pub_*) beyond
 * the kernel facade's generated declarations: the map-object transforms.
 */
#ifndef NAVI_ENGINE_SCENE_SERVICES_H
#define NAVI_ENGINE_SCENE_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* What a map object reports about itself (pub_GetMapObjInfo,
 * MEK_GRA_GetMapObjInfo), in this order. The view type and the view modes
 * are the map view's own state, not the map object's. */
typedef struct tagGMAPOBJINFO {
    int32_t nCenterX;        /* millionths of a degree */
    int32_t nCenterY;
    float fScaleX;           /* map units per pixel */
    float fScaleY;
    float fScaleValue;       /* metres of the ruler */
    float fPitchAngle;       /* degrees, 90 straight down */
    float fMinPitchAngle;    /* the smallest pitch of the scale value (20 when none) */
    int32_t nHorizonRow;     /* screen row of the far edge of the shown ground */
    float fMapAngle;         /* degrees */
    tagGRECT stScreenRect;   /* the view in pixels */
    tagGRECT stMapRect;      /* the visible map, millionths of a degree */
    float fNearRate;         /* size ratios of the tilted view's near and far ground */
    float fFarRate;
    float afProj[16];        /* projection and view matrices (row vectors) */
    float afView[16];
    float afView2[16];
    float fPixPerMetre;      /* pixels per metre northwards from the centre */
    float fPixToWorld;       /* units per pixel of the scale value */
    int32_t nReserved;       /* left as the caller set it */
    int32_t nCameraType;     /* 0 the map camera, 1 the first-person camera */
    float afNearPlane[12];   /* near projection plane: left-bottom, left-top, right-bottom, right-top */
} tagGMAPOBJINFO;

/* Map module option 11: the graphics callbacks (a tagGMAPGLCALLBACKS
 * pointer) with which the map module makes textures, vertex buffers and
 * shadow volumes. */
#define GMAP_OPTION_GLCALLBACKS 11

typedef uint32_t (*GMAPGENTEXTURECB)(int32_t bitsPerTexel, void *texture, int32_t flag);
typedef int32_t (*GMAPDELTEXTURECB)(uint32_t texture);
/* bytes: the size of the vertex data (32-byte vertices). */
typedef uint32_t (*GMAPGENVBOCB)(const void *vertices, uint32_t bytes);
typedef int32_t (*GMAPDELVBOCB)(uint32_t buffer);
typedef int32_t (*GMAPCALCSHADOWCB)(void *model);
typedef int32_t (*GMAPDELSHADOWCB)(void *volume);

/* The graphics callbacks of the map module, in this order. */
typedef struct tagGMAPGLCALLBACKS {
    GMAPGENTEXTURECB pfnGenTexture;
    GMAPDELTEXTURECB pfnDelTexture;
    GMAPGENVBOCB pfnGenVBO;
    GMAPDELVBOCB pfnDelVBO;
    GMAPCALCSHADOWCB pfnCalcShadowVolume;
    GMAPDELSHADOWCB pfnDelShadowVolume;
} tagGMAPGLCALLBACKS;

/* Road binding (MEK_MAP_GetBindRoad): modes, and the heading that means none. */
#define GBIND_MODE_SEARCH 0
#define GBIND_MODE_LINK 1
#define GBIND_NO_HEADING (-1)

/* One road found by a binding (MEK_MAP_GetBindRoad hands out an array of
 * them, valid until the next binding): the words of the map module's
 * binding result (tagGMAPBINDROAD, Engine/map/module/mapbind.h, which
 * checks that the two agree). */
typedef struct tagVMBINDROADINFO {
    int32_t lKind;             /* 1: the nearest point lies inside a segment (stPoint2) */
    int32_t alValue[2];        /* metres from the road's start; 1 when driven against its points */
    tagGVAEOBJECTID stLinkID;  /* the road's object id */
    tagGCOORD stPoint1;        /* the point bound */
    int32_t lWord8;
    int32_t alPair[2];         /* start of the segment of the nearest point */
    int32_t lWord11;
    tagGCOORD stPoint2;        /* the nearest point on the road */
    int32_t lWord14;
    int32_t lDistance;         /* word 15: metres from the point to the road */
    int32_t lWord16;           /* the road's class */
    GCHAR szName[GMAX_NAME];
} tagVMBINDROADINFO;

/* A road as the map module describes it (MEK_MAP_GetRoadInfoById,
 * MEK_MAP_GetOneRoadbyMapObj), in this order. The shape lies in the map
 * scene's shared point buffer and stays valid until the next road query or
 * binding. */
typedef struct tagGMAPROADINFO {
    tagGVAEOBJECTID stRoadID;
    int32_t anReserved[12];    /* always zero */
    int32_t nPointCount;       /* at most 5,000 */
    int32_t nRoadClass;
    int32_t nDistance;         /* metres from the query point; -1 for a road found by its id */
    GCHAR szName[GMAX_NAME];   /* the unknown-road text when the road has no usable name */
    tagGPOINT *pstShape;       /* map points */
} tagGMAPROADINFO;

/* A picture of the map data (MEK_RES_GetImage, MEK_RES_GetImageRect): seven
 * words, the picture kind (GMAP_IMAGE_OBJECT: 3D object blobs), then the
 * picture handle (which the map module replaces by its own), the variant and
 * the fallback word (words 1 to 3, which the engine frame fills with an
 * object id), the class word (region code << 16 | sub-value << 8), a word
 * not read and the picture id (kind 1: the POI type; icon rectangles: the
 * icon number from 1). */
#define GMAP_IMAGE_OBJECT 2
typedef struct tagGMAPIMAGEREQUEST {
    int32_t eType;
    tagGVAEOBJECTID stObjectID;
    uint32_t unClass;
    int32_t nReserved;
    uint32_t unPicture;
} tagGMAPIMAGEREQUEST;

/* The picture handed out: its bytes (owned by the map data until its next
 * picture read), its type (0 BMP, 1 JPEG, 2 PNG, -1 other), the positions of
 * a junction picture (none for a plain picture) and an icon's two placement
 * words in its sheet. */
typedef struct tagGMAPIMAGE {
    int32_t nSize;
    void *pData;
    int32_t nType;
    int32_t nInfoCount;
    uint32_t aunRect[2];
    void *pInfo;
} tagGMAPIMAGE;

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height);
/* Scales a map object (the name is the scene's own). */
int32_t pub_SclaleMap(void *mapObj, float scale);
int32_t pub_RotateMap(void *mapObj, float degrees);
int32_t pub_PitchMap(void *mapObj, float degrees);

GEXTERN_C_END

#endif
