// Speech and sound output of the engine, handed to the host's prompt player.
//
// Guidance prompts arrive as 16-bit engine text from any thread. Each is
// converted to UTF-8, passed through the host's text filter (the app shell
// swaps its localised road-name placeholders), shown to the driving record's
// over-speed counter, and queued on the prompt player, which synthesises and
// plays it asynchronously on the main loop. Sound files are queued on the
// main loop thread.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/GPI_CODE/gpi_text.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"

#include <atomic>
#include <mutex>
#include <string>

using navi::platform::promptPlayer;
using navi::platform::RunLoop;
using navi::gpi::detail::utf8FromEngineText;

namespace {

// Engine prompts and sounds are queued with the player's normal priority;
// a prompt for a turn ahead names its own.
constexpr int kPromptPriority = 0;

struct SpeechHooks {
    std::mutex mutex;  // never held while a hook runs
    std::function<std::string(const std::string &)> filter;
    std::function<void(const std::string &)> counter;
};

SpeechHooks &speechHooks() {
    // Never destroyed: worker threads may still speak while the process exits.
    static SpeechHooks *hooks = new SpeechHooks;
    return *hooks;
}

std::atomic<GPI_TTSPLAYCB> g_playCallback{nullptr};

}  // namespace

extern "C" {

/* Queues a prompt: a null text, or one with nothing that converts to UTF-8,
 * is ignored. The converted text goes through the host's filter (an empty
 * result is ignored too), then to the over-speed counter, then to the prompt
 * player with priority 0; finally the play callback, when set, receives the
 * original 16-bit text. Any thread; returns at once. */
void GPI_TTSPlay(const GCHAR *text) { GPI_TTSPlayAt(text, kPromptPriority); }

/* GPI_TTSPlay at the given priority; one outside 0..5 is taken as 0. */
void GPI_TTSPlayAt(const GCHAR *text, int32_t priority) {
    if (priority < 0 || priority > 5) {
        priority = kPromptPriority;
    }
    if (text == nullptr) {
        return;
    }
    try {
        std::string utf8;
        if (!utf8FromEngineText(text, utf8)) {
            return;
        }
        SpeechHooks &hooks = speechHooks();
        std::function<std::string(const std::string &)> filter;
        std::function<void(const std::string &)> counter;
        {
            std::lock_guard<std::mutex> lock(hooks.mutex);
            filter = hooks.filter;
            counter = hooks.counter;
        }
        const std::string spoken = filter ? filter(utf8) : utf8;
        if (spoken.empty()) {
            return;
        }
        if (counter) {
            counter(spoken);
        }
        promptPlayer().playText(spoken, priority);
        GPI_TTSPLAYCB callback = g_playCallback.load(std::memory_order_acquire);
        if (callback != nullptr) {
            callback(text);
        }
    } catch (...) {
        // A prompt that cannot be queued (out of memory, a throwing hook) is dropped.
    }
}

void GPI_TTSStopSpeak(void) { promptPlayer().stop(); }

/* 1 while the prompt player plays, else 0. */
int32_t GPI_TTSIsSpeaking(void) { return promptPlayer().status() ? 1 : 0; }

/* Queues a sound file with priority 0: at once on the main loop thread, from
 * any other thread through a task posted to the main loop (the call returns
 * without waiting). A null or empty path is ignored. */
void GPI_PlayWaveFile(const GCHAR *path) {
    if (path == nullptr) {
        return;
    }
    try {
        std::string utf8;
        if (!utf8FromEngineText(path, utf8)) {
            return;
        }
        RunLoop &loop = RunLoop::main();
        if (loop.isLoopThread()) {
            promptPlayer().playFile(utf8, kPromptPriority);
        } else {
            loop.post([file = std::move(utf8)] { promptPlayer().playFile(file, kPromptPriority); });
        }
    } catch (...) {
        // Dropped, as above.
    }
}

/* Stores the callback that sees each spoken text; null clears it. */
void GPI_SetTTSPlayCallBack(GPI_TTSPLAYCB callback) { g_playCallback.store(callback, std::memory_order_release); }

/* Speaker role and volume live in the host's own settings, so the engine's
 * speech set-up has nothing to do here. */
int32_t GPI_TTSInitialize(void) { return 0; }

void GPI_TTSDeInitialize(void) {}

void GPI_TTSRegisterCallback(void) {}

void GPI_TTSSetParam(int32_t id, const void *value) {
    (void)id;
    (void)value;
}

int32_t GPI_TTSSwitchRole(void) { return 1; }

}  // extern "C"

namespace navi::gpi {

void setSpeechTextFilter(std::function<std::string(const std::string &)> filter) {
    SpeechHooks &hooks = speechHooks();
    std::function<std::string(const std::string &)> old;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(hooks.mutex);
    old = std::move(hooks.filter);
    hooks.filter = std::move(filter);
}

void setOverSpeedCounter(std::function<void(const std::string &)> counter) {
    SpeechHooks &hooks = speechHooks();
    std::function<void(const std::string &)> old;
    std::lock_guard<std::mutex> lock(hooks.mutex);
    old = std::move(hooks.counter);
    hooks.counter = std::move(counter);
}

namespace detail {

void resetSpeech() {
    setSpeechTextFilter(nullptr);
    setOverSpeedCounter(nullptr);
    g_playCallback.store(nullptr, std::memory_order_release);
}

}  // namespace detail

}  // namespace navi::gpi
