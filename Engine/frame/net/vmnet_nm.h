/*
 * The online route planner: a service of the network library that asks the
 * route server for one route (task 60002) or several variants (task 60001)
 * and keeps the server's answer until the route worker takes it.
 *
 * Request. The route worker fills a request record (16-bit texts) and hands
 * it to VMNET_NM_RouteRequest, which turns it into a plan record (UTF-8
 * texts), builds the XML body and posts it to
 *   "<base>/VMNavi/Route?vaever=<engine version>&dataver=<data version>"
 * (each version from its third character on) through the network core's
 * transport. The base URL and the time-out come from the project
 * configuration's section "NETMAP" (keys "url" and "timeout").
 *
 * Body: one line per element, each ended by CR LF, in this order:
 *   <?xml version="1.0" encoding="UTF-8"?>  <ats>  <result>true</result>
 *   <message>Successful.</message>  <vaeversion>  <dataversion>  <languge>
 *   <guideRouteplan>  <multiflag>  <multioption>  <usesdt>  <sdtoption>
 *   <poi>  7 x (<item> layerid rev adareaid meshid objectid datatype
 *   categoryid regionid planstyle latitude longitude level latitude_navi
 *   longitude_navi level_navi name address telephone townname </item>)
 *   </poi>  </guideRouteplan>  </ats>
 * The element name "languge" and the URL path are the server's and stay as it
 * reads them. Every text value is escaped (& < > " ') so that no name can
 * change the structure of the request; tab, LF and CR become character
 * references (so that each element stays on its line) and other control
 * characters, which XML does not allow, are left out.
 *
 * Reply: an i32 route count (1 to 4, little-endian), then one zlib stream
 * that inflates to a sequence of blobs {i32 length, that many bytes} (guide
 * routes in their compact byte form). The blobs are copied into the reply
 * store, each with a terminating zero byte.
 *
 * Results go upward through the network core (VMNET_NetRetNotifyCallback) as
 * (status, task id); see VMNET_NM_STATUS_*.
 *
 * Transport. The base URL must be an https address (the platform verifies the
 * server's certificate and host name); only a build with the test suites
 * also takes a plain http address on the loopback interface, for the
 * project's loopback test server.
 *
 * Threads. Requests are sent from the route worker's thread; replies arrive
 * on the host's main thread through the network core. The reply store, the
 * last task id and the configuration are guarded by one lock
 * (g_stNetMapLock), which is never held while the transport or a result
 * callback runs.
 */
#ifndef NAVI_ENGINE_VMNET_NM_H
#define NAVI_ENGINE_VMNET_NM_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Tasks of the planner: several variants, one route. */
#define VMNET_NM_TASK_MULTI 60001
#define VMNET_NM_TASK_SINGLE 60002
/* VMNET_NM_Uninit stops the requests of these task ids. */
#define VMNET_NM_TASK_FIRST 60000
#define VMNET_NM_TASK_LAST 60098

/* Results handed upward with the task id (besides the network core's 0
 * success, 1 failed, 3 time-out, 4 stopped). */
#define VMNET_NM_STATUS_BODY_TOO_LONG 60001 /* the XML body does not fit its buffer */
#define VMNET_NM_STATUS_BAD_COUNT 60002     /* route count outside 1 to 4 */
#define VMNET_NM_STATUS_INFLATE 60004       /* the data cannot be inflated */
#define VMNET_NM_STATUS_NO_ROUTE 60005      /* no blob in the data */

/* Routes a reply may carry. */
#define VMNET_NM_MAX_ROUTES 4
/* Journey points of a request: row 0 start, rows 1-5 way points, row 6 destination. */
#define VMNET_NM_POINTS 7
/* Buffer of the XML body. */
#define VMNET_NM_BODY_SIZE 102400
/* Room of the configured base URL (at most 126 bytes taken, see nm_GetConfigInfo). */
#define VMNET_NM_URL_SIZE 128
/* Time-out taken when the configured one lies outside 1 to 120 seconds. */
#define VMNET_NM_TIMEOUT_DEFAULT 40
#define VMNET_NM_TIMEOUT_MAX 120
/* Languages of the request (engine parameter G_SYS_LANGUAGE). */
#define VMNET_NM_LANG_SIMPLIFIED 0
#define VMNET_NM_LANG_ENGLISH 1
#define VMNET_NM_LANG_TRADITIONAL 2

/* Text fields in 16-bit units. */
#define VMNET_NM_VERSION_UNITS 32
#define VMNET_NM_NAME_UNITS 64
#define VMNET_NM_ADDRESS_UNITS 64
#define VMNET_NM_TEL_UNITS 32
#define VMNET_NM_TOWN_UNITS 32

/* One journey point of a request. The road id fields and the area code are
 * the kernel POI record's object id (network form) and area code as they
 * stand. */
