/*
 * Types of the public engine API that no single module owns: the host's
 * map-control callback and the tap-selection record. The host callbacks that
 * the middle layer passes on are in vmmid_types.h.
 *
 * The forwarding tables (vmbl_forward.tbl, vmbl_calls.tbl) include this
 * header, so the business-layer and middle-layer functions behind the API
 * take exactly these types.
 */
#ifndef NAVI_ENGINE_VMBL_TYPES_H
#define NAVI_ENGINE_VMBL_TYPES_H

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

GEXTERN_C_END

#endif
