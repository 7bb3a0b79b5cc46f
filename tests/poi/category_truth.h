// The authored category list (data/poi/categories.csv) as the POI tests read
// it, with a parser of their own: the truth category lists are checked
// against. Names are kept in UTF-16; Truth knows each category's children in
// list order and the codes a search by it takes.
#pragma once

#include <unicode/ustring.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace navi::test::poicat {

namespace fs = std::filesystem;


// One row of the category list as the test reads it: names kept in UTF-16.
struct Row {
    int32_t code = 0;
    int32_t parent = 0;
    std::u16string names[3];
};

std::u16string utf16(const std::string &utf8)
{
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    EXPECT_FALSE(U_FAILURE(status)) << utf8;
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The authored list, split by hand: the truth the file is checked against.
std::vector<Row> csvRows()
{
    std::vector<Row> rows;
    std::istringstream in(readText(NAVI_POI_CATEGORIES));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) cols.push_back(cell);
        if (line.back() == ',') cols.emplace_back();
        EXPECT_EQ(cols.size(), 5u) << line;
        if (cols.size() != 5) continue;
        Row r;
        r.code = std::stoi(cols[0]);
        r.parent = cols[1].empty() ? 0 : std::stoi(cols[1]);
        for (int l = 0; l < 3; ++l) r.names[l] = utf16(cols[static_cast<size_t>(2 + l)]);
        rows.push_back(r);
    }
    return rows;
}

// What the list says about one category: its children in list order and the
// codes a search by it takes (its own and every descendant's).
struct Truth {
    std::vector<Row> rows;
    std::map<int32_t, std::vector<int32_t>> children; // parent code (0 root) -> child codes
    std::map<int32_t, const Row *> byCode;

    explicit Truth(std::vector<Row> r) : rows(std::move(r))
    {
        for (const Row &row : rows) {
            children[row.parent].push_back(row.code);
            byCode[row.code] = &row;
        }
    }
    std::vector<int32_t> searchCodes(int32_t code) const
    {
        std::vector<int32_t> out{code};
        if (auto it = children.find(code); it != children.end())
            for (int32_t child : it->second) {
                const std::vector<int32_t> sub = searchCodes(child);
                out.insert(out.end(), sub.begin(), sub.end());
            }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<int32_t> childrenOf(int32_t code) const
    {
        auto it = children.find(code);
        return it == children.end() ? std::vector<int32_t>{} : it->second;
    }
};

}  // namespace navi::test::poicat
