/*
 * Online 2D mesh files: the cache files of one mesh under the online data
 * root (sub-mesh files 0-15 of a 4 x 4 division and the names files, each one
 * mesh block at byte 112 of a complete data file), their names, and their
 * decoding from memory into one mesh data record of the 2D map loader.
 *
 * The online files use the installed files' records with a few fields stored
 * in another byte order (line and area headers, road property records) and
 * names given as index lists into the online dictionary (netpoil_dict.h);
 * decoding goes through the installed data's decoder with those options.
 *
 * Every offset and length read from a cache file is checked against the
 * slot's length; a file failing a check counts as empty.
 */
#ifndef NAVI_ENGINE_NETMAP_MESH_H
#define NAVI_ENGINE_NETMAP_MESH_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/m2dl_mesh.h"
#include "Engine/data/m2dl_types.h"
#include "Engine/data/netmap_loader.h"

GEXTERN_C_BEGIN

/* What the loader hands the decoder with the slots of one mesh. */
typedef struct tagNETMAPDECODE {
    uint32_t unSections;       /* bits 0-6: sections 0-6 wanted, bit 7: names */
    int32_t lCoordType;        /* requested point format */
    int32_t lPointMode;        /* 3 when the file object's level is 2, else 1: the
                                * triangle lists stored per area (the cache files
                                * carry no level table that would give it) */
    int32_t alLanguage[2];     /* names language and second language */
    tagDBFILEOBJECT stObject;  /* the mesh's file object (type 40) */
} tagNETMAPDECODE;

/* The file of index in a mesh directory (GMAX_PATH units with terminator):
 * 0-15 "<n>_map.dat", 16 "mapall.dat", 17-19 the names file of language
 * (index - 17) mod 3, 20 and above the same with "ex" before the extension.
 * 0, or 0x0FFFFFFF when the index names no file or the path does not fit. */
int32_t netmap_GetFileName(const GCHAR *directory, int32_t index, GCHAR *path);

/* Sums the pack statistics of the slots of one mesh (sub-mesh files 0-15
 * and the names files in use) into stat, as the 2D loader does for its
 * files; a slot failing a check counts as empty. Returns the mesh's pack
 * count (the largest pack count found), 0 when nothing was found. */
uint32_t netmap_GetMapStat(const tagNETMAPSUBFILE *slots, const tagNETMAPDECODE *decode, tagGMESHSTAT *stat);

/* The online byte orders of single records (tests and tools decode one
 * record with them): see m2dl_mesh.h for the arguments. */
uint32_t netdbm2dl_ParseLine(const uint8_t *record, uint32_t length, uint32_t w7, int32_t section, int32_t format,
                             tagDBDATABUF *out, tagGMESHLINE *line, uint8_t *lanes1, uint8_t *lanes2);
uint32_t netdbm2dl_ParseArea(const uint8_t *record, uint32_t length, uint32_t w7, int32_t format, tagDBDATABUF *out,
                             tagGMESHAREA *area);
int32_t netdbm2dl_ParseRoadProd(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode);
/* One name record through the online dictionary; the text length in bytes. */
int32_t netdbm2dl_ParseName(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language);

/* Decodes the slots (NETMAP_SUBFILE_COUNT of them) of one mesh into record:
 * one block from the engine allocator holds everything (record->pBlock;
 * freed with netmap_FreeMeshData); the record's state word (unSource) is 2. 0, or 0x0FFFFFFF when no
 * slot yields a pack. */
int32_t netmap_GetMeshDataFromMem(const tagNETMAPSUBFILE *slots, tagGMESHDATA *record,
                                  const tagNETMAPDECODE *decode);
/* Frees the data block of a record made by netmap_GetMeshDataFromMem and
 * clears the record. */
void netmap_FreeMeshData(tagGMESHDATA *record);

GEXTERN_C_END

#endif
