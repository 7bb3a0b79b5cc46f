// Recording fake of traffic and the online services.
#include <cstring>
#include <map>
#include <vector>

#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGBLUGC s_stBLUGC;
std::string s_ugcPassword;
// Initialising this constant registers the callback. The body runs only at a reset, so it may name
// globals that are defined further down.
const bool s_registered = onReset([] {
    s_stBLUGC = tagGBLUGC{};
    s_ugcPassword.clear();
    std::memset(&g_stTfbParam, 0, sizeof(g_stTfbParam));
    g_stTirEventList = tagGTIREVENTLIST{};
});

// Only task and status are logged: task 3 with status 1 reads {3,1}. Two messages that differ in
// other fields look the same in the log.
std::string argMsg(const tagGMAINMSG *m)
{
    if (m == nullptr) {
        return "null";
    }
    std::string out = "{";
    out += arg(m->eTask);
    out += ',';
    out += arg(m->eStatus);
    out += '}';
    return out;
}

// A getter of an online service: answers what the test scripted for (name, kind), else 0.
int32_t fakeGetData(const char *name, void **data, uint32_t *count, uint32_t kind)
{
    // The name is that of the public getter, so each one is recorded and scripted separately
    // although they share this body.
    record(name, {arg(kind)});
    int32_t result = 0;
    void *d = nullptr;
    uint32_t c = 0;
    // With nothing scripted the caller's outputs stay untouched, so it must go by the result and
    // not by the pointer or count.
    if (!outData(name, kind, &d, &c, &result)) {
        return 0;
    }
    // Only result 1 delivers data. A scripted 2 is returned as it is, with data and count left as
    // the caller had them. The pointer is handed on without copying, so the scripted buffer has to
    // live as long as the caller uses it.
    if (result == 1) {
        if (data) {
            *data = d;
        }
        if (count) {
            *count = c;
        }
    }
    return result;
}

// The arguments a reply handler is logged with: the buffer's address (a hook
// may read the buffer while the call lasts), its length, status and task.
std::vector<std::string> replyArgs(const char *data, int32_t length, int32_t status, uint32_t task)
{
    return {argValue(static_cast<const void *>(data)), arg(length), arg(status), arg(task)};
}
// Variant for handlers that also receive headers: the same four arguments, then the header text as
// a fifth, or "null" without headers.
std::vector<std::string> replyArgs(const char *data, int32_t length, int32_t status, uint32_t task,
                                   const char *headers)
{
    std::vector<std::string> args = replyArgs(data, length, status, task);
    args.push_back(headers ? std::string(headers) : "null");
    return args;
}
}  // namespace

// The way for a test to check the password, which the call log leaves out. It is empty after a
// reset and after an init without an account.
std::string navi::fake::lastUgcPassword() { return s_ugcPassword; }

tagTFBPARAM g_stTfbParam;
tagGTIREVENTLIST g_stTirEventList;
// A reset clears the object behind this pointer, not the pointer, so a test that redirects it has
// to set it back.
tagGBLUGC *g_pstBLUGC = &s_stBLUGC;

// In one-line fakes like this the result is whatever FAKE_CALL yields; in the void ones it is
// dropped, and only the record matters.
int32_t GTMC_Startup(void) { return FAKE_CALL(); }
int32_t GTMC_Cleanup(void) { return FAKE_CALL(); }
int32_t GTMC_TMCUpdate(const tagGMAINMSG *result) { return FAKE_CALL(argMsg(result)); }
int32_t TMC_Startup(void) { return FAKE_CALL(); }
int32_t TMC_Cleanup(void) { return FAKE_CALL(); }
int32_t TPEG_Startup(void) { return FAKE_CALL(); }
int32_t TPEG_Cleanup(void) { return FAKE_CALL(); }
int32_t TMC_CloseReleaseEventInfo(void) { return FAKE_CALL(); }
int32_t TPEG_CloseReleaseEventInfo(void) { return FAKE_CALL(); }
void TMC_SetSelectedCity(int32_t city) { FAKE_CALL(arg(city)); }
int32_t traf_NotifyTmcUpdated(const tagGVAEOBJECTID *key)
{
    // A null key is logged as one argument and a real one as four, so the argument count tells
    // them apart too.
    if (key == nullptr) {
        return FAKE_CALL(std::string("null"));
    }
    return FAKE_CALL(arg(key->u8LayerID), arg(key->u16AdareaID), arg(key->unMeshID), arg(key->unObjectID));
}

