// Engine parameters: every id reaches its storage and its module, the
// orientation-dependent getters, the bit and flag rules, deferred graphics
// changes, the start-up push and the results of get and set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "tests/frame/config_fixture.h"

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Returns the whole log in call order. Comparing against it is strict: one extra, missing or
// misplaced module call fails the test.
std::vector<std::string> callTexts()
{
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls()) {
        out.push_back(c.text());
    }
    return out;
}

// Text of one environment notification. In the tests below kind 0 follows a font change, 1 a
// language change, 2 the blocks switch and 4 the palette mode.
std::string env(int kind) { return "GGI_NotifyEnvChange(" + std::to_string(kind) + ", 0, 0, 0, 0, 0)"; }

// Gives each test a freshly loaded configuration and a copy of its working block. Tests that go
// through many cases call restore() between them, so a case never sees values that an earlier one
// stored.
class ParamTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        ASSERT_TRUE(load());
        // Taken straight after loading, before a test can change the block. restore() and the
        // comparison of whole blocks both rely on this copy.
        std::memcpy(snapshot_, g_stCFGConfig.aucWorking, sizeof(snapshot_));
        fake::reset();
    }
    // The loaded working block and runtime values again, and an empty call log.
    void restore()
    {
        std::memcpy(g_stCFGConfig.aucWorking, snapshot_, sizeof(snapshot_));
        // Runtime values live outside the working block, so copying the block back is not enough.
        // The log is cleared last so that nothing done here counts as a call of the next case.
        CFG_InitValue();
        fake::reset();
    }
    static int32_t get(int32_t id)
    {
        // An unlikely start value: if the getter reports success without writing, the comparison
        // shows -12345 instead of a plausible 0.
        int32_t v = -12345;
        EXPECT_EQ(CFG_GetParam(id, &v), 0) << id;
        return v;
    }
    static int32_t set(int32_t id, int32_t v) { return CFG_SetParam(id, &v); }
    // Writes the block directly, past CFG_SetParam, so a test can plant a value without triggering
    // module calls or range rules.
    static void put32(uint32_t offset, int32_t v) { cfg::WriteI32(g_stCFGConfig.aucWorking, offset, v); }
    // Stores left, top, right and bottom as four consecutive 32-bit values, the layout in which
    // the rectangle parameters are read back.
    static void putRect(uint32_t offset, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        put32(offset, l);
        put32(offset + 4, t);
        put32(offset + 8, r);
        put32(offset + 12, b);
    }

    uint8_t snapshot_[cfg::kBlockSize];
};

// ---- Every id -------------------------------------------------------------------------------

constexpr int32_t kRuntime = -2;  // a runtime value of the record
// Both markers are negative, so a test of offset >= 0 is enough to tell whether a row has a place
// in the block.
constexpr int32_t kNone = -1;     // not kept by the configuration

// Describes one parameter completely: where it is kept, what setting it must call and who answers
// a get. A new parameter needs one such row, or an entry in the coverage test if it has a test of
// its own.
struct Row {
    int32_t id;
    int32_t offset;                       // block offset, kRuntime or kNone
    int width;                            // 4 or 2 bytes
    int32_t value;                        // the value set
    std::vector<std::string> setCalls;    // every call the set makes
    // The named query is scripted to answer 41, except for the camera alert, where it answers 7.
    std::string live = "";                // the module query the get makes ("" reads the storage)
    // Differs from 41 where the answer is converted. The safety modes are one higher in the
    // module, so 41 reads as 40 and setting 3 pushes 4; G_GUIDE_OPTION1 turns 41 into 1.
    int32_t liveExpect = 41;              // get's answer when that query returns 41
};

// Shorthand for a parameter that is just stored: setting 3 calls no module, and a get reads the
// block.
Row S(int32_t id, int32_t offset, int width = 4) { return {id, offset, width, 3, {}}; }

