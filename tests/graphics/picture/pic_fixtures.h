// Test pictures made by the project's own means: a BMP writer, PNGs through
// libpng, GIFs through a small LZW encoder, JPEGs through libjpeg.
#pragma once

#include <cstdint>
#include <vector>

namespace picfix {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

// BMP of the given depth (1, 4, 8 with a palette; 16 as 5-5-5; 24; 32),
// bottom row first. pixels: row-major top row first, palette indices for
// depths up to 8, else colours.
Bytes MakeBmp(int width, int height, int bpp, const std::vector<uint32_t> &pixels,
              const std::vector<Rgb> &palette = {});
// 16-bit bit-field BMP with the given red mask and raw words (top row first).
Bytes MakeBmp16Fields(int width, int height, uint32_t redMask, const std::vector<uint16_t> &words);

// PNG through libpng: colour type and bit depth as in the PNG header; data
// holds each row's bytes packed as the format needs (rows top first).
Bytes MakePng(int width, int height, int colourType, int bitDepth, const Bytes &data,
              const std::vector<Rgb> &palette = {}, const Bytes &trns = {}, bool interlace = false);

// GIF image options.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Rgb> localPalette;   // empty: global table
    Bytes indices;                   // width x height, rows in image order
    int transparentIndex = -1;       // graphic-control extension when >= 0 or disposal set
    int disposal = 0;
    bool leadingClear = true;
    bool compress = true;            // full LZW; false: roots with a clear every 250 codes
};
Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Rgb> &globalPalette,
              const std::vector<GifFrame> &frames, const Bytes &extraBeforeImage = {});
// The LZW code stream of indices (minimum code size m), without sub-blocks.
Bytes LzwEncode(const Bytes &indices, int m, bool leadingClear, bool compress);

// JPEG through libjpeg. rgb: width x height x 3 (or x 1 when grey).
struct JpegOptions {
    int quality = 85;
    int hSamp = 2, vSamp = 2;   // luma sampling factors (chroma 1 x 1)
    int restartMcus = 0;
    bool grey = false;
    bool progressive = false;
};
Bytes MakeJpeg(int width, int height, const Bytes &pixels, const JpegOptions &opt);
// libjpeg's decode (integer transform, no fancy upsampling) as RGB (or grey).
Bytes DecodeJpegReference(const Bytes &jpeg, int &width, int &height, int &components);

// A smooth test picture of width x height RGB bytes with some detail.
Bytes TestImage(int width, int height, int seed = 0);

}  // namespace picfix
