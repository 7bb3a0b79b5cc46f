// The host of the suites that run the network core against the loopback
// server: the main loop in real time on the test's thread, fresh platform
// state and fakes, a temporary folder holding the network folder and the
// host's data folder, the results the core hands upward, the core started on
// that network folder (with a project configuration naming the server as the
// map-data service when the suite wants one), and all of it undone after each
// test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/http_test_server.h"
#include "tools/netconfig/netconfigwriter.h"

namespace navi::test {

// Generous real-time limit, only so that a broken build fails instead of hanging.
inline constexpr int64_t kNetWaitMs = 15000;

// (status, task) of a result the network core handed upward.
using NetResult = std::pair<int32_t, int32_t>;

namespace net_host_detail {
inline std::mutex g_resultsMutex;
inline std::vector<NetResult> g_results;
}  // namespace net_host_detail

// The result callback that records; results may arrive on any thread.
inline void recordNetResult(tagVMNETDATA *, enum_vmnet_status status, enum_vmnet_task task)
{
    std::lock_guard<std::mutex> lock(net_host_detail::g_resultsMutex);
    net_host_detail::g_results.emplace_back(status, task);
}

// The results recorded so far, in order; only those of the tasks firstTask
// to lastTask when given.
inline std::vector<NetResult> netResults(int32_t firstTask = std::numeric_limits<int32_t>::min(),
                                         int32_t lastTask = std::numeric_limits<int32_t>::max())
{
    std::lock_guard<std::mutex> lock(net_host_detail::g_resultsMutex);
    std::vector<NetResult> out;
    for (const NetResult &r : net_host_detail::g_results) {
        if (r.second >= firstTask && r.second <= lastTask) {
            out.push_back(r);
        }
    }
    return out;
}

inline void clearNetResults()
{
    std::lock_guard<std::mutex> lock(net_host_detail::g_resultsMutex);
    net_host_detail::g_results.clear();
}

class NetHostTest : public ::testing::Test {
protected:
    // Called from SetUp (under ASSERT_NO_FATAL_FAILURE): a fresh loop,
    // platform, fakes and results; top_ a new folder "/tmp/navi-<name>-XXXXXX"
    // with the network folder netDir_ and the host's data folder in it;
    // server_ a fresh loopback server; results recorded by recordNetResult.
    void openHost(const std::string &name)
    {
        platform::RunLoop::main().reset(platform::RunLoop::ClockMode::Real);
        platform::RunLoop::main().bindToCurrentThread();
        gpi::resetForTests();
        fake::reset();
        clearNetResults();
        std::string pattern = "/tmp/navi-" + name + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        netDir_ = top_ + "/net/";
        std::filesystem::create_directories(netDir_);
        platform::setDataFolder(top_ + "/host");
        server_ = std::make_unique<HttpTestServer>();
        VMNET_SetResultNotifyCallBack(recordNetResult);
    }

    // VMNET_Init with a start block whose network path is netDir_.
    int32_t startNetwork() const
    {
        tagVMNET_InitParam param{};
        std::copy(netDir_.begin(), netDir_.end(), param.szNetPath);
        for (GCHAR *field : {param.szMapPath, param.szAppPath}) {
            field[0] = u'/';
        }
        param.szDataVersion[0] = u'1';
        param.szEngineVersion[0] = u'1';
        return VMNET_Init(&param);
    }

    // The cached project configuration names server_ as the map-data service
    // (answers within timeout seconds); the network core starts on it.
    void startMapService(const std::string &timeout)
    {
        netconfig::Document d;
        d.projectName = "navi";
        d.configVersion = "1";
        d.cfgHost = server_->url("/cfg");
        d.cfgHostBak = server_->url("/cfg");
        d.sections = {{"NETMAP", {{"url", "url", server_->url("")}, {"timeout", "timeout", timeout}}}};
        ASSERT_TRUE(netconfig::writeFile(netDir_ + CFG_FILE_NAME, netconfig::reply(d, netconfig::engineKey())));
        ASSERT_EQ(startNetwork(), 1);
    }

    void TearDown() override
    {
        VMNET_Uninit();
        VMNET_SetResultNotifyCallBack(nullptr);
        gpi::resetForTests();
        server_.reset();
        platform::RunLoop::main().reset(platform::RunLoop::ClockMode::Real);
        platform::setDataFolder("");
        if (!top_.empty()) {
            std::filesystem::remove_all(top_);
        }
    }

    static bool runUntil(const std::function<bool()> &done, int64_t waitMs = kNetWaitMs)
    {
        return platform::RunLoop::main().runUntil(done, waitMs);
    }
    // Every request has reported all it will and the loop delivered it.
    static void settle(int64_t waitMs = kNetWaitMs)
    {
        ASSERT_TRUE(runUntil([] { return gpi::netTransferCount() == 0; }, waitMs));
        platform::RunLoop::main().runUntilIdle();
    }

    std::string top_;
    std::string netDir_;
    std::unique_ptr<HttpTestServer> server_;
};

}  // namespace navi::test
