// navi-poi's keyword search through the engine's public API (see poi_query.h).
//
// The engine reports the end of a search with message 1028 from its POI
// worker thread; the message callback notes the time and hands the message to
// the host's run loop, on which wait() runs until it arrives. The interim
// notices of a rebuilt result list (wParam 4) are not waited for.
#include "tools/navi-poi/poi_query.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/poi/gpoi.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_detail.h"
#include "Engine/poi/poi_services.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"

namespace navi::poiquery {

namespace {

using Clock = std::chrono::steady_clock;

// Country of the admin codes.
constexpr int32_t kChina = 156;
// An admin code's province is its first two digits, its city its first four.
constexpr int32_t kProvinceUnit = 10000;
constexpr int32_t kCityUnit = 100;
// Level of the admin-code lookup at a point that gives the search area (the
// local search's own lookup of the area at the map centre).
constexpr int32_t kAreaOfPoint = 4;
// Results of the middle module that message 1028 carries for a local search.
constexpr int32_t kHeld = 0;
constexpr int32_t kNoneFound = 3;
// The candidate list's input type of a POI name keyword, and its results
// for "no candidates" and "no prediction data for the area".
constexpr int32_t kNameInput = 0;
constexpr int32_t kNoCandidates = 3;
constexpr int32_t kNoPredictionData = 9;

// Message 1028 of a local search's end, as the host's run loop has taken
// it (read and written on the loop's thread only).
struct Final {
    int64_t count = 0;          // final messages taken
    int32_t result = 0;         // lParam of the last one
    Clock::time_point at{};     // when the engine posted it
};
Final s_final;

// The message callback: it runs on the engine's worker thread and hands the
// message on to the run loop with the time it came.
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id != GMSG_POI_SEARCH_DONE || wParam != GPOI_MSG_LOCAL) return;
    const Clock::time_point now = Clock::now();
    navi::platform::RunLoop::main().post([lParam, now] {
        ++s_final.count;
        s_final.result = lParam;
        s_final.at = now;
    });
}

std::string utf8(const GCHAR *units, int32_t capacity)
{
    int32_t n = 0;
    while (n < capacity && units[n] != 0) ++n;
    std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar *>(units), n,
                &status);
    if (U_FAILURE(status)) return "?";
    out.resize(static_cast<size_t>(length));
    return out;
}

// text as UTF-16 into out (capacity units, terminator included); false when
// it is not UTF-8 or does not fit.
bool toUtf16(const std::string &text, GCHAR *out, int32_t capacity)
{
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(out), capacity, &length, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    return !U_FAILURE(status) && length < capacity;
}

// Millionths of a degree as degrees with 6 decimals, exactly.
std::string degrees(int32_t v)
{
    const int64_t a = v < 0 ? -int64_t{v} : int64_t{v};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%06lld", v < 0 ? "-" : "", static_cast<long long>(a / 1000000),
                  static_cast<long long>(a % 1000000));
    return buf;
}

// The codes of parent's sub-areas in the engine's area tree (parent 0: the
// provinces), all of them, whether their data is installed or not.
std::vector<int32_t> subAreas(int32_t parent)
{
    const tagGADMINCODE key{kChina, parent};
    tagGADAREALIST *list = nullptr;
    std::vector<int32_t> codes;
    if (VMBL_GetAdareaList(1, &key, &list) != 0 || list == nullptr || list->pAdarea == nullptr) return codes;
    // The list is the module's until its next call: take the codes first.
    for (int32_t i = 0; i < list->lNumberOfAdarea; ++i) codes.push_back(list->pAdarea[i].lAdminCode);
    return codes;
}

enum class Area { Known, Unknown, Unlisted };

// Whether code is a province, city or county of the engine's area tree (only
// the branches of code's own province are walked); Unlisted when the engine
// lists no province at all, so that no code can be checked.
Area knownArea(int32_t code)
{
    const auto within = [](int32_t area, int32_t below, int32_t unit) { return area / unit == below / unit; };
    const std::vector<int32_t> provinces = subAreas(kWholeCountry);
    if (provinces.empty()) return Area::Unlisted;
    for (int32_t province : provinces) {
        if (province == code) return Area::Known;
        if (!within(province, code, kProvinceUnit)) continue;
        const std::vector<int32_t> cities = subAreas(province);
        // A municipality lists its districts under the province: its
        // city-level codes name the cities that hold them.
        const bool districts =
            std::any_of(cities.begin(), cities.end(), [](int32_t area) { return area % kCityUnit != 0; });
        if (districts && code % kCityUnit == 0) return Area::Known;
        for (int32_t city : cities) {
            if (city == code) return Area::Known;
            if (!within(city, code, kCityUnit)) continue;
            for (int32_t county : subAreas(city))
                if (county == code) return Area::Known;
        }
    }
    return Area::Unknown;
}

}  // namespace

std::string checkKeyword(const std::string &text)
{
    if (text.empty()) return "the keyword is empty";
    // A UTF-8 text never has more UTF-16 units than bytes.
    std::vector<UChar> wide(text.size() + 1);
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &units, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return "the keyword is not UTF-8";
    if (units >= kKeywordUnits)
        return "the keyword has " + std::to_string(units) + " UTF-16 units; a keyword has at most " +
               std::to_string(kKeywordUnits - 1);
    return "";
}

