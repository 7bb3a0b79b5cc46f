/*
 * The POI data library's state: the configuration, the library's state
 * record and its output record, each one instance carved from the
 * sequential arena at start, and the two arenas with their allocators.
 *
 * The sequential arena holds everything whose size the shared files fix
 * (the records, the admin-area, category and brand tables, the category map,
 * the user dictionary, the per-city tables of the per-area readers, the
 * output lists); the random arena holds the read buffers sized from the
 * maxima of poistat.dat for the text language. Sizes: poil_mem.h. Every
 * pointer a getter hands out points into these and stays valid until the
 * next call that reuses the buffer, a language change or the stop.
 */
#ifndef NAVI_ENGINE_POIL_STATE_H
#define NAVI_ENGINE_POIL_STATE_H

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/poi/poil_db_shared.h"
#include "Engine/poi/poil_mem.h"
#include "Engine/poi/poil_shared_layout.h"

GEXTERN_C_BEGIN

/* Configuration: the current language and the start block. */
typedef struct tagPOILCONFIG {
    int32_t lLanguage;
    tagPOILINITPARAM stInit;
} tagPOILCONFIG;

/* The statistics of poistat.dat as read (per-language blocks for at most 5
 * languages; 8 of 12 maxima in the old index format). */
typedef struct tagPOILSTATS {
    int32_t lLanguages;
    int32_t alCounts[POILSH_STAT_COUNTS];
    int32_t alMaxima[POILSH_STAT_MAXIMA];
    int32_t aalLangMaxima[POILSH_STAT_MAX_LANGUAGES][POILSH_STAT_LANG_MAXIMA_NEW];
    int32_t alSecondMaxima[POILSH_STAT_SECOND_MAXIMA];
    int32_t aalLangExtra[POILSH_STAT_MAX_LANGUAGES][POILSH_STAT_LANG_EXTRA];
} tagPOILSTATS;

/* Per-city tables of the per-area readers (sizes: poil_mem.h). */
#define POIL_CITY_TABLE_ENTRIES 500

/* The library's state. */
typedef struct tagPOILPARAMS {
    int32_t lReady;          /* 1 or more after a full start */
    int32_t lNewIndexFormat; /* 1 new, 0 old */
    uint8_t aucHead[POILSH_HEAD_BYTES]; /* head of poistat.dat */
    tagPOILSTATS stStats;
    /* User dictionary. */
    int32_t lSymbols;
    int32_t lSynonyms;
    tagPOILSYMCHAR *pstSymbols;
    tagPOILSYNONYM *pstSynonyms;
    /* Shared tables. */
    int32_t lTablesLoaded;
    int32_t lTopCount;        /* provinces */
    int32_t lAdareas;
    tagPOILADAREA *pstAdareas;
    uint8_t *pucDataBytes;    /* one per area */
    int32_t lCategories;
    int32_t lCategoryTop;
    tagPOILCATEGORY *pstCategories;
    int32_t lBrands;
    tagPOILBRAND *pstBrands;
    int32_t lBrandLanguage;   /* language the brand texts were read in (they are not reloaded) */
    int32_t lCatMapPairs;
    int32_t *plCatMap;        /* pairs of two int32 */
    tagPOILAREATREE stTree;   /* the per-area readers' view of the admin-area table */
    /* Per-city tables carved with the admin-area table for the per-area
     * readers: city table of the base file (500 x 8 bytes), indexed-city
     * codes (500 x 4), index heads (500 x 12), on-route table (500 x 8). */
    uint8_t *pucCityTable;
    int32_t *plIndexedCities;
    uint8_t *pucIndexHeads;
    uint8_t *pucOnRouteTable;
    uint8_t *pucPoiScratch;   /* per-POI scratch of the record readers (512 x 20) */
    /* The global mesh index, open while the library runs. */
    GFILE *pMeshIdxFile;
    int32_t lMeshIdxBytes;

    /* ---- Region state of the per-area readers --------------------------
     * (current region, city and text heads, the per-area file handles)
     * is defined by the per-area readers' module and goes here. */

    /* ---- State of the index readers -------------------------------------
     * (English word-index area list and its buffers) goes here. */
} tagPOILPARAMS;

/* Cache tags of the read buffers: what a buffer holds, set by the reader
 * that fills it, cleared when the random arena is rebuilt. */
