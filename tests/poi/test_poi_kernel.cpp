// The POI kernel's start, arena, parameters, current search area, its
// admin-area and category tables and its keyword condition check, over POI data written by poibuild's
// writers: the example shared set (Beijing with two districts, Guangdong
// with Guangzhou and Shenzhen, Shanghai; food with Chinese and Western food,
// shopping) and, where a search area must load, the two cities of the
// library fixture. Every expected list is worked by hand from those sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_se_cond.h"
#include "Engine/poi/poi_se_rank.h"
#include "Engine/poi/poi_se_tables.h"
#include "tests/poi/poil_lib_fixture.h"

namespace {

namespace pb = navi::poibuild;
using navi::test::lib::str;

// The example shared files alone (no per-area files), changed by a test.
class SharedData {
public:
    // Builds the source into files in a fresh directory. A failure is reported at once by
    // EXPECT_TRUE but does not end the test; it is kept in ok_, so that start() refuses to run on
    // half-written data.
    explicit SharedData(const pb::SharedSource &source)
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // pointer to a string literal. Each object gets its own directory, which lets two of them
        // live side by side in one test.
        char tmpl[] = "/tmp/poikernel-XXXXXX";
        root_ = std::string(mkdtemp(tmpl)) + "/";
        pb::SharedFiles files;
        std::string error;
        // The files are written only when the encoding succeeded, so ok_ being true stands for
        // both steps.
        ok_ = pb::encodeShared(source, &files, &error) && pb::writeShared(root_, files, source.userDictionary, &error);
        EXPECT_TRUE(ok_) << error;
    }
    // Stops the kernel before the data library it reads from, then deletes the files. Tests that
    // have already called poi_Uninit themselves still come through here, so a second stop has to
    // be harmless.
    ~SharedData()
    {
        poi_Uninit();
        poil_Uninit();
        std::filesystem::remove_all(root_);
    }
    // A copy would share the directory, and whichever object went first would delete the files and
    // stop the global kernel under the other.
    SharedData(const SharedData &) = delete;
    SharedData &operator=(const SharedData &) = delete;
    // Starts the data library and then the kernel; the kernel's result.
    int32_t start()
    {
        // The -1 differs from the kernel's own failure value 0x0FFFFFFF, so a failed expectation
        // shows whether the data or the kernel did not start.
        if (!ok_) return -1;
        tagPOILINITPARAM p{};
        // Widens the path byte by byte, which is enough for the ASCII path made above. At most
        // POIL_PATH_UNITS - 1 units are copied, and since p is zero-initialised the last one stays
        // the terminator.
        for (size_t i = 0; i < root_.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root_[i]);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        // The two starts report success differently: poil_Init with a positive number, poi_Init
        // with 0. The kernel has to come second because it builds its tables from the library's
        // data.
        if (poil_Init(&p) <= 0) return -1;
        return poi_Init();
    }

private:
    std::string root_;
    bool ok_ = false;
};

// Returns a new source by value, so a test can add provinces, categories or synonyms without
// touching what other tests see. Changes must be made before the source goes to SharedData, which
// encodes it in its constructor.
pb::SharedSource example() { return pb::exampleSharedSource(POIL_DATAKIND_CITY); }

// An admin-area entry as the test compares it: code, spell, name, sub count.
struct Area {
    int32_t code;
    std::u16string spell;
    std::u16string name;
    int32_t subCount;
    // Compares the four fields, which lets whole vectors of entries be checked with one EXPECT_EQ.
    bool operator==(const Area &) const = default;
};
// Used by the test framework to print entries that differ. The name is UTF-16 and is shown by its
// length in units only: the entry for Beijing, with a name of two characters and 3 sub-entries,
// prints as "110000 2u 3".
std::ostream &operator<<(std::ostream &os, const Area &a)
{
    return os << a.code << " " << std::string(a.name.begin(), a.name.end()).size() << "u " << a.subCount;
}

// Asks the kernel for a list and copies it. The copy matters: the kernel hands out a pointer into
// its own tables, which a later call with another mode or language builds anew.
std::vector<Area> areas(int32_t parent, int32_t mode)
{
    // Starts as null so that a call that leaves it alone gives an empty vector here, whatever
    // count it returns.
    tagVMADAREA *list = nullptr;
    const int32_t n = poi_GetAdareaList(parent, mode, &list);
    std::vector<Area> out;
    for (int32_t i = 0; i < n && list != nullptr; ++i)
        out.push_back({list[i].lAdminCode, str(list[i].szSpell), str(list[i].szName), list[i].lNumberOfSubAdarea});
    return out;
}

// The same list reduced to its codes, for tests where the names and sub counts do not matter. It
// keeps the kernel's order, which the expected lists rely on.
std::vector<int32_t> codes(int32_t parent, int32_t mode)
{
    std::vector<int32_t> out;
    for (const Area &a : areas(parent, mode)) out.push_back(a.code);
    return out;
}

// The category counterpart of areas(): parent 0 asks for the top level. Names are copied for the
// same reason, since a language switch rebuilds them.
std::vector<std::pair<int32_t, std::u16string>> categories(int32_t parent)
{
    tagVMCATEGORY *list = nullptr;
    const int32_t n = poi_GetCategoryList(parent, &list);
    std::vector<std::pair<int32_t, std::u16string>> out;
    for (int32_t i = 0; i < n && list != nullptr; ++i) out.emplace_back(list[i].lCategoryCode, str(list[i].szName));
    return out;
}

// ---- Start and arena ---------------------------------------------------------------------

// The byte sizes of the blocks that hold no pointers, as the layout fixes
// them (0: a block of records with pointers, sized by the host).
constexpr uint32_t kFixedSizes[POI_ARENA_BLOCKS] = {20,     0,     0,     0,     12288, 20480, 2048,  500000,
                                                    12288,  3216,  600000, 24,   1024,  0,     240000, 60000,
                                                    8000,   0,     0,     0,     7680,  14976};

// Walks the block table once for sizes and placement, then checks that the global records and
// their buffer pointers are those same blocks, and last that a stop clears both. The trace counts
// blocks from 1 while the array index counts from 0.
TEST(PoiKernelArena, TheFullStartCarvesTwentyTwoBlocksInOrder)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    const tagPOIARENABLOCK *blocks = nullptr;
    ASSERT_EQ(poi_kernel_GetArenaBlocks(&blocks), POI_ARENA_BLOCKS);
    ASSERT_NE(blocks, nullptr);
    // Positions are measured as offsets from the first block, so the checks hold wherever the
    // arena is allocated.
    const auto *base = static_cast<const uint8_t *>(blocks[0].pvStart);
    uint64_t used = 0;
    for (int i = 0; i < POI_ARENA_BLOCKS; ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        ASSERT_NE(blocks[i].pvStart, nullptr);
        if (kFixedSizes[i] != 0) {
            EXPECT_EQ(blocks[i].ulSize, kFixedSizes[i]);
        }
        // Each block starts where the one before it ends (rounded to the
        // allocator's alignment): in order and without overlap.
        if (i > 0) {
            // Rounds the end of the previous block up to the next multiple of GMEM_ALIGN. With an
            // alignment of 8, for instance, a first block of 20 bytes would put the second at (20
            // + 7) / 8 * 8 = 24.
            const auto *prev = static_cast<const uint8_t *>(blocks[i - 1].pvStart);
            const uint64_t prevEnd = static_cast<uint64_t>(prev - base) + blocks[i - 1].ulSize;
            EXPECT_EQ(static_cast<uint64_t>(static_cast<const uint8_t *>(blocks[i].pvStart) - base),
                      (prevEnd + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN);
        }
        // After the loop this holds the end of the last block, which must lie inside the size
        // computed for the full start. A block added to the carving but not to the size
        // calculation would show here.
        used = static_cast<uint64_t>(static_cast<const uint8_t *>(blocks[i].pvStart) - base) + blocks[i].ulSize;
    }
    EXPECT_LE(used, poi_kernel_ArenaSize(1));
    // Blocks of records with pointers hold their entry counts.
    EXPECT_EQ(blocks[1].ulSize, sizeof(tagPOIOUTPARAMS));
    // Room for 200 results, the same number the result limit is capped at, so a full result list
    // fits the block.
    EXPECT_EQ(blocks[13].ulSize, 200 * sizeof(tagVMPOIRESULT));
    // The two admin-area lists are separate blocks, 3780 entries for the list handed out and 512
    // for the search list. The base start carves both as well.
    EXPECT_EQ(blocks[17].ulSize, 3780 * sizeof(tagVMADAREA));
    EXPECT_EQ(blocks[18].ulSize, 512 * sizeof(tagVMADAREA));
    EXPECT_EQ(blocks[19].ulSize, 1024 * sizeof(tagVMCATEGORY));
    // The records and the buffers they name are those blocks.
    EXPECT_EQ(static_cast<void *>(g_pstPoiConfig), blocks[0].pvStart);
    // From here on the order of carving is tied to the pointers: swapping two blocks of equal size
    // would pass the size checks above but fail these.
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams), blocks[1].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiInParams), blocks[2].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams), blocks[3].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pstMap), blocks[4].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pstCandidates), blocks[5].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->plIndexList), blocks[6].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pucPredictMarks), blocks[7].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pstDiffRelation), blocks[9].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pucClassFlags), blocks[11].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiParams->pucMapFlags), blocks[12].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams->pstResults), blocks[13].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams->pstNextChars), blocks[14].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams->pstAdareas), blocks[17].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams->pstAdSearch), blocks[18].pvStart);
    EXPECT_EQ(static_cast<void *>(g_pstPoiOutParams->pstCategories), blocks[19].pvStart);
    EXPECT_EQ(g_pstPoiParams->lReady, 1);
    EXPECT_EQ(g_pstPoiParams->lListsReady, 1);
    EXPECT_EQ(g_pstPoiParams->lIndexForm, 1);  // version 25.1.0.3: the current index form

    // A stop sets the four global record pointers to null and empties the block table. Calls made
    // afterwards rely on those null pointers to answer with their "not started" values.
    EXPECT_EQ(poi_Uninit(), 0);
    EXPECT_EQ(g_pstPoiConfig, nullptr);
    EXPECT_EQ(g_pstPoiParams, nullptr);
    EXPECT_EQ(g_pstPoiInParams, nullptr);
    EXPECT_EQ(g_pstPoiOutParams, nullptr);
    EXPECT_EQ(poi_kernel_GetArenaBlocks(&blocks), 0);
    EXPECT_EQ(poi_GetParam(POI_PARAM_RUN), 0);
}

