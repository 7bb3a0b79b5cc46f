// The command line of trace-gen (tools/tracegen/main.cpp), parsed apart
// from the command so that its tests read every refusal without a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tracegen/tracegen.h"

namespace navi::tools {

struct TraceGenArgs {
    std::string data;     // --data DIR
    std::string out;      // --out PREFIX
    bool fromLine = false;  // --geojson FILE given instead of --kind
    DriveKind kind = DriveKind::Plain;
    std::string geojson;
    uint32_t seed = 1;    // --seed, 0 to 4294967295
    double sigma = 5.0;   // --sigma, metres per axis, 0 to kMaxTraceSigma
};

inline constexpr double kMaxTraceSigma = 1000.0;

// The arguments after the command's name; false with the reason (every
// option once, each with a value; --data, --out and exactly one of --kind
// and --geojson required).
bool parseTraceGenArgs(const std::vector<std::string> &args, TraceGenArgs *out, std::string *why);

}  // namespace navi::tools
