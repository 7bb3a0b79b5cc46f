// Writers of the route module's user files (see avoidfiles.h).
#include "tools/avoidfiles/avoidfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace navi::avoidfiles {

namespace {

// A little-endian byte builder.
class Bytes {
public:
    // The reserve only sets capacity to avoid regrowth; a wrong estimate changes speed, not the
    // bytes.
    explicit Bytes(size_t reserve = 0) { b_.reserve(reserve); }
    void u8(uint8_t v) { b_.push_back(v); }
    // The low byte goes first, whatever the host's byte order: 0x1234 is stored as 34 12. The
    // wider writers build on this one.
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // The cast keeps the bit pattern, so -1 becomes FF FF FF FF.
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
    // A text of at most 'field' bytes, zero-filled.
    void text(const std::string &s, size_t field)
    {
        // A longer text is cut at the field's width and then has no terminator. The cut counts
        // bytes, so it can fall inside a multi-byte character.
        for (size_t i = 0; i < field; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    // 16-bit units, 'units' wide, zero-filled.
    void units(const std::u16string &s, size_t units)
    {
        // The field takes twice 'units' bytes, so 64 units fill 128.
        for (size_t i = 0; i < units; ++i) u16(i < s.size() ? static_cast<uint16_t>(s[i]) : 0);
    }
    // Writes 1 + 1 + 2 + 4 + 4 = 12 bytes member by member, so struct padding and host byte order
    // never reach the file.
    void road(const RoadId &id)
    {
        u8(id.layer);
        u8(id.spare);
        u16(id.area);
        u32(id.mesh);
        u32(id.object);
    }
    void moment(const Moment &m)
    {
        u8(m.year);
        u8(m.month);
        u8(m.day);
        u8(m.hour);
        u8(m.minute);
        u8(m.second);
    }
    size_t size() const { return b_.size(); }
    // Hands out the buffer itself, which lets savedRouteFile patch bytes already written. The file
    // writers return it by value, so callers get a copy.
    std::vector<uint8_t> &data() { return b_; }

private:
    std::vector<uint8_t> b_;
};

// Adds the bytes as unsigned values from index 'from' to the end, wrapping modulo 2^32; FF 02
// gives 257. A 'from' at or past the end gives 0.
uint32_t sumOf(const std::vector<uint8_t> &b, size_t from)
{
    uint32_t s = 0;
    for (size_t i = from; i < b.size(); ++i) s += b[i];
    return s;
}

// The order of the calls is the layout: each offset on the right is the sum of the widths before
// it, so moving or resizing one field shifts all that follow.
void avoidRecord(Bytes &out, const AvoidRecord &r)
{
    const size_t at = out.size();
    out.i32(r.type);          // 0
    out.i32(r.latitude);      // 4
    out.i32(r.longitude);     // 8
    for (const RoadId &id : r.roads) out.road(id);  // 12, 24, 36
    out.zeros(24);            // 48
    out.i32(r.oldWord);       // 72
    // The end comes before the start here; the old layout stores them the other way round.
    out.moment(r.end);        // 76
    out.moment(r.start);      // 82
    out.i32(r.startDayOnly);  // 88
    out.units(r.name, 64);    // 92
    // 92 bytes of fixed fields plus 128 of name make 220. A field change that breaks this sum
    // stops the program instead of producing shifted records.
    if (out.size() - at != kAvoidRecordBytes) std::abort();
}

// Writes the 116 bytes before the records: 4 + 7 + 97 + 4 + 4. The count is taken as given and not
// compared with the records.
void avoidHead(Bytes &out, const std::string &version, int32_t word, int32_t count)
{
    out.zeros(4);                       // 0
    // "V 7.00" has six characters, so the seventh byte is its zero. A text of seven or more fills
    // the field without a terminator.
    out.text(version, 7);               // 4: the text and its terminator
    out.zeros(97);                      // 11
    out.i32(word);                      // 108
    out.i32(count);                     // 112
}

}  // namespace

std::vector<uint8_t> avoidFile(const std::vector<AvoidRecord> &records, const AvoidFileOptions &options)
{
    // The last 4 bytes are room for the checksum.
    Bytes out(kAvoidHeadBytes + records.size() * kAvoidRecordBytes + 4);
    // 'cleared' changes only this word; records passed along with it are still written.
    avoidHead(out, options.version, options.cleared ? 0 : 2,
              options.count.value_or(static_cast<int32_t>(records.size())));
    for (const AvoidRecord &r : records) avoidRecord(out, r);
    // The sum is computed before u32 appends anything, so it covers the head and all records but
    // not itself. A given checksumValue replaces it.
    if (options.checksum) out.u32(options.checksumValue.value_or(sumOf(out.data(), 0)));
    return out.data();
}

// Only the count can be overridden; an empty one passes through and becomes the number of records.
// The version, the word at 108 and the checksum keep their defaults.
std::vector<uint8_t> cloudFile(const std::vector<AvoidRecord> &records, std::optional<int32_t> count)
{
    AvoidFileOptions o;
    o.count = count;
    return avoidFile(records, o);
}

// Unlike avoidFile, this appends no checksum, and its records hold longitude before latitude and
// the name as bytes instead of 16-bit units.
std::vector<uint8_t> oldAvoidFile(const std::vector<OldAvoidRecord> &records, std::optional<int32_t> count,
                                  const std::string &version)
{
    Bytes out(116 + records.size() * kOldAvoidRecordBytes);
    out.zeros(4);
    out.text(version, 7);
    // 4 + 7 = 11 bytes are already written, so this pads up to the count at 112.
    out.zeros(112 - 11);
    out.i32(count.value_or(static_cast<int32_t>(records.size())));  // 112
    for (const OldAvoidRecord &r : records) {
        const size_t at = out.size();
        out.zeros(20);
        out.i32(r.word20);     // 20
        out.i32(r.longitude);  // 24
        out.i32(r.latitude);   // 28
        out.i32(r.type);       // 32
        out.moment(r.start);   // 36
        out.moment(r.end);     // 42
        out.text(r.name, 64);  // 48
        // Pads to the full record from what was really written: the name ends at 112, leaving 136
        // zeros.
        out.zeros(kOldAvoidRecordBytes - (out.size() - at));
    }
    return out.data();
}

// The checksum sits ahead of the data it covers, so it is written as zero first and patched once
// both point lists are in place.
std::vector<uint8_t> savedRouteFile(const std::vector<JourneyPoint> &points, const std::vector<RoutePoint> &routePoints,
                                    const SavedRouteOptions &options)
{
    Bytes out(120 + points.size() * kJourneyPointBytes + routePoints.size() * kRoutePointBytes);
    out.u8(options.firstByte);            // 0
    out.zeros(3);                         // 1
    out.text(options.version, 9);         // 4: "V 7.0.01" and its terminator
    out.zeros(99);                        // 13
    out.u32(0);                           // 112: checksum, filled below
    // Counts the journey points only; the number of route points is not stored in the head.
    out.i32(options.count.value_or(static_cast<int32_t>(points.size())));  // 116
    for (const JourneyPoint &p : points) {
        const size_t at = out.size();
        out.i32(p.source);
        for (uint8_t b : p.indicators) out.u8(b);
        out.i32(p.poiIndex);
        out.i32(p.matchCode);
        out.i32(p.hilight);
        out.i32(p.distance);
        for (uint8_t b : p.indicators2) out.u8(b);
        out.road(p.id);                   // 28
        out.i32(p.areaCode);              // 40
        out.i32(p.category);              // 44
        for (int32_t v : p.coord) out.i32(v);  // 48
        for (int32_t v : p.entry) out.i32(v);  // 60
        out.units(p.name, 64);            // 72
        out.units(p.address, 64);         // 200
        out.units(p.telephone, 32);       // 328
        out.units(p.town, 32);            // 392
        if (out.size() - at != kJourneyPointBytes) std::abort();
    }
    // Each record is a 12-byte road id and six 4-byte values, 36 bytes in all. There is no size
    // check here, so a new field must be matched in kRoutePointBytes.
    for (const RoutePoint &r : routePoints) {
        out.road(r.road);
        out.u32(r.sense);
        out.u32(r.position);
        out.i32(r.longitude);
        out.i32(r.latitude);
        out.i32(r.next);
        out.i32(r.rule);
    }
    std::vector<uint8_t> &b = out.data();
    // Starts after the head, so the version, first byte and count do not affect the sum. With no
    // points it is 0.
    const uint32_t sum = options.checksumValue.value_or(sumOf(b, 120));
    // Same low-byte-first order as u32: a sum of 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i) b[112 + i] = static_cast<uint8_t>(sum >> (8 * i));
    return b;
}

// Replaces an existing file. After a failed write the partial file stays on disk.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may only reach the disk at this point.
    return std::fclose(f) == 0 && ok;
}

// The values depend only on the index, so equal counts give equal records. Zero or a negative
// count gives an empty list.
std::vector<AvoidRecord> sampleAvoidRecords(int32_t count)
{
    std::vector<AvoidRecord> out;
    for (int32_t i = 0; i < count; ++i) {
        AvoidRecord r;
        r.type = i % 7;
        r.latitude = 57700000 + i * 100;
        r.longitude = 11900000 + i * 100;
        r.roads[0] = RoadId{0, 0, 1, 0x10000u + static_cast<uint32_t>(i), 0x100u + static_cast<uint32_t>(i)};
        // The third road id keeps its zero defaults.
        r.roads[1] = RoadId{1, 0, 1, 0x20000u, 0x200u + static_cast<uint32_t>(i)};
        r.start = Moment{14, 3, 1, 8, 0, 0};
        r.end = Moment{14, 3, 31, 18, 0, 0};
        // The letter repeats after 26 records: record 0 and record 26 are both "Road A".
        r.name = u"Road " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        out.push_back(r);
    }
    return out;
}

std::vector<OldAvoidRecord> sampleOldRecords(int32_t count)
{
    std::vector<OldAvoidRecord> out;
    for (int32_t i = 0; i < count; ++i) {
        OldAvoidRecord r;
        r.word20 = 1000 + i;
        r.longitude = 11900000 + i * 100;
        r.latitude = 57700000 + i * 100;
        r.type = i % 7;
        r.start = Moment{13, 1, 2, 7, 30, 0};
        r.end = Moment{13, 12, 30, 19, 45, 0};
        r.name = "Old road " + std::to_string(i);
        out.push_back(r);
    }
    return out;
}

std::vector<JourneyPoint> sampleJourneyPoints(int32_t count)
{
    std::vector<JourneyPoint> out;
    for (int32_t i = 0; i < count; ++i) {
        JourneyPoint p;
        p.source = i;
        p.indicators = {1, 2, 3, static_cast<uint8_t>(i)};
        p.poiIndex = 100 + i;
        // Zero for the first point and negative after it, so the signed field is stored with its
        // high bits set.
        p.matchCode = -i;
        p.hilight = 0x55;
        p.distance = 1000 * i;
        p.indicators2 = {4, 5, 0, 0};
        p.id = RoadId{9, 0, 7, 0x30000u + static_cast<uint32_t>(i), 0x300u + static_cast<uint32_t>(i)};
        p.areaCode = 310100 + i;
        p.category = 0x0501;
        // Longitude comes first here, and the entry point below lies 10 units from it on both
        // axes.
        p.coord = {11900000 + i, 57700000 + i, 0};
        p.entry = {11900010 + i, 57700010 + i, 0};
        p.name = u"Point " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        p.address = u"Street 1";
        p.telephone = u"555";
        p.town = u"Town";
        out.push_back(p);
    }
    return out;
}

std::vector<RoutePoint> sampleRoutePoints(int32_t count)
{
    std::vector<RoutePoint> out;
    for (int32_t i = 0; i < count; ++i) {
        RoutePoint r;
        r.road = RoadId{0, 0, 7, 0x40000u + static_cast<uint32_t>(i), 0x400u + static_cast<uint32_t>(i)};
        // Alternates 0 and 1 with the index.
        r.sense = static_cast<uint32_t>(i & 1);
        r.position = 10u * static_cast<uint32_t>(i);
        r.longitude = 11900000 + i;
        r.latitude = 57700000 + i;
        r.next = i + 1;
        r.rule = i % 4;
        out.push_back(r);
    }
    return out;
}

}  // namespace navi::avoidfiles
