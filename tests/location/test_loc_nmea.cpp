// Receiver text input of the middle layer: NMEA (GPS) and BeiDou sentences
// assembled from raw bytes in pieces of any size into the current fix and
// the satellite table, the UTC+8 day roll of GPS times, the checks that drop
// broken text, the national offset's day and week arithmetic, and the
// classification of raw input.
//
// The sentences are written by tools/nmeawriter from the NMEA rules; expected
// values are worked out by hand or from the trajectory the writer was given,
// never from the parser. Every input is handed over in a heap block of its
// exact length (no terminating zero), so a read past it is caught.
//
// The HIPPO parser's entries and the national offset are wrapped by doubles
// here (--wrap): the offset double records its arguments and calls the real
// offset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/base/gnatoffset.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/loc_data.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/nmeawriter/nmea_writer.h"

namespace fake = navi::fake;
namespace nw = navi::tools;

// ---- Doubles -------------------------------------------------------------------

namespace {

int32_t g_hippoAnswer = 0;      // what HIPPO_IsHippo answers
int32_t g_hippoParsed = 0;      // what HIPPO_Parse answers
// One count and flags pair for each call of HIPPO_Dispatch, in call order. An empty vector
// therefore shows that no dispatch took place, which a single stored value could not tell from a
// dispatch of zeros.
std::vector<std::pair<int32_t, int32_t>> g_hippoDispatched;

// One call of the offset as its caller made it, together with what the real function answered. The
// positions are kept in the offset's own units, so a test can check the conversion before the call
// and the one after it separately.
struct OffsetCall {
    int32_t flag;
    uint32_t lon, lat;
    int32_t height, week;
    uint32_t time;
    int32_t result;
    uint32_t outLon, outLat;
};
std::vector<OffsetCall> g_offsetCalls;

}  // namespace

extern "C" {
// With --wrap the linker sends calls of wgtochina_lb from other object files to the __wrap_
// function below and resolves this __real_ name to the original. Tests call the real name directly
// to prepare the offset's state without adding a record to g_offsetCalls.
int32_t __real_wgtochina_lb(int32_t flag, uint32_t longitude, uint32_t latitude, int32_t height, int32_t week,
                            uint32_t time, uint32_t *outLongitude, uint32_t *outLatitude);

int32_t __wrap_wgtochina_lb(int32_t flag, uint32_t longitude, uint32_t latitude, int32_t height, int32_t week,
                            uint32_t time, uint32_t *outLongitude, uint32_t *outLatitude)
{
    const int32_t r = __real_wgtochina_lb(flag, longitude, latitude, height, week, time, outLongitude, outLatitude);
    // The record is made after the real call because the outputs are only then filled in. Both
    // output pointers are read here, so code under test has to pass valid ones.
    g_offsetCalls.push_back({flag, longitude, latitude, height, week, time, r, *outLongitude, *outLatitude});
    return r;
}

int32_t __wrap_HIPPO_IsHippo(const void *, int32_t) { return g_hippoAnswer; }
int32_t __wrap_HIPPO_Parse(const void *, int32_t) { return g_hippoParsed; }
// The double applies no message. A test that wants to see a changed fix after a HIPPO parse has to
// write it into g_pstLocInput itself.
void __wrap_HIPPO_Dispatch(int32_t count, int32_t flags) { g_hippoDispatched.emplace_back(count, flags); }
}

namespace {

// ---- Helpers -------------------------------------------------------------------

void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

// Bytes in a heap block of exactly their length.
struct Block {
    // An empty text still gets one byte of heap, so there is a valid pointer to hand over, while
    // size stays 0. The parser is then tested with a length of zero rather than with a null
    // pointer.
    explicit Block(const std::string &text) : bytes(new char[text.empty() ? 1 : text.size()]), size(text.size())
    {
        std::memcpy(bytes.get(), text.data(), text.size());
    }
    std::unique_ptr<char[]> bytes;
    size_t size;
};

// The block is freed as soon as the call returns. A sentence that continues in the next piece must
// therefore have been copied by the parser: a pointer kept into the old block would read freed
// memory at the next call.
int32_t parse(const std::string &text, tagGGPSINFOEX *out = nullptr, int32_t flags = 0)
{
    Block b(text);
    return LOC_ParseGpsInfo(b.bytes.get(), static_cast<int32_t>(b.size), flags, out);
}

// The flaws are, in the order the tests fill them: a wrong checksum, lower-case checksum digits, a
// missing CR, and the total length wanted, with 0 for no padding. That length counts everything
// from the '$' to the line end, as the size checks of 99 and 100 show.
std::string sentence(const std::string &body, const nw::NmeaFlaws &flaws = {}) { return nw::nmeaSentence(body, flaws); }

// An RMC body with the given time, date and fields in between.
std::string rmcBody(const std::string &talker, const std::string &time, const std::string &date,
                    const std::string &position = "3958.8000,N,11623.4567,E", const std::string &speed = "10.0",
                    const std::string &tail = ",,,A")
{
    return talker + "RMC," + time + ",A," + position + "," + speed + ",90.0," + date + tail;
}

// A reference to the live fix, not a copy, so each use sees what the latest parse left. To compare
// two moments, take a Snapshot.
const tagGGPSINFOEX &fix() { return g_pstLocInput->stFix; }
const tagGSATELLITE &slot(int i) { return g_pstLocInput->astSatellite[i]; }

// The numbers of all slots in table order, where -1 marks a free slot. Comparing the whole list
// also catches a satellite left over behind the expected ones.
std::vector<int32_t> slotNumbers()
{
    std::vector<int32_t> v;
    for (const tagGSATELLITE &s : g_pstLocInput->astSatellite) v.push_back(s.lNumber);
    return v;
}

// A fix and the satellite table as one comparable value.
struct Snapshot {
    tagGGPSINFOEX fix;
    tagGSATELLITE table[GLOC_MAX_SATELLITES];

    static Snapshot take()
    {
        Snapshot s{};
        s.fix = g_pstLocInput->stFix;
        // The table is copied byte for byte because operator== compares it with memcmp; the two
        // have to stay in step.
        std::memcpy(s.table, g_pstLocInput->astSatellite, sizeof s.table);
        return s;
    }
    // The fix is compared field by field because it mixes single bytes with doubles, and padding
    // between them need not be equal. A field added to the fix is not compared until it is added
    // here. The doubles are compared exactly: the same sentence text must give the same bits
    // however it was cut into pieces.
    bool operator==(const Snapshot &o) const
    {
        const tagGGPSINFOEX &a = fix, &b = o.fix;
        if (a.lLongitude != b.lLongitude || a.lLatitude != b.lLatitude || a.ucStatus != b.ucStatus ||
            a.ucEastWest != b.ucEastWest || a.ucNorthSouth != b.ucNorthSouth || a.ucYear != b.ucYear ||
            a.ucMonth != b.ucMonth || a.ucDay != b.ucDay || a.ucHour != b.ucHour || a.ucMinute != b.ucMinute ||
            a.ucSecond != b.ucSecond || a.ucSatellites != b.ucSatellites || a.ucMode != b.ucMode ||
            a.dSpeed != b.dSpeed || a.dCourse != b.dCourse || a.dDilution != b.dDilution ||
            a.dAltitude != b.dAltitude) {
            return false;
        }
        return std::memcmp(table, o.table, sizeof table) == 0;
    }
};

class NmeaInput : public ::testing::Test {
protected:
    // Besides the framework, tests call this inside their loops to start a case from an empty
    // state. It puts the receiver type back to NMEA and the HIPPO answers back to 0, so a case
    // that needs other values has to set them after this call, not before.
    void SetUp() override
    {
        fake::reset();
        LOC_ResetInput();
        LOC_ResetNmeaInput();
        setParam(G_LOC_GPS_TYPE, LOC_GPS_TYPE_NMEA);
        g_hippoAnswer = 0;
        g_hippoParsed = 0;
        g_hippoDispatched.clear();
        g_offsetCalls.clear();
    }
    // The receiver type is a configuration parameter and outlives the fixture. Without this, a
    // test that ended on BeiDou or HIPPO would leave that type to the tests run after it.
    void TearDown() override { setParam(G_LOC_GPS_TYPE, LOC_GPS_TYPE_NMEA); }
};

// ---- Time and date ---------------------------------------------------------------

TEST_F(NmeaInput, GpsTimesMoveToUtcPlus8WithTheDayRoll)
{
    // The year is expected in two digits, as the fix stores it. The hour is the sentence's plus 8,
    // and from 24 on it wraps and takes the date one day further: 23 + 8 = 31 gives 7 o'clock on
    // the next day, 15 + 8 = 23 stays on the same day. "5959" is read as 00:59:59 and so becomes
    // 08:59:59.
    const struct {
        const char *time, *date;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"235959.00", "310114", 14, 2, 1, 7, 59, 59},   // into February
        {"200000", "281214", 14, 12, 29, 4, 0, 0},
        {"230000", "280216", 16, 2, 29, 7, 0, 0},       // leap year: the 29th
        {"230000", "290216", 16, 3, 1, 7, 0, 0},
        {"230000", "280215", 15, 3, 1, 7, 0, 0},        // common year: March
        {"230000", "300414", 14, 5, 1, 7, 0, 0},        // 30-day month
        {"230000", "311214", 15, 1, 1, 7, 0, 0},        // into the next year
        {"160000", "150614", 14, 6, 16, 0, 0, 0},       // exactly midnight
        {"155959", "150614", 14, 6, 15, 23, 59, 59},    // one second before
        {"5959", "150614", 14, 6, 15, 8, 59, 59},       // short times read from the right
        {"95959.5", "150614", 14, 6, 15, 17, 59, 59},
        {"230000", "010110", 10, 1, 2, 7, 0, 0},        // 2010: local time
        {"120000", "010109", 9, 1, 1, 12, 0, 0},        // 2009 and before: UTC
        {"230000", "311209", 9, 12, 31, 23, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.time) + " " + c.date);
        // The cases follow each other without a reset. That is sound here because each sentence
        // brings both a time and a date, so nothing expected depends on the case before.
        ASSERT_EQ(parse(sentence(rmcBody("GP", c.time, c.date))), 1);
        EXPECT_EQ(fix().ucYear, c.year);
        EXPECT_EQ(fix().ucMonth, c.month);
        EXPECT_EQ(fix().ucDay, c.day);
        EXPECT_EQ(fix().ucHour, c.hour);
        EXPECT_EQ(fix().ucMinute, c.minute);
        EXPECT_EQ(fix().ucSecond, c.second);
    }
}

