/*
 * The platform interface GPI_*: everything the engine needs from its host.
 *
 * The engine calls only these functions to reach the operating system. The
 * Linux host implements them in Engine/GPI_CODE on top of platform/.
 * Handles are opaque to the engine.
 */
#ifndef NAVI_ENGINE_GPI_H
#define NAVI_ENGINE_GPI_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Threads, locks, semaphores, sleep ---------------------------------- */

typedef void *(*GPI_THREADPROC)(void *arg);

/* A plain, non-recursive mutex; null when it cannot be made. */
GHANDLE GPI_CreateLock(void);
void GPI_DestroyLock(GHANDLE lock);
void GPI_Lock(GHANDLE lock);
void GPI_UnLock(GHANDLE lock);

/* A process-private counting semaphore with count 0; null when refused. */
GHANDLE GPI_CreateSemaphore(void);
/* Gives the semaphore up. Threads waiting on it wake and their wait fails.
 * Triggers made before still let waits through; later ones are ignored. The
 * handle's memory stays valid, so a thread about to wait is never disturbed. */
void GPI_DestroySemaphore(GHANDLE sem);
/* Waits until the count is positive and takes one. The timeout is ignored.
 * 1 on success; 0 for a null semaphore, or a destroyed one with no trigger left. */
int32_t GPI_WaitForSemaphore(GHANDLE sem, int32_t timeout);
void GPI_TriggerSemaphore(GHANDLE sem);
void GPI_ResetSemaphore(GHANDLE sem);

/* Starts entry(arg) on a new thread; null when entry is null or the thread cannot start. */
GHANDLE GPI_CreateThread(GPI_THREADPROC entry, void *arg);
/* Gives the handle up without waiting for the thread. */
void GPI_DestroyThread(GHANDLE thread);
int32_t GPI_SuspendThread(GHANDLE thread);
int32_t GPI_ResumeThread(GHANDLE thread);
/* Priority 0..4 selects scheduling priority 0, 1, 2, -1, -2 under the thread's
 * current policy; returns 0 or the platform's error code, -1 for a null handle
 * or a priority above 4. */
int32_t GPI_SetThreadPriority(GHANDLE thread, uint32_t priority);
void GPI_Sleep(int32_t ms);

/* ---- Timers ------------------------------------------------------------- */

/* A timer callback gets the wall-clock time in milliseconds (low 32 bits). */
typedef void (*GPI_TIMERPROC)(uint32_t nowMs);
typedef void (*GPI_TIMERHOOK)(void);

#define GPI_MAX_TIMERS 50

/* A repeating timer on the host's main loop; id 1..50, or 0 when 50 are live. */
int32_t GPI_CreateTimer(int32_t periodMs, GPI_TIMERPROC callback);
/* Stops a timer; ids that are not live (0, -1, ...) are ignored. */
void GPI_DestroyTimer(int32_t id);
void GPI_SetCreateTimerCB(GPI_TIMERHOOK hook);
void GPI_SetDestroyTimerCB(GPI_TIMERHOOK hook);

/* Milliseconds since 1970-01-01 00:00 UTC on the clock the timers run on:
 * the wall clock, or the virtual clock a test drives. */
int64_t GPI_GetTimeMs(void);

/* ---- Files and folders ---------------------------------------------------- */
/* Paths and modes are engine texts, handed to the C library as UTF-8; a path
 * whose UTF-8 form exceeds 259 bytes, or a mode over 19 bytes, is refused. */

typedef void *GPI_FILE;

/* One entry of a folder listing. */
typedef struct tagFILEINFO {
    uint32_t reserved;          /* always 0 */
    int32_t size;               /* file size in bytes (truncated above 2 GiB) */
    GCHAR name[GMAX_PATH];      /* name without folder */
} tagFILEINFO;

typedef void (*GPI_FINDFILECB)(const tagFILEINFO *entry);

GPI_FILE GPI_FileOpen(const GCHAR *path, const GCHAR *mode);
/* 1 when the whole block was read / written, else 0. */
int32_t GPI_FileRead(void *buffer, int32_t length, GPI_FILE file);
int32_t GPI_FileWrite(const void *data, int32_t length, GPI_FILE file);
/* 0 on success; origin 0 start, 1 current, 2 end. */
int32_t GPI_FileSeek(GPI_FILE file, int32_t offset, int32_t origin);
int32_t GPI_FileTell(GPI_FILE file);
/* Length in bytes; the position is kept. */
int32_t GPI_FileLength(GPI_FILE file);
int32_t GPI_FileFlush(GPI_FILE file);
/* One line of at most size - 1 bytes, stored as 16-bit text in buffer (size
 * units); null at end of file. */
