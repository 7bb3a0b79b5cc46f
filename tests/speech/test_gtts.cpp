// Business-layer speech: the set-up's reads and platform calls in their order
// (spies of the middle layer's reads and of the platform's speech hooks, put
// in by the linker), the end, the text road with its mute check, and the
// plain text every outside text takes before it is spoken.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/gparam.h"
#include "speech/tts_services.h"
#include "vmbl_forward_targets.h"

namespace {

// What the spies answer. A parameter missing from params cannot be read
// (the read fails and leaves the value alone); one in leftUnset is read
// without a value being written.
struct Script {
    bool resPathReadable = true;
    std::map<int32_t, int32_t> params;
    std::vector<int32_t> leftUnset;
};

Script g_script;
std::vector<std::string> g_calls;
std::vector<const GCHAR *> g_played;

const GCHAR *const kResPath = GSTR(u"/res/");
const GCHAR *const kTtsPath = GSTR(u"/res/tts/");

}  // namespace

extern "C" {

int32_t __wrap_VMMID_GetResPath(const GCHAR **path)
{
    g_calls.push_back("GetResPath");
    if (!g_script.resPathReadable) return 1;
    *path = kResPath;
    return 0;
}

int32_t __wrap_VMMID_GetTTSPath(const GCHAR **path)
{
    g_calls.push_back("GetTTSPath");
    *path = kTtsPath;
    return 0;
}

int32_t __wrap_VMMID_GetParam(int32_t id, void *value)
{
    g_calls.push_back("GetParam(" + std::to_string(id) + ")");
    for (int32_t unset : g_script.leftUnset) {
        if (unset == id) return 0;
    }
    const auto it = g_script.params.find(id);
    if (it == g_script.params.end()) return 1;
    *static_cast<int32_t *>(value) = it->second;
    return 0;
}

int32_t __wrap_GPI_TTSInitialize(void)
{
    g_calls.push_back("TTSInitialize");
    return 0;
}

int32_t __wrap_GPI_TTSSwitchRole(void)
{
    g_calls.push_back("TTSSwitchRole");
    return 1;
}

void __wrap_GPI_TTSSetParam(int32_t id, const void *value)
{
    g_calls.push_back("TTSSetParam(" + std::to_string(id) + "," +
                      (value ? std::to_string(*static_cast<const int32_t *>(value)) : "null") + ")");
}

void __wrap_GPI_TTSDeInitialize(void) { g_calls.push_back("TTSDeInitialize"); }

void __wrap_GPI_TTSPlay(const GCHAR *text)
{
    g_calls.push_back("TTSPlay");
    g_played.push_back(text);
}

}  // extern "C"

namespace {

const std::string kRole = "GetParam(" + std::to_string(G_TTS_ROLE) + ")";
const std::string kMute = "GetParam(" + std::to_string(G_SOUND_MUTE) + ")";
const std::string kVolumeOn = "GetParam(" + std::to_string(G_SOUND_VOLUME_ON) + ")";
const std::string kVolume = "GetParam(" + std::to_string(G_SOUND_VOLUME) + ")";

std::string setVolume(int32_t v) { return "TTSSetParam(1284," + std::to_string(v) + ")"; }

// The calls of a set-up that gets as far as the mute check.
std::vector<std::string> upToMute(bool roleReadable)
{
    std::vector<std::string> calls = {"GetResPath", "GetTTSPath", "TTSInitialize", kRole};
    if (roleReadable) calls.push_back("TTSSwitchRole");
    calls.push_back(kMute);
    return calls;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Gtts : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        g_script.params = {{G_TTS_ROLE, 3}, {G_SOUND_MUTE, 0}, {G_SOUND_VOLUME_ON, 1}, {G_SOUND_VOLUME, 5}};
        g_calls.clear();
        g_played.clear();
    }
};

TEST_F(Gtts, CreateWithoutResourcePathReturns3AndCallsNothingElse)
{
    g_script.resPathReadable = false;
    EXPECT_EQ(GTTS_Create(), 3);
    EXPECT_EQ(g_calls, std::vector<std::string>{"GetResPath"});

    g_calls.clear();
    EXPECT_EQ(GTTS_Startup(), 3);
    EXPECT_EQ(g_calls, std::vector<std::string>{"GetResPath"});
}

