// Fixture writers for the picture tests, benchmark and fuzz seeds.
#include "tests/graphics/picture/pic_fixtures.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace picfix {
namespace {

// Stores v low byte first over two bytes that must already exist: nothing here grows the buffer,
// so at + 1 has to lie inside it. Bits above 16 are dropped by the casts.
void Put16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
// Unlike Put16, this grows the buffer. The GIF writer builds its file front to back and knows no
// offsets in advance.
void Push16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Returns the whole file at its final size, filled with zeros, with only the header fields set.
// The callers rely on the zero fill: row padding, the fourth byte of each palette entry and the
// header fields not set here stay 0, and the 1 and 4 bit cases of MakeBmp OR their pixels into
// clear bytes.
Bytes BmpHeader(int width, int height, int bpp, uint32_t compression, size_t tableBytes, size_t dataBytes)
{
    // 14 bytes of file header and 40 of info header come first, then the palette or the colour
    // masks. Four palette entries give 54 + 16 = 70.
    const size_t offset = 54 + tableBytes;
    Bytes b(offset + dataBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    // A positive height means that the bottom row is stored first, so both writers must flip the
    // rows to match.
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bpp));
    Put32(b, 30, compression);
    return b;
}

}  // namespace

Bytes MakeBmp(int width, int height, int bpp, const std::vector<uint32_t> &pixels, const std::vector<Rgb> &palette)
{
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits: (72 + 31)
    // / 32 = 3 words, so 12 bytes for 9 bytes of colour.
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // The table takes just the entries passed in, even when the depth could address more. An 8 bit
    // picture with four colours has a 16 byte table, and its pixels may still hold higher indices.
    const size_t table = bpp <= 8 ? 4 * palette.size() : 0;
    Bytes b = BmpHeader(width, height, bpp, 0, table, stride * height);
    for (size_t i = 0; i < palette.size() && bpp <= 8; ++i) {
        // Entries are stored blue, green, red; the fourth byte is left at 0.
        b[54 + 4 * i] = palette[i].b;
        b[54 + 4 * i + 1] = palette[i].g;
        b[54 + 4 * i + 2] = palette[i].r;
    }
    const size_t data = 54 + table;
    for (int y = 0; y < height; ++y) {
        // Input row 0 is the top of the picture and lands in the last stored row.
        uint8_t *row = b.data() + data + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
            switch (bpp) {
            // The leftmost pixel takes the highest bit: x = 9 goes to byte 1, shifted by 6.
            case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
            // Even columns take the high half of the byte, odd ones the low half.
            case 4: row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = static_cast<uint8_t>(v); break;
            case 16: {
                // Keeps the top five bits of each 0xRRGGBB channel and leaves bit 15 clear:
                // 0xFFFFFF becomes 0x7FFF and 0x0000FF becomes 0x001F.
                const uint32_t w = (((v >> 19) & 31) << 10) | (((v >> 11) & 31) << 5) | ((v >> 3) & 31);
                row[2 * x] = static_cast<uint8_t>(w);
                row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
                break;
            }
            default: {
                uint8_t *p = row + (bpp / 8) * x;
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
                if (bpp == 32) {
                    // The fourth byte is a fixed non-zero value that doesn't come from pixels, so
                    // a reader can't count on finding 0 or 255 there.
                    p[3] = 0x5A;
                }
            }
            }
        }
    }
    return b;
}

// Compression 3 announces bit fields: three 32 bit masks sit between the info header and the
// pixels, which therefore start at 54 + 12 = 66. The words are stored as given, without any
// conversion to fit the masks.
Bytes MakeBmp16Fields(int width, int height, uint32_t redMask, const std::vector<uint16_t> &words)
{
    const size_t stride = ((static_cast<size_t>(width) * 16 + 31) / 32) * 4;
    Bytes b = BmpHeader(width, height, 16, 3, 12, stride * height);
    Put32(b, 54, redMask);
    // Green follows from the red mask: six bits for 0xF800, five for any other value. Blue is
    // fixed, so a red mask of 0x001F overlaps it, which the BMP tests use as a layout that must be
    // refused.
    Put32(b, 58, redMask == 0xF800 ? 0x07E0 : 0x03E0);
    Put32(b, 62, 0x001F);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Put16(b, 66 + static_cast<size_t>(height - 1 - y) * stride + 2 * x, words[static_cast<size_t>(y) * width + x]);
        }
    }
    return b;
}

