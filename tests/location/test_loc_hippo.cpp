// HIPPO receiver input: frames made by tools/hippowriter cut, verified,
// unescaped and queued (whole, split at every byte, broken in every way the
// writer knows, longer than the receive buffer), their records against the
// byte placement of hippo_layout.h, and the messages applied to the fix and
// the satellite table with values worked out by hand.
//
// The national offset (O2) is a wrapped double defined here, and so is the
// kernel's signal input; the rest of the engine around the position data
// record is the recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/location/hippo_layout.h"
#include "Engine/location/loc_data.h"
#include "Engine/location/loc_hippo.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/locdata.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/hippowriter/hippo_writer.h"

namespace fake = navi::fake;
namespace hw = navi::tools::hippo;
using hw::Bytes;

namespace {

// The national offset: answers g_o2Answer and moves a position by
// (+1000, -2000); the last fix it was given.
int32_t g_o2Answer = 1;
int32_t g_o2Calls = 0;
tagGO2FIX g_o2Fix{};
// What the kernel was handed, one copy per call.
std::vector<std::vector<uint8_t>> g_kernel;

}  // namespace

extern "C" int32_t __wrap_O2(const tagGO2FIX *fix, int32_t *moved)
{
    ++g_o2Calls;
    g_o2Fix = *fix;
    if (g_o2Answer != 1) return 0;
    moved[0] = fix->x + 1000;
    moved[1] = fix->y - 2000;
    return 1;
}

extern "C" int32_t loc_SetSignInfo(void *input)
{
    const auto *bytes = static_cast<const uint8_t *>(input);
    g_kernel.emplace_back(bytes, bytes + GLOCDATA_KERNEL_RECORD);
    return 0;
}

namespace {

int32_t Parse(const Bytes &b) { return HIPPO_Parse(b.data(), static_cast<int32_t>(b.size())); }

// The bytes in a heap block of exactly their size, so that ASan sees any
// read past them.
std::unique_ptr<uint8_t[]> Exact(const Bytes &b)
{
    auto block = std::make_unique<uint8_t[]>(b.size());
    std::memcpy(block.get(), b.data(), b.size());
    return block;
}

struct Record {
    int32_t kind;
    std::vector<uint8_t> bytes;
};

// Every waiting message, oldest first, taken out of the queue.
std::vector<Record> Drain()
{
    std::vector<Record> out;
    for (;;) {
        std::vector<uint8_t> rec(HIPPO_REC_MAX, 0xEE);
        const int32_t kind = HIPPO_GetParseData(rec.data());
        if (kind == HIPPO_KIND_NONE) return out;
        out.push_back({kind, rec});
    }
}

int32_t Le32(const std::vector<uint8_t> &r, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | (static_cast<uint32_t>(r[at + 1]) << 8) |
                                (static_cast<uint32_t>(r[at + 2]) << 16) | (static_cast<uint32_t>(r[at + 3]) << 24));
}

tagGHIPPOSTATS Stats()
{
    tagGHIPPOSTATS s{};
    HIPPO_GetStats(&s);
    return s;
}

hw::PositionMessage At(double lat, double lon)
{
    hw::PositionMessage m;
    m.latitude = hw::angleUnits(lat);
    m.longitude = hw::angleUnits(lon);
    return m;
}

// The latitudes (frame units) of the position records among recs.
std::vector<int32_t> Latitudes(const std::vector<Record> &recs)
{
    std::vector<int32_t> out;
    for (const Record &r : recs) {
        if (r.kind == HIPPO_KIND_POSITION) out.push_back(Le32(r.bytes, HIPPO_POS_LATITUDE));
    }
    return out;
}

class Hippo : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        LOC_ResetInput();
        ASSERT_EQ(HIPPO_Create(), 1);
        g_o2Answer = 1;
        g_o2Calls = 0;
        g_o2Fix = {};
        g_kernel.clear();
    }
    void TearDown() override { HIPPO_Create(); }

    // Parses and applies everything.
    void Feed(const Bytes &b)
    {
        const int32_t n = Parse(b);
        HIPPO_Dispatch(n, 0);
    }
    const tagGGPSINFOEX &Fix() const { return g_pstLocInput->stFix; }
};

// ---- Frames -----------------------------------------------------------------