TEST_F(NmeaInput, BadTimesAndDatesLeaveTheOldOnesAndARmcWithoutTimeIsNotMovedTwice)
{
    ASSERT_EQ(parse(sentence(rmcBody("GP", "101500", "150614"))), 1);
    // 10:15 UTC is stored as 18:15 local time. If a sentence without a usable time moved the
    // stored hour once more, 18 + 8 = 26 would show up as 2 o'clock, which is what the loop below
    // would catch.
    ASSERT_EQ(fix().ucHour, 18);
    // The refused times are an empty field, a letter among the digits, seven digits, hour 24 with
    // minute 60, and minute 61. The sentence as a whole still counts as a fix and parse still
    // answers 1; only the time field is passed over.
    for (const char *time : {"", "1015x0", "1234567", "246000", "106100"}) {
        SCOPED_TRACE(time);
        ASSERT_EQ(parse(sentence(rmcBody("GP", time, "150614"))), 1);
        EXPECT_EQ(fix().ucHour, 18);
        EXPECT_EQ(fix().ucMinute, 15);
    }
    // In day, month, year order these are an empty field, 31 February, day 0 of month 13, month 0,
    // seven digits and five digits. The time 10:15 becomes 18:15 without passing midnight, so the
    // day must stay exactly 15.
    for (const char *date : {"", "310214", "001314", "150014", "1506145", "15061"}) {
        SCOPED_TRACE(date);
        ASSERT_EQ(parse(sentence(rmcBody("GP", "101500", date))), 1);
        EXPECT_EQ(fix().ucDay, 15);
        EXPECT_EQ(fix().ucMonth, 6);
        EXPECT_EQ(fix().ucYear, 14);
    }
}

TEST(NmeaCalendar, NextDayAndLeapYears)
{
    // Years are given in the two digits a fix holds. Year 0 has a 29 February, as the year 2000
    // does, and year 14 after 31 December becomes 15.
    const struct {
        int year, month, day, nextYear, nextMonth, nextDay;
    } cases[] = {
        {16, 2, 28, 16, 2, 29}, {16, 2, 29, 16, 3, 1},   {15, 2, 28, 15, 3, 1},  {0, 2, 28, 0, 2, 29},
        {14, 4, 30, 14, 5, 1},  {14, 6, 29, 14, 6, 30},  {14, 1, 31, 14, 2, 1},  {14, 12, 31, 15, 1, 1},
        {14, 13, 5, 14, 13, 6}, {14, 0, 31, 14, 0, 32},  // a month that is none only counts the day
    };
    for (const auto &c : cases) {
        int32_t y = c.year, m = c.month, d = c.day;
        // The date is changed in place through the three pointers, so the variables need fresh
        // values for each case.
        Location_GetNextDay(&y, &m, &d);
        EXPECT_EQ(std::vector<int32_t>({y, m, d}), std::vector<int32_t>({c.nextYear, c.nextMonth, c.nextDay}))
            << c.year << "-" << c.month << "-" << c.day;
    }
    // Full four-digit years here. Of the years divisible by 100 only those divisible by 400 are
    // leap years: 2000 and 2400 are, 1900 and 2100 are not.
    const std::pair<int, int> leap[] = {{2000, 1}, {1900, 0}, {2016, 1}, {2015, 0}, {2100, 0}, {2400, 1}};
    for (const auto &[year, expected] : leap) EXPECT_EQ(Location_Leap(year), expected) << year;
}

// ---- Positions -------------------------------------------------------------------

TEST(NmeaFields, CoordinateFieldsToMillionthsOfADegree)
{
    // The last two digits before the point are minutes and those in front of them degrees, so "12"
    // is 12 minutes, or 12 / 60 = 0.2 degree, and "11623.4567" is 116 degrees. In "0000.0060" the
    // minutes are 0.006, and 0.006 / 60 = 0.0001 degree gives 100; dropping the leading zeros of
    // the fraction would make it far larger.
    const struct {
        const char *field;
        int32_t expected;  // 0 with used 0: refused
        bool ok;
    } cases[] = {
        {"3958.8000", 39980000, true},         // 39 + 58.8 / 60
        {"11623.4567", 116390945, true},       // 116 + 23.4567 / 60
        {"0000.0060", 100, true},              // leading zeros of the fraction count
        {"4807.038", 48117300, true},
        {"0130.5", 1508333, true},             // 1.508333.. truncated
        {"4807", 48116666, true},              // no fraction
        {"12", 200000, true},                  // minutes only
        {"4807.0381234567", 48117302, true},   // nine fraction digits read
        {"", 0, false},
        {".", 0, false},
        {"48x7.0", 0, false},
        {"4860.000", 0, false},                // 60 minutes
        {"-4807.0", 0, false},
        {"4807.0.1", 0, false},
        {"123456.0", 0, false},                // six digits before the point
    };
    for (const auto &c : cases) {
        Block b(c.field);
        // No accepted field gives a negative value, as the sign comes from the hemisphere letter.
        // A -7 still there after a refusal proves that the output was not written.
        int32_t value = -7;
        // The answer is the number of characters used: the whole field when it is accepted, 0 when
        // it is refused. The field is bounded by the length alone, since the block has no
        // terminator.
        const int32_t used = Location_TransGpsToVm(b.bytes.get(), static_cast<int32_t>(b.size), &value);
        if (c.ok) {
            EXPECT_EQ(used, static_cast<int32_t>(b.size)) << c.field;
            EXPECT_EQ(value, c.expected) << c.field;
        } else {
            EXPECT_EQ(used, 0) << c.field;
            EXPECT_EQ(value, -7) << c.field;
        }
    }
}

