// Location input of the middle layer: what each record kind needs, what it
// leaves in the fix and what the kernel gets; the records built back from a
// fix, the satellite table, the offset switch, the sensor setters and the
// record's creation and clearing; the host adapter's records, alone and end
// to end through the business layer's queue.
//
// The kernel's signal input and the national offset are doubles defined
// here; everything else of the engine around them is the recording fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/gloc.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_data.h"
#include "Engine/location/loc_host.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/locdata.h"
#include "tests/fakes/fake_recorder.h"
#include "vmbl_forward.h"

namespace fake = navi::fake;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// What the kernel was handed, one 136-byte copy per call.
std::vector<std::vector<uint8_t>> g_kernel;
// The national offset: moves a position by (+500, +700) when it answers 1.
int32_t g_offsetAnswer = 1;
// Counts every call to the double, whether it moves the position or declines. The switch test uses
// it to prove that with the offset off the function is not asked at all, which the resulting
// position alone could not show.
int32_t g_offsetCalls = 0;

// Gives the i-th kernel copy back as a typed record. The bytes are copied out with memcpy because
// a byte vector promises neither the type nor the alignment of T. The index goes through at(), so
// a test expecting more calls than were made ends in an exception and not in a stray read. T must
// be trivially copyable and no larger than GLOCDATA_KERNEL_RECORD.
template <typename T>
T kernelRecord(size_t i)
{
    T rec;
    std::memcpy(&rec, g_kernel.at(i).data(), sizeof(rec));
    return rec;
}

// Takes the value as a parameter so that literals can be passed where CFG_SetParam wants an
// address.
void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

}  // namespace

// Copies the full GLOCDATA_KERNEL_RECORD bytes whatever the kind, so the middle layer has to hand
// over an area of that size even for a 12-byte value record; a smaller one would be read past its
// end here. The copy is taken at once, so tests can look at it after the caller's area is gone.
extern "C" int32_t loc_SetSignInfo(void *input)
{
    const auto *bytes = static_cast<const uint8_t *>(input);
    g_kernel.emplace_back(bytes, bytes + GLOCDATA_KERNEL_RECORD);
    return 0;
}

extern "C" int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude)
{
    ++g_offsetCalls;
    // When declining, both outputs stay unwritten. The caller therefore has to fall back on the
    // raw position itself, and the rows with an offset answer of 0 check that it does.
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
    // Kinds without a length still get 16 bytes, so that the kind word written next has room and
    // the refusal can be tested with a real buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 16), 0);
    std::memcpy(bytes.data(), &kind, sizeof(kind));
    // Only kinds for which a zeroed payload will not do are filled in. A zeroed date has day 0 and
    // is refused, and a compass with orientation 0 is kept but not passed to the kernel. The
    // remaining kinds are used as zeroes behind their kind word.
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
        // Byte 4 is the first one after the 4-byte kind word, which is where a value record keeps
        // its letter.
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
    // The block may be longer or shorter than the record. For a 12-byte record a length of 21
    // leaves nine zero bytes behind it, and a length of 11 cuts off its last byte; taking the
    // smaller size keeps both copies inside their buffers.
    const size_t copy = std::min(record.size(), static_cast<size_t>(length));
    std::memset(block, 0, static_cast<size_t>(length));
    std::memcpy(block, record.data(), copy);
    const int32_t result = LOC_SetLocData(kind, block, length);
    // The block is released before the result is looked at, so a pointer kept by the middle layer
    // would show up as a use after free under AddressSanitizer as soon as it was read.
    std::free(block);
    return result;
}

// Fixture for tests that work on process-wide state: the engine's input record, its parameters,
// the recording fakes and this file's two doubles. SetUp brings all of them to one known start, so
// the tests do not depend on the order in which they run.
class LocationInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        LOC_ResetInput();
        g_kernel.clear();
        g_offsetAnswer = 1;
        g_offsetCalls = 0;
        setParam(G_LOC_COMPASS_OFF, 0);
        setParam(G_LOC_MATCH_OFF, 0);
        setParam(G_LOC_GYRO, 0);
    }
    // The parameters outlive the fixture. The two switches that make records be refused or the
    // reported fix come back empty are put back here, so that tests outside this fixture do not
    // inherit them.
    void TearDown() override
    {
        setParam(G_LOC_COMPASS_OFF, 0);
        setParam(G_LOC_MATCH_OFF, 0);
    }

    // Takes the kind from the record's first word, so the kind argument and the record agree. The
    // record must hold at least those four bytes even when a shorter length is passed. The
    // const_cast is there because LOC_SetLocData takes a non-const pointer.
    static int32_t feed(const void *rec, int32_t length)
    {
        int32_t kind = 0;
        std::memcpy(&kind, rec, sizeof(kind));
        return LOC_SetLocData(kind, const_cast<void *>(rec), length);
    }
    static tagGGPSINFO gpsInfo()
    {
        tagGGPSINFO info;
        // The pattern makes a field the getter forgets to write visible as 0xAB bytes instead of a
        // plausible zero. The check below is an EXPECT because a gtest ASSERT can only be used in
        // a function returning void.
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
    // Being accepted and reaching the kernel are separate results. Kinds 2, 15, 16 and 18 answer
    // LOC_OK without a kernel call, the last three of them with nothing but the kind word. Kind 0
    // is known but refused, which has its own code, while 17, 19, -1 and 1000 count as bad
    // arguments.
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
        // A kind's length is a minimum, not an exact demand: kind 3 is taken at 12 bytes and at
        // 21, and either way the kernel gets one record.
        for (int32_t length : {exact, exact + 9}) {
            g_kernel.clear();
            EXPECT_EQ(feedAtBlockEnd(c.kind, rec, length), c.result) << "length " << length;
            EXPECT_EQ(g_kernel.size(), c.toKernel ? 1u : 0u) << "length " << length;
        }
        if (c.length > 0) {
            // One byte short: refused unread (ASan would see a read past it).
            g_kernel.clear();
            // For the kinds of length 4 this passes only three bytes, so not even the kind word
            // inside the record may be read before the length has been checked.
            EXPECT_EQ(feedAtBlockEnd(c.kind, rec, c.length - 1), LOC_ERR_ARGUMENT);
            EXPECT_TRUE(g_kernel.empty());
        }
    }
    // A correct length does not help a null record; it gets the same answer as a bad length.
    EXPECT_EQ(LOC_SetLocData(GLOCDATA_FIX, nullptr, 36), LOC_ERR_ARGUMENT);
}

