// The middle layer's own bodies: versions, the resource check, the map
// view's creation and its callbacks, city data, coordinates, map views and
// the car. The managers, the kernel modules and the graphics interface run as
// recording fakes; the configuration is real and loaded from a default set
// written for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "tests/frame/config_fixture.h"
#include "tests/frame/lock_probe.h"
#include "vmmid_calls_targets.h"

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- Helpers -------------------------------------------------------------------------

int64_t num(const fake::Call &call, size_t index) { return std::stoll(call.args.at(index)); }

// The calls of one name, in order.
std::vector<fake::Call> callsOf(const std::string &name)
{
    // The records are copied, so a result stays usable after fake::reset() has dropped the
    // originals. No match gives an empty vector, so a test that cannot be sure of the call should
    // check the size or use at(0) before it indexes.
    std::vector<fake::Call> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

// An ASSERT in a void helper returns only from the helper. The calling test is marked as failed
// but runs on, with the parameter possibly still at its old value.
void setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0); }

// Reads up to the first zero unit, so the text must be terminated. The cast relies on GCHAR having
// the size of char16_t.
std::u16string text16(const GCHAR *units) { return std::u16string(reinterpret_cast<const char16_t *>(units)); }

// Clears the whole array before it copies at most N - 1 units. A short text therefore leaves
// nothing of a longer one behind it, and the last unit stays zero even when the text is cut.
template <size_t N>
void copyText(GCHAR (&to)[N], std::u16string_view from)
{
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    std::copy(from.begin(), from.begin() + std::min(from.size(), N - 1), to);
}

// The layer is fixed at 1. The fields not named here stay zero through the value initialisation,
// so two ids built from the same area, mesh and object are equal field by field.
tagGVAEOBJECTID kernelId(uint16_t area, uint32_t mesh, uint32_t object)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = 1;
    id.u16AdareaID = area;
    id.unMeshID = mesh;
    id.unObjectID = object;
    return id;
}

// The configuration of a fresh folder is loaded; the map managers' state is
// the fakes' (zeroed at each reset); the fonts have not been loaded yet in
// this process.
class MiddleTest : public ConfigFixture {
protected:
    // g_bMidInitFont is a global that outlives each test object. It is cleared before the test
    // body runs, because a value of 1 left by an earlier test would make view creation skip the
    // fonts.
    void SetUp() override
    {
        ConfigFixture::SetUp();
        g_bMidInitFont = 0;
        ASSERT_TRUE(load());
    }
    // Undoes the SetUp in reverse. The engine is cleaned up only when a test started it, then the
    // two globals that tests switch on are cleared, and the fixture's part comes last, as it came
    // first in SetUp.
    void TearDown() override
    {
        if (g_bStartup == 1) {
            VMMID_Cleanup();
        }
        g_bMidInitFont = 0;
        g_bUseOutMemory = 0;
        ConfigFixture::TearDown();
    }

    // A map object in the view data's slot of a view type.
    void *addView(int32_t slot)
    {
        // Each slot has an int of its own, so the address alone tells the views apart when a test
        // compares handles. The slot is not checked and must be below GMAPVIEW_SLOT_COUNT.
        void *view = &views_[slot];
        g_pstViewData->apMapObj[slot] = view;
        return view;
    }

    // A member and not a local, because g_pstViewData keeps these addresses. The test object still
    // exists while TearDown runs, so they remain valid through the clean-up.
    int views_[GMAPVIEW_SLOT_COUNT] = {};
};

// ---- Versions -----------------------------------------------------------------------------

TEST_F(MiddleTest, DataVersionsAreAskedOnlyForACompleteKey)
{
    struct Case {
        int32_t kind, country, admin;
        int32_t result;
        bool asked;
        tagGADMINCODE pair;  // what the data layer is asked for
    };
    // The query kind decides how much of the key counts. Overall data ignores both codes and asks
    // for {0, 0}, country data drops the city and asks for {156, 0}, and city data needs both
    // codes. A zero in a needed code, or a kind outside the known ones such as 5 or -1, answers 1.
    const Case cases[] = {
        {GVERSION_OVERALL_DATA, 156, 110105, 0, true, {0, 0}},
        {GVERSION_COUNTRY_DATA, 156, 110105, 0, true, {156, 0}},
        {GVERSION_COUNTRY_DATA, 0, 110105, 1, false, {}},
        {GVERSION_CITY_DATA, 156, 110105, 0, true, {156, 110105}},
        {GVERSION_CITY_DATA, 156, 0, 1, false, {}},  // no city: the data is not touched
        {GVERSION_CITY_DATA, 0, 110105, 1, false, {}},
        {5, 156, 110105, 1, false, {}},
        {-1, 156, 110105, 1, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.country << " " << c.admin);
        // Drops the record and the script of the previous case. It has to come before setHook,
        // which would otherwise be lost with it.
        fake::reset();
        // Starts at -1 because {0, 0} is the expected pair for overall data. With a zero start
        // that case would pass even if the hook had stored nothing.
        tagGADMINCODE asked{-1, -1};
        // A recorded call holds its arguments as text, so for a structure only the address is
        // kept. The pair is copied while the call runs, since the callee's caller may have built
        // it on its stack.
        fake::setHook("dbl_GetDataVersion", [&asked](const fake::Call &call) {
            asked = *pointerArg<const tagGADMINCODE>(call, 1);
            return 0;
        });
        tagGVERSIONQUERY query{};
        query.eKind = c.kind;
        query.lCountryCode = c.country;
        query.lAdminCode = c.admin;
        query.lSelector = 3;
        tagGVERSIONINFO info{};
        EXPECT_EQ(VMMID_GetVersion(&query, &info), c.result);
        if (c.asked) {
            ASSERT_EQ(fake::callCount("dbl_GetDataVersion"), 1);
            EXPECT_EQ(asked.lCountryCode, c.pair.lCountryCode);
            EXPECT_EQ(asked.lAdminCode, c.pair.lAdminCode);
            EXPECT_EQ(num(callsOf("dbl_GetDataVersion")[0], 2), 3);  // the selector
        } else {
            // The whole record must be empty, not just the version call. An incomplete key is
            // turned down before any fake module hears of it.
            EXPECT_THAT(fake::calls(), IsEmpty());
        }
    }
    tagGVERSIONQUERY query{};
    tagGVERSIONINFO info{};
    EXPECT_EQ(VMMID_GetVersion(nullptr, &info), 1);
    EXPECT_EQ(VMMID_GetVersion(&query, nullptr), 1);
}

TEST_F(MiddleTest, DataVersionOfTheConfiguredMapPathUnlessAPathIsGiven)
{
    std::vector<std::string> paths;
    fake::setHook("dbl_GetDataVersion", [&paths](const fake::Call &call) {
        paths.push_back(fake::arg(pointerArg<const GCHAR>(call, 0)));
        return 0;
    });
    tagGVERSIONQUERY query{};
    query.eKind = GVERSION_OVERALL_DATA;
    tagGVERSIONINFO info{};
    ASSERT_EQ(VMMID_GetVersion(&query, &info), 0);
    // The query is the one that has just run with an empty path. Only szPath changes, so the
    // difference between the two recorded paths comes from that field alone.
    copyText(query.szPath, u"/other/data/");
    ASSERT_EQ(VMMID_GetVersion(&query, &info), 0);
    EXPECT_THAT(paths, ElementsAre(root_ + "data/", "/other/data/"));
}

TEST_F(MiddleTest, KernelFailuresGiveMinusOneForTheEngineAndThreeForData)
{
    // eKind stays 0 from the initialisation, and a query of that kind is answered by
    // dbl_GetNaviEngineVer. The country query further down reuses the same structure with another
    // kind.
    tagGVERSIONQUERY query{};
    tagGVERSIONINFO info{};
    fake::setHook("dbl_GetNaviEngineVer", [](const fake::Call &call) {
        tagGVERSIONINFO *out = pointerArg<tagGVERSIONINFO>(call, 0);
        out->alVersion[0] = 7;
        copyText(out->szVersion, u"V 7.1.030005.0026");
        return 0;
    });
    EXPECT_EQ(VMMID_GetVersion(&query, &info), 0);
    EXPECT_EQ(info.alVersion[0], 7);
    EXPECT_EQ(text16(info.szVersion), u"V 7.1.030005.0026");

    // The same kernel error is reported differently by query kind. GD_ERR_FAILED becomes -1 for
    // the engine's own version, but 3 when the data layer returns it for the country data.
    fake::setHook("dbl_GetNaviEngineVer", [](const fake::Call &) { return GD_ERR_FAILED; });
    EXPECT_EQ(VMMID_GetVersion(&query, &info), -1);
    query.eKind = GVERSION_COUNTRY_DATA;
    query.lCountryCode = 156;
    fake::setResult("dbl_GetDataVersion", GD_ERR_FAILED);
    EXPECT_EQ(VMMID_GetVersion(&query, &info), 3);
}

TEST_F(MiddleTest, VersionTextFileGivesItsNumbers)
{
    struct Case {
        std::string content;
        std::vector<int32_t> numbers;
        std::u16string text;
    };
    // Up to four numbers are read and the missing ones are 0. In the third case the fifth number,
    // 5, is dropped. 99999 is capped at 32767, and a part without digits counts as 0, so "7..x3"
    // gives 7, 0, 0, 0. The text keeps the file's content, line end included. In the last case 8
    // units and 23 of the 40 x make the 31 that fit.
    const std::vector<Case> cases = {
        {"V 7.1.30", {7, 1, 30, 0}, u"V 7.1.30"},
        {"V 7.1.000123.0001\n", {7, 1, 123, 1}, u"V 7.1.000123.0001\n"},
        {"V 7.1.30.4.5", {7, 1, 30, 4}, u"V 7.1.30.4.5"},
        {"V 99999.2", {32767, 2, 0, 0}, u"V 99999.2"},
        {"V 7..x3", {7, 0, 0, 0}, u"V 7..x3"},
        {"V", {0, 0, 0, 0}, u"V"},
        // The text field keeps the first 31 bytes.
        {"V 1.2.3 " + std::string(40, 'x'), {1, 2, 3, 0}, u"V 1.2.3 " + std::u16string(23, u'x')},
    };
    const std::string file = root_ + "version.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(cw::writeFile(file, c.content));
        tagGVERSIONQUERY query{};
        query.eKind = GVERSION_TEXT_FILE;
        copyText(query.szPath, U16(file));
        tagGVERSIONINFO info;
        // A pattern other than zero shows fields that were left unwritten. The numbers a file
        // lacks must be stored as 0, and the text must get its own terminator.
        std::memset(&info, 0x5A, sizeof(info));
        ASSERT_EQ(VMMID_GetVersion(&query, &info), 0);
        EXPECT_THAT(std::vector<int32_t>(std::begin(info.alVersion), std::end(info.alVersion)),
                    ElementsAreArray(c.numbers));
        EXPECT_EQ(text16(info.szVersion), c.text);
    }
    tagGVERSIONQUERY missing{};
    missing.eKind = GVERSION_TEXT_FILE;
    copyText(missing.szPath, U16(root_ + "absent.txt"));
    tagGVERSIONINFO info{};
    EXPECT_EQ(VMMID_GetVersion(&missing, &info), -1);
}

TEST_F(MiddleTest, ComparisonsHandTheDataLayersAnswerThroughTheThirdArgument)
{
    const tagGVERSIONINFO a{}, b{};
    struct Case {
        int32_t (*compare)(const tagGVERSIONINFO *, const tagGVERSIONINFO *, int32_t *);
        const char *target;
    };
    for (const Case &c : {Case{VMMID_EngineMapVerCompare, "dbl_CheckEngineData"},
                          Case{VMMID_MapMapVerCompare, "dbl_CheckDataData"}}) {
        SCOPED_TRACE(c.target);
        // None of these answers is an error. The function's result stays 0 for all three and says
        // only that the comparison took place, so a caller has to read the third argument to learn
        // the outcome.
        for (int32_t answer : {0, 1, 2}) {
            fake::reset();
            fake::setResult(c.target, answer);
            int32_t comparison = -7;
            EXPECT_EQ(c.compare(&a, &b, &comparison), 0);
            EXPECT_EQ(comparison, answer);
            EXPECT_THAT(callsOf(c.target)[0].args, ElementsAre(fake::argValue(&a), fake::argValue(&b)));
        }
        fake::reset();
        // -7 is none of the data layer's answers. It must still be there after the three refused
        // calls, which shows that a refusal leaves a valid output alone.
        int32_t comparison = -7;
        EXPECT_EQ(c.compare(nullptr, &b, &comparison), 1);
        EXPECT_EQ(c.compare(&a, nullptr, &comparison), 1);
        EXPECT_EQ(c.compare(&a, &b, nullptr), 1);
        EXPECT_EQ(comparison, -7);
        EXPECT_THAT(fake::calls(), IsEmpty());
    }
}

// ---- Resource check -----------------------------------------------------------------------

// A folder with everything the check asks for: the configuration, the
// resource files, both TrueType fonts and the network configuration.
class ResourceTest : public MiddleTest {
protected:
    // The base class has loaded a configuration, which is unloaded first because each check loads
    // its own. Changes to set_ live in memory until writeSet() puts them into the folder, so a
    // change made after it needs another writeSet().
    void SetUp() override
    {
        MiddleTest::SetUp();
        CFG_Cleanup();
        set_.working.setText(cw::off::kNetPath, root_ + "net/");
        // Plain roads without anti-aliasing: the map theme is theme.dat.
        set_.working.setI32(kRoadOpaque, 0);
        set_.working.setI32(kAntialias, 0);
        writeSet();
        // One byte is enough content for these files. The check is expected to pass with them, so
        // it depends on their presence and not on what they hold.
        for (const char *name : kFiles) {
            writeFile(name, cw::Bytes{1});
        }
        writeIni({});
    }

    // Returns the check's result and leaves the configuration that the check loaded in place, so a
    // test can query it afterwards. The converted path is held in a local, since the pointer
    // handed over is valid only while that string lives.
    int32_t check(const std::string &folder, int32_t *ok)
    {
        CFG_Cleanup();  // the check loads the configuration it finds
        const std::u16string units = U16(folder);
        return VMMID_CheckResource(reinterpret_cast<const GCHAR *>(units.c_str()), ok);
    }

    static constexpr uint32_t kRoadOpaque = 10924;  // G_MAP_ROAD_OPAQUE in the working block
    static constexpr uint32_t kAntialias = 10948;   // G_MAP_ANTIALIAS
    // Both themes are in the folder, so a test can move one away and learn from the result which
    // of them the check asks for.
    static constexpr const char *kFiles[] = {
        "PathorRes/GResource.dat",   "PathorRes/frequentsoundinfo.dat", "PathorRes/GPOIType.dat",
        "PathorRes/simplesoundinfo.dat", "PathorRes/theme.dat",         "PathorRes/theme_gl.dat",
        "PathorRes/simhei.ttf",      "PathorRes/arial.ttf",             "net/NetConfig.txt",
    };
};

