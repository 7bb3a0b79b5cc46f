/*
 * Bus layer (MAPBUS_*): a looked-up bus route on the map. The legs are thick
 * lines with an arrow pattern, the walks (start to the first leg, between
 * legs, the last leg to the destination) dashed lines, the boarding and
 * alighting stations pictures, start and destination flags and the car
 * pictures with hot spots, and the station the user picked carries a
 * speech-bubble label with its name.
 *
 * The route is the bus module's (tagGBUSROUTE, traffic_services.h), handed to
 * the public state by its bus setters; the start and destination come from
 * the bus module's last query (BUS_GetBusStartAndDest). The main view and the
 * bus overview call MAPBUS_DrawBusLine and MAPBUS_DrawBusInfo (mapdraw.h);
 * nothing is drawn unless G_MAP_BUS_MODE is 2. Drawing thread only, under the
 * business layer's map lock.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPBUS_H
#define NAVI_ENGINE_MAP_VIEW_MAPBUS_H

#include "Engine/map/view/mapdraw.h"
#include "Engine/traffic/traffic_services.h"

GEXTERN_C_BEGIN

/* ---- Pictures (picture package ids) -------------------------------------------------- */
#define GMAPBUS_PIC_START 0x0F010001u          /* start flag */
#define GMAPBUS_PIC_DEST 0x0F010002u           /* destination flag */
#define GMAPBUS_PIC_CAR 0x0F010003u
#define GMAPBUS_PIC_STATION_LAST 0x0F010004u   /* a station of kind 1 */
#define GMAPBUS_PIC_STATION_FIRST 0x0F010005u  /* a station of kind 0 */
#define GMAPBUS_PIC_TRANSFER_END 0x0F010104u   /* kind 3, the last station of its leg */
#define GMAPBUS_PIC_TRANSFER 0x0F010105u       /* kind 3, the first station of its leg */
#define GMAPBUS_PIC_BUBBLE 0x0F010006u         /* station-name bubble */
#define GMAPBUS_PIC_LEG_PATTERN 0x29010001u    /* arrow pattern of the legs */
#define GMAPBUS_PIC_WALK_PATTERN 0x29020001u   /* pattern of the walks */

/* Layout records. The flags and the car: entry 0 (left, top) is the hot
 * spot. The bubble: 28 integers, seven (left, top, right, bottom) entries
 * relative to its top-left corner: [0] reference x, [2] tail x (entry 0),
 * [4..7] the one-line text box, [8..15] the two boxes of a two-line name,
 * [16..27] the three boxes of a three-line name. */
#define GMAPBUS_BUBBLE_LAYOUT_INTS 28
#define GMAPBUS_BUBBLE_REF_X 0
#define GMAPBUS_BUBBLE_TAIL_X 2
#define GMAPBUS_BUBBLE_BOX1 4
#define GMAPBUS_BUBBLE_BOX2 8
#define GMAPBUS_BUBBLE_BOX3 16

/* Palette entries: the lines (colour 0 line, 1 border; width bytes 0 line,
 * 1 border) and the bubble's text (colour 0 text, 1 halo; width byte 0, or 1
 * in English, the font size). */
#define GMAPBUS_ENTRY_LINE 66
#define GMAPBUS_ENTRY_NAME 145

/* Station names use at most this many units (the last of the record ends it). */
#define GMAPBUS_NAME_UNITS 63

int32_t MAPBUS_Create(void);
void MAPBUS_Destroy(void);

/* Each drawer returns 0; a null map object means the view's main map object.
 * route: a tagGBUSROUTE (count: routes at route, only the first is drawn). */
/* Start and destination flags and, unless noCar is 1, the car. */
int32_t MAPBUS_DrawBusPostion(void *mapObj, int32_t noCar);
/* The station pictures of every leg. */
int32_t MAPBUS_DrawBusStation(void *mapObj, void *route, int32_t count);
/* The name bubble of the station shown (public state). */
int32_t MAPBUS_DrawBusStationName(void *mapObj);
/* One walk through count map points (millionths of a degree). */
int32_t MAPBUS_DrawDottedLine(void *mapObj, const tagGPOINT *points, int32_t count);

GEXTERN_C_END

#endif
