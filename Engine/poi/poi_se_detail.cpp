/*
 * The POI kernel's gate, relation and admin-area details and the city of a
 * telephone area code (see poi_se_detail.h). The gates and relations are
 * read by the data library (dbl_poil_GetGateInfo, dbl_poil_GetRelationInfo)
 * and copied into the kernel's output records, which the middle module
 * (poi_detail.cpp) turns into the application's lists.
 */
#include "Engine/poi/poi_se_detail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Engine/data/dbl_poil.h"
#include "Engine/frame/base/gfield.h"
#include "Engine/poi/poil_area_layout.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_se_tables.h"

namespace {

// Kernel copies of the library's last gate and relation answers: the library
// holds its records only until its next read, and they are handed out in the
// kernel's own record forms.
tagVMPOIGATE s_gates[POILAREA_MAX_RELATED];
tagVMPOIRELATION s_relations[2 * POILAREA_MAX_RELATED];

// The building attribute that orders a settlement list (the floor).
constexpr int kFloorAttribute = 0;

bool tablesReady() { return g_pstPoiParams != nullptr && g_pstPoiParams->lListsReady == 1; }

// The one-POI request of a POI's area: the area's city (or, without a city
// level, its province) must be in the admin table. false when it is not.
bool poiRequest(const tagVMPOI &poi, tagPOILREQUEST *request, int32_t *index)
{
    int32_t province = 0, city = 0;
    if (poi_se_GetAdareaCode(poi.lAdminCode, &province, &city) != 1) return false;
    const int32_t code = city >= 1 ? city : province;
    if (code < 1) return false;
    *index = poi.lPoiIndex;
    std::memset(request, 0, sizeof *request);
    request->lObjType = POIL_OBJ_POI;
    request->lAdCode = code;
    request->lCount = 1;
    request->plIndex = index;
    return true;
}

template <size_t N>
void copyName(GCHAR (&to)[N], const uint16_t *from, size_t units)
{
    const size_t n = std::min(units, N - 1);
    size_t i = 0;
    for (; i < n && from[i] != 0; ++i) to[i] = static_cast<GCHAR>(from[i]);
    std::fill(to + i, to + N, GCHAR{0});
}

// A small number as decimal text in a code field, cut to the field.
template <size_t N>
void codeText(GCHAR (&to)[N], int32_t value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    std::fill(to, to + N, GCHAR{0});
    for (int i = 0; i < n && static_cast<size_t>(i) < N; ++i) to[i] = static_cast<GCHAR>(text[i]);
}

}  // namespace

int32_t poi_se_GetGateInfo(const tagVMPOI *poi, tagVMPOIGATEINFO *gates)
{
    if (gates == nullptr) return POI_SE_FAILURE;
    std::memset(gates, 0, sizeof *gates);
    if (poi == nullptr || !poi_se_IsReady()) return POI_SE_FAILURE;
    tagPOILREQUEST request;
    int32_t index = 0;
    if (!poiRequest(*poi, &request, &index)) return POI_SE_FAILURE;
    tagPOILGATEINFO found;
    std::memset(&found, 0, sizeof found);
    if (dbl_poil_GetGateInfo(&request, &found) <= 0) return POI_SE_FAILURE;
    const int32_t n = found.pstGates == nullptr ? 0 : std::clamp(found.lCount, 0, POILAREA_MAX_RELATED);
    for (int32_t i = 0; i < n; ++i) {
        const tagPOILGATE &g = found.pstGates[i];
        tagVMPOIGATE &out = s_gates[i];
        out.u8LayerID = g.ucLayer;
        out.u8Rev = g.ucRev;
        out.u16AdareaID = g.wAdarea;
        out.unMeshID = g.ulMeshId;
        out.lObjectID = g.lObjectId;
        out.lGateType = g.lType;
        out.usValue1 = g.awValue[0];
        out.usValue2 = g.awValue[1];
        out.x = g.x;
        out.y = g.y;
        out.lReserved = g.lReserved;
        copyName(out.szName, g.awName, std::size(g.awName));
    }
    gates->u8LayerID = found.ucLayer;
    gates->u8Rev = found.ucRev;
    gates->u16AdareaID = found.wAdarea;
    gates->unMeshID = found.ulMeshId;
    gates->lGroup = found.lGroupValue;
    gates->lGateCount = n;
    gates->pGate = n > 0 ? s_gates : nullptr;
    return POI_SE_OK;
}

int32_t poi_se_GetRelationInfo(const tagVMPOI *poi, tagVMPOIRELATIONINFO *relations)
{
    if (relations == nullptr) return POI_SE_FAILURE;
    std::memset(relations, 0, sizeof *relations);
    if (poi == nullptr || !poi_se_IsReady()) return POI_SE_FAILURE;
    tagPOILREQUEST request;
    int32_t index = 0;
    if (!poiRequest(*poi, &request, &index)) return POI_SE_FAILURE;
    tagPOILRELATION found;
    std::memset(&found, 0, sizeof found);
    if (dbl_poil_GetRelationInfo(&request, &found) <= 0) return POI_SE_FAILURE;
    const int32_t n =
        found.pstPois == nullptr ? 0 : std::clamp(found.lCount, 0, static_cast<int32_t>(std::size(s_relations)));
    for (int32_t i = 0; i < n; ++i) {
        const tagPOILRELPOI &r = found.pstPois[i];
        tagVMPOIRELATION &out = s_relations[i];
        std::memset(&out, 0, sizeof out);
        out.ucFlags = static_cast<uint8_t>(r.lKind & (GVMPOI_REL_RELATED | GVMPOI_REL_SETTLEMENT));
        out.lValue1 = r.x;
        out.lValue2 = r.y;
        if ((r.lKind & GVMPOI_REL_SETTLEMENT) != 0) codeText(out.szCode, r.asAttr[kFloorAttribute]);
        copyName(out.szName, r.awName, std::size(r.awName));
    }
    relations->lCount = n;
    relations->pRecord = n > 0 ? s_relations : nullptr;
    return POI_SE_OK;
}

int32_t poi_se_GetAdareaExtraInfo(int32_t adcode, int32_t *language, tagGADAREAINFOEX *info)
{
    if (info == nullptr) return POI_SE_FAILURE;
    std::memset(info, 0, sizeof *info);
    if (!tablesReady()) return POI_SE_FAILURE;
    // The library's record is larger than the caller's: it is read whole
    // into one of its own and the caller's fields are taken from it.
    tagPOILADAREAEXTRA extra;
    std::memset(&extra, 0, sizeof extra);
    const int32_t result = dbl_poil_GetAdareaExtraInfo(adcode, language, &extra);
    if (result != 0) return result;
    info->lAdminCode = extra.lAdCode;
    GstrcpyField(info->szProvName, extra.szProvince);
    GstrcpyField(info->szCityName, extra.szCity);
    GstrcpyField(info->szTownName, extra.szDistrict);
    info->nTel = extra.lE4;
    info->coorCenter.x = extra.lE5;
    info->coorCenter.y = extra.lE6;
    return POI_SE_OK;
}

int32_t poi_se_GetAdCodeByTelAreaCode(int32_t telAreaCode)
{
    if (telAreaCode <= 0 || !tablesReady()) return 0;
    for (const tagPOILADAREAOUT &province : poi_se_LibraryProvinces())
        for (const tagPOILADAREAOUT &city : poi_se_LibraryChildren(province))
            if (city.lE4 == telAreaCode) return city.lAdCode;
    return 0;
}
