/*
 * Label placement of the map module (maplabel_*): decides, once per frame
 * and map object, which POI labels and road-name labels are shown and where
 * their icon and text rectangles lie on the screen, so that no two shown
 * labels overlap. Labels are offered in a fixed order (road names first,
 * then POIs) and placed greedily: a label fits beside the labels placed so
 * far, keeps its icon without its text, evicts weaker labels (whole groups:
 * a road name's characters form one), or is refused. Also the text layout
 * of POI names, road names shown at one point, the shown-name list of tilted
 * views, and the reuse of road-name labels from the previous frame of a
 * panned flat view (the label buffer's state 14).
 *
 * The label list lives in the map object (tagGLABELLIST, maplabel_types.h).
 * It counts at most GMAP_LABEL_MAX labels: a full list refuses further
 * labels (GMAP_FAIL) instead of overwriting its last one (a label that
 * evicts weaker ones still finds room). A label's own group (the characters
 * of one road name offered together) is not tested against itself. What a
 * new label loses to (refusal, or its text dropped) is decided before it
 * evicts anything, so no label is evicted for one that is then refused or
 * for a text that is then dropped. A road name is refused when any part of
 * it would stand off the screen. A road number's shield (the shield kinds of
 * roadcodes.h) is refused on the car's marker (the map centre's screen
 * point) and within 300 pixels of a shield of the same number.
 * Called by the point builders (map2d_point.h) and the
 * road-name layout (maplabel_line.h) on the frame's thread.
 *
 * Results: 0 placed, GMAP_FAIL refused, unless a value.
 */
#ifndef NAVI_ENGINE_MAP_MAPLABEL_H
#define NAVI_ENGINE_MAP_MAPLABEL_H

#include "Engine/map/module/maplabel_types.h"

GEXTERN_C_BEGIN

/* Extra gap around texts by label spacing mode (map parameter 0). */
#define GMAP_SPACING_0 8
#define GMAP_SPACING_1 20
#define GMAP_SPACING_2 60
/* Scale value from which every label is placed (forced). */
#define GMAP_FORCE_SCALE 99998
/* The icon a POI with the default icon and no text shows. */
#define GMAP_DEFAULT_ICON_SIZE 32

/* Overlap relations of a new label A with a placed label B. */
#define GMAP_REL_NONE 0
#define GMAP_REL_ICON_ICON 1
#define GMAP_REL_ICON_TEXT 2
#define GMAP_REL_TEXT_ICON 3
#define GMAP_REL_TEXT_TEXT 4

/* A POI name's layout: line count (1 to 3), the starts of lines 2 and 3 in
 * units, block width and height in pixels, and the text length kept (0 when
 * the text is not shown). */
typedef struct tagGTEXTLAYOUT {
    int32_t nLines;
    int32_t nStart2;
    int32_t nStart3;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nTextLen;
} tagGTEXTLAYOUT;

void maplabel_Init(void *mapObj);
/* The spacing of the spacing mode (8, 20, 60; 0 for another mode). */
int32_t maplabel_Spacing(void);
void maplabel_PreTextInfo(tagGPOINTTEXT *label);
/* A one-character text label of up to 4 units at pos. */
void maplable_PointTextInit(tagGPOINTTEXT *label, int32_t angle, const tagGPOINT *pos, const GCHAR *text,
                            int32_t units, void *mapObj);
/* Font size in pixels of a label type (junction zoom: entry 150; a value
 * below 1: the default size). */
int32_t maplable_GetFontSize(int32_t labelType, void *mapObj);
/* The label's text (its inline text for one unit, null without text). */
const GCHAR *maplabel_Text(const tagGPOINTTEXT *label);
/* Places a label offered as a member of the group of n labels starting at
 * list index start. */
int32_t maplabel_AutoPoint(tagGPOINTTEXT *label, int32_t n, int32_t start, void *mapObj);
/* Layout of a POI name at the label's font; 0, or GMAP_FAIL without text. */
int32_t maplabel_LayoutPointText(const tagGPOINTTEXT *label, tagGTEXTLAYOUT *layout);
int32_t maplabel_RelationPointText(const tagGPOINTTEXT *a, const tagGPOINTTEXT *b, float margin);
/* A road name shown at one point (display mode 2: upright names of the 3D view). */
int32_t maplable_ShowOneRoadName(tagGPOINTTEXT label, int32_t displayMode, void *mapObj);
/* Saves the labels from list index first on into the current frame of the
 * label buffer for the road's slot (0 to 3,999); 0, or GMAP_FAIL when
 * nothing was saved. */
int32_t maplabel_LnName2Buf(void *mapObj, const tagGVAEOBJECTID *road, int32_t first, int32_t perGroup,
                            int32_t slot);
/* 1 when the road's labels of the previous frame were placed again (no new
 * layout needed), else 0. */
int32_t maplabel_FLnNameInBuf(void *mapObj, const tagGVAEOBJECTID *road, int32_t slot);

/* 1 when a screen rectangle (left, top, right, bottom) lies wholly on the
 * map object's screen, else 0. */
int32_t maplabel_OnScreen(const float *rect, void *mapObj);

/* The letter of the Latin alphabet a character is written with: the
 * character itself for codes below 128, the plain letter of a Latin letter
 * with diacritics (the pinyin letters GBK holds - e acute, u diaeresis, a
 * caron, ... - and the rest of the Latin-1 and Latin Extended-A letters),
 * else 0 (ideographs and other scripts). A Latin name laid out or measured
 * treats such a letter as the plain letter it is written with (width and
 * turn), not as a full-width character. */
GCHAR maplabel_LatinBase(GCHAR c);

/* What placement decided, for tests and tools that watch it: a label placed
 * at list index at; the group [at, other] evicted by the label being offered;
 * the label refused or its text dropped because of the placed label at list
 * index other (-1: not for an overlap); the labels [at, other] of a group
 * taken off again because another member of the group was refused. */
#define GMAP_TRACE_PLACED 1
#define GMAP_TRACE_EVICTED 2
#define GMAP_TRACE_REFUSED 3
#define GMAP_TRACE_TEXT_DROPPED 4
#define GMAP_TRACE_WITHDRAWN 5
typedef void (*GMAPLABELTRACE)(void *context, int32_t event, const tagGPOINTTEXT *label, int32_t at, int32_t other);
void maplabel_SetTrace(GMAPLABELTRACE trace, void *context);
/* Calls the trace (the road-name layout's decisions go through it too). */
void maplabel_Trace(int32_t event, const tagGPOINTTEXT *label, int32_t at, int32_t other);

GEXTERN_C_END

#endif
