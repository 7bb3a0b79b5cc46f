// Writer of HIPPO receiver frames (Engine/location/hippo_layout.h): the
// fixtures of the frame parser's tests, its fuzz seeds and sample receiver
// streams are made here, never recorded or fetched.
//
// Frames are built from the frame rules themselves: start byte, id high
// byte first, the content and a check byte escaped, the end byte; the check
// byte makes the byte sum of the frame as sent 0 modulo 256. Broken frames
// are made on demand: a wrong sum, an escape byte right before the end
// byte, a frame longer than a receiver accepts, a frame without its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::tools::hippo {

using Bytes = std::vector<uint8_t>;

// The ways a frame can be broken.
enum class Corrupt {
    None,
    BadSum,          // the sum is off by one (the check byte changed)
    TrailingEscape,  // the last byte before the end byte is the escape byte (sum still 0)
    OverLong,        // content padded until the frame passes the longest frame (sum still 0)
    NoEnd,           // the end byte left off
};

struct FrameOptions {
    Corrupt corrupt = Corrupt::None;
    // Escape every content byte that may be escaped only (false: also send
    // the escapable bytes 0x7A-0x7F and 0x83 raw, as a careless sender might).
    bool escapeAll = true;
};

// One frame: id and content (unescaped, without the check byte).
Bytes frame(uint16_t id, const Bytes &content, const FrameOptions &options = {});

// Position and motion (message 0x3002).
struct PositionMessage {
    int32_t latitude = 0;     // 180 / 2^31 degree, north positive
    int32_t longitude = 0;    // 180 / 2^31 degree, east positive
    int16_t altitudeCm = 0;
    uint16_t course = 0;      // 360 / 65,536 degree
    uint16_t speedCmS = 0;
    bool valid = true;
    uint8_t filler = 0;       // the reserved bytes (a value in 0x7A-0x83 makes them all escaped)
};
// Date and time (message 0x3201).
struct DateTimeMessage {
    uint16_t year = 2014;     // four digits
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint16_t dilution100 = 0; // dilution of precision x 100
};
// One satellite (message 0x3301).
struct SatelliteMessage {
    uint8_t number = 1;       // 0-31 (the receiver sends it in the low 5 bits)
    uint8_t snr5 = 0;         // signal-to-noise ratio x 5
    uint8_t azimuth = 0;      // degrees
    int8_t elevation = 0;     // degrees
    uint8_t highBits = 0;     // bits above the number (ignored by a receiver)
};

Bytes positionContent(const PositionMessage &m);
Bytes dateTimeContent(const DateTimeMessage &m);
Bytes satelliteContent(const SatelliteMessage &m);
// The 0x3102 message's content (its meaning is the receiver's): fill bytes.
Bytes content3102(uint8_t fill = 0);

Bytes positionFrame(const PositionMessage &m, const FrameOptions &options = {});
Bytes dateTimeFrame(const DateTimeMessage &m, const FrameOptions &options = {});
Bytes satelliteFrame(const SatelliteMessage &m, const FrameOptions &options = {});
Bytes frame3102(uint8_t fill = 0, const FrameOptions &options = {});

// Degrees in the frame's angle unit (180 / 2^31 degree), rounded; +180
// saturates at the largest value.
int32_t angleUnits(double degrees);

// Concatenation and cutting of byte streams.
Bytes join(const std::vector<Bytes> &parts);
// Pieces cut at the given offsets (ascending, inside the bytes).
std::vector<Bytes> splitAt(const Bytes &bytes, const std::vector<size_t> &offsets);
// Pieces of n bytes (the last may be shorter).
std::vector<Bytes> splitEvery(const Bytes &bytes, size_t n);

// A sample drive as a receiver sends it: per second a date frame, a 0x3102
// frame, a position frame and the satellites, the car moving north-east from
// the given place at speedKmh.
struct DriveOptions {
    int seconds = 10;
    double latitude = 39.9;
    double longitude = 116.4;
    double speedKmh = 36.0;
    int satellites = 8;
    DateTimeMessage start{2014, 1, 31, 23, 59, 50, 90};
};
Bytes sampleDrive(const DriveOptions &options = {});

// Writes bytes to path; false when the file cannot be written.
bool writeFile(const std::string &path, const Bytes &bytes);

}  // namespace navi::tools::hippo
