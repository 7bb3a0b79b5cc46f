// poibuild --dump over data sets written by poibuild's writers: every line
// parsed and compared with the writers' input records (ids, positions,
// categories, Chinese and English names, the names' pinyin initials worked
// by hand, roads and crossings); a folder without a data set and a city not
// in it exit 1 with a message.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/poi/poil_lib_fixture.h"
#include "tests/tools/command_support.h"

namespace {

using namespace navi::test::lib;
using namespace navi::commandtest;

std::string degrees(int32_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%06d", v / 1000000, v % 1000000);
    return buf;
}

std::string upper(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The pinyin initials of the POI names, worked by hand.
const char *initials(NameId n)
{
    switch (n) {
    case kTower: return "GZT";
    case kBeijingRoad: return "BJL";
    case kPark: return "THGY";
    case kMountain: return "BYS";
    case kBay: return "SZW";
    case kWindow: return "SJZC";
    default: return "";
    }
}

struct PoiLine {
    std::string id, lon, lat, category, name, pinyin, english;
};

// "poi <id> <lon> <lat> <category> <name> | <pinyin> | <en name>"
bool parsePoi(const std::string &line, PoiLine *p)
{
    std::istringstream in(line);
    std::string word;
    in >> word >> p->id >> p->lon >> p->lat >> p->category;
    if (word != "poi") return false;
    std::string rest;
    std::getline(in, rest);
    const size_t a = rest.find(" | "), b = rest.find(" | ", a + 3);
    if (a == std::string::npos || b == std::string::npos) return false;
    p->name = rest.substr(1, a - 1);
    p->pinyin = rest.substr(a + 3, b - a - 3);
    p->english = rest.substr(b + 3);
    return true;
}

class PoibuildDump : public ::testing::TestWithParam<uint8_t> {
protected:
    Output run(const std::string &args) { return RunShell(Quote(POIBUILD_EXE) + " " + args, scratch_.path()); }
    ScratchFolder scratch_{"poibuild-dump"};
};

TEST_P(PoibuildDump, PrintsEveryRecordOfTheCityAsWritten)
{
    DataSet d(GetParam(), true, "chn");
    ASSERT_TRUE(d.write());
    for (size_t c = 0; c < 2; ++c) {
        const int32_t code = c == 0 ? kGuangzhou : kShenzhen;
        const Output o = run("--dump --data " + Quote(d.top()) + " --city " + std::to_string(code));
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        const navi::poibuild::AreaCity &city = d.set().cities[c];
        size_t at = 0;
        for (const auto &m : city.meshes) {
            for (const auto &p : m.pois) {
                ASSERT_LT(at, lines.size());
                PoiLine got;
                ASSERT_TRUE(parsePoi(lines[at], &got)) << lines[at];
                ++at;
                NameId n = kTower;
                for (size_t k = 0; k < names().size(); ++k)
                    if (d.text(static_cast<NameId>(k)).chn == p.name.chn) n = static_cast<NameId>(k);
                EXPECT_EQ(got.id, std::to_string(p.id));
                EXPECT_EQ(got.lon, degrees(p.x));
                EXPECT_EQ(got.lat, degrees(p.y));
                EXPECT_EQ(got.category, std::to_string(d.category(p.category)));
                EXPECT_EQ(got.name, names()[n].chinese);
                EXPECT_EQ(upper(got.pinyin), initials(n));
                EXPECT_EQ(got.english, names()[n].english);
            }
        }
        for (size_t r = 0; r < city.roads.size(); ++r) {
            ASSERT_LT(at, lines.size());
            const NameId n = r == 0 ? kRenmin : kZhongshan;
            EXPECT_EQ(lines[at++], "road " + std::to_string(r) + " " + degrees(city.roads[r].x) + " " +
                                       degrees(city.roads[r].y) + " " + names()[n].chinese);
        }
        for (const auto &road : city.roads)
            for (const auto &x : road.crossings) {
                ASSERT_LT(at, lines.size());
                EXPECT_EQ(lines[at++].rfind("crossing 0 " + degrees(x.x) + " " + degrees(x.y), 0), 0u);
            }
        EXPECT_EQ(at, lines.size());
    }
}

TEST_P(PoibuildDump, RefusesAFolderWithoutDataAndACityNotInIt)
{
    DataSet d(GetParam(), true, "chn");
    ASSERT_TRUE(d.write());
    Output o = run("--dump --data " + Quote(d.top()) + " --city 110100");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("110100"), std::string::npos);
    EXPECT_TRUE(o.out.empty());
    o = run("--dump --data " + Quote(scratch_.path().string()) + " --city 440100");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no POI data set"), std::string::npos);
    o = run("--dump --data " + Quote(d.top()));
    EXPECT_EQ(o.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PoibuildDump, ::testing::Values(1, 2, 3));

// The build tree's data set named as the other tools take it (the folder
// that holds PathorRes/ and data/): the sample city's GeoNames place and one
// of its streets, both taken from the source files, come out.
TEST(PoibuildDumpBuildTree, ReadsTheDataSetAsTheOtherToolsNameIt)
{
    ScratchFolder scratch{"poibuild-dump-tree"};
    const Output o =
        RunShell(Quote(POIBUILD_EXE) + " --dump --data " + Quote(NAVI_DATA_DIR) + " --city 370200", scratch.path());
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream in(o.out);
    std::string line;
    bool place = false, street = false;
    while (std::getline(in, line)) {
        // GeoNames lists 哥德堡 among Göteborg's names; the road file has Stora Nygatan.
        place = place || (line.rfind("poi ", 0) == 0 && line.find(" 哥德堡 | GDB | Göteborg") != std::string::npos);
        street = street || (line.rfind("road ", 0) == 0 && line.size() > 14 &&
                            line.compare(line.size() - 14, 14, " Stora Nygatan") == 0);
    }
    EXPECT_TRUE(place) << o.out.substr(0, 400);
    EXPECT_TRUE(street);
}

}  // namespace