TEST_F(ResourceTest, EachMissingFileFailsTheCheck)
{
    int32_t ok = -1;
    EXPECT_EQ(check(root_, &ok), 0);
    EXPECT_EQ(ok, 1);

    // GLanguages.dat and Gconfig.ini are not in kFiles but must already be in the folder, because
    // rename throws when its source does not exist. theme_gl.dat is left out of this list, as the
    // plain roads set in SetUp make the check ask for theme.dat.
    for (const char *name : {"Gconfig.ini", "PathorRes/GResource.dat", "PathorRes/frequentsoundinfo.dat",
                             "PathorRes/GLanguages.dat", "PathorRes/GPOIType.dat", "PathorRes/simplesoundinfo.dat",
                             "PathorRes/theme.dat", "PathorRes/simhei.ttf", "PathorRes/arial.ttf",
                             "net/NetConfig.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = root_ + name;
        const std::string aside = path + ".aside";
        // Moving a file aside instead of deleting it means that each round lacks one file only, so
        // a failure belongs to the file named in the trace.
        std::filesystem::rename(path, aside);
        // Reset to a value the check does not give, so the 0 expected below must have been written
        // by this call.
        ok = -1;
        EXPECT_EQ(check(root_, &ok), 3);
        EXPECT_EQ(ok, 0);
        std::filesystem::rename(aside, path);
    }
    // Gconfig.ini comes first: without it nothing is loaded.
    std::filesystem::remove(root_ + "Gconfig.ini");
    EXPECT_EQ(check(root_, &ok), 3);
    // check() unloads the configuration before it calls, so finding none loaded afterwards means
    // this call stopped before it read any.
    EXPECT_EQ(CFG_IsLoaded(), 0);
}

TEST_F(ResourceTest, TheFirstMissingFileIsTheOneReported)
{
    // Without a network path the network configuration answers 1, a missing
    // resource 3: the result tells which came first.
    set_.working.setText(cw::off::kNetPath, "");
    writeSet();
    int32_t ok = -1;
    EXPECT_EQ(check(root_, &ok), 1);
    EXPECT_EQ(ok, 0);
    for (const char *name : {"PathorRes/GResource.dat", "PathorRes/theme.dat", "PathorRes/arial.ttf"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(root_ + name);
        // The 3 replaces the 1 that the missing network path still causes, so the resource files
        // are looked at before the network configuration.
        EXPECT_EQ(check(root_, &ok), 3);
    }
}

TEST_F(ResourceTest, TheFolderGetsASeparatorWhenItHasNone)
{
    int32_t ok = -1;
    // root_ ends with the separator, as the file names appended to it elsewhere show. pop_back()
    // takes that one character off.
    std::string bare = root_;
    bare.pop_back();
    EXPECT_EQ(check(bare, &ok), 0);
    EXPECT_EQ(ok, 1);
    // The configuration was read from that folder.
    EXPECT_EQ(fake::arg(CFG_GetResPath()), root_ + "PathorRes/");

    // A folder of 301 units does not fit the path buffer. It is refused with 1, and the output is
    // still set to 0, so a caller may rely on it after this failure.
    EXPECT_EQ(check("/" + std::string(300, 'd'), &ok), 1);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(VMMID_CheckResource(nullptr, &ok), 1);
}

TEST_F(ResourceTest, TheGLThemeIsAskedForOpaqueRoadsOrAntialiasing)
{
    struct Case {
        int32_t opaque, antialias;
        const char *missing;
        int32_t result;
    };
    // Each row moves one theme away. A result of 3 means that file was needed and 0 that it was
    // not. Opaque roads or anti-aliasing 1 ask for the GL theme, while anti-aliasing 2 with plain
    // roads asks for theme.dat.
    const Case cases[] = {
        {1, 0, "theme_gl.dat", 3}, {1, 0, "theme.dat", 0}, {0, 1, "theme_gl.dat", 3},
        {0, 2, "theme.dat", 3},    {0, 2, "theme_gl.dat", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.opaque << c.antialias << c.missing);
        set_.working.setI32(kRoadOpaque, c.opaque);
        set_.working.setI32(kAntialias, c.antialias);
        writeSet();
        const std::string path = root_ + "PathorRes/" + c.missing;
        std::filesystem::rename(path, path + ".aside");
        int32_t ok = -1;
        // An EXPECT and not an ASSERT, so the loop goes on after a mismatch and the file is moved
        // back for the next case.
        EXPECT_EQ(check(root_, &ok), c.result);
        std::filesystem::rename(path + ".aside", path);
    }
}

TEST_F(ResourceTest, ALatinFontThatIsNotTrueTypeIsNotChecked)
{
    // latin.fnt is not among the files of kFiles. The check passing without it shows that a Latin
    // font with another extension is not looked for.
    set_.working.setText(cw::off::kEngFontPath, root_ + "PathorRes/latin.fnt");
    writeSet();
    int32_t ok = -1;
    EXPECT_EQ(check(root_, &ok), 0);
    EXPECT_EQ(ok, 1);
}

TEST_F(MiddleTest, CheckFileRefusesPathsThatDoNotFit)
{
    writeFile("PathorRes/a.dat", cw::Bytes{1});
    const std::u16string folder = U16(root_ + "PathorRes/");
    const auto *f = reinterpret_cast<const GCHAR *>(folder.c_str());
    EXPECT_EQ(VMMID_CheckFile(f, GSTR(u"a.dat")), 0);
    EXPECT_EQ(VMMID_CheckFile(f, GSTR(u"b.dat")), 3);
    EXPECT_EQ(VMMID_CheckFile(nullptr, GSTR(u"a.dat")), 1);
    EXPECT_EQ(VMMID_CheckFile(f, nullptr), 1);
    // Folder and name together make exactly 260 units, which leaves no room for the terminator.
    // The answer is 1 for a path that does not fit, and not the 3 of a file that is absent.
    const std::u16string longName(260 - folder.size(), u'n');
    EXPECT_EQ(VMMID_CheckFile(f, reinterpret_cast<const GCHAR *>(longName.c_str())), 1);
}

// ---- Small services ---------------------------------------------------------------------------

TEST_F(MiddleTest, DataPresenceLanguagesAndCountryComeFromTheDataLayer)
{
    const tagGADMINCODE code{156, 110105};
    int32_t present = -1;
    // The data layer's answer is handed out in the output and also decides the result. 1 gives
    // success, while 0, meaning no data, gives 3 with the output set to 0.
    fake::setResult("dbl_CheckAdareaData", 1);
    EXPECT_EQ(VMMID_CheckAdareaData(GSTR(u"/maps/"), &code, &present), 0);
    EXPECT_EQ(present, 1);
    fake::setResult("dbl_CheckAdareaData", 0);
    EXPECT_EQ(VMMID_CheckAdareaData(GSTR(u"/maps/"), &code, &present), 3);
    EXPECT_EQ(present, 0);
    // Set to -1 again because the refused call is expected to clear it. The output becomes 0 even
    // though the missing code makes the call fail with 1.
    present = -1;
    EXPECT_EQ(VMMID_CheckAdareaData(GSTR(u"/maps/"), nullptr, &present), 1);
    EXPECT_EQ(present, 0);

    // The data layer returns the number of languages as its function result. The middle layer
    // moves that number into the count argument and keeps its own result for success or refusal.
    fake::setResult("dbl_GetSupportedLanguages", 3);
    void *languages = nullptr;
    int32_t count = 0;
    EXPECT_EQ(VMMID_GetSupportedLanguages(nullptr, &languages, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(VMMID_GetSupportedLanguages(nullptr, nullptr, &count), 1);

    fake::setResult("dbl_GetCountryAreaCode", 156);
    int32_t country = 0;
    EXPECT_EQ(VMMID_GetCountryAreaCode(nullptr, 0, &country), 0);
    EXPECT_EQ(country, 156);
    EXPECT_EQ(VMMID_GetCountryAreaCode(nullptr, 0, nullptr), 1);

    // Opening the data: the given path, else the configured map path.
    fake::reset();
    EXPECT_EQ(VMMID_InitData(nullptr), 0);
    EXPECT_EQ(fake::arg(pointerArg<const GCHAR>(callsOf("dbl_BaseInit").at(0), 0)), root_ + "data/");
    // The data layer's error number is not passed on: 3 becomes a plain -1.
    fake::setResult("dbl_BaseInit", 3);
    EXPECT_EQ(VMMID_InitData(GSTR(u"/maps/")), -1);
    EXPECT_EQ(VMMID_UninitData(nullptr), 0);
    EXPECT_EQ(fake::callCount("dbl_BaseUninit"), 1);
}

TEST_F(MiddleTest, ConfiguredFoldersCarAndLanguage)
{
    // The comparison is between addresses, not texts. The caller gets the configuration's own
    // string and must neither change nor free it.
    const GCHAR *path = nullptr;
    EXPECT_EQ(VMMID_GetResPath(&path), 0);
    EXPECT_EQ(path, CFG_GetResPath());
    EXPECT_EQ(VMMID_GetTTSPath(&path), 0);
    EXPECT_EQ(path, CFG_GetTTSPath());
    EXPECT_EQ(VMMID_GetResPath(nullptr), 1);
    EXPECT_EQ(VMMID_GetTTSPath(nullptr), 1);

    // The default set keeps the car in the sample city.
    int32_t lon = 0, lat = 0;
    EXPECT_EQ(VMMID_GetOriginCCP(&lon, &lat), 0);
    EXPECT_EQ(lon, work32(cw::off::kCarX));
    EXPECT_EQ(lat, work32(cw::off::kCarY));
    // Guards the comparison above. If the set held no car position, both sides could be 0 and
    // agree without showing anything.
    EXPECT_NE(lon, 0);
    EXPECT_EQ(VMMID_GetOriginCCP(nullptr, &lat), 1);

    const tagGCOORD start{11966000, 57705000};
    EXPECT_EQ(VMMID_SetOriginCCP(&start, 1), 0);
    ASSERT_EQ(fake::callCount("MAPPUB_SetOriginCCP"), 1);
    EXPECT_EQ(callsOf("MAPPUB_SetOriginCCP")[0].args.at(1), "1");

    setParam(G_SYS_LANGUAGE, 2);
    EXPECT_EQ(VMMID_GetLanuage(), 2);

    // The second argument switches the given bits on or off, and the result is the whole mask
    // after the change: 0x4 and 0x10 give 0x14, and taking 0x10 away leaves 0x4. The last call
    // clears the remaining bit, so no diagnosis stays switched on for later tests.
    EXPECT_EQ(VMMID_SetDiagnoseMask(0x4 | 0x10, 1), 0x14u);
    EXPECT_EQ(VMMID_SetDiagnoseMask(0x10, 0), 0x4u);
    EXPECT_EQ(VMMID_GetDiagnoseMask(), 0x4u);
    EXPECT_EQ(VMMID_SetDiagnoseMask(0x4, 0), 0u);

    fake::setResult("USA_ClearUserSafeInfo", 6);
    EXPECT_EQ(VMMID_ClearUserSafeInfo(256), 6);
    EXPECT_EQ(num(callsOf("USA_ClearUserSafeInfo")[0], 0), 256);
}

// ---- The map view ---------------------------------------------------------------------------

class ViewTest : public MiddleTest {
protected:
    // Starting the engine calls into the fakes too. The record is cleared after it, so every count
    // in these tests begins at VMMID_CreateView(). The hook copies the start-up block, because
    // only its address would be recorded.
    void SetUp() override
    {
        MiddleTest::SetUp();
        ASSERT_EQ(VMMID_Startup(rootUnits()), 0);
        fake::reset();
        fake::setHook("GGI_Initialize", [this](const fake::Call &call) {
            param_ = *pointerArg<const tagGGIPARAM>(call, 0);
            return 0;
        });
    }
    // The table the map module received last as option 11.
    const tagGMAPGLCALLBACKS *callbacks() const
    {
        // Searched from the end, so a table handed over later wins. The record keeps the address
        // as a decimal number, which is turned back into a pointer. No call with option 11 gives
        // null.
        const std::vector<fake::Call> set = callsOf("map_SetParam");
        for (auto it = set.rbegin(); it != set.rend(); ++it) {
            if (num(*it, 0) == GMAP_OPTION_GLCALLBACKS) {
                return reinterpret_cast<const tagGMAPGLCALLBACKS *>(static_cast<intptr_t>(num(*it, 1)));
            }
        }
        return nullptr;
    }
    // Gives one text per load, the first argument and the path. The path is read through the
    // recorded address now and not when the call was made, so the configuration that owns it must
    // still be loaded.
    std::vector<std::string> fontsLoaded() const
    {
        std::vector<std::string> out;
        for (const fake::Call &c : callsOf("GGI_InitFont")) {
            out.push_back(c.args.at(0) + " " + fake::arg(pointerArg<const GCHAR>(c, 1)));
        }
        return out;
    }

    tagGGIPARAM param_{};
};

TEST_F(ViewTest, TheGraphicsBlockFollowsTheRenderModeAndTheMapData)
{
    struct Case {
        int32_t render, type;
        bool antialiasSet;
    };
    // Render modes 0 and 1 keep their number as the graphics type, and both 2 and 5 become type 2.
    // The anti-aliasing setting is handed to the graphics interface for mode 0 only, although
    // bAntialias is 1 in every case.
    for (const Case &c : {Case{0, 0, true}, Case{1, 1, false}, Case{2, 2, false}, Case{5, 2, false}}) {
        SCOPED_TRACE(c.render);
        fake::setResult("MAPPUB_GetRenderMode", c.render);
        g_pstPub->bAntialias = 1;
        // A picture size packs the width in the low 16 bits and the height in the high 16. 24 by
        // 30 gives 720 logo pixels, while the marks, whose size is unknown here, get the default
        // of 1024.
        fake::setImagePix(1, 24 | (30u << 16));  // logos of 24 x 30 pixels; no mark size
        ASSERT_EQ(VMMID_CreateView(), 0);
        EXPECT_EQ(param_.eGGIType, c.type);
        EXPECT_EQ(fake::arg(param_.szAppPath), root_);
        EXPECT_EQ(fake::arg(param_.szPicPackPath), root_ + "PathorRes/GResource.dat");
        EXPECT_EQ(param_.nLogoPixels, 720);
        EXPECT_EQ(param_.nMarkPixels, 1024);
        EXPECT_EQ(param_.pfnGetObject, &VMMID_GetObjectFunc);
        EXPECT_EQ(param_.pfnGetLanguage, &VMMID_GetLanuage);
        EXPECT_EQ(callsOf("GGI_SetAntialias").size(), c.antialiasSet ? 1u : 0u);
        if (c.antialiasSet) {
            EXPECT_EQ(callsOf("GGI_SetAntialias")[0].args, std::vector<std::string>{"1"});
        }
        EXPECT_EQ(VMMID_DestroyView(), 0);
        // The reset also removes the hook that copies the block. Without setting it again, param_
        // would still hold the values of the round before.
        fake::reset();
        fake::setHook("GGI_Initialize", [this](const fake::Call &call) {
            param_ = *pointerArg<const tagGGIPARAM>(call, 0);
            return 0;
        });
    }
    // Neither picture size known.
    ASSERT_EQ(VMMID_CreateView(), 0);
    // 576 and 1024 are the counts used when the map data gives no picture size. Once picture 0 is
    // 32 by 40 pixels, the second creation takes 1280 for the marks. Creating the view again needs
    // no VMMID_DestroyView() in between.
    EXPECT_EQ(param_.nLogoPixels, 576);
    EXPECT_EQ(param_.nMarkPixels, 1024);
    fake::setImagePix(0, 32 | (40u << 16));
    ASSERT_EQ(VMMID_CreateView(), 0);
    EXPECT_EQ(param_.nMarkPixels, 1280);
}

TEST_F(ViewTest, FontsAreLoadedOnceHoweverOftenTheViewIsMade)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(VMMID_CreateView(), 0);
        ASSERT_EQ(VMMID_DestroyView(), 0);
    }
    // Two loads in all, one for each font, although the view was made three times. The graphics
    // interface starts and the map module's 3D part ends in every round. g_bMidInitFont is what
    // carries the loaded state from one view to the next.
    EXPECT_THAT(fontsLoaded(), ElementsAre("1 " + root_ + "PathorRes/simhei.ttf", "2 " + root_ + "PathorRes/arial.ttf"));
    EXPECT_EQ(fake::callCount("GGI_Initialize"), 3);
    EXPECT_EQ(fake::callCount("map_Uninit3DForOpenGL"), 3);
    EXPECT_EQ(g_bMidInitFont, 1);
    // The engine's clean-up releases them.
    fake::reset();
    VMMID_Cleanup();
    EXPECT_EQ(fake::callCount("GGI_DeInitFont"), 1);
    EXPECT_EQ(g_bMidInitFont, 0);
}

TEST_F(ViewTest, AFontThatCannotBeLoadedFailsTheViewAndIsTriedAgain)
{
    // Only the second font fails, so the first is already loaded by then. The creation has to undo
    // both the fonts and the graphics start, and must stop before it reaches the map module.
    fake::setHook("GGI_InitFont", [](const fake::Call &call) { return num(call, 0) == 2 ? 1 : 0; });
    EXPECT_EQ(VMMID_CreateView(), -1);
    EXPECT_EQ(fake::callCount("GGI_DeInitFont"), 1);
    EXPECT_EQ(fake::callCount("GGI_DeInitialize"), 1);
    EXPECT_EQ(g_bMidInitFont, 0);
    EXPECT_EQ(fake::callCount("map_SetParam"), 0);

    fake::setHook("GGI_InitFont", [](const fake::Call &) { return 0; });
    EXPECT_EQ(VMMID_CreateView(), 0);
    // Replacing the hook keeps the record, so the count covers both attempts, two loads in each.
    // The second attempt starts again with the first font, as the failed one left g_bMidInitFont
    // at 0.
    EXPECT_EQ(fake::callCount("GGI_InitFont"), 4);
    EXPECT_EQ(g_bMidInitFont, 1);
}

TEST_F(ViewTest, WithoutATrueTypeFontTheStrokeFontIsUsed)
{
    // The font path is read when the configuration is loaded, so the engine and the configuration
    // go down first, then the changed set is written and both come up again.
    VMMID_Cleanup();
    CFG_Cleanup();
    set_.working.setText(cw::off::kChnFontPath, root_ + "PathorRes/strokes.dat");
    writeSet();
    ASSERT_EQ(VMMID_Startup(rootUnits()), 0);
    // Set to 1 so that the 0 read at the end must come from VMMID_CreateView(), which falls back
    // to the stroke font and records that choice in the parameter.
    setParam(G_MAP_FONT_KIND, 1);
    fake::reset();
    fake::setResult("GGI_InitFont", 9);  // its result does not matter

    EXPECT_EQ(VMMID_CreateView(), 0);
    EXPECT_THAT(fontsLoaded(), ElementsAre("3 " + root_ + "PathorRes/strokes.dat"));
    int32_t kind = -1;
    ASSERT_EQ(CFG_GetParam(G_MAP_FONT_KIND, &kind), 0);
    EXPECT_EQ(kind, 0);
}

TEST_F(ViewTest, TheGraphicsInterfaceMustStart)
{
    fake::setHook("GGI_Initialize", [](const fake::Call &) { return 2; });
    EXPECT_EQ(VMMID_CreateView(), -1);
    EXPECT_EQ(fake::callCount("GGI_InitFont"), 0);
    EXPECT_EQ(g_bMidInitFont, 0);

    // Closing the view goes through all its steps even when one of them fails. The failure is
    // reported as -1, yet the map module's 3D part is ended once.
    fake::setResult("GGI_DeInitialize", 1);
    EXPECT_EQ(VMMID_DestroyView(), -1);
    EXPECT_EQ(fake::callCount("map_Uninit3DForOpenGL"), 1);
}

TEST_F(ViewTest, TheMapModuleGetsTheGraphicsCallbacksAsOption11)
{
    ASSERT_EQ(VMMID_CreateView(), 0);
    const tagGMAPGLCALLBACKS *table = callbacks();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->pfnGenTexture, &GGI_GenTexture);
    EXPECT_EQ(table->pfnDelTexture, &GGI_DelTexture);
    EXPECT_EQ(table->pfnGenVBO, &VMMID_GenVBO);
    EXPECT_EQ(table->pfnDelVBO, &GGI_DelVBO);
    EXPECT_EQ(table->pfnCalcShadowVolume, &GGI_CalcShadowVolume);
    EXPECT_EQ(table->pfnDelShadowVolume, &GGI_DelShadowVolume);
    // The map module counts bytes, the graphics interface 32-byte vertices.
    const char vertices[96] = {};
    fake::setResult("GGI_GenVBO", 77);
    // 127 bytes hold three whole vertices of 32 bytes, 96 in all, and the 31 bytes left over are
    // dropped. The handle returned by the graphics interface passes through unchanged.
    EXPECT_EQ(table->pfnGenVBO(vertices, 96 + 31), 77u);
    EXPECT_THAT(callsOf("GGI_GenVBO")[0].args, ElementsAre(fake::argValue(vertices), "3"));
    // The other set-up after the fonts, in order.
    const std::vector<std::string> names = fake::callNames();
    // Gives the position of the first call with that name. A name without a call gives the length
    // of the list, which is later than every recorded call.
    const auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("GGI_Initialize"), at("MAPPUB_SetGGIFont"));
    EXPECT_LT(at("GGI_InitFont"), at("MAPPUB_SetAsciiWidth"));
    EXPECT_LT(at("SAF_GetHintPictureRect"), at("map_SetParam"));
    EXPECT_LT(at("map_SetParam"), at("MAPRCT_SetRCTReuse"));

    // Handed again on request, with the map module's answer.
    fake::reset();
    fake::setResult("map_SetParam", 4);
    EXPECT_EQ(VMMID_SetMapCallBack(), 4);
    // It must be the same address and not merely an equal table. The map module is given a
    // pointer, so the table has to go on existing after the call that handed it over.
    EXPECT_EQ(callbacks(), table);
}

