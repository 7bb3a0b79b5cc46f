/*
 * The user's own data on the map (MAPMIS_*): favourite places as pins,
 * the points of a recorded track and track lines handed in by the host,
 * drawn as two coloured passes (border, then line).
 *
 * The per-view data collects the frame's favourites (point objects of the
 * map scene: icon number in nType, map point in stPos) and the recorded
 * track's point groups (MEK_TRACK_GetTrackObjs); the host's track lines come
 * through the track module. The painter calls the drawers (mapdraw.h).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPMIS_H
#define NAVI_ENGINE_MAP_VIEW_MAPMIS_H

#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* ---- Pictures ------------------------------------------------------------------ */
#define GMAPMIS_PIC_FAVOURITE_BASE 0x08020000u   /* + icon number 0..13 */
#define GMAPMIS_PIC_FAVOURITE_OTHER 0x08020001u  /* icon numbers above 13 */
#define GMAPMIS_FAVOURITE_ICON_MAX 13
#define GMAPMIS_PIC_TRACK_POINT 0x0D010002u
#define GMAPMIS_PIC_LINE_TEXTURE 0x29030001u
/* Pieces of one track line clipped to the screen, at most. */
#define GMAPMIS_MAX_PIECES 200

/* A favourite pin's layout record, entry 0: left = c, top = d; the pin is
 * drawn into (x - c/2, y - d, x + 3c/2, y) of its screen point. Without the
 * record c = width / 4 and d = height. */

/* The layer's state: the favourite draw list of the frame. */
typedef struct tagGMAPMIS {
    void *pFavorites;
    int32_t lFavoriteCount;
} tagGMAPMIS;
extern tagGMAPMIS *g_pstMis;

/* A recorded track point and a group of them (MEK_TRACK_GetTrackObjs). */
typedef struct tagGMAPTRACKPOINT {
    int32_t x;                  /* millionths of a degree */
    int32_t y;
    int32_t alReserved[2];
} tagGMAPTRACKPOINT;
typedef struct tagGMAPTRACKGROUP {
    int32_t lCount;
    const tagGMAPTRACKPOINT *pstPoints;
} tagGMAPTRACKGROUP;

/* A host track line (handed over through the track module). */
typedef struct tagGTRACKLINEINFO {
    tagGPOINT *pstPoints;
    int32_t lPointCount;
    int32_t lLineWidth;
    int32_t lBorderWidth;
    tagGRGBA stBorderColor;     /* first colour: the border pass */
    tagGRGBA stLineColor;       /* second colour: the line pass */
} tagGTRACKLINEINFO;

/* MAPMIS_Drawfavorite (mapdraw.h): 0, 1 bad arguments, -1 a favourite
 * picture is missing (the pass ends there).
 * MAPMIS_DrawTrack: the result of the last picture draw, -1 none drawn.
 * MAPMIS_DrawTrackLine: 0, 1 no records, -1 no line texture. */

GEXTERN_C_END

#endif