#define POIL_CACHE_TAGS 16

/* Output lists and read buffers whose pointers the getters hand out. */
typedef struct tagPOILOUTPARAMS {
    tagPOILADAREAOUT *pstAdareaOut;
    tagPOILCATEGORYOUT *pstCategoryOut;
    tagPOILBRANDOUT *pstBrandOut;
    int32_t lCurPoiCount;
    /* Read buffers in the random arena (sizes and offsets: tagPOILRANSIZES). */
    tagPOILRANSIZES stSizes;
    uint8_t *pucMesh;
    uint8_t *pucTextMesh;
    uint8_t *pucFlag;
    uint8_t *pucTextFlag;
    uint8_t *pucId;
    uint8_t *pucBaseInfo;
    uint8_t *pucText;
    uint8_t *pucWordArea;
    uint8_t *pucWordList;
    int32_t alCacheTags[POIL_CACHE_TAGS];
    uint8_t aucMeshBlock[POILSH_MESH_BLOCK_MAX]; /* block of the global mesh index */

    /* ---- Outputs of the per-area readers (relations, floor scratch,
     * gates) are defined by their module and go here. */
} tagPOILOUTPARAMS;

/* The records (in the sequential arena) and the arenas. */
extern tagPOILPARAMS *g_pstPoilParams;
extern tagPOILCONFIG *g_pstPoilConfig;
extern tagPOILOUTPARAMS *g_pstPoilOutParams;
extern void *g_pPoilSeqMem;
extern tagGSEQALLOCATOR g_stPoilSeqAllocator;
extern void *g_pPoilRanMem;
extern tagGRANDOMALLOCATOR g_stPoilRandAllocator;

/* The counts the sequential arena is sized from, read from poistat.dat (its
 * count block) and userdicchn.dat (0 when missing) under root. 1, 0 when
 * poistat.dat is missing or damaged. */
int32_t poil_mem_ReadSeqCounts(const GCHAR *root, tagPOILSEQCOUNTS *counts);
/* The sequential arena's size on this host: the formula of poil_mem (the
 * data's 32-bit record sizes), plus what the records holding pointers take
 * beyond those sizes here and the allocator's rounding of each block. */
int32_t poil_mem_SeqArenaBytes(const tagPOILSEQCOUNTS *counts);

/* Creates the sequential arena for the data under root. 1, 0 without
 * poistat.dat or memory. */
int32_t poil_mem_SeqAllocatorInit(const GCHAR *root);
/* Frees the sequential arena. */
void poil_mem_SeqAllocatorUnInit(void);
/* Carves the three records and the per-POI scratch. 1, 0 without room. */
int32_t poil_mem_GlobalMalloc(void);
/* Forgets the three records. */
void poil_mem_GlobalFree(void);
/* The data bytes, the admin-area table and the per-city tables for areas
 * admin areas. 1, 0 without room or for a negative count. */
int32_t poil_mem_AdareaDbIdxMalloc(int32_t areas);
/* The category table and the category map. */
int32_t poil_mem_CategoryVarMalloc(int32_t categories, int32_t pairs);
/* The brand table. */
int32_t poil_mem_BrandVarMalloc(int32_t brands);
/* The user dictionary's tables (a table is taken only for a count above 0). */
int32_t poil_mem_LangMallocUser(int32_t symbols, int32_t synonyms);
/* The three output lists, sized from the tables' counts. */
int32_t poil_mem_OutFixedMalloc(void);

/* The random arena and its read buffers for language (sizes from the
 * maxima of poistat.dat). 1 only when every buffer of a non-zero size was
 * taken; 0 without maxima for the language (a language block the data does
 * not have) or memory. */
int32_t poil_mem_RanAllocatorInit(int32_t language);
/* Rebuilds the random arena with every buffer grown to what a city needs
 * (poil_mem_GrowRanSizes over the maxima of language). 1 when the buffers
 * hold the city (rebuilt or already large enough: the pointers may have
 * changed), 0 when the needs are refused or there is no memory: the buffers
 * then have their old sizes again (their pointers and contents are new). */
int32_t poil_mem_RanAllocatorGrow(int32_t language, const tagPOILCITYNEEDS *needs);
/* Frees the buffers, clears their pointers and cache tags, frees the arena. */
void poil_mem_RanAllocatorUnInit(void);

GEXTERN_C_END

#endif
