/*
 * Guide routes: the planner's result in the form that guidance, route
 * display and the route screens use, shared by the route module (which
 * builds, rebuilds and frees them) and guidance (which holds them in its
 * route list and attaches its own data to them). Guidance keeps no copy of
 * these records: this header is the one place that gives their meaning.
 *
 * A guide route is one route block (tagGUIDEROUTE) plus memory owned by its
 * route memory (tagGUIDEROUTEMEM): the journey point records, the chain of
 * road records (tagGUIDEROAD) from the start's projection to the
 * destination's, each with its shape points, point signs, attribute list
 * and guidance block, and whatever guidance allocates for the route.
 *
 * The in-memory records keep the field order of the 32-bit layouts; their
 * pointers are native. The two byte forms (compact and plain) are written
 * and read field by field with the offsets and sizes below, pointer fields
 * as 4-byte slots; the in-memory records are never copied as bytes.
 */
#ifndef NAVI_ENGINE_GUIDE_ROUTE_H
#define NAVI_ENGINE_GUIDE_ROUTE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/data/dbl_types.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* ---- Counts --------------------------------------------------------------- */

#define GUIDE_ROUTE_POINTS 7            /* start, five way points, destination */
#define GUIDE_ROUTE_MAX_VARIANTS 4      /* routes of one plan */
#define GUIDE_WAYPOINT_MARKER 85        /* road marker 85 + n: the road ends at way point n */
#define GUIDE_SIDE_MIN_DISTANCE 3       /* metres: closer destinations get side 0 */
#define GUIDE_SHORT_ROAD_METRES 4       /* roads this short lose the marker rules below */
#define GUIDE_NO_PROJECTION 200000000   /* distance sentinel of the nearest-point search */

/* Route memory: block table and block sizes. */
#define GUIDE_MEM_TABLE_START 128       /* block table entries at first */
#define GUIDE_MEM_TABLE_GROW 8          /* entries added when the table is full */
#define GUIDE_MEM_MIN_BLOCK 4096        /* smallest block */
#define GUIDE_MEM_BYTES_PER_ROAD_PAIR 400 /* block bytes per two roads */

/* ---- Records -------------------------------------------------------------- */

/* A route point record: the planner's leg-end record of one journey point
 * (36 bytes). A point is set when nX and nY are both above 0. */
typedef struct tagGUIDEROUTEPOINT {
    tagGVAEOBJECTID stKey;      /* road key of the leg's end link */
    uint32_t unSense;           /* travel sense on it */
    uint32_t unPosition;        /* metres from the link's start node */
    int32_t nX;                 /* longitude, 1e-6 degree */
    int32_t nY;                 /* latitude */
    int32_t nNext;
    int32_t nRule;              /* planning rule (reported per journey point) */
} tagGUIDEROUTEPOINT;

/* A projection record (24 bytes). For the start and the way points: the
 * point, a spare word, then its projection on the road. The destination
 * stores the same values projection first: nX, nY, nSpare hold the
 * projected x, y, z and the last three the destination's x, y and spare. */
typedef struct tagGUIDEPROJECTION {
    int32_t nX;
    int32_t nY;
    int32_t nSpare;
    int32_t nProjX;
    int32_t nProjY;
    int32_t nProjZ;
} tagGUIDEPROJECTION;

/* A journey point record (456 bytes): the kernel POI record and the town
 * name. */
typedef struct tagGUIDEJOURNEY {
    tagVMPOI stPoi;
    GCHAR szTown[32];
} tagGUIDEJOURNEY;

#define GUIDE_NAME_UNITS 64
#define GUIDE_ADDR_UNITS 64
#define GUIDE_TEL_UNITS 32
#define GUIDE_TOWN_UNITS 32

