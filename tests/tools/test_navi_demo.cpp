// navi-demo's demo drive on the sample city, run as a program the way a user
// starts it: no arguments, in a fresh working folder, on the data set the
// build wrote beside the program. Checked from the outside:
//   - the lines: the route's maneuvers, the prompts as spoken, one arrival,
//     and a closing line whose counts are read back from the output folder
//     (frame-*.png, *.wav) and from the player's reports on stderr ("speak
//     <n> dropped" / "speak <n> cut"): every prompt line is a wave file, a
//     drop or a cut;
//   - the frames: the route line in the colour the theme writer's style table
//     gives the route ahead, and the junction view, whose vector background is
//     the picture the picture writer puts into the set's package;
//   - the wave files: a well-formed RIFF/WAVE head, speech in the samples, as
//     long as its prompt line's text takes to say;
//   - a run over files of an earlier one removes them; bad arguments are
//     refused with exit 2 and one line; the host loop takes --verbose.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/speech/wave_check.h"
#include "tests/tools/city_frames.h"
#include "tests/tools/command_support.h"
#include "tools/gresource/gresourcewriter.h"

namespace fs = std::filesystem;

namespace {

using navi::commandtest::Lines;
using navi::commandtest::Output;
using navi::commandtest::Quote;
using navi::commandtest::ReadAll;
namespace wave = navi::test::wave;

// The theme the data set's configuration chooses, by day; the demo draws at
// street level.
constexpr int32_t kTheme = 0;
constexpr int32_t kFrameLevel = 13;
// Theme key of the route ahead of the car.
constexpr int32_t kRouteAheadKey = 52;
// The junction view's vector background in the picture package.
constexpr int32_t kZoomBackgroundPicture = 0x0C010007;
// A pixel within this of a colour has that colour (RGB565 read back).
constexpr int kSameColour = 4;

class DemoFolder : public navi::commandtest::ScratchFolder {
public:
    DemoFolder() : ScratchFolder("navi-demo-test") {}
};

// navi-demo with args, its working folder dir, and env ("NAME=value ...") before it.
Output RunDemo(const std::vector<std::string> &args, const fs::path &dir, const std::string &env = "")
{
    std::string cmd = "cd " + Quote(dir.string()) + " && " + env + (env.empty() ? "" : " ") + Quote(NAVI_DEMO_EXE);
    for (const std::string &a : args) cmd += " " + Quote(a);
    return navi::commandtest::RunShell(cmd, dir);
}

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(size_t i) const
    {
        return (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    }
    size_t Pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// A PNG file as 8-bit RGB; empty when it cannot be read.
Picture ReadPng(const fs::path &path)
{
    Picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
        p.rgb.clear();
    } else {
        p.width = static_cast<int32_t>(image.width);
        p.height = static_cast<int32_t>(image.height);
    }
    png_image_free(&image);
    return p;
}

// Pixels of p within kSameColour of one of colours.
size_t CountColoured(const Picture &p, const std::set<uint32_t> &colours)
{
    size_t n = 0;
    for (size_t i = 0; i < p.Pixels(); ++i) n += city_frames::NearestDistance(p.At(i), colours) <= kSameColour ? 1 : 0;
    return n;
}

// The colours of a picture of the sample package as an RGB565 frame holds them.
std::set<uint32_t> PackagePictureColours(int32_t id)
{
    gresource::Package pkg;
    gresource::AddZoomPictures(pkg);
    std::set<uint32_t> out;
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id != id) continue;
        for (size_t i = 0; i + 1 < p.payload.size() && i < static_cast<size_t>(p.width * p.height) * 2; i += 2) {
            const uint16_t w = static_cast<uint16_t>(p.payload[i] | (p.payload[i + 1] << 8));
            const std::vector<uint8_t> rgb = navi::framewriter::rgbFromRgb565(std::span<const uint16_t>(&w, 1));
            out.insert((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]);
        }
    }
    return out;
}

// ---- The demo drive, run once for the suite ----------------------------------------------

