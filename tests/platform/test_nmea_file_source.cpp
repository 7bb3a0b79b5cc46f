// The NMEA file source: a log written by tools/nmeawriter is handed to the
// sink in pieces on a virtual run loop, at its pace, each piece in a buffer
// of exactly its length; put together the pieces are the file, byte for
// byte and in order, whatever the pacing. Stopping and restarting from the
// sink, and files that cannot be played.
#include "platform/location/nmea_file_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runloop/runloop.h"
#include "tools/nmeawriter/nmea_writer.h"

namespace {

using navi::platform::NmeaFileSource;
using navi::platform::RunLoop;
using navi::platform::SourceResult;
namespace nw = navi::tools;

struct Piece {
    std::string bytes;
    int64_t atMs;
};

std::string driveLog(double seconds)
{
    nw::NmeaDrive drive;
    drive.startMs = nw::nmeaEpochMs(2014, 1, 31, 23, 59, 30);
    drive.seconds = seconds;
    drive.satelliteCount = 14;
    return nw::nmeaLog(nw::NmeaTalker::GP, nw::nmeaDriveFixes(drive));
}

class NmeaFileSourceTest : public ::testing::Test {
protected:
    RunLoop loop{RunLoop::ClockMode::Virtual};
    NmeaFileSource source{loop};
    std::vector<Piece> pieces;
    int ends = 0;

    void SetUp() override
    {
        source.setSink([this](const char *bytes, size_t length) {
            pieces.push_back({std::string(bytes, length), loop.nowMs()});
        });
        source.setEndListener([this] { ++ends; });
    }

    std::string joined() const
    {
        std::string all;
        for (const Piece &p : pieces) all += p.bytes;
        return all;
    }
};

TEST_F(NmeaFileSourceTest, TheFileArrivesWholeAndInOrderAtItsPace)
{
    const std::string log = driveLog(30);
    const std::string path = (std::filesystem::temp_directory_path() / "navi-nmea-source-test.nmea").string();
    ASSERT_TRUE(nw::nmeaWriteFile(path, log));
    const struct {
        size_t pieceBytes;
        int64_t intervalMs;
    } pacings[] = {{1, 1}, {37, 10}, {NmeaFileSource::kDefaultPieceBytes, NmeaFileSource::kDefaultIntervalMs},
                   {log.size() + 10, 5}};
    for (const auto &p : pacings) {
        SCOPED_TRACE(std::to_string(p.pieceBytes) + " bytes every " + std::to_string(p.intervalMs) + " ms");
        pieces.clear();
        ends = 0;
        ASSERT_EQ(source.loadFile(path), SourceResult::Ok);
        EXPECT_EQ(source.size(), log.size());
        source.setPacing(p.pieceBytes, p.intervalMs);
        const int64_t t0 = loop.nowMs();
        ASSERT_EQ(source.start(), SourceResult::Ok);
        EXPECT_TRUE(pieces.empty());  // nothing inside start()
        const size_t count = (log.size() + p.pieceBytes - 1) / p.pieceBytes;
        loop.advance(static_cast<int64_t>(count) * p.intervalMs + 50);
        ASSERT_EQ(pieces.size(), count);
        EXPECT_EQ(joined(), log);
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].atMs, t0 + static_cast<int64_t>(i) * p.intervalMs) << i;
            EXPECT_EQ(pieces[i].bytes.size(), i + 1 < count ? p.pieceBytes : log.size() - (count - 1) * p.pieceBytes);
        }
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(source.running());
        EXPECT_EQ(source.delivered(), log.size());
    }
    std::filesystem::remove(path);
}

TEST_F(NmeaFileSourceTest, TheSinkMayStopOrRestartThePlay)
{
    const std::string log = driveLog(3);
    ASSERT_EQ(source.loadMemory(log.data(), log.size()), SourceResult::Ok);
    source.setPacing(50, 10);
    // Stopped from the sink after the third piece: nothing more, no end.
    source.setSink([this](const char *bytes, size_t length) {
        pieces.push_back({std::string(bytes, length), loop.nowMs()});
        if (pieces.size() == 3) source.stop();
    });
    ASSERT_EQ(source.start(), SourceResult::Ok);
    loop.advance(10000);
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(joined(), log.substr(0, 150));

    // Restarted from the sink after the second piece: the file from its start.
    pieces.clear();
    bool restarted = false;
    source.setSink([&](const char *bytes, size_t length) {
        pieces.push_back({std::string(bytes, length), loop.nowMs()});
        if (pieces.size() == 2 && !restarted) {
            restarted = true;
            EXPECT_EQ(source.start(), SourceResult::Ok);
        }
    });
    ASSERT_EQ(source.start(), SourceResult::Ok);
    loop.advance(10000);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(joined(), log.substr(0, 100) + log);
}

TEST_F(NmeaFileSourceTest, FilesThatCannotBePlayed)
{
    EXPECT_EQ(source.start(), SourceResult::NoPoints);
    EXPECT_EQ(source.loadFile("/nonexistent/navi/receiver.nmea"), SourceResult::FileError);
    EXPECT_FALSE(source.lastError().empty());
    const std::string path = (std::filesystem::temp_directory_path() / "navi-nmea-source-empty.nmea").string();
    ASSERT_TRUE(nw::nmeaWriteFile(path, ""));
    EXPECT_EQ(source.loadFile(path), SourceResult::NoPoints);
    EXPECT_EQ(source.start(), SourceResult::NoPoints);
    std::filesystem::remove(path);
    // A source that could not load plays nothing, and a load while playing
    // stops the play.
    const std::string log = driveLog(1);
    ASSERT_EQ(source.loadMemory(log.data(), log.size()), SourceResult::Ok);
    ASSERT_EQ(source.start(), SourceResult::Ok);
    EXPECT_TRUE(source.lastError().empty());
    ASSERT_EQ(source.loadMemory(log.data(), 10), SourceResult::Ok);
    EXPECT_FALSE(source.running());
    loop.advance(1000);
    EXPECT_TRUE(pieces.empty());
}

}  // namespace
