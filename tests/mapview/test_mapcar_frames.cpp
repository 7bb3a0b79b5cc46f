// The car and its compass ring in whole frames of the sample city, drawn
// through the public API on both backends (OpenGL ES on a headless EGL
// context, and the software backend) with the real map view, scene, data,
// pictures and graphics, read back from the pixels.
//
// The expectations come from the sample picture package's writer, not from
// the drawing code: under OpenGL the car is the package's car model, a body
// of the writer's size (ten pixels a model unit at model size 100) in the
// body colour of the car's state with a pure red nose, lying at the car's
// point and pointing along its direction at every scale; under the software
// backend it is the flat car picture of the same state, whose own pixels give
// its colours. Both stand on the same screen point, point the same way and
// sit inside the compass ring, whose red north notch shows above them. A
// model drawn without its texture (a black block) or sized with the map's
// scale fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mappub_car.h"
#include "tests/tools/city_frames.h"
#include "tools/framewriter/framewriter.h"
#include "tools/gresource/gresourcewriter.h"

namespace fw = navi::framewriter;
using city_frames::FrameCache;
using city_frames::kCentreX;
using city_frames::kCentreY;
using city_frames::Name;
using city_frames::Outcome;

namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 240;
// Pixels of a model unit at model size 100 (the backend's screen-sized models).
constexpr double kPixelsPerUnit = 10.0;
constexpr double kPi = 3.14159265358979323846;
// Half side of the square around the car that holds the car and not the
// ring's notch (which starts 22.5 pixels above the centre).
constexpr int32_t kCarWindow = 22;

using Rgb = std::array<uint8_t, 3>;

// A colour as the RGB565 frame holds it, spread back to 8 bits a channel
// (the frame writer's read-back).
Rgb AsStored(const Rgb &c)
{
    const uint16_t p = static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&p, 1));
    return {rgb[0], rgb[1], rgb[2]};
}

Rgb FromRgb565(uint16_t p)
{
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&p, 1));
    return {rgb[0], rgb[1], rgb[2]};
}

struct Frame {
    std::vector<uint8_t> rgb;
    tagGMAPCARINFO car{};
    bool fix = false;
    bool demo = false;
    int32_t icon = 0;

    Rgb At(int32_t x, int32_t y) const
    {
        const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// One north-up frame with the car at the centre heading north, and the car
// record and state the engine held while drawing it.
Outcome Draw(fw::Backend backend, int32_t level, Frame *f, std::string *why)
{
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, city_frames::StartAtCentre(backend, kWidth, kHeight), why)) {
        return city_frames::Unopened(*why);
    }
    fw::ViewSettings view;
    view.level = level;
    if (!session.setView(view, why) || !session.draw(why) || !session.read(&f->rgb, why)) {
        return Outcome::Failed;
    }
    if (MAPPUB_GetCarInfoEx(nullptr, &f->car) != 0) {
        *why = "no car record";
        return Outcome::Failed;
    }
    int32_t demo = 0;
    CFG_GetParam(G_DEMO_RUNNING, &demo);
    CFG_GetParam(G_MAP_CAR_ICON, &f->icon);
    f->demo = demo != 0;
    f->fix = g_pstLocCar != nullptr && g_pstLocCar->bFixValid == 1;
    return Outcome::Drawn;
}

// Frames drawn once per process, by (backend, level).
const Frame *Cached(fw::Backend backend, int32_t level, std::string *skip)
{
    static FrameCache<Frame> frames(Draw);
    return frames.Get(backend, level, skip);
}

// ---- The sample package's own colours ----------------------------------------------------

// The car model's body colour for the car's state (the model kinds: 2 demo,
// 1 valid fix, 3 no fix).
Rgb ModelBody(const Frame &f) { return gresource::CarModelBody(f.demo ? 2 : (f.fix ? 1 : 3)); }

// The flat car picture of the car's state and icon, as the package writer
// made it (raw RGB565 rows, an alpha plane; the picture points up): its body
// colour (the centre pixel) and how far ahead of the picture's centre the
// middle of its body and red nose lies, in pixels.
struct FlatPicture {
    Rgb body{};
    double middleAhead = 0;
};

FlatPicture ReadFlatPicture(const Frame &f)
{
    const int32_t set = f.demo ? 2 : (f.fix ? 1 : 0);
    const int32_t id = 0x01010009 + (set << 16) + f.icon;
    gresource::Package pkg;
    gresource::AddCarPictures(pkg);
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id != id) {
            continue;
        }
        auto colour = [&p](int32_t x, int32_t y) {
            const size_t at = 2 * (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x));
            return FromRgb565(static_cast<uint16_t>(p.payload.at(at) | (p.payload.at(at + 1) << 8)));
        };
        auto opaque = [&p](int32_t x, int32_t y) {
            return p.alpha.at(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) == 255;
        };
        FlatPicture out;
        EXPECT_TRUE(opaque(p.width / 2, p.height / 2)) << "the flat car is opaque at its centre";
        out.body = colour(p.width / 2, p.height / 2);
        const Rgb red = AsStored(gresource::kCarModelNose);
        int32_t top = p.height, bottom = -1;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                if (opaque(x, y) && (colour(x, y) == out.body || colour(x, y) == red)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        out.middleAhead = p.height / 2.0 - (top + bottom + 1) / 2.0;
        return out;
    }
    ADD_FAILURE() << "no flat car picture " << std::hex << id;
    return {};
}

