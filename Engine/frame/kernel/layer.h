/*
 * The data-layer facade layer_*: starts, stops and forwards to the three
 * optional data layers below the kernel facade: the secondary POI database
 * (layer_mcc_*), the travel guide (layer_tour_*) and the user-POI layer
 * (layer_ugc_*). The forwards are generated from layer_forward.tbl
 * (layer_forward.h); the kernel facade reaches the layers only through here.
 */
#ifndef NAVI_ENGINE_LAYER_H
#define NAVI_ENGINE_LAYER_H

#include "Engine/frame/api/gtypes.h"
#include "layer_forward.h"

GEXTERN_C_BEGIN

/* Starts the layers whose bits are set in the function-option word, in this
 * order: secondary POI (GFUNC_MCC), user POI (GFUNC_UGC), travel guide
 * (GFUNC_TRAVEL). 0 when at least one of them started, else GD_ERR_FAILED
 * (nothing requested counts as a failure). */
int32_t layer_Init(uint32_t flags);
/* Stops the layers of flags in the same order; 0. */
int32_t layer_Uninit(uint32_t flags);

GEXTERN_C_END

#endif