TEST_F(ViewTest, ObjectImagesComeFromThePicturePackageOrTheMapData)
{
    const int32_t ids[] = {0x1080001, 0x1080002, 0x1080003, 0x40A0005, 0x7030001, 0};
    uint8_t pixels[6][8] = {};
    tagGBITMAP bitmaps[6] = {};
    // Every picture has its own pixels and its own size. Returning the picture of a neighbouring
    // kind would change both values.
    for (int i = 0; i < 6; ++i) {
        bitmaps[i].pPixels = pixels[i];
        bitmaps[i].nPixelBytes = 8 + i;
        fake::setBitmap(ids[i], &bitmaps[i]);
    }
    for (uint32_t kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        int32_t size = 0, type = -1;
        void *data = nullptr;
        EXPECT_EQ(VMMID_GetObjectFunc(0, 1, 2, kind, 4, &size, &data, &type), 1);
        EXPECT_EQ(data, pixels[kind - 1]);
        // Kind k uses entry k - 1, whose size is 8 + (k - 1). Kind 1 thus gives 8 bytes and kind 6
        // gives 13.
        EXPECT_EQ(size, static_cast<int32_t>(7 + kind));
        EXPECT_EQ(type, 0);
        EXPECT_EQ(callsOf("GGI_GetBitmap").back().args.at(0), std::to_string(ids[kind - 1]));

        // Given back: the picture leaves the cache with its texture.
        fake::reset();
        fake::setBitmap(ids[kind - 1], &bitmaps[kind - 1]);
        tagGPICATTR attr{};
        fake::setHook("GGI_UnLoadBitmap", [&attr](const fake::Call &call) {
            attr = *pointerArg<const tagGPICATTR>(call, 1);
            return 0;
        });
        // A first argument of 1 gives the picture back, and the three outputs may then be null.
        // This direction answers 0 on success, whereas fetching with 0 answers 1 when the picture
        // was found.
        EXPECT_EQ(VMMID_GetObjectFunc(1, 1, 2, kind, 4, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(fake::callCount("GGI_UnLoadBitmap"), 1);
        EXPECT_EQ(callsOf("GGI_UnLoadBitmap")[0].args.at(0), fake::argValue(&bitmaps[kind - 1]));
        EXPECT_EQ(attr.bUncache, 1);
        EXPECT_EQ(attr.bFreeTexture, 1);
        // The reset in the middle of the round removed the pictures and only the current one was
        // put back. All six are needed again when the next kind is fetched.
        for (int i = 0; i < 6; ++i) fake::setBitmap(ids[i], &bitmaps[i]);
    }
    // A picture the package does not have, and missing outputs.
    fake::reset();
    int32_t size = 0, type = 0;
    void *data = nullptr;
    EXPECT_EQ(VMMID_GetObjectFunc(0, 1, 2, 3, 4, &size, &data, &type), 0);
    EXPECT_EQ(VMMID_GetObjectFunc(0, 1, 2, 3, 4, nullptr, &data, &type), 0);

    // Other kinds: the map data's picture of the object, by its kernel id.
    char blob[40] = {};
    tagGMAPIMAGEREQUEST asked{};
    // The request is copied during the call and the reply is written through the second argument.
    // The blob is a local of the test, so the address handed out must not be used after the test
    // ends.
    fake::setHook("map_GetImage", [&](const fake::Call &call) {
        asked = *pointerArg<const tagGMAPIMAGEREQUEST>(call, 0);
        tagGMAPIMAGE image{};
        image.nSize = 40;
        image.pData = blob;
        *pointerArg<tagGMAPIMAGE>(call, 1) = image;
        return 0;
    });
    const int32_t word0 = 0x01020003;  // layer 3, area 0x0102
    // 77 is not one of the picture kinds 1 to 6, so it is taken as the object number. The first
    // word splits into the layer in its lowest byte and the area in its upper 16 bits, and 500 is
    // the mesh.
    EXPECT_EQ(VMMID_GetObjectFunc(0, word0, 500, 77, 9, &size, &data, &type), 1);
    EXPECT_EQ(asked.eType, GMAP_IMAGE_OBJECT);
    EXPECT_EQ(asked.stObjectID.u8LayerID, 3);
    EXPECT_EQ(asked.stObjectID.u16AdareaID, 0x0102);
    EXPECT_EQ(asked.stObjectID.unMeshID, 500u);
    EXPECT_EQ(asked.stObjectID.unObjectID, 77u);
    EXPECT_EQ(data, blob);
    EXPECT_EQ(size, 40);
    fake::reset();
    EXPECT_EQ(VMMID_GetObjectFunc(1, word0, 500, 77, 9, &size, &data, &type), 0);
    fake::setResult("map_GetImage", GD_ERR_FAILED);
    EXPECT_EQ(VMMID_GetObjectFunc(0, word0, 500, 77, 9, &size, &data, &type), 0);
    // Only the failed fetch reached the map data. Giving back a picture of this sort, tried just
    // before it, needs no call.
    EXPECT_EQ(fake::callCount("map_GetImage"), 1);
}

TEST_F(ViewTest, TheHostsFrameBufferIsWhatTheMapDrawsInto)
{
    EXPECT_EQ(VMMID_SetBitmapBuffer(nullptr), 1);
    EXPECT_EQ(g_bUseOutMemory, 0);
    uint8_t pixels[16] = {};
    tagGBITMAP bitmap{};
    bitmap.nWidth = 4;
    bitmap.nHeight = 2;
    bitmap.nPitch = 8;
    bitmap.pPixels = pixels;
    EXPECT_EQ(VMMID_SetBitmapBuffer(&bitmap), 0);
    EXPECT_EQ(g_bUseOutMemory, 1);
    ASSERT_NE(g_pstViewData->pstFrameBuffer, nullptr);
    EXPECT_NE(g_pstViewData->pstFrameBuffer, &bitmap);  // the middle layer keeps its own copy
    // The copied structure equals the host's, pixel pointer included. The host may therefore drop
    // its structure after the call, but the pixels themselves stay shared and must outlive the
    // drawing.
    EXPECT_EQ(std::memcmp(g_pstViewData->pstFrameBuffer, &bitmap, sizeof(bitmap)), 0);
}

// ---- City data ---------------------------------------------------------------------------------

struct CityStep {
    const char *what;
    int32_t (*step)(const tagGADMINCODE *, int32_t);
    const char *data;   // the data layer's first notice
    const char *route;  // the route module's notice
    bool checksAll;     // delete checks only the code
};
const CityStep kCitySteps[] = {
    {"prepare", VMMID_PrepareUpdateCityDB, "dbl_PrepareUpdateCityDB", "rou_PrepareUpdateCityDB", true},
    {"finished", VMMID_UpdateCityDBFinished, "dbl_UpdateCityDBFinished", "rou_UpdateCityDBFinished", true},
    {"delete", VMMID_DeleteCityDB, "dbl_DeleteCityDB", "rou_DeleteCityDB", false},
};

TEST_F(MiddleTest, CityStepsRefuseBadKeysBeforeTellingAnyModule)
{
    const tagGADMINCODE city{156, 110105};
    const tagGADMINCODE noCity{156, 0};
    for (const CityStep &s : kCitySteps) {
        SCOPED_TRACE(s.what);
        struct Case {
            const tagGADMINCODE *code;
            int32_t kind;
            bool refused;
        };
        // The same rows serve all three steps. Preparing and finishing need a city code and a kind
        // from 0 to 6. For deleting, checksAll is false, so the rows without a city or with kind 7
        // or -1 expect success, and a missing code structure is the only refusal.
        const Case cases[] = {
            {nullptr, 0, true},         {&noCity, 0, s.checksAll}, {&city, 7, s.checksAll},
            {&city, -1, s.checksAll},   {&city, 0, false},         {&city, 6, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.kind);
            fake::reset();
            const int32_t result = s.step(c.code, c.kind);
            if (c.refused) {
                EXPECT_EQ(result, 1);
                EXPECT_THAT(fake::calls(), IsEmpty());
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(fake::callCount(s.data), 1);
                EXPECT_EQ(fake::callCount(s.route), 1);
            }
        }
    }
}

TEST_F(MiddleTest, CityStepsTellTheRouteModuleWithItsHandleAndReportItsFailure)
{
    const tagGADMINCODE city{156, 110105};
    // The fake returns the number 0x5A0 as the handle. The pointer is compared and never followed.
    void *const handle = reinterpret_cast<void *>(0x5A0);
    for (const CityStep &s : kCitySteps) {
        SCOPED_TRACE(s.what);
        fake::reset();
        fake::setResult("ROU_GetRouteHandle", 0x5A0);
        EXPECT_EQ(s.step(&city, 2), 0);
        const std::vector<fake::Call> route = callsOf(s.route);
        ASSERT_EQ(route.size(), 1u);
        // A notice that records no arguments cannot show which handle it got, so for such a fake
        // only the number and order of the calls are checked.
        if (!route[0].args.empty()) {
            EXPECT_EQ(route[0].args.at(0), fake::argValue(handle));
            EXPECT_EQ(route[0].args.at(1), fake::argValue(&city));
        }
        const std::vector<std::string> names = fake::callNames();
        // The iterators are compared by position. The data layer must hear of the step before the
        // route module does.
        EXPECT_LT(std::find(names.begin(), names.end(), s.data), std::find(names.begin(), names.end(), s.route));

        fake::setResult(s.route, 3);
        // The route module's 3 is reported as -1. By then the data layer has already been told, so
        // a failed step does not mean that nothing happened.
        EXPECT_EQ(s.step(&city, 2), -1);
    }
}

TEST_F(MiddleTest, GraphicsCachesGoAtOnceInTheForegroundElseWhenTheHostReturns)
{
    const tagGADMINCODE city{156, 110105};
    // The member pointer names the pending mark that each step leaves, so the same checks run for
    // preparing and deleting.
    struct Case {
        const char *what;
        int32_t (*step)(const tagGADMINCODE *, int32_t);
        const char *map;
        int32_t tagGMAPENVPENDING::*flag;
    };
    const Case cases[] = {
        {"prepare", VMMID_PrepareUpdateCityDB, "map_PrepareUpdateCityDB", &tagGMAPENVPENDING::bCityPrepared},
        {"delete", VMMID_DeleteCityDB, "map_DeleteCityDB", &tagGMAPENVPENDING::bCityDeleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t redraw : {0, 1}) {
            fake::reset();
            setParam(G_SYS_BACKGROUND, 0);
            // The map module says through its third argument whether drawn content has become
            // stale. With 0 the graphics interface is not told. With 1 it gets exactly one notice,
            // and no pending mark remains.
            fake::setHook(c.map, [redraw](const fake::Call &call) {
                *pointerArg<int32_t>(call, 2) = redraw;
                return 0;
            });
            EXPECT_EQ(c.step(&city, 0), 0);
            const std::vector<fake::Call> drops = callsOf("GGI_NotifyEnvChange");
            ASSERT_EQ(drops.size(), redraw == 1 ? 1u : 0u);
            if (redraw == 1) {
                EXPECT_EQ(drops[0].args.at(0), "6");
            }
            EXPECT_EQ(g_pstMapEnvPending->*c.flag, 0);
        }
        // In the background the drop waits for the host's return, which sends it.
        fake::reset();
        // Set after the reset so that the background state is the one the step sees. The map
        // module asks for a drop, but the graphics interface must not be touched now, so only the
        // mark is set.
        setParam(G_SYS_BACKGROUND, 1);
        fake::setHook(c.map, [](const fake::Call &call) {
            *pointerArg<int32_t>(call, 2) = 1;
            return 0;
        });
        EXPECT_EQ(c.step(&city, 0), 0);
        EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), 0);
        EXPECT_EQ(g_pstMapEnvPending->*c.flag, 1);
        // Changing the parameter is itself the trigger. Returning to the foreground sends the
        // waiting notice and clears the mark, without any further call by the host.
        setParam(G_SYS_BACKGROUND, 0);
        EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), 1);
        EXPECT_EQ(g_pstMapEnvPending->*c.flag, 0);

        // A drop that fails fails the step.
        fake::reset();
        fake::setHook(c.map, [](const fake::Call &call) {
            *pointerArg<int32_t>(call, 2) = 1;
            return 0;
        });
        // The map module succeeds here, so the -1 comes from the failed notice to the graphics
        // interface alone.
        fake::setResult("GGI_NotifyEnvChange", 1);
        EXPECT_EQ(c.step(&city, 0), -1);
    }
}

