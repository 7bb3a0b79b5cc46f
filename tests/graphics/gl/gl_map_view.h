// A flat map camera for drawing tests: map units are viewport pixels (x to
// the right, map y downwards), so that a primitive drawn on the map plane
// lands on known pixels of the 800 x 480 pass-0 viewport.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/graphics/ggi_contract.h"

namespace navi::test {

// Top of the pass-0 viewport on the test surface (GL's viewport starts at
// the surface's bottom-left corner).
constexpr int kViewTop = 600 - 480;

// Map-object attributes of the flat camera: equator (latitude ratio 8),
// length factors 1, the given scale level; tile mode when tiled.
tagGMAPOBJATTR FlatMapAttr(int32_t scaleLevel = 5, bool tiled = false);

// The pixel at viewport pixel (x, y), 0xAABBGGRR.
uint32_t ViewPixel(int x, int y);

// Width and height of the pass-0 viewport the flat camera draws into.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 480;

// The whole pass-0 viewport, kViewWidth x kViewHeight pixels of 0xAABBGGRR,
// top row first.
std::vector<uint32_t> ViewFrame();

// True when the two colours differ by at most tolerance in every channel.
bool NearColour(uint32_t a, uint32_t b, int tolerance);

// An RGBA texture of w x h over *pixels (w x h x 4 bytes, which the caller
// keeps alive) uploaded through the backend with the given flags.
tagGBITMAP UploadRgbaTexture(std::vector<uint8_t> *pixels, int w, int h, uint32_t flags = 0);

// A solid white, opaque RGBA texture of size x size uploaded through the
// backend (the bitmap keeps its pixels alive in *pixels).
tagGBITMAP WhiteTexture(std::vector<uint8_t> *pixels, int size);

// A tile key of the line / building caches: first 8-bit field, 16-bit
// field, mesh word and the word after it.
void SetTileKey(tagGGIATTR *attr, uint8_t field8, uint16_t field16, uint32_t mesh, uint32_t word);

}  // namespace navi::test
