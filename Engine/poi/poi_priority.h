/*
 * Priority categories (PRI_*): the sixteen POI classes the map can show with
 * priority, and which of them are on. The on/off state is the map module's
 * POI class mask (map parameter GMAP_PARAM_POI_CLASSES, bit i = class i); the
 * names are entries 7 to 22 of the engine's localised phrases.
 *
 * A middle-layer module, called through the middle facade on the caller's
 * thread; started and stopped with the middle layer.
 */
#ifndef NAVI_ENGINE_POI_PRIORITY_H
#define NAVI_ENGINE_POI_PRIORITY_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GPRI_CATEGORY_COUNT 16
/* Localised phrase of priority class 0; class i uses GPRI_FIRST_NAME + i. */
#define GPRI_FIRST_NAME 7
#define GPRI_NAME_UNITS 48

typedef struct tagGPRIORITYCATEGORY {
    int32_t lIndex;    /* 0..15 */
    int32_t lBit;      /* 1 << lIndex */
    int32_t bOn;       /* 1 when the map shows the class with priority */
    GCHAR szName[GPRI_NAME_UNITS];
} tagGPRIORITYCATEGORY;

typedef struct tagGPRIORITYCATEGORYLIST {
    int32_t lNumberOfCategory;           /* 16 */
    tagGPRIORITYCATEGORY *pCategory;
} tagGPRIORITYCATEGORYLIST;

/* PRI_Startup and PRI_Cleanup are declared with the other managers in
 * poi_services.h. */

/* The sixteen classes with their state read from the map module now; the
 * list stays owned by the module. 0; 1 for a null output or before start-up. */
int32_t PRI_GetPriorityCategoryList(tagGPRIORITYCATEGORYLIST **list);
/* Turns on exactly the classes listed (count 0: none) in the map module.
 * 1, with the map's mask unchanged, for a negative count, a null list with a
 * positive count, an index outside 0..15, or before start-up; else 0. */
int32_t PRI_SetPriorityCategory(int32_t count, const int32_t *indexes);

GEXTERN_C_END

#endif
