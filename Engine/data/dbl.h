/*
 * Data-base layer entry and loader facade.
 *
 * dbl_ is the engine modules' single entry into the map database: it starts
 * and stops the configured loaders, opens the description layer, answers
 * versions, descriptions, administrative codes, area directories,
 * completeness and availability, and handles city updates. The signatures of
 * the functions the kernel facade reaches are those of
 * Engine/frame/kernel/mek_forward.tbl.
 *
 * dbl_Init reads the four loader parameters where the start-up path
 * block holds them (tagGINITPATHS.alLoaderParam) and takes the online data
 * root from its network path.
 */
#ifndef NAVI_ENGINE_DBL_H
#define NAVI_ENGINE_DBL_H

#include "Engine/data/dbinfo.h"
#include "Engine/data/dbl_services.h"
#include "Engine/data/dbl_types.h"
#include "Engine/frame/kernel/mek.h"

GEXTERN_C_BEGIN

/* Loader bits of dbl_Init / dbl_Uninit. */
#define DBL_BIT_MAP 0x1u
#define DBL_BIT_POI 0x2u
#define DBL_BIT_ROUTE 0x4u
#define DBL_BIT_GUIDE 0x8u
#define DBL_BIT_SAFETY 0x20u
#define DBL_BIT_TRAFFIC 0x80u
#define DBL_BIT_3D 0x400u
#define DBL_BIT_DIFFPOI 0x800u
#define DBL_BIT_TOUR 0x1000u
#define DBL_BIT_MCC 0x2000u
#define DBL_BIT_ONLINE 0x10000u

/* dbl_Init's result when the description layer cannot be opened. */
#define DBL_ERR_NO_DATA 3
/* Codes kept of the last point lookup. */
#define DBL_MAX_ADCODES 20

int32_t dbl_Init(uint32_t flags, const tagGINITPATHS *paths);
int32_t dbl_Uninit(uint32_t flags);
int32_t dbl_BaseInit(const GCHAR *path);
int32_t dbl_BaseUninit(void);
/* The layer's load record (empty path: the layer is not open). */
const tagDBLOADINFO *dbl_GetLoadInfo(void);

int32_t dbl_GetDescription(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, void *description);
int32_t dbl_GetDataVersion(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, void *version);
int32_t dbl_GetDataVersionByAdCode(const GCHAR *path, const tagGADMINCODE *adcode, int32_t kind, void *version);
int32_t dbl_CheckAdareaData(const GCHAR *path, const tagGADMINCODE *adcode);
int32_t dbl_GetAdareaDataStatus(const GCHAR *path, const tagGADMINCODE *adcode);
int32_t dbl_SetAdareaDataStatus(const tagGADMINCODE *adcode, int32_t flag);
int32_t dbl_GetAdareaDirList(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, GCHAR *dir);
int32_t dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request);
void *dbl_CreateAdCodeHandle(void);
int32_t dbl_ReleaseAdCodeHandle(void *handle);
int32_t dbl_IsCloseAdCodeFile(void *handle, const tagGADMINCODE *adcode);
int32_t dbl_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out);
int32_t dbl_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *key, int32_t max, tagGADMINCODE *codes);
int32_t dbl_GetSupportedLanguages(int32_t regionCode, void **list);
int32_t dbl_GetDetailAdmincode(void *handle, const tagGPOINT *point, tagGADMINCODE *code);
int32_t dbl_GetGenaralAdmincode(void *handle, const tagGPOINT *point, const tagGADMINCODE **list);
int32_t dbl_GetADCodeByCenterPoint(const tagGPOINT *centre, int32_t distance, int32_t max, tagGADMINCODE *codes);
int32_t dbl_GetCountryAreaCode(void);
int32_t dbl_SetCurPos(int32_t x, int32_t y);
int32_t dbl_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind);
int32_t dbl_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind);
int32_t dbl_DeleteCityDB(const tagGADMINCODE *city, int32_t kind);
/* Not yet served: the 2D map loader (next issue) reads roads; failure. */
int32_t dbl_GetRoadAttr(const void *objectId, int32_t direction, void *attr);
int32_t dbl_GetLinksByPOI(const void *poi, void **links);

/* Forwarders to loaders that the kernel facade reaches. */
int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size);
int32_t dbl_roul_GetRouDataTotalSize(void *request);
int32_t dbl_roul_LoadDataToBuffer(void *request, void *buffer);
int32_t dbl_m2dl_GetWorldMeshIDByAreaMeshID(const void *areaKey, void *worldKey);

GEXTERN_C_END

#endif