// The smaller start keeps the block numbering of the full one, so a given index means the same
// block after either start; blocks it does not need have a null pointer.
TEST(PoiKernelArena, TheBaseStartCarvesTheRecordsAndTheAdminLists)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    // Stops the kernel alone. The data library goes on running, and the base start below reads the
    // admin areas from it.
    ASSERT_EQ(poi_Uninit(), 0);
    ASSERT_EQ(poi_InitBase(), 0);
    const tagPOIARENABLOCK *blocks = nullptr;
    ASSERT_EQ(poi_kernel_GetArenaBlocks(&blocks), POI_ARENA_BLOCKS);
    const uint8_t *last = nullptr;
    for (int i = 0; i < POI_ARENA_BLOCKS; ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        // Indices 0 to 3 are the four records, 17 and 18 the two admin-area lists.
        const bool carved = i < 4 || i == 17 || i == 18;
        EXPECT_EQ(blocks[i].pvStart != nullptr, carved);
        if (!carved) continue;
        const auto *p = static_cast<const uint8_t *>(blocks[i].pvStart);
        // Gaps in the numbering are skipped, so the comparison is with the last block that was
        // really carved; those must still come in rising order.
        if (last != nullptr) {
            EXPECT_GT(p, last);
        }
        last = p;
    }
    // The four records are rounded up one by one, as the carving does. The two lists are added
    // without rounding, so the expected sum counts on their byte sizes being multiples of
    // GMEM_ALIGN already.
    auto r = [](size_t n) { return (n + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN; };
    EXPECT_EQ(poi_kernel_ArenaSize(0), r(sizeof(tagPOICONFIG)) + r(sizeof(tagPOIOUTPARAMS)) + r(sizeof(tagPOIINPARAMS)) +
                                           r(sizeof(tagPOIPARAMS)) + (3780 + 512) * sizeof(tagVMADAREA));
    // The base start serves the admin areas, not the searches.
    EXPECT_EQ(codes(0, POI_ADLIST_TREE), (std::vector<int32_t>{110000, 440000, 310000, 0}));
    // After the base start this parameter reads 0, while the full start gives 2. The configuration
    // record does exist and has its default limit.
    EXPECT_EQ(poi_GetParam(POI_PARAM_RUN), 0);
    EXPECT_EQ(g_pstPoiConfig->lResultLimit, 200);
    // The base start is undone by its own stop, which also clears the global pointers.
    EXPECT_EQ(poi_UninitBase(), 0);
    EXPECT_EQ(g_pstPoiParams, nullptr);
}

// Uses no SharedData and so depends on the tests before it having stopped the data library. It
// pins down what each entry point answers when no kernel is running.
TEST(PoiKernelArena, WithoutPoiDataTheStartFailsAndKeepsNothing)
{
    // The data library is not started: no admin tree.
    EXPECT_EQ(poi_Init(), 0x0FFFFFFF);
    // A failed start must release what it had set up: a record pointer left behind would make
    // later calls take the kernel for a running one.
    EXPECT_EQ(g_pstPoiConfig, nullptr);
    EXPECT_EQ(g_pstPoiParams, nullptr);
    EXPECT_EQ(poi_SetParam(POI_PARAM_LIMIT, 5), 0x0FFFFFFF);
    EXPECT_EQ(poi_GetParam(POI_PARAM_LANGUAGE), 0);
    // Here -1 means that no kernel is running; 0 is kept for a running kernel without a current
    // area.
    EXPECT_EQ(poi_GetSearchAdarea(), -1);
    EXPECT_EQ(poi_SetSearchAdarea(440100), 0x0FFFFFFF);
    tagVMADAREA *list = nullptr;
    EXPECT_EQ(poi_GetAdareaList(0, 0, &list), 0);
    EXPECT_EQ(poi_GetCategoryList(0, &list), 0);
    // The base start serves data management without POI data too: it
    // starts, with no admin areas.
    EXPECT_EQ(poi_InitBase(), 0);
    EXPECT_EQ(poi_GetAdareaList(0, 0, &list), 0);
    // No fixture cleans up in this test, so it has to stop the kernel itself or leave it running
    // for the next one.
    EXPECT_EQ(poi_UninitBase(), 0);
}

// ---- Parameters ----------------------------------------------------------------------------

TEST(PoiKernelParams, DefaultsLimitsAndRefusals)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    EXPECT_EQ(poi_GetParam(POI_PARAM_RUN), 2);
    EXPECT_EQ(poi_GetParam(POI_PARAM_REGION), 2);
    EXPECT_EQ(poi_GetParam(POI_PARAM_LANGUAGE), 0);
    EXPECT_EQ(poi_se_GetParam(POI_PARAM_LANGUAGE), 0);
    // The limit can be set but not read through poi_GetParam, so the tests look at the
    // configuration record directly.
    EXPECT_EQ(g_pstPoiConfig->lResultLimit, 200);
    EXPECT_EQ(poi_GetParam(POI_PARAM_LIMIT), 0);  // not a readable parameter
    EXPECT_EQ(poi_GetParam(2), 0);

    // Limits out of range are accepted and clamped to 0..200: 500 and 201 are stored as 200, and
    // -3 as 0. The call reports success in these cases too, so a caller cannot tell from the
    // result that its value was changed.
    const struct {
        int32_t value, stored;
    } limits[] = {{500, 200}, {201, 200}, {200, 200}, {137, 137}, {1, 1}, {0, 0}, {-3, 0}};
    for (const auto &l : limits) {
        SCOPED_TRACE(l.value);
        EXPECT_EQ(poi_SetParam(POI_PARAM_LIMIT, l.value), 0);
        EXPECT_EQ(g_pstPoiConfig->lResultLimit, l.stored);
    }

    // Moves the value away from its default of 2 first. Otherwise a refused call that wrongly
    // reset the parameter would go unnoticed below.
    EXPECT_EQ(poi_SetParam(POI_PARAM_RUN, 1), 0);
    EXPECT_EQ(poi_GetParam(POI_PARAM_RUN), 1);
    // Other than the limit, values out of range are refused and not clamped. The run and region
    // parameters take 1 or 2; the language refuses -1 and 3; ids 0, 2 and 6 cannot be set.
    const struct {
        int32_t id, value;
    } refused[] = {{POI_PARAM_RUN, 0}, {POI_PARAM_RUN, 3}, {POI_PARAM_REGION, 0}, {POI_PARAM_REGION, 3},
                   {POI_PARAM_LANGUAGE, 3}, {POI_PARAM_LANGUAGE, -1}, {2, 1}, {6, 1}, {0, 0}};
    for (const auto &r : refused) {
        SCOPED_TRACE(std::to_string(r.id) + "=" + std::to_string(r.value));
        EXPECT_EQ(poi_SetParam(r.id, r.value), 0x0FFFFFFF);
    }
    EXPECT_EQ(poi_GetParam(POI_PARAM_RUN), 1);
    EXPECT_EQ(poi_GetParam(POI_PARAM_REGION), 2);
    EXPECT_EQ(poi_GetParam(POI_PARAM_LANGUAGE), 0);
    // A refused language must not reach the data library either, or the kernel and the library
    // would work in different languages.
    EXPECT_EQ(dbl_poil_GetLanguage(), POIL_LANG_SIMPLIFIED);
}

