/*
 * What the engine frame uses of speech output: the engine's speech module.
 */
#ifndef NAVI_SPEECH_TTS_SERVICES_H
#define NAVI_SPEECH_TTS_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The result of GTTS_Create. */
int32_t GTTS_Startup(void);
/* Speech set-up: 3 when the resource path cannot be read, else 0. Reads the
 * speech path and starts the platform's speech, switches the speaker role
 * when G_TTS_ROLE can be read and, unless speech is muted (G_SOUND_MUTE 1 or
 * unreadable), sets the platform's volume: the level of G_SOUND_VOLUME as
 * GCFG_SpeechVolume gives it while G_SOUND_VOLUME_ON is 1 (taken as 1 when
 * it cannot be read), else 0. */
int32_t GTTS_Create(void);
/* End the platform's speech; 0. */
int32_t GTTS_UnInit(void);
int32_t GTTS_Destroy(void);

/* The prompt player's priority of a prompt for a turn ahead: it cuts into a
 * lesser prompt still playing (the start prompt, arrival information) where
 * the player's normal priority would drop it while that plays. */
#define GTTS_PRIORITY_MANEUVER 1
/* GTTS_PlayText's road for a prompt that names a turn ahead: queued at
 * GTTS_PRIORITY_MANEUVER. The same results and mute rule as GTTS_PlayText. */
int32_t GTTS_PlayManeuverText(const GCHAR *text);

/* A text from outside the engine (map names, server texts) made plain for
 * speaking: a copy of in without "[", "]", "［", "］", so that it carries no
 * control tags of the speech engine. out holds units units including the
 * terminator; a copy that does not fit is cut, never inside a surrogate
 * pair. A null in gives the empty text. The length of out; 0 and nothing
 * written for a null out or units <= 0. */
int32_t GTTS_PlainText(const GCHAR *in, GCHAR *out, int32_t units);

GEXTERN_C_END

#endif
