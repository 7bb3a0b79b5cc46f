// Location input of the middle layer: what each record kind needs, what it
// leaves in the fix and what the kernel gets; the host adapter's records,
// alone and end to end through the business layer's queue.
//
// The kernel's signal input and the national offset are doubles defined
// here; everything else of the engine around them is the recording fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/gloc.h"
#include "Engine/location/loc_host.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/locdata.h"
#include "tests/fakes/fake_recorder.h"

namespace fake = navi::fake;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// What the kernel was handed, one 136-byte copy per call.
std::vector<std::vector<uint8_t>> g_kernel;
// The national offset: moves a position by (+500, +700) when it answers 1.
int32_t g_offsetAnswer = 1;

template <typename T>
T kernelRecord(size_t i)
{
    T rec;
    std::memcpy(&rec, g_kernel.at(i).data(), sizeof(rec));
    return rec;
}

void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

}  // namespace

extern "C" int32_t loc_SetSignInfo(void *input)
{
    const auto *bytes = static_cast<const uint8_t *>(input);
    g_kernel.emplace_back(bytes, bytes + GLOCDATA_KERNEL_RECORD);
    return 0;
}

extern "C" int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude)
{
    if (g_offsetAnswer != 1) return 0;
    *longitude = fix->lLongitude + 500;
    *latitude = fix->lLatitude + 700;
    return 1;
}

namespace {

// A valid record of each kind, of exactly the kind's length.
std::vector<uint8_t> validRecord(int32_t kind)
{
    const int32_t length = GLOCDATA_RecordLength(kind);
    std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 16), 0);
    std::memcpy(bytes.data(), &kind, sizeof(kind));
    switch (kind) {
    case GLOCDATA_FIX: {
        tagGLOCFIXREC rec{};
        rec.lKind = kind;
        rec.ucNorthSouth = 'N';
        rec.ucEastWest = 'E';
        rec.lLongitude = 116400000;
        rec.lLatitude = 39900000;
        std::memcpy(bytes.data(), &rec, sizeof(rec));
        break;
    }
    case GLOCDATA_DATETIME: {
        tagGLOCDATEREC rec{kind, 2014, 5, 9, 8, 40, 50, 7};
        std::memcpy(bytes.data(), &rec, sizeof(rec));
        break;
    }
    case GLOCDATA_COMPASS: {
        tagGLOCCOMPASSIN rec{kind, 7, 1, 45.0f};
        std::memcpy(bytes.data(), &rec, sizeof(rec));
        break;
    }
    case GLOCDATA_STATUS:
    case GLOCDATA_MODE:
        bytes[4] = 'A';
        break;
    default:
        break;
    }
    return bytes;
}

// Runs one record of length bytes placed at the very end of its own heap
// block, so that a read past it is a heap overflow under AddressSanitizer.
int32_t feedAtBlockEnd(int32_t kind, const std::vector<uint8_t> &record, int32_t length)
{
    auto *block = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(length)));
    const size_t copy = std::min(record.size(), static_cast<size_t>(length));
    std::memset(block, 0, static_cast<size_t>(length));
    std::memcpy(block, record.data(), copy);
    const int32_t result = LOC_SetLocData(kind, block, length);
    std::free(block);
    return result;
}

class LocationInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        LOC_ResetInput();
        g_kernel.clear();
        g_offsetAnswer = 1;
        setParam(G_LOC_COMPASS_OFF, 0);
        setParam(G_LOC_MATCH_OFF, 0);
        setParam(G_LOC_GYRO, 0);
    }
    void TearDown() override
    {
        setParam(G_LOC_COMPASS_OFF, 0);
        setParam(G_LOC_MATCH_OFF, 0);
    }

    static int32_t feed(const void *rec, int32_t length)
    {
        int32_t kind = 0;
        std::memcpy(&kind, rec, sizeof(kind));
        return LOC_SetLocData(kind, const_cast<void *>(rec), length);
    }
    static tagGGPSINFO gpsInfo()
    {
        tagGGPSINFO info;
        std::memset(&info, 0xAB, sizeof(info));
        EXPECT_EQ(LOC_GetGpsInfo(&info), 0);
        return info;
    }
};

