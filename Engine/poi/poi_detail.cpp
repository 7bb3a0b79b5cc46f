// Details around one POI (gates, settlement area, related POIs) and the
// candidates of the search box, built from the POI kernel's outputs. Called
// through the middle facade on the caller's thread.
//
// Gate, settlement and related lists are one allocation each (the list head
// and its entries together), so a Free call is one free and a failed
// allocation leaves nothing behind. The candidate list and its items are the
// module's own static storage.
#include "Engine/poi/poi_detail.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gfield.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_services.h"

namespace {

// Result of POI_GetCandidateList when the kernel answers kKernelNoPrediction, kept apart from
// GPOI_ERR_NOTFOUND so the caller can tell missing data from a keyword without candidates.
constexpr int32_t kNoPredictionData = 9;

// The map's picture kind of gate icons, and how many are asked for.
constexpr int32_t kGateImageKind = 4;
// Used twice: as the unPicture value of the image request and as the second field of the gate
// icon.
constexpr uint32_t kGateImagesWanted = 1;

// The kernel's answer when an area has no data for input prediction.
constexpr int32_t kKernelNoPrediction = -1;
// The data layer's level of the admin code at the map centre.
constexpr int32_t kCentreCodeLevel = 4;
constexpr int32_t kEnglish = 1;

// Shared by the gate lists: each list with an icon points here, and the next icon found overwrites
// it.
tagGPOIGATEICON s_gateIcon;

// Only one of the two arrays is filled per request, chosen by the language;
// g_stCandidateList.pItems points at that one. The next successful request may overwrite what an
// earlier caller still holds.
tagGCANDIDATECHAR s_stCandidateChar[GPOI_MAX_CANDIDATES];
tagGCANDIDATEWORD s_stCandidateWord[GPOI_MAX_CANDIDATES];
tagGCANDIDATELIST g_stCandidateList;
GCHAR s_candidateKeyword[GPOI_CANDIDATE_KEYWORD_UNITS];

// A list head and n entries in one block; the entries follow the head.
template <typename Head, typename Entry>
Head *allocList(int32_t n, Entry **entries)
{
    // The caller must pass a count that is not negative, since it is converted to size_t. With n =
    // 0 the block is just the head and the entry pointer is null.
    const size_t bytes = sizeof(Head) + sizeof(Entry) * static_cast<size_t>(n);
    auto *block = static_cast<uint8_t *>(Gmalloc(bytes));
    if (block == nullptr) return nullptr;
    // Zeroing lets callers leave optional fields alone, such as pIcon of a gate list without an
    // icon.
    std::memset(block, 0, bytes);
    *entries = n > 0 ? reinterpret_cast<Entry *>(block + sizeof(Head)) : nullptr;
    return reinterpret_cast<Head *>(block);
}
// The entries start right at sizeof(Head), so the head's size must be a multiple of the entry's
// alignment. A 12-byte head before entries aligned to 8 would misplace them, and the build stops
// instead.
static_assert(sizeof(tagGPOIGATELIST) % alignof(tagGPOIGATE) == 0);
static_assert(sizeof(tagGSETTAREAINFO) % alignof(tagGSETTAREA) == 0);
static_assert(sizeof(tagGRELATIONSHIPPOILIST) % alignof(tagGRELATIONSHIPPOI) == 0);

// The kernel's relation records of poi, asked with one indicator byte set.
enum class Ask { Settlement, Related };
// Converts the public POI to a kernel record, then overrides one indicator to say which relation
// is wanted. The indicators carried over from ucFlag stay as they are. The caller still has to
// filter the records by their ucFlags.
bool relations(const tagGPOI *poi, Ask ask, tagVMPOIRELATIONINFO *out)
{
    tagVMPOI record{};
    POI_GPOI2VMPOI(poi, &record);
    if (ask == Ask::Settlement)
        record.ucIndicatorC = 1;
    else
        record.ucIndicatorB = 1;
    *out = tagVMPOIRELATIONINFO{};
    if (MEK_POI_GetRelationInfo(&record, out) != 0) return false;
    // A count of zero or less is a success without records; a positive count needs a record
    // pointer, so callers can index pRecord up to lCount.
    return out->lCount <= 0 || out->pRecord != nullptr;
}

// The numeric value of a settlement code text: its leading decimal digits.
int32_t codeValue(const GCHAR (&code)[GPOI_SETT_CODE_UNITS])
{
    // Stops at the first unit that is not a digit or at the end of the array, so no terminator is
    // needed. "012A" goes 0, 1, 12 and stops at the A; a text that starts with a letter gives 0.
    int32_t value = 0;
    for (GCHAR c : code) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The admin code at the main map view's centre; 0 when it cannot be found.
int32_t centreAdminCode()
{
    // Takes the centre of the main view, looks it up in the map data and uses the first code
    // returned.
    void *view = nullptr;
    tagGMAPCENTERINFO centre{};
    if (VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view) != 0 || VMMID_GetMapViewCenterInfo(view, &centre) != 0)
        return 0;
    tagDBADCODEREQUEST lookup{kCentreCodeLevel, 0, nullptr};
    const int32_t found = MEK_DAT_GetAdmincode(CFG_GetMapPath(), &centre.stCenter, &lookup);
    // Failure shows up in several ways, as a negative result, as GD_ERR_FAILED or as an empty code
    // list, and each one gives 0.
    if (found < 0 || found == GD_ERR_FAILED || lookup.nCount <= 0 || lookup.pstCodes == nullptr) return 0;
    return lookup.pstCodes[0].lAdminCode;
}

// The kernel condition of a candidate request's input type; false for a
// type outside the table.
bool candidateCondition(int32_t inputType, tagVMSEARCHCONDITION *condition)
{
    struct Kind {
        int32_t kind;
        int32_t subKind;
    };
    // Indexed by the input type, so the order of the entries matters. Types 0 and 1 share {1, 1},
    // types 3 and 4 share {1, 4}, and type 6 gives {1, 2}.
    static constexpr Kind kByType[] = {{1, 1}, {1, 1}, {1, 16}, {1, 4}, {1, 4}, {1, 8}, {1, 2}};
    constexpr int32_t kAdminAreaType = 2;
    if (inputType < 0 || inputType >= static_cast<int32_t>(std::size(kByType))) return false;
    condition->lKind = kByType[inputType].kind;
    condition->lSubKind = kByType[inputType].subKind;
    // Type 2 gets no admin code here, so lAdminCode keeps the 0 from the caller's zeroed
    // condition.
    if (inputType != kAdminAreaType) {
        const int32_t current = POIADA_CurAdareaCode();
        // The current area comes first; -1 means there is none, and then the map centre decides,
        // which may itself give 0.
        condition->lAdminCode = current != -1 ? current : centreAdminCode();
    }
    return true;
}

}  // namespace

