// Small frame buffers for the software rasteriser's pixel tests, and the
// 5-6-5 values the tests expect, computed channel by channel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/graphics/ggi_contract.h"

namespace navi::test {

// A zeroed 5-6-5 frame buffer (black) of w x h pixels.
struct Frame565 {
    int32_t size[2];
    int32_t pitch;
    std::vector<uint16_t> px;
    tagGBITMAP bitmap{};

    Frame565(int32_t w, int32_t h) : size{w, h}, pitch(w * 2), px(static_cast<size_t>(w) * h, 0)
    {
        GGI_DescribeRGB565(&bitmap, px.data(), w, h);
    }
    uint8_t *bytes() { return reinterpret_cast<uint8_t *>(px.data()); }
    uint16_t at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * size[0] + x]; }
    void set(int32_t x, int32_t y, uint16_t v) { px[static_cast<size_t>(y) * size[0] + x] = v; }
    int count() const
    {
        int n = 0;
        for (uint16_t p : px) n += p != 0;
        return n;
    }
    // Rows as text, '#' for the given value, '.' for 0, '+' otherwise.
    std::string rows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t full) const
    {
        std::string s;
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                const uint16_t p = at(x, y);
                s += p == 0 ? '.' : (p == full ? '#' : '+');
            }
            s += '\n';
        }
        return s;
    }
};

// White blended onto black with a weight out of 32: each channel c x w >> 5.
inline uint16_t WhiteAt(uint32_t w)
{
    return static_cast<uint16_t>(((31 * w >> 5) << 11) | ((63 * w >> 5) << 5) | (31 * w >> 5));
}

}  // namespace navi::test
