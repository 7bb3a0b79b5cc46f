/*
 * Entry points of the OpenGL ES 2 backend (GGL_*, declared in
 * ggi_contract.h) and the frame protocol.
 *
 * The graphics interface hands every drawing call of the map view to one
 * entry point here when it runs on OpenGL ES. The entry points check their
 * arguments and pass the work to a renderer (grender.h); this file also
 * owns the four render passes, the map-object attributes that carry the
 * camera of each view and tile, and the environment-change notices. All
 * calls come from the thread that owns the host's GL context; no locks.
 */
#include <bit>
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/gbuilding.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"
#include "Engine/graphics/gl/gtexture.h"

tagGGIPARAM g_Param;
tagGGLCALLBACKS g_CBFunc;
tagGMAPOBJATTR g_CurMapObjAttr;
float g_fLatRateRp = 1.0f;
int32_t g_nLatRate8 = 8;
float g_fGeoToPix = 1.0f;

namespace {

int32_t s_nRendingMode = GRENDER_MODE_NONE;
// Set between a successful GGL_Initialize and GGL_DeInitialize: before that
// the function table is empty and no entry point may reach GL.
bool s_bReady = false;

// Pass 0 always starts on this rectangle; the map view sets the real
// viewport when it draws a view.
constexpr tagGRECT kPass0ViewPort = {0, 0, 800, 480};
constexpr uint32_t kDefaultClearColour = 0xFFFFFFFF;
// The latitude used for the map's length ratios is capped from above only.
constexpr double kMaxLatitude = 45.0;
constexpr double kMicroDegrees = 1000000.0;
// Bytes of one vertex of GGL_GenVBO: position, normal, texture coordinates.
constexpr int64_t kVboVertexBytes = 32;

enum Pass { kPassFrame = 0, kPassPoiModels = 1, kPassBuildings = 2, kPassDepth = 3 };

enum EnvChange {
    kEnvGlyphs = 1,
    kEnvBuildings = 2,
    kEnvRaiseRate = 3,
    kEnvNone = 4,
    kEnvLineTiles = 5,
    kEnvAll = 6,
};

// Steps shared by the two attribute setters: keep the block and derive the
// latitude ratios and the geographic-to-pixel factor.
void TakeAttributes(const tagGMAPOBJATTR *attr) {
    g_CurMapObjAttr = *attr;
    double latitude = static_cast<double>(attr->nCenterY) / kMicroDegrees;
    if (latitude > kMaxLatitude) {
        latitude = kMaxLatitude;
    }
    const double c = Gcosx(latitude);
    g_fLatRateRp = static_cast<float>(1.0 / c);
    g_nLatRate8 = static_cast<int32_t>(c * 8.0);
    g_fGeoToPix = 1.0f / (attr->fViewLengthFactor * (15.0f / attr->fScaleValue) / 1.8f);
}

}  // namespace

/* ---- Shared with the renderers ------------------------------------------------------- */

void GRender_CheckRending(int32_t mode) {
    if (mode == s_nRendingMode) {
        return;
    }
    if (mode == GRENDER_MODE_2D) {
        GLCM_BeginRend2D();
    } else {
        GLCM_BeginRend3D();
    }
    s_nRendingMode = mode;
}

int32_t GRender_GetRendingMode(void) {
    return s_nRendingMode;
}

float GRender_Length2DTo3D(float n) {
    return n * g_CurMapObjAttr.fViewLengthFactor;
}

float GRender_Length2DTo3D_Level(float n) {
    return n * g_CurMapObjAttr.fLevelLengthFactor;
}

/* ---- Start and stop ------------------------------------------------------------------ */

int32_t GGL_Initialize(const tagGGLPARAM *param) {
    int32_t status = 0;
    if (param == nullptr) {
        status = 1;
    } else {
        g_Param = param->stParam;
        g_CBFunc.pfnGetObject = param->stParam.pfnGetObject;
        g_CBFunc.pfnGetLanguage = param->stParam.pfnGetLanguage;
        g_CBFunc.pfnGetCharBmp = param->pfnGetCharBmp;
        std::memset(&g_CurMapObjAttr, 0, sizeof(g_CurMapObjAttr));
        s_nRendingMode = GRENDER_MODE_NONE;
        if (GLCM_Init() == 0) {
            status = 4;
        } else if (GBufMgr_Init() == 0) {
            status = 2;
        } else if (GRender_Init() != 0) {
            status = -1;
        }
        if (status != 0) {
            // Give back what the failed start made; the host will not call
            // GGL_DeInitialize after a failure.
            GBufMgr_UnInit();
            GLCM_UnInit();
        }
        s_bReady = status == 0;
    }
    mem_PrintStatus("GGL_Initialize Leave");
    return status;
}

