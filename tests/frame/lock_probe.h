// Looks at engine locks from outside: whether some thread holds one right
// now, and where a fake handed a pointer out.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {

// A helper thread asks for the lock: the lock is held when the helper has not
// got it after a grace period. A helper parked on a held lock gets it once the
// holder lets go; the destructor waits for every helper, so a probe must
// outlive the holder's critical section.
//
// isHeld() can only err towards "held" when the machine stalls for the whole
// grace period; isFree() waits long enough that it never reports a free lock
// as held, and returns as soon as the helper got the lock.
class LockProbe {
public:
    LockProbe() = default;
    LockProbe(const LockProbe &) = delete;
    LockProbe &operator=(const LockProbe &) = delete;
    ~LockProbe()
    {
        for (std::thread &helper : helpers_) {
            helper.join();
        }
    }

    bool isHeld(GHANDLE lock) { return !acquiredWithin(lock, std::chrono::milliseconds(100)); }
    bool isFree(GHANDLE lock) { return acquiredWithin(lock, std::chrono::seconds(10)); }

private:
    bool acquiredWithin(GHANDLE lock, std::chrono::milliseconds grace)
    {
        auto acquired = std::make_shared<std::promise<void>>();
        std::future<void> done = acquired->get_future();
        helpers_.emplace_back([lock, acquired] {
            GPI_Lock(lock);
            GPI_UnLock(lock);
            acquired->set_value();
        });
        return done.wait_for(grace) == std::future_status::ready;
    }

    std::vector<std::thread> helpers_;
};

// The pointer a generated fake logged as argument index ("0x..." or "null").
template <typename T>
T *pointerArg(const fake::Call &call, size_t index)
{
    const std::string &text = call.args.at(index);
    if (text == "null") {
        return nullptr;
    }
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(text, nullptr, 16)));
}

// The text a generated fake logs for a pointer argument.
inline std::string ptrText(const void *p) { return fake::argValue(p); }

}  // namespace navi::test
