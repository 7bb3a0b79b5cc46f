// Picture decoding: our JPEG decoder against libjpeg-turbo and our GIF decoder
// against giflib, on the same files, each producing an RGB565 picture.
//   BM_jpeg/ours, BM_jpeg/libjpeg-turbo: 1024 x 768, 4:2:0, quality 85, with
//     restart markers every 64 MCUs (libjpeg's integer transform, no fancy
//     upsampling, no dithering: the output our decoder gives).
//   BM_gif/ours, BM_gif/giflib: 800 x 480, 64 colours.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

#include "Engine/graphics/picture/ggif.h"
#include "Engine/graphics/picture/gjpg.h"
#include "tests/graphics/picture/pic_fixtures.h"

namespace {

// The file is encoded on the first call and kept in a static. Both JPEG benchmarks fetch it before
// their loops, so they decode the same bytes and encoding is never timed.
const picfix::Bytes &JpegFile()
{
    static const picfix::Bytes jpg = [] {
        picfix::JpegOptions o;
        o.quality = 85;
        // A 4:2:0 MCU covers 16 x 16 pixels, so a row of 1024 pixels holds 1024 / 16 = 64 MCUs and
        // each restart interval is one MCU row.
        o.restartMcus = 64;
        return picfix::MakeJpeg(1024, 768, picfix::TestImage(1024, 768, 1), o);
    }();
    return jpg;
}

const picfix::Bytes &GifFile()
{
    static const picfix::Bytes gif = [] {
        const int w = 800, h = 480;
        std::vector<picfix::Rgb> pal;
        for (int i = 0; i < 64; ++i) {
            // Red climbs to 252 while green falls to 3. Blue wraps in its byte: entry 37 gives
            // 259, stored as 3.
            pal.push_back({static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 4), static_cast<uint8_t>(i * 7)});
        }
        picfix::GifFrame f;
        f.width = w;
        f.height = h;
        f.indices.resize(static_cast<size_t>(w) * h);
        // Blocks of 24 x 16 pixels share an index, and pixels where x * y is a multiple of 97 are
        // one higher. Pixel (30, 20) gives 7 + 3 + 0 = 10; pixel (97, 1) gives 28 + 0 + 1 = 29.
        // The modulo keeps the index inside the 64-entry palette.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Map-like areas: runs of colour with some edges.
                f.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(((x / 24) * 7 + (y / 16) * 3 + ((x * y) % 97 == 0)) % 64);
            }
        }
        return picfix::MakeGif(w, h, pal, {f});
    }();
    return gif;
}

void BM_jpeg_ours(benchmark::State &state)
{
    const picfix::Bytes &jpg = JpegFile();
    for (auto _ : state) {
        tagGBITMAP *b = GJPG_LoadBuffer(jpg.data(), static_cast<int32_t>(jpg.size()));
        if (b == nullptr) {
            state.SkipWithError("decode failed");
            break;
        }
        // Marking a pixel as used keeps the compiler from treating the decoded picture as
        // unneeded.
        benchmark::DoNotOptimize(b->pPixels[0]);
        GJPG_UnLoad(b);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_jpeg_turbo(benchmark::State &state)
{
    const picfix::Bytes &jpg = JpegFile();
    // Two bytes per RGB565 pixel. The size is fixed to match the picture from JpegFile, so the two
    // must change together.
    std::vector<uint8_t> out(1024 * 768 * 2);
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        // The error manager has to be in place before the decompressor is created, since creation
        // can already report errors. The standard one exits the process on a fatal error, hence no
        // failure branch here.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, jpg.data(), jpg.size());
        jpeg_read_header(&d, TRUE);
        // jpeg_read_header fills in default output settings and jpeg_start_decompress fixes them,
        // so these overrides must stand between the two.
        d.out_color_space = JCS_RGB565;
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = FALSE;
        d.dither_mode = JDITHER_NONE;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            // Each read advances output_scanline, which moves the row and ends the loop. Scanline
            // 2 starts at byte 2 * 1024 * 2 = 4096.
            JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * d.output_width * 2;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_gif_ours(benchmark::State &state)
{
    const picfix::Bytes &gif = GifFile();
    for (auto _ : state) {
        tagGBITMAP *b = GGIF_LoadBuffer(gif.data(), static_cast<int32_t>(gif.size()));
        if (b == nullptr) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(b->pPixels[0]);
        GGIF_UnLoad(b);
    }
    state.SetItemsProcessed(state.iterations());
}

// A cursor over bytes it does not own; p and left must move together.
struct MemReader {
    const uint8_t *p;
    size_t left;
};

// giflib calls this for input and finds the cursor in UserData, as passed to DGifOpen. Near the
// end it returns a short count: asked for 8 bytes with 5 left, it copies 5, then returns 0 on
// later calls.
int ReadGif(GifFileType *g, GifByteType *dst, int n)
{
    auto *r = static_cast<MemReader *>(g->UserData);
    const size_t take = std::min(static_cast<size_t>(n), r->left);
    std::memcpy(dst, r->p, take);
    r->p += take;
    r->left -= take;
    return static_cast<int>(take);
}

void BM_gif_giflib(benchmark::State &state)
{
    const picfix::Bytes &gif = GifFile();
    for (auto _ : state) {
        MemReader r{gif.data(), gif.size()};
        int err = 0;
        GifFileType *g = DGifOpen(&r, ReadGif, &err);
        if (g == nullptr || DGifSlurp(g) != GIF_OK) {
            state.SkipWithError("giflib failed");
            break;
        }
        const SavedImage &img = g->SavedImages[0];
        // A frame's own colour map takes precedence over the file's global one.
        const ColorMapObject *cm = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : g->SColorMap;
        uint16_t lut[256] = {};
        for (int i = 0; i < cm->ColorCount; ++i) {
            const GifColorType c = cm->Colors[i];
            // Keeps the top 5, 6 and 5 bits. Palette entry 8, (32, 223, 56), becomes 0x2000 |
            // 0x06E0 | 0x0007 = 0x26E7.
            lut[i] = static_cast<uint16_t>(((c.Red << 8) & 0xF800) | ((c.Green << 3) & 0x07E0) | (c.Blue >> 3));
        }
        std::vector<uint16_t> out(static_cast<size_t>(g->SWidth) * g->SHeight);
        // The frame from GifFile fills the whole screen, so pixels can be copied straight through
        // without frame offsets or row strides.
        const size_t n = static_cast<size_t>(img.ImageDesc.Width) * img.ImageDesc.Height;
        for (size_t i = 0; i < n; ++i) {
            out[i] = lut[img.RasterBits[i]];
        }
        benchmark::DoNotOptimize(out[0]);
        // Closing also frees SavedImages and the colour maps, so img and cm must not be used after
        // this.
        DGifCloseFile(g, &err);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_jpeg_ours)->Name("BM_jpeg/ours");
BENCHMARK(BM_jpeg_turbo)->Name("BM_jpeg/libjpeg-turbo");
BENCHMARK(BM_gif_ours)->Name("BM_gif/ours");
BENCHMARK(BM_gif_giflib)->Name("BM_gif/giflib");
BENCHMARK_MAIN();
