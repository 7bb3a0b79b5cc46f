/*
 * The online route planner (see vmnet_nm.h): configuration, the request (plan
 * record, XML body, URL, post), the reply (count, inflate, blobs) and the
 * reply store the route worker reads.
 *
 * Called by the business layer's start-up (VMNET_NM_Init), the route worker
 * (VMNET_NM_RouteRequest, VMNET_NM_GetData, VMNET_NM_Uninit) and the network
 * core (NM_DataRecvCallbackFunc). Calls the project configuration
 * (cfg_GetProjectConfigData), the core's transport and its result path
 * (VMNET_NetRetNotifyCallback).
 *
 * Everything in a reply is outside input: the count is checked before use,
 * the inflated size has a hard limit, and every blob length is checked against
 * the bytes left (64-bit arithmetic) before anything is copied. A damaged
 * reply gives its status, never a read past the data.
 */
#include "Engine/frame/net/vmnet_nm.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "Engine/frame/net/vmnet_core.h"
#include "Engine/frame/net/vmnet_tools.h"

namespace {

/* The section and its keys. */
constexpr const char *kSection = "NETMAP";
constexpr std::string_view kUrlKey = "url";
constexpr std::string_view kTimeoutKey = "timeout";
/* Longest time-out text read as a number; longer texts take the default. */
constexpr std::size_t kTimeoutDigits = 7;

/* Reply layout and limits. */
constexpr int32_t kCountBytes = 4;
constexpr int32_t kLengthBytes = 4;
/* The inflated data may be at most this many times the reply... */
constexpr uint64_t kInflateFactor = 50;
/* ...and never more than this, whatever the reply's length. */
constexpr uint64_t kMaxInflated = 64ull * 1024 * 1024;
/* First inflate buffer: a few times the compressed data. */
constexpr uint64_t kInitialInflateFactor = 4;
constexpr int kZlibWindowBits = 15;

/* The URL's path and query, and the version texts' first character used. */
constexpr const char *kRoutePath = "/VMNavi/Route?vaever=";
constexpr const char *kDataVersionKey = "&dataver=";
constexpr int32_t kVersionSkipChars = 2;

/* Lines of the body. */
constexpr const char *kLineEnd = "\r\n";
constexpr const char *kHeadLines[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<ats>", "<result>true</result>",
                                      "<message>Successful.</message>"};
/* Decimal i32 with sign and terminator. */
constexpr std::size_t kNumberSize = 12;

/* ---- State ---------------------------------------------------------------------- */

std::mutex g_stNetMapLock;
char g_szNetMapUrl[VMNET_NM_URL_SIZE];
int32_t g_nNetMapTimeout = 0;
tagNMROUDATA g_stNmData;
int32_t g_nNmLastTask = 0;

void report(int32_t status, int32_t task) { VMNET_NetRetNotifyCallback(status, task); }

/* ---- Texts ---------------------------------------------------------------------- */

/* A 16-bit text (at most units units, ended by a zero unit or the field) in
 * UTF-8 into out (size bytes, terminator included): whole characters only,
 * cut where the next one would not fit. A surrogate pair gives one four-byte
 * sequence; a lone surrogate gives U+FFFD. */
void unitsToUtf8(const GCHAR *src, std::size_t units, char *out, std::size_t size)
{
    std::size_t w = 0;
    for (std::size_t i = 0; i < units && src[i] != 0; ++i) {
        uint32_t c = src[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[4];
        std::size_t n = 0;
        if (c < 0x80) {
            bytes[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        if (w + n + 1 > size) {
            break;
        }
        std::memcpy(out + w, bytes, n);
        w += n;
    }
    out[w] = '\0';
}

template <std::size_t N, std::size_t M>
void toUtf8(char (&out)[N], const GCHAR (&src)[M])
{
    static_assert(N >= 1);
    unitsToUtf8(src, M, out, N);
}

/* The escaped form of a character of a text value; null when it stays. */
const char *entityOf(char c)
{
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        // Kept as references, so that every element stays on its one line.
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            return nullptr;
    }
}

/* Control characters other than tab, LF and CR are not allowed in an XML
 * document at all: they are left out of a value. */
bool droppedFromXml(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F;
}

/* Appends to a bounded buffer; once something does not fit, nothing more is
 * written and the result is 0. The buffer always ends with a terminator. */
class BodyWriter {
public:
    BodyWriter(char *buffer, int32_t room) : buffer_(buffer), room_(room > 0 ? static_cast<std::size_t>(room) : 0)
    {
        ok_ = buffer_ != nullptr && room_ > 0;
        if (ok_) {
            buffer_[0] = '\0';
        }
    }
    void raw(std::string_view text)
    {
        if (!ok_) {
            return;
        }
        if (used_ + text.size() + 1 > room_) {
            ok_ = false;
            return;
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
        buffer_[used_] = '\0';
    }
    void escaped(std::string_view text)
    {
        for (char c : text) {
            if (droppedFromXml(c)) {
                continue;
            }
            const char *entity = entityOf(c);
            raw(entity != nullptr ? std::string_view(entity) : std::string_view(&c, 1));
        }
    }
    void line(std::string_view text)
    {
        raw(text);
        raw(kLineEnd);
    }
    void element(std::string_view name, std::string_view value)
    {
        raw("<");
        raw(name);
        raw(">");
        escaped(value);
        raw("</");
        raw(name);
        raw(">");
        raw(kLineEnd);
    }
    void number(std::string_view name, int64_t value)
    {
        char text[kNumberSize * 2];
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
        element(name, text);
    }
    /* Bytes written, or 0 after a failure (the buffer is then emptied). */
    int32_t finish()
    {
        if (!ok_) {
            if (buffer_ != nullptr && room_ > 0) {
                buffer_[0] = '\0';
            }
            return 0;
        }
        return static_cast<int32_t>(used_);
    }

private:
    char *buffer_;
    std::size_t room_;
    std::size_t used_ = 0;
    bool ok_ = false;
};

void writeMultiOption(BodyWriter &w, const tagROUPLAN &plan)
{
    w.number("multiflag", plan.bMulti != 0 ? 1 : 0);
    w.number("multioption", plan.lVariantMask);
    w.number("usesdt", plan.u8UseTraffic != 0 ? 1 : 0);
    w.number("sdtoption", plan.lTrafficRuleMask);
}

void writePoint(BodyWriter &w, const tagROUPLANPOINT &p)
{
    w.line("<item>");
    w.number("layerid", p.u8LayerID);
    w.number("rev", p.u8Rev);
    w.number("adareaid", p.u16AdareaID);
    w.number("meshid", p.lMeshID);
    w.number("objectid", p.lObjectID);
    w.number("datatype", p.lDataType);
    w.number("categoryid", p.lCategoryID);
    w.number("regionid", p.lRegionID);
    w.number("planstyle", p.lPlanStyle);
    w.number("latitude", p.lLatitude);
    w.number("longitude", p.lLongitude);
    w.number("level", p.lLevel);
    w.number("latitude_navi", p.lNaviLatitude);
    w.number("longitude_navi", p.lNaviLongitude);
    w.number("level_navi", p.lNaviLevel);
    w.element("name", std::string_view(p.szName, strnlen(p.szName, sizeof(p.szName))));
    w.element("address", std::string_view(p.szAddress, strnlen(p.szAddress, sizeof(p.szAddress))));
    w.element("telephone", std::string_view(p.szTel, strnlen(p.szTel, sizeof(p.szTel))));
    w.element("townname", std::string_view(p.szTown, strnlen(p.szTown, sizeof(p.szTown))));
    w.line("</item>");
}

const char *languageText(int32_t language)
{
    switch (language) {
        case VMNET_NM_LANG_ENGLISH:
            return "ENGLISH";
        case VMNET_NM_LANG_TRADITIONAL:
            return "TRADCHN";
        default:
            return "SIMCHN";
    }
}

/* ---- URL ------------------------------------------------------------------------ */

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

/* The text from its third character on (UTF-8 characters, not bytes). */
std::string_view fromThirdChar(std::string_view text)
{
    std::size_t at = 0;
    for (int32_t skipped = 0; skipped < kVersionSkipChars && at < text.size(); ++skipped) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return text.substr(at);
}

/* A query value: letters, digits and "-._~" stay, every other byte as %XX,
 * so that a version text cannot add a parameter to the query. */
void appendQueryValue(std::string &url, std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                           u == '-' || u == '.' || u == '_' || u == '~';
        if (plain) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[u >> 4]);
            url.push_back(kHex[u & 0x0F]);
        }
    }
}

/* ---- Configuration ---------------------------------------------------------------- */

/* The time-out of a configured text: 1 to 120 seconds, else the default. */
int32_t timeoutOf(const char *text)
{
    const std::size_t digits = strnlen(text, CFG_VALUE_SIZE);
    if (digits == 0 || digits > kTimeoutDigits) {
        return VMNET_NM_TIMEOUT_DEFAULT;
    }
    int32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return VMNET_NM_TIMEOUT_DEFAULT;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value >= 1 && value <= VMNET_NM_TIMEOUT_MAX ? value : VMNET_NM_TIMEOUT_DEFAULT;
}

/* ---- Reply store ---------------------------------------------------------------- */

void freeStore(tagNMROUDATA &store)
{
    for (int32_t i = 0; i < VMNET_NM_MAX_ROUTES; ++i) {
        std::free(store.apData[i]);
    }
    store = tagNMROUDATA{};
}

/* Replaces the process's store with fresh (taken over) and remembers the task. */
void installStore(tagNMROUDATA &fresh, int32_t task)
{
    tagNMROUDATA old;
    {
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        old = g_stNmData;
        g_stNmData = fresh;
        g_nNmLastTask = task;
    }
    fresh = tagNMROUDATA{};
    freeStore(old);
}

int32_t readI32(const uint8_t *p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

bool isPlannerTask(int32_t task) { return task == VMNET_NM_TASK_MULTI || task == VMNET_NM_TASK_SINGLE; }

/* ---- Sending ---------------------------------------------------------------------- */

int32_t postPlan(const tagROUPLAN *plan, int32_t task)
{
    if (plan == nullptr) {
        return 0;
    }
    char base[VMNET_NM_URL_SIZE];
    int32_t timeout = 0;
    {
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        std::memcpy(base, g_szNetMapUrl, sizeof(base));
        timeout = g_nNetMapTimeout;
    }
    if (base[0] == '\0') {
        // The configuration may have arrived since the start: read it again.
        nm_GetConfigInfo();
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        std::memcpy(base, g_szNetMapUrl, sizeof(base));
        timeout = g_nNetMapTimeout;
    }

    I_NetCommTool *net = navi::vmnet::netComm();
    if (net != nullptr) {
        net->StopRequest(task, false);  // its result (stopped) is reported by the callback
    }

    std::vector<char> body;
    try {
        body.resize(VMNET_NM_BODY_SIZE);
    } catch (...) {
        report(VMNET_STATUS_FAILED, task);
        return 0;
    }
    int32_t length = VMNET_NM_BODY_SIZE;
    if (NM_ROU_PlanComStr(plan, body.data(), &length) == 0) {
        GNNLog("online route: the request body does not fit\n");
        report(VMNET_NM_STATUS_BODY_TOO_LONG, task);
        return 0;
    }

    if (base[0] == '\0' || !navi::vmnet::nmUrlAllowed(base) || net == nullptr) {
        GNNLog("online route: no usable server address\n");
        report(VMNET_STATUS_FAILED, task);
        return 0;
    }
    std::string url;
    try {
        url = base;
        url += kRoutePath;
        appendQueryValue(url, fromThirdChar(std::string_view(plan->szEngineVersion,
                                                             strnlen(plan->szEngineVersion, ROUPLAN_VERSION_SIZE))));
        url += kDataVersionKey;
        appendQueryValue(url, fromThirdChar(std::string_view(plan->szDataVersion,
                                                             strnlen(plan->szDataVersion, ROUPLAN_VERSION_SIZE))));
    } catch (...) {
        report(VMNET_STATUS_FAILED, task);
        return 0;
    }
    const int32_t sent = net->HttpDataRequestPOST(url.c_str(), body.data(), length, timeout, task, nullptr);
    if (sent == 0) {
        report(VMNET_STATUS_FAILED, task);
        return 0;
    }
    return sent;
}

}  // namespace

/* ---- Transport rule ---------------------------------------------------------------- */

bool navi::vmnet::nmUrlAllowed(std::string_view base)
{
    for (char c : base) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;  // no blanks or control characters anywhere
        }
    }
    constexpr std::string_view kHttps = "https://";
    if (startsWithNoCase(base, kHttps)) {
        const std::string_view rest = base.substr(kHttps.size());
        return !rest.empty() && rest[0] != '/' && rest[0] != ':' && rest[0] != '?' && rest[0] != '#';
    }
