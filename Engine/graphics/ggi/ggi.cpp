/*
 * Graphics interface (see ggi.h): the backend choice and the dispatch of
 * every call. Every operation whose backends differ tests g_euGGIType on each
 * call; the attribute setters, picture, text and real-city operations do not.
 */
#include "Engine/graphics/ggi/ggi.h"

#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/soft/pub_soft.h"

// Calls are routed to the software renderer or the OpenGL ES backend according to one global,
// which GGI_Initialize sets from its parameters and which starts out as software. Picture handling
// is started before either backend and is shared by both. On the GL path a text buffer is also
// allocated here, for composing label textures, and is freed in GGI_DeInitialize. Operations a
// backend lacks return a fixed value instead of reaching the other one, so callers need not know
// which is active.
int32_t g_euGGIType = GGI_TYPE_SOFTWARE;
tagGGIPARAM g_stParam;
// Allocated only on the GL path and owned here. Label drawing must accept null, which it is before
// start and after stop.
uint8_t *g_pTextTexture = nullptr;

namespace {

// Any value other than GGI_TYPE_SOFTWARE selects the GL backend.
bool Software() { return g_euGGIType == GGI_TYPE_SOFTWARE; }

// Environment codes that drop label textures and glyphs: 0, 1, 4 and 6.
constexpr uint32_t kTextDropMask = 0x53;
// Not in the mask above, so this code drops just the labels picked by its arguments and keeps the
// glyphs.
constexpr int32_t kEnvMeshUpdated = 5;

}  // namespace

// ---- Start, stop, passes ----------------------------------------------------------------

int32_t GGI_Initialize(const tagGGIPARAM *param)
{
    // Refused before any global is touched, so an earlier set-up stays as it was.
    if (param == nullptr) {
        mem_PrintStatus("GGI_Initialize Leave");
        return 1;
    }
    g_stParam = *param;
    // Must be set before the first Software() test below, which would otherwise follow the
    // previous choice.
    g_euGGIType = param->eGGIType;
    int32_t result;
    // The order matters: logo count first, mark count second.
    const int32_t pixelCounts[2] = {param->nLogoPixels, param->nMarkPixels};
    result = GPIC_Initialize(g_stParam.szPicPackPath, pixelCounts);
    // If the picture part fails, neither backend is started and its error code is returned.
    if (result == 0) {
        if (Software()) {
            result = PUB_Initialize(&g_stParam);
        } else {
            // The GL backend takes the common parameters plus a callback through which it gets
            // character bitmaps from the font code.
            tagGGLPARAM longer;
            longer.stParam = g_stParam;
            longer.pfnGetCharBmp = FONT_GetCharBmpFunc;
            result = GGL_Initialize(&longer);
            // A buffer kept from an earlier start is reused, so starting twice does not leak one.
            if (g_pTextTexture == nullptr) {
                g_pTextTexture = static_cast<uint8_t *>(Gmalloc(GGI_TEXT_BUFFER_BYTES));
            }
            if (g_pTextTexture == nullptr) {
                // Replaces whatever GGL_Initialize returned; when the buffer exists, that result
                // is kept, including an error.
                result = 2;
            } else {
                std::memset(g_pTextTexture, 0, GGI_TEXT_BUFFER_BYTES);
            }
        }
    }
    mem_PrintStatus("GGI_Initialize Leave");
    return result;
}

int32_t GGI_DeInitialize(void)
{
    mem_PrintStatus("GGI_DeInitialize Enter");
    GPIC_DeInitialize();
    if (Software()) {
        PUB_DeInitialize();
    } else {
        // Label textures are GL objects, so they are released while the backend is still running.
        FONT_ReleasePoiTex();
        GGL_DeInitialize();
        Gfree(g_pTextTexture);
        // The null lets the next GGI_Initialize allocate again and keeps label drawing from
        // writing to freed memory.
        g_pTextTexture = nullptr;
    }
    return 0;
}

int32_t GGI_BeginPaint(int32_t pass, const tagGRGBA *background)
{
    if (Software()) {
        // The software path uses neither the pass nor the background colour.
        return ATTR_BeginPaint();
    }
    // A missing background is passed on as null, not replaced by a default colour.
    if (background == nullptr) {
        return GGL_BeginPaint(pass, nullptr);
    }
    // The bytes red, green, blue, alpha as the 0xAABBGGRR word of the GL backend.
    const uint32_t colour = static_cast<uint32_t>(background->r) | (static_cast<uint32_t>(background->g) << 8) |
                            (static_cast<uint32_t>(background->b) << 16) | (static_cast<uint32_t>(background->a) << 24);
    // Red 0x11, green 0x22, blue 0x33 and alpha 0xFF arrive as 0xFF332211. The pointer is to a
    // local, valid only during this call.
    return GGL_BeginPaint(pass, &colour);
}