typedef struct tagNMROUPOINT {
    int32_t lDataType;        /* first word of the kernel POI record */
    int32_t lCategoryID;      /* category id of the row's public POI record */
    uint8_t aucIndicator[2];  /* the two bytes before the kernel record's object id (not sent) */
    uint8_t u8LayerID;        /* road id: layer */
    uint8_t u8Rev;            /* road id: revision byte */
    uint16_t u16AdareaID;     /* road id: area id */
    int32_t lMeshID;          /* road id: mesh id */
    int32_t lObjectID;        /* road id: object id */
    int32_t lRegionID;        /* area code */
    int32_t lCategory;        /* category of the kernel POI record (not sent) */
    int32_t lPlanStyle;       /* word 5 of the row's bound-road record */
    int32_t lLongitude;       /* 1e-6 degree */
    int32_t lLatitude;
    int32_t lLevel;
    int32_t lNaviLongitude;   /* navigation entry */
    int32_t lNaviLatitude;
    int32_t lNaviLevel;
    GCHAR szName[VMNET_NM_NAME_UNITS];
    GCHAR szAddress[VMNET_NM_ADDRESS_UNITS];
    GCHAR szTel[VMNET_NM_TEL_UNITS];
    GCHAR szTown[VMNET_NM_TOWN_UNITS];
} tagNMROUPOINT;

/* The request record the route worker fills. */
typedef struct tagNMROUREQUEST {
    GCHAR szEngineVersion[VMNET_NM_VERSION_UNITS]; /* version query kind 0 */
    GCHAR szDataVersion[VMNET_NM_VERSION_UNITS];   /* version query kind 1 */
    int32_t lLanguage;                              /* VMNET_NM_LANG_* */
    uint8_t bMulti;                                 /* set from the task id when sent */
    int32_t lVariantMask;                           /* variant mask of the planning request */
    uint8_t u8UseTraffic;                           /* traffic-use byte */
    int32_t lTrafficRuleMask;                       /* traffic-rule mask */
    tagNMROUPOINT astPoints[VMNET_NM_POINTS];
} tagNMROUREQUEST;

/* Byte sizes of the UTF-8 texts of a plan record (terminator included): the
 * byte size of the 16-bit field they come from. */
#define ROUPLAN_VERSION_SIZE (VMNET_NM_VERSION_UNITS * 2)
#define ROUPLAN_NAME_SIZE (VMNET_NM_NAME_UNITS * 2)
#define ROUPLAN_ADDRESS_SIZE (VMNET_NM_ADDRESS_UNITS * 2)
#define ROUPLAN_TEL_SIZE (VMNET_NM_TEL_UNITS * 2)
#define ROUPLAN_TOWN_SIZE (VMNET_NM_TOWN_UNITS * 2)

/* A journey point of the plan record: the request's point with UTF-8 texts. */
typedef struct tagROUPLANPOINT {
    int32_t lDataType;
    int32_t lCategoryID;
    uint8_t aucIndicator[2];
    uint8_t u8LayerID;
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    int32_t lMeshID;
    int32_t lObjectID;
    int32_t lRegionID;
    int32_t lCategory;
    int32_t lPlanStyle;
    int32_t lLongitude;
    int32_t lLatitude;
    int32_t lLevel;
    int32_t lNaviLongitude;
    int32_t lNaviLatitude;
    int32_t lNaviLevel;
    char szName[ROUPLAN_NAME_SIZE];
    char szAddress[ROUPLAN_ADDRESS_SIZE];
    char szTel[ROUPLAN_TEL_SIZE];
    char szTown[ROUPLAN_TOWN_SIZE];
} tagROUPLANPOINT;

/* The plan record the XML body is built from. */
typedef struct tagROUPLAN {
    char szEngineVersion[ROUPLAN_VERSION_SIZE];
    char szDataVersion[ROUPLAN_VERSION_SIZE];
    int32_t lLanguage;
    uint8_t bMulti; /* 0 for task 60002, 1 for task 60001 */
    int32_t lVariantMask;
    uint8_t u8UseTraffic;
    int32_t lTrafficRuleMask;
    tagROUPLANPOINT astPoints[VMNET_NM_POINTS];
} tagROUPLAN;

/* The reply store: the routes of the last reply. Each blob is a C-allocator
 * copy followed by one zero byte (not counted in its length). */
typedef struct tagNMROUDATA {
    int32_t nCount; /* 0 to 4 */
    int32_t anLength[VMNET_NM_MAX_ROUTES];
    uint8_t *apData[VMNET_NM_MAX_ROUTES];
} tagNMROUDATA;

/* ---- Service ------------------------------------------------------------------ */

/* Reads the section "NETMAP" (nm_GetConfigInfo) and starts the XML builder
 * (NM_ROU_Init). 1 when the section had entries, else 0. */
int32_t VMNET_NM_Init(void);
/* Time-out 0, configuration released, the requests of tasks 60000-60098
 * stopped, the reply store cleared and the URL forgotten. 0. */