TEST_F(LocationInput, EveryKindAgainstItsLength)
{
    struct Case {
        int32_t kind;
        int32_t length;        // the kind's exact length (0: the kind has none)
        int32_t result;        // at that length and above
        bool toKernel;
    };
    const Case cases[] = {
        {0, 0, LOC_ERR_REFUSED, false},   {1, 36, LOC_OK, true},  {2, 136, LOC_OK, false},
        {3, 12, LOC_OK, true},            {4, 12, LOC_OK, true},  {5, 12, LOC_OK, true},
        {6, 12, LOC_OK, true},            {7, 32, LOC_OK, true},  {8, 20, LOC_OK, true},
        {9, 12, LOC_OK, true},            {10, 16, LOC_OK, true}, {11, 72, LOC_OK, true},
        {12, 12, LOC_OK, true},           {13, 76, LOC_OK, true}, {14, 20, LOC_OK, true},
        {15, 4, LOC_OK, false},           {16, 4, LOC_OK, false}, {17, 0, LOC_ERR_ARGUMENT, false},
        {18, 4, LOC_OK, false},           {19, 0, LOC_ERR_ARGUMENT, false},
        {-1, 0, LOC_ERR_ARGUMENT, false}, {1000, 0, LOC_ERR_ARGUMENT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        EXPECT_EQ(GLOCDATA_RecordLength(c.kind), c.kind == 0 ? 0 : c.length);
        const std::vector<uint8_t> rec = validRecord(c.kind);
        const int32_t exact = c.length > 0 ? c.length : 16;
        for (int32_t length : {exact, exact + 9}) {
            g_kernel.clear();
            EXPECT_EQ(feedAtBlockEnd(c.kind, rec, length), c.result) << "length " << length;
            EXPECT_EQ(g_kernel.size(), c.toKernel ? 1u : 0u) << "length " << length;
        }
        if (c.length > 0) {
            // One byte short: refused unread (ASan would see a read past it).
            g_kernel.clear();
            EXPECT_EQ(feedAtBlockEnd(c.kind, rec, c.length - 1), LOC_ERR_ARGUMENT);
            EXPECT_TRUE(g_kernel.empty());
        }
    }
    EXPECT_EQ(LOC_SetLocData(GLOCDATA_FIX, nullptr, 36), LOC_ERR_ARGUMENT);
}

TEST_F(LocationInput, ShortRecordsLeaveTheFixAlone)
{
    tagGLOCVALUEREC speed{GLOCDATA_SPEED, {}, 1};
    speed.u.fValue = 50.0f;
    ASSERT_EQ(feed(&speed, sizeof speed), LOC_OK);
    speed.u.fValue = 90.0f;
    EXPECT_EQ(feed(&speed, sizeof speed - 1), LOC_ERR_ARGUMENT);
    EXPECT_EQ(gpsInfo().lSpeed, 50);
}

TEST_F(LocationInput, FixRecordSignsOffsetAndKernelCopy)
{
    struct Case {
        uint8_t ns, ew;
        int32_t lon, lat;          // as sent
        int32_t offsetAnswer;
        int32_t result;
        int32_t wantLon, wantLat;  // signed raw position in the fix and record
    };
    const Case cases[] = {
        {'N', 'E', 116400000, 39900000, 1, LOC_OK, 116400000, 39900000},
        {'S', 'W', 58400000, 34600000, 1, LOC_OK, -58400000, -34600000},     // magnitudes with letters
        {'S', 'W', -58400000, -34600000, 1, LOC_OK, -58400000, -34600000},   // already signed
        {'N', 'E', 116400000, 39900000, 0, LOC_OK, 116400000, 39900000},     // offset declined: raw is used
        {'N', 'E', 0, 90000000, 1, LOC_OK, 0, 90000000},
        {'S', 'E', 0, 90000000, 1, LOC_OK, 0, -90000000},
        {'N', 'E', 0, 90000001, 1, LOC_ERR_ARGUMENT, 0, 0},
        {'N', 'E', 180000001, 0, 1, LOC_ERR_ARGUMENT, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lon) + "," + std::to_string(c.lat));
        LOC_ResetInput();
        g_kernel.clear();
        g_offsetAnswer = c.offsetAnswer;
        tagGLOCFIXREC rec{};
        rec.lKind = GLOCDATA_FIX;
        rec.ucNorthSouth = c.ns;
        rec.ucEastWest = c.ew;
        rec.lLongitude = c.lon;
        rec.lLatitude = c.lat;
        rec.ulTime = 4242;
        ASSERT_EQ(feed(&rec, sizeof rec), c.result);
        if (c.result != LOC_OK) {
            EXPECT_TRUE(g_kernel.empty());
            EXPECT_EQ(g_pstLocInput->stFix.lLatitude, 0);
            continue;
        }
        const int32_t dx = c.offsetAnswer == 1 ? 500 : 0;
        const int32_t dy = c.offsetAnswer == 1 ? 700 : 0;
        EXPECT_EQ(g_pstLocInput->stFix.lLongitude, c.wantLon);
        EXPECT_EQ(g_pstLocInput->stFix.lLatitude, c.wantLat);
        EXPECT_EQ(g_pstLocInput->lOffsetLongitude, c.wantLon + dx);
        EXPECT_EQ(g_pstLocInput->lOffsetLatitude, c.wantLat + dy);
        ASSERT_EQ(g_kernel.size(), 1u);
        const auto k = kernelRecord<tagGLOCFIXREC>(0);
        EXPECT_EQ(k.x, c.wantLon + dx);
        EXPECT_EQ(k.y, c.wantLat + dy);
        EXPECT_EQ(k.lLongitude, c.wantLon);
        EXPECT_EQ(k.lLatitude, c.wantLat);
        EXPECT_EQ(k.ulTime, 4242u);
        // The rest of the kernel's record area is zero, not stray memory.
        for (size_t i = sizeof(tagGLOCFIXREC); i < GLOCDATA_KERNEL_RECORD; ++i) ASSERT_EQ(g_kernel[0][i], 0);
        tagGGPSINFOEX shown;
        LOC_GetOrigianlGpsInfo(&shown);
        EXPECT_EQ(shown.lLongitude, c.wantLon + dx);
        EXPECT_EQ(shown.lLatitude, c.wantLat + dy);
    }
}