// Converts the POI, asks the kernel for its gates and copies them into one block that the caller
// releases with POI_FreePOIGateInfo. The output is null on every failure after the argument check.
int32_t POI_GetPOIGateInfo(const tagGPOI *poi, tagGPOIGATELIST **gates)
{
    if (poi == nullptr || gates == nullptr) return GPOI_ERR_ARGUMENT;
    *gates = nullptr;
    tagVMPOI record{};
    POI_GPOI2VMPOI(poi, &record);
    tagVMPOIGATEINFO info{};
    if (MEK_POI_GetGateInfo(&record, &info) != 0) return GPOI_ERR_NOTFOUND;
    // A POI without gates is reported as not found rather than as an empty list, which also keeps
    // the allocation below at one entry or more.
    if (info.lGateCount < 1 || info.pGate == nullptr) return GPOI_ERR_NOTFOUND;

    tagGPOIGATE *entries = nullptr;
    auto *list = allocList<tagGPOIGATELIST>(info.lGateCount, &entries);
    if (list == nullptr) return GPOI_ERR_MEMORY;
    list->lGateCount = info.lGateCount;
    list->pGate = entries;
    for (int32_t i = 0; i < info.lGateCount; ++i) {
        const tagVMPOIGATE &g = info.pGate[i];
        tagGPOIGATE &e = entries[i];
        e.lGateType = g.lGateType;
        e.sValue1 = static_cast<int16_t>(g.usValue1);
        e.sValue2 = static_cast<int16_t>(g.usValue2);
        e.x = g.x;
        e.y = g.y;
        GstrcpyField(e.szName, g.szName);
    }

    // The icon of the gate group, when the map has one.
    tagGMAPIMAGEREQUEST request{};
    request.eType = kGateImageKind;
    request.stObjectID.u8LayerID = info.u8LayerID;
    request.stObjectID.u8Rev = info.u8Rev;
    request.stObjectID.u16AdareaID = info.u16AdareaID;
    request.stObjectID.unMeshID = info.unMeshID;
    // The icon is looked up by the gate group's number together with the layer and mesh ids of the
    // gate answer, not by the POI's own object id.
    request.stObjectID.unObjectID = static_cast<uint32_t>(info.lGroup);
    request.unPicture = kGateImagesWanted;
    tagGMAPIMAGE image{};
    // The icon is optional: when there is no usable image, pIcon stays null and the gates are
    // still returned.
    if (MEK_RES_GetImage(&request, &image) == 0 && image.pData != nullptr && image.nSize > 0) {
        // Only the pointer to the picture data is stored; the picture itself is not copied.
        s_gateIcon = {image.pData, static_cast<int32_t>(kGateImagesWanted)};
        list->pIcon = &s_gateIcon;
    }
    *gates = list;
    return GPOI_OK;
}

