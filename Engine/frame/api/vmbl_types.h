/*
 * Types of the public engine API that no single module owns: the host
 * callbacks the API registers, and the tap-selection record.
 *
 * The forwarding tables (vmbl_forward.tbl, vmbl_calls.tbl) include this
 * header, so the business-layer and middle-layer functions behind the API
 * take exactly these types.
 */
#ifndef NAVI_ENGINE_VMBL_TYPES_H
#define NAVI_ENGINE_VMBL_TYPES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Told when a journey point is added: the road candidates found for it and
 * their count, with the host's user data; returns the index of the chosen
 * candidate. */
typedef int32_t (*GADDJOURNEYPOINTCB)(void *candidates, int32_t count, void *userData);

/* The host's day/night decision (called with zeros by the automatic mode):
 * 1 day, anything else night. */
typedef int32_t (*GDAYNIGHTMODECB)(int32_t a, int32_t b, int32_t c, int32_t d);

/* The host's map-control callback: 0 before and 1 after each animation step
 * of the map (zoom, view mode, junction view, automatic day/night). */
typedef void (*GCONTROLMAPCB)(int32_t step);

/* The host's user elements, asked once per drawn frame: hands out an array of
 * elements and its count. */
typedef int32_t (*GGETUSERELEMENTCB)(void **elements, int32_t *count);

/* Called again and again while a route calculation runs. */
typedef void (*GROUTEHEARTBEATCB)(void);

/* Told of the user safety point the car approaches, with the host's data. */
typedef void (*GUSERSAFEINFOCB)(void *info, void *userData);

/* The map module's palette-changed notifier of the automatic day/night mode. */
typedef void (*GAUTOMODECB)(void);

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
