// navi-netconfig: writes a project configuration cache file (NetConfig.txt).
//
//   navi-netconfig --out FILE [--host URL]
//
// The document names URL as its configuration host and backup host, and gives
// every online service a "url" entry on URL's server and a "timeout" of 40
// seconds. It is enciphered with the engine's configuration key
// (NAVI_NETCONFIG_KEY when set to 16 bytes, else the built-in default) under
// a random initialisation vector. URL defaults to https://localhost/netconfig.
// Exit status 0 on success, 1 on a write failure, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/netconfig/netconfigwriter.h"

int main(int argc, char **argv)
{
    std::string out;
    std::string host = "https://localhost/netconfig";
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
            host = argv[++i];
        } else {
            usage = true;
        }
    }
    if (usage || out.empty() || host.empty()) {
        std::fprintf(stderr, "usage: navi-netconfig --out FILE [--host URL]\n");
        return 2;
    }
    try {
        using namespace navi::netconfig;
        Envelope envelope;
        envelope.iv = randomIv();
        if (!writeFile(out, reply(defaultDocument(host), engineKey(), envelope))) {
            std::fprintf(stderr, "navi-netconfig: cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "navi-netconfig: %s\n", e.what());
        return 1;
    }
    return 0;
}
