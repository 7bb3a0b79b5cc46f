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

// The app's Documents folder: the prompt player's wave files and the
// downloaded voice packs ("Dialect/"). dataFolder() + "Documents" unless set.
void setDocumentsFolder(const std::string &folder);
// The navigation data folder: the built-in voice packs ("Dialect/").
// documentsFolder() + "/navi" unless set.
void setNaviDataFolder(const std::string &folder);
// Both without a trailing "/" (callers add "/name"); created (0755) on first
// use. Setting "" goes back to the default.
std::string documentsFolder();
std::string naviDataFolder();

}  // namespace navi::platform