// Names are copied into the kernel's tables when these are built, so a switch has to change the
// library's language and then rebuild both the area and the category lists. The test goes to
// English and back.
TEST(PoiKernelParams, ALanguageSwitchRebuildsTheListsInThatLanguage)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    EXPECT_EQ(areas(0, 0).back(), (Area{0, u"QG", u"全国", 0}));
    EXPECT_EQ(categories(0).front(), std::make_pair(0, std::u16string(u"全部")));

    // One call moves the kernel and the data library together; the next two lines check both
    // sides.
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, 1), 0);
    EXPECT_EQ(poi_GetParam(POI_PARAM_LANGUAGE), 1);
    EXPECT_EQ(dbl_poil_GetLanguage(), POIL_LANG_ENGLISH);
    const std::vector<Area> top = areas(0, 0);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].name, u"Beijing");
    // The name of the whole-country entry follows the language but its spelling stays QG. The same
    // goes for QS in the entries for a whole province or city.
    EXPECT_EQ(top[3], (Area{0, u"QG", u"Country", 0}));
    EXPECT_EQ(areas(440000, 0).front(), (Area{440000, u"QS", u"Province", 0}));
    EXPECT_EQ(areas(440100, 0).front(), (Area{440100, u"QS", u"City", 0}));
    EXPECT_EQ(categories(0), (std::vector<std::pair<int32_t, std::u16string>>{{0, u"All"}, {10000, u"Food"}, {20000, u"Shopping"}}));

    // Switching back must rebuild again. Index 1 is Guangdong in either language, since the order
    // comes from the data and not from the names.
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, 0), 0);
    EXPECT_EQ(areas(0, 0)[1].name, u"广东");
}

// ---- Admin-area tables ---------------------------------------------------------------------

TEST(PoiKernelTables, TheTreeHasWholeAreaEntriesAndTwoLevelsForMunicipalities)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    // Provinces (sub count = children + 1, Beijing and Shanghai redirected to
    // their districts), then the whole country.
    EXPECT_EQ(areas(0, 0), (std::vector<Area>{{110000, u"BJ", u"北京", 3},
                                              {440000, u"GD", u"广东", 3},
                                              {310000, u"SH", u"上海", 2},
                                              {0, u"QG", u"全国", 0}}));
    // A municipality's sub-list: the whole city, then its districts.
    EXPECT_EQ(areas(110000, 0), (std::vector<Area>{{110000, u"QS", u"全市", 0},
                                                   {110101, u"DCQ", u"东城区", 0},
                                                   {110102, u"XCQ", u"西城区", 0}}));
    // A province: the whole province, then its cities (Shenzhen's last code).
    EXPECT_EQ(areas(440000, 0), (std::vector<Area>{{440000, u"QS", u"全省", 0},
                                                   {440100, u"GZ", u"广州", 2},
                                                   {440307, u"SZ", u"深圳", 1}}));
    // Guangzhou's sub count of 2 in the list above is made of these two: the entry for the whole
    // city and its one district.
    EXPECT_EQ(codes(440100, 0), (std::vector<int32_t>{440100, 440106}));
    EXPECT_EQ(areas(440100, 0).front(), (Area{440100, u"QS", u"全市", 0}));
    // A city without districts still has its whole-city entry, hence the sub count of 1 and a list
    // of one.
    EXPECT_EQ(codes(440307, 0), (std::vector<int32_t>{440307}));
    // A county answers itself.
    EXPECT_EQ(areas(440106, 0), (std::vector<Area>{{440106, u"THQ", u"天河区", 0}}));
    EXPECT_EQ(codes(310101, 0), (std::vector<int32_t>{310101}));
    EXPECT_TRUE(areas(999999, 0).empty());
    // A null output pointer is answered with a count of 0.
    EXPECT_EQ(poi_GetAdareaList(0, 0, nullptr), 0);
    // Three provinces and the whole-country entry.
    EXPECT_EQ(g_pstPoiOutParams->lProvCount, 4);
    EXPECT_EQ(g_pstPoiOutParams->lCityCount, 7);
    // The county table holds the whole-city entries too. The eight are the sub-lists put together:
    // 3 for Beijing, 2 for Guangzhou, 1 for Shenzhen and 2 for Shanghai.
    EXPECT_EQ(g_pstPoiOutParams->lCountyCount, 8);
}

TEST(PoiKernelTables, FlatListsAndTheTreeRebuildEachOtherOnDemand)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    // Cities: a municipality stands for itself; counties only outside them.
    EXPECT_EQ(codes(0, POI_ADLIST_CITIES), (std::vector<int32_t>{110000, 440100, 440307, 310000}));
    // The kernel notes which form its tables currently hold. A request for another mode rebuilds
    // them, so entries from an earlier call must not be used after it.
    EXPECT_EQ(g_pstPoiOutParams->lAdminMode, POI_ADLIST_CITIES);
    EXPECT_EQ(codes(0, POI_ADLIST_PROVINCES), (std::vector<int32_t>{110000, 440000, 310000}));
    EXPECT_EQ(codes(0, POI_ADLIST_COUNTIES), (std::vector<int32_t>{440106}));
    // Mode 2 is no list mode and gives nothing. The tree request that follows still works.
    EXPECT_TRUE(codes(0, 2).empty());
    EXPECT_EQ(codes(0, POI_ADLIST_TREE), (std::vector<int32_t>{110000, 440000, 310000, 0}));
    EXPECT_EQ(g_pstPoiOutParams->lAdminMode, POI_ADLIST_TREE);
    // The sub-lists must be right again after the rebuild, not just the top level.
    EXPECT_EQ(codes(110000, POI_ADLIST_TREE), (std::vector<int32_t>{110000, 110101, 110102}));
}

TEST(PoiKernelTables, TheRegionFlagShowsOrHidesTheSpecialRegions)
{
    pb::SharedSource s = example();
    // Built from the inside out because each area contains its children by value. The first number
    // is the level: 3 for the district, 2 for its city, 1 for the province. The district's
    // spelling is given as zx and comes out as ZXQ in the list.
    pb::SharedArea central{3, 1, {810001}, {"zx"}, 0, 0, 0, 0, 0, {"中西区", "Central"}, {}};
    pb::SharedArea hkCity{2, 1, {810100}, {"hkc"}, 0, 0, 0, 0, 0, {"香港", "Hong Kong"}, {central}};
    s.provinces.push_back(pb::SharedArea{1, 1, {810000}, {"hk"}, 0, 0, 0, 0, 0, {"香港特别行政区", "Hong Kong SAR"}, {hkCity}});
    SharedData data(s);
    ASSERT_EQ(data.start(), 0);
    // Collects the codes of the three flat lists, of the top of the tree and of Guangdong's
    // sub-list, so that one count covers the different ways a hidden region could slip in.
    auto all = [] {
        std::vector<int32_t> out;
        for (int32_t mode : {POI_ADLIST_PROVINCES, POI_ADLIST_CITIES, POI_ADLIST_COUNTIES})
            for (int32_t c : codes(0, mode)) out.push_back(c);
        for (int32_t c : codes(0, POI_ADLIST_TREE)) out.push_back(c);
        for (int32_t c : codes(440000, POI_ADLIST_TREE)) out.push_back(c);
        return out;
    };
    // Dividing by 10000 leaves the first two digits: 810001 gives 81 and is special, 440106 gives
    // 44 and is not.
    auto special = [](int32_t c) { return c / 10000 == 81; };
    // Taken with the default region value 2, which hides the region. Asking for 810000 directly
    // must come back empty as well.
    std::vector<int32_t> hidden = all();
    EXPECT_EQ(std::count_if(hidden.begin(), hidden.end(), special), 0);
    EXPECT_TRUE(codes(810000, POI_ADLIST_TREE).empty());

    ASSERT_EQ(poi_SetParam(POI_PARAM_REGION, 1), 0);
    // The region joins the provinces, in front of the whole-country entry, which stays last.
    EXPECT_EQ(codes(0, POI_ADLIST_TREE), (std::vector<int32_t>{110000, 440000, 310000, 810000, 0}));
    // 810000 is municipality-like: its entry leads to its districts.
    EXPECT_EQ(areas(810000, POI_ADLIST_TREE), (std::vector<Area>{{810000, u"QS", u"全市", 0},
                                                                 {810001, u"ZXQ", u"中西区", 0}}));
    // In the city list the region stands for itself as 810000, as Beijing does as 110000; its city
    // code 810100 does not appear.
    EXPECT_EQ(codes(0, POI_ADLIST_CITIES), (std::vector<int32_t>{110000, 440100, 440307, 310000, 810000}));
    // Going back to 2 has to rebuild the lists once more, or the region would stay visible in
    // tables built before.
    ASSERT_EQ(poi_SetParam(POI_PARAM_REGION, 2), 0);
    EXPECT_EQ(codes(0, POI_ADLIST_CITIES), (std::vector<int32_t>{110000, 440100, 440307, 310000}));
}