TEST_F(LocationInput, ShortRecordsLeaveTheFixAlone)
{
    tagGLOCVALUEREC speed{GLOCDATA_SPEED, {}, 1};
    speed.u.fValue = 50.0f;
    ASSERT_EQ(feed(&speed, sizeof speed), LOC_OK);
    speed.u.fValue = 90.0f;
    // The buffer still holds all 12 bytes and a readable 90, and only the stated length says 11.
    // The speed staying at 50 shows that the length alone decides and that nothing is stored
    // before the refusal.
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
    // The sign comes from the letters when magnitudes are sent, and a position that is already
    // negative is not negated again. Both limits are inclusive for the latitude: 90000000 is taken
    // with either letter, 90000001 is not. A longitude of 180000001 is refused too.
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
        // Each row starts from an empty record. Without this, the zero latitude expected after a
        // refused row would be hidden by the position of the row before.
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
        // The offset is added to the signed position. For the second row the letters first give
        // -58400000 and -34600000, and the kernel then gets -58399500 and -34599300; applying the
        // sign after the offset would end 1000 and 1400 units away.
        const int32_t dx = c.offsetAnswer == 1 ? 500 : 0;
        const int32_t dy = c.offsetAnswer == 1 ? 700 : 0;
        EXPECT_EQ(g_pstLocInput->stFix.lLongitude, c.wantLon);
        EXPECT_EQ(g_pstLocInput->stFix.lLatitude, c.wantLat);
        EXPECT_EQ(g_pstLocInput->lOffsetLongitude, c.wantLon + dx);
        EXPECT_EQ(g_pstLocInput->lOffsetLatitude, c.wantLat + dy);
        ASSERT_EQ(g_kernel.size(), 1u);
        // The kernel's copy carries both frames: x and y hold the offset position, the longitude
        // and latitude fields the signed raw one. The input left x and y at zero, so the values
        // seen here were filled in by the middle layer.
        const auto k = kernelRecord<tagGLOCFIXREC>(0);
        EXPECT_EQ(k.x, c.wantLon + dx);
        EXPECT_EQ(k.y, c.wantLat + dy);
        EXPECT_EQ(k.lLongitude, c.wantLon);
        EXPECT_EQ(k.lLatitude, c.wantLat);
        EXPECT_EQ(k.ulTime, 4242u);
        // The rest of the kernel's record area is zero, not stray memory.
        for (size_t i = sizeof(tagGLOCFIXREC); i < GLOCDATA_KERNEL_RECORD; ++i) ASSERT_EQ(g_kernel[0][i], 0);
        // The fix keeps the raw position, but this getter shows the offset one. Keep the two
        // frames apart when changing either reader.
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
    // The fix keeps the year as one byte counted from 2000, which is why the range ends at 2255.
    // Years 14 and 0 are taken as 2014 and 2000, while 1999, 2256 and -5 are refused. Second 60 is
    // accepted, which leaves room for a leap second.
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
            // A date with one bad part must not be stored in part. The row with day 0 has a good
            // month 1, so a month of 0 here shows that the ranges are checked before anything is
            // written.
            EXPECT_EQ(info.stDate.month, 0);
            EXPECT_TRUE(g_kernel.empty());
        }
    }
}

