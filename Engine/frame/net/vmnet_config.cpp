/*
 * The project configuration service (see vmnet_config.h): the cached copy in
 * NetConfig.txt, the request to the configuration host (and once to its
 * backup), the reply's three layers (AES-128-CBC, zlib, XML) and the sections
 * handed to the services.
 *
 * What a reply must be before anything of it is used. The configuration
 * tells every service where its server is, so a reply is taken only whole:
 *   - the cipher text is whole blocks after the 16-byte IV;
 *   - the deciphered bytes hold one complete zlib stream (it reaches its end
 *     and zlib's Adler-32 check matches), followed by at most one cipher
 *     block of padding: the server pads with zeros or with the standard block
 *     padding (PKCS#7, one to sixteen bytes), and whatever its bytes, the
 *     padding is not read; more than a block after the stream is refused;
 *   - the document parses, says Result OK and has every identity element
 *     (ProjectName, ProjectVersion, ConfigVersion, CfgHost, CfgHostBak) and
 *     the Project element, each identity value fitting its field.
 * A reply is parsed into temporaries; only when all of it is good are the
 * identity and the section list replaced, together, under the configuration
 * lock. Anything less leaves the configuration in force and the cache file
 * as they were. The inflated document may be larger than ten times the reply,
 * up to kMaxDocumentBytes.
 *
 * The request body is "conf=NAME|VERSION|CONFIGVERSION&deviceid=ID" with every
 * value percent-encoded as in an HTML form (application/x-www-form-urlencoded:
 * everything but letters, digits and "-._~" as %XX, so a '|', '&' or '=' inside
 * a value cannot split it); the '|' between the values stays as the server
 * reads it.
 *
 * The hosts are handed to the platform as the document gives them: an
 * https:// address stays https (the platform puts "http://" only in front of
 * an address that has no scheme at all).
 *
 * The cache file is written beside its final name and renamed over it (mode
 * 0644), so a crash leaves either the old copy or the new one, never half.
 *
 * Threads: replies arrive on the main thread; services read sections from
 * their own threads. The lock guards the identity, the section list and its
 * count; the attempt counter is atomic. No lock is held while the platform's
 * request functions run.
 */
#include "Engine/frame/net/vmnet_config.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_core.h"
#include "Engine/frame/net/vmnet_settings.h"
#include "Engine/frame/net/vmnet_tools.h"

