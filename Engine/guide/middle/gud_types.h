/*
 * Records the middle-layer guidance (GUD_*) hands to the screens through the
 * middle facade and the public API: the turn list, the highway panel, the
 * road list, the traffic bar, the route summary, statistics and cities, and
 * the road found at a coordinate. Result codes and sound kinds shared by
 * GUD_*, JNY_* and GGUD_*.
 *
 * The next-maneuver record (tagGMANEUVERINFO) lives with the location
 * services, which read it too; the turn icon is a tagGBITMAP.
 */
#ifndef NAVI_ENGINE_GUD_TYPES_H
#define NAVI_ENGINE_GUD_TYPES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* ---- Result codes (GUD_*, JNY_*; the business layer passes them on) --------------- */
#define GUD_OK 0
#define GUD_ERR_ARGUMENT 1      /* bad argument, or a route handle that is not listed */
#define GUD_ERR_MEMORY 2
#define GUD_ERR_DATA 3          /* the kernel delivered no data, or a kernel step failed */
#define GUD_ERR_NOT_GUIDING 6   /* no route is guided */
#define GUD_ERR_REFUSED 7       /* the guided route, a route guided already, or a simulated drive */
#define GUD_ERR_NO_MAP 13       /* no map data covers the coordinate */
#define GUD_ERR_CALLBACK 15     /* the journey-added callback chose no candidate */
#define GUD_ERR_NEAR_DEST 17    /* the car is too close to the destination */
#define GUD_ERR_FAIL (-1)

/* ---- Sound callback kinds (second argument of the sound callback) ---------------- */
#define GUD_SOUND_TICK 0        /* due on a position tick, or the start prompt */
#define GUD_SOUND_ON_DEMAND 1   /* composed on request */
#define GUD_SOUND_REPEAT 2      /* the last prompt again */
#define GUD_SOUND_AREA 3        /* the car entered another administrative area (location) */
#define GUD_SOUND_SAFETY 4      /* a safety text (safety alerts) */
#define GUD_SOUND_DESTINATION 7 /* the destination prompt: waits while the player speaks */
#define GUD_SOUND_MANEUVER 8    /* a turn ahead, due on a position tick: cuts into a lesser prompt */

/* ---- Warning sounds (argument of the play-wave callback) ------------------------- */
#define GUD_WAVE_OVERSPEED 0
#define GUD_WAVE_SHEER 1
#define GUD_WAVE_CAMERA 2
#define GUD_WAVE_CAMERA2 3

/* ---- Sizes --------------------------------------------------------------------------- */
#define GUD_ROUTE_SLOTS 6       /* guide routes kept in the route list */
#define GUD_PROMPT_UNITS 261    /* prompt buffers, terminator included */
#define GUD_PROMPT_COPY_UNITS 260 /* most units copied into the last prompt */
#define GUD_NAME_UNITS 64       /* names in the records below (at most 63 units and a zero) */
#define GUD_TEXT_UNITS 121      /* marked-up turn text (at most 120 units and a zero) */
#define GUD_JOURNEY_ROWS 7      /* start, way points 1-5, destination */
#define GUD_MULTI_MANEUVERS 3   /* most maneuvers of GUD_GetMultiManeuverInfo */
#define GUD_MAIN_ROAD_METRES 5000 /* routes up to this length have no main roads */
#define GUD_TMC_NAME_UNITS 518  /* joined road names of a traffic run stay below this */
#define GUD_TMC_ARENA_PER_ROAD 316 /* road-traffic arena bytes per road record */
#define GUD_TMC_ARENA_PER_EVENT 152 /* turn-list traffic arena bytes per affected road */
#define GUD_SAVE_NEAR_METRES 21 /* save refused when less than this is left */
#define GUD_SAVE_WAYPOINT_METRES 20 /* way points at most this far ahead are dropped */
#define GUD_STAT_WORDS 21

