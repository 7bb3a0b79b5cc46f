// 3D models of the GL backend: binary MQO and NDS models written by the
// model writer load, cache and draw; hidden models, the 50-model cache and
// its key rule, the cache helpers (insertion, release of models not drawn,
// the behind-the-viewer test), the 3D-POI pass, and hostile blobs
// (truncations, counts, indices and offsets past the end) refused without a
// crash.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/gmodel.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"
#include "tools/models/model_writer.h"

namespace navi::test {
namespace {

namespace models = navi::tools::models;

// The object callback: blobs by k2 (type 0), NDS descriptions by k2 + 1000.
std::map<int32_t, std::vector<uint8_t>> s_blobs;
std::map<int32_t, const tagGNDSMODEL *> s_nds;
int s_fetches = 0;
int s_releases = 0;

int32_t GetObject(int32_t release, int32_t, int32_t, uint32_t k2, int32_t, int32_t *size, void **data, int32_t *type) {
    if (release != 0) {
        ++s_releases;
        return 0;
    }
    ++s_fetches;
    const auto key = static_cast<int32_t>(k2);
    if (auto it = s_blobs.find(key); it != s_blobs.end()) {
        *size = static_cast<int32_t>(it->second.size());
        *data = it->second.data();
        *type = GMODEL_TYPE_MQO;
        return 1;
    }
    if (auto it = s_nds.find(key); it != s_nds.end()) {
        *size = 1;
        *data = const_cast<tagGNDSMODEL *>(it->second);
        *type = GMODEL_TYPE_NDS;
        return 1;
    }
    return 0;
}

class ModelTest : public GLBackendTest {
protected:
    void SetUp() override {
        s_blobs.clear();
        s_nds.clear();
        s_fetches = s_releases = 0;
        ASSERT_TRUE(SharedContext().makeCurrent());
        GGles_SetProcAddressLoader(&platform::gl::procAddress);
        param_.stParam.pfnGetObject = GetObject;
        ASSERT_EQ(GGL_Initialize(&param_), 0);
        attr_ = FlatMapAttr();
        GGL_BeginPaint(0, nullptr);
        GGL_SetMapObjectAttr(&attr_);
    }
    // Draws one instance of model k2 (k0 upper half hi, k1 any).
    void Draw(int32_t k2, int32_t hi = 1, int32_t k1 = 0) {
        tagGGIMODELOBJ o = {};
        o.anKey[0] = hi << 16;
        o.anKey[1] = k1;
        o.anKey[2] = k2;
        o.nX = 400;
        o.nZ = 240;
        GGL_DrawModels(&style_, &o, 1);
    }
    tagGMAPOBJATTR attr_{};
    tagGGIATTR style_{};
};

TEST_F(ModelTest, MqoCubeLoadsAndDraws) {
    s_blobs[5] = models::WriteMqo(models::SampleCube());
    GLCallCounter calls;
    Draw(5);
    EXPECT_EQ(s_fetches, 1);
    EXPECT_EQ(s_releases, 1);
    ASSERT_EQ(GModel_GetCount(), 1);
    tagGMODEL *m = GModel_Find(1 << 16, 0, 5);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->sMaterialCount, 1);
    EXPECT_EQ(m->pstMaterials[0].nVertexCount, 36);  // six quads, six vertices each
    EXPECT_NE(m->pstMaterials[0].unTexture, 0u);
    EXPECT_EQ(m->pstMaterials[0].aucData[0], 1);
    EXPECT_EQ(m->nTexBytes, 2 * 2 * 2 + 1 * 1 * 2);
    EXPECT_EQ(calls.uploads().size(), 2u);  // both mip levels
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    // First face (0, 1, 2, 3): triangles A B C and A C D with the normal of (A, C, B).
    const float *v = m->pstMaterials[0].pfVertices;
    EXPECT_FLOAT_EQ(v[0], -1.0f);
    EXPECT_FLOAT_EQ(v[8], 1.0f);  // B
    EXPECT_FLOAT_EQ(v[8 * 3 + 0], -1.0f);  // A again
    EXPECT_FLOAT_EQ(v[8 * 5 + 1], 1.0f);   // D
    EXPECT_FLOAT_EQ(v[8 * 5 + 7], 1.0f);   // D's v
    EXPECT_FLOAT_EQ(v[5], -1.0f);  // (A - C) x (C - B): the face at z = -1 faces -z
    // Drawn again: no fetch.
    Draw(5);
    EXPECT_EQ(s_fetches, 1);
    // An unknown texture format (7) uploads as RGB565: 2 bytes a texel fit.
    models::MqoLayout lay;
    std::vector<uint8_t> odd = models::WriteMqo(models::SampleCube(), &lay);
    models::Put32(odd, lay.textures[0], (7 << 16) | 2);  // two levels, format 7
    s_blobs[8] = odd;
    calls.reset();
    Draw(8);
    EXPECT_NE(GModel_Find(1 << 16, 0, 8), nullptr);
    EXPECT_EQ(calls.uploads().size(), 2u);
}

TEST_F(ModelTest, HiddenModelsAreCachedButNotDrawn) {
    models::MqoModel cube = models::SampleCube();
    cube.hidden = true;
    s_blobs[6] = models::WriteMqo(cube);
    GLCallCounter calls;
    Draw(6);
    Draw(6);
    EXPECT_EQ(s_fetches, 1);
    EXPECT_EQ(GModel_GetCount(), 1);
    EXPECT_EQ(calls.count("DrawArrays"), 0);
}

TEST_F(ModelTest, CacheKeyAndEviction) {
    const std::vector<uint8_t> blob = models::WriteMqo(models::SampleCube());
    for (int32_t k = 1; k <= 51; ++k) {
        s_blobs[k] = blob;
    }
    Draw(1, 1, 7);
    Draw(1, 1, 8);   // other k1: the same model
    EXPECT_EQ(s_fetches, 1);
    Draw(1, 2, 7);   // other upper half of k0: another model
    EXPECT_EQ(s_fetches, 2);
    GModel_ReleaseAll();
    s_fetches = 0;
    for (int32_t k = 1; k <= 50; ++k) {
        Draw(k);
    }
    EXPECT_EQ(GModel_GetCount(), 50);
    GLCallCounter calls;
    Draw(51);  // evicts model 1, deleting its texture
    EXPECT_EQ(GModel_GetCount(), 50);
    EXPECT_EQ(calls.count("DeleteTextures"), 1);
    Draw(2);
    EXPECT_EQ(s_fetches, 51);
    Draw(1);
    EXPECT_EQ(s_fetches, 52);
}

// An empty cached record of key (hi << 16, k2).
tagGMODEL *Record(int32_t hi, int32_t k2) {
    auto *m = static_cast<tagGMODEL *>(Gmalloc(sizeof(tagGMODEL)));
    std::memset(m, 0, sizeof(*m));
    m->anKey[0] = hi << 16;
    m->anKey[2] = k2;
    return m;
}

TEST_F(ModelTest, AddInsertsAtTheFrontAndEvictsTheLast) {
    EXPECT_EQ(GModel_Add(nullptr), nullptr);
    for (int32_t k = 1; k <= GMODEL_CACHE_SLOTS; ++k) {
        ASSERT_EQ(GModel_Add(Record(1, k))->anKey[2], k);
    }
    EXPECT_EQ(GModel_GetCount(), GMODEL_CACHE_SLOTS);
    // Model 1 is the oldest; finding it moves it to the front, so that model
    // 2 becomes the last and the 51st record evicts it.
    ASSERT_NE(GModel_Find(1 << 16, 0, 1), nullptr);
    tagGMODEL *added = GModel_Add(Record(1, 51));
    EXPECT_EQ(GModel_GetCount(), GMODEL_CACHE_SLOTS);
    EXPECT_EQ(GModel_Find(1 << 16, 0, 2), nullptr);
    EXPECT_NE(GModel_Find(1 << 16, 0, 1), nullptr);
    EXPECT_EQ(GModel_Find(1 << 16, 0, 51), added);
    // An added model is drawn from the cache without a fetch.
    s_blobs[51] = models::WriteMqo(models::SampleCube());
    Draw(51);
    EXPECT_EQ(s_fetches, 0);
}

TEST_F(ModelTest, DealUnUseReleasesModelsNotDrawnSinceTheLastCall) {
    s_blobs[5] = models::WriteMqo(models::SampleCube());
    s_blobs[6] = s_blobs[5];
    Draw(5);
    Draw(6);
    GModel_Add(Record(1, 0));   // k2 0: never released here
    GModel_Add(Record(1, 7));   // not drawn
    ASSERT_EQ(GModel_GetCount(), 4);
    GLCallCounter calls;
    GModel_DealUnUse();
    EXPECT_EQ(GModel_GetCount(), 3);
    EXPECT_EQ(GModel_Find(1 << 16, 0, 7), nullptr);
    EXPECT_EQ(calls.count("DeleteTextures"), 0);  // model 7 had no textures
    for (int32_t k2 : {0, 5, 6}) {
        tagGMODEL *m = GModel_Find(1 << 16, 0, k2);
        ASSERT_NE(m, nullptr) << k2;
        EXPECT_EQ(m->sUsed, 0) << k2;  // the flags start again
    }
    // Only model 5 is drawn before the next call: model 6 goes, with its texture.
    Draw(5);
    calls.reset();
    GModel_DealUnUse();
    EXPECT_EQ(GModel_GetCount(), 2);
    EXPECT_EQ(GModel_Find(1 << 16, 0, 6), nullptr);
    EXPECT_NE(GModel_Find(1 << 16, 0, 5), nullptr);
    EXPECT_NE(GModel_Find(1 << 16, 0, 0), nullptr);
    EXPECT_EQ(calls.count("DeleteTextures"), 1);
}

TEST_F(ModelTest, NearEyeOnlyBehindTheCentreOfAFlatView) {
    struct Case {
        float pitch;
        float rotation;
        int32_t x, z;
        int32_t behind;
    };
    // View centre (1000, 2000).
    const Case cases[] = {
        {0.0f, 0.0f, 1000, 1990, 1},    // offset (0, -10): behind
        {0.0f, 0.0f, 1000, 2010, 0},    // in front
        {0.0f, 0.0f, 1000, 2000, 0},    // at the centre
        {19.9f, 0.0f, 1000, 1990, 1},
        {20.0f, 0.0f, 1000, 1990, 0},   // from 20 degrees on nothing is behind
        {45.0f, 0.0f, 1000, 1990, 0},
        {0.0f, 90.0f, 1010, 2000, 1},   // (10, 0) turned by -90 degrees: (0, -10)
        {0.0f, 90.0f, 990, 2000, 0},
        {0.0f, 180.0f, 1000, 2010, 1},  // half a turn: in front becomes behind
    };
    for (const Case &c : cases) {
        tagGMAPOBJATTR view = attr_;
        view.nCenterX = 1000;
        view.nCenterY = 2000;
        view.fPitch = c.pitch;
        view.fRotation = c.rotation;
        GGL_SetMapObjectAttr(&view);
        tagGGIMODELOBJ o = {};
        o.nX = c.x;
        o.nZ = c.z;
        EXPECT_EQ(GModel_IsNearEye(&o), c.behind) << c.pitch << " " << c.rotation << " " << c.x << " " << c.z;
    }
    EXPECT_EQ(GModel_IsNearEye(nullptr), 0);
}

TEST_F(ModelTest, PoiPassDrawsEachInstanceKeyOnce) {
    s_blobs[5] = models::WriteMqo(models::SampleCube());
    GLCallCounter calls;
    GGL_BeginPaint(1, nullptr);
    Draw(5);
    Draw(5);
    GGL_EndPaint(1);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    calls.reset();
    Draw(5);
    Draw(5);
    EXPECT_EQ(calls.count("DrawArrays"), 2);
}

TEST_F(ModelTest, NdsModelsLoad) {
    std::array<float, 24> tri = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    auto nds = models::BuildNds(9, {tri, tri, tri}, {0, 1, 1}, 2, 4);
    s_nds[9] = &nds->model;
    GLCallCounter calls;
    Draw(9);
    tagGMODEL *m = GModel_Find(1 << 16, 0, 9);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pstMaterials[0].nVertexCount, 3);
    EXPECT_EQ(m->pstMaterials[1].nVertexCount, 6);
    EXPECT_EQ(calls.uploads().size(), 4u);  // two levels per material
    EXPECT_EQ(calls.count("DrawArrays"), 2);
    // A face naming a third material is refused.
    auto bad = models::BuildNds(10, {tri}, {2}, 2, 4);
    s_nds[10] = &bad->model;
    Draw(10);
    EXPECT_EQ(GModel_Find(1 << 16, 0, 10), nullptr);
    EXPECT_EQ(s_releases, 2);
}

