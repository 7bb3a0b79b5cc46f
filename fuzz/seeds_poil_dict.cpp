// Seeds of fuzz_poil_dict, written by the dictionaries' writer
// (tools/poibuild): CORPUS_DIR/poil_dict/ holds the Chinese and the English
// file of a few names (byte 0 chooses the file and the language), and their
// damaged copies (counts past the end or negative, words too long or of an
// odd length, a syllable too long, entries naming characters or syllables
// outside the tables, cut files).
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "tools/poibuild/poibuild_dict.h"

namespace pb = navi::poibuild;
using navi::packfuzz::writeSeed;

namespace {

std::string Seed(char choice, const pb::Bytes &bytes) { return choice + std::string(bytes.begin(), bytes.end()); }

}  // namespace

bool PoilDictSeeds(const std::string &root)
{
    const std::string folder = root + "/poil_dict/";
    pb::DictionarySource source;
    source.chinese = {{"北京大学", ""},
                      {"重庆火锅", "chong qing huo guo"},
                      {"7天酒店", ""},
                      {"中国工商银行北京分行", "zhong guo gong shang yin hang bei jing fen hang"}};
    source.english = {"Park (East)", "KFC", "Supercalifragilisticexpialidocious Cafe", "Route 66"};
    pb::Dictionaries d;
    std::string error;
    if (!pb::buildDictionaries(source, &d, &error)) return false;
    const pb::Bytes chn = pb::encodeChnDictionary(d);
    const pb::Bytes eng = pb::encodeEngDictionary(d);
    bool ok = writeSeed(folder + "chn", Seed(0, chn)) && writeSeed(folder + "chn-traditional", Seed(2, chn)) &&
              writeSeed(folder + "eng", Seed(1, eng));
    ok = ok && writeSeed(folder + "chn-cut", Seed(0, pb::Bytes(chn.begin(), chn.begin() + static_cast<long>(chn.size() / 2))));
    ok = ok && writeSeed(folder + "eng-cut", Seed(1, pb::Bytes(eng.begin(), eng.end() - 1)));
    const char *names[] = {"char-count",   "char-negative",   "syllable-count",  "word-count",    "word-negative",
                           "word-long",    "word-odd",        "syllable-long",   "word-char",     "word-syllable",
                           "char-syllable", "single-count",   "upper-count",     "other-count",   "eng-negative",
                           "eng-word-negative", "eng-word-past"};
    for (int k = 0; k <= static_cast<int>(pb::DictDamage::EngWordPastEnd); ++k) {
        const auto damage = static_cast<pb::DictDamage>(k);
        const char choice = pb::isChineseDamage(damage) ? 0 : 1;
        ok = ok && writeSeed(folder + names[k], Seed(choice, pb::damagedDictionary(d, damage)));
    }
    return ok;
}