TEST(PoiKernelTables, AdminCodeLookups)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    // Indices count from 0 within the parent and leave out the whole-area entries: Guangzhou is
    // city 0 although it is second in Guangdong's list. A level below the code is -1, and a
    // province has city code 0. Beijing's city level exists here, so 110102 is province 0, city 0,
    // county 1, even though the lists skip that level.
    const struct {
        int32_t code, province, city, county, provinceCode, cityCode;
    } cases[] = {
        {440000, 1, -1, -1, 440000, 0}, {440100, 1, 0, -1, 440000, 440100}, {440106, 1, 0, 0, 440000, 440100},
        {440307, 1, 1, -1, 440000, 440307}, {110102, 0, 0, 1, 110000, 110100}, {310100, 2, 0, -1, 310000, 310100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The starting value 9 occurs in no expected row, so an output the call failed to write is
        // noticed.
        int32_t p = 9, ci = 9, d = 9;
        EXPECT_EQ(poi_se_GetAdareaIndex(c.code, &p, &ci, &d), 1);
        EXPECT_EQ(p, c.province);
        EXPECT_EQ(ci, c.city);
        EXPECT_EQ(d, c.county);
        int32_t pc = 9, cc = 9;
        EXPECT_EQ(poi_se_GetAdareaCode(c.code, &pc, &cc), 1);
        EXPECT_EQ(pc, c.provinceCode);
        EXPECT_EQ(cc, c.cityCode);
    }
    int32_t p = 9, ci = 9, d = 9;
    // An unknown code returns 0 and sets the outputs to -1, so indices from an earlier lookup
    // cannot be mistaken for its result.
    EXPECT_EQ(poi_se_GetAdareaIndex(123456, &p, &ci, &d), 0);
    EXPECT_EQ(p, -1);
    // The area itself and its ancestors, not its children or siblings.
    EXPECT_EQ(poi_se_AdcodeCompare(440106, 440106), 1);
    EXPECT_EQ(poi_se_AdcodeCompare(440100, 440106), 1);
    EXPECT_EQ(poi_se_AdcodeCompare(440000, 440106), 1);
    // The order of the arguments matters: the first is the containing area, the second the one
    // tested. A district does not contain its city.
    EXPECT_EQ(poi_se_AdcodeCompare(440106, 440100), 0);
    EXPECT_EQ(poi_se_AdcodeCompare(440307, 440106), 0);
    // Parents: a district's city, a city's province (in its regular code).
    const struct {
        int32_t code, parent, isCity, result;
    } parents[] = {{440106, 440100, 1, 0}, {440100, 440000, 0, 0}, {110100, 110000, 0, 0},
                   {440000, 0, 0, 0},      {123456, 0, 0, 0x0FFFFFFF}};
    for (const auto &c : parents) {
        SCOPED_TRACE(c.code);
        int32_t parent = 7, isCity = 7;
        EXPECT_EQ(poi_GetParentAdCode(c.code, &parent, &isCity), c.result);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(isCity, c.isCity);
    }
}

// ---- Category tables -----------------------------------------------------------------------

TEST(PoiKernelTables, CategoryListsCodeMapAndFilters)
{
    pb::SharedSource s = example();
    // Food gets a third level under Chinese food; the map: stored code ->
    // category, the second entry of 501 the one that counts.
    s.categories[0].children[0].children = {{10101, {"粤菜", "Cantonese"}, {}}, {10102, {"川菜", "Sichuan"}, {}}};
    // The position in this list is the entry index that the lookups return, so the order matters.
    // Code 501 stands at 0 and at 3, and 504 points to a category that does not exist.
    s.categoryMap = {{501, 20000}, {502, 10100}, {503, 10102}, {501, 10000}, {504, 99999}};
    SharedData data(s);
    ASSERT_EQ(data.start(), 0);
    using List = std::vector<std::pair<int32_t, std::u16string>>;
    EXPECT_EQ(categories(0), (List{{0, u"全部"}, {10000, u"餐饮"}, {20000, u"购物"}}));
    EXPECT_EQ(categories(10000), (List{{10100, u"中餐"}, {10200, u"西餐"}}));
    EXPECT_EQ(categories(10100), (List{{10101, u"粤菜"}, {10102, u"川菜"}}));
    // A third-level category answers itself. A top or second level without children gives an empty
    // list, as the next two checks show.
    EXPECT_EQ(categories(10102), (List{{10102, u"川菜"}}));
    EXPECT_TRUE(categories(10200).empty());
    EXPECT_TRUE(categories(20000).empty());
    EXPECT_TRUE(categories(424242).empty());

    int32_t t = 9, sc = 9, d = 9;
    // Sichuan food is the second child of Chinese food, the first child of food: positions 0, 0
    // and 1. The entry for everything that opens the top list is not counted.
    EXPECT_EQ(poi_se_GetCategoryIndex(10102, &t, &sc, &d), 1);
    EXPECT_EQ(std::vector<int32_t>({t, sc, d}), std::vector<int32_t>({0, 0, 1}));

    // The map: positions of the last entry with a stored code.
    EXPECT_EQ(g_pstPoiParams->lMapCount, 5);
    // 501 resolves through entry 3 to category 10000, which has a top position but nothing below.
    // 504 has an entry, so its index is 4, but its positions are -1. 505 has no entry, so the
    // index is -1 as well.
    const struct {
        int32_t ori, index, top, second, third;
    } map[] = {{501, 3, 0, -1, -1}, {502, 1, 0, 0, -1}, {503, 2, 0, 0, 1}, {504, 4, -1, -1, -1}, {505, -1, -1, -1, -1}};
    for (const auto &m : map) {
        SCOPED_TRACE(m.ori);
        EXPECT_EQ(poi_se_GetCategoryIndexByOri(m.ori, &t, &sc, &d), m.index);
        EXPECT_EQ(std::vector<int32_t>({t, sc, d}), std::vector<int32_t>({m.top, m.second, m.third}));
    }

    // Filters: the class of each code's entry and the entry itself.
    const int32_t wanted[] = {502, 504};
    // 502 marks entry 1 and class 0. 504 marks entry 4 but no class, because its category is
    // unknown, and still counts as found: having an entry is what decides.
    EXPECT_EQ(poi_se_CheckSearchCategory(wanted, 2), 1);
    EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucClassFlags, g_pstPoiParams->pucClassFlags + 3),
              std::vector<uint8_t>({1, 0, 0}));
    // Reads one flag past the five entries to see that nothing beyond them is marked.
    EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucMapFlags, g_pstPoiParams->pucMapFlags + 6),
              std::vector<uint8_t>({0, 1, 0, 0, 1, 0}));
    // A code without an entry stops the marking there, after a clear.
    const int32_t partly[] = {503, 777, 502};
    // 503 marks entry 2, then 777 has no entry and ends the marking, so 502 stays unmarked.
    // Entries 1 and 4 from the call before are gone, which shows that the flags are cleared first.
    EXPECT_EQ(poi_se_CheckSearchCategory(partly, 3), 0);
    EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucMapFlags, g_pstPoiParams->pucMapFlags + 6),
              std::vector<uint8_t>({0, 0, 1, 0, 0, 0}));

    // The codes a category search takes.
    int32_t out[8] = {};
    // A top level gives its own code and the third-level codes under it. The second-level codes
    // 10100 and 10200 are left out.
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(10000, out, 8), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>({10000, 10101, 10102}));
    // The third argument is the room in the array. With room for 2 of the 3 codes the result is 2,
    // the number written and not the number there would be.
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(10000, out, 2), 2);
    // Unlike a top level, a second level does not include its own code.
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(10100, out, 8), 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 2), std::vector<int32_t>({10101, 10102}));
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(10200, out, 8), 0);  // no third level: nothing to search
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(10101, out, 8), 1);
    EXPECT_EQ(out[0], 10101);
    // A top level without children is still searched by its own code; a second level without
    // children, such as 10200 above, gives nothing.
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(20000, out, 8), 1);
    EXPECT_EQ(poi_se_GetCategoryAllSubCode(55555, out, 8), 0);
}

