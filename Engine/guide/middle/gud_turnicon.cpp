// The turn icon of a maneuver: the picture package's picture for the turn
// kind, side and variant (kinds 7 and 9 have their own pictures in English
// and traditional Chinese), converted to RGB565 with an alpha plane when the
// map is drawn through OpenGL. One icon is kept, keyed by the request and
// the language.
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/map/map_services.h"

namespace {

constexpr uint32_t kKindOwnPictureA = 7;
constexpr uint32_t kKindOwnPictureB = 9;

bool openGL() { return g_pstPub != nullptr && g_pstPub->stState.bOpenGL != 0; }

// The computed side is 0 or 1, so the -1 stored there is enough to make the next lookup miss,
// whatever variant or language is asked for.
void resetKeys()
{
    g_stguidance.lIconVariant = -1;
    g_stguidance.lIconSide = -1;
    g_stguidance.lIconLanguage = -1;
    g_stguidance.lTurnCode = -1;
}

tagGBITMAP *load(uint32_t id)
{
    tagGPICKEY key;
    key.nID = static_cast<int32_t>(id);
    key.unTexFlags = 0;
    return GGI_GetBitmap(&key);
}

// Null stands for an empty source as well as for a failed allocation, so the caller has to look at
// the source again to tell the two apart.
uint8_t *copyBytes(const uint8_t *from, int32_t bytes)
{
    if (from == nullptr || bytes <= 0) return nullptr;
    auto *to = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(bytes)));
    if (to != nullptr) std::memcpy(to, from, static_cast<size_t>(bytes));
    return to;
}

// RGBA bytes to RGB565 words and an alpha plane. GUD_OK, GUD_ERR_DATA for a
// picture whose buffer does not hold its rows, GUD_ERR_MEMORY.
int32_t convert(const tagGBITMAP &src, tagGBITMAP &out)
{
    const int32_t w = src.nWidth;
    const int32_t h = src.nHeight;
    // A pitch of zero or less is taken as tightly packed rows of four bytes per pixel.
    const int32_t pitch = src.nPitch > 0 ? src.nPitch : w * 4;
    // The last row needs only its pixels, not the full pitch: with w 2, h 3 and pitch 12 the
    // buffer must hold 12 * 2 + 8 = 32 bytes, not 36. The sum is made in 64 bits so that a large
    // pitch times height cannot wrap and pass the test.
    if (w <= 0 || h <= 0 || src.pPixels == nullptr || pitch < w * 4 ||
        static_cast<int64_t>(pitch) * (h - 1) + static_cast<int64_t>(w) * 4 > src.nPixelBytes)
        return GUD_ERR_DATA;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto *pixels = static_cast<uint8_t *>(Gmalloc(count * 2));
    auto *alpha = static_cast<uint8_t *>(Gmalloc(count));
    if (pixels == nullptr || alpha == nullptr) {
        Gfree(pixels);
        Gfree(alpha);
        return GUD_ERR_MEMORY;
    }
    auto *words = reinterpret_cast<uint16_t *>(pixels);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = src.pPixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t *p = row + static_cast<size_t>(x) * 4;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            // Keeps the top 5, 6 and 5 bits: bytes 255, 128, 64 give 31, 32 and 8, packed as
            // 0xFC08.
            words[at] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            alpha[at] = p[3];
        }
    }
    out.nWidth = w;
    out.nHeight = h;
    out.nBytesPerPixel = 2;
    out.nPitch = w * 2;
    out.nBitsPerPixel = 16;
    out.ePixelFormat = GPF_RGB565A;
    out.stTexCoord = src.stTexCoord;
    out.pPixels = pixels;
    out.nPixelBytes = static_cast<int32_t>(count * 2);
    out.pAlpha = alpha;
    out.nAlphaBytes = static_cast<int32_t>(count);
    return GUD_OK;
}

}  // namespace

// Callers of GUD_GetTurnIcon hold a pointer to this same icon, so its pixels are gone for them too
// after this call.
void GUD_FreeTurnIconMem(void)
{
    tagGBITMAP &icon = g_stguidance.stIcon;
    Gfree(icon.pPixels);
    Gfree(icon.pAlpha);
    // Clearing the pointers keeps a second call from freeing the same buffers again.
    std::memset(&icon, 0, sizeof icon);
    icon.nID = -1;
    resetKeys();
}

