// A spoken prompt end to end on a planned sample-city route: the start of
// guidance through the public API composes the start prompt, which travels
// guidance's sound callback, the public speak call, business-layer speech,
// the platform's speech hook and the app's voice-prompt player (installed as
// a host installs it) to the synthesis driver over the speech engine's
// stand-in, and its wave file reaches the audio sink.
//
// What the test knows on its own: the prompt text as the driving record's
// over-speed count saw it (the hook runs before the player queues), the
// stand-in's tone per character outside in-text tags (so the file's length
// follows from the text), and the canonical wave head read byte by byte.
// The speaker role and volume the engine's speech set-up reads never reach
// the driver: the player's own role (the interface language's default) and
// the driver's full volume do.
//
// The player is the process's one; this program is its only user.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/loc_services.h"
#include "MobilePhone/MiddleWare/Common/MWPreference.h"
#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"
#include "platform/audio/prompt_player.h"
#include "platform/audio/recording_sink.h"
#include "platform/runloop/runloop.h"
#include "speech/player/player_host.h"
#include "speech/tts_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechengine.h"
#include "tests/guide/city_engine_fixture.h"
#include "tests/guide/guide_fixture.h"
#include "tests/speech/wave_check.h"

extern "C" {

// Routes given back to the planner are kept: they belong to the test helpers.
void __wrap_MEK_ROU_ReleaseGuideRoute(void *, void *) {}

// A valid fix, so that the start hands the last location to the kernel.
int32_t __wrap_LOC_GetGpsInfo(tagGGPSINFO *info)
{
    if (info == nullptr) return 1;
    std::memset(info, 0, sizeof *info);
    info->ucValid = 1;
    return 0;
}

// The map object's revision: nothing (the map view is not set up here).
int32_t __wrap_MAPPUB_ReviseMapObj(int32_t, int32_t) { return 0; }

// The map's road names: passed through, except that while a test names one
// the road of that name is named by a text made only of the speech engine's
// tags, "［v0］［p99999］".
std::u16string g_taggedName;
int32_t __real_m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text);
int32_t __wrap_m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text)
{
    const int32_t result = __real_m2dl_GetName(handle, key, max, text);
    if (result != 0 || g_taggedName.empty() || text == nullptr) return result;
    if (std::u16string(reinterpret_cast<const char16_t *>(text)) != g_taggedName) return result;
    static const GCHAR kTagged[] = {0xFF3B, 'v', '0', 0xFF3D, 0xFF3B, 'p', '9', '9', '9', '9', '9', 0xFF3D, 0};
    int32_t n = 0;
    for (; n < max - 1 && kTagged[n] != 0; ++n) text[n] = kTagged[n];
    text[n] = 0;
    return 0;
}
}

namespace {

namespace fs = std::filesystem;
namespace gt = navi::guidetest;
namespace fake = navi::fake;
using navi::platform::RecordingSink;
using navi::platform::RunLoop;

constexpr uint32_t kLocTime = 4242;
// The speech engine's parameters the driver sets.
constexpr int kParamSpeaker = 1280;
constexpr int kParamVolume = 1284;
// Bytes of one spoken character: a tone and its gap, 16 kHz, 16-bit mono.
constexpr size_t kBytesPerTone =
    static_cast<size_t>(fake::speechengine::kToneMs + fake::speechengine::kGapMs) * 16000 / 1000 * 2;

const std::vector<std::shared_ptr<tagGUIDEROUTE>> &routes()
{
    static const std::vector<std::shared_ptr<tagGUIDEROUTE>> r = gt::streetStartRoutes(1, 1);
    return r;
}

namespace wave = navi::test::wave;
using wave::charactersOutsideTags;
using wave::codePoints;
using wave::le16;
using wave::le32;

// The parameters the driver set, "id=value" in order.
std::vector<std::string> engineParams()
{
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "syTTS_SetParam") out.push_back(c.args.at(1) + "=" + c.args.at(2));
    }
    return out;
}

std::vector<std::string> synthesisedTexts()
{
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "syTTS_SynthText") out.push_back(c.args.at(1));
    }
    return out;
}

class SpeechCity : public gt::CityEngineTest {
protected:
    static void SetUpTestSuite()
    {
        documents_ = new fs::path(fs::temp_directory_path() / ("speech-city-" + std::to_string(::getpid())));
        fs::create_directories(*documents_);
        sink_ = new std::shared_ptr<RecordingSink>(std::make_shared<RecordingSink>());
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(*documents_, ec);
        delete documents_;
        delete sink_;
    }

    void SetUp() override
    {
        if (routes().empty()) GTEST_SKIP() << "no sample city in this build tree";
        stage();
        MWPreference::sharedInstance().reset();
        DringTracksManage::sharedInstance().reset();
        (*sink_)->clearCalls();
        ASSERT_NO_FATAL_FAILURE(startGuidance());
        setParam(G_GUIDE_VOICE_ON, 1);
        setParam(G_SOUND_MUTE, 0);
        ASSERT_NO_FATAL_FAILURE(startKernel());
        // What the host does once the engine runs.
        player_speech_ = navi::speech::installSpeechPlayer(
            {documents_->string(), NAVI_DATA_SET, *sink_, TTS_fun, navi::speech::PlayerOutcomes{}});
        ASSERT_NE(player_speech_, nullptr);
    }
    void TearDown() override
    {
        if (player_speech_) {
            player_speech_->stop();
            RunLoop::main().runUntilIdle();
        }
        navi::speech::uninstallSpeechPlayer();
        gt::CityEngineTest::TearDown();
    }

