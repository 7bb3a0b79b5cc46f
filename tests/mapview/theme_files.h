// The theme files of the map view's start-up, from the theme writer's style
// table, written into a test's application folder.
#pragma once

#include <string>

#include "tools/theme/themewriter.h"

namespace navi::test {

// PathorRes/theme.dat and theme_gl.dat below root (ending in '/'); false when
// either cannot be written.
inline bool WriteThemeFiles(const std::string &root)
{
    namespace tw = navi::themewriter;
    const std::string res = root + "PathorRes/";
    return tw::saveFile(res + "theme.dat", tw::encode(tw::buildThemes({true, false}))) &&
           tw::saveFile(res + "theme_gl.dat", tw::encode(tw::buildThemes({true, true})));
}

}  // namespace navi::test
