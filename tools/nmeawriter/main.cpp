// nmea-write: writes the NMEA log of a simulated drive.
//
//   nmea-write [--talker GP|GN|BD] [--lat DEG] [--lon DEG]
//              [--start YYYY-MM-DDThh:mm:ss] [--seconds S] [--rate HZ]
//              [--satellites N] [--first-number N] [--seed N] [--decimals N]
//              [--lower-case] [--bad-checksum] [--no-cr] [--pad N] [--out FILE]
//
// One epoch per fix (GGA, GSA, the GSV run, RMC). BeiDou satellites are
// numbered from 161 unless --first-number says otherwise. Without --out the
// text goes to standard output. Exit status 0, or 1 with one line on
// standard error for a bad argument or a file that cannot be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/nmeawriter/nmea_writer.h"

namespace {

int Usage(const char *why)
{
    std::fprintf(stderr, "nmea-write: %s\n", why);
    return 1;
}

bool ParseStart(const char *text, int64_t *ms)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    *ms = navi::tools::nmeaEpochMs(y, mo, d, h, mi, s);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace navi::tools;
    NmeaDrive drive;
    drive.startMs = nmeaEpochMs(2014, 1, 31, 12, 0, 0);
    NmeaTalker talker = NmeaTalker::GP;
    NmeaWriteOptions options;
    bool numberGiven = false;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lower-case") {
            options.flaws.lowerCaseChecksum = true;
            continue;
        }
        if (arg == "--bad-checksum") {
            options.flaws.badChecksum = true;
            continue;
        }
        if (arg == "--no-cr") {
            options.flaws.noCR = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(("unknown option or missing value: " + arg).c_str());
        const char *value = argv[++i];
        if (arg == "--talker") {
            const std::string t = value;
            if (t == "GP") {
                talker = NmeaTalker::GP;
            } else if (t == "GN") {
                talker = NmeaTalker::GN;
            } else if (t == "BD") {
                talker = NmeaTalker::BD;
            } else {
                return Usage("talker must be GP, GN or BD");
            }
        } else if (arg == "--lat") {
            drive.lat = std::atof(value);
        } else if (arg == "--lon") {
            drive.lon = std::atof(value);
        } else if (arg == "--start") {
            if (!ParseStart(value, &drive.startMs)) return Usage("start must read YYYY-MM-DDThh:mm:ss");
        } else if (arg == "--seconds") {
            drive.seconds = std::atof(value);
        } else if (arg == "--rate") {
            drive.rateHz = std::atof(value);
        } else if (arg == "--satellites") {
            drive.satelliteCount = std::atoi(value);
        } else if (arg == "--first-number") {
            drive.firstNumber = std::atoi(value);
            numberGiven = true;
        } else if (arg == "--seed") {
            drive.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--decimals") {
            options.minuteDecimals = std::atoi(value);
        } else if (arg == "--pad") {
            options.flaws.padTo = static_cast<std::size_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--out") {
            out = value;
        } else {
            return Usage(("unknown option: " + arg).c_str());
        }
    }
    if (drive.lat < -90 || drive.lat > 90 || drive.lon < -180 || drive.lon > 180) return Usage("position out of range");
    if (drive.rateHz <= 0 || drive.seconds <= 0) return Usage("rate and seconds must be above 0");
    if (drive.satelliteCount < 0 || drive.satelliteCount > 16) return Usage("satellites must be 0 to 16");
    if (options.minuteDecimals < 0 || options.minuteDecimals > 9) return Usage("decimals must be 0 to 9");
    if (!numberGiven && talker == NmeaTalker::BD) drive.firstNumber = 161;
    const std::string text = nmeaLog(talker, nmeaDriveFixes(drive), options);
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!nmeaWriteFile(out, text)) return Usage(("cannot write " + out).c_str());
    return 0;
}
