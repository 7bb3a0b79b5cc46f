/*
 * The online route request record from the journey's data (see rou_net.h).
 * Called by the journey's owner on the route worker's thread; calls the
 * middle layer's version query.
 */
#include "Engine/route/rou_net.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/middle/vmmid.h"

namespace {

/* Copies a 16-bit text of at most src units into dst (N units), cut to fit
 * and always terminated. */
template <std::size_t N>
void copyUnits(GCHAR (&dst)[N], const GCHAR *src, std::size_t units)
{
    // The loop's two bounds guard both sides: units stops the read of an unterminated source, and
    // n + 1 < N keeps one unit of dst for the terminator. With N = 32 and a source of 40 units, 31
    // are copied.
    std::size_t n = 0;
    if (src != nullptr) {
        while (n < units && n + 1 < N && src[n] != 0) {
            ++n;
        }
        std::copy(src, src + n, dst);
    }
    // Zeroes the whole tail, not just one terminator, so no earlier content of dst stays in the
    // record.
    std::fill(dst + n, dst + N, GCHAR{0});
}

template <std::size_t N, std::size_t M>
void copyUnits(GCHAR (&dst)[N], const GCHAR (&src)[M])
{
    // The array's own length M is the read limit, so a source field filled to its last unit is not
    // read past its end.
    copyUnits(dst, src, M);
}

void fillPoint(const tagROUNETROW &row, tagNMROUPOINT &out)
{
    // Zeroing comes before the null test, so an empty row gives a full point of zeros, and its
    // lCategoryID, lPlanStyle and pszTown are ignored.
    out = tagNMROUPOINT{};
    const tagVMPOI *poi = row.pstPoi;
    if (poi == nullptr) {
        return;
    }
    out.lDataType = poi->lSource;
    out.lCategoryID = row.lCategoryID;
    out.aucIndicator[0] = poi->aucReserved[0];
    out.aucIndicator[1] = poi->aucReserved[1];
    out.u8LayerID = poi->stObjectID.u8LayerID;
    out.u8Rev = poi->stObjectID.u8Rev;
    out.u16AdareaID = poi->stObjectID.u16AdareaID;
    out.lMeshID = static_cast<int32_t>(poi->stObjectID.unMeshID);
    out.lObjectID = static_cast<int32_t>(poi->stObjectID.unObjectID);
    out.lRegionID = poi->lAdminCode;
    out.lCategory = poi->lCategory;
    out.lPlanStyle = row.lPlanStyle;
    out.lLongitude = poi->x;
    out.lLatitude = poi->y;
    out.lLevel = poi->lReserved1;
    out.lNaviLongitude = poi->lNaviX;
    out.lNaviLatitude = poi->lNaviY;
    out.lNaviLevel = poi->lReserved2;
    copyUnits(out.szName, poi->szName);
    copyUnits(out.szAddress, poi->szAddr);
    copyUnits(out.szTel, poi->szTel);
    // pszTown is a bare pointer, so the limit must be passed by hand; a null town ends as an empty
    // text.
    copyUnits(out.szTown, row.pszTown, VMNET_NM_TOWN_UNITS);
}

}  // namespace

int32_t rou_NetFillRequest(const tagROUNETROW rows[VMNET_NM_POINTS], const tagVMROUTEOPTION *option,
                           tagNMROUREQUEST *out)
{
    if (rows == nullptr || option == nullptr || out == nullptr) {
        return 1;
    }
    out->lVariantMask = static_cast<int32_t>(option->unVariantMask);
    out->u8UseTraffic = option->u8UseTraffic;
    out->lTrafficRuleMask = option->nTrafficRuleMask;
    // Reads VMNET_NM_POINTS rows whatever the journey's length, so the caller must pass a full
    // array with pstPoi null in unused rows.
    for (int32_t i = 0; i < VMNET_NM_POINTS; ++i) {
        fillPoint(rows[i], out->astPoints[i]);
    }
    return 0;
}

int32_t rou_NetFillVersions(tagNMROUREQUEST *out)
{
    if (out == nullptr) {
        return 1;
    }
    const struct {
        int32_t kind;
        GCHAR *text;
    } versions[] = {{GVERSION_ENGINE, out->szEngineVersion}, {GVERSION_OVERALL_DATA, out->szDataVersion}};
    for (const auto &v : versions) {
        tagGVERSIONQUERY query{};
        query.eKind = v.kind;
        tagGVERSIONINFO info{};
        // Cleared before the query, so a failed one leaves no old version text; the zeros also
        // terminate the copy below, which takes at most VMNET_NM_VERSION_UNITS - 1 units.
        std::fill(v.text, v.text + VMNET_NM_VERSION_UNITS, GCHAR{0});
        if (VMMID_GetVersion(&query, &info) == 0) {
            const std::size_t units = std::min<std::size_t>(VMNET_NM_VERSION_UNITS - 1, sizeof(info.szVersion) / sizeof(GCHAR));
            std::size_t n = 0;
            while (n < units && info.szVersion[n] != 0) {
                ++n;
            }
            std::copy(info.szVersion, info.szVersion + n, v.text);
        }
    }
    return 0;
}
