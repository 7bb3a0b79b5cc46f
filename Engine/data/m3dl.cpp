// 3D data loader front: request kinds, the block reader's handles and the
// load of building sub-meshes with the online fallback. See m3dl.h.
#include "Engine/data/m3dl.h"

#include <vector>

// The online block download is bound when it is linked; without it a
// sub-mesh the city files do not hold stays unloaded.
extern "C" {
// Weak symbols resolve to null when nothing defines them, so each of these four has to be tested
// before it is called.
int32_t net_BlockL_LoadMeshData(const tagGRECT *, int32_t, const tagM3DWANT *, tagM3DRESULT *) __attribute__((weak));
int32_t net_BlockL_GetInfoFromMem(tagBLOCKHANDLE *, const uint8_t *, int32_t, tagBLOCKSUBMESH *) __attribute__((weak));
int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *) __attribute__((weak));
int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *) __attribute__((weak));
}

namespace {

// The block reader's listing call takes only the handle, so the view has to be stored there first;
// both callers do this just before BlockL_GetSubMeshInfo. Neither pointer is checked here, and the
// kind is not carried over.
void copyRequest(const tagM3DREQUEST *r, tagBLOCKHANDLE *h)
{
    h->stRect = r->stRect;
    h->lCentreX = r->lCentreX;
    h->lCentreY = r->lCentreY;
    h->lView = r->lView;
    h->lScale = r->lScale;
}

}  // namespace

// Success is 1 here, while BlockL_Init reports success as 0. The load record is only tested for a
// non-empty path and is not passed on.
int32_t m3dl_Init(const tagDBLOADINFO *load)
{
    if (!load || load->szPath[0] == 0) {
        return 0;
    }
    if (BlockL_Init() != 0) {
        return 0;
    }
    // The 3D road geometry and real-scene readers are started here too:
    // nothing else starts them.
    M3dGeo_Init();
    // Neither of these two results is looked at, so a return of 1 vouches for the block reader
    // alone.
    Real3d_Init();
    return 1;
}

int32_t m3dl_UnInit(void)
{
    // Stops in the reverse order of m3dl_Init; only the block reader's result is returned.
    Real3d_UnInit();
    M3dGeo_UnInit();
    return BlockL_UnInit();
}

int32_t m3dl_Get3dDataExist(tagM3DREQUEST *request)
{
    // Tested before the handle check below, because real-scene requests work without a block
    // handle.
    if (request && request->lKind == M3DL_KIND_REAL) {
        const tagGRECT &r = request->stRect;
        return Real3d_CheckExist(r.left, r.top, r.right, r.bottom, request->lCentreX, request->lCentreY, request->lView);
    }
    if (!request || request->lKind != M3DL_KIND_BLOCK || !request->pstHandle) {
        return M3DL_NO_DATA;
    }
    // BlockL_CheckExist.
    copyRequest(request, request->pstHandle);
    // Existence is answered by running the full listing, so the call also leaves this request's
    // rectangle and view in the handle.
    return BlockL_GetSubMeshInfo(request->pstHandle) == 0 ? M3DL_NO_DATA : M3DL_BLOCK_DATA;
}

int32_t m3dl_GetSubMeshInfo(tagM3DREQUEST *request, void **list)
{
    if (request && request->lKind == M3DL_KIND_REAL) {
        const tagGRECT &r = request->stRect;
        // Starts as null so that the caller gets a defined pointer even if the reader sets none.
        tagREAL3DITEM *items = nullptr;
        const int32_t n = Real3d_GetSubMeshInfo(r.left, r.top, r.right, r.bottom, request->lCentreX, request->lCentreY,
                                                request->lView, &items);
        if (list) *list = items;
        return n;
    }
    // On this path *list is left untouched, so the caller should rely on the count of 0 and not on
    // the pointer.
    if (!request || request->lKind != M3DL_KIND_BLOCK || !request->pstHandle) {
        return 0;
    }
    copyRequest(request, request->pstHandle);
    const int32_t n = BlockL_GetSubMeshInfo(request->pstHandle);
    if (list) {
        *list = request->pstHandle->pstItems;
    }
    return n;
}

