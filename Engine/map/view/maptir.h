/*
 * Traffic incident drawer (MAPTIR_*): the icons of the user-reported traffic
 * events (the TIR list of the traffic middle layer) on the main view, and
 * the hit test that answers which of the icons drawn in the last frame lie
 * under a tap. The drawer keeps the drawn icons in the list record itself;
 * the hit test reads them until the next frame.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPTIR_H
#define NAVI_ENGINE_MAP_VIEW_MAPTIR_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* Pictures: type 105 with subtypes 1060, 1050, 1055, then the same subtypes
 * of every other type. */
#define GMAPTIR_TYPE_MAIN 105
#define GMAPTIR_SUBTYPE_A 1060
#define GMAPTIR_SUBTYPE_B 1050
#define GMAPTIR_SUBTYPE_C 1055
#define GMAPTIR_PIC_MAIN_A 0x2D010001
#define GMAPTIR_PIC_MAIN_B 0x2D010002
#define GMAPTIR_PIC_MAIN_C 0x2D010003
#define GMAPTIR_PIC_OTHER_A 0x2D010004
#define GMAPTIR_PIC_OTHER_B 0x2D010005
#define GMAPTIR_PIC_OTHER_C 0x2D010006

/* Icons kept per frame (and the most a hit test hands out). */
#define GTIR_MAX_DRAWN 64
#define GTIR_TEXT_UNITS 64

/* One TIR item; it ends with its position, type and subtype. */
typedef struct tagGTIRITEM {
    int32_t lId;
    GCHAR szText[GTIR_TEXT_UNITS];
    int32_t x;                  /* millionths of a degree */
    int32_t y;
    int32_t lType;
    int32_t lSubType;
} tagGTIRITEM;

/* A drawn icon: its screen rectangle and a copy of its item. */
typedef struct tagGTIRDRAWN {
    tagGFRECT stRect;
    tagGTIRITEM stItem;
} tagGTIRDRAWN;

/* The TIR list of the traffic middle layer with the icons drawn from it. */
typedef struct tagGTIRPARAMINFO {
    int32_t nCount;
    tagGTIRITEM *pstItems;
    int32_t nDrawnCount;
    tagGTIRDRAWN astDrawn[GTIR_MAX_DRAWN];
} tagGTIRPARAMINFO;
extern tagGTIRPARAMINFO g_stTirParamInfo;

/* The hit test: items (room for GTIR_MAX_DRAWN) receive the items whose
 * icon, widened by the map-rate ruler on every side, holds (x, y): 0 with
 * their count; -1 nothing hit (also at scale levels up to 3 and before any
 * icon was drawn); 1 a missing output. (MAPTIR_DrawTIRIcon and
 * MAPTIR_GetTirIconInfo: mapdraw.h; a null list draws g_stTirParamInfo.) */

GEXTERN_C_END

#endif
