// The map module's parameter block: the table of map parameters 0 to 12
// (failures included), the defaults, the pointer parameters, the language
// change; the scale classes; the POI display rules; and the fixed-point
// helpers of the labels and arrows, whose tables equal the dependency's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/map/module/map.h"
#include "Engine/map/module/maplabel_fix.h"
#include "Engine/map/scene/gfixed.h"
#include "Engine/map/scene/mapobj.h"
#include "tests/fakes/fake_recorder.h"

// The data layer's admin areas of a world mesh, as this suite's cities lay
// them out: meshes below 1000 lie in 370200, the others in 110000 and, for
// 5000 and above, in 370200 too (a mesh on the border of two cities).
extern "C" int32_t dbl_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *key, int32_t max, tagGADMINCODE *codes)
{
    if (key == nullptr || codes == nullptr || max < 2) {
        return 0;
    }
    if (key->unMeshID < 1000) {
        codes[0] = {156, 370200};
        return 1;
    }
    codes[0] = {156, 110000};
    codes[1] = {156, 370200};
    return key->unMeshID >= 5000 ? 2 : 1;
}

namespace {

namespace fake = navi::fake;

class MapParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        ASSERT_EQ(map_VarInit(), 0);
    }
    void TearDown() override { map_Uninit(); }
};

// Every id: what a set returns and what the getter then answers.
TEST_F(MapParamTest, TableOfParameters)
{
    struct Row {
        int32_t id;
        intptr_t value;
        int32_t result;  // of the set
        int32_t get;     // the getter afterwards
    };
    const Row rows[] = {
        {0, 2, 0, 2},        {0, 3, GMAP_FAIL, 2},   {0, -1, GMAP_FAIL, 2},  // density: above 2 unsigned fails
        {1, 0x3FFF, 0, 0x3FFF}, {1, -1, GMAP_FAIL, 0x3FFF},                 // POI classes: negative fails
        {2, 1, 0, 1},        {2, 7, 0, 7},             {2, -2, 0, -2},       // render mode: any value
        {4, 1, 0, 1},        {4, -3, 0, -3},           {4, 300, 0, 44},      // 8-bit, read sign-extended
        {5, 1, 0, 1},        {6, 0, 0, 0},             {6, 1, 0, 1},
        {9, 0xF0, 0, 0xF0},                                                  // unsigned flags
        {10, 2, 0, 255},                                                     // zoom mode: never read back
        {12, 1, 0, 1},       {12, -1, 0, -1},
        {13, 1, GMAP_FAIL, 255}, {-1, 1, GMAP_FAIL, 255}, {255, 1, GMAP_FAIL, 255},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("id " + std::to_string(r.id) + " value " + std::to_string(r.value));
        EXPECT_EQ(map_SetParam(r.id, r.value), r.result);
        EXPECT_EQ(map_GetParam(r.id), r.get);
    }
    EXPECT_EQ(g_pstMapParams->cZoomMode, 2);
    // Without the block: set fails, get answers 255.
    map_Uninit();
    for (int32_t id = 0; id <= 12; ++id) {
        EXPECT_EQ(map_SetParam(id, 0), GMAP_FAIL) << id;
        EXPECT_EQ(map_GetParam(id), 255) << id;
    }
    EXPECT_EQ(map_GetTextSizeTable(), nullptr);
    EXPECT_EQ(map_GetGLCallbacks(), nullptr);
}

