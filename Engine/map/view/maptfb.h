/*
 * Traffic-board drawer (MAPTFB_*): the icons of the traffic-board locations
 * on the main view with their hit test, and the picture of the current
 * traffic board in its screen rectangle. The drawer keeps the drawn icons in
 * the list record itself; the hit test reads them until the next frame.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPTFB_H
#define NAVI_ENGINE_MAP_VIEW_MAPTFB_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* Board location icons by kind 0, 1, 2. */
#define GMAPTFB_PIC_KIND0 0x2C010003
#define GMAPTFB_PIC_KIND1 0x2C010002
#define GMAPTFB_PIC_KIND2 0x2C010001
#define GMAPTFB_KINDS 3

/* Picture cache requests of the board picture: the cached, stretched copy
 * (format 7 for the palette mode) and the decode of the board's data. */
#define GMAPTFB_CACHE_FLAGS 0x4400
#define GMAPTFB_CACHE_FORMAT 7
#define GMAPTFB_DECODE_FLAGS 0x4000

#define GTFB_MAX_DRAWN 64

/* One board location. */
typedef struct tagGTFBLOCATION {
    int32_t lId;
    int32_t x;                  /* millionths of a degree */
    int32_t y;
    int32_t lKind;              /* 0, 1, 2 */
} tagGTFBLOCATION;

typedef struct tagGTFBDRAWN {
    tagGFRECT stRect;
    tagGTFBLOCATION stItem;
} tagGTFBDRAWN;

/* The current traffic board: picture id and its encoded picture. */
typedef struct tagGTFBCURBOARD {
    int32_t lPicId;
    const uint8_t *pucData;
    int32_t lLength;
} tagGTFBCURBOARD;

/* The board state of the traffic middle layer with the icons drawn from it. */
typedef struct tagGTFBPARAMINFO {
    int32_t nCount;
    tagGTFBLOCATION *pstItems;
    int32_t nDrawnCount;
    tagGTFBDRAWN astDrawn[GTFB_MAX_DRAWN];
    tagGTFBCURBOARD stBoard;
} tagGTFBPARAMINFO;
extern tagGTFBPARAMINFO g_stTfbParamInfo;

/* Draws the board's picture into G_TFB_PIC_RECT and records in the per-view
 * data that a board is shown: 0 drawn, -1 not. (MAPTFB_DrawTrafficBoardIcon,
 * MAPTFB_DrawTrafficBoardPic and MAPTFB_GetTfbIconInfo: mapdraw.h; a null
 * list or board is the one of g_stTfbParamInfo. The hit test answers as the
 * incident hit test, -1 at scale levels up to 4.) */
int32_t MAPTFB_DrawOneTrafficBoard(const tagGTFBCURBOARD *board);

GEXTERN_C_END

#endif