// The expected calls hold for the loaded defaults, so some depend on other parameters. Setting the
// style variant to 1 pushes 9, for instance, because style 0 adds 1 to the variant's 8. Mask rows
// use 3, so two bits give two calls, such as kinds 6 and 7.
const std::vector<Row> &rows()
{
    const std::string img1 = "dbl_imgl_GetCurrentImagePix(1)";
    const std::string img0 = "dbl_imgl_GetCurrentImagePix(0)";
    static const std::vector<Row> table = {
        {G_SYS_ORIENTATION, 7668, 4, 1, {"MAPPUB_SetMapDisOri(1)"}},
        {G_SYS_LANGUAGE, 8000, 4, 1,
         {"poi_SetParam(4, 1)", "mcc_SetParam(4, 1)", "map_SetParam(3, 1)", "safe_SetParam(0, 1)",
          "guide_SetParam(20, 1)", env(1), "MAPPUB_SetAsciiWidth()"}},
        {G_SYS_BACKGROUND, kRuntime, 4, 1, {}},
        S(G_LOC_GPS_TYPE, 7556),
        S(G_LOC_TIMER_ON, 7560),
        S(G_MAP_START_VIEW_MODE, 7896),
        S(G_MAP_0401, 7900, 2),
        S(G_MAP_START_PITCH, 7902, 2),
        S(G_MAP_START_SCALE_LEVEL, 7904),
        S(G_MAP_0404, 7908),
        {G_MAP_FONT_SIZE, 7976, 4, 2,
         {"MAPPUB_GetViewFontSize()", "MAPPUB_SetViewFontSize(2)", "MAPPUB_SetEngineFont()", "MAPPUB_SetGGIFont()",
          env(0)}},
        {G_MAP_OPTION0, 7980, 4, 3, {"map_SetParam(0, 3)"}, "map_GetParam"},
        {G_MAP_POI_PRIORITY, 7984, 4, 3, {"map_SetParam(1, 3)"}, "map_GetParam"},
        {G_MAP_OPTION4, 7988, 4, 3, {"map_SetParam(4, 3)"}},
        {G_MAP_SHOW_BLOCKS, 7992, 4, 1, {env(2)}},
        S(G_MAP_CAR_POSITION, 8004),
        S(G_MAP_040B, 8008),
        {G_MAP_SHOW_SIGNPOST, 8012, 4, 3, {"MAPPARAM_SetVMMapParam(5, 3)"}},
        {G_MAP_SHOW_GUIDEPOST, 8016, 4, 3, {"MAPPARAM_SetVMMapParam(6, 3)"}},
        S(G_MAP_ANIMATION, 8020),
        {G_MAP_ICON_PIXSET, kRuntime, 4, 3,
         {"GGI_FreeCacheBitmaps()", "MAPPUB_SetMapLogoSize()", img1, img0, "GGI_ResetImageManageBitmaps(576, 0)"}},
        S(G_MAP_MULTIROUTE, 8024),
        {G_MAP_SHOW_CURSOR, kRuntime, 4, 3, {}},
        {G_MAP_OPTION7, kRuntime, 4, 1, {"MAPPARAM_SetVMMapParam(7, 3)"}},
        S(G_MAP_SHOW_GPSDIR, 8028),
        {G_MAP_MATCHROAD_MODE, 8032, 4, 1, {"map_SetParam(5, 1)"}},
        S(G_MAP_PLAIN_MODE, 8036),
        {G_MAP_GRAY, 10916, 4, 3, {"MAPCTRL_SetMapColorGray(3)"}},
        {G_MAP_STYLE, 8040, 4, 2, {"map_SetParam(9, 2)"}},
        {G_MAP_STYLE_SUB, 8044, 4, 1, {"map_SetParam(9, 9)"}},
        S(G_MAP_FONT_KIND, 8048),
        {G_PALETTE_MODE, 8116, 4, 1, {"MAPPALETTE_ChangePaletteMode(1)", env(4)}},
        {G_PALETTE_DAY, 8120, 2, 3, {"MAPPALETTE_SetPalette(3, 0)"}},
        {G_PALETTE_NIGHT, 8122, 2, 3, {"MAPPALETTE_SetPalette(3, 1)"}},
        S(G_PALETTE_0503, 8124, 2),
        S(G_PALETTE_0504, 8126, 2),
        {G_TMC_ON, 9472, 4, 1, {"traf_SetParam(2, 1)"}, "traf_GetParam"},
        {G_TMC_SHOW, 9476, 4, 3, {"traf_SetParam(3, 0)"}},
        S(G_TMC_FREQUENCY, 9480),
        S(G_TMC_0604, 9484),
        S(G_TPEG_RADIUS1, 9488),
        S(G_TPEG_RADIUS2, 9492),
        S(G_TMC_0607, 9496),
        S(G_TMC_0608, 9500),
        S(G_TMC_0609, 9504),
        S(G_TMC_0610, 9508),
        {G_TMC_SOURCE, 9512, 4, 1, {"traf_SetParam(1, 1)", "TMC_SetSelectedCity(-1)"}, "traf_GetParam"},
        S(G_TPEG_SPEAK_OFF, 9516),
        S(G_TMC_CITY_TRAFFIC_STYLE, 9520),
        {G_GUIDEK_OPTION4, 9524, 2, 3, {"guide_SetParam(4, 3)"}, "guide_GetParam"},
        {G_GUIDEK_OPTION5, 9526, 2, 3, {"guide_SetParam(5, 3)"}, "guide_GetParam"},
        {G_GUIDEK_OPTION6, 9528, 4, 3, {"guide_SetParam(6, 3)"}, "guide_GetParam"},
        {G_DEMO_RUNNING, 9552, 4, 3, {}, "sim_IsSimulating"},
        {G_DEMO_SPEED, 9556, 4, 3, {"sim_SetSpeed(3)"}, "sim_GetSpeed"},
        S(G_DEMO_RATE, 9560),
        S(G_FAV_OPTION0, 9600),
        S(G_TRACK_RECORD, 9604),
        S(G_FAV_0902, 9608),
        S(G_FAV_0903, 9612),
        S(G_FAV_0904, 9616),
        {G_FAV_DRAW_CATEGORIES, 9620, 4, 3, {"FAV_GetFavoriteListForDraw(3)"}},
        {G_TRACK_REPLAY_INTERVAL, kRuntime, 4, 3, {}},
        {G_GUIDE_OPTION1, 9664, 4, 3, {"guide_SetParam(1, 3)"}, "guide_GetParam", 1},
        S(G_GUIDE_ROUTE_STYLE, 7996),
        {G_GUIDE_OPTION15, 9668, 4, 3, {"guide_SetParam(15, 3)"}, "guide_GetParam"},
        {G_GUIDE_PROMPT_FREQ, 9672, 4, 3, {"guide_SetParam(7, 3)"}, "guide_GetParam"},
        {G_GUIDE_VOICE_ON, 9676, 4, 1, {}},
        S(G_GUIDE_SPEAK_REROUTE, 9680),
        {G_GUIDE_OPTION22, 9684, 4, 3, {"guide_SetParam(22, 3)"}, "guide_GetParam"},
        {G_GUIDE_OPTION23, 9688, 4, 3, {"guide_SetParam(23, 3)"}, "guide_GetParam"},
        {G_GUIDE_OPTION24, 9692, 4, 3, {"guide_SetParam(24, 3)"}, "guide_GetParam"},
        S(G_GUIDE_0A0A, 9696),
        S(G_GUIDE_0A0B, 9700),
        S(G_GUIDE_OVERVIEW_PARAM, 9704),
        {G_GUIDE_OPTION13, 9708, 4, 3, {"guide_SetParam(13, 3)"}, "guide_GetParam"},
        {G_GUIDE_OPTION26, kNone, 4, 3, {"guide_SetParam(26, 3)"}, "guide_GetParam"},
        S(G_GUIDE_ROUTE_HIGHLIGHT, 9712),
        {G_GUIDE_MAP_OPTION2, 9716, 4, 3, {"MAPPARAM_SetVMMapParam(2, 3)"}},
        {G_GUIDE_CTRL_LEVEL, kNone, 4, 3, {"MAPCTRL_SetDynamicFrameMax(3, 2)"}, "MAPCTRL_GetDynamicFrameMax"},
        {G_GUIDE_MAP_OPTION8, kNone, 4, 3, {"MAPPARAM_SetVMMapParam(8, 3)"}, "MAPPARAM_GetVMMapParam"},
        {G_GUIDE_MAINROAD, kNone, 4, 3, {"MAPGUD_SetMainRoad(3)"}, "MAPGUD_GetMainRoad"},
        S(G_ROUTE_OPTION0, 9748),
        S(G_ROUTE_RULE, 9752),
        S(G_ROUTE_OPTION2, 9756),
        S(G_ROUTE_AVOID_FLAGS, 9760),
        S(G_ROUTE_AVOID_TRAFFIC, 9764),
        S(G_ROUTE_TRAFFIC_REPLAN, 9768),
        S(G_TTS_ROLE, 10104),
        S(G_LOGO_0D00, 10128),
        S(G_SOUND_MUTE, 10692),
        S(G_SOUND_VOLUME, 10696),
        S(G_SOUND_0E02, 10700),
        S(G_SOUND_VOLUME_ON, 10704),
        S(G_SOUND_CROSSAREA, 10708),
        S(G_SOUND_CROSSAREA2, 10712),
        S(G_SOUND_FRONT_TRAFFIC, 10716),
        S(G_SAFE_ON, 10752),
        {G_SAFE_DANGER_MASK1, 10756, 4, 3, {"safe_SetParam(2, 6)", "safe_SetParam(2, 7)"}},
        {G_SAFE_DANGER_MASK2, 10760, 4, 3, {"safe_SetParam(2, 40)", "safe_SetParam(2, 41)"}},
        {G_SAFE_SPEEDLIMIT_MODE, 10764, 4, 3, {"safe_SetParam(4, 4)"}, "safe_GetParam", 40},
        {G_SAFE_CAMERA_MODE, 10768, 4, 3, {"safe_SetParam(3, 4)"}, "safe_GetParam", 40},
        {G_SAFE_DANGER_MODE, 10772, 4, 3, {"safe_SetParam(5, 4)"}, "safe_GetParam", 40},
        {G_SAFE_OPTION6, 10776, 4, 3, {"safe_SetParam(6, 3)"}, "safe_GetParam"},
        {G_SAFE_OPTION7, 10780, 4, 3, {"safe_SetParam(7, 3)"}, "safe_GetParam"},
        {G_SAFE_OPTION8, 10784, 4, 3, {"safe_SetParam(8, 3)"}, "safe_GetParam"},
        {G_SAFE_CAMERA_ALERT, 10788, 4, 1, {"safe_SetParam(1, 1)"}, "safe_GetParam", 85},
        S(G_EXT_1000, 10860),
        {G_LOC_MODE, 10884, 4, 3, {"loc_SetMode(3)"}},
        S(G_LOC_COMPASS_OFF, 10888),
        S(G_LOC_MATCH_OFF, 10892),
        S(G_LOC_1103, 10896),
        S(G_POI_AROUND_RANGE, 10900),
        S(G_MAP_BUS_MODE, 10904),
        S(G_LOC_GYRO, 10908),
        S(G_MAP_CAR_ICON, 10912),
        S(G_EXT_1108, 10920),
        S(G_MAP_ROAD_OPAQUE, 10924),
        S(G_LOC_UPDATE_RATE, 10928),
        S(G_TMC_FCD_ON, 10932),
        S(G_EXT_110C, 10936),
        S(G_GUIDE_110D, 10940),
        S(G_GUIDE_110E, 10944),
        {G_MAP_ANTIALIAS, 10948, 4, 3, {"GGI_SetAntialias(3)"}},
        S(G_MAP_1110, 10952),
        S(G_MAP_1111, 10956),
        S(G_MAP_SHOW_COMPASS, 10960),
        S(G_MAP_SHOW_ROUTE_EVENTS, 10964),
        S(G_MAP_SHOW_TRAFFIC_EVENTS, 10968),
        {G_MAP_DASH_ANTIALIAS, 10976, 4, 3, {"map_SetParam(10, 3)"}},
        S(G_TFB_SHOW_COUNT, 11012),
        S(G_TFB_DISTANCE, 11016),
        S(G_PCD_INTERVAL, 11020),
        S(G_TFB_SHOW_PIC, 11040),
        S(G_MAP_PREDRAW, 11044),
        {G_PCD_ON, 7620, 4, 1, {"PCD_Startup()"}},
        S(G_NET_4001, 7624),
        S(G_POI_NET_SUPPLEMENT, 7628),
        S(G_UGC_ON, 7632),
        S(G_TFB_ON, 7636),
        S(G_NET_DATA_ON, 7640),
        {G_AUTOZOOM_ON, kRuntime, 4, 3, {}},
        {G_AUTOZOOM_DELAY, kRuntime, 4, 3, {}},
        {G_POI_OPTION3, kRuntime, 4, 3, {"poi_SetParam(3, 3)"}, "poi_GetParam"},
        {G_MAP_MODE2, kRuntime, 4, 3, {}},
        {G_MAP_CAR_MODEL, kRuntime, 4, 3, {}},
        {G_MAP_NOLOCK, kRuntime, 4, 3, {}},
        {G_MAP_CITY_TRAFFIC, kRuntime, 4, 3, {}},
        {G_MAP_ROUTE_COLOR, kRuntime, 4, 3, {}},
        {G_MAP_25DMARK_PIXSET, kRuntime, 4, 3,
         {"GGI_FreeCacheBitmaps()", "MAPPUB_SetMap25DMarkSize()", img1, img0, "GGI_ResetImageManageBitmaps(576, 0)"}},
        {G_MAP_EXTRA_CLASSES, kRuntime, 4, 3, {}},
    };
    return table;
}