namespace {

/* Reply layout. */
constexpr int32_t kIvBytes = 16;
constexpr int32_t kBlockBytes = 16;
/* Largest reply (and cache file) taken: far above any real configuration. */
constexpr int32_t kMaxReplyBytes = 16 * 1024 * 1024;
/* The inflate buffer starts at ten times the reply and may grow to this. */
constexpr size_t kInflateFactor = 10;
constexpr size_t kMaxDocumentBytes = 16 * 1024 * 1024;
/* zlib wrapper, default window. */
constexpr int kZlibWindowBits = 15;
/* A field value is read through a 256-byte copy, then cut to its field. */
constexpr size_t kFieldReadBytes = 256;
/* Bounds of a section list, so that a small hostile document cannot ask for
 * gigabytes of entries. */
constexpr int32_t kMaxSections = 4096;
constexpr int64_t kMaxEntries = 65536;
/* Request. */
constexpr int32_t kConfigTask = VMNET_TASK_CONFIG;
constexpr mode_t kCacheFileMode = 0644;

constexpr const char *kEntityFail = "Special Characters Transformation fail";

/* ---- State ------------------------------------------------------------------- */

CLockTool *g_pCfgLock = nullptr;
tagCfgIdentity g_stIdentity;
tagCfgSection *g_pstSections = nullptr;
int32_t g_nSectionCount = 0;
char g_szDeviceId[CFG_DEVICE_ID_SIZE];
/* 0: no request on its way; raised for each request that started. */
std::atomic<int32_t> g_nAttempts{0};

/* ---- Small helpers -------------------------------------------------------------- */

void setError(char *error, const char *text)
{
    if (error != nullptr) {
        std::snprintf(error, CFG_ERROR_SIZE, "%s", text);
    }
}

/* Copies text into a field of size bytes, cut to fit without splitting a
 * UTF-8 sequence. */
void copyCut(char *out, size_t size, std::string_view text)
{
    size_t length = std::min(text.size(), size - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    if (length > 0) {
        std::memcpy(out, text.data(), length);
    }
    out[length] = '\0';
}

/* Copies text into a field of size bytes; false when it does not fit. */
bool copyWhole(char *out, size_t size, std::string_view text)
{
    if (text.size() >= size) {
        return false;
    }
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    out[text.size()] = '\0';
    return true;
}

/* The text of an element's first entry: a text as it is, a clear section's
 * content as it is, an attribute's value without its quotes. Empty for
 * anything else, and read through the field reader's 256-byte copy. */
std::string_view firstEntryText(const tagPXNELEMENT *element)
{
    if (element == nullptr || element->nNodeCount < 1 || element->pstNodes == nullptr) {
        return {};
    }
    const tagPXNNODE &node = element->pstNodes[0];
    std::string_view text;
    switch (node.nType) {
        case PXN_TYPE_TEXT:
            if (node.u.pstText != nullptr && node.u.pstText->pszValue != nullptr) {
                text = node.u.pstText->pszValue;
            }
            break;
        case PXN_TYPE_CLEAR:
            if (node.u.pstClear != nullptr && node.u.pstClear->pszValue != nullptr) {
                text = node.u.pstClear->pszValue;
            }
            break;
        case PXN_TYPE_ATTRIBUTE:
            if (node.u.pstAttribute != nullptr && node.u.pstAttribute->pszValue != nullptr) {
                text = node.u.pstAttribute->pszValue;
                if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
                    text = text.substr(1, text.size() - 2);
                }
            }
            break;
        default:
            break;
    }
    return text.substr(0, kFieldReadBytes);
}

const tagPXNELEMENT *childElement(const tagXMLFILEACCESSOROPS &ops, const char *name, const tagPXNELEMENT *parent)
{
    if (parent == nullptr) {
        return nullptr;
    }
    const tagPXNNODE *node = ops.FindChildNodeEx(name, XML_KIND_ELEMENT, const_cast<tagPXNELEMENT *>(parent));
    return node != nullptr ? node->u.pstElement : nullptr;
}

/* A section list being built; freed unless handed over. */
struct SectionList {
    tagCfgSection *items = nullptr;
    int32_t count = 0;
    SectionList() = default;
    SectionList(const SectionList &) = delete;
    SectionList &operator=(const SectionList &) = delete;
    ~SectionList()
    {
        CFG_FreeData(items, count);
        Gfree(items);
    }
};

/* A whole reply, decoded. */
struct ParsedConfig {
    tagCfgIdentity identity{};
    SectionList sections;
};

/* Builds the section list from the children of Project. */
bool buildSections(const tagXMLFILEACCESSOROPS &ops, const tagPXNELEMENT *project, SectionList &list, char *error)
{
    int32_t sectionCount = 0;
    int64_t entryCount = 0;
    int32_t index = 0;
    while (const tagPXNELEMENT *section = PxnEnumElements(project, &index)) {
        if (++sectionCount > kMaxSections) {
            setError(error, "too many sections");
            return false;
        }
        int32_t inner = 0;
        while (PxnEnumElements(section, &inner) != nullptr) {
            if (++entryCount > kMaxEntries) {
                setError(error, "too many entries");
                return false;
            }
        }
    }
    if (sectionCount == 0) {
        return true;
    }
    list.items = static_cast<tagCfgSection *>(Gmalloc(sizeof(tagCfgSection) * static_cast<size_t>(sectionCount)));
    if (list.items == nullptr) {
        setError(error, "no memory for the sections");
        return false;
    }
    std::memset(list.items, 0, sizeof(tagCfgSection) * static_cast<size_t>(sectionCount));
    list.count = sectionCount;
    index = 0;
    for (int32_t s = 0; s < sectionCount; ++s) {
        const tagPXNELEMENT *section = PxnEnumElements(project, &index);
        tagCfgSection &record = list.items[s];
        copyCut(record.szName, sizeof(record.szName), section->pszName != nullptr ? section->pszName : "");
        int32_t entries = 0;
        int32_t inner = 0;
        while (PxnEnumElements(section, &inner) != nullptr) {
            ++entries;
        }
        if (entries == 0) {
            continue;
        }
        record.pstEntries = static_cast<tagCfgEntry *>(Gmalloc(sizeof(tagCfgEntry) * static_cast<size_t>(entries)));
        if (record.pstEntries == nullptr) {
            setError(error, "no memory for the entries");
            return false;
        }
        std::memset(record.pstEntries, 0, sizeof(tagCfgEntry) * static_cast<size_t>(entries));
        record.nCount = entries;
        inner = 0;
        for (int32_t e = 0; e < entries; ++e) {
            const tagPXNELEMENT *entry = PxnEnumElements(section, &inner);
            tagCfgEntry &out = record.pstEntries[e];
            copyCut(out.szName, sizeof(out.szName), entry->pszName != nullptr ? entry->pszName : "");
            copyCut(out.szField, sizeof(out.szField), firstEntryText(childElement(ops, "field", entry)));
            copyCut(out.szValue, sizeof(out.szValue), firstEntryText(childElement(ops, "value", entry)));
        }
    }
    return true;
}

/* Reads the document's elements into parsed. */
bool readDocument(const tagXMLFILEACCESSOROPS &ops, tagXMLFILEACCESSOR &accessor, ParsedConfig &parsed, char *error)
{
    const tagPXNELEMENT *root = ops.GetRootElem("opt", &accessor);
    if (root == nullptr) {
        setError(error, "no opt element");
        return false;
    }
    const tagPXNELEMENT *result = childElement(ops, "Result", root);
    if (result == nullptr || firstEntryText(result) != "OK") {
        setError(error, "Result is not OK");
        return false;
    }
    struct Field {
        const char *name;
        char *out;
        size_t size;
    };
    tagCfgIdentity &id = parsed.identity;
    const Field fields[] = {
        {"ProjectName", id.szProjectName, sizeof(id.szProjectName)},
        {"ProjectVersion", id.szProjectVersion, sizeof(id.szProjectVersion)},
        {"ConfigVersion", id.szConfigVersion, sizeof(id.szConfigVersion)},
        {"CfgHost", id.szHost, sizeof(id.szHost)},
        {"CfgHostBak", id.szHostBak, sizeof(id.szHostBak)},
    };
    for (const Field &field : fields) {
        const tagPXNELEMENT *element = childElement(ops, field.name, root);
        if (element == nullptr) {
            setError(error, (std::string("no ") + field.name + " element").c_str());
            return false;
        }
        // A value cut to fit would name another project or another host.
        if (!copyWhole(field.out, field.size, firstEntryText(element))) {
            setError(error, (std::string(field.name) + " too long").c_str());
            return false;
        }
    }
    const tagPXNELEMENT *project = childElement(ops, "Project", root);
    if (project == nullptr) {
        setError(error, "no Project element");
        return false;
    }
    return buildSections(ops, project, parsed.sections, error);
}

/* Deciphers, inflates and parses a reply; nothing outside parsed is touched. */
bool decodeReply(const uint8_t *reply, int32_t length, ParsedConfig &parsed, char *error)
{
    if (reply == nullptr || length < kIvBytes + kBlockBytes || (length - kIvBytes) % kBlockBytes != 0 ||
        length > kMaxReplyBytes) {
        setError(error, "reply is not an IV and whole cipher blocks");
        return false;
    }
    std::vector<uint8_t> plain;
    std::vector<uint8_t> document;
    try {
        plain.resize(static_cast<size_t>(length - kIvBytes));
    } catch (const std::bad_alloc &) {
        setError(error, "no memory");
        return false;
    }
    if (Config_openssl_DataDecryption(reply, length, plain.data()) != 1) {
        setError(error, "cannot decipher");
        return false;
    }
    size_t consumed = 0;
    const size_t initial = std::min(kInflateFactor * static_cast<size_t>(length), kMaxDocumentBytes);
    if (navi::vmnet::inflateWhole(plain.data(), plain.size(), kZlibWindowBits, initial, kMaxDocumentBytes, document,
                                  &consumed) != Z_OK) {
        setError(error, "the document does not inflate completely");
        return false;
    }
    // After the stream only the padding of the last cipher block may follow
    // (zeros, or the standard padding that can fill a whole block); its bytes
    // are not read.
    if (plain.size() - consumed > static_cast<size_t>(kBlockBytes)) {
        setError(error, "bytes after the document");
        return false;
    }
    if (document.empty() || document.size() > static_cast<size_t>(INT32_MAX - 1)) {
        setError(error, "empty document");
        return false;
    }
    tagXMLFILEACCESSOROPS ops;
    tagXMLFILEACCESSOR accessor;
    InitXmlFileAccessor(&ops, &accessor);
    bool ok = Config_ImportXMLData(&ops, &accessor, reinterpret_cast<const char *>(document.data()),
                                   static_cast<int32_t>(document.size()), error) == 1 &&
              readDocument(ops, accessor, parsed, error);
    ReleaseXmlFileAccessor(&accessor);
    return ok;
}

/* Swaps a decoded configuration into the module's state (caller holds the lock). */
void commitLocked(ParsedConfig &parsed)
{
    g_stIdentity = parsed.identity;
    std::swap(g_pstSections, parsed.sections.items);
    std::swap(g_nSectionCount, parsed.sections.count);
}

void commit(ParsedConfig &parsed)
{
    CLockToolGuard lock(g_pCfgLock);
    commitLocked(parsed);
}

/* ---- Cache file ---------------------------------------------------------------------- */

/* The network data path of the start block followed by the file name; empty
 * while the core keeps no start block. */
std::string cachePath()
{
    const tagVMNET_InitParam *param = VMNET_GetInitParam();
    if (param == nullptr || param->szNetPath[0] == 0) {
        return {};
    }
    char folder[GMAX_PATH * 3 + 1] = {};
    Gwcstoutf8(folder, static_cast<int32_t>(sizeof(folder) - 1), param->szNetPath);
    return std::string(folder) + CFG_FILE_NAME;
}

bool readFile(const std::string &path, std::vector<uint8_t> &bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxReplyBytes;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    size_t filled = 0;
    while (ok && filled < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = false;
            break;
        }
        filled += static_cast<size_t>(got);
    }
    close(fd);
    return ok;
}

