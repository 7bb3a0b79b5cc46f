// Parts of the platform interface that this host leaves empty.
//
// The application path always comes from the host (VMBL_SetAppPath), so the
// fallback hands out an empty path. Input methods are not offered through the
// engine (the car link has its own handwriting recogniser), there is no window
// handle to keep, and no screen snapshot to take: the diagnostics module then
// writes none.
#include "Engine/frame/api/gpi.h"

extern "C" {

/* A pointer to an empty path owned by this layer (GMAX_PATH units, all zero,
 * so a caller reading a whole path buffer stays inside it). The caller's
 * buffer is left unchanged. */
GCHAR *GPI_GetAppPath(GCHAR *buffer, int32_t units) {
    (void)buffer;
    (void)units;
    static GCHAR s_emptyPath[GMAX_PATH] = {0};
    return s_emptyPath;
}

void GPI_SetWndHandle(int32_t handle) { (void)handle; }

/* 0: no snapshot taken. */
int32_t GPI_SnapScreen(void) { return 0; }

int32_t GPI_PYInitizlize(const GCHAR *folder) {
    (void)folder;
    return 0;
}

int32_t GPI_HWInitialize(const GCHAR *folder) {
    (void)folder;
    return 0;
}

void GPI_PYDeInitizlize(void) {}

void GPI_HWDeInitialize(void) {}

void GPI_HWSetParam(int32_t id, int32_t value) {
    (void)id;
    (void)value;
}

void GPI_HWRecognize(void) {}

void GPI_PYSetMode(int32_t mode) { (void)mode; }

/* No candidates: pinyin input is not provided through the engine. */
int32_t GPI_PYGetCandidateList(void) { return 0; }

int32_t GPI_PYGetMode(void) { return 0; }

int32_t GPI_GetAssociateCandidateList(void) { return 0; }

}  // extern "C"