struct ClosingLine {
    bool parsed = false;
    std::string folder;
    int frames = -1, waves = -1, promptLines = -1, dropped = -1, cut = -1;
};

// "demo: DIR holds F frames (frame-*.png) and W spoken prompts (*.wav); of P
// prompt lines the player dropped D and cut C", exactly.
ClosingLine ParseClosing(const std::string &line)
{
    ClosingLine c;
    const std::string head = "demo: ";
    const size_t holds = line.find(" holds ");
    if (line.rfind(head, 0) != 0 || holds == std::string::npos || holds <= head.size()) return c;
    const std::string folder = line.substr(head.size(), holds - head.size());
    int f = -1, w = -1, p = -1, d = -1, k = -1;
    if (std::sscanf(line.c_str() + holds,
                    " holds %d frames (frame-*.png) and %d spoken prompts (*.wav); of %d prompt lines the player "
                    "dropped %d and cut %d",
                    &f, &w, &p, &d, &k) != 5) {
        return c;
    }
    char again[512];
    std::snprintf(again, sizeof again,
                  "demo: %s holds %d frames (frame-*.png) and %d spoken prompts (*.wav); of %d prompt lines the "
                  "player dropped %d and cut %d",
                  folder.c_str(), f, w, p, d, k);
    if (line != again) return c;
    c = {true, folder, f, w, p, d, k};
    return c;
}

// "speak <nnn> dropped" or "speak <nnn> cut": the line number and the word; 0 otherwise.
int SpeakReport(const std::string &line, std::string *what)
{
    if (line.size() < 10 || line.rfind("speak ", 0) != 0 || line[9] != ' ') return 0;
    for (size_t i = 6; i < 9; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    }
    *what = line.substr(10);
    return *what == "dropped" || *what == "cut" ? std::stoi(line.substr(6, 3)) : 0;
}

struct Prompt {
    double t = 0;
    long metres = 0;
    std::string text;
};

struct DemoRun {
    Output output;
    std::vector<std::string> lines;
    std::vector<std::string> kinds;  // first word of each line
    std::vector<std::string> maneuvers;
    std::vector<Prompt> prompts;
    std::set<int> dropped;  // "speak <nnn> dropped" on stderr
    std::set<int> cut;      // "speak <nnn> cut"
    std::vector<std::string> otherErr;
    fs::path out;           // the output folder
    std::vector<std::string> frameNames;  // sorted
    std::set<std::string> waveNames;
    std::set<std::string> others;  // the folder's other files
};

class NaviDemoDrive : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new DemoFolder;
        run_ = new DemoRun;
        DemoRun &r = *run_;
        r.out = folder_->path() / "navi-demo-out";
        // Files of an earlier run that this one does not write again, and one
        // that is no output of the demo.
        fs::create_directories(r.out);
        for (const char *stale : {"frame-999999.png", "999.wav", "notes.txt"}) {
            std::ofstream(r.out / stale) << "earlier";
        }
        r.output = RunDemo({}, folder_->path());
        r.lines = Lines(r.output.out);
        for (const std::string &line : r.lines) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            r.kinds.push_back(kind);
            if (kind == "maneuver") {
                r.maneuvers.push_back(line);
            } else if (kind == "prompt") {
                Prompt p;
                in >> p.t >> p.metres;
                std::getline(in >> std::ws, p.text);
                r.prompts.push_back(p);
            }
        }
        for (const std::string &line : Lines(r.output.err)) {
            std::string what;
            if (const int n = SpeakReport(line, &what); n > 0) {
                (what == "dropped" ? r.dropped : r.cut).insert(n);
            } else {
                r.otherErr.push_back(line);
            }
        }
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(r.out, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png") {
                r.frameNames.push_back(name);
            } else if (entry.path().extension() == ".wav") {
                r.waveNames.insert(name);
            } else {
                r.others.insert(name);
            }
        }
        std::sort(r.frameNames.begin(), r.frameNames.end());
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete folder_;
        run_ = nullptr;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(run_->output.status, 0) << run_->output.out << run_->output.err; }

    static DemoFolder *folder_;
    static DemoRun *run_;
};

