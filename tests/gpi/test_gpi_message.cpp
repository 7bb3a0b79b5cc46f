// The host side of the platform interface: the message channel, speech and
// sound handed to the prompt player, the device identifier kept in the data
// folder, the MD5 helper, the application path fallback, and the data folder
// itself.
#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "platform/audio/prompt_player.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using navi::platform::RecordingPromptPlayer;
using navi::platform::RunLoop;
using Request = RecordingPromptPlayer::Request;

// Zero-terminated engine text.
std::vector<GCHAR> engineText(const std::u16string &text) {
    // Copies one GCHAR per UTF-16 unit, so unpaired surrogates reach the engine exactly as a test
    // wrote them. Callers often pass .data() of the temporary vector, which lives only until the
    // end of the calling statement.
    std::vector<GCHAR> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// A file that cannot be opened reads as an empty string. Binary mode keeps each byte, so a stray
// newline in a stored identifier would show up in a comparison.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The temporary stream closes at the end of the statement, so the content is on disk before the
// function returns. Parent folders are not created; the folder must exist already.
void writeFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A fresh folder per test; removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "navi-gpi-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own mutable
        // buffer. On failure the path stays empty, and both fixtures stop in SetUp when they see
        // that.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without a filesystem exception, which must not
        // escape a destructor.
        fs::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Things the C callbacks below report to; only the test thread calls them.
struct Received {
    int32_t id;
    int32_t wParam;
    int32_t lParam;
    bool operator==(const Received &) const = default;
};
// The callbacks are plain functions with no context argument, so what they receive has to land in
// globals. SetUp empties these lists before each test.
std::vector<Received> g_receivedA;
std::vector<Received> g_receivedB;
std::vector<std::u16string> g_played;
// Set only by a test that checks the order of calls. It then points at a vector local to that
// test, so it must be null again before the next one.
std::vector<std::string> *g_events = nullptr;

void receiveA(int32_t id, int32_t wParam, int32_t lParam) { g_receivedA.push_back({id, wParam, lParam}); }
void receiveB(int32_t id, int32_t wParam, int32_t lParam) { g_receivedB.push_back({id, wParam, lParam}); }

void recordPlayed(const GCHAR *text) {
    std::u16string units;
    // Reads up to the terminating zero without a null check, so it needs valid text. The units are
    // copied, so the record does not depend on how long the engine keeps its buffer.
    for (const GCHAR *unit = text; *unit != 0; ++unit) {
        units.push_back(static_cast<char16_t>(*unit));
    }
    g_played.push_back(units);
    if (g_events != nullptr) {
        g_events->push_back("callback:" + std::string(units.begin(), units.end()));  // ASCII only
    }
}

class GpiHostTest : public ::testing::Test {
protected:
    TempFolder temp;
    // The fixture shares ownership with the platform, so a test can inspect the recorded requests
    // directly, even after another player has been installed.
    std::shared_ptr<RecordingPromptPlayer> player = std::make_shared<RecordingPromptPlayer>();

    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        // Makes the test thread the main loop's thread. The tests rely on this: calls made from it
        // take effect before they return, while the wave file call from a worker waits for the
        // loop.
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        navi::platform::setDataFolder(temp.path() + "/data");
        navi::platform::setPromptPlayer(player);
        g_receivedA.clear();
        g_receivedB.clear();
        g_played.clear();
        g_events = nullptr;
    }
    void TearDown() override {
        navi::gpi::resetForTests();
        // The test body's locals are gone by now, yet an installed LoggingPlayer still refers to
        // one of them. Nothing may be spoken between the end of the body and this line.
        navi::platform::setPromptPlayer(nullptr);
        navi::platform::setDataFolder("");
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        g_events = nullptr;
    }
};

// ---- Messages -------------------------------------------------------------

TEST_F(GpiHostTest, MessagePostedBeforeACallbackIsSetIsLost) {
    GPI_PostMessage(1, 2, 3);
    GPI_SetMessageCB(receiveA);
    EXPECT_TRUE(g_receivedA.empty());
    GPI_PostMessage(4, 5, 6);
    EXPECT_EQ(g_receivedA, (std::vector<Received>{{4, 5, 6}}));  // delivered before the post returned
}