TEST(PoiKernelTables, ACategoryMapLargerThanTheTableIsRefused)
{
    pb::SharedSource s = example();
    s.categoryMap.clear();
    // One entry more than the table holds, with distinct stored codes so that the count alone is
    // the cause of the refusal.
    for (int32_t i = 0; i < POI_MAX_CATMAP + 1; ++i) s.categoryMap.emplace_back(1000 + i, 10000);
    SharedData data(s);
    EXPECT_EQ(data.start(), 0x0FFFFFFF);
    // A table that is too large fails the whole start; it is not cut short, and nothing of the
    // kernel stays behind.
    EXPECT_EQ(g_pstPoiParams, nullptr);

    s.categoryMap.pop_back();  // exactly the table
    // The first object is still alive here and its data library still running, so this start also
    // relies on poil_Init taking a new directory without a stop in between.
    SharedData fits(s);
    ASSERT_EQ(fits.start(), 0);
    EXPECT_EQ(g_pstPoiParams->lMapCount, POI_MAX_CATMAP);
    // The last slot is usable: stored code 1000 + POI_MAX_CATMAP - 1 is found at POI_MAX_CATMAP -
    // 1. The position outputs may be null when only the entry index is wanted.
    EXPECT_EQ(poi_se_GetCategoryIndexByOri(1000 + POI_MAX_CATMAP - 1, nullptr, nullptr, nullptr), POI_MAX_CATMAP - 1);
}

// ---- Current search area -------------------------------------------------------------------

class PoiKernelArea : public ::testing::Test {
protected:
    // Files first, then the data library, then the kernel, since each step reads what the one
    // before made. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(set_.write());
        ASSERT_GT(set_.start(), 0);
        ASSERT_EQ(poi_Init(), 0);
    }
    // Runs before set_ is destroyed, so the kernel is stopped while its data still exists.
    void TearDown() override { poi_Uninit(); }
    navi::test::lib::DataSet set_{POIL_DATAKIND_CITY, true};
};

TEST_F(PoiKernelArea, CitiesAndCountiesBecomeCurrentProvincesDoNot)
{
    // The kernel starts without a current area, which is reported as 0.
    EXPECT_EQ(poi_GetSearchAdarea(), 0);
    ASSERT_EQ(poi_SetSearchAdarea(440100), 0);
    EXPECT_EQ(poi_GetSearchAdarea(), 440100);
    // The positions agree with the code lookup: Guangdong is province 1 and Guangzhou its city 0.
    // County number 0 means the whole city.
    EXPECT_EQ(g_pstPoiParams->lProvIndex, 1);
    EXPECT_EQ(g_pstPoiParams->lCityIndex, 0);
    EXPECT_EQ(g_pstPoiParams->lCountyNo, 0);
    // The sub-kind of the data in memory. Choosing a city loads this one at once; -1 stands for
    // nothing loaded.
    EXPECT_EQ(g_pstPoiParams->lLoadedSubKind, 1);
    // A province leaves the current area as it is.
    EXPECT_EQ(poi_SetSearchAdarea(440000), 0);
    EXPECT_EQ(poi_GetSearchAdarea(), 440100);
    // Unknown codes fail and change nothing.
    EXPECT_EQ(poi_SetSearchAdarea(123456), 0x0FFFFFFF);
    EXPECT_EQ(poi_GetSearchAdarea(), 440100);
    // A county of the same city keeps the loaded data; its number is 1-based.
    ASSERT_EQ(poi_SetSearchAdarea(440106), 0);
    // The lookup gives this county index 0. The number is one higher because 0 already stands for
    // the whole city.
    EXPECT_EQ(g_pstPoiParams->lCountyNo, 1);
    EXPECT_EQ(g_pstPoiParams->lLoadedSubKind, 1);
    EXPECT_EQ(poi_GetSearchAdarea(), 440106);
}

TEST_F(PoiKernelArea, AProvinceCodeOfAMunicipalityNamesItsCity)
{
    // 110000 is searched as 110100; the fixture has no data there, so the
    // load fails, but the area is the city's.
    EXPECT_EQ(poi_SetSearchAdarea(110000), 0x0FFFFFFF);
    // Read from the record, because poi_GetSearchAdarea turns the code back into 110000 and would
    // hide the change.
    EXPECT_EQ(g_pstPoiParams->lAreaCode, 110100);
    // After a failed load nothing counts as loaded, although the area code has already been set.
    EXPECT_EQ(g_pstPoiParams->lLoadedSubKind, -1);
    EXPECT_EQ(poi_GetSearchAdarea(), 110000);  // reported in its regular form
}

TEST_F(PoiKernelArea, ACityUpdateForgetsTheAreaInThatCityOnly)
{
    // The current area is a county, so the update below has to be matched against the city that
    // contains it and not against the code itself.
    ASSERT_EQ(poi_SetSearchAdarea(440106), 0);
    const tagGADMINCODE shenzhen{156, 440300}, guangzhou{156, 440100};
    EXPECT_EQ(poi_PrepareUpdateCityDB(nullptr, 1), 0x0FFFFFFF);
    EXPECT_EQ(poi_PrepareUpdateCityDB(&guangzhou, 2), 0);  // not a city update
    EXPECT_EQ(poi_GetSearchAdarea(), 440106);
    // An update of another city leaves the current area alone.
    poi_PrepareUpdateCityDB(&shenzhen, 1);
    EXPECT_EQ(poi_GetSearchAdarea(), 440106);
    poi_PrepareUpdateCityDB(&guangzhou, 1);
    EXPECT_EQ(poi_GetSearchAdarea(), 0);
    // The loaded data is dropped along with the area code. Keeping it would let a search go on
    // with the data of a city that is about to be replaced.
    EXPECT_EQ(g_pstPoiParams->lLoadedSubKind, -1);
}

// ---- Keyword condition check ---------------------------------------------------------------

// The example areas, a transport and a railway category tree, and synonym
// groups of each kind: plain (replaced by their standard form), stations
// (150200), stops (150100), and two that overlap.
pb::SharedSource conditionSource()
{
    pb::SharedSource s = example();
    s.categories.push_back({140000, {"交通设施", "Transport"}, {{140200, {"铁路", "Railway"}, {{140201, {"车站", "Stations"}, {}}}}}});
    s.categories.push_back({150000, {"交通站点", "Stops"},
                            {{150100, {"公交", "Bus"}, {{150101, {"公交站", "Bus stop"}, {}}}},
                             {150200, {"火车", "Train"}, {{150201, {"火车站", "Train station"}, {}}, {150202, {"高铁站", "High-speed"}, {}}}}}});
    // Positions in this map are what the filter tests check: 10100 is entry 0, 150101 entry 1,
    // 150201 entry 2 and 150202 entry 3.
    s.categoryMap = {{10100, 10000}, {150101, 150100}, {150201, 150200}, {150202, 150200}};
    // In each group the first word is the standard form and the others are its synonyms. The
    // number in front is the category the group stands for, with 0 for a plain group. The last two
    // groups overlap on purpose: 工商银号 ends in 银号.
    s.synonyms = {{0, {"麦当劳", "麦记"}},
                  {POI_CATEGORY_STATION, {"火车站", "南火车站"}},
                  {POI_CATEGORY_STOP, {"公交站", "巴士站"}},
                  {0, {"中国工商银行", "工商银号"}},
                  {0, {"银行", "银号"}}};
    return s;
}

class PoiConditionCheck : public ::testing::Test {
protected:
    // The files were already written when the fixture object was made, through data_'s
    // initialiser. The test framework makes a new object for each test, so language and flags do
    // not carry over.
    void SetUp() override { ASSERT_EQ(data_.start(), 0); }

