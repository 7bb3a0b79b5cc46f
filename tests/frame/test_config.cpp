// The configuration files: loading Gconfig.dat, Gconfig.ini and
// GconfigUser.dat into the working block, the path rules, refusing hostile
// files, the car-position check and saving the user file and the
// emergency set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/frame/config/gparam.h"
#include "Engine/map/scene_services.h"
#include "tests/frame/config_fixture.h"

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Each test edits the block set in set_, puts files under root_, starts the configuration and
// reads the result back from the working block or through the CFG_ calls. load() serves tests
// whose edits to set_ still have to reach the disk; start() serves those that have already placed
// the files themselves. The loaded configuration and the fakes are shared by the whole process, so
// a test that runs several cases cleans up or restarts between them. Saving is checked the other
// way round: change a value or a fake, save or clean up, then look at the block, the file or the
// host callbacks.
class ConfigLoadTest : public ConfigFixture {};

// Factory file, then the ini file, then the user file: each later one wins
// for the fields it names; the delivered working block (not the factory
// block) is the base.
TEST_F(ConfigLoadTest, WorkingBlockComesFromFileThenIniThenUserFile)
{
    // The two blocks differ on purpose: a loader that started from the factory block would give
    // 10000 here instead of 12345.
    set_.factory.setI32(at::kTpegRadius1, 10000);
    set_.working.setI32(at::kTpegRadius1, 12345);       // only in the delivered working block
    set_.working.setI32(at::kVolume, 5);
    // Volume passes through all three layers, 5 in the block, 8 in the ini file and 3 in the user
    // file, and ends as 3. TrafficPeriod ends as 9, because the 44 in the user block is never
    // taken over.
    writeIni({{"Volume", "8"}, {"Language", "1"}, {"TrafficPeriod", "9"}});
    cw::Block user = set_.working;
    user.setI32(at::kVolume, 3);
    user.setI32(at::kLanguage, 2);
    user.setI32(at::kTrafficPeriod, 44);                // not a user field: not taken from the file
    writeUser(user);

    ASSERT_TRUE(load());
    EXPECT_EQ(work32(at::kTpegRadius1), 12345);
    EXPECT_EQ(work32(at::kTrafficPeriod), 9);
    EXPECT_EQ(work32(at::kVolume), 3);
    EXPECT_EQ(work32(at::kLanguage), 2);
    // Starts at -1 so that a call which returns 0 without writing a value fails the next check.
    int32_t language = -1;
    EXPECT_EQ(CFG_GetParam(G_SYS_LANGUAGE, &language), 0);
    EXPECT_EQ(language, 2);
}

TEST_F(ConfigLoadTest, RelativePathRules)
{
    // The path is rewritten in place, so expected is what the buffer holds afterwards. A result of
    // 0 also covers paths that needed no change; 1 means the joined path did not fit.
    struct Case {
        const char *root;
        const char *path;
        int32_t result;
        const char *expected;
    };
    // The root has 252 characters. Joined with the 11 of "abcdefghij/" it makes 263, which with
    // the terminator is more than the 260 of the buffer below, so the call returns 1.
    const std::string longRoot = "/" + std::string(250, 'r') + "/";
    const Case cases[] = {
        {"/r/", "../maps/", 0, "/maps/"},
        {"/r/", "./maps/", 0, "/r/maps/"},
        {"/r/", "/abs/", 0, "/abs/"},
        {"/r/", "maps/", 0, "maps/"},                    // not relative in the engine's sense
        {"/a/b/c/", "../../x/", 0, "/a/x/"},
        {"/a/b/c/", "..", 0, "/a/b/"},
        {"/r/", "./", 0, "/r/"},
        {"/r/", ".", 0, "/r/"},
        {"/r/", "../../../maps/", 0, "maps/"},           // the root runs out
        {"C:\\nav\\", "../maps/", 0, "C:\\maps/"},       // either separator
        {longRoot.c_str(), "./abcdefghij/", 1, "./abcdefghij/"},  // would not fit: left as it was
    };
    // Each leading ".." takes one folder off the root: "/a/b/c/" with "../../x/" loses c and b and
    // gives "/a/x/". With "/r/" and three of them nothing of the root is left, not even its first
    // separator, so the result is the bare "maps/".
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.path);
        // A fresh buffer for each case, since the call overwrites its input; 260 is also the limit
        // that the long root case runs into.
        char path[260] = {};
        std::strcpy(path, c.path);
        EXPECT_EQ(CFG_HandleRelativePath(c.root, path), c.result);
        EXPECT_STREQ(path, c.expected);
    }
}

