/*
 * Records shared by the data-base layer: the file
 * object that names one file of the map database, the open-file cache of a
 * reader handle and its open-file record, the two-sided data buffer, the
 * standard-point grid, the data description and the version record.
 *
 * In-memory records keep the documented field order; file layouts are never read
 * as structs (every field is read one by one, little-endian).
 */
#ifndef NAVI_ENGINE_DBL_TYPES_H
#define NAVI_ENGINE_DBL_TYPES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gfile.h"

GEXTERN_C_BEGIN

/* Size of the common head of every map database file. */
#define DB_FILE_HEAD_SIZE 112
/* Offset bias of the biased file types. */
#define DB_OFFSET_BIAS 5
/* Highest file type with a defined bias. */
#define DB_MAX_BIAS_TYPE 76

/* The layer byte of the 2D map's road ids: the roads that positioning binds
 * the car to, that route planning binds journey points to and whose name ids
 * guidance keeps. */
#define DB_ROAD_LAYER 4

/* File types the layer uses itself. */
#define DB_FILETYPE_DBINFO_ALL 4
#define DB_FILETYPE_ADCODE 5
#define DB_FILETYPE_DBINFO_REGION 6
#define DB_FILETYPE_REGIONCONFIG 7
#define DB_FILETYPE_DBINFO_CITY 34
#define DB_FILETYPE_ADCODE_DETAIL 35
#define DB_FILETYPE_POIROAD 70

/* Availability status values. */
#define DB_STATUS_UNCHECKED 0
#define DB_STATUS_UNAVAILABLE 1
#define DB_STATUS_AVAILABLE 2

/* States of an open-file cache lookup. */
#define DB_RANK_UNAVAILABLE 1
#define DB_RANK_OPEN 2
#define DB_RANK_HIT 3

/* Slots of a city-level cache. */
#define DB_RANK_CITY_SLOTS 8

/* One file of the map database and the place inside it. */
typedef struct tagDBFILEOBJECT {
    tagGVAEOBJECTID stKey;   /* level, sub-mesh, region code, mesh id, extra word */
    uint32_t unLevel;        /* copy of the key's level */
    int32_t lMemberIdx;      /* group member index; -1 when not set */
    uint32_t unRegionIdx;    /* 0-based index in global.dat's region table */
    int32_t lCityIdx;        /* 0-based city directory index; -1 none */
    uint32_t unCityMeshID;   /* 1-based mesh number inside the city's rectangle */
    uint32_t unMemberCount;  /* areas of the same city in the mesh's group */
    uint32_t unObjectNo;     /* bits 0-23 of the extra word */
    uint32_t unFileType;
    uint32_t unDirLevel;     /* 1, 2, 3; 0 = the file type's directory type */
} tagDBFILEOBJECT;

/* The open-file cache of one file type inside one reader handle. */
typedef struct tagDBFILERANK {
    int32_t lState;          /* of the last lookup: DB_RANK_* */
    uint32_t unDirType;
    int32_t lUseCounter;
    uint32_t unSlots;
    int32_t lCurrent;
    tagDBFILEOBJECT *pstObjects; /* unSlots file objects */
    int32_t *plStamps;           /* unSlots stamps (0 = free) */
} tagDBFILERANK;

/* One open file. */
typedef struct tagDBFILEINFO {
    GFILE *pMainFile;
    GFILE *pDataFile;          /* the main file or the open sub-file */
    uint32_t unRecordCount;    /* records of the mesh offset table */
    uint32_t unReserved;
    uint32_t unTablePos;       /* position of the mesh offset table */
    uint32_t unNameTablePos;   /* position of the sub-file name table */
    uint32_t unNameRecSize;    /* size of one sub-file name record */
    uint32_t unOffsetRecSize;  /* size of one mesh offset record */
    uint32_t unSubFileNo;      /* open sub-file (0 none) */
    uint32_t unSubFileKind;    /* 1 u8, 2 u16, 3 u32, 4 i8, 5 i16, 6 u32; else none */
    int32_t lLastIndex;        /* last mesh looked up; -1 none */
    GCHAR szDir[GMAX_PATH];
    int32_t lOffset;           /* data offset of the last lookup */
    uint32_t unBias;
} tagDBFILEINFO;

/* The two-sided buffer: bump arena and read cursor. */
typedef struct tagDBDATABUF {
    int32_t lPackedLeft;
    int32_t lWordLeft;
    uint8_t *pPacked;
    uint8_t *pWord;
} tagDBDATABUF;

/* Standard-point grid of a level. */
typedef struct tagDBLAYERGRID {
    int32_t lOriginX;
    int32_t lOriginY;
    uint32_t unReserved;
    int32_t lUnitX;
    int32_t lUnitY;
    uint16_t usFlags;
} tagDBLAYERGRID;

/* A data description. */
#define DB_DESC_TEXT 32
typedef struct tagDBDESCRIPTION {
    GCHAR szTextC[DB_DESC_TEXT];
    GCHAR szVersion[DB_DESC_TEXT];
    GCHAR szTextD[DB_DESC_TEXT];
    GCHAR szTextA[DB_DESC_TEXT];
    GCHAR szTextB[DB_DESC_TEXT];
    int32_t lSigned;
} tagDBDESCRIPTION;

/* A version record. */
typedef struct tagDBVERSION {
    int32_t lFirst;
    int32_t lSecond;
    int32_t lThird;
    int32_t lFourth;
    GCHAR szText[32];
} tagDBVERSION;

/* Meshes covering a rectangle at one level. */
typedef struct tagDBMESHRANGE {
    int32_t lFirstRow;     /* 0-based */
    int32_t lFirstCol;     /* 1-based */
    int32_t lRows;
    int32_t lCols;
    int32_t lCount;
} tagDBMESHRANGE;

/* The data-base layer's load record. */
typedef struct tagDBLOADINFO {
    GCHAR szPath[GMAX_PATH];
    int32_t alParam[4];
} tagDBLOADINFO;

GEXTERN_C_END

#endif
