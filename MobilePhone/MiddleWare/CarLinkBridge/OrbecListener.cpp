// The car link stand-in: keeps the sound statuses in the order given.
#include "MobilePhone/MiddleWare/CarLinkBridge/OrbecListener.h"

#include <mutex>

namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<int> statuses;
};

Recorded &recorded()
{
    // Never destroyed: threads still running at exit may report a status.
    static Recorded *state = new Recorded;
    return *state;
}

}  // namespace

void OrbecListener::setOrbecSoundStatus(int status)
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.statuses.push_back(status);
}

std::vector<int> OrbecListener::soundStatuses()
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.statuses;
}

void OrbecListener::reset()
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.statuses.clear();
}
