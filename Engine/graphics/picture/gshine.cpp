/*
 * Glow of flashing bitmaps. The expensive steps (border analysis, softening,
 * halo painting, texture upload) run once per arrow and destination size;
 * each frame only steps the level and draws the two cached pictures, the glow
 * with the level's opacity (a tint under OpenGL ES, a table of alphas in
 * software).
 */
#include "Engine/graphics/picture/gshine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "Engine/graphics/soft/pub_soft.h"

// Draws an arrow picture with a pulsing glow around it. SHINE_FlashingBitmap drives the work: it
// fetches or builds a softened arrow and a glow picture, steps the level and draws both.
// SHINE_ResetBitmap must size the work buffers before SHINE_AnalyzeBitmap records border points
// and their box in the globals, which the softening and halo steps then read. Pixels pass through
// 8-bit colour words whatever the stored format. The state is global, so one arrow is animated at
// a time and calls must not overlap.
int32_t g_nCurArrowId = 0;
int32_t g_nCurArrowWidth = 0;
int32_t g_nCurArrowHeight = 0;
// Either 0 or 5; added to the picture ids so that a changed destination size gets cached pictures
// of its own.
int32_t g_nVerticalID = 0;
// Glow level from 0 to 9, also the column used in g_nArrayDecValue.
int32_t g_nIndex = 0;
// Direction of the pulse: 0 while the level rises, 1 while it falls.
int32_t g_bChange = 0;
// Time of the last level step; 0 means the pulse has not started.
uint32_t g_unTickTime = 0;
// Works the other way round from its name: 0 asks for a new border analysis, 1 means the recorded
// border is current.
int32_t g_bIsDataInvalid = 0;
// Holds one entry per pixel, which suffices because SHINE_AnalyzeBitmap records at most one point
// for a visible pixel.
tagGSHINEPOINT *g_pPointBorder = nullptr;
int32_t g_nBorderIndex = 0;
int32_t g_nProcessStart = 0;
// Inclusive box around the border points in use, widened by the halo radius where there is room.
int32_t g_nProcessMinX = 0, g_nProcessMaxX = 0, g_nProcessMinY = 0, g_nProcessMaxY = 0;
float *g_pdImagePercentage = nullptr;
// Keeps the glow's alpha plane while the software path draws with a faded one.
uint8_t *g_pnImageAlpha = nullptr;
uint8_t g_nArrayDecValue[32][10];