int32_t POI_FreePOIGateInfo(tagGPOIGATELIST **gates)
{
    if (gates == nullptr) return GPOI_ERR_ARGUMENT;
    // The gates lie in the same block as the head, so one free covers both. The icon is static
    // storage and is not released here.
    Gfree(*gates);
    *gates = nullptr;
    return GPOI_OK;
}

// Insertion sort in place, ascending by the numeric value of the code, so "9" comes before "10". A
// null array or n below 2 changes nothing.
void POI_SettSort(tagGSETTAREA *entries, int32_t n)
{
    if (entries == nullptr) return;
    for (int32_t j = 1; j < n; ++j) {
        const tagGSETTAREA moving = entries[j];
        const int32_t value = codeValue(moving.szCode);
        int32_t i = j;
        // The >= also moves equal values, so entries with the same code end up in reverse input
        // order: 3a, 1, 3b becomes 1, 3b, 3a.
        while (i > 0 && codeValue(entries[i - 1].szCode) >= value) {
            entries[i] = entries[i - 1];
            --i;
        }
        entries[i] = moving;
    }
}

int32_t POI_GetSettAreaInfo(const tagGPOI *poi, tagGSETTAREAINFO **info)
{
    if (poi == nullptr || info == nullptr) return GPOI_ERR_ARGUMENT;
    *info = nullptr;
    tagVMPOIRELATIONINFO rel{};
    // An answer without records is not found, but records of which none is a settlement give
    // GPOI_OK with a count of 0 and a null entry pointer.
    if (!relations(poi, Ask::Settlement, &rel) || rel.lCount <= 0) return GPOI_ERR_NOTFOUND;
    // Counted first so that one block of the right size can be allocated; the filling loop must
    // apply the same flag test, or k would run past the block.
    int32_t kept = 0;
    for (int32_t i = 0; i < rel.lCount; ++i)
        if ((rel.pRecord[i].ucFlags & GVMPOI_REL_SETTLEMENT) != 0) ++kept;
    tagGSETTAREA *entries = nullptr;
    auto *block = allocList<tagGSETTAREAINFO>(kept, &entries);
    if (block == nullptr) return GPOI_ERR_MEMORY;
    int32_t k = 0;
    for (int32_t i = 0; i < rel.lCount; ++i) {
        const tagVMPOIRELATION &r = rel.pRecord[i];
        if ((r.ucFlags & GVMPOI_REL_SETTLEMENT) == 0) continue;
        tagGSETTAREA &e = entries[k++];
        e.lValue1 = r.lValue1;
        e.lValue2 = r.lValue2;
        // The code is copied unit by unit over its full length, since the sort reads it from the
        // copied entry.
        std::copy(std::begin(r.szCode), std::end(r.szCode), e.szCode);
        GstrcpyField(e.szName, r.szName);
    }
    POI_SettSort(entries, kept);
    block->lCount = kept;
    block->pEntry = entries;
    *info = block;
    return GPOI_OK;
}

int32_t POI_FreeSettAreaInfo(tagGSETTAREAINFO **info)
{
    if (info == nullptr) return GPOI_ERR_ARGUMENT;
    Gfree(*info);
    *info = nullptr;
    return GPOI_OK;
}

// Works like POI_GetSettAreaInfo but keeps the kernel's order and treats an answer without records
// as success with an empty list.
int32_t POI_GetRelationshipPOI(const tagGPOI *poi, tagGRELATIONSHIPPOILIST **related)
{
    if (poi == nullptr || related == nullptr) return GPOI_ERR_ARGUMENT;
    *related = nullptr;
    // A negative admin code or index is refused before the kernel is asked.
    if (poi->lAdminCode < 0 || poi->lIndex < 0) return GPOI_ERR_ARGUMENT;
    tagVMPOIRELATIONINFO rel{};
    if (!relations(poi, Ask::Related, &rel)) return GPOI_ERR_NOTFOUND;
    int32_t kept = 0;
    for (int32_t i = 0; i < rel.lCount; ++i)
        if ((rel.pRecord[i].ucFlags & GVMPOI_REL_RELATED) != 0) ++kept;
    tagGRELATIONSHIPPOI *entries = nullptr;
    auto *list = allocList<tagGRELATIONSHIPPOILIST>(kept, &entries);
    if (list == nullptr) return GPOI_ERR_MEMORY;
    int32_t k = 0;
    for (int32_t i = 0; i < rel.lCount; ++i) {
        const tagVMPOIRELATION &r = rel.pRecord[i];
        if ((r.ucFlags & GVMPOI_REL_RELATED) == 0) continue;
        tagGRELATIONSHIPPOI &e = entries[k++];
        e.lValue1 = r.lValue1;
        e.lValue2 = r.lValue2;
        GstrcpyField(e.szName, r.szName);
    }
    list->lCount = kept;
    list->pPoi = entries;
    *related = list;
    return GPOI_OK;
}

