/*
 * Route network files: layout and decoding.
 *
 * The one description of the bytes of the route network file (type 43: a
 * three-level road graph stored as compressed blocks of meshes), the mesh
 * corridor file (type 11) and the city corridor file (type 10). The route
 * data library reads through the functions below; tools/mapdb writes with the
 * same constants and element structs.
 *
 * Every function works on bytes already in memory (a whole file, or one
 * decoded block) and never reads outside them. Every count, offset and size
 * taken from the bytes is checked against the bytes it points into; a value
 * that does not fit makes the element (link, node, mesh, block) absent: the
 * function answers ROULF_ABSENT and leaves its output zeroed.
 */
#ifndef NAVI_ENGINE_ROULFILE_H
#define NAVI_ENGINE_ROULFILE_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Results. */
enum {
    ROULF_OK = 0,
    ROULF_ABSENT = -1
};

/* File types of the map database's configuration. */
#define ROULF_FILE_NETWORK 43u         /* route network, per city */
#define ROULF_FILE_MESH_CORRIDOR 11u   /* level-2 mesh corridor, per city */
#define ROULF_FILE_CITY_CORRIDOR 10u   /* city corridor, per region */

/* ---- File type 43: head, level table, mesh entries ---- */
enum {
    ROULF_HEAD_SIZE = 112,           /* common head of the map database */
    ROULF_MAX_STORED_AT = 112,       /* u32 largest stored block */
    ROULF_MAX_DECODED_AT = 116,      /* u32 largest decoded block */
    ROULF_MAX_DOWNLINKS_AT = 128,    /* u32 largest down-link list of one link */
    ROULF_LEVEL_TABLE_AT = 136,
    ROULF_LEVEL_ENTRY_SIZE = 12,     /* u32 unused, u32 mesh count, u32 table position */
    ROULF_LEVEL_COUNT_AT = 4,
    ROULF_LEVEL_TABLE_POS_AT = 8,
    ROULF_LEVELS = 3,
    ROULF_FILE_HEAD_SIZE = 136 + 3 * 12,
    ROULF_MESH_ENTRY_SIZE = 8,
    ROULF_DATA_OFFSET = 5,           /* added to every block position of a mesh entry */
    ROULF_BLOCK_HEAD_SIZE = 28,      /* block-split meshes only */
    ROULF_SIZES_SIZE = 8,            /* u32 stored, u32 decoded */
    ROULF_DIR_WIDE_SIZE = 12,        /* u32 distance, u32 first link, u32 count */
    ROULF_DIR_NARROW_SIZE = 8,       /* u32 distance, u16 first link, u16 count */
    ROULF_ARC_SIZE = 24,
    ROULF_MESH_HEAD_SIZE = 80
};
/* Mesh entry word 0. */
#define ROULF_ENTRY_SPLIT 0x80000000u    /* block head, link-to-block map, blocks */
#define ROULF_ENTRY_WIDE_DIR 0x40000000u /* 12-byte block directory entries */
#define ROULF_ENTRY_POS_MASK 0x3FFFFFFFu
/* Layer of the data layer that holds each level's files. */
#define ROULF_LEVEL_LAYER(level) (4 - (level))

/* Block head offsets. */
enum {
    ROULF_BH_TO_MAP = 0,       /* bytes from the end of the head to the link-to-block map */
    ROULF_BH_TOTAL_LINKS = 4,
    ROULF_BH_BLOCKS = 8,
    ROULF_BH_BASE_A = 12,      /* links below BASE_A + BASE_B with no block: base part */
    ROULF_BH_BASE_B = 16,
    ROULF_BH_NEAR_FIRST = 20,
    ROULF_BH_NEAR_COUNT = 24
};

