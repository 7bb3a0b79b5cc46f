/*
 * Online 3D block cache images. See netmap_block.h.
 */
#include "Engine/data/netmap_block.h"

#include <cstdlib>
#include <cstring>

#include "Engine/frame/net/vmnet_tools.h"

namespace {

int32_t i32At(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

struct UsedPack {
    int32_t offset;  // from the image head
    int32_t csize;
    int32_t usize;
};

}  // namespace

int32_t net_BlockL_GetInfoFromMem(tagBLOCKHANDLE *handle, const uint8_t *data, int32_t length,
                                  tagBLOCKSUBMESH *record)
{
    if (handle == nullptr || data == nullptr || record == nullptr || length < NETBLOCK_OFFSETS_AT) {
        return GD_ERR_FAILED;
    }
    const int32_t count = i32At(data + NETBLOCK_IMAGE_HEAD);
    if (count <= 0 || count > BLOCKL_MAX_PACKS || NETBLOCK_OFFSETS_AT + 4 * count >= length) {
        return GD_ERR_FAILED;  // no pack, too many, or nothing behind the offsets
    }
    UsedPack used[BLOCKL_MAX_PACKS];
    int32_t usedCount = 0;
    uint64_t total = 0;
    int32_t previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = i32At(data + NETBLOCK_OFFSETS_AT + 4 * i);
        const bool ordered = i == 0 || offset > previous;
        previous = offset;
        if (offset <= 0 || !ordered || offset > length - NETBLOCK_IMAGE_HEAD - NETBLOCK_PACK_HEAD) {
            continue;  // absent, out of order, or its head is not inside the image
        }
        const uint8_t *pack = data + NETBLOCK_IMAGE_HEAD + offset;
        UsedPack &u = used[usedCount++];
        u.offset = offset;
        u.csize = i32At(pack + 16);
        u.usize = i32At(pack + 20);
        if (u.usize < 0 || u.csize < 0) {
            return GD_ERR_FAILED;
        }
        total += align4(static_cast<uint32_t>(u.usize));
    }
    if (total < 1 || total > NETBLOCK_MAX_TOTAL) {
        return GD_ERR_FAILED;
    }
    if (static_cast<uint64_t>(handle->lReadCapacity) < total || handle->pRead == nullptr) {
        auto *read = static_cast<uint8_t *>(std::malloc(total));
        if (read == nullptr) {
            return GD_ERR_FAILED;
        }
        std::free(handle->pRead);
        handle->pRead = read;
        handle->lReadCapacity = static_cast<int32_t>(total);
    }
    std::memset(handle->pRead, 0, total);
    uint32_t place = 0;
    int32_t copied = 0;
    for (int32_t i = 0; i < usedCount; ++i) {
        const UsedPack &u = used[i];
        const uint8_t *pack = data + NETBLOCK_IMAGE_HEAD + u.offset;
        if (u.csize == 0 && u.usize > 0) {
            const int64_t end = static_cast<int64_t>(NETBLOCK_IMAGE_HEAD) + u.offset + NETBLOCK_PACK_HEAD + u.usize;
            if (end > length) {
                return GD_ERR_FAILED;  // the pack's data runs past the image
            }
            std::memcpy(handle->pRead + place, pack + NETBLOCK_PACK_HEAD, static_cast<std::size_t>(u.usize));
            const uint32_t widths = static_cast<uint32_t>(i32At(pack));
            tagBLOCKSUBPACK &e = record->astPacks[copied++];
            e = tagBLOCKSUBPACK{};
            e.unPos = place;
            e.ucW0 = static_cast<uint8_t>((widths >> 4) & 3u);
            e.ucW1 = static_cast<uint8_t>((widths >> 2) & 3u);
            e.ucW2 = static_cast<uint8_t>(widths & 3u);
            e.lA = i32At(pack + 4);
            e.lB = i32At(pack + 8);
            e.lC = i32At(pack + 12);
            e.usRegion = handle->stObject.stKey.u16AdareaID;
        }
        // A compressed pack is not used, but its place is kept.
        place += align4(static_cast<uint32_t>(u.usize));
    }
    if (copied == 0) {
        return GD_ERR_FAILED;
    }
    record->lOriginX = i32At(data + NETBLOCK_IMAGE_HEAD + 4);
    record->lOriginY = i32At(data + NETBLOCK_IMAGE_HEAD + 8);
    record->lPackCount = copied;
    record->lBufSize = static_cast<int32_t>(total);
    record->pBuf = handle->pRead;
    return 0;
}

int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *record)
{
    return BlockL_ParseOneSubMesh(record);
}

int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *result)
{
    if (result != nullptr) {
        VMNet_free(result->pData);
        *result = tagM3DRESULT{};
    }
    return 0;
}
