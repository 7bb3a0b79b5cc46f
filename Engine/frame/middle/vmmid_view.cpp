/*
 * The middle layer's part of the map view: starting and stopping the graphics
 * interface for the map, the fonts (loaded once per process), the graphics
 * callbacks the map module makes its textures and vertex buffers with, the
 * object-image callback of the graphics interface and a host-supplied frame
 * buffer.
 *
 * Called by the business layer's view creation and destruction (host main
 * thread) and, for the callbacks, by the map module and the graphics backend
 * on the thread that owns the drawing context.
 */
#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/middle/vmmid_ids.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "vmmid_calls_targets.h"

namespace {

constexpr int32_t kFailed = -1;

// Pixels of one logo and one mark picture when the map data reports no
// current picture size.
constexpr int32_t kDefaultLogoPixels = 576;
constexpr int32_t kDefaultMarkPixels = 1024;
// Picture kinds of the map data's picture sizes: 1 logos, 0 marks.
constexpr int32_t kLogoPictureKind = 1;
constexpr int32_t kMarkPictureKind = 0;

// The map module counts vertex-buffer bytes, the graphics interface vertices.
constexpr uint32_t kVertexBytes = 32;

// Object-image kinds 1..6 are fixed pictures of the picture package.
constexpr uint32_t kFirstFixedKind = 1;
constexpr uint32_t kLastFixedKind = 6;
constexpr int32_t kFixedPictureIDs[] = {0x1080001, 0x1080002, 0x1080003, 0x40A0005, 0x7030001, 0};
// Blob type handed out with an object image: a binary model.
constexpr int32_t kBinaryModel = 0;

// The callbacks with which the map module makes and drops textures, vertex
// buffers and shadow volumes; the vertex buffers go through VMMID_GenVBO,
// which turns the map module's byte count into vertices.
const tagGMAPGLCALLBACKS s_stGLCallbacks = {
    GGI_GenTexture, GGI_DelTexture, VMMID_GenVBO, GGI_DelVBO, GGI_CalcShadowVolume, GGI_DelShadowVolume,
};

// The frame buffer the host supplies (VMMID_SetBitmapBuffer).
tagGBITMAP s_stOutBitmap;

int32_t view_PicturePixels(int32_t kind, int32_t fallback)
{
    uint32_t size = 0;
    if (MEK_DAT_GetCurrentImagePix(kind, &size) != 0) {
        return fallback;
    }
    return static_cast<int32_t>((size & 0xFFFFu) * (size >> 16));
}

int32_t view_GGIType()
{
    const int32_t render = MAPPUB_GetRenderMode();
    if (render == GGI_TYPE_SOFTWARE || render == GGI_TYPE_GLES) {
        return render;
    }
    return GGI_TYPE_GLES2;
}

void view_FillParam(tagGGIPARAM *param)
{
    std::memset(param, 0, sizeof(*param));
    param->eGGIType = view_GGIType();
    Gstrlcpy(param->szAppPath, VMMID_GetAppPath(), GMAX_PATH);
    Gstrlcpy(param->szPicPackPath, CFG_GetResPath(), GMAX_PATH);
    Gstrlcat(param->szPicPackPath, GSTR(u"GResource.dat"), GMAX_PATH);
    param->nLogoPixels = view_PicturePixels(kLogoPictureKind, kDefaultLogoPixels);
    param->nMarkPixels = view_PicturePixels(kMarkPictureKind, kDefaultMarkPixels);
    param->pfnGetObject = VMMID_GetObjectFunc;
    param->pfnGetLanguage = VMMID_GetLanuage;
}

// The map fonts: two TrueType fonts when the Chinese font is one, else the
// stroke font. false when a TrueType font cannot be loaded.
bool view_LoadFonts()
{
    const GCHAR *chinese = CFG_GetChnFontPath();
    if (Gstrstr(chinese, GSTR(u"ttf")) != nullptr || Gstrstr(chinese, GSTR(u"TTF")) != nullptr) {
        return GGI_InitFont(GGI_FONT_CHN_TRUETYPE, chinese) == 0 &&
               GGI_InitFont(GGI_FONT_ENG_TRUETYPE, CFG_GetEngFontPath()) == 0;
    }
    // The stroke font draws without TrueType text: the map is told so.
    GGI_InitFont(GGI_FONT_STROKE, chinese);
    const int32_t strokeKind = 0;
    CFG_SetParam(G_MAP_FONT_KIND, &strokeKind);
    return true;
}

int32_t view_HandOut(const void *data, int32_t bytes, int32_t *size, void **out, int32_t *type)
{
    *size = bytes;
    *out = const_cast<void *>(data);
    *type = kBinaryModel;
    return 1;
}

// A fixed picture of the picture package: handed out, or given back.
int32_t view_FixedPicture(uint32_t kind, int32_t release, int32_t *size, void **data, int32_t *type)
{
    const tagGPICKEY key = {kFixedPictureIDs[kind - kFirstFixedKind], 0};
    if (release != 0) {
        tagGBITMAP *bitmap = GGI_GetBitmap(&key);
        if (bitmap != nullptr) {
            tagGPICATTR attr;
            std::memset(&attr, 0, sizeof(attr));
            attr.bUncache = 1;
            attr.bFreeTexture = 1;
            GGI_UnLoadBitmap(bitmap, &attr);
        }
        return 0;
    }
    if (size == nullptr || data == nullptr || type == nullptr) {
        return 0;
    }
    const tagGBITMAP *bitmap = GGI_GetBitmap(&key);
    if (bitmap == nullptr || bitmap->pPixels == nullptr) {
        return 0;
    }
    return view_HandOut(bitmap->pPixels, bitmap->nPixelBytes, size, data, type);
}

}  // namespace

