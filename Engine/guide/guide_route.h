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
 * road's attributes as the guidance data gives them. */
typedef struct tagGUIDEROAD {
    tagGVAEOBJECTID stKey;      /* 0: the link's identity in the route network */
    uint32_t unUnwritten;       /* 12: not written by the route module */
    uint8_t ucDirection;        /* 16: 1 driven against the link's direction */
    uint8_t ucAttached;         /* 17 */
    uint8_t ucRoadFlags;        /* 18: bits 0-1 cleared where a way point splits the road */
    uint8_t ucTypeFlags;        /* 19 */
    uint8_t ucKind;             /* 20 */
    uint8_t ucClass;            /* 21 */
    uint8_t ucLineFlags;        /* 22 */
    uint8_t ucAttrCount;        /* 23: entries of the attribute list */
    uint8_t ucJunctionCount;    /* 24 */
    uint8_t ucBackValue;        /* 25 */
    uint8_t ucWidthClass;       /* 26 */
    uint8_t ucReserved;         /* 27 */
    int16_t sValue;             /* 28 */
    uint16_t usLength;          /* 30: metres (segment lengths in decimetres, summed, / 10, rounded) */
    uint16_t usPointCount;      /* 32 */
    uint16_t usReserved;        /* 34 */
    int32_t nNameWord;          /* 36 */
    int32_t nMarker;            /* 40: 85 + n when the road ends at way point n */
    uint16_t *pusAttrs;         /* 44: ucAttrCount entries */
    tagGPOINT *pstPoints;       /* 48: usPointCount points in driving order */
    uint8_t *pucSigns;          /* 52: a 4-bit sign per point, first point in the high nibble */
    tagGRECT stBox;             /* 56: smallest x, largest y, largest x, smallest y */
    tagGUIDEBLOCK *pstGuide;    /* 72 */
    struct tagGUIDEROAD *pstNext; /* 76 */
    struct tagGUIDEROAD *pstPrev; /* 80 */
} tagGUIDEROAD;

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

/* The route block (640 bytes on 32-bit). */
typedef struct tagGUIDEROUTE {
    int32_t nRoadCount;                                 /* 0 */
    int32_t nMaxPoints;                                 /* 4: largest shape-point count of a road */
    tagGRECT stRect;                                    /* 8: bounding rectangle */
    uint8_t aucGuideWork[100];                          /* 24: guidance's working area */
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

#endif
