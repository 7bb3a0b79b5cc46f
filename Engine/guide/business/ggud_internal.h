/*
 * What the two halves of the business-layer guidance share: start-up and
 * clean-up of the sound side (wave worker, waiting destination prompt).
 */
#ifndef NAVI_ENGINE_GGUD_INTERNAL_H
#define NAVI_ENGINE_GGUD_INTERNAL_H

#include <cstdint>

/* Creates the wave worker's semaphore and starts the worker; clears the
 * hand-on flag. The semaphore and the thread are made whatever happened
 * before; a part that cannot be made stays null (no warning sounds then). */
void ggud_StartSound();
/* Lets the wave worker finish the sound it was handed, waits until it has
 * left its loop and gives its thread and semaphore up; stops a waiting
 * destination prompt. Nothing when the worker never started. */
void ggud_StopSound();

#endif
