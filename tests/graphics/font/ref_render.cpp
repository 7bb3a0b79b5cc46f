/*
 * Renders single glyphs and reads size metrics through a FreeType library of its own, then blends
 * the coverage into an RGB565 frame, which gives the tests an expected picture. A RefFace keeps
 * one face whose size and transform persist between calls, so each method sets what its result
 * depends on before reading it. Glyphs are copied out as tightly packed rows, which Frame::blit
 * clips and blends.
 */
#include "tests/graphics/font/ref_render.h"

#include "Engine/frame/base/gnumeric.h"

namespace fonttest {

RefFace::RefFace(const char *path)
{
    FT_Init_FreeType(&lib_);
    FT_New_Face(lib_, path, 0, &face_);
}

RefFace::~RefFace()
{
    if (face_)
        FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
}

RefGlyph RefFace::glyph(uint16_t code, int32_t fw, int32_t fh, int32_t angle, bool turned, int32_t halo)
{
    RefGlyph g;
    FT_Set_Char_Size(face_, fw * 64, fh * 64, 0, 0);
    if (turned) {
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(Gcosx(angle) * 65536);
        m.xy = static_cast<FT_Fixed>(-Gsinx(angle) * 65536);
        m.yx = static_cast<FT_Fixed>(Gsinx(angle) * 65536);
        m.yy = static_cast<FT_Fixed>(Gcosx(angle) * 65536);
        FT_Vector d = {0, 0};
        FT_Set_Transform(face_, &m, &d);
    } else {
        // The transform stays on the face, so without this an earlier turned call would still tilt
        // the glyph.
        FT_Set_Transform(face_, nullptr, nullptr);
    }
    FT_Load_Glyph(face_, FT_Get_Char_Index(face_, code), FT_LOAD_NO_BITMAP);
    FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
    FT_Bitmap *bm = &face_->glyph->bitmap;
    FT_Bitmap copy;
    FT_Bitmap_Init(&copy);
    FT_Bitmap_Copy(lib_, bm, &copy);
    // Strength is in 1/64 pixel: halo 2 gives 256, which widens the bitmap by 4 pixels, 2 for each
    // side. left and top stay those of the plain glyph, so callers shift by halo themselves.
    if (halo > 0)
        FT_Bitmap_Embolden(lib_, &copy, halo * 128, halo * 128);
    g.left = face_->glyph->bitmap_left;
    g.top = face_->glyph->bitmap_top;
    g.advX = static_cast<int32_t>(face_->glyph->advance.x);
    g.advY = static_cast<int32_t>(face_->glyph->advance.y);
    g.width = static_cast<int32_t>(copy.width);
    g.rows = static_cast<int32_t>(copy.rows);
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c < g.width; ++c)
            g.bits.push_back(copy.buffer[r * copy.pitch + c]);
    FT_Bitmap_Done(lib_, &copy);
    return g;
}

int32_t RefFace::ascender(int32_t fw, int32_t fh)
{
    FT_Set_Char_Size(face_, fw * 64, fh * 64, 0, 0);
    return static_cast<int32_t>(face_->size->metrics.ascender >> 6);
}

int32_t RefFace::descender(int32_t fw, int32_t fh)
{
    FT_Set_Char_Size(face_, fw * 64, fh * 64, 0, 0);
    return static_cast<int32_t>(face_->size->metrics.descender >> 6);
}

int32_t RefFace::heightHalf(int32_t fw, int32_t fh)
{
    FT_Set_Char_Size(face_, fw * 64, fh * 64, 0, 0);
    // One shift converts 26.6 to pixels and halves: 1472 (23 pixels) gives 11.
    return static_cast<int32_t>(face_->size->metrics.height >> 7);
}

uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void Frame::blit(const RefGlyph &g, int32_t x, int32_t y, uint16_t colour)
{
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c < g.width; ++c) {
            const int32_t cov = g.bits[static_cast<size_t>(r * g.width + c)];
            const int32_t px_ = x + c, py = y + r;
            if (cov == 0 || px_ < 0 || py < 0 || px_ >= w || py >= h)
                continue;
            uint16_t &d16 = px[static_cast<size_t>(py * w + px_)];
            // The blend below weighs by at most 31 of 32, so full coverage is written directly to
            // reach the exact colour.
            if (cov == 255) {
                d16 = colour;
                continue;
            }
            // 5-6-5 blend with 5-bit coverage, both colours widened into two lanes.
            uint32_t d = d16, s = colour;
            // Green moves to bits 21-26, which leaves gaps between the channels for the products,
            // so one multiplication blends all three.
            d = (d | (d << 16)) & 0x07E0F81Fu;
            s = (s | (s << 16)) & 0x07E0F81Fu;
            d = (d + (((s - d) * (static_cast<uint32_t>(cov) >> 3)) >> 5)) & 0x07E0F81Fu;
            d16 = static_cast<uint16_t>(d | (d >> 16));
        }
}

}  // namespace fonttest