// Runs each row in both directions. The set must reach the storage and make exactly the listed
// calls; the get must then answer from the module, from the block or from the runtime value,
// depending on the row.
TEST_F(ParamTest, EveryIntegerParameterReachesItsStorageAndItsModule)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.id);
        restore();
        // A two-byte parameter is read through a pointer to 16 bits, so it gets a variable of that
        // width instead of the first half of a 32-bit one.
        const int16_t v16 = static_cast<int16_t>(row.value);
        const void *in = row.width == 2 ? static_cast<const void *>(&v16) : static_cast<const void *>(&row.value);
        ASSERT_EQ(CFG_SetParam(row.id, in), 0);
        EXPECT_THAT(callTexts(), ElementsAreArray(row.setCalls));
        // Runtime and unkept parameters have no place in the block, so for them the set is judged
        // by its calls and by the get further down.
        if (row.offset >= 0) {
            EXPECT_EQ(row.width == 2 ? work16(row.offset) : work32(row.offset), row.value);
        }

        // Get: a live value comes from its module and is kept; otherwise the storage answers.
        fake::reset();
        // A recognisable pattern in all four bytes shows later which of them the getter wrote.
        int32_t out = 0x7F7F7F7F;
        if (!row.live.empty()) {
            fake::setResult(row.live, row.id == G_SAFE_CAMERA_ALERT ? 7 : 41);
            if (row.id == G_SAFE_CAMERA_ALERT) {
                // Since the module's 7 decides nothing for the camera alert, the stored 85 has to
                // come back. Without planting it, the value set above would be read.
                put32(row.offset, 85);  // neither 1 nor 3 from the module: the stored value
            }
            ASSERT_EQ(CFG_GetParam(row.id, &out), 0);
            // The module must be asked exactly once per get; an answer taken from the stored copy
            // would leave this at 0.
            EXPECT_EQ(fake::callCount(row.live), 1);
            // A two-byte get leaves the upper half of out at the fill pattern, so just the low 16
            // bits are compared.
            const int32_t got = row.width == 2 ? static_cast<int16_t>(out & 0xFFFF) : out;
            EXPECT_EQ(got, row.liveExpect);
            if (row.offset >= 0) {
                // A live answer also replaces the stored copy, in its converted form: a safety
                // mode answered as 41 is kept as 40.
                EXPECT_EQ(row.width == 2 ? work16(row.offset) : work32(row.offset), row.liveExpect);
            }
        } else if (row.offset >= 0) {
            if (row.width == 2) {
                // Plants 85, which differs from the value just set, so the get proves that it
                // reads the block at this offset.
                cfg::WriteI16(g_stCFGConfig.aucWorking, row.offset, 85);
            } else {
                put32(row.offset, 85);
            }
            ASSERT_EQ(CFG_GetParam(row.id, &out), 0);
            EXPECT_EQ(row.width == 2 ? static_cast<int16_t>(out & 0xFFFF) : out, 85);
            if (row.width == 2) {
                EXPECT_EQ(out >> 16, 0x7F7F) << "a 16-bit value writes two bytes";
            }
            // Reading a stored parameter must not disturb or ask a module.
            EXPECT_THAT(callTexts(), IsEmpty());
        } else {
            // Runtime rows without a module query end here, because the rows marked kNone all name
            // one. The value set before must come back unchanged.
            ASSERT_EQ(CFG_GetParam(row.id, &out), 0);
            EXPECT_EQ(out, row.value);
        }
    }
}

// Every id the module answers is exercised by the table above or by the
// tests below, so an id added to the module without a test shows here.
TEST_F(ParamTest, EveryKnownIdIsCoveredByTheseTests)
{
    // Ids handled by the other tests of this file.
    const std::vector<int32_t> elsewhere = {
        G_PATH_MAP, G_PATH_POI, G_PATH_NET, G_MAP_0412, G_PALETTE_IS_NIGHT, G_TMC_TEXT4, G_GUIDE_HAS_ROUTE,
        G_LOGO_PATH2, G_LOGO_PATH, G_TFB_PIC_RECT, G_TFB_PIC_RECT_V, G_TFB_PIC_SIZE_H, G_TFB_PIC_SIZE_V};
    // The 16 stands for the eight rectangle pairs 256 to 263 with 512 to 519, the 8 for the four
    // pairs from 768 to 775. With the 13 ids listed above that makes 37 before the table is added.
    // The traffic-board pairs are already in the list.
    size_t counted = elsewhere.size() + 16 + 8;  // rectangles and car pairs
    for (const Row &row : rows()) {
        (void)row;
        // Counts rows, not distinct ids, so an id entered twice in the table also upsets the
        // total.
        ++counted;
    }
    // Every id of the header answers a get; the table and the other tests
    // together name them all.
    int known = 0;
    for (int32_t id = 0; id < 0x8000; ++id) {
        // The loop does not know the type behind an id, so the buffer must hold the longest
        // answer, a path of GMAX_PATH 16-bit units.
        uint8_t buffer[GMAX_PATH * 2];
        known += CFG_GetParam(id, buffer) == 0 ? 1 : 0;
    }
    // Just the totals are compared. When this fails after adding an id, give the id a table row,
    // or list it above once another test covers it.
    EXPECT_EQ(static_cast<size_t>(known), counted);
}

