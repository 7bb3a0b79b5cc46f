// Seeds of fuzz_poil_shared, written by the shared files' writer
// (tools/poibuild): CORPUS_DIR/poil_shared/ holds each file of the example
// data set (byte 0 chooses the file, and English by its bit 3), their
// damaged copies (a count, offset or length broken each) and cut copies.
#include <string>

#include "fuzz/pack_fuzz_common.h"
#include "tools/poibuild/poibuild_shared.h"

namespace pb = navi::poibuild;
using navi::packfuzz::writeSeed;

namespace {

const char *const kFiles[] = {POILSH_FILE_STAT,    POILSH_FILE_ACB,     POILSH_FILE_ACB_CHN,
                              POILSH_FILE_ACB_ENG, POILSH_FILE_USERDIC, POILSH_FILE_MESHIDX};

char choiceOf(const std::string &name)
{
    for (char k = 0; k < 6; ++k)
        if (name == kFiles[static_cast<int>(k)]) return k;
    return 0;
}

std::string Seed(char choice, const pb::Bytes &bytes) { return choice + std::string(bytes.begin(), bytes.end()); }

}  // namespace

bool PoilSharedSeeds(const std::string &root)
{
    const std::string folder = root + "/poil_shared/";
    pb::SharedFiles files;
    std::string error;
    if (!pb::encodeShared(pb::exampleSharedSource(2), &files, &error)) return false;
    bool ok = true;
    for (const char *name : kFiles) {
        const pb::Bytes &b = *pb::sharedFile(files, name);
        const char choice = choiceOf(name);
        ok = ok && writeSeed(folder + name, Seed(choice, b)) &&
             writeSeed(folder + name + "-english", Seed(static_cast<char>(choice | 8), b)) &&
             writeSeed(folder + name + "-cut", Seed(choice, pb::Bytes(b.begin(), b.begin() + static_cast<long>(b.size() / 2))));
    }
    for (pb::SharedDamage damage : pb::allSharedDamages()) {
        const auto [name, bytes] = pb::damagedShared(files, damage);
        ok = ok && writeSeed(folder + pb::sharedDamageName(damage), Seed(choiceOf(name), bytes));
    }
    return ok;
}