// ---- Reading the car off the frame -------------------------------------------------------

struct Blob {
    int64_t count = 0;
    double x = 0, y = 0;  // centroid (pixel centres)
};

struct CarPixels {
    Blob body, nose, all;
    int64_t black = 0;
    int32_t left = 0, top = 0, right = -1, bottom = -1;  // bounds of body and nose
    double along = 0;   // extent along the car's direction (pixels)
    double across = 0;  // extent across it
    // The middle of the extents from the car's point: ahead along the
    // direction, and to its right.
    double middleAhead = 0;
    double middleRight = 0;
};

void Add(Blob &b, int32_t x, int32_t y)
{
    b.x = (b.x * static_cast<double>(b.count) + x + 0.5) / static_cast<double>(b.count + 1);
    b.y = (b.y * static_cast<double>(b.count) + y + 0.5) / static_cast<double>(b.count + 1);
    ++b.count;
}

// The pixels of the body and nose colours in the square around the car's
// point; their extents along and across the car's direction (degrees from
// north, clockwise, on a north-up frame).
CarPixels ReadCar(const Frame &f, const Rgb &body)
{
    CarPixels out;
    const Rgb bodyStored = AsStored(body);
    const Rgb noseStored = AsStored(gresource::kCarModelNose);
    const int32_t cx = static_cast<int32_t>(f.car.afScreen[0]);
    const int32_t cy = static_cast<int32_t>(f.car.afScreen[1]);
    const double a = f.car.fDirection * kPi / 180.0;
    const double ux = std::sin(a), uy = -std::cos(a);  // the direction on the screen
    double minAlong = 1e9, maxAlong = -1e9, minAcross = 1e9, maxAcross = -1e9;
    out.left = kWidth;
    out.top = kHeight;
    for (int32_t y = std::max(cy - kCarWindow, 0); y <= std::min(cy + kCarWindow, kHeight - 1); ++y) {
        for (int32_t x = std::max(cx - kCarWindow, 0); x <= std::min(cx + kCarWindow, kWidth - 1); ++x) {
            const Rgb c = f.At(x, y);
            if (c == Rgb{0, 0, 0}) {
                ++out.black;
            }
            const bool isBody = c == bodyStored;
            const bool isNose = c == noseStored;
            if (!isBody && !isNose) {
                continue;
            }
            Add(isBody ? out.body : out.nose, x, y);
            Add(out.all, x, y);
            out.left = std::min(out.left, x);
            out.top = std::min(out.top, y);
            out.right = std::max(out.right, x);
            out.bottom = std::max(out.bottom, y);
            const double dx = x + 0.5 - f.car.afScreen[0];
            const double dy = y + 0.5 - f.car.afScreen[1];
            const double along = dx * ux + dy * uy;
            const double across = dx * -uy + dy * ux;
            minAlong = std::min(minAlong, along);
            maxAlong = std::max(maxAlong, along);
            minAcross = std::min(minAcross, across);
            maxAcross = std::max(maxAcross, across);
        }
    }
    if (out.all.count > 0) {
        out.along = maxAlong - minAlong + 1.0;
        out.across = maxAcross - minAcross + 1.0;
        out.middleAhead = (minAlong + maxAlong) / 2.0;
        out.middleRight = (minAcross + maxAcross) / 2.0;
    }
    return out;
}

// The screen bearing (degrees from up, clockwise) from the body's centroid
// to the nose's.
double NoseBearing(const CarPixels &p)
{
    const double b = std::atan2(p.nose.x - p.body.x, -(p.nose.y - p.body.y)) * 180.0 / kPi;
    return b < 0 ? b + 360.0 : b;
}

double AngleApart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// The compass ring's red north notch: pure red pixels straight above the car,
// 23 to 31 pixels up.
Blob ReadNotch(const Frame &f)
{
    Blob out;
    const Rgb red = AsStored({255, 0, 0});
    const int32_t cx = static_cast<int32_t>(f.car.afScreen[0]);
    const int32_t cy = static_cast<int32_t>(f.car.afScreen[1]);
    for (int32_t y = cy - 32; y <= cy - kCarWindow - 1; ++y) {
        for (int32_t x = cx - 8; x <= cx + 8; ++x) {
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && f.At(x, y) == red) {
                Add(out, x, y);
            }
        }
    }
    return out;
}