std::string checkTyped(const std::string &text)
{
    if (text.empty()) return "the keyword is empty";
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return "the keyword is not UTF-8";
    return "";
}

bool unpredictable(const std::string &text)
{
    std::vector<UChar> wide(text.size() + 1);
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &units, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || units >= kKeywordUnits) return true;
    bool han = false, latin = false;
    for (int32_t i = 0; i < units;) {
        UChar32 c = 0;
        U16_NEXT(wide.data(), i, units, c);
        // CJK ideographs (the unified blocks, their extension A and B onward,
        // the compatibility block) against Latin letters, full-width ones too.
        han = han || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000;
        latin = latin || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 &&
                                                                             c != 0xF7) ||
                (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
    }
    return han && latin;
}

std::string nextLine(const Prediction &prediction)
{
    std::string line = "next";
    for (const std::string &c : prediction.next) line += " " + c;
    return line;
}

std::string hitLine(int rank, const Hit &hit)
{
    return "poi " + std::to_string(rank) + " " + degrees(hit.x) + " " + degrees(hit.y) + " " +
           std::to_string(hit.category) + " " + (hit.distance ? std::to_string(*hit.distance) : std::string("-")) +
           " " + hit.name;
}

std::string foundLine(const Answer &answer)
{
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.0f", answer.ms);
    return "found " + std::to_string(answer.held) + " " + ms;
}

// ---- Host -------------------------------------------------------------------------------

Host::~Host()
{
    if (!started_) return;
    GPI_SetMessageCB(nullptr);
    VMBL_Cleanup();
}

bool Host::start(const std::string &dirIn, std::string *why)
{
    std::string dir = dirIn;
    navi::platform::setDataFolder(dir);
    if (dir.empty() || dir.back() != '/') dir += '/';
    GCHAR appPath[GMAX_PATH] = {};
    if (!toUtf16(dir, appPath, GMAX_PATH)) {
        *why = "the data folder's path is not UTF-8 or too long";
        return false;
    }
    navi::platform::RunLoop::main().bindToCurrentThread();
    VMBL_SetAppPath(appPath, GMAX_PATH);
    int32_t resourcesOk = 0;
    VMBL_CheckResource(appPath, &resourcesOk);
    const int32_t started = VMBL_Startup(0);
    if (started != 0) {
        *why = "the engine did not start on " + dir + " (" + std::to_string(started) + ")";
        VMBL_Cleanup();
        return false;
    }
    started_ = true;
    GPI_SetMessageCB(onMessage);
    // The data's current area: the engine's current search area when one is
    // set, else the city at the car's position (the position the data set's
    // configuration starts the car at), looked up as the local search looks
    // up the area of a point.
    tagGADAREAINFOEX current{};
    if (VMBL_GetCurAdarea(&current) == 0 && current.lAdminCode > 0) {
        defaultArea_ = current.lAdminCode;
    } else if (tagGCARINFO car{}; VMBL_GetCarInfo(&car) == 0 && car.stCoord.x > 0 && car.stCoord.y > 0) {
        tagGADMINCODEREQUEST request{POIADA_BY_POINT, kAreaOfPoint, car.stCoord.x, car.stCoord.y};
        int32_t count = 0;
        const tagGADMINCODE *codes = nullptr;
        if (VMBL_GetAdminCode(&request, &count, &codes) == 0 && count > 0 && codes != nullptr &&
            codes[0].lAdminCode > 0)
            defaultArea_ = codes[0].lAdminCode;
    }
    return true;
}

bool Host::setLanguage(Language language, std::string *why)
{
    const int32_t value = static_cast<int32_t>(language);
    int32_t now = -1;
    if (VMBL_GetParam(G_SYS_LANGUAGE, &now) == 0 && now == value) return true;
    if (VMBL_SetParam(G_SYS_LANGUAGE, &value) != 0) {
        *why = "the engine refused its language setting";
        return false;
    }
    return true;
}

bool Host::setArea(const std::optional<int32_t> &city, std::string *why)
{
    int32_t code = 0;
    if (city) {
        code = *city;
        const Area area = code == kWholeCountry ? Area::Known : code < 0 ? Area::Unknown : knownArea(code);
        if (area == Area::Unknown) {
            *why = "--city " + std::to_string(code) + " is no admin area of the data set";
            return false;
        }
        if (area == Area::Unlisted && !unlistedWarned_) {
            // Searched as given: the search itself finds nothing in an area
            // the data does not have.
            std::fprintf(stderr, "navi-poi: the engine lists no admin areas (VMBL_GetAdareaList); --city %d is not checked\n",
                         code);
            unlistedWarned_ = true;
        }
    } else if (defaultArea_) {
        code = *defaultArea_;
    } else {
        *why = "the data set has no current search area; give --city ADCODE (0: the whole country)";
        return false;
    }
    const int32_t set = VMBL_SetCurAdarea(code);
    if (set != 0) {
        *why = "the engine refused the search area " + std::to_string(code) + " (" + std::to_string(set) + ")";
        return false;
    }
    return true;
}