int32_t VMMID_CreateView(void)
{
    tagGGIPARAM param;
    view_FillParam(&param);
    if (param.eGGIType == GGI_TYPE_SOFTWARE) {
        GGI_SetAntialias(g_pstPub != nullptr ? g_pstPub->bAntialias : 0);
    }
    if (GGI_Initialize(&param) != 0) {
        return kFailed;
    }
    MAPPUB_SetGGIFont();

    // Fonts are loaded by the first view creation of the process only; a
    // failed load leaves nothing loaded, so that the next creation tries again.
    if (g_bMidInitFont == 0) {
        g_bMidInitFont = 1;
        if (!view_LoadFonts()) {
            GGI_DeInitFont();
            g_bMidInitFont = 0;
            GGI_DeInitialize();
            return kFailed;
        }
    }

    MAPPUB_SetAsciiWidth();
    SAF_GetHintPictureRect();
    MEK_MAP_SetParam(GMAP_OPTION_GLCALLBACKS, reinterpret_cast<intptr_t>(&s_stGLCallbacks));
    MAPRCT_SetRCTReuse();
    return 0;
}

int32_t VMMID_SetMapCallBack(void)
{
    return MEK_MAP_SetParam(GMAP_OPTION_GLCALLBACKS, reinterpret_cast<intptr_t>(&s_stGLCallbacks));
}

int32_t VMMID_DestroyView(void)
{
    MEK_MAP_Uninit3DForOpenGL();
    return GGI_DeInitialize() != 0 ? kFailed : 0;
}

uint32_t VMMID_GenVBO(const void *vertices, uint32_t bytes)
{
    return GGI_GenVBO(vertices, static_cast<int32_t>(bytes / kVertexBytes));
}

/* The four key words are the object's tagGOBJECTID as the graphics backend
 * names a model (the kind in the object word). */
int32_t VMMID_GetObjectFunc(int32_t release, int32_t key0, int32_t key1, uint32_t kind, int32_t key3, int32_t *size,
                            void **data, int32_t *type)
{
    if (kind >= kFirstFixedKind && kind <= kLastFixedKind) {
        return view_FixedPicture(kind, release, size, data, type);
    }
    if (release != 0 || size == nullptr || data == nullptr || type == nullptr) {
        return 0;
    }
    tagGMAPIMAGEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.eType = GMAP_IMAGE_OBJECT;
    request.stObjectID = navi::mid::ToKernelID(navi::mid::IDFromWords(key0, key1, static_cast<int32_t>(kind), key3));
    tagGMAPIMAGE image{};
    if (MEK_RES_GetImage(&request, &image) != 0 || image.pData == nullptr) {
        return 0;
    }
    return view_HandOut(image.pData, image.nSize, size, data, type);
}

int32_t VMMID_SetBitmapBuffer(const tagGBITMAP *bitmap)
{
    if (bitmap == nullptr) {
        return 1;
    }
    s_stOutBitmap = *bitmap;
    if (g_pstViewData != nullptr) {
        g_pstViewData->pstFrameBuffer = &s_stOutBitmap;
    }
    g_bUseOutMemory = 1;
    return 0;
}
