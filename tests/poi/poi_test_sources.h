// The sources the POI writer takes in the tests that write data sets: the
// administrative table and the category list of the repository (their paths
// are the test's NAVI_ADMIN_TABLE and NAVI_POI_CATEGORIES), read once; and
// UTF-8 text as the engine's UTF-16.
#ifndef NAVI_TESTS_POI_POI_TEST_SOURCES_H
#define NAVI_TESTS_POI_POI_TEST_SOURCES_H

#include <unicode/unistr.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"

namespace navi::test {

inline const navi::mapdb::AdminNames &adminTable()
{
    static const navi::mapdb::AdminNames names = [] {
        navi::mapdb::AdminNames n;
        std::string error;
        EXPECT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, n, &error)) << error;
        return n;
    }();
    return names;
}

inline const std::vector<navi::poibuild::Category> &categoryList()
{
    static const std::vector<navi::poibuild::Category> rows = [] {
        std::ifstream in(NAVI_POI_CATEGORIES, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<navi::poibuild::Category> r;
        std::string error;
        EXPECT_TRUE(navi::poibuild::parseCategories(text, &r, &error)) << error;
        return r;
    }();
    return rows;
}

inline std::u16string u16(const std::string &s)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

}  // namespace navi::test

#endif
