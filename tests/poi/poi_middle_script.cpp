// The scripted POI middle module (see poi_middle_script.h).
#include "tests/poi/poi_middle_script.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/poi/poi_services.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/lock_order.h"

namespace fake = navi::fake;

namespace navi::test::poimid {
namespace {

// The kernel's run state (its parameter 1).
constexpr int kRunning = 1;
constexpr int kStop = 2;

// Middle-module results.
constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = 1;
constexpr int32_t kNothingFound = 3;

// One mutex guards every field here. The condition variable serves two kinds of waiter: a search
// blocked at its hold, and a test in waitHeld, so each change of held, released or the stop state
// that a waiter must see is followed by notify_all.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Script script;
    bool released = false;
    int held = 0;             // searches that reached their hold
    int runState = 0;
    void (*callback)(void) = nullptr;
    std::thread::id caller;
    std::vector<Run> runs;
    std::vector<std::pair<int32_t, int32_t>> sent;
};

State &state()
{
    static State s;
    return s;
}

// Narrows each unit to one char, so only keywords of single-byte characters compare faithfully.
// The array's size bounds the loop, so a keyword that fills it needs no terminator.
std::string keywordOf(const tagGSEARCHCONDITION *c)
{
    std::string out;
    for (GCHAR unit : c->keyWord) {
        if (unit == 0) break;
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

}  // namespace

// Call it from the thread that will issue the requests, since initOnCallerThread is judged against
// it. The registered callback is kept, and a search blocked at its hold is not woken.
void reset()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = Script{};
    s.released = false;
    s.held = 0;
    s.runState = 0;
    s.caller = std::this_thread::get_id();
    s.runs.clear();
    s.sent.clear();
    // The POI lock, watched by name; it is a leaf lock, so no order applies.
    navi::test::useLockRules(navi::test::LockRules{{{GLOCK_POI, kPoiLock, 0, false}}, false, false});
}

void setScript(const Script &script)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = script;
    // Re-arms the hold for the new script. The held count carries on, so waitHeld counts searches
    // since the last reset, not since this call.
    s.released = false;
}

void release()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.released = true;
    s.changed.notify_all();
}

bool waitHeld(int n, std::chrono::milliseconds timeout)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The count is cumulative, so a hold reached before this call satisfies the wait at once.
    return s.changed.wait_for(lock, timeout, [&s, n] { return s.held >= n; });
}

std::vector<Run> runs()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.runs;
}

std::vector<std::pair<int32_t, int32_t>> netSent()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sent;
}

}  // namespace navi::test::poimid

using navi::test::poimid::Run;
using navi::test::poimid::State;
using navi::test::poimid::state;

