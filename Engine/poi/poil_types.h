/*
 * Records the POI data library's modules share: the request the search
 * kernel passes for every read, the admin-area table built from the shared
 * files, and the view of that table the per-area readers select their city
 * and its districts through.
 *
 * The admin-area table is a three-level tree in file order: the first
 * lTopCount records are the provinces, each record's children are
 * consecutive from its first-child index. Beside it one data byte per area
 * says whether the area's data is installed and under which code slot:
 * 0 none, k (1..8) installed under slot k-1 (its code and directory name).
 */
#ifndef NAVI_ENGINE_POIL_TYPES_H
#define NAVI_ENGINE_POIL_TYPES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poil_dict.h"

GEXTERN_C_BEGIN

/* The engine's general error value of the admin-code functions. */
#define POIL_ERROR 0x0FFFFFFF

/* How the installed data is split. */
#define POIL_DATAKIND_COUNTRY 1  /* one data set for the whole country ("richnav") */
#define POIL_DATAKIND_PROVINCE 2 /* one data directory per province */
#define POIL_DATAKIND_CITY 3     /* one data directory per city */

/* Object types of a request. */
#define POIL_OBJ_POI 1
#define POIL_OBJ_ROAD 2
#define POIL_OBJ_CROSSING 3
#define POIL_OBJ_HOUSENO 4
#define POIL_OBJ_MESH 7
#define POIL_OBJ_CATEGORYMAP 8

/* Data ids of a request. */
#define POIL_DATA_ID 0x1
#define POIL_DATA_NAME 0x2
#define POIL_DATA_ADDRESS 0x4
#define POIL_DATA_TELEPHONE 0x8
#define POIL_DATA_BASEINFO 0x10
#define POIL_DATA_BASEFLAG 0x1100
#define POIL_DATA_TEXTFLAG 0x1200
#define POIL_DATA_INDEXEXIST 0x2000 /* type 7: the mesh block of the global mesh index */
#define POIL_DATA_MESHBASE 0x2100
#define POIL_DATA_MESHTEXT 0x2200
#define POIL_DATA_ONROUTE 0x2300
#define POIL_DATA_CHARINDEX 0x2400
#define POIL_DATA_SPELLINDEX 0x2500
#define POIL_DATA_POSTINGS 0x2600
#define POIL_DATA_NEXTCHARS 0x2700
#define POIL_DATA_NAMELENGTH 0x2800

/* A read request of the search kernel; the library works on a copy. */
typedef struct tagPOILREQUEST {
    int32_t lReserved;     /* not read */
    int32_t lObjType;      /* POIL_OBJ_* */
    int32_t lDataId;       /* POIL_DATA_* */
    int32_t lAdCode;       /* area to read; replaced by the area's data code */
    int32_t lMeshId;       /* mesh id in the city (0 or less: whole city); mesh number for the mesh block */
    int32_t lGroup;        /* POI group, 1-based; 0 or less: all groups */
    int32_t lCount;        /* entries of the index list, or of a posting list */
    int32_t lPostOffset;   /* file offset of a posting or next-character list */
    const int32_t *plIndex; /* POI (road, crossing point, house number) indexes, ascending */
    union {
        struct {
            uint16_t wChar;       /* character of a Chinese index read */
            uint16_t wSecondChar; /* second character of a first-letter read */
        } chn;
        int32_t lEngWord;         /* English word number */
    } key;
    int32_t alReserved[3];  /* not read */
} tagPOILREQUEST;

#define POIL_AREA_CODES 8     /* code slots of an admin area */
#define POIL_AREA_DIR_BYTES 9 /* a slot's directory name, zero-padded */
#define POIL_NAME_UNITS 32    /* a name's dictionary indexes held */

/* An admin area as its file record holds it, then the name read from the
 * text file of the current language. */
typedef struct tagPOILADAREA {
    uint8_t ucLevel;                 /* not read */
    uint8_t ucChildren;              /* number of sub-areas */
    uint8_t ucNameBytes;             /* name length in bytes, from the text file */
    uint8_t ucDataMarker;            /* has data (whole-country set); rewritten at start otherwise */
    int32_t alCodes[POIL_AREA_CODES]; /* the list ends at the first 0; a code's position is its slot */
    char aacDir[POIL_AREA_CODES][POIL_AREA_DIR_BYTES];
    int32_t lFirstChild;             /* table index of the first child */
    int32_t lE5, lE6, lE1, lE3, lE4; /* area values, passed through */
    int32_t lE7;                     /* never filled: 0 */
    uint16_t awName[POIL_NAME_UNITS]; /* dictionary indexes */
} tagPOILADAREA;

/* The admin-area table as the per-area readers see it. */
typedef struct tagPOILAREATREE {
    const tagPOILADAREA *pstAreas; /* lCount records, provinces first */
    const uint8_t *pucDataBytes;   /* one per area */
    int32_t lCount;
    int32_t lTopCount;             /* number of provinces */
    int32_t lDataKind;             /* POIL_DATAKIND_* */
    const GCHAR *pszRoot;          /* data root, ends with a separator */
    int32_t lLanguage;             /* POIL_LANG_* */
} tagPOILAREATREE;

GEXTERN_C_END

#ifdef __cplusplus
/* The province-level codes of the directly governed cities and the special
 * regions, and the city-level codes their data and searches go by (the data
 * library's special codes both ways, the kernel's search areas). */
struct PoilSpecialCode {
    int32_t province;
    int32_t city;
};
inline constexpr PoilSpecialCode kPoilSpecialCodes[] = {{110000, 110100}, {120000, 120100}, {310000, 310100},
                                                        {500000, 500100}, {710000, 710100}, {810000, 810100},
                                                        {820000, 820100}};
#endif

#endif
