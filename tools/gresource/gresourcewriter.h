// Writer of the picture package GResource.dat that the engine's picture
// facade reads (Engine/graphics/picture/gpic.h has the layout). Used by the
// picture tests and by the gresource command that builds sample resources.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gresource {

struct Rect {
    int32_t left, top, right, bottom;
};

// One picture. For raw packages the payload is RGB565 rows (width x 2 bytes,
// top row first) with an optional alpha plane; image-file packages store a
// PNG, BMP, JPEG or GIF file (and never an alpha plane). Texture containers
// (format 9) and data blocks (format 11) are kept as they are in both.
struct Picture {
    int32_t id = 0;                 // top byte 1-127
    int32_t width = 0, height = 0;
    int32_t format = 0;             // pixel-format code stored after the rectangles
    std::vector<uint8_t> payload;
    std::vector<uint8_t> alpha;     // raw pictures only: width x height bytes, or empty
    std::vector<Rect> rects;
};

struct Package {
    int32_t payloadKind = 1;        // 1 image files; any other value raw pixels
    std::array<uint8_t, 32> header{};
    std::vector<Picture> pictures;
};

// The package bytes; empty with error set for an id outside 0x01000000 -
// 0x7FFFFFFF, a repeated id, an empty payload, or an alpha plane on a picture
// that is not raw.
std::vector<uint8_t> Write(const Package &package, std::string *error = nullptr);
// Write() into a file; false with error set.
bool WriteFile(const std::string &path, const Package &package, std::string *error = nullptr);

// RGB565 payload and alpha plane of an RGBA picture (4 bytes a pixel).
void RawFromRgba(const std::vector<uint8_t> &rgba, int32_t width, int32_t height, Picture &out, bool withAlpha);

// Fills one RGBA pixel (4 bytes) of a picture at column x, row y (top row first).
using Shader = std::function<void(int32_t x, int32_t y, uint8_t *rgba)>;
// Appends a raw picture with alpha, drawn pixel by pixel by shade.
void AddShaded(Package &pkg, int32_t id, int32_t w, int32_t h, const Shader &shade);
// AddShaded with a layout record, unless the package already holds a picture
// of that id (another group's, kept as it is): every group adds through it,
// so that groups may share pictures.
void AddOnce(Package &pkg, int32_t id, int32_t w, int32_t h, const Shader &shade, std::vector<Rect> rects = {});

// The map view's pictures of the sample package, one file per group of drawers:
// roads (one-way arrows, line textures), areas and buildings (wall, roof and
// building textures), the car on the view, the map elements.
void AddRoadPictures(Package &pkg);
void AddAreaPictures(Package &pkg);
void AddCarPictures(Package &pkg);
void AddElementPictures(Package &pkg);
// Turn icons of the guidance (0x0301xxxx-0x0308xxxx) for every turn kind of
// the authored sound configuration; SampleTurnKinds lists those kinds.
void AddTurnIconPictures(Package &pkg);
std::vector<int32_t> SampleTurnKinds();
// The car models of AddCarPictures (0x01080000 + kind: 1 valid fix, 2 demo,
// 3 no fix) as seen from above, in the backend's model units (10 pixels
// each at model size 100): a body of kCarModelWidth across and
// kCarModelLength along the heading, centred on the car's point, whose
// front kCarModelNoseLength units are pure red (kCarModelNose) and the rest
// the body colour of the kind ({0, 0, 0} for other kinds).
inline constexpr float kCarModelWidth = 2.0f;
inline constexpr float kCarModelLength = 4.0f;
inline constexpr float kCarModelNoseLength = 1.0f;
inline constexpr std::array<uint8_t, 3> kCarModelNose = {255, 0, 0};
std::array<uint8_t, 3> CarModelBody(int32_t kind);
// The point layer: freeway shields, the area-name frame, the road-name triangle.
void AddPointPictures(Package &pkg);
// The traffic layers: TMC class marks, TPEG event icons, incident and board icons,
// and a traffic-board picture (id kSampleTrafficBoardPicture, 160 x 96).
inline constexpr int32_t kSampleTrafficBoardPicture = 0x2C020001;
void AddTrafficPictures(Package &pkg);
// Safety hints (digit strips with layout records), favourite pins, the
// recorded-track point and the track and route-traffic line textures.
void AddSafetyPictures(Package &pkg);
// The bus layer: flags, car and stations with hot spots, the name bubble
// with its 28-value layout record.
void AddBusPictures(Package &pkg);
// Guidance on the map: the route line and its marks and journey points, the
// junction zoom, the guide-post panel and sign posts, the lane board and the
// main-road bubble.
void AddRoutePictures(Package &pkg);
void AddZoomPictures(Package &pkg);
void AddGuidePostPictures(Package &pkg);
void AddLanePictures(Package &pkg);

// The sample package of the default data set (three raw pictures with alpha:
// 0x01000001 a 32 x 32 car arrow, 0x01000002 a 24 x 24 POI ring, 0x01000003 a
// 128 x 48 logo band), drawn in code so that the data set needs no picture files.
Package SamplePackage();

}  // namespace gresource