// There is one callback slot, not a list: message 1 reaches only receiveA, message 2 only
// receiveB, and message 3, posted after the reset, reaches neither.
TEST_F(GpiHostTest, NewMessageCallbackReplacesTheOldAndResetClearsIt) {
    GPI_SetMessageCB(receiveA);
    GPI_PostMessage(1, 0, 0);
    GPI_SetMessageCB(receiveB);
    GPI_PostMessage(2, 0, 0);
    navi::gpi::resetForTests();
    GPI_PostMessage(3, 0, 0);
    EXPECT_EQ(g_receivedA, (std::vector<Received>{{1, 0, 0}}));
    EXPECT_EQ(g_receivedB, (std::vector<Received>{{2, 0, 0}}));
}

// ---- Speech and sound -----------------------------------------------------

TEST_F(GpiHostTest, TextWithNothingToSayIsNotSpoken) {
    int counted = 0;
    navi::gpi::setOverSpeedCounter([&](const std::string &) { ++counted; });
    GPI_SetTTSPlayCallBack(recordPlayed);

    // Checked by the first pass of the loop below: the requests, the counter and g_played
    // accumulate, so anything this call caused would still be there.
    GPI_TTSPlay(nullptr);
    const std::pair<const char *, std::u16string> cases[] = {
        {"empty", u""},
        {"a lone high surrogate", {char16_t(0xD800)}},
        {"lone low surrogates", {char16_t(0xDC00), char16_t(0xDFFF)}},
        {"a pair in the wrong order", {char16_t(0xDC00), char16_t(0xD800)}},
    };
    // Surrogates with no valid pair count as nothing to say only when the text holds nothing else.
    // The conversion test below has one between two letters, and there it is spoken as a
    // replacement character.
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        GPI_TTSPlay(engineText(text).data());
        EXPECT_TRUE(player->requests().empty());
        EXPECT_EQ(counted, 0);
        EXPECT_TRUE(g_played.empty());
    }
}

TEST_F(GpiHostTest, SpokenTextIsConvertedToUtf8) {
    // Worked example: U+1F697 arrives as the units D83D DE97 and must leave as the four bytes F0
    // 9F 9A 97. In the last case the literal is split before B because B is a hex digit and would
    // otherwise be read as part of the \xBD escape.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Turn left", "Turn left"},
        {u"\u524D\u65B9\u53F3\u8F6C", "\xE5\x89\x8D\xE6\x96\xB9\xE5\x8F\xB3\xE8\xBD\xAC"},
        {u"\U0001F697 ahead", "\xF0\x9F\x9A\x97 ahead"},                  // a surrogate pair is one character
        {{u'A', char16_t(0xD800), u'B'}, "A\xEF\xBF\xBD" "B"},            // an unpaired one becomes U+FFFD
    };
    for (const auto &[text, utf8] : cases) {
        SCOPED_TRACE(utf8);
        // Drops the previous case's request, so that the size of 1 checked below belongs to this
        // case alone.
        player->clear();
        GPI_TTSPlay(engineText(text).data());
        std::vector<Request> requests = player->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, Request::Text);
        EXPECT_EQ(requests[0].value, utf8);
        EXPECT_EQ(requests[0].priority, 0);
    }
}

// Writes to the same log as the filter, the counter and recordPlayed, which makes their relative
// order visible. It keeps a reference, so the log must outlive every playText call.
class LoggingPlayer : public navi::platform::PromptPlayer {
public:
    explicit LoggingPlayer(std::vector<std::string> &log) : log_(log) {}
    void playText(const std::string &text, int priority) override {
        log_.push_back("player:" + text + "/" + std::to_string(priority));
    }
    void playFile(const std::string &, int) override {}
    void stop() override {}
    int status() const override { return 0; }

private:
    std::vector<std::string> &log_;
};

