// The category file end to end: poibuild's file of the authored category list
// read back by the engine's reader, checked against the list's own rows (read
// here with a parser of the test's own), the reader's refusals of damaged
// files, and poibuild's refusals of bad lists.
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/frame/base/gfile.h"
#include "Engine/poi/poi_category_file.h"
#include "Engine/poi/poi_category_layout.h"
#include "tests/poi/category_truth.h"
#include "tests/support/run_tool.h"
#include "tools/poibuild/poibuild.h"

namespace fs = std::filesystem;
using navi::poibuild::Bytes;

namespace {

using namespace navi::test::poicat;

std::vector<GCHAR> gpath(const fs::path &path)
{
    const std::string s = path.string();
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

std::u16string name(const tagGPOICATEGORY &c) { return std::u16string(reinterpret_cast<const char16_t *>(c.szName)); }

std::vector<int32_t> codes(const tagGPOICATEGORY &c)
{
    std::vector<int32_t> out(c.pnCategoryID, c.pnCategoryID + c.nCategoryIDNum);
    std::sort(out.begin(), out.end());
    return out;
}

// A file opened through the engine's file layer, closed at the end of the scope.
struct OpenFile {
    GFILE *f = nullptr;
    explicit OpenFile(const fs::path &path) { f = Gfopen(gpath(path).data(), kRead); }
    ~OpenFile()
    {
        if (f != nullptr) Gfclose(f);
    }
    static constexpr GCHAR kRead[] = {'r', 'b', 0};
};

// A list built by the reader, released at the end of the scope.
struct List {
    tagGPOICATEGORYLIST list{};
    int32_t result = -1;
    const char *reason = nullptr;
    List(GFILE *f, int32_t key, int32_t language) { result = poicat_BuildList(f, key, language, &list, &reason); }
    ~List() { poicat_ReleaseList(&list); }
};

class PoiCategoryFile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new fs::path(fs::temp_directory_path() / ("poicat_" + std::to_string(::getpid())));
        fs::remove_all(*dir_);
        size_t bytes = 0;
        std::string error;
        ASSERT_TRUE(navi::poibuild::buildCategoryFile(dir_->string(), NAVI_POI_CATEGORIES, &bytes, &error)) << error;
        truth_ = new Truth(csvRows());
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir_);
        delete dir_;
        delete truth_;
    }
    static fs::path file() { return navi::poibuild::categoryFilePath(dir_->string()); }
    static fs::path *dir_;
    static Truth *truth_;
};
fs::path *PoiCategoryFile::dir_ = nullptr;
Truth *PoiCategoryFile::truth_ = nullptr;

// Position (1-based) of code among its parent's children in the list.
int32_t positionOf(const Truth &t, int32_t code)
{
    const std::vector<int32_t> siblings = t.childrenOf(t.byCode.at(code)->parent);
    return static_cast<int32_t>(std::find(siblings.begin(), siblings.end(), code) - siblings.begin()) + 1;
}

// The key of a category, from its positions on the levels above it.
int32_t keyOf(const Truth &t, int32_t code)
{
    std::vector<int32_t> positions;
    for (int32_t c = code; c != 0; c = t.byCode.at(c)->parent) positions.insert(positions.begin(), positionOf(t, c));
    uint32_t key = 0;
    for (size_t level = 0; level < positions.size(); ++level)
        key |= static_cast<uint32_t>(positions[level]) << (24 - 8 * level);
    return static_cast<int32_t>(key);
}

// The list of a key holds the named category's children in the list's order,
// each with its name and the codes of itself and all its descendants.
void expectChildren(const Truth &t, const List &got, int32_t parent, int32_t language)
{
    ASSERT_EQ(got.result, POICAT_OK) << got.reason;
    const std::vector<int32_t> want = t.childrenOf(parent);
    ASSERT_EQ(got.list.lNumberOfCategory, static_cast<int32_t>(want.size())) << "under " << parent;
    for (size_t i = 0; i < want.size(); ++i) {
        const tagGPOICATEGORY &c = got.list.pCategory[i];
        const Row &row = *t.byCode.at(want[i]);
        EXPECT_EQ(name(c), row.names[language]) << want[i];
        EXPECT_EQ(codes(c), t.searchCodes(want[i])) << want[i];
    }
}

