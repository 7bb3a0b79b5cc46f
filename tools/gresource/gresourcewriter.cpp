// GResource.dat writer: the 32-byte header, 8 unused bytes, the payload kind
// (also level-1 entry 0), the level-1 table for top bytes 1-127, then per top
// byte a level-2 table, per second byte a level-3 table, and the records.
#include "tools/gresource/gresourcewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace gresource {
namespace {

// Packs pictures into a little-endian package image in memory, writes it to a file, and builds a
// sample package from pixel functions. Write first validates the pictures and sorts them into
// nested maps by three parts of their id, then appends tables and records in one pass. Offsets
// count from the start of the image and are patched into the parent table as soon as the child's
// position is known. Sample pictures are shaded as RGBA by AddShaded and converted by RawFromRgba
// before they join the package.
constexpr size_t kLevel1At = 40;
// 128 entries of four bytes; with the 40 bytes before them, the first level-2 table starts at
// offset 552.
constexpr size_t kLevel1Bytes = 128 * 4;
constexpr int32_t kPvrFormat = 9;
constexpr int32_t kRawFormat = 11;

// Overwrites four bytes that must already exist. Storing them low byte first by hand gives the
// same file on any host.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}
void Push32(std::vector<uint8_t> &b, uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Returns false so that a caller can report and return in one expression; the error text is
// optional.
bool Fail(std::string *error, const std::string &text)
{
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> Write(const Package &pkg, std::string *error)
{
    // top byte -> second byte -> low half -> picture
    std::map<int, std::map<int, std::map<int, const Picture *>>> index;
    for (const Picture &p : pkg.pictures) {
        const uint32_t id = static_cast<uint32_t>(p.id);
        const int top = static_cast<int>(id >> 24);
        // Id 0x01000002 splits into top 1, second 0 and low 2. Top 0 is refused because that entry
        // holds the payload kind, and the table ends at 127, which also rules out negative ids.
        if (top < 1 || top > 127) {
            Fail(error, "picture id outside 0x01000000-0x7FFFFFFF: " + std::to_string(p.id));
            return {};
        }
        if (p.payload.empty()) {
            Fail(error, "empty payload: " + std::to_string(p.id));
            return {};
        }
        // Only raw pictures may carry a separate alpha plane: payload kind 1 excludes it for the
        // whole package, and the two format numbers above exclude it for a single picture.
        const bool raw = pkg.payloadKind != 1 && p.format != kPvrFormat && p.format != kRawFormat;
        if (!raw && !p.alpha.empty()) {
            Fail(error, "alpha plane on a picture that is not raw: " + std::to_string(p.id));
            return {};
        }
        // Indexing creates a missing slot as a null pointer, so a non-null one means the id was
        // seen before. The stored pointers refer to pkg, which stays unchanged during the call.
        auto &slot = index[top][static_cast<int>((id >> 16) & 0xFF)][static_cast<int>(id & 0xFFFF)];
        if (slot != nullptr) {
            Fail(error, "repeated picture id: " + std::to_string(p.id));
            return {};
        }
        slot = &p;
    }
    // Zero-filled, so top bytes without pictures keep offset 0, which cannot be a real table
    // because the header lies there.
    std::vector<uint8_t> out(kLevel1At + kLevel1Bytes, 0);
    std::copy(pkg.header.begin(), pkg.header.end(), out.begin());
    Put32(out, kLevel1At, static_cast<uint32_t>(pkg.payloadKind));
    for (const auto &[top, seconds] : index) {
        const int f2 = seconds.begin()->first;
        // The maps are sorted, so the first and last keys give the range. Second bytes 3 and 6
        // give f2 = 3 and n2 = 4: a 20-byte table whose entries for 4 and 5 stay zero.
        const int n2 = seconds.rbegin()->first - f2 + 1;
        const size_t l2 = out.size();
        Put32(out, kLevel1At + 4 * static_cast<size_t>(top), static_cast<uint32_t>(l2));
        // The table is reserved in full before its children are appended; its entries are filled
        // in as each child's offset becomes known.
        out.resize(l2 + 4 + 4 * static_cast<size_t>(n2), 0);
        Put32(out, l2, static_cast<uint32_t>(f2));
        for (const auto &[second, lows] : seconds) {
            const int f3 = lows.begin()->first;
            const int n3 = lows.rbegin()->first - f3 + 1;
            const size_t l3 = out.size();
            Put32(out, l2 + 4 + 4 * static_cast<size_t>(second - f2), static_cast<uint32_t>(l3));
            out.resize(l3 + 4 + 4 * static_cast<size_t>(n3), 0);
            Put32(out, l3, static_cast<uint32_t>(f3));
            for (const auto &[low, pic] : lows) {
                // The record starts at the current end, so its offset has to be noted before the
                // first field is pushed.
                Put32(out, l3 + 4 + 4 * static_cast<size_t>(low - f3), static_cast<uint32_t>(out.size()));
                Push32(out, static_cast<uint32_t>(pic->width));
                Push32(out, static_cast<uint32_t>(pic->height));
                Push32(out, static_cast<uint32_t>(pic->payload.size()));
                Push32(out, static_cast<uint32_t>(pic->alpha.size()));
                Push32(out, static_cast<uint32_t>(pic->rects.size()));
                // The parts follow each other without padding, so a reader needs the sizes above
                // to find them, and later offsets need not be multiples of four. A 32 x 32 raw
                // picture with alpha and no rectangles takes 20 + 2048 + 1024 + 4 = 3096 bytes.
                out.insert(out.end(), pic->payload.begin(), pic->payload.end());
                out.insert(out.end(), pic->alpha.begin(), pic->alpha.end());
                for (const Rect &r : pic->rects) {
                    Push32(out, static_cast<uint32_t>(r.left));
                    Push32(out, static_cast<uint32_t>(r.top));
                    Push32(out, static_cast<uint32_t>(r.right));
                    Push32(out, static_cast<uint32_t>(r.bottom));
                }
                Push32(out, static_cast<uint32_t>(pic->format));
            }
        }
    }
    return out;
}

bool WriteFile(const std::string &path, const Package &package, std::string *error)
{
    const std::vector<uint8_t> bytes = Write(package, error);
    // A successful image has at least its 552 fixed bytes, so empty means failure, with the error
    // text already set by Write. The target file is not opened in that case.
    if (bytes.empty()) {
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return Fail(error, "cannot create " + path);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as a failed write.
    return (std::fclose(f) == 0 && ok) || Fail(error, "cannot write " + path);
}

void RawFromRgba(const std::vector<uint8_t> &rgba, int32_t width, int32_t height, Picture &out, bool withAlpha)
{
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.width = width;
    out.height = height;
    // Format 0 is treated as raw by Write unless the payload kind is 1, which is what permits the
    // alpha plane.
    out.format = 0;
    out.payload.assign(2 * n, 0);
    out.alpha.clear();
    if (withAlpha) {
        out.alpha.resize(n);
    }
    // If rgba is too short, the remaining pixels stay black with alpha 0.
    for (size_t i = 0; i < n && 4 * i + 3 < rgba.size(); ++i) {
        const uint8_t *p = rgba.data() + 4 * i;
        // The car's blue (32, 96, 255) becomes 0x2000 | 0x0300 | 0x1F = 0x231F, stored as the
        // bytes 1F 23.
        const uint32_t w = ((p[0] << 8) & 0xF800u) | ((p[1] << 3) & 0x07E0u) | (p[2] >> 3);
        out.payload[2 * i] = static_cast<uint8_t>(w);
        out.payload[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        if (withAlpha) {
            out.alpha[i] = p[3];
        }
    }
}

void AddShaded(Package &pkg, int32_t id, int32_t w, int32_t h, const Shader &shade)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The shader gets a pointer to four zeroed bytes in the order red, green, blue, alpha;
            // a pixel it leaves untouched is transparent.
            shade(x, y, &rgba[(static_cast<size_t>(y) * w + x) * 4]);
        }
    }
    Picture p;
    p.id = id;
    RawFromRgba(rgba, w, h, p, true);
    // Repeated ids are not noticed here; Write refuses the whole package later.
    pkg.pictures.push_back(std::move(p));
}

void AddOnce(Package &pkg, int32_t id, int32_t w, int32_t h, const Shader &shade, std::vector<Rect> rects)
{
    const bool present =
        std::any_of(pkg.pictures.begin(), pkg.pictures.end(), [id](const Picture &p) { return p.id == id; });
    // The first picture with an id wins: a later call changes neither its pixels nor its
    // rectangles.
    if (present) {
        return;
    }
    AddShaded(pkg, id, w, h, shade);
    pkg.pictures.back().rects = std::move(rects);
}

// The sample package of the default data set: raw pictures drawn here, so
// that the data set needs no picture files. 0x01000001 the car (a 32 x 32
// arrow with soft edges), 0x01000002 a POI marker (a 24 x 24 ring),
// 0x01000003 the start-up logo (a 128 x 48 gradient band).
Package SamplePackage()
{
    Package pkg;
    pkg.payloadKind = 0;
    auto add = [&pkg](int32_t id, int32_t w, int32_t h, const Shader &shade) { AddShaded(pkg, id, w, h, shade); };
    // Car: a triangle pointing up, blue with a white rim.
    add(0x01000001, 32, 32, [](int32_t x, int32_t y, uint8_t *px) {
        const int32_t half = (y * 14) / 31;  // half-width of the arrow in row y
        const int32_t d = std::abs(x - 16);
        // The half-width grows from 0 in row 2 to 13 in row 29, where the arrow spans columns 3 to
        // 29. The rim is the outer two pixels on each side plus the two bottom rows.
        const bool inside = y >= 2 && y <= 29 && d <= half;
        const bool rim = inside && (d >= half - 1 || y >= 28);
        px[0] = rim ? 255 : 32;
        px[1] = rim ? 255 : 96;
        px[2] = 255;
        px[3] = inside ? 255 : 0;
    });
    // POI marker: a red ring.
    add(0x01000002, 24, 24, [](int32_t x, int32_t y, uint8_t *px) {
        // Coordinates are doubled so that the centre, 11.5, becomes the whole number 23. The
        // limits 22 and 12 therefore mean radii of 11 and 6 pixels.
        const int32_t dx = 2 * x - 23, dy = 2 * y - 23, r2 = dx * dx + dy * dy;
        const bool ring = r2 <= 22 * 22 && r2 >= 12 * 12;
        px[0] = 220;
        px[1] = 40;
        px[2] = 40;
        px[3] = ring ? 255 : 0;
    });
    // Logo: an opaque green-to-blue band.
    add(0x01000003, 128, 48, [](int32_t x, int32_t y, uint8_t *px) {
        // With 128 columns and 48 rows the results stay within 94, 128 to 255, and 254, so none of
        // the casts wraps.
        px[0] = static_cast<uint8_t>(y * 2);
        px[1] = static_cast<uint8_t>(255 - x);
        px[2] = static_cast<uint8_t>(x * 2);
        px[3] = 255;
    });
    // The map view's pictures, one file per group of drawers.
    AddRoadPictures(pkg);
    // These calls add to the same package, so ids must stay distinct across groups unless they are
    // added with AddOnce. Call order does not affect the layout of the file, which Write sorts by
    // id.
    AddAreaPictures(pkg);
    AddCarPictures(pkg);
    AddElementPictures(pkg);
    AddPointPictures(pkg);
    AddTrafficPictures(pkg);
    AddSafetyPictures(pkg);
    AddTurnIconPictures(pkg);
    AddBusPictures(pkg);
    AddRoutePictures(pkg);
    AddZoomPictures(pkg);
    AddGuidePostPictures(pkg);
    AddLanePictures(pkg);
    return pkg;
}

}  // namespace gresource
