// The navi-replay command and its library on the sample city: one line per
// RMC with a valid checksum (void ones included, bad checksums skipped) with
// the sentence's own time and position, the parser chosen by the talkers,
// identical runs, hostile logs (time backwards, repeated epochs, a 10 km
// jump, a gap of days), the engine clock's steps, frames that follow the
// car, and every refusal with its exit code. Logs are written by
// tools/nmeawriter; expectations come from the fixes written, not from the
// command's own parsing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_services.h"
#include "platform/runloop/runloop.h"
#include "tools/navi-replay/replay.h"
#include "tools/nmeawriter/nmea_writer.h"
#include "tools/tracegen/road_graph.h"
#include "tools/tracegen/tracegen.h"
#include "tests/support/mapmatch_eval.h"
#include "tests/tools/command_support.h"

namespace fs = std::filesystem;
namespace nw = navi::tools;
namespace rp = navi::replay;

namespace {

// Sample-city streets (west Gothenburg).
constexpr double kLat = 57.7000;
constexpr double kLon = 11.9500;
// Metres per degree of latitude, and of longitude at kLat.
constexpr double kMetresPerDegree = 111195.0;
const int64_t kStartMs = nw::nmeaEpochMs(2014, 1, 31, 12, 0, 0);

using navi::commandtest::Lines;
using navi::commandtest::Output;
using navi::commandtest::ReadAll;

// A fresh folder, removed at the end.
class TempFolder : public navi::commandtest::ScratchFolder {
public:
    TempFolder() : ScratchFolder("navi-replay-test") {}
};

// A fix k seconds into a drive north-east at about 36 km/h.
nw::NmeaFix FixAt(int k, char status = 'A')
{
    nw::NmeaFix f;
    f.timeMs = kStartMs + 1000 * int64_t{k};
    f.lat = kLat + 0.00006 * k;
    f.lon = kLon + 0.0001 * k;
    f.speedKmh = 36.0;
    f.course = 45.0;
    f.altitude = 20.0;
    f.status = status;
    f.satellitesUsed = 8;
    return f;
}

// One line parsed back: fields and the name (the rest of the line).
struct Line {
    std::string time;
    double rawLon = 0, rawLat = 0, lon = 0, lat = 0, heading = 0;
    int onRoad = -1;
    std::string name;
};

// digits '.' decimals digits, with an optional leading '-'.
bool Fixed(const std::string &t, size_t decimals, bool sign)
{
    size_t i = sign && !t.empty() && t[0] == '-' ? 1 : 0;
    const size_t dot = t.find('.');
    if (dot == std::string::npos || dot <= i || t.size() - dot - 1 != decimals) return false;
    for (; i < t.size(); ++i) {
        if (i != dot && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
}

// "fix <time> <lon> <lat> <lon> <lat> <0|1> <heading> <name...>" in its exact
// number formats.
bool ParseLine(const std::string &text, Line *out)
{
    std::vector<std::string> tokens;
    size_t at = 0;
    while (tokens.size() < 8) {
        const size_t space = text.find(' ', at);
        if (space == std::string::npos) return false;
        tokens.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    out->name = text.substr(at);
    if (tokens[0] != "fix" || tokens[1].size() != 9 || !Fixed(tokens[1], 2, false) || out->name.empty()) return false;
    for (size_t k = 2; k <= 5; ++k) {
        if (!Fixed(tokens[k], 7, true)) return false;
    }
    if ((tokens[6] != "0" && tokens[6] != "1") || !Fixed(tokens[7], 1, false)) return false;
    out->time = tokens[1];
    out->rawLon = std::stod(tokens[2]);
    out->rawLat = std::stod(tokens[3]);
    out->lon = std::stod(tokens[4]);
    out->lat = std::stod(tokens[5]);
    out->onRoad = tokens[6] == "1" ? 1 : 0;
    out->heading = std::stod(tokens[7]);
    return true;
}

class NaviReplay : public ::testing::Test {
protected:
    fs::path Write(const std::string &name, const std::string &text)
    {
        const fs::path p = dir_.path() / name;
        EXPECT_TRUE(nw::nmeaWriteFile(p.string(), text));
        return p;
    }
    Output Command(const std::string &args)
    {
        return navi::commandtest::RunShell(std::string(NAVI_REPLAY_EXE) + " " + args, dir_.path());
    }
    Output Replay(const fs::path &log, const std::string &more = "")
    {
        return Command(std::string("--data ") + NAVI_DATA + " --nmea " + log.string() + more);
    }

    TempFolder dir_;
};

// ---- Lines --------------------------------------------------------------------------------

// Valid, void with a position, void without one, a bad checksum, a sentence
// without CR and a GGA-only epoch: a line for each RMC the parser takes, in
// log order, with the sentence's time and position; the car record's fields
// in range and "-" for a car on no road.
TEST_F(NaviReplay, OneLinePerRmcWithAValidChecksum)
{
    nw::NmeaWriteOptions bad;
    bad.flaws.badChecksum = true;
    nw::NmeaWriteOptions noCr;
    noCr.flaws.noCR = true;
    // The void sentence without a position, as receivers send before a fix.
    const std::string voidEmpty =
        nw::nmeaSentence("GPRMC," + nw::nmeaTime(FixAt(3).timeMs) + ",V,,,,,,," + nw::nmeaDate(FixAt(3).timeMs) +
                         ",,,N");
    std::string log = nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(0)) + nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(1)) +
                      nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(2, 'V')) + voidEmpty +
                      nw::nmeaRmc(nw::NmeaTalker::GP, FixAt(4), bad) + nw::nmeaRmc(nw::NmeaTalker::GP, FixAt(5), noCr) +
                      nw::nmeaGga(nw::NmeaTalker::GP, FixAt(6)) + nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(7));
    const Output r = Replay(Write("mixed.nmea", log));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    struct Want {
        const char *time;
        int fix;  // the fix whose position the line shows; -1 for none
    };
    const Want want[] = {{"120000.00", 0}, {"120001.00", 1}, {"120002.00", 2}, {"120003.00", -1}, {"120007.00", 7}};
    ASSERT_EQ(lines.size(), std::size(want)) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        Line l;
        ASSERT_TRUE(ParseLine(lines[i], &l));
        EXPECT_EQ(l.time, want[i].time);
        const double lat = want[i].fix < 0 ? 0.0 : FixAt(want[i].fix).lat;
        const double lon = want[i].fix < 0 ? 0.0 : FixAt(want[i].fix).lon;
        // Four decimals of a minute: within 1e-6 degree.
        EXPECT_NEAR(l.rawLat, lat, 1e-6);
        EXPECT_NEAR(l.rawLon, lon, 1e-6);
        EXPECT_LT(l.heading, 360.0);
        if (l.onRoad == 0) {
            EXPECT_EQ(l.name, "-");
        }
        // The car stays in the city (within 2 km of the first fix).
        EXPECT_LT(std::hypot((l.lat - kLat) * kMetresPerDegree, (l.lon - kLon) * kMetresPerDegree * 0.535), 2000.0);
    }
}

