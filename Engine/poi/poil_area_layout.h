/*
 * Layout of the per-area POI data files: poibase.dat (POIs, roads, crossings,
 * house numbers), poichn.dat / poieng.dat (their texts), poirelate.dat
 * (related POIs, POIs of one building, gates) and poionroute.dat (POIs along
 * road links). One set of files per data area (a city, a province or the
 * whole country); each file holds the blocks of one or more cities.
 *
 * Every file starts with the data files' 112-byte head, bytes 4..35 holding
 * the version text; all values are little-endian. The reader
 * (poil_db_area.cpp), the writer (tools/poibuild/poibuild_area.cpp), the
 * tests and the fuzz target take every offset, size, bit and limit from here.
 */
#ifndef NAVI_ENGINE_POIL_AREA_LAYOUT_H
#define NAVI_ENGINE_POIL_AREA_LAYOUT_H

/* ---- Files and folders --------------------------------------------------- */

#define POILAREA_POI_FOLDER "poi"
#define POILAREA_CHN_FOLDER "chn"
#define POILAREA_ENG_FOLDER "eng"
#define POILAREA_BASE_FILE "poibase.dat"
#define POILAREA_CHN_FILE "poichn.dat"
#define POILAREA_ENG_FILE "poieng.dat"
#define POILAREA_EXTERN_FILE "poiextern.dat"
#define POILAREA_RELATE_FILE "poirelate.dat"
#define POILAREA_ONROUTE_FILE "poionroute.dat"
/* The whole-country data set's folder under the data root. */
#define POILAREA_COUNTRY_DIR "richnav/"

#define POILAREA_HEAD_BYTES 112
#define POILAREA_VERSION_AT 4
#define POILAREA_VERSION_BYTES 32

/* ---- poibase.dat --------------------------------------------------------- */

/* City table: int32 count at 112, then (int32 city data code, int32 offset of
 * the city head) per city. */
#define POILAREA_CITY_COUNT_AT 112
#define POILAREA_CITY_TABLE_AT 116
#define POILAREA_CITY_PAIR_BYTES 8
#define POILAREA_MAX_CITIES 500

/* City head: 17 int32 at the city's offset. */
#define POILAREA_CITY_HEAD_WORDS 17
#define POILAREA_CITY_HEAD_BYTES (4 * POILAREA_CITY_HEAD_WORDS)
#define POILAREA_H_MESHES 0        /* NM */
#define POILAREA_H_POIS 2          /* NP */
#define POILAREA_H_MESH_TABLE 3    /* O: the base block starts with the mesh table */
#define POILAREA_H_ROADS 4         /* NR */
#define POILAREA_H_ROAD_COORDS 5   /* road coordinates, also the end of the telephone data */
#define POILAREA_H_CROSSINGS 6     /* NX */
#define POILAREA_H_CROSS_COUNTS 7  /* crossing counts, crossing points follow */
#define POILAREA_H_HOUSE_FLAGLEN 8 /* bytes of the house-number text flags (one per house number) */
#define POILAREA_H_HOUSE_COUNTS 9  /* house-number counts, entries follow */
#define POILAREA_H_RELATE 11       /* the city's block in poirelate.dat */
#define POILAREA_H_CHN_TEXT 12     /* the city's text head in poichn.dat */
#define POILAREA_H_ENG_TEXT 13     /* the same in poieng.dat */

/* Mesh record (tagPOILMESH), 128 bytes. */
#define POILAREA_MESH_BYTES 128
#define POILAREA_MESH_X_AT 0
#define POILAREA_MESH_Y_AT 4
#define POILAREA_MESH_POIS_AT 8
#define POILAREA_MESH_FIRST_AT 12
#define POILAREA_MESH_ID_AT 16
#define POILAREA_MESH_NAVI_AT 24
#define POILAREA_MESH_PHONE_AT 28
#define POILAREA_MESH_GROUPS_AT 32
#define POILAREA_MESH_GROUPS 24

/* Base flag of a POI (1 byte). */
#define POILAREA_FLAG_NAVI 0x20       /* a 4-byte navigation entry in the stream */
#define POILAREA_FLAG_PHONE_SHIFT 6   /* bits 6-7: telephone words */
#define POILAREA_FLAG_PHONE_MASK 0x03
#define POILAREA_FLAG_PHONE_SECOND 0x80 /* a second telephone word */
#define POILAREA_FLAG_PHONE_ANY 0x40  /* a flag of this or more has a telephone */

/* Base info of a POI, 8 bytes: byte 1 indicators and priority, int16
 * category-map index, uint16 x and y offsets in the mesh. */
#define POILAREA_INFO_BYTES 8
#define POILAREA_INFO_BITS_AT 1
#define POILAREA_INFO_B 0x02
#define POILAREA_INFO_C 0x04
#define POILAREA_INFO_A 0x08
#define POILAREA_INFO_PRIORITY_SHIFT 4
#define POILAREA_INFO_CATEGORY_AT 2
#define POILAREA_INFO_DX_AT 4
#define POILAREA_INFO_DY_AT 6

#define POILAREA_ID_BYTES 4
#define POILAREA_NAVI_BYTES 4  /* uint16 dx, uint16 dy */
#define POILAREA_PHONE_WORD 4
/* A second telephone word above this is not a four-digit extension. */
#define POILAREA_PHONE_SECOND_MAX 999999