TEST_F(NmeaInput, HemisphereLettersGiveSignedCoordinates)
{
    // Southern and western values are the truncated magnitude with its sign turned, so they are
    // cut towards zero: 33 degrees 52.1 minutes is 33.868333.. and gives -33868333, not -33868334.
    const struct {
        const char *position;
        int32_t lat, lon;
        char ns, ew;
    } cases[] = {
        {"3958.8000,N,11623.4567,E", 39980000, 116390945, 'N', 'E'},
        {"3352.1000,S,15112.3000,E", -33868333, 151205000, 'S', 'E'},
        {"4042.7700,N,07400.3600,W", 40712833, -74006000, 'N', 'W'},
        {"3435.0000,S,05822.8000,W", -34583333, -58380000, 'S', 'W'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        tagGGPSINFOEX out{};
        ASSERT_EQ(parse(sentence(rmcBody("GP", "120000", "150614", c.position)), &out), 1);
        EXPECT_EQ(out.lLatitude, c.lat);
        EXPECT_EQ(out.lLongitude, c.lon);
        EXPECT_EQ(out.ucNorthSouth, c.ns);
        EXPECT_EQ(out.ucEastWest, c.ew);
        EXPECT_EQ(fix().lLatitude, c.lat);
    }
    // A latitude past the pole or minutes of 60 are no position: the last
    // one stays; the longitude of the same sentence is taken.
    ASSERT_EQ(parse(sentence(rmcBody("GP", "120001", "150614", "9100.0000,N,01000.0000,E"))), 1);
    // "9100.0000" is well formed but means 91 degrees. The refused latitude keeps its old letter
    // as well: taking the new 'N' with the old value would have put a southern position next to a
    // northern letter. Longitude is judged on its own and becomes 10 degrees east.
    EXPECT_EQ(fix().lLatitude, -34583333);
    EXPECT_EQ(fix().ucNorthSouth, 'S');
    EXPECT_EQ(fix().lLongitude, 10000000);
    EXPECT_EQ(fix().ucEastWest, 'E');
    // Here both fields are refused, the latitude for 60 minutes and the longitude for 181 degrees,
    // so both values of the sentence before remain. The answer is still 1, because the sentence
    // itself is intact.
    ASSERT_EQ(parse(sentence(rmcBody("GP", "120002", "150614", "4860.0000,S,18100.0000,E"))), 1);
    EXPECT_EQ(fix().lLatitude, -34583333);
    EXPECT_EQ(fix().lLongitude, 10000000);
}

// ---- Other RMC and GGA fields ----------------------------------------------------

TEST_F(NmeaInput, SpeedCourseModeAndStatus)
{
    ASSERT_EQ(parse(sentence(rmcBody("GP", "120000", "150614", "3958.8000,N,11623.4567,E", "10.0"))), 1);
    // Speed arrives in knots and is kept in km/h: 10.0 x 1.852 = 18.52.
    EXPECT_NEAR(fix().dSpeed, 18.52, 1e-12);
    EXPECT_EQ(fix().dCourse, 90.0);
    EXPECT_EQ(fix().ucMode, 'A');
    // The order of the rows matters. The third sets 12.5 x 1.852 = 23.15 km/h, and the last two
    // expect that same speed to survive a field that is refused. Its missing mode also follows an
    // 'E', so the 'A' expected there is a default and not the mode left from before.
    const struct {
        const char *speed, *tail;
        double kmh;
        uint8_t mode;
    } cases[] = {
        {"0.5", ",,,D", 0.926, 'D'},
        {"", ",,,E", 0.0, 'E'},     // an empty speed is standing still
        {"12.5", ",,", 23.15, 'A'}, // no mode field: 'A'
        {"x1", ",,,N", 23.15, 'N'}, // not a number: the speed stays
        {"-3.0", ",,,A", 23.15, 'A'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.speed) + c.tail);
        ASSERT_EQ(parse(sentence(rmcBody("GP", "120000", "150614", "3958.8000,N,11623.4567,E", c.speed, c.tail))),
                  1);
        EXPECT_NEAR(fix().dSpeed, c.kmh, 1e-9);
        EXPECT_EQ(fix().ucMode, c.mode);
    }
}

TEST_F(NmeaInput, AVoidFixStaysVoidWhateverTheSatellites)
{
    // Twelve fixes in a row with eight satellites, all declared void by the
    // receiver: none becomes valid.
    for (int i = 0; i < 12; ++i) {
        // Starting at 10 keeps the seconds at two digits, 10 to 21, so that the time field has its
        // six digits.
        const std::string second = std::to_string(10 + i);
        // The GGA speaks for a good position, with quality 1 and eight satellites, while the RMC
        // says 'V'. Only the RMC may decide: the count of 8 is taken over, the status is not
        // raised by it.
        const std::string text = sentence("GPGGA,1200" + second + ",3958.8000,N,11623.4567,E,1,08,0.9,50.0,M,,M,,") +
                                 sentence("GPRMC,1200" + second + ",V,3958.8000,N,11623.4567,E,0.0,0.0,150614,,,N");
        ASSERT_EQ(parse(text), 1);
        EXPECT_EQ(fix().ucStatus, 'V');
        EXPECT_EQ(fix().ucSatellites, 8);
        tagGGPSINFO info{};
        LOC_GetGpsInfo(&info);
        EXPECT_EQ(info.ucValid, 0);
    }
}

TEST_F(NmeaInput, GgaSatellitesDilutionAndAltitude)
{
    // The rows build on each other, since the state is not reset between them. The second leaves a
    // dilution of 0.8 and an altitude of 4800.25, which the third and fourth expect unchanged. An
    // empty satellite count is written as 0, unlike an empty dilution or altitude, which are
    // passed over.
    const struct {
        const char *fields;
        int satellites;
        double dilution, altitude;
    } cases[] = {
        {"1,08,1.2,-12.5", 8, 1.2, -12.5},
        {"1,12,0.8,4800.25", 12, 0.8, 4800.25},
        {"0,,,", 0, 0.8, 4800.25},      // empty satellites: none; the rest stays
        {"1,123,x,M", 0, 0.8, 4800.25}, // three digits, not numbers: ignored
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string text = sentence(std::string("GPGGA,120000,3958.8000,N,11623.4567,E,") + c.fields + ",M,,M,,") +
                                 sentence(rmcBody("GP", "120000", "150614"));
        ASSERT_EQ(parse(text), 1);
        EXPECT_EQ(fix().ucSatellites, c.satellites);
        EXPECT_DOUBLE_EQ(fix().dDilution, c.dilution);
        // The GGA's dilution is also kept outside the fix; both places have to hold the same
        // value, including when a bad field left the old one.
        EXPECT_DOUBLE_EQ(g_pstLocInput->dGgaDilution, c.dilution);
        EXPECT_DOUBLE_EQ(fix().dAltitude, c.altitude);
    }
}

// ---- Satellites ------------------------------------------------------------------

TEST_F(NmeaInput, GsvSignalsAreClampedTo60AndEmptyFieldsStayEmpty)
{
    // The sentence carries five satellite groups although a GSV normally holds at most four, and
    // the fifth is expected to be read too. The strengths 75 and 99 are cut to 60, and the empty
    // fields of satellites 4 and 5 become 0. The RMC is needed because nothing is parsed until it
    // arrives.
    const std::string text = sentence("GPGSV,1,1,05,01,45,090,45,02,10,359,75,03,90,000,99,04,05,180,,05,,,30") +
                             sentence(rmcBody("GP", "120000", "150614"));
    ASSERT_EQ(parse(text), 1);
    const struct {
        int number, elevation, azimuth, snr;
    } expected[] = {{1, 45, 90, 45}, {2, 10, 359, 60}, {3, 90, 0, 60}, {4, 5, 180, 0}, {5, 0, 0, 30}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(slot(i).lNumber, expected[i].number) << i;
        EXPECT_EQ(slot(i).lElevation, expected[i].elevation) << i;
        EXPECT_EQ(slot(i).lAzimuth, expected[i].azimuth) << i;
        EXPECT_EQ(slot(i).lSnr, expected[i].snr) << i;
    }
    EXPECT_EQ(slot(5).lNumber, -1);
}

