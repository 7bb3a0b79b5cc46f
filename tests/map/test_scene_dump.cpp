// The scene-dump command on the sample city: its lines against the same frame
// run in this process, panning, the item lines turned back into WGS84, the
// PNG, and the refusal of bad arguments and missing data.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/map/city_fixture.h"

using namespace city_test;

namespace {

// The status stays at -1 when no exit code was obtained, so it can never pass for one of the codes
// 0, 1 and 2 the tests expect.
struct Output {
    int status = -1;
    std::string out;
};

// Runs the program through the shell, so args must already be valid shell text: spaces split it
// into separate arguments.
Output Command(const std::string &args)
{
    Output r;
    // Standard error joins the same pipe, so the tests can look for the "scene-dump: " message in
    // out and print it when an assertion fails.
    const std::string cmd = std::string(SCENE_DUMP_EXE) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    size_t n = 0;
    // The pipe is drained to its end before pclose, since closing it early could kill a child that
    // is still writing. A short read appends just its n bytes.
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        r.out.append(buf, n);
    }
    const int raw = pclose(p);
    // pclose returns a wait status, not the exit code, so a command that exits with 2 must be
    // unpacked before the comparison with 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Keeps the lines that start with prefix; rfind from position 0 can match nowhere else. Callers
// end the prefix with a space so that it matches a whole word.
std::vector<std::string> Lines(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

const std::string kData = std::string("--data ") + NAVI_CITY_DATA;

// The empty subclass keeps CityTest's set-up and gives these tests a suite name of their own.
class SceneDumpTest : public CityTest {};

// One frame: the lines of the format, the counts equal the lists of the same
// view built here (tiles, items, points), the map rectangle its stMapRect.
TEST_F(SceneDumpTest, OneFrameMatchesTheLibrary)
{
    // Size and pitch are left out, so the 800, 480 and 90 given to View below must equal the
    // command's defaults. The centre is in degrees here and in millionths of a degree there:
    // 11.9615 is 11961500.
    const Output r = Command(kData + " --center 11.9615,57.7006 --scale 2000 --rotation 37 --render-mode 1");
    ASSERT_EQ(r.status, 0) << r.out;
    tagGMAPOBJ *o = View(1, 800, 480, 2000.0f, 37.0f, 90.0f, 11961500, 57700600);
    const Lists l = Frame(o);
    int64_t items[2] = {0, 0};
    int64_t points[2] = {0, 0};
    for (int32_t t = 0; t < l.areaTiles; ++t) {
        items[0] += l.areas[t].u16ItemCount;
        for (int32_t i = 0; i < l.areas[t].u16ItemCount; ++i) points[0] += l.areas[t].pstItems[i].nPointCount;
    }
    for (int32_t t = 0; t < l.lineTiles; ++t) {
        items[1] += l.lines[t].u16ItemCount;
        for (int32_t i = 0; i < l.lines[t].u16ItemCount; ++i) points[1] += l.lines[t].pstItems[i].nPointCount;
    }
    char expected[512];
    std::snprintf(expected, sizeof(expected),
                  "frame 800 480 scale 2000 pitch 90 maprect %.7f %.7f %.7f %.7f\n"
                  "list areas %d %lld %lld\nlist lines %d %lld %lld\nlist arrows 0 0 0\n",
                  o->stMapRect.left / 1e6, o->stMapRect.bottom / 1e6, o->stMapRect.right / 1e6, o->stMapRect.top / 1e6,
                  l.areaTiles, static_cast<long long>(items[0]), static_cast<long long>(points[0]), l.lineTiles,
                  static_cast<long long>(items[1]), static_cast<long long>(points[1]));
    // Only the start of the output is compared, because further lists and the cache line follow
    // these four lines.
    EXPECT_EQ(r.out.substr(0, std::string(expected).size()), expected);
    const std::vector<std::string> cache = Lines(r.out, "cache ");
    ASSERT_EQ(cache.size(), 1u);
    int meshes = 0, bytes = 0, reads = 0;
    ASSERT_EQ(std::sscanf(cache[0].c_str(), "cache %d %d %d", &meshes, &bytes, &reads), 3);
    EXPECT_GT(meshes, 0);
    EXPECT_GT(bytes, 0);
    EXPECT_GE(reads, meshes);
}

// Panning: one block of lines per frame, the map rectangle moving east with
// a positive DX; the first frame reads the meshes, the later ones few.
TEST_F(SceneDumpTest, PanningPrintsEveryFrame)
{
    const Output r = Command(kData + " --center 11.90,57.70 --scale 200 --frames 4 --pan 300,0");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> frames = Lines(r.out, "frame ");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(Lines(r.out, "list ").size(), 24u);  // six lists a frame
    EXPECT_EQ(Lines(r.out, "cache ").size(), 4u);
    double west[4];
    for (int k = 0; k < 4; ++k) {
        double s = 0, e = 0, n = 0;
        // The fixed words and numbers in the format are checked too: sscanf stops at the first
        // mismatch, so a frame with scale 300 would convert none of the four values. The assertion
        // also keeps the comparison below from reading an unset west.
        ASSERT_EQ(std::sscanf(frames[k].c_str(), "frame 800 480 scale 200 pitch 90 maprect %lf %lf %lf %lf", &west[k], &s,
                              &e, &n),
                  4)
            << frames[k];
    }
    for (int k = 1; k < 4; ++k) EXPECT_GT(west[k], west[k - 1]);
}

// Item lines: one per item; in render mode 1 a line item is its whole thinned
// road, so its first and last points are the road's ends.
TEST_F(SceneDumpTest, ItemLinesNameTheirRoadsEnds)
{
    const Output r = Command(kData + " --center 11.9615,57.7006 --scale 200 --render-mode 1 --items");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> items = Lines(r.out, "item lines ");
    int tiles = 0;
    long long count = 0, pts = 0;
    ASSERT_EQ(std::sscanf(Lines(r.out, "list lines ")[0].c_str(), "list lines %d %lld %lld", &tiles, &count, &pts), 3);
    ASSERT_EQ(static_cast<long long>(items.size()), count);
    const Level &level = Decoded(4);
    int matched = 0;
    for (const std::string &line : items) {
        int cls = 0, flags = 0, lvl = 0, index = 0, n = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "item lines %d %d %d %d %d %lf,%lf %lf,%lf", &cls, &flags, &lvl, &index, &n,
                              &x0, &y0, &x1, &y1),
                  9)
            << line;
        // Index and class only narrow the candidates. A road that differs in point count or ends
        // is passed over and the search goes on; the break counts each item at most once, so the
        // final equality needs a road for every item.
        for (const Road &road : level.roads) {
            if (road.index != index || road.lineClass != cls) continue;
            const std::vector<tagGPOINT> thin = Thin(road.pts, road.levels, 11);
            if (static_cast<int>(thin.size()) != n) continue;
            // The tolerance of 1e-7 degree is a tenth of the coordinate unit, so it absorbs
            // rounding in print but still tells neighbouring coordinates apart.
            if (std::fabs(thin.front().x / 1e6 - x0) < 1e-7 && std::fabs(thin.front().y / 1e6 - y0) < 1e-7 &&
                std::fabs(thin.back().x / 1e6 - x1) < 1e-7 && std::fabs(thin.back().y / 1e6 - y1) < 1e-7) {
                ++matched;
                break;
            }
        }
    }
    EXPECT_EQ(matched, static_cast<int>(items.size()));
}

