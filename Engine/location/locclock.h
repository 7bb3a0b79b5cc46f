/*
 * The engine clock of positioning: milliseconds since the engine started, as
 * a 32-bit count. Location records carry it as their time and the car-location
 * tick runs on it. It reads the host loop's clock (GPI_GetTimeMs), so a test
 * that drives the loop's virtual clock drives this one too.
 *
 * The count wraps after about 49.7 days: compare two times only through
 * their unsigned difference (LOCCLK_Elapsed), never with < or >.
 */
#ifndef NAVI_ENGINE_LOCCLOCK_H
#define NAVI_ENGINE_LOCCLOCK_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Milliseconds since the clock's start (the first call, or the last
 * LOCCLK_Restart). */
uint32_t LOCCLK_NowMs(void);
/* Starts the count again at 0 from now (the location module's creation). */
void LOCCLK_Restart(void);

/* Milliseconds from then to now, correct across the wrap. */
static inline uint32_t LOCCLK_Elapsed(uint32_t now, uint32_t then) { return now - then; }

GEXTERN_C_END

#endif