/* Writes bytes to a new file beside path and renames it over path. */
bool replaceFile(const std::string &path, const uint8_t *bytes, size_t size)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    bool ok = fchmod(fd, kCacheFileMode) == 0;
    size_t written = 0;
    while (ok && written < size) {
        const ssize_t put = write(fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(put);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
    }
    return ok;
}

/* ---- Request --------------------------------------------------------------------------- */

/* Letters, digits and "-._~" go as they are; everything else as %XX. */
bool appendEncoded(std::string &out, std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return true;
}

enum class Host { Main, Backup };

/* Posts the request to the configuration host (or its backup). The platform's
 * result (1 started), or 0 when it could not start: then the failure is
 * reported upward for 110001. */
int32_t cfg_ConfigDataRequest(Host which)
{
    tagCfgRequest request{};
    char host[CFG_HOST_SIZE] = {};
    {
        CLockToolGuard lock(g_pCfgLock);
        std::memcpy(request.szProjectName, g_stIdentity.szProjectName, sizeof(request.szProjectName));
        std::memcpy(request.szProjectVersion, g_stIdentity.szProjectVersion, sizeof(request.szProjectVersion));
        std::memcpy(request.szConfigVersion, g_stIdentity.szConfigVersion, sizeof(request.szConfigVersion));
        std::memcpy(request.szDeviceId, g_szDeviceId, sizeof(request.szDeviceId));
        std::memcpy(host, which == Host::Main ? g_stIdentity.szHost : g_stIdentity.szHostBak, sizeof(host));
    }
    char body[CFG_BODY_SIZE] = {};
    CFG_ConfigDataCombStr(&request, body, sizeof(body));  // stays empty when a value is missing
    I_NetCommTool *comm = navi::vmnet::netComm();
    int32_t started = 0;
    if (comm != nullptr) {
        comm->StopRequest(kConfigTask, false);
        started = comm->HttpDataRequestPOST(host, body, static_cast<int32_t>(std::strlen(body)),
                                            CFG_REQUEST_TIMEOUT_S, kConfigTask, nullptr);
    }
    if (started == 0) {
        VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, kConfigTask);
    }
    return started;
}

}  // namespace