TEST_F(Hippo, FrameChecksFollowTheFrameRules)
{
    const hw::PositionMessage pos = At(39.9, 116.4);
    auto broken = [&](hw::Corrupt c) {
        hw::FrameOptions o;
        o.corrupt = c;
        return hw::positionFrame(pos, o);
    };
    Bytes noStart = hw::positionFrame(pos);
    noStart[0] = 0x00;
    const struct {
        const char *name;
        Bytes frame;
        int32_t valid;
    } cases[] = {
        {"sound", hw::positionFrame(pos), 1},
        {"satellite", hw::satelliteFrame({}), 1},
        {"date", hw::dateTimeFrame({}), 1},
        {"bad sum", broken(hw::Corrupt::BadSum), 0},
        {"escape before the end byte", broken(hw::Corrupt::TrailingEscape), 0},
        {"longer than a frame may be", broken(hw::Corrupt::OverLong), 0},
        {"no end byte", broken(hw::Corrupt::NoEnd), 0},
        {"no start byte", noStart, 0},
        {"start and end only", Bytes{0x81, 0x82}, 0},
        {"shortest sound frame", hw::frame(0x0102, {}), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // At the end of their own blocks: nothing past the frame is read.
        const auto block = Exact(c.frame);
        EXPECT_EQ(HIPPO_CheckValid(block.get(), static_cast<int32_t>(c.frame.size())), c.valid);
    }
    // The writer's sound frames sum to 0 as sent, escapes included.
    for (const Bytes &f : {hw::positionFrame(pos), hw::frame(0x7A83, Bytes(20, 0x80))}) {
        unsigned sum = 0;
        for (uint8_t b : f) sum += b;
        EXPECT_EQ(sum % 256, 0U);
    }
    EXPECT_EQ(HIPPO_CheckValid(nullptr, 20), 0);
}

TEST_F(Hippo, EscapesCoverExactlyTheBytesFrom7ATo83)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint8_t stuffed[600];
    const int32_t n = HIPPO_StuffHCC(all.data(), 256, stuffed, sizeof stuffed);
    ASSERT_EQ(n, 256 + (0x83 - 0x7A + 1));
    // No start or end byte survives, and every escape is followed by b + 0x80.
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NE(stuffed[i], 0x81);
        EXPECT_NE(stuffed[i], 0x82);
        if (stuffed[i] == 0x80) {
            ASSERT_LT(i + 1, n);
            const int b = (stuffed[i + 1] + 0x80) & 0xFF;
            EXPECT_TRUE(b >= 0x7A && b <= 0x83) << b;
            ++i;
        }
    }
    uint8_t back[300];
    ASSERT_EQ(HIPPO_UnstuffHCC(stuffed, n, back, sizeof back), 256);
    EXPECT_EQ(Bytes(back, back + 256), all);

    // Too little room, and an escape without its byte (at the end of its
    // block): refused without reading on.
    EXPECT_EQ(HIPPO_StuffHCC(all.data(), 256, stuffed, 200), -1);
    EXPECT_EQ(HIPPO_UnstuffHCC(stuffed, n, back, 100), -1);
    const Bytes dangling{0x01, 0x80, 0x02, 0x80};
    const auto block = Exact(dangling);
    EXPECT_EQ(HIPPO_UnstuffHCC(block.get(), 4, back, sizeof back), -1);
}

