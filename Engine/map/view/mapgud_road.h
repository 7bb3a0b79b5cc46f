/*
 * Main-road labels, traffic events on the route and route selection by tap:
 * the parts of the guidance overlays that other files and the tests reach
 * beyond Engine/map/view/mapdraw.h.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPGUD_ROAD_H
#define NAVI_ENGINE_MAP_VIEW_MAPGUD_ROAD_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* One main road of a guide route as the label placement sees it: the static
 * road list entries first..last, the first entry's road level and name, the
 * road's length and the point its label stands on (map units). */
typedef struct tagGMAINROADLABEL {
    int32_t lFirst;
    int32_t lLast;
    int32_t lLevel;
    int32_t lLength;
    int32_t lX;
    int32_t lY;
    const GCHAR *pszName;
} tagGMAINROADLABEL;

/* 1 when a's level is below b's, or the levels are equal and a is at least as
 * long as b; 0 otherwise and for null input. (Not a strict order: equal roads
 * compare 1 both ways, so it is never used to sort.) */
int32_t MAPGUD_CmpMainRoadLevel(const tagGMAINROADLABEL *a, const tagGMAINROADLABEL *b);

/* The labelled main roads of a slot's index list over the static road list,
 * in label priority (level ascending, then length descending, stable):
 * their count, at most capacity. */
int32_t MAPGUD_GetMainRoadLabels(const void *records, int32_t recordCount, const int32_t *indexes,
                                 int32_t indexCount, tagGMAINROADLABEL *out, int32_t capacity);

/* Reads the event mark's and event icon's sizes into the overlay state when
 * any of them is still 0. */
void MAPGUD_GetTMCIconWH(void);

/* 1 when a tap at (x, y) hits the mark or icon of a route event (a record of
 * guidance's event list, tagTRAFEVENTREC) on a map object. */
int32_t MAPGUD_IsSelectEventIcon(void *mapObj, const void *event, int32_t x, int32_t y);

GEXTERN_C_END

#endif