DemoFolder *NaviDemoDrive::folder_ = nullptr;
DemoRun *NaviDemoDrive::run_ = nullptr;

std::string SpokenName(size_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03zu.wav", n);
    return name;
}

// The drive as navi-drive prints it: the maneuvers first, then the prompts in
// time order, one arrival after them, and the closing line last.
TEST_F(NaviDemoDrive, PrintsTheManeuversThePromptsAndTheArrival)
{
    const DemoRun &r = *run_;
    EXPECT_TRUE(r.otherErr.empty()) << r.output.err;
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_GE(r.maneuvers.size(), 5u) << "a drive across the city turns several times";
    EXPECT_FALSE(r.prompts.empty());
    std::vector<std::string> kinds(r.kinds.begin(), r.kinds.end() - 1);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "maneuver");
    EXPECT_EQ(kinds.back(), "arrive");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "arrive"), 1);
    const auto firstPrompt = std::find(kinds.begin(), kinds.end(), "prompt");
    EXPECT_TRUE(std::all_of(kinds.begin(), firstPrompt, [](const std::string &k) { return k == "maneuver"; }));
    EXPECT_TRUE(std::all_of(firstPrompt, kinds.end() - 1, [](const std::string &k) { return k == "prompt"; }));
    EXPECT_EQ(r.kinds.back(), "demo:");
    // The last maneuver is the destination (turn kind 6).
    std::istringstream last(r.maneuvers.back());
    std::string word, n, lon, lat;
    int kind = -1;
    last >> word >> n >> lon >> lat >> kind;
    EXPECT_EQ(kind, 6) << r.maneuvers.back();
    for (size_t i = 1; i < r.prompts.size(); ++i) EXPECT_GE(r.prompts[i].t, r.prompts[i - 1].t);
    // No engine messages without --verbose.
    EXPECT_EQ(std::count(r.kinds.begin(), r.kinds.end(), "message"), 0);
}

// The closing line names the folder and counts what is in it; every prompt
// line is accounted for as its own wave file, a drop or a cut.
TEST_F(NaviDemoDrive, ClosingLineCountsTheFolder)
{
    const DemoRun &r = *run_;
    const ClosingLine c = ParseClosing(r.lines.back());
    ASSERT_TRUE(c.parsed) << r.lines.back();
    EXPECT_EQ(c.folder, "navi-demo-out");
    EXPECT_EQ(c.frames, static_cast<int>(r.frameNames.size()));
    EXPECT_EQ(c.waves, static_cast<int>(r.waveNames.size()));
    EXPECT_EQ(c.promptLines, static_cast<int>(r.prompts.size()));
    EXPECT_EQ(c.dropped, static_cast<int>(r.dropped.size()));
    EXPECT_EQ(c.cut, static_cast<int>(r.cut.size()));
    EXPECT_EQ(c.waves + c.dropped + c.cut, c.promptLines);
    // The n-th prompt line's file, unless the player dropped or cut it.
    std::set<std::string> expected;
    for (size_t n = 1; n <= r.prompts.size(); ++n) {
        const bool dropped = r.dropped.count(static_cast<int>(n)) != 0;
        const bool cut = r.cut.count(static_cast<int>(n)) != 0;
        EXPECT_FALSE(dropped && cut) << n;
        if (!dropped && !cut) expected.insert(SpokenName(n));
    }
    EXPECT_EQ(r.waveNames, expected);
    // The earlier run's frames and waves are gone; other files stay.
    EXPECT_EQ(std::count(r.frameNames.begin(), r.frameNames.end(), "frame-999999.png"), 0);
    EXPECT_EQ(r.waveNames.count("999.wav"), 0u);
    EXPECT_EQ(r.others, (std::set<std::string>{"notes.txt"}));
}