// ---- Coordinates ---------------------------------------------------------------------------------

TEST_F(MiddleTest, PointsAboveTheHorizonOfThe3DViewAreRefused)
{
    void *main = addView(GMAPVIEW_TYPE_MAIN);
    g_pstViewData->lViewHeight = 400;
    float screenY = 0.0f;
    std::string viewUsed;
    // One hook answers both directions. With 1 as the second argument it writes the screen point
    // into the two floats, otherwise the map point into the two integers. screenY is captured by
    // reference, so each case can change it without a new hook.
    fake::setHook("pub_ConvertCoord", [&](const fake::Call &call) {
        viewUsed = call.args.at(0);
        if (num(call, 1) == 1) {
            *pointerArg<float>(call, 4) = 33.0f;
            *pointerArg<float>(call, 5) = screenY;
        } else {
            *pointerArg<int32_t>(call, 2) = 11966000;
            *pointerArg<int32_t>(call, 3) = 57705000;
        }
        return 0;
    });
    struct Case {
        int32_t mode;
        float y;
        int32_t result;
        tagFGCOORD screen;
    };
    // With a view 400 high, the 3D mode refuses 99.9 and accepts 100.0, so the limit itself is
    // still inside. The head-up and north-up modes have no such limit and accept even 0. A refused
    // point is handed out as -1, -1.
    const Case cases[] = {
        {GMAP_VIEWMODE_3D, 99.9f, -1, {-1.0f, -1.0f}},
        {GMAP_VIEWMODE_3D, 100.0f, 0, {33.0f, 100.0f}},
        {GMAP_VIEWMODE_HEADUP, 10.0f, 0, {33.0f, 10.0f}},
        {GMAP_VIEWMODE_NORTHUP, 0.0f, 0, {33.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        g_pstViewData->eViewMode = c.mode;
        screenY = c.y;
        // Starts at 5, 5 so that the -1, -1 of a refused point must have been written by the
        // conversion.
        tagFGCOORD screen{5.0f, 5.0f};
        tagGCOORD geo{11966000, 57705000};
        EXPECT_EQ(VMMID_CoordConvert(nullptr, 1, &screen, &geo), c.result);
        EXPECT_EQ(screen.x, c.screen.x);
        EXPECT_EQ(screen.y, c.screen.y);
        EXPECT_EQ(viewUsed, fake::argValue(main));
    }
    // Screen to map is never refused.
    g_pstViewData->eViewMode = GMAP_VIEWMODE_3D;
    tagFGCOORD screen{1.0f, 1.0f};
    tagGCOORD geo{0, 0};
    int other = 0;
    // An explicit handle goes to the scene as it is, while null in the calls above selected the
    // main view. This point would lie above the limit as a screen result, but it is an input here
    // and is converted.
    EXPECT_EQ(VMMID_CoordConvert(&other, 0, &screen, &geo), 0);
    EXPECT_EQ(geo.x, 11966000);
    EXPECT_EQ(geo.y, 57705000);
    EXPECT_EQ(viewUsed, fake::argValue(&other));

    fake::setResult("pub_ConvertCoord", 1);
    fake::setHook("pub_ConvertCoord", [](const fake::Call &) { return 1; });
    EXPECT_EQ(VMMID_CoordConvert(nullptr, 1, &screen, &geo), -1);
    EXPECT_EQ(VMMID_CoordConvert(nullptr, 1, nullptr, &geo), 1);
    EXPECT_EQ(VMMID_CoordConvert(nullptr, 1, &screen, nullptr), 1);
    // Without a main view, a null handle has nothing to stand for. The call fails with -1, which
    // is not the 1 given for missing points.
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = nullptr;
    EXPECT_EQ(VMMID_CoordConvert(nullptr, 1, &screen, &geo), -1);
}

// The map scene's position code and distance are the engine's own maths.
void useRealGeoMaths()
{
    // Connects the scene's fakes to the engine's maths. The code buffer is declared with one unit
    // more than GEO_SPCODE_LENGTH for the terminator. Reading a code back takes its outputs first
    // and the code last, so the arguments change places there. A fake::reset() removes these
    // hooks.
    fake::setHook("pub_Coords2SP", [](const fake::Call &call) {
        return Global_WorldToSPCode(static_cast<int32_t>(num(call, 0)), static_cast<int32_t>(num(call, 1)),
                                    pointerArg<GCHAR>(call, 2), GEO_SPCODE_LENGTH + 1);
    });
    fake::setHook("pub_SP2Coords", [](const fake::Call &call) {
        return Global_SPCodeToWorld(pointerArg<int32_t>(call, 1), pointerArg<int32_t>(call, 2),
                                    pointerArg<const GCHAR>(call, 0));
    });
    fake::setHook("pub_CalcP2PDistance", [](const fake::Call &call) {
        return Math_CalcDistance(static_cast<int32_t>(num(call, 0)), static_cast<int32_t>(num(call, 1)),
                                 static_cast<int32_t>(num(call, 2)), static_cast<int32_t>(num(call, 3)));
    });
}

TEST_F(MiddleTest, PositionCodesRoundTripAndPointsOutsideTheRangeAreRefused)
{
    useRealGeoMaths();
    struct Case {
        tagGCOORD point;
        int32_t back;  // result of reading the code again
    };
    const Case cases[] = {
        {{116400000, 39900000}, 0},
        {{0, 0}, 0},
        {{180000000, 89000000}, 0},
        {{11966000, 89000001}, 13},  // encodable, but outside the latitudes a code may name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        char code[16];
        // The buffer is filled with a letter, so a length of 14 proves that a terminator was
        // written. The 14 are twelve digits and two dashes, which leaves one byte of the 16
        // untouched.
        std::memset(code, 'z', sizeof(code));
        ASSERT_EQ(VMMID_GeoCoordToSP(&c.point, code), 0);
        EXPECT_EQ(std::strlen(code), 14u);
        tagGCOORD back{-1, -1};
        EXPECT_EQ(VMMID_SPToGeoCoord(code, &back), c.back);
        if (c.back == 0) {
            // The code's grid is coarser than a millionth of a degree.
            EXPECT_NEAR(back.x, c.point.x, 1000);
            EXPECT_NEAR(back.y, c.point.y, 1000);
        } else {
            // A code that is refused leaves the caller's point as it was.
            EXPECT_EQ(back.x, -1);
        }
    }
    const tagGCOORD outside{-1, 39900000};
    char code[16] = {};
    EXPECT_EQ(VMMID_GeoCoordToSP(&outside, code), -1);  // no code for a negative longitude
    tagGCOORD point{};
    EXPECT_EQ(VMMID_SPToGeoCoord("12-34", &point), 1);
    EXPECT_EQ(VMMID_SPToGeoCoord("0000-0000-00000", &point), 1);  // one unit too long
    EXPECT_EQ(VMMID_SPToGeoCoord(nullptr, &point), 1);
    EXPECT_EQ(VMMID_GeoCoordToSP(nullptr, code), 1);
    EXPECT_EQ(VMMID_GeoCoordToSP(&outside, nullptr), 1);

    // Makes the decoder succeed with a longitude one unit below -180 degrees. The middle layer
    // checks the range itself and answers 13, even though the scene reported no error.
    fake::setHook("pub_SP2Coords", [](const fake::Call &call) {
        *pointerArg<int32_t>(call, 1) = -180000001;
        *pointerArg<int32_t>(call, 2) = 1;
        return 0;
    });
    EXPECT_EQ(VMMID_SPToGeoCoord("0000-0000-0000", &point), 13);
}

TEST_F(MiddleTest, DistanceAndDirectionComeFromTheMapScene)
{
    useRealGeoMaths();
    const tagGCOORD a{11000000, 57000000};
    const tagGCOORD b{11000000, 58000000};
    int32_t metres = 0;
    EXPECT_EQ(VMMID_CalcDistance(&a, &b, &metres), 0);
    EXPECT_EQ(metres, 111194);  // one degree of latitude
    EXPECT_EQ(VMMID_CalcDistance(&a, nullptr, &metres), 1);
    EXPECT_EQ(VMMID_CalcDistance(&a, &b, nullptr), 1);

    fake::setResult("pub_CalcLineDir", 270);
    // The starting point may be the first two values of a longer record. The third value, 99, must
    // not show up among the arguments handed to the scene.
    const int32_t from[3] = {1, 2, 99};
    float angle = 0.0f;
    EXPECT_EQ(VMMID_CalcAngle(from, &b, &angle), 0);
    EXPECT_EQ(angle, 270.0f);
    EXPECT_THAT(callsOf("pub_CalcLineDir")[0].args, ElementsAre("1", "2", "11000000", "58000000"));
    EXPECT_EQ(VMMID_CalcAngle(nullptr, &b, &angle), 1);
}

TEST_F(MiddleTest, TheNationalOffsetGetsAFixedTimeAndPrecision)
{
    tagGO2FIX fix{};
    int32_t answer = 1;
    fake::setHook("O2", [&](const fake::Call &call) {
        fix = *pointerArg<const tagGO2FIX>(call, 0);
        int32_t *moved = pointerArg<int32_t>(call, 1);
        // The two axes are moved by different amounts, so a result with the coordinates exchanged
        // or copied from the input would not match.
        moved[0] = fix.x + 5;
        moved[1] = fix.y + 7;
        return answer;
    });
    const tagGCOORD wgs{417800000, 144000000};
    tagGCOORD vm{};
    EXPECT_EQ(VMMID_WGSToVMCoord(&wgs, &vm), 0);
    EXPECT_EQ(vm.x, 417800005);
    EXPECT_EQ(vm.y, 144000007);
    EXPECT_EQ(fix.stTime.date.year, 2012);
    EXPECT_EQ(fix.stTime.date.month, 5);
    EXPECT_EQ(fix.stTime.date.day, 9);
    EXPECT_EQ(fix.stTime.time.hour, 8);
    EXPECT_EQ(fix.stTime.time.minute, 40);
    EXPECT_EQ(fix.stTime.time.second, 50);
    EXPECT_EQ(fix.lValue, 10);
    EXPECT_EQ(fix.x, wgs.x);
    EXPECT_EQ(fix.y, wgs.y);

    // The hook holds this variable by reference, so changing it is enough to make the next
    // conversion fail. That gives -1, and the cleared output stays at 0.
    answer = 0;
    vm = {};
    EXPECT_EQ(VMMID_WGSToVMCoord(&wgs, &vm), -1);
    EXPECT_EQ(vm.x, 0);
    fake::reset();
    // A negative value on either axis is refused with 1. After the reset the record must stay
    // empty of conversions, so the check comes before the call.
    for (const tagGCOORD bad : {tagGCOORD{-1, 5}, tagGCOORD{5, -1}}) {
        EXPECT_EQ(VMMID_WGSToVMCoord(&bad, &vm), 1);
    }
    EXPECT_EQ(VMMID_WGSToVMCoord(nullptr, &vm), 1);
    EXPECT_EQ(fake::callCount("O2"), 0);
}

TEST_F(MiddleTest, ClippedLinesAreHandedOutWhateverTheirLength)
{
    void *main = addView(GMAPVIEW_TYPE_MAIN);
    // The scene's work buffer: two pieces of 12 and 18 points (240 bytes).
    std::vector<tagFGCOORD> work(30);
    for (size_t i = 0; i < work.size(); ++i) {
        work[i] = {static_cast<float>(i), static_cast<float>(2 * i)};
    }
    std::vector<int32_t> pieces = {12, 18};
    std::string handed;
    // The scene returns the number of pieces, writes the length of each into the counts and points
    // the caller at its own buffer. Both vectors are captured by reference, so a later clip only
    // has to change the lengths.
    fake::setHook("pub_LinetoLine", [&](const fake::Call &call) {
        handed = call.args.at(0) + " " + call.args.at(2);
        *pointerArg<void *>(call, 3) = work.data();
        int32_t *counts = pointerArg<int32_t>(call, 4);
        std::copy(pieces.begin(), pieces.end(), counts);
        return static_cast<int32_t>(pieces.size());
    });
    const tagGCOORD line[40] = {};
    const tagFGCOORD *out = nullptr;
    int32_t count = 0;
    ASSERT_EQ(VMMID_LineClipConvert(line, 40, &out, &count), 0);
    // The lengths of the pieces are added up: 12 and 18 points come out as one run of 30, without
    // the border between them.
    ASSERT_EQ(count, 30);
    EXPECT_EQ(handed, fake::argValue(main) + " 40");
    // The points must be a copy. The scene's buffer is its work area, and a result that pointed
    // into it would change with the scene's next use of it.
    EXPECT_NE(static_cast<const void *>(out), static_cast<const void *>(work.data()));
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(out[i].x, static_cast<float>(i));
        EXPECT_EQ(out[i].y, static_cast<float>(2 * i));
    }

    // A shorter clip after a longer one, and a clip that leaves nothing.
    pieces = {3};
    ASSERT_EQ(VMMID_LineClipConvert(line, 4, &out, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[2].y, 4.0f);
    pieces = {};
    // A line that lies wholly outside is a success with no points. The pointer is null then, so a
    // caller has to look at the count before it reads.
    ASSERT_EQ(VMMID_LineClipConvert(line, 4, &out, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, nullptr);

    // One point makes no line, so fewer than two are refused before the scene is asked.
    EXPECT_EQ(VMMID_LineClipConvert(line, 1, &out, &count), 1);
    EXPECT_EQ(VMMID_LineClipConvert(nullptr, 4, &out, &count), 1);
    EXPECT_EQ(VMMID_LineClipConvert(line, 4, nullptr, &count), 1);
    fake::setHook("pub_LinetoLine", [](const fake::Call &) { return -1; });
    EXPECT_EQ(VMMID_LineClipConvert(line, 4, &out, &count), -1);
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = nullptr;
    EXPECT_EQ(VMMID_LineClipConvert(line, 4, &out, &count), -1);
}

// ---- Map views -------------------------------------------------------------------------------------

TEST_F(MiddleTest, ViewTypesSelectTheirViewObjects)
{
    // Every slot is filled, so a refusal in the cases below can only come from the type and not
    // from a missing view.
    for (int32_t slot = 0; slot < GMAPVIEW_SLOT_COUNT; ++slot) {
        addView(slot);
    }
    struct Case {
        int32_t type;
        int32_t result;
        int32_t slot;
    };
    // Types 0 and 2 share the view in slot 0, and the other valid types use the slot of their own
    // number. 11, 12, 15 and -1 name no view and answer 1.
    const Case cases[] = {{0, 0, 0},  {2, 0, 0},  {1, 0, 1},   {4, 0, 4},   {9, 0, 9},  {13, 0, 13},
                          {14, 0, 14}, {11, 1, -1}, {12, 1, -1}, {15, 1, -1}, {-1, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        void *view = &views_;
        EXPECT_EQ(VMMID_GetMapViewHandle(c.type, &view), c.result);
        if (c.slot >= 0) {
            EXPECT_EQ(view, &views_[c.slot]);
        }
    }
    // A view that does not exist yet.
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_POI] = nullptr;
    void *view = &views_;
    // A valid type whose slot is empty fails with -1 and sets the output to null, so a caller
    // cannot go on with the handle it held before.
    EXPECT_EQ(VMMID_GetMapViewHandle(GMAPVIEW_TYPE_POI, &view), -1);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(VMMID_GetMapViewHandle(0, nullptr), 1);
}

TEST_F(MiddleTest, TheViewSnapshotCarriesTheRulerOfItsLevel)
{
    void *route = addView(GMAPVIEW_TYPE_ROUTE);
    tagGBITMAP frame{};
    frame.nWidth = 800;
    g_pstViewData->pstFrameBuffer = &frame;
    g_pstViewData->eCurViewType = GMAPVIEW_TYPE_ROUTE;
    g_pstViewData->lScaleLevel = 12;
    g_pstViewData->fViewState = 0.75f;
    g_pstViewData->stCarCoord = {11966000, 57705000};
    // Level 12 draws its scale of 50 as a ruler of 56 pixels. The snapshot adjusts that to the
    // scale in use as 56 x 50 / scale.
    g_pstPub->afScaleValues[12] = 50.0f;
    g_pstPub->afScalePixels[12] = 56.0f;
    // The direction of the conversion is returned as the x value. An x of 1 in the snapshot
    // therefore proves that the car was converted from the map to the screen.
    fake::setHook("pub_ConvertCoord", [](const fake::Call &call) {
        *pointerArg<float>(call, 4) = static_cast<float>(num(call, 1));
        *pointerArg<float>(call, 5) = 240.0f;
        return 0;
    });
    struct Case {
        float scale;
        int32_t ruler;
    };
    // At the level's own scale the ruler keeps 56 pixels. Twice the scale halves it to 28, and 30
    // gives 93.3, cut to 93. A scale of 0 gives 0, so the division has to be avoided.
    for (const Case c : {Case{50.0f, 56}, Case{100.0f, 28}, Case{30.0f, 93}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.scale);
        g_pstViewData->fScaleValue = c.scale;
        tagGMAPVIEW view;
        std::memset(&view, 0x5A, sizeof(view));
        ASSERT_EQ(VMMID_GetMapView(&view), 0);
        EXPECT_EQ(view.eViewType, GMAPVIEW_TYPE_ROUTE);
        EXPECT_EQ(view.lScaleLevel, 12);
        EXPECT_EQ(view.stCarScreen.x, 1.0f);  // converted geographic to screen
        EXPECT_EQ(view.stCarScreen.y, 240.0f);
        EXPECT_EQ(view.fViewState, 0.75f);
        EXPECT_EQ(view.stFrameBuffer.nWidth, 800);
        EXPECT_EQ(view.lRulerLength, c.ruler);
    }
    EXPECT_EQ(callsOf("pub_ConvertCoord")[0].args.at(0), fake::argValue(route));

    tagGMAPVIEW view{};
    // The three failures have their own results: 1 for a current type that names no view, -1 for a
    // type whose view does not exist, and 3 when there is no frame buffer or no output.
    g_pstViewData->eCurViewType = 12;
    EXPECT_EQ(VMMID_GetMapView(&view), 1);
    g_pstViewData->eCurViewType = GMAPVIEW_TYPE_BUS;
    EXPECT_EQ(VMMID_GetMapView(&view), -1);
    g_pstViewData->pstFrameBuffer = nullptr;
    EXPECT_EQ(VMMID_GetMapView(&view), 3);
    EXPECT_EQ(VMMID_GetMapView(nullptr), 3);
}

// A view's state: its map object's (through the map scene) and the map view's
// own (the slot that holds the view, the view mode).
TEST_F(MiddleTest, AViewsStateComesFromItsMapObjectAndTheMapView)
{
    void *main = addView(GMAPVIEW_TYPE_MAIN);
    void *poi = addView(GMAPVIEW_TYPE_POI);
    tagGMAPOBJINFO object{};
    object.fScaleValue = 200.0f;
    object.fPitchAngle = 60.0f;
    object.fMapAngle = 15.0f;
    object.fMinPitchAngle = 20.0f;
    object.nCameraType = 1;
    object.nCenterX = 11966000;
    object.nCenterY = 57705000;
    g_pstViewData->eViewMode = GMAP_VIEWMODE_HEADUP;
    std::string asked;
    // The hook notes which view was asked about and hands out the test's record as it is at that
    // moment. Changes to the record, such as the pitch further down, reach the next call.
    fake::setHook("pub_GetMapObjInfo", [&](const fake::Call &call) {
        asked = call.args.at(0);
        *pointerArg<tagGMAPOBJINFO>(call, 1) = object;
        return 0;
    });
    fake::setResult("MAPDATA_GetScaleLevel", 10);
    fake::setResult("map_IsRealCityExist", 1);
    for (int32_t twoD : {0, 1}) {
        SCOPED_TRACE(twoD);
        setParam(G_MAP_MODE2, twoD);
        tagGMAPVIEWINFO info{};
        ASSERT_EQ(VMMID_GetMapObjectInfo(nullptr, &info), 0);
        EXPECT_EQ(asked, fake::argValue(main));
        EXPECT_EQ(info.eViewType, GMAPVIEW_TYPE_MAIN);
        EXPECT_EQ(info.lScaleLevel, 10);
        EXPECT_EQ(info.fScaleValue, 200.0f);
        EXPECT_EQ(info.fPitchAngle, 60.0f);
        EXPECT_EQ(info.fMapAngle, 15.0f);
        EXPECT_EQ(info.fMinPitchAngle, 20.0f);
        // Under the two-mode scheme a pitched view is in the 3D mode.
        EXPECT_EQ(info.eMapMode, twoD == 1 ? GMAP_VIEWMODE_3D : GMAP_VIEWMODE_HEADUP);
        EXPECT_EQ(info.eCameraType, 1);
        EXPECT_EQ(info.stCenter.x, 11966000);
        EXPECT_EQ(info.stCenter.y, 57705000);
        EXPECT_EQ(info.bRealCity, 1);
    }
    // The POI view: its type from its slot; flat, it keeps the view mode.
    object.fPitchAngle = 90.0f;
    tagGMAPVIEWINFO poiInfo{};
    // The loop left G_MAP_MODE2 at 1, so the two-mode scheme still applies here. It is the pitch
    // of 90 alone that keeps the view in its head-up mode.
    ASSERT_EQ(VMMID_GetMapObjectInfo(poi, &poiInfo), 0);
    EXPECT_EQ(asked, fake::argValue(poi));
    EXPECT_EQ(poiInfo.eViewType, GMAPVIEW_TYPE_POI);
    EXPECT_EQ(poiInfo.eMapMode, GMAP_VIEWMODE_HEADUP);
    EXPECT_THAT(callsOf("MAPDATA_GetScaleLevel")[0].args, ElementsAre("200"));
    tagGMAPVIEWINFO info{};
    EXPECT_EQ(VMMID_GetMapObjectInfo(main, nullptr), -1);
    fake::setHook("pub_GetMapObjInfo", [](const fake::Call &) { return 1; });
    EXPECT_EQ(VMMID_GetMapObjectInfo(main, &info), -1);
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = nullptr;
    EXPECT_EQ(VMMID_GetMapObjectInfo(nullptr, &info), -1);
}

// Seven journey rows for the journey manager's fake to hand out.
struct Journey {
    // All rows start at zero, so a test fills in only the points it needs. A row left at zero
    // counts as no journey point.
    tagGPOI rows[7] = {};
    // The hooks keep the address of this object and hand out its rows without copying them. It
    // must live as long as the calls that use it, and a change to a row is seen by the next call.
    void handOut()
    {
        fake::setHook("JNY_GetJourneyPoint", [this](const fake::Call &call) {
            *pointerArg<const tagGPOI *>(call, 0) = rows;
            return 0;
        });
        fake::setHook("JNY_GetCurrentJourneyPoint", [this](const fake::Call &call) {
            *pointerArg<const tagGPOI *>(call, 0) = rows;
            return 0;
        });
    }
};

TEST_F(MiddleTest, TheJourneyOverviewFramesEveryPointWithASixthMore)
{
    Journey journey;
    journey.rows[0].stCoord = {10000000, 20000000};  // start
    journey.rows[6].stCoord = {16000000, 23000000};  // destination
    journey.rows[3].stCoord = {-5, 21000000};         // an empty way point does not count
    journey.handOut();
    fake::setCarInfo(tagGMAPCARINFO{}, 1);  // the car is not known
    const tagGRECT screen{0, 0, 800, 480};
    ASSERT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, &screen), 0);
    // The points span 6,000,000 in x and 3,000,000 in y. A sixth of each span, 1,000,000 and
    // 500,000, is added on every side, so x runs from 9,000,000 to 17,000,000 and y from
    // 19,500,000 to 23,500,000. The row with x at -5 would have stretched the box.
    const tagGRECT box = g_pstViewData->stJourneyBox;
    EXPECT_EQ(box.left, 9000000);
    EXPECT_EQ(box.right, 17000000);
    EXPECT_EQ(box.top, 19500000);
    EXPECT_EQ(box.bottom, 23500000);
    EXPECT_EQ(g_pstViewData->stJourneyScreen.right, 800);

    // A known car widens the box.
    tagGMAPCARINFO car{};
    car.stCoord = {4000000, 20000000};
    fake::setCarInfo(car);
    ASSERT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, &screen), 0);
    // With the car at 4,000,000 the span to the destination is 12,000,000. A sixth of it is
    // 2,000,000, so the margin grows along with the box.
    EXPECT_EQ(g_pstViewData->stJourneyBox.left, 4000000 - 2000000);

    // Without a journey point there is nothing to frame, car or not.
    std::memset(journey.rows, 0, sizeof(journey.rows));
    EXPECT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, &screen), 3);

    // The first rectangle has no width and the second has its bottom above its top. Both are
    // refused, since nothing can be framed in them.
    for (const tagGRECT bad : {tagGRECT{10, 0, 10, 480}, tagGRECT{0, 480, 800, 100}}) {
        EXPECT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, &bad), 1);
    }
    EXPECT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, nullptr), 1);
    fake::reset();
    // The screen rectangle matters for the journey view only. For the POI type the call succeeds
    // with a null one and tells no module anything.
    EXPECT_EQ(VMMID_ShowMapView(GMAPVIEW_TYPE_POI, nullptr), 0);
    EXPECT_THAT(fake::calls(), IsEmpty());
}

