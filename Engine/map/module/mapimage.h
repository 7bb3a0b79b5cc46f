/*
 * POI icon information of the map module (image_*): the display degree of a
 * POI type (the priority of its label), the icon a type shows, the large type
 * that selects font sizes and placement rules, and the picture requests of
 * the map view passed through to the map data's pictures (dbl_imgl_*).
 *
 * The degree array, the cached icon counts and the chosen icon sizes live in
 * the map module's parameter block (map.h). Called by the point builders
 * (map2d_point.h), the road queries (mapinfo.h) and, through the map
 * module's forwarders (map_GetImage, map_GetImageRect, map_SetImagePix,
 * map_GetImagePixs), the map view.
 *
 * The degree table: the rows the system's table is known by, exactly; rows
 * given as a range of types ("10100 to 10300 (14 types)") give the degree to
 * every type of the range, since the codes inside it are not known; every
 * other type has degree 0.
 *
 * Results: 0 done, GMAP_FAIL (0x0FFFFFFF) failure, unless a value.
 */
#ifndef NAVI_ENGINE_MAP_MAPIMAGE_H
#define NAVI_ENGINE_MAP_MAPIMAGE_H

#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

/* POI types that carry a degree, and the size of the degree array. */
#define GMAP_POI_TYPE_FIRST 10000
#define GMAP_POI_TYPE_LAST 200999
#define GMAP_POI_TYPES 201000
/* Degree array entry: degree in bits 10-15, icon index in bits 0-9. */
#define GMAP_DEGREE_SHIFT 10
#define GMAP_ICON_MASK 0x3FF
/* Priority of a type outside the degree range. */
#define GMAP_PRIORITY_OUTSIDE 7
/* Picture kinds; the icon kinds 0 and 1 (kind 1: POI icons). */
#define GMAP_PICTURE_KINDS 7
#define GMAP_ICON_KINDS 2
#define GMAP_ICON_POI 1
/* Data selector of the icon size lists (upper 16 bits of the image file selector). */
#define GMAP_ICON_REGION 156

/* An icon size (map_SetImagePix). */
typedef struct tagGMAPICONSIZE {
    uint16_t usWidth;
    uint16_t usHeight;
} tagGMAPICONSIZE;

int32_t image_Init(void);
int32_t image_SetDefaultPriority(void);
int32_t image_Uninit(void);
/* With flag 1 and a type in range: the type's icon index becomes icon. */
void image_AddPoiDegree(int32_t flag, int32_t icon, int32_t type);
int32_t image_GetPriority(int32_t type);
int32_t image_GetLargeType(int32_t type);
/* The icon index of a type (0 none or out of range). */
int32_t image_GetIconIndex(int32_t type);
/* A picture (tagGMAPIMAGEREQUEST in, tagGMAPIMAGE out). */
int32_t image_GetImage(tagGMAPIMAGEREQUEST *request, tagGMAPIMAGE *image);
int32_t image_GetImageInfo(int32_t flag, int32_t kind, const tagGMAPIMAGEREQUEST *request, tagGMAPIMAGE *image);
int32_t image_GetLogoIcon(int32_t variant, int32_t fallback, uint32_t classWord, int32_t reserved, int32_t type,
                          tagGMAPIMAGE *image);
/* The icon's two placement words (kinds 0 and 1; zero and failure otherwise). */
int32_t image_GetImageRect(tagGMAPIMAGEREQUEST *request, uint32_t *rect);
int32_t image_SetImagePix(int32_t kind, const tagGMAPICONSIZE *size);
/* The sizes of an icon kind (width | height << 16 words): their count. */
int32_t image_GetImagePixs(int32_t kind, const uint32_t **sizes);

/* The map module's forwarders. */
int32_t map_GetImage(void *request, void *image);
int32_t map_GetImageRect(void *request, int32_t *rect);
int32_t map_SetImagePix(int32_t kind, void *size);
int32_t map_GetImagePixs(int32_t kind, void *sizes);

GEXTERN_C_END

#endif