// Scripted live traffic: road states by road id (the direction byte of the
// first word ignored), and the event list traf_GetEventInfo hands out.
namespace {
// Key of the road map: three id words, of which the first has its direction byte cleared before it
// gets here.
struct RoadStateKey {
    uint32_t w0, w1, w2;
    bool operator<(const RoadStateKey &o) const
    {
        // Compares word by word, a later word counting only when the earlier ones are equal, so
        // {1,9,0} sorts before {2,0,0}. std::map needs such a strict order and takes two keys as
        // equal when neither is less.
        return w0 != o.w0 ? w0 < o.w0 : w1 != o.w1 ? w1 < o.w1 : w2 < o.w2;
    }
};
std::map<RoadStateKey, tagGROADSTATE> s_roadStates;
std::vector<tagTRAFEVENTREC> s_events;
const bool s_liveRegistered = onReset([] {
    s_roadStates.clear();
    s_events.clear();
});

// The first id word without its second byte (the traffic layer's direction flag).
constexpr uint32_t kDirectionMask = ~0x0000FF00u;

// Must mask just as traf_GetRoadState does, or scripted roads would not be found: a first word of
// 0x12345678 becomes 0x12340078 in both places.
RoadStateKey keyOf(const tagGVAEOBJECTID &road)
{
    uint32_t w[3];
    // Copies the first twelve bytes of the id instead of casting the pointer, which avoids
    // breaking the aliasing rules. The id's layout has to match the three words the engine passes
    // to traf_GetRoadState.
    std::memcpy(w, &road, sizeof(w));
    return {w[0] & kDirectionMask, w[1], w[2]};
}
}  // namespace

void navi::fake::setRoadState(const tagGVAEOBJECTID &road, int8_t state, int32_t speed)
{
    tagGROADSTATE s{};
    s.cState = state;
    s.nSpeed = speed;
    // Setting a road again replaces its state. Ids that differ only in direction share one entry,
    // so the last call counts for both.
    s_roadStates[keyOf(road)] = s;
}

// Replaces the whole list. Pointers obtained earlier from traf_GetEventInfo must not be used after
// this or after a reset.
void navi::fake::setTrafficEvents(const std::vector<tagTRAFEVENTREC> &events) { s_events = events; }

// A scripted road: its state, result 0; any other: state 0, result 1.
int32_t traf_GetRoadState(uint32_t word0, uint32_t word1, uint32_t word2, tagGROADSTATE *out)
{
    // Logs the words unmasked, so a test can still see which direction was asked for. The result
    // of FAKE_CALL is dropped: the map alone decides the answer.
    FAKE_CALL(arg(word0), arg(word1), arg(word2));
    // Uses find and not operator[], which would add an entry for each unknown road and make it
    // look scripted the next time.
    const auto it = s_roadStates.find({word0 & kDirectionMask, word1, word2});
    if (out != nullptr) {
        *out = it != s_roadStates.end() ? it->second : tagGROADSTATE{};
    }
    return it != s_roadStates.end() ? 0 : 1;
}

// The scripted events (the list stays owned by the fake): 0, or 1 with none.
int32_t traf_GetEventInfo(void *events, int32_t *count)
{
    FAKE_CALL(argPtr(events), argPtr(count));
    // Both outputs are required; if either is null, neither is written and the answer is the same
    // 1 as for an empty list.
    if (events == nullptr || count == nullptr) {
        return 1;
    }
    *static_cast<tagTRAFEVENTREC **>(events) = s_events.empty() ? nullptr : s_events.data();
    *count = static_cast<int32_t>(s_events.size());
    // An empty list has already set the outputs to null and 0 when this returns 1.
    return s_events.empty() ? 1 : 0;
}

int32_t GBUS_Startup(void) { return FAKE_CALL(); }
int32_t GBUS_Clearup(void) { return FAKE_CALL(); }
int32_t BUS_Startup(void) { return FAKE_CALL(); }
int32_t BUS_Cleanup(void) { return FAKE_CALL(); }

namespace {
tagGCOORD s_stBusStart;
tagGCOORD s_stBusDest;
// A separate registration, because these variables are declared after the earlier callbacks and
// are not visible to them.
const bool s_busRegistered = onReset([] {
    s_stBusStart = tagGCOORD{};
    s_stBusDest = tagGCOORD{};
});
}  // namespace
void navi::fake::setBusStartAndDest(const tagGCOORD &start, const tagGCOORD &dest)
{
    s_stBusStart = start;
    s_stBusDest = dest;
}
int32_t BUS_GetBusStartAndDest(tagGCOORD *start, tagGCOORD *dest)
{
    // Recorded before the null check, so a call with missing outputs still appears in the log.
    const int32_t result = FAKE_CALL(argPtr(start), argPtr(dest));
    // A null output gives 1 whatever was scripted. With both present the points are filled in even
    // if the scripted result stands for a failure.
    if (start == nullptr || dest == nullptr) {
        return 1;
    }
    *start = s_stBusStart;
    *dest = s_stBusDest;
    return result;
}

