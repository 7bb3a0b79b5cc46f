// Seeds of fuzz_poil_area, written by the per-area files' writer
// (tools/poibuild): CORPUS_DIR/poil_area/ holds each file of the sample area
// (fuzz/poil_area_fuzz_common.h) with its choice byte, in both gate layouts
// and both languages, and copies cut in the middle.
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "fuzz/poil_area_fuzz_common.h"

namespace paf = navi::poilareafuzz;
namespace pb = navi::poibuild;
using navi::packfuzz::writeSeed;

bool PoilAreaSeeds(const std::string &root)
{
    const std::string folder = root + "/poil_area/";
    pb::Dictionaries d;
    std::string error;
    if (!pb::buildDictionaries(paf::sampleNames(), &d, &error)) return false;
    bool ok = true;
    for (int extra = 0; extra < 2; ++extra) {
        pb::AreaFiles f;
        // The map grid's step at the data's level: 4 and -3 map units.
        if (!pb::encodeArea(paf::sampleArea(d, 4, -3, extra != 0), &f, &error)) return false;
        const pb::Bytes *files[] = {&f.base, &f.chn, &f.relate, &f.onroute, &f.eng};
        const char *names[] = {"base", "chn", "relate", "onroute", "eng"};
        for (int i = 0; i < 5; ++i) {
            const int choice = (i == 4 ? paf::kText | paf::kChoiceEnglish : i) | (extra ? paf::kChoiceGateExtra : 0);
            const std::string name = std::string(names[i]) + (extra ? "-gate-extra" : "");
            std::string seed(1, static_cast<char>(choice));
            seed.append(files[i]->begin(), files[i]->end());
            ok = ok && writeSeed(folder + name, seed) &&
                 writeSeed(folder + name + "-cut", seed.substr(0, 1 + files[i]->size() / 2));
        }
    }
    return ok;
}
