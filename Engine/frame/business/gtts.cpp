/*
 * Business-layer speech: the engine's speech set-up at start-up, its end at
 * clean-up, and the one road by which engine code speaks a text.
 *
 * Every function of the module lives in this one file, so a program that
 * takes any of them takes them all: the text road never goes without the
 * start-up beside it.
 *
 * The set-up reads the speech path, the speaker role and the volume from the
 * engine's parameters and hands them to the platform's speech hooks. In this
 * system those hooks are empty: the prompt player takes its role from the
 * host's preferences and the synthesis driver sets its own volume, so what is
 * chosen here reaches no voice.
 */
#include "speech/tts_services.h"

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gcfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "vmbl_forward_targets.h"

/* The result of GTTS_Create. */
int32_t GTTS_Startup(void) { return GTTS_Create(); }

int32_t GTTS_Create(void)
{
    const GCHAR *resPath = nullptr;
    if (VMMID_GetResPath(&resPath) != 0) return 3;

    // The platform's initialisation and role switch take nothing in this
    // system; the path and role are still read, in the order they are used.
    const GCHAR *ttsPath = nullptr;
    VMMID_GetTTSPath(&ttsPath);
    GPI_TTSInitialize();
    int32_t role = 0;
    if (VMMID_GetParam(G_TTS_ROLE, &role) == 0) {
        GPI_TTSSwitchRole();
    }

    int32_t mute = 1;
    if (VMMID_GetParam(G_SOUND_MUTE, &mute) != 0 || mute != 0) return 0;

    int32_t volumeOn = 1;  // a read that leaves it unset counts as on
    VMMID_GetParam(G_SOUND_VOLUME_ON, &volumeOn);
    int32_t volume = 0;
    if (volumeOn == 1) {
        int32_t level = 0;
        VMMID_GetParam(G_SOUND_VOLUME, &level);
        volume = GCFG_SpeechVolume(level);
    }
    GPI_TTSSetParam(GCFG_TTS_PARAM_VOLUME, &volume);
    return 0;
}

int32_t GTTS_UnInit(void)
{
    GPI_TTSDeInitialize();
    return 0;
}

int32_t GTTS_Destroy(void)
{
    GPI_TTSDeInitialize();
    return 0;
}

namespace {

// The text to the speak hook at priority, unless speech is muted. The normal
// priority keeps GPI_TTSPlay's own road, which hosts and tests hook.
int32_t playUnlessMuted(const GCHAR *text, int32_t priority)
{
    if (text == nullptr) return 1;
    int32_t mute = 1;
    if (VMMID_GetParam(G_SOUND_MUTE, &mute) == 0 && mute == 0) {
        if (priority == 0) {
            GPI_TTSPlay(text);
        } else {
            GPI_TTSPlayAt(text, priority);
        }
    }
    return 0;
}

}  // namespace

/* 1 for a null text, else 0 (also when the text was dropped). The text is
 * dropped while speech is muted (G_SOUND_MUTE 1, or a value that cannot be
 * read); otherwise the platform's speak hook queues it in the prompt player
 * at priority 0. */
int32_t GTTS_PlayText(void *text) { return playUnlessMuted(static_cast<const GCHAR *>(text), 0); }

int32_t GTTS_PlayManeuverText(const GCHAR *text) { return playUnlessMuted(text, GTTS_PRIORITY_MANEUVER); }
