/*
 * Records of label placement that live in the map object: the label record
 * (one POI label, one character of a road name, a road name at a point), the
 * label list and the shown-name list of a frame, and the label buffer that
 * keeps labels across frames (road names of a panned flat view, the two
 * label sets of a zoom step).
 *
 * Part of the map object (Engine/map/scene/mapobj.h: the label list and the
 * shown names are members; pPoiCache points at the label buffer). Filled by
 * label placement (maplabel.h, maplabel_line.h) and the map module's point
 * builders (map2d_point.h). Plain C records; sizes come from sizeof, the
 * 32-bit layout's byte counts are not kept.
 */
#ifndef NAVI_ENGINE_MAP_MAPLABEL_TYPES_H
#define NAVI_ENGINE_MAP_MAPLABEL_TYPES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Records of the label list, and the most labels it counts: a full list
 * refuses further labels. */
#define GMAP_LABEL_RECORDS 500
#define GMAP_LABEL_MAX 499
/* Shown-name list of tilted views. */
#define GMAP_SHOWN_NAMES 39
#define GMAP_SHOWN_NAME_UNITS 128
/* Road slots of the label buffer and the text area of a zoom step. */
#define GMAP_ROAD_SLOTS 4000
#define GMAP_ZOOM_TEXT_BYTES 32000

/* Label kinds. */
#define GMAP_LABEL_POI_ICON 0
#define GMAP_LABEL_POI_DEFAULT_ICON 1
#define GMAP_LABEL_TEXT_ONLY 3
#define GMAP_LABEL_ROAD_AT_POINT 0x81
#define GMAP_LABEL_ROAD_CHAR 0x82
/* Bit of the label kind that marks road names (and virtual-line labels). */
#define GMAP_LABEL_ROAD_BIT 0x80

/* Placements. */
#define GMAP_PLACE_ICON_TEXT 0
#define GMAP_PLACE_ICON 1
#define GMAP_PLACE_TEXT_CENTRED 2
#define GMAP_PLACE_TEXT 3

/* Label-buffer states. */
#define GMAP_LABELBUF_IDLE 0
#define GMAP_LABELBUF_ZOOM_IN 12
#define GMAP_LABELBUF_ZOOM_OUT 13
#define GMAP_LABELBUF_KEEP 14

/* One label. A one-character label keeps its text inline and a null text
 * pointer (a pointer into the record itself would not survive the copies
 * the label buffer makes); longer texts point at the mesh's name, the frame
 * memory or the label buffer's text area. The members up to nTextLen are
 * the leading members of a point object (tagGPOINTOBJ, map2d_arrow.h). */
typedef struct tagGPOINTTEXT {
    int32_t nType;                 /* POI type (24 bits); label type of a road name */
    uint8_t aucPoiKey[8];          /* first two words of the POI's object id */
    int32_t nIconId;
    int32_t nItemIndex;            /* of the POI or road in its mesh; -1 virtual lines */
    uint8_t u8LabelType;           /* large type; road class + 100; 50-52 virtual lines */
    uint8_t u8Spare;
    uint8_t u8LabelKind;           /* GMAP_LABEL_* */
    uint8_t u8Mark;
    int16_t s16Angle;              /* degrees */
    int16_t s16LineBreaks;         /* second line start in bits 8-15, third in bits 0-7 */
    tagGPOINT stPos;               /* map point */
    int32_t nTextLen;              /* UTF-16 units; 0 no text */
    GCHAR aszInline[4];
    const GCHAR *pText;            /* null: the inline text */
    tagGPOINT stPlaced;            /* the position when placed */
    int32_t nMeshSlot;             /* record of the mesh in its level; -1 virtual lines */
    int16_t s16Spacing;            /* pixels kept around the text */
    int16_t s16Placement;          /* GMAP_PLACE_* */
    int16_t s16FontW;
    int16_t s16FontH;
    int16_t s16IconW;
    int16_t s16IconH;
    int16_t s16GroupFirst;
    int16_t s16GroupLast;
    int16_t s16Priority;
    int16_t s16Forced;
    float afIconRect[4];           /* left, top, right, bottom in screen pixels */
    float afTextRect[4];
} tagGPOINTTEXT;

/* The label list of a frame (GMAP_LABEL_MAX labels at most). */
typedef struct tagGLABELLIST {
    tagGPOINTTEXT astLabels[GMAP_LABEL_RECORDS];
    int16_t nCount;
} tagGLABELLIST;

/* Names shown in a tilted view, so that each name is shown once. */
typedef struct tagGSHOWNNAMES {
    GCHAR aszNames[GMAP_SHOWN_NAMES][GMAP_SHOWN_NAME_UNITS];
    int16_t nCount;
} tagGSHOWNNAMES;

/* A road's labels in one frame of the label buffer. */
typedef struct tagGLABELSLOT {
    tagGVAEOBJECTID stRoad;        /* mesh key words and the road index */
    int32_t nFirst;                /* first record in the frame's array */
    int32_t nPerGroup;             /* characters per label group */
    int32_t nRecords;
} tagGLABELSLOT;

typedef struct tagGLABELARRAY {
    tagGPOINTTEXT astLabels[GMAP_LABEL_RECORDS];
    int32_t nCount;
} tagGLABELARRAY;

/* The text area and the two views of a zoom step. */
typedef struct tagGZOOMLABELS {
    uint8_t aucText[GMAP_ZOOM_TEXT_BYTES];
    int32_t nTextUsed;
    int32_t nOldScale;             /* integer scale values and map rectangles */
    tagGRECT stOldRect;
    int32_t nNewScale;
    tagGRECT stNewRect;
} tagGZOOMLABELS;

/* The label buffer (the map object's pPoiCache). States: 0 idle, 12 zoom-in
 * labels, 13 zoom-out labels (array A placed at the new scale, array B at
 * the old), 14 road names kept from the previous frame of a flat view
 * (current and previous array and road slots). */
typedef struct tagGLABELBUF {
    int32_t nState;
    int32_t nAngle;                /* integer map angle and scale value of the content */
    int32_t nScale;
    int32_t nKey;                  /* drawing flags, language, spacing mode, text-size generation */
    tagGLABELARRAY stA;
    tagGLABELARRAY stB;
    union {
        tagGLABELSLOT astSlots[GMAP_ROAD_SLOTS];  /* state 14: the current frame's slots */
        tagGZOOMLABELS stZoom;                    /* states 12 and 13 */
    } u;
    tagGLABELSLOT astPrevSlots[GMAP_ROAD_SLOTS];
    tagGLABELARRAY *pCurrent;
    tagGLABELARRAY *pPrevious;
} tagGLABELBUF;

GEXTERN_C_END

#endif