TEST_F(LocationInput, ValueRecordsKeepTheLatestOfEachField)
{
    // The union member is set after construction, because plain brace initialisation of a union
    // reaches only its first member.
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
    // Speed comes twice on purpose, first 12.9 and last 48.2, with other kinds in between. The
    // later one has to win while the other fields keep what their own record brought.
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
    // Seven value records and the precision record make eight kernel calls. The first speed is
    // passed on as well, although the fix no longer holds it.
    EXPECT_EQ(g_kernel.size(), 8u);

    const tagGGPSINFO info = gpsInfo();
    EXPECT_EQ(info.lSpeed, 48);
    EXPECT_EQ(info.lCourse, 271);
    EXPECT_EQ(info.lAltitude, -20);  // truncated towards zero

    sats.u.lValue = 300;  // does not fit the fix's byte
    // The fix has one byte for the count, so 300 would turn into 44 if it were simply cut down.
    // The record is refused instead and the earlier 7 stays.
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
    // Valid needs status A, in either case, and at least three satellites: two are not enough, and
    // V with nine is not valid. Estimated is independent of that and is set by an E in the mode or
    // in the status. A fix can therefore be both, as with status A, five satellites and mode E.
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
    // With matching off the getter still succeeds but answers an empty report, although the fix
    // holds the values of the last row. The comparison runs over all bytes of a structure
    // pre-filled with 0xAB, so padding has to be cleared as well.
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
    // The off switch answers LOC_ERR_REFUSED, unlike the out-of-range orientation further down,
    // which is LOC_ERR_ARGUMENT. The kept record's kind still being 0 shows that nothing was
    // stored.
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
    // The kernel's compass form differs from the host's: the orientation shrinks to one byte and
    // the time sits elsewhere. Reading the copy as the host's structure would give wrong fields,
    // so the kernel type has to be used here.
    const auto kc = kernelRecord<tagGLOCCOMPASSREC>(0);
    EXPECT_EQ(kc.lKind, GLOCDATA_COMPASS);
    EXPECT_EQ(kc.ucOrientation, 3);
    EXPECT_FLOAT_EQ(kc.fHeading, 123.5f);
    EXPECT_EQ(kc.ulTime, 900u);

    compass.lOrientation = 5;
    EXPECT_EQ(feed(&compass, sizeof compass), LOC_ERR_ARGUMENT);

    // The gyro parameter does not come with the record. The middle layer reads it and puts it into
    // the kernel's lGyroUsed, so it has to be set before the record is fed.
    setParam(G_LOC_GYRO, 1);
    tagGLOCGYROIN gyro{};
    gyro.lKind = GLOCDATA_GYRO;
    gyro.ulTime = 901;
    gyro.lA = -17;
    gyro.lB = 33;
    gyro.afReading[0] = 0.5f;
    gyro.afReading[3] = -2.25f;
    ASSERT_EQ(feed(&gyro, sizeof gyro), LOC_OK);
    // Index 1 follows from the calls before: only the compass with orientation 3 reached the
    // kernel. The one switched off, the one with orientation 0 and the one with orientation 5
    // added nothing, and the pulse below is therefore index 2.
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

// ---- The rest of the position data record -------------------------------------------

int32_t readParam(int32_t id)
{
    // Starts at 0 so that a read which writes nothing still returns a defined value.
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

// A fix whose every field differs from a zeroed one (f32-exact values, except
// the dilution).
tagGGPSINFOEX sampleGpsFix()
{
    tagGGPSINFOEX fix{};
    fix.lLongitude = -58400000;
    fix.lLatitude = -34600000;
    fix.ucStatus = 'A';
    fix.ucEastWest = 'W';
    fix.ucNorthSouth = 'S';
    fix.ucYear = 14;
    fix.ucMonth = 5;
    fix.ucDay = 9;
    fix.ucHour = 8;
    fix.ucMinute = 40;
    fix.ucSecond = 50;
    fix.ucSatellites = 7;
    fix.ucMode = 'D';
    fix.dSpeed = 48.25;
    fix.dCourse = 271.5;
    fix.dDilution = 0.009;
    fix.dAltitude = -20.75;
    return fix;
}

// Compares field by field and not with memcmp, since padding between the fields may differ in
// equal fixes. The byte fields go through one array match, whose failure message names the index
// in the order listed here. Speed, course and altitude are compared exactly, so samples must use
// values that survive a float.
void expectSameFix(const tagGGPSINFOEX &got, const tagGGPSINFOEX &want)
{
    EXPECT_EQ(got.lLongitude, want.lLongitude);
    EXPECT_EQ(got.lLatitude, want.lLatitude);
    const uint8_t gotBytes[] = {got.ucStatus, got.ucEastWest, got.ucNorthSouth, got.ucYear,
                                got.ucMonth,  got.ucDay,      got.ucHour,       got.ucMinute,
                                got.ucSecond, got.ucSatellites, got.ucMode};
    const uint8_t wantBytes[] = {want.ucStatus, want.ucEastWest, want.ucNorthSouth, want.ucYear,
                                 want.ucMonth,  want.ucDay,      want.ucHour,       want.ucMinute,
                                 want.ucSecond, want.ucSatellites, want.ucMode};
    EXPECT_THAT(gotBytes, ElementsAreArray(wantBytes));
    EXPECT_EQ(got.dSpeed, want.dSpeed);
    EXPECT_EQ(got.dCourse, want.dCourse);
    EXPECT_NEAR(got.dDilution, want.dDilution, 1e-8);  // it went through an f32
    EXPECT_EQ(got.dAltitude, want.dAltitude);
}

TEST_F(LocationInput, SignDataOfEachKindGivesItsFixFieldsBack)
{
    const tagGGPSINFOEX src = sampleGpsFix();
    using Take = void (*)(tagGGPSINFOEX &, const tagGGPSINFOEX &);
    // One row ties a kind to the fix fields it carries. The same function later builds the
    // expected fix, so a field that a record sets in addition, or fails to set, shows up as a
    // difference.
    struct Case {
        int32_t kind;
        Take take;  // the fields a record of the kind carries
    };
    const Case cases[] = {
        {GLOCDATA_FIX,
         [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) {
             w.lLongitude = f.lLongitude;
             w.lLatitude = f.lLatitude;
             w.ucEastWest = f.ucEastWest;
             w.ucNorthSouth = f.ucNorthSouth;
         }},
        {GLOCDATA_COURSE, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.dCourse = f.dCourse; }},
        {GLOCDATA_SPEED, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.dSpeed = f.dSpeed; }},
        {GLOCDATA_SATELLITES, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.ucSatellites = f.ucSatellites; }},
        {GLOCDATA_ALTITUDE, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.dAltitude = f.dAltitude; }},
        {GLOCDATA_DATETIME,
         [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) {
             w.ucYear = f.ucYear;
             w.ucMonth = f.ucMonth;
             w.ucDay = f.ucDay;
             w.ucHour = f.ucHour;
             w.ucMinute = f.ucMinute;
             w.ucSecond = f.ucSecond;
         }},
        {GLOCDATA_PRECISION, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.dDilution = f.dDilution; }},
        {GLOCDATA_STATUS, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.ucStatus = f.ucStatus; }},
        {GLOCDATA_MODE, [](tagGGPSINFOEX &w, const tagGGPSINFOEX &f) { w.ucMode = f.ucMode; }},
    };
    // The top bit is set, so the time is negative once cast to int32_t for the call. Comparing it
    // as unsigned afterwards checks that the bits pass through unchanged.
    constexpr uint32_t kTime = 0x89ABCDEFu;
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        LOC_ResetInput();
        g_kernel.clear();
        const int32_t length = GLOCDATA_RecordLength(c.kind);
        // Exactly the kind's length at the end of a heap block: a write past it
        // is a heap overflow under AddressSanitizer.
        auto *rec = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(length)));
        ASSERT_EQ(LOC_GetLocSignData(c.kind, static_cast<int32_t>(kTime), &src, rec), LOC_OK);
        int32_t kind = 0;
        uint32_t time = 0;
        std::memcpy(&kind, rec, sizeof kind);
        // In the kinds of this table the time is the record's last four bytes, for example at
        // offset 8 of a 12-byte value record.
        std::memcpy(&time, rec + length - 4, sizeof time);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(time, kTime);
        // The built record goes straight back in through the normal input path. Builder and reader
        // thus check each other, including the scaling and signs both must agree on.
        EXPECT_EQ(LOC_SetLocData(c.kind, rec, length), LOC_OK);
        EXPECT_EQ(g_kernel.size(), 1u);
        // The fix holds the kind's fields of the source and nothing else.
        tagGGPSINFOEX want{};
        c.take(want, src);
        expectSameFix(g_pstLocInput->stFix, want);
        if (c.kind == GLOCDATA_PRECISION) {
            // The record carries the dilution times 100, the other two values 0.
            tagGLOCPRECREC prec;
            std::memcpy(&prec, rec, sizeof prec);
            EXPECT_FLOAT_EQ(prec.afValue[0], 0.9f);
            EXPECT_EQ(prec.afValue[1], 0.0f);
            EXPECT_EQ(prec.afValue[2], 0.0f);
        }
        std::free(rec);
    }

    // Kinds that are not built from a fix leave the record untouched.
    struct Refused {
        int32_t kind;
        int32_t result;
    };
    // This list is not the same as the kinds LOC_SetLocData refuses. Kinds 2, 10, 11, 13, 14, 15
    // and 18 are accepted as input but cannot be built from a fix, because LOC_GetLocSignData has
    // no record to make for them.
    const Refused refused[] = {{0, LOC_ERR_REFUSED},   {2, LOC_ERR_REFUSED},   {10, LOC_ERR_ARGUMENT},
                               {11, LOC_ERR_ARGUMENT}, {13, LOC_ERR_ARGUMENT}, {14, LOC_ERR_ARGUMENT},
                               {15, LOC_ERR_ARGUMENT}, {17, LOC_ERR_ARGUMENT}, {18, LOC_ERR_ARGUMENT},
                               {19, LOC_ERR_ARGUMENT}, {-1, LOC_ERR_ARGUMENT}};
    for (const Refused &r : refused) {
        // The fill value differs from zero so that even a cleared or partly written record would
        // be noticed.
        std::vector<uint8_t> rec(GLOCDATA_KERNEL_RECORD, 0xEE);
        EXPECT_EQ(LOC_GetLocSignData(r.kind, 1, &src, rec.data()), r.result) << "kind " << r.kind;
        EXPECT_EQ(rec, std::vector<uint8_t>(GLOCDATA_KERNEL_RECORD, 0xEE)) << "kind " << r.kind;
    }

    // The host's precision 0.9 is a dilution of 0.009.
    tagGLOCPRECREC prec{GLOCDATA_PRECISION, {0.9f, 0.0f, 0.0f}, 1};
    ASSERT_EQ(feed(&prec, sizeof prec), LOC_OK);
    EXPECT_NEAR(g_pstLocInput->stFix.dDilution, 0.009, 1e-8);
}