TEST_F(Hippo, RecordsKeepTheFrameBytesTheLayoutPlaces)
{
    hw::PositionMessage pos = At(-12.5, 150.25);
    pos.altitudeCm = -321;
    pos.course = 0x8182;  // both bytes escaped on the way
    pos.speedCmS = 0x7A7B;
    pos.filler = 0x80;    // every reserved byte escaped too
    const Bytes posFrame = hw::positionFrame(pos);
    hw::DateTimeMessage dt{2016, 2, 29, 23, 59, 58, 0x8283};
    hw::SatelliteMessage sat{17, 0x82, 201, -7, 0xE0};
    // A careless sender's raw 0x7A-0x7F and 0x83 are taken as they are.
    hw::FrameOptions loose;
    loose.escapeAll = false;
    const Bytes stream = hw::join({posFrame, hw::frame3102(0x7C, loose), hw::dateTimeFrame(dt),
                                   hw::satelliteFrame(sat, loose)});
    ASSERT_EQ(Parse(stream), 4);
    const std::vector<Record> recs = Drain();
    ASSERT_EQ(recs.size(), 4U);

    // Position: the fields at their offsets, the frame as received and its length.
    ASSERT_EQ(recs[0].kind, HIPPO_KIND_POSITION);
    const std::vector<uint8_t> &p = recs[0].bytes;
    EXPECT_EQ(p[0], 0x30);  // the id's bytes open every record
    EXPECT_EQ(p[1], 0x02);
    EXPECT_EQ((static_cast<uint32_t>(Le32(p, HIPPO_POS_STATUS)) >> HIPPO_POS_VALID_BIT) & 1U, 1U);
    EXPECT_EQ(Le32(p, HIPPO_POS_LATITUDE), pos.latitude);
    EXPECT_EQ(Le32(p, HIPPO_POS_LONGITUDE), pos.longitude);
    EXPECT_EQ(static_cast<int16_t>(p[HIPPO_POS_ALTITUDE] | (p[HIPPO_POS_ALTITUDE + 1] << 8)), -321);
    EXPECT_EQ(p[HIPPO_POS_COURSE] | (p[HIPPO_POS_COURSE + 1] << 8), 0x8182);
    EXPECT_EQ(p[HIPPO_POS_SPEED] | (p[HIPPO_POS_SPEED + 1] << 8), 0x7A7B);
    EXPECT_EQ(p[30], 0x80);  // a reserved byte, unescaped
    tagGHIPPOPOSREC pr;
    std::memcpy(&pr, p.data(), sizeof pr);
    ASSERT_EQ(pr.lRawLength, static_cast<int32_t>(posFrame.size()));
    EXPECT_GT(posFrame.size(), static_cast<size_t>(HIPPO_LEN_POSITION));
    EXPECT_EQ(Bytes(pr.aucRaw, pr.aucRaw + pr.lRawLength), posFrame);

    // 0x3102: frame bytes 1..40, the rest of its 48 bytes zero.
    ASSERT_EQ(recs[1].kind, HIPPO_KIND_3102);
    EXPECT_EQ(recs[1].bytes[0], 0x31);
    EXPECT_EQ(recs[1].bytes[2], 0x7C);
    EXPECT_EQ(recs[1].bytes[HIPPO_KEEP(HIPPO_LEN_3102) - 1], 0x7C);
    EXPECT_EQ(recs[1].bytes[HIPPO_KEEP(HIPPO_LEN_3102)], 0);

    // Date: frame bytes 1..20, year and dilution little-endian.
    ASSERT_EQ(recs[2].kind, HIPPO_KIND_DATETIME);
    const std::vector<uint8_t> &d = recs[2].bytes;
    EXPECT_EQ(d[HIPPO_DT_YEAR] | (d[HIPPO_DT_YEAR + 1] << 8), 2016);
    EXPECT_EQ(Bytes(d.begin() + HIPPO_DT_MONTH, d.begin() + HIPPO_DT_SECOND + 1), (Bytes{2, 29, 23, 59, 58}));
    EXPECT_EQ(d[HIPPO_DT_DILUTION] | (d[HIPPO_DT_DILUTION + 1] << 8), 0x8283);
    EXPECT_EQ(d[HIPPO_REC_DATETIME], 0);  // nothing past the 20 bytes

    // Satellite: frame bytes 1..9.
    ASSERT_EQ(recs[3].kind, HIPPO_KIND_SATELLITE);
    const std::vector<uint8_t> &s = recs[3].bytes;
    EXPECT_EQ(s[HIPPO_SAT_NUMBER], 0xE0 | 17);
    EXPECT_EQ(s[HIPPO_SAT_SNR], 0x82);
    EXPECT_EQ(s[HIPPO_SAT_AZIMUTH], 201);
    EXPECT_EQ(static_cast<int8_t>(s[HIPPO_SAT_ELEVATION]), -7);
    EXPECT_EQ(s[HIPPO_REC_SATELLITE], 0);

    // The single-message copies give the same records.
    uint8_t unescaped[HIPPO_FRAME_MAX];
    unescaped[0] = posFrame[0];
    const int32_t inner = HIPPO_UnstuffHCC(posFrame.data() + 1, static_cast<int32_t>(posFrame.size()) - 2,
                                           unescaped + 1, HIPPO_FRAME_MAX - 1);
    ASSERT_EQ(inner + 2, HIPPO_LEN_POSITION);
    unescaped[inner + 1] = 0x82;
    tagGHIPPOPOSREC single;
    ASSERT_EQ(HIPPO_Parse_3002(unescaped, HIPPO_LEN_POSITION, posFrame.data(),
                               static_cast<int32_t>(posFrame.size()), &single),
              1);
    EXPECT_EQ(std::memcmp(&single, p.data(), sizeof single), 0);
    uint8_t small[HIPPO_REC_3102];
    EXPECT_EQ(HIPPO_Parse_3301(unescaped, HIPPO_LEN_POSITION, small), 0);
    EXPECT_EQ(HIPPO_Parse_3201(unescaped, HIPPO_LEN_POSITION, small), 0);
    EXPECT_EQ(HIPPO_Parse_3102(unescaped, HIPPO_LEN_POSITION, small), 0);
}

TEST_F(Hippo, UnknownIdsAndLengthsAreDroppedNotRejected)
{
    const Bytes stream = hw::join({
        hw::frame(0x3003, hw::positionContent({})),                       // unknown id
        hw::frame(HIPPO_ID_POSITION, Bytes(HIPPO_LEN_POSITION - 5 + 1)),  // one byte too long
        hw::frame(HIPPO_ID_SATELLITE, Bytes(HIPPO_LEN_SATELLITE - 5 - 1)),  // one byte short
        hw::frame(HIPPO_ID_DATETIME, hw::satelliteContent({})),           // another message's length
        hw::satelliteFrame({}),
    });
    EXPECT_EQ(Parse(stream), 1);
    EXPECT_EQ(Stats().lRejected, 0);
    const auto recs = Drain();
    ASSERT_EQ(recs.size(), 1U);
    EXPECT_EQ(recs[0].kind, HIPPO_KIND_SATELLITE);
}

// ---- Cutting the input --------------------------------------------------------

