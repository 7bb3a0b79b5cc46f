/*
 * The online description readers: global.dat, dbconfig.dat and the
 * administrative-code tables of the online data root, read by the same
 * readers as the installed data but into their own state, with the online
 * format differences (no region status, no extra administrative-code table,
 * plain section offsets, no fallback of region codes to another region).
 *
 * Opened by the online map-data loader (netdblpub_Init over the online data
 * root) before any online data may exist, and again until it succeeds; closed
 * by the loader's stop. The installed data's readers (dblpub.h, dbglobal.h,
 * dbconfig.h, dbadcode.h) never see this state, nor this one theirs.
 *
 * Each function takes and returns what its installed-data namesake does,
 * unless its comment says otherwise.
 */
#ifndef NAVI_ENGINE_NETDB_H
#define NAVI_ENGINE_NETDB_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbconfig.h"

GEXTERN_C_BEGIN

/* ---- Start and stop ---------------------------------------------------- */

/* Reads root + "overall/global.dat", root + "overall/dbconfig.dat" and the
 * administrative-code tables. 0 on success; on failure the caller retries
 * later (a repeated open releases what an earlier attempt left). While open,
 * another call on the same root returns 0 and one on another root fails. */
int32_t netdblpub_Init(const GCHAR *root);
int32_t netdblpub_Uninit(void);
/* 1 when the online description data is open. */
int32_t netdblpub_IsOpen(void);

int32_t netdbGlobal_Init(const GCHAR *root);
int32_t netdbGlobal_ReadGlobal(const GCHAR *path);
int32_t netdbGlobal_Uninit(void);
int32_t netdbConfig_Init(const GCHAR *path, int32_t regionCount);
int32_t netdbConfig_Uninit(void);
int32_t netdbAdCode_Init(void);

/* ---- Mesh grid --------------------------------------------------------- */

int32_t netdbGlobal_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid);
int32_t netdbGlobal_GetWorldMeshIDNum(int32_t level, const tagGRECT *rect, tagDBMESHRANGE *range);
int32_t netdbGlobal_GetWorldMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t netdbGlobal_GetRegionMeshID(int32_t index, const tagGVAEOBJECTID *worldKey, tagGVAEOBJECTID *areaKey);
/* Writes only the level byte of the world key's first word (the caller
 * clears the key first); a region code without its own entry fails. */
int32_t netdbGlobal_GetWorldMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey);
int32_t netdbGlobal_GetRegionDir(int32_t index, GCHAR *out);
/* Centre of sub-mesh number (1-based, row by row from the north-west) of a
 * rows x cols division of the world mesh. 0 or GD_ERR_FAILED. */
int32_t netdbGlobal_GetMeshIDCenterPoint(const tagGVAEOBJECTID *worldKey, int32_t rows, int32_t cols, int32_t number,
                                         tagGPOINT *point);

int32_t netdblpub_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid);
int32_t netdblpub_GetWorldMeshIDByAreaMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey);
/* Takes the grid level itself (not a map scale); the rectangle is widened by
 * 10,000 on each side and clamped to +-180,000,000 / +-90,000,000. */
int32_t netdblpub_GetWorldMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t netdblpub_RectIsCover(const tagGRECT *a, const tagGRECT *b);
/* As netdbGlobal_GetMeshIDCenterPoint over the world key of the file
 * object's area key. */
int32_t netdblpub_GetMeshIDCenterPoint(const tagDBFILEOBJECT *object, int32_t rows, int32_t cols, int32_t number,
                                       tagGPOINT *point);

/* ---- File objects and paths -------------------------------------------- */

int32_t netdbAdCode_ReadRegionInfo(int32_t regionIndex);
const tagDBMESHRANGE *netdbAdCode_GetAreaLevelInfo(const tagDBFILEOBJECT *object);
/* The count of file objects is the only result (no "complete" output). */
int32_t netdbAdCode_GetFileObjectIDArray(uint32_t type, const tagGVAEOBJECTID *key, int32_t max,
                                         tagDBFILEOBJECT *objects);
int32_t netdbAdCode_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects,
                                      uint32_t type);
/* The city's status byte for the object's file type; 0 when the region,
 * city or data cannot be found. */
int32_t netdbAdCode_GetFileStatus(tagDBFILEOBJECT *object);
int32_t netdbAdCode_GetFileNameByFileObjectID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name);

/* File objects of a world mesh key for a file type, at most max; returns
 * their count. The online loader asks with type 40 and max 1. */
int32_t netdblpub_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, uint32_t type, int32_t max,
                                    tagDBFILEOBJECT *objects);
int32_t netdblpub_GetAreaMeshIDByFileObjectID(const tagDBFILEOBJECT *object, tagGVAEOBJECTID *key);
int32_t netdblpub_GetFileNameByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *path);
/* The cache directory of a mesh under the online root (GMAX_PATH units with
 * the terminator): root + region directory + "bmd/map<level>/<mesh/10000>/<mesh>/"
 * for file types 40 and 15, root + region directory + "3d/<mesh/10000>/<mesh>/"
 * for 55. 0, or 0x0FFFFFFF for other types or a path that does not fit. */
int32_t netdblpub_GetFileDirByFileObjectID(const tagDBFILEOBJECT *object, GCHAR *directory);

const tagDBFILETYPEINFO *netdbConfig_GetFileInfo(uint32_t type);
uint32_t netdbConfig_GetFileDirType(uint32_t type);
uint32_t netdbConfig_GetLanguageFileType(int32_t row, int32_t column);
int32_t netdbConfig_GetFileTotal(void);
uint32_t netdbConfig_GetPoiType(int32_t index, int32_t i, uint32_t *value);
uint32_t netdblpub_GetPoiType(int32_t index, int32_t i, uint32_t *value);

GEXTERN_C_END

#endif