#if defined(NAVI_NM_LOOPBACK_HTTP)
    constexpr std::string_view kHttp = "http://";
    if (!startsWithNoCase(base, kHttp)) {
        return false;
    }
    std::string_view rest = base.substr(kHttp.size());
    bool host = false;
    for (std::string_view loopback : {"127.0.0.1", "localhost", "[::1]"}) {
        if (startsWithNoCase(rest, loopback)) {
            rest.remove_prefix(loopback.size());
            host = true;
            break;
        }
    }
    if (!host) {
        return false;
    }
    if (!rest.empty() && rest[0] == ':') {
        rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        rest.remove_prefix(digits);
    }
    return rest.empty() || rest[0] == '/';
#else
    return false;
#endif
}

int32_t navi::vmnet::nmTimeout()
{
    std::lock_guard<std::mutex> lock(g_stNetMapLock);
    return g_nNetMapTimeout;
}

/* ---- Service ------------------------------------------------------------------------ */

int32_t nm_GetConfigInfo(void)
{
    tagGetConfigData *section = nullptr;
    char url[VMNET_NM_URL_SIZE] = {};
    int32_t timeout = VMNET_NM_TIMEOUT_DEFAULT;
    int32_t found = 0;
    // Without a configuration in force there is nothing to read, and asking
    // for a section would only send the configuration service to a host it
    // does not know.
    tagCfgIdentity identity{};
    cfg_GetIdentity(&identity);
    const bool configured = identity.szHost[0] != '\0' || identity.szProjectName[0] != '\0';
    if (configured && cfg_GetProjectConfigData(&section, kSection) == 1 && section != nullptr) {
        found = section->nCount > 0 ? 1 : 0;
        for (int32_t i = 0; i < section->nCount; ++i) {
            const tagCfgEntry &entry = section->pstEntries[i];
            const std::string_view key =
                entry.szField[0] != '\0' ? std::string_view(entry.szField, strnlen(entry.szField, CFG_FIELD_SIZE))
                                         : std::string_view(entry.szName, strnlen(entry.szName, CFG_ENTRY_NAME_SIZE));
            if (key == kUrlKey) {
                // The configuration cuts a longer value to its field (127
                // bytes): a value that fills the field may be a cut address,
                // so only shorter ones are taken.
                const std::size_t size = strnlen(entry.szValue, CFG_VALUE_SIZE);
                if (size < VMNET_NM_URL_SIZE - 1) {
                    std::memcpy(url, entry.szValue, size);
                    url[size] = '\0';
                } else {
                    url[0] = '\0';  // an address that does not fit is no address
                    GNNLog("online route: the configured address is too long\n");
                }
            } else if (key == kTimeoutKey) {
                timeout = timeoutOf(entry.szValue);
            }
        }
        cfg_ReleaseConfigData(&section);
    }
    std::lock_guard<std::mutex> lock(g_stNetMapLock);
    std::memcpy(g_szNetMapUrl, url, sizeof(url));
    g_nNetMapTimeout = timeout;
    return found;
}