// ---- Orientation ------------------------------------------------------------------------------

struct Twin {
    // The id of the landscape value and that of its portrait twin. Each has its own slot in the
    // block, at hOffset and vOffset.
    int32_t h, v;
    uint32_t hOffset, vOffset;
    int bytes;
};

// Entries of 16 bytes are rectangles of four values, those of 8 bytes are pairs. The last line
// holds the traffic-board picture's rectangle and size.
const Twin kTwins[] = {
    {256, 512, 7672, 7784, 16}, {257, 513, 7688, 7800, 16}, {258, 514, 7704, 7816, 16},
    {259, 515, 7720, 7832, 16}, {260, 516, 7736, 7848, 16}, {261, 517, 7752, 7864, 16},
    {262, 518, 7768, 7880, 16}, {263, 519, 8068, 8084, 16}, {768, 771, 7912, 7944, 8},
    {769, 772, 7920, 7952, 8},  {770, 773, 7928, 7960, 8},  {774, 775, 7936, 7968, 8},
    {4375, 4376, 10980, 10996, 16}, {4386, 4387, 11024, 11032, 8},
};

// Reading and writing follow different rules: a get with either id of a pair answers for the
// current orientation, while a set goes to the slot of the id it names.
TEST_F(ParamTest, RectanglesAndPairsAreReadInTheCurrentOrientation)
{
    for (const Twin &t : kTwins) {
        SCOPED_TRACE(t.h);
        for (int32_t orientation : {0, 1}) {
            restore();
            put32(at::kOrientation, orientation);
            for (int i = 0; i < t.bytes / 4; ++i) {
                // The landscape slot gets 100, 101 and so on, the portrait slot 200, 201 and so
                // on, so any value read tells both its slot and its position.
                put32(t.hOffset + 4 * i, 100 + i);
                put32(t.vOffset + 4 * i, 200 + i);
            }
            for (int32_t id : {t.h, t.v}) {
                // One element more than the largest value needs. For a rectangle out[3] is 103 or
                // 203 and out[4] must stay -1; for a pair the same holds for out[1] and out[2].
                int32_t out[5] = {-1, -1, -1, -1, -1};
                EXPECT_EQ(CFG_GetParam(id, out), 0);  // also for the traffic-board ids
                EXPECT_EQ(out[0], orientation == 0 ? 100 : 200);
                EXPECT_EQ(out[t.bytes / 4 - 1], (orientation == 0 ? 100 : 200) + t.bytes / 4 - 1);
                EXPECT_EQ(out[t.bytes / 4], -1) << "no more than the value's size";
            }
            // Setting writes the slot of the id given, whatever the orientation.
            const int32_t value[4] = {7, 8, 9, 10};
            ASSERT_EQ(CFG_SetParam(t.v, value), 0);
            EXPECT_EQ(work32(t.vOffset), 7);
            // Checked before the landscape id is set, while that slot still holds the planted 100;
            // after the next call the difference could no longer be seen.
            EXPECT_EQ(work32(t.hOffset), 100);
            ASSERT_EQ(CFG_SetParam(t.h, value), 0);
            EXPECT_EQ(work32(t.hOffset), 7);
            // The last element of the value: the fourth, 10, for a rectangle and the second, 8,
            // for a pair.
            EXPECT_EQ(work32(t.hOffset + t.bytes - 4), t.bytes == 16 ? 10 : 8);
        }
    }
}

TEST_F(ParamTest, MainRectangleResizesTheMainViewEvenInPortrait)
{
    int mapObj = 0;
    fake::setMainMapObj(&mapObj);
    // Portrait is chosen on purpose while the landscape id is set below, to show that the view is
    // resized from the rectangle given, not from the one in force.
    put32(at::kOrientation, 1);
    // Edges are inclusive, so the width is 309 - 10 + 1 = 300 and the height 219 - 20 + 1 = 200,
    // the sizes expected in the calls.
    const int32_t rect[4] = {10, 20, 309, 219};
    ASSERT_EQ(CFG_SetParam(G_HRECT_MAPVIEW, rect), 0);
    EXPECT_EQ(work32(at::kMapRect), 10);
    // The offset is that of the right edge, the third value of the portrait rectangle, and 479 is
    // what was loaded there.
    EXPECT_EQ(work32(7784 + 8), 479) << "the portrait slot stays";
    EXPECT_THAT(callTexts(), ElementsAre("MAPPUB_GetMainMapObj()", "pub_ResizeView(ptr, 300, 200)",
                                         "MAPPUB_ReviseMapObj(0, 1)", "MAPPUB_SetMapSize(0, 300, 200)"));
    int32_t out[4];
    ASSERT_EQ(CFG_GetParam(G_HRECT_MAPVIEW, out), 0);
    EXPECT_EQ(out[2], 479) << "portrait: 256 reads the rectangle of 512";

    // Without a map object there is nothing to resize yet.
    restore();
    // restore() has also cleared the fake map object. The resize drops out, but the other calls
    // are still made, so the size is known before a map exists.
    ASSERT_EQ(CFG_SetParam(G_VRECT_MAPVIEW, rect), 0);
    EXPECT_THAT(callTexts(), ElementsAre("MAPPUB_GetMainMapObj()", "MAPPUB_ReviseMapObj(0, 1)",
                                         "MAPPUB_SetMapSize(0, 300, 200)"));

    restore();
    // The overview has its own map index 2 and no view to resize or revise, so one call remains.
    ASSERT_EQ(CFG_SetParam(G_VRECT_OVERVIEW, rect), 0);
    EXPECT_THAT(callTexts(), ElementsAre("MAPPUB_SetMapSize(2, 300, 200)"));
    restore();
    // This rectangle is just stored; no module is told about it.
    ASSERT_EQ(CFG_SetParam(G_HRECT_ZOOM2, rect), 0);
    EXPECT_THAT(callTexts(), IsEmpty());
}

// Width and height travel in one number, the width in the low 16 bits and the height above them.
// For 0, 0, 99, 49 that is 100 + 50 * 65536 = 3276900.
TEST_F(ParamTest, ZoomRectanglePushesWidthAndHeightToGuidance)
{
    for (int32_t id : {G_HRECT_ZOOM, G_VRECT_ZOOM}) {
        restore();
        const int32_t rect[4] = {0, 0, 99, 49};
        ASSERT_EQ(CFG_SetParam(id, rect), 0);
        EXPECT_THAT(callTexts(), ElementsAre("guide_SetParam(0, " + std::to_string(100 + 50 * 65536) + ")"));
    }
    // A width above 16 bits keeps its low half.
    restore();
    // The width is 65546, whose low 16 bits are 10, and the height is 1. Without the cut the
    // excess would run into the height's half.
    const int32_t wide[4] = {0, 0, 65536 + 9, 0};
    ASSERT_EQ(CFG_SetParam(G_HRECT_ZOOM, wide), 0);
    EXPECT_THAT(callTexts(), ElementsAre("guide_SetParam(0, " + std::to_string(10 + 65536) + ")"));
}