/* The signpost block of a road as guidance reads it (Engine/guide/kernel):
 * the route module fills the guidance block (tagGUIDEBLOCK below) with the
 * loader's junction groups and real-scene references and only carries it;
 * guidance gives its fields these roles:
 *   ucItemCount   signpost entry count (pstItems)
 *   ucLaneCount   signboard count (pstLanes)
 *   ucTextLength  "a byte" (no role)
 *   ucSpare       combine count (roads of a combined turn, counting back)
 *   pstSecond     junction picture reference, null for none: stKey read as
 *                 three 32-bit words (third word 0 = no picture), unPicture
 *                 the background picture id, unValue the arrow picture id
 *   pstItems      signpost entries (tagGUIDEITEM)
 *   pstLanes      signboards (tagGUIDELANE)
 * A signpost entry (tagGUIDEITEM): ucFlag entry kind (1 bound to a
 * maneuver), ucValue guide-post type (1 service area, 4 toll gate, other
 * exit boards), ucEntryCount name items, unValue service-area value (also
 * copied into guide posts), pstEntries the name items.
 * A name item (tagGUIDEENTRY): unObjectWord 32-bit name id, unValue item
 * kind (0 toll names, 7 and 8 service-area names, 9 exit number, not spoken;
 * others direction names), unSpare packed name index (written by guidance,
 * -1 none).
 * A signboard (tagGUIDELANE): unValue offset along the road in metres,
 * unPicture signboard picture id, stKey three-word picture key. */
#define GUIDE_ITEM_KIND_MANEUVER 1      /* tagGUIDEITEM.ucFlag: entry bound to a maneuver */
#define GUIDE_POST_SERVICE_AREA 1       /* tagGUIDEITEM.ucValue */
#define GUIDE_POST_TOLL 4
#define GUIDE_NAME_ITEM_TOLL 0          /* tagGUIDEENTRY.unValue */
#define GUIDE_NAME_ITEM_SA_FIRST 7
#define GUIDE_NAME_ITEM_SA_SECOND 8
#define GUIDE_NAME_ITEM_EXIT_NUMBER 9

/* An entry of a guidance item (12 bytes). */
typedef struct tagGUIDEENTRY {
    uint32_t unObjectWord;
    uint32_t unValue;
    uint32_t unSpare;
} tagGUIDEENTRY;

/* A guidance item (12 bytes on 32-bit): its third byte counts its entries. */
typedef struct tagGUIDEITEM {
    uint8_t ucFlag;
    uint8_t ucValue;
    uint8_t ucEntryCount;
    uint8_t ucSpare;
    uint32_t unValue;
    tagGUIDEENTRY *pstEntries;
} tagGUIDEITEM;

/* A lane record (20 bytes). */
typedef struct tagGUIDELANE {
    uint32_t unValue;
    uint32_t unPicture;
    tagGVAEOBJECTID stKey;
} tagGUIDELANE;

/* The second block of a guidance block (20 bytes). */
typedef struct tagGUIDESECOND {
    uint32_t unPicture;
    uint32_t unValue;
    tagGVAEOBJECTID stKey;
} tagGUIDESECOND;

/* A road's guidance block (20-byte head on 32-bit). What the items, lanes
 * and second block mean is guidance's; the route module only carries them. */
typedef struct tagGUIDEBLOCK {
    uint8_t ucItemCount;
    uint8_t ucLaneCount;
    uint8_t ucTextLength;
    uint8_t ucSpare;
    tagGUIDESECOND *pstSecond;
    tagGUIDEITEM *pstItems;
    tagGUIDELANE *pstLanes;
    uint8_t *pucText;
} tagGUIDEBLOCK;

/* A road record (84 bytes on 32-bit). Bytes 17 to 28 and word 36 are the
 * road's attributes as the guidance data gives them. Guidance's names for
 * the bytes (class and kind values: Engine/data/roadcodes.h; maneuver codes:
 * Engine/guide/maneuvercodes.h):
 *   18 ucRoadFlags   attribute byte (GUIDE_RD_ATTR_*)
 *   19 ucTypeFlags   link flag byte (GUIDE_RD_LINK_*)
 *   20 ucKind        kind byte;  21 ucClass  class byte (1 highest)
 *   23 ucAttrCount   lane count: entries of pusAttrs, "the word after the
 *                    maneuver code" (16-bit lane entries)
 *   25 ucBackValue   display byte (carried by both byte forms; no reader of
 *                    the sample city's data writes it)
 *   26 ucWidthClass  speed correction byte (the guidance record's width
 *                    class; not carried by the compact form: 0 on routes
 *                    read back from it)
 *   27 ucReserved    crossing flag byte (GUIDE_RD_CROSS_*; nothing writes it
 *                    yet: crossing counts then fail and a turn is announced
 *                    by its distance)
 *   36 nNameWord     32-bit name id (0 none)
 *   40 nMarker       maneuver code: 21 start, 22 destination, 85 + n way
 *                    point n, 99 final approach, 305/306 same-road turns,
 *                    the table codes of maneuvercodes.h
 *   52 pucSigns      packed per-point marks (4-bit, first point high nibble)
 *   72 pstGuide      signpost block (above) */