namespace {

constexpr int32_t kStepMs = 100;     /* one glow level per 100 ms */
constexpr int32_t kTopLevel = 9;
constexpr int32_t kHaloRadius = 8;
constexpr int32_t kSoftSlot = 3;
constexpr int32_t kGlowSlot = 4;

/* Glow share by Manhattan distance 0-16 from a border point: ((16 - d) / 16)^2. */
constexpr float dReturn[17] = {1.0f,   0.8789f, 0.7656f, 0.6601f, 0.5625f, 0.4726f, 0.3906f, 0.3164f, 0.25f,
                               0.1914f, 0.1406f, 0.0976f, 0.0625f, 0.03515f, 0.0156f, 0.0039f, 0.0f};
constexpr int32_t g_nArrayWeighting[3][3] = {{1, 1, 1}, {1, 3, 1}, {1, 1, 1}};

struct DecTable {
    DecTable()
    {
        for (int32_t r = 0; r < 32; ++r) {
            for (int32_t k = 0; k < 10; ++k) {
                // Row is alpha / 8, column the level. Full alpha (row 31) gives 8 x 3 = 24 at
                // level 0 and 248 at level 9, where a row gets its own multiple of 8 back.
                g_nArrayDecValue[r][k] = static_cast<uint8_t>(8 * ((r * (k + 1)) / 10));
            }
        }
        // The formula gives 56 here (13 x 6 / 10 = 7); this entry holds one step more.
        g_nArrayDecValue[13][5] = 64;
    }
};
const DecTable s_decTable;

int32_t s_nBufferPixels = 0;  /* pixels the work buffers were made for */

// A result of 0 marks an unknown format, which Addressable refuses and the pixel accessors treat
// as a special case.
int32_t BytesPerPixel(int32_t format)
{
    switch (format) {
    case 0: case 1: case 2: case 3: case 6: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 0;
    }
}

/* Pixels and alpha plane can be addressed for every (x, y) of the picture. */
bool Addressable(const tagGBITMAP *b)
{
    if (b == nullptr || b->pPixels == nullptr || !gpic::SizeOk(b->nWidth, b->nHeight)) {
        return false;
    }
    const int32_t bpp = BytesPerPixel(b->ePixelFormat);
    return bpp > 0 && b->nPitch >= bpp * b->nWidth && int64_t{b->nPixelBytes} >= int64_t{b->nPitch} * b->nHeight &&
           (b->pAlpha == nullptr || b->nAlphaBytes >= b->nWidth * b->nHeight);
}

// Red sits in the lowest byte and alpha in the highest. The masks keep a channel from spilling
// into its neighbour.
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}
inline uint32_t R(uint32_t c) { return c & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t A(uint32_t c) { return c >> 24; }

// The index counts pixels without row padding; the accessor turns it back into row and column and
// applies the pitch. Coordinates are not checked, so callers test Addressable and the bounds
// first.
uint32_t Get(const tagGBITMAP *b, int32_t x, int32_t y) { return SHINE_DATATORGB888(b, y * b->nWidth + x); }
void Set(tagGBITMAP *b, int32_t x, int32_t y, uint32_t c) { SHINE_RGB888TODATA(b, y * b->nWidth + x, c); }

/* Copies the picture's content and descriptor into a slot block, keeping the
 * block's own pointers. */
void CopyInto(tagGBITMAP *dst, const tagGBITMAP *src, int32_t id)
{
    uint8_t *pixels = dst->pPixels;
    uint8_t *alpha = dst->pAlpha;
    tagGRECT *rects = dst->pstRect;
    const int32_t rectCount = dst->nRectCount;
    *dst = *src;
    dst->pPixels = pixels;
    // Without a source alpha plane the block's plane is dropped too, so the copy reads as opaque
    // instead of using stale alpha.
    dst->pAlpha = src->pAlpha != nullptr ? alpha : nullptr;
    dst->pstRect = rects;
    dst->nRectCount = rectCount;
    dst->nID = id;
    dst->unTexture = 0;
    if (pixels != nullptr && src->pPixels != nullptr) {
        // Copies the source's byte count, so the block must have been requested with the source's
        // sizes, as both callers do.
        std::memcpy(pixels, src->pPixels, static_cast<size_t>(src->nPixelBytes));
    }
    if (alpha != nullptr && src->pAlpha != nullptr) {
        std::memcpy(alpha, src->pAlpha, static_cast<size_t>(src->nAlphaBytes));
    }
}

// Has to come after the last pixel change, since the texture is made from the finished picture. A
// name already held for the slot is put in first, and the resulting one is recorded.
void MakeTexture(tagGBITMAP *b, const tagGPICATTR *req)
{
    if (!gpic::IsGL()) {
        return;
    }
    uint32_t tex = 0;
    if (IMGM_InquiryTexture(b, req, &tex) == 0) {
        b->unTexture = tex;
    }
    GPICI_GenTexture(b, req->unTexFlags);
    IMGM_BitmapMemoryGenTexture(req, b->unTexture);
}

void Draw(const tagGGIATTR *attr, const tagGBITMAP *b, const tagGFRECT *dst, const tagGRECT *src)
{
    if (gpic::IsGL()) {
        GGL_DrawBitmap(attr, b, dst, src, 1);
    } else {
        BITMAP_DrawBitmap(attr, b, dst, src, 1);
    }
}

}  // namespace

