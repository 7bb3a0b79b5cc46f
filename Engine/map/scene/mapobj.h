/*
 * Map object of a map view (pub_*): the record, the module state pub_Init
 * creates, the scene tables, and the operations that create, release and
 * change a map object.
 *
 * Every map view (main map, route overview, junction zoom, POI view, ...)
 * owns one tagGMAPOBJ: the view state the map-view managers set (screen
 * rectangle, centre, scale, rotation, pitch, camera), what the rebuild
 * (Graph_SetMapObject, camera.h) derives from it, the frame memory the map
 * module fills, and the first-person camera. The kernel facade (MEK_GRA_*)
 * forwards to these operations one to one; callers serialise all calls on
 * one map object and the calls that create or release map objects.
 *
 * Units: map coordinates in millionths of a degree (x east, y north; screen
 * y grows downwards); scale as map units per pixel (float) or as the scale
 * value (metres of the scale bar, 1 to 2,000,000; 15 is the closest zoom):
 * units per pixel = scale value / 15 x base rate, base rate g_fWinRate (1.8).
 * Angles in float degrees; pitch 90 is the flat top-down map.
 *
 * Results: 0 for success and GSCENE_FAIL for failure unless an operation
 * gives a count, a pointer or a value. Non-finite scales, angles, pitches and
 * screen positions, zero-sized views and more than GSCENE_MAX_POINTS points
 * are refused with the failure result and leave the object unchanged.
 *
 * Latitudes: centres and the visible map rectangle are kept within latitudes
 * 0 to 89 degrees (the data covers the northern hemisphere), and the
 * latitude factor (cosine of the centre latitude) stops at 45 degrees: north
 * of 45 degrees the screen is stretched east-west by cos 45 / cos(latitude),
 * about 1.32 times at 57.7 degrees.
 */
#ifndef NAVI_ENGINE_SCENE_MAPOBJ_H
#define NAVI_ENGINE_SCENE_MAPOBJ_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/map/scene/gmatd.h"
#include "Engine/map/scene/gmatrix.h"
#include "Engine/map/module/mapframe.h"
#include "Engine/map/module/maplabel_types.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

#define GSCENE_FAIL 0x0FFFFFFF

/* Capacity of each point buffer of the transforms. */
#define GSCENE_MAX_POINTS 5000

/* View types with a rule of their own: the main map, and the junction zoom,
 * which is exempt from the pitch floor and keeps its lists across frames. */
#define GSCENE_VIEW_MAIN 0
#define GSCENE_VIEW_JUNCTION_ZOOM 12

/* The map memory block: sequential-allocator area, build buffer, point cache
 * (the label buffer of label placement, tagGLABELBUF).
 * The first main view and every other view but the junction zoom share the
 * module's block and its allocator: the map view consumes one view's lists
 * before the next view's frame starts (each frame start rewinds the
 * allocator). A second main view and the junction zoom, which keeps its lists
 * across frames, take private blocks. */
#define GSCENE_MAP_ALLOC_BYTES 3145728u
#define GSCENE_MAP_BUILD_BYTES 480000u
#define GSCENE_MAP_POICACHE_BYTES ((uint32_t)sizeof(tagGLABELBUF))
#define GSCENE_MAP_BLOCK_BYTES (GSCENE_MAP_ALLOC_BYTES + GSCENE_MAP_BUILD_BYTES + GSCENE_MAP_POICACHE_BYTES)

/* Rows of each scene table. */
#define GSCENE_TABLE_ROWS 13

/* ---- Records --------------------------------------------------------------- */

/* A list of display records of the current frame. */
typedef struct tagGMAPLIST {
    int32_t nCount;
    void *pItems;
} tagGMAPLIST;

/* Fixed-point form of the axis-camera-projection product used by the
 * integer point projection. */
typedef struct tagGINTPROJ {
    int32_t anRows[12];      /* rows 0 to 2 times 256 */
    float afViewport[2];     /* width, height */
    float afLastRow[4];      /* row 3 */
    int32_t anViewport[2];
    int32_t anLastRow[4];    /* row 3 times 65536 */
} tagGINTPROJ;