    // Runs the check on a condition of a kind over keyword; the keyword
    // buffer and the second buffer are the test's.
    int32_t check(int32_t kind, const std::u16string &keyword, int32_t adcode = 440100, int32_t subKind = 1)
    {
        // The check writes its findings back into the condition, so it is cleared before each run;
        // kinds, codes or counts left from the last one would otherwise look like new results.
        std::memset(&condition_, 0, sizeof condition_);
        condition_.lKind = kind;
        condition_.lSubKind = subKind;
        condition_.lAdminCode = adcode;
        // The condition keeps only a pointer to the keyword, so the text is copied into a member
        // that outlives the call. The argument is often a temporary.
        source_ = keyword;
        condition_.pszKeyword = reinterpret_cast<const GCHAR *>(source_.c_str());
        // Filled with a value that is not a terminator, so the keyword compares equal only if the
        // check ended it itself. The second buffer starts as zeros and reads as empty when no
        // second text is written.
        std::fill(std::begin(buffer_), std::end(buffer_), GCHAR{0xFFFF});
        std::fill(std::begin(second_), std::end(second_), GCHAR{0});
        return poi_se_CheckCondition(&condition_, buffer_, POI_KEYWORD_UNITS, second_, POI_KEYWORD_UNITS);
    }
    // Keeps a null keyword apart from an empty one: the check sets the pointer to null when a
    // search should go by category alone.
    std::u16string keyword() const { return condition_.pszKeyword != nullptr ? str(condition_.pszKeyword) : u"(none)"; }
    // Takes the first lCategoryCount codes; what lies behind them in the array has no meaning.
    std::vector<int32_t> categoryCodes() const
    {
        return std::vector<int32_t>(condition_.alCategory, condition_.alCategory + condition_.lCategoryCount);
    }

    SharedData data_{conditionSource()};
    tagVMSEARCHCONDITION condition_{};
    std::u16string source_;
    GCHAR buffer_[POI_KEYWORD_UNITS];
    GCHAR second_[POI_KEYWORD_UNITS];
};

TEST_F(PoiConditionCheck, KeywordClassesAndNormalForms)
{
    // The longest keyword accepted has 63 units, and 64 are refused. On refusal the buffer still
    // holds the first 63 in capitals and the class bit is still set, so the return value has to be
    // looked at.
    const std::u16string a63(63, u'a'), a64(64, u'a');
    const std::u16string A63(63, u'A');
    const struct {
        const char *what;
        std::u16string in;
        int32_t result;
        int32_t keyClass;
        std::u16string out;
    } cases[] = {
        {"letters, a space and digits: pinyin, capitals, no spaces", u"ab 12", 1, 0x20000, u"AB12"},
        {"full-width letters", u"ｋｆｃ", 1, 0x20000, u"KFC"},
        {"a '-' and a '|' with letters", u"a-b|c", 1, 0x20000, u"A-B|C"},
        {"a lone '-' is no pinyin keyword", u"-", 1, 0x10000, u"-"},
        {"a Chinese character", u"ab店", 1, 0x10000, u"ab店"},
        {"a symbol", u"a,b", 1, 0x10000, u"a,b"},
        {"digits stay digits in a character keyword", u"12路", 1, 0x10000, u"12路"},
        {"63 letters", a63, 1, 0x20000, A63},
        {"64 letters are refused", a64, 0, 0x20000, A63},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(GVMPOI_KIND_CATEGORY, c.in), c.result);
        // The class is added as a bit beside the caller's sub-kind. Sub-kind 1 becomes 0x20001 for
        // pinyin or 0x10001 for a character keyword, so later code must mask before comparing
        // sub-kinds.
        EXPECT_EQ(condition_.lSubKind, 1 | c.keyClass);
        EXPECT_EQ(keyword(), c.out);
        // After the check the condition points into the caller's buffer and no longer at the
        // original text, so that buffer must live as long as the condition is used.
        EXPECT_EQ(condition_.pszKeyword, buffer_);
    }
    // No keyword: only the character bit.
    std::memset(&condition_, 0, sizeof condition_);
    condition_.lKind = GVMPOI_KIND_AROUND;
    condition_.lSubKind = 64;
    // Without a keyword the second buffer may be null with length 0. Sub-kind 64 becomes 64 |
    // 0x10000, and the check still succeeds.
    EXPECT_EQ(poi_se_CheckCondition(&condition_, buffer_, POI_KEYWORD_UNITS, nullptr, 0), 1);
    EXPECT_EQ(condition_.lSubKind, 64 | 0x10000);
    EXPECT_EQ(condition_.pszKeyword, nullptr);
    EXPECT_EQ(poi_se_CheckCondition(nullptr, buffer_, POI_KEYWORD_UNITS, nullptr, 0), 0);
    // The trailing space is noted before it is trimmed away.
    check(GVMPOI_KIND_CATEGORY, u"ab ");
    EXPECT_EQ(g_pstPoiInParams->lTrailingSpace, 1);
    // The flag is set anew by each check; here it must drop back to 0.
    check(GVMPOI_KIND_CATEGORY, u"ab");
    EXPECT_EQ(g_pstPoiInParams->lTrailingSpace, 0);
}

TEST_F(PoiConditionCheck, EnglishKeywordsAreTrimmedAndLowerCased)
{
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, 1), 0);
    // Spaces at both ends go, a run of spaces inside becomes a single one, and the letters become
    // small. In Chinese mode the same letters would be turned into capitals with the spaces taken
    // out.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"  Canton   TOWER "), 1);
    EXPECT_EQ(keyword(), u"canton tower");
    EXPECT_EQ(condition_.lSubKind, 1 | 0x10000);  // never pinyin in English
    // 65 units go in and 63 remain once the ends are trimmed: the length limit applies to the
    // trimmed text.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u" " + std::u16string(63, u'x') + u" "), 1);
    EXPECT_EQ(check(GVMPOI_KIND_NAME, std::u16string(64, u'x')), 0);
}

TEST_F(PoiConditionCheck, TheCategoryFilterNeedsAMapEntryForEachCode)
{
    // In the first row 150201 marks entry 2 and class 3, and 10100 marks entry 0 and class 0. In
    // the last row 777 has no entry, so the check fails and 10100 after it is not marked.
    const struct {
        std::vector<int32_t> codes;
        int32_t result;
        std::vector<uint8_t> classes, entries;
    } cases[] = {
        // Top-level classes: food 0, shopping 1, transport 2, stops 3.
        {{150201, 10100}, 1, {1, 0, 0, 1, 0}, {1, 0, 1, 0}},
        {{150202}, 1, {0, 0, 0, 1, 0}, {0, 0, 0, 1}},
        {{150201, 777, 10100}, 0, {0, 0, 0, 1, 0}, {0, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        // Clearing also leaves the keyword null, so the result depends on the category codes
        // alone.
        std::memset(&condition_, 0, sizeof condition_);
        condition_.lKind = GVMPOI_KIND_CATEGORY;
        condition_.lCategoryCount = static_cast<int32_t>(c.codes.size());
        std::copy(c.codes.begin(), c.codes.end(), condition_.alCategory);
        EXPECT_EQ(poi_se_CheckCondition(&condition_, buffer_, POI_KEYWORD_UNITS, nullptr, 0), c.result);
        EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucClassFlags, g_pstPoiParams->pucClassFlags + 5), c.classes);
        EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucMapFlags, g_pstPoiParams->pucMapFlags + 4), c.entries);
    }
    condition_.lCategoryCount = GVMPOI_MAX_CATEGORIES + 1;
    EXPECT_EQ(poi_se_CheckCondition(&condition_, buffer_, POI_KEYWORD_UNITS, nullptr, 0), 0);
}