TEST_F(GpiHostTest, PromptGoesThroughFilterCounterPlayerAndPlayCallbackInOrder) {
    std::vector<std::string> events;
    g_events = &events;
    navi::platform::setPromptPlayer(std::make_shared<LoggingPlayer>(events));
    navi::gpi::setSpeechTextFilter([&](const std::string &text) {
        events.push_back("filter:" + text);
        std::string out = text;
        // The phrase must be present: if find returned npos, replace would throw
        // std::out_of_range. The result differs from the input, so the log shows which stage saw
        // the text before the filter and which after it.
        out.replace(out.find("undefined road"), std::strlen("undefined road"), "unnamed road");
        return out;
    });
    navi::gpi::setOverSpeedCounter([&](const std::string &text) { events.push_back("counter:" + text); });
    GPI_SetTTSPlayCallBack(recordPlayed);

    GPI_TTSPlay(engineText(u"Turn right onto undefined road").data());
    EXPECT_EQ(events, (std::vector<std::string>{
                          "filter:Turn right onto undefined road",
                          "counter:Turn right onto unnamed road",
                          "player:Turn right onto unnamed road/0",
                          "callback:Turn right onto undefined road",  // the engine's own text
                      }));
}

TEST_F(GpiHostTest, FilterThatEmptiesThePromptSilencesIt) {
    int counted = 0;
    // The engine's text is not empty here, so the prompt can only be dropped after the filter has
    // run. The counter, the player and the play callback must all be skipped then.
    navi::gpi::setSpeechTextFilter([](const std::string &) { return std::string(); });
    navi::gpi::setOverSpeedCounter([&](const std::string &) { ++counted; });
    GPI_SetTTSPlayCallBack(recordPlayed);
    GPI_TTSPlay(engineText(u"Keep left").data());
    EXPECT_TRUE(player->requests().empty());
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(g_played.empty());
}

TEST_F(GpiHostTest, WaveFileFromAWorkerIsQueuedWhenTheMainLoopRuns) {
    std::vector<GCHAR> fromWorker = engineText(u"/sounds/camera.wav");
    // Joining first means the worker's call has finished, so the empty list checked next shows
    // that the request was deferred and not merely late.
    std::thread([&] { GPI_PlayWaveFile(fromWorker.data()); }).join();
    EXPECT_TRUE(player->requests().empty());
    RunLoop::main().runUntilIdle();
    std::vector<Request> requests = player->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, Request::File);
    EXPECT_EQ(requests[0].value, "/sounds/camera.wav");
    EXPECT_EQ(requests[0].priority, 0);

    // On the main loop thread it is queued at once.
    GPI_PlayWaveFile(engineText(u"/sounds/ding.wav").data());
    // The size of 2 and the pending count of 0 below together show that a null path is neither
    // played nor left waiting on the loop.
    GPI_PlayWaveFile(nullptr);
    requests = player->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].value, "/sounds/ding.wav");
    EXPECT_EQ(RunLoop::main().pendingTaskCount(), 0u);
}

TEST_F(GpiHostTest, StopAndSpeakingStateGoToThePlayer) {
    GPI_TTSStopSpeak();
    ASSERT_EQ(player->requests().size(), 1u);
    EXPECT_EQ(player->requests()[0].kind, Request::Stop);
    // The player's status is reduced to 0 or 1: a status of 7 must still be reported as 1. Ending
    // with 0 shows that the answer follows the player and does not stick.
    for (int status : {1, 7, 0}) {
        player->setStatus(status);
        EXPECT_EQ(GPI_TTSIsSpeaking(), status != 0 ? 1 : 0) << status;
    }
}

// ---- Device identifier ----------------------------------------------------

constexpr char kGuard = 'x';