extern "C" {

int32_t POI_SetCallbackFun(void *callback)
{
    fake::record("POI_SetCallbackFun", {fake::argPtr(callback)});
    if (callback == nullptr) return 1;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.callback = reinterpret_cast<void (*)(void)>(callback);
    return 0;
}

// The set-up refuses a null condition and a type outside the nine it knows.
int32_t POI_InitSearchCondition(int32_t *condition)
{
    const auto *c = reinterpret_cast<const tagGSEARCHCONDITION *>(condition);
    fake::record("POI_InitSearchCondition", {c ? fake::arg(c->operatorType) : "null"});
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Run run;
    run.initUnderPoiLock = navi::test::lockHeldHere(navi::test::poimid::kPoiLock);
    run.initOnCallerThread = std::this_thread::get_id() == s.caller;
    if (c == nullptr) return 1;
    run.type = c->operatorType;
    run.keyword = navi::test::poimid::keywordOf(c);
    // Stored before the type check, so a refused type still leaves a run, with its result at -1; a
    // null condition leaves none.
    s.runs.push_back(run);
    return c->operatorType < GPOI_SEARCH_KEYWORD || c->operatorType > GPOI_SEARCH_LAST ? 1 : 0;
}

int32_t POI_StartSearchPOI(void *condition)
{
    const auto *c = static_cast<const tagGSEARCHCONDITION *>(condition);
    if (c == nullptr) return navi::test::poimid::kBadArgument;
    const std::string keyword = navi::test::poimid::keywordOf(c);
    fake::record("POI_StartSearchPOI", {keyword});
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool underLock = navi::test::lockHeldHere(navi::test::poimid::kPoiLock);
    // The batch count and hold position are fixed here for the whole search; released and runState
    // are read live.
    const navi::test::poimid::Script script = s.script;
    // Overwrites a stop left by an earlier abort, so only an abort made after this point ends the
    // search.
    s.runState = navi::test::poimid::kRunning;
    int delivered = 0;
    bool stopped = false;
    // Runs one pass more than there are batches, so a hold or a stop can also fall after the last
    // one. With batches 2 and holdAt 2, both callbacks run, then the search blocks.
    for (int batch = 0; batch <= script.batches; ++batch) {
        if (batch == script.holdAt && !s.released && s.runState != navi::test::poimid::kStop) {
            ++s.held;
            s.changed.notify_all();
            // Waiting gives up the mutex, which lets release, waitHeld and the abort get in.
            s.changed.wait(lock, [&s] { return s.released || s.runState == navi::test::poimid::kStop; });
        }
        if (s.runState == navi::test::poimid::kStop) {
            stopped = true;
            break;
        }
        if (batch == script.batches) break;
        ++delivered;
        void (*callback)(void) = s.callback;
        // The mutex is not recursive, so the callback must run without it: a callback that aborts
        // the search would otherwise deadlock. Such an abort is seen at the top of the next pass.
        lock.unlock();
        if (callback != nullptr) callback();
        lock.lock();
    }
    s.runState = 0;
    // A stopped search still succeeds if a batch got out. With batches 3 and an abort at holdAt 1,
    // delivered is 1 and the result 0; at holdAt 0 the result is 3.
    const int32_t result = delivered > 0 ? navi::test::poimid::kOk : navi::test::poimid::kNothingFound;
    // The run of this condition is the last one set up.
    if (!s.runs.empty()) {
        Run &run = s.runs.back();
        run.searchUnderPoiLock = underLock;
        // Read again from the caller's condition, so a test can tell whether it was changed while
        // the search ran.
        run.keywordAtEnd = navi::test::poimid::keywordOf(c);
        run.batchesDelivered = delivered;
        run.stopped = stopped;
        run.result = result;
    }
    return result;
}

int32_t POI_AbortSearchPOI(void)
{
    fake::record("POI_AbortSearchPOI");
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.runState = navi::test::poimid::kStop;
    s.changed.notify_all();
    return 0;
}

int32_t POI_RequestNearestPOI(int32_t *coord)
{
    if (coord == nullptr) return navi::test::poimid::kBadArgument;
    fake::record("POI_RequestNearestPOI", {fake::arg(coord[0]), fake::arg(coord[1])});
    if (coord[0] <= 0 || coord[1] <= 0) return navi::test::poimid::kBadArgument;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.script.nearestResult;
}

int32_t POI_StartNetPOI(void *condition, void *result)
{
    const auto *c = static_cast<const tagGSEARCHCONDITION *>(condition);
    fake::record("POI_StartNetPOI", {c ? fake::arg(c->operatorType) : "null", fake::argPtr(result)});
    if (c == nullptr || result == nullptr) return navi::test::poimid::kBadArgument;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.script.netResult;
}

// The online service with its answer at once: the network result handler
// posts the search's final message.
int32_t VMNET_POI_Search(int32_t task, const tagNETPOISEARCHREQ *request)
{
    fake::record("VMNET_POI_Search", {fake::arg(task), request ? fake::arg(request->lLanguage) : "null"});
    {
        // The scope ends the lock before the message is posted, so whatever the post sets off can
        // call netSent or the other functions here.
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.sent.emplace_back(task, request ? request->lLanguage : -1);
    }
    GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, 0);
    return 1;
}

}  // extern "C"