typedef struct tagGUIDEROAD {
    tagGVAEOBJECTID stKey;      /* 0: the link's identity in the route network */
    uint32_t unUnwritten;       /* 12: not written by the route module */
    uint8_t ucDirection;        /* 16: 1 driven against the link's direction */
    uint8_t ucAttached;         /* 17 */
    uint8_t ucRoadFlags;        /* 18: attribute byte; bits 0-1 cleared where a way point splits the road */
    uint8_t ucTypeFlags;        /* 19: link flag byte */
    uint8_t ucKind;             /* 20 */
    uint8_t ucClass;            /* 21 */
    uint8_t ucLineFlags;        /* 22 */
    uint8_t ucAttrCount;        /* 23: entries of the attribute list */
    uint8_t ucJunctionCount;    /* 24 */
    uint8_t ucBackValue;        /* 25: display byte */
    uint8_t ucWidthClass;       /* 26: speed correction byte */
    uint8_t ucReserved;         /* 27: crossing flag byte */
    int16_t sValue;             /* 28 */
    uint16_t usLength;          /* 30: metres (segment lengths in decimetres, summed, / 10, rounded) */
    uint16_t usPointCount;      /* 32 */
    uint16_t usReserved;        /* 34 */
    int32_t nNameWord;          /* 36: name id, 0 none */
    int32_t nMarker;            /* 40: maneuver code; 85 + n when the road ends at way point n */
    uint16_t *pusAttrs;         /* 44: ucAttrCount lane entries */
    tagGPOINT *pstPoints;       /* 48: usPointCount points in driving order */
    uint8_t *pucSigns;          /* 52: a 4-bit sign per point, first point in the high nibble */
    tagGRECT stBox;             /* 56: smallest x, largest y, largest x, smallest y */
    tagGUIDEBLOCK *pstGuide;    /* 72 */
    struct tagGUIDEROAD *pstNext; /* 76 */
    struct tagGUIDEROAD *pstPrev; /* 80 */
} tagGUIDEROAD;

/* Attribute byte (road record byte 18). */
#define GUIDE_RD_ATTR_LIGHT 0x01u       /* counted in statistics word 9; +45 s in the time estimate */
#define GUIDE_RD_ATTR_BIT1 0x02u        /* counted in statistics word 8; +30 s; prompt signpost text */
#define GUIDE_RD_ATTR_NOT_BRANCH 0x08u  /* not a branch road, not in detour lists */
#define GUIDE_RD_ATTR_VISIBLE 0x10u     /* the guidance data's flag of kinds above 10 */
/* Link flag byte (byte 19). */
#define GUIDE_RD_LINK_TURNBACK 0x04u    /* may start a turn-back (open to cars) */
#define GUIDE_RD_LINK_CROSS_INNER 0x08u /* cross-inner road (class 2): no prompt is composed on it */
#define GUIDE_RD_LINK_ROUNDABOUT 0x10u  /* roundabout road (class 4) */
#define GUIDE_RD_LINK_TURN_SIDE 0x20u   /* turn side: bit 31 of the turn picture id; 305 vs 306 */
/* Crossing flag byte (byte 27). */
#define GUIDE_RD_CROSS_TURN 0x02u       /* a crossing counted for turns of field 5 below 7 */
#define GUIDE_RD_CROSS_OTHER 0x08u      /* a crossing counted for turns of field 5 9 to 14 */

/* The layer byte of the 2D map's roads: name ids and comparisons with
 * positioning's road ids carry it (route keys carry level 0). */
#define GUIDE_ROAD_LAYER DB_ROAD_LAYER

