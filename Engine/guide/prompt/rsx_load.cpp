// Loading the sound configuration from the resource directory: the kernel
// calls RouteSouEx_ReadSoundCfig at start-up and when the prompt-frequency
// bit changes; bit 0 of the prompt kinds chooses the frequent-prompt file.
// The reading itself is prompt/rsx_config.cpp's.
#include <cstdio>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"

int32_t RouteSouEx_ReadSoundCfig(const char *resDir)
{
    const int32_t frequent = g_pstGuideParam != nullptr && (g_pstGuideParam->ucPromptKinds & 1u) != 0 ? 1 : 0;
    char path[GUIDE_RES_PATH_BYTES + 32];
    const int n = std::snprintf(path, sizeof path, "%s%s", resDir != nullptr ? resDir : "",
                                frequent != 0 ? RSX_FILE_FREQUENT : RSX_FILE_SIMPLE);
    // A path that does not fit is not opened: the configuration stays empty.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return RouteSouEx_ReadSoundCfigFile(nullptr, frequent);
    return RouteSouEx_ReadSoundCfigFile(path, frequent);
}
