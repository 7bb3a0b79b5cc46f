// The car beside the junction view in a drive's frames (see car_beside_zoom.h).
#include "tests/tools/car_beside_zoom.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gresource/gresourcewriter.h"

namespace navi::drivetest {

namespace fs = std::filesystem;

namespace {

// An 8-bit RGB frame of a drive.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // Rows are packed without padding, so pixel (2, 1) of a frame 10 wide starts at byte 3 * (1 *
    // 10 + 2) = 36. The coordinates are not checked; callers stay within width and height.
    const uint8_t *At(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// Gives a frame of size 0 by 0 with no bytes when the file cannot be opened or decoded, and the
// caller tests rgb.empty() for that.
Frame ReadFrame(const fs::path &path)
{
    Frame f;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader rejects an image whose version is not set, and the rest of the
    // struct has to be zero before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return f;
    // The format has to be chosen before the size is computed, because PNG_IMAGE_SIZE depends on
    // it: 3 bytes a pixel here.
    image.format = PNG_FORMAT_RGB;
    f.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, f.rgb.data(), 0, nullptr) == 0) {
        f.rgb.clear();
    } else {
        // The size is set only after a full decode, so loops over width and height never run on a
        // buffer that was cleared.
        f.width = static_cast<int>(image.width);
        f.height = static_cast<int>(image.height);
    }
    png_image_free(&image);
    return f;
}

using Colour = std::array<uint8_t, 3>;

// A frame pixel of a picture colour: the frames are read back from a
// 16-bit buffer, which keeps 5 or 6 bits a channel.
bool SameColour(const uint8_t *px, const Colour &c)
{
    // The limit is inclusive and holds for each channel alone: a picture value of 100 matches 94
    // to 106. Neighbouring 5-bit levels lie about 8 apart (255 / 31).
    constexpr int kSame = 6;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int{px[k]} - int{c[k]}) > kSame) return false;
    }
    return true;
}

struct PixelBox {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool Empty() const { return right < left; }
    void Add(int x, int y)
    {
        // The first pixel replaces the default corners; taking the minimum with them would pin
        // left and top to 0.
        if (Empty()) {
            *this = {x, y, x, y};
            return;
        }
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
    // Overlaps o grown by one pixel on every side (touching counts).
    bool Touches(const PixelBox &o) const
    {
        // A box ending at x = 9 touches one starting at x = 10, but not one starting at 11. An
        // empty box touches nothing.
        return !Empty() && !o.Empty() && left <= o.right + 1 && o.left - 1 <= right && top <= o.bottom + 1 &&
               o.top - 1 <= bottom;
    }
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

std::string Show(const PixelBox &b)
{
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " +
           std::to_string(b.bottom) + ")";
}

// The junction view's vector background: the picture package's 0x0C010007,
// one solid colour (its first pixel, RGB565).
Colour ZoomBackground()
{
    gresource::Package pkg;
    gresource::AddZoomPictures(pkg);
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id == 0x0C010007 && p.payload.size() >= 2) {
            // The payload holds the low byte first. Each field is then scaled to 8 bits, so a
            // 5-bit 16 becomes 16 * 255 / 31 = 131 and a full field becomes 255.
            const int w = p.payload[0] | p.payload[1] << 8;
            return {static_cast<uint8_t>((w >> 11 & 31) * 255 / 31), static_cast<uint8_t>((w >> 5 & 63) * 255 / 63),
                    static_cast<uint8_t>((w & 31) * 255 / 31)};
        }
    }
    ADD_FAILURE() << "no junction view background in the package";
    return {0, 0, 0};
}

// The background pixels of a frame and their box.
size_t ZoomPixels(const Frame &f, const Colour &background, PixelBox *box)
{
    // The box is only ever extended, so the caller passes an empty one; it stays empty when the
    // count is 0.
    size_t n = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (SameColour(f.At(x, y), background)) {
                box->Add(x, y);
                ++n;
            }
        }
    }
    return n;
}

struct Blob {
    size_t pixels = 0;
    PixelBox box;
};

