// The scripted POI kernel and the middle module's scripted neighbours (see
// poi_kernel_script.h). Strong definitions: they replace the generated
// recording fakes of the same functions in this suite.
#include "tests/poi/poi_kernel_script.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Engine/data/dbl_services.h"
#include "Engine/poi/poi_kernel.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace poitest {

Script &script()
{
    static Script s;
    return s;
}

KernelParams &kernel()
{
    static KernelParams k;
    return k;
}

void reset()
{
    script() = Script{};
    kernel().reset();
    navi::fake::reset();
}

tagVMPOIRESULT record(int32_t id, int32_t match, uint8_t priority, int32_t distance)
{
    tagVMPOIRESULT r;
    std::memset(&r, 0, sizeof r);
    r.stPoi.lPoiIndex = id;
    r.stPoi.lMatchCode = match;
    r.stPoi.ucPriority = priority;
    r.stPoi.lDistance = distance;
    r.stPoi.x = 116000000 + id;
    r.stPoi.y = 39000000 + id;
    r.stPoi.stObjectID.unObjectID = static_cast<uint32_t>(1000 + id);
    const std::string digits = std::to_string(id);
    const std::u16string name = u"P" + std::u16string(digits.begin(), digits.end());
    std::copy(name.begin(), name.end(), r.stPoi.szName);
    return r;
}

}  // namespace poitest

using poitest::script;

