// The frame of the host generators of the engine's data tables: UTF-8 to
// GBK conversion through ICU, octal escapes for C string literals, and the
// read-lines-then-write-file loop with its messages.
#pragma once

#include <unicode/ucnv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// utf8 in codePage (an ICU converter name); false when a character has no
// code there.
inline bool syGen_Convert(const char *codePage, const std::string &utf8, std::string *out)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> buffer(utf8.size() * 2 + 4);
    const int32_t n = ucnv_convert(codePage, "UTF-8", buffer.data(), static_cast<int32_t>(buffer.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return false;
    out->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

// Every byte of bytes as a three-digit octal escape.
inline void syGen_AppendOctal(std::ostringstream &text, const std::string &bytes)
{
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        text << escape;
    }
}

// The generator's main: "tool input output". The input's lines, but for
// empty ones and '#' comments, go to emit(line, text), which appends their
// output; when it answers false the tool stops with "input:line: expected".
// The text, under a do-not-edit line, is written to output only when every
// line was good. 0, or 1 after a message on stderr.
template <class Emit>
int syGen_Main(int argc, char **argv, const char *tool, const char *inputName, const char *outputName,
               const char *expected, Emit emit)
{
    if (argc != 3) {
        std::cerr << "usage: " << tool << " " << inputName << " " << outputName << "\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::ostringstream text;
    text << "/* Written by " << tool << " from " << inputName << "; do not edit. */\n";
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        if (!emit(line, text)) {
            std::cerr << argv[1] << ":" << lineNo << ": " << expected << "\n";
            return 1;
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
