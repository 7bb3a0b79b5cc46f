// Seeds of fuzz_sy_cn_poly (being written).
#include <string>

bool ChinesePolySeeds(const std::string &root)
{
    (void)root;
    return true;
}