// CFG_GetHParam and CFG_GetVParam ignore the current orientation. For 256 and 512 both ids are
// accepted by both functions, while of the pairs each function accepts just its own side's ids.
TEST_F(ParamTest, LandscapeAndPortraitGettersWhateverTheOrientation)
{
    struct Case {
        int32_t id;
        bool portrait;
        int32_t result;
        uint32_t offset;  // of the value written
        int bytes;
    };
    // Rows with 0 bytes are the refused ones: the result is 1 and the offset is unused.
    const Case cases[] = {
        {256, false, 0, 7672, 16}, {512, false, 0, 7672, 16}, {256, true, 0, 7784, 16}, {512, true, 0, 7784, 16},
        {768, false, 0, 7912, 8},  {770, false, 0, 7928, 8},  {774, false, 0, 7936, 8},  {771, true, 0, 7944, 8},
        {773, true, 0, 7960, 8},   {775, true, 0, 7968, 8},   {4386, false, 0, 7936, 8}, {4387, true, 0, 7968, 8},
        {771, false, 1, 0, 0},     {768, true, 1, 0, 0},      {4387, false, 1, 0, 0},    {257, false, 1, 0, 0},
    };
    // With portrait in force, the landscape rows would fail if the getter looked at the
    // orientation.
    put32(at::kOrientation, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.portrait ? " V" : " H"));
        if (c.bytes) {
            put32(c.offset, 4321);
        }
        int32_t out[4] = {-1, -1, -1, -1};
        EXPECT_EQ((c.portrait ? CFG_GetVParam : CFG_GetHParam)(c.id, out), c.result);
        // An accepted id returns the planted 4321 as its first value; a refused one must leave the
        // caller's buffer at -1.
        EXPECT_EQ(out[0], c.bytes ? 4321 : -1);
    }
}

// ---- Bit and flag rules --------------------------------------------------------------------------

TEST_F(ParamTest, MatchRoadModeSetsAndClearsItsTwoBits)
{
    // The value is a command, not the new content: 1 sets and 0 clears the lowest bit, 2 sets and
    // 3 clears the next one. Changes of the lowest bit alone are pushed to the map.
    struct Step {
        int32_t value;
        int32_t stored;
        std::vector<std::string> calls;
    };
    // The steps build on each other. From 0, the command 2 stores 2, then 1 adds a bit and gives
    // 3, 0 takes it away again and leaves 2, and 3 clears the rest.
    const Step steps[] = {
        {2, 2, {}}, {1, 3, {"map_SetParam(5, 1)"}}, {0, 2, {"map_SetParam(5, 0)"}}, {3, 0, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        // Just the log is cleared; a restore() here would throw away the bits the next step starts
        // from.
        fake::reset();
        ASSERT_EQ(set(G_MAP_MATCHROAD_MODE, s.value), 0);
        EXPECT_EQ(get(G_MAP_MATCHROAD_MODE), s.stored);
        EXPECT_THAT(callTexts(), ElementsAreArray(s.calls));
    }
    EXPECT_EQ(set(G_MAP_MATCHROAD_MODE, 4), 1) << "no rule for other values";
    // The refused command must leave the stored bits as the last step left them.
    EXPECT_EQ(get(G_MAP_MATCHROAD_MODE), 0);
}

TEST_F(ParamTest, StyleAndVariantGiveTheMapStyleFlags)
{
    // The flags are a sum of bits. Style 2 with variant 1 gives 2 + 8 = 10, style 3 with variant 2
    // gives 4 + 16 = 20, and style 0 with variant 3 gives 1 + 64 = 65. Style 4 depends on the
    // render mode: with mode 1 or 2 it contributes 128, and with mode 0 nothing is pushed.
    struct Case {
        int32_t style, variant, renderMode;
        int32_t flags;  // -1: nothing pushed
    };
    const Case cases[] = {
        {0, 0, 0, 1},   {1, 0, 0, 0},     {2, 0, 0, 2},   {3, 0, 0, 4},  {2, 1, 0, 10}, {3, 2, 0, 20},
        {0, 3, 0, 65},  {1, -1, 0, 64},   {5, 1, 0, 0},   {-1, 0, 0, 0}, {4, 0, 1, 128}, {4, 2, 2, 144},
        {4, 0, 0, -1},  {4, 1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.variant) + "/" + std::to_string(c.renderMode));
        restore();
        fake::setResult("MAPPUB_GetRenderMode", c.renderMode);
        // The style is planted in the block so that setting the variant is the first push,
        // computed from both values together.
        put32(8040, c.style);
        ASSERT_EQ(set(G_MAP_STYLE_SUB, c.variant), 0);
        std::vector<std::string> pushed;
        // Keeps the pushes to the map and skips other logged calls, such as questions about the
        // render mode.
        for (const fake::Call &call : fake::calls()) {
            if (call.name == "map_SetParam") pushed.push_back(call.text());
        }
        if (c.flags < 0) {
            EXPECT_THAT(pushed, IsEmpty());
        } else {
            EXPECT_THAT(pushed, ElementsAre("map_SetParam(9, " + std::to_string(c.flags) + ")"));
        }
        // The same rule through the style id and the text-mode push.
        fake::reset();
        fake::setResult("MAPPUB_GetRenderMode", c.renderMode);
        ASSERT_EQ(set(G_MAP_STYLE, c.style), 0);
        ASSERT_EQ(CFG_SetMapTextMode(), 0);
        // One push comes from setting the style and one from CFG_SetMapTextMode. Where no flags
        // apply there is none, although both calls still report success.
        EXPECT_EQ(fake::callCount("map_SetParam"), c.flags < 0 ? 0 : 2);
    }
}