int32_t VMNET_NM_Init(void)
{
    const int32_t found = nm_GetConfigInfo();
    return found != 0 && NM_ROU_Init() == 1 ? 1 : 0;
}

int32_t VMNET_NM_Uninit(void)
{
    {
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        g_nNetMapTimeout = 0;
        g_szNetMapUrl[0] = '\0';
    }
    if (I_NetCommTool *net = navi::vmnet::netComm(); net != nullptr) {
        for (int32_t task = VMNET_NM_TASK_FIRST; task <= VMNET_NM_TASK_LAST; ++task) {
            net->StopRequest(task, false);
        }
    }
    tagNMROUDATA old;
    {
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        old = g_stNmData;
        g_stNmData = tagNMROUDATA{};
        g_nNmLastTask = 0;
        g_szNetMapUrl[0] = '\0';
    }
    freeStore(old);
    return 0;
}

int32_t VMNET_NM_RouteRequest(int32_t taskId, const tagNMROUREQUEST *request)
{
    if (request == nullptr) {
        return 0;
    }
    const tagNMROUPOINT &start = request->astPoints[0];
    const bool startSet = (start.lNaviLongitude != 0 && start.lNaviLatitude != 0) ||
                          (start.lLongitude != 0 && start.lLatitude != 0);
    if (!startSet) {
        GNNLog("online route: the journey has no start\n");
        return 0;
    }
    if (!isPlannerTask(taskId)) {
        return 0;
    }
    auto plan = std::make_unique_for_overwrite<tagROUPLAN>();
    *plan = tagROUPLAN{};
    toUtf8(plan->szEngineVersion, request->szEngineVersion);
    toUtf8(plan->szDataVersion, request->szDataVersion);
    plan->lLanguage = request->lLanguage;
    plan->bMulti = taskId == VMNET_NM_TASK_MULTI ? 1 : 0;
    plan->lVariantMask = request->lVariantMask;
    plan->u8UseTraffic = request->u8UseTraffic;
    plan->lTrafficRuleMask = request->lTrafficRuleMask;
    for (int32_t i = 0; i < VMNET_NM_POINTS; ++i) {
        const tagNMROUPOINT &in = request->astPoints[i];
        tagROUPLANPOINT &out = plan->astPoints[i];
        out.lDataType = in.lDataType;
        out.lCategoryID = in.lCategoryID;
        out.aucIndicator[0] = in.aucIndicator[0];
        out.aucIndicator[1] = in.aucIndicator[1];
        out.u8LayerID = in.u8LayerID;
        out.u8Rev = in.u8Rev;
        out.u16AdareaID = in.u16AdareaID;
        out.lMeshID = in.lMeshID;
        out.lObjectID = in.lObjectID;
        out.lRegionID = in.lRegionID;
        out.lCategory = in.lCategory;
        out.lPlanStyle = in.lPlanStyle;
        out.lLongitude = in.lLongitude;
        out.lLatitude = in.lLatitude;
        out.lLevel = in.lLevel;
        out.lNaviLongitude = in.lNaviLongitude;
        out.lNaviLatitude = in.lNaviLatitude;
        out.lNaviLevel = in.lNaviLevel;
        toUtf8(out.szName, in.szName);
        toUtf8(out.szAddress, in.szAddress);
        toUtf8(out.szTel, in.szTel);
        toUtf8(out.szTown, in.szTown);
    }
    return taskId == VMNET_NM_TASK_MULTI ? PostMultiRoutePlanSetParam(plan.get())
                                         : PostSingleRoutePlanSetParam(plan.get());
}

