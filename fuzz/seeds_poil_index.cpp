// Seeds of fuzz_poil_index, written by the index files' writer
// (tools/poibuild): CORPUS_DIR/poil_index/ holds the Chinese file and the
// English files of both formats of two indexed cities and one without an
// index (byte 0 chooses the language and the format), their damaged copies
// (too many pairs, a head past the end, English word indexes that do not fit)
// and copies cut inside each block.
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "fuzz/poil_index_fuzz_common.h"
#include "tools/poibuild/poibuild_index.h"

namespace pb = navi::poibuild;
namespace pif = navi::poilindexfuzz;
using navi::packfuzz::writeSeed;

namespace {

std::string Seed(uint8_t choice, const pb::Bytes &bytes)
{
    return static_cast<char>(choice) + std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool PoilIndexSeeds(const std::string &root)
{
    const std::string folder = root + "/poil_index/";
    pb::Dictionaries d;
    std::string error;
    if (!pb::buildDictionaries(pif::source(), &d, &error)) return false;
    auto cities = [](const std::vector<std::vector<uint16_t>> &names) {
        return std::vector<pb::IndexCity>{{110100, true, names, {}},
                                          {440100, false, {}, {}},
                                          {310100, true, {names[1], names[0]}, {{}}}};
    };
    struct Kind {
        const char *name;
        uint8_t choice;
        pb::IndexFile file;
    };
    std::vector<Kind> kinds = {
        {"chn", 0, {}}, {"eng", pif::kEnglish, {}}, {"eng-old", pif::kEnglish | pif::kOldFormat, {}}};
    if (!pb::encodeChineseIndex(d, cities(d.chineseIndexes), "27.1.0.5", &kinds[0].file, &error) ||
        !pb::encodeEnglishIndex(d, cities(d.englishIndexes), pb::EngIndexFormat::New, "27.1.0.5", &kinds[1].file,
                                &error) ||
        !pb::encodeEnglishIndex(d, cities(d.englishIndexes), pb::EngIndexFormat::Old, "23.6.0.22", &kinds[2].file,
                                &error))
        return false;
    bool ok = true;
    for (const Kind &k : kinds) {
        const std::string base = folder + k.name;
        ok = ok && writeSeed(base, Seed(k.choice, k.file.bytes));
        const pb::IndexBlocks &a = k.file.cities[0];
        for (int32_t cut : {a.head + 6, a.offset1 + 3, a.listsAt + 5, (a.listsAt + a.end) / 2})
            ok = ok && writeSeed(base + "-cut-" + std::to_string(cut),
                                 Seed(k.choice, pb::Bytes(k.file.bytes.begin(), k.file.bytes.begin() + cut)));
    }
    using D = pb::IndexDamage;
    const struct {
        const char *name;
        size_t kind;
        D damage;
    } damages[] = {{"pairs-over", 0, D::PairCountOver500},      {"pairs-negative", 0, D::PairCountNegative},
                   {"head-past-end", 0, D::HeadPastEnd},        {"eng-areas-huge", 1, D::EngAreasHuge},
                   {"eng-letters-over", 1, D::EngFirstLettersOver}, {"eng-count-negative", 1, D::EngCountNegative},
                   {"eng-counts-past", 1, D::EngCountsPastLists}, {"eng-lists-before", 1, D::EngListsBeforeCounts},
                   {"eng-old-words-past", 2, D::EngOldWordsPastEnd}};
    for (const auto &dmg : damages)
        ok = ok && writeSeed(folder + dmg.name,
                             Seed(kinds[dmg.kind].choice, pb::damagedIndex(kinds[dmg.kind].file, dmg.damage)));
    return ok;
}
