/*
 * Scratch buffer manager (see gbufmgr.h). Started and stopped by the
 * backend's entry points; memory from the engine heap.
 */
#include "Engine/graphics/gl/gbufmgr.h"

#include "Engine/frame/base/gmem.h"

namespace {

void *s_pBuf0 = nullptr;
void *s_pBuf1 = nullptr;

}  // namespace

int32_t GBufMgr_Init(void) {
    if (s_pBuf0 == nullptr) {
        s_pBuf0 = Gmalloc(GBUFMGR_BUF0_SIZE);
    }
    if (s_pBuf1 == nullptr) {
        s_pBuf1 = Gmalloc(GBUFMGR_BUF1_SIZE);
    }
    return s_pBuf0 != nullptr && s_pBuf1 != nullptr ? 1 : 0;
}

void GBufMgr_UnInit(void) {
    Gfree(s_pBuf0);
    Gfree(s_pBuf1);
    s_pBuf0 = nullptr;
    s_pBuf1 = nullptr;
}

void *GBufMgr_GetBuf(int32_t index) {
    switch (index) {
    case 0:
        return s_pBuf0;
    case 1:
        return s_pBuf1;
    default:
        return nullptr;
    }
}
