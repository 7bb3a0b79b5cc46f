// A test host for the engine frame: the main loop on a virtual clock, the
// platform interface reset, every neighbouring module faked, and the engine
// messages collected in order.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {

struct EngineMessage {
    int32_t id;
    int32_t wParam;
    int32_t lParam;
    bool operator==(const EngineMessage &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const EngineMessage &m)
{
    return os << "(" << m.id << ", " << m.wParam << ", " << m.lParam << ")";
}

class MessageLog {
public:
    static MessageLog &get()
    {
        static MessageLog log;
        return log;
    }
    static void callback(int32_t id, int32_t wParam, int32_t lParam) { get().add({id, wParam, lParam}); }
    void add(EngineMessage m)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(m);
    }
    std::vector<EngineMessage> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<EngineMessage> out;
        out.swap(messages_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<EngineMessage> messages_;
};

// Fixture: a fresh virtual-clock loop, reset fakes and platform layer, and
// configured paths. startEngine() performs the host's start sequence.
class EngineHostTest : public ::testing::Test {
protected:
    static constexpr const char16_t *kAppPath = u"/data/navi/800x480/";

    void SetUp() override
    {
        platform::RunLoop &loop = platform::RunLoop::main();
        loop.reset(platform::RunLoop::ClockMode::Virtual);
        loop.bindToCurrentThread();
        gpi::resetForTests();
        fake::reset();
        MessageLog::get().take();
        fake::setText("CFG_GetMapPath", u"/data/navi/map/");
        fake::setText("CFG_GetPoiPath", u"/data/navi/poi/");
        fake::setText("CFG_GetFavPath", u"/data/navi/fav/");
        fake::setText("CFG_GetResPath", u"/data/navi/res/");
        fake::setText("CFG_GetNetPath", u"/data/navi/net/");
        fake::setText("engine-version", u"V 7.1.000123.0001");
        fake::setText("data-version", u"V 7.1.000456.0002");
        fake::setTextParam(5, u"/data/navi/map/");
        fake::setTextParam(7, u"/data/navi/net/");
    }

    void TearDown() override
    {
        if (started_) {
            VMBL_Cleanup();
        }
        gpi::resetForTests();
    }

    // VMBL_SetAppPath, VMBL_Startup(0), GPI_SetMessageCB; returns the start result.
    int32_t startEngine()
    {
        GCHAR path[GMAX_PATH] = {};
        std::u16string app = kAppPath;
        for (size_t i = 0; i < app.size(); ++i) {
            path[i] = app[i];
        }
        VMBL_SetAppPath(path, GMAX_PATH);
        const int32_t result = VMBL_Startup(0);
        if (result == 0) {
            started_ = true;
            GPI_SetMessageCB(&MessageLog::callback);
        }
        return result;
    }

    int32_t stopEngine()
    {
        started_ = false;
        return VMBL_Cleanup();
    }

    std::vector<EngineMessage> messages() { return MessageLog::get().take(); }

    bool started_ = false;
};

// Start, stop and kernel calls of the log: what pins the start and stop orders.
inline bool isLifecycleCall(const std::string &name)
{
    for (const char *suffix : {"_Startup", "_Cleanup", "_Clearup", "_UnInit", "_Uninit", "_Init",
                               "_Destroy", "_UpdateParams"}) {
        const std::string s = suffix;
        if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace navi::test