    // Runs the loop until the sink was asked to play (a synthesis holds the
    // virtual clock, so each step waits for it); false after a bound.
    static bool runUntilPlayed()
    {
        for (int i = 0; i < 100; ++i) {
            RunLoop::main().advance(10);
            for (const RecordingSink::Call &c : (*sink_)->calls()) {
                if (c.kind == RecordingSink::Call::Play) return true;
            }
        }
        return false;
    }

    static fs::path *documents_;
    static std::shared_ptr<RecordingSink> *sink_;
    std::shared_ptr<MWTTS> player_speech_;
};

fs::path *SpeechCity::documents_ = nullptr;
std::shared_ptr<RecordingSink> *SpeechCity::sink_ = nullptr;

TEST_F(SpeechCity, StartPromptIsSynthesisedAndPlayedThroughTheWholeRoad)
{
    // The engine's speech set-up with a role and volume of its own: neither
    // reaches the driver.
    setParam(G_TTS_ROLE, 17);
    setParam(G_SOUND_VOLUME, 10);
    setParam(G_SOUND_VOLUME_ON, 1);
    EXPECT_EQ(GTTS_Startup(), 0);

    fake::reset();
    tagGUIDEROUTE *route = routes()[0].get();
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    gt::placeCarAtStart(*route, kLocTime);
    ASSERT_EQ(VMBL_StartGuide(route), 0);

    // The over-speed count saw the prompt before the player queued it (the
    // queueing is posted to the loop, which has not run yet).
    const std::vector<std::string> counted = DringTracksManage::sharedInstance().texts();
    ASSERT_EQ(counted.size(), 1u);
    const std::string prompt = counted[0];
    ASSERT_FALSE(prompt.empty());
    EXPECT_TRUE(player_speech_->playList().empty());

    ASSERT_TRUE(runUntilPlayed());
    // The business layer's text road is the real one, not its fake.
    EXPECT_EQ(fake::callCount("GTTS_PlayText"), 0);
    // One synthesis of the prompt behind the prosody tag.
    EXPECT_EQ(synthesisedTexts(), std::vector<std::string>{"[z1]" + prompt});
    // The player's role (3: Chinese interface) and the driver's full volume.
    bool speaker = false, volume = false;
    for (const std::string &p : engineParams()) {
        if (p.rfind(std::to_string(kParamSpeaker) + "=", 0) == 0) {
            EXPECT_EQ(p, std::to_string(kParamSpeaker) + "=3");
            speaker = true;
        }
        if (p.rfind(std::to_string(kParamVolume) + "=", 0) == 0) {
            EXPECT_EQ(p, std::to_string(kParamVolume) + "=32767");
            volume = true;
        }
    }
    EXPECT_TRUE(speaker && volume) << ::testing::PrintToString(engineParams());

    // The sink opened the Documents wave file and played it.
    const std::string wave = (*documents_ / "VoiceData.wav").string();
    std::vector<RecordingSink::Call::Kind> kinds;
    std::string opened;
    for (const RecordingSink::Call &c : (*sink_)->calls()) {
        kinds.push_back(c.kind);
        if (c.kind == RecordingSink::Call::Open) opened = c.path;
    }
    EXPECT_EQ(opened, wave);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.back(), RecordingSink::Call::Play);

    // The file: the canonical head with its final sizes, one tone per
    // character of the prompt.
    std::ifstream in(wave, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le16(bytes, 20), 1u);      // PCM
    EXPECT_EQ(le16(bytes, 22), 1u);      // mono
    EXPECT_EQ(le32(bytes, 24), 16000u);  // rate
    EXPECT_EQ(le16(bytes, 34), 16u);     // bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ(bytes.size() - 44, charactersOutsideTags(prompt) * kBytesPerTone) << prompt;
}

// A speaker role set in the preferences reaches the driver, and a later
// change of it too (the preferences' observer); 0 is the interface
// language's default.
TEST_F(SpeechCity, PreferredRoleReachesTheDriver)
{
    struct Row {
        int uiLanguage;
        int role;
        int expected;
    };
    // (The data set's built-in voices are roles 3 and 20.)
    const Row rows[] = {{0, 0, 3}, {2, 0, 20}, {0, 20, 20}, {2, 3, 3}};
    tagGUIDEROUTE *route = routes()[0].get();
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.uiLanguage) + "/" + std::to_string(row.role));
        MWPreference::sharedInstance().setValue(MWPreference::UILanguage, row.uiLanguage);
        MWPreference::sharedInstance().setValue(MWPreference::ttsRoleIndex, row.role);
        EXPECT_EQ(player_speech_->GetTTSRole(), row.expected);
        fake::reset();
        (*sink_)->clearCalls();
        ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
        gt::placeCarAtStart(*route, kLocTime);
        ASSERT_EQ(VMBL_StartGuide(route), 0);
        ASSERT_TRUE(runUntilPlayed());
        std::string speaker;
        for (const std::string &p : engineParams()) {
            if (p.rfind(std::to_string(kParamSpeaker) + "=", 0) == 0) speaker = p;
        }
        EXPECT_EQ(speaker, std::to_string(kParamSpeaker) + "=" + std::to_string(row.expected));
        // Let the playback end before the next start.
        (*sink_)->fireFinish();
        RunLoop::main().runUntilIdle();
        ASSERT_EQ(VMBL_StopGuide(1), 0);
        RunLoop::main().runUntilIdle();
    }
}