/* One block of route memory. */
typedef struct tagGUIDEMEMBLOCK {
    uint8_t *pucMemory;
    int32_t nFree;
} tagGUIDEMEMBLOCK;

/* Route memory (28 bytes on 32-bit). */
typedef struct tagGUIDEROUTEMEM {
    int32_t nCapacity;          /* entries of the block table */
    int32_t nBlockSize;
    int32_t nUsed;              /* blocks in use */
    tagGUIDEMEMBLOCK *pstBlocks;
    uint8_t *pucNext;           /* next free byte of the current block */
    int32_t *pnFree;            /* free count of the current block */
    tagGUIDEROAD *pstRoads;     /* the road records */
} tagGUIDEROUTEMEM;

/* Guidance's working area in the route block (100 bytes, no pointers, so
 * both byte forms carry it as 25 little-endian words). anStat is the route
 * statistics block, GUIDE_STAT_* below. */
#define GUIDE_STAT_WORDS 21
typedef struct tagGUIDEWORK {
    int32_t anStat[GUIDE_STAT_WORDS];
    int32_t anSpare[4];
} tagGUIDEWORK;

/* Statistics words. 0 and 7 are set by route planning; 1-9 are totals over
 * the route, 10-20 the values remaining from the car. Buckets by road class
 * (navi::guideroute::statWordOfClass): word 2 class 2, word 3 class 1. */
#define GUIDE_STAT_PLAN_A 0
#define GUIDE_STAT_TOTAL 1
#define GUIDE_STAT_CLASS2 2
#define GUIDE_STAT_CLASS1 3
#define GUIDE_STAT_CLASS34 4
#define GUIDE_STAT_CLASS56 5
#define GUIDE_STAT_OTHER 6
#define GUIDE_STAT_PLAN_B 7
#define GUIDE_STAT_COUNT_BIT1 8         /* roads whose attribute byte has bit 1 */
#define GUIDE_STAT_COUNT_LIGHT 9        /* roads whose attribute byte has bit 0 */
#define GUIDE_STAT_REMAIN_TOTAL 10
#define GUIDE_STAT_REMAIN_PLAN_A 11
#define GUIDE_STAT_REMAIN_CLASS1 12     /* note: remaining class 1 before class 2 */
#define GUIDE_STAT_REMAIN_CLASS2 13
#define GUIDE_STAT_REMAIN_CLASS34 14
#define GUIDE_STAT_REMAIN_CLASS56 15
#define GUIDE_STAT_REMAIN_OTHER 16
#define GUIDE_STAT_REMAIN_PLAN_B 17
#define GUIDE_STAT_REMAIN_COUNT_BIT1 18
#define GUIDE_STAT_REMAIN_COUNT_LIGHT 19
#define GUIDE_STAT_REMAIN_TIME 20       /* seconds */

/* The 84-byte statistics record (RouteSou_UpdateDisEx,
 * guide_GetPathStatisticInfo): the same 21 words. */
typedef struct tagGUIDESTATREC {
    int32_t anStat[GUIDE_STAT_WORDS];
} tagGUIDESTATREC;

/* ---- Guidance's records hung on a route --------------------------------------
 * Built by guidance (Engine/guide/kernel) from the route's guide-data memory
 * (rou_GuideDataMem_Malloc) and freed with the route; in memory only, never
 * in a byte form. */

/* Roads per block of the extended table (one bounding rectangle a block). */
#define GUIDE_BLOCK_ROADS 100

/* Turn marks of an extended entry (combined turns). */
#define GUIDE_TURN_MARK_1 0x01u
#define GUIDE_TURN_MARK_2 0x02u
#define GUIDE_TURN_MARK_4 0x04u
#define GUIDE_TURN_MARK_8 0x08u
/* Entry marks of an extended entry. */
#define GUIDE_ENTRY_BOARDS_EXAMINED 0x02u  /* signboards examined (guide_GetSignPost) */
#define GUIDE_ENTRY_SPNAMES_RESOLVED 0x04u /* special names resolved */
#define GUIDE_ENTRY_SPNAMES_RANKED 0x08u   /* signpost names ranked */
#define GUIDE_ENTRY_HAS_SIGNPOSTS 0x10u    /* the road has signpost entries */
#define GUIDE_ENTRY_SAME_ROAD_TURN 0x20u   /* same-road turn (codes 305/306) */
#define GUIDE_ENTRY_KIND78 0x40u           /* maneuver of field 5 = 7 or 8 */
#define GUIDE_ENTRY_PIC_CHECKED 0x01u      /* junction pictures checked (RouteMap_LoadZoomPic) */
#define GUIDE_ENTRY_PIC_VARIANT1 0x80u     /* the junction picture is of variant 1 (arrow drawn in) */

