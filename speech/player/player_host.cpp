// The voice-prompt player installed in a host (see player_host.h).
#include "speech/player/player_host.h"

#include <utility>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/vmbl.h"
#include "MobilePhone/MiddleWare/Common/MWPreference.h"
#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"
#include "platform/audio/audio_sinks.h"
#include "platform/audio/prompt_player.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "speech/driver/tts_select.h"

namespace navi::speech {

// Connects the shared MWTTS to the engine, the preferences and the driving record. The order
// matters: the default seams must be in place before SharedInstance() first builds the player, and
// the prompt hook comes last, so engine prompts reach a player whose folders and role are already
// set.
std::shared_ptr<MWTTS> installSpeechPlayer(SpeechHost host)
{
    if (!host.documents.empty()) platform::setDocumentsFolder(host.documents);
    if (!host.naviData.empty()) platform::setNaviDataFolder(host.naviData);

    PlayerSeams seams;
    // The player treats a nonzero return as a failed read and uses 0, so an unreadable
    // G_SOUND_MUTE counts as not muted.
    seams.readParam = [](int32_t id, void *value) { return VMBL_GetParam(id, value); };
    seams.synthesis = host.tts != nullptr ? host.tts : ttsFunctionFromEnvironment();
    seams.sink = host.sink != nullptr ? std::move(host.sink)
                                      : std::shared_ptr<platform::AudioSink>(platform::makeAudioSink());
    seams.outcomes = std::move(host.outcomes);
    MWTTS::setDefaultSeams(std::move(seams));
    std::shared_ptr<MWTTS> player = MWTTS::SharedInstance();

    // The role as the preferences hold it, then every change of it.
    MWPreference &preferences = MWPreference::sharedInstance();
    player->SetTTSRole(preferences.getValue(MWPreference::ttsRoleIndex));
    // The observer holds its own shared_ptr to the player until it is replaced or cleared.
    preferences.setRoleObserver([player](int role) { player->SetTTSRole(role); });

    gpi::setOverSpeedCounter(
        [](const std::string &text) { DringTracksManage::sharedInstance().countHypervelocityWithTTSString(text); });
    platform::setPromptPlayer(player);
    return player;
}

void uninstallSpeechPlayer()
{
    // Nothing here calls stop(), so these lines do not themselves cut a prompt already playing or
    // queued.
    platform::setPromptPlayer(nullptr);
    gpi::setOverSpeedCounter(nullptr);
    MWPreference::sharedInstance().setRoleObserver(nullptr);
}

}  // namespace navi::speech
