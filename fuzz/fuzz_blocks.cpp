// Fuzzes the conversion of 3D block sub-meshes: the input is the inflated
// data of a sub-mesh's packs as the block reader hands it over (first byte:
// pack count 1 to 8 and the model id width; the rest: the packs' bytes, cut
// into equal parts at 4-byte boundaries).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/data/blockl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1048575) {
        return 0;
    }
    const int32_t packs = (data[0] & 7) + 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.resize((bytes.size() + 3) & ~size_t(3));
    if (bytes.empty()) {
        return 0;
    }
    tagBLOCKSUBMESH record{};
    record.lState = 1;
    record.lOriginX = 116375000;
    record.lOriginY = 39916666;
    record.lPackCount = packs;
    record.lBufSize = static_cast<int32_t>(bytes.size());
    record.pBuf = bytes.data();
    const uint32_t part = static_cast<uint32_t>(bytes.size() / packs) & ~3u;
    for (int32_t k = 0; k < packs; ++k) {
        record.astPacks[k].unPos = part * static_cast<uint32_t>(k);
        record.astPacks[k].ucW0 = static_cast<uint8_t>((data[0] >> 3) & 3);
        record.astPacks[k].ucW2 = static_cast<uint8_t>((data[0] >> 5) & 3);
    }
    if (BlockL_ParseOneSubMesh(&record) == 0) {
        BlockL_ReleaseOneSubMesh(&record);
    }
    return 0;
}