TEST_F(LocationInput, DateRecordYearsAndRanges)
{
    struct Case {
        int32_t year, month, day, hour, minute, second;
        int32_t result;
        int32_t reportedYear;  // tagGGPSINFO year after the record (when taken)
    };
    const Case cases[] = {
        {2014, 5, 9, 8, 40, 50, LOC_OK, 2014},  {14, 5, 9, 8, 40, 50, LOC_OK, 2014},
        {2000, 1, 1, 0, 0, 0, LOC_OK, 2000},    {0, 1, 1, 0, 0, 0, LOC_OK, 2000},
        {2255, 12, 31, 23, 59, 60, LOC_OK, 2255},
        {1999, 1, 1, 0, 0, 0, LOC_ERR_ARGUMENT, 0}, {2256, 1, 1, 0, 0, 0, LOC_ERR_ARGUMENT, 0},
        {-5, 1, 1, 0, 0, 0, LOC_ERR_ARGUMENT, 0},   {2014, 13, 1, 0, 0, 0, LOC_ERR_ARGUMENT, 0},
        {2014, 1, 0, 0, 0, 0, LOC_ERR_ARGUMENT, 0}, {2014, 1, 1, 24, 0, 0, LOC_ERR_ARGUMENT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        LOC_ResetInput();
        g_kernel.clear();
        tagGLOCDATEREC rec{GLOCDATA_DATETIME, c.year, c.month, c.day, c.hour, c.minute, c.second, 1};
        ASSERT_EQ(feed(&rec, sizeof rec), c.result);
        const tagGGPSINFO info = gpsInfo();
        if (c.result == LOC_OK) {
            EXPECT_EQ(info.stDate.year, c.reportedYear);
            EXPECT_EQ(info.stDate.month, c.month);
            EXPECT_EQ(info.stDate.day, c.day);
            EXPECT_EQ(info.stTime.hour, c.hour);
            EXPECT_EQ(info.stTime.second, c.second);
            EXPECT_EQ(g_kernel.size(), 1u);
        } else {
            EXPECT_EQ(info.stDate.month, 0);
            EXPECT_TRUE(g_kernel.empty());
        }
    }
}

TEST_F(LocationInput, ValueRecordsKeepTheLatestOfEachField)
{
    auto value = [](int32_t kind, float f) {
        tagGLOCVALUEREC rec{kind, {}, 3};
        rec.u.fValue = f;
        return rec;
    };
    auto letter = [](int32_t kind, char c) {
        tagGLOCVALUEREC rec{kind, {}, 3};
        rec.u.aucLetter[0] = static_cast<uint8_t>(c);
        return rec;
    };
    tagGLOCVALUEREC sats{GLOCDATA_SATELLITES, {}, 3};
    sats.u.lValue = 7;
    const tagGLOCVALUEREC records[] = {value(GLOCDATA_SPEED, 12.9f), value(GLOCDATA_COURSE, 271.5f),
                                       value(GLOCDATA_ALTITUDE, -20.7f), sats,
                                       letter(GLOCDATA_STATUS, 'A'), letter(GLOCDATA_MODE, 'D'),
                                       value(GLOCDATA_SPEED, 48.2f)};
    for (const auto &rec : records) ASSERT_EQ(feed(&rec, sizeof rec), LOC_OK);
    tagGLOCPRECREC prec{GLOCDATA_PRECISION, {90.0f, 1.0f, 2.0f}, 3};
    ASSERT_EQ(feed(&prec, sizeof prec), LOC_OK);

    const tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    EXPECT_FLOAT_EQ(fix.dSpeed, 48.2f);
    EXPECT_FLOAT_EQ(fix.dCourse, 271.5f);
    EXPECT_FLOAT_EQ(fix.dAltitude, -20.7f);
    EXPECT_EQ(fix.ucSatellites, 7);
    EXPECT_EQ(fix.ucStatus, 'A');
    EXPECT_EQ(fix.ucMode, 'D');
    // The host sends the dilution times 100.
    EXPECT_NEAR(fix.dDilution, 0.9, 1e-6);
    EXPECT_EQ(g_kernel.size(), 8u);

    const tagGGPSINFO info = gpsInfo();
    EXPECT_EQ(info.lSpeed, 48);
    EXPECT_EQ(info.lCourse, 271);
    EXPECT_EQ(info.lAltitude, -20);  // truncated towards zero

    sats.u.lValue = 300;  // does not fit the fix's byte
    EXPECT_EQ(feed(&sats, sizeof sats), LOC_ERR_ARGUMENT);
    EXPECT_EQ(g_pstLocInput->stFix.ucSatellites, 7);
}

TEST_F(LocationInput, ValidityOfTheReportedFix)
{
    struct Case {
        char status;
        int32_t satellites;
        char mode;
        int valid;
        int estimated;
    };
    const Case cases[] = {
        {'A', 2, 'A', 0, 0}, {'A', 3, 'A', 1, 0}, {'a', 3, 'A', 1, 0},
        {'V', 9, 'A', 0, 0}, {'A', 5, 'E', 1, 1}, {'e', 5, 'A', 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.status) + std::to_string(c.satellites) + c.mode);
        tagGLOCVALUEREC status{GLOCDATA_STATUS, {}, 1};
        status.u.aucLetter[0] = static_cast<uint8_t>(c.status);
        tagGLOCVALUEREC sats{GLOCDATA_SATELLITES, {}, 1};
        sats.u.lValue = c.satellites;
        tagGLOCVALUEREC mode{GLOCDATA_MODE, {}, 1};
        mode.u.aucLetter[0] = static_cast<uint8_t>(c.mode);
        for (const auto &rec : {status, sats, mode}) ASSERT_EQ(feed(&rec, sizeof rec), LOC_OK);
        const tagGGPSINFO info = gpsInfo();
        EXPECT_EQ(info.ucValid, c.valid);
        EXPECT_EQ(info.ucEstimated, c.estimated);
        EXPECT_EQ(info.ucSatellites, c.satellites);
    }
    setParam(G_LOC_MATCH_OFF, 1);
    const tagGGPSINFO off = gpsInfo();
    const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(&off),
                                     reinterpret_cast<const uint8_t *>(&off) + sizeof off);
    EXPECT_EQ(bytes, std::vector<uint8_t>(sizeof off, 0));
    EXPECT_EQ(LOC_GetGpsInfo(nullptr), 1);
}