int32_t GGL_DeInitialize(void) {
    mem_PrintStatus("GGL_DeInitialize Enter");
    if (s_bReady) {
        GLCM_FreePixelBuffer();
        GRender_UnInit();
        GBufMgr_UnInit();
        GLCM_UnInit();
        s_bReady = false;
    }
    mem_GLeakCheck(0);
    file_GLeakCheck(0);
    return 0;
}

/* ---- Passes and camera ------------------------------------------------------------------ */

int32_t GGL_BeginPaint(int32_t pass, const uint32_t *colour) {
    if (!s_bReady) {
        return 0;
    }
    switch (pass) {
    case kPassFrame:
        s_nRendingMode = GRENDER_MODE_NONE;
        GLCM_SetViewPort(&kPass0ViewPort);
        GLCM_BeginRendAll(colour != nullptr ? *colour : kDefaultClearColour);
        break;
    case kPassPoiModels:
        GRender_OpenPoiList();
        break;
    case kPassBuildings:
        // The view skips a pass that cannot begin.
        if (GRender_BeginBuildingPass() == 0) {
            return -1;
        }
        GRender_OpenPoiList();
        break;
    case kPassDepth:
        GLCM_ClearDepth();
        break;
    default:
        break;
    }
    return 0;
}

int32_t GGL_EndPaint(int32_t pass) {
    if (!s_bReady) {
        return 0;
    }
    switch (pass) {
    case kPassFrame:
        GLCM_EndRendAll();
        break;
    case kPassPoiModels:
        GRender_ClosePoiList();
        break;
    case kPassBuildings:
        GRender_EndBuildingPass();
        GRender_ClosePoiList();
        break;
    default:
        break;
    }
    return 0;
}

int32_t GGL_SetViewPort(const tagGRECT *rect) {
    if (s_bReady && rect != nullptr) {
        GLCM_SetViewPort(rect);
    }
    return 0;
}

void *GGL_SetMapObjectAttr(const tagGMAPOBJATTR *attr) {
    if (attr == nullptr) {
        return nullptr;
    }
    TakeAttributes(attr);
    GLCM_SetMatrix(attr->afModelView, attr->afProjection);
    s_nRendingMode = GRENDER_MODE_3D;
    return nullptr;
}

int32_t GGL_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY) {
    if (attr == nullptr) {
        return 0;
    }
    TakeAttributes(attr);
    GLCM_SetRealCiytMatrix(attr, originX, originY);
    s_nRendingMode = GRENDER_MODE_3D;
    return 0;
}

/* ---- Drawing ------------------------------------------------------------------------------ */

int32_t GGL_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count) {
    if (s_bReady && attr != nullptr && lines != nullptr && count > 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawPolyLines(attr, lines, count);
    }
    return 0;
}

int32_t GGL_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count) {
    if (s_bReady && attr != nullptr && polygons != nullptr && count > 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawPolygons(attr, polygons, count);
    }
    return 0;
}

int32_t GGL_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count) {
    if (s_bReady && attr != nullptr && objects != nullptr && count > 0) {
        GRender_DrawRaiseObjects(attr, objects, count);
    }
    return 0;
}

int32_t GGL_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count) {
    if (s_bReady && attr != nullptr && models != nullptr && count > 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawModels(attr, models, count);
    }
    return 0;
}

int32_t GGL_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                       const tagGRECT *src, int32_t count) {
    if (s_bReady && attr != nullptr && bitmap != nullptr && dst != nullptr && count > 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawBitmap(attr, bitmap, dst, src, count);
    }
    return 0;
}

void *GGL_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *string) {
    if (s_bReady && attr != nullptr && string != nullptr && string->pusText != nullptr && string->nCount > 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawString(attr, string);
    }
    return nullptr;
}