TEST_F(LocationInput, SatelliteTableReportsTheFilledSlotsInOrder)
{
    tagGSATELLITEINFO out;
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(LOC_GetSatelliteInfo(&out), 0);
    // The count comes out as 0 over a buffer filled with 0xAB, so the getter writes it even when
    // there is nothing to report.
    EXPECT_EQ(out.lCount, 0);  // empty from creation

    tagGSATELLITEINFO in{};
    in.lCount = 99;  // not read: the slots say what is there
    std::vector<tagGSATELLITE> filled;
    for (int32_t i = 0; i < GLOC_MAX_SATELLITES; ++i) {
        // The gaps cover the first slot, two neighbours in the middle and the last slot. The four
        // empty ones out of twelve leave the eight entries expected below; slot 1, with number 4,
        // has to move up to entry 0.
        const bool gap = i == 0 || i == 4 || i == 5 || i == 11;
        // An empty slot's other fields are not reported either.
        in.astSatellite[i] = gap ? tagGSATELLITE{-1, 1, 45, 90, 40}
                                 : tagGSATELLITE{3 * i + 1, i % 2, 10 + i, 30 * i, 20 + i};
        if (!gap) filled.push_back(in.astSatellite[i]);
    }
    ASSERT_EQ(LOC_SetSatelliteInfo(&in), 0);
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(LOC_GetSatelliteInfo(&out), 0);
    ASSERT_EQ(out.lCount, 8);
    for (int32_t i = 0; i < GLOC_MAX_SATELLITES; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        // Entries behind the count must be zero, not leftovers of the 0xAB fill and not the values
        // of a gap slot, whose elevation of 45 would give it away.
        const tagGSATELLITE want = i < out.lCount ? filled[static_cast<size_t>(i)] : tagGSATELLITE{};
        const tagGSATELLITE &got = out.astSatellite[i];
        EXPECT_THAT((std::vector<int32_t>{got.lNumber, got.lUsed, got.lElevation, got.lAzimuth, got.lSnr}),
                    ElementsAre(want.lNumber, want.lUsed, want.lElevation, want.lAzimuth, want.lSnr));
    }

    // The application's way: public API, business layer, middle layer.
    tagGSATELLITEINFO viaApi;
    // A different fill from the one used for out. The memcmp below can then only succeed when each
    // byte of the structure is written on both ways, padding included.
    std::memset(&viaApi, 0xCD, sizeof viaApi);
    ASSERT_EQ(VMBL_GetSatelliteInfo(&viaApi), 0);
    EXPECT_EQ(std::memcmp(&viaApi, &out, sizeof out), 0);
    EXPECT_EQ(GLOC_GetSatelliteInfo(nullptr), 1);

    // A new table replaces the whole old one.
    tagGSATELLITEINFO one{};
    // An empty slot is marked by the number -1, not by zeroes, so a zero-initialised table has to
    // be marked before a single slot is filled.
    for (auto &slot : one.astSatellite) slot.lNumber = -1;
    one.astSatellite[7] = {12, 1, 60, 270, 45};
    ASSERT_EQ(LOC_SetSatelliteInfo(&one), 0);
    ASSERT_EQ(GLOC_GetSatelliteInfo(&out), 0);
    // The seven other satellites of the earlier table are gone, and slot 7 is reported as entry 0.
    // Setting a table never merges it with the one before.
    EXPECT_EQ(out.lCount, 1);
    EXPECT_EQ(out.astSatellite[0].lNumber, 12);
    EXPECT_EQ(out.astSatellite[0].lAzimuth, 270);
}