TEST_F(LocationInput, CompassGyroAndPulseGoToTheKernelInItsForm)
{
    // Compass: switched off -> refused, nothing kept.
    setParam(G_LOC_COMPASS_OFF, 1);
    tagGLOCCOMPASSIN compass{GLOCDATA_COMPASS, 900, 3, 123.5f};
    EXPECT_EQ(feed(&compass, sizeof compass), LOC_ERR_REFUSED);
    EXPECT_EQ(g_pstLocInput->stCompass.lKind, 0);
    setParam(G_LOC_COMPASS_OFF, 0);

    // Orientation 0: kept, but the kernel cannot use it.
    compass.lOrientation = 0;
    ASSERT_EQ(feed(&compass, sizeof compass), LOC_OK);
    EXPECT_TRUE(g_kernel.empty());
    EXPECT_FLOAT_EQ(g_pstLocInput->stCompass.fHeading, 123.5f);
    EXPECT_EQ(g_pstLocInput->stCompass.ulTime, 900u);

    compass.lOrientation = 3;
    ASSERT_EQ(feed(&compass, sizeof compass), LOC_OK);
    ASSERT_EQ(g_kernel.size(), 1u);
    const auto kc = kernelRecord<tagGLOCCOMPASSREC>(0);
    EXPECT_EQ(kc.lKind, GLOCDATA_COMPASS);
    EXPECT_EQ(kc.ucOrientation, 3);
    EXPECT_FLOAT_EQ(kc.fHeading, 123.5f);
    EXPECT_EQ(kc.ulTime, 900u);

    compass.lOrientation = 5;
    EXPECT_EQ(feed(&compass, sizeof compass), LOC_ERR_ARGUMENT);

    setParam(G_LOC_GYRO, 1);
    tagGLOCGYROIN gyro{};
    gyro.lKind = GLOCDATA_GYRO;
    gyro.ulTime = 901;
    gyro.lA = -17;
    gyro.lB = 33;
    gyro.afReading[0] = 0.5f;
    gyro.afReading[3] = -2.25f;
    ASSERT_EQ(feed(&gyro, sizeof gyro), LOC_OK);
    const auto kg = kernelRecord<tagGLOCGYROREC>(1);
    EXPECT_EQ(kg.lGyroUsed, 1);
    EXPECT_EQ(kg.lA, -17);
    EXPECT_EQ(kg.lB, 33);
    EXPECT_FLOAT_EQ(kg.afReading[0], 0.5f);
    EXPECT_FLOAT_EQ(kg.afReading[3], -2.25f);
    EXPECT_EQ(kg.ulTime, 901u);

    tagGLOCPULSEIN pulse{GLOCDATA_PULSE, 902, 640, -3, 0};
    ASSERT_EQ(feed(&pulse, sizeof pulse), LOC_OK);
    const auto kp = kernelRecord<tagGLOCPULSEREC>(2);
    EXPECT_EQ(kp.lA, 640);
    EXPECT_EQ(kp.lB, -3);
    EXPECT_EQ(kp.ulTime, 902u);
}

