/*
 * Sizes of the POI data library's two data arenas. The library never
 * allocates per request: at start it takes a sequential arena for everything
 * whose size the shared files fix (state records, admin-area, category and
 * brand tables, the user dictionary, the output lists) and a random arena for
 * the read buffers, whose sizes follow from the maxima the statistics file
 * states for the largest city and from the text language; a city made with
 * another data version may need larger buffers, and the random arena then
 * grows to fit it. These functions turn the counts and maxima read from the
 * files into the byte sizes.
 *
 * The fixed blocks are the sizes of the library's records in the data's
 * 32-bit layout (the files and the arenas are sized for it); every count is
 * checked: a negative count or a size beyond 2^31 - 1 gives 0 (no arena, the
 * start fails) instead of a wrapped size.
 */
#ifndef NAVI_ENGINE_POIL_MEM_H
#define NAVI_ENGINE_POIL_MEM_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* x raised to the next multiple of 4. */
#define POIL_ALIGN4(x) (((x) + 3) & ~3)

/* The fixed blocks of the sequential arena, in allocation order. */
#define POIL_MEM_PARAMS_BYTES 1860      /* library state */
#define POIL_MEM_CONFIG_BYTES 540       /* configuration */
#define POIL_MEM_OUTPARAMS_BYTES 23180  /* output record */
#define POIL_MEM_POI_SCRATCH_BYTES (512 * 20) /* per-POI scratch of the record readers */
#define POIL_MEM_CITY_TABLE_BYTES (500 * 8)   /* city table of the base file */
#define POIL_MEM_INDEXED_CITY_BYTES (500 * 4) /* codes of the indexed cities */
#define POIL_MEM_INDEX_HEAD_BYTES (500 * 12)  /* index heads */
#define POIL_MEM_ONROUTE_BYTES (500 * 8)      /* on-route table */
#define POIL_MEM_SEQ_FIXED_BYTES                                                                         \
    (POIL_MEM_PARAMS_BYTES + POIL_MEM_CONFIG_BYTES + POIL_MEM_OUTPARAMS_BYTES + POIL_MEM_POI_SCRATCH_BYTES + \
     POIL_MEM_CITY_TABLE_BYTES + POIL_MEM_INDEXED_CITY_BYTES + POIL_MEM_INDEX_HEAD_BYTES + POIL_MEM_ONROUTE_BYTES)
/* Per entry: an admin area (table + output node; its data byte comes
 * rounded on top), a category (table + output), a category-map pair, a brand
 * (table + output), a symbol character, a synonym group. */
#define POIL_MEM_ADAREA_BYTES (200 + 168)
#define POIL_MEM_CATEGORY_BYTES (80 + 108)
#define POIL_MEM_CATMAP_BYTES 8
#define POIL_MEM_BRAND_BYTES (76 + 72)
#define POIL_MEM_SYMBOL_BYTES 12
#define POIL_MEM_SYNONYM_BYTES 108
/* Bytes of a mesh record and a text-mesh record of the current city. */
#define POIL_MEM_MESH_BYTES 128
#define POIL_MEM_TEXTMESH_BYTES 12
/* Slack the random allocator's own bookkeeping takes. */
#define POIL_MEM_RAN_SLACK 1024

/* Counts of the sequential arena: admin areas, categories, category-map
 * pairs and brands from the statistics file; symbol characters and synonym
 * groups from the user dictionary (0 without it). */
typedef struct tagPOILSEQCOUNTS {
    int32_t lAdareas;
    int32_t lCategories;
    int32_t lCategoryPairs;
    int32_t lBrands;
    int32_t lSymbols;
    int32_t lSynonyms;
} tagPOILSEQCOUNTS;

/* 51820 + align4(A) + 368 A + 188 C + 8 P + 148 B + 12 S + 108 Y, or 0 for
 * NULL, a negative count or a size beyond 2^31 - 1. */
int32_t poil_mem_SeqArenaSize(const tagPOILSEQCOUNTS *counts);