TEST_F(ModelTest, HostileMqoBlobsAreRefused) {
    models::MqoLayout lay;
    const std::vector<uint8_t> good = models::WriteMqo(models::SampleCube(), &lay);
    // Every truncation is refused; the partial record is given back.
    for (size_t n = 0; n < good.size(); ++n) {
        auto *record = static_cast<tagGMODEL *>(Gmalloc(sizeof(tagGMODEL)));
        ASSERT_NE(record, nullptr);
        std::memset(record, 0, sizeof(*record));
        EXPECT_EQ(GMqo_ParseMqoFile(good.data(), static_cast<int32_t>(n), record), 0) << n;
        GModel_Release(record);
    }
    struct Case {
        const char *what;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"material count 101", lay.mesh + 4, 101},
        {"material count 0", lay.mesh + 4, 0},
        {"object count past the end", lay.mesh, 1000000},
        {"mesh offset past the end", lay.partRecord, 1 << 30},
        {"negative mesh offset", lay.partRecord, -8},
        {"texture index past the directory", lay.materials + 44, 1},
        {"point count past the end", lay.objects[0], 1 << 28},
        {"face count past the end", lay.objects[0] + 4, 1 << 28},
        {"face material past the count", lay.objects[0] + 8 + 8 * 12 + 8, 1},
        {"face point index past the points", lay.objects[0] + 8 + 8 * 12 + 12, 8},
        {"face of 5 corners", lay.objects[0] + 8 + 8 * 12, 5},
        {"texture level past the end", lay.textures[0] + 8, 1 << 20},
        {"texture count negative", 4, -1},
    };
    int32_t key = 100;
    for (const Case &c : cases) {
        std::vector<uint8_t> blob = good;
        models::Put32(blob, c.at, c.value);
        s_blobs[key] = blob;
        Draw(key);
        EXPECT_EQ(GModel_Find(1 << 16, 0, key), nullptr) << c.what;
        ++key;
    }
    EXPECT_EQ(s_fetches, static_cast<int>(std::size(cases)));
    EXPECT_EQ(s_releases, static_cast<int>(std::size(cases)));
}

}  // namespace
}  // namespace navi::test
