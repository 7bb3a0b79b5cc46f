// MWTTS: the application's voice-prompt player.
//
// Every spoken or sounded prompt passes through it: the engine's guidance
// and traffic texts and its wave files (through the PromptPlayer hooks), and
// the app's own notices. Texts are synthesised into Documents/VoiceData.wav
// with the speaker role, speed and prompt-tone switch set here, and played
// with the audio sink; the car link hears when a text prompt starts and
// ends. The queue and playback rules are those of TtsPlayerBase.
//
// The app uses SharedInstance(), built over the seams the host set with
// setDefaultSeams() beforehand; tests build their own players.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/prompt_player.h"
#include "speech/player/tts_player_base.h"

class MWTTS final : public navi::speech::TtsPlayerBase, public navi::platform::PromptPlayer {
public:
    // Roles that speak from the navigation data's built-in voices.
    static constexpr int32_t kRoleEnglishDefault = 20;
    static constexpr int32_t kRoleChineseDefault = 3;

    explicit MWTTS(navi::speech::PlayerSeams seams);
    ~MWTTS() override;

    // The one player of the app, created on first use (thread-safe) over
    // the default seams.
    static std::shared_ptr<MWTTS> SharedInstance();
    // The seams SharedInstance() builds with; set before its first call.
    static void setDefaultSeams(navi::speech::PlayerSeams seams);

    // The speaker role; 0 stores the default for the interface language
    // (20 for English, else 3). Any thread.
    void SetTTSRole(int32_t role);
    // The stored role, or that default while none is stored.
    int32_t GetTTSRole() const;
    // Speed and prompt-tone switch of the next synthesis. Any thread.
    void SetTTSSpeed(int32_t speed) { playerSpeed = speed; }
    void SetTTSUsePrompts(bool use) { ttsUsePrompts = use; }

    // PromptPlayer: the engine's speech hooks.
    void playText(const std::string &text, int priority) override { playSoundWithString(text, priority); }
    void playFile(const std::string &path, int priority) override { playSoundWithPath(path, priority); }
    void stop() override { TtsPlayerBase::stop(); }
    int status() const override { return TtsPlayerBase::status() ? 1 : 0; }

private:
    std::string wavePath() const override;
    std::string resourceFolder() const override;
    SynthesisCall synthesize(const SynthesisRequest &request) override;
    navi::platform::AudioSession::Category playbackCategory() const override;
    void carLink(int status) override;
    bool backgroundObserverStays() const override { return false; }
    bool backgroundCondition() override;

    int32_t defaultRole() const;

    std::atomic<bool> ttsUsePrompts{false};
    std::atomic<int32_t> rolePlayer{0};
    std::atomic<int32_t> playerSpeed{0};
};
