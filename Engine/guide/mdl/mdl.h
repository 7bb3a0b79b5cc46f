/*
 * Demo journeys and model demos (MDL_*, middle layer; GMDL_*, the business
 * layer's model-demo timer).
 *
 * Model demos show a 3D model site at a fixed point, pitched and slowly
 * turning; demo journeys are ready-made journeys (start, up to five via
 * points, destination, with view and route options) that replace the
 * user's journey so that a route can be planned and demo-driven in the
 * journey-demo view. Both are read once per engine run from the resource
 * directory's modeldemo.ini and routedemo.ini (16-bit text, little-endian,
 * with or without a byte-order mark; lines of at most 200 units), and both
 * save what they replace and restore it when they stop.
 *
 * File form: lines beginning with a blank or "#" are skipped; a value runs
 * from its key to the next "," (the last value of a line to ";"); a name
 * holds up to three names separated by "::" (Simplified Chinese, English,
 * Traditional Chinese, picked by the system language; a missing one takes
 * the first); positions are 14-unit position codes (pub_SP2Coords). A name
 * over 63 units or a code over 14 units refuses its whole line, and so does
 * a model or "Start=" line before the first header; the lines after a
 * refused header have no group or journey and are refused too. Units past a
 * line's 200th are dropped up to its end. A group's name in the current
 * language is cut to its 31-unit field.
 *
 * All on the main thread. Codes: 1 bad argument or index, 3 file missing /
 * no journeys / no map data at the place, 7 model demo already started, 10
 * nothing to stop, 13 too many journeys, -1 journey points or map objects
 * could not be set.
 */
#ifndef NAVI_ENGINE_GUIDE_MDL_H
#define NAVI_ENGINE_GUIDE_MDL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Files, limits and codes ------------------------------------------------------------ */
#define MDL_MODEL_FILE "modeldemo.ini"
#define MDL_JOURNEY_FILE "routedemo.ini"
#define MDL_LINE_UNITS 200
#define MDL_NAME_UNITS 64               /* 63 units and the terminator */
#define MDL_CODE_UNITS 14               /* a position code */
#define MDL_MAX_GROUPS 10               /* an 11th group header ends the reading */
#define MDL_MAX_MODELS 6                /* models a group */
#define MDL_MAX_JOURNEYS 50             /* a 51st journey stops the reading with MDL_ERR_TOO_MANY */
#define MDL_SLOTS 7                     /* start, way points 1-5, destination */
#define MDL_LANGUAGES 3
#define MDL_TURN_STEP 2                 /* degrees a model-demo tick */
#define MDL_TIMER_MS 250
#define MDL_MODEL_VIEW 13               /* model-demo view type */
#define MDL_JOURNEY_VIEW 14             /* journey-demo view type */
#define MDL_MAP_OPTION_DEMO 12          /* map option set while a model demo runs */
/* Keys of the two files (the readers and the files' writer share them). */
#define MDL_KEY_NAME "Name="
#define MDL_KEY_CODE "sp="
#define MDL_KEY_LEVEL "scalelevel="
#define MDL_KEY_ELEVATION "elevation="
#define MDL_KEY_RADIUS "radius="
#define MDL_KEY_OPTIONS "Options="
#define MDL_KEY_MAPMODE "mapmode="
#define MDL_KEY_RULE "calcoption="
/* The slot keys in slot order: start, way points 1-5, destination. */
#define MDL_SLOT_KEYS {"Start=", "Waypoint1=", "Waypoint2=", "Waypoint3=", "Waypoint4=", "Waypoint5=", "Destination="}
#define MDL_ERR_ARG 1
#define MDL_ERR_NO_DATA 3
#define MDL_ERR_STARTED 7
#define MDL_ERR_NOTHING 10
#define MDL_ERR_TOO_MANY 13
#define MDL_FAIL (-1)

/* ---- Records ---------------------------------------------------------------------------- */

/* A model (172 bytes): name in the current language, position code, zoom
 * level, pitch in degrees, radius. */
typedef struct tagGDEMOMODEL {
    GCHAR szName[MDL_NAME_UNITS];
    GCHAR szCode[MDL_CODE_UNITS + 2];
    int32_t nZoomLevel;
    int32_t nElevation;
    int32_t nRadius;
} tagGDEMOMODEL;