/* ---- Module ------------------------------------------------------------------------------ */

int32_t cfg_Init(void)
{
    // The lock exists from the start, so that a reply arriving without a
    // cached copy is guarded as well.
    if (g_pCfgLock == nullptr) {
        g_pCfgLock = new (std::nothrow) CLockTool;
        if (g_pCfgLock != nullptr) {
            g_pCfgLock->Init();
        }
    }
    char deviceId[CFG_DEVICE_ID_SIZE] = {};
    GPI_GetDeviceID(deviceId);
    deviceId[CFG_DEVICE_ID_SIZE - 1] = '\0';
    {
        CLockToolGuard lock(g_pCfgLock);
        std::memcpy(g_szDeviceId, deviceId, sizeof(g_szDeviceId));
    }
    if (deviceId[0] == '\0') {
        return 0;
    }
    const std::string path = cachePath();
    std::vector<uint8_t> cached;
    if (path.empty() || !readFile(path, cached)) {
        return 0;
    }
    ParsedConfig parsed;
    if (!decodeReply(cached.data(), static_cast<int32_t>(cached.size()), parsed, nullptr)) {
        return 0;
    }
    commit(parsed);
    if (cfg_ConfigDataRequest(Host::Main) != 0) {
        ++g_nAttempts;
    } else {
        g_nAttempts = 0;
        PlatFormLog("cfg_ConfigDataRequest failed in cfg_Init\n");
    }
    return 1;
}

