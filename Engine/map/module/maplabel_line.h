/*
 * Road-name labels along lines (maplabel_* of the road names): each
 * character of a name becomes one label of the map object's label list,
 * centred on the road's shape at one of its name positions, turned to follow
 * the road and read upright; the characters of a name form one label group,
 * shown or dropped whole. Also the labels of the virtual lines (classes 50
 * to 52) and road names shown at one point in tilted views.
 *
 * The name positions of a road are its label record (tagGMESHLABEL of the
 * 2D map), read in one place (maplabel_line.cpp): an anchor's value is the
 * position's level byte (the coarsest scale class at which it is used; the
 * map object's "current map level" is its scale class, compared as display
 * levels are), its segment the index of the shape point from which the
 * name is centred, its point the position's map point; the two road
 * references are the roads that continue the name at the shape's start
 * and end. A name is centred on the road itself: the position's point is
 * moved onto its segment (the reader computes it in single precision and
 * with its own segment length, so it can lie a few units beside the
 * segment or beyond its end). The walk along a name follows the whole shape
 * (not thinned) and its linked roads, entering a linked road at its end
 * nearer to the current one; a road met again, a missing road or a name
 * position beyond the shape ends it.
 *
 * The second pass sets the characters at their widths along the road
 * itself (the shape and its links from the first character's position), so
 * that every character stays on the road at bends; a name whose
 * characters then turn by more than 120 degrees at one character is not
 * shown at that position. Latin letters with diacritics (the pinyin
 * letters GBK holds, such as e acute) take the width and the turn of
 * their plain letter, not those of a full-width character.
 *
 * A road name is shown only with every letter on the screen (the name
 * position has to lie in the view, the name around it may not leave the
 * screen): a name that would stand partly off the screen slides along its
 * road by whole character steps, at most its own length either way, to a
 * place where it stands wholly on the screen, or is not shown there.
 *
 * Called by the point builders (map2d_point.h) while the road names of a
 * frame are offered, on the frame's thread (uses the scene's shared point
 * buffers).
 */
#ifndef NAVI_ENGINE_MAP_MAPLABEL_LINE_H
#define NAVI_ENGINE_MAP_MAPLABEL_LINE_H

#include "Engine/data/m2dl_types.h"
#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/maplabel.h"

GEXTERN_C_BEGIN

/* Names of 1 to 63 units are laid; at most 50 name positions a road. */
#define GMAP_NAME_MAX_UNITS 63
#define GMAP_NAME_CANDIDATES 50
/* Names of virtual lines remembered per frame. */
#define GMAP_VIRTUAL_NAMES 50

/* Display modes of a road name. */
#define GMAP_NAME_ALONG 0
#define GMAP_NAME_AT_POINT 1
#define GMAP_NAME_UPRIGHT 2

/* A character's position: its map point and its angle (degrees). */
typedef struct tagGCHARPOS {
    tagGPOINT stPt;
    int32_t nAngle;
} tagGCHARPOS;

/* The road walk of one name position: the road's shape and its linked roads
 * as one polyline in the road's order (internal to the layout; exposed for
 * tests). nAnchor is the index of the name position's point in it. */
#define GMAP_TRAIL_POINTS 1024
typedef struct tagGNAMETRAIL {
    tagGPOINT astPts[GMAP_TRAIL_POINTS];
    int64_t anAt[GMAP_TRAIL_POINTS];           /* distance from the first point, 1/1024 m */
    int64_t anCharAt[GMAP_NAME_MAX_UNITS];     /* the first pass's characters, road order */
    int32_t nCount;
    int32_t nAnchor;
} tagGNAMETRAIL;

/* The name of a road (or line) of a mesh: its display mode, GMAP_FAIL when
 * it has no name to lay. poly: 0 roads, 1 other lines; meshSlot: the mesh's
 * record in its level (kept in the labels). force: lay every position, in
 * view or not. */
int32_t maplabel_LineNameStatic(void *mapObj, const tagGMESHDATA *mesh, int32_t meshSlot, int32_t poly,
                                int32_t index, int32_t force);
/* The character step of a label type in 1/1024 m (language 1: half of it). */
int32_t maplabel_CharStep(void *mapObj, int32_t labelType);
/* First pass: count characters every step around name position candidate of
 * the road; the walked road into trail (may be null). 0 or GMAP_FAIL. */
int32_t maplabel_LineLableCalc(void *mapObj, const tagGMESHDATA *mesh, int32_t poly, int32_t index,
                               int32_t candidate, int32_t step, int32_t count, tagGCHARPOS *out,
                               tagGNAMETRAIL *trail);
/* 0 when no inner character turns by more than 120 degrees or lies closer
 * than 5 pixels to the one before (names of fewer than 3 characters pass). */
int32_t maplable_AngleJudge2(void *mapObj, const tagGCHARPOS *pos, int32_t count);
/* Second pass: the characters of name set at their widths along the trail
 * from the first-pass position of the first (reverse: the last) character;
 * positions in road order into out. 0, or GMAP_FAIL (fewer than 2
 * characters, a bad flag, the trail ends first). */
int32_t maplabel_GetLineLableSencond(void *mapObj, int32_t reverse, int32_t vertical, const GCHAR *name,
                                     int32_t count, const tagGCHARPOS *first, tagGCHARPOS *out, int32_t step,
                                     const tagGNAMETRAIL *trail);
/* Each character's angle: the direction from its predecessor to its
 * successor plus the map rotation, 0 to 359 (one character: 0). */
void maplable_ReAdjustLabel(void *mapObj, tagGCHARPOS *pos, int32_t count);
/* Adds the characters as one group (all or none): 0, or GMAP_FAIL. */
int32_t maplable_SetLineLable2(int32_t reverse, int32_t vertical, const tagGMESHLINE *road, int32_t index,
                               int32_t meshSlot, const GCHAR *name, const tagGCHARPOS *pos, int32_t count,
                               void *mapObj);
/* One character: 0 added, GMAP_FAIL when it overlaps a label placed before
 * its group or the list is full. */
int32_t maplable_AddLable2(int32_t offset, const tagGMESHLINE *road, int32_t index, int32_t meshSlot,
                           const tagGPOINT *point, int32_t angle, GCHAR c, int32_t groupSize, int32_t groupStart,
                           void *mapObj);
/* The gap before character index of name for a step value a (s' = a / 2). */
int32_t maplable_GetText_Dis(const GCHAR *name, int32_t index, int32_t a);
/* The gap between two characters at the half step s'. */
int32_t maplabel_CharGap(GCHAR before, GCHAR after, int32_t half);

/* The virtual lines among count selected objects of a level's records; the
 * display value 5 lays each name as one label. */
void maplable_VirtualLine(void *mapObj, const tagGMESHREC *records, const tagGMAPSELITEM *items, int32_t count,
                          int32_t displayValue);
int32_t maplable_GetVirtualLineLable(const tagGMESHLINE *line, int32_t displayValue, const tagGMESHDATA *mesh,
                                     void *mapObj);

GEXTERN_C_END

#endif