/* ---- Decoded block: u16 mesh count, mesh heads, mesh stretches ---- */
/* Mesh head offsets. */
enum {
    ROULF_MH_MESH = 0,
    ROULF_MH_WIDE = 8,          /* byte: 1 wide (32-bit indices), 0 narrow */
    ROULF_MH_SUBKEY = 9,
    ROULF_MH_PATCHES = 10,      /* u16 */
    ROULF_MH_PROHIBITED = 12,
    ROULF_MH_TIMED = 16,
    ROULF_MH_RELATED = 20,
    ROULF_MH_BORDERS = 24,
    ROULF_MH_NODES = 28,
    ROULF_MH_COMPLEX = 32,
    ROULF_MH_LINKS = 36,        /* block-split mesh: links of the base part */
    ROULF_MH_UPLINKS = 40,
    ROULF_MH_DOWN_HEADS = 44,
    ROULF_MH_DOWN_ENTRIES = 48,
    ROULF_MH_FULL_LISTS = 52,
    ROULF_MH_FULL_INDEX = 56,
    ROULF_MH_TURNS = 60,        /* turn values and crossing pairs */
    ROULF_MH_CROSS_LINKS = 64
};

/* The arrays of a mesh stretch in stored order. */
typedef enum {
    ROULF_A_FULL_INDEX = 0, /* complex-node full link index, u16 */
    ROULF_A_FULL_LISTS,     /* complex-node full link lists, link indices */
    ROULF_A_NODES,          /* 16 / 8 bytes */
    ROULF_A_BORDERS,        /* 16 bytes */
    ROULF_A_PATCH_KEYS,     /* 8 bytes */
    ROULF_A_PATCH_TARGETS,  /* 12 bytes */
    ROULF_A_LINK_ENDS,      /* two node indices */
    ROULF_A_RELATED,        /* link indices */
    ROULF_A_RELATED_DIRS,   /* one byte each */
    ROULF_A_ARCS,           /* 24 bytes */
    ROULF_A_UPLINKS,        /* u32 upper object id */
    ROULF_A_UPLINK_POS,     /* u16 1-based position in the upper down-link list */
    ROULF_A_PROHIBITED,     /* 2 bytes */
    ROULF_A_TIMED,          /* 12 bytes */
    ROULF_A_COMPLEX,        /* 16 / 12 bytes */
    ROULF_A_TURNS,          /* 4 bytes */
    ROULF_A_COMPLEX_TURNS,  /* 4 bytes: u16 count, u16 first turn entry */
    ROULF_A_CROSS_PAIRS,    /* 12 / 8 bytes */
    ROULF_A_CROSS_LINKS,    /* link indices */
    ROULF_A_CROSS_BYTES,    /* one byte each */
    ROULF_A_DOWN_FIRST,     /* u32 first entry */
    ROULF_A_DOWN_COUNT,     /* u16 entry count */
    ROULF_A_DOWN_ENTRIES,   /* 12 bytes */
    ROULF_ARRAYS
} tagROULARRAYID;

enum {
    ROULF_BORDER_SIZE = 16,
    ROULF_PATCH_KEY_SIZE = 8,
    ROULF_PATCH_TARGET_SIZE = 12,
    ROULF_TIMED_SIZE = 12,
    ROULF_TIMED_MAX_PERIODS = 4,
    ROULF_DOWN_ENTRY_SIZE = 12,
    ROULF_UPROAD_ENTRY_SIZE = 8
};

/* Node flags: wide bit / narrow bit. */
#define ROULF_NODE_COMPLEX_W 0x80000000u
#define ROULF_NODE_BORDER_W 0x40000000u
#define ROULF_NODE_PATCH_W 0x20000000u
#define ROULF_NODE_FLAG1_W 0x10000000u
#define ROULF_NODE_FLAG2_W 0x08000000u
#define ROULF_NODE_COMPLEX_N 0x8000u
#define ROULF_NODE_BORDER_N 0x4000u
#define ROULF_NODE_PATCH_N 0x2000u
#define ROULF_NODE_FLAG1_N 0x1000u
#define ROULF_NODE_FLAG2_N 0x0800u
#define ROULF_NODE_PROHIBITED_MASK 0x3Fu   /* bits 0-5 */
#define ROULF_NODE_RELATED_SHIFT 6
#define ROULF_NODE_RELATED_MASK_W 0x1Fu    /* bits 6-10 */
#define ROULF_NODE_RELATED_MASK_N 0x0Fu    /* bits 6-9 */
#define ROULF_NODE_TIMED_SHIFT_W 11        /* bits 11-15 */
#define ROULF_NODE_TIMED_MASK 0x1Fu
#define ROULF_NODE_TIMED_SHIFT_N 11        /* narrow: top 5 bits of B */
#define ROULF_NODE_FIRST_TIMED_MASK_N 0x7FFu
#define ROULF_COMPLEX_FLAG1 0x80u          /* byte 3 of a complex node */
#define ROULF_TIMED_NOT_APPLICABLE 0x04u
/* Arc record byte 3. */
#define ROULF_PASSAGE_MASK 0x03u
#define ROULF_PASSAGE_ALONG 1u
#define ROULF_PASSAGE_AGAINST 2u
#define ROULF_TOLL 0x04u
#define ROULF_KIND_SPECIAL_ONLY 0x10u