TEST_F(MiddleTest, POIAndCodeViewsShowTheirPointFlatAndNorthUpAtLevel12)
{
    void *poiView = addView(GMAPVIEW_TYPE_POI);
    // The scale of level 12 is looked up and not fixed in the code. Setting it to 50 lets the test
    // find it again as the argument of the scaling call.
    fake::setLevelScale(12, 50.0f);
    tagGMOVEMAP move{};
    fake::setHook("MAPCTRL_MoveMap", [&move](const fake::Call &call) {
        move = *pointerArg<const tagGMOVEMAP>(call, 1);
        // An unusual result, so the 4 returned by VMMID_MapViewPOI() can only be the one of the
        // move.
        return 4;
    });
    tagGPOI poi{};
    poi.stCoord = {11966000, 57705000};
    copyText(poi.szName, u"Central Station");
    EXPECT_EQ(VMMID_MapViewPOI(&poi, 1), 4);
    EXPECT_THAT(fake::callNames([](const std::string &n) { return n.rfind("pub_", 0) == 0; }),
                ElementsAre("pub_SclaleMap", "pub_PitchMap", "pub_RotateMap"));
    // These calls are recorded with "ptr" in place of the handle, so they do not tell which view
    // was set. The address checked on the MAPCTRL_MoveMap call does.
    EXPECT_THAT(callsOf("pub_SclaleMap")[0].args, ElementsAre("ptr", "50"));
    EXPECT_THAT(callsOf("pub_PitchMap")[0].args, ElementsAre("ptr", "90"));
    EXPECT_THAT(callsOf("pub_RotateMap")[0].args, ElementsAre("ptr", "0"));
    EXPECT_EQ(callsOf("MAPCTRL_SetMapViewMode")[0].args.at(2), "0");
    EXPECT_EQ(callsOf("MAPCTRL_MoveMap")[0].args.at(0), fake::argValue(poiView));
    EXPECT_EQ(move.eOP, GMOVEMAP_TO_COORD);
    EXPECT_EQ(move.deltaCoord.x, 11966000);
    EXPECT_EQ(g_pstViewData->stHighlightCoord.y, 57705000);
    EXPECT_EQ(text16(g_pstViewData->szHighlightName), u"Central Station");
    EXPECT_EQ(fake::callCount("MAPDATA_CreatePOIMapObj"), 1);

    // Without highlighting nothing is marked; a negative point or a missing
    // view shows nothing.
    std::memset(g_pstViewData->szHighlightName, 0, sizeof(g_pstViewData->szHighlightName));
    EXPECT_EQ(VMMID_MapViewPOI(&poi, 0), 4);
    EXPECT_EQ(g_pstViewData->szHighlightName[0], 0);
    poi.stCoord.x = -1;
    fake::reset();
    EXPECT_EQ(VMMID_MapViewPOI(&poi, 1), -1);
    EXPECT_THAT(fake::calls(), IsEmpty());
    poi.stCoord.x = 1;
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_POI] = nullptr;
    EXPECT_EQ(VMMID_MapViewPOI(&poi, 1), -1);

    // The code view: the code's point; with reset 0 the view keeps its scale.
    fake::reset();
    useRealGeoMaths();
    char code[16] = {};
    const tagGCOORD point{116400000, 39900000};
    // The code is made by the same maths that will read it. The hooks for that maths had to be set
    // again after the reset.
    ASSERT_EQ(VMMID_GeoCoordToSP(&point, code), 0);
    void *spView = addView(GMAPVIEW_TYPE_SP);
    fake::setHook("MAPCTRL_MoveMap", [&move](const fake::Call &call) {
        move = *pointerArg<const tagGMOVEMAP>(call, 1);
        return 0;
    });
    EXPECT_EQ(VMMID_MapViewSP(code, 0), 0);
    EXPECT_EQ(fake::callCount("pub_SclaleMap"), 0);
    EXPECT_EQ(callsOf("MAPCTRL_MoveMap")[0].args.at(0), fake::argValue(spView));
    // A code names a cell of its grid and not an exact point, hence the tolerance.
    EXPECT_NEAR(move.deltaCoord.x, 116400000, 1000);
    EXPECT_EQ(VMMID_MapViewSP(code, 1), 0);
    EXPECT_EQ(fake::callCount("pub_SclaleMap"), 1);
    // A text that is not a code answers 3, which is a different failure from the 1 for a missing
    // text.
    EXPECT_EQ(VMMID_MapViewSP("not a code", 1), 3);
    EXPECT_EQ(VMMID_MapViewSP(nullptr, 1), 1);
}