// The sentence's time as written, cut to two decimals; southern and western
// positions negative; refusals of other talkers, bad checksums and overlong
// sentences.
TEST(NaviReplayRmc, ReadsTheSentenceAsWritten)
{
    struct Case {
        std::string body;  // between '$' and '*'
        bool taken;
        const char *time;
        double lat;
        double lon;
    };
    const Case cases[] = {
        {"GPRMC,123519,A,4807.0380,N,01131.0000,E,022.4,084.4,230394,003.1,W", true, "123519.00", 48.1173, 11.516667},
        {"GPRMC,123519.5,A,4807.0380,S,01131.0000,W,022.4,084.4,230394,,", true, "123519.50", -48.1173, -11.516667},
        {"GPRMC,123519.678,V,,,,,,,230394,,", true, "123519.67", 0.0, 0.0},
        {"GPRMC,,V,,,,,,,,,", true, "000000.00", 0.0, 0.0},
        {"GPRMC,123519,A,4807.0380,N,0113X.0000,E,,,230394,,", true, "123519.00", 48.1173, 0.0},
        {"GNRMC,123519,A,4807.0380,N,01131.0000,E,,,230394,,", false, "", 0, 0},
        {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, "", 0, 0},
        {"GPRMC,123519,A,4807.0380,N,01131.0000,E,,,230394," + std::string(80, '0'), false, "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        std::string sentence = nw::nmeaSentence(c.body);
        sentence.resize(sentence.size() - 2);  // CR LF
        rp::RmcFields f;
        ASSERT_EQ(rp::readRmc(sentence, rp::LogFormat::Gps, 0, &f), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(f.time, c.time);
        EXPECT_NEAR(f.lat, c.lat, 1e-6);
        EXPECT_NEAR(f.lon, c.lon, 1e-6);
    }
    std::string broken = nw::nmeaSentence("GPRMC,123519,A,4807.0380,N,01131.0000,E,,,230394,,", {true});
    broken.resize(broken.size() - 2);
    rp::RmcFields f;
    EXPECT_FALSE(rp::readRmc(broken, rp::LogFormat::Gps, 0, &f));
}

// Times of the clock: a date's midnight plus the time of day; a sentence
// without a date keeps the last one.
TEST(NaviReplayRmc, EpochClockRunsOverMidnight)
{
    nw::NmeaFix late = FixAt(0);
    late.timeMs = nw::nmeaEpochMs(2014, 1, 31, 23, 59, 59);
    nw::NmeaFix early = late;
    early.timeMs += 1000;
    const std::string undated = nw::nmeaSentence("GPRMC,000001.00,A,5742.0000,N,01157.0000,E,,,,,");
    const std::string log =
        nw::nmeaRmc(nw::NmeaTalker::GP, late) + nw::nmeaRmc(nw::NmeaTalker::GP, early) + undated;
    const std::vector<rp::Epoch> epochs = rp::splitEpochs(log, rp::LogFormat::Gps);
    ASSERT_EQ(epochs.size(), 3u);
    EXPECT_EQ(epochs[1].rmc.clockMs - epochs[0].rmc.clockMs, 1000);
    EXPECT_EQ(epochs[2].rmc.clockMs - epochs[1].rmc.clockMs, 1000);
    // The epochs cover the log without a gap.
    EXPECT_EQ(epochs[0].begin, 0u);
    EXPECT_EQ(epochs[1].begin, epochs[0].end);
    EXPECT_EQ(epochs[2].end, log.size());
}

TEST(NaviReplayRmc, FormatFollowsTheTalkers)
{
    struct Case {
        std::string log;
        rp::LogFormat format;
    };
    const Case cases[] = {
        {nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(0)), rp::LogFormat::Gps},
        {nw::nmeaEpoch(nw::NmeaTalker::GN, FixAt(0)), rp::LogFormat::Beidou},
        {nw::nmeaEpoch(nw::NmeaTalker::BD, FixAt(0)), rp::LogFormat::Beidou},
        {nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(0)) + nw::nmeaGsv(nw::NmeaTalker::BD, FixAt(0))[0],
         rp::LogFormat::Beidou},
        {"", rp::LogFormat::Gps},
    };
    for (const Case &c : cases) EXPECT_EQ(rp::detectFormat(c.log), c.format) << c.log;
    // A BeiDou log's RMC sentences are read as BeiDou ones only.
    const std::string gn = nw::nmeaLog(nw::NmeaTalker::GN, {FixAt(0), FixAt(1)});
    EXPECT_EQ(rp::splitEpochs(gn, rp::LogFormat::Beidou).size(), 2u);
    EXPECT_EQ(rp::splitEpochs(gn, rp::LogFormat::Gps).size(), 0u);
}

