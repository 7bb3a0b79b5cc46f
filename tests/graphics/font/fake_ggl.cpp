// Recording fake of the GL backend calls the text code makes. The suite links
// with --wrap for these four, so the text code reaches the fake even when the
// real backend is linked too.
#include <cstring>

#include "tests/graphics/font/font_fixtures.h"

using fonttest::gl;

// Each of the nCount units takes one code, three position floats, four box floats and one angle,
// so all lengths follow from nCount. The copies let a test read the record after the caller's
// arrays are gone; nStyle is taken as it stands during the call, which tells a halo pass from a
// text pass.
extern "C" void *__wrap_GGL_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *s)
{
    fonttest::DrawStringCall call;
    call.text.assign(s->pusText, s->pusText + s->nCount);
    call.positions.assign(s->pfPositions, s->pfPositions + 3 * s->nCount);
    call.boxes.assign(s->pfBoxes, s->pfBoxes + 4 * s->nCount);
    call.angles.assign(s->pnAngles, s->pnAngles + s->nCount);
    call.style = attr->stText.nStyle;
    call.halo = attr->stText.stHaloColour;
    call.colour = attr->stText.stTextColour;
    gl().strings.push_back(call);
    return nullptr;
}

// Both exits return 0: with failUploads set, the only sign is that unTexture keeps its old value
// and nothing is recorded.
extern "C" int32_t __wrap_GGL_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t)
{
    if (gl().failUploads)
        return 0;
    bitmap->unTexture = gl().nextTexture++;
    gl().uploads.emplace_back(bitmap->pPixels, bitmap->pPixels + bitmap->nPitch * bitmap->nHeight);
    // Width sits in the high half: 64 x 64 is stored as (64 << 16) | 64 = 4194368.
    gl().uploadSizes.push_back((bitmap->nWidth << 16) | bitmap->nHeight);
    return 0;
}

extern "C" int32_t __wrap_GGL_BitmapDelTexture(tagGBITMAP *bitmap)
{
    gl().deleted.push_back(bitmap->unTexture);
    return 0;
}

extern "C" int32_t __wrap_GGL_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count)
{
    fonttest::DrawBitmapCall call;
    call.texture = bitmap->unTexture;
    call.width = bitmap->nWidth;
    call.height = bitmap->nHeight;
    call.fU = bitmap->stTexCoord.fU;
    call.fV = bitmap->stTexCoord.fV;
    call.count = count;
    // With count 0 or less, dst is not read and the record keeps its zero rectangle.
    if (count > 0) {
        call.dst = *dst;
        call.dsts.assign(dst, dst + count);
        if (src != nullptr)
            call.srcs.assign(src, src + count);
    }
    call.tint = attr->stWords.stTintColor;
    call.tintMode = attr->stWords.nTintMode;
    call.format = bitmap->ePixelFormat;
    gl().bitmaps.push_back(call);
    return 0;
}