void cfg_Uninit(void)
{
    {
        CLockToolGuard lock(g_pCfgLock);
        CFG_FreeData(g_pstSections, g_nSectionCount);
        Gfree(g_pstSections);
        g_pstSections = nullptr;
        g_nSectionCount = 0;
        g_stIdentity = tagCfgIdentity{};
        std::memset(g_szDeviceId, 0, sizeof(g_szDeviceId));
    }
    g_nAttempts = 0;
    delete g_pCfgLock;
    g_pCfgLock = nullptr;
}

int32_t cfg_GetProjectConfigData(tagGetConfigData **data, const char *name)
{
    if (data == nullptr || *data != nullptr) {
        return 0;
    }
    if (g_nAttempts.load() == 0) {
        if (cfg_ConfigDataRequest(Host::Main) != 0) {
            ++g_nAttempts;
        } else {
            PlatFormLog("cfg_ConfigDataRequest failed in cfg_GetProjectConfigData\n");
        }
    }
    if (name == nullptr) {
        return 0;
    }
    CLockToolGuard lock(g_pCfgLock);
    for (int32_t i = 0; i < g_nSectionCount; ++i) {
        const tagCfgSection &section = g_pstSections[i];
        if (std::strcmp(section.szName, name) != 0) {
            continue;
        }
        auto *copy = static_cast<tagGetConfigData *>(Gmalloc(sizeof(tagGetConfigData)));
        if (copy == nullptr) {
            return 0;
        }
        *copy = section;
        copy->pstEntries = nullptr;
        if (section.nCount > 0) {
            const size_t bytes = sizeof(tagCfgEntry) * static_cast<size_t>(section.nCount);
            copy->pstEntries = static_cast<tagCfgEntry *>(Gmalloc(bytes));
            if (copy->pstEntries == nullptr) {
                Gfree(copy);
                return 0;
            }
            std::memcpy(copy->pstEntries, section.pstEntries, bytes);
        }
        *data = copy;
        return 1;
    }
    return 0;
}

