/*
 * The real-city scene of the OpenGL ES 2 backend (grealcity.h).
 */
#include "Engine/graphics/gl/grealcity.h"

#include <cstdint>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

namespace {

// Position takes bytes 0 to 11, the normal 12 to 23 and the texture coordinate 24 to 31; the
// attribute offsets in GRrealCity_DrawOneModel rely on this layout.
constexpr int32_t kVertexBytes = 32;
// Splits a part's texture word: 0x8003 means entry 3 of the shared table, 0x0003 entry 3 of the
// textures passed in.
constexpr uint16_t kSharedBit = 0x8000;
constexpr uint16_t kIndexMask = 0x7FFF;
constexpr uint16_t kOpaque = 15;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Shared models are modelled at a tenth of the map's units.
constexpr float kReuseScale = 10.0f;

// The setters keep the caller's pointers without copying, so both arrays must outlive the draws
// that use them.
const uint32_t *s_punReuseTex = nullptr;
int32_t s_nReuseTexCount = 0;
const tagGGIRCTREUSEMODEL *s_pstReuseModels = nullptr;
int32_t s_nReuseModelCount = 0;

// The type must already be below the shared model count, as nothing is checked here. The model's
// buffer stays bound on return, so the caller unbinds it after its last instance.
void DrawInstance(const tagGGIRCTREUSEOBJ &o) {
    const tagGGIRCTREUSEMODEL &entry = s_pstReuseModels[o.unType];
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, entry.unBuffer);
    const float position[3] = {o.fX, o.fY, o.fZ};
    const float rotation[3] = {0.0f, o.fAngle + 180.0f, 0.0f};
    // Only x is stretched by 1 / cos(latitude): at 60 degrees a scale of 1 becomes 20 in x but 10
    // in y and z.
    const float scale[3] = {o.fScaleX * kReuseScale * g_fLatRateRp, o.fScaleY * kReuseScale, o.fScaleZ * kReuseScale};
    GLCM_SetModelView(position, rotation, scale);
    GRrealCity_DrawOneModel(&entry.stModel, entry.punTextures, 0, entry.unBuffer != 0 ? 1 : 0, 0);
    GLCM_ResetModelView();
}

}  // namespace

// The caller binds the model's vertex buffer first when buffer is non-zero, and buffer 0
// otherwise, because the same pointer arguments serve as offsets or as addresses.
int32_t GRrealCity_DrawOneModel(const tagGGIRCTMODEL *model, const uint32_t *textures, int32_t normals,
                                int32_t buffer, int32_t lighting) {
    if (lighting != 0) {
        // The low four flag bits are the opacity and land in the colour's top four bits: level 8
        // gives 0x80FFFFFF with blending, level 15 gives 0xF0FFFFFF without.
        const uint32_t level = model->usFlags & 0x0Fu;
        GLCM_Set_Blend(level != kOpaque ? 1 : 0);
        GLCM_Color((level << 28) + 0x00FFFFFFu);
    }
    for (int32_t i = 0; model->pstParts != nullptr && i < model->usPartCount; ++i) {
        const tagGGIRCTPART &part = model->pstParts[i];
        const uint16_t index = part.usTexture & kIndexMask;
        // When no table applies or a shared index is out of range, nothing is bound and the part
        // draws with the texture already bound.
        if ((part.usTexture & kSharedBit) == 0) {
            if (textures != nullptr) {
                GLCM_BindTexture(textures[index]);
            }
        } else if (s_punReuseTex != nullptr && index < s_nReuseTexCount) {
            GLCM_BindTexture(s_punReuseTex[index]);
        }
        const uint8_t *base = buffer != 0 ? reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(part.unBufferOffset))
                                          : static_cast<const uint8_t *>(part.pVertices);
        // Null is skipped only for client memory; with a bound buffer it is simply offset 0, a
        // valid start.
        if (buffer == 0 && base == nullptr) {
            continue;
        }
        GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, base);
        GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, base + 24);
        if (normals != 0) {
            GLCM_VertexAttribPointer(GSHADER_ATTR_NORMAL, 3, GLCM_FLOAT, 0, kVertexBytes, base + 12);
        }
        GLCM_DrawArrays(GLCM_TRIANGLES, 0, part.usVertexCount);
    }
    return 1;
}