// The junction view. The middle layer remembers the last junction across
// calls, so each test uses roads of its own.
class CrossTest : public MiddleTest {
protected:
    void SetUp() override
    {
        MiddleTest::SetUp();
        rescript();
    }
    // The guide roads, the junction view object (made by the map module on
    // demand) and the animation the map module works out.
    void rescript()
    {
        // Puts the script back to its starting state. The view object appears only when the map
        // module is asked to create it, as the hook calls addView() at that moment. Later checks
        // look for the scale of 25 and the angle of 30, and a last step of 2 makes step 3 the
        // first one past the end.
        fake::setResult("GUD_FindRoadID", 1);
        fake::setHook("MAPDATA_CreateViewCrossObj", [this](const fake::Call &) {
            addView(GMAPVIEW_TYPE_CROSS);
            return 0;
        });
        g_pstViewData->stCrossAnim.fScale = 25.0f;
        g_pstViewData->stCrossAnim.stCenter = {11966000, 57705000};
        g_pstViewData->stCrossAnim.fAngle = 30.0f;
        g_pstViewData->stCrossAnim.lLastStep = 2;
    }
    // Hides nothing from the tests: fake::reset() also drops the hooks and the animation values,
    // so the script has to follow it every time.
    void reset()
    {
        fake::reset();
        rescript();
    }
};

TEST_F(CrossTest, WithoutAnimationTheJunctionIsShownAtOnce)
{
    // With animation off the result is 0 and no animation data is worked out. The view leaves the
    // 3D mode all the same, and an unknown road is refused with 1.
    setParam(G_MAP_ANIMATION, 0);
    g_pstViewData->eViewMode = GMAP_VIEWMODE_3D;
    EXPECT_EQ(VMMID_ViewCross(61, 0, 0, 0), 0);
    EXPECT_EQ(g_pstViewData->eViewMode, GMAP_VIEWMODE_HEADUP);
    EXPECT_THAT(callsOf("MAPDATA_CreateViewCrossObj")[0].args, ElementsAre("61"));
    EXPECT_EQ(fake::callCount("MAPCTRL_CalViewCrossData"), 0);

    fake::setResult("GUD_FindRoadID", 0);
    EXPECT_EQ(VMMID_ViewCross(62, 0, 0, 0), 1);
}

TEST_F(CrossTest, AnAnimationRunsItsStepsUntilItEnds)
{
    setParam(G_MAP_ANIMATION, 1);
    g_pstViewData->eViewMode = GMAP_VIEWMODE_3D;
    // Step 0 builds the view, turns it north up unless it rotates, then goes on.
    EXPECT_EQ(VMMID_ViewCross(71, 0, 0, 0), 7);
    EXPECT_EQ(g_pstViewData->eViewMode, GMAP_VIEWMODE_HEADUP);
    EXPECT_EQ(callsOf("MAPCTRL_CalViewCrossData")[0].args.at(2), "71");
    // The order counts here: the view is turned, then scaled, then tilted. The POI view does the
    // same three things in another order.
    EXPECT_THAT(fake::callNames([](const std::string &n) { return n.rfind("pub_", 0) == 0; }),
                ElementsAre("pub_RotateMap", "pub_SclaleMap", "pub_PitchMap"));
    EXPECT_EQ(callsOf("pub_SclaleMap")[0].args.at(1), "25");
    EXPECT_EQ(callsOf("pub_PitchMap")[0].args.at(1), "90");

    // Later steps with rotation take the animation's angle.
    reset();
    // The reset emptied the view slots. The object is put back directly, because a later step must
    // find the view already there and must not have it created again.
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS] = &views_[GMAPVIEW_TYPE_CROSS];
    EXPECT_EQ(VMMID_ViewCross(71, 1, 0, 1), 7);
    EXPECT_THAT(callsOf("MAPCTRL_CalViewCrossData")[0].args, ElementsAre("1", "71", "71", "0", "1"));
    EXPECT_EQ(callsOf("pub_RotateMap")[0].args.at(1), "30");
    EXPECT_EQ(fake::callCount("MAPDATA_CreateViewCrossObj"), 0);

    // Past the last step: the guidance closes its junction view.
    reset();
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS] = &views_[GMAPVIEW_TYPE_CROSS];
    // The animation's last step is 2, so step 3 is over the end. The result 16 tells the caller
    // so, the guidance is marked as closing its view, and the view is no longer tilted or scaled.
    EXPECT_EQ(VMMID_ViewCross(71, 3, 0, 0), 16);
    EXPECT_EQ(g_pstGudState->bZoomViewClosing, 1);
    EXPECT_EQ(fake::callCount("pub_PitchMap"), 0);

    // The same junction again: nothing to do unless the view moves or zooms,
    // the caller keeps it or the screen turned.
    reset();
    // 8 means that nothing had to be done, and 7 that the animation goes on. Each of the calls
    // below changes one condition and must turn the 8 into a 7.
    EXPECT_EQ(VMMID_ViewCross(71, 0, 0, 0), 8);
    EXPECT_EQ(fake::callCount("MAPGUD_ViewCrossMove"), 1);
    EXPECT_EQ(fake::callCount("MAPGUD_ViewCrossZoom"), 1);
    fake::setResult("MAPGUD_ViewCrossZoom", 1);
    EXPECT_EQ(VMMID_ViewCross(71, 0, 0, 0), 7);
    // The zoom is switched off again before the next condition is tried, so the following 7 comes
    // from the third argument alone.
    fake::setResult("MAPGUD_ViewCrossZoom", 0);
    EXPECT_EQ(VMMID_ViewCross(71, 0, 1, 0), 7);
    setParam(G_SYS_ORIENTATION, 1);
    EXPECT_EQ(VMMID_ViewCross(71, 0, 0, 0), 7);
}

TEST_F(CrossTest, WithoutAJunctionViewObjectTheAnimationFails)
{
    setParam(G_MAP_ANIMATION, 1);
    // The hook reports success without making an object. The middle layer must look at the slot
    // itself and not rely on the answer, otherwise it would go on with a null view.
    fake::setHook("MAPDATA_CreateViewCrossObj", [](const fake::Call &) { return 0; });
    EXPECT_EQ(VMMID_ViewCross(81, 0, 0, 0), -1);
}

