/*
 * Steps of the turn-list composition that the maneuver panels, the main-road
 * form and the tests use beside GUD_ComRoadCrossInfo. Internal to
 * Engine/guide/middle.
 */
#ifndef NAVI_ENGINE_GUD_TURNTEXT_H
#define NAVI_ENGINE_GUD_TURNTEXT_H

#include "Engine/guide/middle/gud_state.h"

GEXTERN_C_BEGIN

/* 1 for a record whose next kind is 11-16 but not 15 and whose name equals
 * its next name (a shunt onto the same road), else 0. */
int32_t GUD_IsShuntToRoad(const tagVMROUTELISTREC *record);
/* Entry state of a record: -1 the start (sets the start flag), 1 the record
 * after the start (clears it), 3 destination, 2 way point, 5 turn kind 11,
 * 4 otherwise. */
int32_t GUD_GetCrossTurnType(const tagVMROUTELISTREC *record);
/* The record that ends the group starting at record a; *distance the
 * group's metres (record lengths up to and including that record). */
int32_t GUD_GetDifferentCrossIndex(const tagGUDROADDATA *data, int32_t a, int32_t *distance);
/* Refreshes minutes, traffic, distance from the car and flags of entry from
 * record r (array index). */
void GUD_UpdateManeuverTextList(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry);
/* Entries of the plain form: one per composed entry, a second one for each
 * way point and the destination. */
int32_t GUD_GetRoadListNum(const tagGUDROADDATA *data);
/* Clears the start flag, the next-found mark and the group's turn kind
 * (start of a list build). */
void GUD_ResetTurnListMarks(void);

GEXTERN_C_END

#endif