int32_t GPCD_Startup(void) { return FAKE_CALL(); }
int32_t GPCD_Clearup(void) { return FAKE_CALL(); }
void GPCD_ResultCallBack(int32_t status, int32_t task) { FAKE_CALL(arg(status), arg(task)); }
int32_t PCD_Startup(void) { return FAKE_CALL(); }
int32_t PCD_Cleanup(void) { return FAKE_CALL(); }

int32_t GTFB_Startup(void) { return FAKE_CALL(); }
int32_t GTFB_Cleanup(void) { return FAKE_CALL(); }
int32_t GTFB_BoardNetToBl(const tagGMAINMSG *result, tagTFBBOARDPIC *picture, int32_t mode)
{
    // Compares addresses, not contents, to log which global picture the engine passed. The name is
    // stable between runs where an address is not; null is logged as "other".
    const char *which = picture == &g_stTfbParam.stShownPic    ? "shown"
                        : picture == &g_stTfbParam.stStatusPic ? "status"
                                                               : "other";
    return FAKE_CALL(argMsg(result), which, arg(mode));
}
int32_t GTFB_BoardListNetToBl(const tagGMAINMSG *result, tagTFBBOARDLIST *list)
{
    // The same naming by address for the two global lists; a list of the caller's own is logged as
    // "other".
    const char *which = list == &g_stTfbParam.stUserList    ? "user"
                        : list == &g_stTfbParam.stProbeList ? "probe"
                                                            : "other";
    return FAKE_CALL(argMsg(result), which);
}
int32_t GTFB_SortTrafficBoardList(tagTFBBOARDLIST *list) { return FAKE_CALL(argPtr(list)); }
void GTFB_PcdRoadDescription(const tagGMAINMSG *result, uint32_t nowMs) { FAKE_CALL(argMsg(result), arg(nowMs)); }
int32_t GTFB_bShowTrafficBoardPic(uint32_t nowMs) { return FAKE_CALL(arg(nowMs)); }
void GTFB_ShowTrafficBoardPic(tagTFBBOARDPIC *picture) { FAKE_CALL(argPtr(picture)); }
int32_t GTFB_TrafficboardPicDisappear(void) { return FAKE_CALL(); }
int32_t TFB_Startup(void) { return FAKE_CALL(); }
int32_t TFB_Cleanup(void) { return FAKE_CALL(); }

int32_t GTIR_Startup(void) { return FAKE_CALL(); }
int32_t GTIR_Cleanup(void) { return FAKE_CALL(); }
int32_t GTIR_TrafficEventNetToBl(const tagGMAINMSG *result, tagGTIREVENTLIST *events)
{
    return FAKE_CALL(argMsg(result), argPtr(events));
}
int32_t TIR_Startup(void) { return FAKE_CALL(); }
int32_t TIR_Cleanup(void) { return FAKE_CALL(); }
int32_t GWTH_Startup(void) { return FAKE_CALL(); }
int32_t GWTH_Cleanup(void) { return FAKE_CALL(); }

int32_t GUGC_Startup(void) { return FAKE_CALL(); }
int32_t GUGC_Cleanup(void) { return FAKE_CALL(); }
int32_t GUGC_RequestUgcData(void) { return FAKE_CALL(); }
int32_t GUGC_SetDataVerion(void *serverTime) { return FAKE_CALL(argPtr(serverTime)); }
int32_t GUGC_CheckDownLoad(void *pois) { return FAKE_CALL(argPtr(pois)); }
int32_t GFreeUGCTemp(void) { return FAKE_CALL(); }
int32_t UGC_Startup(void) { return FAKE_CALL(); }
int32_t UGC_Cleanup(void) { return FAKE_CALL(); }

