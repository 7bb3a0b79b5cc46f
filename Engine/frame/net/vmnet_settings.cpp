/*
 * Settings of the online services: the project configuration key and the
 * request-signing secret (see vmnet_settings.h). Both are read from the
 * environment at each call, so a host may set them before the engine starts.
 */
#include "Engine/frame/net/vmnet_settings.h"

#include <cstdlib>
#include <cstring>

namespace {

/* The key the configuration server enciphers its documents with, unless the
 * installation sets its own. It lives here and nowhere else. */
constexpr char kDefaultConfigKey[VMNET_CONFIG_KEY_SIZE + 1] = "NaviCfg#2026!Key";
static_assert(sizeof(kDefaultConfigKey) == VMNET_CONFIG_KEY_SIZE + 1);

}  // namespace

void VMNET_GetConfigKey(uint8_t key[VMNET_CONFIG_KEY_SIZE])
{
    if (key == nullptr) {
        return;
    }
    const char *set = std::getenv(VMNET_CONFIG_KEY_ENV);
    const char *source = set != nullptr && std::strlen(set) == VMNET_CONFIG_KEY_SIZE ? set : kDefaultConfigKey;
    std::memcpy(key, source, VMNET_CONFIG_KEY_SIZE);
}

int32_t VMNET_GetSigningSecret(char *out, int32_t size)
{
    if (out == nullptr || size <= 0) {
        return -1;
    }
    const char *set = std::getenv(VMNET_SIGNING_SECRET_ENV);
    const size_t length = set != nullptr ? std::strlen(set) : 0;
    if (length >= static_cast<size_t>(size)) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, set != nullptr ? set : "", length);
    out[length] = '\0';
    return static_cast<int32_t>(length);
}
