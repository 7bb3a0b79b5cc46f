/*
 * Online traffic-location data: when a city's traffic location tables
 * (location.dat, roadidx.dat, tmcmapdata2.dat to tmcmapdata4.dat) are missing,
 * the traffic loader asks for the city's bundle "chn/traffic/<city>.dat" from
 * the online map-data service (network task 80030). The bundle is a sequence
 * of {char name[32], i32 length, bytes}; each entry becomes a file of the
 * city's traffic directory, written under a temporary name and then moved.
 * The city is then listed for the map view and 80030 is reported.
 *
 * Started and stopped with the online map-data loader (netmap_loader.h),
 * whose service address and time-out it shares. One request is in flight at a
 * time; a request that fails, times out or is stopped is dropped with its city
 * (a later check asks again) and, unless stopped, the next one is sent.
 * Entry names from the bundle must be plain file names ending ".dat" (letters,
 * digits, "_", "-", "."; no leading "." and no ".."); others are skipped.
 *
 * Lock order: the receive lock, then the task lock, then the city lock.
 */
#ifndef NAVI_ENGINE_NETMAP_TRAFFIC_H
#define NAVI_ENGINE_NETMAP_TRAFFIC_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Bundle entry head: the name field and the length word. */
#define NETTRAF_NAME_SIZE 32
#define NETTRAF_ENTRY_HEAD 36
/* Longest single-byte directory of a city, terminator included. */
#define NETTRAF_DIR_SIZE 260

/* Checks a city's tables in directory (16-bit path) and requests the city's
 * bundle when some are missing. 0; 0x0FFFFFFF for a city code of 0 or less or
 * a null path. */
int32_t net_traf_LoadData(int32_t city, const GCHAR *path);
/* The receive callback of task 80030. */
void net_traf_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId);
/* Stores the city bundle of one complete reply. 1. */
int32_t net_traf_FlowParse(const char *data, int32_t *length);
/* Writes every file of a bundle into directory (single-byte, ending with
 * "/"). 1, or 0 for a null argument. Stops at an entry whose length runs past
 * the payload; skips an entry whose name is not a plain ".dat" file name. */
int32_t net_traf_DataParse(const uint8_t *payload, const int32_t *length, const char *directory);
/* 0 when the city's tables in directory are present, else 0x0FFFFFFF. */
int32_t net_traf_DataIsExist(const char *directory);
/* Creates every folder of a single-byte path (split at "/" and "\\") and
 * makes it end with "/" (path holds size bytes). */
void net_traf_MkdirPath(char *path, int32_t size);
/* Queues a waiting task ahead of every task not yet sent; the caller holds
 * the task lock. 0, or 0x0FFFFFFF. */
int32_t net_traf_AddDownloadTask(const char *path, int32_t city);
/* The number before ".dat" in the last path part holding ".dat". 0, or
 * 0x0FFFFFFF when there is none. */
int32_t net_traf_GetCityCodeByPath(const char *path, int32_t *code);

/* Called by the online map-data loader: locks and lists (start), empty lists
 * (clear), and release (stop). */
void net_traf_Start(void);
void net_traf_Clear(void);
void net_traf_Stop(void);

GEXTERN_C_END

#endif
