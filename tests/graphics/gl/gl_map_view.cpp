// The flat map camera of the drawing tests.
#include "tests/graphics/gl/gl_map_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {

// Gives drawing tests a camera under which map units are viewport pixels, plus the textures, tile
// keys and pixel reads they need. FlatMapAttr combines identity model-view matrices with a scaling
// projection that maps the 800 x 480 area onto clip space. What is drawn through it is read back
// by ViewPixel for one pixel or by ViewFrame for all of them, both counting rows from the top.
tagGMAPOBJATTR FlatMapAttr(int32_t scaleLevel, bool tiled) {
    tagGMAPOBJATTR attr = {};
    attr.nMode = tiled ? 1 : 0;
    attr.bTile = tiled ? 1 : 0;
    attr.fScaleX = 1.0f;
    attr.fScaleZ = 1.0f;
    attr.fScaleValue = 15.0f;
    attr.fLevelLengthFactor = 1.0f;
    attr.fViewLengthFactor = 1.0f;
    attr.fModelScale = 1.0f;
    attr.nScaleLevel = scaleLevel;
    for (int i = 0; i < 4; ++i) {
        // Steps of 5 hit entries 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix.
        attr.afModelView[5 * i] = 1.0f;
        attr.afTileModelView[5 * i] = 1.0f;
    }
    // clip x = 2 x / 800 - 1, clip y = 1 - 2 z / 480: map (x, y) is pixel (x, y).
    attr.afProjection[0] = 2.0f / 800.0f;
    // Entry 9 feeds z into clip y, as the map plane is x/z: z = 240 gives -1 + 1 = 0, the middle
    // row.
    attr.afProjection[9] = -2.0f / 480.0f;
    attr.afProjection[12] = -1.0f;
    attr.afProjection[13] = 1.0f;
    // Keeps w at 1, so the divide by w changes nothing.
    attr.afProjection[15] = 1.0f;
    return attr;
}

uint32_t ViewPixel(int x, int y) {
    // The viewport's row 0 is surface row 120, which SurfacePixel turns into GL row 479.
    return SurfacePixel(x, kViewTop + y);
}

std::vector<uint32_t> ViewFrame() {
    // The viewport starts at the surface's bottom-left corner; GL rows run
    // upwards.
    std::vector<uint32_t> bottomUp(static_cast<size_t>(kViewWidth) * kViewHeight);
    __glFinish();
    __glPixelStorei(GL_PACK_ALIGNMENT, 4);
    __glReadPixels(0, 0, kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint32_t> frame(bottomUp.size());
    for (int y = 0; y < kViewHeight; ++y) {
        // Flips the rows: frame row 0 comes from GL row 479, and row 479 from GL row 0.
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(kViewHeight - 1 - y) * kViewWidth, kViewWidth,
                    frame.begin() + static_cast<ptrdiff_t>(y) * kViewWidth);
    }
    return frame;
}

bool NearColour(uint32_t a, uint32_t b, int tolerance) {
    // Compares all four bytes, alpha included, as signed ints so that a negative difference does
    // not wrap.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFFu);
        const int cb = static_cast<int>((b >> shift) & 0xFFu);
        if (std::abs(ca - cb) > tolerance) {
            return false;
        }
    }
    return true;
}

tagGBITMAP UploadRgbaTexture(std::vector<uint8_t> *pixels, int w, int h, uint32_t flags) {
    tagGBITMAP bitmap = {};
    bitmap.nWidth = w;
    bitmap.nHeight = h;
    bitmap.nBytesPerPixel = 4;
    bitmap.nPitch = w * 4;
    bitmap.ePixelFormat = GPF_RGBA8888;
    // The bitmap borrows the vector's storage, so resizing the vector while the bitmap is in use
    // can leave this pointer dangling.
    bitmap.pPixels = pixels->data();
    bitmap.nPixelBytes = static_cast<int32_t>(pixels->size());
    GGL_BitmapGenTexture(&bitmap, flags);
    return bitmap;
}

tagGBITMAP WhiteTexture(std::vector<uint8_t> *pixels, int size) {
    pixels->assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u, 0xFF);
    return UploadRgbaTexture(pixels, size, size);
}

void SetTileKey(tagGGIATTR *attr, uint8_t field8, uint16_t field16, uint32_t mesh, uint32_t word) {
    // Clears the whole key first, so bytes past the fields set here hold nothing from an earlier
    // key.
    std::memset(attr->aucTileKey, 0, sizeof(attr->aucTileKey));
    attr->aucTileKey[0] = field8;
    attr->aucTileKey[1] = field8;
    std::memcpy(attr->aucTileKey + 2, &field16, sizeof(field16));
    std::memcpy(attr->aucTileKey + 4, &mesh, sizeof(mesh));
    std::memcpy(attr->aucTileKey + 8, &word, sizeof(word));
}

}  // namespace navi::test