// Each set bit enables one kind. In the second mask bit 0 is kind 40 and bit 26 is kind 66, while
// bits 27 and 31 enable nothing. In the first mask bit 0 is 6 and bit 21 is 27, but bit 22 is 30
// and bit 31 is 39, so the numbering jumps between bits 21 and 22.
TEST_F(ParamTest, DangerMasksEnableTheirKinds)
{
    struct Case {
        int32_t id;
        uint32_t mask;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {G_SAFE_DANGER_MASK2, 1u, {40}},
        {G_SAFE_DANGER_MASK2, (1u << 26) | (1u << 27) | (1u << 31), {66}},
        {G_SAFE_DANGER_MASK1, 1u | (1u << 21) | (1u << 22) | (1u << 31), {6, 27, 30, 39}},
        {G_SAFE_DANGER_MASK1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        fake::reset();
        // The masks use bit 31, so they are built unsigned and converted for the signed parameter.
        ASSERT_EQ(set(c.id, static_cast<int32_t>(c.mask)), 0);
        std::vector<std::string> expected;
        // A clear bit produces no call, so the mask 0 expects an empty log.
        for (int k : c.kinds) expected.push_back("safe_SetParam(2, " + std::to_string(k) + ")");
        EXPECT_THAT(callTexts(), ElementsAreArray(expected));
    }
}

TEST_F(ParamTest, CameraAlertMapsToTheSafetyModulesOption)
{
    // The module counts differently: on, 1, stays 1, off, 0, becomes 3, and other values are sent
    // as 0.
    struct Case {
        int32_t value;
        int32_t pushed;
    };
    for (const Case c : {Case{1, 1}, Case{0, 3}, Case{5, 0}, Case{-1, 0}}) {
        fake::reset();
        ASSERT_EQ(set(G_SAFE_CAMERA_ALERT, c.value), 0);
        EXPECT_THAT(callTexts(), ElementsAre("safe_SetParam(1, " + std::to_string(c.pushed) + ")"));
    }
    // Reading reverses the mapping where it can: 1 gives 1 and 3 gives 0. For another option, such
    // as 0 or 2, the stored value is returned instead.
    struct Read {
        int32_t option;
        int32_t stored;
        int32_t got;
    };
    for (const Read r : {Read{1, 9, 1}, Read{3, 9, 0}, Read{0, 9, 9}, Read{2, 4, 4}}) {
        fake::setResult("safe_GetParam", r.option);
        put32(10788, r.stored);
        EXPECT_EQ(get(G_SAFE_CAMERA_ALERT), r.got);
    }
}

// Switching traffic off does more than switching it on: both release-event displays are closed and
// the selected city is reset to -1.
TEST_F(ParamTest, TrafficSwitches)
{
    ASSERT_EQ(set(G_TMC_ON, 0), 0);
    EXPECT_THAT(callTexts(), ElementsAre("traf_SetParam(2, 0)", "TMC_CloseReleaseEventInfo()",
                                         "TPEG_CloseReleaseEventInfo()", "TMC_SetSelectedCity(-1)"));
    // The option is inverted: it is 0 as soon as bit 0 or bit 2 of the value is set, otherwise 1.
    // So 5 and 4 give 0, while 2 and 8 give 1.
    struct Show {
        int32_t value;
        int32_t option;
    };
    for (const Show s : {Show{0, 1}, Show{1, 0}, Show{2, 1}, Show{4, 0}, Show{8, 1}, Show{5, 0}}) {
        fake::reset();
        ASSERT_EQ(set(G_TMC_SHOW, s.value), 0);
        EXPECT_THAT(callTexts(), ElementsAre("traf_SetParam(3, " + std::to_string(s.option) + ")"));
    }
}

TEST_F(ParamTest, SmallSideEffects)
{
    // The font only changes when it differs from the view's.
    fake::setResult("MAPPUB_GetViewFontSize", 2);
    ASSERT_EQ(set(G_MAP_FONT_SIZE, 2), 0);
    EXPECT_THAT(callTexts(), ElementsAre("MAPPUB_GetViewFontSize()"));
    // The unchanged font skips the update calls, but the value is still stored.
    EXPECT_EQ(get(G_MAP_FONT_SIZE), 2);
    // Voice prompts off clears the current prompt.
    restore();
    ASSERT_EQ(set(G_GUIDE_VOICE_ON, 0), 0);
    EXPECT_THAT(callTexts(), ElementsAre("GUD_ClearPromptText()"));
    // Probe upload: 1 starts it, anything else stops it.
    for (int32_t v : {0, 2}) {
        restore();
        ASSERT_EQ(set(G_PCD_ON, v), 0);
        EXPECT_THAT(callTexts(), ElementsAre("PCD_Cleanup()"));
    }
    // The junction-zoom switch: 3 for 1, else 0.
    restore();
    ASSERT_EQ(set(G_MAP_OPTION7, 2), 0);
    EXPECT_THAT(callTexts(), ElementsAre("MAPPARAM_SetVMMapParam(7, 0)"));
    // The guide route: 1 exactly when guidance has one, kept in the block.
    restore();
    int route = 0;
    // The address just has to be non-null; the getter turns it into 1.
    fake::setGuideRoute(&route);
    EXPECT_EQ(get(G_GUIDE_HAS_ROUTE), 1);
    EXPECT_EQ(work32(9660), 1);
    fake::setGuideRoute(nullptr);
    EXPECT_EQ(get(G_GUIDE_HAS_ROUTE), 0);
    // Checked in both directions, because the copy in the block must follow when the route goes,
    // not just when it appears.
    EXPECT_EQ(work32(9660), 0);
    // The palette now comes from the map.
    fake::setMapMode(1);
    EXPECT_EQ(get(G_PALETTE_IS_NIGHT), 1);
}

// The cache is reset with the areas of the two picture sizes. Each size is packed into two 16-bit
// halves that are multiplied: 32 * 32 = 1024 and 16 * 20 = 320.
TEST_F(ParamTest, PixelSetsResetThePictureCacheWithTheCurrentIconSizes)
{
    fake::setImagePix(1, 32 | (32u << 16));
    fake::setImagePix(0, 16 | (20u << 16));
    ASSERT_EQ(set(G_MAP_25DMARK_PIXSET, 2), 0);
    // Looks at the last call, since the reset must come after the sizes have been read.
    EXPECT_EQ(fake::calls().back().text(), "GGI_ResetImageManageBitmaps(1024, 320)");
    EXPECT_EQ(get(G_MAP_25DMARK_PIXSET), 2);
    // The two pixel sets share the cache reset but not their storage; changing one leaves the
    // other at 0.
    EXPECT_EQ(get(G_MAP_ICON_PIXSET), 0);
}

// ---- Background -------------------------------------------------------------------------------------

TEST_F(ParamTest, GraphicsChangesWaitForTheForegroundAndComeInOrder)
{
    // From here on graphics notifications are held back. The log is cleared afterwards so that the
    // counts below cover just the four changes.
    ASSERT_EQ(set(G_SYS_BACKGROUND, 1), 0);
    fake::reset();
    ASSERT_EQ(set(G_MAP_SHOW_BLOCKS, 0), 0);
    ASSERT_EQ(set(G_MAP_FONT_SIZE, 2), 0);
    ASSERT_EQ(set(G_SYS_LANGUAGE, 2), 0);
    ASSERT_EQ(set(G_PALETTE_MODE, 1), 0);
    // The changes are stored and the modules are told, but the environment notifications must wait
    // while the program is in the background.
    EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), 0);
    EXPECT_EQ(fake::callCount("MAPPALETTE_ChangePaletteMode"), 1) << "the palette itself changes at once";
    EXPECT_EQ(get(G_PALETTE_MODE), 1);

    fake::reset();  // (also clears the map view's flags: raise them after it)
    // These flags are raised by hand. Together they account for the two notifications of kind 6
    // and the one of kind 5 expected on return.
    g_pstMapEnvPending->bCityPrepared = 1;
    g_pstMapEnvPending->bCityDeleted = 1;
    g_pstMapEnvPending->bMeshUpdated = 1;
    ASSERT_EQ(set(G_SYS_BACKGROUND, 0), 0);
    // The order is fixed and does not follow the order of the changes: blocks were changed first
    // here, yet kind 2 comes after palette, language and font.
    EXPECT_THAT(callTexts(), ElementsAre(env(6), env(6), env(4), env(1), env(0), env(2), env(5)));
    EXPECT_EQ(g_pstMapEnvPending->bCityPrepared, 0);
    EXPECT_EQ(g_pstMapEnvPending->bCityDeleted, 0);
    EXPECT_EQ(g_pstMapEnvPending->bMeshUpdated, 0);

    // Each change went out once.
    fake::reset();
    // Entering the foreground again must send nothing, which shows that the pending marks were
    // cleared when they were sent.
    ASSERT_EQ(set(G_SYS_BACKGROUND, 0), 0);
    EXPECT_THAT(callTexts(), IsEmpty());
    // Only what was held back is sent.
    ASSERT_EQ(set(G_SYS_BACKGROUND, 1), 0);
    // One change back to 0 is enough to mark the palette, and the other kinds must stay silent
    // this time.
    ASSERT_EQ(set(G_PALETTE_MODE, 0), 0);
    fake::reset();
    ASSERT_EQ(set(G_SYS_BACKGROUND, 0), 0);
    EXPECT_THAT(callTexts(), ElementsAre(env(4)));
}

// ---- Results ------------------------------------------------------------------------------------------

