// mqo-write OUT: writes the sample cube as a binary MQO model blob.
#include <cstdio>
#include <fstream>

#include "tools/models/model_writer.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mqo-write OUT\n");
        return 2;
    }
    const std::vector<uint8_t> blob = navi::tools::models::WriteMqo(navi::tools::models::SampleCube());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) {
        std::fprintf(stderr, "mqo-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