int32_t GGL_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count) {
    if (s_bReady && attr != nullptr && arrows != nullptr && count >= 0) {
        GRaiseObj_NoteOtherDraw();
        GRender_DrawArrowObjects(attr, arrows, count);
    }
    return 0;
}

int32_t GGL_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count) {
    if (!s_bReady || attr == nullptr || circles == nullptr || count < 0) {
        return -1;
    }
    GRaiseObj_NoteOtherDraw();
    return GRender_DrawScopeCircle(attr, circles, count);
}

int32_t GGL_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene) {
    if (!s_bReady || scene == nullptr) {
        return -1;
    }
    GRaiseObj_NoteOtherDraw();
    return GRender_DrawRealCity(lighting, scene);
}

int32_t GGL_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count) {
    if (!s_bReady || objects == nullptr || count <= 0) {
        return -1;
    }
    GRaiseObj_NoteOtherDraw();
    return GRender_DrawRealCityReuseModel(objects, count);
}

int32_t GGL_SetRCTReuseTex(const uint32_t *textures, int32_t count) {
    return GRender_SetRCTReuseTex(textures, count);
}

int32_t GGL_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count) {
    return GRender_SetRCTReuseModel(models, count);
}

/* ---- Read-back, textures and buffers -------------------------------------------------------- */

int32_t GGL_GetPixel(tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!s_bReady) {
        return 1;
    }
    // The read-back's own result: 1 for a rectangle the bitmap cannot take,
    // -1 without memory, so that a caller never takes an unfilled bitmap
    // for a frame.
    return GLCM_GetPixel(bitmap, left, top, right, bottom);
}

int32_t GGL_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags) {
    if (s_bReady && bitmap != nullptr) {
        GRes_BitmapGenTexture(bitmap, flags);
    }
    return 0;
}

int32_t GGL_BitmapDelTexture(tagGBITMAP *bitmap) {
    if (s_bReady && bitmap != nullptr) {
        GRes_BitmapDelTexture(bitmap);
    }
    return 0;
}

uint32_t GGL_GenVBO(const void *vertices, int32_t count) {
    if (!s_bReady || vertices == nullptr || count <= 0) {
        return 0;
    }
    uint32_t buffer = 0;
    GLCM_GenBuffers(1, &buffer);
    if (buffer == 0) {
        return 0;
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, buffer);
    GLCM_BufferData(GLCM_ARRAY_BUFFER, static_cast<intptr_t>(count * kVboVertexBytes), vertices,
                    GLCM_STATIC_DRAW);
    return buffer;
}

void GGL_DelVBO(uint32_t buffer) {
    if (s_bReady && buffer != 0 && GLCM_IsBuffer(buffer) != 0) {
        GLCM_DeleteBuffers(1, &buffer);
    }
}

uint32_t GGL_GenTexture(int32_t bitsPerTexel, const tagGMIPTEXTURE *texture, int32_t flag) {
    if (!s_bReady || texture == nullptr || flag == 0) {
        return 0;
    }
    return GRes_GenTexture(bitsPerTexel, texture);
}

void GGL_DelTexture(uint32_t texture) {
    if (s_bReady) {
        GRes_DelTexture(texture);
    }
}

int32_t GGL_CalcShadowVolume(void *) {
    return 0;
}

void GGL_DelShadowVolume(void *) {}

/* ---- Environment changes ------------------------------------------------------------------ */

int32_t GGL_NotifyEnvChange(int32_t code, int32_t a, int32_t b, int32_t c, int32_t, int32_t) {
    switch (code) {
    case kEnvGlyphs:
        GRender_DropGlyphs();
        return 0;
    case kEnvBuildings:
        GRender_DropBuildingTiles();
        return 0;
    case kEnvRaiseRate:
        GRender_SetRaiseRate(std::bit_cast<float>(a));
        return 0;
    case kEnvNone:
        return 0;
    case kEnvLineTiles:
        GRender_DropLineTiles(b, c);
        return 0;
    case kEnvAll:
        GRender_DropBuildingTiles();
        GRender_DropGlyphs();
        GRender_DropAllLineTiles();
        return 0;
    default:
        return code;
    }
}
