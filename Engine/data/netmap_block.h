/*
 * Online 3D blocks: a building sub-mesh fetched from the online map-data
 * service is kept as one cache file "3dmap_<sub-mesh - 1>.dat" under the
 * online data root. This module turns such a file's image into the block
 * reader's sub-mesh record (blockl.h), which the block reader then converts
 * as it converts installed data.
 *
 * The image comes from the network: its pack count, offsets and sizes are
 * checked against the image before anything is copied.
 */
#ifndef NAVI_ENGINE_NETMAP_BLOCK_H
#define NAVI_ENGINE_NETMAP_BLOCK_H

#include "Engine/data/blockl.h"
#include "Engine/data/m3dl.h"

GEXTERN_C_BEGIN

/* Layout of a cache image: 112-byte head, then {i32 pack count, i32 origin x,
 * i32 origin y}, the pack offsets (relative to 112) from 124, and each pack
 * {u32 widths, i32 A, i32 B, i32 C, i32 compressed size, i32 size, data}. */
#define NETBLOCK_IMAGE_HEAD 112
#define NETBLOCK_OFFSETS_AT 124
#define NETBLOCK_PACK_HEAD 24
/* Largest total of the plain packs of one image (below 512 KiB). */
#define NETBLOCK_MAX_TOTAL 524287

/* Fills record from a cache image of length bytes: the packs stored plainly
 * are copied into the handle's read buffer (grown when too small), which the
 * record then points at; the record's state is left as it was.
 * 0, or 0x0FFFFFFF for a short or inconsistent image, one without a plain
 * pack, or without memory. */
int32_t net_BlockL_GetInfoFromMem(tagBLOCKHANDLE *handle, const uint8_t *data, int32_t length,
                                  tagBLOCKSUBMESH *record);

/* Converts a record filled from a cache image as installed data is converted
 * (BlockL_ParseOneSubMesh). 0 or 0x0FFFFFFF. */
int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *record);
/* Frees a result's data (engine network heap) and zeroes the result. 0. */
int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *result);

GEXTERN_C_END

#endif
