/*
 * Picture facade: the picture package reader, caller buffers, host bitmaps,
 * releasing, and start and stop of the picture layer (cache, JPEG node pool,
 * image manager). Package contents are outside input: every table entry,
 * offset and size is checked against the file length before it is used.
 */
#include "Engine/graphics/picture/gpic.h"

#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/picture/gbmp.h"
#include "Engine/graphics/picture/ggif.h"
#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gjpg.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "Engine/graphics/picture/gpng.h"
#include "Engine/graphics/picture/gshine.h"

tagGLRULIST *g_pLRUList = nullptr;

namespace {

constexpr int32_t kHeaderBytes = 32;
// The first-level offsets follow this word as 4-byte entries indexed by the id's top byte, so top
// byte 1 is read at 44.
constexpr int32_t kKindOffset = 40;
constexpr int32_t kRecordBytes = 20;
constexpr uint32_t kPvrMagic = 0x03525650;
constexpr int32_t kCacheNodes = 100;
// As many entries as nodes, so an inserted node finds an empty one. Both values sit at
// GLRU_MAX_NODES; LRU_Initialize clamps anything larger.
constexpr int32_t kCacheHash = 100;

GFILE *s_pFile = nullptr;
int64_t s_nFileLength = 0;
uint8_t s_aucHeader[kHeaderBytes];
int32_t s_nBudget = GPIC_BUDGET_SOFT;

const tagGPICATTR kZeroRequest = {};

bool ReadAt(int64_t offset, void *dst, int64_t n)
{
    // The sum is taken in 64 bits, so a large offset from the package cannot wrap past the length
    // test. In a file of 100 bytes, 4 bytes at 96 pass and 4 at 97 fail. The INT32_MAX test guards
    // the cast for Gfseek.
    if (s_pFile == nullptr || offset < 0 || n < 0 || offset + n > s_nFileLength || offset > INT32_MAX) {
        return false;
    }
    if (Gfseek(s_pFile, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) {
        return false;
    }
    return n == 0 || Gfread(dst, static_cast<int32_t>(n), s_pFile) == n;
}

bool ReadInt(int64_t offset, int32_t &v)
{
    uint8_t b[4];
    if (!ReadAt(offset, b, 4)) {
        return false;
    }
    v = static_cast<int32_t>(gpic::Le32(b));
    return true;
}

/* Decodes an image file by its first bytes (PNG, BMP, JPEG, GIF), into the
 * caller memory when mem is given. */
tagGBITMAP *DecodeImage(const uint8_t *data, int32_t len, int32_t colorKey, tagGBITMAPMEMORY *mem)
{
    // The format checks return 0 for a match, and the first match decides: when that decoder
    // fails, the data is not passed on to the next. The colour key reaches only the BMP decoder.
    if (GPNG_CheckFormatBuffer(data, len) == 0) {
        GPNGREAD r = nullptr;
        GPNGINFO i = nullptr;
        if (GPNG_CreateBuffer(data, len, &r, &i) != 0 || r == nullptr) {
            return nullptr;
        }
        tagGBITMAP *b = GPNG_LoadPNGBuffer(r, i, mem);
        GPNG_Release(r, i);
        return b;
    }
    if (GBMP_CheckFormatBuffer(data, len) == 0) {
        return GBMP_LoadBuffer(data, len, colorKey, mem);
    }
    if (GJPG_CheckFormatBuffer(data, len) == 0) {
        tagGJPGDECODER *s = nullptr;
        if (GJPG_CreateBuffer(data, len, &s) != 0) {
            return nullptr;
        }
        tagGBITMAP *b = GJPG_LoadJPGBuffer(s, mem);
        GJPG_Release(s);
        return b;
    }
    if (GGIF_CheckFormatBuffer(data, len) == 0) {
        tagGGIFDECODER *s = nullptr;
        if (GGIF_CreateBuffer(data, len, &s) != 0) {
            return nullptr;
        }
        tagGBITMAP *b = GGIF_LoadGIFBuffer(s, mem);
        GGIF_Release(s);
        return b;
    }
    return nullptr;
}

/* Pixel and alpha byte counts the decoded picture will need; false when no
 * decoder takes the buffer. */
bool ImageSizes(const uint8_t *data, int32_t len, int32_t &pixels, int32_t &alpha)
{
    // The tests run in the same order as in DecodeImage, so the counts come from the decoder that
    // will later fill the memory. A new format must be added to both at the same place.
    if (GPNG_CheckFormatBuffer(data, len) == 0) {
        GPNGREAD r = nullptr;
        GPNGINFO i = nullptr;
        if (GPNG_CreateBuffer(data, len, &r, &i) != 0 || r == nullptr) {
            return false;
        }
        const bool ok = GPNG_GetPNGInfo(r, i, &pixels, &alpha) == 0;
        GPNG_Release(r, i);
        return ok;
    }
    if (GBMP_CheckFormatBuffer(data, len) == 0) {
        return GBMP_GetBMPInfo(data, len, &pixels, &alpha) == 0;
    }
    if (GJPG_CheckFormatBuffer(data, len) == 0) {
        tagGJPGDECODER *s = nullptr;
        if (GJPG_CreateBuffer(data, len, &s) != 0) {
            return false;
        }
        const bool ok = GJPG_GetJPGInfo(s, &pixels, &alpha) == 0;
        GJPG_Release(s);
        return ok;
    }
    if (GGIF_CheckFormatBuffer(data, len) == 0) {
        tagGGIFDECODER *s = nullptr;
        if (GGIF_CreateBuffer(data, len, &s) != 0) {
            return false;
        }
        const bool ok = GGIF_GetGIFInfo(s, &pixels, &alpha) == 0;
        GGIF_Release(s);
        return ok;
    }
    return false;
}

// Says who holds a picture: General is the cache in g_pLRUList, Pool the image manager's list
// memory for request bits 0x1 and 0x2, Slot a buffer the image manager matches to the request.
enum class Kind { General, Pool, Slot };

Kind KindOf(const tagGPICATTR *r)
{
    if (r->unFlags & 0x3) {
        return Kind::Pool;
    }
    return IMGM_IsBitmapBuffer(r) ? Kind::Slot : Kind::General;
}

/* Frees a picture the cache does not hold, with its texture. */
void FreeUncached(tagGBITMAP *b)
{
    GPICI_DelTexture(b);
    Gfree(b);
}

}  // namespace

int32_t GPICI_GenTexture(tagGBITMAP *bitmap, uint32_t texFlags)
{
    // Nothing to do counts as success, so callers can treat any other value as a failure in both
    // modes.
    if (!gpic::IsGL() || bitmap == nullptr) {
        return 0;
    }
    return GGL_BitmapGenTexture(bitmap, texFlags);
}

void GPICI_DelTexture(tagGBITMAP *bitmap)
{
    if (gpic::IsGL() && bitmap != nullptr) {
        GGL_BitmapDelTexture(bitmap);
    }
}

// Takes over the picture: on 0 the cache owns it, on -1 it has already been freed and must not be
// touched. The exception is a picture with nID -1, which is refused and stays with the caller.
int32_t GPICI_AddBitmapNode(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    if (bitmap == nullptr) {
        return 1;
    }
    tagGLRULIST *l = g_pLRUList;
    if (bitmap->nID == -1) {
        return -1;
    }
    if (l == nullptr) {
        FreeUncached(bitmap);  /* no cache to take it: the picture is not kept */
        return -1;
    }
    const tagGPICATTR *r = request != nullptr ? request : &kZeroRequest;
    const int64_t cost = int64_t{bitmap->nPixelBytes} + bitmap->nAlphaBytes;
    // Room is made from the least recently used end. With a budget of 1000, 900 used and a new
    // cost of 300, pictures go until at most 700 remain counted. A picture over the whole budget
    // skips this, since LRU_Insert holds it outside the count.
    if (l->nMaxBytes != -1 && cost <= l->nMaxBytes) {
        while (l->nMaxBytes < cost + l->nUsedBytes && LRU_DeleteTail(l) == 0) {
        }
    }
    if (l->nNodeCount >= l->nMaxNode) {
        LRU_DeleteTail(l);
    }
    tagGLRUNODE *node = nullptr;
    if (LRU_GetFree(l, &node) != 0) {
        LRU_DeleteTail(l);
        bitmap->nID = -1;
        FreeUncached(bitmap);
        return -1;
    }
    node->pstBitmap = bitmap;
    if (!LRU_CopyKey(&node->stKey, r)) {
        // Linked back by hand, since bFree is still set and LRU_DeleteNode would refuse the node.
        node->pstBitmap = nullptr;
        node->bFree = 1;
        node->nNext = l->nFreeHead;
        l->nFreeHead = node->nIndex;
        bitmap->nID = -1;
        FreeUncached(bitmap);
        return -1;
    }
    LRU_Insert(l, node);
    return 0;
}

tagGBITMAP *GPICI_RGBA565_2_RGBA8888(const tagGBITMAP *b)
{
    if (b == nullptr || b->pPixels == nullptr || !gpic::SizeOk(b->nWidth, b->nHeight) ||
        b->nPixelBytes < 2 * b->nWidth * b->nHeight) {
        return nullptr;
    }
    // An alpha plane shorter than one byte per pixel is ignored and the result is 3-byte RGB. A
    // full one is interleaved as the fourth byte, so the new block needs no separate plane.
    const bool alpha = b->pAlpha != nullptr && b->nAlphaBytes >= b->nWidth * b->nHeight;
    const int32_t bpp = alpha ? 4 : 3;
    const int64_t n = int64_t{b->nWidth} * b->nHeight;
    tagGBITMAP *c = gpic::AllocBlock(n * bpp, 0, b->pstRect != nullptr ? b->nRectCount : 0);
    if (c == nullptr) {
        return nullptr;
    }
    c->nID = b->nID;
    c->unTexture = b->unTexture;
    c->stTexCoord = b->stTexCoord;
    c->nWidth = b->nWidth;
    c->nHeight = b->nHeight;
    c->nBytesPerPixel = bpp;
    c->nBitsPerPixel = 8 * bpp;
    c->nPitch = bpp * b->nWidth;
    c->ePixelFormat = alpha ? GPF_RGBA8888 : GPF_RGB888;
    // Each channel's top bits are repeated into its low bits, so that full
    // scale stays full scale: a white texture leaves what it is drawn with
    // as it is (plain shifts would darken it to 248, 252, 248).
    for (int64_t i = 0; i < n; ++i) {
        // As an example, 0x8410 splits into 16, 32 and 16 and becomes 132, 130, 132; 0xFFFF
        // becomes 255 in each channel.
        const uint32_t w = gpic::Le16(b->pPixels + 2 * i);
        const uint32_t r = (w >> 11) & 0x1F;
        const uint32_t g = (w >> 5) & 0x3F;
        const uint32_t bl = w & 0x1F;
        uint8_t *p = c->pPixels + bpp * i;
        p[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        p[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        p[2] = static_cast<uint8_t>((bl << 3) | (bl >> 2));
        if (alpha) {
            p[3] = b->pAlpha[i];
        }
    }
    if (c->nRectCount > 0) {
        std::memcpy(c->pstRect, b->pstRect, sizeof(tagGRECT) * static_cast<size_t>(c->nRectCount));
    }
    return c;
}

tagGBITMAP *GPICI_ReadFile(int32_t id)
{
    int32_t e = 0;
    if (!ReadInt(kKindOffset, e)) {
        return nullptr;
    }
    // Id 0x01020003 splits into top 1, second 2 and low 3. Ids without a top byte and negative
    // ones, -1 among them, are refused.
    const uint32_t top = static_cast<uint32_t>(id) >> 24;
    const int32_t second = (id >> 16) & 0xFF;
    const int32_t low = id & 0xFFFF;
    int32_t l1 = 0, f2 = 0, l2 = 0, f3 = 0, rec = 0;
    // Each lower table starts with the first index it covers, followed by its offsets. If the
    // second-level table starts at 1, second 2 reads its offset at l1 + 8. The order of the tests
    // matters: an offset is checked before the next read uses it.
    if (top == 0 || top > 127 || !ReadInt(kKindOffset + 4 * int64_t{top}, l1) || l1 <= 0 || !ReadInt(l1, f2) ||
        second < f2 || !ReadInt(l1 + 4 + 4 * (int64_t{second} - f2), l2) || l2 <= 0 || !ReadInt(l2, f3) ||
        low < f3 || !ReadInt(l2 + 4 + 4 * (int64_t{low} - f3), rec) || rec < 2) {
        return nullptr;
    }
    int32_t w = 0, h = 0, p = 0, a = 0, r = 0;
    if (!ReadInt(rec, w) || !ReadInt(rec + 4, h) || !ReadInt(rec + 8, p) || !ReadInt(rec + 12, a) ||
        !ReadInt(rec + 16, r) || p < 1 || a < 0 || r < 0 || r > (1 << 20)) {
        return nullptr;
    }
    const int64_t payload = int64_t{rec} + kRecordBytes;
    // Behind the record come pixels, alpha, rectangles of 16 bytes and one format word. For rec
    // 1000, p 200, a 100 and r 2, pixels start at 1020, rectangles at 1320 and the format word is
    // at 1352.
    const int64_t rectsAt = payload + p + a;
    int32_t fmt = 0;
    // The format word comes last, so reading it also proves that pixels, alpha and rectangles lie
    // inside the file before anything is allocated for them.
    if (!ReadInt(rectsAt + 16 * int64_t{r}, fmt)) {
        return nullptr;  /* the record runs past the end of the package */
    }
    uint8_t firstBytes[4] = {};
    if (p >= 4 && !ReadAt(payload, firstBytes, 4)) {
        return nullptr;
    }
    // Three storage forms: raw 16-bit pixels, a blob kept byte for byte, and an encoded image file
    // for DecodeImage. A 1 at kKindOffset rules out raw whatever fmt says.
    const bool raw = e != 1 && fmt != GPF_PVR && fmt != GPF_RAW;
    const bool blob = !raw && (fmt == GPF_RAW || gpic::Le32(firstBytes) == kPvrMagic);
    tagGBITMAP *b = nullptr;
    if (raw) {
        // A 10 x 10 picture needs p of at least 200, two bytes per pixel, and a of either 0 or
        // exactly 100.
        if (!gpic::SizeOk(w, h) || p < 2 * w * h || (a != 0 && a != w * h)) {
            return nullptr;
        }
        b = gpic::AllocBlock(p, a, r);
        if (b == nullptr || !ReadAt(payload, b->pPixels, p) || (a > 0 && !ReadAt(payload + p, b->pAlpha, a))) {
            Gfree(b);
            return nullptr;
        }
        b->ePixelFormat = fmt;
    } else if (blob) {
        b = gpic::AllocBlock(p, 0, r);
        if (b == nullptr || !ReadAt(payload, b->pPixels, p)) {
            Gfree(b);
            return nullptr;
        }
        b->ePixelFormat = fmt;
    } else {
        auto *data = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(p)));
        if (data == nullptr || !ReadAt(payload, data, p)) {
            Gfree(data);
            return nullptr;
        }
        b = DecodeImage(data, p, 1, nullptr);
        Gfree(data);
        if (b == nullptr) {
            /* No decoder takes it: the stored descriptor with zeroed pixels. */
            b = gpic::AllocBlock(p, 0, r);
            if (b == nullptr) {
                return nullptr;
            }
            b->ePixelFormat = fmt;
        }
    }
    if (b->nWidth == 0 && b->nHeight == 0) {
        b->nWidth = w;
        b->nHeight = h;
    }
    if (b->nRectCount > 0 && b->pstRect != nullptr) {
        for (int32_t i = 0; i < b->nRectCount; ++i) {
            int32_t v[4] = {};
            for (int32_t k = 0; k < 4; ++k) {
                ReadInt(rectsAt + 16 * int64_t{i} + 4 * k, v[k]);
            }
            b->pstRect[i] = {v[0], v[1], v[2], v[3]};
        }
    }
    b->nID = id;
    // Below this only raw pictures remain, so the 16-bit layout can be filled in without asking
    // again.
    if (e == 1 || fmt == GPF_PVR || fmt == GPF_RAW) {
        return b;
    }
    b->nBitsPerPixel = 16;
    b->nBytesPerPixel = 2;
    b->nPitch = 2 * w;
    if (gpic::IsGL()) {
        // The wide copy is a new block carrying the id and rectangles, so the 16-bit one is freed
        // whether or not the conversion worked; on failure the caller gets null.
        tagGBITMAP *wide = GPICI_RGBA565_2_RGBA8888(b);
        Gfree(b);
        return wide;
    }
    return b;
}

int32_t GPIC_Initialize(const GCHAR *packagePath, const int32_t *pixelCounts)
{
    static const GCHAR kModeRb[] = {'r', 'b', 0};
    // The file test also catches an earlier start that opened the package but got no memory for
    // the cache.
    if (g_pLRUList != nullptr || s_pFile != nullptr) {
        GPIC_DeInitialize();
    }
    s_pFile = packagePath != nullptr ? Gfopen(packagePath, kModeRb) : nullptr;
    if (s_pFile == nullptr) {
        return 1;
    }
    s_nFileLength = Gflength(s_pFile);
    std::memset(s_aucHeader, 0, sizeof(s_aucHeader));
    ReadAt(0, s_aucHeader, s_nFileLength < kHeaderBytes ? s_nFileLength : kHeaderBytes);
    Gfseek(s_pFile, 0, GFILE_SEEK_SET);
    g_pLRUList = static_cast<tagGLRULIST *>(Gmalloc(sizeof(tagGLRULIST)));
    if (g_pLRUList == nullptr) {
        return -1;
    }
    std::memset(g_pLRUList, 0, sizeof(tagGLRULIST));
    s_nBudget = gpic::IsGL() ? GPIC_BUDGET_GL : GPIC_BUDGET_SOFT;
    const int32_t rc = LRU_Initialize(g_pLRUList, kCacheNodes, kCacheHash, s_nBudget);
    GJPG_InitPool();
    IMGM_Init(pixelCounts);
    return rc;
}

int32_t GPIC_DeInitialize(void)
{
    IMGM_DeInit();
    if (s_pFile != nullptr) {
        Gfclose(s_pFile);
        s_pFile = nullptr;
    }
    s_nFileLength = 0;
    if (g_pLRUList != nullptr) {
        // g_pLRUList must still point at the list here: FreePicture compares against it to free
        // these pictures as engine blocks, and would otherwise sort them by request flags into the
        // pools.
        LRU_DeInitialize(g_pLRUList);
        Gfree(g_pLRUList);
        g_pLRUList = nullptr;
    }
    GJPG_ReleasePool();
    SHINE_Release();
    GBMP_FreeBitmapInfo();
    return 0;
}

tagGBITMAP *GPIC_GetBitmap(const tagGPICKEY *key)
{
    if (key == nullptr) {
        return nullptr;
    }
    tagGLRUNODE *node = nullptr;
    // unTexFlags is no part of the key, so a hit returns the picture with the texture made at its
    // first load. The cache owns the result, which lasts only until it is evicted.
    if (LRU_Inquiry(g_pLRUList, key->nID, &kZeroRequest, &node) == 0) {
        return node->pstBitmap;
    }
    tagGBITMAP *b = GPICI_ReadFile(key->nID);
    if (b == nullptr) {
        return nullptr;
    }
    if (GPICI_GenTexture(b, key->unTexFlags) != 0) {
        FreeUncached(b);
        return nullptr;
    }
    // No cleanup on failure: GPICI_AddBitmapNode has freed the picture by then.
    return GPICI_AddBitmapNode(b, &kZeroRequest) == 0 ? b : nullptr;
}

tagGBITMAP *GPIC_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr)
{
    const tagGPICATTR *r = attr != nullptr ? attr : &kZeroRequest;
    // Id -1 means do not keep: no lookup, no image manager memory, and the result belongs to the
    // caller.
    const Kind kind = id == -1 ? Kind::General : KindOf(r);
    if (id != -1) {
        tagGBITMAP *found = nullptr;
        if (kind != Kind::General) {
            if (IMGM_Inquiry(id, r, &found) == 0) {
                return found;
            }
        } else {
            tagGLRUNODE *node = nullptr;
            if (LRU_Inquiry(g_pLRUList, id, r, &node) == 0) {
                return node->pstBitmap;
            }
        }
    }
    // Tested after the lookup, so a picture already held can be fetched without its bytes.
    if (bytes == nullptr || length <= 0) {
        return nullptr;
    }
    tagGBITMAPMEMORY mem = {};
    tagGBITMAPMEMORY *target = nullptr;
    if (kind != Kind::General) {
        int32_t pixels = 0, alpha = 0;
        // Image manager pictures are decoded straight into its memory, so the sizes must be known
        // before decoding starts.
        if (!ImageSizes(bytes, length, pixels, alpha)) {
            return nullptr;
        }
        const int32_t rc = kind == Kind::Pool ? IMGM_GetListBitmapMemory(id, r, pixels, alpha, &mem)
                                              : IMGM_GetBitmapMemory(id, r, pixels, alpha, 0, &mem);
        if (mem.nMode != 1 || (kind == Kind::Pool && rc != 0)) {
            return nullptr;
        }
        target = &mem;
    }
    tagGBITMAP *b = DecodeImage(bytes, length, r->bColorKey, target);
    if (b == nullptr) {
        if (kind == Kind::Pool) {
            IMGM_RelsaseListBitmapMemory(r, &mem);
        }
        return nullptr;
    }
    if (kind == Kind::Pool) {
        IMGM_KeepUsedBlocks(r, &mem, b);
    }
    b->nID = id;
    if (gpic::IsGL()) {
        uint32_t tex = 0;
        // A texture already known for the slot is put into the picture before GPICI_GenTexture
        // runs, and whatever texture the picture holds afterwards is reported back to the image
        // manager.
        if (kind == Kind::Slot && IMGM_InquiryTexture(b, r, &tex) == 0) {
            b->unTexture = tex;
        }
        GPICI_GenTexture(b, r->unTexFlags);
        if (kind == Kind::Slot) {
            IMGM_BitmapMemoryGenTexture(r, b->unTexture);
        }
    }
    if (id == -1) {
        return b;
    }
    switch (kind) {
    case Kind::Slot:
        IMGM_CopyBitmapAttr(&mem, r);
        return b;
    case Kind::Pool:
        return IMGM_AddListBitmapMemory(b, r) == 0 ? b : nullptr;
    case Kind::General:
    default:
        return GPICI_AddBitmapNode(b, r) == 0 ? b : nullptr;
    }
}