TEST_F(Hippo, AStreamSplitAnywhereGivesTheRecordsOfTheWhole)
{
    hw::DriveOptions o;
    o.seconds = 3;
    o.satellites = 2;
    const Bytes drive = hw::sampleDrive(o);
    const size_t perSecond = 1 + 1 + 1 + 2;
    ASSERT_EQ(static_cast<size_t>(Parse(drive)), 3 * perSecond);
    const std::vector<Record> whole = Drain();
    const auto same = [&](const std::vector<Record> &got) {
        if (got.size() != whole.size()) return false;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].kind != whole[i].kind || got[i].bytes != whole[i].bytes) return false;
        }
        return true;
    };

    // In two pieces, cut at every byte (inside frames, escapes and ids).
    for (size_t cut = 0; cut <= drive.size(); ++cut) {
        HIPPO_Create();
        for (const Bytes &piece : hw::splitAt(drive, {cut})) Parse(piece);
        ASSERT_TRUE(same(Drain())) << "cut at " << cut;
    }
    // In pieces of random sizes, including single bytes.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        HIPPO_Create();
        size_t at = 0;
        while (at < drive.size()) {
            const size_t n = std::min(drive.size() - at, static_cast<size_t>(rng() % 40 + 1));
            Parse(Bytes(drive.begin() + static_cast<std::ptrdiff_t>(at),
                        drive.begin() + static_cast<std::ptrdiff_t>(at + n)));
            at += n;
        }
        ASSERT_TRUE(same(Drain())) << "round " << round;
    }
    EXPECT_EQ(Stats().lRejected, 0);
}

TEST_F(Hippo, AFrameIsTakenAsSoonAsItsEndArrives)
{
    const Bytes f = hw::positionFrame(At(45, 9));
    const auto halves = hw::splitAt(f, {f.size() / 2});
    EXPECT_EQ(Parse(halves[0]), 0);
    EXPECT_EQ(Parse(halves[1]), 1);  // no later frame start needed
    // Bytes outside any frame are dropped, before and between frames.
    EXPECT_EQ(Parse(hw::join({Bytes{0x00, 0x82, 0x7F}, f, Bytes{0x11, 0x22}, f})), 3);
    EXPECT_EQ(Stats().lRejected, 0);
}

TEST_F(Hippo, ABrokenFrameIsSkippedAndTheNextParsed)
{
    const Bytes before = hw::positionFrame(At(10, 20));
    const Bytes after = hw::positionFrame(At(30, 40));
    const hw::Corrupt kinds[] = {hw::Corrupt::BadSum, hw::Corrupt::TrailingEscape, hw::Corrupt::OverLong,
                                 hw::Corrupt::NoEnd};
    for (hw::Corrupt kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        HIPPO_Create();
        hw::FrameOptions o;
        o.corrupt = kind;
        const Bytes bad = hw::positionFrame(At(-50, -60), o);
        EXPECT_EQ(Parse(hw::join({before, bad, after})), 2);
        EXPECT_EQ(Latitudes(Drain()), (std::vector<int32_t>{hw::angleUnits(10), hw::angleUnits(30)}));
        EXPECT_EQ(Stats().lRejected, 1);
    }

    // Any one byte of a frame changed: that frame never yields a record and
    // its neighbours still do.
    const Bytes good = hw::positionFrame(At(-50, -60));
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t delta : {uint8_t{1}, uint8_t{0x40}}) {
            HIPPO_Create();
            Bytes bad = good;
            bad[i] = static_cast<uint8_t>(bad[i] + delta);
            Parse(hw::join({before, bad, after}));
            const auto lats = Latitudes(Drain());
            ASSERT_GE(lats.size(), 2U) << i;
            EXPECT_EQ(lats.front(), hw::angleUnits(10)) << i;
            EXPECT_EQ(lats.back(), hw::angleUnits(30)) << i;
            for (int32_t lat : lats) EXPECT_NE(lat, hw::angleUnits(-50)) << "byte " << i;
        }
    }
}

TEST_F(Hippo, TrailingEscapeFrameIsRejectedWithoutReadingOn)
{
    hw::FrameOptions o;
    o.corrupt = hw::Corrupt::TrailingEscape;
    const Bytes bad = hw::positionFrame(At(-33, -70), o);
    ASSERT_EQ(bad[bad.size() - 2], 0x80);
    // Alone, at the end of its own block, through every entry that reads it.
    const auto block = Exact(bad);
    const int32_t n = static_cast<int32_t>(bad.size());
    EXPECT_EQ(HIPPO_CheckValid(block.get(), n), 0);
    uint8_t out[HIPPO_FRAME_MAX];
    EXPECT_EQ(HIPPO_UnstuffHCC(block.get() + 1, n - 2, out, sizeof out), -1);
    EXPECT_EQ(Parse(bad), 0);
    EXPECT_EQ(Stats().lRejected, 1);
    // Followed by a sound frame (the pair at the end of its block).
    const Bytes pair = hw::join({bad, hw::positionFrame(At(33.75, 67.5))});
    const auto pairBlock = Exact(pair);
    EXPECT_EQ(HIPPO_IsHippo(pairBlock.get(), static_cast<int32_t>(pair.size())), 0);
    EXPECT_EQ(HIPPO_Parse(pairBlock.get(), static_cast<int32_t>(pair.size())), 1);
    HIPPO_Dispatch(1, 0);
    EXPECT_EQ(Fix().lLatitude, 33750000);
    EXPECT_EQ(Stats().lRejected, 2);
}

