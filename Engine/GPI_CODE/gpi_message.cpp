// The engine's one message channel to the host.
//
// The engine posts its notifications (search done, route planned, guidance
// events, download progress, ...) through GPI_PostMessage from the main loop
// thread and from its worker threads. The host's callback runs synchronously
// on the posting thread: nothing is queued or copied here, so the callback
// itself must move the message to its user-interface thread.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_host.h"

#include <atomic>

namespace {

std::atomic<GPI_MESSAGECB> g_messageCallback{nullptr};

}  // namespace

extern "C" {

/* Stores the host's callback, replacing any earlier one; null clears it. */
void GPI_SetMessageCB(GPI_MESSAGECB callback) { g_messageCallback.store(callback, std::memory_order_release); }

/* Calls the callback at once on the calling thread; lost when none is set. */
void GPI_PostMessage(int32_t id, int32_t wParam, int32_t lParam) {
    GPI_MESSAGECB callback = g_messageCallback.load(std::memory_order_acquire);
    if (callback != nullptr) {
        callback(id, wParam, lParam);
    }
}

}  // extern "C"

namespace navi::gpi {

namespace detail {

void resetMessages() { g_messageCallback.store(nullptr, std::memory_order_release); }

}  // namespace detail

void resetForTests() {
    detail::resetTimers();
    detail::resetMessages();
    detail::resetSpeech();
    detail::resetNet();
}

}  // namespace navi::gpi
