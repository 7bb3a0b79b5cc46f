// Writers of the route module's user files, built field by field from the
// file descriptions (not from the engine's readers), so that a misreading in
// the engine shows up as a failing test instead of hiding itself:
//   - AvoidInfo.ai, normal and as written by clearing;
//   - cloud avoid files (the same head and records);
//   - the old avoid layout (248-byte records, before "V 7.00");
//   - the saved route file ("V 7.0.01", 456-byte journey points and 36-byte
//     route points).
// Every writer can lie (counts, checksums, version texts) for hostile
// fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::avoidfiles {

// A 12-byte kernel road id: layer, spare, area id, mesh id, object id.
struct RoadId {
    uint8_t layer = 0;
    uint8_t spare = 0;
    uint16_t area = 0;
    uint32_t mesh = 0;
    uint32_t object = 0;
};

// Year - 2000, month, day, hour, minute, second.
struct Moment {
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One 220-byte avoid record.
struct AvoidRecord {
    int32_t type = 0;
    int32_t latitude = 0;          // 1e-6 degree
    int32_t longitude = 0;
    std::array<RoadId, 3> roads{}; // levels 0, 1, 2
    int32_t oldWord = 0;           // the word at 72
    Moment end;
    Moment start;
    int32_t startDayOnly = 0;
    std::u16string name;           // at most 64 units are written (no terminator is added at 64)
};

inline constexpr size_t kAvoidRecordBytes = 220;
inline constexpr size_t kAvoidHeadBytes = 116;

// Options of the AvoidInfo.ai and cloud writers.
struct AvoidFileOptions {
    bool cleared = false;                   // word 0 at 108 instead of 2
    std::optional<int32_t> count;           // count at 112 (default: the records written)
    std::string version = "V 7.00";         // the text at 4 (written with its terminator)
    bool checksum = true;                   // append the byte sum
    std::optional<uint32_t> checksumValue;  // a lying checksum
};

// AvoidInfo.ai: head, count, records, checksum (sum of all bytes before it).
std::vector<uint8_t> avoidFile(const std::vector<AvoidRecord> &records, const AvoidFileOptions &options = {});
// A cloud avoid file: the same head and records (and a checksum, which
// readers ignore).
std::vector<uint8_t> cloudFile(const std::vector<AvoidRecord> &records, std::optional<int32_t> count = {});

// One 248-byte record of the old layout.
struct OldAvoidRecord {
    int32_t word20 = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t type = 0;
    Moment start;                  // at 36
    Moment end;                    // at 42
    std::string name;              // multi-byte (GBK) text, at most 64 bytes at 48
};
inline constexpr size_t kOldAvoidRecordBytes = 248;

// The old layout: 112-byte head (version text at 4), count, records.
std::vector<uint8_t> oldAvoidFile(const std::vector<OldAvoidRecord> &records, std::optional<int32_t> count = {},
                                  const std::string &version = "V 6.10");

// A journey point record (456 bytes): the kernel POI record followed by its
// town name.
struct JourneyPoint {
    int32_t source = 0;
    std::array<uint8_t, 4> indicators{};   // A, B, C, priority
    int32_t poiIndex = 0;
    int32_t matchCode = 0;
    int32_t hilight = 0;
    int32_t distance = 0;
    std::array<uint8_t, 4> indicators2{};  // D, E, two spare
    RoadId id;                             // at 28
    int32_t areaCode = 0;                  // at 40
    int32_t category = 0;                  // at 44
    std::array<int32_t, 3> coord{};        // at 48: longitude, latitude, spare
    std::array<int32_t, 3> entry{};        // at 60: the navigation entry, same form
    std::u16string name;                   // 64 units at 72
    std::u16string address;                // 64 units at 200
    std::u16string telephone;              // 32 units at 328
    std::u16string town;                   // 32 units at 392
};
inline constexpr size_t kJourneyPointBytes = 456;

// A route point record (36 bytes).
struct RoutePoint {
    RoadId road;
    uint32_t sense = 0;
    uint32_t position = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t next = 0;
    int32_t rule = 0;
};
inline constexpr size_t kRoutePointBytes = 36;

struct SavedRouteOptions {
    std::optional<int32_t> count;           // the count at 116
    std::optional<uint32_t> checksumValue;  // a lying checksum
    std::string version = "V 7.0.01";
    uint8_t firstByte = 0;
};

// The saved route: 120-byte head (checksum of the bytes from 120 on at 112,
// count at 116), the journey points, then the route points.
std::vector<uint8_t> savedRouteFile(const std::vector<JourneyPoint> &points, const std::vector<RoutePoint> &routePoints,
                                    const SavedRouteOptions &options = {});

// Writes bytes to path; false on failure.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

// Sample contents, for the command and the fuzz seeds.
std::vector<AvoidRecord> sampleAvoidRecords(int32_t count);
std::vector<OldAvoidRecord> sampleOldRecords(int32_t count);
std::vector<JourneyPoint> sampleJourneyPoints(int32_t count);
std::vector<RoutePoint> sampleRoutePoints(int32_t count);

}  // namespace navi::avoidfiles
