// Sample pictures of the car on the view: flat and pitched car sets, halo, walking figure.
//
// Every car picture points somewhere a test can read from its pixels: the
// flat cars, the zoom car, the walking arrow and the halo point up (north)
// unturned with a pure red nose; the pitched car's direction picture i
// points i x 11.25 degrees counter-clockwise from east (8: up), nose red.
// The bodies carry the set's colour: grey without a fix, blue with a fix,
// green in a demo; the car icon offset (0-4) shifts the body's red channel
// by 40 per icon, so that the chosen set and icon can be told apart. The
// car models (GL) show their heading the same way: a body in the set's
// colour with a pure red nose, in plain textures, so that the drawn model's
// pixels have exactly those colours.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/gresource/gresourcewriter.h"
#include "tools/models/model_writer.h"

namespace gresource {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    uint8_t r, g, b;
};

// The body colours of the sets: no fix, valid fix, demo.
constexpr Rgb kSetColour[3] = {{96, 96, 96}, {32, 64, 224}, {32, 176, 64}};
constexpr int32_t kIcons = 5;

void put(uint8_t *px, Rgb c, uint8_t a)
{
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = a;
}

// An arrow in a square picture of side s pointing at angle degrees
// (counter-clockwise from east, y up on the screen): the body is a dart of
// the body colour, the front third pure red, a white rim at the back.
Shader arrowShader(int32_t s, double degrees, Rgb body)
{
    return [s, degrees, body](int32_t x, int32_t y, uint8_t *px) {
        const double a = degrees * kPi / 180.0;
        const double c = (s - 1) / 2.0;
        // Into the arrow's frame: u along the nose, v across it.
        const double dx = x - c;
        const double dy = c - y;
        const double u = dx * std::cos(a) + dy * std::sin(a);
        const double v = -dx * std::sin(a) + dy * std::cos(a);
        const double len = s * 0.42;
        // Width shrinks towards the nose.
        const double half = (len - u) * 0.45;
        const bool inside = u >= -len && u <= len && std::abs(v) <= half;
        if (!inside) {
            put(px, {0, 0, 0}, 0);
            return;
        }
        if (u > len / 3.0) {
            put(px, {255, 0, 0}, 255);
        } else if (u < -len + 2.0) {
            put(px, {255, 255, 255}, 255);
        } else {
            put(px, body, 255);
        }
    };
}

// The body colour of car model kind (1 valid fix, 2 demo, 3 no fix): the
// colour of the flat car set of the same state.
Rgb carModelBody(int32_t kind)
{
    switch (kind) {
    case 1: return kSetColour[1];
    case 2: return kSetColour[2];
    case 3: return kSetColour[0];
    default: return {0, 0, 0};
    }
}

Rgb iconColour(Rgb base, int32_t icon)
{
    const int32_t r = base.r + 40 * icon;
    return {static_cast<uint8_t>(r > 255 ? r - 256 + 16 : r), base.g, base.b};
}

// One box of a model between two corners (y up), its six faces wound as the
// backend's sample cube (tools/models), drawn in the material given.
void addBox(navi::tools::models::MqoObject &obj, float x0, float x1, float y0, float y1, float z0, float z1,
            int32_t material)
{
    using namespace navi::tools::models;
    const auto first = static_cast<int32_t>(obj.points.size());
    obj.points.insert(obj.points.end(), {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                         {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});
    const int quads[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto &q : quads) {
        MqoFace f;
        f.corners = {first + q[0], first + q[1], first + q[2], first + q[3]};
        f.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        f.material = material;
        obj.faces.push_back(f);
    }
}

// A texture of one opaque texel (a complete texture at every filter).
navi::tools::models::MqoTexture plainTexture(Rgb c)
{
    navi::tools::models::MqoTexture t;
    t.format = 4;
    t.levels.push_back({1, 1, {c.r, c.g, c.b, 255}});
    return t;
}

// A car model in the backend's model axes (x west, y up, z north): at rest
// it faces east (-x), the heading 0 of the map elements' model angle. A
// body 1 unit high in the body colour and a lower nose in pure red ahead of
// it (the sizes of gresourcewriter.h). Each part has a one-texel texture of
// its colour: the model drawer shows a material only through its texture.
navi::tools::models::MqoModel carModel(Rgb body)
{
    using namespace navi::tools::models;
    MqoModel m;
    m.textures = {plainTexture(body), plainTexture({kCarModelNose[0], kCarModelNose[1], kCarModelNose[2]})};
    for (int32_t i = 0; i < 2; ++i) {
        MqoMaterial mat;
        mat.hasTexture = true;
        mat.textureIndex = i;
        m.materials.push_back(mat);
    }
    MqoObject obj;
    const float back = kCarModelLength / 2.0f;
    const float noseFrom = kCarModelNoseLength - back;
    const float side = kCarModelWidth / 2.0f;
    addBox(obj, noseFrom, back, 0.0f, 1.0f, -side, side, 0);
    addBox(obj, -back, noseFrom, 0.0f, 0.6f, -side, side, 1);
    m.objects.push_back(obj);
    return m;
}

}  // namespace