TEST_F(ConfigLoadTest, PathsOfTheBlocksAreDefaultedAndMadeAbsolute)
{
    // "../" in a working path climbs from root_ to this folder, so the expected favourites path
    // hangs below it and not below root_.
    const std::string parent = std::filesystem::path(top_).string() + "/";
    // Only the factory block gets this path. The expected root_ + "fpoi/" therefore shows two
    // steps in order: the empty working path is filled first, then the filled-in text is made
    // absolute like the others.
    set_.factory.setText(cw::off::kPoiPath, "./fpoi/");       // factory path, relative
    set_.working.setText(cw::off::kMapPath, "./maps/");
    set_.working.setText(cw::off::kFavPath, "../fav/");
    set_.working.setText(cw::off::kResPath, "/abs/res/");
    set_.working.setText(cw::off::kNetPath, "./net/");       // network and speech stand as given
    set_.working.setText(cw::off::kTtsPath, "tts/");
    set_.working.setText(cw::off::kExtraPath1, "./extra/");
    ASSERT_TRUE(load());

    EXPECT_EQ(text(CFG_GetMapPath()), root_ + "maps/");
    EXPECT_EQ(text(CFG_GetPoiPath()), root_ + "fpoi/");       // empty working path takes the factory's
    EXPECT_EQ(text(CFG_GetFavPath()), parent + "fav/");
    EXPECT_EQ(text(CFG_GetResPath()), "/abs/res/");
    EXPECT_EQ(text(CFG_GetNetPath()), "./net/");
    EXPECT_EQ(text(CFG_GetTTSPath()), "tts/");
    EXPECT_EQ(text(CFG_GetChnFontPath()), root_ + "PathorRes/simhei.ttf");
    EXPECT_EQ(text(CFG_GetEngFontPath()), root_ + "PathorRes/arial.ttf");
    EXPECT_EQ(workText(cw::off::kLogoPath), root_ + "PathorRes/logo.png");
    EXPECT_EQ(workText(cw::off::kUserCfgPath), root_ + "Config/");
    EXPECT_EQ(workText(cw::off::kExtraPath1), root_ + "extra/");
    // The same network path read through the parameter interface, which writes the text into a
    // caller's buffer of GMAX_PATH units.
    GCHAR net[GMAX_PATH] = {};
    ASSERT_EQ(CFG_GetParam(G_PATH_NET, net), 0);
    EXPECT_EQ(text(net), "./net/");
}

TEST_F(ConfigLoadTest, RootWithoutSeparatorGetsOne)
{
    // The files have to be written while root_ still ends in a separator, because file names are
    // appended to it directly. Only then is the separator dropped for the start itself.
    writeSet();
    root_.pop_back();  // "/tmp/.../app"
    ASSERT_TRUE(start());
    EXPECT_EQ(text(CFG_GetMapPath()), root_ + "/data/");
}

TEST_F(ConfigLoadTest, SecondStartupDoesNotReloadAndNullRootIsRefused)
{
    ASSERT_TRUE(load());
    // The new value reaches the disk but not the running configuration: the second start returns 0
    // and the period stays 5.
    set_.working.setI32(at::kTrafficPeriod, 33);
    writeSet();
    EXPECT_EQ(CFG_Startup(rootUnits()), 0);
    EXPECT_EQ(work32(at::kTrafficPeriod), 5);
    EXPECT_EQ(CFG_Startup(nullptr), 1);

    // After a clean-up the next start reads the files again.
    CFG_Cleanup();
    // start() is enough, as the file with 33 is already there. The period is not a user field, so
    // the user file saved by the clean-up cannot hide the new value.
    ASSERT_TRUE(start());
    EXPECT_EQ(work32(at::kTrafficPeriod), 33);
}

// ---- Hostile Gconfig.dat ----------------------------------------------------------------

struct HostileCase {
    const char *name;
    // What CFG_LoadConfig returns for the file: one code for tables or lengths that do not fit,
    // another for a block whose size word is wrong.
    int32_t code;
    bool factoryValues;  // the working block falls back to the factory block (else zeros)
    // Takes the set by reference because several cases damage it before encoding; the bytes it
    // returns become Gconfig.dat.
    std::function<cw::Bytes(cw::ConfigSet &)> make;
};

