/*
 * Traffic and the online services, not built yet: their product stand-in.
 * Live traffic (TMC, TPEG), traffic boards and incidents, probe upload, the
 * traffic location loader, online POI search, weather, bus routes and the
 * user-POI layer all answer "not available" (Engine/frame/base/gstandin.h);
 * their network completions are never asked for.
 */
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gstandin.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/maptfb.h"
#include "Engine/map/view/maptir.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/poi/poi_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"
#include "dbl_forward_targets.h"
#include "layer_forward_targets.h"
#include "mek_forward_targets.h"
#include "mis_forward_targets.h"
#include "vmbl_calls_targets.h"
#include "vmbl_forward_targets.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

using navi::standin::kUnavailable;

namespace {
// Callers of these services can link and run against the definitions below although nothing stands
// behind them. A function asked for work or data calls the local notAvailable() and then gives
// kUnavailable, or 0 where the question has a plain "no" for an answer; the Startup and Cleanup
// pairs, the release calls and the city-data update hooks succeed without a word. Apart from that
// helper the functions do not call one another, so each layer answers for itself. The once flag is
// the state they share; the global records are defined here but written by none of them.
// VMNET_POI_Search also reports its outcome through a callback.
std::once_flag s_once;
// Gives the common helper this file's own flag and subject text, so callers need no arguments. A
// std::once_flag lets std::call_once complete its action one time, so whatever the helper ties to
// the flag happens once for the whole file, not once per function: if TMC_Update comes first, a
// later BUS_ViewBusStation finds the flag used.
void notAvailable() { navi::standin::notAvailable(s_once, "Traffic and online services"); }
}  // namespace

namespace {
// Static storage makes both fields 0 before any code runs: not logged in, no sync pending. Other
// files cannot name this object and reach it through g_pstBLUGC.
tagGBLUGC s_stBLUGC;
}  // namespace

// No board, incident or user-POI data ever arrives: the records stay empty.
tagTFBPARAM g_stTfbParam;
tagGTFBPARAMINFO g_stTfbParamInfo;
// Starts zeroed, so nCount is 0 and pEvents null. The two must stay consistent: a reader looping
// over nCount events makes no pass and does not touch the null pointer.
tagGTIREVENTLIST g_stTirEventList;
tagGTIRPARAMINFO g_stTirParamInfo;
// Bound to a static address at load time, so it is not null even before GUGC_Startup, which does
// not set it.
tagGBLUGC *g_pstBLUGC = &s_stBLUGC;

// Data is not looked at, so a reply that brought none (null) is handled like any other, and
// nothing is passed upward from here. The parameter list has to match the header's declaration
// exactly: in C++ a different list makes an overload, and the declared function is then missing at
// link time.
void AOS_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

// The argument is not read, so null or a repeated release makes no difference. No function in this
// file hands out contents that would need freeing.
int32_t AOS_FreeGetTraffic([[maybe_unused]] void *content) { return 0; }

// The attribute keeps the parameter names without unused warnings. Where a parameter lacks it in
// this file, the body uses it, as with count in traf_GetEventInfo.
int32_t BUS_ByBusRequestNet([[maybe_unused]] void *request, [[maybe_unused]] void *history)
{
    notAvailable();
    return kUnavailable;
}

int32_t BUS_ByBusSchemeOverview([[maybe_unused]] int32_t scheme, [[maybe_unused]] void *overview)
{
    notAvailable();
    return kUnavailable;
}

int32_t BUS_Cleanup(void) { return 0; }

// Neither coordinate is written, so the map's bus drawers have to check the result before they
// read start or dest.
int32_t BUS_GetBusStartAndDest([[maybe_unused]] tagGCOORD *start, [[maybe_unused]] tagGCOORD *dest)
{
    notAvailable();
    return kUnavailable;
}

