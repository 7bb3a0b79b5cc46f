// Writer of NMEA 0183 receiver text: the fixtures of the engine's sentence
// input, the fuzz seeds and the benchmark logs are written here, never
// fetched.
//
// Sentences follow NMEA 0183: "$" + talker (GP, GN or BD) + type + fields
// separated by commas + "*" + two upper-case hexadecimal digits of the XOR
// of every character between "$" and "*" + CR LF. Positions are written as
// ddmm.mmmm / dddmm.mmmm with hemisphere letters, times as hhmmss.ss (UTC),
// dates as ddmmyy, speed in knots.
//
// Broken text on demand (NmeaFlaws): a wrong or lower-case checksum, no CR
// before the LF, a sentence padded past a length; and any text cut into
// pieces at given or random byte positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::tools {

enum class NmeaTalker { GP, GN, BD };

// "GP", "GN" or "BD".
const char *nmeaTalkerText(NmeaTalker talker);

struct NmeaSatellite {
    int number = 0;      // written with two digits at least (161 stays 161)
    int elevation = -1;  // degrees; the field is empty when below 0
    int azimuth = -1;    // degrees; empty when below 0
    int snr = -1;        // dB; empty when below 0 (not tracked)
    bool used = false;   // listed in GSA
};

// One fix of a trajectory.
struct NmeaFix {
    int64_t timeMs = 0;       // UTC, milliseconds since 1970-01-01
    double lat = 0.0;         // degrees, north positive
    double lon = 0.0;         // degrees, east positive
    double speedKmh = 0.0;    // written in knots
    double course = 0.0;      // degrees from north
    double altitude = 0.0;    // metres
    double hdop = 1.0;
    char status = 'A';        // 'A' valid, 'V' void
    char mode = 'A';          // RMC field 11; 0 writes an RMC without it
    int satellitesUsed = -1;  // GGA; below 0: the number of used satellites
    std::vector<NmeaSatellite> satellites;
};

struct NmeaFlaws {
    bool badChecksum = false;        // the checksum of other text
    bool lowerCaseChecksum = false;  // hexadecimal letters in lower case
    bool noCR = false;               // LF alone at the end
    std::size_t padTo = 0;           // empty fields added until the sentence ('$' to LF) is this long
};

struct NmeaWriteOptions {
    int minuteDecimals = 4;  // decimals of the minutes of a position
    int speedDecimals = 3;   // decimals of the speed in knots
    NmeaFlaws flaws;         // applied to every sentence
};

// Two upper-case hexadecimal digits of the XOR of the characters of body.
std::string nmeaChecksum(const std::string &body);
// "$" + body + "*" + checksum + CR LF, with the flaws asked for.
std::string nmeaSentence(const std::string &body, const NmeaFlaws &flaws = {});

// Position fields "ddmm.mmmm,N" / "dddmm.mmmm,E" (one field and its letter).
std::string nmeaLatitude(double degrees, int minuteDecimals = 4);
std::string nmeaLongitude(double degrees, int minuteDecimals = 4);
// "hhmmss.ss" and "ddmmyy" of a UTC time.
std::string nmeaTime(int64_t timeMs);
std::string nmeaDate(int64_t timeMs);
// Milliseconds since 1970-01-01 UTC of a calendar date and time.
int64_t nmeaEpochMs(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

// One sentence of each type (complete, with checksum and CR LF).
std::string nmeaRmc(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options = {});
std::string nmeaGga(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options = {});
std::string nmeaGsa(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options = {});
// The GSV run: one sentence per four satellites (one empty sentence when
// there are none).
std::vector<std::string> nmeaGsv(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options = {});

// What a receiver sends per fix, in its usual order: GGA, GSA, the GSV run,
// then RMC (which closes the fix).
std::string nmeaEpoch(NmeaTalker talker, const NmeaFix &fix, const NmeaWriteOptions &options = {});
// A whole log: one epoch per fix.
std::string nmeaLog(NmeaTalker talker, const std::vector<NmeaFix> &fixes, const NmeaWriteOptions &options = {});

// A drive: fixes at rateHz for the given seconds from start, along a course
// that turns slowly, at a speed that varies between 20 and 100 km/h, with
// satelliteCount satellites in view (numbers from firstNumber, the first
// eight used) whose elevation, azimuth and signal drift over time.
// Deterministic for a seed.
struct NmeaDrive {
    double lat = 57.70;
    double lon = 11.90;
    int64_t startMs = 0;
    double rateHz = 1.0;
    double seconds = 60.0;
    int satelliteCount = 10;
    int firstNumber = 1;
    uint32_t seed = 1;
};
std::vector<NmeaFix> nmeaDriveFixes(const NmeaDrive &drive);

// Text cut at the given byte positions (ascending; out-of-range ones
// skipped), or into pieces of random lengths in [minPiece, maxPiece].
std::vector<std::string> nmeaSplitAt(const std::string &text, const std::vector<std::size_t> &cuts);
std::vector<std::string> nmeaSplitRandom(const std::string &text, uint32_t seed, std::size_t minPiece,
                                         std::size_t maxPiece);

// Writes text to path; false when the file cannot be written.
bool nmeaWriteFile(const std::string &path, const std::string &text);

}  // namespace navi::tools