void cfg_ReleaseConfigData(tagGetConfigData **data)
{
    if (data == nullptr || *data == nullptr) {
        return;
    }
    Gfree((*data)->pstEntries);
    Gfree(*data);
    *data = nullptr;
}

void cfg_GetIdentity(tagCfgIdentity *identity)
{
    if (identity == nullptr) {
        return;
    }
    CLockToolGuard lock(g_pCfgLock);
    *identity = g_stIdentity;
}

void CFG_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId)
{
    const auto task = static_cast<int32_t>(taskId);
    if (status == GPI_NET_TIMEOUT) {
        VMNET_NetRetNotifyCallback(VMNET_STATUS_TIMEOUT, task);
        return;
    }
    if (status == GPI_NET_FAILED) {
        VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, task);
        if (g_nAttempts.load() > 1) {
            PlatFormLog("trans result fail.\n");
            return;
        }
        PlatFormLog("request backup host.\n");
        if (cfg_ConfigDataRequest(Host::Backup) != 0) {
            ++g_nAttempts;
        } else {
            g_nAttempts = 0;
            PlatFormLog("cfg_ConfigDataRequest failed in CFG_DataRecvCallbackFunc\n");
        }
        return;
    }
    if (task != kConfigTask || status != GPI_NET_FINISHED || data == nullptr || length < 1) {
        return;
    }
    ParsedConfig parsed;
    const auto *reply = reinterpret_cast<const uint8_t *>(data);
    if (!decodeReply(reply, length, parsed, nullptr)) {
        return;  // the configuration in force and its cache stay
    }
    commit(parsed);
    const std::string path = cachePath();
    if (!path.empty()) {
        replaceFile(path, reply, static_cast<size_t>(length));
    }
}

int32_t CFG_ConfigParse(const uint8_t *reply, int32_t length, tagCfgSection **sections, int32_t *count,
                        char *projectName, char *projectVersion, char *configVersion, char *host, char *hostBak,
                        char *error)
{
    if (sections == nullptr || count == nullptr || projectName == nullptr || projectVersion == nullptr ||
        configVersion == nullptr || host == nullptr || hostBak == nullptr) {
        setError(error, "missing output");
        return 0;
    }
    ParsedConfig parsed;
    if (!decodeReply(reply, length, parsed, error)) {
        return 0;
    }
    CFG_FreeData(*sections, *count);
    Gfree(*sections);
    *sections = parsed.sections.items;
    *count = parsed.sections.count;
    parsed.sections.items = nullptr;
    parsed.sections.count = 0;
    const tagCfgIdentity &id = parsed.identity;
    std::memcpy(projectName, id.szProjectName, sizeof(id.szProjectName));
    std::memcpy(projectVersion, id.szProjectVersion, sizeof(id.szProjectVersion));
    std::memcpy(configVersion, id.szConfigVersion, sizeof(id.szConfigVersion));
    std::memcpy(host, id.szHost, sizeof(id.szHost));
    std::memcpy(hostBak, id.szHostBak, sizeof(id.szHostBak));
    setError(error, "");
    return 1;
}

int32_t CFG_ConfigDataCombStr(const tagCfgRequest *request, char *out, int32_t size)
{
    if (out == nullptr || size <= 0) {
        return 0;
    }
    out[0] = '\0';
    if (request == nullptr) {
        return 0;
    }
    const std::string_view values[] = {
        std::string_view(request->szProjectName, strnlen(request->szProjectName, sizeof(request->szProjectName))),
        std::string_view(request->szProjectVersion,
                         strnlen(request->szProjectVersion, sizeof(request->szProjectVersion))),
        std::string_view(request->szConfigVersion, strnlen(request->szConfigVersion, sizeof(request->szConfigVersion))),
        std::string_view(request->szDeviceId, strnlen(request->szDeviceId, sizeof(request->szDeviceId))),
    };
    for (const std::string_view value : values) {
        if (value.empty()) {
            return 0;
        }
    }
    std::string body = "conf=";
    appendEncoded(body, values[0]);
    body += '|';
    appendEncoded(body, values[1]);
    body += '|';
    appendEncoded(body, values[2]);
    body += "&deviceid=";
    appendEncoded(body, values[3]);
    if (body.size() >= static_cast<size_t>(size)) {
        return 0;
    }
    std::memcpy(out, body.c_str(), body.size() + 1);
    return 1;
}

