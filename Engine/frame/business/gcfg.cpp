/*
 * The business-layer parameter setter: the public VMBL_SetParam arrives
 * here. A few parameters act on the running engine before they are stored
 * (the automatic day/night timer, the traffic clients, speech); every value
 * is stored through the middle layer (VMMID_SetParam -> CFG_SetParam).
 *
 * Runs on the caller's thread. The automatic day/night timer lives in slot
 * GTIMER_DAYNIGHT of the business layer's timer table and fires on the
 * host's main loop.
 */
#include "Engine/frame/business/gcfg.h"

#include <cstring>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "vmbl_calls_targets.h"

namespace {

/* Values of G_TMC_SOURCE. */
constexpr int32_t kSourceHttp = 0;
constexpr int32_t kSourceTpeg = 1;
/* Day/night mode that follows the time of day. */
constexpr int32_t kPaletteAutomatic = 2;

int32_t ReadI32(const void *value)
{
    int32_t v;
    std::memcpy(&v, value, sizeof(v));
    return v;
}

/* A parameter's current value; 0 when it cannot be read. */
int32_t ReadParam(int32_t id)
{
    int32_t v = 0;
    VMMID_GetParam(id, &v);
    return v;
}

/* Registers the map's day/night notifier and starts the 10 s timer. */
void StartAutomaticMode()
{
    VMMID_SetAutoModeCB(GMAP_AutoMode);
    const int32_t timer = GPI_CreateTimer(GCFG_AUTOMODE_PERIOD_MS, GAutoModeTimerProc);
    g_stVMBLTimer[GTIMER_DAYNIGHT] = timer > 0 ? timer : -1;
}

/* Stops the automatic day/night mode, stores the new mode and, for the
 * automatic mode, starts it again: so setting it twice leaves one timer.
 * A mode the store refuses (its palette cannot be loaded; the store keeps
 * the mode it had) changes nothing: the automatic mode runs again only if
 * it ran before. */
int32_t SetPaletteMode(const void *value)
{
    const bool wasAutomatic = g_stVMBLTimer[GTIMER_DAYNIGHT] != -1;
    VMMID_SetAutoModeCB(nullptr);
    GPI_DestroyTimer(g_stVMBLTimer[GTIMER_DAYNIGHT]);
    g_stVMBLTimer[GTIMER_DAYNIGHT] = -1;
    const int32_t result = VMMID_SetParam(G_PALETTE_MODE, value);
    if (result != 0) {
        if (wasAutomatic) {
            StartAutomaticMode();
        }
        return result;
    }
    if (ReadI32(value) == kPaletteAutomatic) {
        StartAutomaticMode();
        VMMID_SetAutoModePalette();
    }
    return result;
}

/* Stores the traffic source and, while traffic runs, switches the client. */
int32_t SetTrafficSource(const void *value)
{
    const int32_t trafficOn = ReadParam(G_TMC_ON);
    const int32_t result = VMMID_SetParam(G_TMC_SOURCE, value);
    if (result != 0 || trafficOn == 0) {
        return result;
    }
    if (VMMID_TMC_IsSupport() == 0) {
        return 0;
    }
    VMNET_TMC_Uninit();
    VMNET_TPEG_Uninit();
    switch (ReadI32(value)) {
    case kSourceTpeg:
        GTMC_TPEGInit();
        return GTMC_TPEGReflush();
    case kSourceHttp:
        // The HTTP client answers 1 when it was created.
        return VMNET_TMC_Init() != 0 ? GTMC_SelectCity(0) : -1;
    default:
        return 0;
    }
}

}  // namespace

int32_t GCFG_SetParam(int32_t id, const void *value)
{
    if (value == nullptr) {
        return VMMID_SetParam(id, value);  // refused by the store
    }
    switch (id) {
    case G_PALETTE_MODE:
        return SetPaletteMode(value);
    case G_TMC_ON:
        // The traffic module switches traffic and keeps the value itself.
        return GTMC_SetState(ReadI32(value));
    case G_TMC_SOURCE:
        return SetTrafficSource(value);
    case G_SOUND_MUTE:
        if (ReadI32(value) == 1) {
            GPI_TTSStopSpeak();
        }
        return VMMID_SetParam(id, value);
    case G_SOUND_VOLUME:
        if (ReadParam(G_SOUND_VOLUME_ON) == 1) {
            const int32_t volume = GCFG_SpeechVolume(ReadI32(value));
            GPI_TTSSetParam(GCFG_TTS_PARAM_VOLUME, &volume);
        }
        return VMMID_SetParam(id, value);
    default:
        return VMMID_SetParam(id, value);
    }
}