int32_t POI_FreeRelationshipPOI(tagGRELATIONSHIPPOILIST **related)
{
    if (related == nullptr) return GPOI_ERR_ARGUMENT;
    // The entries share the head's block and go with it; the caller's pointer is then cleared.
    Gfree(*related);
    *related = nullptr;
    return GPOI_OK;
}

// Turns the request into a kernel condition, asks for the next words or characters by language,
// and copies the answer into the static list. The caller must not free that list.
int32_t POI_GetCandidateList(const tagGCANDIDATEREQUEST *request, tagGCANDIDATELIST **list)
{
    // Cleared before the request is checked, so a null request also leaves the caller with a null
    // list.
    if (list != nullptr) *list = nullptr;
    if (request == nullptr || list == nullptr) return GPOI_ERR_ARGUMENT;
    tagVMSEARCHCONDITION condition{};
    if (!candidateCondition(request->lInputType, &condition)) return GPOI_ERR_ARGUMENT;
    // The kernel reads the keyword from the module's copy (cut to 63 units).
    GstrcpyField(s_candidateKeyword, request->szKeyword);
    condition.pszKeyword = s_candidateKeyword;

    // Stays 0 if the setting is not written, which selects the character set.
    int32_t language = 0;
    CFG_GetParam(G_SYS_LANGUAGE, &language);
    const bool words = language == kEnglish;
    int32_t setCount = 0;
    void *set = nullptr;
    const int32_t total = words ? MEK_POI_GetNextEngCharSet(&condition, &setCount, &set)
                                : MEK_POI_GetNextCharSet(&condition, &setCount, &set);
    // Tested before the set is looked at: -1 means no prediction data, any other value below 1
    // means no candidates.
    if (total < 1) return total == kKernelNoPrediction ? kNoPredictionData : GPOI_ERR_NOTFOUND;

    // The total and the size of the returned set are separate numbers; only setCount limits the
    // reading, and a null set counts as empty.
    const int32_t available = set != nullptr && setCount > 0 ? setCount : 0;
    int32_t kept = 0;
    if (words) {
        const auto *from = static_cast<const tagVMNEXTWORD *>(set);
        for (int32_t i = 0; i < available && kept < GPOI_MAX_CANDIDATES; ++i) {
            tagGCANDIDATEWORD &w = s_stCandidateWord[kept++];
            w = tagGCANDIDATEWORD{};
            GstrcpyField(w.szWord, from[i].szWord);
            // Measured on the copied word, so the length matches the text the caller sees even if
            // the copy was cut.
            w.ucLength = static_cast<uint8_t>(Gstrlen(w.szWord));
        }
    } else {
        const auto *from = static_cast<const tagVMNEXTCHAR *>(set);
        for (int32_t i = 0; i < available && kept < GPOI_MAX_CANDIDATES; ++i) {
            // Characters with a zero count are dropped and do not use up one of the
            // GPOI_MAX_CANDIDATES places.
            if (from[i].wCount == 0) continue;
            s_stCandidateChar[kept++] = {from[i].wChar, from[i].wCount};
        }
    }
    g_stCandidateList.sCount = static_cast<int16_t>(kept);
    // Carries the kernel's total, which may exceed sCount. It is capped because the field is 16
    // bits wide: a total of 40000 is reported as 32767.
    g_stCandidateList.sReported = static_cast<int16_t>(std::min<int32_t>(total, INT16_MAX));
    g_stCandidateList.pItems = words ? static_cast<void *>(s_stCandidateWord) : static_cast<void *>(s_stCandidateChar);
    // pItems is untyped, so the caller must check ucType before casting it to words or characters.
    g_stCandidateList.ucType = words ? GPOI_CANDIDATE_WORDS : GPOI_CANDIDATE_CHARS;
    *list = &g_stCandidateList;
    return GPOI_OK;
}
