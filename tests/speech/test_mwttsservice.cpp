// The second prompt player and its facade: how it differs from MWTTS, what
// its delegate hears, the codings its facade reads, the voice it hands the
// synthesis, and both players speaking at once through the real driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"
#include "platform/audio/wave_reader.h"
#include "speech/driver/tts_fun.h"
#include "speech/player/MWTTSService.h"
#include "speech/player/VMBL_TTS.h"
#include "tests/fakes/fake_speechengine.h"
#include "tests/speech/mwtts_fixture.h"
#include "tests/speech/wave_check.h"
#include "tools/irfpack/irfpack.h"

namespace navi::test {
namespace {

// ---- the synthesis through the voice record, recorded --------------------

// Every value of one call of the voice-record entry.
struct VoiceCall {
    std::string wavePath;
    std::string text;
    int coding;
    std::string resourceFolder;
    int role;
    int speed;
    int promptTones;
    int language;
    std::string folderName;
    bool folderNull;
};

std::mutex g_voiceMutex;
std::vector<VoiceCall> g_voiceCalls;

std::vector<VoiceCall> voiceCalls()
{
    std::lock_guard<std::mutex> lock(g_voiceMutex);
    return g_voiceCalls;
}

// Records the voice and then does what the script says (scripted_tts).
int scriptedVoice(const char *wavePath, const char *text, int coding, const char *resourceFolder,
                  const TtsVoice *voice)
{
    {
        std::lock_guard<std::mutex> lock(g_voiceMutex);
        g_voiceCalls.push_back({wavePath, text, coding, resourceFolder, voice->role, voice->speed,
                                voice->promptTones, voice->language,
                                voice->folderName != nullptr ? voice->folderName : "", voice->folderName == nullptr});
    }
    return tts::synthesize(wavePath, text, coding, resourceFolder, voice->role, voice->speed, voice->promptTones);
}

// ---- a delegate that writes what it hears to a log it does not own -------

class LogDelegate : public MWTTSServiceDelegate {
public:
    explicit LogDelegate(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void transformWillBegin() override { log_->push_back("transformWillBegin"); }
    void transformDidFinished() override { log_->push_back("transformDidFinished"); }
    void transformDidFailed() override { log_->push_back("transformDidFailed"); }
    void playerWillBeginPlaying() override { log_->push_back("playerWillBeginPlaying"); }
    void playerDidStopPlaying() override { log_->push_back("playerDidStopPlaying"); }
    void playerDidFinishPlaying(bool ok) override
    {
        log_->push_back(ok ? "didFinishPlaying(1)" : "didFinishPlaying(0)");
    }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

std::string joinedInts(const std::vector<int> &values)
{
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

std::string baseName(const std::string &path) { return fs::path(path).filename().string(); }

// Zero-terminated engine text.
std::vector<GCHAR> engineText(std::u16string_view text)
{
    std::vector<GCHAR> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// ---- fixture --------------------------------------------------------------

// The common bench (virtual clock, scripted synthesis, recording sink,
// parameter table) with the second player in place of MWTTS.
class ServiceTest : public MwttsTest {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(g_voiceMutex);
            g_voiceCalls.clear();
        }
        DringTracksManage::sharedInstance().reset();
        MwttsTest::SetUp();
    }

    void TearDown() override
    {
        for (int i = 0; i < 4; ++i) tts::release(tts::Outcome::Fail);
        service.reset();
        MWTTSService::releaseInstance();
        MWTTSService::setDefaultSeams({});
        MwttsTest::TearDown();
    }

    void createPlayer() override { service = std::make_shared<MWTTSService>(serviceSeams(), resourcePath()); }

    speech::PlayerSeams serviceSeams()
    {
        speech::PlayerSeams s = seams();
        s.synthesis = nullptr;
        s.synthesisEx = &scriptedVoice;
        return s;
    }

    std::string resourcePath() const { return (dir_ / "voices").string(); }
    std::string serviceFile() const { return (dir_ / "Documents" / "VoiceDataService.wav").string(); }

    // Lets the shared player take the bench's sink: the suite's own player
    // lets go of it first.
    void useSharedPlayer()
    {
        service.reset();
        MWTTSService::setDefaultSeams(serviceSeams());
        ASSERT_TRUE(VMBL_TTS::VMBL_TTSStartUpWithResourcePath(resourcePath()));
    }

    std::shared_ptr<MWTTSService> service;
};

// ---- the five differences from MWTTS ----------------------------------------

// One scenario run on each player: what it shows on MWTTS and on the second
// player. The two results differ, which is the point of each row.
class DifferenceTest;

struct Difference {
    const char *name;
    std::function<void(DifferenceTest &)> arrange;
    std::function<void(DifferenceTest &)> act;
    std::function<std::string(DifferenceTest &)> observe;
    const char *onMwtts;
    const char *onService;
};

class DifferenceTest : public ServiceTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
public:
    static const std::vector<Difference> &rows();

    // Public hooks for the rows.
    void speakOn(const std::string &text, int priority) { core().playSoundWithString(text, priority); }
    void settleAll() { settle(); }
    void finishPlaying() { finish(); }
    BenchSink &benchSink() { return *sink; }
    speech::TtsPlayerBase &core() { return onService() ? static_cast<speech::TtsPlayerBase &>(*service) : *player; }
    bool onService() const { return std::get<1>(GetParam()); }
    std::vector<std::string> texts() const { return synthesised(); }

protected:
    void createPlayer() override
    {
        if (onService()) {
            ServiceTest::createPlayer();
        } else {
            player = std::make_unique<MWTTS>(seams());
        }
    }
};

std::string categories()
{
    std::string out;
    for (const AudioSession::Event &e : AudioSession::shared().events()) {
        if (e.what == "category") out += std::string(out.empty() ? "" : ",") + (e.value == 1 ? "Playback" : "Ambient");
    }
    return out;
}

// Enters the background twice without coming back: how many continuation
// notices were synthesised (each played to its end).
std::string noticesAfterTwoStays(DifferenceTest &t)
{
    int notices = 0;
    for (int i = 0; i < 2; ++i) {
        AppLifecycle::shared().post(AppEvent::DidEnterBackground);
        t.settleAll();
        t.finishPlaying();
    }
    for (const std::string &text : t.texts()) notices += text == speech::TtsPlayerBase::kNoticeChinese ? 1 : 0;
    return std::to_string(notices);
}

const std::vector<Difference> &DifferenceTest::rows()
{
    static const std::vector<Difference> table = {
        {"PlaybackCategoryWithoutThePreference",
         [](DifferenceTest &) { MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, 0); },
         [](DifferenceTest &d) {
             d.speakOn("abc", 2);
             d.settleAll();
         },
         [](DifferenceTest &) { return categories(); }, "Ambient", "Playback"},
        {"NoCarLink", [](DifferenceTest &) {},
         [](DifferenceTest &d) {
             d.speakOn("abc", 2);
             d.settleAll();
             d.finishPlaying();
         },
         [](DifferenceTest &) { return joinedInts(OrbecListener::soundStatuses()); }, "1,0", ""},
        {"OwnWaveFileAndVoiceRecord", [](DifferenceTest &) {},
         [](DifferenceTest &d) {
             d.speakOn("abc", 2);
             d.settleAll();
         },
         [](DifferenceTest &) {
             // Which entry was called, and the file each writes.
             std::string out;
             for (const auto &c : tts::calls()) out += baseName(c.wavePath);
             out += voiceCalls().empty() ? " plain" : " voice";
             return out;
         },
         "VoiceData.wav plain", "VoiceDataService.wav voice"},
        {"BackgroundObserverStays",
         [](DifferenceTest &) {
             MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, 1);
             isEngineInit = 1;
         },
         [](DifferenceTest &) {},
         [](DifferenceTest &d) { return noticesAfterTwoStays(d); }, "1", "2"},
        {"BackgroundNoticeWithoutThePreference",
         [](DifferenceTest &) {
             MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, 0);
             isEngineInit = 1;
         },
         [](DifferenceTest &) {},
         [](DifferenceTest &d) {
             AppLifecycle::shared().post(AppEvent::DidEnterBackground);
             d.settleAll();
             return std::to_string(d.texts().size());
         },
         "0", "1"},
        {"DecodeErrorWithoutCarLinkAndTheQueueGoesOn", [](DifferenceTest &) {},
         [](DifferenceTest &d) {
             d.speakOn("first", 2);
             d.settleAll();
             d.speakOn("second", 2);  // waits behind the first
             d.settleAll();
             d.benchSink().fireDecodeError(platform::WaveError::Truncated);
             d.settleAll();
         },
         [](DifferenceTest &d) {
             return "links " + joinedInts(OrbecListener::soundStatuses()) + " texts " + joined(d.texts());
         },
         "links 1,0,1 texts [z1]first,[z1]second", "links  texts [z1]first,[z1]second"},
    };
    return table;
}

