/*
 * Entry points of the data loaders that the data-base layer starts, stops and
 * calls. The loaders themselves belong to later issues (2D map,
 * pictures, guidance, 3D, online map data) and to other subsystems (POI,
 * route network, safety cameras, travel guide, traffic locations); until a
 * loader is built, tests link its recording fake (tests/fakes/fake_data.cpp).
 *
 * Every Init takes the data-base layer's load record; roul_Init takes none.
 * The route data library (Engine/route/roul.h) is real: the data-base layer
 * links it and hands it its entry points (roul_SetDataLayer).
 */
#ifndef NAVI_ENGINE_DBL_LOADERS_H
#define NAVI_ENGINE_DBL_LOADERS_H

#include "Engine/data/dbl_types.h"
#include "Engine/poi/poil.h"
#include "Engine/route/roul.h"

GEXTERN_C_BEGIN

int32_t m2dl_Init(const tagDBLOADINFO *load);
int32_t m2dl_Uninit(void);
int32_t imgl_Init(const tagDBLOADINFO *load);
int32_t imgl_Uninit(void);
int32_t gdl_Init(const tagDBLOADINFO *load);
int32_t gdl_Uninit(void);
int32_t diffpoil_Init(const tagDBLOADINFO *load);
int32_t diffpoil_Uninit(void);
int32_t m3dl_Init(const tagDBLOADINFO *load);
int32_t m3dl_UnInit(void);
int32_t safel_Init(const tagDBLOADINFO *load);
int32_t safel_Uninit(void);
int32_t tourl_Init(const tagDBLOADINFO *load);
int32_t tourl_Uninit(void);
int32_t trafl_Init(const tagDBLOADINFO *load);
int32_t trafl_UnInit(void);
int32_t mccl_Init(const tagDBLOADINFO *load);
int32_t mccl_Uninit(void);
int32_t net_m2dl_Init(const tagDBLOADINFO *load);
int32_t net_m2dl_Uninit(void);

/* The POI data library (poil_Init, poil_InitBase, their stops, the level of
 * an admin code, the POI data version of an area): Engine/poi/poil.h. */

/* Handles the layer keeps. */
void *m2dl_CreateAssociationID(void);
int32_t m2dl_ReleaseAssociationID(void *handle);
/* Closes the handle's files of a city and forgets the decoded area-line
 * meshes the module keeps. */
int32_t m2dl_IsCloseFile(void *handle, const tagGADMINCODE *adcode);
/* The area-line query (m2dl_GetMapAreaLine) keeps the meshes it decodes for
 * every handle (up to 32 MiB, the least recently used going first), so that
 * a new handle (positioning started again) does not decode them again. This
 * forgets them: the layer calls it when a city's files are replaced;
 * m2dl_Init and m2dl_Uninit forget them too. */
void m2dl_ForgetAreaMeshes(void);

/* Loader functions reached through the kernel facade's dbl_ forwarders. */
int32_t imgl_GetCurrentImagePix(int32_t kind, uint32_t *size);
int32_t m2dl_GetWorldMeshIDByAreaMeshID(const void *areaKey, void *worldKey);

GEXTERN_C_END

#endif
