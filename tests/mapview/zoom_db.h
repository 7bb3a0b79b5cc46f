// Map databases with pictures for the map view's picture drawers: the sample
// scene written by the map database writer with a picture folder for Beijing
// (city 1 of region 156), the picture files of the junction zoom (kind 3)
// and of the sign posts (kind 5, signpost_db.h) written into it, and the
// data layer opened on it with the map module's picture handle, so that the
// map view reads them through its ordinary picture requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/map/module/map.h"
#include "tools/mapdb/mapdb_bytes.h"
#include "tools/mapdb/mapdb_image.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {

// Region and city of the pictures; a picture id names a picture of a city.
constexpr uint32_t kPictureRegion = 156;
constexpr uint32_t pictureId(uint32_t number) { return (1u << 22) | number; }
// The class word of a request: region and sub-value (which data file).
constexpr uint32_t pictureClass(uint32_t subValue) { return (kPictureRegion << 16) | (subValue << 8); }

// A colour of a test picture.
struct Colour {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour &) const = default;
};
// The colour as the software frame buffer holds it (5-6-5).
uint16_t rgb565(Colour c);

// Test pictures as stored files: a 24-bit BMP of two halves, left and right
// (the split at column w / 2); a PNG with an alpha plane, transparent but for
// an opaque rectangle [x0, x1) x [y0, y1) of one colour.
std::vector<uint8_t> halvesBmp(int32_t w, int32_t h, Colour left, Colour right);
std::vector<uint8_t> patchPng(int32_t w, int32_t h, Colour colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The sample scene with a picture folder, its files written, the data layer
// and the map module's picture handle open on it. One at a time (the data
// layer and the map module's block are process-wide).
class PictureDb {
public:
    PictureDb() = default;
    PictureDb(const PictureDb &) = delete;
    PictureDb &operator=(const PictureDb &) = delete;
    ~PictureDb() { close(); }

    // Writes the scene under root (with a trailing "/"), naming the picture
    // files of the given types in the city's picture folder; false with a
    // message on failure.
    bool write(const std::string &root, const std::vector<std::pair<uint32_t, std::string>> &files,
               std::string *error);
    // A file of the city's picture folder.
    bool put(const std::string &name, const mapdb::Bytes &bytes) const;
    bool putAll(const mapdb::PictureFiles &files, const std::string &dataName) const;
    std::string path(const std::string &name) const { return root_ + "chn/beijing/pic/" + name; }
    // Opens the description layer, the picture loader and the map module's
    // picture handle; false on failure.
    bool open();
    void close();

private:
    std::string root_;
    std::u16string units_;
    std::unique_ptr<tagGMAPPARAMS> params_;
    bool open_ = false;
};

// ---- Junction pictures ------------------------------------------------------------------

// The junction pictures' files: index "cross.idx" (two record numbers a
// picture: plain data file, data file of pictures with their arrow drawn in),
// "cross0.dat" (sub-value 0) and "cross1.dat" (sub-value 1).
struct ZoomPictures {
    static constexpr int32_t kW = 60;   // every junction picture's own size
    static constexpr int32_t kH = 30;
    // Picture numbers.
    static constexpr uint32_t kPlain = 1;       // plain background (day, night)
    static constexpr uint32_t kDrawnIn = 2;     // background with its arrow drawn in (day only)
    static constexpr uint32_t kArrow1 = 3;      // first arrow: a patch left of the middle
    static constexpr uint32_t kArrow2 = 4;      // second arrow: a patch right of the middle
    static constexpr uint32_t kBadStream = 5;   // the zlib stream cut short
    static constexpr uint32_t kPastEnd = 6;     // a record offset past its sub-file's end
    static constexpr uint32_t kCutPicture = 7;  // stored whole, but the picture file itself cut short
    static constexpr uint32_t kBigSize = 8;     // a declared size beyond what the stream gives
    static constexpr uint32_t kCutFile = 9;     // the last picture, its sub-file ending inside its stream
    static constexpr uint32_t kCount = 9;       // numbers 1..kCount are in the index

    static constexpr Colour kDayLeft{255, 0, 0}, kDayRight{0, 0, 255};
    static constexpr Colour kNightLeft{0, 255, 0}, kNightRight{255, 255, 0};
    static constexpr Colour kDrawnLeft{255, 255, 255}, kDrawnRight{0, 0, 0};
    static constexpr Colour kArrow1Colour{255, 0, 255}, kArrow2Colour{0, 255, 255};
    // The arrows' patches in the pictures' own pixels.
    static constexpr int32_t kArrow1X0 = 6, kArrow1X1 = 18;
    static constexpr int32_t kArrow2X0 = 42, kArrow2X1 = 54;
    static constexpr int32_t kArrowY0 = 9, kArrowY1 = 21;

    // Writes the scene with the junction pictures and opens it.
    static bool build(PictureDb &db, const std::string &root, std::string *error);
};

}  // namespace navi::test
