/*
 * What the engine frame uses of POI search: the business-layer POI and
 * secondary-POI modules (GPOI_*, GMCC_*) and their managers (POI_*, PRI_*, MCC_*).
 */
#ifndef NAVI_ENGINE_POI_SERVICES_H
#define NAVI_ENGINE_POI_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GPOI_Startup(void);
void GPOI_Cleanup(void);
int32_t GMCC_Startup(void);
int32_t GMCC_Cleanup(void);

int32_t POI_Startup(void);
int32_t POI_Cleanup(void);
int32_t PRI_Startup(void);
int32_t PRI_Cleanup(void);
int32_t MCC_Startup(void);

/* Secondary-POI kernel option: value points at the new value. */
int32_t mcc_SetParam(int32_t option, int32_t *value);

/* ---- The kernel's input prediction ----------------------------------------------- */

/* The kernel's next-character and next-word entries (MEK_POI_GetNextCharSet,
 * MEK_POI_GetNextEngCharSet): a character with its count, a word (at most 17
 * units) with its count. */
typedef struct tagVMNEXTCHAR {
    uint16_t wChar;
    uint16_t wCount;
} tagVMNEXTCHAR;

typedef struct tagVMNEXTWORD {
    GCHAR szWord[18];
    int32_t lCount;
} tagVMNEXTWORD;

/* ---- Kernel POI records and the search by id (the map's point layer) ---------------- */

/* The kernel POI record (tagVMPOI). */
typedef struct tagVMPOI {
    int32_t lSource;             /* 2: taken from the incremental POI data */
    uint8_t ucIndicatorA;
    uint8_t ucIndicatorB;
    uint8_t ucIndicatorC;
    uint8_t ucPriority;
    int32_t lPoiIndex;
    int32_t lMatchCode;
    int32_t lHilightFlag;
    int32_t lDistance;
    uint8_t ucIndicatorD;
    uint8_t ucIndicatorE;
    uint8_t aucReserved[2];
    tagGVAEOBJECTID stObjectID;
    int32_t lAdminCode;
    int32_t lCategory;
    int32_t x;                   /* millionths of a degree */
    int32_t y;
    int32_t lReserved1;
    int32_t lNaviX;
    int32_t lNaviY;
    int32_t lReserved2;
    GCHAR szName[64];
    GCHAR szAddr[64];
    GCHAR szTel[32];
} tagVMPOI;

/* One record of the kernel search's result arrays: the POI and its district. */
typedef struct tagVMPOIRESULT {
    tagVMPOI stPoi;
    GCHAR szDistrict[32];
} tagVMPOIRESULT;

/* What the POI kernel returns for a failure (a search returns its count). */
#define GVMPOI_FAILURE 0x0FFFFFFF

/* Kernel search kinds and sub-kinds used here. */
#define GVMPOI_KIND_BY_ID 32
#define GVMPOI_SUBKIND_POI 1
#define GVMPOI_MAX_CATEGORIES 200

/* The kernel search condition (tagVMSEARCHCONDITION); fields not used by a
 * search stay 0. */
typedef struct tagVMSEARCHCONDITION {
    int32_t lKind;
    int32_t lSubKind;
    int32_t lAdminCode;
    int32_t lAreaMesh;
    int32_t lCategoryCount;
    int32_t alCategory[GVMPOI_MAX_CATEGORIES];
    int32_t lRadius;
    int32_t x;
    int32_t y;
    int32_t lRingWord;
    int32_t lListCount;
    tagGVAEOBJECTID *pstList;    /* kernel object ids (POI ids for kind 32) */
    const GCHAR *pszKeyword;
    void (*pfnProgress)(void);
} tagVMSEARCHCONDITION;

/* Converts a kernel POI record into the public record; 0, 1 for a null argument. */
int32_t POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi);
/* The inverse: a public record into the kernel POI record; 0, 1 for a null
 * argument. */
int32_t POI_GPOI2VMPOI(const tagGPOI *poi, tagVMPOI *record);

/* The POI search state as guidance reads it: the current result record,
 * which the nearest-POI request (VMMID_RequestNearestPOI) fills when it
 * finds a POI (g_pstPoiSearch; null while POI search is not started). */
typedef struct tagGPOISEARCHSTATE {
    tagGPOI stCurrent;
} tagGPOISEARCHSTATE;
extern tagGPOISEARCHSTATE *g_pstPoiSearch;

/* ---- Public search records and the local search (POI_*) ---------------------------- */

/* Most groups and codes of a category filter, and most results a search holds. */
#define GPOI_MAX_CATCODE 200
#define GPOI_MAX_RESULTS 200
/* Units of a search keyword. */
#define GPOI_KEYWORD_UNITS 64

/* Category filter of a search: the codes of every group back to back in
 * vnCatCode; entry i of vnCatCodeCnt is the size of group i, and the groups
 * end at the first count that is 0 or negative. */
typedef struct tagGPOICATCODE {
    int32_t vnCatCodeCnt[GPOI_MAX_CATCODE];
    int32_t vnCatCode[GPOI_MAX_CATCODE];
} tagGPOICATCODE;

/* Search types of tagGSEARCHCONDITION.operatorType. */
#define GPOI_SEARCH_KEYWORD 0
#define GPOI_SEARCH_CATEGORY 1
#define GPOI_SEARCH_TELEPHONE 2
#define GPOI_SEARCH_AROUND 3
#define GPOI_SEARCH_ADDRESS 4
#define GPOI_SEARCH_ROUTE 5
#define GPOI_SEARCH_CROSSING 6
#define GPOI_SEARCH_HOUSE_NUMBER 7
#define GPOI_SEARCH_ROAD 8
#define GPOI_SEARCH_LAST GPOI_SEARCH_ROAD