extern "C" {

// Linked with --wrap=poi_SearchPOI: the kernel's own search stays in the
// program, and every call the middle module makes comes here.
int32_t __wrap_poi_SearchPOI(void *condition, MEK_POIRESULTCB callback)
{
    FAKE_CALL(argValue(condition), argValue(callback));
    auto &s = script();
    if (condition == nullptr) return 0;
    const auto *c = static_cast<const tagVMSEARCHCONDITION *>(condition);
    poitest::SearchCall call;
    call.condition = *c;
    call.callback = callback;
    if (c->pszKeyword != nullptr) {
        for (size_t i = 0; c->pszKeyword[i] != 0; ++i) call.keyword.push_back(static_cast<char16_t>(c->pszKeyword[i]));
    }
    if (c->pstList != nullptr) call.list.assign(c->pstList, c->pstList + c->lListCount);
    s.searches.push_back(call);
    s.runAtStart.push_back(poi_GetParam(1));
    int32_t delivered = 0;
    for (size_t i = 0; i < s.batches.size(); ++i) {
        if (poi_GetParam(1) == 2) break;
        if (c->pfnProgress != nullptr) c->pfnProgress();
        auto &batch = s.batches[i];
        s.callbackResults.push_back(callback(batch.data(), static_cast<int32_t>(batch.size())));
        delivered += static_cast<int32_t>(batch.size());
        if (s.afterBatch) s.afterBatch(i);
    }
    return s.found >= 0 ? s.found : delivered;
}

// Linked with --wrap=poi_SearchAdarea: the city picker's search by name.
int32_t __wrap_poi_SearchAdarea(void *condition, void *out)
{
    FAKE_CALL(argValue(condition), argValue(out));
    auto &s = script();
    if (condition == nullptr || out == nullptr) return 0;
    const auto *c = static_cast<const tagVMSEARCHCONDITION *>(condition);
    poitest::SearchCall call;
    call.condition = *c;
    if (c->pszKeyword != nullptr) {
        for (size_t i = 0; c->pszKeyword[i] != 0; ++i) call.keyword.push_back(static_cast<char16_t>(c->pszKeyword[i]));
    }
    s.searches.push_back(call);
    *static_cast<tagVMADAREA **>(out) = s.areas.empty() ? nullptr : s.areas.data();
    return s.found >= 0 ? s.found : static_cast<int32_t>(s.areas.size());
}

int32_t MCC_StartSearchPOI(void *condition)
{
    FAKE_CALL(argValue(condition));
    script().mccConditions.push_back(condition);
    return condition == nullptr ? 1 : script().mccResult;
}

int32_t MCC_GetPOIResult(tagGPOIRESULT *result, int32_t *request)
{
    FAKE_CALL(argValue(result), request ? argValue(request[0]) : "null", request ? argValue(request[1]) : "null");
    auto &held = script().mcc;
    if (result == nullptr || request == nullptr) return 1;
    if (held.empty()) return 3;
    const int32_t n = static_cast<int32_t>(held.size());
    const int32_t end = std::min(n, request[0] + request[1]);
    if (request[0] >= end) return 1;
    result->numberOfTotalItem = static_cast<int16_t>(n);
    result->index = static_cast<int16_t>(request[0]);
    result->numberOfItemGet = static_cast<int16_t>(end - request[0]);
    result->pPOI = held.data() + request[0];
    return 0;
}

int32_t Fav_GetList(int32_t classes, void *list)
{
    FAKE_CALL(argValue(classes), argValue(list));
    script().favouriteMasks.push_back(classes);
    auto &f = script().favourites;
    if (list == nullptr) return 0x0FFFFFFF;
    *static_cast<const tagVMFAVORITEPOI **>(list) = f.empty() ? nullptr : f.data();
    return static_cast<int32_t>(f.size());
}

int32_t guide_GetStaticRoadList(void *route, void *list)
{
    FAKE_CALL(argValue(route), argValue(list));
    auto &roads = script().roads;
    if (list == nullptr) return 0;
    *static_cast<const tagVMROUTELISTREC **>(list) = roads.empty() ? nullptr : roads.data();
    return static_cast<int32_t>(roads.size());
}

int32_t guide_GetCurCarInfo(void *car)
{
    FAKE_CALL(argValue(car));
    if (car != nullptr) *static_cast<tagVMCURCARINFO *>(car) = script().car;
    return 0;
}

int32_t dbl_GetRoadAttr(const void *objectId, int32_t direction, void *attr)
{
    FAKE_CALL(argValue(objectId), argValue(direction), argValue(attr));
    if (objectId == nullptr || attr == nullptr) return 1;
    const auto *id = static_cast<const tagGVAEOBJECTID *>(objectId);
    const auto &bad = script().badRoads;
    if (std::find(bad.begin(), bad.end(), id->unObjectID) != bad.end()) return 1;
    auto *a = static_cast<tagDBROADATTR *>(attr);
    std::memset(a, 0, sizeof *a);
    a->stRoadID = *id;
    return 0;
}

int32_t dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    FAKE_CALL(argValue(path), argValue(point), argValue(request));
    static tagGADMINCODE code;
    auto *req = static_cast<tagDBADCODEREQUEST *>(request);
    if (point == nullptr || req == nullptr) return 1;
    script().codePoints.push_back(*point);
    if (script().codeAtPoint <= 0) {
        req->nCount = 0;
        req->pstCodes = nullptr;
        return 1;
    }
    code = {156, script().codeAtPoint};
    req->nCount = 1;
    req->pstCodes = &code;
    return 1;
}

// The object id's first five fields copied either way; unRev of the public form is 0.
int32_t MAPPUB_ObjectIDVAE_BL(int32_t direction, void *kernel, void *business)
{
    FAKE_CALL(argValue(direction), argValue(kernel), argValue(business));
    auto *k = static_cast<tagGVAEOBJECTID *>(kernel);
    auto *b = static_cast<tagGOBJECTID *>(business);
    if (k == nullptr || b == nullptr) return 1;
    if (direction == 0) {
        *b = {k->u8LayerID, k->u8Rev, k->u16AdareaID, k->unMeshID, k->unObjectID, 0};
    } else {
        *k = {b->u8LayerID, b->u8Rev, b->u16AdareaID, b->unMeshID, b->unObjectID};
    }
    return 0;
}

}  // extern "C"
