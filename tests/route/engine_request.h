// A route request as the host makes it, through the engine's own modules:
// the journey record's start and destination rows bound to the city's links,
// the route worker (VMBL_StartRouteCalculation), the middle layer's route
// module on the engine's route handle (route data found through the data
// layer, not by path), the guide-route builder with the data layer's
// guidance loader, the hand-over to guidance and message 1026.
//
// Guidance is the recording fake, except for its route list, which is kept
// here so that the listed routes can be read and released. Include this
// header in one file per program: it defines that double.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/guide/jny.h"
#include "Engine/route/grou.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_request.h"
#include "tools/navi-route/routebind.h"

namespace navi::enginereq {

namespace detail {
inline std::mutex g_mutex;
inline std::condition_variable g_cv;
inline bool g_done = false;
inline int32_t g_code = 0;
inline std::vector<tagGUIDEROUTE *> g_listed;

inline void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id != GMSG_ROUTE_CALC_DONE || wParam != GROU_CALC_GUIDE) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_done = true;
    g_code = lParam;
    g_cv.notify_all();
}
}  // namespace detail

// One answer: the result code of 1026, the first listed route and the time
// from the request to the message.
struct Answer {
    int32_t code = -1;
    std::shared_ptr<tagGUIDEROUTE> route;
    double ms = 0;
};

// The engine's route modules started over a city that routebind::City has
// opened (its data layer holds the guidance loader). One per process.
class Engine {
public:
    Engine()
    {
        for (const int32_t slot : {GLOCK_DETOUR2, GLOCK_TRAFFIC2, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            if (g_stVMBLLock[slot] == nullptr) {
                g_stVMBLLock[slot] = GPI_CreateLock();
                made_.push_back(slot);
            }
        }
        ok_ = JNY_Startup() == 0 && ROU_Startup() == 0 && ROU_GetRouteHandle() != nullptr && GROU_Startup() == 0;
        GPI_SetMessageCB(detail::onMessage);
    }
    ~Engine()
    {
        GPI_SetMessageCB(nullptr);
        GROU_Cleanup();
        ROU_Cleanup();
        JNY_Cleanup();
        for (const int32_t slot : made_) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool ok() const { return ok_; }

    // Plans from one bound point to another with calculation type 0 and
    // waits for 1026.
    Answer request(const routebind::PlanPoint &from, const routebind::PlanPoint &to)
    {
        Answer answer;
        tagGJOURNEY *j = g_pstJourney;
        JNY_ClearJourneyPoint();
        if (!setRow(j, 0, from) || !setRow(j, JNY_ROWS - 1, to)) return answer;
        {
            std::lock_guard<std::mutex> lock(detail::g_mutex);
            detail::g_done = false;
            detail::g_listed.clear();
        }
        const auto t0 = std::chrono::steady_clock::now();
        if (VMBL_StartRouteCalculation(GROU_CALC_GUIDE) != 0) return answer;
        std::unique_lock<std::mutex> lock(detail::g_mutex);
        detail::g_cv.wait(lock, [] { return detail::g_done; });
        answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        answer.code = detail::g_code;
        // The next request is refused while the worker's working flag is
        // set. The worker offers no signal for its clearing (it ends a
        // calculation by clearing the flag, around the time 1026 is out), so
        // look again after short sleeps: the wait is brief, and sleeping
        // leaves the core to the worker.
        lock.unlock();
        while (GROU_IsRouteCalculating() != 0) std::this_thread::sleep_for(kBusyPoll);
        lock.lock();
        for (size_t i = 0; i < detail::g_listed.size(); ++i) {
            if (i == 0) answer.route.reset(detail::g_listed[i], RoutePro_ReleaseGuideData);
            else RoutePro_ReleaseGuideData(detail::g_listed[i]);
        }
        detail::g_listed.clear();
        return answer;
    }

private:
    static constexpr std::chrono::microseconds kBusyPoll{100};

    static bool setRow(tagGJOURNEY *j, int32_t row, const routebind::PlanPoint &p)
    {
        const int32_t n = static_cast<int32_t>(p.candidates.size());
        if (j == nullptr || n == 0) return false;
        auto *links = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, n * static_cast<int32_t>(sizeof(tagVMCANDLINK))));
        if (links == nullptr) return false;
        for (int32_t i = 0; i < n; ++i) {
            std::memset(&links[i], 0, sizeof(links[i]));
            links[i].stLink = p.candidates[i].link;
            links[i].usSide = p.candidates[i].side;
            links[i].usDistance = static_cast<uint16_t>(p.candidates[i].distance);
            links[i].unPosition = p.candidates[i].position;
        }
        j->astJourney[row].stCoord = {p.at.x, p.at.y};
        tagGJNYBINDING &b = j->astBinding[row];
        b.stPoint.pCands = links;
        b.stPoint.nCandCount = n;
        b.stPoint.nX = p.at.x;
        b.stPoint.nY = p.at.y;
        return true;
    }

    bool ok_ = false;
    std::vector<int32_t> made_;
};

}  // namespace navi::enginereq

// Guidance's route list: the worker lists its routes here.
extern "C" int32_t GUD_AddGuideRoute(void *route)
{
    std::lock_guard<std::mutex> lock(navi::enginereq::detail::g_mutex);
    navi::enginereq::detail::g_listed.push_back(static_cast<tagGUIDEROUTE *>(route));
    return static_cast<int32_t>(navi::enginereq::detail::g_listed.size()) - 1;
}

extern "C" int32_t GUD_IsValidateRouteHandle(void *route) { return route != nullptr ? 1 : 0; }