std::string Where(const CarPixels &p)
{
    return "car pixels " + std::to_string(p.all.count) + " (body " + std::to_string(p.body.count) + ", nose " +
           std::to_string(p.nose.count) + ") in [" + std::to_string(p.left) + ".." + std::to_string(p.right) +
           "] x [" + std::to_string(p.top) + ".." + std::to_string(p.bottom) + "], black " + std::to_string(p.black);
}

constexpr int32_t kLevels[] = {7, 10, 13};

// Under OpenGL the car is the package's model: at every level a body of 2 x 4
// model units (20 x 40 pixels) in the state's body colour with the red nose
// ahead, centred on the car's point and pointing along its direction; no
// black pixels around the car.
TEST(MapCarFrames, GlCarIsTheTexturedModelAtItsScreenSize)
{
    for (int32_t level : kLevels) {
        SCOPED_TRACE("gl level " + std::to_string(level));
        std::string skip;
        const Frame *f = Cached(fw::Backend::Gl, level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        if (f == nullptr) {
            continue;
        }
        ASSERT_GT(f->car.afScreen[0], 0.0f);
        ASSERT_GT(f->car.afScreen[1], 0.0f);
        const CarPixels p = ReadCar(*f, ModelBody(*f));
        SCOPED_TRACE(Where(p));
        EXPECT_EQ(p.black, 0) << "black pixels around the car";
        const double length = gresource::kCarModelLength * kPixelsPerUnit;
        const double width = gresource::kCarModelWidth * kPixelsPerUnit;
        const double nose = gresource::kCarModelNoseLength * kPixelsPerUnit;
        // Most of the model's outline is filled: body and nose from above.
        EXPECT_GE(p.body.count, static_cast<int64_t>(0.8 * (length - nose) * width));
        EXPECT_GE(p.nose.count, static_cast<int64_t>(0.6 * nose * width));
        EXPECT_NEAR(p.along, length, 3.0);
        EXPECT_NEAR(p.across, width, 3.0);
        // Centred on the car's point.
        EXPECT_NEAR(p.middleAhead, 0.0, 1.0);
        EXPECT_NEAR(p.middleRight, 0.0, 1.0);
        EXPECT_LE(AngleApart(NoseBearing(p), f->car.fDirection), 5.0)
            << "nose at " << NoseBearing(p) << ", car direction " << f->car.fDirection;
    }
}

// The software car (the flat picture) and the GL car (the model) stand on
// the same screen point and point the same way; both sit in the compass ring,
// whose north notch shows above them at the ring's own size.
TEST(MapCarFrames, GlAndSoftwareCarShareThePointTheHeadingAndTheRing)
{
    for (int32_t level : {10, 13}) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::string skip;
        const Frame *gl = Cached(fw::Backend::Gl, level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        const Frame *soft = Cached(fw::Backend::Soft, level, &skip);
        if (gl == nullptr || soft == nullptr) {
            continue;
        }
        EXPECT_NEAR(gl->car.afScreen[0], soft->car.afScreen[0], 0.5);
        EXPECT_NEAR(gl->car.afScreen[1], soft->car.afScreen[1], 0.5);
        EXPECT_FLOAT_EQ(gl->car.fDirection, soft->car.fDirection);

        const FlatPicture picture = ReadFlatPicture(*soft);
        const CarPixels model = ReadCar(*gl, ModelBody(*gl));
        const CarPixels flat = ReadCar(*soft, picture.body);
        SCOPED_TRACE("gl " + Where(model) + "; soft " + Where(flat));
        ASSERT_GT(model.all.count, 100);
        ASSERT_GT(flat.all.count, 50);
        // The model is centred on the car's point, the flat picture's centre
        // is: the drawn flat car's body and nose lie as far ahead as in the
        // picture. So both cars' centres are the same screen point (within
        // the pixel grids of a turned picture and of two backends).
        EXPECT_NEAR(flat.middleAhead, picture.middleAhead, 1.5);
        EXPECT_NEAR(flat.middleRight, 0.0, 1.0);
        EXPECT_NEAR(model.middleAhead, flat.middleAhead - picture.middleAhead, 2.0);
        EXPECT_NEAR(model.middleRight, flat.middleRight, 2.0);
        EXPECT_LE(AngleApart(NoseBearing(model), NoseBearing(flat)), 10.0)
            << "gl nose at " << NoseBearing(model) << ", software nose at " << NoseBearing(flat);

        // The ring (64 x 64, notch 23 to 31 pixels above its centre) on both.
        for (const Frame *f : {gl, soft}) {
            const Blob notch = ReadNotch(*f);
            SCOPED_TRACE(f == gl ? "gl ring" : "soft ring");
            EXPECT_GE(notch.count, 20);
            EXPECT_NEAR(notch.x, f->car.afScreen[0], 1.5);
            EXPECT_NEAR(notch.y, f->car.afScreen[1] - 26.0, 3.0);
        }
    }
}

}  // namespace
