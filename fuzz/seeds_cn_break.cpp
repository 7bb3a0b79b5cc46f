// Seeds of fuzz_sy_cn_break (being written).
#include <string>

bool ChineseBreakSeeds(const std::string &root)
{
    (void)root;
    return true;
}