TEST_F(SceneDumpTest, WritesAPng)
{
    const std::string path = ::testing::TempDir() + "scene_dump_test.png";
    // A file left by an earlier run would let the checks pass without anything being written.
    std::remove(path.c_str());
    const Output r = Command(kData + " --center 11.9615,57.7006 --scale 2000 --size 320x200 --png " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(path, std::ios::binary);
    // The first 24 bytes reach just past the image size: 8 of signature, 4 of chunk length, 4 of
    // chunk type, then width and height.
    std::vector<unsigned char> head(24);
    ASSERT_TRUE(in.read(reinterpret_cast<char *>(head.data()), 24));
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(head[2], 'N');
    EXPECT_EQ(head[3], 'G');
    // The numbers are stored high byte first: 320 comes as 0, 0, 1, 64, and 1 * 256 + 64 = 320.
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 320);  // IHDR width
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 200);
    std::remove(path.c_str());
}

TEST_F(SceneDumpTest, BadArgumentsAndMissingData)
{
    // Each case breaks one thing in an otherwise complete command, such as a missing height or
    // --frames without --pan. Bad arguments exit with 2, data that cannot be opened with 1.
    const std::pair<std::string, int> cases[] = {
        {kData + " --center 11.96,57.70", 2},
        {kData + " --scale 200", 2},
        {kData + " --center 11.96 --scale 200", 2},
        {kData + " --center 11.96,57.70 --scale 0", 2},
        {kData + " --center 11.96,57.70 --scale 200 --render-mode 3", 2},
        {kData + " --center 11.96,57.70 --scale 200 --size 800", 2},
        {kData + " --center 11.96,57.70 --scale 200 --frames 3", 2},
        {kData + " --center 11.96,57.70 --scale 200 --bogus 1", 2},
        {"--data /nonexistent/dir --center 11.96,57.70 --scale 200", 1},
    };
    for (const auto &[args, status] : cases) {
        const Output r = Command(args);
        EXPECT_EQ(r.status, status) << args;
        EXPECT_NE(r.out.find("scene-dump: "), std::string::npos) << args;
        // A refusal must come before any frame is printed.
        EXPECT_TRUE(Lines(r.out, "frame ").empty()) << args;
    }
}

}  // namespace
