// The hand-kept reading sources of the Mandarin lexicon (data/speech/cn-*.txt,
// readings-extra.txt) read line by line in the tests, on their own: each
// line's whitespace-separated fields before its comment.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace navi::speechtest {

// The fields of a line before its comment ("#").
inline std::vector<std::string> sourceFields(std::string line)
{
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The non-empty lines of source file name (relative to sourceDir), as fields.
inline std::vector<std::vector<std::string>> sourceLines(const std::string &sourceDir, const std::string &name)
{
    std::ifstream in(sourceDir + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);)
        if (std::vector<std::string> f = sourceFields(line); !f.empty())
            out.push_back(std::move(f));
    return out;
}

}  // namespace navi::speechtest
