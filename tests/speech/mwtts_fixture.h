// The prompt player's test bench: a player over the virtual clock, the
// scripted synthesis, a recording sink whose prepare() the test can refuse,
// a table of engine parameters, fresh host stand-ins and temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "MobilePhone/MiddleWare/CarLinkBridge/OrbecListener.h"
#include "MobilePhone/MiddleWare/Common/MWApp.h"
#include "MobilePhone/MiddleWare/Common/MWPreference.h"
#include "MobilePhone/MiddleWare/Common/VAParamValue.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/recording_sink.h"
#include "platform/host/app_lifecycle.h"
#include "platform/host/call_center.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "speech/player/MWTTS.h"
#include "tests/platform/wave_writer.h"
#include "tests/speech/scripted_tts.h"

namespace navi::test {

namespace fs = std::filesystem;
namespace tts = scripted_tts;
using platform::AppEvent;
using platform::AppLifecycle;
using platform::AudioSession;
using platform::CallCenter;
using platform::CallState;
using platform::RecordingSink;
using platform::RunLoop;
using Kind = RecordingSink::Call::Kind;

// A recording sink whose prepare() can be refused.
class BenchSink : public RecordingSink {
public:
    using RecordingSink::RecordingSink;
    bool prepare() override { return RecordingSink::prepare() && prepareResult; }
    bool prepareResult = true;
};

class MwttsTest : public ::testing::Test {
protected:
    struct Played {
        std::string path;
        int type;
        std::string text;
    };
    struct Dropped {
        std::string value;
        int type;
        int priority;
    };

    void SetUp() override
    {
        loop().reset(RunLoop::ClockMode::Virtual);
        loop().bindToCurrentThread();
        AudioSession::shared().reset();
        AppLifecycle::shared().reset();
        CallCenter::shared().reset();
        MWPreference::sharedInstance().reset();
        VAParamValue::sharedInstance().reset();
        OrbecListener::reset();
        isEngineInit = 0;
        tts::reset();

        dir_ = fs::temp_directory_path() / ("navi-mwtts-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::setDocumentsFolder((dir_ / "Documents").string());
        platform::setNaviDataFolder((dir_ / "navi").string());

        played.clear();
        dropped.clear();
        {
            std::lock_guard<std::mutex> lock(paramMutex_);
            params_.clear();
            unreadable_.clear();
        }
        setParam(G_GUIDE_HAS_ROUTE, 1);
        sink = std::make_shared<BenchSink>(loop());
        createPlayer();
    }

    // The player under test, over seams(); suites of other players build
    // theirs instead.
    virtual void createPlayer() { player = std::make_unique<MWTTS>(seams()); }

    void TearDown() override
    {
        // Nothing may stay blocked: the player joins its synthesis thread.
        for (int i = 0; i < 4; ++i) tts::release(tts::Outcome::Fail);
        player.reset();
        loop().reset(RunLoop::ClockMode::Virtual);
        AudioSession::shared().reset();
        AppLifecycle::shared().reset();
        CallCenter::shared().reset();
        tts::reset();
        platform::setDocumentsFolder("");
        platform::setNaviDataFolder("");
        fs::remove_all(dir_);
    }

    static RunLoop &loop() { return RunLoop::main(); }

    speech::PlayerSeams seams()
    {
        speech::PlayerSeams s;
        s.loop = &loop();
        s.readParam = [this](int32_t id, void *value) -> int32_t {
            std::lock_guard<std::mutex> lock(paramMutex_);
            if (unreadable_.count(id) != 0) {
                std::memset(value, 0x5A, sizeof(int32_t));  // a failed read may leave anything
                return -1;
            }
            const auto it = params_.find(id);
            const int32_t v = it == params_.end() ? 0 : it->second;
            std::memcpy(value, &v, sizeof v);
            return 0;
        };
        s.synthesis = &tts::synthesize;
        s.sink = sink;
        s.outcomes.dropped = [this](const std::string &value, int type, int priority) {
            dropped.push_back({value, type, priority});
        };
        s.outcomes.playing = [this](const std::string &path, int type, const std::string &text) {
            played.push_back({path, type, text});
        };
        return s;
    }

public:
    // The engine parameters the player reads (public: table rows set them).
    void setParam(int32_t id, int32_t value)
    {
        std::lock_guard<std::mutex> lock(paramMutex_);
        unreadable_.erase(id);
        params_[id] = value;
    }
    void makeUnreadable(int32_t id)
    {
        std::lock_guard<std::mutex> lock(paramMutex_);
        unreadable_.insert(id);
    }

protected:
    // Runs what was posted and waits (through the clock hold) for a
    // synthesis to end and its result to be handled.
    void settle() { loop().advance(0); }
    // Runs what was posted without waiting for a synthesis.
    void idle() { loop().runUntilIdle(); }
    // Waits (wall time) until the synthesis thread has posted its result
    // and let go of the clock, without running the loop.
    void waitForSynthesisEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (loop().clockHolds() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(loop().clockHolds(), 0u);
    }

    void speak(const std::string &text, int priority) { player->playSoundWithString(text, priority); }
    void sound(const std::string &path, int priority) { player->playSoundWithPath(path, priority); }
    // Ends the playing file and lets the player go on.
    void finish()
    {
        sink->fireFinish(true);
        settle();
    }

    // A valid wave file in the test folder.
    std::string wave(const std::string &name)
    {
        WaveParams p;
        p.frames = 80;
        const std::vector<uint8_t> bytes = waveFile(p);
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string voiceFile() const { return (dir_ / "Documents" / "VoiceData.wav").string(); }

    // The texts the synthesis was asked for, in order.
    static std::vector<std::string> synthesised()
    {
        std::vector<std::string> texts;
        for (const auto &c : tts::calls()) texts.push_back(c.text);
        return texts;
    }
    // The files opened on the sink, in order.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> paths;
        for (const auto &c : sink->calls()) {
            if (c.kind == Kind::Open) paths.push_back(c.path);
        }
        return paths;
    }
    std::size_t count(Kind kind) const
    {
        std::size_t n = 0;
        for (const auto &c : sink->calls()) n += c.kind == kind ? 1 : 0;
        return n;
    }
    // What plays, as announced just before each play(): the text for a text
    // prompt, the path for a wave.
    std::vector<std::string> playedPrompts() const
    {
        std::vector<std::string> out;
        for (const auto &p : played) out.push_back(p.type == 0 ? p.text : p.path);
        return out;
    }
    std::vector<std::string> droppedValues() const
    {
        std::vector<std::string> out;
        for (const auto &d : dropped) out.push_back(d.value);
        return out;
    }
    // (type, value, status) of every queued item.
    std::vector<std::string> queue() const
    {
        std::vector<std::string> out;
        for (const auto &item : player->playList()) {
            out.push_back((item.playType == 0 ? item.playString : item.playPath) + "/p" +
                          std::to_string(item.playPriority) + "/s" + std::to_string(item.playStatus));
        }
        return out;
    }

    fs::path dir_;
    std::shared_ptr<BenchSink> sink;
    std::unique_ptr<MWTTS> player;
    std::vector<Played> played;
    std::vector<Dropped> dropped;

private:
    std::mutex paramMutex_;
    std::map<int32_t, int32_t> params_;
    std::set<int32_t> unreadable_;
};

}  // namespace navi::test
