// Fuzzes the decoding of the online 2D mesh cache files of one mesh from
// memory: statistics, block and pack offsets, pack headers, companion blocks
// inside the file, name packs and every section in the online byte orders.
//
// Input: three bytes (section mask, triangle lists per area, point format
// selector), then any number of cache files, each a slot index byte (taken
// modulo 20), a u32 length and that many bytes (cut at the input's end).
// A later file for the same slot replaces the earlier one.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/data/netmap_mesh.h"

namespace {

constexpr size_t kControl = 3;
constexpr size_t kFileHead = 5;
constexpr int32_t kFormats[4] = {M2DL_FORMAT_MAP, M2DL_FORMAT_WORLD, M2DL_FORMAT_NONE, M2DL_FORMAT_STANDARD};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kControl || size > (4u << 20)) {
        return 0;
    }
    tagNETMAPDECODE decode{};
    decode.unSections = data[0];
    decode.lPointMode = data[1] % 12;
    decode.lCoordType = kFormats[data[2] % 4];
    decode.alLanguage[1] = 1;
    decode.stObject.stKey.u8LayerID = 4;
    decode.stObject.unLevel = 4;
    decode.stObject.lMemberIdx = -1;
    decode.stObject.unFileType = 40;
    std::vector<std::vector<uint8_t>> files(NETMAP_SUBFILE_COUNT);
    size_t at = kControl;
    while (size - at >= kFileHead) {
        const size_t slot = data[at] % NETMAP_SUBFILE_COUNT;
        uint32_t length = 0;
        std::memcpy(&length, data + at + 1, sizeof length);
        at += kFileHead;
        const size_t n = length < size - at ? length : size - at;
        files[slot].assign(data + at, data + at + n);
        at += n;
    }
    // Each file in its own heap block, so that a read past a slot is caught.
    std::vector<tagNETMAPSUBFILE> slots(NETMAP_SUBFILE_COUNT);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty()) continue;
        slots[i].nLength = static_cast<int32_t>(files[i].size());
        slots[i].pData = files[i].data();
        slots[i].nState = files[i].size() > NETMAP_FILE_HEAD_SIZE ? NETMAP_SLOT_DATA : NETMAP_SLOT_EMPTY;
    }
    tagGMESHSTAT stat{};
    netmap_GetMapStat(slots.data(), &decode, &stat);
    tagGMESHDATA mesh{};
    if (netmap_GetMeshDataFromMem(slots.data(), &mesh, &decode) == 0) {
        // Walk what was decoded: every pointer must lie in the block.
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) sum = sum + mesh.pstRoads[i].usCount;
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            if (a.pstTriangles) sum = sum + a.pstTriangles[0].usCount;
        }
        for (uint32_t i = 0; i < mesh.unPointCount; ++i) {
            if (mesh.pstPoints[i].pszName) sum = sum + mesh.pstPoints[i].pszName[0];
        }
        netmap_FreeMeshData(&mesh);
    }
    return 0;
}
