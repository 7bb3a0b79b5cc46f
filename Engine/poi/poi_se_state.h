/*
 * The POI search kernel's working state: the four records behind
 * g_pstPoiConfig, g_pstPoiParams, g_pstPoiInParams and g_pstPoiOutParams,
 * the parameters callers set (poi_se_SetParam, poi_se_GetParam) and the
 * current search area with its data preload (poi_se_SetSearchAdarea,
 * poi_se_GetSearchAdarea).
 *
 * The records and every buffer they point to are carved once from the
 * kernel's arena when the POI module starts (poi_kernel.h); nothing in the
 * search allocates afterwards. The search kinds keep their per-search state
 * in these records and read the POI data library through the data layer's
 * forwarders (dbl_poil_*), one request record (tagPOILREQUEST) per read.
 *
 * Single-threaded: the kernel runs on the POI worker. Only the run state
 * (parameter 1) is written from another thread to stop a running search; it
 * is a plain word the searches read between units of work.
 */
#ifndef NAVI_ENGINE_POI_SE_STATE_H
#define NAVI_ENGINE_POI_SE_STATE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_category.h"
#include "Engine/poi/poi_services.h"
#include "Engine/poi/poi_util.h"
#include "Engine/poi/poil_db_shared.h"

GEXTERN_C_BEGIN

/* Status of the kernel's state functions. */
#define POI_SE_OK 0
#define POI_SE_FAILURE 0x0FFFFFFF

/* Parameter ids and values. */
#define POI_PARAM_RUN 1        /* run state: 1 running, 2 stop requested */
#define POI_PARAM_REGION 3     /* region flag: 1 list 710000/810000/820000, 2 hide them */
#define POI_PARAM_LANGUAGE 4   /* 0 simplified Chinese, 1 English, 2 traditional Chinese */
#define POI_PARAM_LIMIT 5      /* result limit, 0..200 */
#define POI_RUN_GOING 1
#define POI_RUN_STOP 2
#define POI_LANG_SIMPLIFIED 0
#define POI_LANG_ENGLISH 1
#define POI_LANG_TRADITIONAL 2
#define POI_REGION_SHOWN 1
#define POI_REGION_HIDDEN 2

/* Capacities of the fixed buffers. */
#define POI_MAX_RESULTS 200       /* result records a search delivers */
#define POI_MAX_CANDIDATES 1024   /* candidate table */
#define POI_MAX_INDEXES 512       /* index list handed to a record read */
#define POI_PREDICT_MARKS 500000  /* prediction marks, one per record */
#define POI_MAX_CATMAP 1024       /* category code map entries */
#define POI_CLASS_FLAGS 24        /* top-level category classes */
#define POI_MAX_ADAREAS 3780      /* admin-area list */
#define POI_MAX_ADSEARCH 512      /* admin search list */
#define POI_MAX_CATEGORIES 1024   /* category list */
#define POI_MAX_NEXTCHARS 60000   /* next-character set */
#define POI_DIFF_RELATIONS 201    /* incremental-POI relation table */
#define POI_KEYWORD_UNITS 64      /* a keyword holds at most 63 units and its terminator */

/* The configuration record (g_pstPoiConfig). */
typedef struct tagPOICONFIG {
    int32_t lLanguage;      /* parameter 4 */
    int32_t lRunState;      /* parameter 1 */
    int32_t lReserved;
    int32_t lRegionFlag;    /* parameter 3 */
    int32_t lResultLimit;   /* parameter 5 */
} tagPOICONFIG;

/* One entry of the category code map: the category code stored with the POI
 * records, the category it stands for, and that category's positions in the
 * category tree (-1 where a level does not apply or the category is not in
 * the tree). */
typedef struct tagPOICATMAP {
    int32_t lOriCode;
    int32_t lCategory;
    int8_t cTop;
    int8_t cSecond;
    int8_t cThird;
    int8_t cReserved;
} tagPOICATMAP;

/* One entry of the incremental-POI relation table (16 bytes). */
typedef struct tagPOIDIFFRELATION {
    int32_t alValue[4];
} tagPOIDIFFRELATION;

/* An entry of the next-character set and of the next-word table. */
typedef tagVMNEXTCHAR tagPOINEXTCHAR;
typedef tagVMNEXTWORD tagPOINEXTWORD;

/* The parameters record (g_pstPoiParams). The buffers marked "search
 * kinds'" are reserved here; the searches that use them fix their layout. */
typedef struct tagPOIPARAMS {
    int32_t lReady;            /* > 0 once the full start has finished */
    int32_t lIndexForm;        /* non-zero: the data uses the current index form */
    int32_t lBaseReady;        /* 1 after either start */
    int32_t lListsReady;       /* 1 while the admin-area and category lists are valid */
    int32_t lMapCount;         /* entries of pstMap */
    tagPOICATMAP *pstMap;      /* category code map, POI_MAX_CATMAP entries */
    int32_t lAreaCode;         /* current search area (0 none) */
    int32_t lProvIndex;        /* its province's position in the library's admin tree */
    int32_t lCityIndex;        /* its city's position under that province, -1 none */
    int32_t lCountyNo;         /* 1-based county position under the city, 0 for a city */
    int32_t lLoadedSubKind;    /* sub-kind whose search data is loaded, -1 none */
    uint8_t *pucClassFlags;    /* POI_CLASS_FLAGS: 1 = the class is wanted */
    uint8_t *pucMapFlags;      /* POI_MAX_CATMAP: 1 = the map entry's code is wanted */
    tagPOICANDIDATE *pstCandidates; /* POI_MAX_CANDIDATES */
    int32_t *plIndexList;      /* POI_MAX_INDEXES record indexes */
    uint8_t *pucPredictMarks;  /* POI_PREDICT_MARKS */
    int32_t lSecondPass;       /* 0 none, 1 requested, 2 running */
    int32_t lRemovedCount;     /* second-pass merge counters */
    int32_t lIdCount;
    uint8_t *pucIndexBuffer;   /* search kinds' buffer (12,288 bytes) */
    tagPOIDIFFRELATION *pstDiffRelation; /* POI_DIFF_RELATIONS */
    uint8_t *pucIndexData;     /* search kinds' buffer (600,000 bytes) */
    tagPOILREQUEST stRequest;  /* the request of the last library read */
} tagPOIPARAMS;

