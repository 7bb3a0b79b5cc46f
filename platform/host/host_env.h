// Where this installation keeps its own files (device identifier, settings).
//
// The folder is, in order of preference: the one set by the host with
// setDataFolder(), $NAVI_DATA_HOME, $XDG_DATA_HOME/navi, $HOME/.local/share/navi.
#pragma once

#include <string>

namespace navi::platform {

void setDataFolder(const std::string &folder);
// The data folder, ending in "/". Created (0755) on first use.
std::string dataFolder();

}  // namespace navi::platform