int32_t GGI_EndPaint(int32_t pass) { return Software() ? ATTR_EndPaint() : GGL_EndPaint(pass); }

int32_t GGI_SetViewPort(const tagGRECT *rect) { return Software() ? 0 : GGL_SetViewPort(rect); }

void *GGI_SetMapObjectAttr(const tagGMAPOBJATTR *attr)
{
    return Software() ? ATTR_SetMapObjectAttr(attr) : GGL_SetMapObjectAttr(attr);
}

int32_t GGI_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY)
{
    // The real-city and shadow-volume calls reach only a started GL backend.
    return Software() ? 0 : GGL_SetRealCityObjectAttr(attr, originX, originY);
}

// Forwarded without a backend test, so the setting goes to the same place in GL mode too.
int32_t GGI_SetAntialias(int32_t on) { return PUB_SetAntialias(on); }

int32_t GGI_NotifyEnvChange(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    // The range test comes before the shift, since shifting by a negative or too large count is
    // undefined. Code 4 gives 0x53 >> 4 = 5, whose low bit is set, so text is dropped; code 2
    // gives 0x14, so it is kept.
    if (code >= 0 && code <= 6 && ((kTextDropMask >> code) & 1u) != 0) {
        FONT_ReleasePoiTex();
        FONT_Clearglyph();
    } else if (code == kEnvMeshUpdated) {
        // The first argument is left out here; only the last four select the labels to release.
        FONT_ReleasePoiTex2Net(b, c, d, e);
    }
    // Sent for every code and in software mode as well, after the text caches have been dealt
    // with.
    GGL_NotifyEnvChange(code, a, b, c, d, e);
    return 0;
}

// ---- Attribute exchange ---------------------------------------------------------------------

int32_t GGI_SetClipRectAttr(tagGGIATTR *attr, const tagGRECT *in, tagGRECT *out)
{
    // This and the next four setters have one implementation for both backends, so an attribute
    // block is handled alike whichever one draws with it.
    return ATTR_SetClipRectAttr(attr, in, out);
}
int32_t GGI_SetLineAttr(tagGGIATTR *attr, const tagGGILINEATTR *in, tagGGILINEATTR *out)
{
    return ATTR_SetLineAttr(attr, in, out);
}
int32_t GGI_SetPolygonAttr(tagGGIATTR *attr, const tagGGIPOLYGONATTR *in, tagGGIPOLYGONATTR *out)
{
    return ATTR_SetPolygonAttr(attr, in, out);
}
int32_t GGI_SetTextAttr(tagGGIATTR *attr, const tagGGITEXTATTR *in, tagGGITEXTATTR *out)
{
    return ATTR_SetTextAttr(attr, in, out);
}
int32_t GGI_SetBitmapAttr(tagGGIATTR *attr, tagGBITMAP *bitmap) { return ATTR_SetBitmapAttr(attr, bitmap); }

// ---- Drawing ------------------------------------------------------------------------------------

int32_t GGI_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    return Software() ? LINE_DrawPolylines(attr, lines, count) : GGL_DrawPolylines(attr, lines, count);
}

int32_t GGI_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count)
{
    if (!Software()) {
        return GGL_DrawPolygons(attr, polygons, count);
    }
    // Only the exact value 1 selects the antialiased fill; any other value takes the plain one.
    return g_bAntialias == 1 ? AREA_DrawPolygonsEx(attr, polygons, count) : AREA_DrawPolygons(attr, polygons, count);
}

int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return Software() ? BITMAP_DrawBitmap(attr, bitmap, dst, src, count) : GGL_DrawBitmap(attr, bitmap, dst, src, count);
}

int32_t GGI_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count)
{
    return Software() ? RAISE_DrawRaiseObjects(attr, objects, count) : GGL_DrawRaiseObjects(attr, objects, count);
}

int32_t GGI_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count)
{
    if (Software()) {
        return 0;
    }
    GGL_DrawArrowObjects(attr, arrows, count);
    return -1;
}

int32_t GGI_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count)
{
    if (Software()) {
        return 0;
    }
    GGL_DrawScopeCircle(attr, circles, count);
    return -1;
}

int32_t GGI_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count)
{
    // Software mode has no models and answers -1, as the real-city draws below do, while the calls
    // that merely hand over their textures and models answer 0.
    return Software() ? -1 : GGL_DrawModels(attr, models, count);
}

int32_t GGI_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene)
{
    return Software() ? -1 : GGL_DrawRealCity(lighting, scene);
}

int32_t GGI_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count)
{
    return Software() ? -1 : GGL_DrawRealCityReuseModel(objects, count);
}

int32_t GGI_SetRCTReuseTex(const uint32_t *textures, int32_t count)
{
    return Software() ? 0 : GGL_SetRCTReuseTex(textures, count);
}

int32_t GGI_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count)
{
    return Software() ? 0 : GGL_SetRCTReuseModel(models, count);
}