/* What the visible depth computation reports: the ground width at the far
 * edge and the depth from the bottom row to it, in flat-view pixels. */
typedef struct tagGTRAPSUMMARY {
    int32_t nFarWidth;
    int32_t nNearWidth;      /* the screen width */
    int32_t nDepth;
    double dFarShare;        /* share of the depth beyond the centre point */
} tagGTRAPSUMMARY;

/* The side-plane camera: the camera at the origin looks along the depth
 * axis, the screen is the plane at distance dFocal, the ground is the line
 * through the bottom screen point tilted by the pitch. Lines are
 * {slope, intercept}; GSCENE_VERTICAL_SLOPE marks a vertical line. */
#define GSCENE_VERTICAL_SLOPE 20000000000.0
typedef struct tagGVIEWTRAP {
    int32_t anReserved[2];
    double dPitchUnits;      /* the pitch in 1/256 turns */
    double dWidth;
    double dHeight;
    double dFocal;           /* max(width, height) / 2 / tan(21/256 turn) */
    int32_t nHorizonRow;     /* far edge of the shown ground; 0 when the top row sees ground */
    double dGroundSlope;
    double dGroundIntercept;
    double dGroundVertX;     /* always 0 */
    double dTopSlope;        /* the highest ray that still meets the ground */
    double dTopIntercept;
    uint8_t aucReserved[8];
    double dBottomX;         /* the bottom screen point (F, -H/2) */
    double dBottomY;
    int32_t anViewport[4];   /* {0, top, width, height} */
    tagGTRAPSUMMARY stSummary;
} tagGVIEWTRAP;

/* Sight line: three planes and the sight box (map x, y; scene heights). */
typedef struct tagGSIGHTLINE {
    float afPlanes[3][4];
    int32_t anBox[6];        /* min x, min y, min height, max x, max y, max height */
} tagGSIGHTLINE;

/* A 3D box: min x, min y, min height, max x, max y, max height. */
typedef struct tagGBOX3D {
    int32_t nMinX;
    int32_t nMinY;
    int32_t nMinH;
    int32_t nMaxX;
    int32_t nMaxY;
    int32_t nMaxH;
} tagGBOX3D;

/* The map object. Matrices are 16 floats in row order applied to row
 * vectors {x, y, z, 1} on the left. */