// The defaults map_VarInit loads: text size 18, block areas 1, the character
// widths and the class draw ranks as the description lists them, language 0
// with the name languages (0, 1), the 320,000-byte scratch buffer.
TEST_F(MapParamTest, DefaultsOfANewBlock)
{
    const tagGMAPPARAMS *p = g_pstMapParams;
    EXPECT_EQ(p->nLabelTextSize, 18);
    EXPECT_EQ(map_GetParam(6), 1);
    EXPECT_EQ(map_GetParam(3), 0);
    EXPECT_EQ(p->cPrevLanguage, 0);
    EXPECT_EQ(p->nScratchSize, 320000);
    for (int32_t code = 0; code < 32; ++code) {
        EXPECT_EQ(p->anAsciiWidth[code], 704) << code;
    }
    const std::pair<int32_t, int32_t> widths[] = {{' ', 320}, {'%', 896}, {'0', 576}, {'9', 576}, {'?', 512},
                                                  {'@', 1088}, {'M', 1024}, {'W', 1024}, {'_', 448}, {'i', 256},
                                                  {'m', 960}, {'w', 832}, {127, 320}};
    for (const auto &[code, width] : widths) {
        EXPECT_EQ(p->anAsciiWidth[code], width) << code;
    }
    const int32_t ranks[41] = {-1, 1,  2,  3,  5,  4,  8,  6,  9,  7,  10, 11, 12, 27, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 13, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    EXPECT_EQ(std::vector<int32_t>(p->anLineClassOrder, p->anLineClassOrder + 41),
              std::vector<int32_t>(ranks, ranks + 41));
    // The name languages: a start that finds them set already (the reader
    // answers failure for an unchanged pair) is no error.
    fake::reset();
    fake::setResult("m2dl_SetLangue", GMAP_FAIL);
    EXPECT_EQ(map_VarInit(), 0);
    ASSERT_EQ(fake::callCount("m2dl_SetLangue"), 1);
    EXPECT_EQ(fake::calls()[0].args, (std::vector<std::string>{"0", "1"}));
}

// Parameters 7, 8 and 11 take the address of a table: null is refused, the
// table is copied exactly (nothing beyond it is read), the getters answer
// 255 and the typed getters hand out the copies; each load of the text sizes
// toggles the generation.
TEST_F(MapParamTest, PointerParametersCopyExactlyTheirTables)
{
    EXPECT_EQ(map_SetParam(7, 0), GMAP_FAIL);
    EXPECT_EQ(map_SetParam(8, 0), GMAP_FAIL);
    EXPECT_EQ(map_SetParam(11, 0), GMAP_FAIL);
    // Exactly-sized heap tables: reading one word more would be caught.
    std::vector<int32_t> sizes(GMAP_TEXT_SIZES);
    for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = static_cast<int32_t>(i * 3);
    std::vector<int32_t> widths(GMAP_ASCII_WIDTHS, 500);
    const uint8_t generation = g_pstMapParams->cTextSizeGeneration;
    ASSERT_EQ(map_SetParam(7, reinterpret_cast<intptr_t>(sizes.data())), 0);
    EXPECT_EQ(g_pstMapParams->cTextSizeGeneration, generation ^ 1);
    ASSERT_EQ(map_SetParam(7, reinterpret_cast<intptr_t>(sizes.data())), 0);
    EXPECT_EQ(g_pstMapParams->cTextSizeGeneration, generation);
    ASSERT_EQ(map_SetParam(8, reinterpret_cast<intptr_t>(widths.data())), 0);
    EXPECT_EQ(std::vector<int32_t>(map_GetTextSizeTable(), map_GetTextSizeTable() + GMAP_TEXT_SIZES), sizes);
    EXPECT_EQ(std::vector<int32_t>(map_GetAsciiWidthTable(), map_GetAsciiWidthTable() + GMAP_ASCII_WIDTHS), widths);
    auto callbacks = std::make_unique<tagGMAPGLCALLBACKS>();
    callbacks->pfnDelVBO = [](uint32_t) { return 0; };
    ASSERT_EQ(map_SetParam(11, reinterpret_cast<intptr_t>(callbacks.get())), 0);
    EXPECT_EQ(map_GetGLCallbacks()->pfnDelVBO, callbacks->pfnDelVBO);
    for (int32_t id : {7, 8, 11}) {
        EXPECT_EQ(map_GetParam(id), 255) << id;
    }
}

// The language: the current one again changes nothing; an invalid one fails
// before anything is freed; a new one empties the cache and asks the 2D
// reader for its name languages.
TEST_F(MapParamTest, LanguageChanges)
{
    // A cached record with bytes stands for the cache's content.
    tagGMESHREC &rec = g_pstMapParams->astLevels[3].astRec[0];
    rec.nTTL = 40;
    rec.stData.unSource = 1;
    rec.nCachedBytes = 1000;
    g_pstMapParams->nMeshMemSize = 1000;
    g_pstMapParams->astLevels[3].nCount = 1;
    fake::reset();
    EXPECT_EQ(map_SetParam(3, 0), 0);
    EXPECT_EQ(map_SetParam(3, 5), GMAP_FAIL);
    EXPECT_EQ(map_SetParam(3, -1), GMAP_FAIL);
    EXPECT_EQ(map_GetParam(3), 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 1000);
    EXPECT_EQ(rec.nTTL, 40);
    EXPECT_EQ(fake::callCount("m2dl_SetLangue"), 0);
    fake::setResult("m2dl_SetLangue", 0);
    EXPECT_EQ(map_SetParam(3, 1), 0);
    EXPECT_EQ(map_GetParam(3), 1);
    EXPECT_EQ(g_pstMapParams->cPrevLanguage, 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 0);
    EXPECT_EQ(rec.nTTL, 0);
    EXPECT_EQ(rec.stData.unSource, 0u);
    EXPECT_EQ(map_SetParam(3, 2), 0);
    std::vector<fake::Call> calls;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "m2dl_SetLangue") calls.push_back(c);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"2", "0"}));
    // The reader's answer is the result.
    fake::setResult("m2dl_SetLangue", GMAP_FAIL);
    EXPECT_EQ(map_SetParam(3, 0), GMAP_FAIL);
}