/* Turn kinds the lists set themselves (low 31 bits; bit 31 is the picture side). */
#define GUD_TURN_SIDE_BIT 0x80000000u
#define GUD_TURN_START 1
#define GUD_TURN_DESTINATION 6
#define GUD_TURN_SPECIAL 11     /* an entry standing alone (entry state 5) */
#define GUD_TURN_BEFORE_POINT 17 /* the entry before a way point or the destination */
#define GUD_TURN_PLAIN 20       /* a turn kind of 0 reads as this */

/* Flags added to the record's flag byte in the turn and road lists. */
#define GUD_FLAG_LIGHT 1        /* the record's own bit 0: a traffic light */
#define GUD_FLAG_NEXT 4         /* the entry of the car's road (the next maneuver) */
#define GUD_FLAG_AHEAD 32       /* every entry beyond it */

/* Picture ids of the turn icons (the turn kind is added to the bases). */
#define GUD_ICON_BASE_VARIANT 0x03010001u  /* variant non-zero */
#define GUD_ICON_BASE 0x03020001u          /* variant 0 */
#define GUD_ICON_BASE_SIDE_VARIANT 0x03030001u
#define GUD_ICON_BASE_SIDE 0x03040001u
#define GUD_ICON_LANG_VARIANT_EN 0x03060000u /* + 1 kind 7, + 2 kind 9 */
#define GUD_ICON_LANG_VARIANT 0x03050000u
#define GUD_ICON_LANG_EN 0x03080000u
#define GUD_ICON_LANG 0x03070000u

/* ---- Turn list ---------------------------------------------------------------------- */

/* One entry of the turn list; under a main road, its sub-entries. */
typedef struct tagGMANEUVERTEXT {
    tagGOBJECTID stRoad;        /* road of the entry's record (cleared on some main-road entries) */
    uint32_t ulRecord;          /* the record's record number (road index + 1) */
    uint32_t ulTurnKind;        /* bit 31 the picture side */
    int32_t lDistance;          /* metres shown in the text; 0 for a journey-point entry of the main-road form */
    int32_t lMinutes;           /* from the car to the point */
    int32_t lRemain;            /* metres from the point to the destination */
    int32_t lLights;            /* traffic lights on the records the entry covers */
    int32_t lTrafficState;
    uint32_t ulEvent;           /* traffic event code of the record */
    tagGOBJECTID *pstEvents;    /* affected roads of the entry's stretch (turn-list traffic arena) */
    int32_t lEventCount;
    int32_t lFlags;             /* record flag byte + GUD_FLAG_NEXT / GUD_FLAG_AHEAD */
    int32_t lFromCar;           /* metres from the car to the point, at least 0 */
    GCHAR szText[GUD_TEXT_UNITS];
    uint32_t ulSubCount;
    tagGCOORD stCoord;
    struct tagGMANEUVERTEXT *pstSub; /* entries under a main road, or null */
} tagGMANEUVERTEXT;

typedef struct tagGMANEUVERTEXTLIST {
    uint32_t ulCount;
    tagGMANEUVERTEXT *pstItems;
} tagGMANEUVERTEXTLIST;

/* ---- Highway panel ------------------------------------------------------------------- */

typedef struct tagGHIGHWAYFACILITY {
    int32_t lFromCar;           /* metres */
    int32_t lMinutes;
    int32_t lSpecial;           /* the record's special-name information */
    GCHAR szName[GUD_NAME_UNITS];
} tagGHIGHWAYFACILITY;

typedef struct tagGHIGHWAYMANEUVERINFO {
    tagGOBJECTID stCurRoad;
    int32_t lNaviWord;          /* a word of the kernel's next-maneuver block */
    int32_t lToManeuver;        /* metres */
    int32_t lToManeuverSeconds;
    int32_t lToHighwayEnd;      /* metres */
    int32_t lToHighwayEndMinutes;
    int32_t lRemain;            /* metres to the destination */
    int32_t lRemainSeconds;
    GCHAR szCurName[GUD_NAME_UNITS];
    GCHAR szNextName[GUD_NAME_UNITS];
    GCHAR szAfterName[GUD_NAME_UNITS]; /* the road after the highway */
    int32_t lFacilityCount;
    tagGHIGHWAYFACILITY *pstFacilities;
} tagGHIGHWAYMANEUVERINFO;

