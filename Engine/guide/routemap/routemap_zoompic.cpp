// Junction pictures of the zoom view: whether a road's pictures exist (checked
// once per road) and the arrow polyline of a picture for the car marker.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/routemap/routemap_view.h"

namespace {

// The first 8 bytes of the road id, then the picture id.
void pictureKey(const tagGVAEOBJECTID &id, uint32_t picture, uint32_t out[3])
{
    std::memcpy(out, &id, 8);
    out[2] = picture;
}

}  // namespace

int32_t RouteMap_LoadZoomPic(tagGUIDEROADEX *entry)
{
    if (entry == nullptr || entry->pstRoad == nullptr) return GUIDE_FAIL;
    tagGUIDEROAD *road = entry->pstRoad;
    tagGUIDEBLOCK *guide = road->pstGuide;
    const auto present = [&] {
        return guide != nullptr && guide->pstSecond != nullptr && guide->pstSecond->stKey.unObjectID != 0;
    };
    if (!present()) return GUIDE_FAIL;
    if ((entry->ucEntryMarks & GUIDE_ENTRY_PIC_CHECKED) != 0) return GUIDE_OK;
    entry->ucEntryMarks = static_cast<uint8_t>(entry->ucEntryMarks | GUIDE_ENTRY_PIC_CHECKED);
    entry->ucEntryMarks = static_cast<uint8_t>(entry->ucEntryMarks & ~GUIDE_ENTRY_PIC_VARIANT1);
    const tagGUIDESECOND *pic = guide->pstSecond;
    uint32_t background[3];
    pictureKey(road->stKey, pic->unPicture, background);
    int32_t variant = 0;
    bool kept = false;
    if (pic->unValue != 0) {
        // The background and one of the two arrow keys, found alike.
        uint32_t arrow[3];
        std::memcpy(arrow, &pic->stKey, sizeof(arrow));
        uint32_t second[3];
        pictureKey(road->stKey, pic->unValue, second);
        kept = guidedata_CheckImageAndArrExist(GUIDEDATA_PICTURE_JUNCTION, background, arrow, &variant) == GUIDE_OK ||
               guidedata_CheckImageAndArrExist(GUIDEDATA_PICTURE_JUNCTION, background, second, &variant) == GUIDE_OK;
    } else {
        kept = guidedata_CheckImageBufExist(GUIDEDATA_PICTURE_JUNCTION, background, &variant) == GUIDE_OK &&
               (variant == 1 || variant == 2);
    }
    if (!kept) {
        guide->pstSecond = nullptr;  // no usable picture: the vector view is shown
        return GUIDE_FAIL;
    }
    if (variant == 1) entry->ucEntryMarks = static_cast<uint8_t>(entry->ucEntryMarks | GUIDE_ENTRY_PIC_VARIANT1);
    return GUIDE_OK;
}

int32_t RouteMap_GetArrowPointList(tagVMZOOMBLOCK *zoom)
{
    if (zoom == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    tagVMCARPATH &path = g_pstGuideState->stCarPath;
    // The cross positions of the arrow key (the second key when the first
    // has none).
    int32_t count = 0;
    void *out = nullptr;
    if (guidedata_GetCrossPos(GUIDEDATA_PICTURE_JUNCTION, zoom->stView.aunArrowKey[0], 0, &count, &out) != GUIDE_OK &&
        guidedata_GetCrossPos(GUIDEDATA_PICTURE_JUNCTION, zoom->stView.aunArrowKey[1], 0, &count, &out) != GUIDE_OK) {
        std::memset(&path, 0, sizeof(path));
        return GUIDE_FAIL;
    }
    tagGPOINT cross[ROUTEMAP_CROSS_POINTS];
    int32_t n = path.nCount < ROUTEMAP_CROSS_POINTS ? path.nCount : ROUTEMAP_CROSS_POINTS;
    if (n <= 0) {
        std::memset(&path, 0, sizeof(path));
        return GUIDE_FAIL;
    }
    std::memcpy(cross, path.astPoint, sizeof(tagGPOINT) * static_cast<size_t>(n));
    std::memset(&path, 0, sizeof(path));
    // The added first point: on the line through the first two positions at
    // y = ROUTEMAP_ARROW_Y; the same x for a vertical line; the first
    // position itself when the line is horizontal (it never reaches that y)
    // or there is only one position.
    tagGPOINT first = cross[0];
    if (n >= 2 && cross[0].x == cross[1].x) {
        first = tagGPOINT{cross[0].x, ROUTEMAP_ARROW_Y, 0};
    } else if (n >= 2 && cross[0].y != cross[1].y) {
        const int64_t dx = int64_t{cross[1].x} - cross[0].x;
        const int64_t dy = int64_t{cross[1].y} - cross[0].y;
        const int64_t x = cross[0].x + (int64_t{ROUTEMAP_ARROW_Y} - cross[0].y) * dx / dy;
        first = tagGPOINT{static_cast<int32_t>(x), ROUTEMAP_ARROW_Y, 0};
    }
    path.astPoint[0] = first;
    std::memcpy(&path.astPoint[1], cross, sizeof(tagGPOINT) * static_cast<size_t>(n));
    path.nCount = n + 1;
    // The view this path belongs to: the kernel's query compares its picture key.
    std::memcpy(path.aunViewKey, zoom->aunPictureKey, sizeof(path.aunViewKey));
    if (path.nCount >= 3) {
        int32_t total = 0;
        for (int32_t k = 0; k + 1 < n; ++k) {
            const double dx = static_cast<double>(cross[k + 1].x) - cross[k].x;
            const double dy = static_cast<double>(cross[k + 1].y) - cross[k].y;
            path.anSegLen[k] = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
            total += path.anSegLen[k];
        }
        path.nTotal = total;
    }
    return GUIDE_OK;
}
