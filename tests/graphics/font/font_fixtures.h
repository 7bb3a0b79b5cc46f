// Shared fixtures of the text suites: the recording GL fake, temp files and
// the installed TrueType faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/graphics/font/gfont.h"

namespace fonttest {

// What the GL fake recorded.
struct DrawStringCall {
    std::vector<uint16_t> text;
    std::vector<float> positions;  // 3 per unit
    std::vector<float> boxes;      // 4 per unit
    std::vector<int32_t> angles;
    int32_t style = 0;
    tagGRGBA halo{}, colour{};
};
struct DrawBitmapCall {
    uint32_t texture = 0;
    int32_t width = 0, height = 0;  // of the bitmap handed over
    float fU = 0, fV = 0;
    int32_t count = 0;
    tagGFRECT dst{};                // the first destination
    std::vector<tagGFRECT> dsts;    // all count destinations
    std::vector<tagGRECT> srcs;     // all count sources; empty for none
    tagGRGBA tint{};
    int32_t tintMode = 0;
    int32_t format = 0;
};
struct GlRecord {
    std::vector<DrawStringCall> strings;
    std::vector<DrawBitmapCall> bitmaps;
    std::vector<std::vector<uint8_t>> uploads;  // label pixels of each upload
    std::vector<int32_t> uploadSizes;           // width << 16 | height
    std::vector<uint32_t> deleted;
    uint32_t nextTexture = 1;
    bool failUploads = false;
};
GlRecord &gl();
void resetGl();

// A temp file holding bytes; removed with the object.
struct TempFile {
    explicit TempFile(const std::vector<uint8_t> &bytes, const char *name = "font.stcf");
    ~TempFile();
    std::string path;
    std::vector<uint16_t> path16() const;
};

std::vector<uint16_t> u16(const char16_t *s);

// Text item over a buffer of lines (lengths per line).
tagGGITEXTITEM item(const std::vector<uint16_t> &text, std::initializer_list<int> lines, float x, float y);

extern const char *const kChineseFace;
extern const char *const kLatinFace;
bool facesInstalled();

}  // namespace fonttest