/* ---- Road list ----------------------------------------------------------------------- */

typedef struct tagGGUIDEROADITEM {
    int32_t lRecord;
    uint32_t ulTurnKind;
    int32_t lLength;            /* metres from the previous record's point */
    int32_t lMinutes;           /* from the car to the point */
    int32_t lRemain;
    const GCHAR *pszName;       /* the road name or engine string 39 (kernel name store) */
    const GCHAR *pszNextName;
    int32_t lTrafficState;
    int32_t alReserved[2];
    int32_t lFlags;
    int32_t lFromCar;
    tagGOBJECTID stRoad;
    int32_t x;
    int32_t y;
    uint8_t ucClass;
    uint8_t ucNextClass;
    uint8_t ucNextKind;
    uint8_t ucZero;
} tagGGUIDEROADITEM;

typedef struct tagGGUIDEROADLIST {
    int32_t lCount;
    tagGGUIDEROADITEM *pstItems;
} tagGGUIDEROADLIST;

/* ---- Traffic bar --------------------------------------------------------------------- */

/* One road record of a run. */
typedef struct tagGGUIDEROADTMCREC {
    int32_t lState;
    int32_t lStart;             /* metres of its stretch's start from the route start */
} tagGGUIDEROADTMCREC;

/* One run of equal traffic state. */
typedef struct tagGGUIDEROADTMC {
    int32_t lFirst;             /* record numbers */
    int32_t lLast;
    int32_t lStart;             /* metres from the route start */
    int32_t lLength;
    GCHAR *pszNames;            /* road names joined by "," */
    int32_t lRecordCount;
    tagGGUIDEROADTMCREC *pstRecords;
    int32_t lState;
    int32_t lDelay;             /* minutes */
} tagGGUIDEROADTMC;

typedef struct tagGGUIDEROADTMCPOINT {
    int32_t lRun;
    int32_t lDistance;
} tagGGUIDEROADTMCPOINT;

typedef struct tagGGUIDEROADTMCLIST {
    int32_t lTotal;             /* route length, metres */
    int32_t lCarRun;
    int32_t lCarDistance;       /* metres from the route start */
    tagGGUIDEROADTMCPOINT astPoints[GUD_JOURNEY_ROWS];
    int32_t lRunCount;
    tagGGUIDEROADTMC *pstRuns;  /* road-traffic arena of the guidance state */
} tagGGUIDEROADTMCLIST;

/* ---- Route summary, statistics, cities ---------------------------------------------- */

typedef struct tagGGUIDEROUTEINFO {
    int32_t alOption[GUD_JOURNEY_ROWS];
    int32_t lFlag1;
    int32_t lFlag2;
    tagGDATETIME stCreated;
} tagGGUIDEROUTEINFO;

/* The kernel's statistics, words 0-3 as kernel words 1, 0, 3, 2 and word 20
 * in minutes. */
typedef struct tagGPATHSTATISTICINFO {
    uint32_t aulWord[GUD_STAT_WORDS];
} tagGPATHSTATISTICINFO;

typedef struct tagGPATHSTATISTICLIST {
    int32_t lCount;
    tagGPATHSTATISTICINFO *pstItems;
} tagGPATHSTATISTICLIST;

typedef struct tagGGUIDEROUTECITYINFO {
    int32_t lCount;
    const int32_t *plAdminCodes;  /* the kernel's list */
    int32_t *plMinutes;           /* per city */
} tagGGUIDEROUTECITYINFO;

/* ---- Road at a coordinate ------------------------------------------------------------- */

typedef struct tagGROADATCOORD {
    tagGOBJECTID stRoad;
    int32_t lValue;             /* first value of the bound-road record, copied unchanged */
    int32_t lDistance;          /* metres from the coordinate to the road */
    tagGCOORD stBound;          /* the bound point on the road */
    GCHAR szName[GUD_NAME_UNITS];
} tagGROADATCOORD;

GEXTERN_C_END

#endif