TEST_F(PoiCategoryFile, KeysByLevelGiveTheChildrenOfTheListWithTheirSubCategoryCodes)
{
    OpenFile f(file());
    ASSERT_NE(f.f, nullptr);
    const Truth &t = *truth_;
    // The root, a level-1 category (transport hubs), a level-2 one (subway
    // station: entrance and exit), keys built from the list's positions.
    for (int32_t parent : {0, 150000, 150700, 190100, 100100}) {
        SCOPED_TRACE(parent);
        List got(f.f, parent == 0 ? 0 : keyOf(t, parent), 0);
        expectChildren(t, got, parent, 0);
    }
    List subway(f.f, keyOf(t, 150700), 1);
    ASSERT_EQ(subway.list.lNumberOfCategory, 2);
    EXPECT_EQ(name(subway.list.pCategory[0]), u"Subway entrance");
    EXPECT_EQ(codes(subway.list.pCategory[1]), std::vector<int32_t>{150702});
    // A search by the transport hubs takes the railway station and the subway exit.
    List root(f.f, 0, 0);
    const auto hub = std::find_if(root.list.pCategory, root.list.pCategory + root.list.lNumberOfCategory,
                                  [](const tagGPOICATEGORY &c) { return c.nCategoryIDNum > 0 && c.pnCategoryID[0] == 150000; });
    ASSERT_NE(hub, root.list.pCategory + root.list.lNumberOfCategory);
    const std::vector<int32_t> hubCodes = codes(*hub);
    EXPECT_TRUE(std::binary_search(hubCodes.begin(), hubCodes.end(), 150200));
    EXPECT_TRUE(std::binary_search(hubCodes.begin(), hubCodes.end(), 150702));
}

// Walking the picker from the root through each node's sub-category key
// reaches every category of the list, in every language, with its children.
TEST_F(PoiCategoryFile, SubCategoryKeysWalkTheWholeTreeInEachLanguage)
{
    OpenFile f(file());
    ASSERT_NE(f.f, nullptr);
    const Truth &t = *truth_;
    for (int32_t language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        size_t visited = 0;
        std::vector<std::pair<int32_t, int32_t>> todo{{0, 0}}; // (key, parent code)
        while (!todo.empty()) {
            const auto [key, parent] = todo.back();
            todo.pop_back();
            List got(f.f, key, language);
            expectChildren(t, got, parent, language);
            if (got.list.lNumberOfCategory != static_cast<int32_t>(t.childrenOf(parent).size())) continue;
            for (int32_t i = 0; i < got.list.lNumberOfCategory; ++i) {
                const tagGPOICATEGORY &c = got.list.pCategory[i];
                const int32_t code = t.childrenOf(parent)[static_cast<size_t>(i)];
                EXPECT_EQ(c.lSubCategoryKey, keyOf(t, code)) << code;
                ++visited;
                todo.emplace_back(c.lSubCategoryKey, code);
            }
        }
        EXPECT_EQ(visited, t.rows.size());
    }
}