TEST_P(DifferenceTest, AgainstTheFirstPlayer)
{
    const Difference &row = rows()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    setParam(G_SYS_BACKGROUND, 1);  // for the background rows; a route exists, so nothing is dropped
    row.arrange(*this);
    row.act(*this);
    EXPECT_EQ(row.observe(*this), onService() ? row.onService : row.onMwtts) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, DifferenceTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(DifferenceTest::rows().size())),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return std::string(DifferenceTest::rows()[static_cast<std::size_t>(
                                                                           std::get<0>(info.param))]
                                                    .name) +
                                    (std::get<1>(info.param) ? "_Service" : "_Mwtts");
                         });

// ---- delegate -------------------------------------------------------------

TEST_F(ServiceTest, DelegateHearsEachPathInOrder)
{
    struct Row {
        const char *name;
        std::function<void()> run;
        std::string log;
        std::size_t opened;
    };
    const std::vector<Row> rows = {
        {"success",
         [this] {
             service->TTSPlayByStr("abc", 2);
             settle();
             finish();
         },
         "transformWillBegin,transformDidFinished,playerWillBeginPlaying,didFinishPlaying(1)", 1},
        {"unsuccessful end",
         [this] {
             service->TTSPlayByStr("abc", 2);
             settle();
             sink->fireFinish(false);
             settle();
         },
         "transformWillBegin,transformDidFinished,playerWillBeginPlaying,didFinishPlaying(0)", 1},
        {"synthesis fails",
         [this] {
             tts::script({tts::Outcome::Fail});
             service->TTSPlayByStr("abc", 2);
             settle();
         },
         "transformWillBegin,transformDidFailed", 0},
        {"stop during synthesis",
         [this] {
             tts::script({tts::Outcome::Block});
             service->TTSPlayByStr("abc", 2);
             idle();
             ASSERT_TRUE(tts::waitUntilBlocked());
             service->stop();
             EXPECT_FALSE(service->status());
             tts::release(tts::Outcome::Complete);
             settle();
         },
         "transformWillBegin,transformDidFinished,playerDidStopPlaying", 0},
        {"stop during playback",
         [this] {
             service->TTSPlayByStr("abc", 2);
             settle();
             service->stop();
             settle();
         },
         "transformWillBegin,transformDidFinished,playerWillBeginPlaying,playerDidStopPlaying", 1},
        {"wave file",
         [this] {
             service->TTSPlayWavByPath(wave("beep.wav"), 2);
             settle();
             finish();
         },
         "playerWillBeginPlaying,didFinishPlaying(1)", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        auto log = std::make_shared<std::vector<std::string>>();
        auto delegate = std::make_shared<LogDelegate>(log);
        service->setDelegate(delegate);
        row.run();
        EXPECT_EQ(joined(*log), row.log);
        EXPECT_EQ(opened().size(), row.opened);
        EXPECT_FALSE(service->status());
    }
}

// The player does not keep its delegate alive; once it is gone, prompts
// still play and nothing is sent.
TEST_F(ServiceTest, ExpiredDelegateHearsNothing)
{
    auto log = std::make_shared<std::vector<std::string>>();
    auto delegate = std::make_shared<LogDelegate>(log);
    std::weak_ptr<LogDelegate> watch = delegate;
    service->setDelegate(delegate);
    delegate.reset();
    EXPECT_TRUE(watch.expired());

    service->TTSPlayByStr("abc", 2);
    settle();
    EXPECT_EQ(opened(), std::vector<std::string>{serviceFile()});
    finish();
    tts::script({tts::Outcome::Fail});
    service->TTSPlayByStr("def", 2);
    settle();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]abc", "[z1]def"}));
}