TEST_F(MiddleTest, SmallViewQueriesAndSettings)
{
    // The junction zoom view: kind by its type.
    tagGZOOMVIEWINFO zoom{};
    // The view data starts with the zoom view closed, which answers 3 and is not treated as a bad
    // argument.
    EXPECT_EQ(VMMID_GetCurrentZoomViewInfo(&zoom), 3);
    g_pstViewData->stZoomView.bOpen = 1;
    g_pstViewData->stZoomView.alValue[0] = 5;
    g_pstViewData->stZoomView.alValue[1] = 6;
    // The type is translated and not passed through: 1 gives kind 2, while 2 and 7 give kind 1,
    // and 0, 3 and 4 give kind 0.
    const std::pair<int32_t, int32_t> kinds[] = {{0, 0}, {3, 0}, {4, 0}, {1, 2}, {2, 1}, {7, 1}};
    for (const auto &[type, kind] : kinds) {
        g_pstViewData->stZoomView.eType = type;
        ASSERT_EQ(VMMID_GetCurrentZoomViewInfo(&zoom), 0);
        EXPECT_EQ(zoom.eKind, kind) << type;
        EXPECT_EQ(zoom.alValue[1], 6);
    }
    EXPECT_EQ(VMMID_GetCurrentZoomViewInfo(nullptr), 1);

    // Traffic items of the guide route.
    g_pstGudState->lTmcItemCount = 3;
    EXPECT_EQ(VMMID_ViewTmc(2), 0);
    EXPECT_EQ(g_pstViewData->lSelTmcItem, 2);
    // With three items the valid indexes are 0 to 2. A bad index is refused and also removes the
    // current selection, so it is set to 2 again for each of them.
    for (int32_t index : {3, -1}) {
        g_pstViewData->lSelTmcItem = 2;
        EXPECT_EQ(VMMID_ViewTmc(index), 1);
        EXPECT_EQ(g_pstViewData->lSelTmcItem, -1);
    }

    int32_t status = -1;
    g_pstViewData->lPreDrawStatus = 4;
    EXPECT_EQ(VMMID_GetPreDrawMapStatus(&status), 0);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(VMMID_GetPreDrawMapStatus(nullptr), 1);
    fake::setResult("MAPPARAM_GetMapViewMoveStatus", 1);
    EXPECT_EQ(VMMID_GetMoveMapStatus(nullptr, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VMMID_GetMoveMapStatus(nullptr, nullptr), 1);

    int32_t flag = 0;
    EXPECT_EQ(VMMID_GetDynamicFlag(&flag), 1);
    EXPECT_EQ(VMMID_GetDynamicFlag(nullptr), 1);

    EXPECT_EQ(VMMID_SetGetElementCB([](void **, int32_t *) { return 0; }), 0);
    EXPECT_NE(g_pGetElement, nullptr);
    // A null callback answers 1 and still takes effect, because the stored pointer is cleared. The
    // answer does not mean that the old callback stays.
    EXPECT_EQ(VMMID_SetGetElementCB(nullptr), 1);
    EXPECT_EQ(g_pGetElement, nullptr);
    const GDAYNIGHTMODECB mode = [](int32_t, int32_t, int32_t, int32_t) { return 1; };
    EXPECT_EQ(VMMID_SetDayNightModeCallback(mode), 0);
    EXPECT_EQ(g_pModeChage, mode);
    // The callback is kept in a global, so it is removed before the test ends.
    VMMID_SetDayNightModeCallback(nullptr);

    // The palette answers 1 when it filled the list, 0 when it could not.
    int list = 0;
    // The sense of the answer is reversed: the palette's 1 becomes 0 for success. Every other
    // value tried, 0 and 2, becomes 3, so only an exact 1 counts. A missing list gives -1 here and
    // not 1.
    fake::setResult("MAPPALETTE_GetPaletteList", 1);
    EXPECT_EQ(VMMID_GetPaletteList(1, &list), 0);
    fake::setResult("MAPPALETTE_GetPaletteList", 0);
    EXPECT_EQ(VMMID_GetPaletteList(1, &list), 3);
    fake::setResult("MAPPALETTE_GetPaletteList", 2);
    EXPECT_EQ(VMMID_GetPaletteList(1, &list), 3);
    EXPECT_EQ(VMMID_GetPaletteList(1, nullptr), -1);

    // The accuracy circle is drawn with OpenGL only.
    const tagGRGBA fill{1, 2, 3, 4}, border{5, 6, 7, 8};
    // Render mode 0 answers 9 and must leave the stored settings alone, which the count of 0
    // shows. In mode 2 the colours, radius and count are stored for the drawing.
    fake::setResult("MAPPUB_GetRenderMode", 0);
    EXPECT_EQ(VMMID_SetPositioningAccuracy(&fill, &border, 12.5f, 3), 9);
    EXPECT_EQ(g_pstViewData->lAccuracyCount, 0);
    fake::setResult("MAPPUB_GetRenderMode", 2);
    EXPECT_EQ(VMMID_SetPositioningAccuracy(&fill, &border, 12.5f, 3), 0);
    EXPECT_EQ(g_pstViewData->stAccuracyBorder.b, 7);
    EXPECT_EQ(g_pstViewData->fAccuracyRadius, 12.5f);
    EXPECT_EQ(g_pstViewData->lAccuracyCount, 3);
    EXPECT_EQ(VMMID_SetPositioningAccuracy(nullptr, &border, 1.0f, 1), 1);

    // A new line width drops the drawn tiles first.
    fake::reset();
    EXPECT_EQ(VMMID_SetLineWidth("road", 1, 2, 3), 0);
    EXPECT_THAT(fake::callNames(), ElementsAre("GGI_NotifyEnvChange", "THEME_SetLineWidth"));
}

TEST_F(MiddleTest, GoingToTheCarEndsTheUsersMove)
{
    void *main = addView(GMAPVIEW_TYPE_MAIN);
    tagGMAPCARINFO car{};
    car.stCoord = {11966000, 57705000};
    fake::setCarInfo(car);
    std::vector<std::string> moved;
    // Everything of interest in a move is put into one text while the call runs, as the structure
    // is known to exist only then. The first part is the view, which tells the main view of
    // VMMID_GoToCCP() from the handle given to the other function.
    fake::setHook("MAPCTRL_MoveMap", [&moved](const fake::Call &call) {
        const tagGMOVEMAP *move = pointerArg<const tagGMOVEMAP>(call, 1);
        moved.push_back(call.args.at(0) + " " + std::to_string(move->eOP) + " " +
                        std::to_string(move->deltaCoord.x) + "," + std::to_string(move->deltaCoord.y));
        return 0;
    });
    int other = 0;
    EXPECT_EQ(VMMID_GoToCCP(), 0);
    EXPECT_EQ(VMMID_GoToCCPMapView(&other), 0);
    EXPECT_THAT(moved, ElementsAre(fake::argValue(main) + " 4 11966000,57705000",
                                   fake::argValue(&other) + " 4 11966000,57705000"));
    for (const fake::Call &c : callsOf("MAPPARAM_SetVMMapParam")) {
        EXPECT_THAT(c.args, ElementsAre("0", "0"));
    }
    // One for each of the two calls. Without this count the loop above would also pass on an empty
    // record.
    EXPECT_EQ(fake::callCount("MAPPARAM_SetVMMapParam"), 2);
}

TEST_F(MiddleTest, POIPrioritiesReachTheMapModuleWordsSwapped)
{
    std::vector<int32_t> seen;
    fake::setHook("map_SetPoiPriority", [&seen](const fake::Call &call) {
        const int32_t *words = pointerArg<const int32_t>(call, 1);
        // The first argument counts pairs, so twice as many words are read. They are copied at
        // once, since the reordered list need not outlive the call.
        seen.assign(words, words + 2 * num(call, 0));
        return 0;
    });
    const tagGDISPLAYPOIPRIORITY pairs[] = {{1001, 1}, {1002, 2}, {2005, 9}};
    EXPECT_EQ(VMMID_SetDisplayPoiPriority(pairs, 3), 0);
    // The map module takes the priority first and the type second: {1001, 1} arrives as 1, 1001.
    // The caller's own array keeps its order.
    EXPECT_THAT(seen, ElementsAre(1, 1001, 2, 1002, 9, 2005));

    const int32_t types[] = {7, 8};
    seen.clear();
    // The user's types are single words, so here the count is the number of words. The hook for
    // pairs would read past their end.
    fake::setHook("map_SetPoiPriority", [&seen](const fake::Call &call) {
        const int32_t *words = pointerArg<const int32_t>(call, 1);
        seen.assign(words, words + num(call, 0));
        return 0;
    });
    EXPECT_EQ(VMMID_SetUserPOITypes(types, 2), 0);
    EXPECT_THAT(seen, ElementsAre(7, 8));

    fake::setHook("map_SetPoiPriority", [](const fake::Call &) { return 1; });
    EXPECT_EQ(VMMID_SetDisplayPoiPriority(pairs, 3), -1);
    EXPECT_EQ(VMMID_SetUserPOITypes(types, 2), -1);
    fake::reset();
    // An empty list is refused like a missing one, before the map module is called.
    EXPECT_EQ(VMMID_SetDisplayPoiPriority(pairs, 0), 1);
    EXPECT_EQ(VMMID_SetDisplayPoiPriority(nullptr, 3), 1);
    EXPECT_EQ(VMMID_SetUserPOITypes(types, 0), 1);
    EXPECT_THAT(fake::calls(), IsEmpty());
}

TEST_F(MiddleTest, PicturesComeFromTheModuleOfTheirKind)
{
    struct Case {
        int32_t kind;
        const char *module;
        int32_t result;
    };
    // Each module returns a number of its own, which must come back unchanged and so names the
    // module that was asked. Both car kinds go to the same one. GIMAGE_REFUSED is known and
    // answers -1, while the unknown kind 5 answers 1.
    const Case cases[] = {{GIMAGE_TURN_ICON, "GUD_GetTurnIcon", 21}, {GIMAGE_TRAVEL, "TRV_GetImage", 22},
                          {GIMAGE_CAR, "MAPPUB_GetCarImage", 23},    {GIMAGE_CAR2, "MAPPUB_GetCarImage", 23},
                          {GIMAGE_REFUSED, nullptr, -1},             {5, nullptr, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        fake::reset();
        fake::setResult("GUD_GetTurnIcon", 21);
        fake::setResult("TRV_GetImage", 22);
        fake::setResult("MAPPUB_GetCarImage", 23);
        const tagGIMAGEREQUEST request{c.kind, 3, {0, 0}};
        tagGBITMAP *bitmap = nullptr;
        EXPECT_EQ(VMMID_GetImage(&request, &bitmap), c.result);
        if (c.module) {
            EXPECT_THAT(fake::callNames(), ElementsAre(c.module));
            // The module gets the caller's own request and output addresses, so it fills the
            // bitmap pointer directly.
            EXPECT_THAT(fake::calls()[0].args, ElementsAre(fake::argValue(&request), fake::argValue(&bitmap)));
        } else {
            EXPECT_THAT(fake::calls(), IsEmpty());
        }
    }
    tagGBITMAP *bitmap = nullptr;
    EXPECT_EQ(VMMID_GetImage(nullptr, &bitmap), 1);
}

TEST_F(MiddleTest, ANewScaleRateRescalesEveryViewAtItsLevel)
{
    struct Case {
        int32_t kind;
        const char *variant;
        std::vector<std::string> args;
    };
    // The kind selects the variant, and each takes a different part of the arguments. The factor
    // 5.9 reaches the second variant as the whole number 5 and the third one unchanged.
    const std::vector<Case> cases = {
        {0, "MAPPUB_SetScaleRate1", {"800", "480", "160"}},
        {1, "MAPPUB_SetScaleRate2", {"5", "160"}},
        {2, "MAPPUB_SetScaleRate3", {"800", "480", "5.9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        fake::reset();
        // Two views at two levels (scale 100 is level 11, scale 25 level 13).
        void *main = addView(GMAPVIEW_TYPE_MAIN);
        addView(GMAPVIEW_TYPE_POI);
        // The two views report different scales, which the next hook turns into levels 11 and 13.
        // A rescale that used one level for all views would give the same value twice.
        fake::setHook("pub_GetMapObjInfo", [main](const fake::Call &call) {
            pointerArg<tagGMAPOBJINFO>(call, 1)->fScaleValue = call.args.at(0) == fake::argValue(main) ? 100.0f : 25.0f;
            return 0;
        });
        fake::setHook("MAPDATA_GetScaleLevel",
                      [](const fake::Call &call) { return call.args.at(0) == "100" ? 11 : 13; });
        fake::setLevelScale(11, 1.5f);
        fake::setLevelScale(13, 0.25f);
        fake::setResult(c.variant, 42);
        EXPECT_EQ(VMMID_SetScaleRate(c.kind, 800, 480, 5.9f, 160), 42);
        EXPECT_EQ(callsOf(c.variant).at(0).args, c.args);
        EXPECT_EQ(fake::callCount("MAPCTRL_GetMapScale"), 1);
        const std::vector<fake::Call> scaled = callsOf("pub_SclaleMap");
        // Only the two views that exist are scaled, each to the new scale of its own level. The
        // empty slots have to be passed over.
        ASSERT_EQ(scaled.size(), 2u);
        EXPECT_EQ(scaled[0].args, (std::vector<std::string>{"ptr", "1.5"}));
        EXPECT_EQ(scaled[1].args, (std::vector<std::string>{"ptr", "0.25"}));
    }
    fake::reset();
    // An unknown kind is not an error: it answers 0 and changes nothing.
    EXPECT_EQ(VMMID_SetScaleRate(3, 800, 480, 1.0f, 1), 0);
    EXPECT_THAT(fake::calls(), IsEmpty());
}

// ---- The car ---------------------------------------------------------------------------------------

class CarTest : public MiddleTest {
protected:
    // The common start is a car with a fix and two matched roads, objects 1 and 2 of the same
    // mesh. The map view comes first, because the centre queries in these tests pass a null handle
    // and need a main view.
    void SetUp() override
    {
        MiddleTest::SetUp();
        addView(GMAPVIEW_TYPE_MAIN);
        tagGMAPCARINFO car{};
        car.stCoord = {11966000, 57705000};
        car.asValue[0] = 3;
        car.asValue[1] = -4;
        fake::setCarInfo(car);
        g_pstLocCar->bFixValid = 1;
        g_pstLocCar->lMatchValue = 17;
        g_pstLocCar->stRoadID = kernelId(0x101, 500, 1);
        g_pstLocCar->stRoadID2 = kernelId(0x101, 500, 2);
        scriptRoads();
    }

    // Roads the map module knows by id (object 1 and 2 of mesh 500) and the
    // road nearest to any point (object 9).
    void scriptRoads()
    {
        fake::setHook("map_GetOneRoadInfobyId", [this](const fake::Call &call) {
            const uint32_t object = static_cast<uint32_t>(num(call, 2));
            // The switches are read at each call, so a test can change them without setting the
            // hooks again. Object 1 needs both of its switches, object 2 only knownById_, and any
            // other object is unknown.
            const bool known = knownById_ && ((object == 1 && firstKnown_) || object == 2);
            if (!known) {
                return 1;
            }
            tagGMAPROADINFO *road = pointerArg<tagGMAPROADINFO>(call, 3);
            copyText(road->szName, object == 1 ? u"First Road" : u"Second Road");
            return 0;
        });
        fake::setHook("map_GetOneRoadbyMapObj", [this](const fake::Call &call) {
            if (!nearest_) {
                return 1;
            }
            tagGMAPROADINFO *road = pointerArg<tagGMAPROADINFO>(call, 4);
            road->stRoadID = kernelId(0x101, 500, 9);
            copyText(road->szName, u"Near Road");
            return 0;
        });
        fake::setHook("dbl_GetAdmincode", [](const fake::Call &call) {
            // Static, because the request keeps a pointer to the list and the caller reads it
            // after the hook has returned.
            static const tagGADMINCODE codes[] = {{156, 110105}};
            tagDBADCODEREQUEST *request = pointerArg<tagDBADCODEREQUEST>(call, 2);
            request->nCount = 1;
            request->pstCodes = codes;
            return 1;
        });
        fake::setHook("poi_GetAdareaExtraInfo", [this](const fake::Call &call) {
            if (!areaKnown_) {
                return 1;
            }
            tagGADAREAINFOEX *area = pointerArg<tagGADAREAINFOEX>(call, 2);
            copyText(area->szProvName, u"Province");
            copyText(area->szCityName, u"City");
            // Without a town the field keeps what the caller put there. The name then has to come
            // from the city.
            if (town_) {
                copyText(area->szTownName, u"Town");
            }
            return 0;
        });
    }

    // Filled with a pattern first, so a text that is not written or not terminated would show. The
    // result is checked with EXPECT, because ASSERT cannot be used in a function that returns a
    // value. The whole answer stays in last_ for further checks.
    std::u16string carRoad()
    {
        tagGCARINFO info;
        std::memset(&info, 0x5A, sizeof(info));
        EXPECT_EQ(VMMID_GetCarInfo(&info), 0);
        last_ = info;
        return text16(info.szRoadName);
    }

    // All sources answer at first, which is the ordinary case. A test turns them off to reach the
    // next fallback.
    bool knownById_ = true;
    bool firstKnown_ = true;
    bool nearest_ = true;
    bool areaKnown_ = true;
    bool town_ = true;
    tagGCARINFO last_{};
};

TEST_F(CarTest, AStillCarReadsTheRoadDataOnce)
{
    EXPECT_EQ(carRoad(), u"First Road");
    EXPECT_EQ(last_.lValue, 17);
    EXPECT_EQ(last_.stRoadID.unObjectID, 1u);
    EXPECT_EQ(last_.stCoord.x, 11966000);
    EXPECT_EQ(last_.asValue[1], -4);
    EXPECT_EQ(carRoad(), u"First Road");
    // The second answer came from the kept one, so the road data was read once for two queries.
    EXPECT_EQ(fake::callCount("map_GetOneRoadInfobyId"), 1);
    // Another language reads it again.
    setParam(G_SYS_LANGUAGE, 1);
    EXPECT_EQ(carRoad(), u"First Road");
    EXPECT_EQ(fake::callCount("map_GetOneRoadInfobyId"), 2);
}

TEST_F(CarTest, WithAFixTheRoadNameFallsBackStepByStep)
{
    struct Case {
        const char *what;
        bool firstKnown, knownById, nearest, areaKnown, town;
        std::u16string name;
        uint32_t object;
    };
    // Each row takes away one more source, which shows the order: the matched road, the second
    // road, the nearest road, the town, the city. A name from a road brings that road's object
    // number, while a name from an area leaves it 0.
    const Case cases[] = {
        {"the matched road", true, true, true, true, true, u"First Road", 1},
        {"the second road", false, true, true, true, true, u"Second Road", 2},
        {"the nearest road", false, false, true, true, true, u"Near Road", 9},
        {"the town", false, false, false, true, true, u"Town", 0},
        {"the city", false, false, false, true, false, u"City", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The car does not move between the cases. Without clearing the kept answer, every row
        // would return the name of the first one.
        std::memset(&g_pstPub->stCarCache, 0, sizeof(g_pstPub->stCarCache));
        firstKnown_ = c.firstKnown;
        knownById_ = c.knownById;
        nearest_ = c.nearest;
        areaKnown_ = c.areaKnown;
        town_ = c.town;
        EXPECT_EQ(carRoad(), c.name);
        EXPECT_EQ(last_.stRoadID.unObjectID, c.object);
    }
    // The car has not moved: a road that cannot be read gives the last answer.
    std::memset(&g_pstPub->stCarCache, 0, sizeof(g_pstPub->stCarCache));
    knownById_ = true;
    firstKnown_ = true;
    EXPECT_EQ(carRoad(), u"First Road");
    // Object 5 is known to no hook and the nearest road is still switched off by the last row. The
    // changed id makes the middle layer read again, and as that fails at an unchanged position,
    // the former name and its object 1 are returned together.
    g_pstLocCar->stRoadID = kernelId(0x101, 500, 5);
    knownById_ = false;
    EXPECT_EQ(carRoad(), u"First Road");
    EXPECT_EQ(last_.stRoadID.unObjectID, 1u);
}

TEST_F(CarTest, TheAreaNameIsKeptForTheSameArea)
{
    knownById_ = false;
    nearest_ = false;
    EXPECT_EQ(carRoad(), u"Town");
    // This drops the kept car answer but not the area name stored beside it. The second query has
    // to work the answer out again, yet the POI module is asked only once.
    g_pstPub->stCarCache.bValid = 0;
    EXPECT_EQ(carRoad(), u"Town");
    EXPECT_EQ(fake::callCount("poi_GetAdareaExtraInfo"), 1);
    // An area the POI module does not know has no name, and nothing is kept.
    g_pstPub->stCarCache.bValid = 0;
    // The stored name is emptied as well, so the area has to be looked up again. When that fails
    // the area code becomes -1, so the failure is not taken for a known area next time.
    g_pstPub->stCarCache.szAreaName[0] = 0;
    areaKnown_ = false;
    carRoad();
    EXPECT_EQ(g_pstPub->stCarCache.lAreaCode, -1);
}

TEST_F(CarTest, ADemoDriveTakesTheGuidanceRoad)
{
    // During a demo drive the name comes from the guidance state, and the road id and value from
    // the map's guide record. The matched roads are not used, although the fix is still valid.
    fake::setResult("sim_IsSimulating", 1);
    copyText(g_pstGudState->szCurRoadName, u"Guided Road");
    g_pstMapGuide->stRoadID.unObjectID = 44;
    g_pstMapGuide->lCarValue = 8;
    EXPECT_EQ(carRoad(), u"Guided Road");
    EXPECT_EQ(last_.stRoadID.unObjectID, 44u);
    EXPECT_EQ(last_.lValue, 8);
    EXPECT_EQ(fake::callCount("map_GetOneRoadInfobyId"), 0);
}

TEST_F(CarTest, WithoutAFixTheGuidanceRoadAndTheNearestName)
{
    g_pstLocCar->bFixValid = 0;
    g_pstMapGuide->stRoadID.unObjectID = 44;
    g_pstMapGuide->lCarValue = 8;
    EXPECT_EQ(carRoad(), u"Near Road");
    EXPECT_EQ(last_.stRoadID.unObjectID, 44u);
    EXPECT_EQ(last_.lValue, 8);
    EXPECT_EQ(carRoad(), u"Near Road");
    // Two queries and one search, so the answer is also kept when there is no fix.
    EXPECT_EQ(fake::callCount("map_GetOneRoadbyMapObj"), 1);
    // A car that moved and finds no road gets the no-name text.
    tagGMAPCARINFO moved{};
    // The new position makes the kept answer useless, so the fallback to the former name cannot
    // apply. With no road nearby, the text of string 39 is left.
    moved.stCoord = {1, 2};
    fake::setCarInfo(moved);
    nearest_ = false;
    EXPECT_EQ(carRoad(), text16(GSTR_GetString(39)));
}

TEST_F(CarTest, NoCarBeforeTheMap)
{
    tagGCARINFO info{};
    // A missing output and a missing g_pstPub give the same 3, so a caller cannot tell them apart
    // by the result.
    EXPECT_EQ(VMMID_GetCarInfo(nullptr), 3);
    g_pstPub = nullptr;
    EXPECT_EQ(VMMID_GetCarInfo(&info), 3);
}

TEST_F(CarTest, TheCentreIsNamedByItsRoadOrItsArea)
{
    tagGMAPOBJINFO object{};
    object.nCenterX = 11000000;
    object.nCenterY = 57000000;
    fake::setHook("pub_GetMapObjInfo", [&object](const fake::Call &call) {
        *pointerArg<tagGMAPOBJINFO>(call, 1) = object;
        return 0;
    });
    tagGMAPCENTERINFO info{};
    // 999 is the last whole scale at which the centre is named by its road. At 1000 and the same
    // point the area's name is used instead, with the town switched off to reach the city.
    object.fScaleValue = 999.0f;
    ASSERT_EQ(VMMID_GetMapViewCenterInfo(nullptr, &info), 0);
    EXPECT_EQ(text16(info.szName), u"Near Road");
    EXPECT_EQ(info.stRoadID.unObjectID, 9u);
    EXPECT_EQ(info.stCenter.x, 11000000);
    EXPECT_THAT(callsOf("map_GetOneRoadbyMapObj")[0].args.at(1), "11000000");

    object.fScaleValue = 1000.0f;
    town_ = false;
    ASSERT_EQ(VMMID_GetMapViewCenterInfo(nullptr, &info), 0);
    EXPECT_EQ(text16(info.szName), u"City");

    // A demo drive that the user leaves alone: the guidance road.
    object.fScaleValue = 50.0f;
    fake::setResult("sim_IsSimulating", 1);
    // The guidance road is object 2, which the map module knows by its id. The name "Second Road"
    // therefore cannot come from the search around the centre, which gives "Near Road".
    g_pstMapGuide->stRoadID = {1, 0, 0x101, 500, 2, 0};
    ASSERT_EQ(VMMID_GetMapViewCenterInfo(nullptr, &info), 0);
    EXPECT_EQ(text16(info.szName), u"Second Road");
    // Once the user has moved the map, its centre is no longer on the guided road. The name is
    // searched at the centre again, even though the demo drive goes on.
    fake::setResult("MAPPARAM_GetMapViewMoveStatus", 1);
    ASSERT_EQ(VMMID_GetMapViewCenterInfo(nullptr, &info), 0);
    EXPECT_EQ(text16(info.szName), u"Near Road");

    fake::setHook("pub_GetMapObjInfo", [](const fake::Call &) { return 1; });
    EXPECT_EQ(VMMID_GetMapViewCenterInfo(nullptr, &info), 255);
    EXPECT_EQ(VMMID_GetMapViewCenterInfo(nullptr, nullptr), 1);
}

TEST_F(CarTest, ParallelRoadsCarryTheirNames)
{
    fake::setHook("loc_GetParallelRoad", [](const fake::Call &call) {
        // The location module fills a whole list through a plain integer pointer: first the number
        // of roads, then their ids.
        tagGLOCPARALLEL *list = reinterpret_cast<tagGLOCPARALLEL *>(pointerArg<int32_t>(call, 0));
        list->nCount = 2;
        list->astRoad[0] = kernelId(0x101, 500, 2);
        list->astRoad[1] = kernelId(0x101, 500, 77);
        return 0;
    });
    tagGCARPARALLELROAD *roads = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(VMMID_GetCarParallelRoads(&roads, &count), 0);
    ASSERT_EQ(count, 2u);
    // The caller gets the address of the shared array and no copy, so it must not free it. A road
    // without a name still takes its place in the list, with an empty text.
    EXPECT_EQ(roads, g_pstPub->astParallelRoad);
    EXPECT_EQ(roads[0].stRoadID.unObjectID, 2u);
    EXPECT_EQ(text16(roads[0].szRoadName), u"Second Road");
    EXPECT_EQ(roads[1].stRoadID.unObjectID, 77u);
    EXPECT_EQ(roads[1].szRoadName[0], 0);  // a road the map module does not know

    fake::setHook("loc_GetParallelRoad", [](const fake::Call &) { return 1; });
    EXPECT_EQ(VMMID_GetCarParallelRoads(&roads, &count), 3);
    EXPECT_EQ(VMMID_GetCarParallelRoads(nullptr, &count), 1);
}

TEST_F(CarTest, ChangingRoadsMakesTheNewRoadTheJourneysStart)
{
    g_pstLocCar->stCoord = {11966000, 57705000};
    g_pstLocCar->fDirection = 91.5f;
    g_pstLocCar->lLevel = 2;
    tagVMBINDROADINFO bound{};
    bound.lKind = 1;
    // The two points are far apart on purpose. The journey's start must take the second one, so a
    // coordinate of 1 would show that the first was used.
    bound.stPoint1 = {1, 1};
    bound.stPoint2 = {11966100, 57705100};
    copyText(bound.szName, u"Parallel Road");
    std::vector<std::string> bindArgs;
    // The arguments are saved as text and the eleventh is filled with the address of the test's
    // record. The return value 1 stands for a road that was found.
    fake::setHook("map_GetBindRoad", [&](const fake::Call &call) {
        bindArgs = call.args;
        *pointerArg<void *>(call, 10) = &bound;
        return 1;
    });
    tagGPOI start{};
    fake::setHook("JNY_SetStartBindRoad", [&start](const fake::Call &call) {
        start = *pointerArg<const tagGPOI>(call, 0);
        return 0;
    });
    Journey journey;
    journey.rows[2].ucPassed = 1;
    journey.rows[4].ucPassed = 1;
    journey.rows[6].ucPassed = 1;  // the destination is never dropped
    journey.handOut();
    // The count of routes decides how far the change goes. With one route the journey is adapted
    // too, while with none only the car is moved.
    g_pstViewData->lRouteCount = 1;

    // The four words are a road id: layer 1 and area 0x101 in the first, then mesh 500 and object
    // 2. They come back as the signed numbers in the binding arguments. There the direction of
    // 91.5 is cut to 91, although the car position above keeps the fraction.
    const uint32_t words[4] = {0x01010001u, 500, 2, 0};
    EXPECT_EQ(VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]), 0);
    const fake::Call carPos = callsOf("loc_SetCarPos").at(0);
    EXPECT_THAT(std::vector<std::string>(carPos.args.begin(), carPos.args.begin() + 5),
                ElementsAre("11966000", "57705000", "2", "91.5", "1"));
    // Bound to the chosen road, at the car.
    EXPECT_THAT(std::vector<std::string>(bindArgs.begin(), bindArgs.begin() + 8),
                ElementsAre("1", "91", std::to_string(static_cast<int32_t>(words[0])), "500", "2", "500", "11966000",
                            "57705000"));
    std::vector<std::string> deleted;
    for (const fake::Call &c : callsOf("JNY_DelJourneyPoint")) deleted.push_back(c.args.at(0));
    EXPECT_THAT(deleted, ElementsAre("2", "4"));
    EXPECT_EQ(start.stCoord.x, 11966100);
    EXPECT_EQ(start.lAdminCode, 110105);
    EXPECT_EQ(text16(start.szName), u"Parallel Road");

    // The journey has no room for the start's link.
    fake::setResult("JNY_SetStartBindRoad", 2);
    fake::setHook("JNY_SetStartBindRoad", [](const fake::Call &) { return 2; });
    // The journey's 2 is passed on as it is, while a road that cannot be found gives -1. The car
    // has already been moved in both cases.
    EXPECT_EQ(VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]), 2);
    // No road found there.
    fake::setHook("map_GetBindRoad", [](const fake::Call &) { return 0; });
    EXPECT_EQ(VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]), -1);

    // Without a route only the car moves; a car that cannot move fails.
    fake::reset();
    g_pstViewData->lRouteCount = 0;
    EXPECT_EQ(VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]), 0);
    EXPECT_THAT(fake::callNames(), ElementsAre("loc_SetCarPos"));
    fake::setResult("loc_SetCarPos", 5);
    EXPECT_EQ(VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]), -1);
}

