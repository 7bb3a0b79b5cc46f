// hippo-write: writes HIPPO receiver streams and single frames.
//   hippo-write drive OUT [SECONDS]        a sample drive (date, 0x3102, position, 8 satellites per second)
//   hippo-write broken OUT KIND            a drive of 3 seconds with one broken position frame in the middle;
//                                          KIND: bad-sum, trailing-escape, over-long, no-end
//   hippo-write seeds DIR                  fuzz seeds: DIR/drive, DIR/split-*, DIR/broken-*
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/hippowriter/hippo_writer.h"

namespace hw = navi::tools::hippo;

namespace {

bool corruptByName(const std::string &name, hw::Corrupt *out)
{
    static const struct {
        const char *name;
        hw::Corrupt kind;
    } kinds[] = {{"bad-sum", hw::Corrupt::BadSum},
                 {"trailing-escape", hw::Corrupt::TrailingEscape},
                 {"over-long", hw::Corrupt::OverLong},
                 {"no-end", hw::Corrupt::NoEnd}};
    for (const auto &k : kinds) {
        if (name == k.name) {
            *out = k.kind;
            return true;
        }
    }
    return false;
}

hw::Bytes brokenDrive(hw::Corrupt kind)
{
    hw::DriveOptions o;
    o.seconds = 1;
    hw::Bytes out = hw::sampleDrive(o);
    hw::PositionMessage p;
    p.latitude = hw::angleUnits(-33.9);
    p.longitude = hw::angleUnits(-70.6);
    hw::FrameOptions f;
    f.corrupt = kind;
    const hw::Bytes bad = hw::positionFrame(p, f);
    out.insert(out.end(), bad.begin(), bad.end());
    o.start.second = 51;
    const hw::Bytes rest = hw::sampleDrive(o);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: hippo-write drive OUT [SECONDS] | broken OUT KIND | seeds DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return usage();
    const std::string cmd = argv[1];
    const std::string out = argv[2];
    if (cmd == "drive") {
        hw::DriveOptions o;
        o.seconds = argc > 3 ? std::atoi(argv[3]) : 10;
        if (o.seconds < 1 || o.seconds > 86400) {
            std::fprintf(stderr, "hippo-write: SECONDS must lie in 1-86400\n");
            return 2;
        }
        if (!hw::writeFile(out, hw::sampleDrive(o))) {
            std::fprintf(stderr, "hippo-write: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "broken") {
        hw::Corrupt kind = hw::Corrupt::None;
        if (argc < 4 || !corruptByName(argv[3], &kind)) return usage();
        if (!hw::writeFile(out, brokenDrive(kind))) {
            std::fprintf(stderr, "hippo-write: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "seeds") {
        hw::DriveOptions o;
        o.seconds = 2;
        const hw::Bytes drive = hw::sampleDrive(o);
        bool ok = hw::writeFile(out + "/drive", drive);
        // A drive cut in two inside a frame: the seed holds the first part.
        const auto parts = hw::splitAt(drive, {drive.size() / 2 + 3});
        ok = hw::writeFile(out + "/split-head", parts[0]) && ok;
        ok = hw::writeFile(out + "/split-tail", parts[1]) && ok;
        for (const char *name : {"bad-sum", "trailing-escape", "over-long", "no-end"}) {
            hw::Corrupt kind = hw::Corrupt::None;
            corruptByName(name, &kind);
            ok = hw::writeFile(out + "/broken-" + name, brokenDrive(kind)) && ok;
        }
        if (!ok) {
            std::fprintf(stderr, "hippo-write: cannot write into %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    return usage();
}
