/*
 * Helpers shared inside the picture modules: the one-block bitmap layout,
 * size limits, backend test and a bounds-checked little/big-endian reader
 * through which every byte of an outside picture is read.
 */
#ifndef NAVI_ENGINE_GPIC_UTIL_H
#define NAVI_ENGINE_GPIC_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/picture/gpicmem.h"

namespace gpic {

/* Largest picture any decoder or resampler makes: 16 M pixels (4096 x 4096),
 * so that every byte count fits a signed 32-bit member with room to spare. */
inline constexpr int64_t kMaxPixels = int64_t{1} << 24;

/* Bytes of the descriptor at the start of a one-block bitmap. */
inline constexpr size_t kHeaderBytes = (sizeof(tagGBITMAP) + 7) & ~size_t{7};

inline size_t AlignUp4(size_t n) { return (n + 3) & ~size_t{3}; }

inline bool IsGL() { return g_euGGIType != 0; }

/* Width and height both positive and their product within kMaxPixels. */
inline bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

/* 1 when (x, y) lies outside a width x height picture, 0 inside. */
inline int32_t PointOutside(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return (x >= width || x < 0 || y >= height || y < 0) ? 1 : 0;
}

/* One zeroed Gmalloc block holding the descriptor, pixelBytes, alphaBytes and
 * rects sub-rectangles; the descriptor's pointers and byte counts are set.
 * Null on a failed allocation or a negative size. */
tagGBITMAP *AllocBlock(int64_t pixelBytes, int64_t alphaBytes, int64_t rects);

/* Header, pixel and (alphaBytes > 0) alpha memory through GPNG_CreateMemory:
 * one block when mem is null or nMode 0, the caller's buffers for nMode 1.
 * The descriptor comes back zeroed with pPixels/pAlpha/nPixelBytes/nAlphaBytes
 * set; null when any part is missing. */
tagGBITMAP *AllocOutput(tagGBITMAPMEMORY *mem, int64_t pixelBytes, int64_t alphaBytes);

/* Frees a bitmap that AllocOutput made, unless it lives in caller memory. */
void FreeOutput(tagGBITMAPMEMORY *mem, tagGBITMAP *bmp);

/* Bounds-checked reader over a byte buffer. A read past the end yields 0 and
 * clears ok; callers test ok once after a group of reads. */
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    explicit Reader(std::span<const uint8_t> s) : m_data(s.data()), m_size(s.size()) {}

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t left() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    const uint8_t *data() const { return m_data; }
    const uint8_t *here() const { return m_data + m_pos; }
    bool has(size_t n) const { return n <= left(); }
    void seek(size_t p)
    {
        if (p > m_size) {
            m_ok = false;
            m_pos = m_size;
        } else {
            m_pos = p;
        }
    }
    void skip(size_t n) { seek(n <= left() ? m_pos + n : m_size + 1); }
    uint8_t u8()
    {
        if (m_pos >= m_size) {
            m_ok = false;
            return 0;
        }
        return m_data[m_pos++];
    }
    uint32_t u16le()
    {
        uint32_t a = u8();
        return a | (uint32_t{u8()} << 8);
    }
    uint32_t u16be()
    {
        uint32_t a = u8();
        return (a << 8) | u8();
    }
    uint32_t u32le()
    {
        uint32_t a = u16le();
        return a | (u16le() << 16);
    }
    /* Copies n bytes; false (and nothing copied) when fewer remain. */
    bool copy(void *dst, size_t n)
    {
        if (!has(n)) {
            m_ok = false;
            return false;
        }
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

/* Little-endian value at an offset known to lie inside the buffer. */
inline uint32_t Le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
inline uint32_t Le16(const uint8_t *p) { return p[0] | (p[1] << 8); }

/* 8-bit channels to an RGB565 word. */
inline uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
}

/* Case-insensitive test of the last three units of a 16-bit name (each unit
 * compared with bit 0x20 set); the name must be longer than 4 units. */
bool NameEndsWith(const GCHAR *name, const char *ext);

/* Draws count (destination, source) rectangle pairs of an RGB565 picture into
 * the record's frame buffer (RGB565, or bytes blue, green, red when fb888):
 * 1 for missing arguments, a count below 1 or a pair whose destination point
 * or source corner lies outside; rows clipped to the frame buffer, copied, or
 * blended by the alpha plane. 0 after the last pair. */
int32_t DrawPicture(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count, bool fb888);

/* Whole file into a Gmalloc block; false when it cannot be opened or read. */
bool ReadWholeFile(const GCHAR *name, uint8_t **data, int32_t *size);

}  // namespace gpic

#endif