namespace {
// libpng calls this for each piece of output; the io pointer is the vector that MakePng
// registered, so that vector must outlive the write struct.
void PngWrite(png_structp png, png_bytep data, png_size_t len)
{
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
// Nothing is buffered outside the vector, so there is nothing to flush.
void PngFlush(png_structp) {}
}  // namespace

Bytes MakePng(int width, int height, int colourType, int bitDepth, const Bytes &data, const std::vector<Rgb> &palette,
              const Bytes &trns, bool interlace)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The write struct is freed before the
    // exception leaves, because nothing else owns it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (const Rgb &c : palette) {
        pal.push_back({c.r, c.g, c.b});
    }
    // The palette and transparency chunks must be set before png_write_info, which writes them
    // out. Empty vectors leave the chunk out.
    if (!pal.empty()) {
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    }
    if (!trns.empty()) {
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
    png_write_info(png, info);
    // The row length comes from the data itself and not from colour type and depth, so data must
    // hold exactly height equal rows and height can't be 0. 24 bytes over two rows give 12 per
    // row.
    const size_t rowBytes = data.size() / height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(const_cast<png_bytep>(data.data() + y * rowBytes));
    }
    // All rows are handed over at once because Adam7 goes over the picture several times;
    // png_write_image makes those passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Packs codes low bit first and widens them in step with a decoder, so next counts the entries the
// decoder has and not those of the encoder's own dictionary. With m = 2, clear is 4, end is 5, new
// entries start at 6 and codes start 3 bits wide. The single index 1 gives the codes 4, 1, 5,
// packed as 0x4C 0x01. Indices must be below 1 << m, or they would be read as control codes.
Bytes LzwEncode(const Bytes &indices, int m, bool leadingClear, bool compress)
{
    Bytes out;
    uint64_t acc = 0;
    int nacc = 0;
    int width = m + 1;
    const int clear = 1 << m;
    // Fewer than 8 bits stay in acc between calls. The width is read at the time of the call, so
    // changing it affects only later codes.
    auto emit = [&](int code) {
        acc |= static_cast<uint64_t>(code) << nacc;
        nacc += width;
        while (nacc >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            nacc -= 8;
        }
    };
    if (leadingClear) {
        emit(clear);
    }
    int next = clear + 2;
    if (!compress) {
        int sinceClear = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            // The clear goes out at the old width, and only then are width and table count reset,
            // as the decoder does after reading it. Literal codes still fill the decoder's table:
            // with m = 8, 250 codes add 249 entries, reaching 507, so the width stays at 9; with
            // smaller m it grows between clears.
            if (sinceClear == 250) {
                emit(clear);
                width = m + 1;
                next = clear + 2;
                sinceClear = 0;
            }
            emit(indices[i]);
            // The decoder adds an entry after every code but the first.
            if (sinceClear > 0 && next < 4096) {
                ++next;
                if (next == (1 << width) && width < 12) {
                    ++width;
                }
            }
            ++sinceClear;
        }
    } else if (!indices.empty()) {
        std::map<std::pair<int, int>, int> dict;
        int prefix = indices[0];
        bool first = true;
        for (size_t i = 1; i < indices.size(); ++i) {
            // Extends the current match for as long as the dictionary knows it; a code is emitted
            // only when the next index breaks the match. For 1, 1, 1 with m = 2 the codes are 1
            // and 6, where 6 is an entry the decoder has yet to complete when it reads it.
            auto it = dict.find({prefix, indices[i]});
            if (it != dict.end()) {
                prefix = it->second;
                continue;
            }
            emit(prefix);
            // Mirror the decoder: it adds an entry for every code but the first.
            if (!first && next < 4096) {
                ++next;
                if (next == (1 << width) && width < 12) {
                    ++width;
                }
            }
            first = false;
            if (next + static_cast<int>(dict.size()) < 100000) {
                const int code = clear + 2 + static_cast<int>(dict.size());
                // Codes end at 4095. When the table is full no clear is sent: the dictionary stays
                // frozen and the rest goes out in 12 bit codes.
                if (code < 4096) {
                    dict[{prefix, indices[i]}] = code;
                }
            }
            prefix = indices[i];
        }
        // The last match is still pending after the loop. The decoder adds an entry for it too, so
        // the width may grow once more before the end code.
        emit(prefix);
        if (!first && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) {
                ++width;
            }
        }
    }
    emit(clear + 1);
    // Left-over bits go out in a last byte, padded with zeros at the top.
    if (nacc > 0) {
        out.push_back(static_cast<uint8_t>(acc));
    }
    return out;
}

