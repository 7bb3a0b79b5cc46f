// Recording stand-ins for the OpenGL ES backend's texture calls that the
// picture code makes (the test links with --wrap for these two names), and
// for the backends' bitmap drawing of the glow.
#include "tests/graphics/picture/pic_fakes.h"

#include <algorithm>

#include "Engine/graphics/ggi_contract.h"

#include "tests/fakes/fake_recorder.h"

namespace {
uint32_t s_nextTexture = 100;
}

namespace pictest {
void ResetTextures() { s_nextTexture = 100; }
}  // namespace pictest

extern "C" int32_t __wrap_GGL_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags)
{
    const int32_t rc = navi::fake::record("GGL_BitmapGenTexture",
                                          {navi::fake::arg(bitmap ? bitmap->nID : 0),
                                           navi::fake::arg(bitmap ? static_cast<int64_t>(bitmap->unTexture) : 0),
                                           navi::fake::arg(flags)});
    if (bitmap != nullptr && bitmap->unTexture == 0) {
        bitmap->unTexture = s_nextTexture++;
    }
    return rc;
}

extern "C" int32_t __wrap_GGL_BitmapDelTexture(tagGBITMAP *bitmap)
{
    navi::fake::record("GGL_BitmapDelTexture", {navi::fake::arg(bitmap ? static_cast<int64_t>(bitmap->unTexture) : 0)});
    if (bitmap != nullptr) {
        bitmap->unTexture = 0;
    }
    return 0;
}

extern "C" int32_t __wrap_GGL_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *,
                                         const tagGRECT *, int32_t count)
{
    return navi::fake::record("GGL_DrawBitmap",
                              {navi::fake::arg(bitmap ? bitmap->nID : 0),
                               navi::fake::arg(attr ? attr->stWords.nTintMode : -1),
                               navi::fake::arg(attr ? attr->stWords.stTintColor.a : -1), navi::fake::arg(count)});
}

extern "C" int32_t __wrap_BITMAP_DrawBitmap(const tagGGIATTR *, const tagGBITMAP *bitmap, const tagGFRECT *,
                                            const tagGRECT *, int32_t count)
{
    // The largest alpha of the drawn picture: what the glow's fading left.
    int32_t maxAlpha = -1;
    if (bitmap != nullptr && bitmap->pAlpha != nullptr) {
        for (int32_t i = 0; i < bitmap->nAlphaBytes; ++i) {
            maxAlpha = std::max<int32_t>(maxAlpha, bitmap->pAlpha[i]);
        }
    }
    return navi::fake::record("BITMAP_DrawBitmap", {navi::fake::arg(bitmap ? bitmap->nID : 0),
                                                    navi::fake::arg(maxAlpha), navi::fake::arg(count)});
}
