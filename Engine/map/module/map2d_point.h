/*
 * Road-name and POI display objects of a frame (map2d_* of the labels): the
 * road names of the selected lines and the POIs of the selected points are
 * offered to label placement (maplabel.h, maplabel_line.h), which decides
 * what is shown; the placed labels become the frame's road-name list and
 * point list (tagGPOINTOBJ, road names first). Also the label buffer of a
 * map object across frames: road names kept while a flat view is panned
 * (state 14), and the two label sets of a zoom step that are replayed while
 * the map view animates it (states 12 and 13).
 *
 * Called by the map module's frame cycle (map.h) and map_ZoomPreDraw; the
 * lists live in the map object's frame memory until its next frame start.
 * POI icons (mapimage.h): a POI's icon is the icon its type has in the
 * kind-1 icon set (the type table's value, meshview.h); its size comes
 * from that icon's placement words.
 */
#ifndef NAVI_ENGINE_MAP_MAP2D_POINT_H
#define NAVI_ENGINE_MAP_MAP2D_POINT_H

#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/maplabel_types.h"
#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* Scale values above this keep only the icons of large type 42. */
#define GMAP_POI_ICON_SCALE 100000
#define GMAP_POI_MARK_TYPE 42
/* Names of 1 to 63 units are shown. */
#define GMAP_POI_NAME_UNITS 63

/* Offers the road names of line kinds 1 and 4; the label count. */
int32_t map2d_GetRoadNameObject(void *mapObj);
int32_t map2d_Build_LinePoiBuf(int32_t kind, void *mapObj);
/* Offers the POIs of point kinds 2 and 5; the label count. */
int32_t map2d_GetPointObject(void *mapObj);
int32_t map2d_Build_Point(int32_t kind, void *mapObj);
/* Splits the placed labels into the road-name list and the point list; 0. */
int32_t map2d_GetPointTextObject(tagGMAPLIST *roadNames, tagGMAPLIST *points, void *mapObj);
/* Point objects of labels first .. first + count - 1; 0, or GMAP_FAIL. */
int32_t map2ddata_GetPoint(void *mapObj, tagGMAPLIST *list, int32_t first, int32_t count);
/* Prepares the label buffer for the frame (mode bit 0: zoom labels in use). */
void map2d_SetLableBufMode(void *mapObj, int32_t mode);
/* Saves the placed labels into a label array of the label buffer; 0. */
int32_t map2d_ZoomPoiSave(void *mapObj, tagGLABELARRAY *array, int32_t *count);
/* Removes the labels of one zoom array that the other already shows. */
void map2d_DelSamePoi(void *mapObj);
/* The road-name list (which 0: replays the saved labels) or the point list
 * (which 1) from the label buffer; its count, 0 on failure. */
int32_t map2d_GetPointObjInBuf(tagGMAPLIST *list, int32_t which, void *mapObj);
/* 1 with a label buffer and not the junction zoom, else 2. */
int32_t map2d_bUsePoiCache(void *mapObj);
/* The label buffer's zoom state is in use (12 or 13, not the junction zoom). */
int32_t map2d_LabelBufInUse(void *mapObj);

GEXTERN_C_END

#endif