TEST_F(NmeaInput, FourteenSatellitesFillTwelveSlotsAndTheTwelfthIsNeverOverwritten)
{
    nw::NmeaFix f;
    // Each satellite's values follow from its number n: elevation 10 + n, azimuth 20n, strength 30
    // + n, and the first five are in use. A value found in the wrong slot can so be traced to the
    // satellite it came from.
    for (int n = 1; n <= 14; ++n) f.satellites.push_back({n, 10 + n, 20 * n, 30 + n, n <= 5});
    std::string text;
    for (const std::string &s : nw::nmeaGsv(nw::NmeaTalker::GP, f)) text += s;
    // Fourteen satellites at four to a sentence make four sentences, the last holding only numbers
    // 13 and 14. These are the two for which no slot is left.
    ASSERT_EQ(nw::nmeaGsv(nw::NmeaTalker::GP, f).size(), 4u);
    text += nw::nmeaGsa(nw::NmeaTalker::GP, f) + sentence(rmcBody("GP", "120000", "150614"));
    ASSERT_EQ(parse(text), 1);
    EXPECT_THAT(slotNumbers(), ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    // Satellite 12 has strength 30 + 12 = 42 and azimuth 20 x 12 = 240. If 13 or 14 were written
    // into the last slot, the strength would read 43 or 44.
    EXPECT_EQ(slot(11).lSnr, 42);
    EXPECT_EQ(slot(11).lAzimuth, 240);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(slot(i).lUsed, i < 5 ? 1 : 0) << i;
    tagGSATELLITEINFO info{};
    LOC_GetSatelliteInfo(&info);
    EXPECT_EQ(info.lCount, 12);
}

TEST_F(NmeaInput, SatelliteNumbersOfEachSystem)
{
    // Slots are filled in the order of the sentences with the numbers that are in range, leaving
    // no gap for a refused one. For GPS, 33, 0 and 120 are passed over and 5, 7 and 9 move up into
    // slots 0 to 2. The GSA then marks slots by number: it names 5 and 33, and as 33 has no slot,
    // only slot 0 is in use.
    const struct {
        int32_t type;
        const char *gsv, *gsa;
        std::vector<int32_t> slots;
        std::vector<int32_t> used;
    } cases[] = {
        // GPS: 1-32; SBAS, GLONASS and 0 take no slot.
        {LOC_GPS_TYPE_NMEA, "GPGSV,2,1,07,33,10,100,40,05,20,120,41,00,30,130,42,07,40,140,43",
         "GPGSA,A,3,05,33,,,,,,,,,,,1.5,0.9,1.2", {5, 7, 9, -1}, {1, 0, 0, 0}},
        // BeiDou: 161-197 read with three digits.
        {LOC_GPS_TYPE_BEIDOU, "BDGSV,2,1,07,161,10,100,40,197,20,120,41,160,30,130,42,198,40,140,43",
         "BDGSA,A,3,197,170,,,,,,,,,,,1.5,0.9,1.2", {161, 197, 170, -1}, {0, 1, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gsv);
        SetUp();
        setParam(G_LOC_GPS_TYPE, c.type);
        const std::string talker = c.type == LOC_GPS_TYPE_NMEA ? "GP" : "BD";
        // Both second sentences end in a single extra field, "1", behind the last full group. For
        // GPS, 1 would be a valid satellite number, so the -1 expected in the fourth slot shows
        // that a group cut off after its number takes no slot.
        const std::string second = c.type == LOC_GPS_TYPE_NMEA ? "GPGSV,2,2,07,120,50,150,44,09,60,160,45,1"
                                                               : "BDGSV,2,2,07,05,50,150,44,170,60,160,45,1";
        const std::string text = sentence(c.gsv) + sentence(second) + sentence(c.gsa) +
                                 sentence(rmcBody(talker, "120000", "150614"));
        ASSERT_EQ(parse(text), 1);
        for (size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(slot(static_cast<int>(i)).lNumber, c.slots[i]) << i;
            EXPECT_EQ(slot(static_cast<int>(i)).lUsed, c.used[i]) << i;
        }
    }
}

TEST_F(NmeaInput, AGsvRunIsTakenOnlyWhole)
{
    const std::string first = sentence("GPGSV,2,1,05,01,45,090,45,02,10,359,40,03,90,000,41,04,05,180,42");
    const std::string second = sentence("GPGSV,2,2,05,05,10,100,30");
    const std::string rmc = sentence(rmcBody("GP", "120000", "150614"));
    ASSERT_EQ(parse(first + second + rmc), 1);
    EXPECT_THAT(slotNumbers(), ::testing::ElementsAre(1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1));
    // The second sentence lost: the table stays as it was.
    ASSERT_EQ(parse(sentence("GPGSV,2,1,05,11,45,090,45,12,10,359,40,13,90,000,41,14,05,180,42") + rmc), 1);
    EXPECT_EQ(slot(0).lNumber, 1);
    // The first sentence lost.
    ASSERT_EQ(parse(sentence("GPGSV,2,2,05,15,10,100,30") + rmc), 1);
    // The epoch before brought only sentence 1 of 2 and this one only sentence 2 of 2. Were the
    // halves of two epochs joined into a run, slot 0 would hold 11; it still holds 1 because each
    // RMC ends the collecting.
    EXPECT_EQ(slot(0).lNumber, 1);
    // A whole run again.
    ASSERT_EQ(parse(sentence("GPGSV,1,1,01,20,45,090,45") + rmc), 1);
    // The new run has one satellite where the table held five. The table is replaced, not merged,
    // so the other eleven slots must be free again.
    EXPECT_THAT(slotNumbers(), ::testing::ElementsAre(20, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
}

// ---- Checksums -------------------------------------------------------------------

TEST(NmeaChecksum, ChecksumTestsAndHexDigits)
{
    const std::string body = "GPGGA,120000,3958.8000,N,11623.4567,E,1,08,1.2,50.0,M,,M,,";
    const std::string good = sentence(body);
    const std::string sum = good.substr(good.find('*') + 1, 2);
    const struct {
        std::string text;
        int32_t valid;
    } cases[] = {
        {good, 1},
        {"$" + body + "*" + sum, 1},                                        // no line end
        {sentence(body, {false, true, false, 0}), 1},                       // lower case
        {sentence(body, {true, false, false, 0}), 0},                       // wrong
        {"$" + body + "\r\n", 0},                                           // no '*'
        {"$" + body + "*" + sum.substr(0, 1), 0},                           // one digit
        {"$" + body + "*G" + sum.substr(1), 0},                             // not hexadecimal
        {body + "*" + sum + "\r\n", 0},                                     // no '$'
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Location_TestGpsValid(c.text.c_str()), c.valid) << c.text;
        // The two checks answer in opposite ways: the GPS one gives 1 for a matching checksum and
        // 0 otherwise, the BeiDou one gives 0 for a match and -1 otherwise. Both take terminated
        // text, unlike the parser entry, which works by length.
        EXPECT_EQ(BDGPS_ChecksumValue(c.text.c_str()), c.valid == 1 ? 0 : -1) << c.text;
    }
    const struct {
        const char *text;
        int32_t length, value;
    } hex[] = {{"4a", 2, 74}, {"4A", 2, 74}, {"0", 1, 0}, {"fF", 2, 255}, {"g1", 2, -1}, {"123", 3, -1}, {"1", 0, -1}};
    // One or two digits are converted, in either case of letter: "4A" is 4 x 16 + 10 = 74. Other
    // lengths and other characters give -1, which no valid pair can produce, since the largest is
    // 255.
    for (const auto &h : hex) {
        EXPECT_EQ(Location_StrToHex(h.text, h.length), h.value) << h.text;
        EXPECT_EQ(BDGPS__StrToHex(h.text, h.length), h.value) << h.text;
    }
}

TEST_F(NmeaInput, LowerCaseChecksumsAreTakenAndBadOnesDropped)
{
    // Find a fix whose RMC checksum has a letter in it, so that the case matters.
    std::string body;
    for (int s = 0; s < 60 && body.empty(); ++s) {
        const std::string b = rmcBody("GP", "1200" + std::string(s < 10 ? "0" : "") + std::to_string(s), "150614");
        const std::string sum = nw::nmeaChecksum(b);
        if (sum.find_first_of("ABCDEF") != std::string::npos) body = b;
    }
    // If no second of the minute gave a checksum with a letter, the lower-case text would equal
    // the upper-case one and the test would prove nothing, so it stops here.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(parse(sentence(body, {false, true, false, 0})), 1);
    EXPECT_EQ(fix().lLatitude, 39980000);
    // The good sentence has just stored the same position. Clearing it first makes the latitude of
    // 0 below a proof that the bad sentence was dropped, rather than a question of which sentence
    // left the value.
    LOC_ResetInput();
    EXPECT_EQ(parse(sentence(body, {true, false, false, 0})), 0);
    EXPECT_EQ(fix().lLatitude, 0);
    EXPECT_EQ(LOC_GetRmcData(), 0);
}

TEST_F(NmeaInput, SentenceParsersOfBothFormatsCheckWhatTheyAreGiven)
{
    // The talker is GN, which the assembler turns away for the GPS format, yet the GPS parser
    // called directly below accepts it. The choice of talkers is made before a sentence reaches
    // these parsers; they look at the sentence type.
    const std::string body = rmcBody("GN", "120000", "150614");
    const std::string good = sentence(body);
    const std::string bad = sentence(body, {true, false, false, 0});
    const std::string bare = body + "\r\n";
    // GPS parsers refuse text without '$'; BeiDou parsers take it unchecked.
    EXPECT_EQ(Location_FlashRMC(bare.c_str()), -1);
    EXPECT_EQ(fix().lLatitude, 0);
    EXPECT_EQ(BDGPS_ParseRMC(bad.c_str()), -1);
    EXPECT_EQ(fix().lLatitude, 0);
    EXPECT_EQ(BDGPS_ParseRMC(bare.c_str()), 0);
    EXPECT_EQ(fix().lLatitude, 39980000);
    EXPECT_EQ(Location_FlashRMC(good.c_str()), 0);
    // A sentence of another type, or a GSV index past the four kept.
    EXPECT_EQ(Location_FlashGGA(good.c_str()), -1);
    EXPECT_EQ(BDGPS_ParseGSA(good.c_str()), -1);
    const std::string gsv = sentence("BDGSV,1,1,01,161,45,090,45");
    // Indexes 0 to 3 are valid, so 4 and -1 are the nearest values outside on each side. They are
    // refused before the table is touched, and the run of one sentence handed over at index 0 then
    // fills slot 0 at once.
    EXPECT_EQ(BDGPS_ParseGSV(gsv.c_str(), 4), -1);
    EXPECT_EQ(BDGPS_ParseGSV(gsv.c_str(), -1), -1);
    EXPECT_EQ(BDGPS_ParseGSV(gsv.c_str(), 0), 0);
    EXPECT_EQ(slot(0).lNumber, 161);
    EXPECT_EQ(Location_FlashRMC(nullptr), -1);
    EXPECT_EQ(BDGPS_ParseGGA(nullptr), -1);
}

// ---- Assembly --------------------------------------------------------------------

TEST_F(NmeaInput, SentencesOver99CharactersAreNeverDispatched)
{
    const std::string body = rmcBody("GP", "120000", "150614");
    // Ninety-nine characters, '$' and line end included, is the longest sentence accepted, and one
    // more is the shortest refused. Both are built from the same body, so length alone decides.
    const std::string fits = sentence(body, {false, false, false, 99});
    const std::string over = sentence(body, {false, false, false, 100});
    ASSERT_EQ(fits.size(), 99u);
    ASSERT_EQ(over.size(), 100u);
    EXPECT_EQ(parse(over), 0);
    EXPECT_EQ(fix().lLatitude, 0);
    // A far longer line, and the assembler takes the next sentence as usual.
    EXPECT_EQ(parse(sentence(body, {false, false, false, 400})), 0);
    EXPECT_EQ(fix().lLatitude, 0);
    EXPECT_EQ(parse(fits), 1);
    EXPECT_EQ(fix().lLatitude, 39980000);
    EXPECT_STREQ(LOC_GetRmcText(), fits.c_str());
    // The answer is the length of the stored RMC text, line end included. It is 0 as long as no
    // RMC was accepted.
    EXPECT_EQ(LOC_GetRmcData(), 99);
}

TEST_F(NmeaInput, BrokenLinesCostOneSentence)
{
    const std::string rmc = sentence(rmcBody("GP", "120000", "150614"));
    const std::string gga = sentence("GPGGA,120000,3958.8000,N,11623.4567,E,1,08,1.2,50.0,M,,M,,");
    std::string zeroInside = gga;
    // Position 20 lies within the latitude digits, and the zero replaces a digit, so the length
    // stays the same. Code that took the zero for the end of the text would see a GGA cut short.
    zeroInside[20] = '\0';
    std::string zeroAfterChecksum = gga;
    // The zero goes between the checksum and the CR LF. The checksum before it is still right, so
    // the sentence has to be dropped for the stray byte itself.
    zeroAfterChecksum.insert(gga.size() - 2, 1, '\0');
    const struct {
        const char *what;
        std::string text;
        double altitude;  // of the GGA taken, 0 when none
    } cases[] = {
        {"no CR", sentence("GPGGA,120000,3958.8000,N,11623.4567,E,1,08,1.2,50.0,M,,M,,", {false, false, true, 0}), 0},
        {"a zero byte inside", zeroInside, 0},
        {"a zero byte after the checksum", zeroAfterChecksum, 0},
        {"a '$' inside starts over", "$GPGGA,1200" + gga, 50.0},
        {"noise between sentences", "\r\nxx*00\r\n" + gga + "garbage\n", 50.0},
        {"a GGA before", gga, 50.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(parse(c.text + rmc), 1);
        // The RMC carries no altitude, so this value tells whether the GGA got through: 50 when it
        // did, 0 after the reset when it did not. The RMC right behind the broken line must be
        // taken in each case, so the damage does not spread to the next sentence.
        EXPECT_EQ(fix().dAltitude, c.altitude);
        EXPECT_EQ(fix().lLatitude, 39980000);
    }
}

TEST_F(NmeaInput, ASecondSentenceOfAKindBeforeTheRmcIsIgnored)
{
    auto gga = [](const char *altitude) {
        return sentence(std::string("GPGGA,120000,3958.8000,N,11623.4567,E,1,08,1.2,") + altitude + ",M,,M,,");
    };
    const std::string gsa1 = sentence("GPGSA,A,3,01,,,,,,,,,,,,1.5,0.9,1.2");
    const std::string gsa2 = sentence("GPGSA,A,3,02,,,,,,,,,,,,1.5,0.9,1.2");
    const std::string gsv1 = sentence("GPGSV,1,1,02,01,45,090,45,02,10,359,40");
    const std::string gsv2 = sentence("GPGSV,1,1,01,09,45,090,45");
    const std::string rmc = sentence(rmcBody("GP", "120000", "150614"));
    EXPECT_EQ(parse(gga("10.0")), 0);
    // The GSV and GSA given first here are the first of their kind in this epoch and are kept. The
    // GGA is already the second one, as the call before brought one, so the rule holds across
    // calls too. The answer is 0 because no RMC has come yet.
    EXPECT_EQ(parse(gsv1 + gsa1 + gga("20.0") + gsv2 + gsa2), 0);
    EXPECT_EQ(fix().dAltitude, 0.0);  // nothing parsed before the RMC
    EXPECT_EQ(parse(rmc), 1);
    EXPECT_EQ(fix().dAltitude, 10.0);
    EXPECT_EQ(slot(0).lNumber, 1);
    EXPECT_EQ(slot(0).lUsed, 1);
    // Satellite 2 sits in slot 1 and is named only by the second GSA. Had that one been applied,
    // whether instead of the first or on top of it, this slot would be marked as used.
    EXPECT_EQ(slot(1).lUsed, 0);
    // The next epoch takes its own sentences again.
    EXPECT_EQ(parse(gga("30.0") + gsv2 + gsa2 + rmc), 1);
    EXPECT_EQ(fix().dAltitude, 30.0);
    EXPECT_EQ(slot(0).lNumber, 9);
}

// A log cut into pieces at any byte gives the same fixes as the log taken
// sentence by sentence, and those fixes are the trajectory's.
TEST_F(NmeaInput, ALogInRandomPiecesGivesTheFixesOfTheWholeLog)
{
    const struct {
        nw::NmeaTalker talker;
        int32_t type;
        int firstNumber;
    } formats[] = {{nw::NmeaTalker::GP, LOC_GPS_TYPE_NMEA, 1}, {nw::NmeaTalker::BD, LOC_GPS_TYPE_BEIDOU, 161}};
    for (const auto &format : formats) {
        SCOPED_TRACE(nw::nmeaTalkerText(format.talker));
        nw::NmeaDrive drive;
        drive.lat = 39.90;
        drive.lon = 116.40;
        // One minute before local midnight and two minutes long, the drive passes from January
        // into February half way through when read as GPS. Read as BeiDou it stays on 31 January,
        // since those times are not moved.
        drive.startMs = nw::nmeaEpochMs(2014, 1, 31, 15, 59, 0);  // 23:59 local time
        drive.rateHz = 10;
        drive.seconds = 120;
        drive.satelliteCount = 12;
        drive.firstNumber = format.firstNumber;
        drive.seed = 7;
        const std::vector<nw::NmeaFix> fixes = nw::nmeaDriveFixes(drive);
        const std::string log = nw::nmeaLog(format.talker, fixes);

        // Sentence by sentence.
        SetUp();
        setParam(G_LOC_GPS_TYPE, format.type);
        std::vector<Snapshot> reference;
        for (size_t from = 0; from < log.size();) {
            // This relies on the log ending in a line feed. Without one, find would give npos,
            // npos + 1 is 0, and the loop would start over from the beginning.
            const size_t end = log.find('\n', from) + 1;
            // Only the call that completes an RMC answers 1, so there is one snapshot for each
            // fix. The count check after the loop makes sure that indexes into reference and fixes
            // mean the same moment.
            if (parse(log.substr(from, end - from)) == 1) reference.push_back(Snapshot::take());
            from = end;
        }
        ASSERT_EQ(reference.size(), fixes.size());

        // The trajectory, worked out without the parser.
        for (size_t i = 0; i < fixes.size(); i += 97) {
            const nw::NmeaFix &t = fixes[i];
            const tagGGPSINFOEX &f = reference[i].fix;
            SCOPED_TRACE(i);
            // The tolerances leave room for the digits lost when a value is printed and read back.
            // Two millionths of a degree are about 0.2 m of latitude.
            EXPECT_NEAR(f.lLatitude, t.lat * 1e6, 2.0);
            EXPECT_NEAR(f.lLongitude, t.lon * 1e6, 2.0);
            EXPECT_NEAR(f.dSpeed, t.speedKmh, 0.002);
            EXPECT_NEAR(f.dCourse, t.course, 0.051);
            EXPECT_NEAR(f.dAltitude, t.altitude, 0.051);
            // The count comes from the GGA, not from the table: twelve satellites are in view and
            // fill the slots, but the receiver reports eight.
            EXPECT_EQ(f.ucSatellites, 8);
            // GPS times in local time (UTC+8), BeiDou times in UTC.
            const std::time_t seconds = static_cast<std::time_t>(t.timeMs / 1000) +
                                        (format.type == LOC_GPS_TYPE_NMEA ? 8 * 3600 : 0);
            std::tm tm{};
            gmtime_r(&seconds, &tm);
            // gmtime_r counts years from 1900 and months from 0, hence tm_year - 100 for the
            // two-digit year and tm_mon + 1. The 8 hours were added to the seconds beforehand, so
            // the C library does the day and month roll independently of Location_GetNextDay.
            EXPECT_EQ(std::vector<int>({f.ucYear, f.ucMonth, f.ucDay, f.ucHour, f.ucMinute, f.ucSecond}),
                      std::vector<int>({tm.tm_year - 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}));
            for (int k = 0; k < GLOC_MAX_SATELLITES; ++k) {
                const nw::NmeaSatellite &s = t.satellites[static_cast<size_t>(k)];
                EXPECT_EQ(reference[i].table[k].lNumber, s.number);
                EXPECT_EQ(reference[i].table[k].lElevation, s.elevation);
                EXPECT_EQ(reference[i].table[k].lAzimuth, s.azimuth);
                EXPECT_EQ(reference[i].table[k].lSnr, s.snr);
                EXPECT_EQ(reference[i].table[k].lUsed, s.used ? 1 : 0);
            }
        }

        // Random pieces of 1 to 150 bytes, each in a block of its own length.
        for (const uint32_t seed : {1u, 2u, 3u}) {
            SetUp();
            setParam(G_LOC_GPS_TYPE, format.type);
            std::vector<Snapshot> pieces;
            // A call answers 1 however many fixes it completes, as the whole log in one call shows
            // below. The pieces therefore have to be too short to complete two RMCs; the sentences
            // of one epoch together are longer than 150 bytes.
            for (const std::string &piece : nw::nmeaSplitRandom(log, seed, 1, 150)) {
                // A piece may end in the middle of the next epoch, with its GGA already complete.
                // The snapshot is still that of the finished fix, because sentences are only
                // collected until their own RMC arrives.
                if (parse(piece) == 1) pieces.push_back(Snapshot::take());
            }
            ASSERT_EQ(pieces.size(), reference.size()) << seed;
            for (size_t i = 0; i < pieces.size(); ++i) ASSERT_TRUE(pieces[i] == reference[i]) << seed << " fix " << i;
        }

        // The whole log in one call ends with the last fix.
        SetUp();
        setParam(G_LOC_GPS_TYPE, format.type);
        tagGGPSINFOEX out{};
        EXPECT_EQ(parse(log, &out), 1);
        EXPECT_TRUE(Snapshot::take() == reference.back());
        EXPECT_EQ(out.lLatitude, reference.back().fix.lLatitude);
    }
}

// ---- BeiDou ----------------------------------------------------------------------

TEST_F(NmeaInput, TalkersOfEachFormat)
{
    const struct {
        int32_t type;
        const char *talker;
        int32_t result;
    } cases[] = {
        {LOC_GPS_TYPE_NMEA, "GP", 1},   {LOC_GPS_TYPE_NMEA, "GN", 0},   {LOC_GPS_TYPE_NMEA, "BD", 0},
        {LOC_GPS_TYPE_BEIDOU, "GN", 1}, {LOC_GPS_TYPE_BEIDOU, "BD", 1}, {LOC_GPS_TYPE_BEIDOU, "GP", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.talker);
        SetUp();
        setParam(G_LOC_GPS_TYPE, c.type);
        const std::string t = c.talker;
        const std::string text = sentence(t + "GGA,235959,3958.8000,N,11623.4567,E,1,09,0.7,61.5,M,,M,,") +
                                 sentence(t + "GSA,A,3,01,,,,,,,,,,,,1.5,0.9,1.2") +
                                 sentence(rmcBody(t, "235959", "310114"));
        tagGGPSINFOEX out;
        // The output is filled with a pattern instead of zeros, so that an output left alone can
        // be told from one that was overwritten with an empty fix.
        std::memset(&out, 0xAB, sizeof out);
        EXPECT_EQ(parse(text, &out), c.result);
        if (c.result == 0) {
            EXPECT_EQ(out.ucStatus, 0xAB);  // not copied
            EXPECT_EQ(fix().lLatitude, 0);
            continue;
        }
        EXPECT_EQ(out.lLatitude, 39980000);
        EXPECT_EQ(out.ucSatellites, 9);
        EXPECT_DOUBLE_EQ(out.dAltitude, 61.5);
        // The GSA in the same text gives a horizontal dilution of 0.9. The 0.7 expected here is
        // the GGA's, which the GSA must not replace.
        EXPECT_DOUBLE_EQ(out.dDilution, 0.7);
        // BeiDou times stay in UTC.
        if (c.type == LOC_GPS_TYPE_BEIDOU) {
            EXPECT_EQ(std::vector<int>({out.ucDay, out.ucMonth, out.ucHour}), std::vector<int>({31, 1, 23}));
        } else {
            EXPECT_EQ(std::vector<int>({out.ucDay, out.ucMonth, out.ucHour}), std::vector<int>({1, 2, 7}));
        }
    }
}

// ---- Facade entries --------------------------------------------------------------

TEST_F(NmeaInput, ParseByReceiverTypeAndReset)
{
    const std::string rmc = sentence(rmcBody("GP", "120000", "150614"));
    EXPECT_EQ(LOC_ParseGpsInfo(nullptr, 10, 0, nullptr), 0);
    EXPECT_EQ(parse(""), 0);
    {
        Block b(rmc);
        EXPECT_EQ(LOC_ParseGpsInfo(b.bytes.get(), -5, 0, nullptr), 0);
    }
    setParam(G_LOC_GPS_TYPE, 5);  // no receiver format
    EXPECT_EQ(parse(rmc), 0);
    EXPECT_EQ(fix().lLatitude, 0);

    // HIPPO frames: the count of messages applied, the flags passed on.
    setParam(G_LOC_GPS_TYPE, LOC_GPS_TYPE_HIPPO);
    // The HIPPO doubles change no fix, so the test plants a latitude that no sentence here gives.
    // It reaches the output only when at least one message was applied: with a count of 0 the
    // output stays at 0, with a count of 3 it becomes 4242.
    g_pstLocInput->stFix.lLatitude = 4242;
    tagGGPSINFOEX out{};
    g_hippoParsed = 0;
    EXPECT_EQ(parse("\x81\x30\x02", &out, 3), 0);
    EXPECT_TRUE(g_hippoDispatched.empty());
    EXPECT_EQ(out.lLatitude, 0);
    g_hippoParsed = 3;
    EXPECT_EQ(parse("\x81\x30\x02", &out, 3), 3);
    EXPECT_EQ(g_hippoDispatched, (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
    EXPECT_EQ(out.lLatitude, 4242);

    // Reset: no satellites, not valid.
    setParam(G_LOC_GPS_TYPE, LOC_GPS_TYPE_NMEA);
    ASSERT_EQ(parse(sentence("GPGGA,120000,3958.8000,N,11623.4567,E,1,08,1.2,50.0,M,,M,,") +
                    sentence("GPGSV,1,1,02,01,45,090,45,02,10,359,40") + rmc),
              1);
    ASSERT_EQ(slot(1).lNumber, 2);
    // The reset empties the satellite table, the satellite count and the status, but leaves the
    // position. The fix keeps the last known latitude while 'V' tells that it is no longer valid.
    EXPECT_EQ(LOC_ResetGpsInfo(), 0);
    for (int i = 0; i < GLOC_MAX_SATELLITES; ++i) {
        EXPECT_EQ(slot(i).lNumber, -1);
        EXPECT_EQ(slot(i).lSnr, 0);
    }
    EXPECT_EQ(fix().ucSatellites, 0);
    EXPECT_EQ(fix().ucStatus, 'V');
    EXPECT_EQ(fix().lLatitude, 39980000);
}

TEST_F(NmeaInput, SignalTypeOfRawInput)
{
    const std::string rmc = sentence(rmcBody("GP", "120000", "150614"));
    // The expected answers are 0 for GPS sentences, 1 for HIPPO frames and -1 for anything else.
    // BeiDou sentences have no answer of their own and fall under -1.
    const struct {
        const char *what;
        std::string text;
        // The marker is -2 because 0 and -1 are themselves lengths under test. With length 4,
        // "xx$GP" is cut to "xx$G" while the missing letter is still in the block, so an answer of
        // 0 would betray a read past the length.
        int32_t length;  // -2: the text's length
        int32_t hippo, expected;
    } cases[] = {
        {"GPS sentences", rmc, -2, 0, 0},
        {"\"$GP\" further in", "xx$GP", -2, 0, 0},
        {"\"$GP\" past the length", "xx$GP", 4, 0, -1},
        {"BeiDou sentences", sentence(rmcBody("GN", "120000", "150614")), -2, 0, -1},
        {"no length", rmc, 0, 0, -1},
        {"a negative length", rmc, -1, 0, -1},
        {"HIPPO frames", "\x81\x30\x02", -2, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // This has to follow SetUp, which puts the answer back to 0.
        g_hippoAnswer = c.hippo;
        Block b(c.text);
        const int32_t length = c.length == -2 ? static_cast<int32_t>(b.size) : c.length;
        EXPECT_EQ(LOC_CheckGpsSingalType(b.bytes.get(), length), c.expected);
        EXPECT_EQ(g_pstLocInput->bHippo, c.expected == 1 ? 1 : 0);
    }
    EXPECT_EQ(LOC_CheckGpsSingalType(nullptr, 5), -1);
}

// ---- National offset -------------------------------------------------------------

// Week and time of week of a UTC date, counted independently from 6 January 1980.
std::pair<int32_t, uint32_t> gpsWeek(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    using namespace std::chrono;
    // 6 January 1980 was a Sunday, so n % 7 is 0 on Sundays. Example: 15 June 2014 is day 12579,
    // which is 1797 full weeks and no days left over; at 12:00 that gives week 1798 and 43,200,000
    // ms.
    const int64_t n = (sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} -
                       sys_days{std::chrono::year{1980} / January / 6})
                          .count();
    // The first week counts as 1, not 0, hence the + 1.
    const auto week = static_cast<int32_t>(n / 7 + 1);
    // The sum is worked out in 64 bits. The largest result, the last second of a Saturday, is
    // 604,799,000 ms and fits the 32-bit result.
    const auto ms = static_cast<uint32_t>(((n % 7) * 86400 + hour * 3600 + minute * 60 + second) * 1000);
    return {week, ms};
}

// x is the longitude and y the latitude, both signed and in 1e-6 degree, and lValue carries the
// altitude in metres. The year is the full four-digit one, unlike the two digits of a fix.
tagGO2FIX offsetInput(int year, int month, int day, int hour, int minute, int second, int32_t x, int32_t y,
                      int32_t altitude = 10)
{
    tagGO2FIX in{};
    in.stTime.date.year = static_cast<uint16_t>(year);
    in.stTime.date.month = static_cast<uint8_t>(month);
    in.stTime.date.day = static_cast<uint8_t>(day);
    in.stTime.time.hour = static_cast<uint8_t>(hour);
    in.stTime.time.minute = static_cast<uint8_t>(minute);
    in.stTime.time.second = static_cast<uint8_t>(second);
    in.lValue = altitude;
    in.x = x;
    in.y = y;
    return in;
}

// Beijing: the position the frame's offset tests use, in 1e-6 degree and in
// the offset's units (x 3.6864, truncated).
constexpr int32_t kBeijingLon = 116397128;
constexpr int32_t kBeijingLat = 39916527;
// A degree has 3,686,400 of these units, 1,024 to an arc second. 116397128 x 3.6864 =
// 429086372.66, of which the whole part is used.
constexpr uint32_t kBeijingArcLon = 429086372;
constexpr uint32_t kBeijingArcLat = 147148285;

TEST_F(NmeaInput, OffsetDayWeekAndUnits)
{
    // The dates take in the very first second of the count, 29 February and the day after it, 1
    // March of a common year and of 2000, and the last second of a year, where a day count by
    // month and leap year is most likely to slip by one.
    const struct {
        int year, month, day, hour, minute, second;
    } dates[] = {
        {1980, 1, 6, 0, 0, 0},   {2012, 5, 9, 8, 40, 50},   {2016, 2, 29, 12, 0, 0}, {2016, 3, 1, 0, 0, 1},
        {2015, 12, 31, 23, 59, 59}, {2015, 3, 1, 6, 30, 0}, {2000, 3, 1, 0, 0, 0},   {2014, 2, 1, 7, 59, 59},
    };
    for (const auto &d : dates) {
        SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day));
        const auto [week, timeOfWeek] =
            gpsWeek(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day), d.hour, d.minute, d.second);
        // Seed the offset's state at the same time, so that its jump check
        // has nothing to say.
        uint32_t ox = 0, oy = 0;
        ASSERT_EQ(__real_wgtochina_lb(0, kBeijingArcLon, kBeijingArcLat, 0, 0, timeOfWeek, &ox, &oy), 0);
        g_offsetCalls.clear();
        const tagGO2FIX in =
            offsetInput(d.year, d.month, d.day, d.hour, d.minute, d.second, kBeijingLon, kBeijingLat, 50);
        int32_t moved[2] = {0, 0};
        ASSERT_EQ(O2(&in, moved), 1);
        ASSERT_EQ(g_offsetCalls.size(), 1u);
        const OffsetCall &call = g_offsetCalls[0];
        // Flag 0 was used above to prepare the state; O2 has to pass 1, the flag of an ordinary
        // call, which works with that state.
        EXPECT_EQ(call.flag, 1);
        EXPECT_EQ(call.week, week);
        EXPECT_EQ(call.time, timeOfWeek);
        EXPECT_EQ(call.lon, kBeijingArcLon);
        EXPECT_EQ(call.lat, kBeijingArcLat);
        EXPECT_EQ(call.height, 50);
        // Back in 1e-6 degree, truncated.
        // 1e6 / 3,686,400 = 625 / 2,304.
        EXPECT_EQ(moved[0], static_cast<int32_t>(static_cast<int64_t>(call.outLon) * 625 / 2304));
        EXPECT_EQ(moved[1], static_cast<int32_t>(static_cast<int64_t>(call.outLat) * 625 / 2304));
    }
}

TEST_F(NmeaInput, OffsetRefusalsKeepTheInputPosition)
{
    const struct {
        const char *what;
        tagGO2FIX in;
        // Tells who refuses. The area and height cases are passed on and turned down by the
        // offset, while signs, dates and times out of range are stopped by O2 beforehand. A
        // negative coordinate could not be passed on, as the offset takes unsigned values.
        bool reachesOffset;
    } cases[] = {
        {"outside the area (the sample city)", offsetInput(2014, 6, 15, 12, 0, 0, 11900000, 57700000), true},
        {"too high", offsetInput(2014, 6, 15, 12, 0, 0, kBeijingLon, kBeijingLat, 5001), true},
        {"west", offsetInput(2014, 6, 15, 12, 0, 0, -kBeijingLon, kBeijingLat), false},
        {"south", offsetInput(2014, 6, 15, 12, 0, 0, kBeijingLon, -kBeijingLat), false},
        {"before 6 January 1980", offsetInput(1980, 1, 5, 23, 59, 59, kBeijingLon, kBeijingLat), false},
        {"month 13", offsetInput(2014, 13, 15, 12, 0, 0, kBeijingLon, kBeijingLat), false},
        {"month 0", offsetInput(2014, 0, 15, 12, 0, 0, kBeijingLon, kBeijingLat), false},
        {"hour 24", offsetInput(2014, 6, 15, 24, 0, 0, kBeijingLon, kBeijingLat), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_offsetCalls.clear();
        // The starting values 1 and 2 match no input, so the comparisons below show that O2 writes
        // the unmoved position even when it refuses. A caller that ignores the answer still gets a
        // usable pair.
        int32_t moved[2] = {1, 2};
        EXPECT_EQ(O2(&c.in, moved), 0);
        EXPECT_EQ(moved[0], c.in.x);
        EXPECT_EQ(moved[1], c.in.y);
        EXPECT_EQ(g_offsetCalls.size(), c.reachesOffset ? 1u : 0u);
    }
    int32_t moved[2];
    EXPECT_EQ(O2(nullptr, moved), 0);
    EXPECT_EQ(O2(&cases[0].in, nullptr), 0);
}

// A fix through the record's input: the sample city keeps its raw position,
// Beijing moves as the frame's offset moves it (some 530 m east and 160 m
// north).
TEST_F(NmeaInput, FixesReachTheMapFrameThroughTheOffset)
{
    // The positions are chosen so that the parser gives the exact integers expected: 54.99162 / 60
    // = 0.916527 and 23.82768 / 60 = 0.397128, which are the Beijing constants above.
    const struct {
        const char *what;
        std::string position;
        int32_t lon, lat;
        bool moves;
    } cases[] = {
        {"sample city", "5742.0000,N,01154.0000,E", 11900000, 57700000, false},
        {"Beijing", "3954.99162,N,11623.82768,E", kBeijingLon, kBeijingLat, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string text =
            sentence("GPGGA,040000,,,,,1,08,1.0,50.9,M,,M,,") + sentence(rmcBody("GP", "040000", "150614", c.position));
        ASSERT_EQ(parse(text), 1);
        ASSERT_EQ(fix().lLongitude, c.lon);
        ASSERT_EQ(fix().lLatitude, c.lat);
        // The offset's state seeded at the fix's time (12:00 local on a Sunday).
        const auto timeOfWeek = gpsWeek(2014, 6, 15, 12, 0, 0).second;
        uint32_t ox = 0, oy = 0;
        __real_wgtochina_lb(0, kBeijingArcLon, kBeijingArcLat, 0, 0, timeOfWeek, &ox, &oy);
        g_offsetCalls.clear();

        tagGLOCFIXREC rec{};
        // The fix is first packed into a record and the record then fed back in, which is the way
        // a recorded fix takes as well. The offset is expected once, when the record is applied,
        // and not when it is built.
        ASSERT_EQ(LOC_GetLocSignData(GLOCDATA_FIX, 1000, &fix(), &rec), 0);
        ASSERT_EQ(LOC_SetLocData(GLOCDATA_FIX, &rec, sizeof rec), 0);
        ASSERT_EQ(g_offsetCalls.size(), 1u);
        // The GGA gives 50.9 m, so the fraction is cut off and not rounded to 51.
        EXPECT_EQ(g_offsetCalls[0].height, 50);  // whole metres
        // The fix already holds local time, 04:00 + 8 = 12:00, and that is what the offset is
        // given without going back to UTC. The state was prepared with the same 43,200,000 ms so
        // that the jump check sees no step in time.
        EXPECT_EQ(g_offsetCalls[0].time, timeOfWeek);
        const int32_t x = g_pstLocInput->lOffsetLongitude;
        const int32_t y = g_pstLocInput->lOffsetLatitude;
        if (!c.moves) {
            EXPECT_EQ(x, c.lon);
            EXPECT_EQ(y, c.lat);
            int32_t lon = 3, lat = 4;
            // When the offset refuses, this entry answers 0 and leaves the outputs as they were,
            // so 3 and 4 remain. O2 differs here: it fills in the input position. A caller must
            // look at the answer before using the values.
            EXPECT_EQ(Location_SetGpsToVM(&fix(), &lon, &lat), 0);
            EXPECT_EQ(lon, 3);
            EXPECT_EQ(lat, 4);
            continue;
        }
        // Turns the shift into metres: a degree of longitude is about 111,320 m at the equator and
        // shrinks with the cosine of the latitude, to some 85 km in Beijing. Without the cosine
        // the eastward shift would come out about 30 percent too large.
        const double east = (x - c.lon) / 1e6 * 111320.0 * std::cos(39.9165 * M_PI / 180.0);
        const double north = (y - c.lat) / 1e6 * 111000.0;
        EXPECT_NEAR(east, 530, 40);
        EXPECT_NEAR(north, 160, 40);
    }
}

TEST(NmeaOffset, ArcUnitsAndMillionthsOfADegree)
{
    const struct {
        // Conversion cuts towards zero both ways, so a round trip can lose one: 116397128 becomes
        // 429086372 units, and these come back as 116397127. Three units are 0.8 millionths and
        // give 0.
        int32_t arc, micro;
    } toMicro[] = {{3686400, 1000000}, {-3686400, -1000000}, {429086372, 116397127}, {0, 0}, {3, 0}};
    for (const auto &c : toMicro) {
        int32_t arcLon = c.arc, arcLat = c.arc, lon = 9, lat = 9;
        // The first argument picks the direction: 1 fills the degrees from the arc units, 0 the
        // arc units from the degrees. The places of the arguments stay the same, so input and
        // output pointers change roles.
        EXPECT_EQ(WGSToVM(1, &arcLon, &arcLat, &lon, &lat), 0);
        EXPECT_EQ(lon, c.micro) << c.arc;
        EXPECT_EQ(lat, c.micro) << c.arc;
    }
    const struct {
        // -1 x 3.6864 is cut to -3, not lowered to -4. 180 degrees give 663,552,000, which still
        // fits 32 bits, although the full-scale product on the way there does not.
        int32_t micro, arc;
    } toArc[] = {{116397128, 429086372}, {1000000, 3686400}, {-1, -3}, {180000000, 663552000}};
    for (const auto &c : toArc) {
        int32_t arcLon = 9, arcLat = 9, lon = c.micro, lat = c.micro;
        EXPECT_EQ(WGSToVM(0, &arcLon, &arcLat, &lon, &lat), 0);
        EXPECT_EQ(arcLon, c.arc) << c.micro;
        EXPECT_EQ(arcLat, c.arc) << c.micro;
    }
    int32_t v = 0;
    // Here 0 means success and 1 a missing pointer, the reverse of O2, where 1 means that the
    // position was moved.
    EXPECT_EQ(WGSToVM(1, nullptr, &v, &v, &v), 1);
}

}  // namespace
