// Hand-made route list records and the doubles around the road list, the
// main roads and the traffic bar: the route check, the kernel's road data
// and statistics, the engine strings, the language, the province codes and
// the turn-list composition are served by link-time wrappers
// (gud_d.cmake), each call kept with its arguments.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Engine/guide/middle/gud_roads.h"

namespace navi::gudd {

// One road record of a hand-made route (record 0 is the start, the last one
// the destination; the builder fills distances and record numbers).
struct Rec {
    const char16_t *name = nullptr;
    int32_t length = 0;              // metres from the previous record's point
    uint8_t cls = 6;
    int32_t code = 0;                // maneuver code (86-90 way points)
    uint8_t nextKind = 0;
    const char16_t *nextName = nullptr;
    uint8_t attr = 0;                // bit 0 a traffic light
    int32_t x = 1000;                // the point (the province double reads x)
    uint32_t state = 0;              // traffic pair
    uint32_t event = 0;
    int32_t seconds = 0;             // time array entry
};

// A route as the kernel hands it out: records, time and traffic arrays, car.
struct Route {
    std::vector<tagVMROUTELISTREC> records;
    std::vector<int32_t> times;
    std::vector<tagGUDTMCPAIR> tmc;
    tagVMCURCARINFO car{};
    int32_t total = 0;
};

// Record 0 gets code 21 and turn kind 1, the last record code 22 and turn
// kind 6; record i has record number i and object id 1000 + i.
Route makeRoute(const std::vector<Rec> &recs);
// The road data of a route (traffic array not copied: the route's own).
tagGUDROADDATA dataOf(Route &route, void *handle);

struct Doubles {
    // Route check: listed handles and the guided one (null: not guiding).
    std::set<void *> listed;
    void *guided = nullptr;
    // Road data by handle: roads (every road record) and maneuvers.
    std::function<Route *(void *handle, bool maneuvers)> routeOf;
    int32_t reads = 0;
    int32_t releases = 0;           // traffic arrays given back
    int32_t statResult = 0;
    int32_t statTotal = 0;
    int32_t statRemain = 0;
    // Strings by index (UTF-16); the language parameter.
    int32_t language = 0;
    // Province codes: by x coordinate of the point; a missing x cannot be read.
    std::function<bool(int32_t x, int32_t *code)> province;
    int32_t adminCalls = 0;
    std::vector<int32_t> adminLevels;
    // Composition: the records composed (idx) in order.
    std::vector<int32_t> composed;
};

Doubles &doubles();
void reset();
// The engine string the double serves for index (its language's).
std::u16string str(int32_t index);
std::u16string text(const GCHAR *s);
// Clears the guidance state's lists, arenas and main-road cache.
void clearState();

}  // namespace navi::gudd
