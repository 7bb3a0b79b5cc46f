// A scripted synthesis function for the players' tests (see scripted_tts.h).
#include "tests/speech/scripted_tts.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include "tests/platform/wave_writer.h"

namespace navi::test::scripted_tts {

namespace {

// The test's thread and the threads that synthesise share this, so the mutex guards every other
// field.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Outcome> script;
    std::vector<Call> calls;
    // Outcomes handed to blocked calls, earliest first.
    std::deque<Outcome> releases;
    // Raised and lowered by the waiting call itself, which is why reset() leaves it alone.
    std::size_t blocked = 0;
    std::size_t running = 0;
    std::size_t maxRunning = 0;
};

State &state()
{
    // Never deleted, so a call still running while the process exits finds a live mutex.
    static State *s = new State;
    return *s;
}

bool writeWave(const char *path)
{
    WaveParams params;
    params.frames = kWaveFrames;
    const std::vector<uint8_t> bytes = waveFile(params);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when the file could not be opened, which makes synthesize return 0.
    return static_cast<bool>(out);
}

}  // namespace

void reset()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script.clear();
    s.calls.clear();
    s.releases.clear();
    // Calls still in progress stay counted: with one of them blocked, the peak restarts at 1, not
    // 0.
    s.maxRunning = s.running;
}

void script(std::initializer_list<Outcome> outcomes)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script.insert(s.script.end(), outcomes.begin(), outcomes.end());
}

void release(Outcome then)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.releases.push_back(then);
    // Tests and blocked calls wait on the same condition with different predicates, so waking just
    // one could pick the wrong waiter.
    s.changed.notify_all();
}

bool waitUntilBlocked(std::size_t count, int timeoutMs)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.blocked >= count; });
}

std::vector<Call> calls()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

std::size_t callCount()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls.size();
}

std::size_t maxConcurrent()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.maxRunning;
}

int synthesize(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role, int speed,
               int promptTones)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Recorded before any blocking, so a test can inspect a call that is still held. Null strings
    // are stored as empty.
    s.calls.push_back({wavePath ? wavePath : "", text ? text : "", coding, resourceFolder ? resourceFolder : "", role,
                       speed, promptTones});
    ++s.running;
    if (s.running > s.maxRunning) s.maxRunning = s.running;
    Outcome outcome = Outcome::Complete;
    // After script({Block, Fail}) the first call waits, the second returns 0 and a third
    // completes.
    if (!s.script.empty()) {
        outcome = s.script.front();
        s.script.pop_front();
    }
    if (outcome == Outcome::Block) {
        ++s.blocked;
        s.changed.notify_all();
        // Waiting gives up the mutex, which release() needs. An outcome queued beforehand ends the
        // wait at once.
        s.changed.wait(lock, [&] { return !s.releases.empty(); });
        outcome = s.releases.front();
        s.releases.pop_front();
        --s.blocked;
    }
    // Other calls can enter during the write, and running still includes this one, so maxRunning
    // sees the overlap.
    lock.unlock();
    // The file is written inside the call's span, as a synthesis writes it.
    const int result = outcome == Outcome::Complete && wavePath != nullptr && writeWave(wavePath) ? 1 : 0;
    lock.lock();
    --s.running;
    return result;
}

}  // namespace navi::test::scripted_tts
