// A scripted POI kernel and the neighbours of the POI middle module, for the
// local search's suite.
//
// The kernel (poi_SearchPOI, poi_SetParam) delivers the batches a test
// scripts through the callback the middle module passes,
// calls the condition's progress callback once per batch, stops at the next
// batch once its run state (parameter 1) is 2, and returns the number of
// records delivered (or a scripted count). It keeps every argument: each
// condition with copies of its keyword and road list, each callback and each
// parameter write. The secondary POI set (MCC_StartSearchPOI,
// MCC_GetPOIResult), the favourites store (Fav_GetList), the guided route's
// road list and car (guide_GetStaticRoadList, guide_GetCurCarInfo), the data
// layer's road attributes and admin codes (dbl_GetRoadAttr,
// dbl_GetAdmincode) and the object-id copy (MAPPUB_ObjectIDVAE_BL) are scripted here too. Everything
// is also logged through the fakes' recorder. The keyword match that scores
// the favourites (poi_KeywordMatch) is the kernel's own (navi_poi).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/poi/poi_services.h"
#include "Engine/userdata/udata_services.h"

namespace poitest {

struct SearchCall {
    tagVMSEARCHCONDITION condition;          // as passed (pointers as they were)
    std::u16string keyword;                  // the text the keyword pointer showed
    std::vector<tagGVAEOBJECTID> list;       // the road list the condition pointed at
    MEK_POIRESULTCB callback = nullptr;
};

struct Script {
    // Kernel: the batches the next search delivers, and what it returns
    // (-1: the number of records it delivered).
    std::vector<std::vector<tagVMPOIRESULT>> batches;
    int32_t found = -1;
    // Runs after batch i was delivered (i from 0), inside the search.
    std::function<void(size_t)> afterBatch;
    int32_t runState = 2;
    std::vector<SearchCall> searches;
    std::vector<std::pair<int32_t, int32_t>> params;  // (id, value) of each poi_SetParam
    std::vector<int32_t> callbackResults;             // what the middle module returned per batch

    // Secondary set: result of MCC_StartSearchPOI and the records it holds.
    int32_t mccResult = 3;
    std::vector<tagGPOI> mcc;
    std::vector<const void *> mccConditions;

    // Favourites the store hands out.
    std::vector<tagVMFAVORITEPOI> favourites;
    std::vector<int32_t> favouriteMasks;

    // Guided route: its roads and the car; road ids whose attributes fail.
    std::vector<tagVMROUTELISTREC> roads;
    tagVMCURCARINFO car{};
    std::vector<uint32_t> badRoads;

    // The code the data layer gives at any point.
    int32_t codeAtPoint = 0;
    std::vector<tagGCOORD> codePoints;
};

// The script, cleared by reset().
Script &script();
void reset();

// A kernel result record: position (x, y), match value, priority byte,
// distance; its index is id and its name "P<id>".
tagVMPOIRESULT record(int32_t id, int32_t match, uint8_t priority, int32_t distance);

}  // namespace poitest
