/*
 * The project configuration service. The online services do not carry their
 * server addresses: they read them, with their time-outs and other settings,
 * from the project configuration, a document the configuration server hands
 * out per project and version. The engine keeps the last good reply in
 * NetConfig.txt in the network data path; at start-up it loads that copy and
 * asks the server named in it for a newer one, replacing the copy when one
 * arrives. Each service asks for its section by name.
 *
 * Reply (and cache file) format:
 *   bytes 0-15   the initialisation vector
 *   bytes 16-    AES-128-CBC of a zlib stream, zero-padded to the block
 *   the stream   inflates to an XML document:
 *     <?xml version="1.0" encoding="UTF-8"?>
 *     <opt><Result>OK</Result><ProjectName>..</ProjectName>
 *       <ProjectVersion>..</ProjectVersion><ConfigVersion>..</ConfigVersion>
 *       <CfgHost>url</CfgHost><CfgHostBak>url</CfgHostBak>
 *       <Project><SECTION><ENTRY><field>..</field><value>..</value></ENTRY>..</SECTION>..</Project>
 *     </opt>
 *
 * Started by the network core (VMNET_Init); replies come through the core
 * (task 110001) on the main thread; services read sections from any thread.
 */
#ifndef NAVI_ENGINE_VMNET_CONFIG_H
#define NAVI_ENGINE_VMNET_CONFIG_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gxml.h"

GEXTERN_C_BEGIN

#define CFG_FILE_NAME "NetConfig.txt"

/* Record sizes in bytes, terminator included. */
#define CFG_PROJECT_NAME_SIZE 33
#define CFG_VERSION_SIZE 17
#define CFG_HOST_SIZE 129
#define CFG_DEVICE_ID_SIZE 101
#define CFG_SECTION_NAME_SIZE 64
#define CFG_ENTRY_NAME_SIZE 32
#define CFG_FIELD_SIZE 128
#define CFG_VALUE_SIZE 128
/* Room for an error text of CFG_ConfigParse. */
#define CFG_ERROR_SIZE 256
/* Largest request body, terminator included. */
#define CFG_BODY_SIZE 1024

/* Request of the configuration: the POST to the configuration host. */
#define CFG_REQUEST_TIMEOUT_S 40

/* One entry of a section (288 bytes). */
typedef struct tagCfgEntry {
    char szName[CFG_ENTRY_NAME_SIZE];
    char szField[CFG_FIELD_SIZE];
    char szValue[CFG_VALUE_SIZE];
} tagCfgEntry;

/* One section: its name, its entries in document order. */
typedef struct tagCfgSection {
    char szName[CFG_SECTION_NAME_SIZE];
    int32_t nCount;
    tagCfgEntry *pstEntries;
} tagCfgSection;

/* A copy of one section handed to a service (its own entries). */
typedef tagCfgSection tagGetConfigData;

/* What the request tells the server. */
typedef struct tagCfgRequest {
    char szProjectName[CFG_PROJECT_NAME_SIZE];
    char szProjectVersion[CFG_VERSION_SIZE];
    char szConfigVersion[CFG_VERSION_SIZE];
    char szDeviceId[CFG_DEVICE_ID_SIZE];
} tagCfgRequest;

/* The identity of the configuration in force. */
typedef struct tagCfgIdentity {
    char szProjectName[CFG_PROJECT_NAME_SIZE];
    char szProjectVersion[CFG_VERSION_SIZE];
    char szConfigVersion[CFG_VERSION_SIZE];
    char szHost[CFG_HOST_SIZE];
    char szHostBak[CFG_HOST_SIZE];
} tagCfgIdentity;

/* Loads the cached copy and asks its host for a newer one. 1 when the cached
 * copy was parsed (whether or not the request could be sent), else 0 (no
 * device identifier, no network path, no cache file or a cache that does not
 * parse; nothing is sent then). */
int32_t cfg_Init(void);
/* Frees every section, forgets the identity and deletes the lock. */
void cfg_Uninit(void);
/* A fresh copy of the section called name (exact match) in *data (engine
 * heap; release it with cfg_ReleaseConfigData). 1, or 0 when *data is already
 * set, when there is no such section or no configuration at all. When no
 * request is on its way, asks the configuration host again first. */
int32_t cfg_GetProjectConfigData(tagGetConfigData **data, const char *name);
/* Frees a copy and clears the pointer. */
void cfg_ReleaseConfigData(tagGetConfigData **data);
/* Copies the identity in force (empty texts when there is none). */
void cfg_GetIdentity(tagCfgIdentity *identity);

/* The reply handler of tasks 110001-110098, called by the network core. */
void CFG_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId);

/* Deciphers, inflates and parses a whole reply. On success replaces the
 * section list (*sections, *count; the old list is freed) and the identity
 * texts (buffers of CFG_PROJECT_NAME_SIZE, CFG_VERSION_SIZE, CFG_VERSION_SIZE,
 * CFG_HOST_SIZE, CFG_HOST_SIZE bytes) all together and returns 1. On any
 * failure returns 0 and changes none of them; error (CFG_ERROR_SIZE bytes, may
 * be null) then says why. Callers that share the outputs with other threads
 * hold their lock around the call. */
int32_t CFG_ConfigParse(const uint8_t *reply, int32_t length, tagCfgSection **sections, int32_t *count,
                        char *projectName, char *projectVersion, char *configVersion, char *host, char *hostBak,
                        char *error);
/* Writes the request body "conf=NAME|VERSION|CONFIGVERSION&deviceid=ID" into
 * out (size bytes), each value percent-encoded. 1, or 0 (out emptied) when a
 * value is empty or the body does not fit. */
int32_t CFG_ConfigDataCombStr(const tagCfgRequest *request, char *out, int32_t size);
/* Frees the entries of count sections (the array itself stays the caller's). */
void CFG_FreeData(tagCfgSection *sections, int32_t count);
/* Deciphers length - 16 bytes of reply after its 16-byte IV into out (at least
 * length - 16 bytes) with the configuration key. 1, or 0 for a null reply, a
 * reply shorter than an IV and one block, a length that is not whole blocks,
 * or a cipher failure. */
int32_t Config_openssl_DataDecryption(const uint8_t *reply, int32_t length, uint8_t *out);
/* Entity recovery of text, then a parse into accessor. 1 on success; on a
 * parse failure error (CFG_ERROR_SIZE bytes) receives the accessor's last
 * error text, and when the recovery has no memory, "Special Characters
 * Transformation fail". */
int32_t Config_ImportXMLData(const tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor, const char *text,
                             int32_t length, char *error);
/* The entity step: each "&lt;" directly followed by '<' or directly preceded
 * by '>' becomes '<' (the scan stops at the first one that is neither), then
 * the same for "&gt;" and '>'. Writes the result to out (at least length + 1
 * bytes, terminated) and returns its length. */
int32_t Config_XmlLabelEntityRecover(const char *text, int32_t length, char *out);

GEXTERN_C_END

#endif
