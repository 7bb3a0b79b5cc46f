// Build-time generator of sy_props.inc: reads props.txt (UTF-8 lines
// "Name<TAB>text", '#' comments) and writes one SY_PROP(Name, "...") a line
// with the text converted to GBK by ICU, every byte as an octal escape.
//   sy_props_gen props.txt sy_props.inc
#include <unicode/ucnv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool toGbk(const std::string &utf8, std::string *out)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> buffer(utf8.size() * 2 + 4);
    const int32_t n = ucnv_convert("GBK", "UTF-8", buffer.data(), static_cast<int32_t>(buffer.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return false;
    out->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: sy_props_gen props.txt sy_props.inc\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::ostringstream text;
    text << "/* Written by sy_props_gen from props.txt; do not edit. */\n";
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        std::string gbk;
        if (tab == std::string::npos || tab == 0 || !toGbk(line.substr(tab + 1), &gbk)) {
            std::cerr << argv[1] << ":" << lineNo << ": expected Name<TAB>text convertible to GBK\n";
            return 1;
        }
        text << "SY_PROP(" << line.substr(0, tab) << ", \"";
        for (unsigned char c : gbk) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            text << escape;
        }
        text << "\")\n";
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
