/*
 * 3D models of the OpenGL ES 2 backend (gmodel.h): the model cache, the
 * binary MQO and NDS readers and the model drawer.
 */
#include "Engine/graphics/gl/gmodel.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/garea.h"
#include "Engine/graphics/gl/gbuilding.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

namespace {

// Stride of the interleaved vertex that both readers produce and GModel_DrawOneModel consumes:
// position from float 0, normal from float 3, uv from float 6. A change of layout has to reach all
// three.
constexpr int32_t kVertexBytes = GMODEL_VERTEX_FLOATS * static_cast<int32_t>(sizeof(float));
// Binary MQO layout.
constexpr int64_t kDirRecord = 40;
constexpr int64_t kPartRecord = 40;
// The last byte of a 40-byte part record; 1 marks the model as hidden.
constexpr int64_t kHiddenByte = 39;
constexpr int64_t kMaterialRecord = 48;
constexpr int64_t kMaterialDataAt = 4;
constexpr int64_t kMaterialHasTexAt = 40;
constexpr int64_t kMaterialTexIndexAt = 44;
// Bounds the corner count and the uv count alike. The fixed face record relies on it: 3 + 4 + 2 *
// 4 = 15 ints.
constexpr int32_t kMaxCorners = 4;
// Face record while reading: corners, uv count, material, 4 indices, 4 uv pairs.
constexpr int32_t kFaceInts = 15;

// Most recently used first; slots 0 to s_nModelCount - 1 are filled without gaps. The cache owns
// these models, so a pointer taken from it is good only until the model is evicted or released.
tagGMODEL *s_apModels[GMODEL_CACHE_SLOTS];
int32_t s_nModelCount = 0;
int64_t s_nLoads = 0;
// While true, GRender_DrawModels draws a model once per list and leaves blending off.
bool s_bPoiOpen = false;
// Each row holds the four 32-bit keys of one object as raw bytes.
uint8_t s_aucPoiKeys[GMODEL_POI_KEYS][16];
int32_t s_nPoiCount = 0;

// Reads little-endian fields of the blob; any read outside it sets ok false.
struct Reader {
    std::span<const uint8_t> blob;
    // Never goes back to true. After one bad read every later one yields 0, so a caller can read
    // several fields and test ok once.
    bool ok = true;
    bool has(int64_t at, int64_t n) {
        // Comparing n with the space left, instead of at + n with the size, keeps a huge offset
        // from overflowing the sum.
        if (at < 0 || n < 0 || at > static_cast<int64_t>(blob.size()) ||
            n > static_cast<int64_t>(blob.size()) - at) {
            ok = false;
        }
        return ok;
    }
    int32_t i32(int64_t at) {
        if (!has(at, 4)) {
            return 0;
        }
        // Put together byte by byte, so the result depends neither on the alignment of the offset
        // nor on the byte order of the processor.
        const uint8_t *p = blob.data() + at;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    int16_t i16(int64_t at) {
        if (!has(at, 2)) {
            return 0;
        }
        const uint8_t *p = blob.data() + at;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    float f32(int64_t at) {
        const int32_t bits = i32(at);
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    uint8_t u8(int64_t at) { return has(at, 1) ? blob[static_cast<size_t>(at)] : 0; }
};

// Memory comes back zeroed and is added to the model's byte count. The zeroes matter: vertex
// counts start at 0, and pointers and texture ids not yet set read as none when a half-built model
// is released.
void *Alloc(tagGMODEL *model, size_t bytes) {
    void *p = Gmalloc(bytes);
    if (p != nullptr) {
        std::memset(p, 0, bytes);
        model->nBytes += static_cast<int32_t>(bytes);
    }
    return p;
}

// Leaves the new texture bound, because the level uploads that follow go to whatever texture is
// bound. The minification filter reads mip levels, which both readers upload from the model data.
// Returns 0 when GL gives no id.
uint32_t NewTexture() {
    uint32_t id = 0;
    GLCM_GenTextures(1, &id);
    if (id != 0) {
        GLCM_BindTexture(id);
        GLCM_TexFilter(GLCM_LINEAR, GLCM_NEAREST_MIPMAP_NEAREST);
    }
    return id;
}

// Uploads the mip levels of the MQO texture at t; false for a texture that
// does not fit the blob.
bool UploadMqoTexture(Reader &r, int64_t t, tagGMODEL *model) {
    // The texture starts with its level count and format, 2 bytes each, followed by 8-byte level
    // records: width, height and a pixel offset counted from t. Level 2 is therefore described at
    // t + 20.
    const int32_t levels = r.i16(t);
    const int32_t format = r.i16(t + 2);
    int32_t glFormat = GLCM_RGB;
    int32_t glType = GLCM_UNSIGNED_SHORT_5_6_5;
    int32_t bpp = 2;
    switch (format) {
    case 1: glFormat = GLCM_LUMINANCE; glType = GLCM_UNSIGNED_BYTE; bpp = 1; break;
    case 2: glFormat = GLCM_LUMINANCE_ALPHA; glType = GLCM_UNSIGNED_BYTE; bpp = 2; break;
    case 3: glFormat = GLCM_RGB; glType = GLCM_UNSIGNED_BYTE; bpp = 3; break;
    case 4: glFormat = GLCM_RGBA; glType = GLCM_UNSIGNED_BYTE; bpp = 4; break;
    default: break;  // 0 and unknown values: RGB565
    }
    // Rows are packed without padding. Under GL's default alignment of 4, a row of three RGB
    // texels would be taken as 12 bytes instead of 9.
    GLCM_PixelStore(1);
    for (int32_t j = 0; j < levels && r.ok; ++j) {
        const int64_t rec = t + 4 + 8 * static_cast<int64_t>(j);
        const int32_t w = r.i16(rec);
        const int32_t h = r.i16(rec + 2);
        const int64_t at = t + r.i32(rec + 4);
        // GL reads straight from the blob, past the Reader's own checks, so the whole level has to
        // be proven inside it first.
        if (w <= 0 || h <= 0 || !r.has(at, static_cast<int64_t>(w) * h * bpp)) {
            r.ok = false;
            break;
        }
        GLCM_TexImage2D(j, glFormat, w, h, glFormat, glType, r.blob.data() + at);
        model->nTexBytes += w * h * 2;
    }
    return r.ok;
}

// Per-material triangle arrays from the objects' faces; false without memory.
bool TranslateModel(tagGMODEL *model) {
    const int32_t nm = model->sMaterialCount;
    // A first pass counts triangles so that each vertex array is allocated once at its exact size.
    // The counting rule here and the skipping rule in the second pass must agree, or the arrays
    // would be overrun.
    std::vector<int32_t> tris(static_cast<size_t>(nm), 0);
    for (int32_t o = 0; o < model->sObjectCount; ++o) {
        const tagGMODELOBJECT &obj = model->pstObjects[o];
        for (int32_t f = 0; f < obj.nFaceCount; ++f) {
            const int32_t *face = obj.pnFaces + static_cast<ptrdiff_t>(f) * kFaceInts;
            // A material with two quads and one triangle counts 5 triangles, which makes 15
            // vertices.
            tris[static_cast<size_t>(face[2])] += face[0] == 4 ? 2 : face[0] == 3 ? 1 : 0;
        }
    }
    for (int32_t m = 0; m < nm; ++m) {
        tagGMODELMATERIAL &mat = model->pstMaterials[m];
        // A material without triangles keeps a null array, which the drawer skips.
        if (tris[static_cast<size_t>(m)] > 0) {
            mat.pfVertices = static_cast<float *>(
                Alloc(model, static_cast<size_t>(tris[static_cast<size_t>(m)]) * 3 * kVertexBytes));
            if (mat.pfVertices == nullptr) {
                return false;
            }
        }
    }
    for (int32_t o = 0; o < model->sObjectCount; ++o) {
        const tagGMODELOBJECT &obj = model->pstObjects[o];
        for (int32_t f = 0; f < obj.nFaceCount; ++f) {
            const int32_t *face = obj.pnFaces + static_cast<ptrdiff_t>(f) * kFaceInts;
            if (face[0] != 3 && face[0] != 4) {
                continue;
            }
            tagGMODELMATERIAL &mat = model->pstMaterials[face[2]];
            auto point = [&](int32_t c) {
                const float *p = obj.pfPoints + 3 * static_cast<ptrdiff_t>(face[3 + c]);
                return tagGVEC3F{p[0], p[1], p[2]};
            };
            // The uv pairs lie in the int record as float bits, after 3 header ints and 4 index
            // slots. Pairs the face did not supply are still zero from Alloc.
            const float *uv = reinterpret_cast<const float *>(face + 7);
            tagGVEC3F n;
            // Passing corner 2 before corner 1 turns the normal to the side from which corners 0,
            // 1, 2 run clockwise. The whole face shares it, and a quad takes it from its first
            // three corners.
            GVec_GetNormal3f(point(0), point(2), point(1), &n);
            auto emit = [&](int32_t c) {
                float *v = mat.pfVertices + static_cast<ptrdiff_t>(mat.nVertexCount) * GMODEL_VERTEX_FLOATS;
                const tagGVEC3F p = point(c);
                const float out[GMODEL_VERTEX_FLOATS] = {p.x, p.y, p.z, n.x, n.y, n.z, uv[2 * c], uv[2 * c + 1]};
                std::memcpy(v, out, sizeof(out));
                ++mat.nVertexCount;
            };
            emit(0);
            emit(1);
            emit(2);
            // A quad is split along the diagonal 0-2 into 0, 1, 2 and 0, 2, 3, which keeps the
            // winding of both halves the same.
            if (face[0] == 4) {
                emit(0);
                emit(2);
                emit(3);
            }
        }
    }
    return true;
}

// The pointers are cleared because ReleaseContents goes over the same objects again after the MQO
// reader has; without that they would be freed twice. The null test covers NDS models, which carry
// an object count but no object array.
void FreeObjects(tagGMODEL *model) {
    for (int32_t o = 0; model->pstObjects != nullptr && o < model->sObjectCount; ++o) {
        Gfree(model->pstObjects[o].pfPoints);
        Gfree(model->pstObjects[o].pnFaces);
        model->pstObjects[o].pfPoints = nullptr;
        model->pstObjects[o].pnFaces = nullptr;
    }
}

// Frees what the model holds but not the model itself, and copes with one abandoned at any point
// of reading. It deletes GL textures, so it belongs on the GL thread while the context exists.
void ReleaseContents(tagGMODEL *model) {
    FreeObjects(model);
    Gfree(model->pstObjects);
    for (int32_t m = 0; model->pstMaterials != nullptr && m < model->sMaterialCount; ++m) {
        tagGMODELMATERIAL &mat = model->pstMaterials[m];
        if (mat.unTexture != 0) {
            GLCM_DeleteTextures(1, &mat.unTexture);
        }
        Gfree(mat.pfVertices);
    }
    Gfree(model->pstMaterials);
    model->pstObjects = nullptr;
    model->pstMaterials = nullptr;
}

// Two keys name the same model when the third keys are equal and the first keys agree in their
// upper 16 bits: 0x00120001 matches 0x0012FFFF but not 0x00130001. The second and fourth keys play
// no part.
bool SameModel(int32_t k0a, int32_t k2a, int32_t k0b, int32_t k2b) {
    return k2a == k2b && (static_cast<uint32_t>(k0a) >> 16) == (static_cast<uint32_t>(k0b) >> 16);
}

}  // namespace

// Expects a zero-filled model and fills it from the first part of the blob: materials with their
// textures, then objects, then the triangle arrays. On 0 the model may be partly built, and the
// caller has to release it, as GModel_Load does.
int32_t GMqo_ParseMqoFile(const uint8_t *blob, int32_t size, tagGMODEL *model) {
    if (blob == nullptr || size < 1 || model == nullptr) {
        return 0;
    }
    Reader r{std::span<const uint8_t>(blob, static_cast<size_t>(size))};
    const int32_t parts = r.i32(0);
    const int32_t textures = r.i32(4);
    if (!r.ok || parts < 1 || textures < 0) {
        return 0;
    }
    // The part table follows the two counts and the texture directory: with 3 textures it starts
    // at 8 + 40 * 3 = 128.
    const int64_t partAt = 8 + kDirRecord * textures;
    if (!r.has(partAt, kPartRecord * parts)) {
        return 0;
    }
    // A hidden model counts as a success with no contents. It can then sit in the cache and be
    // skipped when drawing, instead of being requested again for each object.
    if (r.u8(partAt + kHiddenByte) == 1) {
        model->sHidden = 1;
        return 1;
    }
    const int64_t m = r.i32(partAt);
    const int32_t objects = r.i32(m);
    const int32_t materials = r.i32(m + 4);
    // The object count is stored in 16 bits, hence the INT16_MAX limit.
    if (!r.ok || objects < 1 || objects > INT16_MAX || materials < 1 || materials > GMODEL_MAX_MATERIALS) {
        return 0;
    }
    model->pstMaterials = static_cast<tagGMODELMATERIAL *>(
        Alloc(model, sizeof(tagGMODELMATERIAL) * static_cast<size_t>(materials)));
    model->pstObjects =
        static_cast<tagGMODELOBJECT *>(Alloc(model, sizeof(tagGMODELOBJECT) * static_cast<size_t>(objects)));
    if (model->pstMaterials == nullptr || model->pstObjects == nullptr) {
        return 0;
    }
    // The counts are set only once both arrays exist, so the release loops never run over a
    // missing one.
    model->sMaterialCount = static_cast<int16_t>(materials);
    model->sObjectCount = static_cast<int16_t>(objects);
    const int64_t matAt = m + 8 + kDirRecord * objects;
    // Covers the whole material table at once; the memcpy below reads the blob directly and has no
    // check of its own.
    if (!r.has(matAt, kMaterialRecord * materials)) {
        return 0;
    }
    for (int32_t i = 0; i < materials; ++i) {
        const int64_t rec = matAt + kMaterialRecord * i;
        tagGMODELMATERIAL &mat = model->pstMaterials[i];
        std::memcpy(mat.aucData, blob + rec + kMaterialDataAt, sizeof(mat.aucData));
        if (r.i32(rec + kMaterialHasTexAt) == 0) {
            continue;
        }
        const int32_t index = r.i32(rec + kMaterialTexIndexAt);
        if (index < 0 || index >= textures) {
            return 0;
        }
        const int64_t t = r.i32(8 + kDirRecord * index);
        if (!r.has(t, 4)) {
            return 0;
        }
        // Stored in the material at once, so a failed upload still gets its texture deleted with
        // the model. Materials sharing a directory entry each get a texture of their own, which
        // lets each one be deleted separately.
        mat.unTexture = NewTexture();
        if (mat.unTexture == 0) {
            // No texture from GL: the materials after this one stay empty.
            for (int32_t k = i + 1; k < materials; ++k) {
                std::memset(&model->pstMaterials[k], 0, sizeof(tagGMODELMATERIAL));
            }
            break;
        }
        if (!UploadMqoTexture(r, t, model)) {
            return 0;
        }
    }
    for (int32_t o = 0; o < objects; ++o) {
        // Object offsets count from the part data at m, whereas texture offsets count from the
        // start of the blob.
        const int64_t at = m + r.i32(m + 8 + kDirRecord * o);
        const int32_t points = r.i32(at);
        const int32_t faces = r.i32(at + 4);
        // Each point takes 12 bytes, so this bounds the count by the blob before memory is
        // requested for it.
        if (!r.ok || points < 0 || faces < 0 || !r.has(at + 8, 12 * static_cast<int64_t>(points))) {
            return 0;
        }
        tagGMODELOBJECT &obj = model->pstObjects[o];
        obj.nVertexCount = points;
        obj.nFaceCount = faces;
        // At least one point is requested, so an empty object does not ask for zero bytes, where a
        // null result could not be told from lack of memory. The face array does the same.
        obj.pfPoints = static_cast<float *>(Alloc(model, sizeof(float) * 3 * static_cast<size_t>(std::max(points, 1))));
        // A face takes at least 12 bytes of the blob: the count is bounded by it.
        if (faces > size / 12) {
            return 0;
        }
        obj.pnFaces = static_cast<int32_t *>(
            Alloc(model, sizeof(int32_t) * kFaceInts * static_cast<size_t>(std::max(faces, 1))));
        if (obj.pfPoints == nullptr || obj.pnFaces == nullptr) {
            return 0;
        }
        // Faces vary in length, so p has to walk through them in order: 12 bytes of header, 4 per
        // corner and 8 per uv pair. A triangle with three pairs takes 12 + 12 + 24 = 48 bytes.
        int64_t p = at + 8;
        for (int32_t i = 0; i < 3 * points; ++i, p += 4) {
            obj.pfPoints[i] = r.f32(p);
        }
        for (int32_t f = 0; f < faces; ++f) {
            int32_t *face = obj.pnFaces + static_cast<ptrdiff_t>(f) * kFaceInts;
            const int32_t n = r.i32(p);
            const int32_t k = r.i32(p + 4);
            const int32_t material = r.i32(p + 8);
            p += 12;
            // These limits keep the face inside its 15-int record and let TranslateModel use the
            // material number as an index without checking again. Faces with fewer than 3 corners
            // pass here but yield no triangles.
            if (!r.ok || n < 0 || n > kMaxCorners || k < 0 || k > kMaxCorners || material < 0 ||
                material >= materials) {
                return 0;
            }
            face[0] = n;
            face[1] = k;
            face[2] = material;
            for (int32_t c = 0; c < n; ++c, p += 4) {
                face[3 + c] = r.i32(p);
                // TranslateModel reads points through these indices unchecked, so a bad one has to
                // be refused here.
                if (face[3 + c] < 0 || face[3 + c] >= points) {
                    return 0;
                }
            }
            auto *uv = reinterpret_cast<float *>(face + 7);
            for (int32_t c = 0; c < 2 * k; ++c, p += 4) {
                uv[c] = r.f32(p);
            }
            if (!r.ok) {
                return 0;
            }
        }
    }
    const bool done = TranslateModel(model);
    // Points and faces are only raw material for the triangle arrays; they are freed whether or
    // not the translation succeeded.
    FreeObjects(model);
    return done ? 1 : 0;
}

// Unlike the MQO reader this one follows pointers in ready structures, and size is only tested for
// being positive. Pixels and vertices are copied out, so the source can be given back afterwards.
// On 0 the caller releases the model.
int32_t GNds_ParseNdsData(const tagGNDSMODEL *nds, int32_t size, tagGMODEL *model) {
    if (nds == nullptr || size < 1 || model == nullptr) {
        return 0;
    }
    // GModel_Load later writes its own third key over this one.
    model->anKey[2] = nds->sKey;
    const int32_t objects = nds->sObjectCount;
    // Only the low 16 bits count, read as signed: 0x00010002 gives 2, and 0x8000 turns negative
    // and is refused.
    const int32_t materials = static_cast<int16_t>(nds->nMaterialCount & 0xFFFF);
    if (objects < 1 || materials < 1 || materials > GMODEL_MAX_MATERIALS || nds->pstObjects == nullptr ||
        nds->pstMaterials == nullptr) {
        return 0;
    }
    model->pstMaterials = static_cast<tagGMODELMATERIAL *>(
        Alloc(model, sizeof(tagGMODELMATERIAL) * static_cast<size_t>(materials)));
    if (model->pstMaterials == nullptr) {
        return 0;
    }
    model->sMaterialCount = static_cast<int16_t>(materials);
    model->sObjectCount = static_cast<int16_t>(objects);
    bool textures = true;
    for (int32_t i = 0; i < materials && textures; ++i) {
        const tagGMIPTEXTURE &tex = nds->pstMaterials[i];
        // A material without a picture keeps texture 0, but its triangles are still built and
        // drawn.
        if (tex.ucLevels == 0 || tex.usWidth == 0 || tex.usHeight == 0 || tex.pPixels == nullptr) {
            continue;
        }
        tagGMODELMATERIAL &mat = model->pstMaterials[i];
        mat.unTexture = NewTexture();
        if (mat.unTexture == 0) {
            // Running out of texture ids ends only the texture step; the geometry is still read,
            // and the remaining materials stay untextured.
            textures = false;
            break;
        }
        int32_t format = 0, type = 0, bytes = 0;
        if (tex.ucBitsPerTexel == 16) {
            format = GLCM_RGB, type = GLCM_UNSIGNED_SHORT_5_6_5, bytes = 2;
        } else if (tex.ucBitsPerTexel == 24) {
            format = GLCM_RGB, type = GLCM_UNSIGNED_BYTE, bytes = 3;
        } else if (tex.ucBitsPerTexel == 32) {
            format = GLCM_RGBA, type = GLCM_UNSIGNED_BYTE, bytes = 4;
        }
        const uint8_t *pixels = tex.pPixels;
        GLCM_PixelStore(1);
        // Levels lie back to back, each side halved: for a 16 x 8 picture of 16 bits, level 0
        // takes 256 bytes and level 1 (8 x 4) starts right after it. A bit depth other than 16, 24
        // or 32 leaves bytes at 0 and uploads nothing.
        for (int32_t j = 0; bytes != 0 && j < tex.ucLevels && (tex.usWidth >> j) > 0 && (tex.usHeight >> j) > 0;
             ++j) {
            const int32_t w = tex.usWidth >> j, h = tex.usHeight >> j;
            GLCM_TexImage2D(j, format, w, h, format, type, pixels);
            pixels += static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytes);
            model->nTexBytes += w * h * 2;
        }
    }
    // Counts vertices, three per face, where TranslateModel counts triangles.
    std::vector<int32_t> counts(static_cast<size_t>(materials), 0);
    for (int32_t o = 0; o < objects; ++o) {
        const tagGNDSOBJECT &obj = nds->pstObjects[o];
        for (int32_t f = 0; f < obj.sFaceCount; ++f) {
            const tagGNDSFACE &face = obj.pstFaces[f];
            // A face naming a material the model does not have is refused.
            if (face.sMaterial < 0 || face.sMaterial >= materials || face.pfVertices == nullptr) {
                return 0;
            }
            counts[static_cast<size_t>(face.sMaterial)] += 3;
        }
    }
    for (int32_t m = 0; m < materials; ++m) {
        if (counts[static_cast<size_t>(m)] > 0) {
            model->pstMaterials[m].pfVertices = static_cast<float *>(
                Alloc(model, static_cast<size_t>(counts[static_cast<size_t>(m)]) * kVertexBytes));
            if (model->pstMaterials[m].pfVertices == nullptr) {
                return 0;
            }
        }
    }
    for (int32_t o = 0; o < objects; ++o) {
        const tagGNDSOBJECT &obj = nds->pstObjects[o];
        for (int32_t f = 0; f < obj.sFaceCount; ++f) {
            const tagGNDSFACE &face = obj.pstFaces[f];
            tagGMODELMATERIAL &mat = model->pstMaterials[face.sMaterial];
            // A face brings three finished vertices in the interleaved layout, so they are copied
            // unchanged. The material index was checked in the counting pass.
            std::memcpy(mat.pfVertices + static_cast<ptrdiff_t>(mat.nVertexCount) * GMODEL_VERTEX_FLOATS,
                        face.pfVertices, 3 * static_cast<size_t>(kVertexBytes));
            mat.nVertexCount += 3;
        }
    }
    return 1;
}

/* ---- Cache --------------------------------------------------------------------------- */

void GModel_Release(tagGMODEL *model) {
    // Null is accepted because GModel_Load comes here even when the model itself could not be
    // allocated. A model still in the cache has to be taken out of its slot by the caller.
    if (model == nullptr) {
        return;
    }
    ReleaseContents(model);
    Gfree(model);
}

void GModel_ReleaseAll(void) {
    for (int32_t i = 0; i < s_nModelCount; ++i) {
        GModel_Release(s_apModels[i]);
        s_apModels[i] = nullptr;
    }
    s_nModelCount = 0;
}

// A hit moves to the front, which keeps the last slot the least recently used one. Finding C in A,
// B, C shifts A and B up by one and leaves C, A, B.
tagGMODEL *GModel_Find(int32_t k0, int32_t, int32_t k2) {
    for (int32_t i = 0; i < s_nModelCount; ++i) {
        tagGMODEL *m = s_apModels[i];
        if (SameModel(m->anKey[0], m->anKey[2], k0, k2)) {
            std::memmove(&s_apModels[1], &s_apModels[0], sizeof(tagGMODEL *) * static_cast<size_t>(i));
            s_apModels[0] = m;
            return m;
        }
    }
    return nullptr;
}

// Asks the callback for the data, builds a model from it and puts that in the cache. A failure
// caches nothing, so the next draw of the object asks again.
tagGMODEL *GModel_Load(int32_t k0, int32_t k1, int32_t k2, int32_t k3) {
    if (g_CBFunc.pfnGetObject == nullptr) {
        return nullptr;
    }
    int32_t size = 0;
    void *data = nullptr;
    int32_t type = 0;
    if (g_CBFunc.pfnGetObject(0, k0, k1, static_cast<uint32_t>(k2), k3, &size, &data, &type) == 0) {
        return nullptr;
    }
    auto *model = static_cast<tagGMODEL *>(Gmalloc(sizeof(tagGMODEL)));
    int32_t ok = 0;
    if (model != nullptr) {
        // The readers and the release code both rely on zeroes in whatever has not been filled
        // yet.
        std::memset(model, 0, sizeof(*model));
        model->nBytes = static_cast<int32_t>(sizeof(tagGMODEL));
        if (type == GMODEL_TYPE_NDS) {
            ok = GNds_ParseNdsData(static_cast<const tagGNDSMODEL *>(data), size, model);
        } else if (type == GMODEL_TYPE_MQO) {
            ok = GMqo_ParseMqoFile(static_cast<const uint8_t *>(data), size, model);
        } else {
            // Any other type gives an empty model that is cached like the rest and draws nothing.
            ok = 1;
        }
    }
    // The call with 1 pairs with the successful call with 0 above. It comes before the result is
    // tested, so it is also made when reading or allocation failed, and data must not be used
    // after it.
    g_CBFunc.pfnGetObject(1, k0, k1, static_cast<uint32_t>(k2), k3, nullptr, nullptr, nullptr);
    if (ok == 0) {
        GModel_Release(model);
        return nullptr;
    }
    model->anKey[0] = k0;
    model->anKey[1] = k1;
    model->anKey[2] = k2;
    model->anKey[3] = k3;
    ++s_nLoads;
    return GModel_Add(model);
}

// Takes ownership of the model and puts it at the front.
tagGMODEL *GModel_Add(tagGMODEL *model) {
    if (model == nullptr) {
        return nullptr;
    }
    // With all slots taken, the model in the last one, found or added longest ago, is released.
    // This also leaves room for the shift below.
    if (s_nModelCount == GMODEL_CACHE_SLOTS) {
        GModel_Release(s_apModels[GMODEL_CACHE_SLOTS - 1]);
        s_apModels[GMODEL_CACHE_SLOTS - 1] = nullptr;
        --s_nModelCount;
    }
    std::memmove(&s_apModels[1], &s_apModels[0], sizeof(tagGMODEL *) * static_cast<size_t>(s_nModelCount));
    s_apModels[0] = model;
    ++s_nModelCount;
    return model;
}

// Releases the models not drawn since the previous call and closes the gaps, keeping the order: A
// used, B unused, C used becomes A, C. Models whose third key is 0 stay even when unused.
void GModel_DealUnUse(void) {
    int32_t kept = 0;
    for (int32_t i = 0; i < s_nModelCount; ++i) {
        tagGMODEL *m = s_apModels[i];
        // Cleared before the model may be written back, because kept can equal i and clearing
        // afterwards would lose it.
        s_apModels[i] = nullptr;
        if (m->anKey[2] != 0 && m->sUsed == 0) {
            GModel_Release(m);
            continue;
        }
        // The mark has to be earned again by a draw before the next call.
        m->sUsed = 0;
        s_apModels[kept++] = m;
    }
    s_nModelCount = kept;
}

int32_t GModel_IsNearEye(const tagGGIMODELOBJ *model) {
    // Only a nearly top-down view can have models behind the eye point.
    constexpr float kNearEyePitch = 20.0f;
    const tagGMAPOBJATTR &view = g_CurMapObjAttr;
    if (model == nullptr || !(view.fPitch < kNearEyePitch)) {
        return 0;
    }
    // Subtracting as 64-bit integers before the conversion avoids overflow and keeps small
    // distances: 100000001 - 100000000 is 1 here, but 0 if both were made floats first.
    const tagGVEC2F offset = {static_cast<float>(static_cast<int64_t>(model->nX) - view.nCenterX),
                              static_cast<float>(static_cast<int64_t>(model->nZ) - view.nCenterY)};
    tagGVEC2F turned;
    GVec_RotateVec2f_Deg(offset, -view.fRotation, &turned);
    // The offset has been turned back by the view's rotation, so a negative y means below the view
    // centre in the turned frame, whatever the heading.
    return turned.y < 0.0f ? 1 : 0;
}

/* ---- Drawing -------------------------------------------------------------------------- */

void GModel_DrawOneModel(const tagGMODEL *model) {
    // Uploads to the current program, so GLCM_Shader has to come before this function; the reset
    // at the end undoes the per-object matrix.
    GLCM_SetModelView(model->afPosition, model->afRotation, model->afScale);
    // The arrays are in client memory. With a buffer bound, GL would take the pointers below as
    // offsets into that buffer.
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    for (int32_t m = 0; m < model->sMaterialCount; ++m) {
        const tagGMODELMATERIAL &mat = model->pstMaterials[m];
        if (mat.pfVertices == nullptr || mat.nVertexCount <= 0) {
            continue;
        }
        GLCM_BindTexture(mat.unTexture);
        GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, mat.pfVertices);
        GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, mat.pfVertices + 6);
        GLCM_VertexAttribPointer(GSHADER_ATTR_NORMAL, 3, GLCM_FLOAT, 0, kVertexBytes, mat.pfVertices + 3);
        GLCM_DrawArrays(GLCM_TRIANGLES, 0, mat.nVertexCount);
        GLCM_BindTexture(0);
    }
    GLCM_ResetModelView();
}