/* ---- Plain decoded elements ---- */
typedef struct tagROULFILEHEAD {
    uint32_t unMaxStored;
    uint32_t unMaxDecoded;
    uint32_t unMaxDownLinks;
    uint32_t aunMeshCount[ROULF_LEVELS];
    uint32_t aunTablePos[ROULF_LEVELS];   /* 0: the level has no data */
} tagROULFILEHEAD;

typedef struct tagROULBLOCKHEAD {
    uint32_t unToMap;
    uint32_t unTotalLinks;
    uint32_t unBlocks;
    uint32_t unBaseA;
    uint32_t unBaseB;
    uint32_t unNearFirst;
    uint32_t unNearCount;
} tagROULBLOCKHEAD;

/* A mesh entry located in the file, its sizes read and checked. */
typedef struct tagROULMESHENTRY {
    uint32_t unLevel;
    uint32_t unWord;          /* entry word 0 as stored */
    uint32_t unUpRoadPos;     /* 0: none */
    int32_t bSplit;
    int32_t bWideDir;
    uint32_t unBlockPos;      /* file position of the block (head or sizes) */
    tagROULBLOCKHEAD stHead;  /* zero unless split */
    uint32_t unStored;
    uint32_t unDecoded;
    uint32_t unDataPos;       /* file position of the stored bytes */
    uint32_t unMapPos;        /* split: link-to-block map */
    uint32_t unDirPos;        /* split: block directory */
} tagROULMESHENTRY;

/* One block of arc records of a block-split mesh. */
typedef struct tagROULBLOCKDIR {
    uint32_t unFirstLink;
    uint32_t unLinkCount;
    uint32_t unRecordsPos;    /* file position of the first arc record */
} tagROULBLOCKDIR;

typedef struct tagROULMESHHEAD {
    uint32_t unMesh;
    uint32_t unWord4;         /* not used by route planning */
    uint8_t u8Wide;
    uint8_t u8SubKey;
    uint16_t usPatches;
    uint32_t unProhibited;
    uint32_t unTimed;
    uint32_t unRelated;
    uint32_t unBorders;
    uint32_t unNodes;
    uint32_t unComplex;
    uint32_t unLinks;
    uint32_t unUpLinks;
    uint32_t unDownHeads;
    uint32_t unDownEntries;
    uint32_t unFullLists;
    uint32_t unFullIndex;
    uint32_t unTurns;
    uint32_t unCrossLinks;
} tagROULMESHHEAD;

/* A mesh of a decoded block: its head and where each array lies. */
typedef struct tagROULMESHVIEW {
    tagROULMESHHEAD stHead;
    const uint8_t *pBlock;                /* the decoded block */
    uint32_t unBlockSize;
    uint32_t unLinkTotal;                 /* link-end entries: links, or the block head's total */
    uint32_t aunPos[ROULF_ARRAYS];        /* offset of each array in the block */
    uint32_t aunCount[ROULF_ARRAYS];
    uint32_t unStretchPos;
    uint32_t unStretchSize;
} tagROULMESHVIEW;

