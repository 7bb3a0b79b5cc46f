// The navi-render command: every refusal is one line with its exit code, an
// EGL failure for gl says EGL's reason and falls back to nothing, and a run on
// a read-only data set changes nothing in it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/command_support.h"
#include "tests/tools/framewriter_fixture.h"

using namespace framewriter_test;

namespace {

using navi::commandtest::Output;
using navi::commandtest::ReadAll;

// Runs the command through the shell; prefix goes before it (environment,
// a user switch).
Output Command(const fs::path &work, const std::string &args, const std::string &prefix = "")
{
    return navi::commandtest::RunShell(prefix + " " + NAVI_RENDER_EXE + " " + args, work);
}

int Lines(const std::string &text)
{
    int n = 0;
    for (char c : text) {
        n += c == '\n';
    }
    return n;
}

class NaviRenderTest : public ::testing::Test {
protected:
    void SetUp() override { set_ = CopyDataSet(dir_.path()); }
    std::string Data() const { return "--data " + set_.string(); }
    std::string OutFile() const { return (dir_.path() / "frame.png").string(); }

    TempFolder dir_;
    fs::path set_;
};

// Each bad argument: exit 2, one line on stderr that names the problem,
// nothing on stdout and no picture.
TEST_F(NaviRenderTest, BadArgumentsAreRefusedWithOneLine)
{
    const std::string ok = Data() + " --out " + OutFile();
    struct Case {
        std::string args;
        const char *message;
    };
    const Case cases[] = {
        {ok + " --center 11.96,57.70 --scale-level 13 --zoom 3", "unknown option --zoom"},
        {ok + " --center 11.96,57.70 --scale-level 13 extra", "unknown option extra"},
        {ok + " --center 11.96,57.70 --scale-level", "missing value after --scale-level"},
        {ok + " --scale-level 13", "are required"},
        {"--center 11.96,57.70 --scale-level 13 --out " + OutFile(), "are required"},
        {Data() + " --center 11.96,57.70 --scale-level 13", "are required"},
        {ok + " --center 11.96 --scale-level 13", "malformed --center"},
        {ok + " --center 11.96,57.7x --scale-level 13", "malformed --center"},
        {ok + " --center a,b --scale-level 13", "malformed --center"},
        {ok + " --center nan,57 --scale-level 13", "malformed --center"},
        {ok + " --center 180.5,57.7 --scale-level 13", "longitude 180.5 outside -180..180"},
        {ok + " --center -181,57.7 --scale-level 13", "outside -180..180"},
        {ok + " --center 11.96,-0.5 --scale-level 13", "latitude -0.5 outside 0..89"},
        {ok + " --center 11.96,89.5 --scale-level 13", "outside 0..89"},
        {ok + " --center 11.96,90 --scale-level 13", "outside 0..89"},
        {ok + " --center 11.96,57.70 --scale-level 15", "--scale-level 15 outside 0..14"},
        {ok + " --center 11.96,57.70 --scale-level -1", "outside 0..14"},
        {ok + " --center 11.96,57.70 --scale-level 1.5", "malformed --scale-level"},
        {ok + " --center 11.96,57.70 --scale-level 99999999999999999999", "malformed --scale-level"},
        {ok + " --center 11.96,57.70 --scale-level 13 --mode 3", "--mode 3 outside 0..2"},
        {ok + " --center 11.96,57.70 --scale-level 13 --mode x", "malformed --mode"},
        {ok + " --center 11.96,57.70 --scale-level 13 --pitch 90.5", "--pitch 90.5 outside 0..90"},
        {ok + " --center 11.96,57.70 --scale-level 13 --pitch -1", "outside 0..90"},
        {ok + " --center 11.96,57.70 --scale-level 13 --rotation east", "malformed --rotation"},
        {ok + " --center 11.96,57.70 --scale-level 13 --size 15x480", "--size 15x480 outside 16..4096"},
        {ok + " --center 11.96,57.70 --scale-level 13 --size 800x4097", "outside 16..4096"},
        {ok + " --center 11.96,57.70 --scale-level 13 --size 800x", "malformed --size"},
        {ok + " --center 11.96,57.70 --scale-level 13 --size 800*480", "malformed --size"},
        {ok + " --center 11.96,57.70 --scale-level 13 --size 800.5x480", "malformed --size"},
        {ok + " --center 11.96,57.70 --scale-level 13 --backend vulkan", "--backend vulkan is neither gl nor soft"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Command(dir_.path(), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("navi-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(OutFile()));
    }
}

// A data set without one of the files a frame needs, or an output that cannot
// be written: exit 1 with one line, before the engine starts.
TEST_F(NaviRenderTest, IncompleteDataAndUnwritableOutputAreRefused)
{
    const std::string view = " --center 11.96,57.70 --scale-level 13";
    struct Case {
        const char *name;
        const char *remove;  // a file of the data set taken away for the case
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"no configuration", "PathorRes/Gconfig.dat", Data() + view + " --out " + OutFile(),
         "lacks the configuration (PathorRes/Gconfig.dat)"},
        {"no map database", "data/overall/global.dat", Data() + view + " --out " + OutFile(),
         "lacks the map database"},
        {"no theme", "PathorRes/theme_gl.dat", Data() + view + " --out " + OutFile(), "lacks the theme"},
        {"no pictures", "PathorRes/GResource.dat", Data() + view + " --out " + OutFile(), "lacks the pictures"},
        {"no fonts", "PathorRes/simhei.ttf", Data() + view + " --out " + OutFile(), "lacks the fonts"},
        {"no data folder", nullptr, "--data " + (dir_.path() / "none").string() + view + " --out " + OutFile(),
         "does not exist"},
        {"output folder missing", nullptr, Data() + view + " --out " + (dir_.path() / "no/frame.png").string(),
         "cannot write " + (dir_.path() / "no/frame.png").string()},
        {"output is a folder", nullptr, Data() + view + " --out " + dir_.path().string(), "it is a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path aside = dir_.path() / "aside";
        if (c.remove != nullptr) {
            fs::rename(set_ / c.remove, aside);
        }
        const Output r = Command(dir_.path(), c.args);
        if (c.remove != nullptr) {
            fs::rename(aside, set_ / c.remove);
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The printed bounds lie on the globe: a tall frame tilted almost to the
// horizon at the world's scale reaches past the pole on its horizon row, and
// frames beside the 180th meridian reach past it. Latitudes stay within
// -90..90, longitudes within -180..180 (a box across the meridian prints its
// west edge east of its east edge), and the box still holds the centre the
// frame was drawn around. An ordinary frame prints what it always printed.
TEST_F(NaviRenderTest, PrintedBoundsLieOnTheGlobe)
{
    struct Case {
        const char *view;
        double lon, lat;     // the centre
        bool acrossMeridian;
        const char *exact;   // the line printed before bounds were put on the globe, or null
    };
    const Case cases[] = {
        {"--center 11.96,57.70 --scale-level 13", 11.96, 57.70, false,
         "frame 800 480 bounds 11.9583040 57.6992810 11.9616970 57.7007200"},
        {"--center 11.96,57.70 --scale-level 0 --mode 2 --pitch 89 --size 480x800", 11.96, 57.70, false, nullptr},
        {"--center 179.99,88.99 --scale-level 10", 179.99, 88.99, true, nullptr},
        {"--center -179.99,0 --scale-level 9", -179.99, 0.0, true, nullptr},
        {"--center -179.999,30 --scale-level 8 --mode 1 --rotation 45", -179.999, 30.0, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.view);
        const Output r = Command(dir_.path(), Data() + " " + c.view + " --backend soft --out " + OutFile());
        ASSERT_EQ(r.status, 0) << r.err;
        int width = 0, height = 0;
        double west = 0, south = 0, east = 0, north = 0;
        char end = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "frame %d %d bounds %lf %lf %lf %lf%c", &width, &height, &west, &south,
                              &east, &north, &end),
                  7)
            << r.out;
        EXPECT_EQ(end, '\n');
        if (c.exact != nullptr) {
            EXPECT_EQ(r.out, std::string(c.exact) + "\n");
        }
        for (double lat : {south, north}) {
            EXPECT_GE(lat, -90.0) << r.out;
            EXPECT_LE(lat, 90.0) << r.out;
        }
        for (double lon : {west, east}) {
            EXPECT_GE(lon, -180.0) << r.out;
            EXPECT_LE(lon, 180.0) << r.out;
        }
        EXPECT_LT(south, c.lat) << r.out;
        EXPECT_GT(north, c.lat) << r.out;
        EXPECT_EQ(west > east, c.acrossMeridian) << r.out;
        // Unwrapped, the box is less than a turn wide and holds the centre.
        const double unwrappedEast = c.acrossMeridian ? east + 360.0 : east;
        EXPECT_LT(unwrappedEast - west, 360.0) << r.out;
        const double centre = c.lon < west ? c.lon + 360.0 : c.lon;
        EXPECT_GT(centre, west) << r.out;
        EXPECT_LT(centre, unwrappedEast) << r.out;
    }
}

// Without an EGL vendor, gl stops with EGL's own reason; the software backend
// is not tried in its place.
TEST_F(NaviRenderTest, NoEglContextForGlIsAnErrorNotAFallBack)
{
    const Output r = Command(dir_.path(), Data() + " --center 11.96,57.70 --scale-level 13 --out " + OutFile(),
                         "__EGL_VENDOR_LIBRARY_FILENAMES=" + (dir_.path() / "none.json").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("no EGL context for gl: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("EGL error 0x"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(OutFile()));
}

// A read-only data set: the engine starts on the temporary folder and the set
// is left exactly as it was. As root, permissions do not bind, so the command
// runs as an unprivileged user there.
TEST_F(NaviRenderTest, ReadOnlyDataSetIsLeftAsItWas)
{
    fs::create_directories(set_ / "Config");
    std::ofstream(set_ / "Config/GconfigUser.dat") << "stale user file";
    const fs::path outDir = dir_.path() / "out";
    fs::create_directory(outDir);
    fs::permissions(outDir, fs::perms::all);
    SetWritable(set_, false);
    const auto before = Snapshot(set_);
    const std::string prefix = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const Output r = Command(dir_.path(),
                         Data() + " --center 11.96,57.70 --scale-level 13 --backend soft --out " +
                             (outDir / "frame.png").string(),
                         prefix);
    EXPECT_TRUE(Snapshot(set_) == before);
    // Whatever the drawing gives, nothing failed for want of a writable set.
    EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not start"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Permission denied"), std::string::npos) << r.err;
    SetWritable(set_, true);
}

}  // namespace