// A record index of 100 or more, or a level outside 1-5, frees nothing;
// freeing everything is its own call.
TEST_F(MapParamTest, FreeingOneMeshRefusesBadIndexes)
{
    for (int32_t level = 1; level <= 5; ++level) {
        tagGMESHREC &rec = g_pstMapParams->astLevels[level - 1].astRec[7];
        rec.nTTL = 40;
        rec.nCachedBytes = 100;
    }
    g_pstMapParams->nMeshMemSize = 500;
    EXPECT_EQ(map2ddata_FreeMesh(4, 100), GMAP_FAIL);
    EXPECT_EQ(map2ddata_FreeMesh(4, -1), GMAP_FAIL);
    EXPECT_EQ(map2ddata_FreeMesh(0, 7), GMAP_FAIL);
    EXPECT_EQ(map2ddata_FreeMesh(6, 7), GMAP_FAIL);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 500);
    EXPECT_EQ(map2ddata_FreeMesh(4, 7), 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 400);
    EXPECT_EQ(g_pstMapParams->astLevels[3].astRec[7].nTTL, 0);
    EXPECT_EQ(g_pstMapParams->astLevels[2].astRec[7].nTTL, 40);
    EXPECT_EQ(map_FreeAllMeshData(), 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 0);
    for (int32_t level = 1; level <= 5; ++level) {
        EXPECT_EQ(g_pstMapParams->astLevels[level - 1].astRec[7].nTTL, 0);
    }
}