bool isLowerHex32(const std::string &text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Calls GPI_GetDeviceID with a buffer larger than it needs and checks the
// bytes around the 33 it may write.
std::string deviceId() {
    // The identifier takes bytes 0 to 31 and its terminator byte 32, which leaves bytes 33 to 39
    // as guards that must keep their fill value.
    char out[40];
    std::memset(out, kGuard, sizeof out);
    GPI_GetDeviceID(out);
    EXPECT_EQ(out[32], '\0');
    for (std::size_t i = 33; i < sizeof out; ++i) {
        EXPECT_EQ(out[i], kGuard) << "byte " << i;
    }
    return std::string(out, std::strlen(out));
}

// dataFolder() returns a path ending in a slash, so the name is simply appended. The call also
// creates the folder, which lets writeFile put a file there before any identifier has been
// requested.
std::string deviceIdFile() { return navi::platform::dataFolder() + "device-id"; }

TEST_F(GpiHostTest, DeviceIdIsMadeOnceStoredAndStable) {
    // Under this mask a file created with mode 0644 would end up as 0600, so the mode checked
    // below cannot come from the creation mode alone. The mask applies to the whole process and is
    // restored right after the call.
    const mode_t oldMask = umask(077);  // the file is 0644 even under a strict umask
    const std::string id = deviceId();
    umask(oldMask);

    EXPECT_TRUE(isLowerHex32(id)) << id;
    EXPECT_EQ(deviceId(), id);
    EXPECT_EQ(readFile(deviceIdFile()), id);
    struct stat info {};
    ASSERT_EQ(stat(deviceIdFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(GpiHostTest, StoredIdIsReadBack) {
    writeFile(deviceIdFile(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(deviceId(), "0123456789abcdef0123456789abcdef");
}

TEST_F(GpiHostTest, InvalidStoredIdIsReplaced) {
    // The last two cases are both 33 bytes long: a stored identifier is not cut to 32 characters,
    // nor is a newline trimmed from it.
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"too short", "0123456789abcdef"},
        {"upper case", "0123456789ABCDEF0123456789ABCDEF"},
        {"not hexadecimal", "0123456789abcdefg123456789abcdef"},
        {"one digit too many", "0123456789abcdef0123456789abcdef0"},
        {"trailing newline", "0123456789abcdef0123456789abcdef\n"},
    };
    for (const auto &[what, content] : cases) {
        SCOPED_TRACE(what);
        // Overwrites the valid identifier left by the previous case. The file must therefore be
        // checked again on each call; an identifier merely remembered from the last case would
        // leave the bad content in place.
        writeFile(deviceIdFile(), content);
        const std::string id = deviceId();
        EXPECT_TRUE(isLowerHex32(id)) << id;
        EXPECT_EQ(readFile(deviceIdFile()), id);
        EXPECT_EQ(deviceId(), id);
    }
}

TEST_F(GpiHostTest, EachInstallationHasItsOwnId) {
    navi::platform::setDataFolder(temp.path() + "/first");
    const std::string first = deviceId();
    navi::platform::setDataFolder(temp.path() + "/second");
    const std::string second = deviceId();
    EXPECT_NE(first, second);
    // Going back to the first folder must bring back the first identifier, so it belongs to the
    // folder and not to the process.
    navi::platform::setDataFolder(temp.path() + "/first");
    EXPECT_EQ(deviceId(), first);
}

TEST_F(GpiHostTest, UnwritableDataFolderFallsBackToAPerProcessId) {
    // A regular file in the middle of a path makes folder creation fail for every user, root
    // included, which removing write permission would not do.
    writeFile(temp.path() + "/plain-file", "");
    navi::platform::setDataFolder(temp.path() + "/plain-file/data");  // cannot be created
    const std::string id = deviceId();
    EXPECT_TRUE(isLowerHex32(id)) << id;
    // With no file to read back, equal answers mean that the fallback is kept in memory and not
    // made anew for each call.
    EXPECT_EQ(deviceId(), id);
    GPI_GetDeviceID(nullptr);  // ignored
}

TEST(GpiMD5Test, HexDigestsOfTheReferenceSuite) {
    // The 80-digit case is longer than MD5's 64-byte block, so it takes more than one round of
    // block processing. The last case gives its length explicitly, since a string built from the
    // bare literal would stop at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},  // bytes, not a C string
    };
    for (const auto &[text, digest] : cases) {
        EXPECT_EQ(navi::gpi::stringFromMD5(text), digest) << text;
    }
}

// ---- Application path -----------------------------------------------------

TEST_F(GpiHostTest, AppPathFallbackIsAnEmptyPathOfItsOwn) {
    GCHAR buffer[GMAX_PATH];
    // A known fill in every unit lets the last check detect a write anywhere in the buffer.
    std::fill(std::begin(buffer), std::end(buffer), GCHAR{'A'});
    GCHAR *path = GPI_GetAppPath(buffer, GMAX_PATH);
    ASSERT_NE(path, nullptr);
    // The caller's buffer is not used for the result, so callers have to read the returned pointer
    // and not what they passed in.
    EXPECT_NE(path, buffer);
    EXPECT_EQ(path[0], 0);
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](GCHAR unit) { return unit == 'A'; }));
}