// ---- Host adapter -------------------------------------------------------------------

struct Sent {
    int32_t kind;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;

int32_t captureSink(int32_t kind, void *data, int32_t length)
{
    const auto *b = static_cast<const uint8_t *>(data);
    g_sent.push_back({kind, std::vector<uint8_t>(b, b + length)});
    return 0;
}

uint32_t sentTime(const Sent &s)
{
    // The time is the record's last word, except for the host's compass form.
    uint32_t t = 0;
    const size_t at = s.kind == GLOCDATA_COMPASS ? 4 : s.bytes.size() - 4;
    std::memcpy(&t, s.bytes.data() + at, sizeof t);
    return t;
}

tagGLOCHOSTFIX sampleFix()
{
    tagGLOCHOSTFIX fix{};
    fix.dLongitude = -58.3816;
    fix.dLatitude = -34.6037;
    fix.dAltitude = 25.0;
    fix.dSpeed = 43.5;
    fix.dCourse = 87.0;
    fix.bCourseValid = 1;
    fix.lSatellites = 9;
    fix.dDilution = 0.9;
    fix.stUtc = {{2026, 3, 14}, {15, 9, 26, 0}};
    return fix;
}

class HostAdapter : public LocationInput {
protected:
    void SetUp() override
    {
        LocationInput::SetUp();
        g_sent.clear();
    }
    static std::vector<int32_t> kinds()
    {
        std::vector<int32_t> out;
        for (const Sent &s : g_sent) out.push_back(s.kind);
        return out;
    }
};

TEST_F(HostAdapter, OneFixGivesItsRecordsWithOneTime)
{
    tagGLOCHOST host;
    LOCHOST_Init(&host, captureSink, 1000);
    const tagGLOCHOSTFIX fix = sampleFix();
    EXPECT_EQ(LOCHOST_OnFix(&host, &fix, 5555), 8);
    EXPECT_THAT(kinds(), ElementsAre(1, 3, 4, 5, 6, 7, 8, 9));
    for (const Sent &s : g_sent) {
        EXPECT_EQ(static_cast<int32_t>(s.bytes.size()), GLOCDATA_RecordLength(s.kind)) << s.kind;
        EXPECT_EQ(sentTime(s), 5555u) << s.kind;
    }
    tagGLOCFIXREC pos;
    std::memcpy(&pos, g_sent[0].bytes.data(), sizeof pos);
    EXPECT_EQ(pos.lLongitude, -58381600);
    EXPECT_EQ(pos.lLatitude, -34603700);
    EXPECT_EQ(pos.ucNorthSouth, 'S');
    EXPECT_EQ(pos.ucEastWest, 'W');
    EXPECT_EQ(g_sent[7].bytes[4], 'A');

    // Without a course there is no course record.
    g_sent.clear();
    tagGLOCHOSTFIX still = fix;
    still.bCourseValid = 0;
    EXPECT_EQ(LOCHOST_OnFix(&host, &still, 6555), 7);
    EXPECT_THAT(kinds(), ElementsAre(1, 4, 5, 6, 7, 8, 9));

    // Matching off: the fix is reported void.
    g_sent.clear();
    setParam(G_LOC_MATCH_OFF, 1);
    LOCHOST_OnFix(&host, &fix, 7555);
    EXPECT_EQ(g_sent.back().bytes[4], 'V');

    tagGLOCHOSTFIX bad = fix;
    bad.dLatitude = 91.0;
    EXPECT_EQ(LOCHOST_OnFix(&host, &bad, 8000), -1);
}

TEST_F(HostAdapter, LostFixIsReportedOnceAfterTwentySeconds)
{
    tagGLOCHOST host;
    LOCHOST_Init(&host, captureSink, 0);
    const tagGLOCHOSTFIX fix = sampleFix();
    LOCHOST_OnFix(&host, &fix, 1000);
    g_sent.clear();
    // Times close to the 32-bit wrap: the adapter compares differences only.
    const uint32_t base = 0xFFFFF000u;
    LOCHOST_Init(&host, captureSink, base);
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 19999), 0);
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 20000), 1);
    for (uint32_t t = 21000; t <= 60000; t += 1000) EXPECT_EQ(LOCHOST_OnTime(&host, base + t), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].kind, GLOCDATA_STATUS);
    EXPECT_EQ(g_sent[0].bytes[4], 'V');
    EXPECT_EQ(sentTime(g_sent[0]), base + 20000);

    // A new fix re-arms it.
    LOCHOST_OnFix(&host, &fix, base + 61000);
    g_sent.clear();
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 80000), 0);
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 81000), 1);
    EXPECT_EQ(g_sent.size(), 1u);

    EXPECT_EQ(LOCHOST_OnHeading(&host, 270.0f, 2, base + 82000), 0);
    tagGLOCCOMPASSIN c;
    std::memcpy(&c, g_sent.back().bytes.data(), sizeof c);
    EXPECT_EQ(c.lKind, GLOCDATA_COMPASS);
    EXPECT_EQ(c.lOrientation, 2);
    EXPECT_FLOAT_EQ(c.fHeading, 270.0f);
    EXPECT_EQ(c.ulTime, base + 82000);
}