// Yields 8-bit channels with the low bits left at zero. The index must lie inside the picture; an
// unknown format gives opaque white.
uint32_t SHINE_DATATORGB888(const tagGBITMAP *b, int32_t i)
{
    const int32_t bpp = BytesPerPixel(b->ePixelFormat);
    if (bpp == 0) {
        return 0xFFFFFFFFu;
    }
    const int32_t x = i % b->nWidth;
    const int32_t y = i / b->nWidth;
    const uint8_t *p = b->pPixels + static_cast<size_t>(y) * b->nPitch + static_cast<size_t>(x) * bpp;
    const uint32_t alpha = b->pAlpha != nullptr ? b->pAlpha[i] : 255;
    switch (b->ePixelFormat) {
    case 0:
    case 1: {
        const uint32_t w = p[0] | (p[1] << 8);
        // 5 and 6-bit channels are not stretched to 255: the word 0xFFFF reads as red 248, green
        // 252, blue 248.
        return Pack((w >> 8) & 0xF8, (w >> 3) & 0xFC, (w << 3) & 0xFF, alpha);
    }
    case 2:
    case 3: {
        const uint32_t w = p[0] | (p[1] << 8);
        return Pack((w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xFF, alpha);
    }
    case 4:
        return Pack(p[2], p[1], p[0], alpha);
    case 5:
        // The 32-bit format carries its own alpha, so a separate plane is ignored here and on
        // writing.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    default: {
        const uint32_t w = p[0] | (p[1] << 8);
        // Alpha comes from the low four bits, not from the plane, and a full 15 reads as 240.
        return Pack((w >> 8) & 0xF0, (w >> 4) & 0xF0, w & 0xF0, (w << 4) & 0xF0);
    }
    }
}

// Counterpart of SHINE_DATATORGB888: low channel bits that the format cannot hold are cut off, and
// an unknown format is left untouched.
void SHINE_RGB888TODATA(tagGBITMAP *b, int32_t i, uint32_t c)
{
    const int32_t bpp = BytesPerPixel(b->ePixelFormat);
    if (bpp == 0) {
        return;
    }
    const int32_t x = i % b->nWidth;
    const int32_t y = i / b->nWidth;
    uint8_t *p = b->pPixels + static_cast<size_t>(y) * b->nPitch + static_cast<size_t>(x) * bpp;
    uint32_t w = 0;
    switch (b->ePixelFormat) {
    case 0:
    case 1:
        w = ((R(c) & 0xF8) << 8) | ((G(c) & 0xFC) << 3) | (B(c) >> 3);
        break;
    case 2:
    case 3:
        w = ((R(c) & 0xF8) << 7) | ((G(c) & 0xF8) << 2) | (B(c) >> 3);
        break;
    case 4:
        p[0] = static_cast<uint8_t>(B(c));
        p[1] = static_cast<uint8_t>(G(c));
        p[2] = static_cast<uint8_t>(R(c));
        break;
    case 5:
        p[0] = static_cast<uint8_t>(R(c));
        p[1] = static_cast<uint8_t>(G(c));
        p[2] = static_cast<uint8_t>(B(c));
        p[3] = static_cast<uint8_t>(A(c));
        return;
    default:
        w = ((R(c) & 0xF0) << 8) | ((G(c) & 0xF0) << 4) | (B(c) & 0xF0) | (A(c) >> 4);
        break;
    }
    // The 24-bit case has stored its bytes already, so w is written for the two-byte formats
    // alone.
    if (bpp == 2) {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
    }
    if (b->pAlpha != nullptr) {
        b->pAlpha[i] = static_cast<uint8_t>(A(c));
    }
}

// Uses the Manhattan distance: (3, -4) is 7 steps away and gives 0.3164; beyond 16 the share is 0.
float SHINE_GetPercentage(int32_t dx, int32_t dy)
{
    const int32_t d = std::abs(dx) + std::abs(dy);
    return d <= 16 ? dReturn[d] : 0.0f;
}

// Quantised to multiples of 8, at most 248: a share of 0.5625 gives 17 x 8 = 136.
uint8_t SHINE_GetAlpha(float share) { return static_cast<uint8_t>(static_cast<int32_t>(share * 31) * 8); }

// Blends from one colour to the other and returns alpha 0, so callers can OR in their own. The
// shortcuts at both ends return the colour exactly.
uint32_t SHINE_CalcColor(float share, uint32_t from, uint32_t to)
{
    if (share < 0.001f) {
        return from & 0x00FFFFFF;
    }
    if (share > 0.999f) {
        return to & 0x00FFFFFF;
    }
    auto mix = [share](int32_t f, int32_t t) {
        // Signed arithmetic lets a channel fall as well as rise: 200 towards 100 at 0.25 gives
        // 175.
        const int32_t v = f + static_cast<int32_t>(share * static_cast<float>(t - f));
        return static_cast<uint32_t>(std::min(v, 255));
    };
    return Pack(mix(R(from), R(to)), mix(G(from), G(to)), mix(B(from), B(to)), 0);
}