TEST_F(LocationInput, SensorSettersGiveTheKernelWhatTheirKindsGive)
{
    setParam(G_LOC_GYRO, 1);
    // The setters' records carry a wrong kind word and a stale time: the
    // setter decides the kind, the gyro and pulse setters the time.
    tagGLOCCOMPASSIN compass{0, 900, 2, 123.5f};
    tagGLOCGYROIN gyro{};
    gyro.ulTime = 5;
    gyro.lA = -17;
    gyro.lB = 33;
    gyro.afReading[0] = 0.5f;
    gyro.afReading[3] = -2.25f;
    tagGLOCPULSEIN pulse{0, 5, 640, -3, 0};
    constexpr uint32_t kTime = 777;

    // The expected twins carry the right kind, and the gyro and pulse twins also the time passed
    // to the setter. The compass setter takes no time argument, so the compass keeps the 900 of
    // its own record.
    tagGLOCCOMPASSIN compassRec = compass;
    compassRec.lKind = GLOCDATA_COMPASS;
    tagGLOCGYROIN gyroRec = gyro;
    gyroRec.lKind = GLOCDATA_GYRO;
    gyroRec.ulTime = kTime;
    tagGLOCPULSEIN pulseRec = pulse;
    pulseRec.lKind = GLOCDATA_PULSE;
    pulseRec.ulTime = kTime;
    struct Case {
        const char *name;
        std::function<int32_t()> setter;
        const void *record;  // the same sample as a record of its kind
        int32_t length;
    };
    const Case cases[] = {
        {"compass", [&] { return LOC_SetECompassData(&compass); }, &compassRec, sizeof compassRec},
        {"gyro", [&] { return LOC_SetGyroData(&gyro, kTime); }, &gyroRec, sizeof gyroRec},
        {"pulse", [&] { return LOC_SetPulseData(&pulse, kTime); }, &pulseRec, sizeof pulseRec},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_kernel.clear();
        ASSERT_EQ(c.setter(), LOC_OK);
        // Taken between the two calls, because the record that follows stores into the same place.
        // Comparing it afterwards shows that setter and record leave the same compass behind, and
        // for gyro and pulse that neither call touches it.
        const tagGLOCCOMPASSREC keptBySetter = g_pstLocInput->stCompass;
        ASSERT_EQ(feed(c.record, c.length), LOC_OK);
        ASSERT_EQ(g_kernel.size(), 2u);
        // Entry 0 came from the setter and entry 1 from the record. All bytes of the kernel area
        // are compared, so a difference in the unused tail counts too.
        EXPECT_EQ(g_kernel[0], g_kernel[1]);
        EXPECT_EQ(std::memcmp(&keptBySetter, &g_pstLocInput->stCompass, sizeof keptBySetter), 0);
    }
    g_kernel.clear();
    LOC_SetGyroData(&gyro, kTime);
    EXPECT_EQ(kernelRecord<tagGLOCGYROREC>(0).ulTime, kTime);
    EXPECT_EQ(kernelRecord<tagGLOCGYROREC>(0).lGyroUsed, 1);

    // The compass setter follows the compass switch like the record does.
    setParam(G_LOC_COMPASS_OFF, 1);
    EXPECT_EQ(LOC_SetECompassData(&compass), LOC_ERR_REFUSED);
}

