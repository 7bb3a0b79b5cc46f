// The core of the voice-prompt players: queue, claim, synthesis thread,
// playback, and the reactions to calls, audio interruptions and the app's
// moves to and from the background.
//
// A player keeps a queue of prompts (texts and wave files) ordered by
// priority. At most one prompt is in progress: the claim (isPlaying) is taken
// on the run loop before a text is synthesised or a file is played, and given
// back when the playback ends or fails. A text becomes a wave file on a
// synthesis thread of the player's own, which runs only the synthesis
// function and posts the result back to the loop; everything else (queue,
// claim, playback, the session calls) happens on the loop. The flags read by
// status() and by the host are atomics.
//
// The players differ in a few points (which file and voice a synthesis uses,
// the playback category, whether the car link hears of prompts, how the
// background notice is armed); those are the virtual hooks below. MWTTS is the
// application's player; a second player builds on the same core.
//
// Callers: the engine's speech hooks (through PromptPlayer), the app shell.
// Calls: the synthesis function (a seam), the audio sink, the audio session,
// the call centre and the lifecycle notifications.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/audio/audio_sink.h"
#include "platform/host/app_lifecycle.h"
#include "platform/host/call_center.h"
#include "platform/runloop/runloop.h"
#include "speech/driver/tts_fun.h"
#include "speech/player/tts_queue.h"

namespace navi::speech {

// Reads one engine parameter into value (a 32-bit integer for the ids the
// players read); 0 when it was read. The host passes VMBL_GetParam.
using ParamReader = std::function<int32_t(int32_t id, void *value)>;

// A synthesis entry that takes the voice as a record (the second player's).
using TtsFunctionEx = int (*)(const char *wavePath, const char *text, int coding, const char *resourceFolder,
                              const TtsVoice *voice);

// What became of the prompts, for hosts that follow them (a drive log).
// Both are called on the loop.
struct PlayerOutcomes {
    // A prompt refused when it was queued: its text (type 0) or path (type
    // 1), the type and the priority.
    std::function<void(const std::string &textOrPath, int type, int priority)> dropped;
    // A file is about to play: its path, the prompt's type and, for a text
    // prompt, the text as synthesised ("" for a wave prompt).
    std::function<void(const std::string &path, int type, const std::string &text)> playing;
    // A prompt the player stopped before its end (stop(), a more urgent
    // prompt pre-empting it, muting) or whose finished synthesis it threw
    // away (a call or an audio interruption came meanwhile): the text as
    // synthesised (type 0) or the path (type 1), the type, and whether its
    // file was playing (false: it never played). Once per prompt.
    std::function<void(const std::string &textOrPath, int type, bool wasPlaying)> cut;
};

// What a player is built over. Null members take the stated stand-in.
struct PlayerSeams {
    // The loop the player lives on; null: RunLoop::main(). The session's
    // and the lifecycle's reports come on the main loop, so another loop is
    // for players that never hear them.
    platform::RunLoop *loop = nullptr;
    ParamReader readParam;                         // null: every read fails (read as 0)
    TtsFunction synthesis = nullptr;               // null: every synthesis fails
    TtsFunctionEx synthesisEx = nullptr;           // for players that pass a voice record
    std::shared_ptr<platform::AudioSink> sink;     // null: every playback fails
    PlayerOutcomes outcomes;
};

class TtsPlayerBase {
public:
    // The longest wave path a synthesis accepts, in bytes.
    static constexpr std::size_t kMaxWavePathBytes = 511;
    // The priority of a prompt for a turn ahead: while a prompt of a lower
    // priority is in progress it is queued, not dropped, and the lower one
    // is cut at its next gap between words (a text still being synthesised
    // is thrown away when its synthesis ends) so that the turn is heard in
    // time. Behind a prompt of its own priority or higher it waits.
    static constexpr int32_t kManeuverPriority = 1;
    // The priority of the background-continuation notice.
    static constexpr int32_t kNoticePriority = 2;
    // The background-continuation notice, in English and in Chinese.
    static constexpr const char *kNoticeEnglish = "[z1]Velmoran will continue for your navigation";
    static constexpr const char *kNoticeChinese = "[z1]Velmoran导航持续为[=wei4]您服务";
    // Every text reaches the engine behind this tag (prosody from the text).
    static constexpr const char *kProsodyTag = "[z1]";