bool Host::begin(const Query &query, std::string *why)
{
    if (!started_) {
        *why = "the engine is not started";
        return false;
    }
    if (const std::string bad = checkKeyword(query.text); !bad.empty()) {
        *why = bad;
        return false;
    }
    if (query.limit < 1 || query.limit > kMaxLimit) {
        *why = "--limit is 1 to " + std::to_string(kMaxLimit);
        return false;
    }
    if (!setLanguage(query.language, why) || !setArea(query.city, why)) return false;

    tagGSEARCHCONDITION condition{};
    condition.operatorType = GPOI_SEARCH_KEYWORD;
    toUtf16(query.text, condition.keyWord, GPOI_KEYWORD_UNITS);
    // No point of its own: the engine searches from the car's position,
    // when it knows one.
    tagGCARINFO car{};
    hasCentre_ = VMBL_GetCarInfo(&car) == 0 && car.stCoord.x > 0 && car.stCoord.y > 0;
    limit_ = query.limit;
    requestedAt_ = Clock::now();
    const int32_t started = VMBL_StartSearchPOI(&condition);
    if (started != 0) {
        *why = "the engine refused the search (" + std::to_string(started) + ")";
        return false;
    }
    return true;
}

Clock::time_point Host::abort()
{
    const Clock::time_point at = Clock::now();
    VMBL_AbortSearchPOI();
    return at;
}

bool Host::wait(Answer *answer, std::string *why, int64_t timeoutMs)
{
    *answer = Answer{};
    // Every search begun ends with one final message; this one is the next
    // the loop takes.
    const int64_t want = s_final.count + 1;
    if (!navi::platform::RunLoop::main().runUntil([want] { return s_final.count >= want; }, timeoutMs)) {
        *why = "the search did not end within " + std::to_string(timeoutMs / 1000) + " s";
        return false;
    }
    const int32_t result = s_final.result;
    finishedAt_ = s_final.at;
    answer->ms = std::chrono::duration<double, std::milli>(finishedAt_ - requestedAt_).count();
    if (result == kNoneFound) return true;
    if (result != kHeld) {
        *why = "the engine's search failed (" + std::to_string(result) + ")";
        return false;
    }
    tagGPOIRESULT page{};
    int32_t request[2] = {0, kMaxLimit};
    const int32_t read = VMBL_GetPOIResult(&page, request);
    if (read == kNoneFound) return true;
    if (read != 0 || page.pPOI == nullptr || page.numberOfItemGet < 0) {
        *why = "the engine's results cannot be read (" + std::to_string(read) + ")";
        return false;
    }
    answer->held = page.numberOfTotalItem;
    const int n = std::min<int>(page.numberOfItemGet, limit_);
    for (int i = 0; i < n; ++i) {
        const tagGPOI &p = page.pPOI[i];
        Hit hit;
        hit.x = p.stCoord.x;
        hit.y = p.stCoord.y;
        hit.category = p.lCategoryID;
        if (hasCentre_ && p.lDistance >= 0) hit.distance = p.lDistance;
        hit.adminCode = p.lAdminCode;
        hit.name = utf8(p.szName, GMAX_NAME);
        answer->hits.push_back(std::move(hit));
    }
    return true;
}

bool Host::run(const Query &query, Answer *answer, std::string *why)
{
    return begin(query, why) && wait(answer, why);
}

bool Host::predict(const Query &query, Prediction *prediction, std::string *why)
{
    *prediction = Prediction{};
    if (!started_) {
        *why = "the engine is not started";
        return false;
    }
    if (const std::string bad = checkTyped(query.text); !bad.empty()) {
        *why = bad;
        return false;
    }
    if (!setLanguage(query.language, why) || !setArea(query.city, why)) return false;
    if (unpredictable(query.text)) return true;
    tagGCANDIDATEREQUEST request{};
    request.lInputType = kNameInput;
    toUtf16(query.text, request.szKeyword, GPOI_CANDIDATE_KEYWORD_UNITS);
    tagGCANDIDATELIST *list = nullptr;
    const int32_t result = VMBL_GetCandidateList(&request, &list);
    if (result == kNoCandidates || result == kNoPredictionData) return true;
    if (result != 0 || list == nullptr) {
        *why = "the engine refused the candidate request (" + std::to_string(result) + ")";
        return false;
    }
    // The list is the module's until its next request: take the texts first.
    const int32_t n = list->pItems == nullptr ? 0 : std::max<int32_t>(list->sCount, 0);
    for (int32_t i = 0; i < n; ++i) {
        if (list->ucType == GPOI_CANDIDATE_WORDS) {
            const auto &w = static_cast<const tagGCANDIDATEWORD *>(list->pItems)[i];
            prediction->next.push_back(utf8(w.szWord, GPOI_CANDIDATE_WORD_UNITS));
        } else {
            const GCHAR c[2] = {static_cast<const tagGCANDIDATECHAR *>(list->pItems)[i].wChar, 0};
            prediction->next.push_back(utf8(c, 2));
        }
    }
    return true;
}

}  // namespace navi::poiquery
