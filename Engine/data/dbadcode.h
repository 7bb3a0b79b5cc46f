/*
 * Administrative-code tables.
 *
 * The region administrative-code file (type 5, one per region) lists the
 * region's city directories, its administrative areas with the city of each
 * and, for each mesh of the grid, the group of areas that share it. The
 * dbAdCode_ functions answer which file object holds a mesh for a file type,
 * which areas and codes a mesh belongs to, the availability of city and
 * region files, and the directories of cities.
 *
 * The installed data and the online data each have their own instance
 * (dbglobal.h). The online region file has 11 header words and plain level
 * section offsets; the online file status is the city's byte of the file type
 * alone.
 *
 * Safe forms: every count, offset and number read from the file is
 * checked (city numbers within the city table, area numbers within the area
 * table, tables and sections inside the file); a file that fails a check is
 * refused, and the region then answers nothing.
 */
#ifndef NAVI_ENGINE_DBADCODE_H
#define NAVI_ENGINE_DBADCODE_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_ADCODE_LEVELS 4        /* levels whose city coverage is computed */
#define DB_ADCODE_POINT_LEVEL 4   /* level of point lookups */
#define DB_ADCODE_CAPACITY 255    /* capacity of the per-handle lists */

/* A city record of a region. */
typedef struct tagDBADCODECITY {
    int32_t lStatus;
    int32_t lIndex;
    tagGRECT stRect;
    tagDBMESHRANGE astCover[DB_ADCODE_LEVELS];
    GCHAR szName[GMAX_PATH];
    uint8_t *pucTypeStatus;   /* one byte per file type */
} tagDBADCODECITY;

int32_t dbAdCode_Init(void);
int32_t dbAdCode_Uninit(void);
/* 1 when the region record of a region index can be had (read on first use). */
int32_t dbAdCode_HasRegion(int32_t index);
const tagDBADCODECITY *dbAdCode_GetDirInfo(int32_t index, int32_t city);
int32_t dbAdCode_GetSubDir(int32_t index, int32_t city, GCHAR *dir);
int32_t dbAdCode_GetDirByCityIdx(int32_t index, int32_t area, GCHAR *dir);
int32_t dbAdCode_GetFileNameByFileObjectID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name);
int32_t dbAdCode_GetFileObjectByAdCode(const tagGADMINCODE *adcode, tagDBFILEOBJECT *object);
int32_t dbAdCode_GetSubDirIdxByAdCode(int32_t index, uint32_t code);
int32_t dbAdCode_GetAreaFileObjectID(uint32_t type, const tagGVAEOBJECTID *key, tagDBFILEOBJECT *object);
int32_t dbAdCode_GetFileObjectIDArray(uint32_t type, const tagGVAEOBJECTID *key, int32_t max,
                                      tagDBFILEOBJECT *objects, int32_t *complete);
int32_t dbAdCode_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects,
                                   uint32_t type, int32_t *complete);
const tagDBMESHRANGE *dbAdCode_GetAreaLevelInfo(const tagDBFILEOBJECT *object);
/* 0-based group of an area mesh from the in-memory level section; -1 none. */
int32_t dbAdCode_GetMeshCityGroupIdx(int32_t index, int32_t level, uint32_t id);
int32_t dbAdCode_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *worldKey, int32_t max, tagGADMINCODE *codes);
int32_t dbAdCode_GetMeshADCodeArray(const tagGVAEOBJECTID *areaKey, int32_t max, tagGADMINCODE *codes);
int32_t dbAdCode_GetCityAdCodeList(uint32_t regionCode, const uint32_t **list);
int32_t dbAdCode_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out);
/* The municipality rule: 110100, 120100, 310100, 500100, 710100, 810100 and
 * 820100 become their province codes; other codes stay. */
int32_t dbAdCode_MunicipalityRule(int32_t code);
int32_t dbAdCode_GetFileStatus(tagDBFILEOBJECT *object);
int32_t dbAdCode_SetFileStatus(const tagDBFILEOBJECT *object, int32_t status);
int32_t dbAdCode_GetPtInSubMeshMeshId(const tagGRECT *rect, const tagGPOINT *point, int32_t rows, int32_t cols);

GEXTERN_C_END

#ifdef __cplusplus
#include <cstdint>
namespace navi::dbl {
// True when dbAdCode_Init has built the tables (of the selected instance).
bool adCodeLoaded();
// What the point lookup reads of a region record.
struct RegionGroups {
    uint32_t cities = 0;     // C
    uint32_t areas = 0;      // A
    uint32_t groups = 0;     // P
    uint32_t levels = 0;     // K
    uint32_t width = 0;      // group number width code (0-3)
    uint32_t recordSize = 0; // bits 3-7 of the flags
};
bool regionGroups(int32_t index, RegionGroups &out);
// Level section descriptor k (1-based): entry count and stored offset.
bool regionSection(int32_t index, int32_t level, uint32_t &count, uint32_t &storedOffset);
// Members (1-based area numbers) of a 0-based group.
bool groupMembers(int32_t index, int32_t group, const uint32_t **members, uint32_t *count);
// Area code of a 1-based area number; 0 when none.
uint32_t areaCode(int32_t index, uint32_t area);
}  // namespace navi::dbl
#endif

#endif