TEST_F(Hippo, InputLongerThanTheReceiveBufferPassesWithoutLoss)
{
    // 55 positions with every reserved byte escaped (about 90 bytes each),
    // between frames of an unknown id of the longest length: well over one
    // receive buffer in a single call, frames straddling every piece's end.
    std::vector<Bytes> parts;
    std::vector<int32_t> want;
    for (int i = 0; i < 55; ++i) {
        hw::PositionMessage m = At(-40.0 + i, 100.0 + i);
        m.filler = 0x7A;
        parts.push_back(hw::positionFrame(m));
        want.push_back(m.latitude);
        if (i % 5 == 0) parts.push_back(hw::frame(0x0101, Bytes(HIPPO_FRAME_MAX - 5, 0x11)));
    }
    const Bytes stream = hw::join(parts);
    ASSERT_GT(stream.size(), static_cast<size_t>(HIPPO_RECEIVE_MAX) + 1000);
    const auto block = Exact(stream);
    EXPECT_EQ(HIPPO_Parse(block.get(), static_cast<int32_t>(stream.size())), 55);
    EXPECT_EQ(Latitudes(Drain()), want);
    EXPECT_EQ(Stats().lRejected, 0);
    EXPECT_EQ(Stats().lDropped, 0);

    // A long run of bytes that are no frame never blocks the frames after it.
    const Bytes noise(3 * HIPPO_RECEIVE_BUFFER, 0x55);
    EXPECT_EQ(Parse(hw::join({noise, hw::positionFrame(At(1, 2))})), 1);
}

TEST_F(Hippo, AFullQueueDropsItsOldestMessages)
{
    std::vector<Bytes> parts;
    for (int i = 0; i < HIPPO_QUEUE_MAX + 10; ++i) parts.push_back(hw::positionFrame(At(i * 0.5, 0)));
    EXPECT_EQ(Parse(hw::join(parts)), HIPPO_QUEUE_MAX);
    EXPECT_EQ(Stats().lDropped, 10);
    const auto lats = Latitudes(Drain());
    ASSERT_EQ(lats.size(), static_cast<size_t>(HIPPO_QUEUE_MAX));
    EXPECT_EQ(lats.front(), hw::angleUnits(10 * 0.5));
    EXPECT_EQ(lats.back(), hw::angleUnits((HIPPO_QUEUE_MAX + 9) * 0.5));
    EXPECT_EQ(HIPPO_GetParseData(nullptr), HIPPO_KIND_NONE);
}