/* Per-road entry of the extended table (56 bytes on 32-bit). */
typedef struct tagGUIDEROADEX {
    int32_t nIndex;             /* this road's index in the route */
    int32_t nPrevManeuver;      /* nearest maneuver road before this one, -1 none */
    int32_t nNextManeuver;      /* nearest maneuver road at or after this one, -1 none */
    int32_t nNextOneOff;        /* nearest one-off road (types 1, 9-12) before the next maneuver, -1 */
    int32_t nNextType9;         /* nearest road of action type 9 at or after this one, -1 */
    int32_t nStartDis;          /* metres from the route start to this road's start */
    void *pst3DRoads;           /* this road's 3D roads (3D table) */
    int32_t nTrafficSpeed;      /* km/h, written by the traffic update */
    void *pstEvent;             /* traffic event attached to the road, null none */
    int32_t *pnPointDis;        /* cumulative distance of each point from the first, decimetres */
    int32_t nNameIndex;         /* packed name index of the road name, -1 none */
    uint16_t us3DCount;
    uint16_t usActionID;        /* action sound id of the road's maneuver code */
    uint8_t ucTurnMarks;        /* GUIDE_TURN_MARK_* */
    uint8_t ucEntryMarks;       /* GUIDE_ENTRY_* */
    int8_t cTrafficState;       /* written by the traffic update */
    tagGUIDEROAD *pstRoad;      /* the route's road record */
} tagGUIDEROADEX;

/* Head marks of the extended table. */
#define GUIDE_EX_MARK_NAMES_READ 0x0001u
#define GUIDE_EX_MARK_STAT_DONE 0x0004u

/* The extended table (48-byte head on 32-bit). */
typedef struct tagGUIDEROUTEEX {
    int32_t n3DCount;           /* 3D roads, 0 unless the 3D table is built */
    int32_t nWord1;             /* 0 */
    uint16_t usMarks;           /* GUIDE_EX_MARK_* */
    struct tagGUIDENAMEARENA *pstNames; /* name arena, null until names are read */
    int32_t nManeuverCount;     /* maneuver roads (counted by the statistics) */
    int32_t nBlockCount;        /* ceiling(road count / 100) */
    tagGRECT *pstBlockRects;    /* one bounding rectangle a block of 100 roads */
    tagGUIDEROADEX *pstRoads;   /* the per-road entries */
    void *pst3DRoads;           /* the 3D road list */
    int32_t n3DBlockCount;
    tagGRECT *pst3DBlockRects;
    int32_t nWord11;            /* 0 */
    struct tagGUIDEEVENTMEM *pstEventMem; /* traffic events along the route (in memory only), null until read */
} tagGUIDEROUTEEX;

/* Traffic events along the route: blocks of 50 events from the route memory, at most 100 blocks. */
#define GUIDE_EVENT_BLOCK_EVENTS 50
#define GUIDE_EVENT_BLOCKS 100
typedef struct tagGUIDEEVENTMEM {
    int32_t nBlocks;                        /* blocks taken */
    uint8_t *apBlock[GUIDE_EVENT_BLOCKS];
    int32_t nUsed;                          /* events in the last block */
    int32_t nCount;                         /* events held */
} tagGUIDEEVENTMEM;

