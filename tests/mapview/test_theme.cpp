// The theme reader and the palette over theme files made by the theme
// writer: both layouts read back at every level, hostile files refused with
// the set loaded before still in force, the palette's choice of set by the
// palette parameters, gray reads, run-time edits and the version compare;
// and the authoring rules of the written themes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/theme_format.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/theme/themewriter.h"

// The graphics interface the map view's public state calls: recorded.
using navi::fake::arg;
// These definitions stand at global scope, outside the unnamed namespace below, so that the linker
// can bind the map view's own calls to them. Moved into that namespace they would get internal
// linkage and the calls would stay unresolved.
int32_t GGI_BeginPaint(int32_t pass, const tagGRGBA *) { return FAKE_CALL(arg(pass)); }
int32_t GGI_EndPaint(int32_t pass) { return FAKE_CALL(arg(pass)); }
int32_t GGI_SetViewPort(const tagGRECT *) { return FAKE_CALL(); }
// The call is recorded, but the answer is a fixed null pointer, whatever the recorder returns.
void *GGI_SetMapObjectAttr(const tagGMAPOBJATTR *)
{
    FAKE_CALL();
    return nullptr;
}
int32_t GGI_GetPixel(tagGBITMAP *, const tagGRECT *) { return FAKE_CALL(); }
// The count is recorded with the call. The run-time edit test counts these calls by name to see
// the text sizes rebuilt after a width edit.
int32_t GGI_SetFontInfo(const uint8_t *, int32_t count) { return FAKE_CALL(arg(count)); }
int32_t GGI_GetTextPixelSize(tagGGIATTR *, const uint16_t *, int32_t) { return FAKE_CALL(); }

namespace fs = std::filesystem;
namespace tw = navi::themewriter;
namespace tf = navi::theme;

namespace {

// Widens byte by byte and adds the closing zero, with no decoding, so the strings given here must
// be plain ASCII. Callers that pass wide(x).data() straight into a call may do so: the temporary
// vector lives until the full expression ends. Keeping that pointer for a later statement would
// leave it dangling.
std::vector<GCHAR> wide(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// A small file: themes x {day, night}, rows rows a set; every byte of set k's
// rows is k * 16 + row + 1 (widths) and 0x80 + k * 16 + row (colours).
tw::FileImage smallFile(int32_t themes = 2, int32_t rows = 2, const std::string &version = "7.1.0")
{
    tw::FileImage file;
    file.version = version;
    // Positions that belong to no known key stay at row 0; the loop below fills only the known
    // ones.
    file.rowIndex.fill(0);
    for (int32_t key = 0; key < tf::kKeyCount; ++key) {
        // Keys take the rows in turn. With two rows, even keys read row 0 and odd keys row 1, so
        // key 1 is the usual probe for the second row.
        file.rowIndex[static_cast<size_t>(tf::themeKeyPosition(key))] = static_cast<int16_t>(key % rows);
    }
    // Sets lie in the order theme * 2 + mode, day before night. Theme 1 by night is therefore set
    // 3, and its name "Set 3" tells a test which set was really loaded.
    for (int32_t k = 0; k < 2 * themes; ++k) {
        tw::SetImage set;
        set.name = "Set " + std::to_string(k);
        for (int32_t r = 0; r < rows; ++r) {
            // The added 1 keeps the first row of set 0 from holding 0, which is also what a read
            // without a row answers. Set 3, row 1 gives widths of 3 * 16 + 1 + 1 = 50 and colours
            // of 0x80 + 48 + 1 = 0xB1. Values stay distinct below 16 rows and fit a byte for up to
            // four themes.
            set.widths.insert(set.widths.end(), tf::kWidthRowBytes, static_cast<uint8_t>(k * 16 + r + 1));
            set.colours.insert(set.colours.end(), tf::kColourRowBytes, static_cast<uint8_t>(0x80 + k * 16 + r));
        }
        file.sets.push_back(set);
    }
    return file;
}

// Gives each test a zeroed view and public state behind the global pointers, a fresh palette and a
// folder of its own. Tests either call the reader directly through load() or go through the
// palette with paletteLoad(), which lets the palette parameters pick the set.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        // The process id keeps test processes running side by side out of each other's folder.
        // Within one process the tests share the name, which works because TearDown removes the
        // folder.
        dir_ = fs::temp_directory_path() / ("theme_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Zeroing puts the view at level 0 with gray off and leaves the automatic-mode callback
        // null. It must come before the globals point here and the palette is created.
        std::memset(&view_, 0, sizeof(view_));
        std::memset(&pub_, 0, sizeof(pub_));
        g_pstViewData = &view_;
        g_pstPub = &pub_;
        // The palette parameters are set while no palette exists, so that
        // their setters load nothing.
        MAPPALETTE_Destroy();
        setParams(0, 0, 0);
        ASSERT_EQ(MAPPALETTE_Create(), 1);
    }
    // The palette goes first, while the view and public state it works with are still reachable.
    // The globals are then cleared because view_ and pub_ end with the fixture.
    void TearDown() override
    {
        MAPPALETTE_Destroy();
        g_pstViewData = nullptr;
        g_pstPub = nullptr;
        fs::remove_all(dir_);
    }
    // The parameters are passed by address, so the widths matter: the mode is a 32-bit value, the
    // two theme indexes are 16-bit ones. A failed ASSERT here leaves only this helper, not the
    // calling test.
    static void setParams(int32_t mode, int16_t day, int16_t night)
    {
        ASSERT_EQ(CFG_SetParam(G_PALETTE_MODE, &mode), 0);
        ASSERT_EQ(CFG_SetParam(G_PALETTE_DAY, &day), 0);
        ASSERT_EQ(CFG_SetParam(G_PALETTE_NIGHT, &night), 0);
    }
    // Tests use one name again and again to replace a file's contents. EXPECT is needed here
    // because ASSERT returns without a value and does not compile in a function that returns a
    // string.
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(tw::saveFile(path, bytes));
        return path;
    }
    // Goes to the reader directly, with mode and theme index given, so the palette parameters play
    // no part.
    int32_t load(const std::string &path, int32_t mode, int32_t index)
    {
        return THEME_Load(wide(path).data(), mode, index);
    }
    // Loads the palette from the folder through MAPPALETTE_Load.
    int32_t paletteLoad(const std::string &name)
    {
        const auto folder = wide(dir_.string() + "/");
        return MAPPALETTE_Load(folder.data(), wide(name).data());
    }
    // The reads take no level argument; they use the level in the view data. A test must set it
    // before it reads or edits a row at one level.
    void setLevel(int32_t level) { view_.lScaleLevel = level; }
    // Takes the key first and the slot second, while THEME_SetRGBA takes the slot first. The local
    // colour is not initialised, so use this only for a key and slot that have a row; tests of
    // missing rows check the return value instead.
    static tagGRGBA colour(int32_t key, int32_t slot)
    {
        tagGRGBA c;
        THEME_GetRGBA(key, slot, &c);
        return c;
    }
    fs::path dir_;
    tagGMAPVIEWDATA view_;
    tagGMAPPUB pub_;
};

