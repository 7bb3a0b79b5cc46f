// Middle-layer guidance: the prompts handed to the sound callback (per
// position tick, on demand, repeated) and the registration of the callbacks.
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"

namespace {

constexpr int32_t kKernelFail = 0x0FFFFFFF;  // the kernel's failure code

// Keeps the text for GUD_RepeatNaviSound and GUD_GetPlayedPrompt. The terminator can land at index
// GUD_PROMPT_COPY_UNITS, so that constant has to stay below GUD_PROMPT_UNITS.
void storeLastPrompt(const GCHAR *text)
{
    int32_t i = 0;
    for (; i < GUD_PROMPT_COPY_UNITS && text[i] != 0; ++i) g_stguidance.szLastPrompt[i] = text[i];
    g_stguidance.szLastPrompt[i] = 0;
    // The language is noted so that a repeat can tell whether the stored text still matches the
    // current setting.
    if (CFG_Is4Conti() == 1) g_stguidance.lLastPromptLanguage = gud_Language();
}

}  // namespace

int32_t GUD_SetSoundCallback(GSOUNDCB callback)
{
    // Null is refused, so a registered callback can be replaced but not removed through this call.
    if (callback == nullptr) return GUD_ERR_ARGUMENT;
    g_stguidance.pfnSound = callback;
    return GUD_OK;
}

int32_t GUD_SetPlayWaveCallback(GPLAYWAVECB callback)
{
    if (callback == nullptr) return GUD_ERR_ARGUMENT;
    g_stguidance.pfnPlayWave = callback;
    return GUD_OK;
}

void GUD_ClearPromptText(void) { g_stguidance.szPrompt[0] = 0; }

int32_t GUD_PlayNaviSound(void)
{
    GCHAR *prompt = g_stguidance.szPrompt;
    prompt[0] = 0;
    // The buffer's true size: a prompt that fills most of it still arrives whole.
    if (MEK_GUIDE_GetNaviSound(static_cast<int32_t>(sizeof(g_stguidance.szPrompt)), 1, prompt,
                               &g_stguidance.stPrompt) == kKernelFail) {
        // No prompt on a tick is the normal case, so it is reported as success.
        prompt[0] = 0;
        return GUD_OK;
    }
    // Forces an end mark, whatever the kernel wrote up to the end of the buffer.
    prompt[GUD_PROMPT_UNITS - 1] = 0;
    int32_t voice = 0;
    if (CFG_GetParam(G_GUIDE_VOICE_ON, &voice) != 0) {
        prompt[0] = 0;
        return GUD_OK;
    }
    if (g_stguidance.pfnSound != nullptr && prompt[0] != 0 && voice == 1) {
        const int32_t code = g_stguidance.stPrompt.nCode;
        int32_t kind = GUD_SOUND_TICK;
        // The final approach is tested first, so it gets the destination kind even if its code
        // also counts as a turn. The test for a positive code below comes before the cast, which
        // would turn a negative code into a large one.
        if (code == static_cast<int32_t>(navi::maneuvercodes::kCodeFinalApproach)) {
            kind = GUD_SOUND_DESTINATION;
        } else if (code > 0 && navi::maneuvercodes::isTurnCode(static_cast<uint32_t>(code))) {
            kind = GUD_SOUND_MANEUVER;
        }
        // Record and counter are updated before the callback runs, so GUD_GetPlayedPrompt called
        // from inside it already returns them.
        g_stguidance.stPlayedPrompt = g_stguidance.stPrompt;
        ++g_stguidance.ulPromptsPlayed;
        g_stguidance.pfnSound(prompt, kind);
        storeLastPrompt(prompt);
    }
    prompt[0] = 0;
    return GUD_OK;
}

// The returned counter grows by one with each prompt spoken on a tick. A caller that remembers it
// can tell a new prompt from one already seen, even when the text is the same.
uint32_t GUD_GetPlayedPrompt(GCHAR *text, int32_t units, tagVMPROMPTREC *record)
{
    if (text != nullptr && units > 0) {
        int32_t i = 0;
        // One unit is kept for the terminator: with units = 1 the result is an empty text.
        for (; i < units - 1 && i < GUD_PROMPT_UNITS && g_stguidance.szLastPrompt[i] != 0; ++i)
            text[i] = g_stguidance.szLastPrompt[i];
        text[i] = 0;
    }
    if (record != nullptr) *record = g_stguidance.stPlayedPrompt;
    return g_stguidance.ulPromptsPlayed;
}

int32_t GUD_SpeakNaviSound(void)
{
    if (MEK_GUIDE_GetCurrentGuideRoute() == nullptr) return GUD_ERR_NOT_GUIDING;
    if (g_stguidance.pfnSound == nullptr) return GUD_ERR_FAIL;
    // Local buffers leave the tick's prompt, the stored last prompt and the counter alone, so a
    // later repeat still speaks the last tick prompt.
    GCHAR text[GUD_PROMPT_UNITS] = {0};
    tagVMPROMPTREC record{};
    if (MEK_GUIDE_GetNaviSound(static_cast<int32_t>(sizeof(text)), 0, text, &record) == kKernelFail) {
        return GUD_ERR_DATA;
    }
    text[GUD_PROMPT_UNITS - 1] = 0;
    g_stguidance.pfnSound(text, GUD_SOUND_ON_DEMAND);
    return GUD_OK;
}

int32_t GUD_RepeatNaviSound(void)
{
    if (MEK_GUIDE_GetCurrentGuideRoute() == nullptr) return GUD_ERR_NOT_GUIDING;
    // A text stored in another language is dropped, and the call then ends with GUD_ERR_DATA
    // below.
    if (CFG_Is4Conti() == 1 && g_stguidance.lLastPromptLanguage != gud_Language()) {
        g_stguidance.szLastPrompt[0] = 0;
    }
    if (g_stguidance.pfnSound == nullptr) return GUD_ERR_FAIL;
    if (g_stguidance.szLastPrompt[0] == 0) return GUD_ERR_DATA;
    g_stguidance.pfnSound(g_stguidance.szLastPrompt, GUD_SOUND_REPEAT);
    return GUD_OK;
}
