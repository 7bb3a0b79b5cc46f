/*
 * The POI data library's per-area files (layout: poil_area_layout.h): where
 * an area's files lie, the selection of the current city before every read,
 * and the readers of POIs, their texts, roads, crossings, house numbers,
 * related POIs, POIs of one building, gates and POIs along a route link.
 *
 * The library start hands this module the admin-area table's view, the read
 * buffers carved from its random arena and the category map
 * (poil_db_AreaInit); the public poil_* entry points call
 * the poil_db_* functions below. Every city is measured when it is selected,
 * whatever its data version: a city whose sizes exceed the buffers is read
 * only after the start's grow hook has rebuilt them; without a hook (or when
 * it fails) the city is refused. The index files belong to the index
 * module: region selection reaches it through the index hooks when set.
 *
 * Every count, offset and length read from a file is checked against the
 * file's size and the buffer it goes to; a bad file gives the failure result
 * (0), never a read outside a buffer. Single-threaded, as the whole library.
 */
#ifndef NAVI_ENGINE_POIL_DB_AREA_H
#define NAVI_ENGINE_POIL_DB_AREA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gfile.h"
#include "Engine/poi/poi_services.h"
#include "Engine/poi/poil_area_layout.h"
#include "Engine/poi/poil_mem.h"
#include "Engine/poi/poil_types.h"

GEXTERN_C_BEGIN

/* The head of a city in the base file (17 words, POILAREA_H_* name them). */
typedef struct tagPOILCITYHEAD {
    int32_t alWord[POILAREA_CITY_HEAD_WORDS];
} tagPOILCITYHEAD;

/* The head of a city's text block (12 words, POILAREA_T_* name them). */
typedef struct tagPOILTEXTHEAD {
    int32_t alWord[POILAREA_TEXT_HEAD_WORDS];
} tagPOILTEXTHEAD;

/* A mesh record as the mesh buffer holds it (the file's little-endian
 * layout; only 32-bit fields, so the same on a 64-bit host). */
typedef struct tagPOILMESH {
    int32_t x;             /* mesh origin */
    int32_t y;
    int32_t lPoiCount;
    int32_t lFirstPoi;     /* index of the mesh's first POI in the city */
    int32_t lMeshId;
    int32_t lReserved;
    int32_t lNaviOffset;   /* navigation stream in the base file */
    int32_t lPhoneOffset;  /* telephone stream */
    int32_t alGroup[POILAREA_MESH_GROUPS]; /* POIs of each group, stored group by group */
} tagPOILMESH;

/* The read buffers (from the random arena) with their sizes: stSizes gives
 * the bytes of each, the house-number text-flag offset R (lRoadFlagAt) and
 * the road-data offset Q of the text buffer (lTextAt). The on-route output
 * has a buffer of its own, so that the pairs being read are never
 * overwritten: plRoute with room for lRouteCount indexes. */
typedef struct tagPOILAREABUFFERS {
    uint8_t *pucMesh;
    uint8_t *pucTextMesh;
    uint8_t *pucFlag;
    uint8_t *pucTextFlag;
    uint8_t *pucId;
    uint8_t *pucBaseInfo;
    uint8_t *pucText;
    tagPOILRANSIZES stSizes;
    int32_t *plRoute;
    int32_t lRouteCount;
} tagPOILAREABUFFERS;

/* Rebuilds the read buffers for a city that needs more than they hold (the
 * start grows its sizes with poil_mem_GrowRanSizes and rebuilds the random
 * arena): 1 with *buffers replaced, 0 when that failed. */
typedef int32_t (*POILAREA_GROW)(void *context, const tagPOILCITYNEEDS *needs, tagPOILAREABUFFERS *buffers);

/* The index module's part of region selection: open and close the index file
 * of an area (admin code as poil_db_OpenPdtFile), the city's index position
 * (-1 without one), the English word index of a city, and what loading that
 * word index needs of the English buffers (1 with both sizes, 0 when it
 * needs nothing of them: the city's needs then leave them out). Each may be
 * NULL. */
typedef struct tagPOILAREAINDEXHOOKS {
    int32_t (*pfnOpenIndex)(int32_t adminCode);
    void (*pfnCloseIndex)(void);
    int32_t (*pfnCityIndex)(int32_t cityCode);
    int32_t (*pfnLoadWordIndex)(int32_t indexPosition);
    int32_t (*pfnWordIndexNeeds)(int32_t indexPosition, int32_t *areaBytes, int32_t *listBytes);
} tagPOILAREAINDEXHOOKS;

/* What the library start hands over. Buffers may be absent (a light start):
 * the path and data-code functions then work, the readers return 0. */
typedef struct tagPOILAREASTART {
    const tagPOILAREATREE *pstTree;
    tagPOILAREABUFFERS stBuffers;
    const int32_t *plCategoryMap;           /* pairs: (category code, second value) */
    int32_t lCategoryPairs;
    POILAREA_GROW pfnGrow;
    void *pGrowContext;
    tagPOILAREAINDEXHOOKS stIndex;
} tagPOILAREASTART;