// Clearing the pixel count along with the pointers makes the later size checks refuse the buffers
// until SHINE_ResetBitmap has run again.
void SHINE_Release(void)
{
    Gfree(g_pPointBorder);
    Gfree(g_pdImagePercentage);
    Gfree(g_pnImageAlpha);
    g_pPointBorder = nullptr;
    g_pdImagePercentage = nullptr;
    g_pnImageAlpha = nullptr;
    g_nBorderIndex = 0;
    g_nProcessStart = 0;
    s_nBufferPixels = 0;
}

// Replaces the work buffers with zeroed ones for this picture's size. They exist together or not
// at all: if one allocation fails, the others are released and 2 is returned.
int32_t SHINE_ResetBitmap(const tagGBITMAP *b)
{
    SHINE_Release();
    if (b == nullptr || !gpic::SizeOk(b->nWidth, b->nHeight)) {
        return 2;
    }
    const size_t n = static_cast<size_t>(b->nWidth) * static_cast<size_t>(b->nHeight);
    g_pPointBorder = static_cast<tagGSHINEPOINT *>(Gmalloc(n * sizeof(tagGSHINEPOINT)));
    g_pdImagePercentage = static_cast<float *>(Gmalloc(n * sizeof(float)));
    g_pnImageAlpha = static_cast<uint8_t *>(Gmalloc(n));
    if (g_pPointBorder == nullptr || g_pdImagePercentage == nullptr || g_pnImageAlpha == nullptr) {
        SHINE_Release();
        return 2;
    }
    std::memset(g_pPointBorder, 0, n * sizeof(tagGSHINEPOINT));
    std::memset(g_pdImagePercentage, 0, n * sizeof(float));
    std::memset(g_pnImageAlpha, 0, n);
    s_nBufferPixels = static_cast<int32_t>(n);
    return 0;
}

// Records, in scan order, pixels with alpha at or below the threshold that touch a visible pixel;
// these points lie just outside the shape. Needs buffers from SHINE_ResetBitmap for at least this
// many pixels, otherwise no points are recorded.
void SHINE_AnalyzeBitmap(const tagGBITMAP *b, int32_t threshold)
{
    g_nBorderIndex = 0;
    g_nProcessStart = 0;
    if (!Addressable(b)) {
        return;
    }
    const int32_t w = b->nWidth;
    const int32_t h = b->nHeight;
    // The box starts inverted so that the first point examined sets its limits.
    g_nProcessMinX = w;
    g_nProcessMaxX = 0;
    g_nProcessMinY = h;
    g_nProcessMaxY = 0;
    if (g_pPointBorder == nullptr || s_nBufferPixels < w * h) {
        return;
    }
    auto alpha = [&](int32_t x, int32_t y) { return static_cast<int32_t>(A(Get(b, x, y))); };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (alpha(x, y) == 0) {
                continue;
            }
            const int32_t nx[4] = {x - 1, x + 1, x, x};
            const int32_t ny[4] = {y, y, y - 1, y + 1};
            // Left, right, up and down are tried in turn and the first hit ends the search. This
            // bounds the list by the pixel count, though one outside pixel can be listed several
            // times from different neighbours.
            for (int32_t k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) {
                    continue;
                }
                if (alpha(nx[k], ny[k]) <= threshold) {
                    g_pPointBorder[g_nBorderIndex++] = {static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
                    break;
                }
            }
        }
    }
    /* The last run of points without a gap of 3 rows or more gives the box. */
    const tagGSHINEPOINT *p = g_pPointBorder;
    // Walks back from the last point, so of groups separated vertically the lowest is kept: points
    // ending at row 10 and resuming at row 40 start the run at row 40. Without a gap the start
    // stays 0.
    for (int32_t i = g_nBorderIndex - 1; i >= 2; --i) {
        g_nProcessMinX = std::min<int32_t>(g_nProcessMinX, p[i].x);
        g_nProcessMaxX = std::max<int32_t>(g_nProcessMaxX, p[i].x);
        g_nProcessMinY = std::min<int32_t>(g_nProcessMinY, p[i].y);
        g_nProcessMaxY = std::max<int32_t>(g_nProcessMaxY, p[i].y);
        if (p[i].y - p[i - 1].y >= 3) {
            g_nProcessStart = i;
            break;
        }
    }
    // Makes room for the halo where more than its radius is free: in a width of 100, limits 20 and
    // 60 become 12 and 68. The tests keep the box inside the picture.
    if (g_nProcessMinX > kHaloRadius) {
        g_nProcessMinX -= kHaloRadius;
    }
    if (g_nProcessMaxX < w - kHaloRadius) {
        g_nProcessMaxX += kHaloRadius;
    }
    if (g_nProcessMinY > kHaloRadius) {
        g_nProcessMinY -= kHaloRadius;
    }
    if (g_nProcessMaxY < h - kHaloRadius) {
        g_nProcessMaxY += kHaloRadius;
    }
}