// The adapter's records through VMBL_SetLocData, the queue and the dispatch
// into the fix: what the application then reads back.
TEST_F(HostAdapter, FixEndToEndThroughTheQueue)
{
    setParam(G_LOC_TIMER_ON, 0);  // no timer, no thread: the test dispatches
    ASSERT_EQ(GLOC_Create(), 1);
    tagGLOCHOST host;
    LOCHOST_Init(&host, nullptr, 0);
    const tagGLOCHOSTFIX fix = sampleFix();
    EXPECT_EQ(LOCHOST_OnFix(&host, &fix, 1234), 8);
    EXPECT_EQ(GLOC_QueuedCount(), 8);
    GLOCPOS_DispatchGPS();
    EXPECT_EQ(GLOC_QueuedCount(), 0);
    EXPECT_EQ(g_kernel.size(), 8u);

    tagGGPSINFO info;
    ASSERT_EQ(GLOC_GetGPSInfo(&info), 0);
    EXPECT_EQ(info.ucValid, 1);
    EXPECT_EQ(info.ucSatellites, 9);
    EXPECT_EQ(info.stDate.year, 2026);
    EXPECT_EQ(info.stDate.month, 3);
    EXPECT_EQ(info.stTime.minute, 9);
    EXPECT_EQ(info.lSpeed, 43);
    EXPECT_EQ(info.lCourse, 87);
    EXPECT_NEAR(g_pstLocInput->stFix.dDilution, 0.9, 1e-6);
    EXPECT_EQ(g_pstLocInput->stFix.lLatitude, -34603700);
    GLOC_Destroy();
    setParam(G_LOC_TIMER_ON, 1);
}

}  // namespace

// The route worker's course check, read by the car-location tick (linked but
// not run here).
extern "C" int32_t GROU_GetCheckCourse(void) { return 0; }