// The icon handed out belongs to the module: it stays valid only until a request with another key
// or GUD_FreeTurnIconMem replaces it.
int32_t GUD_GetTurnIcon(const tagGIMAGEREQUEST *request, tagGBITMAP **icon)
{
    if (request == nullptr || icon == nullptr) return GUD_ERR_ARGUMENT;
    const auto turn = static_cast<uint32_t>(request->alParam[0]);
    const int32_t variant = request->alParam[1];
    const int32_t side = (turn & GUD_TURN_SIDE_BIT) != 0 ? 1 : 0;
    const uint32_t kind = turn & ~GUD_TURN_SIDE_BIT;
    const int32_t language = gud_Language();
    if (g_stguidance.lIconVariant == variant && g_stguidance.lIconSide == side &&
        g_stguidance.lTurnCode == static_cast<int32_t>(kind) && g_stguidance.lIconLanguage == language) {
        *icon = &g_stguidance.stIcon;
        return GUD_OK;
    }
    // The old icon and its keys go before the load, so a request that fails leaves nothing cached
    // and the next one tries again.
    GUD_FreeTurnIconMem();
    tagGBITMAP *picture = nullptr;
    uint32_t id = 0;
    // These pictures ignore the side and have no fallback; language 0 takes the general branch
    // even for kinds 7 and 9.
    if (language != 0 && (kind == kKindOwnPictureA || kind == kKindOwnPictureB)) {
        const bool en = language == 1;
        const uint32_t base = variant != 0 ? (en ? GUD_ICON_LANG_VARIANT_EN : GUD_ICON_LANG_VARIANT)
                                           : (en ? GUD_ICON_LANG_EN : GUD_ICON_LANG);
        id = base + (kind == kKindOwnPictureA ? 1u : 2u);
        picture = load(id);
    } else {
        const uint32_t plain = variant != 0 ? GUD_ICON_BASE_VARIANT : GUD_ICON_BASE;
        if (side != 0) {
            id = kind + (variant != 0 ? GUD_ICON_BASE_SIDE_VARIANT : GUD_ICON_BASE_SIDE);
            picture = load(id);
        }
        // Reached without a side, or when the side picture did not load. The id is overwritten, so
        // nID names the picture really used.
        if (picture == nullptr) {
            id = kind + plain;
            picture = load(id);
        }
    }
    if (picture == nullptr) {
        *icon = nullptr;
        return GUD_ERR_DATA;
    }
    tagGBITMAP &out = g_stguidance.stIcon;
    if (openGL()) {
        if (picture->ePixelFormat == GPF_RGBA8888) {
            const int32_t result = convert(*picture, out);
            if (result != GUD_OK) {
                GUD_FreeTurnIconMem();
                *icon = nullptr;
                return result;
            }
            out.nID = static_cast<int32_t>(id);
        } else {
            // Any other pixel format still returns GUD_OK and is cached, but as an icon without
            // pixels, marked by nID -1.
            out.nID = -1;
        }
    } else {
        // The struct copy brings in the package picture's own buffer pointers. Both must be
        // replaced by copies before GUD_FreeTurnIconMem can run, or it would free memory the icon
        // does not own.
        out = *picture;
        out.unTexture = 0;
        out.pstRect = nullptr;
        out.nRectCount = 0;
        out.pPixels = copyBytes(picture->pPixels, picture->nPixelBytes);
        out.pAlpha = copyBytes(picture->pAlpha, picture->nAlphaBytes);
        // A null copy is a failure only where the source had bytes; a picture without an alpha
        // plane passes.
        if ((picture->pPixels != nullptr && picture->nPixelBytes > 0 && out.pPixels == nullptr) ||
            (picture->pAlpha != nullptr && picture->nAlphaBytes > 0 && out.pAlpha == nullptr)) {
            GUD_FreeTurnIconMem();
            *icon = nullptr;
            return GUD_ERR_MEMORY;
        }
        if (out.pPixels == nullptr) out.nPixelBytes = 0;
        if (out.pAlpha == nullptr) out.nAlphaBytes = 0;
        out.nID = static_cast<int32_t>(id);
    }
    // The keys are set last, so they only ever describe a finished icon.
    g_stguidance.lIconVariant = variant;
    g_stguidance.lIconSide = side;
    g_stguidance.lTurnCode = static_cast<int32_t>(kind);
    g_stguidance.lIconLanguage = language;
    *icon = &out;
    return GUD_OK;
}