    // Registers for call events, audio interruptions and the lifecycle
    // notifications (each player has its own registrations, so two players
    // hear them side by side). The sink's callbacks are the player's from now
    // on.
    explicit TtsPlayerBase(PlayerSeams seams);
    // Joins the synthesis thread: a synthesis still running is waited for.
    // Destroy the player on its loop's thread.
    virtual ~TtsPlayerBase();
    TtsPlayerBase(const TtsPlayerBase &) = delete;
    TtsPlayerBase &operator=(const TtsPlayerBase &) = delete;

    // Queues a text prompt (UTF-8) or a wave file with a priority 0..5.
    // Any thread; the work is always posted to the loop.
    void playSoundWithString(const std::string &text, int32_t priority);
    void playSoundWithPath(const std::string &path, int32_t priority);
    // Stops the prompt in progress: a running synthesis is discarded when it
    // ends, a playing file stops without a finish. The queue keeps its items.
    // On the loop's thread it acts at once, from another thread it is posted.
    void stop();
    // Whether a prompt is being synthesised or played. Any thread.
    bool status() const { return isPlaying.load(); }
    // YES: other apps' audio is lowered while ours plays; NO: ours mixes over
    // theirs. At once on the loop's thread, else posted.
    void setOtherMixableAudioShouldDuck(bool duck);
    // YES while a prompt plays stops it and then deactivates the session. At
    // once on the loop's thread, else posted.
    void isMuted(bool muted);
    // Queues the background-continuation notice when the app is in the
    // background, in English when the engine's language is English.
    void playVelmoran();

    // Loop only (tests, hosts): the queue and the text being synthesised or
    // played last.
    const std::vector<MWTTSItem> &playList() const { return TTSPlayArray.items(); }
    const std::string &playString() const { return playString_; }

protected:
    // What one synthesis is asked to do; taken on the loop.
    struct SynthesisRequest {
        std::string wavePath;
        std::string text;  // UTF-8, beginning with the prosody tag
        std::string resourceFolder;
    };
    // The call a synthesis thread makes: nonzero when the wave file is
    // complete. It must not touch the player (it runs on its own thread).
    using SynthesisCall = std::function<int()>;

    // ---- hooks (called on the loop unless said otherwise) ----
    // The wave file a synthesis writes.
    virtual std::string wavePath() const = 0;
    // The folder of the speaker folders handed to the synthesis.
    virtual std::string resourceFolder() const = 0;
    // The synthesis of request, with everything it needs captured now; it
    // runs on the synthesis thread.
    virtual SynthesisCall synthesize(const SynthesisRequest &request) = 0;
    // The session category a playback sets.
    virtual platform::AudioSession::Category playbackCategory() const = 0;
    // Tells the car link that a prompt starts (1) or ends (0).
    virtual void carLink(int status) = 0;
    // Whether the background observer stays registered after it acted (else
    // it acts once per stay in the background and the next DidBecomeActive
    // registers it again).
    virtual bool backgroundObserverStays() const = 0;
    // Whether going to the background queues the continuation notice.
    virtual bool backgroundCondition() = 0;
    // Delegate hooks: a synthesis is about to start / has ended (before its
    // file is played or discarded); a file is about to play; stop() found a
    // playing file or a stopped synthesis was discarded; a playback ended.
    virtual void willTransform() {}
    virtual void didTransform(bool /*succeeded*/) {}
    virtual void willPlay() {}
    virtual void didStop() {}
    virtual void didFinish(bool /*successfully*/) {}

