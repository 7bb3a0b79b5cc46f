/*
 * The middle-layer guidance's own state (g_stguidance) and the helpers its
 * source files share: the route check, the language, the kernel's road
 * data of one request, the list cache keys and the main-road cache.
 * Internal to Engine/guide/middle and Engine/guide/business.
 */
#ifndef NAVI_ENGINE_GUD_STATE_H
#define NAVI_ENGINE_GUD_STATE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/middle/gud_types.h"

GEXTERN_C_BEGIN

/* One slot of the route list: listed while the handle is set and the
 * removed flag is 0. */
typedef struct tagGUDROUTESLOT {
    int32_t bRemoved;
    void *pRoute;
} tagGUDROUTESLOT;

/* A list cache key: the list is rebuilt when the key differs. */
typedef struct tagGUDCACHEKEY {
    void *pRoute;
    int32_t lLanguage;
    int32_t lExtra;             /* allRoad of the road list; from-start << 16 | level of the cities */
} tagGUDCACHEKEY;

/* The six cache keys, by use. */
enum {
    GUD_KEY_ROAD_LIST = 0,
    GUD_KEY_TURN_LIST = 1,
    GUD_KEY_CITIES = 2,
    GUD_KEY_HIGHWAY = 3,
    GUD_KEY_TMC = 4,            /* also the route of the road-traffic arena */
    GUD_KEY_SPARE = 5,
    GUD_KEY_COUNT = 6
};

/* The state record, in this order. */
typedef struct tagGGUIDANCE {
    tagGMANEUVERINFO stManeuver;            /* filled by GUD_GetManeuverInfo */
    tagVMPROMPTREC stPrompt;                /* written by the kernel with each prompt text */
    tagVMNAVIINFO stNavi;                   /* copy of the kernel's next-maneuver block */
    tagGGUIDEROUTECITYINFO stCities;
    int32_t bMainRoad;                      /* the turn list has the main-road form */
    int32_t bTraffic;                       /* the turn list carries event arrays */
    tagGMANEUVERTEXTLIST stTurnList;
    tagGGUIDEROADTMCLIST stTmc;             /* the traffic bar */
    tagGUDROUTESLOT astSlots[GUD_ROUTE_SLOTS];
    tagGGUIDEROADLIST stRoadList;
    int32_t *plTmcRanges;                   /* first and last record per run, while a bar is built */
    tagGHIGHWAYMANEUVERINFO stHighwayWork;  /* the working record */
    int32_t lFacilityCount;
    tagGHIGHWAYFACILITY *pstFacilities;
    tagGHIGHWAYMANEUVERINFO stHighwayOut;   /* the copy handed out on later requests */
    tagGPATHSTATISTICINFO astStat[GUD_ROUTE_SLOTS];
    tagGPATHSTATISTICLIST stStatList;       /* points at astStat */
    tagGBITMAP stIcon;                      /* the cached turn icon; nID -1 when empty */
    GCHAR szPrompt[GUD_PROMPT_UNITS];       /* fetched on each position tick */
    GCHAR szStartPrompt[GUD_PROMPT_UNITS];  /* fetched when the kernel starts on a route */
    int32_t lIconSide;                      /* icon keys: -1 when empty */
    int32_t lIconLanguage;
    int32_t lViaCounter;                    /* numbers the way points in the turn texts */
    int32_t lTurnCode;                      /* text scratch */
    int32_t bListBuilt;                     /* the turn list is built (GUD_FindRoadID) */
    int32_t lLastDistance;                  /* the group distance of the last composed entry */
    int32_t lIconVariant;                   /* -1 when empty */
    GCHAR szLastPrompt[GUD_PROMPT_UNITS];   /* spoken again by GUD_RepeatNaviSound */
    int32_t lLastPromptLanguage;
    tagGUDCACHEKEY astKeys[GUD_KEY_COUNT];
    uint8_t *pTmcBuffer;                    /* road-traffic arena */
    tagGRANDOMALLOCATOR stTmcArena;
    uint8_t *pEventBuffer;                  /* turn-list traffic arena */
    tagGRANDOMALLOCATOR stEventArena;
    size_t eventBytes;
    uint32_t ulLocTime;                     /* last location handed to the kernel (positioning writes it) */
    tagVMCARLOC stLocPos;
    GPLAYWAVECB pfnPlayWave;
    GSOUNDCB pfnSound;
    int32_t bGuiding;                       /* 1 from a successful start until the stop */
    tagVMPROMPTREC stPlayedPrompt;          /* the record of the text last handed to the sound callback */
    uint32_t ulPromptsPlayed;               /* texts handed to the sound callback by the position ticks */
} tagGGUIDANCE;

extern tagGGUIDANCE g_stguidance;
/* Points at g_stguidance (the positioning's view of it). */
extern tagGGUIDANCE *g_pstguidance;

/* ---- Shared helpers ----------------------------------------------------------------------------- */

/* The route a call is about: null means the guided one. GUD_OK with *out
 * set; GUD_ERR_ARGUMENT for a non-null route that is not listed;
 * GUD_ERR_NOT_GUIDING for null while nothing is guided. */