// A city update (data kinds 0 and 6) closes the city's files in the module's
// handles and frees the records of levels 2 to 4 whose mesh lies in the city;
// levels 1 and 5 keep theirs; another kind or another city frees nothing.
TEST_F(MapParamTest, CityUpdateFreesThatCitysMeshesOfLevelsTwoToFour)
{
    const uint32_t meshes[] = {10, 2000, 6000};  // in the city, outside, on its border
    for (int32_t level = 1; level <= 5; ++level) {
        for (int32_t k = 0; k < 3; ++k) {
            tagGMESHREC &rec = g_pstMapParams->astLevels[level - 1].astRec[k];
            rec.nTTL = 40;
            rec.stData.unSource = 1;
            rec.stData.stKey = {static_cast<uint8_t>(level == 5 ? 1 : level), 0, 0, meshes[k], 0};
            rec.nCachedBytes = 10;
        }
        g_pstMapParams->astLevels[level - 1].nCount = 3;
    }
    g_pstMapParams->nMeshMemSize = 150;
    g_pstMapParams->apMapHandle[0] = &g_pstMapParams->nPicHandle;
    g_pstMapParams->nPicHandle = 1;
    auto alive = [](int32_t level, int32_t k) { return g_pstMapParams->astLevels[level - 1].astRec[k].nTTL > 0; };
    int32_t redraw = -1;
    const tagGADMINCODE city = {156, 370200};
    const tagGADMINCODE elsewhere = {156, 320100};
    EXPECT_EQ(map_PrepareUpdateCityDB(&city, 3, &redraw), 0);
    EXPECT_EQ(redraw, 0);
    EXPECT_EQ(map_PrepareUpdateCityDB(&elsewhere, 0, &redraw), 0);
    EXPECT_EQ(redraw, 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 150);
    fake::reset();
    EXPECT_EQ(map_PrepareUpdateCityDB(&city, 0, &redraw), 0);
    EXPECT_EQ(redraw, 1);
    for (int32_t level = 1; level <= 5; ++level) {
        const bool freed = level >= 2 && level <= 4;
        EXPECT_EQ(alive(level, 0), !freed) << level;
        EXPECT_TRUE(alive(level, 1)) << level;
        EXPECT_EQ(alive(level, 2), !freed) << level;
    }
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 150 - 6 * 10);
    EXPECT_EQ(fake::callCount("m2dl_IsCloseFile"), 1);
    EXPECT_EQ(fake::callCount("imgl_IsCloseFile"), 1);
    // Nothing of the city left: the flag stays 0.
    EXPECT_EQ(map_DeleteCityDB(&city, 6, &redraw), 0);
    EXPECT_EQ(redraw, 0);
    g_pstMapParams->apMapHandle[0] = nullptr;
    g_pstMapParams->nPicHandle = 0;
}

TEST_F(MapParamTest, ScaleClassesAndPoiBits)
{
    const std::pair<int32_t, int32_t> rows[] = {
        {2000000, 1}, {200001, 1}, {200000, 2}, {100001, 2}, {100000, 3}, {40001, 3}, {40000, 4}, {20001, 4},
        {20000, 5},   {10001, 5},  {10000, 6},  {5001, 6},   {5000, 7},   {2001, 7},  {2000, 8},  {1001, 8},
        {1000, 9},    {501, 9},    {500, 10},   {201, 10},   {200, 11},   {101, 11},  {100, 12},  {51, 12},
        {50, 13},     {26, 13},    {25, 14},    {16, 14},    {15, 15},    {1, 15}};
    for (const auto &[scale, cls] : rows) {
        EXPECT_EQ(map_GetScaleFlag(scale), cls) << scale;
        EXPECT_EQ(map2ddata_PoiShowJudge(0xFFFF, scale), 1 << (15 - cls)) << scale;
    }
    EXPECT_EQ(map2ddata_ObjShowJudge(1, 200), 11);
    EXPECT_EQ(map2ddata_ObjShowJudge(12, 200), -1);
    EXPECT_EQ(map2ddata_ObjShowJudge(0, 200), -1);
    // The road level read from a line value.
    tagGMESHLINE line{};
    for (uint16_t w : {0, 8, 16, 0x200, 0xFFFF}) {
        line.usValue = w;
        EXPECT_EQ(map2ddata_GetLineLevel(&line), (((w >> 2) & 0x7F) + w / 512) / 2) << w;
    }
}

// Kinds beyond their scales ask for nothing.
TEST_F(MapParamTest, KindsHaveTheirScaleLimits)
{
    void *o = nullptr;
    ASSERT_EQ(pub_Init(), 1);
    ASSERT_EQ(pub_CreateMapObj(800, 480, 4, &o), 0);
    tagGMESHVIEW view{};
    float units = 0;
    pub_GetMapScale(26.0f, &units);
    pub_SclaleMap(o, units);
    EXPECT_EQ(map2ddata_Parse(GMAP_KIND_ARROWS, o, &view), GMAP_FAIL);
    pub_GetMapScale(25.0f, &units);
    pub_SclaleMap(o, units);
    EXPECT_EQ(map2ddata_Parse(GMAP_KIND_ARROWS, o, &view), 0);
    EXPECT_EQ(view.nLevel, 4);
    pub_GetMapScale(40001.0f, &units);
    pub_SclaleMap(o, units);
    for (int32_t kind : {0, 1, 2}) {
        EXPECT_EQ(map2ddata_Parse(kind, o, &view), GMAP_FAIL) << kind;
    }
    EXPECT_EQ(map2ddata_Parse(GMAP_KIND_LINES, o, &view), 0);
    EXPECT_EQ(view.nLevel, 1);
    EXPECT_EQ(map2ddata_Parse(GMAP_KIND_MATCHING, o, &view), 0);
    EXPECT_EQ(view.nLevel, 4);
    EXPECT_EQ(view.nScaleValue, 15);
    EXPECT_EQ(map2ddata_Parse(10, o, &view), GMAP_FAIL);
    pub_ReleaseMapObj(o);
    pub_Uninit();
}