TEST_F(ParamTest, UnknownAndReadOnlyIdsAreRefused)
{
    for (int32_t id : {-1, 8, 255, 264, 1041, 1050, 1286, 3846, 4373, 4390, 16390, 20482, 24576, 28680, 0x7FFFFFFF}) {
        SCOPED_TRACE(id);
        // The pattern shows that a refused get does not write to the buffer.
        int32_t buffer = 0x5A5A5A5A;
        EXPECT_EQ(CFG_GetParam(id, &buffer), 1);
        EXPECT_EQ(buffer, 0x5A5A5A5A);
        EXPECT_EQ(set(id, 1), 1);
    }
    // These ids can be read but not set. A full path buffer is passed, so the refusal is due to
    // the id and not to the argument.
    for (int32_t id : {G_PATH_MAP, G_PATH_POI, G_PATH_NET, G_MAP_0412, G_PALETTE_IS_NIGHT, G_GUIDE_HAS_ROUTE}) {
        SCOPED_TRACE(id);
        GCHAR value[GMAX_PATH] = {'x', 0};
        EXPECT_EQ(CFG_SetParam(id, value), 1);
    }
    // Placed after both loops, so it covers all refused gets and sets together.
    EXPECT_THAT(callTexts(), IsEmpty());
    // The one-letter text offered above was not taken over: the map path is still the loaded one.
    EXPECT_EQ(text(CFG_GetMapPath()), root_ + "data/");
    // A known id with a null pointer is refused like an unknown one, for reading as well as for
    // writing.
    EXPECT_EQ(CFG_GetParam(G_SYS_LANGUAGE, nullptr), 1);
    EXPECT_EQ(CFG_SetParam(G_SYS_LANGUAGE, nullptr), 1);

    // 1042 is known to the getter and writes nothing.
    int32_t untouched = 77;
    EXPECT_EQ(CFG_GetParam(G_MAP_0412, &untouched), 0);
    EXPECT_EQ(untouched, 77);
}

TEST_F(ParamTest, TrafficBoardValuesAreReportedAsRead)
{
    for (int32_t id : {G_TFB_PIC_RECT, G_TFB_PIC_RECT_V, G_TFB_SHOW_COUNT, G_TFB_DISTANCE, G_PCD_INTERVAL,
                       G_TFB_PIC_SIZE_H, G_TFB_PIC_SIZE_V, G_TFB_SHOW_PIC, G_TFB_ON}) {
        // Room for the largest value in the list, a rectangle of four integers.
        int32_t out[4] = {};
        EXPECT_EQ(CFG_GetParam(id, out), 0) << id;
    }
    int32_t size[2] = {};
    ASSERT_EQ(CFG_GetParam(G_TFB_PIC_SIZE_H, size), 0);
    // The pair is width-like first and second value in storage order, 320 then 240 as loaded.
    EXPECT_EQ(size[0], 320);
    EXPECT_EQ(size[1], 240);
}

// The palette answers 1 when it loaded the set or had it already, 0 when it
// cannot load it; the fakes answer 1 unless a test scripts a failure
// (tests/fakes/fake_map.cpp).
TEST_F(ParamTest, PaletteThatCannotBeLoadedIsReportedAndNotStored)
{
    fake::setResult("MAPPALETTE_ChangePaletteMode", 3);
    EXPECT_EQ(set(G_PALETTE_MODE, 1), GCFG_ERR_PALETTE);
    EXPECT_EQ(get(G_PALETTE_MODE), 0);
    // The environment is not notified either, since nothing changed on screen.
    EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), 0);
    fake::setResult("MAPPALETTE_SetPalette", -1);
    // The palette index is a 16-bit parameter, so the variable has that width.
    const int16_t index = 4;
    EXPECT_EQ(CFG_SetParam(G_PALETTE_NIGHT, &index), GCFG_ERR_PALETTE);
    EXPECT_EQ(work16(8122), 0);
    fake::setResult("MAPPALETTE_SetPalette", 0);
    EXPECT_EQ(CFG_SetParam(G_PALETTE_NIGHT, &index), 0);
    EXPECT_EQ(work16(8122), 4);
}

// ---- Texts ----------------------------------------------------------------------------------------------

TEST_F(ParamTest, TextParameters)
{
    GCHAR path[GMAX_PATH];
    for (int32_t id : {G_PATH_MAP, G_PATH_POI}) {
        // Filling the buffer first shows whether the getter writes the terminator itself;
        // otherwise the text would run on into the z characters.
        std::fill(std::begin(path), std::end(path), GCHAR('z'));
        ASSERT_EQ(CFG_GetParam(id, path), 0);
        EXPECT_EQ(text(path), root_ + "data/");
    }
    ASSERT_EQ(CFG_GetParam(G_PATH_NET, path), 0);
    // The network path is empty in the loaded configuration, and reading it still succeeds.
    EXPECT_EQ(path[0], 0);

    // A 16-bit text of 260 units without a terminator keeps 259.
    std::fill(std::begin(path), std::end(path), GCHAR('q'));
    ASSERT_EQ(CFG_SetParam(G_LOGO_PATH2, path), 0);
    GCHAR back[GMAX_PATH];
    ASSERT_EQ(CFG_GetParam(G_LOGO_PATH2, back), 0);
    // The storage has 260 units and the last one is kept for the terminator, so an unterminated
    // text is cut rather than read past its end.
    EXPECT_EQ(text(back), std::string(259, 'q'));

    char text8[260];
    // The same limit for a text of 8-bit characters: 260 bytes without a terminator leave 259.
    std::memset(text8, 's', sizeof(text8));
    ASSERT_EQ(CFG_SetParam(G_TMC_TEXT4, text8), 0);
    EXPECT_EQ(workText(8952), std::string(259, 's'));
    std::strcpy(text8, "tpeg.example:8080");
    // A shorter text over the longest possible one, so a left-over tail would show when it is read
    // back.
    ASSERT_EQ(CFG_SetParam(G_TMC_TEXT4, text8), 0);
    char out8[260];
    ASSERT_EQ(CFG_GetParam(G_TMC_TEXT4, out8), 0);
    EXPECT_STREQ(out8, "tpeg.example:8080");
    tagGTMCCFG tmc;
    ASSERT_EQ(CFG_GetTMCCfg(&tmc), 0);
    // The traffic configuration as a whole reads the same storage; the parameter is the fourth
    // text, index 3.
    EXPECT_STREQ(tmc.aszText[3], "tpeg.example:8080");
}

// ---- Runtime values, start-up push, module setters, middle layer ------------------------------------------

TEST_F(ParamTest, RuntimeValuesStartAtTheirDefaults)
{
    struct Default {
        int32_t id;
        int32_t value;
    };
    const Default defaults[] = {{G_SYS_BACKGROUND, 0},   {G_MAP_ICON_PIXSET, 0},       {G_MAP_SHOW_CURSOR, 1},
                                {G_MAP_OPTION7, 1},      {G_TRACK_REPLAY_INTERVAL, 100}, {G_AUTOZOOM_ON, 0},
                                {G_AUTOZOOM_DELAY, 2000}, {G_MAP_MODE2, 0},            {G_MAP_CAR_MODEL, 1},
                                {G_MAP_NOLOCK, 0},       {G_MAP_CITY_TRAFFIC, 0},      {G_MAP_ROUTE_COLOR, 0},
                                {G_MAP_25DMARK_PIXSET, 0},    {G_MAP_EXTRA_CLASSES, 0}};
    for (const Default &d : defaults) {
        ASSERT_EQ(set(d.id, 55), 0);
    }
    CFG_InitValue();
    for (const Default &d : defaults) {
        EXPECT_EQ(get(d.id), d.value) << d.id;
    }
}