TEST_F(Hippo, RecognisesHippoInputAndNothingElse)
{
    const Bytes a = hw::positionFrame(At(1, 2));
    const Bytes b = hw::satelliteFrame({});
    hw::FrameOptions bad;
    bad.corrupt = hw::Corrupt::BadSum;
    hw::FrameOptions longOne;
    longOne.corrupt = hw::Corrupt::OverLong;
    const std::string nmea =
        "$GPRMC,235959,A,3954.0000,N,11624.0000,E,10.0,45.0,310114,,,A*6A\r\n"
        "$GPGGA,235959,3954.0000,N,11624.0000,E,1,08,0.9,40.0,M,,,,*47\r\n";
    const struct {
        const char *name;
        Bytes bytes;
        int32_t want;
    } cases[] = {
        {"two frames", hw::join({a, b}), 1},
        {"a drive", hw::sampleDrive(), 1},
        {"noise before the frames", hw::join({Bytes{0x24, 0x47, 0x0D}, a, b}), 1},
        {"a frame and the next one's start", hw::join({a, Bytes{0x81}}), 1},
        {"one frame only", a, 0},
        {"first frame broken", hw::join({hw::positionFrame(At(1, 2), bad), b}), 0},
        {"first frame too long", hw::join({hw::positionFrame(At(1, 2), longOne), b}), 0},
        {"NMEA text", Bytes(nmea.begin(), nmea.end()), 0},
        {"start bytes only", Bytes{0x81, 0x81, 0x81}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = Exact(c.bytes);
        EXPECT_EQ(HIPPO_IsHippo(block.get(), static_cast<int32_t>(c.bytes.size())), c.want);
    }
    EXPECT_EQ(HIPPO_IsHippo(nullptr, 10), 0);
    EXPECT_EQ(HIPPO_IsHippo(a.data(), 0), 0);
    EXPECT_EQ(HIPPO_IsHippo(a.data(), -5), 0);
    EXPECT_EQ(HIPPO_Parse(nullptr, 10), 0);
    EXPECT_EQ(HIPPO_Parse(a.data(), -1), 0);
}

// ---- Applying the messages ------------------------------------------------------

TEST_F(Hippo, PositionAndMotionReachTheFix)
{
    // Expected values worked out by hand: 2^29 units = 2^29 x 180 / 2^31 =
    // 45 degrees; 1 unit = 0.0838 micro-degree, truncated to 0.
    constexpr int32_t k2p29 = 1 << 29;
    const struct {
        const char *name;
        int32_t lat, lon;
        int32_t wantLat, wantLon;
        uint8_t ns, ew;
    } cases[] = {
        {"45 N, 90 E", k2p29, 2 * k2p29, 45000000, 90000000, 'N', 'E'},
        {"45 S, 90 W", -k2p29, -2 * k2p29, -45000000, -90000000, 'S', 'W'},
        {"the poles' edge", 2 * k2p29, INT32_MIN, 90000000, -180000000, 'N', 'W'},
        {"largest east", -2 * k2p29, INT32_MAX, -90000000, 179999999, 'S', 'E'},
        {"one unit either side", 1, -1, 0, 0, 'N', 'W'},
        {"fractions of a degree", -(1 << 22), 12345678, -351562, 1034802, 'S', 'E'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hw::PositionMessage m;
        m.latitude = c.lat;
        m.longitude = c.lon;
        Feed(hw::positionFrame(m));
        EXPECT_EQ(Fix().lLatitude, c.wantLat);
        EXPECT_EQ(Fix().lLongitude, c.wantLon);
        EXPECT_EQ(Fix().ucNorthSouth, c.ns);
        EXPECT_EQ(Fix().ucEastWest, c.ew);
    }

    const struct {
        const char *name;
        uint16_t speed, course;
        int16_t altitude;
        bool valid;
        double wantSpeed, wantCourse, wantAltitude;
        uint8_t status;
    } motion[] = {
        {"1000 cm/s, half a turn", 1000, 32768, 4321, true, 36.0, 180.0, 43.21, 'A'},
        {"standing, due north, below sea level", 0, 0, -1234, false, 0.0, 0.0, -12.34, 'V'},
        {"fastest, last course step", 65535, 65535, 32767, true, 2359.26, 359.994506836, 327.67, 'A'},
        {"a quarter turn", 1, 16384, -32768, true, 0.036, 90.0, -327.68, 'A'},
    };
    for (const auto &c : motion) {
        SCOPED_TRACE(c.name);
        hw::PositionMessage m = At(22.5, 5.625);
        m.speedCmS = c.speed;
        m.course = c.course;
        m.altitudeCm = c.altitude;
        m.valid = c.valid;
        Feed(hw::positionFrame(m));
        EXPECT_NEAR(Fix().dSpeed, c.wantSpeed, 1e-9);
        EXPECT_NEAR(Fix().dCourse, c.wantCourse, 1e-8);
        EXPECT_NEAR(Fix().dAltitude, c.wantAltitude, 1e-9);
        EXPECT_EQ(Fix().ucStatus, c.status);
    }

    // Beyond a pole: the message is skipped, the fix keeps the last position.
    hw::PositionMessage beyond = At(10, 10);
    beyond.latitude = 2 * k2p29 + 1000;
    Feed(hw::positionFrame(beyond));
    EXPECT_EQ(Fix().lLatitude, 22500000);
}

TEST_F(Hippo, SouthAndWestReachTheKernelSigned)
{
    LOC_EnableO2(0);
    Feed(hw::positionFrame(At(-33.75, -67.5)));
    ASSERT_EQ(Fix().lLatitude, -33750000);
    ASSERT_EQ(Fix().lLongitude, -67500000);
    EXPECT_EQ(g_pstLocInput->lOffsetLatitude, -33750000);
    EXPECT_EQ(g_pstLocInput->lOffsetLongitude, -67500000);
    // The record built back from the fix goes to the kernel as it is.
    tagGLOCFIXREC rec{};
    ASSERT_EQ(LOC_GetLocSignData(GLOCDATA_FIX, 5, &Fix(), &rec), LOC_OK);
    ASSERT_EQ(LOC_SetLocData(GLOCDATA_FIX, &rec, sizeof rec), LOC_OK);
    ASSERT_EQ(g_kernel.size(), 1U);
    tagGLOCFIXREC k;
    std::memcpy(&k, g_kernel[0].data(), sizeof k);
    EXPECT_EQ(k.lLatitude, -33750000);
    EXPECT_EQ(k.lLongitude, -67500000);
    EXPECT_EQ(k.ucNorthSouth, 'S');
    EXPECT_EQ(k.ucEastWest, 'W');
}

TEST_F(Hippo, DateTimeAndDilutionReachTheFix)
{
    Feed(hw::dateTimeFrame({2014, 1, 31, 23, 59, 58, 123}));
    EXPECT_EQ(Fix().ucYear, 14);
    EXPECT_EQ(Fix().ucMonth, 1);
    EXPECT_EQ(Fix().ucDay, 31);
    EXPECT_EQ(Fix().ucHour, 23);
    EXPECT_EQ(Fix().ucMinute, 59);
    EXPECT_EQ(Fix().ucSecond, 58);
    EXPECT_DOUBLE_EQ(Fix().dDilution, 1.23);

    const struct {
        const char *name;
        hw::DateTimeMessage m;
        bool taken;
        uint8_t year;
    } cases[] = {
        {"year 2000", {2000, 6, 1, 0, 0, 0, 90}, true, 0},
        {"year 2255", {2255, 12, 31, 23, 59, 60, 90}, true, 255},
        {"year 1999", {1999, 6, 1, 0, 0, 0, 90}, false, 0},
        {"two-digit year", {14, 6, 1, 0, 0, 0, 90}, false, 0},
        {"month 13", {2014, 13, 1, 0, 0, 0, 90}, false, 0},
        {"day 0", {2014, 1, 0, 0, 0, 0, 90}, false, 0},
        {"hour 24", {2014, 1, 1, 24, 0, 0, 90}, false, 0},
        {"minute 60", {2014, 1, 1, 0, 60, 0, 90}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_pstLocInput->stFix.ucYear = 77;
        Feed(hw::dateTimeFrame(c.m));
        EXPECT_EQ(Fix().ucYear, c.taken ? c.year : 77);
    }
}

TEST_F(Hippo, TheOffsetUsesTheLastDateAndFallsBackToTheRawPosition)
{
    // Before any date: no offset, the raw position stands.
    EXPECT_EQ(HIPPO_SetGpsToVM(116718750, 39375000, 40, nullptr, nullptr), 0);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(HIPPO_SetGpsToVM(116718750, 39375000, 40, &x, &y), 0);
    hw::PositionMessage m = At(39.375, 116.71875);
    m.altitudeCm = 4099;
    Feed(hw::positionFrame(m));
    EXPECT_EQ(g_o2Calls, 0);
    EXPECT_EQ(g_pstLocInput->lOffsetLongitude, 116718750);
    EXPECT_EQ(g_pstLocInput->lOffsetLatitude, 39375000);

    // After a date: the offset gets date, time, whole metres and the position.
    Feed(hw::join({hw::dateTimeFrame({2015, 3, 7, 8, 9, 10, 0}), hw::positionFrame(m)}));
    ASSERT_EQ(g_o2Calls, 1);
    EXPECT_EQ(g_o2Fix.stTime.date.year, 2015);
    EXPECT_EQ(g_o2Fix.stTime.date.month, 3);
    EXPECT_EQ(g_o2Fix.stTime.date.day, 7);
    EXPECT_EQ(g_o2Fix.stTime.time.hour, 8);
    EXPECT_EQ(g_o2Fix.stTime.time.minute, 9);
    EXPECT_EQ(g_o2Fix.stTime.time.second, 10);
    EXPECT_EQ(g_o2Fix.lValue, 40);
    EXPECT_EQ(g_o2Fix.x, 116718750);
    EXPECT_EQ(g_o2Fix.y, 39375000);
    EXPECT_EQ(g_pstLocInput->lOffsetLongitude, 116719750);
    EXPECT_EQ(g_pstLocInput->lOffsetLatitude, 39373000);
    EXPECT_EQ(Fix().lLongitude, 116718750);  // the fix keeps the position as received

    // The offset declines: the raw position, never zero.
    g_o2Answer = 0;
    Feed(hw::positionFrame(At(-33.75, -67.5)));
    EXPECT_EQ(g_pstLocInput->lOffsetLongitude, -67500000);
    EXPECT_EQ(g_pstLocInput->lOffsetLatitude, -33750000);

    // Offset switched off: not asked at all.
    g_o2Answer = 1;
    LOC_EnableO2(0);
    const int32_t calls = g_o2Calls;
    Feed(hw::positionFrame(m));
    EXPECT_EQ(g_o2Calls, calls);
    EXPECT_EQ(g_pstLocInput->lOffsetLongitude, 116718750);
}

TEST_F(Hippo, SatelliteRunsFillTheTableAndStopAtTwelve)
{
    auto satellite = [](int i) {
        hw::SatelliteMessage m;
        m.number = static_cast<uint8_t>(i + 1);
        m.snr5 = static_cast<uint8_t>(5 * (20 + i) + 4);  // the fifth is truncated away
        m.azimuth = static_cast<uint8_t>(10 * i);
        m.elevation = static_cast<int8_t>(i - 3);
        m.highBits = 0xA0;  // not part of the number
        return hw::satelliteFrame(m);
    };
    std::vector<Bytes> run;
    for (int i = 0; i < 13; ++i) run.push_back(satellite(i));
    Feed(hw::join(run));
    for (int i = 0; i < GLOC_MAX_SATELLITES; ++i) {
        SCOPED_TRACE(i);
        const tagGSATELLITE &s = g_pstLocInput->astSatellite[i];
        EXPECT_EQ(s.lNumber, i + 1);
        EXPECT_EQ(s.lUsed, 1);
        EXPECT_EQ(s.lSnr, 20 + i);
        EXPECT_EQ(s.lAzimuth, 10 * i);
        EXPECT_EQ(s.lElevation, i - 3);
    }
    EXPECT_EQ(Fix().ucSatellites, 12);
    tagGSATELLITEINFO info{};
    LOC_GetSatelliteInfo(&info);
    EXPECT_EQ(info.lCount, 12);  // the 13th is nowhere

    // A run goes on across inputs; any other message ends it, and the next
    // satellite starts an empty table.
    Feed(hw::join({hw::frame3102(), satellite(0), satellite(1)}));
    Feed(satellite(2));
    EXPECT_EQ(Fix().ucSatellites, 3);
    EXPECT_EQ(g_pstLocInput->astSatellite[2].lNumber, 3);
    EXPECT_EQ(g_pstLocInput->astSatellite[3].lNumber, -1);
    Feed(hw::join({hw::positionFrame(At(1, 1)), satellite(7)}));
    EXPECT_EQ(Fix().ucSatellites, 1);
    EXPECT_EQ(g_pstLocInput->astSatellite[0].lNumber, 8);
    for (int i = 1; i < GLOC_MAX_SATELLITES; ++i) {
        EXPECT_EQ(g_pstLocInput->astSatellite[i].lNumber, -1);
        EXPECT_EQ(g_pstLocInput->astSatellite[i].lSnr, 0);
    }
}

TEST_F(Hippo, DispatchTakesAtMostTheCountAskedInArrivalOrder)
{
    const Bytes stream = hw::join({hw::positionFrame(At(11.25, 1)), hw::frame3102(), hw::positionFrame(At(22.5, 2)),
                                   hw::positionFrame(At(33.75, 3))});
    ASSERT_EQ(Parse(stream), 4);
    HIPPO_Dispatch(2, 0);
    EXPECT_EQ(Fix().lLatitude, 11250000);
    EXPECT_EQ(Stats().lQueued, 2);
    HIPPO_Dispatch(100, 0);  // more than wait: the rest
    EXPECT_EQ(Fix().lLatitude, 33750000);
    EXPECT_EQ(Stats().lQueued, 0);
    HIPPO_Dispatch(-1, 0);
    HIPPO_Dispatch(5, 0);
    EXPECT_EQ(Fix().lLatitude, 33750000);

    // A sample drive lands on its last second.
    hw::DriveOptions o;
    o.seconds = 4;
    o.speedKmh = 72;
    Feed(hw::sampleDrive(o));
    EXPECT_EQ(Fix().ucSecond, 53);
    EXPECT_NEAR(Fix().dSpeed, 72.0, 1e-9);
    EXPECT_NEAR(Fix().dCourse, 45.0, 1e-9);
    EXPECT_EQ(Fix().ucSatellites, 8);
    EXPECT_NEAR(Fix().lLatitude, 39900000 + 3 * 20.0 / 111320.0 / std::sqrt(2.0) * 1e6, 2);
}

TEST_F(Hippo, OutgoingFramesAreSoundFramesOfTheirLength)
{
    const Bytes content{0x01, 0x7A, 0x80, 0x81, 0x82, 0x83, 0xFF};
    uint8_t out[2 * HIPPO_MMF_LENGTH];
    const int32_t n = HIPPO_Pack_MMF(0x8180, content.data(), static_cast<int32_t>(content.size()), out, sizeof out);
    ASSERT_GT(n, HIPPO_MMF_LENGTH);
    EXPECT_EQ(HIPPO_CheckValid(out, n), 1);
    uint8_t plain[2 * HIPPO_MMF_LENGTH];
    EXPECT_EQ(HIPPO_UnstuffHCC(out + 1, n - 2, plain, sizeof plain), HIPPO_MMF_LENGTH - 2);
    EXPECT_EQ(plain[0], 0x81);
    EXPECT_EQ(plain[1], 0x80);
    EXPECT_EQ(Bytes(plain + 2, plain + 2 + content.size()), content);

    const Bytes tooLong(HIPPO_MMF_CONTENT + 1, 0);
    EXPECT_EQ(HIPPO_Pack_MMF(1, tooLong.data(), static_cast<int32_t>(tooLong.size()), out, sizeof out), -1);
    EXPECT_EQ(HIPPO_Pack_MMF(1, content.data(), static_cast<int32_t>(content.size()), out, 40), -1);
    EXPECT_EQ(HIPPO_Pack_MMF(1, nullptr, 0, out, sizeof out), HIPPO_MMF_LENGTH);
}

TEST_F(Hippo, PositionsOfAByteStopAtTheLimit)
{
    const Bytes many(200, 0x81);
    int32_t pos[100];
    EXPECT_EQ(HIPPO_GetPos(many.data(), 200, 0x81, pos, 100), HIPPO_MAX_POSITIONS);
    EXPECT_EQ(pos[HIPPO_MAX_POSITIONS - 1], HIPPO_MAX_POSITIONS - 1);
    const Bytes f = hw::join({hw::satelliteFrame({}), hw::satelliteFrame({})});
    EXPECT_EQ(HIPPO_GetPos(f.data(), static_cast<int32_t>(f.size()), 0x81, pos, 100), 2);
    EXPECT_EQ(pos[1], static_cast<int32_t>(f.size() / 2));
    EXPECT_EQ(HIPPO_GetPos(f.data(), static_cast<int32_t>(f.size()), 0x81, pos, 1), 1);
}

}  // namespace