// POIs: the administrative places by their scale mask, the flags, the class
// mask groups at scale values up to 500.
TEST_F(MapParamTest, PoiDisplayRules)
{
    struct Row {
        uint8_t flags;
        int32_t classMask;
        uint32_t type;
        int32_t mask;
        int32_t scale;
        int32_t shown;
    };
    const int32_t bit = 0x20;
    const Row rows[] = {
        {0x20, 0, 190100, bit, 200, 0},           // no POIs at all
        {0, 0, 190100, bit, 200, 1},              // a place type: its mask
        {0, 0, 190100, 0, 200, 0},
        {0x40, 0, 190100, bit, 200, 1},           // places only: the place
        {0x40, 0, 50100, bit, 200, 0},            // ... and nothing else
        {0, 0, 50100, 0, 200, 1},                 // no class mask: shown
        {0, 1, 50100, 0, 1000, 1},                // above 500: shown
        {0, 1, 9000, bit, 200, 1},                // below 10,000: the mask
        {0, 1, 9000, 0, 200, 0},
        {0, 1 << 0, 10150, 0, 200, 1},            // group 1, bit 0, 10100-10199
        {0, 1 << 0, 10250, 0, 200, 0},
        {0, 1 << 1, 30500, 0, 200, 1},            // groups 2 and 3: bit 1
        {0, 1 << 4, 60450, 0, 200, 1},            // group 6: bit 4 and 60400-60499
        {0, 1 << 3, 60450, 0, 200, 0},
        {0, 1 << 7, 80302, 0, 200, 1},
        {0, 1 << 15, 200300, 0, 200, 1},
        {0, 0xFFFF, 170000, 0, 200, 0},           // an unknown group
        {0, 1 << 0, 0x7F002794, 0, 200, 1},       // high bits of the type word are not the type
    };
    for (const Row &r : rows) {
        g_pstMapParams->cPoiFlags = r.flags;
        g_pstMapParams->nPoiClassMask = r.classMask;
        EXPECT_EQ(map2ddata_GetPoiShowFlag(r.type, r.mask, r.scale, bit), r.shown)
            << r.type << " flags " << int(r.flags) << " classes " << r.classMask;
    }
    g_pstMapParams->cPoiFlags = 0x40;
    EXPECT_EQ(map2ddata_GetPoiControlFlag(190307), 1);
    EXPECT_EQ(map2ddata_GetPoiControlFlag(190101), 0);
    g_pstMapParams->cPoiFlags = 0x10;
    EXPECT_EQ(map2ddata_GetPoiControlFlag(190101), 1);
    EXPECT_EQ(map2ddata_GetPoiControlFlag(190307), 0);
    g_pstMapParams->cPoiFlags = 0;
    EXPECT_EQ(map2ddata_GetPoiControlFlag(190101), 0);
}

// ---- Fixed point ------------------------------------------------------------------------------------

// The label tables, built from their formulas, equal the dependency's.
TEST(MapFixedTest, TablesEqualTheDependencysTables)
{
    const int32_t *cosv = maplabel_cos_tbl();
    const int32_t *tanv = maplabel_tan_tbl();
    const gfixed *theirCos = gfix_CosTable();
    const gfixed *theirTan = gfix_TanTable();
    for (int32_t i = 0; i < GMAP_COS_ENTRIES; ++i) {
        EXPECT_EQ(cosv[i], theirCos[i]) << i;
    }
    for (int32_t i = 0; i < GMAP_TAN_ENTRIES; ++i) {
        EXPECT_EQ(tanv[i], theirTan[i]) << i;
    }
    EXPECT_EQ(tanv[128], -0x7FFFFFFF);
    // Table reads agree with the dependency's functions.
    for (int32_t a = -0x1000000; a <= 0x1000000; a += 0x12345) {
        EXPECT_EQ(maplabel_fixcos(a), gfix_fixcos(a)) << a;
        EXPECT_EQ(maplabel_fixsin(a), gfix_fixsin(a)) << a;
    }
}