std::array<uint8_t, 3> CarModelBody(int32_t kind)
{
    const Rgb c = carModelBody(kind);
    return {c.r, c.g, c.b};
}

void AddCarPictures(Package &pkg)
{
    // Flat cars (32 x 32), per set and car icon: 0x01010009 + icon no fix,
    // 0x01020009 + icon valid fix, 0x01030009 + icon demo.
    for (int32_t set = 0; set < 3; ++set) {
        for (int32_t icon = 0; icon < kIcons; ++icon) {
            AddShaded(pkg, 0x01010009 + (set << 16) + icon, 32, 32,
                      arrowShader(32, 90.0, iconColour(kSetColour[set], icon)));
        }
    }
    // The car on the junction zoom (24 x 24): 0x01070001 + icon.
    for (int32_t icon = 0; icon < kIcons; ++icon) {
        AddShaded(pkg, 0x01070001 + icon, 24, 24, arrowShader(24, 90.0, iconColour({200, 120, 0}, icon)));
    }
    // The pitched software car: three sets of 32 direction pictures (40 x 40),
    // 0x01040001 no fix, 0x01050001 valid fix, 0x01060001 demo; picture i
    // (0-based) points at i x 11.25 degrees.
    for (int32_t set = 0; set < 3; ++set) {
        for (int32_t i = 0; i < 32; ++i) {
            AddShaded(pkg, 0x01040001 + (set << 16) + i, 40, 40, arrowShader(40, i * 11.25, kSetColour[set]));
        }
    }
    // Car models (MQO blobs, data blocks): 0x01080001 valid fix, 0x01080002
    // demo, 0x01080003 no fix, bodies in the colours of the flat sets;
    // extension record: the model size first.
    for (int32_t kind = 1; kind <= 3; ++kind) {
        const Rgb body = carModelBody(kind);
        Picture p;
        p.id = 0x01080000 + kind;
        p.width = 1;
        p.height = 1;
        p.format = 11;
        p.payload = navi::tools::models::WriteMqo(carModel(body));
        p.rects.push_back({100, 0, 0, 0});
        pkg.pictures.push_back(std::move(p));
    }
    // Halo (64 x 64): a soft white ring, brighter and thicker at its top (the
    // front before turning).
    AddShaded(pkg, 0x01080004, 64, 64, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = x - 31.5;
        const double dy = 31.5 - y;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double width = dy > 0 ? 6.0 + dy / 6.0 : 6.0;
        const double d = std::abs(r - 24.0);
        const uint8_t a = d < width ? static_cast<uint8_t>(255.0 * (1.0 - d / width)) : 0;
        put(px, {255, 255, 255}, a);
    });
    // Walking figure (24 x 24): 0x10020001 no fix, 0x10020002 valid fix: a
    // head above a body; the figure is drawn unturned.
    for (int32_t k = 0; k < 2; ++k) {
        const Rgb body = k == 0 ? kSetColour[0] : kSetColour[1];
        AddShaded(pkg, 0x10020001 + k, 24, 24, [body](int32_t x, int32_t y, uint8_t *px) {
            const int32_t hx = x - 12;
            const int32_t hy = y - 5;
            const bool head = hx * hx + hy * hy <= 9;
            const bool trunk = y >= 9 && y <= 22 && std::abs(x - 12) <= 3 + (y >= 17 ? (y - 17) / 2 : 0);
            if (head) {
                put(px, {240, 200, 160}, 255);
            } else if (trunk) {
                put(px, body, 255);
            } else {
                put(px, {0, 0, 0}, 0);
            }
        });
    }
    // Walking direction arrow (40 x 40), pointing up, drawn under the figure.
    AddShaded(pkg, 0x10010009, 40, 40, arrowShader(40, 90.0, {255, 160, 0}));
}

}  // namespace gresource