// The platform's volume for each level, worked out by hand: level x 6553 - 32768.
TEST_F(Gtts, CreateSetsTheVolumeOfTheLevelAfterInitialiseAndRole)
{
    struct Case {
        int32_t level;
        int32_t volume;
    };
    const Case cases[] = {{0, -32768}, {1, -26215}, {5, -3}, {10, 32762}};
    for (const Case &c : cases) {
        g_calls.clear();
        g_script.params[G_SOUND_VOLUME] = c.level;
        EXPECT_EQ(GTTS_Create(), 0);
        EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(c.volume)})) << "level " << c.level;
    }
}

TEST_F(Gtts, StartupIsCreate)
{
    g_script.params[G_SOUND_VOLUME] = 10;
    EXPECT_EQ(GTTS_Startup(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(32762)}));
}

// A level outside 0..10 (a stored value the store's range check never saw)
// counts as the nearest end, never an overflowed volume.
TEST_F(Gtts, CreateVolumeOfAnOutOfRangeLevelIsTheNearestEnd)
{
    struct Case {
        int32_t level;
        int32_t volume;
    };
    const Case cases[] = {{11, 32762}, {INT32_MAX, 32762}, {-1, -32768}, {INT32_MIN, -32768}};
    for (const Case &c : cases) {
        g_calls.clear();
        g_script.params[G_SOUND_VOLUME] = c.level;
        EXPECT_EQ(GTTS_Create(), 0);
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back(), setVolume(c.volume)) << "level " << c.level;
    }
}

TEST_F(Gtts, CreateUnreadableLevelGivesTheLowestVolume)
{
    g_script.params.erase(G_SOUND_VOLUME);
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(-32768)}));
}

// Muted or unknown: the set-up ends at the mute check, before any volume.
TEST_F(Gtts, CreateMutedOrUnreadableMuteStopsBeforeTheVolume)
{
    g_script.params[G_SOUND_MUTE] = 1;
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, upToMute(true));

    g_calls.clear();
    g_script.params.erase(G_SOUND_MUTE);
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, upToMute(true));

    // A mute read that writes nothing leaves speech muted.
    g_calls.clear();
    g_script.leftUnset = {G_SOUND_MUTE};
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, upToMute(true));
}

// The volume switch: 1 gives the level's volume, anything else 0; a read that
// leaves it unset (failed or not written) counts as 1.
TEST_F(Gtts, CreateVolumeSwitch)
{
    g_script.params[G_SOUND_VOLUME_ON] = 0;
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, setVolume(0)}));

    g_calls.clear();
    g_script.params[G_SOUND_VOLUME_ON] = 2;
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, setVolume(0)}));

    g_calls.clear();
    g_script.params[G_SOUND_VOLUME_ON] = 0;
    g_script.leftUnset = {G_SOUND_VOLUME_ON};
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(-3)}));

    g_calls.clear();
    g_script.leftUnset.clear();
    g_script.params.erase(G_SOUND_VOLUME_ON);
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(-3)}));
}

TEST_F(Gtts, CreateSwitchesRoleOnlyWhenTheRoleCanBeRead)
{
    g_script.params.erase(G_TTS_ROLE);
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(false), {kVolumeOn, kVolume, setVolume(-3)}));

    // Role 0 is a value like any other: read, so switched.
    g_calls.clear();
    g_script.params[G_TTS_ROLE] = 0;
    EXPECT_EQ(GTTS_Create(), 0);
    EXPECT_EQ(g_calls, plus(upToMute(true), {kVolumeOn, kVolume, setVolume(-3)}));
}

TEST_F(Gtts, UnInitAndDestroyEndThePlatformSpeech)
{
    EXPECT_EQ(GTTS_UnInit(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"TTSDeInitialize"});
    g_calls.clear();
    EXPECT_EQ(GTTS_Destroy(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"TTSDeInitialize"});
}