tagGBITMAP *GPIC_LoadFile(const GCHAR *path)
{
    if (GPNG_CheckFomatName(path) == 0) {
        return GPNG_LoadFile(path);
    }
    if (GBMP_CheckFomatName(path) == 0) {
        return GBMP_LoadFile(path, nullptr);
    }
    if (GJPG_CheckFomatName(path) == 0) {
        return GJPG_LoadFile(path);
    }
    if (GGIF_CheckFomatName(path) == 0) {
        return GGIF_LoadFile(path);
    }
    return nullptr;
}

tagGBITMAP *GPIC_GenBitmap(const tagGBITMAP *bitmap, uint32_t texFlags)
{
    if (bitmap == nullptr || bitmap->nPixelBytes < 0 || bitmap->nAlphaBytes < 0 || bitmap->nRectCount < 0) {
        return nullptr;
    }
    tagGLRUNODE *node = nullptr;
    // If the id is already cached, that picture is returned and the caller's pixels are not looked
    // at, so changed contents need the old one removed first.
    if (LRU_Inquiry(g_pLRUList, bitmap->nID, &kZeroRequest, &node) == 0) {
        return node->pstBitmap;
    }
    const int32_t pixels = bitmap->pPixels != nullptr ? bitmap->nPixelBytes : 0;
    const int32_t alpha = bitmap->pAlpha != nullptr ? bitmap->nAlphaBytes : 0;
    const int32_t rects = bitmap->pstRect != nullptr ? bitmap->nRectCount : 0;
    tagGBITMAP *c = gpic::AllocBlock(pixels, alpha, rects);
    if (c == nullptr) {
        return nullptr;
    }
    // The block's own pointers are saved because the struct copy overwrites them with the
    // source's; they are put back below.
    uint8_t *p = c->pPixels;
    uint8_t *a = c->pAlpha;
    tagGRECT *rc = c->pstRect;
    *c = *bitmap;
    // The copy must not share the source's texture, or freeing one would delete it for the other.
    c->unTexture = 0;
    c->pPixels = p;
    c->pAlpha = a;
    c->pstRect = rc;
    c->nPixelBytes = pixels;
    c->nAlphaBytes = alpha;
    c->nRectCount = rects;
    if (pixels > 0) {
        std::memcpy(p, bitmap->pPixels, static_cast<size_t>(pixels));
    }
    if (alpha > 0) {
        std::memcpy(a, bitmap->pAlpha, static_cast<size_t>(alpha));
    }
    if (rects > 0) {
        std::memcpy(rc, bitmap->pstRect, sizeof(tagGRECT) * static_cast<size_t>(rects));
    }
    if (GPICI_GenTexture(c, texFlags) != 0) {
        FreeUncached(c);
        return nullptr;
    }
    if (c->nID == -1) {
        return c;  /* never cached: the copy belongs to the caller (GPIC_UnLoadBitmap) */
    }
    return GPICI_AddBitmapNode(c, &kZeroRequest) == 0 ? c : nullptr;
}

