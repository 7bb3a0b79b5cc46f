// A scripted POI kernel and the neighbours of the POI middle module, for the
// local search's suite.
//
// The kernel's search (poi_SearchPOI) delivers the batches a test scripts
// through the callback the middle module passes, calls the condition's
// progress callback once per batch, stops at the next batch once the run
// state (parameter 1) is 2, and returns the number of records delivered (or
// a scripted count). It keeps every argument: each condition with copies of
// its keyword and road list, each callback, and the run state it found at
// its start. The parameters are the kernel's own (poi_SetParam), over
// test-owned state (poi_kernel_params.h) that reset() returns to a kernel
// just started (stopped). The secondary POI set (MCC_StartSearchPOI,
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
#include "tests/poi/poi_kernel_params.h"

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
    std::vector<SearchCall> searches;
    std::vector<int32_t> runAtStart;  // the run state each search found at its start
    std::vector<int32_t> callbackResults;             // what the middle module returned per batch
    // The admin-area name search (poi_SearchAdarea): the areas it lists
    // (what it returns: found, or -1 for their number); its calls go to
    // searches like the POI searches'.
    std::vector<tagVMADAREA> areas;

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

// The script and the kernel's parameters, both cleared by reset().
Script &script();
KernelParams &kernel();
void reset();

// A kernel result record: position (x, y), match value, priority byte,
// distance; its index is id and its name "P<id>".
tagVMPOIRESULT record(int32_t id, int32_t match, uint8_t priority, int32_t distance);

}  // namespace poitest
