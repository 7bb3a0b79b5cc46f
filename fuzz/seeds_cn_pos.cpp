// Seeds of fuzz_sy_cn_pos (being written).
#include <string>

bool ChinesePosSeeds(const std::string &root)
{
    (void)root;
    return true;
}