int32_t GGI_GetPixel(tagGBITMAP *bitmap, const tagGRECT *rect)
{
    if (Software()) {
        return 0;  // the frame is already in memory
    }
    // Tested after the software case, so a null rectangle is an error only in GL mode.
    if (rect == nullptr) {
        return 1;
    }
    GGL_GetPixel(bitmap, rect->left, rect->top, rect->right, rect->bottom);
    return 0;
}

int32_t GGI_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    // Both text paths may change the item while drawing, which is why it is not const.
    return Software() ? FONT_DrawText(attr, item) : FONT_DrawTextGL(attr, item);
}

int32_t GGI_GetTextPixelSize(tagGGIATTR *attr, const uint16_t *text, int32_t count)
{
    // Measuring depends on the font and not on the backend, so no test is needed.
    return FONT_GetTextPixelSize(attr, text, count);
}

// ---- Text set-up ----------------------------------------------------------------------------------

int32_t GGI_SetFontInfo(const uint8_t *widths, int32_t count) { return FONT_SetFontInfo(widths, count); }
int32_t GGI_InitFont(int32_t kind, const GCHAR *path) { return FONT_InitFont(kind, path); }

int32_t GGI_DeInitFont(void)
{
    // The fonts are released first, so that the two leak checks do not count memory and files the
    // fonts still hold. The result is saved because the checks come after it.
    const int32_t result = FONT_DeInitFont();
    mem_GLeakCheck(0);
    file_GLeakCheck(0);
    return result;
}

// ---- Pictures ------------------------------------------------------------------------------------

tagGBITMAP *GGI_GetBitmap(const tagGPICKEY *key) { return GPIC_GetBitmap(key); }
tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr)
{
    // The picture calls from here on pass their arguments through unchanged, and the returned
    // bitmaps belong to the rules of the picture code, not to this layer.
    return GPIC_LoadBuffer(bytes, length, id, attr);
}
tagGBITMAP *GGI_LoadFile(const GCHAR *path) { return GPIC_LoadFile(path); }
tagGBITMAP *GGI_GenBitmap(const tagGBITMAP *bitmap, uint32_t texFlags) { return GPIC_GenBitmap(bitmap, texFlags); }
int32_t GGI_UnLoadBitmap(tagGBITMAP *bitmap, const tagGPICATTR *attr) { return GPIC_UnLoadBitmap(bitmap, attr); }
int32_t GGI_FreeCacheBitmaps(void) { return GPIC_FreeCacheBitmaps(); }
int32_t GGI_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels)
{
    return GPIC_ResetImageManageBitmaps(logoPixels, markPixels);
}
tagGBITMAP *GGI_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request) { return GROT_RotateBitmap(bitmap, request); }
tagGBITMAP *GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    return GROT_StretchBitmap(bitmap, request);
}
int32_t GGI_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId, tagGBITMAP **list, int32_t count,
                           tagGBITMAP *background, const tagGGIATTR *attr, const tagGFRECT *dst,
                           const tagGRECT *src, const tagGPICATTR *request)
{
    return SHINE_FlashingBitmap(now, colour, arrowId, list, count, background, attr, dst, src, request);
}

// ---- Callbacks of the 3D code ----------------------------------------------------------------------

uint32_t GGI_GenTexture(int32_t bitsPerTexel, void *texture, int32_t flag)
{
    // Software mode returns 0 in place of a texture name; in OpenGL ES, 0 is never the name of a
    // generated texture.
    if (Software()) {
        return 0;
    }
    // The untyped pointer must refer to a tagGMIPTEXTURE; the cast does not check it.
    return GGL_GenTexture(bitsPerTexel, static_cast<const tagGMIPTEXTURE *>(texture), flag);
}

int32_t GGI_DelTexture(uint32_t texture)
{
    // Does nothing in software mode, matching the 0 from GGI_GenTexture, so the 3D code can pair
    // creation and deletion without asking for the backend.
    if (!Software()) {
        GGL_DelTexture(texture);
    }
    return 0;
}

// Follows the texture calls: 0 stands for no buffer in software mode, and GGI_DelVBO then ignores
// it.
uint32_t GGI_GenVBO(const void *vertices, int32_t count) { return Software() ? 0 : GGL_GenVBO(vertices, count); }

int32_t GGI_DelVBO(uint32_t buffer)
{
    if (!Software()) {
        GGL_DelVBO(buffer);
    }
    return 0;
}

int32_t GGI_CalcShadowVolume(void *model) { return Software() ? 0 : GGL_CalcShadowVolume(model); }

int32_t GGI_DelShadowVolume(void *volume)
{
    // The volume is passed on only in GL mode; the return value is 0 either way and says nothing
    // about whether something was deleted.
    if (!Software()) {
        GGL_DelShadowVolume(volume);
    }
    return 0;
}