// Compares channel by channel, alpha included, because the reader and the writer have colour types
// of their own.
bool same(const tagGRGBA &a, const tw::Rgba &b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// ---- Reader: both layouts, every set, key, slot, byte and level --------------------------

TEST_F(ThemeTest, WrittenThemesReadBackEveryRowAtEveryLevel)
{
    for (const bool table : {true, false}) {
        for (const bool gl : {false, true}) {
            const tw::FileImage file = tw::buildThemes({table, gl});
            // The name depends on gl alone, so the second pass of the table loop overwrites the
            // files of the first with the older layout.
            const std::string path = write(gl ? "theme_gl.dat" : "theme.dat", tw::encode(file));
            for (int32_t theme = 0; theme < static_cast<int32_t>(tw::themeNames().size()); ++theme) {
                for (int32_t mode = 0; mode < 2; ++mode) {
                    SCOPED_TRACE(testing::Message() << "table " << table << " gl " << gl << " theme " << theme
                                                    << " mode " << mode);
                    ASSERT_EQ(load(path, mode, theme), GTHEME_OK);
                    // The flag reports whether the loaded file had the index table.
                    EXPECT_EQ(g_n8Version, table ? 1 : 0);
                    EXPECT_STREQ(g_pstMapPalette->szSetName,
                                 (tw::themeNames()[static_cast<size_t>(theme)] + (mode ? " Night" : " Day")).c_str());
                    // Mismatches are summed and checked once a set. An expectation for each read
                    // would bury a real fault under thousands of messages.
                    int32_t mismatches = 0;
                    for (int32_t level = 0; level < tf::kLevels; ++level) {
                        setLevel(level);
                        for (int32_t key = 0; key < tf::kKeyCount; ++key) {
                            for (int32_t slot = 0; slot < tf::kColoursPerLevel; ++slot) {
                                mismatches += !same(colour(key, slot), tw::styledColour(theme, mode == 1, key, slot, level));
                            }
                            for (int32_t b = 0; b < 4; ++b) {
                                // Widths are compared with the gl variant of the style; the
                                // colours above have no such variant.
                                mismatches += THEME_GetLineWidth(key, b) != tw::styledWidth(theme, gl, key, b, level);
                            }
                        }
                    }
                    EXPECT_EQ(mismatches, 0);
                }
            }
        }
    }
}

TEST_F(ThemeTest, SetsStartAfterTheIndexTableOnlyWhenTheVersionHasIt)
{
    // One theme, one row a set: the byte sizes spelled out by hand.
    struct Case {
        const char *version;
        // Byte offset at which the first set starts.
        size_t setsAt;
        int8_t flag;
    };
    // The versions lie on both sides of 7.1.0. From 7.1.0 on, 600 bytes of index table follow the
    // 24 header bytes, so the sets start at 624; before it they start at 24. Later versions such
    // as 8.0.0 give the same flag 1.
    const Case cases[] = {{"7.1.0", 624, 1}, {"7.0.9", 24, 0}, {"8.0.0", 624, 1}, {"7.2.3", 624, 1}, {"6.9.9", 24, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        tw::FileImage file = smallFile(1, 1, c.version);
        file.rowIndex.fill(0);
        const std::vector<uint8_t> bytes = tw::encode(file);
        // One set with one row takes 808 bytes: 20 for the name, a 4-byte count, 15 levels * 4
        // width bytes = 60, a second 4-byte count, and 15 levels * 12 colours * 4 bytes = 720.
        // With the table the file has 624 + 1616 = 2240 bytes. The check must stop the test on
        // failure, since the next lines index by these sizes.
        ASSERT_EQ(bytes.size(), c.setsAt + 2 * (20 + 4 + 60 + 4 + 720));
        // The night set's name sits one set further.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[c.setsAt + 808])), "Set 1");
        ASSERT_EQ(load(write("one.dat", bytes), 1, 0), GTHEME_OK);
        EXPECT_EQ(g_n8Version, c.flag);
        EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 1");
        // Set 1, row 0: 0x80 + 1 * 16 = 0x90. Reading set 0 by mistake would give 0x80.
        EXPECT_EQ(colour(0, 0).r, 0x90);
    }
}

TEST_F(ThemeTest, KeysFindTheirRowsThroughTheIndexTableOrDirectly)
{
    tw::FileImage file = smallFile(1, 3);
    file.rowIndex.fill(2);   // every key, also the unknown ones: row 2
    // One key is pointed elsewhere, so a reader that ignored the table or used a wrong position
    // would show at key 7 or its neighbour 8.
    file.rowIndex[static_cast<size_t>(tf::themeKeyPosition(7))] = 1;
    ASSERT_EQ(load(write("t.dat", tw::encode(file)), 0, 0), GTHEME_OK);
    EXPECT_EQ(THEME_GetLineWidth(7, 0), 2);      // row 1 of set 0
    EXPECT_EQ(THEME_GetLineWidth(8, 0), 3);      // row 2
    EXPECT_EQ(THEME_GetLineWidth(300, 0), 3);    // an unknown key: position 0
    // A known key sits at key + 1, which leaves position 0 to be shared by the unknown keys. 257
    // is the last known key, so 258 falls back to 0.
    EXPECT_EQ(GetPaletteIndex(0), 1);
    EXPECT_EQ(GetPaletteIndex(257), 258);
    EXPECT_EQ(GetPaletteIndex(258), 0);
    // A row number beyond the set reads as nothing.
    file.rowIndex[static_cast<size_t>(tf::themeKeyPosition(9))] = 3;
    // The load still succeeds: a row number outside the set is met when the key is read, not when
    // the file is loaded. The set has rows 0 to 2, so 3 is the first one beyond.
    ASSERT_EQ(load(write("t.dat", tw::encode(file)), 0, 0), GTHEME_OK);
    EXPECT_EQ(THEME_GetLineWidth(9, 0), 0);
    // The return value alone tells that there is no such row, so no colour is asked for.
    EXPECT_EQ(THEME_GetRGBA(9, 0, nullptr), 0);

    // Older layout: the row is the key; keys past the rows read nothing.
    ASSERT_EQ(load(write("old.dat", tw::encode(smallFile(1, 3, "7.0.9"))), 0, 0), GTHEME_OK);
    EXPECT_EQ(THEME_GetLineWidth(2, 0), 3);
    // Without a table key 3 stands for row 3, the first one past the three rows.
    EXPECT_EQ(THEME_GetLineWidth(3, 0), 0);
    // Slots and bytes outside the row read nothing.
    EXPECT_EQ(THEME_GetLineWidth(1, 4), 0);
    // A level has slots 0 to 11 and width bytes 0 to 3, so 12 and 4 are the first values outside.
    EXPECT_EQ(THEME_GetRGBA(1, 12, nullptr), 0);
}

// ---- Reader: hostile files ------------------------------------------------------------------

TEST_F(ThemeTest, HostileFilesAreRefusedAndTheLoadedSetStays)
{
    using Mutate = void (*)(tw::FileImage &);
    struct Case {
        const char *what;
        Mutate mutate;
        // The index stands before the mode here, whereas load() takes the mode first. Keep the
        // order in mind when adding a case.
        int32_t index;
        int32_t mode;
        int32_t expected;
    };
    // Counts of zero or less and a wrong index or mode are argument errors; counts that do not fit
    // the file or each other are file errors. Many cases damage a later set while asking for set
    // 0, which shows that the whole file is checked and not just the set wanted. A theme count of
    // 3 calls for six sets where the file holds four.
    const Case cases[] = {
        {"theme count 0", [](tw::FileImage &f) { f.themeCount = 0; }, 0, 0, GTHEME_ERR_ARGUMENT},
        {"theme count negative", [](tw::FileImage &f) { f.themeCount = -3; }, 0, 0, GTHEME_ERR_ARGUMENT},
        {"N 0", [](tw::FileImage &f) { f.sets[0].n = 0; }, 0, 0, GTHEME_ERR_ARGUMENT},
        {"N negative in a later set", [](tw::FileImage &f) { f.sets[2].n = -5; }, 0, 0,
         GTHEME_ERR_ARGUMENT},
        {"M 0", [](tw::FileImage &f) { f.sets[0].m = 0; }, 0, 0, GTHEME_ERR_FILE},
        {"M != N", [](tw::FileImage &f) { f.sets[0].colours.resize(tf::kColourRowBytes); }, 0, 0, GTHEME_ERR_FILE},
        {"later set with other counts",
         [](tw::FileImage &f) {
             // Both blocks grow to three rows together, so this set agrees with itself and differs
             // only from the two-row sets before it.
             f.sets[3].widths.resize(3 * tf::kWidthRowBytes, 1);
             f.sets[3].colours.resize(3 * tf::kColourRowBytes, 1);
         },
         0, 0, GTHEME_ERR_FILE},
        {"N past the end", [](tw::FileImage &f) { f.sets[1].n = 1000000; }, 0, 0, GTHEME_ERR_FILE},
        {"N near the integer limit", [](tw::FileImage &f) { f.sets[0].n = 0x7FFFFFFF; }, 0, 0, GTHEME_ERR_FILE},
        {"theme count past the end", [](tw::FileImage &f) { f.themeCount = 3; }, 0, 0, GTHEME_ERR_FILE},
        {"huge theme count", [](tw::FileImage &f) { f.themeCount = 0x7FFFFFFF; }, 0, 0, GTHEME_ERR_FILE},
        {"index = theme count", [](tw::FileImage &) {}, 2, 0, GTHEME_ERR_ARGUMENT},
        {"negative index", [](tw::FileImage &) {}, -1, 0, GTHEME_ERR_ARGUMENT},
        {"mode 2", [](tw::FileImage &) {}, 0, 2, GTHEME_ERR_ARGUMENT},
    };
    const std::string good = write("good.dat", tw::encode(smallFile()));
    // Set 3 is in force first, while the damaged files are mostly asked for set 0. A load that
    // swapped anything in before refusing would change the name or the values checked below.
    ASSERT_EQ(load(good, 1, 1), GTHEME_OK);
    const tagGRGBA before = colour(0, 0);
    ASSERT_EQ(before.r, 0x80 + 3 * 16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tw::FileImage file = smallFile();
        c.mutate(file);
        EXPECT_EQ(load(write("bad.dat", tw::encode(file)), c.mode, c.index), c.expected);
        EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 3");
        EXPECT_EQ(colour(0, 0).r, before.r);
        // Key 1 reads row 1 of set 3, so the width is 48 + 1 + 1 = 50.
        EXPECT_EQ(THEME_GetLineWidth(1, 0), 3 * 16 + 2);
    }
}

TEST_F(ThemeTest, EveryTruncationAndAMissingFileAreRefused)
{
    ASSERT_EQ(load(write("good.dat", tw::encode(smallFile())), 0, 0), GTHEME_OK);
    for (const std::string version : {"7.1.0", "7.0.9"}) {
        const std::vector<uint8_t> bytes = tw::encode(smallFile(2, 2, version));
        // The first 700 bytes, which hold the header, the index table and the start of the first
        // set, are cut at each byte; after that a step of 37 keeps the run short. The cut stays
        // below the full size, so each part lacks at least one byte.
        for (size_t cut = 0; cut < bytes.size(); cut += (cut < 700 ? 1 : 37)) {
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            // Asks for theme 1 by night, the last set in the file, so even the shortest cut takes
            // bytes from the set wanted.
            const int32_t result = THEME_LoadImage(part.data(), part.size(), 1, 1);
            // Which of the two codes comes back depends on where the cut falls, so either is
            // accepted.
            ASSERT_TRUE(result == GTHEME_ERR_ARGUMENT || result == GTHEME_ERR_FILE)
                << version << " cut at " << cut << ": " << result;
            ASSERT_STREQ(g_pstMapPalette->szSetName, "Set 0");
        }
        // The uncut bytes must load, or the refusals above would prove nothing about the cuts.
        EXPECT_EQ(THEME_LoadImage(bytes.data(), bytes.size(), 1, 1), GTHEME_OK) << version;
        // The full load has put set 3 in force. Set 0 has to be back before the next version's
        // cuts are checked against it.
        ASSERT_EQ(load((dir_ / "good.dat").string(), 0, 0), GTHEME_OK);
    }
    EXPECT_EQ(load((dir_ / "missing.dat").string(), 0, 0), GTHEME_ERR_FILE);
    EXPECT_EQ(THEME_Load(nullptr, 0, 0), GTHEME_ERR_FILE);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");
    EXPECT_EQ(colour(1, 0).r, 0x81);
}

// A theme file is mapped, not read: a short or damaged file on disk is answered
// by the load exactly as the same bytes in memory are, and a folder, an empty
// file or a missing one is no theme; the loaded set stays each time.
TEST_F(ThemeTest, FilesOnDiskAnswerAsTheirBytesDo)
{
    ASSERT_EQ(load(write("good.dat", tw::encode(smallFile())), 0, 0), GTHEME_OK);
    const std::vector<uint8_t> bytes = tw::encode(smallFile(2, 2, "7.1.0"));
    tw::FileImage damaged = smallFile(2, 2, "7.1.0");
    damaged.sets[1].n = 1000000;
    const std::vector<uint8_t> damagedBytes = tw::encode(damaged);
    // The cuts run from an empty file to one that lacks only its last byte.
    const size_t cuts[] = {0, 1, 31, 32, bytes.size() / 2, bytes.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const int32_t fromMemory = THEME_LoadImage(part.data(), part.size(), 1, 1);
        // The answer from memory is the measure for the disk load, so it must itself be a refusal;
        // otherwise two wrong successes would agree and pass.
        ASSERT_TRUE(fromMemory == GTHEME_ERR_ARGUMENT || fromMemory == GTHEME_ERR_FILE) << fromMemory;
        EXPECT_EQ(load(write("cut.dat", part), 1, 1), fromMemory);
        EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");
    }
    // This compares only the two answers. That neither of them loaded the set is covered by the
    // name check after the folder case.
    EXPECT_EQ(load(write("damaged.dat", damagedBytes), 1, 1),
              THEME_LoadImage(damagedBytes.data(), damagedBytes.size(), 1, 1));
    // A folder can have the name of a theme file and may even open for reading on POSIX systems,
    // so it needs a case of its own.
    fs::create_directories(dir_ / "folder.dat");
    EXPECT_EQ(load((dir_ / "folder.dat").string(), 0, 0), GTHEME_ERR_FILE);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");
    // The whole file loads, and its rows are the set asked for.
    EXPECT_EQ(load(write("whole.dat", bytes), 1, 1), GTHEME_OK);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 3");
}

// ---- Palette ------------------------------------------------------------------------------

TEST_F(ThemeTest, LoadTakesTheSetOfThePaletteMode)
{
    write("theme.dat", tw::encode(smallFile()));
    // The expected set is theme * 2 + mode, the order in which smallFile writes them.
    struct Case {
        int32_t mode;
        int16_t day, night;
        int32_t expectedSet;
    };
    // Automatic mode takes the set of the sun clock's answer.
    const int32_t automatic = MAPPALETTE_GetLocalDayNight();
    // Day and night indexes differ in each case, so taking the wrong one gives a wrong set. Mode 0
    // with day index 1 gives 1 * 2 + 0 = 2; mode 1 with night index 1 gives 1 * 2 + 1 = 3. In mode
    // 2 the night answer gives set 1 and the day answer set 2.
    const Case cases[] = {{0, 1, 0, 2}, {1, 0, 1, 3}, {1, 1, 0, 1}, {2, 1, 0, automatic == 1 ? 1 : 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // The palette is taken down before the parameters change, because their setters act on a
        // palette that exists. The new one then meets the parameters only when it loads.
        MAPPALETTE_Destroy();
        setParams(c.mode, c.day, c.night);
        ASSERT_EQ(MAPPALETTE_Create(), 1);
        ASSERT_EQ(paletteLoad("theme.dat"), 1);
        EXPECT_STREQ(g_pstMapPalette->szSetName, ("Set " + std::to_string(c.expectedSet)).c_str());
        EXPECT_EQ(g_pstMapPalette->lThemeIndex, c.expectedSet / 2);
        EXPECT_EQ(g_pstMapPalette->lMode, c.expectedSet % 2);
        // The choice is also mirrored in the view's frame and in the public state, and these must
        // agree with the palette.
        EXPECT_EQ(view_.stFrame.lPaletteMode, c.expectedSet % 2);
        EXPECT_EQ(pub_.stState.lPaletteIndex, c.expectedSet / 2);
    }
    // A missing theme file fails the load.
    MAPPALETTE_Destroy();
    ASSERT_EQ(MAPPALETTE_Create(), 1);
    EXPECT_EQ(paletteLoad("nothing.dat"), 0);
}

TEST_F(ThemeTest, SwitchingRefusesBadIndexesAndLeavesTheSameSetUntouched)
{
    write("theme.dat", tw::encode(smallFile()));
    ASSERT_EQ(paletteLoad("theme.dat"), 1);
    // The row address and the edit below are two witnesses that choosing the set already in force
    // reloads nothing.
    const uint8_t *rows = g_pstMapPalette->pucColourRows;
    int32_t edited = 0x11223344;
    // The reader's setter answers 0 for success, the palette's functions 0 for refusal. Red is the
    // lowest byte of the packed colour, so 0x11223344 reads back as r = 0x44.
    ASSERT_EQ(THEME_SetRGBA(0, 0, &edited, 1), 0);

    EXPECT_EQ(MAPPALETTE_LoadPltFile(2, 0), 0) << "index = theme count";
    EXPECT_EQ(MAPPALETTE_LoadPltFile(-1, 0), 0);
    EXPECT_EQ(MAPPALETTE_LoadPltFile(0, 2), 0);
    EXPECT_EQ(MAPPALETTE_LoadPltFile(0, 0), 1) << "same index and mode";
    EXPECT_EQ(g_pstMapPalette->pucColourRows, rows);
    EXPECT_EQ(colour(0, 0).r, 0x44) << "the run-time edit is still there";

    // The answers differ on purpose: 0 for refused, 1 for the set already in force, 2 for a real
    // change.
    EXPECT_EQ(MAPPALETTE_LoadPltFile(1, 1), 2);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 3");
    EXPECT_EQ(MAPPALETTE_SetPalette(0, 0), 1);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");
    EXPECT_EQ(MAPPALETTE_SetPalette(5, 0), 0);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");

    // A file that turned bad keeps the set in force.
    write("theme.dat", std::vector<uint8_t>(30, 0));
    // The switch reads the file again under the name given at the load, so it meets the thirty
    // zero bytes just written and must leave theme 0 in place.
    EXPECT_EQ(MAPPALETTE_LoadPltFile(1, 0), 0);
    EXPECT_STREQ(g_pstMapPalette->szSetName, "Set 0");
    EXPECT_EQ(g_pstMapPalette->lThemeIndex, 0);
    EXPECT_EQ(colour(1, 0).r, 0x81);
}

TEST_F(ThemeTest, AutomaticModeNotifiesOnlyARealChange)
{
    // Static because the callback is a plain function pointer, to which only a lambda without
    // captures converts. It is set back to 0 below so that a repeated run in one process starts
    // afresh.
    static int notified = 0;
    notified = 0;
    pub_.stState.pfnAutoMode = [] { ++notified; };
    write("theme.dat", tw::encode(smallFile()));
    ASSERT_EQ(paletteLoad("theme.dat"), 1);
    // Theme 0 by day is already in force: the call succeeds, but there is no change to report.
    EXPECT_EQ(MAPPALETTE_SetAutoPaletteMode(0, 0), 1);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(MAPPALETTE_SetAutoPaletteMode(0, 1), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(MAPPALETTE_SetAutoPaletteMode(0, 1), 1);
    // A refused index answers 0 and must not notify either.
    EXPECT_EQ(MAPPALETTE_SetAutoPaletteMode(7, 0), 0);
    EXPECT_EQ(notified, 1);
}

TEST_F(ThemeTest, GrayMapReadsTheWeightedGray)
{
    write("theme.dat", tw::encode(smallFile()));
    ASSERT_EQ(paletteLoad("theme.dat"), 1);
    // Packs red 200, green 100, blue 50 and alpha 255 from the lowest byte up. The alpha is
    // shifted as an unsigned value, since 0xFF << 24 does not fit a signed int.
    int32_t c = 200 | 100 << 8 | 50 << 16 | static_cast<int32_t>(0xFFu << 24);
    ASSERT_EQ(THEME_SetRGBA(3, 40, &c, 0), 0);
    tagGRGBA out;
    // The palette read takes the key first, then the slot, the reverse of the setter above. With
    // gray off it returns the packed colour unchanged.
    EXPECT_EQ(MAPPALETTE_GetRGBA(40, 3, &out), c);
    EXPECT_EQ(out.r, 200);
    view_.stFrame.bGray = 1;
    // With gray on the return value is the gray level itself, not a packed colour; the three
    // channels carry it and alpha stays as it was. A plain mean of 200, 100 and 50 would be 116,
    // so 140 tells the weighted gray apart from it.
    EXPECT_EQ(MAPPALETTE_GetRGBA(40, 3, &out), 140);
    EXPECT_EQ(out.r, 140);
    EXPECT_EQ(out.g, 140);
    EXPECT_EQ(out.b, 140);
    EXPECT_EQ(out.a, 255);
}

TEST_F(ThemeTest, RunTimeColourAndWidthEditsReachTheRightLevels)
{
    write("theme.dat", tw::encode(smallFile(1, 2)));
    ASSERT_EQ(paletteLoad("theme.dat"), 1);
    // Covers both rows of the set, 2 * 60 = 120 bytes, so that a write that strays into the other
    // row is counted too.
    const int32_t rowBytes = 2 * tf::kWidthRowBytes;
    auto snapshot = [&] {
        return std::vector<uint8_t>(g_pstMapPalette->pucWidthRows, g_pstMapPalette->pucWidthRows + rowBytes);
    };
    auto differing = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            n += a[i] != b[i];
        }
        return n;
    };
    setLevel(9);
    // Widths: all levels change 15 bytes of one row, else only the current level's.
    std::vector<uint8_t> before = snapshot();
    const char byte2 = 2;
    // Clears the calls recorded so far, so that the count below belongs to this one edit.
    navi::fake::reset();
    THEME_SetLineWidth(&byte2, 1, 77, 1);
    // One byte at each of the 15 levels. The new width 77 differs from the old 2, so each write
    // shows as a difference.
    EXPECT_EQ(differing(before, snapshot()), 15);
    EXPECT_EQ(navi::fake::callCount("GGI_SetFontInfo"), 1) << "the text sizes are rebuilt";
    for (int32_t level = 0; level < tf::kLevels; ++level) {
        setLevel(level);
        EXPECT_EQ(THEME_GetLineWidth(1, 2), 77);
        // The neighbouring byte keeps the row's own value, 0 * 16 + 1 + 1 = 2.
        EXPECT_EQ(THEME_GetLineWidth(1, 1), 2);
    }
    setLevel(9);
    before = snapshot();
    const char byte0 = 0;
    THEME_SetLineWidth(&byte0, 0, 5, 0);
    EXPECT_EQ(differing(before, snapshot()), 1);
    EXPECT_EQ(THEME_GetLineWidth(0, 0), 5);
    setLevel(8);
    // The edit was made at level 9 only, so level 8 still has the original 1.
    EXPECT_EQ(THEME_GetLineWidth(0, 0), 1);
    const char badByte = 4;
    before = snapshot();
    // A byte number past 3 and a null pointer must both be ignored; the setter's effect is judged
    // by the rows alone.
    THEME_SetLineWidth(&badByte, 0, 5, 1);
    THEME_SetLineWidth(nullptr, 0, 5, 1);
    EXPECT_EQ(differing(before, snapshot()), 0);

    // Colours: one slot at the current level, or at every level.
    int32_t red = 0xFF0000FF;
    setLevel(3);
    // Slot 5 of key 1, at level 3 only. The next checks look at the neighbouring slot and the
    // neighbouring level, which must keep 0x81.
    ASSERT_EQ(THEME_SetRGBA(5, 1, &red, 0), 0);
    EXPECT_EQ(colour(1, 5).r, 0xFF);
    EXPECT_EQ(colour(1, 4).r, 0x81);
    setLevel(4);
    EXPECT_EQ(colour(1, 5).r, 0x81);
    ASSERT_EQ(THEME_SetRGBA(5, 1, &red, 1), 0);
    for (int32_t level = 0; level < tf::kLevels; ++level) {
        setLevel(level);
        EXPECT_EQ(colour(1, 5).r, 0xFF);
        EXPECT_EQ(colour(0, 5).r, 0x80) << "other rows keep theirs";
    }
    // A null colour and slot 12, the first past the row, are refused with 1.
    EXPECT_EQ(THEME_SetRGBA(5, 1, nullptr, 1), 1);
    EXPECT_EQ(THEME_SetRGBA(12, 1, &red, 1), 1);
}

TEST_F(ThemeTest, VersionCompareParsesAllThreeNumbers)
{
    struct Case {
        const char *version;
        int32_t expected;
    };
    // The answer is 0 below 7.1.0, 1 for exactly 7.1.0 and 2 above it. "10.0.0" needs a comparison
    // by number, since as text it would sort before "7". A leading letter and trailing words do
    // not matter, and a version with fewer than three numbers counts as older.
    const Case cases[] = {
        {"7.1.0", 1},  {"v7.1.0 beta", 1}, {"7.2.0 ", 2}, {"7.0.5 ", 0}, {"7.1.5", 2},
        {"7.2.0", 2},  {"7.0.9", 0},       {"6.9.9", 0},  {"10.0.0", 2}, {"7.1.1 x", 2},
        {"7.1", 0},    {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        tw::FileImage file = smallFile(1, 1, c.version);
        // -5 is none of the possible answers, so a call that leaves the result unwritten fails the
        // check.
        int32_t result = -5;
        EXPECT_EQ(THEME_GetVersionCompare(wide(write("v.dat", tw::encode(file))).data(), &result), 0);
        EXPECT_EQ(result, c.expected);
    }
    int32_t result = 0;
    // The return value tells the failures apart: -1 for a file that is missing or too short to
    // hold a version, 1 for a null path.
    EXPECT_EQ(THEME_GetVersionCompare(wide((dir_ / "none.dat").string()).data(), &result), -1);
    EXPECT_EQ(THEME_GetVersionCompare(nullptr, &result), 1);
    EXPECT_EQ(THEME_GetVersionCompare(wide(write("short.dat", {'7', '.'})).data(), &result), -1);
}

TEST_F(ThemeTest, PaletteListNamesTheDayOrNightSetOfEveryTheme)
{
    write("theme.dat", tw::encode(tw::buildThemes({true, false})));
    ASSERT_EQ(paletteLoad("theme.dat"), 1);
    // The flag is 1 for day here, the reverse of the reader's mode, where 0 is day.
    for (const int32_t day : {1, 0}) {
        tagGPALETTELIST list{};
        ASSERT_EQ(MAPPALETTE_GetPaletteList(day, &list), 1);
        ASSERT_EQ(list.lCount, static_cast<int32_t>(tw::themeNames().size()));
        for (int32_t t = 0; t < list.lCount; ++t) {
            const std::string expected = tw::themeNames()[static_cast<size_t>(t)] + (day ? " Day" : " Night");
            EXPECT_EQ(list.pstItems[t].lIndex, t);
            // The names in the list are 16-bit strings. The expected one is widened character by
            // character, which is exact because it is ASCII.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(list.pstItems[t].szName)),
                      std::u16string(expected.begin(), expected.end()));
        }
    }
    tagGPALETTEITEM items[2];
    EXPECT_EQ(THEME_GetThemeNameList(2, items), 1);
    EXPECT_EQ(THEME_GetThemeNameList(0, nullptr), 1);
}

// ---- The written themes follow the authoring rules ---------------------------------------------

int32_t distance(const tw::Rgba &a, const tw::Rgba &b)
{
    // Leaves alpha out. For example, (200, 100, 50) and (190, 110, 60) are 10 + 10 + 10 = 30
    // apart, just enough for the limit below.
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(ThemeAuthoring, EveryRoadClassHasItsOwnFillByDayAndNight)
{
    constexpr int32_t kMinDistance = 30;   // sum of channel differences, visible apart
    for (int32_t theme = 0; theme < static_cast<int32_t>(tw::themeNames().size()); ++theme) {
        for (const bool night : {false, true}) {
            // The lowest, the middle and the top level stand for the range.
            for (int32_t level : {0, 7, 14}) {
                const tw::Rgba backgrounds[] = {tw::styledColour(theme, night, 2, 0, level),
                                                tw::styledColour(theme, night, 5, 0, level)};
                for (int32_t a = tw::kFirstStyledClass; a <= tw::kLastStyledClass; ++a) {
                    const tw::Rgba fa = tw::styledColour(theme, night, tw::roadClassKey(a), 0, level);
                    for (const tw::Rgba &bg : backgrounds) {
                        EXPECT_GE(distance(fa, bg), kMinDistance) << "class " << a << " theme " << theme << " night " << night;
                    }
                    // Starting at a + 1 compares each pair of classes once and no class with
                    // itself.
                    for (int32_t b = a + 1; b <= tw::kLastStyledClass; ++b) {
                        const tw::Rgba fb = tw::styledColour(theme, night, tw::roadClassKey(b), 0, level);
                        EXPECT_GE(distance(fa, fb), kMinDistance)
                            << "classes " << a << " and " << b << " theme " << theme << " night " << night;
                    }
                }
            }
        }
    }
}

TEST(ThemeAuthoring, RoadWidthsGrowWithLevelAndImportance)
{
    for (int32_t c = tw::kFirstStyledClass; c <= tw::kLastStyledClass; ++c) {
        const int32_t key = tw::roadClassKey(c);
        // Starts at 1 because each level is compared with the one below it. Widths may stay equal
        // from level to level but must not shrink.
        for (int32_t level = 1; level < tf::kLevels; ++level) {
            for (int32_t b = 0; b < 2; ++b) {
                EXPECT_GE(tw::styledWidth(0, false, key, b, level), tw::styledWidth(0, false, key, b, level - 1))
                    << "class " << c << " byte " << b;
            }
        }
        EXPECT_GT(tw::styledWidth(0, false, key, 1, 14), tw::styledWidth(0, false, key, 0, 14)) << "border wider";
    }
    // Motorway, trunk, primary, secondary, tertiary, minor, service.
    const int32_t byImportance[] = {1, 3, 5, 6, 7, 8, 11};
    // Only neighbours in the list are compared; as the test is strict, that orders all seven
    // classes. A new class has to be put in at its place of importance.
    for (size_t i = 1; i < std::size(byImportance); ++i) {
        for (int32_t level : {8, 14}) {
            EXPECT_GT(tw::styledWidth(0, false, tw::roadClassKey(byImportance[i - 1]), 0, level),
                      tw::styledWidth(0, false, tw::roadClassKey(byImportance[i]), 0, level))
                << byImportance[i - 1] << " over " << byImportance[i] << " at level " << level;
        }
    }
}

TEST(ThemeAuthoring, DrawerKeysHaveRowsOfTheirOwnAndTextRowsServeThreeSizes)
{
    // The keys the drawers read (background, roads and their flags, routes,
    // junction zoom, texts, blocks, buildings, traffic).
    std::vector<int32_t> keys = {2, 5, 18, 31, 32, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57, 61, 65, 66, 0x43,
                                 0x4B, 76, 77, 0x4E, 0x4F, 0x50, 0x55, 0x56, 81, 82, 83, 0x90, 145, 0x92, 0x93,
                                 158, 244, 245, 246, 247, 248, 250, 251, 252, 253};
    // Types 25 to 40 become keys 184 to 199.
    for (int32_t type = 25; type <= 40; ++type) {
        keys.push_back(type + 159);
    }
    // Gathers the keys that the writer styles and requires a role text for each. The loop after it
    // then finds any key in the list above that has no style.
    std::set<int32_t> styled;
    for (const tw::KeyStyle &s : tw::styleTable()) {
        styled.insert(s.key);
        EXPECT_NE(std::string(s.role), "") << s.key;
    }
    for (int32_t key : keys) {
        EXPECT_TRUE(styled.count(key)) << "key " << key;
    }
    const int32_t textKeys[] = {68, 74, 84, 0x55, 143, 144, 148, 157};
    for (int32_t key : textKeys) {
        // For text keys the first three width bytes are the small, medium and large size, which
        // must be positive and strictly rising.
        const int32_t small = tw::styledWidth(0, false, key, 0, 7);
        const int32_t medium = tw::styledWidth(0, false, key, 1, 7);
        const int32_t large = tw::styledWidth(0, false, key, 2, 7);
        EXPECT_GT(small, 0) << key;
        EXPECT_LT(small, medium) << key;
        EXPECT_LT(medium, large) << key;
    }
}

}  // namespace

// ---- Sun clock --------------------------------------------------------------------------------

namespace {

// Sets the device's time zone for one test.
class ZoneScope {
public:
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer from getenv. had_ keeps an unset variable apart from an empty one. The zone belongs
    // to the whole process, so tests that use this must not run in parallel threads.
    explicit ZoneScope(const char *zone)
    {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone; changing the variable alone need not reach its
        // local time functions.
        tzset();
    }
    // Runs also when a failed ASSERT leaves the test early, so the zone does not leak into later
    // tests.
    ~ZoneScope()
    {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// NOAA's solar calculation (the Julian-century form of their spreadsheet):
// sunrise and sunset in minutes of universal time, or false for a polar day.
bool noaaSunUTC(int year, int month, int day, double lat, double lon, double *rise, double *set)
{
    const double pi = 3.14159265358979323846;
    auto rad = [pi](double d) { return d * pi / 180.0; };
    auto deg = [pi](double r) { return r * 180.0 / pi; };
    // Counts the year from March, so January and February belong to the year before and a leap day
    // falls at the end. For 2026-06-21, a is 0, y is 6826 and m is 3, which gives day number
    // 2461213.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    const long jdn = day + (153 * m + 2) / 5 + 365L * y + y / 4 - y / 100 + y / 400 - 32045;
    // The day number stands for noon of universal time, and the longitude moves it to local noon.
    // At 11.97 degrees east that is about 48 minutes earlier.
    const double jd = jdn - 0.5 + 0.5 - lon / 360.0;   // about local noon
    // Julian centuries since the J2000.0 epoch; the polynomials below take their time in this unit
    // and give degrees, apart from the eccentricity e, which is a pure number.
    const double jc = (jd - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + jc * (36000.76983 + jc * 0.0003032), 360.0);
    const double ma = 357.52911 + jc * (35999.05029 - 0.0001537 * jc);
    const double e = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc);
    const double c = std::sin(rad(ma)) * (1.914602 - jc * (0.004817 + 0.000014 * jc)) +
                     std::sin(rad(2 * ma)) * (0.019993 - 0.000101 * jc) + std::sin(rad(3 * ma)) * 0.000289;
    const double omega = 125.04 - 1934.136 * jc;
    const double appLong = l0 + c - 0.00569 - 0.00478 * std::sin(rad(omega));
    const double meanObliq = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60;
    const double obliq = meanObliq + 0.00256 * std::cos(rad(omega));
    const double decl = std::asin(std::sin(rad(obliq)) * std::sin(rad(appLong)));
    const double yy = std::pow(std::tan(rad(obliq / 2)), 2);
    // The equation of time in minutes. The factor 4 is the number of minutes the Earth needs to
    // turn by one degree.
    const double eqTime = 4 * deg(yy * std::sin(2 * rad(l0)) - 2 * e * std::sin(rad(ma)) +
                                  4 * e * yy * std::sin(rad(ma)) * std::cos(2 * rad(l0)) -
                                  0.5 * yy * yy * std::sin(4 * rad(l0)) - 1.25 * e * e * std::sin(2 * rad(ma)));
    // Sunrise is taken at a zenith angle of 90.833 degrees. The extra 50 arc minutes allow for
    // refraction and for the sun's radius, as its upper edge counts.
    const double cosHa = std::cos(rad(90.833)) / (std::cos(rad(lat)) * std::cos(decl)) - std::tan(rad(lat)) * std::tan(decl);
    // Outside -1 to 1 the sun does not cross the horizon on that day: below -1 it stays up, above
    // 1 it stays down. Both answer false, leave the outputs unwritten and keep acos within its
    // range.
    if (cosHa < -1 || cosHa > 1) {
        return false;
    }
    const double ha = deg(std::acos(cosHa));
    // The minutes are not wrapped into one day. At 120 degrees east noon is near 720 - 480 = 240,
    // so a midsummer sunrise comes out negative, that is, on the day before in universal time.
    const double noon = 720 - 4 * lon - eqTime;
    *rise = noon - 4 * ha;
    *set = noon + 4 * ha;
    return true;
}

// Fields not set here are zero. The casts narrow without a range check, so the arguments must be
// valid dates and times.
tagGDATETIME at(int year, int month, int day, int hour, int minute)
{
    tagGDATETIME t{};
    t.date.year = static_cast<uint16_t>(year);
    t.date.month = static_cast<uint8_t>(month);
    t.date.day = static_cast<uint8_t>(day);
    t.time.hour = static_cast<uint8_t>(hour);
    t.time.minute = static_cast<uint8_t>(minute);
    return t;
}

}  // namespace

TEST(SunClock, DayOfYearCountsLeapYears)
{
    struct Case {
        int year, month, day, expected;
    };
    // Midsummer 2026 is day 31 + 28 + 31 + 30 + 31 + 21 = 172. The first of March shows the leap
    // day: 61 with it, 60 without.
    const Case cases[] = {{2026, 1, 1, 1},   {2026, 6, 21, 172}, {2026, 12, 31, 365}, {2024, 12, 31, 366},
                          {2024, 3, 1, 61},  {2026, 3, 1, 60},   {2000, 3, 1, 61},    {2100, 3, 1, 61}};
    for (const Case &c : cases) {
        // 2100 is no leap year, but the count only follows the four-year rule.
        EXPECT_EQ(CalcJulianDay(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(SunClock, ShanghaiMidsummerAndTheNightMinutes)
{
    // Sunrise and sunset come back in the device's local time, so the expected hours hold only
    // under this zone.
    ZoneScope zone("Asia/Shanghai");
    int32_t rise[2];
    int32_t set[2];
    ASSERT_EQ(MAPPALETTE_GetSunTimes(30.0, 120.0, 2026, 6, 21, rise, set), GSUN_NORMAL);
    EXPECT_EQ(rise[0], 4);
    EXPECT_EQ(rise[1], 59);
    EXPECT_EQ(set[0], 19);
    EXPECT_EQ(set[1], 3);
    struct Case {
        int hour, minute, night;
    };
    // The minutes of sunrise, 4:59, and of sunset, 19:03, both count as night. Day runs from 5:00
    // through 19:02.
    const Case cases[] = {{0, 0, 1}, {4, 58, 1}, {4, 59, 1}, {5, 0, 0}, {12, 0, 0}, {19, 2, 0}, {19, 3, 1}, {23, 59, 1}};
    for (const Case &c : cases) {
        const tagGDATETIME now = at(2026, 6, 21, c.hour, c.minute);
        EXPECT_EQ(MAPPALETTE_IsNightAt(30.0, 120.0, &now), c.night) << c.hour << ":" << c.minute;
    }
}

TEST(SunClock, SampleCityAgreesWithNoaaInStockholmTime)
{
    ZoneScope zone("Europe/Stockholm");
    struct Case {
        // The offset is written out by hand, so that the expected value does not depend on the
        // zone conversion under test. 20 March lies before the change to summer time, 23 September
        // before the change back.
        int month, day, zoneMinutes;   // summer time +2 h, winter +1 h
    };
    const Case cases[] = {{6, 21, 120}, {12, 21, 60}, {3, 20, 60}, {9, 23, 120}};
    const double lat = 57.7;
    const double lon = 11.97;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "-" << c.day);
        double rise = 0, set = 0;
        ASSERT_TRUE(noaaSunUTC(2026, c.month, c.day, lat, lon, &rise, &set));
        int32_t ourRise[2];
        int32_t ourSet[2];
        ASSERT_EQ(MAPPALETTE_GetSunTimes(lat, lon, 2026, c.month, c.day, ourRise, ourSet), GSUN_NORMAL);
        // Both sides are minutes after local midnight. Three minutes of tolerance leave room for
        // whole-minute results and for a simpler formula than the one above.
        EXPECT_NEAR(ourRise[0] * 60 + ourRise[1], rise + c.zoneMinutes, 3.0);
        EXPECT_NEAR(ourSet[0] * 60 + ourSet[1], set + c.zoneMinutes, 3.0);
    }
}

TEST(SunClock, PolarDayAndNight)
{
    ZoneScope zone("Europe/Oslo");
    int32_t rise[2];
    int32_t set[2];
    EXPECT_EQ(MAPPALETTE_GetSunTimes(69.6, 18.9, 2026, 6, 21, rise, set), GSUN_ALWAYS_DAY);
    EXPECT_EQ(MAPPALETTE_GetSunTimes(69.6, 18.9, 2026, 12, 21, rise, set), GSUN_ALWAYS_NIGHT);
    // The same December date gives polar day in the south, so the sign of the latitude must count.
    EXPECT_EQ(MAPPALETTE_GetSunTimes(-69.6, 18.9, 2026, 12, 21, rise, set), GSUN_ALWAYS_DAY);
    // Noon in December must still be night and the hour after midnight in June still day, so the
    // polar answer may not fall back on fixed hours.
    for (int hour : {0, 6, 12, 18, 23}) {
        const tagGDATETIME june = at(2026, 6, 21, hour, 30);
        const tagGDATETIME december = at(2026, 12, 21, hour, 30);
        EXPECT_EQ(MAPPALETTE_IsNightAt(69.6, 18.9, &june), 0) << hour;
        EXPECT_EQ(MAPPALETTE_IsNightAt(69.6, 18.9, &december), 1) << hour;
    }
}
