// navi-drive's lines and track (drive_track.h).
#include "tests/tools/drive_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace navi::drivetest {

namespace {

// Turns the text a drive prints and the NMEA it writes into values a test can compare. Degrees
// from either source pass through FromDegrees into one flat frame of metres, so a maneuver's place
// can be measured against the car's track. ReadDriveLines sorts printed lines by their first word;
// Track::read fills three parallel lists of time, place and metres driven. alongAt and pointAt
// interpolate in those lists, so a successful read must come first.
constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111195.0;
// The frame's origin: the sample city's south-west corner.
constexpr double kLon0 = 11.86;
constexpr double kLat0 = 57.64;
// One cosine serves the whole frame, which keeps the conversion linear and lets ToDegrees undo
// FromDegrees. It is about 0.534 here, so a degree of longitude spans some 59,400 m.
constexpr double kMidLat = 57.70;

// Empty fields between separators are kept, so positions hold: "a,,b" gives three. One after the
// last separator is dropped: "a," gives one.
std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(s);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

// Takes the next blank-separated field off the front of rest.
bool TakeField(std::string &rest, std::string *field)
{
    const size_t blank = rest.find(' ');
    // The blank after the field is required, so a line's last field stays in rest. A blank at the
    // front is refused.
    if (blank == std::string::npos || blank == 0) return false;
    *field = rest.substr(0, blank);
    rest.erase(0, blank + 1);
    return true;
}

bool ToNumber(const std::string &s, double *v)
{
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use; only reaching the end proves the field
    // whole, so "12x" is refused.
    return !s.empty() && end == s.c_str() + s.size();
}

// Degrees of an NMEA "ddmm.mmmm" / "dddmm.mmmm" field.
bool Degrees(const std::string &field, const std::string &hemisphere, double *deg)
{
    // Hundreds are degrees, the remainder minutes: 5742.0000 gives 57 + 42 / 60 = 57.7.
    double v = 0;
    if (!ToNumber(field, &v)) return false;
    *deg = std::floor(v / 100) + std::fmod(v, 100) / 60;
    if (hemisphere == "S" || hemisphere == "W") *deg = -*deg;
    return true;
}

// Where p meets the segment a-b (0-1) and how far it lies from it.
double ToSegment(const Xy &p, const Xy &a, const Xy &b, double *u)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    *u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + *u * dx - p.x, a.y + *u * dy - p.y);
}

}  // namespace

Xy FromDegrees(double lon, double lat)
{
    return {(lon - kLon0) * kMetresPerDegree * std::cos(kMidLat * kPi / 180), (lat - kLat0) * kMetresPerDegree};
}

void ToDegrees(const Xy &p, double *lon, double *lat)
{
    *lon = kLon0 + p.x / (kMetresPerDegree * std::cos(kMidLat * kPi / 180));
    *lat = kLat0 + p.y / kMetresPerDegree;
}

double Metres(const Xy &a, const Xy &b) { return std::hypot(b.x - a.x, b.y - a.y); }

DriveLines ReadDriveLines(const std::string &out)
{
    DriveLines d;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::string rest = line, kind;
        // A line of one word has no blank to end its kind, so it counts as unreadable; empty lines
        // are passed over. Longer lines of other kinds leave ok true below and are ignored.
        if (!TakeField(rest, &kind)) {
            if (!line.empty()) d.unreadable.push_back(line);
            continue;
        }
        bool ok = true;
        if (kind == "maneuver") {
            ManeuverLine m;
            std::string n, lon, lat, k;
            // The first field that fails stops the chain. What stays in rest is the road, blanks
            // included. n and kind go through atoi, so text there reads as 0 without failing the
            // line.
            ok = TakeField(rest, &n) && TakeField(rest, &lon) && TakeField(rest, &lat) && TakeField(rest, &k) &&
                 TakeField(rest, &m.text) && ToNumber(lon, &m.lon) && ToNumber(lat, &m.lat);
            m.n = std::atoi(n.c_str());
            m.kind = std::atoi(k.c_str());
            m.road = rest;
            m.at = FromDegrees(m.lon, m.lat);
            if (ok) d.maneuvers.push_back(m);
        } else if (kind == "prompt") {
            PromptLine p;
            std::string t, metres;
            ok = TakeField(rest, &t) && TakeField(rest, &metres) && ToNumber(t, &p.t);
            p.metres = std::atoi(metres.c_str());
            p.text = rest;
            if (ok) d.prompts.push_back(p);
        } else if (kind == "arrive") {
            ok = ToNumber(rest, &d.arrive);
        }
        if (!ok) d.unreadable.push_back(line);
    }
    return d;
}

