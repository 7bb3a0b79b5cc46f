// Host-side controls of the platform interface (C++ only).
//
// The engine sees only the C functions of Engine/frame/api/gpi.h. The host
// (app shell, driving record, demo program, tests) adjusts how those functions
// behave through the hooks below. Every hook may be set from any thread; a hook
// is copied before it is called, so replacing it while it runs is safe, and no
// lock of this layer is held while a hook runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace navi::gpi {

// ---- Speech ---------------------------------------------------------------

// Rewrites each prompt text (UTF-8) before it is counted and spoken; the
// default passes it through. The app shell installs one that replaces its
// localised "undefined road" / "normal road" texts by "unnamed road". A filter
// that returns an empty text silences the prompt. An empty function restores
// the default.
void setSpeechTextFilter(std::function<std::string(const std::string &)> filter);

// Receives each prompt text (UTF-8, after the filter) before it is queued on
// the prompt player, so that the driving record can score speed warnings.
// Default: none.
void setOverSpeedCounter(std::function<void(const std::string &)> counter);

// ---- Timers ---------------------------------------------------------------

// Called on the main loop thread just before each engine timer callback, with
// the timer id and the time the callback receives. Default: none.
void setTimerTrace(std::function<void(int32_t id, uint32_t nowMs)> trace);

// The interval of a live timer in seconds (periodMs / 1000 in single
// precision); 0 when id is not a live timer.
float timerInterval(int32_t id);

// Number of live engine timers (0 to GPI_MAX_TIMERS).
int liveTimerCount();

// ---- Identity -------------------------------------------------------------

// The MD5 digest (RFC 1321) of text's bytes as 32 lower-case hexadecimal
// digits; an empty text gives an empty string.
std::string stringFromMD5(const std::string &text);

// ---- HTTP -----------------------------------------------------------------

// Engine requests in the request table: started and not yet finished, failed,
// timed out, stopped or replaced.
std::size_t netRequestCount();

// Requests the network thread still works on. It drops to 0 only after the
// last event of every finished request has been posted to the main loop, so
// a test that waits for 0 and then runs the loop until idle has seen
// everything the requests will ever report.
std::size_t netTransferCount();

// ---- Tests ----------------------------------------------------------------

// Returns this layer to its state at load: destroys every live timer, clears
// the message callback, the play callback and every hook above, and releases
// the network object (GPI_NetUnInit). Semaphores, locks and threads are owned
// by their creators and are not touched.
void resetForTests();

namespace detail {
// The per-module parts of resetForTests().
void resetTimers();
void resetMessages();
void resetSpeech();
void resetNet();
}  // namespace detail

}  // namespace navi::gpi
