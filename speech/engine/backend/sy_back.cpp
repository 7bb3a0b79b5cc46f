// Acoustic parameter generation: the voice model, the span loop, tree walks,
// durations and the layout of states into frames.
#include <atomic>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_voice.h"

namespace {

std::atomic<const syBackObserver *> s_observer{nullptr};

}  // namespace

extern "C" {

void syBack_SetObserver(const syBackObserver *observer)
{
    s_observer.store(observer);
}

const syBackObserver *syBack_Observer(void)
{
    return s_observer.load();
}

}  // extern "C"
