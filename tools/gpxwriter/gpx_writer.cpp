// GPX 1.1 track writer (see gpx_writer.h).
#include "tools/gpxwriter/gpx_writer.h"

#include <cstdio>

namespace navi::tools {

namespace {

// Turns a list of track points into one XML string and writes that string to disk in one go.
// gpxText walks the points once, switching segments as it goes and leaving out optional elements
// that are marked as absent. Numbers pass through appendf with a fixed count of decimals, and
// times through gpxTimeText, which does its own calendar arithmetic.
bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void appendf(std::string &out, const char *format, double v) {
    // Ample for coordinates: -179.123456789 takes 14 characters. Longer output would be cut by
    // snprintf. The decimal sign comes from the C locale, so the process must run with one that
    // uses a point.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}

// Text with the characters XML reserves escaped.
std::string escaped(const std::string &text) {
    std::string out;
    // One pass over the input means that the ampersands of the inserted entities are not escaped
    // again: A<B&C becomes A&lt;B&amp;C. Quotes are left alone, so the result fits element text
    // but not attribute values.
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string gpxTimeText(int64_t timeMs) {
    int64_t days = timeMs / 86400000;
    int64_t rest = timeMs % 86400000;
    // Counting whole years and months forward keeps this independent of the
    // reader's calendar arithmetic.
    int64_t year = 1970;
    while (days >= (leapYear(year) ? 366 : 365)) days -= leapYear(year++) ? 366 : 365;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // For 951782400000 ms there are 11016 days. The years up to 1999 take 10957 and leave 59,
    // January leaves 28, and February 2000 has 29 days, so the loop stops at day 28 + 1 = 29
    // February.
    while (days >= kDays[month] + (month == 1 && leapYear(year) ? 1 : 0)) {
        days -= kDays[month] + (month == 1 && leapYear(year) ? 1 : 0);
        ++month;
    }
    // Must be taken before rest is reduced to whole seconds on the next line.
    const int ms = static_cast<int>(rest % 1000);
    rest /= 1000;
    char buf[160];  // room for six 64-bit fields, whatever the compiler can prove of them
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(year), month + 1,
                  static_cast<long long>(days + 1), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    std::string text = buf;
    if (ms != 0) {
        std::snprintf(buf, sizeof buf, ".%03d", ms);
        text += buf;
    }
    return text + "Z";
}

std::string gpxText(const std::vector<GpxTrackPoint> &points, const GpxWriteOptions &options) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"navi gpxwriter\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
        "     xmlns:motion=\"urn:navi:gpx:motion\">\n"
        "  <trk>\n    <name>" + escaped(options.trackName) + "</name>\n    <trkseg>\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const GpxTrackPoint &p = points[i];
        // The header has already opened a segment, so the flag on the first point is ignored;
        // otherwise the file would start with an empty one.
        if (p.newSegment && i > 0) out += "    </trkseg>\n    <trkseg>\n";
        out += "      <trkpt lat=\"";
        appendf(out, "%.9f", p.lat);
        out += "\" lon=\"";
        appendf(out, "%.9f", p.lon);
        out += "\">\n";
        // The GPX schema fixes the order of these children: ele, time, fix, sat, hdop, then
        // extensions. New elements have to be inserted at their place in that sequence.
        if (p.hasEle) {
            out += "        <ele>";
            appendf(out, "%.3f", p.ele);
            out += "</ele>\n";
        }
        if (p.hasTime) out += "        <time>" + gpxTimeText(p.timeMs) + "</time>\n";
        if (!p.fix.empty()) out += "        <fix>" + escaped(p.fix) + "</fix>\n";
        if (p.sat >= 0) out += "        <sat>" + std::to_string(p.sat) + "</sat>\n";
        if (p.hdop >= 0.0) {
            out += "        <hdop>";
            appendf(out, "%.2f", p.hdop);
            out += "</hdop>\n";
        }
        if (p.hasSpeed || p.hasCourse) {
            // The motion prefix is declared on the root element. The extensions wrapper is opened
            // and closed under the same flag, and only when there is a speed or course to put in
            // it.
            const bool children = options.motionAsChildren;
            const char *prefix = children ? "" : "motion:";
            if (!children) out += "        <extensions>\n";
            if (p.hasSpeed) {
                out += std::string("        <") + prefix + "speed>";
                appendf(out, "%.3f", p.speed);
                out += std::string("</") + prefix + "speed>\n";
            }
            if (p.hasCourse) {
                out += std::string("        <") + prefix + "course>";
                appendf(out, "%.2f", p.course);
                out += std::string("</") + prefix + "course>\n";
            }
            if (!children) out += "        </extensions>\n";
        }
        out += "      </trkpt>\n";
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    return out;
}

bool writeGpxFile(const std::string &path, const std::vector<GpxTrackPoint> &points, const GpxWriteOptions &options) {
    const std::string text = gpxText(points, options);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs first so that the file is closed even after a short write, and its result counts
    // because buffered data may fail only at that point.
    return std::fclose(f) == 0 && ok;
}

}  // namespace navi::tools
