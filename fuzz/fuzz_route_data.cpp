// Fuzzes the route data handle and the location-road handle over route
// network files: every graph operation the search and positioning use, on
// the meshes, links and nodes a file may hold, with a mesh corridor file for
// the level-2 corridor.
//
// Input: u16 corridor length L, L bytes of a mesh corridor file (type 11),
// then a route network file (type 43).
// Seeds (fuzz/corpus/route_data) come from tools/mapdb's route writer: the
// DISABLED_WriteFuzzSeeds case of test_route_data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/route/roul.h"

namespace {

volatile uint32_t g_sink;

constexpr uint32_t kMeshes = 5;
constexpr uint32_t kIndices = 12;

void walkHandle(tagVMROUDATAHANDLE *h)
{
    uint32_t sum = 0;
    const uint8_t slot[5] = {1, 2, 3, 8, 30};
    roul_SetParam(h, 2, slot);
    const uint32_t meshes[3] = {1, 2, 3};
    const tagVMCORRIDORREQUEST corridor = {{2, 0, 1, 1, ROULF_ID(2, 0)}, 2, meshes, 2, meshes + 1};
    roul_SetParam(h, 6, &corridor);
    roul_SetParam(h, 7, nullptr);
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        for (uint32_t mesh = 1; mesh <= kMeshes; ++mesh) {
            for (uint32_t sub = 0; sub < 3; ++sub) {
                for (uint32_t i = 0; i < kIndices; ++i) {
                    const tagGVAEOBJECTID link = {static_cast<uint8_t>(level), 0, 1, mesh, ROULF_ID(sub, i)};
                    const tagGVAEOBJECTID next = {static_cast<uint8_t>(level), 0, 1, mesh, ROULF_ID(sub, i + 1)};
                    tagVMARCINFO info;
                    if (roul_GetArcInfo(h, &link, &info)) sum += info.pArc[8];
                    const tagGVAEOBJECTID *ids = nullptr;
                    const uint8_t *values = nullptr;
                    const int32_t n = roul_GetRelateLink(h, &info.stEndNode, &ids, &values);
                    for (int32_t k = 0; k < n; ++k) {
                        sum += ids[k].unObjectID + values[k];
                        roul_CheckLimit(h, &link, &ids[k], &info.stEndNode);
                        tagVMADDEDINFO added = {link, ids[k], info.stEndNode, 0, 0};
                        roul_GetAddedInfo(h, &added);
                        sum += static_cast<uint32_t>(added.nTurnValue);
                        roul_GetCrossRoads(h, &link, 1, &ids[k], &ids, &values);
                        break;
                    }
                    roul_GetRelateLink(h, &link, &ids, &values);  // the index as a node
                    roul_CheckLimit(h, &link, &next, &link);
                    tagVMUPLINKINFO up;
                    if (roul_GetUpLinkId(h, &link, &up)) {
                        const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(h, &up.stUpLink);
                        for (uint32_t k = 0; k < down->unCount; ++k) sum += down->punLengths[k];
                    }
                    sum += roul_GetDownLinkInfo(h, &link)->unCount;
                    tagGVAEOBJECTID l1;
                    tagGVAEOBJECTID l2;
                    if (roul_GetUpRoadIds(h, &link, &l1, &l2)) sum += l1.unObjectID + l2.unObjectID;
                    roul_SetLinkSearchState(h, &link, 1);
                    sum += roul_GetLinkAvoidState(h, &link);
                }
            }
        }
        roul_FreeData(h, level);
        roul_ResetLinkSearchState(h, level);
    }
    g_sink = sum;
}

void walkLocation(tagVMLOCHANDLE *loc)
{
    uint32_t sum = 0;
    tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
    uint8_t values[ROUL_LOC_MAX_ROADS];
    for (uint32_t mesh = 1; mesh <= kMeshes; ++mesh) {
        for (uint32_t i = 0; i < kIndices; ++i) {
            const tagGVAEOBJECTID link = {0, 0, 1, mesh, ROULF_ID(0, i)};
            for (int32_t end = 0; end < 2; ++end) {
                const int32_t n = roul_GetLocRelateRoad(loc, &link, end, ids, values, ROUL_LOC_MAX_ROADS);
                for (int32_t k = 0; k < n; ++k) sum += ids[k].unObjectID + values[k];
            }
        }
    }
    g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (8u << 20)) return 0;
    const uint32_t corridor = static_cast<uint32_t>(data[0] | (data[1] << 8));
    if (corridor > size - 2) return 0;
    // Each part in its own heap block, so that a read past the end is caught.
    const std::vector<uint8_t> corr(data + 2, data + 2 + corridor);
    const std::vector<uint8_t> file(data + 2 + corridor, data + size);
    tagVMROUDATAHANDLE *h = roul_CreateHandleFromMemory(file.data(), static_cast<uint32_t>(file.size()));
    if (h) {
        roul_SetCorridorBytes(h, corr.data(), static_cast<uint32_t>(corr.size()), nullptr, 0);
        walkHandle(h);
        roul_ReleaseHandle(h);
    }
    tagVMLOCHANDLE *loc = roul_CreateLocHandleFromMemory(file.data(), static_cast<uint32_t>(file.size()));
    if (loc) {
        walkLocation(loc);
        roul_ReleaseLocHandle(loc);
    }
    return 0;
}
