// The voice-prompt player installed in a host: the app's one MWTTS, wired to
// the engine's speech hooks, the user's preferences and the driving record.
//
// installSpeechPlayer() sets the host folders, builds the player over the
// sink and synthesis function given (or those the environment chooses:
// NAVI_AUDIO, NAVI_TTS), reads the engine's parameters through VMBL_GetParam,
// sets the speaker role from the preferences (key 7, 0 taking the
// interface language's default) and follows later changes of it, shows every
// prompt text to the driving record's over-speed count, and makes the player
// the one the engine's speech and sound output reach.
//
// The player is the process's MWTTS::SharedInstance(): the first install
// builds it, so its sink, synthesis function and outcome observers are
// those of the first call; a later install applies the folders, the role and
// the hooks again over the same player.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio_sink.h"
#include "speech/driver/tts_fun.h"
#include "speech/player/MWTTS.h"
#include "speech/player/tts_player_base.h"

namespace navi::speech {

struct SpeechHost {
    std::string documents;                       // "" keeps the Documents folder
    std::string naviData;                        // "" keeps the navigation data folder
    std::shared_ptr<platform::AudioSink> sink;   // null: makeAudioSink() on the main loop
    TtsFunction tts = nullptr;                   // null: ttsFunctionFromEnvironment()
    PlayerOutcomes outcomes;                     // what a host follows of the prompts (optional)
};

// Installs the player (see above) and returns it.
std::shared_ptr<MWTTS> installSpeechPlayer(SpeechHost host);
// The engine speaks to the recording player again; the over-speed count and
// the role observer are cleared. The player itself lives on (idle).
void uninstallSpeechPlayer();

}  // namespace navi::speech
