/*
 * Start and stop of the optional data layers (the forwards are generated from
 * layer_forward.tbl). Called by the kernel facade with its function-option
 * word: MEK_Init always calls layer_Init, MEK_Uninit always layer_Uninit, and
 * the bits decide which layers run.
 */
#include "Engine/frame/kernel/layer.h"

#include "Engine/frame/kernel/mek.h"

namespace {

// One optional layer: its bit of the option word and its start and stop.
struct Layer {
    uint32_t bit;
    int32_t (*start)(void);
    int32_t (*stop)(void);
};

// The order in which the layers start and stop.
constexpr Layer kLayers[] = {
    {GFUNC_MCC, layer_mcc_Init, layer_mcc_Uninit},
    {GFUNC_UGC, layer_ugc_Init, layer_ugc_Uninit},
    {GFUNC_TRAVEL, layer_tour_Init, layer_tour_Uninit},
};

}  // namespace

/* The all-modules word has every layer bit, so it needs no case of its own. */
int32_t layer_Init(uint32_t flags)
{
    int32_t result = GD_ERR_FAILED;
    for (const Layer &layer : kLayers) {
        if ((flags & layer.bit) != 0 && layer.start() == 0) {
            result = 0;
        }
    }
    return result;
}

int32_t layer_Uninit(uint32_t flags)
{
    for (const Layer &layer : kLayers) {
        if ((flags & layer.bit) != 0) {
            layer.stop();
        }
    }
    return 0;
}
