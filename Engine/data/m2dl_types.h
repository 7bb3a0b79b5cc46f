/*
 * Records of the 2D map: what a loaded mesh holds (roads, lines, areas with
 * their triangle lists, points, labels, road properties, pack records) and
 * the requests and answers of the 2D loader (m2dl_*).
 *
 * Every pointer of a loaded mesh points into the mesh's one block, which the
 * mesh record owns until m2dl_Free. Records keep the documented field order;
 * the mesh files themselves are read field by field (m2dl_file.cpp).
 */
#ifndef NAVI_ENGINE_M2DL_TYPES_H
#define NAVI_ENGINE_M2DL_TYPES_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

/* Point formats of a mesh read. */
#define M2DL_FORMAT_MAP 1        /* i32 x, y, z (12 bytes) */
#define M2DL_FORMAT_WORLD 2      /* i32 x, y (8 bytes) */
#define M2DL_FORMAT_NONE 4       /* no point array */
#define M2DL_FORMAT_STANDARD 8   /* u16 x, y mesh-relative (4 bytes) */
#define M2DL_FORMAT_ABSOLUTE 0x80 /* bit of the format byte: already in map coordinates */

/* Sections of a pack (bits of a section mask). */
#define M2DL_SECTION_ROADS 0x01
#define M2DL_SECTION_LINES 0x02
#define M2DL_SECTION_AREAS 0x04
#define M2DL_SECTION_POINTS 0x08
#define M2DL_SECTION_LABELS 0x10
#define M2DL_SECTION_PROPS 0x20
#define M2DL_SECTION_TRIANGLES 0x40
#define M2DL_SECTION_NAMES 0x80

/* Limits of the files. */
#define M2DL_MAX_PACKS 259          /* packs of one mesh */
#define M2DL_MAX_TRIANGLE_LISTS 10  /* triangle lists per area */
#define M2DL_MAX_NAME_UNITS 260     /* decoded units of one name */
#define M2DL_MAX_NAME_RECORD 520    /* bytes of one stored name */
#define M2DL_PACK_HEADER_WORDS 22
#define M2DL_PACK_HEADER_SIZE 88
#define M2DL_LANE_STRING 130        /* lane string buffer (129 lanes and a zero) */

typedef struct tagGMESHLABEL tagGMESHLABEL;

/* A road (section 0) or another line (section 1). */
typedef struct tagGMESHLINE {
    uint8_t *pucNibbles;   /* one 4-bit attribute per point, high nibble first */
    void *pPoints;         /* points in the record's point format */
    uint16_t usValue;
    uint8_t ucFlags;       /* bit 0 hdr 19, bits 1-3 hdr 5-7, bits 4-5 hdr 30-31 */
    uint8_t ucKind;
    uint8_t ucFormat;
    uint8_t ucClass;
    uint16_t usCount;
    tagGRECT stRect;
    const GCHAR *pszName;  /* null when none */
    tagGMESHLABEL *pstLabel;
} tagGMESHLINE;

/* The triangles of an area (one list). */
typedef struct tagGMESHTRIANGLES {
    uint16_t usWidth;      /* 1 = 16-bit vertex indexes, 0 = 8-bit */
    uint16_t usCount;
    void *pIndexes;        /* 3 per triangle */
} tagGMESHTRIANGLES;

/* An area (section 2). */
typedef struct tagGMESHAREA {
    uint8_t *pucNibbles;
    void *pPoints;
    uint8_t ucKind;
    uint8_t ucValue;
    uint8_t ucFlag;
    uint8_t ucFormat;
    tagGRECT stRect;
    uint32_t unCount;                /* the closing point included */
    tagGMESHTRIANGLES *pstTriangles; /* T lists; null without section 6 */
} tagGMESHAREA;

/* A point of interest (section 3). */
typedef struct tagGMESHPOINT {
    int32_t x;
    int32_t y;
    int32_t z;
    uint32_t unType;
    uint16_t usTypeValue;
    uint16_t usSecond;
    uint16_t usMask;
    uint16_t usReserved;
    const GCHAR *pszName;
} tagGMESHPOINT;

/* A label placed along a road (section 4). */
struct tagGMESHLABEL {
    uint8_t *pucAnchors;   /* low nibble: the anchor's value */
    uint32_t *punSegments; /* road point that starts each anchor's segment */
    void *pPoints;         /* anchor points (point format of the mesh) */
    uint16_t usCount;
    uint16_t usReserved;
    int32_t lRoad1;        /* mesh-wide road index, -1 none */
    int32_t lRoad2;
};

/* A road property record (section 5, or one road's record). */
typedef struct tagGMESHROADPROP {
    uint32_t unTrailing;   /* a single-road read: the road's object word */
    uint8_t ucFlags;       /* bit 4: stored byte 11 bit 7; bits 5-7: byte 10 bits 5-7 */
    uint8_t ucWidth;       /* width class; a single-road read: the road width */
    int16_t sValue;
    uint32_t unFiveTimes;  /* 5 x stored byte 11 bits 0-6 */
    uint32_t unWord;       /* stored word 0 without bit 31 */
} tagGMESHROADPROP;