/* Roads, crossings, house numbers. */
#define POILAREA_ROAD_COORD_BYTES 8 /* int32 x, int32 y */
#define POILAREA_COUNT_BYTES 2      /* int16 per road */
#define POILAREA_CROSS_BYTES 16
#define POILAREA_CROSS_OTHER_AT 0    /* int32 other road number + 1 */
#define POILAREA_CROSS_DISTRICT_AT 5 /* uint8 */
#define POILAREA_CROSS_MESH_AT 6     /* uint16 mesh index */
#define POILAREA_CROSS_ID_AT 8       /* int32 object id */
#define POILAREA_CROSS_DX_AT 12
#define POILAREA_CROSS_DY_AT 14
#define POILAREA_HOUSE_BYTES 8
#define POILAREA_HOUSE_DISTRICT_AT 0
#define POILAREA_HOUSE_MESH_AT 2
#define POILAREA_HOUSE_DX_AT 4
#define POILAREA_HOUSE_DY_AT 6
/* Category code given to every crossing. */
#define POILAREA_CROSS_CATEGORY 190200

/* Grid level of the mesh offsets for the coordinate conversion. */
#define POILAREA_GRID_LEVEL 4
/* Admin-area field of the kernel object ids of installed POIs. */
#define POILAREA_OBJECT_AREA 156
/* Source tag of a record from the installed data. */
#define POILAREA_SOURCE_INSTALLED 1

/* ---- poichn.dat / poieng.dat --------------------------------------------- */

/* Text head: 12 int32. */
#define POILAREA_TEXT_HEAD_WORDS 12
#define POILAREA_TEXT_HEAD_BYTES (4 * POILAREA_TEXT_HEAD_WORDS)
#define POILAREA_T_MESHES 0       /* NT */
#define POILAREA_T_POIS 2
#define POILAREA_T_MESH_TABLE 3   /* T */
#define POILAREA_T_NAMES 4        /* start of the names */
#define POILAREA_T_NAMES_END 5
#define POILAREA_T_ROADS 6
#define POILAREA_T_ROAD_FLAGS 7   /* road text flags, also the end of the addresses */
#define POILAREA_T_HOUSE_FLAGLEN 8
#define POILAREA_T_HOUSE_FLAGS 9  /* house-number text flags, also the end of the road names */
#define POILAREA_T_HOUSE_END 10   /* end of the house-number names */

/* Text-mesh record, 12 bytes. */
#define POILAREA_TEXTMESH_BYTES 12
#define POILAREA_TEXTMESH_NAMES_AT 4
#define POILAREA_TEXTMESH_ADDR_AT 8

/* POI text flag (uint16): name and address length in 16-bit units,
 * district ordinal in the city (0: the city itself). */
#define POILAREA_TFLAG_BYTES 2
#define POILAREA_TFLAG_NAME_MASK 0x1F
#define POILAREA_TFLAG_ADDR_SHIFT 5
#define POILAREA_TFLAG_ADDR_MASK 0x1F
#define POILAREA_TFLAG_DISTRICT_SHIFT 10
#define POILAREA_TFLAG_DISTRICT_MASK 0x3F
/* Road text flag: byte 0 district ordinal, byte 1 name length. */
#define POILAREA_ROAD_TFLAG_BYTES 2
#define POILAREA_TEXT_UNIT 2

/* ---- poirelate.dat ------------------------------------------------------- */

/* (int32 base, int32 group count) of each kind in the city's block. */
#define POILAREA_REL_GATES_AT 4
#define POILAREA_REL_FLOORS_AT 12
#define POILAREA_REL_RELATED_AT 20
#define POILAREA_REL_BLOCK_BYTES 28
/* The group records start at base + 8 x group count. */
#define POILAREA_REL_GROUP_SKIP 8
#define POILAREA_REL_GROUP_BYTES 12 /* int32 head POI, int32 entries E, int32 entry offset */
#define POILAREA_REL_ENTRY_BYTES 8  /* related: int32 POI, int32 admin code; building: int32 POI, 3 int8 */
#define POILAREA_REL_FLOOR_ATTRS 3
/* Gate block: int32 value, E int32 POIs, E uint8 types, (mode 2: E x 4),
 * E x (uint16, uint16). */
#define POILAREA_GATE_EXTRA_BYTES 4
#define POILAREA_GATE_PAIR_BYTES 4
#define POILAREA_GATE_MODE_EXTRA 2
/* Entries a related, building or gate list keeps. */
#define POILAREA_MAX_RELATED 48

/* Country values of the gate mode, chosen by admin code. */
#define POILAREA_GATE_COUNTRY_TW 158
#define POILAREA_GATE_COUNTRY_HK 446
#define POILAREA_GATE_COUNTRY_MO 344
#define POILAREA_GATE_COUNTRY_CN 156

/* ---- poionroute.dat ------------------------------------------------------ */

/* int32 count at 112, then (int32 admin code, int32 offset) pairs. At the
 * offset: int32 links n, int32 not read, n link records (int32 link id,
 * int32 category pairs K, int32 offset); at that offset K (int32 category,
 * int32 POI count) pairs, then the POI index lists in pair order. */
#define POILAREA_ROUTE_COUNT_AT 112
#define POILAREA_ROUTE_TABLE_AT 116
#define POILAREA_ROUTE_PAIR_BYTES 8
#define POILAREA_MAX_ROUTE_AREAS 500
#define POILAREA_ROUTE_BLOCK_HEAD 8
#define POILAREA_ROUTE_LINK_BYTES 12
#define POILAREA_ROUTE_CAT_BYTES 8
#define POILAREA_ROUTE_INDEX_BYTES 4

/* ---- Limits of a read ---------------------------------------------------- */

#define POILAREA_MAX_READ 512     /* POIs per record read */
#define POILAREA_NAME_CHARS 63    /* name and address text */
#define POILAREA_DISTRICT_CHARS 31

#endif
