/*
 * Business-layer speech: the one road by which engine code speaks a text.
 * The text is dropped while speech is muted (G_SOUND_MUTE 1, or a value that
 * cannot be read) and otherwise handed to the platform's speak hook, which
 * queues it in the prompt player at priority 0.
 */
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "vmbl_forward_targets.h"

/* 1 for a null text, else 0 (also when the text was dropped). */
int32_t GTTS_PlayText(void *text)
{
    if (text == nullptr) return 1;
    int32_t mute = 1;
    if (VMMID_GetParam(G_SOUND_MUTE, &mute) == 0 && mute == 0) {
        GPI_TTSPlay(static_cast<const GCHAR *>(text));
    }
    return 0;
}