// Start-up has to bring the modules in line with the loaded block. The map view comes first, then
// language, map, simulation, guidance and safety, and the test fixes the complete sequence.
TEST_F(ParamTest, StartupPushAppliesTheStoredValues)
{
    // The scale, rotation and pitch calls need a map object, and its address is enough for the
    // fakes.
    int mapObj = 0;
    fake::setMainMapObj(&mapObj);
    // Ties scale 2.5 to level 10, the level requested for the start, so the scale call can be
    // recognised.
    fake::setLevelScale(10, 2.5f);
    fake::setCarInfo(tagGMAPCARINFO{{0, 0}, 300.0f, {0, 0}, {0, 0}});
    put32(at::kViewMode, 2);
    cfg::WriteI16(g_stCFGConfig.aucWorking, at::kPitch, 40);
    put32(at::kLanguage, 1);
    put32(10756, 1);           // danger kind 6
    put32(10760, 2);           // danger kind 41
    put32(10788, 7);           // camera alert neither 0 nor 1: option 1 = 3
    // The stored mode 1 must reach the module as 2, the same shift by one as when it is set
    // singly.
    put32(10764, 1);
    ASSERT_EQ(CFG_UpdateParams(), 0);
    EXPECT_THAT(callTexts(),
                ElementsAreArray(std::vector<std::string>{
                    "MAPPUB_GetMainMapObj()", "MAPCTRL_GetLevelScale(10)", "pub_SclaleMap(ptr, 2.5)",
                    "MAPPUB_SetMainViewMode(2)", "MAPPUB_GetCarInfoEx(null)",
                    "pub_RotateMap(ptr, 300)",  // heading 300 (from north, clockwise) at the top
                    "pub_PitchMap(ptr, 40)", "poi_SetParam(4, 1)", "mcc_SetParam(4, 1)",
                    "map_SetParam(3, 1)", "safe_SetParam(0, 1)", "guide_SetParam(20, 1)", env(1),
                    "MAPPUB_SetAsciiWidth()", "map_SetParam(0, 0)", "map_SetParam(1, 0)",
                    "sim_SetSpeed(60)", "guide_SetParam(1, 1)", "guide_SetParam(4, 120)",
                    "guide_SetParam(5, 80)", "guide_SetParam(6, 1)", "guide_SetParam(15, 7)",
                    "guide_SetParam(7, 63)", "guide_SetParam(13, 1)", "safe_SetParam(2, 6)",
                    "safe_SetParam(2, 41)", "safe_SetParam(1, 3)", "safe_SetParam(4, 2)",
                    "safe_SetParam(3, 1)", "safe_SetParam(5, 1)", "safe_SetParam(6, 300)",
                    "safe_SetParam(7, 500)", "safe_SetParam(8, 800)", "guide_SetParam(22, 510)",
                    "guide_SetParam(23, 310)", "guide_SetParam(24, 210)"}));

    // View modes 1 and 2 turn the map by the car's direction, so 400 becomes 40 while 350 stays.
    // Mode 0 expects rotation 0 whatever the direction.
    struct Turn {
        int32_t mode;
        float direction;
        std::string rotate;
    };
    // The car record's direction counts from north, clockwise: heading up
    // turns the map to that angle, brought into [0, 360).
    for (const Turn &t : {Turn{1, 30.0f, "30"}, Turn{2, 0.0f, "0"}, Turn{2, 350.0f, "350"},
                          Turn{2, 400.0f, "40"}, Turn{2, 270.0f, "270"}, Turn{0, 123.0f, "0"}}) {
        restore();
        // restore() cleared the map object and the car record, so both are given again for each
        // turn.
        fake::setMainMapObj(&mapObj);
        fake::setCarInfo(tagGMAPCARINFO{{0, 0}, t.direction, {0, 0}, {0, 0}});
        put32(at::kViewMode, t.mode);
        CFG_UpdateParams();
        // Mode 0 does not need the car's direction, so the car record must not be asked for.
        EXPECT_EQ(fake::callCount("MAPPUB_GetCarInfoEx"), t.mode ? 1 : 0);
        bool found = false;
        for (const fake::Call &c : fake::calls()) {
            if (c.name == "pub_RotateMap") {
                EXPECT_EQ(c.args.at(1), t.rotate);
                found = true;
            }
        }
        // Without this a missing rotation call would go unnoticed, as the comparison in the loop
        // would never run.
        EXPECT_TRUE(found);
    }
    // Without the map object only the view mode is set.
    restore();
    CFG_UpdateParams();
    // The three counts are added up, so a single call of any of them fails the check.
    EXPECT_EQ(fake::callCount("pub_SclaleMap") + fake::callCount("pub_RotateMap") +
                  fake::callCount("pub_PitchMap"),
              0);
    EXPECT_EQ(fake::callCount("MAPPUB_SetMainViewMode"), 1);
}

TEST_F(ParamTest, ModuleSettersTakeOnlyTheirOwnIds)
{
    using Setter = int32_t (*)(int32_t, const void *);
    // Pairs a setter with an id it owns and a valid id that belongs to another module.
    struct Case {
        const char *name;
        Setter setter;
        int32_t own;
        int32_t other;
    };
    const Case cases[] = {
        {"demo", CFG_SetDMOParam, G_DEMO_RATE, G_SYS_LANGUAGE},
        {"user POI", CFG_SetUGCParam, G_UGC_ON, G_TFB_ON},
        {"online map", CFG_SetNETMAPParam, G_NET_DATA_ON, G_UGC_ON},
        {"positioning", CFG_SetLOCParam, G_LOC_GYRO, G_MAP_BUS_MODE},
        {"favourites", CFG_SetFAVParam, G_FAV_0903, G_TRACK_RECORD},
        {"tracks", CFG_SetTRCParam, G_TRACK_REPLAY_INTERVAL, G_FAV_OPTION0},
        {"POI", CFG_SetPOIParam, G_POI_AROUND_RANGE, G_MAP_OPTION0},
        {"route", CFG_SetROUParam, G_ROUTE_RULE, G_GUIDE_OPTION1},
        {"traffic boards", CFG_SetTFBParam, G_TFB_DISTANCE, G_MAP_PREDRAW},
        {"online services", CFG_SetPUBParam, G_NET_4001, G_TMC_ON},
        {"safety", CFG_SetSAFParam, G_SAFE_ON, G_SOUND_MUTE},
        {"traffic", CFG_SetTMCParam, G_TMC_FREQUENCY, G_GUIDEK_OPTION4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        const int32_t value = 1;
        EXPECT_EQ(c.setter(c.other, &value), 1);
        EXPECT_THAT(callTexts(), IsEmpty());
        // The whole block is compared, so a refused id must not have changed even a neighbouring
        // value.
        EXPECT_EQ(std::memcmp(g_stCFGConfig.aucWorking, snapshot_, sizeof(snapshot_)), 0);
        EXPECT_EQ(c.setter(c.own, &value), 0);
        // Read through the general getter, which also works for the track interval, a runtime
        // value that is not in the block.
        EXPECT_EQ(get(c.own), 1);
    }
}

// The middle layer must pass on values and results alike: a stored volume comes back, and the
// refusal of the unknown id 9999 arrives as 1.
TEST_F(ParamTest, MiddleLayerForwardsToTheConfiguration)
{
    const int32_t volume = 9;
    ASSERT_EQ(VMMID_SetParam(G_SOUND_VOLUME, &volume), 0);
    int32_t out = 0;
    ASSERT_EQ(VMMID_GetParam(G_SOUND_VOLUME, &out), 0);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(VMMID_GetParam(9999, &out), 1);
    EXPECT_EQ(VMMID_SetParam(9999, &out), 1);
}

}  // namespace
}  // namespace navi::test