/* An open per-area file, its length and, where the file could be mapped, its
 * bytes (reads then copy from the mapping instead of seeking the stream; the
 * files are closed, and the mapping released, before a city update replaces
 * them). */
typedef struct tagPOILAREAFILE {
    GFILE *pFile;
    int32_t lSize;
    tagGFILEMAP stMap;
} tagPOILAREAFILE;

/* Offsets of one listed POI inside its mesh's streams (the readers' scratch). */
typedef struct tagPOILPOIOFFSETS {
    int32_t lMesh;
    int32_t lName;
    int32_t lAddr;
    int32_t lNavi;
    int32_t lPhone;
} tagPOILPOIOFFSETS;

/* A related POI or a POI of the same building. */
typedef struct tagPOILRELPOI {
    int32_t lPoiIndex;
    int32_t lKind;      /* bit 0 related, bit 1 same building */
    int32_t x;
    int32_t y;
    int32_t lReserved;  /* the POI record's word after x and y */
    int16_t asAttr[3];  /* building attributes */
    uint16_t awName[64];
} tagPOILRELPOI;

/* What poil_GetRelationInfo hands out: the related records (at most 48)
 * followed directly by the building records. */
typedef struct tagPOILRELATION {
    int32_t lCount;
    tagPOILRELPOI *pstPois;
} tagPOILRELATION;

/* A gate (entrance) of a POI. */
typedef struct tagPOILGATE {
    uint8_t ucLayer;
    uint8_t ucRev;
    uint16_t wAdarea;
    uint32_t ulMeshId;
    int32_t lObjectId;
    int32_t lType;
    uint16_t awValue[2];
    int32_t x;
    int32_t y;
    int32_t lReserved;
    uint16_t awName[64];
} tagPOILGATE;

/* What poil_GetGateInfo hands out. */
typedef struct tagPOILGATEINFO {
    uint8_t ucLayer;
    uint8_t ucRev;
    uint16_t wAdarea;
    uint32_t ulMeshId;
    int32_t lGroupValue;
    int32_t lCount;
    tagPOILGATE *pstGates;
} tagPOILGATEINFO;

#define POILAREA_RELATED_KIND 1
#define POILAREA_FLOOR_KIND 2

/* The per-area state: the current region, the open files, the city's tables
 * and heads, the buffers with their cache tags and the readers' scratch. */
typedef struct tagPOILAREASTATE {
    int32_t lStarted;
    const tagPOILAREATREE *pstTree;
    tagPOILAREABUFFERS stBuf;
    const int32_t *plCategoryMap;
    int32_t lCategoryPairs;
    POILAREA_GROW pfnGrow;
    void *pGrowContext;
    tagPOILAREAINDEXHOOKS stIndex;
    /* current region */
    int32_t lReqCode;      /* requested admin code */
    int32_t lProvince;     /* table index of the province */
    int32_t lCityOrdinal;  /* the city among the province's children */
    int32_t lCityCode;     /* the city's data code */
    int32_t lOpenCode;     /* the data code the files are open for (-1: none) */
    int32_t lIndexPos;     /* the city's index position, -1 without one */
    tagPOILCITYHEAD stCityHead;
    tagPOILTEXTHEAD stTextHead;
    int32_t lMeshId;       /* current mesh id (0: whole city) */
    int32_t lMeshIndex;    /* its index in the mesh table, -1 for the whole city */
    int32_t lFirstPoi;     /* first POI of the current range */
    int32_t lPoiCount;     /* POIs of the current range */
    /* open files */
    tagPOILAREAFILE stBase, stText, stExtern, stRelate, stRoute;
    /* city table of the base file and area table of the on-route file */
    int32_t lCities;
    int32_t alCityTable[2 * POILAREA_MAX_CITIES];
    int32_t lRouteAreas;
    int32_t alRouteTable[2 * POILAREA_MAX_ROUTE_AREAS];
    /* cache tags: object type of the flag and text-flag buffers (and of the
     * house-number part at R), object type and data id of the text buffer
     * (and of its road part at Q); 0 = nothing held */
    int32_t lFlagTag, lTextFlagTag, lTextFlagRTag;
    int32_t lTextTagType, lTextTagId, lTextQTagType, lTextQTagId;
    /* bytes held from the start of the text-flag and text buffers: data that
     * reaches past R or Q replaces what the tag at R or Q describes */
    int32_t lTextFlagBytes, lTextBytes;
    /* scratch and output records */
    tagPOILPOIOFFSETS astScratch[POILAREA_MAX_READ];
    tagVMPOIRESULT astPois[POILAREA_MAX_RELATED];
    tagPOILRELPOI astRel[2 * POILAREA_MAX_RELATED];
    tagPOILGATE astGates[POILAREA_MAX_RELATED];
} tagPOILAREASTATE;