TEST_F(PoiConditionCheck, AreaNamesNarrowTheSearchOrAskForASecondPass)
{
    // One token: the whole text stays the keyword, the text after the city
    // goes to the second pass.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"广州塔"), 1);
    // Both readings are kept, because 广州塔 may be a name of its own or mean 塔 in Guangzhou: the
    // whole text is searched first and the remainder is ready for a second pass.
    EXPECT_EQ(keyword(), u"广州塔");
    EXPECT_EQ(str(second_), u"塔");
    EXPECT_EQ(g_pstPoiParams->lSecondPass, 1);
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 440100);
    EXPECT_EQ(str(g_pstPoiInParams->szAreaText), u"广州");
    EXPECT_EQ(g_pstPoiInParams->lAreaPrefix, 0);
    EXPECT_EQ(condition_.lAdminCode, 440100);
    // Two tokens: the text alone, inside the named city.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"广州 塔", 0), 1);
    // The space settles the reading, so the area name is cut from the keyword and no second pass
    // is needed. The condition came in with area code 0 and leaves with that of Guangzhou.
    EXPECT_EQ(keyword(), u"塔");
    EXPECT_EQ(g_pstPoiInParams->lAreaPrefix, 1);
    EXPECT_EQ(condition_.lAdminCode, 440100);
    EXPECT_EQ(g_pstPoiParams->lSecondPass, 0);
    // A traditional-script keyword is searched in simplified script.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"廣州塔"), 1);
    EXPECT_EQ(keyword(), u"广州塔");
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 440100);
    // A county is found without its province or city.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"天河公园"), 1);
    // The table's name for this county is 天河区, so it is found here without its last character.
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 440106);
    EXPECT_EQ(str(second_), u"公园");
    // A municipality's name names its city.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"北京大学", 110100), 1);
    // The result is the city code 110100 and not the province code 110000, the form the current
    // search area uses as well.
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 110100);
    EXPECT_EQ(str(second_), u"大学");
    // Pinyin keywords and other kinds are not analysed; nor is a sub-kind
    // other than 1.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"gzt"), 1);
    // Must be back at 0 although the checks before it found areas: the finding belongs to one
    // check.
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 0);
    EXPECT_EQ(check(GVMPOI_KIND_ADDRESS, u"广州塔"), 1);
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 0);
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"广州塔", 440100, GVMPOI_SUBKIND_ROAD), 1);
    EXPECT_EQ(g_pstPoiParams->lSecondPass, 0);
    // A text without any area name.
    EXPECT_EQ(check(GVMPOI_KIND_NAME, u"人民 公园"), 1);
    // With no area in the text the tokens are joined, so the space plays no part in the search.
    EXPECT_EQ(keyword(), u"人民公园");
    EXPECT_EQ(g_pstPoiInParams->lNamedAdCode, 0);

    GCHAR area[POI_KEYWORD_UNITS], rest[POI_KEYWORD_UNITS];
    int32_t code = 0, several = 0;
    const std::u16string k = u"深圳 广州 世界之窗";
    // Calls the analysis directly with two city names. Both go into the area text without the
    // space between them, the remainder is what follows, and the last output tells that more than
    // one area was named.
    EXPECT_EQ(poi_se_CheckAdareaName(reinterpret_cast<const GCHAR *>(k.c_str()), area, rest, &code, &several), 2);
    EXPECT_EQ(str(area), u"深圳广州");
    EXPECT_EQ(str(rest), u"世界之窗");
    EXPECT_EQ(code, 440307);  // the first of equal levels
    EXPECT_EQ(several, 1);
}

TEST_F(PoiConditionCheck, StationWordsAfterACitySearchTheStationCategory)
{
    // The third-level codes under 150200, which the check fills into the condition when the caller
    // gave no categories.
    const std::vector<int32_t> stations = {150201, 150202};
    const struct {
        const char *what;
        int32_t kind;
        std::u16string in;
        int32_t adcode;
        int32_t kindAfter;
        int32_t recognised, preferred;
        GCHAR direction;
        std::vector<int32_t> categories;
        std::u16string keyword;
    } cases[] = {
        {"city and 站", GVMPOI_KIND_NAME, u"广州站", 440100, 256, 140200, 150200, 0, stations, u"广州站"},
        {"city and 东站", GVMPOI_KIND_NAME, u"广州东站", 440100, 256, 140200, 150200, u'东', stations, u"广州东站"},
        {"searched in the province", GVMPOI_KIND_NAME, u"广州北站", 440000, 256, 140200, 150200, u'北', stations, u"广州北站"},
        {"searched in another city", GVMPOI_KIND_NAME, u"广州站", 310100, 1, 0, 0, 0, stations, u"广州站"},
        {"county and 站", GVMPOI_KIND_NAME, u"天河站", 440100, 1, 0, 0, 0, {}, u"天河站"},
        {"city and two characters", GVMPOI_KIND_NAME, u"广州中站", 440100, 1, 0, 0, 0, {}, u"广州中站"},
        {"around: the category without keyword", GVMPOI_KIND_AROUND, u"广州站", 440100, 8, 140200, 150200, 0, stations,
         u"(none)"},
    };
    // An unchanged name search keeps kind 1 and a recognised station search becomes 256, while an
    // around search stays 8. A station in a city outside the searched area still gets its
    // categories, but not the new kind, so the two have to be checked apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.kind, c.in, c.adcode), 1);
        EXPECT_EQ(condition_.lKind, c.kindAfter);
        EXPECT_EQ(g_pstPoiInParams->lRecogCategory, c.recognised);
        EXPECT_EQ(g_pstPoiInParams->lPreferCategory, c.preferred);
        // A single direction character between the city and 站 is kept here; 0 means none. 中 is not
        // taken as a direction, so 广州中站 stays a plain name.
        EXPECT_EQ(g_pstPoiInParams->awDirection[0], c.direction);
        EXPECT_EQ(categoryCodes(), c.categories);
        EXPECT_EQ(keyword(), c.keyword);
    }
    // The station categories are the filter.
    check(GVMPOI_KIND_NAME, u"广州站");
    // The filter flags are set in the same check: entries 2 and 3 are the stored codes 150201 and
    // 150202.
    EXPECT_EQ(std::vector<uint8_t>(g_pstPoiParams->pucMapFlags, g_pstPoiParams->pucMapFlags + 4),
              std::vector<uint8_t>({0, 0, 1, 1}));
}

TEST_F(PoiConditionCheck, SynonymsReplaceOrChooseACategory)
{
    const struct {
        const char *what;
        std::u16string in;
        int32_t kindAfter;
        int32_t preferred;
        GCHAR direction;
        std::u16string keyword;
        size_t categories;
    } cases[] = {
        {"a plain synonym becomes its standard form", u"麦记", 1, 0, 0, u"麦当劳", 0},
        {"at the end of the keyword", u"新麦记", 1, 0, 0, u"新麦当劳", 0},
        {"the standard form itself stays", u"麦当劳", 1, 0, 0, u"麦当劳", 0},
        {"not at the end stays", u"麦记店", 1, 0, 0, u"麦记店", 0},
        {"a station synonym alone: by category", u"火车站", 256, 150200, 0, u"火车站", 2},
        {"its direction comes from the entry", u"南火车站", 256, 150200, u'南', u"南火车站", 2},
        {"a station synonym after a text becomes 站", u"人民火车站", 1, 150200, 0, u"人民站", 0},
        {"a stop synonym after a text", u"人民巴士站", 1, 150100, 0, u"人民巴士站", 0},
        // 工商银号 and 银号 both end the keyword: the longer one's standard
        // form replaces it.
        {"the longer synonym decides", u"我的工商银号", 1, 0, 0, u"我的中国工商银行", 0},
        {"the shorter alone", u"我的银号", 1, 0, 0, u"我的银行", 0},
    };
    // Overlapping synonyms show why the longer one has to win: replacing just 银号 in 我的工商银号 would
    // give 我的工商银行 instead of 我的中国工商银行. A station synonym switches to a category search when it is
    // the whole keyword; after other text it only sets the preferred category and the kind stays
    // 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(GVMPOI_KIND_NAME, c.in), 1);
        EXPECT_EQ(condition_.lKind, c.kindAfter);
        EXPECT_EQ(g_pstPoiInParams->lPreferCategory, c.preferred);
        EXPECT_EQ(g_pstPoiInParams->awDirection[0], c.direction);
        EXPECT_EQ(keyword(), c.keyword);
        EXPECT_EQ(categoryCodes().size(), c.categories);
    }
    int32_t start = 0, end = 0;
    // Found where it ends: the group and the entry are kept.
    const std::u16string k = u"去工商银号吧";
    // In contrast to the replacement above, the bare search also finds a synonym in the middle.
    // The word takes units 1 to 4 of the six, so start is 1 and end, one past the last unit, is 5.
    EXPECT_EQ(poi_se_CheckSynonym(reinterpret_cast<const GCHAR *>(k.c_str()), 6, &start, &end), 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    // Entry 1 is the second word of the group, the synonym; entry 0 is the standard form 中国工商银行
    // with its 6 characters, counted next.
    EXPECT_EQ(g_pstPoiInParams->lSynonymEntry, 1);
    EXPECT_EQ(g_pstPoiInParams->stSynonym.astWords[0].ucCount, 6);
    // The length bounds the search: with 1 unit just the first character is looked at, and nothing
    // is found.
    EXPECT_EQ(poi_se_CheckSynonym(reinterpret_cast<const GCHAR *>(k.c_str()), 1, &start, &end), 0);
}