// Frames of the drive: enough of them, each a whole picture of the route
// line ahead of the car; some with the junction view, some without.
TEST_F(NaviDemoDrive, FramesShowTheRouteAndTheJunctionView)
{
    const DemoRun &r = *run_;
    ASSERT_GE(r.frameNames.size(), 5u);
    EXPECT_LE(r.frameNames.size(), 40u);
    const std::set<uint32_t> route = city_frames::KeyColours(kTheme, {kRouteAheadKey}, false, kFrameLevel);
    const std::set<uint32_t> zoomBackground = PackagePictureColours(kZoomBackgroundPicture);
    ASSERT_FALSE(zoomBackground.empty()) << "the package's junction view background";
    // The background colour is the junction view's own: nothing else in
    // the frames' theme comes near it.
    for (uint32_t c : zoomBackground) {
        EXPECT_GT(city_frames::NearestDistance(c, city_frames::RoadColours(kTheme, false, kFrameLevel)), kSameColour);
        EXPECT_GT(city_frames::NearestDistance(c, city_frames::BackgroundColours(kTheme, false, kFrameLevel)),
                  kSameColour);
    }
    size_t withJunction = 0;
    size_t withoutJunction = 0;
    size_t withRoute = 0;
    std::set<std::string> distinct;
    for (const std::string &name : r.frameNames) {
        SCOPED_TRACE(name);
        const Picture p = ReadPng(r.out / name);
        ASSERT_FALSE(p.rgb.empty());
        EXPECT_EQ(p.width, 800);
        EXPECT_EQ(p.height, 480);
        distinct.insert(std::string(p.rgb.begin(), p.rgb.end()));
        withRoute += CountColoured(p, route) >= 200 ? 1 : 0;
        const double zoomShare =
            static_cast<double>(CountColoured(p, zoomBackground)) / static_cast<double>(p.Pixels());
        // The view fills a part of the frame: a few road lines over it.
        withJunction += zoomShare >= 0.10 ? 1 : 0;
        withoutJunction += zoomShare < 0.001 ? 1 : 0;
    }
    // The car moves: the frames differ. The route ahead shows until the
    // last stretch before the destination.
    EXPECT_GT(distinct.size(), r.frameNames.size() / 2);
    EXPECT_GE(withRoute + 1, r.frameNames.size());
    EXPECT_GE(withJunction, 1u);
    EXPECT_GE(withoutJunction, 1u);
}

// Each wave file: a canonical PCM head whose sizes match the file, and
// speech in the samples for as long as its prompt line's text takes.
TEST_F(NaviDemoDrive, EveryWaveIsSpokenAudio)
{
    const DemoRun &r = *run_;
    ASSERT_FALSE(r.waveNames.empty());
    for (size_t n = 1; n <= r.prompts.size(); ++n) {
        const std::string name = SpokenName(n);
        if (r.waveNames.count(name) == 0) continue;
        SCOPED_TRACE(name + " " + r.prompts[n - 1].text);
        const std::vector<uint8_t> b = wave::fileBytes((r.out / name).string());
        ASSERT_GE(b.size(), 44u);
        const wave::HeadFields h = wave::headFields(b);
        EXPECT_EQ(h.riff, "RIFF");
        EXPECT_EQ(h.wave, "WAVE");
        EXPECT_EQ(h.fmt, "fmt ");
        EXPECT_EQ(h.fmtSize, 16u);
        EXPECT_EQ(h.format, 1u) << "PCM";
        EXPECT_EQ(h.bits, 16u);
        EXPECT_EQ(h.channels, 1u);
        EXPECT_GE(h.sampleRate, 8000u);
        EXPECT_EQ(h.blockAlign, 2u);
        EXPECT_EQ(h.byteRate, h.sampleRate * 2u);
        EXPECT_EQ(h.data, "data");
        EXPECT_EQ(h.riffSize, b.size() - 8);
        EXPECT_EQ(h.dataSize, b.size() - 44);
        if (h.sampleRate == 0) continue;

        // Between 80 and 800 ms a spoken syllable of the text; mostly above
        // -40 dBFS in 20 ms windows.
        const size_t samples = (b.size() - 44) / 2;
        const size_t syllables = wave::spokenSyllables(r.prompts[n - 1].text);
        ASSERT_GT(syllables, 0u);
        const double perSyllable = static_cast<double>(samples) / h.sampleRate / static_cast<double>(syllables);
        EXPECT_GE(perSyllable, 0.08);
        EXPECT_LE(perSyllable, 0.8);
        const size_t window = h.sampleRate / 50;
        size_t windows = 0, loud = 0;
        for (size_t w = 0; w + window <= samples; w += window, ++windows) {
            double energy = 0;
            for (size_t k = w; k < w + window; ++k) {
                const double v = static_cast<int16_t>(wave::le16(b, 44 + 2 * k));
                energy += v * v;
            }
            loud += std::sqrt(energy / static_cast<double>(window)) > 328 ? 1 : 0;
        }
        EXPECT_GE(loud * 2, windows);
    }
}