// Smooths the 3 x 3 area around the recorded border points, so SHINE_AnalyzeBitmap must have run
// on this arrow. The background has to be at least as large as the arrow, because it is read at
// the same coordinates.
void SHINE_ProcessBorder(const tagGBITMAP *background, tagGBITMAP *arrow)
{
    if (!Addressable(arrow) || !Addressable(background)) {
        return;
    }
    const int32_t w = arrow->nWidth;
    const int32_t h = arrow->nHeight;
    // Averages read from this snapshot; reading the arrow itself would mix in pixels already
    // smoothed and make the result depend on point order.
    std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = Get(arrow, x, y);
            if (A(c) == 0) {
                c = Get(background, x, y) & 0x00FFFFFF;  /* transparent: the picture beneath */
            }
            copy[static_cast<size_t>(y) * w + x] = c;
        }
    }
    for (int32_t i = g_nProcessStart; i < g_nBorderIndex; ++i) {
        for (int32_t oy = -1; oy <= 1; ++oy) {
            for (int32_t ox = -1; ox <= 1; ++ox) {
                const int32_t px = g_pPointBorder[i].x + ox;
                const int32_t py = g_pPointBorder[i].y + oy;
                if (px < 0 || px >= w || py < 0 || py >= h) {
                    continue;
                }
                uint32_t sum[4] = {0, 0, 0, 0};
                uint32_t weight = 0;
                for (int32_t ky = -1; ky <= 1; ++ky) {
                    for (int32_t kx = -1; kx <= 1; ++kx) {
                        const int32_t sx = px + kx;
                        const int32_t sy = py + ky;
                        if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
                            continue;
                        }
                        const uint32_t c = copy[static_cast<size_t>(sy) * w + sx];
                        const uint32_t k = static_cast<uint32_t>(g_nArrayWeighting[ky + 1][kx + 1]);
                        sum[0] += R(c) * k;
                        sum[1] += G(c) * k;
                        sum[2] += B(c) * k;
                        sum[3] += A(c) * k;
                        weight += k;
                    }
                }
                // Dividing by the weight actually collected handles the picture's edges: 11
                // inside, 6 in a corner. The centre is in bounds, so the weight is at least 3. A
                // transparent pixel with three opaque neighbours inside gets alpha 765 / 11 = 69.
                Set(arrow, px, py, Pack(sum[0] / weight, sum[1] / weight, sum[2] / weight, sum[3] / weight));
            }
        }
    }
}

// Softens the box with the centre pixel and its four diagonal neighbours, reading from a snapshot.
// An inverted box means there is nothing to soften.
void SHINE_ProcessAllBitmap(tagGBITMAP *glow)
{
    if (!Addressable(glow) || g_nProcessMinX > g_nProcessMaxX || g_nProcessMinY > g_nProcessMaxY) {
        return;
    }
    const int32_t w = glow->nWidth;
    const int32_t h = glow->nHeight;
    std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            copy[static_cast<size_t>(y) * w + x] = Get(glow, x, y);
        }
    }
    const int32_t x1 = std::min(g_nProcessMaxX, w - 1);
    const int32_t y1 = std::min(g_nProcessMaxY, h - 1);
    for (int32_t y = std::max(0, g_nProcessMinY); y <= y1; ++y) {
        for (int32_t x = std::max(0, g_nProcessMinX); x <= x1; ++x) {
            const int32_t ox[5] = {0, -1, 1, -1, 1};
            const int32_t oy[5] = {0, -1, -1, 1, 1};
            uint32_t sum[3] = {0, 0, 0};
            uint32_t alpha = 0;
            uint32_t weight = 0;
            for (int32_t k = 0; k < 5; ++k) {
                const int32_t sx = x + ox[k];
                const int32_t sy = y + oy[k];
                if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
                    continue;
                }
                const uint32_t c = copy[static_cast<size_t>(sy) * w + sx];
                const uint32_t kw = k == 0 ? 3 : 1;
                sum[0] += R(c) * kw;
                sum[1] += G(c) * kw;
                sum[2] += B(c) * kw;
                // Alpha counts once per pixel while the divisor includes the centre's triple
                // weight, so a uniform 255 inside the picture comes out as 1275 / 7 = 182.
                alpha += A(c);
                weight += kw;
            }
            Set(glow, x, y, Pack(sum[0] / weight, sum[1] / weight, sum[2] / weight, alpha / weight));
        }
    }
}

