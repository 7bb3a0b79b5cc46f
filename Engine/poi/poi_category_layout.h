/*
 * Byte layout of the category file GPOIType.dat: the one place for its
 * numbers. The engine's reader (poi_category_file.cpp) and the writer
 * (tools/poibuild) both include it.
 *
 * The file is little-endian and made of node blocks; the root's block starts
 * at offset 0. A node block is
 *     i32 unused (written 0)
 *     i32 n, the number of children
 *     i32[n] absolute file offsets of the children's own node blocks
 *     n child records
 * and a child record is
 *     three 64-byte names, each an 8-bit GBK text terminated within its 64
 *     bytes: simplified Chinese, English, traditional Chinese
 *     i32 count
 *     i32[count] category codes
 *
 * A category key addresses a node: its top byte is the 1-based position on
 * level 1, the next byte the position on level 2, the next on level 3
 * (0: not on that level; key 0 is the root). The lowest byte never selects a
 * node. A position is read as a signed byte, so a node has at most 127
 * children that a key can reach.
 */
#ifndef NAVI_ENGINE_POI_CATEGORY_LAYOUT_H
#define NAVI_ENGINE_POI_CATEGORY_LAYOUT_H

/* File name in the resource directory. */
#define GPOITYPE_FILE_NAME "GPOIType.dat"

/* Node block head: the unused word and the child count. */
#define GPOITYPE_NODE_HEAD_BYTES 8
/* Bytes of one entry of a node's child-offset table. */
#define GPOITYPE_OFFSET_BYTES 4

/* Names of a child record, in this order. */
#define GPOITYPE_LANG_CHINESE 0
#define GPOITYPE_LANG_ENGLISH 1
#define GPOITYPE_LANG_TRADITIONAL 2
#define GPOITYPE_LANGUAGES 3
/* Bytes of one name field; a name holds at most 63 bytes and its terminator. */
#define GPOITYPE_NAME_BYTES 64
#define GPOITYPE_NAMES_BYTES (GPOITYPE_LANGUAGES * GPOITYPE_NAME_BYTES)
/* A child record without codes: the names and the count. */
#define GPOITYPE_RECORD_HEAD_BYTES (GPOITYPE_NAMES_BYTES + 4)
/* Bytes of one category code. */
#define GPOITYPE_CODE_BYTES 4

/* Levels a key reaches below the root, and the children a key byte can select. */
#define GPOITYPE_LEVELS 3
#define GPOITYPE_MAX_CHILDREN 127
/* Shift of the key byte that selects a child on the level below a node of
 * level L (0 = root): the key of child i (0-based) of the node with key K is
 * K + ((i + 1) << GPOITYPE_KEY_SHIFT(L)). */
#define GPOITYPE_KEY_SHIFT(level) (24 - 8 * (level))

#endif