/* The search condition the application fills in. */
typedef struct tagGSEARCHCONDITION {
    int32_t operatorType;        /* GPOI_SEARCH_* */
    tagGPOICATCODE stCatCode;    /* category, around and route searches */
    int32_t aroundRange;         /* metres; 0 or less: the default */
    int32_t lRoadFlag;           /* 1: a crossing or house-number search keeps to lRoadIndex */
    int32_t lRoadIndex;
    int32_t longitude;           /* search centre; 0 or less: the car or map centre */
    int32_t latitude;
    GCHAR keyWord[GPOI_KEYWORD_UNITS];
    int32_t routePoiTpe;         /* along the route from 0 its start, 1 the car, 2 all of it */
} tagGSEARCHCONDITION;

/* One page of results: it points into the module's list and stays valid
 * until the next search starts. */
typedef struct tagGPOIRESULT {
    int16_t numberOfTotalItem;
    int16_t index;
    int16_t numberOfItemGet;
    int16_t reserved;
    tagGPOI *pPOI;
} tagGPOIRESULT;

/* Kernel search kinds and sub-kinds of the public search types. */
#define GVMPOI_KIND_NAME 1
#define GVMPOI_KIND_ADDRESS 2
#define GVMPOI_KIND_TELEPHONE 4
#define GVMPOI_KIND_AROUND 8
#define GVMPOI_KIND_CATEGORY 16
#define GVMPOI_SUBKIND_ROAD 2
#define GVMPOI_SUBKIND_CROSSING 4
#define GVMPOI_SUBKIND_HOUSE_NUMBER 8
#define GVMPOI_SUBKIND_ADAREA 16
#define GVMPOI_SUBKIND_NEAREST 64
#define GVMPOI_SUBKIND_ROUTE 128

/* Kernel parameter 1: the run state of a search (1 running, 2 stop). */
#define GVMPOI_PARAM_RUN 1
#define GVMPOI_RUN_GOING 1
#define GVMPOI_RUN_STOP 2

/* Results of the middle POI modules (local search, admin areas, category
 * lists, priority categories, details): 0 success, 1 bad argument, 2 out of
 * memory, 3 nothing found, 13 no current admin area. */
#define GPOI_OK 0
#define GPOI_ERR_ARGUMENT 1
#define GPOI_ERR_MEMORY 2
#define GPOI_ERR_NOTFOUND 3
#define GPOI_ERR_NOAREA 13

/* Prepares the kernel condition of a search (condition: a
 * tagGSEARCHCONDITION); 0, 1 for null or an unknown operatorType. */
int32_t POI_InitSearchCondition(int32_t *condition);
/* Runs the prepared search (condition: the same tagGSEARCHCONDITION);
 * 0 with results held, 3 none, 1 for null. */
int32_t POI_StartSearchPOI(void *condition);
/* Copies a page of the results into *result; request = {first index, count}
 * (two i32). 1 for a null argument or a first index past the end, 3 when no
 * result is held, else 0. */
int32_t POI_GetPOIResult(tagGPOIRESULT *result, int32_t *request);
/* Stops a running search (any thread); 0. */
int32_t POI_AbortSearchPOI(void);
/* callback: a void (*)(void) called on the search's thread after each batch
 * rebuilt the result list; 1 for null. */
int32_t POI_SetCallbackFun(void *callback);
/* callback: a void (*)(int32_t beat) called at each progress step of the
 * kernel search; 0. */
int32_t POI_RegisterPOIHeartbeat(void *callback);
/* coord: a tagGCOORD. Searches the POI nearest to it; 0 found (and copied
 * into g_pstPoiSearch->stCurrent), 3 none, 1 for null or a coordinate <= 0. */
int32_t POI_RequestNearestPOI(int32_t *coord);
/* The POI of the last nearest request; 0, 3 when there is none, 1 for null. */
int32_t POI_GetNearestPOI(tagGPOI *poi);

/* ---- Category lists (the category picker) ------------------------------------------ */

/* Units of a category name. */
#define GPOI_CATEGORY_NAME_UNITS 48

/* One node of a category list: the codes a search by this category takes
 * (its own and its sub-categories'), the key of its own sub-category list
 * and its name in the current language. */
typedef struct tagGPOICATEGORY {
    int32_t nCategoryIDNum;      /* number of codes in pnCategoryID */
    int32_t *pnCategoryID;       /* category codes; null when there are none */
    int32_t lSubCategoryKey;     /* key of this node's sub-category list */
    int16_t Reserved;
    GCHAR szName[GPOI_CATEGORY_NAME_UNITS];
} tagGPOICATEGORY;

/* A category list held by the module that built it. */
typedef struct tagGPOICATEGORYLIST {
    int32_t lNumberOfCategory;
    tagGPOICATEGORY *pCategory;
} tagGPOICATEGORYLIST;

/* Result of poi_GetAdareaExtraInfo for an area code not in the area list. */
#define GPOI_ADAREA_UNKNOWN 0x0FFFFFFF

/* The administrative area of a code (the POI kernel, poi_se_detail.h):
 * clears the area record (info, a tagGADAREAINFOEX) and fills its code and
 * its province, city and county names, 31 units each at most, in the
 * kernel's language (language is not read), its telephone area code and
 * centre. A municipality's or special region's county stands in the city
 * name. 0, or GPOI_ADAREA_UNKNOWN for an unknown code, a null record or
 * while the kernel's admin table is not built. */
int32_t poi_GetAdareaExtraInfo(int32_t adcode, int32_t *language, void *info);

GEXTERN_C_END

#endif