/* The module's state. */
extern tagPOILAREASTATE g_stPoilArea;

/* Takes over the tree view, buffers and hooks (copied; the tree is read
 * through its pointer). 1, or 0 for a NULL start or tree. */
int32_t poil_db_AreaInit(const tagPOILAREASTART *start);
/* Closes every per-area file and forgets the state. */
void poil_db_AreaUnInit(void);
/* New read buffers after the random arena was rebuilt (a language switch):
 * every cache tag is cleared and the current region forgotten. */
void poil_db_AreaSetBuffers(const tagPOILAREABUFFERS *buffers);

/* Forgets what the text buffer holds: another reader of the library wrote
 * into it. */
void poil_db_AreaForgetText(void);

/* The data directory of an area: data kind 3 a city, 2 a province whose
 * data byte k (1..8) names the slot of adminCode: root + the slot's
 * directory + "/"; data kind 1 root + "richnav/". path holds
 * POIL_PATH_UNITS units. 1 when a path was made, 0 otherwise. */
int32_t poil_db_GetAdareaPdbPath(int32_t adminCode, GCHAR *path);
/* Sets the data bytes at start (data kinds 2 and 3) from the text files that
 * exist; areas (may be NULL) get the same value in their data marker. 1, or
 * 0 for a NULL argument. */
int32_t poil_db_InitAdareaDataExistFlag(const tagPOILAREATREE *tree, uint8_t *dataBytes, tagPOILADAREA *areas);
/* The data code of the record that holds code at any level; 0 for a code of
 * 0 or less or not found. */
int32_t poil_db_GetAvailableAdCode(int32_t code);

/* Opening and closing (admin code 0: the whole-country set). 1 when opened. */
int32_t poil_db_OpenPdtFile(int32_t adminCode);
void poil_db_ClosePdtFile(void);
int32_t poil_db_OpenExtFile(int32_t adminCode);
void poil_db_CloseExtFile(void);
int32_t poil_db_OpenPdtExtFile(int32_t adminCode);
void poil_db_ClosePdtExtFile(void);
int32_t poil_db_OpenPoiOnRouteIdxFile(int32_t adminCode);
void poil_db_ClosePoiOnRouteIdxFile(void);
/* Closes every per-area file (and the index file through its hook). */
void poil_db_CloseAreaFiles(void);

/* Selects the request's city and mesh: 1 selected, 0 failure (code not a
 * city or district, city not installed or not in its files, mesh not in the
 * city, buffers too small), -1 region forgotten (code 0 or less). */
int32_t poil_db_SetCurRegion(const tagPOILREQUEST *request);

/* Readers of one kind of data: *out points into a read buffer of *size
 * bytes. 1, or 0 (outputs NULL and 0) on failure. */
int32_t poil_db_GetPoiBaseFlagData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiIdData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiBaseInfoData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiTelData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiNameData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiAddrData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetRoadTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetRoadNameData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetRoadCoordData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetCrossRoadCountData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetCrossRoadPointData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetHouseNoCountData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetHouseNoTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetHouseNoNameData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetMeshBaseData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetMeshTextData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* POI indexes along a route link (request: admin code, link id in lMeshId,
 * category codes in plIndex/lCount): *out is the on-route output buffer, the
 * result the number of categories matched (0 none or failure). */
int32_t poil_db_GetPoiOnRouteData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* Name lengths in characters of the listed POIs (int32 each, in the text
 * buffer); the number listed, or 0. */
int32_t poil_db_GetPoiNameLen(const tagPOILREQUEST *request, void **out, int32_t *size);

/* Kernel POI records (tagVMPOI and the district name) of the listed POIs of
 * the city, of the current mesh, of roads, crossing points and house
 * numbers; the number of records filled, 0 on failure. */
int32_t poil_db_GetCityPoiData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity);
int32_t poil_db_GetCityMeshPoiData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity);
int32_t poil_db_GetCityRoadData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity);
int32_t poil_db_GetCityCrossRoadData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity);
int32_t poil_db_GetCityHouseNoData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity);

/* Related POIs and POIs of the same building of the request's first listed
 * POI: the number of records written to out (at most min(capacity, 48)). */
int32_t poil_db_GetRelshipPoiData(const tagPOILREQUEST *request, tagPOILRELPOI *out, int32_t capacity);
int32_t poil_db_GetFloorPoiData(const tagPOILREQUEST *request, tagPOILRELPOI *out, int32_t capacity);
/* Both lists back to back in the module's output records: 1 when either
 * found records, else 0 (*out count 0). */
int32_t poil_db_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out);
/* The gates of the request's first listed POI: the number of POI records
 * read for them, 0 when none. */
int32_t poil_db_GetGateData(const tagPOILREQUEST *request, tagPOILGATEINFO *out);

GEXTERN_C_END

#endif