// Paints in two layers: first the arrow's shape, tinted towards the glow colour by its alpha, then
// the halo around the border points. Both blend with the background, which must cover the arrow's
// size.
void SHINE_FillBorder(const tagGBITMAP *background, const tagGBITMAP *arrow, tagGBITMAP *glow, uint32_t colour)
{
    if (!Addressable(background) || !Addressable(arrow) || !Addressable(glow) || glow->nWidth != arrow->nWidth ||
        glow->nHeight != arrow->nHeight) {
        return;
    }
    const int32_t w = arrow->nWidth;
    const int32_t h = arrow->nHeight;
    const int32_t x1 = std::min(g_nProcessMaxX, w - 1);
    const int32_t y1 = std::min(g_nProcessMaxY, h - 1);
    for (int32_t y = std::max(0, g_nProcessMinY); y <= y1; ++y) {
        for (int32_t x = std::max(0, g_nProcessMinX); x <= x1; ++x) {
            const uint32_t a = A(Get(arrow, x, y));
            const uint32_t c = SHINE_CalcColor(static_cast<float>(a) / 255.0f, Get(background, x, y), colour);
            Set(glow, x, y, c | (a << 24));
        }
    }
    if (g_pdImagePercentage == nullptr || s_nBufferPixels < w * h) {
        return;
    }
    // Shares left from an earlier glow would suppress weaker halo pixels of this one.
    std::fill(g_pdImagePercentage, g_pdImagePercentage + static_cast<size_t>(w) * h, 0.0f);
    for (int32_t i = g_nProcessStart; i < g_nBorderIndex; ++i) {
        for (int32_t dy = -kHaloRadius; dy <= kHaloRadius; ++dy) {
            for (int32_t dx = -kHaloRadius; dx <= kHaloRadius; ++dx) {
                const int32_t tx = g_pPointBorder[i].x + dx;
                const int32_t ty = g_pPointBorder[i].y + dy;
                if (dx * dx + dy * dy > kHaloRadius * kHaloRadius || tx < 0 || tx >= w || ty < 0 || ty >= h) {
                    continue;
                }
                // Inside the circle the two distances add up to at most 11, for example 5 + 6, so
                // the index stays within the table.
                const float share = dReturn[std::abs(dx) + std::abs(dy)];
                float &stored = g_pdImagePercentage[static_cast<size_t>(ty) * w + tx];
                // The strongest share wins, so overlapping points do not add up and their order
                // does not change the result.
                if (share > stored) {
                    stored = share;
                    const uint32_t v = SHINE_GetAlpha(share);
                    // Halo alpha stays high: even at distance 11 the share 0.0976 gives 24, hence
                    // 240, and nearer points reach 255. The visible fading comes from the colour
                    // blend.
                    const uint32_t a = std::min<uint32_t>(10 * v, 255);
                    Set(glow, tx, ty, SHINE_CalcColor(share, Get(background, tx, ty), colour) | (a << 24));
                }
            }
        }
    }
    // Must come last, so that the softening also covers the halo.
    SHINE_ProcessAllBitmap(glow);
}

