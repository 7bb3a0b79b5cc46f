// Seeds of fuzz_poi_category, written by the category file's writer
// (tools/poibuild): CORPUS_DIR/poi_category/ holds the file of the authored
// category list, a small three-level tree, and their damaged copies (cut
// short, a child count or a code count too large, a child offset outside the
// file, a name without a terminator).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "tools/poibuild/poibuild.h"

namespace pb = navi::poibuild;
using navi::packfuzz::writeSeed;

namespace {

std::string Text(const pb::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

bool FileSeeds(const std::string &base, const pb::Bytes &file)
{
    bool ok = writeSeed(base, Text(file));
    ok = ok && writeSeed(base + "-root-count", Text(pb::damaged(file, pb::Damage::RootCountTooLarge)));
    ok = ok && writeSeed(base + "-code-count", Text(pb::damaged(file, pb::Damage::CodeCountTooLarge)));
    ok = ok && writeSeed(base + "-offset-outside", Text(pb::damaged(file, pb::Damage::ChildOffsetOutside)));
    ok = ok && writeSeed(base + "-unterminated", Text(pb::damaged(file, pb::Damage::NameUnterminated)));
    ok = ok && writeSeed(base + "-cut-half", Text(pb::cutShort(file, file.size() / 2)));
    ok = ok && writeSeed(base + "-cut-last", Text(pb::cutShort(file, file.size() - 1)));
    return ok;
}

}  // namespace

bool PoiCategorySeeds(const std::string &root)
{
    const std::string folder = root + "/poi_category/";
    std::ifstream in(NAVI_POI_CATEGORIES, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<pb::Category> rows;
    std::string error;
    if (!pb::parseCategories(text.str(), &rows, &error)) return false;
    const char *small =
        "1,,甲,One,甲\n2,1,乙,Two,乙\n3,2,丙,Three,丙\n4,2,丁,Four,丁\n5,,戊,Five,戊\n";
    std::vector<pb::Category> tree;
    if (!pb::parseCategories(small, &tree, &error)) return false;
    return FileSeeds(folder + "categories", pb::encodeCategoryFile(rows)) &&
           FileSeeds(folder + "small", pb::encodeCategoryFile(tree));
}