TEST_F(ConfigLoadTest, HostileFactoryFilesAreRefusedWithoutReadingPastThem)
{
    const auto encode = [](cw::ConfigSet &s) { return cw::encodeConfig(s); };
    // The length of the file's head: 8 bytes of counts, then the descriptors of the three tables.
    // Cutting at tables - 7 leaves the last descriptor incomplete while the counts still promise
    // it.
    const size_t tables = [&] {
        const cw::ConfigSet d = cw::defaultConfig();
        return 8 + (d.keys.size() + d.user.size() + d.emergency.size()) * cw::kDescriptorSize;
    }();
    const std::vector<HostileCase> cases = {
        {"empty file", GCFG_ERR_BADTABLE, false, [](cw::ConfigSet &) { return cw::Bytes{}; }},
        {"counts only", GCFG_ERR_BADTABLE, false, [&](cw::ConfigSet &s) { return cw::truncated(encode(s), 8); }},
        {"cut inside the tables", GCFG_ERR_BADTABLE, false,
         [&](cw::ConfigSet &s) { return cw::truncated(encode(s), tables - 7); }},
        {"cut inside the working block", GCFG_ERR_BADTABLE, false,
         [&](cw::ConfigSet &s) { return cw::truncated(encode(s), encode(s).size() - 1); }},
        {"key count larger than the file", GCFG_ERR_BADTABLE, false,
         [&](cw::ConfigSet &s) { return cw::withCounts(encode(s), 0xFFFFFFFFu, 0, 0); }},
        {"user count larger than the file", GCFG_ERR_BADTABLE, false,
         [&](cw::ConfigSet &s) {
             // The key and emergency counts stay right, so only the user table reaches past the
             // end of the file.
             return cw::withCounts(encode(s), (uint32_t)s.keys.size(), 0xFFFF, (uint16_t)s.emergency.size());
         }},
        {"factory block size word wrong", GCFG_ERR_BADBLOCK, true,
         [&](cw::ConfigSet &s) { s.factory.setI32(0, 11000); return encode(s); }},
        {"key descriptor past the block", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.keys[0].offset = 11062; s.keys[0].size = 4; return encode(s); }},
        {"offset and size wrap 32 bits", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.user[0].offset = 0xFFFFFFF0u; s.user[0].size = 0x20; return encode(s); }},
        {"emergency descriptor past the block", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.emergency[0].offset = 11000; s.emergency[0].size = 100; return encode(s); }},
        {"descriptor of size 0", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.user[0].size = 0; return encode(s); }},
        {"ini type above 5", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.keys[0].type = 6; return encode(s); }},
        {"key field larger than one ini value", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) { s.keys[0].size = 300; return encode(s); }},
        {"user fields larger than the user file", GCFG_ERR_BADTABLE, true,
         [&](cw::ConfigSet &s) {
             // Each descriptor alone lies inside the block, ending at 6004 and 5061. Only their
             // sum of 11057 bytes is too much for the user file, so sizes have to be added up and
             // not just checked one by one.
             s.user = {{4, 6000, "", 0}, {4, 5057, "", 0}};
             return encode(s);
         }},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with nothing loaded and with the default set, because make() may have
        // damaged set_ in the case before.
        CFG_Cleanup();
        fake::reset();
        set_ = cw::defaultConfig();
        // Three different volumes, 6 in the factory block, 9 in the working block and 2 in the ini
        // file, so the value found afterwards tells where it came from. They are set before make()
        // runs, so the encoded bytes carry them.
        set_.factory.setI32(at::kVolume, 6);
        set_.working.setI32(at::kVolume, 9);
        writeSet();
        // Replaces the good Gconfig.dat that writeSet() has just written.
        writeFile("PathorRes/Gconfig.dat", c.make(set_));
        writeIni({{"Volume", "2"}});

        EXPECT_FALSE(start());
        // start() only says that it failed; loading once more gives the reason. It also shows that
        // a refused file is refused the same way again, and the checks below see the state after
        // this second attempt.
        EXPECT_EQ(CFG_LoadConfig(rootUnits()), c.code);
        EXPECT_EQ(work32(at::kVolume), c.factoryValues ? 6 : 0) << "neither the ini nor the working block applies";
        // The paths stay empty even in the cases that fall back to the factory values, so a failed
        // load never hands out a usable folder.
        EXPECT_EQ(CFG_GetMapPath()[0], 0);
        EXPECT_EQ(CFG_GetResPath()[0], 0);
    }
}

TEST_F(ConfigLoadTest, MissingFactoryFileLeavesZerosAndEmptyPaths)
{
    // The set is not written, so the ini file stands alone. Its volume must not show up in the
    // block that is checked below.
    writeIni({{"Volume", "2"}});
    EXPECT_FALSE(start());
    EXPECT_EQ(CFG_LoadConfig(rootUnits()), GCFG_ERR_NOFILE);
    // Walks the whole block in steps of 4 bytes and stops at the first word that is not zero,
    // naming its offset.
    for (uint32_t offset = 0; offset < cfg::kBlockSize; offset += 4) {
        ASSERT_EQ(work32(offset), 0) << offset;
    }
    EXPECT_EQ(CFG_GetMapPath()[0], 0);
    EXPECT_EQ(CFG_IsSupportBus(), 0);
}

// A failed load must not overwrite the user's saved settings with factory values.
TEST_F(ConfigLoadTest, FailedLoadKeepsTheUserFileUntouched)
{
    cw::Block user = set_.working;
    user.setI32(at::kVolume, 2);
    writeSet();
    writeUser(user);
    // The exact bytes are kept, so that even a rewrite with equal settings but another identity
    // would be noticed.
    const cw::Bytes saved = readFile("Config/GconfigUser.dat");
    cw::ConfigSet broken = set_;
    // Spoils the size word of the factory block, which makes the load fail after the tables have
    // been read.
    broken.factory.setI32(0, 1);
    writeFile("PathorRes/Gconfig.dat", cw::encodeConfig(broken));

    EXPECT_FALSE(start());
    // The clean-up is where settings are normally saved; after a failed load it has to leave the
    // file alone.
    CFG_Cleanup();
    EXPECT_EQ(readFile("Config/GconfigUser.dat"), saved);
}

// ---- GconfigUser.dat ---------------------------------------------------------------------