/* Name arena: sizes and limits. */
#define GUIDE_NAME_ARENA_HEAD 2048       /* the head's 32-bit size; allocate sizeof(tagGUIDENAMEARENA) */
#define GUIDE_NAME_TEXT_BLOCK 51200      /* text pool block */
#define GUIDE_NAME_TEXT_BLOCK_RESTORE 32256 /* text pool block of an arena made by a name restore */
#define GUIDE_NAME_ENTRY_BLOCK 16000     /* entry pool block */
#define GUIDE_NAME_POOL_BLOCKS 99        /* blocks of one pool */
#define GUIDE_NAME_ENTRY_BLOCKS 100      /* entry blocks */
#define GUIDE_NAME_BLOCK_ENTRIES 1000    /* entries a block: packed index = block x 1,000 + entry */
#define GUIDE_NAME_BUFFER_MAX_TEXT 315   /* bytes of UTF-8 text of a name-buffer entry, at most */
#define GUIDE_NAME_BUFFER_HEAD 16        /* name-buffer entry head: 12-byte name id, 32-bit length */

/* One pool of the arena: blocks of nBlockSize bytes from the route memory,
 * handed out by a sequential allocator over the current block. */
typedef struct tagGUIDEPOOL {
    int32_t nBlockSize;
    int32_t nBlocks;            /* blocks taken */
    int32_t nCurrent;           /* the block being filled */
    int32_t nUsed;
    uint8_t *apBlocks[GUIDE_NAME_POOL_BLOCKS];
    tagGSEQALLOCATOR stAlloc;
} tagGUIDEPOOL;

/* A name entry (16 bytes on 32-bit): the name id (first 8 bytes of the road
 * id, then the 32-bit name id) and its text in the text pool. */
typedef struct tagGUIDENAMEENTRY {
    tagGVAEOBJECTID stNameId;
    GCHAR *pszText;
} tagGUIDENAMEENTRY;

/* The name arena of a route. */
typedef struct tagGUIDENAMEARENA {
    tagGUIDEPOOL stText;
    tagGUIDEPOOL stEntry;
    tagGUIDENAMEENTRY *apBlocks[GUIDE_NAME_ENTRY_BLOCKS];
    uint8_t ucLanguage;         /* language the texts were read in (guidance's language parameter) */
    int8_t cLastBlock;          /* last entry block */
    int16_t sLastEntry;         /* last entry in it, -1 when the arena is empty */
    int32_t nFixed;             /* 1: loaded from a name package, not re-read on a language change */
} tagGUIDENAMEARENA;

/* A city list of a route (one per level): road indexes and administrative
 * codes, at most 200 entries for level 3 and 1,000 for level 4. */
#define GUIDE_CITY_LEVELS 2             /* city lists of levels 3 and 4 */
#define GUIDE_CITY_MAX_LEVEL3 200
#define GUIDE_CITY_MAX_LEVEL4 1000
typedef struct tagGUIDECITYLIST {
    int32_t nCount;
    int32_t *pnRoads;
    int32_t *pnCodes;
} tagGUIDECITYLIST;

/* The route block (640 bytes on 32-bit; its byte forms). Guidance reads:
 * nReplan the recalculation mark (positive after a recalculation, 0 new);
 * astPoint[0] the start binding (the deviation check compares stKey's mesh
 * and object ids, unSense and unPosition); way point k is in use when
 * astPoint[k] is set (x and y above 0); nDestSide the destination side;
 * anRoadIndex[] the journey points' road indexes; astProj[] the two
 * positions of each journey point. The tail after aucZero is in memory only
 * and never in a byte form. */
typedef struct tagGUIDEROUTE {
    int32_t nRoadCount;                                 /* 0 */
    int32_t nMaxPoints;                                 /* 4: largest shape-point count of a road */
    tagGRECT stRect;                                    /* 8: bounding rectangle */
    tagGUIDEWORK stGuideWork;                           /* 24: guidance's working area (statistics) */
    int32_t nPointCount;                                /* 124: journey points */
    tagGUIDEJOURNEY *pstJourney;                        /* 128 */
    tagGUIDEROUTEPOINT astPoint[GUIDE_ROUTE_POINTS];    /* 132 */
    tagGUIDEPROJECTION astProj[GUIDE_ROUTE_POINTS];     /* 384 */
    int32_t nDestSide;                                  /* 552: side test of the destination, 0 when on the road */
    int32_t anRoadIndex[GUIDE_ROUTE_POINTS];            /* 556: -1 start; way point: road ending at it; destination: last road */
    int32_t nFlags;                                     /* 584: bit 0 an option was violated */
    int32_t nReplan;                                    /* 588 */
    int32_t nTraffic;                                   /* 592: 1 the variant used traffic */
    uint8_t aucOption[8];                               /* 596: first 8 bytes of the request's option block */
    tagGUIDEROUTEMEM stMem;                             /* 604 */
    uint8_t aucZero[8];                                 /* 632 */
    /* In memory only (not in the byte forms): guidance's records. */
    struct tagGUIDEROUTEEX *pstEx;                      /* extended table, null until built */
    struct tagGUIDECITYLIST *apstCities[GUIDE_CITY_LEVELS]; /* city lists of levels 3 and 4 */
} tagGUIDEROUTE;