// ---- Data folder ----------------------------------------------------------

class DataFolderTest : public ::testing::Test {
protected:
    static constexpr const char *kVariables[] = {"NAVI_DATA_HOME", "XDG_DATA_HOME", "HOME"};
    TempFolder temp;
    // Holds one entry per name in kVariables, in the same order. nullopt means the variable was
    // not set, which is different from set but empty.
    std::vector<std::optional<std::string>> saved;
    mode_t savedMask = 0;

    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        for (const char *name : kVariables) {
            const char *value = std::getenv(name);
            // The value is copied because the pointer from getenv may stop being valid once the
            // tests change the environment.
            saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        // A fixed mask keeps the 0755 check below independent of the shell that started the tests.
        // umask returns the previous value, which TearDown puts back.
        savedMask = umask(022);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            setVariable(kVariables[i], saved[i]);
        }
        umask(savedMask);
        navi::platform::setDataFolder("");
    }
    static void setVariable(const char *name, const std::optional<std::string> &value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
};

TEST_F(DataFolderTest, ChoiceOrderAndCreation) {
    struct Case {
        const char *what;
        const char *host;  // each relative to the temp folder; null: not set
        const char *naviHome;
        const char *xdgHome;
        const char *home;
        const char *expected;
    };
    // The first row sets all four sources and the later ones drop the winner before them, so each
    // row shows which source comes next. The row with a trailing slash expects host2/ and not
    // host2//.
    const Case cases[] = {
        {"the host's choice first", "host", "navi", "xdg", "home", "host/"},
        {"a trailing slash is kept single", "host2/", nullptr, nullptr, "home", "host2/"},
        {"then $NAVI_DATA_HOME", nullptr, "navi", "xdg", "home", "navi/"},
        {"then $XDG_DATA_HOME/navi", nullptr, nullptr, "xdg", "home", "xdg/navi/"},
        {"then $HOME/.local/share/navi", nullptr, nullptr, nullptr, "home", "home/.local/share/navi/"},
    };
    const std::string root = temp.path() + "/";
    // Null stays nullopt, so setVariable removes the variable. Joining it to the root instead
    // would leave it set and hide the sources that come after it.
    auto under = [&](const char *relative) {
        return relative != nullptr ? std::optional<std::string>(root + relative) : std::nullopt;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string stands for no choice by the host and hands the decision to the
        // environment variables.
        navi::platform::setDataFolder(c.host != nullptr ? root + c.host : std::string());
        setVariable("NAVI_DATA_HOME", under(c.naviHome));
        setVariable("XDG_DATA_HOME", under(c.xdgHome));
        setVariable("HOME", under(c.home));

        // The folder is asked for again after each change, so the choice must not be kept from the
        // row before. The call also has to create missing parents: the last row needs home,
        // .local, share and navi, none of which exist yet.
        const std::string folder = navi::platform::dataFolder();
        EXPECT_EQ(folder, root + c.expected);
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask leaves only the permission bits, since st_mode also carries the file type.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
    }
}

TEST_F(DataFolderTest, RelativeXdgDataHomeIsIgnored) {
    // This variable ranks above XDG_DATA_HOME, so a value inherited from the environment would
    // decide the result before the relative path was even considered.
    unsetenv("NAVI_DATA_HOME");
    // The XDG convention requires absolute paths. Using this one would make the data folder depend
    // on the current directory, so the choice falls through to HOME.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    setenv("HOME", temp.path().c_str(), 1);
    EXPECT_EQ(navi::platform::dataFolder(), temp.path() + "/.local/share/navi/");
}

}  // namespace