TEST_F(Gtts, PlayTextSpeaksOnlyWhenMuteReadsZero)
{
    GCHAR text[] = {u'G', u'o', 0};

    EXPECT_EQ(GTTS_PlayText(nullptr), 1);
    EXPECT_TRUE(g_calls.empty());

    EXPECT_EQ(GTTS_PlayText(text), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{kMute, "TTSPlay"}));
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0], text);

    struct Case {
        const char *name;
        bool readable;
        bool unset;
        int32_t mute;
    };
    const Case muted[] = {{"mute 1", true, false, 1}, {"unreadable", false, false, 0}, {"left unset", true, true, 0}};
    for (const Case &c : muted) {
        g_calls.clear();
        g_played.clear();
        g_script.leftUnset.clear();
        g_script.params.erase(G_SOUND_MUTE);
        if (c.readable) g_script.params[G_SOUND_MUTE] = c.mute;
        if (c.unset) g_script.leftUnset = {G_SOUND_MUTE};
        EXPECT_EQ(GTTS_PlayText(text), 0) << c.name;
        EXPECT_EQ(g_calls, std::vector<std::string>{kMute}) << c.name;
        EXPECT_TRUE(g_played.empty()) << c.name;
    }
}

// ---- Plain text ---------------------------------------------------------------

std::u16string plain(const std::u16string &in, int32_t units, int32_t *length = nullptr)
{
    // Exactly units long, so that a write past the end is caught by the address sanitizer.
    std::vector<GCHAR> src(in.begin(), in.end());
    src.push_back(0);
    std::vector<GCHAR> out(static_cast<size_t>(units), 0xAAAA);
    const int32_t n = GTTS_PlainText(src.data(), out.data(), units);
    if (length) *length = n;
    std::u16string s;
    for (int32_t k = 0; k < units && out[static_cast<size_t>(k)] != 0; ++k) s.push_back(out[static_cast<size_t>(k)]);
    return s;
}

TEST(GttsPlainText, DropsBracketsKeepsTheRest)
{
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {u"［v0］［p99999］", u"v0p99999"},
        {u"[z1]Ring Road", u"z1Ring Road"},
        {u"长安街［c3］东", u"长安街c3东"},
        {u"A[b]c]d[", u"Abcd"},  // unpaired brackets go too
        {u"［］[]", u""},
        {u"【京】(G4)｛x｝", u"【京】(G4)｛x｝"},  // other brackets stay
        {u"no markup", u"no markup"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        int32_t n = -1;
        EXPECT_EQ(plain(c.in, 64, &n), c.out);
        EXPECT_EQ(n, static_cast<int32_t>(c.out.size()));
    }
}

// The copy is cut to units - 1 units, and never between the halves of a
// surrogate pair (U+1F600 is D83D DE00).
TEST(GttsPlainText, CutsAtACharacterBoundary)
{
    struct Case {
        std::u16string in;
        int32_t units;
        std::u16string out;
    };
    const Case cases[] = {
        {u"abcdef", 4, u"abc"},
        {u"[a]bcdef", 4, u"abc"},  // dropped brackets take no room
        {u"ab\U0001F600c", 4, u"ab"},  // the pair does not fit: cut before it
        {u"ab\U0001F600c", 5, u"ab\U0001F600"},
        {u"ab\U0001F600", 5, u"ab\U0001F600"},
        {u"ab\xD83D]\xDE00x", 4, u"ab"},  // a bracket between the halves does not split them
        {u"\U0001F600", 2, u""},
        {u"abc", 1, u""},
    };
    for (const Case &c : cases) {
        int32_t n = -1;
        EXPECT_EQ(plain(c.in, c.units, &n), c.out) << "units " << c.units;
        EXPECT_EQ(n, static_cast<int32_t>(c.out.size())) << "units " << c.units;
    }
}

TEST(GttsPlainText, NullOrNoRoom)
{
    GCHAR out[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GTTS_PlainText(nullptr, out, 4), 0);
    EXPECT_EQ(out[0], 0);

    const GCHAR in[] = {u'a', 0};
    GCHAR keep[2] = {u'x', u'x'};
    EXPECT_EQ(GTTS_PlainText(in, keep, 0), 0);
    EXPECT_EQ(keep[0], u'x');  // no room: nothing written
    EXPECT_EQ(GTTS_PlainText(in, keep, -1), 0);
    EXPECT_EQ(keep[0], u'x');
    EXPECT_EQ(GTTS_PlainText(in, nullptr, 4), 0);
}

}  // namespace
