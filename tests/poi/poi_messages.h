// Message 1028 as the application reads it in the POI tests: every
// (wParam, lParam) that GPI_PostMessage hands the message callback, from
// whichever thread posts it; and the held results read through the pages.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/poi/gpoi.h"
#include "Engine/poi/poi_services.h"

namespace poitest {

struct Msg {
    int32_t wParam;
    int32_t lParam;
    bool operator==(const Msg &) const = default;
};

inline void PrintTo(const Msg &m, std::ostream *os) { *os << "(" << m.wParam << "," << m.lParam << ")"; }

class PoiMessages {
public:
    static PoiMessages &get()
    {
        static PoiMessages m;
        return m;
    }
    // The message callback to install (GPI_SetMessageCB).
    static void onMessage(int32_t id, int32_t wParam, int32_t lParam)
    {
        if (id != GMSG_POI_SEARCH_DONE) return;
        PoiMessages &m = get();
        std::lock_guard<std::mutex> lock(m.mutex_);
        m.messages_.push_back({wParam, lParam});
        m.cv_.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }
    std::vector<Msg> all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Final messages: all but the interim rebuilt-list notices.
    static bool isFinal(const Msg &m) { return m.wParam != GPOI_MSG_REBUILT; }
    size_t finals()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(), isFinal));
    }
    // Waits (at most 10 s) until n final messages have come.
    bool waitFinals(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [this, n] {
            return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(), isFinal)) >= n;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Msg> messages_;
};

// The indexes of the held results, in order, read through the pages as the
// application asks for them ({0, 500}).
inline std::vector<int32_t> heldIds()
{
    tagGPOIRESULT page{};
    int32_t all[2] = {0, 500};
    std::vector<int32_t> ids;
    if (POI_GetPOIResult(&page, all) != 0) return ids;
    for (int32_t i = 0; i < page.numberOfItemGet; ++i) ids.push_back(page.pPOI[i].lIndex);
    return ids;
}

}  // namespace poitest
