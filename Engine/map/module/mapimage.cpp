/*
 * POI icon information of the map module (see mapimage.h): the degree table
 * and the degree array, priorities, large types, and the picture requests
 * handed to the map data's pictures (dbl_imgl_*).
 */
#include "Engine/map/module/mapimage.h"

#include <cstring>

#include "Engine/data/imgl.h"
#include "Engine/map/module/map.h"
#include "dbl_forward.h"

namespace {

/* A row of the degree table: the types first..last (one type when equal). */
struct DegreeRow {
    int32_t first;
    int32_t last;
    uint16_t degree;
};

/* The rows known of the system's table of 735 types. */
constexpr DegreeRow kDegreeRows[] = {
    {10000, 10000, 1},   {10100, 10300, 3},   {20100, 20407, 2},   {60101, 60101, 4},
    {160100, 160131, 3}, {160140, 160600, 1}, {190000, 190000, 4}, {190100, 190100, 4},
    {190101, 190101, 10}, {190102, 190102, 10}, {190103, 190103, 10}, {190110, 190110, 10},
    {190104, 190104, 9}, {190105, 190105, 8}, {190301, 190301, 7}, {200400, 200400, 3},
};

/* Large types of single types. */
struct LargeRow {
    int32_t type;
    int32_t large;
};
constexpr LargeRow kLargeRows[] = {
    {26, 42},     {27, 43},     {30, 43},     {28, 50},     {29, 51},     {190100, 49}, {190101, 41},
    {190102, 43}, {190103, 42}, {190104, 44}, {190105, 46}, {190106, 47}, {190108, 48}, {190110, 45},
    {190201, 50}, {190202, 51},
};
// Divisor that reduces a type to its leading digits for the large type: 190301 / 10000 gives 19.
constexpr int32_t kCategory = 10000;

/* Image flags of image_GetImageInfo: 0 the picture alone, 1 with its info. */
constexpr int32_t kPictureOnly = 0;
constexpr int32_t kWithInfo = 1;

tagGMAPPARAMS *P() { return g_pstMapParams; }

// ausPoiDegree is indexed by the type itself, so this test must pass before an entry is touched;
// the upper bound 200999 is the last index of 201000 entries.
bool InDegreeRange(int32_t type) { return type >= GMAP_POI_TYPE_FIRST && type <= GMAP_POI_TYPE_LAST; }

// Rebuilds the array from zero. An entry holds degree and icon index together, so a reload also
// drops the icon indices stored by image_AddPoiDegree and they have to be added again.
void LoadDegrees(tagGMAPPARAMS *p)
{
    std::memset(p->ausPoiDegree, 0, sizeof(p->ausPoiDegree));
    for (const DegreeRow &r : kDegreeRows) {
        // The end of a row is inclusive, which lets a single type be written with first equal to
        // last. The row 10100 to 10300 with degree 3 stores 3 << 10 = 3072 in each of its 201
        // entries.
        for (int32_t t = r.first; t <= r.last; ++t) {
            p->ausPoiDegree[t] = static_cast<uint16_t>(r.degree << GMAP_DEGREE_SHIFT);
        }
    }
}

/* The image data's record as the map view reads it. */
void Hand(const tagGIMAGEDATA &d, const tagGIMAGEPOS *pos, tagGMAPIMAGE *image)
{
    image->nSize = static_cast<int32_t>(d.unSize);
    image->pData = d.pData;
    image->nType = d.lType;
    image->aunRect[0] = d.aunRect[0];
    image->aunRect[1] = d.aunRect[1];
    // Without a position record the picture has no info points, so count and pointer are emptied
    // together and a reader may loop on the count alone.
    image->nInfoCount = pos != nullptr ? static_cast<int32_t>(pos->unCount) : 0;
    image->pInfo = pos != nullptr ? pos->pstPoints : nullptr;
}

// The mesh id word of the object id is passed on as the variant and the object id word as the
// fallback, in this order in each picture call below.
int32_t Variant(const tagGMAPIMAGEREQUEST &r) { return static_cast<int32_t>(r.stObjectID.unMeshID); }
int32_t Fallback(const tagGMAPIMAGEREQUEST &r) { return static_cast<int32_t>(r.stObjectID.unObjectID); }

}  // namespace

int32_t image_Init(void)
{
    if (P() != nullptr) {
        LoadDegrees(P());
    }
    return 0;
}

// Restoring the defaults is a full reload, icon indices included.
int32_t image_SetDefaultPriority(void) { return image_Init(); }

int32_t image_Uninit(void) { return 0; }