TEST_F(ConfigLoadTest, SavedUserFieldsSurviveARestartAndOthersDoNot)
{
    ASSERT_TRUE(load());
    const int32_t volume = 4;
    const int32_t language = 1;
    const int32_t period = 17;
    ASSERT_EQ(CFG_SetParam(G_SOUND_VOLUME, &volume), 0);
    ASSERT_EQ(CFG_SetParam(G_SYS_LANGUAGE, &language), 0);
    ASSERT_EQ(CFG_SetParam(G_TMC_FREQUENCY, &period), 0);  // not a user field
    // The clean-up asks the map for the car, so the fake answer must be in place before it. The
    // angle is cut and not rounded: 123.9 is stored as 123.
    fake::setCarInfo(tagGMAPCARINFO{{12000000, 57000000}, 123.9f, {0, 0}, {0, 0}});
    CFG_Cleanup();

    struct stat st;
    ASSERT_EQ(stat((root_ + "Config/GconfigUser.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const cw::Bytes file = readFile("Config/GconfigUser.dat");
    ASSERT_GE(file.size(), 8u);
    // The last 4 bytes are the checksum, low byte first, of everything before them. The first 4
    // bytes, checked next, are the checksum of Gconfig.dat and tie the user file to that one
    // configuration.
    EXPECT_EQ(cw::checkSum(file.data(), file.size() - 4),
              (uint32_t)(file[file.size() - 4] | file[file.size() - 3] << 8 | file[file.size() - 2] << 16 |
                         file[file.size() - 1] << 24));
    EXPECT_EQ((uint32_t)(file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24),
              cw::checkSum(readFile("PathorRes/Gconfig.dat")));

    // Reads the files just as the clean-up left them. Volume and language come back as set, while
    // the period of 17 is gone and the delivered 5 is back.
    ASSERT_TRUE(start());
    EXPECT_EQ(work32(at::kVolume), 4);
    EXPECT_EQ(work32(at::kLanguage), 1);
    EXPECT_EQ(work32(at::kTrafficPeriod), 5);
    tagGCOORD car{};
    int32_t direction = 0;
    CFG_GetCarStorage(&car, &direction);
    EXPECT_EQ(car.x, 12000000);
    EXPECT_EQ(car.y, 57000000);
    EXPECT_EQ(direction, 123);
}

TEST_F(ConfigLoadTest, UserFilesThatDoNotBelongAreIgnoredAndReplacedAtTheNextSave)
{
    cw::Block user = set_.working;
    user.setI32(at::kVolume, 2);
    writeSet();
    // The valid file from which the damaged ones below are made; its size and first 4 bytes are
    // also the measure for the file saved at the end.
    const cw::Bytes good = cw::encodeUserFile(set_, user);
    cw::ConfigSet other = set_;
    // One key less changes the bytes of Gconfig.dat and with them its checksum, which serves as
    // the identity in the user file.
    other.keys.pop_back();  // another Gconfig.dat, another identity
    struct Case {
        const char *name;
        cw::Bytes file;
    };
    const Case cases[] = {
        {"foreign identity", cw::encodeUserFile(set_, user, cw::checkSum(cw::encodeConfig(other)))},
        {"wrong checksum", cw::withWord(good, good.size() - 4, 0x12345678)},
        {"changed byte inside the checked part", cw::withByteFlipped(good, 8)},
        {"one byte short", cw::truncated(good, good.size() - 1)},
        {"one byte long", [&] { cw::Bytes b = good; b.push_back(0); return b; }()},
        {"identity only", cw::truncated(good, 4)},
        {"empty", cw::Bytes{}},
    };
    // The cases differ from the good file in one respect each. The byte flipped at offset 8 lies
    // behind the identity, so only the checksum can reveal it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the user file is written: a clean-up with a loaded configuration saves,
        // and would replace the file of this case.
        CFG_Cleanup();
        fake::reset();
        writeFile("Config/GconfigUser.dat", c.file);
        writeIni({{"Mute", "1"}});
        ASSERT_TRUE(start());
        // 7 is the delivered volume; a 2 would mean that the refused file had been applied.
        EXPECT_EQ(work32(at::kVolume), 7);
        EXPECT_EQ(work32(at::kMute), 1) << "ini values stay";
        CFG_Cleanup();
        // Only the size and the identity are compared with the good file. The fields differ
        // rightly, since the volume saved now is 7 and not 2.
        const cw::Bytes rewritten = readFile("Config/GconfigUser.dat");
        ASSERT_EQ(rewritten.size(), good.size());
        EXPECT_EQ(std::vector<uint8_t>(rewritten.begin(), rewritten.begin() + 4),
                  std::vector<uint8_t>(good.begin(), good.begin() + 4));
    }
}

// Values out of their fields' ranges are not applied, whatever the checksum says.
TEST_F(ConfigLoadTest, UserFileValuesOutsideTheirRangesAreNotApplied)
{
    cw::Block user = set_.working;
    // Most values lie just one step outside the range, so a limit that is off by one shows up
    // here.
    user.setI32(at::kVolume, 11);        // 0..10
    user.setI32(at::kLanguage, 3);       // 0..2
    user.setI32(at::kPaletteMode, -1);   // 0..2
    user.setI16(at::kPitch, 91);         // 0..90
    user.setI32(at::kScaleLevel, 15);    // 0..14
    user.setI32(at::kMute, 2);           // switch
    // The one good value proves that the file itself was accepted and that each field is judged on
    // its own.
    user.setI32(at::kFontSize, 2);       // in range: applied
    // Only the second number is out of bounds, yet the position counts as a pair.
    user.setPair(cw::off::kCarX, 11000000, 90000000);
    writeSet();
    writeUser(user);
    ASSERT_TRUE(start());
    EXPECT_EQ(work32(at::kVolume), 7);
    EXPECT_EQ(work32(at::kLanguage), 0);
    EXPECT_EQ(work32(at::kPaletteMode), 0);
    EXPECT_EQ(work16(at::kPitch), 90);
    EXPECT_EQ(work32(at::kScaleLevel), 10);
    EXPECT_EQ(work32(at::kMute), 0);
    EXPECT_EQ(work32(at::kFontSize), 2);
    EXPECT_EQ(work32(cw::off::kCarY), 57705000);
}

// ---- Gconfig.ini ---------------------------------------------------------------------------

TEST_F(ConfigLoadTest, IniLinesSetOnlyTheFieldOfTheirWholeKey)
{
    struct Case {
        std::string line;
        uint32_t offset;
        // Selects how the result is read: as a 32-bit word, a 16-bit word or a text. For a text
        // the value field is not used.
        int width;       // 4, 2 or 0 for a text
        int32_t value;   // expected value (number fields)
        std::string text;
    };
    // 302 characters, so the line with "MapPath=" in front has 310 and is dropped whole; the path
    // is not cut to fit.
    const std::string longPath = "/" + std::string(300, 'p') + "/";
    // A line that must not take effect expects the delivered value: 7 for Volume, 799 for the
    // third number of MapViewRect. Some lines appear twice to check both the field they name and
    // one they must leave alone. A value may itself contain "=": only the first one separates key
    // and value.
    const std::vector<Case> cases = {
        {"Volume=8", at::kVolume, 4, 8, ""},
        {"  Volume \t=  8  ", at::kVolume, 4, 8, ""},
        {"Volume=8\r", at::kVolume, 4, 8, ""},
        {"Volume8", at::kVolume, 4, 7, ""},               // no "=": ignored
        {"XVolume=9", at::kVolume, 4, 7, ""},             // another key
        {"VolumeOn=0", at::kVolumeOn, 4, 0, ""},          // not "Volume", a key it contains
        {"VolumeOn=0", at::kVolume, 4, 7, ""},
        {"Volume=abc", at::kVolume, 4, 7, ""},
        {"Volume=8,9", at::kVolume, 4, 7, ""},
        {"Volume=", at::kVolume, 4, 7, ""},
        {"Volume=11", at::kVolume, 4, 7, ""},             // outside 0..10
        {"Volume=99999999999", at::kVolume, 4, 7, ""},
        {"Pitch=45", at::kPitch, 2, 45, ""},              // 16-bit field takes the low half
        {"Pitch=45", at::kValue0401, 2, 0, ""},           // its neighbours stay
        {"Pitch=45", at::kScaleLevel, 4, 10, ""},
        {"MapViewRect=1,2,301,202", at::kMapRect + 8, 4, 301, ""},
        {"MapViewRect=1,2,3", at::kMapRect + 8, 4, 799, ""},  // too few numbers
        {"CarPosition=12000000, 57000000", cw::off::kCarX, 4, 12000000, ""},
        {"MapPath=", cw::off::kMapPath, 0, 0, "@data/"},  // empty path keeps the path
        {"MapPath=./m/", cw::off::kMapPath, 0, 0, "@m/"},
        {"MapPath=/abs/m/", cw::off::kMapPath, 0, 0, "/abs/m/"},
        {"MapPath=" + longPath, cw::off::kMapPath, 0, 0, "@data/"},  // a line over 259 characters
        {"SoundServer=Volume=3", cw::off::kSoundServer, 0, 0, "Volume=3"},
        {"SoundServer=Volume=3", at::kVolume, 4, 7, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        restart();
        // Written as raw text, because the exact spaces, line ends and malformed lines are what is
        // being tested.
        ASSERT_TRUE(cw::writeFile(root_ + "Gconfig.ini", c.line + "\n"));
        ASSERT_TRUE(load());
        if (c.width == 4) {
            EXPECT_EQ(work32(c.offset), c.value);
        } else if (c.width == 2) {
            EXPECT_EQ(work16(c.offset), c.value);
        } else {
            // "@" at the start of an expected text stands for root_, which is not known when the
            // table is written.
            const std::string expected = c.text[0] == '@' ? root_ + c.text.substr(1) : c.text;
            EXPECT_EQ(workText(c.offset), expected);
        }
    }
}

TEST_F(ConfigLoadTest, IniFileAsAWholeLastLineWinsAndLongLinesDoNotLeak)
{
    const std::string tail = "Volume=1";
    // A long line whose tail, read in pieces, would look like a line of its own.
    const std::string longLine = "SoundServer=" + std::string(259, 's') + tail;
    // Mixes both kinds of line end and puts a line without "=", an empty line and one with an
    // empty key between valid ones; none of them may stop the reading. Language appears twice, and
    // the later 2 must win.
    ASSERT_TRUE(cw::writeFile(root_ + "Gconfig.ini",
                              "Language=1\r\n" + longLine + "\r\nMute=1\nLanguage=2\nnot a setting\n\n=5\nFontSize=0"));
    ASSERT_TRUE(load());
    EXPECT_EQ(work32(at::kLanguage), 2);
    EXPECT_EQ(work32(at::kVolume), 7);
    EXPECT_EQ(work32(at::kMute), 1);
    EXPECT_EQ(work32(at::kFontSize), 0) << "last line without a line end";
    EXPECT_EQ(workText(cw::off::kSoundServer), "");
}

// ---- Car position ----------------------------------------------------------------------------

TEST_F(ConfigLoadTest, StoredCarOutsideTheBoundsIsReplacedByTheFactoryCar)
{
    struct Case {
        int32_t x, y;
        bool kept;
    };
    // The limits themselves are allowed: x from -180000000 to 180000000, y from 0 to 89000000. One
    // unit beyond in x is enough to be refused.
    const Case cases[] = {
        {11000000, -5, false},        {11000000, 90000000, false}, {180000001, 30000000, false},
        {-180000001, 30000000, false}, {-180000000, 0, true},        {180000000, 89000000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        restart();
        set_.working.setPair(cw::off::kCarX, c.x, c.y);
        // The direction belongs to the position: when the position is refused, the 77 goes too and
        // the factory direction of 0 takes its place.
        set_.working.setI32(cw::off::kCarDirection, 77);
        ASSERT_TRUE(load());
        tagGCOORD car{};
        int32_t direction = 0;
        CFG_GetCarStorage(&car, &direction);
        EXPECT_EQ(car.x, c.kept ? c.x : 11966000);
        EXPECT_EQ(car.y, c.kept ? c.y : 57705000);
        EXPECT_EQ(direction, c.kept ? 77 : 0);
    }
    CFG_GetCarStorage(nullptr, nullptr);  // nothing to write: no crash
}

TEST_F(ConfigLoadTest, SaveStoresOnlyACarInsideTheBounds)
{
    struct Case {
        tagGMAPCARINFO car;
        // The answer of the faked map call; anything but 0 means that the car data next to it must
        // not be used.
        int32_t result;
        bool stored;
    };
    const Case cases[] = {
        {{{12000000, 57000000}, 45.5f, {0, 0}, {0, 0}}, 0, true},
        {{{180000001, 57000000}, 45.0f, {0, 0}, {0, 0}}, 0, false},
        {{{12000000, 89000001}, 45.0f, {0, 0}, {0, 0}}, 0, false},
        {{{12000000, 57000000}, NAN, {0, 0}, {0, 0}}, 0, false},
        {{{12000000, 57000000}, 45.0f, {0, 0}, {0, 0}}, -1, false},  // the map does not know the car
    };
    for (const Case &c : cases) {
        restart();
        ASSERT_TRUE(load());
        fake::setCarInfo(c.car, c.result);
        // Refusing the car is not a failed save: the result is 0 in every case, and the factory
        // position and direction simply stay.
        EXPECT_EQ(CFG_SaveUserConfig(), 0);
        EXPECT_EQ(work32(cw::off::kCarX), c.stored ? 12000000 : 11966000);
        EXPECT_EQ(work32(cw::off::kCarDirection), c.stored ? 45 : 0);
    }
}

// ---- Saving the view ---------------------------------------------------------------------------

// The main view and its state as the map scene reports it (result: the
// scene's answer).
void setMainView(const tagGMAPOBJINFO &info, int32_t result = 0)
{
    // Only its address matters, as the identity of the view. It is static because the fake keeps
    // the pointer after this function has returned.
    static int mainView;
    fake::setMainMapObj(&mainView);
    // The hook runs later, during the save, so it holds copies of both arguments and not
    // references.
    fake::setHook("pub_GetMapObjInfo", [info, result](const fake::Call &call) {
        // The fake records arguments as text. The second one is the address of the caller's
        // structure in hexadecimal; it is turned back into a pointer and filled, but only when the
        // call is to succeed.
        if (result == 0) {
            *reinterpret_cast<tagGMAPOBJINFO *>(static_cast<uintptr_t>(std::stoull(call.args.at(1), nullptr, 16))) =
                info;
        }
        return result;
    });
}

TEST_F(ConfigLoadTest, SaveKeepsTheMainViewScaleModePitchAndPalette)
{
    struct Case {
        int32_t mode;      // the map view's view mode ...
        int32_t twoD;      // G_MAP_MODE2
        float viewPitch;   // ... and the view's pitch
        int32_t savedMode;
        int16_t pitch;
    };
    // Under the two-mode scheme (G_MAP_MODE2) a pitched view is in the 3D mode
    // and the pitch is kept as it is.
    const Case cases[] = {{2, 0, 45.7f, 2, 45}, {0, 0, 45.7f, 0, 90}, {1, 0, 45.7f, 1, 90},
                          {0, 1, 90.0f, 0, 90},  {0, 1, 45.7f, 2, 45}};
    // With G_MAP_MODE2 off the shown mode decides: mode 2 keeps the pitch, cut from 45.7 to 45,
    // while modes 0 and 1 store 90. With it on the pitch decides: 45.7 is saved as mode 2 although
    // the view shows 0, and 90 stays mode 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        restart();
        ASSERT_TRUE(load());
        ASSERT_EQ(CFG_SetParam(G_MAP_MODE2, &c.twoD), 0);
        tagGMAPOBJINFO info{};
        info.fScaleValue = 500.0f;
        info.fPitchAngle = c.viewPitch;
        setMainView(info);
        g_pstViewData->eViewMode = c.mode;   // the mode the map view shows
        fake::setResult("MAPDATA_GetScaleLevel", 9);
        fake::setMapMode(1);
        CFG_SaveUserConfig();
        // 9 is the faked level and differs from the delivered 10, so it can only have come through
        // the save.
        EXPECT_EQ(work32(at::kScaleLevel), 9);
        EXPECT_EQ(work32(at::kViewMode), c.savedMode);
        EXPECT_EQ(work16(at::kPitch), c.pitch);
        EXPECT_EQ(work32(at::kSavedPaletteMode), 1);
        // The level comes from the view's own scale.
        for (const fake::Call &call : fake::calls()) {
            if (call.name == "MAPDATA_GetScaleLevel") {
                EXPECT_EQ(call.args, std::vector<std::string>{"500"});
            }
        }
    }
    // Without the view's state the stored values stay.
    restart();
    ASSERT_TRUE(load());
    // The view exists but its state cannot be read, so the hook writes nothing and the save has no
    // scale or pitch to store.
    setMainView(tagGMAPOBJINFO{}, -1);
    CFG_SaveUserConfig();
    EXPECT_EQ(work32(at::kScaleLevel), 10);
    EXPECT_EQ(work16(at::kPitch), 90);
}

TEST_F(ConfigLoadTest, PicturePathsEditedAsTextAreSavedBack)
{
    ASSERT_TRUE(load());
    const std::u16string logo = u"/pictures/logo2.png";
    GCHAR value[GMAX_PATH] = {};
    // Copies the characters only; the terminator is already there because the buffer starts as
    // zeros.
    std::copy(logo.begin(), logo.end(), value);
    ASSERT_EQ(CFG_SetParam(G_LOGO_PATH, value), 0);
    CFG_SaveUserConfig();
    EXPECT_EQ(workText(cw::off::kLogoPath), "/pictures/logo2.png");
    GCHAR out[GMAX_PATH] = {};
    ASSERT_EQ(CFG_GetParam(G_LOGO_PATH, out), 0);
    EXPECT_EQ(text(out), "/pictures/logo2.png");
}

// ---- Emergency set ------------------------------------------------------------------------------

struct HostFile {
    // The callbacks are plain function pointers without a context argument, so what they record
    // has to be static. It outlives a test, hence the reset() at the start of each test that uses
    // it.
    static inline std::vector<std::string> log;
    static inline std::vector<uint8_t> written;
    static inline bool refuseOpen = false;
    static void *open(int32_t file, const GCHAR *mode)
    {
        log.push_back("open " + std::to_string(file) + " " + fake::arg(mode));
        // The byte buffer doubles as the file handle: write() gets its address back and appends to
        // it.
        return refuseOpen ? nullptr : &written;
    }
    static int32_t write(const void *data, int32_t size, void *handle)
    {
        log.push_back("write " + std::to_string(size));
        auto *out = static_cast<std::vector<uint8_t> *>(handle);
        out->insert(out->end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
        return size;
    }
    // 5 is an unusual result on purpose, so that it can be recognised when the save passes it on.
    static int32_t close(void *) { log.push_back("close"); return 5; }
    static void reset()
    {
        log.clear();
        written.clear();
        refuseOpen = false;
    }
};

TEST_F(ConfigLoadTest, EmergencySaveWritesItsFieldsThroughTheHostCallbacks)
{
    HostFile::reset();
    const tagGUSERFILEOP ops = {HostFile::open, nullptr, HostFile::write, nullptr, HostFile::close};
    ASSERT_EQ(CFG_RegisterUserFileOP(&ops), 0);
    ASSERT_TRUE(load());

    EXPECT_EQ(CFG_SaveEmergency(), 5);  // the close callback's result
    std::vector<std::string> expected = {"open 0 wb"};
    std::vector<uint8_t> bytes;
    // Expects one write per descriptor, in table order, each with the bytes that the live working
    // block holds at that offset.
    for (const cw::Descriptor &d : set_.emergency) {
        expected.push_back("write " + std::to_string(d.size));
        bytes.insert(bytes.end(), g_stCFGConfig.aucWorking + d.offset, g_stCFGConfig.aucWorking + d.offset + d.size);
    }
    expected.push_back("close");
    EXPECT_THAT(HostFile::log, ElementsAreArray(expected));
    EXPECT_EQ(HostFile::written, bytes);

    // A refused open writes nothing.
    HostFile::reset();
    // After a refused open there is no handle, so the log must show neither a write nor a close,
    // and the result is 0.
    HostFile::refuseOpen = true;
    EXPECT_EQ(CFG_SaveEmergency(), 0);
    EXPECT_THAT(HostFile::log, ElementsAre("open 0 wb"));
}

TEST_F(ConfigLoadTest, EmergencySaveWithoutCallbacksOrFieldsWritesNothing)
{
    HostFile::reset();
    ASSERT_TRUE(load());
    EXPECT_EQ(CFG_SaveEmergency(), 0);  // no callbacks
    CFG_Cleanup();

    const tagGUSERFILEOP ops = {HostFile::open, nullptr, HostFile::write, nullptr, HostFile::close};
    // With callbacks present but no fields, the host file is not even opened, so an earlier
    // emergency file would not be emptied.
    set_.emergency.clear();
    ASSERT_TRUE(load());
    CFG_RegisterUserFileOP(&ops);
    EXPECT_EQ(CFG_SaveEmergency(), 0);
    // The user file does not go through the host callbacks, so this save leaves the log empty as
    // well.
    EXPECT_EQ(CFG_SaveUserConfig(), 0);
    EXPECT_THAT(HostFile::log, IsEmpty());
}

TEST_F(ConfigLoadTest, CleanupForgetsTheCallbacksAndTheRuntimeValues)
{
    HostFile::reset();
    const tagGUSERFILEOP ops = {HostFile::open, nullptr, HostFile::write, nullptr, HostFile::close};
    CFG_RegisterUserFileOP(&ops);  // registered before the start: kept
    ASSERT_TRUE(load());
    const int32_t on = 1;
    ASSERT_EQ(CFG_SetParam(G_SYS_BACKGROUND, &on), 0);
    // Both values are set to 1, which differs from what they must read after the restart: 0 and
    // 2000.
    ASSERT_EQ(CFG_SetParam(G_AUTOZOOM_DELAY, &on), 0);
    CFG_Cleanup();
    EXPECT_THAT(HostFile::log, ::testing::Contains("close")) << "the clean-up saves the emergency set";
    // Forgets the calls of the clean-up, so that an empty log after the next save proves the
    // callbacks are gone.
    HostFile::reset();
    ASSERT_TRUE(start());
    EXPECT_EQ(CFG_SaveEmergency(), 0);
    EXPECT_THAT(HostFile::log, IsEmpty());
    int32_t value = -1;
    CFG_GetParam(G_SYS_BACKGROUND, &value);
    EXPECT_EQ(value, 0);
    CFG_GetParam(G_AUTOZOOM_DELAY, &value);
    EXPECT_EQ(value, 2000);
}

// ---- Other stored values --------------------------------------------------------------------------

TEST_F(ConfigLoadTest, ServersFlagsSerialPortAndTrafficTexts)
{
    set_.working.setText(cw::off::kSoundServer, "sound.example");
    set_.working.setText(cw::off::kPoiServer, "poi.example");
    set_.working.setText(cw::off::kTravelServer, "travel.example");
    set_.working.setText(cw::off::kCommPort, "ttyUSB0X", 8);  // 8 bytes, no terminator
    set_.working.setI32(cw::off::kCommBaud, 115200);
    for (int i = 0; i < 5; ++i) {
        // The five texts lie 260 bytes apart; the first and the last are checked below to catch a
        // wrong step.
        set_.working.setText(cw::off::kTmcText1 + 260 * i, "traffic " + std::to_string(i));
    }
    set_.working.setI32(cw::off::kSupportBus, 1);
    set_.working.setI32(cw::off::kEdition, 4);
    ASSERT_TRUE(load());

    EXPECT_EQ(text(CFG_GetSoundServer()), "sound.example");
    EXPECT_EQ(text(CFG_GetPoiServer()), "poi.example");
    EXPECT_EQ(text(CFG_GetCTripServer()), "travel.example");
    EXPECT_EQ(text(CFG_GetUserServer()), "");
    // Has room for exactly 7 units and the terminator, so a copy of all 8 stored characters would
    // leave the text without an end.
    GCHAR port[8] = {};
    int32_t baud = 0;
    EXPECT_EQ(CFG_GetCommBaudRate(port, &baud), 0);
    EXPECT_EQ(text(port), "ttyUSB0");  // cut to 7 units and a terminator
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(CFG_GetCommBaudRate(nullptr, &baud), 1);
    tagGTMCCFG tmc;
    ASSERT_EQ(CFG_GetTMCCfg(&tmc), 0);
    EXPECT_STREQ(tmc.aszText[0], "traffic 0");
    EXPECT_STREQ(tmc.aszText[4], "traffic 4");
    EXPECT_EQ(CFG_GetTMCCfg(nullptr), 1);
    EXPECT_EQ(CFG_IsSupportBus(), 1);
    EXPECT_EQ(CFG_IsSupportTMC(), 1);
    EXPECT_EQ(CFG_IsSupport3D(), 1);
    EXPECT_EQ(CFG_IsSupportATE(), 0);
    EXPECT_EQ(CFG_IsSupportASE(), 0);
    EXPECT_EQ(CFG_Is4Conti(), 1);
    CFG_Cleanup();
    EXPECT_EQ(CFG_Is4Conti(), 0) << "only while loaded";
}

}  // namespace
}  // namespace navi::test