void CFG_FreeData(tagCfgSection *sections, int32_t count)
{
    if (sections == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        Gfree(sections[i].pstEntries);
        sections[i].pstEntries = nullptr;
        sections[i].nCount = 0;
    }
}

int32_t Config_openssl_DataDecryption(const uint8_t *reply, int32_t length, uint8_t *out)
{
    if (reply == nullptr || out == nullptr || length < kIvBytes + kBlockBytes ||
        (length - kIvBytes) % kBlockBytes != 0) {
        return 0;
    }
    uint8_t key[VMNET_CONFIG_KEY_SIZE];
    VMNET_GetConfigKey(key);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int32_t ok = 0;
    if (ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, reply) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) {
        int produced = 0;
        int last = 0;
        ok = EVP_DecryptUpdate(ctx, out, &produced, reply + kIvBytes, length - kIvBytes) == 1 &&
             EVP_DecryptFinal_ex(ctx, out + produced, &last) == 1 && produced + last == length - kIvBytes;
    }
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    return ok;
}

int32_t Config_XmlLabelEntityRecover(const char *text, int32_t length, char *out)
{
    if (text == nullptr || out == nullptr || length < 0) {
        return -1;
    }
    std::vector<char> first;
    try {
        first.resize(static_cast<size_t>(length) + 1);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // One pass per entity: each occurrence next to a tag bracket is replaced
    // until the first one that is not; the rest is copied as it is.
    const auto pass = [](const char *in, size_t size, char *to, std::string_view entity, char replacement) {
        size_t written = 0;
        bool stopped = false;
        for (size_t i = 0; i < size;) {
            if (!stopped && size - i >= entity.size() && std::memcmp(in + i, entity.data(), entity.size()) == 0) {
                const bool afterTag = written > 0 && to[written - 1] == '>';
                const bool beforeTag = i + entity.size() < size && in[i + entity.size()] == '<';
                if (afterTag || beforeTag) {
                    to[written++] = replacement;
                    i += entity.size();
                    continue;
                }
                stopped = true;
            }
            to[written++] = in[i++];
        }
        to[written] = '\0';
        return written;
    };
    const size_t firstLength = pass(text, static_cast<size_t>(length), first.data(), "&lt;", '<');
    return static_cast<int32_t>(pass(first.data(), firstLength, out, "&gt;", '>'));
}

int32_t Config_ImportXMLData(const tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor, const char *text,
                             int32_t length, char *error)
{
    if (ops == nullptr || accessor == nullptr || text == nullptr || length < 0) {
        setError(error, "no XML data");
        return 0;
    }
    std::vector<char> recovered;
    try {
        recovered.resize(static_cast<size_t>(length) + 1);
    } catch (const std::bad_alloc &) {
        setError(error, kEntityFail);
        return 0;
    }
    const int32_t recoveredLength = Config_XmlLabelEntityRecover(text, length, recovered.data());
    if (recoveredLength < 0) {
        setError(error, kEntityFail);
        return 0;
    }
    if (recoveredLength == 0) {
        // The accessor reads a length of 0 as "up to the NUL": an empty text
        // has nothing to parse.
        setError(error, PxnGetError(PXN_ERR_NO_DATA));
        return 0;
    }
    if (ops->Load(recovered.data(), recoveredLength, accessor) != 1) {
        char message[CFG_ERROR_SIZE] = {};
        ops->GetLastError(message, sizeof(message));
        setError(error, message);
        return 0;
    }
    return 1;
}