void image_AddPoiDegree(int32_t flag, int32_t icon, int32_t type)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr || flag != 1 || !InDegreeRange(type)) {
        return;
    }
    // Only bits 0-9 are replaced, the degree above them stays. With 3072 stored and icon 5 the
    // entry becomes 3077, whose priority is still 3. An icon above 1023 is cut to its low ten
    // bits.
    uint16_t &e = p->ausPoiDegree[type];
    e = static_cast<uint16_t>((e & ~GMAP_ICON_MASK) | (icon & GMAP_ICON_MASK));
}

// The range test comes before the test for the parameter block, so a type outside the range gets 7
// even when the module has no block, while a type inside it gets 0 then.
int32_t image_GetPriority(int32_t type)
{
    const tagGMAPPARAMS *p = P();
    if (!InDegreeRange(type)) {
        return GMAP_PRIORITY_OUTSIDE;
    }
    if (p == nullptr) {
        return 0;
    }
    // The user list is walked in steps of two words, of which the first is compared. A listed type
    // returns its own code, at least 10000, and so a far larger value than a degree, which has six
    // bits.
    for (int32_t i = 0; i < p->nUserPoiTypeCount && p->pstUserPoiTypes != nullptr; ++i) {
        if (p->pstUserPoiTypes[2 * i] == type) {
            return type;
        }
    }
    return p->ausPoiDegree[type] >> GMAP_DEGREE_SHIFT;
}

// The table has to be searched before the division: 190101 gives 41 from its row but would give 19
// by dividing. Types under 10000 without a row are returned unchanged, as 35 gives 35.
int32_t image_GetLargeType(int32_t type)
{
    for (const LargeRow &r : kLargeRows) {
        if (r.type == type) {
            return r.large;
        }
    }
    return type < kCategory ? type : type / kCategory;
}

int32_t image_GetIconIndex(int32_t type)
{
    const tagGMAPPARAMS *p = P();
    return p != nullptr && InDegreeRange(type) ? p->ausPoiDegree[type] & GMAP_ICON_MASK : 0;
}

// The result is cleared before the other arguments are tested, so after a failure a caller finds
// no size and no pointers from an earlier picture.
int32_t image_GetImageInfo(int32_t flag, int32_t kind, const tagGMAPIMAGEREQUEST *request, tagGMAPIMAGE *image)
{
    const tagGMAPPARAMS *p = P();
    if (image == nullptr) {
        return GMAP_FAIL;
    }
    std::memset(image, 0, sizeof(*image));
    if (p == nullptr || request == nullptr || p->nPicHandle == 0 || (flag != kPictureOnly && flag != kWithInfo)) {
        return GMAP_FAIL;
    }
    tagGIMAGEDATA d{};
    if (flag == kWithInfo) {
        // The position record lives only in this block; Hand takes over its count and point
        // pointer, not its address.
        tagGIMAGEPOS pos{};
        if (dbl_imgl_GetImageInfo(kind, p->nPicHandle, Variant(*request), Fallback(*request), request->unClass,
                                  request->nReserved, request->unPicture, &d, &pos) != 0) {
            return GMAP_FAIL;
        }
        Hand(d, &pos, image);
        return 0;
    }
    if (dbl_imgl_GetImageBuf(kind, p->nPicHandle, Variant(*request), Fallback(*request), request->unClass,
                             request->nReserved, request->unPicture, &d) != 0) {
        return GMAP_FAIL;
    }
    Hand(d, nullptr, image);
    return 0;
}

int32_t image_GetLogoIcon(int32_t variant, int32_t fallback, uint32_t classWord, int32_t reserved, int32_t type,
                          tagGMAPIMAGE *image)
{
    const tagGMAPPARAMS *p = P();
    if (image == nullptr) {
        return GMAP_FAIL;
    }
    std::memset(image, 0, sizeof(*image));
    if (p == nullptr || p->nPicHandle == 0 || !InDegreeRange(type)) {
        return GMAP_FAIL;
    }
    tagGIMAGEDATA d{};
    // An index of 0, a type without an icon, is still put to the picture data, which decides
    // whether the request fails.
    const uint32_t icon = static_cast<uint32_t>(image_GetIconIndex(type));
    if (dbl_imgl_GetImageBuf(GMAP_ICON_POI, p->nPicHandle, variant, fallback, classWord, reserved, icon, &d) != 0) {
        return GMAP_FAIL;
    }
    Hand(d, nullptr, image);
    return 0;
}

