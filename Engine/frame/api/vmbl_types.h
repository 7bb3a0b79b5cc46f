/*
 * Types of the public engine API that no single module owns: the host's
 * map-control callback, the tap-selection record and the traffic event
 * record handed to the host. The host callbacks that
 * the middle layer passes on are in vmmid_types.h.
 *
 * The forwarding tables (vmbl_forward.tbl, vmbl_calls.tbl) include this
 * header, so the business-layer and middle-layer functions behind the API
 * take exactly these types.
 */
#ifndef NAVI_ENGINE_VMBL_TYPES_H
#define NAVI_ENGINE_VMBL_TYPES_H

#include <stddef.h>

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"

GEXTERN_C_BEGIN

/* The host's map-control callback: 0 before and 1 after each animation step
 * of the map (zoom, view mode, junction view, automatic day/night). */
typedef void (*GCONTROLMAPCB)(int32_t step);

/* Selection kinds of a tap on the map. */
#define GSELECT_ROUTE 0
#define GSELECT_TRAFFIC_EVENT 1
#define GSELECT_POINT 2
#define GSELECT_TRAFFIC_BOARD 3
#define GSELECT_INCIDENT 4

/* A tap on a map view: the view type, the screen point in pixels and what to
 * select there. */
typedef struct tagGSELECTPARAM {
    int32_t eViewType;   /* tagGMAPVIEWTYPE */
    int32_t x;
    int32_t y;
    int32_t eSelectKind; /* GSELECT_* */
} tagGSELECTPARAM;

/* A traffic event as the host receives it (444 bytes; the traffic layer's own
 * event record is tagTRAFEVENTREC). Texts are terminated within their 64
 * units. */
typedef struct tagGEVENTINFO {
    tagGOBJECTID stObjectID;     /* the road the event lies on (direction 0) */
    int32_t lType;               /* event kind; 3 and 4 congestion sections of the route */
    uint32_t ulEventID;          /* the event's message id */
    tagGCOORD stCoord;           /* position, millionths of a degree */
    int32_t lDirection;          /* degrees from the car to the event */
    GCHAR aszText[3][64];
    tagGDATETIME stStartTime;
    tagGDATETIME stEndTime;
    int32_t lExtent;
    int32_t lDistance;           /* metres from the car: along the route when on it, else straight */
} tagGEVENTINFO;

#ifdef __cplusplus
static_assert(sizeof(tagGEVENTINFO) == 444, "the host's event record is 444 bytes");
static_assert(offsetof(tagGEVENTINFO, lType) == 16 && offsetof(tagGEVENTINFO, ulEventID) == 20 &&
                  offsetof(tagGEVENTINFO, stCoord) == 24 && offsetof(tagGEVENTINFO, lDirection) == 32 &&
                  offsetof(tagGEVENTINFO, aszText) == 36 && offsetof(tagGEVENTINFO, stStartTime) == 420 &&
                  offsetof(tagGEVENTINFO, stEndTime) == 428 && offsetof(tagGEVENTINFO, lExtent) == 436 &&
                  offsetof(tagGEVENTINFO, lDistance) == 440,
              "the host's event record keeps its field offsets");
#endif

GEXTERN_C_END

#endif
