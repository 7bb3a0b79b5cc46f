// MWTTSService: a second prompt player with a voice of its own choosing.
//
// It plays by the rules of TtsPlayerBase, like MWTTS, but keeps its own
// resource folder, input coding, language and speaker, voice folder, celebrity
// voice and a delegate that hears how each prompt goes. Its texts are
// synthesised into Documents/VoiceDataService.wav (so it never writes the
// file MWTTS plays) through a synthesis entry that takes the whole voice. It
// always plays in the Playback category, never tells the car link, and its
// background observer stays registered (the notice needs no preference).
//
// Callers: the VMBL_TTS facade (class side), hosts and tests (their own
// instances). Calls: the synthesis seam (TTS_funEx's shape), the sink, the
// audio session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "speech/player/tts_player_base.h"

// What the second player tells its delegate, always on its loop. A message
// not overridden is not sent (the defaults do nothing).
class MWTTSServiceDelegate {
public:
    virtual ~MWTTSServiceDelegate() = default;
    // A synthesis thread is about to start.
    virtual void transformWillBegin() {}
    // The synthesis succeeded (sent before its file is played or discarded).
    virtual void transformDidFinished() {}
    // The synthesis failed.
    virtual void transformDidFailed() {}
    // A file is about to play.
    virtual void playerWillBeginPlaying() {}
    // stop() found a playing file, or a stopped synthesis was discarded.
    virtual void playerDidStopPlaying() {}
    // A playback ended.
    virtual void playerDidFinishPlaying(bool /*successfully*/) {}
};

class MWTTSService final : public navi::speech::TtsPlayerBase {
public:
    // The role that speaks with the celebrity voice.
    static constexpr int32_t kRoleCelebrity = 99;
    // Input codings of TTSPlayByCStr.
    static constexpr int32_t kCodingEngineText = 0;  // zero-terminated 16-bit engine text
    static constexpr int32_t kCodingUtf8 = 1;        // zero-terminated UTF-8
    // Language indexes the synthesis takes as they are; others leave the
    // language to the role.
    static constexpr int32_t kLanguageChinese = 1;
    static constexpr int32_t kLanguageEnglish = 2;

    // resourcePath: the folder of the speaker folders (empty: every
    // synthesis fails until one is set).
    explicit MWTTSService(navi::speech::PlayerSeams seams, std::string resourcePath = "");
    ~MWTTSService() override;

    // The shared player, created on first use under a class-wide lock over
    // the default seams; creating it sets the session to Playback, ducking
    // and active. With a path, the path is stored each time (also when the
    // player exists already).
    static std::shared_ptr<MWTTSService> sharedInstance();
    static std::shared_ptr<MWTTSService> sharedInstanceWithResourcePath(const std::string &path);
    // Lets go of the shared player (the next sharedInstance() makes a new
    // one). Call it on the player's loop thread.
    static void releaseInstance();
    // The seams the shared player is built over; set before it is created.
    static void setDefaultSeams(navi::speech::PlayerSeams seams);

    // Queue a UTF-8 text or a wave file (as playSoundWithString/WithPath).
    void TTSPlayByStr(const std::string &text, int32_t priority) { playSoundWithString(text, priority); }
    void TTSPlayWavByPath(const std::string &path, int32_t priority) { playSoundWithPath(path, priority); }
    // Queue a zero-terminated text in the coding set by setCodingType():
    // engine text (converted to UTF-8) or UTF-8. A null text, another
    // coding, or engine text with nothing convertible is dropped.
    void TTSPlayByCStr(const void *text, int32_t priority);

    // The delegate, not owned; an expired one hears nothing. Any thread.
    void setDelegate(std::weak_ptr<MWTTSServiceDelegate> delegate);

    // The voice of the next syntheses. Any thread.
    void setTtsResourcePath(const std::string &path);
    std::string getTtsResourcePath() const;
    void setCodingType(int32_t coding) { codingType = coding; }
    int32_t getCodingType() const { return codingType.load(); }
    void setLanguageIndex(int32_t index) { languageIndex = index; }
    int32_t getLanguageIndex() const { return languageIndex.load(); }
    void setSpeakerIndex(int32_t index) { speakerIndex = index; }
    int32_t getSpeakerIndex() const { return speakerIndex.load(); }
    void setVoiceSpeed(int32_t speed) { voiceSpeed = speed; }
    int32_t getVoiceSpeed() const { return voiceSpeed.load(); }
    void setUsePrompts(int32_t use) { usePrompts = use; }
    int32_t getUsePrompts() const { return usePrompts.load(); }
    // A speaker folder replacing the role's (one plain name; "" keeps the
    // role's).
    void setTtsFolderName(const std::string &name);
    std::string getTtsFolderName() const;
    // Nonzero: speak with the celebrity voice, whatever the speaker index.
    void setBeQuendraDialect(int32_t on) { beQuendraDialect = on; }
    int32_t getBeQuendraDialect() const { return beQuendraDialect.load(); }

private:
    std::string wavePath() const override;
    std::string resourceFolder() const override { return getTtsResourcePath(); }
    SynthesisCall synthesize(const SynthesisRequest &request) override;
    navi::platform::AudioSession::Category playbackCategory() const override;
    void carLink(int /*status*/) override {}
    bool backgroundObserverStays() const override { return true; }
    bool backgroundCondition() override;

    void willTransform() override;
    void didTransform(bool succeeded) override;
    void willPlay() override;
    void didStop() override;
    void didFinish(bool successfully) override;

    // The delegate while it lives, else null.
    std::shared_ptr<MWTTSServiceDelegate> liveDelegate() const;

    mutable std::mutex mutex_;  // guards the strings and the delegate
    std::weak_ptr<MWTTSServiceDelegate> delegate;
    std::string ttsResourcePath;
    std::atomic<int32_t> codingType{kCodingEngineText};
    std::atomic<int32_t> languageIndex{0};
    std::atomic<int32_t> speakerIndex{0};
    std::atomic<int32_t> voiceSpeed{0};
    std::atomic<int32_t> usePrompts{0};
    std::string ttsFolderName;
    std::atomic<int32_t> beQuendraDialect{0};
};