int32_t PostSingleRoutePlanSetParam(const tagROUPLAN *plan) { return postPlan(plan, VMNET_NM_TASK_SINGLE); }

int32_t PostMultiRoutePlanSetParam(const tagROUPLAN *plan) { return postPlan(plan, VMNET_NM_TASK_MULTI); }

/* ---- Receiving -------------------------------------------------------------------- */

void NM_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId)
{
    const auto task = static_cast<int32_t>(taskId);
    {
        std::lock_guard<std::mutex> lock(g_stNetMapLock);
        g_nNmLastTask = task;
    }
    switch (status) {
        case GPI_NET_FINISHED:
            NM_DataSuccessHandle(data, length, task);
            break;
        case GPI_NET_FAILED:
            report(VMNET_STATUS_FAILED, task);
            break;
        case GPI_NET_STOPPED:
            report(VMNET_STATUS_STOPPED, task);
            break;
        case GPI_NET_TIMEOUT:
            report(VMNET_STATUS_TIMEOUT, task);
            break;
        default:
            break;
    }
}

void NM_DataSuccessHandle(const char *data, int32_t length, int32_t taskId)
{
    if (!isPlannerTask(taskId)) {
        return;
    }
    tagNMROUDATA fresh{};
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    if (bytes == nullptr || length < kCountBytes) {
        installStore(fresh, taskId);
        report(VMNET_NM_STATUS_BAD_COUNT, taskId);
        return;
    }
    const int32_t count = readI32(bytes);
    if (count < 1 || count > VMNET_NM_MAX_ROUTES) {
        installStore(fresh, taskId);  // count 0: nothing to read
        report(VMNET_NM_STATUS_BAD_COUNT, taskId);
        return;
    }
    const uint64_t limit = std::min(static_cast<uint64_t>(length) * kInflateFactor, kMaxInflated);
    const uint64_t initial = std::min(static_cast<uint64_t>(length) * kInitialInflateFactor, limit);
    std::vector<uint8_t> inflated;
    std::size_t consumed = 0;
    const int32_t err =
        navi::vmnet::inflateWhole(bytes + kCountBytes, static_cast<std::size_t>(length - kCountBytes), kZlibWindowBits,
                                  static_cast<std::size_t>(initial), static_cast<std::size_t>(limit), inflated,
                                  &consumed);
    if (err != Z_OK) {
        installStore(fresh, taskId);
        report(VMNET_NM_STATUS_INFLATE, taskId);
        return;
    }
    NM_ROU_PlanParse(inflated.data(), static_cast<int32_t>(inflated.size()), &fresh);
    // The count word and the blobs must agree: no more routes than announced.
    for (int32_t i = count; i < fresh.nCount; ++i) {
        std::free(fresh.apData[i]);
        fresh.apData[i] = nullptr;
        fresh.anLength[i] = 0;
    }
    fresh.nCount = std::min(fresh.nCount, count);
    const bool none = fresh.nCount == 0;
    installStore(fresh, taskId);
    report(none ? VMNET_NM_STATUS_NO_ROUTE : VMNET_STATUS_SUCCESS, taskId);
}

