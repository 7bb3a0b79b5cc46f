// Image manager: logo and mark pools, slots, texture reuse, and the facade's
// routing of pool and slot requests.
#include <gtest/gtest.h>
#include <png.h>

#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/graphics/picture/pic_fakes.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"
#include "tools/gresource/gresourcewriter.h"

using namespace pictest;
using picfix::Bytes;

namespace {

// Runs the image manager through the picture facade: each test starts it on a small resource file,
// loads PNG buffers with attributes whose flags choose a slot, a logo or mark pool, or the general
// cache, and then asks IMGM_Inquiry or the global g_stImageManage where the picture went. SetUp
// starts with backend type 0; a test that needs another type must call GPIC_DeInitialize before
// Start. The pictures stay with the manager, so the tests do not unload them.
class ImageManager : public testing::Test {
protected:
    void Start(int32_t type)
    {
        // The type must be set before GPIC_Initialize runs, since the facade starts up under it.
        g_euGGIType = type;
        // Both files have the same name. Assignment alone would construct the new object first and
        // destroy the old one afterwards, so the old one is dropped here.
        m_file.reset();
        gresource::Package pkg;
        gresource::Picture p;
        // One picture with a one-byte payload is enough to start on; the tests load their pictures
        // from buffers under other ids.
        p.id = 0x01000001;
        p.payload = {1};
        pkg.pictures.push_back(p);
        m_file = std::make_unique<TempFile>("GResource_imgm.dat", gresource::Write(pkg));
        const int32_t counts[2] = {16, 16};
        ASSERT_EQ(GPIC_Initialize(m_file->name(), counts), 0);
    }
    void SetUp() override { Start(0); }
    void TearDown() override
    {
        // Shutdown comes first, while the backend type is still the one the facade was started
        // with; only then are the type and the fakes reset.
        GPIC_DeInitialize();
        g_euGGIType = 0;
        navi::fake::reset();
        ResetTextures();
    }
    static Bytes Png(int w, int h, uint8_t v = 100)
    {
        return picfix::MakePng(w, h, PNG_COLOR_TYPE_RGB, 8, Bytes(static_cast<size_t>(w) * h * 3, v));
    }
    static tagGBITMAP *Load(const Bytes &b, int32_t id, const tagGPICATTR &r)
    {
        return GPIC_LoadBuffer(b.data(), static_cast<int32_t>(b.size()), id, &r);
    }
    std::unique_ptr<TempFile> m_file;
};

tagGPICATTR Slot(uint32_t flags, int32_t slot)
{
    tagGPICATTR r{};
    r.unFlags = flags;
    r.nSlot = slot;
    return r;
}

}  // namespace

TEST_F(ImageManager, SlotRequests)
{
    EXPECT_EQ(IMGM_IsBitmapBuffer(nullptr), 0);
    // The cases pin the edges: 0x40 accepts slots 0 and 4 but not 5, 0x100 accepts 5 but not 4,
    // and 0x4000 accepts 7 but not 6. Adding 0x400 to 0x40 keeps the request valid, while 0x40 and
    // 0x100 together are refused.
    const struct {
        uint32_t flags;
        int32_t slot;
        int32_t valid;
    } cases[] = {{0x40, 0, 1}, {0x40, 4, 1}, {0x40, 5, 0}, {0x100, 5, 1}, {0x100, 4, 0},
                 {0x4000, 7, 1}, {0x4000, 6, 0}, {0x440, 3, 1}, {0x2000, 0, 0}, {0x140, 5, 0}};
    for (const auto &c : cases) {
        const tagGPICATTR r = Slot(c.flags, c.slot);
        EXPECT_EQ(IMGM_IsBitmapBuffer(&r), c.valid) << std::hex << c.flags << " " << c.slot;
    }
}

TEST_F(ImageManager, SlotMemoryIsReusedForEqualSizes)
{
    const tagGPICATTR r = Slot(0x40, 0);
    tagGBITMAP *a = Load(Png(8, 4, 10), 1, r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, g_stImageManage.astSlot[0].pstBitmap);
    tagGBITMAP *b = Load(Png(8, 4, 20), 2, r);
    // A slot's bitmap pointer does not identify a picture: after this load a refers to picture 2
    // as well.
    EXPECT_EQ(b, a);  // same block, new picture
    EXPECT_EQ(b->nID, 2);
    // 20 >> 3 is 2 for red and blue and 20 >> 2 is 5 for green, so the pixel is 0x1000 + 0xA0 + 2.
    EXPECT_EQ(Px(b, 0, 0), 0x10A2);  // (20,20,20)
    tagGBITMAP *found = nullptr;
    EXPECT_EQ(IMGM_Inquiry(2, &r, &found), 0);
    EXPECT_EQ(IMGM_Inquiry(1, &r, &found), -1);
    // No data is needed for a picture the slot already holds, because the lookup comes before
    // decoding.
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 2, &r), b);
    tagGBITMAP *c = Load(Png(16, 4), 3, r);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_stImageManage.astSlot[0].nPixelCap, 16 * 4 * 2);
    // 0x40 with slot 5 is no slot request: the general cache takes it.
    const tagGPICATTR general = Slot(0x40, 5);
    tagGBITMAP *g = Load(Png(2, 2), 4, general);
    ASSERT_NE(g, nullptr);
    tagGLRUNODE *node = nullptr;
    EXPECT_EQ(LRU_Inquiry(g_pLRUList, 4, &general, &node), 0);
}

