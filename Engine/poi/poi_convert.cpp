// The POI record conversions between the kernel's form (tagVMPOI, the record
// a search hands to its callback and the journey's bound rows hold) and the
// public tagGPOI.
#include <cstring>

#include "Engine/frame/base/gfield.h"
#include "Engine/map/view/mappub.h"
#include "Engine/poi/poi_services.h"

namespace {

// ucFlag bits and the kernel's indicator bytes they stand for.
constexpr uint8_t kFlagA = 1u << 0;
constexpr uint8_t kFlagC = 1u << 1;
// The bit order is A, C, B, E, D, not alphabetical, and both conversions below rely on it. A
// record with only indicators B and D set gives 4 + 16 = 20 in ucFlag.
constexpr uint8_t kFlagB = 1u << 2;
constexpr uint8_t kFlagE = 1u << 3;
constexpr uint8_t kFlagD = 1u << 4;

// Object-id directions of MAPPUB_ObjectIDVAE_BL.
constexpr int32_t kKernelToPublic = 0;
// The direction alone decides which id is read and which is written; both calls pass the kernel id
// first and the public id second.
constexpr int32_t kPublicToKernel = 1;

// Gives exactly 0 or 1 whatever the position of the mask, so an indicator byte never receives the
// raw bit value such as 16.
uint8_t bit(uint8_t flag, uint8_t mask) { return (flag & mask) != 0 ? 1 : 0; }

}  // namespace

// Returns 1 on a null argument, before anything is written, and 0 otherwise.
int32_t POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi)
{
    if (record == nullptr || poi == nullptr) return 1;
    poi->stCoord = {record->x, record->y};
    poi->lCategoryID = record->lCategory;
    poi->lAdminCode = record->lAdminCode;
    poi->lDistance = record->lDistance;
    poi->lMatchCode = record->lMatchCode;
    poi->bHighlight = record->lHilightFlag;
    // Works on a local copy because the record is const and the conversion takes the address of
    // both ids.
    tagGVAEOBJECTID id = record->stObjectID;
    // Cleared first so that no stale bytes remain wherever the conversion does not write.
    std::memset(&poi->stObjectID, 0, sizeof(poi->stObjectID));
    MAPPUB_ObjectIDVAE_BL(kKernelToPublic, &id, &poi->stObjectID);
    GstrcpyField(poi->szName, record->szName);
    GstrcpyField(poi->szAddr, record->szAddr);
    GstrcpyField(poi->szTel, record->szTel);
    poi->lIndex = record->lPoiIndex;
    // Any non-zero indicator becomes one bit, so its exact value is lost: a byte of 7 comes back
    // as 1 from POI_GPOI2VMPOI.
    poi->ucFlag = static_cast<uint8_t>((record->ucIndicatorA != 0 ? kFlagA : 0) |
                                       (record->ucIndicatorC != 0 ? kFlagC : 0) |
                                       (record->ucIndicatorB != 0 ? kFlagB : 0) |
                                       (record->ucIndicatorE != 0 ? kFlagE : 0) |
                                       (record->ucIndicatorD != 0 ? kFlagD : 0));
    poi->stNaviCoord = {record->lNaviX, record->lNaviY};
    return 0;
}

// Writes only the fields assigned below; the caller zeroes the record first if the rest must be
// defined.
int32_t POI_GPOI2VMPOI(const tagGPOI *poi, tagVMPOI *record)
{
    if (record == nullptr || poi == nullptr) return 1;
    record->x = poi->stCoord.x;
    record->y = poi->stCoord.y;
    record->lCategory = poi->lCategoryID;
    record->lAdminCode = poi->lAdminCode;
    record->lDistance = poi->lDistance;
    record->lMatchCode = poi->lMatchCode;
    record->lHilightFlag = poi->bHighlight;
    tagGOBJECTID id = poi->stObjectID;
    MAPPUB_ObjectIDVAE_BL(kPublicToKernel, &record->stObjectID, &id);
    GstrcpyField(record->szName, poi->szName);
    GstrcpyField(record->szAddr, poi->szAddr);
    GstrcpyField(record->szTel, poi->szTel);
    record->lPoiIndex = poi->lIndex;
    // Bits of ucFlag above the five masks are ignored.
    record->ucIndicatorA = bit(poi->ucFlag, kFlagA);
    record->ucIndicatorB = bit(poi->ucFlag, kFlagB);
    record->ucIndicatorC = bit(poi->ucFlag, kFlagC);
    record->ucIndicatorD = bit(poi->ucFlag, kFlagD);
    record->ucIndicatorE = bit(poi->ucFlag, kFlagE);
    record->lNaviX = poi->stNaviCoord.x;
    record->lNaviY = poi->stNaviCoord.y;
    return 0;
}