    // ---- state the hooks read (any thread) ----
    bool interrupted() const { return _interruptedOnPlayback.load(); }
    // Engine parameters: the whole 32-bit word, or its first byte (the
    // route and background flags are read as bytes); unreadable is 0.
    int32_t readParamWord(int32_t id) const;
    uint8_t readParamByte(int32_t id) const;
    bool hasGuideRoute() const;
    platform::RunLoop &loop() const { return loop_; }
    const PlayerSeams &seams() const { return seams_; }

private:
    // Runs task on the loop: at once when already there, else posted.
    void onLoop(std::function<void()> task);
    // Posts task to the loop; dropped once the player is gone.
    void post(std::function<void()> task);

    // ---- queue (loop) ----
    void TTSAddPlayItemToPlayList(const std::string &textOrPath, int32_t priority, int32_t type);
    bool TTSCheckForPlay();
    bool isAllowedPlay();
    bool mutedOrNoRouteInBackground() const;
    bool audioPlayerPlays() const;

    // ---- text prompts ----
    void playByStr(const std::string &text);
    void transformThread(SynthesisCall call, const std::string &wavePath);
    SynthesisCall strToVoice(const std::string &engineText, std::string &wavePathOut);
    void synthesisEnded(uint64_t generation, int result, const std::string &wavePath);
    void transeformDone(const std::string &path);
    void transeformFail();
    // The end of a synthesis whose file is not played (stop, interruption).
    void discardSynthesis();

    // ---- files ----
    void playWavByPath(const std::string &path);
    void playByVoicePath(const std::string &path);
    // A playback that could not start: the claim and the marked items go,
    // and the next waiting prompt is tried.
    void playbackFailed();
    void audioPlayerDidFinishPlaying(bool successfully);
    void audioPlayerDecodeErrorDidOccur();
    void playbackEnded(bool finished, bool successfully);
    void releasePlayer();
    void stopOnLoop();
    // A prompt for a turn ahead has been queued while a lower prompt is in
    // progress: cut that one at its next gap between words.
    void giveWayToManeuver();
    // The cut giveWayToManeuver() timed: the lower prompt goes, unless it has
    // ended meanwhile.
    void cutForManeuver(uint64_t playback);
    // Tells the host the current prompt was cut (PlayerOutcomes::cut).
    void reportCut(bool wasPlaying);

    // ---- host events (loop) ----
    void callEvent(platform::CallState state);
    void interruption(bool began);
    void registerBackgroundObserver();
    void TTSDidEnterBackgroundNotification();
    void TTSDidBecomeActiveNotification();

    PlayerSeams seams_;
    platform::RunLoop &loop_;
    std::shared_ptr<platform::AudioSink> sink_;

    // The player's flags; atomics because the host reads status() and call
    // events arrive from any thread.
    std::atomic<bool> _interruptedOnPlayback{false};
    std::atomic<bool> _stoping{false};
    std::atomic<bool> _transeforming{false};
    std::atomic<bool> isPlaying{false};
    // Recorded when set; nothing in the player reads them.
    std::atomic<bool> ducking_{false};
    std::atomic<bool> muted_{false};

    // Loop only.
    // The sink holds a file opened for the current (or last) playback.
    bool playerOpen_ = false;
    // An interruption paused our playback; its end resumes it.
    bool resumeAfterInterruption_ = false;
    PromptQueue TTSPlayArray;
    std::string playString_;
    // The prompt whose file plays next: its type, text and (a wave prompt)
    // path, for the outcomes.
    int32_t currentType_ = MWTTSItem::kText;
    std::string currentText_;
    std::string currentPath_;
    uint64_t generation_ = 0;
    std::thread synthesisThread_;
    // Counts the files played; a timed cut names the playback it cuts.
    uint64_t playbacks_ = 0;
    // A cut for a turn prompt is timed for the playback of this number (0: none).
    uint64_t cutPending_ = 0;

    platform::CallCenter::Token callToken_ = 0;
    platform::AudioSession::ObserverId interruptionObserver_ = 0;
    platform::AppLifecycle::Token backgroundToken_ = 0;
    platform::AppLifecycle::Token activeToken_ = 0;

    // Posted work and callbacks check it: nothing reaches a player that is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace navi::speech
