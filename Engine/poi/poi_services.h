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

/* The administrative area of a code: clears the area record (info, a
 * tagGADAREAINFOEX) and fills its code and its province, city and county
 * names, 31 units each at most, in the language *language asks (0 Chinese,
 * 1 English; null: Chinese). The city name is empty for the province-level
 * municipalities. 0, or GPOI_ADAREA_UNKNOWN for an unknown code. */
int32_t poi_GetAdareaExtraInfo(int32_t adcode, int32_t *language, void *info);

GEXTERN_C_END

#endif