#define POIL_MEM_MAXIMA 13
#define POIL_MEM_LANG_MAXIMA 12
#define POIL_MEM_EXTRA_MAXIMA 2

/* What the random arena is sized from. */
typedef struct tagPOILRANMAXIMA {
    int32_t alMax[POIL_MEM_MAXIMA];        /* M: the statistics file's maxima block */
    int32_t alLang[POIL_MEM_LANG_MAXIMA];  /* G: the language's maxima (English for language 1) */
    int32_t alExtra[POIL_MEM_EXTRA_MAXIMA]; /* E: the language's extra block */
    int32_t lMeshPois;                     /* B0: first value of the second maxima block */
    int32_t lLanguage;                     /* 0-2 */
    int32_t lNewIndexFormat;               /* 1: the English word index in the new format */
    int32_t lEngSingles, lEngUpper, lEngOther; /* English dictionary counts (old format) */
} tagPOILRANMAXIMA;

/* The read buffers' sizes in allocation order, and the arena's. */
typedef struct tagPOILRANSIZES {
    int32_t lMesh;       /* 128 x M[1] */
    int32_t lTextMesh;   /* 12 x M[1] */
    int32_t lFlag;       /* max(align4(M[0]), align4(2 M[5])) */
    int32_t lTextFlag;   /* max(align4(M[10]) + R, align4(2 M[0])) */
    int32_t lRoadFlagAt; /* R = align4(2 M[5]): house-number text flags in the text-flag buffer */
    int32_t lId;         /* 4 x B0 */
    int32_t lBaseInfo;   /* 8 x B0 */
    int32_t lText;       /* max(Q + max(align4(G[2]), 8 M[5], 16 M[6]), 4 M[0], 4 M[12], align4(E[1]), align4(G[0])) */
    int32_t lTextAt;     /* Q = align4(G[3]): road data in the text buffer */
    int32_t lWordArea;   /* English only: align4(G[4]) new format, align4(2 (NA + NU + NL)) old */
    int32_t lWordList;   /* English, new format only: align4(G[5]) */
    int32_t lArena;      /* align4(sum of the buffers + 1024) */
} tagPOILRANSIZES;

/* Fills *sizes from *maxima. 1, or 0 (sizes cleared) for NULL, a negative
 * value, a language outside 0-2 or a size beyond 2^31 - 1. */
int32_t poil_mem_GetRanMaxSize(const tagPOILRANMAXIMA *maxima, tagPOILRANSIZES *sizes);

/* What a city made with another data version needs of the read buffers:
 * from its city head the numbers of meshes, POIs, roads and crossing points,
 * its text head (K), and what region selection measures while reading it. */
typedef struct tagPOILCITYNEEDS {
    int32_t lMeshes;          /* city head [0] */
    int32_t lPois;            /* city head [2] */
    int32_t lRoads;           /* city head [4] */
    int32_t lCrossings;       /* city head [6] */
    int32_t alTextHead[11];   /* K[0..10] of the city's text head */
    int32_t lMeshPoisMax;     /* the largest POI count of the city's meshes */
    int32_t lPhoneBytes;      /* the city's telephone bytes */
    int32_t lAddressBlockMax; /* the largest address block of one mesh */
    int32_t lIndexPosition;   /* the city's index, < 0 without one */
    int32_t lWordAreaBytes;   /* English, new format, indexed: area count bytes */
    int32_t lWordListBytes;   /* and the bytes the word-index load reads */
} tagPOILCITYNEEDS;

/* Grows *sizes (language and format from *maxima) to what the city needs:
 * every buffer only grows, the road data offset in the text buffer is set to
 * align4(K[9] - K[7]); lArena is recomputed. 1 when a buffer grew (the arena
 * is rebuilt), 0 when nothing grew, -1 with *sizes unchanged for NULL, a
 * negative value, an end before its start, or a size beyond 2^31 - 1. */
int32_t poil_mem_GrowRanSizes(const tagPOILRANMAXIMA *maxima, const tagPOILCITYNEEDS *city, tagPOILRANSIZES *sizes);

GEXTERN_C_END

#endif