bool Track::read(const std::string &nmea, std::string *why)
{
    t_.clear();
    at_.clear();
    along_.clear();
    double first = -1, day = 0, last = -1;
    std::istringstream in(nmea);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("$GPRMC,", 0) != 0) continue;
        const std::vector<std::string> f = Split(line.substr(0, line.find('*')), ',');
        double lat = 0, lon = 0;
        if (f.size() < 7 || f[1].size() < 6 || !Degrees(f[3], f[4], &lat) || !Degrees(f[5], f[6], &lon)) {
            *why = "malformed RMC: " + line;
            return false;
        }
        double seconds = std::atof(f[1].substr(0, 2).c_str()) * 3600 + std::atof(f[1].substr(2, 2).c_str()) * 60 +
                         std::atof(f[1].substr(4).c_str());
        // A fall of over half a day means a new day: after 235959 (86399), 000000 lies below
        // 43199, so 86400 is added and the step is one second.
        if (last >= 0 && seconds + day < last - 43200) day += 86400;  // past midnight
        seconds += day;
        last = seconds;
        if (first < 0) first = seconds;
        const Xy p = FromDegrees(lon, lat);
        along_.push_back(at_.empty() ? 0.0 : along_.back() + Metres(at_.back(), p));
        t_.push_back(seconds - first);
        at_.push_back(p);
    }
    if (at_.size() < 2) {
        *why = "fewer than two fixes in the track";
        return false;
    }
    return true;
}

double Track::alongAt(double t) const
{
    if (t <= t_.front()) return along_.front();
    if (t >= t_.back()) return along_.back();
    // The first fix later than t. The returns above keep i between 1 and the last index, so i - 1
    // exists.
    const size_t i = static_cast<size_t>(std::upper_bound(t_.begin(), t_.end(), t) - t_.begin());
    const double span = t_[i] - t_[i - 1];
    const double u = span > 0 ? (t - t_[i - 1]) / span : 1.0;
    return along_[i - 1] + u * (along_[i] - along_[i - 1]);
}

Xy Track::pointAt(double s) const
{
    s = std::clamp(s, 0.0, length());
    const size_t i = static_cast<size_t>(std::upper_bound(along_.begin(), along_.end(), s) - along_.begin());
    if (i == 0) return at_.front();
    if (i >= at_.size()) return at_.back();
    const double seg = along_[i] - along_[i - 1];
    const double u = seg > 0 ? (s - along_[i - 1]) / seg : 0.0;
    return {at_[i - 1].x + u * (at_[i].x - at_[i - 1].x), at_[i - 1].y + u * (at_[i].y - at_[i - 1].y)};
}

double Track::firstPass(const Xy &p, double from, double reach, double *off) const
{
    double best = -1, bestOff = 1e18;
    for (size_t i = 0; i + 1 < at_.size(); ++i) {
        if (along_[i + 1] < from) continue;
        double u = 0;
        double d = ToSegment(p, at_[i], at_[i + 1], &u);
        double s = along_[i] + u * (along_[i + 1] - along_[i]);
        // The segment's nearest point lies before from, so the track's point at from takes its
        // place and d is measured from there.
        if (s < from) {
            s = from;
            d = Metres(p, pointAt(from));
        }
        if (d <= reach) {
            if (d < bestOff) {
                bestOff = d;
                best = s;
            }
        } else if (best >= 0) {
            break;  // the first stretch within reach has ended
        }
    }
    if (off != nullptr) *off = bestOff;
    return best;
}

std::vector<double> Track::passes(const Xy &p, double reach) const
{
    std::vector<double> out;
    double best = -1, bestOff = 1e18;
    for (size_t i = 0; i + 1 < at_.size(); ++i) {
        double u = 0;
        const double d = ToSegment(p, at_[i], at_[i + 1], &u);
        if (d <= reach) {
            if (d < bestOff) {
                bestOff = d;
                best = along_[i] + u * (along_[i + 1] - along_[i]);
            }
        } else if (best >= 0) {
            // A segment out of reach closes the stretch; the reset lets a later return to p count
            // as its own pass.
            out.push_back(best);
            best = -1;
            bestOff = 1e18;
        }
    }
    // A stretch still within reach at the track's end has no segment after it to close it.
    if (best >= 0) out.push_back(best);
    return out;
}

}  // namespace navi::drivetest