int32_t GRender_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene) {
    GRender_CheckRending(GRENDER_MODE_3D);
    uint32_t option = GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CCW;
    if (lighting != 0) {
        GLCM_Shader(GSHADER_LIT_ALPHA);
        option |= GLCM_OPT_NORMAL;
    } else {
        GLCM_Shader(GSHADER_TEXTURE);
    }
    GLCM_RenderOption(option);
    const int32_t normals = (option & GLCM_OPT_NORMAL) != 0 ? 1 : 0;
    for (int32_t i = 0; scene->pstModels != nullptr && i < scene->sModelCount; ++i) {
        const tagGGIRCTMODEL &model = scene->pstModels[i];
        // The buffer ids run parallel to the models, one per index.
        if (scene->punBuffers != nullptr) {
            GLCM_BindBuffer(GLCM_ARRAY_BUFFER, scene->punBuffers[i]);
            GRrealCity_DrawOneModel(&model, scene->punTextures, normals, 1, lighting);
            // Unbinding keeps later client-memory pointers from being read as offsets into this
            // buffer.
            GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
        } else {
            GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
            GRrealCity_DrawOneModel(&model, scene->punTextures, normals, 0, lighting);
        }
    }
    return 0;
}

void SwapTree(tagGRCTSORT *a, tagGRCTSORT *b) {
    const tagGRCTSORT t = *a;
    *a = *b;
    *b = t;
}

// Partitions around a pivot value, recurses into the left part and loops on the right. Keys {1, 3,
// 2} take pivot 3 and become {3, 1, 2}, then the right part is sorted to {3, 2, 1}.
void QuickSort_Tree(tagGRCTSORT *entries, int32_t first, int32_t last) {
    while (first < last) {
        // The key is copied because swaps may move the pivot entry. The strict comparisons below
        // stop at equal keys, which keeps both scans inside the range.
        const float pivot = entries[first + (last - first) / 2].fKey;
        int32_t i = first;
        int32_t j = last;
        while (i <= j) {
            while (entries[i].fKey > pivot) {
                ++i;
            }
            while (entries[j].fKey < pivot) {
                --j;
            }
            if (i <= j) {
                SwapTree(&entries[i], &entries[j]);
                ++i;
                --j;
            }
        }
        if (first < j) {
            QuickSort_Tree(entries, first, j);
        }
        first = i;
    }
}

// Opaque instances are drawn at once in list order, while foliage is only listed and drawn after
// sorting. Returns 0 for an empty list and 2 when the sort list cannot be allocated, before any GL
// state changes.
int32_t GRender_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count) {
    if (objects == nullptr || count <= 0) {
        return 0;
    }
    auto *sorted = static_cast<tagGRCTSORT *>(Gmalloc(sizeof(tagGRCTSORT) * static_cast<size_t>(count)));
    if (sorted == nullptr) {
        return 2;
    }
    GRender_CheckRending(GRENDER_MODE_3D);
    GLCM_Shader(GSHADER_TEXTURE);
    GLCM_Color(kWhite);
    GLCM_RenderOption(GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD);
    int32_t listed = 0;
    const int32_t models = s_pstReuseModels != nullptr ? s_nReuseModelCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t type = objects[i].unType;
        // Without a model table the limit is 0, so all instances are skipped.
        if (type >= static_cast<uint32_t>(models)) {
            continue;
        }
        if (type <= GRCT_FOLIAGE_LAST) {
            sorted[listed++] = {i, {0, 0}, 0.0f};
        } else {
            DrawInstance(objects[i]);
        }
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    // Depth testing stays on, so opaque models still hide foliage behind them, but foliage does
    // not block foliage drawn later.
    GLCM_DepthMask(0);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD);
    for (int32_t k = 0; k < listed; ++k) {
        const tagGGIRCTREUSEOBJ &o = objects[sorted[k].nIndex];
        tagGVEC2F turned;
        // Undoing the map rotation turns the ground position into view direction, and its second
        // component orders the drawing, largest first. At rotation 0 the key is just fZ.
        GVec_RotateVec2f_Deg(tagGVEC2F{o.fX, o.fZ}, -g_CurMapObjAttr.fRotation, &turned);
        sorted[k].fKey = turned.y;
    }
    if (listed > 1) {
        QuickSort_Tree(sorted, 0, listed - 1);
    }
    for (int32_t k = 0; k < listed; ++k) {
        DrawInstance(objects[sorted[k].nIndex]);
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    // The depth mask persists in GL, so it must be restored before later draws or depth clears.
    GLCM_DepthMask(1);
    Gfree(sorted);
    return 0;
}

int32_t GRender_SetRCTReuseTex(const uint32_t *textures, int32_t count) {
    s_punReuseTex = textures;
    // A null table forces the count to 0, so the index check alone rules out its use.
    s_nReuseTexCount = textures != nullptr ? count : 0;
    return 0;
}

int32_t GRender_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count) {
    s_pstReuseModels = models;
    s_nReuseModelCount = models != nullptr ? count : 0;
    return 0;
}

// Only drops the references; the arrays and GL objects belong to the caller and are not freed.
void GRealCity_Init(void) {
    s_punReuseTex = nullptr;
    s_nReuseTexCount = 0;
    s_pstReuseModels = nullptr;
    s_nReuseModelCount = 0;
}
