// What particular fakes capture beyond the call log.
#pragma once

#include <string>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/traffic/traffic_services.h"

struct tagGUDROADDATA;
struct tagGUDMAINROADCACHE;

namespace navi::fake {

// The password handed to the last VMNET_UGC_Init (kept out of the log).
std::string lastUgcPassword();

// The route MEK_GUIDE_GetCurrentGuideRoute hands out (null: none).
void setGuideRoute(void *route);
// Guidance's middle layer as the map's overlays read it: the record
// gud_ReadRoadData copies into its output (zeroed until set; its result is
// scripted by name) and the main-road cache entry gud_MainRoadEntry hands out
// for an entry 0-5 (null until set).
void setRoadData(const tagGUDROADDATA &data);
void setMainRoadEntry(int32_t entry, const tagGUDMAINROADCACHE *cache);
// MEK_DAT_GetCurrentImagePix for a kind: its result and size word (kinds not
// set answer GD_ERR_FAILED).
void setImagePix(int32_t kind, uint32_t size, int32_t result = 0);

// Map view: the car MAPPUB_GetCarInfoEx hands out (and its result), the main
// map object (MAPPUB_GetMainMapObj, the main slot of the view data), the
// palette mode of MAPPUB_GetMode and the engine scale MAPCTRL_GetLevelScale
// gives for a level (0 unless set). The managers' state records
// (g_pstViewData, g_pstPub, g_pstMapGuide) start zeroed at each reset.
void setCarInfo(const tagGMAPCARINFO &car, int32_t result = 0);
void setMainMapObj(void *mapObj);
void setMapMode(int32_t mode);
void setLevelScale(int32_t level, float scale);

// Journey points MAPGUD_GetJnyPointForDraw hands out (seven rows) and its
// result; none set: result 6 (no guided route).
void setJourneyPoints(const tagGPOI *points, int32_t result = 0);

// Positioning: the two fixes LOC_GetOrigianlGpsInfo and ..Ex hand out
// (zeroed at reset).
void setGpsFixes(const tagGGPSINFOEX &parsed, const tagGGPSINFOEX &platform);

// Graphics: the picture GGI_GetBitmap hands out for an id (null unless set).
void setBitmap(int32_t id, tagGBITMAP *bitmap);

// Buses: the start and destination BUS_GetBusStartAndDest hands out (0, 0
// unless set).
void setBusStartAndDest(const tagGCOORD &start, const tagGCOORD &dest);

// Live traffic: the state traf_GetRoadState gives a road (whatever the
// direction flag in the id's second byte; unscripted roads: state 0, result
// 1), and the events traf_GetEventInfo hands out (none unless set).
void setRoadState(const tagGVAEOBJECTID &road, int8_t state, int32_t speed = 0);
void setTrafficEvents(const std::vector<tagTRAFEVENTREC> &events);

}  // namespace navi::fake