int32_t image_GetImage(tagGMAPIMAGEREQUEST *request, tagGMAPIMAGE *image)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr || request == nullptr || image == nullptr) {
        return GMAP_FAIL;
    }
    /* Word 1 of the request is the picture handle: always the module's. */
    std::memcpy(&request->stObjectID, &p->nPicHandle, sizeof(int32_t));
    // Both pointers are emptied here because the default branch returns without reaching the
    // functions that clear the whole record.
    image->pData = nullptr;
    image->pInfo = nullptr;
    const int32_t kind = request->eType;
    switch (kind) {
    case 0:
    case 2:
    case 5:
    case 6: return image_GetImageInfo(kPictureOnly, kind, request, image);
    case 3:
    case 4: return image_GetImageInfo(kWithInfo, kind, request, image);
    case GMAP_ICON_POI:
        // For POI icons unPicture carries a POI type, not a picture number; image_GetLogoIcon
        // turns it into the icon index.
        return image_GetLogoIcon(Variant(*request), Fallback(*request), request->unClass, request->nReserved,
                                 static_cast<int32_t>(request->unPicture), image);
    default: return GMAP_FAIL;
    }
}

int32_t image_GetImageRect(tagGMAPIMAGEREQUEST *request, uint32_t *rect)
{
    tagGMAPPARAMS *p = P();
    if (rect == nullptr) {
        return GMAP_FAIL;
    }
    rect[0] = rect[1] = 0;
    if (p == nullptr || request == nullptr || request->eType < 0 || request->eType >= GMAP_ICON_KINDS) {
        return GMAP_FAIL;
    }
    const int32_t kind = request->eType;
    // The count is asked for once per icon kind and then kept in the parameter block. A count of 0
    // is not taken as known and is asked for again on the next call.
    if (p->anIconCount[kind] == 0) {
        p->anIconCount[kind] = dbl_imgl_GetImageCnt(request->unClass >> 16, kind);
    }
    const uint32_t index = request->unPicture;
    // Picture numbers start at 1 here, and the count itself is the last number allowed.
    if (index < 1 || index > static_cast<uint32_t>(p->anIconCount[kind]) || p->nPicHandle == 0) {
        return GMAP_FAIL;
    }
    // The words are read into a local pair, so a failed call leaves the caller's rectangle at the
    // zeros set above.
    uint32_t words[2] = {0, 0};
    if (dbl_imgl_GetImageRect(kind, p->nPicHandle, Variant(*request), Fallback(*request), request->unClass,
                              request->nReserved, index, words) != 0) {
        return GMAP_FAIL;
    }
    rect[0] = words[0];
    rect[1] = words[1];
    return 0;
}

int32_t image_SetImagePix(int32_t kind, const tagGMAPICONSIZE *size)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr || size == nullptr || kind < 0 || kind >= GMAP_ICON_KINDS) {
        return GMAP_FAIL;
    }
    const uint32_t word = IMGL_RECT_WORD(size->usWidth, size->usHeight);
    if (dbl_imgl_SetImagePix(kind, word) != 0) {
        return GMAP_FAIL;
    }
    // The remembered size changes only after the picture data has accepted it. anIconSizeWord is
    // reset just for a real change, so setting the same size again keeps it.
    if (p->aunIconSize[kind] != word) {
        p->aunIconSize[kind] = word;
        p->anIconSizeWord[kind] = 0;
    }
    return 0;
}

int32_t image_GetImagePixs(int32_t kind, const uint32_t **sizes)
{
    if (sizes != nullptr) {
        *sizes = nullptr;
    }
    if (P() == nullptr || kind < 0 || kind >= GMAP_ICON_KINDS) {
        return 0;
    }
    const uint32_t *list = nullptr;
    // The list belongs to the picture data and is handed on without a copy. A caller that needs
    // only the count may pass null for sizes.
    const int32_t n = dbl_imgl_GetImagePixs(GMAP_ICON_REGION, kind, &list);
    if (sizes != nullptr) {
        *sizes = list;
    }
    return n > 0 ? n : 0;
}

/* ---- Forwarders of the map module --------------------------------------------------------------- */

int32_t map_GetImage(void *request, void *image)
{
    return image_GetImage(static_cast<tagGMAPIMAGEREQUEST *>(request), static_cast<tagGMAPIMAGE *>(image));
}

int32_t map_GetImageRect(void *request, int32_t *rect)
{
    return image_GetImageRect(static_cast<tagGMAPIMAGEREQUEST *>(request), reinterpret_cast<uint32_t *>(rect));
}

int32_t map_SetImagePix(int32_t kind, void *size)
{
    return image_SetImagePix(kind, static_cast<const tagGMAPICONSIZE *>(size));
}

int32_t map_GetImagePixs(int32_t kind, void *sizes)
{
    return image_GetImagePixs(kind, static_cast<const uint32_t **>(sizes));
}
