// Seeds of fuzz_sy_cn_merge (being written).
#include <string>

bool ChineseMergeSeeds(const std::string &root)
{
    (void)root;
    return true;
}