// Groups of touching pixels (8 neighbours) in the car's colours: the demo
// car's body and its pure red nose, as the picture package draws both the
// flat car pictures and the car models.
std::vector<Blob> CarBlobs(const Frame &f)
{
    const Colour body = gresource::CarModelBody(2);
    const Colour nose = gresource::kCarModelNose;
    const size_t count = static_cast<size_t>(f.width) * f.height;
    // Marks are 0 for other pixels, 1 for car pixels not yet in a group and 2 for pixels already
    // taken.
    std::vector<uint8_t> mark(count, 0);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const uint8_t *px = f.At(x, y);
            // Body and nose share one mark, so a nose that adjoins the body is counted in the same
            // group.
            mark[static_cast<size_t>(y) * f.width + x] = SameColour(px, body) || SameColour(px, nose) ? 1 : 0;
        }
    }
    std::vector<Blob> blobs;
    std::vector<size_t> stack;
    for (size_t start = 0; start < count; ++start) {
        if (mark[start] != 1) continue;
        Blob b;
        // A pixel is marked when it is pushed, not when it is popped; otherwise several neighbours
        // could push it and it would be counted more than once.
        mark[start] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(at % f.width);
            const int y = static_cast<int>(at / f.width);
            ++b.pixels;
            b.box.Add(x, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Without this test, x = -1 would index the last pixel of the row above and
                    // join groups across the frame's edges.
                    if (nx < 0 || ny < 0 || nx >= f.width || ny >= f.height) continue;
                    const size_t n = static_cast<size_t>(ny) * f.width + nx;
                    if (mark[n] == 1) {
                        mark[n] = 2;
                        stack.push_back(n);
                    }
                }
            }
        }
        blobs.push_back(b);
    }
    return blobs;
}

}  // namespace

// Works in two passes, because the view's rectangle and the car's full size come from the whole
// drive and must be known before a single frame can be judged.
size_t CheckCarBesideZoom(const std::vector<fs::path> &frames)
{
    const Colour background = ZoomBackground();
    std::vector<fs::path> names = frames;
    std::sort(names.begin(), names.end());
    size_t zoomFrames = 0;
    struct Seen {
        std::string name;
        bool zoom = false;
        std::vector<Blob> cars;
    };
    std::vector<Seen> seen;
    PixelBox zoomRect;
    std::vector<size_t> fullCar;  // the largest car group of each frame without the view
    for (const fs::path &path : names) {
        const Frame f = ReadFrame(path);
        EXPECT_FALSE(f.rgb.empty()) << path;
        if (f.rgb.empty()) continue;
        PixelBox box;
        const size_t share = ZoomPixels(f, background, &box);
        // rgb.size() / 3 is the pixel count, so an 800 by 480 frame (384000 pixels) needs 38400
        // background pixels to count as showing the view.
        Seen s{path.filename().string(), share * 10 >= f.rgb.size() / 3, CarBlobs(f)};
        if (s.zoom) {
            zoomRect.Add(box.left, box.top);
            zoomRect.Add(box.right, box.bottom);
        } else if (share == 0) {
            // Frames with some background pixels but fewer than a tenth give neither a rectangle
            // nor a car size.
            size_t largest = 0;
            for (const Blob &b : s.cars) largest = std::max(largest, b.pixels);
            if (largest > 0) fullCar.push_back(largest);
        }
        seen.push_back(std::move(s));
    }
    EXPECT_GE(fullCar.size(), 3u) << "frames without the junction view show the car";
    // EXPECT_GE does not end the function, and the median below needs at least one entry.
    if (fullCar.size() < 3) return 0;
    std::sort(fullCar.begin(), fullCar.end());
    // The median keeps a few frames with a partly hidden or merged car from shifting the full
    // size. With an even count it is the upper middle value.
    const size_t full = fullCar[fullCar.size() / 2];
    for (const Seen &s : seen) {
        if (!s.zoom) continue;
        SCOPED_TRACE(s.name + ", junction view " + Show(zoomRect));
        ++zoomFrames;
        const Blob *car = nullptr;
        // With a full size of 500, groups under 125 pixels are passed over; the remaining ones
        // outside the view are all tested for touching it, and the largest becomes the car.
        for (const Blob &b : s.cars) {
            // Small groups are the compass marks beside the car.
            if (b.pixels * 4 < full) continue;
            const int cx = (b.box.left + b.box.right) / 2;
            const int cy = (b.box.top + b.box.bottom) / 2;
            if (zoomRect.Holds(cx, cy)) continue;
            EXPECT_FALSE(b.box.Touches(zoomRect)) << "car " << Show(b.box) << " cut by the junction view";
            if (car == nullptr || b.pixels > car->pixels) car = &b;
        }
        EXPECT_NE(car, nullptr) << "no car beside the junction view";
        if (car == nullptr) continue;
        // At least four fifths must show: of 500 pixels 400 pass and 399 fail. Multiplying both
        // sides avoids rounding.
        EXPECT_GE(car->pixels * 5, full * 4) << "car " << Show(car->box) << " shows " << car->pixels << " of "
                                             << full << " pixels";
    }
    return zoomFrames;
}

}  // namespace navi::drivetest
