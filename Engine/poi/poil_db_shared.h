/*
 * The POI data library's shared tables: the loaders of the files under
 * "overall" (layout: poil_shared_layout.h) and the tables and output lists
 * built from them at start and on a language switch, the global mesh index,
 * the index-format decision and the admin-area look-ups the admin-code
 * functions and the per-area readers share.
 *
 * Files are read whole through the engine's file wrappers and walked by one
 * checked cursor; every count, offset and length is checked against the
 * count block of poistat.dat, its limit and the file's end before anything
 * is stored, so a damaged file is refused as a whole (the loader returns 0)
 * and never read past its end. Tables live in the sequential arena
 * (poil_state.h). Results: 1 (or a count) success, 0 or less failure.
 */
#ifndef NAVI_ENGINE_POIL_DB_SHARED_H
#define NAVI_ENGINE_POIL_DB_SHARED_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poil_types.h"

GEXTERN_C_BEGIN

/* A category as its file record holds it, and its name. */
typedef struct tagPOILCATEGORY {
    int32_t lCode;
    uint16_t wUnread;
    int16_t nChildren;
    int32_t lFirstChild;
    uint16_t wNameBytes;
    uint16_t wLoaded;                  /* 1 once loaded */
    uint16_t awName[POIL_NAME_UNITS];  /* dictionary indexes */
} tagPOILCATEGORY;

/* A brand: its two values, passed through, and its name. */
typedef struct tagPOILBRAND {
    int32_t alValue[2];
    int32_t lNameBytes;
    uint16_t awName[POIL_NAME_UNITS];
} tagPOILBRAND;

#define POIL_SYMBOL_CHARS 5
#define POIL_SYNONYM_WORDS 5
#define POIL_SYNONYM_CHARS 9

/* A symbol-character entry of the user dictionary. */
typedef struct tagPOILSYMCHAR {
    uint8_t ucCount;
    uint16_t awChars[POIL_SYMBOL_CHARS];
} tagPOILSYMCHAR;

/* A synonym group: words of character indexes and the group's value. */
typedef struct tagPOILSYNWORD {
    uint8_t ucCount;
    uint16_t awChars[POIL_SYNONYM_CHARS];
} tagPOILSYNWORD;
typedef struct tagPOILSYNONYM {
    int16_t nWords;
    int32_t lValue;
    tagPOILSYNWORD astWords[POIL_SYNONYM_WORDS];
} tagPOILSYNONYM;

#define POIL_OUT_NAME_UNITS 32
#define POIL_OUT_CATEGORY_UNITS 48

/* A node of the admin-area list (poil_GetAdareaList), in table order. */
typedef struct tagPOILADAREAOUT {
    int32_t lAdCode;  /* the last non-zero code of the slot list */
    int32_t lE1;
    int32_t lZero;
    int32_t lE3;
    int32_t lE4;
    int32_t lE5;
    int32_t lE6;
    int32_t lE7;
    GCHAR szName[POIL_OUT_NAME_UNITS];   /* current language, at most 31 characters */
    GCHAR szSpell[POIL_OUT_NAME_UNITS];  /* first pinyin letters (Chinese languages) */
    int32_t lChildren;
    struct tagPOILADAREAOUT *pstFirstChild;
} tagPOILADAREAOUT;

/* A node of the category list (poil_GetCategoryList). */
typedef struct tagPOILCATEGORYOUT {
    int32_t lCode;
    int32_t lChildren;
    struct tagPOILCATEGORYOUT *pstFirstChild;
    GCHAR szName[POIL_OUT_CATEGORY_UNITS]; /* at most 47 characters */
} tagPOILCATEGORYOUT;

/* An entry of the brand list (poil_GetBrandTypeList). */
typedef struct tagPOILBRANDOUT {
    int32_t alValue[2];
    GCHAR szName[POIL_OUT_NAME_UNITS];
} tagPOILBRANDOUT;

/* The extra information of an area (poil_GetAdareaExtraInfo), 228 bytes. */
typedef struct tagPOILADAREAEXTRA {
    int32_t lAdCode;   /* the searched code; a special city code as its province code */
    int32_t lE7;
    int32_t lE5;
    int32_t lE6;
    int32_t lUnwritten1;
    int32_t lE1;
    int32_t lE3;
    int32_t lUnwritten2;
    int32_t lE4;       /* at a district the city's when the district's is 0 */
    GCHAR szProvince[POIL_OUT_NAME_UNITS];
    GCHAR szCity[POIL_OUT_NAME_UNITS];
    GCHAR szDistrict[POIL_OUT_NAME_UNITS];
} tagPOILADAREAEXTRA;