typedef struct tagROULARC {
    uint8_t u8Kind;        /* byte 0 */
    uint8_t u8Class;       /* byte 1 low 4 bits (0-5 used) */
    uint8_t u8Byte1High;   /* byte 1 high 4 bits, kept for a faithful copy */
    uint8_t u8RoadType;    /* byte 2 high 4 bits */
    uint8_t u8Marks;       /* byte 2 low 4 bits */
    uint8_t u8Byte3;       /* passage (bits 0-1), toll (bit 2), compared whole by the costs */
    uint8_t u8StartBearing; /* 2-degree units */
    uint8_t u8EndBearing;
    uint16_t usRoadNumber;
    uint32_t unLength;     /* 0.1 m */
    uint8_t au8Extra[12];  /* bytes 12-23, not used by route planning */
} tagROULARC;

/* Arc record bytes 12-23. Route planning never reads them; the city builder
 * (tools/citybuild) fills them for the tools and the guidance:
 *   12-13  u16 speed of the road in km/h (its speed limit, else the default of
 *          its kind; 0 unknown)
 *   14     marks: bit 0 a connector, a two-way link of length 0 that the
 *          builder adds where the links at one point lie in several meshes
 *          (it joins one road's end to the point's hub node); it is no road of
 *          the map, and path output leaves it out
 *   15-23  0 */
#define ROULF_ARC_SPEED_AT 12
#define ROULF_ARC_MARKS_AT 14
#define ROULF_ARC_MARK_CONNECTOR 0x01u
/* Speed in km/h of a decoded arc, and of a 24-byte record. */
static inline uint32_t roulf_ArcSpeed(const tagROULARC *arc)
{
    return (uint32_t)arc->au8Extra[ROULF_ARC_SPEED_AT - 12] | ((uint32_t)arc->au8Extra[ROULF_ARC_SPEED_AT - 11] << 8);
}
static inline uint32_t roulf_RecordSpeed(const uint8_t *record)
{
    return (uint32_t)record[ROULF_ARC_SPEED_AT] | ((uint32_t)record[ROULF_ARC_SPEED_AT + 1] << 8);
}
/* 1 for a connector (decoded arc, 24-byte record), else 0. */
static inline int32_t roulf_ArcIsConnector(const tagROULARC *arc)
{
    return (arc->au8Extra[ROULF_ARC_MARKS_AT - 12] & ROULF_ARC_MARK_CONNECTOR) != 0;
}
static inline int32_t roulf_RecordIsConnector(const uint8_t *record)
{
    return (record[ROULF_ARC_MARKS_AT] & ROULF_ARC_MARK_CONNECTOR) != 0;
}

typedef struct tagROULNODE {
    uint32_t unFlags;      /* the flag word as stored (narrow: 16 bits) */
    uint32_t unA;
    uint32_t unB;
    uint32_t unC;
    int32_t bComplex;
    int32_t bBorder;
    int32_t bPatch;
    int32_t bFlag1;
    int32_t bFlag2;        /* toll station */
    uint32_t unRelatedCount;
    uint32_t unProhibitedCount;
    uint32_t unTimedCount;
    uint32_t unFirstRelated;    /* simple nodes */
    uint32_t unFirstTimed;
    uint32_t unFirstProhibited;
} tagROULNODE;

typedef struct tagROULCOMPLEX {
    uint8_t u8Related;
    uint8_t u8Timed;
    uint8_t u8Prohibited;
    uint8_t u8Flags;       /* bit 7: node flag 1 */
    uint32_t unFirstRelated;
    uint32_t unFirstTimed;
    uint32_t unFirstProhibited;
} tagROULCOMPLEX;

typedef struct tagROULBORDER {
    uint32_t unLink;
    uint32_t unNeighbourNode;
    uint32_t unNeighbourMesh;
    uint8_t u8NeighbourSubKey;
} tagROULBORDER;

typedef struct tagROULPATCH {
    uint32_t aunKey[2];
    uint32_t unLink;
    uint32_t unNeighbourMesh;
    uint8_t u8NeighbourSubKey;
    uint8_t u8Direction;
} tagROULPATCH;