TEST(NaviReplayLine, HeadingAndNameAsPrinted)
{
    rp::RmcFields rmc;
    rmc.time = "120000.00";
    rmc.lon = -0.5;
    rmc.lat = 57.25;
    rp::CarFields car;
    car.lon = 11.95;
    car.lat = 57.7;
    // Kernel headings count from east, counter-clockwise.
    struct Case {
        float kernel;
        const char *shown;
    };
    const Case cases[] = {{90.0f, "0.0"}, {0.0f, "90.0"}, {180.0f, "270.0"}, {270.0f, "180.0"},
                          {45.0f, "45.0"}, {90.04f, "0.0"}, {89.96f, "0.0"}, {-45.0f, "135.0"}};
    for (const Case &c : cases) {
        car.direction = rp::directionOfKernel(c.kernel);
        const std::string line = rp::formatLine(rmc, car);
        EXPECT_EQ(line, std::string("fix 120000.00 -0.5000000 57.2500000 11.9500000 57.7000000 0 ") + c.shown + " -")
            << c.kernel;
    }
    car.direction = 0.0;
    car.onRoad = true;
    car.roadName = "Första Långgatan\nEast";
    EXPECT_EQ(rp::formatLine(rmc, car),
              "fix 120000.00 -0.5000000 57.2500000 11.9500000 57.7000000 1 0.0 Första Långgatan East");
}