int32_t VMNET_NM_Uninit(void);
/* Re-reads the keys "url" and "timeout" of the section "NETMAP". A base URL of
 * 127 bytes or more is refused (no URL is kept): the configuration cuts longer
 * values to 127 bytes, so a value that long may be a cut address. A time-out
 * outside 1 to 120 (or not a number) becomes 40. 1 when the section had
 * entries, else 0. */
int32_t nm_GetConfigInfo(void);

/* Sends a request for task 60002 (one route) or 60001 (several variants).
 * Returns non-zero when the request was handed to the network; then exactly
 * one result for the task follows. 0 when:
 *   - the start row has neither both navigation-entry coordinates nor both
 *     coordinates non-zero, the request is null or the task id is another
 *     one: nothing is sent and no result follows;
 *   - the body does not fit: result 60001 is reported;
 *   - no usable base URL is configured (none, too long, not https outside
 *     the loopback exception) or the network refuses: result 1 is reported.
 * A running request of the same task is stopped first (it reports 4). */
int32_t VMNET_NM_RouteRequest(int32_t taskId, const tagNMROUREQUEST *request);
/* Build and post a plan for task 60002 / 60001 (steps after the conversion
 * of VMNET_NM_RouteRequest: stop, body, URL, post). Same results. */
int32_t PostSingleRoutePlanSetParam(const tagROUPLAN *plan);
int32_t PostMultiRoutePlanSetParam(const tagROUPLAN *plan);

/* The network core's result callback for tasks 60001-60098 (main thread):
 * remembers the task id; status 1 (whole reply) unpacks it
 * (NM_DataSuccessHandle), 0 reports 1 (failed), 2 reports 4 (stopped), 5
 * reports 3 (time-out); other statuses report nothing. */
void NM_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId);
/* Unpacks a whole reply of task 60001 or 60002 (other tasks: nothing):
 * clears the store; a count outside 1 to 4 (or a reply shorter than the
 * count) stores count 0 and reports 60002; inflates the rest into at most
 * length x 50 bytes (and never more than a fixed hard limit), failure
 * reports 60004; parses the blobs (NM_ROU_PlanParse) and keeps
 * min(count, blobs present); none reports 60005, else 0. */
void NM_DataSuccessHandle(const char *data, int32_t length, int32_t taskId);
/* Parses already inflated bytes as the blob sequence into the store and
 * reports 60005 (no blob) or 0. */
void NM_ParseData(const char *data, int32_t length, int32_t taskId);

/* Hands out the reply store when the last reply belongs to task 60000 + kind
 * (kind 1: several variants, 2: one route): 1 and *store set, else 0. The
 * store stays valid until the next reply or VMNET_NM_Uninit; the route
 * worker reads it from the result callback, on the thread that delivers
 * replies. */
int32_t VMNET_NM_GetData(const tagNMROUDATA **store, int32_t kind);

/* ---- XML builder ---------------------------------------------------------------- */

/* 1. */
int32_t NM_ROU_Init(void);
/* The whole body into buffer (*length bytes of room, terminator included);
 * *length receives the body's length. Returns that length, or 0 (buffer
 * emptied when it has room) when an element does not fit or an argument is
 * null. */
int32_t NM_ROU_PlanComStr(const tagROUPLAN *plan, char *buffer, int32_t *length);
/* The lines multiflag, multioption, usesdt and sdtoption into buffer (room
 * bytes, terminator included). Length written, or 0 when they do not fit. */
int32_t NM_ROU_MultiOption(const tagROUPLAN *plan, char *buffer, int32_t room);
/* One point's lines, "<item>" to "</item>", into buffer (room bytes,
 * terminator included). Length written, or 0 when they do not fit. */
int32_t NM_ROU_PoiOption(const tagROUPLANPOINT *point, char *buffer, int32_t room);
/* "<name>value</name>" and CR LF into buffer (room bytes, terminator
 * included), the value escaped. Length written, or 0 when it does not fit or
 * an argument is null. */
int32_t NM_CombineXmlString(const char *name, const char *value, char *buffer, int32_t room);

/* ---- Reply store ------------------------------------------------------------------ */

/* Parses a blob sequence into store (cleared first): blobs are taken while
 * a whole length word is left, the length is above 0 and fits the bytes
 * left; at most 4. 1, or 0 for no bytes or no store. */
int32_t NM_ROU_PlanParse(const uint8_t *bytes, int32_t length, tagNMROUDATA *store);
/* Free the blobs and set the count to 0; a null store is ignored. */
void NM_ROU_Uninit(tagNMROUDATA *store);
void ClearNmContent(tagNMROUDATA *store);

GEXTERN_C_END

#ifdef __cplusplus

#include <string_view>

namespace navi::vmnet {

/* Whether the planner may send to this base URL: an https address, or in a
 * build with the test suites a plain http address whose host is the
 * loopback interface (127.0.0.1, localhost or [::1]). */
bool nmUrlAllowed(std::string_view base);
/* The time-out requests are sent with (seconds; 0 before VMNET_NM_Init and
 * after VMNET_NM_Uninit). */
int32_t nmTimeout();

}  // namespace navi::vmnet

#endif

#endif