// Merges further pictures into the target pixel by pixel, keeping the higher alpha; ties leave the
// target as it is. Entry 0 is skipped because the caller has already copied it there.
void SHINE_CombineBitmap(tagGBITMAP *const *bitmaps, int32_t count, tagGBITMAP *target)
{
    if (bitmaps == nullptr || !Addressable(target)) {
        return;
    }
    for (int32_t k = 1; k < count; ++k) {
        const tagGBITMAP *b = bitmaps[k];
        if (!Addressable(b) || b->nWidth != target->nWidth || b->nHeight != target->nHeight) {
            continue;
        }
        for (int32_t y = 0; y < b->nHeight; ++y) {
            for (int32_t x = 0; x < b->nWidth; ++x) {
                const uint32_t c = Get(b, x, y);
                if (A(c) > A(Get(target, x, y))) {
                    Set(target, x, y, c);
                }
            }
        }
    }
}

void SHINE_CalcBPP(uint32_t now)
{
    if (g_unTickTime == 0) {
        g_unTickTime = now;
        g_nIndex = 0;
        return;
    }
    // The unsigned difference stays right when the tick counter wraps. The cap of 10 limits a long
    // pause to one full ramp.
    int32_t n = static_cast<int32_t>((now - g_unTickTime) / kStepMs);
    n = std::min(n, 10);
    // Returning without updating the time lets short frames add up: at 60 ms per frame the level
    // moves on every second one.
    if (n <= 0) {
        return;
    }
    if (g_bChange == 0) {
        g_nIndex += n;
        // Clamping at the ends and turning round makes the level run 0 to 9 and back to 0.
        if (g_nIndex > kTopLevel - 1) {
            g_nIndex = kTopLevel;
            g_bChange = 1;
        }
    } else {
        g_nIndex -= n;
        if (g_nIndex <= 0) {
            g_nIndex = 0;
            g_bChange = 0;
        }
    }
    // The remainder is dropped: 250 ms counts as two steps, and the next one is measured from now.
    g_unTickTime = now;
}