typedef struct tagROULRELATED {
    uint32_t unLink;
    uint8_t u8StartsHere;  /* 1: the link starts at the node, 0: it ends there */
} tagROULRELATED;

typedef struct tagROULPAIR {
    uint8_t u8In;          /* positions in the node's related-link list */
    uint8_t u8Out;
} tagROULPAIR;

typedef struct tagROULTIMED {
    uint8_t u8In;
    uint8_t u8Out;
    uint8_t u8Flags;       /* bit 2: not applicable */
    uint8_t u8Periods;     /* at most 4 */
    uint8_t au8FirstSlot[ROULF_TIMED_MAX_PERIODS];  /* half-hour slot of the day */
    uint8_t au8SlotCount[ROULF_TIMED_MAX_PERIODS];
} tagROULTIMED;

typedef struct tagROULTURN {
    uint8_t u8In;
    uint8_t u8Out;
    uint16_t usValue;
} tagROULTURN;

typedef struct tagROULRANGE {  /* complex-node turn index, crossing links, down-link heads */
    uint32_t unCount;
    uint32_t unFirst;
} tagROULRANGE;

typedef struct tagROULCROSSPAIR {
    uint32_t unIn;
    uint32_t unOut;
    uint16_t usCount;
    uint16_t usFirst;
} tagROULCROSSPAIR;

typedef struct tagROULCROSSLINK {
    uint32_t unLink;
    uint8_t u8Byte;
} tagROULCROSSLINK;

typedef struct tagROULUPLINK {
    uint32_t unUpperId;    /* sub-key << 24 | link index one level up; 0: none */
    uint16_t usPosition;   /* 1-based, in the upper link's down-link list */
} tagROULUPLINK;

typedef struct tagROULDOWNLINK {
    uint32_t unMesh;
    uint32_t unId;         /* sub-key << 24 | link index */
    uint32_t unLength;     /* 0.1 m */
} tagROULDOWNLINK;

#define ROULF_ID(subKey, index) (((uint32_t)(subKey) << 24) | ((uint32_t)(index) & 0xFFFFFFu))
#define ROULF_ID_SUBKEY(id) ((uint32_t)(id) >> 24)
#define ROULF_ID_INDEX(id) ((uint32_t)(id) & 0xFFFFFFu)

/* Up-road data of a level-0 mesh, decoded. */
typedef struct tagROULUPROAD {
    const uint8_t *pData;
    uint32_t unSize;
    uint32_t unSubMeshes;
} tagROULUPROAD;

/* Corridor files. */
enum {
    ROULF_MCORR_FLAG_AT = 108,      /* non-zero: a mesh count follows the head */
    ROULF_CCORR_AREA = 156,
    ROULF_CCORR_COUNT_AT = 112,
    ROULF_CCORR_CODES_AT = 116,
    ROULF_CCORR_MIN_CITIES = 2,
    ROULF_CCORR_MAX_CITIES = 1000,
    ROULF_CCORR_LAYOUT_BITS = 0,
    ROULF_CCORR_LAYOUT_INDEX1 = 64,
    ROULF_CCORR_LAYOUT_INDEX2 = 128,
    ROULF_CCORR_INDEX_SIZE = 16     /* four u32 bitset positions */
};

typedef struct tagROULMESHCORR {
    uint32_t unMeshes;     /* M */
    uint32_t unSide;       /* G */
    uint32_t unRowsPos;    /* M x u16 row numbers */
    uint32_t unBitsPos;    /* G x G rows of (G + 7) / 8 bytes */
    uint32_t unRowBytes;
} tagROULMESHCORR;

typedef struct tagROULCITYCORR {
    uint32_t unCities;     /* C */
    uint32_t unLayout;     /* 0, 64 or 128 */
    uint32_t unBytes;      /* (C + 7) / 8 */
    uint32_t unDataPos;    /* 116 + 4 C */
} tagROULCITYCORR;

/* ---- Element sizes ---- */
/* Bytes of one element of an array in a wide (1) or narrow (0) mesh. */
uint32_t roulf_ElementSize(tagROULARRAYID array, int32_t wide);

