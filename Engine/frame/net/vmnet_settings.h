/*
 * Secrets of the online services, taken from settings rather than built into
 * the program: the key that deciphers the project configuration, the shared
 * secret the services sign their requests with, and the account the user-POI
 * service logs in with (user name and password). None is ever logged.
 *
 * The configuration key is the one value both the engine and the writer of
 * configuration documents (tools/netconfig) read from here.
 */
#ifndef NAVI_ENGINE_VMNET_SETTINGS_H
#define NAVI_ENGINE_VMNET_SETTINGS_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* AES-128: 16 key bytes. */
#define VMNET_CONFIG_KEY_SIZE 16

/* Environment variables of the settings. */
#define VMNET_CONFIG_KEY_ENV "NAVI_NETCONFIG_KEY"
#define VMNET_SIGNING_SECRET_ENV "NAVI_SIGNING_SECRET"
#define VMNET_UGC_ACCOUNT_ENV "NAVI_UGC_ACCOUNT"
#define VMNET_UGC_PASSWORD_ENV "NAVI_UGC_PASSWORD"

/* Writes the configuration key: the value of NAVI_NETCONFIG_KEY when it has
 * exactly 16 bytes, else the default key. */
void VMNET_GetConfigKey(uint8_t key[VMNET_CONFIG_KEY_SIZE]);

/* Copies the request-signing secret (NAVI_SIGNING_SECRET, empty by default)
 * into out (size bytes, terminated). Returns its length, or -1 when it does not
 * fit (out is then emptied) or out is null. */
int32_t VMNET_GetSigningSecret(char *out, int32_t size);

/* Copies the user-POI account's user name (NAVI_UGC_ACCOUNT, empty by
 * default: no account) into out (size bytes, terminated). Returns its length,
 * or -1 when it does not fit (out is then emptied) or out is null. */
int32_t VMNET_GetUgcAccount(char *out, int32_t size);

/* Copies the user-POI account's password (NAVI_UGC_PASSWORD, else the
 * service's default password) into out, as VMNET_GetUgcAccount does. */
int32_t VMNET_GetUgcPassword(char *out, int32_t size);

GEXTERN_C_END

#endif
