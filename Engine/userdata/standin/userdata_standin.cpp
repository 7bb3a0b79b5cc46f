/*
 * User data, not built yet: its product stand-in. Favourites, tracks, safety
 * cameras and the user's safety points, the travel guide and the avoid-road
 * files' upgrade answer "not available" (Engine/frame/base/gstandin.h). With
 * no cameras there is nothing to check along a route: taking the guided
 * route's road list succeeds, so guidance starts as usual.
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
// Favourites, tracks, safety points and the travel guide are answered here without any store
// behind them. Requests that would read or change an entry call the local notAvailable() and give
// kUnavailable; yes-or-no questions and counts mostly give 0 instead; the Startup, clear, flush
// and city-data update calls succeed silently, as an empty store has nothing to do. Several
// prefixes cover the same subject at different layers (GFAV_, FAV_ and Fav_; GTRC_, TRC_ and
// Track_), yet none forwards to another, so each answer has to be kept in step by hand. The once
// flag is the only state the functions share.
std::once_flag s_once;
void notAvailable() { navi::standin::notAvailable(s_once, "User data"); }
}  // namespace

// No camera or user safety point is ever loaded: the records stay empty.
tagGSAFPARAM g_stSAFParam;
// Static storage starts zeroed, and no function in this file writes to the record, USA_Startup
// included.
tagGUSAPARAM g_stUSAParam;

// The place in poi is not read or copied, so the caller keeps full charge of it. GFAV_AddFavorite
// takes the same arguments and gives the same answer.
int32_t FAV_AddFavorite([[maybe_unused]] int32_t classBit, [[maybe_unused]] int32_t icon, [[maybe_unused]] tagGPOI *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t FAV_Cleanup(void) { return 0; }

// Clearing succeeds for any combination of class bits, because there is no favourite left
// afterwards, which is all the caller asks for. Deleting one favourite is refused instead, since
// the named entry does not exist.
int32_t FAV_ClearFavorite([[maybe_unused]] int32_t classBits) { return 0; }

int32_t FAV_DelFavorite([[maybe_unused]] void *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t FAV_DelFavoriteByIndex([[maybe_unused]] void *range, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t FAV_EditFavorite([[maybe_unused]] void *favorite)
{
    notAvailable();
    return kUnavailable;
}

// A successful "nothing to draw" rather than a refusal: the result 0 and the null list go
// together, so the output has to be set whenever the caller supplied one.
int32_t FAV_GetDrawCategories(const tagGFAVDRAWCATEGORY **categories)
{
    notAvailable();
    // Overwrites whatever pointer the caller held, so a stale category list cannot be drawn. The
    // test lets a caller pass null.
    if (categories != nullptr) *categories = nullptr;
    return 0;
}

// The list output is not written, so after kUnavailable the caller must not walk it.
int32_t FAV_GetFavoriteList([[maybe_unused]] int32_t classBits, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t FAV_GetFavoriteListForDraw([[maybe_unused]] int32_t categories)
{
    notAvailable();
    return kUnavailable;
}

int32_t FAV_GetFavoriteStatus([[maybe_unused]] int32_t *status)
{
    notAvailable();
    return kUnavailable;
}

// The result is 0 and the favorited output is not written: a caller that reads the flag gets the
// value it set itself before the call.
int32_t FAV_IsFavorited([[maybe_unused]] int32_t classBits, [[maybe_unused]] void *poi, [[maybe_unused]] int32_t *favorited)
{
    notAvailable();
    return 0;
}

int32_t FAV_Startup(void) { return 0; }

int32_t FAV_UpgradeFavoriteFiles(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_AddPOI([[maybe_unused]] void *favorite)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_ClearPOI([[maybe_unused]] int32_t classes) { return 0; }

int32_t Fav_DelPOI([[maybe_unused]] void *favorite)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_Edit([[maybe_unused]] int32_t classes, [[maybe_unused]] void *favorite)
{
    notAvailable();
    return kUnavailable;
}

// Nothing is buffered, so there is nothing to write out and 0 is correct for any class bits.
// USA_FlushFileUserSafe, ugc_FlushFile and usafe_FlushFile follow the same rule.
int32_t Fav_FlushFile([[maybe_unused]] int32_t classes) { return 0; }

int32_t Fav_GetList([[maybe_unused]] int32_t classes, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_GetSpaceStatus([[maybe_unused]] void *status)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_Init(void) { return 0; }

// The answer is the return value itself, as there is no output parameter: 0 says that the place is
// not a favourite. kUnavailable would be out of place in a yes-or-no result.
int32_t Fav_IsFavorited([[maybe_unused]] void *poi)
{
    notAvailable();
    return 0;
}

int32_t Fav_Quit(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t Fav_UpgradeFiles(void) { return 0; }

// Does not pass through FAV_AddFavorite. Giving the lower layer a real body would leave this entry
// refusing until it is changed too.
int32_t GFAV_AddFavorite([[maybe_unused]] int32_t classBit, [[maybe_unused]] int32_t icon, [[maybe_unused]] tagGPOI *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t GFAV_ClearFavorite([[maybe_unused]] int32_t classBits) { return 0; }

int32_t GFAV_DelFavorite([[maybe_unused]] void *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t GFAV_DelFavoriteByIndex([[maybe_unused]] void *range, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t GFAV_EditFavorite([[maybe_unused]] void *favorite)
{
    notAvailable();
    return kUnavailable;
}

int32_t GFAV_GetFavoriteList([[maybe_unused]] int32_t classBits, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t GFAV_GetFavoriteStatus([[maybe_unused]] int32_t *status)
{
    notAvailable();
    return kUnavailable;
}

// Matches FAV_IsFavorited: 0 as the result, with the favorited output left untouched.
int32_t GFAV_IsFavoited([[maybe_unused]] int32_t classBits, [[maybe_unused]] void *poi, [[maybe_unused]] int32_t *favorited)
{
    notAvailable();
    return 0;
}

int32_t GFAV_UpgradeFavoriteFiles(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_Cleanup(void) { return 0; }

// With no track stored, clearing all of them is already done; GTRC_DelTrack, which names tracks by
// index, is refused.
int32_t GTRC_ClearTrack(void) { return 0; }

int32_t GTRC_ContinueTrackReplay(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_DelTrack([[maybe_unused]] int32_t *indexes, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_EditTrack([[maybe_unused]] void *track)
{
    notAvailable();
    return kUnavailable;
}

// No list is handed out, so there is none for the caller to free.
int32_t GTRC_GetTrackList([[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_LoadTrack([[maybe_unused]] void *track)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_PauseTrackReplay(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_SetTrackLineInfo([[maybe_unused]] const char *name, [[maybe_unused]] int32_t count, [[maybe_unused]] void *styles)
{
    notAvailable();
    return kUnavailable;
}

// No replay state is begun, and the pause, continue and stop calls refuse in the same way. The
// order in which they are called therefore does not matter here.
int32_t GTRC_StartTrackReplay([[maybe_unused]] void *track)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_Startup(void) { return 0; }

int32_t GTRC_StopTrackReplay(void)
{
    notAvailable();
    return kUnavailable;
}

// The path is not examined. The loaded output keeps the caller's value, so it should be set to 0
// before the call if it is going to be read.
int32_t GTRC_TrackIsLoaded([[maybe_unused]] const GCHAR *path, [[maybe_unused]] int32_t *loaded)
{
    notAvailable();
    return 0;
}

int32_t GTRC_UnloadTrack([[maybe_unused]] void *track)
{
    notAvailable();
    return kUnavailable;
}

int32_t GTRC_UpgradeTrackFile([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

// 0 for "no blink", which suits a map without cameras to highlight.
int32_t LOC_GetSafeBlink(void)
{
    notAvailable();
    return 0;
}

int32_t SAF_Cleanup(void) { return 0; }

// Counterpart of SAF_GetStaticRoadList. That call keeps no road list, so there is nothing to
// release, and calling this twice or without a list has no effect.
void SAF_ClearStaticRoadList(void) {}

// Each combination of slot, language, place, type, blink and value gives 0; the arguments are not
// range-checked because they are not used to look anything up.
int32_t SAF_GetBitmapID([[maybe_unused]] int32_t slot, [[maybe_unused]] int32_t language, [[maybe_unused]] int32_t place, [[maybe_unused]] int32_t type, [[maybe_unused]] int32_t blink, [[maybe_unused]] int32_t value)
{
    notAvailable();
    return 0;
}

int32_t SAF_GetHintPictureRect(void)
{
    notAvailable();
    return kUnavailable;
}

// Must return 0 although it calls notAvailable(): a refusal would tell the guidance start that it
// failed. The route is not read, and no road is remembered for later checks.
int32_t SAF_GetStaticRoadList([[maybe_unused]] void *route)
{
    notAvailable();
    return 0;
}

// No camera type is rated as high risk, so the answer is 0 for any value, including one outside
// the known types.
int32_t SAF_IsHighRisk([[maybe_unused]] int32_t type)
{
    notAvailable();
    return 0;
}

int32_t SAF_PlaySafeDrivingInfo([[maybe_unused]] void *position, [[maybe_unused]] void *heading)
{
    notAvailable();
    return kUnavailable;
}

int32_t SAF_Startup(void) { return 0; }

int32_t TRC_Cleanup(void) { return 0; }

// The path buffer is not written, not even with a terminator. It may be read as a string after the
// call only if the caller had put one there.
int32_t TRC_GetTrackPath([[maybe_unused]] GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_LoadTrack([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_SetTrackLineInfo([[maybe_unused]] const char *name, [[maybe_unused]] int32_t count, [[maybe_unused]] void *styles)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_StartTrackReplay([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_Startup(void) { return 0; }

int32_t TRC_StopTrackReplay(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_TrackIsLoaded([[maybe_unused]] const GCHAR *path, [[maybe_unused]] int32_t *loaded)
{
    notAvailable();
    return 0;
}

int32_t TRC_TrackReplaying(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_UnloadTrack([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRC_UpgradeTrackFile([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRV_Cleanup(void) { return 0; }

// No bitmap is made and *bitmap is not set, so the caller has nothing to draw or free. A pointer
// left over from an earlier request stays as it was.
int32_t TRV_GetImage([[maybe_unused]] const tagGIMAGEREQUEST *request, [[maybe_unused]] tagGBITMAP **bitmap)
{
    notAvailable();
    return kUnavailable;
}

int32_t TRV_Startup(void) { return 0; }

int32_t Track_EndTrackReplay(void)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_GetTrackObjs([[maybe_unused]] void *mapObj, [[maybe_unused]] void *objects)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_Init(void) { return 0; }

// 0 says the named track is not loaded, which agrees with Track_LoadTrack refusing every name.
int32_t Track_IsTrackLoaded([[maybe_unused]] const GCHAR *name)
{
    notAvailable();
    return 0;
}

int32_t Track_LoadTrack([[maybe_unused]] const GCHAR *name, [[maybe_unused]] void *first)
{
    notAvailable();
    return kUnavailable;
}

// Positions are not collected. Track_StartRecordTrack refuses as well, so a caller that respects
// that result does not get as far as sending points.
int32_t Track_RecordTrack([[maybe_unused]] int32_t x, [[maybe_unused]] int32_t y)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_StartRecordTrack([[maybe_unused]] void *reserved, [[maybe_unused]] int32_t date, [[maybe_unused]] uint16_t time)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_StartTrackReplay([[maybe_unused]] const GCHAR *name, [[maybe_unused]] void *first)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_StopRecordTrack([[maybe_unused]] int32_t date, [[maybe_unused]] uint16_t time)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_TrackReplaying([[maybe_unused]] void *point)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_UnInit(void) { return 0; }

int32_t Track_UnLoadTrack([[maybe_unused]] const GCHAR *name)
{
    notAvailable();
    return kUnavailable;
}

int32_t Track_UpgradeFiles([[maybe_unused]] const GCHAR *name) { return 0; }

int32_t USA_AddUserSafeInfo([[maybe_unused]] void *info)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_Cleanup(void) { return 0; }

// Succeeds for any type because no point exists. The count is not written, so it does not tell how
// many were removed.
int32_t USA_ClearUserSafeInfo([[maybe_unused]] int32_t type, [[maybe_unused]] int32_t *count) { return 0; }

int32_t USA_DelUserSafeInfo([[maybe_unused]] int32_t *indexes, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_DelUserSafeInfoByDetail([[maybe_unused]] void *info)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_EditUserSafeInfo([[maybe_unused]] void *info)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_FlushFileUserSafe(void) { return 0; }

int32_t USA_GetUserSafeInfoList([[maybe_unused]] int32_t type, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

// Neither the callback nor userData is kept. The callback will not be invoked from here, and
// userData need not outlive the call.
int32_t USA_SetUserSafeInfoCallback([[maybe_unused]] GUSERSAFEINFOCB callback, [[maybe_unused]] void *userData)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_SetUserSafePath([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t USA_Startup(void) { return 0; }

// City updates run through the safety data too: delete, prepare and finished all give 0 so that
// this module does not stop an update of the other map data. The tour_ calls of the same names
// behave alike.
int32_t safe_DeleteCityDB([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

// The alert record is not filled, so old contents must not be announced after kUnavailable;
// usafe_GetAlertInfo is the same for the user's own points.
int32_t safe_GetAlertInfo([[maybe_unused]] void *alert)
{
    notAvailable();
    return kUnavailable;
}

int32_t safe_GetParam([[maybe_unused]] int32_t option)
{
    notAvailable();
    return kUnavailable;
}

int32_t safe_Init(void) { return 0; }

int32_t safe_PrepareUpdateCityDB([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

int32_t safe_RequestRoadData(void)
{
    notAvailable();
    return kUnavailable;
}

// The position is not stored, so a later safe_GetAlertInfo does not depend on whether this was
// called first.
int32_t safe_SetLocInfo([[maybe_unused]] void *position, [[maybe_unused]] void *heading)
{
    notAvailable();
    return kUnavailable;
}

int32_t safe_SetParam([[maybe_unused]] int32_t option, [[maybe_unused]] int32_t value)
{
    notAvailable();
    return kUnavailable;
}

int32_t safe_SetRoadIDList([[maybe_unused]] int32_t ids, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t safe_Uninit(void) { return 0; }

int32_t safe_UpdateCityDBFinished(void) { return 0; }

// The load description is not read or kept, and success lets the loaders' start go on.
// safel_Uninit then has nothing to undo.
int32_t safel_Init([[maybe_unused]] const tagDBLOADINFO *load) { return 0; }

int32_t safel_Uninit(void) { return 0; }

int32_t tour_DeleteCityDB([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

int32_t tour_GetAdareaList([[maybe_unused]] int32_t parent, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_GetDataVersion([[maybe_unused]] void *version, [[maybe_unused]] int32_t size)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_GetDetailInfo([[maybe_unused]] void *request, [[maybe_unused]] void *detail)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_GetImageInfo([[maybe_unused]] void *request, [[maybe_unused]] void *image)
{
    notAvailable();
    return kUnavailable;
}

// Neither the count nor the characters are written: a count of 3 left from an earlier query would
// still read 3, so check the result first.
int32_t tour_GetNextCharSet([[maybe_unused]] void *condition, [[maybe_unused]] int32_t *count, [[maybe_unused]] void *chars)
{
    notAvailable();
    return kUnavailable;
}

// A true count rather than an error: 0 places for any area code and category. Returning
// kUnavailable here could be taken for a number of places.
int32_t tour_GetPoiNum([[maybe_unused]] int32_t adcode, [[maybe_unused]] int32_t category)
{
    notAvailable();
    return 0;
}

int32_t tour_GetStringSplitInfo([[maybe_unused]] int32_t *count, [[maybe_unused]] void *fields)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_GetTypeList([[maybe_unused]] int32_t kind, [[maybe_unused]] int32_t parent, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_Init(void) { return 0; }

int32_t tour_PrepareUpdateCityDB([[maybe_unused]] const tagGADMINCODE *city) { return 0; }

// The result structure is left as passed in, so it holds no places and nothing to free from this
// call.
int32_t tour_SearchPOI([[maybe_unused]] void *condition, [[maybe_unused]] void *result)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_SearchRoutes([[maybe_unused]] void *condition, [[maybe_unused]] void *result)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_SetDataPath([[maybe_unused]] void *start)
{
    notAvailable();
    return kUnavailable;
}

int32_t tour_Uninit(void) { return 0; }

int32_t tour_UpdateCityDBFinished(void) { return 0; }

int32_t tourl_Init([[maybe_unused]] const tagDBLOADINFO *load) { return 0; }

int32_t tourl_Uninit(void) { return 0; }

int32_t ugc_Add([[maybe_unused]] int32_t *poi)
{
    notAvailable();
    return kUnavailable;
}

// 0 for any list and count; neither is read, so an empty list needs no special case. The entries
// themselves are not marked.
int32_t ugc_CheckDownload([[maybe_unused]] int32_t *list, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return 0;
}

int32_t ugc_Clear(void) { return 0; }

int32_t ugc_Delete([[maybe_unused]] void *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_Edit([[maybe_unused]] int32_t *poi)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_FlushFile(void) { return 0; }

int32_t ugc_GetAdareaList([[maybe_unused]] void *areas, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_GetDataVersion([[maybe_unused]] int32_t *version)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_GetList([[maybe_unused]] void *list, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_GetParam([[maybe_unused]] int32_t option)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_GetUpload([[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_Init(void) { return 0; }

// Both outputs, result and count, stay unwritten. An empty match is not reported as success with a
// count of 0, so a caller has to treat kUnavailable as "no matches" itself.
int32_t ugc_Search([[maybe_unused]] void *condition, [[maybe_unused]] void *result, [[maybe_unused]] int32_t *count)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_SetDataPath([[maybe_unused]] void *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_SetDataVersion([[maybe_unused]] void *version)
{
    notAvailable();
    return kUnavailable;
}

// The value is not remembered, so reading the option back through ugc_GetParam gives kUnavailable,
// not the value passed here.
int32_t ugc_SetParam([[maybe_unused]] int32_t option, [[maybe_unused]] int32_t value)
{
    notAvailable();
    return kUnavailable;
}

int32_t ugc_Uninit(void) { return 0; }

int32_t ugc_UpdateDownload([[maybe_unused]] void *list, [[maybe_unused]] int32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t usafe_Add([[maybe_unused]] void *point)
{
    notAvailable();
    return kUnavailable;
}

// Same rule as USA_ClearUserSafeInfo: success with the count left unwritten. Neither calls the
// other.
int32_t usafe_Clear([[maybe_unused]] int32_t type, [[maybe_unused]] int32_t *count) { return 0; }

int32_t usafe_Delete([[maybe_unused]] int32_t *index)
{
    notAvailable();
    return kUnavailable;
}

int32_t usafe_Edit([[maybe_unused]] void *point)
{
    notAvailable();
    return kUnavailable;
}

int32_t usafe_FlushFile(void) { return 0; }

int32_t usafe_GetAlertInfo([[maybe_unused]] void *alert)
{
    notAvailable();
    return kUnavailable;
}

// The list is not filled for any type, and the value behind type is neither read nor changed.
int32_t usafe_GetDataList([[maybe_unused]] int32_t *type, [[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

// The path is not kept, so it may be released after the call, and no file is opened for it.
int32_t usafe_SetDataPath([[maybe_unused]] void *path)
{
    notAvailable();
    return kUnavailable;
}
