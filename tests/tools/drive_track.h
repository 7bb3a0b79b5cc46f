// What a navi-drive run leaves behind, read on the test's own terms: its
// maneuver and prompt lines, and the car's track from the NMEA file it
// writes (--nmea-out), with distances along the track in a flat frame of
// metres. The demo writes one RMC a tick, the first at the demo's start, on
// the clock the prompt times are taken on: a prompt at t seconds was handed
// to the player when the track's clock stood t seconds past its first fix.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace navi::drivetest {

// Metres east and north of a fixed point of the sample city (flat: the city
// spans a tenth of a degree).
struct Xy {
    double x = 0;
    double y = 0;
};

Xy FromDegrees(double lon, double lat);
void ToDegrees(const Xy &p, double *lon, double *lat);
double Metres(const Xy &a, const Xy &b);

// "maneuver <n> <lon> <lat> <kind> <turn text> <road after>"
struct ManeuverLine {
    int n = 0;
    double lon = 0;
    double lat = 0;
    Xy at;
    int kind = 0;
    std::string text;  // blanks as '_', "-" for none
    std::string road;  // the rest of the line, "-" for none
};

// "prompt <t> <metres> <text>"; the text kept as printed, blanks included.
struct PromptLine {
    double t = 0;
    int metres = 0;
    std::string text;
};

struct DriveLines {
    std::vector<ManeuverLine> maneuvers;
    std::vector<PromptLine> prompts;
    double arrive = -1;
    std::vector<std::string> unreadable;  // lines of a known kind that did not parse
};

DriveLines ReadDriveLines(const std::string &out);

// The track: each fix's time (seconds after the first) and place, and the
// metres driven up to it.
class Track {
public:
    // Reads the RMC sentences of an NMEA text; false with *why when it holds
    // fewer than two fixes or a malformed RMC.
    bool read(const std::string &nmea, std::string *why);

    double length() const { return along_.empty() ? 0 : along_.back(); }
    size_t fixes() const { return at_.size(); }
    // Metres driven up to fix i (the last fix's for i beyond it).
    double alongAtFix(size_t i) const { return along_.empty() ? 0 : along_[std::min(i, along_.size() - 1)]; }
    // Metres driven at t seconds after the first fix (between fixes by time).
    double alongAt(double t) const;
    Xy pointAt(double s) const;
    // The nearest point of p on the track's first stretch at or beyond
    // `from` that comes within `reach` metres of p: its distance along the
    // track, and in *off how far p lies from it; -1 when no stretch does.
    double firstPass(const Xy &p, double from, double reach, double *off) const;
    // The distance along the track of every pass within reach of p (one per
    // stretch of track within reach), in track order.
    std::vector<double> passes(const Xy &p, double reach) const;

private:
    std::vector<double> t_;
    std::vector<Xy> at_;
    std::vector<double> along_;
};

}  // namespace navi::drivetest
