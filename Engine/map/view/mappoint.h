/*
 * Point layer of the map view (MAPPOINT_*): the frame's point objects as the
 * map scene hands them over - POI and map-object icons, freeway shields, POI
 * and administrative-area names - and the road names, drawn in the order of
 * the frame's collect record with the palette's colours and sizes; and the
 * tap that asks which POIs lie under a screen point.
 *
 * The painter (mapview.h), the per-view data (mapdata.h) and the tap
 * selection call the functions declared in mapdraw.h; this header adds the
 * layer's state, its single-object operations and its constants for the
 * junction zoom view and the tests. Runs on the drawing thread under the
 * business layer's map lock.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPOINT_H
#define NAVI_ENGINE_MAP_VIEW_MAPPOINT_H

#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Pictures of the picture package. */
#define GMAPPOINT_PIC_TRIANGLE 0x04060001       /* road-name mark of map style 2 */
#define GMAPPOINT_PIC_ADAREA_FRAME 0x04090001   /* frame behind an area name */
#define GMAPPOINT_PIC_SHIELD_9091 0x06010001    /* freeway shields; + width variant 0..3 */
#define GMAPPOINT_PIC_SHIELD_92 0x06020001
#define GMAPPOINT_PIC_SHIELD_94 0x06030001
#define GMAPPOINT_PIC_SHIELD_95 0x06040001
#define GMAPPOINT_PIC_SHIELD_96 0x06050001
#define GMAPPOINT_PIC_SHIELD_98 0x06060001
#define GMAPPOINT_SHIELD_VARIANTS 4

/* Kind code of an administrative-area name. */
#define GMAPPOINT_KIND_ADAREA 190105
/* Display classes. */
#define GMAPPOINT_CLASS_NO_ICON 61
#define GMAPPOINT_CLASS_FREEWAY_FIRST 90
#define GMAPPOINT_CLASS_FREEWAY_LAST 98
/* Image kinds (the point object's image-kind byte). */
#define GMAPPOINT_IMAGE_BY_KIND 0
#define GMAPPOINT_IMAGE_BY_ICON 1
#define GMAPPOINT_IMAGE_NO_HIT 3
#define GMAPPOINT_IMAGE_WORLD_KEY 129
#define GMAPPOINT_IMAGE_NEVER_3D 130

/* Text format of the layer's texts (bit 2: each line centred on the anchor). */
#define GMAPPOINT_TEXT_FORMAT 18
/* Font size used when the palette gives 0. */
#define GMAPPOINT_DEFAULT_FONT 20
/* Palette entries. */
#define GMAPPOINT_KEY_HALO_WIDTH 158
#define GMAPPOINT_KEY_POI_OTHER 69
#define GMAPPOINT_KEY_ROAD_OTHER 68
#define GMAPPOINT_KEY_ROAD_EXTRA 143
/* Language phrase of a point without details. */
#define GMAPPOINT_PHRASE_POINT 160

/* POI detail slots of a tap. */
#define GMAPPOINT_DETAIL_SLOTS 6

/* The layer state (g_stPoint). */
typedef struct tagGMAPPOINTSTATE {
    tagVMPOI stPoiRecord;       /* the record the POI search last handed over */
    int32_t bPoiRecord;         /* 1 once the search handed one over */
    tagGPOI astDetail[GMAPPOINT_DETAIL_SLOTS];
    int32_t lMapStyle;          /* G_MAP_STYLE, set by the per-view data */
    int32_t lStyleSub;          /* G_MAP_STYLE_SUB, read by MAPPOINT_DrawPoint */
    int32_t lFontKind;          /* G_MAP_FONT_KIND, read by MAPPOINT_DrawRoadNameText; 1 outline font */
    uint16_t usStyleWord;       /* the style word of the last 3D text */
} tagGMAPPOINTSTATE;
extern tagGMAPPOINTSTATE *g_pstPoint;

/* The frame of an area name: three line rectangles (left, top, right,
 * bottom), which further lines there are, the perspective rate and the font. */
typedef struct tagGADAREAFRAME {
    float aafLine[3][4];
    int32_t bSecondLine;
    int32_t bThirdLine;
    float fRate;
    int32_t lFontWidth;
    int32_t lFontHeight;
} tagGADAREAFRAME;

/* Icons of one object at count anchors (rects: count x {x, y, -, -} in,
 * the drawn rectangles out); 0, -1 nothing drawn. */
int32_t MAPPOINT_DrawMark(void *mapObj, const tagGPOINTOBJ *object, int32_t count, tagGFRECT *rects);
/* 0 drawn, -1 nothing drawn. */
int32_t MAPPOINT_DrawFreeWayLabel(void *mapObj, const tagGPOINTOBJ *object);
int32_t MAPPOINT_DrawPOINameText(void *mapObj, const tagGPOINTOBJ *objects, int32_t count);
int32_t MAPPOINT_DrawText(void *mapObj, const tagGPOINTOBJ *objects, int32_t count);
/* Screen-space text of one object (font width W, height H, perspective rate). */
int32_t MAPPOINT_DrawText_Decare(const tagGPOINTOBJ *object, tagGGIATTR *style, int32_t fontWidth,
                                 int32_t fontHeight, float rate);
/* The text at the bare anchor (drawing coordinates under a world style). */
int32_t MAPPOINT_DrawText_World(const tagGPOINTOBJ *object, tagGGIATTR *style, int32_t fontWidth,
                                int32_t fontHeight);
int32_t MAPPOINT_DrawAdareaFrame(const tagGADAREAFRAME *frame);
/* Picture 0x04060001 with its top-left corner at the anchor: the bitmap
 * draw's result, -1 without the picture. */
int32_t MAPPOINT_DrawTriAngle(const tagGPOINTOBJ *object);
/* Colours (alpha 255) and font size by display class; 0. */
int32_t MAPPOINT_GetRoadNameInfo(const tagGPOINTOBJ *object, tagGRGBA *text, tagGRGBA *halo, int32_t *fontSize);
int32_t MAPPOINT_GetPOINameInfo(const tagGPOINTOBJ *object, tagGRGBA *text, tagGRGBA *halo, int32_t *fontSize);
/* Fills a text style for the current target; world 1: drawn through the map object. */
void MAPPOINT_GetCanvas(tagGGIATTR *style, const tagGRGBA *halo, const tagGRGBA *text, int32_t world);
/* The POI search's result callback: keeps the first kernel record
 * (records: tagVMPOIRESULT array); count, 0 for none. */
int32_t MAPPOINT_SearchPOIDetail(void *records, int32_t count);

GEXTERN_C_END

#endif
