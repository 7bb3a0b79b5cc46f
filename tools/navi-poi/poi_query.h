// navi-poi's keyword search, as a library: the command and its tests run the
// same code. It hosts the engine on a data set as an application does
// (application path, resource check, start-up, the message callback) and
// searches through the public API only: the language (G_SYS_LANGUAGE), the
// search area (VMBL_SetCurAdarea), the search (VMBL_StartSearchPOI), whose
// end is message 1028 handed to the host's run loop, and the pages of the
// result list (VMBL_GetPOIResult). VMBL_AbortSearchPOI stops a search.
//
// One Host at a time per process (the engine is one per process), used from
// the thread that made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::poiquery {

// Lines of output by default, and the most the engine holds.
constexpr int kDefaultLimit = 10;
constexpr int kMaxLimit = 200;
// A keyword has fewer UTF-16 units than this (the engine's keyword field,
// terminator included).
constexpr int kKeywordUnits = 64;
// The whole country as a search area.
constexpr int32_t kWholeCountry = 0;

enum class Language { Chinese = 0, English = 1 };

struct Query {
    std::string text;             // the keyword, UTF-8
    std::optional<int32_t> city;  // admin code of the area; 0 the whole country; none: the data's current area
    Language language = Language::Chinese;
    int limit = kDefaultLimit;    // 1..kMaxLimit
};

// One result as the engine holds it.
struct Hit {
    int32_t x = 0;                   // millionths of a degree (WGS-84 longitude)
    int32_t y = 0;                   // latitude
    int32_t category = 0;            // category code
    std::optional<int32_t> distance; // metres from the search centre; none without a centre
    int32_t adminCode = 0;
    std::string name;                // UTF-8
};

struct Answer {
    std::vector<Hit> hits;  // the first min(limit, held) results, best first
    int held = 0;           // results the engine holds
    double ms = 0;          // wall time from the request to message 1028
};

// "" when text can be a keyword, else why not: empty, not UTF-8, or
// kKeywordUnits UTF-16 units or more.
std::string checkKeyword(const std::string &text);

// The characters (Chinese) or words (English) the engine's candidate list
// offers after a typed keyword, in the engine's order, UTF-8.
struct Prediction {
    std::vector<std::string> next;
};

// "" when text can be typed for a prediction, else why not: empty or not
// UTF-8. (A keyword too long for the engine, or one that mixes Chinese
// characters and Latin letters, is typed but has no prediction.)
std::string checkTyped(const std::string &text);
// true for a keyword that has no prediction however the data looks: one of
// kKeywordUnits UTF-16 units or more, or Chinese characters mixed with Latin
// letters (a name is typed in one script or the other).
bool unpredictable(const std::string &text);
// "next" and the candidates, separated by single spaces.
std::string nextLine(const Prediction &prediction);

// "poi <rank> <lon> <lat> <kind code> <distance m or -> <name>" (rank from 1,
// degrees with 6 decimals).
std::string hitLine(int rank, const Hit &hit);
// "found <n> <ms>".
std::string foundLine(const Answer &answer);

class Host {
public:
    Host() = default;
    ~Host();  // cleans the engine up
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Starts the engine on the data set in dir (PathorRes/Gconfig.dat and the
    // map data, as build/<preset>/navi-data). false with *why.
    bool start(const std::string &dir, std::string *why);

    // The area a query without city searches: the engine's current search
    // area after start-up, else the city at the car's position; none when
    // neither is known.
    std::optional<int32_t> defaultArea() const { return defaultArea_; }

    // Sets language and area and starts the search; false with *why when the
    // keyword, the limit, the city or the engine refuses (nothing started
    // then). A city is checked against the engine's area tree
    // (VMBL_GetAdareaList); when the engine lists no areas at all, the city
    // is searched unchecked, with one line on stderr saying so. A started
    // search is ended by wait().
    bool begin(const Query &query, std::string *why);
    // Stops the running search (the public abort); the time it was asked.
    std::chrono::steady_clock::time_point abort();
    // Waits on the run loop for the search's message 1028 and reads the
    // results. false with *why when the engine refused the search, the
    // message did not come within timeoutMs, or the results cannot be read.
    // answer->ms counts from begin's request to the message.
    bool wait(Answer *answer, std::string *why, int64_t timeoutMs = kWaitMs);
    // begin and wait.
    bool run(const Query &query, Answer *answer, std::string *why);

    // The candidates that may follow query.text in query.city (none: the
    // data's current area) and query.language, through the engine's
    // candidate list of a name keyword (VMBL_GetCandidateList, input type 0;
    // query.limit is not read). An unpredictable keyword, or one the engine
    // has no candidates for, gives an empty prediction. false with *why when
    // the text cannot be typed (checkTyped), the city or the language is
    // refused, or the engine refuses the request.
    bool predict(const Query &query, Prediction *prediction, std::string *why);

    // When the last message 1028 that ended a search was posted.
    std::chrono::steady_clock::time_point finishedAt() const { return finishedAt_; }

    // A whole-country search under the sanitizers takes a while; a search
    // that has not ended after this is reported, not waited for.
    static constexpr int64_t kWaitMs = 600000;

private:
    bool setArea(const std::optional<int32_t> &city, std::string *why);
    bool setLanguage(Language language, std::string *why);

    bool started_ = false;
    bool unlistedWarned_ = false;
    std::optional<int32_t> defaultArea_;
    int limit_ = kDefaultLimit;
    bool hasCentre_ = false;
    std::chrono::steady_clock::time_point requestedAt_{};
    std::chrono::steady_clock::time_point finishedAt_{};
};

}  // namespace navi::poiquery