int32_t VMNET_UGC_Init(const tagVMNETUGCACCOUNT *account)
{
    // The account is logged without its password.
    s_ugcPassword = account ? std::string(account->szPassword) : std::string();
    // The password is stored before this call, so a hook that runs during it can already read it
    // through lastUgcPassword. A null account logs "null" twice, which keeps the number of
    // arguments at two.
    return FAKE_CALL(account ? arg(account->lLoginKind) : "null",
                     account ? std::string(account->szIdentity) : "null");
}
int32_t VMNET_UGC_Uninit(void) { return FAKE_CALL(); }
int32_t VMNET_UGC_GetUGCData(void **data, uint32_t *count, uint32_t kind)
{
    // __func__ has to be taken here: inside fakeGetData it would name the helper, and all getters
    // would share one script.
    return fakeGetData(__func__, data, count, kind);
}
int32_t VMNET_POI_Init(void) { return FAKE_CALL(); }
int32_t VMNET_POI_Uninit(void) { return FAKE_CALL(); }
int32_t VMNET_POI_Search(int32_t task, const tagNETPOISEARCHREQ *request)
{
    // A null request gives two arguments, a real one fourteen, so check the count before reading
    // later positions.
    if (request == nullptr) return FAKE_CALL(arg(task), "null");
    const tagNETPOISEARCHREQ &r = *request;
    // Tests address these by position, with the task at 0, the city at 3 and the keywords at 7. A
    // new field belongs at the end, or the existing positions shift.
    return FAKE_CALL(arg(task), arg(r.lPageSize), arg(r.lPageNum), arg(r.szCity), arg(r.lDataType), arg(r.szField),
                     arg(r.szCategory), arg(r.szKeywords), arg(r.lCenterX), arg(r.lCenterY), arg(r.lRange),
                     arg(r.lSortRule), arg(r.szId), arg(r.lLanguage));
}
int32_t VMNET_POI_GetData(void **data, uint32_t *count, uint32_t kind)
{
    return fakeGetData(__func__, data, count, kind);
}
int32_t VMNET_BUS_Init(void) { return FAKE_CALL(); }
int32_t VMNET_BUS_Uninit(void) { return FAKE_CALL(); }
int32_t VMNET_BUS_GetData(void **data, uint32_t *count, uint32_t kind)
{
    return fakeGetData(__func__, data, count, kind);
}

void InetBus_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    // Only the buffer's address is kept, so its contents have to be read by a hook during the
    // call; afterwards the caller may have reused or freed it.
    record(__func__, replyArgs(data, length, status, task));
}
void T_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record(__func__, replyArgs(data, length, status, task));
}
void UGC_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record(__func__, replyArgs(data, length, status, task));
}
void AOS_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record(__func__, replyArgs(data, length, status, task));
}
void WEATHER_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record(__func__, replyArgs(data, length, status, task));
}
void RT_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers)
{
    record(__func__, replyArgs(data, length, status, task, headers));
}
void VMNET_TMC_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record(__func__, replyArgs(data, length, status, task));
}
// Logs the pointer and frees nothing, so the storage stays with whoever allocated it.
void VMNET_TMC_FreeData(tagVMNETDATA *data) { FAKE_CALL(argValue(static_cast<const void *>(data))); }
void VMNET_TMC_SetValue(const void *value) { FAKE_CALL(argValue(value)); }
int32_t VMNET_TMC_GetState(void) { return FAKE_CALL(); }
void MTR_ResultDataParse(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers)
{
    record(__func__, replyArgs(data, length, status, task, headers));
}
void MTR_FreeNotifyData(tagVMNETDATA **data, int32_t task)
{
    // Logs the inner pointer, so a null data and a data that points to null read the same. The
    // caller's pointer is not cleared.
    FAKE_CALL(argValue(static_cast<const void *>(data ? *data : nullptr)), arg(task));
}
int32_t MTR_SetParam(int32_t id, const void *value) { return FAKE_CALL(arg(id), argValue(value)); }
void VMNET_MTR_Uninit(void) { FAKE_CALL(); }
int32_t RT_TpegFreeContent(void *content) { return FAKE_CALL(argValue(static_cast<const void *>(content))); }
int32_t AOS_FreeGetTraffic(void *content) { return FAKE_CALL(argValue(static_cast<const void *>(content))); }

// The traffic middle layer's lists that the map view draws (TIR items,
// traffic-board locations and the current board) and its event filter:
// empty until a test fills them.
#include "Engine/map/view/maptfb.h"
#include "Engine/map/view/maptir.h"
#include "Engine/map/view/maptmc.h"

tagGTIRPARAMINFO g_stTirParamInfo;
tagGTFBPARAMINFO g_stTfbParamInfo;
namespace {
// Zeroes the two structures at each reset, so lists filled for one test are not drawn in the next.
const bool s_trafficListsRegistered = onReset([] {
    std::memset(&g_stTirParamInfo, 0, sizeof(g_stTirParamInfo));
    std::memset(&g_stTfbParamInfo, 0, sizeof(g_stTfbParamInfo));
});
}  // namespace
int32_t TMC_GetFilterEventInfo(const int32_t **codes, int32_t *count, int32_t *onRoute)
{
    if (codes != nullptr) {
        *codes = nullptr;
    }
    if (count != nullptr) {
        *count = 0;
    }
    if (onRoute != nullptr) {
        *onRoute = 0;
    }
    // A scripted result changes only the return value; outputs that were passed stay null and 0.
    // The hook is given no arguments, so it cannot reach them through the call.
    return FAKE_CALL();
}
