// Writer of HIPPO receiver frames (see hippo_writer.h). Byte placement comes
// from Engine/location/hippo_layout.h; the framing, escaping and check byte
// are worked out here from the frame rules.
#include "tools/hippowriter/hippo_writer.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "Engine/location/hippo_layout.h"

namespace navi::tools::hippo {

namespace {

// A message record's offset r is frame byte r + 1; content starts at frame
// byte HIPPO_FRAME_HEAD, so record offset r is content byte r + 1 - HEAD.
constexpr size_t contentIndex(int recordOffset) { return static_cast<size_t>(recordOffset + 1 - HIPPO_FRAME_HEAD); }

// The lengths passed in count a whole frame before escaping, so the result is the size of the
// unescaped content.
constexpr size_t contentLength(int frameLength) { return static_cast<size_t>(frameLength - HIPPO_FRAME_OVERHEAD); }

// The escape, start and end bytes are escaped whatever escapeAll says, because sent raw they would
// read as framing. The flag only decides the other bytes of the escapable range.
bool mustEscape(uint8_t b, bool escapeAll)
{
    if (b == HIPPO_ESCAPE || b == HIPPO_FRAME_START || b == HIPPO_FRAME_END) return true;
    return escapeAll && b >= HIPPO_ESCAPED_LOW && b <= HIPPO_ESCAPED_HIGH;
}

void put(Bytes &out, uint8_t b, bool escapeAll)
{
    if (mustEscape(b, escapeAll)) {
        out.push_back(HIPPO_ESCAPE);
        // The cast keeps the shifted byte modulo 256: 0x7A goes out as 0x80 0xFA, and 0x80 itself
        // as 0x80 0x00.
        out.push_back(static_cast<uint8_t>(b + HIPPO_ESCAPE_SHIFT));
    } else {
        out.push_back(b);
    }
}

// Low byte first: 8192 (0x2000) is stored as 00 20. The caller must have sized c to hold at + 1.
void put16(Bytes &c, size_t at, uint16_t v)
{
    c[at] = static_cast<uint8_t>(v & 0xFF);
    c[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes &c, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) c[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

unsigned sum(const Bytes &bytes)
{
    // Unsigned wrap-around does no harm here, since only the sum modulo 256 is kept.
    unsigned s = 0;
    for (uint8_t b : bytes) s += b;
    return s & 0xFFU;
}

}  // namespace

Bytes frame(uint16_t id, const Bytes &content, const FrameOptions &options)
{
    // A copy, so that padding leaves the caller's content as it was.
    Bytes body = content;
    if (options.corrupt == Corrupt::OverLong) {
        // Zeros change no sum; enough of them to pass the longest frame.
        while (body.size() + HIPPO_FRAME_OVERHEAD <= HIPPO_FRAME_MAX) body.push_back(0);
    }
    Bytes out;
    out.push_back(HIPPO_FRAME_START);
    // The id goes high byte first, unlike the little-endian fields inside the content. It is
    // escaped like content, while the start byte before it is pushed raw.
    put(out, static_cast<uint8_t>(id >> 8), options.escapeAll);
    put(out, static_cast<uint8_t>(id & 0xFF), options.escapeAll);
    for (uint8_t b : body) put(out, b, options.escapeAll);
    // The check byte: what brings the sum of the bytes as sent, the end
    // byte (and a trailing escape byte) included, to 0. An escaped check
    // byte adds 0x80 + (b + 0x80) = b modulo 256, the same as b itself.
    unsigned rest = sum(out) + HIPPO_FRAME_END;
    if (options.corrupt == Corrupt::TrailingEscape) rest += HIPPO_ESCAPE;
    // A rest of 0x2F0 gives 0x10. The outer mask turns 0x100 into 0 when the rest is already a
    // multiple of 256.
    uint8_t check = static_cast<uint8_t>((0x100U - (rest & 0xFFU)) & 0xFFU);
    // Changed before put, so the wrong value is still escaped where needed and only the sum is
    // broken.
    if (options.corrupt == Corrupt::BadSum) ++check;
    put(out, check, options.escapeAll);
    // Pushed raw: put would escape it and add a second byte that the check byte does not count.
    if (options.corrupt == Corrupt::TrailingEscape) out.push_back(HIPPO_ESCAPE);
    if (options.corrupt != Corrupt::NoEnd) out.push_back(HIPPO_FRAME_END);
    return out;
}

// Each byte starts as the filler and the known fields are written over it, so what keeps the
// filler is the reserved part.
Bytes positionContent(const PositionMessage &m)
{
    Bytes c(contentLength(HIPPO_LEN_POSITION), m.filler);
    // The status word's low two bytes are the id; its third byte is the
    // status byte, whose bit 0 is the word's valid bit.
    constexpr int statusByte = HIPPO_POS_STATUS + HIPPO_POS_VALID_BIT / 8;
    // The next line writes the whole byte as 1 or 0, which would set the wrong bit if the valid
    // bit moved within its byte.
    static_assert(HIPPO_POS_VALID_BIT % 8 == 0, "the valid bit is bit 0 of the status byte");
    c[contentIndex(statusByte)] = m.valid ? 1 : 0;
    // The fourth byte of the status word is cleared, or it would carry the filler.
    c[contentIndex(statusByte + 1)] = 0;
    put32(c, contentIndex(HIPPO_POS_LATITUDE), static_cast<uint32_t>(m.latitude));
    put32(c, contentIndex(HIPPO_POS_LONGITUDE), static_cast<uint32_t>(m.longitude));
    put16(c, contentIndex(HIPPO_POS_ALTITUDE), static_cast<uint16_t>(m.altitudeCm));
    put16(c, contentIndex(HIPPO_POS_COURSE), m.course);
    put16(c, contentIndex(HIPPO_POS_SPEED), m.speedCmS);
    return c;
}

Bytes dateTimeContent(const DateTimeMessage &m)
{
    Bytes c(contentLength(HIPPO_LEN_DATETIME), 0);
    put16(c, contentIndex(HIPPO_DT_YEAR), m.year);
    c[contentIndex(HIPPO_DT_MONTH)] = m.month;
    c[contentIndex(HIPPO_DT_DAY)] = m.day;
    c[contentIndex(HIPPO_DT_HOUR)] = m.hour;
    c[contentIndex(HIPPO_DT_MINUTE)] = m.minute;
    c[contentIndex(HIPPO_DT_SECOND)] = m.second;
    put16(c, contentIndex(HIPPO_DT_DILUTION), m.dilution100);
    return c;
}

Bytes satelliteContent(const SatelliteMessage &m)
{
    Bytes c(contentLength(HIPPO_LEN_SATELLITE), 0);
    // The mask keeps the two parts from overlapping: with five number bits, number 3 and highBits
    // 0xFF give 0xE3.
    c[contentIndex(HIPPO_SAT_NUMBER)] =
        static_cast<uint8_t>((m.number & HIPPO_SAT_NUMBER_MASK) | (m.highBits & ~HIPPO_SAT_NUMBER_MASK));
    c[contentIndex(HIPPO_SAT_SNR)] = m.snr5;
    c[contentIndex(HIPPO_SAT_AZIMUTH)] = m.azimuth;
    // The cast keeps the two's complement bits, so -5 is sent as 0xFB.
    c[contentIndex(HIPPO_SAT_ELEVATION)] = static_cast<uint8_t>(m.elevation);
    return c;
}

Bytes content3102(uint8_t fill) { return Bytes(contentLength(HIPPO_LEN_3102), fill); }

Bytes positionFrame(const PositionMessage &m, const FrameOptions &options)
{
    return frame(HIPPO_ID_POSITION, positionContent(m), options);
}
Bytes dateTimeFrame(const DateTimeMessage &m, const FrameOptions &options)
{
    return frame(HIPPO_ID_DATETIME, dateTimeContent(m), options);
}
Bytes satelliteFrame(const SatelliteMessage &m, const FrameOptions &options)
{
    return frame(HIPPO_ID_SATELLITE, satelliteContent(m), options);
}
Bytes frame3102(uint8_t fill, const FrameOptions &options) { return frame(HIPPO_ID_3102, content3102(fill), options); }

int32_t angleUnits(double degrees)
{
    const double units = std::round(degrees / HIPPO_ANGLE_DEGREES * 2147483648.0);
    // Checked before the cast, because converting a double outside the int32_t range is undefined.
    // +180 degrees gives 2^31, one more than fits; 90 gives 2^30.
    if (units >= 2147483647.0) return INT32_MAX;
    if (units <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(units);
}

Bytes join(const std::vector<Bytes> &parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<Bytes> splitAt(const Bytes &bytes, const std::vector<size_t> &offsets)
{
    std::vector<Bytes> out;
    size_t from = 0;
    for (size_t at : offsets) {
        // An offset that goes backwards or past the end is skipped, and a repeated one yields an
        // empty piece. Ten bytes cut at {4, 2, 12} give pieces of 4 and 6.
        if (at < from || at > bytes.size()) continue;
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at));
        from = at;
    }
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
    return out;
}

std::vector<Bytes> splitEvery(const Bytes &bytes, size_t n)
{
    std::vector<size_t> offsets;
    // The test on n stops an endless loop, so n = 0 returns the bytes as one piece. An offset
    // equal to the size is left out, so 8 bytes by 4 give two pieces and no empty third.
    for (size_t at = n; n > 0 && at < bytes.size(); at += n) offsets.push_back(at);
    return splitAt(bytes, offsets);
}

Bytes sampleDrive(const DriveOptions &o)
{
    constexpr double kMetresPerDegree = 111320.0;
    constexpr double kPi = 3.14159265358979323846;
    Bytes out;
    DateTimeMessage t = o.start;
    double lat = o.latitude;
    double lon = o.longitude;
    // Degrees moved north per second; the square root splits the speed equally between north and
    // east. At 36 km/h, 10 m/s becomes about 7.07 m each way, or 0.0000635 degree.
    const double step = o.speedKmh / 3.6 / kMetresPerDegree / std::sqrt(2.0);
    for (int s = 0; s < o.seconds; ++s) {
        const Bytes d = dateTimeFrame(t);
        out.insert(out.end(), d.begin(), d.end());
        const Bytes x = frame3102(static_cast<uint8_t>(s));
        out.insert(out.end(), x.begin(), x.end());
        PositionMessage p;
        p.latitude = angleUnits(lat);
        p.longitude = angleUnits(lon);
        p.altitudeCm = static_cast<int16_t>(4000 + s);
        p.course = 8192;  // 45 degrees
        p.speedCmS = static_cast<uint16_t>(std::lround(o.speedKmh / 3.6 * 100.0));
        const Bytes f = positionFrame(p);
        out.insert(out.end(), f.begin(), f.end());
        for (int i = 0; i < o.satellites; ++i) {
            SatelliteMessage m;
            // Steps of 3 modulo 31 give 1, 4, 7 and so on, staying within 1-31 and repeating only
            // after 31 satellites.
            m.number = static_cast<uint8_t>(1 + (i * 3) % 31);
            m.snr5 = static_cast<uint8_t>(5 * (30 + i));
            m.azimuth = static_cast<uint8_t>((i * 40) % 256);
            m.elevation = static_cast<int8_t>(10 + i * 5);
            const Bytes b = satelliteFrame(m);
            out.insert(out.end(), b.begin(), b.end());
        }
        lat += step;
        // A degree of longitude shrinks with the cosine of the latitude, so the same distance east
        // needs more degrees, about 1.3 times as many at 39.9.
        lon += step / std::cos(lat * kPi / 180.0);
        // Next second (minutes and hours roll; the date stays).
        if (++t.second == 60) {
            t.second = 0;
            if (++t.minute == 60) {
                t.minute = 0;
                t.hour = static_cast<uint8_t>((t.hour + 1) % 24);
            }
        }
    }
    return out;
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, as buffered bytes may fail to reach the file only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace navi::tools::hippo