void NM_ParseData(const char *data, int32_t length, int32_t taskId)
{
    tagNMROUDATA fresh{};
    NM_ROU_PlanParse(reinterpret_cast<const uint8_t *>(data), length, &fresh);
    const bool none = fresh.nCount == 0;
    installStore(fresh, taskId);
    report(none ? VMNET_NM_STATUS_NO_ROUTE : VMNET_STATUS_SUCCESS, taskId);
}

int32_t VMNET_NM_GetData(const tagNMROUDATA **store, int32_t kind)
{
    if (store == nullptr || (kind != 1 && kind != 2)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_stNetMapLock);
    if (g_nNmLastTask != VMNET_NM_TASK_FIRST + kind) {
        return 0;
    }
    *store = &g_stNmData;
    return 1;
}

/* ---- XML builder ---------------------------------------------------------------------- */

int32_t NM_ROU_Init(void) { return 1; }

int32_t NM_CombineXmlString(const char *name, const char *value, char *buffer, int32_t room)
{
    if (name == nullptr || value == nullptr) {
        return 0;
    }
    BodyWriter w(buffer, room);
    w.element(name, value);
    return w.finish();
}

int32_t NM_ROU_MultiOption(const tagROUPLAN *plan, char *buffer, int32_t room)
{
    if (plan == nullptr) {
        return 0;
    }
    BodyWriter w(buffer, room);
    writeMultiOption(w, *plan);
    return w.finish();
}