int32_t gud_ResolveRoute(void *route, void **out);
/* Parameter G_SYS_LANGUAGE (0 when unreadable). */
int32_t gud_Language(void);
/* Engine string index, never null (an empty text when missing). */
const GCHAR *gud_String(int32_t index);

/* One traffic pair of the kernel's traffic array. */
typedef struct tagGUDTMCPAIR {
    uint32_t ulState;
    uint32_t ulEvent;
} tagGUDTMCPAIR;

/* The kernel's road data of one request: route list records, the time and
 * traffic arrays (both indexed by record number) and the car. */
typedef struct tagGUDROADDATA {
    void *pRoute;
    const tagVMROUTELISTREC *pstRecords;
    int32_t lCount;
    const int32_t *plTimes;     /* seconds from the car to each record's point */
    int32_t lTimeCount;
    tagGUDTMCPAIR *pstTmc;      /* released with gud_ReleaseRoadData */
    int32_t lTmcCount;
    tagVMCURCARINFO stCar;      /* nRoad: index c of the car's road */
} tagGUDROADDATA;

/* What gud_ReadRoadData fetches. */
#define GUD_READ_ROADS 0x01     /* every road record */
#define GUD_READ_MANEUVERS 0x02 /* the maneuver records instead */
#define GUD_READ_TIMES 0x04
#define GUD_READ_TMC 0x08
#define GUD_READ_CAR 0x10

/* Fills out for route (already resolved); GUD_OK, or GUD_ERR_DATA when a
 * requested part is missing. Counts are not compared here. */
int32_t gud_ReadRoadData(void *route, int32_t what, tagGUDROADDATA *out);
/* Gives the kernel's traffic array back; safe on a zeroed record. */
void gud_ReleaseRoadData(tagGUDROADDATA *data);

/* ---- Route statistics and cities -------------------------------------------------------------- */

/* The kernel's statistics record in the screens' form: words 0-3 are the
 * kernel's words 1, 0, 3, 2; word 20 the remaining seconds in minutes. */
void GUD_VMPaStInfo2PaStInfo(const tagGUIDESTATREC *in, tagGPATHSTATISTICINFO *out);
/* Minutes from the car to each of count cities whose first roads are
 * roads[i], from the time array of data: one city gets the time to the
 * destination; of several, city 0 gets 0 and city i the time to the end of
 * its first road, until a road lies beyond the time array. */
void GUD_GetRouteCityETA(const int32_t *roads, const tagGUDROADDATA *data, int32_t *minutes, int32_t count);

/* ---- Main-road cache ----------------------------------------------------------------------------- */

/* One classified route: the record indexes where main roads begin, in
 * ascending order, then the record count as end mark. A route with a count
 * below 2 was classified and has no main roads. */
typedef struct tagGUDMAINROADCACHE {
    void *pRoute;
    int32_t *plIndexes;
    int32_t lCount;
} tagGUDMAINROADCACHE;

/* The entry 0-5 of a route's classification, or -1. */
int32_t GUD_GetMainRoadIndex(void *route, const tagGUDROADDATA *data);
/* The entry, or null outside 0-5 (the map's main-road drawing reads it). */
const tagGUDMAINROADCACHE *gud_MainRoadEntry(int32_t entry);
/* Frees the entry of route (null: all six). */
void gud_FreeMainRoadCache(void *route);
/* Frees every entry whose route is not keep. */
void gud_FreeMainRoadCacheExcept(void *keep);

/* ---- Turn-list composition shared by the plain and the main-road form ------------------------ */

/* Composes the entry that starts at record idx: 1 start, 2 way point, 3
 * destination, 4 otherwise; *next receives the record the next group starts
 * at, text the marked-up text (GUD_TEXT_UNITS), *chosen the record the entry
 * is filled from, *distance the group distance. */
int32_t GUD_ComRoadCrossInfo(const tagGUDROADDATA *data, int32_t idx, int32_t *next, int32_t *chosen,
                             int32_t *distance, GCHAR *text);
/* Fills the entry's fields from record r (no text, no distance). */
void GUD_RoadNode2GManeuvertext(const tagGUDROADDATA *data, int32_t r, tagGMANEUVERTEXT *entry);
/* The journey name of row 0-6 at record r (GUD_NAME_UNITS). */
void GUD_GetJourneyName(const tagGUDROADDATA *data, int32_t row, int32_t r, GCHAR *name);
/* Affected roads of records first..last: mode 0 their number, mode 1 their
 * ids written to out (returns 0). */
int32_t GUD_CollectTrafEventStreamNum(int32_t mode, tagGOBJECTID *out, const tagGUDROADDATA *data, int32_t first,
                                      int32_t last);
/* Makes the turn-list traffic arena hold affected * 152 bytes: 1, or 0 when
 * affected < 1 or memory runs out; *renewed 1 when the buffer was replaced. */
int32_t GUD_ManeuverTmcMEM_Initialize(int32_t affected, int32_t *renewed);
/* The main-road form of the turn list into the state (count, entries): GUD_OK or GUD_ERR_MEMORY. */
int32_t GUD_CopyMainRoadName(const tagGUDROADDATA *data, int32_t entry);

GEXTERN_C_END

#endif
