/*
 * Journey point binding (see rou_bind.h).
 */
#include "Engine/route/rou_bind.h"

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
    tagVMBINDROADINFO keptRoad[ROU_BIND_SEARCHED];
    tagVMCANDLINK kept[ROU_BIND_SEARCHED];
    uint32_t lengths[ROU_BIND_SEARCHED];
    int32_t count = 0;
    bool anyKnown = false;
    for (int32_t i = 0; i < n; ++i) {
        tagVMBINDROADINFO r = bound[i];
        if (r.lDistance < 0 || r.lDistance > ROU_BIND_RADIUS || r.stLinkID.unMeshID == 0 || r.stLinkID.unObjectID == 0)
            continue;
        r.stLinkID.u8LayerID = 0;
        r.stLinkID.u8Rev = 0;
        // A road appears once per segment the binding measured: keep its nearest.
        int32_t same = -1;
        for (int32_t k = 0; k < count && same < 0; ++k) {
            if (sameLink(kept[k].stLink, r.stLinkID)) same = k;
        }
        if (same >= 0 && keptRoad[same].lDistance <= r.lDistance) continue;
        uint16_t side = ROU_SIDE_EITHER;
        uint32_t lengthM = 0;
        bool known = false;
        if (same < 0 && !drivable(data, r.stLinkID, &side, &lengthM, &known)) {
            anyKnown = anyKnown || known;
            continue;
        }
        anyKnown = anyKnown || known;
        if (same >= 0) {
            side = kept[same].usSide;
            lengthM = lengths[same];
        }
        tagVMCANDLINK c;
        std::memset(&c, 0, sizeof(c));
        c.stLink = r.stLinkID;
        c.usSide = side;
        const uint32_t at = r.alValue[0] > 0 ? static_cast<uint32_t>(r.alValue[0]) : 0u;
        c.unPosition = at < lengthM ? at : lengthM;
        const int32_t slot = same >= 0 ? same : count++;
        kept[slot] = c;
        keptRoad[slot] = r;
        lengths[slot] = lengthM;
    }
    // A route network that holds none of the roads around the point (no
    // route data for the place) judges nothing: the roads count as the map
    // gives them, and the planner says what it can make of them.
    if (data != nullptr && !anyKnown) return rou_SelectCandidates(nullptr, bound, n, most, cands, roads);
    if (count == 0) return 0;
    // Nearest first (stable: the map's order among equals).
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j > 0 && keptRoad[j].lDistance < keptRoad[j - 1].lDistance; --j) {
            const tagVMBINDROADINFO tr = keptRoad[j];
            keptRoad[j] = keptRoad[j - 1];
            keptRoad[j - 1] = tr;
            const tagVMCANDLINK tc = kept[j];
            kept[j] = kept[j - 1];
            kept[j - 1] = tc;
            const uint32_t tl = lengths[j];
            lengths[j] = lengths[j - 1];
            lengths[j - 1] = tl;
        }
    }
    const int32_t nearest = keptRoad[0].lDistance;
    const tagGCOORD at = keptRoad[0].stPoint2;
    int32_t out = 0;
    for (int32_t i = 0; i < count && out < most; ++i) {
        int32_t d = keptRoad[i].lDistance;
        if (d > nearest + ROU_BIND_FALLBACK) break;
        // A link that meets the nearest one where the point projects (a
        // junction) is as near: the point lies on either.
        const tagGCOORD &p = keptRoad[i].stPoint2;
        if (d <= nearest + ROU_BIND_SAME_PLACE && Math_CalcDistance(p.x, p.y, at.x, at.y) <= ROU_BIND_SAME_PLACE) {
            d = nearest;
        }
        cands[out] = kept[i];
        cands[out].usDistance = static_cast<uint16_t>(d);
        if (roads != nullptr) roads[out] = keptRoad[i];
        ++out;
    }
    return out;
}