// ---- Collect and rank ----------------------------------------------------------------------

TEST(PoiCollect, AFullTableKeepsTheBetterHalfThenTakesOnlyCloseContiguousMatches)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    tagPOICOLLECT c;
    // The keyword has 2 units and the last argument is the largest ratio of text to keyword length
    // taken once the table is full: texts of up to 2 * 2 = 4 units.
    ASSERT_EQ(poi_se_CollectBegin(&c, 2, 2), 1);
    EXPECT_EQ(poi_se_CollectAdd(&c, 0, 0, 99, 0, 2), 1);  // no match: not even counted
    // 1,024 matches of rising value (index i, value 1 + i): the table fills
    // and keeps the 512 best, values 513..1024.
    for (int32_t i = 0; i < POI_MAX_CANDIDATES; ++i) ASSERT_EQ(poi_se_CollectAdd(&c, 1 + i, 0, i, 0, 2), 1);
    // Filling the last slot triggers the cut to the better half at once. The number of matches
    // keeps the full 1,024, since it counts what was found and not what is stored.
    EXPECT_EQ(c.lSaturated, 1);
    EXPECT_EQ(c.lCount, 512);
    EXPECT_EQ(c.lMatches, 1024);
    // The lowest value left shows which half was kept: of the values 1 to 1024, the upper 512
    // begin at 513.
    int32_t lowest = INT32_MAX;
    for (int32_t i = 0; i < c.lCount; ++i) lowest = std::min(lowest, g_pstPoiParams->pstCandidates[i].lMatchValue);
    EXPECT_EQ(lowest, 513);
    // Saturated: a scattered match and a contiguous one on a text more than
    // twice the keyword are counted, not taken; a close contiguous one is.
    EXPECT_EQ(poi_se_CollectAdd(&c, 10000, 0, 2000, 0, 2), 1);
    // Contiguous, but its 5 units are more than the 4 allowed. The next text has exactly 4 and
    // goes in.
    EXPECT_EQ(poi_se_CollectAdd(&c, 19995, 0, 2001, 0, 5), 1);
    EXPECT_EQ(c.lCount, 512);
    EXPECT_EQ(poi_se_CollectAdd(&c, 19996, 0, 2002, 0, 4), 1);
    EXPECT_EQ(c.lCount, 513);
    // The 1,024 from before and the three added since, two of which were not stored.
    EXPECT_EQ(c.lMatches, 1027);
    // Full again: the walk stops.
    int32_t last = 1;
    // 511 more entries fill the table from 513 to 1,024. The return value 0 tells the caller to
    // stop walking the index; the bound of 1000 just keeps the loop finite if that answer never
    // comes.
    for (int32_t i = 0; last == 1 && i < 1000; ++i) last = poi_se_CollectAdd(&c, 19996, 0, 3000 + i, 0, 4);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(c.lCount, POI_MAX_CANDIDATES);

    // Pinyin keywords of 1 to 3 letters take texts up to three times longer.
    ASSERT_EQ(poi_se_CollectBegin(&c, 2, 3), 1);
    // CollectBegin has emptied the table, so it is filled and halved again to 512. With a ratio of
    // 3 a text of 6 units is then within 2 * 3 and becomes the 513th.
    for (int32_t i = 0; i < POI_MAX_CANDIDATES; ++i) poi_se_CollectAdd(&c, 1 + i, 0, i, 0, 2);
    EXPECT_EQ(poi_se_CollectAdd(&c, 19994, 0, 5000, 0, 6), 1);
    EXPECT_EQ(c.lCount, 513);
}

TEST(PoiCollect, TheBestUpToTheLimitAreTakenInIndexOrder)
{
    SharedData data(example());
    ASSERT_EQ(data.start(), 0);
    tagPOICOLLECT c;
    ASSERT_EQ(poi_se_CollectBegin(&c, 2, 2), 1);
    // The pairs are index and then value, whereas the call takes the value first. They are added
    // out of order in both respects, so neither the choice nor the sorting can come out right by
    // chance.
    const int32_t values[][2] = {{7, 9996}, {3, 19997}, {9, 19990}, {1, 9990}, {5, 19995}};
    for (const auto &v : values) poi_se_CollectAdd(&c, v[1], 0, v[0], 0, 3);
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 3), 0);
    // The three best values, 19997, 19995 and 19990, belong to indices 3, 5 and 9. They are handed
    // out by index and not by value, so the list alone no longer tells which match was best.
    EXPECT_EQ(poi_se_CollectSelect(&c), 3);
    EXPECT_EQ(std::vector<int32_t>(g_pstPoiParams->plIndexList, g_pstPoiParams->plIndexList + 3),
              std::vector<int32_t>({3, 5, 9}));
    // A limit of 0 delivers nothing although the matches were counted.
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 0), 0);
    EXPECT_EQ(poi_se_CollectSelect(&c), 0);
    EXPECT_EQ(c.lMatches, 5);
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 200), 0);
    // Selecting does not use up the candidates: after limits of 3 and 0 the same table still
    // yields all five.
    EXPECT_EQ(poi_se_CollectSelect(&c), 5);
    EXPECT_EQ(std::vector<int32_t>(g_pstPoiParams->plIndexList, g_pstPoiParams->plIndexList + 5),
              std::vector<int32_t>({1, 3, 5, 7, 9}));
}

TEST_F(PoiKernelArea, SelectedRecordsAreReadAndFilled)
{
    tagPOICOLLECT c;
    ASSERT_EQ(poi_se_CollectBegin(&c, 3, 2), 1);
    // Guangzhou's records: 0 the tower, 1 Beijing Road, 2 the park (mesh
    // 1001), 3 the mountain, 4 the tower again (mesh 1002).
    poi_se_CollectAdd(&c, 19997, 0b111, 4, 0, 3);
    // The weakest of the three. With the limit of 2 set below it is dropped, leaving records 0 and
    // 4.
    poi_se_CollectAdd(&c, 9996, 0b101, 2, 0, 4);
    poi_se_CollectAdd(&c, 19997, 0b111, 0, 0, 3);
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 2), 0);
    ASSERT_EQ(poi_se_CollectSelect(&c), 2);
    // Only the object type and the city are set here; the record to read comes from the list of
    // selected indices.
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_POI;
    r.lAdCode = navi::test::lib::kGuangzhou;
    tagVMSEARCHCONDITION where{};
    // The first mesh holds records 0 to 2, so record 4 is the second of the next one. Its position
    // becomes the reference point for the distances.
    const auto &mesh2 = set_.set().cities[0].meshes[1];
    where.x = mesh2.pois[1].x;
    where.y = mesh2.pois[1].y;
    // The last two arguments are offsets: 100 is added to each record index, giving 100 and 104,
    // and 5 to each match value, giving 19997 + 5.
    ASSERT_EQ(poi_se_CollectFetch(&c, 2, &r, &where, 100, 5), 2);
    EXPECT_EQ(g_pstPoiOutParams->lResultCount, 2);
    const tagVMPOI &a = g_pstPoiOutParams->pstResults[0].stPoi;
    // Same name and match as the first result but another place, so the coordinates are what shows
    // that the right record was read.
    const tagVMPOI &b = g_pstPoiOutParams->pstResults[1].stPoi;
    const auto &mesh1 = set_.set().cities[0].meshes[0];
    EXPECT_EQ(str(a.szName), u"广州塔");
    EXPECT_EQ(a.x, mesh1.pois[0].x);
    EXPECT_EQ(a.lPoiIndex, 100);
    EXPECT_EQ(a.lMatchCode, 19997 + 5);
    EXPECT_EQ(a.lHilightFlag, 0b111);
    EXPECT_GT(a.lDistance, 0);
    EXPECT_EQ(str(b.szName), u"广州塔");
    EXPECT_EQ(b.x, mesh2.pois[1].x);
    EXPECT_EQ(b.lPoiIndex, 104);
    EXPECT_EQ(b.lDistance, 0);  // at the condition's point

    // A read that finds nothing fails the search.
    r.lAdCode = 123456;
    // Uses the selection made above with a city that has no data. The result is -1 and not 0, and
    // the result count is reset, so the two records from the last call are not taken for new ones.
    EXPECT_EQ(poi_se_CollectFetch(&c, 2, &r, &where, 0, 0), -1);
    EXPECT_EQ(g_pstPoiOutParams->lResultCount, 0);
}

}  // namespace