/* ---- Type 43 ---- */
/* The file head and level table; ROULF_ABSENT when the file is shorter than
 * the head or a level's table does not fit in the file (that level is then
 * cleared, the rest kept: the result is still ROULF_OK when any level
 * stands). */
int32_t roulf_ReadFileHead(const uint8_t *file, uint32_t size, tagROULFILEHEAD *head);
/* Locates mesh entry 'entry' (1-based) of a level, reads the block head and
 * the sizes and checks that the stored bytes, the link-to-block map and the
 * block directory lie in the file. ROULF_ABSENT: no table, entry above the
 * count, position 5 or less, zero sizes, a level-2 block whose two sizes
 * differ (level 2 is stored plainly), a block-split mesh whose map starts
 * inside the stored bytes, anything outside the file. */
int32_t roulf_ReadMeshEntry(const uint8_t *file, uint32_t size, const tagROULFILEHEAD *head, uint32_t level,
                            uint32_t entry, tagROULMESHENTRY *out);
/* Decodes the stored bytes into out (outSize at least unDecoded): inflated on
 * levels 0 and 1, which must give exactly unDecoded bytes; copied on level 2.
 * ROULF_ABSENT on an inflate error or a length mismatch. */
int32_t roulf_DecodeBlock(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint8_t *out,
                          uint32_t outSize);
/* Block number of a link of a block-split mesh (0: base part; n: block n),
 * ROULF_ABSENT when the link or the number is out of range. */
int32_t roulf_LinkBlock(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint32_t link);
/* Directory entry of block n (1-based); ROULF_ABSENT when n is above the
 * block count, the records lie outside the file or the link range is not
 * inside the mesh's links. */
int32_t roulf_ReadBlockDir(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint32_t block,
                           tagROULBLOCKDIR *out);
/* Arc record of a link in a block read by roulf_ReadBlockDir. */
int32_t roulf_BlockArc(const uint8_t *file, uint32_t size, const tagROULBLOCKDIR *dir, uint32_t link,
                       tagROULARC *out);

/* ---- Decoded block ---- */
/* Number of meshes of a decoded block, ROULF_ABSENT when the heads do not fit. */
int32_t roulf_BlockMeshCount(const uint8_t *block, uint32_t size);
/* Lays out the meshes of a decoded block into views[0..max). splitTotal is
 * the block head's total link count of a block-split mesh, else 0. Answers
 * the number of meshes laid out: a mesh whose stretch does not fit the block
 * (or whose wide flag is neither 0 nor 1) ends the walk, as every later
 * stretch starts after it. */
int32_t roulf_ParseBlock(const uint8_t *block, uint32_t size, uint32_t splitTotal, tagROULMESHVIEW *views,
                         uint32_t max);

/* Elements of a laid-out mesh; each checks its index and the indices it
 * holds against the mesh's own counts. */
int32_t roulf_Arc(const tagROULMESHVIEW *mesh, uint32_t link, tagROULARC *out);
int32_t roulf_LinkEnds(const tagROULMESHVIEW *mesh, uint32_t link, uint32_t *start, uint32_t *end);
int32_t roulf_Node(const tagROULMESHVIEW *mesh, uint32_t node, tagROULNODE *out);
int32_t roulf_Complex(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCOMPLEX *out);
int32_t roulf_Border(const tagROULMESHVIEW *mesh, uint32_t index, tagROULBORDER *out);
int32_t roulf_Patch(const tagROULMESHVIEW *mesh, uint32_t index, tagROULPATCH *out);
/* Index of a patch key in the mesh's keys, or -1. */
int32_t roulf_FindPatchKey(const tagROULMESHVIEW *mesh, uint32_t key0, uint32_t key1);
int32_t roulf_Related(const tagROULMESHVIEW *mesh, uint32_t entry, tagROULRELATED *out);
int32_t roulf_UpLink(const tagROULMESHVIEW *mesh, uint32_t link, tagROULUPLINK *out);
int32_t roulf_Prohibited(const tagROULMESHVIEW *mesh, uint32_t index, tagROULPAIR *out);
int32_t roulf_Timed(const tagROULMESHVIEW *mesh, uint32_t index, tagROULTIMED *out);
int32_t roulf_Turn(const tagROULMESHVIEW *mesh, uint32_t index, tagROULTURN *out);
int32_t roulf_ComplexTurns(const tagROULMESHVIEW *mesh, uint32_t complex, tagROULRANGE *out);
int32_t roulf_CrossPair(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCROSSPAIR *out);
int32_t roulf_CrossLink(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCROSSLINK *out);
int32_t roulf_DownHead(const tagROULMESHVIEW *mesh, uint32_t index, tagROULRANGE *out);
int32_t roulf_DownLink(const tagROULMESHVIEW *mesh, uint32_t index, tagROULDOWNLINK *out);
int32_t roulf_FullIndex(const tagROULMESHVIEW *mesh, uint32_t index, uint32_t *out);
int32_t roulf_FullList(const tagROULMESHVIEW *mesh, uint32_t index, uint32_t *link);
/* Decodes a 24-byte arc record. */
void roulf_DecodeArc(const uint8_t *record, tagROULARC *out);

