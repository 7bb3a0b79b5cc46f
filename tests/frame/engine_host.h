// A test host for the engine frame: the main loop on a virtual clock, the
// platform interface reset, every neighbouring module faked, and the engine
// messages collected in order.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/configwriter/configwriter.h"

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

// Fixture: a fresh virtual-clock loop, reset fakes and platform layer, and a
// fresh application folder per test holding the default configuration with
// its map, POI, favourites and network paths inside the folder ("./map/",
// "./poi/", "./fav/" and the folder's "net/"). Tests change config() before startEngine(),
// which writes it and performs the host's start sequence.
class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop &loop = platform::RunLoop::main();
        loop.reset(platform::RunLoop::ClockMode::Virtual);
        loop.bindToCurrentThread();
        gpi::resetForTests();
        fake::reset();
        MessageLog::get().take();
        scriptVersions();

        char pattern[] = "/tmp/navi-engine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        folders_.push_back(pattern);
        // The installation's own files (the device identifier the network
        // core asks for) stay inside the test's folder.
        platform::setDataFolder(appDir_ + "host/");
        config_ = configwriter::defaultConfig();
        config_.working.setText(configwriter::off::kMapPath, "./map/");
        config_.working.setText(configwriter::off::kPoiPath, "./poi/");
        config_.working.setText(configwriter::off::kFavPath, "./fav/");
        // The network path is taken as it stands (no relative form).
        config_.working.setText(configwriter::off::kNetPath, appDir_ + "net/");
    }

    void TearDown() override
    {
        if (started_) {
            VMBL_Cleanup();
        }
        CFG_Cleanup();  // nothing to do unless a test left the configuration loaded
        gpi::resetForTests();
        platform::setDataFolder("");
        for (const std::string &folder : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // The data layer's version texts: what the middle layer's version queries
    // hand the business layer (and the network core) at start-up.
    static void scriptVersions()
    {
        fake::setHook("dbl_GetNaviEngineVer", [](const fake::Call &call) {
            return fillVersion(call.args.at(0), u"V 7.1.000123.0001");
        });
        fake::setHook("dbl_GetDataVersion", [](const fake::Call &call) {
            return fillVersion(call.args.at(3), u"V 7.1.000456.0002");
        });
    }
    static int32_t fillVersion(const std::string &address, std::u16string_view text)
    {
        if (address == "null") {
            return GD_ERR_FAILED;
        }
        auto *info = reinterpret_cast<tagGVERSIONINFO *>(static_cast<uintptr_t>(std::stoull(address, nullptr, 16)));
        std::fill(std::begin(info->szVersion), std::end(info->szVersion), GCHAR{0});
        std::copy(text.begin(), text.end(), info->szVersion);
        return 0;
    }

    // The configuration startEngine() writes.
    configwriter::ConfigSet &config() { return config_; }
    // The application folder, ending with '/'.
    const std::string &appDir() const { return appDir_; }

    // Writes the configuration, then VMBL_SetAppPath, VMBL_Startup(0),
    // GPI_SetMessageCB; returns the start result.
    int32_t startEngine()
    {
        EXPECT_TRUE(configwriter::writeConfigSet(appDir_, config_));
        GCHAR path[GMAX_PATH] = {};
        for (size_t i = 0; i < appDir_.size() && i + 1 < GMAX_PATH; ++i) {
            path[i] = static_cast<GCHAR>(appDir_[i]);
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
    std::string appDir_;
    std::vector<std::string> folders_;
    configwriter::ConfigSet config_;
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

// The kernel's module starts and stops as the call log shows them when every
// module is requested (with or without online map data): the data-layer and
// user-data facades are the frame's own, so the log shows the layers and
// user-data modules they start in their place.
inline const std::vector<std::string> &kernelStartCalls()
{
    static const std::vector<std::string> calls = {"dbl_Init", "pub_Init",  "map_Init",  "poi_Init", "rou_Init",
                                                   "guide_Init", "udm_Init", "safe_Init", "traf_Init", "sim_Init",
                                                   "mcc_Init", "ugc_Init",  "tour_Init", "Fav_Init", "Track_Init"};
    return calls;
}
inline const std::vector<std::string> &kernelStopCalls()
{
    static const std::vector<std::string> calls = {"sim_Uninit", "guide_Uninit", "mcc_Uninit",  "ugc_Uninit",
                                                   "tour_Uninit", "map_Uninit", "Track_UnInit", "poi_Uninit",
                                                   "loc_UnInit", "rou_UnInit",  "safe_Uninit", "traf_UnInit",
                                                   "udm_Uninit", "pub_Uninit",  "dbl_Uninit"};
    return calls;
}

// What the kernel hands the data-base layer at start-up: the option word and
// the path block (its address as logged, its eight paths in UTF-8 and its four
// loader words). The block only lives while the middle layer starts, so it is
// read while dbl_Init runs.
struct KernelStart {
    int calls = 0;
    std::string flags;
    std::string block;
    std::vector<std::string> paths;
    std::vector<int32_t> loaderWords;
};

// Makes the data-base layer's fake fill start on every dbl_Init (which then
// returns 0).
inline void captureKernelStart(KernelStart *start)
{
    fake::setHook("dbl_Init", [start](const fake::Call &call) {
        ++start->calls;
        start->flags = call.args.at(0);
        start->block = call.args.at(1);
        start->paths.clear();
        start->loaderWords.clear();
        if (start->block != "null") {
            const auto *block =
                reinterpret_cast<const tagGINITPATHS *>(static_cast<uintptr_t>(std::stoull(start->block, nullptr, 16)));
            for (const GCHAR *path : block->szPath) {
                start->paths.push_back(fake::arg(path));
            }
            start->loaderWords.assign(std::begin(block->alLoaderParam), std::end(block->alLoaderParam));
        }
        return 0;
    });
}

}  // namespace navi::test
