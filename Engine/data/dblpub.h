/*
 * Map database files, directories and the open-file cache.
 *
 * dblpub_ is the public face of the description layer: it opens and closes
 * it, builds the paths of file objects, keeps the per-handle open-file caches
 * and open-file records, finds the data offset of a mesh (with sub-files),
 * and answers the availability of administrative areas. Thin forwarders to
 * global.dat, dbconfig.dat and the administrative-code tables follow.
 *
 * A sub-file name read from a data file is opened only when it names a
 * file inside the file's directory (no separators, no "..").
 */
#ifndef NAVI_ENGINE_DBLPUB_H
#define NAVI_ENGINE_DBLPUB_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/dblpub_value.h"

GEXTERN_C_BEGIN

/* Largest mesh offset record and sub-file name record. */
#define DB_OFFSET_RECORD_MAX 260
#define DB_NAME_RECORD_MAX 259

int32_t dblpub_Init(const GCHAR *path);
int32_t dblpub_Uninit(void);
int32_t dblpub_SetNetSupport(int32_t flag);
int32_t dblpub_IsNetSupport(void);
uint32_t dblpub_GetFileEncode(uint32_t type);
int32_t dblpub_GetFileObjectByAdCode(const tagGADMINCODE *adcode, tagDBFILEOBJECT *object);
int32_t dblpub_GetFileObjectIDByAreaMeshID(uint32_t type, const tagGVAEOBJECTID *key, tagDBFILEOBJECT *object);
int32_t dblpub_GetAreaMeshIDByFileObjectID(const tagDBFILEOBJECT *object, tagGVAEOBJECTID *key);
int32_t dblpub_GetFileDirByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name);
int32_t dblpub_GetFileNameByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *path);
int32_t dblpub_GetDir(tagDBFILEOBJECT *object, GCHAR *dir);
int32_t dblpub_GetDirByAdCode(const tagGADMINCODE *adcode, GCHAR *dir);
int32_t dblpub_GetRegionDir(uint32_t regionCode, GCHAR *dir);
int32_t dblpub_GetFileName(uint32_t regionCode, int32_t areaIndex, uint32_t type, GCHAR *dir, GCHAR *name);
int32_t dblpub_IsChangeDir(const tagDBFILEOBJECT *a, const tagDBFILEOBJECT *b);

tagDBFILERANK *dblpub_CreateFileRank(uint32_t type);
int32_t dblpub_DestroyFileRank(tagDBFILERANK *rank);
int32_t dblpub_ClearFileRank(tagDBFILERANK *rank);
int32_t dblpub_GetFileRank(tagDBFILERANK *rank, const tagDBFILEOBJECT *object, int32_t *state);
int32_t dblpub_GetCloseFileRank(tagDBFILERANK *rank, const tagGADMINCODE *adcode);

int32_t dblpub_CreateFileInfo(tagDBFILEINFO *info, const tagDBFILEOBJECT *object);
int32_t dblpub_DestroyFileInfo(tagDBFILEINFO *info);
int32_t dblpub_GetMeshDataOffSet(tagDBFILEINFO *info, int32_t index);

int32_t dblpub_GetAdareaDataStatus(const tagGADMINCODE *adcode);
int32_t dblpub_SetAdareaDataStatus(const tagGADMINCODE *adcode, int32_t status);

/* Thin forwarders. */
int32_t dblpub_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid);
int32_t dblpub_GetAreaLayerMapID(int32_t level, const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out);
int32_t dblpub_GetTopLayMapNo(const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out);
int32_t dblpub_GetWorldMeshIDByAreaMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey);
int32_t dblpub_GetWorldMeshIIDArray(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t dblpub_GetWorldSubMeshIIDArray(int32_t scale, const tagGRECT *rect, int32_t rows, int32_t cols, int32_t max,
                                       tagGVAEOBJECTID *keys);
uint32_t dblpub_GetSoundID(int32_t index);
uint32_t dblpub_GetPoiType(int32_t index, int32_t i, uint32_t *value);
uint32_t dblpub_GetRoadWidth(int32_t index, int32_t i);
uint32_t dblpub_GetLanguageFileType(int32_t row, int32_t column);
int32_t dblpub_GetLanguageList(uint32_t regionCode, const uint32_t **list);
uint32_t dblpub_Get3DObjID(uint32_t regionCode, int32_t landmark);
uint32_t dblpub_GetPoiGateSize(uint32_t regionCode);
int32_t dblpub_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects, uint32_t type,
                                 int32_t *complete);
void *dblpub_CreateAdCodeHandle(void);
int32_t dblpub_GetAdmincodes(void *handle, const tagGPOINT *point, void *request);
int32_t dblpub_ReleaseAdCodeHandle(void *handle);
int32_t dblpub_IsCloseAdCodeFile(void *handle, const tagGADMINCODE *adcode);
int32_t dblpub_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out);
int32_t dblpub_GetCityAdCodeList(uint32_t regionCode, const uint32_t **list);
int32_t dblpub_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *worldKey, int32_t max, tagGADMINCODE *codes);

GEXTERN_C_END

#endif