/* ---- Up-road data ---- */
/* Sizes of the up-road data at pos; ROULF_ABSENT when zero or outside the file. */
int32_t roulf_UpRoadSizes(const uint8_t *file, uint32_t size, uint32_t pos, uint32_t *stored, uint32_t *decoded);
/* Copies (equal sizes) or inflates (exactly 'decoded' bytes) the up-road data into out. */
int32_t roulf_DecodeUpRoad(const uint8_t *file, uint32_t size, uint32_t pos, uint8_t *out, uint32_t outSize);
/* Checks the decoded up-road data: the sub-mesh counts and every link entry fit. */
int32_t roulf_ParseUpRoad(const uint8_t *data, uint32_t size, tagROULUPROAD *out);
/* Level-1 and level-2 road ids of a link of sub-mesh 'sub' (0-based). */
int32_t roulf_UpRoad(const tagROULUPROAD *up, uint32_t sub, uint32_t link, uint32_t *level1, uint32_t *level2);

/* ---- Type 11, type 10 ---- */
/* level2Meshes: the level-2 mesh count of the route network file, used when
 * the head's word at 108 is 0. ROULF_ABSENT when G is 0 or the rows or the
 * matrix do not fit in the file. */
int32_t roulf_ParseMeshCorridor(const uint8_t *file, uint32_t size, uint32_t level2Meshes, tagROULMESHCORR *out);
/* Row number (1..G) of mesh number k (1..M); ROULF_ABSENT out of range. */
int32_t roulf_MeshCorridorRow(const uint8_t *file, const tagROULMESHCORR *corr, uint32_t k);
/* 1 when mesh k lies in the corridor from mesh 'start' to mesh 'end', 0 when
 * not, ROULF_ABSENT when any of the three or their rows is out of range. */
int32_t roulf_MeshInCorridor(const uint8_t *file, const tagROULMESHCORR *corr, uint32_t start, uint32_t end,
                             uint32_t k);
/* ROULF_ABSENT when C is outside 2..1000, the layout unknown or the codes and
 * the bitsets (layout 0) or the index (64, 128) do not fit in the file. */
int32_t roulf_ParseCityCorridor(const uint8_t *file, uint32_t size, tagROULCITYCORR *out);
uint32_t roulf_CityCode(const uint8_t *file, const tagROULCITYCORR *corr, uint32_t index);
/* Index (0-based) of a city code, or -1. */
int32_t roulf_CityIndex(const uint8_t *file, const tagROULCITYCORR *corr, uint32_t code);
/* Bitset of the cities between cities 'start' and 'end' (0-based) into
 * bits[0..unBytes): layouts 64 and 128 OR the four bitsets, a position of 0
 * or one whose bitset lies outside the file adds nothing. ROULF_ABSENT when
 * start or end is not below C. */
int32_t roulf_CityCorridor(const uint8_t *file, uint32_t size, const tagROULCITYCORR *corr, uint32_t start,
                           uint32_t end, uint8_t *bits);

GEXTERN_C_END

#endif