// ---- Runs ---------------------------------------------------------------------------------

// Two runs, and a run drawing frames, print the same lines.
TEST_F(NaviReplay, RunsAreIdentical)
{
    std::vector<nw::NmeaFix> fixes;
    for (int k = 0; k < 40; ++k) fixes.push_back(FixAt(k, k >= 20 && k < 25 ? 'V' : 'A'));
    const fs::path log = Write("drive.nmea", nw::nmeaLog(nw::NmeaTalker::GP, fixes));
    const Output a = Replay(log);
    const Output b = Replay(log);
    fs::create_directory(dir_.path() / "frames");
    const Output c = Replay(log, " --frames " + (dir_.path() / "frames").string() + " --every 10 --backend soft");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(Lines(a.out).size(), 40u);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(a.out, c.out);
}

// Time going backwards, a repeated epoch, a 10 km jump and a gap of three
// days: every line comes, quickly.
TEST_F(NaviReplay, HostileLogsEndWithALinePerRmc)
{
    std::vector<nw::NmeaFix> fixes;
    for (int k = 0; k < 10; ++k) fixes.push_back(FixAt(k));
    fixes.push_back(FixAt(4));        // backwards
    fixes.push_back(FixAt(4));        // repeated
    nw::NmeaFix jump = FixAt(5);
    jump.lat += 10000.0 / kMetresPerDegree;
    fixes.push_back(jump);            // 10 km north
    for (int k = 6; k < 10; ++k) fixes.push_back(FixAt(k));
    nw::NmeaFix later = FixAt(10);
    later.timeMs += int64_t{3} * 86400000;
    fixes.push_back(later);           // three days on
    fixes.push_back(FixAt(11));       // and back
    const Output r = Replay(Write("hostile.nmea", nw::nmeaLog(nw::NmeaTalker::GP, fixes)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), fixes.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        Line l;
        ASSERT_TRUE(ParseLine(lines[i], &l)) << lines[i];
        EXPECT_EQ(l.time, nw::nmeaTime(fixes[i].timeMs));
        EXPECT_NEAR(l.rawLat, fixes[i].lat, 1e-6);
    }
}