// ---- the facade -------------------------------------------------------------

// Creating the shared player sets up the session once; the path is stored on
// every call; releasing it makes the next call build a new one.
TEST_F(ServiceTest, SharedPlayerIsMadeOnceAndStoresEachPath)
{
    service.reset();
    MWTTSService::setDefaultSeams(serviceSeams());
    ASSERT_TRUE(VMBL_TTS::VMBL_TTSStartUpWithResourcePath("/a"));
    const auto first = MWTTSService::sharedInstance();
    ASSERT_TRUE(VMBL_TTS::VMBL_TTSStartUpWithResourcePath("/b"));
    EXPECT_EQ(MWTTSService::sharedInstance(), first);
    EXPECT_EQ(first->getTtsResourcePath(), "/b");
    EXPECT_EQ(MWTTSService::sharedInstanceWithResourcePath("/c"), first);
    EXPECT_EQ(first->getTtsResourcePath(), "/c");

    std::vector<std::string> events;
    for (const auto &e : AudioSession::shared().events()) events.push_back(e.what + "=" + std::to_string(e.value));
    EXPECT_EQ(joined(events), "category=1,duck=1,active=1");

    std::weak_ptr<MWTTSService> old = first;
    MWTTSService::releaseInstance();
    EXPECT_FALSE(old.expired());  // still held here
    const auto second = MWTTSService::sharedInstance();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->getTtsResourcePath(), "");
}

