// The input decoders' code-page tables (tablegen.h). For now: two-byte
// tables with every pair empty, no GB18030 range, no Big5 extension; the
// tables from ICU replace them.
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {

bool genCodePages(std::vector<SectionFile> *out, std::string *error)
{
    std::optional<irf::Bytes> gbk = irf::writeTwoByteTable({}, error);
    if (!gbk)
        return false;
    std::optional<irf::Bytes> ranges = irf::writeGb18030Ranges({}, error);
    if (!ranges)
        return false;
    std::optional<irf::Bytes> big5 = irf::writeTwoByteTable({}, error);
    if (!big5)
        return false;
    std::optional<irf::Bytes> extension = irf::writeBig5Extension({}, error);
    if (!extension)
        return false;
    out->push_back({"gbk2.bin", std::move(*gbk)});
    out->push_back({"gb18030.bin", std::move(*ranges)});
    out->push_back({"big5.bin", std::move(*big5)});
    out->push_back({"big5ext.bin", std::move(*extension)});
    return true;
}

}  // namespace navi::tablegen