TEST_F(LocationInput, OffsetSwitchDecidesWhereFixesLand)
{
    int32_t value = 0;
    struct Case {
        const char *how;
        std::function<void()> set;
        bool moved;
    };
    // Only the value 1 switches the offset on through VMMID_EnableO2: 2 is read as off and not as
    // a truth value.
    const Case cases[] = {
        {"LOC_EnableO2(0)", [] { LOC_EnableO2(0); }, false},
        {"LOC_EnableO2(1)", [] { LOC_EnableO2(1); }, true},
        {"VMMID_EnableO2(-> 0)", [&] { value = 0; EXPECT_EQ(VMMID_EnableO2(&value), 0); }, false},
        {"VMMID_EnableO2(-> 1)", [&] { value = 1; EXPECT_EQ(VMMID_EnableO2(&value), 0); }, true},
        {"VMMID_EnableO2(-> 2)", [&] { value = 2; EXPECT_EQ(VMMID_EnableO2(&value), 0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        LOC_ResetInput();
        g_offsetCalls = 0;
        // Must come after the reset, which leaves the offset switched on; the fix tests rely on
        // that without setting it. In the other order the rows meant to be off would be moved.
        c.set();
        const int32_t dx = c.moved ? 500 : 0;
        const int32_t dy = c.moved ? 700 : 0;

        tagGLOCFIXREC rec{};
        rec.lKind = GLOCDATA_FIX;
        rec.ucNorthSouth = 'N';
        rec.ucEastWest = 'E';
        rec.lLongitude = 116400000;
        rec.lLatitude = 39900000;
        ASSERT_EQ(feed(&rec, sizeof rec), LOC_OK);
        EXPECT_EQ(g_pstLocInput->lOffsetLongitude, 116400000 + dx);
        EXPECT_EQ(g_pstLocInput->lOffsetLatitude, 39900000 + dy);
        EXPECT_EQ(g_pstLocInput->stFix.lLongitude, 116400000);  // the fix keeps what was received

        // The raw platform fix is stored in the same frame.
        tagGGPSINFOEX platform = sampleGpsFix();
        // The platform fix is moved when it is stored, not when it is read. With the offset on,
        // its longitude of -58400000 is kept as -58399500, so switching the offset later would not
        // change a stored fix.
        ASSERT_EQ(LOC_SetOriginalGpsInfo(&platform), 0);
        tagGGPSINFOEX stored;
        LOC_GetOrigianlGpsInfoEx(&stored);
        tagGGPSINFOEX want = platform;
        want.lLongitude += dx;
        want.lLatitude += dy;
        expectSameFix(stored, want);
        // Two calls are one for the fix record and one for the platform fix. Zero means the switch
        // is checked before the offset function is called.
        EXPECT_EQ(g_offsetCalls, c.moved ? 2 : 0);
    }

    // A null switch changes nothing.
    LOC_EnableO2(0);
    EXPECT_EQ(VMMID_EnableO2(nullptr), 1);
    EXPECT_EQ(g_pstLocInput->bOffset, 0);

    // Where the offset declines, the platform fix keeps its position.
    LOC_EnableO2(1);
    g_offsetAnswer = 0;
    const tagGGPSINFOEX platform = sampleGpsFix();
    ASSERT_EQ(LOC_SetOriginalGpsInfo(&platform), 0);
    tagGGPSINFOEX stored;
    LOC_GetOrigianlGpsInfoEx(&stored);
    expectSameFix(stored, platform);
}

TEST_F(LocationInput, SetGpsInfoOverwritesTheFixTheOthersRead)
{
    LOC_ResetInput();
    tagGLOCFIXREC rec{};
    rec.lKind = GLOCDATA_FIX;
    rec.lLongitude = 116400000;
    rec.lLatitude = 39900000;
    ASSERT_EQ(feed(&rec, sizeof rec), LOC_OK);
    const tagGGPSINFOEX fix = sampleGpsFix();
    ASSERT_EQ(LOC_SetGpsInfo(&fix), 0);
    expectSameFix(g_pstLocInput->stFix, fix);
    const tagGGPSINFO info = gpsInfo();
    EXPECT_EQ(info.stDate.year, 2014);
    EXPECT_EQ(info.ucValid, 1);
    EXPECT_EQ(info.lSpeed, 48);
    // The shown fix takes the map-frame position of the last fix record; the
    // platform fix is a record of its own.
    tagGGPSINFOEX shown;
    LOC_GetOrigianlGpsInfo(&shown);
    // The shown fix is put together from two sources: 116400000 + 500 from the earlier fix record
    // and the mode D from LOC_SetGpsInfo. The latter stores its own position of -58400000 in the
    // fix but leaves the offset position alone.
    EXPECT_EQ(shown.lLongitude, 116400500);
    EXPECT_EQ(shown.ucMode, 'D');
    tagGGPSINFOEX platform;
    LOC_GetOrigianlGpsInfoEx(&platform);
    expectSameFix(platform, tagGGPSINFOEX{});
}

TEST_F(LocationInput, CreateAndDestroyResetBothSharesOfTheRecord)
{
    // Saved because this test changes configuration that later tests share; both values are put
    // back at its end.
    const int32_t savedType = readParam(G_LOC_GPS_TYPE);
    const int32_t savedRate = readParam(G_LOC_UPDATE_RATE);
    auto dirty = [] {
        // The fill is neither zero nor any expected value, so each field found at its default
        // afterwards was really reset. The flag and the car step fields lie outside this record
        // and are dirtied separately.
        std::memset(g_pstLocInput, 0x5A, sizeof(*g_pstLocInput));
        LOC_EnableSetLocInfo(0);
        g_pstLocCarStep->lGuideRoadCount = 7;
        g_pstLocCarStep->lGuideRoad3DCount = 3;
        g_pstLocCarStep->stPlaced.x = 1234;
        g_pstLocCarStep->lTickMs = 5;
        g_pstLocMapTurn->lMapAngle = 45;
    };
    auto isZero = [](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
    };
    auto emptyTable = [] {
        for (const tagGSATELLITE &s : g_pstLocInput->astSatellite) {
            if (s.lNumber != -1 || s.lUsed != 0 || s.lElevation != 0 || s.lAzimuth != 0 || s.lSnr != 0) return false;
        }
        return true;
    };

    // Clearing: what the receiver and the guide route left.
    dirty();
    // Destroying clears the record in place and does not release it: the reads below still go
    // through the same pointer. The offset switch goes back to 1 and not to 0, and satellite slots
    // go back to -1.
    LOC_Destroy();
    const tagGLOCINPUT &in = *g_pstLocInput;
    EXPECT_EQ(in.bOffset, 1);
    EXPECT_EQ(in.bHippo, 0);
    EXPECT_TRUE(emptyTable());
    EXPECT_TRUE(isZero(&in.stFix, sizeof in.stFix));
    EXPECT_TRUE(isZero(&in.stPlatformFix, sizeof in.stPlatformFix));
    EXPECT_TRUE(isZero(&in.stSentences, sizeof in.stSentences));
    EXPECT_TRUE(isZero(&in.stCompass, sizeof in.stCompass));
    EXPECT_EQ(in.lOffsetLongitude, 0);
    EXPECT_EQ(in.lOffsetLatitude, 0);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
    EXPECT_EQ(g_pstLocCarStep->lGuideRoadCount, 0);
    EXPECT_EQ(g_pstLocCarStep->lGuideRoad3DCount, 0);
    // Where the car was placed and how the map is turned stay.
    EXPECT_EQ(g_pstLocCarStep->stPlaced.x, 1234);
    EXPECT_EQ(g_pstLocMapTurn->lMapAngle, 45);

    // Creation: everything, the HIPPO input from the receiver type and the
    // tick interval from the update rate.
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE("G_LOC_GPS_TYPE " + std::to_string(type));
        setParam(G_LOC_GPS_TYPE, type);
        setParam(G_LOC_UPDATE_RATE, 4);
        dirty();
        ASSERT_EQ(LOC_Create(), 0);
        tagGLOCINPUT want;
        // Cleared with memset and not with braces, because the memcmp below also compares padding,
        // which value initialisation need not be relied on to clear.
        std::memset(&want, 0, sizeof want);
        want.bOffset = 1;
        want.bHippo = type == 2 ? 1 : 0;
        for (tagGSATELLITE &s : want.astSatellite) s.lNumber = -1;
        EXPECT_EQ(std::memcmp(g_pstLocInput, &want, sizeof want), 0);
        EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
        EXPECT_EQ(g_pstLocCarStep->lGuideRoadCount, 0);
        EXPECT_EQ(g_pstLocCarStep->lGuideRoad3DCount, 0);
        EXPECT_EQ(g_pstLocCarStep->stPlaced.x, 0);
        // An update rate of 4 per second gives 1000 / 4 = 250 ms between ticks. The placed
        // position and the map angle are also zero here, although LOC_Destroy leaves them
        // standing.
        EXPECT_EQ(g_pstLocCarStep->lTickMs, 250);
        EXPECT_EQ(g_pstLocMapTurn->lMapAngle, 0);
    }
    setParam(G_LOC_GPS_TYPE, savedType);
    setParam(G_LOC_UPDATE_RATE, savedRate);
}

TEST_F(LocationInput, StartupAndCleanupRunTheParsersAndTheKernel)
{
    // Keeps the parser calls and the kernel's shutdown and drops other recorded calls. Searching
    // backwards from position 0 matches only at the start, so this is a prefix test.
    auto ours = [](const std::string &n) {
        return n.rfind("BDGPS_", 0) == 0 || n.rfind("HIPPO_", 0) == 0 || n == "loc_UnInit";
    };
    // Set to 0 first, because the default of 1 would otherwise hide whether startup resets the
    // record. The same is done before cleanup.
    g_pstLocInput->bOffset = 0;
    EXPECT_EQ(LOC_Startup(), 0);
    EXPECT_THAT(fake::callNames(ours), ElementsAre("BDGPS_Create", "HIPPO_Create"));
    EXPECT_EQ(g_pstLocInput->bOffset, 1);

    fake::reset();
    g_pstLocInput->bOffset = 0;
    EXPECT_EQ(LOC_Cleanup(), 0);
    // The order is part of the check: the kernel is shut down before the parsers are destroyed.
    EXPECT_THAT(fake::callNames(ours), ElementsAre("loc_UnInit", "BDGPS_Destroy", "HIPPO_Destroy"));
    EXPECT_EQ(g_pstLocInput->bOffset, 1);
    EXPECT_EQ(LOC_UpdatePacketData(), -1);
}

TEST_F(LocationInput, CityDataHooksReachTheKernelHooks)
{
    tagGADMINCODE city{};
    city.lAdminCode = 110000;
    struct Case {
        const char *kernel;
        int32_t (*hook)(const tagGADMINCODE *);
        bool passesCity;  // the kernel's "finished" hook takes no argument
    };
    const Case cases[] = {{"loc_PrepareUpdateCityDB", LOC_PrepareUpdateCityDB, true},
                          {"loc_UpdateCityDBFinished", LOC_UpdateCityDBFinished, false},
                          {"loc_DeleteCityDB", LOC_DeleteCityDB, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kernel);
        fake::reset();
        EXPECT_EQ(c.hook(nullptr), 1);
        // The null check has to happen before the kernel is called, so even the hook whose kernel
        // function takes no argument refuses a null city.
        EXPECT_EQ(fake::callCount(c.kernel), 0);
        EXPECT_EQ(c.hook(&city), 0);
        const std::vector<fake::Call> calls = fake::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, c.kernel);
        if (c.passesCity) {
            // The recorded argument is the address of city itself, so the hook must pass the
            // pointer on and not a copy of the record.
            EXPECT_THAT(calls[0].args, ElementsAre(fake::argValue(static_cast<const void *>(&city))));
        }
        fake::setResult(c.kernel, 0x0FFFFFFF);  // the kernel's failure code
        // The kernel's own failure code must not leak out: callers see 1 for a null city, 0 for
        // success and -1 for a kernel failure.
        EXPECT_EQ(c.hook(&city), -1);
    }
}

TEST_F(LocationInput, NullRecordsAreRefusedAndChangeNothing)
{
    const tagGGPSINFOEX fix = sampleGpsFix();
    uint8_t rec[GLOCDATA_KERNEL_RECORD] = {};
    const std::pair<const char *, std::function<int32_t()>> calls[] = {
        {"LOC_SetGpsInfo", [] { return LOC_SetGpsInfo(nullptr); }},
        {"LOC_SetOriginalGpsInfo", [] { return LOC_SetOriginalGpsInfo(nullptr); }},
        {"LOC_GetSatelliteInfo", [] { return LOC_GetSatelliteInfo(nullptr); }},
        {"LOC_SetSatelliteInfo", [] { return LOC_SetSatelliteInfo(nullptr); }},
        {"LOC_SetECompassData", [] { return LOC_SetECompassData(nullptr); }},
        {"LOC_SetGyroData", [] { return LOC_SetGyroData(nullptr, 1); }},
        {"LOC_SetPulseData", [] { return LOC_SetPulseData(nullptr, 1); }},
        {"LOC_GetLocSignData fix", [&] { return LOC_GetLocSignData(GLOCDATA_FIX, 1, nullptr, rec); }},
        {"LOC_GetLocSignData record", [&] { return LOC_GetLocSignData(GLOCDATA_FIX, 1, &fix, nullptr); }},
        {"GLOC_GetSatelliteInfo", [] { return GLOC_GetSatelliteInfo(nullptr); }},
        {"VMBL_GetSatelliteInfo", [] { return VMBL_GetSatelliteInfo(nullptr); }},
        {"VMMID_EnableO2", [] { return VMMID_EnableO2(nullptr); }},
    };
    // Gives the record some content first, so that a call which clears it on null would change the
    // bytes compared below.
    LOC_SetGpsInfo(&fix);
    std::vector<uint8_t> before(sizeof(tagGLOCINPUT));
    std::memcpy(before.data(), g_pstLocInput, before.size());
    // The answer is compared with the plain value 1, which the three layers use alike for a null
    // pointer.
    for (const auto &[name, call] : calls) EXPECT_EQ(call(), 1) << name;
    std::vector<uint8_t> after(sizeof(tagGLOCINPUT));
    std::memcpy(after.data(), g_pstLocInput, after.size());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(g_kernel.empty());
    EXPECT_EQ(std::count(rec, rec + sizeof rec, 0), static_cast<long>(sizeof rec));
    // These two return nothing, so the test can only show that they get through a null pointer
    // without a crash.
    LOC_GetOrigianlGpsInfo(nullptr);
    LOC_GetOrigianlGpsInfoEx(nullptr);
}

// The GPS replay's way into the queue: records reserved in the module's pool,
// built in place and queued without a copy.
TEST_F(LocationInput, RecordsReservedInThePoolComeOutOfTheQueue)
{
    setParam(G_LOC_TIMER_ON, 0);  // no timer, no thread: the test dispatches
    ASSERT_EQ(GLOC_Create(), 1);
    // A guard, because a failing ASSERT leaves the test early and would otherwise keep the module
    // alive for later tests. On the normal path GLOC_Destroy has already been called explicitly,
    // so it has to accept a second call. The timer is switched on again only after the module is
    // gone.
    struct Module {
        ~Module()
        {
            GLOC_Destroy();
            setParam(G_LOC_TIMER_ON, 1);
        }
    } module;
    const tagGGPSINFOEX fix = sampleGpsFix();

    // Reserve until the pool is full: reserved records are never dropped.
    std::vector<void *> held;
    while (void *r = GLOC_MEM_Malloc(nullptr, GLOCDATA_KERNEL_RECORD)) held.push_back(r);
    const size_t n = held.size();
    ASSERT_GT(n, 10u);
    // Reserved and queued are two states of a block: the pool is full, yet the queue is still
    // empty. Only GLOC_MEM_Queue moves a block from the first state to the second.
    EXPECT_EQ(GLOC_QueuedCount(), 0);

    for (size_t i = 0; i < n; ++i) {
        // The time is the block's position plus one and serves as its label, so the dispatch order
        // can be read from the kernel copies.
        ASSERT_EQ(LOC_GetLocSignData(GLOCDATA_SPEED, static_cast<int32_t>(i + 1), &fix, held[i]), LOC_OK);
        ASSERT_EQ(GLOC_MEM_Queue(held[i]), GLOC_QUEUED);
    }
    EXPECT_EQ(GLOC_QueuedCount(), static_cast<int32_t>(n));
    EXPECT_EQ(GLOC_MEM_Queue(held[0]), GLOC_ERR_ARGUMENT) << "queued once only";
    int32_t local = 0;
    // An address outside the pool is refused with the same code as a block that is already queued.
    EXPECT_EQ(GLOC_MEM_Queue(&local), GLOC_ERR_ARGUMENT);

    // One more reservation makes room by dropping the oldest queued record.
    void *extra = GLOC_MEM_Malloc(nullptr, GLOCDATA_KERNEL_RECORD);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(GLOC_QueuedCount(), static_cast<int32_t>(n - 1));

    GLOCPOS_DispatchGPS();
    // The extra block was reserved but not queued, so the dispatch passes it by. With label 1
    // dropped, copy k carries label k + 2, the first one being 2.
    ASSERT_EQ(g_kernel.size(), n - 1);
    for (size_t k = 0; k < g_kernel.size(); ++k) {
        const auto rec = kernelRecord<tagGLOCVALUEREC>(k);
        EXPECT_EQ(rec.lKind, GLOCDATA_SPEED);
        EXPECT_EQ(rec.ulTime, k + 2) << "oldest first, the first one dropped";
    }
    EXPECT_EQ(g_pstLocInput->stFix.dSpeed, 48.25);

    // The dispatch gave every block back; a reserved record given back is
    // room again, and cannot be queued any more.
    GLOC_MEM_Free(nullptr, extra);
    EXPECT_EQ(GLOC_MEM_Queue(extra), GLOC_ERR_ARGUMENT);
    held.clear();
    while (void *r = GLOC_MEM_Malloc(nullptr, GLOCDATA_KERNEL_RECORD)) held.push_back(r);
    // Getting the same number again shows that neither the dispatch, the drop nor the explicit
    // free has lost a block.
    EXPECT_EQ(held.size(), n);
    EXPECT_EQ(GLOC_MEM_Malloc(nullptr, GLOC_POOL_SIZE), nullptr);
    GLOC_Destroy();
    // After the module is destroyed there is no pool to reserve from, so the request answers null.
    EXPECT_EQ(GLOC_MEM_Malloc(nullptr, GLOCDATA_KERNEL_RECORD), nullptr);
}

// ---- Host adapter -------------------------------------------------------------------

struct Sent {
    int32_t kind;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;

// Stands in for the queue as the adapter's sink. It copies exactly the announced length, so a
// record whose length does not suit its kind is seen by the tests, and nothing depends on the
// adapter's buffer after the call.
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
    // In the host's compass record the time is the word right behind the kind, at offset 4; a
    // 12-byte value record has it at offset 8.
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

// Adds the captured records to the location fixture. The parent's SetUp has to run as well, since
// the adapter reads the matching switch when it decides the status letter.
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
    // The return value is the number of records sent, not an error code; a refused fix answers -1
    // instead.
    EXPECT_EQ(LOCHOST_OnFix(&host, &fix, 5555), 8);
    EXPECT_THAT(kinds(), ElementsAre(1, 3, 4, 5, 6, 7, 8, 9));
    for (const Sent &s : g_sent) {
        EXPECT_EQ(static_cast<int32_t>(s.bytes.size()), GLOCDATA_RecordLength(s.kind)) << s.kind;
        EXPECT_EQ(sentTime(s), 5555u) << s.kind;
    }
    tagGLOCFIXREC pos;
    std::memcpy(&pos, g_sent[0].bytes.data(), sizeof pos);
    // Degrees become millionths of a degree with the sign kept: -58.3816 gives -58381600. The
    // letters S and W are sent in addition, so the reader must not negate the value again.
    EXPECT_EQ(pos.lLongitude, -58381600);
    EXPECT_EQ(pos.lLatitude, -34603700);
    EXPECT_EQ(pos.ucNorthSouth, 'S');
    EXPECT_EQ(pos.ucEastWest, 'W');
    EXPECT_EQ(g_sent[7].bytes[4], 'A');

    // Without a course there is no course record.
    g_sent.clear();
    tagGLOCHOSTFIX still = fix;
    // The course is still 87.0 in the fix. Only the flag tells the adapter to leave kind 3 out,
    // which gives seven records.
    still.bCourseValid = 0;
    EXPECT_EQ(LOCHOST_OnFix(&host, &still, 6555), 7);
    EXPECT_THAT(kinds(), ElementsAre(1, 4, 5, 6, 7, 8, 9));

    // Matching off: the fix is reported void.
    g_sent.clear();
    setParam(G_LOC_MATCH_OFF, 1);
    LOCHOST_OnFix(&host, &fix, 7555);
    EXPECT_EQ(g_sent.back().bytes[4], 'V');

    tagGLOCHOSTFIX bad = fix;
    // One degree above the limit makes the whole fix be refused.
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
    // Starting the adapter anew drops the fix taken at 1000, so the waiting time counts from base.
    // The limit is inclusive: nothing at 19999 ms, the report at 20000 ms.
    LOCHOST_Init(&host, captureSink, base);
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 19999), 0);
    EXPECT_EQ(LOCHOST_OnTime(&host, base + 20000), 1);
    // Forty more calls, all beyond the limit, must stay silent. The single captured record is
    // checked only after them.
    for (uint32_t t = 21000; t <= 60000; t += 1000) EXPECT_EQ(LOCHOST_OnTime(&host, base + t), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].kind, GLOCDATA_STATUS);
    EXPECT_EQ(g_sent[0].bytes[4], 'V');
    EXPECT_EQ(sentTime(g_sent[0]), base + 20000);

    // A new fix re-arms it.
    LOCHOST_OnFix(&host, &fix, base + 61000);
    g_sent.clear();
    // The time now counts from the new fix at 61000: at 80000 only 19000 ms have passed, and at
    // 81000 the limit is reached again.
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
    // Without a sink the adapter sends its records through the business layer into the module's
    // queue, which is why the module has to be created first.
    LOCHOST_Init(&host, nullptr, 0);
    const tagGLOCHOSTFIX fix = sampleFix();
    EXPECT_EQ(LOCHOST_OnFix(&host, &fix, 1234), 8);
    // The records only wait at this point. The fix and the kernel see them when the test
    // dispatches, since no timer runs here.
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
    // The report holds whole numbers, so 43.5 is cut to 43.
    EXPECT_EQ(info.lSpeed, 43);
    EXPECT_EQ(info.lCourse, 87);
    // The adapter sends the dilution as 90 and the middle layer divides it by 100 again. A change
    // of the factor on one side only would show here.
    EXPECT_NEAR(g_pstLocInput->stFix.dDilution, 0.9, 1e-6);
    EXPECT_EQ(g_pstLocInput->stFix.lLatitude, -34603700);
    // The module is destroyed before the timer parameter goes back to 1, so it never sees the
    // timer switched on.
    GLOC_Destroy();
    setParam(G_LOC_TIMER_ON, 1);
}

}  // namespace

// The route worker's course check, read by the car-location tick (linked but
// not run here).
extern "C" int32_t GROU_GetCheckCourse(void) { return 0; }