// Writes the blocks in stream order. extraBeforeImage is copied unchanged between the global table
// and the first frame, so it must consist of complete blocks if the file is to stay readable.
Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Rgb> &globalPalette,
              const std::vector<GifFrame> &frames, const Bytes &extraBeforeImage)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Push16(b, static_cast<uint32_t>(screenWidth));
    Push16(b, static_cast<uint32_t>(screenHeight));
    // Gives the size field of a colour table, which stands for 2 << bits entries: 4 colours give
    // 1, 5 give 2, and up to 2 colours give 0.
    auto tableBits = [](size_t n) {
        int bits = 0;
        while ((2u << bits) < n) {
            ++bits;
        }
        return bits;
    };
    // Fills up with black to the size the field announces; 5 colours are written as 8 entries.
    // Without this a reader would take the following blocks for colours.
    auto putTable = [&](const std::vector<Rgb> &t, int bits) {
        for (size_t i = 0; i < (2u << bits); ++i) {
            const Rgb c = i < t.size() ? t[i] : Rgb{0, 0, 0};
            b.push_back(c.r);
            b.push_back(c.g);
            b.push_back(c.b);
        }
    };
    const int gbits = tableBits(globalPalette.size());
    b.push_back(static_cast<uint8_t>(globalPalette.empty() ? 0 : 0x80 | gbits));
    b.push_back(0);
    b.push_back(0);
    if (!globalPalette.empty()) {
        putTable(globalPalette, gbits);
    }
    b.insert(b.end(), extraBeforeImage.begin(), extraBeforeImage.end());
    for (const GifFrame &f : frames) {
        // The control extension must come right before the image it applies to. Without a
        // transparent index its flag bit is clear and the index byte is 0; the delay is 10
        // hundredths of a second.
        if (f.transparentIndex >= 0 || f.disposal != 0) {
            const uint8_t packed = static_cast<uint8_t>((f.disposal << 2) | (f.transparentIndex >= 0 ? 1 : 0));
            const uint8_t ext[] = {0x21, 0xF9, 4, packed, 10, 0,
                                   static_cast<uint8_t>(f.transparentIndex >= 0 ? f.transparentIndex : 0), 0};
            b.insert(b.end(), ext, ext + sizeof(ext));
        }
        b.push_back(0x2C);
        Push16(b, static_cast<uint32_t>(f.left));
        Push16(b, static_cast<uint32_t>(f.top));
        Push16(b, static_cast<uint32_t>(f.width));
        Push16(b, static_cast<uint32_t>(f.height));
        const int lbits = tableBits(f.localPalette.size());
        b.push_back(static_cast<uint8_t>((f.localPalette.empty() ? 0 : 0x80 | lbits) | (f.interlaced ? 0x40 : 0)));
        if (!f.localPalette.empty()) {
            putTable(f.localPalette, lbits);
        }
        // Indices in stream order (interlaced images store rows pass by pass).
        Bytes stream;
        // For a height of 10 the rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        // indices must hold all width x height entries.
        if (f.interlaced) {
            const int starts[4] = {0, 4, 2, 1};
            const int steps[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p) {
                for (int y = starts[p]; y < f.height; y += steps[p]) {
                    stream.insert(stream.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
                }
            }
        } else {
            stream = f.indices;
        }
        const int paletteSize = static_cast<int>(f.localPalette.empty() ? globalPalette.size() : f.localPalette.size());
        // The format allows no code size below 2, so two colours still give 2, while 5 colours
        // give 3 and 256 give 8.
        const int m = std::max(2, tableBits(static_cast<size_t>(std::max(paletteSize, 2))) + 1);
        b.push_back(static_cast<uint8_t>(m));
        const Bytes codes = LzwEncode(stream, m, f.leadingClear, f.compress);
        // Data travels in sub-blocks of at most 255 bytes, each after its length: 600 bytes become
        // 255, 255 and 90. The zero length after the loop ends the image.
        for (size_t i = 0; i < codes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - i);
            b.push_back(static_cast<uint8_t>(n));
            b.insert(b.end(), codes.begin() + i, codes.begin() + i + n);
        }
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

Bytes MakeJpeg(int width, int height, const Bytes &pixels, const JpegOptions &opt)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, so a failure doesn't come back to
    // the caller as an empty result.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. mem and size are
    // final only after jpeg_finish_compress, and destroying the compressor doesn't release the
    // buffer, hence the copy and the free at the end.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = opt.grey ? 1 : 3;
    c.in_color_space = opt.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set beforehand, and resets quality, sampling and restart
    // settings, so all of those must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, opt.quality, TRUE);
    if (!opt.grey) {
        c.comp_info[0].h_samp_factor = opt.hSamp;
        c.comp_info[0].v_samp_factor = opt.vSamp;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    }
    c.restart_in_rows = 0;
    // Counted in MCUs, 0 for no restart markers. restart_in_rows has to stay 0, since a positive
    // value would replace this interval.
    c.restart_interval = static_cast<unsigned>(opt.restartMcus);
    if (opt.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    const int stride = width * c.input_components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(c.next_scanline) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// Gives the pixels to compare a decoder against. width, height and components are outputs, with 1
// component for grey and 3 for colour.
Bytes DecodeJpegReference(const Bytes &jpeg, int &width, int &height, int &components)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // These choices belong between reading the header, which sets the defaults, and starting the
    // decoder. Without fancy upsampling, chroma samples are repeated and not interpolated.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    width = static_cast<int>(d.output_width);
    height = static_cast<int>(d.output_height);
    components = d.output_components;
    Bytes out(static_cast<size_t>(width) * height * components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * width * components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// The same size and seed always give the same bytes, as the noise comes from a small generator and
// not from rand.
Bytes TestImage(int width, int height, int seed)
{
    Bytes out(static_cast<size_t>(width) * height * 3);
    uint32_t state = 12345u + static_cast<uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int noise = static_cast<int>((state >> 16) & 15);
            uint8_t *p = out.data() + (static_cast<size_t>(y) * width + x) * 3;
            // Red rises from left to right with noise of 0 to 15 on top, and wraps past 255: at
            // the right edge 255 + 5 becomes 4, a hard jump. The max keeps a picture one pixel
            // wide from dividing by zero.
            p[0] = static_cast<uint8_t>((x * 255 / std::max(1, width - 1) + noise) & 0xFF);
            // Green rises downwards, with a checkerboard of 8 x 8 blocks that flips two bits.
            p[1] = static_cast<uint8_t>((y * 255 / std::max(1, height - 1)) ^ ((x / 8 + y / 8) % 2 ? 0x30 : 0));
            p[2] = static_cast<uint8_t>(((x + y) * 3 + noise * 2) & 0xFF);
        }
    }
    return out;
}

}  // namespace picfix