// Points, speed and folder of one's own, and --verbose: the engine's
// messages among the lines, the route to the point asked for, the files in
// the folder named. With NAVI_AUDIO=alsa the spoken prompts are played after
// the drive (here on ALSA's "null" device, which takes the samples without a
// sound card), each after its prompt line again.
TEST(NaviDemoOptions, DrivesBetweenThePointsGivenIntoTheFolderGiven)
{
    DemoFolder dir;
    const double toLon = 11.9680, toLat = 57.7060;
    const Output o = RunDemo({"--from", "11.9560,57.7040", "--to", "11.9680,57.7060", "--speed", "90", "--out",
                              "drives/one", "--verbose"},
                             dir.path(), "NAVI_AUDIO=alsa:null");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_FALSE(lines.empty());
    size_t messages = 0;
    bool planned = false;
    std::string destination;
    std::vector<std::string> drivePrompts;   // before the arrival
    std::vector<std::string> playedPrompts;  // after it
    bool arrived = false;
    for (const std::string &line : lines) {
        if (line.rfind("arrive ", 0) == 0) arrived = true;
        if (line.rfind("prompt ", 0) == 0) (arrived ? playedPrompts : drivePrompts).push_back(line);
        if (line.rfind("message ", 0) == 0) {
            std::istringstream in(line.substr(8));
            long id = 0, w = 0, l = 0;
            std::string rest;
            EXPECT_TRUE(in >> id >> w >> l && !(in >> rest)) << line;
            planned = planned || id == 1026;
            ++messages;
        } else if (line.rfind("maneuver ", 0) == 0) {
            destination = line;
        }
    }
    EXPECT_GT(messages, 0u);
    EXPECT_TRUE(planned) << "the route planner's message 1026";
    // The destination maneuver lies at the point asked for.
    std::istringstream in(destination);
    std::string word, n;
    double lon = 0, lat = 0;
    int kind = -1;
    in >> word >> n >> lon >> lat >> kind;
    EXPECT_EQ(kind, 6) << destination;
    EXPECT_NEAR(lon, toLon, 0.001) << destination;
    EXPECT_NEAR(lat, toLat, 0.001) << destination;

    const ClosingLine c = ParseClosing(lines.back());
    ASSERT_TRUE(c.parsed) << lines.back();
    EXPECT_EQ(c.folder, "drives/one");
    size_t frames = 0, waves = 0;
    for (const auto &entry : fs::directory_iterator(dir.path() / "drives" / "one")) {
        const std::string name = entry.path().filename().string();
        frames += name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png" ? 1 : 0;
        waves += entry.path().extension() == ".wav" ? 1 : 0;
    }
    EXPECT_EQ(c.frames, static_cast<int>(frames));
    EXPECT_GE(frames, 1u);
    EXPECT_EQ(c.waves, static_cast<int>(waves));
    EXPECT_EQ(c.promptLines, static_cast<int>(drivePrompts.size()));
    EXPECT_EQ(c.waves + c.dropped + c.cut, c.promptLines);
    EXPECT_FALSE(fs::exists(dir.path() / "navi-demo-out"));

    // Played aloud: the prompt lines that kept a wave file, in drive order.
    std::vector<std::string> kept;
    for (size_t n = 1; n <= drivePrompts.size(); ++n) {
        if (fs::exists(dir.path() / "drives" / "one" / SpokenName(n))) kept.push_back(drivePrompts[n - 1]);
    }
#ifdef NAVI_TEST_HAVE_ALSA
    EXPECT_EQ(playedPrompts, kept);
#else
    EXPECT_TRUE(playedPrompts.empty());
#endif
}

