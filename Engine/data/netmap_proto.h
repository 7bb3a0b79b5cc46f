/*
 * The online map-data protocol: the request body of a download, the framed
 * records of its reply ("Begin:" path ";" CRC-16 gzip payload "EndNetMap"),
 * and the cache files each record becomes under the online data root.
 *
 * Used by the online map-data loader (netmap_loader.h) and, with their own
 * task ids, by the online 3D-block and traffic-location loaders. Calls the
 * gzip inflate of the network tools and the platform's file functions.
 *
 * Every byte of a reply is untrusted: a record is stored only when its path is
 * a plain relative path (no "..", no leading "/", no "\\", no NUL) that the
 * request in flight asked for, so nothing is ever written outside the root.
 * No function here keeps state; all of them may run on any thread.
 */
#ifndef NAVI_ENGINE_NETMAP_PROTO_H
#define NAVI_ENGINE_NETMAP_PROTO_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Request parameters of one download. */
#define NETMAP_PARAM_SIZE 64
typedef struct tagNETMAPREQPARAM {
    char type[NETMAP_PARAM_SIZE];
    char anever[NETMAP_PARAM_SIZE];
    char dataver[NETMAP_PARAM_SIZE];
    const char *pszReqData; /* comma-separated relative paths */
} tagNETMAPREQPARAM;

/* Values the map-data loader sends. */
#define NETMAP_REQ_TYPE "data"
#define NETMAP_REQ_DATAVER "V27.0.030000.0001"
/* Path appended to the configured service URL. */
#define NETMAP_URL_SUFFIX "/VMNavi/MapLoad"

/* Longest path list of one request, terminator included, and the longest
 * body built from it. */
#define NETMAP_PATHLIST_SIZE 1024
#define NETMAP_BODY_SIZE 1536
/* Longest relative path in a reply record, and longest full path. */
#define NETMAP_RECORD_PATH_MAX 255
#define NETMAP_FULLPATH_SIZE 260

/* Record framing. */
#define NETMAP_BEGIN "Begin:"
#define NETMAP_BEGIN_LEN 6
#define NETMAP_END "EndNetMap"
#define NETMAP_END_LEN 9
#define NETMAP_CRC_LEN 2

/* The file stored for a record without payload: "SeverDataNone" and two
 * zero bytes. */
#define NETMAP_EMPTY_MARKER_LEN 15

/* Inflate factors: the output buffer starts at this many times the payload. */
#define NETMAP_FACTOR_BIG 30
#define NETMAP_FACTOR_SMALL 10
/* It grows with the stream up to this many bytes. */
#define NETMAP_INFLATE_MAX (32 * 1024 * 1024)

/* Formats "type=%s&anever=%s&dataver=%s&reqdata=%s" into body (bodySize
 * bytes) and stores its length. 1; 0 (nothing written) for a null argument
 * or a body that does not fit. */
int32_t NetMap_ReqComStr(const tagNETMAPREQPARAM *param, char *body, int32_t bodySize, int32_t *length);

/* CRC-16/ARC of length bytes (0 for none). */
uint16_t NetMap_HttpGetCRC16Code(const uint8_t *data, int32_t length);

/* First occurrence of pattern inside the length bytes of data, or null. */
const char *NetMap_FindBinary(const char *data, int32_t length, const char *pattern, int32_t patternLength);

/* Drops the first consumed bytes of buffer (*length bytes): the rest moves to
 * the front, the freed tail is cleared. 1; 0 (nothing changed) for a null
 * buffer, a length that is not positive or consumed outside 0..*length. */
int32_t NetMap_ParseBuffRest(char *buffer, int32_t *length, int32_t consumed);

/* The path up to its first ".dat" followed by "copy.dat", into out (outSize
 * bytes). 1; 0 for a null argument, no ".dat" or a result that does not fit. */
int32_t NetMap_RenameDat(const char *path, char *out, int32_t outSize);

/* 1 when path is a plain relative path: not empty, at most
 * NETMAP_RECORD_PATH_MAX bytes, no leading "/", no "\\", no ":" and no ".."
 * component. */