GCHAR *GPI_FileGets(GCHAR *buffer, int32_t size, GPI_FILE file);
char *GPI_FileGetsA(char *buffer, int32_t size, GPI_FILE file);
int32_t GPI_FileEof(GPI_FILE file);
int32_t GPI_FileClose(GPI_FILE file);
/* One folder level; 1 when created, 0 otherwise (also when it exists). */
int32_t GPI_CreateDirectory(const GCHAR *path);
/* 0 on success, -1 on failure. */
int32_t GPI_RenameFile(const GCHAR *oldPath, const GCHAR *newPath);
/* 0 when removed, 2 when not. */
int32_t GPI_DeleteFile(const GCHAR *path);
/* Removes the folder with everything in it; 1 on success, 0 on failure. */
int32_t GPI_DeleteDirectory(const GCHAR *path);
/* Calls callback for each entry of folder whose name matches pattern ("*" any
 * run, "?" one character, case-sensitive); the entry is reused between calls.
 * Returns the number of matches (0 when the folder cannot be read). */
int32_t GPI_FindFile(const GCHAR *folder, const GCHAR *pattern, GPI_FINDFILECB callback);

/* ---- HTTP requests -------------------------------------------------------- */

/* Statuses of the result callback. */
#define GPI_NET_FAILED 0     /* failure, or an answer outside 200-299 */
#define GPI_NET_FINISHED 1   /* the whole body */
#define GPI_NET_STOPPED 2    /* stopped by the engine */
#define GPI_NET_TIMEOUT 5
#define GPI_NET_PIECE 14     /* one piece of the body */

/* Called on the host's main thread: data is a copy of the bytes with a zero
 * byte after length bytes, valid during the call; headers is the response
 * header text ("name:value\r\n" lines) for the whole body and for a failed
 * answer, else null. */
typedef void (*GPI_NETRESULTCB)(const char *data, int32_t length, int32_t status, uint32_t taskId,
                                const char *headers);

/* 1, or 0 when the network cannot be set up. Later calls keep it. */
int32_t GPI_NetInit(void);
int32_t GPI_NetUnInit(void);
void GPI_NetSetResultCallback(GPI_NETRESULTCB callback);
/* Start a request under a task id (a running request of that id is dropped
 * without a callback); 1, or 0 without a network or URL. headerLines are
 * "name:value" lines separated by "\r\n"; may be null. */
int32_t GPI_NetHttpRequestGET(const char *url, int32_t timeoutSeconds, int32_t taskId, const char *headerLines);
int32_t GPI_NetHttpRequestPOST(const char *url, const void *body, int32_t bodyLength, int32_t timeoutSeconds,
                               int32_t taskId, const char *headerLines);
/* Cancels the request of a task id, calling back with status 2; 1 (0 without a network). */
int32_t GPI_NetStopRequest(int32_t taskId, int32_t flag);
int32_t GPI_NetUdpRequest(void);
int32_t GPI_NetGetHttpHeaders(void);
int32_t GPI_NetGetHttpHeaderStatusCode(void);
/* 0 not reachable, 3 reachable, 1 unknown. */
int32_t GPI_NetGetDevStatus(void);

/* ---- Messages ----------------------------------------------------------- */

typedef void (*GPI_MESSAGECB)(int32_t id, int32_t wParam, int32_t lParam);

void GPI_SetMessageCB(GPI_MESSAGECB callback);
/* Calls the host's callback at once on the calling thread; lost when none is set. */
void GPI_PostMessage(int32_t id, int32_t wParam, int32_t lParam);

/* ---- Speech and sound --------------------------------------------------- */

typedef void (*GPI_TTSPLAYCB)(const GCHAR *text);

void GPI_TTSPlay(const GCHAR *text);
/* GPI_TTSPlay with the prompt player's priority given (0 to 5). */
void GPI_TTSPlayAt(const GCHAR *text, int32_t priority);
void GPI_TTSStopSpeak(void);
int32_t GPI_TTSIsSpeaking(void);
void GPI_PlayWaveFile(const GCHAR *path);
void GPI_SetTTSPlayCallBack(GPI_TTSPLAYCB callback);
int32_t GPI_TTSInitialize(void);
void GPI_TTSDeInitialize(void);
void GPI_TTSRegisterCallback(void);
void GPI_TTSSetParam(int32_t id, const void *value);
int32_t GPI_TTSSwitchRole(void);

/* ---- Identity and paths ------------------------------------------------- */

/* Writes 32 lower-case hexadecimal digits and a terminating zero; out holds at least 33 bytes. */
void GPI_GetDeviceID(char *out);
/* Fallback when the engine has no application path: this host supplies none. */
GCHAR *GPI_GetAppPath(GCHAR *buffer, int32_t units);

/* ---- Stubs of this host ------------------------------------------------- */

void GPI_SetWndHandle(int32_t handle);
int32_t GPI_SnapScreen(void);
int32_t GPI_PYInitizlize(const GCHAR *folder);
int32_t GPI_HWInitialize(const GCHAR *folder);
void GPI_PYDeInitizlize(void);
void GPI_HWDeInitialize(void);
void GPI_HWSetParam(int32_t id, int32_t value);
void GPI_HWRecognize(void);
void GPI_PYSetMode(int32_t mode);
int32_t GPI_PYGetCandidateList(void);
int32_t GPI_PYGetMode(void);
int32_t GPI_GetAssociateCandidateList(void);

GEXTERN_C_END

#endif