/* ---- Byte forms ------------------------------------------------------------ */

/* Sizes. */
#define GUIDE_BF_ROUTE_BYTES 640
#define GUIDE_BF_JOURNEY_BYTES 332      /* a journey point in bytes */
#define GUIDE_BF_ROAD_BYTES 84          /* a road record (plain form) */
#define GUIDE_BF_ROUTE_POINT_BYTES 36
#define GUIDE_BF_PROJECTION_BYTES 24
#define GUIDE_BF_POINT_BYTES 12         /* a shape point (plain form) */
#define GUIDE_BF_EX_POINT_BYTES 4       /* a shape point (compact form: two i16 deltas) */
#define GUIDE_BF_ATTR_BYTES 2
#define GUIDE_BF_GUIDE_HEAD_BYTES 20
#define GUIDE_BF_SECOND_BYTES 20
#define GUIDE_BF_LANE_BYTES 20
#define GUIDE_BF_ITEM_BYTES 12
#define GUIDE_BF_ENTRY_BYTES 12
#define GUIDE_BF_ANCHOR_BYTES 12        /* i32 x, i32 y, i32 end index */
#define GUIDE_BF_MASK_BYTES 2
#define GUIDE_BF_POINTER_BYTES 4        /* a pointer slot */
#define GUIDE_BF_OBJECT_ID_BYTES 12

/* Offsets in the route block. */
#define GUIDE_BF_AT_ROAD_COUNT 0
#define GUIDE_BF_AT_MAX_POINTS 4
#define GUIDE_BF_AT_RECT 8
#define GUIDE_BF_AT_GUIDE_WORK 24
#define GUIDE_BF_GUIDE_WORK_BYTES 100
#define GUIDE_BF_AT_POINT_COUNT 124
#define GUIDE_BF_AT_JOURNEY 128
#define GUIDE_BF_AT_ROUTE_POINTS 132
#define GUIDE_BF_AT_PROJECTIONS 384
#define GUIDE_BF_AT_DEST_SIDE 552
#define GUIDE_BF_AT_ROAD_INDEX 556
#define GUIDE_BF_AT_FLAGS 584
#define GUIDE_BF_AT_REPLAN 588
#define GUIDE_BF_AT_TRAFFIC 592
#define GUIDE_BF_AT_OPTION 596
#define GUIDE_BF_OPTION_BYTES 8
#define GUIDE_BF_AT_MEMORY 604
#define GUIDE_BF_MEMORY_BYTES 28
#define GUIDE_BF_AT_ZERO 632

/* Offsets in a journey point in bytes (332). */
#define GUIDE_BF_JP_OBJECT 0
#define GUIDE_BF_JP_ADMIN 12
#define GUIDE_BF_JP_CATEGORY 16
#define GUIDE_BF_JP_COORD 20
#define GUIDE_BF_JP_NAVI 32
#define GUIDE_BF_JP_NAME 44
#define GUIDE_BF_JP_NAME_BYTES 96
#define GUIDE_BF_JP_ADDR 140
#define GUIDE_BF_JP_ADDR_BYTES 96
#define GUIDE_BF_JP_TEL 236
#define GUIDE_BF_JP_TEL_BYTES 48
#define GUIDE_BF_JP_TOWN 284
#define GUIDE_BF_JP_TOWN_BYTES 48
/* Units kept when a text is read back. */
#define GUIDE_BF_JP_NAME_UNITS 63
#define GUIDE_BF_JP_ADDR_UNITS 63
#define GUIDE_BF_JP_TEL_UNITS 31
#define GUIDE_BF_JP_TOWN_UNITS 31