/* One decoded pack. */
#define M2DL_KINDS 4 /* roads, lines, areas, points */
typedef struct tagGMESHPACK {
    tagDBFILEOBJECT stObject;
    uint32_t aunEnd[M2DL_KINDS];
    uint32_t aunEnd2[M2DL_KINDS];
    uint32_t unPointOffset;
    uint32_t *apunMap[M2DL_KINDS];
    uint32_t *apunMap2[M2DL_KINDS];
} tagGMESHPACK;

typedef struct tagGMESHPACKHEAD {
    uint32_t unCount;
    tagGMESHPACK *pstPacks;
    uint32_t aunSplit[M2DL_KINDS];
} tagGMESHPACKHEAD;

/* The level grid of a loaded mesh. */
typedef struct tagGMESHGRID {
    int32_t lOriginX;
    int32_t lOriginY;
    uint32_t unReserved;
    int32_t lUnitX;
    int32_t lUnitY;
    uint8_t ucFirstScale;
    uint8_t ucLastScale;
    uint8_t ucTriangleLists;
    uint8_t ucReserved;
} tagGMESHGRID;

/* One loaded mesh. */
typedef struct tagGMESHDATA {
    uint32_t unSource;      /* 1 = from the files; bits 1-30: from the online loader */
    tagGVAEOBJECTID stKey;
    tagGMESHGRID stGrid;
    uint32_t unRoadCount;
    uint32_t unBlockSize;
    uint32_t unAreaCount;
    uint32_t unLineCount;
    uint32_t unPointCount;
    tagGRECT stRect;
    void *pBlock;
    tagGMESHAREA *pstAreas;
    tagGMESHLINE *pstRoads;
    tagGMESHLINE *pstLines;
    tagGMESHPOINT *pstPoints;
    void *pReserved;
    tagGMESHPACKHEAD *pstPackHead;
} tagGMESHDATA;

/* Sums over the pack headers of a mesh, taken before its block is sized. */
typedef struct tagGMESHSTAT {
    uint32_t unPacks;
    uint32_t unRoads;
    uint32_t unAreas;
    uint32_t unLines;
    uint32_t unPoints;
    uint32_t unLabels;
    uint32_t unNames;
    uint32_t unAnchors;
    uint32_t unRoadPoints;
    uint32_t unLinePoints;
    uint32_t unProps;
    uint32_t unTriangleBytes;
    uint32_t unNameUnits;
    uint32_t unLargestPack;
    uint32_t unSlack;
    uint32_t unBlockSize;
    uint32_t unTriangleLists;
} tagGMESHSTAT;

/* A mesh request. */
typedef struct tagGMESHREQUEST {
    void *pHandle;
    uint32_t unSections;
    uint32_t unNoOnline;   /* 0 lets a missing mesh be fetched online */
    tagGVAEOBJECTID stKey;
    int32_t alRect[4];
} tagGMESHREQUEST;

/* One road of the area-line query. */
typedef struct tagGAREALINE {
    tagGPOINT *pstPoints;
    tagGVAEOBJECTID stID;
    uint32_t unRoadWord;
    uint8_t ucReserved1;
    uint8_t ucClass;
    uint8_t ucFlagsHigh;   /* line flag bits 4-5 */
    uint8_t ucKind;
    uint8_t ucFlagsLow;    /* line flag bits 1-3 */
    uint8_t ucReserved2;
    int16_t sValue;
    uint32_t unProperty;
    uint32_t unCount;
    uint32_t unWidth;
} tagGAREALINE;

/* The caller's buffer of the area-line query. */
typedef struct tagGAREALINERESULT {
    void *pBuffer;
    uint32_t unCount;
    uint32_t unSize;
} tagGAREALINERESULT;

/* Records of the area-line query taken from the caller's buffer. */
#define M2DL_AREALINE_RECORDS 1000

/* A line without its label and name pointers. */
typedef struct tagGMESHROADLINE {
    uint8_t *pucNibbles;
    void *pPoints;
    uint16_t usValue;
    uint8_t ucFlags;
    uint8_t ucKind;
    uint8_t ucFormat;
    uint8_t ucClass;
    uint16_t usCount;
    tagGRECT stRect;
} tagGMESHROADLINE;

/* One road of m2dl_GetRoad. Its points and lanes live in the handle until
 * the handle's next call. */
typedef struct tagGMESHROAD {
    tagGMESHROADLINE stLine;
    uint32_t unNameWord;
    tagGMESHROADPROP stProp;
    uint32_t unLaneCount;
    int16_t *psLanes;
} tagGMESHROAD;

GEXTERN_C_END

#endif