// Works in two passes: the city files first, then one online request for whatever failed. Every
// path returns 0, so the outcome has to be read from the records themselves.
int32_t m3dl_LoadReal3DCType(tagM3DREQUEST *request, int32_t count, tagBLOCKSUBMESH **records)
{
    if (!request || !records || !request->pstHandle) {
        return 0;
    }
    tagBLOCKHANDLE *h = request->pstHandle;
    // A count of -3 becomes 0, and one above BLOCKL_MAX_ITEMS is cut to it; records past the limit
    // are ignored.
    const int32_t n = count < 0 ? 0 : (count > BLOCKL_MAX_ITEMS ? BLOCKL_MAX_ITEMS : count);
    // The memory cap walks 128 slots: a shorter array is padded with nulls.
    tagBLOCKSUBMESH *all[BLOCKL_MAX_ITEMS] = {};
    for (int32_t i = 0; i < n; ++i) {
        all[i] = records[i];
    }
    std::vector<bool> loaded(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
        // The order matters: a null record is skipped, and parsing runs only after a load that
        // returned 0. A record that loads but fails to parse stays unmarked and is asked for
        // online.
        if (records[i] && BlockL_LoadSubMeshData(h, records[i]) == 0 && BlockL_ParseOneSubMesh(records[i]) == 0) {
            loaded[static_cast<size_t>(i)] = true;
            BlockL_ControlMaxMem(all);
        }
    }
    std::vector<tagM3DWANT> wants;
    std::vector<tagM3DRESULT> results;
    for (int32_t i = 0; i < n; ++i) {
        if (!loaded[static_cast<size_t>(i)] && records[i]) {
            // Wants and results grow in step, and lIndex remembers the record's place. If records
            // 1 and 3 of four fail, wants[1].lIndex is 3, so results[1] later fills records[3].
            wants.push_back({i, records[i]->stKey});
            tagM3DRESULT r{};
            r.stKey = records[i]->stKey;
            results.push_back(r);
        }
    }
    if (wants.empty() || !net_BlockL_LoadMeshData ||
        net_BlockL_LoadMeshData(&request->stRect, static_cast<int32_t>(wants.size()), wants.data(), results.data()) != 0) {
        return 0;
    }
    for (size_t k = 0; k < results.size(); ++k) {
        tagM3DRESULT &r = results[k];
        // Only state 1 carries data, so other entries have nothing to parse or release.
        if (r.lState != 1) {
            continue;
        }
        // Set before the parse below, which receives the handle but no region argument.
        h->stObject.stKey.u16AdareaID = r.usRegion;
        // Pairs by position, so the download must keep the results in the order of the wants.
        tagBLOCKSUBMESH *record = records[wants[k].lIndex];
        if (net_BlockL_GetInfoFromMem && net_BlockL_ParseOneSubMesh &&
            net_BlockL_GetInfoFromMem(h, r.pData, r.lLength, record) == 0 && net_BlockL_ParseOneSubMesh(record) == 0) {
            BlockL_ControlMaxMem(all);
        }
        // Released whether or not parsing succeeded, but only after it, since the parser reads
        // from r.pData.
        if (net_BlockL_ReleaseMeshData) {
            net_BlockL_ReleaseMeshData(&r);
        }
    }
    return 0;
}

int32_t m3dl_IsCloseFile(tagBLOCKHANDLE *handle, const tagGADMINCODE *adcode, int32_t phase)
{
    // Phases other than 0 and 2 close nothing and report 0.
    if (!handle || (phase != 0 && phase != 2)) {
        return 0;
    }
    return BlockL_IsCloseFile(handle, adcode);
}

int32_t m3dl_GetBlockObject(void) { return 0; }
tagBLOCKHANDLE *m3dl_CreateBlockHandle(void) { return BlockL_CreateAssociationID(); }
int32_t m3dl_ReleaseBlockHandle(tagBLOCKHANDLE *handle) { return BlockL_ReleaseAssociationID(handle); }
int32_t m3dl_ReleaseBlockOneSubMesh(tagBLOCKSUBMESH *submesh) { return BlockL_ReleaseOneSubMesh(submesh); }
int32_t m3dl_GetReuseModelInfo(void) { return Real3d_GetReuseModelInfo(); }
int32_t m3dl_GetOneReuseModel(int32_t k, tagREAL3DMODEL *out) { return Real3d_GetOneReuseModel(k, out); }
int32_t m3dl_ReleaseOneReuseModel(tagREAL3DMODEL *model) { return Real3d_ReleaseOneReuseModel(model); }
int32_t m3dl_GetReuseTexture(tagREAL3DTEXTURE **out) { return Real3d_GetReuseTexture(out); }
int32_t m3dl_ReleaseReuseTexture(int32_t what) { return Real3d_ReleaseReuseTexture(what); }
int32_t m3dl_GetReal3dSubMesh(const tagREAL3DITEM *item, tagREAL3DSUBMESH *out) { return Real3d_GetSubMeshData(item, out); }
int32_t m3dl_ReleaseReal3dSubMesh(tagREAL3DSUBMESH *submesh) { return Real3d_ReleaseOneSubMesh(submesh); }
tagM3DGEOHANDLE *m3dl_Create3DGeoHandle(void) { return M3dGeo_CreateAssociationID(); }
int32_t m3dl_Release3DGeoHandle(tagM3DGEOHANDLE *handle) { return M3dGeo_ReleaseAssociationID(handle); }
int32_t m3dl_IsClose3DGeoFile(tagM3DGEOHANDLE *handle, const tagGADMINCODE *adcode)
{
    return M3dGeo_IsCloseFile(handle, adcode);
}
int32_t m3dl_Get2dLineto3dLine(tagM3DGEOHANDLE *handle, const tagGVAEOBJECTID *road, int32_t group,
                               tagGVAEOBJECTID **out)
{
    return M3dGeo_Get2dLineto3dLine(handle, road, group, out);
}
// A plain area query around the centre; no matching to a road is done at this level.
int32_t m3dl_Get3DGeoMatchRoad(tagM3DGEOHANDLE *handle, const tagGPOINT *centre, int32_t distance,
                               tagM3DROADITEM **out)
{
    return M3dGeo_GetMapAreaLines(handle, centre, distance, out);
}
int32_t m3dl_GetGuide3DGeoRoad(tagM3DGEOHANDLE *handle, const tagM3DGUIDEROAD *guide, tagM3DROADITEM **out)
{
    return M3dGeo_GetGuide3DGeoRoad(handle, guide, out);
}