// Directions: exact on the axes, within the table's step (0.7 degrees)
// elsewhere, with the axis factor stretching y; distances against the
// metric length (911 / 8 units of 1/1024 m per millionth of latitude).
TEST(MapFixedTest, DirectionsAndDistances)
{
    const tagGPOINT o = {0, 0, 0};
    const int32_t axis = 92681;  // 65536 / cos 45
    const std::pair<tagGPOINT, int32_t> axes[] = {
        {{100, 0, 0}, 0}, {{0, 100, 0}, 90}, {{-100, 0, 0}, 180}, {{0, -100, 0}, 270}, {{0, 0, 0}, 0}};
    for (const auto &[b, dir] : axes) {
        EXPECT_EQ(maplable_DCalcLineDir(&o, &b, axis), dir);
    }
    const double f = 65536.0 / axis;
    for (int32_t deg = 0; deg < 360; deg += 7) {
        const double r = deg * M_PI / 180.0;
        const tagGPOINT b = {static_cast<int32_t>(std::lround(100000 * std::cos(r) / f)),
                             static_cast<int32_t>(std::lround(100000 * std::sin(r))), 0};
        const int32_t got = maplable_DCalcLineDir(&o, &b, axis);
        int32_t diff = std::abs(got - deg) % 360;
        diff = std::min(diff, 360 - diff);
        EXPECT_LE(diff, 1) << deg << " -> " << got;
        EXPECT_GE(got, 0);
        EXPECT_LT(got, 360);
        // 100,000 units of latitude are 100,000 x 911 / 8 units of distance.
        const double length = 100000.0 * 911.0 / 8.0;
        EXPECT_NEAR(maplable_DCalcDistance(&o, &b, axis), length, length * 0.012) << deg;
    }
    const tagGPOINT north = {0, 8000, 0};
    EXPECT_EQ(maplable_DCalcDistance(&o, &north, axis), 8000 * 911 / 8);
}

TEST(MapFixedTest, MulDivPointOnLineAndArcTangent)
{
    int32_t out = 7;
    EXPECT_EQ(maplable_MulDiv(1, 2, 0, &out), GMAP_FAIL);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(maplable_MulDiv(2000000000, 2000000000, 1000000000, &out), 0);
    EXPECT_EQ(out, 2147483647);  // saturated, not wrapped
    EXPECT_EQ(maplable_MulDiv(1900000000, 3, 4, &out), 0);
    EXPECT_EQ(out, 1425000000);
    EXPECT_EQ(maplable_MulDiv(-1900000000, 3, 4, &out), 0);
    EXPECT_EQ(out, -1425000000);
    EXPECT_EQ(maplable_MulDiv(0, 3, 4, &out), 0);
    EXPECT_EQ(out, 0);
    const tagGPOINT a = {10, 20, 5};
    const tagGPOINT b = {110, -80, 9};
    tagGPOINT p{};
    maplable_PointOnLineEx(&a, &b, &p, 1, 4);
    EXPECT_EQ(p.x, 35);
    EXPECT_EQ(p.y, -5);
    maplable_PointOnLineEx(&a, &b, &p, 0, 4);
    EXPECT_EQ(p.z, 5);
    maplable_PointOnLineEx(&a, &b, &p, 3, 0);
    EXPECT_EQ(p.x, 110);
    // arctangent of tan(table angle) is that angle; negative values fold.
    const int32_t *tanv = maplabel_tan_tbl();
    for (int32_t i : {0, 1, 37, 64, 127}) {
        EXPECT_EQ(maplabel_fixatan(tanv[i]), i * 0x8000) << i;
    }
    EXPECT_EQ(maplabel_fixatan(tanv[200]), 200 * 0x8000 - 0x800000);
}

}  // namespace
