/*
 * Saved route file: the remaining journey of the guided route (the journey
 * point records and the route point records of its 7 points), written when
 * guidance starts so that it can be planned again after a restart.
 *
 * Reached from guidance through the kernel facade (MEK_ROUDM_*) and the
 * user-data forwarders. The file is written field by field in one piece; a
 * damaged file (wrong version text, short, bad checksum, a count outside the
 * caller's capacity) reads as empty.
 */
#ifndef NAVI_ENGINE_ROU_SAVEDROUTE_H
#define NAVI_ENGINE_ROU_SAVEDROUTE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_handle.h"

GEXTERN_C_BEGIN

/* Points the callers always pass, and the most a file may hold. */
#define ROUDM_MAX_POINTS ROU_MAX_POINTS

/* Writes n (0 to ROUDM_MAX_POINTS) journey point records (the kernel POI
 * record with its town name, 456 bytes in the file) and n route point records
 * (36 bytes) to path, replacing the file. 1 when written; 0 for a missing
 * argument, n out of range, a file that cannot be opened or no memory. */
int32_t roudm_SaveData(const GCHAR *path, const tagVMPOIRESULT *points, const tagVMLEGEND *routePoints,
                       int32_t n);

/* Reads the file into points and routePoints, each with room for
 * ROUDM_MAX_POINTS records. n when the file is valid (with both buffers,
 * also its checksum), else 0. Without both buffers n is answered unchecked. */
int32_t roudm_LoadData(const GCHAR *path, tagVMPOIRESULT *points, tagVMLEGEND *routePoints);

GEXTERN_C_END

#endif