// A drive that starts on a connector between meshes, where the panel reads no
// distance to the destination until the car reaches the route's first road:
// the frames still come at the drive's pace, about six spread over the drive
// (at most three times as many, the drive taking at most three times the
// route's time at its speed) and one each time a junction view opens (before
// a maneuver), not one a tick.
TEST(NaviDemoOptions, FramesAtTheDrivesPaceFromAConnectorStart)
{
    DemoFolder dir;
    const Output o = RunDemo({"--from", "11.9400,57.6700", "--to", "11.9300,57.6950", "--speed", "90", "--out",
                              "connector"},
                             dir.path());
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    size_t maneuvers = 0;
    for (const std::string &line : Lines(o.out)) maneuvers += line.rfind("maneuver ", 0) == 0 ? 1 : 0;
    std::vector<long> ticks;
    for (const auto &entry : fs::directory_iterator(dir.path() / "connector")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png") {
            ticks.push_back(std::stol(name.substr(6)));
        }
    }
    std::sort(ticks.begin(), ticks.end());
    ASSERT_GE(maneuvers, 2u) << o.out;
    ASSERT_GE(ticks.size(), 5u);
    EXPECT_LE(ticks.size(), 3 * 6 + 1 + maneuvers);
    const ClosingLine c = ParseClosing(Lines(o.out).back());
    ASSERT_TRUE(c.parsed) << o.out;
    EXPECT_EQ(c.frames, static_cast<int>(ticks.size()));
    std::printf("%zu frames at ticks %ld..%ld, %zu maneuvers\n", ticks.size(), ticks.front(), ticks.back(), maneuvers);
}

// ---- Arguments -------------------------------------------------------------------------------

// A bad argument: exit 2, one line on stderr, nothing printed or written.
TEST(NaviDemoArguments, RefusesBadArgumentsWithOneLine)
{
    DemoFolder dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--from", "11.95", "--to", "11.96,57.70"},
        {"--from", "11.95,57.70x", "--to", "11.96,57.70"},
        {"--from", "11.95,97.70", "--to", "11.96,57.70"},
        {"--from", "11.95,57.70"},
        {"--speed", "2"},
        {"--speed", "60.5"},
        {"--out"},
        {"--seconds", "1", "--out", "x"},
        {"--drive", "11.95,57.70,11.96,57.70", "--from", "11.95,57.70", "--to", "11.96,57.70"},
    };
    for (const std::vector<std::string> &args : cases) {
        std::string joined;
        for (const std::string &a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Output o = RunDemo(args, dir.path());
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        const std::vector<std::string> err = Lines(o.err);
        ASSERT_EQ(err.size(), 1u) << o.err;
        EXPECT_EQ(err[0].rfind("navi-demo: ", 0), 0u) << err[0];
        EXPECT_FALSE(fs::exists(dir.path() / "navi-demo-out"));
        EXPECT_FALSE(fs::exists(dir.path() / "x"));
    }
}

// The host loop runs as before and takes --verbose.
TEST(NaviDemoArguments, HostLoopTakesVerbose)
{
    DemoFolder dir;
    const Output o = RunDemo({"--seconds", "0", "--verbose"}, dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "startup 0"), lines.end()) << o.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cleanup 0"), lines.end()) << o.out;
    EXPECT_FALSE(fs::exists(dir.path() / "navi-demo-out"));
}

}  // namespace
