/*
 * Business-layer guidance (GGUD_*): each public guidance operation takes
 * the guidance lock, calls the middle facade's operation of the same name
 * and returns its result unchanged. The module also owns the way from
 * guidance to the ears: the sound callback (GGUD_SoundFun) speaks prompt
 * texts, holding a destination prompt back on a 15 ms timer while the
 * prompt player speaks, and the play-wave callback (GGUD_PlayWavFun) hands
 * warning wave files to a worker thread of its own, which queues them in
 * the prompt player.
 *
 * Locks: guidance (slot GLOCK_GUIDE) around every forward; the traffic bar
 * takes the traffic lock (GLOCK_TRAFFIC1) first and the guidance lock
 * inside it, in the engine's one order (detour, traffic, guidance,
 * journey); GGUD_GetRoadInfoByCoord takes none.
 */
#ifndef NAVI_ENGINE_GGUD_H
#define NAVI_ENGINE_GGUD_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/guide/middle/gud_types.h"

GEXTERN_C_BEGIN

#define GGUD_END_SOUND_PERIOD_MS 15 /* the waiting destination prompt's timer */
#define GGUD_END_SOUND_UNITS 260    /* the waiting destination prompt, terminator included */
#define GGUD_WAVE_PATH_UNITS 260    /* the wave file path handed to the worker */

/* Warning wave files under "<application path>PathorRes/WAV/". */
#define GGUD_WAVE_FOLDER "PathorRes/WAV/"
#define GGUD_WAVE_OVERSPEED_FILE "OverSpeed.wav"
#define GGUD_WAVE_SHEER_FILE "NaviSheer.wav"
#define GGUD_WAVE_CAMERA_FILE "PassCamera.wav"

/* Start-up: the guidance lock, both callbacks registered with the middle
 * layer, the wave worker's semaphore and thread; the registration's result. */
int32_t GGUD_Startup(void);
int32_t GGUD_Create(void);
/* Destroys the lock; gives the worker's semaphore up, waits until the worker
 * has handed on what it was given and left, then gives its thread up; drops a
 * waiting destination prompt and its timer. 0. */
int32_t GGUD_Cleanup(void);
int32_t GGUD_Destroy(void);

/* ---- Forwarders (results of the GUD_ operation of the same name) ------------------------ */

/* g_IsStartGuiding (loc_services.h) becomes 1 only when the start succeeds. */
int32_t GGUD_StartGuide(void *route);
/* g_IsStartGuiding becomes 0 before the stop. */
int32_t GGUD_StopGuide(int32_t releaseRoutes);
int32_t GGUD_GetManeuverInfo(tagGMANEUVERINFO **info);
int32_t GGUD_GetHighwayManeuverInfo(tagGHIGHWAYMANEUVERINFO **info);
int32_t GGUD_GetMultiManeuverInfo(tagGMANEUVERINFO *items, int32_t count, int32_t flag, int32_t *filled);
int32_t GGUD_CloseZoomView(void);
int32_t GGUD_SpeakNaviSound(void);
int32_t GGUD_RepeatNaviSound(void);
int32_t GGUD_GetGuideRoadList(void *route, int32_t allRoad, tagGGUIDEROADLIST **list);
int32_t GGUD_GetManeuverTextList(void *route, tagGMANEUVERTEXTLIST *list, int32_t *mainRoad);
int32_t GGUD_GetPathStatisticInfo(void *route, int32_t whole, int32_t multi, tagGPATHSTATISTICLIST **list);
int32_t GGUD_SaveGuideRoute(void *route, const GCHAR *path);
int32_t GGUD_LoadGuideRoute(const GCHAR *path);
int32_t GGUD_GetGuideFlags(int32_t *flags);
int32_t GGUD_GetDestinationAngle(int32_t which, int32_t *angle);
int32_t GGUD_GetCurrentZoomViewInfo(tagGZOOMVIEWINFO *info);
/* Traffic lock, then guidance lock; released in the reverse order. */
int32_t GGUD_GetGuideRoadTMCList(tagGGUIDEROADTMCLIST *list);
int32_t GGUD_AddGuideRoute(void *route);
int32_t GGUD_RemoveGuideRoute(void *route);
int32_t GGUD_DelGuideRoute(void *route);
int32_t GGUD_ClearGuideRoute(void);
int32_t GGUD_GetGuideRouteList(void **routes, int32_t capacity, int32_t *count);
int32_t GGUD_GetGuideRouteInfo(void *route, tagGGUIDEROUTEINFO *info);
int32_t GGUD_GetGuideRouteCityInfo(void *route, int32_t fromStart, int32_t level, tagGGUIDEROUTECITYINFO **cities);
/* No lock. */
int32_t GGUD_GetRoadInfoByCoord(const tagGCOORD *coord, tagGROADATCOORD *road);
int32_t GGUD_ChangeGuideRoute(void *route);
int32_t GGUD_GetLastMissedWaypoint(int32_t *number);

/* ---- Callbacks handed to the middle layer and the platform -------------------------------- */

/* Speaks one prompt: 0 for a null text; 1 when muted (G_SOUND_MUTE 1);
 * a destination prompt (kind GUD_SOUND_DESTINATION) while the player speaks
 * waits on the end-prompt timer (result: the timer id), or is spoken at once
 * when no timer is free; otherwise the result of VMBL_TTSSpeak. */
int32_t GGUD_SoundFun(const GCHAR *text, int32_t kind);
/* Plays warning sound kind 0-3 (another kind hands on an empty path); dropped
 * while muted (an unreadable setting counts as muted), while the previous
 * one is still being handed on, without a worker, or when the path does not
 * fit GGUD_WAVE_PATH_UNITS (a cut path would name another file). Any thread. 0. */
int32_t GGUD_PlayWavFun(int32_t kind);
/* The end-prompt timer (every GGUD_END_SOUND_PERIOD_MS on the main loop):
 * speaks the waiting destination prompt once the player is silent. */
void EndSoundTimerProc(uint32_t nowMs);
/* The wave worker's body (a GPI thread): waits on its semaphore and queues
 * each accepted path in the prompt player. */
void *GGUD_EventAction(void *unused);

GEXTERN_C_END

#endif
