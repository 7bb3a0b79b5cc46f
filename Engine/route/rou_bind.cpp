/*
 * Journey point binding (see rou_bind.h).
 */
#include "Engine/route/rou_bind.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/route/roul.h"
#include "Engine/route/roulfile.h"

namespace {

bool sameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// What the route network says of a level-0 link: false when a car may not
// drive it (absent, closed both ways, or a joint between meshes); *known
// whether the network holds the link at all.
bool drivable(tagVMROUDATAHANDLE *data, const tagGVAEOBJECTID &link, uint16_t *side, uint32_t *lengthM, bool *known)
{
    *side = ROU_SIDE_EITHER;
    *lengthM = UINT32_MAX;
    *known = false;
    if (data == nullptr) return true;
    tagVMARCINFO info;
    if (roul_GetArcInfo(data, &link, &info) != 1 || info.pArc == nullptr) return false;
    *known = true;
    tagROULARC arc;
    roulf_DecodeArc(info.pArc, &arc);
    const uint32_t passage = arc.u8Byte3 & ROULF_PASSAGE_MASK;
    if (passage == 0 || roulf_ArcIsConnector(&arc)) return false;
    if (passage == ROULF_PASSAGE_ALONG) *side = ROU_SIDE_ALONG;
    else if (passage == ROULF_PASSAGE_AGAINST) *side = ROU_SIDE_AGAINST;
    *lengthM = (arc.unLength + 5) / 10;
    return true;
}

// A drivable road found around the point: its nearest segment's record, its
// candidate link and the link's length in metres.
struct Kept {
    tagVMBINDROADINFO road;
    tagVMCANDLINK cand;
    uint32_t lengthM;
};

}  // namespace

int32_t rou_SelectCandidates(tagVMROUDATAHANDLE *data, const tagVMBINDROADINFO *found, int32_t n, int32_t most,
                             tagVMCANDLINK *cands, tagVMBINDROADINFO *roads)
{
    if (cands == nullptr || found == nullptr || most <= 0 || n <= 0) return 0;
    if (most > ROU_BIND_MOST) most = ROU_BIND_MOST;
    if (n > ROU_BIND_SEARCHED) n = ROU_BIND_SEARCHED;
    // Copied first: the caller's array may be the map's, which the next
    // binding overwrites.
    tagVMBINDROADINFO bound[ROU_BIND_SEARCHED];
    std::memcpy(bound, found, static_cast<size_t>(n) * sizeof(bound[0]));
    Kept kept[ROU_BIND_SEARCHED];
    int32_t count = 0;
    bool anyKnown = false;
    for (int32_t i = 0; i < n; ++i) {
        tagVMBINDROADINFO r = bound[i];
        if (r.lDistance < 0 || r.lDistance > ROU_BIND_RADIUS || r.stLinkID.unMeshID == 0 || r.stLinkID.unObjectID == 0)
            continue;
        r.stLinkID.u8LayerID = 0;
        r.stLinkID.u8Rev = 0;
        const uint32_t at = r.alValue[0] > 0 ? static_cast<uint32_t>(r.alValue[0]) : 0u;
        // A road appears once per segment the binding measured: keep its nearest.
        Kept *same = nullptr;
        for (int32_t k = 0; k < count && same == nullptr; ++k) {
            if (sameLink(kept[k].cand.stLink, r.stLinkID)) same = &kept[k];
        }
        if (same != nullptr) {
            if (r.lDistance < same->road.lDistance) {
                same->road = r;
                same->cand.unPosition = at < same->lengthM ? at : same->lengthM;
            }
            continue;
        }
        Kept k;
        std::memset(&k, 0, sizeof(k));
        bool known = false;
        const bool ok = drivable(data, r.stLinkID, &k.cand.usSide, &k.lengthM, &known);
        anyKnown = anyKnown || known;
        if (!ok) continue;
        k.road = r;
        k.cand.stLink = r.stLinkID;
        k.cand.unPosition = at < k.lengthM ? at : k.lengthM;
        kept[count++] = k;
    }
    // A route network that holds none of the roads around the point (no
    // route data for the place) judges nothing: the roads count as the map
    // gives them, and the planner says what it can make of them.
    if (data != nullptr && !anyKnown) return rou_SelectCandidates(nullptr, bound, n, most, cands, roads);
    if (count == 0) return 0;
    // Nearest first (stable: the map's order among equals).
    std::stable_sort(kept, kept + count,
                     [](const Kept &x, const Kept &y) { return x.road.lDistance < y.road.lDistance; });
    const int32_t nearest = kept[0].road.lDistance;
    const tagGCOORD at = kept[0].road.stPoint2;
    int32_t out = 0;
    for (int32_t i = 0; i < count && out < most; ++i) {
        int32_t d = kept[i].road.lDistance;
        if (d > nearest + ROU_BIND_FALLBACK) break;
        // A link that meets the nearest one where the point projects (a
        // junction) is as near: the point lies on either.
        const tagGCOORD &p = kept[i].road.stPoint2;
        if (d <= nearest + ROU_BIND_SAME_PLACE && Math_CalcDistance(p.x, p.y, at.x, at.y) <= ROU_BIND_SAME_PLACE) {
            d = nearest;
        }
        cands[out] = kept[i].cand;
        cands[out].usDistance = static_cast<uint16_t>(d);
        if (roads != nullptr) roads[out] = kept[i].road;
        ++out;
    }
    return out;
}
