/*
 * The user-data facade mis_*: owns the state block shared by the favourites,
 * avoid-area and track modules, starts and stops those modules and forwards
 * their operations (generated from mis_forward.tbl, mis_forward.h). Started
 * and stopped by the kernel facade when the user-data bit is set.
 */
#ifndef NAVI_ENGINE_MIS_H
#define NAVI_ENGINE_MIS_H

#include "Engine/frame/api/gtypes.h"
#include "mis_forward.h"

GEXTERN_C_BEGIN

/* Size of the shared state block; its layout belongs to the three modules. */
#define GMIS_PARAMS_SIZE 97980

/* The shared state block: zero-filled heap memory from mis_Init to
 * mis_Uninit, null otherwise. */
extern void *g_stMISParams;

/* Allocates and zero-fills the block, then starts the favourites, avoid-area
 * and track modules, in this order, all three whatever each returns.
 * GD_ERR_FAILED when the block cannot be had; otherwise the three modules'
 * common result when they agree, else GD_ERR_FAILED. */
int32_t mis_Init(void);
/* Stops the favourites and track modules (the avoid-area module keeps
 * running) and frees the block; the track module's result. */
int32_t mis_Uninit(void);

GEXTERN_C_END

#endif
