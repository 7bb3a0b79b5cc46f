/*
 * One-way arrows and numbered roundabout exits of a frame (map2d_*).
 *
 * Arrows: along the one-way roads of the arrow classes (roadcodes.h) at
 * scale values of 25 or less, one pair of map points every 82 m
 * (maplabel_Arrow), turned by 180 degrees for roads driven against their
 * points and thinned on the screen by 10-pixel rules; written in the
 * drawing coordinates of the render mode.
 *
 * Roundabout exits: for a manoeuvre that enters a roundabout on one of its
 * ring pieces and leaves it on a road, the ring is chained from the entry in
 * driving order, the roads touching it are linked to its pieces, and the
 * exits are numbered from the entry (exits within 3 m of each other share a
 * number); each number gives two point objects, the label and its anchor.
 *
 * Called by the map module (map.h) during a frame; the lists live in the map
 * object's frame memory.
 */
#ifndef NAVI_ENGINE_MAP_MAP2D_ARROW_H
#define NAVI_ENGINE_MAP_MAP2D_ARROW_H

#include "Engine/map/module/map2ddata.h"
#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* One-way arrow: angle 0-359, road level, the tail in drawing coordinates. */
typedef struct tagGARROWOBJ {
    uint16_t u16Angle;
    uint8_t u8Level;
    uint8_t u8Reserved;
    int32_t nX;
    int32_t nY;
    int32_t nReserved;
} tagGARROWOBJ;

/* Point object of the point lists (labels, roundabout exit numbers). */
typedef struct tagGPOINTOBJ {
    int32_t nType;                 /* POI type, label type of a road name, 40 roundabout exit */
    uint8_t aucPoiKey[8];
    int32_t nIconId;
    int32_t nItemIndex;
    uint8_t u8LabelType;
    uint8_t u8Spare;
    uint8_t u8LabelKind;
    uint8_t u8Mark;
    int16_t s16Angle;
    int16_t s16LineBreaks;
    tagGPOINT stPos;               /* map point of the label */
    int32_t nTextLen;              /* UTF-16 units */
    GCHAR *pText;                  /* zero-terminated, in the frame memory */
} tagGPOINTOBJ;

/* The roads of a roundabout manoeuvre: the ring piece entered and the road
 * left on (kernel road ids; a nonzero admin-area field is converted to the
 * world mesh first). */
typedef struct tagGMAPZOOMROADS {
    tagGVAEOBJECTID stEnterRoad;
    tagGVAEOBJECTID stLeaveRoad;
} tagGMAPZOOMROADS;

/* Type and label type of an exit number. */
#define GMAP_EXIT_LABEL_TYPE 40
/* Limits of the roundabout tables. */
#define GMAP_RING_SEGMENTS 80
#define GMAP_EXIT_LINKS 20
#define GMAP_EXIT_NUMBERS 10
/* Candidate roads of the arrows. */
#define GMAP_ARROW_ROADS 200

/* The arrows into list; their count. */
int32_t map2d_GetArrowObject(tagGMAPLIST *list, void *mapObj);
/* The exits of a manoeuvre into list (2 point objects a number) and the
 * label index of the leaving road; 0, or GMAP_FAIL (empty list) when a road
 * is not loaded, the ring cannot be chained or the leaving road gets no
 * number. */
int32_t map2d_GetZoomObject(const tagGMAPZOOMROADS *roads, tagGMAPLIST *list, int32_t *exitIndex, void *mapObj);

GEXTERN_C_END

#endif
