// The guide-post panel and the sign posts: their drawer is being written; until then it draws nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_DrawGuidePost(void *, void *, int32_t) { return 0; }
int32_t MAPGUD_DrawSignPost(void *, void *, int32_t) { return 0; }
int32_t MAPGUD_VaeSAFlag2MidSAFlag(uint32_t, uint32_t *) { return 0; }
int32_t MAPGUD_MidSAFlag2PicID(int32_t, int32_t *pictureId, int32_t)
{
    if (pictureId != nullptr) {
        *pictureId = 0;
    }
    return 0;
}