// A zero-terminated text reaches the synthesis as UTF-8 when it is in the
// set coding; other codings and null texts are dropped.
TEST_F(ServiceTest, FacadeReadsEngineTextAndUtf8Only)
{
    useSharedPlayer();
    const std::vector<GCHAR> kEngine = engineText(u"前方abc");
    const std::vector<GCHAR> kPair = engineText(u"\U0001F600x");  // a surrogate pair is one character
    const std::vector<GCHAR> kLone = engineText(std::u16string{0xD800, u'y'});  // an unpaired one is replaced
    const std::vector<GCHAR> kEmpty = engineText(u"");
    static const char kUtf8[] = "前方abc";
    struct Row {
        const char *name;
        int coding;
        const void *text;
        const char *spoken;  // null: dropped
    };
    const std::vector<Row> rows = {
        {"engine text", 0, kEngine.data(), "[z1]前方abc"},
        {"engine text with a pair", 0, kPair.data(), "[z1]\xF0\x9F\x98\x80x"},
        {"engine text with a lone surrogate", 0, kLone.data(), "[z1]\xEF\xBF\xBDy"},
        {"UTF-8", 1, kUtf8, "[z1]前方abc"},
        {"empty engine text", 0, kEmpty.data(), nullptr},
        {"null engine text", 0, nullptr, nullptr},
        {"null UTF-8", 1, nullptr, nullptr},
        {"coding 2", 2, kUtf8, nullptr},
        {"coding -1", -1, kEngine.data(), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = tts::callCount();
        VMBL_TTS::VMBL_TTSSetCodeType(row.coding);
        EXPECT_EQ(MWTTSService::sharedInstance()->getCodingType(), row.coding);
        VMBL_TTS::VMBL_TTSPlayByCStr(row.text, 2);
        settle();
        if (row.spoken == nullptr) {
            EXPECT_EQ(tts::callCount(), before);
            EXPECT_FALSE(VMBL_TTS::VMBL_TTSStatus());
        } else {
            ASSERT_EQ(tts::callCount(), before + 1);
            EXPECT_EQ(synthesised().back(), row.spoken);
            EXPECT_TRUE(VMBL_TTS::VMBL_TTSStatus());
            finish();
        }
    }
    // Only the string entry shows texts to the over-speed counter.
    EXPECT_TRUE(DringTracksManage::sharedInstance().texts().empty());
}

// The over-speed counter sees the text before the player does: also one the
// player then drops.
TEST_F(ServiceTest, FacadeCountsOverSpeedBeforeQueueing)
{
    useSharedPlayer();
    setParam(G_SOUND_MUTE, 1);
    VMBL_TTS::VMBL_TTSPlayByStr("超速", 2);
    EXPECT_EQ(DringTracksManage::sharedInstance().texts(), std::vector<std::string>{"超速"});
    settle();
    EXPECT_EQ(droppedValues(), std::vector<std::string>{"超速"});
    EXPECT_EQ(tts::callCount(), 0u);

    setParam(G_SOUND_MUTE, 0);
    VMBL_TTS::VMBL_TTSPlayByStr("限速60", 2);
    EXPECT_EQ(DringTracksManage::sharedInstance().texts(), (std::vector<std::string>{"超速", "限速60"}));
    EXPECT_EQ(tts::callCount(), 0u);  // queued on the loop, not yet run
    settle();
    EXPECT_EQ(synthesised(), std::vector<std::string>{"[z1]限速60"});
    finish();

    const std::string beep = wave("beep.wav");
    VMBL_TTS::VMBL_TTSPlayWavPath(beep, 2);
    settle();
    EXPECT_EQ(opened().back(), beep);
    EXPECT_EQ(DringTracksManage::sharedInstance().texts().size(), 2u);
    VMBL_TTS::VMBL_TTSStop();
    EXPECT_FALSE(VMBL_TTS::VMBL_TTSStatus());
}

// The six voice values set through the facade, as the synthesis receives
// them: the speaker index is the role unless the celebrity voice is chosen
// (role 99); language 1 or 2 is passed, anything else leaves it to the role
// (0); the folder name, speed and prompt flag go as they are.
TEST_F(ServiceTest, VoiceValuesReachTheSynthesis)
{
    useSharedPlayer();
    struct Row {
        int speaker, celebrity, language, speed, prompts;
        const char *folder;
        int role, languageOut;
    };
    const std::vector<Row> rows = {
        {20, 0, 0, 0, 0, "", 20, 0},     {3, 0, 1, -16384, 1, "", 3, 1},   {3, 0, 2, 16384, 0, "", 3, 2},
        {17, 0, 3, 0, 0, "", 17, 0},     {17, 0, -1, 0, 0, "", 17, 0},     {3, 1, 0, 0, 0, "", 99, 0},
        {20, 7, 2, 0, 1, "", 99, 2},     {3, 0, 0, 0, 0, "MyPack", 3, 0}, {0, 1, 1, 100, 1, "Star", 99, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "speaker " << row.speaker << " celebrity " << row.celebrity
                                          << " language " << row.language << " folder " << row.folder);
        VMBL_TTS::VMBL_TTSChangeRole(row.speaker);
        VMBL_TTS::VMBL_TTSSetDialectType(row.celebrity);
        VMBL_TTS::VMBL_TTSSetLanguageIndex(row.language);
        VMBL_TTS::VMBL_TTSSetSpeed(row.speed);
        VMBL_TTS::VMBL_TTSSetPrompts(row.prompts);
        VMBL_TTS::VMBL_TTSSetResourseFolderName(row.folder);
        EXPECT_EQ(VMBL_TTS::VMBL_TTSGetRole(), row.speaker);  // the index, not the role it becomes

        VMBL_TTS::VMBL_TTSPlayByStr("abc", 2);
        settle();
        const std::vector<VoiceCall> calls = voiceCalls();
        ASSERT_FALSE(calls.empty());
        const VoiceCall &c = calls.back();
        EXPECT_EQ(c.wavePath, serviceFile());
        EXPECT_EQ(c.text, "[z1]abc");
        EXPECT_EQ(c.coding, 1);
        EXPECT_EQ(c.resourceFolder, resourcePath());
        EXPECT_EQ(c.role, row.role);
        EXPECT_EQ(c.speed, row.speed);
        EXPECT_EQ(c.promptTones, row.prompts);
        EXPECT_EQ(c.language, row.languageOut);
        EXPECT_FALSE(c.folderNull);
        EXPECT_EQ(c.folderName, row.folder);
        finish();
    }
}

// Without a resource folder there is no voice: the synthesis is not tried,
// the prompt fails and the next one is taken.
TEST_F(ServiceTest, NoResourceFolderFailsTheSynthesis)
{
    service->setTtsResourcePath("");
    auto log = std::make_shared<std::vector<std::string>>();
    auto delegate = std::make_shared<LogDelegate>(log);
    service->setDelegate(delegate);
    service->TTSPlayByStr("abc", 2);
    settle();
    EXPECT_TRUE(voiceCalls().empty());
    EXPECT_EQ(joined(*log), "transformWillBegin,transformDidFailed");
    EXPECT_FALSE(service->status());

    service->setTtsResourcePath(resourcePath());
    service->TTSPlayByStr("abc", 2);
    settle();
    EXPECT_EQ(voiceCalls().size(), 1u);
}

// ---- through the real driver and the engine's stand-in ---------------------

using wave::countTones;

class DriverServiceTest : public ServiceTest {
protected:
    speech::PlayerSeams realSeams()
    {
        speech::PlayerSeams s = seams();
        s.synthesis = nullptr;
        s.synthesisEx = &TTS_funEx;
        return s;
    }
    void writePack(const std::string &speakerFolder)
    {
        std::string error;
        ASSERT_TRUE(irfpack::writePack(resourcePath() + "/" + speakerFolder + "/Resource.irf",
                                       irfpack::headOnlyPack(), &error))
            << error;
    }
};

// Which speaker folder a prompt speaks from: the role's, the celebrity
// voice's, or the folder name, which must stay one plain name inside the
// resource folder.
TEST_F(DriverServiceTest, FolderNameAndCelebrityVoiceChooseThePack)
{
    service.reset();  // its sink goes to the new player
    service = std::make_shared<MWTTSService>(realSeams(), resourcePath());
    writePack("Catherine");
    writePack("Quendra");
    writePack("x/Catherine");  // reachable only through a path, never by a name
    struct Row {
        int speaker, celebrity;
        const char *folder;
        bool plays;
    };
    const std::vector<Row> rows = {
        {20, 0, "", true},            // Catherine by role
        {3, 0, "", false},            // XiaoYan: no pack
        {3, 0, "Catherine", true},    // the folder name replaces the role's
        {3, 1, "", true},             // celebrity: Quendra
        {20, 0, "x/Catherine", false},
        {20, 0, "..", false},
        {20, 0, "../voices/Catherine", false},
        {20, 0, "NoSuchPack", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.speaker << "/" << row.celebrity << "/" << row.folder);
        const std::size_t before = opened().size();
        service->setSpeakerIndex(row.speaker);
        service->setBeQuendraDialect(row.celebrity);
        service->setTtsFolderName(row.folder);
        service->TTSPlayByStr("abcd", 2);
        settle();
        EXPECT_EQ(opened().size(), before + (row.plays ? 1 : 0));
        if (row.plays) {
            std::vector<uint8_t> bytes;
            platform::WaveInfo info;
            ASSERT_EQ(platform::readWaveFile(serviceFile(), &bytes, &info), platform::WaveError::None);
            EXPECT_EQ(countTones(bytes), 4);
            finish();
        }
        EXPECT_FALSE(service->status());
    }
}

// Both players at once over the real driver: two syntheses side by side,
// each into its own file, each file a valid wave with its own text's tones.
TEST_F(DriverServiceTest, BothPlayersSpeakAtOnceIntoTheirOwnFiles)
{
    std::string error;
    ASSERT_TRUE(irfpack::writeDataSetPacks((dir_ / "navi").string(), &error)) << error;
    service.reset();  // its sink goes to the new player
    service = std::make_shared<MWTTSService>(realSeams(), (dir_ / "navi" / "Dialect").string());
    service->setSpeakerIndex(20);  // Catherine

    auto firstSink = std::make_shared<BenchSink>(loop());
    speech::PlayerSeams first = seams();
    first.sink = firstSink;
    first.synthesis = &TTS_fun;
    first.outcomes = {};
    auto mwtts = std::make_unique<MWTTS>(first);
    mwtts->SetTTSRole(3);  // XiaoYan

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        mwtts->playSoundWithString("前方500米右转", 2);     // 8 characters
        service->TTSPlayByStr("Turn left in 300 metres", 2);  // 23
        settle();
        const std::string mine = (dir_ / "Documents" / "VoiceData.wav").string();
        const auto firstCalls = firstSink->calls();
        EXPECT_EQ(std::count_if(firstCalls.begin(), firstCalls.end(),
                                [&](const auto &c) { return c.kind == Kind::Open && c.path == mine; }),
                  round + 1);
        EXPECT_EQ(opened().back(), serviceFile());
        for (const auto &[path, tones] : {std::pair{mine, 8}, std::pair{serviceFile(), 23}}) {
            std::vector<uint8_t> bytes;
            platform::WaveInfo info;
            ASSERT_EQ(platform::readWaveFile(path, &bytes, &info), platform::WaveError::None) << path;
            EXPECT_EQ(info.sampleRate, 16000u);
            EXPECT_EQ(info.channels, 1u);
            EXPECT_EQ(countTones(bytes), tones) << path;
            EXPECT_EQ(info.dataBytes, static_cast<std::size_t>(tones) *
                                          (fake::speechengine::kToneMs + fake::speechengine::kGapMs) * 32u);
        }
        firstSink->fireFinish(true);
        finish();
        EXPECT_FALSE(mwtts->status());
        EXPECT_FALSE(service->status());
    }
    // A call reaches both players: neither takes a prompt until it ends.
    CallCenter::shared().fire(CallState::Incoming);
    settle();
    mwtts->playSoundWithString("x", 2);
    service->TTSPlayByStr("y", 2);
    settle();
    EXPECT_FALSE(mwtts->status());
    EXPECT_FALSE(service->status());
    CallCenter::shared().fire(CallState::Disconnected);
    settle();
    mwtts->playSoundWithString("x", 2);
    service->TTSPlayByStr("y", 2);
    settle();
    EXPECT_TRUE(mwtts->status());
    EXPECT_TRUE(service->status());
    mwtts.reset();
}

}  // namespace
}  // namespace navi::test
