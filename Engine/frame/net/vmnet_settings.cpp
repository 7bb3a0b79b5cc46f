/*
 * Settings of the online services: the project configuration key, the
 * request-signing secret and the user-POI account (see vmnet_settings.h).
 * All are read from the environment at each call, so a host may set them
 * before the engine starts.
 */
#include "Engine/frame/net/vmnet_settings.h"

#include <cstdlib>
#include <cstring>

namespace {

/* The key the configuration server enciphers its documents with, unless the
 * installation sets its own. It lives here and nowhere else. */
constexpr char kDefaultConfigKey[VMNET_CONFIG_KEY_SIZE + 1] = "NaviCfg#2026!Key";
static_assert(sizeof(kDefaultConfigKey) == VMNET_CONFIG_KEY_SIZE + 1);

/* The user-POI service's default password, unless the installation sets its
 * own. It lives here and nowhere else. */
constexpr const char *kDefaultUgcPassword = "907358";

/* Copies the value of variable (fallback when it is not set) into out. */
int32_t CopySetting(const char *variable, const char *fallback, char *out, int32_t size)
{
    if (out == nullptr || size <= 0) {
        return -1;
    }
    const char *set = std::getenv(variable);
    const char *value = set != nullptr ? set : fallback;
    const size_t length = std::strlen(value);
    if (length >= static_cast<size_t>(size)) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, value, length);
    out[length] = '\0';
    return static_cast<int32_t>(length);
}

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
    return CopySetting(VMNET_SIGNING_SECRET_ENV, "", out, size);
}

int32_t VMNET_GetUgcAccount(char *out, int32_t size)
{
    return CopySetting(VMNET_UGC_ACCOUNT_ENV, "", out, size);
}

int32_t VMNET_GetUgcPassword(char *out, int32_t size)
{
    return CopySetting(VMNET_UGC_PASSWORD_ENV, kDefaultUgcPassword, out, size);
}