// A road name from the map that carries the speech engine's tags is spoken
// plain: guidance strips the brackets of outside texts, so the engine gets
// "v0p99999" and the one tag of the text is the player's leading prosody tag.
TEST_F(SpeechCity, TaggedRoadNameReachesTheEnginePlain)
{
    // Planned routes of their own (guidance keeps the names a route was
    // guided with): the first start says the name of the road after the
    // first turn ("...至<name>，..."); the same route planned again, that
    // road's map name replaced, is started next.
    auto startRoute = []() -> std::string {
        const std::vector<std::shared_ptr<tagGUIDEROUTE>> planned = gt::cityRoutes(8, 29, 0);
        tagGUIDEROUTE *route = nullptr;
        for (const auto &r : planned) {
            if (route == nullptr && r != nullptr && r->nRoadCount > 1 &&
                r->stMem.pstRoads[0].ucKind != navi::roadcodes::kKindConnector) {
                route = r.get();
            }
        }
        if (route == nullptr) return "";
        fake::reset();
        (*sink_)->clearCalls();
        EXPECT_EQ(VMBL_AddGuideRoute(route), 0);
        gt::placeCarAtStart(*route, kLocTime);
        EXPECT_EQ(VMBL_StartGuide(route), 0);
        EXPECT_TRUE(runUntilPlayed());
        const std::vector<std::string> texts = synthesisedTexts();
        (*sink_)->fireFinish();
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(VMBL_StopGuide(1), 0);
        RunLoop::main().runUntilIdle();
        return texts.size() == 1 ? texts[0] : "";
    };
    const std::string plain = startRoute();
    const std::string to = "\xE8\x87\xB3";           // 至
    const std::string comma = "\xEF\xBC\x8C";        // ，
    const size_t from = plain.find(to);
    ASSERT_NE(from, std::string::npos) << plain;
    const size_t end = plain.find(comma, from);
    const std::string name = plain.substr(from + to.size(), end == std::string::npos ? std::string::npos
                                                                                     : end - from - to.size());
    ASSERT_FALSE(name.empty()) << plain;
    for (uint32_t cp : codePoints(name)) {
        ASSERT_LT(cp, 0x10000u) << name;  // map names are 16-bit units
        g_taggedName.push_back(static_cast<char16_t>(cp));
    }

    const std::string text = startRoute();
    g_taggedName.clear();
    std::string expected = plain;
    expected.replace(from + to.size(), name.size(), "v0p99999");
    EXPECT_EQ(text, expected);
    // The one tag left is the player's leading prosody tag.
    EXPECT_EQ(text.rfind("[z1]", 0), 0u) << text;
    EXPECT_EQ(text.find('[', 1), std::string::npos) << text;
    EXPECT_EQ(text.find(']', 4), std::string::npos) << text;
    EXPECT_EQ(text.find("\xEF\xBC\xBB"), std::string::npos) << text;  // U+FF3B
    EXPECT_EQ(text.find("\xEF\xBC\xBD"), std::string::npos) << text;  // U+FF3D
}

// Taken out again, the player hears nothing more: the engine's prompts go to
// the recording player, the driving record no longer counts them, and a new
// speaker role in the preferences stays with the preferences.
TEST_F(SpeechCity, UninstalledPlayerHearsNothingMore)
{
    const int32_t role = player_speech_->GetTTSRole();
    navi::speech::uninstallSpeechPlayer();
    fake::reset();
    const GCHAR text[] = {'a', 'b', 'c', 0};
    GPI_TTSPlay(text);
    RunLoop::main().advance(100);
    auto *recording = dynamic_cast<navi::platform::RecordingPromptPlayer *>(&navi::platform::promptPlayer());
    ASSERT_NE(recording, nullptr);
    ASSERT_EQ(recording->requests().size(), 1u);
    EXPECT_EQ(recording->requests()[0].value, "abc");
    EXPECT_TRUE(DringTracksManage::sharedInstance().texts().empty());
    EXPECT_TRUE(synthesisedTexts().empty());
    EXPECT_TRUE((*sink_)->calls().empty());
    MWPreference::sharedInstance().setValue(MWPreference::ttsRoleIndex, role == 20 ? 3 : 20);
    EXPECT_EQ(player_speech_->GetTTSRole(), role);
}

}  // namespace
