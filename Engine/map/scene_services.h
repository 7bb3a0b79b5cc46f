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

/* One road found by a binding (MEK_MAP_GetBindRoad hands out an array). */
typedef struct tagVMBINDROADINFO {
    int32_t lKind;             /* 1: the point on the road is the second point */
    int32_t alValue[2];
    tagGVAEOBJECTID stLinkID;
    tagGCOORD stPoint1;
    int32_t lWord8;
    int32_t alPair[2];
    int32_t lWord11;
    tagGCOORD stPoint2;
    int32_t lWord14;
    int32_t lDistance;         /* word 15: metres from the point to the road */
    int32_t lWord16;
    GCHAR szName[GMAX_NAME];
} tagVMBINDROADINFO;

/* A road as the map module describes it (MEK_MAP_GetRoadInfoById,
 * MEK_MAP_GetOneRoadbyMapObj): the fields the engine frame reads. */
typedef struct tagGMAPROADINFO {
    tagGVAEOBJECTID stRoadID;
    GCHAR szName[GMAX_NAME];
} tagGMAPROADINFO;

/* A picture of the map data for an object (MEK_RES_GetImage): the request
 * kind (GMAP_IMAGE_OBJECT: by object id) and the object in the kernel's
 * form; the answer is the picture's bytes, owned by the map module. */
#define GMAP_IMAGE_OBJECT 2
typedef struct tagGMAPIMAGEREQUEST {
    int32_t eType;
    tagGVAEOBJECTID stObjectID;
} tagGMAPIMAGEREQUEST;

typedef struct tagGMAPIMAGE {
    int32_t nSize;
    void *pData;
} tagGMAPIMAGE;

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height);
/* Scales a map object (the name is the scene's own). */
int32_t pub_SclaleMap(void *mapObj, float scale);
int32_t pub_RotateMap(void *mapObj, float degrees);
int32_t pub_PitchMap(void *mapObj, float degrees);

GEXTERN_C_END

#endif
