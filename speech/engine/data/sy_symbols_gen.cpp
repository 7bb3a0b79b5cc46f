// Build-time generator of sy_symbols.inc: reads symbols.txt (UTF-8 lines
// "symbol<TAB>Chinese reading<TAB>English reading", '#' comments) and writes
// one SY_SYMBOL(code, "cn", "en") a line: the symbol's two-byte GBK code, the
// Chinese reading in GBK with every byte as an octal escape, the English
// reading as it is (ASCII only).
//   sy_symbols_gen symbols.txt sy_symbols.inc
//
// The symbol goes through ICU's GB18030 converter: it gives every two-byte
// GBK code unchanged and the euro sign its two-byte code A2E3, where the GBK
// converter answers the single byte 0x80 of the Windows code page.
#include "speech/engine/data/sy_gen_util.h"

namespace {

// The fields of a line split at tabs.
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return out;
        from = tab + 1;
    }
}

// A reading the router can split: non-empty words separated by single blanks.
bool wellSpaced(const std::string &s)
{
    return !s.empty() && s.front() != ' ' && s.back() != ' ' && s.find("  ") == std::string::npos;
}

bool ascii(const std::string &s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    return syGen_Main(
        argc, argv, "sy_symbols_gen", "symbols.txt", "sy_symbols.inc",
        "expected symbol<TAB>Chinese<TAB>English: one two-byte GBK symbol, readings of words separated by single"
        " blanks, the English one in ASCII",
        [](const std::string &line, std::ostringstream &text) {
            const std::vector<std::string> f = fields(line);
            std::string code;
            std::string cn;
            if (f.size() != 3 || !syGen_Convert("GB18030", f[0], &code) || code.size() != 2 ||
                static_cast<unsigned char>(code[0]) < 0x81 || !syGen_Convert("GBK", f[1], &cn) || !wellSpaced(cn) ||
                !wellSpaced(f[2]) || !ascii(f[2]) || f[2].find('"') != std::string::npos ||
                f[2].find('\\') != std::string::npos)
                return false;
            char head[32];
            std::snprintf(head, sizeof head, "SY_SYMBOL(0x%02X%02X, \"", static_cast<unsigned char>(code[0]),
                          static_cast<unsigned char>(code[1]));
            text << head;
            syGen_AppendOctal(text, cn);
            text << "\", \"" << f[2] << "\")\n";
            return true;
        });
}
