/*
 * Business-layer guidance, the way to the ears: the sound callback with its
 * waiting destination prompt, and the play-wave callback with the wave
 * worker that hands warning wave files to the prompt player.
 *
 * Threads: the sound callback, the end-prompt timer and the destination
 * prompt's text belong to the main loop. The play-wave callback may be called
 * from any thread; it shares the hand-on flag and the path with the worker.
 * The flag is an atomic (set with a compare-and-swap, so that only one caller
 * wins it; cleared by the worker with release order once the path has been
 * handed on), and the path itself is copied in and out under a mutex that is
 * never held around anything else.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/guide/business/ggud_internal.h"
#include "speech/tts_services.h"

namespace {

// ---- Destination prompt waiting for the player (main loop only) --------------------

GCHAR g_szEndSound[GGUD_END_SOUND_UNITS];
int32_t g_nEndSoundTimerID = -1;

// ---- Wave worker ------------------------------------------------------------------

// 1 from the moment a wave file is accepted until the worker has handed it on.
std::atomic<int32_t> g_bSAFEventWorking{0};
// The path the worker hands on next; only touched under g_waveMutex.
std::mutex g_waveMutex;
GCHAR g_szSysLogSoundT[GGUD_WAVE_PATH_UNITS];
// Triggered by the worker when it leaves its loop.
GHANDLE s_hWorkerDone = nullptr;

// G_SOUND_MUTE, or the given value when it cannot be read.
int32_t ReadMute(int32_t unreadable)
{
    int32_t mute = 0;
    return VMMID_GetParam(G_SOUND_MUTE, &mute) == 0 ? mute : unreadable;
}

void StopEndSoundTimer()
{
    if (g_nEndSoundTimerID > 0) GPI_DestroyTimer(g_nEndSoundTimerID);
    g_nEndSoundTimerID = -1;
}

// Appends an ASCII text; false when it does not fit into capacity units.
bool AppendAscii(GCHAR *buffer, int32_t capacity, const char *text)
{
    int32_t length = Gstrnlen(buffer, capacity);
    for (; *text != 0; ++text) {
        if (length + 1 >= capacity) return false;
        buffer[length++] = static_cast<GCHAR>(static_cast<unsigned char>(*text));
    }
    buffer[length] = 0;
    return true;
}

const char *WaveFileName(int32_t kind)
{
    switch (kind) {
    case GUD_WAVE_OVERSPEED:
        return GGUD_WAVE_OVERSPEED_FILE;
    case GUD_WAVE_SHEER:
        return GGUD_WAVE_SHEER_FILE;
    case GUD_WAVE_CAMERA:
    case GUD_WAVE_CAMERA2:
        return GGUD_WAVE_CAMERA_FILE;
    default:
        return nullptr;
    }
}

// The file of a warning kind: "<application path>PathorRes/WAV/<file>", or
// an empty path for a kind without a file. False when the path does not fit
// (a cut path would name another file).
bool FormWavePath(int32_t kind, GCHAR (&path)[GGUD_WAVE_PATH_UNITS])
{
    path[0] = 0;
    const char *file = WaveFileName(kind);
    if (file == nullptr) return true;
    GCHAR appPath[GGUD_WAVE_PATH_UNITS + 1] = {};
    GPUB_GetAppPath(appPath, GGUD_WAVE_PATH_UNITS);
    if (Gstrlcpy(path, appPath, GGUD_WAVE_PATH_UNITS) != 0 ||
        !AppendAscii(path, GGUD_WAVE_PATH_UNITS, GGUD_WAVE_FOLDER) ||
        !AppendAscii(path, GGUD_WAVE_PATH_UNITS, file)) {
        path[0] = 0;
        return false;
    }
    return true;
}

}  // namespace

// ---- Prompts ----------------------------------------------------------------------

int32_t GGUD_SoundFun(const GCHAR *text, int32_t kind)
{
    if (text == nullptr) return 0;
    if (ReadMute(0) == 1) return 1;
    if (kind == GUD_SOUND_DESTINATION && GPI_TTSIsSpeaking() == 1) {
        // The destination prompt must not cut into the prompt being played:
        // it waits (replacing one that already waits) until the player is silent.
        StopEndSoundTimer();
        std::memset(g_szEndSound, 0, sizeof(g_szEndSound));
        Gstrlcpy(g_szEndSound, text, GGUD_END_SOUND_UNITS);
        const int32_t timer = GPI_CreateTimer(GGUD_END_SOUND_PERIOD_MS, EndSoundTimerProc);
        if (timer > 0) {
            g_nEndSoundTimerID = timer;
            return timer;
        }
        // No timer is free: a prompt that waited for one would never be
        // spoken, so the player's priority rules decide now.
        g_szEndSound[0] = 0;
    }
    if (kind == GUD_SOUND_MANEUVER) return GTTS_PlayManeuverText(text);
    return VMBL_TTSSpeak(const_cast<GCHAR *>(text));
}

void EndSoundTimerProc(uint32_t nowMs)
{
    (void)nowMs;
    if (GPI_TTSIsSpeaking() == 1) return;
    if (g_szEndSound[0] == 0) return;
    VMBL_TTSSpeak(g_szEndSound);
    std::memset(g_szEndSound, 0, sizeof(g_szEndSound));
    StopEndSoundTimer();
}

// ---- Warning sounds ----------------------------------------------------------------

int32_t GGUD_PlayWavFun(int32_t kind)
{
    GCHAR path[GGUD_WAVE_PATH_UNITS];
    if (!FormWavePath(kind, path)) return 0;
    if (ReadMute(1) != 0) return 0;
    GHANDLE sem = g_stVMBLEvent[GEVENT_GUIDE_WAVE];
    if (sem == nullptr) return 0;
    // Nothing queues behind a wave file that is still being handed on.
    int32_t idle = 0;
    if (!g_bSAFEventWorking.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return 0;
    {
        std::lock_guard<std::mutex> guard(g_waveMutex);
        std::memcpy(g_szSysLogSoundT, path, sizeof(g_szSysLogSoundT));
    }
    GPI_TriggerSemaphore(sem);
    return 0;
}

void *GGUD_EventAction(void *unused)
{
    (void)unused;
    GHANDLE sem = g_stVMBLEvent[GEVENT_GUIDE_WAVE];
    GHANDLE done = s_hWorkerDone;
    // A destroyed semaphore ends the wait with 0 once its triggers are used up.
    while (GPI_WaitForSemaphore(sem, -1) == 1) {
        if (g_bSAFEventWorking.load(std::memory_order_acquire) != 1) continue;
        GCHAR path[GGUD_WAVE_PATH_UNITS];
        {
            std::lock_guard<std::mutex> guard(g_waveMutex);
            std::memcpy(path, g_szSysLogSoundT, sizeof(path));
        }
        GPI_PlayWaveFile(path);
        g_bSAFEventWorking.store(0, std::memory_order_release);
    }
    GPI_TriggerSemaphore(done);
    return nullptr;
}

// ---- Start-up and clean-up -----------------------------------------------------------

void ggud_StartSound()
{
    if (g_stVMBLThread[GTHREAD_GUIDE_WAVE] != nullptr) return;  // started already
    g_bSAFEventWorking.store(0, std::memory_order_release);
    g_stVMBLEvent[GEVENT_GUIDE_WAVE] = GPI_CreateSemaphore();
    s_hWorkerDone = GPI_CreateSemaphore();
    if (g_stVMBLEvent[GEVENT_GUIDE_WAVE] == nullptr || s_hWorkerDone == nullptr) {
        // Without both, a worker could neither be woken nor waited for.
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_GUIDE_WAVE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLEvent[GEVENT_GUIDE_WAVE] = nullptr;
        s_hWorkerDone = nullptr;
        return;
    }
    g_stVMBLThread[GTHREAD_GUIDE_WAVE] = GPI_CreateThread(GGUD_EventAction, nullptr);
    if (g_stVMBLThread[GTHREAD_GUIDE_WAVE] == nullptr) {
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_GUIDE_WAVE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLEvent[GEVENT_GUIDE_WAVE] = nullptr;
        s_hWorkerDone = nullptr;
    }
}

void ggud_StopSound()
{
    StopEndSoundTimer();
    std::memset(g_szEndSound, 0, sizeof(g_szEndSound));
    if (g_stVMBLThread[GTHREAD_GUIDE_WAVE] != nullptr) {
        // The worker hands on what it was given, then its wait fails and it leaves.
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_GUIDE_WAVE]);
        GPI_WaitForSemaphore(s_hWorkerDone, -1);
        GPI_DestroyThread(g_stVMBLThread[GTHREAD_GUIDE_WAVE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLThread[GTHREAD_GUIDE_WAVE] = nullptr;
        g_stVMBLEvent[GEVENT_GUIDE_WAVE] = nullptr;
        s_hWorkerDone = nullptr;
    }
    g_bSAFEventWorking.store(0, std::memory_order_release);
}
