// The core of the voice-prompt players (see tts_player_base.h).
#include "speech/player/tts_player_base.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Engine/frame/config/gparam.h"
#include "MobilePhone/MiddleWare/Common/VAParamValue.h"

namespace navi::speech {

using platform::AppEvent;
using platform::AppLifecycle;
using platform::AudioSession;
using platform::CallCenter;
using platform::CallState;
using platform::RunLoop;

namespace {

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool beginsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The notices without their leading tag: what a text ends with when it is one.
const std::string &noticeBodyEnglish()
{
    static const std::string body =
        std::string(TtsPlayerBase::kNoticeEnglish).substr(std::string(TtsPlayerBase::kProsodyTag).size());
    return body;
}

const std::string &noticeBodyChinese()
{
    static const std::string body =
        std::string(TtsPlayerBase::kNoticeChinese).substr(std::string(TtsPlayerBase::kProsodyTag).size());
    return body;
}

// G_SYS_LANGUAGE value of English.
constexpr int32_t kLanguageEnglish = 1;

}  // namespace

TtsPlayerBase::TtsPlayerBase(PlayerSeams seams)
    : seams_(std::move(seams)),
      loop_(seams_.loop != nullptr ? *seams_.loop : RunLoop::main()),
      sink_(seams_.sink)
{
    std::weak_ptr<int> alive = alive_;
    if (sink_) {
        sink_->setFinishCallback([this, alive](bool successfully) {
            if (!alive.expired()) audioPlayerDidFinishPlaying(successfully);
        });
        sink_->setDecodeErrorCallback([this, alive](platform::WaveError) {
            if (!alive.expired()) audioPlayerDecodeErrorDidOccur();
        });
        AudioSession::shared().registerSink(sink_.get());
    }
    interruptionObserver_ =
        AudioSession::shared().addInterruptionObserver([this, alive](bool began, AudioSession::InterruptionEnd) {
            if (!alive.expired()) interruption(began);
        });
    // Call events come on any thread: only the loop touches the player.
    RunLoop *loop = &loop_;
    callToken_ = CallCenter::shared().addCallEventHandler([this, loop, alive](CallState state) {
        loop->post([this, alive, state] {
            if (!alive.expired()) callEvent(state);
        });
    });
    registerBackgroundObserver();
    activeToken_ = AppLifecycle::shared().addObserver(AppEvent::DidBecomeActive, [this, alive] {
        if (!alive.expired()) TTSDidBecomeActiveNotification();
    });
}

TtsPlayerBase::~TtsPlayerBase()
{
    alive_.reset();
    CallCenter::shared().removeCallEventHandler(callToken_);
    AudioSession::shared().removeInterruptionObserver(interruptionObserver_);
    if (backgroundToken_ != 0) AppLifecycle::shared().removeObserver(backgroundToken_);
    if (activeToken_ != 0) AppLifecycle::shared().removeObserver(activeToken_);
    if (sink_) {
        AudioSession::shared().unregisterSink(sink_.get());
        sink_->setFinishCallback({});
        sink_->setDecodeErrorCallback({});
        if (playerOpen_) sink_->stop();
    }
    if (synthesisThread_.joinable()) synthesisThread_.join();
}

// ---- helpers ----

void TtsPlayerBase::post(std::function<void()> task)
{
    loop_.post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

void TtsPlayerBase::onLoop(std::function<void()> task)
{
    if (loop_.isLoopThread()) {
        task();
    } else {
        post(std::move(task));
    }
}

int32_t TtsPlayerBase::readParamWord(int32_t id) const
{
    int32_t value = 0;
    if (!seams_.readParam || seams_.readParam(id, &value) != 0) return 0;
    return value;
}

uint8_t TtsPlayerBase::readParamByte(int32_t id) const
{
    const int32_t word = readParamWord(id);
    uint8_t first = 0;
    std::memcpy(&first, &word, 1);
    return first;
}

bool TtsPlayerBase::hasGuideRoute() const { return readParamByte(G_GUIDE_HAS_ROUTE) != 0; }

bool TtsPlayerBase::mutedOrNoRouteInBackground() const
{
    if (readParamWord(G_SOUND_MUTE) != 0) return true;
    return !hasGuideRoute() && readParamByte(G_SYS_BACKGROUND) != 0;
}

bool TtsPlayerBase::audioPlayerPlays() const { return playerOpen_ && sink_ && sink_->isPlaying(); }

// ---- public operations ----

void TtsPlayerBase::playSoundWithString(const std::string &text, int32_t priority)
{
    post([this, text, priority] { TTSAddPlayItemToPlayList(text, priority, MWTTSItem::kText); });
}

void TtsPlayerBase::playSoundWithPath(const std::string &path, int32_t priority)
{
    post([this, path, priority] { TTSAddPlayItemToPlayList(path, priority, MWTTSItem::kWave); });
}

void TtsPlayerBase::stop()
{
    onLoop([this] { stopOnLoop(); });
}

void TtsPlayerBase::setOtherMixableAudioShouldDuck(bool duck)
{
    onLoop([this, duck] {
        ducking_ = duck;
        if (duck) {
            AudioSession::shared().setProperty(AudioSession::Property::DuckOthers, 1);
        } else {
            AudioSession::shared().setProperty(AudioSession::Property::MixWithOthers, 1);
        }
    });
}

void TtsPlayerBase::isMuted(bool muted)
{
    onLoop([this, muted] {
        muted_ = muted;
        if (muted && isPlaying.load()) {
            stopOnLoop();
            // Like the other session work after a prompt, behind what runs now.
            post([] { AudioSession::shared().setActive(false); });
        }
    });
}

void TtsPlayerBase::playVelmoran()
{
    if (readParamByte(G_SYS_BACKGROUND) == 0) return;
    const bool english = readParamWord(G_SYS_LANGUAGE) == kLanguageEnglish;
    playSoundWithString(english ? kNoticeEnglish : kNoticeChinese, kNoticePriority);
}

// ---- queue ----

void TtsPlayerBase::TTSAddPlayItemToPlayList(const std::string &textOrPath, int32_t priority, int32_t type)
{
    // The drop rules, in this order; a dropped prompt is not queued.
    const bool drop = textOrPath.empty() || _interruptedOnPlayback.load() || readParamWord(G_SOUND_MUTE) != 0 ||
                      (!hasGuideRoute() && readParamByte(G_SYS_BACKGROUND) != 0) ||
                      (priority == 0 && isPlaying.load()) || VAParamValue::sharedInstance().isWarningView();
    if (drop) {
        if (seams_.outcomes.dropped) seams_.outcomes.dropped(textOrPath, type, priority);
        return;
    }

    // A turn prompt does not wait behind a lesser prompt: that one is cut
    // at its next gap between words (below, once the turn is queued).
    const MWTTSItem *current = TTSPlayArray.TTSGetPlayItemWithStatus(MWTTSItem::kPlaying);
    const bool giveWay = priority == kManeuverPriority && isPlaying.load() && current != nullptr &&
                         current->playPriority < kManeuverPriority;

    // Pre-emption of a playing file (never of a text being synthesised: the
    // sink does not play then). A 4 or 5 cuts anything but a 5; a 3 cuts a 3.
    if (current != nullptr && audioPlayerPlays()) {
        const int32_t playing = current->playPriority;
        const bool cuts = ((priority == 4 || priority == 5) && playing != 5) || (priority == 3 && playing == 3);
        if (cuts) {
            stopOnLoop();
            TTSPlayArray.TTSRemovePlayItemForStatus(MWTTSItem::kPlaying);
        }
    }

    TTSPlayArray.append(type, textOrPath, priority);
    if (giveWay) giveWayToManeuver();
    TTSCheckForPlay();
}

void TtsPlayerBase::giveWayToManeuver()
{
    if (_transeforming.load()) {
        // Nothing of it has sounded yet: its file is thrown away when the
        // synthesis ends, and the turn prompt is next.
        stopOnLoop();
        return;
    }
    if (!audioPlayerPlays() || cutPending_ != 0) return;
    const int64_t waitMs = sink_->msToWordGap();
    if (waitMs <= 0) {
        cutForManeuver(playbacks_);
        return;
    }
    cutPending_ = playbacks_;
    std::weak_ptr<int> alive = alive_;
    loop_.postDelayed(waitMs, [this, alive, playback = playbacks_] {
        if (!alive.expired()) cutForManeuver(playback);
    });
}

void TtsPlayerBase::cutForManeuver(uint64_t playback)
{
    if (cutPending_ == playback) cutPending_ = 0;
    // The lower prompt may have ended by itself meanwhile (then the turn
    // prompt plays already), or a call may hold it.
    if (playback != playbacks_ || !audioPlayerPlays()) return;
    const MWTTSItem *current = TTSPlayArray.TTSGetPlayItemWithStatus(MWTTSItem::kPlaying);
    if (current == nullptr || current->playPriority >= kManeuverPriority) return;
    stopOnLoop();
    TTSPlayArray.TTSRemovePlayItemForStatus(MWTTSItem::kPlaying);
    TTSCheckForPlay();
}

bool TtsPlayerBase::TTSCheckForPlay()
{
    const auto next = TTSPlayArray.nextToPlay();
    if (!next) return true;
    const MWTTSItem item = TTSPlayArray.items()[*next];
    if (item.playType == MWTTSItem::kText) {
        playByStr(item.playString);
    } else if (item.playType == MWTTSItem::kWave) {
        playWavByPath(item.playPath);
    }
    return true;
}

bool TtsPlayerBase::isAllowedPlay()
{
    // A synthesis still running after a stop() keeps the player busy: a
    // second one would write the same wave file while the first finishes.
    // A prompt paused by an interruption holds the sink until the
    // interruption ends and it resumes, whatever lifts the block before.
    if (isPlaying.load() || _interruptedOnPlayback.load() || mutedOrNoRouteInBackground() || audioPlayerPlays() ||
        _transeforming.load() || resumeAfterInterruption_) {
        return false;
    }
    isPlaying = true;
    return true;
}

// ---- text prompts ----

void TtsPlayerBase::playByStr(const std::string &text)
{
    if (text.empty() || !isAllowedPlay()) return;
    TTSPlayArray.TTSSetPlayingStatus(text);
    const std::string engineText = beginsWith(text, kProsodyTag) ? text : kProsodyTag + text;
    currentType_ = MWTTSItem::kText;
    currentText_ = engineText;
    currentPath_.clear();
    std::string path;
    SynthesisCall call = strToVoice(engineText, path);
    carLink(1);
    _transeforming = true;
    willTransform();
    transformThread(std::move(call), path);
}

TtsPlayerBase::SynthesisCall TtsPlayerBase::strToVoice(const std::string &engineText, std::string &wavePathOut)
{
    playString_ = engineText;
    wavePathOut = wavePath();
    if (wavePathOut.size() > kMaxWavePathBytes) {
        // Too long for the synthesis: it fails without being tried.
        return [] { return 0; };
    }
    return synthesize(SynthesisRequest{wavePathOut, engineText, resourceFolder()});
}

void TtsPlayerBase::transformThread(SynthesisCall call, const std::string &wavePath)
{
    // The previous thread has posted its result (the claim waits for it); at
    // most its clock hold is still being released.
    if (synthesisThread_.joinable()) synthesisThread_.join();
    const uint64_t generation = ++generation_;
    std::weak_ptr<int> alive = alive_;
    RunLoop *loop = &loop_;
    try {
        platform::ClockHold hold(loop_);
        synthesisThread_ = std::thread(
            [this, alive, loop, generation, wavePath, call = std::move(call), hold = std::move(hold)]() mutable {
                int result = 0;
                try {
                    result = call ? call() : 0;
                } catch (...) {
                    result = 0;
                }
                loop->post([this, alive, generation, result, wavePath] {
                    if (!alive.expired()) synthesisEnded(generation, result, wavePath);
                });
                hold.release();
            });
    } catch (const std::system_error &) {
        // No thread: the synthesis fails as if it had run.
        post([this, generation, wavePath] { synthesisEnded(generation, 0, wavePath); });
    }
}

void TtsPlayerBase::synthesisEnded(uint64_t generation, int result, const std::string &wavePath)
{
    if (generation != generation_) return;
    _transeforming = false;
    didTransform(result != 0);
    if (result != 0) {
        transeformDone(wavePath);
    } else {
        transeformFail();
    }
}

void TtsPlayerBase::transeformDone(const std::string &path)
{
    if (_stoping.load()) {
        _stoping = false;
        didStop();
        discardSynthesis();
        return;
    }
    // A file made during a call or an interruption is not played.
    if (_interruptedOnPlayback.load()) {
        reportCut(false);
        discardSynthesis();
        return;
    }
    playByVoicePath(path);
}

void TtsPlayerBase::discardSynthesis()
{
    isPlaying = false;
    carLink(0);
    TTSCheckForPlay();
}

void TtsPlayerBase::transeformFail()
{
    // A stop asked for during this synthesis is settled by its end; left set,
    // it would discard the next prompt's synthesis.
    _stoping = false;
    isPlaying = false;
    carLink(0);
    TTSPlayArray.TTSRemovePlayItemForStatus(MWTTSItem::kPlaying);
    TTSCheckForPlay();
}

// ---- files ----

void TtsPlayerBase::playWavByPath(const std::string &path)
{
    if (path.empty() || !isAllowedPlay()) return;
    TTSPlayArray.TTSSetPlayingStatus(path);
    currentType_ = MWTTSItem::kWave;
    currentText_.clear();
    currentPath_ = path;
    playByVoicePath(path);
}

void TtsPlayerBase::playByVoicePath(const std::string &path)
{
    AudioSession &session = AudioSession::shared();
    session.setCategory(playbackCategory());
    setOtherMixableAudioShouldDuck(true);
    session.setActive(true);

    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        playbackFailed();
        return;
    }
    if (audioPlayerPlays()) return;

    releasePlayer();
    if (!sink_ || !sink_->open(path)) {
        playbackFailed();
        return;
    }
    playerOpen_ = true;
    sink_->setVolume(1.0f);
    if (!sink_->prepare()) {
        playbackFailed();
        return;
    }
    ++playbacks_;
    willPlay();
    if (seams_.outcomes.playing) seams_.outcomes.playing(path, currentType_, currentText_);
    if (!sink_->play()) {
        playbackFailed();
        return;
    }
}

void TtsPlayerBase::releasePlayer()
{
    if (playerOpen_ && sink_) sink_->stop();
    playerOpen_ = false;
    resumeAfterInterruption_ = false;
}

void TtsPlayerBase::playbackFailed()
{
    isPlaying = false;
    releasePlayer();
    carLink(0);
    TTSPlayArray.TTSRemovePlayItemForStatus(MWTTSItem::kPlaying);
    TTSCheckForPlay();
}

void TtsPlayerBase::audioPlayerDidFinishPlaying(bool successfully) { playbackEnded(true, successfully); }

void TtsPlayerBase::audioPlayerDecodeErrorDidOccur() { playbackEnded(false, false); }

void TtsPlayerBase::playbackEnded(bool finished, bool successfully)
{
    // Other audio returns to full volume only when the session lets go; this
    // runs before the next prompt can activate it again.
    AudioSession &session = AudioSession::shared();
    if (session.otherAudioIsPlaying()) session.setActive(false);
    isPlaying = false;
    carLink(0);
    releasePlayer();
    TTSPlayArray.TTSRemovePlayItemForStatus(MWTTSItem::kPlaying);
    if (finished) didFinish(successfully);
    TTSCheckForPlay();
}

void TtsPlayerBase::stopOnLoop()
{
    if (_transeforming.load()) {
        // A second stop during the same synthesis cuts nothing more.
        if (!_stoping.exchange(true)) reportCut(false);
    } else if (audioPlayerPlays()) {
        sink_->stop();
        didStop();
        reportCut(true);
    } else if (resumeAfterInterruption_) {
        // Held by an interruption: it will not go on when that ends.
        reportCut(true);
    }
    resumeAfterInterruption_ = false;
    isPlaying = false;
    carLink(0);
}

void TtsPlayerBase::reportCut(bool wasPlaying)
{
    if (!seams_.outcomes.cut) return;
    seams_.outcomes.cut(currentType_ == MWTTSItem::kText ? currentText_ : currentPath_, currentType_, wasPlaying);
}

// ---- host events ----

void TtsPlayerBase::callEvent(CallState state)
{
    switch (state) {
    case CallState::Incoming:
        _interruptedOnPlayback = true;
        break;
    case CallState::Dialing:
        _interruptedOnPlayback = true;
        if (VAParamValue::sharedInstance().isReqOrvidDes() == 1) VAParamValue::sharedInstance().setIsReqOrvidDes(2);
        break;
    case CallState::Connected:
        break;
    case CallState::Disconnected:
        _interruptedOnPlayback = false;
        // Prompts that waited through the call start now.
        TTSCheckForPlay();
        break;
    }
}

void TtsPlayerBase::interruption(bool began)
{
    if (began) {
        if (isPlaying.load()) {
            // The session has paused the sink; a playback (not a synthesis)
            // continues when the interruption ends.
            resumeAfterInterruption_ = playerOpen_ && !_transeforming.load();
            isPlaying = false;
            _interruptedOnPlayback = true;
            carLink(0);
        }
        return;
    }
    AudioSession::shared().setActive(true);
    if (resumeAfterInterruption_) {
        resumeAfterInterruption_ = false;
        if (sink_->prepare()) {
            sink_->resume();
            // The prompt sounds again: it holds the claim until its finish.
            isPlaying = true;
            carLink(1);
        }
    }
    _interruptedOnPlayback = false;
    // Prompts that waited through the interruption start now.
    TTSCheckForPlay();
}

void TtsPlayerBase::registerBackgroundObserver()
{
    std::weak_ptr<int> alive = alive_;
    backgroundToken_ = AppLifecycle::shared().addObserver(AppEvent::DidEnterBackground, [this, alive] {
        if (!alive.expired()) TTSDidEnterBackgroundNotification();
    });
}

void TtsPlayerBase::TTSDidEnterBackgroundNotification()
{
    if (!backgroundObserverStays() && backgroundToken_ != 0) {
        AppLifecycle::shared().removeObserver(backgroundToken_);
        backgroundToken_ = 0;
    }
    if (backgroundCondition()) playVelmoran();
}

void TtsPlayerBase::TTSDidBecomeActiveNotification()
{
    if (!backgroundObserverStays() && backgroundToken_ == 0) registerBackgroundObserver();
    // The prompt in progress is the notice only when it is a text: a wave
    // prompt leaves the last synthesised text behind.
    const bool notice = currentType_ == MWTTSItem::kText &&
                        (endsWith(currentText_, noticeBodyChinese()) || endsWith(currentText_, noticeBodyEnglish()));
    if (isPlaying.load() && notice) stopOnLoop();
    _interruptedOnPlayback = false;
    post([] {
        AudioSession &session = AudioSession::shared();
        if (!session.otherAudioIsPlaying()) session.setActive(true);
    });
    // Prompts that waited while the player was blocked start now.
    TTSCheckForPlay();
}

}  // namespace navi::speech
