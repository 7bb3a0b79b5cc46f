/*
 * Online 3D blocks: a building sub-mesh that the city's block file lacks is
 * fetched from the online map-data service and kept as one cache file
 * "3dmap_<sub-mesh - 1>.dat" under the online data root. The 3D data loader
 * front (m3dl.h) asks this module for the sub-meshes it could not load:
 * cached ones are handed back at once, missing ones are queued for download
 * (see "Download" below). A cache file's image becomes the block reader's
 * sub-mesh record (blockl.h), which the block reader's conversion then turns
 * into the form the map scene draws.
 *
 * Everything here comes from the network: an image's pack count, offsets and
 * sizes are checked against the image before anything is copied, and a reply
 * writes only the files its request asked for, inside the online data root.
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
 * (BlockL_ParseOneSubMesh), except that a failed sizing clears only the
 * record's buffer pointer. 0 or 0x0FFFFFFF. */
int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *record);
/* Frees a result's data (engine network heap) and zeroes the result. 0. */
int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *result);

/* ---- Download ------------------------------------------------------------
 *
 * Missing cache files are asked for from the online map-data service (network
 * task 80040) through the service address and time-out of the online
 * map-data loader (netmap_loader.h), whose receive callback hands this module
 * the replies of task 80040. Tasks of at most NETBLOCK_MAX_FILES paths wait
 * in one queue; one request is in flight at a time. A record of a reply is
 * stored only when the request in flight asked for its path (netmap_proto.h).
 *
 * Threads: the load request runs on the map scene's drawing thread, the
 * receive callback on the network callback thread. Lock order: the receive
 * lock, then the task-list lock, then the ID-list lock; no lock is held while
 * a request is stopped.
 */

/* Cache file name "3dmap_<sub-mesh - 1>.dat" in the directory of the mesh's
 * type-55 file in the online data tree. */
#define NETBLOCK_FILE_FORMAT "%s3dmap_%d.dat"
/* A cache file of fewer bytes holds no data (the service's "no data" answer
 * is stored as the 13 bytes "SeverDataNone"). */
#define NETBLOCK_MIN_FILE 113
#define NETBLOCK_NODATA_MARKER "SeverDataNone"
#define NETBLOCK_NODATA_LEN 13
/* Missing files asked for per load request. */
#define NETBLOCK_MAX_FILES 49
/* Path list of one task (UTF-16 units, and bytes of its single-byte form),
 * terminator included. */
#define NETBLOCK_PATHLIST_SIZE 2048
/* Receive buffer of task 80040. */
#define NETBLOCK_PARSE_BUFF_SIZE 524288

/* For each want, fills results[k] (k as the want's position): state 1 with
 * the region code, a copy of the whole cache file (engine network heap,
 * released with net_BlockL_ReleaseMeshData) and its length when the cache
 * file of the sub-mesh holds data; state 0 otherwise. A rectangle that
 * differs from the last one drops the tasks not yet sent; the missing cache
 * files (at most 49) are queued as one new task and the first task is sent
 * when it waits. 0 when at least one result was filled; 0x0FFFFFFF otherwise
 * and when the online description data is not open. */
int32_t net_BlockL_LoadMeshData(const tagGRECT *rect, int32_t count, const tagM3DWANT *wants, tagM3DRESULT *results);

/* Stops the request of task 80040 and removes every task not yet sent. 0. */
int32_t net_BlockL_FreeDownLoadTask(void);
/* Queues a waiting task for a comma-separated UTF-16 path list (an empty
 * list included) ahead of every task not yet sent. 0, or 0x0FFFFFFF for a
 * null or over-long list or without memory. */
int32_t net_BlockL_AddDownloadTask(const GCHAR *paths);
/* The receive callback of task 80040: pieces are parsed as they arrive; at
 * the end of the request the task in flight is removed, or, when it failed,
 * timed out or was stopped, replaced by a waiting task for the files still
 * missing; unless stopped, the next task is sent. */
void net_BlockL_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId);
/* Takes the first complete record off the front of buffer (*length bytes)
 * and stores its file when the request in flight asked for it. 0 when a
 * record was taken off, 1 when none is complete. */
int32_t net_BlockL_FlowParse(char *buffer, int32_t *length);
/* Reads a whole cache file of at least NETBLOCK_MIN_FILE bytes into a new
 * buffer of result (pData, lLength). 0, or 0x0FFFFFFF (result untouched). */
int32_t net_BlockL_OutPutOneSubMesh(const GCHAR *path, tagM3DRESULT *result);
/* Appends fullPath, made relative to the online data root, to the
 * single-byte list (listSize bytes; "," between entries; a path that does not
 * fit is left out) and records its sub-mesh in the ID list. 0, or 0x0FFFFFFF
 * for a path outside the root or one that does not fit. */
int32_t net_BlockL_AddMeshID(const GCHAR *fullPath, const tagDBFILEOBJECT *object, char *list, int32_t listSize);
/* Code of a cache path: its last all-digit directory name followed by the
 * number after "_" of its ".dat" name, as one decimal number (*index gets
 * that number). 0, or 0x0FFFFFFF when the path has no such parts. */
int32_t net_BlockL_GetMeshIdBysubPath(const char *path, int64_t *code, int32_t *index);
/* Status 1: removes the codes of the comma-separated paths from the ID list. 0. */
int32_t net_BlockL_ContrlMeshIDByTaskPath(const char *paths, int32_t status);
/* Empties the task list, the ID list and the receive buffer and forgets the
 * last rectangle (the online loader's stop and data removal). 0. */
int32_t net_BlockL_Clear(void);

GEXTERN_C_END

#endif