int32_t NetMap_IsSafePath(const char *path);
/* 1 when path equals one entry of the comma-separated list. */
int32_t NetMap_PathInList(const char *path, const char *list);

/* Creates the folders of root + relativePath in turn (every component before
 * the last). 1; 0 for a path that is not safe or does not fit. */
int32_t NetMap_MkdirPath(const char *root, const char *relativePath);

/* Checks and inflates the payload of one record (from "Begin:" through
 * "EndNetMap"). 1 with *file holding *fileLength bytes (the 15-byte empty
 * marker for a record without payload); 0 on a missing ";", a checksum
 * mismatch, or a payload that does not inflate to the end of its gzip member
 * within NETMAP_INFLATE_MAX bytes (navi::netmap::inflatePayload, factor 1:
 * NETMAP_FACTOR_BIG, other: small). A buffer left in *file is the caller's
 * to release with VMNet_free, in both cases. */
int32_t NetMap_GetMeshData(const char *record, int32_t recordLength, int32_t factor, uint8_t **file,
                           int32_t *fileLength);

/* Called for each stored file, after it is written under its temporary name
 * and before it is moved to its final one. */
typedef void (*NETMAP_FILESINK)(void *user, const char *path, const uint8_t *data, int32_t length);

/* What the record parser needs of its loader. */
typedef struct tagNETMAPPARSECTX {
    const char *pszRoot;      /* online data root, single-byte, ending with "/" */
    const char *pszRequested; /* comma-separated paths of the request in flight */
    int32_t nFactor;          /* inflate factor */
    int32_t bFinal;           /* the reply is complete: no more bytes will come */
    NETMAP_FILESINK pfnSink;  /* may be null */
    void *pUser;
    int32_t nEmptyLength;     /* bytes kept of the "no data" file, 1 to
                               * NETMAP_EMPTY_MARKER_LEN; 0 keeps all */
} tagNETMAPPARSECTX;

/* Takes the first complete record off the front of buffer (*length bytes) and
 * stores its file under the root (temporary name, then rename). A record ends
 * at the first "EndNetMap" after "Begin:" whose record checks (CRC and
 * inflate); while none does, the parser waits for more bytes, and once the
 * reply is final it drops the record up to its first "EndNetMap". Bytes before
 * "Begin:" go with the record. A record whose path is unsafe or was not asked
 * for is dropped without touching any file.
 * Returns 0 when a record was taken off (call again), 1 when no complete
 * record is in the buffer or an argument is bad. */
int32_t NetMap_FlowParseEx(const tagNETMAPPARSECTX *ctx, char *buffer, int32_t *length);

/* 0 when root + path holds at least one byte. Otherwise appends path to list
 * (listSize bytes; "," before it unless list is empty) and returns 1; a path
 * that does not fit is left out. 0 for a null argument. */
int32_t NetMap_IsFileExit(const char *root, const char *path, char *list, int32_t listSize);
/* Applies NetMap_IsFileExit to each comma-separated path: list then names the
 * files missing or empty. 1, or 0 for a null argument. */
int32_t NetMap_GetFailedTaskFileName(const char *root, const char *paths, char *list, int32_t listSize);

/* A decimal integer with an optional "-" after leading blanks; stops at the
 * first non-digit. 0 for null. */
int32_t Net_dbl_atol(const char *text);
/* 1 when text is empty or all decimal digits; 0 otherwise and for null. */
int32_t Net_dbl_isAllInt(const char *text);

GEXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <vector>

namespace navi::netmap {

/* Inflates the gzip member of a record's payload (length bytes) into out,
 * which starts at the Part's buffer of factor (1: NETMAP_FACTOR_BIG, other:
 * NETMAP_FACTOR_SMALL) times the payload and grows as the stream needs, up
 * to NETMAP_INFLATE_MAX bytes; the size the member states for itself sizes
 * nothing. true only when the member ends inside that bound with good
 * checks. out.capacity() is all that was allocated for the output. */
bool inflatePayload(const uint8_t *payload, std::size_t length, int32_t factor, std::vector<uint8_t> &out);

}  // namespace navi::netmap
#endif

#endif