int32_t GPIC_UnLoadBitmap(tagGBITMAP *bitmap, const tagGPICATTR *attr)
{
    if (bitmap == nullptr) {
        return 1;
    }
    const tagGPICATTR *r = attr != nullptr ? attr : &kZeroRequest;
    tagGLRUNODE *node = nullptr;
    // Only the very picture that is cached may be dropped through its node; a different one with
    // the same id and key must not take it away.
    if (attr != nullptr && attr->bUncache == 1 && LRU_Inquiry(g_pLRUList, bitmap->nID, r, &node) == 0 &&
        node->pstBitmap == bitmap) {
        LRU_DeleteNode(g_pLRUList, node);
        return 0;
    }
    if (bitmap->nID != -1) {
        // A cached picture is left alone and just becomes the most recently used; without
        // bUncache, unloading it does no more than that.
        if (LRU_Inquiry(g_pLRUList, bitmap->nID, r, &node) == 0) {
            return 0;
        }
        /* Pool and slot pictures stay with the image manager. */
        tagGBITMAP *held = nullptr;
        if (attr != nullptr && KindOf(r) != Kind::General && IMGM_Inquiry(bitmap->nID, r, &held) == 0) {
            return 0;
        }
    }
    if (attr != nullptr && attr->bFreeTexture == 1) {
        GPICI_DelTexture(bitmap);
    }
    Gfree(bitmap);
    return 0;
}

int32_t GPIC_FreeCacheBitmaps(void)
{
    if (g_pLRUList == nullptr) {
        return -1;
    }
    // Pointers handed out earlier from the cache become invalid. Setting up again is needed
    // because LRU_DeInitialize drops the budget and slot arrays.
    LRU_DeInitialize(g_pLRUList);
    LRU_Initialize(g_pLRUList, kCacheNodes, kCacheHash, s_nBudget);
    return 0;
}

int32_t GPIC_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels)
{
    int32_t rc = 0;
    // Each pool is set up again only when its size changes, and a failure of the first does not
    // keep the second from being tried.
    if (logoPixels != g_stImageManage.nLogoPixels && IMGM_LogoBitmapInit(logoPixels, 0) != 0) {
        rc = -1;
    }
    if (markPixels != g_stImageManage.nMarkPixels && IMGM_MarkBitmapInit(markPixels, 0) != 0) {
        rc = -1;
    }
    return rc;
}