/* Where a code sits in the admin-area tree. */
typedef struct tagPOILAREAPATH {
    int32_t lIndex;     /* table index of the matching record */
    int32_t lDepth;     /* 1 province, 2 city, 3 district */
    int32_t lProvince;  /* table index of the province */
    int32_t lCity;      /* of the city (depth 2, 3), else -1 */
    int32_t lDistrict;  /* of the district (depth 3), else -1 */
    int32_t lCityOrdinal;     /* the city's position among the province's children */
    int32_t lDistrictOrdinal; /* the district's among the city's */
    int32_t lSlot;      /* the code's slot in the matching record */
} tagPOILAREAPATH;

/* 1 when the version numbers a.b.c.d select the old index format:
 * (23, 6) d <= 22, (24, 2) d <= 15, (26, 1) d <= 1, (27, 1) d <= 1. */
int32_t poil_db_IsOldIndexFormat(int32_t a, int32_t b, int32_t c, int32_t d);
/* The new-index-format flag of an 8-bit version text (NULL: new format, 1). */
int32_t poil_db_CheckDataVersion(const char *version);

/* Start: poistat.dat, the admin-area, category, brand and category-map
 * tables with their texts in language, poiidx.dat, and for the Chinese
 * languages the user dictionary. 1 when everything and poiidx.dat loaded, 0
 * or less otherwise (the tables loaded flag tells whether the tables are
 * usable). Needs the state records (poil_mem_GlobalMalloc). */
int32_t poil_db_InitIdxData(int32_t language);
/* Zeroes the counts and flags and closes poiidx.dat. */
void poil_db_UnInitIdxData(void);

/* Reloads the admin-area and category texts for a switch to or from
 * English; brand texts stay. The new texts are read and checked whole before
 * any table changes, so a damaged text file leaves the tables as they were.
 * 1 (also when nothing had to be reloaded), 0 when the tables are not loaded
 * or the text file is missing or damaged. */
int32_t poil_db_ReLoadACBData(int32_t language);

/* Rebuilds the three output lists in the current language. 1, 0 when the
 * tables are not loaded. poil_db_InitAdareaOutInfo builds only the
 * admin-area list. */
int32_t poil_db_InitACBOutInfo(void);
int32_t poil_db_InitAdareaOutInfo(void);

/* The category map: *out = the pairs, *bytes = 8 per pair. 1, 0 when the
 * tables are not loaded. */
int32_t poil_db_GetOri2PndMapData(void **out, int32_t *bytes);

/* The global mesh index. Open: 1, 0 when missing. The block of mesh number
 * m (> 0) is read into the library's 192-byte buffer: *out = the buffer,
 * the result its length; 0 or less when the mesh has no block, the number is
 * 0 or less or beyond the table, or the block is damaged (longer than 192
 * bytes, before the table or past the file's end). */
int32_t poil_db_OpenMeshIdxFile(void);
int32_t poil_db_GetMeshIdxData(int32_t mesh, void **out);
void poil_db_CloseMeshIdxFile(void);

/* Locates code among the slot lists of the provinces, their cities and the
 * cities' districts (in that order). 1 with *path filled, 0 when absent or
 * the tables are not loaded. */
int32_t poil_db_GetAdareaIndex(int32_t code, tagPOILAREAPATH *path);
/* The same search in a view of the table (children clipped to the table);
 * the per-area readers' tree. 1 with *path, 0 when absent. */
int32_t poil_db_LocateInTree(const tagPOILAREATREE *tree, int32_t code, tagPOILAREAPATH *path);
/* The slot of code in a record's slot list (slots from 0 up to a 0), -1
 * when absent. */
int32_t poil_db_SlotOfCode(const tagPOILADAREA *area, int32_t code);
/* The last non-zero code of a record's slot list (slots from 0 up to a 0);
 * 0 for none. */
int32_t poil_db_LastAreaCode(const tagPOILADAREA *area);
/* The data code of an area: the code in slot (data byte - 1) when the byte
 * is 1 or more, else the first non-zero code. 0 for an index out of range. */
int32_t poil_db_GetAdCodeByIndex(int32_t index);
/* Whole-country data: every area whose data marker is 1 gets as data byte
 * the number of its last non-zero code slot. 1, 0 without tables. */
int32_t poil_db_CheckCountryData(void);
/* Fills *tree with the view of the admin-area table (also kept in the state
 * record). 1, 0 without tables or a NULL tree. */
int32_t poil_db_FillAreaTree(tagPOILAREATREE *tree);

GEXTERN_C_END

#endif
