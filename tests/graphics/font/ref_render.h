// Reference renderings made with a plain FreeType library (its own memory),
// and the RGB565 composition the software text must match.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cstdint>
#include <vector>

namespace fonttest {

struct RefGlyph {
    int32_t left = 0, top = 0, width = 0, rows = 0;
    int32_t advX = 0, advY = 0;  // 26.6
    std::vector<uint8_t> bits;
};

class RefFace {
public:
    explicit RefFace(const char *path);
    ~RefFace();
    // Glyph at font width x height, turned by angle (degrees, engine tables)
    // when turned is set, emboldened by halo pixels when halo > 0.
    RefGlyph glyph(uint16_t code, int32_t fw, int32_t fh, int32_t angle = 0, bool turned = false, int32_t halo = 0);
    int32_t ascender(int32_t fw, int32_t fh);
    int32_t descender(int32_t fw, int32_t fh);
    int32_t heightHalf(int32_t fw, int32_t fh);  // size height >> 7

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

struct Frame {
    int32_t w, h;
    std::vector<uint16_t> px;
    Frame(int32_t w_, int32_t h_, uint16_t bg) : w(w_), h(h_), px(static_cast<size_t>(w_ * h_), bg) {}
    // Blends a coverage bitmap with its top-left corner at (x, y).
    void blit(const RefGlyph &g, int32_t x, int32_t y, uint16_t colour);
    uint16_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b);

}  // namespace fonttest
