// Small helpers shared by the picture suites.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/picture/gpicmem.h"

namespace pictest {

// 16-bit engine string of an ASCII text.
inline std::vector<GCHAR> G(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

inline uint16_t Px(const tagGBITMAP *b, int x, int y)
{
    const uint8_t *p = b->pPixels + static_cast<size_t>(y) * b->nPitch + 2 * x;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint8_t Alpha(const tagGBITMAP *b, int x, int y) { return b->pAlpha[static_cast<size_t>(y) * b->nWidth + x]; }

// A file in the test's temporary folder holding data; removed on destruction.
class TempFile {
public:
    TempFile(const std::string &name, const std::vector<uint8_t> &data)
        // ctest runs tests as parallel processes: the name carries the process id.
        : m_path(std::string(testing::TempDir()) + std::to_string(::getpid()) + "_" + name)
    {
        FILE *f = std::fopen(m_path.c_str(), "wb");
        if (!data.empty()) {
            std::fwrite(data.data(), 1, data.size(), f);
        }
        std::fclose(f);
        m_g = G(m_path);
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const GCHAR *name() const { return m_g.data(); }

private:
    std::string m_path;
    std::vector<GCHAR> m_g;
};

// Caller memory of the given capacities (mode 1).
struct CallerMemory {
    tagGBITMAP header{};
    std::vector<uint8_t> pixels, alpha;
    tagGBITMAPMEMORY mem{};
    CallerMemory(size_t pixelBytes, size_t alphaBytes) : pixels(pixelBytes), alpha(alphaBytes)
    {
        mem.nMode = 1;
        mem.pstBitmap = &header;
        mem.pPixelBuf = pixels.empty() ? nullptr : pixels.data();
        mem.nPixelBufSize = static_cast<int32_t>(pixels.size());
        mem.pAlphaBuf = alpha.empty() ? nullptr : alpha.data();
        mem.nAlphaBufSize = static_cast<int32_t>(alpha.size());
    }
};

// Sets the backend type for one test and restores software afterwards.
struct Backend {
    explicit Backend(int32_t type) { g_euGGIType = type; }
    ~Backend() { g_euGGIType = 0; }
};

}  // namespace pictest