TEST_F(PoiCategoryFile, KeysPastTheChildCountOrBadArgumentsFailWithAnEmptyList)
{
    OpenFile f(file());
    ASSERT_NE(f.f, nullptr);
    const Truth &t = *truth_;
    const auto top = static_cast<int32_t>(t.childrenOf(0).size());
    const auto hubs = static_cast<int32_t>(t.childrenOf(150000).size());
    const int32_t hubKey = keyOf(t, 150000);
    struct Case {
        const char *what;
        int32_t key;
        int32_t language;
    } cases[] = {
        {"level-1 position past the root's children", (top + 1) << 24, 0},
        {"level-1 position far past", 0x7F000000, 1},
        {"level-2 position past the node's children", hubKey | ((hubs + 1) << 16), 0},
        {"level-3 position under a category without sub-categories", keyOf(t, 150100) | (1 << 8), 0},
        {"negative key", -1, 0},
        {"unknown language", 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        List got(f.f, c.key, c.language);
        EXPECT_EQ(got.result, POICAT_FAILED);
        EXPECT_EQ(got.list.lNumberOfCategory, 0);
        EXPECT_EQ(got.list.pCategory, nullptr);
        ASSERT_NE(got.reason, nullptr);
        EXPECT_STRNE(got.reason, "");
    }
    // A leaf's own list is empty but no failure.
    List leaf(f.f, keyOf(t, 150702), 0);
    EXPECT_EQ(leaf.result, POICAT_OK);
    EXPECT_EQ(leaf.list.lNumberOfCategory, 0);
    // No file at all.
    List none(nullptr, 0, 0);
    EXPECT_EQ(none.result, POICAT_FAILED);
}

TEST_F(PoiCategoryFile, OpensTheFileInTheResourceFolderWithOrWithoutASlash)
{
    for (const std::string &dir : {(*dir_ / "PathorRes").string(), (*dir_ / "PathorRes").string() + "/"}) {
        GFILE *f = poicat_OpenFile(gpath(dir).data());
        ASSERT_NE(f, nullptr) << dir;
        List root(f, 0, 0);
        EXPECT_EQ(root.result, POICAT_OK);
        Gfclose(f);
    }
    EXPECT_EQ(poicat_OpenFile(gpath(*dir_).data()), nullptr);
}

// Damaged files: each fails with an empty list and a reason, and reads
// nothing past the file's end (the suite runs under AddressSanitizer).
TEST_F(PoiCategoryFile, DamagedFilesFailWithAnEmptyList)
{
    const Bytes good = [] {
        std::ifstream in(file(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_GT(good.size(), 1000u);
    const size_t rootChildren = truth_->childrenOf(0).size();
    const size_t head = GPOITYPE_NODE_HEAD_BYTES;
    const size_t records = head + GPOITYPE_OFFSET_BYTES * rootChildren;
    const size_t count = records + GPOITYPE_NAMES_BYTES;
    struct Case {
        std::string what;
        Bytes bytes;
        const char *reasonHas;
    };
    using navi::poibuild::Damage;
    std::vector<Case> cases = {
        {"empty", navi::poibuild::cutShort(good, 0), "shorter"},
        {"cut in the head", navi::poibuild::cutShort(good, head - 2), "shorter"},
        {"cut after the head", navi::poibuild::cutShort(good, head), "child count"},
        {"cut in the offset table", navi::poibuild::cutShort(good, head + GPOITYPE_OFFSET_BYTES * (rootChildren / 2)), "child count"},
        {"cut in a name", navi::poibuild::cutShort(good, records + GPOITYPE_NAME_BYTES + 10), ""},
        {"cut before a code count", navi::poibuild::cutShort(good, count), ""},
        {"cut in the codes", navi::poibuild::cutShort(good, count + 4 + 2 * GPOITYPE_CODE_BYTES), ""},
        {"child count too large", navi::poibuild::damaged(good, Damage::RootCountTooLarge), "child count"},
        {"code count too large", navi::poibuild::damaged(good, Damage::CodeCountTooLarge), "code count"},
        {"name without terminator", navi::poibuild::damaged(good, Damage::NameUnterminated), "terminator"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = *dir_ / "damaged.dat";
        std::string error;
        ASSERT_TRUE(navi::poibuild::writeFileAtomically(path.string(), c.bytes, &error)) << error;
        OpenFile f(path);
        ASSERT_NE(f.f, nullptr);
        for (int32_t language : {0, 2}) {
            List got(f.f, 0, language);
            EXPECT_EQ(got.result, POICAT_FAILED);
            EXPECT_EQ(got.list.lNumberOfCategory, 0);
            EXPECT_EQ(got.list.pCategory, nullptr);
            ASSERT_NE(got.reason, nullptr);
            EXPECT_STRNE(got.reason, "");
            EXPECT_NE(std::string(got.reason).find(c.reasonHas), std::string::npos) << got.reason;
        }
    }

    // A child offset outside the file fails the keys through that child and
    // leaves the root's own list readable.
    {
        const fs::path path = *dir_ / "offset.dat";
        std::string error;
        ASSERT_TRUE(navi::poibuild::writeFileAtomically(
            path.string(), navi::poibuild::damaged(good, Damage::ChildOffsetOutside), &error));
        OpenFile f(path);
        List through(f.f, 1 << 24, 0);
        EXPECT_EQ(through.result, POICAT_FAILED);
        EXPECT_EQ(through.list.lNumberOfCategory, 0);
        EXPECT_NE(std::string(through.reason).find("offset"), std::string::npos) << through.reason;
        List root(f.f, 0, 0);
        EXPECT_EQ(root.result, POICAT_OK);
    }

    // Cut anywhere: every key of the intact tree either reads as before or
    // fails with an empty list; the deepest, last block fails when the last
    // byte is gone.
    for (size_t cut : {good.size() / 3, good.size() / 2, good.size() - 5, good.size() - 1}) {
        SCOPED_TRACE(cut);
        const fs::path path = *dir_ / "cut.dat";
        std::string error;
        ASSERT_TRUE(navi::poibuild::writeFileAtomically(path.string(), navi::poibuild::cutShort(good, cut), &error));
        OpenFile f(path);
        size_t failed = 0;
        for (const Row &row : truth_->rows) {
            List got(f.f, keyOf(*truth_, row.code), 0);
            if (got.result == POICAT_OK) {
                expectChildren(*truth_, got, row.code, 0);
            } else {
                EXPECT_EQ(got.list.lNumberOfCategory, 0);
                EXPECT_EQ(got.list.pCategory, nullptr);
                ++failed;
            }
        }
        EXPECT_GT(failed, 0u);
    }
}

// ---- poibuild, the command -----------------------------------------------------------

class Poibuild : public testing::Test {
protected:
    void SetUp() override
    {
        base_ = fs::temp_directory_path() / ("poibuild_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "run");
    }
    void TearDown() override { fs::remove_all(base_); }
    navi::testsupport::ToolOutcome run(const std::string &csv, const fs::path &out)
    {
        const fs::path list = base_ / "list.csv";
        std::ofstream(list, std::ios::binary) << csv;
        return navi::testsupport::RunTool(NAVI_POIBUILD_EXE, {"--out", out.string(), "--categories", list.string()},
                                          base_ / "run");
    }
    fs::path base_;
};

TEST_F(Poibuild, WritesTheFileAndPrintsItsSize)
{
    const auto r = navi::testsupport::RunTool(
        NAVI_POIBUILD_EXE, {"--out", (base_ / "out").string(), "--categories", NAVI_POI_CATEGORIES}, base_ / "run");
    ASSERT_EQ(r.exit, 0) << r.err;
    const fs::path file = navi::poibuild::categoryFilePath((base_ / "out").string());
    unsigned long long bytes = 0;
    long long ms = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "poidata 0 0 0 0 0 %llu %lld", &bytes, &ms), 2) << r.out;
    EXPECT_EQ(bytes, fs::file_size(file));
    EXPECT_GE(ms, 0);
    EXPECT_EQ(navi::testsupport::RunTool(NAVI_POIBUILD_EXE, {"--out", (base_ / "out").string()}, base_ / "run").exit, 2);
}

// Bad lists: exit 1, a message naming the line, and no file (nor a temporary
// one) left behind; an earlier good file stays as it was.
TEST_F(Poibuild, RefusesABadListNamingTheLineAndWritesNothing)
{
    const std::string ok = "# code,parent,zh,en,zh-Hant\n100000,,餐饮,Food,餐飲\n100100,100000,中餐厅,Chinese,中餐廳\n";
    struct Case {
        const char *what;
        std::string csv;
        int line;
        const char *says;
    } cases[] = {
        {"duplicate code", ok + "100100,100000,快餐,Fast food,快餐\n", 4, "duplicate code 100100"},
        {"unknown parent", ok + "120100,120000,加油站,Fuel,加油站\n", 4, "unknown parent 120000"},
        {"parent on a later line", "100100,100000,中餐厅,Chinese,中餐廳\n100000,,餐饮,Food,餐飲\n", 1, "unknown parent"},
        {"too few columns", ok + "110000,,购物,Shopping\n", 4, "columns"},
        {"too many columns", ok + "110000,,购物,Shopping,購物,x\n", 4, "columns"},
        {"code not a number", ok + "11000a,,购物,Shopping,購物\n", 4, "no positive number"},
        {"negative code", ok + "-5,,购物,Shopping,購物\n", 4, "no positive number"},
        {"empty name", ok + "110000,,购物,,購物\n", 4, "empty English name"},
        {"too deep", ok + "100101,100100,川菜,Sichuan,川菜\n100102,100101,麻辣,Spicy,麻辣\n", 5, "levels deep"},
        {"English name of 64 bytes", ok + "110000,,购物," + std::string(64, 'S') + ",購物\n", 4, "at most 63"},
        {"Chinese name of 64 GBK bytes", ok + "110000,," + [] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += "购";
             return s;
         }() + ",Shopping,購物\n",
         4, "at most 63"},
        {"name GBK lacks", ok + "110000,,한국,Korean,한국\n", 4, "GBK"},
        {"name not UTF-8", ok + "110000,,\xff\xfe,Shopping,購物\n", 4, "GBK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = base_ / "out";
        fs::remove_all(out);
        const auto r = run(c.csv, out);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find("line " + std::to_string(c.line) + ":"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        const bool anything = fs::exists(out / "PathorRes") && !fs::is_empty(out / "PathorRes");
        EXPECT_FALSE(anything);
    }

    // The longest names that fit are taken.
    const fs::path out = base_ / "out";
    std::string longest = "110000,,";
    for (int i = 0; i < 31; ++i) longest += "购";
    longest += "," + std::string(63, 'S') + ",購物\n";
    ASSERT_EQ(run(ok + longest, out).exit, 0);
    const fs::path file = navi::poibuild::categoryFilePath(out.string());
    const std::string before = readText(file);
    const auto r = run(ok + "100100,,重复,Again,重複\n", out);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "PathorRes"), fs::directory_iterator()), 1);

    // Read back: the 31 Chinese characters whole, the 63-letter English name
    // cut to the 47 units a category name holds.
    OpenFile f(file);
    List english(f.f, 0, 1);
    ASSERT_EQ(english.result, POICAT_OK) << english.reason;
    ASSERT_EQ(english.list.lNumberOfCategory, 2);
    EXPECT_EQ(name(english.list.pCategory[1]), std::u16string(GPOI_CATEGORY_NAME_UNITS - 1, u'S'));
    List chinese(f.f, 0, 0);
    ASSERT_EQ(chinese.result, POICAT_OK) << chinese.reason;
    EXPECT_EQ(name(chinese.list.pCategory[1]), std::u16string(31, u'购'));
}

}  // namespace