// The count is left as the caller had it: if it held 5 before the call it still holds 5
// afterwards, so only the result tells that there are no schemes to walk through.
int32_t BUS_GetByBusScheme([[maybe_unused]] int32_t *schemes, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t BUS_ImportData([[maybe_unused]] void *data, [[maybe_unused]] uint32_t count)
{
    notAvailable();
    return kUnavailable;
}

// Succeeds silently so that a start sequence which checks its results can go on; the refusal comes
// when a real bus request is made.
int32_t BUS_Startup(void) { return 0; }

int32_t BUS_ViewBusStation([[maybe_unused]] void *station)
{
    notAvailable();
    return kUnavailable;
}

int32_t BUS_ViewByBusScheme([[maybe_unused]] int32_t scheme, [[maybe_unused]] int32_t kind)
{
    notAvailable();
    return kUnavailable;
}

int32_t BUS_ViewNearBusStation([[maybe_unused]] int32_t *point)
{
    notAvailable();
    return kUnavailable;
}

int32_t GBUS_Clearup(void) { return 0; }

int32_t GBUS_Startup(void) { return 0; }

int32_t GFreeUGCTemp(void) { return 0; }

int32_t GPCD_Clearup(void) { return 0; }

void GPCD_ResultCallBack([[maybe_unused]] int32_t status, [[maybe_unused]] int32_t task) { notAvailable(); }

int32_t GPCD_Startup(void) { return 0; }

// The list keeps its former nCount and pstBoards, as the message is not converted. After
// kUnavailable it must not be taken for a fresh list.
int32_t GTFB_BoardListNetToBl([[maybe_unused]] const tagGMAINMSG *result, [[maybe_unused]] tagTFBBOARDLIST *list)
{
    notAvailable();
    return kUnavailable;
}

// Both modes, 0 for the city status and 1 for the map picture, get the same answer, and the
// picture record is not filled.
int32_t GTFB_BoardNetToBl([[maybe_unused]] const tagGMAINMSG *result, [[maybe_unused]] tagTFBBOARDPIC *picture, [[maybe_unused]] int32_t mode)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTFB_Cleanup(void) { return 0; }

void GTFB_PcdRoadDescription([[maybe_unused]] const tagGMAINMSG *result, [[maybe_unused]] uint32_t nowMs) { notAvailable(); }

int32_t GTFB_ReqTrafficBoardList([[maybe_unused]] int32_t adminCode, [[maybe_unused]] int32_t kind)
{
    notAvailable();
    return kUnavailable;
}

void GTFB_ShowTrafficBoardPic([[maybe_unused]] tagTFBBOARDPIC *picture) { notAvailable(); }

int32_t GTFB_SortTrafficBoardList([[maybe_unused]] tagTFBBOARDLIST *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTFB_Startup(void) { return 0; }

// 0 is the contract's word for "the picture was hidden". It holds here because
// GTFB_ShowTrafficBoardPic puts none on show.
int32_t GTFB_TrafficboardPicDisappear(void) { return 0; }

// 0 tells the caller that the picture should go, whatever nowMs is. kUnavailable would not fit,
// since the result is read as a yes or no.
int32_t GTFB_bShowTrafficBoardPic([[maybe_unused]] uint32_t nowMs)
{
    notAvailable();
    return 0;
}

int32_t GTIR_Cleanup(void) { return 0; }

int32_t GTIR_Startup(void) { return 0; }

int32_t GTIR_TrafficEventNetToBl([[maybe_unused]] const tagGMAINMSG *result, [[maybe_unused]] tagGTIREVENTLIST *events)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_AddAvoidEventInfo([[maybe_unused]] void *event)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_Cleanup(void) { return 0; }

int32_t GTMC_FilterTMCEvent([[maybe_unused]] void *ids, [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t kind)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_GetEventInfo([[maybe_unused]] int32_t *events, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_SelectCity([[maybe_unused]] int32_t code)
{
    notAvailable();
    return kUnavailable;
}

// Switching off is refused just like switching on: the argument is not examined and no state is
// kept.
int32_t GTMC_SetState([[maybe_unused]] int32_t on)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_Startup(void) { return 0; }

// The contract asks for non-zero when nothing was applied, so this path must not return a plain 0
// as the start and stop calls do.
int32_t GTMC_TMCUpdate([[maybe_unused]] const tagGMAINMSG *result)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_TPEGInit(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTMC_TPEGReflush(void)
{
    notAvailable();
    return kUnavailable;
}

// Answers 0 where UGC_UgcCheckDownLoad, the similar call further down, answers kUnavailable.
// Neither calls the other, so a change to one does not reach the other.
int32_t GUGC_CheckDownLoad([[maybe_unused]] void *pois)
{
    notAvailable();
    return 0;
}

int32_t GUGC_Cleanup(void) { return 0; }

int32_t GUGC_RequestUgcData(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t GUGC_SetDataVerion([[maybe_unused]] void *serverTime)
{
    notAvailable();
    return kUnavailable;
}

int32_t GUGC_Startup(void) { return 0; }

int32_t GWTH_Cleanup(void) { return 0; }

int32_t GWTH_Startup(void) { return 0; }

void InetBus_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

// The caller's pointer is neither freed nor set to null.
void MTR_FreeNotifyData([[maybe_unused]] tagVMNETDATA **data, [[maybe_unused]] int32_t task) {}

void MTR_ResultDataParse([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task, [[maybe_unused]] const char *headers) { notAvailable(); }

int32_t MTR_SetParam([[maybe_unused]] int32_t id, [[maybe_unused]] const void *value)
{
    notAvailable();
    return kUnavailable;
}

int32_t PCD_AddPCDGPSInfo(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t PCD_CleanPcdGpsBuf(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t PCD_Cleanup(void) { return 0; }

// Neither used nor length is written. A caller that uploads in portions and moves on by *used has
// to stop on the result, or it would advance by a stale number.
int32_t PCD_GetComboStrUpload([[maybe_unused]] void *points, [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t *used, [[maybe_unused]] void *text, [[maybe_unused]] int32_t capacity, [[maybe_unused]] int32_t *length)
{
    notAvailable();
    return kUnavailable;
}

int32_t PCD_Startup(void) { return 0; }

void RT_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task, [[maybe_unused]] const char *headers) { notAvailable(); }

int32_t RT_TpegFreeContent([[maybe_unused]] void *content) { return 0; }

int32_t TFB_Cleanup(void) { return 0; }

int32_t TFB_ParseBoardPicture([[maybe_unused]] void *data, [[maybe_unused]] void *bitmap, [[maybe_unused]] int32_t length)
{
    notAvailable();
    return kUnavailable;
}

int32_t TFB_SetTrafficBoardListData([[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t TFB_SetTrafficBoardPicData([[maybe_unused]] void *picture)
{
    notAvailable();
    return kUnavailable;
}

int32_t TFB_Startup(void) { return 0; }

int32_t TIR_Cleanup(void) { return 0; }

int32_t TIR_Startup(void) { return 0; }

int32_t TIR_UpDateTirEventInfoData([[maybe_unused]] void *events)
{
    notAvailable();
    return kUnavailable;
}

int32_t TMC_AddAvoidEventInfo([[maybe_unused]] void *event)
{
    notAvailable();
    return kUnavailable;
}

int32_t TMC_Cleanup(void) { return 0; }

// No event list is held, so switching real-time traffic off has nothing to free and counts as
// done. TPEG_CloseReleaseEventInfo does the same for its side.
int32_t TMC_CloseReleaseEventInfo(void) { return 0; }

int32_t TMC_FilterTMCEvent([[maybe_unused]] void *ids, [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t kind)
{
    notAvailable();
    return kUnavailable;
}

// There is no result to check and no output is written: after the call the caller sees the values
// it put there itself.
void TMC_GetConfig([[maybe_unused]] int32_t *source, [[maybe_unused]] void *provider, [[maybe_unused]] int32_t *a, [[maybe_unused]] int32_t *b, [[maybe_unused]] int32_t *c, [[maybe_unused]] int32_t *d) { notAvailable(); }

int32_t TMC_GetEventInfo([[maybe_unused]] void *events, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t TMC_GetFCDInfo([[maybe_unused]] void *info)
{
    notAvailable();
    return kUnavailable;
}

int32_t TMC_GetFilterEventInfo([[maybe_unused]] const int32_t **codes, [[maybe_unused]] int32_t *count, [[maybe_unused]] int32_t *onRoute)
{
    notAvailable();
    return kUnavailable;
}

int32_t TMC_GetFrequency(void)
{
    notAvailable();
    return kUnavailable;
}

// Both the buffer and the length stay as they were, so a caller that needs a valid string must
// terminate its buffer beforehand.
void TMC_GetURL([[maybe_unused]] char *url, [[maybe_unused]] int32_t *length) { notAvailable(); }

int32_t TMC_IsShow(void)
{
    notAvailable();
    return 0;
}

int32_t TMC_SelectCity([[maybe_unused]] int32_t *city)
{
    notAvailable();
    return kUnavailable;
}

// The city is not stored; passing -1 to force a new selection therefore leaves no trace for a
// later request.
void TMC_SetSelectedCity([[maybe_unused]] int32_t city) { notAvailable(); }

int32_t TMC_Startup(void) { return 0; }

int32_t TMC_Update([[maybe_unused]] void *data, [[maybe_unused]] int32_t length)
{
    notAvailable();
    return kUnavailable;
}

int32_t TPEG_Cleanup(void) { return 0; }

int32_t TPEG_CloseReleaseEventInfo(void) { return 0; }

void TPEG_InitGloableVariable(void) {}

int32_t TPEG_PlaySoundInfo(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t TPEG_Startup(void) { return 0; }

void T_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

int32_t UGC_AddUPOI([[maybe_unused]] void *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_Cleanup(void) { return 0; }

// An empty layer is already clear, so this succeeds, while deleting particular entries through
// UGC_DelUPOI is refused.
int32_t UGC_ClearUPOI(void) { return 0; }

void UGC_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

int32_t UGC_DelUPOI([[maybe_unused]] int32_t *indexes, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_EditUPOI([[maybe_unused]] void *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_GetAllUPOI([[maybe_unused]] void *list, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_GetResetUPOI(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_GetUPOIAdareaList([[maybe_unused]] void *areas, [[maybe_unused]] void *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_GetUgcDataVerion([[maybe_unused]] void *version)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_SearchUPOI([[maybe_unused]] void *condition, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_SetAllUPOI([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_SetUgcDataVerion([[maybe_unused]] void *version)
{
    notAvailable();
    return kUnavailable;
}

int32_t UGC_Startup(void) { return 0; }

int32_t UGC_UgcCheckDownLoad([[maybe_unused]] int32_t *list, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

// Result getters promise 1 when data of the kind is present. Here data and count stay unwritten
// for each kind and must not be used.
int32_t VMNET_BUS_GetData([[maybe_unused]] void **data, [[maybe_unused]] uint32_t *count, [[maybe_unused]] uint32_t kind)
{
    notAvailable();
    return kUnavailable;
}

int32_t VMNET_BUS_Init(void) { return 0; }

int32_t VMNET_BUS_Uninit(void) { return 0; }

void VMNET_MTR_Uninit(void) {}

int32_t VMNET_POI_GetData([[maybe_unused]] void **data, [[maybe_unused]] uint32_t *count, [[maybe_unused]] uint32_t kind)
{
    notAvailable();
    return kUnavailable;
}

int32_t VMNET_POI_Init(void) { return 0; }

// Nothing is sent: the failure is reported as the service reports a request it
// could not send, so that the requester hears of it.
int32_t VMNET_POI_Search(int32_t task, [[maybe_unused]] const tagNETPOISEARCHREQ *request)
{
    notAvailable();
    // Called before this function returns, on the caller's own thread, so the requester must be
    // ready for the callback while still inside its search call. The task goes back unchanged,
    // which lets the requester match the failure to its request.
    VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, task);
    // 0 means "not sent" by this call's contract, where non-zero means sent; it is not the success
    // value that 0 is in the start and stop calls.
    return 0;
}

int32_t VMNET_POI_Uninit(void) { return 0; }

void VMNET_TMC_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

void VMNET_TMC_FreeData([[maybe_unused]] tagVMNETDATA *data) {}

int32_t VMNET_TMC_GetState(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t VMNET_TMC_Init(void) { return 0; }

void VMNET_TMC_SetValue([[maybe_unused]] const void *value) { notAvailable(); }

int32_t VMNET_TMC_Uninit(void) { return 0; }

int32_t VMNET_TPEG_Uninit(void) { return 0; }

int32_t VMNET_UGC_GetUGCData([[maybe_unused]] void **data, [[maybe_unused]] uint32_t *count, [[maybe_unused]] uint32_t kind)
{
    notAvailable();
    return kUnavailable;
}

// The account is not read or copied, so the caller may drop it straight after the call.
int32_t VMNET_UGC_Init([[maybe_unused]] const tagVMNETUGCACCOUNT *account) { return 0; }

int32_t VMNET_UGC_Uninit(void) { return 0; }

void WEATHER_DataRecvCallbackFunc([[maybe_unused]] const char *data, [[maybe_unused]] int32_t length, [[maybe_unused]] int32_t status, [[maybe_unused]] uint32_t task) { notAvailable(); }

int32_t traf_DeleteCityDB([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

int32_t traf_GetEventInfo([[maybe_unused]] void *events, int32_t *count)
{
    notAvailable();
    // Unlike the other list queries here, this one clears the count: a caller's 7 becomes 0, so a
    // loop over the events does not run even if the result is ignored. The null test makes count
    // optional; events is not written.
    if (count != nullptr) *count = 0;
    return kUnavailable;
}

int32_t traf_GetParam([[maybe_unused]] int32_t option)
{
    notAvailable();
    return kUnavailable;
}

// The contract keeps 0 for a known state, so the answer is kUnavailable and out is left unfilled.
int32_t traf_GetRoadState([[maybe_unused]] uint32_t word0, [[maybe_unused]] uint32_t word1, [[maybe_unused]] uint32_t word2, [[maybe_unused]] tagGROADSTATE *out)
{
    notAvailable();
    return kUnavailable;
}

int32_t traf_GetTrafficInfo([[maybe_unused]] void *info, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t traf_GetTrafficObject([[maybe_unused]] void *mapObj, [[maybe_unused]] void *out)
{
    notAvailable();
    return kUnavailable;
}

int32_t traf_Init(void) { return 0; }

// The key's third word is not compared with any city, so nothing is dropped or reloaded for any
// key.
int32_t traf_NotifyTmcUpdated([[maybe_unused]] const tagGVAEOBJECTID *key)
{
    notAvailable();
    return kUnavailable;
}

// Succeeds so that a city's map data update is not held up by traffic; traf_DeleteCityDB and
// traf_UpdateCityDBFinished agree with it. The redraw output is not written.
int32_t traf_PrepareUpdateCityDB([[maybe_unused]] const tagGADMINCODE *city, [[maybe_unused]] int32_t kind, [[maybe_unused]] int32_t *redraw) { return 0; }

int32_t traf_SetActiveRange([[maybe_unused]] int32_t *range, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t traf_SetParam([[maybe_unused]] int32_t option, [[maybe_unused]] int32_t value)
{
    notAvailable();
    return kUnavailable;
}

int32_t traf_SetTrafficData([[maybe_unused]] int32_t *kind, [[maybe_unused]] void *data)
{
    notAvailable();
    return kUnavailable;
}

void traf_UnInit(void) {}

int32_t traf_UpdateCityDBFinished([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

// The load description is ignored and no loader is registered from here.
int32_t trafl_Init([[maybe_unused]] const tagDBLOADINFO *load) { return 0; }

int32_t trafl_UnInit(void) { return 0; }