// Runs the whole effect for one frame and returns 0 in any case. list[0] is the arrow and further
// entries are merged into it; the right and bottom of dst serve as the size that selects the
// cached pictures.
int32_t SHINE_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId, tagGBITMAP **list, int32_t count,
                             tagGBITMAP *background, const tagGGIATTR *attr, const tagGFRECT *dst,
                             const tagGRECT *src, const tagGPICATTR *request)
{
    if (list == nullptr || arrowId == 0 || background == nullptr || count < 1 || list[0] == nullptr) {
        return 0;
    }
    tagGBITMAP *arrow = list[0];
    const int32_t dw = dst != nullptr ? static_cast<int32_t>(dst->right) : 0;
    const int32_t dh = dst != nullptr ? static_cast<int32_t>(dst->bottom) : 0;
    if (!Addressable(arrow) || !Addressable(background) || background->nWidth < arrow->nWidth ||
        background->nHeight < arrow->nHeight) {
        /* Nothing to build a glow from: the arrow alone. */
        Draw(attr, arrow, dst, src);
        return 0;
    }
    /* 1. Size variant: flips when the destination size changes. */
    if (g_nCurArrowWidth == 0 && g_nCurArrowHeight == 0) {
        g_nVerticalID = 0;
    } else if (dw != g_nCurArrowWidth || dh != g_nCurArrowHeight) {
        // Step 3 stores the new size, since the flipped variant changes the key compared there.
        g_nVerticalID = g_nVerticalID == 0 ? 5 : 0;
    }
    const int32_t variant = g_nVerticalID;
    // Arrow 2 gives 131070, or 131075 for the other variant. The glow's id lies one above the
    // softened arrow's, so the four ids stay apart.
    const int32_t base = variant + (arrowId & 0xFFFF) * 65535;
    tagGPICATTR req = {};
    if (request != nullptr) {
        req = *request;
    }
    req.unFlags = 0x40;
    req.pnAngle = nullptr;
    req.nAngleCount = 0;

    /* 2. The softened arrow (slot 3). */
    req.nSlot = kSoftSlot;
    const int32_t softId = base + 0x00FFFFFF;
    tagGBITMAP *soft = nullptr;
    if (IMGM_Inquiry(softId, &req, &soft) != 0) {
        tagGBITMAPMEMORY mem = {};
        IMGM_GetBitmapMemory(softId, &req, arrow->nPixelBytes, arrow->nAlphaBytes, 0, &mem);
        if (mem.nMode == 1 && mem.pstBitmap != nullptr) {
            soft = mem.pstBitmap;
            CopyInto(soft, arrow, softId);
            IMGM_CopyBitmapAttr(&mem, &req);
            // Merging comes before the analysis so that the border follows the combined shape.
            if (count > 1) {
                SHINE_CombineBitmap(list, count, soft);
            }
            SHINE_ResetBitmap(soft);
            SHINE_AnalyzeBitmap(soft, 1);
            SHINE_ProcessBorder(background, soft);
            MakeTexture(soft, &req);
        } else {
            // Without slot memory the unsoftened arrow stands in, so the frame is still drawn.
            soft = arrow;
        }
    }
    /* 3. A new arrow or size: the pulse starts again. */
    if (arrowId + variant != g_nCurArrowId) {
        g_nIndex = 0;
        g_bChange = 0;
        g_unTickTime = 0;
        g_bIsDataInvalid = 0;
        g_nCurArrowId = arrowId + variant;
        g_nCurArrowWidth = dw;
        g_nCurArrowHeight = dh;
    }
    /* 4. Level step. */
    SHINE_CalcBPP(now);
    /* 5. Border analysis of the current arrow. */
    if (g_bIsDataInvalid == 0) {
        // Needed even when step 2 found a cached picture, because the border globals may belong to
        // another arrow. It also runs right after a build, as softening has moved the edge of the
        // visible area.
        SHINE_ResetBitmap(soft);
        SHINE_AnalyzeBitmap(soft, 1);
        g_bIsDataInvalid = 1;
    }
    /* 6. The glow picture (slot 4). */
    req.nSlot = kGlowSlot;
    const int32_t glowId = base + 0x01000000;
    tagGBITMAP *glow = nullptr;
    // The colour and background are put into neither the id nor the request here, so a glow that
    // is found keeps those it was built with.
    if (IMGM_Inquiry(glowId, &req, &glow) != 0) {
        tagGBITMAPMEMORY mem = {};
        IMGM_GetBitmapMemory(glowId, &req, soft->nPixelBytes, soft->nAlphaBytes, 0, &mem);
        if (mem.nMode == 1 && mem.pstBitmap != nullptr) {
            glow = mem.pstBitmap;
            CopyInto(glow, soft, glowId);
            IMGM_CopyBitmapAttr(&mem, &req);
            SHINE_FillBorder(background, soft, glow, colour);
            MakeTexture(glow, &req);
        } else {
            glow = arrow;
        }
    }
    /* 7. Draw the glow with the level's opacity, then the arrow. */
    if (gpic::IsGL()) {
        tagGGIATTR tinted = {};
        if (attr != nullptr) {
            tinted = *attr;
        }
        tinted.stWords.nTintMode = 1;
        // Level 9 gives opacity 229 and level 0 hides the glow. The tint is set in a copy, which
        // leaves the caller's attributes unchanged.
        tinted.stWords.stTintColor = {255, 255, 255, static_cast<uint8_t>(g_nIndex * 255 / 10)};
        GGL_DrawBitmap(&tinted, glow, dst, src, 1);
        // The arrow itself is drawn untinted, at constant strength.
        tinted.stWords.nTintMode = 0;
        GGL_DrawBitmap(&tinted, soft, dst, src, 1);
        return 0;
    }
    // Fading needs a backup buffer large enough for the glow's alpha plane; otherwise the glow is
    // drawn at full strength.
    const bool fade = glow->pAlpha != nullptr && g_pnImageAlpha != nullptr && glow->nAlphaBytes <= s_nBufferPixels;
    if (fade) {
        std::memcpy(g_pnImageAlpha, glow->pAlpha, static_cast<size_t>(glow->nAlphaBytes));
        for (int32_t i = 0; i < glow->nAlphaBytes; ++i) {
            // Fades the cached plane in place: alpha 255 at level 4 becomes 8 x (31 x 5 / 10) =
            // 120.
            glow->pAlpha[i] = g_nArrayDecValue[glow->pAlpha[i] / 8][g_nIndex];
        }
    }
    BITMAP_DrawBitmap(attr, glow, dst, src, 1);
    BITMAP_DrawBitmap(attr, soft, dst, src, 1);
    if (fade) {
        // The cached glow is used again in the next frame, so without this restore the fading
        // would accumulate.
        std::memcpy(glow->pAlpha, g_pnImageAlpha, static_cast<size_t>(glow->nAlphaBytes));
    }
    return 0;
}