TEST_F(CarTest, LanesAreCopiedUpToFifteen)
{
    int32_t available = 16;
    fake::setHook("MAPPUB_GetLanesObj", [&available](const fake::Call &call) {
        // Lane i gets 100 + i, so a zero in the result can only be a cleared entry. The hook
        // writes as many lanes as it reports, so the buffer it is given must hold 16.
        int16_t *lanes = pointerArg<int16_t>(call, 0);
        for (int16_t i = 0; i < available; ++i) lanes[i] = static_cast<int16_t>(100 + i);
        EXPECT_EQ(call.args.at(1), "0");  // the car's own road
        return available;
    });
    struct Case {
        int32_t available, count, copied;
    };
    // The number copied is the smallest of 15, the lanes there are and the caller's count: 16
    // lanes give 15 for a count of 20, and 4 for a count of 4. With 3 lanes the other 17 entries
    // are set to 0.
    for (const Case c : {Case{16, 20, 15}, Case{16, 4, 4}, Case{3, 20, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.available << "/" << c.count);
        available = c.available;
        // One entry more than the count passed on. It must keep its -1, or the call has written
        // past the caller's array.
        std::vector<int16_t> lanes(static_cast<size_t>(c.count) + 1, -1);
        EXPECT_EQ(VMMID_GetCarLanes(lanes.data(), c.count), 0);
        for (int32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(lanes[static_cast<size_t>(i)], i < c.copied ? 100 + i : 0) << i;
        }
        EXPECT_EQ(lanes.back(), -1);  // nothing past the caller's count
    }
    available = 0;
    int16_t lane = 0;
    EXPECT_EQ(VMMID_GetCarLanes(&lane, 1), 3);
    EXPECT_EQ(VMMID_GetCarLanes(nullptr, 1), 1);
    EXPECT_EQ(VMMID_GetCarLanes(&lane, 0), 1);
}

TEST_F(CarTest, RoadsNearAPointAndTheirAttributes)
{
    tagVMBINDROADINFO bound{};
    bound.stLinkID = kernelId(0x101, 600, 3);
    bound.stPoint1 = {20, 30};
    bound.lDistance = 42;
    copyText(bound.szName, u"Bound Road");
    std::vector<std::string> bindArgs;
    fake::setHook("map_GetBindRoad", [&](const fake::Call &call) {
        bindArgs = call.args;
        *pointerArg<void *>(call, 10) = &bound;
        return 1;
    });
    // The result is read from the first point of the bound road, unlike the start of a journey
    // after a road change, which takes the second.
    tagGPOI road{};
    ASSERT_EQ(VMMID_GetRoadInfo(&road, 11966000, 57705000, 45), 0);
    EXPECT_THAT(std::vector<std::string>(bindArgs.begin(), bindArgs.begin() + 9),
                ElementsAre("0", "45", "0", "0", "0", "500", "11966000", "57705000", "4"));
    EXPECT_EQ(road.stCoord.x, 20);
    EXPECT_EQ(road.lDistance, 42);
    EXPECT_EQ(road.stObjectID.unMeshID, 600u);
    EXPECT_EQ(text16(road.szName), u"Bound Road");
    fake::setHook("map_GetBindRoad", [](const fake::Call &) { return 0; });
    EXPECT_EQ(VMMID_GetRoadInfo(&road, 11966000, 57705000, 45), 3);
    // A coordinate of 0 is refused as missing, with 1, before any road is searched.
    EXPECT_EQ(VMMID_GetRoadInfo(&road, 0, 57705000, 45), 1);
    EXPECT_EQ(VMMID_GetRoadInfo(nullptr, 1, 1, 45), 1);

    // Attributes by the road's id in the kernel's form.
    tagGVAEOBJECTID asked{};
    fake::setHook("dbl_GetRoadAttr", [&asked](const fake::Call &call) {
        asked = *pointerArg<const tagGVAEOBJECTID>(call, 0);
        tagDBROADATTR *attr = pointerArg<tagDBROADATTR>(call, 2);
        // The id is returned as it was asked for, so the checks below can follow it through both
        // conversions, to the kernel's form and back.
        attr->stRoadID = asked;
        attr->lRoadWord = 9;
        attr->lWidthClass = 4;
        attr->stLast = {7, 8, 0};
        copyText(attr->szName, u"Attr Road");
        attr->ausLanes[1] = 0x21;
        return 0;
    });
    // The last field has no place in the kernel's id. It must still be in the result, so the
    // middle layer has to take the 12345 over from the caller's id.
    const tagGOBJECTID id{1, 0, 0x101, 600, 3, 12345};
    tagGROADATTR attr{};
    ASSERT_EQ(VMMID_GetRoadAttr(&id, 1, &attr), 0);
    EXPECT_EQ(asked.unObjectID, 3u);
    EXPECT_EQ(asked.u16AdareaID, 0x101);
    EXPECT_EQ(callsOf("dbl_GetRoadAttr")[0].args.at(1), "1");
    EXPECT_EQ(attr.stRoadID.unRev, 12345u);
    EXPECT_EQ(attr.stRoadID.unMeshID, 600u);
    EXPECT_EQ(attr.lRoadWord, 9);
    EXPECT_EQ(attr.lWidthClass, 4);
    EXPECT_EQ(attr.stLast.y, 8);
    EXPECT_EQ(text16(attr.szName), u"Attr Road");
    EXPECT_EQ(attr.ausLanes[1], 0x21);
    fake::setHook("dbl_GetRoadAttr", [](const fake::Call &) { return GD_ERR_FAILED; });
    EXPECT_EQ(VMMID_GetRoadAttr(&id, 1, &attr), -1);
    fake::reset();
    // Area, mesh and object number are each 0 in turn. An id with any one of them missing is
    // refused before the data layer is asked.
    for (const tagGOBJECTID bad : {tagGOBJECTID{1, 0, 0, 600, 3, 0}, tagGOBJECTID{1, 0, 0x101, 0, 3, 0},
                                   tagGOBJECTID{1, 0, 0x101, 600, 0, 0}}) {
        EXPECT_EQ(VMMID_GetRoadAttr(&bad, 1, &attr), 1);
    }
    EXPECT_EQ(VMMID_GetRoadAttr(nullptr, 1, &attr), 1);
    EXPECT_THAT(fake::calls(), IsEmpty());
}

TEST_F(CarTest, TheCarGoesWhereTheUserPutsIt)
{
    g_pstLocCar->fDirection = 180.0f;
    g_pstLocCar->lLevel = 3;
    tagVMBINDROADINFO bound{};
    bound.stLinkID = kernelId(0x101, 700, 5);
    bound.stPoint1 = {12000010, 57000010};
    fake::setHook("map_GetBindRoad", [&bound](const fake::Call &call) {
        *pointerArg<void *>(call, 10) = &bound;
        return 1;
    });
    tagGMOVEMAP move{};
    fake::setHook("MAPCTRL_MoveMap", [&move](const fake::Call &call) {
        move = *pointerArg<const tagGMOVEMAP>(call, 1);
        return 0;
    });
    const tagGCOORD point{12000000, 57000000};
    EXPECT_EQ(VMMID_AdjustCar(nullptr, &point), 0);
    const fake::Call carPos = callsOf("loc_SetCarPos").at(0);
    EXPECT_THAT(std::vector<std::string>(carPos.args.begin(), carPos.args.begin() + 4),
                ElementsAre("12000000", "57000000", "3", "180"));
    const std::vector<std::string> names = fake::callNames();
    // The position has to be set before the two sound calls, and the map moves to the car last.
    const auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("loc_SetCarPos"), at("SAF_PlaySafeDrivingInfo"));
    EXPECT_LT(at("SAF_PlaySafeDrivingInfo"), at("TPEG_PlaySoundInfo"));
    EXPECT_LT(at("TPEG_PlaySoundInfo"), at("MAPCTRL_MoveMap"));
    EXPECT_EQ(move.eOP, GMOVEMAP_TO_COORD);
    EXPECT_EQ(move.deltaCoord.y, 57000000);
    EXPECT_EQ(g_pstViewData->stAdjustPoint.x, 12000000);
    // The guidance gets the road's own point, 12,000,010, while the car and the map stay at the
    // point the user chose, 12,000,000.
    EXPECT_EQ(g_pstMapGuide->stRoadCoord.x, 12000010);
    EXPECT_EQ(g_pstMapGuide->stRoadID.unMeshID, 700u);

    // No road there: the guidance's road is cleared.
    fake::setHook("map_GetBindRoad", [](const fake::Call &) { return 0; });
    // Finding no road is no failure, as the car still goes where it was put. The old road must be
    // wiped, or the guidance would keep a road that the car has left.
    EXPECT_EQ(VMMID_AdjustCar(nullptr, &point), 0);
    EXPECT_EQ(g_pstMapGuide->stRoadID.unMeshID, 0u);
    EXPECT_EQ(g_pstMapGuide->stRoadCoord.x, 0);
    EXPECT_EQ(VMMID_AdjustCar(nullptr, nullptr), 1);
}

TEST_F(MiddleTest, CarPositionAsTheLocationManagerSetIt)
{
    fake::setHook("LOC_GetLocInfo", [](const fake::Call &call) {
        int32_t *out = pointerArg<int32_t>(call, 0);
        out[0] = 1;
        out[1] = 2;
        out[2] = 270;
        return 0;
    });
    int32_t out[3] = {};
    // The function returns the very pointer it was given, so its result can be used in an
    // expression. Null comes back as null.
    EXPECT_EQ(VMMID_GetLocInfo(out), out);
    EXPECT_THAT(out, ElementsAre(1, 2, 270));
    EXPECT_EQ(VMMID_GetLocInfo(nullptr), nullptr);
}

}  // namespace
}  // namespace navi::test
