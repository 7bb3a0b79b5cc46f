/*
 * What the avoid list logic (avoid.cpp) uses of the file manager beyond its
 * public operations (avoid.h). Internal to Engine/route.
 */
#ifndef NAVI_ENGINE_AVOID_PRIV_H
#define NAVI_ENGINE_AVOID_PRIV_H

#include "Engine/route/avoid.h"

/* Renames a damaged AvoidInfo.ai to AvoidInfo.ai.bad; 0 when renamed or when
 * there was no file. */
int32_t avddm_KeepDamagedFile(void);
/* 1 when AvoidInfo.ai exists with another version text than the current. */
int32_t avddm_IsOldLayout(void);
/* Binds a record whose point lies in the city to its nearest road; 1 when
 * the record changed. */
int32_t avddm_RebindInCity(tagVMAVOIDINFO *avoid, const tagGADMINCODE *city);
/* Fills the level-1 and level-2 ids of a record from its level-0 road (when
 * the service is set). */
void avddm_BindUpIds(tagVMAVOIDINFO *avoid);
/* 1 when the record's level-0 road id is all zero (or no record). */
int32_t avddm_IsEmptyRecord(const tagVMAVOIDINFO *avoid);
/* order[p] = p. */
void avddm_ResetOrder(void);
/* The store's current time (all zero: not set), read and written atomically;
 * NULL clears it. */
tagVMAVOIDTIME avddm_LoadNow(void);
void avddm_StoreNow(const tagVMAVOIDTIME *now);

#endif