typedef struct tagGMAPOBJ {
    /* View identity and memory */
    int32_t bCoordType;
    int32_t eViewType;
    int32_t bOwnMemory;
    int32_t nFrameTime;
    int32_t nFrameElapsed;

    /* Exported matrices (copies made at the end of every rebuild) */
    float afProjOut[16];
    float afViewOut[16];
    float afViewOut2[16];

    /* View area */
    tagGRECT stMapRect;

    /* View state */
    tagGRECT stScreenRect;
    int32_t nCenterX;
    int32_t nCenterY;
    int32_t nCameraHeight;
    float fScreenCenterX;
    float fScreenCenterY;
    float fCameraHeight;
    float fScaleX;
    float fScaleY;
    float fPixPerUnitX256;
    float fPixPerUnitY256;
    int32_t nScaleYBits;
    int32_t nScaleXBits;
    float fMapAngle;
    float fPitchAngle;
    int32_t nCos256;
    int32_t nSin256;
    int32_t nCosLat256;
    int32_t nSinLat256;
    int32_t nInvCosLat65536;
    float fPixToWorld;
    int32_t bPortrait;
    float fScaleValue;
    float fBaseRate;
    float fNearRate;
    float fFarRate;

    /* Transform matrices and factors */
    float afAxis[16];
    float afRotate[16];
    float afScale[16];
    float afAxisView[16];
    float afAxisViewProj[16];
    float afViewProj[16];
    tagGINTPROJ stIntProj;
    float afOrn[3][16];
    tagGRECT stRotRect;
    tagGRECT stTrapRect;
    tagGPOINT stTrapEdges[2];  /* left and right side (dx, dy, 0) in pixels */
    tagGVIEWTRAP stTrap;
    double dCenterRateX;
    double dEyeX;
    double dEyeY;
    double dEyeZ;
    tagGMATRIXD stCameraMatrix;
    tagGMATRIXD stTransfMatrix;
    tagGMATRIXD stResultMatrix;
    float afProj[16];
    float afView[16];
    float afView2[16];
    int32_t nGDIRenderType;

    /* Frame memory and display lists (filled by the map module), the label
     * list and the shown names of label placement. */
    void *pMemBlock;
    tagGMAPLIST stAreaList;
    tagGMAPLIST stLineList;
    tagGMAPLIST stTextList;
    tagGMAPLIST stPointList;
    tagGMAPLIST stArrowList;
    tagGMAPLIST stCollectList;
    tagGLABELLIST stLabels;
    tagGSHOWNNAMES stShownNames;
    /* Frame globals, last selection, id filter, background rectangle and
     * selected road of the map module (Engine/map/module/mapframe.h). */
    tagGMAPFRAME stModule;
    void *pBuildBuf;
    int32_t nClipMargin;
    void *pPoiCache;
    tagGSEQALLOCATOR *pAllocator;
    tagGMAPLIST stBlockList;
    tagGMAPLIST stRealCityList;
    tagGRECT st3DDataRect;      /* the rectangle of the loaded 3D data */

    /* 3D camera and first-person state */
    tagGCAMERA stCamera;
    float afSavedView[16];
    float fSavedScaleValue;
    float fSavedPitch;
    float fDriverHeight;
    tagGFRUSTUM astFrustum;
    tagGSIGHTLINE stSightLine;
    tagGBOX3D stFrustumBox;

    /* Perspective fast path */
    float afScaleCam[16];
    int32_t anCamFix[16];

    /* The allocator state over a private memory block. */
    tagGSEQALLOCATOR stOwnAllocator;
} tagGMAPOBJ;

/* Scene table rows. */
typedef struct tagGSCENEROW {
    uint32_t unThreshold;
    float fPitch;
} tagGSCENEROW;

typedef struct tagGSHOWHEIGHTROW {
    uint32_t unThreshold;
    int32_t nHeight;
} tagGSHOWHEIGHTROW;

/* The point buffers of the transforms. */
typedef struct tagGPOINTBUF {
    tagGPOINT *pSource;      /* the map module's source buffer */
    tagGPOINT *pOut;         /* transform results */
    tagGPOINT *pWork;        /* intermediate points */
    void *pBlock;            /* the block the three are carved from */
} tagGPOINTBUF;

/* The range record of pub_SetViewToRange. */
typedef struct tagGMAPRANGE {
    int32_t anMapRect[4];    /* left x, top y, right x, bottom y */
    int32_t anScreenRect[4]; /* the part of the view to fill */
    int32_t anViewRect[4];   /* the whole view */
    float fAngle;
} tagGMAPRANGE;

/* ---- Module state ---------------------------------------------------------- */

extern int32_t g_nMaxPtNum;
extern tagGPOINTBUF g_stPointBuf;
extern float g_fWinRate;
extern const tagGSCENEROW g_stSence[GSCENE_TABLE_ROWS];
extern const tagGSCENEROW g_stSenceH[GSCENE_TABLE_ROWS];
extern const tagGSCENEROW g_stGDISence[GSCENE_TABLE_ROWS];
extern const tagGSCENEROW g_stGDISenceH[GSCENE_TABLE_ROWS];
extern const tagGSHOWHEIGHTROW g_stMaxShowHeight[GSCENE_TABLE_ROWS];
extern const tagGSHOWHEIGHTROW g_stMaxShowHeightH[GSCENE_TABLE_ROWS];
extern const int32_t g_nzXYToWorScale[4][2];
extern int32_t g_MainMapMemory;
extern void *g_pMainMapBlock;
extern void *g_pMainMapBuildBuf;
extern void *g_pMainMapPoiCache;
extern tagGSEQALLOCATOR g_stMainMapAllocator;

