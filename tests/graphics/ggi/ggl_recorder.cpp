// Recording stand-in of the OpenGL ES backend (GGL_*): every call is logged
// with its arguments and returns the scripted result (0 unless a test sets
// one). Compiled into the graphics interface's test programs in place of the
// real backend, so the dispatch can be checked without a GL context.
#include "Engine/graphics/ggi_contract.h"
#include "tests/fakes/fake_recorder.h"

using navi::fake::arg;
using navi::fake::argPtr;

// Logs the type and the callback, not the block's address, so a test reads the fields the backend
// received. A null block gives "null" for both arguments instead of being dereferenced.
int32_t GGL_Initialize(const tagGGLPARAM *param)
{
    // pfnGetCharBmp is a function pointer, so it is cast to a plain data pointer before argPtr can
    // take it. Only whether it is set shows in the log, as "ptr" or "null".
    return FAKE_CALL(param ? arg(param->stParam.eGGIType) : "null",
                     param ? argPtr(reinterpret_cast<const void *>(param->pfnGetCharBmp)) : "null");
}
int32_t GGL_DeInitialize(void) { return FAKE_CALL(); }
int32_t GGL_BeginPaint(int32_t pass, const uint32_t *colour)
{
    // The colour is logged by value as one 32-bit number, so it must point to four readable bytes.
    // Null is logged as "null", which keeps "no colour" apart from a colour of 0.
    return FAKE_CALL(arg(pass), colour ? arg(*colour) : "null");
}
int32_t GGL_EndPaint(int32_t pass) { return FAKE_CALL(arg(pass)); }
int32_t GGL_SetViewPort(const tagGRECT *rect)
{
    // A null rectangle is logged as one argument, "null", and a real one as its four edges. Both
    // branches go through FAKE_CALL, so the call is counted either way.
    return rect ? FAKE_CALL(arg(rect->left), arg(rect->top), arg(rect->right), arg(rect->bottom)) : FAKE_CALL("null");
}
void *GGL_SetMapObjectAttr(const tagGMAPOBJATTR *attr)
{
    // The scripted result is an integer and is dropped here. The caller gets nullptr whatever a
    // test sets.
    FAKE_CALL(argPtr(attr));
    return nullptr;
}
int32_t GGL_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY)
{
    return FAKE_CALL(argPtr(attr), arg(originX), arg(originY));
}
int32_t GGL_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    // The attribute block and the array are only tested for null and never read. A test can
    // therefore pass a null array with a non-zero count, or a count larger than its array.
    return FAKE_CALL(argPtr(attr), argPtr(lines), arg(count));
}
int32_t GGL_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(polygons), arg(count));
}
int32_t GGL_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(objects), arg(count));
}
int32_t GGL_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(models), arg(count));
}
int32_t GGL_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(arrows), arg(count));
}
int32_t GGL_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(circles), arg(count));
}
int32_t GGL_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return FAKE_CALL(argPtr(attr), argPtr(bitmap), argPtr(dst), argPtr(src), arg(count));
}
void *GGL_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *string)
{
    FAKE_CALL(argPtr(attr), argPtr(string));
    return nullptr;
}
int32_t GGL_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene) { return FAKE_CALL(arg(lighting), argPtr(scene)); }
int32_t GGL_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count)
{
    return FAKE_CALL(argPtr(objects), arg(count));
}
int32_t GGL_SetRCTReuseTex(const uint32_t *textures, int32_t count) { return FAKE_CALL(argPtr(textures), arg(count)); }
int32_t GGL_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count)
{
    return FAKE_CALL(argPtr(models), arg(count));
}
int32_t GGL_GetPixel(tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return FAKE_CALL(argPtr(bitmap), arg(left), arg(top), arg(right), arg(bottom));
}
int32_t GGL_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags) { return FAKE_CALL(argPtr(bitmap), arg(flags)); }
int32_t GGL_BitmapDelTexture(tagGBITMAP *bitmap) { return FAKE_CALL(argPtr(bitmap)); }
uint32_t GGL_GenVBO(const void *vertices, int32_t count)
{
    // A test scripts the buffer name as a signed number and the cast hands it back unsigned, so a
    // scripted 42 arrives as 42u.
    return static_cast<uint32_t>(FAKE_CALL(argPtr(vertices), arg(count)));
}
// Nothing is returned, so a scripted result for this name has no effect and only the log entry
// matters.
void GGL_DelVBO(uint32_t buffer) { FAKE_CALL(arg(buffer)); }
uint32_t GGL_GenTexture(int32_t bitsPerTexel, const tagGMIPTEXTURE *texture, int32_t flag)
{
    return static_cast<uint32_t>(FAKE_CALL(arg(bitsPerTexel), argPtr(texture), arg(flag)));
}
void GGL_DelTexture(uint32_t texture) { FAKE_CALL(arg(texture)); }
int32_t GGL_CalcShadowVolume(void *model) { return FAKE_CALL(argPtr(model)); }
void GGL_DelShadowVolume(void *volume) { FAKE_CALL(argPtr(volume)); }
int32_t GGL_NotifyEnvChange(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return FAKE_CALL(arg(code), arg(a), arg(b), arg(c), arg(d), arg(e));
}