/* The input parameters record (g_pstPoiInParams): the keyword analysis of
 * the condition check and the input prediction's state. */
typedef struct tagPOIINPARAMS {
    int32_t lPredAdCode;
    int32_t lPredReserved;
    int32_t lPredSubKind;
    int32_t lPredKeyLength;
    int32_t lTrailingSpace;    /* 1 when the running search's keyword ends with a space */
    GCHAR szPredKeyword[POI_KEYWORD_UNITS];
    int32_t lAreaPrefix;       /* 1: the keyword named an area, searched inside it */
    int32_t lNamedAdCode;      /* code of the area the keyword names */
    GCHAR szAreaText[POI_KEYWORD_UNITS];
    tagPOILSYNONYM stSynonym;  /* the synonym group found in the keyword */
    int32_t lSynonymEntry;     /* the found entry's index within the group */
    int32_t lRecogCategory;
    int32_t lPreferCategory;
    GCHAR awDirection[2];      /* direction character and a terminator */
    int32_t lLast;
} tagPOIINPARAMS;

/* The output parameters record (g_pstPoiOutParams). */
typedef struct tagPOIOUTPARAMS {
    int32_t lResultCount;
    tagVMPOIRESULT *pstResults;     /* POI_MAX_RESULTS */
    int32_t lNextMatchCount;
    int32_t lNextCount;
    tagPOINEXTCHAR *pstNextChars;   /* POI_MAX_NEXTCHARS */
    uint8_t *pucIndexBufferA;       /* search kinds' buffer (60,000 bytes) */
    uint8_t *pucIndexBufferB;       /* search kinds' buffer (8,000 bytes) */
    int32_t lAdminMode;             /* mode the admin-area list was built in */
    int32_t lProvCount;
    int32_t lCityCount;
    int32_t lCountyCount;
    tagVMADAREA *pstAdareas;        /* POI_MAX_ADAREAS */
    int32_t lWord;
    tagVMADAREA *pstAdSearch;       /* POI_MAX_ADSEARCH */
    int32_t lCatTopCount;
    tagVMCATEGORY *pstCategories;   /* POI_MAX_CATEGORIES */
    uint8_t *pucWorkA;              /* search kinds' buffer (7,680 bytes) */
    uint8_t *pucWorkB;              /* search kinds' buffer (14,976 bytes) */
} tagPOIOUTPARAMS;

extern tagPOICONFIG *g_pstPoiConfig;
extern tagPOIPARAMS *g_pstPoiParams;
extern tagPOIINPARAMS *g_pstPoiInParams;
extern tagPOIOUTPARAMS *g_pstPoiOutParams;

/* Sets a parameter: id 1 run state (1 or 2); id 3 region flag (1 or 2,
 * rebuilds the admin-area list in its stored mode and answers the rebuild's
 * result); id 4 language (0..2: the data library switches first and a
 * refusal keeps the old language; the lists are rebuilt and the incremental
 * POI data follows); id 5 result limit (cut to 200, 0 for values <= 0).
 * POI_SE_OK, or POI_SE_FAILURE for other ids and values or while the
 * configuration record is missing. */
int32_t poi_se_SetParam(int32_t id, int32_t value);

/* id 1 run state, 3 region flag, 4 language, other ids 0; 0 while the state
 * is missing or not started. */
int32_t poi_se_GetParam(int32_t id);

/* Makes the condition's admin code the current search area and, with load
 * 1, reads the search data of the condition's sub-kind (once per area and
 * sub-kind). A province code leaves the current area as it is. POI_SE_OK, or
 * POI_SE_FAILURE (not started, unknown code, a failed read). */
int32_t poi_se_SetSearchAdarea(const tagVMSEARCHCONDITION *condition, int32_t load);

/* The current area code (a special city code as its regular code), -1 while
 * the state is missing or not started. */
int32_t poi_se_GetSearchAdarea(void);

/* Reads one block of search data of an area (type, data id, admin code;
 * mesh: the mesh id in the area, 0 for the whole area; group: a POI group,
 * 0 for all) through the data layer: *data and *bytes, 1 when it is there
 * and not empty, else 0. The block stays the library's and lasts until its
 * next read of that kind. */
int32_t poi_se_ReadData(int32_t type, int32_t id, int32_t code, int32_t mesh, int32_t group, const void **data,
                        int32_t *bytes);

/* 1 when a stop of the running search was asked for (run state 2) or the
 * kernel is not started, else 0. The searches ask between units of work;
 * another thread may set the run state meanwhile, so it is read and written
 * atomically. */
int32_t poi_se_Stopped(void);

/* 1 when the state exists and the full start has finished, else 0. */
int32_t poi_se_IsReady(void);

GEXTERN_C_END

#endif