/* A model group (72 bytes on 32-bit): name in the current language, models. */
#define MDL_GROUP_NAME_UNITS 32
typedef struct tagGDEMOMODELGROUP {
    GCHAR szName[MDL_GROUP_NAME_UNITS];
    int32_t nCount;
    tagGDEMOMODEL *pstModels;
} tagGDEMOMODELGROUP;

/* A point slot of a journey (158 bytes): the name as the file gives it
 * (up to three names with "::") and the position code. */
typedef struct tagGDEMOSLOT {
    GCHAR szName[MDL_NAME_UNITS];
    GCHAR szCode[MDL_CODE_UNITS + 1];
} tagGDEMOSLOT;

/* A journey (1,124 bytes). */
typedef struct tagGDEMOJOURNEY {
    int32_t nZoomLevel;
    int32_t nElevation;
    int32_t nMapMode;           /* view mode */
    int32_t nRule;              /* route planning rule */
    tagGDEMOSLOT astSlot[MDL_SLOTS];
} tagGDEMOJOURNEY;

/* An entry of the demo journey list (188 bytes). */
typedef struct tagGDEMOJOURNEYITEM {
    GCHAR szName[MDL_NAME_UNITS];       /* in the current language */
    int32_t nIndex;
    tagGCOORD astPos[MDL_SLOTS];        /* 0 for empty slots */
} tagGDEMOJOURNEYITEM;

/* The demo journey list handed out. */
typedef struct tagGDEMOJOURNEYLIST {
    int32_t nCount;
    tagGDEMOJOURNEYITEM *pstItems;
} tagGDEMOJOURNEYLIST;

/* ---- Middle layer ----------------------------------------------------------------------- */
int32_t MDL_Startup(void);
int32_t MDL_InitVariable(void);
/* Stops a running model demo and journey demo, then clears the state. */
int32_t MDL_Cleanup(void);
/* groups: out tagGDEMOMODELGROUP * (as the facade's int32_t *); count: out
 * number of groups. 1 for null arguments; the file's error once (3 when it
 * cannot be opened). */
int32_t MDL_GetDemoModelList(int32_t *groups, int32_t *count);
/* model: a tagGDEMOMODEL. -1 none or no map object; 3 no map data there. */
int32_t MDL_StartModelDemo(void *model);
/* One turning step (never shows 0 degrees). */
int32_t MDL_ModelDemoing(void);
int32_t MDL_StopModelDemo(void);
/* list: out tagGDEMOJOURNEYLIST. 1 for null, the file's error once, 3 none. */
int32_t MDL_GetDemoJourneyList(int32_t *list);
int32_t MDL_LoadDemoJourney(int32_t index);
/* 10 when no journey demo runs; else restores route summary, journey and car. */
int32_t MDL_StopRouteDemo(void);
/* Inner steps (exposed for the tests and the fuzz target). */
/* Picks the name of language (0-2) from a "::" name into out (MDL_NAME_UNITS). */
int32_t MDL_ParseName(const GCHAR *names, int32_t language, GCHAR *out);
/* Read the files at path (UTF-16, BOM optional) into the module state. */
int32_t MDL_FillDemoModelInfo(const GCHAR *path);
int32_t MDL_GetDemoJourneyData(const GCHAR *path);
/* One line each into the state read so far: a model line into group, an
 * "Options=" line into journey, a slot line (its key by slot 0-6) into
 * journey's slot (emptied when the line has no value). 0, or 1 for a bad
 * index or a line refused. */
int32_t MDL_Get3DDemoData(const GCHAR *line, int32_t group);
int32_t MDL_FillOption(const GCHAR *line, int32_t journey);
int32_t MDL_FillAllPoi(const GCHAR *line, int32_t journey, int32_t slot);
int32_t MDL_GetDemoName(int32_t journey, int32_t language, GCHAR *out);
int32_t MDL_GetJourneyName(int32_t journey, GCHAR *out);
int32_t MDL_SetJnyCoord(int32_t journey);

/* ---- Business layer --------------------------------------------------------------------- */
extern int32_t g_bModelDemoStarted;
extern int32_t g_bModelDemoing;
int32_t GMDL_StartModelDemo(void *model);
int32_t GMDL_PauseModelDemo(void);
int32_t GMDL_ContinueModelDemo(void);
int32_t GMDL_StopModelDemo(void);
void GMDL_TimerProc(uint32_t nowMs);

GEXTERN_C_END

#endif
