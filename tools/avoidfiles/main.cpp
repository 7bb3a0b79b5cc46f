// navi-avoidfiles: writes sample route user files.
//   navi-avoidfiles avoid OUT [COUNT]     AvoidInfo.ai with COUNT sample records
//   navi-avoidfiles cleared OUT           AvoidInfo.ai as written by clearing
//   navi-avoidfiles cloud OUT [COUNT]     a cloud avoid file
//   navi-avoidfiles old OUT [COUNT]       an avoid file of the old layout
//   navi-avoidfiles route OUT [COUNT]     a saved route file (COUNT points, 7 by default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/avoidfiles/avoidfiles.h"

namespace af = navi::avoidfiles;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: navi-avoidfiles avoid|cleared|cloud|old|route OUT [COUNT]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::string out = argv[2];
    const int32_t count = argc > 3 ? std::atoi(argv[3]) : (kind == "route" ? 7 : 3);
    if (count < 0 || count > 200) {
        std::fprintf(stderr, "navi-avoidfiles: COUNT must lie in 0-200\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (kind == "avoid") {
        bytes = af::avoidFile(af::sampleAvoidRecords(count));
    } else if (kind == "cleared") {
        af::AvoidFileOptions o;
        o.cleared = true;
        bytes = af::avoidFile({}, o);
    } else if (kind == "cloud") {
        bytes = af::cloudFile(af::sampleAvoidRecords(count));
    } else if (kind == "old") {
        bytes = af::oldAvoidFile(af::sampleOldRecords(count));
    } else if (kind == "route") {
        bytes = af::savedRouteFile(af::sampleJourneyPoints(count), af::sampleRoutePoints(count));
    } else {
        std::fprintf(stderr, "navi-avoidfiles: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (!af::writeFile(out, bytes)) {
        std::fprintf(stderr, "navi-avoidfiles: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
