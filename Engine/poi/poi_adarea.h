/*
 * Administrative areas for the application (POIADA_*): the area lists of the
 * city picker, the current search area, the admin codes at a point or of a
 * telephone area code, the details of an area and its data directory.
 *
 * A middle-layer module, called through the middle facade (VMMID_*) on the
 * caller's thread. It reads the POI kernel's area tree (MEK_POI_*) and the
 * data layer's area status and codes (MEK_DAT_*). Lists it returns stay owned
 * by the module and valid until the same service is called again or the
 * module is destroyed.
 */
#ifndef NAVI_ENGINE_POI_ADAREA_H
#define NAVI_ENGINE_POI_ADAREA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Results of the middle POI modules (poi_services.h), and the data layer's
 * failure. */
#define POIADA_OK GPOI_OK
#define POIADA_BAD_ARGUMENT GPOI_ERR_ARGUMENT
#define POIADA_NO_MEMORY GPOI_ERR_MEMORY
#define POIADA_NOT_FOUND GPOI_ERR_NOTFOUND
#define POIADA_NO_CURRENT_AREA GPOI_ERR_NOAREA
#define POIADA_DATA_FAILED (-1)

/* China's country code in a tagGADMINCODE. */
#define POIADA_COUNTRY_CHINA 156

/* Units of an area's name and romanised name. */
#define GADAREA_NAME_UNITS 32

/* One area of a list: code, name, romanised name (pinyin initials or Latin
 * letters) and, in the list of areas with data, the sub-areas that have data. */
typedef struct tagGADAREA {
    int32_t lAdminCode;
    GCHAR szAdminName[GADAREA_NAME_UNITS];
    GCHAR szAdminSpell[GADAREA_NAME_UNITS];
    int32_t lNumberOfSubAdarea;
    int32_t lReserved;                 /* always 0 */
    struct tagGADAREA *pSubAdarea;     /* null for a leaf */
} tagGADAREA;

typedef struct tagGADAREALIST {
    int32_t lNumberOfAdarea;
    tagGADAREA *pAdarea;
} tagGADAREALIST;

/* The data directory of an area. */
typedef struct tagGDATADIRINFO {
    GCHAR szDirName[GMAX_PATH];
} tagGDATADIRINFO;

/* One area of the POI kernel's area tree (MEK_POI_GetAdareaList). */
typedef struct tagVMADAREA {
    int32_t lDataFlag;
    int32_t lAdminCode;
    GCHAR szName[32];
    GCHAR szSpell[32];                 /* pinyin initials of the name */
    int32_t lNumberOfSubAdarea;
    struct tagVMADAREA *pSubAdarea;    /* first area of the sub-list */
} tagVMADAREA;

/* The admin-code request of POIADA_GetAdminCode: mode 0 asks for the city of
 * the telephone area code in x; mode 1 for the codes at (x, y) at the level
 * lQuery (either coordinate -1: the main map view's centre, written back). */
#define POIADA_BY_TELEPHONE 0
#define POIADA_BY_POINT 1
typedef struct tagGADMINCODEREQUEST {
    int32_t lMode;
    int32_t lQuery;
    int32_t x;
    int32_t y;
} tagGADMINCODEREQUEST;

/* Areas found by their name: lCount entries of code and name, in one block
 * with the record (pstArea points just behind it). */
#define GADAREA_FOUND_NAME_UNITS 32
typedef struct tagGADAREANAME {
    int32_t lAdminCode;
    GCHAR szName[GADAREA_FOUND_NAME_UNITS];
} tagGADAREANAME;
typedef struct tagGADAREANAMES {
    int32_t lCount;
    tagGADAREANAME *pstArea;
} tagGADAREANAMES;

/* Zeroes the module's state; no current area. Returns 1. */
int32_t POIADA_Create(void);
/* Releases both lists; the current area is kept. */
void POIADA_Destroy(void);
void POIADA_ReleaseAdareaList(void);
void POIADA_ReleaseAdWithDataList(void);

/* The sub-areas of parent (country 156, code 0: the provinces). With all 0
 * only the areas that have data, or have a direct sub-area with data, are
 * listed. The list is cached by parent, language, area-list mode and all.
 * 0; 1 null argument; 3 the kernel lists none; 2 out of memory (empty list). */
int32_t POIADA_GetAdareaList(int32_t all, const tagGADMINCODE *parent, tagGADAREALIST **list);
/* The sub-areas of parent that have data, each with the sub-areas that have
 * data when it has none of its own. 0; 1 null argument; 3 none; 2 out of memory. */
int32_t POIADA_GetAdareaWithDataList(const tagGADMINCODE *parent, tagGADAREALIST **list);
/* *hasData = 1 when the area's map data is usable (mapPath null: the
 * configured map path), else 0. 0, or 1 for a null code or output. */
int32_t POIADA_GetAdareaDataStatus(const GCHAR *mapPath, const tagGADMINCODE *code, int32_t *hasData);
/* Sets the current search area, the kernel's too. Returns 0. */
int32_t POIADA_SetCurAdarea(int32_t code);
/* The current search area's code as set, -1 when none is set. */
int32_t POIADA_CurAdareaCode(void);
/* The details of the current area (or, without one, of the kernel's search
 * area). 0; 1 null; 13 no area; else as POIADA_GetAdareaInfoEx. */
int32_t POIADA_GetCurAdarea(tagGADAREAINFOEX *info);
/* The details of an area in the map's language. Code 0, the whole country,
 * writes only the code and the country's name ("Country" as the city name in
 * English, "全國" / "全国" as the province name in Chinese). 0; 1 null or a
 * negative code; 3 unknown to the kernel. bHasData is always set. */
int32_t POIADA_GetAdareaInfoEx(const tagGADMINCODE *code, tagGADAREAINFOEX *info);
/* As POIADA_GetAdareaInfoEx in simplified Chinese, without the country case;
 * the output is zeroed first. */
int32_t POIADA_GetAdareaInfoExChn(const tagGADMINCODE *code, tagGADAREAINFOEX *info);
/* Admin codes for request (tagGADMINCODEREQUEST): *count codes at *codes,
 * which stay owned by the module or the data layer. 1 for a null request or
 * count (count 0); 3 none found (count 0, or 1 with code 0 by telephone);
 * by point before the engine has finished starting: 3 with count 0; another
 * mode: 0 with count 0. Without codes *codes points at a zero code. By point
 * the result is otherwise that of reading the map centre when the request
 * asked for it (x or y -1), else 0. */
int32_t POIADA_GetAdminCode(tagGADMINCODEREQUEST *request, int32_t *count, const tagGADMINCODE **codes);
/* The code of an area at a level: 0, 1 null, -1 data-layer failure. */
int32_t POIADA_GetSpecLevelAdCode(const tagGADMINCODE *code, int32_t level, tagGADMINCODE *levelCode);
/* The data directory of an area: 0, 1 null, -1 data-layer failure. */
int32_t POIADA_GetAdareaDirList(const GCHAR *mapPath, const tagGADMINCODE *code, int32_t kind, tagGDATADIRINFO *dir);
/* The kernel's search of areas by name (the condition's search type and
 * keyword, 63 units): 0 with *areas set, the block held until the next call
 * or the module's end; 1 a null argument; 2 out of memory; 3 no area found. */
int32_t POIADA_SearchAdareaInfo(const struct tagGSEARCHCONDITION *condition, tagGADAREANAMES **areas);


GEXTERN_C_END

#endif
