/*
 * The business-layer parameter setter GCFG_*: the public VMBL_SetParam comes
 * here. A few parameters need work in the running engine (the automatic
 * day/night timer, the traffic clients, speech); every value is then stored
 * through the middle layer (VMMID_SetParam, and so the configuration).
 */
#ifndef NAVI_ENGINE_GCFG_H
#define NAVI_ENGINE_GCFG_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Period of the automatic day/night timer. */
#define GCFG_AUTOMODE_PERIOD_MS 10000
/* The platform speech parameter that takes the volume. */
#define GCFG_TTS_PARAM_VOLUME 1284

/* Sets parameter id to the 32-bit integer at value, with its side effects:
 *   day/night mode: the automatic-mode timer and callback stop; mode 2
 *     starts them again and applies the palette for the time of day;
 *   traffic on: handed to the traffic module, which keeps it (its result);
 *   traffic source: while traffic is on and supported, the running client
 *     stops and the chosen one starts (the traffic request's result, -1
 *     when the HTTP client cannot start, 0 for other sources);
 *   mute: 1 stops the speech at once;
 *   volume (0..10): the speech volume follows when the volume switch is 1.
 * Returns the store's result unless said otherwise above; a null value is
 * refused by the store (1) without side effects. Runs on the caller's
 * thread; the timer fires on the host's main loop. */
int32_t GCFG_SetParam(int32_t id, const void *value);

/* The platform speech volume for a volume level: 0 gives -32768, 10 gives
 * 32762; levels outside 0..10 count as the nearest end. */
static inline int32_t GCFG_SpeechVolume(int32_t level)
{
    const int32_t kMaxLevel = 10;
    const int32_t clamped = level < 0 ? 0 : (level > kMaxLevel ? kMaxLevel : level);
    return clamped * 6553 - 32768;
}

GEXTERN_C_END

#endif
