// guidebytes: writes guide route byte forms of described sample routes.
//
//   guidebytes --seeds DIR
//
// writes the fuzz seeds of the compact and the plain form rebuilders into
// DIR/guide_route_ex/ and DIR/guide_route_plain/: sample routes of several
// sizes (one with points 40,000 apart, so two anchors), each also with a
// lying count. Exit 0, 2 for a bad argument, 1 when a file cannot be written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/guidebytes/guidebytes.h"

namespace gb = navi::guidebytes;
namespace fs = std::filesystem;

namespace {

bool Write(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::string(argv[1]) != "--seeds") {
        std::fprintf(stderr, "usage: guidebytes --seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[2];
    const fs::path ex = dir / "guide_route_ex";
    const fs::path plain = dir / "guide_route_plain";
    std::error_code ec;
    fs::create_directories(ex, ec);
    fs::create_directories(plain, ec);
    std::vector<gb::Route> routes = {gb::sampleRoute(1, 2, 11900000, 57700000, 10, 10),
                                     gb::sampleRoute(3, 5, 11900000, 57700000, 120, -40),
                                     gb::sampleRoute(2, 3, 11900000, 57700000, 40000, 0)};
    gb::Route lying = routes[1];
    lying.roads[1].liePointCount = 9;
    routes.push_back(lying);
    gb::Route names = routes[0];
    names.names = {'N', 'a', 'm', 'e', 0};
    routes.push_back(names);
    int written = 0;
    for (size_t i = 0; i < routes.size(); ++i) {
        const std::string name = "seed" + std::to_string(i) + ".bin";
        if (!Write(ex / name, gb::exBytes(routes[i])) || !Write(plain / name, gb::plainBytes(routes[i]))) {
            std::fprintf(stderr, "guidebytes: %s: cannot be written\n", dir.c_str());
            return 1;
        }
        written += 2;
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