/* The render mode (map parameter 2 of the map module): 1 the OpenGL path. */
int32_t map_GetParam(int32_t option);
#define GSCENE_PARAM_RENDER_MODE 2
#define GSCENE_RENDER_OPENGL 1

/* ---- Operations ------------------------------------------------------------ */

/* 1, or 0 when the point buffers cannot be allocated. */
int32_t pub_Init(void);
void pub_Uninit(void);
int32_t pub_CreateMapObj(int32_t width, int32_t height, int32_t viewType, void **mapObj);
int32_t pub_CreateMapObjEx(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t scrLeft, int32_t scrTop,
                           int32_t scrRight, int32_t scrBottom, int32_t viewType, void **mapObj);
/* 0, also for a null object. */
int32_t pub_ReleaseMapObj(void *mapObj);
int32_t pub_MapObjMemoryContrl(void *mapObj);
void pub_SetMapObjViewType(void *mapObj, int32_t viewType);
void *pub_GetMapObjAllocator(void *mapObj);
int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height);
/* info: a tagGMAPOBJINFO. */
int32_t pub_GetMapObjInfo(void *mapObj, void *info);
int32_t pub_SetBaseMapRate(float rate);
int32_t pub_GetMapScale(float scaleValue, float *scale);
float pub_GetScaleLevelLenth(void *mapObj);
int32_t pub_SclaleMap(void *mapObj, float scale);
int32_t pub_PitchMap(void *mapObj, float degrees);
int32_t pub_RotateMap(void *mapObj, float degrees);
int32_t pub_SetMapCenter(void *mapObj, float screenX, float screenY, float cameraHeight);
int32_t pub_MoveMap(void *mapObj, int32_t x, int32_t y);
int32_t pub_SrcMoveMap(void *mapObj, float screenX, float screenY);
/* backup: a tagGMAPOBJ ** that mode 0 fills and mode 1 empties. */
int32_t pub_BackupRecoveryMapObj(int32_t mode, void *mapObj, void *backup);
/* range: a tagGMAPRANGE. */
int32_t pub_SetViewToRange(void *mapObj, void *range);
void pub_SetDriverView(void *mapObj, double x, double y, double height);
void pub_UnSetDriverView(void *mapObj);

/* Scene control: the pitch raised to the floor of the scene table row of
 * the scale value (except in the junction zoom) and the pitch-adjusted units
 * per pixel; 0, or -1 with both results -1 below scale value 15. */
int32_t Graph_SenceControl(tagGMAPOBJ *o, float *unitsPerPixel, float *pitch);
/* The landscape and portrait scene tables of the current render mode. */
void Graph_GetSence(const tagGSCENEROW **landscape, const tagGSCENEROW **portrait);
/* The interpolated smallest pitch of a scale value: 0, or GSCENE_FAIL with
 * the output untouched when the value is outside 1 to 2,000,000 or below
 * every row (callers then use 20). */
int32_t Graph_GetMinPitchAngle(tagGMAPOBJ *o, float scaleValue, float *pitch);
/* The smallest pitch of the first row at or below the scale value and the
 * row's index; 20 and index 13 when none applies. */
float Graph_FindMinPitchAngle(int32_t portrait, float scaleValue, int32_t *row);
float Graph_GetPixToWorld(tagGMAPOBJ *o);
/* Bit length of a positive value; 0 for 0 or less. */
int32_t Graph_GetBit(int32_t value);

/* Helpers shared by the scene's sources. */
tagGMAPOBJ *scene_Obj(void *mapObj);
/* The OpenGL path is selected. */
int32_t scene_IsOpenGL(void);
/* afScale = diag(1/s, 1/s, 1/s, 1). */
void scene_SetUniformScale(tagGMAPOBJ *o, float s);
/* The cosine of the centre latitude, 45 degrees at most. */
float scene_LatitudeFactor(int32_t latitude);
/* Truncation of a double to int32, saturating, 0 for NaN. */
int32_t scene_Trunc(double v);
/* The fixed-point rotation factors of fMapAngle at the centre. */
void scene_SetRotationFactors(tagGMAPOBJ *o);

GEXTERN_C_END

#endif
