/*
 * Safety hints (MAPSAFE_*): the safety module's hint slots drawn twice, as
 * icons at their positions on the map and as one large hint in the hint
 * panel (a fixed screen rectangle per orientation), with speed limits drawn
 * from digit strips and the distance to the hint in metres.
 *
 * The painter calls MAPSAFE_DrawSafeDrive in the main view and the journey
 * demo view. Reads the safety state (g_stSAFParam, g_stUSAParam and the
 * SAF_* queries of Engine/userdata/udata_services.h), the blink flag of the
 * position record or, while a simulated drive runs, of the demo state.
 *
 * Digit strips carry layout records (the picture's rectangle list):
 *  - speed strips: entries 0..9, the source rectangle of each digit (right
 *    and bottom exclusive);
 *  - the distance strip: entry 0 the panel rectangle for landscape, entry 1
 *    for portrait, entry 2 left, top = glyph width and height; glyphs 0..9
 *    are the digits and glyph 10 the unit, side by side from the strip's
 *    left edge.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPSAFE_H
#define NAVI_ENGINE_MAP_VIEW_MAPSAFE_H

#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* ---- Pictures ------------------------------------------------------------------ */
#define GMAPSAFE_PIC_PANEL_SPEED2 0x09010002u   /* panel speed digits, 1-2 digit speeds */
#define GMAPSAFE_PIC_PANEL_SPEED3 0x09010001u   /* panel speed digits, 3-digit speeds */
#define GMAPSAFE_PIC_MAP_SPEED 0x0901000Fu      /* on-map speed digits */
#define GMAPSAFE_PIC_DISTANCE 0x0901000Eu       /* distance digits and the unit glyph */
#define GMAPSAFE_DISTANCE_UNIT_GLYPH 10
#define GMAPSAFE_LAYOUT_GLYPH_SIZE 2

/* Places of SAF_GetBitmapID. */
#define GMAPSAFE_PLACE_MAP 0
#define GMAPSAFE_PLACE_PANEL 1

/* Results. */
#define GMAPSAFE_NOTHING 3        /* nothing active / no slot / picture missing */
#define GMAPSAFE_OFF 9            /* switched off */
#define GMAPSAFE_NO_PANEL 15      /* the panel rectangle is all zero */

/* The blink flag of the last draw (1: the blinking pictures). */
extern int32_t g_bBlinkSafe;

/* MAPSAFE_DrawSafeDrive (mapdraw.h): 0 drawn, 3 nothing to show, 9 off. */
/* The on-map icons of slots 4 down to 0: 0, 1 without map object. */
int32_t MAPSAFE_DrawPositionInfo(void *mapObj);
/* The panel hint of the first non-empty slot: 0, 1 without map object, 3 no
 * active slot. */
int32_t MAPSAFE_DrawHintInfo(void *mapObj);
/* One picture stretched into the panel: 0, 15 no panel, -1 no picture. */
int32_t MAPSAFE_DrawHintIcon(int32_t pictureId);
/* The distance digits and unit in the panel (1..999 m; others draw nothing):
 * 0 drawn, -1 nothing drawn. */
int32_t MAPSAFE_DrawHintDistance(int32_t metres);
/* A speed limit: at position (map strip) or, for null, in the panel (panel
 * strips): 0, -1 wrong view / no speed / failed conversion, 3 picture
 * missing, 15 no panel. */
int32_t MAPSAFE_DrawSpeedLimitIcon(void *mapObj, int32_t slot, int32_t pictureId, int32_t speed,
                                   const tagGCOORD *position, int32_t hintType);
/* One picture unscaled, centred on a map position: 0, -1. */
int32_t MAPSAFE_DrawPositionIcon(void *mapObj, int32_t pictureId, const tagGCOORD *position);

GEXTERN_C_END

#endif