int32_t NM_ROU_PoiOption(const tagROUPLANPOINT *point, char *buffer, int32_t room)
{
    if (point == nullptr) {
        return 0;
    }
    BodyWriter w(buffer, room);
    writePoint(w, *point);
    return w.finish();
}

int32_t NM_ROU_PlanComStr(const tagROUPLAN *plan, char *buffer, int32_t *length)
{
    if (plan == nullptr || length == nullptr) {
        return 0;
    }
    BodyWriter w(buffer, *length);
    for (const char *line : kHeadLines) {
        w.line(line);
    }
    w.element("vaeversion", std::string_view(plan->szEngineVersion, strnlen(plan->szEngineVersion, ROUPLAN_VERSION_SIZE)));
    w.element("dataversion", std::string_view(plan->szDataVersion, strnlen(plan->szDataVersion, ROUPLAN_VERSION_SIZE)));
    w.element("languge", languageText(plan->lLanguage));
    w.line("<guideRouteplan>");
    writeMultiOption(w, *plan);
    w.line("<poi>");
    for (const tagROUPLANPOINT &point : plan->astPoints) {
        writePoint(w, point);
    }
    w.line("</poi>");
    w.line("</guideRouteplan>");
    w.line("</ats>");
    const int32_t written = w.finish();
    *length = written;
    return written;
}

/* ---- Reply store ------------------------------------------------------------------------ */

int32_t NM_ROU_PlanParse(const uint8_t *bytes, int32_t length, tagNMROUDATA *store)
{
    if (store == nullptr) {
        return 0;
    }
    ClearNmContent(store);
    if (bytes == nullptr || length <= 0) {
        return 0;
    }
    int64_t at = 0;
    const int64_t end = length;
    while (store->nCount < VMNET_NM_MAX_ROUTES && end - at >= kLengthBytes) {
        const int32_t blob = readI32(bytes + at);
        at += kLengthBytes;
        if (blob <= 0 || static_cast<int64_t>(blob) > end - at) {
            break;  // the end mark, or a length that runs past the data
        }
        auto *copy = static_cast<uint8_t *>(std::malloc(static_cast<std::size_t>(blob) + 1));
        if (copy == nullptr) {
            break;
        }
        std::memcpy(copy, bytes + at, static_cast<std::size_t>(blob));
        copy[blob] = 0;
        store->apData[store->nCount] = copy;
        store->anLength[store->nCount] = blob;
        ++store->nCount;
        at += blob;
    }
    return 1;
}

void NM_ROU_Uninit(tagNMROUDATA *store) { ClearNmContent(store); }

void ClearNmContent(tagNMROUDATA *store)
{
    if (store != nullptr) {
        freeStore(*store);
    }
}