TEST_F(ImageManager, SecondSetIsFoundFirst)
{
    tagGPICATTR first = Slot(0x40, 1);
    tagGPICATTR second = Slot(0x440, 1);
    uint8_t px[8] = {};
    tagGBITMAPMEMORY mem{};
    // Flag 0x400 leads to astSlot2. The picture is placed there by hand, and its key is then
    // written from the first set's attributes so that a lookup with those attributes can match it.
    ASSERT_EQ(IMGM_GetBitmapMemory(9, &second, 8, 4, 0, &mem), 0);
    mem.pstBitmap->nID = 9;
    mem.pstBitmap->pPixels = px;
    IMGM_CopyBitmapAttr(&mem, &first);  // stored with the first set's key
    ASSERT_NE(Load(Png(2, 1), 9, first), nullptr);
    tagGBITMAP *found = nullptr;
    ASSERT_EQ(IMGM_Inquiry(9, &first, &found), 0);
    EXPECT_EQ(found, g_stImageManage.astSlot2[1].pstBitmap);
}

TEST_F(ImageManager, LogoPoolsRestartForLargerPicturesAndEvictTheOldest)
{
    tagGPICATTR logo{};
    logo.unFlags = 0x2;
    tagGBITMAP *a = Load(Png(4, 4), 100, logo);  // 16 pixels fit the pool
    ASSERT_NE(a, nullptr);
    tagGBITMAP *found = nullptr;
    EXPECT_EQ(IMGM_Inquiry(100, &logo, &found), 0);
    // 64 pixels exceed the 16 the pool has taken so far, so the logo pool is rebuilt for the new
    // size and picture 100 is lost with the old one.
    tagGBITMAP *big = Load(Png(8, 8), 101, logo);  // larger: the kind starts again
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(IMGM_Inquiry(100, &logo, &found), -1);
    EXPECT_EQ(IMGM_Inquiry(101, &logo, &found), 0);
    EXPECT_EQ(g_stImageManage.nLogoPixels, 64);
    // Picture 101 is already in the pool, so these hundred make 101 pictures for 100 places and
    // the last one pushes 101 out.
    for (int32_t id = 200; id < 300; ++id) {
        ASSERT_NE(Load(Png(8, 8), id, logo), nullptr) << id << " " << g_stImageManage.pstLogoList->nNodeCount << " "
                                                       << g_stImageManage.pstLogoList->nFreeHead;
    }
    EXPECT_EQ(IMGM_Inquiry(101, &logo, &found), -1);  // the 101st removed the oldest
    EXPECT_EQ(IMGM_Inquiry(200, &logo, &found), 0);
    EXPECT_EQ(g_stImageManage.pstLogoList->nNodeCount, 100);
    tagGPICATTR mark{};
    mark.unFlags = 0x1;
    ASSERT_NE(Load(Png(4, 4), 5, mark), nullptr);
    EXPECT_EQ(IMGM_Inquiry(5, &mark, &found), 0);
    const Bytes junk = {'B', 'M', 0};
    EXPECT_EQ(Load(junk, 6, mark), nullptr);
    // 64 equals the current logo size, so the logos survive, while the marks are emptied.
    EXPECT_EQ(GPIC_ResetImageManageBitmaps(64, 20), 0);
    EXPECT_EQ(IMGM_Inquiry(5, &mark, &found), -1);
    EXPECT_EQ(IMGM_Inquiry(200, &logo, &found), 0);
}

TEST_F(ImageManager, TextureReuseOnlyUnderGl)
{
    uint32_t tex = 0;
    const tagGPICATTR r = Slot(0x40, 2);
    EXPECT_EQ(IMGM_InquiryTexture(nullptr, &r, &tex), -1);
    EXPECT_EQ(tex, static_cast<uint32_t>(-1));
    GPIC_DeInitialize();
    Start(1);
    tagGBITMAP *a = Load(Png(4, 4, 1), 1, r);
    ASSERT_NE(a, nullptr);
    // The name is copied now because the next load may reuse the same header, and a->unTexture
    // would then be compared with itself.
    const uint32_t name = a->unTexture;
    EXPECT_NE(name, 0u);
    EXPECT_EQ(g_stImageManage.astSlot[2].unTexture, name);
    tagGBITMAP *b = Load(Png(4, 4, 2), 2, r);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->unTexture, name);  // uploaded into the same texture
}
