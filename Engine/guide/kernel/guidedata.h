/*
 * Guidance data access (guidedata_*): the guidance kernel's only path to map
 * data and to the texts held on a guide route. Reads road and signpost names
 * from the 2D map data, resolves packed name indexes in a route's name arena
 * (guidepro.h), composes signpost texts, answers guide-post questions, looks
 * up administrative codes and names, tests whether junction pictures exist
 * and fetches their position data. Uses the data-base layer (dbl_*) through
 * the association handles of guide_types.h, created on first use.
 *
 * Sizes are in bytes or in units (GCHAR) as each declaration says.
 */
#ifndef NAVI_ENGINE_GUIDEDATA_H
#define NAVI_ENGINE_GUIDEDATA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* Name kinds of guidedata_GetRoadName. */
#define GUIDEDATA_ROAD_NAME 1
#define GUIDEDATA_SPECIAL_NAME 2
/* Picture kinds. */
#define GUIDEDATA_PICTURE_JUNCTION 3
#define GUIDEDATA_PICTURE_SIGNBOARD 5
/* Administrative levels. */
#define GUIDEDATA_LEVEL_CITY 3
#define GUIDEDATA_LEVEL_DISTRICT 4

/* Text of a name id into buf (bytes), with the unknown-road and roundabout
 * defaults when asked (1); its length in units. */
int32_t guidedata_GetText(const tagGVAEOBJECTID *nameId, GCHAR *buf, int32_t bytes, int32_t unknownDefault,
                          int32_t roundDefault);
int32_t guidedata_GetRoadName(const tagGUIDEROADEX *e, int32_t kind, GCHAR *buf, int32_t bytes, int32_t unk,
                              int32_t round);
/* Address of the text of a packed index, null when invalid. */
const GCHAR *guidedata_GetRoadNamePt(tagGUIDEROUTE *route, int32_t packed);
const GCHAR *guidedata_GetSpNamePt(tagGUIDEROUTE *route, int32_t packed);
/* Length of the entry's special name in buf (units); 0 when nothing fits. */
int32_t guidedata_GetSingleSpName(const tagGUIDEITEM *entry, GCHAR *buf, int32_t units);
/* Length of the road's first special name (0 none). */
int32_t guidedata_GetRoadSpName(tagGUIDEROUTE *r, int32_t road, GCHAR *buf, int32_t units);
int32_t guidedata_GetRoadSpNameEX(tagGUIDEROUTE *r, int32_t road, GCHAR *buf, int32_t units);
/* Fills the guide-post texts; GUIDE_FAIL for a null entry or a type not enabled. */
int32_t guidedata_GetGuidePostName(tagGUIDEROUTE *r, int32_t type, const tagGUIDEITEM *entry, tagVMGUIDEPOST *post);
/* Service-area value of the road, 0 none. */
int32_t guidedata_GetCurSpSAInfo(const tagGUIDEROADEX *e);
/* Administrative code at the level, -1 none. */
int32_t guidedata_GetCityAdmincode(int32_t x, int32_t y, int32_t z, int32_t level);
/* The area name into the current road name; 0, or GUIDE_FAIL when unknown. */
int32_t guidedata_GetAdmincodeName(int32_t x, int32_t y, int32_t z);
int32_t guidedata_GetCrossPos(int32_t kind, const uint32_t key[3], int32_t unused, int32_t *count, void **out);
/* 0 when a picture exists (variant 1 arrow, 2 plain), else the data layer's code. */
int32_t guidedata_CheckImageBufExist(int32_t kind, const uint32_t key[3], int32_t *variant);
int32_t guidedata_CheckImageAndArrExist(int32_t kind, const uint32_t key[3], const uint32_t key2[3], int32_t *variant);
/* 0 when the road and the road at the entry's next maneuver are both gate
 * or shunt roads, GUIDE_FAIL otherwise. */
int32_t guidedata_IsGateAndShunt(tagGUIDEROUTE *route, const tagGUIDEROADEX *e);
/* 1 when a lane was marked (no caller). */
int32_t guidedata_MarkCurrentLane(uint16_t *lanes, int32_t count, uint32_t marks);

GEXTERN_C_END

#endif