TEST_F(NaviReplay, NoRmcPrintsNothing)
{
    const std::string ggaOnly = nw::nmeaGga(nw::NmeaTalker::GP, FixAt(0)) + nw::nmeaGga(nw::NmeaTalker::GP, FixAt(1));
    for (const std::string &log : {std::string(), ggaOnly, std::string("not a receiver log\n")}) {
        const Output r = Replay(Write("quiet.nmea", log));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(NaviReplay, RefusalsHaveAMessageAndAnExitCode)
{
    const std::string log = Write("ok.nmea", nw::nmeaEpoch(nw::NmeaTalker::GP, FixAt(0))).string();
    const std::string data = std::string("--data ") + NAVI_DATA;
    const std::string frames = dir_.path().string();
    struct Case {
        std::string args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {data, 2, "--data DIR and --nmea FILE are required"},
        {"--nmea " + log, 2, "--data DIR and --nmea FILE are required"},
        {data + " --nmea " + log + " --speed 3", 2, "unknown option --speed"},
        {data + " --nmea", 2, "missing value after --nmea"},
        {data + " --nmea " + log + " --frames " + frames, 2, "go together"},
        {data + " --nmea " + log + " --every 2", 2, "go together"},
        {data + " --nmea " + log + " --frames " + frames + " --every 0", 2, "--every 0 must be at least 1"},
        {data + " --nmea " + log + " --frames " + frames + " --every -3", 2, "must be at least 1"},
        {data + " --nmea " + log + " --frames " + frames + " --every x", 2, "malformed --every"},
        {data + " --nmea " + log + " --frames " + frames + "/none --every 1", 2, "is not a folder"},
        {data + " --nmea " + log + " --backend vulkan", 2, "neither gl nor soft"},
        {data + " --nmea " + frames + "/none.nmea", 1, "cannot read"},
        {data + " --nmea " + frames, 1, "cannot read"},
        {"--data " + frames + "/none --nmea " + log, 1, "does not exist"},
        {"--data " + frames + " --nmea " + log, 1, "lacks the configuration"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Command(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("navi-replay: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// ---- In process: the engine's view of the replay ---------------------------------------------

class ReplayEngine : public ::testing::Test {
protected:
    void Open(const std::string &log, const rp::ReplayOptions &options = {})
    {
        int32_t x = 0, y = 0;
        double heading = 0;
        rp::startCar(log, rp::detectFormat(log), &x, &y, &heading);
        std::string error;
        ASSERT_TRUE(replayer_.open(NAVI_DATA, x, y, heading, options, &error)) << error;
    }
    std::vector<std::string> Run(const std::string &log)
    {
        std::vector<std::string> lines;
        std::string error;
        EXPECT_TRUE(replayer_.run(log, [&](const std::string &l) { lines.push_back(l); }, &error)) << error;
        return lines;
    }
    rp::Replayer replayer_;
};

// The talkers choose the parser: both logs leave a valid fix of the written
// satellites in the engine; a GN log read by the GPS parser would leave none.
TEST_F(ReplayEngine, EachFormatReachesTheEngine)
{
    for (nw::NmeaTalker talker : {nw::NmeaTalker::GP, nw::NmeaTalker::GN}) {
        SCOPED_TRACE(nw::nmeaTalkerText(talker));
        const std::string log = nw::nmeaLog(talker, {FixAt(0), FixAt(1), FixAt(2)});
        Open(log);
        EXPECT_EQ(Run(log).size(), 3u);
        tagGGPSINFO gps{};
        ASSERT_EQ(VMBL_GetGPSInfo(&gps), 0);
        EXPECT_EQ(gps.ucValid, 1);
        EXPECT_EQ(gps.ucSatellites, 8);
        EXPECT_NEAR(gps.lSpeed, 36, 1);
        replayer_.close();
    }
}

// The clock moves by the sentence times plus one tick period at the end;
// backwards and repeated epochs move nothing, a gap of days is cut short.
TEST_F(ReplayEngine, ClockFollowsTheSentenceTimes)
{
    struct Case {
        const char *name;
        std::vector<int64_t> offsetsMs;  // sentence times after the first
        int64_t movedMs;                 // the clock's move, tick period excluded
    };
    const int64_t days = int64_t{3} * 86400000;
    const Case cases[] = {
        {"1 Hz", {0, 1000, 2000, 3000}, 3000},
        {"backwards and repeated", {0, 1000, 2000, 1000, 1000, 2000}, 3000},
        {"gap of days", {0, 1000, days, days + 1000}, 1000 + rp::kMaxStepMs + 1000},
        {"5 Hz", {0, 200, 400, 600, 800, 1000}, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<nw::NmeaFix> fixes;
        for (int64_t o : c.offsetsMs) {
            nw::NmeaFix f = FixAt(0);
            f.timeMs += o;
            fixes.push_back(f);
        }
        const std::string log = nw::nmeaLog(nw::NmeaTalker::GP, fixes);
        Open(log);
        navi::platform::RunLoop &loop = navi::platform::RunLoop::main();
        const int64_t start = loop.nowMs();
        EXPECT_EQ(Run(log).size(), fixes.size());
        // The default data set ticks once a second.
        EXPECT_EQ(loop.nowMs() - start, c.movedMs + 1000);
        replayer_.close();
    }
}

// Frames at fix 0, N, 2N, ... show the car the line printed.
TEST_F(ReplayEngine, FramesFollowTheCar)
{
    TempFolder dir;
    std::vector<nw::NmeaFix> fixes;
    for (int k = 0; k < 7; ++k) fixes.push_back(FixAt(10 * k));  // 10 s apart: about 100 m
    const std::string log = nw::nmeaLog(nw::NmeaTalker::GP, fixes);
    rp::ReplayOptions options;
    options.framesDir = dir.path().string();
    options.every = 3;
    options.backend = navi::framewriter::Backend::Soft;
    options.width = 320;
    options.height = 240;
    std::vector<std::pair<int64_t, navi::framewriter::Bounds>> frames;
    replayer_.setFrameListener([&](int64_t i, const navi::framewriter::Bounds &b) { frames.emplace_back(i, b); });
    Open(log, options);
    const std::vector<std::string> lines = Run(log);
    ASSERT_EQ(lines.size(), 7u);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t k = 0; k < frames.size(); ++k) {
        const auto &[index, b] = frames[k];
        EXPECT_EQ(index, int64_t(3 * k));
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
        const std::string png = ReadAll(dir.path() / name);
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Width and height in the header, big-endian at 16 and 20.
        const auto be32 = [&png](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 320u);
        EXPECT_EQ(be32(20), 240u);
        Line l;
        ASSERT_TRUE(ParseLine(lines[static_cast<size_t>(index)], &l));
        EXPECT_GT(l.lon, b.west);
        EXPECT_LT(l.lon, b.east);
        EXPECT_GT(l.lat, b.south);
        EXPECT_LT(l.lat, b.north);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// Road names as mapdb-dump prints them: the name of each road of the area
// query around a point, by its id, is the name mapdb-dump prints for the
// line with the same end points and point count.
TEST_F(ReplayEngine, RoadNamesByIdAreTheDatabaseNames)
{
    const std::string log = nw::nmeaLog(nw::NmeaTalker::GP, {FixAt(0)});
    Open(log);
    const Output dump = [] {
        Output o;
        const std::string cmd = std::string(MAPDB_DUMP_EXE) + " " + NAVI_DATA + "/data --city 370200 --roads";
        FILE *p = popen(cmd.c_str(), "r");
        char buf[4096];
        while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) o.out += buf;
        o.status = p != nullptr ? pclose(p) : -1;
        return o;
    }();
    ASSERT_EQ(dump.status, 0);
    // Names by end points ("lon,lat" with 7 decimals) and point count.
    std::map<std::string, std::string> byFirstPoint;
    std::set<std::string> ambiguous;
    for (const std::string &line : Lines(dump.out)) {
        std::vector<std::string> cols;
        std::stringstream in(line);
        for (std::string col; std::getline(in, col, '\t');) cols.push_back(col);
        if (cols.size() != 7) continue;
        // Roads are cut at junctions: several start at one point, so the key
        // is both end points and the point count; a key met twice is dropped.
        const std::string key = cols[5] + " " + cols[6] + " " + cols[3];
        if (!byFirstPoint.emplace(key, cols[0]).second) ambiguous.insert(key);
    }
    ASSERT_FALSE(byFirstPoint.empty());
    // The roads within 300 m of the first fix, from the 2D reader's area query.
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> buffer(CM_ROAD_STORE_BYTES);
    tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    const int32_t count = m2dl_GetMapAreaLine(handle, static_cast<int32_t>(std::lround(kLon * 1e6)),
                                              static_cast<int32_t>(std::lround(kLat * 1e6)), 0, 300, &result);
    const auto *roads = reinterpret_cast<const tagGAREALINE *>(buffer.data());
    int named = 0, checked = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGAREALINE &road = roads[i];
        const tagGPOINT &a = road.pstPoints[0];
        const tagGPOINT &b = road.pstPoints[road.unCount - 1];
        char first[96];
        std::snprintf(first, sizeof first, "%.7f,%.7f %.7f,%.7f %u", a.x / 1e6, a.y / 1e6, b.x / 1e6, b.y / 1e6,
                      road.unCount);
        const auto it = byFirstPoint.find(first);
        if (it == byFirstPoint.end() || ambiguous.count(first) != 0) continue;
        ++checked;
        named += !it->second.empty();
        EXPECT_EQ(replayer_.roadName(roads[i].stID), it->second) << first;
    }
    m2dl_ReleaseAssociationID(handle);
    EXPECT_GT(checked, 20);
    EXPECT_GT(named, 5);
}

}  // namespace

// A generated drive on the sample city (5 m of noise) replayed through the
// whole path: every printed matched point of a fix matched to its true road
// lies within 5 m of that road's line.
TEST_F(ReplayEngine, MatchedPointsLieOnTheTrueRoad)
{
    namespace nt = navi::tools;
    nt::RoadGraph graph;
    std::string error;
    ASSERT_TRUE(nt::loadRoadGraph(std::string(NAVI_DATA) + "/data", &graph, &error)) << error;
    nt::PlanOptions plan;
    plan.minMetres = 3000;
    plan.maxMetres = 5000;
    plan.seed = 11;
    std::vector<nt::DriveStep> steps;
    ASSERT_TRUE(nt::planDrive(graph, nt::DriveKind::Plain, plan, &steps));
    nt::DriveOptions drive;
    drive.startMs = nw::nmeaEpochMs(2014, 1, 31, 12, 0, 0);
    const std::vector<nt::TruthFix> truth = nt::driveSteps(graph, steps, drive);
    nt::NoiseOptions noise;
    noise.sigmaM = 5;
    const std::string log = nw::nmeaLog(nw::NmeaTalker::GP, nt::noisyFixes(truth, noise));
    Open(log);
    std::vector<std::string> lines;
    std::vector<tagGVAEOBJECTID> roads;
    ASSERT_TRUE(replayer_.run(log, [&](const std::string &l) {
        lines.push_back(l);
        roads.push_back(replayer_.lastCar().roadId);

    }, &error)) << error;
    ASSERT_EQ(lines.size(), truth.size());
    size_t onTrue = 0;
    double worst = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (graph.find(roads[i]) != truth[i].link) continue;
        std::istringstream in(lines[i]);
        std::string word, time;
        double rawLon = 0, rawLat = 0, lon = 0, lat = 0;
        int onRoad = 0;
        in >> word >> time >> rawLon >> rawLat >> lon >> lat >> onRoad;
        EXPECT_EQ(onRoad, 1) << lines[i];
        ++onTrue;
        const double d = navi::test::distanceToGraphLink(graph, truth[i].link, lon, lat);
        worst = std::max(worst, d);
        EXPECT_LE(d, 5.0) << lines[i];
    }
    std::printf("%zu of %zu fixes on their true road, farthest %.1f m from it\n", onTrue, lines.size(), worst);
    EXPECT_GT(onTrue, lines.size() / 2);
}

// A receiver that loses its fix for 20 s on an ordinary road: the car is
// reckoned on along its road, every fix line of the gap (once the first
// second without a fix has passed) is followed by an "estimated" line with
// its time, the fix lines keep their fields, the host reads the same state
// in the car position record, and it ends with the first valid fix.
TEST_F(ReplayEngine, AGapIsReckonedAndSaidEstimated)
{
    namespace nt = navi::tools;
    nt::RoadGraph graph;
    std::string error;
    ASSERT_TRUE(nt::loadRoadGraph(std::string(NAVI_DATA) + "/data", &graph, &error)) << error;
    const std::vector<navi::test::GapDrive> gaps = navi::test::makeGapDrives(graph, 5.0, 1, 7000);
    ASSERT_EQ(gaps.size(), 1u);
    const navi::test::GapDrive &gap = gaps.front();
    const std::string log = nw::nmeaLog(nw::NmeaTalker::GP, gap.drive.fixes);
    Open(log);
    struct Line {
        std::string text;
        bool recordEstimated = false;
        double lon = 0, lat = 0;
    };
    std::vector<Line> lines;
    ASSERT_TRUE(replayer_.run(log, [&](const std::string &l) {
        // The car position record, read as a host reads it.
        tagGLOCPOSITION pos{};
        tagGLOCPOSITION3D pos3d{};
        GPI_Lock(g_stVMBLLock[GLOCK_API]);
        MEK_LOC_GetLocInfo(&pos, &pos3d);
        GPI_UnLock(g_stVMBLLock[GLOCK_API]);
        lines.push_back({l, pos.ucEstimated != 0, pos.x / 1e6, pos.y / 1e6});
    }, &error)) << error;

    // Fix lines, each with the estimated line that follows it (if any).
    struct Fix {
        std::vector<std::string> fields;
        bool estimated = false;
        bool recordEstimated = false;
        double lon = 0, lat = 0;
    };
    std::vector<Fix> fixes;
    for (const Line &l : lines) {
        std::istringstream in(l.text);
        std::vector<std::string> fields;
        for (std::string w; in >> w;) fields.push_back(w);
        ASSERT_FALSE(fields.empty());
        if (fields[0] == "fix") {
            fixes.push_back({fields, false, l.recordEstimated, l.lon, l.lat});
            continue;
        }
        ASSERT_EQ(fields[0], "estimated") << l.text;
        ASSERT_FALSE(fixes.empty());
        ASSERT_EQ(fields.size(), 2u) << l.text;
        EXPECT_EQ(fields[1], fixes.back().fields[1]) << "the estimated line names its fix's time";
        EXPECT_FALSE(fixes.back().estimated) << "one estimated line per fix";
        fixes.back().estimated = true;
    }
    ASSERT_EQ(fixes.size(), gap.drive.fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        EXPECT_GE(fixes[i].fields.size(), 9u);
        EXPECT_EQ(fixes[i].estimated, fixes[i].recordEstimated);
        const bool inGap = i >= gap.from + 2 && i < gap.to;
        const bool outside = i + 1 < gap.from || i >= gap.to + 1;
        if (inGap) {
            EXPECT_TRUE(fixes[i].estimated);
        }
        if (outside) {
            EXPECT_FALSE(fixes[i].estimated);
        }
    }
    // Carried on: at the end of the gap the car is near the truth, far from
    // where the fixes stopped.
    const nt::TruthFix &last = gap.drive.truth[gap.to - 1];
    const nt::TruthFix &before = gap.drive.truth[gap.from - 1];
    const Fix &end = fixes[gap.to - 1];
    EXPECT_LE(navi::test::metresBetween(end.lon, end.lat, last.lon, last.lat), 60.0);
    EXPECT_GT(navi::test::metresBetween(before.lon, before.lat, last.lon, last.lat), 100.0);
}