void GRender_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count) {
    GRaiseObj_SetCompositeColour(GRender_PackColour(attr->stPolygon.stFillColor));
    GRender_CheckRending(GRENDER_MODE_3D);
    GLCM_Shader(GSHADER_TEXTURE);
    // Goes to the current program, hence after GLCM_Shader.
    GLCM_Color(0xFFFFFFFFu);
    uint32_t option = GLCM_OPT_TEXCOORD | GLCM_OPT_NORMAL | GLCM_OPT_CULL_CCW;
    if (attr->stWords.bNoDepth != 1) {
        option |= GLCM_OPT_DEPTH;
    }
    if (!s_bPoiOpen) {
        option |= GLCM_OPT_BLEND;
    }
    GLCM_RenderOption(option);
    const tagGMAPOBJATTR &view = g_CurMapObjAttr;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIMODELOBJ &o = models[i];
        if (s_bPoiOpen) {
            bool seen = false;
            // Looks for the model among those already met since the list was opened. SameModel
            // decides, so objects that differ only in their second or fourth key count as repeats.
            for (int32_t k = 0; k < s_nPoiCount && !seen; ++k) {
                int32_t key[4];
                std::memcpy(key, s_aucPoiKeys[k], sizeof(key));
                seen = SameModel(key[0], key[2], o.anKey[0], o.anKey[2]);
            }
            if (seen) {
                continue;
            }
            // Recorded before loading, so a model that fails to load is not tried again within
            // this list. Once the key table is full, further models are drawn without being
            // recorded and may repeat.
            if (s_nPoiCount < GMODEL_POI_KEYS) {
                std::memcpy(s_aucPoiKeys[s_nPoiCount++], o.anKey, sizeof(s_aucPoiKeys[0]));
            }
        }
        tagGMODEL *model = GModel_Find(o.anKey[0], o.anKey[1], o.anKey[2]);
        if (model == nullptr) {
            model = GModel_Load(o.anKey[0], o.anKey[1], o.anKey[2], o.anKey[3]);
        }
        // A hidden model is left before it is marked as used, so GModel_DealUnUse drops it unless
        // its third key is 0.
        if (model == nullptr || model->sHidden == 1) {
            continue;
        }
        model->sUsed = 1;
        // The cached model is shared by every object that names it, so its placement is rewritten
        // for each object just before the draw.
        model->afPosition[0] = static_cast<float>(o.nX);
        model->afPosition[1] = static_cast<float>(o.nY);
        model->afPosition[2] = static_cast<float>(o.nZ);
        model->afRotation[0] = 0.0f;
        model->afRotation[1] = static_cast<float>(-o.nAngle1);
        model->afRotation[2] = static_cast<float>(-o.nAngle2);
        // Mode 0 scales x and z with the map view and keeps the height factor at 10. Other modes
        // use one factor derived from the view length for all axes. Both apply g_fLatRateRp to x
        // only.
        if (attr->stWords.nScaleMode == 0) {
            model->afScale[0] = view.fModelScale * view.fScaleX * g_fLatRateRp;
            model->afScale[1] = 10.0f;
            model->afScale[2] = view.fModelScale * view.fScaleZ;
        } else {
            const float s = g_fGeoToPix * 10.0f * view.fViewLengthFactor;
            model->afScale[0] = s * g_fLatRateRp;
            model->afScale[1] = s;
            model->afScale[2] = s;
        }
        // A percentage on top of the view scale: 150 enlarges by 1.5. 0 means no scale of its own;
        // multiplying by it would flatten the model to a point.
        if (o.nScale != 0) {
            for (float &v : model->afScale) {
                v *= static_cast<float>(o.nScale) / 100.0f;
            }
        }
        GModel_DrawOneModel(model);
    }
}

// Opening also empties the list, so each model may be drawn once more.
void GRender_BeginRend3DPoi(void) {
    s_nPoiCount = 0;
    s_bPoiOpen = true;
}

void GRender_EndRend3DPoi(void) {
    // The keys stay behind but are not consulted until the next opening clears them.
    s_bPoiOpen = false;
}

void GRender_OpenPoiList(void) {
    GRender_BeginRend3DPoi();
}

void GRender_ClosePoiList(void) {
    GRender_EndRend3DPoi();
}

// Resets the count without releasing anything, so a cache that still holds models has to go
// through GModelRender_UnInit first.
int32_t GModelRender_Init(void) {
    s_nModelCount = 0;
    s_nLoads = 0;
    s_bPoiOpen = false;
    s_nPoiCount = 0;
    return 1;
}

// Deletes textures along with the models, so it has to run before the GL context goes away.
void GModelRender_UnInit(void) {
    GModel_ReleaseAll();
}

int32_t GModel_GetCount(void) {
    return s_nModelCount;
}

// Counts models that were built and cached, including hidden and empty ones; failed attempts are
// not in it.
int64_t GModel_GetLoadCount(void) {
    return s_nLoads;
}
