// Writer of NMEA 0183 receiver text (see nmea_writer.h).
#include "tools/nmeawriter/nmea_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <random>

namespace navi::tools {

namespace {

constexpr double kKmhPerKnot = 1.852;
constexpr int64_t kMsPerDay = 86400000;
// Length of one degree of latitude on a round earth. nmeaDriveFixes divides metres by it, and
// shrinks it by the cosine of the latitude for longitude.
constexpr double kMetresPerDegree = 111320.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSatellitesPerGsv = 4;
// GSA has a fixed number of satellite fields; nmeaGsa fills the unused ones with empty fields so
// that the DOP values keep their place.
constexpr int kGsaSlots = 12;
constexpr int kUsedInDrive = 8;

// The attribute has the compiler check the arguments against the format string, which it would not
// do for a plain variadic function.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored, so the length
    // is capped at 255; an encoding error (below 0) gives an empty string.
    return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. 2014-01-31 becomes year 2013: era 5, yoe 13, doy 336, doe 5084,
    // result 16101.
    y -= m <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted by 399 first to get the
    // floor; yoe then stays in 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The five months from March to July have 153 days, and that pattern repeats; (153 * month +
    // 2) / 5 gives the days before a month counted from March = 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int *year, int *month, int *day)
{
    // Undoes DaysFromCivil step by step, with the same March-based year; the two must change
    // together. 16101 gives era 5, doe 5084, yoe 13, doy 336, mp 10, and so 2014-01-31.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the right year even on
    // the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    *month = m;
    *day = d;
}

// Rounds down for negative values too, so times before 1970 fall on the right day: -1 ms divided
// by a day gives -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// "ddmm.mmmm" (degreeDigits 2) or "dddmm.mmmm" (3) of |degrees|.
std::string Angle(double degrees, int degreeDigits, int minuteDecimals)
{
    int64_t scale = 1;
    for (int i = 0; i < minuteDecimals; ++i) scale *= 10;
    // Rounds once, in units of the last decimal, before splitting into degrees and minutes. A
    // carry then reaches the degrees: 1.9999999 with 4 decimals gives 0200.0000, never 0160.0000.
    // The sign is dropped here; the callers turn it into the hemisphere letter.
    const int64_t total = std::llround(std::fabs(degrees) * 60.0 * static_cast<double>(scale));
    const int64_t whole = total / (60 * scale);
    const int64_t rest = total % (60 * scale);
    std::string text = Format("%0*lld%02lld", degreeDigits, static_cast<long long>(whole),
                              static_cast<long long>(rest / scale));
    if (minuteDecimals > 0) text += Format(".%0*lld", minuteDecimals, static_cast<long long>(rest % scale));
    return text;
}

int UsedCount(const NmeaFix &fix)
{
    // An explicit count wins over the flags, so GGA can be made to disagree with the satellites
    // GSA lists.
    if (fix.satellitesUsed >= 0) return fix.satellitesUsed;
    return static_cast<int>(std::count_if(fix.satellites.begin(), fix.satellites.end(),
                                          [](const NmeaSatellite &s) { return s.used; }));
}

std::string Body(NmeaTalker talker, const char *type) { return std::string(nmeaTalkerText(talker)) + type; }

std::string OptionalNumber(int value, int digits)
{
    // Only the field's text is left empty; the caller still writes the commas, so later fields do
    // not shift.
    return value < 0 ? std::string() : Format("%0*d", digits, value);
}

}  // namespace

const char *nmeaTalkerText(NmeaTalker talker)
{
    switch (talker) {
    case NmeaTalker::GN: return "GN";
    case NmeaTalker::BD: return "BD";
    default: return "GP";
    }
}

std::string nmeaChecksum(const std::string &body)
{
    unsigned sum = 0;
    // The cast keeps bytes above 0x7F from being sign-extended. For "GP" the sum is 0x47 ^ 0x50,
    // written as 17.
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    return Format("%02X", sum & 0xFFu);
}

std::string nmeaSentence(const std::string &body, const NmeaFlaws &flaws)
{
    std::string padded = body;
    // Padding comes before the checksum, which therefore covers the added commas. With a frame of
    // 6, a body of 10 characters and padTo 20, four commas are added; a sentence already long
    // enough is left as it is.
    const std::size_t frame = 1 + 1 + 2 + (flaws.noCR ? 1 : 2);  // '$', '*', digits, line end
    while (padded.size() + frame < flaws.padTo) padded += ',';
    std::string sum = nmeaChecksum(padded);
    if (flaws.badChecksum) sum = nmeaChecksum(padded + "!");  // XOR with '!' differs from the true sum
    // Runs after the wrong sum is chosen, so both flaws can be combined. A sum without letters,
    // such as 17, looks the same either way.
    if (flaws.lowerCaseChecksum) {
        for (char &c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "$" + padded + "*" + sum + (flaws.noCR ? "\n" : "\r\n");
}

std::string nmeaLatitude(double degrees, int minuteDecimals)
{
    return Angle(degrees, 2, minuteDecimals) + (degrees < 0 ? ",S" : ",N");
}

std::string nmeaLongitude(double degrees, int minuteDecimals)
{
    return Angle(degrees, 3, minuteDecimals) + (degrees < 0 ? ",W" : ",E");
}

std::string nmeaTime(int64_t timeMs)
{
    // Time within the day, 0 to 86399999 even before 1970: -1 gives 235959.99. Hundredths are cut
    // off, not rounded, so the seconds never reach 60.
    const int64_t ms = timeMs - FloorDiv(timeMs, kMsPerDay) * kMsPerDay;
    const int64_t s = ms / 1000;
    return Format("%02lld%02lld%02lld.%02lld", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60), static_cast<long long>(ms % 1000 / 10));
}

std::string nmeaDate(int64_t timeMs)
{
    int y = 0, m = 0, d = 0;
    CivilFromDays(FloorDiv(timeMs, kMsPerDay), &y, &m, &d);
    // The remainder of a negative year is negative; adding 100 brings it back into 0 to 99.
    return Format("%02d%02d%02d", d, m, ((y % 100) + 100) % 100);
}

int64_t nmeaEpochMs(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return DaysFromCivil(year, month, day) * kMsPerDay +
           ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
}

std::string nmeaRmc(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options)
{
    // The two empty fields after the date are the magnetic variation and its direction. Position
    // and speed are written even when the status is void.
    std::string body = Body(talker, "RMC") + "," + nmeaTime(fix.timeMs) + "," + std::string(1, fix.status) + "," +
                       nmeaLatitude(fix.lat, options.minuteDecimals) + "," +
                       nmeaLongitude(fix.lon, options.minuteDecimals) + "," +
                       Format("%.*f", options.speedDecimals, fix.speedKmh / kKmhPerKnot) + "," +
                       Format("%.1f", fix.course) + "," + nmeaDate(fix.timeMs) + ",,";
    if (fix.mode != 0) body += "," + std::string(1, fix.mode);
    return nmeaSentence(body, options.flaws);
}

std::string nmeaGga(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options)
{
    const std::string body = Body(talker, "GGA") + "," + nmeaTime(fix.timeMs) + "," +
                             nmeaLatitude(fix.lat, options.minuteDecimals) + "," +
                             nmeaLongitude(fix.lon, options.minuteDecimals) + "," + (fix.status == 'A' ? "1" : "0") +
                             "," + Format("%02d", UsedCount(fix)) + "," + Format("%.1f", fix.hdop) + "," +
                             Format("%.1f", fix.altitude) + ",M,41.0,M,,";
    return nmeaSentence(body, options.flaws);
}

std::string nmeaGsa(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options)
{
    std::string body = Body(talker, "GSA") + ",A," + (fix.status == 'A' ? "3" : "1");
    int slots = 0;
    for (const NmeaSatellite &s : fix.satellites) {
        // Used satellites beyond the twelfth are not listed, though the count in GGA still
        // includes them.
        if (s.used && slots < kGsaSlots) {
            body += "," + Format("%02d", s.number);
            ++slots;
        }
    }
    for (; slots < kGsaSlots; ++slots) body += ",";
    // PDOP, HDOP and VDOP in that order, the outer two scaled from hdop: 1.0 gives 1.6, 1.0 and
    // 1.2.
    body += Format(",%.1f,%.1f,%.1f", fix.hdop * 1.6, fix.hdop, fix.hdop * 1.2);
    return nmeaSentence(body, options.flaws);
}

std::vector<std::string> nmeaGsv(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options)
{
    const int count = static_cast<int>(fix.satellites.size());
    // Rounds up: 10 satellites need 3 sentences, the last with two. The minimum of 1 still reports
    // a count of 00 when there are none.
    const int total = std::max(1, (count + kSatellitesPerGsv - 1) / kSatellitesPerGsv);
    std::vector<std::string> out;
    for (int n = 1; n <= total; ++n) {
        std::string body = Body(talker, "GSV") + Format(",%d,%d,%02d", total, n, count);
        for (int k = (n - 1) * kSatellitesPerGsv; k < std::min(count, n * kSatellitesPerGsv); ++k) {
            const NmeaSatellite &s = fix.satellites[static_cast<std::size_t>(k)];
            body += "," + Format("%02d", s.number) + "," + OptionalNumber(s.elevation, 2) + "," +
                    OptionalNumber(s.azimuth, 3) + "," + OptionalNumber(s.snr, 2);
        }
        out.push_back(nmeaSentence(body, options.flaws));
    }
    return out;
}

std::string nmeaEpoch(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options)
{
    // GSA and GSV carry no time of their own; their place between GGA and RMC ties them to the
    // fix.
    std::string text = nmeaGga(talker, fix, options) + nmeaGsa(talker, fix, options);
    for (const std::string &s : nmeaGsv(talker, fix, options)) text += s;
    return text + nmeaRmc(talker, fix, options);
}

std::string nmeaLog(NmeaTalker talker, const std::vector<NmeaFix> &fixes, const NmeaWriteOptions &options)
{
    std::string text;
    for (const NmeaFix &fix : fixes) text += nmeaEpoch(talker, fix, options);
    return text;
}

std::vector<NmeaFix> nmeaDriveFixes(const NmeaDrive &drive)
{
    std::vector<NmeaFix> fixes;
    if (drive.rateHz <= 0 || drive.seconds <= 0) return fixes;
    std::mt19937 random(drive.seed);
    // Takes raw generator output, whose sequence the C++ standard fixes, while the results of its
    // distributions may differ between libraries. Values lie in [0, 1).
    auto unit = [&random] { return static_cast<double>(random() % 1000000) / 1000000.0; };
    // The fraction is cut off: 2.5 seconds at 1 Hz give 2 fixes, at 0 and 1 s.
    const auto count = static_cast<std::size_t>(drive.seconds * drive.rateHz);
    const double dt = 1.0 / drive.rateHz;
    fixes.reserve(count);
    double lat = drive.lat, lon = drive.lon;
    // The order of draws is part of the result for a seed: the course first, then for each fix
    // hdop and one draw per satellite. An added or moved draw changes all that follow.
    double course = unit() * 360.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Computed from the index, not summed up, so rounding errors do not build up; at 3 Hz the
        // offsets are 0, 333 and 667 ms.
        const double t = static_cast<double>(i) * dt;
        NmeaFix fix;
        fix.timeMs = drive.startMs + static_cast<int64_t>(std::llround(t * 1000.0));
        fix.speedKmh = 60.0 + 40.0 * std::sin(2 * kPi * t / 600.0);
        // Turns by at most 3 degrees a second, swinging back every 90 s. fmod keeps the sign of
        // its argument, so 360 is added first to keep a small left turn past north from going
        // negative.
        course = std::fmod(course + dt * 3.0 * std::sin(2 * kPi * t / 90.0) + 360.0, 360.0);
        fix.course = course;
        fix.lat = lat;
        fix.lon = lon;
        fix.altitude = 20.0 + 5.0 * std::sin(2 * kPi * t / 300.0);
        fix.hdop = 0.8 + 0.4 * unit();
        fix.status = 'A';
        fix.mode = 'A';
        for (int k = 0; k < drive.satelliteCount; ++k) {
            NmeaSatellite s;
            s.number = drive.firstNumber + k;
            // Stays within 5 to 84 degrees, rising one degree a minute before it wraps.
            s.elevation = static_cast<int>(std::fmod(10.0 + k * 7.0 + t / 60.0, 80.0)) + 5;
            s.azimuth = static_cast<int>(std::fmod(k * 37.0 + t / 10.0, 360.0));
            s.snr = 20 + static_cast<int>(unit() * 30.0);
            s.used = k < kUsedInDrive;
            fix.satellites.push_back(s);
        }
        fixes.push_back(fix);
        // On to the next position along the course (north = 0, clockwise).
        const double metres = fix.speedKmh / 3.6 * dt;
        const double rad = course * kPi / 180.0;
        // The fix is already stored, so the first one lies exactly at the start position and this
        // move takes effect in the next.
        lat += metres * std::cos(rad) / kMetresPerDegree;
        lon += metres * std::sin(rad) / (kMetresPerDegree * std::cos(lat * kPi / 180.0));
    }
    return fixes;
}

std::vector<std::string> nmeaSplitAt(const std::string &text, const std::vector<std::size_t> &cuts)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // Skips cuts that would make an empty piece or step back: "abcdef" with cuts 2, 2, 4, 9
        // gives ab, cd, ef. Empty text still gives one empty piece.
        if (cut <= from || cut >= text.size()) continue;
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::vector<std::string> nmeaSplitRandom(const std::string &text, uint32_t seed, std::size_t minPiece,
                                         std::size_t maxPiece)
{
    std::mt19937 random(seed);
    // A piece of length 0 would never advance the loop below. Raising maxPiece to at least
    // minPiece keeps the range in the modulus from underflowing.
    minPiece = std::max<std::size_t>(1, minPiece);
    maxPiece = std::max(minPiece, maxPiece);
    std::vector<std::string> pieces;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t n = minPiece + random() % (maxPiece - minPiece + 1);
        // substr stops at the end of the text, so the last piece may be shorter than minPiece.
        pieces.push_back(text.substr(from, n));
        from += n;
    }
    return pieces;
}

bool nmeaWriteFile(const std::string &path, const std::string &text)
{
    // Binary mode keeps line ends as built; text mode on Windows would turn each LF into CR LF and
    // undo noCR.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace navi::tools
