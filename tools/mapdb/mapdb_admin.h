// The administrative table: the codes and names of China's provinces, cities
// and districts (data/admin/china-admin-pca-code.json, Chinese names only).
// A small library of its own, so that programs that only need the names
// (the POI module's stand-in among them) do not take in the map writers.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace navi::mapdb {

// Names of the administrative table: six-digit code -> UTF-8 name.
using AdminNames = std::map<uint32_t, std::string>;
// Reads the administrative tree (JSON array of {code, name, children});
// provinces and cities are widened to six digits. False when unreadable.
bool loadAdminNames(const std::string &path, AdminNames &names, std::string *error = nullptr);

}  // namespace navi::mapdb
