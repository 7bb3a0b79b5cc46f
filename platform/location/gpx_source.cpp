// GPX track replay: reads the file with libxml2 into one fix per track point,
// works out what the file leaves out, and delivers the fixes on the run loop
// at the track's own pace (see gpx_source.h).
#include "platform/location/gpx_source.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/location/source_geo.h"

namespace navi::platform {

namespace {

// Two points closer than this are taken as the same place: no course can be
// read from them.
constexpr double kMinMoveM = 0.01;

// Largest file read: a day's track at 10 Hz is some 200 MB of GPX at most.
constexpr long kMaxFileBytes = 512L * 1024 * 1024;

// A point as read from the file, before anything is worked out.
struct RawPoint {
    double lat = 0;
    double lon = 0;
    // The optional fields keep "not in the file" apart from a real 0: a missing speed may be
    // worked out later, while a recorded speed of 0 is kept. sat and hdop simply stay 0 when
    // absent.
    std::optional<double> ele;
    std::optional<int64_t> timeMs;
    std::optional<double> speed;
    std::optional<double> course;
    int sat = 0;
    double hdop = 0;
    // Such a point keeps its place and time in the track but is delivered as a fix that is not
    // valid.
    bool noFix = false;
    // Marks a break in the recording, across which motionPair() reads no speed or course.
    bool segmentStart = false;
};

struct XmlDocDeleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
// Strings returned by libxml2 belong to the caller and are released with xmlFree, not delete.
struct XmlCharDeleter {
    void operator()(xmlChar *text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharDeleter>;

// Compares the local name only, so an element with a declared namespace prefix, such as x:speed,
// matches "speed" too.
bool named(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The result points into text, which must outlive it. Null text gives an empty view, which the
// number and time parsers refuse.
std::string_view trimmed(const xmlChar *text) {
    std::string_view s(text ? reinterpret_cast<const char *>(text) : "");
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number that fills s entirely and is finite.
std::optional<double> parseNumber(std::string_view s) {
    // std::from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing text such as "12m"; the finite check refuses "inf" and "nan",
    // which from_chars accepts.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Exactly n decimal digits at s[pos], moved past.
bool digits(std::string_view s, std::size_t &pos, int n, int &out) {
    // pos moves only on success, but out may already hold part of the number after a failure.
    if (pos + n > s.size()) return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool expect(std::string_view s, std::size_t &pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// An xsd:dateTime as GPX writes it: YYYY-MM-DDThh:mm:ss, optional fraction
// (milliseconds kept, further digits dropped), then Z, +hh:mm, -hh:mm or
// nothing (taken as UTC). Milliseconds since the epoch, UTC.
std::optional<int64_t> parseTime(std::string_view s) {
    UtcTime t{};
    std::size_t pos = 0;
    if (!digits(s, pos, 4, t.year) || !expect(s, pos, '-') || !digits(s, pos, 2, t.month) || !expect(s, pos, '-') ||
        !digits(s, pos, 2, t.day) || !expect(s, pos, 'T') || !digits(s, pos, 2, t.hour) || !expect(s, pos, ':') ||
        !digits(s, pos, 2, t.minute) || !expect(s, pos, ':') || !digits(s, pos, 2, t.second))
        return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        // Each digit adds its share of a second: ".25" gives 2 x 100 + 5 x 10 = 250 ms. After
        // three digits the scale is 0, so ".1239" gives 123.
        int scale = 100;
        const std::size_t first = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            t.millisecond += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point with no digit after it is refused.
        if (pos == first) return std::nullopt;
    }
    int offsetMin = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int hh = 0, mm = 0;
        if (!digits(s, pos, 2, hh) || !expect(s, pos, ':') || !digits(s, pos, 2, mm) || hh > 14 || mm > 59)
            return std::nullopt;
        offsetMin = sign * (hh * 60 + mm);
    }
    // digits() checks the form only and would take month 99; the ranges are left to utcIsValid().
    // Text left over after the zone is refused as well.
    if (pos != s.size() || !utcIsValid(t)) return std::nullopt;
    // Local time is ahead of UTC for a positive offset, so the offset is subtracted:
    // 10:00:00+02:00 has offsetMin 120 and becomes 08:00:00 UTC.
    return epochMsFromUtc(t) - int64_t{offsetMin} * 60000;
}

// Walks gpx, trk, trkseg and trkpt and gathers the points of all tracks into one list in document
// order. The first bad value ends the walk with error set; points then holds only what came before
// it and is not to be used.
class TrackReader {
public:
    std::vector<RawPoint> points;
    std::string error;

    bool readDocument(const xmlNode *root) {
        if (!root || !named(root, "gpx")) return failed("the root element is not gpx");
        for (const xmlNode *trk = root->children; trk; trk = trk->next) {
            if (!named(trk, "trk")) continue;
            for (const xmlNode *seg = trk->children; seg; seg = seg->next) {
                if (!named(seg, "trkseg")) continue;
                // Reset for each segment and cleared only by a track point, so white space and
                // other nodes ahead of the first point do not matter.
                bool first = true;
                for (const xmlNode *pt = seg->children; pt; pt = pt->next) {
                    if (!named(pt, "trkpt")) continue;
                    RawPoint p;
                    p.segmentStart = first;
                    first = false;
                    if (!readPoint(pt, p)) return false;
                    points.push_back(p);
                }
            }
        }
        return true;
    }

private:
    // Returns false so that a caller can record the message and give up in one statement.
    bool failed(std::string message) {
        error = std::move(message);
        return false;
    }

    // Where the point is, for messages: 1-based in document order.
    std::string where() const { return "track point " + std::to_string(points.size() + 1); }

    bool readNumber(const xmlChar *text, const char *what, double lo, double hi, double &out) {
        const auto v = parseNumber(trimmed(text));
        // Both limits are allowed values. out is left alone on failure.
        if (!v || *v < lo || *v > hi) return failed(where() + ": bad " + what);
        out = *v;
        return true;
    }

    bool readAttribute(const xmlNode *pt, const char *name, double lo, double hi, double &out) {
        // Finds the attribute without a namespace and returns a copy to be freed, or null when the
        // point lacks it.
        XmlText text(xmlGetNoNsProp(pt, reinterpret_cast<const xmlChar *>(name)));
        if (!text) return failed(where() + ": no " + name);
        return readNumber(text.get(), name, lo, hi, out);
    }

    // speed and course elements anywhere under an extensions element.
    bool readExtensions(const xmlNode *node, RawPoint &p) {
        // Recorders nest these values at different depths, so other elements are searched
        // recursively. If a value occurs more than once, the last one read wins.
        for (const xmlNode *c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (named(c, "speed") || named(c, "course")) {
                if (!readMotion(c, p)) return false;
            } else if (!readExtensions(c, p)) {
                return false;
            }
        }
        return true;
    }

    bool readMotion(const xmlNode *c, RawPoint &p) {
        XmlText text(xmlNodeGetContent(c));
        double v = 0;
        if (named(c, "speed")) {
            if (!readNumber(text.get(), "speed", 0.0, 1e6, v)) return false;
            p.speed = v;
        } else {
            if (!readNumber(text.get(), "course", -360.0, 360.0, v)) return false;
            // Brings the course into 0 up to but not including 360: -90 becomes 270, and 360
            // becomes 0.
            v = std::fmod(v + 360.0, 360.0);
            p.course = v;
        }
        return true;
    }

    bool readPoint(const xmlNode *pt, RawPoint &p) {
        // The position is the one thing a point must have; without it the whole load fails.
        if (!readAttribute(pt, "lat", -90.0, 90.0, p.lat) || !readAttribute(pt, "lon", -180.0, 180.0, p.lon))
            return false;
        for (const xmlNode *c = pt->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (named(c, "extensions")) {
                if (!readExtensions(c, p)) return false;
                continue;
            }
            // GPX 1.0 has speed and course directly in the point, not under extensions.
            if (named(c, "speed") || named(c, "course")) {
                if (!readMotion(c, p)) return false;
                continue;
            }
            XmlText text(xmlNodeGetContent(c));
            double v = 0;
            if (named(c, "ele")) {
                if (!readNumber(text.get(), "ele", -1e5, 1e5, v)) return false;
                p.ele = v;
            } else if (named(c, "time")) {
                p.timeMs = parseTime(trimmed(text.get()));
                // A time that is present but unreadable fails the load instead of counting as
                // missing.
                if (!p.timeMs) return failed(where() + ": bad time");
            } else if (named(c, "sat")) {
                // The value must be whole: "7.0" is taken as 7, "7.5" is refused.
                if (!readNumber(text.get(), "sat", 0.0, 255.0, v) || v != std::floor(v))
                    return failed(where() + ": bad sat");
                p.sat = static_cast<int>(v);
            } else if (named(c, "hdop")) {
                if (!readNumber(text.get(), "hdop", 0.0, 1e4, v)) return false;
                p.hdop = v;
            } else if (named(c, "fix")) {
                // Other values, such as "2d" or "3d", leave the point valid.
                p.noFix = trimmed(text.get()) == "none";
            }
        }
        return true;
    }
};

// The pair of points that gives point i its motion: its predecessor and i,
// or for the first point of a segment, i and its successor in the segment.
// False when the segment has only this point.
bool motionPair(const std::vector<RawPoint> &pts, std::size_t i, std::size_t &a, std::size_t &b) {
    // The first point of the list always starts a segment, so i - 1 cannot fall below 0 here.
    if (!pts[i].segmentStart) {
        a = i - 1;
        b = i;
        return true;
    }
    // With segments of three points and one point, point 0 uses the pair 0 and 1, point 2 uses 1
    // and 2, and point 3 has no pair.
    if (i + 1 < pts.size() && !pts[i + 1].segmentStart) {
        a = i;
        b = i + 1;
        return true;
    }
    return false;
}

}  // namespace

GpxSource::GpxSource(RunLoop &loop) : PositionSource(loop) {}

void GpxSource::setUntimedIntervalMs(int64_t ms) {
    // At least 1 ms, so that untimed points keep moving forward in time. A loaded untimed track is
    // spaced anew at once, still counted from the replay's start.
    untimedIntervalMs_ = std::max<int64_t>(1, ms);
    if (!timed_) paceUntimed();
}

void GpxSource::paceUntimed() {
    for (std::size_t i = 0; i < offsetsMs_.size(); ++i) offsetsMs_[i] = static_cast<int64_t>(i) * untimedIntervalMs_;
}

SourceResult GpxSource::loadFile(const std::string &path) {
    // The replay must end before the track is cleared, because onDue() reads fixes_ by index.
    // Clearing here also means a failed load leaves no track behind.
    stop();
    fixes_.clear();
    offsetsMs_.clear();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(SourceResult::FileError, "cannot open " + path);
    std::string bytes;
    char buf[65536];
    std::size_t n = 0;
    bool tooLong = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        // Checked after each block, so memory use passes the limit by at most one buffer.
        if (bytes.size() > static_cast<std::size_t>(kMaxFileBytes)) {
            tooLong = true;
            break;
        }
    }
    // The error flag has to be read while the file is still open.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return fail(SourceResult::FileError, "cannot read " + path);
    if (tooLong) return fail(SourceResult::FileError, path + " is too long");
    return loadMemory(bytes.data(), bytes.size());
}

SourceResult GpxSource::loadMemory(const char *data, std::size_t size) {
    stop();
    fixes_.clear();
    offsetsMs_.clear();
    timed_ = false;
    // xmlReadMemory takes the size as an int, which sets the upper limit.
    if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX))
        return fail(SourceResult::ParseError, "no GPX text");

    // No network, no entity substitution, no messages on stderr: the result
    // code and lastError() say what went wrong.
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        xmlReadMemory(data, static_cast<int>(size), "track.gpx", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return fail(SourceResult::ParseError, "the GPX text is not well-formed XML");
    TrackReader reader;
    if (!reader.readDocument(xmlDocGetRootElement(doc.get()))) return fail(SourceResult::ParseError, reader.error);
    // The points hold copies of their values, so the XML tree can be freed before the fixes are
    // built.
    doc.reset();

    const std::vector<RawPoint> &pts = reader.points;
    if (pts.empty()) return fail(SourceResult::NoPoints, "the GPX text has no track point");

    const std::size_t withTime =
        static_cast<std::size_t>(std::count_if(pts.begin(), pts.end(), [](const RawPoint &p) { return p.timeMs; }));
    // Times are all or nothing: a track with gaps in them could be paced neither by its times nor
    // by the fixed interval.
    if (withTime != 0 && withTime != pts.size())
        return fail(SourceResult::BadTime, "only some track points have a time");
    const bool timed = withTime == pts.size();
    for (std::size_t i = 1; timed && i < pts.size(); ++i) {
        // Equal times are allowed and fall due together. The order must hold across segments and
        // tracks too, since they replay as one sequence.
        if (*pts[i].timeMs < *pts[i - 1].timeMs)
            return fail(SourceResult::BadTime, "track point " + std::to_string(i + 1) + " is earlier than the one before");
    }

    std::vector<LocationFix> fixes(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const RawPoint &p = pts[i];
        LocationFix &fix = fixes[i];
        fix = LocationFix{};
        fix.valid = !p.noFix;
        fix.latitude = p.lat;
        fix.longitude = p.lon;
        fix.altitudeValid = p.ele.has_value();
        fix.altitude = p.ele.value_or(0.0);
        fix.satellites = p.sat;
        fix.hdop = p.hdop;
        if (timed) fix.utc = utcFromEpochMs(*p.timeMs);

        std::size_t a = 0, b = 0;
        const bool paired = motionPair(pts, i, a, b);
        const geo::Offset move =
            paired ? geo::offsetBetween(pts[a].lat, pts[a].lon, pts[b].lat, pts[b].lon) : geo::Offset{0, 0};
        const double dist = geo::lengthOf(move);

        // A speed from the file wins over one worked out from the positions, even when it is 0.
        if (p.speed) {
            fix.speedValid = true;
            fix.speed = *p.speed;
        } else if (paired && timed && *pts[b].timeMs > *pts[a].timeMs) {
            fix.speedValid = true;
            // 25 m covered in 2000 ms gives 12.5 m/s. Points with equal times never get here,
            // which keeps the divisor above 0; their speed stays unknown.
            fix.speed = dist / (static_cast<double>(*pts[b].timeMs - *pts[a].timeMs) / 1000.0);
        }

        if (p.course) {
            fix.courseValid = true;
            fix.course = *p.course;
        } else if (paired && dist >= kMinMoveM) {
            fix.courseValid = true;
            fix.course = geo::courseOf(move);
        } else if (i > 0 && !p.segmentStart) {
            // A point that has not moved keeps the course of the one before, or its lack of one.
            // That fix is already complete because the loop runs in order. A segment's first point
            // inherits nothing.
            fix.courseValid = fixes[i - 1].courseValid;
            fix.course = fixes[i - 1].course;
        }
    }

    // The track is installed only after every check has passed, so fixes_ never holds part of a
    // file.
    fixes_ = std::move(fixes);
    offsetsMs_.assign(fixes_.size(), 0);
    timed_ = timed;
    if (timed) {
        // Times of 12:00:00, 12:00:01 and 12:00:05 give offsets 0, 1000 and 5000. Pauses between
        // segments are replayed at full length.
        for (std::size_t i = 0; i < pts.size(); ++i) offsetsMs_[i] = *pts[i].timeMs - *pts[0].timeMs;
    } else {
        paceUntimed();
    }
    return succeed();
}

SourceResult GpxSource::start() {
    if (fixes_.empty()) return fail(SourceResult::NoPoints, "no track is loaded");
    begin();
    // Every due time is counted from this one moment, so a late delivery does not push back those
    // after it.
    startMs_ = loop_.nowMs();
    // Each start replays the track from its first point.
    next_ = 0;
    scheduleAt(startMs_);
    return succeed();
}

void GpxSource::onDue() {
    // A copy, because a listener that loads another track during deliver() would clear fixes_
    // under a reference.
    LocationFix fix = fixes_[next_];
    // An untimed track has no time of its own, so the fix is stamped with the loop's clock at
    // delivery.
    if (!timed_) fix.utc = utcFromEpochMs(loop_.nowMs());
    ++next_;
    if (next_ < fixes_.size()) {
        // Scheduled before delivering: done afterwards, it would set a new due time even if the
        // listener had just stopped the replay, and would read offsetsMs_ after a reload.
        scheduleAt(startMs_ + offsetsMs_[next_]);
        deliver(fix);
    } else if (deliver(fix)) {
        finish();
    }
}

}  // namespace navi::platform
