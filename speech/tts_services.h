/*
 * What the engine frame uses of speech output: the engine's speech module.
 */
#ifndef NAVI_SPEECH_TTS_SERVICES_H
#define NAVI_SPEECH_TTS_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* 3 when the speech resources cannot be found, else 0. */
int32_t GTTS_Startup(void);
int32_t GTTS_UnInit(void);

GEXTERN_C_END

#endif
