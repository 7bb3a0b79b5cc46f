// Writer of the demo files modeldemo.ini and routedemo.ini: journeys and
// model groups as lines, the lines as 16-bit little-endian text (byte-order
// mark optional, "\r\n" line ends), and the default content over the sample
// city. Position codes come from the map scene's encoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::demoini {

struct Slot {
    std::u16string name;    // up to three names joined by "::"; empty: the slot's line has no value
    std::u16string code;    // position code
};

struct Journey {
    std::u16string name;
    int32_t zoomLevel = 0;
    int32_t elevation = 0;
    int32_t mapMode = 0;
    int32_t rule = 0;
    std::array<Slot, 7> slots;   // start, way points 1-5, destination
};

struct Model {
    std::u16string name;
    std::u16string code;
    int32_t zoomLevel = 0;
    int32_t elevation = 0;
    int32_t radius = 0;
};

struct Group {
    std::u16string name;
    std::vector<Model> models;
};

// The position code of a map point (1e-6 degree); empty when it has none.
std::u16string codeOf(int32_t x, int32_t y);

// "[name]", "Options=...", "Start=..." and its six slot lines per journey.
std::vector<std::u16string> journeyLines(const std::vector<Journey> &journeys);
// "[name]" and one line per model per group.
std::vector<std::u16string> modelLines(const std::vector<Group> &groups);

// The lines as file bytes: UTF-16LE, each line ended by "\r\n".
std::string encode(const std::vector<std::u16string> &lines, bool byteOrderMark);
// Writes bytes to path; false with a message on failure.
bool writeFile(const std::string &path, const std::string &bytes, std::string *error);

// A journey or model point of the sample city.
struct CityPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// The default content: three journeys from the given points (start,
// destination; the second journey with the via point) and one model group.
std::vector<Journey> defaultJourneys(const std::vector<CityPoint> &points);
std::vector<Group> defaultModels(const std::vector<CityPoint> &points);

// UTF-8 to 16-bit text (BMP only).
std::u16string u16(const std::string &utf8);

}  // namespace navi::demoini
