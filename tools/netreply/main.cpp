// navi-netreply: writes an online route reply from blob files.
//
//   navi-netreply OUT [--count N] [--end-mark] [--raw] BLOB...
//
// Each BLOB file becomes one route of the reply, in order; the count word is
// the number of blobs unless --count gives another. --end-mark writes a
// length 0 after the last blob; --raw leaves the blob sequence uncompressed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/netreply/netreply.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: navi-netreply OUT [--count N] [--end-mark] [--raw] BLOB...\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return usage();
    }
    navi::netreply::Reply reply;
    bool countGiven = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) {
            char *end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0') {
                return usage();
            }
            reply.count = static_cast<int32_t>(value);
            countGiven = true;
        } else if (a == "--end-mark") {
            reply.endMark = true;
        } else if (a == "--raw") {
            reply.stream = navi::netreply::Stream::Raw;
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            std::ifstream in(a, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "navi-netreply: cannot read %s\n", a.c_str());
                return 1;
            }
            reply.blobs.push_back({navi::netreply::Bytes(std::istreambuf_iterator<char>(in), {}), std::nullopt});
        }
    }
    if (!countGiven) {
        reply.count = static_cast<int32_t>(reply.blobs.size());
    }
    if (!navi::netreply::writeFile(argv[1], navi::netreply::reply(reply))) {
        std::fprintf(stderr, "navi-netreply: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
