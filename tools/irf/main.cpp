// irf: the voice-pack builder.
//   irf build --manifest FILE --out FILE.irf   the pack a manifest describes
//   irf dump FILE.irf                          a line per entry, summaries of known sections
//   irf rules SOURCE.txt OUT.bin               a normalisation rule pack from its text form
//   irf polyphones SOURCE.txt OUT.bin          Mandarin polyphone rules from their text form
//   irf pos-costs SOURCE.txt OUT.bin           Chinese tag classes and tag-pair costs
//   irf break-tree SOURCE.txt OUT.bin          the Chinese phrase-break scoring tree
//   irf length-costs SOURCE.txt OUT.bin        the Chinese phrase-length costs
//   irf merge SOURCE.txt OUT.bin               the Chinese rhythm-unit merge rules
// Exit 0 on success, 1 on a bad manifest or pack, 2 on a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/irf/breaksrc.h"
#include "tools/irf/dump.h"
#include "tools/irf/manifest.h"
#include "tools/irf/mergesrc.h"
#include "tools/irf/polysrc.h"
#include "tools/irf/possrc.h"
#include "tools/irf/rulesrc.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: irf build --manifest FILE --out FILE.irf | irf dump FILE.irf | "
                         "irf rules|polyphones|pos-costs|break-tree|length-costs|merge SOURCE.txt OUT.bin\n");
    return 2;
}

int build(const std::string &manifest, const std::string &out)
{
    std::string error;
    const std::optional<std::vector<uint8_t>> pack = navi::irf::buildManifest(manifest, &error);
    if (!pack || !navi::irf::writeFileBytes(out, *pack, &error)) {
        std::fprintf(stderr, "irf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int dump(const std::string &file)
{
    const std::optional<std::vector<uint8_t>> bytes = navi::irf::readFileBytes(file);
    if (!bytes) {
        std::fprintf(stderr, "irf: cannot read %s\n", file.c_str());
        return 1;
    }
    const navi::irf::PackDump result = navi::irf::dumpPack(*bytes);
    for (const std::string &line : result.lines)
        std::printf("%s\n", line.c_str());
    if (!result.error.empty()) {
        std::fprintf(stderr, "irf: %s: %s\n", file.c_str(), result.error.c_str());
        return 1;
    }
    return 0;
}

using Compiler = std::optional<std::vector<uint8_t>> (*)(std::string_view text, std::string *error);

// A section from its text form.
int compile(Compiler compiler, const std::string &source, const std::string &out)
{
    const std::optional<std::vector<uint8_t>> text = navi::irf::readFileBytes(source);
    if (!text) {
        std::fprintf(stderr, "irf: cannot read %s\n", source.c_str());
        return 1;
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> section =
        compiler(std::string_view(reinterpret_cast<const char *>(text->data()), text->size()), &error);
    if (!section || !navi::irf::writeFileBytes(out, *section, &error)) {
        std::fprintf(stderr, "irf: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

struct SourceCommand {
    const char *name;
    Compiler compiler;
};

const SourceCommand kSourceCommands[] = {
    {"rules", navi::irf::compileRuleSource},
    {"polyphones", navi::irf::compilePolyphoneSource},
    {"pos-costs", navi::irf::compilePosCostSource},
    {"break-tree", navi::irf::compileBreakTreeSource},
    {"length-costs", navi::irf::compileLengthCostSource},
    {"merge", navi::irf::compileMergeSource},
};

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "build") {
        std::string manifest, out;
        for (size_t i = 1; i + 1 < args.size(); i += 2) {
            if (args[i] == "--manifest")
                manifest = args[i + 1];
            else if (args[i] == "--out")
                out = args[i + 1];
        }
        if (manifest.empty() || out.empty())
            return usage();
        return build(manifest, out);
    }
    if (args.size() == 2 && args[0] == "dump")
        return dump(args[1]);
    if (args.size() == 3)
        for (const SourceCommand &command : kSourceCommands)
            if (args[0] == command.name)
                return compile(command.compiler, args[1], args[2]);
    return usage();
}