/* Offsets in a road record (84). */
#define GUIDE_BF_RD_KEY 0
#define GUIDE_BF_RD_UNWRITTEN 12
#define GUIDE_BF_RD_DIRECTION 16
#define GUIDE_BF_RD_ATTRIBUTES 17       /* bytes 17-27 */
#define GUIDE_BF_RD_VALUE 28
#define GUIDE_BF_RD_LENGTH 30
#define GUIDE_BF_RD_POINT_COUNT 32
#define GUIDE_BF_RD_RESERVED 34
#define GUIDE_BF_RD_NAME_WORD 36
#define GUIDE_BF_RD_MARKER 40
#define GUIDE_BF_RD_ATTRS 44
#define GUIDE_BF_RD_POINTS 48
#define GUIDE_BF_RD_SIGNS 52
#define GUIDE_BF_RD_BOX 56
#define GUIDE_BF_RD_GUIDE 72
#define GUIDE_BF_RD_NEXT 76
#define GUIDE_BF_RD_PREV 80

/* Compact form: the mask of a road header. Bits 0x0001-0x0100 and
 * 0x1000-0x4000: the byte or word is written (it is not zero); bits 0x0200,
 * 0x0400, 0x0800 and 0x8000: the part is present in the road's data. */
#define GUIDE_EX_BYTE16 0x0001u
#define GUIDE_EX_BYTE18 0x0002u
#define GUIDE_EX_BYTE19 0x0004u
#define GUIDE_EX_BYTE20 0x0008u
#define GUIDE_EX_BYTE21 0x0010u
#define GUIDE_EX_BYTE22 0x0020u
#define GUIDE_EX_BYTE23 0x0040u
#define GUIDE_EX_WORD36 0x0080u
#define GUIDE_EX_VALUE28 0x0100u
#define GUIDE_EX_ATTRS 0x0200u
#define GUIDE_EX_POINTS 0x0400u
#define GUIDE_EX_SIGNS 0x0800u
#define GUIDE_EX_WORD40 0x1000u
#define GUIDE_EX_BYTE24 0x2000u
#define GUIDE_EX_BYTE25 0x4000u
#define GUIDE_EX_GUIDE 0x8000u
#define GUIDE_EX_ALWAYS_17_20 4         /* bytes 17 to 20 are always written */
#define GUIDE_EX_HEAD_FIXED_BYTES 20    /* u16 length, u16 point count, 16-byte box */
/* Largest coordinate difference from an anchor. */
#define GUIDE_EX_ANCHOR_SPAN 32766

GEXTERN_C_END

#ifdef __cplusplus
#include "Engine/data/roadcodes.h"

namespace navi::guideroute {

// The statistics word a road's length is summed into by its class (class 1
// word 3, class 2 word 2, classes 3-4 word 4, 5-6 word 5, any other word 6),
// and the remaining-value word of the same bucket.
constexpr int32_t statWordOfClass(uint8_t lineClass)
{
    namespace rc = navi::roadcodes;
    switch (lineClass) {
    case rc::kClassMotorway: return GUIDE_STAT_CLASS1;
    case rc::kClassJunctionInner: return GUIDE_STAT_CLASS2;
    case rc::kClassTrunk: case rc::kClassRoundabout: return GUIDE_STAT_CLASS34;
    case rc::kClassPrimary: case rc::kClassSecondary: return GUIDE_STAT_CLASS56;
    default: return GUIDE_STAT_OTHER;
    }
}
constexpr int32_t remainWordOfClass(uint8_t lineClass)
{
    switch (statWordOfClass(lineClass)) {
    case GUIDE_STAT_CLASS1: return GUIDE_STAT_REMAIN_CLASS1;
    case GUIDE_STAT_CLASS2: return GUIDE_STAT_REMAIN_CLASS2;
    case GUIDE_STAT_CLASS34: return GUIDE_STAT_REMAIN_CLASS34;
    case GUIDE_STAT_CLASS56: return GUIDE_STAT_REMAIN_CLASS56;
    default: return GUIDE_STAT_REMAIN_OTHER;
    }
}

}  // namespace navi::guideroute
#endif

#endif
