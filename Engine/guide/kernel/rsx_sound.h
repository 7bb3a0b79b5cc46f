/*
 * Prompt scheduling (RouteSouEx_*): the per-tick entry that places the car
 * on the guide route, keeps the car's progress and the next-maneuver block
 * and decides whether a prompt may be composed on this tick, the dispatcher
 * RouteSouEx_GetCurSound that picks the prompt that is due, and the
 * composers it calls (turn prompts, start, end and way-point prompts,
 * facility and on-demand prompts) with the string helpers they share.
 *
 * The per-tick entry is rsx_sound.cpp; the dispatcher and the composers
 * belong to the voice prompts (until they land, the tests link weak
 * stand-ins: RouteSouEx_GetCurSound composes nothing). The bookkeeping
 * lives in the guidance state's progress block (guide_types.h).
 *
 * Results: 0 composed / done, GUIDE_FAIL (0x0FFFFFFF) no prompt, unless said
 * otherwise. Texts are UTF-16 (GCHAR), the pending text holds
 * GUIDE_PENDING_UNITS units.
 */
#ifndef NAVI_ENGINE_RSX_SOUND_H
#define NAVI_ENGINE_RSX_SOUND_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* One tick: road and point (segment start) index of the match, the car's
 * projected position (x, y), speak 1 on full ticks. Always 0. */
int32_t RouteSouEx_Sound(tagGUIDEROUTE *r, int32_t road, int32_t point, int32_t x, int32_t y, int32_t speak);
/* due 1: the prompt due on this tick; 0: on demand. 0 when text is not
 * empty afterwards, GUIDE_FAIL otherwise. */
int32_t RouteSouEx_GetCurSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t due, GCHAR *text, tagVMPROMPTREC *rec);

/* ---- Composers (voice prompts) -------------------------------------------------------- */
/* Turn prompts. */
int32_t RouteSouEx_GetNorTurnSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t unused, GCHAR *text,
                                   tagVMPROMPTREC *rec);
int32_t RouteSouEx_GetNorTurnSoundExt(tagGUIDEROUTE *r, int32_t m, int32_t n, GCHAR *text, int32_t *placeholder);
int32_t RouteSouEx_GetSignPostSou(tagGUIDEROUTE *r, int32_t road, GCHAR *text);
int32_t RouteSouEx_GetStatiRoadCrossNum(tagGUIDEROUTE *r, int32_t m, int32_t limit, int32_t check, int32_t *count);
int32_t RouteSouEx_GetNextSound(tagGUIDEROUTE *r, int32_t m, GCHAR *text);
int32_t RouteSouEx_GetOnceTurnSound(tagGUIDEROUTE *r, int32_t road, int32_t *distance, int32_t unused, GCHAR *text,
                                    tagVMPROMPTREC *rec);
/* Start, end and way-point prompts. RouteSouEx_StartEndSound: 1 when it took
 * the tick, 0 otherwise. target: 1 next way point, 2 destination. */
int32_t RouteSouEx_StartEndSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec);
int32_t RouteSouEx_GetWayPointSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t target, int32_t unused1,
                                    int32_t unused2, GCHAR *text, tagVMPROMPTREC *rec);
int32_t RouteSouEx_GetArriveWayPointSou(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t unused1, int32_t unused2,
                                        GCHAR *text, tagVMPROMPTREC *rec);
int32_t RouteSouEx_GetSimStartSound(tagGUIDEROUTE *r, GCHAR *text);
int32_t RouteSouEx_LineAndLineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                    int32_t y4, double *angle);
int32_t RouteSouEx_isSameAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float heading);
int32_t RouteSouEx_CheckWayPoint(tagGUIDEROUTE *r, int32_t road);
int32_t RouteSouEx_WayPointIsInRoad(tagGUIDEROUTE *r, int32_t road);
/* Facility and on-demand prompts (type 8 to 12). */
int32_t RouteSouEx_GetFacilitySound(tagGUIDEROUTE *r, int32_t type, int32_t *distance, int32_t unused, GCHAR *text,
                                    tagVMPROMPTREC *rec);
int32_t RouteSouEx_GetNSASound(tagGUIDEROUTE *r, int32_t road, int32_t distance, GCHAR *text);
int32_t RouteSouEx_IsGetNSASound(tagGUIDEROUTE *r, int32_t a, int32_t b);
int32_t RouteSouEx_GetManualSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec);

/* ---- String helpers over zero-terminated UTF-16 strings ------------------------------ */
/* Removes as many units as pattern has at pos (nothing for pos < 0 or an
 * empty pattern); returns s. */
GCHAR *RouteSouEx_DeleteGcharStr_s(GCHAR *s, const GCHAR *pattern, int32_t pos);
/* Inserts insert at pos, moving the rest (terminator included). */
GCHAR *RouteSouEx_GcharInsertGchar(GCHAR *s, const GCHAR *insert, int32_t pos);
/* Removes every unit that occurs in set. */
GCHAR *RouteSouEx_DeleteGcharStr(GCHAR *s, const GCHAR *set);
/* Removes every occurrence of unit; the new length. */
int32_t RouteSouEx_DeleteGchar(GCHAR *s, GCHAR unit);

GEXTERN_C_END

#endif
